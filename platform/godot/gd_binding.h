// The binding layer's link to the host: the table of host functions resolved through
// get_proc_address, the check word, and the initialisation object an extension's entry builds.
// One table per library (the host's own copy of the binding fills its table directly).
#pragma once

#include "platform/godot/gdx_interface.h"

namespace godot {

enum ModuleInitializationLevel {
    MODULE_INITIALIZATION_LEVEL_CORE = GDX_INITIALIZATION_CORE,
    MODULE_INITIALIZATION_LEVEL_SERVERS = GDX_INITIALIZATION_SERVERS,
    MODULE_INITIALIZATION_LEVEL_SCENE = GDX_INITIALIZATION_SCENE,
    MODULE_INITIALIZATION_LEVEL_EDITOR = GDX_INITIALIZATION_EDITOR,
    MODULE_INITIALIZATION_LEVEL_MAX = GDX_MAX_INITIALIZATION_LEVEL
};

namespace internal {

struct HostFunctions {
    GDXGetAbiWord get_abi_word = nullptr;
    GDXPrint print = nullptr;
    GDXPrintError print_error = nullptr;
    GDXClassdbRegisterClass classdb_register_class = nullptr;
    GDXClassdbUnregisterClass classdb_unregister_class = nullptr;
    GDXClassdbRegisterMethod classdb_register_method = nullptr;
    GDXClassdbRegisterProperty classdb_register_property = nullptr;
    GDXClassdbRegisterSignal classdb_register_signal = nullptr;
    GDXClassdbRegisterIntegerConstant classdb_register_integer_constant = nullptr;
    GDXClassdbInstantiate classdb_instantiate = nullptr;
    GDXClassdbIsParentClass classdb_is_parent_class = nullptr;
    GDXObjectRegister object_register = nullptr;
    GDXObjectUnregister object_unregister = nullptr;
    GDXObjectGetInstanceFromId object_get_instance_from_id = nullptr;
    GDXObjectDestroy object_destroy = nullptr;
    GDXObjectCall object_call = nullptr;
    GDXObjectHasMethod object_has_method = nullptr;
    GDXObjectSet object_set = nullptr;
    GDXObjectGet object_get = nullptr;
    GDXObjectEmitSignal object_emit_signal = nullptr;
    GDXObjectConnect object_connect = nullptr;
    GDXObjectDisconnect object_disconnect = nullptr;
    GDXObjectIsConnected object_is_connected = nullptr;
    GDXObjectGetSignalConnectionList object_get_signal_connection_list = nullptr;
    GDXObjectHasSignal object_has_signal = nullptr;
    GDXCallableCallDeferred callable_call_deferred = nullptr;
    GDXObjectGetVirtual object_get_virtual = nullptr;
    GDXObjectNotification object_notification = nullptr;
    GDXRegisterSingleton global_register_singleton = nullptr;
    GDXUnregisterSingleton global_unregister_singleton = nullptr;
    GDXGetSingleton global_get_singleton = nullptr;
    GDXHasSingleton global_has_singleton = nullptr;
    GDXEngineIsEditorHint engine_is_editor_hint = nullptr;
    GDXSettingsHas project_settings_has = nullptr;
    GDXSettingsGet project_settings_get = nullptr;
    GDXSettingsSet project_settings_set = nullptr;
    GDXSettingsAddPropertyInfo project_settings_add_property_info = nullptr;
    GDXSettingsSave project_settings_save = nullptr;
    GDXSettingsGlobalClassList project_settings_global_class_list = nullptr;
    GDXSettingsPropertyList project_settings_property_list = nullptr;
    GDXSettingsGlobalizePath project_settings_globalize_path = nullptr;
    GDXFileOpen file_open = nullptr;
    GDXFileGetOpenError file_get_open_error = nullptr;
    GDXFileClose file_close = nullptr;
    GDXFileFree file_free = nullptr;
    GDXFileGetError file_get_error = nullptr;
    GDXFileGetLength file_get_length = nullptr;
    GDXFileGetPosition file_get_position = nullptr;
    GDXFileSeek file_seek = nullptr;
    GDXFileEofReached file_eof_reached = nullptr;
    GDXFileGetBuffer file_get_buffer = nullptr;
    GDXFileStoreBuffer file_store_buffer = nullptr;
    GDXFileExists file_exists = nullptr;
    GDXResourceLoad resource_load = nullptr;
    GDXResourceExists resource_exists = nullptr;
    GDXThreadSetSafetyChecks thread_set_safety_checks_enabled = nullptr;
    GDXSceneGetEditedRoot scene_get_edited_root = nullptr;
    GDXSceneGetRoot scene_get_root = nullptr;
    GDXEditorGetScale editor_get_scale = nullptr;
    GDXEditorSaveScene editor_save_scene = nullptr;
    GDXDisplayMousePosition display_mouse_position = nullptr;
    GDXThreadNodeAccessAllowed thread_node_access_allowed = nullptr;
    GDXSceneGetProcessDelta scene_get_process_delta = nullptr;
    GDXEditorAddPlugin editor_add_plugin = nullptr;
    GDXEditorRemovePlugin editor_remove_plugin = nullptr;
};

extern HostFunctions gdx;
extern GDXLibraryPtr library;

// The word both sides must agree on: the interface version mixed with the sizes of the values
// whose layout crosses the boundary.
uint32_t abi_word();
// Resolves every host function; prints what is missing and returns false when one is.
bool initialize_interface(GDXInterfaceGetProcAddress get_proc_address, GDXLibraryPtr library);
extern bool g_ready;  // set once the host's functions are resolved
inline bool interface_ready() { return g_ready; }
// Registers the built-in classes (Object, Node, Area3D, the editor controls, ...). Host only.
void register_engine_classes();
// Frees the bound-method records this library made (the host calls it when it shuts down).
void release_bindings();

} // namespace internal

class GDExtensionBinding {
public:
    using Callback = void (*)(ModuleInitializationLevel level);

    class InitObject {
    public:
        InitObject(GDXInterfaceGetProcAddress get_proc_address, GDXLibraryPtr library,
                   GDXInitialization *r_initialization);
        void register_initializer(Callback initializer) const;
        void register_terminator(Callback terminator) const;
        void set_minimum_library_initialization_level(ModuleInitializationLevel level) const;
        // Checks the host and fills the initialisation record; false when the host does not match.
        GDXBool init() const;

    private:
        GDXInterfaceGetProcAddress m_get_proc_address;
        GDXLibraryPtr m_library;
        GDXInitialization *m_initialization;
    };
};

} // namespace godot
