// The volume automation node against gains computed here: a scripted modulator data gives
// audio-rate buffers and control-rate pairs, and every output sample is checked against the
// input times the expected gain in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lower/VxLEngine.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorCtx.h"
#include "modulators/VxModulatorEngine.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "playback/VxPBI.h"
#include "voice/VxVPLVolAutmNode.h"
#include "support/ScopedMemoryMgr.h"
#include "support/VolumeXfrmProvider.h"

namespace {

// Modulators as the modulator engine would present them: each drives one property, audio-rate
// with a buffer and a transform, or control-rate with a previous and current value.
struct FakeMod {
  unsigned property;
  bool bAudioRate;
  std::vector<float> buffer;
  float prev, cur;
  VxModulatorXfrm xfrm;
};

class FakeModulatorData : public CVxModulatorData {
 public:
  std::vector<FakeMod> mods;
  float ctrlRateOutput = 1.0f;

  bool IsEmpty() const override { return mods.empty(); }
  void GetNumAutomatedModulators(const VxModulatorPropertyMask& in_mask, VxUInt32& out_uAudio,
                                 VxUInt32& out_uCtrl) const override {
    out_uAudio = out_uCtrl = 0;
    for (const FakeMod& m : mods)
      if (in_mask.IsSet(m.property)) ++(m.bAudioRate ? out_uAudio : out_uCtrl);
  }
  void GetBufferList(const VxModulatorPropertyMask& in_mask, VxModulatorXfrm* out_pXfrms, VxModulatorGain* out_pGains,
                     const VxReal32** out_ppBuffers, VxUInt32& io_uAudio, VxUInt32& io_uCtrl) const override {
    VxUInt32 a = 0, c = 0;
    for (const FakeMod& m : mods) {
      if (!in_mask.IsSet(m.property)) continue;
      if (m.bAudioRate && a < io_uAudio) {
        out_pXfrms[a] = m.xfrm;
        out_ppBuffers[a++] = m.buffer.data();
      } else if (!m.bAudioRate && c < io_uCtrl) {
        out_pGains[c++] = VxModulatorGain(m.xfrm.Apply(m.prev), m.xfrm.Apply(m.cur));
      }
    }
    io_uAudio = a;
    io_uCtrl = c;
  }
  VxReal32 GetCtrlRateOutput(const VxModulatorPropertyMask&) const override { return ctrlRateOutput; }
};

struct Buffer {
  std::vector<float> data;
  VxVPLState state;
  Buffer(VxChannelConfig in_config, VxUInt16 in_uMax, VxUInt16 in_uValid) : data((size_t)in_config.uNumChannels * in_uMax) {
    for (size_t i = 0; i < data.size(); ++i) data[i] = (float)std::sin(0.37 * (double)i) * 0.8f;
    state.AttachContiguousDeinterleavedData(data.data(), in_uMax, in_uValid, in_config);
    state.result = VX_DataReady;
  }
};

std::vector<float> Ramp(size_t n, float a, float b) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = a + (b - a) * (float)i / (float)n;
  return v;
}

}  // namespace

