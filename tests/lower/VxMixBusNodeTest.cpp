// The mix-bus node on scripted senders: the mixed bus's filter-and-mix of its inputs through
// their connection ramps and matrices (against a reference computed here), the last buffer of a
// filtered input, feedback one frame late, the audio-objects bus's objects (channel subsets,
// taking a sender's buffer), release and state, outputs handed to a parent, and the frame's
// working memory.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BusTestSupport.h"
#include "support/ContextMetadata.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxMonitorErrorCodes.h"

using namespace vxtest;

namespace {

constexpr VxUInt16 kFrames = 512;

class VxMixBusNode : public ::testing::Test {
 protected:
  VxMixBusNode() : m_settings(48000, kFrames) {}
  ScopedBufferSettings m_settings;
  LowerEngine m_engine;
  CVxBus* StereoBus(VxUniqueID in_id) {
    CVxBus* p = m_engine.Bus(in_id);
    p->ChannelConfig(VxChannelConfig(2, 0x3));
    return p;
  }
  CVxBus* ObjectsBus(VxUniqueID in_id) {
    CVxBus* p = m_engine.Bus(in_id);
    VxChannelConfig cfg;
    cfg.eConfigType = VX_ChannelConfigType_Objects;
    p->ChannelConfig(cfg);
    return p;
  }
};

std::vector<float> Sine(double in_freq, VxUInt32 in_uFrames, double in_phase = 0.0) {
  std::vector<float> v(in_uFrames);
  for (VxUInt32 k = 0; k < in_uFrames; ++k) v[k] = (float)std::sin(2.0 * M_PI * in_freq * k / 48000.0 + in_phase);
  return v;
}

// Three inputs (two mono, one stereo) with different mix and ray ramps and matrices: the mix
// object holds, per output channel, the sum of each input channel times its interpolated gain;
// a feedback connection, a silent one and inputs that are not ready stay out.
TEST_F(VxMixBusNode, MixedBusMixesEveryReadyInputThroughItsRampsAndMatrices) {
  EntryPtr bus(MakeEntry(StereoBus(100), m_engine.Obj(1)));
  ASSERT_TRUE(bus);
  struct In {
    VxChannelConfig cfg;
    VxRamp mix, ray;
    std::vector<float> prev, next;
  };
  const std::vector<In> ins = {
      {VxChannelConfig(1, 0x4), VxRamp(1.0f, 1.0f), VxRamp(0.5f, 0.5f), {0.7071f, 0.7071f}, {0.7071f, 0.7071f}},
      {VxChannelConfig(1, 0x4), VxRamp(0.0f, 1.0f), VxRamp(1.0f, 0.8f), {1.0f, 0.0f}, {0.5f, 0.5f}},
      {VxChannelConfig(2, 0x3), VxRamp(0.9f, 0.3f), VxRamp(1.0f, 1.0f), {1.0f, 0.0f, 0.0f, 1.0f}, {0.8f, 0.2f, 0.2f, 0.8f}},
  };
  std::vector<std::unique_ptr<TestSender>> senders;
  for (size_t i = 0; i < ins.size(); ++i) {
    senders.emplace_back(new TestSender(ins[i].cfg, kFrames));
    for (VxUInt32 c = 0; c < ins[i].cfg.uNumChannels; ++c) {
      const std::vector<float> s = Sine(440.0 * (double)(i + 1) + 100.0 * c, kFrames, 0.3 * (double)c);
      std::copy(s.begin(), s.end(), senders.back()->Channel(c));
    }
    VxMixConnection* pConn = senders.back()->ConnectTo(bus.get(), ins[i].prev, ins[i].next);
    ASSERT_NE(nullptr, pConn);
    pConn->MixVolume() = ins[i].mix;
    pConn->RayVolume() = ins[i].ray;
  }
  // Inputs that must not be heard: feedback, silent in both frames, nothing valid, not ready.
  std::vector<std::unique_ptr<TestSender>> unheard;
  for (int kind = 0; kind < 4; ++kind) {
    unheard.emplace_back(new TestSender(VxChannelConfig(1, 0x4), kFrames));
    unheard.back()->FillByChannel(5.0f);
    VxMixConnection* pConn = unheard.back()->ConnectTo(bus.get(), {1.0f, 1.0f}, {1.0f, 1.0f});
    ASSERT_NE(nullptr, pConn);
    if (kind == 0) pConn->SetFeedback(true);
    if (kind == 1) {
      pConn->SetCumulativeDownstreamVolumeDB(-200.0f, true);
      pConn->SetPrevSilent(true);
    }
    if (kind == 2) unheard.back()->Buffer().uValidFrames = 0;
    if (kind == 3) unheard.back()->Buffer().eState = VX_NoDataReady;
  }
  EXPECT_FALSE(bus->ConsumeInputConnectionsWithNoFeedbackAsync().HasJob());
  ASSERT_EQ(1u, bus->InputObjects().Length());
  EXPECT_EQ(3, bus->GetMixingVoiceCount());
  EXPECT_TRUE(bus->IsActive());
  const VxAudioBuffer& mix = bus->InputObjects()[0].Buffer();
  EXPECT_EQ(VX_DataReady, mix.eState);
  EXPECT_EQ(kFrames, mix.uValidFrames);
  for (VxUInt32 o = 0; o < 2; ++o) {
    for (VxUInt32 k = 0; k < kFrames; ++k) {
      double want = 0.0;
      for (size_t i = 0; i < ins.size(); ++i) {
        const VxUInt32 uIn = ins[i].cfg.uNumChannels;
        for (VxUInt32 c = 0; c < uIn; ++c)
          want += senders[i]->Channel(c)[k] *
                  MixGain(ins[i].prev[c * 2 + o], ins[i].next[c * 2 + o], ins[i].mix * ins[i].ray, k, kFrames);
      }
      ASSERT_NEAR(want, mix.GetChannel(o)[k], 2e-5) << "output " << o << " frame " << k;
    }
  }
}

// A last buffer (no more data) of a low-pass filtered connection fades to 0 over the buffer; with
// a low-pass of 0 it keeps its ramp.
TEST_F(VxMixBusNode, LastBufferOfAFilteredInputRampsToSilence) {
  for (float fLPF : {0.0f, 30.0f}) {
    EntryPtr bus(MakeEntry(StereoBus(100 + (VxUniqueID)fLPF), m_engine.Obj(1)));
    TestSender voice(VxChannelConfig(1, 0x4), kFrames);
    voice.FillByChannel(1.0f);  // DC: the low-pass lets it through
    voice.Buffer().eState = VX_NoMoreData;
    VxMixConnection* pConn = voice.ConnectTo(bus.get(), {1.0f, 1.0f}, {1.0f, 1.0f});
    pConn->SetBehavioralLPF(fLPF);
    bus->ConsumeInputConnectionsWithNoFeedbackAsync();
    const VxAudioBuffer& mix = bus->InputObjects()[0].Buffer();
    EXPECT_EQ(VX_NoMoreData, mix.eState);
    const float fLast = mix.GetChannel(0)[kFrames - 1];
    if (fLPF == 0.0f) {
      EXPECT_FLOAT_EQ(1.0f, fLast);
      EXPECT_FLOAT_EQ(1.0f, mix.GetChannel(1)[kFrames / 2]);
    } else {
      EXPECT_NEAR(0.0f, fLast, 1e-6);
      EXPECT_NEAR(0.5f, mix.GetChannel(1)[kFrames / 2 - 1], 0.05f);  // half-way down the ramp
    }
  }
}

// Feedback is mixed at the frame's release and heard in the next frame, on top of that frame's
// regular mix.
TEST_F(VxMixBusNode, FeedbackArrivesOneFrameLate) {
  EntryPtr bus(MakeEntry(StereoBus(100), m_engine.Obj(1)));
  TestSender regular(VxChannelConfig(1, 0x4), kFrames), feedback(VxChannelConfig(1, 0x4), kFrames);
  ASSERT_NE(nullptr, regular.ConnectTo(bus.get(), {1.0f, 1.0f}, {1.0f, 1.0f}));
  VxMixConnection* pFb = feedback.ConnectTo(bus.get(), {1.0f, 1.0f}, {1.0f, 1.0f});
  pFb->SetFeedback(true);
  const float kRegular[3] = {0.5f, 0.25f, 0.125f};
  const float kFeedback[3] = {0.01f, 0.02f, 0.04f};
  for (int frame = 0; frame < 3; ++frame) {
    regular.FillByChannel(kRegular[frame]);
    feedback.FillByChannel(kFeedback[frame]);
    bus->ConsumeInputConnectionsWithNoFeedbackAsync();
    ASSERT_EQ(VX_Success, bus->ProcessInputAndPushToConnections());
    const float want = kRegular[frame] + (frame > 0 ? kFeedback[frame - 1] : 0.0f);
    const VxAudioBuffer& mix = bus->InputObjects()[0].Buffer();
    for (VxUInt32 o = 0; o < 2; ++o) EXPECT_FLOAT_EQ(want, mix.GetChannel(o)[100]) << "frame " << frame;
    bus->ReleaseBuffer();
    bus->ConsumeInputConnectionsWithFeedback();
  }
  EXPECT_TRUE(m_engine.TakeErrorCodes().empty());
}

TEST_F(VxMixBusNode, FeedbackIntoAnAudioObjectsBusIsDroppedWithItsError) {
  EntryPtr bus(MakeEntry(ObjectsBus(200), m_engine.Obj(1)));
  ASSERT_TRUE(bus);
  TestSender feedback(VxChannelConfig(1, 0x4), kFrames);
  feedback.FillByChannel(0.5f);
  feedback.ConnectTo(bus.get(), {1.0f}, {1.0f})->SetFeedback(true);
  bus->ReleaseBuffer();
  bus->ConsumeInputConnectionsWithFeedback();
  EXPECT_TRUE(bus->InputObjects().IsEmpty());
  EXPECT_EQ(std::vector<VxUInt32>{VX::Monitor::ErrorCode_FeedbackOnAudioObjectsBus}, m_engine.TakeErrorCodes());
}

// An audio-objects bus keeps one object per connected object. A 5.1 input whose emitter emits
// front left, front right and LFE becomes a 2.1 object holding those three channels; an emitter
// mask selecting none of its channels skips it; a mask holding all of them passes it unchanged.
TEST_F(VxMixBusNode, AudioObjectsBusTakesTheEmittedChannelsOfEachInput) {
  const struct {
    VxUInt32 uEmitterMask;
    VxUInt32 uObjects;
    VxUInt32 uWantMask;                // of the object
    std::vector<float> wantChannels;  // the value each object channel carries (channel c of the source carries c + 1)
  } cases[] = {
      {0x1 | 0x2 | 0x8, 1, 0xB, {1.0f, 2.0f, 6.0f}},
      {0x0, 0, 0, {}},
      {0xFFFFFFFFu, 1, 0x60F, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}},
  };
  VxUniqueID id = 300;
  for (const auto& c : cases) {
    EntryPtr bus(MakeEntry(ObjectsBus(id++), m_engine.Obj(1)));
    TestSender voice(VxChannelConfig(6, 0x60F), kFrames);
    voice.FillByChannel(1.0f);
    VxMixConnection* pConn = voice.ConnectTo(bus.get(), {0.5f}, {0.25f});
    pConn->MixVolume() = VxRamp(1.0f, 0.5f);
    VxConnectedObject& connected = pConn->Objects()[0];
    connected.SetEmitterChannelMask(c.uEmitterMask);
    bus->ConsumeInputConnectionsWithNoFeedbackAsync();
    ASSERT_EQ(c.uObjects, bus->InputObjects().Length()) << std::hex << c.uEmitterMask;
    if (!c.uObjects) continue;
    const CVxBusFX::Object& obj = bus->InputObjects()[0];
    EXPECT_EQ(connected.ObjectKey(), obj.Key());
    EXPECT_EQ(c.uWantMask, obj.GetChannelConfig().uChannelMask);
    ASSERT_EQ(c.wantChannels.size(), obj.Buffer().NumChannels());
    for (VxUInt32 ch = 0; ch < obj.Buffer().NumChannels(); ++ch)
      EXPECT_FLOAT_EQ(c.wantChannels[ch], obj.Buffer().GetChannel(ch)[kFrames - 1]) << "channel " << ch;
    // The gain stays with the object: ramp × the first matrix coefficient.
    EXPECT_FLOAT_EQ(0.5f, obj.CumulativeGain().fPrev);
    EXPECT_FLOAT_EQ(0.125f, obj.CumulativeGain().fNext);
    // Only an unchanged layout may take the sender's memory (its only output, not per ray).
    EXPECT_EQ(c.uWantMask == 0x60F, obj.Buffer().pData == voice.Buffer().pData);
  }
}

