#include "extension/src/vexlo_gdextension.h"

#include <godot_cpp/core/error_macros.hpp>

#include "extension/src/vexlo_error.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxSoundEngine.h"

using namespace godot;

Vexlo *Vexlo::singleton = nullptr;

Vexlo::Vexlo() {
    if (singleton != nullptr) {
        _err_print_error("Vexlo", VEXLO_SOURCE_PATH, __LINE__, "Condition \"singleton != nullptr\" is true.");
        return;
    }
    singleton = this;
}

Vexlo::~Vexlo() {
    if (singleton != this) {
        _err_print_error("~Vexlo", VEXLO_SOURCE_PATH, __LINE__, "Condition \"singleton != this\" is true.");
        return;
    }
    singleton = nullptr;
}

Vexlo *Vexlo::get_singleton() { return singleton; }

void Vexlo::init() {
    systems.init();
    register_waiting();
}

void Vexlo::render_audio() {
    check_error(VX::SoundEngine::RenderAudio(true), "render_audio", VEXLO_SOURCE_PATH, __LINE__, String());
    vexlo_end_of_frame();
}

void Vexlo::shutdown() {
    waiting_registrations.clear();
    systems.shutdown();
    vexlo_flush_repeats();
}

bool Vexlo::set_base_path(const String &base_path) {
    systems.set_base_path(base_path);
    return true;
}

void Vexlo::set_current_language(const String &language) { systems.set_current_language(language); }

bool Vexlo::suspend(bool render_anyway) {
    return check_error(VX::SoundEngine::Suspend(render_anyway, true), "suspend", VEXLO_SOURCE_PATH, __LINE__, String());
}

bool Vexlo::wakeup_from_suspend() {
    return check_error(VX::SoundEngine::WakeupFromSuspend(0), "wakeup_from_suspend", VEXLO_SOURCE_PATH, __LINE__,
                       String());
}

bool Vexlo::is_initialized() { return VX::SoundEngine::IsInitialized(); }

void Vexlo::release_kept_memory() {
    if (VX::MemoryMgr::IsInitialized()) VX::MemoryMgr::ReleaseKeptMemory();
}

void Vexlo::_bind_methods() {
    ClassDB::bind_method(D_METHOD("init"), &Vexlo::init);
    ClassDB::bind_method(D_METHOD("render_audio"), &Vexlo::render_audio);
    ClassDB::bind_method(D_METHOD("shutdown"), &Vexlo::shutdown);
    ClassDB::bind_method(D_METHOD("set_base_path", "base_path"), &Vexlo::set_base_path);
    ClassDB::bind_method(D_METHOD("set_current_language", "language"), &Vexlo::set_current_language);
    bind_script_api();
    ClassDB::bind_method(D_METHOD("suspend", "render_anyway"), &Vexlo::suspend);
    ClassDB::bind_method(D_METHOD("wakeup_from_suspend"), &Vexlo::wakeup_from_suspend);
    ClassDB::bind_method(D_METHOD("is_initialized"), &Vexlo::is_initialized);
    ClassDB::bind_method(D_METHOD("release_kept_memory"), &Vexlo::release_kept_memory);
}
