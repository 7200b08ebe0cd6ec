// The audio components and the RemoteIO output unit over AudioToolbox. The wrappers' handles and
// records are the framework's by address (Bridge.h checks the records' sizes), so every call
// passes its arguments through as they are.
#include "platform/apple/bridge/Bridge.h"

namespace VXAPPLE {

namespace {

::AudioUnit Unit(AudioUnit in_unit) { return reinterpret_cast<::AudioUnit>(in_unit); }

}  // namespace

AudioComponent AudioComponentFindNext(AudioComponent in_component, const AudioComponentDescription* in_desc) {
  return reinterpret_cast<AudioComponent>(::AudioComponentFindNext(
      reinterpret_cast<::AudioComponent>(in_component), reinterpret_cast<const ::AudioComponentDescription*>(in_desc)));
}

OSStatus AudioComponentInstanceNew(AudioComponent in_component, AudioComponentInstance* out_instance) {
  return ::AudioComponentInstanceNew(reinterpret_cast<::AudioComponent>(in_component),
                                     reinterpret_cast<::AudioComponentInstance*>(out_instance));
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance in_instance) {
  return ::AudioComponentInstanceDispose(Unit(in_instance));
}

OSStatus AudioUnitInitialize(AudioUnit in_unit) { return ::AudioUnitInitialize(Unit(in_unit)); }

OSStatus AudioUnitUninitialize(AudioUnit in_unit) { return ::AudioUnitUninitialize(Unit(in_unit)); }

OSStatus AudioOutputUnitStart(AudioUnit in_unit) { return ::AudioOutputUnitStart(Unit(in_unit)); }

OSStatus AudioOutputUnitStop(AudioUnit in_unit) { return ::AudioOutputUnitStop(Unit(in_unit)); }

OSStatus AudioUnitSetProperty(AudioUnit in_unit, AudioUnitPropertyID in_id, AudioUnitScope in_scope,
                              AudioUnitElement in_element, const void* in_data, std::uint32_t in_size) {
  return ::AudioUnitSetProperty(Unit(in_unit), in_id, in_scope, in_element, in_data, in_size);
}

OSStatus AudioUnitRender(AudioUnit in_unit, AudioUnitRenderActionFlags* io_flags, const AudioTimeStamp* in_timeStamp,
                         std::uint32_t in_busNumber, std::uint32_t in_frames, AudioBufferList* io_data) {
  return ::AudioUnitRender(Unit(in_unit), reinterpret_cast<::AudioUnitRenderActionFlags*>(io_flags),
                           reinterpret_cast<const ::AudioTimeStamp*>(in_timeStamp), in_busNumber, in_frames,
                           reinterpret_cast<::AudioBufferList*>(io_data));
}

// The interface offers no way to make an audio graph, so every graph the engine holds is null:
// these answer as for a null graph without reaching the (deprecated) graph API.
OSStatus AUGraphStart(AUGraph) { return kAudio_ParamError; }
OSStatus AUGraphStop(AUGraph) { return kAudio_ParamError; }
OSStatus AUGraphClose(AUGraph) { return kAudio_ParamError; }
OSStatus DisposeAUGraph(AUGraph) { return kAudio_ParamError; }

}  // namespace VXAPPLE
