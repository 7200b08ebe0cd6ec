#include "vxbank/VxbVorbisWriter.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/VxChannelConfig.h"
#include "vxbank/VorbisPack.h"

#if defined(__SANITIZE_ADDRESS__)
#define VXBANK_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VXBANK_LSAN 1
#endif
#endif
#if defined(VXBANK_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace vxbank {

namespace {

[[noreturn]] void Fail(const char* in_what, int in_err) {
  std::fprintf(stderr, "vxbank: Vorbis %s failed (%d)\n", in_what, in_err);
  std::abort();
}

Bytes PacketBytes(const ogg_packet& in_op) { return Bytes(in_op.packet, in_op.packet + in_op.bytes); }

std::uint32_t ChannelWord(const VorbisEncoded& in_enc) { return ChannelWordOf(in_enc.channelMask, in_enc.channels); }

std::int64_t Or(std::int64_t in_v, std::int64_t in_default) { return in_v >= 0 ? in_v : in_default; }

}  // namespace

VorbisEncoded EncodeVorbis(const std::vector<float>& in_interleaved, std::uint16_t in_channels, std::uint32_t in_rate,
                           float in_quality, std::uint32_t in_mask) {
  VorbisEncoded enc;
  enc.channels = in_channels;
  enc.channelMask = in_mask;
  enc.rate = in_rate;
  vorbis_info vi;
  vorbis_info_init(&vi);
#if defined(VXBANK_LSAN)
  // libvorbisenc's set-up for some layouts leaves a block it never frees: the library's leak,
  // kept out of the sanitizer's leak check.
  __lsan::ScopedDisabler encoderLeaks;
#endif
  int err = vorbis_encode_init_vbr(&vi, in_channels, (long)in_rate, in_quality);
  if (err) Fail("encoder set-up", err);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "vxbank");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_packet id, comment, setup;
  vorbis_analysis_headerout(&vd, &vc, &id, &comment, &setup);
  enc.idHeader = PacketBytes(id);
  enc.commentHeader = PacketBytes(comment);
  enc.setupHeader = PacketBytes(setup);

  const std::uint32_t uFrames = in_channels ? (std::uint32_t)(in_interleaved.size() / in_channels) : 0;
  const std::uint32_t kChunk = 1024;
  auto drain = [&]() {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        enc.packets.push_back(PacketBytes(op));
        enc.granules.push_back(op.granulepos);
      }
    }
  };
  for (std::uint32_t at = 0; at < uFrames; at += kChunk) {
    const std::uint32_t n = uFrames - at < kChunk ? uFrames - at : kChunk;
    float** ppBuf = vorbis_analysis_buffer(&vd, (int)n);
    for (std::uint32_t i = 0; i < n; ++i)
      for (std::uint16_t c = 0; c < in_channels; ++c) ppBuf[c][i] = in_interleaved[(size_t)(at + i) * in_channels + c];
    vorbis_analysis_wrote(&vd, (int)n);
    drain();
  }
  vorbis_analysis_wrote(&vd, 0);
  drain();
  enc.totalFrames = enc.granules.empty() ? 0 : (std::uint32_t)enc.granules.back();
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return enc;
}

Bytes WriteOggVorbisStream(const VorbisEncoded& in_enc, std::uint32_t in_packetsPerPage) {
  Bytes out;
  ogg_stream_state os;
  ogg_stream_init(&os, 0x56584F56);
  auto emit = [&](bool in_bFlush) {
    ogg_page pg;
    while (in_bFlush ? ogg_stream_flush(&os, &pg) : ogg_stream_pageout(&os, &pg)) {
      out.insert(out.end(), pg.header, pg.header + pg.header_len);
      out.insert(out.end(), pg.body, pg.body + pg.body_len);
    }
  };
  ogg_int64_t packetno = 0;
  auto put = [&](const Bytes& in_b, bool in_bos, bool in_eos, ogg_int64_t in_granule) {
    ogg_packet op;
    op.packet = const_cast<unsigned char*>(in_b.data());
    op.bytes = (long)in_b.size();
    op.b_o_s = in_bos;
    op.e_o_s = in_eos;
    op.granulepos = in_granule;
    op.packetno = packetno++;
    ogg_stream_packetin(&os, &op);
  };
  put(in_enc.idHeader, true, false, 0);
  emit(true);
  put(in_enc.commentHeader, false, false, 0);
  put(in_enc.setupHeader, false, false, 0);
  emit(true);
  for (size_t i = 0; i < in_enc.packets.size(); ++i) {
    const bool bLast = i + 1 == in_enc.packets.size();
    put(in_enc.packets[i], false, bLast, i < in_enc.granules.size() ? in_enc.granules[i] : -1);
    if (bLast || (i + 1) % in_packetsPerPage == 0) emit(true);
  }
  ogg_stream_clear(&os);
  return out;
}

