// Listener sets of VX::SoundEngine: which listeners hear a game object, and the default set for
// objects that were given none. Each call writes one command-queue record; the audio thread
// applies it on its next drain. Any thread; no allocation beyond the record.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace SoundEngine {

// The emitter's listeners become exactly these (null with count 0: none).
VXRESULT SetListeners(VxGameObjectID in_emitterGameObj, const VxGameObjectID* in_pListenerGameObjs,
                      VxUInt32 in_uNumListeners);
// The default listeners become exactly these.
VXRESULT SetDefaultListeners(const VxGameObjectID* in_pListenerObjs, VxUInt32 in_uNumListeners);

}  // namespace SoundEngine
}  // namespace VX
