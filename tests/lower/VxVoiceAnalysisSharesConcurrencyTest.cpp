// The voices' analysis on lent workers: with many voices and several workers, the voices whose
// analysis touches only their own state are analysed in shares over the workers, the others by
// the audio thread in the voices' order. Every level the analysis leaves on a voice and on each
// of its connections (node volume, downstream gain, connection volume, level, silence marks, mix
// and ray ramps, filters) and every sample the device gets must be what one thread computes, on
// content that moves between the two roads: sends switched on and off, voices in HDR, voices
// routed relative to listeners, parameters that change every frame in place (the voice stays on
// the shares) and parameters made dirty (the voice goes to the audio thread for that frame).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "soundengine/VxAudioLibIndex.h"
#include "vxbank/VxbAttenuationWriter.h"

using namespace vxtest;

namespace {

// What the analysis left on one connection, read before the voice's start changes its ramps.
struct ConnectionLevels {
  VxUniqueID busID;
  VxUInt32 eType;
  VxReal32 fVolume, fDownstreamDB, fMixPrev, fMixNext, fRayPrev, fRayNext, fLPF, fHPF;
  bool bNextSilent, bPrevSilent;
  bool operator==(const ConnectionLevels& o) const {
    return busID == o.busID && eType == o.eType && fVolume == o.fVolume && fDownstreamDB == o.fDownstreamDB &&
           fMixPrev == o.fMixPrev && fMixNext == o.fMixNext && fRayPrev == o.fRayPrev && fRayNext == o.fRayNext &&
           fLPF == o.fLPF && fHPF == o.fHPF && bNextSilent == o.bNextSilent && bPrevSilent == o.bPrevSilent;
  }
};
struct VoiceLevels {
  VxReal32 fBehavioral = 0.0f, fDownstreamDB = 0.0f, fPriority = 0.0f;
  std::vector<ConnectionLevels> connections;
  bool operator==(const VoiceLevels& o) const {
    return fBehavioral == o.fBehavioral && fDownstreamDB == o.fDownstreamDB && fPriority == o.fPriority &&
           connections == o.connections;
  }
};

// A signal voice that records what the analysis left on it at the start of its run.
class AnalysedVoice : public SignalVoice {
 public:
  static CVxVPLSrcCbxNode* Create() { return VxNew(VxMemID_Processing, AnalysedVoice()); }
  bool StartRun(VxVPLState& io_state) override {
    m_levels.fBehavioral = GetBehavioralVolume();
    m_levels.fDownstreamDB = GetDownstreamGainDB();
    m_levels.fPriority = GetCurrentPBI() ? GetCurrentPBI()->GetPriorityFloat() : -1.0f;
    m_levels.connections.clear();
    for (VxMixConnection* c = BeginConnection(); c; c = c->pNextItem)
      m_levels.connections.push_back({c->GetOutputBusCtx().ID(), (VxUInt32)c->GetType(), c->GetVolume(),
                                      c->GetCumulativeDownstreamVolumeDB(), c->MixVolume().fPrev, c->MixVolume().fNext,
                                      c->RayVolume().fPrev, c->RayVolume().fNext, c->GetLPF(), c->GetHPF(),
                                      c->IsNextSilent(), c->IsPrevSilent()});
    return SignalVoice::StartRun(io_state);
  }
  const VoiceLevels& Levels() const { return m_levels; }

