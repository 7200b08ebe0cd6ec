// The mixer plug-in context of a bus instance: its identity and output device, 3D positioning of a
// direction or of an emitter seen from a listener on the device's speakers (gains against VBAP
// solved in double from the device's speaker angles), the LFE rule, the parent configuration and
// the plug-in metering types.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "FrameTestSupport.h"
#include "monitor/VxMonitor.h"
#include "output/VxDevice.h"
#include "support/AssertRecorder.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxGlobalPluginContext.h"

using namespace vxtest;

namespace {

struct BusNode {
  BusNode() : settings(48000, 512) {
    VxAudioLibSettings::SetAudioBufferSettings(48000, 512);
    CVxLEngine::SetVoiceFactory(&SignalVoice::Create);
    SignalVoice::s_script = SignalVoice::Script();
    pbi.reset(new TestPBI(e.Obj(1), e.Bus(1), 1));
    EXPECT_EQ(VX_Success, pbi->_Play());
    CVxLEngineCmds::IncrementSyncCount();
    e.Pass();
    e.Frame();
  }
  ~BusNode() { pbi.reset(); }
  CVxBusFX* Node() { return CVxLEngine::VPLs().Length() ? CVxLEngine::VPLs()[0] : nullptr; }
  ScopedBufferSettings settings;
  LowerEngine e;
  std::unique_ptr<TestPBI> pbi;
};

// Constant-power planar VBAP of a horizontal direction (degrees, positive right) between two
// speakers at -a and +a.
void StereoReference(double in_az, double in_a, double& out_l, double& out_r) {
  const double k = M_PI / 180.0;
  const double dx = std::sin(in_az * k), dz = std::cos(in_az * k);
  const double bx = -std::sin(in_a * k), bz = std::cos(in_a * k), cx = std::sin(in_a * k), cz = std::cos(in_a * k);
  const double det = bx * cz - bz * cx;
  const double g1 = (dx * cz - dz * cx) / det, g2 = (bx * dz - bz * dx) / det;
  const double s = std::sqrt(g1 * g1 + g2 * g2);
  out_l = g1 / s;
  out_r = g2 / s;
}

}  // namespace

TEST(VxBusMixerCtx, IdentityAndDevice) {
  BusNode b;
  CVxBusFX* pNode = b.Node();
  ASSERT_NE(nullptr, pNode);
  VX::IVxMixerPluginContext* pCtx = pNode;
  EXPECT_EQ((VxUInt32)b.e.Bus(1)->ID(), pCtx->GetAudioNodeID());
  EXPECT_EQ(0u, pCtx->GetBusType());
  EXPECT_EQ(VX::SoundEngine::GetGlobalPluginContext(), pCtx->GlobalContext());
  VxChannelConfig cfg;
  Vx3DAudioSinkCapabilities caps;
  ASSERT_EQ(VX_Success, pCtx->GetSinkChannelConfig(cfg, caps));
  EXPECT_EQ(CVxOutputMgr::DeviceAt(0)->GetSpeakerConfig(), cfg);
  VxUInt32 uDevice = 0, uPlugin = 0;
  EXPECT_EQ(VX_Success, pCtx->GetOutputID(uDevice, uPlugin));
  VxUInt32 uWantDevice = 0, uWantPlugin = 0;
  CVxOutputMgr::DeviceAt(0)->GetOutputID(uWantDevice, uWantPlugin);
  EXPECT_EQ(uWantDevice, uDevice);
  EXPECT_EQ(uWantPlugin, uPlugin);
  VxUInt8* pMedia = reinterpret_cast<VxUInt8*>(1);
  VxUInt32 uSize = 7;
  pCtx->GetPluginMedia(0, pMedia, uSize);
  EXPECT_EQ(nullptr, pMedia);
  EXPECT_EQ(0u, uSize);
  EXPECT_FLOAT_EQ(1.0f, pCtx->GetDownstreamGain());
  // A top-level bus has no parent: the configuration passed in stays, and must be valid.
  VxChannelConfig parent = VxChannelConfig::Standard(0x3F);
  EXPECT_EQ(VX_Success, pCtx->GetParentChannelConfig(parent));
  EXPECT_EQ(VxChannelConfig::Standard(0x3F), parent);
  VxChannelConfig none;
  EXPECT_EQ(VX_Fail, pCtx->GetParentChannelConfig(none));
  // Plug-in metering types: five bits kept.
  pCtx->EnableMetering((VxMeteringFlags)0xFF);
  EXPECT_EQ(0x1F, pNode->PluginMeteringTypes());
  pCtx->EnableMetering((VxMeteringFlags)0x1);
  EXPECT_EQ(0x1, pNode->PluginMeteringTypes());
}

