#include "tools/vexlo-host/VariantText.h"
#include "platform/godot/gd_host_helpers.h"

#include <cctype>
#include <cstdlib>
#include <string>

using namespace godot;

namespace vexlo_host {
namespace {

struct Parser {
    std::u32string s;
    size_t i = 0;
    String error;
    const ObjectResolver *resolver = nullptr;

    void skip() { while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i; }
    bool fail(const String &m) { if (error.is_empty()) error = m; return false; }
    bool eat(char32_t c) { skip(); if (i < s.size() && s[i] == c) { ++i; return true; } return false; }

    bool parse_string(String &out) {
        if (i >= s.size() || s[i] != '"') return fail("expected '\"'");
        ++i;
        std::u32string r;
        while (i < s.size() && s[i] != '"') {
            char32_t c = s[i++];
            if (c == '\\' && i < s.size()) {
                char32_t e = s[i++];
                switch (e) {
                case 'n': r += U'\n'; break;
                case 't': r += U'\t'; break;
                case 'r': r += U'\r'; break;
                default: r += e; break;
                }
            } else {
                r += c;
            }
        }
        if (i >= s.size()) return fail("unterminated string");
        ++i;
        out = String(r);
        return true;
    }

    bool parse_numbers(std::vector<double> &out) {
        if (!eat('(')) return fail("expected '('");
        skip();
        if (eat(')')) return true;
        for (;;) {
            Variant v;
            if (!parse_value(v)) return false;
            if (v.get_type() != Variant::INT && v.get_type() != Variant::FLOAT) return fail("expected a number");
            out.push_back((double)v);
            if (eat(')')) return true;
            if (!eat(',')) return fail("expected ',' or ')'");
        }
    }

    bool parse_value(Variant &out) {
        skip();
        if (i >= s.size()) return fail("expected a value");
        char32_t c = s[i];
        if (c == '"') { String str; if (!parse_string(str)) return false; out = str; return true; }
        if (c == '&' && i + 1 < s.size() && s[i + 1] == '"') { ++i; String str; if (!parse_string(str)) return false; out = StringName(str); return true; }
        if (c == '^' && i + 1 < s.size() && s[i + 1] == '"') { ++i; String str; if (!parse_string(str)) return false; out = NodePath(str); return true; }
        if (c == '[') {
            ++i;
            Array a;
            if (eat(']')) { out = a; return true; }
            for (;;) {
                Variant v;
                if (!parse_value(v)) return false;
                a.push_back(v);
                if (eat(']')) break;
                if (!eat(',')) return fail("expected ',' or ']'");
                if (eat(']')) break; // a trailing comma, as scripts write them
            }
            out = a;
            return true;
        }
        if (c == '{') {
            ++i;
            Dictionary d;
            if (eat('}')) { out = d; return true; }
            for (;;) {
                Variant k, v;
                if (!parse_value(k)) return false;
                if (!eat(':')) return fail("expected ':'");
                if (!parse_value(v)) return false;
                d[k] = v;
                if (eat('}')) break;
                if (!eat(',')) return fail("expected ',' or '}'");
                if (eat('}')) break;
            }
            out = d;
            return true;
        }
        if (c == '@') {
            ++i;
            size_t b = i;
            while (i < s.size() && (std::isalnum((int)s[i]) || s[i] == '_' || s[i] == '/' || s[i] == '.')) ++i;
            String name(s.substr(b, i - b));
            Object *o = (resolver && *resolver) ? (*resolver)(name) : nullptr;
            if (!o) return fail("unknown object '@" + name + "'");
            out = Variant(o);
            return true;
        }
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
            size_t b = i;
            ++i;
            bool is_float = (c == '.');
            while (i < s.size() && (std::isdigit((int)s[i]) || s[i] == '.' || s[i] == 'e' || s[i] == 'E' ||
                                    ((s[i] == '-' || s[i] == '+') && (s[i - 1] == 'e' || s[i - 1] == 'E')))) {
                if (s[i] == '.' || s[i] == 'e' || s[i] == 'E') is_float = true;
                ++i;
            }
            std::string txt = host::std_utf8(String(s.substr(b, i - b)));
            char *end = nullptr;
            if (is_float) {
                double d = std::strtod(txt.c_str(), &end);
                if (!end || *end) return fail("bad number '" + host::from_std(txt) + "'");
                out = d;
            } else {
                long long v = std::strtoll(txt.c_str(), &end, 10);
                if (!end || *end) return fail("bad number '" + host::from_std(txt) + "'");
                out = (int64_t)v;
            }
            return true;
        }
        if (std::isalpha((int)c)) {
            size_t b = i;
            while (i < s.size() && (std::isalnum((int)s[i]) || s[i] == '_')) ++i;
            String word(s.substr(b, i - b));
            if (word == "true") { out = true; return true; }
            if (word == "false") { out = false; return true; }
            if (word == "null") { out = Variant(); return true; }
            if (word == "inf") { out = 1.0 / 0.0; return true; }
            std::vector<double> n;
            if (word == "Vector2") { if (!parse_numbers(n)) return false; if (n.size() != 2) return fail("Vector2 takes 2 numbers"); out = Vector2((real_t)n[0], (real_t)n[1]); return true; }
            if (word == "Vector3") { if (!parse_numbers(n)) return false; if (n.size() != 3) return fail("Vector3 takes 3 numbers"); out = Vector3((real_t)n[0], (real_t)n[1], (real_t)n[2]); return true; }
            if (word == "Transform2D") {
                if (!parse_numbers(n)) return false;
                if (n.size() != 6) return fail("Transform2D takes 6 numbers");
                out = Transform2D(Vector2((real_t)n[0], (real_t)n[1]), Vector2((real_t)n[2], (real_t)n[3]), Vector2((real_t)n[4], (real_t)n[5]));
                return true;
            }
            if (word == "Basis" || word == "Transform3D") {
                if (!parse_numbers(n)) return false;
                size_t want = word == "Basis" ? 9 : 12;
                if (n.size() != want) return fail(word + " takes " + String::num_int64((int64_t)want) + " numbers");
                // Columns x, y, z (then the origin), as the engine writes them.
                Basis b;
                for (int col = 0; col < 3; ++col) b.set_column(col, Vector3((real_t)n[col * 3], (real_t)n[col * 3 + 1], (real_t)n[col * 3 + 2]));
                if (word == "Basis") out = b;
                else out = Transform3D(b, Vector3((real_t)n[9], (real_t)n[10], (real_t)n[11]));
                return true;
            }
            if (word == "PackedStringArray" || word == "PackedInt32Array" || word == "PackedFloat32Array" || word == "PackedByteArray" || word == "PackedVector3Array") {
                if (!eat('(')) return fail("expected '('");
                Array a;
                if (!eat(')')) {
                    for (;;) {
                        Variant v;
                        if (!parse_value(v)) return false;
                        a.push_back(v);
                        if (eat(')')) break;
                        if (!eat(',')) return fail("expected ',' or ')'");
                    }
                }
                if (word == "PackedStringArray") out = (PackedStringArray)Variant(a);
                else if (word == "PackedInt32Array") out = (PackedInt32Array)Variant(a);
                else if (word == "PackedFloat32Array") out = (PackedFloat32Array)Variant(a);
                else if (word == "PackedByteArray") out = (PackedByteArray)Variant(a);
                else out = (PackedVector3Array)Variant(a);
                return true;
            }
            return fail("unknown word '" + word + "'");
        }
        return fail(String("unexpected character '") + c + "'");
    }
};

String num_text(double d) {
    String t = String::num(d);
    if (!t.contains(".") && !t.contains("e") && !t.contains("n") && !t.contains("i")) t += ".0";
    return t;
}
String vec3(const Vector3 &v) { return num_text(v.x) + ", " + num_text(v.y) + ", " + num_text(v.z); }

} // namespace

