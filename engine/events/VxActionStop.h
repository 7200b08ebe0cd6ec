// CVxActionStop: stops what plays of its target (scopes 0x02, 0x03) or of everything but its
// exceptions (scopes 0x04, 0x05), and aborts the matching actions still waiting in the pending
// lists, so that a delayed play of a stopped node never starts. Scope bit 0: only on the pending
// record's game object. Created in the event category.
#pragma once

#include "events/VxActionActive.h"

class CVxActionStop : public CVxActionActive {
 public:
  // A stop of that type (0x01xx); null when memory fails. Allocates (event category).
  static CVxActionStop* Create(VxUInt16 in_eActionType, VxUniqueID in_uID = 0);

  // Stops for the entry's game object (odd scopes only) and target playing ID (0: all). A target
  // that is not loaded, or a scope the stop does not know, does nothing: VX_Success. Audio thread
  // or global lock; no allocation beyond what the nodes do.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;

  // Carried in the requests: whether a pause or resume would also act on state transitions (a
  // stop does not), and whether the request reaches dynamic sequences.
  void ApplyToStateTransitions(bool in_bApply) { m_bApplyToStateTransitions = in_bApply; }
  void ApplyToDynamicSequence(bool in_bApply) { m_bApplyToDynamicSequence = in_bApply; }
  bool AppliesToStateTransitions() const { return m_bApplyToStateTransitions; }
  bool AppliesToDynamicSequence() const { return m_bApplyToDynamicSequence; }
  // One flag byte: bit 1 apply to state transitions, bit 2 apply to dynamic sequences.
  VXRESULT SetActionSpecificParams(VX::VxBankCursor& io_rCursor) override;

 protected:
  CVxActionStop(VxUInt16 in_eActionType, VxUniqueID in_uID)
      : CVxActionActive(in_eActionType, in_uID), m_bApplyToStateTransitions(false), m_bApplyToDynamicSequence(false) {}
  void SetActionActiveParams(ActionParams& io_rParams) const override;
  void OnTargetPending(CVxParameterNodeBase* in_pTarget, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) override;
  void OnAllExceptPending(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) override;

 private:
  bool m_bApplyToStateTransitions;
  bool m_bApplyToDynamicSequence;
};
