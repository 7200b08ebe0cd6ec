// The sample file locations: the generated-bank layout, one base path, a list of base paths on a
// real temporary folder, and the dispatcher over several devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "samples/TempDir.h"
#include "samples/VxDefaultLowLevelIODispatcher.h"
#include "samples/VxFileHelpers.h"
#include "samples/VxFileLocationBase.h"
#include "samples/VxGeneratedSoundBanksResolver.h"
#include "samples/VxMultipleFileLocation.h"
#include "stream/VxStreamMgr.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::AssertRecorder;
using vxtest::TempDir;

namespace {

// Sets the current language for a test's scope.
struct LanguageScope {
  // The destructor does not put back the language that was current before, so two of these must
  // not be nested: after the inner one ends, the outer language is gone.
  explicit LanguageScope(const char* in_psz) { VX::StreamMgr::SetCurrentLanguage(in_psz); }
  ~LanguageScope() { VX::StreamMgr::SetCurrentLanguage(""); }
};

// The flags come in by value because the resolver wants a pointer to them, and the local copy
// gives each call its own. The returned string copies the text out of buf before that array goes
// out of scope. EXPECT_TRUE does not stop the function, so a failed resolve still returns whatever
// was built.
std::string Resolve(const char* in_pszName, VxFileSystemFlags in_flags, bool in_bHashed) {
  char buf[VX::VX_SAMPLE_MAX_PATH];
  VX::StringBuilder b(buf, sizeof(buf));
  EXPECT_TRUE(VX::ResolveGeneratedSoundBanksPath(b, in_pszName, &in_flags, in_bHashed));
  return b.c_str();
}

// The directory hash is set after construction. It counts only when hashed folders are asked for,
// so most callers leave it at 0.
VxFileSystemFlags Flags(VxUInt32 in_company, VxUInt32 in_codec, bool in_bLanguage, VxUInt32 in_hash = 0) {
  VxFileSystemFlags f(in_company, in_codec, 0, nullptr, in_bLanguage);
  f.uDirectoryHash = in_hash;
  return f;
}

// Stands in for a location whose folder check can be steered. SetBasePath calls the override,
// which records the path it was given and returns eCheck, so these tests need no real folder.
class TestFileLocation : public CVxFileLocationBase {
 public:
  // SetBasePath treats this value as "no check available" and still succeeds, whereas VX_Fail is
  // passed on to its caller.
  VXRESULT eCheck = VX_NotImplemented;
  std::string checked;

 protected:
  VXRESULT CheckBasePath(const VxOSChar* in_psz) override {
    checked = in_psz;
    return eCheck;
  }
};

}  // namespace

