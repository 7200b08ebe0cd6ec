// The command queue as writers and the audio thread see it: batches, order, full queue, limits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "soundengine/VxAudioMgr.h"
#include "support/HangWatchdog.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 kKey = 0xC0FFEE;

// What the test handler saw, in execution order: (writer, sequence) pairs and the batch they ran in.
struct Seen {
  VxUInt32 writer, seq, pass;
};
std::vector<Seen> g_seen;
std::atomic<VxUInt32> g_uCleanups{0};

void Execute(void* in_pData, VxUInt32) {
  VxUInt32 v[2];
  memcpy(v, in_pData, sizeof(v));
  g_seen.push_back(Seen{v[0], v[1], g_pAudioMgr->GetPassCount()});
}
void Cleanup(void*, VxUInt32) { ++g_uCleanups; }

// Every writer's records ran, each once and in its writer's order.
void ExpectEachWritersOrder(int in_iWriters, VxUInt32 in_uPerWriter) {
  ASSERT_EQ((size_t)in_iWriters * in_uPerWriter, g_seen.size());
  std::vector<VxUInt32> next(in_iWriters, 0);
  for (const Seen& s : g_seen) {
    ASSERT_LT(s.writer, (VxUInt32)in_iWriters);
    EXPECT_EQ(next[s.writer], s.seq);
    next[s.writer] = s.seq + 1;
  }
}

// Writes one extension record of in_uPayload bytes (at least 8) carrying (writer, seq).
VXRESULT Write(VxUInt32 in_uWriter, VxUInt32 in_uSeq, VxUInt32 in_uPayload = 8) {
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* p = g_pAudioMgr->ReserveQueue(QueuedMsgType_ApiExtension, VxQueuedMsg::Sizeof_ApiExtension(in_uPayload), &eRes);
  if (!p) return eRes;
  VxQueuedMsg_ApiExtension* pl = p->Payload<VxQueuedMsg_ApiExtension>();
  pl->uKey = kKey;
  VxUInt32 v[2] = {in_uWriter, in_uSeq};
  memcpy(pl + 1, v, sizeof(v));
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

// The full queue's reports among the monitor's messages: one a frame at most, each the queue's
// message with the number of posts it blocked since the last frame.
struct BlockedPostReports {
  size_t uMessages = 0;
  VxUInt64 uPosts = 0;  // the posts they count, together
};
BlockedPostReports BlockedPostsReported(const ReportRecorder& in_reports) {
  const std::string kHead =
      "Audio command queue is full, blocking caller.  Reduce number of calls to sound engine or boost command queue memory. (";
  const std::string kTail = " posts blocked this frame)";
  BlockedPostReports out;
  for (const Report& r : in_reports.All()) {
    if (r.code != VX::Monitor::ErrorCode_GameMessage || r.arg1.rfind(kHead, 0) != 0) continue;
    EXPECT_EQ(kTail, r.arg1.substr(r.arg1.size() - kTail.size())) << r.arg1;
    ++out.uMessages;
    out.uPosts += std::stoull(r.arg1.substr(kHead.size()));
  }
  return out;
}

class CommandQueueTest : public ::testing::Test {
 protected:
  void Start(VxInitSettings in_settings) {
    g_seen.clear();
    g_uCleanups = 0;
    m_settings = in_settings;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&m_settings, nullptr));
    ASSERT_EQ(VX_Success, g_pAudioMgr->RegisterMsgQueueHandler(Execute, Cleanup, nullptr, kKey));
  }
  void TearDown() override {
    if (g_pAudioMgr) {
      g_pAudioMgr->UnregisterMsgQueueHandler(kKey);
      g_pAudioMgr->UnregisterMsgQueueHandler(kKey + 1);  // a test's own handler, also when it stopped early
    }
    VX::SoundEngine::Term();
  }
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stm;
  VxInitSettings m_settings;
};

