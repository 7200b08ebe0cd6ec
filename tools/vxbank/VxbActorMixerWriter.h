// Writers of the actor-mixer record (u32 ID, node-base record, children list) and of the
// advanced-settings part of the node-base record as bytes on their own. Counts can lie for
// reader tests (claimedChildren: negative means the real count). Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxbank {

struct ActorMixerRecipe {
  std::uint32_t id = 0;
  NodeBaseRecipe node;
  std::vector<std::uint32_t> children;
  std::int32_t claimedChildren = -1;
};
// u32 ID, node base, u32 child count, the child IDs.
Bytes ActorMixerRecord(const ActorMixerRecipe& in_s);

// A chain of in_count actor-mixers with the IDs in_firstID (the top) to in_firstID + in_count - 1
// (the deepest), each the parent of the next, the top under in_topParent (0: none). Top first,
// each record names its parent by ID; bottom first, each record lists the one below it as its
// child. The records come in that order, as a bank holds them.
std::vector<Bytes> NestedActorMixers(std::uint32_t in_firstID, std::uint32_t in_count, bool in_bBottomFirst = false,
                                     std::uint32_t in_topParent = 0);

// The six bytes of the advanced settings: flags (bit 0 kill newest, 1 virtual over the limit,
// 2 global limit, 3 ignore the parents' limits, 4 virtual-voice options override), queue
// behaviour, u16 max instances, below-threshold behaviour, flags 2 (bit 0 HDR envelope
// override, 1 analysis override, 2 normalize loudness, 3 envelope enabled).
Bytes AdvSettings(const AdvSettingsRecipe& in_s);

}  // namespace vxbank