bool ReadOggVorbisStream(const Bytes& in_ogg, VorbisEncoded& out_enc, std::string& out_err) {
  out_enc = VorbisEncoded();
  ogg_sync_state oy;
  ogg_sync_init(&oy);
  char* pBuf = ogg_sync_buffer(&oy, (long)in_ogg.size());
  if (!in_ogg.empty()) std::memcpy(pBuf, in_ogg.data(), in_ogg.size());
  ogg_sync_wrote(&oy, (long)in_ogg.size());
  ogg_stream_state os;
  bool bStream = false;
  int serial = 0;
  std::vector<Bytes> packets;
  std::vector<std::int64_t> granules;
  ogg_page pg;
  bool bOk = true;
  while (ogg_sync_pageout(&oy, &pg) == 1) {
    if (!bStream) {
      serial = ogg_page_serialno(&pg);
      ogg_stream_init(&os, serial);
      bStream = true;
    } else if (ogg_page_serialno(&pg) != serial) {
      out_err = "more than one logical stream";
      bOk = false;
      break;
    }
    ogg_stream_pagein(&os, &pg);
    ogg_packet op;
    int r;
    while ((r = ogg_stream_packetout(&os, &op)) != 0) {
      if (r < 0) continue;  // a gap: what follows still decodes
      packets.push_back(PacketBytes(op));
      granules.push_back(op.granulepos);
    }
  }
  if (bStream) ogg_stream_clear(&os);
  ogg_sync_clear(&oy);
  if (!bOk) return false;
  if (packets.size() < 3) {
    out_err = "not an Ogg Vorbis stream (fewer than three packets)";
    return false;
  }
  VorbisIdInfo id;
  if (!ParseVorbisIdHeader(packets[0].data(), packets[0].size(), id, out_err)) return false;
  if (packets[1].size() < 7 || packets[1][0] != 3 || packets[2].size() < 7 || packets[2][0] != 5) {
    out_err = "not an Ogg Vorbis stream (comment or setup header missing)";
    return false;
  }
  // The engine plays the speaker layouts of mono to 7.1, as vxbank takes them from WAVE files;
  // a stream of more channels would build and then play as nothing.
  static const std::uint32_t kMasks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
  if (id.channels == 0 || id.channels > 8) {
    out_err = std::to_string(id.channels) + " channels: vxbank imports 1 to 8 (mono to 7.1)";
    return false;
  }
  out_enc.channels = (std::uint16_t)id.channels;
  out_enc.rate = id.rate;
  out_enc.channelMask = kMasks[id.channels];
  out_enc.idHeader = packets[0];
  out_enc.commentHeader = packets[1];
  out_enc.setupHeader = packets[2];
  out_enc.packets.assign(packets.begin() + 3, packets.end());
  out_enc.granules.assign(granules.begin() + 3, granules.end());
  std::int64_t last = -1;
  for (std::int64_t g : out_enc.granules)
    if (g >= 0) last = g;
  if (last < 0 || last > 0xFFFFFFFFll) {
    out_err = "no usable granule position";
    return false;
  }
  out_enc.totalFrames = (std::uint32_t)last;
  return true;
}

