// VxAudioSession: the process-wide view of the iOS audio session. It keeps the session
// properties in force, counts activations so that several users (the sinks, plug-ins through the
// platform context) share one platform activation, owns the application-notification observer,
// and polls the platform's secondary-audio hint, which mutes or unmutes the background-music
// busses.
//
// Platform calls go to the shared AVAudioSession (platform/apple). None of the calls allocates
// from the engine's memory manager; Init makes the observer on the C++ heap (the platform
// object runtime's side). Activate and Deactivate may run on any thread that starts or stops a
// sink (the count is atomic; the platform calls after it are not serialised); Tick runs on the
// audio thread.
#pragma once

#include <atomic>
#include <memory>

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "lower/VxPlatformInitSettings.h"
#include "output/VxNotificationTarget.h"

class VxAppNotificationObserver;

class VxAudioSession {
 public:
  static VxAudioSession& Instance() { return ms_Instance; }

  // Engine start: takes the session properties of the platform settings, makes the observer
  // (VX_InsufficientMemory when it cannot) and resets the activation count.
  VXRESULT Init();
  void RegisterNotifications();
  // Engine stop: the observer stops hearing notifications; the session stays as it is.
  VXRESULT Term();

  // Reference-counted activation: only the first call configures and activates the platform
  // session (rate and buffer duration when the hardware differs: VX_NotCompatible on refusal;
  // category, mode and options, then activation: VX_Fail). Every call checks the hint first.
  // Each Activate is paired with one Deactivate, whatever it returned.
  VXRESULT Activate();
  // The call that brings the count back to 0 deactivates the platform session (notifying
  // other applications), unless the properties say the session is shared with a host that keeps
  // its own I/O running (VxAudioSessionBehaviour_SharedWithHost): then it stays active.
  void Deactivate();

  // Under the engine's global lock: the new properties apply when the main device, rebuilt now,
  // activates the session again.
  void ChangeAudioSessionProperties(const VxAudioSessionProperties& in_properties);
  VxAudioSessionProperties GetAudioSessionProperties() const { return m_properties; }
  // The platform's current rate, truncated.
  static VxUInt32 GetDefaultSampleRate();

  bool ShouldSuspendWhenNotActive() const;
  bool ShouldPollSecondaryAudioHint() const;
  bool IsAudioSessionMixable() const;
  // Mutes the background music while the platform says other audio should be silenced (mixable
  // categories), unmutes it otherwise.
  void CheckSecondaryAudioHint();
  // Once per audio frame before it renders: examines the hint every 500 ms of rendered audio
  // (whole buffers), only in categories that poll.
  void Tick();

  // 0.15 s on a Bluetooth hands-free output, else 0.
  VxReal32 GetCurrentRouteMinimumLatency() const;
  // 0 asks for the route's maximum; more than the maximum (or a maximum of 0):
  // VX_UnsupportedChannelConfig; a platform error: VX_Fail.
  VXRESULT SetPreferredNumberOfOutputChannels(VxUInt32 in_uChannels);

  VxInt32 GetActivationCount() const { return m_iActivations.load(); }
  VxAppNotificationObserver* GetObserver() const { return m_pObserver.get(); }
  // The poll's accumulated milliseconds (diagnostics and tests).
  static VxUInt32 GetSecondaryAudioCheckTimer();
  static void ResetSecondaryAudioCheckTimer();

 private:
  VxAudioSession() : m_properties{1, 0, 0, 1, 0}, m_iActivations(0) {}
  void ConfigureAudioSessionInput();

  static VxAudioSession ms_Instance;
  VxAudioSessionProperties m_properties;
  std::atomic<VxInt32> m_iActivations;
  std::shared_ptr<VxAppNotificationObserver> m_pObserver;
};

// Hears the application and audio-session notifications and turns each into one engine action
// (suspend, wake-up, a reset of the main device, background-music mute, the game's interruption
// callback). Its two properties are read and written whole under its lock. Handlers run on the
// thread that posts the notification and only queue engine commands; unregistering waits for a
// handler running on another thread, after which none runs until the next registration.
class VxAppNotificationObserver {
 public:
  VxAppNotificationObserver() : m_callbacks{nullptr, nullptr, nullptr, nullptr}, m_bSuspendWhenNotActive(true) {}
  ~VxAppNotificationObserver();
  void SetAudioCallbacks(const VxAudioCallbacks& in_callbacks);
  VxAudioCallbacks GetAudioCallbacks() const;
  void SetSuspendWhenNotActive(bool in_b) { m_bSuspendWhenNotActive = in_b; }
  bool GetSuspendWhenNotActive() const { return m_bSuspendWhenNotActive.load(); }
  // Observes the four session notifications (from the shared session) and the four
  // application notifications (from any sender).
  // Makes what the handlers reach the observer through; false when it cannot be allocated.
  bool MakeTarget();
  void RegisterNotifications();
  void UnregisterNotifications();

 private:
  void OnInterruption(VxUInt64 in_uType);
  void OnRouteChange(VxUInt64 in_uReason);
  void OnWillResignActive();
  // Also ends an interruption whose end never came.
  void OnDidBecomeActive();
  // The game's callback with false, then the engine woken at once.
  void EndInterruption();
  void OnSilenceSecondaryAudioHint(VxUInt64 in_uType);

  mutable std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
  VxAudioCallbacks m_callbacks;
  std::atomic<bool> m_bSuspendWhenNotActive;
  std::atomic<bool> m_bInterrupted{false};  // an interruption began and has not ended
  // What the handlers reach the observer through (shared with their closures); made by
  // MakeTarget.
  std::shared_ptr<VxNotificationTarget<VxAppNotificationObserver>> m_pTarget;
};
