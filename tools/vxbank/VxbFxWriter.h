// Writers of the effect records of banks: effect share sets (object type 16), custom effects (17)
// and audio-device share sets (21), with their parameter blocks, media lists, RTPC curves, state
// chunks and properties, and the effect-slot record that devices and busses carry. Each list has
// a claimed count for reader tests (negative: the real count). Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxbGameSyncWriter.h"

namespace vxbank {

enum : std::uint8_t { Hirc_FxShareSet = 16, Hirc_FxCustom = 17, Hirc_AudioDevice = 21 };

struct FxStatePropertySpec {
  std::uint32_t propertyID = 0;  // varint
  std::uint8_t accum = 0;
  std::uint8_t inDb = 0;
};

// One state's values: u16 count, the u16 keys (strictly increasing in banks), then the f32 values.
struct FxStateSpec {
  std::uint32_t stateID = 0;
  std::vector<std::pair<std::uint16_t, float>> values;  // (property key, value)
  std::int32_t claimedValues = -1;
};

// Banks list an effect's groups in decreasing ID and each group's states in increasing ID; the
// writer keeps the order given, so that readers can be shown lists out of order.
struct FxStateGroupSpec {
  std::uint32_t groupID = 0;
  std::uint8_t syncType = 0;
  std::vector<FxStateSpec> states;
  std::int32_t claimedStates = -1;
};

struct FxPropertySpec {
  std::uint32_t propertyID = 0;  // varint
  std::uint8_t accum = 0;
  float value = 0.f;
};

struct FxRecordSpec {
  std::uint32_t id = 0;
  std::uint32_t pluginID = 0xFFFFFFFF;
  Bytes block;
  std::vector<std::uint32_t> media;  // written with indexes 0, 1, 2 ...
  std::vector<RtpcCurveSpec> curves;
  std::vector<FxStatePropertySpec> stateProps;
  std::vector<FxStateGroupSpec> stateGroups;
  std::vector<FxPropertySpec> props;
  // Broken forms.
  std::int64_t claimedBlockSize = -1;
  std::int32_t claimedMedia = -1;
  std::int32_t claimedCurves = -1;
  std::int32_t claimedStateProps = -1;
  std::int32_t claimedStateGroups = -1;
  std::int32_t claimedProps = -1;
};

struct FxSlotSpec {
  std::uint8_t slot = 0;
  std::uint32_t effectID = 0;
  std::uint8_t flags = 0;  // bit 0 bypass, bit 1 share set
};

struct FxSlotListSpec {
  std::uint8_t bypassBits = 0;
  std::vector<FxSlotSpec> slots;
  std::int32_t claimedSlots = -1;
};

// The state chunk alone: varint property count, (varint key, u8 accumulation, u8 decibel flag)
// each, varint group count, then per group u32 ID, u8 sync type, varint state count and per
// state u32 ID with its values.
void WriteFxStateChunk(ByteWriter& io_w, const FxRecordSpec& in_spec);
// The definition record of types 16 and 17 (and the first part of type 21).
void WriteFxRecord(ByteWriter& io_w, const FxRecordSpec& in_spec);
Bytes FxRecord(const FxRecordSpec& in_spec);
// u8 count (nothing more when 0), u8 bypass bits, then (u8 slot, u32 effect ID, u8 flags) each.
void WriteFxSlotList(ByteWriter& io_w, const FxSlotListSpec& in_spec);
Bytes FxSlotList(const FxSlotListSpec& in_spec);
// Type 21: the definition record followed by the slot list.
Bytes AudioDeviceRecord(const FxRecordSpec& in_spec, const FxSlotListSpec& in_slots);

}  // namespace vxbank
