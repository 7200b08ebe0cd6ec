// Engine services around posting, through the frame: source plug-ins played without an event,
// MIDI posted and stopped through an event on the caller's thread, custom game data for plug-ins,
// the synchronous game-parameter setter, and the per-buffer instrumentation-timer step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "EventBuilder.h"
#include "OfflineEngineTest.h"
#include "SoundEngineFixture.h"
#include "bus/VxCustomPluginDataStore.h"
#include "bus/VxEffectsMgr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "memory/VxFXMemAlloc.h"
#include "music/VxMidiDeviceMgr.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"

using namespace vxtest;

namespace {

// A node that records the plays and requests it receives.
class PlayableNode : public CVxParameterNodeBase {
 public:
  static PlayableNode* Create(VxUniqueID in_id, VxUInt32 in_eCategory) {
    return VxNew(VxMemID_Structure, PlayableNode(in_id, in_eCategory));
  }
  VxUInt32 NodeCategory() const override { return m_eCategory; }
  void ExecuteAction(ActionParams& in_rParams) override { m_requests.push_back({in_rParams.eType, in_rParams.playingID}); }
  VXRESULT Play(VxPBIParams& in_rParams) override {
    m_plays.push_back({in_rParams.userParams.PlayingID(), in_rParams.pGameObj ? in_rParams.pGameObj->ID() : 0});
    EXPECT_EQ(this, in_rParams.pInstigator);
    EXPECT_EQ(0, in_rParams.transParams.TransitionTime);
    EXPECT_EQ(VxCurveInterpolation_Linear, in_rParams.transParams.eFadeCurve);
    return VX_Success;
  }
  std::vector<std::pair<VxUInt32, VxPlayingID>> m_requests;
  std::vector<std::pair<VxPlayingID, VxGameObjectID>> m_plays;

 private:
  PlayableNode(VxUniqueID in_id, VxUInt32 in_eCategory) : CVxParameterNodeBase(in_id), m_eCategory(in_eCategory) {}
  void DestroyIndexable() override { VxDelete(VxMemID_Structure, this); }
  VxUInt32 m_eCategory;
};

class EventServices : public OfflineEngineTest {
 protected:
  PlayableNode* AddNode(VxUniqueID in_id, VxUInt32 in_eCategory = VxNodeCategory_Sound) {
    PlayableNode* p = PlayableNode::Create(in_id, in_eCategory);
    Add(g_pIndex->GetAudioNode(), p);
    return p;
  }
  // An event of Play actions on the targets, and PlayEvent actions (target 0x1000000 + event).
  void AddEvent(VxUniqueID in_id, const std::vector<ActionRecipe>& in_recipes) {
    CVxEvent* pEvent = CVxEvent::Create(in_id);
    Add(g_pIndex->GetEvents(), pEvent);
    for (const ActionRecipe& actionRecipe : in_recipes) {
      CVxAction* pAction = actionRecipe.type == VxActionType_PlayEvent
                               ? static_cast<CVxAction*>(CVxActionPlayEvent::Create(actionRecipe.id))
                               : RecordingAction::Create(actionRecipe.id, actionRecipe.type);
      pAction->SetElementID(VexloObjectIDext{actionRecipe.target, false});
      Add(g_pIndex->GetActions(), pAction);
      EXPECT_EQ(VX_Success, pEvent->Add(actionRecipe.id));
    }
  }
  VX::IVxGlobalPluginContext* Ctx() { return VX::SoundEngine::GetGlobalPluginContext(); }
};

// The node of a source plug-in: type 2 (source) + company × 16 + plug-in × 65536, bit 31 set.
VxUniqueID SourceNodeID(VxUInt32 in_plugin, VxUInt32 in_company) {
  return 0x80000000u | (in_plugin << 16) | (in_company << 4) | 2u;
}

}  // namespace