 private:
  VoiceLevels m_levels;
};

constexpr VxPlayingID kVoices = 1500;
constexpr int kFrames = 8;

struct Rendered {
  std::vector<std::vector<VoiceLevels>> levels;  // per frame, per playing ID - 1
  std::vector<VxUInt32> shared;                  // voices analysed in shares, per frame
  std::vector<std::vector<float>> frames;
};

// Renders on 2 and 4 workers (in_render) against the one-thread render: in every frame more than
// in_uMinShared voices, never all in_uVoices, took the shares, in_extra's checks hold, and every
// voice's levels and then every device sample are the one thread's.
template <class RENDER, class EXTRA>
void ExpectWorkersLeaveWhatOneThreadLeaves(const Rendered& in_serial, RENDER in_render, VxPlayingID in_uVoices,
                                           VxUInt32 in_uMinShared, EXTRA in_extra) {
  for (unsigned uWorkers : {2u, 4u}) {
    const auto parallel = in_render(uWorkers);
    ASSERT_EQ(in_serial.levels.size(), parallel.levels.size());
    for (size_t f = 0; f < in_serial.levels.size(); ++f) {
      EXPECT_GT(parallel.shared[f], in_uMinShared) << "frame " << f << ", " << uWorkers << " workers";
      EXPECT_LT(parallel.shared[f], in_uVoices) << "frame " << f << ", " << uWorkers << " workers";
      in_extra(parallel, f, uWorkers);
      for (VxPlayingID id = 1; id <= in_uVoices; ++id)
        EXPECT_TRUE(in_serial.levels[f][id - 1] == parallel.levels[f][id - 1])
            << "voice " << id << ", frame " << f << ", " << uWorkers << " workers";
    }
    ASSERT_EQ(in_serial.frames.size(), parallel.frames.size());
    for (size_t f = 0; f < in_serial.frames.size(); ++f)
      EXPECT_EQ(in_serial.frames[f], parallel.frames[f]) << "frame " << f << ", " << uWorkers << " workers";
  }
}

// The one thread's render: every frame, no voice analysed in a share, and sound at the device
// by the last frame.
template <typename RENDERED>
void ExpectOneThreadRendered(const RENDERED& in_serial) {
  ASSERT_EQ((size_t)kFrames, in_serial.levels.size());
  for (VxUInt32 n : in_serial.shared) EXPECT_EQ(0u, n);
  ASSERT_FALSE(in_serial.frames.empty());
  double energy = 0.0;
  for (float x : in_serial.frames.back()) energy += (double)x * x;
  EXPECT_GT(energy, 1e-4);
}

void SetSend(TestPBI& io_pbi, CVxBus* in_pAux, float in_fLevel) {
  VxAuxSendValueEx s;
  s.auxBusID = in_pAux->ID();
  s.pAuxBus = in_pAux;
  s.listenerID = 1;
  s.fControlValue = in_fLevel;
  s.eConnectionType = ConnectionType_UserDefSend;
  ASSERT_TRUE(io_pbi.AddUserAuxSend(s));
}

// Each started voice a tone of its own phase.
void GiveSignals() {
  for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
    SignalVoice* pVoice = static_cast<SignalVoice*>(CVxLEngine::Sources()[s]);
    const double fPhase = 0.37 * (double)pVoice->GetPlayingID();
    pVoice->GetScript().signal = [fPhase](VxUInt32, VxUInt64 n) { return (float)(0.01 * std::sin(0.05 * (double)n + fPhase)); };
  }
}

// What the last analysis left on each voice, by playing ID - 1.
std::vector<VoiceLevels> FrameLevels(VxPlayingID in_uVoices) {
  std::vector<VoiceLevels> frame(in_uVoices);
  for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
    const AnalysedVoice* pVoice = static_cast<const AnalysedVoice*>(CVxLEngine::Sources()[s]);
    frame[pVoice->GetPlayingID() - 1] = pVoice->Levels();
  }
  return frame;
}

