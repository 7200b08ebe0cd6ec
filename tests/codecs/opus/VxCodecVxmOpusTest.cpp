// The vxm Opus codec: decoded frames against opusfile's op_read_float over the same packets in
// Ogg form (sample for sample), seeks and loops against libopus restarted at the packet the
// pre-roll rule names, the single-stream decoder against the multistream one, the format checks
// and broken media, the whole-file decoder, the registration and the allocation hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "support/OpusReference.h"
#include "bus/VxPluginTypes.h"
#include "codecs/opus/VxCodecVxmOpus.h"
#include "codecs/opus/VxOpusAlloc.h"
#include "codecs/opus/VxOpusDecoder.h"
#include "codecs/opus/VxOpusFileCodec.h"
#include "codecs/opus/VxOpusRegistration.h"
#include "playback/VxPBI.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "voice/MediaTestSupport.h"
#include "voice/VxSrcMedia.h"

using namespace vxbank;
namespace Stream = VX::SrcMedia::Stream;

namespace {

constexpr VxPlayingID kPlayingID = 901;
constexpr VxFileID kFileID = 777;

// Signals encoded once per layout (encoding is the slow part).
const OpusEncoded& Encoded(std::uint16_t in_channels, std::uint32_t in_mask, std::uint32_t in_frames = 12000) {
  // Function-local static, so the cache lives for the whole test program and several tests share
  // one encoding. A std::map keeps its elements in place when others are added, so a returned
  // reference stays good while further layouts are encoded.
  static std::map<std::uint64_t, OpusEncoded> s_cache;
  // Mask in the upper 32 bits, channel count from bit 24, frames below. Two channels, mask 0x3 and
  // 12000 frames give 0x0000000302002EE0. A frame count of 2^24 or more would run into the channel
  // bits and could collide with another entry.
  const std::uint64_t key = ((std::uint64_t)in_mask << 32) | ((std::uint64_t)in_channels << 24) | in_frames;
  auto it = s_cache.find(key);
  if (it == s_cache.end())
    it = s_cache.emplace(key, EncodeOpus(SineSignal(in_frames, in_channels, 440.0, 0.5), in_channels, in_mask)).first;
  return it->second;
}

// Plays media through a real CVxSrcMedia built on this codec. A test writes media bytes, hands
// them to InMemory or Streamed, calls StartStream, then collects samples with Pull. StartStream is
// left to the test so that it can check the refusal codes.
class VxmOpusSource : public vxtest::MediaFixture {
 protected:
  // Streamed media come in stream buffers of 2050 bytes (the stream's least): most packets lie
  // inside one, some are split across two.
  static constexpr VxUInt32 kBufferSize = 2050;
  void SetUp() override {
    MediaFixture::SetUp();
    // Comes after the base SetUp, which prepares the fixture this call adds a device to.
    AddDeviceWithBuffers(kBufferSize);
  }
  void TearDown() override {
    // The source goes first, while what the base fixture set up for it still stands.
    m_pSrc.reset();
    MediaFixture::TearDown();
  }
  // The PBI gets a bare pointer into io_media, not a copy. The vector must outlive the source and
  // must not be resized meanwhile, which is why tests that loop over cases reset m_pSrc before
  // their local media goes out of scope. in_uLoops counts passes: 1 plays once, 3 plays the loop
  // region three times.
  void InMemory(Bytes& io_media, VxUInt16 in_uLoops = 1) {
    VxSrcTypeInfo info;
    info.sourceID = 1;
    info.pluginID = 0x00140001;
    info.SetType(SrcTypeMemory);
    m_pbi.SetSrcTypeInfo(info);
    m_pbi.GetMediaRef().pData = io_media.data();
    m_pbi.GetMediaRef().uSize = (VxUInt32)io_media.size();
    m_pbi.SetLooping(in_uLoops);
    m_pSrc.reset(VxNew(VxMemID_Processing, CVxSrcMedia(&m_pbi, &CreateCodecVxmOpus)));
  }
  // Same setup as InMemory, but the source finds its bytes through the file ID, so they arrive in
  // stream buffers of kBufferSize.
  void Streamed(const Bytes& in_media, VxUInt16 in_uLoops = 1) {
    AddMediaFile(kFileID, in_media);
    VxSrcTypeInfo info;
    info.sourceID = 1;
    info.fileID = kFileID;
    info.pluginID = 0x00140001;
    info.SetType(SrcTypeFile);
    m_pbi.SetSrcTypeInfo(info);
    m_pbi.SetLooping(in_uLoops);
    m_pSrc.reset(VxNew(VxMemID_Processing, CVxSrcMedia(&m_pbi, &CreateCodecVxmOpus)));
  }
  // Pulls every buffer (at most in_uMaxFrames frames in all) as interleaved floats in the order
  // the planes come; the last result.
  VXRESULT Pull(std::vector<float>& out, size_t in_uMaxFrames = 1u << 20, std::vector<VxUInt32>* out_pSizes = nullptr) {
    VXRESULT e = VX_DataReady;
    // The channel count comes from the format on the PBI, so StartStream must have succeeded
    // before a call: the loop condition divides by uCh.
    const VxUInt32 uCh = m_pbi.GetMediaFormat().channelConfig.uNumChannels;
    // The frame limit is tested between buffers and the last one is kept whole: with buffers of
    // 960 and a limit of 2000, collection stops at 2880. The guard bounds the polling; if it runs
    // out the result is VX_DataReady, so a test that expects VX_NoMoreData fails instead of
    // hanging.
    for (int guard = 0; guard < 100000 && e == VX_DataReady && out.size() / uCh < in_uMaxFrames; ++guard) {
      VxVPLState st;
      st.SetRequestSize(1024);
      m_pSrc->GetBuffer(st);
      e = st.result;
      // Data is looked at before the result ends the loop, so frames that arrive together with
      // VX_NoMoreData are still collected.
      if (st.HasData()) {
        if (out_pSizes) out_pSizes->push_back(st.uValidFrames);
        // Turns the separate channel planes into interleaved frames, the layout of the reference
        // decoders. The copy is finished before ReleaseBuffer gives the planes back.
        for (VxUInt32 i = 0; i < st.uValidFrames; ++i)
          for (VxUInt32 c = 0; c < uCh; ++c) out.push_back(st.GetChannel(c)[i]);
        m_pSrc->ReleaseBuffer();
      } else if (e == VX_NoDataReady) {
        e = VX_DataReady;  // a stream buffer still on its way
      }
    }
    return e;
  }
  // The cast holds because both InMemory and Streamed build the source with CreateCodecVxmOpus.
  // The tests call it after a successful StartStream.
  CVxCodecVxmOpus* Codec() { return static_cast<CVxCodecVxmOpus*>(m_pSrc->GetCodec()); }

