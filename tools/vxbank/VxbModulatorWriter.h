// Writer of the modulator records (hierarchy types 19 LFO, 20 envelope, 22 time): the property
// and range blocks and the RTPC curves on the modulator's own properties. Broken forms for reader
// tests: property, range and curve counts that claim more entries than are written.
// Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxbGameSyncWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxbank {

enum : std::uint8_t { Hirc_LFOModulator = 19, Hirc_EnvelopeModulator = 20, Hirc_TimeModulator = 22 };

struct ModulatorRecipe {
  std::uint32_t id = 0;
  std::vector<PropRecipe> props;    // by property ID: 0 scope, 2..8 LFO, 10..15 envelope, 17..20 time
  std::vector<RangeRecipe> ranges;
  std::vector<RtpcCurveRecipe> curves;
  // Broken forms: counts written instead of the real ones (negative: the real count).
  std::int32_t claimedProps = -1;
  std::int32_t claimedRanges = -1;
  std::int32_t claimedCurves = -1;
};

// u32 ID; u8 n, n property IDs, n values; u8 m, m IDs, m (min, max); the RTPC curve list.
Bytes ModulatorRecord(const ModulatorRecipe& in_s);

}  // namespace vxbank
