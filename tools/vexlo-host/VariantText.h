// Text form of Variants, shared by project.godot and scenario files: literals such as true, 42,
// 1.5, "text", Vector3(1, 2, 3), Transform3D(...), [1, 2], { "a": 1 }, &"name", ^"path", null.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/godot/godot.h"

namespace vexlo_host {

// Resolves "@name" in scenario literals to an object; may be empty.
using ObjectResolver = std::function<godot::Object *(const godot::String &name)>;

// Gives ExtResource("id") / SubResource("id") (kind, id) the resource it stands for; false with
// a message when the id names none. Without one they stay placeholders that name their id.
using ResourceResolver =
    std::function<bool(const godot::String &kind, const godot::String &id, godot::Variant &r_value, godot::String &r_error)>;

// Parses the whole text as one literal; false with a message when it is not one.
bool parse_variant(const godot::String &text, godot::Variant &r_value, godot::String &r_error,
                   const ObjectResolver &resolver = ObjectResolver());
bool parse_variant(const godot::String &text, godot::Variant &r_value, godot::String &r_error,
                   const ObjectResolver &resolver, const ResourceResolver &resources);
// Walks literal text from `from`, skipping what lies inside string quotes: calls stop_at(index,
// character, bracket depth before it) for every other character and ends where it answers true.
// Gives where it ended (text.size() when it ran out), the depth there and whether a string was
// still open. The one reading of quotes and brackets the host's text readers share.
struct LiteralScan {
    size_t stop;
    int depth;
    bool in_string;
};
LiteralScan scan_literal(const std::string &text, size_t from, const std::function<bool(size_t, char, int)> &stop_at);

// Whether a literal's brackets and quotes are closed: a value that is not continues on the next
// line (project.godot values, scene properties, script constants).
bool literal_balanced(const std::string &text);

// The lines of a text file, without their line ends ("\n" or "\r\n").
std::vector<std::string> split_lines(const std::string &text);
// The text without the blanks (spaces, tabs, carriage returns) at its ends.
std::string trim(const std::string &text);

// Writes a literal parse_variant reads back.
godot::String write_variant(const godot::Variant &value);

} // namespace vexlo_host
