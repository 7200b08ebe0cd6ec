// The scene classes of the binding layer: Node with Godot's tree notifications, the 2D and 3D
// nodes, areas and collision shapes, meshes and the mesh data tool. The tree itself is kept in
// the nodes; the host owns the root and drives frames (process, transform notifications, area
// overlaps). Main thread only, like the engine's scene tree.
#pragma once

#include <cstring>
#include <vector>

#include "platform/godot/gd_core.h"

namespace godot {

class SceneTree;

class Node : public Object {
    GDCLASS(Node, Object)
public:
    enum {
        NOTIFICATION_ENTER_TREE = 10, NOTIFICATION_EXIT_TREE = 11, NOTIFICATION_MOVED_IN_PARENT = 12,
        NOTIFICATION_READY = 13, NOTIFICATION_PHYSICS_PROCESS = 16, NOTIFICATION_PROCESS = 17,
        NOTIFICATION_PARENTED = 18, NOTIFICATION_UNPARENTED = 19, NOTIFICATION_POST_ENTER_TREE = 27,
        // What the operating system tells the game: the window's close request (desktop platforms
        // only), the application sent to the background and back (mobile: paused and resumed) and
        // its loss and return of focus. The scene tree sends them to every node.
        NOTIFICATION_WM_CLOSE_REQUEST = 1006, NOTIFICATION_APPLICATION_RESUMED = 2014,
        NOTIFICATION_APPLICATION_PAUSED = 2015, NOTIFICATION_APPLICATION_FOCUS_IN = 2016,
        NOTIFICATION_APPLICATION_FOCUS_OUT = 2017
    };
    enum InternalMode { INTERNAL_MODE_DISABLED = 0, INTERNAL_MODE_FRONT = 1, INTERNAL_MODE_BACK = 2 };

    ~Node() override;

    virtual void _enter_tree() {}
    virtual void _exit_tree() {}
    virtual void _ready() {}
    virtual void _process(double) {}
    virtual void _physics_process(double) {}

