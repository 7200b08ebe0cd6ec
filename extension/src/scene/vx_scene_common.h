// What every scene node shares: the Dictionary that names an authored object ("name" and "id"),
// the game-event property's hint, and the editor test that keeps nodes inert in edited scenes.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace vexlo_scene {

// The hint string of every GameEvent property (values 0 to 3).
constexpr const char *kGameEventHint = "None,Enter Tree,Ready,Exit Tree";

// A new authored-object Dictionary: "name" empty, "id" 0.
godot::Dictionary authored_object();
// The "id" entry as an unsigned 32-bit ID, 0 when absent.
uint32_t authored_id(const godot::Dictionary &object);
// The "name" entry as a String, empty when absent.
godot::String authored_name(const godot::Dictionary &object);
// Godot's editor hint: nodes in an edited scene never act.
bool in_editor();

// Connects an area node's own area_entered and area_exited signals to its _on_area_entered and
// _on_area_exited methods, once: a node that enters the tree again keeps its one connection.
void connect_area_signals(godot::Object *p_area);

// Registers a GameEvent property (int, the enum hint above) and a Dictionary property.
void add_game_event_property(const godot::StringName &p_class, const char *p_name, const char *p_setter,
                             const char *p_getter);
void add_dictionary_property(const godot::StringName &p_class, const char *p_name, const char *p_setter,
                             const char *p_getter);

} // namespace vexlo_scene