// Each row pairs flags with the expected path for the name "x". The parts come in a fixed order:
// kind folder, language folder, hashed folder, name. The hashed folder is the first two decimal
// digits of the hash, so 123456789 gives 12, while 7 has one digit and stays 7.
TEST(VxGeneratedSoundBanksResolver, KindsFoldersLanguageAndHashes) {
  LanguageScope lang("English");
  struct Case {
    VxFileSystemFlags flags;
    bool hashed;
    const char* expected;
  } cases[] = {
      {Flags(0, VX_CODECID_BANK, false), false, "x"},
      {Flags(0, VX_CODECID_BANK_EVENT, false), false, "Event/x"},
      {Flags(0, VX_CODECID_BANK_BUS, true), false, "Bus/English/x"},
      {Flags(0, 2, false), false, "Media/x"},
      {Flags(0, VX_CODECID_FILE_PACKAGE, false), false, "x"},
      {Flags(0, VX_CODECID_PROFILERCAPTURE, false), true, "x"},
      {Flags(0, VX_CODECID_MEMORYMGR_DUMP, false), false, "x"},
      {Flags(0, VX_CODECID_BANK, true), false, "English/x"},
      // External sources (company 1) get no kind folder and no hashed folder.
      {Flags(1, 2, false, 123456789), true, "x"},
      {Flags(1, 2, true), false, "English/x"},
      {Flags(0, 2, false, 123456789), true, "Media/12/x"},
      {Flags(0, 2, false, 7), true, "Media/7/x"},
      {Flags(0, VX_CODECID_BANK_EVENT, true, 98), true, "Event/English/98/x"},
      {Flags(0, VX_CODECID_BANK, false, 98), true, "x"},  // plain banks are never hashed
  };
  // The expected path is also streamed as the failure message, which tells the rows apart when one
  // fails.
  for (const Case& c : cases) EXPECT_EQ(c.expected, Resolve("x", c.flags, c.hashed)) << c.expected;

  // "Media/x" is 7 characters, so this buffer is short by just the terminator. That is the
  // smallest overflow the resolver must report.
  char small[7];
  VX::StringBuilder b(small, sizeof(small));
  VxFileSystemFlags f = Flags(0, 2, false);
  EXPECT_FALSE(VX::ResolveGeneratedSoundBanksPath(b, "x", &f, false));  // "Media/x" needs 8 bytes with its terminator
  {
    AssertRecorder rec;
    // The invalid ID used as a hash raises one assert, but the call still succeeds and builds a
    // path from the number.
    f.uDirectoryHash = VX_INVALID_FILE_ID;
    char buf[64];
    VX::StringBuilder b2(buf, sizeof(buf));
    EXPECT_TRUE(VX::ResolveGeneratedSoundBanksPath(b2, "x", &f, true));
    EXPECT_EQ(1u, rec.Count());
    EXPECT_STREQ("Media/42/x", buf);  // 4294967295: its first two digits
  }
}

// The codec picks the extension: a bank kind gives .bnk and the media codec gives .vxm. The first
// ID is the largest 32-bit value, so its 10 digits, the extension and the terminator need 15
// bytes, the longest such name.
TEST(VxGeneratedSoundBanksResolver, FileNamesOfIDs) {
  char name[VX::VX_FILE_ID_NAME_SIZE];
  VX::ConvertFileIdToFilename(name, sizeof(name), VX_CODECID_BANK_BUS, 4294967295u);
  EXPECT_STREQ("4294967295.bnk", name);
  VX::ConvertFileIdToFilename(name, sizeof(name), 2, 123);
  EXPECT_STREQ("123.vxm", name);
}

