#include "extension/src/vexlo_systems.h"

#include <cstring>
#include <new>

#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "comm/VxComm.h"
#include "comm/VxGameSocket.h"
#include "extension/src/vexlo_error.h"
#include "extension/src/vexlo_names.h"
#include "extension/src/vexlo_settings.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "music/VxMusicEngine.h"
#include "soundengine/VxMonitorApi.h"
#include "soundengine/VxSoundEngine.h"
#include "spatial/VxSpatialAudio.h"
#include "stream/IVxStreamMgr.h"
#include "stream/VxStreamMgr.h"

using namespace godot;

#define VEXLO_REPORT(result, function, message) check_error((result), (function), VEXLO_SOURCE_PATH, __LINE__, (message))

uint32_t vexlo_setting_u32(const Variant &value) {
    switch (value.get_type()) {
        case Variant::BOOL: return static_cast<bool>(value) ? 1u : 0u;
        case Variant::INT: return static_cast<uint32_t>(static_cast<int64_t>(value));
        case Variant::FLOAT: return static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(value)));
        case Variant::STRING: return static_cast<uint32_t>(static_cast<String>(value).to_int());
        default: return 0;
    }
}

int32_t vexlo_setting_i32(const Variant &value) { return static_cast<int32_t>(vexlo_setting_u32(value)); }

float vexlo_setting_float(const Variant &value) {
    switch (value.get_type()) {
        case Variant::BOOL: return static_cast<bool>(value) ? 1.0f : 0.0f;
        case Variant::INT: return static_cast<float>(static_cast<int64_t>(value));
        case Variant::FLOAT: return static_cast<float>(static_cast<double>(value));
        case Variant::STRING: return static_cast<float>(static_cast<String>(value).to_int());
        default: return 0.0f;
    }
}

bool vexlo_setting_bool(const Variant &value) {
    switch (value.get_type()) {
        case Variant::BOOL: return static_cast<bool>(value);
        case Variant::INT: return static_cast<int64_t>(value) != 0;
        case Variant::FLOAT: return static_cast<double>(value) != 0.0;
        case Variant::STRING: return !static_cast<String>(value).is_empty();
        default: return false;
    }
}

String vexlo_setting_string(const Variant &value) {
    return value.get_type() == Variant::STRING ? static_cast<String>(value) : String();
}

String vexlo_platform_bank_path(const String &base_path) {
    String base = base_path;
    // "res://GeneratedSoundBanks/" and "res://GeneratedSoundBanks" name one folder; the "//" of a
    // scheme stays.
    while (base.ends_with("/") && !base.ends_with("://")) base = base.substr(0, base.length() - 1);
    if (base.ends_with("/")) return base + "iOS/";
    return base + "/iOS" + "/";
}

void VexloSystems::attach_project_settings() {
    project_settings = ProjectSettings::get_singleton();
    VEXLO_CHECK(project_settings, "project_settings");
}

Variant VexloSystems::get_platform_project_setting(const String &setting) const {
    VEXLO_CHECK(project_settings, "project_settings");
    VEXLO_CHECK(!setting.is_empty(), "!setting.is_empty()");
    const String platform_setting = setting + kPlatformSuffix;
    const String read = read_path(setting);
    if (!read.is_empty()) {
        const Variant value = project_settings->get_setting(read);
        // A value of the wrong type or out of range reads as the key's default; init reported it.
        const VexloSettings::Key *key = VexloSettings::find(setting);
        String message;
        if (key && !VexloSettings::check(*key, read, value, message)) return VexloSettings::default_of(*key);
        return value;
    }
    vexlo_report_assert("false", __FILE__, __LINE__);
    UtilityFunctions::print(String("Failed to get setting ") + platform_setting);
    return String();
}

String VexloSystems::read_path(const String &setting) const {
    const String platform_setting = setting + kPlatformSuffix;
    if (project_settings && project_settings->has_setting(platform_setting)) return platform_setting;
    if (project_settings && project_settings->has_setting(setting)) return setting;
    return String();
}

