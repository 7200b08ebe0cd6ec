// One frame of a 3D-audio output: objects are triaged once and keep their destination, mixed
// straight into the main mix when they map one to one at constant gain, else through the
// context's matrix ramped from last frame's; passthrough objects go to the passthrough mix; an
// empty frame leaves the main mix without valid frames; the object-limit report comes once.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "monitor/VxMonitorData.h"
#include "output/Vx3DAudioMixer.h"
#include "support/FakeSinkContext.h"
#include "support/MonitorTestSupport.h"

namespace vxtest {
namespace {

constexpr VxUInt16 kFrames = 64;

// The sink's context with a matrix set by the test (input-major, out channels per row).
class MatrixSinkContext : public FakeSinkContext {
 public:
  std::vector<VxReal32> matrix;
  int calls = 0;
  VXRESULT ComputePositioning(const VxPositioningData&, VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* out_p) override {
    ++calls;
    const VxUInt32 uRow = (in_out.uNumChannels + 3u) & ~3u;
    for (VxUInt32 i = 0; i < in_in.uNumChannels; ++i)
      for (VxUInt32 j = 0; j < in_out.uNumChannels; ++j) out_p[i * uRow + j] = matrix[i * in_out.uNumChannels + j];
    return VX_Success;
  }
};

// A deinterleaved float buffer of its own storage.
struct Buffer {
  std::vector<VxReal32> samples;
  VxAudioBuffer buf;
  Buffer(VxUInt32 in_uMask, VxUInt16 in_uValid = kFrames) {
    const VxChannelConfig cfg = VxChannelConfig::Standard(in_uMask);
    samples.assign((size_t)cfg.uNumChannels * kFrames, 0.f);
    buf.AttachContiguousDeinterleavedData(samples.data(), kFrames, in_uValid, cfg);
    buf.eState = VX_DataReady;
  }
  VxReal32 At(VxUInt32 c, VxUInt32 k) const { return samples[(size_t)c * kFrames + k]; }
};

// An object and its buffer: channel c holds c + 1 + k / 64 at frame k.
struct Obj {
  Buffer b;
  VxAudioObject o;
  Obj(VxUInt64 in_key, VxUInt32 in_uMask) : b(in_uMask) {
    o.key = in_key;
    for (VxUInt32 c = 0; c < b.buf.NumChannels(); ++c)
      for (VxUInt32 k = 0; k < kFrames; ++k) b.samples[(size_t)c * kFrames + k] = (VxReal32)(c + 1) + (VxReal32)k / 64.f;
  }
  VxReal32 In(VxUInt32 c, VxUInt32 k) const { return (VxReal32)(c + 1) + (VxReal32)k / 64.f; }
};

class Mixer3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_reg.Init());
    m_caps.Clear();
    m_caps.channelConfig = VxChannelConfig::Standard(0x3);
  }
  void TearDown() override { m_reg.Term(); }
  // One frame over the objects; the registry's frame end follows.
  void Frame(std::vector<Obj*> in_objs, Buffer* in_pPassthrough = nullptr, bool in_bReport = false) {
    std::vector<VxAudioBuffer*> bufs;
    std::vector<VxAudioObject*> objs;
    for (Obj* p : in_objs) {
      p->b.buf.eState = VX_DataReady;
      p->b.buf.uValidFrames = kFrames;
      bufs.push_back(&p->b.buf);
      objs.push_back(&p->o);
    }
    VxAudioObjects in;
    in.uNumObjects = (VxUInt32)in_objs.size();
    in.ppObjectBuffers = bufs.data();
    in.ppObjects = objs.data();
    VxAudioObjects sys;
    sys.uNumObjects = 99;
    Vx3DAudioMixer mixer(&m_reg, &m_main.buf, in_pPassthrough ? &in_pPassthrough->buf : nullptr, &sys, m_caps);
    if (in_bReport) mixer.EnableObjectLimitReporting(42, 7);
    mixer.TriageAndMix(in, &m_ctx);
    EXPECT_EQ(0u, sys.uNumObjects);
    m_reg.CollectGarbage();
  }

  ScopedMemoryMgr m_mem;  // first: the registry's memory comes from it
  VxAudioObjectRegistry m_reg;
  Vx3DAudioSinkCapabilities m_caps;
  MatrixSinkContext m_ctx;
  Buffer m_main{0x3};
};

TEST_F(Mixer3DTest, AOneToOneObjectAtConstantGainIsMixedStraightAndARampGoesThroughTheMatrix) {
  Obj stereo(1, 0x3);
  stereo.o.cumulativeGain = VxRamp(0.5f, 0.5f);
  Frame({&stereo});
  EXPECT_EQ(0, m_ctx.calls);
  EXPECT_EQ(kFrames, m_main.buf.uValidFrames);
  for (VxUInt32 c = 0; c < 2; ++c)
    for (VxUInt32 k = 0; k < kFrames; ++k) ASSERT_FLOAT_EQ(0.5f * stereo.In(c, k), m_main.At(c, k)) << c << "," << k;

  // A gain ramp: the matrix path, with the identity the context gives; gain at frame k is
  // prev + (k + 1) (next - prev) / frames.
  m_ctx.matrix = {1.f, 0.f, 0.f, 1.f};
  stereo.o.cumulativeGain = VxRamp(0.5f, 1.0f);
  Frame({&stereo});
  EXPECT_EQ(1, m_ctx.calls);
  for (VxUInt32 c = 0; c < 2; ++c)
    for (VxUInt32 k = 0; k < kFrames; ++k) {
      const VxReal32 g = 0.5f + (VxReal32)(k + 1) * 0.5f / kFrames;
      ASSERT_NEAR(g * stereo.In(c, k), m_main.At(c, k), 1e-5f) << c << "," << k;
    }
}

