// The Apple platform layer as the engine's iOS code sees it, AVFoundation part: the shared audio
// session, and the audio engine with its nodes, formats and channel layouts. Calls keep the
// platform's names; an "error" out-argument receives an NSError on failure (it may be null).
//
// On this host the stand-in (StandIn.h) implements these: the session answers from a scripted
// route, the engine pulls its graph when the stand-in is pumped or from a device thread, and
// every call can be logged or made to fail.
//
// Threads: every call may be made from any thread. An engine's graph (attach, connect, detach,
// start, stop) and its rendering share one recursive lock of that engine; render and receiver
// blocks run on the rendering thread with that lock held, so a block must not wait for a thread
// that changes the graph.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/apple/CoreAudioTypes.h"
#include "platform/apple/Foundation.h"

namespace VXAPPLE {

// ---- Audio session ----

typedef const char* AVAudioSessionCategory;
typedef const char* AVAudioSessionMode;
typedef const char* AVAudioSessionPort;
typedef NSUInteger AVAudioSessionCategoryOptions;
typedef NSUInteger AVAudioSessionSetActiveOptions;

extern const AVAudioSessionCategory AVAudioSessionCategoryAmbient;
extern const AVAudioSessionCategory AVAudioSessionCategorySoloAmbient;
extern const AVAudioSessionCategory AVAudioSessionCategoryPlayAndRecord;
extern const AVAudioSessionCategory AVAudioSessionCategoryPlayback;

extern const AVAudioSessionMode AVAudioSessionModeDefault;
extern const AVAudioSessionMode AVAudioSessionModeVoiceChat;
extern const AVAudioSessionMode AVAudioSessionModeGameChat;
extern const AVAudioSessionMode AVAudioSessionModeVideoRecording;
extern const AVAudioSessionMode AVAudioSessionModeMeasurement;
extern const AVAudioSessionMode AVAudioSessionModeMoviePlayback;
extern const AVAudioSessionMode AVAudioSessionModeVideoChat;

extern const AVAudioSessionPort AVAudioSessionPortBuiltInSpeaker;
extern const AVAudioSessionPort AVAudioSessionPortHeadphones;
extern const AVAudioSessionPort AVAudioSessionPortHDMI;
extern const AVAudioSessionPort AVAudioSessionPortBluetoothHFP;
extern const AVAudioSessionPort AVAudioSessionPortBuiltInMic;

extern const NSNotificationName AVAudioSessionInterruptionNotification;
extern const NSNotificationName AVAudioSessionRouteChangeNotification;
extern const NSNotificationName AVAudioSessionMediaServicesWereResetNotification;
extern const NSNotificationName AVAudioSessionSilenceSecondaryAudioHintNotification;
extern const NSNotificationName AVAudioEngineConfigurationChangeNotification;
extern const char* const AVAudioSessionInterruptionTypeKey;
extern const char* const AVAudioSessionRouteChangeReasonKey;
extern const char* const AVAudioSessionSilenceSecondaryAudioHintTypeKey;

// One channel of a port: its number on the port (from 1) and the Core Audio label of the
// speaker it feeds (kAudioChannelLabel_Unknown when the port does not say).
class AVAudioSessionChannelDescription {
 public:
  AVAudioSessionChannelDescription(std::uint32_t in_uNumber, AudioChannelLabel in_label)
      : m_uNumber(in_uNumber), m_label(in_label) {}
  std::uint32_t channelNumber() const { return m_uNumber; }
  AudioChannelLabel channelLabel() const { return m_label; }

 private:
  std::uint32_t m_uNumber;
  AudioChannelLabel m_label;
};

class AVAudioSessionPortDescription {
 public:
  explicit AVAudioSessionPortDescription(std::string in_type, std::string in_name,
                                         const std::vector<AudioChannelLabel>& in_labels = {})
      : m_type(std::move(in_type)), m_name(std::move(in_name)) {
    for (size_t i = 0; i < in_labels.size(); ++i)
      m_channels.push_back(std::make_shared<AVAudioSessionChannelDescription>((std::uint32_t)i + 1, in_labels[i]));
  }
  // Compare with the port constants by text.
  const char* portType() const { return m_type.c_str(); }
  const char* portName() const { return m_name.c_str(); }
  const std::vector<Strong<AVAudioSessionChannelDescription>>& channels() const { return m_channels; }

 private:
  std::string m_type;
  std::string m_name;
  std::vector<Strong<AVAudioSessionChannelDescription>> m_channels;
};

class AVAudioSessionRouteDescription {
 public:
  std::vector<Strong<AVAudioSessionPortDescription>> outputs;
  std::vector<Strong<AVAudioSessionPortDescription>> inputs;
};

class AVAudioSession {
 public:
  static AVAudioSession* sharedInstance();

