// The audio session over AVAudioSession's shared instance, and the session's constants: each
// VXAPPLE constant holds the text of the framework's constant of the same name, so that what the
// engine passes in and compares by text is the framework's own value.
#include "platform/apple/bridge/Bridge.h"

namespace VXAPPLE {

const AVAudioSessionCategory AVAudioSessionCategoryAmbient = ::AVAudioSessionCategoryAmbient.UTF8String;
const AVAudioSessionCategory AVAudioSessionCategorySoloAmbient = ::AVAudioSessionCategorySoloAmbient.UTF8String;
const AVAudioSessionCategory AVAudioSessionCategoryPlayAndRecord = ::AVAudioSessionCategoryPlayAndRecord.UTF8String;
const AVAudioSessionCategory AVAudioSessionCategoryPlayback = ::AVAudioSessionCategoryPlayback.UTF8String;

const AVAudioSessionMode AVAudioSessionModeDefault = ::AVAudioSessionModeDefault.UTF8String;
const AVAudioSessionMode AVAudioSessionModeVoiceChat = ::AVAudioSessionModeVoiceChat.UTF8String;
const AVAudioSessionMode AVAudioSessionModeGameChat = ::AVAudioSessionModeGameChat.UTF8String;
const AVAudioSessionMode AVAudioSessionModeVideoRecording = ::AVAudioSessionModeVideoRecording.UTF8String;
const AVAudioSessionMode AVAudioSessionModeMeasurement = ::AVAudioSessionModeMeasurement.UTF8String;
const AVAudioSessionMode AVAudioSessionModeMoviePlayback = ::AVAudioSessionModeMoviePlayback.UTF8String;
const AVAudioSessionMode AVAudioSessionModeVideoChat = ::AVAudioSessionModeVideoChat.UTF8String;

const AVAudioSessionPort AVAudioSessionPortBuiltInSpeaker = ::AVAudioSessionPortBuiltInSpeaker.UTF8String;
const AVAudioSessionPort AVAudioSessionPortHeadphones = ::AVAudioSessionPortHeadphones.UTF8String;
const AVAudioSessionPort AVAudioSessionPortHDMI = ::AVAudioSessionPortHDMI.UTF8String;
const AVAudioSessionPort AVAudioSessionPortBluetoothHFP = ::AVAudioSessionPortBluetoothHFP.UTF8String;
const AVAudioSessionPort AVAudioSessionPortBuiltInMic = ::AVAudioSessionPortBuiltInMic.UTF8String;

const NSNotificationName AVAudioSessionInterruptionNotification = ::AVAudioSessionInterruptionNotification.UTF8String;
const NSNotificationName AVAudioSessionRouteChangeNotification = ::AVAudioSessionRouteChangeNotification.UTF8String;
const NSNotificationName AVAudioSessionMediaServicesWereResetNotification =
    ::AVAudioSessionMediaServicesWereResetNotification.UTF8String;
const NSNotificationName AVAudioSessionSilenceSecondaryAudioHintNotification =
    ::AVAudioSessionSilenceSecondaryAudioHintNotification.UTF8String;
const NSNotificationName AVAudioEngineConfigurationChangeNotification =
    ::AVAudioEngineConfigurationChangeNotification.UTF8String;
const char* const AVAudioSessionInterruptionTypeKey = ::AVAudioSessionInterruptionTypeKey.UTF8String;
const char* const AVAudioSessionRouteChangeReasonKey = ::AVAudioSessionRouteChangeReasonKey.UTF8String;
const char* const AVAudioSessionSilenceSecondaryAudioHintTypeKey =
    ::AVAudioSessionSilenceSecondaryAudioHintTypeKey.UTF8String;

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

double AVAudioSession::sampleRate() const { return Session().sampleRate; }

double AVAudioSession::preferredSampleRate() const { return Session().preferredSampleRate; }

bool AVAudioSession::setPreferredSampleRate(double in_rate, Strong<VXAPPLE::NSError>* out_error) {
  return Bridge::Call(out_error,
                      [&](::NSError** in_error) { return [Session() setPreferredSampleRate:in_rate error:in_error]; });
}

double AVAudioSession::IOBufferDuration() const { return Session().IOBufferDuration; }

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
  return Bridge::Known(Session().category,
                       {AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient,
                        AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryPlayback},
                       AVAudioSessionCategorySoloAmbient);
}

AVAudioSessionMode AVAudioSession::mode() const {
  return Bridge::Known(Session().mode,
                       {AVAudioSessionModeDefault, AVAudioSessionModeVoiceChat, AVAudioSessionModeGameChat,
                        AVAudioSessionModeVideoRecording, AVAudioSessionModeMeasurement,
                        AVAudioSessionModeMoviePlayback, AVAudioSessionModeVideoChat},
                       AVAudioSessionModeDefault);
}

AVAudioSessionCategoryOptions AVAudioSession::categoryOptions() const { return Session().categoryOptions; }

bool AVAudioSession::setActive(bool in_active, AVAudioSessionSetActiveOptions in_options,
                               Strong<VXAPPLE::NSError>* out_error) {
  return Bridge::Call(out_error, [&](::NSError** in_error) {
    return [Session() setActive:in_active withOptions:(::AVAudioSessionSetActiveOptions)in_options error:in_error];
  });
}

NSInteger AVAudioSession::outputNumberOfChannels() const { return Session().outputNumberOfChannels; }

NSInteger AVAudioSession::maximumOutputNumberOfChannels() const { return Session().maximumOutputNumberOfChannels; }

bool AVAudioSession::setPreferredOutputNumberOfChannels(NSInteger in_count, Strong<VXAPPLE::NSError>* out_error) {
  return Bridge::Call(out_error, [&](::NSError** in_error) {
    return [Session() setPreferredOutputNumberOfChannels:(::NSInteger)in_count error:in_error];
  });
}

NSInteger AVAudioSession::inputNumberOfChannels() const { return Session().inputNumberOfChannels; }

NSInteger AVAudioSession::maximumInputNumberOfChannels() const { return Session().maximumInputNumberOfChannels; }

bool AVAudioSession::setPreferredInputNumberOfChannels(NSInteger in_count, Strong<VXAPPLE::NSError>* out_error) {
  return Bridge::Call(out_error, [&](::NSError** in_error) {
    return [Session() setPreferredInputNumberOfChannels:(::NSInteger)in_count error:in_error];
  });
}

Strong<AVAudioSessionRouteDescription> AVAudioSession::currentRoute() const {
  ::AVAudioSessionRouteDescription* route = Session().currentRoute;
  auto out = std::make_shared<AVAudioSessionRouteDescription>();
  out->outputs = Ports(route.outputs);
  out->inputs = Ports(route.inputs);
  return out;
}

bool AVAudioSession::secondaryAudioShouldBeSilencedHint() const { return Session().secondaryAudioShouldBeSilencedHint; }

}  // namespace VXAPPLE
