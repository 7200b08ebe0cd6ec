// The Godot file I/O hook, run in-process under the host's FileAccess: the folder layout under
// the base path, refused names, transfers, closes and the device description; and one bank read
// end to end through the stream manager.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "extension/src/vx_file_io_handler_godot.h"
#include "memory/VxMemoryMgr.h"
#include "stream/IVxStreamMgr.h"
#include "stream/VxStreamMgr.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"
#include "tests/extension/ExtensionFixture.h"

using namespace vxtest;
using godot::String;

namespace {

std::string utf8(const String &s) { return s.utf8().get_data(); }

VxUInt64 streaming_bytes() {
    VX::MemoryMgr::CategoryStats stats;
    VX::MemoryMgr::GetCategoryStats(VxMemID_Streaming, stats);
    return stats.uUsed;
}

struct Completion {
    int calls = 0;
    VXRESULT result = VX_NotImplemented;
    static void callback(VxAsyncIOTransferInfo *info, VXRESULT result) {
        Completion *self = static_cast<Completion *>(info->pCookie);
        self->calls++;
        self->result = result;
    }
};

VxAsyncIOTransferInfo transfer(void *buffer, VxUInt32 size, VxUInt64 position, Completion &done) {
    VxAsyncIOTransferInfo info{};
    info.uFilePosition = position;
    info.uBufferSize = size;
    info.uRequestedSize = size;
    info.pBuffer = buffer;
    info.pCallback = &Completion::callback;
    info.pCookie = &done;
    return info;
}

class GodotIOHook : public ::testing::Test {
protected:
    void SetUp() override {
        project.write("GeneratedSoundBanks/iOS/1355168291.bnk", std::string("INITBANK-0123456789"));
        host = std::make_unique<ExtensionHost>(project);
        hook.set_base_path("res://GeneratedSoundBanks/iOS/");
        hook.set_language_folder("English(US)");
    }
    void TearDown() override { host.reset(); }

    std::string resolve(const VxFileOpenData &open_data, VXRESULT *r_result = nullptr) {
        String path;
        VXRESULT result = hook.resolve_path(open_data, path);
        if (r_result) *r_result = result;
        return utf8(path);
    }

    TempProject project;
    std::unique_ptr<ExtensionHost> host;
    ScopedMemoryMgr memory;
    VxIOHookGodot hook;
};

} // namespace

TEST_F(GodotIOHook, LayoutUnderTheBasePath) {
    struct Case {
        const char *what;
        const char *name;  // null: by ID
        VxFileID id;
        bool has_flags;
        VxUInt32 company;
        VxUInt32 codec;
        bool language;
        VxOpenMode mode;
        const char *expected;
    };
    const std::string base = "res://GeneratedSoundBanks/iOS/";
    const Case cases[] = {
        {"Init bank by ID", nullptr, 1355168291u, true, 0, 0, false, VX_OpenModeRead, "1355168291.bnk"},
        {"language bank by ID", nullptr, 42, true, 0, 0, true, VX_OpenModeRead, "English(US)/42.bnk"},
        {"media by ID", nullptr, 123, true, 0, 4, false, VX_OpenModeRead, "Media/123.vxm"},
        {"language media by ID", nullptr, 123, true, 0, 4, true, VX_OpenModeRead, "Media/English(US)/123.vxm"},
        {"external source by ID", nullptr, 123, true, 1, 4, false, VX_OpenModeRead, "123.vxm"},
        {"bank-event codec is media", nullptr, 7, true, 0, 30, false, VX_OpenModeRead, "Media/7.vxm"},
        {"bank-bus codec is media", nullptr, 7, true, 0, 31, false, VX_OpenModeRead, "Media/7.vxm"},
        {"other company by ID", nullptr, 9, true, 5, 0, false, VX_OpenModeRead, "9"},
        {"bank by name", "Music.bnk", VX_INVALID_FILE_ID, true, 0, 0, false, VX_OpenModeRead, "Music.bnk"},
        {"language bank by name", "Voices.bnk", VX_INVALID_FILE_ID, true, 0, 0, true, VX_OpenModeRead,
         "English(US)/Voices.bnk"},
        {"media by name", "x.vxm", VX_INVALID_FILE_ID, true, 0, 4, false, VX_OpenModeRead, "Media/x.vxm"},
        {"name in a sub-folder", "sub/Music.bnk", VX_INVALID_FILE_ID, true, 0, 0, false, VX_OpenModeRead,
         "sub/Music.bnk"},
        {"no flags", "plain.bin", VX_INVALID_FILE_ID, false, 0, 0, false, VX_OpenModeRead, "plain.bin"},
        {"write by name", "capture.prof", VX_INVALID_FILE_ID, true, 0, 0, true, VX_OpenModeWrite, "capture.prof"},
        {"write by ID", nullptr, 77, true, 0, 0, true, VX_OpenModeWriteOverwrite, "77"},
    };
    for (const Case &c : cases) {
        VxFileSystemFlags flags(c.company, c.codec, 0, nullptr, c.language);
        VxFileOpenData open_data;
        open_data.pszFileName = c.name;
        open_data.fileID = c.id;
        open_data.pFlags = c.has_flags ? &flags : nullptr;
        open_data.eOpenMode = c.mode;
        VXRESULT result;
        EXPECT_EQ(base + c.expected, resolve(open_data, &result)) << c.what;
        EXPECT_EQ(VX_Success, result) << c.what;
    }
}