// A sender feeding the bus through two connections keeps its buffer: each object copies it.
TEST_F(VxMixBusNode, TwoConnectionsFromOneSenderCopyItsBuffer) {
  EntryPtr bus(MakeEntry(ObjectsBus(400), m_engine.Obj(1)));
  TestSender voice(VxChannelConfig(1, 0x4), kFrames);
  voice.FillByChannel(0.5f);
  voice.ConnectTo(bus.get(), {1.0f}, {1.0f});
  voice.ConnectTo(bus.get(), {1.0f}, {1.0f}, ConnectionType_UserDefSend);
  bus->ConsumeInputConnectionsWithNoFeedbackAsync();
  ASSERT_EQ(2u, bus->InputObjects().Length());
  for (VxUInt32 i = 0; i < 2; ++i) {
    EXPECT_NE(voice.Buffer().pData, bus->InputObjects()[i].Buffer().pData);
    EXPECT_FLOAT_EQ(0.5f, bus->InputObjects()[i].Buffer().GetChannel(0)[7]);
  }
}

// The node stays active for the frame after its last input, until its objects are collected.
TEST_F(VxMixBusNode, ReleaseCollectsObjectsThatReceivedNothingAndGoesIdle) {
  EntryPtr bus(MakeEntry(StereoBus(100), m_engine.Obj(1)));
  EXPECT_FALSE(bus->IsActive());
  auto voice = std::make_unique<TestSender>(VxChannelConfig(1, 0x4), kFrames);
  voice->FillByChannel(0.5f);
  voice->ConnectTo(bus.get(), {1.0f, 1.0f}, {1.0f, 1.0f});
  bus->ConsumeInputConnectionsWithNoFeedbackAsync();
  EXPECT_TRUE(bus->IsActive());
  bus->ReleaseBuffer();
  EXPECT_TRUE(bus->IsActive());
  ASSERT_EQ(1u, bus->InputObjects().Length());
  EXPECT_FALSE(bus->InputObjects()[0].Buffer().HasData());
  voice.reset();  // the voice ended: nothing reaches the bus any more
  EXPECT_EQ(0u, bus->Inputs());
  bus->ConsumeInputConnectionsWithNoFeedbackAsync();
  ASSERT_EQ(VX_Success, bus->ProcessInputAndPushToConnections());
  bus->ReleaseBuffer();
  EXPECT_TRUE(bus->InputObjects().IsEmpty());
  EXPECT_FALSE(bus->IsActive());
}

