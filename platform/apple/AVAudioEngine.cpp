// The stand-in's audio engine: a graph of nodes pulled from the output node, mixing by channel
// index, with formats and channel layouts as plain records.
#include <algorithm>
#include <cstring>

#include "platform/apple/AVFoundation.h"
#include "platform/apple/StandInState.h"

namespace VXAPPLE {

namespace {

const char* KindName(AVNodeKind in_kind) {
  switch (in_kind) {
    case AVNodeKind::Source: return "AVAudioSourceNode";
    case AVNodeKind::Sink: return "AVAudioSinkNode";
    case AVNodeKind::Mixer: return "AVAudioMixerNode";
    case AVNodeKind::Environment: return "AVAudioEnvironmentNode";
    case AVNodeKind::Output: return "AVAudioOutputNode";
    case AVNodeKind::Input: return "AVAudioInputNode";
  }
  return "AVAudioNode";
}

// Adds in_channels planes into out_channels planes, matching by index; mono feeds two outputs.
void MixInto(const float* in_src, std::uint32_t in_channels, float* io_dst, std::uint32_t in_outChannels,
             std::uint32_t in_frames) {
  auto add = [&](std::uint32_t s, std::uint32_t d) {
    const float* p = in_src + (size_t)s * in_frames;
    float* q = io_dst + (size_t)d * in_frames;
    for (std::uint32_t f = 0; f < in_frames; ++f) q[f] += p[f];
  };
  if (in_channels == 1 && in_outChannels >= 2) {
    add(0, 0);
    add(0, 1);
    return;
  }
  for (std::uint32_t c = 0; c < std::min(in_channels, in_outChannels); ++c) add(c, c);
}

void Interleave(const float* in_planes, std::uint32_t in_channels, std::uint32_t in_frames, std::vector<float>& out) {
  out.resize((size_t)in_channels * in_frames);
  for (std::uint32_t f = 0; f < in_frames; ++f)
    for (std::uint32_t c = 0; c < in_channels; ++c) out[(size_t)f * in_channels + c] = in_planes[(size_t)c * in_frames + f];
}

double CurrentRate() { return AVAudioSession::sharedInstance()->sampleRate(); }

// The hardware's own formats are not the caller's: injected failures do not apply to them.
struct QuietFormats {
  QuietFormats() { ++s_depth; }
  ~QuietFormats() { --s_depth; }
  static thread_local int s_depth;
};
thread_local int QuietFormats::s_depth = 0;

Strong<AVAudioFormat> HardwareOutputFormat() {
  QuietFormats quiet;
  std::vector<std::uint8_t> layout;
  std::uint32_t channels;
  {
    std::lock_guard<std::mutex> lock(StandIn::state().mutex);
    channels = StandIn::CurrentOutputChannels(StandIn::state());
    layout = StandIn::state().layoutOverride.empty() ? StandIn::LayoutFor(StandIn::state().route, channels)
                                                     : StandIn::state().layoutOverride;
  }
  const double rate = CurrentRate();
  if (!layout.empty()) {
    auto l = AVAudioChannelLayout::initWithLayout(reinterpret_cast<const AudioChannelLayout*>(layout.data()));
    if (l) {
      auto f = AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, rate, false, l);
      if (f) return f;
    }
  }
  return AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, rate, channels, false);
}

Strong<AVAudioFormat> HardwareInputFormat() {
  QuietFormats quiet;
  const NSInteger channels = AVAudioSession::sharedInstance()->inputNumberOfChannels();
  // An input without channels is described, not refused: the engine reads 0 channels.
  if (channels > 0) {
    auto f = AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, CurrentRate(), (AVAudioChannelCount)channels, false);
    if (f) return f;
  }
  return std::make_shared<AVAudioFormat>();
}

bool Refused(const char* in_call) {
  if (QuietFormats::s_depth > 0 && std::strcmp(in_call, "AVAudioFormat.init") == 0) return false;
  StandIn::Failure kind;
  return StandIn::ShouldFail(in_call, &kind);
}

}  // namespace

// ---- Layouts and formats ----

Strong<AVAudioChannelLayout> AVAudioChannelLayout::initWithLayout(const AudioChannelLayout* in_layout) {
  if (!in_layout) return nullptr;
  auto l = std::make_shared<AVAudioChannelLayout>();
  const size_t n = AudioChannelLayoutSize(in_layout->mNumberChannelDescriptions);
  l->m_bytes.assign(reinterpret_cast<const std::uint8_t*>(in_layout), reinterpret_cast<const std::uint8_t*>(in_layout) + n);
  if (l->m_bytes.size() < AudioChannelLayoutSize(1)) l->m_bytes.resize(AudioChannelLayoutSize(1), 0);
  return l;
}

