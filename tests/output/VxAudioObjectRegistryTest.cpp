// System audio objects of a 3D-audio output: which objects the sink renders itself (triage and
// its limit), how a multichannel object becomes mono objects for a sink that takes only those,
// the list handed to the sink, what still goes to the mix, the frame-end sweep and the meters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bus/IVxPluginMemAlloc.h"
#include "bus/VxEffectsMgr.h"
#include "output/Vx3DAudioMixer.h"
#include "output/VxAudioObjectRegistry.h"
#include "output/VxSystemOutputMeta.h"
#include "support/FakeSinkContext.h"
#include "support/MonitorTestSupport.h"

namespace vxtest {
namespace {

constexpr VxUInt16 kFrames = 64;

// Metadata arrays draw from a plug-in allocator (a voice gives the frame's).
class MallocAlloc : public VX::IVxPluginMemAlloc {
 public:
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override { return std::malloc(in_uSize); }
  void Free(void* p) override { std::free(p); }
  void* Malign(size_t in_uSize, VxUInt32, const char* f, VxUInt32 l) override { return Malloc(in_uSize, f, l); }
  void* Realloc(void* p, size_t in_uSize, const char*, VxUInt32) override { return std::realloc(p, in_uSize); }
  void* ReallocAligned(void* p, size_t in_uSize, VxUInt32, const char*, VxUInt32) override { return std::realloc(p, in_uSize); }
};

// The sink's context with a matrix set by the test (input-major, out channels per row).
class MatrixContext : public FakeSinkContext {
 public:
  std::vector<VxReal32> matrix;
  VXRESULT ComputePositioning(const VxPositioningData&, VxChannelConfig in_in, VxChannelConfig in_out, VxReal32* out_p) override {
    const VxUInt32 uRow = (in_out.uNumChannels + 3u) & ~3u;
    for (VxUInt32 i = 0; i < in_in.uNumChannels; ++i)
      for (VxUInt32 j = 0; j < in_out.uNumChannels; ++j) out_p[i * uRow + j] = matrix[i * in_out.uNumChannels + j];
    return VX_Success;
  }
};

struct Buffer {
  std::vector<VxReal32> samples;
  VxAudioBuffer buf;
  explicit Buffer(VxUInt32 in_uMask) {
    const VxChannelConfig cfg = VxChannelConfig::Standard(in_uMask);
    samples.assign((size_t)cfg.uNumChannels * kFrames, 0.f);
    buf.AttachContiguousDeinterleavedData(samples.data(), kFrames, kFrames, cfg);
    buf.eState = VX_DataReady;
  }
  VxReal32 At(VxUInt32 c, VxUInt32 k) const { return samples[(size_t)c * kFrames + k]; }
};

// An object and its buffer: channel c holds (c + 1) × (1 + k / 64) at frame k, with sign
// alternating by frame; fully spatialized unless told.
struct Obj {
  Buffer b;
  VxAudioObject o;
  Obj(VxUInt64 in_key, VxUInt32 in_uMask, bool in_b3D = true) : b(in_uMask) {
    o.key = in_key;
    if (in_b3D) o.positioning.behavioral.spatMode = Vx3DSpatialization_Position;
    o.positioning.threeD.xform.SetPosition(0.0, 0.0, 10.0);
    for (VxUInt32 c = 0; c < b.buf.NumChannels(); ++c)
      for (VxUInt32 k = 0; k < kFrames; ++k) b.samples[(size_t)c * kFrames + k] = In(c, k);
  }
  static VxReal32 In(VxUInt32 c, VxUInt32 k) { return (VxReal32)(c + 1) * (1.f + (VxReal32)k / 64.f) * ((k & 1) ? -1.f : 1.f); }
};

Vx3DAudioSinkCapabilities Caps(VxUInt32 in_uMax, VxUInt32 in_uAvailable, bool in_bMultichannel, bool in_bPassthrough = false) {
  Vx3DAudioSinkCapabilities c;
  c.Clear();
  c.channelConfig = VxChannelConfig::Standard(0x3);
  c.uMaxSystemAudioObjects = in_uMax;
  c.uAvailableSystemAudioObjects = in_uAvailable;
  c.bAcceptsMultichannelObjects = in_bMultichannel;
  c.bHasPassthroughMix = in_bPassthrough;
  return c;
}

class SystemObjects : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VX_Success, m_reg.Init(8)); }
  void TearDown() override { m_reg.Term(); }
  // One frame through the mixer; the sink's list is kept for the test; the frame end follows
  // unless asked not to.
  void Frame(std::vector<Obj*> in_objs, const Vx3DAudioSinkCapabilities& in_caps, bool in_bCollect = true) {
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
    m_sysBufs.assign(16, nullptr);
    m_sysObjs.assign(16, nullptr);
    m_sys.uNumObjects = 0;
    m_sys.ppObjectBuffers = m_sysBufs.data();
    m_sys.ppObjects = m_sysObjs.data();
    Vx3DAudioMixer mixer(&m_reg, &m_main.buf, nullptr, &m_sys, in_caps);
    mixer.TriageAndMix(in, &m_ctx);
    if (in_bCollect) m_reg.CollectGarbage();
  }

  ScopedMemoryMgr m_mem;
  MallocAlloc m_alloc;
  VxAudioObjectRegistry m_reg;
  MatrixContext m_ctx;
  Buffer m_main{0x3};
  VxAudioObjects m_sys;
  std::vector<VxAudioBuffer*> m_sysBufs;
  std::vector<VxAudioObject*> m_sysObjs;
};

