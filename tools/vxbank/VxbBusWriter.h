// Writer of the bus record (hierarchy object types 8 and 18): the output bus, the device share
// set of a top-level bus, properties, positioning, sends, flags, limits, channel configuration,
// HDR, ducking, effect slots, metadata, RTPC curves and states. Counts can be made to lie for
// reader tests (claimed* fields: negative means the real count). Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxbFxWriter.h"
#include "vxbank/VxbGameSyncWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxbank {

struct DuckRecipe {
  std::uint32_t target = 0;
  float volume = 0;
  std::int32_t fadeOutMs = 0;
  std::int32_t fadeInMs = 0;
  std::uint8_t curve = 4;  // linear
  std::uint8_t prop = 0;   // 0 volume, 4 bus volume
};

struct BusRecipe {
  std::uint32_t id = 0;
  std::uint32_t parent = 0;          // 0: top-level
  std::uint32_t deviceShareSet = 0;  // written for a top-level bus only
  std::vector<PropRecipe> props;
  std::int32_t claimedProps = -1;
  PositioningRecipe positioning;
  AuxRecipe aux;
  std::uint8_t behaviour = 0;        // bit 3: background music
  std::uint16_t maxInstances = 0;
  std::uint32_t channelConfig = 0;   // serialised: channels | type << 8 | mask << 12
  std::uint8_t hdr = 0;              // bit 0 HDR bus, bit 1 release mode
  std::int32_t recoveryMs = 0;
  float maxDuckVolume = -96.3f;
  std::vector<DuckRecipe> ducks;
  std::int32_t claimedDucks = -1;
  FxSlotListRecipe fx;
  std::vector<MetadataEntryRecipe> metadata;
  std::int32_t claimedMetadata = -1;
  std::vector<RtpcCurveRecipe> curves;
  std::int32_t claimedCurves = -1;
  StateChunkRecipe states;
};

void WriteBus(ByteWriter& io_w, const BusRecipe& in_s);
Bytes Bus(const BusRecipe& in_s);

}  // namespace vxbank
