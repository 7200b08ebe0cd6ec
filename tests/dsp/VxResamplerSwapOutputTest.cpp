// Swapping a pipeline buffer's block for its interleaved or deinterleaved form, the buffer-format
// copy it rests on, and the cleared position information of pipeline buffers.
#include <gtest/gtest.h>

#include "dsp/VxResampler.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBuffer.h"
#include "lower/VxPipelineBufferBase.h"
#include "support/ScopedMemoryMgr.h"

namespace {

// SetUp writes this to the global frame setting and the tests use it as uMaxFrames, so it is also
// the distance in floats between channels of a deinterleaved block.
constexpr VxUInt32 kFrame = 256;

class SwapOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    m_uSaved = VxAudioLibSettings::g_uNumSamplesPerFrame;
    VxAudioLibSettings::g_uNumSamplesPerFrame = kFrame;
    VxPipelineBufferBase::InitFreeListBuckets();
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the buckets are torn down while m_mem
    // still exists.
    VxPipelineBufferBase::TermFreeListBuckets();
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uSaved;
  }
  vxtest::ScopedMemoryMgr m_mem;
  VxUInt32 m_uSaved = 0;
};

// Sample of frame f on the speaker at mask bit order position s.
float Value(VxUInt32 f, VxUInt32 s) { return (float)(f * 16 + s); }

TEST_F(SwapOutput, FiveOneGoesToStandardOrderAndBack) {
  VxChannelConfig cfg;
  cfg.SetStandard(0x60F);  // L R C LFE SL SR: the LFE is mask bit 3, last in pipeline order
  VxPipelineBufferBase buf;
  buf.channelConfig = cfg;
  buf.uMaxFrames = kFrame;
  ASSERT_EQ(VX_Success, buf.GetCachedBuffer());
  buf.uValidFrames = kFrame;
  buf.eState = VX_DataReady;
  // Every sample gets its own value, small enough for a float to hold exactly: frame 2 of speaker
  // 3 is 35. A swapped channel or shifted frame therefore fails the exact comparisons below.
  for (VxUInt32 s = 0; s < 6; ++s) {
    float* ch = buf.GetChannel(VxAudioBuffer::StandardToPipelineIndex(cfg, s));
    for (VxUInt32 f = 0; f < kFrame; ++f) ch[f] = Value(f, s);
  }
  EXPECT_EQ(5u, VxAudioBuffer::StandardToPipelineIndex(cfg, 3));
  // Kept only to compare addresses; it is not read through after the swap.
  const void* pOld = buf.pData;

  ASSERT_EQ(VX_Success, CVxResampler::InterleaveAndSwapOutput(&buf));
  EXPECT_NE(pOld, buf.pData);
  EXPECT_EQ(kFrame, buf.uValidFrames);
  EXPECT_EQ(VX_DataReady, buf.eState);
  // Interleaved samples follow mask bit order, so the LFE of frame 2 is at 2 * 6 + 3 = 15, not at
  // its pipeline place 5.
  const float* inter = static_cast<const float*>(buf.pData);
  for (VxUInt32 f = 0; f < kFrame; ++f)
    for (VxUInt32 s = 0; s < 6; ++s) ASSERT_EQ(Value(f, s), inter[f * 6 + s]) << f << " " << s;

  ASSERT_EQ(VX_Success, CVxResampler::DeinterleaveAndSwapOutput(&buf));
  EXPECT_EQ(buf.pData, buf.GetContiguousDeinterleavedData());
  for (VxUInt32 s = 0; s < 6; ++s) {
    // The channel start is worked out by hand to check the layout itself: the LFE, pipeline index
    // 5, begins 5 * 256 = 1280 floats in.
    const float* ch = static_cast<const float*>(buf.GetContiguousDeinterleavedData()) +
                      (size_t)VxAudioBuffer::StandardToPipelineIndex(cfg, s) * kFrame;
    for (VxUInt32 f = 0; f < kFrame; ++f) ASSERT_EQ(Value(f, s), ch[f]) << f << " " << s;
  }
  // The block has to go back before TearDown terminates the buckets.
  buf.ReleaseCachedBuffer();
}

TEST_F(SwapOutput, TheFormatCopyTakesConfigurationStateAndFrames) {
  VxPipelineBufferBase src;
  VxChannelConfig cfg;
  cfg.SetStandard(0x3);
  src.channelConfig = cfg;
  src.uMaxFrames = kFrame;
  // Differs from uMaxFrames, so mixing up the two counts would show.
  src.uValidFrames = 100;
  src.eState = VX_NoMoreData;
  VxPipelineBufferBase copy;
  // src never requests a block, so only the copy has one to release.
  ASSERT_EQ(VX_Success, copy.CopyBufferFormatInNewBuffer(src));
  EXPECT_TRUE(copy.HasData());
  EXPECT_EQ(2u, copy.NumChannels());
  EXPECT_EQ(kFrame, copy.uMaxFrames);
  EXPECT_EQ(100u, copy.uValidFrames);
  EXPECT_EQ(VX_NoMoreData, copy.eState);
  copy.ReleaseCachedBuffer();
}

TEST(PosInformation, ClearedMeansNoPositionMarkedByTheStart) {
  VxBufferPosInformation p;
  EXPECT_FALSE(p.IsValid());
  EXPECT_EQ(0xFFFFFFFFu, p.uStartPos);
  EXPECT_EQ(0xFFFFFFFFu, p.uFileEnd);
  EXPECT_EQ(1.0f, p.fLastRate);
  EXPECT_EQ(1u, p.uSampleRate);
  p.uStartPos = 0;  // frame 0 is a position
  EXPECT_TRUE(p.IsValid());
  // Moved off its cleared value of 1, so that an Invalidate resetting every field would be caught.
  p.uSampleRate = 48000;
  p.Invalidate();
  EXPECT_FALSE(p.IsValid());
  EXPECT_EQ(48000u, p.uSampleRate);  // only the start is touched
  VxPipelineBuffer b;
  EXPECT_FALSE(b.posInfo.IsValid());
}

}  // namespace
