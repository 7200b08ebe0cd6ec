#include "tools/vexlo-host/SceneLoader.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/godot/gd_host_helpers.h"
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

class Reader {
public:
    Reader(const std::string &path, const LoadErrorSink &sink) : m_path(path), m_sink(sink) {}

    Ref<PackedScene> read(const std::string &text) {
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
                if (!section(entry)) return Ref<PackedScene>();
            } else if (!property(entry)) {
                return Ref<PackedScene>();
            }
        }
        m_line = (int)lines.size();
        if (!m_seen_header) return fail("Not a scene: the file does not open with [gd_scene].");
        if (host::scene_records(m_scene.ptr()).nodes.empty()) return fail("The scene has no [node] section.");
        return m_scene;
    }

private:
    enum Section { NONE, SCENE, EXT, SUB, NODE, CONNECTION, EDITABLE };

    Ref<PackedScene> fail(const std::string &what) {
        m_sink(m_path + ":" + std::to_string(m_line) + " - Parse Error: " + what);
        return Ref<PackedScene>();
    }
    bool error(const std::string &what) {
        fail(what);
        return false;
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
        if (!m_seen_header) {
            if (h.tag != "gd_scene") return error("Not a scene: the first section is [" + h.tag + "], not [gd_scene].");
            m_seen_header = true;
            const Variant *format = h.find("format");
            if (!format || format->get_type() != Variant::INT) return error("[gd_scene] has no format.");
            if ((int64_t)*format != 3)
                return error("Unsupported scene format " + host::std_utf8(format->stringify()) + ": this loader reads format 3.");
            m_section = SCENE;
            return true;
        }
        if (h.tag == "ext_resource") return ext_resource(h);
        if (h.tag == "sub_resource") return sub_resource(h);
        if (h.tag == "node") return node(h);
        if (h.tag == "connection") return connection(h);
        if (h.tag == "editable") {
            m_section = EDITABLE;
            return true;
        }
        return error("Unexpected section [" + h.tag + "] in a scene.");
    }

    bool ext_resource(const Header &h) {
        std::string path, type, id;
        if (!string_field(h, "path", path, true) || !string_field(h, "type", type, false) || !string_field(h, "id", id, true))
            return false;
        if (std::find(t_loading.begin(), t_loading.end(), path) != t_loading.end())
            return error("[ext_resource] " + path + " is the scene being loaded, or one that instances it: a scene cannot contain itself.");
        Ref<Resource> r = ResourceLoader::get_singleton()->load(String::utf8(path.c_str()), String::utf8(type.c_str()));
        if (r.is_null()) return error("[ext_resource] referenced non-existent resource at: " + path + ".");
        if (type == "PackedScene" && !Object::cast_to<PackedScene>(r.ptr()))
            return error("[ext_resource] " + path + " is not a scene (type=\"PackedScene\").");
        m_ext[id] = r;
        m_section = EXT;
        return true;
    }

    bool sub_resource(const Header &h) {
        std::string type, id;
        if (!string_field(h, "type", type, true) || !string_field(h, "id", id, true)) return false;
        StringName cls(String::utf8(type.c_str()));
        if (!ClassDB::class_exists(cls) || !ClassDB::is_parent_class(cls, "Resource"))
            return error("[sub_resource] of unknown resource class '" + type + "'.");
        Ref<Resource> r(Object::cast_to<Resource>(ClassDB::instantiate(cls)));
        if (r.is_null()) return error("[sub_resource] of class '" + type + "' cannot be created.");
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
            Ref<PackedScene> sub = *inst;
            if (sub.is_null()) return error("Node '" + name + "': instance= must name an [ext_resource] scene.");
            rec.instance = sub;
        } else if (const Variant *inst_placeholder = h.find("instance_placeholder")) {
            (void)inst_placeholder;
            return error("Node '" + name + "': instance placeholders are not supported.");
        } else {
            if (type.empty()) return error("Node '" + name + "' has neither type nor instance.");
            StringName cls(String::utf8(type.c_str()));
            if (!ClassDB::class_exists(cls)) return error("Node '" + name + "' is of unknown class '" + type + "'.");
            if (!ClassDB::is_parent_class(cls, "Node")) return error("Node '" + name + "': class '" + type + "' is not a Node.");
            rec.type = cls;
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
        records.nodes.push_back(rec);
        m_section = NODE;
        return true;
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
        if (m_section != NODE && m_section != SUB)
            return error("Property '" + key + "' outside a [node] or [sub_resource] section.");
        Variant v;
        if (!value(trim(entry.substr(eq + 1)), v)) return false;
        StringName name(String::utf8(key.c_str()));
        if (m_section == SUB) {
            m_current_sub->set(name, v);
            return true;
        }
        host::scene_records(m_scene.ptr()).nodes.back().properties.emplace_back(name, v);
        return true;
    }

    std::string m_path;
    const LoadErrorSink &m_sink;
    int m_line = 0;
    bool m_seen_header = false;
    Section m_section = NONE;
    Ref<PackedScene> m_scene;
    Ref<Resource> m_current_sub;
    std::map<std::string, Ref<Resource>> m_ext, m_sub;
    std::set<std::string> m_paths;     // of the nodes declared, from the root ("A", "A/B")
    std::set<std::string> m_instanced; // of those, the instanced sub-scenes
};

} // namespace

Ref<PackedScene> load_text_scene(const std::string &path, const std::string &text, const LoadErrorSink &error) {
    LoadingMark mark(path);
    Reader reader(path, error);
    return reader.read(text);
}

} // namespace vexlo_host
