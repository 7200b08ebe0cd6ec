// The action kinds that change values, game syncs and effects, and those that reset or seek what
// plays: each reads its whole bank record and acts on its targets by scope. Created in the event
// category by the action factory.
#pragma once

#include "events/VxActionActive.h"
#include "gamesync/VxRTPCKey.h"

struct SeekActionParams;

// Reset playlist (0x22): fade curve and exception list (neither used by the action). Its target,
// when it is a random/sequence container, forgets what it has chosen: for every game object
// (scope 0x02) or for the pending record's (0x03); the container may refuse (codes 172, 173).
// Any other target or scope: nothing. Audio thread; no allocation.
class CVxActionResetPlaylist : public CVxActionActive {
 public:
  static CVxActionResetPlaylist* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  // VX_Success always.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;

 protected:
  CVxActionResetPlaylist(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionActive(in_eType, in_uID) {}
};

// A value with a random range: each use adds an offset drawn uniformly in [min, max] (min alone
// when both are equal) from the engine's generator. No allocation.
struct VxActionRangedValue {
  VxReal32 fBase = 0.f;
  VxReal32 fMin = 0.f;
  VxReal32 fMax = 0.f;
  VxReal32 Draw() const;
};

// The value actions: mute, node properties, game parameters. Their record is the fade curve, the
// kind's own parameters, then the exception list. Execute dispatches on the scope to the six
// operations below; the reset-all scopes walk the nodes that were ever modified (globally, then
// per game object) and pass each one that the exception list does not name. Audio thread under
// the global lock; no allocation beyond what the nodes and the game-sync manager do.
class CVxActionSetValue : public CVxActionExcept {
 public:
  // Missing targets and components do nothing: VX_Success always.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;

  // For every game object (the node's global value) or for one; back to the authored value;
  // the same, unless the node is excepted.
  virtual void ExecSetValue(CVxParameterNodeBase* in_pNode) = 0;
  virtual void ExecSetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) = 0;
  virtual void ExecResetValue(CVxParameterNodeBase* in_pNode) = 0;
  virtual void ExecResetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) = 0;
  virtual void ExecResetValueExcept(CVxParameterNodeBase* in_pNode) = 0;
  virtual void ExecResetValueExcept(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) = 0;
  // ExecResetValueExcept on each node of a modified-node list (the registry's or a game object's,
  // arrays of the same kind as an exception list) that is loaded (a reference held
  // across the call). A null list does nothing.
  void ResetAEHelper(const VxActionExceptionList* in_pList);

 protected:
  CVxActionSetValue(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionExcept(in_eType, in_uID) {}
  // The fade of the change: a fresh transition time and the action's curve.
  VxCurveInterpolation Curve() const { return (VxCurveInterpolation)CurveType(); }
};

// The target value of the property and game-parameter kinds: its meaning (0 back to the
// authored value, 1 absolute, 2 offset) and a ranged value.
class CVxActionValueHolder {
 public:
  void SetValue(VxReal32 in_fBase, VxUInt8 in_eMeaning, VxReal32 in_fMin, VxReal32 in_fMax) {
    m_value = VxActionRangedValue{in_fBase, in_fMin, in_fMax};
    m_eValueMeaning = in_eMeaning;
  }
  VxUInt8 ValueMeaning() const { return m_eValueMeaning; }
  VxReal32 Base() const { return m_value.fBase; }
  VxReal32 Min() const { return m_value.fMin; }
  VxReal32 Max() const { return m_value.fMax; }

 protected:
  // u8 meaning, then base, min, max.
  void ReadValue(VX::VxBankCursor& io_rCursor);
  VxUInt8 m_eValueMeaning = 2;  // offset
  VxActionRangedValue m_value;
};

// Mute (0x06) and unmute (0x07): nothing of their own.
class CVxActionMute : public CVxActionSetValue {
 public:
  static CVxActionMute* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  void ExecSetValue(CVxParameterNodeBase* in_pNode) override;
  void ExecSetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) override;
  void ExecResetValue(CVxParameterNodeBase* in_pNode) override;
  void ExecResetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) override;
  void ExecResetValueExcept(CVxParameterNodeBase* in_pNode) override;
  void ExecResetValueExcept(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) override;

 protected:
  CVxActionMute(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionSetValue(in_eType, in_uID) {}
};

// Set and reset of a node property (volume, pitch, bus volume, low-pass, high-pass): value
// meaning, base, min, max.
class CVxActionSetVxProp : public CVxActionSetValue, public CVxActionValueHolder {
 public:
  static CVxActionSetVxProp* Create(VxUInt16 in_eType, VxUInt8 in_ePropID, VxUniqueID in_uID = 0);
  VXRESULT SetActionSpecificParams(VX::VxBankCursor& io_rCursor) override;
  VxUInt8 PropID() const { return m_ePropID; }

