// CVxActionPause: pauses what plays of its target (scopes 0x02, 0x03) or of everything but its
// exceptions (scopes 0x04, 0x05), and pauses the matching actions still waiting in the pending
// lists, so that a delayed play waits too. Pauses nest: each one needs its own resume, unless a
// master resume clears them all. Scope bit 0: only on the pending record's game object. Created
// in the event category.
#pragma once

#include "events/VxActionActive.h"

class CVxActionPause : public CVxActionActive {
 public:
  // A pause of that type (0x02xx); null when memory fails. Allocates (event category).
  static CVxActionPause* Create(VxUInt16 in_eActionType, VxUniqueID in_uID = 0);

  // Pauses for the entry's game object (odd scopes only) and target playing ID (0: all). A
  // target that is not loaded, or a scope the pause does not know, does nothing: VX_Success.
  // Audio thread or global lock; no allocation beyond what the nodes and the pending lists do.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;

  // Whether waiting resume actions are paused too (by default they are).
  void IncludePendingResume(bool in_b) { m_bIncludePendingResume = in_b; }
  bool IncludesPendingResume() const { return m_bIncludePendingResume; }
  // Whether the request also pauses running state transitions, and reaches dynamic sequences.
  void ApplyToStateTransitions(bool in_b) { m_bApplyToStateTransitions = in_b; }
  void ApplyToDynamicSequence(bool in_b) { m_bApplyToDynamicSequence = in_b; }
  // One flag byte: bit 0 include pending resume, bit 1 state transitions, bit 2 dynamic sequences.
  VXRESULT SetActionSpecificParams(VX::VxBankCursor& io_rCursor) override;

 protected:
  CVxActionPause(VxUInt16 in_eActionType, VxUniqueID in_uID) : CVxActionActive(in_eActionType, in_uID) {}
  void SetActionActiveParams(ActionParams& io_rParams) const override;
  void OnTargetPending(CVxParameterNodeBase* in_pTarget, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) override;
  void OnAllExceptPending(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) override;

 private:
  bool m_bIncludePendingResume = true;
  bool m_bApplyToStateTransitions = false;
  bool m_bApplyToDynamicSequence = false;
};