Strong<AVAudioChannelLayout> AVAudioChannelLayout::initWithLayoutTag(AudioChannelLayoutTag in_tag) {
  AudioChannelLayout l;
  std::memset(&l, 0, sizeof(l));
  l.mChannelLayoutTag = in_tag;
  return initWithLayout(&l);
}

AVAudioChannelCount AVAudioChannelLayout::channelCount() const {
  const AudioChannelLayout* l = layout();
  if (l->mChannelLayoutTag == kAudioChannelLayoutTag_UseChannelDescriptions) return l->mNumberChannelDescriptions;
  if (l->mChannelLayoutTag == kAudioChannelLayoutTag_UseChannelBitmap)
    return (AVAudioChannelCount)__builtin_popcount(l->mChannelBitmap);
  return l->mChannelLayoutTag & 0xFFFF;
}

Strong<AVAudioFormat> AVAudioFormat::initWithCommonFormat(AVAudioCommonFormat in_format, double in_rate,
                                                          AVAudioChannelCount in_channels, bool in_interleaved) {
  if (Refused("AVAudioFormat.init") || in_channels == 0 || !(in_rate > 0)) return nullptr;
  auto f = std::make_shared<AVAudioFormat>();
  f->m_format = in_format;
  f->m_rate = in_rate;
  f->m_channels = in_channels;
  f->m_interleaved = in_interleaved;
  if (in_channels <= 2)
    f->m_layout = AVAudioChannelLayout::initWithLayoutTag(in_channels == 1 ? kAudioChannelLayoutTag_Mono
                                                                           : kAudioChannelLayoutTag_Stereo);
  return f;
}

Strong<AVAudioFormat> AVAudioFormat::initWithCommonFormat(AVAudioCommonFormat in_format, double in_rate,
                                                          bool in_interleaved, Strong<AVAudioChannelLayout> in_layout) {
  if (!in_layout || Refused("AVAudioFormat.init") || !(in_rate > 0) || in_layout->channelCount() == 0) return nullptr;
  auto f = std::make_shared<AVAudioFormat>();
  f->m_format = in_format;
  f->m_rate = in_rate;
  f->m_channels = in_layout->channelCount();
  f->m_interleaved = in_interleaved;
  f->m_layout = in_layout;
  return f;
}

// ---- Nodes ----

Strong<AVAudioFormat> AVAudioNode::inputFormatForBus(AVAudioNodeBus in_bus) const {
  if (m_kind == AVNodeKind::Input) return HardwareInputFormat();
  if (!m_engine) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_mutex);
  const AVAudioEngine::Connection* c = m_engine->FindInput(this, in_bus);
  return c ? c->format : nullptr;
}

Strong<AVAudioFormat> AVAudioNode::outputFormatForBus(AVAudioNodeBus in_bus) const {
  if (m_kind == AVNodeKind::Output) return HardwareOutputFormat();
  if (m_kind == AVNodeKind::Source && in_bus == 0) return m_ownFormat;
  if (m_kind == AVNodeKind::Input) return HardwareInputFormat();
  if (!m_engine) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_engine->m_mutex);
  const AVAudioEngine::Connection* c = m_engine->FindOutput(this);
  return c && in_bus == 0 ? c->format : nullptr;
}

double AVAudioNode::outputPresentationLatency() const {
  return AVAudioSession::sharedInstance()->IOBufferDuration();
}

Strong<AVAudioSourceNode> AVAudioSourceNode::initWithFormat(Strong<AVAudioFormat> in_format, RenderBlock in_block) {
  StandIn::Log("AVAudioSourceNode.initWithFormat(" + std::to_string(in_format ? in_format->channelCount() : 0) + ")");
  if (!in_format || !in_block || Refused("AVAudioSourceNode.init")) return nullptr;
  auto n = std::make_shared<AVAudioSourceNode>();
  n->m_ownFormat = std::move(in_format);
  n->m_block = std::move(in_block);
  return n;
}

Strong<AVAudioSinkNode> AVAudioSinkNode::initWithReceiverBlock(ReceiverBlock in_block) {
  StandIn::Log("AVAudioSinkNode.initWithReceiverBlock()");
  if (!in_block || Refused("AVAudioSinkNode.init")) return nullptr;
  auto n = std::make_shared<AVAudioSinkNode>();
  n->m_block = std::move(in_block);
  return n;
}