  void ExecSetValue(CVxParameterNodeBase* in_pNode) override;
  void ExecSetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) override;
  void ExecResetValue(CVxParameterNodeBase* in_pNode) override;
  void ExecResetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) override;
  void ExecResetValueExcept(CVxParameterNodeBase* in_pNode) override;
  void ExecResetValueExcept(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) override;

 protected:
  CVxActionSetVxProp(VxUInt16 in_eType, VxUInt8 in_ePropID, VxUniqueID in_uID)
      : CVxActionSetValue(in_eType, in_uID), m_ePropID(in_ePropID) {}
  // The node's SetVxProp with the drawn value (0 for the default meaning), inside a delta bracket.
  void SetOn(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxUInt32 in_eMeaning, bool in_bDraw);
  VxUInt8 m_ePropID;
};

// Set and reset game parameter (0x13, 0x14): the target ID names the game parameter; the node
// arguments are ignored. Record: bypass-transition byte, value meaning, base, min, max.
class CVxActionSetGameParameter : public CVxActionSetValue, public CVxActionValueHolder {
 public:
  static CVxActionSetGameParameter* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  VXRESULT SetActionSpecificParams(VX::VxBankCursor& io_rCursor) override;
  void BypassGameParameterInternalTransition(bool in_b) { m_bBypassTransition = in_b; }
  bool BypassTransition() const { return m_bBypassTransition; }

  // Set (the drawn value) or unset the game parameter, globally or for the game object.
  void ExecSetValue(CVxParameterNodeBase* in_pNode) override;
  void ExecSetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) override;
  void ExecResetValue(CVxParameterNodeBase* in_pNode) override;
  void ExecResetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) override;
  // Never dispatched: a game parameter has no modified-node lists.
  void ExecResetValueExcept(CVxParameterNodeBase*) override {}
  void ExecResetValueExcept(CVxParameterNodeBase*, CVxRegisteredObj*) override {}

 protected:
  CVxActionSetGameParameter(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionSetValue(in_eType, in_uID) {}
  void Set(CVxRegisteredObj* in_pGameObj);
  void Unset(CVxRegisteredObj* in_pGameObj);
  bool m_bBypassTransition = false;
};

// Bypass effects (0x33 one slot, 0x34 its reset, 0x35 all effects, 0x36 its reset, 0x37 every
// bypass back): bypass byte, slot index, exception list. Targeted scopes act on the node for
// every game object (0x?2) or the pending record's (0x?3); reset-all scopes on every modified
// node the exception list does not name, globally (0x?4) or for the game object (0x?5). The
// from-reset flag is false for bypasses, so the change is notified. Audio thread; no allocation
// beyond what the nodes do.
class CVxActionBypassFX : public CVxActionExcept {
 public:
  static CVxActionBypassFX* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  // Missing targets and components are skipped: VX_Success always.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;
  void SetBypass(bool in_b) { m_bBypass = in_b; }
  void SetSlotIndex(VxUInt8 in_uSlot) { m_uSlot = in_uSlot; }
  bool Bypass() const { return m_bBypass; }
  VxUInt8 Slot() const { return m_uSlot; }

 protected:
  CVxActionBypassFX(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionExcept(in_eType, in_uID) {}
  // The kind's operation on one node for the game object (null: its global setting).
  void Apply(VxUInt8 in_uKind, CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj);
  bool m_bBypass = false;
  VxUInt8 m_uSlot = 0;
};

// Set effect (0x3102) and reset effect (0x3202, 0x3204): audio-device byte, slot, effect ID,
// share-set byte, exceptions. The target is an audio device when the flag says so and one of
// that ID is loaded, else a node (for the pending record's game object). Reset-all resets the
// slot on every audio device (the exceptions do not spare devices), then on every modified node
// the exception list does not name. Audio thread; the device snapshot allocates (category 0).
class CVxActionSetFX : public CVxActionExcept {
 public:
  static CVxActionSetFX* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  // Missing targets and devices are skipped: VX_Success always.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;
  void SetSlotIndex(VxUInt8 in_uSlot) { m_uSlot = in_uSlot; }
  void SetIsAudioDeviceElement(bool in_b) { m_bIsAudioDevice = in_b; }
  void SetFXTarget(VxUniqueID in_fxID, bool in_bShareSet) {
    m_fxID = in_fxID;
    m_bIsShareSet = in_bShareSet;
  }
  VxUniqueID FxID() const { return m_fxID; }
  bool IsShareSet() const { return m_bIsShareSet; }
  VxUInt8 Slot() const { return m_uSlot; }
  bool IsAudioDeviceElement() const { return m_bIsAudioDevice; }

