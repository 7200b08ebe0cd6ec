/*
 * Turns a live node tree into the text of a scene, and separately reads the class list out of a
 * global class cache. Writer gathers the nodes first, then makes their blocks; writing a property
 * value that refers to a resource also registers that resource, so the resource sections grow
 * while the node text is being built. Only then can the header and the final order be put
 * together. The maps of ids are shared by the whole run, so a resource used by several nodes is
 * declared once and referred to by the same id.
 */
#include "tools/vexlo-host/SceneSaver.h"

#include <map>

#include "platform/godot/gd_host_helpers.h"
#include "tools/vexlo-host/VariantText.h"

using namespace godot;

namespace vexlo_host {

namespace {

// A new object of a class, to tell which values were changed; freed with this holder.
class DefaultObject {
public:
    explicit DefaultObject(const String &cls) {
        // At most one of the two holders is set: a RefCounted goes into the Ref, which frees it by
        // its count, and anything else stays a raw pointer for the destructor to delete.
        Object *o = ClassDB::instantiate(StringName(cls));
        if (RefCounted *rc = Object::cast_to<RefCounted>(o)) m_ref = Ref<RefCounted>(rc);
        else m_object = o;
    }
    ~DefaultObject() {
        if (m_object) memdelete(m_object);
    }
    DefaultObject(const DefaultObject &) = delete;
    DefaultObject &operator=(const DefaultObject &) = delete;
    Variant get(const StringName &property) const {
        Object *o = m_object ? m_object : m_ref.ptr();
        // Without an object every default reads as nil, so changed_properties then writes each
        // stored value that is not nil.
        return o ? o->get(property) : Variant();
    }

private:
    Object *m_object = nullptr;
    Ref<RefCounted> m_ref;
};

// What a placeholder of a class the host lacks keeps: the class and properties it was read with,
// which a save writes back as they came. False for any other object.
bool placeholder_record(const Object *o, String &r_class, Dictionary &r_properties) {
    if (const MissingNode *n = Object::cast_to<MissingNode>(o)) {
        r_class = n->get_original_class();
        r_properties = n->get_recorded_properties();
        return true;
    }
    if (const MissingResource *r = Object::cast_to<MissingResource>(o)) {
        r_class = r->get_original_class();
        r_properties = r->get_recorded_properties();
        return true;
    }
    return false;
}

// The class a save writes for an object: a placeholder's original one.
String saved_class(const Object *o) {
    String cls;
    Dictionary ignored;
    return placeholder_record(o, cls, ignored) ? cls : o->get_class();
}

// The path of a saved node from the root: "." for the root itself.
String path_from_root(Node *root, Node *node) {
    if (node == root) return ".";
    String path;
    // Walks upward and puts each name in front, leaving out the root's own: a node Shape under
    // Area under the root gives "Area/Shape".
    for (Node *n = node; n && n != root; n = n->get_parent()) path = path.is_empty() ? String(n->get_name()) : String(n->get_name()) + "/" + path;
    return path;
}

// Meant for one run: ids and resource text pile up in the members and are not reset. The source is
// held by reference and must outlive the Writer.
class Writer {
public:
    Writer(Node *root, const SceneSaveSource &source) : m_root(root), m_source(source) {}

    String run(const String &uid) {
        std::vector<Node *> nodes;
        collect(m_root, nodes);
        String body;
        // Has to come before the header and resource sections are put together, because node_block
        // fills m_ext, m_ext_text and m_sub_text as it goes.
        for (Node *n : nodes) body += "\n" + node_block(n);
        String connections;
        for (Node *n : nodes) connections += connection_lines(n, nodes);
        // Counts the resources plus one for the scene: two external and one sub-resource give
        // load_steps=4.
        String head = "[gd_scene load_steps=" + String::num_int64((int64_t)(m_ext.size() + m_sub_text.size() + 1)) + " format=3";
        if (!uid.is_empty()) head += " uid=\"" + uid + "\"";
        String out = head + "]\n";
        if (!m_ext_text.is_empty()) out += "\n" + m_ext_text;
        for (const String &s : m_sub_text) out += "\n" + s;
        out += body;
        if (!connections.is_empty()) out += "\n" + connections;
        return out;
    }

private:
    // The root, then every node it owns, parents before children.
    void collect(Node *node, std::vector<Node *> &out) {
        // A node with another owner, or none, is left out, but the walk still goes on into its
        // children.
        if (node == m_root || node->get_owner() == m_root) out.push_back(node);
        for (int i = 0; i < node->get_child_count(); ++i) collect(node->get_child(i), out);
    }

