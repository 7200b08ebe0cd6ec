#include "tools/vexlo-host/SceneLoader.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/godot/gd_host_helpers.h"
#include "tools/vexlo-host/Host.h"
#include "tools/vexlo-host/VariantText.h"

using namespace godot;

namespace vexlo_host {
namespace {

// The scenes being read on this thread, innermost last: an ext_resource naming one of them
// would instance a scene inside itself.
thread_local std::vector<std::string> t_loading;

struct LoadingMark {
    explicit LoadingMark(const std::string &path) { t_loading.push_back(path); }
    ~LoadingMark() { t_loading.pop_back(); }
};

// The section names a scene file holds; a line opening with one of them starts a section even
// while a value above it is still open (so an unclosed value is reported where it starts).
bool is_section_line(const std::string &line) {
    static const char *kTags[] = {"gd_scene", "gd_resource", "ext_resource", "sub_resource", "node", "connection", "editable", "resource"};
    if (line.empty() || line[0] != '[') return false;
    for (const char *tag : kTags) {
        const size_t n = std::char_traits<char>::length(tag);
        if (line.compare(1, n, tag) == 0 && (line.size() == n + 1 || line[n + 1] == ' ' || line[n + 1] == ']')) return true;
    }
    return false;
}

struct Header {
    std::string tag;
    std::vector<std::pair<std::string, Variant>> fields;
    const Variant *find(const std::string &key) const {
        for (const auto &f : fields)
            if (f.first == key) return &f.second;
        return nullptr;
    }
};

// The formats this reader takes: format 4 only writes a PackedByteArray as base64, which the
// value reader takes in either form.
bool format_read(int64_t f) { return f == 3 || f == 4; }

// A stand-in for a resource the host cannot make: it keeps the class it was written as.
Ref<Resource> placeholder_resource(const std::string &cls) {
    Ref<MissingResource> r;
    r.instantiate();
    r->set_original_class(String::utf8(cls.empty() ? "Resource" : cls.c_str()));
    return r;
}

class Reader {
public:
    Reader(const std::string &path, const TextLoadContext &context, bool as_resource)
        : m_path(path), m_context(context), m_as_resource(as_resource) {}

    // The scene read, or (as_resource) the [gd_resource]'s resource; null after a fault.
    Ref<Resource> read(const std::string &text) {
        const std::vector<std::string> lines = split_lines(text);
        m_scene.instantiate();
        for (size_t i = 0; i < lines.size(); ++i) {
            m_line = (int)i + 1;
            std::string t = trim(lines[i]);
            if (t.empty() || t[0] == ';') continue;
            // A value (or a header) continues over the next lines until its brackets close.
            std::string entry = t;
            const int first = m_line;
            while (!literal_balanced(entry) && i + 1 < lines.size() && !is_section_line(trim(lines[i + 1]))) {
                entry += "\n" + lines[++i];
            }
            m_line = first;
            if (!literal_balanced(entry)) return fail("Unterminated value: its brackets or quotes are not closed.");
            if (t[0] == '[') {
                if (!section(entry)) return Ref<Resource>();
            } else if (!property(entry)) {
                return Ref<Resource>();
            }
        }
        m_line = (int)lines.size();
        if (!m_seen_header) return fail(m_as_resource ? "Not a resource file: it does not open with [gd_resource]."
                                                      : "Not a scene: the file does not open with [gd_scene].");
        if (!m_as_resource && host::scene_records(m_scene.ptr()).nodes.empty()) return fail("The scene has no [node] section.");
        tell_notes();
        if (m_as_resource) return m_main;
        return m_scene;
    }

private:
    enum Section { NONE, SCENE, EXT, SUB, NODE, CONNECTION, EDITABLE, MAIN };

