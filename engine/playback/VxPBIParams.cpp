#include "playback/VxPBIParams.h"

#include "base/VxAssert.h"
#include "hierarchy/VxParameterNodeBase.h"

VxUniqueID VxPBIParams::GetMidiTargetID() const {
  return HasMidiEvent() && pInstigator ? pInstigator->ID() : 0;
}

void VxPBIParams::PopulateInitialSoundParams(CVxParameterNodeBase* in_pFromNode) {
  VX_ASSERT(in_pFromNode);
  if (!in_pFromNode || initialSoundParams.pFromNode == in_pFromNode || HasMidiEvent()) return;
  // The walk up the tree gathers from this node to the last precomputed level; the gathering of
  // node parameters belongs to the nodes, so only the starting node is recorded here.
  initialSoundParams.pFromNode = in_pFromNode;
}
