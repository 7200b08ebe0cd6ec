// VxGeometry: the triangles of its parent MeshInstance3D's mesh sent to spatial audio as acoustic
// geometry, for reflection, diffraction and transmission. On entry the set (known by this node's
// instance ID) and one instance of it (known by an object the node owns while in the tree) are
// sent; on exit both are removed. A node that is not static is removed and sent again whole at
// each change of its transform. The vertices are sent in world space (this node's global
// transform), so the instance stands at the origin. Main thread.
#pragma once

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_data_tool.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>

class VxGeometry : public godot::Node3D {
    GDCLASS(VxGeometry, godot::Node3D)

public:
    void set_is_static(bool p_is_static) { is_static = p_is_static; }
    bool get_is_static() const { return is_static; }
    void set_enable_diffraction(bool p_enable_diffraction) { enable_diffraction = p_enable_diffraction; }
    bool get_enable_diffraction() const { return enable_diffraction; }
    void set_enable_diffraction_on_boundary_edges(bool p_enable_diffraction_on_boundary_edges) {
        enable_diffraction_on_boundary_edges = p_enable_diffraction_on_boundary_edges;
    }
    bool get_enable_diffraction_on_boundary_edges() const { return enable_diffraction_on_boundary_edges; }
    void set_acoustic_texture(const godot::Ref<godot::Resource> &p_acoustic_texture) { acoustic_texture = p_acoustic_texture; }
    godot::Ref<godot::Resource> get_acoustic_texture() const { return acoustic_texture; }
    void set_transmission_loss_value(float p_transmission_loss_value) { transmission_loss_value = p_transmission_loss_value; }
    float get_transmission_loss_value() const { return transmission_loss_value; }
    void set_associated_room(const godot::NodePath &p_associated_room) { associated_room = p_associated_room; }
    godot::NodePath get_associated_room() const { return associated_room; }

    VxGeometry() = default;
    ~VxGeometry() override;
    // The object whose instance ID names the geometry instance; null outside the tree.
    godot::Object *get_instance_object() const { return instance; }
    // The same, made now when the node has not entered yet: a room that names this geometry
    // enters before it when it is the geometry's ancestor, and must know the instance's ID.
    godot::Object *instance_object_for_room();
    // Appends the two triangles of the quad a-b-c-d (a, c, d and a, b, c) to the quad index list.
    void add_indices(int32_t a, int32_t b, int32_t c, int32_t d);
    const godot::PackedInt32Array &get_quad_indices() const { return indices; }

    void _enter_tree() override;
    void _exit_tree() override;
    void _notification(int p_what);

    // Sends the mesh instance's triangles as this node's geometry set and its instance; true
    // only when the singleton exists and took both.
    bool set_geometry(godot::MeshInstance3D *p_mesh_instance);
    // A data tool over surface 0 of the mesh (an array mesh as it is, another mesh's surface 0
    // copied into a new array mesh of triangles first).
    godot::Ref<godot::MeshDataTool> create_mesh_data_tool(const godot::Ref<godot::Mesh> &p_mesh);

protected:
    static void _bind_methods();

private:
    bool is_static = true;
    bool enable_diffraction = false;
    bool enable_diffraction_on_boundary_edges = false;
    godot::Ref<godot::Resource> acoustic_texture;
    float transmission_loss_value = 1.0f;
    godot::NodePath associated_room;
    godot::Area3D *room_node = nullptr;
    godot::PackedInt32Array indices;
    godot::Array vertices;
    godot::Array triangles;
    godot::MeshInstance3D *mesh_node = nullptr;
    godot::Object *instance = nullptr;
};
