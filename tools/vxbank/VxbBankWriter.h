// The bank writer: builds a bank's bytes chunk by chunk (header, media index and data, hierarchy
// records, bank names, the Init bank's settings, plug-ins and platform), plus the helpers that
// take a bank apart again (chunk list, listing) and break it on purpose for the error tests.
// Tool code: allocates freely, throws nothing, checks nothing the engine must check.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vxbank/VxbBytes.h"

namespace vxbank {

// The engine's name hash (FNV-1 32 bits, ASCII capitals lowered): a name's ID.
std::uint32_t IdOf(const std::string& in_name);

// Object types of the hierarchy chunk.
enum HircType : std::uint8_t {
  Hirc_Sound = 2,
  Hirc_Action = 3,
  Hirc_Event = 4,
  Hirc_RanSeqCntr = 5,
  Hirc_SwitchCntr = 6,
  Hirc_ActorMixer = 7,
  Hirc_Bus = 8,
  Hirc_LayerCntr = 9,
  Hirc_MusicSegment = 10,
  Hirc_MusicTrack = 11,
  Hirc_MusicSwitch = 12,
  Hirc_MusicPlaylist = 13,
  Hirc_AuxBus = 18,
};

// One hierarchy record: its type and its bytes (the first four are the object's ID).
struct HircRecord {
  std::uint8_t type;
  Bytes body;
};

struct StateTransition {
  std::uint32_t fromState, toState, timeMs;
};
struct StateGroup {
  std::uint32_t id;
  std::uint32_t defaultTransitionMs;
  std::vector<StateTransition> transitions;
};
struct SwitchPoint {
  float from;
  std::uint32_t switchID;
  std::uint32_t interpolation;
};
struct SwitchGroup {
  std::uint32_t id;
  std::uint32_t gameParameterID;
  std::uint8_t gameSyncType;
  std::vector<SwitchPoint> points;
};
struct GameParameter {
  std::uint32_t id;
  float defaultValue;
  std::uint32_t rampType;
  float rampUp, rampDown;
  std::uint8_t builtIn;
};
struct AcousticTexture {
  std::uint32_t id;
  float values[6];
};
// The global-settings chunk of an Init bank.
struct GlobalSettings {
  std::uint16_t filterBehavior = 0;
  float volumeThresholdDb = -80.0f;
  std::uint16_t maxVoices = 256;
  std::uint16_t maxDangerousVirtVoices = 1000;
  std::vector<StateGroup> stateGroups;
  std::vector<SwitchGroup> switchGroups;
  std::vector<GameParameter> gameParameters;
  std::vector<AcousticTexture> textures;
};
Bytes GlobalSettingsBody(const GlobalSettings& in_settings);

// One obstruction or occlusion curve of the ENVS chunk: enabled byte, scaling, points
// (x, y, interpolation).
struct EnvCurvePoint {
  float x, y;
  std::uint32_t interpolation;
};
struct EnvCurve {
  std::uint8_t enabled = 0;
  std::uint8_t scaling = 0;
  std::vector<EnvCurvePoint> points;
};
// The six curves in file order: obstruction then occlusion, each volume, low-pass, high-pass.
// Curves not given are written disabled and empty.
constexpr size_t kNumEnvCurves = 6;
Bytes EnvironmentsBody(const std::vector<EnvCurve>& in_curves);

struct PluginEntry {
  std::uint32_t pluginID;
  std::string library;
};

// A chunk as written in the file: tag and body.
struct Chunk {
  std::string tag;
  Bytes body;
};

class BankWriter {
 public:
  explicit BankWriter(std::uint32_t in_bankID = 1, std::uint32_t in_version = 150) : m_bankID(in_bankID), m_version(in_version) {}

  // Header fields.
  BankWriter& Version(std::uint32_t v) { m_version = v; return *this; }
  BankWriter& BankID(std::uint32_t v) { m_bankID = v; return *this; }
  BankWriter& Language(std::uint32_t v) { m_language = v; return *this; }
  BankWriter& Alignment(std::uint16_t v) { m_alignment = v; return *this; }
  BankWriter& BankType(std::uint32_t v) { m_bankType = v; return *this; }
  BankWriter& Hash(const std::uint8_t (&in_hash)[16]);
  // Bytes appended to the header body after the fields (a newer generator's extra fields).
  BankWriter& HeaderExtra(std::uint32_t in_bytes) { m_headerExtra = in_bytes; return *this; }

  // A media: its DIDX entry and its bytes in DATA, each offset aligned to the header's alignment
  // (16 when 0).
  BankWriter& Media(std::uint32_t in_id, const Bytes& in_data);
  // An index entry of ID 0 (an empty slot of the index).
  BankWriter& EmptyMediaEntry();
  // A hierarchy record (type and body, the body starting with the ID).
  BankWriter& Record(std::uint8_t in_type, const Bytes& in_body);
  // A bank name of the STID chunk.
  BankWriter& BankName(std::uint32_t in_bankID, const std::string& in_name);
  BankWriter& Settings(const GlobalSettings& in_settings);
  // The ENVS chunk (see EnvironmentsBody).
  BankWriter& Environments(const std::vector<EnvCurve>& in_curves);
  BankWriter& Platform(const std::string& in_name);
  BankWriter& Plugin(std::uint32_t in_pluginID, const std::string& in_library);
  // A chunk written as given (unknown tags, hand-made bodies), after the standard ones.
  BankWriter& RawChunk(const std::string& in_tag, const Bytes& in_body);