    Ref<Resource> fail(const std::string &what) {
        m_context.error(m_path + ":" + std::to_string(m_line) + " - Parse Error: " + what);
        return Ref<Resource>();
    }
    // What the load keeps as a placeholder: told once for the file, after it has loaded.
    void note(const std::string &what) { m_notes.emplace_back(m_line, what); }
    void tell_notes() {
        if (m_notes.empty() || !m_context.note) return;
        std::string text = m_path + ":" + std::to_string(m_notes[0].first) + " - Note: " + m_notes[0].second;
        if (m_notes.size() > 1) {
            text += " The same for " + std::to_string(m_notes.size() - 1) + " more in this file, at line";
            text += m_notes.size() > 2 ? "s" : "";
            for (size_t k = 1; k < m_notes.size(); ++k) text += (k == 1 ? " " : ", ") + std::to_string(m_notes[k].first);
            text += ":";
            for (size_t k = 1; k < m_notes.size(); ++k) text += " " + m_notes[k].second;
        }
        m_context.note(text);
    }
    bool error(const std::string &what) {
        fail(what);
        return false;
    }
    // A class or property of the extension's that the file names and the extension does not have
    // (a typo, a scene of another version): nothing of it would play, so it is an error line of
    // its own rather than an item of the file's note. The load goes on, as the game engine's does.
    void extension_error(const std::string &what) { m_context.error(m_path + ":" + std::to_string(m_line) + " - Error: " + what); }
    static bool extensions_class(const std::string &cls) {
        if (Host::get() && Host::get()->class_exists(cls)) return !Host::get()->class_is_engines(cls);
        return cls.size() > 2 && cls.compare(0, 2, "Vx") == 0; // the extension's classes are named so
    }

    ResourceResolver resources() {
        return [this](const String &kind, const String &id, Variant &r_value, String &r_error) {
            const std::map<std::string, Ref<Resource>> &table = kind == "ExtResource" ? m_ext : m_sub;
            auto it = table.find(host::std_utf8(id));
            if (it == table.end()) {
                r_error = kind + "(\"" + id + "\") names no " + (kind == "ExtResource" ? "[ext_resource]" : "[sub_resource]") +
                          " declared above it";
                return false;
            }
            r_value = it->second;
            return true;
        };
    }

    bool value(const std::string &text, Variant &out) {
        String why;
        if (parse_variant(String::utf8(text.c_str()), out, why, ObjectResolver(), resources())) return true;
        return error("Bad value '" + text + "': " + host::std_utf8(why) + ".");
    }

