// The bases of the actions that act on what already plays. CVxActionExcept adds the exception
// list of the all-except scopes; CVxActionActive turns the action into a request (ActionParams)
// sent either to its target node, which passes it to its children and voices, or to every
// active node through the upper renderer, sparing the excepted objects.
#pragma once

#include "events/VxAction.h"

struct ActionParams;
class CVxParameterNodeBase;
class CVxRegisteredObj;

class CVxActionExcept : public CVxAction {
 public:
  // The objects the all-except scopes leave alone, with their descendants.
  const VxActionExceptionList& Exceptions() const { return m_listElementException; }
  // Replaces the list. VX_Fail when it cannot hold in_uCount entries (the list is then empty).
  // Allocates.
  VXRESULT SetExceptions(const VexloObjectIDext* in_pList, VxUInt32 in_uCount);
  // Reads an exception-list record (variable-size count, then {u32 ID, u8 is-bus} entries) and
  // appends its entries. VX_BankReadError when the count runs past the record, VX_Fail when the
  // list cannot reserve them. Allocates.
  VXRESULT SetExceptParams(VX::VxBankCursor& io_rCursor);

 protected:
  CVxActionExcept(VxUInt16 in_eType, VxUniqueID in_uID) : CVxAction(in_eType, in_uID) {}
  ~CVxActionExcept() override { m_listElementException.Term(); }

  VxActionExceptionList m_listElementException;
};

class CVxActionActive : public CVxActionExcept {
 public:
  // Fade curve, the kind's own parameters, then the exception list.
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;

 protected:
  CVxActionActive(VxUInt16 in_eType, VxUniqueID in_uID)
      : CVxActionExcept(in_eType, in_uID) {}

  // Lets each kind add its own flags to a request it sends. The default adds nothing.
  virtual void SetActionActiveParams(ActionParams& /*io_rParams*/) const {}
  // The fields every request of this action carries: command, object, playing ID, fade, not from a bus.
  void FillParams(ActionParams& out_params, VxUInt32 in_eCommand, CVxRegisteredObj* in_pGameObj,
                  VxPlayingID in_playingID) const;

  // The targeted request: the target node (a bus or an audio node) executes the command for the
  // game object (null: all) and playing ID (0: all). VX_IDNotFound when the target is not loaded.
  // Audio thread or global lock; no allocation beyond what the node does.
  VXRESULT Exec(VxUInt32 in_eCommand, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID);
  // The all-except request: every active node the exception list spares nothing of executes the
  // command (a global call when the game object is null). Audio thread or global lock; no
  // allocation beyond what the nodes do.
  VXRESULT AllExecExcept(VxUInt32 in_eCommand, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID);
  // With the request's apply-to-dynamic-sequences flag: every dynamic sequence of the index gets
  // the command for the request's game object. The sequences are referenced into a snapshot under
  // the index's read lock and reached after it is released. Allocates the snapshot (category 0)
  // when there are sequences; without memory, none is reached.
  static void ExecOnDynamicSequences(const ActionParams& in_params);

};
