#include "extension/src/editor/inspector_plugin/vx_inspector_plugin.h"

#include <godot_cpp/classes/editor_interface.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/script.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/array.hpp>

#include "extension/src/scene/vx_scene_common.h"

using namespace godot;

namespace {

double editor_scale() {
    EditorInterface *editor = EditorInterface::get_singleton();
    return editor ? editor->get_editor_scale() : 1.0;
}

// The constant of the generated ID class that lists a type's objects; empty when it has none.
const char *id_class_constant(VxType p_type) {
    switch (p_type) {
        case VxType::EVENT: return "EVENTS";
        case VxType::BANK: return "BANKS";
        case VxType::GAME_PARAMETER: return "GAME_PARAMETERS";
        case VxType::STATE_GROUP:
        case VxType::STATE: return "STATES";
        case VxType::SWITCH_GROUP:
        case VxType::SWITCH: return "SWITCHES";
        case VxType::AUX_BUS: return "AUX_BUSSES";
        case VxType::BUS: break;
    }
    return "";
}

Ref<Texture2D> icon_of(VxType p_type) {
    VxEditorUtils *utils = VxEditorUtils::get_singleton();
    return utils ? utils->get_editor_icon(p_type) : Ref<Texture2D>();
}

// Banks show which one is the Init bank.
Ref<Texture2D> bank_icon(const String &p_name) {
    VxEditorUtils *utils = VxEditorUtils::get_singleton();
    if (!utils) return Ref<Texture2D>();
    return utils->get_editor_icon(p_name == "Init" ? VxEditorIconType::SOUNDBANK_INIT : VxEditorIconType::SOUNDBANK);
}

Dictionary script_constants(const Variant &p_script) {
    Script *script = Object::cast_to<Script>((Object *)p_script);
    return script ? script->get_script_constant_map() : Dictionary();
}

} // namespace

// ---------------------------------------------------------------- the tree

void VxInspectorTree::initialize(VxType p_type, const Dictionary &p_group_data) {
    type = p_type;
    group_data = p_group_data;
    icon = icon_of(type);
    Node *box = get_parent();
    window = box ? Object::cast_to<VxInspectorEditor>(box->get_parent()) : nullptr;
    if (window) {
        search_text = window->get_search_text();
        window->connect("size_changed", Callable(this, "_on_size_changed"));
        if (search_text) search_text->connect("text_changed", Callable(this, "_on_text_changed"));
    }
    populate_browser(String());
}

void VxInspectorTree::_on_size_changed() {
    if (!window || !window->get_parent_vbox()) return;
    const Vector2i size = window->get_size();
    window->get_parent_vbox()->set_size(Vector2((real_t)size.x, (real_t)size.y));
}

Dictionary VxInspectorTree::get_vexlo_ids(VxType p_type) const {
    Dictionary result;
    const String list = id_class_constant(p_type);
    if (list.is_empty()) return result;
    const TypedArray<Dictionary> classes = ProjectSettings::get_singleton()->get_global_class_list();
    for (int64_t i = 0; i < classes.size(); ++i) {
        const Dictionary entry = classes[i];
        const String path = entry.get("path", String());
        if (String(entry.get("class", String())) != "VX" || path.is_empty()) continue;
        const Ref<Resource> loaded = ResourceLoader::get_singleton()->load(path);
        const Dictionary constants = script_constants(Variant(loaded.ptr()));
        if (!constants.has(list)) continue;
        const Dictionary all = script_constants(constants[list]).get("_dict", Dictionary());
        const bool values_of_group = p_type == VxType::STATE || p_type == VxType::SWITCH;
        // A group not chosen yet (the empty name) lists the groups, as no group data does.
        if (values_of_group && !vexlo_scene::authored_name(group_data).is_empty()) {
            const String group = vexlo_scene::authored_name(group_data);
            const char *values = p_type == VxType::STATE ? "STATE" : "SWITCH";
            result = all.has(group) ? Dictionary(Dictionary(all[group]).get(values, Dictionary())) : Dictionary();
        } else {
            result = all;
        }
    }
    return result;
}

void VxInspectorTree::populate_browser(const String &p_filter) {
    if (get_root()) clear();
    root = create_item();
    root->set_text(0, "Root");
    const Dictionary ids = get_vexlo_ids(type);
    const Array names = ids.keys();
    for (int64_t i = 0; i < names.size(); ++i) {
        const String name = names[i];
        if (!p_filter.is_empty() && name.findn(p_filter) < 0) continue;
        const Variant value = ids[names[i]];
        TreeItem *item = create_item(root);
        item->set_text(0, name);
        item->set_icon(0, type == VxType::BANK ? bank_icon(name) : icon);
        item->set_meta("name", name);
        const bool group = type == VxType::STATE_GROUP || type == VxType::SWITCH_GROUP;
        item->set_meta("id", group ? Dictionary(value).get("GROUP", Variant()) : value);
    }
}