// Names come from scripts and from bank content; none may leave the bank folder.
TEST_F(GodotIOHook, NamesThatLeaveTheBankFolderAreRefused) {
    const char *refused[] = {"/etc/passwd", "../secret.bnk", "a/../../x.bnk", "..", "sub/..", "res://other.bnk",
                             "user://save.bnk", "C:\\x.bnk", "\\server\\x.bnk", "a\\..\\..\\x.bnk"};
    project.write("secret.bnk", "SECRET");
    for (const char *name : refused) {
        VxFileSystemFlags flags(0, 0, 0, nullptr, false);
        VxFileOpenData open_data(name, VX_OpenModeRead, &flags);
        VXRESULT result;
        EXPECT_EQ("", resolve(open_data, &result)) << name;
        EXPECT_EQ(VX_InvalidParameter, result) << name;
        VxFileDesc *desc = reinterpret_cast<VxFileDesc *>(1);
        EXPECT_EQ(VX_InvalidParameter, hook.open(open_data, desc)) << name;
        EXPECT_EQ(nullptr, desc) << name;
    }
    // Dots inside a name are ordinary characters.
    VxFileSystemFlags flags(0, 0, 0, nullptr, false);
    VxFileOpenData dotted("a..b.bnk", VX_OpenModeRead, &flags);
    EXPECT_EQ("res://GeneratedSoundBanks/iOS/a..b.bnk", resolve(dotted));
    // A language folder that climbs out is refused for language-specific files only.
    hook.set_language_folder("../..");
    VxFileSystemFlags language(0, 0, 0, nullptr, true);
    VxFileOpenData by_id(5, VX_OpenModeRead, &language);
    VXRESULT result;
    EXPECT_EQ("", resolve(by_id, &result));
    EXPECT_EQ(VX_InvalidParameter, result);
    VxFileOpenData plain(5, VX_OpenModeRead, &flags);
    EXPECT_EQ("res://GeneratedSoundBanks/iOS/5.bnk", resolve(plain));
    EXPECT_EQ(0u, streaming_bytes());
}

TEST_F(GodotIOHook, OpenReadsAndClosesAFile) {
    VxFileSystemFlags flags(0, 0, 0, nullptr, false);
    VxFileOpenData open_data(1355168291u, VX_OpenModeRead, &flags);
    VxFileDesc *desc = nullptr;
    ASSERT_EQ(VX_Success, hook.open(open_data, desc));
    ASSERT_NE(nullptr, desc);
    EXPECT_EQ(19, desc->iFileSize);
    EXPECT_EQ(0u, desc->uStartBlock);
    EXPECT_NE(VX_INVALID_FILE_HANDLE, desc->hFile);
    EXPECT_EQ(hook.get_device_id(), desc->deviceID);
    EXPECT_GT(streaming_bytes(), 0u);

    // Out of order, then two reads that follow each other, then the last bytes.
    struct Read {
        VxUInt64 position;
        VxUInt32 size;
        const char *expected;
    } reads[] = {{9, 4, "0123"}, {0, 4, "INIT"}, {4, 4, "BANK"}, {15, 4, "6789"}};
    for (const Read &r : reads) {
        char buffer[8] = {};
        Completion done;
        VxAsyncIOTransferInfo info = transfer(buffer, r.size, r.position, done);
        VxIoHeuristics heuristics{0.0f, 50};
        hook.read(*desc, heuristics, info);
        EXPECT_EQ(1, done.calls) << r.position;
        EXPECT_EQ(VX_Success, done.result) << r.position;
        EXPECT_EQ(std::string(r.expected), std::string(buffer, r.size)) << r.position;
    }
    EXPECT_EQ(VX_Success, hook.Close(desc));
    EXPECT_EQ(0u, streaming_bytes());
}