// A child bus's output object reaches its parent through their connection: the parent's
// connected object reads the child's buffer with the child's layout, and the child's next volume
// becomes its base volume.
TEST_F(VxMixBusNode, OutputsAreHandedToTheParentConnection) {
  CVxBus* pParentBus = StereoBus(500);
  CVxBus* pChildBus = StereoBus(501);
  pChildBus->SetParentBus(pParentBus);
  EntryPtr parent(MakeEntry(pParentBus, m_engine.Obj(1)));
  EntryPtr child(MakeEntry(pChildBus, m_engine.Obj(1), parent.get()));
  ASSERT_TRUE(parent && child);
  TestSender voice(VxChannelConfig(1, 0x4), kFrames);
  voice.FillByChannel(0.5f);
  voice.ConnectTo(child.get(), {1.0f, 1.0f}, {1.0f, 1.0f});
  child->SetBehavioralVolume(0.5f);
  child->ConsumeInputConnectionsWithNoFeedbackAsync();
  ASSERT_EQ(VX_Success, child->ProcessInputAndPushToConnections());
  VxMixConnection* pUp = child->BeginConnection();
  ASSERT_NE(nullptr, pUp);
  // The connection's own main-signal object lives one more frame, then goes.
  VxArrayConnectedObjects::Iterator it = pUp->Objects().FindByObjectAndRayID(child->InputObjects()[0].Key(), 0);
  ASSERT_TRUE(it != pUp->Objects().End());
  const VxConnectedObject& up = *it;
  EXPECT_EQ(child->InputObjects()[0].Key(), up.InputKey());
  EXPECT_EQ(&child->InputObjects()[0].Buffer(), up.GetInputBuffer());
  EXPECT_TRUE(up.IsValid());
  EXPECT_EQ(VxRamp(0.5f, 0.5f), child->GetBaseVolume());
  // The parent mixes the child's object through the matrices and volumes the child computed.
  ASSERT_TRUE(up.Mix().IsAllocated());
  parent->ConsumeInputConnectionsWithNoFeedbackAsync();
  ASSERT_EQ(1u, parent->InputObjects().Length());
  const VxAudioBuffer& mix = parent->InputObjects()[0].Buffer();
  const VxRamp ramp = pUp->MixVolume() * pUp->RayVolume();
  for (VxUInt32 o = 0; o < 2; ++o) {
    for (VxUInt32 k : {0u, 100u, kFrames - 1u}) {
      double want = 0.0;
      for (VxUInt32 c = 0; c < 2; ++c)
        want += child->InputObjects()[0].Buffer().GetChannel(c)[k] *
                MixGain(up.Mix().Prev()[c * 4 + o], up.Mix().Next()[c * 4 + o], ramp, k, kFrames);
      EXPECT_NEAR(want, mix.GetChannel(o)[k], 1e-6) << o << " " << k;
    }
  }
  EXPECT_GT(std::fabs(mix.GetChannel(0)[100]), 0.1f);
  child->SetBehavioralVolume(1.0f);
  child->ConsumeInputConnectionsWithNoFeedbackAsync();
  child->ProcessInputAndPushToConnections();
  EXPECT_EQ(VxRamp(0.5f, 1.0f), child->GetBaseVolume());
  EXPECT_EQ(1u, pUp->Objects().Length());
  child->ReleaseBuffer();
  EXPECT_EQ(nullptr, pUp->Objects()[0].GetInputBuffer());
}

