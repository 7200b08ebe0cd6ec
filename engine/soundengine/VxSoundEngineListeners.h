// Listener sets of VX::SoundEngine: which listeners hear a game object, and the default set for
// objects that were given none; and what a game object sends towards its listeners: auxiliary
// sends, the output-bus volume, obstruction and occlusion. Each call checks its values on the
// caller's thread and writes one command-queue record; the audio thread applies it on its next
// drain. Any thread; no allocation beyond the record; no lock beyond the queue's reservation.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "soundengine/VxQueuedMsg.h"  // VxAuxSendValue

namespace VX {
namespace SoundEngine {

// The emitter's listeners become exactly these (null with count 0: none).
VXRESULT SetListeners(VxGameObjectID in_emitterGameObj, const VxGameObjectID* in_pListenerGameObjs,
                      VxUInt32 in_uNumListeners);
// The default listeners become exactly these.
VXRESULT SetDefaultListeners(const VxGameObjectID* in_pListenerObjs, VxUInt32 in_uNumListeners);

// The object's auxiliary sends become these. Each level is clamped into 0..16 in the caller's
// array before the record copies it; a level that is not finite stops the call with code 181 and
// VX_InvalidFloatValue (the levels before it stay clamped). A null array with a count, or more
// sends than one record holds, is refused with code 195 and VX_InvalidParameter.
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

}  // namespace SoundEngine
}  // namespace VX
