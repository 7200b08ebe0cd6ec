// The PCM codec: what Init reports and refuses, and the frames it hands out from memory and from
// streams cut at chosen sizes, compared byte for byte with the media's own samples.
#include <gtest/gtest.h>

#include "voice/MediaTestSupport.h"
#include "voice/VxSrcMediaCodecPCM.h"

using namespace vxbank;
namespace Stream = VX::SrcMedia::Stream;

namespace {

struct InitRun {
  Bytes file;
  VX::SrcMedia::Header header;
  VX::SrcMedia::CodecInfo info;
  CVxSrcMediaCodecPCM codec;
  IVxSrcMediaCodec::Result result;
  VXRESULT parse = VX_NotImplemented;

  explicit InitRun(const VxmPcm& in_media) {
    file = WritePcmVxm(in_media);
    parse = vxtest::ParseHeader(file, header);
    IVxSrcMediaCodec::InitialCodecState st = {{0.0f, 0}, 1};
    result = codec.Init(header, info, st);
  }
};

VxmPcm Stereo(std::uint32_t in_frames) {
  VxmPcm m;
  m.data = IndexedPcmSamples(in_frames, 2);
  return m;
}

}  // namespace

TEST(SrcMediaCodecPCM, InitReportsFormatTotalsAndLoopOffsets) {
  VxmPcm m = Stereo(1000);
  m.sampleRate = 44100;
  m.hasLoop = true;
  m.loopStart = 100;
  m.loopEnd = 999 - 1;
  InitRun r(m);
  ASSERT_EQ(VX_Success, r.parse);
  ASSERT_EQ(VX_Success, r.result.eResult);
  EXPECT_EQ(0u, r.result.eErrorCode);
  EXPECT_EQ(44100u, r.info.uSampleRate);
  EXPECT_EQ(1000u, r.info.uTotalSamples);
  EXPECT_EQ(44100u, r.info.format.uSampleRate);
  EXPECT_EQ(2u, r.info.format.GetNumChannels());
  EXPECT_EQ(0x3u, (VxUInt32)r.info.format.channelConfig.uChannelMask);
  EXPECT_EQ(16u, r.info.format.GetBitsPerSample());
  EXPECT_EQ(4u, r.info.format.GetBlockAlign());
  EXPECT_EQ(VX_INT, r.info.format.GetTypeID());
  EXPECT_EQ(VX_INTERLEAVED, r.info.format.GetInterleaveID());
  EXPECT_EQ(VX::SrcMedia::ChannelOrdering_Wave, r.info.eOrdering);
  EXPECT_EQ(4u, r.info.uMinBufferSize);
  EXPECT_EQ(VX::SrcMedia::CodecFlag_PointsIntoMedia, r.info.uFlags);
  EXPECT_FLOAT_EQ(4.0f * 44100.0f / 1000.0f, r.info.heuristics.fThroughput);
  const VxUInt32 off = r.header.uDataOffset;
  EXPECT_EQ(off + 400, r.info.heuristics.uLoopStart);
  EXPECT_EQ(off + 4 * 999, r.info.heuristics.uLoopEnd);
}

TEST(SrcMediaCodecPCM, LoopEnd999AtDataOffset44Is4044) {
  // A header as a 44-byte canonical WAVE head gives it: data at 44.
  Bytes fmt = FmtPayload(VxmPcm());
  VX::SrcMedia::Header h;
  h.FormatInfo.uFormatSize = 24;
  h.FormatInfo.pFormat = reinterpret_cast<WaveFormatExtensible*>(fmt.data());
  h.uDataOffset = 44;
  h.uDataSize = 1200 * 4;
  h.uLoopStart = 0;
  h.uLoopEnd = 999;
  CVxSrcMediaCodecPCM c;
  VX::SrcMedia::CodecInfo info;
  ASSERT_EQ(VX_Success, c.Init(h, info, {{0.0f, 0}, 0}).eResult);
  EXPECT_EQ(44u, info.heuristics.uLoopStart);
  EXPECT_EQ(4044u, info.heuristics.uLoopEnd);
}