// An input object that cannot get sample memory: the bus produces nothing this frame.
TEST_F(VxMixBusNode, NoSampleMemoryForAnInputObjectMeansNothingThatFrame) {
  EntryPtr bus(MakeEntry(StereoBus(100), m_engine.Obj(1)));
  TestSender voice(VxChannelConfig(1, 0x4), kFrames);
  voice.ConnectTo(bus.get(), {1.0f, 1.0f}, {1.0f, 1.0f});
  bus->ConsumeInputConnectionsWithNoFeedbackAsync();
  bus->ReleaseBuffer();  // the mix object stays, without memory
  VX::TempAlloc::InitSettings settings[VX::TempAlloc::Type_NUM];
  VX::TempAlloc::GetDefaultSettings(settings);
  settings[0].bOneBlockPerAllocation = true;  // every allocation needs a block of its own
  ASSERT_EQ(VX_Success, VX::TempAlloc::Init(settings));
  FailingMemHooks::FailFromCall(1);
  const VXRESULT eRes = bus->ProcessInputAndPushToConnections();
  FailingMemHooks::Disarm();
  EXPECT_EQ(VX_InsufficientMemory, eRes);
  EXPECT_FALSE(bus->InputObjects()[0].Buffer().HasData());
  VX::TempAlloc::GetDefaultSettings(settings);
  EXPECT_EQ(VX_Success, VX::TempAlloc::Init(settings));
}

