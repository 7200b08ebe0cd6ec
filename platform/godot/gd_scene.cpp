#include <algorithm>

#include "platform/godot/godot.h"
#include "platform/godot/gd_host_helpers.h"

namespace godot {

using internal::gdx;

// ---------------------------------------------------------------- Node

Node::~Node() {
    // Children were freed during PREDELETE; these are left only by a delete without memdelete.
    std::vector<Node *> kids = m_internal_children;
    kids.insert(kids.end(), m_children.begin(), m_children.end());
    m_children.clear();
    m_internal_children.clear();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        (*it)->m_parent = nullptr;
        memdelete(*it);
    }
}

// Node's own level runs first in the class chain, so the script-facing virtuals (_ready,
// _process, _physics_process) run before a derived class's _notification sees the same one.
void Node::_notification(int what) {
    switch (what) {
    case NOTIFICATION_READY:
        if (internal::interface_ready()) {
            if (gdx.object_get_virtual(this, "_process")) m_process = true;
            if (gdx.object_get_virtual(this, "_physics_process")) m_physics_process = true;
        }
        call_virtual("_ready");
        break;
    case NOTIFICATION_PROCESS: {
        Variant d(get_process_delta_time());
        call_virtual("_process", &d);
        break;
    }
    case NOTIFICATION_PHYSICS_PROCESS: {
        Variant d(get_physics_process_delta_time());
        call_virtual("_physics_process", &d);
        break;
    }
    case NOTIFICATION_PREDELETE: {
        if (m_parent) m_parent->remove_child(this);
        // The children go with their parent, the last one first.
        while (!m_children.empty() || !m_internal_children.empty()) {
            std::vector<Node *> &list = m_children.empty() ? m_internal_children : m_children;
            Node *child = list.back();
            memdelete(child);
            // A child that would not leave is dropped from the list rather than freed twice.
            if (!list.empty() && list.back() == child) list.pop_back();
        }
        break;
    }
    default:
        break;
    }
}

bool Node::thread_guard(const char *function) const {
    if (!m_inside_tree || !internal::interface_ready() || gdx.thread_node_access_allowed()) return true;
    _err_print_error(function, __FILE__, __LINE__,
                     String("Node '") + String(get_path()) + "' is in the scene tree and was used by '" + String(function) +
                         "' from a thread other than the main one. Use call_deferred() instead.");
    return false;
}

void Node::set_process(bool enabled) {
    if (!thread_guard("set_process")) return;
    m_process = enabled;
}
void Node::set_physics_process(bool enabled) {
    if (!thread_guard("set_physics_process")) return;
    m_physics_process = enabled;
}
double Node::get_process_delta_time() const { return internal::interface_ready() ? gdx.scene_get_process_delta(0) : 0.0; }
double Node::get_physics_process_delta_time() const {
    return internal::interface_ready() ? gdx.scene_get_process_delta(1) : 0.0;
}

bool Node::is_internal_child(const Node *child) const {
    return std::find(m_internal_children.begin(), m_internal_children.end(), child) != m_internal_children.end();
}

