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

#endif
