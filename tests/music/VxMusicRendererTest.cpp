// A music segment played in a running sound engine rendering offline (48 kHz, 1024-sample
// buffers): the renderer's own frame drives its tree, the game hears the music callbacks through
// the playing manager, a state change waits for the segment's bar, StopAll ends the tree, the
// profiler sees the authoring tool's segments, and the bank may go while the segment plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxStateMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicSegment.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/MonitorTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbMusicWriter.h"

namespace vxtest {
namespace {

constexpr VxUniqueID kSegment = 950;
constexpr VxUInt32 kFrame = 1024;

// The frame whose [start, start + 1024) holds a sample position (worked out here, not asked).
VxUInt32 FrameOf(VxUInt64 in_uSample) { return (VxUInt32)(in_uSample / kFrame); }

struct Heard {
  VxUInt32 frame;
  VxUInt32 type;
  VxInt32 positionMs;
};

VxInitSettings FrameOf1024() {
  VxInitSettings s = SyncSettings();
  s.uNumSamplesPerFrame = kFrame;
  return s;
}

class MusicRendererPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime((VxReal32)(kFrame / 48000.0)));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(42));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_EQ(kFrame, VxAudioLibSettings::g_uNumSamplesPerFrame);
    ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
    // Ours first: a play made in a frame is processed by that frame's music.
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&OnFrame, VxGlobalCallbackLocation_BeginRender, this));
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
    // 4 bars at 120 BPM: beat 24 000, bar 96 000, exit at 384 000; a 500 ms post-exit.
    vxbank::BankWriter w(vxbank::IdOf("MusicRenderer"));
    w.Record(vxbank::Hirc_MusicSegment, vxbank::MusicSegmentRecord(vxbank::SegmentOf(kSegment, {}, 4, 120.0f, 0.0, 500.0)));
    m_bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }
  void TearDown() override {
    VX::SoundEngine::UnregisterGlobalCallback(&OnFrame, VxGlobalCallbackLocation_BeginRender);
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    VX::SoundEngine::SetOfflineRendering(false);
    VX::SoundEngine::RenderAudio();
  }

  CVxMusicSegment* Segment() {
    return static_cast<CVxMusicSegment*>(
        static_cast<CVxIndexItem<CVxParameterNodeBase>&>(g_pIndex->GetAudioNode()).GetPtrAndAddRef(kSegment));
  }

  // Plays the segment on game object 42 as a play action does, from inside a frame. The game's
  // callbacks (every music sync and the end) are recorded with the frame they came in.
  VxPlayingID PlaySegment(VxUInt32 in_uReserved = 0) {
    CVxMusicSegment* pSeg = Segment();
    EXPECT_NE(nullptr, pSeg);
    if (!pSeg) return 0;
    const VxPlayingID id = VX::SoundEngine::GetNewPlayingID();
    EXPECT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(id, 42, 0, 0, &OnEvent, this,
                                                      VX_MUSIC_SYNC_ALL | VX_END_OF_EVENT | CVxMusicRenderer::kNotifPlayPosition));
    VxPBIParams params;
    VxCustomParamType custom;
    custom.ui32Reserved = in_uReserved;
    params.userParams.Init(id, custom);
    params.pGameObj = g_pRegistryMgr->GetObjAndAddref(42);
    EXPECT_EQ(VX_Success, pSeg->PlayInternal(params));
    if (params.pGameObj) params.pGameObj->Release();
    g_pPlayingMgr->RemoveItemActiveCount(id);
    pSeg->Release();
    return id;
  }

  // Renders in_frames buffers, in_each(f) running inside each (before the music frame).
  void Render(VxUInt32 in_frames, std::function<void(VxUInt32)> in_each = nullptr) {
    m_each = in_each;
    for (VxUInt32 i = 0; i < in_frames; ++i, ++m_uFrame) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    m_each = nullptr;
  }

  std::vector<VxUInt32> FramesOf(VxUInt32 in_eType, VxUInt32 in_uFirst) const {
    std::vector<VxUInt32> v;
    for (const Heard& h : heard)
      if (h.type == in_eType) v.push_back(h.frame - in_uFirst);
    return v;
  }

  static void OnFrame(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void* in_pCookie) {
    auto* p = static_cast<MusicRendererPlay*>(in_pCookie);
    if (p->m_each) p->m_each(p->m_uFrame);
  }
  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    auto* pInfo = static_cast<VxEventCallbackInfo*>(in_pInfo);
    auto* p = static_cast<MusicRendererPlay*>(pInfo->pCookie);
    if (in_eType & VX_MUSIC_SYNC_ALL)
      p->heard.push_back({p->m_uFrame, in_eType, static_cast<VxMusicSyncCallbackInfo*>(in_pInfo)->segmentInfo.iCurrentPosition});
    if (in_eType == VX_END_OF_EVENT) p->endedAt.push_back(p->m_uFrame);
  }

  // What the callbacks write comes first: it outlives the engine, whose termination still ends
  // the plays left running (their end-of-event callbacks land here).
  std::vector<Heard> heard;
  std::vector<VxUInt32> endedAt;
  std::function<void(VxUInt32)> m_each;
  VxUInt32 m_uFrame = 0;
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine{FrameOf1024()};
  vxbank::Bytes m_bank;
  VxBankID m_bankID = 0;
};