void Node::add_child(Node *child, bool force_readable_name, InternalMode internal) {
    (void)force_readable_name;
    ERR_FAIL_NULL(child);
    if (!thread_guard("add_child")) return;
    ERR_FAIL_COND_MSG(child == this, "Can't add child to itself.");
    if (child->m_parent) {
        _err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__,
                         "Can't add child '" + String(child->get_name()) + "' to '" + String(get_name()) + "', already has a parent.");
        return;
    }
    // A node under one of its own descendants would make the tree a cycle.
    for (Node *up = m_parent; up; up = up->m_parent) {
        if (up == child) {
            _err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__,
                             "Can't add child '" + String(child->get_name()) + "' to '" + String(get_name()) +
                                 "' as it would result in a cyclic dependency since '" + String(child->get_name()) +
                                 "' is already a parent of '" + String(get_name()) + "'.");
            return;
        }
    }
    if (child->m_name.is_empty()) child->m_name = StringName(child->get_class() + String::num_int64(get_child_count(true) + 1));
    // A sibling name in use gets a number, as the engine does.
    for (int suffix = 2;; ++suffix) {
        bool clash = false;
        for (Node *c : m_children) if (c->m_name == child->m_name) { clash = true; break; }
        if (!clash) break;
        child->m_name = StringName(String(child->m_name) + String::num_int64(suffix));
    }
    if (internal == INTERNAL_MODE_DISABLED) m_children.push_back(child);
    else m_internal_children.push_back(child);
    child->m_parent = this;
    child->notification(NOTIFICATION_PARENTED);
    if (m_inside_tree) {
        host::propagate_enter_tree(child);
        host::propagate_ready(child);
    }
}

void Node::remove_child(Node *child) {
    ERR_FAIL_NULL(child);
    ERR_FAIL_COND_MSG(child->m_parent != this, "Node is not a child of this node.");
    if (!thread_guard("remove_child")) return;
    if (child->m_inside_tree) host::propagate_exit_tree(child);
    auto &list = is_internal_child(child) ? m_internal_children : m_children;
    list.erase(std::find(list.begin(), list.end(), child));
    child->m_parent = nullptr;
    child->notification(NOTIFICATION_UNPARENTED);
}

int Node::get_child_count(bool include_internal) const {
    return (int)(m_children.size() + (include_internal ? m_internal_children.size() : 0));
}
Node *Node::get_child(int index, bool include_internal) const {
    if (index < 0) index += get_child_count(include_internal);
    if (include_internal) {
        if (index >= 0 && index < (int)m_internal_children.size()) return m_internal_children[(size_t)index];
        index -= (int)m_internal_children.size();
    }
    return (index >= 0 && index < (int)m_children.size()) ? m_children[(size_t)index] : nullptr;
}
TypedArray<Node> Node::get_children(bool include_internal) const {
    Array a;
    for (int i = 0; i < get_child_count(include_internal); ++i) a.push_back(get_child(i, include_internal));
    return a;
}

Node *Node::get_node_or_null(const NodePath &path) const {
    String p = String(path);
    if (p.is_empty() || !thread_guard("get_node")) return nullptr;
    const Node *cur = this;
    int64_t pos = 0;
    if (p.begins_with("/")) {
        while (cur->m_parent) cur = cur->m_parent;
        pos = 1;
        // "/root/..." names the root itself first.
        int64_t slash = p.find("/", 1);
        String first = p.substr(1, slash < 0 ? -1 : slash - 1);
        if (first != String(cur->m_name)) return nullptr;
        if (slash < 0) return const_cast<Node *>(cur);
        pos = slash + 1;
    }
    while (pos <= p.length()) {
        int64_t slash = p.find("/", pos);
        String part = p.substr(pos, slash < 0 ? -1 : slash - pos);
        if (part.is_empty() || part == ".") {
        } else if (part == "..") {
            cur = cur->m_parent;
            if (!cur) return nullptr;
        } else {
            const Node *next = nullptr;
            for (Node *c : cur->m_children) if (String(c->m_name) == part) { next = c; break; }
            if (!next) for (Node *c : cur->m_internal_children) if (String(c->m_name) == part) { next = c; break; }
            if (!next) return nullptr;
            cur = next;
        }
        if (slash < 0) break;
        pos = slash + 1;
    }
    return const_cast<Node *>(cur);
}

Node *Node::get_node_internal(const NodePath &path) const {
    Node *n = get_node_or_null(path);
    if (!n) {
        _err_print_error("get_node", __FILE__, __LINE__,
                         "Node not found: \"" + String(path) + "\" (relative to \"" + String(get_path()) + "\").");
    }
    return n;
}

