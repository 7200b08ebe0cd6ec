// Vexlo's life cycle: init reads the project settings into each module's settings and starts the
// modules in order, stopping at the first failure; shutdown stops them in reverse; the calls
// before init and a repeated init follow the engine's state.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <godot_cpp/classes/project_settings.hpp>

#include "comm/VxComm.h"
#include "comm/VxCommCentral.h"
#include "comm/VxGameSocket.h"
#include "extension/src/vexlo_gdextension.h"
#include "extension/src/vexlo_systems.h"
#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxRegistryMgr.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicEngine.h"
#include "output/VxAudioSession.h"
#include "platform/apple/StandIn.h"
#include "soundengine/VxSoundEngine.h"
#include "spatial/VxSpatialAudio.h"
#include "stream/IVxStreamMgr.h"
#include "support/BusTreeBanks.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/extension/EngineTeardown.h"
#include "tests/extension/ExtensionFixture.h"

using namespace vxtest;
using godot::String;

namespace {

std::string utf8(const String &s) { return s.utf8().get_data(); }

void set_setting(const char *path, const godot::Variant &value) {
    godot::ProjectSettings::get_singleton()->set_setting(path, value);
}

using vxtest::tear_down_everything;

class VexloLifeCycle : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<ExtensionHost>(project);
        ASSERT_TRUE(host->load(ExtensionHost::InProcess)) << host->host->last_load_error();
        vexlo = Vexlo::get_singleton();
        ASSERT_NE(nullptr, vexlo);
    }
    void TearDown() override {
        if (vexlo) tear_down_everything(vexlo);
        host.reset();
    }
    TempProject project;
    std::unique_ptr<ExtensionHost> host;
    Vexlo *vexlo = nullptr;
};

} // namespace

TEST_F(VexloLifeCycle, DefaultsStartEveryModuleAndShutdownStopsThem) {
    EXPECT_FALSE(vexlo->is_initialized());
    vexlo->init();
    ASSERT_TRUE(vexlo->is_initialized()) << host->log_text();
    EXPECT_EQ(1u, host->prints("[Vexlo] Initialized Vexlo systems"));
    EXPECT_EQ(0u, host->errors("")) << host->log_text();
    EXPECT_EQ(0u, host->warnings("")) << host->log_text();
    // 1024 samples per frame at 48000 Hz.
    EXPECT_EQ(1024u, VxAudioLibSettings::g_uNumSamplesPerFrame);
    EXPECT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
    VxIOHookGodot &hook = vexlo->get_systems().file_io_handler().get_hook();
    EXPECT_EQ("res://GeneratedSoundBanks/iOS/", utf8(hook.get_base_path()));
    EXPECT_EQ("English(US)", utf8(hook.get_language_folder()));
    EXPECT_NE(VX_INVALID_DEVICE_ID, hook.get_device_id());
    // The later modules took the project's values.
    ASSERT_TRUE(VX::MusicEngine::IsInitialized());
    EXPECT_FLOAT_EQ(1.0f, VX::MusicEngine::GetSettings()->fStreamingLookAheadRatio);
    ASSERT_TRUE(VX::SpatialAudio::IsInitialized());
    const VxSpatialAudioInitSettings &spatial = *VX::SpatialAudio::GetSettings();
    EXPECT_EQ(8u, spatial.uMaxSoundPropagationDepth);
    EXPECT_EQ(100u, spatial.uNumberOfPrimaryRays);
    EXPECT_EQ(1u, spatial.uMaxReflectionOrder);
    EXPECT_EQ(0u, spatial.uMaxEmitterRoomAuxSends);
    EXPECT_FLOAT_EQ(1.0f, spatial.fMovementThreshold);
    EXPECT_FLOAT_EQ(10000.0f, spatial.fMaxPathLength);
    // The project does not ask for the authoring connection: nothing listens.
    EXPECT_FALSE(VX::Comm::IsInitialized());
    EXPECT_EQ(nullptr, g_pCommCentral);

    vexlo->shutdown();
    EXPECT_EQ(1u, host->prints("[Vexlo] Shut down Vexlo systems"));
    EXPECT_FALSE(vexlo->is_initialized());
    EXPECT_FALSE(VX::MusicEngine::IsInitialized());
    EXPECT_FALSE(VX::SpatialAudio::IsInitialized());
    EXPECT_FALSE(VX::Comm::IsInitialized());
    EXPECT_EQ(VX_INVALID_DEVICE_ID, hook.get_device_id());
    EXPECT_EQ(nullptr, VX::IVxStreamMgr::Get());
    EXPECT_FALSE(VX::MemoryMgr::IsInitialized());
    // And it starts again.
    vexlo->init();
    EXPECT_TRUE(vexlo->is_initialized());
    vexlo->shutdown();
}