TEST(SrcMediaCodecPCM, NoLoopRegionEndsAtTheLastWholeFrame) {
  // 250 frames and one stray byte: the loop end must not include the stray byte, or a loop
  // would stitch it onto the loop start and shift every later frame.
  VxmPcm m = Stereo(250);
  m.data.push_back(0x55);
  InitRun r(m);
  ASSERT_EQ(VX_Success, r.result.eResult);
  EXPECT_EQ(250u, r.info.uTotalSamples);
  EXPECT_EQ(r.header.uDataOffset, r.info.heuristics.uLoopStart);
  EXPECT_EQ(r.header.uDataOffset + 1000, r.info.heuristics.uLoopEnd);
}

TEST(SrcMediaCodecPCM, RefusesWhatItCannotPlaySafely) {
  struct Case {
    const char* name;
    VxmPcm media;
    VXRESULT result;
    VxUInt32 code;
    VXRESULT parse = VX_Success;  // a channel word that does not count the channels stops at the parser
  };
  auto with = [](auto in_edit) {
    VxmPcm m = Stereo(100);
    in_edit(m);
    return m;
  };
  const std::vector<Case> cases = {
      {"format tag 2", with([](VxmPcm& m) { m.formatTag = 2; }), VX_FileFormatMismatch, 0},
      {"Vorbis tag", with([](VxmPcm& m) { m.formatTag = 0xFFFF; }), VX_FileFormatMismatch, 0},
      {"word of 2 channels over a 6-speaker mask", with([](VxmPcm& m) { m.channelMask = 0x60F; }), VX_InvalidFile, 16,
       VX_InvalidFile},
      {"word of a 6-channel configuration, nChannels 2", with([](VxmPcm& m) {
         m.rawChannelWord = true;
         m.channelWord = 0x60F106;
       }), VX_InvalidFile, 16, VX_InvalidFile},
      {"word of three channels, nChannels 2", with([](VxmPcm& m) {
         m.rawChannelWord = true;
         m.channelWord = 0x4101;  // 1 channel, standard, centre
       }), VX_InvalidFile, 16, VX_InvalidFile},
      {"8-bit", with([](VxmPcm& m) { m.bitsPerSample = 8; m.blockAlign = 2; }), VX_InvalidFile, 16},
      {"24-bit", with([](VxmPcm& m) { m.bitsPerSample = 24; }), VX_InvalidFile, 16},
      {"block align 6 for stereo 16-bit", with([](VxmPcm& m) { m.blockAlign = 6; }), VX_InvalidFile, 16},
      {"block align 2 for stereo 16-bit", with([](VxmPcm& m) { m.blockAlign = 2; }), VX_InvalidFile, 16},
      {"rate 0", with([](VxmPcm& m) { m.sampleRate = 0; }), VX_InvalidFile, 16},
      {"data at an odd offset", with([](VxmPcm& m) { m.alignData = false; m.hasHash = true; m.seekTable = Bytes(1, 0); }),
       VX_InvalidFile, 16},
      {"format record of 20 bytes", with([](VxmPcm& m) { m.fmtSize = 20; }), VX_InvalidFile, 16},
      {"format record of 16 bytes", with([](VxmPcm& m) { m.fmtSize = 16; }), VX_InvalidFile, 16},
      {"loop end at the total", with([](VxmPcm& m) { m.hasLoop = true; m.loopEnd = 100; }), VX_InvalidFile, 16},
      // Block align × (loop end + 1) wraps to 0 in 32 bits: the loop end would become the data
      // offset and pass the "inside the file" check.
      {"loop end wrapping 32 bits", with([](VxmPcm& m) { m.hasLoop = true; m.loopEnd = 0xFFFFFFFFu; }), VX_InvalidFile,
       16},
      {"loop end × block align past 2^32", with([](VxmPcm& m) { m.hasLoop = true; m.loopEnd = 0x40000000u; }),
       VX_InvalidFile, 16},
  };
  for (const Case& c : cases) {
    InitRun r(c.media);
    ASSERT_EQ(c.parse, r.parse) << c.name;
    if (c.parse != VX_Success) continue;
    EXPECT_EQ(c.result, r.result.eResult) << c.name;
    EXPECT_EQ(c.code, r.result.eErrorCode) << c.name;
  }
}