TEST_F(MusicRendererPlay, TheRenderersFrameDeliversTheCallbacksOfTheGrid) {
  VxPlayingID id = 0;
  Render(1, [&](VxUInt32) { id = PlaySegment(); });
  ASSERT_NE(0u, id);
  EXPECT_EQ(1u, CVxMusicRenderer::NumTopLevelContexts());
  Render(FrameOf(408000) + 2);
  const VxUInt32 first = 0;  // the play's own frame runs its first music frame
  std::vector<VxUInt32> bars, beats;
  for (VxUInt32 k = 0; k < 4; ++k) bars.push_back(FrameOf(96000ull * k));
  for (VxUInt32 k = 0; k < 16; ++k) beats.push_back(FrameOf(24000ull * k));
  EXPECT_EQ((std::vector<VxUInt32>{0, 93, 187, 281}), bars);
  EXPECT_EQ((std::vector<VxUInt32>{0}), FramesOf(VX_MUSIC_SYNC_ENTRY, first));
  EXPECT_EQ(bars, FramesOf(VX_MUSIC_SYNC_BAR, first));
  EXPECT_EQ(beats, FramesOf(VX_MUSIC_SYNC_BEAT, first));
  EXPECT_EQ((std::vector<VxUInt32>{375}), FramesOf(VX_MUSIC_SYNC_EXIT, first));
  std::vector<VxInt32> barMs;
  for (const Heard& h : heard)
    if (h.type == VX_MUSIC_SYNC_BAR) barMs.push_back(h.positionMs);
  EXPECT_EQ((std::vector<VxInt32>{0, 1984, 3989, 5995}), barMs);
  // The post-exit ends at 408 000: the tree leaves the renderer and the playing ID ends.
  EXPECT_EQ(0u, CVxMusicRenderer::NumTopLevelContexts());
  EXPECT_EQ(1u, endedAt.size());
  VxSegmentInfo info;
  EXPECT_EQ(VX_Fail, VX::MusicEngine::GetPlayingSegmentInfo(id, info, false));
}

TEST_F(MusicRendererPlay, ThePlayPositionIsRecordedEachFrame) {
  VxPlayingID id = 0;
  Render(1, [&](VxUInt32) { id = PlaySegment(); });
  Render(11);
  // Stored before each music frame runs: the start of the last of the 12 frames, 11 * 1024
  // samples, in rounded milliseconds.
  VxSegmentInfo info;
  ASSERT_EQ(VX_Success, VX::MusicEngine::GetPlayingSegmentInfo(id, info, false));
  EXPECT_EQ((VxInt32)std::lround(11.0 * kFrame * 1000.0 / 48000.0), info.iCurrentPosition);
}

TEST_F(MusicRendererPlay, TheSegmentInfoIsZeroUntilTheFirstFrameAndGoneAfterAStop) {
  VxPlayingID id = 0;
  VxSegmentInfo info;
  info.iActiveDuration = -1;
  VXRESULT eRightAfter = VX_Fail;
  Render(1, [&](VxUInt32) {
    id = PlaySegment();
    eRightAfter = VX::MusicEngine::GetPlayingSegmentInfo(id, info, false);
  });
  // Before the music has run a frame: an entry, all zeros.
  ASSERT_EQ(VX_Success, eRightAfter);
  EXPECT_EQ(0, info.iCurrentPosition);
  EXPECT_EQ(0, info.iActiveDuration);
  EXPECT_EQ(0.0f, info.fBarDuration);
  Render(2);
  ASSERT_EQ(VX_Success, VX::MusicEngine::GetPlayingSegmentInfo(id, info, false));
  EXPECT_EQ(8000, info.iActiveDuration);
  Render(1, [&](VxUInt32) { CVxMusicRenderer::StopAll(); });
  EXPECT_EQ(VX_Fail, VX::MusicEngine::GetPlayingSegmentInfo(id, info, false));
}