TEST(SourcePluginBeforeInit, PlayGivesZeroAndStopNotInitialized) {
  ScopedMemoryMgr mem;  // the report's monitor needs memory
  ReportRecorder rec;
  EXPECT_EQ(0u, VX::SoundEngine::PlaySourcePlugin(7, 3, 42));
  EXPECT_EQ(VX_NotInitialized, VX::SoundEngine::StopSourcePlugin(7, 3, 1));
  EXPECT_TRUE(rec.Saw(205, "PlaySourcePlugin"));
  EXPECT_TRUE(rec.Saw(205, "StopSourcePlugin"));
}

TEST_F(EventServices, SourcePluginPlaysAndStopsItsNode) {
  PlayableNode* pNode = AddNode(SourceNodeID(7, 3));
  const VxPlayingID id = VX::SoundEngine::PlaySourcePlugin(7, 3, 42);
  ASSERT_NE(0u, id);
  EXPECT_FALSE(g_pPlayingMgr->IsActive(id));  // no registration: no callback will follow
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(1u, pNode->m_plays.size());
  EXPECT_EQ(id, pNode->m_plays[0].first);
  EXPECT_EQ(42u, pNode->m_plays[0].second);
  EXPECT_EQ(VX_Success, VX::SoundEngine::StopSourcePlugin(7, 3, id));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(1u, pNode->m_requests.size());
  EXPECT_EQ(0u, pNode->m_requests[0].first);  // stop
  EXPECT_EQ(id, pNode->m_requests[0].second);
}

TEST_F(EventServices, SourcePluginWithoutItsNodeReportsNodeNotAvailable) {
  ReportRecorder rec;
  std::vector<VxUInt32> notifs;
  static std::vector<VxUInt32>* s_pNotifs = &notifs;
  CVxPendingActionMgr::g_pfnNotifObserver = [](VxPendingNotif r, VxPlayingID, VxGameObjectID, VxUniqueID, VxUInt32, const VxCntrHistArray*) {
    s_pNotifs->push_back(r);
  };
  ASSERT_NE(0u, VX::SoundEngine::PlaySourcePlugin(9, 0, 42));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  CVxPendingActionMgr::g_pfnNotifObserver = nullptr;
  EXPECT_EQ(1u, rec.CountOf(47));
  EXPECT_EQ(1, std::count(notifs.begin(), notifs.end(), 30u));
}

TEST_F(EventServices, MidiPostedThroughAnEventReachesOnlyVoiceNodes) {
  CVxMidiDeviceMgr* pMidi = CVxMidiDeviceMgr::Get();
  ASSERT_NE(nullptr, pMidi);
  AddNode(100, VxNodeCategory_Sound);
  AddNode(101, VxNodeCategory_ActorMixer);
  AddNode(102, VxNodeCategory_MusicSegment);
  AddNode(103, VxNodeCategory_LayerCntr);
  // Event 3 plays event 2, which plays event 1: the posts reach node 103 two levels down.
  AddEvent(1, {{30, VxActionType_Play, 0, 103}});
  AddEvent(2, {{20, VxActionType_PlayEvent, 0, 1}});
  AddEvent(3, {{10, VxActionType_Play, 0, 100}, {11, VxActionType_Play, 0, 101}, {12, VxActionType_Play, 0, 102},
               {13, VxActionType_PlayEvent, 0, 2}});
  VxMIDIPost posts[3] = {};
  for (VxUInt32 i = 0; i < 3; ++i) posts[i].uOffset = 10 * i;
  const VxPlayingID id = Ctx()->PostMIDIOnEventSync(3, 42, posts, 3);
  ASSERT_NE(0u, id);
  EXPECT_EQ(3u, pMidi->NumQueuedEvents(100));
  EXPECT_EQ(0u, pMidi->NumQueuedEvents(101));
  EXPECT_EQ(0u, pMidi->NumQueuedEvents(102));
  EXPECT_EQ(3u, pMidi->NumQueuedEvents(103));
  EXPECT_TRUE(g_pPlayingMgr->IsActive(id));  // the device contexts hold it
  // Reusing the playing ID adds to the same contexts.
  EXPECT_EQ(id, Ctx()->PostMIDIOnEventSync(3, 42, posts, 1, false, 0, nullptr, nullptr, id));
  EXPECT_EQ(4u, pMidi->NumQueuedEvents(100));
  EXPECT_EQ(2u, pMidi->NumContexts());
  // A stop through the event reaches every Play target, also through the nested events.
  EXPECT_EQ(VX_Success, Ctx()->StopMIDIOnEventSync(3, 42, 0));
  EXPECT_EQ(0u, pMidi->NumContexts());
  EXPECT_FALSE(g_pPlayingMgr->IsActive(id));
}