  // The chunks in file order: BKHD, DIDX, DATA, HIRC, STID, STMG, ENVS, PLAT, INIT, then raw chunks;
  // a chunk only when something goes into it.
  std::vector<Chunk> Chunks() const;
  Bytes Build() const;

  std::uint32_t NumRecords() const { return (std::uint32_t)m_records.size(); }

 private:
  std::uint32_t m_bankID;
  std::uint32_t m_version;
  std::uint32_t m_language = 0;
  std::uint16_t m_alignment = 16;
  std::uint32_t m_bankType = 0;
  std::uint8_t m_hash[16] = {};
  std::uint32_t m_headerExtra = 0;
  struct MediaItem {
    std::uint32_t id;
    Bytes data;
  };
  std::vector<MediaItem> m_media;
  std::vector<HircRecord> m_records;
  std::vector<std::pair<std::uint32_t, std::string>> m_names;
  bool m_bSettings = false;
  GlobalSettings m_settings;
  bool m_bEnvironments = false;
  std::vector<EnvCurve> m_envCurves;
  bool m_bPlatform = false;
  std::string m_platform;
  bool m_bPlugins = false;
  std::vector<PluginEntry> m_plugins;
  std::vector<Chunk> m_raw;
};

// Record bodies of the object types the engine reads so far. Each starts with the ID.
// An event: its action IDs in order.
Bytes EventRecord(std::uint32_t in_id, const std::vector<std::uint32_t>& in_actions);
// An action: type (0x0403 play ...) and target element.
Bytes ActionRecord(std::uint32_t in_id, std::uint16_t in_actionType, std::uint32_t in_targetID);
// The source record of a sound: plug-in ID (low 4 bits: 1 codec), stream type (0 in bank),
// source ID, in-memory size, source bits.
struct SourceRecord {
  std::uint32_t pluginID = 0x00040001;
  std::uint8_t streamType = 0;
  std::uint32_t sourceID = 0;
  std::uint32_t inMemorySize = 0;
  std::uint8_t bits = 0;
  Bytes pluginParams;  // source plug-ins only (type 2)
};
// A sound: its source record, then a node-base record with every part empty.
Bytes SoundRecord(std::uint32_t in_id, const SourceRecord& in_source);
// A sound with the node-base record's bytes given (vxbank/VxbNodeWriter.h writes them).
Bytes SoundRecord(std::uint32_t in_id, const SourceRecord& in_source, const Bytes& in_nodeBase);
// A bus, its parent bus (0 for a top-level bus) and its audio-device share set.
Bytes BusRecord(std::uint32_t in_id, std::uint32_t in_parentBus = 0, std::uint32_t in_deviceShareSet = 0);
// A sequence container playing the playlist once, its children the playlist's (VxbRanSeqWriter.h
// writes any other).
Bytes RanSeqRecord(std::uint32_t in_id, const std::vector<std::uint32_t>& in_playlist);

// Takes a bank apart into chunks (stops at the first chunk that does not fit).
std::vector<Chunk> SplitChunks(const Bytes& in_bank);
Bytes JoinChunks(const std::vector<Chunk>& in_chunks);
// A human-readable listing of the bank: chunks, header fields, media, records, names.
std::string Dump(const Bytes& in_bank);
// The same listing into out_listing; false when the bank is not whole (no chunk at all, a chunk
// whose size runs past the end, or bytes too few for a chunk header after the last one): the
// listing then ends with a line giving the offset where the bank stops and why.
bool DumpWhole(const Bytes& in_bank, std::string& out_listing);
// The same with names: the bank's ID and each record's ID followed by its name in quotes, when the
// bank's own name records (STID) or in_names (from a recipe or an ID script) give one.
bool DumpWhole(const Bytes& in_bank, std::string& out_listing, const std::map<std::uint32_t, std::string>& in_names);

// Broken variants for the error tests.
// The first in_size bytes.
Bytes Cut(const Bytes& in_bank, size_t in_size);
// The chunks reordered: the tags listed first in that order, the others after them as they were.
Bytes Reorder(const Bytes& in_bank, const std::vector<std::string>& in_tagsFirst);
// The size field of the first chunk with that tag replaced (the body stays as it is).
Bytes WithChunkSize(const Bytes& in_bank, const std::string& in_tag, std::uint32_t in_size);
// A u32 inside the body of the first chunk with that tag replaced (a count, an offset).
Bytes WithBodyU32(const Bytes& in_bank, const std::string& in_tag, size_t in_offset, std::uint32_t in_value);
// The first chunk with that tag removed.
Bytes Without(const Bytes& in_bank, const std::string& in_tag);

}  // namespace vxbank
