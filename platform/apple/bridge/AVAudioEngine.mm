// The audio engine, its nodes, formats and channel layouts over AVAudioEngine and its node
// classes. A wrapper keeps its framework object; what the framework answers about formats and
// layouts is copied into the wrapper's plain records, which the engine reads inline.
//
// Every call runs in an autorelease pool of its own (the engine calls from its own threads) and
// catches what the framework raises: the graph calls (attach, detach, connect, disconnect) raise
// the interface's NSException, the others answer as the interface says they fail (nil, false
// with an error, 0).
#include <algorithm>

#include "platform/apple/bridge/Bridge.h"

namespace VXAPPLE {

// ---- Channel layouts and formats ----

Strong<VXAPPLE::AVAudioChannelLayout> AVAudioChannelLayout::initWithLayout(const AudioChannelLayout* in_layout) {
  if (!in_layout) return nullptr;
  return Bridge::Answer(Strong<VXAPPLE::AVAudioChannelLayout>(), [&] {
    return Bridge::Wrap(
        [[::AVAudioChannelLayout alloc] initWithLayout:reinterpret_cast<const ::AudioChannelLayout*>(in_layout)]);
  });
}

Strong<VXAPPLE::AVAudioChannelLayout> AVAudioChannelLayout::initWithLayoutTag(AudioChannelLayoutTag in_tag) {
  return Bridge::Answer(Strong<VXAPPLE::AVAudioChannelLayout>(),
                        [&] { return Bridge::Wrap([[::AVAudioChannelLayout alloc] initWithLayoutTag:in_tag]); });
}

AVAudioChannelCount AVAudioChannelLayout::channelCount() const {
  return Bridge::Answer(AVAudioChannelCount(0), [&] {
    return (AVAudioChannelCount)[[::AVAudioChannelLayout alloc]
                                    initWithLayout:reinterpret_cast<const ::AudioChannelLayout*>(layout())]
        .channelCount;
  });
}

Strong<VXAPPLE::AVAudioFormat> AVAudioFormat::initWithCommonFormat(AVAudioCommonFormat in_format, double in_rate,
                                                                   AVAudioChannelCount in_channels,
                                                                   bool in_interleaved) {
  return Bridge::Answer(Strong<VXAPPLE::AVAudioFormat>(), [&] {
    return Bridge::Wrap([[::AVAudioFormat alloc] initWithCommonFormat:(::AVAudioCommonFormat)in_format
                                                           sampleRate:in_rate
                                                             channels:in_channels
                                                          interleaved:in_interleaved]);
  });
}

Strong<VXAPPLE::AVAudioFormat> AVAudioFormat::initWithCommonFormat(AVAudioCommonFormat in_format, double in_rate,
                                                                   bool in_interleaved,
                                                                   Strong<VXAPPLE::AVAudioChannelLayout> in_layout) {
  if (!in_layout) return nullptr;
  return Bridge::Answer(Strong<VXAPPLE::AVAudioFormat>(), [&]() -> Strong<VXAPPLE::AVAudioFormat> {
    ::AVAudioChannelLayout* layout = [[::AVAudioChannelLayout alloc]
        initWithLayout:reinterpret_cast<const ::AudioChannelLayout*>(in_layout->layout())];
    if (!layout) return nullptr;
    return Bridge::Wrap([[::AVAudioFormat alloc] initWithCommonFormat:(::AVAudioCommonFormat)in_format
                                                           sampleRate:in_rate
                                                          interleaved:in_interleaved
                                                        channelLayout:layout]);
  });
}

// ---- Nodes ----

// A format query on a bus the node does not have, or on a node the engine does not know, raises:
// the interface answers nil, as for a bus without a connection.
Strong<VXAPPLE::AVAudioFormat> AVAudioNode::inputFormatForBus(AVAudioNodeBus in_bus) const {
  return Bridge::Answer(Strong<VXAPPLE::AVAudioFormat>(),
                        [&] { return Bridge::Wrap([Bridge::Native(this) inputFormatForBus:in_bus]); });
}

Strong<VXAPPLE::AVAudioFormat> AVAudioNode::outputFormatForBus(AVAudioNodeBus in_bus) const {
  return Bridge::Answer(Strong<VXAPPLE::AVAudioFormat>(),
                        [&] { return Bridge::Wrap([Bridge::Native(this) outputFormatForBus:in_bus]); });
}

double AVAudioNode::outputPresentationLatency() const {
  return Bridge::Answer(0.0, [&] { return (double)Bridge::Native(this).outputPresentationLatency; });
}

// The blocks hold copies of the engine's functions: the framework may call a block on its
// rendering thread until the node is gone, whatever becomes of the wrapper. The source and sink
// nodes came with iOS 13; the library also runs on iOS 12, where the engine takes the RemoteIO
// sink and these answer nil.
Strong<VXAPPLE::AVAudioSourceNode> AVAudioSourceNode::initWithFormat(Strong<VXAPPLE::AVAudioFormat> in_format,
                                                                     RenderBlock in_block) {
  ::AVAudioFormat* format = Bridge::Native(in_format);
  if (!format || !in_block) return nullptr;
  if (@available(iOS 13.0, *)) {
    const RenderBlock block = in_block;
    auto out = Bridge::Answer(Strong<VXAPPLE::AVAudioSourceNode>(), [&] {
      return Bridge::Node<VXAPPLE::AVAudioSourceNode>([[::AVAudioSourceNode alloc]
        initWithFormat:format
           renderBlock:^(BOOL* io_isSilence, const ::AudioTimeStamp* in_timestamp, ::AVAudioFrameCount in_frames,
                         ::AudioBufferList* out_data) {
             bool silence = *io_isSilence;
             const ::OSStatus status = block(&silence, reinterpret_cast<const VXAPPLE::AudioTimeStamp*>(in_timestamp),
                                             in_frames, reinterpret_cast<VXAPPLE::AudioBufferList*>(out_data));
             *io_isSilence = silence;
             return status;
           }]);
    });
    if (out) out->m_block = in_block;
    return out;
  }
  return nullptr;
}

Strong<VXAPPLE::AVAudioSinkNode> AVAudioSinkNode::initWithReceiverBlock(ReceiverBlock in_block) {
  if (!in_block) return nullptr;
  if (@available(iOS 13.0, *)) {
    const ReceiverBlock block = in_block;
    auto out = Bridge::Answer(Strong<VXAPPLE::AVAudioSinkNode>(), [&] {
      return Bridge::Node<VXAPPLE::AVAudioSinkNode>([[::AVAudioSinkNode alloc]
          initWithReceiverBlock:^(const ::AudioTimeStamp* in_timestamp, ::AVAudioFrameCount in_frames,
                                  const ::AudioBufferList* in_data) {
            return (::OSStatus)block(reinterpret_cast<const VXAPPLE::AudioTimeStamp*>(in_timestamp), in_frames,
                                     reinterpret_cast<const VXAPPLE::AudioBufferList*>(in_data));
          }]);
    });
    if (out) out->m_block = in_block;
    return out;
  }
  return nullptr;
}

Strong<VXAPPLE::AVAudioMixerNode> AVAudioMixerNode::init() {
  return Bridge::Answer(Strong<VXAPPLE::AVAudioMixerNode>(),
                        [] { return Bridge::Node<VXAPPLE::AVAudioMixerNode>([[::AVAudioMixerNode alloc] init]); });
}

Strong<VXAPPLE::AVAudioEnvironmentNode> AVAudioEnvironmentNode::init() {
  return Bridge::Answer(Strong<VXAPPLE::AVAudioEnvironmentNode>(), [] {
    return Bridge::Node<VXAPPLE::AVAudioEnvironmentNode>([[::AVAudioEnvironmentNode alloc] init]);
  });
}

void AVAudioEnvironmentNode::setListenerPosition(AVAudio3DPoint in_p) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = in_p;
    ++m_uPositionUpdates;
  }
  Bridge::Answer(false, [&] {
    ((::AVAudioEnvironmentNode*)Bridge::Native(this)).listenerPosition = ::AVAudio3DPoint{in_p.x, in_p.y, in_p.z};
    return true;
  });
}