TEST_F(VexloLifeCycle, ProjectValuesReachTheModules) {
    set_setting("vexlo/common_user_settings/samples_per_frame", int64_t(0));
    set_setting("vexlo/common_user_settings/sample_rate", int64_t(4));
    set_setting("vexlo/common_user_settings/sample_rate.iOS", int64_t(2));  // the platform key wins
    set_setting("vexlo/common_user_settings/base_path", String("res://Audio/Banks/"));
    set_setting("vexlo/common_user_settings/startup_language", String("French(Canada)"));
    set_setting("vexlo/common_user_settings/streaming_look_ahead_ratio", 0.25);
    set_setting("vexlo/common_user_settings/spatial_audio/max_reflection_order", 3.0);
    set_setting("vexlo/common_user_settings/spatial_audio/max_emitter_room_aux_sends", int64_t(2));
    set_setting("vexlo/communication_settings/enable_authoring_connection", true);
    set_setting("vexlo/communication_settings/discovery_broadcast_port", int64_t(0));
    set_setting("vexlo/communication_settings/bind_address", String("127.0.0.1"));  // tests never listen outside
    set_setting("vexlo/communication_settings/command_port", int64_t(70000));  // kept to 16 bits
    set_setting("vexlo/communication_settings/network_name", String::utf8(std::string(80, 'n').c_str()));
    vexlo->init();
    ASSERT_TRUE(vexlo->is_initialized()) << host->log_text();
    EXPECT_EQ(256u, VxAudioLibSettings::g_uNumSamplesPerFrame);
    EXPECT_EQ(32000u, VxAudioLibSettings::g_pipelineCoreFrequency);
    // A trailing "/" in the base path does not double the separator.
    EXPECT_EQ("res://Audio/Banks/iOS/", utf8(vexlo->get_systems().file_io_handler().get_hook().get_base_path()));
    EXPECT_EQ("French(Canada)", utf8(vexlo->get_systems().file_io_handler().get_hook().get_language_folder()));
    EXPECT_FLOAT_EQ(0.25f, VX::MusicEngine::GetSettings()->fStreamingLookAheadRatio);
    EXPECT_EQ(3u, VX::SpatialAudio::GetSettings()->uMaxReflectionOrder);
    EXPECT_EQ(2u, VX::SpatialAudio::GetSettings()->uMaxEmitterRoomAuxSends);
    // Start-up kept the settings whether or not it could start (no framework is installed here).
    EXPECT_EQ(70000 & 0xFFFF, VX::Comm::GetCurrentSettings()->ports.uCommand);
    EXPECT_EQ(0, VX::Comm::GetCurrentSettings()->ports.uDiscoveryBroadcast);
    EXPECT_EQ(std::string(63, 'n'), std::string(VX::Comm::GetCurrentSettings()->szNetworkName));
    EXPECT_EQ(VX::Comm::GameSocketAddr::kLoopback, VX::Comm::GameSocketAddr::GetBindAddress());
    vexlo->shutdown();
    VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kAny);
}

