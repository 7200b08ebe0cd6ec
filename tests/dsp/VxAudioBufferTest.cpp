// The lower engine's buffer records as the kernels rely on them: channel addressing, channel-order
// conversion, padding, the sample check and the padded speaker-volume rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

#include "lower/VxAudioBuffer.h"
#include "lower/VxRamp.h"
#include "lower/VxSpeakerVolumes.h"

namespace {

TEST(VxAudioBuffer, ChannelsLieMaxFramesApart) {
  std::vector<float> data(3 * 16);
  VxAudioBuffer buffer;
  EXPECT_FALSE(buffer.HasData());
  EXPECT_EQ(0u, buffer.NumChannels());
  buffer.AttachContiguousDeinterleavedData(data.data(), 16, 5, VxChannelConfig(3, 0x7));
  EXPECT_TRUE(buffer.HasData());
  EXPECT_EQ(3u, buffer.NumChannels());
  EXPECT_EQ(data.data() + 32, buffer.GetChannel(2));
  EXPECT_EQ(static_cast<void*>(data.data()), buffer.GetInterleavedData());
}

// A deferred 16-bit buffer: its floats are written (sample / 32768) by the first float read, by
// an explicit call, or before padding past a shortened valid count; a sample can be read without
// that; attaching other data, clearing or dropping ends the deferral without writing.
TEST(VxAudioBuffer, DeferredFramesBecomeFloatsWhenFirstRead) {
  const VxInt16 frames[8 * 2] = {-32768, 32767, 0, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -11, -12};
  enum Read { Read_Channel, Read_ConstChannel, Read_Materialize, Read_PadShortened, Read_Sample };
  for (Read eRead : {Read_Channel, Read_ConstChannel, Read_Materialize, Read_PadShortened, Read_Sample}) {
    std::vector<float> data(2 * 8, 99.0f);
    VxAudioBuffer buffer;
    buffer.AttachContiguousDeinterleavedData(data.data(), 8, 0, VxChannelConfig(2, 0x3));
    buffer.SetPendingI16(frames);
    EXPECT_TRUE(buffer.IsPendingI16());
    EXPECT_EQ(8, buffer.uValidFrames);
    switch (eRead) {
      case Read_Channel: EXPECT_EQ(data.data() + 8, buffer.GetChannel(1)); break;
      case Read_ConstChannel: EXPECT_EQ(data.data(), static_cast<const VxAudioBuffer&>(buffer).GetChannel(0)); break;
      case Read_Materialize: buffer.MaterializePendingI16(); break;
      case Read_PadShortened:
        buffer.uValidFrames = 5;  // a stop inside the buffer
        buffer.ZeroPadToMaxFrames();
        break;
      case Read_Sample:
        for (VxUInt32 f = 0; f < 8; ++f)
          for (VxUInt32 c = 0; c < 2; ++c) EXPECT_EQ((float)frames[f * 2 + c] / 32768.0f, buffer.SampleAt(c, f)) << f;
        EXPECT_TRUE(buffer.IsPendingI16());
        EXPECT_EQ(99.0f, data[0]);  // nothing written
        continue;
    }
    EXPECT_FALSE(buffer.IsPendingI16()) << eRead;
    for (VxUInt32 f = 0; f < 8; ++f)
      for (VxUInt32 c = 0; c < 2; ++c) {
        const float expected = eRead == Read_PadShortened && f >= 5 ? 0.0f : (float)frames[f * 2 + c] / 32768.0f;
        EXPECT_EQ(expected, data[c * 8 + f]) << eRead << " channel " << c << " frame " << f;
        EXPECT_EQ(expected, buffer.SampleAt(c, f));
      }
  }
  std::vector<float> data(8, 99.0f);
  VxAudioBuffer buffer;
  buffer.AttachContiguousDeinterleavedData(data.data(), 8, 0, VxChannelConfig(1, 0x4));
  buffer.SetPendingI16(frames);
  buffer.ClearData();
  EXPECT_FALSE(buffer.IsPendingI16());
  buffer.AttachContiguousDeinterleavedData(data.data(), 8, 0, VxChannelConfig(1, 0x4));
  buffer.SetPendingI16(frames);
  buffer.AttachContiguousDeinterleavedData(data.data(), 8, 8, VxChannelConfig(1, 0x4));
  EXPECT_FALSE(buffer.IsPendingI16());
  buffer.SetPendingI16(frames);
  buffer.DropPendingI16();
  EXPECT_EQ(data.data(), buffer.GetChannel(0));
  EXPECT_EQ(99.0f, data[0]);
}

TEST(VxAudioBuffer, StandardToPipelineIndex) {
  struct Case {
    VxUInt32 uMask;
    std::vector<VxUInt32> expected;  // pipeline index of each standard index
  };
  const Case cases[] = {
      {0x3, {0, 1}},
      {0x60F, {0, 1, 2, 5, 3, 4}},        // L R C LFE SL SR → LFE last
      {0x63F, {0, 1, 2, 7, 3, 4, 5, 6}},  // 7.1
      {0x60B, {0, 1, 4, 2, 3}},           // no centre: the LFE is standard index 2
      {0x603, {0, 1, 2, 3}},              // no LFE: unchanged
      {0xC, {0, 1}},                      // centre and LFE: LFE is index 1, already last
  };
  for (const Case& c : cases) {
    const VxChannelConfig config = VxChannelConfig::Standard(c.uMask);
    ASSERT_EQ(c.expected.size(), config.uNumChannels);
    for (VxUInt32 i = 0; i < config.uNumChannels; ++i) {
      EXPECT_EQ(c.expected[i], VxAudioBuffer::StandardToPipelineIndex(config, i)) << std::hex << c.uMask << " " << i;
      EXPECT_EQ(c.expected[i], VxWaveChannelMappingFunc(config, i));
      EXPECT_EQ(i, VxPipelineChannelMappingFunc(config, i));
    }
  }
  VxChannelConfig anonymous;
  anonymous.SetAnonymous(6);
  EXPECT_EQ(3u, VxAudioBuffer::StandardToPipelineIndex(anonymous, 3));
}

TEST(VxAudioBuffer, VorbisOrdersMapToPipelineOrder) {
  // 5.1 in Vorbis order is L C R SL SR LFE; the pipeline wants L R C SL SR LFE.
  const VxUInt32 expected51[] = {0, 2, 1, 3, 4, 5};
  VxChannelConfig config = VxChannelConfig::Standard(0x60F);
  for (VxUInt32 i = 0; i < 6; ++i) EXPECT_EQ(expected51[i], VxVorbisChannelMappingFunc(config, i));
  // 7.1: L C R SL SR BL BR LFE → L R C BL BR SL SR LFE.
  const VxUInt32 expected71[] = {0, 2, 1, 5, 6, 3, 4, 7};
  config = VxChannelConfig::Standard(0x63F);
  for (VxUInt32 i = 0; i < 8; ++i) EXPECT_EQ(expected71[i], VxVorbisChannelMappingFunc(config, i));
  // Each row is a permutation.
  for (VxUInt32 n = 1; n <= 8; ++n) {
    VxChannelConfig anon;
    anon.SetAnonymous(n);
    std::vector<int> seen(n, 0);
    for (VxUInt32 i = 0; i < n; ++i) {
      const VxUInt32 o = VxVorbisChannelMappingFunc(anon, i);
      ASSERT_LT(o, n);
      ++seen[o];
    }
    for (int s : seen) EXPECT_EQ(1, s);
  }
}

TEST(VxAudioBuffer, ZeroPadAndSampleCheck) {
  std::vector<float> data(2 * 8, 0.5f);
  VxAudioBuffer buffer;
  buffer.AttachContiguousDeinterleavedData(data.data(), 8, 3, VxChannelConfig(2, 0x3));
  buffer.ZeroPadToMaxFrames();
  EXPECT_EQ(8, buffer.uValidFrames);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(i < 3 ? 0.5f : 0.0f, data[c * 8 + i]) << c << " " << i;
  EXPECT_TRUE(buffer.CheckValidSamples());
  data[9] = 17.0f;
  EXPECT_FALSE(buffer.CheckValidSamples());
  data[9] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(buffer.CheckValidSamples());
  data[9] = 0.0f;
  EXPECT_TRUE(buffer.CheckValidSamples());

  std::vector<VxUInt8> media(64);
  buffer.pData = media.data() + 8;
  buffer.RelocateMedia(media.data() + 32, media.data());
  EXPECT_EQ(static_cast<void*>(media.data() + 40), buffer.pData);
  buffer.ClearData();
  EXPECT_FALSE(buffer.HasData());
  EXPECT_EQ(0, buffer.uValidFrames);
}

TEST(VxSpeakerVolumes, RowsArePaddedToFourFloats) {
  using namespace VX::SpeakerVolumes;
  EXPECT_EQ(0u, Vector::GetNumElements(0));
  EXPECT_EQ(4u, Vector::GetNumElements(1));
  EXPECT_EQ(8u, Vector::GetNumElements(6));
  EXPECT_EQ(8u, Vector::GetNumElements(8));
  EXPECT_EQ(2u * 8u * sizeof(float), Matrix::GetRequiredSize(2, 6));
  std::vector<float> m(16, 1.0f), copy(16, 0.0f);
  EXPECT_EQ(m.data() + 8, Matrix::GetChannel(m.data(), 1, 6));
  Matrix::Copy(copy.data(), m.data(), 2, 6);
  EXPECT_EQ(m, copy);
  Matrix::Zero(m.data(), 2, 6);
  for (float v : m) EXPECT_EQ(0.0f, v);
  const VxRamp ramp(0.5f, 2.0f);
  EXPECT_EQ(VxRamp(0.25f, 4.0f), ramp * ramp);
}

}  // namespace
