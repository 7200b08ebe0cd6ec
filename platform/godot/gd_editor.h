// Headless stand-ins for the editor's controls and inspector classes. Nothing is drawn: each
// control records its state (text, icon, size, visibility, items) so tests can read it, and the
// signals the inspector tools listen to are emitted by the calls that would raise them.
#pragma once

#include "platform/godot/gd_scene.h"

namespace godot {

class Control : public CanvasItem {
    GDCLASS(Control, CanvasItem)
public:
    enum SizeFlags { SIZE_SHRINK_BEGIN = 0, SIZE_FILL = 1, SIZE_EXPAND = 2, SIZE_EXPAND_FILL = 3, SIZE_SHRINK_CENTER = 4, SIZE_SHRINK_END = 8 };
    void set_custom_minimum_size(const Vector2 &s) { m_min_size = s; }
    Vector2 get_custom_minimum_size() const { return m_min_size; }
    void set_size(const Vector2 &s) { m_size = s; }
    Vector2 get_size() const { return m_size; }
    void set_h_size_flags(int f) { m_h_flags = f; }
    int get_h_size_flags() const { return m_h_flags; }
    void set_v_size_flags(int f) { m_v_flags = f; }
    int get_v_size_flags() const { return m_v_flags; }

protected:
    static void _bind_methods();

private:
    Vector2 m_min_size, m_size;
    int m_h_flags = SIZE_FILL, m_v_flags = SIZE_FILL;
};

class Container : public Control { GDCLASS(Container, Control) };
class BoxContainer : public Container { GDCLASS(BoxContainer, Container) };
class VBoxContainer : public BoxContainer { GDCLASS(VBoxContainer, BoxContainer) };
class HBoxContainer : public BoxContainer { GDCLASS(HBoxContainer, BoxContainer) };

class BaseButton : public Control {
    GDCLASS(BaseButton, Control)
public:
    // What a click does: emits "pressed".
    void press();

protected:
    static void _bind_methods();
};

class Button : public BaseButton {
    GDCLASS(Button, BaseButton)
public:
    void set_text(const String &t) { m_text = t; }
    String get_text() const { return m_text; }
    void set_button_icon(const Ref<Texture2D> &i) { m_icon = i; }
    Ref<Texture2D> get_button_icon() const { return m_icon; }
    void set_clip_text(bool c) { m_clip = c; }
    bool get_clip_text() const { return m_clip; }

protected:
    static void _bind_methods();

private:
    String m_text;
    Ref<Texture2D> m_icon;
    bool m_clip = false;
};

class LineEdit : public Control {
    GDCLASS(LineEdit, Control)
public:
    void set_text(const String &t) { m_text = t; }
    String get_text() const { return m_text; }
    void set_placeholder(const String &t) { m_placeholder = t; }
    String get_placeholder() const { return m_placeholder; }
    void clear() { m_text = String(); }

protected:
    static void _bind_methods();

private:
    String m_text, m_placeholder;
};

class Tree;

class TreeItem : public Object {
    GDCLASS(TreeItem, Object)
public:
    ~TreeItem() override;
    void set_text(int column, const String &t) { if (column == 0) m_text = t; }
    String get_text(int column) const { return column == 0 ? m_text : String(); }
    void set_icon(int column, const Ref<Texture2D> &i) { if (column == 0) m_icon = i; }
    Ref<Texture2D> get_icon(int column) const { return column == 0 ? m_icon : Ref<Texture2D>(); }
    void set_metadata(int column, const Variant &v) { if (column == 0) m_metadata = v; }
    Variant get_metadata(int column) const { return column == 0 ? m_metadata : Variant(); }
    TreeItem *get_parent() const { return m_parent; }
    int get_child_count() const { return (int)m_children.size(); }
    TreeItem *get_child(int i) const { return (i >= 0 && i < get_child_count()) ? m_children[(size_t)i] : nullptr; }
    TreeItem *get_first_child() const { return get_child(0); }
    TreeItem *get_next() const;
    Tree *get_tree() const { return m_tree; }
    // Selects this item in its tree and emits the tree's "item_selected".
    void select(int column);

protected:
    static void _bind_methods();

private:
    friend class Tree;
    String m_text;
    Ref<Texture2D> m_icon;
    Variant m_metadata;
    TreeItem *m_parent = nullptr;
    Tree *m_tree = nullptr;
    std::vector<TreeItem *> m_children;
};

class Tree : public Control {
    GDCLASS(Tree, Control)
public:
    ~Tree() override;
    TreeItem *create_item(TreeItem *parent = nullptr, int index = -1);
    void clear();
    TreeItem *get_root() const { return m_root; }
    TreeItem *get_selected() const { return m_selected; }
    void set_hide_root(bool h) { m_hide_root = h; }
    bool is_root_hidden() const { return m_hide_root; }
    void set_hide_folding(bool h) { m_hide_folding = h; }
    void set_allow_reselect(bool a) { m_allow_reselect = a; }
    bool get_allow_reselect() const { return m_allow_reselect; }
    void select_item(TreeItem *item);

protected:
    static void _bind_methods();

private:
    TreeItem *m_root = nullptr;
    TreeItem *m_selected = nullptr;
    bool m_hide_root = false, m_hide_folding = false, m_allow_reselect = false;
};

class Viewport : public Node {
    GDCLASS(Viewport, Node)
public:
    void set_disable_3d(bool d) { m_disable_3d = d; }
    bool is_3d_disabled() const { return m_disable_3d; }
    Vector2 get_mouse_position() const;

protected:
    static void _bind_methods();

private:
    bool m_disable_3d = false;
};

class Window : public Viewport {
    GDCLASS(Window, Viewport)
public:
    void set_title(const String &t) { m_title = t; }
    String get_title() const { return m_title; }
    void set_size(const Vector2i &s);
    Vector2i get_size() const { return m_size; }
    void set_min_size(const Vector2i &s) { m_min_size = s; }
    Vector2i get_min_size() const { return m_min_size; }
    void set_exclusive(bool e) { m_exclusive = e; }
    bool is_exclusive() const { return m_exclusive; }
    void set_visible(bool v) { m_visible = v; }
    bool is_visible() const { return m_visible; }
    void hide() { m_visible = false; }
    void popup(const Rect2i &rect = Rect2i());
    void popup_on_parent(const Rect2i &rect) { popup(rect); }
    Rect2i get_popup_rect() const { return m_popup_rect; }
    int get_popup_count() const { return m_popups; }
    // What closing the window does: emits "close_requested".
    void request_close();

protected:
    static void _bind_methods();

private:
    String m_title;
    Vector2i m_size, m_min_size;
    bool m_exclusive = false, m_visible = false;
    Rect2i m_popup_rect;
    int m_popups = 0;
};

class AcceptDialog : public Window {
    GDCLASS(AcceptDialog, Window)
public:
    AcceptDialog();
    Button *get_ok_button() { return m_ok; }
    void set_ok_button_text(const String &t) { if (m_ok) m_ok->set_text(t); }
    String get_ok_button_text() const { return m_ok ? m_ok->get_text() : String(); }
    // What pressing OK does: emits "confirmed" and hides the dialog.
    void confirm();

protected:
    static void _bind_methods();

private:
    Button *m_ok = nullptr;
};

class EditorProperty : public Container {
    GDCLASS(EditorProperty, Container)
public:
    virtual void _update_property() {}
    Object *get_edited_object() const;
    StringName get_edited_property() const { return m_property; }
    void set_object_and_property(Object *object, const StringName &property);
    // Emits "property_changed"(property, value, field, changing) and keeps the last change.
    void emit_changed(const StringName &property, const Variant &value, const StringName &field = StringName(),
                      bool changing = false);
    void update_property() { _update_property(); }
    void add_focusable(Control *) {}
    void set_label(const String &l) { m_label = l; }
    Array get_changes() const { return m_changes; }

protected:
    static void _bind_methods();

private:
    ObjectID m_object;
    StringName m_property;
    String m_label;
    Array m_changes; // of [property, value]
};

class EditorInspectorPlugin : public RefCounted {
    GDCLASS(EditorInspectorPlugin, RefCounted)
public:
    virtual bool _can_handle(Object *) const { return false; }
    virtual bool _parse_property(Object *, Variant::Type, const String &, PropertyHint, const String &,
                                 BitField<PropertyUsageFlags>, bool) {
        return false;
    }
    void add_property_editor(const String &property, Control *editor, bool add_to_end = false, const String &label = String());
    // Editors added by the last _parse_property calls, taken by the host's inspector.
    struct Added {
        String property;
        Control *editor;
    };
    std::vector<Added> take_added() { std::vector<Added> a; a.swap(m_added); return a; }

protected:
    static void _bind_methods() {}

private:
    std::vector<Added> m_added;
};

// A plug-in of the editor: a node the editor adds while it runs, which brings inspector plug-ins.
class EditorPlugin : public Node {
    GDCLASS(EditorPlugin, Node)
public:
    void add_inspector_plugin(const Ref<EditorInspectorPlugin> &plugin);
    void remove_inspector_plugin(const Ref<EditorInspectorPlugin> &plugin);

protected:
    static void _bind_methods() {}

private:
    friend struct host::Access;
    std::vector<Ref<EditorInspectorPlugin>> m_inspector_plugins;
};

// Editor plug-in classes to run while the editor does (register them at the editor level).
class EditorPlugins {
public:
    template <typename T>
    static void add_by_type() { add_plugin_class(T::get_class_static()); }
    template <typename T>
    static void remove_by_type() { remove_plugin_class(T::get_class_static()); }
    static void add_plugin_class(const StringName &class_name);
    static void remove_plugin_class(const StringName &class_name);
};

class EditorInterface : public Object {
    GDCLASS(EditorInterface, Object)
public:
    static EditorInterface *get_singleton();
    double get_editor_scale() const;
    // The root of the scene open in the editor (null when none is).
    Node *get_edited_scene_root() const;
    // Saves the edited scene to its file; the error when it cannot be saved.
    Error save_scene();

protected:
    static void _bind_methods();
};

} // namespace godot
