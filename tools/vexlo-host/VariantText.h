// Text form of Variants, shared by project.godot and scenario files: literals such as true, 42,
// 1.5, "text", Vector3(1, 2, 3), Transform3D(...), [1, 2], { "a": 1 }, &"name", ^"path", null.
#pragma once

#include <functional>
#include <string>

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
// Whether a literal's brackets and quotes are closed: a value that is not continues on the next
// line (project.godot values, scene properties, script constants).
bool literal_balanced(const std::string &text);

// Writes a literal parse_variant reads back.
godot::String write_variant(const godot::Variant &value);

} // namespace vexlo_host
