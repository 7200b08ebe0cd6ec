// The editor side of the extension: VxEditorPlugin brings the inspector tools into the editor,
// and the editor initialisation level registers them (a game never reaches that level, so it
// registers no editor class).
#pragma once

#include <godot_cpp/classes/editor_plugin.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "extension/src/editor/inspector_plugin/vx_inspector_plugin.h"

class VxEditorPlugin : public godot::EditorPlugin {
    GDCLASS(VxEditorPlugin, godot::EditorPlugin)

public:
    void _enter_tree() override;
    void _exit_tree() override;

protected:
    static void _bind_methods() {}

private:
    godot::Ref<VxInspectorEditorInspectorPlugin> inspector_plugin;
};

// The editor level's registration and its undoing, in reverse order.
void register_vexlo_editor_types();
void unregister_vexlo_editor_types();
