// The streamed Ogg Opus source: every frame against opusfile's op_read_float over the same stream
// (after a seek, against opusfile's own seek on the whole stream in memory), from stream buffers
// of chosen sizes, prefetches and bank memory; the open that waits for its first audio page,
// loops cut inside a packet, seeks while virtual, the planes of mono and 5.1, packet lengths, and
// broken media.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "codecs/opus/VxOpusFileCodec.h"
#include "codecs/opus/VxOpusFormat.h"
#include "codecs/opus/VxOpusRegistration.h"
#include "codecs/opus/VxSrcFileOpus.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "playback/VxPBI.h"
#include "stream/StreamFixture.h"
#include "support/FailingMemHooks.h"
#include "support/OpusReference.h"
#include "support/ScriptedStreamMgr.h"
#include "vxbank/VxbOpusWriter.h"

using namespace vxbank;

namespace {

constexpr VxFileID kFileID = 4242;

const OpusEncoded& Encoded(std::uint16_t in_channels, std::uint32_t in_mask, std::uint32_t in_frames = 20000,
                           std::uint16_t in_frameSize = 960) {
  static std::map<std::uint64_t, OpusEncoded> s_cache;
  const std::uint64_t key = ((std::uint64_t)in_mask << 40) | ((std::uint64_t)in_frameSize << 28) |
                            ((std::uint64_t)in_channels << 20) | in_frames;
  auto it = s_cache.find(key);
  if (it == s_cache.end())
    it = s_cache.emplace(key, EncodeOpus(SineSignal(in_frames, in_channels, 440.0, 0.5), in_channels, in_mask, in_frameSize))
             .first;
  return it->second;
}

// Byte offsets (from the stream's start) where each Ogg page ends.
std::vector<std::uint32_t> PageEnds(const Bytes& in_ogg) {
  std::vector<std::uint32_t> ends;
  std::size_t at = 0;
  while (at + 27 <= in_ogg.size() && std::memcmp(&in_ogg[at], "OggS", 4) == 0) {
    const std::size_t nsegs = in_ogg[at + 26];
    std::size_t body = 0;
    for (std::size_t i = 0; i < nsegs; ++i) body += in_ogg[at + 27 + i];
    at += 27 + nsegs + body;
    ends.push_back((std::uint32_t)at);
  }
  return ends;
}

std::uint32_t DataOffset(const Bytes& in_media) { return vxbank::DataOffsetOf(in_media); }

class SrcFileOpus : public ::testing::Test {
 protected:
  void SetUp() override {
    m_uSavedFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
    VxAudioLibSettings::g_uNumSamplesPerFrame = 1024;
  }
  void TearDown() override {
    Reset();
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uSavedFrames;
  }
  void Reset() {
    if (m_pSrc) m_pSrc->StopStream();
    delete m_pSrc;
    m_pSrc = nullptr;
  }
  void Streamed(const Bytes& in_media, VxUInt16 in_uLoops = 1, std::size_t in_uPrefetch = 0) {
    Reset();
    m_streams.files[kFileID] = in_media;
    VxSrcTypeInfo info;
    info.sourceID = 9;
    info.fileID = kFileID;
    info.pluginID = 0x00130001;
    info.SetType(SrcTypeFile);
    if (in_uPrefetch) {
      m_prefetch.assign(in_media.begin(), in_media.begin() + in_uPrefetch);
      info.uFlags |= VxSrcTypeInfo::kPrefetched;
      m_pbi.GetMediaRef().pData = m_prefetch.data();
      m_pbi.GetMediaRef().uSize = (VxUInt32)m_prefetch.size();
    } else {
      m_pbi.GetMediaRef().pData = nullptr;
      m_pbi.GetMediaRef().uSize = 0;
    }
    m_pbi.SetSrcTypeInfo(info);
    m_pbi.SetLooping(in_uLoops);
    m_pSrc = VxNew(VxMemID_Processing, CVxSrcFileOpus(&m_pbi));
  }
  void InMemory(Bytes& io_media, VxUInt16 in_uLoops = 1) {
    Reset();
    VxSrcTypeInfo info;
    info.sourceID = 9;
    info.pluginID = 0x00130001;
    info.SetType(SrcTypeMemory);
    m_pbi.SetSrcTypeInfo(info);
    m_pbi.GetMediaRef().pData = io_media.data();
    m_pbi.GetMediaRef().uSize = (VxUInt32)io_media.size();
    m_pbi.SetLooping(in_uLoops);
    m_pSrc = VxNew(VxMemID_Processing, CVxSrcFileOpus(&m_pbi));
  }
  VXRESULT Start(int in_iTries = 1) {
    VXRESULT e = VX_FormatNotReady;
    for (int i = 0; i < in_iTries && e == VX_FormatNotReady; ++i) e = m_pSrc->StartStream(nullptr, 0);
    return e;
  }
  // One buffer appended as interleaved frames in plane order; its result.
  VXRESULT PullOne(std::vector<float>& io_out, VxUInt32* out_pFrames = nullptr, const void** out_pData = nullptr) {
    VxVPLState st;
    st.SetRequestSize(1024);
    m_pSrc->GetBuffer(st);
    const VxUInt32 ch = m_pbi.GetMediaFormat().channelConfig.uNumChannels;
    if (out_pFrames) *out_pFrames = st.HasData() ? st.uValidFrames : 0;
    if (out_pData) *out_pData = st.HasData() ? st.pData : nullptr;
    if (st.HasData())
      for (VxUInt32 i = 0; i < st.uValidFrames; ++i)
        for (VxUInt32 c = 0; c < ch; ++c) io_out.push_back(st.GetChannel(c)[i]);
    return st.result;
  }
  VXRESULT PullAll(std::vector<float>& io_out, std::vector<VxUInt32>* out_pSizes = nullptr, int in_max = 2000) {
    VXRESULT e = VX_DataReady;
    for (int i = 0; i < in_max && (e == VX_DataReady || e == VX_NoDataReady); ++i) {
      VxUInt32 n = 0;
      e = PullOne(io_out, &n);
      if (out_pSizes && n) out_pSizes->push_back(n);
    }
    return e;
  }
  size_t Count(VxUInt32 in_code) { return m_log.Count(in_code); }

