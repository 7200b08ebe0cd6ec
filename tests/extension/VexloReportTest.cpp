// Result names, the failed-result line, the assert hook and the monitor's local output, as a
// Godot user reads them in the output.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "extension/src/vexlo_error.h"
#include "soundengine/VxSoundEngine.h"
#include "support/BusTreeBanks.h"
#include "tests/extension/ExtensionFixture.h"

using namespace vxtest;
using vexlo_host::LogEntry;

TEST(VexloResultNames, NamedAndUnnamedValues) {
    struct Case {
        int value;
        const char *name;
    } cases[] = {
        {0, "VX_NotImplemented"}, {1, "VX_Success"}, {2, "VX_Fail"}, {5, "VX_AlreadyConnected"}, {7, "VX_InvalidFile"},
        {31, "VX_InvalidParameter"}, {52, "VX_InsufficientMemory"}, {66, "VX_FileNotFound"},
        {98, "VX_ACP_Error"}, {101, "VX_AlreadyInitialized"}, {102, "VX_NotInitialized"},
        {104, "VX_UnknownFileError"}, {109, "VX_InvalidState"},
        // Values without a name.
        {6, "Unknown Error"}, {10, "Unknown Error"}, {13, "Unknown Error"}, {18, "Unknown Error"},
        {30, "Unknown Error"}, {42, "Unknown Error"}, {55, "Unknown Error"}, {62, "Unknown Error"},
        {65, "Unknown Error"}, {70, "Unknown Error"}, {110, "Unknown Error"}, {-1, "Unknown Error"},
        {100000, "Unknown Error"},
    };
    for (const Case &c : cases) EXPECT_STREQ(c.name, vexlo_error_string(static_cast<VXRESULT>(c.value))) << c.value;
    // 78 values carry a name.
    int named = 0;
    for (int v = -5; v < 200; ++v)
        if (std::string(vexlo_error_string(static_cast<VXRESULT>(v))) != "Unknown Error") ++named;
    EXPECT_EQ(78, named);
}

class VexloReport : public ::testing::Test {
protected:
    TempProject project;
    ExtensionHost host{project};
    std::vector<LogEntry> log() const { return host.host->log(); }
};

TEST_F(VexloReport, CheckErrorPrintsOnlyFailures) {
    EXPECT_TRUE(check_error(VX_Success, "init", "src/vexlo_gdextension", 12, "never printed"));
    EXPECT_TRUE(log().empty());

    EXPECT_FALSE(check_error(VX_Fail, "init", "src/vexlo_gdextension", 12, "Vexlo systems initialization failed!"));
    EXPECT_FALSE(check_error(VX_NotInitialized, "render_audio", "src/vexlo_gdextension", 40, godot::String()));
    EXPECT_FALSE(check_error(static_cast<VXRESULT>(6), "f", "x.cpp", 1, godot::String::utf8("d\xC3\xA9j\xC3\xA0")));
    EXPECT_FALSE(check_error(VX_Fail, "suspend", "src/vexlo_gdextension", 50, godot::String()));
    EXPECT_FALSE(check_error(VX_NotInitialized, "post_event", "src/vexlo_script_api", 60, "Event 'Jump'."));
    const std::vector<LogEntry> entries = log();
    ASSERT_EQ(5u, entries.size());
    for (const LogEntry &e : entries) EXPECT_EQ(LogEntry::ERROR, e.kind);
    EXPECT_EQ("[VX_Fail]: init in src/vexlo_gdextension:12. Vexlo systems initialization failed!", entries[0].text);
    // The engine not running says what to do, after the call's own words when it has some.
    EXPECT_EQ("[VX_NotInitialized]: render_audio in src/vexlo_gdextension:40. The sound engine is not running: call "
              "Vexlo.init() first.",
              entries[1].text);
    EXPECT_EQ("[Unknown Error]: f in x.cpp:1. d\xC3\xA9j\xC3\xA0", entries[2].text);
    // An empty message leaves the period and the blank after the line number.
    EXPECT_EQ("[VX_Fail]: suspend in src/vexlo_gdextension:50. ", entries[3].text);
    EXPECT_EQ("[VX_NotInitialized]: post_event in src/vexlo_script_api:60. Event 'Jump'. The sound engine is not "
              "running: call Vexlo.init() first.",
              entries[4].text);
}