    String value_text(const Variant &v) {
        if (v.get_type() == Variant::NODE_PATH) return "NodePath(\"" + ((String)v).c_escape() + "\")";
        if (v.get_type() == Variant::OBJECT) {
            Resource *r = Object::cast_to<Resource>((Object *)v);
            // An empty object value, or an object that is not a Resource, ends up as null.
            if (!r) return "null";
            return r->get_path().begins_with("res://") ? "ExtResource(\"" + ext_id(r) + "\")" : "SubResource(\"" + sub_id(r) + "\")";
        }
        return write_variant(v);
    }

    String ext_id(Resource *r) {
        const String path = r->get_path();
        // Keyed by path rather than by object, so two objects with the same path share one entry.
        auto it = m_ext.find(host::std_utf8(path));
        if (it != m_ext.end()) return it->second;
        String type = Object::cast_to<Script>(r) ? String("Script") : saved_class(r);
        std::string stem = host::std_utf8(path.get_file());
        stem = stem.substr(0, stem.rfind('.'));
        const String id = String::num_int64((int64_t)m_ext.size() + 1) + "_" + host::from_std(stem);
        m_ext[host::std_utf8(path)] = id;
        m_ext_text += "[ext_resource type=\"" + type + "\" path=\"" + path.c_escape() + "\" id=\"" + id + "\"]\n";
        return id;
    }

    String sub_id(Resource *r) {
        auto it = m_sub.find(r);
        if (it != m_sub.end()) return it->second;
        // The id it was read with stays (a save without changes rewrites nothing); a new one
        // gets the first free "<class>_<n>".
        String id = r->get_scene_unique_id();
        // The loop is skipped when the resource has an id that no other has taken in this run.
        // Otherwise, with one sub-resource registered, a BoxShape3D tries "BoxShape3D_2", then
        // "BoxShape3D_3", until one is free.
        for (int64_t n = (int64_t)m_sub.size() + 1; id.is_empty() || taken(id); ++n) id = saved_class(r) + "_" + String::num_int64(n);
        // Registered before its properties are written, so a resource that leads back to itself
        // finds its id here instead of recursing without end.
        m_sub[r] = id;
        const String props = changed_properties(r);
        // Added only after the properties are done: a sub-resource met among them has already
        // added its own block, and so stands above the one that uses it.
        m_sub_text.push_back("[sub_resource type=\"" + saved_class(r) + "\" id=\"" + id + "\"]\n" + props);
        return id;
    }

    bool taken(const String &id) const {
        for (const auto &s : m_sub)
            if (s.second == id) return true;
        return false;
    }

    String changed_properties(Object *o) {
        const String cls = o->get_class();
        String out;
        String original;
        Dictionary recorded;
        if (placeholder_record(o, original, recorded)) {
            for (int64_t i = 0; i < recorded.size(); ++i)
                out += String(host::key_at(recorded, i)) + " = " + value_text(host::value_at(recorded, i)) + "\n";
        } else {
            DefaultObject fresh(cls);
            for (const PropertyInfo &p : m_source.properties(cls)) {
                // The name is already in the node's header, and the script is written once below,
                // for placeholders too.
                if (!(p.usage & PROPERTY_USAGE_STORAGE) || p.name == StringName("name") || p.name == StringName("script")) continue;
                const Variant value = o->get(p.name);
                // Compared before value_text is called, so a resource left at its default is not
                // registered by this property.
                if (value == fresh.get(p.name)) continue;
                out += String(p.name) + " = " + value_text(value) + "\n";
            }
        }
        const Variant script = o->get("script");
        if (Object::cast_to<Resource>((Object *)script)) out += "script = " + value_text(script) + "\n";
        return out;
    }

