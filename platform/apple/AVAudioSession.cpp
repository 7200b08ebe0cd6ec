// The stand-in's audio session: answers from the scripted route and keeps what was asked of it.
#include <cstdio>

#include "platform/apple/AVFoundation.h"
#include "platform/apple/StandInState.h"

namespace VXAPPLE {

const AVAudioSessionCategory AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
const AVAudioSessionCategory AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
const AVAudioSessionCategory AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
const AVAudioSessionCategory AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";

const AVAudioSessionMode AVAudioSessionModeDefault = "AVAudioSessionModeDefault";
const AVAudioSessionMode AVAudioSessionModeVoiceChat = "AVAudioSessionModeVoiceChat";
const AVAudioSessionMode AVAudioSessionModeGameChat = "AVAudioSessionModeGameChat";
const AVAudioSessionMode AVAudioSessionModeVideoRecording = "AVAudioSessionModeVideoRecording";
const AVAudioSessionMode AVAudioSessionModeMeasurement = "AVAudioSessionModeMeasurement";
const AVAudioSessionMode AVAudioSessionModeMoviePlayback = "AVAudioSessionModeMoviePlayback";
const AVAudioSessionMode AVAudioSessionModeVideoChat = "AVAudioSessionModeVideoChat";

const AVAudioSessionPort AVAudioSessionPortBuiltInSpeaker = "Speaker";
const AVAudioSessionPort AVAudioSessionPortHeadphones = "Headphones";
const AVAudioSessionPort AVAudioSessionPortHDMI = "HDMIOutput";
const AVAudioSessionPort AVAudioSessionPortBluetoothHFP = "BluetoothHFP";
const AVAudioSessionPort AVAudioSessionPortBuiltInMic = "MicrophoneBuiltIn";

const NSNotificationName AVAudioSessionInterruptionNotification = "AVAudioSessionInterruptionNotification";
const NSNotificationName AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
const NSNotificationName AVAudioSessionMediaServicesWereResetNotification =
    "AVAudioSessionMediaServicesWereResetNotification";
const NSNotificationName AVAudioSessionSilenceSecondaryAudioHintNotification =
    "AVAudioSessionSilenceSecondaryAudioHintNotification";
const NSNotificationName AVAudioEngineConfigurationChangeNotification = "AVAudioEngineConfigurationChangeNotification";
const char* const AVAudioSessionInterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";
const char* const AVAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";
const char* const AVAudioSessionSilenceSecondaryAudioHintTypeKey = "AVAudioSessionSilenceSecondaryAudioHintTypeKey";

namespace {

using StandIn::state;

std::string Num(double in_v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%g", in_v);
  return buf;
}

// Logs the call and answers an injected failure; false when the call is to fail.
bool Enter(const char* in_call, const std::string& in_args, Strong<NSError>* out_error, bool* out_bSilent = nullptr) {
  StandIn::Log(std::string("AVAudioSession.") + in_call + "(" + in_args + ")");
  StandIn::Failure kind;
  if (!StandIn::ShouldFail(std::string("AVAudioSession.") + in_call, &kind)) return true;
  if (kind == StandIn::Failure::FalseNoError && out_bSilent) {
    *out_bSilent = true;
    return false;
  }
  if (out_error) *out_error = std::make_shared<NSError>(-50, std::string(in_call) + " failed");
  return false;
}

}  // namespace

AVAudioSession* AVAudioSession::sharedInstance() {
  static AVAudioSession s_session;
  return &s_session;
}

double AVAudioSession::sampleRate() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().preferredRate > 0 && !state().keepRate ? state().preferredRate : state().hardwareRate;
}

double AVAudioSession::preferredSampleRate() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().preferredRate;
}

bool AVAudioSession::setPreferredSampleRate(double in_rate, Strong<NSError>* out_error) {
  if (!Enter("setPreferredSampleRate", Num(in_rate), out_error)) return false;
  std::lock_guard<std::mutex> lock(state().mutex);
  state().preferredRate = in_rate;
  return true;
}

double AVAudioSession::IOBufferDuration() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().ioDuration;
}

bool AVAudioSession::setPreferredIOBufferDuration(double in_seconds, Strong<NSError>* out_error) {
  if (!Enter("setPreferredIOBufferDuration", Num(in_seconds), out_error)) return false;
  std::lock_guard<std::mutex> lock(state().mutex);
  state().ioDuration = in_seconds;
  return true;
}

bool AVAudioSession::setCategory(AVAudioSessionCategory in_category, AVAudioSessionMode in_mode,
                                 AVAudioSessionCategoryOptions in_options, Strong<NSError>* out_error) {
  char opts[32];
  std::snprintf(opts, sizeof(opts), "0x%llx", (unsigned long long)in_options);
  if (!Enter("setCategory", std::string(in_category ? in_category : "nil") + ", " + (in_mode ? in_mode : "nil") + ", " + opts,
             out_error))
    return false;
  if (!in_category || !in_mode) {
    if (out_error) *out_error = std::make_shared<NSError>(-50, "setCategory: nil category or mode");
    return false;
  }
  std::lock_guard<std::mutex> lock(state().mutex);
  state().category = in_category;
  state().mode = in_mode;
  state().options = in_options;
  return true;
}