// A failure the game repeats every frame is one line, then one more with its count once a frame
// passes without it or another line comes; a line after its count is printed anew.
TEST_F(VexloReport, AFailureRepeatedEveryFrameIsPrintedOnceWithItsCount) {
    vexlo_flush_repeats();
    host.host->clear_log();
    const std::string unknown = "[VX_Fail]: set_position in src/x.cpp:9. Unknown object.";
    for (int frame = 0; frame < 180; ++frame) {
        EXPECT_FALSE(check_error(VX_Fail, "set_position", "src/x.cpp", 9, "Unknown object."));
        vexlo_end_of_frame();
    }
    ASSERT_EQ(1u, log().size());
    EXPECT_EQ(unknown, log()[0].text);
    vexlo_end_of_frame();  // a frame without it
    ASSERT_EQ(2u, log().size()) << host.log_text();
    EXPECT_EQ(LogEntry::ERROR, log()[1].kind);
    EXPECT_EQ(unknown + " (repeated 179 more times)", log()[1].text);
    vexlo_end_of_frame();
    EXPECT_EQ(2u, log().size());
    // Printed anew; twice in one frame is two failed calls, both told; in the next frame it is
    // counted, and another line ends its run at once.
    check_error(VX_Fail, "set_position", "src/x.cpp", 9, "Unknown object.");
    check_error(VX_Fail, "set_position", "src/x.cpp", 9, "Unknown object.");
    vexlo_end_of_frame();
    check_error(VX_Fail, "set_position", "src/x.cpp", 9, "Unknown object.");
    check_error(VX_Fail, "post_event", "src/x.cpp", 12, "Other.");
    const std::vector<LogEntry> entries = log();
    ASSERT_EQ(6u, entries.size()) << host.log_text();
    EXPECT_EQ(unknown, entries[2].text);
    EXPECT_EQ(unknown, entries[3].text);
    EXPECT_EQ(unknown + " (repeated 1 more times)", entries[4].text);
    EXPECT_EQ("[VX_Fail]: post_event in src/x.cpp:12. Other.", entries[5].text);
    // The engine's messages alike; the engine stopping prints the count.
    for (int frame = 0; frame < 3; ++frame) {
        LocalOutput(static_cast<VX::Monitor::ErrorCode>(57), "Unknown/Dead game object ID", VX::Monitor::ErrorLevel_Error, 0, 0);
        vexlo_end_of_frame();
    }
    vexlo_flush_repeats();
    ASSERT_EQ(8u, log().size()) << host.log_text();
    EXPECT_EQ("Vexlo monitor: Unknown/Dead game object ID", log()[6].text);
    EXPECT_EQ("Vexlo monitor: Unknown/Dead game object ID (repeated 2 more times)", log()[7].text);
}

TEST_F(VexloReport, AssertHookWarnsOnceAtThePlaceAndEndsItsLine) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    VexloAssertHook("count < 4", "/src/game/engine/x/VxThing.cpp", 77);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The same text on standard error, as a line of its own; no stack unless asked for.
    EXPECT_NE(std::string::npos, err.find("VXASSERT: count < 4\n")) << err;
    EXPECT_EQ(std::string::npos, out.find("[0] ")) << out;
    const std::vector<LogEntry> entries = log();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(LogEntry::WARNING, entries[0].kind);
    EXPECT_EQ("VXASSERT: count < 4", entries[0].text);
    EXPECT_EQ("VexloAssertHook", entries[0].function);
    EXPECT_EQ("VxThing.cpp", entries[0].file);
    EXPECT_EQ(77, entries[0].line);
}

