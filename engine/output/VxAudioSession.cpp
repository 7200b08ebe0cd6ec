#include "output/VxAudioSession.h"

#include <cstring>

#include "base/VxPlatform.h"
#include "bus/VxBus.h"
#include "jobs/VxGlobalLock.h"
#include "lower/VxLEngine.h"
#include "output/VxOutputMgr.h"
#include "platform/apple/AVFoundation.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"

using namespace VXAPPLE;

VxAudioSession VxAudioSession::ms_Instance;

namespace {

// Milliseconds of rendered audio since the hint was last examined.
VxUInt32& SecondaryAudioCheckTimer() {
  static VxUInt32 s_uSecondaryAudioCheckTimer = 0;
  return s_uSecondaryAudioCheckTimer;
}

// The category values and the options each keeps.
struct CategoryRow {
  AVAudioSessionCategory category;
  VxUInt32 uOptionMask;
};
const CategoryRow* CategoryOf(VxUInt32 in_eCategory) {
  static const CategoryRow s_rows[] = {
      {AVAudioSessionCategoryAmbient, 0x0},
      {AVAudioSessionCategorySoloAmbient, 0x0},
      {AVAudioSessionCategoryPlayAndRecord, 0x2F},
      {AVAudioSessionCategoryPlayback, 0x03},
  };
  return in_eCategory < 4 ? &s_rows[in_eCategory] : nullptr;
}

AVAudioSessionMode ModeOf(VxUInt32 in_eMode) {
  static const AVAudioSessionMode s_modes[] = {AVAudioSessionModeDefault,       AVAudioSessionModeVoiceChat,
                                               AVAudioSessionModeGameChat,      AVAudioSessionModeVideoRecording,
                                               AVAudioSessionModeMeasurement,   AVAudioSessionModeMoviePlayback,
                                               AVAudioSessionModeVideoChat};
  return in_eMode < 7 ? s_modes[in_eMode] : nullptr;
}

const char* Describe(const Strong<NSError>& in_error) { return in_error ? in_error->localizedDescription() : "unknown error"; }

bool Verbose() { return g_PDSettings.bLogPlatformInfo; }

constexpr VxUInt32 kCategoryPlayAndRecord = VxAudioSessionCategoryPlayAndRecord;
constexpr VxUInt32 kCategoryPlayback = VxAudioSessionCategoryPlayback;
constexpr VxUInt32 kCategoryAmbient = VxAudioSessionCategoryAmbient;

// Flags a rebuild of the main output device for the new route or session properties (an atomic
// flag; the audio thread rebuilds it and is woken).
void RequestMainDeviceReset() { CVxOutputMgr::ResetMainDevice(); }

}  // namespace

VXRESULT VxAudioSession::Init() {
  m_properties = g_PDSettings.sessionProperties;
  std::shared_ptr<VxAppNotificationObserver> pObserver(new (std::nothrow) VxAppNotificationObserver());
  if (!pObserver || !pObserver->MakeTarget()) {
    VXPLATFORM::OutputDebugMsg("VX Error: Cannot allocate for audio session.\n");
    return VX_InsufficientMemory;
  }
  if (m_pObserver) m_pObserver->UnregisterNotifications();
  pObserver->SetAudioCallbacks(g_PDSettings.audioCallbacks);
  pObserver->SetSuspendWhenNotActive(ShouldSuspendWhenNotActive());
  m_pObserver = pObserver;
  m_iActivations.store(0);
  return VX_Success;
}

void VxAudioSession::RegisterNotifications() {
  if (m_pObserver) m_pObserver->RegisterNotifications();
}

VXRESULT VxAudioSession::Term() {
  if (m_pObserver) m_pObserver->UnregisterNotifications();
  return VX_Success;
}