// Godot keeps its own output running on the shared audio session: the engine it hosts never
// deactivates that session, neither when a sink is rebuilt nor at shutdown (deactivating a
// session with running I/O stops that I/O).
TEST_F(VexloLifeCycle, TheSessionIsSharedWithGodotAndNeverDeactivated) {
    VXAPPLE::StandIn::Reset();
    VXAPPLE::StandIn::SetHostOutputRunning(true);
    vexlo->init();
    ASSERT_TRUE(vexlo->is_initialized()) << host->log_text();
    EXPECT_TRUE(VxAudioSession::Instance().GetAudioSessionProperties().uInactiveBehaviourBits &
                VxAudioSessionBehaviour_SharedWithHost);
    // A sink's activation and release, as on every rebuild.
    EXPECT_EQ(VX_Success, VxAudioSession::Instance().Activate());
    VxAudioSession::Instance().Deactivate();
    vexlo->shutdown();
    EXPECT_EQ(1u, VXAPPLE::StandIn::CountCalls("AVAudioSession.setActive(1"));
    EXPECT_EQ(0u, VXAPPLE::StandIn::CountCalls("AVAudioSession.setActive(0"));
    EXPECT_TRUE(VXAPPLE::StandIn::IsHostOutputRunning()) << "Godot's output still runs";
    VXAPPLE::StandIn::Reset();
}

TEST_F(VexloLifeCycle, ABindAddressThatIsNoAddressStartsNoConnection) {
    set_setting("vexlo/communication_settings/enable_authoring_connection", true);
    VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kLoopback);
    for (const char *text : {"192.168.1", "localhost", "", "0.0.0.0 "}) {
        SCOPED_TRACE(text);
        set_setting("vexlo/communication_settings/bind_address", String(text));
        vexlo->init();
        EXPECT_TRUE(vexlo->is_initialized());
        EXPECT_EQ(1u, host->errors(std::string("vexlo/communication_settings/bind_address \"") + text +
                                   "\" is not an IPv4 address"))
            << host->log_text();
        // Nothing listens, and not wider than before.
        EXPECT_FALSE(VX::Comm::IsInitialized());
        EXPECT_EQ(VX::Comm::GameSocketAddr::kLoopback, VX::Comm::GameSocketAddr::GetBindAddress());
        vexlo->shutdown();
    }
    VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kAny);
}

TEST(VexloBankPath, PlatformFolderIsJoinedWithOneSeparator) {
    struct Case {
        const char *base;
        const char *expected;
    } cases[] = {
        {"res://GeneratedSoundBanks", "res://GeneratedSoundBanks/iOS/"},
        {"res://GeneratedSoundBanks/", "res://GeneratedSoundBanks/iOS/"},
        {"res://GeneratedSoundBanks//", "res://GeneratedSoundBanks/iOS/"},
        {"user://banks", "user://banks/iOS/"},
        {"res://", "res://iOS/"},
        {"", "/iOS/"},
    };
    TempProject project;
    ExtensionHost host(project);
    for (const Case &c : cases) EXPECT_EQ(c.expected, utf8(vexlo_platform_bank_path(String(c.base)))) << c.base;
}

// Out-of-range indices and mistyped values are each reported once and read as the key's default,
// as a fresh project has it; none reaches the engine as an assertion.
TEST_F(VexloLifeCycle, BadSettingsFallBack) {
    AssertRecorder asserts;
    set_setting("vexlo/common_user_settings/samples_per_frame", int64_t(7));
    set_setting("vexlo/common_user_settings/sample_rate", int64_t(-1));
    set_setting("vexlo/common_user_settings/number_of_refills_in_voice", int64_t(2));
    set_setting("vexlo/common_user_settings/main_output/channel_config/channel_config_type", int64_t(9));
    set_setting("vexlo/common_user_settings/game_units_to_meters", String("not a number"));
    set_setting("vexlo/common_user_settings/engine_logging", String(""));
    vexlo->init();
    ASSERT_TRUE(vexlo->is_initialized()) << host->log_text();
    EXPECT_EQ(1024u, VxAudioLibSettings::g_uNumSamplesPerFrame);      // index 2, the key's default
    EXPECT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);  // index 4, the key's default
    EXPECT_EQ(0u, asserts.Count());
    for (const char *key : {"samples_per_frame is 7;", "sample_rate is -1;", "number_of_refills_in_voice is 2;",
                            "channel_config_type is 9;", "game_units_to_meters is \"not a number\";",
                            "engine_logging is \"\";"})
        EXPECT_EQ(1u, host->errors(key)) << key << "\n" << host->log_text();
    vexlo->shutdown();
}