  // Declared before m_pSrc because the source keeps a pointer to it: members are destroyed in
  // reverse order, so the PBI outlives the source.
  CVxPBI m_pbi{nullptr, nullptr, kPlayingID};
  std::unique_ptr<CVxSrcMedia> m_pSrc;
};

// Compares floats exactly, with no tolerance. Samples of in_got beyond the compared range are
// ignored, so a test that cares about the total length checks it separately. A failed ASSERT here
// leaves this helper but not the calling test.
void ExpectSame(const std::vector<float>& in_want, const std::vector<float>& in_got, size_t in_uFrom = 0) {
  ASSERT_GE(in_got.size(), in_uFrom + in_want.size());
  for (size_t i = 0; i < in_want.size(); ++i) ASSERT_EQ(in_want[i], in_got[in_uFrom + i]) << "sample " << i;
}

}  // namespace

// ---- Decoded frames ----

TEST_F(VxmOpusSource, EveryFrameEqualsOpReadFloatOnTheSamePackets) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::uint32_t mask;
    bool streamed;
    VxUInt32 frames;
    bool single;  // through the single-stream decoder (opusfile's reference: the multistream one)
  } cases[] = {
      {"mono in memory", 1, 0x4, false, 12000, true},
      {"stereo in memory", 2, 0x3, false, 12000, true},
      // Family 1: planes in the stream's Vorbis order, which the pitch node maps.
      {"5.1 in memory", 6, 0x60F, false, 12000, false},
      // Packets split across stream buffers are gathered, the rest decoded in place.
      {"stereo streamed", 2, 0x3, true, 48000, true},
      {"mono streamed", 1, 0x4, true, 48000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpusEncoded& enc = Encoded(c.channels, c.mask, c.frames);
    vxbank::VxmOpus m;
    m.enc = enc;
    Bytes media = WriteOpusVxm(m);
    if (c.streamed) {
      // Makes sure the streamed cases span more than three stream buffers; a smaller file could
      // pass without a packet ever crossing a boundary.
      ASSERT_GT(media.size(), 3 * kBufferSize);
      Streamed(media);
    } else {
      InMemory(media);
    }
    ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
    EXPECT_EQ(48000u, m_pbi.GetMediaFormat().uSampleRate);
    EXPECT_EQ(VX_FLOAT, m_pbi.GetMediaFormat().uTypeID);
    EXPECT_EQ(c.single, Codec()->DecodesSingleStream());
    EXPECT_EQ(c.channels == 6 ? (VxChannelMappingFunc)&VxVorbisChannelMappingFunc : &VxWaveChannelMappingFunc,
              m_pSrc->GetChannelMappingFunc());
    std::vector<float> got;
    std::vector<VxUInt32> sizes;
    EXPECT_EQ(VX_NoMoreData, Pull(got, 1u << 20, &sizes));
    const std::vector<float> want = vxtest::OpReadFloatReference(enc);
    // Checks the reference's own length first, so that two equally short decodes can't pass as a
    // match.
    ASSERT_EQ(c.frames * c.channels, want.size());
    ASSERT_EQ(want.size(), got.size());
    ExpectSame(want, got);
    // The first packet loses its pre-skip; then whole packets until the end is cut at the total.
    ASSERT_GE(sizes.size(), 2u);
    // With a pre-skip of 312 and 12000 frames, the buffers are 648, then eleven of 960, then 792:
    // 13 packets hold 12480 frames, of which 312 go at the front and 168 at the end.
    EXPECT_EQ(960u - enc.preSkip, sizes[0]);
    EXPECT_EQ(960u, sizes[1]);
    // Released here because an in-memory source points into media, which dies at the end of this
    // turn.
    m_pSrc.reset();
  }
}

