#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "stream/StreamFixture.h"
#include "support/AssertRecorder.h"
#include "support/HangWatchdog.h"

using namespace vxtest;

// Every case runs the device's I/O thread beside the test thread. A case that hangs (a wait for
// the I/O thread that never ends, or the stream manager's destruction waiting for a stream that
// was left alive) ends the process with a message instead of running into the runner's time-out.
class StreamMgrConcurrency : public StreamFixture {
 private:
  HangWatchdog m_watchdog{"a stream-manager concurrency case", std::chrono::seconds(240)};
};

namespace {

// Reads the whole stream with blocking reads of in_chunk bytes.
std::vector<VxUInt8> ReadAll(VX::IVxStdStream* in_pStm, VxUInt32 in_chunk) {
  std::vector<VxUInt8> out;
  std::vector<VxUInt8> buf(in_chunk);
  for (;;) {
    VxUInt32 got = 0;
    if (in_pStm->Read(buf.data(), in_chunk, true, 50, 0.0f, got) != VX_Success) break;
    if (got == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + got);
  }
  return out;
}

}  // namespace

TEST_F(StreamMgrConcurrency, DeviceSettingsAreValidated) {
  struct Case {
    const char* field;
    void (*apply)(VxDeviceSettings&);
    VXRESULT expected;
  } cases[] = {
      {"VxDeviceSettings::uGranularity", [](VxDeviceSettings& s) { s.uGranularity = 0; }, VX_InvalidParameter},
      {"VxDeviceSettings::uMaxConcurrentIO", [](VxDeviceSettings& s) { s.uMaxConcurrentIO = 1025; }, VX_InvalidParameter},
      {"VxDeviceSettings::fTargetAutoStmBufferLength", [](VxDeviceSettings& s) { s.fTargetAutoStmBufferLength = -1; },
       VX_InvalidParameter},
      {nullptr, [](VxDeviceSettings& s) { s.uMaxConcurrentIO = 1024; }, VX_Success},
      {nullptr, [](VxDeviceSettings& s) { s.fTargetAutoStmBufferLength = -1; s.uIOMemorySize = 0; }, VX_Success},
  };
  for (const Case& c : cases) {
    AssertRecorder rec;
    VxDeviceSettings s = DefaultDevice();
    c.apply(s);
    VxDeviceID id = 7;
    EXPECT_EQ(c.expected, VX::StreamMgr::CreateDevice(s, &m_hook, id));
    if (c.field) {
      EXPECT_EQ(VX_INVALID_DEVICE_ID, id);
      EXPECT_TRUE(m_log.Has(195, std::string("Invalid parameter ") + c.field + " in function call VX::StreamMgr::CreateDevice"))
          << c.field;
    } else {
      EXPECT_EQ(0u, id);  // the slot is reused after each destroy
      EXPECT_EQ(VX_Success, VX::StreamMgr::DestroyDevice(id));
    }
  }
  EXPECT_EQ(VX_InvalidParameter, VX::StreamMgr::DestroyDevice(0));
}

TEST_F(StreamMgrConcurrency, StandardStreamReadsByNameAndByID) {
  AddDevice(DefaultDevice());
  m_hook.AddFile("bank.bnk", 40000);
  m_hook.AddFile("1234", 100);
  VX::IVxStdStream* pStm = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("bank.bnk"), pStm, true));
  std::vector<VxUInt8> data = ReadAll(pStm, 16384);
  ASSERT_EQ(40000u, data.size());
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(FakeIOHook::Expected(40000, i), data[i]) << i;
  bool eof = false;
  EXPECT_EQ(40000u, pStm->GetPosition(&eof));
  EXPECT_TRUE(eof);
  pStm->Destroy();

  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData(1234u, (VxFileSystemFlags*)nullptr), pStm, true));
  EXPECT_EQ(100u, ReadAll(pStm, 64).size());
  pStm->Destroy();
}

TEST_F(StreamMgrConcurrency, StandardStreamEdgeCases) {
  AddDevice(DefaultDevice());
  m_hook.AddFile("f", 1000);
  VX::IVxStdStream* pStm = nullptr;
  {
    AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, m_pMgr->CreateStd(VxFileOpenData(), pStm, true));
    EXPECT_TRUE(rec.Saw("Invalid file name"));
  }
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("f"), pStm, true));
  char buf[2000];
  VxUInt32 got = 99;
  EXPECT_EQ(VX_InvalidParameter, pStm->Read(nullptr, 10, true, 50, 0, got));
  EXPECT_TRUE(m_log.Has(190, "ExecuteOp, invalid buffer (Game Message)"));
  EXPECT_EQ(VX_InvalidParameter, pStm->Read(buf, 10, true, 101, 0, got));
  EXPECT_TRUE(m_log.Has(190, "ExecuteOp, Invalid heuristics (Game Message)"));
  EXPECT_EQ(VX_InvalidParameter, pStm->SetPosition(-1, VX_MoveBegin));
  EXPECT_EQ(VX_InvalidParameter, pStm->SetPosition(0, (VxMoveMethod)7));
  // Crossing the end: the size up to the end.
  ASSERT_EQ(VX_Success, pStm->SetPosition(-100, VX_MoveEnd));
  EXPECT_EQ(VX_Success, pStm->Read(buf, 2000, true, 50, 0, got));
  EXPECT_EQ(100u, got);
  VxUInt32 dataSize = 0;
  EXPECT_EQ(buf, pStm->GetData(dataSize));
  EXPECT_EQ(100u, dataSize);
  EXPECT_EQ(FakeIOHook::Expected(1000, 900), (VxUInt8)buf[0]);
  // At the end: completed at once with 0 bytes.
  EXPECT_EQ(VX_Success, pStm->Read(buf, 100, false, 50, 0, got));
  EXPECT_EQ(0u, got);
  EXPECT_EQ(VX_StmStatusCompleted, pStm->GetStatus());
  pStm->Destroy();
}

