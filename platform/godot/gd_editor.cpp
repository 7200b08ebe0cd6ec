#include <algorithm>

#include "platform/godot/godot.h"

namespace godot {

using internal::gdx;

void Control::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_custom_minimum_size", "size"), &Control::set_custom_minimum_size);
    ClassDB::bind_method(D_METHOD("get_custom_minimum_size"), &Control::get_custom_minimum_size);
    ClassDB::bind_method(D_METHOD("set_size", "size"), &Control::set_size);
    ClassDB::bind_method(D_METHOD("get_size"), &Control::get_size);
    ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "custom_minimum_size"), "set_custom_minimum_size", "get_custom_minimum_size");
    ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
}

void BaseButton::press() { emit_signal("pressed"); }
void BaseButton::_bind_methods() {
    ClassDB::bind_method(D_METHOD("press"), &BaseButton::press);
    ADD_SIGNAL(MethodInfo("pressed"));
}
void Button::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_text", "text"), &Button::set_text);
    ClassDB::bind_method(D_METHOD("get_text"), &Button::get_text);
    ClassDB::bind_method(D_METHOD("set_clip_text", "enabled"), &Button::set_clip_text);
    ClassDB::bind_method(D_METHOD("get_clip_text"), &Button::get_clip_text);
    ADD_PROPERTY(PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "clip_text"), "set_clip_text", "get_clip_text");
}

void LineEdit::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_text", "text"), &LineEdit::set_text);
    ClassDB::bind_method(D_METHOD("get_text"), &LineEdit::get_text);
    ClassDB::bind_method(D_METHOD("set_placeholder", "text"), &LineEdit::set_placeholder);
    ClassDB::bind_method(D_METHOD("get_placeholder"), &LineEdit::get_placeholder);
    ClassDB::bind_method(D_METHOD("clear"), &LineEdit::clear);
    ADD_PROPERTY(PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
    ADD_PROPERTY(PropertyInfo(Variant::STRING, "placeholder_text"), "set_placeholder", "get_placeholder");
    ADD_SIGNAL(MethodInfo("text_changed", PropertyInfo(Variant::STRING, "new_text")));
}

TreeItem::~TreeItem() {
    for (TreeItem *c : m_children) { c->m_parent = nullptr; memdelete(c); }
}
TreeItem *TreeItem::get_next() const {
    if (!m_parent) return nullptr;
    auto &s = m_parent->m_children;
    auto it = std::find(s.begin(), s.end(), this);
    return (it != s.end() && it + 1 != s.end()) ? *(it + 1) : nullptr;
}
void TreeItem::select(int) { if (m_tree) m_tree->select_item(this); }
void TreeItem::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_text", "column"), &TreeItem::get_text);
    ClassDB::bind_method(D_METHOD("get_child_count"), &TreeItem::get_child_count);
    ClassDB::bind_method(D_METHOD("get_child", "index"), &TreeItem::get_child);
    ClassDB::bind_method(D_METHOD("select", "column"), &TreeItem::select);
}

Tree::~Tree() { clear(); }
TreeItem *Tree::create_item(TreeItem *parent, int index) {
    TreeItem *item = memnew(TreeItem);
    item->m_tree = this;
    if (!parent) {
        if (m_root) parent = m_root;
        else { m_root = item; return item; }
    }
    item->m_parent = parent;
    if (index < 0 || index >= parent->get_child_count()) parent->m_children.push_back(item);
    else parent->m_children.insert(parent->m_children.begin() + index, item);
    return item;
}
void Tree::clear() {
    m_selected = nullptr;
    if (m_root) memdelete(m_root);
    m_root = nullptr;
}
void Tree::select_item(TreeItem *item) {
    if (item == m_selected && !m_allow_reselect) return;
    m_selected = item;
    emit_signal("item_selected");
}
void Tree::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_root"), &Tree::get_root);
    ClassDB::bind_method(D_METHOD("get_selected"), &Tree::get_selected);
    ClassDB::bind_method(D_METHOD("clear"), &Tree::clear);
    ADD_SIGNAL(MethodInfo("item_selected"));
}

Vector2 Viewport::get_mouse_position() const {
    double x = 0, y = 0;
    gdx.display_mouse_position(&x, &y);
    return Vector2((real_t)x, (real_t)y);
}
void Viewport::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_disable_3d", "disable"), &Viewport::set_disable_3d);
    ClassDB::bind_method(D_METHOD("is_3d_disabled"), &Viewport::is_3d_disabled);
}

