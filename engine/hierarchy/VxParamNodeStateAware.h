// CVxParamNodeStateAware: the state storage of a hierarchy node, created on demand (a node
// without states carries one null pointer). Beside the property list it keeps the set of property
// IDs that states drive, rebuilt whenever the list changes (bank read, live edit), so that a state
// change and a re-read ask one word instead of walking the list. What a state change reaches is
// the node's business (CVxParameterNodeBase).
#pragma once

#include "gamesync/VxParamTarget.h"
#include "gamesync/VxStateAwareStorage.h"

struct VxNodeStateExtra {
  // One bit per property ID (the low byte of the key) that has a state property. All 86 IDs have
  // their own bit: folding IDs 64 and up onto the low ones would make a state on one property
  // re-read, and be pushed to, another.
  VxParamBitArray m_statePropBits;
};

class CVxParamNodeStateAware : public CVxStateAwareStorage<VxNodeStateExtra> {
 public:
  CVxParamNodeStateAware() {}
  ~CVxParamNodeStateAware() override { TermStateData(); }

  // The property IDs states drive; empty without storage. No allocation.
  VxParamBitArray StatePropBits() const {
    const VxNodeStateExtra* p = StateExtra();
    return p ? p->m_statePropBits : VxParamBitArray();
  }
  // Rebuilds the set from the property list (nothing without storage).
  void UpdateStatePropBits();

  // False at once when the property's bit is clear; otherwise the list decides (full key, so the
  // indexed property answers per index).
  bool IsStateProperty(VxUInt32 in_key) const override;
  // The base's read; the set follows the list whatever the outcome.
  VXRESULT ReadStateChunk(VX::VxBankCursor& io_cursor) override;
  void StatePropertiesChanged() override { UpdateStatePropBits(); }
};