TEST_F(Mixer3DTest, ANewObjectStartsWithoutAMatrixRampAndThenRampsFromLastFramesMatrix) {
  Obj mono(5, 0x4);
  mono.o.positioning.behavioral.spatMode = Vx3DSpatialization_Position;
  mono.o.positioning.behavioral.spatMix = 0.5f;  // not eligible for a system object
  m_ctx.matrix = {0.6f, 0.8f};
  Frame({&mono});
  for (VxUInt32 k = 0; k < kFrames; ++k) {
    ASSERT_NEAR(0.6f * mono.In(0, k), m_main.At(0, k), 1e-5f);
    ASSERT_NEAR(0.8f * mono.In(0, k), m_main.At(1, k), 1e-5f);
  }
  m_ctx.matrix = {0.8f, 0.6f};
  Frame({&mono});
  for (VxUInt32 k = 0; k < kFrames; ++k) {
    const VxReal32 t = (VxReal32)(k + 1) / kFrames;
    ASSERT_NEAR((0.6f + 0.2f * t) * mono.In(0, k), m_main.At(0, k), 1e-5f) << k;
    ASSERT_NEAR((0.8f - 0.2f * t) * mono.In(0, k), m_main.At(1, k), 1e-5f) << k;
  }
  // Gone for a frame: its record goes, and it comes back as new (no ramp).
  Frame({});
  EXPECT_EQ(0u, m_reg.GetMixingRecords().Length());
  EXPECT_EQ(0u, m_main.buf.uValidFrames);  // no object: no valid frames, not a silent buffer
  m_ctx.matrix = {0.3f, 0.4f};
  Frame({&mono});
  EXPECT_NEAR(0.3f * mono.In(0, 0), m_main.At(0, 0), 1e-5f);
  EXPECT_NEAR(0.4f * mono.In(0, 0), m_main.At(1, 0), 1e-5f);
}

TEST_F(Mixer3DTest, TwoDimensionalObjectsOfAtMostTwoChannelsGoToThePassthroughAndKeepTheirDestination) {
  m_caps.bHasPassthroughMix = true;
  Buffer pass(0x3);
  Obj mono2D(1, 0x3), surround(2, 0x3F);
  m_ctx.matrix.assign(6 * 2, 0.f);
  m_ctx.matrix[0] = m_ctx.matrix[3] = 1.f;  // FL → L, FR → R
  Frame({&mono2D, &surround}, &pass);
  ASSERT_NE(nullptr, m_reg.FindMixing(1));
  EXPECT_EQ(VxAudioObjectDestination::ePassthroughOutput, m_reg.FindMixing(1)->eDestination);
  EXPECT_EQ(VxAudioObjectDestination::eMainMixOutput, m_reg.FindMixing(2)->eDestination);
  for (VxUInt32 k = 0; k < kFrames; ++k) {
    ASSERT_FLOAT_EQ(mono2D.In(0, k), pass.At(0, k));
    ASSERT_FLOAT_EQ(mono2D.In(1, k), pass.At(1, k));
    ASSERT_NEAR(surround.In(0, k), m_main.At(0, k), 1e-5f);
    ASSERT_NEAR(surround.In(1, k), m_main.At(1, k), 1e-5f);
  }
  // The sink loses its passthrough: the object keeps the destination it was given until its
  // record goes, and is heard through the main mix meanwhile.
  m_caps.bHasPassthroughMix = false;
  Frame({&mono2D});
  EXPECT_EQ(VxAudioObjectDestination::ePassthroughOutput, m_reg.FindMixing(1)->eDestination);
  for (VxUInt32 k = 0; k < kFrames; ++k) ASSERT_FLOAT_EQ(mono2D.In(0, k), m_main.At(0, k));
}

TEST_F(Mixer3DTest, AnObjectForcedIntoTheMixByTheLimitIsReportedOnceAndOnlyWhenAsked) {
  MonitorScope monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, 1ULL << VxMonitorData::MonitorDataMessage);
  auto Codes88 = [&] {
    monitor->DispatchNotification();
    int n = 0;
    for (const auto& item : sink.Items(VxMonitorData::MonitorDataMessage)) n += ParseErrorItem(item).code == 88u ? 1 : 0;
    sink.Clear();
    return n;
  };
  Obj eligible(9, 0x4);  // mono, fully spatialized
  eligible.o.positioning.behavioral.spatMode = Vx3DSpatialization_Position;
  m_ctx.matrix = {0.5f, 0.5f};
  m_caps.uMaxSystemAudioObjects = 4;
  m_caps.uAvailableSystemAudioObjects = 0;
  for (int i = 0; i < 3; ++i) Frame({&eligible}, nullptr, true);
  EXPECT_EQ(1, Codes88());
  Frame({}, nullptr, true);  // the record goes
  Frame({&eligible});       // new again, but reporting is off
  EXPECT_EQ(0, Codes88());
  Frame({}, nullptr, true);
  m_caps.uMaxSystemAudioObjects = 0;  // a sink that takes no system objects has no limit
  Frame({&eligible}, nullptr, true);
  EXPECT_EQ(0, Codes88());
  monitor->Unregister(&sink);
}

}  // namespace
}  // namespace vxtest