Strong<AVAudioMixerNode> AVAudioMixerNode::init() {
  if (Refused("AVAudioMixerNode.init")) return nullptr;
  return std::make_shared<AVAudioMixerNode>();
}

Strong<AVAudioEnvironmentNode> AVAudioEnvironmentNode::init() {
  StandIn::Log("AVAudioEnvironmentNode.init()");
  if (Refused("AVAudioEnvironmentNode.init")) return nullptr;
  return std::make_shared<AVAudioEnvironmentNode>();
}

// ---- Engine ----

Strong<AVAudioEngine> AVAudioEngine::init() {
  StandIn::Log("AVAudioEngine.init()");
  if (Refused("AVAudioEngine.init")) return nullptr;
  return std::make_shared<AVAudioEngine>();
}

AVAudioEngine::AVAudioEngine() {
  m_output = std::make_shared<AVAudioOutputNode>();
  m_input = std::make_shared<AVAudioInputNode>();
  m_output->m_engine = this;
  m_input->m_engine = this;
  m_nodes.push_back(m_output);
  m_nodes.push_back(m_input);
}

AVAudioEngine::~AVAudioEngine() {
  stop();
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (auto& n : m_nodes) n->m_engine = nullptr;
}

void AVAudioEngine::attachNode(Strong<AVAudioNode> in_node) {
  if (!in_node) return;
  StandIn::Log(std::string("AVAudioEngine.attachNode(") + KindName(in_node->kind()) + ")");
  if (Refused("AVAudioEngine.attachNode")) throw NSException("com.apple.coreaudio.avfaudio", "attach refused");
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (IsAttached(in_node.get())) return;
  in_node->m_engine = this;
  m_nodes.push_back(std::move(in_node));
}

void AVAudioEngine::detachNode(AVAudioNode* in_node) {
  if (Refused("AVAudioEngine.detachNode")) throw NSException("com.apple.coreaudio.avfaudio", "detach refused");
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                     [&](const Connection& c) { return c.from == in_node || c.to == in_node; }),
                      m_connections.end());
  for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it)
    if (it->get() == in_node && in_node != m_output.get() && in_node != m_input.get()) {
      in_node->m_engine = nullptr;
      m_nodes.erase(it);
      break;
    }
}

AVAudioMixerNode* AVAudioEngine::mainMixerNode() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_mainMixer) {
    m_mainMixer = std::make_shared<AVAudioMixerNode>();
    m_mainMixer->m_engine = this;
    m_nodes.push_back(m_mainMixer);
    m_connections.push_back(Connection{m_mainMixer.get(), 0, m_output.get(), 0, HardwareOutputFormat()});
  }
  return m_mainMixer.get();
}

void AVAudioEngine::connect(AVAudioNode* in_from, AVAudioNode* in_to, Strong<AVAudioFormat> in_format) {
  AVAudioNodeBus toBus = 0;
  if (in_to && (in_to->kind() == AVNodeKind::Mixer || in_to->kind() == AVNodeKind::Environment)) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The bus the source feeds already, else the next free one.
    const Connection* mine = FindOutput(in_from);
    if (mine && mine->to == in_to) {
      toBus = mine->toBus;
    } else {
      while (FindInput(in_to, toBus)) ++toBus;
    }
  }
  connect(in_from, in_to, 0, toBus, std::move(in_format));
}

void AVAudioEngine::connect(AVAudioNode* in_from, AVAudioNode* in_to, AVAudioNodeBus in_fromBus, AVAudioNodeBus in_toBus,
                            Strong<AVAudioFormat> in_format) {
  StandIn::Log(std::string("AVAudioEngine.connect(") + (in_from ? KindName(in_from->kind()) : "nil") + ", " +
               (in_to ? KindName(in_to->kind()) : "nil") + ", " +
               std::to_string(in_format ? in_format->channelCount() : 0) + ")");
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!in_from || !in_to || !IsAttached(in_from) || !IsAttached(in_to))
    throw NSException("com.apple.coreaudio.avfaudio", "required condition is false: node is attached");
  if (!in_format) throw NSException("com.apple.coreaudio.avfaudio", "required condition is false: format != nil");
  StandIn::ConnectInfo info{in_from->kind(), in_to->kind(), in_format->channelCount(),
                            in_format->channelLayout() ? in_format->channelLayout()->layoutTag() : 0};
  if (Refused("AVAudioEngine.connect") || StandIn::IsConnectionRefused(info))
    throw NSException("com.apple.coreaudio.avfaudio", "required condition is false: format is supported");
  // A sink node does not convert: what feeds it must be at the hardware input's rate.
  if (in_to->kind() == AVNodeKind::Sink && in_format->sampleRate() != HardwareInputFormat()->sampleRate())
    throw NSException("com.apple.coreaudio.avfaudio", "required condition is false: format.sampleRate == hwFormat.sampleRate");
  m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                     [&](const Connection& c) {
                                       return (c.from == in_from && c.fromBus == in_fromBus) ||
                                              (c.to == in_to && c.toBus == in_toBus);
                                     }),
                      m_connections.end());
  m_connections.push_back(Connection{in_from, in_fromBus, in_to, in_toBus, std::move(in_format)});
}