    // "[tag key=value key=value]": values are literals, separated by blanks outside them.
    bool header(const std::string &entry, Header &out) {
        size_t close = entry.size();
        while (close > 0 && entry[close - 1] != ']') --close;
        if (close == 0 || trim(entry.substr(close)) != "") return error("Malformed section line: it does not end with ']'.");
        const std::string body = entry.substr(1, close - 2);
        size_t i = 0;
        auto skip = [&] { while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n')) ++i; };
        auto word = [&] {
            size_t b = i;
            while (i < body.size() && (std::isalnum((unsigned char)body[i]) || body[i] == '_' || body[i] == '/')) ++i;
            return body.substr(b, i - b);
        };
        skip();
        out.tag = word();
        if (out.tag.empty()) return error("Malformed section line: no section name.");
        for (;;) {
            skip();
            if (i >= body.size()) return true;
            std::string key = word();
            skip();
            if (key.empty() || i >= body.size() || body[i] != '=')
                return error("Malformed [" + out.tag + "] section: expected 'key=value' at '" + body.substr(i) + "'.");
            ++i;
            skip();
            // The value runs to the first blank outside quotes and brackets.
            size_t b = i;
            i = scan_literal(body, b, [](size_t, char c, int depth) { return depth == 0 && (c == ' ' || c == '\t' || c == '\n'); }).stop;
            Variant v;
            if (!value(body.substr(b, i - b), v)) return false;
            out.fields.emplace_back(key, v);
        }
    }

    bool string_field(const Header &h, const char *key, std::string &out, bool required) {
        const Variant *v = h.find(key);
        if (!v) {
            if (required) return error("[" + h.tag + "] has no " + key + ".");
            return true;
        }
        if (v->get_type() != Variant::STRING && v->get_type() != Variant::STRING_NAME && v->get_type() != Variant::NODE_PATH)
            return error("[" + h.tag + "] " + key + " must be a String.");
        out = host::std_utf8(v->stringify());
        return true;
    }

    bool section(const std::string &entry) {
        Header h;
        if (!header(entry, h)) return false;
        const char *kHead = m_as_resource ? "gd_resource" : "gd_scene";
        if (!m_seen_header) {
            if (h.tag != kHead)
                return error(std::string(m_as_resource ? "Not a resource file" : "Not a scene") + ": the first section is [" + h.tag +
                             "], not [" + kHead + "].");
            m_seen_header = true;
            const Variant *format = h.find("format");
            if (!format || format->get_type() != Variant::INT) return error("[" + h.tag + "] has no format.");
            if (!format_read((int64_t)*format))
                return error("Unsupported format " + host::std_utf8(format->stringify()) +
                             ": this loader reads formats 3 and 4 (the game engine's 4.x editors); format 2 is the 3.x one's.");
            m_section = SCENE;
            if (m_as_resource) {
                std::string type;
                if (!string_field(h, "type", type, true)) return false;
                m_main = make_resource(type, "[gd_resource]");
            }
            return true;
        }
        if (m_as_resource && h.tag == "resource") {
            m_section = MAIN;
            m_current_sub = m_main;
            return true;
        }
        if (m_as_resource && (h.tag == "node" || h.tag == "connection" || h.tag == "editable"))
            return error("Unexpected section [" + h.tag + "] in a resource file.");
        if (h.tag == "ext_resource") return ext_resource(h);
        if (h.tag == "sub_resource") return sub_resource(h);
        if (h.tag == "node") return node(h);
        if (h.tag == "connection") return connection(h);
        if (h.tag == "editable") {
            m_section = EDITABLE;
            return true;
        }
        return error("Unexpected section [" + h.tag + "] in a " + (m_as_resource ? "resource file." : "scene."));
    }

    bool ext_resource(const Header &h) {
        std::string path, type, id, uid;
        if (!string_field(h, "path", path, true) || !string_field(h, "type", type, false) || !string_field(h, "id", id, true) ||
            !string_field(h, "uid", uid, false))
            return false;
        // The uid names the file wherever it has moved since; the path is the fallback.
        if (!uid.empty() && m_context.resolve_uid) {
            const std::string now = m_context.resolve_uid(uid);
            if (!now.empty()) path = now;
        }
        // Relative to this file, as the editor may write them.
        if (path.find("://") == std::string::npos) {
            const size_t slash = m_path.rfind('/');
            path = m_path.substr(0, slash == std::string::npos ? 0 : slash + 1) + path;
        }
        if (std::find(t_loading.begin(), t_loading.end(), path) != t_loading.end())
            return error("[ext_resource] " + path + " is the scene being loaded, or one that instances it: a scene cannot contain itself.");
        Ref<Resource> r = ResourceLoader::get_singleton()->load(String::utf8(path.c_str()), String::utf8(type.c_str()));
        if (r.is_null()) {
            note("[ext_resource] " + path + " (" + (type.empty() ? "Resource" : type) +
                 ") did not load: a placeholder stands for it, and what it does is not done.");
            r = placeholder_resource(type);
            r->set_path(String::utf8(path.c_str()));
        } else if (type == "PackedScene" && !Object::cast_to<PackedScene>(r.ptr()) && !Object::cast_to<MissingResource>(r.ptr())) {
            return error("[ext_resource] " + path + " is not a scene (type=\"PackedScene\").");
        }
        m_ext[id] = r;
        m_section = EXT;
        return true;
    }

    // A resource of the class, or a placeholder (with a note) for a class the host does not have.
    Ref<Resource> make_resource(const std::string &type, const std::string &where) {
        StringName cls(String::utf8(type.c_str()));
        if (ClassDB::class_exists(cls) && ClassDB::is_parent_class(cls, "Resource")) {
            Ref<Resource> r(Object::cast_to<Resource>(ClassDB::instantiate(cls)));
            if (r.is_valid()) return r;
        }
        if (extensions_class(type))
            extension_error(where + " is of class '" + type + "', which the loaded extension does not register: kept as a placeholder, which does nothing.");
        else
            note(where + " of class '" + type + "', which this host does not have: kept as a placeholder with its properties.");
        return placeholder_resource(type);
    }

    bool sub_resource(const Header &h) {
        std::string type, id;
        if (!string_field(h, "type", type, true) || !string_field(h, "id", id, true)) return false;
        Ref<Resource> r = make_resource(type, "[sub_resource] \"" + id + "\"");
        r->set_scene_unique_id(String::utf8(id.c_str()));
        m_sub[id] = r;
        m_current_sub = r;
        m_section = SUB;
        return true;
    }

    bool node(const Header &h) {
        internal::SceneRecords &records = host::scene_records(m_scene.ptr());
        internal::SceneNodeRecord rec;
        std::string name, type, parent;
        if (!string_field(h, "name", name, true) || !string_field(h, "type", type, false) || !string_field(h, "parent", parent, false))
            return false;
        if (name.empty() || name.find_first_of("/:@%\".") != std::string::npos)
            return error("Node name '" + name + "' is empty or holds one of / : @ % \" .");
        rec.name = StringName(String::utf8(name.c_str()));
        const bool is_root = records.nodes.empty();
        if (is_root && h.find("parent")) return error("The scene's first node is its root and has no parent; '" + name + "' names one.");
        if (!is_root && !h.find("parent")) return error("Node '" + name + "' has no parent; only the scene's first node is its root.");
        if (const Variant *inst = h.find("instance")) {
            Ref<Resource> res = *inst;
            Ref<PackedScene> sub = res;
            if (sub.is_valid()) {
                rec.instance = sub;
            } else if (Ref<MissingResource>(res).is_valid()) {
                // Its scene did not load (noted with its [ext_resource]): a plain node holds its place.
                missing_node(rec, "Node");
            } else {
                return error("Node '" + name + "': instance= must name an [ext_resource] scene.");
            }
        } else if (h.find("instance_placeholder")) {
            // A sub-scene the game loads later, on its own call: a plain node holds its place.
            note("Node '" + name + "' is an instance placeholder, which this host does not load: kept as a placeholder (MissingNode).");
            missing_node(rec, "InstancePlaceholder");
        } else {
            if (type.empty()) return error("Node '" + name + "' has neither type nor instance.");
            StringName cls(String::utf8(type.c_str()));
            if (!ClassDB::class_exists(cls)) {
                if (extensions_class(type))
                    extension_error("Node '" + name + "' is of class '" + type + "', which the loaded extension does not register: kept as a placeholder (MissingNode), which does nothing.");
                else
                    note("Node '" + name + "' of class '" + type + "', which this host does not have: kept as a placeholder (MissingNode) with its properties.");
                missing_node(rec, type);
            } else if (!ClassDB::is_parent_class(cls, "Node")) {
                return error("Node '" + name + "': class '" + type + "' is not a Node.");
            } else {
                rec.type = cls;
            }
        }
        if (!is_root) {
            if (!known_path(parent))
                return error("Node '" + name + "': its parent '" + parent + "' is not a node declared above it.");
            rec.parent = String::utf8(parent.c_str());
        }
        if (const Variant *groups = h.find("groups")) {
            if (groups->get_type() != Variant::ARRAY) return error("Node '" + name + "': groups must be an Array of names.");
            Array a = *groups;
            for (int64_t k = 0; k < a.size(); ++k) rec.groups.push_back(StringName(a[k].stringify()));
        }
        const std::string path = is_root ? "." : (parent == "." ? name : parent + "/" + name);
        if (!is_root && m_paths.count(path)) return error("Node '" + path + "' is declared twice.");
        m_paths.insert(path);
        if (rec.instance.is_valid()) m_instanced.insert(path);
        if (rec.type == StringName("MissingNode")) m_missing.insert(path);
        records.nodes.push_back(rec);
        m_section = NODE;
        return true;
    }

    static void missing_node(internal::SceneNodeRecord &rec, const std::string &original) {
        rec.type = StringName("MissingNode");
        rec.properties.emplace_back(StringName("original_class"), String::utf8(original.c_str()));
    }

    // "." or a node declared above; a path into an instanced sub-scene is that scene's to answer.
    bool known_path(const std::string &p) const {
        if (p == "." || m_paths.count(p)) return true;
        for (const std::string &inst : m_instanced)
            if (p.compare(0, inst.size() + 1, inst + "/") == 0) return true;
        return false;
    }

    bool connection(const Header &h) {
        internal::SceneConnectionRecord c;
        std::string signal, from, to, method;
        if (!string_field(h, "signal", signal, true) || !string_field(h, "from", from, true) || !string_field(h, "to", to, true) ||
            !string_field(h, "method", method, true))
            return false;
        if (!known_path(from)) return error("[connection] from '" + from + "' is not a node of the scene.");
        if (!known_path(to)) return error("[connection] to '" + to + "' is not a node of the scene.");
        // A placeholder has a Node's signals only: a connection of another would be refused.
        if (m_missing.count(from) && Host::get() && !Host::get()->class_has_signal("MissingNode", signal)) {
            note("[connection] of '" + signal + "' from '" + from + "', a placeholder without that signal: left out.");
            m_section = CONNECTION;
            return true;
        }
        c.signal = StringName(String::utf8(signal.c_str()));
        c.from = NodePath(String::utf8(from.c_str()));
        c.to = NodePath(String::utf8(to.c_str()));
        c.method = StringName(String::utf8(method.c_str()));
        // What the editor saves: persistent, unless the file says otherwise.
        c.flags = Object::CONNECT_PERSIST;
        if (const Variant *f = h.find("flags")) {
            if (f->get_type() != Variant::INT || (int64_t)*f < 0) return error("[connection] flags must be a whole number.");
            c.flags = (uint32_t)(int64_t)*f;
        }
        if (const Variant *b = h.find("binds")) {
            if (b->get_type() != Variant::ARRAY) return error("[connection] binds must be an Array.");
            c.binds = *b;
        }
        if (const Variant *u = h.find("unbinds")) {
            if (u->get_type() != Variant::INT || (int64_t)*u < 0) return error("[connection] unbinds must be a whole number.");
            c.unbinds = (int64_t)*u;
        }
        host::scene_records(m_scene.ptr()).connections.push_back(c);
        m_section = CONNECTION;
        return true;
    }

    // "key = value" under a [node] or [sub_resource].
    bool property(const std::string &entry) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) return error("Expected 'property = value', got '" + entry + "'.");
        std::string key = trim(entry.substr(0, eq));
        // Property names the editor quotes (with spaces or other characters) come as strings.
        if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
        if (key.empty()) return error("Expected a property name before '='.");
        if (m_section != NODE && m_section != SUB && m_section != MAIN)
            return error("Property '" + key + "' outside a [node], [sub_resource] or [resource] section.");
        Variant v;
        if (!value(trim(entry.substr(eq + 1)), v)) return false;
        StringName name(String::utf8(key.c_str()));
        // A script that did not load was noted with its [ext_resource]; the object goes without.
        if (key == "script" && Ref<MissingResource>(Ref<Resource>(v)).is_valid()) return true;
        // A class the host has may lack properties the engine's has (a Node3D's "visible"): such
        // a property is left out, as setting it would be refused. Placeholders keep everything.
        const std::string cls = m_section == NODE ? host::std_utf8(host::scene_records(m_scene.ptr()).nodes.back().type)
                                                  : host::std_utf8(m_current_sub->get_class());
        if (!cls.empty() && cls != "MissingNode" && cls != "MissingResource" && Host::get() &&
            !Host::get()->class_takes_property(cls, key)) {
            const std::string whose = m_section == NODE ? "node '" + host::std_utf8(host::scene_records(m_scene.ptr()).nodes.back().name) + "'" : std::string("a resource");
            if (extensions_class(cls)) {
                extension_error("Property '" + key + "' of " + whose + " (" + cls + ") is not one " + cls + " has: left out.");
                return true;
            }
            note("Property '" + key + "' of " + (m_section == NODE ? "node '" + host::std_utf8(host::scene_records(m_scene.ptr()).nodes.back().name) + "'" : std::string("a resource")) +
                 " (" + cls + ") is not one this host's " + cls + " has: left out.");
            return true;
        }
        if (m_section == SUB || m_section == MAIN) {
            m_current_sub->set(name, v);
            return true;
        }
        host::scene_records(m_scene.ptr()).nodes.back().properties.emplace_back(name, v);
        return true;
    }

