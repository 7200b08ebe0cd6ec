// Engine-wide limits of VX::SoundEngine and the configuration of its output devices.
//
// Limits carry the priority of their setter: 0 the game (the public calls), 1 the authoring
// tool, 2 the Init bank's settings. A value is replaced only by a setter whose priority number is
// not above that of the last one; a request of lower priority reports VX_Success and changes
// nothing. Out-of-range values post code 195 and give VX_InvalidParameter. Any thread; the test
// and the store take one small lock together; no allocation.
//
// The device queries wait for the main device (WaitSoundEngineInit), then read the device under
// the global lock (they wait for the frame in progress); device ID 0 is the main device. Changes
// go through command-queue records, applied on the next audio frame.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "output/VxOutputRecords.h"

namespace VX {
namespace SoundEngine {

// VX_Success once the main output device runs: waits (5 ms steps) while the audio thread creates
// it, then renders and waits up to 200 steps while it is still pending; VX_InitBankNotLoaded
// after that, VX_NotInitialized (no report) before Init. Blocks; not for the audio thread.
VXRESULT WaitSoundEngineInit();

// A threshold not finite: code 181, VX_InvalidFloatValue. Otherwise the priority-0 form.
VXRESULT SetVolumeThreshold(VxReal32 in_fVolumeThresholdDB);
// -96.3 to 0 dB (else code 195). The linear threshold voices compare against is the larger of the
// exact conversion and the engine's fast one.
VXRESULT SetVolumeThresholdInternal(VxReal32 in_fVolumeThresholdDB, VxUInt32 in_ePriority);
// 0 voices: code 195.
VXRESULT SetMaxNumVoicesLimitInternal(VxUInt16 in_uMaxNumberVoices, VxUInt32 in_ePriority);
inline VXRESULT SetMaxNumVoicesLimit(VxUInt16 in_uMax) { return SetMaxNumVoicesLimitInternal(in_uMax, 0); }
// Always VX_Success.
VXRESULT SetMaxNumDangerousVirtVoicesLimitInternal(VxUInt16 in_uMaxNumberVoices, VxUInt32 in_ePriority);
VxReal32 GetVolumeThreshold();        // dB
VxReal32 GetVolumeThresholdLinear();  // what voices compare against
VxUInt16 GetMaxNumVoicesLimit();
VxUInt16 GetMaxNumDangerousVirtVoicesLimit();
// Term: the limits and their priorities as at load.
void ResetEngineLimits();

// The maximum of workers the job manager asks for per job type. Before Init: code 205; no worker
// callback in the settings: VX_NotInitialized without a report; a type of 3 or more, or 0
// workers: VX_InvalidParameter without a report.
VXRESULT SetJobMgrMaxActiveWorkers(VxUInt32 in_uJobType, VxUInt32 in_uMaxActiveWorkers);

// The device's speaker configuration (an object sink: its main mix's); empty for a device
// without a sink or none at all (no report), or before the main device runs (code 205).
VxChannelConfig GetSpeakerConfiguration(VxOutputDeviceID in_idOutput = 0);
// Code 78 and VX_IDNotFound for a device that does not exist or has no sink.
VXRESULT GetOutputDeviceConfiguration(VxOutputDeviceID in_idOutput, VxChannelConfig& out_config,
                                      Vx3DAudioSinkCapabilities& out_caps);
VXRESULT GetPanningRule(VxUInt32& out_ePanningRule, VxOutputDeviceID in_idOutput = 0);
// Queued; the rule is not checked here.
VXRESULT SetPanningRule(VxUInt32 in_ePanningRule, VxOutputDeviceID in_idOutput = 0);
VXRESULT GetSpeakerAngles(VxReal32* out_pfAngles, VxUInt32& io_uNumAngles, VxReal32& out_fHeightAngle,
                          VxOutputDeviceID in_idOutput = 0);
// At least 3 angles (the default plane's pairs) the panner accepts: else code 195 naming
// in_uNumAngles (or in_pfSpeakerAngles when null) or the panner's refusal, 181 for an angle not
// finite. The record owns a copy of the angles (category 0; VX_InsufficientMemory cancels it).
VXRESULT SetSpeakerAngles(const VxReal32* in_pfAngles, VxUInt32 in_uNumAngles, VxReal32 in_fHeightAngle,
                          VxOutputDeviceID in_idOutput = 0);

}  // namespace SoundEngine
}  // namespace VX