TEST(VxBusMixerCtx, ThreeDPositioningOfADirectionOnTheDeviceSpeakers) {
  BusNode b;
  VX::IVxMixerPluginContext* pCtx = b.Node();
  ASSERT_NE(nullptr, pCtx);
  VxReal32 angles[3] = {};
  VxUInt32 uNum = 3;
  VxReal32 fHeight = 0;
  ASSERT_EQ(VX_Success, pCtx->GetSpeakerAngles(angles, uNum, fHeight));
  const VxChannelConfig mono = VxChannelConfig::Standard(0x4), stereo = VxChannelConfig::Standard(0x3);
  for (double az : {0.0, -20.0, (double)angles[0], 10.0}) {
    VxReal32 m[4] = {9, 9, 9, 9};
    ASSERT_EQ(VX_Success, pCtx->Compute3DPositioning((VxReal32)(az * M_PI / 180.0), 0.0f, 0.0f, 0.0f, mono, ~0u, stereo, 0.0f, m));
    double l = 0, r = 0;
    StereoReference(az, angles[0], l, r);
    EXPECT_NEAR(l, m[0], 2e-3) << az;
    EXPECT_NEAR(r, m[1], 2e-3) << az;
  }
  VxReal32 m[4] = {9, 9, 9, 9};
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, pCtx->Compute3DPositioning(0, 0, 1.5f, 0, mono, ~0u, stereo, 0, m));
    EXPECT_TRUE(rec.Saw("Spread or focus not in [0,1] range"));
  }
  EXPECT_EQ(9.0f, m[0]);  // untouched

  // 5.1 into 5.1: the LFE row holds 1 on the output LFE alone; an LFE-only input pans nothing.
  const VxChannelConfig c51 = VxChannelConfig::Standard(0x3F);
  std::vector<VxReal32> mx(6 * 8, 9.0f);
  ASSERT_EQ(VX_Success, pCtx->Compute3DPositioning(0, 0, 0, 0, c51, ~0u, c51, 0, mx.data()));
  for (VxUInt32 c = 0; c < 6; ++c) EXPECT_EQ(c == 5 ? 1.0f : 0.0f, mx[5 * 8 + c]) << c;
  for (VxUInt32 r = 0; r < 5; ++r)
    for (VxUInt32 c = 0; c < 6; ++c) EXPECT_TRUE(std::isfinite(mx[r * 8 + c]) && mx[r * 8 + c] != 9.0f) << r << " " << c;
  std::vector<VxReal32> lfe(1 * 8, 9.0f);
  ASSERT_EQ(VX_Success, pCtx->Compute3DPositioning(0, 0, 0, 0, VxChannelConfig::Standard(0x8), ~0u, c51, 0, lfe.data()));
  for (VxUInt32 c = 0; c < 6; ++c) EXPECT_EQ(c == 5 ? 1.0f : 0.0f, lfe[c]) << c;
}

// The emitter is expressed in the listener's frame (side = top × front): a listener facing +x
// hears an emitter one unit along +x straight ahead and one along -z on its right.
TEST(VxBusMixerCtx, ThreeDPositioningOfAnEmitterSeenFromAListener) {
  BusNode b;
  VX::IVxMixerPluginContext* pCtx = b.Node();
  ASSERT_NE(nullptr, pCtx);
  VxReal32 angles[3] = {};
  VxUInt32 uNum = 3;
  VxReal32 fHeight = 0;
  ASSERT_EQ(VX_Success, pCtx->GetSpeakerAngles(angles, uNum, fHeight));
  const VxChannelConfig mono = VxChannelConfig::Standard(0x4), stereo = VxChannelConfig::Standard(0x3);
  VxWorldTransform listener;
  listener.Set(VxVector64{100.0, 5.0, -40.0}, VxVector{1, 0, 0}, VxVector{0, 1, 0});
  const struct {
    VxVector64 offset;
    double az;
  } kCases[] = {{{1, 0, 0}, 0.0}, {{0, 0, -1}, 90.0}, {{0, 0, 1}, -90.0}};
  for (const auto& c : kCases) {
    VxWorldTransform emitter;
    emitter.Set(listener.Position() + c.offset, VxVector{0, 0, 1}, VxVector{0, 1, 0});
    VxReal32 m[4] = {9, 9, 9, 9};
    ASSERT_EQ(VX_Success, pCtx->Compute3DPositioning(emitter, listener, 0, 0, 0, mono, ~0u, stereo, m));
    double l = 0, r = 0;
    if (c.az == 0.0) StereoReference(0.0, angles[0], l, r);
    if (c.az > 0) r = 1;
    if (c.az < 0) l = 1;
    EXPECT_NEAR(l, m[0], 2e-3) << c.az;
    EXPECT_NEAR(r, m[1], 2e-3) << c.az;
  }
}

// What the authoring tool watches reaches the bus at the next frame's analysis (bit 0x08 is not
// a bus meter), adds to what plug-ins ask for, and is dropped when the watch goes.
TEST(VxBusMixerCtx, MeterWatchesOfTheMonitorReachTheBusAtTheNextFrame) {
  BusNode b;
  CVxBusFX* pNode = b.Node();
  ASSERT_NE(nullptr, pNode);
  VxMonitor* pMonitor = VxMonitor::Get();
  ASSERT_NE(nullptr, pMonitor);
  EXPECT_EQ(0, pNode->WatchedMeterTypes());
  const VxMonitorData::MeterWatch watch[] = {{(VxUInt32)b.e.Bus(1)->ID(), 0, 0x0B}, {(VxUInt32)b.e.Bus(1)->ID(), 1, 0x10}};
  pMonitor->SetMeterWatches(watch, 2);
  EXPECT_EQ(0, pNode->WatchedMeterTypes());  // not before the frame
  b.e.Frame();
  EXPECT_EQ(0x03, pNode->WatchedMeterTypes());
  ASSERT_GT(pNode->GetOutputObjects().Length(), 0u);
  for (VxUInt32 i = 0; i < pNode->GetOutputObjects().Length(); ++i)
    EXPECT_EQ(VxMeteringFlags(0x03), pNode->GetOutputObjects()[i].Meter().GetMeterTypes()) << i;
  pNode->EnableMetering((VxMeteringFlags)0x10);
  for (VxUInt32 i = 0; i < pNode->GetOutputObjects().Length(); ++i)
    EXPECT_EQ(VxMeteringFlags(0x13), pNode->GetOutputObjects()[i].Meter().GetMeterTypes()) << i;
  pMonitor->SetMeterWatches(nullptr, 0);
  b.e.Frame();
  EXPECT_EQ(0, pNode->WatchedMeterTypes());
}