// The decoder's two roads on the same packets, a reset halfway through (a seek's restart).
TEST(OpusDecoder, TheSingleStreamRoadGivesTheMultistreamRoadsSamples) {
  // Declared before the decoders, so it is destroyed after them and their memory can still be
  // returned.
  vxtest::ScopedMemoryMgr mem;
  for (std::uint16_t uChannels : {1, 2}) {
    SCOPED_TRACE(uChannels);
    const OpusEncoded& enc = Encoded(uChannels, uChannels == 1 ? 0x4 : 0x3, 48000);
    VX::Opus::Decoder single, multi;
    ASSERT_EQ(VX_Success, single.Init(enc.channels, enc.streams, enc.coupled, enc.mapping));
    // The extra false turns off the single-stream choice, which this layout would otherwise get,
    // and forces the multistream decoder.
    ASSERT_EQ(VX_Success, multi.Init(enc.channels, enc.streams, enc.coupled, enc.mapping, false));
    ASSERT_TRUE(single.IsSingleStream());
    ASSERT_FALSE(multi.IsSingleStream());
    // 5760 frames are 120 ms at 48 kHz, the longest an Opus packet can be, so any valid packet
    // fits.
    std::vector<float> a(5760 * (size_t)uChannels), b(a.size());
    for (size_t p = 0; p < enc.packets.size(); ++p) {
      // Both decoders are reset before the same packet. Opus carries state from packet to packet,
      // so resetting just one would make the following samples differ.
      if (p == enc.packets.size() / 2) {
        ASSERT_EQ(VX_Success, single.Reset());
        ASSERT_EQ(VX_Success, multi.Reset());
      }
      const Bytes& pkt = enc.packets[p];
      const int n = single.DecodeFloat(pkt.data(), (VxUInt32)pkt.size(), a.data(), 5760);
      ASSERT_EQ(n, multi.DecodeFloat(pkt.data(), (VxUInt32)pkt.size(), b.data(), 5760)) << "packet " << p;
      ASSERT_EQ(960, n);
      // The return value counts frames per channel, so the comparison covers n times uChannels
      // floats.
      for (size_t i = 0; i < (size_t)n * uChannels; ++i) ASSERT_EQ(b[i], a[i]) << "packet " << p << " sample " << i;
    }
  }
}