// The order of calls matters here, because each setter is checked against the paths already
// stored. The bank path is set first so that it counts in the base path check, and the base path
// then counts in the checks of the two subpaths.
TEST(VxFileLocationBase, PathLimitsAndFullPaths) {
  LanguageScope lang("French");  // 6 characters
  TestFileLocation loc;
  AssertRecorder rec;
  // (base + 2) + longer of bank and audio-source paths + language + 1 must stay below 260.
  EXPECT_EQ(VX_Success, loc.SetBankPath(std::string(100, 'b').c_str()));
  EXPECT_EQ(VX_InvalidParameter, loc.SetBasePath(std::string(151, 'p').c_str()));  // 153+100+6+1 = 260
  // The refused path was not stored.
  EXPECT_STREQ("", loc.BasePath());
  // One character less gives 152+100+6+1 = 259, the largest total that passes.
  EXPECT_EQ(VX_Success, loc.SetBasePath(std::string(150, 'p').c_str()));
  EXPECT_EQ(std::string(150, 'p') + "/", loc.BasePath());
  // The folder check receives the path after the slash was added, not as the caller wrote it.
  EXPECT_EQ(std::string(150, 'p') + "/", loc.checked);
  // base 151 + longer 102 + 6 + 1 = 260: refused; the audio path limits the bank path too.
  EXPECT_EQ(VX_InvalidParameter, loc.SetAudioSrcPath(std::string(102, 'a').c_str()));
  EXPECT_EQ(VX_Success, loc.SetAudioSrcPath(std::string(101, 'a').c_str()));
  EXPECT_EQ(VX_InvalidParameter, loc.SetBankPath(std::string(102, 'b').c_str()));

  loc.eCheck = VX_Fail;
  EXPECT_EQ(VX_Fail, loc.SetBasePath("/data"));
  loc.eCheck = VX_NotImplemented;
  // A path that already ends in a slash gets no second one, as the full paths below show.
  EXPECT_EQ(VX_Success, loc.SetBasePath("/data/"));

  char out[VX::VX_SAMPLE_MAX_PATH];
  VxFileSystemFlags media = Flags(0, 2, true);
  // The long bank and audio-source paths stored above do not appear in the result. It is made of
  // the base path and the generated-bank layout alone.
  ASSERT_EQ(VX_Success, loc.GetFullFilePath(VxFileOpenData(55u, VX_OpenModeRead, &media), out));
  EXPECT_STREQ("/data/Media/French/55.vxm", out);
  VxFileSystemFlags bank = Flags(0, VX_CODECID_BANK, true);
  // The flags ask for a language folder, yet the file opened for writing lands directly in the
  // base path.
  ASSERT_EQ(VX_Success, loc.GetFullFilePath(VxFileOpenData(123u, VX_OpenModeWrite, &bank), out));
  EXPECT_STREQ("/data/123.bnk", out);
  ASSERT_EQ(VX_Success, loc.GetFullFilePath(VxFileOpenData("Init.bnk"), out));
  EXPECT_STREQ("/data/Init.bnk", out);
  // An absolute name is used unchanged, even with flags that would otherwise add a language
  // folder.
  ASSERT_EQ(VX_Success, loc.GetFullFilePath(VxFileOpenData("/abs/f.bnk", VX_OpenModeRead, &bank), out));
  EXPECT_STREQ("/abs/f.bnk", out);
  // An ID has no name of its own, and without flags there is no codec to derive one from, so it is
  // refused. This class does so without an assert, which the zero count below confirms.
  EXPECT_EQ(VX_InvalidParameter, loc.GetFullFilePath(VxFileOpenData(5u, (VxFileSystemFlags*)nullptr), out));
  EXPECT_EQ(0u, rec.Count());
  // "/data/" is 6 characters, so the total is 260, one more than fits.
  EXPECT_EQ(VX_FilePathTooLong, loc.GetFullFilePath(VxFileOpenData(std::string(254, 'n').c_str()), out));
  EXPECT_TRUE(rec.Saw("File path string exceeds maximum length!"));
}

class VxMultipleFileLocationTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the memory manager must stay declared first to
  // outlive the location and the folder.
  vxtest::ScopedMemoryMgr m_mem;
  TempDir m_dir;
  CVxMultipleFileLocation m_loc;
  // TearDown runs before the members are destroyed, so Term still finds the memory manager alive.
  void TearDown() override { m_loc.Term(); }
  // Opens and closes; the path opened, or the failure.
  VXRESULT OpenSize(const VxFileOpenData& in_open, VxInt64& out_size) {
    VxFileDesc desc;
    VXRESULT e = m_loc.Open(in_open, false, desc);
    // The size is copied on failure too, so callers should read it only after a successful result.
    out_size = desc.iFileSize;
    if (e == VX_Success) {
      EXPECT_EQ(VX_Success, CVxFileHelpers::CloseFile(desc));
    }
    return e;
  }
};

