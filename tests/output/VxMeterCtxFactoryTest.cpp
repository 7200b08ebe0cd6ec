// The meter-context factory: no context without meter types, the same context while nothing
// changes, a new one for a new configuration, and transfer between factories.
#include <gtest/gtest.h>

#include "output/VxOutputRecords.h"
#include "support/ScopedMemoryMgr.h"

namespace {

TEST(VxMeterCtxFactory, RebuildsOnlyWhenItsParametersChange) {
  vxtest::ScopedMemoryMgr mem;
  VxMeterCtxFactory f;
  f.SetParameters(VxChannelConfig::Standard(0x3), VxMeteringFlags_None);
  EXPECT_EQ(nullptr, f.CreateMeterContext());
  f.SetParameters(VxChannelConfig::Standard(0x3), VxMeteringFlags_Peak);
  VxMeterCtx* p = f.CreateMeterContext();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(p, f.CreateMeterContext());
  f.SetParameters(VxChannelConfig::Standard(0x60F), VxMeteringFlags_Peak);
  VxMeterCtx* q = f.CreateMeterContext();
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(6u, q->GetChannelConfig().uNumChannels);
  f.SetParameters(VxChannelConfig::Standard(0x60F), VxMeteringFlags_Peak | VxMeteringFlags_RMS);
  EXPECT_EQ(VxMeteringFlags_Peak | VxMeteringFlags_RMS, f.CreateMeterContext()->MeterTypes());
  f.SetParameters(VxChannelConfig::Standard(0x60F), VxMeteringFlags_None);
  EXPECT_EQ(nullptr, f.CreateMeterContext());

  VxMeterCtxFactory a, b;
  b.SetParameters(VxChannelConfig::Standard(0x4), VxMeteringFlags_TruePeak);
  VxMeterCtx* pb = b.CreateMeterContext();
  a.SetParameters(VxChannelConfig::Standard(0x3), VxMeteringFlags_Peak);
  a.CreateMeterContext();
  a.Transfer(b);
  EXPECT_EQ(pb, a.GetMeterCtx());
  EXPECT_EQ(VxMeteringFlags_TruePeak, a.GetMeterTypes());
  EXPECT_EQ(nullptr, b.GetMeterCtx());
}

TEST(Vx3DAudioSinkCapabilities, ClearEmptiesEveryField) {
  Vx3DAudioSinkCapabilities caps;
  caps.channelConfig = VxChannelConfig::Standard(0x3);
  caps.uMaxSystemAudioObjects = 128;
  caps.uAvailableSystemAudioObjects = 3;
  caps.bHasPassthroughMix = true;
  caps.bAcceptsMultichannelObjects = true;
  caps.Clear();
  EXPECT_EQ(0u, caps.channelConfig.uNumChannels);
  EXPECT_EQ(0u, caps.uMaxSystemAudioObjects);
  EXPECT_EQ(0u, caps.uAvailableSystemAudioObjects);
  EXPECT_FALSE(caps.bHasPassthroughMix);
  EXPECT_FALSE(caps.bAcceptsMultichannelObjects);
}

}  // namespace