    void set_name(const StringName &name) { m_name = name; }
    StringName get_name() const { return m_name; }
    void add_child(Node *child, bool force_readable_name = false, InternalMode internal = INTERNAL_MODE_DISABLED);
    void remove_child(Node *child);
    int get_child_count(bool include_internal = false) const;
    Node *get_child(int index, bool include_internal = false) const;
    TypedArray<Node> get_children(bool include_internal = false) const;
    Node *get_parent() const { return m_parent; }
    bool has_node(const NodePath &path) const { return get_node_or_null(path) != nullptr; }
    Node *get_node_or_null(const NodePath &path) const;
    // Prints "Node not found" like the engine when the path leads nowhere.
    Node *get_node_internal(const NodePath &path) const;
    template <typename T = Node>
    T *get_node(const NodePath &path) const { return Object::cast_to<T>(get_node_internal(path)); }
    NodePath get_path() const;
    bool is_inside_tree() const { return m_inside_tree; }
    bool is_node_ready() const { return m_ready_done; }
    SceneTree *get_tree() const;
    void set_owner(Node *owner) { m_owner = owner ? owner->get_instance_id() : ObjectID(); }
    Node *get_owner() const;
    // Deleted by the host at the end of the frame.
    void queue_free();
    bool is_queued_for_deletion() const { return m_queued_free; }
    // Off until READY, which turns it on for a class that overrides _process (every time the node
    // becomes ready); set_process changes it at any time.
    void set_process(bool enabled);
    bool is_processing() const { return m_process; }
    void set_physics_process(bool enabled);
    bool is_physics_processing() const { return m_physics_process; }
    double get_process_delta_time() const;
    double get_physics_process_delta_time() const;
    void request_ready() { m_ready_first = true; }
    // Sends the notification to this node and then to every descendant.
    void propagate_notification(int what);
    // Calls a Node virtual (_ready, _process, ...) through the host's class records.
    bool call_virtual(const char *name, const Variant *arg = nullptr);
    // Groups the node belongs to, in the order it joined them (a scene's [node groups=...]).
    void add_to_group(const StringName &group, bool persistent = false);
    void remove_from_group(const StringName &group);
    bool is_in_group(const StringName &group) const;
    TypedArray<StringName> get_groups() const;

protected:
    static void _bind_methods();
    void _notification(int what);

private:
    friend struct host::Access;
    // Tree propagation, used by add_child/remove_child and the host's root.
    void propagate_enter_tree();
    void propagate_ready();
    void propagate_exit_tree();
    void exit_tree_pass();
    void after_exit_tree_pass();
    bool is_internal_child(const Node *child) const;
    StringName m_name;
    Node *m_parent = nullptr;
    std::vector<Node *> m_children;
    std::vector<Node *> m_internal_children;
    ObjectID m_owner;
    bool m_inside_tree = false;
    bool m_ready_done = false;
    bool m_ready_first = true;
    bool m_queued_free = false;
    bool m_process = false;
    bool m_physics_process = false;
    std::vector<StringName> m_groups;
    // A node in the tree is used from the main thread (or with thread-safety checks off); false
    // after reporting a call from another thread.
    bool thread_guard(const char *function) const;
};

// What stands for a node of a class this platform does not have: a plain Node in the tree (its
// children, scripts and connections work as usual) that keeps the class it was written as and the
// properties written for it.
class MissingNode : public Node {
    GDCLASS(MissingNode, Node)
public:
    String get_original_class() const { return m_original_class; }
    void set_original_class(const String &c) { m_original_class = c; }
    Dictionary get_recorded_properties() const { return m_recorded; }
    void record_property(const StringName &name, const Variant &value) { m_recorded[String(name)] = value; }

protected:
    static void _bind_methods();

private:
    String m_original_class;
    Dictionary m_recorded;
};

class SceneTree : public Object {
    GDCLASS(SceneTree, Object)
public:
    static SceneTree *get_singleton();
    Node *get_root() const;
    Node *get_edited_scene_root() const;

protected:
    static void _bind_methods();
};

class CanvasItem : public Node {
    GDCLASS(CanvasItem, Node)
public:
    Vector2 get_global_mouse_position() const;
    void set_visible(bool v) { m_visible = v; }
    bool is_visible() const { return m_visible; }
    void show() { m_visible = true; }
    void hide() { m_visible = false; }
    void set_z_index(int z) { m_z_index = z; }
    int get_z_index() const { return m_z_index; }

protected:
    static void _bind_methods();

private:
    bool m_visible = true;
    int m_z_index = 0;
};

class Node2D : public CanvasItem {
    GDCLASS(Node2D, CanvasItem)
public:
    void set_position(const Vector2 &p) { m_transform.columns[2] = p; }
    Vector2 get_position() const { return m_transform.columns[2]; }
    void set_transform(const Transform2D &t) { m_transform = t; }
    Transform2D get_transform() const { return m_transform; }
    Transform2D get_global_transform() const;
    void set_global_transform(const Transform2D &t);
    Vector2 get_global_position() const { return get_global_transform().get_origin(); }
    void set_rotation(real_t r) { Vector2 o = m_transform.columns[2]; m_transform = Transform2D(r, o); }

protected:
    static void _bind_methods();

private:
    Transform2D m_transform;
};

class Node3D : public Node {
    GDCLASS(Node3D, Node)
public:
    enum { NOTIFICATION_TRANSFORM_CHANGED = 2000 };
    void set_transform(const Transform3D &t);
    Transform3D get_transform() const { return m_transform; }
    void set_position(const Vector3 &p) { Transform3D t = m_transform; t.origin = p; set_transform(t); }
    Vector3 get_position() const { return m_transform.origin; }
    void set_basis(const Basis &b) { Transform3D t = m_transform; t.basis = b; set_transform(t); }
    Basis get_basis() const { return m_transform.basis; }
    Transform3D get_global_transform() const;
    void set_global_transform(const Transform3D &t);
    Vector3 get_global_position() const { return get_global_transform().origin; }
    void set_global_position(const Vector3 &p) { Transform3D t = get_global_transform(); t.origin = p; set_global_transform(t); }
    Vector3 to_global(const Vector3 &local) const { return get_global_transform().xform(local); }
    Vector3 to_local(const Vector3 &global) const { return get_global_transform().affine_inverse().xform(global); }
    void set_notify_transform(bool enable) { m_notify_transform = enable; }
    bool is_transform_notification_enabled() const { return m_notify_transform; }
    // Set when this node's global transform changed; the host delivers the notification per frame.
    bool take_transform_changed() { bool c = m_transform_changed; m_transform_changed = false; return c; }
    void mark_transform_changed();

protected:
    static void _bind_methods();

private:
    Transform3D m_transform;
    bool m_notify_transform = false;
    bool m_transform_changed = false;
};

// A point of view in 2D: the current flag, zoom and offset kept; no rendering.
class Camera2D : public Node2D {
    GDCLASS(Camera2D, Node2D)
public:
    void set_enabled(bool enabled) { m_enabled = enabled; }
    bool is_enabled() const { return m_enabled; }
    void make_current();
    bool is_current() const { return m_current; }
    void set_zoom(const Vector2 &zoom) { m_zoom = zoom; }
    Vector2 get_zoom() const { return m_zoom; }
    void set_offset(const Vector2 &offset) { m_offset = offset; }
    Vector2 get_offset() const { return m_offset; }

protected:
    static void _bind_methods();

private:
    bool m_enabled = true;
    bool m_current = false;
    Vector2 m_zoom = Vector2(1, 1);
    Vector2 m_offset;
};

class CollisionObject3D : public Node3D {
    GDCLASS(CollisionObject3D, Node3D)
protected:
    static void _bind_methods() {}
};

// Emits area_entered(area) / area_exited(area); the host finds overlaps of box shapes per frame.
// Leaving the tree parts it from every area it overlapped at once, as the engine does: first each
// area that saw it emits area_exited(this), then it emits area_exited(other) for each it saw.
class Area3D : public CollisionObject3D {
    GDCLASS(Area3D, CollisionObject3D)
public:
    void set_monitoring(bool v) { m_monitoring = v; }
    bool is_monitoring() const { return m_monitoring; }
    void set_monitorable(bool v) { m_monitorable = v; }
    bool is_monitorable() const { return m_monitorable; }
    TypedArray<Area3D> get_overlapping_areas() const;
    bool overlaps_area(Node *area) const;

protected:
    static void _bind_methods();
    void _notification(int what);

private:
    friend struct host::Access;
    void part_from_overlaps();
    bool m_monitoring = true;
    bool m_monitorable = true;
    std::vector<ObjectID> m_overlaps;
};

// A point of view in 3D. The current camera is the one a viewport renders; here only the flag is
// kept (one current camera in the tree: making one current clears the others). No rendering.
class Camera3D : public Node3D {
    GDCLASS(Camera3D, Node3D)
public:
    void set_current(bool enabled);
    bool is_current() const { return m_current; }
    void make_current() { set_current(true); }
    void clear_current(bool enable_next = true) { (void)enable_next; set_current(false); }
    // The global transform; the stand-in has no h/v offsets.
    Transform3D get_camera_transform() const { return get_global_transform(); }
    void set_fov(real_t fov) { m_fov = fov; }
    real_t get_fov() const { return m_fov; }
    void set_near(real_t near) { m_near = near; }
    real_t get_near() const { return m_near; }
    void set_far(real_t far) { m_far = far; }
    real_t get_far() const { return m_far; }

protected:
    static void _bind_methods();

private:
    bool m_current = false;
    real_t m_fov = 75;
    real_t m_near = 0.05f;
    real_t m_far = 4000;
};

class Shape3D : public Resource {
    GDCLASS(Shape3D, Resource)
};

class BoxShape3D : public Shape3D {
    GDCLASS(BoxShape3D, Shape3D)
public:
    void set_size(const Vector3 &s) { m_size = s; }
    Vector3 get_size() const { return m_size; }

protected:
    static void _bind_methods();

private:
    Vector3 m_size = Vector3(1, 1, 1);
};

class CollisionShape3D : public Node3D {
    GDCLASS(CollisionShape3D, Node3D)
public:
    void set_shape(const Ref<Shape3D> &s) { m_shape = s; }
    Ref<Shape3D> get_shape() const { return m_shape; }
    void set_disabled(bool d) { m_disabled = d; }
    bool is_disabled() const { return m_disabled; }

protected:
    static void _bind_methods();

private:
    Ref<Shape3D> m_shape;
    bool m_disabled = false;
};

class Mesh : public Resource {
    GDCLASS(Mesh, Resource)
public:
    enum PrimitiveType { PRIMITIVE_POINTS = 0, PRIMITIVE_LINES = 1, PRIMITIVE_LINE_STRIP = 2, PRIMITIVE_TRIANGLES = 3, PRIMITIVE_TRIANGLE_STRIP = 4 };
    enum ArrayType { ARRAY_VERTEX = 0, ARRAY_NORMAL = 1, ARRAY_TANGENT = 2, ARRAY_COLOR = 3, ARRAY_TEX_UV = 4, ARRAY_INDEX = 12, ARRAY_MAX = 13 };
    virtual int32_t get_surface_count() const { return 0; }
    virtual Array surface_get_arrays(int32_t) const { return Array(); }

protected:
    static void _bind_methods();
};

class ArrayMesh : public Mesh {
    GDCLASS(ArrayMesh, Mesh)
public:
    void add_surface_from_arrays(PrimitiveType primitive, const Array &arrays, const Array &blend_shapes = Array(),
                                 const Dictionary &lods = Dictionary(), uint32_t flags = 0);
    int32_t get_surface_count() const override { return (int32_t)m_surfaces.size(); }
    Array surface_get_arrays(int32_t index) const override;
    PrimitiveType surface_get_primitive_type(int32_t index) const;
    void clear_surfaces() { m_surfaces.clear(); }

protected:
    static void _bind_methods();

private:
    struct Surface {
        PrimitiveType primitive;
        Array arrays;
    };
    std::vector<Surface> m_surfaces;
};

class PrimitiveMesh : public Mesh {
    GDCLASS(PrimitiveMesh, Mesh)
public:
    int32_t get_surface_count() const override { return 1; }
};

// An axis-aligned box centred on the origin, 12 triangles over 8 shared corners.
class BoxMesh : public PrimitiveMesh {
    GDCLASS(BoxMesh, PrimitiveMesh)
public:
    void set_size(const Vector3 &s) { m_size = s; }
    Vector3 get_size() const { return m_size; }
    Array surface_get_arrays(int32_t index) const override;

protected:
    static void _bind_methods();

private:
    Vector3 m_size = Vector3(1, 1, 1);
};

class MeshInstance3D : public Node3D {
    GDCLASS(MeshInstance3D, Node3D)
public:
    void set_mesh(const Ref<Mesh> &m) { m_mesh = m; }
    Ref<Mesh> get_mesh() const { return m_mesh; }

protected:
    static void _bind_methods();

private:
    Ref<Mesh> m_mesh;
};

// Vertices and triangle faces of one triangle surface of an ArrayMesh.
class MeshDataTool : public RefCounted {
    GDCLASS(MeshDataTool, RefCounted)
public:
    Error create_from_surface(const Ref<ArrayMesh> &mesh, int32_t surface);
    void clear() { m_vertices.clear(); m_faces.clear(); }
    int32_t get_vertex_count() const { return (int32_t)m_vertices.size(); }
    Vector3 get_vertex(int32_t i) const { return (i >= 0 && i < get_vertex_count()) ? m_vertices[(size_t)i] : Vector3(); }
    int32_t get_face_count() const { return (int32_t)m_faces.size() / 3; }
    int32_t get_face_vertex(int32_t face, int32_t vertex) const;

protected:
    static void _bind_methods();

private:
    std::vector<Vector3> m_vertices;
    std::vector<int32_t> m_faces;
};

namespace internal {
GDXVirtualCall node_virtual_thunk(const char *name);
template <typename T>
GDXVirtualCall lookup_virtual(const char *name) {
    if constexpr (std::is_base_of_v<Node, T>) {
        if (!name) return nullptr;
        auto is = [name](const char *n) { return std::strcmp(name, n) == 0; };
        if (is("_ready") && !std::is_same_v<decltype(&T::_ready), decltype(&Node::_ready)>) return node_virtual_thunk(name);
        if (is("_process") && !std::is_same_v<decltype(&T::_process), decltype(&Node::_process)>) return node_virtual_thunk(name);
        if (is("_physics_process") && !std::is_same_v<decltype(&T::_physics_process), decltype(&Node::_physics_process)>) return node_virtual_thunk(name);
        if (is("_enter_tree") && !std::is_same_v<decltype(&T::_enter_tree), decltype(&Node::_enter_tree)>) return node_virtual_thunk(name);
        if (is("_exit_tree") && !std::is_same_v<decltype(&T::_exit_tree), decltype(&Node::_exit_tree)>) return node_virtual_thunk(name);
    }
    (void)name;
    return nullptr;
}
} // namespace internal

} // namespace godot