void VexloSystems::report_bad_settings() const {
    size_t count = 0;
    const VexloSettings::Key *keys = VexloSettings::keys(count);
    for (size_t i = 0; i < count; ++i) {
        const String read = read_path(keys[i].path);
        if (read.is_empty()) continue;
        String message;
        if (!VexloSettings::check(keys[i], read, project_settings->get_setting(read), message))
            UtilityFunctions::push_error(message);
    }
    // A misspelt key would be read by nothing, its default taken without a word.
    if (!project_settings) return;
    const TypedArray<Dictionary> all = project_settings->get_property_list();
    for (int64_t i = 0; i < all.size(); ++i) {
        const Dictionary entry = all[i];
        String message;
        if (VexloSettings::unknown(String(entry.get("name", String())), message)) UtilityFunctions::push_warning(message);
    }
}

Variant VexloSystems::user(const char *key) const { return get_platform_project_setting(String(kUserPrefix) + key); }
Variant VexloSystems::advanced(const char *key) const {
    return get_platform_project_setting(String(kAdvancedPrefix) + key);
}
Variant VexloSystems::spatial(const char *key) const {
    return get_platform_project_setting(String(kUserPrefix) + kSpatialAudioPrefix + key);
}
Variant VexloSystems::communication(const char *key) const {
    return get_platform_project_setting(String(kCommunicationPrefix) + key);
}

void VexloSystems::init() {
    attach_project_settings();
    vexlo_read_debug_settings();
    report_bad_settings();
    if (!initialize_vexlo_systems()) {
        VEXLO_REPORT(VX_Fail, "init", "Vexlo systems initialization failed!");
        return;
    }
    UtilityFunctions::print("[Vexlo] Initialized Vexlo systems");

    set_base_path(vexlo_platform_bank_path(vexlo_setting_string(user("base_path"))));
    set_current_language(vexlo_setting_string(user("startup_language")));

    // Logging on prints every message as Godot output; off, errors still reach the failure line of
    // the call that caused them (and standard error otherwise, as the engine prints them).
    if (vexlo_setting_bool(user("engine_logging"))) {
        VEXLO_REPORT(VX::Monitor::SetLocalOutput(VX::Monitor::ErrorLevel_All, LocalOutput), "init",
                     "Setting local output to ErrorLevel_All failed.");
    } else {
        VX::Monitor::SetLocalOutput(VX::Monitor::ErrorLevel_Error, QuietLocalOutput);
    }

    const bool load_init_bank = vexlo_setting_bool(user("load_init_bank_at_startup"));
    const bool use_names = vexlo_setting_bool(user("use_soundbank_names"));
    if (load_init_bank) {
        if (use_names)
            load_bank("Init");
        else
            load_bank_id(VX::SoundEngine::GetIDFromString("Init"));
    }
}

namespace {

constexpr const char *kInit = "initialize_vexlo_systems";

// Index settings with their values; an index outside the table is reported and changes nothing.
template <typename T, size_t N>
void apply_index(uint32_t index, const T (&values)[N], T &r_field) {
    if (index < N)
        r_field = values[index];
    else
        vexlo_report_assert("false", __FILE__, __LINE__);
}

} // namespace