  vxtest::ScopedMemoryMgr m_mem;
  vxtest::MonitorScope m_monitor{65536};
  vxtest::MessageLog m_log{m_monitor.Get()};
  vxtest::ScriptedStreamMgr m_streams;
  CVxPBI m_pbi{nullptr, nullptr, 5};
  Bytes m_prefetch;
  CVxSrcFileOpus* m_pSrc = nullptr;
  VxUInt32 m_uSavedFrames = 0;
};

// Interleaved reference frames (stream channel order) put in plane order: plane p of a frame
// holds the stream's channel in_order[p].
std::vector<float> InPlaneOrder(const std::vector<float>& in_ref, const std::vector<int>& in_order) {
  const std::size_t ch = in_order.size();
  std::vector<float> out(in_ref.size());
  for (std::size_t f = 0; f < in_ref.size() / ch; ++f)
    for (std::size_t p = 0; p < ch; ++p) out[f * ch + p] = in_ref[f * ch + (std::size_t)in_order[p]];
  return out;
}

void ExpectSame(const std::vector<float>& in_want, const std::vector<float>& in_got, std::size_t in_from = 0) {
  ASSERT_GE(in_got.size(), in_from + in_want.size());
  for (std::size_t i = 0; i < in_want.size(); ++i) ASSERT_EQ(in_want[i], in_got[in_from + i]) << "sample " << i;
}

}  // namespace

TEST_F(SrcFileOpus, EveryFrameEqualsOpReadFloatFromStreamsPrefetchesAndMemory) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::uint32_t mask;
    std::vector<int> planes;  // stream channel of each pipeline plane
    int road;                 // 0 streamed, 1 prefetched, 2 memory
    std::vector<VxUInt32> buffers;
  } cases[] = {
      {"mono streamed", 1, 0x4, {0}, 0, {2050}},
      {"mono prefetched", 1, 0x4, {0}, 1, {3000}},
      {"mono in memory", 1, 0x4, {0}, 2, {}},
      {"stereo streamed", 2, 0x3, {0, 1}, 0, {4096, 777}},
      // Vorbis order L C R SL SR LFE into pipeline order L R C SL SR LFE.
      {"5.1 streamed", 6, 0x60F, {0, 2, 1, 3, 4, 5}, 0, {2050}},
      {"5.1 in memory", 6, 0x60F, {0, 2, 1, 3, 4, 5}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OggOpusMedia m;
    m.enc = Encoded(c.channels, c.mask);
    Bytes media = WriteOggOpusVxm(m);
    m_streams.bufferSizes = c.buffers;
    if (c.road == 2)
      InMemory(media);
    else
      Streamed(media, 1, c.road == 1 ? 1500 : 0);
    ASSERT_EQ(VX_Success, Start(10));
    EXPECT_EQ(48000u, m_pbi.GetMediaFormat().uSampleRate);
    EXPECT_EQ(c.channels, m_pbi.GetMediaFormat().channelConfig.uNumChannels);
    std::vector<float> got;
    EXPECT_EQ(VX_NoMoreData, PullAll(got));
    const std::vector<float> want = InPlaneOrder(vxtest::OpReadFloatReference(m.enc), c.planes);
    ASSERT_EQ(20000u * c.channels, want.size());
    EXPECT_EQ(want.size(), got.size());
    ExpectSame(want, got);
    EXPECT_EQ(0u, m_pSrc->KeptCopyBytes());
  }
}