TEST(OpusDecoder, OnlyOneStreamOfOneOrTwoChannelsInTheirOwnOrderIsSingleStream) {
  // The accepted rows have one stream, a coupled count of channels - 1 and a mapping that leaves
  // each channel in its place. The last row makes sure that an empty layout isn't accepted merely
  // because it has no mapping entry that disagrees.
  struct Case {
    VxUInt32 channels, streams, coupled;
    VxUInt8 mapping[3];
    bool single;
  } cases[] = {
      {1, 1, 0, {0}, true},           // family 0 or 1 mono
      {2, 1, 1, {0, 1}, true},        // family 0 or 1 stereo
      {2, 1, 1, {1, 0}, false},       // the channels swapped
      {2, 2, 0, {0, 1}, false},       // two uncoupled streams (family 255)
      {1, 1, 0, {255}, false},        // a silent channel
      {3, 2, 1, {0, 2, 1}, false},    // 3.0
      {0, 0, 0, {0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.single, VX::Opus::IsSingleStreamLayout(c.channels, c.streams, c.coupled, c.mapping)) << c.channels;
}

TEST_F(VxmOpusSource, ARecordRateOtherThan48kStillPlaysAt48k) {
  const OpusEncoded& enc = Encoded(1, 0x4);
  vxbank::VxmOpus m;
  m.enc = enc;
  m.sampleRate = 24000;
  Bytes media = WriteOpusVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  EXPECT_EQ(48000u, m_pbi.GetMediaFormat().uSampleRate);
  // The position is counted in 48 kHz frames as well, so the 24000 in the record affects neither
  // the output format nor the unit used for seeks.
  EXPECT_EQ(48000u, m_pSrc->GetPosition().uSampleRate);
  std::vector<float> got;
  EXPECT_EQ(VX_NoMoreData, Pull(got));
  ExpectSame(vxtest::OpReadFloatReference(enc), got);
}

// ---- Seeks ----

TEST(VxmOpusPackets, TheRestartPacketLeavesThePreRollBeforeTheTarget) {
  // The rule works on f = target + preSkip: packet f / frames, discard f % frames, then back one
  // packet at a time until the discard reaches 3840 frames (80 ms at 48 kHz) or packet 0 is
  // reached. In each row packet * frames + discard equals f: for the first, 1 * 960 + 4352 = 5312.
  struct Case {
    VxUInt32 target, preSkip, frames, packet, discard;
  } cases[] = {
      {5000, 312, 960, 1, 4352},  // f = 5312: packet 5, 512 < 3840 → back 4 packets
      {100, 312, 960, 0, 412},    // inside the first packet: no pre-roll
      {0, 312, 960, 0, 312},
      {648, 312, 960, 0, 960},    // f = 960: packet 1 discards 0, back to packet 0
      {3528, 312, 960, 0, 3840},  // never before packet 0
      {20000, 0, 2880, 5, 5600},  // f = 20000: packet 6 discards 2720 → packet 5
  };
  for (const Case& c : cases) {
    // 99 appears in no expected column, so an output that PacketForFrame left unset would fail the
    // comparison.
    VxUInt32 uPacket = 99, uDiscard = 99;
    CVxCodecVxmOpus::PacketForFrame(c.target, c.preSkip, c.frames, uPacket, uDiscard);
    EXPECT_EQ(c.packet, uPacket) << c.target;
    EXPECT_EQ(c.discard, uDiscard) << c.target;
  }
}

TEST_F(VxmOpusSource, ASeekRestartsThePreRollPacketAndDeliversFromTheTarget) {
  const OpusEncoded& enc = Encoded(2, 0x3);
  vxbank::VxmOpus m;
  m.enc = enc;
  m.preSkip = 312;  // the numbers, whatever the encoder's delay
  Bytes media = WriteOpusVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  IVxSrcMediaCodec::SeekInfo si{};
  ASSERT_EQ(VX_Success, Codec()->FindClosestFileOffset(5000, si).eResult);
  // The codec reports the exact target, not the start of the restart packet; the distance between
  // the two is carried by uFramesToSkip.
  EXPECT_EQ(5000u, si.uPCMOffset);
  EXPECT_EQ(4352u, si.uFramesToSkip);
  // The restart is at packet 1, and the offset equals the size of packet 0 alone: it counts from
  // the start of the packet data, not from the start of the file.
  EXPECT_EQ((VxUInt32)enc.packets[0].size(), si.uFileOffset);
  ASSERT_EQ(VX_Success, m_pSrc->SeekTo(5000, 1));
  // The position already shows the target before any buffer is pulled, so the pre-roll frames are
  // not visible in it.
  EXPECT_EQ(5000u, m_pSrc->GetPosition().uCurSample);
  std::vector<float> got;
  EXPECT_EQ(VX_NoMoreData, Pull(got));
  ASSERT_EQ((12000u - 5000u) * 2, got.size());
  // The reference is a libopus decoder started at packet 1 too. A decoder restarted in mid-stream
  // need not match the uninterrupted decode bit for bit, so the plain reference would be the wrong
  // yardstick.
  ExpectSame(vxtest::DecodeFromPacket(enc, 1, 4352, 12000 - 5000), got);
}

TEST_F(VxmOpusSource, ASeekToTheTotalIsRefused) {
  vxbank::VxmOpus m;
  m.enc = Encoded(1, 0x4);
  Bytes media = WriteOpusVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  // Valid targets run from 0 to total - 1. 11999 is the last frame that can be delivered; 12000
  // would leave nothing to play and is refused with one log entry.
  EXPECT_EQ(VX_Success, m_pSrc->SeekTo(11999, 1));
  EXPECT_EQ(VX_Fail, m_pSrc->SeekTo(12000, 1));
  EXPECT_EQ(1u, m_log.Count(VX::Monitor::ErrorCode_SeekAfterEof));
}

// ---- Loops ----

TEST_F(VxmOpusSource, ALoopIsCutAtItsEndAndRestartsAtTheLoopStartPacket) {
  for (bool bStreamed : {false, true}) {
    SCOPED_TRACE(bStreamed ? "streamed" : "in memory");
    const OpusEncoded& enc = Encoded(1, 0x4);
    vxbank::VxmOpus m;
    m.enc = enc;
    m.hasLoop = true;
    m.loopStart = 6000;
    // The loop end is inclusive: frames 6000 to 9999 make a loop of 4000 frames.
    m.loopEnd = 9999;
    Bytes media = WriteOpusVxm(m);
    if (bStreamed)
      Streamed(media, 3);
    else
      InMemory(media, 3);
    ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
    std::vector<float> got;
    std::vector<VxUInt32> sizes;
    EXPECT_EQ(VX_NoMoreData, Pull(got, 1u << 20, &sizes));
    // Three passes: frames 0 to 9999 (10000), twice the loop of 4000, then the 2000 frames after
    // the loop end, which are heard once the last pass is through. Mono, so samples equal frames.
    ASSERT_EQ(10000u + 2 * 4000u + 2000u, got.size());
    // Pass 1 is the plain decode up to the loop end, its last buffer cut there.
    const std::vector<float> ref = vxtest::OpReadFloatReference(enc);
    ExpectSame(std::vector<float>(ref.begin(), ref.begin() + 10000), got);
    VxUInt32 uSum = 0;
    // Adds up buffer sizes until the first pass is covered. The sum hits 10000 exactly just when a
    // buffer ends at the loop end. With a pre-skip of 312, ten buffers would reach 10248 if the
    // tenth were not cut from 960 to 712.
    size_t i = 0;
    while (uSum < 10000) uSum += sizes[i++];
    EXPECT_EQ(10000u, uSum) << "a buffer ran past the loop end";
    // Passes 2 and 3 restart the decoder at the loop start's pre-roll packet.
    VxUInt32 uPacket = 0, uDiscard = 0;
    // With a pre-skip of 312, f is 6312: packet 6 with 552 to discard, then four packets back to
    // packet 2 with 4392.
    CVxCodecVxmOpus::PacketForFrame(6000, enc.preSkip, 960, uPacket, uDiscard);
    const std::vector<float> pass = vxtest::DecodeFromPacket(enc, uPacket, uDiscard, 6000);
    // The reference runs from the loop start to the end of the media. Pass 2 turns back at the
    // loop end, so its first 4000 frames are compared; pass 3 plays on and is compared in full,
    // from 10000 + 4000.
    ExpectSame(std::vector<float>(pass.begin(), pass.begin() + 4000), got, 10000);
    ExpectSame(pass, got, 14000);
    m_pSrc.reset();
  }
}

// ---- Broken media ----

TEST_F(VxmOpusSource, EveryLyingOrCutFormatFieldIsRefusedWithItsCode) {
  // Each row spoils an otherwise valid stereo file. The lambdas capture nothing, so they convert
  // to plain function pointers. In the last row the loop end of 99999 lies below the claimed total
  // of 100000, so the loop fits the record and what remains wrong is that the packets hold far
  // fewer frames.
  struct Case {
    const char* name;
    void (*edit)(vxbank::VxmOpus&);
    VXRESULT result;
  } cases[] = {
      {"another tag", [](vxbank::VxmOpus& m) { m.formatTag = 0x3040; }, VX_FileFormatMismatch},
      {"a record of 35 bytes", [](vxbank::VxmOpus& m) { m.fmtSize = 35; }, VX_FileFormatMismatch},
      {"a record of 2 bytes (the parser's refusal)", [](vxbank::VxmOpus& m) { m.fmtSize = 2; }, VX_InvalidFile},
      {"version 2", [](vxbank::VxmOpus& m) { m.version = 2; }, VX_InvalidFile},
      {"channel count unlike the configuration", [](vxbank::VxmOpus& m) { m.channels = 1; }, VX_InvalidFile},
      {"family 1 for stereo", [](vxbank::VxmOpus& m) { m.family = 1; }, VX_InvalidFile},
      {"no packets", [](vxbank::VxmOpus& m) { m.seekEntries = 0; }, VX_InvalidFile},
      {"0 frames a packet", [](vxbank::VxmOpus& m) { m.framesPerPacket = 0; }, VX_InvalidFile},
      {"more than 120 ms a packet", [](vxbank::VxmOpus& m) { m.framesPerPacket = 5761; }, VX_InvalidFile},
      {"0 frames", [](vxbank::VxmOpus& m) { m.totalFrames = 0; }, VX_InvalidFile},
      {"an invalid configuration word", [](vxbank::VxmOpus& m) { m.channelWord = 0; }, VX_InvalidFile},
      {"a size table shorter than its entries", [](vxbank::VxmOpus& m) { m.seekChunkBytes = 2 * 10 - 1; },
       VX_InvalidFile},
      {"more entries than the table holds", [](vxbank::VxmOpus& m) { m.seekEntries = 1000; }, VX_InvalidFile},
      {"a loop end at the total", [](vxbank::VxmOpus& m) { m.hasLoop = true; m.loopStart = 10; m.loopEnd = 12000; },
       VX_InvalidFile},
      {"a loop end far past the total",
       [](vxbank::VxmOpus& m) { m.hasLoop = true; m.loopStart = 10; m.loopEnd = 0xFFFFFF00u; }, VX_InvalidFile},
      {"more frames than the packets hold", [](vxbank::VxmOpus& m) { m.totalFrames = 100000; m.hasLoop = true;
                                                                      m.loopStart = 0; m.loopEnd = 99999; },
       VX_InvalidFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made afresh for each case, so one row's edit doesn't carry over into the next.
    vxbank::VxmOpus m;
    m.enc = Encoded(2, 0x3);
    c.edit(m);
    Bytes media = WriteOpusVxm(m);
    InMemory(media);
    EXPECT_EQ(c.result, m_pSrc->StartStream(nullptr, 0));
    // Dropped before media goes out of scope, also after a refused start.
    m_pSrc.reset();
  }
}

TEST_F(VxmOpusSource, CutOrLyingPacketsEndTheVoiceWithoutReadingPastTheMedia) {
  const OpusEncoded& enc = Encoded(2, 0x3);
  struct Case {
    const char* name;
    void (*edit)(vxbank::VxmOpus&);
  } cases[] = {
      {"data cut inside packet 3", [](vxbank::VxmOpus& m) { m.dataBytes = 3 * 100 + 7; }},
      {"a size claiming more than the data", [](vxbank::VxmOpus& m) { m.sizeOverrides = {60000}; }},
      {"a zero size", [](vxbank::VxmOpus& m) { m.sizeOverrides = {(std::uint16_t)m.enc.packets[0].size(), 0}; }},
      {"a size cutting a packet short", [](vxbank::VxmOpus& m) { m.sizeOverrides = {1}; }},
      {"more frames than the packets hold", [](vxbank::VxmOpus& m) { m.totalFrames = 100000; }},
  };
  for (const Case& c : cases) {
    for (bool bStreamed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bStreamed ? ", streamed" : ", in memory"));
      vxbank::VxmOpus m;
      m.enc = enc;
      // Applied after enc is set, because the zero-size row reads the true size of packet 0 in
      // order to leave that packet intact and spoil the second one.
      c.edit(m);
      Bytes media = WriteOpusVxm(m);
      if (bStreamed)
        Streamed(media);
      else
        InMemory(media);
      // The codec may notice the damage at the start or during playback, so both are accepted.
      // What is ruled out is a voice that doesn't finish: Pull would then return VX_DataReady,
      // which matches neither allowed result.
      const VXRESULT eStart = m_pSrc->StartStream(nullptr, 0);
      if (eStart == VX_Success) {
        std::vector<float> got;
        const VXRESULT e = Pull(got);
        EXPECT_TRUE(e == VX_NoMoreData || e == VX_Fail) << e;
        // 100000 stereo frames is the largest total that a row claims, so it bounds the output of
        // them all.
        EXPECT_LE(got.size(), 100000u * 2);
      } else {
        // A start that fails has to settle on a refusal; a result that still waits for the format
        // is not accepted.
        EXPECT_NE(VX_FormatNotReady, eStart);
      }
      m_pSrc.reset();
    }
  }
}

TEST_F(VxmOpusSource, AFileCutAnywhereIsRefusedOrEnds) {
  vxbank::VxmOpus m;
  m.enc = Encoded(1, 0x4, 3000);
  const Bytes whole = WriteOpusVxm(m);
  // Tries each cut length in the first 200 bytes, then every 97th, which keeps the run short. The
  // complete file is not among the cuts. Length 0 passes an empty vector, whose data() may be
  // null.
  for (size_t cut = 0; cut < whole.size(); cut += (cut < 200 ? 1 : 97)) {
    SCOPED_TRACE(cut);
    // A separate vector of exactly the cut length, so a read past the end leaves the allocation
    // and a memory checker can see it; a shorter size over the whole file would hide it.
    Bytes media(whole.begin(), whole.begin() + cut);
    InMemory(media);
    const VXRESULT e = m_pSrc->StartStream(nullptr, 0);
    if (e == VX_Success) {
      std::vector<float> got;
      const VXRESULT r = Pull(got);
      EXPECT_TRUE(r == VX_NoMoreData || r == VX_Fail);
    }
    m_pSrc.reset();
  }
}

// ---- Virtual voices ----

TEST_F(VxmOpusSource, AVirtualVoiceGivesItsDecoderBackAndRestartsWhereItWas) {
  const OpusEncoded& enc = Encoded(2, 0x3);
  vxbank::VxmOpus m;
  m.enc = enc;
  Bytes media = WriteOpusVxm(m);
  InMemory(media);
  ASSERT_EQ(VX_Success, m_pSrc->StartStream(nullptr, 0));
  std::vector<float> got;
  // Stops with the voice in mid-play. With a pre-skip of 312 the buffers are 648, 960 and 960, so
  // 2568 frames are delivered rather than 2000.
  Pull(got, 2000);
  const VxUInt32 uAt = m_pSrc->GetPosition().uCurSample;
  m_pSrc->VirtualOn(VxVirtualQueueBehavior_FromElapsedTime);
  // The decoder is given up while the voice is virtual, so its state is lost and VirtualOff has to
  // rebuild it by the same pre-roll rule as a seek.
  EXPECT_FALSE(Codec()->HasDecoder());
  ASSERT_EQ(VX_Success, m_pSrc->VirtualOff(VxVirtualQueueBehavior_FromElapsedTime, false));
  EXPECT_TRUE(Codec()->HasDecoder());
  EXPECT_EQ(uAt, m_pSrc->GetPosition().uCurSample);
  std::vector<float> rest;
  EXPECT_EQ(VX_NoMoreData, Pull(rest));
  VxUInt32 uPacket = 0, uDiscard = 0;
  // For a position of 2568 and a pre-skip of 312, f is 2880: packet 3 with nothing to discard.
  // Going back for the pre-roll ends at packet 0 with 2880 frames to discard.
  CVxCodecVxmOpus::PacketForFrame(uAt, enc.preSkip, 960, uPacket, uDiscard);
  ExpectSame(vxtest::DecodeFromPacket(enc, uPacket, uDiscard, 12000 - uAt), rest);
}

TEST(VxmOpusMemory, EveryAllocationFailureOfInitIsAResultAndLeavesNothing) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  vxbank::VxmOpus m;
  m.enc = Encoded(2, 0x3);
  Bytes media = WriteOpusVxm(m);
  VX::SrcMedia::Header h;
  ASSERT_EQ(VX_Success, vxtest::ParseHeader(media, h));
  IVxSrcMediaCodec::InitialCodecState st{{0.0f, 0}, 1};
  bool bSucceeded = false;
  // Fails the first allocation of Init, then the second, and so on, until Init finishes without
  // reaching the armed call. Each turn thus covers one failure point, with a new codec and
  // counters reset.
  for (std::uint32_t call = 1; call < 20 && !bSucceeded; ++call) {
    SCOPED_TRACE(call);
    CVxCodecVxmOpus codec;
    VX::SrcMedia::CodecInfo info;
    vxtest::FailingMemHooks::Reset();
    vxtest::FailingMemHooks::FailOnCall(call);
    const VXRESULT e = codec.Init(h, info, st).eResult;
    const bool bFailed = vxtest::FailingMemHooks::FailedCalls() > 0;
    vxtest::FailingMemHooks::Disarm();
    // FailedCalls tells whether Init got as far as the armed allocation. If it did, the failure
    // must come back as a result and no decoder may remain.
    if (bFailed) {
      EXPECT_EQ(VX_InsufficientMemory, e);
      EXPECT_FALSE(codec.HasDecoder());
    } else {
      EXPECT_EQ(VX_Success, e);
      bSucceeded = true;
    }
    // Term runs after failed and successful inits alike, so it must cope with a codec that is only
    // partly set up.
    codec.Term();
    // Allocations that succeeded must equal frees of real pointers. Failed calls gave out nothing
    // and null frees return nothing, so both are subtracted.
    EXPECT_EQ(vxtest::FailingMemHooks::AllocCalls() - vxtest::FailingMemHooks::FailedCalls(),
              vxtest::FailingMemHooks::FreeCalls() - vxtest::FailingMemHooks::NullFreeCalls());
  }
  // Without this the loop could run out at call 19 with each Init failing, and the success path
  // would go untested.
  EXPECT_TRUE(bSucceeded);
}