TEST_F(StreamMgrConcurrency, SecondNonBlockingReadIsRefusedWhileTransfersAreOut) {
  VxDeviceSettings s = DefaultDevice();
  s.uGranularity = 1024;
  AddDevice(s);
  m_hook.AddFile("f", 10000);
  m_hook.bHoldTransfers = true;
  VX::IVxStdStream* pStm = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("f"), pStm, true));
  std::vector<char> a(3000), b(10);
  VxUInt32 got = 0;
  ASSERT_EQ(VX_Success, pStm->Read(a.data(), 3000, false, 50, 100.0f, got));
  while (m_hook.NumHeld() < 3) std::this_thread::yield();
  EXPECT_EQ(VX_TooManyConcurrentOperations, pStm->Read(b.data(), 10, false, 50, 0, got));
  EXPECT_EQ(VX_Fail, pStm->SetPosition(0, VX_MoveBegin));
  EXPECT_EQ(VX_StmStatusPending, pStm->GetStatus());
  // Out of order: the last first; the operation completes only when all are in.
  m_hook.Release(2);
  m_hook.Release(0);
  EXPECT_EQ(VX_StmStatusPending, pStm->GetStatus());
  m_hook.Release(0);
  EXPECT_EQ(VX_StmStatusCompleted, pStm->WaitForPendingOperation());
  for (size_t i = 0; i < 3000; ++i) ASSERT_EQ(FakeIOHook::Expected(10000, i), (VxUInt8)a[i]);
  EXPECT_EQ(3000u, pStm->GetPosition(nullptr));
  pStm->Destroy();
}

TEST_F(StreamMgrConcurrency, MissingFileAndShortRead) {
  AddDevice(DefaultDevice());
  VX::IVxStdStream* pStm = nullptr;
  {
    AssertRecorder rec;
    EXPECT_EQ(VX_FileNotFound, m_pMgr->CreateStd(VxFileOpenData("nothere"), pStm, true));
  }
  EXPECT_EQ(nullptr, pStm);
  EXPECT_TRUE(m_log.Has(1, "File nothere not found in path(s): "));
  {
    AssertRecorder rec;
    VxFileSystemFlags flags(0, 7, 0, nullptr, false);
    EXPECT_NE(VX_Success, m_pMgr->CreateStd(VxFileOpenData(1234u, VX_OpenModeRead, &flags), pStm, true));
  }
  EXPECT_TRUE(m_log.Has(1, "File with file ID: 1234 not found in path(s): "));

  m_hook.AddFile("short", 5000);
  m_hook.files["short"].readResult = VX_Fail;
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("short"), pStm, true));
  char buf[5000];
  VxUInt32 got = 0;
  EXPECT_EQ(VX_Fail, pStm->Read(buf, 5000, true, 50, 0, got));
  EXPECT_TRUE(m_log.Has(4, "Unknown I/O device error (Read returned 2)"));
  EXPECT_EQ(VX_Fail, pStm->Read(buf, 10, true, 50, 0, got));  // the error stays
  pStm->Destroy();
}