void AVAudioEngine::disconnectNodeOutput(AVAudioNode* in_node) {
  StandIn::Log(std::string("AVAudioEngine.disconnectNodeOutput(") + (in_node ? KindName(in_node->kind()) : "nil") + ")");
  if (Refused("AVAudioEngine.disconnectNodeOutput"))
    throw NSException("com.apple.coreaudio.avfaudio", "disconnect refused");
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                     [&](const Connection& c) { return c.from == in_node; }),
                      m_connections.end());
}

bool AVAudioEngine::isRunning() const { return m_running.load(); }

void AVAudioEnvironmentNode::setListenerPosition(AVAudio3DPoint in_p) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_listener = in_p;
  ++m_uPositionUpdates;
}

bool AVAudioEngine::startAndReturnError(Strong<NSError>* out_error) {
  StandIn::Log("AVAudioEngine.start()");
  if (Refused("AVAudioEngine.start")) {
    if (out_error) *out_error = std::make_shared<NSError>(-10875, "The operation couldn't be completed (start refused)");
    return false;
  }
  m_running = true;
  StandIn::EngineStarted(this);
  return true;
}

void AVAudioEngine::stop() {
  if (!m_running.exchange(false)) return;
  StandIn::Log("AVAudioEngine.stop()");
  // Without the engine's lock: the device thread finishes its pull first.
  StandIn::EngineStopped(this);
}

std::vector<Strong<AVAudioNode>> AVAudioEngine::attachedNodes() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_nodes;
}

AVAudioNode* AVAudioEngine::inputNodeOf(const AVAudioNode* in_node, AVAudioNodeBus in_bus) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const Connection* c = FindInput(in_node, in_bus);
  return c ? c->from : nullptr;
}

AVAudioNode* AVAudioEngine::destinationOf(const AVAudioNode* in_node) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const Connection* c = FindOutput(in_node);
  return c ? c->to : nullptr;
}

std::uint32_t AVAudioEngine::numberOfConnectedInputs(const AVAudioNode* in_node) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return (std::uint32_t)std::count_if(m_connections.begin(), m_connections.end(),
                                      [&](const Connection& c) { return c.to == in_node; });
}

const AVAudioEngine::Connection* AVAudioEngine::FindInput(const AVAudioNode* in_node, AVAudioNodeBus in_bus) const {
  for (const Connection& c : m_connections)
    if (c.to == in_node && c.toBus == in_bus) return &c;
  return nullptr;
}

const AVAudioEngine::Connection* AVAudioEngine::FindOutput(const AVAudioNode* in_node) const {
  for (const Connection& c : m_connections)
    if (c.from == in_node) return &c;
  return nullptr;
}

bool AVAudioEngine::IsAttached(const AVAudioNode* in_node) const {
  for (const auto& n : m_nodes)
    if (n.get() == in_node) return true;
  return false;
}