void VxInspectorTree::_bind_methods() {
    ClassDB::bind_method(D_METHOD("_on_text_changed", "text_filter"), &VxInspectorTree::_on_text_changed);
    ClassDB::bind_method(D_METHOD("_on_size_changed"), &VxInspectorTree::_on_size_changed);
}

// ---------------------------------------------------------------- the window

void VxInspectorEditor::initialize() {
    const real_t scale = (real_t)editor_scale();
    set_name("Window");
    set_title("Vexlo Browser");
    set_disable_3d(true);
    set_exclusive(true);

    parent_vbox = memnew(VBoxContainer);
    parent_vbox->set_name("ParentVBoxContainer");
    parent_vbox->set_size(Vector2(400 * scale, 600 * scale));
    parent_vbox->set_h_size_flags(Control::SIZE_EXPAND_FILL);
    parent_vbox->set_v_size_flags(Control::SIZE_EXPAND_FILL);
    add_child(parent_vbox);

    top_vbox = memnew(VBoxContainer);
    top_vbox->set_name("TopVBoxContainer");
    parent_vbox->add_child(top_vbox);

    search_text = memnew(LineEdit);
    search_text->set_name("SearchText");
    top_vbox->add_child(search_text);

    tree = memnew(VxInspectorTree);
    tree->set_name("ProjectObjectsTree");
    tree->set_allow_reselect(true);
    tree->set_hide_folding(true);
    tree->set_hide_root(true);
    tree->set_v_size_flags(Control::SIZE_EXPAND);
    parent_vbox->add_child(tree);

    set_ok_button_text("Close");
}

// ---------------------------------------------------------------- the property editor

String VxInspectorEditorProperty::button_label(VxType p_type) {
    switch (p_type) {
        case VxType::EVENT: return "Select Event...";
        case VxType::BANK: return "Select Bank...";
        case VxType::GAME_PARAMETER: return "Select Game Parameter...";
        case VxType::STATE_GROUP: return "Select State Group...";
        case VxType::STATE: return "Select State...";
        case VxType::SWITCH_GROUP: return "Select Switch Group...";
        case VxType::SWITCH: return "Select Switch...";
        case VxType::BUS: return "Select Bus...";
        case VxType::AUX_BUS: return "Select Aux Bus...";
    }
    return "Default Select Label";
}

String VxInspectorEditorProperty::search_placeholder(VxType p_type) {
    switch (p_type) {
        case VxType::EVENT: return "Search Events...";
        case VxType::BANK: return "Search Banks...";
        case VxType::GAME_PARAMETER: return "Search Game Parameters...";
        case VxType::STATE_GROUP: return "Search State Groups...";
        case VxType::STATE: return "Search States...";
        case VxType::SWITCH_GROUP: return "Search Switch Groups...";
        case VxType::SWITCH: return "Search Switches...";
        case VxType::BUS: return "Search Busses...";
        case VxType::AUX_BUS: return "Search Aux Busses...";
    }
    return "Default Search Label";
}

VxInspectorEditorProperty::~VxInspectorEditorProperty() {
    // While the browser is open it is a child and went with the other children; closed, it is
    // held only here (the inspector frees its editors at every rebuild).
    if (Node *left = Object::cast_to<Node>(ObjectDB::get_instance(window_id)))
        if (!left->get_parent()) memdelete(left);
}

void VxInspectorEditorProperty::init(VxType p_type, const Dictionary &p_group_data) {
    type = p_type;
    group_data = p_group_data;
    current_value = vexlo_scene::authored_object();

    button = memnew(Button);
    button->set_clip_text(true);
    window = memnew(VxInspectorEditor);
    window->initialize();
    window_id = (uint64_t)window->get_instance_id();
    add_child(button);
    add_focusable(button);

    window->connect("close_requested", Callable(this, "reset"));
    window->connect("confirmed", Callable(this, "reset"));

    window->get_tree_view()->initialize(type, group_data);
    button->set_text(button_label(type));
    window->get_search_text()->set_placeholder(search_placeholder(type));
    icon = icon_of(type);

    window->get_tree_view()->connect("item_selected", Callable(this, "_on_item_selected"));
    button->connect("pressed", Callable(this, "_on_button_pressed"));
}

void VxInspectorEditorProperty::reset() { emit_changed(get_edited_property(), current_value); }

void VxInspectorEditorProperty::_on_button_pressed() {
    if (updating || !window) return;
    const Vector2 size = window->get_parent_vbox()->get_size();
    window->set_min_size(Vector2i((int32_t)size.x, (int32_t)size.y));
    open_popup();
}

void VxInspectorEditorProperty::open_popup() {
    add_child(window);
    window->get_tree_view()->populate_browser(String());
    const real_t scale = (real_t)editor_scale();
    const Vector2 at = get_global_mouse_position() - Vector2(550 * scale, 115 * scale);
    window->popup_on_parent(Rect2i((int32_t)at.x, (int32_t)at.y, 1, 1));
}