AVAudioSessionCategory AVAudioSession::category() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  for (AVAudioSessionCategory c : {AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient,
                                   AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryPlayback})
    if (state().category == c) return c;
  return AVAudioSessionCategorySoloAmbient;
}

AVAudioSessionMode AVAudioSession::mode() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  for (AVAudioSessionMode m : {AVAudioSessionModeDefault, AVAudioSessionModeVoiceChat, AVAudioSessionModeGameChat,
                               AVAudioSessionModeVideoRecording, AVAudioSessionModeMeasurement,
                               AVAudioSessionModeMoviePlayback, AVAudioSessionModeVideoChat})
    if (state().mode == m) return m;
  return AVAudioSessionModeDefault;
}

AVAudioSessionCategoryOptions AVAudioSession::categoryOptions() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().options;
}

bool AVAudioSession::setActive(bool in_active, AVAudioSessionSetActiveOptions in_options, Strong<NSError>* out_error) {
  if (!Enter("setActive", std::string(in_active ? "1" : "0") + ", " + std::to_string(in_options), out_error)) return false;
  std::lock_guard<std::mutex> lock(state().mutex);
  // Deactivating with I/O running stops that I/O, leaves the session inactive and reports the
  // session busy.
  const bool busy = !in_active && (state().hostOutput || !state().running.empty() || !state().runningUnits.empty());
  state().active = in_active;
  if (busy) {
    state().hostOutput = false;
    if (out_error)
      *out_error = std::make_shared<NSError>(StandIn::kSessionBusyError,
                                             "Deactivating an audio session that has running I/O");
    return false;
  }
  return true;
}

NSInteger AVAudioSession::outputNumberOfChannels() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return (NSInteger)StandIn::CurrentOutputChannels(state());
}

NSInteger AVAudioSession::maximumOutputNumberOfChannels() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return (NSInteger)StandIn::MaxOutputChannels(state());
}

bool AVAudioSession::setPreferredOutputNumberOfChannels(NSInteger in_count, Strong<NSError>* out_error) {
  bool silent = false;
  if (!Enter("setPreferredOutputNumberOfChannels", std::to_string(in_count), out_error, &silent)) return false;
  std::lock_guard<std::mutex> lock(state().mutex);
  if (in_count < 1 || in_count > (NSInteger)StandIn::MaxOutputChannels(state())) return false;
  state().preferredOutputs = in_count;
  return true;
}

NSInteger AVAudioSession::inputNumberOfChannels() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  const NSInteger max = state().maxInputChannels;
  if (max == 0) return 0;
  return state().preferredInputs > 0 && state().preferredInputs <= max ? state().preferredInputs : max;
}

NSInteger AVAudioSession::maximumInputNumberOfChannels() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().maxInputChannels;
}

bool AVAudioSession::setPreferredInputNumberOfChannels(NSInteger in_count, Strong<NSError>* out_error) {
  if (!Enter("setPreferredInputNumberOfChannels", std::to_string(in_count), out_error)) return false;
  std::lock_guard<std::mutex> lock(state().mutex);
  if (in_count < 1 || in_count > (NSInteger)state().maxInputChannels) {
    if (out_error) *out_error = std::make_shared<NSError>(-50, "no such input channel count");
    return false;
  }
  state().preferredInputs = in_count;
  return true;
}

Strong<AVAudioSessionRouteDescription> AVAudioSession::currentRoute() const {
  auto route = std::make_shared<AVAudioSessionRouteDescription>();
  std::lock_guard<std::mutex> lock(state().mutex);
  if (state().portsOverridden) {
    for (const StandIn::Port& p : state().ports)
      route->outputs.push_back(std::make_shared<AVAudioSessionPortDescription>(p.type, p.name, p.labels));
  } else {
    const StandIn::RouteInfo info = StandIn::Describe(state().route);
    route->outputs.push_back(
        std::make_shared<AVAudioSessionPortDescription>(info.port, info.name, StandIn::PortLabels(state().route)));
  }
  if (state().maxInputChannels > 0)
    route->inputs.push_back(std::make_shared<AVAudioSessionPortDescription>(
        state().route == StandIn::Route::BluetoothHFP ? AVAudioSessionPortBluetoothHFP : AVAudioSessionPortBuiltInMic,
        "Microphone"));
  return route;
}

bool AVAudioSession::secondaryAudioShouldBeSilencedHint() const {
  StandIn::Log("AVAudioSession.secondaryAudioShouldBeSilencedHint()");
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().hint;
}

}  // namespace VXAPPLE
