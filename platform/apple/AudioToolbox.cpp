// The stand-in's audio components: one RemoteIO output unit type, whose instances keep the
// properties they are given and, once started, are pulled by the stand-in's pump or device
// thread.
#include "platform/apple/AudioToolbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/apple/AVFoundation.h"
#include "platform/apple/StandInState.h"

namespace VXAPPLE {

struct OpaqueAudioComponent {
  AudioComponentDescription desc;
};

// One unit. Its own lock guards the properties against the pulling thread.
struct ComponentInstanceRecord {
  std::mutex mutex;
  bool initialized = false;
  bool started = false;
  bool outputEnabled = true;  // the RemoteIO unit's output is enabled unless told otherwise
  bool inputEnabled = false;
  AudioStreamBasicDescription clientFormat{};
  AudioStreamBasicDescription micFormat{};
  std::vector<std::uint8_t> layout;
  AURenderCallbackStruct render{nullptr, nullptr};
  AURenderCallbackStruct input{nullptr, nullptr};
  std::uint64_t sampleTime = 0;
  std::uint64_t micTime = 0;
};

namespace {

using StandIn::state;

OpaqueAudioComponent s_remoteIO{{kAudioUnitType_Output, kAudioUnitSubType_RemoteIO, kAudioUnitManufacturer_Apple, 0, 0}};

// Logs the call; the injected failure's code when it is to fail (first the precise name).
OSStatus Enter(const std::string& in_call, const std::string& in_args, const std::string& in_precise = std::string()) {
  StandIn::Log(in_call + "(" + in_args + ")");
  if (!in_precise.empty() && StandIn::ShouldFail(in_precise)) return -10875;  // kAudioUnitErr_FailedInitialization
  if (StandIn::ShouldFail(in_call)) return -10875;
  return noErr;
}

bool IsLive(AudioUnit in_unit) {
  std::lock_guard<std::mutex> lock(state().mutex);
  return in_unit && std::find(state().units.begin(), state().units.end(), in_unit) != state().units.end();
}

std::string Hex(const void* in_p) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%p", in_p);
  return buf;
}

}  // namespace

AudioComponent AudioComponentFindNext(AudioComponent in_component, const AudioComponentDescription* in_desc) {
  char args[96];
  std::snprintf(args, sizeof(args), "%s, %08x %08x %08x", in_component ? "component" : "null",
                in_desc ? in_desc->componentType : 0, in_desc ? in_desc->componentSubType : 0,
                in_desc ? in_desc->componentManufacturer : 0);
  if (Enter("AudioComponentFindNext", args) != noErr || !in_desc || in_component) return nullptr;
  // A field of the description is compared where the mask (or a zero mask) asks for it.
  const AudioComponentDescription& d = s_remoteIO.desc;
  auto match = [](OSType want, OSType have) { return want == 0 || want == have; };
  if (!match(in_desc->componentType, d.componentType) || !match(in_desc->componentSubType, d.componentSubType) ||
      !match(in_desc->componentManufacturer, d.componentManufacturer))
    return nullptr;
  if ((in_desc->componentFlags & in_desc->componentFlagsMask) != (d.componentFlags & in_desc->componentFlagsMask))
    return nullptr;
  return &s_remoteIO;
}

OSStatus AudioComponentInstanceNew(AudioComponent in_component, AudioComponentInstance* out_instance) {
  if (out_instance) *out_instance = nullptr;
  const OSStatus e = Enter("AudioComponentInstanceNew", in_component ? "rioc" : "null");
  if (e != noErr) return e;
  if (in_component != &s_remoteIO || !out_instance) return kAudio_ParamError;
  auto* u = new ComponentInstanceRecord();
  std::lock_guard<std::mutex> lock(state().mutex);
  state().units.push_back(u);
  *out_instance = u;
  return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance in_unit) {
  const OSStatus e = Enter("AudioComponentInstanceDispose", Hex(in_unit));
  if (!IsLive(in_unit)) return kAudio_ParamError;
  if (e != noErr) return e;
  StandIn::UnitStopped(in_unit);  // a unit disposed while running stops first
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto& v = state().units;
    v.erase(std::remove(v.begin(), v.end(), in_unit), v.end());
  }
  delete in_unit;
  return noErr;
}

OSStatus AudioUnitInitialize(AudioUnit in_unit) {
  const OSStatus e = Enter("AudioUnitInitialize", Hex(in_unit));
  if (!IsLive(in_unit)) return kAudio_ParamError;
  if (e != noErr) return e;
  std::lock_guard<std::mutex> lock(in_unit->mutex);
  in_unit->initialized = true;
  return noErr;
}

