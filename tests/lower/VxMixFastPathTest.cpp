// The mixed bus's consume in one walk over its connections against the two steps it stands for
// (gather the accepted objects and their ramps, then filter and mix them): the same mix, bit for
// bit, with ramps, matrices, a cumulative gain, a filtered last buffer and inputs left out; and a
// bypassed filter's memories following the signal it passed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BusTestSupport.h"
#include "LowerEngineTestSupport.h"
#include "dsp/VxSrcLpHpFilter.h"
#include "lower/VxMixConnection.h"

using namespace vxtest;

namespace {

constexpr VxUInt16 kFrames = 512;

struct In {
  VxChannelConfig cfg;
  VxRamp mix, ray, gain;
  std::vector<float> prev, next;
  VXRESULT eState;
  float fLPF;
  VxUInt16 uValid;
};

const std::vector<In>& Inputs() {
  static const std::vector<In> s = {
      {VxChannelConfig(1, 0x4), VxRamp(1.0f, 1.0f), VxRamp(0.5f, 0.5f), VxRamp(1.0f, 1.0f), {0.7071f, 0.7071f}, {0.7071f, 0.7071f}, VX_DataReady, 0.0f, kFrames},
      {VxChannelConfig(1, 0x4), VxRamp(0.0f, 1.0f), VxRamp(1.0f, 0.8f), VxRamp(0.5f, 0.25f), {1.0f, 0.0f}, {0.5f, 0.5f}, VX_DataReady, 0.0f, kFrames},
      {VxChannelConfig(2, 0x3), VxRamp(0.9f, 0.3f), VxRamp(1.0f, 1.0f), VxRamp(1.0f, 1.0f), {1.0f, 0.0f, 0.0f, 1.0f}, {0.8f, 0.2f, 0.2f, 0.8f}, VX_DataReady, 0.0f, kFrames},
      // A filtered last buffer: fades to 0.
      {VxChannelConfig(1, 0x4), VxRamp(1.0f, 1.0f), VxRamp(1.0f, 1.0f), VxRamp(1.0f, 1.0f), {0.3f, 0.6f}, {0.3f, 0.6f}, VX_NoMoreData, 20.0f, kFrames},
      // Part of a buffer (zero-padded), and two that are left out.
      {VxChannelConfig(1, 0x4), VxRamp(0.7f, 0.7f), VxRamp(1.0f, 1.0f), VxRamp(1.0f, 1.0f), {0.2f, 0.9f}, {0.2f, 0.9f}, VX_DataReady, 0.0f, 100},
      {VxChannelConfig(1, 0x4), VxRamp(1.0f, 1.0f), VxRamp(1.0f, 1.0f), VxRamp(1.0f, 1.0f), {1.0f, 1.0f}, {1.0f, 1.0f}, VX_NoDataReady, 0.0f, kFrames},
      {VxChannelConfig(1, 0x4), VxRamp(1.0f, 1.0f), VxRamp(1.0f, 1.0f), VxRamp(1.0f, 1.0f), {1.0f, 1.0f}, {1.0f, 1.0f}, VX_DataReady, 0.0f, 0},
  };
  return s;
}

// The senders of one bus, with the inputs' signals, ramps, matrices and states.
std::vector<std::unique_ptr<TestSender>> Connect(VxVPL* in_pBus) {
  std::vector<std::unique_ptr<TestSender>> senders;
  for (size_t i = 0; i < Inputs().size(); ++i) {
    const In& in = Inputs()[i];
    senders.emplace_back(new TestSender(in.cfg, kFrames));
    for (VxUInt32 c = 0; c < in.cfg.uNumChannels; ++c)
      for (VxUInt32 k = 0; k < kFrames; ++k)
        senders.back()->Channel(c)[k] = (float)std::sin(0.01 * (double)(k + 1) * (double)(i + 2) + 0.5 * c);
    VxMixConnection* pConn = senders.back()->ConnectTo(in_pBus, in.prev, in.next);
    EXPECT_NE(nullptr, pConn);
    if (!pConn) continue;
    pConn->MixVolume() = in.mix;
    pConn->RayVolume() = in.ray;
    pConn->SetBehavioralLPF(in.fLPF);
    pConn->Objects()[0].AudioObject().cumulativeGain = in.gain;
    senders.back()->Buffer().eState = in.eState;
    senders.back()->Buffer().uValidFrames = in.uValid;
  }
  return senders;
}

}  // namespace

