// The devices a sink plug-in offers: the sound engine's device-list calls. The share-set form
// finds the share set's sink plug-in in the object index; the plug-in form asks the platform's
// built-in sinks or the registered sink plug-in's device enumeration. They fill at most the
// given count of descriptions and set the count to what was filled (0 on any failure). Any
// thread; no allocation; the object index's lock for the share-set lookup.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "output/VxOutputMgr.h"
#include "output/VxOutputRecords.h"

namespace VX {
namespace SoundEngine {

// Not started: code 205, VX_NotInitialized. Share set 0: code 126, VX_InvalidID; a share set the
// object index does not hold: code 126, VX_IDNotFound (both with the share set as the audio
// node). Otherwise the plug-in form for the share set's plug-in.
VXRESULT GetDeviceList(VxUniqueID in_audioDeviceShareSetID, VxUInt32& io_uMaxNumDevices,
                       VxDeviceDescription* out_pDeviceDescriptions);
// Company 0 and plug-ins 174 to 180: the platform's built-in sinks; company 0 and plug-in 181
// (the silent sink): VX_NotImplemented; otherwise the registered sink plug-in's list, or code 42
// and VX_PluginNotRegistered. Needs no started engine.
VXRESULT GetDeviceList(VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID, VxUInt32& io_uMaxNumDevices,
                       VxDeviceDescription* out_pDeviceDescriptions);
// The registration record of a merged plug-in ID: its device enumeration's result; registered
// without one, VX_NotImplemented; not registered, VX_PluginNotRegistered.
VXRESULT GetSinkPluginDeviceList(VxUInt32 in_ulMergedPluginID, VxUInt32& io_uMaxNumDevices,
                                 VxDeviceDescription* out_pDeviceDescriptions);

// No device of this platform renders spatial audio itself: always VX_NotCompatible.
VXRESULT GetDeviceSpatialAudioSupport(VxUInt32 in_idDevice);
// The device ID of a player's output: the index plus one.
VxUInt32 GetDeviceIDFromPlayerIndex(VxInt32 in_iPlayerIndex);
// The one process-wide callback told when a device opens, closes or fails (replaced by each
// call; the unregister call clears it). Always VX_Success; needs no started engine; no lock.
VXRESULT RegisterAudioDeviceStatusCallback(VxDeviceStatusCallbackFunc in_pCallback);
VXRESULT UnregisterAudioDeviceStatusCallback();

}  // namespace SoundEngine
}  // namespace VX