// Mono and stereo packets take the single-stream decoder in place of the reader's multistream
// one, 5.1 stays with the reader's; every sample equals opusfile's own decode, from the start
// and after seeks on the same reader (each must restart the single-stream decoder as the reader
// restarts its own).
TEST_F(SrcFileOpus, MonoAndStereoDecodeSingleStreamToTheReadersOwnSamplesThroughSeeks) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::uint32_t mask;
    bool memory;
    bool single;
  } cases[] = {
      {"mono streamed", 1, 0x4, false, true},   {"mono in memory", 1, 0x4, true, true},
      {"stereo streamed", 2, 0x3, false, true}, {"stereo in memory", 2, 0x3, true, true},
      {"5.1 in memory", 6, 0x60F, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OggOpusMedia m;
    m.enc = Encoded(c.channels, c.mask);
    Bytes media = WriteOggOpusVxm(m);
    // 5.1: Vorbis order L C R SL SR LFE into pipeline order L R C SL SR LFE.
    const std::vector<int> planes = c.channels == 6 ? std::vector<int>{0, 2, 1, 3, 4, 5}
                                    : c.channels == 2 ? std::vector<int>{0, 1}
                                                      : std::vector<int>{0};
    m_streams.bufferSizes = {2050};
    if (c.memory)
      InMemory(media);
    else
      Streamed(media);
    ASSERT_EQ(VX_Success, Start(10));
    EXPECT_EQ(c.single, m_pSrc->DecodesSingleStream());
    // From the start, then seeks: the first opens a seekable reader, the next ones reuse it
    // mid-stream. Three buffers each; the last seek plays to the end.
    const VxUInt32 aTargets[] = {0, 12000, 7000, 7961};
    for (VxUInt32 uTarget : aTargets) {
      SCOPED_TRACE(uTarget);
      VxUInt32 uReal = 0;
      if (uTarget != 0) {
        ASSERT_EQ(VX_Success, m_pSrc->SeekStream(uTarget, uReal));
      }
      std::vector<float> got;
      for (int i = 0, n = 0; n < 3 && i < 100; ++i) {
        VxUInt32 uFrames = 0;
        const VXRESULT e = PullOne(got, &uFrames);
        ASSERT_TRUE(e == VX_DataReady || e == VX_NoDataReady) << e;
        n += uFrames != 0;
      }
      const bool bLast = uTarget == aTargets[3];
      if (bLast) {
        EXPECT_EQ(VX_NoMoreData, PullAll(got));
      }
      EXPECT_EQ(c.single, m_pSrc->DecodesSingleStream());
      const std::vector<float> want = InPlaneOrder(
          uTarget ? vxtest::OpSeekReference(m.enc, uTarget) : vxtest::OpReadFloatReference(m.enc), planes);
      ASSERT_FALSE(got.empty());
      ASSERT_GE(want.size(), got.size());
      ExpectSame(std::vector<float>(want.begin(), want.begin() + (std::ptrdiff_t)got.size()), got);
      if (bLast) {
        EXPECT_EQ(want.size(), got.size());
      }
    }
  }
}

TEST_F(SrcFileOpus, MonoFramesAreHandedOutWhereTheyWereDecoded) {
  for (std::uint16_t channels : {1, 2}) {
    OggOpusMedia m;
    m.enc = Encoded(channels, channels == 1 ? 0x4 : 0x3);
    Bytes media = WriteOggOpusVxm(m);
    InMemory(media);
    ASSERT_EQ(VX_Success, Start());
    std::vector<float> got;
    const void* pFirst = nullptr;
    const void* pSecond = nullptr;
    VxUInt32 n1 = 0, n2 = 0;
    ASSERT_EQ(VX_DataReady, PullOne(got, &n1, &pFirst));
    ASSERT_EQ(VX_DataReady, PullOne(got, &n2, &pSecond));
    // The reader decodes every packet into one buffer; one channel is its own plane there, more
    // are copied once into planes that never move.
    EXPECT_EQ(pFirst, pSecond);
    if (channels == 1)
      EXPECT_EQ(pFirst, m_pSrc->DecodeBuffer());
    else
      EXPECT_NE(pFirst, m_pSrc->DecodeBuffer());
  }
}

