// Game-sync resets of VX::SoundEngine that clear a whole scope at once: every game-parameter
// value of a game object (or a playing ID), and every switch value of a game object. Each writes
// one command-queue record; the game-sync manager applies it on the audio thread's next drain.
// Any thread; no allocation beyond the record; no lock beyond the queue's reservation.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace SoundEngine {

// Every game-parameter value set on the game object (VX_INVALID_GAME_OBJECT: the global ones)
// and, with a non-zero playing ID, only those of that playing ID. Not started: code 205,
// VX_NotInitialized.
VXRESULT ResetRTPC(VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT, VxPlayingID in_playingID = 0);
// Every switch value set on the game object (VX_INVALID_GAME_OBJECT: on every object). Not
// started: code 205, VX_NotInitialized.
VXRESULT ResetSwitches(VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT);

}  // namespace SoundEngine
}  // namespace VX