Rendered Render(unsigned in_uWorkers) {
  ScopedBufferSettings settings(48000, 512);
  LowerEngine e(in_uWorkers);
  VxAudioLibSettings::SetAudioBufferSettings(48000, 512);
  CVxLEngine::SetVoiceFactory(&AnalysedVoice::Create);
  SignalVoice::s_script = SignalVoice::Script();
  CVxBus* pMaster = e.Bus(10);
  CVxBus* aChildren[2] = {e.Bus(11, pMaster), e.Bus(12, pMaster)};
  CVxBus* pAux = e.Bus(20, pMaster);
  std::vector<std::unique_ptr<TestPBI>> pbis;
  for (VxPlayingID id = 1; id <= kVoices; ++id) {
    pbis.emplace_back(new TestPBI(e.Obj(1), aChildren[id % 2], id));
    TestPBI& p = *pbis.back();
    if (id % 7 == 0) SetSend(p, pAux, 0.25f + 0.001f * (float)(id % 100));
    if (id % 11 == 0) p.SetHDR(true);
    if (id % 13 == 0) p.SetListenerRelativeRouting(true);
    EXPECT_EQ(VX_Success, p._Play());
  }
  DeviceCapture capture;
  CVxLEngineCmds::IncrementSyncCount();
  e.Pass();
  GiveSignals();
  Rendered out;
  for (int f = 0; f < kFrames; ++f) {
    for (VxPlayingID id = 1; id <= kVoices; ++id) {
      TestPBI& p = *pbis[id - 1];
      // Sends off on frame 3 and on again on frame 5 (their connections fade out, go, come back).
      if (id % 7 == 0 && f == 3) p.ClearAuxSends();
      if (id % 7 == 0 && f == 5) SetSend(p, pAux, 0.5f);
      // A level changed in place every frame: the voice stays on the shares with new values.
      if (id % 5 == 0) {
        VxSoundParams params = p.GetEffectiveParams();
        params.AddToOutputBusVolume(-0.25f * (float)((id + (VxPlayingID)f) % 9));
        p.SetEffectiveParams(params);
      }
      // Parameters made dirty every other frame: refreshed on the audio thread that frame.
      if (id % 17 == 0 && f % 2 == 1) p.ForceParametersDirty();
    }
    e.Frame();
    out.levels.push_back(FrameLevels(kVoices));
    out.shared.push_back(CVxLEngine::VoicesAnalyzedInShares());
  }
  pbis.clear();
  out.frames = capture.frames;
  return out;
}

TEST(VxVoiceAnalysisSharesConcurrency, WorkersLeaveTheLevelsOneThreadLeaves) {
  const Rendered serial = Render(0);
  ASSERT_NO_FATAL_FAILURE(ExpectOneThreadRendered(serial));
  // The content reaches both roads' results: sends made, levels that change, sound at the device.
  const VoiceLevels& sender = serial.levels[2][7 - 1];
  EXPECT_EQ(2u, sender.connections.size());
  EXPECT_NE(serial.levels[2][5 - 1].connections.at(0).fVolume, serial.levels[3][5 - 1].connections.at(0).fVolume);
  // Most voices take the shares; those that send, are in HDR, follow listeners or were made dirty
  // stay with the audio thread.
  ExpectWorkersLeaveWhatOneThreadLeaves(serial, Render, kVoices, kVoices / 2, [](const Rendered&, size_t, unsigned) {});
}

// ---- Voices routed relative to listeners ----

constexpr VxPlayingID kVoices3D = 1280;
constexpr VxUInt32 kEmitters = 64;            // objects 100 to 163, 20 voices each
constexpr VxGameObjectID kListeners[] = {2, 3, 4};
constexpr VxUniqueID kAttenuationID = 77;
constexpr VxUniqueID kMissingAttenuationID = 78;  // named, never loaded

// Every priority change the rays' distance made, in the order the limiters were told of them.
std::vector<VxPlayingID> s_priorityCalls;

class RayPBI : public TestPBI {
 public:
  using TestPBI::TestPBI;
  void SetDistanceOffset(VxReal32 in_f) { m_PriorityInfoCurrent.info.distanceOffset = in_f; }
  void UpdatePriorityWithDistance(CVxAttenuation* in_pAtt, VxReal32 in_fDistance) override {
    const VxReal32 fBefore = GetPriorityFloat();
    TestPBI::UpdatePriorityWithDistance(in_pAtt, in_fDistance);
    if (GetPriorityFloat() != fBefore) s_priorityCalls.push_back(GetPlayingID());
  }
};