TEST_F(SystemObjects, TriageFollowsEligibilityAndTheLimit) {
  struct Case {
    const char* what;
    VxUInt32 mask;
    bool threeD;
    VxReal32 spatMix;
    Vx3DAudioSinkCapabilities caps;
    VxAudioObjectDestination expected;
    bool limitExceeded;
  };
  const Case cases[] = {
      {"stereo 3D, 1 available of 4", 0x3, true, 1.f, Caps(4, 1, true), VxAudioObjectDestination::eMainMixOutput, true},
      {"stereo 3D, 2 available", 0x3, true, 1.f, Caps(4, 2, true), VxAudioObjectDestination::eSystemAudioObject, false},
      {"stereo 3D, a sink without system objects", 0x3, true, 1.f, Caps(0, 0, true), VxAudioObjectDestination::eMainMixOutput, false},
      {"5.1 3D (the LFE aside, 5 channels), 5 available", 0x3F, true, 1.f, Caps(8, 5, false),
       VxAudioObjectDestination::eSystemAudioObject, false},
      {"mono 3D half spatialized", 0x4, true, 0.5f, Caps(4, 4, true), VxAudioObjectDestination::eMainMixOutput, false},
      {"mono 2D on a passthrough sink", 0x4, false, 1.f, Caps(4, 4, true, true), VxAudioObjectDestination::ePassthroughOutput, false},
      {"5.1 2D on a passthrough sink", 0x3F, false, 1.f, Caps(4, 4, true, true), VxAudioObjectDestination::eMainMixOutput, false},
      {"7.1.4 3D (heights)", 0x2D63F, true, 1.f, Caps(16, 16, true), VxAudioObjectDestination::eMainMixOutput, false},
  };
  for (const Case& c : cases) {
    Obj obj(1, c.mask, c.threeD);
    obj.o.positioning.behavioral.spatMix = c.spatMix;
    const VxAudioObjectRegistry::TriageResult r = m_reg.Triage(obj.b.buf, obj.o, c.caps);
    EXPECT_EQ(c.expected, r.eDestination) << c.what;
    EXPECT_EQ(c.limitExceeded, r.bLimitExceeded) << c.what;
    EXPECT_EQ(nullptr, r.pRecord) << c.what;
  }
}

TEST_F(SystemObjects, AMultichannelSinkGetsTheObjectItselfAndTheMainMixStaysEmpty) {
  Obj stereo(7, 0x3);
  stereo.o.cumulativeGain = VxRamp(0.5f, 0.75f);
  Frame({&stereo}, Caps(4, 2, true), false);
  ASSERT_EQ(1u, m_reg.NumSystemAudioObjects());
  ASSERT_EQ(1u, m_sys.uNumObjects);
  EXPECT_EQ(0u, m_main.buf.uValidFrames);  // everything went to the sink: no silent full buffer
  const VxAudioBuffer& b = *m_sys.ppObjectBuffers[0];
  const VxAudioObject& o = *m_sys.ppObjects[0];
  EXPECT_EQ(7u, o.key);
  EXPECT_EQ(0.75f, o.cumulativeGain.fNext);
  ASSERT_EQ(2u, b.NumChannels());
  ASSERT_EQ(kFrames, b.uValidFrames);
  for (VxUInt32 c = 0; c < 2; ++c)
    for (VxUInt32 k = 0; k < kFrames; ++k) ASSERT_EQ(Obj::In(c, k), b.GetChannel(c)[k]) << c << "," << k;
  m_reg.CollectGarbage();
}

