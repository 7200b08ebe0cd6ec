// Listener sets of VX::SoundEngine: which listeners hear a game object, and the default set for
// objects that were given none; and what a game object sends towards its listeners: auxiliary
// sends, the output-bus volume, obstruction and occlusion; and how a listener spatializes. Each
// call checks its values on the caller's thread and writes one command-queue record; the audio
// thread applies it on its next drain. Any thread; no allocation beyond the record (and a
// listener's volume offsets); no lock beyond the queue's reservation.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "soundengine/VxQueuedMsg.h"  // VxAuxSendValue

namespace VX {
namespace SoundEngine {

// The emitter's listeners become exactly these (null with count 0: none); Add and Remove change
// one. More listeners than one record holds: code 128 with the count and the largest count that
// fits, VX_InvalidParameter; a null array with a count: code 195.
VXRESULT SetListeners(VxGameObjectID in_emitterGameObj, const VxGameObjectID* in_pListenerGameObjs,
                      VxUInt32 in_uNumListeners);
VXRESULT AddListener(VxGameObjectID in_emitterGameObj, VxGameObjectID in_listenerGameObj);
VXRESULT RemoveListener(VxGameObjectID in_emitterGameObj, VxGameObjectID in_listenerGameObj);
// The default listeners (of every object that was given none), as above.
VXRESULT SetDefaultListeners(const VxGameObjectID* in_pListenerObjs, VxUInt32 in_uNumListeners);
VXRESULT AddDefaultListener(VxGameObjectID in_listenerGameObj);
VXRESULT RemoveDefaultListener(VxGameObjectID in_listenerGameObj);
// The emitter hears the default listeners again.
VXRESULT ResetListenersToDefault(VxGameObjectID in_emitterGameObj);
// Distances and attenuation toward the listener are measured from the probe's position (a game
// object with an emitter); VX_INVALID_GAME_OBJECT removes the probe.
VXRESULT SetDistanceProbe(VxGameObjectID in_listenerGameObj, VxGameObjectID in_distanceProbeGameObj);
// Whether the listener pans what it hears, and per-channel volume offsets (dB, one per channel of
// in_config; null: none) that the record carries in a 16-byte-aligned vector of its own (padded
// to whole groups of four floats). An offset that is not finite: code 181, VX_InvalidFloatValue;
// VX_InsufficientMemory when the vector cannot be allocated (the record is cancelled). Allocates
// (memory category 0) when offsets are given.
VXRESULT SetListenerSpatialization(VxGameObjectID in_listenerID, bool in_bSpatialized, VxChannelConfig in_config,
                                   const VxReal32* in_pVolumeOffsets = nullptr);

// The object's auxiliary sends become these. Each level is clamped into 0..16 in the caller's
// array before the record copies it; a level that is not finite stops the call with code 181 and
// VX_InvalidFloatValue (the levels before it stay clamped). A null array with a count is refused
// with code 195, more sends than one record holds with code 129 (the count and the largest count
// that fits); both VX_InvalidParameter.
VXRESULT SetGameObjectAuxSendValues(VxGameObjectID in_gameObjectID, VxAuxSendValue* io_aAuxSendValues,
                                    VxUInt32 in_uNumSendValues);
// The emitter's dry level towards one listener, clamped into 0..16; not finite: code 181,
// VX_InvalidFloatValue.
VXRESULT SetGameObjectOutputBusVolume(VxGameObjectID in_emitterObjID, VxGameObjectID in_listenerObjID,
                                      VxReal32 in_fControlValue);
// Obstruction and occlusion of the emitter for one listener, each clamped into 0..1; a value
// that is not finite (obstruction tested first): code 181, VX_InvalidFloatValue.
VXRESULT SetObjectObstructionAndOcclusion(VxGameObjectID in_emitterObjID, VxGameObjectID in_listenerObjID,
                                          VxReal32 in_fObstructionLevel, VxReal32 in_fOcclusionLevel);
// One (occlusion, obstruction) pair per position of the emitter, each clamped into 0..1 in the
// caller's array before the record copies it; a value that is not finite (a pair's obstruction
// first): code 181, VX_InvalidFloatValue (the values before it stay clamped). More pairs than one
// record holds: code 129 with the count and the largest count that fits; a null array with a
// count: code 195; both VX_InvalidParameter.
VXRESULT SetMultipleObstructionAndOcclusion(VxGameObjectID in_emitterObjID, VxGameObjectID in_listenerObjID,
                                            VxObstructionOcclusionValues* io_pObstructionOcclusionValues,
                                            VxUInt32 in_uNumOcclusionObstruction);

}  // namespace SoundEngine
}  // namespace VX