TEST_F(GodotIOHook, ShortReadsAndReadsPastTheEndFail) {
    AssertRecorder asserts;
    VxFileSystemFlags flags(0, 0, 0, nullptr, false);
    VxFileOpenData open_data(1355168291u, VX_OpenModeRead, &flags);
    VxFileDesc *desc = nullptr;
    ASSERT_EQ(VX_Success, hook.open(open_data, desc));
    char buffer[32] = {};
    VxIoHeuristics heuristics{0.0f, 50};
    {
        Completion done;
        VxAsyncIOTransferInfo info = transfer(buffer, 8, 15, done);  // 4 bytes are left
        hook.read(*desc, heuristics, info);
        EXPECT_EQ(1, done.calls);
        EXPECT_EQ(VX_Fail, done.result);
        EXPECT_EQ("6789", std::string(buffer, 4));
    }
    EXPECT_TRUE(asserts.Saw("bytes_read == static_cast<size_t>(io_transfer_info.uRequestedSize)"));
    {
        // Godot hands back fewer bytes than asked for, inside the file.
        vexlo_host::FileFaults faults;
        faults.short_read_path = "1355168291.bnk";
        faults.short_read_bytes = 2;
        host->host->set_file_faults(faults);
        VxFileDesc *short_desc = nullptr;
        ASSERT_EQ(VX_Success, hook.open(open_data, short_desc));
        Completion done;
        VxAsyncIOTransferInfo info = transfer(buffer, 8, 0, done);
        hook.read(*short_desc, heuristics, info);
        EXPECT_EQ(1, done.calls);
        EXPECT_EQ(VX_Fail, done.result);
        host->host->set_file_faults(vexlo_host::FileFaults());
        EXPECT_EQ(VX_Success, hook.Close(short_desc));
    }
    {
        // No buffer: reported, and the transfer fails instead of writing through null.
        asserts.Clear();
        Completion done;
        VxAsyncIOTransferInfo info = transfer(nullptr, 8, 0, done);
        hook.read(*desc, heuristics, info);
        EXPECT_EQ(1, done.calls);
        EXPECT_EQ(VX_Fail, done.result);
        EXPECT_TRUE(asserts.Saw("io_transfer_info.pBuffer != nullptr"));
    }
    EXPECT_EQ(VX_Success, hook.Close(desc));
}

TEST_F(GodotIOHook, MissingFilesAndShortMemoryOpenNothing) {
    VxFileSystemFlags flags(0, 0, 0, nullptr, false);
    VxFileOpenData missing(99, VX_OpenModeRead, &flags);
    VxFileDesc *desc = reinterpret_cast<VxFileDesc *>(1);
    EXPECT_EQ(VX_UnknownFileError, hook.open(missing, desc));
    EXPECT_EQ(nullptr, desc);
    EXPECT_EQ(0u, streaming_bytes());
}

TEST_F(GodotIOHook, AnUnknownOpenModeIsReportedAndOpensNothing) {
    AssertRecorder asserts;
    VxFileSystemFlags flags(0, 0, 0, nullptr, false);
    VxFileOpenData open_data(1355168291u, static_cast<VxOpenMode>(7), &flags);
    VxFileDesc *desc = reinterpret_cast<VxFileDesc *>(1);
    EXPECT_EQ(VX_UnknownFileError, hook.open(open_data, desc));
    EXPECT_EQ(nullptr, desc);
    EXPECT_TRUE(asserts.Saw("!\"Unknown open mode\""));
    EXPECT_EQ(0u, streaming_bytes());
}

