// Writers of the node-base record that starts every non-bus hierarchy object (effects, metadata,
// output bus, parent, flags, property bundles, positioning, sends, advanced settings, state
// chunk, RTPC curves) and of each of its parts. Counts can be made to lie for reader tests
// (claimed* fields: negative means the real count). Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxbGameSyncWriter.h"

namespace vxbank {

struct FxEntryRecipe {
  std::uint8_t slot = 0;
  std::uint32_t fxID = 0;
  bool bypass = false;
  bool shareSet = true;
  bool rendered = false;
};
struct FxChunkRecipe {
  bool overrideParent = false;
  bool bypassAll = false;
  std::vector<FxEntryRecipe> entries;
  std::int32_t claimedEntries = -1;
};
// u8 override, u8 n; when n > 0: u8 bypass-all, n x (u8 slot, u32 ID, u8 flags).
void WriteFxChunk(ByteWriter& io_w, const FxChunkRecipe& in_s);

struct MetadataEntryRecipe {
  std::uint8_t slot = 0;
  std::uint32_t id = 0;
  bool shareSet = true;
};
struct MetadataChunkRecipe {
  bool overrideParent = false;
  std::vector<MetadataEntryRecipe> entries;
  std::int32_t claimedEntries = -1;
};
void WriteMetadataChunk(ByteWriter& io_w, const MetadataChunkRecipe& in_s);

struct PropRecipe {
  std::uint8_t id = 0;
  float value = 0;  // written as its 4 bytes (integer properties: use intValue)
  bool isInt = false;
  std::int32_t intValue = 0;
};
struct RangeRecipe {
  std::uint8_t id = 0;
  float min = 0, max = 0;  // written as their 4 bytes (integer properties: use intMin, intMax)
  bool isInt = false;
  std::int32_t intMin = 0, intMax = 0;
};
// u8 n, n IDs, n values; then the ranged bundle: u8 n, n IDs, n x (min, max).
void WritePropBundles(ByteWriter& io_w, const std::vector<PropRecipe>& in_props, const std::vector<RangeRecipe>& in_ranges,
                      std::int32_t in_claimedProps = -1, std::int32_t in_claimedRanges = -1);

struct PathVertexRecipe {
  float x = 0, y = 0, z = 0;
  std::int32_t duration = 0;
};
struct PlayListItemRecipe {
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
  float rangeX = 0, rangeY = 0, rangeZ = 0;
};
struct PositioningRecipe {
  std::uint8_t flags = 0;   // bit 0 override, bit 1 listener-relative, 2-3 panning, 5-6 3D type
  std::uint8_t flags2 = 0;  // present when bits 0 and 1 are set
  std::uint8_t pathMode = 0;
  std::int32_t transitionTime = 0;
  std::vector<PathVertexRecipe> vertices;
  std::vector<PlayListItemRecipe> items;
  std::int32_t claimedVertices = -1;
  std::int32_t claimedItems = -1;
};
void WritePositioning(ByteWriter& io_w, const PositioningRecipe& in_s);

struct AuxRecipe {
  std::uint8_t flags = 0;  // bit 3: four user send IDs follow
  std::uint32_t userAux[4] = {0, 0, 0, 0};
  std::uint32_t reflectionsBus = 0;
};
void WriteAux(ByteWriter& io_w, const AuxRecipe& in_s);

struct AdvSettingsRecipe {
  std::uint8_t flags = 0;
  std::uint8_t virtualQueue = 0;
  std::uint16_t maxInstances = 0;
  std::uint8_t belowThreshold = 0;
  std::uint8_t flags2 = 0;
};
void WriteAdvSettings(ByteWriter& io_w, const AdvSettingsRecipe& in_s);

struct StateValueRecipe {
  std::uint16_t key = 0;
  float value = 0;
};
struct StateRecipe {
  std::uint32_t stateID = 0;
  std::vector<StateValueRecipe> values;
};
struct StateGroupRecipe {
  std::uint32_t groupID = 0;
  std::uint8_t syncType = 0;
  std::vector<StateRecipe> states;
  std::int32_t claimedStates = -1;
};
struct StatePropRecipe {
  std::uint16_t key = 0;
  std::uint8_t accum = 0;
  bool inDb = false;
};
struct StateChunkRecipe {
  std::vector<StatePropRecipe> props;
  std::vector<StateGroupRecipe> groups;  // written in the order given (banks: decreasing IDs)
  std::int32_t claimedProps = -1;
  std::int32_t claimedGroups = -1;
};
void WriteStateChunk(ByteWriter& io_w, const StateChunkRecipe& in_s);

struct NodeBaseRecipe {
  FxChunkRecipe fx;
  MetadataChunkRecipe metadata;
  std::uint32_t outputBus = 0;
  std::uint32_t parent = 0;
  std::uint8_t flags = 0;
  std::vector<PropRecipe> props;
  std::vector<RangeRecipe> ranges;
  PositioningRecipe positioning;
  AuxRecipe aux;
  AdvSettingsRecipe adv;
  StateChunkRecipe states;
  std::vector<RtpcCurveRecipe> curves;
};
void WriteNodeBase(ByteWriter& io_w, const NodeBaseRecipe& in_s);
Bytes NodeBase(const NodeBaseRecipe& in_s);

// A sound placed in 3D as a sound designer sets it up: looping for ever, the attenuation share set
// in_attenuationID (property 85), positioning overridden and relative to the listener, 3D
// position with attenuation on, routed to in_outputBus.
NodeBaseRecipe LoopingPositionedNode(std::uint32_t in_outputBus, std::uint32_t in_attenuationID);

}  // namespace vxbank
