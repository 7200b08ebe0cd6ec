// Banks read from files: the bank reader over a standard stream of the stream manager, served by
// the sample POSIX hook on its I/O thread. The reads cross the reader's buffer halves, go straight
// into large destinations and skip forward in the file.
#if defined(VEXLO_TESTS_HAVE_SAMPLES)

#include <fstream>

#include "bank/BankTestSupport.h"
#include "samples/TempDir.h"
#include "samples/VxDefaultIOHookDeferred.h"
#include "stream/VxStreamMgr.h"
#include "support/AssertRecorder.h"
#include "support/StreamTestSupport.h"

using namespace vxtest;
using vxbank::BankWriter;

namespace {

Bytes Pattern(size_t in_n, VxUInt32 in_seed) {
  Bytes b(in_n);
  for (size_t i = 0; i < in_n; ++i) b[i] = (VxUInt8)((i * 31 + in_seed * 7) >> 2);
  return b;
}

// Media larger than the reader's buffer, many records, an unknown chunk to skip, bank names.
BankWriter FileBank(VxUInt32 in_id) {
  BankWriter w(in_id);
  w.Media(1, Pattern(70000, 1)).Media(2, Pattern(5, 2)).Media(3, Pattern(40000, 3));
  w.RawChunk("ZZZZ", Pattern(90000, 4));
  for (VxUInt32 i = 0; i < 3000; ++i) w.Record(vxbank::Hirc_Event, vxbank::EventRecord(1000 + i, {}));
  w.BankName(in_id, "Streamed");
  return w;
}

}  // namespace

class BankFileConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    m_pStm = VX::StreamMgr::Create(s);
    ASSERT_NE(m_pStm, nullptr);
    ASSERT_EQ(m_hook.Init(OrdinaryPriorityDeviceSettings()), VX_Success);
    ASSERT_EQ(m_hook.AddBasePath(m_dir.Path().c_str()), VX_Success);
    m_settings = SyncSettings();
    ASSERT_EQ(VX::SoundEngine::Init(&m_settings, nullptr), VX_Success);
    m_reports.reset(new ReportRecorder());
  }
  void TearDown() override {
    m_reports.reset();
    VX::SoundEngine::Term();
    m_hook.Term();
    if (m_pStm) m_pStm->Destroy();
  }
  void Write(const std::string& in_name, const Bytes& in_bytes) {
    std::ofstream f(m_dir / in_name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(in_bytes.data()), (std::streamsize)in_bytes.size());
  }
  VXRESULT LoadFile(const char* in_name, VxUInt32 in_id) {
    VxBankLoadSource src;
    src.bankID = in_id;
    src.pszFileName = in_name;
    return g_pBankManager->LoadAndRegisterBank(src);
  }

  ScopedMemoryMgr m_mem;
  TempDir m_dir;
  VX::IVxStreamMgr* m_pStm = nullptr;
  CVxDefaultIOHookDeferred m_hook;
  VxInitSettings m_settings;
  std::unique_ptr<ReportRecorder> m_reports;
};

TEST_F(BankFileConcurrency, ABankFileLoadsLikeTheSameBytesInMemory) {
  const Bytes bank = FileBank(5).Build();
  Write("Streamed.bnk", bank);
  ASSERT_EQ(LoadFile("Streamed.bnk", 5), VX_Success);
  EXPECT_EQ(g_pBankManager->NumMediaEntries(), 3u);
  for (VxUInt32 id : {1u, 2u, 3u}) {
    VxMediaRef ref;
    g_pBankManager->GetMedia(id, SrcTypeMemory, ref);
    ASSERT_TRUE(ref.HasData());
    const Bytes expected = Pattern(id == 1 ? 70000 : id == 2 ? 5 : 40000, id);
    EXPECT_EQ(Bytes(ref.pData, ref.pData + ref.uSize), expected) << "media " << id;
    g_pBankManager->ReleaseMedia(ref);
  }
  EXPECT_EQ(g_pIndex->GetEvents().Length(), 3000u);
  EXPECT_STREQ(g_pBankManager->GetBankFileName(5), "Streamed.bnk");
  EXPECT_EQ(g_pBankManager->UnloadBankNow(VxBankKey{5, 0, nullptr}), VX_Success);
  EXPECT_EQ(g_pIndex->GetEvents().Length(), 0u);
}

TEST_F(BankFileConcurrency, CutAndMissingFilesAreRefusedAndLeaveNothing) {
  AssertRecorder asserts;
  const Bytes bank = FileBank(6).Build();
  struct Case {
    const char* name;
    size_t size;
  };
  // Cuts inside the header, the first media, the skipped chunk and the hierarchy.
  for (const Case& c : {Case{"header", 20}, Case{"media", 30000}, Case{"skipped chunk", 150000},
                        Case{"hierarchy", bank.size() - 100}}) {
    SCOPED_TRACE(c.name);
    Write("Cut.bnk", vxbank::Cut(bank, c.size));
    const VXRESULT eRes = LoadFile("Cut.bnk", 6);
    EXPECT_TRUE(eRes == VX_InvalidFile || eRes == VX_BankReadError) << eRes;
    EXPECT_EQ(g_pBankManager->GetBankListRef().Length(), 0u);
    EXPECT_EQ(g_pBankManager->NumMediaEntries(), 0u);
    EXPECT_EQ(g_pIndex->GetEvents().Length(), 0u);
  }
  EXPECT_EQ(LoadFile("Nothing.bnk", 7), VX_FileNotFound);
  EXPECT_EQ(g_pBankManager->GetBankListRef().Length(), 0u);
}

