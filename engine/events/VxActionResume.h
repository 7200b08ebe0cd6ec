// CVxActionResume: resumes what its target (scopes 0x02, 0x03) or everything but its exceptions
// (scopes 0x04, 0x05) has paused, and the matching paused actions of the pending lists. A plain
// resume removes one pause; a master resume removes them all. Scope bit 0: only on the pending
// record's game object. Created in the event category.
#pragma once

#include "events/VxActionActive.h"

class CVxActionResume : public CVxActionActive {
 public:
  // A resume of that type (0x03xx); null when memory fails. Allocates (event category).
  static CVxActionResume* Create(VxUInt16 in_eActionType, VxUniqueID in_uID = 0);

  // Resumes for the entry's game object (odd scopes only) and target playing ID (0: all). A
  // target that is not loaded, or a scope the resume does not know, does nothing: VX_Success.
  // Audio thread or global lock; no allocation beyond what the nodes and the pending lists do.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;

  void IsMasterResume(bool in_b) { m_bIsMasterResume = in_b; }
  bool IsMasterResume() const { return m_bIsMasterResume; }
  void ApplyToStateTransitions(bool in_b) { m_bApplyToStateTransitions = in_b; }
  void ApplyToDynamicSequence(bool in_b) { m_bApplyToDynamicSequence = in_b; }
  // One flag byte: bit 0 master resume, bit 1 state transitions, bit 2 dynamic sequences.
  VXRESULT SetActionSpecificParams(VX::VxBankCursor& io_rCursor) override;

 protected:
  CVxActionResume(VxUInt16 in_eActionType, VxUniqueID in_uID) : CVxActionActive(in_eActionType, in_uID) {}
  void SetActionActiveParams(ActionParams& io_rParams) const override;
  void OnTargetPending(CVxParameterNodeBase* in_pTarget, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) override;
  void OnAllExceptPending(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) override;

 private:
  bool m_bIsMasterResume = false;
  bool m_bApplyToStateTransitions = false;
  bool m_bApplyToDynamicSequence = false;
};
