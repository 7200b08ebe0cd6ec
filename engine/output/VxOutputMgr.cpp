// The output manager's pacing: how many buffers a pass renders, the retry points at which devices
// that lost their sink get a new one, suspend and wake-up with their delays, silent mode and the
// "VX Suspended" thread that keeps the engine ticking while no device paces it.
#include "output/VxOutputMgr.h"

#include "base/VxPlatform.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

namespace Report = VX::SoundEngine::Report;

CVxOutputMgr::MainDeviceState CVxOutputMgr::s_eMainDeviceState = CVxOutputMgr::eMainDeviceWaiting;
CVxOutputMgr::SuspendState CVxOutputMgr::s_eSuspendState = CVxOutputMgr::eSuspendNone;
VxUInt32 CVxOutputMgr::s_uSuspendDelay = 0;
VxUInt32 CVxOutputMgr::s_uTestBufferTick = 0;
bool CVxOutputMgr::s_bRenderWhileSuspended = true;
VxReal32 CVxOutputMgr::s_fVolumeBeforeSuspend = -1.0f;
bool CVxOutputMgr::s_bAllSecondaryOutputs = false;
bool CVxOutputMgr::s_bSilentNotified = false;
VxUInt32 CVxOutputMgr::s_uResetDevice = 0;
VxUInt32 CVxOutputMgr::s_uLastReset = 0;
CVxOutputMgr::SuspendedClock CVxOutputMgr::s_suspendedClock;
bool CVxOutputMgr::s_bHasMainDevice = false;
VxUInt32 CVxOutputMgr::s_uBuffersConsumed = 0;
VxRamp CVxOutputMgr::s_masterVolume;
VxListenerSet CVxOutputMgr::s_assignedListeners;
VxDeviceStatusCallbackFunc CVxOutputMgr::s_pSinkCallback = nullptr;

void CVxOutputMgr::CallSinkCallback(const VxOutputSettings& in_settings, VX::VxAudioDeviceEvent in_eEvent,
                                    VXRESULT in_eResult) {
  if (s_pSinkCallback)
    s_pSinkCallback(VX::SoundEngine::GetGlobalPluginContext(), in_settings.audioDeviceShareset, in_settings.idDevice,
                    in_eEvent, in_eResult);
}

VxUInt32 CVxOutputMgr::MsPerTick() {
  if (VxAudioLibSettings::g_msPerBufferTick == 0) VxAudioLibSettings::g_msPerBufferTick = 10;
  return VxAudioLibSettings::g_msPerBufferTick;
}

VXRESULT CVxOutputMgr::Init() {
  SetSuspendState(eSuspendNone);
  SetRenderWhileSuspended(true);
  s_uSuspendDelay = 0;
  s_fVolumeBeforeSuspend = -1.0f;
  const VXRESULT eClock = s_suspendedClock.Start("VX Suspended");
  if (eClock != VX_Success) return eClock;
  // The engine renders into the silent sink until the main device exists (a main device opened
  // before the manager started needs none).
  if (NumDevices() > 0) return VX_Success;
  VxOutputSettings settings;
  settings.idDevice = 0xFFFFFFFF;
  VxDevice* pPlaceholder = VxNew(VxMemID_Processing, VxDevice(settings, 0xFFFFFFFF00000000ull, true, true));
  if (!pPlaceholder) return VX_InsufficientMemory;
  if (pPlaceholder->CreateDummy(VxDevice::eDeviceActive) != VX_Success) {
    VxDelete(VxMemID_Processing, pPlaceholder);
    return VX_InsufficientMemory;
  }
  const VXRESULT eRes = InitDevice(pPlaceholder, VxListenerSet());
  if (eRes != VX_Success) {
    VxDelete(VxMemID_Processing, pPlaceholder);
    return eRes;
  }
  return VX_Success;
}

void CVxOutputMgr::Term() {
  TermDevices();
  s_assignedListeners.Term();
  __atomic_store_n(&s_bAllSecondaryOutputs, false, __ATOMIC_RELEASE);
  s_bSilentNotified = false;
  s_eMainDeviceState = eMainDeviceWaiting;
  s_bHasMainDevice = false;
  s_suspendedClock.Stop();
  s_uLastReset = 0;
  s_uResetDevice = 0;
  // Without Init the suspend state is the manager's own to reset.
  SetSuspendState(eSuspendNone);
  SetRenderWhileSuspended(true);
  s_uSuspendDelay = 0;
  s_fVolumeBeforeSuspend = -1.0f;
}