TEST(SrcMediaCodecPCM, FindClosestFileOffsetIsExactAndSeekDropsTheSplitFrame) {
  InitRun r(Stereo(100));
  IVxSrcMediaCodec::SeekInfo s;
  ASSERT_EQ(VX_Success, r.codec.FindClosestFileOffset(37, s).eResult);
  EXPECT_EQ(37u, s.uPCMOffset);
  EXPECT_EQ(0u, s.uFramesToSkip);
  EXPECT_EQ(148u, s.uFileOffset);
}

class SrcMediaCodecPCMStream : public vxtest::MediaFixture {
 protected:
  // A reader over a raw file of PCM frames (no header: data offset 0), file ID 5.
  void OpenRaw(const Bytes& in_data, VxUInt32 in_uBufferSize) {
    AddDeviceWithBuffers(in_uBufferSize);
    AddMediaFile(5, in_data);
    ASSERT_EQ(VX_Success, Stream::Init(m_stream, FileParams(5)));
    Stream::UpdateFileSize(m_stream, (VxUInt32)in_data.size());
    Stream::UpdateLooping(m_stream, 0, (VxUInt32)in_data.size(), 1);
    VX::SrcMedia::Header h;
    m_fmt = FmtPayload(VxmPcm());
    h.FormatInfo.uFormatSize = 24;
    h.FormatInfo.pFormat = reinterpret_cast<WaveFormatExtensible*>(m_fmt.data());
    h.uDataSize = (VxUInt32)in_data.size();
    VX::SrcMedia::CodecInfo info;
    ASSERT_EQ(VX_Success, m_codec.Init(h, info, {{0.0f, 0}, 1}).eResult);
  }
  void TearDown() override {
    m_codec.Term();
    Stream::Term(m_stream);
    MediaFixture::TearDown();
  }
  Stream::State m_stream{};
  CVxSrcMediaCodecPCM m_codec;
  Bytes m_fmt;
};

TEST_F(SrcMediaCodecPCMStream, FrameSplitAcrossStreamBuffersIsStitched) {
  const Bytes data = IndexedPcmSamples(2000, 2);
  OpenRaw(data, 2050);
  IVxSrcMediaCodec::BufferInfo b;
  ASSERT_EQ(VX_DataReady, m_codec.GetBuffer(m_stream, 1024, b).eResult);
  EXPECT_EQ(512u, b.uSrcFrames);
  EXPECT_EQ(512, b.Buffer.uValidFrames);
  EXPECT_EQ(0, std::memcmp(b.Buffer.GetInterleavedData(), data.data(), 2048));
  EXPECT_TRUE(m_codec.HasStitchBuffer());
  m_codec.ReleaseBuffer(m_stream);
  EXPECT_EQ(nullptr, m_stream.pNextAddress);  // the 2050 bytes were used up and released
  // The stitched frame alone: its first 2 bytes from the first buffer, 2 from the second.
  ASSERT_EQ(VX_DataReady, m_codec.GetBuffer(m_stream, 1024, b).eResult);
  EXPECT_EQ(1u, b.uSrcFrames);
  EXPECT_EQ(0, std::memcmp(b.Buffer.GetInterleavedData(), data.data() + 2048, 4));
  EXPECT_NE(m_stream.pNextAddress, b.Buffer.GetInterleavedData());
  m_codec.ReleaseBuffer(m_stream);
  // Then on from the third byte of the second buffer, in place.
  ASSERT_EQ(VX_DataReady, m_codec.GetBuffer(m_stream, 1024, b).eResult);
  EXPECT_EQ(m_stream.pNextAddress, b.Buffer.GetInterleavedData());
  EXPECT_EQ(512u, b.uSrcFrames);  // the 2048 bytes left of the second buffer
  EXPECT_EQ(0, std::memcmp(b.Buffer.GetInterleavedData(), data.data() + 2052, b.uSrcFrames * 4));
  m_codec.ReleaseBuffer(m_stream);
  // Every byte of the media comes out once, in order.
  size_t pos = 2052 + 512 * 4;
  while (pos < data.size()) {
    const IVxSrcMediaCodec::Result e = m_codec.GetBuffer(m_stream, 1024, b);
    ASSERT_EQ(VX_DataReady, e.eResult) << pos;
    ASSERT_EQ(0, std::memcmp(b.Buffer.GetInterleavedData(), data.data() + pos, b.uSrcFrames * 4)) << pos;
    pos += b.uSrcFrames * 4;
    m_codec.ReleaseBuffer(m_stream);
  }
  EXPECT_EQ(data.size(), pos);
  EXPECT_TRUE(Stream::HasNoMoreStreamData(m_stream));
}