TEST_F(VexloLifeCycle, MissingSettingsReadAsEmpty) {
    AssertRecorder asserts;
    godot::ProjectSettings *settings = godot::ProjectSettings::get_singleton();
    // Erased keys read as an empty String: the index settings then read as index 0.
    settings->set_setting("vexlo/common_user_settings/samples_per_frame", godot::Variant());
    settings->set_setting("vexlo/common_user_settings/sample_rate", godot::Variant());
    vexlo->init();
    ASSERT_TRUE(vexlo->is_initialized()) << host->log_text();
    EXPECT_EQ(256u, VxAudioLibSettings::g_uNumSamplesPerFrame);
    EXPECT_EQ(16000u, VxAudioLibSettings::g_pipelineCoreFrequency);
    EXPECT_EQ(1u, host->prints("Failed to get setting vexlo/common_user_settings/samples_per_frame.iOS"));
    vexlo->shutdown();
}

// A second init while started is refused by the sound engine; the running engine and its one
// streaming device stay.
TEST_F(VexloLifeCycle, ASecondInitLeavesTheRunningEngineAndItsDevice) {
    AssertRecorder asserts;
    vexlo->init();
    ASSERT_TRUE(vexlo->is_initialized());
    const VxDeviceID device = vexlo->get_systems().file_io_handler().get_hook().get_device_id();
    host->host->clear_log();
    vexlo->init();
    EXPECT_TRUE(vexlo->is_initialized());
    EXPECT_EQ(1u, host->errors("[VX_AlreadyInitialized]: initialize_vexlo_systems in src/vexlo_systems.cpp:"));
    EXPECT_EQ(1u, host->errors("Vexlo Sound Engine initialization failed."));
    EXPECT_EQ(1u, host->errors("[VX_Fail]: init in src/vexlo_systems.cpp:"));
    EXPECT_EQ(1u, host->errors("Vexlo systems initialization failed!"));
    EXPECT_EQ(0u, host->prints("[Vexlo] Initialized Vexlo systems"));
    EXPECT_EQ(device, vexlo->get_systems().file_io_handler().get_hook().get_device_id());
    host->host->clear_log();
    vexlo->render_audio();
    EXPECT_EQ(0u, host->errors("")) << host->log_text();
    vexlo->shutdown();
    EXPECT_EQ(nullptr, VX::IVxStreamMgr::Get());
}

TEST_F(VexloLifeCycle, AFailingAuthoringConnectionIsPrintedAndIgnored) {
    AssertRecorder asserts;
    set_setting("vexlo/communication_settings/enable_authoring_connection", true);
    set_setting("vexlo/communication_settings/command_port", int64_t(24024));
    vexlo->init();
    EXPECT_TRUE(vexlo->is_initialized());
    EXPECT_EQ(1u, host->errors("[VX_InvalidParameter]: initialize_vexlo_systems in src/vexlo_systems.cpp:"));
    EXPECT_EQ(1u, host->errors("Comm initialization failed"));
    EXPECT_EQ(1u, host->prints("[Vexlo] Initialized Vexlo systems"));
    EXPECT_FALSE(VX::Comm::IsInitialized());
    vexlo->shutdown();
}