TEST_F(SystemObjects, AMonoSinkGetsOneObjectPerChannelAtEqualPower) {
  Obj stereo(7, 0x3);
  stereo.o.cumulativeGain = VxRamp(0.8f, 0.4f);
  stereo.o.priority = 90;
  stereo.o.arrayMetadata.Init(&m_alloc);
  const VxAudioObject::CustomMetadata md = {1234, 5, nullptr};
  stereo.o.SetCustomMetadata(&md, 1);
  Frame({&stereo}, Caps(4, 2, false), false);
  // Each channel carries the object's metadata; the object itself is left without.
  EXPECT_TRUE(stereo.o.arrayMetadata.IsEmpty());
  for (VxUInt32 c = 0; c < 2; ++c) {
    ASSERT_EQ(1u, m_reg.FindSystemEligible(7, c)->object.arrayMetadata.Length()) << c;
    EXPECT_EQ(1234u, m_reg.FindSystemEligible(7, c)->object.arrayMetadata[0].pluginID) << c;
  }
  ASSERT_EQ(2u, m_reg.NumSystemAudioObjects());
  ASSERT_EQ(2u, m_sys.uNumObjects);
  EXPECT_NE(nullptr, m_reg.FindSystemEligible(7, 0));
  EXPECT_NE(nullptr, m_reg.FindSystemEligible(7, 1));
  const double fScale = 1.0 / std::sqrt(2.0);  // the estimate need not be exact
  VxReal32 x[2];
  for (VxUInt32 i = 0; i < 2; ++i) {
    const VxAudioObject& o = *m_sys.ppObjects[i];
    const VxUInt32 c = (VxUInt32)(o.key >> 56);
    EXPECT_EQ(7u, o.key & 0x00FFFFFFFFFFFFFFull);
    EXPECT_NEAR(0.8 * fScale, o.cumulativeGain.fPrev, 2e-3);
    EXPECT_NEAR(0.4 * fScale, o.cumulativeGain.fNext, 2e-3);
    EXPECT_EQ(90u, o.priority);
    // Each channel sits at the object's distance.
    const VxVector64& p = o.positioning.threeD.xform.Position();
    EXPECT_NEAR(10.0, std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z), 1e-3);
    x[c] = (VxReal32)p.X;
    const VxAudioBuffer& b = *m_sys.ppObjectBuffers[i];
    ASSERT_EQ(1u, b.NumChannels());
    EXPECT_EQ(VX_SPEAKER_FRONT_CENTER, b.GetChannelConfig().uChannelMask);
    for (VxUInt32 k = 0; k < kFrames; ++k) ASSERT_EQ(Obj::In(c, k), b.GetChannel(0)[k]) << c << "," << k;
  }
  // Left and right of the object, mirrored.
  EXPECT_LT(x[0], 0.f);
  EXPECT_NEAR(-x[0], x[1], 1e-3f);
  m_reg.CollectGarbage();

  // The next frame updates the same two records.
  stereo.o.cumulativeGain = VxRamp(0.4f, 0.4f);
  Frame({&stereo}, Caps(4, 2, false), false);
  EXPECT_EQ(2u, m_reg.NumSystemAudioObjects());
  EXPECT_NEAR(0.4 * fScale, m_reg.FindSystemEligible(7, 1)->object.cumulativeGain.fNext, 2e-3);
  m_reg.CollectGarbage();
  // Gone for a frame: both records go, and the count with them.
  Frame({}, Caps(4, 2, false));
  EXPECT_EQ(0u, m_reg.NumSystemAudioObjects());
  EXPECT_EQ(0u, m_reg.GetSystemEligibleRecords().Length());
}

TEST_F(SystemObjects, ObjectsOverTheLimitAreMixedAndKeepTheirDestinationWhenRoomComes) {
  Obj a(1, 0x4), b(2, 0x4);
  m_ctx.matrix = {0.25f, 0.5f};
  // Room for one: a becomes a system object, b is mixed through the matrix.
  Frame({&a, &b}, Caps(4, 1, true));
  EXPECT_EQ(1u, m_sys.uNumObjects);
  EXPECT_EQ(1u, m_sys.ppObjects[0]->key);
  ASSERT_EQ(kFrames, m_main.buf.uValidFrames);
  for (VxUInt32 k = 0; k < kFrames; ++k) {
    ASSERT_NEAR(0.25f * Obj::In(0, k), m_main.At(0, k), 1e-6f) << k;
    ASSERT_NEAR(0.5f * Obj::In(0, k), m_main.At(1, k), 1e-6f) << k;
  }
  // Room for both now: b keeps its destination while its record lives.
  Frame({&a, &b}, Caps(4, 3, true));
  EXPECT_EQ(1u, m_sys.uNumObjects);
  ASSERT_NE(nullptr, m_reg.FindSystemEligible(2));
  EXPECT_EQ(VxAudioObjectDestination::eMainMixOutput, m_reg.FindSystemEligible(2)->eDestination);
  EXPECT_NEAR(0.5f * Obj::In(0, 5), m_main.At(1, 5), 1e-6f);
  // b misses a frame: it comes back new, and the sink has room.
  Frame({&a}, Caps(4, 3, true));
  Frame({&a, &b}, Caps(4, 3, true));
  EXPECT_EQ(2u, m_sys.uNumObjects);
  EXPECT_EQ(0u, m_main.buf.uValidFrames);
}