TEST_F(EventServices, MidiStopWithoutEventStopsEveryNodeOfTheGameObject) {
  CVxMidiDeviceMgr* pMidi = CVxMidiDeviceMgr::Get();
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(43));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  AddNode(100);
  AddNode(101);
  AddEvent(1, {{10, VxActionType_Play, 0, 100}});
  AddEvent(2, {{11, VxActionType_Play, 0, 101}});
  VxMIDIPost post = {};
  ASSERT_NE(0u, Ctx()->PostMIDIOnEventSync(1, 42, &post, 1));
  ASSERT_NE(0u, Ctx()->PostMIDIOnEventSync(2, 42, &post, 1));
  ASSERT_NE(0u, Ctx()->PostMIDIOnEventSync(2, 43, &post, 1));
  EXPECT_EQ(3u, pMidi->NumContexts());
  EXPECT_EQ(VX_Success, Ctx()->StopMIDIOnEventSync(0, 42, 0));
  EXPECT_EQ(1u, pMidi->NumContexts());
  EXPECT_EQ(1u, pMidi->NumQueuedEvents(101));  // game object 43's
  EXPECT_EQ(VX_Success, Ctx()->StopMIDIOnEventSync());
  EXPECT_EQ(0u, pMidi->NumContexts());
}

TEST_F(EventServices, MidiSyncCallsRefuseBadInput) {
  ReportRecorder rec;
  VxMIDIPost post = {};
  EXPECT_EQ(0u, Ctx()->PostMIDIOnEventSync(77, 42, &post, 0));  // no posts: no report
  EXPECT_EQ(0u, rec.All().size());
  EXPECT_EQ(0u, Ctx()->PostMIDIOnEventSync(77, 42, &post, 1));
  EXPECT_EQ(1u, rec.CountOf(45));
  EXPECT_EQ(VX_Fail, Ctx()->StopMIDIOnEventSync(77, 42, 0));
  EXPECT_EQ(2u, rec.CountOf(45));
  // More posts than one queue record can hold: code 133.
  AddEvent(1, {{10, VxActionType_Play, 0, 100}});
  const VxUInt32 uTooMany = (g_pAudioMgr->GetMaximumMsgSize() - 32) / 20 + 1;
  std::vector<VxMIDIPost> many(uTooMany);
  EXPECT_EQ(0u, Ctx()->PostMIDIOnEventSync(1, 42, many.data(), (VxUInt16)uTooMany));
  EXPECT_TRUE(rec.Saw(133, "VX::SoundEngine::PostMIDIOnEventSync"));
  // An unregistered game object: code 57, nothing posted.
  EXPECT_EQ(0u, Ctx()->PostMIDIOnEventSync(1, 999, &post, 1));
  EXPECT_EQ(1u, rec.CountOf(57));
  EXPECT_EQ(0u, CVxMidiDeviceMgr::Get()->NumContexts());
}

TEST_F(EventServices, CustomGameDataReachesTheStoreOnTheNextDrain) {
  const VxUInt8 data[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(VX_Success, Ctx()->SendPluginCustomGameData(11, 42, 3, 64, 99, data, sizeof(data)));
  void* p = nullptr;
  VxUInt32 uSize = 0;
  const VxUInt32 merged = CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, 64, 99);
  VxCustomPluginDataStore::GetPluginCustomGameData(11, 42, merged, p, uSize);
  EXPECT_EQ(nullptr, p);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  VxCustomPluginDataStore::GetPluginCustomGameData(11, 42, merged, p, uSize);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(5u, uSize);
  EXPECT_EQ(0, memcmp(p, data, 5));
  EXPECT_NE(static_cast<const void*>(data), p);  // a copy
  // Size 0 queues a record without data, which clears the key.
  ASSERT_EQ(VX_Success, Ctx()->SendPluginCustomGameData(11, 42, 3, 64, 99, nullptr, 0));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  VxCustomPluginDataStore::GetPluginCustomGameData(11, 42, merged, p, uSize);
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(0u, uSize);
  // A record left in the queue at termination frees its copy (the leak check of the memory
  // manager's scope would catch it otherwise).
  ASSERT_EQ(VX_Success, Ctx()->SendPluginCustomGameData(12, 42, 3, 64, 99, data, sizeof(data)));
}

