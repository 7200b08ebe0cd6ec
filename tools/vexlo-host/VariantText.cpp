#include "tools/vexlo-host/VariantText.h"
#include "platform/godot/gd_host_helpers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace godot;

namespace vexlo_host {
namespace {

// Values nest at most this deep (arrays, dictionaries, constructor arguments): deeper text is
// refused rather than parsed with a recursion that could exhaust the stack.
constexpr int kMaxNesting = 100;

// Character classes of the text, which holds code points of any size: the <cctype> functions are
// defined for unsigned char values only (a larger one reads outside their table).
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char32_t c) { return is_alpha(c) || is_digit(c); }
bool is_xdigit(char32_t c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Standard base64 (RFC 4648, '=' padding optional); false for any other character.
bool decode_base64(const std::string &text, PackedByteArray &out) {
    uint32_t acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=') { ++pad; continue; }
        else return false;
        if (pad) return false; // data after the padding
        acc = (acc << 6) | (uint32_t)v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back((uint8_t)((acc >> bits) & 0xFF));
        }
    }
    // What is left over must be padding bits only, and a single leftover character is no byte.
    return pad <= 2 && bits < 6 && (acc & ((1u << bits) - 1)) == 0;
}

struct Parser {
    std::u32string s;
    size_t i = 0;
    int depth = 0; // containers around the value being parsed
    String error;
    const ObjectResolver *resolver = nullptr;
    const ResourceResolver *resources = nullptr;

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
                case 'b': r += U'\b'; break;
                case 'f': r += U'\f'; break;
                case 'u': case 'U': {
                    // \uXXXX (or \UXXXXXX): a code point in hex.
                    size_t digits = e == 'u' ? 4 : 6;
                    char32_t cp = 0;
                    for (size_t k = 0; k < digits; ++k) {
                        if (i >= s.size() || !is_xdigit(s[i])) return fail("bad \\u escape");
                        char32_t h = s[i++];
                        cp = cp * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                    }
                    r += cp;
                    break;
                }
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

    // Object(Class, "property": value, ...): an object of that class (a plain Resource when the
    // class is not known here) holding the properties as written.
    bool parse_object(Variant &out) {
        if (!eat('(')) return fail("expected '(' after Object");
        skip();
        size_t b = i;
        while (i < s.size() && (is_alnum(s[i]) || s[i] == '_')) ++i;
        String cls(s.substr(b, i - b));
        if (cls.is_empty()) return fail("expected a class name in Object(...)");
        Dictionary props;
        while (!eat(')')) {
            if (!eat(',')) return fail("expected ',' or ')' in Object(...)");
            skip();
            String key;
            if (!parse_string(key)) return false;
            if (!eat(':')) return fail("expected ':' in Object(...)");
            Variant v;
            if (!parse_value(v)) return false;
            props[key] = v;
        }
        Object *o = ClassDB::class_exists(cls) ? ClassDB::instantiate(cls) : nullptr;
        Resource *r = Object::cast_to<Resource>(o);
        if (!r) {
            if (o) memdelete(o);
            r = memnew(Resource);
        }
        host::set_text_object(r, cls, props);
        out = Ref<Resource>(r);
        return true;
    }

    // Resource("res://path"), ExtResource("id") and SubResource("id"): kept as a resource that
    // names what it stands for.
    bool parse_resource(const String &word, Variant &out) {
        if (!eat('(')) return fail("expected '(' after " + word);
        skip();
        String arg;
        if (!parse_string(arg)) return false;
        // Resource("path", "type hint") may carry a second string.
        if (eat(',')) {
            skip();
            String ignored;
            if (!parse_string(ignored)) return false;
        }
        if (!eat(')')) return fail("expected ')' after " + word);
        // A scene's loader gives ExtResource and SubResource what its sections declared.
        if (word != "Resource" && resources && *resources) {
            String why;
            if (!(*resources)(word, arg, out, why)) return fail(why);
            return true;
        }
        Ref<Resource> r;
        r.instantiate();
        if (word == "Resource") {
            r->set_path(arg);
        } else {
            Dictionary props;
            props["id"] = arg;
            host::set_text_object(r.ptr(), word, props);
        }
        out = r;
        return true;
    }

    bool parse_value(Variant &out) {
        if (depth >= kMaxNesting) return fail("values nested deeper than " + String::num_int64(kMaxNesting) + " levels");
        ++depth;
        bool ok = parse_value_here(out);
        --depth;
        return ok;
    }

