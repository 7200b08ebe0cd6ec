#include "platform/apple/StandIn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/apple/StandInState.h"

namespace VXAPPLE {
namespace StandIn {

State& state() {
  static State* s_state = new State();  // lives to process exit, past every static destructor
  return *s_state;
}

std::mutex& pumpMutex() {
  static std::mutex* s_mutex = new std::mutex();
  return *s_mutex;
}

RouteInfo Describe(Route in_route) {
  switch (in_route) {
    case Route::Speaker: return {AVAudioSessionPortBuiltInSpeaker, "Speaker", 2};
    case Route::Headphones: return {AVAudioSessionPortHeadphones, "Headphones", 2};
    case Route::HDMI51: return {AVAudioSessionPortHDMI, "HDMI 5.1", 6};
    case Route::Surround714: return {AVAudioSessionPortHDMI, "HDMI 7.1.4", 12};
    case Route::BluetoothHFP: return {AVAudioSessionPortBluetoothHFP, "Hands-Free Headset", 1};
  }
  return {AVAudioSessionPortBuiltInSpeaker, "Speaker", 2};
}

std::vector<AudioChannelLabel> PortLabels(Route in_route) {
  switch (in_route) {
    case Route::Speaker:
    case Route::Headphones: return {1, 2};
    case Route::HDMI51: return {1, 3, 2, 5, 6, 4};  // L C R Ls Rs LFE
    case Route::Surround714: return {1, 2, 3, 4, 5, 6, 33, 34, 13, 15, 52, 54};
    case Route::BluetoothHFP: return {42};
  }
  return {1, 2};
}

static std::vector<std::uint8_t> TagLayout(AudioChannelLayoutTag in_tag) {
  std::vector<std::uint8_t> bytes(AudioChannelLayoutSize(0) + sizeof(AudioChannelDescription), 0);
  AudioChannelLayout* p = reinterpret_cast<AudioChannelLayout*>(bytes.data());
  p->mChannelLayoutTag = in_tag;
  bytes.resize(AudioChannelLayoutSize(0));
  return bytes;
}

std::vector<std::uint8_t> LayoutFor(Route in_route, std::uint32_t in_channels) {
  const RouteInfo info = Describe(in_route);
  if (in_channels == info.maxChannels) {
    switch (in_route) {
      case Route::HDMI51: return TagLayout(0x7B0006);       // L C R Ls Rs LFE
      case Route::Surround714: return TagLayout(0xC0000C);  // 7.1.4
      default: break;
    }
  }
  if (in_channels == 2) return TagLayout(kAudioChannelLayoutTag_Stereo);
  if (in_channels == 1) return TagLayout(kAudioChannelLayoutTag_Mono);
  return {};
}

std::uint32_t MaxOutputChannels(const State& in_s) {
  return in_s.maxOutputsOverride >= 0 ? (std::uint32_t)in_s.maxOutputsOverride : Describe(in_s.route).maxChannels;
}

std::uint32_t CurrentOutputChannels(const State& in_s) {
  const std::uint32_t max = MaxOutputChannels(in_s);
  if (in_s.preferredOutputs > 0) return std::min<std::uint32_t>((std::uint32_t)in_s.preferredOutputs, max);
  return std::min<std::uint32_t>(2, max);
}

void Reset() {
  // Engines stop outside the state lock: their device threads take it.
  SetClockMode(false);
  JoinNotificationThreads();
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.route = Route::Speaker;
  s.hardwareRate = 48000.0;
  s.keepRate = false;
  s.maxInputChannels = 1;
  s.hint = false;
  s.osVersion = {0, 0, 0};
  s.layoutOverride.clear();
  s.maxOutputsOverride = -1;
  s.portsOverridden = false;
  s.ports.clear();
  s.microphone = nullptr;
  s.active = false;
  s.hostOutput = false;
  s.category = "AVAudioSessionCategorySoloAmbient";
  s.mode = "AVAudioSessionModeDefault";
  s.options = 0;
  s.preferredRate = 0;
  s.ioDuration = 0.005;
  s.preferredOutputs = 0;
  s.preferredInputs = 0;
  s.failures.clear();
  s.refuse = nullptr;
  s.log.clear();
  s.slices.clear();
  s.nextSlice = 0;
  s.outputTap = false;
  s.output = TapRecord();
  s.nodes.clear();
}

void SetRoute(Route in_route, int in_iNotifyReason) {
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().route = in_route;
    state().preferredOutputs = 0;
  }
  if (in_iNotifyReason >= 0) {
    PostNotification(AVAudioSessionRouteChangeNotification, AVAudioSession::sharedInstance(),
                     {{AVAudioSessionRouteChangeReasonKey, (NSUInteger)in_iNotifyReason}});
    PostConfigurationChange();
  }
}

Route GetRoute() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().route;
}