// ---- Whole-file decoding ----

TEST(VxmOpusSamples, FloatsBecome16BitTimes32767ClampedAndTruncated) {
  // 0.5 * 32767 is 16383.5 and becomes 16383; -0.5 becomes -16383, so the cut is toward zero and
  // not downward. The scale maps -1.0 to -32767; -32768 is reached by clamping, as for -2.0.
  struct Case {
    float in;
    VxInt16 out;
  } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {2.0f, 32767}, {-2.0f, -32768}, {0.5f, 16383}, {-0.5f, -16383}, {0.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.out, VX::Opus::FloatToPcm16(c.in)) << c.in;
}

TEST(VxmOpusFile, AWholeFileDecodesToTruncated16BitSamplesAndZeroesTheRest) {
  vxtest::ScopedMemoryMgr mem;
  const OpusEncoded& enc = Encoded(2, 0x3);
  vxbank::VxmOpus m;
  m.enc = enc;
  Bytes media = WriteOpusVxm(m);
  const std::vector<float> ref = vxtest::OpReadFloatReference(enc);
  // Room for 1000 frames more than the media holds, and guard bytes after.
  const VxUInt32 uCapacity = (12000u + 1000u) * 4u;
  // Filled with 0xAA so that three states can be told apart: decoded samples, zeroes written by
  // the decoder, and bytes it didn't touch.
  std::vector<VxUInt8> out(uCapacity + 64, 0xAA);
  CVxFileCodecVxmOpus codec;
  VxUInt32 uWritten = 0;
  ASSERT_EQ(VX_Success, codec.DecodeFile(out.data(), uCapacity, media.data(), (VxUInt32)media.size(), uWritten));
  // The count written covers the zeroed tail too, so it can't be used to learn how long the media
  // is.
  EXPECT_EQ(uCapacity, uWritten);
  const VxInt16* p = reinterpret_cast<const VxInt16*>(out.data());
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(VX::Opus::FloatToPcm16(ref[i]), p[i]) << i;
  for (size_t i = ref.size(); i < uCapacity / 2; ++i) ASSERT_EQ(0, p[i]) << "stale output at " << i;
  for (size_t i = uCapacity; i < out.size(); ++i) ASSERT_EQ(0xAA, out[i]) << "written past the output";

  // An output smaller than the media: filled, not overrun.
  std::vector<VxUInt8> small(4000 + 64, 0xAA);
  // 4000 bytes take the first 1000 frames. Output that is too small is a success with a truncated
  // decode, not an error.
  ASSERT_EQ(VX_Success, codec.DecodeFile(small.data(), 4000, media.data(), (VxUInt32)media.size(), uWritten));
  for (size_t i = 4000; i < small.size(); ++i) ASSERT_EQ(0xAA, small[i]);
  // A broken record.
  vxbank::VxmOpus bad = m;
  bad.family = 1;
  Bytes badMedia = WriteOpusVxm(bad);
  EXPECT_EQ(VX_InvalidFile, codec.DecodeFile(out.data(), uCapacity, badMedia.data(), (VxUInt32)badMedia.size(), uWritten));
}