TEST_F(SrcFileOpus, HeadersWithoutTheFirstAudioPageWaitForTheNextBuffer) {
  OggOpusMedia m;
  m.enc = Encoded(1, 0x4);
  Bytes media = WriteOggOpusVxm(m);
  const std::vector<std::uint32_t> ends = PageEnds(WriteOggOpusStream(m.enc));
  ASSERT_GE(ends.size(), 3u);
  // The first buffer ends with the comment header's page.
  const VxUInt32 uFirst = DataOffset(media) + ends[1];
  const std::vector<float> want = vxtest::OpReadFloatReference(m.enc);
  for (bool bReadyAtOnce : {true, false}) {
    SCOPED_TRACE(bReadyAtOnce);
    // Not ready at once: the second buffer is not there yet at the first call.
    m_streams.bufferSizes = bReadyAtOnce ? std::vector<VxUInt32>{uFirst, 4096} : std::vector<VxUInt32>{uFirst, 0, 4096};
    Streamed(media);
    if (bReadyAtOnce) {
      EXPECT_EQ(VX_Success, Start());
    } else {
      EXPECT_EQ(VX_FormatNotReady, Start());
      EXPECT_FALSE(m_pSrc->HasReader());
      EXPECT_EQ(VX_Success, Start());
    }
    EXPECT_TRUE(m_pSrc->HasReader());
    EXPECT_FALSE(m_pSrc->IsReaderSeekable());  // a start from the beginning never reads the end
    std::vector<float> got;
    EXPECT_EQ(VX_NoMoreData, PullAll(got));
    ExpectSame(want, got);
  }
}

TEST_F(SrcFileOpus, ALoopEndInsideAPacketDeliversExactlyUpToItThenRestartsAtTheLoopStart) {
  OggOpusMedia m;
  m.enc = Encoded(2, 0x3);
  m.hasLoop = true;
  m.loopStart = 1000;
  m.loopEnd = 8999;  // inside a 960-frame packet
  Bytes media = WriteOggOpusVxm(m);
  const std::vector<float> whole = vxtest::OpReadFloatReference(m.enc);
  const std::vector<float> fromLoop = vxtest::OpSeekReference(m.enc, 1000);
  for (int memory = 0; memory < 2; ++memory) {
    SCOPED_TRACE(memory);
    m_streams.bufferSizes = {2050};
    if (memory)
      InMemory(media, 3);
    else
      Streamed(media, 3);
    ASSERT_EQ(VX_Success, Start());
    std::vector<float> got;
    std::vector<VxUInt32> sizes;
    EXPECT_EQ(VX_NoMoreData, PullAll(got, &sizes));
    // Two passes of 0..8999 then 1000..8999, then the last pass plays on to the end.
    ASSERT_EQ((9000u + 8000u + 19000u) * 2u, got.size());
    ExpectSame(std::vector<float>(whole.begin(), whole.begin() + 9000 * 2), got);
    ExpectSame(std::vector<float>(fromLoop.begin(), fromLoop.begin() + 8000 * 2), got, 9000 * 2);
    ExpectSame(std::vector<float>(fromLoop.begin(), fromLoop.end()), got, 17000 * 2);
    // A buffer ends exactly at the loop end, each pass.
    std::uint32_t uAt = 0;
    std::vector<std::uint32_t> boundaries;
    for (VxUInt32 n : sizes) boundaries.push_back(uAt += n);
    EXPECT_NE(boundaries.end(), std::find(boundaries.begin(), boundaries.end(), 9000u));
    EXPECT_NE(boundaries.end(), std::find(boundaries.begin(), boundaries.end(), 17000u));
    EXPECT_EQ(0u, m_pSrc->KeptCopyBytes());
  }
}