NodePath Node::get_path() const {
    String p;
    for (const Node *n = this; n; n = n->m_parent) p = String(n->m_name) + (p.is_empty() ? String() : "/" + p);
    return NodePath(m_inside_tree ? "/" + p : p);
}

SceneTree *Node::get_tree() const { return m_inside_tree ? SceneTree::get_singleton() : nullptr; }
Node *Node::get_owner() const {
    return m_owner.is_valid() ? Object::cast_to<Node>((Object *)gdx.object_get_instance_from_id(m_owner.get_id())) : nullptr;
}
void Node::queue_free() {
    if (!thread_guard("queue_free")) return;
    m_queued_free = true;
}

bool Node::call_virtual(const char *name, const Variant *arg) {
    if (!internal::interface_ready()) return false;
    GDXVirtualCall fn = gdx.object_get_virtual(this, name);
    if (!fn) return false;
    GDXConstVariantPtr args[1] = {arg};
    fn(this, args, arg ? 1 : 0, nullptr);
    return true;
}

// Enter: top-down; ENTER_TREE, then _enter_tree, then "tree_entered", then the children.
void Node::propagate_enter_tree() {
    m_inside_tree = true;
    notification(NOTIFICATION_ENTER_TREE);
    call_virtual("_enter_tree");
    emit_signal("tree_entered");
    std::vector<Node *> kids = m_internal_children;
    kids.insert(kids.end(), m_children.begin(), m_children.end());
    for (Node *c : kids) host::propagate_enter_tree(c);
}

// Ready: bottom-up; _ready runs once per node unless request_ready asks again.
void Node::propagate_ready() {
    std::vector<Node *> kids = m_internal_children;
    kids.insert(kids.end(), m_children.begin(), m_children.end());
    for (Node *c : kids) host::propagate_ready(c);
    // Every entry into the tree, not only the first: the node and its subtree are in and ready.
    notification(NOTIFICATION_POST_ENTER_TREE);
    if (m_ready_first) {
        m_ready_first = false;
        // Node's level of READY runs _ready (and turns processing on) before the derived levels.
        notification(NOTIFICATION_READY);
        m_ready_done = true;
        emit_signal("ready");
    }
}

// Exit: bottom-up, the last child first; per node _exit_tree, "tree_exiting", then EXIT_TREE
// from the most derived class down. Only when the whole subtree is out does "tree_exited" go,
// again children first.
void Node::propagate_exit_tree() {
    exit_tree_pass();
    after_exit_tree_pass();
}
void Node::exit_tree_pass() {
    std::vector<Node *> kids = m_internal_children;
    kids.insert(kids.end(), m_children.begin(), m_children.end());
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->exit_tree_pass();
    call_virtual("_exit_tree");
    emit_signal("tree_exiting");
    notification(NOTIFICATION_EXIT_TREE, true);
    m_inside_tree = false;
}
void Node::after_exit_tree_pass() {
    // A handler of "tree_exited" may free nodes: the children are looked up again by ID.
    std::vector<ObjectID> kids;
    for (Node *c : m_internal_children) kids.push_back(c->get_instance_id());
    for (Node *c : m_children) kids.push_back(c->get_instance_id());
    ObjectID self = get_instance_id();
    bool ready = internal::interface_ready();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        Node *c = ready ? Object::cast_to<Node>((Object *)gdx.object_get_instance_from_id(it->get_id())) : nullptr;
        if (c) c->after_exit_tree_pass();
    }
    if (ready && !gdx.object_get_instance_from_id(self.get_id())) return;
    emit_signal("tree_exited");
}

void Node::propagate_notification(int what) {
    notification(what);
    std::vector<Node *> kids = m_children;
    for (Node *c : kids) c->propagate_notification(what);
}