OSStatus AudioUnitUninitialize(AudioUnit in_unit) {
  const OSStatus e = Enter("AudioUnitUninitialize", Hex(in_unit));
  if (!IsLive(in_unit)) return kAudio_ParamError;
  if (e != noErr) return e;
  std::lock_guard<std::mutex> lock(in_unit->mutex);
  in_unit->initialized = false;
  return noErr;
}

OSStatus AudioOutputUnitStart(AudioUnit in_unit) {
  const OSStatus e = Enter("AudioOutputUnitStart", Hex(in_unit));
  if (!IsLive(in_unit)) return kAudio_ParamError;
  if (e != noErr) return e;
  {
    std::lock_guard<std::mutex> lock(in_unit->mutex);
    if (!in_unit->initialized) return kAudioUnitErr_Uninitialized;
    in_unit->started = true;
  }
  StandIn::UnitStarted(in_unit);
  return noErr;
}

OSStatus AudioOutputUnitStop(AudioUnit in_unit) {
  const OSStatus e = Enter("AudioOutputUnitStop", Hex(in_unit));
  if (!IsLive(in_unit)) return kAudio_ParamError;
  if (e != noErr) return e;
  // Without the unit's lock: a pull in progress ends first.
  StandIn::UnitStopped(in_unit);
  std::lock_guard<std::mutex> lock(in_unit->mutex);
  in_unit->started = false;
  return noErr;
}