bool VexloSystems::initialize_vexlo_systems() {
    // 1. Memory manager.
    VxMemSettings memory_settings;
    VX::MemoryMgr::GetDefaultSettings(memory_settings);
    if (!VEXLO_REPORT(VX::MemoryMgr::Init(&memory_settings), kInit, "Memory manager initialization failed."))
        return false;

    // 2. Stream manager.
    VxStreamMgrSettings stream_settings;
    VX::StreamMgr::GetDefaultSettings(stream_settings);
    if (!VX::StreamMgr::Create(stream_settings)) return false;

    // 3. Device settings.
    VxDeviceSettings device_settings;
    VX::StreamMgr::GetDefaultDeviceSettings(device_settings);
    device_settings.bUseStreamCache = vexlo_setting_bool(advanced("use_stream_cache"));
    device_settings.fTargetAutoStmBufferLength = vexlo_setting_float(advanced("target_auto_stream_buffer_length_ms"));
    device_settings.uIOMemorySize = vexlo_setting_u32(advanced("IO_memory_size"));
    device_settings.uMaxCachePinnedBytes = vexlo_setting_u32(advanced("maximum_pinned_bytes_in_cache"));

    // 4. Low-level I/O over Godot's files.
    if (!VEXLO_REPORT(io_handler.init(device_settings), kInit, "Initializing Low level IO failed.")) return false;

    // 5. Sound-engine init settings.
    VxInitSettings init_settings;
    std::memset(static_cast<void *>(&init_settings), 0, sizeof(init_settings));
    new (&init_settings.mainOutputSettings) VxOutputSettings();
    VX::SoundEngine::GetDefaultInitSettings(init_settings);
    init_settings.pAssertHook = VexloAssertHook;
    init_settings.bDebugOutOfRangeCheckEnabled = vexlo_setting_bool(advanced("debug_out_of_range_check_enabled"));
    init_settings.bEnableGameSyncPreparation = vexlo_setting_bool(advanced("enable_game_sync_preparation"));
    init_settings.fDebugOutOfRangeLimit = vexlo_setting_float(advanced("debug_out_of_range_limit"));
    init_settings.mainOutputSettings.audioDeviceShareset = VX::SoundEngine::GetIDFromString(
        vexlo_setting_string(user("main_output/audio_device_shareset")).utf8().get_data());
    {
        const uint32_t type = vexlo_setting_u32(user("main_output/channel_config/channel_config_type"));
        const uint32_t channels = vexlo_setting_u32(user("main_output/channel_config/number_of_channels"));
        VxChannelConfig &config = init_settings.mainOutputSettings.channelConfig;
        switch (type) {
            case 0: config.SetAnonymous(channels); break;
            // A standard configuration takes a channel mask: the channel count setting is read as one.
            case 1: config.SetStandard(channels); break;
            case 2: config.SetAmbisonic(channels); break;
            default: vexlo_report_assert("false", __FILE__, __LINE__); break;
        }
    }
    init_settings.mainOutputSettings.idDevice = vexlo_setting_u32(user("main_output/device_id"));
    init_settings.mainOutputSettings.ePanningRule =
        static_cast<VxPanningRule>(vexlo_setting_u32(user("main_output/panning_rule")));
    init_settings.uCommandQueueSize = vexlo_setting_u32(user("command_queue_size"));
    init_settings.uContinuousPlaybackLookAhead = vexlo_setting_u32(advanced("continuous_playback_look_ahead"));
    init_settings.uMaxHardwareTimeoutMs = vexlo_setting_u32(advanced("maximum_hardware_timeout_ms"));
    init_settings.uMaxNumberOfPositioningPaths = vexlo_setting_u32(user("maximum_number_of_positioning_paths"));
    init_settings.uMonitorQueuePoolSize = vexlo_setting_u32(advanced("monitor_queue_pool_size"));
    {
        static const VxUInt32 kSamplesPerFrame[] = {256, 512, 1024, 2048};
        apply_index(vexlo_setting_u32(user("samples_per_frame")), kSamplesPerFrame, init_settings.uNumSamplesPerFrame);
    }
    init_settings.fGameUnitsToMeters = vexlo_setting_float(user("game_units_to_meters"));

    // 6. Platform init settings.
    VxPlatformInitSettings platform_settings;
    VX::SoundEngine::GetDefaultPlatformInitSettings(platform_settings);
    {
        static const VxUInt16 kRefills[] = {2, 4};
        apply_index(vexlo_setting_u32(user("number_of_refills_in_voice")), kRefills, platform_settings.uRefillBufferCount);
        static const VxUInt32 kSampleRates[] = {16000, 24000, 32000, 44100, 48000};
        apply_index(vexlo_setting_u32(user("sample_rate")), kSampleRates, platform_settings.uSampleRate);
    }
    platform_settings.uAllowedOutputAPIs = vexlo_setting_u32(get_platform_project_setting("vexlo/ios_advanced_settings/audio_API"));
    platform_settings.sessionProperties.eSessionCategory =
        vexlo_setting_u32(get_platform_project_setting("vexlo/ios_advanced_settings/audio_session_category"));
    platform_settings.sessionProperties.uCategoryOptionBits =
        vexlo_setting_u32(get_platform_project_setting("vexlo/ios_advanced_settings/audio_session_category_options"));
    platform_settings.sessionProperties.eSessionMode =
        vexlo_setting_u32(get_platform_project_setting("vexlo/ios_advanced_settings/audio_session_mode"));
    // Godot's iOS platform configures the same shared session at launch and keeps its own output
    // running on it for the game's life: the engine must never deactivate it under Godot.
    platform_settings.sessionProperties.uInactiveBehaviourBits |= VxAudioSessionBehaviour_SharedWithHost;

    // 7. Sound engine.
    if (!VEXLO_REPORT(VX::SoundEngine::Init(&init_settings, &platform_settings), kInit,
                      "Vexlo Sound Engine initialization failed."))
        return false;

    // Messages of the engine name what the game named.
    vexlo_names_attach();

    // 8. Music engine.
    VxMusicSettings music_settings;
    VX::MusicEngine::GetDefaultInitSettings(music_settings);
    music_settings.fStreamingLookAheadRatio = vexlo_setting_float(user("streaming_look_ahead_ratio"));
    if (!VEXLO_REPORT(VX::MusicEngine::Init(&music_settings), kInit, "Music Engine initialization failed.")) return false;

    // 9. Spatial audio.
    VxSpatialAudioInitSettings spatial_settings;
    spatial_settings.uMaxSoundPropagationDepth = vexlo_setting_u32(spatial("max_sound_propagation_depth"));
    spatial_settings.bCalcEmitterVirtualPosition = vexlo_setting_bool(spatial("calc_emitter_virtual_position"));
    spatial_settings.fMovementThreshold = vexlo_setting_float(spatial("movement_threshold"));
    spatial_settings.uNumberOfPrimaryRays = vexlo_setting_u32(spatial("number_of_primary_rays"));
    spatial_settings.uMaxReflectionOrder = vexlo_setting_u32(spatial("max_reflection_order"));
    spatial_settings.fMaxPathLength = vexlo_setting_float(spatial("max_path_length"));
    spatial_settings.bEnableGeometricDiffractionAndTransmission =
        vexlo_setting_bool(spatial("enable_geometric_diffraction_and_transmission"));
    spatial_settings.uMaxEmitterRoomAuxSends =
        static_cast<VxUInt32>(vexlo_setting_i32(spatial("max_emitter_room_aux_sends")));
    if (!VEXLO_REPORT(VX::SpatialAudio::Init(spatial_settings), kInit, "Spatial Audio initialization failed."))
        return false;

    // 10. Authoring connection: only in a build that has it and when the project asks (a game
    // must not listen on the network by default); a failure is printed and otherwise ignored.
    if (!VX::Comm::IsConnectionBuilt() || !vexlo_setting_bool(communication("enable_authoring_connection"))) return true;
    VxCommSettings comm_settings;
    VX::Comm::GetDefaultInitSettings(comm_settings);
    comm_settings.bInitSystemComms = vexlo_setting_bool(communication("initialize_system_comms"));
    comm_settings.ports.uCommand = static_cast<VxUInt16>(vexlo_setting_u32(communication("command_port")));
    comm_settings.ports.uDiscoveryBroadcast =
        static_cast<VxUInt16>(vexlo_setting_u32(communication("discovery_broadcast_port")));
    {
        const CharString name = vexlo_setting_string(communication("network_name")).utf8();
        std::strncpy(comm_settings.szNetworkName, name.get_data(), VxCommSettings::kNetworkNameSize - 1);
        comm_settings.szNetworkName[VxCommSettings::kNetworkNameSize - 1] = 0;
    }
    // The address the game listens on: every interface by default, so that a tool on another
    // machine finds it; "127.0.0.1" keeps the game off the network when the tool runs beside it.
    // Text that is no address starts nothing rather than listening wider than asked.
    const String bind_text = vexlo_setting_string(communication("bind_address"));
    VxUInt32 bind_address = 0;
    if (!VX::Comm::GameSocketAddr::ParseIPv4(bind_text.utf8().get_data(), bind_address)) {
        UtilityFunctions::push_error(String("[Vexlo] vexlo/communication_settings/bind_address \"") + bind_text +
                                     "\" is not an IPv4 address (0.0.0.0: every interface, 127.0.0.1: this "
                                     "machine only); the authoring connection is not started");
        return true;
    }
    VX::Comm::GameSocketAddr::SetBindAddress(bind_address);
    VEXLO_REPORT(VX::Comm::Init(comm_settings), kInit, "Comm initialization failed");
    return true;
}