TEST_F(VxMultipleFileLocationTest, NewestBasePathIsTriedFirst) {
  m_dir.WriteFile("a/f.bnk", 10);
  m_dir.WriteFile("b/f.bnk", 20);
  m_dir.WriteFile("a/only_a.bnk", 30);
  EXPECT_EQ(VX_Success, m_loc.AddBasePath((m_dir / "a").c_str()));
  EXPECT_EQ(VX_Success, m_loc.AddBasePath((m_dir / "b").c_str()));
  char out[VX::VX_SAMPLE_MAX_PATH];
  // With no base path given, the newest one is used. The path is only built, not looked up on
  // disk.
  ASSERT_EQ(VX_Success, m_loc.GetFullFilePath(VxFileOpenData("f.bnk"), out));
  EXPECT_EQ(m_dir / "b/f.bnk", out);  // stored with a trailing slash
  VxInt64 size = 0;
  ASSERT_EQ(VX_Success, OpenSize(VxFileOpenData("f.bnk"), size));
  EXPECT_EQ(20, size);
  // This file is absent from b, the newest path, so Open has to go on to a.
  ASSERT_EQ(VX_Success, OpenSize(VxFileOpenData("only_a.bnk"), size));
  EXPECT_EQ(30, size);
  EXPECT_EQ(VX_FileNotFound, OpenSize(VxFileOpenData("none.bnk"), size));
  char paths[600];
  // The searched paths are listed in the order they are tried, joined by "; ".
  ASSERT_EQ(VX_Success, m_loc.OutputSearchedPaths(VxFileOpenData("none.bnk"), paths, sizeof(paths)));
  EXPECT_EQ(m_dir / "b/none.bnk" + "; " + m_dir / "a/none.bnk", paths);
  EXPECT_EQ(VX_Fail, m_loc.OutputSearchedPaths(VxFileOpenData("none.bnk"), nullptr, 10));
  // A missing folder is reported but kept.
  EXPECT_EQ(VX_Fail, m_loc.AddBasePath((m_dir / "missing").c_str()));
  // The missing folder is now the newest, so the built path points into it although nothing is
  // there.
  ASSERT_EQ(VX_Success, m_loc.GetFullFilePath(VxFileOpenData("f.bnk"), out));
  EXPECT_EQ(m_dir / "missing/f.bnk", out);
  // Open passes over the missing folder and finds the 20-byte file in b, so a bad base path does
  // not hide the older ones.
  ASSERT_EQ(VX_Success, OpenSize(VxFileOpenData("f.bnk"), size));
  EXPECT_EQ(20, size);
}

TEST_F(VxMultipleFileLocationTest, LayoutByIDLanguageAndAbsoluteNames) {
  LanguageScope lang("English");
  ASSERT_EQ(VX_Success, m_loc.AddBasePath(m_dir.Path().c_str()));
  std::string base = m_dir.Path() + "/";
  char out[VX::VX_SAMPLE_MAX_PATH];
  VxFileSystemFlags bus = Flags(0, VX_CODECID_BANK_BUS, true);
  ASSERT_EQ(VX_Success, m_loc.GetFullFilePath(VxFileOpenData("Music.bnk", VX_OpenModeRead, &bus), out));
  EXPECT_EQ(base + "Bus/English/Music.bnk", out);
  VxFileSystemFlags bank = Flags(0, VX_CODECID_BANK, true);
  ASSERT_EQ(VX_Success, m_loc.GetFullFilePath(VxFileOpenData(123u, VX_OpenModeWrite, &bank), out));
  EXPECT_EQ(base + "123.bnk", out);
  VxFileSystemFlags media = Flags(0, 2, false, 123456789);
  m_loc.SetUseHashedSubfolders(true);
  ASSERT_EQ(VX_Success, m_loc.GetFullFilePath(VxFileOpenData(123456789u, VX_OpenModeRead, &media), out));
  EXPECT_EQ(base + "Media/12/123456789.vxm", out);
  // Must be off before the Media/77.vxm open below: these flags carry the hash 123456789, so that
  // file would otherwise be looked for under Media/12/.
  m_loc.SetUseHashedSubfolders(false);

  std::string abs = m_dir.WriteFile("elsewhere/x.vxm", 5);
  VxInt64 size = 0;
  ASSERT_EQ(VX_Success, OpenSize(VxFileOpenData(abs.c_str(), VX_OpenModeRead, &media), size));
  EXPECT_EQ(5, size);
  m_dir.WriteFile("Media/77.vxm", 9);
  ASSERT_EQ(VX_Success, OpenSize(VxFileOpenData(77u, VX_OpenModeRead, &media), size));
  EXPECT_EQ(9, size);

  AssertRecorder rec;
  // The flags pointer is valid here, but an ID with company 2 is refused with the same message as
  // missing flags.
  VxFileSystemFlags plugin = Flags(2, 2, false);
  EXPECT_EQ(VX_InvalidParameter, m_loc.GetFullFilePath(VxFileOpenData(1u, VX_OpenModeRead, &plugin), out));
  EXPECT_TRUE(rec.Saw("VxFileOpenData.pFlags must be valid when using file ID"));
  EXPECT_EQ(VX_InvalidParameter, m_loc.GetFullFilePath(VxFileOpenData(1u, VX_OpenModeRead, nullptr), out));
  // The third argument replaces the stored base paths for this call. The name is appended
  // directly, so a missing slash is refused rather than added.
  EXPECT_EQ(VX_InvalidParameter, m_loc.GetFullFilePath(VxFileOpenData("f"), out, "/no/slash"));
  EXPECT_TRUE(rec.Saw("Base path must end with path separator"));
  VxFileDesc desc;
  EXPECT_EQ(VX_InvalidParameter, m_loc.Open(VxFileOpenData(), false, desc));
  EXPECT_TRUE(rec.Saw("in_FileOpen.IsValid()"));
}