void AVAudioEngine::Pull(AVAudioNode* in_node, AVAudioFrameCount in_frames, std::uint32_t in_channels, float* out_planes) {
  std::fill(out_planes, out_planes + (size_t)in_channels * in_frames, 0.0f);
  const double rate = CurrentRate();
  std::vector<float> scratch;
  std::vector<float> inter;
  switch (in_node->kind()) {
    case AVNodeKind::Source: {
      auto* src = static_cast<AVAudioSourceNode*>(in_node);
      const std::uint32_t c = src->m_ownFormat->channelCount();
      scratch.assign((size_t)c * in_frames, StandIn::kUnwrittenSample);
      std::vector<std::uint8_t> listBytes(AudioBufferListSize(c));
      AudioBufferList* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
      list->mNumberBuffers = c;
      for (std::uint32_t i = 0; i < c; ++i) {
        list->mBuffers[i].mNumberChannels = 1;
        list->mBuffers[i].mDataByteSize = in_frames * 4;
        list->mBuffers[i].mData = scratch.data() + (size_t)i * in_frames;
      }
      AudioTimeStamp ts{};
      ts.mSampleTime = (double)m_sampleTime;
      // A buffer the block flags silent is passed on as written: the flag is a hint, and the
      // block must leave zeros in what it flags (what it left shows on the taps otherwise).
      bool silence = false;
      src->m_block(&silence, &ts, in_frames, list);
      if (StandIn::HasTaps()) {
        Interleave(scratch.data(), c, in_frames, inter);
        StandIn::RecordTap(in_node, inter.data(), in_frames, c, rate);
      }
      MixInto(scratch.data(), c, out_planes, in_channels, in_frames);
      break;
    }
    case AVNodeKind::Mixer:
    case AVNodeKind::Environment: {
      std::vector<Connection> inputs;
      for (const Connection& k : m_connections)
        if (k.to == in_node) inputs.push_back(k);
      std::sort(inputs.begin(), inputs.end(), [](const Connection& a, const Connection& b) { return a.toBus < b.toBus; });
      for (const Connection& k : inputs) {
        const std::uint32_t c = k.format->channelCount();
        scratch.assign((size_t)c * in_frames, 0.0f);
        Pull(k.from, in_frames, c, scratch.data());
        MixInto(scratch.data(), c, out_planes, in_channels, in_frames);
      }
      if (StandIn::HasTaps()) {
        Interleave(out_planes, in_channels, in_frames, inter);
        StandIn::RecordTap(in_node, inter.data(), in_frames, in_channels, rate);
      }
      break;
    }
    case AVNodeKind::Input: {
      // The microphone's signal on every channel, sample n counted from the engine's start.
      std::function<float(std::uint64_t)> mic;
      {
        std::lock_guard<std::mutex> lock(StandIn::state().mutex);
        mic = StandIn::state().microphone;
      }
      if (mic)
        for (std::uint32_t c = 0; c < in_channels; ++c)
          for (std::uint32_t f = 0; f < in_frames; ++f) out_planes[(size_t)c * in_frames + f] = mic(m_sampleTime + f);
      break;
    }
    default:
      break;  // other nodes give silence
  }
}

void AVAudioEngine::RenderInput(AVAudioFrameCount in_frames) {
  for (const auto& n : m_nodes) {
    if (n->kind() != AVNodeKind::Sink) continue;
    const Connection* c = FindInput(n.get(), 0);
    if (!c) continue;
    const std::uint32_t ch = c->format->channelCount();
    std::vector<float> planes((size_t)ch * in_frames, 0.0f);
    Pull(c->from, in_frames, ch, planes.data());
    std::vector<std::uint8_t> listBytes(AudioBufferListSize(ch));
    AudioBufferList* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
    list->mNumberBuffers = ch;
    for (std::uint32_t i = 0; i < ch; ++i) {
      list->mBuffers[i].mNumberChannels = 1;
      list->mBuffers[i].mDataByteSize = in_frames * 4;
      list->mBuffers[i].mData = planes.data() + (size_t)i * in_frames;
    }
    AudioTimeStamp ts{};
    ts.mSampleTime = (double)m_sampleTime;
    static_cast<AVAudioSinkNode*>(n.get())->m_block(&ts, in_frames, list);
  }
}

bool AVAudioEngine::Render(AVAudioFrameCount in_frames, std::vector<float>& out_samples, std::uint32_t& out_channels) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_running || in_frames == 0) return false;
  Strong<AVAudioFormat> hw = HardwareOutputFormat();
  out_channels = hw ? hw->channelCount() : 2;
  std::vector<float> planes((size_t)out_channels * in_frames, 0.0f);
  if (const Connection* c = FindInput(m_output.get(), 0)) {
    const std::uint32_t ch = c->format->channelCount();
    std::vector<float> tmp((size_t)ch * in_frames, 0.0f);
    Pull(c->from, in_frames, ch, tmp.data());
    MixInto(tmp.data(), ch, planes.data(), out_channels, in_frames);
  }
  Interleave(planes.data(), out_channels, in_frames, out_samples);
  StandIn::RecordTap(m_output.get(), out_samples.data(), in_frames, out_channels, CurrentRate());
  RenderInput(in_frames);
  m_sampleTime += in_frames;
  return true;
}

}  // namespace VXAPPLE
