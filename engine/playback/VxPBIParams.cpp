/*
 * Gathers a node's voice parameters once into the play request, so that children a container
 * starts together share them; a call for a further node adds only the levels not yet covered.
 */
#include "playback/VxPBIParams.h"

#include "base/VxAssert.h"
#include "bus/VxBus.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "monitor/VxDeltaMonitor.h"

VxUniqueID VxPBIParams::GetMidiTargetID() const {
  return HasMidiEvent() && pInstigator ? pInstigator->InstigatorID() : 0;
}

void VxPBIParams::PopulateInitialSoundParams(CVxParameterNodeBase* in_pFromNode) {
  VX_ASSERT(in_pFromNode);
  if (!in_pFromNode || initialSoundParams.pFromNode == in_pFromNode || HasMidiEvent()) return;
  const VxRTPCKey key(pGameObj, userParams.PlayingID());
  // The node's control bus: the nearest output bus up its chain.
  CVxBus* pControlBus = nullptr;
  for (CVxParameterNodeBase* p = in_pFromNode; p && !pControlBus; p = p->Parent())
    if (p->ParentBus()) pControlBus = static_cast<CVxBus*>(p->ParentBus());
  VxDeltaMonitorPrecomputedBrace brace(in_pFromNode->ID());
  VxInitialSoundParams& init = initialSoundParams;
  bool bBusCheck = true;
  // A node under another control bus voids the gathered values, since the old bus's contribution
  // is mixed into them; Clear also nulls pFromNode, so the gathering below starts afresh.
  if (init.pControlBus) {
    if (init.pControlBus == pControlBus)
      bBusCheck = false;
    else
      init.Clear();
  }
  init.soundParams.ResetServicedFlags();
  init.soundParams.wanted.EnableDefaultProps();
  // Only the levels between this node and the last precomputed one are added.
  in_pFromNode->GetAudioParameters(init.soundParams, init.mutedMap, key, &init.modValues, nullptr, bBusCheck, init.pFromNode);
  init.pFromNode = in_pFromNode;
  // The bus is added once: pControlBus then stays set until a Clear.
  if (!init.pControlBus && pControlBus) {
    pControlBus->GetNonMixingBusParameters(init.soundParams, VxRTPCKey());
    init.pControlBus = pControlBus;
  }
}
