// Result names, the failed-result line, the assert hook and the monitor's local output, as a
// Godot user reads them in the output.
#include <gtest/gtest.h>

#include <string>

#include "extension/src/vexlo_error.h"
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
    const std::vector<LogEntry> entries = log();
    ASSERT_EQ(3u, entries.size());
    for (const LogEntry &e : entries) EXPECT_EQ(LogEntry::ERROR, e.kind);
    EXPECT_EQ("[VX_Fail]: init in src/vexlo_gdextension:12. Vexlo systems initialization failed!", entries[0].text);
    // An empty message leaves the period and the blank after the line number.
    EXPECT_EQ("[VX_NotInitialized]: render_audio in src/vexlo_gdextension:40. ", entries[1].text);
    EXPECT_EQ("[Unknown Error]: f in x.cpp:1. d\xC3\xA9j\xC3\xA0", entries[2].text);
}

TEST_F(VexloReport, AssertHookWarnsAndWritesStandardError) {
    ::testing::internal::CaptureStderr();
    VexloAssertHook("count < 4", "engine/x/VxThing.cpp", 77);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("VXASSERT: count < 4")) << err;
    const std::vector<LogEntry> entries = log();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(LogEntry::WARNING, entries[0].kind);
    // Godot prints the four arguments one after another.
    EXPECT_EQ("VXASSERT: count < 4VexloAssertHookengine/x/VxThing.cpp77", entries[0].text);
}

TEST_F(VexloReport, LocalOutputPrintsCodedMessagesAtAnyLevel) {
    struct Case {
        int code;
        VX::Monitor::ErrorLevel level;
        const char *message;
        bool printed;
    } cases[] = {
        {0, VX::Monitor::ErrorLevel_Message, "a plain message", false},
        {0, VX::Monitor::ErrorLevel_Error, "an error without a code", false},
        {201, VX::Monitor::ErrorLevel_Error, "Sound Engine was already initialized.", true},
        {12, VX::Monitor::ErrorLevel_Message, "coded message", true},
        {3, VX::Monitor::ErrorLevel_Error, "caf\xC3\xA9", true},
    };
    size_t expected = 0;
    for (const Case &c : cases) {
        LocalOutput(static_cast<VX::Monitor::ErrorCode>(c.code), c.message, c.level, 0, 0);
        if (c.printed) ++expected;
        const std::vector<LogEntry> entries = log();
        ASSERT_EQ(expected, entries.size()) << c.message;
        if (c.printed) {
            EXPECT_EQ(LogEntry::ERROR, entries.back().kind);
            EXPECT_EQ(std::string(c.message) + "Vexlo monitor0", entries.back().text);
        }
    }
}
