// The inspector tools: the scene nodes' Dictionary properties that name an authored object get a
// button instead of the plain Dictionary editor; the button opens a searchable browser of the
// project's objects, read from the generated ID script class "VX", and the chosen item's name
// and ID become the property's value. Editor only.
#pragma once

#include <godot_cpp/classes/accept_dialog.hpp>
#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/editor_inspector_plugin.hpp>
#include <godot_cpp/classes/editor_property.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/tree.hpp>
#include <godot_cpp/classes/tree_item.hpp>
#include <godot_cpp/classes/v_box_container.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "extension/src/editor/vx_editor_utils.h"

class VxInspectorEditor;

class VxInspectorTree : public godot::Tree {
    GDCLASS(VxInspectorTree, godot::Tree)

public:
    // Needs its place in the window (the window is its parent's parent). Lists everything at once.
    void initialize(VxType p_type, const godot::Dictionary &p_group_data);
    void set_group_data(const godot::Dictionary &p_group_data) { group_data = p_group_data; }
    godot::Dictionary get_group_data() const { return group_data; }

    // Names to IDs from the last "VX" class of the project's global classes, for the type (for a
    // state or switch with a group: that group's values); empty for a type it has no list of.
    godot::Dictionary get_vexlo_ids(VxType p_type) const;
    // Rebuilds the items: those whose name contains the filter in any case (all for an empty one).
    void populate_browser(const godot::String &p_filter);

    void _on_text_changed(const godot::String &p_text_filter) { populate_browser(p_text_filter); }
    void _on_size_changed();

protected:
    static void _bind_methods();

private:
    godot::TreeItem *root = nullptr;
    VxType type = VxType::EVENT;
    godot::Ref<godot::Texture2D> icon;
    VxInspectorEditor *window = nullptr;
    godot::LineEdit *search_text = nullptr;
    godot::Dictionary group_data;
};

class VxInspectorEditor : public godot::AcceptDialog {
    GDCLASS(VxInspectorEditor, godot::AcceptDialog)

public:
    void initialize();
    godot::VBoxContainer *get_parent_vbox() const { return parent_vbox; }
    godot::LineEdit *get_search_text() const { return search_text; }
    VxInspectorTree *get_tree_view() const { return tree; }

protected:
    static void _bind_methods() {}

private:
    godot::VBoxContainer *parent_vbox = nullptr;
    godot::VBoxContainer *top_vbox = nullptr;
    godot::LineEdit *search_text = nullptr;
    VxInspectorTree *tree = nullptr;
};

class VxInspectorEditorProperty : public godot::EditorProperty {
    GDCLASS(VxInspectorEditorProperty, godot::EditorProperty)

public:
    ~VxInspectorEditorProperty() override;
    void init(VxType p_type, const godot::Dictionary &p_group_data);

    void reset();
    void _on_button_pressed();
    void _on_item_selected();
    void _update_property() override;

    void open_popup();
    void close_popup();

    godot::Button *get_button() const { return button; }
    VxInspectorEditor *get_window() const { return window; }
    bool is_updating() const { return updating; }

    // The button's label and the search field's placeholder of a type.
    static godot::String button_label(VxType p_type);
    static godot::String search_placeholder(VxType p_type);

protected:
    static void _bind_methods();

private:
    godot::Button *button = nullptr;
    godot::Ref<godot::Texture2D> icon;
    godot::Dictionary current_value;
    bool updating = false;
    VxInspectorEditor *window = nullptr;
    uint64_t window_id = 0;
    VxType type = VxType::EVENT;
    godot::Dictionary group_data;
};

class VxInspectorEditorInspectorPlugin : public godot::EditorInspectorPlugin {
    GDCLASS(VxInspectorEditorInspectorPlugin, godot::EditorInspectorPlugin)

public:
    bool _can_handle(godot::Object *p_object) const override;
    bool _parse_property(godot::Object *p_object, godot::Variant::Type p_type, const godot::String &p_name,
                         godot::PropertyHint p_hint_type, const godot::String &p_hint_string,
                         godot::BitField<godot::PropertyUsageFlags> p_usage_flags, bool p_wide) override;

protected:
    static void _bind_methods() {}
};
