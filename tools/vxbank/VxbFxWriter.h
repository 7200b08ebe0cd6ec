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

struct FxStatePropertyRecipe {
  std::uint32_t propertyID = 0;  // varint
  std::uint8_t accum = 0;
  std::uint8_t inDb = 0;
};

// One state's values: u16 count, the u16 keys (strictly increasing in banks), then the f32 values.
struct FxStateRecipe {
  std::uint32_t stateID = 0;
  std::vector<std::pair<std::uint16_t, float>> values;  // (property key, value)
  std::int32_t claimedValues = -1;
};

// Banks list an effect's groups in decreasing ID and each group's states in increasing ID; the
// writer keeps the order given, so that readers can be shown lists out of order.
struct FxStateGroupRecipe {
  std::uint32_t groupID = 0;
  std::uint8_t syncType = 0;
  std::vector<FxStateRecipe> states;
  std::int32_t claimedStates = -1;
};

struct FxPropertyRecipe {
  std::uint32_t propertyID = 0;  // varint
  std::uint8_t accum = 0;
  float value = 0.f;
};

struct FxRecordRecipe {
  std::uint32_t id = 0;
  std::uint32_t pluginID = 0xFFFFFFFF;
  Bytes block;
  std::vector<std::uint32_t> media;  // written with indexes 0, 1, 2 ...
  std::vector<RtpcCurveRecipe> curves;
  std::vector<FxStatePropertyRecipe> stateProps;
  std::vector<FxStateGroupRecipe> stateGroups;
  std::vector<FxPropertyRecipe> props;
  // Broken forms.
  std::int64_t claimedBlockSize = -1;
  std::int32_t claimedMedia = -1;
  std::int32_t claimedCurves = -1;
  std::int32_t claimedStateProps = -1;
  std::int32_t claimedStateGroups = -1;
  std::int32_t claimedProps = -1;
};

struct FxSlotRecipe {
  std::uint8_t slot = 0;
  std::uint32_t effectID = 0;
  std::uint8_t flags = 0;  // bit 0 bypass, bit 1 share set
};

struct FxSlotListRecipe {
  std::uint8_t bypassBits = 0;
  std::vector<FxSlotRecipe> slots;
  std::int32_t claimedSlots = -1;
};

// The state chunk alone: varint property count, (varint key, u8 accumulation, u8 decibel flag)
// each, varint group count, then per group u32 ID, u8 sync type, varint state count and per
// state u32 ID with its values.
void WriteFxStateChunk(ByteWriter& io_w, const FxRecordRecipe& in_recipe);
// The definition record of types 16 and 17 (and the first part of type 21).
void WriteFxRecord(ByteWriter& io_w, const FxRecordRecipe& in_recipe);
Bytes FxRecord(const FxRecordRecipe& in_recipe);
// u8 count (nothing more when 0), u8 bypass bits, then (u8 slot, u32 effect ID, u8 flags) each.
void WriteFxSlotList(ByteWriter& io_w, const FxSlotListRecipe& in_recipe);
Bytes FxSlotList(const FxSlotListRecipe& in_recipe);
// Type 21: the definition record followed by the slot list.
Bytes AudioDeviceRecord(const FxRecordRecipe& in_recipe, const FxSlotListRecipe& in_slots);

}  // namespace vxbank
