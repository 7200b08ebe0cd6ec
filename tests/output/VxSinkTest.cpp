// The sink base's frame protocol, the silent sink's format answers, and the sink parameter objects
// with their blocks, single parameters and changed-parameter mask.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bus/VxEffectsMgr.h"
#include "dsp/VxMixer.h"
#include "lower/VxLEngine.h"
#include "memory/VxFXMemAlloc.h"
#include "output/VxSinkBase.h"
#include "output/VxSinkParams.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

namespace {

// A sink on the base with a buffer of its own; it records what the platform would get.
class RecordingSink : public CVxSinkBase {
 public:
  // The storage holds two channels of 4 bytes a frame, sized for float output: 16 frames take 128
  // bytes, of which 16-bit output fills the first 64. m_uFloatOutput is set here because the base
  // picks its output format from it.
  explicit RecordingSink(bool in_bFloat, VxUInt16 in_uFrames) : m_storage(in_uFrames * 2 * 4) {
    m_uFloatOutput = in_bFloat ? 1 : 0;
    // Attached with room for in_uFrames but 0 valid frames, so a non-zero ValidFrames() later can
    // only come from Consume.
    m_buffer.AttachInterleavedData(m_storage.data(), in_uFrames, 0, VxChannelConfig(2, 0x3));
  }
  VXRESULT IsDataNeeded(VxUInt32& out_u) override {
    out_u = 1;
    return VX_Success;
  }
  bool IsStarved() override { return false; }
  void ResetStarved() override {}
  // The count tells whether the base asked for a buffer on a given frame. Clearing m_bWithStorage
  // hands out m_empty, to which no data was ever attached.
  VxAudioBuffer* NextWriteBuffer() override {
    ++nextCalls;
    return m_bWithStorage ? &m_buffer : &m_empty;
  }
  void PassData() override { passed.push_back('D'); }
  void PassSilence() override { passed.push_back('S'); }
  // Int16() and Float() view the same bytes, so only the one matching the constructor's in_bFloat
  // gives meaningful samples. Samples are interleaved: frame i has its left value at 2 * i and its
  // right at 2 * i + 1.
  const VxInt16* Int16() const { return reinterpret_cast<const VxInt16*>(m_storage.data()); }
  const float* Float() const { return reinterpret_cast<const float*>(m_storage.data()); }
  VxUInt16 ValidFrames() const { return m_buffer.uValidFrames; }

  std::vector<char> passed;
  int nextCalls = 0;
  bool m_bWithStorage = true;

 private:
  std::vector<VxUInt8> m_storage;
  VxAudioBuffer m_buffer, m_empty;
};

TEST(SinkBase, EveryFrameEndsWithTheMixOrSilence) {
  VxMixer::InitMixerFunctTable();
  constexpr VxUInt16 kFrames = 16;
  // Deinterleaved layout: the first 16 values are the left channel, a ramp rising from 0 by 1/64 a
  // frame, and the next 16 the right channel at a constant -0.5. Different channels expose a swap
  // or a wrong stride when the sink interleaves them.
  std::vector<float> planar(2 * kFrames);
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    planar[i] = 0.25f * (float)i / kFrames;
    planar[kFrames + i] = -0.5f;
  }
  VxAudioBuffer mix;
  mix.AttachContiguousDeinterleavedData(planar.data(), kFrames, kFrames, VxChannelConfig(2, 0x3));
  VxAudioBuffer empty;
  // Points at the same samples as mix; only the valid frame count of 0 makes it empty.
  empty.AttachContiguousDeinterleavedData(planar.data(), kFrames, 0, VxChannelConfig(2, 0x3));