// A hook may open a file that holds nothing and call it a success: the stream manager refuses it
// itself for reading (VX_InvalidFileSize, one message naming the file, the hook's descriptor
// closed). An empty file opened for writing is only a new file.
TEST_F(StreamMgrConcurrency, AnEmptyFileTheHookOpensIsRefusedForReadingAndClosed) {
  AddDevice(DefaultDevice());
  m_hook.AddFile("empty.bnk", 0);
  struct Case {
    const char* what;
    VxOpenMode mode;
    bool automatic;
    VXRESULT expected;  // of the open, or of an automatic stream's first read
  };
  const Case cases[] = {
      {"standard stream, read", VX_OpenModeRead, false, VX_InvalidFileSize},
      {"automatic stream", VX_OpenModeRead, true, VX_Fail},
      {"standard stream, write", VX_OpenModeWrite, false, VX_Success},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t messagesBefore = m_log.Count(103);
    const VxUInt32 closesBefore = m_hook.uCloses;
    VXRESULT e;
    VX::IVxStdStream* pStd = nullptr;
    if (c.automatic) {
      // An automatic stream's open is always deferred: the refusal is what its first read answers.
      VxAutoStmHeuristics h = {192.0f, 0, 0, 0, 50};
      VX::IVxAutoStream* pAuto = nullptr;
      EXPECT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("empty.bnk", c.mode), h, nullptr, pAuto, true, false));
      if (!pAuto) continue;
      // The refused open completes on the I/O thread, before or after Start: Start reports the
      // stream's I/O error once it has (VX_Fail), success before.
      const VXRESULT eStart = pAuto->Start();
      EXPECT_TRUE(eStart == VX_Success || eStart == VX_Fail) << eStart;
      void* pBuffer = nullptr;
      VxUInt32 uSize = 0;
      e = pAuto->GetBuffer(pBuffer, uSize, true);
      EXPECT_EQ(0u, uSize);
      pAuto->Destroy();
    } else {
      e = m_pMgr->CreateStd(VxFileOpenData("empty.bnk", c.mode), pStd, true);
    }
    EXPECT_EQ(c.expected, e);
    if (c.expected == VX_Success) {
      EXPECT_EQ(messagesBefore, m_log.Count(103));
      ASSERT_NE(nullptr, pStd);
      pStd->Destroy();
      continue;
    }
    EXPECT_EQ(nullptr, pStd);
    if (pStd) pStd->Destroy();
    EXPECT_EQ(closesBefore + 1, m_hook.uCloses);
    EXPECT_EQ(messagesBefore + 1, m_log.Count(103));
    bool bNamed = false;
    for (const LocalOutput& o : m_log.Outputs())
      bNamed = bNamed || (o.eCode == 103 && o.message.rfind("Invalid file size for: empty.bnk at path ", 0) == 0);
    EXPECT_TRUE(bNamed);
  }
}

TEST_F(StreamMgrConcurrency, LanguageSpecificBankRetriesOutsideTheLanguageFolder) {
  AddDevice(DefaultDevice());
  m_hook.AddFile("Init.bnk", 64);
  m_hook.AddFile("media.vxm", 64);
  VxFileSystemFlags bank(0, VX_CODECID_BANK, 0, nullptr, true);
  VX::IVxStdStream* pStm = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("Init.bnk", VX_OpenModeRead, &bank), pStm, true));
  VxStreamInfo info;
  pStm->GetInfo(info);
  EXPECT_FALSE(info.bIsLanguageSpecific);
  EXPECT_EQ(64u, info.uSize);
  pStm->Destroy();
  ASSERT_GE(m_hook.openedPaths.size(), 2u);
  EXPECT_EQ("French/Init.bnk", m_hook.openedPaths[0]);
  EXPECT_EQ("Init.bnk", m_hook.openedPaths[1]);
  // Media are not retried.
  VxFileSystemFlags media(0, 5, 0, nullptr, true);
  AssertRecorder rec;
  EXPECT_EQ(VX_FileNotFound, m_pMgr->CreateStd(VxFileOpenData("media.vxm", VX_OpenModeRead, &media), pStm, true));
}

TEST_F(StreamMgrConcurrency, LanguageRules) {
  AssertRecorder rec;
  int calls = 0;
  auto handler = [](const char*, void* c) { ++*static_cast<int*>(c); };
  ASSERT_EQ(VX_Success, VX::StreamMgr::AddLanguageChangeObserver(handler, &calls));
  ASSERT_EQ(VX_Success, VX::StreamMgr::AddLanguageChangeObserver(handler, &calls));
  EXPECT_EQ(VX_Success, VX::StreamMgr::SetCurrentLanguage(""));
  EXPECT_EQ(2, calls);
  EXPECT_EQ(VX_Success, VX::StreamMgr::SetCurrentLanguage("English"));
  EXPECT_EQ(VX_Fail, VX::StreamMgr::SetCurrentLanguage(nullptr));
  EXPECT_EQ(VX_Fail, VX::StreamMgr::SetCurrentLanguage("English/"));
  EXPECT_EQ(VX_Fail, VX::StreamMgr::SetCurrentLanguage(std::string(32, 'a').c_str()));
  EXPECT_STREQ("English", VX::StreamMgr::GetCurrentLanguage());
  VX::StreamMgr::RemoveLanguageChangeObserver(&calls);
  VX::StreamMgr::SetCurrentLanguage("x");
  EXPECT_EQ(4, calls);
}

TEST_F(StreamMgrConcurrency, AutomaticStreamReadsTheWholeFileInOrder) {
  AddDevice(DefaultDevice());
  const size_t kSize = 1000000;
  m_hook.AddFile("music.vxm", kSize);
  VxAutoStmHeuristics h = {192.0f, 0, 0, 0, 50};
  VX::IVxAutoStream* pStm = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("music.vxm"), h, nullptr, pStm, true, false));
  EXPECT_EQ(72960u, pStm->GetNominalBuffering());
  ASSERT_EQ(VX_Success, pStm->Start());
  size_t pos = 0;
  VXRESULT e = VX_DataReady;
  VxUInt32 last = 0;
  while (e == VX_DataReady) {
    void* p = nullptr;
    VxUInt32 size = 0;
    e = pStm->GetBuffer(p, size, true);
    ASSERT_TRUE(e == VX_DataReady || e == VX_NoMoreData) << e;
    for (VxUInt32 i = 0; i < size; ++i) ASSERT_EQ(FakeIOHook::Expected(kSize, pos + i), static_cast<VxUInt8*>(p)[i]);
    pos += size;
    last = size;
    EXPECT_EQ(VX_Success, pStm->ReleaseBuffer());
  }
  EXPECT_EQ(VX_NoMoreData, e);
  EXPECT_EQ(kSize, pos);
  EXPECT_EQ(kSize % 16384, last);
  EXPECT_EQ(VX_Fail, pStm->ReleaseBuffer());
  pStm->Destroy();
}