TEST(GodotIOHookMemory, DescriptorAllocationFailureGivesInsufficientMemory) {
    TempProject project;
    project.write("GeneratedSoundBanks/iOS/1.bnk", "x");
    ExtensionHost host(project);
    ScopedMemoryMgr memory(ScopedMemoryMgr::Hooks_Failing);
    VxIOHookGodot hook;
    hook.set_base_path("res://GeneratedSoundBanks/iOS/");
    FailingMemHooks::FailOnCall(1);
    VxFileSystemFlags flags(0, 0, 0, nullptr, false);
    VxFileOpenData open_data(1, VX_OpenModeRead, &flags);
    VxFileDesc *desc = reinterpret_cast<VxFileDesc *>(1);
    EXPECT_EQ(VX_InsufficientMemory, hook.open(open_data, desc));
    EXPECT_EQ(nullptr, desc);
    FailingMemHooks::Disarm();
    ASSERT_EQ(VX_Success, hook.open(open_data, desc));
    EXPECT_EQ(VX_Success, hook.Close(desc));
}

// A close that Godot reports as failed still gives the descriptor and the handle back: the stream
// manager never closes a file twice.
TEST_F(GodotIOHook, FailedCloseIsReportedAndFreesTheDescriptor) {
    AssertRecorder asserts;
    EXPECT_EQ(VX_Fail, hook.Close(nullptr));
    VxFileSystemFlags flags(0, 0, 0, nullptr, false);
    VxFileOpenData open_data(1355168291u, VX_OpenModeRead, &flags);
    vexlo_host::FileFaults faults;
    faults.error_after_close_path = "1355168291.bnk";
    host->host->set_file_faults(faults);
    VxFileDesc *desc = nullptr;
    ASSERT_EQ(VX_Success, hook.open(open_data, desc));
    EXPECT_EQ(VX_Fail, hook.Close(desc));
    EXPECT_EQ(0u, streaming_bytes());
}

TEST_F(GodotIOHook, WritesGoToTheNamedFile) {
    VxFileSystemFlags flags(0, 0, 0, nullptr, false);
    hook.set_base_path("user://");
    VxFileOpenData open_data("capture.bin", VX_OpenModeWrite, &flags);
    VxFileDesc *desc = nullptr;
    ASSERT_EQ(VX_Success, hook.open(open_data, desc));
    const char payload[] = "0123456789";
    VxIoHeuristics heuristics{0.0f, 50};
    Completion first, second;
    VxAsyncIOTransferInfo a = transfer(const_cast<char *>(payload), 5, 0, first);
    VxAsyncIOTransferInfo b = transfer(const_cast<char *>(payload) + 5, 5, 5, second);
    hook.write(*desc, heuristics, a);
    hook.write(*desc, heuristics, b);
    EXPECT_EQ(VX_Success, first.result);
    EXPECT_EQ(VX_Success, second.result);
    EXPECT_EQ(VX_Success, hook.Close(desc));

    VxFileOpenData read_back("capture.bin", VX_OpenModeRead, nullptr);
    ASSERT_EQ(VX_Success, hook.open(read_back, desc));
    EXPECT_EQ(10, desc->iFileSize);
    char buffer[10] = {};
    Completion done;
    VxAsyncIOTransferInfo r = transfer(buffer, 10, 0, done);
    hook.read(*desc, heuristics, r);
    EXPECT_EQ(std::string(payload, 10), std::string(buffer, 10));
    EXPECT_EQ(VX_Success, hook.Close(desc));
    EXPECT_EQ(0u, streaming_bytes());
}

// The game's resources are read-only, as in an exported pack: reads work, opens for writing fail.
TEST_F(GodotIOHook, ResIsReadOnlyInAnExportedGame) {
    VxFileSystemFlags flags(0, 0, 0, nullptr, false);
    VxFileOpenData into_res("new.bin", VX_OpenModeWrite, &flags);
    VxFileDesc *desc = reinterpret_cast<VxFileDesc *>(1);
    EXPECT_EQ(VX_UnknownFileError, hook.open(into_res, desc));
    EXPECT_EQ(nullptr, desc);
    VxFileOpenData bank(1355168291u, VX_OpenModeRead, &flags);
    ASSERT_EQ(VX_Success, hook.open(bank, desc));
    EXPECT_EQ(VX_Success, hook.Close(desc));
    EXPECT_EQ(0u, streaming_bytes());
}

TEST_F(GodotIOHook, DescribesABlockingDevice) {
    VxDeviceDesc desc;
    hook.GetDeviceDesc(desc);
    std::string name;
    for (VxUInt32 i = 0; desc.szDeviceName[i]; ++i) name += static_cast<char>(desc.szDeviceName[i]);
    EXPECT_EQ("Blocking Device", name);
    EXPECT_EQ(16u, desc.uStringSize);
    EXPECT_TRUE(desc.bCanRead);
    EXPECT_TRUE(desc.bCanWrite);
    EXPECT_EQ(VX_INVALID_DEVICE_ID, desc.deviceID);
    VxFileDesc file;
    EXPECT_EQ(1u, hook.GetBlockSize(file));
    EXPECT_EQ(1u, hook.GetDeviceData());
}