// ---- The engine ----

namespace {

// What the engine set on an environment node, given to the framework as the connection into it
// is made (see AVFoundation.h).
void ApplyEnvironment(VXAPPLE::AVAudioNode* in_from, VXAPPLE::AVAudioNode* in_to) {
  if (!in_to || in_to->kind() != AVNodeKind::Environment) return;
  auto* env = static_cast<VXAPPLE::AVAudioEnvironmentNode*>(in_to);
  ::AVAudioEnvironmentNode* native = (::AVAudioEnvironmentNode*)Bridge::Native(in_to);
  id<AVAudio3DMixing> input = (id<AVAudio3DMixing>)Bridge::Native(in_from);
  if (@available(iOS 13.0, *)) input.sourceMode = (::AVAudio3DMixingSourceMode)env->sourceMode;
  input.renderingAlgorithm = (::AVAudio3DMixingRenderingAlgorithm)env->renderingAlgorithm;
  native.distanceAttenuationParameters.distanceAttenuationModel =
      (::AVAudioEnvironmentDistanceAttenuationModel)env->distanceAttenuationParameters()->distanceAttenuationModel;
  native.distanceAttenuationParameters.rolloffFactor = env->distanceAttenuationParameters()->rolloffFactor;
  native.reverbParameters.enable = env->reverbParameters()->enable;
}

}  // namespace