    bool parse_value_here(Variant &out) {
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
            while (i < s.size() && (is_alnum(s[i]) || s[i] == '_' || s[i] == '/' || s[i] == '.')) ++i;
            String name(s.substr(b, i - b));
            Object *o = (resolver && *resolver) ? (*resolver)(name) : nullptr;
            if (!o) return fail("unknown object '@" + name + "'");
            out = Variant(o);
            return true;
        }
        if ((c == '-' || c == '+') && s.compare(i + 1, 3, U"inf") == 0) {
            i += 4;
            out = c == '-' ? -HUGE_VAL : HUGE_VAL;
            return true;
        }
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
            size_t b = i;
            ++i;
            bool is_float = (c == '.');
            while (i < s.size() && (is_digit(s[i]) || s[i] == '.' || s[i] == 'e' || s[i] == 'E' ||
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
                errno = 0;
                long long v = std::strtoll(txt.c_str(), &end, 10);
                if (!end || *end) return fail("bad number '" + host::from_std(txt) + "'");
                if (errno == ERANGE)
                    return fail("integer '" + host::from_std(txt) +
                                "' is outside -9223372036854775808 to 9223372036854775807");
                out = (int64_t)v;
            }
            return true;
        }
        if (is_alpha(c)) {
            size_t b = i;
            while (i < s.size() && (is_alnum(s[i]) || s[i] == '_')) ++i;
            String word(s.substr(b, i - b));
            if (word == "true") { out = true; return true; }
            if (word == "false") { out = false; return true; }
            if (word == "null") { out = Variant(); return true; }
            if (word == "inf") { out = HUGE_VAL; return true; }
            if (word == "inf_neg") { out = -HUGE_VAL; return true; }
            if (word == "nan") { out = std::nan(""); return true; }
            // The long forms the editor writes into scenes: NodePath("a/b"), StringName("s").
            if ((word == "NodePath" || word == "StringName") && eat('(')) {
                String str;
                skip();
                if (i >= s.size() || s[i] != '"' || !parse_string(str)) return fail(word + " takes a string");
                if (!eat(')')) return fail("expected ')'");
                if (word == "NodePath") out = NodePath(str);
                else out = StringName(str);
                return true;
            }
            std::vector<double> n;
            auto numbers = [&](size_t want) {
                if (!parse_numbers(n)) return false;
                if (n.size() != want) return fail(word + " takes " + String::num_int64((int64_t)want) + " numbers");
                return true;
            };
            // Integer components: numbers a 32-bit integer holds, else the literal is refused.
            auto integers = [&](size_t want) {
                if (!numbers(want)) return false;
                for (double v : n)
                    if (!Variant(v).integer_within(INT32_MIN, INT32_MAX))
                        return fail(word + " takes integers from -2147483648 to 2147483647, not " + String::num(v));
                return true;
            };
            auto i32 = [&](size_t k) { return (int32_t)n[k]; };
            auto f = [&](size_t k) { return (real_t)n[k]; };
            if (word == "Vector2i") { if (!integers(2)) return false; out = Vector2i(i32(0), i32(1)); return true; }
            if (word == "Vector3i") { if (!integers(3)) return false; out = Vector3i(i32(0), i32(1), i32(2)); return true; }
            if (word == "Vector4i") { if (!integers(4)) return false; out = Vector4i(i32(0), i32(1), i32(2), i32(3)); return true; }
            if (word == "Vector4") { if (!numbers(4)) return false; out = Vector4(f(0), f(1), f(2), f(3)); return true; }
            if (word == "Rect2") { if (!numbers(4)) return false; out = Rect2(f(0), f(1), f(2), f(3)); return true; }
            if (word == "Rect2i") { if (!integers(4)) return false; out = Rect2i(i32(0), i32(1), i32(2), i32(3)); return true; }
            if (word == "Plane") { if (!numbers(4)) return false; out = Plane(f(0), f(1), f(2), f(3)); return true; }
            if (word == "Quaternion") { if (!numbers(4)) return false; out = Quaternion(f(0), f(1), f(2), f(3)); return true; }
            if (word == "AABB") { if (!numbers(6)) return false; out = AABB(Vector3(f(0), f(1), f(2)), Vector3(f(3), f(4), f(5))); return true; }
            if (word == "Color") {
                // Color(r, g, b) or Color(r, g, b, a).
                if (!parse_numbers(n)) return false;
                if (n.size() != 3 && n.size() != 4) return fail("Color takes 3 or 4 numbers");
                out = Color((float)n[0], (float)n[1], (float)n[2], n.size() == 4 ? (float)n[3] : 1.0f);
                return true;
            }
            if (word == "Object") return parse_object(out);
            if (word == "Resource" || word == "ExtResource" || word == "SubResource") return parse_resource(word, out);
            if (word == "Array" && i < s.size() && s[i] == '[') {
                // A typed array, Array[Type]([...]): the element type is not kept.
                ++i;
                while (i < s.size() && s[i] != ']') ++i;
                if (i >= s.size()) return fail("unterminated Array[...] type");
                ++i;
                if (!eat('(')) return fail("expected '(' after Array[...]");
                Variant inner;
                if (!parse_value(inner)) return false;
                if (inner.get_type() != Variant::ARRAY) return fail("expected [...] in Array[...](...)");
                if (!eat(')')) return fail("expected ')'");
                out = inner;
                return true;
            }
            if (word == "Dictionary" && i < s.size() && s[i] == '[') {
                // A typed dictionary, Dictionary[K, V]({...}).
                ++i;
                while (i < s.size() && s[i] != ']') ++i;
                if (i >= s.size()) return fail("unterminated Dictionary[...] type");
                ++i;
                if (!eat('(')) return fail("expected '(' after Dictionary[...]");
                Variant inner;
                if (!parse_value(inner)) return false;
                if (inner.get_type() != Variant::DICTIONARY) return fail("expected {...} in Dictionary[...](...)");
                if (!eat(')')) return fail("expected ')'");
                out = inner;
                return true;
            }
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
                // Row by row (then the origin), as the engine writes them.
                Basis b;
                for (int row = 0; row < 3; ++row) b.rows[row] = Vector3((real_t)n[row * 3], (real_t)n[row * 3 + 1], (real_t)n[row * 3 + 2]);
                if (word == "Basis") out = b;
                else out = Transform3D(b, Vector3((real_t)n[9], (real_t)n[10], (real_t)n[11]));
                return true;
            }
            if (word.begins_with("Packed") && word.ends_with("Array")) {
                if (!eat('(')) return fail("expected '('");
                // Format 4 files write a byte array as one base64 string.
                skip();
                if (word == "PackedByteArray" && i < s.size() && s[i] == '"') {
                    String text;
                    if (!parse_string(text)) return false;
                    PackedByteArray bytes;
                    if (!decode_base64(host::std_utf8(text), bytes)) return fail("PackedByteArray's text is not base64");
                    if (!eat(')')) return fail("expected ')'");
                    out = bytes;
                    return true;
                }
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
                // Vector and colour arrays list their numbers flat: Vector2 takes two of them.
                auto group = [&](int per, auto make) {
                    Array g;
                    if (!a.is_empty() && a[0].get_type() != Variant::INT && a[0].get_type() != Variant::FLOAT) return true;
                    if (a.size() % per != 0) return fail(word + " needs a multiple of " + String::num_int64(per) + " numbers");
                    for (int64_t k = 0; k < a.size(); k += per) g.push_back(make(k));
                    a = g;
                    return true;
                };
                auto num = [&](int64_t k) { return (real_t)(double)a[k]; };
                // Integer arrays: numbers their element type holds, else the literal is refused.
                auto integers_within = [&](int64_t lo, uint64_t hi) {
                    for (int64_t k = 0; k < a.size(); ++k)
                        if (!a[k].integer_within(lo, hi))
                            return fail(word + " takes integers from " + String::num_int64(lo) + " to " +
                                        String::num_uint64(hi) + ", not " + String(a[k]));
                    return true;
                };
                if ((word == "PackedByteArray" && !integers_within(0, UINT8_MAX)) ||
                    (word == "PackedInt32Array" && !integers_within(INT32_MIN, INT32_MAX)) ||
                    (word == "PackedInt64Array" && !integers_within(INT64_MIN, INT64_MAX)))
                    return false;
                if (word == "PackedStringArray") out = (PackedStringArray)Variant(a);
                else if (word == "PackedInt32Array") out = (PackedInt32Array)Variant(a);
                else if (word == "PackedInt64Array") out = (PackedInt64Array)Variant(a);
                else if (word == "PackedFloat32Array") out = (PackedFloat32Array)Variant(a);
                else if (word == "PackedFloat64Array") out = (PackedFloat64Array)Variant(a);
                else if (word == "PackedByteArray") out = (PackedByteArray)Variant(a);
                else if (word == "PackedVector2Array") {
                    if (!group(2, [&](int64_t k) { return Variant(Vector2(num(k), num(k + 1))); })) return false;
                    out = (PackedVector2Array)Variant(a);
                } else if (word == "PackedVector3Array") {
                    if (!group(3, [&](int64_t k) { return Variant(Vector3(num(k), num(k + 1), num(k + 2))); })) return false;
                    out = (PackedVector3Array)Variant(a);
                } else if (word == "PackedColorArray") {
                    if (!group(4, [&](int64_t k) { return Variant(Color(num(k), num(k + 1), num(k + 2), num(k + 3))); })) return false;
                    out = (PackedColorArray)Variant(a);
                } else if (word == "PackedVector4Array") {
                    if (!group(4, [&](int64_t k) { return Variant(Vector4(num(k), num(k + 1), num(k + 2), num(k + 3))); })) return false;
                    out = a;
                } else {
                    return fail("unknown word '" + word + "'");
                }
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
// A component of a vector, colour or transform, as the engine writes it: the shortest text that
// reads back as the same single-precision value, without a ".0" (the type gives it).
String real_text(real_t r) {
    char buf[40];
    const double d = (double)r;
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        std::snprintf(buf, sizeof(buf), "%.0f", d == 0 ? 0.0 : d); // whole numbers plainly, and no "-0"
        return String(buf);
    }
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof(buf), "%.*g", precision, (double)r);
        if ((real_t)std::strtod(buf, nullptr) == r || r != r) break;
    }
    return String(buf);
}
String vec3(const Vector3 &v) { return real_text(v.x) + ", " + real_text(v.y) + ", " + real_text(v.z); }

} // namespace

