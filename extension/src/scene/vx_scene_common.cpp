#include "extension/src/scene/vx_scene_common.h"

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>

#include "soundengine/VxSoundEngine.h"

using namespace godot;

namespace vexlo_scene {

Dictionary authored_object() {
    Dictionary d;
    d["name"] = String();
    d["id"] = 0;
    return d;
}

uint32_t authored_id(const Dictionary &object) { return static_cast<uint32_t>(static_cast<int64_t>(object.get("id", 0))); }

String authored_name(const Dictionary &object) { return object.get("name", String()); }

uint32_t resolved_id(const Dictionary &object) {
    const uint32_t id = authored_id(object);
    const String name = authored_name(object);
    if (id != 0 || name.is_empty()) return id;
    return VX::SoundEngine::GetIDFromString(name.utf8().get_data());
}

String described(const Dictionary &object) {
    const String name = authored_name(object);
    const uint32_t id = resolved_id(object);
    if (name.is_empty()) return id ? "ID " + String::num_uint64(id) : String("neither a name nor an ID");
    return "'" + name + "' (ID " + String::num_uint64(id) + ")";
}

String node_label(const Object *node) {
    const Node *n = Object::cast_to<Node>(node);
    if (!n) return node ? node->get_class() : String("(no node)");
    return n->get_class() + " " + (n->is_inside_tree() ? String(n->get_path()) : String(n->get_name()));
}

bool in_editor() { return Engine::get_singleton()->is_editor_hint(); }

void connect_area_signals(Object *p_area) {
    const Callable entered(p_area, "_on_area_entered"), exited(p_area, "_on_area_exited");
    if (!p_area->is_connected("area_entered", entered)) p_area->connect("area_entered", entered);
    if (!p_area->is_connected("area_exited", exited)) p_area->connect("area_exited", exited);
}

void add_game_event_property(const StringName &p_class, const char *p_name, const char *p_setter, const char *p_getter) {
    ClassDB::add_property(p_class, PropertyInfo(Variant::INT, p_name, PROPERTY_HINT_ENUM, kGameEventHint), p_setter, p_getter);
}

void add_dictionary_property(const StringName &p_class, const char *p_name, const char *p_setter, const char *p_getter) {
    ClassDB::add_property(p_class, PropertyInfo(Variant::DICTIONARY, p_name), p_setter, p_getter);
}

} // namespace vexlo_scene