void MissingNode::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_original_class", "name"), &MissingNode::set_original_class);
    ClassDB::bind_method(D_METHOD("get_original_class"), &MissingNode::get_original_class);
    ClassDB::bind_method(D_METHOD("get_recorded_properties"), &MissingNode::get_recorded_properties);
    ADD_PROPERTY(PropertyInfo(Variant::STRING, "original_class"), "set_original_class", "get_original_class");
}
void Node::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_name", "name"), &Node::set_name);
    ClassDB::bind_method(D_METHOD("get_name"), &Node::get_name);
    ClassDB::bind_method(D_METHOD("add_child", "node", "force_readable_name", "internal"), &Node::add_child, DEFVAL(false),
                          DEFVAL(0));
    ClassDB::bind_method(D_METHOD("remove_child", "node"), &Node::remove_child);
    ClassDB::bind_method(D_METHOD("get_child_count", "include_internal"), &Node::get_child_count, DEFVAL(false));
    ClassDB::bind_method(D_METHOD("get_parent"), &Node::get_parent);
    ClassDB::bind_method(D_METHOD("get_node_or_null", "path"), &Node::get_node_or_null);
    ClassDB::bind_method(D_METHOD("is_inside_tree"), &Node::is_inside_tree);
    ClassDB::bind_method(D_METHOD("queue_free"), &Node::queue_free);
    ClassDB::bind_method(D_METHOD("set_process", "enable"), &Node::set_process);
    ClassDB::bind_method(D_METHOD("is_processing"), &Node::is_processing);
    ADD_PROPERTY(PropertyInfo(Variant::STRING_NAME, "name"), "set_name", "get_name");
    ADD_SIGNAL(MethodInfo("ready"));
    ADD_SIGNAL(MethodInfo("tree_entered"));
    ADD_SIGNAL(MethodInfo("tree_exiting"));
    ADD_SIGNAL(MethodInfo("tree_exited"));
}

// ---------------------------------------------------------------- SceneTree, 2D

SceneTree *SceneTree::get_singleton() {
    return internal::interface_ready() ? Object::cast_to<SceneTree>((Object *)gdx.global_get_singleton("SceneTree")) : nullptr;
}
Node *SceneTree::get_root() const { return Object::cast_to<Node>((Object *)gdx.scene_get_root()); }
Node *SceneTree::get_edited_scene_root() const { return Object::cast_to<Node>((Object *)gdx.scene_get_edited_root()); }
void SceneTree::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_root"), &SceneTree::get_root);
    ClassDB::bind_method(D_METHOD("get_edited_scene_root"), &SceneTree::get_edited_scene_root);
}

Vector2 CanvasItem::get_global_mouse_position() const {
    double x = 0, y = 0;
    if (internal::interface_ready()) gdx.display_mouse_position(&x, &y);
    return Vector2((real_t)x, (real_t)y);
}
void CanvasItem::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_z_index", "z_index"), &CanvasItem::set_z_index);
    ClassDB::bind_method(D_METHOD("get_z_index"), &CanvasItem::get_z_index);
    ClassDB::bind_method(D_METHOD("set_visible", "visible"), &CanvasItem::set_visible);
    ClassDB::bind_method(D_METHOD("is_visible"), &CanvasItem::is_visible);
    ADD_PROPERTY(PropertyInfo(Variant::INT, "z_index"), "set_z_index", "get_z_index");
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
}