  double sampleRate() const;
  double preferredSampleRate() const;
  bool setPreferredSampleRate(double in_rate, Strong<NSError>* out_error);
  double IOBufferDuration() const;
  bool setPreferredIOBufferDuration(double in_seconds, Strong<NSError>* out_error);
  // Category, mode and options in one call.
  bool setCategory(AVAudioSessionCategory in_category, AVAudioSessionMode in_mode,
                   AVAudioSessionCategoryOptions in_options, Strong<NSError>* out_error);
  AVAudioSessionCategory category() const;
  AVAudioSessionMode mode() const;
  AVAudioSessionCategoryOptions categoryOptions() const;
  bool setActive(bool in_active, AVAudioSessionSetActiveOptions in_options, Strong<NSError>* out_error);
  NSInteger outputNumberOfChannels() const;
  NSInteger maximumOutputNumberOfChannels() const;
  // False without an error when the route cannot take that many.
  bool setPreferredOutputNumberOfChannels(NSInteger in_count, Strong<NSError>* out_error);
  NSInteger inputNumberOfChannels() const;
  NSInteger maximumInputNumberOfChannels() const;
  bool setPreferredInputNumberOfChannels(NSInteger in_count, Strong<NSError>* out_error);
  Strong<AVAudioSessionRouteDescription> currentRoute() const;
  bool secondaryAudioShouldBeSilencedHint() const;
};

// ---- Audio engine ----

enum AVAudioCommonFormat : NSUInteger {
  AVAudioOtherFormat = 0,
  AVAudioPCMFormatFloat32 = 1,
  AVAudioPCMFormatFloat64 = 2,
  AVAudioPCMFormatInt16 = 3,
  AVAudioPCMFormatInt32 = 4,
};
typedef std::uint32_t AVAudioChannelCount;
typedef std::uint32_t AVAudioFrameCount;
typedef std::uint32_t AVAudioNodeBus;

enum AVAudio3DMixingSourceMode : NSInteger {
  AVAudio3DMixingSourceModeSpatializeIfMono = 0,
  AVAudio3DMixingSourceModeBypass = 1,
  AVAudio3DMixingSourceModePointSource = 2,
  AVAudio3DMixingSourceModeAmbienceBed = 3,
};
enum AVAudio3DMixingRenderingAlgorithm : NSInteger {
  AVAudio3DMixingRenderingAlgorithmEqualPowerPanning = 0,
  AVAudio3DMixingRenderingAlgorithmHRTF = 2,
  AVAudio3DMixingRenderingAlgorithmStereoPassThrough = 5,
  AVAudio3DMixingRenderingAlgorithmAuto = 7,
};
enum AVAudioEnvironmentDistanceAttenuationModel : NSInteger {
  AVAudioEnvironmentDistanceAttenuationModelExponential = 1,
  AVAudioEnvironmentDistanceAttenuationModelInverse = 2,
  AVAudioEnvironmentDistanceAttenuationModelLinear = 3,
};

struct AVAudio3DPoint {
  float x, y, z;
};

class AVAudioChannelLayout {
 public:
  // A copy of the layout (12 + 20 per description bytes); nil for a null layout.
  static Strong<AVAudioChannelLayout> initWithLayout(const AudioChannelLayout* in_layout);
  static Strong<AVAudioChannelLayout> initWithLayoutTag(AudioChannelLayoutTag in_tag);
  const AudioChannelLayout* layout() const { return reinterpret_cast<const AudioChannelLayout*>(m_bytes.data()); }
  AudioChannelLayoutTag layoutTag() const { return layout()->mChannelLayoutTag; }
  // From the tag's low 16 bits, the bitmap's bits or the number of descriptions.
  AVAudioChannelCount channelCount() const;

 private:
  friend struct Bridge;
  std::vector<std::uint8_t> m_bytes;
};

class AVAudioFormat {
 public:
  // Nil for 0 channels, a rate not above 0, or when the stand-in refuses formats.
  static Strong<AVAudioFormat> initWithCommonFormat(AVAudioCommonFormat in_format, double in_rate,
                                                    AVAudioChannelCount in_channels, bool in_interleaved);
  // The layout gives the channel count; nil without a layout.
  static Strong<AVAudioFormat> initWithCommonFormat(AVAudioCommonFormat in_format, double in_rate, bool in_interleaved,
                                                    Strong<AVAudioChannelLayout> in_layout);
  AVAudioCommonFormat commonFormat() const { return m_format; }
  double sampleRate() const { return m_rate; }
  AVAudioChannelCount channelCount() const { return m_channels; }
  bool isInterleaved() const { return m_interleaved; }
  // Nil when the format was made from a channel count of more than 2 or without a layout.
  Strong<AVAudioChannelLayout> channelLayout() const { return m_layout; }

