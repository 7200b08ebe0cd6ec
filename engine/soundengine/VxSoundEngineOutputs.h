// Further outputs of VX::SoundEngine: adding, replacing and removing output devices beside the
// main one, their volume, the device a top-level bus plays on, output IDs and capture callbacks.
// The queueing calls check their arguments on the caller's thread and write one command-queue
// record; the output manager acts on the audio thread's next drain. Any thread; no allocation beyond the record; no lock
// beyond the queue's reservation and the object index's for lookups, except where said.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/VxPluginTypes.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxDeviceList.h"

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
// Queues the replacement of a device by a new one of the settings (its ID to out_pNewDeviceID
// when given); the share-set check of AddOutput.
VXRESULT ReplaceOutput(const VxOutputSettings& in_settings, VxOutputDeviceID in_idOutput,
                       VxOutputDeviceID* out_pNewDeviceID = nullptr);
// Queues the device's volume (linear); not finite: code 181, VX_InvalidFloatValue.
VXRESULT SetOutputVolume(VxOutputDeviceID in_idOutput, VxReal32 in_fVolume);
// Queues the device share set a top-level bus plays on. Unknown bus: code 141 (125 by name),
// VX_IDNotFound; a child bus: code 130, VX_InvalidParameter; unknown share set: code 126 (127 by
// name), VX_IDNotFound.
VXRESULT SetBusDevice(VxUniqueID in_idBus, VxUniqueID in_idDevice);
VXRESULT SetBusDevice(const char* in_pszBusName, const char* in_pszDeviceName);
VXRESULT SetBusDevice(const wchar_t* in_pszBusName, const wchar_t* in_pszDeviceName);
// The output ID of a share set and device; once the engine runs, a zero in either names the
// default, and the device found is answered (the global lock is taken for that).
VxOutputDeviceID GetOutputID(VxUniqueID in_idShareSet, VxUInt32 in_idDevice);
VxOutputDeviceID GetOutputID(const char* in_pszShareSet, VxUInt32 in_idDevice);
VxOutputDeviceID GetOutputID(const wchar_t* in_pszShareSet, VxUInt32 in_idDevice);
// The device lists and the device-status callback: output/VxDeviceList.h.
// A callback given a copy of the device's final output every frame (audio thread). Under the
// global lock: the device must be active (code 78, VX_DeviceNotFound); the same callback and
// cookie twice adds nothing. Null callback: code 195. Allocates the record.
VXRESULT RegisterCaptureCallback(VxCaptureCallbackFunc in_pfnCallback, VxOutputDeviceID in_idOutput = 0,
                                 void* in_pCookie = nullptr);
VXRESULT UnregisterCaptureCallback(VxCaptureCallbackFunc in_pfnCallback, VxOutputDeviceID in_idOutput = 0,
                                   void* in_pCookie = nullptr);

}  // namespace SoundEngine
}  // namespace VX