VXRESULT VxAudioSession::Activate() {
  CheckSecondaryAudioHint();
  if (++m_iActivations != 1) return VX_Success;

  VxAudioSessionProperties props = m_properties;
  const CategoryRow* pCategory = CategoryOf(props.eSessionCategory);
  props.uCategoryOptionBits &= pCategory ? pCategory->uOptionMask : 0;
  AVAudioSession* pSession = AVAudioSession::sharedInstance();

  const VxUInt32 uRate = g_PDSettings.uSampleRate;
  if (pSession->sampleRate() != (double)uRate) {
    Strong<NSError> error;
    if (!pSession->setPreferredSampleRate((double)uRate, &error)) {
      VXPLATFORM::OutputDebugMsgV("Failed to set preferred sample rate of %d Hz: %s", (int)uRate, Describe(error));
      return VX_NotCompatible;
    }
    const double fDuration = uRate ? (double)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF) / (double)uRate : 0.0;
    if (!pSession->setPreferredIOBufferDuration(fDuration, &error)) {
      VXPLATFORM::OutputDebugMsgV("Failed to set preferred I/O buffer duration of %f seconds: %s", fDuration,
                                  Describe(error));
      return VX_NotCompatible;
    }
  }

  // A category or mode that has no platform constant is refused here, as the platform would
  // refuse it, without asking the platform.
  AVAudioSessionMode mode = ModeOf(props.eSessionMode);
  Strong<NSError> error;
  if (!pCategory || !mode) {
    VXPLATFORM::OutputDebugMsgV("Failed to set audio session category: %s",
                                !pCategory ? "unknown audio session category" : "unknown audio session mode");
    return VX_Fail;
  }
  if (!pSession->setCategory(pCategory->category, mode, props.uCategoryOptionBits, &error)) {
    VXPLATFORM::OutputDebugMsgV("Failed to set audio session category: %s", Describe(error));
    return VX_Fail;
  }
  if (Verbose()) VXPLATFORM::OutputDebugMsg("VX Info: Activating audio session.\n");
  if (!pSession->setActive(true, props.uActivateOptionBits, &error)) {
    VXPLATFORM::OutputDebugMsgV("Failed to activate AVAudioSession: %s\n", Describe(error));
    return VX_Fail;
  }
  if (props.eSessionCategory == kCategoryPlayAndRecord) ConfigureAudioSessionInput();
  if (Verbose()) {
    VXPLATFORM::OutputDebugMsgV(
        "VX Info: AVAudioSession category: %s; mode: %s; options: 0x%x; sample rate: %.0f Hz; I/O buffer duration: %f s; "
        "outputNumberOfChannels: %d; maximumOutputNumberOfChannels: %d\n",
        pSession->category(), pSession->mode(), (unsigned)pSession->categoryOptions(), pSession->sampleRate(),
        pSession->IOBufferDuration(), (int)pSession->outputNumberOfChannels(),
        (int)pSession->maximumOutputNumberOfChannels());
  }
  return VX_Success;
}

void VxAudioSession::Deactivate() {
  if (--m_iActivations != 0) return;
  // Another user keeps I/O running on the session: deactivating would stop it (and the platform
  // answers busy), so the session stays active for it, and for the next activation (a rebuilt
  // sink), which configures it again.
  if (m_properties.uInactiveBehaviourBits & VxAudioSessionBehaviour_SharedWithHost) {
    if (Verbose()) VXPLATFORM::OutputDebugMsg("VX Info: Audio session shared with the host; left active.\n");
    return;
  }
  if (Verbose()) VXPLATFORM::OutputDebugMsg("VX Info: De-activating audio session. \n");
  Strong<NSError> error;
  if (!AVAudioSession::sharedInstance()->setActive(false, 1, &error))
    VXPLATFORM::OutputDebugMsgV("Could not deactivate AVAudioSession: %s\n", Describe(error));
}

void VxAudioSession::ConfigureAudioSessionInput() {
  AVAudioSession* pSession = AVAudioSession::sharedInstance();
  const bool bVerbose = Verbose();
  if (bVerbose)
    VXPLATFORM::OutputDebugMsgV(
        "VX Info: AudioSession initial number of input channels: %d; maximum number of input channels: %d\n",
        (int)pSession->inputNumberOfChannels(), (int)pSession->maximumInputNumberOfChannels());
  if (pSession->maximumInputNumberOfChannels() > 0) {
    Strong<NSError> error;
    if (!pSession->setPreferredInputNumberOfChannels(1, &error) && bVerbose)
      VXPLATFORM::OutputDebugMsgV("VX Info: setPreferredInputNumberOfChannels failed: %s\n", Describe(error));
  } else if (bVerbose) {
    VXPLATFORM::OutputDebugMsg("VX Info: Audio session does not support audio input.\n");
  }
  if (bVerbose)
    VXPLATFORM::OutputDebugMsgV("VX Info: AudioSession final number of input channels: %d\n",
                                (int)pSession->inputNumberOfChannels());
}

