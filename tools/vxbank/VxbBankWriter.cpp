#include "vxbank/VxbBankWriter.h"

#include "vxbank/VxbBusWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbRanSeqWriter.h"

#include <cstdio>
#include <cstring>

#include "base/VxHash.h"

namespace vxbank {

std::uint32_t IdOf(const std::string& in_name) { return VX::SoundEngine::GetIDFromString(in_name.c_str()); }

namespace {

std::uint32_t U32At(const Bytes& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return (std::uint32_t)b[at] | ((std::uint32_t)b[at + 1] << 8) | ((std::uint32_t)b[at + 2] << 16) |
         ((std::uint32_t)b[at + 3] << 24);
}
void PutU32(Bytes& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = (std::uint8_t)(v >> (8 * i));
}
void AppendChunk(ByteWriter& w, const std::string& in_tag, const Bytes& in_body) {
  w.tag(in_tag.c_str()).u32((std::uint32_t)in_body.size()).raw(in_body);
}

}  // namespace

Bytes GlobalSettingsBody(const GlobalSettings& s) {
  ByteWriter w;
  w.u16(s.filterBehavior).f32(s.volumeThresholdDb).u16(s.maxVoices).u16(s.maxDangerousVirtVoices);
  w.u32((std::uint32_t)s.stateGroups.size());
  for (const StateGroup& g : s.stateGroups) {
    w.u32(g.id).u32(g.defaultTransitionMs).u32((std::uint32_t)g.transitions.size());
    for (const StateTransition& t : g.transitions) w.u32(t.fromState).u32(t.toState).u32(t.timeMs);
  }
  w.u32((std::uint32_t)s.switchGroups.size());
  for (const SwitchGroup& g : s.switchGroups) {
    w.u32(g.id).u32(g.gameParameterID).u8(g.gameSyncType).u32((std::uint32_t)g.points.size());
    for (const SwitchPoint& p : g.points) w.f32(p.from).u32(p.switchID).u32(p.interpolation);
  }
  w.u32((std::uint32_t)s.gameParameters.size());
  for (const GameParameter& p : s.gameParameters)
    w.u32(p.id).f32(p.defaultValue).u32(p.rampType).f32(p.rampUp).f32(p.rampDown).u8(p.builtIn);
  w.u32((std::uint32_t)s.textures.size());
  for (const AcousticTexture& t : s.textures) {
    w.u32(t.id);
    for (float v : t.values) w.f32(v);
  }
  return w.bytes();
}

Bytes EnvironmentsBody(const std::vector<EnvCurve>& in_curves) {
  ByteWriter w;
  for (size_t i = 0; i < kNumEnvCurves; ++i) {
    const EnvCurve c = i < in_curves.size() ? in_curves[i] : EnvCurve();
    w.u8(c.enabled).u8(c.scaling).u16((std::uint16_t)c.points.size());
    for (const EnvCurvePoint& p : c.points) w.f32(p.x).f32(p.y).u32(p.interpolation);
  }
  return w.bytes();
}

BankWriter& BankWriter::Hash(const std::uint8_t (&in_hash)[16]) {
  std::memcpy(m_hash, in_hash, 16);
  return *this;
}
BankWriter& BankWriter::Media(std::uint32_t in_id, const Bytes& in_data) {
  m_media.push_back({in_id, in_data});
  return *this;
}
BankWriter& BankWriter::EmptyMediaEntry() {
  m_media.push_back({0, Bytes()});
  return *this;
}
BankWriter& BankWriter::Record(std::uint8_t in_type, const Bytes& in_body) {
  m_records.push_back({in_type, in_body});
  return *this;
}
BankWriter& BankWriter::BankName(std::uint32_t in_bankID, const std::string& in_name) {
  m_names.push_back({in_bankID, in_name});
  return *this;
}
BankWriter& BankWriter::Settings(const GlobalSettings& in_settings) {
  m_bSettings = true;
  m_settings = in_settings;
  return *this;
}
BankWriter& BankWriter::Environments(const std::vector<EnvCurve>& in_curves) {
  m_bEnvironments = true;
  m_envCurves = in_curves;
  return *this;
}
BankWriter& BankWriter::Platform(const std::string& in_name) {
  m_bPlatform = true;
  m_platform = in_name;
  return *this;
}
BankWriter& BankWriter::Plugin(std::uint32_t in_pluginID, const std::string& in_library) {
  m_bPlugins = true;
  m_plugins.push_back({in_pluginID, in_library});
  return *this;
}
BankWriter& BankWriter::RawChunk(const std::string& in_tag, const Bytes& in_body) {
  m_raw.push_back({in_tag, in_body});
  return *this;
}

std::vector<Chunk> BankWriter::Chunks() const {
  std::vector<Chunk> out;
  ByteWriter h;
  h.u32(m_version).u32(m_bankID).u32(m_language).u16(m_alignment).u16(0).u32(0);
  if (m_version >= 143) {
    h.u32(m_bankType);
    h.raw(m_hash, 16);
  }
  h.zeros(m_headerExtra);
  out.push_back({"BKHD", h.bytes()});

  if (!m_media.empty()) {
    const size_t align = m_alignment ? m_alignment : 16;
    ByteWriter index, data;
    for (const MediaItem& m : m_media) {
      if (m.id == 0) {
        index.u32(0).u32(0).u32(0);
        continue;
      }
      data.align(align);
      index.u32(m.id).u32((std::uint32_t)data.size()).u32((std::uint32_t)m.data.size());
      data.raw(m.data);
    }
    out.push_back({"DIDX", index.bytes()});
    if (data.size()) out.push_back({"DATA", data.bytes()});
  }
  if (!m_records.empty()) {
    ByteWriter w;
    w.u32((std::uint32_t)m_records.size());
    for (const HircRecord& r : m_records) w.u8(r.type).u32((std::uint32_t)r.body.size()).raw(r.body);
    out.push_back({"HIRC", w.bytes()});
  }
  if (!m_names.empty()) {
    ByteWriter w;
    w.u32(1).u32((std::uint32_t)m_names.size());
    for (const auto& n : m_names) {
      w.u32(n.first).u8((std::uint8_t)n.second.size());
      w.raw(n.second.data(), n.second.size() & 0xFF);
    }
    out.push_back({"STID", w.bytes()});
  }
  if (m_bSettings) out.push_back({"STMG", GlobalSettingsBody(m_settings)});
  if (m_bEnvironments) out.push_back({"ENVS", EnvironmentsBody(m_envCurves)});
  if (m_bPlatform) {
    ByteWriter w;
    w.cstr(m_platform);
    out.push_back({"PLAT", w.bytes()});
  }
  if (m_bPlugins) {
    ByteWriter w;
    w.u32((std::uint32_t)m_plugins.size());
    for (const PluginEntry& p : m_plugins) w.u32(p.pluginID).cstr(p.library);
    out.push_back({"INIT", w.bytes()});
  }
  for (const Chunk& c : m_raw) out.push_back(c);
  return out;
}

Bytes BankWriter::Build() const { return JoinChunks(Chunks()); }

Bytes EventRecord(std::uint32_t in_id, const std::vector<std::uint32_t>& in_actions) {
  ByteWriter w;
  w.u32(in_id).varint((std::uint32_t)in_actions.size());
  for (std::uint32_t a : in_actions) w.u32(a);
  return w.bytes();
}
Bytes ActionRecord(std::uint32_t in_id, std::uint16_t in_actionType, std::uint32_t in_targetID) {
  // The whole record, with empty bundles and the kind's default class parameters.
  ActionRecipe desc;
  desc.id = in_id;
  desc.type = in_actionType;
  desc.target = in_targetID;
  return ActionRecordOf(desc);
}
Bytes SoundRecord(std::uint32_t in_id, const SourceRecord& s, const Bytes& in_nodeBase) {
  ByteWriter w;
  w.u32(in_id).u32(s.pluginID).u8(s.streamType).u32(s.sourceID).u32(s.inMemorySize).u8(s.bits);
  if ((s.pluginID & 0xF) == 2) w.u32((std::uint32_t)s.pluginParams.size()).raw(s.pluginParams);
  w.raw(in_nodeBase);
  return w.bytes();
}
Bytes SoundRecord(std::uint32_t in_id, const SourceRecord& s) { return SoundRecord(in_id, s, NodeBase(NodeBaseRecipe())); }
Bytes BusRecord(std::uint32_t in_id, std::uint32_t in_parentBus, std::uint32_t in_deviceShareSet) {
  // The whole record with every other field at its default.
  BusRecipe s;
  s.id = in_id;
  s.parent = in_parentBus;
  s.deviceShareSet = in_deviceShareSet;
  return Bus(s);
}
Bytes RanSeqRecord(std::uint32_t in_id, const std::vector<std::uint32_t>& in_playlist) {
  return RanSeqRecordOf(SequenceOf(in_id, in_playlist));
}

std::vector<Chunk> SplitChunks(const Bytes& in_bank) {
  std::vector<Chunk> out;
  size_t at = 0;
  while (at + 8 <= in_bank.size()) {
    const std::uint32_t size = U32At(in_bank, at + 4);
    if (size > in_bank.size() - at - 8) break;
    Chunk c;
    c.tag.assign(reinterpret_cast<const char*>(&in_bank[at]), 4);
    c.body.assign(in_bank.begin() + (long)at + 8, in_bank.begin() + (long)(at + 8 + size));
    out.push_back(c);
    at += 8 + size;
  }
  return out;
}

Bytes JoinChunks(const std::vector<Chunk>& in_chunks) {
  ByteWriter w;
  for (const Chunk& c : in_chunks) AppendChunk(w, c.tag, c.body);
  return w.bytes();
}

std::string Dump(const Bytes& in_bank) {
  std::string out;
  DumpWhole(in_bank, out);
  return out;
}

bool DumpWhole(const Bytes& in_bank, std::string& out) { return DumpWhole(in_bank, out, {}); }

namespace {
// The bank names its STID chunks hold.
void AddBankNames(const Bytes& b, std::map<std::uint32_t, std::string>& io_names) {
  size_t p = 8;
  const std::uint32_t n = U32At(b, 4);
  for (std::uint32_t i = 0; i < n && p + 5 <= b.size(); ++i) {
    const size_t len = b[p + 4];
    if (p + 5 + len > b.size()) break;
    io_names.emplace(U32At(b, p), std::string(reinterpret_cast<const char*>(&b[p + 5]), len));
    p += 5 + len;
  }
}
}  // namespace

bool DumpWhole(const Bytes& in_bank, std::string& out, const std::map<std::uint32_t, std::string>& in_names) {
  out.clear();
  char line[256];
  size_t at = 0;
  const std::vector<Chunk> chunks = SplitChunks(in_bank);
  std::map<std::uint32_t, std::string> names = in_names;
  for (const Chunk& c : chunks)
    if (c.tag == "STID") AddBankNames(c.body, names);
  const auto named = [&](std::uint32_t in_id) {
    const auto it = names.find(in_id);
    return it == names.end() ? std::string() : " \"" + it->second + "\"";
  };
  for (const Chunk& c : chunks) {
    std::snprintf(line, sizeof line, "%08zx %s size %zu\n", at, c.tag.c_str(), c.body.size());
    out += line;
    at += 8 + c.body.size();
    const Bytes& b = c.body;
    if (c.tag == "BKHD") {
      std::snprintf(line, sizeof line, "  version %u bank %u", U32At(b, 0), U32At(b, 4));
      out += line + named(U32At(b, 4));
      std::snprintf(line, sizeof line, " language %u alignment %u", U32At(b, 8), b.size() >= 14 ? (unsigned)(b[12] | (b[13] << 8)) : 0u);
      out += line;
      if (U32At(b, 0) >= 143) {
        std::snprintf(line, sizeof line, " type %u", U32At(b, 20));
        out += line;
      }
      out += "\n";
    } else if (c.tag == "DIDX") {
      for (size_t i = 0; i + 12 <= b.size(); i += 12) {
        std::snprintf(line, sizeof line, "  media %u offset %u size %u\n", U32At(b, i), U32At(b, i + 4), U32At(b, i + 8));
        out += line;
      }
    } else if (c.tag == "HIRC") {
      const std::uint32_t n = U32At(b, 0);
      std::snprintf(line, sizeof line, "  %u objects\n", n);
      out += line;
      size_t p = 4;
      for (std::uint32_t i = 0; i < n && p + 5 <= b.size(); ++i) {
        const std::uint32_t size = U32At(b, p + 1);
        std::snprintf(line, sizeof line, "  type %u size %u id %u", b[p], size, size >= 4 ? U32At(b, p + 5) : 0u);
        out += line + (size >= 4 ? named(U32At(b, p + 5)) : std::string()) + "\n";
        p += 5 + (size_t)size;
      }
    } else if (c.tag == "STID") {
      size_t p = 8;
      const std::uint32_t n = U32At(b, 4);
      for (std::uint32_t i = 0; i < n && p + 5 <= b.size(); ++i) {
        const size_t len = b[p + 4];
        if (p + 5 + len > b.size()) break;
        std::snprintf(line, sizeof line, "  bank %u \"%.*s\"\n", U32At(b, p), (int)len,
                      reinterpret_cast<const char*>(&b[p + 5]));
        out += line;
        p += 5 + len;
      }
    }
  }
  // Where the bank stops being whole: the listing ends there, saying why.
  const size_t uLeft = in_bank.size() - at;
  if (uLeft >= 8) {
    std::snprintf(line, sizeof line, "%08zx %.4s says size %u, but only %zu bytes follow: the bank is cut here\n", at,
                  reinterpret_cast<const char*>(&in_bank[at]), U32At(in_bank, at + 4), uLeft - 8);
  } else if (uLeft > 0) {
    std::snprintf(line, sizeof line, "%08zx %zu bytes that are not a whole chunk header: the bank is cut here\n", at, uLeft);
  } else if (chunks.empty()) {
    std::snprintf(line, sizeof line, "%08zx no chunk: not a bank\n", at);
  } else {
    return true;
  }
  out += line;
  return false;
}

Bytes Cut(const Bytes& in_bank, size_t in_size) {
  return Bytes(in_bank.begin(), in_bank.begin() + (long)std::min(in_size, in_bank.size()));
}

Bytes Reorder(const Bytes& in_bank, const std::vector<std::string>& in_tagsFirst) {
  std::vector<Chunk> chunks = SplitChunks(in_bank), out;
  for (const std::string& t : in_tagsFirst)
    for (auto it = chunks.begin(); it != chunks.end(); ++it)
      if (it->tag == t) {
        out.push_back(*it);
        chunks.erase(it);
        break;
      }
  out.insert(out.end(), chunks.begin(), chunks.end());
  return JoinChunks(out);
}

namespace {
// Offset of the first chunk with that tag (its tag field), or npos.
size_t FindChunk(const Bytes& in_bank, const std::string& in_tag) {
  size_t at = 0;
  while (at + 8 <= in_bank.size()) {
    if (std::memcmp(&in_bank[at], in_tag.data(), 4) == 0) return at;
    const std::uint32_t size = U32At(in_bank, at + 4);
    if (size > in_bank.size() - at - 8) break;
    at += 8 + size;
  }
  return std::string::npos;
}
}  // namespace

Bytes WithChunkSize(const Bytes& in_bank, const std::string& in_tag, std::uint32_t in_size) {
  Bytes b = in_bank;
  const size_t at = FindChunk(b, in_tag);
  if (at != std::string::npos) PutU32(b, at + 4, in_size);
  return b;
}

Bytes WithBodyU32(const Bytes& in_bank, const std::string& in_tag, size_t in_offset, std::uint32_t in_value) {
  Bytes b = in_bank;
  const size_t at = FindChunk(b, in_tag);
  if (at != std::string::npos) PutU32(b, at + 8 + in_offset, in_value);
  return b;
}

Bytes Without(const Bytes& in_bank, const std::string& in_tag) {
  std::vector<Chunk> chunks = SplitChunks(in_bank);
  for (auto it = chunks.begin(); it != chunks.end(); ++it)
    if (it->tag == in_tag) {
      chunks.erase(it);
      break;
    }
  return JoinChunks(chunks);
}

}  // namespace vxbank