TEST_F(VexloLifeCycle, LocalOutputPrintsTheEnginesCodedMessages) {
    AssertRecorder asserts;
    set_setting("vexlo/common_user_settings/engine_logging", true);
    set_setting("vexlo/common_user_settings/load_init_bank_at_startup", true);
    set_setting("vexlo/common_user_settings/use_soundbank_names", false);
    vexlo->init();  // no Init bank in the project: the stream manager reports the failed open
    ASSERT_TRUE(vexlo->is_initialized());
    for (int i = 0; i < 10; ++i) vexlo->render_audio();
    // The monitor delivers on its own thread, at the latest when the engine stops.
    vexlo->shutdown();
    // The failed open, with the paths tried, is the one report of that bank.
    EXPECT_EQ(1u, host->errors("Cannot open file with file ID: 1355168291 in path(s): "
                               "res://GeneratedSoundBanks/iOS/English(US)/1355168291.bnk; "
                               "res://GeneratedSoundBanks/iOS/1355168291.bnk"))
        << host->log_text();
    EXPECT_EQ(0u, host->errors("Bank Load Failed")) << host->log_text();
    EXPECT_EQ(1u, host->errors("Vexlo monitor")) << host->log_text();
}

// Allocation failures injected one at a time through the start-up: every run either starts the
// engine or stops at one step with that step's message, and whatever started comes down again
// without a leak.
TEST_F(VexloLifeCycle, InjectedAllocationFailuresStopAtOneStep) {
    const char *step_messages[] = {
        "Initializing Low level IO failed.", "Vexlo Sound Engine initialization failed.",
        "Music Engine initialization failed.", "Spatial Audio initialization failed.",
    };
    // How many allocations a full start makes.
    VxUInt32 total = 0;
    {
        ScopedMemoryMgr memory(ScopedMemoryMgr::Hooks_Failing);
        vexlo->init();
        ASSERT_TRUE(vexlo->is_initialized());
        total = FailingMemHooks::AllocCalls();
        tear_down_everything(vexlo);
    }
    ASSERT_GT(total, 10u);
    std::set<std::string> seen;
    // Every call of a start is failed once: the engine's own threads allocate beside the start's
    // steps, so which call belongs to which step, and how many calls a start makes, move from run
    // to run: the walk goes on to twice the first count, so that the last steps are reached even
    // in a start that makes more calls than the first did (calls past a start's own end fail
    // nothing and the start succeeds). A step of a single call can still be stepped over when a
    // thread's call lands on it in each run that would have failed it, so a walk that missed a
    // step is taken again, at most three times.
    for (int walk = 0; walk < 3 && seen.size() < 4; ++walk)
    for (VxUInt32 n = 1; n <= 2 * total; ++n) {
        AssertRecorder asserts;
        host->host->clear_log();
        {
            ScopedMemoryMgr memory(ScopedMemoryMgr::Hooks_Failing);
            FailingMemHooks::FailOnCall(n);
            vexlo->init();
            FailingMemHooks::Disarm();
            const bool failed = host->errors("Vexlo systems initialization failed!") == 1;
            size_t messages = 0;
            for (const char *m : step_messages) {
                if (host->errors(m)) {
                    ++messages;
                    seen.insert(m);
                }
            }
            if (failed) {
                EXPECT_LE(messages, 1u) << n << "\n" << host->log_text();
                EXPECT_EQ(0u, host->prints("[Vexlo] Initialized Vexlo systems")) << n;
            } else {
                EXPECT_EQ(0u, messages) << n << "\n" << host->log_text();
                EXPECT_TRUE(vexlo->is_initialized()) << n;
            }
            tear_down_everything(vexlo);
        }
        // Term of the memory manager reports bytes still charged.
        for (const std::string &e : asserts.Expressions())
            EXPECT_EQ(std::string::npos, e.find("allocationSizes")) << n << ": " << e;
    }
    EXPECT_TRUE(seen.count("Music Engine initialization failed.")) << total;
    EXPECT_TRUE(seen.count("Spatial Audio initialization failed.")) << total;
    EXPECT_TRUE(seen.count("Initializing Low level IO failed.")) << total;
    EXPECT_TRUE(seen.count("Vexlo Sound Engine initialization failed.")) << total;
}