bool VexloSystems::shutdown() {
    if (!shutdown_vexlo_system()) return false;
    UtilityFunctions::print("[Vexlo] Shut down Vexlo systems");
    return true;
}

bool VexloSystems::shutdown_vexlo_system() {
    constexpr const char *kShutdown = "shutdown_vexlo_system";
    VX::Comm::Term();
    if (!VEXLO_REPORT(VX::SoundEngine::UnregisterAllGameObj(), kShutdown, "Unregister All GameObj failed.")) return false;
    if (!VEXLO_REPORT(VX::SoundEngine::ClearBanks(), kShutdown, "Failed to clear all Banks at shutdown.")) return false;
    VX::MusicEngine::Term();
    VX::SoundEngine::Term();
    vexlo_names_forget();
    io_handler.term();
    if (VX::IVxStreamMgr *stream_mgr = VX::IVxStreamMgr::Get()) stream_mgr->Destroy();
    VX::MemoryMgr::Term();
    return true;
}

void VexloSystems::set_base_path(const String &base_path) {
    VEXLO_CHECK(!base_path.is_empty(), "!base_path.is_empty()");
    io_handler.set_banks_path(base_path);
}

void VexloSystems::set_current_language(const String &language) {
    VEXLO_CHECK(!language.is_empty(), "!language.is_empty()");
    io_handler.set_language_folder(language);
}