// The engine's road: a standard stream opened by ID through the stream manager, the resolver
// placing it on the Godot device, whose I/O thread reads it through FileAccess.
TEST_F(GodotIOHook, TheStreamManagerReadsABankThroughTheHook) {
    VxStreamMgrSettings settings;
    VX::StreamMgr::GetDefaultSettings(settings);
    ASSERT_NE(nullptr, VX::StreamMgr::Create(settings));
    VxFileIOHandlerGodot handler;
    handler.set_banks_path("res://GeneratedSoundBanks/iOS/");
    ASSERT_EQ(VX_Success, handler.init(OrdinaryPriorityDeviceSettings()));
    EXPECT_EQ(&handler, VX::StreamMgr::GetFileLocationResolver());

    VxFileSystemFlags flags(0, 0, 0, nullptr, false);
    VxFileOpenData open_data(1355168291u, VX_OpenModeRead, &flags);
    VX::IVxStdStream *stream = nullptr;
    ASSERT_EQ(VX_Success, VX::IVxStreamMgr::Get()->CreateStd(open_data, stream, true));
    char buffer[64] = {};
    VxUInt32 read = 0;
    EXPECT_EQ(VX_Success, stream->Read(buffer, sizeof(buffer), true, 50, 0.0f, read));
    EXPECT_EQ("INITBANK-0123456789", std::string(buffer, read));
    stream->Destroy();

    VxFileOpenData missing(4242, VX_OpenModeRead, &flags);
    stream = nullptr;
    EXPECT_NE(VX_Success, VX::IVxStreamMgr::Get()->CreateStd(missing, stream, true));
    EXPECT_EQ(nullptr, stream);

    handler.term();
    EXPECT_EQ(nullptr, VX::StreamMgr::GetFileLocationResolver());
    EXPECT_EQ(VX_INVALID_DEVICE_ID, handler.get_hook().get_device_id());
    VX::IVxStreamMgr::Get()->Destroy();
}

// A repeated start keeps the one device: a second device would outlive term().
TEST_F(GodotIOHook, RepeatedInitKeepsOneDevice) {
    VxStreamMgrSettings settings;
    VX::StreamMgr::GetDefaultSettings(settings);
    ASSERT_NE(nullptr, VX::StreamMgr::Create(settings));
    VxFileIOHandlerGodot handler;
    ASSERT_EQ(VX_Success, handler.init(OrdinaryPriorityDeviceSettings()));
    const VxDeviceID first = handler.get_hook().get_device_id();
    ASSERT_EQ(VX_Success, handler.init(OrdinaryPriorityDeviceSettings()));
    EXPECT_EQ(first, handler.get_hook().get_device_id());
    handler.term();
    // Nothing is left for the stream manager to destroy: a new device takes the first slot again.
    ASSERT_EQ(VX_Success, handler.init(OrdinaryPriorityDeviceSettings()));
    EXPECT_EQ(first, handler.get_hook().get_device_id());
    handler.term();
    VX::IVxStreamMgr::Get()->Destroy();
}

// The script thread replaces the base path and the language folder while the I/O thread resolves
// paths: every path seen is one of the whole values, never a torn one.
TEST_F(GodotIOHook, ConcurrencyPathsReplacedWhileResolving) {
    const String bases[2] = {"res://GeneratedSoundBanks/iOS/", "user://a/much/longer/folder/for/downloaded/banks/iOS/"};
    const String languages[2] = {"English(US)", "French(Canada)-with-a-longer-name"};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            hook.set_base_path(bases[i & 1]);
            hook.set_language_folder(languages[(i >> 1) & 1]);
        }
    });
    std::vector<std::string> allowed;
    for (const String &b : bases)
        for (const String &l : languages) allowed.push_back(utf8(b) + utf8(l) + "/7.bnk");
    VxFileSystemFlags flags(0, 0, 0, nullptr, true);
    VxFileOpenData open_data(7, VX_OpenModeRead, &flags);
    int bad = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string path = resolve(open_data);
        bool ok = false;
        for (const std::string &a : allowed) ok = ok || a == path;
        if (!ok) ++bad;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(0, bad);
}