  RecordingSink sink(false, kFrames);
  EXPECT_EQ(2u, sink.GetDataUnitSize());
  sink.Consume(&empty, VxRamp());  // no valid frames: nothing written, not ready
  EXPECT_FALSE(sink.IsDataReady());
  // With nothing ready, the frame end has to pass silence, which records the 'S'. The next frame
  // consumes real data and records the 'D'.
  sink.OnFrameEnd();
  sink.Consume(&mix, VxRamp(0.5f, 0.5f));
  EXPECT_TRUE(sink.IsDataReady());
  EXPECT_EQ(kFrames, sink.ValidFrames());
  sink.OnFrameEnd();
  EXPECT_EQ((std::vector<char>{'S', 'D'}), sink.passed);
  EXPECT_EQ(2, sink.nextCalls);  // the silent frame also asked for its buffer
  // 16-bit interleaved: x × gain × 32767, truncated.
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    // At i = 8 the sample is 0.125, and 0.125 × 0.5 × 32767 = 2047.94 gives 2047. The right
    // channel's -8191.75 gives -8191, since the cast truncates toward zero; rounding would give
    // -8192.
    EXPECT_EQ((VxInt16)(planar[i] * 0.5 * 32767.0), sink.Int16()[2 * i]) << i;
    EXPECT_EQ((VxInt16)(-0.5 * 0.5 * 32767.0), sink.Int16()[2 * i + 1]) << i;
  }
  // A write buffer without storage still marks the frame written.
  sink.m_bWithStorage = false;
  sink.Consume(&mix, VxRamp());
  sink.OnFrameEnd();
  EXPECT_EQ('D', sink.passed.back());

  RecordingSink floats(true, kFrames);
  EXPECT_EQ(4u, floats.GetDataUnitSize());
  floats.Consume(&mix, VxRamp(2.0f, 2.0f));
  // Index 6 is the left sample of frame 3: 2 × 0.046875 = 0.09375. Index 7 is the right sample of
  // that frame, -0.5 × 2 = -1.
  EXPECT_FLOAT_EQ(2.0f * planar[3], floats.Float()[6]);
  EXPECT_FLOAT_EQ(-1.0f, floats.Float()[7]);

  VxPluginInfo info;
  info.bChangesRate = true;  // not the sink's to set: kept
  EXPECT_EQ(VX_Success, sink.GetPluginInfo(info));
  EXPECT_EQ(VxPluginTypeSink, info.eType);
  EXPECT_FALSE(info.bIsInPlace);
  EXPECT_EQ(0x7E701u, info.uBuildVersion);
  EXPECT_TRUE(info.bChangesRate);
  VxAudioFormat format;
  vxtest::AssertRecorder asserts;
  // The qualified name calls the base's own Init without virtual dispatch. A sink that needs to be
  // initialised must therefore override it.
  EXPECT_EQ(VX_NotImplemented, sink.CVxSinkBase::Init(nullptr, nullptr, nullptr, format));
}

