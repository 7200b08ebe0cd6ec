// FileAccess through the host: res:// and user://, per-thread open errors and injected faults.
#include <sys/stat.h>

#include <fstream>

#include "HostFixture.h"

using namespace godot;

namespace vxtest {
namespace {

using HostFileAccess = HostFixture;

TEST_F(HostFileAccess, ReadsResFilesAndReportsMissingOnes) {
    EXPECT_EQ((String)host->call(probe, "read_file", {Variant("res://hello.txt")}), String("hello from res\n"));
    EXPECT_EQ((String)host->call(probe, "read_file", {Variant("res://nothing.bnk")}), "error " + String::num_int64(ERR_FILE_NOT_FOUND));
    EXPECT_EQ((String)host->call(probe, "read_file", {Variant("relative/path")}), "error " + String::num_int64(ERR_FILE_BAD_PATH));
}

TEST_F(HostFileAccess, OpenErrorsArePerThread) {
    Array r = host->call(probe, "open_errors_across_threads", {Variant("res://missing.vxm"), Variant("res://hello.txt")});
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ((int64_t)r[0], ERR_FILE_NOT_FOUND); // the other thread's failed open
    EXPECT_EQ((int64_t)r[1], OK);                 // this thread's successful one is untouched
}

TEST_F(HostFileAccess, WritesUserFilesAndSeeksAndReadsPastTheEnd) {
    Ref<FileAccess> w = FileAccess::open("user://data.bin", FileAccess::WRITE);
    ASSERT_TRUE(w.is_valid());
    PackedByteArray bytes;
    for (int i = 0; i < 10; ++i) bytes.push_back((uint8_t)i);
    EXPECT_TRUE(w->store_buffer(bytes));
    w->close();
    Ref<FileAccess> r = FileAccess::open("user://data.bin", FileAccess::READ);
    ASSERT_TRUE(r.is_valid());
    EXPECT_EQ(r->get_length(), 10u);
    r->seek(7);
    PackedByteArray tail = r->get_buffer(8);
    ASSERT_EQ(tail.size(), 3);
    EXPECT_EQ(tail[0], 7);
    EXPECT_TRUE(r->eof_reached());
    EXPECT_EQ(r->get_error(), ERR_FILE_EOF);
}

TEST_F(HostFileAccess, InjectedFaults) {
    vexlo_host::FileFaults f;
    f.fail_open_path = "hello";
    f.fail_open_error = ERR_FILE_NO_PERMISSION;
    host->set_file_faults(f);
    EXPECT_EQ((String)host->call(probe, "read_file", {Variant("res://hello.txt")}), "error " + String::num_int64(ERR_FILE_NO_PERMISSION));

    f = vexlo_host::FileFaults();
    f.short_read_path = "hello";
    f.short_read_bytes = 5;
    host->set_file_faults(f);
    Ref<FileAccess> r = FileAccess::open("res://hello.txt", FileAccess::READ);
    ASSERT_TRUE(r.is_valid());
    EXPECT_EQ(r->get_buffer(14).size(), 5);

    f = vexlo_host::FileFaults();
    f.error_after_close_path = "hello";
    host->set_file_faults(f);
    EXPECT_EQ((String)host->call(probe, "read_file", {Variant("res://hello.txt")}), "close error " + String::num_int64(ERR_FILE_CANT_READ));
}

// An exported game cannot write into its own resources; the editor, and a game run from its
// project folder, can. user:// is writable in every mode.
TEST(HostFileModes, ResIsReadOnlyInAnExportedGame) {
    struct Case {
        bool editor, exported;
        bool res_writable;
    } cases[] = {{false, true, false}, {true, true, true}, {false, false, true}};
    for (const Case &c : cases) {
        std::string project = copy_fixture_project();
        {
            vexlo_host::HostOptions o;
            o.echo = false;
            o.project_dir = project;
            o.editor = c.editor;
            o.exported = c.exported;
            vexlo_host::Host host(o);
            Ref<FileAccess> w = FileAccess::open("res://written.txt", FileAccess::WRITE);
            EXPECT_EQ(w.is_valid(), c.res_writable) << "editor " << c.editor << " exported " << c.exported;
            EXPECT_EQ(FileAccess::get_open_error(), c.res_writable ? OK : ERR_UNAVAILABLE);
            Ref<FileAccess> rw = FileAccess::open("res://hello.txt", FileAccess::READ_WRITE);
            EXPECT_EQ(rw.is_valid(), c.res_writable);
            rw.unref();
            Ref<FileAccess> r = FileAccess::open("res://hello.txt", FileAccess::READ);
            ASSERT_TRUE(r.is_valid());
            EXPECT_EQ(r->get_as_text(), String("hello from res\n"));
            EXPECT_TRUE(FileAccess::open("user://written.txt", FileAccess::WRITE).is_valid());
        }
        struct stat st;
        EXPECT_EQ(stat((project + "/written.txt").c_str(), &st) == 0, c.res_writable);
        std::string cmd = "rm -rf '" + project + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }
}

} // namespace
} // namespace vxtest
