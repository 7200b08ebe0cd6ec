#include "extension/src/scene/vx_geometry.h"

#include <godot_cpp/classes/array_mesh.hpp>

#include "extension/src/scene/vx_scene_common.h"
#include "extension/src/vexlo_gdextension.h"

using namespace godot;

void VxGeometry::add_indices(int32_t a, int32_t b, int32_t c, int32_t d) {
    for (int32_t i : {a, c, d, a, b, c}) indices.push_back(i);
}

VxGeometry::~VxGeometry() {
    if (instance) memdelete(instance);
}

Object *VxGeometry::instance_object_for_room() {
    if (!instance) instance = memnew(Object);
    return instance;
}

void VxGeometry::_enter_tree() {
    if (vexlo_scene::in_editor()) return;
    if (!instance) instance = memnew(Object);
    mesh_node = Object::cast_to<MeshInstance3D>(get_parent());
    if (!mesh_node) return;
    set_geometry(mesh_node);
    if (!is_static) set_notify_transform(true);
}

void VxGeometry::_exit_tree() {
    if (vexlo_scene::in_editor()) return;
    if (Vexlo *vexlo = Vexlo::get_singleton()) {
        vexlo->remove_geometry_instance(instance);
        vexlo->remove_geometry(this);
    }
    if (instance) memdelete(instance);
    instance = nullptr;
}

void VxGeometry::_notification(int p_what) {
    if (p_what != NOTIFICATION_TRANSFORM_CHANGED || vexlo_scene::in_editor()) return;
    Vexlo *vexlo = Vexlo::get_singleton();
    if (!vexlo) return;
    // Moved: the old set and instance go, then everything is sent again from where it stands.
    if (!vexlo->remove_geometry_instance(instance)) return;
    if (!vexlo->remove_geometry(this)) return;
    if (MeshInstance3D *parent = Object::cast_to<MeshInstance3D>(get_parent())) set_geometry(parent);
}

bool VxGeometry::set_geometry(MeshInstance3D *p_mesh_instance) {
    if (!p_mesh_instance) return false;
    Ref<MeshDataTool> tool = create_mesh_data_tool(p_mesh_instance->get_mesh());
    if (tool.is_null()) return false;
    for (int32_t i = 0; i < tool->get_vertex_count(); ++i) vertices.push_back(to_global(tool->get_vertex(i)));
    for (int32_t f = 0; f < tool->get_face_count(); ++f)
        for (int32_t c = 0; c < 3; ++c) triangles.push_back(tool->get_face_vertex(f, c));
    room_node = associated_room.is_empty() ? nullptr : Object::cast_to<Area3D>(get_node_or_null(associated_room));

    bool sent = false;
    if (Vexlo *vexlo = Vexlo::get_singleton()) {
        // The vertices are already where this node puts them in the world, so the instance stands
        // at the origin: placing it by this node's transform too would move it twice.
        sent = vexlo->set_geometry(vertices, triangles, acoustic_texture.ptr(), transmission_loss_value, this,
                                   enable_diffraction, enable_diffraction_on_boundary_edges) &&
               vexlo->set_geometry_instance(this, Transform3D(), instance, room_node);
    }
    vertices.clear();
    triangles.clear();
    return sent;
}

Ref<MeshDataTool> VxGeometry::create_mesh_data_tool(const Ref<Mesh> &p_mesh) {
    if (p_mesh.is_null()) return Ref<MeshDataTool>();
    Ref<ArrayMesh> array_mesh;
    if (p_mesh->get_class() == "ArrayMesh") {
        array_mesh = p_mesh;
    } else {
        array_mesh.instantiate();
        array_mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, p_mesh->surface_get_arrays(0), Array(),
                                            Dictionary(), 0);
    }
    Ref<MeshDataTool> tool;
    tool.instantiate();
    tool->create_from_surface(array_mesh, 0);
    return tool;
}

void VxGeometry::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_geometry", "mesh_instance"), &VxGeometry::set_geometry);
    ClassDB::bind_method(D_METHOD("create_mesh_data_tool", "mesh"), &VxGeometry::create_mesh_data_tool);
    ClassDB::bind_method(D_METHOD("set_is_static", "is_static"), &VxGeometry::set_is_static);
    ClassDB::bind_method(D_METHOD("get_is_static"), &VxGeometry::get_is_static);
    ClassDB::bind_method(D_METHOD("set_enable_diffraction", "enable_diffraction"), &VxGeometry::set_enable_diffraction);
    ClassDB::bind_method(D_METHOD("get_enable_diffraction"), &VxGeometry::get_enable_diffraction);
    ClassDB::bind_method(D_METHOD("set_enable_diffraction_on_boundary_edges", "enable_diffraction_on_boundary_edges"),
                         &VxGeometry::set_enable_diffraction_on_boundary_edges);
    ClassDB::bind_method(D_METHOD("get_enable_diffraction_on_boundary_edges"),
                         &VxGeometry::get_enable_diffraction_on_boundary_edges);
    ClassDB::bind_method(D_METHOD("set_acoustic_texture", "acoustic_texture"), &VxGeometry::set_acoustic_texture);
    ClassDB::bind_method(D_METHOD("get_acoustic_texture"), &VxGeometry::get_acoustic_texture);
    ClassDB::bind_method(D_METHOD("set_transmission_loss_value", "transmission_loss_value"),
                         &VxGeometry::set_transmission_loss_value);
    ClassDB::bind_method(D_METHOD("get_transmission_loss_value"), &VxGeometry::get_transmission_loss_value);
    ClassDB::bind_method(D_METHOD("set_associated_room", "associated_room"), &VxGeometry::set_associated_room);
    ClassDB::bind_method(D_METHOD("get_associated_room"), &VxGeometry::get_associated_room);
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "is_static"), "set_is_static", "get_is_static");
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "enable_diffraction"), "set_enable_diffraction", "get_enable_diffraction");
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "enable_diffraction_on_boundary_edges"),
                 "set_enable_diffraction_on_boundary_edges", "get_enable_diffraction_on_boundary_edges");
    ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "acoustic_texture"), "set_acoustic_texture", "get_acoustic_texture");
    ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "associated_room", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "VxRoom"),
                 "set_associated_room", "get_associated_room");
}