// Thousands of inputs on a job thread with a small stack: the working arrays come from the
// frame's temporary allocator, so the mix completes and holds every input.
void* ConsumeOnSmallStack(void* in_p) {
  static_cast<VxVPL*>(in_p)->ConsumeInputConnectionsWithNoFeedbackAsync();
  VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
  return nullptr;
}

TEST_F(VxMixBusNode, ThousandsOfInputsNeedNoStackArrays) {
  EntryPtr bus(MakeEntry(StereoBus(100), m_engine.Obj(1)));
  constexpr int kInputs = 6000;
  std::vector<std::unique_ptr<TestSender>> voices;
  for (int i = 0; i < kInputs; ++i) {
    voices.emplace_back(new TestSender(VxChannelConfig(1, 0x4), kFrames));
    voices.back()->FillByChannel(1.0f / 8192.0f);
    ASSERT_NE(nullptr, voices.back()->ConnectTo(bus.get(), {1.0f, 0.5f}, {1.0f, 0.5f}));
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(&thread, &attr, &ConsumeOnSmallStack, bus.get()));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(1u, bus->InputObjects().Length());
  EXPECT_EQ(kInputs, bus->GetMixingVoiceCount());
  EXPECT_NEAR(kInputs / 8192.0, bus->InputObjects()[0].Buffer().GetChannel(0)[10], 1e-4);
  EXPECT_NEAR(0.5 * kInputs / 8192.0, bus->InputObjects()[0].Buffer().GetChannel(1)[10], 1e-4);
}

}  // namespace

