#include "extension/src/scene/vx_listener.h"

#include "extension/src/scene/vx_scene_common.h"
#include "extension/src/vexlo_gdextension.h"

using namespace godot;

void VxListener3D::_enter_tree() {
    if (vexlo_scene::in_editor()) return;
    Vexlo *vexlo = Vexlo::get_singleton();
    if (!vexlo) return;
    vexlo->register_listener(this);
    if (is_spatial) vexlo->register_spatial_listener(this);
}

void VxListener3D::_process(double) {
    if (vexlo_scene::in_editor()) return;
    if (Vexlo *vexlo = Vexlo::get_singleton()) vexlo->set_3d_position(this, get_global_transform());
}

void VxListener3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_is_spatial", "is_spatial"), &VxListener3D::set_is_spatial);
    ClassDB::bind_method(D_METHOD("get_is_spatial"), &VxListener3D::get_is_spatial);
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "is_spatial"), "set_is_spatial", "get_is_spatial");
}

void VxListener2D::_enter_tree() {
    if (vexlo_scene::in_editor()) return;
    if (Vexlo *vexlo = Vexlo::get_singleton()) vexlo->register_listener(this);
}

void VxListener2D::_process(double) {
    if (vexlo_scene::in_editor()) return;
    if (Vexlo *vexlo = Vexlo::get_singleton())
        vexlo->set_2d_position(this, get_global_transform(), static_cast<float>(get_z_index()));
}