TEST_F(CommandQueueTest, RecordsRunInOrderOneBatchPerRenderAudio) {
  Start(SyncSettings());
  for (VxUInt32 i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, Write(0, i));
  EXPECT_TRUE(g_seen.empty());  // nothing runs before its batch is closed
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const VxUInt32 uFirstPass = g_pAudioMgr->GetPassCount();
  for (VxUInt32 i = 3; i < 5; ++i) ASSERT_EQ(VX_Success, Write(0, i));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(5u, g_seen.size());
  for (VxUInt32 i = 0; i < 5; ++i) {
    EXPECT_EQ(i, g_seen[i].seq);
    EXPECT_EQ(i < 3 ? uFirstPass : uFirstPass + 1, g_seen[i].pass);
  }
  EXPECT_EQ(0, g_pAudioMgr->GetBatchCount());
}

TEST_F(CommandQueueTest, EmptyRenderAudioAddsNoRecord) {
  Start(SyncSettings());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  EXPECT_EQ(0, g_pAudioMgr->GetBatchCount());
}

TEST_F(CommandQueueTest, RecordsWrapAroundTheRing) {
  Start(SyncSettings(1024));
  VxUInt32 uSeq = 0;
  for (int frame = 0; frame < 20; ++frame) {
    for (int i = 0; i < 7; ++i) ASSERT_EQ(VX_Success, Write(0, uSeq++, 8 + (frame % 5) * 12));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  ASSERT_EQ(uSeq, g_seen.size());
  for (VxUInt32 i = 0; i < uSeq; ++i) EXPECT_EQ(i, g_seen[i].seq);
}

// Each post that finds the queue full drains it on its own thread (nothing else renders); the
// frame that follows reports them once, with their count: the posts during which records ran.
TEST_F(CommandQueueTest, FullQueueDrainsOnTheWritersThreadInOrder) {
  Start(SyncSettings(1024));
  ReportRecorder reports;
  VxUInt64 uBlocked = 0;
  for (VxUInt32 i = 0; i < 200; ++i) {  // 200 × 20 bytes > 1024
    const size_t uRunBefore = g_seen.size();
    ASSERT_EQ(VX_Success, Write(0, i));
    uBlocked += g_seen.size() != uRunBefore;
  }
  EXPECT_GT(uBlocked, 1u);
  EXPECT_FALSE(g_seen.empty());  // drained here, before any RenderAudio
  EXPECT_EQ(0u, reports.CountOf(63));
  EXPECT_EQ(0u, BlockedPostsReported(reports).uMessages);  // not before the frame
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const BlockedPostReports told = BlockedPostsReported(reports);
  EXPECT_EQ(1u, told.uMessages);
  EXPECT_EQ(uBlocked, told.uPosts);
  EXPECT_EQ(0u, reports.CountOf(63));
  ASSERT_EQ(200u, g_seen.size());
  for (VxUInt32 i = 0; i < 200; ++i) EXPECT_EQ(i, g_seen[i].seq);
}

TEST_F(CommandQueueTest, RecordLargerThanTheQueueIsRefusedWithCode64) {
  Start(SyncSettings(1024));
  ReportRecorder reports;
  EXPECT_EQ(VX_CommandTooLarge, Write(0, 0, 2000));
  EXPECT_EQ(1u, reports.CountOf(64));
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
}


// A record of most of the queue cannot find contiguous room while the pointers rest mid-ring;
// the writer rewinds the empty ring instead of retrying for ever.
TEST_F(CommandQueueTest, LargeRecordInEmptyRingWithPointersMidwayIsWritten) {
  Start(SyncSettings(1024));
  ASSERT_EQ(VX_Success, Write(0, 0, 500));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());  // pointers now rest near the middle
  ASSERT_EQ(VX_Success, Write(0, 1, 900));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(2u, g_seen.size());
  EXPECT_EQ(1u, g_seen[1].seq);
}