namespace {

std::vector<VxUInt32> PluginIDs(const VxAudioObject& in_obj) {
  std::vector<VxUInt32> ids;
  for (VxUInt32 i = 0; i < in_obj.arrayMetadata.Length(); ++i) ids.push_back(in_obj.arrayMetadata[i].pluginID);
  return ids;
}
std::vector<VxUInt32> ContextIDs(const VxAudioObject& in_obj) {
  std::vector<VxUInt32> ids;
  for (VxUInt32 i = 0; i < in_obj.arrayMetadata.Length(); ++i) ids.push_back(in_obj.arrayMetadata[i].contextID);
  return ids;
}

// An object's metadata travels with it: the audio-objects bus's object takes the sender's
// (instigator, priority, custom metadata, name); its output goes to the parent with its own
// entries followed by the bus context's; the frame's end drops the per-frame metadata, so a
// second frame carries the same entries again, not twice as many.
TEST_F(VxMixBusNode, AudioObjectMetadataReachesTheParentWithTheBusContextsEntries) {
  CVxBus* pParentBus = StereoBus(600);
  CVxBus* pChildBus = ObjectsBus(601);
  pChildBus->SetParentBus(pParentBus);
  EntryPtr parent(MakeEntry(pParentBus, m_engine.Obj(1)));
  EntryPtr child(MakeEntry(pChildBus, m_engine.Obj(1), parent.get()));
  ASSERT_TRUE(parent && child);
  ASSERT_NE(nullptr, child->GetContext());
  ASSERT_TRUE(ContextMetadata::Add(*child->GetContext(), 2001));
  ASSERT_TRUE(ContextMetadata::Add(*child->GetContext(), 2002));
  TestSender voice(VxChannelConfig(1, 0x4), kFrames);
  voice.FillByChannel(0.5f);
  VxMixConnection* pIn = voice.ConnectTo(child.get(), {1.0f}, {1.0f});
  ASSERT_NE(nullptr, pIn);
  static const char kName[] = "footsteps";
  for (int frame = 0; frame < 2; ++frame) {
    // The sender fills its object for the frame, as a voice does at the start of its run.
    VxAudioObject sent;
    sent.instigatorID = 77;
    sent.priority = 9;
    sent.objectName.Set(kName);
    const VxAudioObject::CustomMetadata own = {1001, 1001, nullptr};
    VxConnectedObject& connected = pIn->Objects()[0];
    connected.SetInputBuffer(&voice.Buffer());
    connected.CopyAudioObject(sent);
    connected.AudioObject().SetCustomMetadata(&own, 1);
    child->ConsumeInputConnectionsWithNoFeedbackAsync();
    ASSERT_EQ(1u, child->InputObjects().Length());
    const VxAudioObject& in = child->InputObjects()[0].AudioObject();
    EXPECT_EQ(77u, in.instigatorID);
    EXPECT_EQ(9u, in.priority);
    EXPECT_EQ(kName, in.objectName.Get()) << "frame " << frame;
    ASSERT_EQ(VX_Success, child->ProcessInputAndPushToConnections());
    VxMixConnection* pUp = child->BeginConnection();
    ASSERT_NE(nullptr, pUp);
    VxArrayConnectedObjects::Iterator it = pUp->Objects().FindByObjectAndRayID(child->InputObjects()[0].Key(), 0);
    ASSERT_TRUE(it != pUp->Objects().End());
    const VxAudioObject& up = it->AudioObject();
    EXPECT_EQ((std::vector<VxUInt32>{1001, 2001, 2002}), ContextIDs(up)) << "frame " << frame;
    EXPECT_EQ((std::vector<VxUInt32>{1001, 0, 0}), PluginIDs(up));
    EXPECT_EQ(77u, up.instigatorID);
    EXPECT_EQ(9u, up.priority);
    EXPECT_EQ(kName, up.objectName.Get());
    child->ReleaseBuffer();
    EXPECT_TRUE(it->AudioObject().arrayMetadata.IsEmpty());
    EXPECT_EQ(nullptr, it->AudioObject().objectName.Get());
    // The sender's end of frame drops its own copy too.
    voice.ReleaseBuffer();
    EXPECT_TRUE(connected.AudioObject().arrayMetadata.IsEmpty());
  }
}

// A bus with two parents hands each the whole metadata of its output (one copy, one move).
TEST_F(VxMixBusNode, EveryParentConnectionGetsTheOutputsMetadata) {
  CVxBus* pParentBus = StereoBus(620);
  CVxBus* pOtherBus = StereoBus(622);
  CVxBus* pChildBus = ObjectsBus(621);
  pChildBus->SetParentBus(pParentBus);
  EntryPtr parent(MakeEntry(pParentBus, m_engine.Obj(1)));
  EntryPtr other(MakeEntry(pOtherBus, m_engine.Obj(1)));
  EntryPtr child(MakeEntry(pChildBus, m_engine.Obj(1), parent.get()));
  ASSERT_TRUE(parent && other && child);
  ASSERT_EQ(VX_Success, child->AddOutputBus(other.get(), ConnectionType_UserDefSend));
  TestSender voice(VxChannelConfig(1, 0x4), kFrames);
  voice.FillByChannel(0.5f);
  VxMixConnection* pIn = voice.ConnectTo(child.get(), {1.0f}, {1.0f});
  ASSERT_NE(nullptr, pIn);
  VxAudioObject sent;
  sent.instigatorID = 31;
  const VxAudioObject::CustomMetadata own[2] = {{11, 0, nullptr}, {12, 0, nullptr}};
  pIn->Objects()[0].CopyAudioObject(sent);
  pIn->Objects()[0].AudioObject().SetCustomMetadata(own, 2);
  child->ConsumeInputConnectionsWithNoFeedbackAsync();
  ASSERT_EQ(1u, child->InputObjects().Length());
  ASSERT_EQ(VX_Success, child->ProcessInputAndPushToConnections());
  int parents = 0;
  for (VxMixConnection* pUp = child->BeginConnection(); pUp; pUp = pUp->pNextItem, ++parents) {
    VxArrayConnectedObjects::Iterator it = pUp->Objects().FindByObjectAndRayID(child->InputObjects()[0].Key(), 0);
    ASSERT_TRUE(it != pUp->Objects().End());
    EXPECT_EQ(31u, it->AudioObject().instigatorID);
    EXPECT_EQ((std::vector<VxUInt32>{11, 12}), PluginIDs(it->AudioObject())) << "parent " << parents;
  }
  EXPECT_EQ(2, parents);
  child->ReleaseBuffer();
}

// A mixed bus's one output (the mix) carries the bus context's entries alone.
TEST_F(VxMixBusNode, TheMixOfAMixedBusCarriesTheContextsMetadata) {
  CVxBus* pParentBus = StereoBus(610);
  CVxBus* pChildBus = StereoBus(611);
  pChildBus->SetParentBus(pParentBus);
  EntryPtr parent(MakeEntry(pParentBus, m_engine.Obj(1)));
  EntryPtr child(MakeEntry(pChildBus, m_engine.Obj(1), parent.get()));
  ASSERT_TRUE(parent && child && child->GetContext());
  ASSERT_TRUE(ContextMetadata::Add(*child->GetContext(), 3001));
  TestSender voice(VxChannelConfig(1, 0x4), kFrames);
  voice.FillByChannel(0.5f);
  voice.ConnectTo(child.get(), {1.0f, 1.0f}, {1.0f, 1.0f});
  child->ConsumeInputConnectionsWithNoFeedbackAsync();
  ASSERT_EQ(VX_Success, child->ProcessInputAndPushToConnections());
  VxMixConnection* pUp = child->BeginConnection();
  ASSERT_NE(nullptr, pUp);
  ASSERT_EQ(1u, child->InputObjects().Length());
  VxArrayConnectedObjects::Iterator it = pUp->Objects().FindByObjectAndRayID(child->InputObjects()[0].Key(), 0);
  ASSERT_TRUE(it != pUp->Objects().End());
  EXPECT_EQ(std::vector<VxUInt32>{3001}, ContextIDs(it->AudioObject()));
  child->ReleaseBuffer();
}

}  // namespace