// ---- Registration and hooks ----

TEST(OpusRegistration, TheListStartsWithCodec20ThenCodec19) {
  ASSERT_NE(nullptr, g_pVXPluginList);
  const VX::PluginRegistration* p = g_pVXPluginList;
  // Records linked after ours (this program's own) may come first; ours are adjacent, 20 first.
  while (p && !(p->m_eType == VxPluginTypeCodec && p->m_ulPluginID == 20)) p = p->m_pNext;
  ASSERT_NE(nullptr, p);
  // Compared by address: another record with the same type and ID would satisfy the search above
  // but not this check.
  EXPECT_EQ(&VxVxmOpusDecoderRegistration, p);
  EXPECT_EQ(0u, p->m_ulCompanyID);
  EXPECT_EQ(&CreateVxSrcMediaVxmOpus, p->m_CodecDescriptor.pBankSrcCreateFunc);
  EXPECT_EQ(&CreateVxFileCodecOpus, p->m_CodecDescriptor.pFileDecoderCreator);
  // Stops the test before the next lines read through the pointer, should codec 20 be last in the
  // list.
  ASSERT_NE(nullptr, p->m_pNext);
  EXPECT_EQ(&VxOggOpusDecoderRegistration, p->m_pNext);
  EXPECT_EQ(19u, p->m_pNext->m_ulPluginID);
  EXPECT_EQ(&CreateOpusFileCodec, p->m_pNext->m_CodecDescriptor.pFileDecoderCreator);
}

