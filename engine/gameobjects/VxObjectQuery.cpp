/*
 * Answers the game's questions about objects by looking them up and copying the result out. Object
 * queries take the global lock first, then go from ID to registered object to component and check
 * each link, so a missing manager, object or component gives an ordinary return value. Position,
 * obstruction, occlusion and dry level outputs are written only on success. The two playing-ID
 * queries do not take that lock here and leave the lookup to the playing manager.
 */
#include "gameobjects/VxObjectQuery.h"

#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxGlobalLock.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace VX {
namespace SoundEngine {
namespace Query {

namespace {
// The caller must hold the global lock, and keep it while it reads through the returned pointer,
// which refers to the live emitter.
const CVxEmitter* EmitterOf(VxGameObjectID in_id) {
  const CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_id) : nullptr;
  return pObj ? pObj->GetEmitter() : nullptr;
}
}  // namespace

VXRESULT GetPosition(VxGameObjectID in_gameObjectID, VxWorldTransform& out_position) {
  CVxFunctionCritical lock;
  const CVxEmitter* pEmitter = EmitterOf(in_gameObjectID);
  if (!pEmitter) return VX_IDNotFound;
  out_position = pEmitter->GetPosition().GetFirstPositionFixme().position;
  return VX_Success;
}

VXRESULT GetObjectObstructionAndOcclusion(VxGameObjectID in_emitterID, VxGameObjectID in_listenerID,
                                          VxReal32& out_fObstruction, VxReal32& out_fOcclusion) {
  CVxFunctionCritical lock;
  const CVxEmitter* pEmitter = EmitterOf(in_emitterID);
  if (!pEmitter) return VX_IDNotFound;
  VxGameRayParams params;  // 0 and 0 when the game set nothing toward the listener
  pEmitter->GetPosition().GetGameRayParams(in_listenerID, 0, params);
  out_fObstruction = params.obstruction;
  out_fOcclusion = params.occlusion;
  return VX_Success;
}

VXRESULT GetGameObjectDryLevelValue(VxGameObjectID in_emitterID, VxGameObjectID in_listenerID, VxReal32& out_fDryValue) {
  CVxFunctionCritical lock;
  // Asks for the listeners component directly, so this query does not need an emitter component.
  const CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_emitterID) : nullptr;
  const CVxConnectedListeners* pListeners = pObj ? pObj->GetConnectedListeners() : nullptr;
  if (!pListeners) return VX_IDNotFound;
  out_fDryValue = pListeners->GetUserGain(in_listenerID);
  return VX_Success;
}

bool GetIsGameObjectActive(VxGameObjectID in_gameObjectID) {
  CVxFunctionCritical lock;
  return g_pRegistryMgr && g_pRegistryMgr->IsGameObjectActive(in_gameObjectID);
}

VXRESULT GetActiveGameObjects(GameObjectArray& io_gameObjects) {
  CVxFunctionCritical lock;
  // Without a registry manager the array is left as it is and the call still succeeds.
  return g_pRegistryMgr ? g_pRegistryMgr->GetActiveGameObjects(io_gameObjects) : VX_Success;
}

VxUniqueID GetEventIDFromPlayingID(VxPlayingID in_playingID) {
  return g_pPlayingMgr ? g_pPlayingMgr->GetEventIDFromPlayingID(in_playingID) : 0;
}

VxGameObjectID GetGameObjectFromPlayingID(VxPlayingID in_playingID) {
  return g_pPlayingMgr ? g_pPlayingMgr->GetGameObjectFromPlayingID(in_playingID) : VX_INVALID_GAME_OBJECT;
}

}  // namespace Query
}  // namespace SoundEngine
}  // namespace VX