bool VexloSystems::load_bank(const String &name) {
    VEXLO_CHECK(!name.is_empty(), "!bank_name.is_empty()");
    const CharString utf8 = vexlo_named(name);
    VxUInt32 bank_id = 0;
    io_handler.get_hook().take_open_failure();
    VexloCallReasons why;
    const VXRESULT result = VX::SoundEngine::LoadBank(utf8.get_data(), bank_id, 0);
    if (result == VX_Success) return true;
    return VEXLO_REPORT(result, "load_bank", sync_load_failure(result, "'" + name + "'", why));
}

bool VexloSystems::load_bank_id(uint32_t bank_id) {
    io_handler.get_hook().take_open_failure();
    VexloCallReasons why;
    const VXRESULT result = VX::SoundEngine::LoadBank(static_cast<VxUInt32>(bank_id), 0);
    if (result == VX_Success) return true;
    return VEXLO_REPORT(result, "load_bank_id", sync_load_failure(result, String::num_uint64(bank_id), why));
}

String VexloSystems::sync_load_failure(VXRESULT result, const String &bank, VexloCallReasons &why) {
    // The record that stopped the load, as a background load's callback says it (the load has
    // ended: the bank thread wrote it before the call returned).
    const String message = load_failure(result, bank, VX::SoundEngine::GetBankLoadRefusal());
    // A file that did not open is said in full by the file's reason.
    if (!message.is_empty() && is_open_failure(result)) return message;
    // The monitor's words say why the record was refused ("Output bus 12 not found. Make sure that
    // the Init bank is loaded first."); its "Bank Load Failed" line repeats the record.
    const String reasons = why.reasons(message.is_empty() ? VX::Monitor::ErrorCode_NoError : VX::Monitor::ErrorCode_BankLoadFailed);
    if (message.is_empty()) return reasons;
    return reasons.is_empty() ? message : message + " " + reasons;
}

bool VexloSystems::is_open_failure(VXRESULT result) {
    return result == VX_UnknownFileError || result == VX_FileNotFound || result == VX_InvalidParameter ||
           result == VX_FilePermissionError;
}

String VexloSystems::load_failure(VXRESULT result, const String &bank, const char *in_refusal) {
    const String reason = io_handler.get_hook().take_open_failure();
    if (in_refusal && in_refusal[0]) return "Bank " + bank + " not loaded" + String::utf8(in_refusal) + ".";
    if (result == VX_BankAlreadyLoaded) return "Bank " + bank + " is loaded already.";
    // The results of a file that did not open; the others are about the bank's bytes.
    if (!is_open_failure(result)) return String();
    return reason.is_empty() ? String() : "Bank " + bank + " not loaded: " + reason + ".";
}