VxChannelEmitter Placed(double in_x, double in_y, double in_z, VxVector in_front) {
  VxChannelEmitter e;
  e.position.Set(VxVector64{in_x, in_y, in_z}, in_front, VxVector{0.0f, 1.0f, 0.0f});
  e.uInputChannels = 0xFFFFFFFFu;
  return e;
}

struct Rendered3D : Rendered {
  std::vector<std::vector<VxPlayingID>> priorityCalls;  // per frame
};

// Emitters circling three listeners at their own radius and speed, each turning its front as it
// goes (the cone sees every angle); several voices on each emitter, routed relative to its
// listeners (two or three), through a share set with distance volume, low-pass, spread and a
// cone. Some voices hold the emitter's positions, some sit on the listener, some report their
// distance to priority, some name a share set that is not loaded, some have their positioning
// made dirty mid-run; three emitters and one listener are unregistered mid-run.
Rendered3D Render3D(unsigned in_uWorkers) {
  ScopedBufferSettings settings(48000, 512);
  LowerEngine e(in_uWorkers);
  VxAudioLibSettings::SetAudioBufferSettings(48000, 512);
  CVxLEngine::SetVoiceFactory(&AnalysedVoice::Create);
  SignalVoice::s_script = SignalVoice::Script();
  CVxAudioLibIndex index;
  EXPECT_TRUE(index.Init());
  CVxAudioLibIndex* pSavedIndex = g_pIndex;
  g_pIndex = &index;
  vxbank::AttenuationRecipe recipe;
  recipe.coneEnabled = true;
  recipe.insideAngle = 90.0f;
  recipe.outsideAngle = 240.0f;
  recipe.outsideVolume = -12.0f;
  recipe.coneLPF = 40.0f;
  recipe.curves.push_back({2, {{0, 0, 4}, {60, -30, 4}}});   // dry volume, in dB
  recipe.curves.push_back({0, {{0, 0, 4}, {60, 50, 4}}});    // low-pass
  recipe.curves.push_back({0, {{0, 100, 4}, {60, 0, 4}}});   // spread
  recipe.slots[AttenuationCurveID_VolumeDry] = 0;
  recipe.slots[AttenuationCurveID_LowPassFilter] = 1;
  recipe.slots[AttenuationCurveID_Spread] = 2;
  bool bExists = false;
  CVxAttenuation* pAtt = index.GetAttenuations().CreateInIndex<CVxAttenuation>(kAttenuationID, bExists);
  EXPECT_NE(nullptr, pAtt);
  const vxbank::Bytes rec = vxbank::AttenuationRecord(recipe);
  if (pAtt) {
    EXPECT_EQ(VX_Success, pAtt->SetInitialValues(rec.data(), (VxUInt32)rec.size()));
  }

  CVxBus* pMaster = e.Bus(10);
  for (VxUInt32 k = 0; k < kEmitters; ++k) {
    if (k % 3 == 0)
      e.SetListeners(100 + k, {kListeners[0], kListeners[1], kListeners[2]});
    else
      e.SetListeners(100 + k, {kListeners[0], kListeners[1]});
  }
  const VxChannelEmitter aListenerAt[] = {Placed(0, 0, 0, VxVector{0.0f, 0.0f, 1.0f}),
                                          Placed(6, 0, 2, VxVector{-1.0f, 0.0f, 0.0f}),
                                          Placed(-3, 1, -9, VxVector{0.0f, 0.0f, -1.0f})};
  for (int l = 0; l < 3; ++l)
    EXPECT_EQ(VX_Success, g_pRegistryMgr->SetPosition(kListeners[l], &aListenerAt[l], 1, 1, VxSetPositionFlags_Default));
  // The reference a game voice's context holds on its object (the test's bare contexts borrow
  // theirs): an object unregistered mid-run lives on while its voices play, and stays among the
  // active emitters whose rays the frame's start makes.
  std::vector<CVxRegisteredObj*> held;
  for (VxUInt32 k = 0; k < kEmitters; ++k) {
    held.push_back(e.Obj(100 + k));
    held.back()->AddRef();
  }
  std::vector<bool> removed(kEmitters, false);
  // The frame's start, as the audio manager runs it: moved listeners told, emitters' rays made.
  auto move = [&](int in_f) {
    for (VxUInt32 k = 0; k < kEmitters; ++k) {
      if (removed[k]) continue;
      const double a = 0.11 * (double)in_f * (1.0 + 0.05 * (double)(k % 7)) + 0.7 * (double)k;
      const double r = 2.0 + 1.1 * (double)(k % 50);
      const VxVector front{(float)std::cos(1.3 * a + (double)k), 0.0f, (float)std::sin(1.3 * a + (double)k)};
      const VxChannelEmitter at = Placed(r * std::cos(a), 0.5 * (double)(k % 3), r * std::sin(a), front);
      EXPECT_EQ(VX_Success, g_pRegistryMgr->SetPosition(100 + k, &at, 1, 1, VxSetPositionFlags_Emitter));
    }
    CVxListener::OnBeginFrame();
    g_pRegistryMgr->UpdateGameObjectPositions();
    for (VxUInt32 k = 0; k < kEmitters; ++k)
      if (!removed[k])
        if (CVxEmitter* pEmitter = e.Obj(100 + k)->GetEmitter()) pEmitter->UpdateCachedPositions();
  };
  move(0);

  std::vector<std::unique_ptr<RayPBI>> pbis;
  for (VxPlayingID id = 1; id <= kVoices3D; ++id) {
    pbis.emplace_back(new RayPBI(e.Obj(100 + id % kEmitters), pMaster, id));
    RayPBI& p = *pbis.back();
    if (id % 10 == 5) {
      EXPECT_EQ(VX_Success, p._Play());  // a plain voice among them, on the same objects
      continue;
    }
    p.SetListenerRelativeRouting(true);
    VxPositioningSettings& pos = p.PosParams().settings;
    pos.uBits = (VxUInt16)((id % 4 == 0 ? Vx3DSpatialization_PositionAndOrientation : Vx3DSpatialization_Position) << 3);
    pos.SetBit(VxPositioningSettings::kAttenuationEnabled, true);
    if (id % 9 == 0) pos.SetBit(VxPositioningSettings::kHoldEmitter, true);
    if (id % 23 == 0) pos.uBits = (VxUInt16)((pos.uBits & ~7u) | 2u);  // on the listener
    p.PosParams().attenuationID = id % 31 == 0 ? kMissingAttenuationID : kAttenuationID;
    if (id % 6 == 0) p.SetDistanceOffset(-30.0f);
    EXPECT_EQ(VX_Success, p._Play());
  }
  DeviceCapture capture;
  CVxLEngineCmds::IncrementSyncCount();
  s_priorityCalls.clear();
  e.Pass();
  GiveSignals();
  Rendered3D out;
  for (int f = 1; f <= kFrames; ++f) {
    if (f == 3)
      for (VxUInt32 k : {3u, 17u, 40u}) {
        EXPECT_EQ(VX_Success, g_pRegistryMgr->UnregisterObject(100 + k));
        removed[k] = true;
      }
    if (f == 5) {
      EXPECT_EQ(VX_Success, g_pRegistryMgr->UnregisterObject(kListeners[2]));
    }
    // Positioning made dirty: the context registers with its share set again on the audio thread.
    if (f == 4)
      for (VxPlayingID id = 17; id <= kVoices3D; id += 17) pbis[id - 1]->Reset3DParams();
    move(f);
    s_priorityCalls.clear();
    e.Frame();
    out.levels.push_back(FrameLevels(kVoices3D));
    out.shared.push_back(CVxLEngine::VoicesAnalyzedInShares());
    out.priorityCalls.push_back(s_priorityCalls);
  }
  pbis.clear();
  for (CVxRegisteredObj* p : held) p->Release();
  if (pAtt) {
    pAtt->Release();
    VxReadWriteLock::AutoWriteLock lock(index.GetAttenuations().Lock());
    index.GetAttenuations().RemoveUnsafe(kAttenuationID);
  }
  index.Term();
  g_pIndex = pSavedIndex;
  CVxListener::ForgetMoved();  // the moved listeners' set goes before the memory manager
  out.frames = capture.frames;
  return out;
}

