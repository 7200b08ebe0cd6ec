// The action kinds whose behaviour comes with their own classes later: each reads its whole bank
// record (so every action of a bank loads) and keeps what it read; Execute does nothing yet and
// answers VX_Success. Created in the event category by the action factory.
#pragma once

#include "events/VxActionActive.h"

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

// The value actions: fade curve, the kind's own parameters, exception list.
class CVxActionSetValue : public CVxActionExcept {
 public:
  VXRESULT Execute(VxPendingAction*) override { return VX_Success; }
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;

 protected:
  CVxActionSetValue(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionExcept(in_eType, in_uID) {}
};

// Mute (0x06) and unmute (0x07): nothing of their own.
class CVxActionMute : public CVxActionSetValue {
 public:
  static CVxActionMute* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);

 protected:
  CVxActionMute(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionSetValue(in_eType, in_uID) {}
};

// Set and reset of a node property: value meaning, base, min, max.
class CVxActionSetVxProp : public CVxActionSetValue {
 public:
  static CVxActionSetVxProp* Create(VxUInt16 in_eType, VxUInt8 in_ePropID, VxUniqueID in_uID = 0);
  VXRESULT SetActionSpecificParams(VX::VxBankCursor& io_rCursor) override;
  VxUInt8 PropID() const { return m_ePropID; }
  VxUInt8 ValueMeaning() const { return m_eValueMeaning; }
  VxReal32 Base() const { return m_fBase; }
  VxReal32 Min() const { return m_fMin; }
  VxReal32 Max() const { return m_fMax; }

 protected:
  CVxActionSetVxProp(VxUInt16 in_eType, VxUInt8 in_ePropID, VxUniqueID in_uID)
      : CVxActionSetValue(in_eType, in_uID), m_ePropID(in_ePropID) {}
  VxUInt8 m_ePropID;
  VxUInt8 m_eValueMeaning = 2;  // offset
  VxReal32 m_fBase = 0.f;
  VxReal32 m_fMin = 0.f;
  VxReal32 m_fMax = 0.f;
};

// Set and reset game parameter (0x13, 0x14): bypass-transition byte, then as a property set.
class CVxActionSetGameParameter : public CVxActionSetVxProp {
 public:
  static CVxActionSetGameParameter* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  VXRESULT SetActionSpecificParams(VX::VxBankCursor& io_rCursor) override;
  bool BypassTransition() const { return m_bBypassTransition; }

 protected:
  CVxActionSetGameParameter(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionSetVxProp(in_eType, 0, in_uID) {}
  bool m_bBypassTransition = false;
};

// Bypass effects (0x33 to 0x37): bypass byte, slot index, exception list.
class CVxActionBypassFX : public CVxActionExcept {
 public:
  static CVxActionBypassFX* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  VXRESULT Execute(VxPendingAction*) override { return VX_Success; }
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;
  bool Bypass() const { return m_bBypass; }
  VxUInt8 Slot() const { return m_uSlot; }

 protected:
  CVxActionBypassFX(VxUInt16 in_eType, VxUniqueID in_uID) : CVxActionExcept(in_eType, in_uID) {}
  bool m_bBypass = false;
  VxUInt8 m_uSlot = 0;
};

// Set and reset effect (0x31, 0x32): audio-device byte, slot, effect ID, share-set byte, exceptions.
class CVxActionSetFX : public CVxActionExcept {
 public:
  static CVxActionSetFX* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);
  VXRESULT Execute(VxPendingAction*) override { return VX_Success; }
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;
  VxUniqueID FxID() const { return m_fxID; }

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

// Post trigger (0x1B), use / stop using states (0x10, 0x11): no class parameters.
class CVxActionSimple : public CVxAction {
 public:
  VXRESULT Execute(VxPendingAction*) override { return VX_Success; }

 protected:
  CVxActionSimple(VxUInt16 in_eType, VxUniqueID in_uID) : CVxAction(in_eType, in_uID) {}
};
class CVxActionTrigger : public CVxActionSimple {
 public:
  static CVxActionTrigger* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);

 protected:
  using CVxActionSimple::CVxActionSimple;
};
class CVxActionUseState : public CVxActionSimple {
 public:
  static CVxActionUseState* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);

 protected:
  using CVxActionSimple::CVxActionSimple;
};

// Set state (0x12) and set switch (0x19): group ID, target ID.
class CVxActionSetGameSync : public CVxAction {
 public:
  VXRESULT Execute(VxPendingAction*) override { return VX_Success; }
  VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor) override;
  VxUniqueID GroupID() const { return m_groupID; }
  VxUniqueID TargetSyncID() const { return m_targetID; }

 protected:
  CVxActionSetGameSync(VxUInt16 in_eType, VxUniqueID in_uID) : CVxAction(in_eType, in_uID) {}
  VxUniqueID m_groupID = 0;
  VxUniqueID m_targetID = 0;
};
class CVxActionSetState : public CVxActionSetGameSync {
 public:
  static CVxActionSetState* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);

 protected:
  using CVxActionSetGameSync::CVxActionSetGameSync;
};
class CVxActionSetSwitch : public CVxActionSetGameSync {
 public:
  static CVxActionSetSwitch* Create(VxUInt16 in_eType, VxUniqueID in_uID = 0);

 protected:
  using CVxActionSetGameSync::CVxActionSetGameSync;
};
