#include "extension/src/editor/vx_editor_plugin.h"

#include <godot_cpp/classes/editor_plugin_registration.hpp>
#include <godot_cpp/core/memory.hpp>

#include "extension/src/editor/vx_editor_utils.h"

using namespace godot;

void VxEditorPlugin::_enter_tree() {
    inspector_plugin.instantiate();
    add_inspector_plugin(inspector_plugin);
}

void VxEditorPlugin::_exit_tree() {
    remove_inspector_plugin(inspector_plugin);
    inspector_plugin.unref();
}

namespace {
VxEditorUtils *s_editor_utils = nullptr;
} // namespace

void register_vexlo_editor_types() {
    GDREGISTER_CLASS(VxEditorUtils);
    // The icon service exists before any property editor asks it for an icon.
    s_editor_utils = memnew(VxEditorUtils);
    GDREGISTER_CLASS(VxInspectorTree);
    GDREGISTER_CLASS(VxInspectorEditor);
    GDREGISTER_CLASS(VxInspectorEditorProperty);
    GDREGISTER_CLASS(VxInspectorEditorInspectorPlugin);
    GDREGISTER_CLASS(VxEditorPlugin);
    EditorPlugins::add_by_type<VxEditorPlugin>();
}

void unregister_vexlo_editor_types() {
    EditorPlugins::remove_by_type<VxEditorPlugin>();
    if (s_editor_utils) {
        memdelete(s_editor_utils);
        s_editor_utils = nullptr;
    }
}