TEST_F(MusicRendererPlay, AStateChangeOnBarsWaitsForTheNextBar) {
  constexpr VxUInt32 kGroup = 7, kState = 3;
  CVxMusicSegment* pSeg = Segment();
  ASSERT_NE(nullptr, pSeg);
  pSeg->AddStateGroup(kGroup);
  pSeg->SetStateSyncType(kGroup, SyncTypeBar);
  pSeg->Release();
  Render(1, [&](VxUInt32) { PlaySegment(); });
  bool bDelayed = false;
  std::vector<VxUInt32> pendingAfter;
  VxUInt32 stateBefore = kState;
  // Set in frame 10, before that frame's music runs; seen at the start of each later frame.
  Render(FrameOf(96000) + 3, [&](VxUInt32 f) {
    if (f == 10) bDelayed = CVxMusicRenderer::SetState(kGroup, kState);
    if (f > 10) pendingAfter.push_back(CVxMusicRenderer::NumPendingStateChanges());
    if (f == FrameOf(96000)) stateBefore = g_pStateMgr->GetState(kGroup);
  });
  EXPECT_TRUE(bDelayed);
  // Pending until the music of frame 93 (which holds 96 000) has run.
  ASSERT_EQ(FrameOf(96000) + 4 - 11, pendingAfter.size());  // frames 11 to 96
  for (size_t i = 0; i < pendingAfter.size(); ++i) EXPECT_EQ(11 + i <= FrameOf(96000) ? 1u : 0u, pendingAfter[i]) << 11 + i;
  EXPECT_NE(kState, stateBefore);  // not yet at the start of frame 93
  EXPECT_EQ(kState, g_pStateMgr->GetState(kGroup));  // applied by the next command drain
  CVxMusicSegment* pAgain = Segment();
  ASSERT_NE(nullptr, pAgain);
  pAgain->RemoveStateGroups(false);
  pAgain->Release();
}

TEST_F(MusicRendererPlay, StopAllEndsEveryPlayingTree) {
  Render(1, [&](VxUInt32) {
    PlaySegment();
    PlaySegment();
  });
  Render(5);
  EXPECT_EQ(2u, CVxMusicRenderer::NumTopLevelContexts());
  bool bFirst = false, bSecond = true;
  Render(2, [&](VxUInt32 f) {
    if (f == 6) bFirst = CVxMusicRenderer::StopAll();
    if (f == 7) bSecond = CVxMusicRenderer::StopAll();
  });
  EXPECT_TRUE(bFirst);
  EXPECT_FALSE(bSecond);  // nothing left to stop
  EXPECT_EQ(0u, CVxMusicRenderer::NumTopLevelContexts());
  EXPECT_EQ(2u, endedAt.size());
  const size_t heardAtStop = heard.size();
  Render(100);
  EXPECT_EQ(heardAtStop, heard.size());  // no callback after the stop
}

TEST_F(MusicRendererPlay, TransportTakesOnlyTheContextsItsFiltersName) {
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObjAndAddref(42);
  ASSERT_NE(nullptr, pObj);
  const CVxRegisteredObj other(43);
  struct Case {
    const CVxRegisteredObj* obj;
    bool secondOnly;  // the playing-ID filter names the second play
    size_t stopped;
  } cases[] = {{&other, false, 0}, {pObj, true, 1}, {nullptr, true, 1}, {pObj, false, 2}, {nullptr, false, 2}};
  for (const Case& c : cases) {
    VxPlayingID first = 0, second = 0;
    const size_t endedBefore = endedAt.size();
    Render(1, [&](VxUInt32) {
      first = PlaySegment();
      second = PlaySegment();
    });
    const VxUInt32 stopAt = m_uFrame;  // the frame after the plays
    Render(3, [&](VxUInt32 f) {
      if (f != stopAt) return;
      CVxMusicSegment* pSeg = Segment();
      TransParams trans;
      CVxMusicRenderer::Stop(pSeg, const_cast<CVxRegisteredObj*>(c.obj), trans, c.secondOnly ? second : 0);
      pSeg->Release();
    });
    EXPECT_EQ(c.stopped, endedAt.size() - endedBefore) << c.stopped;
    EXPECT_EQ(2 - c.stopped, CVxMusicRenderer::NumTopLevelContexts()) << c.stopped;
    VxSegmentInfo info;
    EXPECT_EQ(c.stopped == 0 ? VX_Success : VX_Fail, VX::MusicEngine::GetPlayingSegmentInfo(second, info, false));
    EXPECT_EQ(c.stopped == 2 ? VX_Fail : VX_Success, VX::MusicEngine::GetPlayingSegmentInfo(first, info, false));
    Render(1, [](VxUInt32) { CVxMusicRenderer::StopAll(); });
    ASSERT_EQ(0u, CVxMusicRenderer::NumTopLevelContexts());
  }
  pObj->Release();
}