TEST(VxVoiceAnalysisSharesConcurrency, MovingVoicesRelativeToListenersLeaveWhatOneThreadLeaves) {
  const Rendered3D serial = Render3D(0);
  ASSERT_NO_FATAL_FAILURE(ExpectOneThreadRendered(serial));
  // The scene reaches what the rays decide: connections toward each listener whose levels move
  // from frame to frame, filters from distance and cone, priorities from distance, and sound.
  const VoiceLevels& v = serial.levels[1][1 - 1];  // on object 101: two listeners
  ASSERT_EQ(2u, v.connections.size());
  EXPECT_NE(v.connections[0].fRayNext, v.connections[1].fRayNext);
  EXPECT_NE(serial.levels[1][1 - 1].connections[0].fRayNext, serial.levels[2][1 - 1].connections[0].fRayNext);
  EXPECT_EQ(3u, serial.levels[1][3 - 1].connections.size());  // on object 103: three
  bool bFiltered = false;
  for (const VoiceLevels& l : serial.levels[2])
    for (const ConnectionLevels& c : l.connections) bFiltered = bFiltered || c.fLPF > 0.0f;
  EXPECT_TRUE(bFiltered);
  EXPECT_NE(serial.levels[1][6 - 1].fPriority, serial.levels[1][12 - 1].fPriority);
  EXPECT_FALSE(serial.priorityCalls[1].empty());
  // Most voices take the shares, the 3D ones among them; those whose share set is not loaded (or
  // whose positioning was made dirty that frame) stay with the audio thread. The limiters hear of
  // the distance priorities in the one thread's order.
  ExpectWorkersLeaveWhatOneThreadLeaves(serial, Render3D, kVoices3D, kVoices3D * 9 / 10,
                                        [&serial](const Rendered3D& in_parallel, size_t in_f, unsigned in_uWorkers) {
                                          EXPECT_EQ(serial.priorityCalls[in_f], in_parallel.priorityCalls[in_f])
                                              << "frame " << in_f << ", " << in_uWorkers << " workers";
                                        });
}