void Window::set_size(const Vector2i &s) {
    m_size = s;
    emit_signal("size_changed");
}
void Window::popup(const Rect2i &rect) {
    m_popup_rect = rect;
    m_size = Vector2i(std::max(rect.size.x, m_min_size.x), std::max(rect.size.y, m_min_size.y));
    m_visible = true;
    m_popups++;
}
void Window::request_close() { emit_signal("close_requested"); }
void Window::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_title", "title"), &Window::set_title);
    ClassDB::bind_method(D_METHOD("get_title"), &Window::get_title);
    ClassDB::bind_method(D_METHOD("is_visible"), &Window::is_visible);
    ClassDB::bind_method(D_METHOD("hide"), &Window::hide);
    ClassDB::bind_method(D_METHOD("request_close"), &Window::request_close);
    ADD_PROPERTY(PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
    ADD_SIGNAL(MethodInfo("close_requested"));
    ADD_SIGNAL(MethodInfo("size_changed"));
}

AcceptDialog::AcceptDialog() {
    m_ok = memnew(Button);
    m_ok->set_text("OK");
    add_child(m_ok, false, INTERNAL_MODE_FRONT);
}
void AcceptDialog::confirm() {
    emit_signal("confirmed");
    hide();
}
void AcceptDialog::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_ok_button"), &AcceptDialog::get_ok_button);
    ClassDB::bind_method(D_METHOD("set_ok_button_text", "text"), &AcceptDialog::set_ok_button_text);
    ClassDB::bind_method(D_METHOD("get_ok_button_text"), &AcceptDialog::get_ok_button_text);
    ClassDB::bind_method(D_METHOD("confirm"), &AcceptDialog::confirm);
    ADD_SIGNAL(MethodInfo("confirmed"));
    ADD_SIGNAL(MethodInfo("canceled"));
}

Object *EditorProperty::get_edited_object() const {
    return m_object.is_valid() ? (Object *)gdx.object_get_instance_from_id(m_object.get_id()) : nullptr;
}
void EditorProperty::set_object_and_property(Object *object, const StringName &property) {
    m_object = object ? object->get_instance_id() : ObjectID();
    m_property = property;
}
void EditorProperty::emit_changed(const StringName &property, const Variant &value, const StringName &field, bool changing) {
    m_changes.push_back(Array::make(property, value));
    // The inspector writes the value into the edited object, then tells the editor.
    if (Object *o = get_edited_object()) o->set(property, value);
    emit_signal("property_changed", property, value, field, changing);
}
void EditorProperty::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_edited_object"), &EditorProperty::get_edited_object);
    ClassDB::bind_method(D_METHOD("get_edited_property"), &EditorProperty::get_edited_property);
    ClassDB::bind_method(D_METHOD("update_property"), &EditorProperty::update_property);
    ADD_SIGNAL(MethodInfo("property_changed", PropertyInfo(Variant::STRING_NAME, "property"), PropertyInfo(Variant::NIL, "value"),
                          PropertyInfo(Variant::STRING_NAME, "field"), PropertyInfo(Variant::BOOL, "changing")));
}

void EditorInspectorPlugin::add_property_editor(const String &property, Control *editor, bool, const String &) {
    m_added.push_back({property, editor});
}

void EditorPlugin::add_inspector_plugin(const Ref<EditorInspectorPlugin> &plugin) {
    if (plugin.is_valid()) m_inspector_plugins.push_back(plugin);
}
void EditorPlugin::remove_inspector_plugin(const Ref<EditorInspectorPlugin> &plugin) {
    for (size_t i = 0; i < m_inspector_plugins.size(); ++i)
        if (m_inspector_plugins[i] == plugin) {
            m_inspector_plugins.erase(m_inspector_plugins.begin() + (long)i);
            return;
        }
}

void EditorPlugins::add_plugin_class(const StringName &class_name) {
    if (internal::interface_ready()) gdx.editor_add_plugin(class_name.utf8().get_data());
}
void EditorPlugins::remove_plugin_class(const StringName &class_name) {
    if (internal::interface_ready()) gdx.editor_remove_plugin(class_name.utf8().get_data());
}