bool parse_variant(const String &text, Variant &r_value, String &r_error, const ObjectResolver &resolver) {
    return parse_variant(text, r_value, r_error, resolver, ResourceResolver());
}

bool parse_variant(const String &text, Variant &r_value, String &r_error, const ObjectResolver &resolver,
                   const ResourceResolver &resources) {
    Parser p;
    p.s = text.data();
    p.resolver = &resolver;
    p.resources = &resources;
    Variant v;
    if (!p.parse_value(v)) { r_error = p.error; return false; }
    p.skip();
    if (p.i != p.s.size()) { r_error = "unexpected text after the value"; return false; }
    r_value = v;
    return true;
}

LiteralScan scan_literal(const std::string &s, size_t from, const std::function<bool(size_t, char, int)> &stop_at) {
    int depth = 0;
    bool in_str = false;
    size_t i = from;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (in_str) {
            if (c == '\\') ++i;
            else if (c == '"') in_str = false;
            continue;
        }
        if (c == '"') {
            in_str = true;
            continue;
        }
        if (stop_at && stop_at(i, c, depth)) break;
        if (c == '[' || c == '{' || c == '(') ++depth;
        else if (c == ']' || c == '}' || c == ')') --depth;
    }
    return {std::min(i, s.size()), depth, in_str};
}

