// The calls a game makes before and after init, through the library as Godot loads it.
#include "vxbank/VxbBankWriter.h"
#include <gtest/gtest.h>

#include "tests/extension/ExtensionFixture.h"

using namespace vxtest;

class VexloStates : public ::testing::Test {
protected:
    void SetUp() override {
        project.install_addon();
        host = std::make_unique<ExtensionHost>(project);
        ASSERT_TRUE(host->load(ExtensionHost::FromManifest)) << host->host->last_load_error();
    }
    TempProject project;
    std::unique_ptr<ExtensionHost> host;
};

TEST_F(VexloStates, BeforeInitTheEngineAnswersNotInitialized) {
    for (int frame = 0; frame < 3; ++frame) host->call("render_audio");
    // The same failure every frame is told once, its count with the next line.
    EXPECT_EQ(1u, host->errors("[VX_NotInitialized]: render_audio in src/vexlo_gdextension.cpp:")) << host->log_text();
    EXPECT_FALSE(bool(host->call("suspend", {false})));
    EXPECT_EQ(1u, host->errors("first. (repeated 2 more times)")) << host->log_text();
    EXPECT_FALSE(bool(host->call("wakeup_from_suspend")));
    EXPECT_EQ(1u, host->errors("[VX_NotInitialized]: suspend in"));
    EXPECT_EQ(1u, host->errors("[VX_NotInitialized]: wakeup_from_suspend in"));
    host->host->clear_log();
    host->call("shutdown");
    EXPECT_EQ(1u, host->errors("[VX_NotInitialized]: shutdown_vexlo_system in src/vexlo_systems.cpp:"));
    EXPECT_EQ(1u, host->errors("Unregister All GameObj failed."));
    EXPECT_EQ(0u, host->prints("[Vexlo] Shut down Vexlo systems"));
    host->call("release_kept_memory");  // before init: nothing to release, nothing reported
    EXPECT_EQ(0u, host->errors("release_kept_memory"));
    EXPECT_FALSE(bool(host->call("is_initialized")));
}

TEST_F(VexloStates, StartedEngineRendersSuspendsAndWakes) {
    host->call("init");
    ASSERT_TRUE(bool(host->call("is_initialized"))) << host->log_text();
    host->host->clear_log();
    for (int i = 0; i < 3; ++i) host->call("render_audio");
    EXPECT_TRUE(bool(host->call("suspend", {true})));
    EXPECT_TRUE(bool(host->call("wakeup_from_suspend")));
    // A memory warning's release while the engine runs: nothing to report, and it goes on rendering.
    host->call("release_kept_memory");
    host->call("render_audio");
    EXPECT_EQ(0u, host->errors("")) << host->log_text();
    host->call("shutdown");
    EXPECT_EQ(1u, host->prints("[Vexlo] Shut down Vexlo systems"));
    EXPECT_FALSE(bool(host->call("is_initialized")));
}

TEST_F(VexloStates, AnEmptyBasePathIsReportedAndStored) {
    host->call("init");
    ASSERT_TRUE(bool(host->call("is_initialized"))) << host->log_text();
    EXPECT_TRUE(bool(host->call("set_base_path", {godot::String()})));
    EXPECT_EQ(1u, host->warnings("VXASSERT: !base_path.is_empty()")) << host->log_text();
    host->call("set_current_language", {godot::String()});
    EXPECT_EQ(1u, host->warnings("VXASSERT: !language.is_empty()")) << host->log_text();
    host->call("shutdown");
}

namespace {
// An Init bank as the bank writer makes it.
std::string init_bank() {
    const vxbank::Bytes bytes = vxbank::BankWriter(1355168291u).Build();
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST_F(VexloStates, TheInitBankIsOpenedByItsIdOrItsName) {
    // Without the file, the open fails and is printed.
    project.write("project.godot",
                  "config_version=5\n\n[vexlo]\n\ncommon_user_settings/load_init_bank_at_startup=true\n"
                  "common_user_settings/use_soundbank_names=false\n");
    host.reset();
    host = std::make_unique<ExtensionHost>(project);
    ASSERT_TRUE(host->load(ExtensionHost::FromManifest)) << host->host->last_load_error();
    host->call("init");
    EXPECT_EQ(1u, host->errors("load_bank_id in src/vexlo_systems.cpp:")) << host->log_text();
    host->call("shutdown");

    // With the file named by the hash of "Init", under the platform folder.
    project.write("GeneratedSoundBanks/iOS/1355168291.bnk", init_bank());
    host->host->clear_log();
    host->call("init");
    EXPECT_EQ(0u, host->errors("")) << host->log_text();
    host->call("shutdown");

    // By name: "Init.bnk".
    project.write("project.godot",
                  "config_version=5\n\n[vexlo]\n\ncommon_user_settings/load_init_bank_at_startup=true\n"
                  "common_user_settings/use_soundbank_names=true\n");
    host.reset();
    host = std::make_unique<ExtensionHost>(project);
    ASSERT_TRUE(host->load(ExtensionHost::FromManifest)) << host->host->last_load_error();
    host->call("init");
    EXPECT_EQ(1u, host->errors("load_bank in src/vexlo_systems.cpp:")) << host->log_text();
    host->call("shutdown");
    project.write("GeneratedSoundBanks/iOS/Init.bnk", init_bank());
    host->host->clear_log();
    host->call("init");
    EXPECT_EQ(0u, host->errors("")) << host->log_text();
    host->call("shutdown");
}