Strong<VXAPPLE::AVAudioEngine> AVAudioEngine::init() {
  auto engine = std::make_shared<VXAPPLE::AVAudioEngine>();
  if (!engine->m_native) return nullptr;
  return engine;
}

// An engine the framework cannot make (it raises, for instance, without an output route) leaves
// the wrapper without one: init answers nil.
AVAudioEngine::AVAudioEngine() {
  m_output = std::make_shared<AVAudioOutputNode>();
  m_input = std::make_shared<AVAudioInputNode>();
  m_output->m_engine = this;
  m_input->m_engine = this;
  Bridge::Answer(false, [&] {
    ::AVAudioEngine* engine = [[::AVAudioEngine alloc] init];
    if (!engine) return false;
    m_output->m_native = Bridge::Retain(engine.outputNode);
    m_native = Bridge::Retain(engine);
    Bridge::AddSender(this, engine);
    return true;
  });
}

AVAudioEngine::~AVAudioEngine() {
  Bridge::RemoveSender(this);
  stop();
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (auto& n : m_nodes) n->m_engine = nullptr;
}

void AVAudioEngine::attachNode(Strong<VXAPPLE::AVAudioNode> in_node) {
  if (!in_node) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Bridge::Raising([&] { [Bridge::Native(this) attachNode:Bridge::Native(in_node.get())]; });
  in_node->m_engine = this;
  m_nodes.push_back(in_node);
}

void AVAudioEngine::detachNode(VXAPPLE::AVAudioNode* in_node) {
  if (!in_node) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Bridge::Raising([&] { [Bridge::Native(this) detachNode:Bridge::Native(in_node)]; });
  in_node->m_engine = nullptr;
  m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(),
                               [&](const Strong<VXAPPLE::AVAudioNode>& n) { return n.get() == in_node; }),
                m_nodes.end());
}

void AVAudioEngine::connect(VXAPPLE::AVAudioNode* in_from, VXAPPLE::AVAudioNode* in_to,
                            Strong<VXAPPLE::AVAudioFormat> in_format) {
  if (!in_format)
    throw VXAPPLE::NSException("com.apple.coreaudio.avfaudio", "required condition is false: format != nil");
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Bridge::Raising([&] {
    ApplyEnvironment(in_from, in_to);
    [Bridge::Native(this) connect:Bridge::Native(in_from) to:Bridge::Native(in_to) format:Bridge::Native(in_format)];
  });
}

void AVAudioEngine::connect(VXAPPLE::AVAudioNode* in_from, VXAPPLE::AVAudioNode* in_to, AVAudioNodeBus in_fromBus,
                            AVAudioNodeBus in_toBus, Strong<VXAPPLE::AVAudioFormat> in_format) {
  if (!in_format)
    throw VXAPPLE::NSException("com.apple.coreaudio.avfaudio", "required condition is false: format != nil");
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Bridge::Raising([&] {
    ApplyEnvironment(in_from, in_to);
    [Bridge::Native(this) connect:Bridge::Native(in_from)
                               to:Bridge::Native(in_to)
                          fromBus:in_fromBus
                            toBus:in_toBus
                           format:Bridge::Native(in_format)];
  });
}

void AVAudioEngine::disconnectNodeOutput(VXAPPLE::AVAudioNode* in_node) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Bridge::Raising([&] { [Bridge::Native(this) disconnectNodeOutput:Bridge::Native(in_node)]; });
}

bool AVAudioEngine::startAndReturnError(Strong<VXAPPLE::NSError>* out_error) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return Bridge::Call(out_error,
                      [&](::NSError** in_error) { return [Bridge::Native(this) startAndReturnError:in_error]; });
}

void AVAudioEngine::stop() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Bridge::Answer(false, [&] {
    [Bridge::Native(this) stop];
    return true;
  });
}

// The framework's own answer: it stops an engine itself (a configuration change, an interruption).
bool AVAudioEngine::isRunning() const {
  return Bridge::Answer(false, [&] { return (bool)Bridge::Native(this).isRunning; });
}

AVAudioMixerNode* AVAudioEngine::mainMixerNode() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_mainMixer) {
    m_mainMixer = Bridge::Answer(Strong<VXAPPLE::AVAudioMixerNode>(), [&] {
      return Bridge::Node<VXAPPLE::AVAudioMixerNode>(Bridge::Native(this).mainMixerNode);
    });
    if (!m_mainMixer) return nullptr;
    m_mainMixer->m_engine = this;
    m_nodes.push_back(m_mainMixer);
  }
  return m_mainMixer.get();
}

}  // namespace VXAPPLE