TEST(VxVPLVolAutmNodeTest, ModulatorsScaleTheBufferAsTheyShould) {
  vxtest::ScopedMemoryMgr mem;
  struct Case {
    const char* name;
    std::vector<FakeMod> mods;
    bool bStopped;
    float ctrlOut;
    VxUInt16 uValid;
    VxChannelConfig config;
    // Expected gain of frame i of n valid frames.
    double (*gain)(size_t i, size_t n);
  };
  const std::vector<Case> cases = {
      {"no modulators", {}, false, 1.0f, 1024, VxChannelConfig(2, 0x3), [](size_t, size_t) { return 1.0; }},
      {"other property only", {{3, false, {}, 0.5f, 0.7f, {}}}, false, 1.0f, 1024, VxChannelConfig(2, 0x3),
       [](size_t, size_t) { return 1.0; }},
      {"control rate 0.5 to 0.7", {{0, false, {}, 0.5f, 0.7f, {}}}, false, 1.0f, 1024, VxChannelConfig(2, 0x3),
       [](size_t i, size_t n) { return 0.5 + 0.2 * (double)i / (double)n; }},
      {"control rate through its transform", {{5, false, {}, 0.2f, 0.4f, VxModulatorXfrm(0.1f, 2.0f)}}, false, 1.0f, 1024,
       VxChannelConfig(1, 0x4), [](size_t i, size_t n) { return 0.5 + 0.4 * (double)i / (double)n; }},
      {"two audio-rate multiply",
       {{0, true, Ramp(1024, 0.2f, 1.0f), 0, 0, {}}, {5, true, Ramp(1024, 1.0f, 0.5f), 0, 0, VxModulatorXfrm(0.25f, 0.5f)}},
       false, 1.0f, 1024, VxChannelConfig(2, 0x3),
       [](size_t i, size_t) {
         const double a = 0.2f + (1.0f - 0.2f) * (float)i / 1024.0f, b = 1.0f + (0.5f - 1.0f) * (float)i / 1024.0f;
         return a * (0.25 + 0.5 * b);
       }},
      {"stopped: combined control rate alone",
       {{0, true, Ramp(1024, 0.2f, 1.0f), 0, 0, {}}, {0, false, {}, 0.5f, 0.7f, {}}}, true, 0.3f, 1024,
       VxChannelConfig(2, 0x3), [](size_t, size_t) { return 0.3; }},
      {"1021 frames continue one ramp", {{0, false, {}, 0.5f, 0.7f, {}}}, false, 1.0f, 1021, VxChannelConfig(1, 0x4),
       [](size_t i, size_t n) { return 0.5 + 0.2 * (double)i / (double)n; }},
      {"5.1 with its LFE", {{0, false, {}, 1.0f, 0.25f, {}}}, false, 1.0f, 1024, VxChannelConfig(6, 0x60F),
       [](size_t i, size_t n) { return 1.0 - 0.75 * (double)i / (double)n; }},
  };
  for (const Case& c : cases) {
    FakeModulatorData data;
    data.mods = c.mods;
    data.ctrlRateOutput = c.ctrlOut;
    CVxPBI pbi(nullptr, nullptr, 1);
    pbi.SetModulatorData(&data);
    if (c.bStopped) pbi.Stop();
    CVxVPLVolAutmNode node;
    ASSERT_EQ(VX_Success, node.Init(&pbi));
    Buffer b(c.config, 1024, c.uValid);
    const std::vector<float> in = b.data;
    node.ConsumeBuffer(b.state);
    double worst = 0;
    for (unsigned ch = 0; ch < c.config.uNumChannels; ++ch)
      for (size_t i = 0; i < c.uValid; ++i) {
        const double want = (double)in[ch * 1024 + i] * c.gain(i, c.uValid);
        worst = std::max(worst, std::fabs(want - (double)b.data[ch * 1024 + i]));
      }
    // The ramp adds four steps per block in float, as the engine specifies; (i + 1)/n instead of
    // i/n would already be 1.6e-4 off.
    EXPECT_LT(worst, 1e-5) << c.name;
    pbi.SetModulatorData(nullptr);
  }
}

TEST(VxVPLVolAutmNodeTest, EmptyDataOrNoBufferLeavesItAlone) {
  vxtest::ScopedMemoryMgr mem;
  CVxPBI pbi(nullptr, nullptr, 1);
  EXPECT_TRUE(pbi.GetModulatorData().IsEmpty());
  EXPECT_EQ(1.0f, pbi.GetModulatorData().GetCtrlRateOutput(CVxVPLVolAutmNode::VolAndMakeUpGainMask()));
  VxUInt32 a = 7, c = 7;
  pbi.GetModulatorData().GetNumAutomatedModulators(CVxVPLVolAutmNode::VolAndMakeUpGainMask(), a, c);
  EXPECT_EQ(0u, a);
  EXPECT_EQ(0u, c);
  EXPECT_EQ(33ull, CVxVPLVolAutmNode::VolAndMakeUpGainMask().Word());
  CVxVPLVolAutmNode node;
  node.Init(&pbi);
  Buffer b(VxChannelConfig(2, 0x3), 1024, 1024);
  const std::vector<float> in = b.data;
  node.ConsumeBuffer(b.state);
  EXPECT_EQ(in, b.data);
  // A state without data is not touched even with modulators.
  FakeModulatorData data;
  data.mods = {{0, false, {}, 0.5f, 0.5f, {}}};
  pbi.SetModulatorData(&data);
  VxVPLState empty;
  node.ConsumeBuffer(empty);
  node.SetPBI(nullptr);
  node.ConsumeBuffer(b.state);
  EXPECT_EQ(in, b.data);
  pbi.SetModulatorData(nullptr);
}