// Each thing that makes a voice's analysis reach past its own state keeps it from the shares:
// a voice that analyses alone in a plain frame stops doing so when one of them is set.
TEST(VxVoiceAnalysisShares, EachOutsideReachKeepsAVoiceFromTheShares) {
  struct Reach {
    const char* what;
    void (*set)(TestPBI& io_pbi, CVxBus* in_pAux);
  };
  const Reach reaches[] = {
      {"nothing", [](TestPBI&, CVxBus*) {}},
      {"parameters made dirty", [](TestPBI& p, CVxBus*) { p.ForceParametersDirty(); }},
      {"forced virtual", [](TestPBI& p, CVxBus*) { p.SetForcedVirtualized(true); }},
      {"HDR", [](TestPBI& p, CVxBus*) { p.SetHDR(true); }},
      {"routed relative to listeners before its positioning is read",
       [](TestPBI& p, CVxBus*) { p.SetListenerRelativeRouting(true); }},
      {"a send kept", [](TestPBI& p, CVxBus* pAux) { SetSend(p, pAux, 0.5f); }},
      {"a user-defined send to collect",
       [](TestPBI& p, CVxBus*) {
         VxSoundParams params = p.GetEffectiveParams();
         params.userAuxBusIDs[2] = 20;
         p.SetEffectiveParams(params);
       }},
      {"game-defined sends to collect",
       [](TestPBI& p, CVxBus*) {
         VxSoundParams params = p.GetEffectiveParams();
         params.flags |= VxSoundParams::Flag_UseGameAuxSends;
         p.SetEffectiveParams(params);
       }},
  };
  for (const Reach& r : reaches) {
    SCOPED_TRACE(r.what);
    ScopedBufferSettings settings(48000, 512);
    LowerEngine e;
    CVxLEngine::SetVoiceFactory(&AnalysedVoice::Create);
    SignalVoice::s_script = SignalVoice::Script();
    CVxBus* pMaster = e.Bus(10);
    CVxBus* pAux = e.Bus(20, pMaster);
    TestPBI pbi(e.Obj(1), pMaster, 1);
    ASSERT_EQ(VX_Success, pbi._Play());
    CVxLEngineCmds::IncrementSyncCount();
    e.Pass();
    CVxVPLSrcCbxNode* pVoice = pbi.GetCbx();
    ASSERT_NE(nullptr, pVoice);
    EXPECT_TRUE(pVoice->AnalyzesAlone());
    r.set(pbi, pAux);
    EXPECT_EQ(r.set == reaches[0].set, pVoice->AnalyzesAlone());
    // A send's connection is not a direct one: once made, it keeps the voice off the shares too.
    if (std::string(r.what) == "a send kept") {
      e.Frame();  // the send's connection is made
      pbi.ClearAuxSends();
      EXPECT_FALSE(pVoice->AnalyzesAlone());
    }
  }
}

