// The bases of the actions that act on what already plays. CVxActionExcept adds the exception
// list of the all-except scopes; CVxActionActive turns the action into a request (ActionParams)
// sent either to its target node, which passes it to its children and voices, or to every
// active node through the upper renderer, sparing the excepted objects.
#pragma once

#include "events/VxAction.h"

struct ActionParams;
struct VxPendingAction;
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
  // The list holds the node itself ({its ID, its bus category}); its ancestors do not count.
  // No allocation.
  bool IsExcepted(const CVxParameterNodeBase* in_pNode) const;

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

  // How a kind acts by scope: the command its requests carry, whether it knows the all-except
  // scopes, and what it answers when its target is not loaded or for a scope it does not know.
  struct ScopeRules {
    VxUInt32 eCommand;
    bool bAllExcept;
    VXRESULT eMissingTarget;
    VXRESULT eOtherScope;
  };
  // The one scope switch of the actions on playing voices. For the pending record's game object
  // (odd scopes only) and target playing ID (0: all): scopes 0x02/0x03 send the targeted request
  // to the loaded target, then let the kind reach the waiting actions of that target
  // (OnTargetPending), and answer the request's result; scopes 0x04/0x05 (when the kind knows
  // them) send the all-except request, then OnAllExceptPending, and answer VX_Success. VX_InvalidParameter
  // without a record. Audio thread or global lock; no allocation beyond what the nodes and the
  // pending lists do.
  VXRESULT ExecuteByScope(VxPendingAction* in_pEntry, const ScopeRules& in_rules);
  // The waiting actions a targeted request also reaches (the default: none).
  virtual void OnTargetPending(CVxParameterNodeBase* /*in_pTarget*/, CVxRegisteredObj* /*in_pGameObj*/,
                               VxPlayingID /*in_playingID*/) {}
  // The waiting actions an all-except request also reaches, sparing the exceptions (the default: none).
  virtual void OnAllExceptPending(CVxRegisteredObj* /*in_pGameObj*/, VxPlayingID /*in_playingID*/) {}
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