TEST_F(SrcFileOpus, ASeekWhileVirtualWaitsAndTakesEffectAtTheFirstBufferAfterVirtualOff) {
  OggOpusMedia m;
  m.enc = Encoded(1, 0x4);
  Bytes media = WriteOggOpusVxm(m);
  const std::vector<float> want = vxtest::OpSeekReference(m.enc, 5000);
  m_streams.bufferSizes = {2050};
  Streamed(media);
  ASSERT_EQ(VX_Success, Start());
  std::vector<float> got;
  ASSERT_EQ(VX_DataReady, PullOne(got));
  m_pSrc->VirtualOn(VxVirtualQueueBehavior_Resume);
  EXPECT_TRUE(m_pSrc->IsVirtual());
  VxUInt32 uReal = 0;
  EXPECT_EQ(VX_Success, m_pSrc->SeekStream(5000, uReal));
  EXPECT_EQ(5000u, uReal);
  EXPECT_EQ(5000u, m_pSrc->PendingSeek());
  EXPECT_FALSE(m_pSrc->IsReaderSeekable());  // nothing ran yet
  ASSERT_EQ(VX_Success, m_pSrc->VirtualOff(VxVirtualQueueBehavior_Resume, false));
  EXPECT_EQ(5000u, m_pSrc->PendingSeek());
  got.clear();
  EXPECT_EQ(VX_NoMoreData, PullAll(got));
  EXPECT_EQ(CVxSrcFileOpus::kNoSeek, m_pSrc->PendingSeek());
  EXPECT_EQ(want.size(), got.size());
  ExpectSame(want, got);
}

TEST_F(SrcFileOpus, ASeekToTheTotalIsRefusedAndTheLastFrameIsReachable) {
  OggOpusMedia m;
  m.enc = Encoded(1, 0x4);
  Bytes media = WriteOggOpusVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, Start());
  VxUInt32 uReal = 0;
  EXPECT_EQ(VX_NoMoreData, m_pSrc->SeekStream(20000, uReal));
  EXPECT_EQ(CVxSrcFileOpus::kNoSeek, m_pSrc->PendingSeek());
  EXPECT_EQ(1u, Count(VX::Monitor::ErrorCode_SeekAfterEof));
  EXPECT_EQ(VX_Success, m_pSrc->SeekStream(19999, uReal));
  std::vector<float> got;
  EXPECT_EQ(VX_NoMoreData, PullAll(got));
  const std::vector<float> want = vxtest::OpSeekReference(m.enc, 19999);
  ASSERT_EQ(1u, want.size());
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(want[0], got[0]);
}

TEST_F(SrcFileOpus, A120MsPacketDecodesAndALongerOneFailsTheVoice) {
  // 120 ms packets: two 60 ms packets joined by libopus's repacketizer.
  OpusEncoded enc = Encoded(1, 0x4, 20000, 2880);
  OpusEncoded joined = enc;
  joined.packets.clear();
  joined.frameSize = 5760;
  for (std::size_t i = 0; i + 1 < enc.packets.size(); i += 2) {
    Bytes out = vxtest::JoinPackets(enc.packets[i], enc.packets[i + 1]);
    ASSERT_EQ(5760, vxtest::PacketFrames(out));
    joined.packets.push_back(out);
  }
  joined.totalFrames = (std::uint32_t)(joined.packets.size() * 5760 - joined.preSkip);
  {
    OggOpusMedia m;
    m.enc = joined;
    Bytes media = WriteOggOpusVxm(m);
    InMemory(media);
    ASSERT_EQ(VX_Success, Start());
    std::vector<float> got;
    std::vector<VxUInt32> sizes;
    EXPECT_EQ(VX_NoMoreData, PullAll(got, &sizes));
    ExpectSame(vxtest::OpReadFloatReference(joined), got);
    EXPECT_EQ(5760u, sizes[1]);
  }
  {
    // Three 60 ms frames in one packet (code 3, frame count 3): 180 ms.
    OpusEncoded longer = joined;
    longer.packets[1] = Bytes{(std::uint8_t)((3 << 3) | 3), 3, 0, 0, 0};
    ASSERT_LT(vxtest::PacketFrames(longer.packets[1]), 0);
    OggOpusMedia m;
    m.enc = longer;
    m.packetsPerPage = 1;  // the packet after it starts a page of its own
    Bytes media = WriteOggOpusVxm(m);
    InMemory(media);
    ASSERT_EQ(VX_Success, Start());
    std::vector<float> got;
    EXPECT_EQ(VX_Fail, PullAll(got));
    EXPECT_EQ(1u, Count(VX::Monitor::ErrorCode_OpusDecodeError));
    // The first packet played; nothing after the one that could not be timed.
    EXPECT_EQ(5760u - longer.preSkip, got.size());
  }
}