void VxInspectorEditorProperty::close_popup() {
    const TypedArray<Node> children = get_children();
    for (int64_t i = 0; i < children.size(); ++i) {
        Node *child = Object::cast_to<Node>((Object *)children[i]);
        if (!child || child->get_class() != "VxInspectorEditor") continue;
        if (Window *browser = Object::cast_to<Window>(child)) browser->hide();
        remove_child(child);
    }
    if (window) window->get_search_text()->clear();
}

void VxInspectorEditorProperty::_on_item_selected() {
    TreeItem *selected = window ? window->get_tree_view()->get_selected() : nullptr;
    if (!selected) return;
    Dictionary chosen;
    chosen["name"] = selected->get_meta("name");
    chosen["id"] = selected->get_meta("id");
    button->set_text(chosen["name"]);
    button->set_button_icon(icon);

    Object *edited = get_edited_object();
    const StringName property = get_edited_property();
    if (edited && (type == VxType::STATE_GROUP || type == VxType::SWITCH_GROUP)) {
        const Variant held = edited->get(property);
        if (held.get_type() == Variant::DICTIONARY && !(Dictionary(held).get("id", Variant()) == chosen["id"])) {
            // Another group: the value chosen for the old one means nothing in the new one.
            emit_changed(type == VxType::STATE_GROUP ? "state_value" : "switch_value", vexlo_scene::authored_object());
        }
    }
    emit_changed(property, chosen);
}

void VxInspectorEditorProperty::_update_property() {
    Object *edited = get_edited_object();
    if (!edited) return;
    const Variant value = edited->get(get_edited_property());
    if (value.get_type() == Variant::NIL) {
        close_popup();
        edited->notify_property_list_changed();
        return;
    }
    updating = true;
    current_value = value;
    if (!current_value.has("name")) {
        // Without a name there is nothing to show; the button must still open.
        updating = false;
        return;
    }
    const String name = current_value["name"];
    if (name.is_empty()) {
        button->set_text(button_label(type));
        button->set_button_icon(Ref<Texture2D>());
    } else {
        if (type == VxType::BANK) icon = bank_icon(name);
        button->set_text(name);
        button->set_button_icon(icon);
    }
    if (type == VxType::STATE) window->get_tree_view()->set_group_data(edited->get("state_group"));
    if (type == VxType::SWITCH) window->get_tree_view()->set_group_data(edited->get("switch_group"));
    close_popup();
    edited->notify_property_list_changed();
    updating = false;
}

void VxInspectorEditorProperty::_bind_methods() {
    ClassDB::bind_method(D_METHOD("reset"), &VxInspectorEditorProperty::reset);
    ClassDB::bind_method(D_METHOD("_on_button_pressed"), &VxInspectorEditorProperty::_on_button_pressed);
    ClassDB::bind_method(D_METHOD("_on_item_selected"), &VxInspectorEditorProperty::_on_item_selected);
}

// ---------------------------------------------------------------- the inspector plug-in

bool VxInspectorEditorInspectorPlugin::_can_handle(Object *p_object) const {
    if (!p_object) return false;
    static const char *const kClasses[] = {"VxBank",    "VxState",       "VxSwitch", "VxEvent2D",
                                           "VxEvent3D", "VxEnvironment", "VxRoom",   "VxEarlyReflections"};
    const String cls = p_object->get_class();
    for (const char *name : kClasses)
        if (cls == name) return true;
    return false;
}

bool VxInspectorEditorInspectorPlugin::_parse_property(Object *p_object, Variant::Type p_type, const String &p_name,
                                                       PropertyHint, const String &, BitField<PropertyUsageFlags>, bool) {
    if (p_type != Variant::DICTIONARY || !p_object) return false;
    struct Row {
        const char *property;
        VxType type;
        const char *group; // the object's property holding the group, or none
    };
    static const Row kRows[] = {
        {"event", VxType::EVENT, nullptr},
        {"bank", VxType::BANK, nullptr},
        {"state_group", VxType::STATE_GROUP, "state_group"},
        {"state_value", VxType::STATE, "state_group"},
        {"switch_group", VxType::SWITCH_GROUP, "switch_group"},
        {"switch_value", VxType::SWITCH, "switch_group"},
        {"aux_bus", VxType::AUX_BUS, nullptr},
        {"game_parameter", VxType::GAME_PARAMETER, nullptr},
    };
    for (const Row &row : kRows) {
        if (p_name != row.property) continue;
        VxInspectorEditorProperty *editor = memnew(VxInspectorEditorProperty);
        editor->init(row.type, row.group ? Dictionary(p_object->get(row.group)) : Dictionary());
        add_property_editor(p_name, editor);
        return true;
    }
    return false;
}