TEST_F(VxMultipleFileLocationTest, PathLimits) {
  {
    // The language ends with this block, so its length no longer counts in the checks that follow.
    LanguageScope lang("French");
    // (path + 1) + (language + 1) must stay below 260.
    EXPECT_EQ(VX_InvalidParameter, m_loc.AddBasePath(std::string(252, 'p').c_str()));
    // 251+1 and 6+1 make 259, while the 252 above makes 260. VX_Fail therefore means the folder is
    // missing, and VX_InvalidParameter means the path was refused.
    EXPECT_EQ(VX_Fail, m_loc.AddBasePath(std::string(251, 'p').c_str()));  // accepted; no such folder
  }
  // The 251-character path was kept despite its VX_Fail and has to be dropped, or Open below would
  // try it too.
  m_loc.ClearLocations();
  // 200 characters plus the added slash make 201. A 60-character name then gives 261 and is
  // refused, while 58 gives 259 and just fits.
  std::string base200 = "/" + std::string(199, 'd');
  EXPECT_EQ(VX_Fail, m_loc.AddBasePath(base200.c_str()));
  char out[VX::VX_SAMPLE_MAX_PATH];
  AssertRecorder rec;
  EXPECT_EQ(VX_FilePathTooLong, m_loc.GetFullFilePath(VxFileOpenData(std::string(60, 'n').c_str()), out));
  EXPECT_TRUE(rec.Saw("File path string exceeds maximum length!"));
  ASSERT_EQ(VX_Success, m_loc.GetFullFilePath(VxFileOpenData(std::string(58, 'n').c_str()), out));
  EXPECT_EQ(259u, std::string(out).size());
  // A path that cannot be built is not an open failure of its own.
  VxFileDesc desc;
  // The result is the general VX_Fail, not the VX_FilePathTooLong that GetFullFilePath returns for
  // the same name.
  EXPECT_EQ(VX_Fail, m_loc.Open(VxFileOpenData(std::string(60, 'n').c_str()), false, desc));
  char paths[300];
  EXPECT_EQ(VX_Fail, m_loc.OutputSearchedPaths(VxFileOpenData(std::string(60, 'n').c_str()), paths, sizeof(paths)));
}

TEST_F(VxMultipleFileLocationTest, WithoutBasePathsTheNameIsUsedAsItIs) {
  std::string abs = m_dir.WriteFile("f.bnk", 3);
  VxInt64 size = 0;
  EXPECT_EQ(VX_Success, OpenSize(VxFileOpenData(abs.c_str()), size));
  char paths[300];
  ASSERT_EQ(VX_Success, m_loc.OutputSearchedPaths(VxFileOpenData("rel.bnk"), paths, sizeof(paths)));
  EXPECT_STREQ("rel.bnk", paths);
}

