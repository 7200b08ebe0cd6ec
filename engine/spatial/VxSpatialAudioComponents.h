// The spatial-audio components a game object can carry: its spatial-audio emitter (kind 7) and
// listener (kind 8). Spatial audio creates and deletes them on the objects it works with; they
// hold nothing yet beyond their owner, until rooms, portals and paths are built. Audio thread
// or global lock, as every component.
#pragma once

#include "gameobjects/VxGameObject.h"

class CVxSpatialAudioEmitter : public CVxIndexedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter> {};
class CVxSpatialAudioListener : public CVxIndexedGameObjComponent<VxGameObjComponentIdx_SpatialAudioListener> {};

// True from a successful VX::SpatialAudio::Init until the sound engine's Term ends the instance.
extern bool g_bSpatialAudioInitialized;
