#include "extension/src/scene/vx_portal.h"

#include <godot_cpp/classes/scene_tree.hpp>

#include "extension/src/scene/vx_scene_common.h"
#include "extension/src/vexlo_gdextension.h"

using namespace godot;

void VxPortal::_enter_tree() {
    // In the editor as well: a portal placed in a level starts with an opening the size of a door.
    if (get_child_count() > 0) return;
    CollisionShape3D *shape = memnew(CollisionShape3D);
    shape->set_name("Shape");
    Ref<BoxShape3D> door;
    door.instantiate();
    door->set_size(Vector3(0.9f, 2.0f, 0.3f));
    shape->set_shape(door);
    add_child(shape);
    // The edited scene's root owns it so that the editor saves it; at run time there is none.
    SceneTree *tree = get_tree();
    shape->set_owner(tree ? tree->get_edited_scene_root() : nullptr);
}

void VxPortal::_ready() {
    if (vexlo_scene::in_editor()) return;
    front_room_node = front_room.is_empty() ? nullptr : get_node_or_null(front_room);
    back_room_node = back_room.is_empty() ? nullptr : get_node_or_null(back_room);
    shape_node = get_child_count() > 0 ? Object::cast_to<CollisionShape3D>(get_child(0)) : nullptr;
    if (!shape_node) return;
    Ref<Shape3D> shape = shape_node->get_shape();
    box = shape.is_valid() ? Object::cast_to<BoxShape3D>(shape.ptr()) : nullptr;
    if (!box) return;
    extent = box->get_size();
    set_portal();
}

void VxPortal::set_portal() {
    if (vexlo_scene::in_editor()) return;
    if (Vexlo *vexlo = Vexlo::get_singleton())
        vexlo->set_portal(this, get_global_transform(), extent, front_room_node, back_room_node, enabled);
}

void VxPortal::set_enabled(bool p_enabled) {
    if (p_enabled == enabled) return;
    enabled = p_enabled;
    if (!vexlo_scene::in_editor() && is_inside_tree()) set_portal();
}

void VxPortal::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_front_room", "front_room"), &VxPortal::set_front_room);
    ClassDB::bind_method(D_METHOD("get_front_room"), &VxPortal::get_front_room);
    ClassDB::bind_method(D_METHOD("set_back_room", "back_room"), &VxPortal::set_back_room);
    ClassDB::bind_method(D_METHOD("get_back_room"), &VxPortal::get_back_room);
    ClassDB::bind_method(D_METHOD("set_enabled", "enabled"), &VxPortal::set_enabled);
    ClassDB::bind_method(D_METHOD("get_enabled"), &VxPortal::get_enabled);
    ClassDB::bind_method(D_METHOD("set_portal"), &VxPortal::set_portal);
    ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "front_room", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Node"),
                 "set_front_room", "get_front_room");
    ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "back_room", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Node"),
                 "set_back_room", "get_back_room");
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "get_enabled");
}