TEST_F(VxMultipleFileLocationTest, TheStrongestOpenFailureIsKept) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  std::string locked = m_dir.WriteFile("a/f.bnk", 10);
  m_dir.MakeDir("b");
  // Only the file loses its permissions, not its folder, so it is still found and the failure
  // comes from opening it.
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  ASSERT_EQ(VX_Success, m_loc.AddBasePath((m_dir / "a").c_str()));
  ASSERT_EQ(VX_Success, m_loc.AddBasePath((m_dir / "b").c_str()));
  VxInt64 size = 0;
  // Missing in b (66), unreadable in a (103): the permission error wins.
  EXPECT_EQ(VX_FilePermissionError, OpenSize(VxFileOpenData("f.bnk"), size));
}

TEST(VxFileHelpers, RefusalsAndStatus) {
  TempDir dir;
  AssertRecorder rec;
  // Starts as a non-null value so that the nullptr check further down shows OpenFile cleared the
  // handle on refusal.
  FILE* h = reinterpret_cast<FILE*>(1);
  EXPECT_EQ(VX_InvalidParameter, CVxFileHelpers::OpenFile(nullptr, VX_OpenModeRead, false, h));
  EXPECT_TRUE(rec.Saw("NULL file name"));
  std::string f = dir.WriteFile("f", 4);
  EXPECT_EQ(VX_InvalidParameter, CVxFileHelpers::OpenFile(f.c_str(), (VxOpenMode)4, false, h));
  EXPECT_TRUE(rec.Saw("Invalid open mode"));
  EXPECT_EQ(nullptr, h);
  EXPECT_EQ(VX_FileNotFound, CVxFileHelpers::OpenFile((dir / "none").c_str(), VX_OpenModeRead, false, h));
  EXPECT_EQ(VX_Success, CVxFileHelpers::CheckDirectoryExists(dir.Path().c_str()));
  // A path that exists but is a regular file does not count as a directory.
  EXPECT_EQ(VX_Fail, CVxFileHelpers::CheckDirectoryExists(f.c_str()));
  EXPECT_EQ(VX_Fail, CVxFileHelpers::CheckDirectoryExists((dir / "none").c_str()));
  // Read-write keeps what the file holds, and creates a missing one.
  VxFileDesc desc;
  ASSERT_EQ(VX_Success, CVxFileHelpers::Open(f.c_str(), VX_OpenModeReadWrite, false, desc));
  EXPECT_EQ(4, desc.iFileSize);
  EXPECT_EQ(VX_Success, CVxFileHelpers::CloseFile(desc));
  ASSERT_EQ(VX_Success, CVxFileHelpers::Open((dir / "new").c_str(), VX_OpenModeReadWrite, false, desc));
  EXPECT_EQ(0, desc.iFileSize);
  EXPECT_EQ(VX_Success, CVxFileHelpers::CloseFile(desc));
  ASSERT_EQ(VX_Success, CVxFileHelpers::Open(f.c_str(), VX_OpenModeWrite, false, desc));
  EXPECT_EQ(0, desc.iFileSize);  // truncated
  EXPECT_EQ(VX_Success, CVxFileHelpers::CloseFile(desc));
  // Only the null name and the bad mode raised asserts. A missing file or folder is an ordinary
  // result and is reported by code alone.
  EXPECT_EQ(2u, rec.Count());
}

namespace {
// A status call that fails after noting the descriptor it was asked about.
struct FailingStatus {
  // Static because the hook is a plain function pointer and carries no object to store the
  // descriptor in.
  static int s_iFileNo;
  // The signature has to match fstat, since the same pointer holds either function.
  static int Status(int in_iFileNo, struct stat*) {
    s_iFileNo = in_iFileNo;
    errno = EIO;
    return -1;
  }
  FailingStatus() {
    // Reset for each mode, so a descriptor noted in an earlier pass cannot satisfy the check that
    // the status was asked.
    s_iFileNo = -1;
    CVxFileHelpers::s_pfnFileStatus = &Status;
  }
  // Runs even when an ASSERT leaves the test early, so later tests get the real fstat back.
  ~FailingStatus() { CVxFileHelpers::s_pfnFileStatus = &::fstat; }
};
int FailingStatus::s_iFileNo = -1;
}  // namespace

