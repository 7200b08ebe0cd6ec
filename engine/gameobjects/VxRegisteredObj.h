// CVxRegisteredObj: one registered game object (its ID, its position and listener set). Owned by
// the registry; touched under the global lock.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"
#include "gamesync/VxGameSyncEntry.h"

class CVxListener;
class CVxConnectedListeners;
class CVxEmitterObsOcc;

class CVxRegisteredObj {
 public:
  explicit CVxRegisteredObj(VxGameObjectID in_id) : m_id(in_id), m_uNumPositions(0), m_fScalingFactor(1.0f) {}
  // Destroys the components the object owns.
  ~CVxRegisteredObj();
  CVxRegisteredObj(const CVxRegisteredObj&) = delete;
  CVxRegisteredObj& operator=(const CVxRegisteredObj&) = delete;
  VxGameObjectID ID() const { return m_id; }
  bool HasEmitter() const { return true; }

  // The game syncs that received values scoped to this object; they are unset when it goes.
  CVxGameSyncScope& GetGameSyncScope() { return m_gameSyncScope; }
  // Marks a built-in parameter as used, so that its value is computed and fed back for this
  // object. No allocation.
  void UpdateBuiltIn(VxBuiltInParam in_eParam) {
    if (in_eParam < BuiltInParam_Max) m_uBuiltInUsed |= 1u << in_eParam;
  }
  bool UsesBuiltIn(VxBuiltInParam in_eParam) const { return in_eParam < BuiltInParam_Max && (m_uBuiltInUsed >> in_eParam) & 1u; }

  // Components, made on demand (category 4; null when memory is short) and owned by the object.
  CVxListener* GetListener() const { return m_pListener; }
  CVxListener* GetOrCreateListener();
  CVxConnectedListeners* GetConnectedListeners() const { return m_pConnected; }
  CVxConnectedListeners* GetOrCreateConnectedListeners();
  CVxEmitterObsOcc* GetObsOcc() const { return m_pObsOcc; }
  CVxEmitterObsOcc* GetOrCreateObsOcc();

  // Monitoring mute and solo of the authoring tool: each change of a mark moves the registry's
  // engine-wide count and sets the node base's dirty flag; setting a mark to the value it has
  // does nothing. Soloing counts the object itself as implicitly soloed (the walk along its
  // emitter-listener paths belongs to the listener graph). Audio thread; no allocation.
  void MuteGameObject(bool in_bMute, bool in_bNotify);
  void SoloGameObject(bool in_bSolo, bool in_bNotify);
  bool IsMute() const { return (m_uMonitoringMuteSolo & kMuteBit) != 0; }
  bool IsSoloExplicit() const { return (m_uMonitoringMuteSolo & kSoloBit) != 0; }
  bool IsSoloImplicit() const { return (m_uMonitoringMuteSolo & kImplicitMask) != 0; }

  VxGameObjectID m_id;
  VxWorldTransform m_position;  // the first position set
  VxUInt32 m_uNumPositions;
  VxReal32 m_fScalingFactor;

 private:
  CVxListener* m_pListener = nullptr;             // owns
  CVxConnectedListeners* m_pConnected = nullptr;  // owns
  CVxEmitterObsOcc* m_pObsOcc = nullptr;          // owns
  // Bit 31 mute, bit 30 explicit solo, bits 0 to 29 the implicit-solo count.
  static constexpr VxUInt32 kMuteBit = 0x80000000u;
  static constexpr VxUInt32 kSoloBit = 0x40000000u;
  static constexpr VxUInt32 kImplicitMask = 0x3FFFFFFFu;
  VxUInt32 m_uMonitoringMuteSolo = 0;
  VxUInt32 m_uBuiltInUsed = 0;  // bit n: built-in parameter n is in use
  CVxGameSyncScope m_gameSyncScope;
};
