// The game's synchronous queries of game objects: where an object is, the obstruction, occlusion
// and dry level the game set toward a listener, which objects are active, and the event and game
// object of a playing ID. Each object query takes the engine's global lock for the whole query
// (waits while a frame holds it); the playing-ID ones take only the playing manager's lock.
// Callable from any thread.
#pragma once

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace SoundEngine {
namespace Query {

// The object's first position (the default one, at the origin facing ahead, when none was set);
// VX_IDNotFound for an unregistered object or one without an emitter. No allocation.
VXRESULT GetPosition(VxGameObjectID in_gameObjectID, VxWorldTransform& out_position);
// The first values the game set toward the listener (0 and 0 when it set none); VX_IDNotFound for
// an unregistered emitter or one without an emitter. No allocation.
VXRESULT GetObjectObstructionAndOcclusion(VxGameObjectID in_emitterID, VxGameObjectID in_listenerID,
                                          VxReal32& out_fObstruction, VxReal32& out_fOcclusion);
// The dry level the game set between them (1 when none); VX_IDNotFound for an unregistered
// emitter or one that has no listeners of its own yet. No allocation.
VXRESULT GetGameObjectDryLevelValue(VxGameObjectID in_emitterID, VxGameObjectID in_listenerID, VxReal32& out_fDryValue);
// False for an unregistered object.
bool GetIsGameObjectActive(VxGameObjectID in_gameObjectID);
// Appends every active registered object. VX_InsufficientMemory when the array cannot grow (what
// was appended stays). Allocates through the array.
typedef VxArray<VxGameObjectID, VxGameObjectID> GameObjectArray;
VXRESULT GetActiveGameObjects(GameObjectArray& io_gameObjects);
// 0 (and the invalid object) without a playing manager or for an unknown playing ID.
VxUniqueID GetEventIDFromPlayingID(VxPlayingID in_playingID);
VxGameObjectID GetGameObjectFromPlayingID(VxPlayingID in_playingID);

}  // namespace Query
}  // namespace SoundEngine
}  // namespace VX