// The writer gives up after a bounded number of attempts, each reported as a full queue; how long
// they take is the scheduler's (each waits a millisecond for the audio thread), so the bound is
// on the attempts, and a writer that retried for ever is caught by the watchdog.
TEST_F(CommandQueueTest, LargeRecordThatNeverFindsRoomFailsInBoundedTime) {
  Start(SyncSettings(1024));
  ReportRecorder reports;
  ASSERT_EQ(VX_Success, Write(0, 0, 300));  // an open batch of 300 bytes nothing may drain
  {
    HangWatchdog watchdog("a large record that never finds room", std::chrono::seconds(30));
    EXPECT_EQ(VX_CommandTooLarge, Write(0, 1, 800));
  }
  EXPECT_EQ(1u, reports.CountOf(64));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(1u, g_seen.size());
  // However many attempts it made, it is one blocked post, told once.
  const BlockedPostReports told = BlockedPostsReported(reports);
  EXPECT_EQ(1u, told.uMessages);
  EXPECT_EQ(1u, told.uPosts);
  EXPECT_EQ(0u, reports.CountOf(63));
}

TEST_F(CommandQueueTest, TermReleasesRecordsWithoutRunningThem) {
  Start(SyncSettings());
  Write(0, 0);
  Write(0, 1);
  g_pAudioMgr->UnregisterMsgQueueHandler(kKey + 1);
  // Term drops both records: their clean-up runs, their execution does not.
  g_pAudioMgr->Stop();
  g_pAudioMgr->Term();
  EXPECT_EQ(2u, g_uCleanups.load());
  EXPECT_TRUE(g_seen.empty());
  g_pAudioMgr->UnregisterMsgQueueHandler(kKey);
}

// A record whose execution posts a record while the queue is full must not drain inside the
// drain in progress (that would run records twice and out of order): the nested write is refused
// and every record runs exactly once, in order.
TEST_F(CommandQueueTest, PostFromHandlerDuringDrainNeverRunsRecordsTwice) {
  Start(SyncSettings(1024));
  HangWatchdog watchdog("a nested write inside the drain", std::chrono::seconds(30));
  static std::vector<VXRESULT> nested;
  static int s_iOuterRuns;
  nested.clear();
  s_iOuterRuns = 0;
  // Only the first run posts, so that a record run twice shows as such instead of posting again.
  ASSERT_EQ(VX_Success, g_pAudioMgr->RegisterMsgQueueHandler(
                            [](void* in_pData, VxUInt32 in_uSize) {
                              Execute(in_pData, in_uSize);
                              if (s_iOuterRuns++ > 0) return;
                              for (int i = 0; i < 100; ++i) nested.push_back(Write(1, (VxUInt32)i));
                            },
                            kKey + 1));
  VxQueuedMsg* p = g_pAudioMgr->ReserveQueue(QueuedMsgType_ApiExtension, VxQueuedMsg::Sizeof_ApiExtension(8));
  ASSERT_NE(nullptr, p);
  p->Payload<VxQueuedMsg_ApiExtension>()->uKey = kKey + 1;
  VxUInt32 v[2] = {0, 0};
  memcpy(p->Payload<VxQueuedMsg_ApiExtension>() + 1, v, 8);
  g_pAudioMgr->FinishQueueWrite();
  ReportRecorder reports;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  g_pAudioMgr->UnregisterMsgQueueHandler(kKey + 1);
  // Once the queue is full, every nested write is refused with VX_Fail (never drained here), and
  // the refusals are told together, once, with their count (below); nothing is refused as too
  // large.
  size_t nAccepted = 0, nRefused = 0;
  bool bRefusedBefore = false, bAcceptedAfterRefusal = false;
  for (VXRESULT r : nested) {
    if (r == VX_Success) {
      ++nAccepted;
      bAcceptedAfterRefusal = bAcceptedAfterRefusal || bRefusedBefore;
    } else {
      EXPECT_EQ(VX_Fail, r);
      ++nRefused;
      bRefusedBefore = true;
    }
  }
  EXPECT_GT(nRefused, 0u);  // the queue did fill up
  EXPECT_GT(nAccepted, 0u);
  EXPECT_FALSE(bAcceptedAfterRefusal) << "room appeared inside the drain";
  EXPECT_EQ(0u, reports.CountOf(64));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const BlockedPostReports told = BlockedPostsReported(reports);
  EXPECT_EQ(1u, told.uMessages);
  EXPECT_EQ(nRefused, told.uPosts);
  EXPECT_EQ(0u, reports.CountOf(63));
  // The outer record ran once; the nested ones that were accepted ran once each, in order.
  size_t nOuter = 0;
  std::vector<VxUInt32> nestedSeq;
  for (const Seen& s : g_seen) {
    if (s.writer == 0) {
      ++nOuter;
    } else {
      nestedSeq.push_back(s.seq);
    }
  }
  EXPECT_EQ(1u, nOuter);
  ASSERT_EQ(nAccepted, nestedSeq.size());
  for (size_t i = 0; i < nestedSeq.size(); ++i) EXPECT_EQ(i, nestedSeq[i]);
}

