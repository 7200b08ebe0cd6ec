// The game's dynamic-sequence calls: the open record and the playing ID it registers, the
// commands' records, the closed sequence's refusals, the playlist lock of a closed sequence, the
// pause times, and the allocation failures of the calls that allocate (open, MIDI post,
// listener offsets), which leave nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "CommandTargets.h"
#include "music/VxMidiDeviceMgr.h"
#include "playback/VxDynamicSequence.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxCommandDispatch.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "support/FailingMemHooks.h"

using namespace vxtest;
namespace DS = VX::SoundEngine::DynamicSequence;

namespace {

constexpr VxGameObjectID kGO = 42;

CVxDynamicSequence* Sequence(VxPlayingID in_id) {
  CVxDynamicSequence* p = static_cast<CVxDynamicSequence*>(g_pIndex->GetDynamicSequences().AddRefIndexable(in_id));
  if (p) p->Release();  // the creator's reference keeps it
  return p;
}

class DynamicSequenceApi : public OfflineEngineTest {
 protected:
  static void Callback(VxUInt32, void*) {}
  void Drain() { ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio()); }
};

// Open hands out a playing ID registered like a post's (the callback and its cookie kept), makes
// the sequence under that ID and binds the game object once its record runs.
TEST_F(DynamicSequenceApi, OpenRegistersItsPlayingIDAndBindsTheObject) {
  int cookie = 0;
  const VxPlayingID id = DS::Open(kGO, VX_END_OF_EVENT, &Callback, &cookie, DS::DynamicSequenceType_SampleAccurate);
  ASSERT_NE(0u, id);
  EXPECT_TRUE(g_pPlayingMgr->IsActive(id));
  EXPECT_EQ(&cookie, g_pPlayingMgr->GetCookie(id));
  EXPECT_EQ(kGO, g_pPlayingMgr->GetGameObjectFromPlayingID(id));
  CVxDynamicSequence* pSeq = Sequence(id);
  ASSERT_NE(nullptr, pSeq);
  EXPECT_EQ(DS::DynamicSequenceType_SampleAccurate, pSeq->GetType());
  VxQueuedMsg* p = g_pAudioMgr->Queue().BeginRead();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(24u, p->type);
  const auto* pl = p->Payload<VxQueuedMsg_OpenDynamicSequence>();
  EXPECT_EQ(kGO, VX_LOAD_FIELD(pl->gameObjID));
  EXPECT_EQ(id, pl->playingID);
  EXPECT_EQ(0u, pl->targetPlayingID);
  EXPECT_EQ(pSeq, pl->pDynamicSequence.Get());
  EXPECT_EQ(nullptr, pSeq->GetGameObject());
  Drain();
  EXPECT_NE(nullptr, pSeq->GetGameObject());

  // The commands' records: the sequence (one reference each), the command and its transition;
  // close and break carry none.
  struct Case {
    const char* label;
    VXRESULT (*call)(VxPlayingID);
    VxUInt32 command;
    VxInt32 ms;
    VxUInt32 curve;
  };
  const Case cases[] = {
      {"play", [](VxPlayingID i) { return DS::Play(i, 300, 2); }, 0, 300, 2},
      {"pause", [](VxPlayingID i) { return DS::Pause(i, 20, 5); }, 1, 20, 5},
      {"resume", [](VxPlayingID i) { return DS::Resume(i); }, 2, 0, 4},
      {"stop", [](VxPlayingID i) { return DS::Stop(i, 7, 1); }, 4, 7, 1},
      {"break", [](VxPlayingID i) { return DS::Break(i); }, 5, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const VxInt32 iRefs = pSeq->GetRefCount();
    ASSERT_EQ(VX_Success, c.call(id));
    EXPECT_EQ(iRefs + 1, pSeq->GetRefCount());
    VxQueuedMsg* q = g_pAudioMgr->Queue().BeginRead();
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(25u, q->type);
    const auto* cmd = q->Payload<VxQueuedMsg_DynamicSequenceCmd>();
    EXPECT_EQ(pSeq, cmd->pDynamicSequence.Get());
    EXPECT_EQ(c.command, cmd->eCommand);
    EXPECT_EQ(c.ms, cmd->uTransitionDuration);
    EXPECT_EQ(c.curve, cmd->eFadeCurve);
    Drain();
    EXPECT_EQ(iRefs, pSeq->GetRefCount());
  }
  ASSERT_EQ(VX_Success, DS::Seek(id, 0.5f, true));
  VxQueuedMsg* q = g_pAudioMgr->Queue().BeginRead();
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(59u, q->type);
  const auto* seek = q->Payload<VxQueuedMsg_DynamicSequenceSeek>();
  EXPECT_EQ(0.5f, seek->position.fPercent);
  EXPECT_EQ(1u, seek->bIsSeekRelativeToDuration);
  EXPECT_EQ(1u, seek->bSnapToMarker);
  ASSERT_EQ(VX_Success, DS::Close(id));
  Drain();
  EXPECT_EQ(nullptr, Sequence(id)) << "the close gave back the creator's reference";
  EXPECT_FALSE(g_pPlayingMgr->IsActive(id));
}

// A close counts at once: every later call is refused (120, then 131 naming the call), even
// before the audio thread runs the close; the playlist lock still answers.
TEST_F(DynamicSequenceApi, AClosedSequenceRefusesEveryCallButItsPlaylist) {
  const VxPlayingID id = DS::Open(kGO);
  ASSERT_NE(0u, id);
  Drain();
  ASSERT_EQ(VX_Success, DS::Close(id));
  VxUInt32 u1 = 0, u2 = 0;
  VxUniqueID node = 0;
  void* info = nullptr;
  struct Case {
    const char* label;
    std::function<VXRESULT()> call;
    const char* func;
  };
  const std::string kCmd = "VX::DynamicSequence::Play/Pause/Resume/Stop/Break";
  const Case cases[] = {
      {"play", [=] { return DS::Play(id); }, kCmd.c_str()},
      {"second close", [=] { return DS::Close(id); }, kCmd.c_str()},
      {"break", [=] { return DS::Break(id); }, kCmd.c_str()},
      {"seek", [=] { return DS::Seek(id, (VxTimeMs)10); }, "VX::DynamicSequence::Seek"},
      {"pause times", [&] { return DS::GetPauseTimes(id, u1, u2); }, "VX::DynamicSequence::GetPauseTimes"},
      {"playing item", [&] { return DS::GetPlayingItem(id, node, info); }, "VX::DynamicSequence::GetPlayingItem"},
  };
  ReportRecorder reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reports.Clear();
    EXPECT_EQ(VX_PlayingIDNotFound, c.call());
    const std::vector<Report> all = reports.All();
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(120u, all[0].code);
    EXPECT_EQ(id, all[0].playingID);
    EXPECT_EQ(131u, all[1].code);
    EXPECT_EQ((std::vector<std::string>{std::to_string(id), c.func}), all[1].args);
  }
  // The close record is still queued: the sequence lives, and its playlist can still be edited.
  CVxDynamicSequence::Playlist* pList = DS::LockPlaylist(id);
  ASSERT_NE(nullptr, pList);
  CVxDynamicSequence::PlaylistItem item;
  item.audioNodeID = 5;
  pList->AddLast(item);
  EXPECT_EQ(VX_Success, DS::UnlockPlaylist(id));
  Drain();
  // Gone: 124 for every form, 131 after it for the calls that name themselves.
  reports.Clear();
  EXPECT_EQ(nullptr, DS::LockPlaylist(id));
  EXPECT_EQ(VX_PlayingIDNotFound, DS::UnlockPlaylist(id));
  EXPECT_EQ(VX_PlayingIDNotFound, DS::Play(id));
  const std::vector<Report> all = reports.All();
  ASSERT_EQ(4u, all.size());
  EXPECT_EQ(124u, all[0].code);
  EXPECT_EQ(std::to_string(id), all[0].arg1);
  EXPECT_EQ(124u, all[1].code);
  EXPECT_EQ(124u, all[2].code);
  EXPECT_EQ(131u, all[3].code);
}