 private:
  friend struct Bridge;
  NativeRef m_native;
  AVAudioCommonFormat m_format = AVAudioOtherFormat;
  double m_rate = 0;
  AVAudioChannelCount m_channels = 0;
  bool m_interleaved = false;
  Strong<AVAudioChannelLayout> m_layout;
};

class AVAudioEngine;

// What a node is, for the stand-in's rendering and checks.
enum class AVNodeKind { Source, Sink, Mixer, Environment, Output, Input };

class AVAudioNode {
 public:
  virtual ~AVAudioNode() {}
  AVAudioEngine* engine() const { return m_engine; }
  // The format of the connection into / out of that bus; the output node's output and the input
  // node's input are the hardware's. Nil when not connected (and when the framework raises).
  Strong<AVAudioFormat> inputFormatForBus(AVAudioNodeBus in_bus) const;
  Strong<AVAudioFormat> outputFormatForBus(AVAudioNodeBus in_bus) const;
  // Seconds from this node's render to the speaker.
  double outputPresentationLatency() const;
  AVNodeKind kind() const { return m_kind; }

 protected:
  explicit AVAudioNode(AVNodeKind in_kind) : m_kind(in_kind) {}

 private:
  friend class AVAudioEngine;
  friend class AVAudioSourceNode;
  friend struct Bridge;
  NativeRef m_native;  // the input node's stays empty: the bridge asks its engine for it
  AVNodeKind m_kind;
  AVAudioEngine* m_engine = nullptr;  // set while attached
  Strong<AVAudioFormat> m_ownFormat;  // a source node's format
};

class AVAudioSourceNode : public AVAudioNode {
 public:
  typedef std::function<OSStatus(bool* io_isSilence, const AudioTimeStamp* in_timestamp, AVAudioFrameCount in_frames,
                                 AudioBufferList* out_data)>
      RenderBlock;
  static Strong<AVAudioSourceNode> initWithFormat(Strong<AVAudioFormat> in_format, RenderBlock in_block);
  AVAudioSourceNode() : AVAudioNode(AVNodeKind::Source) {}
  RenderBlock m_block;
};

class AVAudioSinkNode : public AVAudioNode {
 public:
  typedef std::function<OSStatus(const AudioTimeStamp* in_timestamp, AVAudioFrameCount in_frames,
                                 const AudioBufferList* in_data)>
      ReceiverBlock;
  static Strong<AVAudioSinkNode> initWithReceiverBlock(ReceiverBlock in_block);
  AVAudioSinkNode() : AVAudioNode(AVNodeKind::Sink) {}
  ReceiverBlock m_block;
};

// Sums its inputs. The stand-in matches channels by index between formats of different counts;
// a mono input feeds the first two outputs.
class AVAudioMixerNode : public AVAudioNode {
 public:
  static Strong<AVAudioMixerNode> init();
  AVAudioMixerNode() : AVAudioNode(AVNodeKind::Mixer) {}
};

struct AVAudioEnvironmentDistanceAttenuationParameters {
  AVAudioEnvironmentDistanceAttenuationModel distanceAttenuationModel = AVAudioEnvironmentDistanceAttenuationModelInverse;
  float rolloffFactor = 1.0f;
};
struct AVAudioEnvironmentReverbParameters {
  bool enable = true;
};

// Mixes its inputs like a mixer (the stand-in does not spatialise) and records its 3D settings.
// On iOS the settings below reach the framework when a node is connected into this one: the
// source mode and rendering algorithm as that input's own, the attenuation and reverb as this
// node's; set them before connecting.
class AVAudioEnvironmentNode : public AVAudioNode {
 public:
  static Strong<AVAudioEnvironmentNode> init();
  AVAudioEnvironmentNode() : AVAudioNode(AVNodeKind::Environment) {}
  void setListenerPosition(AVAudio3DPoint in_p);
  AVAudio3DPoint listenerPosition() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listener;
  }
  std::uint32_t positionUpdates() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uPositionUpdates;
  }
  AVAudio3DMixingSourceMode sourceMode = AVAudio3DMixingSourceModeSpatializeIfMono;
  AVAudio3DMixingRenderingAlgorithm renderingAlgorithm = AVAudio3DMixingRenderingAlgorithmEqualPowerPanning;
  AVAudioEnvironmentDistanceAttenuationParameters* distanceAttenuationParameters() { return &m_distance; }
  AVAudioEnvironmentReverbParameters* reverbParameters() { return &m_reverb; }

 private:
  mutable std::mutex m_mutex;
  AVAudio3DPoint m_listener{0, 0, 0};
  std::uint32_t m_uPositionUpdates = 0;
  AVAudioEnvironmentDistanceAttenuationParameters m_distance;
  AVAudioEnvironmentReverbParameters m_reverb;
};

