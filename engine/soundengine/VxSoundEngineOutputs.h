// Further outputs of VX::SoundEngine: adding and removing an output device beside the main one.
// Each call checks its arguments on the caller's thread and writes one command-queue record; the
// output manager creates or removes the device on the audio thread's next drain. Any thread; no
// allocation beyond the record; no lock beyond the queue's reservation (and the object index's,
// for the share-set lookup).
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace SoundEngine {

// The output device ID of a share set and device: device ID in the high 32 bits, share set low.
inline VxOutputDeviceID MakeOutputDeviceID(VxUniqueID in_shareSet, VxUInt32 in_idDevice) {
  return ((VxOutputDeviceID)in_idDevice << 32) | (VxOutputDeviceID)in_shareSet;
}

// Queues a new output with its listeners (none: the default listeners). The output's ID is
// computed from the settings and written to out_pDeviceID when given, before the device exists.
// Not started: code 205, VX_NotInitialized; a listener array with a count of 0: code 87,
// VX_InvalidParameter; a non-zero share set that the object index does not hold: code 126,
// VX_IDNotFound; more listeners than one record holds: code 128, VX_InvalidParameter.
VXRESULT AddOutput(const VxOutputSettings& in_settings, VxOutputDeviceID* out_pDeviceID = nullptr,
                   const VxGameObjectID* in_pListenerIDs = nullptr, VxUInt32 in_uNumListeners = 0);
// Queues the removal of the output; an ID that names no device is not detected here. Not
// started: code 205, VX_NotInitialized.
VXRESULT RemoveOutput(VxOutputDeviceID in_idOutput);

}  // namespace SoundEngine
}  // namespace VX