EditorInterface *EditorInterface::get_singleton() {
    return internal::interface_ready() ? Object::cast_to<EditorInterface>((Object *)gdx.global_get_singleton("EditorInterface")) : nullptr;
}
double EditorInterface::get_editor_scale() const { return gdx.editor_get_scale(); }
Node *EditorInterface::get_edited_scene_root() const { return Object::cast_to<Node>((Object *)gdx.scene_get_edited_root()); }
Error EditorInterface::save_scene() { return gdx.editor_save_scene ? (Error)gdx.editor_save_scene() : ERR_UNAVAILABLE; }
void EditorInterface::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_editor_scale"), &EditorInterface::get_editor_scale);
    ClassDB::bind_method(D_METHOD("get_edited_scene_root"), &EditorInterface::get_edited_scene_root);
    ClassDB::bind_method(D_METHOD("save_scene"), &EditorInterface::save_scene);
}

namespace internal {
void register_engine_classes() {
    register_class_record("Object", "", false, false, [](void *) -> GDXObjectPtr { return memnew(Object); }, nullptr);
    register_class_record("RefCounted", "Object", false, false, [](void *) -> GDXObjectPtr { return static_cast<Object *>(memnew(RefCounted)); }, nullptr);
    ClassDB::register_class<Engine>();
    ClassDB::register_class<ProjectSettings>();
    ClassDB::register_class<Resource>();
    ClassDB::register_class<Texture2D>();
    ClassDB::register_class<InputEvent>();
    ClassDB::register_class<InputEventFromWindow>();
    ClassDB::register_class<InputEventWithModifiers>();
    ClassDB::register_class<InputEventKey>();
    ClassDB::register_class<InputEventMouse>();
    ClassDB::register_class<InputEventMouseButton>();
    ClassDB::register_class<InputEventMouseMotion>();
    ClassDB::register_class<InputEventJoypadButton>();
    ClassDB::register_class<InputEventJoypadMotion>();
    ClassDB::register_class<InputEventScreenTouch>();
    ClassDB::register_class<InputEventScreenDrag>();
    ClassDB::register_class<InputEventAction>();
    ClassDB::register_class<InputEventMIDI>();
    ClassDB::register_class<Script>();
    ClassDB::register_class<MissingResource>();
    ClassDB::register_class<ResourceLoader>();
    ClassDB::register_class<FileAccess>();
    ClassDB::register_class<Thread>();
    ClassDB::register_class<Node>();
    ClassDB::register_class<MissingNode>();
    ClassDB::register_class<SceneTree>();
    ClassDB::register_class<PackedScene>();
    ClassDB::register_class<CanvasItem>();
    ClassDB::register_class<Node2D>();
    ClassDB::register_class<Camera2D>();
    ClassDB::register_class<Node3D>();
    ClassDB::register_class<CollisionObject3D>();
    ClassDB::register_class<Area3D>();
    ClassDB::register_class<Camera3D>();
    ClassDB::register_class<Shape3D>();
    ClassDB::register_class<BoxShape3D>();
    ClassDB::register_class<CollisionShape3D>();
    ClassDB::register_class<Mesh>();
    ClassDB::register_class<ArrayMesh>();
    ClassDB::register_class<PrimitiveMesh>();
    ClassDB::register_class<BoxMesh>();
    ClassDB::register_class<MeshInstance3D>();
    ClassDB::register_class<MeshDataTool>();
    ClassDB::register_class<Control>();
    ClassDB::register_class<Container>();
    ClassDB::register_class<BoxContainer>();
    ClassDB::register_class<VBoxContainer>();
    ClassDB::register_class<HBoxContainer>();
    ClassDB::register_class<BaseButton>();
    ClassDB::register_class<Button>();
    ClassDB::register_class<LineEdit>();
    ClassDB::register_class<TreeItem>();
    ClassDB::register_class<Tree>();
    ClassDB::register_class<Viewport>();
    ClassDB::register_class<Window>();
    ClassDB::register_class<AcceptDialog>();
    ClassDB::register_class<EditorProperty>();
    ClassDB::register_class<EditorPlugin>();
    ClassDB::register_class<OS>();
    ClassDB::register_class<EditorInspectorPlugin>();
    ClassDB::register_class<EditorInterface>();
}
} // namespace internal

} // namespace godot