TEST_F(SrcFileOpus, EveryCutOrLyingHeaderIsRefusedWithItsCode) {
  const OpusEncoded& enc = Encoded(2, 0x3, 6000);
  const Bytes stream = WriteOggOpusStream(enc);
  const std::vector<std::uint32_t> ends = PageEnds(stream);
  auto Patched = [](Bytes in_b, std::size_t in_at, std::vector<std::uint8_t> in_bytes) {
    for (std::size_t i = 0; i < in_bytes.size(); ++i) in_b[in_at + i] = in_bytes[i];
    return in_b;
  };
  const Bytes good = [&] {
    OggOpusMedia m;
    m.enc = enc;
    return WriteOggOpusVxm(m);
  }();
  const std::size_t fmt = 20;  // the record's first byte ("RIFF" size "WAVE" "fmt " size)
  const std::size_t data = DataOffset(good);
  struct Case {
    const char* name;
    Bytes media;
    VXRESULT result;
    VxUInt32 code;
    bool bStreamedToo = true;  // a file stream finds out later, when its reads end early
  };
  std::vector<Case> cases;
  cases.push_back({"tag", Patched(good, fmt, {0x41, 0x30}), VX_InvalidFile, VX::Monitor::ErrorCode_FileFormatMismatch});
  {
    OggOpusMedia m;
    m.enc = enc;
    m.fmtSize = 30;
    cases.push_back({"record cut", WriteOggOpusVxm(m), VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader});
  }
  cases.push_back({"channel count", Patched(good, fmt + 2, {1, 0}), VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader});
  // A mono configuration word with the count 1 too: the stream has two channels.
  {
    Bytes b = Patched(good, fmt + 2, {1, 0});
    VxChannelConfig mono;
    mono.SetStandard(0x4);
    const VxUInt32 w = mono.Serialize();
    cases.push_back({"layout other than the stream's",
                     Patched(b, fmt + 20, {(std::uint8_t)w, (std::uint8_t)(w >> 8), (std::uint8_t)(w >> 16), (std::uint8_t)(w >> 24)}),
                     VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader});
  }
  cases.push_back({"configuration word", Patched(good, fmt + 20, {0xFF, 0xFF, 0xFF, 0xFF}), VX_InvalidFile,
                   VX::Monitor::ErrorCode_InvalidAudioFileHeader});
  cases.push_back({"total 0", Patched(good, fmt + 24, {0, 0, 0, 0}), VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader});
  {
    OggOpusMedia m;
    m.enc = enc;
    m.hasLoop = true;
    m.loopStart = 100;
    m.loopEnd = 6000;  // past the last frame
    cases.push_back({"loop end", WriteOggOpusVxm(m), VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader});
  }
  {
    // A data chunk longer than the media holds: refused in memory, where it would be read past.
    const std::size_t uSize = good.size() - data + 1000;
    Bytes b = Patched(good, data - 4, {(std::uint8_t)uSize, (std::uint8_t)(uSize >> 8), (std::uint8_t)(uSize >> 16), 0});
    b.resize(good.size());
    cases.push_back({"data size", b, VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader, false});
  }
  cases.push_back({"not Ogg", Patched(good, data, {'X', 'g', 'g', 'S'}), VX_InvalidFile, VX::Monitor::ErrorCode_FileFormatMismatch});
  cases.push_back({"not Opus", Patched(good, data + 28, {'V', 'o', 'r', 'b'}), VX_InvalidFile, VX::Monitor::ErrorCode_FileFormatMismatch});
  // The media ends inside the identification header, the comment header, or before the first
  // audio page is whole: no later buffer can complete the open.
  for (std::uint32_t cut : {ends[0] - 5, ends[1] - 3, ends[1] + 40}) {
    OggOpusMedia m;
    m.enc = enc;
    m.dataBytes = cut;
    cases.push_back({"media ends inside the open", WriteOggOpusVxm(m), VX_Fail, VX::Monitor::ErrorCode_UnknownOpusError});
  }
  for (Case& c : cases) {
    for (int memory = c.bStreamedToo ? 0 : 1; memory < 2; ++memory) {
      SCOPED_TRACE(std::string(c.name) + (memory ? " in memory" : " streamed"));
      const size_t uBefore = Count(c.code);
      m_streams.bufferSizes = {2048};
      if (memory)
        InMemory(c.media);
      else
        Streamed(c.media);
      EXPECT_EQ(c.result, Start(50));
      EXPECT_EQ(uBefore + 1, Count(c.code));
      EXPECT_FALSE(m_pSrc->HasReader());
      EXPECT_EQ(0u, m_pSrc->KeptCopyBytes());
    }
  }
}