// While no device paces the engine (silent mode), the "VX Suspended" thread is its clock: once a
// tick it wakes the audio thread, whose pass renders as many buffers as the time since the last
// one covers. Suspended without rendering, the engine stands still instead (no pass, so no
// buffer tick, no voice and no delayed action moves on, and the thread costs the suspended app
// nothing but the authoring connection, which it serves itself).
bool CVxOutputMgr::SuspendedClock::KeepTicking() { return CVxOutputMgr::AllSecondaryOutputs(); }

VxReal64 CVxOutputMgr::SuspendedClock::PeriodMs() { return (VxReal64)CVxOutputMgr::MsPerTick(); }

void CVxOutputMgr::SuspendedClock::Tick() {
  if (!g_pAudioMgr) return;
  const bool bStill = __atomic_load_n(&s_eSuspendState, __ATOMIC_ACQUIRE) == eSuspendActive &&
                      !__atomic_load_n(&s_bRenderWhileSuspended, __ATOMIC_ACQUIRE);
  if (!bStill)
    g_pAudioMgr->WakeupEventsConsumer();
  else
    g_pAudioMgr->ProcessCommunication();
}

bool CVxOutputMgr::IsRetryPoint(VxUInt32 in_uBufferTick, bool in_bForce) {
  if (in_bForce) return true;
  const VxUInt32 uTicksPerSecond = 1000 / MsPerTick();
  return uTicksPerSecond == 0 || in_uBufferTick % uTicksPerSecond < g_PDSettings.uRefillBufferCount;
}

VxUInt32 CVxOutputMgr::ManageDevicesState(bool in_bForce) {
  const VxUInt32 uMsPerTick = MsPerTick();
  const bool bRetry = IsRetryPoint(g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : s_uTestBufferTick, in_bForce);
  if (s_uSuspendDelay == 0 && (s_eSuspendState == eSuspendPending || s_eSuspendState == eWakeupPending))
    SetDeviceSuspended(s_eSuspendState == eSuspendPending, s_bRenderWhileSuspended, 0);
  if (s_uLastReset != __atomic_load_n(&s_uResetDevice, __ATOMIC_ACQUIRE) && NumDevices() > 0) {
    s_uLastReset = __atomic_load_n(&s_uResetDevice, __ATOMIC_ACQUIRE);
    if (s_eSuspendState == eSuspendNone) DeviceAt(0)->ForceReset();
  }
  bool bAllSecondary = true, bReinitialised = false;
  const bool bWasAllSecondary = __atomic_load_n(&s_bAllSecondaryOutputs, __ATOMIC_ACQUIRE);
  VxUInt32 uMinNeed = 0xFFFFFFFF;
  const bool bAwake = s_eSuspendState == eSuspendNone || s_eSuspendState == eSuspendPending;
  for (VxUInt32 i = 0; VxDevice* pDevice = DeviceAt(i); ++i) {
    VxDevice::DeviceState eState = pDevice->GetState();
    VxUInt32 uNeed = 0;
    if (!pDevice->HasSink()) {
      eState = VxDevice::eDeviceNeedsInit;
    } else if (bAwake) {
      if (eState != VxDevice::eDeviceActive) eState = VxDevice::eDeviceNeedsInit;
      if (pDevice->Sink()->IsDataNeeded(uNeed) == VX_Fail) {
        pDevice->ForceReset();
        eState = VxDevice::eDeviceNeedsInit;
      }
    }
    if (eState == VxDevice::eDeviceNeedsInit) {
      if (!bRetry) continue;
      bReinitialised = true;
      if (pDevice->ReInitSink() != VX_Success || !pDevice->Sink() || pDevice->Sink()->IsDataNeeded(uNeed) != VX_Success)
        continue;
      // "Resumed" answers a "suspended" the game was told of; the silent start of the engine
      // (no notice) ends without one.
      if (bAllSecondary && s_bSilentNotified) {
        Report::Post(VX::Monitor::ErrorCode_AudioThreadResumed, VX::Monitor::ErrorLevel_Message);
        s_bSilentNotified = false;
      }
    } else if (eState != VxDevice::eDeviceActive) {
      continue;
    }
    const bool bSecondary = pDevice->IsSecondaryOutput();
    if (!bSecondary && uNeed < uMinNeed) uMinNeed = uNeed;
    bAllSecondary = bAllSecondary && bSecondary;
  }
  __atomic_store_n(&s_bAllSecondaryOutputs, bAllSecondary, __ATOMIC_RELEASE);
  if (NumDevices() == 0) return 0;
  if (bAllSecondary) {
    VxDevice* pFirst = DeviceAt(0);
    if (!pFirst->Sink() || pFirst->Sink()->IsDataNeeded(uMinNeed) != VX_Success) {
      --s_uLastReset;  // the next pass resets the first device
      return 0;
    }
    if (!bWasAllSecondary) {
      StartSilentMode(true, true);
      uMinNeed = 0;
    }
  } else if (bWasAllSecondary && s_eSuspendState == eSuspendNone) {
    VxDevice* pFirst = DeviceAt(0);
    if (pFirst->Sink()) pFirst->Sink()->IsDataNeeded(uMinNeed);
  }
  if (bReinitialised) CVxLEngine::ReevaluateGraph(false);
  if (uMinNeed == 0xFFFFFFFF) uMinNeed = 0;
  if (uMinNeed != 0) {
    if (s_uSuspendDelay > uMsPerTick * uMinNeed) {
      s_uSuspendDelay -= uMsPerTick * uMinNeed;
    } else if (s_eSuspendState == eSuspendPending || s_eSuspendState == eWakeupPending) {
      if (s_eSuspendState == eSuspendPending) {
        uMinNeed = s_uSuspendDelay / uMsPerTick;
        if (uMinNeed < 1) uMinNeed = 1;
      }
      s_uSuspendDelay = 0;
    }
  }
  return uMinNeed;
}