void VxAudioSession::ChangeAudioSessionProperties(const VxAudioSessionProperties& in_properties) {
  CVxFunctionCritical lock;
  m_properties = in_properties;
  if (m_pObserver) m_pObserver->SetSuspendWhenNotActive(ShouldSuspendWhenNotActive());
  RequestMainDeviceReset();
}

VxUInt32 VxAudioSession::GetDefaultSampleRate() {
  return (VxUInt32)AVAudioSession::sharedInstance()->sampleRate();
}

bool VxAudioSession::ShouldSuspendWhenNotActive() const {
  if (m_properties.eSessionCategory == kCategoryPlayAndRecord || m_properties.eSessionCategory == kCategoryPlayback)
    return (m_properties.uInactiveBehaviourBits & VxAudioSessionBehaviour_SuspendWhenInactive) != 0;
  return true;
}

bool VxAudioSession::ShouldPollSecondaryAudioHint() const {
  return (m_properties.eSessionCategory == kCategoryPlayback || m_properties.eSessionCategory == kCategoryPlayAndRecord) &&
         (m_properties.uCategoryOptionBits & 0x3) != 0;
}

bool VxAudioSession::IsAudioSessionMixable() const {
  return m_properties.eSessionCategory == kCategoryAmbient || ShouldPollSecondaryAudioHint();
}

void VxAudioSession::CheckSecondaryAudioHint() {
  const bool bVerbose = Verbose();
  if (IsAudioSessionMixable()) {
    const bool bHint = AVAudioSession::sharedInstance()->secondaryAudioShouldBeSilencedHint();
    if (bHint && !CVxBus::IsBackgroundMusicMuted()) {
      if (bVerbose) VXPLATFORM::OutputDebugMsg("VX Info: Secondary audio should be silenced; muting BGM.\n");
      CVxBus::MuteBackgroundMusic();
    } else if (!bHint && CVxBus::IsBackgroundMusicMuted()) {
      if (bVerbose) VXPLATFORM::OutputDebugMsg("VX Info: Secondary audio should not be silenced; un-muting BGM.\n");
      CVxBus::UnmuteBackgroundMusic();
    }
  } else if (CVxBus::IsBackgroundMusicMuted()) {
    if (bVerbose) VXPLATFORM::OutputDebugMsg("VX Info: Audio session is not mixable; un-muting BGM.\n");
    CVxBus::UnmuteBackgroundMusic();
  }
}

void VxAudioSession::Tick() {
  if (!ShouldPollSecondaryAudioHint()) return;
  VxUInt32& uTimer = SecondaryAudioCheckTimer();
  uTimer += VxAudioLibSettings::g_msPerBufferTick;
  if (uTimer > 500) {
    CheckSecondaryAudioHint();
    uTimer = 0;
  }
}

VxUInt32 VxAudioSession::GetSecondaryAudioCheckTimer() { return SecondaryAudioCheckTimer(); }
void VxAudioSession::ResetSecondaryAudioCheckTimer() { SecondaryAudioCheckTimer() = 0; }

VxReal32 VxAudioSession::GetCurrentRouteMinimumLatency() const {
  Strong<AVAudioSessionRouteDescription> route = AVAudioSession::sharedInstance()->currentRoute();
  if (route)
    for (const auto& port : route->outputs)
      if (port && std::strcmp(port->portType(), AVAudioSessionPortBluetoothHFP) == 0) return 0.15f;
  return 0.0f;
}

