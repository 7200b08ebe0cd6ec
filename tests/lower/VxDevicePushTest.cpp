// A top-level bus's objects pushed to an object-based (3D audio) sink: the 3D audio mixer hands
// a fully spatialised object to the sink as system audio objects and mixes the others into the
// device's main mix, each at its gain; the sink receives both with the bus's volume ramp.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "BusTestSupport.h"
#include "LowerEngineTestSupport.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/IVxPluginMemAlloc.h"
#include "bus/VxPluginTypes.h"
#include "memory/VxFXMemAlloc.h"
#include "output/VxDevice.h"
#include "output/VxSinkParams.h"
#include "tests/support/NullSinkPlugin.h"

using namespace vxtest;

namespace {

constexpr VxUInt16 kFrames = 512;

// What the sink was handed in its last frame.
struct Received {
  std::vector<float> main;  // channel after channel
  VxUInt32 uMainChannels = 0;
  VxUInt32 uObjects = 0;
  std::vector<float> objectSamples;  // the first system object's first channel
  bool bPassthrough = false;
  VxRamp gain;
  int iConsumed = 0;
};

class ObjectSink : public NullSinkPlugin<ObjectSink, VX::IVx3DAudioSinkPlugin> {
 public:
  explicit ObjectSink(Received* in_pOut) : m_pOut(in_pOut) {}
  // A stereo bed, no passthrough, room for four system audio objects.
  VXRESULT Get3DAudioCapabilities(Vx3DAudioSinkCapabilities& out_caps) override {
    out_caps.Clear();
    out_caps.channelConfig = VxChannelConfig(2, 0x3);
    out_caps.uMaxSystemAudioObjects = out_caps.uAvailableSystemAudioObjects = 4;
    return VX_Success;
  }
  void Consume(VxAudioBuffer* in_pMain, VxAudioBuffer* in_pPassthrough, const VxAudioObjects& in_objects,
               VxRamp in_gain) override {
    ++m_pOut->iConsumed;
    m_pOut->uMainChannels = in_pMain ? in_pMain->NumChannels() : 0;
    m_pOut->main.clear();
    for (VxUInt32 c = 0; c < m_pOut->uMainChannels; ++c)
      m_pOut->main.insert(m_pOut->main.end(), in_pMain->GetChannel(c), in_pMain->GetChannel(c) + in_pMain->uValidFrames);
    m_pOut->bPassthrough = in_pPassthrough && in_pPassthrough->HasData();
    m_pOut->uObjects = in_objects.uNumObjects;
    m_pOut->objectSamples.clear();
    if (in_objects.uNumObjects > 0)
      m_pOut->objectSamples.assign(in_objects.ppObjectBuffers[0]->GetChannel(0),
                                   in_objects.ppObjectBuffers[0]->GetChannel(0) + in_objects.ppObjectBuffers[0]->uValidFrames);
    m_pOut->gain = in_gain;
  }

 private:
  Received* m_pOut;
};

}  // namespace

TEST(DevicePush, AnObjectBasedSinkGetsTheObjectsMixedIntoItsMainMix) {
  ScopedBufferSettings settings(48000, kFrames);
  LowerEngine engine;
  Received got;
  {
    VxDevice device(VxOutputSettings(), 0x77, false, false);
    Vx3DAudioSinkCapabilities caps;
    caps.Clear();
    caps.channelConfig = VxChannelConfig(2, 0x3);
    caps.uMaxSystemAudioObjects = caps.uAvailableSystemAudioObjects = 4;
    ASSERT_EQ(VX_Success, device.Allocate3DAudioResources(caps));
    VxSinkPluginParams params;
    void* pMem = VxFXMemAlloc::GetLower()->Malloc(sizeof(ObjectSink), __FILE__, __LINE__);
    ASSERT_NE(nullptr, pMem);
    params.m_sink = new (pMem) ObjectSink(&got);
    VxChannelConfig objects;
    objects.eConfigType = VX_ChannelConfigType_Objects;
    device.SetSink(0x1234, params, objects);
    ASSERT_TRUE(device.IsSinkConfigObjectBased());

    CVxBus* pBus = engine.Bus(100);
    pBus->ChannelConfig(objects);
    EntryPtr bus(MakeEntry(pBus, engine.Obj(1)));
    ASSERT_TRUE(bus);
    // Two stereo objects at constant gains 1 and 0.5; the first fully spatialised.
    TestSender a(VxChannelConfig(2, 0x3), kFrames), b(VxChannelConfig(2, 0x3), kFrames);
    a.FillByChannel(0.25f);   // 0.25, 0.5
    b.FillByChannel(-0.1f);   // -0.1, -0.2
    VxMixConnection* pA = a.ConnectTo(bus.get(), {1.0f, 1.0f}, {1.0f, 1.0f});
    ASSERT_NE(nullptr, pA);
    pA->Objects()[0].AudioObject().positioning.behavioral.spatMode = Vx3DSpatialization_Position;
    pA->Objects()[0].AudioObject().positioning.behavioral.spatMix = 1.0f;
    VxMixConnection* pB = b.ConnectTo(bus.get(), {1.0f, 1.0f}, {1.0f, 1.0f});
    ASSERT_NE(nullptr, pB);
    pB->MixVolume() = VxRamp(0.5f, 0.5f);
    bus->ConsumeInputConnectionsWithNoFeedbackAsync();
    ASSERT_EQ(VX_Success, bus->ProcessInputAndPushToConnections());
    ASSERT_EQ(2u, bus->GetOutputObjects().Length());
    CVxLEngine::PushToDevice(bus.get(), &device);

    ASSERT_EQ(1, got.iConsumed);
    ASSERT_EQ(2u, got.uMainChannels);
    ASSERT_EQ(2u * kFrames, got.main.size());
    // The sink takes mono objects only: the spatialised stereo object becomes two, one per channel.
    ASSERT_EQ(2u, got.uObjects);
    ASSERT_EQ(kFrames, got.objectSamples.size());
    EXPECT_FLOAT_EQ(0.25f, got.objectSamples[kFrames / 2]);
    EXPECT_FALSE(got.bPassthrough);
    for (VxUInt32 k = 0; k < kFrames; ++k) {
      ASSERT_NEAR(-0.05, got.main[k], 1e-6) << k;
      ASSERT_NEAR(-0.1, got.main[kFrames + k], 1e-6) << k;
    }
    EXPECT_FLOAT_EQ(bus->GetBaseVolume().fNext, got.gain.fNext);
    // The registry keeps a record per system object and one for the mixed object.
    EXPECT_EQ(3u, device.GetAudioObjectRegistry().GetMixingRecords().Length() +
                      device.GetAudioObjectRegistry().GetSystemEligibleRecords().Length());
    bus->ReleaseBuffer();
    device.FrameEnd();
  }
}