TEST_F(StreamMgrConcurrency, AutomaticStreamSeeksAndLoops) {
  VxDeviceSettings s = DefaultDevice();
  AddDevice(s);
  const size_t kSize = 500000;
  m_hook.AddFile("loop", kSize);
  m_hook.uBlockSize = 2048;
  VxAutoStmHeuristics h = {100.0f, 100000, 400000, 0, 50};
  VX::IVxAutoStream* pStm = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("loop"), h, nullptr, pStm, true, false));
  ASSERT_EQ(VX_Success, pStm->SetPosition(1000, VX_MoveBegin));
  ASSERT_EQ(VX_Success, pStm->Start());
  void* p = nullptr;
  VxUInt32 size = 0;
  ASSERT_EQ(VX_DataReady, pStm->GetBuffer(p, size, true));
  EXPECT_EQ(16384u - 1000u, size);
  EXPECT_EQ(FakeIOHook::Expected(kSize, 1000), *static_cast<VxUInt8*>(p));
  pStm->ReleaseBuffer();
  VxAutoStmHeuristics got;
  pStm->GetHeuristics(got);
  EXPECT_EQ(98304u, got.uLoopStart);
  // Consume to past the loop end: the data after 400000 is the data from 98304.
  size_t pos = 16384;
  bool wrapped = false;
  for (int i = 0; i < 40 && !wrapped; ++i) {
    ASSERT_EQ(VX_DataReady, pStm->GetBuffer(p, size, true));
    if (pos >= 400000) {
      EXPECT_EQ(FakeIOHook::Expected(kSize, 98304), *static_cast<VxUInt8*>(p));
      wrapped = true;
    } else {
      EXPECT_EQ(FakeIOHook::Expected(kSize, pos), *static_cast<VxUInt8*>(p)) << pos;
      pos += size;
    }
    pStm->ReleaseBuffer();
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(400000u, pos);
  pStm->Destroy();
}

TEST_F(StreamMgrConcurrency, TwoAutomaticStreamsShareCachedTransfers) {
  VxDeviceSettings s = DefaultDevice();
  s.bUseStreamCache = true;
  AddDevice(s);
  m_hook.AddFile("shared", 16384);
  m_hook.bHoldTransfers = true;
  VxFileSystemFlags flags(0, 5, 0, nullptr, false, 77);
  VxAutoStmHeuristics h = {10.0f, 0, 0, 0, 50};
  VX::IVxAutoStream* a = nullptr;
  VX::IVxAutoStream* b = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("shared", VX_OpenModeRead, &flags), h, nullptr, a, true, false));
  ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("shared", VX_OpenModeRead, &flags), h, nullptr, b, true, false));
  a->Start();
  b->Start();
  for (int i = 0; i < 2000 && m_hook.uOpens < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 200; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
  EXPECT_EQ(1u, m_hook.NumHeld());
  m_hook.ReleaseAll();
  void* p = nullptr;
  VxUInt32 size = 0;
  EXPECT_EQ(VX_NoMoreData, a->GetBuffer(p, size, true));
  EXPECT_EQ(16384u, size);
  EXPECT_EQ(VX_NoMoreData, b->GetBuffer(p, size, true));
  EXPECT_EQ(16384u, size);
  EXPECT_EQ(1u, m_hook.uReads);
  a->Destroy();
  b->Destroy();
}

// Destroyed with both of the device's transfers held by the hook: Destroy cancels them at once,
// telling the hook in one call that all of the stream's transfers go, and issues nothing more.
// The late completions retire the cancelled transfers, after which the I/O thread deletes the
// stream, whose destruction closes its file, once. A second stream then goes the same way.
TEST_F(StreamMgrConcurrency, DestroyWhileTransfersAreInFlight) {
  VxDeviceSettings s = DefaultDevice();
  s.uMaxConcurrentIO = 2;  // the stream can have no more than these two in flight
  AddDevice(s);
  m_hook.AddFile("f", 100000);
  m_hook.bHoldTransfers = true;
  for (VxUInt32 cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    const VxUInt32 uReads = m_hook.uReads, uCancels = m_hook.uCancels, uCloses = m_hook.uCloses;
    m_hook.cancelAllFlags.clear();
    VxAutoStmHeuristics h = {1000.0f, 0, 0, 0, 50};
    VX::IVxAutoStream* a = nullptr;
    ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("f"), h, nullptr, a, true, false));
    a->Start();
    WaitUntil([&] { return m_hook.NumHeld() >= 2; });
    if (m_hook.NumHeld() != 2) {
      // Leave nothing behind that the stream manager's destruction would wait for.
      ADD_FAILURE() << m_hook.NumHeld() << " transfers held, not 2";
      a->Destroy();
      m_hook.ReleaseAll();
      return;
    }
    EXPECT_EQ(uReads + 2, m_hook.uReads.load());
    a->Destroy();
    // One cancellation call, saying that every transfer of the stream is cancelled.
    EXPECT_EQ(uCancels + 1, m_hook.uCancels.load());
    EXPECT_EQ(std::vector<bool>{true}, m_hook.cancelAllFlags);
    EXPECT_EQ(uCloses, m_hook.uCloses.load());  // the stream lives while its transfers are out
    m_hook.ReleaseAll();  // the late completions retire the cancelled views; the I/O thread deletes it
    WaitUntil([&] { return m_hook.uCloses.load() != uCloses; });
    EXPECT_EQ(uCloses + 1, m_hook.uCloses.load());
    EXPECT_EQ(uReads + 2, m_hook.uReads.load());  // nothing was issued after Destroy
    EXPECT_EQ(uCancels + 1, m_hook.uCancels.load());
    EXPECT_EQ(0u, m_hook.NumHeld());
  }
}