    String node_block(Node *n) {
        String head = "[node name=\"" + String(n->get_name()).c_escape() + "\" type=\"" + saved_class(n) + "\"";
        // A direct child of the root gets parent="."; the root itself gets no parent, which is
        // what marks it as the root.
        if (n != m_root) head += " parent=\"" + path_from_root(m_root, n->get_parent()).c_escape() + "\"";
        const TypedArray<StringName> groups = n->get_groups();
        if (groups.size() > 0) {
            head += " groups=[";
            for (int64_t i = 0; i < groups.size(); ++i) head += (i ? ", \"" : "\"") + String(groups[i]).c_escape() + "\"";
            head += "]";
        }
        return head + "]\n" + changed_properties(n);
    }

    String connection_lines(Node *from, const std::vector<Node *> &saved) {
        String out;
        for (const SavedConnection &c : m_source.connections(from)) {
            // The line holds only a target path and a method name, so a custom callable is passed
            // over, as is a connection not marked to persist.
            if (!(c.flags & Object::CONNECT_PERSIST) || c.callable.is_custom()) continue;
            Node *to = Object::cast_to<Node>(c.callable.get_object());
            bool in_scene = false;
            // A target that is not a Node casts to null, which matches no saved node, so its
            // connection is dropped too.
            for (Node *s : saved) in_scene = in_scene || s == to;
            if (!in_scene) continue;
            out += "[connection signal=\"" + String(c.signal) + "\" from=\"" + path_from_root(m_root, from).c_escape() + "\" to=\"" +
                   path_from_root(m_root, to).c_escape() + "\" method=\"" + String(c.callable.get_method()) + "\"";
            // Flags are written only when something is added to persist: persist (2) alone is left
            // out, persist with deferred (1) gives flags=3.
            if (c.flags != Object::CONNECT_PERSIST) out += " flags=" + String::num_int64(c.flags);
            out += "]\n";
        }
        return out;
    }

    Node *m_root;
    const SceneSaveSource &m_source;
    std::map<std::string, String> m_ext;
    String m_ext_text;
    std::map<Resource *, String> m_sub;
    std::vector<String> m_sub_text;
};

} // namespace

String write_text_scene(Node *root, const SceneSaveSource &source, const String &uid) {
    return root ? Writer(root, source).run(uid) : String();
}

// Gathers the text after "list=" line by line until it forms a complete literal, then parses it.
// On failure r_error is set and r_classes is left as it was.
bool read_global_class_cache(const std::string &text, Array &r_classes, std::string &r_error) {
    const std::vector<std::string> lines = split_lines(text);
    std::string value;
    bool in_list = false;
    for (const std::string &line : lines) {
        const std::string t = trim(line);
        if (!in_list) {
            // rfind with position 0 tests only the start of the line, so "list" further in does
            // not match.
            if (t.rfind("list=", 0) != 0 && t.rfind("list =", 0) != 0) continue;
            value = t.substr(t.find('=') + 1);
            in_list = true;
        } else {
            // The untrimmed line is added with its newline, so text inside a string that spans
            // lines keeps its spacing.
            value += "\n" + line;
        }
        // Tested after the first line as well, so a list that fits on one line ends there;
        // whatever follows the list is not read.
        if (literal_balanced(value)) break;
    }
    if (!in_list) {
        r_error = "no 'list' entry";
        return false;
    }
    Variant parsed;
    String error;
    if (!parse_variant(host::from_std(trim(value)), parsed, error)) {
        r_error = host::std_utf8(error);
        return false;
    }
    if (parsed.get_type() != Variant::ARRAY) {
        r_error = "'list' is not an Array";
        return false;
    }
    r_classes = parsed;
    return true;
}

} // namespace vexlo_host