TEST(CustomGameDataBeforeInit, IsRefused) {
  ScopedMemoryMgr mem;
  ReportRecorder rec;
  const VxUInt8 b = 0;
  EXPECT_EQ(VX_NotInitialized, VX::SoundEngine::SendPluginCustomGameData(1, 2, 3, 4, 5, &b, 1));
  EXPECT_TRUE(rec.Saw(205, "SendPluginCustomGameData"));
}

TEST_F(EventServices, SetRTPCValueSyncSetsTheObjectOrTheGlobalValue) {
  ASSERT_EQ(VX_Success, Ctx()->SetRTPCValueSync(5, 0.25f, 42, 0, 4, false));
  ASSERT_EQ(VX_Success, Ctx()->SetRTPCValueSync(6, 0.75f, 999, 0, 4, false));  // not registered: global
  VxReal32 f = 0.0f;
  EXPECT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_GameParameter, 5), VxRTPCKey(g_pRegistryMgr->GetObj(42)), f));
  EXPECT_FLOAT_EQ(0.25f, f);
  EXPECT_FALSE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_GameParameter, 5), VxRTPCKey(), f));
  EXPECT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_GameParameter, 6), VxRTPCKey(), f));
  EXPECT_FLOAT_EQ(0.75f, f);
}

TEST_F(EventServices, EachBufferSumsPluginZonesAndDropsTheTimerItems) {
  VxAudiolibTimer::Enable();
  // A plug-in zone (low 4 bits set) with a built-in zone nested in it, bracketed by the counter.
  VxInt64 tBefore = 0, tAfter = 0;
  VXPLATFORM::PerformanceCounter(&tBefore);
  void* h = VX::Instrument::g_fnPushTimer(0x00420002u, "plug-in");
  void* hInner = VX::Instrument::g_fnPushTimer(VX::ProfilingID::AudioFrameBoundary, nullptr);
  VXPLATFORM::VxSleep(2);
  VX::Instrument::g_fnPopTimer(hInner);
  VX::Instrument::g_fnPopTimer(h);
  VXPLATFORM::PerformanceCounter(&tAfter);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  VxInt64 tRendered = 0;
  VXPLATFORM::PerformanceCounter(&tRendered);
  const VxInt64 iTotal = g_pAudioMgr->GetLastPluginTotal();
  VxAudiolibTimer::Disable();
  // At least the 2 ms slept, at most the time from the bracket's start to the buffer's end (the
  // nested built-in zone counted again would add its 2 ms once more): the buffer's own plug-in
  // zones (plug-ins' global callbacks, the MIDI device manager's among them) count too, so the
  // bracket alone is no bound. Without a monitor watching timer data the items were dropped, so
  // the next buffer sees none.
  VxInt64 iFreq = 0;
  VXPLATFORM::PerformanceFrequency(&iFreq);
  const VxInt64 iTicksPerMs = iFreq / 1000;
  EXPECT_GE(iTotal, 2 * iTicksPerMs - iTicksPerMs / 10);
  EXPECT_LE(iTotal, tRendered - tBefore);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(0, g_pAudioMgr->GetLastPluginTotal());
}

namespace {
VxChannelConfig Ambisonic(VxUInt32 in_uChannels) {
  VxChannelConfig c;
  c.uNumChannels = in_uChannels;
  c.eConfigType = VX_ChannelConfigType_Ambisonic;
  return c;
}
}  // namespace