// Every bank file that cannot be loaded, whatever is wrong with it, fails LoadBank with its result
// and exactly one message that names the file and gives its path: the failed open's own (file
// missing, file empty), or else the failed load's. Nothing asserts for an empty file.
TEST_F(BankFileConcurrency, EachBrokenBankFileGivesOneMessageWithItsNameAndPath) {
  const Bytes bank = FileBank(8).Build();
  Bytes wrongVersion = bank;
  wrongVersion[8] = 200;  // the header's version field
  // Whole, but its hierarchy chunk claims more bytes than the file holds.
  Bytes sizePastTheEnd = bank;
  size_t at = 0;
  for (const vxbank::Chunk& ch : vxbank::SplitChunks(bank)) {
    if (ch.tag == "HIRC") {
      const VxUInt32 uLie = (VxUInt32)(bank.size() - at);
      for (int b = 0; b < 4; ++b) sizePastTheEnd[at + 4 + b] = (VxUInt8)(uLie >> (8 * b));
    }
    at += 8 + ch.body.size();
  }
  Bytes random = Pattern(3000, 99);
  for (size_t i = 0; i < random.size(); ++i) random[i] = (VxUInt8)((i * 2654435761u) >> 13);
  struct Case {
    const char* what;
    const Bytes* bytes;  // null: no file
    VXRESULT expected;   // VX_Fail: either of the two read failures
    VxUInt32 code;       // the message's code
  };
  const Bytes empty, cut4 = vxbank::Cut(bank, 4), cut20 = vxbank::Cut(bank, 20), cut60 = vxbank::Cut(bank, 60),
                     cutEnd = vxbank::Cut(bank, bank.size() - 3);
  const Case cases[] = {
      {"missing", nullptr, VX_FileNotFound, VX::Monitor::ErrorCode_FileNotFound},
      {"empty", &empty, VX_InvalidFileSize, VX::Monitor::ErrorCode_InvalidFileSize},
      {"cut in the chunk header", &cut4, VX_InvalidFile, VX::Monitor::ErrorCode_BankLoadFailed},
      {"cut in the bank header", &cut20, VX_BankReadError, VX::Monitor::ErrorCode_BankLoadFailed},
      {"cut in the media index", &cut60, VX_Fail, VX::Monitor::ErrorCode_BankLoadFailed},
      {"cut three bytes short", &cutEnd, VX_Fail, VX::Monitor::ErrorCode_BankLoadFailed},
      {"a chunk size past the end", &sizePastTheEnd, VX_Fail, VX::Monitor::ErrorCode_BankLoadFailed},
      {"random bytes", &random, VX_InvalidFile, VX::Monitor::ErrorCode_BankLoadFailed},
      {"wrong version", &wrongVersion, VX_WrongBankVersion, VX::Monitor::ErrorCode_BankLoadFailed},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A name of its own per case, so that no message of an earlier case can count.
    const std::string name = "Broken" + std::to_string(k++);
    const std::string file = name + ".bnk", path = m_dir / file;
    if (c.bytes) Write(file, *c.bytes);
    m_reports->Clear();
    VxUInt32 id = 0;
    const VXRESULT eRes = VX::SoundEngine::LoadBank(name.c_str(), id);
    if (c.expected == VX_Fail)
      EXPECT_TRUE(eRes == VX_InvalidFile || eRes == VX_BankReadError) << eRes;
    else
      EXPECT_EQ(c.expected, eRes);
    EXPECT_EQ(g_pBankManager->GetBankListRef().Length(), 0u);
    size_t uNaming = 0;
    for (const Report& r : m_reports->All()) {
      bool bName = false, bPath = false;
      for (const std::string& a : r.args) {
        bName = bName || a.find(file) != std::string::npos;
        bPath = bPath || a.find(path) != std::string::npos;
      }
      if (!bName && !bPath) continue;
      ++uNaming;
      EXPECT_EQ(c.code, r.code);
      EXPECT_EQ(file, r.arg1);
      EXPECT_EQ(path, r.arg2);
    }
    EXPECT_EQ(1u, uNaming);
    // The failed open is the only report of a file that cannot be opened.
    EXPECT_EQ(c.code == VX::Monitor::ErrorCode_BankLoadFailed ? 1u : 0u,
              m_reports->CountOf(VX::Monitor::ErrorCode_BankLoadFailed));
  }
}

#endif