TEST_F(StreamMgrConcurrency, PinnedFilesRespectTheBudget) {
  VxDeviceSettings s = DefaultDevice();
  s.bUseStreamCache = true;
  s.uMaxCachePinnedBytes = 3 * 16384;
  AddDevice(s);
  m_hook.AddFile("5", 200000);
  VxFileSystemFlags flags(0, 5, 0, nullptr, false, 5);
  ASSERT_EQ(VX_Success, m_pMgr->PinFileInCache(5, &flags, 10));
  ASSERT_EQ(VX_Success, m_pMgr->PinFileInCache(5, &flags, 60));
  // "Full" means the budget cannot take the rest of the file, which holds before the I/O thread
  // has buffered anything: wait until the buffered share stops at the budget.
  const double budgetPercent = 100.0 * 3 * 16384 / 200000;
  VxReal32 percent = 0;
  bool full = false;
  for (int i = 0; i < 2000; ++i) {
    m_pMgr->GetBufferStatusForPinnedFile(5, percent, full);
    if (full && percent >= budgetPercent - 0.01) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(full);
  // At most the budget is held, however much of the file is wanted; and nothing more arrives.
  EXPECT_NEAR(budgetPercent, percent, 0.01);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  m_pMgr->GetBufferStatusForPinnedFile(5, percent, full);
  EXPECT_NEAR(budgetPercent, percent, 0.01);
  EXPECT_EQ(VX_Fail, m_pMgr->UnpinFileInCache(5, 60));
  EXPECT_EQ(VX_Success, m_pMgr->UnpinFileInCache(5, 10));
  EXPECT_EQ(VX_Fail, m_pMgr->UnpinFileInCache(5, 10));
}

// Pinning a file again changes its priority and restarts the device's caching streams, while the
// I/O thread may be completing the first pin's open, which marks that stream started: the second
// pin reads the mark under the stream's lock. The open is slowed so that the second pin lands
// inside it; ThreadSanitizer reports an unlocked read, though not every time (it keeps a few
// accesses to each word only), hence the rounds.
TEST_F(StreamMgrConcurrency, ASecondPinWhileTheFirstOneOpensIsSafe) {
  VxDeviceSettings s = DefaultDevice();
  s.bUseStreamCache = true;
  AddDevice(s);
  m_hook.uOpenDelayUs = 10000;
  // A file of its own each round: the cache would serve a file read before without a read.
  constexpr VxUInt32 kRounds = 100;
  for (VxUInt32 round = 0; round < kRounds; ++round) m_hook.AddFile(std::to_string(100 + round), 20000);
  for (VxUInt32 round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const VxFileID file = 100 + round;
    VxFileSystemFlags flags(0, 5, 0, nullptr, false, file);
    const VxUInt32 uOpens = m_hook.uOpens.load(), uReads = m_hook.uReads.load();
    ASSERT_EQ(VX_Success, m_pMgr->PinFileInCache(file, &flags, 10));
    ASSERT_TRUE(WaitUntil([&] { return m_hook.uOpens.load() != uOpens; }));
    ASSERT_EQ(VX_Success, m_pMgr->PinFileInCache(file, &flags, 60));
    // Nothing of the stream's is touched until the open has ended (its first read): a lock taken
    // here would order the two threads and hide an unlocked access.
    ASSERT_TRUE(WaitUntil([&] { return m_hook.uReads.load() != uReads; }));
    // The pinned stream caches the whole file.
    VxReal32 percent = 0;
    bool full = false;
    ASSERT_TRUE(WaitUntil([&] {
      m_pMgr->GetBufferStatusForPinnedFile(file, percent, full);
      return percent >= 100.0f;
    })) << percent;
    EXPECT_EQ(VX_Fail, m_pMgr->UnpinFileInCache(file, 60));  // still pinned by the first
    EXPECT_EQ(VX_Success, m_pMgr->UnpinFileInCache(file, 10));
  }
}

TEST_F(StreamMgrConcurrency, MemoryStream) {
  std::vector<VxUInt8> data(100, 3);
  VxAutoStmHeuristics h = {1.0f, 0, 0, 0, 50};
  VX::IVxAutoStream* p = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(data.data(), data.size(), h, p));
  void* buf = nullptr;
  VxUInt32 size = 0;
  EXPECT_EQ(VX_NoMoreData, p->GetBuffer(buf, size, false));
  EXPECT_EQ(100u, size);
  EXPECT_EQ(VX_Success, p->ReleaseBuffer());
  EXPECT_EQ(VX_Fail, p->ReleaseBuffer());
  p->Destroy();
  AssertRecorder rec;
  h.priority = 101;
  EXPECT_EQ(VX_InvalidParameter, m_pMgr->CreateAuto(data.data(), data.size(), h, p));
}