TEST(VxPluginContextPanning, WeightedDecodingScalesEachHarmonicByFourPiOverN) {
  ScopedMemoryMgr mem;
  ReportRecorder rec;
  VX::IVxGlobalPluginContext* pCtx = VX::SoundEngine::GetGlobalPluginContext();
  VxVector dirs[6];
  const VxReal32 kAxes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int i = 0; i < 6; ++i) {
    dirs[i].X = kAxes[i][0];
    dirs[i].Y = kAxes[i][1];
    dirs[i].Z = kAxes[i][2];
  }
  VxReal32 m[4 * 8];  // 4 rows of 6 columns padded to 8
  ASSERT_EQ(VX_Success, pCtx->ComputeWeightedAmbisonicsDecodingFromSampledSphere(dirs, 6, Ambisonic(4), m));
  const double s = 4.0 * M_PI / 6.0;
  // First-order max-rE weights 0.707107 (W) and 0.408001; the sampled decoder scales degree l by
  // 2l + 1, and its Y row is -x.
  const double w0 = 0.707107, w1 = 3.0 * 0.408001;
  for (int n = 0; n < 6; ++n) EXPECT_NEAR(s * w0, m[n], 1e-5);  // W: 1 at every direction
  // Row Y (ACN 1) is the x component, Z (2) the y component, X (3) the z component.
  for (int n = 0; n < 6; ++n) {
    EXPECT_NEAR(-s * w1 * kAxes[n][0], m[8 + n], 1e-5);
    EXPECT_NEAR(s * w1 * kAxes[n][1], m[16 + n], 1e-5);
    EXPECT_NEAR(s * w1 * kAxes[n][2], m[24 + n], 1e-5);
  }
  EXPECT_EQ(0u, rec.All().size());

  // Bad configurations and directions: code 195 naming the parameter.
  EXPECT_EQ(VX_InvalidParameter, pCtx->ComputeWeightedAmbisonicsDecodingFromSampledSphere(dirs, 6, Ambisonic(8), m));
  EXPECT_TRUE(rec.Saw(195, "in_cfgAmbisonics.uNumChannels"));
  EXPECT_EQ(VX_InvalidParameter,
            pCtx->ComputeWeightedAmbisonicsDecodingFromSampledSphere(dirs, 6, VxChannelConfig(2, 0x3), m));
  EXPECT_TRUE(rec.Saw(195, "in_cfgAmbisonics.eConfigType"));
  VxVector v;
  v.X = 0.95f;  // squared 0.9025: accepted
  EXPECT_EQ(VX_Success, pCtx->ComputeWeightedAmbisonicsDecodingFromSampledSphere(&v, 1, Ambisonic(4), m));
  v.X = 0.94f;  // squared 0.8836: refused
  EXPECT_EQ(VX_InvalidParameter, pCtx->ComputeWeightedAmbisonicsDecodingFromSampledSphere(&v, 1, Ambisonic(4), m));
  EXPECT_TRUE(rec.Saw(195, "in_samples"));
}