TEST(MixFastPath, TheOneWalkConsumeMixesAsTheTwoSteps) {
  ScopedBufferSettings settings(48000, kFrames);
  LowerEngine engine;
  CVxBus* pBusA = engine.Bus(100);
  CVxBus* pBusB = engine.Bus(101);
  pBusA->ChannelConfig(VxChannelConfig(2, 0x3));
  pBusB->ChannelConfig(VxChannelConfig(2, 0x3));
  EntryPtr a(MakeEntry(pBusA, engine.Obj(1)));
  EntryPtr b(MakeEntry(pBusB, engine.Obj(1)));
  ASSERT_TRUE(a && b);
  std::vector<std::unique_ptr<TestSender>> sa = Connect(a.get()), sb = Connect(b.get());

  // One walk.
  EXPECT_FALSE(a->ConsumeInputConnectionsWithNoFeedbackAsync().HasJob());

  // The two steps, as the consume of the connections lays them out: every ready object of every
  // audible connection, in order, with the connection's ramps (a filtered last buffer's ending
  // at 0), then the filter-and-mix of those.
  std::vector<VxConnectedObject*> objs;
  std::vector<VxRamp> ramps;
  std::vector<VxMixConnection*> conns;
  for (VxMixConnection* p = b->FirstInput(); p; p = p->pNextInput) conns.push_back(p);
  for (VxMixConnection* p : conns) {
    if (!p->IsAudible() || p->GetFeedback()) continue;
    for (VxUInt32 i = 0; i < p->Objects().Length(); ++i) {
      VxConnectedObject& o = p->Objects()[i];
      VxAudioBuffer* pBuf = o.GetInputBuffer();
      if (!pBuf || !o.Mix().IsAllocated()) continue;
      o.UpdateBQF(p->GetLPF(), p->GetHPF());
      if (pBuf->uValidFrames == 0 || (pBuf->eState != VX_DataReady && pBuf->eState != VX_NoMoreData)) continue;
      VxRamp r = p->MixVolume() * p->RayVolume();
      if (pBuf->eState == VX_NoMoreData && p->GetLPF() > 0.0f) r.fNext = 0.0f;
      objs.push_back(&o);
      ramps.push_back(r);
      b->IncrementMixingVoiceCount();
    }
  }
  ASSERT_EQ(5u, objs.size());
  EXPECT_FALSE(b->ConsumeConnectedObjectsForMixAsync((VxUInt32)objs.size(), objs.data(), ramps.data(), true).HasJob());

  ASSERT_EQ(1u, a->InputObjects().Length());
  ASSERT_EQ(1u, b->InputObjects().Length());
  EXPECT_EQ(5, a->GetMixingVoiceCount());
  EXPECT_EQ(b->GetMixingVoiceCount(), a->GetMixingVoiceCount());
  EXPECT_TRUE(a->IsActive());
  const VxAudioBuffer& ma = a->InputObjects()[0].Buffer();
  const VxAudioBuffer& mb = b->InputObjects()[0].Buffer();
  EXPECT_EQ(mb.eState, ma.eState);
  EXPECT_EQ(VX_DataReady, ma.eState);
  EXPECT_EQ(mb.uValidFrames, ma.uValidFrames);
  bool bSilent = true;
  for (VxUInt32 c = 0; c < 2; ++c)
    for (VxUInt32 k = 0; k < kFrames; ++k) {
      // Bit for bit: the same additions in the same order.
      ASSERT_EQ(0, std::memcmp(&mb.GetChannel(c)[k], &ma.GetChannel(c)[k], sizeof(float))) << c << " " << k;
      bSilent = bSilent && ma.GetChannel(c)[k] == 0.0f;
    }
  EXPECT_FALSE(bSilent);
}

// A bypassed filter lets the signal through unchanged; both its low-pass and high-pass memories
// then hold the last two samples it passed, so that it starts from the signal when it engages.
TEST(MixFastPath, ABypassedFilterFollowsTheSignalItPasses) {
  ScopedBufferSettings settings(48000, kFrames);
  LowerEngine engine;
  CVxBus* pBus = engine.Bus(100);
  pBus->ChannelConfig(VxChannelConfig(2, 0x3));
  EntryPtr bus(MakeEntry(pBus, engine.Obj(1)));
  ASSERT_TRUE(bus);
  TestSender voice(VxChannelConfig(2, 0x3), kFrames);
  for (VxUInt32 c = 0; c < 2; ++c)
    for (VxUInt32 k = 0; k < kFrames; ++k) voice.Channel(c)[k] = 0.001f * (float)k - 0.3f * (float)c;
  ASSERT_NE(nullptr, voice.ConnectTo(bus.get(), {1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}));
  bus->ConsumeInputConnectionsWithNoFeedbackAsync();
  const VxAudioBuffer& mix = bus->InputObjects()[0].Buffer();
  CVxSrcLpHpFilter& f = voice.BeginConnection()->Objects()[0].GetFilterContext();
  ASSERT_TRUE(f.HasState());
  for (VxUInt32 c = 0; c < 2; ++c) {
    EXPECT_EQ(voice.Channel(c)[kFrames - 1], mix.GetChannel(c)[kFrames - 1]);
    for (const VX::VxBiquadMemories* m : {&f.State()->pLPFMems[c], &f.State()->pHPFMems[c]}) {
      EXPECT_EQ(voice.Channel(c)[kFrames - 1], m->fX1) << c;
      EXPECT_EQ(voice.Channel(c)[kFrames - 1], m->fY1) << c;
      EXPECT_EQ(voice.Channel(c)[kFrames - 2], m->fX2) << c;
      EXPECT_EQ(voice.Channel(c)[kFrames - 2], m->fY2) << c;
    }
  }
  // The filter batch of a voice's own filter (in place) follows the same way.
  CVxSrcLpHpFilter own;
  ASSERT_EQ(VX_Success, own.Init(VxChannelConfig(2, 0x3)));
  CVxSrcLpHpFilter* pOwn = &own;
  VxAudioBuffer* pBuf = &voice.Buffer();
  for (VxUInt32 k = 0; k < kFrames; ++k) voice.Channel(1)[k] = 0.25f;
  CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(1, &pOwn, nullptr, &pBuf);
  EXPECT_EQ(0.25f, own.State()->pLPFMems[1].fX1);
  EXPECT_EQ(0.25f, own.State()->pHPFMems[1].fY2);
  EXPECT_EQ(voice.Channel(0)[kFrames - 2], own.State()->pHPFMems[0].fX2);
  own.Term();
}