void SetHardwareKeepsItsRate(bool in_b) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().keepRate = in_b;
}

void SetHardwareSampleRate(double in_rate) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().hardwareRate = in_rate;
  state().preferredRate = 0;
}

void SetMaximumInputChannels(std::uint32_t in_u) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().maxInputChannels = in_u;
}

void SetSecondaryAudioHint(bool in_b) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().hint = in_b;
}

void SetHostOutputRunning(bool in_b) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().hostOutput = in_b;
}

bool IsHostOutputRunning() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().hostOutput;
}

void SetOSVersion(int in_major, int in_minor, int in_patch) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().osVersion = {in_major, in_minor, in_patch};
}

void SetOutputLayoutOverride(const std::vector<std::uint8_t>& in_bytes) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().layoutOverride = in_bytes;
}

void SetMaximumOutputChannels(int in_iChannels) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().maxOutputsOverride = in_iChannels;
}

void SetOutputPorts(const std::vector<Port>& in_ports) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().ports = in_ports;
  state().portsOverridden = !in_ports.empty();
}

void SetMicrophoneSignal(std::function<float(std::uint64_t)> in_signal) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().microphone = std::move(in_signal);
}

bool IsSessionActive() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().active;
}

NSInteger PreferredOutputChannels() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().preferredOutputs;
}

void InjectFailure(const std::string& in_call, int in_iTimes, Failure in_kind) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().failures[in_call] = InjectedFailure{in_iTimes, in_kind};
}

void ClearFailures() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().failures.clear();
  state().refuse = nullptr;
}

void RefuseConnections(std::function<bool(const ConnectInfo&)> in_rule) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().refuse = std::move(in_rule);
}

bool ShouldFail(const std::string& in_call, Failure* out_kind) {
  std::lock_guard<std::mutex> lock(state().mutex);
  auto it = state().failures.find(in_call);
  if (it == state().failures.end() || it->second.times == 0) return false;
  if (out_kind) *out_kind = it->second.kind;
  if (it->second.times > 0) --it->second.times;
  return true;
}

bool IsConnectionRefused(const ConnectInfo& in_info) {
  std::function<bool(const ConnectInfo&)> rule;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    rule = state().refuse;
  }
  return rule && rule(in_info);
}

void Log(const std::string& in_entry) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().log.push_back(in_entry);
}

std::vector<std::string> CallLog() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().log;
}

void ClearCallLog() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().log.clear();
}

size_t CountCalls(const std::string& in_prefix) {
  std::lock_guard<std::mutex> lock(state().mutex);
  return (size_t)std::count_if(state().log.begin(), state().log.end(),
                               [&](const std::string& e) { return e.compare(0, in_prefix.size(), in_prefix) == 0; });
}

static std::uint32_t NextSlice(std::uint32_t in_left) {
  std::lock_guard<std::mutex> lock(state().mutex);
  State& s = state();
  if (s.slices.empty()) return in_left;
  std::uint32_t slice = s.slices[s.nextSlice % s.slices.size()];
  s.nextSlice = (s.nextSlice + 1) % s.slices.size();
  if (slice == 0) slice = in_left;
  return std::min(slice, in_left);
}

std::uint32_t Pump(std::uint32_t in_frames) {
  std::lock_guard<std::mutex> pump(pumpMutex());
  std::vector<AVAudioEngine*> engines;
  std::vector<ComponentInstanceRecord*> units;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    engines = state().running;
    units = state().runningUnits;
  }
  if (engines.empty() && units.empty()) return 0;
  std::uint32_t done = 0;
  std::vector<float> samples;
  std::uint32_t channels = 0;
  while (done < in_frames) {
    const std::uint32_t slice = NextSlice(in_frames - done);
    for (AVAudioEngine* e : engines) e->Render(slice, samples, channels);
    for (ComponentInstanceRecord* u : units) RenderUnit(u, slice);
    done += slice;
  }
  return done;
}

std::uint32_t PumpWithin(std::uint32_t in_frames, std::chrono::steady_clock::time_point in_periodEnd) {
  {
    std::unique_lock<std::mutex> lock(state().mutex);
    state().engineStarted.wait_until(lock, in_periodEnd,
                                     [] { return !state().running.empty() || !state().runningUnits.empty(); });
  }
  return Pump(in_frames);
}

void SetSlices(const std::vector<std::uint32_t>& in_slices) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().slices = in_slices;
  state().nextSlice = 0;
}

// Pulls one slice of the engine or unit (the pump lock held).
typedef void (*PullFunc)(const void* in_key, std::uint32_t in_frames);