// A game that quits without Vexlo.shutdown(): as the library unloads, one warning says so and the
// engine is shut down, so that none of its modules reports what it still held.
TEST(VexloUnload, WithoutShutdownTheEngineStopsWithOneWarning) {
    TempProject project;
    project.install_addon();
    project.write("project.godot", "config_version=5\n\n[vexlo]\n\ncommon_user_settings/load_init_bank_at_startup=true\n"
                                   "common_user_settings/use_soundbank_names=true\n");
    // Banks written here (a cross build has no bank tool to write the demo's): the engine holds one
    // beside the Init bank when the library goes.
    const ToneBankIds demo = {VX::SoundEngine::GetIDFromString("Demo"), 6301, 6302,
                              VX::SoundEngine::GetIDFromString("Play_Tone"), 6304};
    const vxbank::Bytes init = BusTreeInitBank(VX::SoundEngine::GetIDFromString("Init"));
    const vxbank::Bytes game = BusTreeToneBank(demo, BusTree::kMaster, false);
    project.write("GeneratedSoundBanks/iOS/Init.bnk", std::string(init.begin(), init.end()));
    project.write("GeneratedSoundBanks/iOS/Demo.bnk", std::string(game.begin(), game.end()));
    ExtensionHost host(project);
    ASSERT_TRUE(host.load(ExtensionHost::FromManifest)) << host.host->last_load_error();
    host.call("init");
    ASSERT_TRUE(bool(host.call("is_initialized"))) << host.log_text();
    ASSERT_TRUE(bool(host.call("load_bank", {godot::String("Demo")}))) << host.log_text();
    host.host->clear_log();
    host.host->unload_extension();
    const std::vector<vexlo_host::LogEntry> log = host.host->log();
    ASSERT_EQ(1u, log.size()) << host.log_text();
    EXPECT_EQ(vexlo_host::LogEntry::WARNING, log[0].kind);
    EXPECT_EQ("Vexlo.shutdown() was not called before the extension unloaded: the engine is shut down now. Call it "
              "when the main scene leaves the tree (_exit_tree).",
              log[0].text);
}

// Scene nodes enter the tree before a script's _ready() starts the engine: their registrations
// wait for init() and are made by it, in their order, the listener becoming the default one; an
// object that left the tree first is not registered. Nothing is reported on the way.
TEST_F(VexloLifeCycle, RegistrationsBeforeInitAreMadeOnceItRuns) {
    godot::Object *emitter = host->host->instantiate("Node3D");
    godot::Object *listener = host->host->instantiate("Node3D");
    godot::Object *gone = host->host->instantiate("Node3D");
    EXPECT_TRUE(vexlo->register_game_obj(emitter, "Emitter"));
    EXPECT_TRUE(vexlo->register_listener(listener));
    EXPECT_TRUE(vexlo->register_game_obj(gone, "Gone"));
    EXPECT_TRUE(vexlo->unregister_game_obj(gone));
    const VxGameObjectID emitter_id = emitter->get_instance_id(), listener_id = listener->get_instance_id(),
                         gone_id = gone->get_instance_id();
    vexlo->init();
    ASSERT_TRUE(vexlo->is_initialized()) << host->log_text();
    // The registrations are commands: an audio pass that began after them has applied them.
    vexlo->render_audio();
    host->pace_frames_with_audio();
    host->host->run_frames(1);
    ASSERT_NE(nullptr, g_pRegistryMgr);
    EXPECT_TRUE(g_pRegistryMgr->IsGameObjectRegistered(emitter_id));
    EXPECT_TRUE(g_pRegistryMgr->IsGameObjectRegistered(listener_id));
    EXPECT_FALSE(g_pRegistryMgr->IsGameObjectRegistered(gone_id));
    const CVxConnectedListeners *defaults = CVxConnectedListeners::GetDefault();
    ASSERT_NE(nullptr, defaults);
    ASSERT_EQ(1u, defaults->GetListeners().Length());
    EXPECT_EQ(listener_id, defaults->GetListeners()[0]);
    EXPECT_EQ(0u, host->errors("")) << host->log_text();
    EXPECT_EQ(0u, host->warnings("")) << host->log_text();
    host->host->free_object(emitter);
    host->host->free_object(listener);
    host->host->free_object(gone);
}