// The pause times: the paused ticks accumulate until a read, which resets them.
TEST_F(DynamicSequenceApi, PauseTimesAccumulateUntilTheirReadAndThenStartAgain) {
  const VxPlayingID id = DS::Open(kGO);
  ASSERT_NE(0u, id);
  ASSERT_EQ(VX_Success, DS::Play(id));
  Drain();
  ASSERT_EQ(VX_Success, DS::Pause(id));
  Drain();
  VxUInt32 start = 0, duration = 0;
  ASSERT_EQ(VX_Success, DS::GetPauseTimes(id, start, duration));
  EXPECT_NE(0u, start) << "paused";
  for (int i = 0; i < 4; ++i) Drain();
  ASSERT_EQ(VX_Success, DS::Resume(id));
  Drain();
  ASSERT_EQ(VX_Success, DS::GetPauseTimes(id, start, duration));
  EXPECT_EQ(0u, start) << "no longer paused";
  EXPECT_GE(duration, 4u);
  EXPECT_LE(duration, 6u);
  ASSERT_EQ(VX_Success, DS::GetPauseTimes(id, start, duration));
  EXPECT_EQ(0u, duration) << "the first read took them";
  ASSERT_EQ(VX_Success, DS::Close(id));
  Drain();
}

// ---- Allocation failures: nothing stays behind ----

class ApiAllocationFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kGO));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    FailingMemHooks::Reset();
  }
  void TearDown() override { FailingMemHooks::Disarm(); }
  // The allocation calls the call makes when nothing fails.
  static std::uint32_t CallsOf(const std::function<void()>& in_call) {
    const std::uint32_t before = FailingMemHooks::AllocCalls();
    in_call();
    return FailingMemHooks::AllocCalls() - before;
  }
  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
  FakeStreamMgr m_stm;
  ScopedEngine m_engine;
};

// Open: the sequence's creation fails (0, nothing registered) or its playing ID's registration
// (0, the sequence released, the record cancelled).
TEST_F(ApiAllocationFailures, AnOpenThatFailsLeavesNeitherSequenceNorPlayingID) {
  const VxUInt32 uPlaying = g_pPlayingMgr->NumPlayingIDs();
  // The sequence's block first, then the playing manager's item.
  for (std::uint32_t call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    FailingMemHooks::FailOnCall(call);
    EXPECT_EQ(0u, DS::Open(kGO));
    FailingMemHooks::Disarm();
    EXPECT_EQ(0u, g_pIndex->GetDynamicSequences().Length());
    EXPECT_EQ(uPlaying, g_pPlayingMgr->NumPlayingIDs());
    VxQueuedMsg* p = g_pAudioMgr->Queue().BeginRead();
    if (call == 2) {
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(64u, p->type) << "the reserved record is cancelled";
    } else {
      EXPECT_EQ(nullptr, p);
    }
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
}

// A MIDI post whose playing ID cannot be registered is cancelled, its event reference given back.
TEST_F(ApiAllocationFailures, AMidiPostThatCannotRegisterIsCancelled) {
  CVxEvent* pEvent = CVxEvent::Create(11);
  ASSERT_TRUE(AddToIndex(g_pIndex->GetEvents(), pEvent));
  const VxInt32 iRefs = pEvent->GetRefCount();
  VxMIDIPost post = {};
  post.byType = 0x90;
  FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(0u, VX::SoundEngine::PostMIDIOnEvent(11, kGO, &post, 1));
  FailingMemHooks::Disarm();
  VxQueuedMsg* p = g_pAudioMgr->Queue().BeginRead();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(64u, p->type);
  EXPECT_EQ(iRefs, pEvent->GetRefCount());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(iRefs, pEvent->GetRefCount());
  pEvent->Release();
}

// The listener's offsets: their vector cannot be allocated: VX_InsufficientMemory without a
// report, the record cancelled.
TEST_F(ApiAllocationFailures, SpatializationOffsetsWithoutMemoryCancelTheRecord) {
  const VxReal32 offsets[2] = {-3.0f, -3.0f};
  // The vector is the call's only allocation.
  EXPECT_EQ(1u, CallsOf([&] { VX::SoundEngine::SetListenerSpatialization(kGO, true, VxChannelConfig(2, 0x3), offsets); }));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ReportRecorder reports;
  FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(VX_InsufficientMemory, VX::SoundEngine::SetListenerSpatialization(kGO, true, VxChannelConfig(2, 0x3), offsets));
  FailingMemHooks::Disarm();
  VxQueuedMsg* p = g_pAudioMgr->Queue().BeginRead();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(64u, p->type);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  for (const Report& r : reports.All()) EXPECT_NE(52u, r.code);
}

}  // namespace

namespace {

// The close is marked on the caller's thread and read by every other thread's next call: a
// writer thread closes while another keeps commanding and querying; once the close has returned,
// every call is refused.
class DynamicSequenceApiConcurrency : public DynamicSequenceApi {};

TEST_F(DynamicSequenceApiConcurrency, ACloseOnOneThreadIsSeenByTheCallsOfAnother) {
  const VxPlayingID id = DS::Open(kGO);
  ASSERT_NE(0u, id);
  Drain();
  std::atomic<bool> bClosed{false};
  std::atomic<int> refusedAfterClose{0}, acceptedAfterClose{0};
  std::thread caller([&] {
    for (int i = 0; i < 2000; ++i) {
      const bool bWasClosed = bClosed.load();
      VxUInt32 t = 0, d = 0;
      const VXRESULT eRes = (i & 1) ? DS::GetPauseTimes(id, t, d) : DS::Pause(id);
      if (bWasClosed) (eRes == VX_PlayingIDNotFound ? refusedAfterClose : acceptedAfterClose)++;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(VX_Success, DS::Close(id));
  bClosed.store(true);
  caller.join();
  EXPECT_EQ(0, acceptedAfterClose.load());
  Drain();
}

}  // namespace