class CommandQueueConcurrency : public CommandQueueTest, public ::testing::WithParamInterface<int> {};

// N writers while the audio thread drains: each writer's records run in its order, all of them
// exactly once, also when the small queue fills and writers drain it themselves.
TEST_P(CommandQueueConcurrency, WritersOnManyThreadsKeepTheirOrder) {
  VxInitSettings s = SyncSettings(4096);
  s.bUseAudioThread = true;
  Start(s);
  const int kWriters = GetParam();
  constexpr VxUInt32 kPerWriter = 2000;
  ReportRecorder reports;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([w] {
      for (VxUInt32 i = 0; i < kPerWriter; ++i) {
        ASSERT_EQ(VX_Success, Write((VxUInt32)w, i));
        if (i % 100 == 99) VX::SoundEngine::RenderAudio();
      }
    });
  for (auto& t : writers) t.join();
  VX::SoundEngine::RenderAudio();
  for (int spin = 0; spin < 2000; ++spin) {
    {
      CVxFunctionCritical lock;
      if (g_seen.size() == kWriters * kPerWriter) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    CVxFunctionCritical lock;
    ExpectEachWritersOrder(kWriters, kPerWriter);
  }
  // The posts that found the queue full are told by the frames, with their count, never one
  // message a post; each report counts at least one.
  EXPECT_EQ(0u, reports.CountOf(63));
  const BlockedPostReports told = BlockedPostsReported(reports);
  EXPECT_GE(told.uPosts, told.uMessages);
}

INSTANTIATE_TEST_SUITE_P(Writers, CommandQueueConcurrency, ::testing::Values(1, 4, 8));

// Writers that find the queue full while another thread renders frames back to back wait for
// the frames' drains (or, between frames and when other writers took the room two frames long,
// drain themselves): every record runs once and in its writer's order, and no writer hangs.
TEST_F(CommandQueueTest, FullQueueWritersBesideARenderingThreadKeepTheirOrder) {
  Start(SyncSettings(1024));
  HangWatchdog watchdog("writers of a full queue beside a rendering thread", std::chrono::seconds(60));
  std::atomic<bool> bStop{false};
  std::thread renderer([&] {
    while (!bStop.load()) VX::SoundEngine::RenderAudio();
  });
  constexpr int kWriters = 4;
  constexpr VxUInt32 kPerWriter = 1500;  // each writer alone fills the 1024-byte ring many times
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([w] {
      for (VxUInt32 i = 0; i < kPerWriter; ++i) ASSERT_EQ(VX_Success, Write((VxUInt32)w, i));
    });
  for (auto& t : writers) t.join();
  for (int spin = 0; spin < 20000; ++spin) {
    {
      CVxFunctionCritical lock;
      if (g_seen.size() == kWriters * kPerWriter) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bStop = true;
  renderer.join();
  ExpectEachWritersOrder(kWriters, kPerWriter);
}

// A writer that finds the queue full while a frame drains sleeps until that drain has made
// room: it does not wake every millisecond to look again (on a busy machine each wake took the
// renderer's processor from it). The frame's drain is held by one slow record until the writer,
// having filled the ring behind it, has gone to sleep, and for 300 ms more; frames run on after
// it. The engine's count of the writers' sleeps until a drain counts its wakes (2-3 natively, 3-7
// under an emulator; a writer looking again every millisecond counts one a millisecond of the
// slow drain, about 300). The thread's voluntary switches said the same natively, but an
// emulator's own locks add switches by the dozen. Its records run in order. A drain held for a
// fixed time only would leave the filling to the scheduler: a writer that got no core before the
// drain ended found room and never slept, and a writer that polls would go unseen.
std::atomic<bool> g_bSlowRecordEntered{false};
std::atomic<const CVxAudioMgr*> g_pSlowRecordMgr{nullptr};
std::atomic<VxUInt32> g_uSleepsBeforeSlowRecord{0};
void ExecuteSlowRecord(void*, VxUInt32) {
  g_bSlowRecordEntered = true;
  const CVxAudioMgr* pMgr = g_pSlowRecordMgr.load();
  while (pMgr->FullQueueWaitSleeps() == g_uSleepsBeforeSlowRecord.load()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST_F(CommandQueueTest, AWriterOfAFullQueueSleepsUntilTheFramesDrainMakesRoom) {
  Start(SyncSettings(1024));
  HangWatchdog watchdog("a writer of a full queue behind a slow drain", std::chrono::seconds(60));
  g_bSlowRecordEntered = false;
  g_pSlowRecordMgr = g_pAudioMgr;
  g_uSleepsBeforeSlowRecord = g_pAudioMgr->FullQueueWaitSleeps();
  ASSERT_EQ(VX_Success, g_pAudioMgr->RegisterMsgQueueHandler(ExecuteSlowRecord, kKey + 1));
  VxQueuedMsg* p = g_pAudioMgr->ReserveQueue(QueuedMsgType_ApiExtension, VxQueuedMsg::Sizeof_ApiExtension(8));
  ASSERT_NE(nullptr, p);
  p->Payload<VxQueuedMsg_ApiExtension>()->uKey = kKey + 1;
  g_pAudioMgr->FinishQueueWrite();
  std::atomic<bool> bStop{false};
  std::thread renderer([&] {
    while (!bStop.load()) VX::SoundEngine::RenderAudio();
  });
  while (!g_bSlowRecordEntered.load()) std::this_thread::yield();
  constexpr VxUInt32 kRecords = 200;  // the 1024-byte ring holds about 40
  const VxUInt32 uSleepsBefore = g_uSleepsBeforeSlowRecord.load();
  std::thread writer([&] {
    for (VxUInt32 i = 0; i < kRecords; ++i) ASSERT_EQ(VX_Success, Write(0, i));
  });
  writer.join();
  bStop = true;
  renderer.join();
  const VxUInt32 uSleeps = g_pAudioMgr->FullQueueWaitSleeps() - uSleepsBefore;
  EXPECT_GE(uSleeps, 1u) << "the writer never waited: the slow drain did not hold the queue full";
  EXPECT_LT(uSleeps, 40u) << "the writer woke to poll the full queue";
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(kRecords, g_seen.size());
  for (VxUInt32 i = 0; i < kRecords; ++i) EXPECT_EQ(i, g_seen[i].seq);
}


// Frames that run on another thread while no batch is closed (the game has not called
// RenderAudio) free no room: a writer of a full queue stops waiting for them and drains itself.
TEST_F(CommandQueueTest, FullQueueWithNoClosedBatchIsDrainedByItsWriterWhileFramesRun) {
  Start(SyncSettings(1024));
  HangWatchdog watchdog("a writer of a full queue whose records are in no closed batch", std::chrono::seconds(60));
  ReportRecorder reports;
  std::atomic<bool> bStop{false};
  std::thread frames([&] {
    while (!bStop.load()) g_pAudioMgr->Perform(false);
  });
  for (VxUInt32 i = 0; i < 200; ++i) ASSERT_EQ(VX_Success, Write(0, i));
  bStop = true;
  frames.join();
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_GT(BlockedPostsReported(reports).uPosts, 0u);  // the queue did fill
  ASSERT_EQ(200u, g_seen.size());
  for (VxUInt32 i = 0; i < 200; ++i) EXPECT_EQ(i, g_seen[i].seq);
}

// Records of varied sizes from 8 writers into small rings (one of a size that is not a multiple
// of 4, so the reader also wraps over a short tail): every record arrives exactly once, in its
// writer's order, and whole: its payload, a pattern of its writer and sequence, is intact, so no
// reader (the audio thread's batches or a writer draining a full ring) ever ran a record whose
// writer had not finished it.
struct PatternCase {
  VxUInt32 uQueueSize;
  VxUInt32 uWriters;
  VxUInt32 uPerWriter;
};

std::atomic<VxUInt32> g_uTorn{0};

VxUInt8 PatternByte(VxUInt32 in_uWriter, VxUInt32 in_uSeq, VxUInt32 in_uAt) {
  return (VxUInt8)(in_uWriter * 131u + in_uSeq * 7u + in_uAt * 29u + 1u);
}

// Payload: (writer, seq, byte count) then the pattern bytes.
void ExecutePattern(void* in_pData, VxUInt32 in_uSize) {
  VxUInt32 v[3];
  memcpy(v, in_pData, sizeof(v));
  const VxUInt8* pBytes = static_cast<const VxUInt8*>(in_pData) + sizeof(v);
  bool bWhole = v[2] + sizeof(v) <= in_uSize;
  for (VxUInt32 i = 0; bWhole && i < v[2]; ++i) bWhole = pBytes[i] == PatternByte(v[0], v[1], i);
  if (!bWhole) ++g_uTorn;
  g_seen.push_back(Seen{v[0], v[1], 0});
}

class CommandQueuePatternConcurrency : public CommandQueueTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(CommandQueuePatternConcurrency, EveryRecordArrivesOnceWholeAndInItsWritersOrder) {
  const PatternCase c = GetParam();
  g_uTorn = 0;
  VxInitSettings s = SyncSettings(c.uQueueSize);
  s.bUseAudioThread = true;
  Start(s);
  ASSERT_EQ(VX_Success, g_pAudioMgr->RegisterMsgQueueHandler(ExecutePattern, kKey + 1));
  std::vector<std::thread> writers;
  for (VxUInt32 w = 0; w < c.uWriters; ++w)
    writers.emplace_back([w, c] {
      for (VxUInt32 i = 0; i < c.uPerWriter; ++i) {
        const VxUInt32 uBytes = (w * 17u + i * 13u) % 157u;  // 0 to 156 pattern bytes
        VXRESULT eRes = VX_Success;
        VxQueuedMsg* p = g_pAudioMgr->ReserveQueue(QueuedMsgType_ApiExtension,
                                                   VxQueuedMsg::Sizeof_ApiExtension(12 + uBytes), &eRes);
        ASSERT_NE(nullptr, p);
        VxQueuedMsg_ApiExtension* pl = p->Payload<VxQueuedMsg_ApiExtension>();
        pl->uKey = kKey + 1;
        VxUInt8* pOut = reinterpret_cast<VxUInt8*>(pl + 1);
        const VxUInt32 v[3] = {w, i, uBytes};
        memcpy(pOut, v, sizeof(v));
        for (VxUInt32 b = 0; b < uBytes; ++b) pOut[sizeof(v) + b] = PatternByte(w, i, b);
        g_pAudioMgr->FinishQueueWrite();
        if (i % 64 == 63) VX::SoundEngine::RenderAudio();
      }
    });
  for (auto& t : writers) t.join();
  VX::SoundEngine::RenderAudio();
  const size_t uTotal = (size_t)c.uWriters * c.uPerWriter;
  for (int spin = 0; spin < 2000; ++spin) {
    {
      CVxFunctionCritical lock;
      if (g_seen.size() >= uTotal) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  CVxFunctionCritical lock;
  EXPECT_EQ(0u, g_uTorn.load());
  ExpectEachWritersOrder((int)c.uWriters, c.uPerWriter);
}

INSTANTIATE_TEST_SUITE_P(Rings, CommandQueuePatternConcurrency,
                         ::testing::Values(PatternCase{4094, 8, 1500}, PatternCase{65536, 8, 3000},
                                           PatternCase{1030, 4, 1000}),
                         [](const ::testing::TestParamInfo<PatternCase>& in_info) {
                           return "Queue" + std::to_string(in_info.param.uQueueSize) + "Writers" +
                                  std::to_string(in_info.param.uWriters);
                         });

}  // namespace
