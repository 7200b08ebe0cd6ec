// CVxRegistryMgr: the registered game objects, their positions, listeners and sends. Touched only
// under the global lock (audio thread frame jobs, full-queue drains, synchronous queries).
#pragma once

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "gameobjects/VxRegisteredObj.h"

class CVxRegistryMgr {
 public:
  CVxRegistryMgr() {}
  ~CVxRegistryMgr() { Term(); }
  VXRESULT Init() { return VX_Success; }
  // Frees every object left.
  void Term();

  // The registered object, or null. Does not allocate or lock.
  CVxRegisteredObj* GetObj(VxGameObjectID in_id) const;
  // The object, or null after posting code 57 (not registered) or 60 (no emitter) with the text
  // as function name.
  CVxRegisteredObj* GetAndValidateGameObjEmitter(VxGameObjectID in_id, VxPlayingID in_playingID, VxUniqueID in_eventID,
                                                 const char* in_pszFunc);

  // Allocates the object (memory category 4). Registering an ID twice keeps the first.
  VXRESULT RegisterObject(VxGameObjectID in_id, const char* in_pszName);
  VXRESULT UnregisterObject(VxGameObjectID in_id);
  void UnregisterAll();
  // VX_IDNotFound for an object that is not registered.
  VXRESULT SetPosition(VxGameObjectID in_id, const VxWorldTransform* in_pPositions, VxUInt32 in_uCount,
                       VxUInt32 in_eMultiPositionType, VxUInt8 in_uFlags);
  VXRESULT SetGameObjectScalingFactor(VxGameObjectID in_id, VxReal32 in_fFactor);
  VXRESULT SetDistanceProbe(VxGameObjectID in_listener, VxGameObjectID in_probe);
  void UpdateGameObjectPositions() { ++m_uPositionUpdates; }

  VxUInt32 NumObjects() const { return m_objects.Length(); }
  VxUInt32 GetPositionUpdateCount() const { return m_uPositionUpdates; }

 private:
  VxArray<CVxRegisteredObj*, CVxRegisteredObj*, VxArrayAllocatorNoAlign<VxMemID_GameObject>> m_objects;
  VxUInt32 m_uPositionUpdates = 0;
};

extern CVxRegistryMgr* g_pRegistryMgr;

// Emitter and listener component lists, and the listener class's process-wide state.
class CVxListener {
 public:
  static void OnBeginFrame() {}
  static void Term() {}
  static bool ListIsEmpty() { return true; }
};

// Positions repository and 3D paths.
class CVxPositionRepository {
 public:
  VXRESULT Init() { return VX_Success; }
  void Term() {}
};

class CVxPathManager {
 public:
  VXRESULT Init(VxUInt32 in_uMaxPaths) {
    m_uMaxPaths = in_uMaxPaths;
    return VX_Success;
  }
  void Term() {}
  void ProcessPathsList(VxUInt32 /*in_uBufferTick*/) {}
  VxUInt32 MaxPaths() const { return m_uMaxPaths; }

 private:
  VxUInt32 m_uMaxPaths = 0;
};