Transform2D Node2D::get_global_transform() const {
    Node2D *p = Object::cast_to<Node2D>(get_parent());
    return p ? p->get_global_transform() * m_transform : m_transform;
}
void Node2D::set_global_transform(const Transform2D &t) {
    Node2D *p = Object::cast_to<Node2D>(get_parent());
    if (!p) { m_transform = t; return; }
    // Only translation-and-rotation parents are supported exactly; enough for the stand-in.
    Transform2D pg = p->get_global_transform();
    Vector2 d = t.get_origin() - pg.get_origin();
    real_t det = pg.columns[0].x * pg.columns[1].y - pg.columns[1].x * pg.columns[0].y;
    if (det == 0) { m_transform = t; return; }
    Vector2 o((d.x * pg.columns[1].y - pg.columns[1].x * d.y) / det, (pg.columns[0].x * d.y - d.x * pg.columns[0].y) / det);
    m_transform = Transform2D(t.columns[0], t.columns[1], o);
}
void Node2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_position", "position"), &Node2D::set_position);
    ClassDB::bind_method(D_METHOD("get_position"), &Node2D::get_position);
    ClassDB::bind_method(D_METHOD("set_transform", "transform"), &Node2D::set_transform);
    ClassDB::bind_method(D_METHOD("get_transform"), &Node2D::get_transform);
    ClassDB::bind_method(D_METHOD("get_global_transform"), &Node2D::get_global_transform);
    ClassDB::bind_method(D_METHOD("set_rotation", "radians"), &Node2D::set_rotation);
    ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
    ADD_PROPERTY(PropertyInfo(Variant::TRANSFORM2D, "transform"), "set_transform", "get_transform");
}

namespace {
// Every node of the tree that holds n (internal children included), in tree order.
template <typename T>
std::vector<T *> nodes_of_tree(Node *n) {
    while (n->get_parent()) n = n->get_parent();
    std::vector<T *> out;
    std::vector<Node *> stack{n};
    while (!stack.empty()) {
        Node *cur = stack.back();
        stack.pop_back();
        if (T *t = Object::cast_to<T>(cur)) out.push_back(t);
        for (int i = cur->get_child_count(true) - 1; i >= 0; --i) stack.push_back(cur->get_child(i, true));
    }
    return out;
}
} // namespace

void Camera2D::make_current() {
    for (Camera2D *c : nodes_of_tree<Camera2D>(this)) c->m_current = false;
    m_current = true;
}
void Camera2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_enabled", "enabled"), &Camera2D::set_enabled);
    ClassDB::bind_method(D_METHOD("is_enabled"), &Camera2D::is_enabled);
    ClassDB::bind_method(D_METHOD("make_current"), &Camera2D::make_current);
    ClassDB::bind_method(D_METHOD("is_current"), &Camera2D::is_current);
    ClassDB::bind_method(D_METHOD("set_zoom", "zoom"), &Camera2D::set_zoom);
    ClassDB::bind_method(D_METHOD("get_zoom"), &Camera2D::get_zoom);
    ClassDB::bind_method(D_METHOD("set_offset", "offset"), &Camera2D::set_offset);
    ClassDB::bind_method(D_METHOD("get_offset"), &Camera2D::get_offset);
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
    ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "zoom"), "set_zoom", "get_zoom");
    ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
}

// ---------------------------------------------------------------- 3D

static void mark_subtree(Node *n) {
    if (Node3D *n3 = Object::cast_to<Node3D>(n)) n3->mark_transform_changed();
    else return; // a non-3D node breaks the chain of global transforms
}