TEST_F(SrcFileOpus, AStreamCutInsideTheAudioEndsOrFailsWithoutReadingPastIt) {
  const OpusEncoded& enc = Encoded(1, 0x4, 6000);
  const std::vector<std::uint32_t> ends = PageEnds(WriteOggOpusStream(enc));
  ASSERT_EQ(4u, ends.size());  // two header pages, two audio pages
  for (std::uint32_t cut : {ends[2] + 17, ends[3] - 30}) {
    SCOPED_TRACE(cut);
    OggOpusMedia m;
    m.enc = enc;
    Bytes full = WriteOggOpusVxm(m);
    // The data chunk claims the whole stream; the file ends early.
    Bytes media(full.begin(), full.begin() + DataOffset(full) + cut);
    m_streams.bufferSizes = {2048};
    Streamed(media);
    ASSERT_EQ(VX_Success, Start());
    std::vector<float> got;
    EXPECT_EQ(VX_Fail, PullAll(got));
    EXPECT_LT(got.size(), 6000u);
  }
}

TEST_F(SrcFileOpus, OpensAndSeeksThatMeetMissingBuffersResumeAndGiveTheSameFrames) {
  OggOpusMedia m;
  m.enc = Encoded(2, 0x3);
  m.hasLoop = true;
  m.loopStart = 3000;
  m.loopEnd = 15999;
  Bytes media = WriteOggOpusVxm(m);
  const std::vector<float> whole = vxtest::OpReadFloatReference(m.enc);
  const std::vector<float> fromLoop = vxtest::OpSeekReference(m.enc, 3000);
  // Every other fetch finds nothing buffered yet: the first open and the seekable open the loop
  // needs (it reads the stream's end), and the seek's bisection, stop at each and resume.
  std::vector<VxUInt32> sizes;
  for (int i = 0; i < 400; ++i) {
    sizes.push_back(2050);
    sizes.push_back(0);
  }
  m_streams.bufferSizes = sizes;
  Streamed(media, 2);
  ASSERT_EQ(VX_Success, Start(10));
  std::vector<float> got;
  int iStarved = 0;
  VXRESULT e = VX_DataReady;
  for (int i = 0; i < 4000 && (e == VX_DataReady || e == VX_NoDataReady); ++i) {
    e = PullOne(got);
    if (e == VX_NoDataReady) ++iStarved;
  }
  EXPECT_EQ(VX_NoMoreData, e);
  EXPECT_GT(iStarved, 0);
  ASSERT_EQ((16000u + 17000u) * 2u, got.size());
  ExpectSame(std::vector<float>(whole.begin(), whole.begin() + 16000 * 2), got);
  ExpectSame(fromLoop, got, 16000 * 2);
  EXPECT_TRUE(m_pSrc->IsReaderSeekable());
  EXPECT_EQ(0u, m_pSrc->KeptCopyBytes());
}

