// The game's synchronous queries of the engine's state: a game object's position, its switch
// values, aux sends, dry levels and obstruction, the active game objects, attenuation radii, the
// audio objects an event plays, a node's positioning and custom properties, and the relations of
// playing IDs. They read the state of the last processed frame (commands still queued are not
// seen). Each takes the engine's global lock for the whole query and waits while a frame holds
// it; the three playing-ID queries take only the playing manager's lock. Callable from any
// thread. Name forms hash the lower-case name to its ID and call the ID form.
#pragma once

#include <cwchar>

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "events/VxURenderer.h"  // Query::GameObjDst
#include "hierarchy/VxParameterNodeBase.h"
#include "soundengine/VxQueuedMsg.h"  // VxAuxSendValue

namespace VX {
namespace SoundEngine {
namespace Query {

typedef CVxParameterNodeBase::VxPositioningInfo VxPositioningInfo;
typedef VxArray<VxGameObjectID, VxGameObjectID> GameObjectIDArray;
typedef VxArray<GameObjDst, const GameObjDst&> GameObjDstArray;

// The object's first emitter position (the default one, at the origin facing +Z with +Y up, when
// none was set). VX_IDNotFound for an unregistered object or one without an emitter.
VXRESULT GetPosition(VxGameObjectID in_gameObjectID, VxWorldTransform& out_position);

// The group's switch for the object (an unregistered object reads the global scope): VX_Success
// when a value is set at some scope, VX_PartialSuccess when the group's default applies,
// VX_IDNotFound (switch 0) for a group that does not exist.
VXRESULT GetSwitch(VxUniqueID in_switchGroup, VxGameObjectID in_gameObjectID, VxUInt32& out_switch);
VXRESULT GetSwitch(const char* in_pszSwitchGroup, VxGameObjectID in_gameObjectID, VxUInt32& out_switch);
VXRESULT GetSwitch(const wchar_t* in_pszSwitchGroup, VxGameObjectID in_gameObjectID, VxUInt32& out_switch);

// The group's current state; for a group that does not exist VX_IDNotFound and the state "none"
// (748895195).
VXRESULT GetState(VxUniqueID in_stateGroup, VxUInt32& out_state);
VXRESULT GetState(const char* in_pszStateGroup, VxUInt32& out_state);
VXRESULT GetState(const wchar_t* in_pszStateGroup, VxUInt32& out_state);

// The object's game-defined aux sends above the volume threshold (one per listener for a send to
// all listeners), at most io_uNumSends of them; io_uNumSends becomes the number copied, and the
// result is VX_Success even when sends were cut off. VX_InvalidParameter for a null array or a
// count of 0, VX_IDNotFound for an unregistered object. Allocates a temporary array.
VXRESULT GetGameObjectAuxSendValues(VxGameObjectID in_gameObjectID, VxAuxSendValue* out_aSends, VxUInt32& io_uNumSends);

// The dry level the game set from the emitter to the listener (1.0 when none was set).
// VX_IDNotFound when the emitter is unregistered or has no connected-listeners component.
VXRESULT GetGameObjectDryLevelValue(VxGameObjectID in_emitterID, VxGameObjectID in_listenerID, VxReal32& out_fDryLevel);

// The first obstruction and occlusion values the game set toward the listener (0 and 0 when none
// were set). VX_IDNotFound when the emitter is unregistered or has no emitter component.
VXRESULT GetObjectObstructionAndOcclusion(VxGameObjectID in_emitterID, VxGameObjectID in_listenerID,
                                          VxReal32& out_fObstruction, VxReal32& out_fOcclusion);

// The audio objects the event would play (the event's own answer; io_uCount: capacity in, count
// out, 0 for a count only). VX_InvalidParameter for a non-zero count without an array,
// VX_IDNotFound for an event not loaded (or a name hashing to 0).
VXRESULT QueryAudioObjectIDs(VxUniqueID in_eventID, VxUInt32& io_uCount, VxObjectInfo* out_aObjectInfos);
VXRESULT QueryAudioObjectIDs(const char* in_pszEventName, VxUInt32& io_uCount, VxObjectInfo* out_aObjectInfos);
VXRESULT QueryAudioObjectIDs(const wchar_t* in_pszEventName, VxUInt32& io_uCount, VxObjectInfo* out_aObjectInfos);

// The audio node's static 3D settings; VX_IDNotFound when the node is not loaded.
VXRESULT GetPositioningInfo(VxUniqueID in_audioNodeID, VxPositioningInfo& out_info);

// Appends every registered object that plays something; VX_InsufficientMemory when the array
// cannot grow (what was appended stays).
VXRESULT GetActiveGameObjects(GameObjectIDArray& io_gameObjects);
// False for an unregistered object.
bool GetIsGameObjectActive(VxGameObjectID in_gameObjectID);

// The array is emptied and refilled with one entry per object that has voices, holding the
// largest maximum distance among them; VX_InsufficientMemory when memory runs out.
VXRESULT GetMaxRadius(GameObjDstArray& io_radii);
// The largest maximum distance among the object's voices; -1 for an unregistered object or one
// without a voice.
VxReal32 GetMaxRadius(VxGameObjectID in_gameObjectID);

// 0 when the engine is not initialised (or the playing ID is not registered).
VxUniqueID GetEventIDFromPlayingID(VxPlayingID in_playingID);
// The invalid object (all ones) when the engine is not initialised or the ID is not registered.
VxGameObjectID GetGameObjectFromPlayingID(VxPlayingID in_playingID);
// The object's playing IDs (io_uCount 0: count only); VX_Fail when the engine is not initialised.
VXRESULT GetPlayingIDsFromGameObject(VxGameObjectID in_gameObjectID, VxUInt32& io_uCount, VxPlayingID* out_aPlayingIDs);

// The node's custom property: VX_IDNotFound for a node not loaded, VX_PartialSuccess (output
// untouched) for a node without that property. Both forms copy the stored 4 bytes unchanged,
// whichever form the property was authored in.
VXRESULT GetCustomPropertyValue(VxUniqueID in_audioNodeID, VxUInt32 in_uPropID, VxInt32& out_iValue);
VXRESULT GetCustomPropertyValue(VxUniqueID in_audioNodeID, VxUInt32 in_uPropID, VxReal32& out_fValue);

}  // namespace Query
}  // namespace SoundEngine
}  // namespace VX