    std::string m_path;
    const TextLoadContext &m_context;
    const bool m_as_resource;
    std::vector<std::pair<int, std::string>> m_notes; // line, what
    Ref<Resource> m_main;                             // a resource file's resource
    int m_line = 0;
    bool m_seen_header = false;
    Section m_section = NONE;
    Ref<PackedScene> m_scene;
    Ref<Resource> m_current_sub;
    std::map<std::string, Ref<Resource>> m_ext, m_sub;
    std::set<std::string> m_paths;     // of the nodes declared, from the root ("A", "A/B")
    std::set<std::string> m_instanced; // of those, the instanced sub-scenes
    std::set<std::string> m_missing;   // and the placeholders
};

} // namespace

Ref<PackedScene> load_text_scene(const std::string &path, const std::string &text, const TextLoadContext &context) {
    LoadingMark mark(path);
    Reader reader(path, context, false);
    return reader.read(text);
}

Ref<Resource> load_text_resource(const std::string &path, const std::string &text, const TextLoadContext &context) {
    LoadingMark mark(path);
    Reader reader(path, context, true);
    return reader.read(text);
}

std::string text_file_uid(const std::string &text) {
    // The header is the first section; the uid is one of its fields.
    const size_t open = text.find('[');
    if (open == std::string::npos) return "";
    const size_t close = text.find(']', open);
    const std::string head = text.substr(open, close == std::string::npos ? std::string::npos : close - open);
    const size_t at = head.find("uid=\"uid://");
    if (at == std::string::npos) return "";
    const size_t end = head.find('"', at + 5);
    return end == std::string::npos ? "" : head.substr(at + 5, end - at - 5);
}

} // namespace vexlo_host