TEST(SrcFileOpusMemory, EveryAllocationFailureFailsTheVoiceAndLeavesNothing) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  vxtest::MonitorScope monitor{65536};
  vxtest::ScriptedStreamMgr streams;
  const VxUInt32 uSavedFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
  VxAudioLibSettings::g_uNumSamplesPerFrame = 1024;
  // Stereo (planes), streamed and looping (kept copies for the seekable open and the seek).
  OggOpusMedia m;
  m.enc = Encoded(2, 0x3, 6000);
  m.hasLoop = true;
  m.loopStart = 1000;
  m.loopEnd = 4999;
  const Bytes media = WriteOggOpusVxm(m);
  streams.files[kFileID] = media;
  streams.bufferSizes = {2050};
  bool bSucceeded = false;
  std::vector<float> first;
  for (std::uint32_t call = 1; call < 40 && !bSucceeded; ++call) {
    SCOPED_TRACE(call);
    CVxPBI pbi(nullptr, nullptr, 5);
    VxSrcTypeInfo info;
    info.sourceID = 9;
    info.fileID = kFileID;
    info.pluginID = 0x00130001;
    info.SetType(SrcTypeFile);
    pbi.SetSrcTypeInfo(info);
    pbi.SetLooping(2);
    std::unique_ptr<CVxSrcFileOpus> src(VxNew(VxMemID_Processing, CVxSrcFileOpus(&pbi)));
    ASSERT_NE(nullptr, src);
    vxtest::FailingMemHooks::Reset();  // the allocations of the source's work, not of the object
    vxtest::FailingMemHooks::FailOnCall(call);
    VXRESULT e = VX_FormatNotReady;
    for (int i = 0; i < 10 && e == VX_FormatNotReady; ++i) e = src->StartStream(nullptr, 0);
    std::vector<float> got;
    for (int i = 0; i < 100 && e == VX_Success; ++i) {
      VxVPLState st;
      st.SetRequestSize(1024);
      src->GetBuffer(st);
      if (st.HasData())
        for (VxUInt32 f = 0; f < st.uValidFrames; ++f)
          for (VxUInt32 c = 0; c < 2; ++c) got.push_back(st.GetChannel(c)[f]);
      if (st.result == VX_NoMoreData) break;
      if (st.result != VX_DataReady) e = st.result;
    }
    const bool bFailed = vxtest::FailingMemHooks::FailedCalls() > 0;
    vxtest::FailingMemHooks::Disarm();
    if (bFailed) {
      EXPECT_EQ(VX_Fail, e);
    } else {
      EXPECT_EQ(VX_Success, e);
      EXPECT_EQ((5000u + 4000u + 1000u) * 2u, got.size());
      // Every allocation of the voice was made to fail once before this one.
      EXPECT_GT(call, 3u);
      bSucceeded = true;
    }
    src->StopStream();
    src.reset();
    // Every block the source's work took went back, and so did the source's own (taken before
    // the count).
    EXPECT_EQ(vxtest::FailingMemHooks::AllocCalls() - vxtest::FailingMemHooks::FailedCalls() + 1,
              vxtest::FailingMemHooks::FreeCalls() - vxtest::FailingMemHooks::NullFreeCalls());
  }
  EXPECT_TRUE(bSucceeded);
  VxAudioLibSettings::g_uNumSamplesPerFrame = uSavedFrames;
}

TEST_F(SrcFileOpus, LeavingTheVirtualStateRestartsWhereEachBehaviourSays) {
  OggOpusMedia m;
  m.enc = Encoded(1, 0x4);
  Bytes media = WriteOggOpusVxm(m);
  struct Case {
    const char* name;
    VxVirtualQueueBehavior behaviour;
    int road;  // 0 streamed, 1 prefetched, 2 memory
    std::uint32_t skip;
    std::uint32_t restartAt;
  } cases[] = {
      {"elapsed time, streamed", VxVirtualQueueBehavior_FromElapsedTime, 0, 7000, 7000},
      {"elapsed time, in memory", VxVirtualQueueBehavior_FromElapsedTime, 2, 12345, 12345},
      {"from the beginning, prefetched", VxVirtualQueueBehavior_FromBeginning, 1, 7000, 0},
      {"from the beginning, in memory", VxVirtualQueueBehavior_FromBeginning, 2, 3000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_streams.bufferSizes = {2050};
    if (c.road == 2)
      InMemory(media);
    else
      Streamed(media, 1, c.road == 1 ? 1500 : 0);
    ASSERT_EQ(VX_Success, Start());
    std::vector<float> got;
    VxUInt32 n = 0;
    ASSERT_EQ(VX_DataReady, PullOne(got, &n));
    ASSERT_EQ(648u, n);  // the first packet less the pre-skip
    ASSERT_EQ(VX_DataReady, PullOne(got, &n));
    m_pSrc->VirtualOn(c.behaviour);
    EXPECT_EQ(nullptr, m_pSrc->DecodeBuffer());  // given back while virtual
    // 648 + 960 frames played; the virtual voice's time runs on to frame c.skip.
    VxUInt32 uSkip = c.skip - 1608;
    ASSERT_EQ(VX_DataReady, m_pSrc->TimeSkip(uSkip));
    ASSERT_EQ(c.skip, m_pSrc->GetCurSample());
    ASSERT_EQ(VX_Success, m_pSrc->VirtualOff(c.behaviour, false));
    got.clear();
    EXPECT_EQ(VX_NoMoreData, PullAll(got));
    ExpectSame(vxtest::OpSeekReference(m.enc, c.restartAt), got);
    EXPECT_EQ(20000u - c.restartAt, got.size());
  }
}