TEST(OpusAlloc, TheHooksServeThroughTheMemoryManager) {
  vxtest::ScopedMemoryMgr mem;
  unsigned char* p = static_cast<unsigned char*>(VX_calloc(4, 8));
  ASSERT_NE(nullptr, p);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(0, p[i]);
  // The block may move when it grows, so the old pointer is replaced by the returned one.
  p = static_cast<unsigned char*>(VX_realloc(p, 64));
  ASSERT_NE(nullptr, p);
  VX_free(p);
  VX_free(nullptr);
  EXPECT_EQ(nullptr, VX_calloc((size_t)-1 / 2, 4));  // the product overflows
}

TEST(OggOpusFile, AWholeOggOpusFileDecodesInStandardChannelOrder) {
  vxtest::ScopedMemoryMgr mem;
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::uint32_t mask;
    // Slot in the interleaved 16-bit frame of each channel of the decoded (stream-order) frame.
    std::vector<std::uint32_t> slots;
  } cases[] = {
      {"mono", 1, 0x4, {0}},
      {"stereo", 2, 0x3, {0, 1}},
      // Vorbis order L C R SL SR LFE into mask order L R C LFE SL SR.
      {"5.1", 6, 0x60F, {0, 2, 1, 4, 5, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OggOpusMedia m;
    m.enc = Encoded(c.channels, c.mask, 6000);
    Bytes media = WriteOggOpusVxm(m);
    const std::vector<float> ref = vxtest::OpReadFloatReference(m.enc);
    ASSERT_EQ(6000u * c.channels, ref.size());
    // Two bytes per sample, plus an excess that has to come back zeroed.
    const VxUInt32 uCapacity = 6000u * c.channels * 2u + 100;  // 100 bytes more than the media
    std::vector<VxUInt8> out(uCapacity + 16, 0xAA);
    CVxOpusFileCodec codec;
    VxUInt32 uWritten = 0;
    ASSERT_EQ(VX_Success, codec.DecodeFile(out.data(), uCapacity, media.data(), (VxUInt32)media.size(), uWritten));
    EXPECT_EQ(uCapacity, uWritten);
    const VxInt16* p = reinterpret_cast<const VxInt16*>(out.data());
    // The reference is in stream order, the output in mask order. In 5.1, channel 1 of frame 2 is
    // ref[13] and must appear at p[14], the centre's slot 2.
    for (size_t f = 0; f < 6000; ++f)
      for (std::uint32_t ch = 0; ch < c.channels; ++ch)
        ASSERT_EQ(VX::Opus::FloatToPcm16(ref[f * c.channels + ch]), p[f * c.channels + c.slots[ch]]) << f << "/" << ch;
    for (size_t i = 6000u * c.channels * 2u; i < uCapacity; ++i) ASSERT_EQ(0, out[i]);
    for (size_t i = uCapacity; i < out.size(); ++i) ASSERT_EQ(0xAA, out[i]);
  }
  // Not Ogg Opus, or a cut record.
  vxbank::VxmOpus vxm;
  vxm.enc = Encoded(1, 0x4);
  // Packets in the vxm form, without Ogg pages: the Ogg decoder has to refuse them instead of
  // searching for a stream.
  Bytes notOgg = WriteOpusVxm(vxm);
  std::vector<VxUInt8> out(1000);
  VxUInt32 uWritten = 0;
  CVxOpusFileCodec codec;
  EXPECT_EQ(VX_InvalidFile, codec.DecodeFile(out.data(), 1000, notOgg.data(), (VxUInt32)notOgg.size(), uWritten));
  OggOpusMedia cut;
  cut.enc = Encoded(1, 0x4);
  cut.fmtSize = 30;
  Bytes cutMedia = WriteOggOpusVxm(cut);
  EXPECT_EQ(VX_InvalidFile, codec.DecodeFile(out.data(), 1000, cutMedia.data(), (VxUInt32)cutMedia.size(), uWritten));
}

// A source shorter than its data chunk claims is refused by both whole-file decoders before they
// read a packet. The bytes past the size given are the file's own rest, readable: a decoder that
// trusted the chunk would decode them and succeed instead of failing at an unreadable address.
TEST(OpusWholeFile, ASourceShorterThanItsDataChunkIsRefusedAndNothingIsWritten) {
  vxtest::ScopedMemoryMgr mem;
  vxbank::VxmOpus vxm;
  vxm.enc = Encoded(1, 0x4, 3000);
  OggOpusMedia ogg;
  ogg.enc = Encoded(1, 0x4, 3000);
  const Bytes vxmMedia = WriteOpusVxm(vxm), oggMedia = WriteOggOpusVxm(ogg);
  CVxFileCodecVxmOpus vxmCodec;
  CVxOpusFileCodec oggCodec;
  struct Case {
    const char* what;
    // Held through the common interface, so that one table can drive both decoders.
    IVxFileCodec* codec;
    const Bytes* media;
    // Bytes taken off the size passed in, while the buffer stays whole. The halved rows subtract
    // 100 from an unsigned value, so the media must be longer than 200 bytes.
    size_t shortBy;
  };
  const Case cases[] = {
      {"vxm Opus, one byte short", &vxmCodec, &vxmMedia, 1},
      {"vxm Opus, half the packets short", &vxmCodec, &vxmMedia, vxmMedia.size() / 2 - 100},
      {"Ogg Opus, one byte short", &oggCodec, &oggMedia, 1},
      {"Ogg Opus, half the stream short", &oggCodec, &oggMedia, oggMedia.size() / 2 - 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes src = *c.media;
    const VxUInt32 uCapacity = 3000u * 2u;
    std::vector<VxUInt8> out(uCapacity, 0xAA);
    // Starts at a value other than 0, so the check below proves that the decoder cleared it on
    // refusal.
    VxUInt32 uWritten = 7;
    EXPECT_EQ(VX_InvalidFile, c.codec->DecodeFile(out.data(), uCapacity, src.data(), (VxUInt32)(src.size() - c.shortBy), uWritten));
    EXPECT_EQ(0u, uWritten);
    EXPECT_EQ(0, std::count_if(out.begin(), out.end(), [](VxUInt8 b) { return b != 0xAA; })) << "bytes written";
  }
}

TEST(OggOpusFile, AnOutputSmallerThanTheStreamIsFilledAndNeverWrittenPast) {
  vxtest::ScopedMemoryMgr mem;
  for (std::uint16_t channels : {1, 2}) {
    SCOPED_TRACE(channels);
    OggOpusMedia m;
    m.enc = Encoded(channels, channels == 1 ? 0x4 : 0x3, 6000);
    Bytes media = WriteOggOpusVxm(m);
    const std::vector<float> ref = vxtest::OpReadFloatReference(m.enc);
    // 1000 frames and a half: less than one of opusfile's batches.
    const VxUInt32 uCapacity = 1000u * channels * 2u + channels;
    // The guard area is large because a decoder that wrote a full batch would overrun by far more
    // than a few bytes; the damage then stays in the vector, where the last loop finds it.
    std::vector<VxUInt8> out(uCapacity + 4096, 0xAA);
    CVxOpusFileCodec codec;
    VxUInt32 uWritten = 0;
    ASSERT_EQ(VX_Success, codec.DecodeFile(out.data(), uCapacity, media.data(), (VxUInt32)media.size(), uWritten));
    EXPECT_EQ(uCapacity, uWritten);
    const VxInt16* p = reinterpret_cast<const VxInt16*>(out.data());
    for (size_t i = 0; i < 1000u * channels; ++i) ASSERT_EQ(VX::Opus::FloatToPcm16(ref[i]), p[i]) << i;
    // The trailing half frame is zeroed and not given part of a sample or one channel of a frame,
    // though it counts in uWritten.
    for (size_t i = 1000u * channels * 2u; i < uCapacity; ++i) ASSERT_EQ(0, out[i]) << i;
    for (size_t i = uCapacity; i < out.size(); ++i) ASSERT_EQ(0xAA, out[i]) << i;
  }
}
