// Text values of the binding layer: String (Unicode code points), its UTF-8 view CharString,
// StringName and NodePath. Plain values; every operation may allocate.
#pragma once

#include <cstdint>
#include <string>

namespace godot {

class Variant;
class Array;
template <typename T>
class PackedArray;
class String;
using PackedStringArray = PackedArray<String>;

// A UTF-8 byte string, as returned by String::utf8(); valid while the CharString lives.
class CharString {
public:
    CharString() = default;
    explicit CharString(std::string s) : m_data(std::move(s)) {}
    const char *get_data() const { return m_data.c_str(); }
    const char *ptr() const { return m_data.c_str(); }
    int64_t length() const { return (int64_t)m_data.size(); }
    int64_t size() const { return (int64_t)m_data.size() + 1; }

private:
    std::string m_data;
};

class String {
public:
    String() = default;
    // A C string is read byte for byte, one character per byte (Latin-1).
    String(const char *latin1);
    String(const char32_t *s) : m_data(s ? s : U"") {}
    String(const std::u32string &s) : m_data(s) {}

    static String utf8(const char *text, int64_t length = -1);
    static String num_int64(int64_t value, int base = 10);
    static String num_uint64(uint64_t value, int base = 10);
    static String num(double value, int decimals = -1);
    static String chr(char32_t c) { return String(std::u32string(1, c)); }

    void parse_utf8(const char *text, int64_t length = -1);
    CharString utf8() const;
    CharString ascii() const;

    int64_t length() const { return (int64_t)m_data.size(); }
    bool is_empty() const { return m_data.empty(); }
    char32_t operator[](int64_t i) const { return (i >= 0 && i < length()) ? m_data[(size_t)i] : 0; }
    const char32_t *ptr() const { return m_data.c_str(); }
    const std::u32string &data() const { return m_data; }

    String operator+(const String &o) const { return String(m_data + o.m_data); }
    String operator+(const char *o) const { return *this + String(o); }
    String operator+(char32_t c) const { return String(m_data + c); }
    String &operator+=(const String &o) { m_data += o.m_data; return *this; }
    String &operator+=(const char *o) { return *this += String(o); }
    String &operator+=(char32_t c) { m_data += c; return *this; }
    bool operator==(const String &o) const { return m_data == o.m_data; }
    bool operator!=(const String &o) const { return m_data != o.m_data; }
    bool operator==(const char *o) const { return *this == String(o); }
    bool operator!=(const char *o) const { return !(*this == String(o)); }
    bool operator<(const String &o) const { return m_data < o.m_data; }

    String to_lower() const;
    String to_upper() const;
    int64_t find(const String &what, int64_t from = 0) const;
    int64_t findn(const String &what, int64_t from = 0) const; // ignoring case
    bool contains(const String &what) const { return find(what) >= 0; }
    bool containsn(const String &what) const { return findn(what) >= 0; }
    bool begins_with(const String &s) const;
    bool ends_with(const String &s) const;
    String substr(int64_t from, int64_t len = -1) const;
    String strip_edges(bool left = true, bool right = true) const;
    String replace(const String &what, const String &with) const;
    String get_extension() const;
    String get_base_dir() const;
    String get_file() const;
    String path_join(const String &file) const;
    bool is_valid_int() const;
    bool is_valid_float() const;
    int64_t to_int() const;
    double to_float() const;
    String c_escape() const;
    // The parts between delimiters (each character apart for an empty delimiter); empty parts
    // are dropped unless allow_empty; at most maxsplit splits when it is above 0.
    PackedStringArray split(const String &delimiter = String(), bool allow_empty = true, int64_t maxsplit = 0) const;
    // Replaces each placeholder ("{_}" with _ standing for the key) by the matching value of a
    // Dictionary (by key) or an Array (by index).
    String format(const Variant &values, const String &placeholder = "{_}") const;
    uint32_t hash() const;

private:
    std::u32string m_data;
};

inline String operator+(const char *a, const String &b) { return String(a) + b; }

// A name (of a class, method, signal, property); equal names compare equal.
class StringName {
public:
    StringName() = default;
    StringName(const char *s) : m_name(s) {}
    StringName(const String &s) : m_name(s) {}
    operator String() const { return m_name; }
    bool is_empty() const { return m_name.is_empty(); }
    bool operator==(const StringName &o) const { return m_name == o.m_name; }
    bool operator!=(const StringName &o) const { return !(m_name == o.m_name); }
    bool operator==(const char *o) const { return m_name == String(o); }
    bool operator<(const StringName &o) const { return m_name < o.m_name; }
    CharString utf8() const { return m_name.utf8(); }
    uint32_t hash() const { return m_name.hash(); }

private:
    String m_name;
};

// A path to a node: "a/b", "../c", "/root/x". Resolved by Node::get_node.
class NodePath {
public:
    NodePath() = default;
    NodePath(const char *s) : m_path(s) {}
    NodePath(const String &s) : m_path(s) {}
    bool is_empty() const { return m_path.is_empty(); }
    bool is_absolute() const { return m_path.begins_with("/"); }
    operator String() const { return m_path; }
    bool operator==(const NodePath &o) const { return m_path == o.m_path; }
    bool operator!=(const NodePath &o) const { return !(m_path == o.m_path); }

private:
    String m_path;
};

// printf-like formatting of Godot values: %s (any value), %d, %x, %f, %%.
String vformat_impl(const String &fmt, const Variant *args, int count);
template <typename... A>
String vformat(const String &fmt, const A &...args);

} // namespace godot

namespace std {
template <> struct hash<godot::String> { size_t operator()(const godot::String &s) const { return s.hash(); } };
template <> struct hash<godot::StringName> { size_t operator()(const godot::StringName &s) const { return s.hash(); } };
} // namespace std