bool parse_variant(const String &text, Variant &r_value, String &r_error, const ObjectResolver &resolver) {
    Parser p;
    p.s = text.data();
    p.resolver = &resolver;
    Variant v;
    if (!p.parse_value(v)) { r_error = p.error; return false; }
    p.skip();
    if (p.i != p.s.size()) { r_error = "unexpected text after the value"; return false; }
    r_value = v;
    return true;
}

String write_variant(const Variant &v) {
    switch (v.get_type()) {
    case Variant::NIL: return "null";
    case Variant::BOOL: return (bool)v ? "true" : "false";
    case Variant::INT: return String::num_int64((int64_t)v);
    case Variant::FLOAT: return num_text((double)v);
    case Variant::STRING: return "\"" + ((String)v).c_escape() + "\"";
    case Variant::STRING_NAME: return "&\"" + ((String)v).c_escape() + "\"";
    case Variant::NODE_PATH: return "^\"" + ((String)v).c_escape() + "\"";
    case Variant::VECTOR2: { Vector2 x = v; return "Vector2(" + num_text(x.x) + ", " + num_text(x.y) + ")"; }
    case Variant::VECTOR3: return "Vector3(" + vec3(v) + ")";
    case Variant::TRANSFORM2D: {
        Transform2D t = v;
        return "Transform2D(" + num_text(t.columns[0].x) + ", " + num_text(t.columns[0].y) + ", " + num_text(t.columns[1].x) + ", " +
               num_text(t.columns[1].y) + ", " + num_text(t.columns[2].x) + ", " + num_text(t.columns[2].y) + ")";
    }
    case Variant::BASIS: { Basis b = v; return "Basis(" + vec3(b.get_column(0)) + ", " + vec3(b.get_column(1)) + ", " + vec3(b.get_column(2)) + ")"; }
    case Variant::TRANSFORM3D: {
        Transform3D t = v;
        return "Transform3D(" + vec3(t.basis.get_column(0)) + ", " + vec3(t.basis.get_column(1)) + ", " + vec3(t.basis.get_column(2)) + ", " + vec3(t.origin) + ")";
    }
    case Variant::DICTIONARY: {
        Dictionary d = v;
        if (d.is_empty()) return "{}";
        String s = "{\n";
        for (int64_t i = 0; i < d.size(); ++i) s += write_variant(host::key_at(d, i)) + ": " + write_variant(host::value_at(d, i)) + (i + 1 < d.size() ? ",\n" : "\n");
        return s + "}";
    }
    case Variant::ARRAY: {
        Array a = v;
        String s = "[";
        for (int64_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + write_variant(a[i]);
        return s + "]";
    }
    case Variant::PACKED_STRING_ARRAY: {
        Array a = v;
        String s = "PackedStringArray(";
        for (int64_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + write_variant(a[i]);
        return s + ")";
    }
    default: return "null";
    }
}

} // namespace vexlo_host