std::vector<float> SweepSignal(std::uint32_t in_frames, std::uint16_t in_channels, std::uint32_t in_rate, double in_f0,
                               double in_f1, double in_amplitude) {
  std::vector<float> out((size_t)in_frames * in_channels);
  const double kPi = 3.14159265358979323846;
  const double T = (double)in_frames / in_rate;
  const double k = std::log(in_f1 / in_f0);
  for (std::uint16_t c = 0; c < in_channels; ++c) {
    const double f0 = in_f0 * (1.0 + c / 16.0);
    for (std::uint32_t i = 0; i < in_frames; ++i) {
      const double t = (double)i / in_rate;
      const double phase = 2 * kPi * f0 * T / k * (std::exp(k * t / T) - 1.0);
      out[(size_t)i * in_channels + c] = (float)(in_amplitude * std::sin(phase));
    }
  }
  return out;
}

std::vector<float> NoiseSignal(std::uint32_t in_frames, std::uint16_t in_channels, double in_amplitude,
                               std::uint32_t in_seed) {
  std::vector<float> out((size_t)in_frames * in_channels);
  std::uint32_t s = in_seed ? in_seed : 1;
  for (float& v : out) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    v = (float)(in_amplitude * ((double)s / 4294967296.0 * 2.0 - 1.0));
  }
  return out;
}

std::vector<float> ChordSignal(std::uint32_t in_frames, std::uint16_t in_channels, std::uint32_t in_rate, double in_root,
                               double in_amplitude) {
  std::vector<float> out((size_t)in_frames * in_channels);
  const double kPi = 3.14159265358979323846;
  const double ratios[3] = {1.0, 1.259921, 1.498307};
  for (std::uint16_t c = 0; c < in_channels; ++c)
    for (std::uint32_t i = 0; i < in_frames; ++i) {
      double v = 0;
      for (double r : ratios) v += std::sin(2 * kPi * in_root * r * (1.0 + c / 32.0) * i / in_rate);
      out[(size_t)i * in_channels + c] = (float)(in_amplitude / 3.0 * v);
    }
  return out;
}

std::uint32_t VorbisSetupHash(const Bytes& in_setup, std::uint32_t in_channels, std::uint8_t in_exp0,
                              std::uint8_t in_exp1) {
  // FNV-1a over the packet and the layout it was unpacked for.
  std::uint32_t h = 2166136261u;
  auto mix = [&](std::uint8_t b) {
    h ^= b;
    h *= 16777619u;
  };
  for (std::uint8_t b : in_setup) mix(b);
  mix((std::uint8_t)in_channels);
  mix(in_exp0);
  mix(in_exp1);
  return h;
}

