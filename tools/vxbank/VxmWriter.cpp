#include "vxbank/VxmWriter.h"

#include "base/VxChannelConfig.h"

#include <cmath>
#include <cstring>

namespace vxbank {

namespace {

std::uint32_t DefaultMask(std::uint16_t in_channels) {
  switch (in_channels) {
    case 1: return 0x4;
    case 2: return 0x3;
    case 3: return 0x7;
    case 4: return 0x603;
    case 5: return 0x607;
    case 6: return 0x60F;
    default: return 0;
  }
}

std::uint32_t ChannelWord(const VxmPcm& m) {
  if (m.rawChannelWord) return m.channelWord;
  const std::uint32_t mask = m.channelMask ? m.channelMask : DefaultMask(m.channels);
  if (m.plainMask) return mask;
  const std::uint32_t type = mask ? 1u : 0u;
  return (std::uint32_t)(m.channels & 0xFF) | (type << 8) | (mask << 12);
}

std::uint16_t BlockAlignOf(const VxmPcm& m) {
  return m.blockAlign ? m.blockAlign : (std::uint16_t)(m.channels * m.bitsPerSample / 8);
}

}  // namespace

Bytes PcmSamples(const std::vector<std::int16_t>& in_samples) {
  ByteWriter w;
  for (std::int16_t s : in_samples) w.i16(s);
  return w.bytes();
}

Bytes IndexedPcmSamples(std::uint32_t in_frames, std::uint16_t in_channels) {
  ByteWriter w;
  for (std::uint32_t f = 0; f < in_frames; ++f)
    for (std::uint16_t c = 0; c < in_channels; ++c) w.u16((std::uint16_t)((f * 8 + c) & 0x7FFF));
  return w.bytes();
}

Bytes FmtPayload(const VxmPcm& m) {
  const std::uint16_t blockAlign = BlockAlignOf(m);
  ByteWriter w;
  w.u16(m.formatTag).u16(m.channels).u32(m.sampleRate);
  w.u32(m.avgBytesPerSec ? m.avgBytesPerSec : blockAlign * m.sampleRate);
  w.u16(blockAlign).u16(m.bitsPerSample).u16(6).u16(m.bitsPerSample).u32(ChannelWord(m));
  Bytes b = w.bytes();
  b.resize(m.fmtSize, 0);
  return b;
}

Bytes CuePayload(const std::vector<VxmMarker>& in_markers) {
  ByteWriter w;
  w.u32((std::uint32_t)in_markers.size());
  for (const VxmMarker& mk : in_markers) {
    w.u32(mk.id).u32(mk.position);
    w.tag("data").u32(0).u32(0).u32(mk.position);  // chunk, chunk start, block start, sample offset
  }
  return w.bytes();
}

Bytes LablPayload(std::uint32_t in_cueID, const std::string& in_text) {
  ByteWriter w;
  w.u32(in_cueID).raw(in_text.data(), in_text.size());
  return w.bytes();
}

Bytes SmplPayload(std::uint32_t in_loopStart, std::uint32_t in_loopEnd, std::uint32_t in_samplerDataSize,
                  std::uint32_t in_loopCount) {
  ByteWriter w;
  w.u32(0).u32(0).u32(20833).u32(60).u32(0).u32(0).u32(0);  // manufacturer .. SMPTE offset
  w.u32(in_loopCount).u32(in_samplerDataSize);
  w.zeros(in_samplerDataSize);
  for (std::uint32_t i = 0; i < in_loopCount; ++i) w.u32(i).u32(0).u32(in_loopStart).u32(in_loopEnd).u32(0).u32(0);
  return w.bytes();
}

Bytes VxdPayload(float in_loudnessGain, float in_mediaGain, float in_peak, const std::vector<VxmEnvelopePoint>& in_points) {
  ByteWriter w;
  w.f32(in_loudnessGain).f32(in_mediaGain).u32((std::uint32_t)in_points.size()).f32(in_peak);
  for (const VxmEnvelopePoint& p : in_points) w.u32(p.position).u16(p.attenuation);
  return w.bytes();
}

Bytes SubChunk(const char* in_id, const Bytes& in_payload) {
  ByteWriter w;
  w.tag(in_id).u32((std::uint32_t)in_payload.size()).raw(in_payload);
  if (in_payload.size() & 1) w.u8(0);
  return w.bytes();
}

RiffBuilder::RiffBuilder(const char* in_form, const char* in_head) {
  m_bHasForm = std::strcmp(in_head, "RIFF") == 0;
  m_w.tag(in_head).u32(0);
  if (m_bHasForm) m_w.tag(in_form);
}

RiffBuilder& RiffBuilder::chunk(const char* in_id, const Bytes& in_payload) {
  m_w.raw(SubChunk(in_id, in_payload));
  return *this;
}

RiffBuilder& RiffBuilder::chunkRaw(const char* in_id, std::uint32_t in_declaredSize, const Bytes& in_payload, int in_pad) {
  m_w.tag(in_id).u32(in_declaredSize).raw(in_payload);
  if (in_pad >= 0) m_w.u8((std::uint8_t)in_pad);
  return *this;
}

RiffBuilder& RiffBuilder::list(const char* in_type, const Bytes& in_subChunks) {
  ByteWriter p;
  p.tag(in_type).raw(in_subChunks);
  return chunk("LIST", p.bytes());
}

RiffBuilder& RiffBuilder::alignNextPayload() {
  // The next chunk's payload starts 8 bytes after its header; a filler chunk of 8 + n bytes
  // moves it to a multiple of 4 (offsets are always even: every chunk is padded to even size).
  const std::size_t next = m_w.size() + 8;
  if (next % 4 != 0) m_w.raw(SubChunk("JUNK", Bytes(2, 0)));
  return *this;
}

RiffBuilder& RiffBuilder::raw(const Bytes& in_bytes) {
  m_w.raw(in_bytes);
  return *this;
}

Bytes RiffBuilder::finish() const {
  ByteWriter w = m_w;
  w.patch32(4, (std::uint32_t)(w.size() - 8));
  return w.bytes();
}

Bytes WritePcmVxm(const VxmPcm& m) {
  RiffBuilder b;
  if (m.hasHash) {
    ByteWriter h;
    h.u32(m.hash).zeros(12);
    b.chunk("hash", h.bytes());
  }
  b.chunk("fmt ", FmtPayload(m));
  if (!m.markers.empty()) {
    b.chunk("cue ", CuePayload(m.markers));
    Bytes labels;
    for (const VxmMarker& mk : m.markers)
      if (mk.hasLabel) {
        const Bytes l = SubChunk("labl", LablPayload(mk.id, mk.label));
        labels.insert(labels.end(), l.begin(), l.end());
      }
    if (!labels.empty()) b.list("adtl", labels);
  }
  if (m.hasLoop) b.chunk("smpl", SmplPayload(m.loopStart, m.loopEnd, m.samplerDataSize));
  if (m.hasAnalysis) b.chunk("vxd ", VxdPayload(m.loudnessGain, m.mediaGain, m.envelopePeak, m.envelope));
  if (!m.seekTable.empty()) b.chunk("seek", m.seekTable);
  if (m.alignData) b.alignNextPayload();
  b.chunk("data", m.data);
  return b.finish();
}

std::uint32_t DataOffsetOf(const Bytes& in_file) {
  std::size_t at = 12;
  while (at + 8 <= in_file.size()) {
    std::uint32_t size;
    std::memcpy(&size, in_file.data() + at + 4, 4);
    if (std::memcmp(in_file.data() + at, "data", 4) == 0) return (std::uint32_t)(at + 8);
    if (std::memcmp(in_file.data() + at, "LIST", 4) == 0) {
      at += 12;  // walk into the list
      continue;
    }
    at += 8 + size + (size & 1);
  }
  return 0;
}

Bytes WriteMediaContainer(const char* in_form, std::uint32_t in_hash, const Bytes& in_payload) {
  RiffBuilder b(in_form, in_form);
  ByteWriter h;
  h.u32(in_hash).zeros(12);
  b.chunk("hash", h.bytes());
  b.chunk("data", in_payload);
  return b.finish();
}

std::string MediaFileName(std::uint32_t in_mediaID) { return "Media/" + std::to_string(in_mediaID) + ".vxm"; }

Bytes WriteMonoPcmVxm(const std::vector<std::int16_t>& in_samples, std::uint32_t in_rate) {
  VxmPcm m;
  m.channels = 1;
  m.sampleRate = in_rate;
  m.data = PcmSamples(in_samples);
  return WritePcmVxm(m);
}

std::vector<std::int16_t> SineSamples(double in_hz, double in_level, double in_seconds, std::uint32_t in_rate) {
  std::vector<std::int16_t> samples((size_t)(in_seconds * in_rate));
  const double kTwoPi = 6.283185307179586;
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (std::int16_t)std::lround(in_level * 32767.0 * std::sin(kTwoPi * in_hz * (double)i / in_rate));
  return samples;
}

Bytes WriteToneVxm(double in_hz, double in_level, double in_seconds, std::uint32_t in_rate) {
  return WriteMonoPcmVxm(SineSamples(in_hz, in_level, in_seconds, in_rate), in_rate);
}

std::uint32_t ChannelWordOf(std::uint32_t in_mask, std::uint16_t in_channels) {
  VxChannelConfig cfg;
  if (in_mask)
    cfg.SetStandard(in_mask);
  else
    cfg.SetAnonymous(in_channels);
  return cfg.Serialize();
}

}  // namespace vxbank
