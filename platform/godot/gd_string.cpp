/*
 * Builds, converts, searches and formats text that String holds as a std::u32string, one element
 * per code point, so positions and lengths count code points and not bytes. Text comes in as
 * Latin-1, as UTF-8 or from numbers, and goes out as a CharString of bytes. The editing methods
 * return a new String and leave the source alone, while parse_utf8 replaces the contents in place.
 * A start position out of range gives -1 or an empty text, not an exception.
 */
#include "platform/godot/gd_string.h"
#include "platform/godot/gd_host_helpers.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/godot/gd_variant.h"

namespace godot {

// Covers ASCII and the Latin-1 letters, whose cases lie 32 apart: 0xC9 becomes 0xE9. 0xD7 is the
// multiplication sign among the capitals and must stay as it is. Other scripts pass through
// unchanged.
static char32_t lower_of(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}
// Mirrors lower_of and skips the division sign 0xF7. 0xDF and 0xFF have no capital 32 below them,
// so the range leaves them out.
static char32_t upper_of(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return c;
}

String::String(const char *latin1) {
    if (!latin1) return;
    // The unsigned view matters where char is signed: byte 0xE9 must become 0xE9, not the
    // sign-extended 0xFFFFFFE9.
    for (const unsigned char *p = (const unsigned char *)latin1; *p; ++p) m_data += (char32_t)*p;
}

String String::utf8(const char *text, int64_t length) {
    String s;
    s.parse_utf8(text, length);
    return s;
}

void String::parse_utf8(const char *text, int64_t length) {
    m_data.clear();
    if (!text) return;
    const unsigned char *p = (const unsigned char *)text;
    // A negative length means the text ends at its zero byte; otherwise exactly length bytes are
    // read, zero bytes included.
    size_t n = length < 0 ? std::char_traits<char>::length(text) : (size_t)length;
    for (size_t i = 0; i < n;) {
        unsigned c = p[i];
        // The top bits of the lead byte give the number of continuation bytes: 110 means one, 1110
        // two, 11110 three. -1 marks a byte that cannot start a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra == 0) { m_data += (char32_t)c; ++i; continue; }
        // A sequence cut off by the end becomes U+FFFD and the scan moves on by one byte, so the
        // lone bytes E2 82 give two replacement characters.
        if (extra < 0 || i + (size_t)extra > n - 1) { m_data += 0xFFFD; ++i; continue; }
        char32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Stepping one byte, not the whole sequence, keeps a valid character that follows a broken
        // lead byte.
        if (!ok) { m_data += 0xFFFD; ++i; continue; }
        m_data += cp;
        i += (size_t)extra + 1;
    }
}

CharString String::utf8() const {
    std::string out;
    out.reserve(m_data.size());
    for (char32_t c : m_data) {
        if (c < 0x80) out += (char)c;
        else if (c < 0x800) { out += (char)(0xC0 | (c >> 6)); out += (char)(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12)); out += (char)(0x80 | ((c >> 6) & 0x3F)); out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18)); out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F)); out += (char)(0x80 | (c & 0x3F));
        }
    }
    return CharString(std::move(out));
}

CharString String::ascii() const {
    std::string out;
    // Reverses the Latin-1 constructor: code points up to 0xFF keep their value as one byte,
    // larger ones become '?'.
    for (char32_t c : m_data) out += c < 0x100 ? (char)c : '?';
    return CharString(std::move(out));
}

String String::num_int64(int64_t value, int base) {
    if (base == 10) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%" PRId64, value);
        return String(buf);
    }
    bool neg = value < 0;
    // Negating INT64_MIN would overflow, so 1 is added before negating and again afterwards in
    // unsigned arithmetic: -5 goes through 4 to 5.
    uint64_t u = neg ? (uint64_t)(-(value + 1)) + 1 : (uint64_t)value;
    String s = num_uint64(u, base);
    return neg ? String("-") + s : s;
}

String String::num_uint64(uint64_t value, int base) {
    if (base < 2 || base > 36) base = 10;
    std::string digits;
    // Digits come out lowest first, hence the insertion at the front. The loop tests at its end so
    // that 0 still yields one digit.
    do {
        int d = (int)(value % (uint64_t)base);
        digits.insert(digits.begin(), (char)(d < 10 ? '0' + d : 'a' + d - 10));
        value /= (uint64_t)base;
    } while (value);
    return String(digits.c_str());
}