void Node3D::mark_transform_changed() {
    m_transform_changed = true;
    for (int i = 0; i < get_child_count(true); ++i) mark_subtree(get_child(i, true));
}
void Node3D::set_transform(const Transform3D &t) {
    m_transform = t;
    mark_transform_changed();
}
Transform3D Node3D::get_global_transform() const {
    Node3D *p = Object::cast_to<Node3D>(get_parent());
    return p ? p->get_global_transform() * m_transform : m_transform;
}
void Node3D::set_global_transform(const Transform3D &t) {
    Node3D *p = Object::cast_to<Node3D>(get_parent());
    set_transform(p ? p->get_global_transform().affine_inverse() * t : t);
}
void Node3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_transform", "transform"), &Node3D::set_transform);
    ClassDB::bind_method(D_METHOD("get_transform"), &Node3D::get_transform);
    ClassDB::bind_method(D_METHOD("set_position", "position"), &Node3D::set_position);
    ClassDB::bind_method(D_METHOD("get_position"), &Node3D::get_position);
    ClassDB::bind_method(D_METHOD("set_basis", "basis"), &Node3D::set_basis);
    ClassDB::bind_method(D_METHOD("get_basis"), &Node3D::get_basis);
    ClassDB::bind_method(D_METHOD("get_global_transform"), &Node3D::get_global_transform);
    ClassDB::bind_method(D_METHOD("set_global_transform", "global"), &Node3D::set_global_transform);
    ClassDB::bind_method(D_METHOD("set_global_position", "position"), &Node3D::set_global_position);
    ClassDB::bind_method(D_METHOD("get_global_position"), &Node3D::get_global_position);
    ClassDB::bind_method(D_METHOD("set_notify_transform", "enable"), &Node3D::set_notify_transform);
    ClassDB::bind_method(D_METHOD("to_global", "local_point"), &Node3D::to_global);
    ClassDB::bind_method(D_METHOD("to_local", "global_point"), &Node3D::to_local);
    ADD_PROPERTY(PropertyInfo(Variant::TRANSFORM3D, "transform"), "set_transform", "get_transform");
    // A scene stores the transform; its parts are edited, not stored.
    ADD_PROPERTY(PropertyInfo(Variant::VECTOR3, "position", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_position", "get_position");
    ADD_PROPERTY(PropertyInfo(Variant::BASIS, "basis", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_basis", "get_basis");
    ADD_PROPERTY(PropertyInfo(Variant::TRANSFORM3D, "global_transform", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NONE), "set_global_transform", "get_global_transform");
    ADD_PROPERTY(PropertyInfo(Variant::VECTOR3, "global_position", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NONE), "set_global_position", "get_global_position");
}

TypedArray<Area3D> Area3D::get_overlapping_areas() const {
    Array a;
    for (ObjectID id : m_overlaps)
        if (Object *o = (Object *)gdx.object_get_instance_from_id(id.get_id())) a.push_back(o);
    return a;
}
bool Area3D::overlaps_area(Node *area) const {
    return area && std::find(m_overlaps.begin(), m_overlaps.end(), area->get_instance_id()) != m_overlaps.end();
}
void Area3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_monitoring", "enable"), &Area3D::set_monitoring);
    ClassDB::bind_method(D_METHOD("is_monitoring"), &Area3D::is_monitoring);
    ClassDB::bind_method(D_METHOD("set_monitorable", "enable"), &Area3D::set_monitorable);
    ClassDB::bind_method(D_METHOD("is_monitorable"), &Area3D::is_monitorable);
    ClassDB::bind_method(D_METHOD("get_overlapping_areas"), &Area3D::get_overlapping_areas);
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "monitoring"), "set_monitoring", "is_monitoring");
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
    ADD_SIGNAL(MethodInfo("area_entered", PropertyInfo(Variant::OBJECT, "area", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "Area3D")));
    ADD_SIGNAL(MethodInfo("area_exited", PropertyInfo(Variant::OBJECT, "area", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "Area3D")));
}

void Area3D::_notification(int what) {
    if (what == Node::NOTIFICATION_EXIT_TREE) part_from_overlaps();
}

void Area3D::part_from_overlaps() {
    if (!internal::interface_ready()) return;
    const ObjectID self = get_instance_id();
    // A handler may free areas: each is looked up again by its ID before it is used.
    auto area_of = [](ObjectID id) { return Object::cast_to<Area3D>((Object *)gdx.object_get_instance_from_id(id.get_id())); };
    // The areas that saw this one are anywhere in the tree it is leaving.
    std::vector<ObjectID> watchers;
    for (Area3D *other : nodes_of_tree<Area3D>(this))
        if (other != this) watchers.push_back(other->get_instance_id());
    for (ObjectID id : watchers) {
        Area3D *other = area_of(id);
        if (!other) continue;
        auto &seen = other->m_overlaps;
        auto it = std::find(seen.begin(), seen.end(), self);
        if (it == seen.end()) continue;
        seen.erase(it);
        other->emit_signal("area_exited", this);
    }
    std::vector<ObjectID> mine;
    mine.swap(m_overlaps);
    for (ObjectID id : mine)
        if (Area3D *other = area_of(id)) emit_signal("area_exited", other);
}

