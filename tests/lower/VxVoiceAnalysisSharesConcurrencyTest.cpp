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
  VxReal32 fBehavioral = 0.0f, fDownstreamDB = 0.0f;
  std::vector<ConnectionLevels> connections;
  bool operator==(const VoiceLevels& o) const {
    return fBehavioral == o.fBehavioral && fDownstreamDB == o.fDownstreamDB && connections == o.connections;
  }
};

// A signal voice that records what the analysis left on it at the start of its run.
class AnalysedVoice : public SignalVoice {
 public:
  static CVxVPLSrcCbxNode* Create() { return VxNew(VxMemID_Processing, AnalysedVoice()); }
  bool StartRun(VxVPLState& io_state) override {
    m_levels.fBehavioral = GetBehavioralVolume();
    m_levels.fDownstreamDB = GetDownstreamGainDB();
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

void SetSend(TestPBI& io_pbi, CVxBus* in_pAux, float in_fLevel) {
  VxAuxSendValueEx s;
  s.auxBusID = in_pAux->ID();
  s.pAuxBus = in_pAux;
  s.listenerID = 1;
  s.fControlValue = in_fLevel;
  s.eConnectionType = ConnectionType_UserDefSend;
  ASSERT_TRUE(io_pbi.AddUserAuxSend(s));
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
  for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
    SignalVoice* pVoice = static_cast<SignalVoice*>(CVxLEngine::Sources()[s]);
    const double fPhase = 0.37 * (double)pVoice->GetPlayingID();
    pVoice->GetScript().signal = [fPhase](VxUInt32, VxUInt64 n) { return (float)(0.01 * std::sin(0.05 * (double)n + fPhase)); };
  }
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
    std::vector<VoiceLevels> frame(kVoices);
    for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
      const AnalysedVoice* pVoice = static_cast<const AnalysedVoice*>(CVxLEngine::Sources()[s]);
      frame[pVoice->GetPlayingID() - 1] = pVoice->Levels();
    }
    out.levels.push_back(frame);
    out.shared.push_back(CVxLEngine::VoicesAnalyzedInShares());
  }
  pbis.clear();
  out.frames = capture.frames;
  return out;
}

TEST(VxVoiceAnalysisSharesConcurrency, WorkersLeaveTheLevelsOneThreadLeaves) {
  const Rendered serial = Render(0);
  ASSERT_EQ((size_t)kFrames, serial.levels.size());
  for (VxUInt32 n : serial.shared) EXPECT_EQ(0u, n);
  // The content reaches both roads' results: sends made, levels that change, sound at the device.
  const VoiceLevels& sender = serial.levels[2][7 - 1];
  EXPECT_EQ(2u, sender.connections.size());
  EXPECT_NE(serial.levels[2][5 - 1].connections.at(0).fVolume, serial.levels[3][5 - 1].connections.at(0).fVolume);
  double energy = 0.0;
  for (float x : serial.frames.back()) energy += (double)x * x;
  EXPECT_GT(energy, 1e-4);
  for (unsigned uWorkers : {2u, 4u}) {
    const Rendered parallel = Render(uWorkers);
    ASSERT_EQ(serial.levels.size(), parallel.levels.size());
    for (int f = 0; f < kFrames; ++f) {
      // Most voices take the shares; those that send, are in HDR, follow listeners or were
      // made dirty stay with the audio thread.
      EXPECT_GT(parallel.shared[f], kVoices / 2) << "frame " << f << ", " << uWorkers << " workers";
      EXPECT_LT(parallel.shared[f], kVoices) << "frame " << f << ", " << uWorkers << " workers";
      for (VxPlayingID id = 1; id <= kVoices; ++id)
        EXPECT_TRUE(serial.levels[f][id - 1] == parallel.levels[f][id - 1])
            << "voice " << id << ", frame " << f << ", " << uWorkers << " workers";
    }
    ASSERT_EQ(serial.frames.size(), parallel.frames.size());
    for (size_t f = 0; f < serial.frames.size(); ++f)
      EXPECT_EQ(serial.frames[f], parallel.frames[f]) << "frame " << f << ", " << uWorkers << " workers";
  }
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
      {"routed relative to listeners", [](TestPBI& p, CVxBus*) { p.SetListenerRelativeRouting(true); }},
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

}  // namespace
