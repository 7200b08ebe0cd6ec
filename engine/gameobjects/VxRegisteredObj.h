// CVxRegisteredObj: the game object the registry creates for a registered ID: the component bag
// of CVxGameObject plus the game-sync values scoped to it and its monitoring solo and mute state.
// Reference counted (the registry holds one reference from creation to unregistration); touched
// on the audio thread or under the global lock.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"
#include "gamesync/VxGameSyncEntry.h"
#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxGameObject.h"
#include "gameobjects/VxListener.h"

class CVxRegisteredObj : public CVxGameObject {
 public:
  explicit CVxRegisteredObj(VxGameObjectID in_id) : CVxGameObject(in_id) {}
  // Drops the game-sync values scoped to the object, then (base class) components 0 to 9.
  ~CVxRegisteredObj() override;
  // Objects of the registry are emitters while they have the component; an object built without
  // the registry (no emitter ever tried) counts as one.
  bool HasEmitter() const { return HasComponent<CVxEmitter>() || !m_bEmitterManaged; }
  void SetEmitterManaged() { m_bEmitterManaged = true; }
  CVxEmitter* GetEmitter() const { return GetComponent<CVxEmitter>(); }
  // Listeners times emitter positions; 0 without emitter.
  VxUInt32 GetNumEmitterListenerPairs() const;
  // The listener IDs this object sends to (its own set, or the default one).
  const VxListenerSet& GetListeners() const;

  // The game syncs that received values scoped to this object; they are unset when it goes.
  CVxGameSyncScope& GetGameSyncScope() { return m_gameSyncScope; }
  // Marks a built-in parameter as read for this object, so that its rays feed it; the rays are
  // rebuilt now when the parameter is new or they are stale. Allocates the volume-ray component
  // on first use.
  void UpdateBuiltIn(VxBuiltInParam in_eParam);
  bool UsesBuiltIn(VxBuiltInParam in_eParam) const { return in_eParam < BuiltInParam_Max && (m_uBuiltInUsed >> in_eParam) & 1u; }

  // Components, made on demand (category 4; null when memory is short) and owned by the object.
  CVxListener* GetListener() const { return GetComponent<CVxListener>(); }
  CVxListener* GetOrCreateListener() { return CreateComponent<CVxListener>(); }
  // The object's own connected-listeners component, or null (it then sends to the default set).
  CVxConnectedListeners* GetConnectedListeners() const { return GetComponent<CVxConnectedListeners>(); }
  CVxConnectedListeners* GetOrCreateConnectedListeners() { return CreateComponent<CVxConnectedListeners>(); }
  // The own component, or the shared default one (CVxConnectedListeners::GetDefault).
  const CVxConnectedListeners* GetComponentOrDefault() const;

  // Monitoring mute and solo of the authoring tool. Each change of a mark moves the registry's
  // engine-wide count and sets the node base's dirty flag; setting a mark to the value it has does
  // nothing at all. A solo also holds every object on the emitter-listener paths through the
  // object (in both directions, the object itself included) implicitly soloed: each keeps the
  // count of explicitly soloed objects whose paths reach it. With in_bNotify each object whose
  // marks changed posts its registration flags. Audio thread; the path walk allocates (category 0,
  // a walk that cannot grow updates fewer objects).
  void MuteGameObject(bool in_bMute, bool in_bNotify);
  void SoloGameObject(bool in_bSolo, bool in_bNotify);
  // Adds (explicitly soloed) or removes (not) one implicit solo on every object of the paths.
  void PropagateImplicitSolo(bool in_bNotify);
  // Sets the count to the number of explicitly soloed objects on the paths.
  void UpdateImplicitSolo(bool in_bNotify);
  // The count to 0 (the explicit marks kept).
  void ClearImplicitSolo(bool in_bNotify);
  // One implicit solo more (true) or less (false); the count never goes below 0.
  void SetImplicitSolo(bool in_bSolo, bool in_bNotify);
  bool IsMute() const { return (m_uMonitoringMuteSolo & kMuteBit) != 0; }
  bool IsSoloExplicit() const { return (m_uMonitoringMuteSolo & kSoloBit) != 0; }
  bool IsSoloImplicit() const { return (m_uMonitoringMuteSolo & kImplicitMask) != 0; }
  VxUInt32 GetSoloImplicitCount() const { return m_uMonitoringMuteSolo & kImplicitMask; }
  // Posts the registration flags of the marks (registered, no name).
  void PostMonitoringFlags() const;

 // Chain of the registry's table.
  CVxRegisteredObj* pNextInTable = nullptr;

 private:
  bool m_bEmitterManaged = false;
  // Bit 31 mute, bit 30 explicit solo, bits 0 to 29 the implicit-solo count.
  static constexpr VxUInt32 kMuteBit = 0x80000000u;
  static constexpr VxUInt32 kSoloBit = 0x40000000u;
  static constexpr VxUInt32 kImplicitMask = 0x3FFFFFFFu;
  VxUInt32 m_uMonitoringMuteSolo = 0;
  VxUInt32 m_uBuiltInUsed = 0;  // bit n: built-in parameter n is in use
  CVxGameSyncScope m_gameSyncScope;
};