// When the opened file's status cannot be read the caller gets no descriptor, so Open itself
// must close the file: the descriptor it opened is no longer valid afterwards, in every mode.
TEST(VxFileHelpers, OpenClosesTheFileWhenItsStatusFails) {
  TempDir dir;
  const std::string f = dir.WriteFile("f", 4);
  for (VxOpenMode eMode : {VX_OpenModeRead, VX_OpenModeWrite, VX_OpenModeWriteOverwrite, VX_OpenModeReadWrite}) {
    SCOPED_TRACE((int)eMode);
    VxFileDesc desc;
    // Preset so that the check after the block can tell whether Open handed out a handle.
    desc.hFile = VX_INVALID_FILE_HANDLE;
    {
      FailingStatus seam;
      EXPECT_EQ(VX_UnknownFileError, CVxFileHelpers::Open(f.c_str(), eMode, false, desc));
      ASSERT_GE(FailingStatus::s_iFileNo, 0) << "the status of the opened file was never asked";
      // Status left EIO behind. Clearing it makes sure the EBADF below comes from fcntl.
      errno = 0;
      // Querying a closed descriptor fails with EBADF. This must happen before anything else is
      // opened, because the system reuses freed descriptor numbers and the query could then
      // succeed on another file.
      EXPECT_EQ(-1, fcntl(FailingStatus::s_iFileNo, F_GETFD)) << "descriptor " << FailingStatus::s_iFileNo << " left open";
      EXPECT_EQ(EBADF, errno);
    }
    EXPECT_EQ(VX_INVALID_FILE_HANDLE, desc.hFile);  // nothing handed out
  }
  // The real status call is back.
  VxFileDesc desc;
  ASSERT_EQ(VX_Success, CVxFileHelpers::Open(f.c_str(), VX_OpenModeRead, false, desc));
  EXPECT_EQ(0, desc.iFileSize);  // truncated by the write modes above
  EXPECT_EQ(VX_Success, CVxFileHelpers::CloseFile(desc));
}

// GetNextPreferredDevice uses the ID as both input and output: the invalid ID asks for the first
// device, and a held ID asks for the one after it.
TEST(VxDefaultLowLevelIODispatcher, SlotsAndOrder) {
  CVxDefaultLowLevelIODispatcher d;
  VxAsyncFileOpenData open;
  VxDeviceID id = VX_INVALID_DEVICE_ID;
  EXPECT_EQ(VX_FileNotFound, d.GetNextPreferredDevice(open, id));
  EXPECT_EQ(VX_INVALID_DEVICE_ID, id);
  AssertRecorder rec;
  EXPECT_EQ(VX_Success, d.AddDevice(0));
  EXPECT_EQ(VX_Success, d.AddDevice(2));
  // The duplicate is refused without using up a slot, so device 5 still fits afterwards and 6 is
  // the first one too many.
  EXPECT_EQ(VX_InvalidParameter, d.AddDevice(2));
  EXPECT_TRUE(rec.Saw("Cannot add same device twice"));
  EXPECT_EQ(VX_Success, d.AddDevice(5));
  EXPECT_EQ(VX_Fail, d.AddDevice(6));
  EXPECT_TRUE(rec.Saw("Cannot hold any more I/O devices"));
  EXPECT_EQ(3u, d.NumDevices());
  std::vector<VxDeviceID> order;
  id = VX_INVALID_DEVICE_ID;
  while (d.GetNextPreferredDevice(open, id) == VX_Success) order.push_back(id);
  EXPECT_EQ((std::vector<VxDeviceID>{0, 2, 5}), order);
  // The call that ends the loop also resets the ID to invalid, so using it again would start from
  // the first device.
  EXPECT_EQ(VX_INVALID_DEVICE_ID, id);
  // An ID the dispatcher does not hold ends the search instead of starting it over.
  id = 9;  // not held
  EXPECT_EQ(VX_FileNotFound, d.GetNextPreferredDevice(open, id));
  d.RemoveAllDevices();
  EXPECT_EQ(0u, d.NumDevices());
  id = VX_INVALID_DEVICE_ID;
  EXPECT_EQ(VX_FileNotFound, d.GetNextPreferredDevice(open, id));
}