static void PullEngine(const void* in_key, std::uint32_t in_frames) {
  std::vector<float> samples;
  std::uint32_t channels = 0;
  const_cast<AVAudioEngine*>(static_cast<const AVAudioEngine*>(in_key))->Render(in_frames, samples, channels);
}

static void PullUnit(const void* in_key, std::uint32_t in_frames) {
  RenderUnit(const_cast<ComponentInstanceRecord*>(static_cast<const ComponentInstanceRecord*>(in_key)), in_frames);
}

static void ClockThread(const void* in_key, PullFunc in_pull) {
  using clock = std::chrono::steady_clock;
  auto next = clock::now();
  for (;;) {
    double rate;
    {
      std::lock_guard<std::mutex> lock(state().mutex);
      if (state().clockStop[in_key]) return;
      rate = state().preferredRate > 0 ? state().preferredRate : state().hardwareRate;
    }
    const std::uint32_t slice = NextSlice(512);
    {
      std::lock_guard<std::mutex> pump(pumpMutex());
      in_pull(in_key, slice);
    }
    next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(slice / (rate > 0 ? rate : 48000.0)));
    std::this_thread::sleep_until(next);
  }
}

static void StartClock(const void* in_engine, PullFunc in_pull) {
  // State lock held by the caller.
  State& s = state();
  if (s.clockThreads.count(in_engine)) return;
  s.clockStop[in_engine] = false;
  s.clockThreads[in_engine] = std::thread(ClockThread, in_engine, in_pull);
}

static void StopClock(const void* in_engine) {
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().clockThreads.find(in_engine);
    if (it == state().clockThreads.end()) return;
    state().clockStop[in_engine] = true;
    t = std::move(it->second);
    state().clockThreads.erase(it);
  }
  if (t.joinable()) t.join();
  std::lock_guard<std::mutex> lock(state().mutex);
  state().clockStop.erase(in_engine);
}

void SetClockMode(bool in_bClock) {
  std::vector<const void*> stop;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().clock = in_bClock;
    if (in_bClock) {
      for (AVAudioEngine* e : state().running) StartClock(e, PullEngine);
      for (ComponentInstanceRecord* u : state().runningUnits) StartClock(u, PullUnit);
    } else {
      for (auto& kv : state().clockThreads) stop.push_back(kv.first);
    }
  }
  for (const void* e : stop) StopClock(e);
}

bool IsClockMode() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().clock;
}

std::vector<AVAudioEngine*> RunningEngines() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().running;
}

void EngineStarted(AVAudioEngine* in_engine) {
  std::lock_guard<std::mutex> lock(state().mutex);
  if (std::find(state().running.begin(), state().running.end(), in_engine) == state().running.end())
    state().running.push_back(in_engine);
  state().engineStarted.notify_all();
  if (state().clock) StartClock(in_engine, PullEngine);
}

void EngineStopped(AVAudioEngine* in_engine) {
  StopClock(in_engine);
  // A pull in progress ends before the engine can go.
  std::lock_guard<std::mutex> pump(pumpMutex());
  std::lock_guard<std::mutex> lock(state().mutex);
  auto& r = state().running;
  r.erase(std::remove(r.begin(), r.end(), in_engine), r.end());
}

std::vector<ComponentInstanceRecord*> RunningUnits() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().runningUnits;
}

size_t LiveUnitCount() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().units.size();
}

void UnitStarted(ComponentInstanceRecord* in_unit) {
  std::lock_guard<std::mutex> lock(state().mutex);
  auto& r = state().runningUnits;
  if (std::find(r.begin(), r.end(), in_unit) == r.end()) r.push_back(in_unit);
  state().engineStarted.notify_all();
  if (state().clock) StartClock(in_unit, PullUnit);
}

void UnitStopped(ComponentInstanceRecord* in_unit) {
  StopClock(in_unit);
  std::lock_guard<std::mutex> pump(pumpMutex());
  std::lock_guard<std::mutex> lock(state().mutex);
  auto& r = state().runningUnits;
  r.erase(std::remove(r.begin(), r.end(), in_unit), r.end());
}

void PostConfigurationChange() {
  for (AVAudioEngine* e : RunningEngines()) PostNotification(AVAudioEngineConfigurationChangeNotification, e);
}

void PostNotification(const std::string& in_name, const void* in_object, const std::map<std::string, NSUInteger>& in_info) {
  NSNotification n;
  n.name = in_name;
  n.object = in_object;
  n.userInfo = in_info;
  Log("post " + in_name);
  NSNotificationCenter::defaultCenter()->postNotification(n);
}

namespace {
std::mutex& NotificationThreadsMutex() {
  static std::mutex s_mutex;
  return s_mutex;
}
std::vector<std::thread>& NotificationThreads() {
  static std::vector<std::thread> s_threads;
  return s_threads;
}
}  // namespace