namespace {

// Waits (bounded) until a condition holds.
template <class F>
bool WaitFor(F in_cond, int in_ms = 2000) {
  for (int i = 0; i < in_ms * 10; ++i) {
    if (in_cond()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return in_cond();
}

}  // namespace

TEST_F(StreamMgrConcurrency, IncompatibleBlockAndBufferSettingsRefuseTheAutomaticStream) {
  AddDevice(DefaultDevice());  // granularity 16384
  m_hook.AddFile("f", 100000);
  struct Case {
    VxUInt32 llBlock;
    VxAutoStmBufSettings buf;  // buffer size, minimum, block
    bool ok;
    VxUInt32 firstBuffer;      // size of the first buffer when ok
  } cases[] = {
      {0, {0, 0, 0}, false, 0},       {3, {0, 0, 0}, false, 0},         {32768, {0, 0, 0}, false, 0},
      {1, {20000, 0, 0}, false, 0},   {2048, {3000, 0, 0}, false, 0},  {1, {0, 17000, 0}, false, 0},
      {1, {4096, 0, 0}, true, 4096},  {1, {0, 0, 3000}, true, 15000},  {2048, {0, 5000, 0}, true, 16384},
      {4096, {0, 0, 0}, true, 16384},
  };
  for (const Case& c : cases) {
    m_hook.uBlockSize = c.llBlock;
    VxAutoStmHeuristics h = {100.0f, 0, 0, 0, 50};
    VxAutoStmBufSettings buf = c.buf;
    VX::IVxAutoStream* p = nullptr;
    size_t before = m_log.Count();
    ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("f"), h, &buf, p, true, false));  // opens later
    // The open runs on the I/O thread: with refused settings it may already have failed, and put
    // the stream in error, by the time Start is called.
    const VXRESULT eStart = p->Start();
    if (c.ok)
      EXPECT_EQ(VX_Success, eStart);
    else
      EXPECT_TRUE(eStart == VX_Success || eStart == VX_Fail) << eStart;
    void* data = nullptr;
    VxUInt32 size = 0;
    VXRESULT e = p->GetBuffer(data, size, true);
    if (c.ok) {
      EXPECT_EQ(VX_DataReady, e) << c.llBlock << " " << c.buf.uBufferSize;
      EXPECT_EQ(c.firstBuffer, size) << c.llBlock << " " << c.buf.uBufferSize << " " << c.buf.uBlockSize;
      EXPECT_EQ(before, m_log.Count());
    } else {
      EXPECT_EQ(VX_Fail, e) << c.llBlock << " " << c.buf.uBufferSize;
      auto out = m_log.Outputs();
      EXPECT_EQ(before + 1, out.size());
      if (out.size() == before + 1) {
        EXPECT_EQ(5u, (VxUInt32)out.back().eCode);
        EXPECT_EQ("I/O settings incompatible.", out.back().message);
      }
    }
    p->Destroy();  // always: a stream never destroyed keeps the manager's Destroy waiting
  }
}

TEST_F(StreamMgrConcurrency, MinimalBufferSizeIsCheckedAgainstTheGranularity) {
  AddDevice(DefaultDevice());
  m_hook.AddFile("f", 100000);
  VxAutoStmHeuristics h = {100.0f, 0, 0, 0, 50};
  VX::IVxAutoStream* p = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("f"), h, nullptr, p, true, false));
  ASSERT_EQ(VX_Success, p->Start());
  void* data = nullptr;
  VxUInt32 size = 0;
  ASSERT_EQ(VX_DataReady, p->GetBuffer(data, size, true));
  ASSERT_EQ(VX_Success, p->ReleaseBuffer());
  EXPECT_EQ(VX_Success, p->SetMinimalBufferSize(10000));
  size_t pos = 16384;
  VXRESULT e = VX_DataReady;
  while (e == VX_DataReady) {
    e = p->GetBuffer(data, size, true);
    ASSERT_TRUE(e == VX_DataReady || e == VX_NoMoreData) << e;
    EXPECT_EQ(FakeIOHook::Expected(100000, pos), *static_cast<VxUInt8*>(data)) << pos;
    if (e == VX_DataReady) {
      EXPECT_GE(size, 10000u);
    }
    pos += size;
    p->ReleaseBuffer();
  }
  EXPECT_EQ(100000u, pos);
  // Above the granularity: refused, and the stream is in error from then on.
  EXPECT_EQ(VX_Fail, p->SetMinimalBufferSize(20000));
  EXPECT_TRUE(m_log.Has(5, "I/O settings incompatible."));
  EXPECT_EQ(VX_Fail, p->GetBuffer(data, size, false));
  p->Destroy();
}

