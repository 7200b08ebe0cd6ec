// The meter manager: one per process while meters exist. Meters register under the key (game
// parameter, game object, node); once per audio frame, from a global callback, the manager
// combines the meters of each game parameter and game object (peak: the largest, RMS: the power
// sum) and sets the game parameter. It frees terminated meters after publishing their last value
// and itself when no meter is left. Register and Unregister take its lock (bus jobs); Execute
// runs on the audio thread without it, and is the only place meters are freed.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxPlatform.h"
#include "bus/IVxPluginMemAlloc.h"
#include "soundengine/VxGlobalPluginContext.h"

class CVxMeterFX;

class CVxMeterManager {
 public:
  // The instance, made with the allocator when absent (null when that fails). Allocates.
  static CVxMeterManager* Instance(VX::IVxPluginMemAlloc* in_pAllocator);
  // The instance or null, without creating it.
  static CVxMeterManager* Get() { return pInstance; }
  // The frame callback (also at termination): runs Execute when the instance exists.
  static void BehavioralExtension(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation,
                                  void* in_pCookie);

  void Register(CVxMeterFX* in_pMeter);
  void Unregister(CVxMeterFX* in_pMeter);
  void Execute();
  VxUInt32 NumMeters() const { return m_uNumMeters; }
  // After the engine's termination no callback comes again: a meter terminated then leaves at
  // once, and the last one takes the manager with it.
  bool TermReached() const { return m_bTermReached; }
  void ReleaseTerminated(CVxMeterFX* in_pMeter);

  // Made only by Instance (public for the allocator's placement).
  explicit CVxMeterManager(VX::IVxPluginMemAlloc* in_pAllocator);

 private:
  struct Group;
  // The list's order: game parameter, then game object, then node (decreasing).
  static bool KeyGreater(const CVxMeterFX& in_a, VxUInt32 in_uParam, VxGameObjectID in_go, VxUInt32 in_uNode);
  void Push(const Group& in_group);
  void UnlinkLocked(CVxMeterFX* in_pMeter);

  static CVxMeterManager* pInstance;
  VX::IVxPluginMemAlloc* m_pAllocator;               // borrowed; frees meters and the manager
  VX::IVxGlobalPluginContext* m_pGlobalContext = nullptr;  // of the running callback
  VxUInt32 m_uNumMeters = 0;
  CVxMeterFX* m_pFirst = nullptr;
  CVxMeterFX* m_pLast = nullptr;
  CVxLock m_lock;
  bool m_bTermReached = false;
};