bool WriteVorbisVxm(const VorbisVxm& m, Bytes& out_file, std::string& out_err, VorbisVxmLayout* out_layout) {
  VorbisIdInfo id;
  if (!ParseVorbisIdHeader(m.enc.idHeader.data(), m.enc.idHeader.size(), id, out_err)) return false;
  VorbisRepacked rep;
  if (!RepackVorbisSetup(id, m.enc.setupHeader.data(), m.enc.setupHeader.size(), rep, out_err)) return false;
  const Bytes& setup = m.setupOverride.empty() ? rep.setup : m.setupOverride;
  if (setup.size() > 0xFFFF) {
    out_err = "setup packet larger than 65535 bytes";
    return false;
  }

  // The packets in the decoder's form, and the frames each delivers.
  std::vector<Bytes> packets;
  VorbisPacketFrames pf;
  int prevBlock = -1;
  for (size_t i = 0; i < m.enc.packets.size(); ++i) {
    Bytes p;
    int blockFlag = 0;
    if (!RewriteVorbisAudioPacket(rep, m.enc.packets[i].data(), m.enc.packets[i].size(), p, blockFlag)) {
      out_err = "audio packet " + std::to_string(i) + " is not a packet of this stream";
      return false;
    }
    if (p.empty()) continue;  // decodes to nothing
    if (p.size() > 0xFFFF) {
      out_err = "audio packet " + std::to_string(i) + " larger than 65535 bytes";
      return false;
    }
    const std::uint32_t n = 1u << (blockFlag ? rep.blockExp1 : rep.blockExp0);
    const std::uint32_t f = prevBlock < 0 ? 0 : ((1u << (prevBlock ? rep.blockExp1 : rep.blockExp0)) / 4 + n / 4);
    prevBlock = blockFlag;
    pf.start.push_back(pf.sum);
    pf.frames.push_back(f);
    pf.sum += f;
    packets.push_back(std::move(p));
  }
  const std::uint64_t total = m.enc.totalFrames;
  if (packets.empty() || total == 0 || total > pf.sum || pf.sum - total > 0xFFFF) {
    out_err = "the packets do not cover the stream's length";
    return false;
  }

  // Seek-table groups: a group starting at packet P begins at frame start[P] + frames[P] (the
  // packet a restart decodes first only primes the overlap), so the frames of a group are those
  // of the packets after its first, up to the first of the next group.
  std::vector<size_t> groupFirst = {0};
  {
    std::uint64_t groupStart = 0;
    for (size_t k = 1; k < packets.size(); ++k) {
      const std::uint64_t at = pf.start[k] + pf.frames[k];  // a group starting at k would start here
      if (at - groupStart >= m.framesPerGroup && at <= total) {
        groupFirst.push_back(k);
        groupStart = at;
      }
    }
  }
  auto groupStartFrame = [&](size_t g) -> std::uint64_t {
    return g == 0 ? 0 : pf.start[groupFirst[g]] + pf.frames[groupFirst[g]];
  };
  const std::uint32_t seekSize = m.seekTable ? (std::uint32_t)(groupFirst.size() * 4) : 0;

  // The data chunk: seek table, setup packet, packets.
  ByteWriter body;
  std::vector<std::uint32_t> offsets;
  body.u16((std::uint16_t)setup.size()).raw(setup);
  std::uint16_t maxSize = 0;
  for (const Bytes& p : packets) {
    offsets.push_back(seekSize + (std::uint32_t)body.size());
    body.u16((std::uint16_t)p.size()).raw(p);
    if (p.size() > maxSize) maxSize = (std::uint16_t)p.size();
  }
  const std::uint32_t bodyEnd = seekSize + (std::uint32_t)body.size();
  ByteWriter table;
  for (size_t g = 0; g < groupFirst.size(); ++g) {
    const bool bLast = g + 1 == groupFirst.size();
    const std::uint64_t frames = (bLast ? total : groupStartFrame(g + 1)) - groupStartFrame(g);
    const std::uint32_t from = g == 0 ? seekSize : offsets[groupFirst[g]];
    const std::uint32_t to = bLast ? bodyEnd : offsets[groupFirst[g + 1]];
    if (frames > 0xFFFF || to - from > 0xFFFF) {
      out_err = "a seek-table group larger than 65535 frames or bytes";
      return false;
    }
    table.u16((std::uint16_t)frames).u16((std::uint16_t)(to - from));
  }
  Bytes seek = m.seekTable ? table.bytes() : Bytes();
  if (m.seekTableBytes >= 0) seek.resize((size_t)m.seekTableBytes, 0);

  // The loop: from the last packet whose restart starts at or before the loop start, to the
  // packet that delivers the loop end.
  VorbisVxmLayout lay;
  lay.totalFrames = (std::uint32_t)total;
  lay.endDiscard = (std::uint16_t)(pf.sum - total);
  std::uint32_t loopEnd = m.hasLoop && m.loopEnd ? m.loopEnd : (std::uint32_t)total - 1;
  std::uint32_t loopStart = m.hasLoop ? m.loopStart : 0;
  if (m.hasLoop) {
    if (loopEnd >= total || loopStart > loopEnd) {
      out_err = "loop points outside the stream";
      return false;
    }
    size_t first = 0;
    for (size_t k = 0; k < packets.size(); ++k)
      if (pf.start[k] + pf.frames[k] <= loopStart) first = k;
    size_t last = packets.size() - 1;
    for (size_t k = 0; k < packets.size(); ++k)
      if (pf.start[k] + pf.frames[k] > loopEnd) {
        last = k;
        break;
      }
    const std::uint64_t skip = loopStart - (pf.start[first] + pf.frames[first]);
    const std::uint64_t trim = pf.start[last] + pf.frames[last] - (loopEnd + 1);
    if (skip > 0xFFFF || trim > 0xFFFF) {
      out_err = "loop points too far from a packet boundary";
      return false;
    }
    lay.loopFirstPacketOffset = offsets[first] - seekSize;
    lay.loopLastPacketOffset = (last + 1 < packets.size() ? offsets[last + 1] : bodyEnd) - seekSize;
    lay.loopStartDiscard = (std::uint16_t)skip;
    lay.loopEndDiscard = (std::uint16_t)trim;
  } else {
    lay.loopFirstPacketOffset = offsets[0] - seekSize;
    lay.loopLastPacketOffset = bodyEnd - seekSize;
    lay.loopEndDiscard = lay.endDiscard;
  }
  lay.seekTableSize = (std::uint32_t)seek.size();
  lay.firstAudioPacketOffset = lay.seekTableSize + 2 + (std::uint32_t)setup.size();
  lay.packetSizeMax = maxSize;
  for (std::uint32_t o : offsets) lay.packetOffsets.push_back(o - seekSize + lay.seekTableSize);
  for (size_t g = 0; g < groupFirst.size() && m.seekTable; ++g)
    lay.groups.push_back({(std::uint32_t)groupStartFrame(g),
                          g == 0 ? lay.firstAudioPacketOffset : offsets[groupFirst[g]] - seekSize + lay.seekTableSize});
  lay.setup = setup;
  lay.frames = pf;

  const std::uint8_t exp0 = (std::uint8_t)Or(m.blockExp0, rep.blockExp0);
  const std::uint8_t exp1 = (std::uint8_t)Or(m.blockExp1, rep.blockExp1);
  ByteWriter fmt;
  const std::uint16_t channels = (std::uint16_t)Or(m.channels, m.enc.channels);
  fmt.u16(m.formatTag)
      .u16(channels)
      .u32(m.enc.rate)
      .u32((std::uint32_t)(m.enc.packets.empty() ? 0 : (std::uint64_t)body.size() * m.enc.rate / (total ? total : 1)))
      .u16((std::uint16_t)(4 * channels))
      .u16(32)
      .u16(48)
      .u16(0)
      .u32((std::uint32_t)Or(m.channelWord, ChannelWord(m.enc)))
      .u32((std::uint32_t)Or(m.totalFrames, (std::int64_t)total))
      .u32(lay.loopFirstPacketOffset)
      .u32(lay.loopLastPacketOffset)
      .u16(lay.loopStartDiscard)
      .u16(lay.loopEndDiscard)
      .u32(lay.seekTableSize)
      .u32(lay.firstAudioPacketOffset)
      .u16((std::uint16_t)Or(m.packetSizeMax, maxSize))
      .u16((std::uint16_t)Or(m.endDiscard, lay.endDiscard))
      .u32(0)
      .u32((std::uint32_t)Or(m.setupAllocSize, rep.setupAllocSize))
      .u32((std::uint32_t)Or(m.codebookHash, VorbisSetupHash(setup, m.enc.channels, exp0, exp1)))
      .u8(exp0)
      .u8(exp1);
  Bytes fmtBytes = fmt.bytes();
  fmtBytes.resize(m.fmtSize, 0);

  Bytes data = seek;
  data.insert(data.end(), body.bytes().begin(), body.bytes().end());
  if (m.dataBytes >= 0 && (size_t)m.dataBytes < data.size()) data.resize((size_t)m.dataBytes);
  RiffBuilder b;
  b.chunk("fmt ", fmtBytes);
  if (!m.markers.empty()) b.chunk("cue ", CuePayload(m.markers));
  if (m.hasLoop) b.chunk("smpl", SmplPayload(m.loopStart, m.loopEnd));  // a loop end of 0 as given
  b.chunk("data", data);
  out_file = b.finish();
  if (out_layout) *out_layout = lay;
  return true;
}

Bytes WriteVorbisVxm(const VorbisVxm& in_media, VorbisVxmLayout* out_layout) {
  Bytes out;
  std::string err;
  if (!WriteVorbisVxm(in_media, out, err, out_layout)) {
    std::fprintf(stderr, "vxbank: Vorbis media: %s\n", err.c_str());
    std::abort();
  }
  return out;
}

}  // namespace vxbank