TEST_F(StreamMgrConcurrency, NewLoopRechainsTheBuffersAlreadyRead) {
  AddDevice(DefaultDevice());
  m_hook.AddIndexedFile("f", 200000);
  VxAutoStmHeuristics h = {500.0f, 0, 0, 0, 50};
  VX::IVxAutoStream* p = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("f"), h, nullptr, p, true, false));
  ASSERT_EQ(VX_Success, p->Start());
  void* data = nullptr;
  VxUInt32 size = 0;
  ASSERT_EQ(VX_DataReady, p->GetBuffer(data, size, true));
  EXPECT_EQ(0u, FakeIOHook::PositionOf(data));
  p->ReleaseBuffer();
  VxUInt32 buffered = 0;
  ASSERT_TRUE(WaitFor([&] {
    p->QueryBufferingStatus(buffered);
    return buffered >= 4 * 16384;
  }));
  // Loop [0, 40000): of what was read ahead, the buffers from 16384 and 32768 continue the new
  // order; everything after them is dropped and the stream goes on from the loop start.
  VxAutoStmHeuristics loop = {500.0f, 0, 40000, 0, 50};
  ASSERT_EQ(VX_Success, p->SetHeuristics(loop));
  VxAutoStmHeuristics got;
  p->GetHeuristics(got);
  EXPECT_EQ(40000u, got.uLoopEnd);
  std::vector<size_t> starts;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(VX_DataReady, p->GetBuffer(data, size, true));
    starts.push_back(FakeIOHook::PositionOf(data));
    p->ReleaseBuffer();
  }
  EXPECT_EQ((std::vector<size_t>{16384, 32768, 0, 16384, 32768, 0}), starts);
  p->Destroy();
}

// A loop set once a small file was granted whole (its buffer held or released): the client's
// position stands at the new loop end and goes on at the loop start, where the transfers go.
// Left at the end, the next buffer would start elsewhere than the client expects (an engine
// assertion, which the suite's hook fails the test on).
TEST_F(StreamMgrConcurrency, ALoopSetAtTheClientsPositionGoesOnFromTheLoopStart) {
  AddDevice(DefaultDevice());
  m_hook.AddIndexedFile("small", 900);
  for (bool releaseBeforeLoop : {false, true}) {
    SCOPED_TRACE(releaseBeforeLoop ? "released before the loop" : "held over the loop");
    VxAutoStmHeuristics h = {500.0f, 0, 0, 0, 50};
    VX::IVxAutoStream* p = nullptr;
    ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("small"), h, nullptr, p, true, false));
    ASSERT_EQ(VX_Success, p->Start());
    void* data = nullptr;
    VxUInt32 size = 0;
    ASSERT_EQ(VX_NoMoreData, p->GetBuffer(data, size, true));
    EXPECT_EQ(900u, size);
    if (releaseBeforeLoop) p->ReleaseBuffer();
    VxAutoStmHeuristics loop = {500.0f, 400, 900, 0, 50};
    ASSERT_EQ(VX_Success, p->SetHeuristics(loop));
    if (!releaseBeforeLoop) p->ReleaseBuffer();
    for (int pass = 0; pass < 3; ++pass) {
      ASSERT_EQ(VX_DataReady, p->GetBuffer(data, size, true)) << pass;
      EXPECT_EQ(400u, FakeIOHook::PositionOf(data)) << pass;
      EXPECT_EQ(500u, size) << pass;
      p->ReleaseBuffer();
    }
    p->Destroy();
  }
}

TEST_F(StreamMgrConcurrency, HookIsAskedOncePerTransferWhenItCannotCancelAFileAtOnce) {
  VxDeviceSettings s = DefaultDevice();
  s.uMaxConcurrentIO = 6;
  AddDevice(s);
  m_hook.AddFile("f", 1000000);
  m_hook.bHoldTransfers = true;
  for (bool keepAll : {true, false}) {
    m_hook.bKeepAllCancelled = keepAll;
    m_hook.uCancels = 0;
    VxAutoStmHeuristics h = {1000.0f, 0, 0, 0, 50};
    VX::IVxAutoStream* p = nullptr;
    ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("f"), h, nullptr, p, true, false));
    p->Start();
    ASSERT_TRUE(WaitFor([&] { return m_hook.NumHeld() == 6; }));
    p->Destroy();
    // A hook that cancels a whole file at once is asked once; one that cannot, once per transfer.
    EXPECT_EQ(keepAll ? 1u : 6u, m_hook.uCancels.load()) << keepAll;
    m_hook.ReleaseAll();
  }
}

namespace {

// Tries device 0, then device 1.
class TwoDeviceResolver : public VX::StreamMgr::IVxFileLocationResolver {
 public:
  VXRESULT GetNextPreferredDevice(VxAsyncFileOpenData&, VxDeviceID& io_id) override {
    if (io_id == VX_INVALID_DEVICE_ID) {
      io_id = 0;
      return VX_Success;
    }
    if (io_id == 0) {
      io_id = 1;
      return VX_Success;
    }
    io_id = VX_INVALID_DEVICE_ID;
    return VX_FileNotFound;
  }
};

}  // namespace