TEST_F(MusicRendererPlay, ASeekMovesTheNamedPlayOnly) {
  VxPlayingID first = 0, second = 0;
  Render(1, [&](VxUInt32) {
    first = PlaySegment();
    second = PlaySegment();
  });
  Render(2, [&](VxUInt32 f) {
    if (f != 1) return;
    CVxMusicSegment* pSeg = Segment();
    CVxMusicRenderer::SeekTimeAbsolute(pSeg, nullptr, second, 2000, false);
    pSeg->Release();
  });
  Render(1);
  VxSegmentInfo a, b;
  ASSERT_EQ(VX_Success, VX::MusicEngine::GetPlayingSegmentInfo(first, a, false));
  ASSERT_EQ(VX_Success, VX::MusicEngine::GetPlayingSegmentInfo(second, b, false));
  EXPECT_EQ((VxInt32)std::lround(3.0 * kFrame * 1000.0 / 48000.0), a.iCurrentPosition);
  EXPECT_GE(b.iCurrentPosition, 2000);
  EXPECT_LT(b.iCurrentPosition, 2000 + 3 * 1024 * 1000 / 48000);
}

TEST_F(MusicRendererPlay, TheProfilerSeesOnlyTheAuthoringToolsPlayingSegments) {
  VxMonitor* pMonitor = VxMonitor::Instance();
  ASSERT_NE(nullptr, pMonitor);
  VxPlayingID marked = 0;
  Render(1, [&](VxUInt32) {
    PlaySegment();  // the game's own: not profiled
    marked = PlaySegment(CVxMusicRenderer::kAuthoringMark | 0x5);
  });
  Render(10);
  RecordingSink sink;
  pMonitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMusicProfiling));
  pMonitor->DispatchAll();
  CVxMusicRenderer::HandleProfiling();
  pMonitor->DispatchAll();
  const auto items = sink.Items(VxMonitorData::MonitorDataMusicProfiling);
  pMonitor->Unregister(&sink);
  ASSERT_EQ(1u, items.size());
  ASSERT_EQ(8u + 36u, items[0].size());
  VxUInt32 count = 0, playingID = 0, nodeID = 0, reserved = 0;
  VxReal64 ms = -1.0;
  std::memcpy(&count, items[0].data() + 4, 4);
  std::memcpy(&ms, items[0].data() + 8, 8);
  std::memcpy(&playingID, items[0].data() + 16, 4);
  std::memcpy(&nodeID, items[0].data() + 20, 4);
  std::memcpy(&reserved, items[0].data() + 40, 4);
  EXPECT_EQ(1u, count);
  EXPECT_EQ(marked, playingID);
  EXPECT_EQ(kSegment, nodeID);
  EXPECT_EQ(CVxMusicRenderer::kAuthoringMark | 0x5, reserved);
  EXPECT_DOUBLE_EQ(11.0 * kFrame * 1000.0 / 48000.0, ms);  // eleven music frames played
  // Once stopped, nothing is posted at all.
  Render(1, [&](VxUInt32) { CVxMusicRenderer::StopAll(); });
  RecordingSink after;
  pMonitor->Register(&after, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMusicProfiling));
  pMonitor->DispatchAll();
  CVxMusicRenderer::HandleProfiling();
  pMonitor->DispatchAll();
  EXPECT_TRUE(after.Items(VxMonitorData::MonitorDataMusicProfiling).empty());
  pMonitor->Unregister(&after);
}

TEST_F(MusicRendererPlay, ASegmentPlaysOnWhileItsBankIsUnloaded) {
  Render(1, [&](VxUInt32) { PlaySegment(); });
  Render(50);
  ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(m_bankID, nullptr));
  m_bankID = 0;
  Render(FrameOf(408000) + 2 - 50);
  // The tree keeps its segment until it ends by itself: every bar and the exit still come.
  EXPECT_EQ((std::vector<VxUInt32>{0, 93, 187, 281}), FramesOf(VX_MUSIC_SYNC_BAR, 0));
  EXPECT_EQ((std::vector<VxUInt32>{375}), FramesOf(VX_MUSIC_SYNC_EXIT, 0));
  EXPECT_EQ(0u, CVxMusicRenderer::NumTopLevelContexts());
  EXPECT_EQ(1u, endedAt.size());
}

}  // namespace
}  // namespace vxtest
