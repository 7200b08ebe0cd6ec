// CVxActionPlay: plays its target node on the posted event's game object. Each run rolls the
// probability, builds a fresh play request and hands it to the node's Play. The bank fields name
// the bank holding the target's structure (event preparation loads it).
#pragma once

#include "events/VxAction.h"

class CVxActionPlay : public CVxAction {
 public:
  // Allocates in the event category; null when memory fails.
  static CVxActionPlay* Create(VxUInt16 in_eType = VxActionType_Play, VxUniqueID in_uID = 0);

  // The node's Play result; VX_Success when the probability skips the play; VX_IDNotFound (object
  // notification 30 and error 47) when the target is not loaded. Audio thread under the global
  // lock; allocates what the node's play does.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  // Fade curve byte, u32 bank ID, u32 bank type; marks the action loaded from a bank.
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;

  void SetBankID(VxUniqueID in_id) { m_bankID = in_id; }
  void SetBankType(VxUInt32 in_eType) { m_bankType = in_eType; }
  VxUniqueID GetBankID() const { return m_bankID; }
  VxUInt32 GetBankType() const { return m_bankType; }
  bool WasLoadedFromBank() const { return LoadedFromBank(); }

 protected:
  CVxActionPlay(VxUInt16 in_eType, VxUniqueID in_uID) : CVxAction(in_eType, in_uID) {}

 private:
  VxUniqueID m_bankID = 0;
  VxUInt32 m_bankType = 0;
};
