#include "extension/src/register_types.h"

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "extension/src/cookie_wrapper.h"
#include "extension/src/editor/vx_editor_plugin.h"
#include "extension/src/scene/vx_scene_nodes.h"
#include "extension/src/vexlo_error.h"
#include "extension/src/vexlo_gdextension.h"
#include "extension/src/vexlo_settings.h"
#include "extension/src/vx_utils.h"
#include "soundengine/VxSoundEngine.h"

using namespace godot;

namespace {
VxUtils *s_vx_utils = nullptr;
Vexlo *s_vexlo = nullptr;
VexloSettings *s_vexlo_settings = nullptr;
} // namespace

void register_vexlo_types(ModuleInitializationLevel level) {
    if (level == MODULE_INITIALIZATION_LEVEL_EDITOR) {
        register_vexlo_editor_types();
        return;
    }
    if (level != MODULE_INITIALIZATION_LEVEL_SCENE) return;

    GDREGISTER_CLASS(VxUtils);
    s_vx_utils = memnew(VxUtils);
    Engine::get_singleton()->register_singleton("VxUtils", s_vx_utils);

    GDREGISTER_CLASS(Vexlo);
    s_vexlo = memnew(Vexlo);
    Engine::get_singleton()->register_singleton("Vexlo", s_vexlo);

    GDREGISTER_CLASS(VexloSettings);
    s_vexlo_settings = memnew(VexloSettings);
    vexlo_read_debug_settings();

    GDREGISTER_CLASS(CookieWrapper);
    GDREGISTER_CLASS(VxBank);
    GDREGISTER_CLASS(VxListener2D);
    GDREGISTER_CLASS(VxListener3D);
    GDREGISTER_CLASS(VxState);
    GDREGISTER_CLASS(VxSwitch);
    GDREGISTER_CLASS(VxEnvironmentData);
    GDREGISTER_CLASS(VxEnvironment);
    GDREGISTER_CLASS(VxEvent2D);
    GDREGISTER_CLASS(VxEvent3D);
    GDREGISTER_CLASS(VxPortal);
    GDREGISTER_CLASS(VxGeometry);
    GDREGISTER_CLASS(VxRoom);
    GDREGISTER_CLASS(VxEarlyReflections);
}

void unregister_vexlo_types(ModuleInitializationLevel level) {
    if (level == MODULE_INITIALIZATION_LEVEL_EDITOR) {
        unregister_vexlo_editor_types();
        return;
    }
    if (level != MODULE_INITIALIZATION_LEVEL_SCENE) return;
    // A count of repeats still pending is printed while the output is there.
    vexlo_flush_repeats();

    Engine *engine = Engine::get_singleton();
    // A game that quits without Vexlo.shutdown() would leave every engine module to report what
    // it still holds as the library goes: the engine is shut down here instead, and said so once.
    if (s_vexlo && VX::SoundEngine::IsInitialized()) {
        UtilityFunctions::push_warning(
            "Vexlo.shutdown() was not called before the extension unloaded: the engine is shut down now. Call it "
            "when the main scene leaves the tree (_exit_tree).");
        s_vexlo->get_systems().shutdown_vexlo_system();
    }
    if (engine->has_singleton("Vexlo")) {
        engine->unregister_singleton("Vexlo");
        memdelete(s_vexlo);
        s_vexlo = nullptr;
    }
    if (engine->has_singleton("VxUtils")) {
        engine->unregister_singleton("VxUtils");
        memdelete(s_vx_utils);
        s_vx_utils = nullptr;
    }
    if (s_vexlo_settings) {
        memdelete(s_vexlo_settings);
        s_vexlo_settings = nullptr;
    }
}

extern "C" {
GDExtensionBool GDE_EXPORT vexlo_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                              GDExtensionClassLibraryPtr p_library,
                                              GDExtensionInitialization *r_initialization) {
    GDExtensionBinding::InitObject init_obj(p_get_proc_address, p_library, r_initialization);
    init_obj.register_initializer(register_vexlo_types);
    init_obj.register_terminator(unregister_vexlo_types);
    init_obj.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SERVERS);
    return init_obj.init();
}
}