// The sampled sphere is bounded: up to 128 directions decode (here the W row, 4π/N × its weight at every
// direction, and the first-order rows against the directions' components), more are refused
// with code 195 and the matrix is left as it was.
TEST(VxPluginContextPanning, WeightedDecodingTakesAtMost128Directions) {
  ScopedMemoryMgr mem;
  ReportRecorder rec;
  VX::IVxGlobalPluginContext* pCtx = VX::SoundEngine::GetGlobalPluginContext();
  constexpr VxUInt32 kMost = 128;
  // Directions spread over the sphere on a golden-angle spiral, computed in double precision.
  std::vector<VxVector> dirs(kMost + 8);
  for (size_t i = 0; i < dirs.size(); ++i) {
    const double z = 1.0 - 2.0 * ((double)i + 0.5) / (double)dirs.size();
    const double r = std::sqrt(1.0 - z * z), phi = (double)i * M_PI * (3.0 - std::sqrt(5.0));
    dirs[i].X = (VxReal32)(r * std::cos(phi));
    dirs[i].Y = (VxReal32)(r * std::sin(phi));
    dirs[i].Z = (VxReal32)z;
  }
  const double w0 = 0.707107, w1 = 3.0 * 0.408001;
  struct Case {
    VxUInt32 n;
    bool accepted;
  } const cases[] = {{1, true}, {kMost - 1, true}, {kMost, true}, {kMost + 1, false}, {kMost + 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    rec.Clear();
    const VxUInt32 stride = (c.n + 3) & ~3u;  // rows padded to a multiple of 4 floats
    std::vector<VxReal32> m(4 * stride + 4, 7.0f);
    const VXRESULT eRes = pCtx->ComputeWeightedAmbisonicsDecodingFromSampledSphere(dirs.data(), c.n, Ambisonic(4), m.data());
    if (!c.accepted) {
      EXPECT_EQ(VX_InvalidParameter, eRes);
      EXPECT_TRUE(rec.Saw(195, "in_samples"));
      for (VxReal32 f : m) ASSERT_EQ(7.0f, f);
      continue;
    }
    ASSERT_EQ(VX_Success, eRes);
    EXPECT_EQ(0u, rec.All().size());
    const double s = 4.0 * M_PI / c.n;
    for (VxUInt32 k = 0; k < c.n; ++k) {
      EXPECT_NEAR(s * w0, m[k], 1e-5);
      EXPECT_NEAR(-s * w1 * dirs[k].X, m[stride + k], 1e-5);
      EXPECT_NEAR(s * w1 * dirs[k].Y, m[2 * stride + k], 1e-5);
      EXPECT_NEAR(s * w1 * dirs[k].Z, m[3 * stride + k], 1e-5);
    }
    EXPECT_EQ(7.0f, m[4 * stride]);  // nothing written past the last row
  }
}

TEST(VxPluginContextPanning, EncodingNeedsAnAmbisonicConfiguration) {
  ScopedMemoryMgr mem;
  ReportRecorder rec;
  VX::IVxGlobalPluginContext* pCtx = VX::SoundEngine::GetGlobalPluginContext();
  VxReal32 v[4] = {9, 9, 9, 9};
  pCtx->ComputeAmbisonicsEncoding(0.0f, 0.0f, Ambisonic(4), v);
  EXPECT_EQ(0u, rec.All().size());
  EXPECT_NEAR(1.0f, v[0], 1e-6);
  EXPECT_NEAR(1.0f, v[3], 1e-6);  // X at the front
  VxReal32 u[2] = {9, 9};
  pCtx->ComputeAmbisonicsEncoding(0.0f, 0.0f, VxChannelConfig(2, 0x3), u);
  EXPECT_TRUE(rec.Saw(195, "in_cfgAmbisonics.eConfigType", "IVxGlobalPluginContext::ComputeAmbisonicsEncoding"));
  EXPECT_EQ(9.0f, u[0]);
}

TEST(VxPluginContextServices, ServicesAllocatorAndStreamManager) {
  VX::IVxGlobalPluginContext* pCtx = VX::SoundEngine::GetGlobalPluginContext();
  for (VxUInt32 t : {0u, 1u, 2u, 3u, 4u, 5u, 0x10000u}) EXPECT_NE(nullptr, pCtx->GetPluginService(t)) << t;
  EXPECT_NE(pCtx->GetPluginService(0), pCtx->GetPluginService(1));
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(nullptr, pCtx->GetPluginService(6));
    EXPECT_TRUE(rec.Saw("!\"Plug-in service doesn't exist!\""));
  }
  EXPECT_EQ(static_cast<void*>(VxFXMemAlloc::GetUpper()), static_cast<void*>(pCtx->GetAllocator()));
  EXPECT_EQ(VX::IVxStreamMgr::Get(), pCtx->GetStreamMgr());
  {
    FakeStreamMgr stream;
    EXPECT_EQ(static_cast<VX::IVxStreamMgr*>(&stream), pCtx->GetStreamMgr());
  }
  void* pFile = pCtx->StartCapture("x.wav", 48000, 16, 1, VxChannelConfig(2, 0x3));
  EXPECT_EQ(nullptr, pFile);
}
