/*
 * Each query holds the global lock while it looks up a registered object or a listener component
 * and fills the caller's variables. Listener IDs and the transform are copied out, while the
 * volume offsets are handed over as a pointer.
 */
#include "gameobjects/VxListenerQuery.h"

#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxGlobalLock.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace VX {
namespace SoundEngine {
namespace Query {

VXRESULT GetListeners(VxGameObjectID in_gameObjectID, VxGameObjectID* out_aListenerIDs, VxUInt32& io_uNumListeners) {
  CVxFunctionCritical lock;
  const CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_gameObjectID) : nullptr;
  if (!pObj) return VX_IDNotFound;
  const VxListenerSet& set = pObj->GetListeners();
  // A null array counts as capacity 0, whatever count came in. With room for 2 and 3 listeners,
  // two IDs are copied, the count becomes 3 and the result is VX_Fail.
  const VxUInt32 uCapacity = out_aListenerIDs ? io_uNumListeners : 0;
  const VxUInt32 uCopy = uCapacity < set.Length() ? uCapacity : set.Length();
  for (VxUInt32 i = 0; i < uCopy; ++i) out_aListenerIDs[i] = set[i];
  io_uNumListeners = set.Length();
  return uCapacity < set.Length() ? VX_Fail : VX_Success;
}

VXRESULT GetListenerPosition(VxGameObjectID in_listenerID, VxWorldTransform& out_position) {
  CVxFunctionCritical lock;
  const CVxListener* pListener = CVxListener::GetListenerData(in_listenerID);
  if (!pListener) return VX_Fail;
  out_position = pListener->GetTransform();
  return VX_Success;
}

VXRESULT GetListenerSpatialization(VxGameObjectID in_listenerID, bool& out_bSpatialized,
                                   const VxReal32*& out_pVolumeOffsets, VxChannelConfig& out_config) {
  CVxFunctionCritical lock;
  return CVxListener::GetListenerSpatialization(in_listenerID, out_bSpatialized, out_pVolumeOffsets, out_config);
}

}  // namespace Query
}  // namespace SoundEngine
}  // namespace VX
