// The audio session over AVAudioSession's shared instance, and the session's constants: each
// VXAPPLE constant holds the text of the framework's constant of the same name, so that what the
// engine passes in and compares by text is the framework's own value.
#include "platform/apple/bridge/Bridge.h"

namespace VXAPPLE {

const AVAudioSessionCategory AVAudioSessionCategoryAmbient = Bridge::Keep(::AVAudioSessionCategoryAmbient);
const AVAudioSessionCategory AVAudioSessionCategorySoloAmbient = Bridge::Keep(::AVAudioSessionCategorySoloAmbient);
const AVAudioSessionCategory AVAudioSessionCategoryPlayAndRecord = Bridge::Keep(::AVAudioSessionCategoryPlayAndRecord);
const AVAudioSessionCategory AVAudioSessionCategoryPlayback = Bridge::Keep(::AVAudioSessionCategoryPlayback);

const AVAudioSessionMode AVAudioSessionModeDefault = Bridge::Keep(::AVAudioSessionModeDefault);
const AVAudioSessionMode AVAudioSessionModeVoiceChat = Bridge::Keep(::AVAudioSessionModeVoiceChat);
const AVAudioSessionMode AVAudioSessionModeGameChat = Bridge::Keep(::AVAudioSessionModeGameChat);
const AVAudioSessionMode AVAudioSessionModeVideoRecording = Bridge::Keep(::AVAudioSessionModeVideoRecording);
const AVAudioSessionMode AVAudioSessionModeMeasurement = Bridge::Keep(::AVAudioSessionModeMeasurement);
const AVAudioSessionMode AVAudioSessionModeMoviePlayback = Bridge::Keep(::AVAudioSessionModeMoviePlayback);
const AVAudioSessionMode AVAudioSessionModeVideoChat = Bridge::Keep(::AVAudioSessionModeVideoChat);

const AVAudioSessionPort AVAudioSessionPortBuiltInSpeaker = Bridge::Keep(::AVAudioSessionPortBuiltInSpeaker);
const AVAudioSessionPort AVAudioSessionPortHeadphones = Bridge::Keep(::AVAudioSessionPortHeadphones);
const AVAudioSessionPort AVAudioSessionPortHDMI = Bridge::Keep(::AVAudioSessionPortHDMI);
const AVAudioSessionPort AVAudioSessionPortBluetoothHFP = Bridge::Keep(::AVAudioSessionPortBluetoothHFP);
const AVAudioSessionPort AVAudioSessionPortBuiltInMic = Bridge::Keep(::AVAudioSessionPortBuiltInMic);

const NSNotificationName AVAudioSessionInterruptionNotification = Bridge::Keep(::AVAudioSessionInterruptionNotification);
const NSNotificationName AVAudioSessionRouteChangeNotification = Bridge::Keep(::AVAudioSessionRouteChangeNotification);
const NSNotificationName AVAudioSessionMediaServicesWereResetNotification =
    Bridge::Keep(::AVAudioSessionMediaServicesWereResetNotification);
const NSNotificationName AVAudioSessionSilenceSecondaryAudioHintNotification =
    Bridge::Keep(::AVAudioSessionSilenceSecondaryAudioHintNotification);
const NSNotificationName AVAudioEngineConfigurationChangeNotification =
    Bridge::Keep(::AVAudioEngineConfigurationChangeNotification);
const char* const AVAudioSessionInterruptionTypeKey = Bridge::Keep(::AVAudioSessionInterruptionTypeKey);
const char* const AVAudioSessionRouteChangeReasonKey = Bridge::Keep(::AVAudioSessionRouteChangeReasonKey);
const char* const AVAudioSessionSilenceSecondaryAudioHintTypeKey =
    Bridge::Keep(::AVAudioSessionSilenceSecondaryAudioHintTypeKey);

namespace {

::AVAudioSession* Session() { return [::AVAudioSession sharedInstance]; }

Strong<AVAudioSessionPortDescription> Port(::AVAudioSessionPortDescription* in_port) {
  std::vector<AudioChannelLabel> labels;
  NSArray* channels = in_port.channels;  // nil when the port does not describe its channels
  for (NSUInteger i = 0; i < channels.count; ++i)
    labels.push_back(((::AVAudioSessionChannelDescription*)[channels objectAtIndex:i]).channelLabel);
  const char* type = in_port.portType.UTF8String;
  const char* name = in_port.portName.UTF8String;
  return std::make_shared<AVAudioSessionPortDescription>(type ? type : "", name ? name : "", labels);
}

std::vector<Strong<AVAudioSessionPortDescription>> Ports(NSArray* in_ports) {
  std::vector<Strong<AVAudioSessionPortDescription>> out;
  for (NSUInteger i = 0; i < in_ports.count; ++i) out.push_back(Port([in_ports objectAtIndex:i]));
  return out;
}

}  // namespace

AVAudioSession* AVAudioSession::sharedInstance() {
  static AVAudioSession* s_session = [] {
    static AVAudioSession session;
    Bridge::AddSender(&session, Session());
    return &session;
  }();
  return s_session;
}

double AVAudioSession::sampleRate() const {
  return Bridge::Pooled([] { return Session().sampleRate; });
}

double AVAudioSession::preferredSampleRate() const {
  return Bridge::Pooled([] { return Session().preferredSampleRate; });
}

bool AVAudioSession::setPreferredSampleRate(double in_rate, Strong<VXAPPLE::NSError>* out_error) {
  return Bridge::Call(out_error,
                      [&](::NSError** in_error) { return [Session() setPreferredSampleRate:in_rate error:in_error]; });
}

double AVAudioSession::IOBufferDuration() const {
  return Bridge::Pooled([] { return Session().IOBufferDuration; });
}

bool AVAudioSession::setPreferredIOBufferDuration(double in_seconds, Strong<VXAPPLE::NSError>* out_error) {
  return Bridge::Call(out_error, [&](::NSError** in_error) {
    return [Session() setPreferredIOBufferDuration:in_seconds error:in_error];
  });
}

bool AVAudioSession::setCategory(AVAudioSessionCategory in_category, AVAudioSessionMode in_mode,
                                 AVAudioSessionCategoryOptions in_options, Strong<VXAPPLE::NSError>* out_error) {
  return Bridge::Call(out_error, [&](::NSError** in_error) {
    return [Session() setCategory:Bridge::Text(in_category)
                             mode:Bridge::Text(in_mode)
                          options:(::AVAudioSessionCategoryOptions)in_options
                            error:in_error];
  });
}

AVAudioSessionCategory AVAudioSession::category() const {
  return Bridge::Pooled([] {
    return Bridge::Known(Session().category,
                         {AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient,
                          AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryPlayback},
                         AVAudioSessionCategorySoloAmbient);
  });
}

AVAudioSessionMode AVAudioSession::mode() const {
  return Bridge::Pooled([] {
    return Bridge::Known(Session().mode,
                         {AVAudioSessionModeDefault, AVAudioSessionModeVoiceChat, AVAudioSessionModeGameChat,
                          AVAudioSessionModeVideoRecording, AVAudioSessionModeMeasurement,
                          AVAudioSessionModeMoviePlayback, AVAudioSessionModeVideoChat},
                         AVAudioSessionModeDefault);
  });
}

AVAudioSessionCategoryOptions AVAudioSession::categoryOptions() const {
  return Bridge::Pooled([] { return Session().categoryOptions; });
}

bool AVAudioSession::setActive(bool in_active, AVAudioSessionSetActiveOptions in_options,
                               Strong<VXAPPLE::NSError>* out_error) {
  return Bridge::Call(out_error, [&](::NSError** in_error) {
    return [Session() setActive:in_active withOptions:(::AVAudioSessionSetActiveOptions)in_options error:in_error];
  });
}

NSInteger AVAudioSession::outputNumberOfChannels() const {
  return Bridge::Pooled([] { return Session().outputNumberOfChannels; });
}

NSInteger AVAudioSession::maximumOutputNumberOfChannels() const {
  return Bridge::Pooled([] { return Session().maximumOutputNumberOfChannels; });
}

bool AVAudioSession::setPreferredOutputNumberOfChannels(NSInteger in_count, Strong<VXAPPLE::NSError>* out_error) {
  return Bridge::Call(out_error, [&](::NSError** in_error) {
    return [Session() setPreferredOutputNumberOfChannels:(::NSInteger)in_count error:in_error];
  });
}

NSInteger AVAudioSession::inputNumberOfChannels() const {
  return Bridge::Pooled([] { return Session().inputNumberOfChannels; });
}

NSInteger AVAudioSession::maximumInputNumberOfChannels() const {
  return Bridge::Pooled([] { return Session().maximumInputNumberOfChannels; });
}

bool AVAudioSession::setPreferredInputNumberOfChannels(NSInteger in_count, Strong<VXAPPLE::NSError>* out_error) {
  return Bridge::Call(out_error, [&](::NSError** in_error) {
    return [Session() setPreferredInputNumberOfChannels:(::NSInteger)in_count error:in_error];
  });
}

Strong<AVAudioSessionRouteDescription> AVAudioSession::currentRoute() const {
  return Bridge::Pooled([] {
    ::AVAudioSessionRouteDescription* route = Session().currentRoute;
    auto out = std::make_shared<AVAudioSessionRouteDescription>();
    out->outputs = Ports(route.outputs);
    out->inputs = Ports(route.inputs);
    return out;
  });
}

bool AVAudioSession::secondaryAudioShouldBeSilencedHint() const {
  return Bridge::Pooled([] { return Session().secondaryAudioShouldBeSilencedHint; });
}

}  // namespace VXAPPLE
