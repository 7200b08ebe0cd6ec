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
// The ID the Dictionary names: its "id", or, when that is 0, the ID of its "name" as the engine
// makes an ID of a name (the script API's name calls resolve names the same way); 0 with neither.
uint32_t resolved_id(const godot::Dictionary &object);
// The Dictionary as a report names it: "'Play_Hello' (ID 2952797154)", "ID 7", or
// "neither a name nor an ID".
godot::String described(const godot::Dictionary &object);
// A node as a report names it: its class and its path in the tree ("VxEvent3D /root/Main/Hello"),
// its name when it is outside the tree.
godot::String node_label(const godot::Object *node);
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