VXRESULT VxAudioSession::SetPreferredNumberOfOutputChannels(VxUInt32 in_uChannels) {
  AVAudioSession* pSession = AVAudioSession::sharedInstance();
  const NSInteger iMax = pSession->maximumOutputNumberOfChannels();
  NSInteger n = in_uChannels ? (NSInteger)in_uChannels : iMax;
  if (n == 0 || iMax < n) return VX_UnsupportedChannelConfig;
  Strong<NSError> error;
  const bool bOk = pSession->setPreferredOutputNumberOfChannels(n, &error);
  if (error) {
    VXPLATFORM::OutputDebugMsgV("Could not setPreferredOutputNumberOfChannels(%d): %s\n", (int)n, Describe(error));
    return VX_Fail;
  }
  if (Verbose())
    VXPLATFORM::OutputDebugMsgV(
        "VX Info: Audio session's preferred number of output channels has been set to %d. Number of actual output "
        "channels: %d\n",
        (int)n, (int)pSession->outputNumberOfChannels());
  return bOk ? VX_Success : VX_UnsupportedChannelConfig;
}

// ---- VxAppNotificationObserver ----

namespace {
struct SpinGuard {
  explicit SpinGuard(std::atomic_flag& in_f) : f(in_f) {
    while (f.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SpinGuard() { f.clear(std::memory_order_release); }
  std::atomic_flag& f;
};
void Info(const char* in_psz) {
  if (Verbose()) VXPLATFORM::OutputDebugMsg(in_psz);
}
VxUInt64 Value(const NSNotification& in_n, const char* in_key) {
  auto it = in_n.userInfo.find(in_key);
  return it == in_n.userInfo.end() ? 0 : it->second;
}
}  // namespace

VxAppNotificationObserver::~VxAppNotificationObserver() { UnregisterNotifications(); }

void VxAppNotificationObserver::SetAudioCallbacks(const VxAudioCallbacks& in_callbacks) {
  SpinGuard g(m_lock);
  m_callbacks = in_callbacks;
}

VxAudioCallbacks VxAppNotificationObserver::GetAudioCallbacks() const {
  SpinGuard g(m_lock);
  return m_callbacks;
}

bool VxAppNotificationObserver::MakeTarget() {
  m_pTarget.reset(new (std::nothrow) VxNotificationTarget<VxAppNotificationObserver>());
  return m_pTarget != nullptr;
}

void VxAppNotificationObserver::RegisterNotifications() {
  if (!m_pTarget) return;
  NSNotificationCenter* pCenter = NSNotificationCenter::defaultCenter();
  const void* pSession = AVAudioSession::sharedInstance();
  m_pTarget->Set(this);
  // Each handler reaches the observer through the target: a delivery the platform is running on
  // another thread when the observer is unregistered is waited for, and a later one does nothing.
  auto observe = [&](NSNotificationName in_name, const void* in_pSender,
                     void (*in_fn)(VxAppNotificationObserver&, const NSNotification&)) {
    std::shared_ptr<VxNotificationTarget<VxAppNotificationObserver>> pTarget = m_pTarget;
    pCenter->addObserver(this,
                         [pTarget, in_fn](const NSNotification& n) {
                           pTarget->Deliver([&](VxAppNotificationObserver& o) { in_fn(o, n); });
                         },
                         in_name, in_pSender);
  };
  observe(AVAudioSessionInterruptionNotification, pSession, [](VxAppNotificationObserver& o, const NSNotification& n) {
    o.OnInterruption(Value(n, AVAudioSessionInterruptionTypeKey));
  });
  observe(AVAudioSessionRouteChangeNotification, pSession, [](VxAppNotificationObserver& o, const NSNotification& n) {
    o.OnRouteChange(Value(n, AVAudioSessionRouteChangeReasonKey));
  });
  observe("UIApplicationWillResignActiveNotification", nullptr,
          [](VxAppNotificationObserver& o, const NSNotification&) { o.OnWillResignActive(); });
  observe("UIApplicationDidBecomeActiveNotification", nullptr,
          [](VxAppNotificationObserver& o, const NSNotification&) { o.OnDidBecomeActive(); });
  observe("UIApplicationDidEnterBackgroundNotification", nullptr,
          [](VxAppNotificationObserver&, const NSNotification&) { Info("VX Notification Info: AppDidEnterBackground\n"); });
  observe("UIApplicationWillEnterForegroundNotification", nullptr,
          [](VxAppNotificationObserver&, const NSNotification&) { Info("VX Notification Info: AppWillEnterForeground\n"); });
  observe(AVAudioSessionMediaServicesWereResetNotification, pSession, [](VxAppNotificationObserver&, const NSNotification&) {
    Info("VX Notification Info: MediaServiceReset\n");
    RequestMainDeviceReset();
  });
  observe(AVAudioSessionSilenceSecondaryAudioHintNotification, pSession,
          [](VxAppNotificationObserver& o, const NSNotification& n) {
            o.OnSilenceSecondaryAudioHint(Value(n, AVAudioSessionSilenceSecondaryAudioHintTypeKey));
          });
}

void VxAppNotificationObserver::UnregisterNotifications() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_pTarget) m_pTarget->Clear();
}