void Camera3D::set_current(bool enabled) {
    if (enabled)
        for (Camera3D *c : nodes_of_tree<Camera3D>(this)) c->m_current = false;
    m_current = enabled;
}
void Camera3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_current", "enabled"), &Camera3D::set_current);
    ClassDB::bind_method(D_METHOD("is_current"), &Camera3D::is_current);
    ClassDB::bind_method(D_METHOD("make_current"), &Camera3D::make_current);
    ClassDB::bind_method(D_METHOD("clear_current", "enable_next"), &Camera3D::clear_current, DEFVAL(true));
    ClassDB::bind_method(D_METHOD("get_camera_transform"), &Camera3D::get_camera_transform);
    ClassDB::bind_method(D_METHOD("set_fov", "fov"), &Camera3D::set_fov);
    ClassDB::bind_method(D_METHOD("get_fov"), &Camera3D::get_fov);
    ClassDB::bind_method(D_METHOD("set_near", "near"), &Camera3D::set_near);
    ClassDB::bind_method(D_METHOD("get_near"), &Camera3D::get_near);
    ClassDB::bind_method(D_METHOD("set_far", "far"), &Camera3D::set_far);
    ClassDB::bind_method(D_METHOD("get_far"), &Camera3D::get_far);
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "current"), "set_current", "is_current");
    ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "fov"), "set_fov", "get_fov");
    ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "near"), "set_near", "get_near");
    ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "far"), "set_far", "get_far");
}

void BoxShape3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_size", "size"), &BoxShape3D::set_size);
    ClassDB::bind_method(D_METHOD("get_size"), &BoxShape3D::get_size);
    ADD_PROPERTY(PropertyInfo(Variant::VECTOR3, "size"), "set_size", "get_size");
}
void CollisionShape3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_shape", "shape"), &CollisionShape3D::set_shape);
    ClassDB::bind_method(D_METHOD("get_shape"), &CollisionShape3D::get_shape);
    ClassDB::bind_method(D_METHOD("set_disabled", "disabled"), &CollisionShape3D::set_disabled);
    ClassDB::bind_method(D_METHOD("is_disabled"), &CollisionShape3D::is_disabled);
    ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape3D"), "set_shape", "get_shape");
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
}

// ---------------------------------------------------------------- meshes

void Mesh::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_surface_count"), &Mesh::get_surface_count);
    ClassDB::bind_method(D_METHOD("surface_get_arrays", "surface"), &Mesh::surface_get_arrays);
}
void ArrayMesh::add_surface_from_arrays(PrimitiveType primitive, const Array &arrays, const Array &, const Dictionary &, uint32_t) {
    if (arrays.size() != ARRAY_MAX) {
        _err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_arrays.size() != ARRAY_MAX\" is true.");
        return;
    }
    m_surfaces.push_back({primitive, arrays.duplicate()});
}
Array ArrayMesh::surface_get_arrays(int32_t index) const {
    return (index >= 0 && index < get_surface_count()) ? m_surfaces[(size_t)index].arrays : Array();
}
Mesh::PrimitiveType ArrayMesh::surface_get_primitive_type(int32_t index) const {
    return (index >= 0 && index < get_surface_count()) ? m_surfaces[(size_t)index].primitive : PRIMITIVE_TRIANGLES;
}
void ArrayMesh::_bind_methods() {
    ClassDB::bind_method(D_METHOD("add_surface_from_arrays", "primitive", "arrays", "blend_shapes", "lods", "flags"), &ArrayMesh::add_surface_from_arrays,
                          DEFVAL(Array()), DEFVAL(Dictionary()), DEFVAL(0));
    ClassDB::bind_method(D_METHOD("clear_surfaces"), &ArrayMesh::clear_surfaces);
}