TEST(SilentSink, AnswersTheFormatFromItsParameters) {
  VxChannelConfig objects;
  objects.SetObject();
  struct Case {
    const char* what;
    VxChannelConfig proposed;
    VxChannelConfig capability;
    bool allow3D;
    VxChannelConfig answer;
  };
  // Each row isolates one rule. When 3D is allowed the answer becomes objects, unless the proposal
  // or the capability is mono, which wins. When it is not allowed, a proposed channel layout is
  // kept, while an empty or object proposal falls back to the capability.
  const Case cases[] = {
      {"5.1, 3D allowed, stereo capability", VxChannelConfig::Standard(0x60F), VxChannelConfig(2, 0x3), true, objects},
      {"5.1, 3D not allowed", VxChannelConfig::Standard(0x60F), VxChannelConfig(2, 0x3), false,
       VxChannelConfig::Standard(0x60F)},
      {"nothing proposed", VxChannelConfig(), VxChannelConfig(2, 0x3), false, VxChannelConfig(2, 0x3)},
      {"objects proposed, not allowed", objects, VxChannelConfig(2, 0x3), false, VxChannelConfig(2, 0x3)},
      {"mono capability, 3D allowed", VxChannelConfig(), VxChannelConfig(1, 0x4), true, VxChannelConfig(1, 0x4)},
      {"mono proposed, 3D allowed", VxChannelConfig(1, 0x4), VxChannelConfig(2, 0x3), true, VxChannelConfig(1, 0x4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DummySinkParams params;
    params.m_Capabilities.channelConfig = c.capability;
    params.m_bAllow3DAudio = c.allow3D;
    CVxSinkDummy sink;
    VxUInt32 uNeed = 0;
    EXPECT_EQ(VX_Success, sink.IsDataNeeded(uNeed));
    EXPECT_EQ(1u, uNeed);
    VxAudioFormat format;
    // The format goes both ways: it carries the proposal into Init and is overwritten with the
    // sink's answer, which is compared below.
    format.channelConfig = c.proposed;
    ASSERT_EQ(VX_Success, sink.Init(nullptr, nullptr, &params, format));
    EXPECT_EQ(c.answer, format.channelConfig);
    for (int i = 0; i < 3; ++i) {
      // Reset before each call so that the 1 has to be written by that call and cannot be left
      // over from the one before.
      uNeed = 0;
      EXPECT_EQ(VX_Success, sink.IsDataNeeded(uNeed));
      EXPECT_EQ(1u, uNeed);
    }
    EXPECT_FALSE(sink.IsStarved());
    EXPECT_EQ(1u, sink.GetSinkPluginType());
  }
}

TEST(SilentSink, ComesFromItsRegistrationAndFreesItselfThroughTheAllocator) {
  vxtest::ScopedMemoryMgr mem;
  ASSERT_EQ(VX_Success, CVxEffectsMgr::Init(""));
  // Both IDs must lead to a registered sink with its own parameter object, so the same steps run
  // for each.
  for (VxUInt32 id : {VX_SINK_DUMMY_ID, VX_SINK_SYSTEM_ID}) {
    SCOPED_TRACE(id);
    VX::IVxPlugin* pPlugin = nullptr;
    VxPluginInfo info;
    ASSERT_EQ(VX_Success, CVxEffectsMgr::Alloc(id, pPlugin, info));
    EXPECT_EQ(VxPluginTypeSink, info.eType);
    // Checks the info filled in by Alloc against the ID and the expected type; 0 is the result for
    // a match.
    EXPECT_EQ(0u, CVxEffectsMgr::ValidatePluginInfo(id, VxPluginTypeSink, info));
    VX::IVxPluginParam* pParam = nullptr;
    ASSERT_EQ(VX_Success, CVxEffectsMgr::AllocParams(VxFXMemAlloc::GetLower(), id, pParam));
    ASSERT_NE(nullptr, pParam);
    // The parameter object and the plug-in are separate allocations, so each needs its own Term.
    // Neither pointer may be used after it.
    EXPECT_EQ(VX_Success, pParam->Term(VxFXMemAlloc::GetLower()));
    EXPECT_EQ(VX_Success, pPlugin->Term(VxFXMemAlloc::GetLower()));
  }
  CVxEffectsMgr::Term();
}

TEST(SinkParams, SystemSinkBlockDefaultsAndClone) {
  vxtest::ScopedMemoryMgr mem;
  SystemSinkParams p;
  // A null block of size 0 is valid input and selects the defaults, without marking any parameter
  // as changed.
  EXPECT_EQ(VX_Success, p.Init(nullptr, nullptr, 0));
  EXPECT_FALSE(p.Allow3DAudio());
  EXPECT_EQ(VxChannelConfig(12, 0x2D63F), p.HeadphoneConfig());
  EXPECT_EQ(VxChannelConfig(12, 0x2D63F), p.SurroundConfig());
  EXPECT_TRUE(p.EnableObjects());
  EXPECT_EQ(32u, p.Count());
  EXPECT_EQ(0u, p.ChangedMask());

  // The 12-byte block: every value comes from it, the mask stays clear.
  const VxUInt32 uHead = VxChannelConfig(2, 0x3).Serialize(), uSurround = VxChannelConfig::Standard(0x60F).Serialize();
  // Packed layout without padding: byte 0 is the 3D flag, bytes 1-4 the headphone configuration,
  // 5-8 the surround configuration, 9 the objects flag and 10-11 the count. Multi-byte values are
  // little-endian, so 0x34, 0x12 reads as 0x1234.
  const VxUInt8 block[12] = {1,
                             (VxUInt8)uHead, (VxUInt8)(uHead >> 8), (VxUInt8)(uHead >> 16), (VxUInt8)(uHead >> 24),
                             (VxUInt8)uSurround, (VxUInt8)(uSurround >> 8), (VxUInt8)(uSurround >> 16),
                             (VxUInt8)(uSurround >> 24),
                             0, 0x34, 0x12};
  EXPECT_EQ(VX_Success, p.Init(nullptr, block, sizeof(block)));
  EXPECT_TRUE(p.Allow3DAudio());
  EXPECT_EQ(VxChannelConfig(2, 0x3), p.HeadphoneConfig());
  EXPECT_EQ(VxChannelConfig::Standard(0x60F), p.SurroundConfig());
  EXPECT_FALSE(p.EnableObjects());
  EXPECT_EQ(0x1234u, p.Count());
  EXPECT_EQ(0u, p.ChangedMask());

  // The same configuration changes nothing; a different one sets its bit.
  EXPECT_EQ(VX_Success, p.SetParam(SystemSinkParams::ParamID_HeadphoneConfig, &uHead, 4));
  EXPECT_EQ(0u, p.ChangedMask());
  EXPECT_EQ(VX_Success, p.SetParam(SystemSinkParams::ParamID_HeadphoneConfig, &uSurround, 4));
  // The bit position is the parameter ID: HeadphoneConfig is 1, hence 1 << 1 = 0x2.
  EXPECT_EQ(0x2u, p.ChangedMask());
  VX::IVxPluginParam* pClone = p.Clone(VxFXMemAlloc::GetLower());
  ASSERT_NE(nullptr, pClone);
  const SystemSinkParams& c = *static_cast<SystemSinkParams*>(pClone);
  // A clone copies the current values but starts with a clear mask. The source keeps its pending
  // 0x2, which is taken after the clone is gone.
  EXPECT_EQ(0u, c.ChangedMask());
  EXPECT_EQ(VxChannelConfig::Standard(0x60F), c.HeadphoneConfig());
  EXPECT_EQ(0x1234u, c.Count());
  EXPECT_EQ(VX_Success, pClone->Term(VxFXMemAlloc::GetLower()));
  EXPECT_EQ(0x2u, p.TakeChangedMask());

  // Parameters 0 and 4 changed before one frame end: mask 0x11, seen once.
  const VxUInt8 off = 0;
  const VxUInt16 count = 7;
  EXPECT_EQ(VX_Success, p.SetParam(SystemSinkParams::ParamID_Allow3DAudio, &off, 1));
  EXPECT_EQ(VX_Success, p.SetParam(SystemSinkParams::ParamID_Count, &count, 2));
  // Bits 0 and 4 give 0x01 + 0x10 = 0x11. Taking the mask also clears it, so a second reader would
  // see no changes.
  EXPECT_EQ(0x11u, p.TakeChangedMask());
  EXPECT_EQ(0u, p.ChangedMask());

  // Bad parameters change nothing.
  EXPECT_EQ(VX_InvalidParameter, p.SetParam(SystemSinkParams::ParamID_Count, nullptr, 2));
  // Valid IDs run from 0 to 4; 5 and -1 probe just outside each end.
  EXPECT_EQ(VX_InvalidParameter, p.SetParam(5, &count, 2));
  EXPECT_EQ(VX_InvalidParameter, p.SetParam(-1, &count, 2));
  EXPECT_EQ(7u, p.Count());
  EXPECT_EQ(0u, p.ChangedMask());
}

TEST(SinkParams, SilentAndBackgroundMusicParameters) {
  vxtest::ScopedMemoryMgr mem;
  DummySinkParams d;
  EXPECT_EQ(VxChannelConfig(2, 0x3), d.GetSinkCapabilities().channelConfig);
  EXPECT_EQ(0u, d.GetSinkCapabilities().uMaxSystemAudioObjects);
  EXPECT_FALSE(d.Allows3DAudio());
  const VxUInt8 junk[3] = {1, 2, 3};
  // The silent sink's parameters accept any of this input with success and ignore it, as the
  // unchanged stereo capability shows.
  EXPECT_EQ(VX_Success, d.SetParam(9, junk, 3));
  EXPECT_EQ(VX_Success, d.Init(nullptr, junk, 3));
  EXPECT_EQ(VxChannelConfig(2, 0x3), d.GetSinkCapabilities().channelConfig);

  // Offline renders give the silent sink the offline capabilities and permission.
  OfflineRendering::g_bOfflineRenderingEnabled = true;
  // No Init or SetParam runs on the offline object, so what it reports can come only from these
  // globals.
  OfflineRendering::g_bOfflineAllow3DAudio = true;
  OfflineRendering::g_offlineSinkCapabilities.channelConfig = VxChannelConfig::Standard(0x60F);
  DummySinkParams offline;
  EXPECT_TRUE(offline.Allows3DAudio());
  EXPECT_EQ(VxChannelConfig::Standard(0x60F), offline.GetSinkCapabilities().channelConfig);
  // The globals outlive this test; they go back to the values the first object showed, so later
  // tests in the process see the ordinary defaults.
  OfflineRendering::g_bOfflineRenderingEnabled = false;
  OfflineRendering::g_bOfflineAllow3DAudio = false;
  OfflineRendering::g_offlineSinkCapabilities.channelConfig = VxChannelConfig(2, 0x3);

  VX::IVxPluginParam* pBgm = VxCreateBGMSinkParam(VxFXMemAlloc::GetLower());
  ASSERT_NE(nullptr, pBgm);
  BGMSinkParams& b = *static_cast<BGMSinkParams*>(pBgm);
  EXPECT_FALSE(b.m_bFlag);
  EXPECT_EQ(VX_Success, b.Init(nullptr, nullptr, 0));
  // Creation leaves the flag false; Init without a block is what turns it on. Rejected SetParam
  // calls below must leave it on.
  EXPECT_TRUE(b.m_bFlag);
  const VxUInt8 zero = 0;
  EXPECT_EQ(VX_InvalidParameter, b.SetParam(1, &zero, 1));
  EXPECT_EQ(VX_InvalidParameter, b.SetParam(0, nullptr, 1));
  EXPECT_TRUE(b.m_bFlag);
  EXPECT_EQ(VX_Success, b.SetParam(0, &zero, 1));
  EXPECT_FALSE(b.m_bFlag);
  EXPECT_EQ(VX_Success, pBgm->Term(VxFXMemAlloc::GetLower()));
}

// Scripted plug-in owned by a subscription object: Term frees it (once), TakeFrom moves it.
struct CountingSink : public CVxSinkDummy {
  static int s_live;
  CountingSink() { ++s_live; }
  ~CountingSink() override { --s_live; }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    // Destroys this object, so no member may be touched afterwards. The destructor lowers s_live,
    // which lets the test count the frees.
    VxPluginDelete(in_pAllocator, this);
    return VX_Success;
  }
};
int CountingSink::s_live = 0;

TEST(SinkParams, TheSubscriptionOwnsItsSink) {
  vxtest::ScopedMemoryMgr mem;
  {
    VxSinkPluginParams a, b;
    a.m_sink = VxPluginNew<CountingSink>(VxFXMemAlloc::GetLower());
    ASSERT_NE(nullptr, a.m_sink);
    // Kept aside because a.m_sink is cleared by the move; it proves that b received the same
    // object and not a copy.
    VX::IVxSinkPluginBase* pSink = a.m_sink;
    b.TakeFrom(a);
    EXPECT_EQ(nullptr, a.m_sink);
    EXPECT_EQ(pSink, b.m_sink);
    EXPECT_EQ(1, CountingSink::s_live);
    a.Term();  // owns nothing: only the subscription
    EXPECT_EQ(1, CountingSink::s_live);
    b.Term();
    // Term clears the pointer as well as freeing the sink, so the destructor does not free it a
    // second time and the subscription can be filled again.
    EXPECT_EQ(nullptr, b.m_sink);
    EXPECT_EQ(0, CountingSink::s_live);
    // Left without a Term on purpose: the closing brace destroys b while the memory manager is
    // still alive.
    b.m_sink = VxPluginNew<CountingSink>(VxFXMemAlloc::GetLower());
  }
  EXPECT_EQ(0, CountingSink::s_live);  // destruction terminates it
}

}  // namespace