class AVAudioOutputNode : public AVAudioNode {
 public:
  AVAudioOutputNode() : AVAudioNode(AVNodeKind::Output) {}
};
class AVAudioInputNode : public AVAudioNode {
 public:
  AVAudioInputNode() : AVAudioNode(AVNodeKind::Input) {}
};

class AVAudioEngine {
 public:
  // Nil when the engine cannot be made (the framework raises; the stand-in refuses).
  static Strong<AVAudioEngine> init();
  AVAudioEngine();
  ~AVAudioEngine();
  AVAudioEngine(const AVAudioEngine&) = delete;
  AVAudioEngine& operator=(const AVAudioEngine&) = delete;

  // The graph calls raise NSException when the framework refuses them (the stand-in: on an
  // injected failure); the engine catches it.
  void attachNode(Strong<AVAudioNode> in_node);
  void detachNode(AVAudioNode* in_node);
  // From the node's output bus 0 to the next free input bus of a mixing node (bus 0 otherwise),
  // replacing what that output fed. Raises NSException for a node that is not attached, a nil
  // format, or a connection the stand-in refuses.
  void connect(AVAudioNode* in_from, AVAudioNode* in_to, Strong<AVAudioFormat> in_format);
  void connect(AVAudioNode* in_from, AVAudioNode* in_to, AVAudioNodeBus in_fromBus, AVAudioNodeBus in_toBus,
               Strong<AVAudioFormat> in_format);
  void disconnectNodeOutput(AVAudioNode* in_node);
  // False with an error when the engine cannot start (also when the framework raises).
  bool startAndReturnError(Strong<NSError>* out_error);
  void stop();
  bool isRunning() const;
  // The main mixer is made on first use, attached and connected to the output node.
  AVAudioMixerNode* mainMixerNode();
  AVAudioOutputNode* outputNode() { return m_output.get(); }
  AVAudioInputNode* inputNode() { return m_input.get(); }

  // ---- Stand-in only (the bridge leaves them out): inspection and rendering ----
  std::vector<Strong<AVAudioNode>> attachedNodes() const;
  // The node whose output feeds that node's input bus, or null; and the node an output feeds.
  AVAudioNode* inputNodeOf(const AVAudioNode* in_node, AVAudioNodeBus in_bus) const;
  AVAudioNode* destinationOf(const AVAudioNode* in_node) const;
  std::uint32_t numberOfConnectedInputs(const AVAudioNode* in_node) const;
  // Pulls frames through the output node (interleaved in the output's format into out_samples,
  // resized) and the input chain into its sink nodes; nothing when not running.
  bool Render(AVAudioFrameCount in_frames, std::vector<float>& out_samples, std::uint32_t& out_channels);
  std::uint64_t renderedFrames() const { return m_sampleTime; }

 private:
  friend class AVAudioNode;
  friend struct Bridge;
  struct Connection {
    AVAudioNode* from;
    AVAudioNodeBus fromBus;
    AVAudioNode* to;
    AVAudioNodeBus toBus;
    Strong<AVAudioFormat> format;
  };
  const Connection* FindInput(const AVAudioNode* in_node, AVAudioNodeBus in_bus) const;
  const Connection* FindOutput(const AVAudioNode* in_node) const;
  bool IsAttached(const AVAudioNode* in_node) const;
  // Planar, in_channels planes of in_frames floats.
  void Pull(AVAudioNode* in_node, AVAudioFrameCount in_frames, std::uint32_t in_channels, float* out_planes);
  void RenderInput(AVAudioFrameCount in_frames);

  mutable std::recursive_mutex m_mutex;
  std::vector<Strong<AVAudioNode>> m_nodes;
  std::vector<Connection> m_connections;
  Strong<AVAudioOutputNode> m_output;
  Strong<AVAudioInputNode> m_input;
  Strong<AVAudioMixerNode> m_mainMixer;
  std::atomic<bool> m_running{false};
  std::uint64_t m_sampleTime = 0;
  NativeRef m_native;
};

}  // namespace VXAPPLE
