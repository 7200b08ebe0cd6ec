// The blend container record (hierarchy type 9): u32 ID, node base, the children list, u32 layer
// count, the layer records, u8 continuous validation. A layer record: u32 ID, the RTPC curve list,
// the crossfading game sync (u32 ID, u8 type), u32 association count, then per association its
// child ID, u32 point count and the points. Counts can lie for reader tests (claimed*: negative
// means the real count). Tool code: allocates freely, checks nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxbGameSyncWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxbank {

struct BlendAssocRecipe {
  std::uint32_t child = 0;
  std::vector<GraphPoint> points;  // the fade curve: from = game-sync value, to = volume ratio
  std::int32_t claimedPoints = -1;
};

struct BlendLayerRecipe {
  std::uint32_t id = 0;
  std::vector<RtpcCurveRecipe> curves;
  std::uint32_t syncID = 0;   // 0: no crossfade
  std::uint8_t syncType = 0;  // 0 game parameter, 4 modulator, 8 invalid
  std::vector<BlendAssocRecipe> assocs;
  std::int32_t claimedAssocs = -1;
};

struct BlendRecipe {
  std::uint32_t id = 0;
  NodeBaseRecipe node;
  std::vector<std::uint32_t> children;
  std::vector<BlendLayerRecipe> layers;
  bool continuous = false;
  std::int32_t claimedChildren = -1;
  std::int32_t claimedLayers = -1;
};

void WriteBlendLayer(ByteWriter& io_w, const BlendLayerRecipe& in_s);
Bytes BlendRecordOf(const BlendRecipe& in_s);

// A fade curve falling linearly from ratio 1 at in_from to 0 at in_to (constant after), or
// rising from 0 to 1 (in_rising).
std::vector<GraphPoint> LinearFade(float in_from, float in_to, bool in_rising);

}  // namespace vxbank
