// CVxConnectedListeners: whom a game object sends to: its own listener set (or the default one,
// until the game gives it a set), the user gains toward listeners (output-bus volume) and its
// game-defined aux sends. Owned by the registered object, or by the registry for the default
// set. Audio thread or global lock; the setters allocate (category 4).
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxSet.h"
#include "base/VxTypes.h"
#include "gameobjects/VxGameObject.h"
#include "soundengine/VxQueuedMsg.h"  // VxAuxSendValue

// A sorted set of listener game-object IDs.
typedef VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>> VxListenerSet;

// What an update does to a listener set.
enum VxListenerOp : VxUInt32 { VxListenerOp_Set = 0, VxListenerOp_Add = 1, VxListenerOp_Remove = 2 };

class CVxConnectedListeners : public CVxTrackedGameObjComponent<VxGameObjComponentIdx_ConnectedListeners> {
 public:
  CVxConnectedListeners() : m_bOverridesDefault(false) {}
  ~CVxConnectedListeners() override { Term(); }
  CVxConnectedListeners(const CVxConnectedListeners&) = delete;
  CVxConnectedListeners& operator=(const CVxConnectedListeners&) = delete;
  void Term();

  // Applies the operation to the user set (the object stops following the default set); an
  // unknown operation changes nothing. VX_InsufficientMemory when the set cannot grow (the
  // listeners added so far stay).
  VXRESULT Update(const VxListenerSet& in_set, VxUInt32 in_eOperation);
  // Back to the default listeners: the user set is emptied.
  void ResetToDefault();
  bool OverridesDefault() const { return m_bOverridesDefault; }
  const VxListenerSet& GetUserListeners() const { return m_listeners; }

  // The user gain toward the listener (all ones: toward every listener of the set, and the gain
  // that listeners without their own get). 1 when never set.
  VXRESULT SetUserGain(VxGameObjectID in_listener, VxReal32 in_fGain);
  VxReal32 GetUserGain(VxGameObjectID in_listener) const;
  // 1 over the sum of the gains toward listeners (user gains, and the aux sends toward other
  // game objects), or 1 when that sum is not above the volume threshold. For room busses.
  VxReal32 GetOutputGainNormalizationFactor() const;

  // Replaces the game-defined aux sends.
  VXRESULT SetAuxGains(const VxAuxSendValue* in_pValues, VxUInt32 in_uCount);
  VxUInt32 NumAuxSends() const { return m_auxSends.Length(); }
  const VxAuxSendValue& AuxSend(VxUInt32 in_i) const { return m_auxSends[in_i]; }

 private:
  struct UserGain {
    VxGameObjectID listener;
    VxReal32 fGain;
  };
  VxListenerSet m_listeners;
  VxArray<UserGain, const UserGain&, VxArrayAllocatorNoAlign<VxMemID_GameObject>> m_gains;
  VxArray<VxAuxSendValue, const VxAuxSendValue&, VxArrayAllocatorNoAlign<VxMemID_GameObject>> m_auxSends;
  bool m_bOverridesDefault;
};