bool literal_balanced(const std::string &s) {
    LiteralScan scan = scan_literal(s, 0, nullptr);
    return scan.depth <= 0 && !scan.in_string;
}

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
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
    case Variant::VECTOR2: { Vector2 x = v; return "Vector2(" + real_text(x.x) + ", " + real_text(x.y) + ")"; }
    case Variant::VECTOR3: return "Vector3(" + vec3(v) + ")";
    case Variant::VECTOR2I: { Vector2i x = v; return "Vector2i(" + String::num_int64(x.x) + ", " + String::num_int64(x.y) + ")"; }
    case Variant::VECTOR3I: { Vector3i x = v; return "Vector3i(" + String::num_int64(x.x) + ", " + String::num_int64(x.y) + ", " + String::num_int64(x.z) + ")"; }
    case Variant::VECTOR4I: { Vector4i x = v; return "Vector4i(" + String::num_int64(x.x) + ", " + String::num_int64(x.y) + ", " + String::num_int64(x.z) + ", " + String::num_int64(x.w) + ")"; }
    case Variant::VECTOR4: { Vector4 x = v; return "Vector4(" + real_text(x.x) + ", " + real_text(x.y) + ", " + real_text(x.z) + ", " + real_text(x.w) + ")"; }
    case Variant::RECT2: { Rect2 x = v; return "Rect2(" + real_text(x.position.x) + ", " + real_text(x.position.y) + ", " + real_text(x.size.x) + ", " + real_text(x.size.y) + ")"; }
    case Variant::RECT2I: { Rect2i x = v; return "Rect2i(" + String::num_int64(x.position.x) + ", " + String::num_int64(x.position.y) + ", " + String::num_int64(x.size.x) + ", " + String::num_int64(x.size.y) + ")"; }
    case Variant::COLOR: { Color x = v; return "Color(" + real_text(x.r) + ", " + real_text(x.g) + ", " + real_text(x.b) + ", " + real_text(x.a) + ")"; }
    case Variant::PLANE: { Plane x = v; return "Plane(" + vec3(x.normal) + ", " + real_text(x.d) + ")"; }
    case Variant::QUATERNION: { Quaternion x = v; return "Quaternion(" + real_text(x.x) + ", " + real_text(x.y) + ", " + real_text(x.z) + ", " + real_text(x.w) + ")"; }
    case Variant::AABB: { AABB x = v; return "AABB(" + vec3(x.position) + ", " + vec3(x.size) + ")"; }
    case Variant::OBJECT: {
        Resource *r = Object::cast_to<Resource>((Object *)v);
        if (!r) return "null";
        String cls;
        Dictionary props;
        if (host::get_text_object(r, cls, props)) {
            if (cls == "ExtResource" || cls == "SubResource") return cls + "(\"" + ((String)props.get("id", "")).c_escape() + "\")";
            String s = "Object(" + cls;
            Array keys = props.keys();
            for (int64_t k = 0; k < keys.size(); ++k) s += ",\"" + ((String)keys[k]).c_escape() + "\":" + write_variant(props[keys[k]]);
            return s + ")";
        }
        return r->get_path().is_empty() ? String("null") : "Resource(\"" + r->get_path().c_escape() + "\")";
    }
    case Variant::TRANSFORM2D: {
        Transform2D t = v;
        return "Transform2D(" + real_text(t.columns[0].x) + ", " + real_text(t.columns[0].y) + ", " + real_text(t.columns[1].x) + ", " +
               real_text(t.columns[1].y) + ", " + real_text(t.columns[2].x) + ", " + real_text(t.columns[2].y) + ")";
    }
    // Row by row, as the engine writes them.
    case Variant::BASIS: { Basis b = v; return "Basis(" + vec3(b.rows[0]) + ", " + vec3(b.rows[1]) + ", " + vec3(b.rows[2]) + ")"; }
    case Variant::TRANSFORM3D: {
        Transform3D t = v;
        return "Transform3D(" + vec3(t.basis.rows[0]) + ", " + vec3(t.basis.rows[1]) + ", " + vec3(t.basis.rows[2]) + ", " + vec3(t.origin) + ")";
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
    case Variant::PACKED_STRING_ARRAY:
    case Variant::PACKED_INT32_ARRAY:
    case Variant::PACKED_INT64_ARRAY:
    case Variant::PACKED_FLOAT32_ARRAY:
    case Variant::PACKED_FLOAT64_ARRAY:
    case Variant::PACKED_BYTE_ARRAY: {
        Array a = v;
        String s = String(Variant::get_type_name(v.get_type())) + "(";
        for (int64_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + write_variant(a[i]);
        return s + ")";
    }
    // Vector and colour arrays list their numbers flat.
    case Variant::PACKED_VECTOR2_ARRAY: {
        PackedVector2Array a = v;
        String s = "PackedVector2Array(";
        for (int64_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + real_text(a[i].x) + ", " + real_text(a[i].y);
        return s + ")";
    }
    case Variant::PACKED_VECTOR3_ARRAY: {
        PackedVector3Array a = v;
        String s = "PackedVector3Array(";
        for (int64_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + vec3(a[i]);
        return s + ")";
    }
    case Variant::PACKED_COLOR_ARRAY: {
        PackedColorArray a = v;
        String s = "PackedColorArray(";
        for (int64_t i = 0; i < a.size(); ++i)
            s += (i ? ", " : "") + real_text(a[i].r) + ", " + real_text(a[i].g) + ", " + real_text(a[i].b) + ", " + real_text(a[i].a);
        return s + ")";
    }
    default: return "null";
    }
}

} // namespace vexlo_host