void VxAppNotificationObserver::OnInterruption(VxUInt64 in_uType) {
  const bool bVerbose = g_PDSettings.bLogPlatformInfo;
  VX_ASSERT((in_uType == 1 || in_uType == 0) &&
            "interruptionType == AVAudioSessionInterruptionTypeBegan || interruptionType == AVAudioSessionInterruptionTypeEnded");
  if (in_uType == 1) {
    if (bVerbose) VXPLATFORM::OutputDebugMsg("VX Notification Info: AVAudioSessionInterruptionBegan\n");
    m_bInterrupted = true;
    VX::SoundEngine::Suspend(true, false);
    const VxAudioCallbacks callbacks = GetAudioCallbacks();
    if (callbacks.interruptionCallback) callbacks.interruptionCallback(true, callbacks.interruptionCallbackCookie);
  } else {
    if (bVerbose) VXPLATFORM::OutputDebugMsg("VX Notification Info: AVAudioSessionInterruptionEnded\n");
    EndInterruption();
  }
}

void VxAppNotificationObserver::EndInterruption() {
  m_bInterrupted = false;
  const VxAudioCallbacks callbacks = GetAudioCallbacks();
  if (callbacks.interruptionCallback) callbacks.interruptionCallback(false, callbacks.interruptionCallbackCookie);
  VX::SoundEngine::WakeupFromSuspend(0);
}

void VxAppNotificationObserver::OnRouteChange(VxUInt64 in_uReason) {
  if (g_PDSettings.bLogPlatformInfo)
    VXPLATFORM::OutputDebugMsgV("VX Notification Info: RouteChange(reason: %d)\n", (int)in_uReason);
  if (in_uReason == 3 || in_uReason == 4) return;  // category change, override
  RequestMainDeviceReset();
}

void VxAppNotificationObserver::OnWillResignActive() {
  if (g_PDSettings.bLogPlatformInfo) VXPLATFORM::OutputDebugMsg("VX Notification Info: AppWillResignActive\n");
  if (GetSuspendWhenNotActive()) VX::SoundEngine::Suspend(false, true);
}

void VxAppNotificationObserver::OnDidBecomeActive() {
  if (g_PDSettings.bLogPlatformInfo) VXPLATFORM::OutputDebugMsg("VX Notification Info: AppDidBecomeActive\n");
  // A begun interruption is not always followed by its end (the platform does not promise one):
  // the application in the foreground again is the sign that it is over.
  if (m_bInterrupted.exchange(false)) {
    if (g_PDSettings.bLogPlatformInfo)
      VXPLATFORM::OutputDebugMsg("VX Notification Info: Interruption without an end; resuming.\n");
    EndInterruption();
    return;
  }
  if (GetSuspendWhenNotActive()) VX::SoundEngine::WakeupFromSuspend(200);
}

void VxAppNotificationObserver::OnSilenceSecondaryAudioHint(VxUInt64 in_uType) {
  VX_ASSERT((in_uType == 1 || in_uType == 0) &&
            "hintType == AVAudioSessionSilenceSecondaryAudioHintTypeBegin || hintType == "
            "AVAudioSessionSilenceSecondaryAudioHintTypeEnd");
  if (g_PDSettings.bLogPlatformInfo)
    VXPLATFORM::OutputDebugMsgV("VX Notification Info: SilenceSecondaryAudioHint: %s\n",
                                in_uType == 1 ? "AVAudioSessionSilenceSecondaryAudioHintTypeBegin"
                                              : "AVAudioSessionSilenceSecondaryAudioHintTypeEnd");
  // This is the notification thread: the mute is queued for the audio thread, which owns the
  // busses.
  VX::SoundEngine::MuteBackgroundMusic(in_uType == 1);
}
