#include "vxbank/VxbOpusWriter.h"

#include <ogg/ogg.h>
#include <opus_multistream.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/VxChannelConfig.h"
#include "lower/VxAudioBuffer.h"

namespace vxbank {

namespace {

[[noreturn]] void Fail(const char* in_what, int in_err) {
  std::fprintf(stderr, "vxbank: Opus %s failed (%d)\n", in_what, in_err);
  std::abort();
}

// The engine's layout rules, as the media record states them.
void ChooseLayout(OpusEncoded& io_enc) {
  const std::uint32_t m = io_enc.channelMask;
  io_enc.family = 255;
  io_enc.coupled = 0;
  if (m == 0x4 || m == 0x3) {
    io_enc.family = 0;
    io_enc.coupled = m == 0x3 ? 1 : 0;
  } else if (m == 0x7 || m == 0x603 || m == 0x607 || m == 0x60F || m == 0x63F) {
    io_enc.family = 1;
    io_enc.coupled = m == 0x7 ? 1 : m == 0x63F ? 3 : 2;
  }
  io_enc.streams = (std::uint8_t)(io_enc.channels - io_enc.coupled);
}

std::uint32_t ChannelWord(const OpusEncoded& in_enc) { return ChannelWordOf(in_enc.channelMask, in_enc.channels); }

std::int64_t Or(std::int64_t in_value, std::int64_t in_default) { return in_value >= 0 ? in_value : in_default; }

}  // namespace

std::vector<float> SineSignal(std::uint32_t in_frames, std::uint16_t in_channels, double in_freq, double in_amplitude) {
  std::vector<float> s((std::size_t)in_frames * in_channels);
  for (std::uint32_t i = 0; i < in_frames; ++i)
    for (std::uint16_t c = 0; c < in_channels; ++c)
      s[(std::size_t)i * in_channels + c] =
          (float)(in_amplitude * std::sin(2.0 * M_PI * in_freq * (1.0 + c / 8.0) * i / 48000.0));
  return s;
}

OpusEncoded EncodeOpus(const std::vector<float>& in_interleaved, std::uint16_t in_channels, std::uint32_t in_mask,
                       std::uint16_t in_frameSize, std::int32_t in_bitrate) {
  OpusEncoded enc;
  enc.channels = in_channels;
  enc.channelMask = in_mask;
  enc.frameSize = in_frameSize;
  enc.totalFrames = (std::uint32_t)(in_interleaved.size() / in_channels);
  ChooseLayout(enc);
  int err = 0;
  OpusMSEncoder* pEnc = nullptr;
  std::vector<float> input = in_interleaved;
  if (enc.family == 1) {
    int streams = 0, coupled = 0;
    pEnc = opus_multistream_surround_encoder_create(48000, in_channels, 1, &streams, &coupled, enc.mapping,
                                                    OPUS_APPLICATION_AUDIO, &err);
    if (!pEnc) Fail("surround encoder", err);
    if (streams != enc.streams || coupled != enc.coupled) Fail("surround layout", streams * 16 + coupled);
    // The encoder takes Vorbis channel order: standard channel s is the Vorbis channel whose
    // pipeline index is s's.
    VxChannelConfig cfg;
    cfg.SetStandard(in_mask);
    for (std::uint32_t f = 0; f < enc.totalFrames; ++f)
      for (std::uint32_t v = 0; v < in_channels; ++v) {
        const std::uint32_t p = VxVorbisChannelMappingFunc(cfg, v);
        std::uint32_t s = 0;
        while (VxAudioBuffer::StandardToPipelineIndex(cfg, s) != p) ++s;
        input[(std::size_t)f * in_channels + v] = in_interleaved[(std::size_t)f * in_channels + s];
      }
  } else {
    for (int i = 0; i < 255; ++i) enc.mapping[i] = i < in_channels ? (std::uint8_t)i : 255;
    pEnc = opus_multistream_encoder_create(48000, in_channels, enc.streams, enc.coupled, enc.mapping,
                                           OPUS_APPLICATION_AUDIO, &err);
    if (!pEnc) Fail("encoder", err);
  }
  if (in_bitrate > 0) opus_multistream_encoder_ctl(pEnc, OPUS_SET_BITRATE(in_bitrate));
  opus_int32 lookahead = 0;
  opus_multistream_encoder_ctl(pEnc, OPUS_GET_LOOKAHEAD(&lookahead));
  enc.preSkip = (std::uint16_t)lookahead;
  // The decoder's first pre-skip frames are the encoder's delay: feed that many more (silence).
  const std::uint32_t uNeeded = enc.totalFrames + enc.preSkip;
  const std::uint32_t uPackets = (uNeeded + in_frameSize - 1) / in_frameSize;
  input.resize((std::size_t)uPackets * in_frameSize * in_channels, 0.0f);
  std::vector<unsigned char> out(1275 * 3 * (std::size_t)enc.streams + 64);
  for (std::uint32_t p = 0; p < uPackets; ++p) {
    const int n = opus_multistream_encode_float(pEnc, input.data() + (std::size_t)p * in_frameSize * in_channels,
                                                in_frameSize, out.data(), (opus_int32)out.size());
    if (n <= 0) Fail("encode", n);
    enc.packets.emplace_back(out.begin(), out.begin() + n);
  }
  opus_multistream_encoder_destroy(pEnc);
  return enc;
}

Bytes OpusVxmFmtPayload(const VxmOpus& m) {
  ByteWriter w;
  w.u16(m.formatTag)
      .u16((std::uint16_t)Or(m.channels, m.enc.channels))
      .u32(m.sampleRate)
      .u32(16000)
      .u16(0)
      .u16(0)
      .u16(14)
      .u16((std::uint16_t)Or(m.framesPerPacket, m.enc.frameSize))
      .u32((std::uint32_t)Or(m.channelWord, ChannelWord(m.enc)))
      .u32((std::uint32_t)Or(m.totalFrames, m.enc.totalFrames))
      .u32((std::uint32_t)Or(m.seekEntries, (std::int64_t)m.enc.packets.size()))
      .u16((std::uint16_t)Or(m.preSkip, m.enc.preSkip))
      .u8(m.version)
      .u8((std::uint8_t)Or(m.family, m.enc.family));
  Bytes b = w.bytes();
  b.resize(m.fmtSize < b.size() ? m.fmtSize : b.size());
  return b;
}

Bytes WriteOpusVxm(const VxmOpus& m) {
  ByteWriter table;
  Bytes data;
  for (std::size_t i = 0; i < m.enc.packets.size(); ++i) {
    const std::uint16_t uSize = i < m.sizeOverrides.size() ? m.sizeOverrides[i] : (std::uint16_t)m.enc.packets[i].size();
    table.u16(uSize);
    data.insert(data.end(), m.enc.packets[i].begin(), m.enc.packets[i].end());
  }
  Bytes seek = table.bytes();
  if (m.seekChunkBytes >= 0) seek.resize((std::size_t)m.seekChunkBytes, 0);
  if (m.dataBytes >= 0 && (std::size_t)m.dataBytes < data.size()) data.resize((std::size_t)m.dataBytes);
  RiffBuilder b;
  b.chunk("fmt ", OpusVxmFmtPayload(m));
  if (!m.markers.empty()) b.chunk("cue ", CuePayload(m.markers));
  if (m.hasLoop) b.chunk("smpl", SmplPayload(m.loopStart, m.loopEnd));
  b.chunk("seek", seek);
  b.alignNextPayload();
  b.chunk("data", data);
  return b.finish();
}

Bytes WriteOggOpusStream(const OpusEncoded& in_enc, std::uint32_t in_packetsPerPage, std::uint32_t* out_lastPageOffset,
                         std::uint64_t* out_lastGranule, std::uint32_t in_serial) {
  Bytes out;
  ogg_stream_state os;
  ogg_stream_init(&os, (int)in_serial);
  std::uint32_t uLastPage = 0;
  auto emit = [&](bool in_bFlush) {
    ogg_page pg;
    while (in_bFlush ? ogg_stream_flush(&os, &pg) : ogg_stream_pageout(&os, &pg)) {
      uLastPage = (std::uint32_t)out.size();
      out.insert(out.end(), pg.header, pg.header + pg.header_len);
      out.insert(out.end(), pg.body, pg.body + pg.body_len);
    }
  };
  ByteWriter head;
  head.raw("OpusHead", 8).u8(1).u8((std::uint8_t)in_enc.channels).u16(in_enc.preSkip).u32(48000).u16(0).u8(in_enc.family);
  if (in_enc.family != 0) {
    head.u8(in_enc.streams).u8(in_enc.coupled);
    for (std::uint16_t c = 0; c < in_enc.channels; ++c) head.u8(in_enc.mapping[c]);
  }
  ByteWriter tags;
  tags.raw("OpusTags", 8).u32(6).raw("vxbank", 6).u32(0);
  ogg_int64_t packetno = 0;
  auto put = [&](Bytes& in_b, bool in_bos, bool in_eos, ogg_int64_t in_granule) {
    ogg_packet op;
    op.packet = in_b.data();
    op.bytes = (long)in_b.size();
    op.b_o_s = in_bos;
    op.e_o_s = in_eos;
    op.granulepos = in_granule;
    op.packetno = packetno++;
    ogg_stream_packetin(&os, &op);
  };
  put(head.bytes(), true, false, 0);
  emit(true);
  put(tags.bytes(), false, false, 0);
  emit(true);
  const std::uint64_t uEndGranule = (std::uint64_t)in_enc.preSkip + in_enc.totalFrames;
  std::uint64_t uGranule = 0;
  for (std::size_t i = 0; i < in_enc.packets.size(); ++i) {
    const bool bLast = i + 1 == in_enc.packets.size();
    uGranule += in_enc.frameSize;
    Bytes pkt = in_enc.packets[i];
    put(pkt, false, bLast, (ogg_int64_t)(bLast ? uEndGranule : uGranule));
    if (bLast || (i + 1) % in_packetsPerPage == 0) emit(true);
  }
  ogg_stream_clear(&os);
  if (out_lastPageOffset) *out_lastPageOffset = uLastPage;
  if (out_lastGranule) *out_lastGranule = uEndGranule;
  return out;
}

Bytes WriteOggOpusVxm(const OggOpusMedia& m) {
  std::uint32_t uLastPage = 0;
  std::uint64_t uLastGranule = 0;
  Bytes stream = WriteOggOpusStream(m.enc, m.packetsPerPage, &uLastPage, &uLastGranule);
  if (m.dataBytes >= 0 && (std::size_t)m.dataBytes < stream.size()) stream.resize((std::size_t)m.dataBytes);
  ByteWriter w;
  w.u16(0x3040).u16(m.enc.channels).u32(48000).u32(16000).u16(0).u16(0).u16(14).u16(0).u32(ChannelWord(m.enc))
      .u32(m.enc.totalFrames).u32(uLastPage).u32((std::uint32_t)uLastGranule);
  Bytes fmt = w.bytes();
  fmt.resize(m.fmtSize < fmt.size() ? m.fmtSize : fmt.size());
  RiffBuilder b;
  b.chunk("fmt ", fmt);
  if (m.hasLoop) b.chunk("smpl", SmplPayload(m.loopStart, m.loopEnd));
  b.alignNextPayload();
  b.chunk("data", stream);
  return b.finish();
}

}  // namespace vxbank
