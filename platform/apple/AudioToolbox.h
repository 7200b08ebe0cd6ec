// The Apple platform layer, AudioToolbox part: audio components and the output audio unit (the
// RemoteIO unit), its properties, render and input callbacks, and the audio graph handle the
// engine keeps but never creates. The calls keep the platform's names and answer an OSStatus
// (0 for no error).
//
// On this host the stand-in implements them: a started unit is pulled like a running audio
// engine (StandIn::Pump, or a device thread in clock mode), its render callback filling one buffer
// per channel of its client format, which the output tap records; with input enabled, every pull
// also calls the input callback, and AudioUnitRender on the input element delivers the injected
// microphone signal. Every call is logged and can be made to fail (StandIn::InjectFailure).
//
// Threads: any call from any thread; callbacks run on the pulling thread.
#pragma once

#include <cstdint>

#include "platform/apple/CoreAudioTypes.h"
#include "platform/apple/Foundation.h"

namespace VXAPPLE {

typedef std::uint32_t OSType;
typedef std::uint32_t AudioUnitPropertyID;
typedef std::uint32_t AudioUnitScope;
typedef std::uint32_t AudioUnitElement;

constexpr OSStatus noErr = 0;
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;

// Four characters read as a big-endian 32-bit code.
constexpr OSType FourCC(char a, char b, char c, char d) {
  return ((OSType)(unsigned char)a << 24) | ((OSType)(unsigned char)b << 16) | ((OSType)(unsigned char)c << 8) |
         (OSType)(unsigned char)d;
}
constexpr OSType kAudioUnitType_Output = FourCC('a', 'u', 'o', 'u');
constexpr OSType kAudioUnitSubType_RemoteIO = FourCC('r', 'i', 'o', 'c');
constexpr OSType kAudioUnitManufacturer_Apple = FourCC('a', 'p', 'p', 'l');

constexpr AudioUnitScope kAudioUnitScope_Global = 0;
constexpr AudioUnitScope kAudioUnitScope_Input = 1;
constexpr AudioUnitScope kAudioUnitScope_Output = 2;

constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
constexpr AudioUnitPropertyID kAudioUnitProperty_AudioChannelLayout = 19;
constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_EnableIO = 2003;
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_SetInputCallback = 2005;

struct AudioComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  std::uint32_t componentFlags;
  std::uint32_t componentFlagsMask;
};

struct OpaqueAudioComponent;
typedef OpaqueAudioComponent* AudioComponent;
struct ComponentInstanceRecord;
typedef ComponentInstanceRecord* AudioComponentInstance;
typedef AudioComponentInstance AudioUnit;
struct OpaqueAUGraph;
typedef OpaqueAUGraph* AUGraph;

typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, std::uint32_t inBusNumber,
                                     std::uint32_t inNumberFrames, AudioBufferList* ioData);
struct AURenderCallbackStruct {
  AURenderCallback inputProc;
  void* inputProcRefCon;
};
static_assert(sizeof(AURenderCallbackStruct) == 16, "16-byte callback record");

// The next component after in_component (null: the first) matching the description; null when
// none does. The stand-in knows one: the RemoteIO output unit.
AudioComponent AudioComponentFindNext(AudioComponent in_component, const AudioComponentDescription* in_desc);
OSStatus AudioComponentInstanceNew(AudioComponent in_component, AudioComponentInstance* out_instance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance in_instance);
OSStatus AudioUnitInitialize(AudioUnit in_unit);
OSStatus AudioUnitUninitialize(AudioUnit in_unit);
OSStatus AudioOutputUnitStart(AudioUnit in_unit);
OSStatus AudioOutputUnitStop(AudioUnit in_unit);
OSStatus AudioUnitSetProperty(AudioUnit in_unit, AudioUnitPropertyID in_id, AudioUnitScope in_scope,
                              AudioUnitElement in_element, const void* in_data, std::uint32_t in_size);
// Pulls in_frames of the element's input into io_data: element 1 is the microphone.
OSStatus AudioUnitRender(AudioUnit in_unit, AudioUnitRenderActionFlags* io_flags, const AudioTimeStamp* in_timeStamp,
                         std::uint32_t in_busNumber, std::uint32_t in_frames, AudioBufferList* io_data);

// The audio graph: the engine never makes one on this platform, so each answers
// kAudio_ParamError for a null graph.
OSStatus AUGraphStart(AUGraph in_graph);
OSStatus AUGraphStop(AUGraph in_graph);
OSStatus AUGraphClose(AUGraph in_graph);
OSStatus DisposeAUGraph(AUGraph in_graph);

}  // namespace VXAPPLE
