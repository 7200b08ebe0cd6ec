// VX::SpatialAudio: start of the spatial-audio instance. Until rooms, portals and rays are built,
// the instance only holds a copy of its settings; it lives from Init until the sound engine's
// Term, through which it is destroyed (it has no Term of its own).
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "spatial/VxSpatialAudioInitSettings.h"

namespace VX {
namespace SpatialAudio {

// Copies the settings and creates the instance (VX_InsufficientMemory when it cannot be
// allocated), then registers its callbacks with the sound engine (VX_Fail, after destroying the
// instance, when that fails). A second call while the instance exists goes through the assert
// hook and gives VX_Fail. Allocates; integration thread, sound engine started.
VXRESULT Init(const VxSpatialAudioInitSettings& in_settings);
bool IsInitialized();
// The settings in force; null when no instance exists.
const VxSpatialAudioInitSettings* GetSettings();

// The radii of a game object's spread for sound propagation. An outer radius below the inner
// one, or one that is not a number: code 177 and VX_InvalidParameter. Sound propagation (rooms,
// portals, paths) is not part of the engine yet, so nothing would take the radii: a valid call
// gives VX_NotImplemented and queues nothing. Any thread; no allocation, no lock.
VXRESULT SetGameObjectRadius(VxGameObjectID in_gameObjectID, VxReal32 in_fOuterRadius, VxReal32 in_fInnerRadius);

}  // namespace SpatialAudio
}  // namespace VX