// Modulators join an instance's data while it plays, from whichever writer (a play's trigger and
// a MIDI note fill the context's own data, an effect's parameter subscription the data the context
// reads, a layer lends its own): the voice's next buffer follows them, and once they are gone
// (sources cleared, borrowed data taken back) its buffers are left alone again. The gains are
// the envelope context's own previous and current values, as a ramp over the buffer.
TEST(VxVPLVolAutmNodeTest, ModulatorsJoiningOrLeavingAPlayingInstanceReachItsNextBuffer) {
  vxtest::ScopedMemoryMgr mem;
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency, uFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
  VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
  VxAudioLibSettings::g_uNumSamplesPerFrame = 1024;
  vxtest::VolumeXfrmProvider provider(0.0f, 1.0f, 3);  // the node's volume, straight through
  enum Writer { Writer_Trigger, Writer_Subscription, Writer_Borrowed };
  const struct {
    const char* name;
    Writer writer;
  } cases[] = {{"a play's or a MIDI note's trigger into the context's own data", Writer_Trigger},
               {"an effect's subscription into the data the context reads", Writer_Subscription},
               {"another owner's data lent to the context", Writer_Borrowed}};
  for (const auto& c : cases) {
    CVxModulatorEngine engine;
    CVxModulator* pEnv = CVxModulator::Create(VxModulatorType_Envelope, 790);
    ASSERT_NE(nullptr, pEnv);
    pEnv->SetVxProp(VxModulatorPropID_Scope, (VxInt32)VxModulatorScope_Voice, 0, 0);
    pEnv->SetVxProp(VxModulatorPropID_EnvAttackTime, 1.0f, 0.0f, 0.0f);  // rising over the buffers
    {
      CVxPBI pbi(nullptr, nullptr, 1);
      CVxModulatorData lent;
      CVxVPLVolAutmNode node;
      ASSERT_EQ(VX_Success, node.Init(&pbi));
      auto render = [&]() {
        Buffer b(VxChannelConfig(2, 0x3), 1024, 1024);
        const std::vector<float> in = b.data;
        node.ConsumeBuffer(b.state);
        return std::make_pair(in, b.data);
      };
      // Before any modulator: untouched.
      auto before = render();
      EXPECT_EQ(before.first, before.second) << c.name;
      CVxModulatorData* pTarget = c.writer == Writer_Trigger      ? &pbi.ModulatorDataForTrigger()
                                  : c.writer == Writer_Subscription ? const_cast<CVxModulatorData*>(&pbi.GetModulatorData())
                                                                     : &lent;
      if (c.writer == Writer_Borrowed) pbi.SetModulatorData(&lent);
      VxModulatorProviderInfo info(nullptr, VxModulatorScope_Voice);
      info.pXfrmProvider = &provider;
      VxModulatorTriggerParams params;
      params.playingID = 1;
      params.pPBI = &pbi;
      params.eTriggerMode = 1;
      CVxModulatorCtx* pCtx = nullptr;
      bool bNew = false, bTriggered = false;
      ASSERT_EQ(VX_Success, pEnv->Trigger(info, params, pTarget, pCtx, bNew, bTriggered)) << c.name;
      ASSERT_NE(nullptr, pCtx);
      if (bNew) engine.AddContext(pCtx);
      ASSERT_EQ(VX_Success, engine.ProcessModulators(1024));
      ASSERT_EQ(VX_Success, engine.ProcessModulators(1024));
      const double fPrev = pCtx->GetPreviousValue(), fCur = pCtx->GetCurrentValue();
      ASSERT_LT(fCur, 0.9) << c.name;  // still in its attack: a gain the buffer shows
      auto during = render();
      double worst = 0;
      for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 1024; ++i) {
          const double want = (double)during.first[ch * 1024 + i] * (fPrev + (fCur - fPrev) * (double)i / 1024.0);
          worst = std::max(worst, std::fabs(want - (double)during.second[ch * 1024 + i]));
        }
      EXPECT_LT(worst, 1e-5) << c.name;
      // Gone: the borrowed data taken back, or the context's sources cleared.
      if (c.writer == Writer_Borrowed)
        pbi.SetModulatorData(nullptr);
      else
        pTarget->ClearModulationSources();
      auto after = render();
      EXPECT_EQ(after.first, after.second) << c.name;
      lent.ClearModulationSources();
    }
    engine.Term();
    pEnv->Release();
  }
  VxAudioLibSettings::g_pipelineCoreFrequency = uRate;
  VxAudioLibSettings::g_uNumSamplesPerFrame = uFrames;
}
