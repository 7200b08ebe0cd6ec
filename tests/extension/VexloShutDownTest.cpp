// Vexlo.shutdown() while a voice still plays, through vexlo-host as a game runs it (the extension
// loaded from its manifest, the device in pump mode, the engine's audio thread): banks laid out as
// a project's (an Init bank with its settings chunks, its audio device and bus tree; a game bank
// whose tone is routed to a bus by its ID), the voice on the master bus, a child bus or an aux
// bus, with the banks loaded or the game's or the Init bank unloaded first. The host exits
// cleanly (a crash in the shut-down is a failed run; the sanitizer build's leak check fails it
// too), and the device played the tone: 440 Hz at -12.0 dBFS (0.5 panned to the centre of a
// stereo output gives 0.5 x sqrt(1/2) a channel, an RMS of 0.25).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "soundengine/VxSoundEngine.h"
#include "support/BusTreeBanks.h"
#include "tests/extension/ExtensionFixture.h"

using namespace vxtest;

namespace {

std::string AsText(const vxbank::Bytes &in_b) { return std::string(in_b.begin(), in_b.end()); }

// Runs a command line; its exit status (-1 when it did not exit, e.g. killed by a signal) and its
// output, stdout and stderr together.
int run_captured(const std::string &in_command, std::string &out_text) {
    out_text.clear();
    FILE *p = popen((in_command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out_text.append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Case {
    const char *what;
    uint32_t bus;
    bool send;
    const char *before_shutdown;  // scenario lines run after the frames, before the shut-down
};

void PrintTo(const Case &in_case, std::ostream *out_stream) { *out_stream << in_case.what; }

class VexloShutDown : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        project.install_addon();
        project.write("project.godot", "config_version=5\n\n[vexlo]\n\n"
                                       "common_user_settings/base_path=\"res://GeneratedSoundBanks\"\n"
                                       "common_user_settings/load_init_bank_at_startup=true\n"
                                       "common_user_settings/use_soundbank_names=true\n");
        const ToneBankIds game = {VX::SoundEngine::GetIDFromString("Game"), 6201, 6202,
                                  VX::SoundEngine::GetIDFromString("Play_Tone"), 6204};
        project.write("GeneratedSoundBanks/iOS/Init.bnk", AsText(BusTreeInitBank(VX::SoundEngine::GetIDFromString("Init"))));
        project.write("GeneratedSoundBanks/iOS/Game.bnk", AsText(BusTreeToneBank(game, GetParam().bus, GetParam().send)));
    }
    TempProject project;
};

TEST_P(VexloShutDown, WhileAVoicePlaysExitsCleanlyAfterTheToneWasHeard) {
    const std::string scenario = std::string("call Vexlo init\n"
                                             "expect_call true Vexlo is_initialized\n"
                                             "new Player Node3D root\n"
                                             "expect_call true Vexlo load_bank \"Game\"\n"
                                             "expect_call true Vexlo register_game_obj @Player \"Player\"\n"
                                             "expect_call 1 Vexlo post_event \"Play_Tone\" @Player\n"
                                             "hook Vexlo render_audio\n"
                                             "frames 20\n"
                                             "expect_no_errors\n") +
                                 GetParam().before_shutdown +
                                 "call Vexlo shutdown\n"
                                 "expect_print [Vexlo] Shut down Vexlo systems\n"
                                 "expect_call false Vexlo is_initialized\n"
                                 "expect_no_errors\n";
    project.write("shutdown.scenario", scenario);
    std::string out;
    const int status = run_captured("cd '" + project.dir() + "' && " + std::string(VEXLO_HOST_EXE) +
                                            " --extension res://addons/vexlo/vexlo.gdextension --project '" + project.dir() +
                                            "' --audio-out '" + project.dir() + "/heard.wav' '" + project.dir() +
                                            "/shutdown.scenario'",
                                    out);
    EXPECT_EQ(0, status) << out;
    EXPECT_NE(std::string::npos, out.find("scenario passed")) << out;
    const size_t heard = out.find("audio-out: ");
    ASSERT_NE(std::string::npos, heard) << out;
    const std::string line = out.substr(heard, out.find('\n', heard) - heard);
    EXPECT_NE(std::string::npos, line.find("level -12.0 dBFS RMS")) << line;
    EXPECT_NE(std::string::npos, line.find("frequency 440.0 Hz")) << line;
}

const Case kCases[] = {
    {"MasterBus", BusTree::kMaster, false, ""},
    {"ChildBus", BusTree::kChild, false, ""},
    {"AuxBus", BusTree::kAux, true, ""},
    {"MasterBusAfterUnloadingTheGameBank", BusTree::kMaster, false, "expect_call true Vexlo unload_bank \"Game\"\n"},
    {"ChildBusAfterUnloadingTheInitBank", BusTree::kChild, false, "expect_call true Vexlo unload_bank \"Init\"\nframes 2\n"},
};

INSTANTIATE_TEST_SUITE_P(Routings, VexloShutDown, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &in_info) { return std::string(in_info.param.what); });

} // namespace
