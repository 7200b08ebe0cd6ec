// Readers of the bus side's monitor items, written from the wire layout and independent of the
// engine's writers: the pipeline (21), meter watches (39), sends (40) and audio objects (57). Each
// parser checks that it consumes exactly the item's bytes (Parsed::ok), so that a count that does
// not describe the bytes fails the test that reads it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/VxTypes.h"

namespace vxtest {

// Sequential little-endian reads of an item's bytes; a read past the end sets bad.
class ItemReader {
 public:
  ItemReader(const std::vector<VxUInt8>& in_bytes, size_t in_pos) : m_bytes(in_bytes), m_pos(in_pos) {}
  template <class T>
  T Get() {
    T v{};
    if (m_pos + sizeof(T) > m_bytes.size()) {
      bad = true;
      m_pos = m_bytes.size();
      return v;
    }
    std::memcpy(&v, m_bytes.data() + m_pos, sizeof(T));
    m_pos += sizeof(T);
    return v;
  }
  // Bits 8 to 31 of a float, low byte first; the dropped byte reads 0.
  float Float24() {
    if (m_pos + 3 > m_bytes.size()) {
      bad = true;
      m_pos = m_bytes.size();
      return 0.0f;
    }
    const std::uint32_t u = ((std::uint32_t)m_bytes[m_pos] << 8) | ((std::uint32_t)m_bytes[m_pos + 1] << 16) |
                            ((std::uint32_t)m_bytes[m_pos + 2] << 24);
    m_pos += 3;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  std::string String() {
    const std::int32_t n = Get<std::int32_t>();
    if (n <= 0) return std::string();
    if (m_pos + (size_t)n > m_bytes.size()) {
      bad = true;
      m_pos = m_bytes.size();
      return std::string();
    }
    std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_pos), (size_t)n - 1);
    m_pos += (size_t)n;
    return s;
  }
  size_t Pos() const { return m_pos; }
  bool AtEnd() const { return m_pos == m_bytes.size(); }
  bool bad = false;

 private:
  const std::vector<VxUInt8>& m_bytes;
  size_t m_pos;
};