VXRESULT CVxOutputMgr::SetDeviceSuspended(bool in_bSuspend, bool in_bRender, VxUInt32 in_uDelay) {
  const SuspendState eTarget = in_bSuspend ? eSuspendActive : eSuspendNone;
  if (s_eSuspendState == eTarget) {
    if (in_bRender != s_bRenderWhileSuspended) SetRenderWhileSuspended(in_bSuspend ? in_bRender : true);
    return VX_PartialSuccess;
  }
  if (in_bSuspend && s_eSuspendState == eSuspendNone) {
    s_fVolumeBeforeSuspend = s_masterVolume.fNext;
    s_masterVolume.fNext = 0.0f;
    SetSuspendState(eSuspendPending);
    const VxUInt32 uMin = MsPerTick() * g_PDSettings.uRefillBufferCount;
    if (in_uDelay != 0 && in_uDelay < uMin) in_uDelay = uMin;
  } else {
    SetSuspendState(in_bSuspend ? eSuspendPending : eWakeupPending);
  }
  s_uSuspendDelay = in_uDelay;
  if (in_uDelay >= MsPerTick()) {
    SetRenderWhileSuspended(in_bRender);
    return VX_PartialSuccess;
  }
  s_uSuspendDelay = 0;
  if (s_eSuspendState == eSuspendPending) {
    SetRenderWhileSuspended(in_bRender);
    const VXRESULT eRes = StartSilentMode(in_bRender, true);
    if (eRes == VX_Success) {
      SetSuspendState(eSuspendActive);
      _CallGlobalExtensions(VxGlobalCallbackLocation_Suspend);
    }
    return eRes;
  }
  // Wake-up.
  SetRenderWhileSuspended(true);
  s_masterVolume.fNext = s_fVolumeBeforeSuspend;
  s_fVolumeBeforeSuspend = -1.0f;
  SetSuspendState(eSuspendNone);
  ExitSilentMode();
  _CallGlobalExtensions(VxGlobalCallbackLocation_WakeupFromSuspend);
  return VX_Success;
}

VXRESULT CVxOutputMgr::StartSilentMode(bool in_bRender, bool in_bNotify) {
  VXRESULT eRes = VX_Success;
  for (VxUInt32 i = 0; VxDevice* pDevice = DeviceAt(i); ++i) {
    const VXRESULT e = pDevice->CreateDummy(VxDevice::eDeviceSilent);
    if (e != VX_Success && eRes == VX_Success) eRes = e;
  }
  CVxLEngine::ReevaluateGraph(false);
  __atomic_store_n(&s_bAllSecondaryOutputs, eRes == VX_Success, __ATOMIC_RELEASE);
  SetRenderWhileSuspended(in_bRender);
  if (in_bNotify) {
    Report::Post(VX::Monitor::ErrorCode_AudioThreadSuspended, VX::Monitor::ErrorLevel_Message);
    s_bSilentNotified = true;
  }
  s_suspendedClock.Signal();
  return eRes;
}

bool CVxOutputMgr::ExitSilentMode() {
  for (VxUInt32 i = 0; VxDevice* pDevice = DeviceAt(i); ++i) pDevice->SetState(VxDevice::eDeviceNeedsInit);
  ManageDevicesState(true);
  return !__atomic_load_n(&s_bAllSecondaryOutputs, __ATOMIC_ACQUIRE);
}

void CVxOutputMgr::ResetMainDevice() {
  if (__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE)) return;
  __atomic_add_fetch(&s_uResetDevice, 1u, __ATOMIC_ACQ_REL);
  if (g_pAudioMgr) g_pAudioMgr->WakeupEventsConsumer();
}