void PostNotificationOnThread(const std::string& in_name, const void* in_object,
                              const std::map<std::string, NSUInteger>& in_info) {
  std::lock_guard<std::mutex> lock(NotificationThreadsMutex());
  NotificationThreads().emplace_back([in_name, in_object, in_info] { PostNotification(in_name, in_object, in_info); });
}

void JoinNotificationThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(NotificationThreadsMutex());
    threads.swap(NotificationThreads());
  }
  for (std::thread& t : threads) t.join();
}

void SetOutputTap(const std::string& in_path) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().outputTap = true;
  state().output = TapRecord();
  state().output.path = in_path;
}

std::vector<float> OutputTapSamples() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().output.samples;
}

std::uint32_t OutputTapChannels() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().output.channels;
}

void TapNode(const AVAudioNode* in_node, const std::string& in_path) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().nodes[in_node] = TapRecord();
  state().nodes[in_node].path = in_path;
}

std::vector<float> NodeTapSamples(const AVAudioNode* in_node) {
  std::lock_guard<std::mutex> lock(state().mutex);
  auto it = state().nodes.find(in_node);
  return it == state().nodes.end() ? std::vector<float>() : it->second.samples;
}

bool HasTaps() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().outputTap || !state().nodes.empty();
}

static void Append(TapRecord& io_tap, const float* in_p, std::uint32_t in_frames, std::uint32_t in_channels,
                   double in_rate) {
  // A tap keeps the first channel count it saw; a later output of another count is matched by
  // index (missing channels silent).
  if (io_tap.channels == 0) {
    io_tap.channels = in_channels;
    io_tap.rate = in_rate;
  }
  for (std::uint32_t f = 0; f < in_frames; ++f)
    for (std::uint32_t c = 0; c < io_tap.channels; ++c)
      io_tap.samples.push_back(c < in_channels ? in_p[(size_t)f * in_channels + c] : 0.0f);
}

void RecordTap(const AVAudioNode* in_node, const float* in_p, std::uint32_t in_frames, std::uint32_t in_channels,
               double in_rate) {
  std::lock_guard<std::mutex> lock(state().mutex);
  State& s = state();
  if (s.outputTap && in_node && in_node->kind() == AVNodeKind::Output) Append(s.output, in_p, in_frames, in_channels, in_rate);
  auto it = s.nodes.find(in_node);
  if (it != s.nodes.end()) Append(it->second, in_p, in_frames, in_channels, in_rate);
}

void RecordOutputTap(const float* in_p, std::uint32_t in_frames, std::uint32_t in_channels, double in_rate) {
  std::lock_guard<std::mutex> lock(state().mutex);
  if (state().outputTap) Append(state().output, in_p, in_frames, in_channels, in_rate);
}

bool CloseTaps() {
  std::vector<TapRecord> files;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    State& s = state();
    if (s.outputTap && !s.output.path.empty()) files.push_back(s.output);
    for (auto& kv : s.nodes)
      if (!kv.second.path.empty()) files.push_back(kv.second);
    s.outputTap = false;
    s.output = TapRecord();
    s.nodes.clear();
  }
  bool ok = true;
  for (const TapRecord& t : files)
    ok = WriteWaveFile(t.path, t.samples.data(), t.samples.size(), t.channels ? t.channels : 1,
                       (std::uint32_t)(t.rate > 0 ? t.rate : 48000)) && ok;
  return ok;
}

static void Put32(std::vector<std::uint8_t>& io_b, std::uint32_t in_v) {
  for (int i = 0; i < 4; ++i) io_b.push_back((std::uint8_t)(in_v >> (8 * i)));
}
static void Put16(std::vector<std::uint8_t>& io_b, std::uint16_t in_v) {
  io_b.push_back((std::uint8_t)in_v);
  io_b.push_back((std::uint8_t)(in_v >> 8));
}

bool WriteWaveFile(const std::string& in_path, const float* in_samples, size_t in_count, std::uint32_t in_channels,
                   std::uint32_t in_rate) {
  const std::uint32_t dataBytes = (std::uint32_t)(in_count * 4);
  std::vector<std::uint8_t> h;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  Put32(h, 36 + dataBytes);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(h, 16);
  Put16(h, 3);  // IEEE float
  Put16(h, (std::uint16_t)in_channels);
  Put32(h, in_rate);
  Put32(h, in_rate * in_channels * 4);
  Put16(h, (std::uint16_t)(in_channels * 4));
  Put16(h, 32);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  Put32(h, dataBytes);
  FILE* f = std::fopen(in_path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
  if (in_count) ok = ok && std::fwrite(in_samples, 4, in_count, f) == in_count;  // little-endian hosts
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace StandIn
}  // namespace VXAPPLE
