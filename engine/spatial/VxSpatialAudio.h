// VX::SpatialAudio: the game's calls that describe its acoustic world: the spatial-audio
// listener, geometry sets and their instances, rooms, portals, reverb zones, game objects placed
// in rooms, obstruction toward portals, and a few tuning values.
//
// Spatial audio starts after the sound engine with Init and ends with the sound engine's Term
// (there is no Term of its own). Each call checks its arguments on the caller's thread (an
// argument error posts its code and gives VX_InvalidParameter with nothing queued), then writes
// one record to the command queue; the audio thread applies it at its next frame. Unknown game
// objects, missing portals and failures of the geometry database are found there and only
// reported. A record that the queue cannot take gives VX_Fail, as does any call before the sound
// engine runs. Any thread; the calls allocate only the copies their records own.
#pragma once

#include "base/VxResult.h"
#include "base/VxSpatialAudioTypes.h"
#include "base/VxTypes.h"
#include "spatial/VxSpatialAudioInitSettings.h"

namespace VX {
namespace SpatialAudio {

// Creates the instance (VX_InsufficientMemory when it cannot be allocated), copies the settings
// into the live ones, starts the geometry database, registers the handlers of the queued
// messages and the engine callbacks. Any later failure undoes everything and gives VX_Fail. A
// second call while the instance exists goes through the assert hook and gives VX_Fail.
// Allocates; integration thread, sound engine started.
VXRESULT Init(const VxSpatialAudioInitSettings& in_settings);
bool IsInitialized();
// The live settings; null when no instance exists.
const VxSpatialAudioInitSettings* GetSettings();

// ---- Listener ----
// The game object becomes the spatial-audio listener (until then, the engine's first default
// listener is). Unregistering it leaves no spatial-audio listener until the next registration.
VXRESULT RegisterListener(VxGameObjectID in_gameObjectID);
VXRESULT UnregisterListener(VxGameObjectID in_gameObjectID);

// ---- Queries (any thread; under the global lock, between two frame updates) ----
// The listener's position, the emitter's position of that index, and up to io_count of that
// position's reflection / diffraction paths (io_count becomes the number written). VX_Fail with
// io_count 0 when the object has no spatial-audio emitter bound to a listener or the index is
// not below its number of positions.
VXRESULT QueryReflectionPaths(VxGameObjectID in_gameObjectID, VxUInt32 in_positionIndex, VxVector64& out_listenerPos,
                              VxVector64& out_emitterPos, VxReflectionPathInfo* out_aPaths, VxUInt32& io_count);
VXRESULT QueryDiffractionPaths(VxGameObjectID in_gameObjectID, VxUInt32 in_positionIndex, VxVector64& out_listenerPos,
                               VxVector64& out_emitterPos, VxDiffractionPathInfo* out_aPaths, VxUInt32& io_count);
// The portal's wet diffraction; VX_Fail (output untouched) without a spatial-audio listener or
// without that portal.
VXRESULT QueryWetDiffraction(VxSpatialAudioID in_portal, VxReal32& out_fWetDiffraction);
// Every listener's rays start their random sequence again from its first state; the portals'
// too, the topology counting as changed.
VXRESULT ResetStochasticEngine();

// ---- Image sources ----
// Places a custom image source of that ID for the aux bus of the game object (all ones as game
// object: a global one, whatever the bus); the record owns a copy of the name.
VXRESULT SetImageSource(VxUInt32 in_srcID, const VxImageSourceSettings& in_settings, const char* in_pszName,
                        VxAuxBusID in_auxBusID, VxGameObjectID in_gameObjectID);
// Removes one custom image source of the aux bus (all ones as game object: the global ones).
VXRESULT RemoveImageSource(VxUInt32 in_srcID, VxAuxBusID in_auxBusID, VxGameObjectID in_gameObjectID);
VXRESULT ClearImageSources(VxAuxBusID in_auxBusID, VxGameObjectID in_gameObjectID);

// ---- Obstruction ----
// Both values must be finite (code 181).
VXRESULT SetPortalObstructionAndOcclusion(VxSpatialAudioID in_portalID, VxReal32 in_fObstruction, VxReal32 in_fOcclusion);
VXRESULT SetGameObjectToPortalObstruction(VxGameObjectID in_gameObjectID, VxSpatialAudioID in_portalID,
                                          VxReal32 in_fObstruction);
VXRESULT SetPortalToPortalObstruction(VxSpatialAudioID in_portalID0, VxSpatialAudioID in_portalID1,
                                      VxReal32 in_fObstruction);

// ---- Geometry ----
// The record owns copies of the arrays. No triangles, vertices or surfaces: code 164. A triangle
// whose vertex indices are not all below the vertex count, that repeats an index, or whose
// vertices are not finite or not pairwise distinct, is skipped with code 175 and its index. When
// a copy cannot be allocated the record is withdrawn (the set in force stays) and the call gives
// VX_InsufficientMemory.
VXRESULT SetGeometry(VxSpatialAudioID in_geometrySetID, const VxGeometryParams& in_params);
VXRESULT RemoveGeometry(VxSpatialAudioID in_geometrySetID);
// The transform must be valid (code 176).
VXRESULT SetGeometryInstance(VxSpatialAudioID in_instanceID, const VxGeometryInstanceParams& in_params);
VXRESULT RemoveGeometryInstance(VxSpatialAudioID in_instanceID);

// ---- Rooms and portals ----
// Room IDs from 2^64 - 32 to 2^64 - 2 are refused (code 57); all ones is the outdoors room. A
// room priority of 0 is refused (code 195). The name is copied (may be null).
VXRESULT SetRoom(VxRoomID in_roomID, const VxRoomParams& in_params, const char* in_pszName = nullptr);
VXRESULT RemoveRoom(VxRoomID in_roomID);
// The game object stands in that room whatever the geometry says, until it is unset.
VXRESULT SetGameObjectInRoom(VxGameObjectID in_gameObjectID, VxRoomID in_roomID);
VXRESULT UnsetGameObjectInRoom(VxGameObjectID in_gameObjectID);
// Front and back rooms must differ (code 178); each extent value must be 0 or more (code 179).
VXRESULT SetPortal(VxSpatialAudioID in_portalID, const VxPortalParams& in_params, const char* in_pszName = nullptr);
VXRESULT RemovePortal(VxSpatialAudioID in_portalID);
// Both room IDs valid as for SetRoom; a zone that is its own parent: code 57.
VXRESULT SetReverbZone(VxRoomID in_reverbZone, VxRoomID in_parentRoom, VxReal32 in_transitionRegionWidth);
VXRESULT RemoveReverbZone(VxRoomID in_reverbZone);

// ---- Per game object ----
VXRESULT SetEarlyReflectionsAuxSend(VxGameObjectID in_gameObjectID, VxAuxBusID in_auxBusID);
VXRESULT SetEarlyReflectionsVolume(VxGameObjectID in_gameObjectID, VxReal32 in_fSendVolume);
// An outer radius below the inner one, or one that is not a number: code 177. Equal radii pass.
VXRESULT SetGameObjectRadius(VxGameObjectID in_gameObjectID, VxReal32 in_fOuterRadius, VxReal32 in_fInnerRadius);

// ---- Tuning ----
// Clamped to 4 (reflections) and 8 (diffraction). With in_bUpdatePaths the paths of every
// listener and emitter are recomputed.
VXRESULT SetReflectionsOrder(VxUInt32 in_uReflectionsOrder, bool in_bUpdatePaths);
VXRESULT SetDiffractionOrder(VxUInt32 in_uDiffractionOrder, bool in_bUpdatePaths);
// These three write the live settings at once (no record).
VXRESULT SetMaxEmitterRoomAuxSends(VxUInt32 in_uMaxEmitterRoomAuxSends);
VXRESULT SetNumberOfPrimaryRays(VxUInt32 in_uNbPrimaryRays);
VXRESULT SetLoadBalancingSpread(VxUInt32 in_uNbFrames);

}  // namespace SpatialAudio
}  // namespace VX
