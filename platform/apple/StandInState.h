// The stand-in's shared state, behind its one lock (internal to platform/apple).
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/apple/StandIn.h"

namespace VXAPPLE {
namespace StandIn {

struct TapRecord {
  std::string path;
  std::vector<float> samples;
  std::uint32_t channels = 0;
  double rate = 0;
};

struct InjectedFailure {
  int times;  // < 0: always
  Failure kind;
};

struct State {
  std::mutex mutex;
  // Device.
  Route route = Route::Speaker;
  double hardwareRate = 48000.0;
  bool keepRate = false;
  std::uint32_t maxInputChannels = 1;
  bool hint = false;
  NSOperatingSystemVersion osVersion{0, 0, 0};
  std::vector<std::uint8_t> layoutOverride;
  int maxOutputsOverride = -1;
  bool portsOverridden = false;
  std::vector<Port> ports;
  std::function<float(std::uint64_t)> microphone;
  // Session.
  bool active = false;
  bool hostOutput = false;
  std::string category = "AVAudioSessionCategorySoloAmbient";
  std::string mode = "AVAudioSessionModeDefault";
  NSUInteger options = 0;
  double preferredRate = 0;
  double ioDuration = 0.005;
  NSInteger preferredOutputs = 0;
  NSInteger preferredInputs = 0;
  // Failures and log.
  std::map<std::string, InjectedFailure> failures;
  std::function<bool(const ConnectInfo&)> refuse;
  std::vector<std::string> log;
  // Pulling.
  bool clock = false;
  std::vector<std::uint32_t> slices;
  size_t nextSlice = 0;
  std::vector<AVAudioEngine*> running;
  std::condition_variable engineStarted;  // notified (state lock) when an engine joins running
  std::vector<ComponentInstanceRecord*> units;         // made, not disposed
  std::vector<ComponentInstanceRecord*> runningUnits;  // started, not stopped
  // Device threads by the engine or unit they pull.
  std::map<const void*, std::thread> clockThreads;
  std::map<const void*, bool> clockStop;
  // Taps.
  bool outputTap = false;
  TapRecord output;
  std::map<const AVAudioNode*, TapRecord> nodes;
};

State& state();
// Serialises pulls with engines stopping (an engine is never destroyed mid-pull).
std::mutex& pumpMutex();
// The route's port, channel maximum and layout for a channel count (empty: none).
struct RouteInfo {
  const char* port;
  const char* name;
  std::uint32_t maxChannels;
};
RouteInfo Describe(Route in_route);
// The channel labels of the route's output port.
std::vector<AudioChannelLabel> PortLabels(Route in_route);
std::vector<std::uint8_t> LayoutFor(Route in_route, std::uint32_t in_channels);
// The route's maximum (or its override) and the channels the output has now (state lock held).
std::uint32_t MaxOutputChannels(const State& in_state);
std::uint32_t CurrentOutputChannels(const State& in_state);

}  // namespace StandIn
}  // namespace VXAPPLE
