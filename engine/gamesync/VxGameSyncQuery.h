// The game's synchronous query of a game parameter's value. Takes the engine's global lock for
// the whole query (waits while a frame holds it); callable from any thread. No allocation.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace SoundEngine {
namespace Query {

// The scope asked for (in) and the scope whose value applied (out).
enum RTPCValue_type : VxUInt32 {
  RTPCValue_Default = 0,      // the default value only
  RTPCValue_Global = 1,       // the global value
  RTPCValue_GameObject = 2,   // the game object's value
  RTPCValue_PlayingID = 3,    // the playing ID's value
  RTPCValue_Unavailable = 4   // the parameter does not exist
};

// VX_Success with the value and the scope that applied (or RTPCValue_Default when only the
// default applies); VX_IDNotFound with RTPCValue_Unavailable for a parameter that does not exist.
// An unregistered game object reads the global scope.
VXRESULT GetRTPCValue(VxUniqueID in_rtpcID, VxGameObjectID in_gameObjectID, VxPlayingID in_playingID,
                      VxReal32& out_fValue, RTPCValue_type& io_eValueType);
VXRESULT GetRTPCValue(const char* in_pszRtpcName, VxGameObjectID in_gameObjectID, VxPlayingID in_playingID,
                      VxReal32& out_fValue, RTPCValue_type& io_eValueType);

// The group's current state: VX_Success, or VX_IDNotFound with the state "none" (748895195) for
// a group the engine does not know.
VXRESULT GetState(VxUniqueID in_stateGroupID, VxUniqueID& out_stateID);
VXRESULT GetState(const char* in_pszStateGroupName, VxUniqueID& out_stateID);

}  // namespace Query
}  // namespace SoundEngine
}  // namespace VX