OSStatus AudioUnitSetProperty(AudioUnit in_unit, AudioUnitPropertyID in_id, AudioUnitScope in_scope,
                              AudioUnitElement in_element, const void* in_data, std::uint32_t in_size) {
  char args[64];
  std::snprintf(args, sizeof(args), "%u, %u, %u, %u", in_id, in_scope, in_element, in_size);
  const std::string call = "AudioUnitSetProperty." + std::to_string(in_id);
  StandIn::Log(std::string("AudioUnitSetProperty(") + args + ")");
  if (StandIn::ShouldFail(call + "." + std::to_string(in_scope) + "." + std::to_string(in_element)) ||
      StandIn::ShouldFail(call) || StandIn::ShouldFail("AudioUnitSetProperty"))
    return -10875;
  if (!IsLive(in_unit)) return kAudio_ParamError;
  if (!in_data) return kAudio_ParamError;
  std::lock_guard<std::mutex> lock(in_unit->mutex);
  switch (in_id) {
    case kAudioOutputUnitProperty_EnableIO: {
      if (in_size != 4 || in_element > 1) return kAudio_ParamError;
      std::uint32_t v;
      std::memcpy(&v, in_data, 4);
      // Output I/O is on the output scope of element 0, input on the input scope of element 1.
      if (in_scope == kAudioUnitScope_Output && in_element == 0) in_unit->outputEnabled = v != 0;
      else if (in_scope == kAudioUnitScope_Input && in_element == 1) in_unit->inputEnabled = v != 0;
      else return kAudioUnitErr_InvalidElement;
      return noErr;
    }
    case kAudioUnitProperty_StreamFormat: {
      if (in_size != sizeof(AudioStreamBasicDescription)) return kAudio_ParamError;
      if (in_unit->initialized) return -10851;  // kAudioUnitErr_PropertyNotWritable
      AudioStreamBasicDescription d;
      std::memcpy(&d, in_data, sizeof(d));
      if (in_scope == kAudioUnitScope_Input && in_element == 0) in_unit->clientFormat = d;
      else if (in_scope == kAudioUnitScope_Output && in_element == 1) in_unit->micFormat = d;
      else return kAudioUnitErr_InvalidElement;
      return noErr;
    }
    case kAudioUnitProperty_AudioChannelLayout: {
      if (in_size < 12) return kAudio_ParamError;
      const auto* l = static_cast<const AudioChannelLayout*>(in_data);
      if (in_size < AudioChannelLayoutSize(l->mNumberChannelDescriptions)) return kAudio_ParamError;
      const auto* b = static_cast<const std::uint8_t*>(in_data);
      in_unit->layout.assign(b, b + in_size);
      return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
    case kAudioOutputUnitProperty_SetInputCallback: {
      if (in_size != sizeof(AURenderCallbackStruct)) return kAudio_ParamError;
      // The input callback is valid on the global scope only (element 0).
      if (in_id == kAudioOutputUnitProperty_SetInputCallback && (in_scope != kAudioUnitScope_Global || in_element != 0))
        return kAudioUnitErr_InvalidScope;
      AURenderCallbackStruct cb;
      std::memcpy(&cb, in_data, sizeof(cb));
      (in_id == kAudioUnitProperty_SetRenderCallback ? in_unit->render : in_unit->input) = cb;
      return noErr;
    }
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AudioUnitRender(AudioUnit in_unit, AudioUnitRenderActionFlags*, const AudioTimeStamp*, std::uint32_t in_bus,
                         std::uint32_t in_frames, AudioBufferList* io_data) {
  // Not logged: it runs every pull.
  if (StandIn::ShouldFail("AudioUnitRender")) return -10863;  // kAudioUnitErr_CannotDoInCurrentContext
  if (!in_unit || !io_data || in_bus != 1) return kAudio_ParamError;
  std::function<float(std::uint64_t)> mic;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    mic = state().microphone;
  }
  // The caller owns the unit while it pulls (the render thread is the only one rendering).
  const std::uint64_t t0 = in_unit->micTime;
  for (std::uint32_t b = 0; b < io_data->mNumberBuffers; ++b) {
    float* p = static_cast<float*>(io_data->mBuffers[b].mData);
    const std::uint32_t n = std::min<std::uint32_t>(in_frames, io_data->mBuffers[b].mDataByteSize / 4);
    if (!p) return kAudio_ParamError;
    for (std::uint32_t f = 0; f < n; ++f) p[f] = mic ? mic(t0 + f) : 0.0f;
  }
  in_unit->micTime += in_frames;
  return noErr;
}

OSStatus AUGraphStart(AUGraph in_graph) { return in_graph ? noErr : kAudio_ParamError; }
OSStatus AUGraphStop(AUGraph in_graph) { return in_graph ? noErr : kAudio_ParamError; }
OSStatus AUGraphClose(AUGraph in_graph) { return in_graph ? noErr : kAudio_ParamError; }
OSStatus DisposeAUGraph(AUGraph in_graph) { return in_graph ? noErr : kAudio_ParamError; }

namespace StandIn {

// One pull of a started unit (pump lock held): the render callback fills one buffer per channel
// of the client format (each first set to kUnwrittenSample), the output tap records them, then
// the input callback runs when input is enabled.
void RenderUnit(ComponentInstanceRecord* in_unit, std::uint32_t in_frames) {
  AURenderCallbackStruct render, input;
  std::uint32_t channels;
  bool inputOn;
  double rate;
  AudioTimeStamp ts{};
  {
    std::lock_guard<std::mutex> lock(in_unit->mutex);
    if (!in_unit->started || in_frames == 0) return;
    render = in_unit->render;
    input = in_unit->input;
    channels = in_unit->clientFormat.mChannelsPerFrame ? in_unit->clientFormat.mChannelsPerFrame : 2;
    inputOn = in_unit->inputEnabled;
    rate = in_unit->clientFormat.mSampleRate > 0 ? in_unit->clientFormat.mSampleRate : 48000.0;
    ts.mSampleTime = (double)in_unit->sampleTime;
    in_unit->sampleTime += in_frames;
  }
  std::vector<float> planes((size_t)channels * in_frames, kUnwrittenSample);
  std::vector<std::uint8_t> listBytes(AudioBufferListSize(channels));
  AudioBufferList* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
  list->mNumberBuffers = channels;
  for (std::uint32_t c = 0; c < channels; ++c) {
    list->mBuffers[c].mNumberChannels = 1;
    list->mBuffers[c].mDataByteSize = in_frames * 4;
    list->mBuffers[c].mData = planes.data() + (size_t)c * in_frames;
  }
  AudioUnitRenderActionFlags flags = 0;
  if (render.inputProc) render.inputProc(render.inputProcRefCon, &flags, &ts, 0, in_frames, list);
  if (HasTaps()) {
    std::vector<float> inter((size_t)channels * in_frames);
    for (std::uint32_t f = 0; f < in_frames; ++f)
      for (std::uint32_t c = 0; c < channels; ++c) inter[(size_t)f * channels + c] = planes[(size_t)c * in_frames + f];
    RecordOutputTap(inter.data(), in_frames, channels, rate);
  }
  if (inputOn && input.inputProc) {
    AudioUnitRenderActionFlags inFlags = 0;
    input.inputProc(input.inputProcRefCon, &inFlags, &ts, 1, in_frames, nullptr);
  }
}

UnitInfo DescribeUnit(ComponentInstanceRecord* in_unit) {
  UnitInfo info;
  if (!IsLive(in_unit)) return info;
  std::lock_guard<std::mutex> lock(in_unit->mutex);
  info.exists = true;
  info.initialized = in_unit->initialized;
  info.started = in_unit->started;
  info.outputEnabled = in_unit->outputEnabled;
  info.inputEnabled = in_unit->inputEnabled;
  info.clientFormat = in_unit->clientFormat;
  info.micFormat = in_unit->micFormat;
  info.layout = in_unit->layout;
  info.hasRenderCallback = in_unit->render.inputProc != nullptr;
  info.hasInputCallback = in_unit->input.inputProc != nullptr;
  info.renderedFrames = in_unit->sampleTime;
  return info;
}

}  // namespace StandIn

}  // namespace VXAPPLE