 protected:
  CVxActionSetFX(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionExcept(in_eType, in_uID) {}
  bool m_bIsAudioDevice = false;
  VxUInt8 m_uSlot = 0;
  VxUniqueID m_fxID = 0;
  bool m_bIsShareSet = false;
};

// Seek (0x1E): relative byte, base, min, max positions, snap byte, exception list. Each
// execution draws the position (base plus an offset between min and max) and moves the voices to
// it: a fraction of their duration, or a time in milliseconds (truncated toward zero); scopes
// 0x02/0x03 send it to the target node (for the pending record's game object on 0x03), 0x04/0x05
// to every voice but those under the exceptions. Audio thread; no allocation.
class CVxActionSeek : public CVxActionExcept {
 public:
  static CVxActionSeek* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  // Scopes 0x02/0x03: Exec's result (VX_IDNotFound for a target not loaded); otherwise VX_Success.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;
  VxReal32 Position() const { return m_fBase; }
  bool IsRelativeToDuration() const { return m_bRelative; }
  bool SnapToNearestMarker() const { return m_bSnap; }
  // Live edits: a time in ms (relative cleared), a fraction (relative set), the marker snap.
  void SetSeekPositionTimeAbsolute(VxInt32 in_iBase, VxInt32 in_iMin, VxInt32 in_iMax);
  void SetSeekPositionPercent(VxReal32 in_fBase, VxReal32 in_fMin, VxReal32 in_fMax);
  void SetSeekToNearestMarker(bool in_b) { m_bSnap = in_b; }
  // The request to the target node, and the one to every voice but the excepted ones.
  VXRESULT Exec(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID);
  VXRESULT AllExecExcept(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID);

 protected:
  CVxActionSeek(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionExcept(in_eType, in_uID) {}
  // Kind, object, playing ID and a drawn position; the caller sets the transition.
  void FillSeekParams(SeekActionParams& out_params, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) const;
  bool m_bRelative = false;
  VxReal32 m_fBase = 0.f;
  VxReal32 m_fMin = 0.f;
  VxReal32 m_fMax = 0.f;
  bool m_bSnap = false;
};

// Post trigger (0x1B): the target ID is the trigger. Fires it on the pending record's game object
// (odd scopes) or, without one, on every listener of the trigger. VX_Success always.
class CVxActionTrigger : public CVxAction {
 public:
  static CVxActionTrigger* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  VXRESULT Execute(VxPendingAction* in_pEntry) override;

 protected:
  CVxActionTrigger(VxUInt16 in_eType, VxUniqueID in_uID) : CVxAction(in_eType, in_uID) {}
};

// Use states (0x10) and stop using states (0x11): only the exact type 0x1002 turns the target
// node's state use on; every other code turns it off. A target not loaded: nothing. VX_Success.
class CVxActionUseState : public CVxAction {
 public:
  static CVxActionUseState* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  // Live edit: the type becomes 0x1002 (use) or 0x1102 (stop using).
  void UseState(bool in_bUse) { ActionType(in_bUse ? 0x1002 : 0x1102); }

 protected:
  CVxActionUseState(VxUInt16 in_eType, VxUniqueID in_uID) : CVxAction(in_eType, in_uID) {}
};

// Set state (0x12) and set switch (0x19): group ID, target ID.
class CVxActionSetGameSync : public CVxAction {
 public:
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;
  VxUniqueID GroupID() const { return m_groupID; }
  VxUniqueID TargetSyncID() const { return m_targetID; }

 protected:
  CVxActionSetGameSync(VxUInt16 in_eType, VxUniqueID in_uID) : CVxAction(in_eType, in_uID) {}
  VxUniqueID m_groupID = 0;
  VxUniqueID m_targetID = 0;
};
// States are global: whatever the scope, the group's state changes for every game object (with
// its state transition, switches and callbacks). A group the state manager does not hold is
// reported there. VX_Success.
class CVxActionSetState : public CVxActionSetGameSync {
 public:
  static CVxActionSetState* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  void SetStateGroup(VxUniqueID in_id) { m_groupID = in_id; }
  void SetTargetState(VxUniqueID in_id) { m_targetID = in_id; }

 protected:
  using CVxActionSetGameSync::CVxActionSetGameSync;
};
// The switch of the group on the pending record's game object (odd scopes), else globally. The
// game-sync manager's result.
class CVxActionSetSwitch : public CVxActionSetGameSync {
 public:
  static CVxActionSetSwitch* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  void SetSwitchGroup(VxUniqueID in_id) { m_groupID = in_id; }
  void SetTargetSwitch(VxUniqueID in_id) { m_targetID = in_id; }

 protected:
  using CVxActionSetGameSync::CVxActionSetGameSync;
};