TEST(VexloSourcePath, NamesTheFileAsGodotPrintsIt) {
    struct Case {
        const char *path;
        const char *printed;
    } cases[] = {
        {"/work/vexlo/extension/src/vexlo_script_api.cpp", "src/vexlo_script_api.cpp"},
        {"../../extension/src/scene/vx_event_3d.cpp", "src/scene/vx_event_3d.cpp"},
        {"extension/src/vexlo_systems.cpp", "src/vexlo_systems.cpp"},
        {"/home/my_extension/src/x.cpp", "x.cpp"},
        {"/work/vexlo/engine/bank/VxBankMgr.cpp", "VxBankMgr.cpp"},
        {"VxThing.cpp", "VxThing.cpp"},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_STREQ(c.printed, vexlo_source_path(c.path)) << c.path;
}

TEST_F(VexloReport, LocalOutputPrintsCodedMessagesByTheirLevel) {
    struct Case {
        int code;
        VX::Monitor::ErrorLevel level;
        const char *message;
        bool printed;
        LogEntry::Kind kind;
    } cases[] = {
        {0, VX::Monitor::ErrorLevel_Message, "a plain message", false, LogEntry::PRINT},
        {0, VX::Monitor::ErrorLevel_Error, "an error without a code", false, LogEntry::ERROR},
        {201, VX::Monitor::ErrorLevel_Error, "Sound Engine was already initialized.", true, LogEntry::ERROR},
        {12, VX::Monitor::ErrorLevel_Message, "Audio thread suspended. Audio output will be silent.", true,
         LogEntry::PRINT},
        {3, VX::Monitor::ErrorLevel_Error, "caf\xC3\xA9", true, LogEntry::ERROR},
    };
    size_t expected = 0;
    for (const Case &c : cases) {
        LocalOutput(static_cast<VX::Monitor::ErrorCode>(c.code), c.message, c.level, 0, 0);
        if (c.printed) ++expected;
        const std::vector<LogEntry> entries = log();
        ASSERT_EQ(expected, entries.size()) << c.message;
        if (c.printed) {
            EXPECT_EQ(c.kind, entries.back().kind) << c.message;
            // The message alone after its source: nothing glued after it.
            EXPECT_EQ("Vexlo monitor: " + std::string(c.message), entries.back().text);
        }
    }
}

// A call that causes more error messages than its line carries loses none of them: the first
// sixteen are its reasons, the others are printed as they come.
TEST_F(VexloReport, ACallsReasonsPastItsLinesShareArePrintedNotLost) {
    constexpr int kMessages = 20;
    godot::String reasons;
    {
        VexloCallReasons why;
        for (int i = 0; i < kMessages; ++i)
            LocalOutput(VX::Monitor::ErrorCode_BankLoadFailed, ("reason " + std::to_string(i)).c_str(),
                        VX::Monitor::ErrorLevel_Error, 0, 0);
        reasons = why.reasons();
    }
    const std::string line = reasons.utf8().get_data();
    std::string printed;
    for (const LogEntry &e : log()) printed += e.text + "\n";
    for (int i = 0; i < kMessages; ++i) {
        const std::string text = "reason " + std::to_string(i);
        const bool onLine = line.find(text + ".") != std::string::npos;
        const bool alone = printed.find("Vexlo monitor: " + text + "\n") != std::string::npos;
        EXPECT_NE(onLine, alone) << text << " on the line: " << onLine << ", printed: " << alone;
        EXPECT_EQ(i < 16, onLine) << text;
    }
}

// The line of in_file (from the extension's folder) holding in_text, first at or after the line
// holding in_anchor; 0 when there is none.
int source_line(const std::string &in_file, const std::string &in_anchor, const std::string &in_text) {
    std::ifstream in(std::string(VEXLO_SOURCE_DIR) + "/extension/" + in_file);
    std::string line;
    bool anchored = false;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.find(in_anchor) != std::string::npos) anchored = true;
        if (anchored && line.find(in_text) != std::string::npos) return n;
    }
    return 0;
}

// Through the library as Godot loads it: each report names the file and line of the call that
// failed, and a failed check before the engine starts is one warning at its place, its stack
// printed only when the project's debug setting asks.
class VexloReportPlace : public ::testing::Test {
protected:
    void start(const std::string &settings = std::string()) {
        project.install_addon();
        project.write("project.godot", "config_version=5\n\n[vexlo]\n\n" + settings);
        host = std::make_unique<ExtensionHost>(project);
        ASSERT_TRUE(host->load(ExtensionHost::FromManifest)) << host->host->last_load_error();
    }
    const LogEntry *first(LogEntry::Kind kind) const {
        log_copy = host->host->log();
        for (const LogEntry &e : log_copy)
            if (e.kind == kind) return &e;
        return nullptr;
    }
    TempProject project;
    std::unique_ptr<ExtensionHost> host;
    mutable std::vector<LogEntry> log_copy;
};

