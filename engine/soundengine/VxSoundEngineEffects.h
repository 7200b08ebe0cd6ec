// Effect slots and bus configuration changed by the game while it runs: the share set in a slot of
// a bus, an actor-mixer or an output device, a bus's mixer and a bus's channel configuration.
// Each call validates its arguments on the caller's thread and writes one command-queue record;
// the slot changes on the audio thread. A share set, actor-mixer or device that does not exist is
// the audio thread's to ignore. Any thread; no allocation; no lock beyond the queue's
// reservation and the object index's for the bus lookup.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace SoundEngine {

// Slots 0 to 254. A slot of 255 or more: code 195 naming in_uFXIndex, VX_InvalidParameter; a bus
// not in the index: code 138, VX_IDNotFound. The name forms: a null name gives code 195 naming
// in_pszBusName and VX_InvalidID, before the initialisation check.
VXRESULT SetBusEffect(VxUniqueID in_audioNodeID, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID);
VXRESULT SetBusEffect(const char* in_pszBusName, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID);
VXRESULT SetBusEffect(const wchar_t* in_pszBusName, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID);
// Node ID 0 or a slot of 255 or more: VX_InvalidParameter without a report; the node is not
// looked up here.
VXRESULT SetActorMixerEffect(VxUniqueID in_audioNodeID, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID);
// A slot of 255 or more: VX_InvalidParameter without a report.
VXRESULT SetOutputDeviceEffect(VxOutputDeviceID in_outputDeviceID, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID);
// Validated, then VX_Success with nothing queued: the command queue has no mixer change, so the
// bus's mix stays as it is.
VXRESULT SetMixer(VxUniqueID in_audioNodeID, VxUniqueID in_shareSetID);
VXRESULT SetMixer(const char* in_pszBusName, VxUniqueID in_shareSetID);
VXRESULT SetMixer(const wchar_t* in_pszBusName, VxUniqueID in_shareSetID);
// The bus's channel configuration (serialised into the record); bus 0 is queued as well.
VXRESULT SetBusConfig(VxUniqueID in_audioNodeID, VxChannelConfig in_channelConfig);
VXRESULT SetBusConfig(const char* in_pszBusName, VxChannelConfig in_channelConfig);
VXRESULT SetBusConfig(const wchar_t* in_pszBusName, VxChannelConfig in_channelConfig);

}  // namespace SoundEngine
}  // namespace VX