TEST_F(SrcMediaCodecPCMStream, ShortRequestReleasesWhatItHandedOut) {
  const Bytes data = IndexedPcmSamples(1000, 2);
  OpenRaw(data, 4000);
  IVxSrcMediaCodec::BufferInfo b;
  ASSERT_EQ(VX_DataReady, m_codec.GetBuffer(m_stream, 256, b).eResult);
  EXPECT_EQ(256u, b.uSrcFrames);
  EXPECT_EQ(4000u, m_stream.uSizeLeft);
  m_codec.ReleaseBuffer(m_stream);
  EXPECT_EQ(4000u - 1024u, m_stream.uSizeLeft);
  EXPECT_EQ(1024u, m_stream.uCurFileOffset);
}

TEST_F(SrcMediaCodecPCMStream, SixByteFramesStitchAcrossBuffers) {
  // Three channels in 2048-byte buffers: 341 frames and 2 bytes, then the frame's 4 missing
  // bytes come from the next buffer.
  VxmPcm m;
  m.channels = 3;
  const Bytes data = IndexedPcmSamples(400, 3);
  AddDeviceWithBuffers(2048);
  AddMediaFile(6, data);
  ASSERT_EQ(VX_Success, Stream::Init(m_stream, FileParams(6)));
  Stream::UpdateFileSize(m_stream, (VxUInt32)data.size());
  VX::SrcMedia::Header h;
  m_fmt = FmtPayload(m);
  h.FormatInfo.uFormatSize = 24;
  h.FormatInfo.pFormat = reinterpret_cast<WaveFormatExtensible*>(m_fmt.data());
  h.uDataSize = (VxUInt32)data.size();
  VX::SrcMedia::CodecInfo info;
  ASSERT_EQ(VX_Success, m_codec.Init(h, info, {{0.0f, 0}, 1}).eResult);
  IVxSrcMediaCodec::BufferInfo b;
  ASSERT_EQ(VX_DataReady, m_codec.GetBuffer(m_stream, 1024, b).eResult);
  EXPECT_EQ(341u, b.uSrcFrames);
  m_codec.ReleaseBuffer(m_stream);
  ASSERT_EQ(VX_DataReady, m_codec.GetBuffer(m_stream, 1024, b).eResult);
  EXPECT_EQ(1u, b.uSrcFrames);
  EXPECT_EQ(0, std::memcmp(b.Buffer.GetInterleavedData(), data.data() + 341 * 6, 6));
  m_codec.ReleaseBuffer(m_stream);
}

TEST_F(SrcMediaCodecPCMStream, MemoryMediaIsHandedOutInPlace) {
  Bytes data = IndexedPcmSamples(3000, 2);
  ASSERT_EQ(VX_Success, Stream::Init(m_stream, MemoryParams(data)));
  Stream::UpdateFileSize(m_stream, (VxUInt32)data.size());
  Stream::UpdateLooping(m_stream, 0, (VxUInt32)data.size(), 1);
  m_fmt = FmtPayload(VxmPcm());
  VX::SrcMedia::Header h;
  h.FormatInfo.uFormatSize = 24;
  h.FormatInfo.pFormat = reinterpret_cast<WaveFormatExtensible*>(m_fmt.data());
  h.uDataSize = (VxUInt32)data.size();
  VX::SrcMedia::CodecInfo info;
  ASSERT_EQ(VX_Success, m_codec.Init(h, info, {{0.0f, 0}, 1}).eResult);
  IVxSrcMediaCodec::BufferInfo b;
  size_t pos = 0;
  while (pos < data.size()) {
    ASSERT_EQ(VX_DataReady, m_codec.GetBuffer(m_stream, 1024, b).eResult);
    EXPECT_EQ(data.data() + pos, b.Buffer.GetInterleavedData());  // no copy
    pos += b.uSrcFrames * 4;
    m_codec.ReleaseBuffer(m_stream);
  }
  EXPECT_EQ(data.size(), pos);
  EXPECT_FALSE(m_codec.HasStitchBuffer());
}
