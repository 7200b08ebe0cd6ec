#include "tools/vexlo-host/Manifest.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace vexlo_host {

namespace {

std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace((unsigned char)s[b])) ++b;
    while (e > b && std::isspace((unsigned char)s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A value as the engine's config files write it: "quoted" (with \" and \\ escapes), or bare
// (numbers, true/false). Returns false for an unterminated quote.
bool unquote(const std::string &raw, std::string &out) {
    if (raw.empty() || raw[0] != '"') {
        out = raw;
        return true;
    }
    out.clear();
    for (size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            out += raw[++i];
            continue;
        }
        if (c == '"') return trim(raw.substr(i + 1)).empty();
        out += c;
    }
    return false;
}

std::vector<std::string> split_tags(const std::string &key) {
    std::vector<std::string> tags;
    size_t start = 0;
    for (size_t i = 0; i <= key.size(); ++i)
        if (i == key.size() || key[i] == '.') {
            tags.push_back(key.substr(start, i - start));
            start = i + 1;
        }
    return tags;
}

// The host loads no iOS library, but a game exported for iOS links what these entries name, so
// their form is checked here, where a mistake shows before it reaches a Mac: tags as feature
// names are written (lower case, digits, '_'), and a path to an .xcframework (or .framework)
// folder, the forms an iOS export links.
bool check_ios_libraries(const ExtensionManifest &m, std::string &r_error) {
    for (const auto &entry : m.libraries) {
        std::vector<std::string> tags = split_tags(entry.first);
        bool ios = false;
        for (const std::string &t : tags) ios = ios || t == "ios";
        if (!ios) continue;
        const std::string where = m.path + ": [libraries] " + entry.first;
        for (const std::string &t : tags) {
            bool feature_name = !t.empty();
            for (char c : t) feature_name = feature_name && (std::islower((unsigned char)c) || std::isdigit((unsigned char)c) || c == '_');
            if (!feature_name) {
                r_error = where + ": '" + t + "' is not a feature tag (lower case, digits and '_', between dots).";
                return false;
            }
        }
        std::string path = entry.second;
        while (!path.empty() && path.back() == '/') path.pop_back();
        size_t slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        bool framework = false;
        for (const char *ext : {".xcframework", ".framework"}) {
            size_t n = std::char_traits<char>::length(ext);
            framework = framework || (name.size() > n && name.compare(name.size() - n, n, ext) == 0);
        }
        if (!framework) {
            r_error = where + " = \"" + entry.second +
                      "\": an iOS library is an .xcframework (or .framework) folder, the forms an iOS export links.";
            return false;
        }
    }
    return true;
}

} // namespace

bool parse_manifest(const std::string &text, const std::string &path, ExtensionManifest &m, std::string &r_error) {
    m = ExtensionManifest();
    m.path = path;
    std::string section;
    bool has_entry = false;
    size_t pos = 0;
    int line_no = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = trim(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++line_no;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                r_error = path + ":" + std::to_string(line_no) + ": unterminated section header";
                return false;
            }
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            r_error = path + ":" + std::to_string(line_no) + ": expected key = value";
            return false;
        }
        std::string key = trim(line.substr(0, eq)), value;
        if (!unquote(trim(line.substr(eq + 1)), value)) {
            r_error = path + ":" + std::to_string(line_no) + ": unterminated string for '" + key + "'";
            return false;
        }
        if (section == "configuration") {
            if (key == "entry_symbol") { m.entry_symbol = value; has_entry = true; }
            else if (key == "compatibility_minimum") m.compatibility_minimum = value;
            else if (key == "compatibility_maximum") m.compatibility_maximum = value;
            else if (key == "reloadable") m.reloadable = value == "true";
        } else if (section == "libraries") {
            m.libraries.emplace_back(key, value);
        }
        // [dependencies], [icons] and unknown sections are read past.
    }
    if (!has_entry || m.entry_symbol.empty()) {
        r_error = "No entry_symbol in the [configuration] section of " + path + ".";
        return false;
    }
    if (m.compatibility_minimum.empty()) {
        r_error = "No compatibility_minimum in the [configuration] section of " + path +
                  "; extensions must name the oldest engine version they work with.";
        return false;
    }
    int order = 0;
    if (!compare_versions(m.compatibility_minimum, m.compatibility_minimum, order)) {
        r_error = "compatibility_minimum \"" + m.compatibility_minimum + "\" in " + path + " is not a version.";
        return false;
    }
    if (!m.compatibility_maximum.empty() && !compare_versions(m.compatibility_maximum, m.compatibility_maximum, order)) {
        r_error = "compatibility_maximum \"" + m.compatibility_maximum + "\" in " + path + " is not a version.";
        return false;
    }
    return check_ios_libraries(m, r_error);
}

std::string select_library(const ExtensionManifest &m, const std::vector<std::string> &features, std::string *r_key) {
    size_t best_tags = 0;
    const std::pair<std::string, std::string> *best = nullptr;
    for (const auto &entry : m.libraries) {
        std::vector<std::string> tags = split_tags(entry.first);
        bool fits = true;
        for (const std::string &t : tags) {
            bool known = false;
            for (const std::string &f : features) known = known || f == t;
            fits = fits && known;
        }
        if (fits && tags.size() > best_tags) {
            best_tags = tags.size();
            best = &entry;
        }
    }
    if (r_key) *r_key = best ? best->first : std::string();
    return best ? best->second : std::string();
}

bool compare_versions(const std::string &a, const std::string &b, int &r_order) {
    auto parse = [](const std::string &s, std::vector<long> &out) {
        std::vector<std::string> parts = split_tags(s);
        if (parts.empty() || parts.size() > 3) return false;
        for (const std::string &p : parts) {
            if (p.empty() || p.size() > 6) return false;
            for (char c : p)
                if (!std::isdigit((unsigned char)c)) return false;
            out.push_back(std::strtol(p.c_str(), nullptr, 10));
        }
        while (out.size() < 3) out.push_back(0);
        return true;
    };
    std::vector<long> va, vb;
    if (!parse(a, va) || !parse(b, vb)) return false;
    r_order = va < vb ? -1 : (vb < va ? 1 : 0);
    return true;
}

std::string host_library_tag() {
#if defined(__aarch64__)
    return "linux.arm64";
#else
    return "linux.x86_64";
#endif
}

bool write_manifest(const std::string &manifest_path, const std::string &library_path, const std::string &entry_symbol,
                    const std::string &compatibility_minimum) {
    std::ofstream out(manifest_path);
    if (!out) return false;
    out << "[configuration]\n\nentry_symbol = \"" << entry_symbol << "\"\ncompatibility_minimum = \""
        << compatibility_minimum << "\"\n\n[libraries]\n\n" << host_library_tag() << " = \"" << library_path << "\"\n";
    return (bool)out;
}

} // namespace vexlo_host
