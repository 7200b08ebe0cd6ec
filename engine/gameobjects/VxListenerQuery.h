// The game's synchronous queries of listeners: whom an object sends to, a listener's transform
// and its spatialisation. Each takes the engine's global lock for the whole query (waits while a
// frame holds it); callable from any thread. No allocation.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace SoundEngine {
namespace Query {

// io_uNumListeners: the capacity of out_aListenerIDs in, the number of listeners the object sends
// to (user and aux associations) out; the first min(capacity, count) IDs are copied when an array
// is given. VX_Fail when the capacity was short (a count query with 0 included), VX_IDNotFound for
// an unregistered object.
VXRESULT GetListeners(VxGameObjectID in_gameObjectID, VxGameObjectID* out_aListenerIDs, VxUInt32& io_uNumListeners);
// VX_Fail when the object has no listener component.
VXRESULT GetListenerPosition(VxGameObjectID in_listenerID, VxWorldTransform& out_position);
// The flag, the dB offsets (null when none) and their configuration; VX_InvalidParameter when the
// object has no listener component. The offsets stay the listener's: read them under the lock.
VXRESULT GetListenerSpatialization(VxGameObjectID in_listenerID, bool& out_bSpatialized,
                                   const VxReal32*& out_pVolumeOffsets, VxChannelConfig& out_config);

}  // namespace Query
}  // namespace SoundEngine
}  // namespace VX