// A voice routed relative to listeners analyses alone once its positioning is read, and each
// thing that would make its rays reach past its own state keeps it from the shares.
TEST(VxVoiceAnalysisShares, EachOutsideReachKeepsARelativeVoiceFromTheShares) {
  struct Reach {
    const char* what;
    void (*set)(TestPBI& io_pbi, CVxRegisteredObj* io_pObj);
  };
  const Reach reaches[] = {
      {"nothing", [](TestPBI&, CVxRegisteredObj*) {}},
      {"positioning made dirty", [](TestPBI& p, CVxRegisteredObj*) { p.Reset3DParams(); }},
      {"a share set named but not loaded", [](TestPBI& p, CVxRegisteredObj*) { p.PosParams().attenuationID = 4321; }},
      {"positions to hold not yet taken",
       [](TestPBI& p, CVxRegisteredObj*) { p.PosParams().settings.SetBit(VxPositioningSettings::kHoldEmitter, true); }},
      {"the object's rays not made",
       [](TestPBI&, CVxRegisteredObj* o) { EXPECT_TRUE(o->DeleteComponent<CVxVolumeRayComponent>()); }},
  };
  for (const Reach& r : reaches) {
    SCOPED_TRACE(r.what);
    ScopedBufferSettings settings(48000, 512);
    LowerEngine e;
    CVxLEngine::SetVoiceFactory(&AnalysedVoice::Create);
    SignalVoice::s_script = SignalVoice::Script();
    CVxBus* pMaster = e.Bus(10);
    e.SetListeners(1, {2});
    TestPBI pbi(e.Obj(1), pMaster, 1);
    pbi.SetListenerRelativeRouting(true);
    pbi.PosParams().settings.uBits = (VxUInt16)(Vx3DSpatialization_Position << 3);
    ASSERT_EQ(VX_Success, pbi._Play());
    CVxLEngineCmds::IncrementSyncCount();
    e.Pass();
    CVxVPLSrcCbxNode* pVoice = pbi.GetCbx();
    ASSERT_NE(nullptr, pVoice);
    EXPECT_TRUE(pVoice->AnalyzesAlone());
    r.set(pbi, e.Obj(1));
    EXPECT_EQ(r.set == reaches[0].set, pVoice->AnalyzesAlone());
  }
}

}  // namespace