TEST_F(VexloReportPlace, AFailureNamesTheFileAndLineOfItsCall) {
    start();
    struct Case {
        const char *method;
        std::vector<godot::Variant> args;
        const char *file;
        const char *anchor;
        const char *text;
    } cases[] = {
        {"render_audio", {}, "src/vexlo_gdextension.cpp", "void Vexlo::render_audio", "\"render_audio\""},
        {"suspend", {false}, "src/vexlo_gdextension.cpp", "bool Vexlo::suspend", "\"suspend\""},
        {"unload_bank", {godot::String("Demo")}, "src/vexlo_script_api.cpp", "bool Vexlo::unload_bank(", "\"unload_bank\""},
        {"shutdown", {}, "src/vexlo_systems.cpp", "bool VexloSystems::shutdown_vexlo_system", "UnregisterAllGameObj"},
    };
    for (const Case &c : cases) {
        host->host->clear_log();
        host->call(c.method, c.args);
        const LogEntry *e = first(LogEntry::ERROR);
        ASSERT_NE(nullptr, e) << c.method << "\n" << host->log_text();
        const int line = source_line(c.file, c.anchor, c.text);
        ASSERT_NE(0, line) << c.file << " " << c.text;
        EXPECT_NE(std::string::npos, e->text.find(std::string(" in ") + c.file + ":" + std::to_string(line) + ". "))
            << c.method << " should name " << c.file << ":" << line << "\n" << e->text;
    }
}

TEST_F(VexloReportPlace, AFailedCheckIsOneWarningAndItsStackOnlyOnRequest) {
    for (bool stack : {false, true}) {
        SCOPED_TRACE(stack ? "with vexlo/debug/assert_stack_trace" : "by default");
        start(stack ? "debug/assert_stack_trace=true\n" : "");
        ::testing::internal::CaptureStdout();
        host->call("register_game_obj", {godot::Variant(), godot::String("x")});
        const std::string out = ::testing::internal::GetCapturedStdout();
        const LogEntry *w = first(LogEntry::WARNING);
        ASSERT_NE(nullptr, w) << host->log_text();
        EXPECT_EQ("VXASSERT: game_object", w->text);
        EXPECT_EQ("src/vexlo_script_api.cpp", w->file);
        EXPECT_EQ(source_line("src/vexlo_script_api.cpp", "bool Vexlo::register_game_obj", "VEXLO_CHECK(game_object"),
                  w->line);
        EXPECT_EQ(std::string::npos, out.find("Assertion Failed!")) << out;
        EXPECT_EQ(stack, out.find("[0] ") != std::string::npos) << out;
        host.reset();
    }
}