String String::num(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    if (decimals >= 0) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
        return String(buf);
    }
    // Shortest text that reads back as the same value; whole numbers print without a fraction.
    for (int prec = 1; prec <= 17; ++prec) {
        // 0.1 stops at precision 1 and 0.25 at 2. Seventeen significant digits are enough for a
        // double to survive the round trip.
        std::snprintf(buf, sizeof buf, "%.*g", prec, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    return String(buf);
}

String String::to_lower() const {
    std::u32string r = m_data;
    for (char32_t &c : r) c = lower_of(c);
    return String(r);
}
String String::to_upper() const {
    std::u32string r = m_data;
    for (char32_t &c : r) c = upper_of(c);
    return String(r);
}

int64_t String::find(const String &what, int64_t from) const {
    // from may equal the length, where an empty text is still found. A negative value would turn
    // into a huge size_t below.
    if (from < 0 || from > length()) return -1;
    size_t p = m_data.find(what.m_data, (size_t)from);
    return p == std::u32string::npos ? -1 : (int64_t)p;
}
int64_t String::findn(const String &what, int64_t from) const { return to_lower().find(what.to_lower(), from); }
bool String::begins_with(const String &s) const { return m_data.compare(0, s.m_data.size(), s.m_data) == 0; }
bool String::ends_with(const String &s) const {
    return m_data.size() >= s.m_data.size() && m_data.compare(m_data.size() - s.m_data.size(), s.m_data.size(), s.m_data) == 0;
}
String String::substr(int64_t from, int64_t len) const {
    if (from < 0 || from >= length()) return String();
    return String(m_data.substr((size_t)from, len < 0 ? std::u32string::npos : (size_t)len));
}
String String::strip_edges(bool left, bool right) const {
    size_t b = 0, e = m_data.size();
    if (left) while (b < e && m_data[b] <= 32) ++b;
    // Both loops stop where the ends meet, so a text of blanks gives an empty String. Control
    // characters count as blanks too.
    if (right) while (e > b && m_data[e - 1] <= 32) --e;
    return String(m_data.substr(b, e - b));
}
String String::replace(const String &what, const String &with) const {
    // An empty search text would match without moving pos forward, and the loop would not end.
    if (what.is_empty()) return *this;
    std::u32string r;
    size_t pos = 0;
    for (;;) {
        size_t p = m_data.find(what.m_data, pos);
        if (p == std::u32string::npos) { r += m_data.substr(pos); break; }
        r += m_data.substr(pos, p - pos);
        r += with.m_data;
        // The search resumes behind the match in the source, so inserted text is not searched
        // again: "aaa" with "aa" replaced by "a" gives "aa".
        pos = p + what.m_data.size();
    }
    return String(r);
}
String String::get_extension() const {
    size_t dot = m_data.rfind(U'.'), slash = m_data.rfind(U'/');
    // A dot before the last slash belongs to a directory, so "a.b/c" has no extension.
    if (dot == std::u32string::npos || (slash != std::u32string::npos && dot < slash)) return String();
    return String(m_data.substr(dot + 1));
}
String String::get_base_dir() const {
    size_t slash = m_data.rfind(U'/');
    if (slash == std::u32string::npos) return String();
    if (begins_with("res://") && slash < 6) return "res://";
    if (begins_with("user://") && slash < 7) return "user://";
    return String(m_data.substr(0, slash));
}
String String::get_file() const {
    size_t slash = m_data.rfind(U'/');
    return slash == std::u32string::npos ? *this : String(m_data.substr(slash + 1));
}
String String::path_join(const String &file) const {
    if (is_empty()) return file;
    if (ends_with("/")) return *this + file;
    return *this + "/" + file;
}
bool String::is_valid_int() const {
    if (m_data.empty()) return false;
    size_t i = (m_data[0] == '-' || m_data[0] == '+') ? 1 : 0;
    // A sign alone is not a number. The range is not checked, so more digits than int64_t can hold
    // still pass.
    if (i == m_data.size()) return false;
    for (; i < m_data.size(); ++i) if (m_data[i] < '0' || m_data[i] > '9') return false;
    return true;
}
bool String::is_valid_float() const {
    std::string s = host::std_utf8(*this);
    if (s.empty()) return false;
    char *end = nullptr;
    std::strtod(s.c_str(), &end);
    // strtod must have used up the whole text; it also takes leading blanks, exponents and words
    // such as "inf".
    return end && *end == 0;
}
// Reads the leading number and ignores the rest: "12px" gives 12 and a text without a number gives
// 0. Values out of range stop at the int64_t limits.
int64_t String::to_int() const { return std::strtoll(host::std_utf8(*this).c_str(), nullptr, 10); }
double String::to_float() const { return std::strtod(host::std_utf8(*this).c_str(), nullptr); }
String String::c_escape() const {
    std::u32string r;
    for (char32_t c : m_data) {
        switch (c) {
        case '\\': r += U"\\\\"; break;
        case '"': r += U"\\\""; break;
        case '\n': r += U"\\n"; break;
        case '\t': r += U"\\t"; break;
        case '\r': r += U"\\r"; break;
        default: r += c;
        }
    }
    return String(r);
}

String String::format(const Variant &values, const String &placeholder) const {
    String result = *this;
    // The first underscore splits the placeholder, so "{_}" gives "{" before the key and "}" after
    // it.
    int64_t us = placeholder.find("_");
    String pre = us >= 0 ? placeholder.substr(0, us) : placeholder;
    String post = us >= 0 ? placeholder.substr(us + 1) : String();
    if (values.get_type() == Variant::DICTIONARY) {
        Dictionary d = values;
        for (int64_t i = 0; i < d.size(); ++i)
            result = result.replace(pre + host::key_at(d, i).stringify() + post, host::value_at(d, i).stringify());
    } else if (values.get_type() == Variant::ARRAY) {
        Array a = values;
        for (int64_t i = 0; i < a.size(); ++i) {
            Variant item = a[i];
            // A two-element Array inside the Array is a key and its value; other elements go by
            // position, the first one filling {0}.
            if (item.get_type() == Variant::ARRAY && Array(item).size() == 2) {
                Array pair = item;
                result = result.replace(pre + pair[0].stringify() + post, pair[1].stringify());
            } else {
                result = result.replace(pre + String::num_int64(i) + post, item.stringify());
            }
        }
    }
    return result;
}

uint32_t String::hash() const {
    uint32_t h = 5381;
    // Multiplies by 33 and adds, wrapping modulo 2^32: "a" gives 5381 * 33 + 97 = 177670.
    for (char32_t c : m_data) h = (h << 5) + h + (uint32_t)c;
    return h;
}

String vformat_impl(const String &fmt, const Variant *args, int count) {
    String out;
    int next = 0;
    for (int64_t i = 0; i < fmt.length(); ++i) {
        char32_t c = fmt[i];
        if (c != '%' || i + 1 >= fmt.length()) { out += c; continue; }
        char32_t k = fmt[++i];
        if (k == '%') { out += U'%'; continue; }
        // With the arguments used up, the placeholder stays visible in the text. %% is handled
        // before this and takes no argument.
        if (next >= count) { out += U'%'; out += k; continue; }
        const Variant &a = args[next++];
        switch (k) {
        case 'd': case 'i': out += String::num_int64((int64_t)a); break;
        // The cast to unsigned prints a negative number as its two's complement, so -1 gives
        // sixteen f digits.
        case 'x': out += String::num_uint64((uint64_t)(int64_t)a, 16); break;
        case 'f': out += String::num((double)a, 6); break;
        default: out += a.stringify(); break;
        }
    }
    return out;
}

PackedStringArray String::split(const String &delimiter, bool allow_empty, int64_t maxsplit) const {
    PackedStringArray out;
    if (delimiter.is_empty()) {
        for (int64_t i = 0; i < length(); ++i) out.push_back(substr(i, 1));
        return out;
    }
    int64_t from = 0, splits = 0;
    for (;;) {
        // Once maxsplit is reached the rest becomes one part: "a,b,c" with maxsplit 1 gives "a"
        // and "b,c". Parts dropped as empty still count as splits.
        int64_t at = (maxsplit > 0 && splits >= maxsplit) ? -1 : find(delimiter, from);
        String part = substr(from, at < 0 ? -1 : at - from);
        if (allow_empty || !part.is_empty()) out.push_back(part);
        if (at < 0) break;
        ++splits;
        from = at + delimiter.length();
    }
    return out;
}

} // namespace godot