Array BoxMesh::surface_get_arrays(int32_t index) const {
    Array arrays;
    arrays.resize(ARRAY_MAX);
    if (index != 0) return arrays;
    Vector3 h = m_size * 0.5f;
    PackedVector3Array v;
    for (int i = 0; i < 8; ++i) v.push_back(Vector3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z));
    // Two triangles per face, wound consistently.
    static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    PackedInt32Array idx;
    for (const auto &q : quads) {
        idx.push_back(q[0]); idx.push_back(q[1]); idx.push_back(q[2]);
        idx.push_back(q[0]); idx.push_back(q[2]); idx.push_back(q[3]);
    }
    arrays[ARRAY_VERTEX] = v;
    arrays[ARRAY_INDEX] = idx;
    return arrays;
}
void BoxMesh::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_size", "size"), &BoxMesh::set_size);
    ClassDB::bind_method(D_METHOD("get_size"), &BoxMesh::get_size);
    ADD_PROPERTY(PropertyInfo(Variant::VECTOR3, "size"), "set_size", "get_size");
}

void MeshInstance3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_mesh", "mesh"), &MeshInstance3D::set_mesh);
    ClassDB::bind_method(D_METHOD("get_mesh"), &MeshInstance3D::get_mesh);
    ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh", "get_mesh");
}

Error MeshDataTool::create_from_surface(const Ref<ArrayMesh> &mesh, int32_t surface) {
    clear();
    if (mesh.is_null()) return ERR_INVALID_PARAMETER;
    if (surface < 0 || surface >= mesh->get_surface_count()) return ERR_INVALID_PARAMETER;
    if (mesh->surface_get_primitive_type(surface) != Mesh::PRIMITIVE_TRIANGLES) {
        _err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__, "Condition \"primitive != Mesh::PRIMITIVE_TRIANGLES\" is true.");
        return ERR_INVALID_PARAMETER;
    }
    Array arrays = mesh->surface_get_arrays(surface);
    PackedVector3Array v = arrays[Mesh::ARRAY_VERTEX];
    for (const Vector3 &p : v) m_vertices.push_back(p);
    Variant iv = arrays[Mesh::ARRAY_INDEX];
    if (iv.get_type() == Variant::NIL) {
        for (int32_t i = 0; i + 2 < (int32_t)m_vertices.size(); i += 3) { m_faces.push_back(i); m_faces.push_back(i + 1); m_faces.push_back(i + 2); }
    } else {
        PackedInt32Array idx = iv;
        for (int64_t i = 0; i + 2 < idx.size(); i += 3) {
            for (int k = 0; k < 3; ++k) {
                int32_t x = idx[i + k];
                if (x < 0 || x >= (int32_t)m_vertices.size()) { clear(); return ERR_INVALID_DATA; }
                m_faces.push_back(x);
            }
        }
    }
    return OK;
}
int32_t MeshDataTool::get_face_vertex(int32_t face, int32_t vertex) const {
    if (face < 0 || face >= get_face_count() || vertex < 0 || vertex > 2) return 0;
    return m_faces[(size_t)face * 3 + (size_t)vertex];
}
void MeshDataTool::_bind_methods() {
    ClassDB::bind_method(D_METHOD("create_from_surface", "mesh", "surface"), &MeshDataTool::create_from_surface);
    ClassDB::bind_method(D_METHOD("get_vertex_count"), &MeshDataTool::get_vertex_count);
    ClassDB::bind_method(D_METHOD("get_vertex", "idx"), &MeshDataTool::get_vertex);
    ClassDB::bind_method(D_METHOD("get_face_count"), &MeshDataTool::get_face_count);
    ClassDB::bind_method(D_METHOD("get_face_vertex", "idx", "vertex"), &MeshDataTool::get_face_vertex);
}

} // namespace godot
