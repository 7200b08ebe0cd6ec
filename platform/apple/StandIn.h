// Test controls of the Apple platform stand-in: what the device would decide (the route, the
// hardware rate, the OS version, the hint), failures on demand, a log of the platform calls the
// engine made, who pulls the audio (pump mode: Pump on the caller's thread; clock mode: a device
// thread at the hardware rate) and taps that record what a node renders, written as WAVE files.
//
// All functions are thread-safe. Reset() brings everything back to the start state: pump mode,
// no OS version (the version query answers false, as on a host that is not an iOS device),
// speaker route at 48 kHz, no failures, an empty log, no taps.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/apple/AVFoundation.h"
#include "platform/apple/AudioToolbox.h"

namespace VXAPPLE {
namespace StandIn {

enum class Route {
  Speaker,       // built-in speaker, 2 channels, stereo layout
  Headphones,    // wired headphones, 2 channels, stereo layout
  HDMI51,        // HDMI, up to 6 channels; 6 channels come in the order L C R Ls Rs LFE
  Surround714,   // HDMI, up to 12 channels, 7.1.4 layout
  BluetoothHFP,  // hands-free headset, 1 channel, mono layout
};

void Reset();

// ---- The device ----
// Posts a route-change notification with that reason (and a configuration change to every
// running engine) when in_iNotifyReason is not negative.
void SetRoute(Route in_route, int in_iNotifyReason = -1);
Route GetRoute();
// The hardware's current rate (the session's sampleRate until a preferred rate is set).
void SetHardwareSampleRate(double in_rate);
// The hardware keeps its rate whatever rate is preferred (the request succeeds and is recorded),
// as a hands-free headset does.
void SetHardwareKeepsItsRate(bool in_bKeeps);
void SetMaximumInputChannels(std::uint32_t in_uChannels);
void SetSecondaryAudioHint(bool in_bSilenced);
// Another user of the session in the process (the host application's own output, which the
// engine does not see) has I/O running. Deactivating the session while any I/O runs (that
// output, a running engine or output unit) fails with kSessionBusyError, and, as on the device,
// stops that output and leaves the session inactive anyway.
void SetHostOutputRunning(bool in_bRunning);
bool IsHostOutputRunning();
constexpr NSInteger kSessionBusyError = 560030580;  // '!act'
// The version the OS query compares with; 0.0.0 answers every query with false.
void SetOSVersion(int in_major, int in_minor, int in_patch);
// The output node's layout on the current route, replacing the route's own (for layouts of
// channel descriptions or bitmaps); empty restores the route's.
void SetOutputLayoutOverride(const std::vector<std::uint8_t>& in_layoutBytes);
// The route's maximum number of output channels replaced (a route without outputs reports 0);
// negative restores the route's.
void SetMaximumOutputChannels(int in_iChannels);
bool IsSessionActive();
NSInteger PreferredOutputChannels();
// The output ports of the current route as the session reports them, replacing the route's own
// port (whose channels carry the route's labels: speaker and headphones 1 2, HDMI 5.1 1 3 2 5 6 4,
// 7.1.4 those of its layout, the hands-free headset 42); empty restores the route's.
struct Port {
  std::string type;
  std::string name;
  std::vector<AudioChannelLabel> labels;  // one per channel
};
void SetOutputPorts(const std::vector<Port>& in_ports);
// The microphone: sample n of the input since the unit (or the engine) started (null: silence).
void SetMicrophoneSignal(std::function<float(std::uint64_t)> in_signal);

// ---- Failures ----
enum class Failure {
  Error,         // the call returns false / nil with an NSError ("<call> failed")
  FalseNoError,  // the call returns false without an error (calls that can)
};
// Names are "Class.method" as in the call log: AVAudioSession.setPreferredSampleRate,
// .setPreferredIOBufferDuration, .setCategory, .setActive, .setPreferredOutputNumberOfChannels,
// .setPreferredInputNumberOfChannels; AVAudioEngine.init, .start, .connect, .attachNode,
// .detachNode, .disconnectNodeOutput (these four raise);
// AVAudioFormat.init, AVAudioSourceNode.init, AVAudioSinkNode.init, AVAudioMixerNode.init,
// AVAudioEnvironmentNode.init; the AudioToolbox calls by their function names
// (AudioComponentInstanceNew, AudioUnitInitialize, AudioOutputUnitStart, ...), properties as
// "AudioUnitSetProperty.<id>" or "AudioUnitSetProperty.<id>.<scope>.<element>".
// in_iTimes < 0: every call from now on.
void InjectFailure(const std::string& in_call, int in_iTimes = -1, Failure in_kind = Failure::Error);
void ClearFailures();
// Connections the engine refuses (raising) beside an injected connect failure.
struct ConnectInfo {
  AVNodeKind from;
  AVNodeKind to;
  std::uint32_t channels;             // of the connection's format
  AudioChannelLayoutTag layoutTag;    // of its layout, 0 without one
};
void RefuseConnections(std::function<bool(const ConnectInfo&)> in_rule);
// Internal: the stand-in's own check; consumes one injected failure of that call.
bool ShouldFail(const std::string& in_call, Failure* out_kind = nullptr);
bool IsConnectionRefused(const ConnectInfo& in_info);

// ---- Call log ----
void Log(const std::string& in_entry);
std::vector<std::string> CallLog();
void ClearCallLog();
// Entries that start with the prefix.
size_t CountCalls(const std::string& in_prefix);

// ---- Who pulls ----
// Pulls in_frames from every running engine on this thread, in slices of the pattern (cycled,
// kept across calls). Returns the frames pulled (0 when no engine runs).
std::uint32_t Pump(std::uint32_t in_frames);
// One hardware period that ends at in_periodEnd: Pump, except that when no engine runs the
// period waits for one to start before it ends (an engine the app starts during the period, on
// its own thread, is pulled at the period's end as the hardware's next cycle would take it).
// Returns the frames pulled (0 when no engine ran by then).
std::uint32_t PumpWithin(std::uint32_t in_frames, std::chrono::steady_clock::time_point in_periodEnd);
void SetSlices(const std::vector<std::uint32_t>& in_slices);
// Clock mode: every started engine gets a device thread that pulls slices at the hardware rate
// until it stops. Pump mode (false, the default): only Pump pulls.
void SetClockMode(bool in_bClock);
bool IsClockMode();
// Engines started and not stopped, oldest first.
std::vector<AVAudioEngine*> RunningEngines();
// Output units started and not stopped, oldest first; units made and not disposed.
std::vector<ComponentInstanceRecord*> RunningUnits();
size_t LiveUnitCount();
// What a unit was told (for checks).
struct UnitInfo {
  bool exists = false;
  bool initialized = false;
  bool started = false;
  bool outputEnabled = false;
  bool inputEnabled = false;
  AudioStreamBasicDescription clientFormat{};  // input scope, element 0: what the render callback fills
  AudioStreamBasicDescription micFormat{};     // output scope, element 1: what the input delivers
  std::vector<std::uint8_t> layout;            // the channel layout property (input scope, element 0)
  bool hasRenderCallback = false;
  bool hasInputCallback = false;
  std::uint64_t renderedFrames = 0;
};
UnitInfo DescribeUnit(ComponentInstanceRecord* in_unit);
// Internal: units report their start and stop, and are pulled.
void UnitStarted(ComponentInstanceRecord* in_unit);
void UnitStopped(ComponentInstanceRecord* in_unit);
void RenderUnit(ComponentInstanceRecord* in_unit, std::uint32_t in_frames);
// Internal: engines report their start and stop.
void EngineStarted(AVAudioEngine* in_engine);
void EngineStopped(AVAudioEngine* in_engine);
// Posts the configuration-change notification of every running engine.
void PostConfigurationChange();
// Posts any notification (application and session notifications, by name).
void PostNotification(const std::string& in_name, const void* in_object,
                      const std::map<std::string, NSUInteger>& in_userInfo = {});
// The same from a thread of the stand-in's own, as the platform delivers route changes (on a
// secondary thread) and engine configuration changes (on an internal queue); returns at once.
// As on the device, removing an observer does not wait for a delivery already under way.
void PostNotificationOnThread(const std::string& in_name, const void* in_object,
                              const std::map<std::string, NSUInteger>& in_userInfo = {});
// Waits until every such delivery has ended (Reset does too).
void JoinNotificationThreads();

// ---- Taps ----
// What the output node of the running engines (and the running output units) rendered, interleaved in the output's channel
// order, from the call on; a path also writes it as a 32-bit float WAVE file at CloseTaps.
void SetOutputTap(const std::string& in_path = std::string());
std::vector<float> OutputTapSamples();
std::uint32_t OutputTapChannels();
// A tap on one node (what it renders on its output bus, interleaved).
void TapNode(const AVAudioNode* in_node, const std::string& in_path = std::string());
std::vector<float> NodeTapSamples(const AVAudioNode* in_node);
// Writes every tap that has a path and forgets the taps. True when every file was written.
bool CloseTaps();
// Internal: rendering reports what a node produced.
void RecordTap(const AVAudioNode* in_node, const float* in_interleaved, std::uint32_t in_frames,
               std::uint32_t in_channels, double in_rate);
bool HasTaps();

// Internal: the hardware output of a unit (interleaved), for the output tap.
void RecordOutputTap(const float* in_interleaved, std::uint32_t in_frames, std::uint32_t in_channels, double in_rate);

// The value a source node's buffers hold before its render block runs: whatever the block
// leaves unwritten shows up as this on the tap, also in a buffer the block flags silent (the
// flag is a hint; a block that sets it must have written zeros).
constexpr float kUnwrittenSample = 1234.5f;

// Writes interleaved 32-bit float samples as a WAVE file; false when it cannot.
bool WriteWaveFile(const std::string& in_path, const float* in_samples, size_t in_count, std::uint32_t in_channels,
                   std::uint32_t in_rate);

}  // namespace StandIn
}  // namespace VXAPPLE