// A float as the wire carries it (low byte dropped), for comparisons with what was meant.
inline float AsFloat24(float in_f) {
  std::uint32_t u;
  std::memcpy(&u, &in_f, 4);
  u &= 0xFFFFFF00u;
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
// The channel count of a serialised channel configuration (low 8 bits), its type (bits 8-11).
inline VxUInt32 ConfigChannels(VxUInt32 in_uWord) { return in_uWord & 0xFF; }
inline VxUInt32 ConfigType(VxUInt32 in_uWord) { return (in_uWord >> 8) & 0xF; }

// ---- Item 21 ----

struct PipelineFx {
  VxUInt32 pluginID, objectID, instances;
};
struct PipelineConnection {
  VxUInt32 outputBusID;
  VxUInt64 outputDeviceID, listenerID;
  VxUInt32 outputPipelineID;
  float downstreamDB, windowTopDB, gain, lpf, hpf;
  VxUInt8 type, feedbackBits, monitoringState, numChannels, pad;
  std::vector<float> channelGains;
};
struct PipelineBus {
  VxUInt64 gameObj;
  VxUInt32 pipelineID, busID;
  VxUInt8 numConnections, numFx;
  VxUInt16 pad;
  float behavioralVolume, downstreamGainDB;
  VxUInt16 mixingVoices;
  VxUInt64 deviceID;
  VxInt32 depth;
  VxUInt32 config;
  std::vector<PipelineFx> fx;
  std::vector<PipelineConnection> connections;
};
struct PipelineVoice {
  VxUInt64 gameObj;
  VxUInt32 pipelineID, soundID;
  VxUInt8 numConnections, numFx;
  VxUInt16 pad;
  VxUInt32 playingID, playTargetID;
  VxUInt8 priority;
  float behavioralVolume, envelope, normalization, lpf, hpf, gameAuxSend;
  VxUInt8 flags;
  std::vector<PipelineFx> fx;
  std::vector<PipelineConnection> connections;
};
struct PipelineDevice {
  VxUInt64 deviceID;
  VxUInt16 numListeners;
  VxUInt8 numFx, pad;
  std::vector<VxUInt64> listeners;
  std::vector<PipelineFx> fx;
};
struct PipelineItem {
  bool ok = false;
  std::vector<PipelineBus> busses;
  std::vector<PipelineVoice> voices;
  std::vector<PipelineDevice> devices;
};

inline std::vector<PipelineFx> ReadPipelineFx(ItemReader& r, VxUInt32 in_n) {
  std::vector<PipelineFx> out;
  for (VxUInt32 i = 0; i < in_n && !r.bad; ++i) {
    PipelineFx f;
    f.pluginID = r.Get<VxUInt32>();
    f.objectID = r.Get<VxUInt32>();
    f.instances = r.Get<VxUInt32>();
    out.push_back(f);
  }
  return out;
}
inline std::vector<PipelineConnection> ReadPipelineConnections(ItemReader& r, VxUInt32 in_n) {
  std::vector<PipelineConnection> out;
  for (VxUInt32 i = 0; i < in_n && !r.bad; ++i) {
    PipelineConnection c;
    const size_t start = r.Pos();
    c.outputBusID = r.Get<VxUInt32>();
    c.outputDeviceID = r.Get<VxUInt64>();
    c.listenerID = r.Get<VxUInt64>();
    c.outputPipelineID = r.Get<VxUInt32>();
    c.downstreamDB = r.Float24();
    c.windowTopDB = r.Float24();
    c.gain = r.Float24();
    c.lpf = r.Float24();
    c.hpf = r.Float24();
    c.type = r.Get<VxUInt8>();
    c.feedbackBits = r.Get<VxUInt8>();
    c.monitoringState = r.Get<VxUInt8>();
    c.numChannels = r.Get<VxUInt8>();
    c.pad = r.Get<VxUInt8>();
    if (r.Pos() - start != 44) r.bad = true;
    for (VxUInt32 k = 0; k < c.numChannels && !r.bad; ++k) c.channelGains.push_back(r.Float24());
    out.push_back(c);
  }
  return out;
}

inline PipelineItem ParsePipelineItem(const std::vector<VxUInt8>& in_item) {
  PipelineItem out;
  ItemReader r(in_item, 4);
  const VxUInt32 uPayload = r.Get<VxUInt32>();
  const VxUInt16 nBus = r.Get<VxUInt16>(), nVoice = r.Get<VxUInt16>(), nDevice = r.Get<VxUInt16>();
  for (VxUInt32 i = 0; i < nBus && !r.bad; ++i) {
    PipelineBus b;
    const size_t start = r.Pos();
    b.gameObj = r.Get<VxUInt64>();
    b.pipelineID = r.Get<VxUInt32>();
    b.busID = r.Get<VxUInt32>();
    b.numConnections = r.Get<VxUInt8>();
    b.numFx = r.Get<VxUInt8>();
    b.pad = r.Get<VxUInt16>();
    b.behavioralVolume = r.Float24();
    b.downstreamGainDB = r.Float24();
    b.mixingVoices = r.Get<VxUInt16>();
    b.deviceID = r.Get<VxUInt64>();
    b.depth = r.Get<VxInt32>();
    b.config = r.Get<VxUInt32>();
    if (r.Pos() - start != 44) r.bad = true;
    b.fx = ReadPipelineFx(r, b.numFx);
    b.connections = ReadPipelineConnections(r, b.numConnections);
    out.busses.push_back(b);
  }
  for (VxUInt32 i = 0; i < nVoice && !r.bad; ++i) {
    PipelineVoice v;
    const size_t start = r.Pos();
    v.gameObj = r.Get<VxUInt64>();
    v.pipelineID = r.Get<VxUInt32>();
    v.soundID = r.Get<VxUInt32>();
    v.numConnections = r.Get<VxUInt8>();
    v.numFx = r.Get<VxUInt8>();
    v.pad = r.Get<VxUInt16>();
    v.playingID = r.Get<VxUInt32>();
    v.playTargetID = r.Get<VxUInt32>();
    v.priority = r.Get<VxUInt8>();
    v.behavioralVolume = r.Float24();
    v.envelope = r.Float24();
    v.normalization = r.Float24();
    v.lpf = r.Float24();
    v.hpf = r.Float24();
    v.gameAuxSend = r.Float24();
    v.flags = r.Get<VxUInt8>();
    if (r.Pos() - start != 48) r.bad = true;
    v.fx = ReadPipelineFx(r, v.numFx);
    v.connections = ReadPipelineConnections(r, v.numConnections);
    out.voices.push_back(v);
  }
  for (VxUInt32 i = 0; i < nDevice && !r.bad; ++i) {
    PipelineDevice d;
    d.deviceID = r.Get<VxUInt64>();
    d.numListeners = r.Get<VxUInt16>();
    d.numFx = r.Get<VxUInt8>();
    d.pad = r.Get<VxUInt8>();
    for (VxUInt32 k = 0; k < d.numListeners && !r.bad; ++k) d.listeners.push_back(r.Get<VxUInt64>());
    d.fx = ReadPipelineFx(r, d.numFx);
    out.devices.push_back(d);
  }
  out.ok = !r.bad && r.AtEnd() && uPayload + 8 == in_item.size();
  return out;
}

// ---- Item 39 ----

struct MeterEntry {
  VxUInt8 type;
  VxUInt32 config;
  std::vector<float> values;
};
struct MeterRecord {
  VxUInt8 source;
  VxUInt32 id;
  VxUInt64 qualifier;
  std::vector<MeterEntry> entries;
  // The entry of a meter type, or null.
  const MeterEntry* Find(VxUInt8 in_type) const {
    for (const MeterEntry& e : entries)
      if (e.type == in_type) return &e;
    return nullptr;
  }
};
struct MeterItem {
  bool ok = false;
  bool hdr = false;
  std::vector<MeterRecord> records;
  const MeterRecord* Find(VxUInt8 in_source, VxUInt32 in_id) const {
    for (const MeterRecord& m : records)
      if (m.source == in_source && m.id == in_id) return &m;
    return nullptr;
  }
};

inline MeterItem ParseMeterItem(const std::vector<VxUInt8>& in_item) {
  MeterItem out;
  ItemReader r(in_item, 4);
  const VxUInt32 uPayload = r.Get<VxUInt32>();
  const VxUInt32 n = r.Get<VxUInt32>();
  out.hdr = r.Get<VxUInt8>() != 0;
  for (VxUInt32 i = 0; i < n && !r.bad; ++i) {
    MeterRecord m;
    m.source = r.Get<VxUInt8>();
    m.id = r.Get<VxUInt32>();
    m.qualifier = r.Get<VxUInt64>();
    const VxUInt8 uEntries = r.Get<VxUInt8>();
    for (VxUInt32 k = 0; k < uEntries && !r.bad; ++k) {
      MeterEntry e;
      e.type = r.Get<VxUInt8>();
      e.config = r.Get<VxUInt32>();
      for (VxUInt32 c = 0; c < ConfigChannels(e.config) && !r.bad; ++c) e.values.push_back(r.Float24());
      m.entries.push_back(e);
    }
    out.records.push_back(m);
  }
  out.ok = !r.bad && r.AtEnd() && uPayload + 8 == in_item.size();
  return out;
}

// ---- Item 40 ----

struct SendRecord {
  VxUInt32 pipelineID;
  VxUInt64 gameObj;
  VxUInt32 nodeID;
  float volume;
  VxUInt32 auxBusID;
  VxUInt64 listenerID;
  VxInt32 index;
};
inline std::vector<SendRecord> ParseSendsItem(const std::vector<VxUInt8>& in_item, bool& out_ok) {
  std::vector<SendRecord> out;
  ItemReader r(in_item, 4);
  const VxUInt32 n = r.Get<VxUInt32>();
  for (VxUInt32 i = 0; i < n && !r.bad; ++i) {
    SendRecord s;
    s.pipelineID = r.Get<VxUInt32>();
    s.gameObj = r.Get<VxUInt64>();
    s.nodeID = r.Get<VxUInt32>();
    s.volume = r.Get<float>();
    s.auxBusID = r.Get<VxUInt32>();
    s.listenerID = r.Get<VxUInt64>();
    s.index = r.Get<VxInt32>();
    out.push_back(s);
  }
  out_ok = !r.bad && r.AtEnd() && in_item.size() == 8 + 36 * (size_t)n;
  return out;
}

// ---- Item 57 ----

struct AudioObjectRecord {
  VxUInt16 mask;
  VxUInt64 key;
  VxUInt8 stage;
  VxUInt32 creator = 0, effectID = 0;
  float spread = 0, focus = 0, x = 0, y = 0, z = 0;
  VxInt8 spatMode = 0;
  VxUInt32 config = 0;
  std::vector<std::pair<VxUInt32, VxUInt32>> metadata;
  std::string name;
  VxUInt32 attenuationID = 0;
  VxInt8 priority = 0;
  std::vector<float> rms, peak;
};

// One record from the reader's position. The meters' channel count is the record's own
// configuration when it carries one, else in_uChannels (the profiler keeps it from before).
inline AudioObjectRecord ReadAudioObjectRecord(ItemReader& r, VxUInt32 in_uChannels) {
  AudioObjectRecord o;
  o.mask = r.Get<VxUInt16>();
  o.key = r.Get<VxUInt64>();
  o.stage = r.Get<VxUInt8>();
  if (o.mask & 0x0001) o.creator = r.Get<VxUInt32>();
  if (o.mask & 0x0002) o.effectID = r.Get<VxUInt32>();
  if (o.mask & 0x0004) o.spread = r.Float24();
  if (o.mask & 0x0008) o.focus = r.Float24();
  if (o.mask & 0x0010) {
    o.x = r.Float24();
    o.y = r.Float24();
    o.z = r.Float24();
  }
  if (o.mask & 0x0020) o.spatMode = r.Get<VxInt8>();
  if (o.mask & 0x0040) o.config = r.Get<VxUInt32>();
  if (o.mask & 0x0100) {
    const VxUInt32 n = r.Get<VxUInt32>();
    for (VxUInt32 i = 0; i < n && !r.bad; ++i) {
      const VxUInt32 a = r.Get<VxUInt32>();
      o.metadata.emplace_back(a, r.Get<VxUInt32>());
    }
  }
  if (o.mask & 0x0200) o.name = r.String();
  if (o.mask & 0x0400) o.attenuationID = r.Get<VxUInt32>();
  if (o.mask & 0x0800) o.priority = r.Get<VxInt8>();
  if (o.mask & 0x8000) {
    const VxUInt32 n = (o.mask & 0x0040) ? ConfigChannels(o.config) : in_uChannels;
    for (VxUInt32 c = 0; c < n; ++c) o.rms.push_back(r.Float24());
    for (VxUInt32 c = 0; c < n; ++c) o.peak.push_back(r.Float24());
  }
  return o;
}

struct AudioObjectBus {
  VxUInt32 pipelineID;
  VxUInt64 gameObj;
  VxUInt32 busID;
  std::vector<AudioObjectRecord> records;
};
struct AudioObjectItem {
  bool ok = false;
  bool complete = false;
  VxUInt32 total = 0;
  std::vector<AudioObjectBus> busses;
  const AudioObjectBus* Find(VxUInt32 in_busID) const {
    for (const AudioObjectBus& b : busses)
      if (b.busID == in_busID) return &b;
    return nullptr;
  }
};

// The busses follow one another until the payload ends; their record counts must add up to the
// total and describe exactly the bytes.
inline AudioObjectItem ParseAudioObjectItem(const std::vector<VxUInt8>& in_item, VxUInt32 in_uChannels) {
  AudioObjectItem out;
  ItemReader r(in_item, 4);
  const VxUInt32 uPayload = r.Get<VxUInt32>();
  out.complete = r.Get<VxUInt8>() != 0;
  out.total = r.Get<VxUInt32>();
  VxUInt32 uSum = 0;
  while (!r.bad && !r.AtEnd()) {
    AudioObjectBus b;
    b.pipelineID = r.Get<VxUInt32>();
    b.gameObj = r.Get<VxUInt64>();
    b.busID = r.Get<VxUInt32>();
    const VxUInt32 n = r.Get<VxUInt32>();
    for (VxUInt32 i = 0; i < n && !r.bad; ++i) b.records.push_back(ReadAudioObjectRecord(r, in_uChannels));
    uSum += n;
    out.busses.push_back(b);
  }
  out.ok = !r.bad && r.AtEnd() && uSum == out.total && uPayload + 8 == in_item.size();
  return out;
}

}  // namespace vxtest