TEST_F(StreamMgrConcurrency, ClientWaitingOnAnOpenFollowsItToTheNextDevice) {
  FakeIOHook second;
  VxDeviceID id0 = AddDevice(DefaultDevice());
  VxDeviceID id1 = VX_INVALID_DEVICE_ID;
  ASSERT_EQ(VX_Success, VX::StreamMgr::CreateDevice(DefaultDevice(), &second, id1));
  ASSERT_EQ(0u, id0);
  ASSERT_EQ(1u, id1);
  TwoDeviceResolver resolver;
  VX::StreamMgr::SetFileLocationResolver(&resolver);
  second.AddFile("f", 20000);
  for (int i = 0; i < 20; ++i) {
    VX::IVxStdStream* pStd = nullptr;
    ASSERT_EQ(VX_Success, m_pMgr->CreateStd(VxFileOpenData("f"), pStd, true));
    VxStreamInfo info;
    pStd->GetInfo(info);
    EXPECT_EQ(1u, info.deviceID);
    EXPECT_EQ(20000u, info.uSize);
    pStd->Destroy();

    VxAutoStmHeuristics h = {100.0f, 0, 0, 0, 50};
    VX::IVxAutoStream* pAuto = nullptr;
    ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("f"), h, nullptr, pAuto, true, false));
    pAuto->Start();
    void* data = nullptr;
    VxUInt32 size = 0;
    EXPECT_EQ(VX_DataReady, pAuto->GetBuffer(data, size, true));
    EXPECT_EQ(16384u, size);
    pAuto->Destroy();
  }
  EXPECT_EQ(VX_Success, VX::StreamMgr::DestroyDevice(id1));
}

namespace {

// Tries device 0, then device 1, and knows whether it is installed: a call that begins or goes on
// after its removal returned is a call into an object its owner may already have destroyed.
class WatchedResolver : public VX::StreamMgr::IVxFileLocationResolver {
 public:
  std::atomic<bool> bInstalled{false};
  std::atomic<VxUInt32> uCalls{0}, uLateCalls{0};
  VXRESULT GetNextPreferredDevice(VxAsyncFileOpenData& in_open, VxDeviceID& io_id) override {
    ++uCalls;
    if (!bInstalled.load()) ++uLateCalls;
    std::this_thread::yield();  // a resolver that takes its time: the removal lands inside the call
    if (!bInstalled.load()) ++uLateCalls;
    return m_order.GetNextPreferredDevice(in_open, io_id);
  }

 private:
  TwoDeviceResolver m_order;
};

}  // namespace

// The connection's thread installs its resolver and puts the game's back while the I/O threads
// ask it where to open a file and where the failed open was looked for. Once the change has
// returned, nothing is still inside the resolver it replaced, and no reader finds it gone
// halfway through its questions.
TEST_F(StreamMgrConcurrency, ResolverChangesAreSafeAgainstEveryReader) {
  FakeIOHook second;
  AddDevice(DefaultDevice());
  VxDeviceID id1 = VX_INVALID_DEVICE_ID;
  ASSERT_EQ(VX_Success, VX::StreamMgr::CreateDevice(DefaultDevice(), &second, id1));
  WatchedResolver resolver;
  std::atomic<bool> bDone{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      VxAsyncFileOpenData open;
      open.pszFileName = "missing.bnk";
      while (!bDone.load()) {
        char szPaths[260] = "";
        VX::StreamMgr::OutputSearchedPaths(VX_FileNotFound, open, szPaths, (VxInt32)sizeof(szPaths));
        // Readers that take the lock back the moment they let it go would starve the change
        // (the lock is not fair): the test would then last as long as the scheduler pleases.
        std::this_thread::yield();
      }
    });
  readers.emplace_back([&] {
    // Each failed open asks the resolver from the device's I/O thread, then reports the paths.
    while (!bDone.load()) {
      VX::IVxStdStream* pStd = nullptr;
      if (m_pMgr->CreateStd(VxFileOpenData("missing.bnk"), pStd, true) == VX_Success) pStd->Destroy();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const VxUInt32 uBefore = resolver.uCalls.load();
    resolver.bInstalled = true;
    VX::StreamMgr::SetFileLocationResolver(&resolver);
    // Removed only once a reader has asked it: a single yield left the window to the scheduler,
    // and on a loaded machine no reader got in at all, so nothing was tested. The readers ask
    // without pause, so this ends; the removal then lands while that reader is still inside.
    while (resolver.uCalls.load() == uBefore) std::this_thread::yield();
    VX::StreamMgr::SetFileLocationResolver(nullptr);
    resolver.bInstalled = false;
  }
  bDone = true;
  for (std::thread& t : readers) t.join();
  EXPECT_GE(resolver.uCalls.load(), 2000u);
  EXPECT_EQ(0u, resolver.uLateCalls.load());
  EXPECT_EQ(VX_Success, VX::StreamMgr::DestroyDevice(id1));
}