TEST_F(SystemObjects, SystemOutputMetadataChoosesTheDestination) {
  const VxUInt32 kKey = CVxEffectsMgr::GetMergedID(VxPluginTypeMetadata, 0, VxSystemOutputMeta::kPluginID);
  struct Case {
    VxUInt32 asked;
    bool threeD;
    Vx3DAudioSinkCapabilities caps;
    VxAudioObjectDestination expected;
  };
  const Case cases[] = {
      {ePassthroughOutput, true, Caps(4, 4, true, true), VxAudioObjectDestination::ePassthroughOutput},
      {ePassthroughOutput, true, Caps(4, 4, true, false), VxAudioObjectDestination::eMainMixOutput},  // no passthrough
      {eMainMixOutput, true, Caps(4, 4, true), VxAudioObjectDestination::eMainMixOutput},            // eligible, kept in the mix
      {eSystemAudioObject, true, Caps(4, 4, true), VxAudioObjectDestination::eSystemAudioObject},
      {eSystemAudioObject, true, Caps(4, 0, true), VxAudioObjectDestination::eMainMixOutput},  // no room: the sink takes no more
      {eSystemAudioObject, false, Caps(4, 4, true), VxAudioObjectDestination::eMainMixOutput},  // 2D stereo cannot be one
  };
  for (const Case& c : cases) {
    VxSystemOutputMeta first, last;
    VxUInt32 uDefault = eDefault;
    ASSERT_EQ(VX_Success, first.SetParam(0, &uDefault, 4));
    ASSERT_EQ(VX_Success, last.SetParam(0, &c.asked, 4));
    Obj obj(3, 0x3, c.threeD);
    obj.o.arrayMetadata.Init(&m_alloc);
    const VxAudioObject::CustomMetadata md[3] = {{kKey, 0, &first}, {kKey + 1, 0, &last}, {kKey, 0, &last}};
    obj.o.SetCustomMetadata(md, 3);  // the last entry of the plug-in wins; another plug-in is not read
    EXPECT_EQ(c.expected, m_reg.Triage(obj.b.buf, obj.o, c.caps).eDestination) << "asked " << c.asked;
  }
}

TEST_F(SystemObjects, InitWithoutSystemObjectsReservesNothingAndSystemObjectsAreMetered) {
  VxAudioObjectRegistry empty;
  EXPECT_EQ(VX_Success, empty.Init(0));
  EXPECT_EQ(0u, empty.GetSystemEligibleRecords().Reserved());
  EXPECT_EQ(0u, empty.GetMixingRecords().Reserved());
  empty.Term();

  m_reg.SetMeteringParameters(VxMeteringFlags_Peak);
  Obj mono(4, 0x4);
  mono.o.cumulativeGain = VxRamp(1.f, 0.5f);
  Frame({&mono}, Caps(4, 1, true), false);
  ASSERT_EQ(1u, m_reg.NumSystemAudioObjects());
  const VxMeterCtx* meters[4] = {};
  VxUInt32 n = 0;
  m_reg.MeterSystemAudioObjects(2.f, n, meters, 4);
  ASSERT_EQ(1u, n);
  ASSERT_NE(nullptr, meters[0]);
  ASSERT_NE(nullptr, meters[0]->GetMeterPeak());
  // The largest sample is at the last frame, |1 × (1 + 63/64)|, at 2 × the object's next gain.
  EXPECT_NEAR(2.f * 0.5f * (1.f + 63.f / 64.f) * VX::kMeterKGainCorrection, meters[0]->GetMeterPeak()[0], 1e-5f);
  const VxMeterCtx* written[1] = {};
  m_reg.WriteSystemAudioObjectMeters(1, written);
  EXPECT_EQ(meters[0], written[0]);
  m_reg.CollectGarbage();
}

}  // namespace
}  // namespace vxtest