// The words after a report's place: each failure says why, and what to do where there is something
// to do. "LINE" stands for the reporting line of the file.
TEST_F(VexloReportPlace, AFailureCarriesItsReason) {
    struct Case {
        const char *what;
        bool initialized;
        const char *method;
        std::vector<godot::Variant> args;
        const char *expected;
    } cases[] = {
        {"a bank before init", false, "load_bank", {godot::String("Init")},
         "[VX_NotInitialized]: load_bank in src/vexlo_systems.cpp:LINE. The sound engine is not running: call "
         "Vexlo.init() first."},
        {"a bank by ID before init", false, "load_bank_id", {int64_t(1355168291)},
         "[VX_NotInitialized]: load_bank_id in src/vexlo_systems.cpp:LINE. The sound engine is not running: call "
         "Vexlo.init() first."},
        {"a bank name leaving the banks folder", true, "load_bank", {godot::String("../secret")},
         "[VX_InvalidParameter]: load_bank in src/vexlo_systems.cpp:LINE. Bank '../secret' not loaded: the name "
         "'../secret.bnk' is refused: a name must stay inside the banks folder (no '..' part, no leading '/', no "
         "'res://' or other scheme)."},
        {"a bank name with a scheme", true, "load_bank", {godot::String("user://stolen")},
         "[VX_InvalidParameter]: load_bank in src/vexlo_systems.cpp:LINE. Bank 'user://stolen' not loaded: the name "
         "'user://stolen.bnk' is refused: a name must stay inside the banks folder (no '..' part, no leading '/', no "
         "'res://' or other scheme)."},
        {"a bank that is not there", true, "load_bank", {godot::String("Missing")},
         "[VX_UnknownFileError]: load_bank in src/vexlo_systems.cpp:LINE. Bank 'Missing' not loaded: no such file in "
         "res://GeneratedSoundBanks/iOS/English(US)/, and no such file in res://GeneratedSoundBanks/iOS/."},
        // The monitor's reasons, with engine logging off as by default.
        {"a bank whose bus is in no loaded Init bank", true, "load_bank", {godot::String("Game")},
         "[VX_InitBankNotLoaded]: load_bank in src/vexlo_systems.cpp:LINE. Bank 'Game' not loaded: HIRC record 1 of 3, "
         "a sound (type 2) of ID 6201, refused: VX_InitBankNotLoaded, its reader refused it. Output bus 5101 not "
         "found. Make sure that the Init bank is loaded first."},
        {"a bank cut short", true, "load_bank", {godot::String("Short")},
         "[VX_BankReadError]: load_bank in src/vexlo_systems.cpp:LINE. Bank Load Failed: Short.bnk "
         "(res://GeneratedSoundBanks/iOS/Short.bnk)."},
        {"a bank that is not loaded", true, "unload_bank", {godot::String("Game")},
         "[VX_UnknownBankID]: unload_bank in src/vexlo_script_api.cpp:LINE. Unload bank failed, requested bank was "
         "not found: Game.bnk."},
    };
    const ToneBankIds game = {VX::SoundEngine::GetIDFromString("Game"), 6201, 6202,
                              VX::SoundEngine::GetIDFromString("Play_Tone"), 6204};
    const vxbank::Bytes routed = BusTreeToneBank(game, BusTree::kChild, false, 0.1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        project.write("GeneratedSoundBanks/iOS/Game.bnk", std::string(routed.begin(), routed.end()));
        project.write("GeneratedSoundBanks/iOS/Short.bnk", std::string(routed.begin(), routed.begin() + 40));
        if (c.initialized) host->call("init");
        host->call(c.method, c.args);
        std::string expected = c.expected;
        const size_t at = expected.find("LINE");
        const LogEntry *e = first(LogEntry::ERROR);
        ASSERT_NE(nullptr, e) << host->log_text();
        // The line is the report's own (another test pins it); the words around it are the point.
        const size_t digits = e->text.find(".cpp:") + 5;
        expected.replace(at, 4, e->text.substr(digits, e->text.find('.', digits) - digits));
        EXPECT_EQ(expected, e->text) << host->log_text();
        if (c.initialized) host->call("shutdown");
        host.reset();
    }
}

// A post before the engine runs says so, not that the event is misspelt; the same post once it
// runs says the engine does not know the event, with the monitor's words.
TEST_F(VexloReportPlace, APostSaysWhyItFailed) {
    start();
    godot::Object *node = host->host->instantiate("Node3D");
    const std::string id = std::to_string(int64_t(node->get_instance_id()));
    host->call("post_event", {godot::String("Jump"), godot::Variant(node)});
    const LogEntry *e = first(LogEntry::ERROR);
    ASSERT_NE(nullptr, e) << host->log_text();
    EXPECT_EQ(0u, e->text.find("[VX_NotInitialized]: post_event in src/vexlo_script_api.cpp:")) << e->text;
    EXPECT_NE(std::string::npos, e->text.find(". Failed to post Event: Jump on Game Object: " + id +
                                              ". The sound engine is not running: call Vexlo.init() first."))
        << e->text;
    host->call("init");
    host->host->clear_log();
    host->call("post_event_id", {int64_t(4077), godot::Variant(node)});
    e = first(LogEntry::ERROR);
    ASSERT_NE(nullptr, e) << host->log_text();
    EXPECT_EQ(0u, e->text.find("[VX_IDNotFound]: post_event_id in src/vexlo_script_api.cpp:")) << e->text;
    EXPECT_NE(std::string::npos, e->text.find(". Failed to post Event with ID: 4077 on Game Object: " + id +
                                              ". Event ID not found"))
        << e->text;
    host->call("shutdown");
    host->host->free_object(node);
}
