/*
 * Answers the game's questions about a parameter's value or a state group's current state while
 * holding the global lock. The forms that take a name turn it into an ID and forward to the ID
 * forms. A parameter query shapes a key from the scope asked for, reads the game-sync manager with
 * it, and reports back through the same variable which scope supplied the value.
 */
#include "gamesync/VxGameSyncQuery.h"

#include "base/VxAssert.h"
#include "base/VxHash.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "jobs/VxGlobalLock.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace VX {
namespace SoundEngine {
namespace Query {

VXRESULT GetRTPCValue(VxUniqueID in_rtpcID, VxGameObjectID in_gameObjectID, VxPlayingID in_playingID,
                      VxReal32& out_fValue, RTPCValue_type& io_eValueType) {
  CVxFunctionCritical lock;
  if (!g_pGameSyncMgr) {
    io_eValueType = RTPCValue_Unavailable;
    return VX_IDNotFound;
  }
  // The scope asked for limits the key: with GameObject, object 7 and playing ID 12, the 12 is
  // dropped and a value set on that playing ID is not considered.
  switch (io_eValueType) {
    case RTPCValue_Global:
      in_gameObjectID = VX_INVALID_GAME_OBJECT;
      in_playingID = 0;
      break;
    case RTPCValue_GameObject:
      in_playingID = 0;
      break;
    case RTPCValue_PlayingID:
      break;
    // Taken for Default and also for Unavailable. Since io_eValueType is overwritten by each
    // answer, a caller sets it again before the next query.
    default: {
      VxReal32 f = 0.f;
      if (g_pGameSyncMgr->GetDefaultGameParameterValue(in_rtpcID, f) != VX_Success) {
        io_eValueType = RTPCValue_Unavailable;
        return VX_IDNotFound;
      }
      out_fValue = f;
      io_eValueType = RTPCValue_Default;
      return VX_Success;
    }
  }
  // A playing ID given alone gets its game object filled in, so the key carries both.
  if (in_playingID && in_gameObjectID == VX_INVALID_GAME_OBJECT && g_pPlayingMgr)
    in_gameObjectID = g_pPlayingMgr->GetGameObjectFromPlayingID(in_playingID);
  CVxRegisteredObj* pObj =
      in_gameObjectID != VX_INVALID_GAME_OBJECT && g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_gameObjectID) : nullptr;
  VxRTPCKey matched;
  VxReal32 f = 0.f;
  const VXRESULT eRes = g_pGameSyncMgr->GetGameParameterValue(in_rtpcID, VxRTPCKey(pObj, in_playingID), f, &matched);
  if (eRes == VX_Success) {
    out_fValue = f;
    // The narrowest field of the matched key names the scope, which may be wider than the one
    // asked for.
    io_eValueType = matched.PlayingID() ? RTPCValue_PlayingID : (matched.GameObj() ? RTPCValue_GameObject : RTPCValue_Global);
    return VX_Success;
  }
  // Only the default applied, which counts as success for the game.
  if (eRes == VX_PartialSuccess) {
    out_fValue = f;
    io_eValueType = RTPCValue_Default;
    return VX_Success;
  }
  VX_ASSERT(eRes == VX_IDNotFound);
  io_eValueType = RTPCValue_Unavailable;
  return VX_IDNotFound;
}

VXRESULT GetRTPCValue(const char* in_pszRtpcName, VxGameObjectID in_gameObjectID, VxPlayingID in_playingID,
                      VxReal32& out_fValue, RTPCValue_type& io_eValueType) {
  return GetRTPCValue(VX::SoundEngine::GetIDFromString(in_pszRtpcName), in_gameObjectID, in_playingID, out_fValue,
                      io_eValueType);
}

VXRESULT GetState(VxUniqueID in_stateGroupID, VxUniqueID& out_stateID) {
  CVxFunctionCritical lock;
  VxUInt32 uState = 0;
  if (!g_pStateMgr || !g_pStateMgr->GetState(in_stateGroupID, uState)) {
    out_stateID = uState;  // the state named "none"
    return VX_IDNotFound;
  }
  out_stateID = uState;
  return VX_Success;
}

VXRESULT GetState(const char* in_pszStateGroupName, VxUniqueID& out_stateID) {
  return GetState(VX::SoundEngine::GetIDFromString(in_pszStateGroupName), out_stateID);
}

}  // namespace Query
}  // namespace SoundEngine
}  // namespace VX
