// Posting events: a game posts an event on a game object and receives at once a playing ID,
// registered with the playing manager (callback, cookie, flags) before the Event record is
// published, so that callbacks and queries by playing ID work as soon as the call returns. The
// audio thread executes the record on its next drain. Any thread; a post without external sources
// allocates only the playing manager's item; a full queue makes the caller drain it (blocks).
#pragma once

#include "base/VxExternalSourceInfo.h"
#include "base/VxTypes.h"
#include "soundengine/VxExternalSourceArray.h"
#include "soundengine/VxQueuedMsg.h"

// The game's event callback: the callback type and its info record.
typedef void (*VxCallbackFunc)(VxUInt32 in_eType, void* in_pCallbackInfo);

namespace VX {
namespace SoundEngine {

// The core form: the new playing ID, or 0 (code 205 before Init, 45 for an unknown event; a failed
// registration cancels the record). The custom parameter's fields are copied into the record.
VxPlayingID PostEvent(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags,
                      VxCallbackFunc in_pfnCallback, void* in_pCookie, const VxCustomParamType* in_pCustomParam,
                      VxPlayingID in_targetPlayingID = VX_INVALID_PLAYING_ID);
// With external sources, copied into an array the record holds (code 97 for in-memory media of
// size 0; nothing is queued then).
VxPlayingID PostEvent(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags = 0,
                      VxCallbackFunc in_pfnCallback = nullptr, void* in_pCookie = nullptr, VxUInt32 in_cExternals = 0,
                      const VxExternalSourceInfo* in_pExternalSources = nullptr,
                      VxPlayingID in_targetPlayingID = VX_INVALID_PLAYING_ID);
// By name (hashed as IDs are); a failed post also reports code 111 with the name.
VxPlayingID PostEvent(const char* in_pszEventName, VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags = 0,
                      VxCallbackFunc in_pfnCallback = nullptr, void* in_pCookie = nullptr, VxUInt32 in_cExternals = 0,
                      const VxExternalSourceInfo* in_pExternalSources = nullptr,
                      VxPlayingID in_targetPlayingID = VX_INVALID_PLAYING_ID);
// By wide name: narrowed to at most 259 characters.
VxPlayingID PostEvent(const wchar_t* in_pszEventName, VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags = 0,
                      VxCallbackFunc in_pfnCallback = nullptr, void* in_pCookie = nullptr, VxUInt32 in_cExternals = 0,
                      const VxExternalSourceInfo* in_pExternalSources = nullptr,
                      VxPlayingID in_targetPlayingID = VX_INVALID_PLAYING_ID);

// Plays a source plug-in on the game object without an event: a new playing ID that no playing
// manager holds, so no callback follows; 0 before Init (code 205). Writes one record.
VxPlayingID PlaySourcePlugin(VxUInt32 in_plugInID, VxUInt32 in_companyID, VxGameObjectID in_gameObjectID);
// Stops what PlaySourcePlugin started under that playing ID. VX_NotInitialized (code 205) before
// Init, else VX_Success. Writes one record.
VXRESULT StopSourcePlugin(VxUInt32 in_plugInID, VxUInt32 in_companyID, VxPlayingID in_playingID);

// No callback of the matched playing IDs runs after these return: they take the playing manager's
// lock and wait for a callback running on another thread (not when called from inside it).
void CancelEventCallbackCookie(void* in_pCookie);
void CancelEventCallbackGameObject(VxGameObjectID in_gameObjectID);
void CancelEventCallback(VxPlayingID in_playingID);

}  // namespace SoundEngine
}  // namespace VX
