// The output manager's device list and output capture state.
#include <cstring>

#include "base/VxArray.h"
#include "memory/VxMemoryMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxDeviceList.h"
#include "bus/VxBus.h"
#include "bus/VxBusCtx.h"
#include "lower/VxLEngine.h"
#include "base/VxPlatform.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

namespace {
using VX::Monitor::MsgContext;
namespace Report = VX::SoundEngine::Report;

constexpr VxUniqueID kSystemShareSetID = 0xE611314A;  // the "System" share set

// Every device, the primary (when there is one) first.
VxArray<VxDevice*, VxDevice*, VxArrayAllocatorNoAlign<VxMemID_Processing>> s_devices;

VxOutputDeviceID MakeOutputID(const VxOutputSettings& in_settings) {
  return ((VxOutputDeviceID)in_settings.idDevice << 32) | in_settings.audioDeviceShareset;
}
}  // namespace

char* CVxOutputMgr::s_pszSecondaryName = nullptr;
VxUInt32 CVxOutputMgr::s_uDigitPos = 0;
char CVxOutputMgr::s_szCaptureFile[260] = {0};
VxUInt32 CVxOutputMgr::s_uCaptureMarkers = 0;

void CVxOutputMgr::TermDevices() {
  // The primary goes last.
  VxDevice* pPrimary = GetPrimaryDevice();
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i) {
    if (s_devices[i] == pPrimary) continue;
    CallSinkCallback(s_devices[i]->Settings(), VX::VxAudioDeviceEvent_Closed, VX_Success);
    VxDelete(VxMemID_Processing, s_devices[i]);
  }
  if (pPrimary) {
    CallSinkCallback(pPrimary->Settings(), VX::VxAudioDeviceEvent_Closed, VX_Success);
    VxDelete(VxMemID_Processing, pPrimary);
  }
  s_devices.Term();
  FreeSecondaryName();
  s_szCaptureFile[0] = 0;
  s_uCaptureMarkers = 0;
  s_masterVolume = VxRamp();
}

VxDevice* CVxOutputMgr::GetPrimaryDevice() {
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i)
    if (s_devices[i]->IsPrimary()) return s_devices[i];
  return nullptr;
}

VxUInt32 CVxOutputMgr::NumDevices() { return s_devices.Length(); }

VxDevice* CVxOutputMgr::GetDevice(VxOutputDeviceID in_id) {
  VxDevice* pPrimary = GetPrimaryDevice();
  if (in_id == 0) return pPrimary;
  VxUInt32 uShareSet = (VxUInt32)(in_id & 0xFFFFFFFFu);
  if (uShareSet == 0) uShareSet = pPrimary ? pPrimary->Settings().audioDeviceShareset : kSystemShareSetID;
  const VxOutputDeviceID id = (in_id & 0xFFFFFFFF00000000ull) | uShareSet;
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i)
    if (s_devices[i]->GetOutputID() == id) return s_devices[i];
  return nullptr;
}

VxDevice* CVxOutputMgr::FindDeviceOfType(VxUniqueID in_shareSet) {
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i)
    if (s_devices[i]->Settings().audioDeviceShareset == in_shareSet) return s_devices[i];
  return nullptr;
}

VxDevice* CVxOutputMgr::GetPluginDevice(VxUInt32 in_uPluginID) {
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i)
    if (s_devices[i]->GetSinkPluginID() == in_uPluginID) return s_devices[i];
  return nullptr;
}

VXRESULT CVxOutputMgr::InitSink(VxDevice*& io_pDevice) {
  if (OfflineRendering::g_bOfflineRenderingEnabled) return io_pDevice->CreateDummy(VxDevice::eDeviceActive);
  for (;;) {
    const VXRESULT eRes = io_pDevice->CreateSink();
    const VxUniqueID shareSet = io_pDevice->Settings().audioDeviceShareset;
    switch (eRes) {
      case VX_Success:
        return VX_Success;
      case VX_InsufficientMemory:
        Report::Post(VX::Monitor::ErrorCode_AudioDeviceInitFailure, VX::Monitor::ErrorLevel_Error,
                     MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, shareSet));
        return VX_InsufficientMemory;
      case VX_DeviceNotCompatible:
        Report::Post(VX::Monitor::ErrorCode_RevertingToDummyAudioDevice, VX::Monitor::ErrorLevel_Message);
        return io_pDevice->CreateDummy(VxDevice::eDeviceActive);
      case VX_DeviceNotFound:
        Report::Post(VX::Monitor::ErrorCode_NoAudioDevice, VX::Monitor::ErrorLevel_Message);
        return io_pDevice->CreateDummy(VxDevice::eDeviceSilent);
      case VX_IDNotFound:
        Report::Post(VX::Monitor::ErrorCode_AudioDeviceShareSetNotFound, VX::Monitor::ErrorLevel_Error,
                     MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, shareSet));
        [[fallthrough]];  // to the default share set
      case VX_NotCompatible:
      case VX_PluginNotRegistered: {
        Report::Post(VX::Monitor::ErrorCode_RevertingToDefaultAudioDevice, VX::Monitor::ErrorLevel_Message);
        if (VxDevice* pSystem = FindDeviceOfType(kSystemShareSetID)) {
          io_pDevice = pSystem;
          return VX_PartialSuccess;
        }
        if (shareSet == kSystemShareSetID) return io_pDevice->CreateDummy(VxDevice::eDeviceSilent);
        VxOutputSettings& settings = io_pDevice->MutableSettings();
        CVxBus::ReplaceTopBusSharesets(shareSet, kSystemShareSetID);
        settings.audioDeviceShareset = kSystemShareSetID;
        ReplaceIDForDefaultDevice(settings.audioDeviceShareset, settings.idDevice);
        io_pDevice->SetOutputID(MakeOutputID(settings));
        break;  // and try again
      }
      default:
        return io_pDevice->CreateDummy(VxDevice::eDeviceSilent);
    }
  }
}

VXRESULT CVxOutputMgr::InitMainDevice(const VxOutputSettings& in_settings) {
  VxOutputSettings settings = in_settings;
  const bool bDefault = settings.idDevice == 0 || settings.audioDeviceShareset == 0;
  if (bDefault) ReplaceIDForDefaultDevice(settings.audioDeviceShareset, settings.idDevice);
  const VxOutputDeviceID id = MakeOutputID(settings);
  VxDevice* pPrimary = GetPrimaryDevice();
  if (pPrimary && pPrimary->GetOutputID() == id && !pPrimary->IsSecondaryOutput()) return VX_Success;
  if (pPrimary) RemoveDevice(pPrimary, !pPrimary->IsSecondaryOutput());
  const VXRESULT eRes = _AddOutputDevice(id, settings, VxListenerSet(), true, bDefault);
  if (eRes == VX_Success) {
    s_bHasMainDevice = true;
    s_uBuffersConsumed = 0;
  }
  return eRes;
}

void CVxOutputMgr::ReplaceIDForDefaultDevice(VxUniqueID& io_shareSet, VxUInt32& io_uDeviceID) {
  io_uDeviceID = 0;
  if (io_shareSet == 0) io_shareSet = kSystemShareSetID;
  // The sink's own default device (or its first one); a sink that lists none (the silent and the
  // system sink) leaves ID 0.
  // Before the engine has started (the silent placeholder, offline tests) no sink is asked.
  if (!VX::SoundEngine::IsInitialized()) return;
  constexpr VxUInt32 kMaxListed = 20;
  VxDeviceDescription list[kMaxListed];
  VxUInt32 uCount = kMaxListed;
  if (VX::SoundEngine::GetDeviceList(io_shareSet, uCount, list) != VX_Success || uCount == 0) return;
  if (uCount > kMaxListed) uCount = kMaxListed;
  const VxDeviceDescription* pChosen = &list[0];
  for (VxUInt32 i = 0; i < uCount; ++i)
    if (list[i].isDefaultDevice) {
      pChosen = &list[i];
      break;
    }
  io_uDeviceID = pChosen->idDevice;
}

VXRESULT CVxOutputMgr::_AddOutputDevice(VxOutputDeviceID in_id, VxOutputSettings& io_settings,
                                        const VxListenerSet& in_listeners, bool in_bPrimary, bool in_bDefault) {
  VxUniqueID shareSet = io_settings.audioDeviceShareset;
  VxUInt32 uDevice = io_settings.idDevice;
  VxDevice* pExisting = GetDevice(shareSet, uDevice, false);
  io_settings.audioDeviceShareset = shareSet;
  io_settings.idDevice = uDevice;
  VXRESULT eRes;
  VxDevice* pDevice = pExisting;
  if (pExisting) {
    eRes = VX_PartialSuccess;
  } else {
    pDevice = VxNew(VxMemID_Processing, VxDevice(io_settings, in_id, in_bPrimary, in_bDefault));
    if (!pDevice) return VX_InsufficientMemory;
    VxDevice* pNew = pDevice;
    eRes = InitSink(pDevice);
    if (eRes == VX_Success) {
      eRes = InitDevice(pNew, in_listeners);
      if (eRes != VX_Success) pDevice = nullptr;
    }
    if (eRes != VX_Success) VxDelete(VxMemID_Processing, pNew);
  }
  if (in_bPrimary && s_eMainDeviceState == eMainDeviceWaiting) {
    VxDevice* pFirst = DeviceAt(0);
    s_eMainDeviceState = eRes == VX_Success && pFirst && pFirst->Settings().audioDeviceShareset == shareSet
                             ? eMainDeviceReady
                             : eMainDeviceFailed;
  }
  if (eRes == VX_Success || eRes == VX_PartialSuccess) {
    if (pDevice && in_listeners.Length() > 0) SetListenersOnDevice(in_listeners, pDevice);
    CVxLEngine::ReevaluateGraph(false);
    if (pDevice) CallSinkCallback(pDevice->Settings(), VX::VxAudioDeviceEvent_Opened, VX_Success);
    return eRes == VX_PartialSuccess && pExisting ? VX_PartialSuccess : VX_Success;
  }
  CallSinkCallback(io_settings, VX::VxAudioDeviceEvent_Opened, eRes);
  return eRes;
}

VXRESULT CVxOutputMgr::InitDevice(VxDevice* in_pDevice, const VxListenerSet& in_listeners) {
  const VXRESULT eAngles = in_pDevice->InitDefaultAngles();
  if (eAngles != VX_Success) {
    VXPLATFORM::OutputDebugMsg("WARNING! Audio device creation failed while setting default speaker angles.\n");
    return eAngles;
  }
  const VxUniqueID shareSet = in_pDevice->Settings().audioDeviceShareset;
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i) {
    VxDevice* pOther = s_devices[i];
    if (pOther->Settings().audioDeviceShareset != shareSet) continue;
    bool bShared = false;
    for (VxUInt32 j = 0; j < in_listeners.Length() && !bShared; ++j) bShared = pOther->Listeners().Exists(in_listeners[j]);
    if ((!pOther->IsMultiInstance() && pOther->Listeners().Length() == 0) || in_listeners.Length() == 0 || bShared) {
      Report::Post(VX::Monitor::ErrorCode_AddOutputNoDistinctListener, VX::Monitor::ErrorLevel_Error,
                   MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, shareSet));
      return VX_NoDistinctListener;
    }
    pOther->SetMultiInstance(true);
    in_pDevice->SetMultiInstance(true);
  }
  VxDevice** ppSlot = in_pDevice->IsPrimary() ? s_devices.Insert(0) : s_devices.AddLast();
  if (!ppSlot) return VX_InsufficientMemory;
  *ppSlot = in_pDevice;
  StartCaptureOnNewDevice(in_pDevice);
  return VX_Success;
}

void CVxOutputMgr::SetListenersOnDevice(const VxListenerSet& in_listeners, VxDevice* in_pDevice) {
  VxListenerSet& set = in_pDevice->MutableListeners();
  set.RemoveAll();
  for (VxUInt32 i = 0; i < in_listeners.Length(); ++i) set.Set(in_listeners[i]);
  for (VxUInt32 i = 0; i < set.Length(); ++i) s_assignedListeners.Set(set[i]);
}

void CVxOutputMgr::UnsetListenersOnDevice(VxDevice* in_pDevice) {
  if (in_pDevice->Listeners().Length() == 0) return;
  in_pDevice->MutableListeners().RemoveAll();
  s_assignedListeners.RemoveAll();
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i)
    for (VxUInt32 j = 0; j < s_devices[i]->Listeners().Length(); ++j) s_assignedListeners.Set(s_devices[i]->Listeners()[j]);
}

void CVxOutputMgr::RemoveDevice(VxDevice* in_pDevice, bool in_bNotify) {
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i) {
    if (s_devices[i] != in_pDevice) continue;
    UnsetListenersOnDevice(in_pDevice);
    if (in_bNotify && in_pDevice->GetSinkPluginID() != VX_SINK_DUMMY_ID)
      CallSinkCallback(in_pDevice->Settings(), VX::VxAudioDeviceEvent_Closed, VX_Success);
    s_devices.Erase(i);
    VxDelete(VxMemID_Processing, in_pDevice);
    CVxLEngine::ReevaluateGraph(false);
    if (s_devices.Length() == 0) FreeSecondaryName();
    return;
  }
}

VXRESULT CVxOutputMgr::AddOutputDevice(const VxOutputSettings& in_settings, const VxListenerSet& in_listeners) {
  VxOutputSettings settings = in_settings;
  const bool bDefault = settings.idDevice == 0 || settings.audioDeviceShareset == 0;
  const VXRESULT eRes = _AddOutputDevice(MakeOutputID(in_settings), settings, in_listeners, false, bDefault);
  if (eRes == VX_PartialSuccess) {
    Report::PostArgs(VX::Monitor::ErrorCode_OutputAlreadyExists, VX::Monitor::ErrorLevel_Error,
                     MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, settings.audioDeviceShareset),
                     (unsigned int)settings.audioDeviceShareset, (unsigned int)settings.idDevice);
    return VX_Success;
  }
  return eRes;
}

VxDevice* CVxOutputMgr::GetDevice(VxUniqueID& io_shareSet, VxUInt32& io_uDeviceID, bool in_bFallback) {
  if (io_shareSet == 0 && io_uDeviceID == 0) return GetPrimaryDevice();
  const bool bDefaultID = io_uDeviceID == 0;
  if (io_shareSet == 0 || io_uDeviceID == 0) ReplaceIDForDefaultDevice(io_shareSet, io_uDeviceID);
  const VxOutputDeviceID id = ((VxOutputDeviceID)io_uDeviceID << 32) | io_shareSet;
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i)
    if (s_devices[i]->GetOutputID() == id) return s_devices[i];
  if (bDefaultID && io_shareSet != 0 && in_bFallback) return FindDeviceOfType(io_shareSet);
  return nullptr;
}

VXRESULT CVxOutputMgr::RemoveOutputDevice(VxOutputDeviceID in_id, bool in_bNotify) {
  VxUniqueID shareSet = (VxUniqueID)(in_id & 0xFFFFFFFFu);
  VxUInt32 uDevice = (VxUInt32)(in_id >> 32);
  VxDevice* pDevice = GetDevice(shareSet, uDevice, true);
  if (!pDevice) return VX_Fail;
  RemoveDevice(pDevice, in_bNotify);
  return VX_Success;
}

VXRESULT CVxOutputMgr::ReplaceDevice(const VxOutputSettings& in_settings, VxOutputDeviceID in_id) {
  VxUniqueID shareSet = (VxUniqueID)(in_id & 0xFFFFFFFFu);
  VxUInt32 uDevice = (VxUInt32)(in_id >> 32);
  VxDevice* pDevice = GetDevice(shareSet, uDevice, true);
  if (!pDevice) {
    Report::PostString(VX::Monitor::ErrorCode_AudioDeviceNotFound, VX::Monitor::ErrorLevel_Error,
                       "VX::SoundEngine::ReplaceOutput");
    return VX_DeviceNotFound;
  }
  VxOutputSettings settings = in_settings;
  const VxUniqueID oldShareSet = pDevice->Settings().audioDeviceShareset;
  VxListenerSet listeners;
  for (VxUInt32 i = 0; i < pDevice->Listeners().Length(); ++i) listeners.Set(pDevice->Listeners()[i]);
  const bool bPrimary = pDevice->IsPrimary();
  const VxOutputDeviceID oldID = pDevice->GetOutputID();
  // The top busses follow the new share set; a new share set of 0 keeps the old one.
  if (settings.audioDeviceShareset != 0)
    CVxBus::ReplaceTopBusSharesets(oldShareSet, settings.audioDeviceShareset);
  else
    settings.audioDeviceShareset = oldShareSet;
  CVxLEngine::ReevaluateGraph(true);
  if (RemoveOutputDevice(oldID, true) != VX_Success)
    Report::Post(VX::Monitor::ErrorCode_AudioDeviceRemoveFailure, VX::Monitor::ErrorLevel_Error,
                 MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, settings.audioDeviceShareset));
  // The primary's new settings are the engine's main output settings from now on.
  if (bPrimary) g_settings.mainOutputSettings = settings;
  bool bDefault = false;
  if (settings.idDevice == 0) {
    ReplaceIDForDefaultDevice(settings.audioDeviceShareset, settings.idDevice);
    bDefault = true;
  }
  VXRESULT eRes = _AddOutputDevice(MakeOutputID(settings), settings, listeners, bPrimary, bDefault);
  listeners.Term();
  if (eRes == VX_PartialSuccess) eRes = VX_Success;
  return eRes;
}

VXRESULT CVxOutputMgr::StartOutputCapture(const char* in_pszFileName) {
  if (!in_pszFileName) return VX_InvalidParameter;
  if (s_pszSecondaryName || !MainDeviceInitialized()) return VX_Success;  // running already, or no main device
  const size_t uLen = strlen(in_pszFileName);
  if (uLen == 0) return VX_Success;
  char* pszSecondary = static_cast<char*>(VxAlloc(VxMemID_Object, uLen + 2));
  if (!pszSecondary) return VX_InsufficientMemory;
  // The digit goes before the extension (in front of a name without one).
  size_t uPos = uLen - 1;
  while (uPos > 0 && in_pszFileName[uPos] != '.') --uPos;
  memcpy(pszSecondary, in_pszFileName, uPos);
  pszSecondary[uPos] = '0';
  memcpy(pszSecondary + uPos + 1, in_pszFileName + uPos, uLen - uPos + 1);
  s_pszSecondaryName = pszSecondary;
  s_uDigitPos = (VxUInt32)uPos;
  const size_t uKeep = uLen < sizeof(s_szCaptureFile) - 1 ? uLen : sizeof(s_szCaptureFile) - 1;
  memcpy(s_szCaptureFile, in_pszFileName, uKeep);
  s_szCaptureFile[uKeep] = 0;
  s_uCaptureMarkers = 0;
  VxDevice* pPrimary = GetPrimaryDevice();
  for (VxUInt32 i = 0; VxDevice* pDevice = DeviceAt(i); ++i) {
    if (pPrimary && pDevice->GetOutputID() == pPrimary->GetOutputID())
      pDevice->StartOutputCapture(in_pszFileName);
    else
      StartCaptureOnNewDevice(pDevice);
  }
  return VX_Success;
}

void CVxOutputMgr::StartCaptureOnNewDevice(VxDevice* in_pDevice) {
  if (!s_pszSecondaryName || !in_pDevice) return;
  ++s_pszSecondaryName[s_uDigitPos];
  in_pDevice->StartOutputCapture(s_pszSecondaryName);
}

void CVxOutputMgr::FreeSecondaryName() {
  if (s_pszSecondaryName) VxFree(VxMemID_Object, s_pszSecondaryName);
  s_pszSecondaryName = nullptr;
}

VXRESULT CVxOutputMgr::StopOutputCapture() {
  const bool bWas = s_pszSecondaryName != nullptr;
  for (VxUInt32 i = 0; VxDevice* pDevice = DeviceAt(i); ++i) pDevice->StopOutputCapture();
  FreeSecondaryName();
  return bWas ? VX_Success : VX_Fail;
}

VXRESULT CVxOutputMgr::AddOutputCaptureMarker(const void* in_pData, VxUInt32 in_uSize) {
  if (!in_pData || in_uSize == 0) return VX_InvalidParameter;
  if (!s_pszSecondaryName) return VX_Fail;
  // The text comes as the command's heap copy. It is passed as it is when it ends with its zero;
  // otherwise a heap copy one byte longer adds the zero. Never a copy on the audio thread's stack:
  // the game chooses the size.
  const char* pszText = static_cast<const char*>(in_pData);
  char* pszOwned = nullptr;
  VxUInt32 uSize = in_uSize;
  if (pszText[in_uSize - 1] != 0) {
    pszOwned = static_cast<char*>(VxAlloc(VxMemID_Object, (size_t)in_uSize + 1));
    if (!pszOwned) return VX_InsufficientMemory;
    memcpy(pszOwned, pszText, in_uSize);
    pszOwned[in_uSize] = 0;
    pszText = pszOwned;
    uSize = in_uSize + 1;
  }
  for (VxUInt32 i = 0; VxDevice* pDevice = DeviceAt(i); ++i) pDevice->AddOutputCaptureMarker(pszText, uSize);
  if (pszOwned) VxFree(VxMemID_Object, pszOwned);
  ++s_uCaptureMarkers;
  return VX_Success;
}

VxDevice* CVxOutputMgr::DeviceAt(VxUInt32 in_uIndex) {
  return in_uIndex < s_devices.Length() ? s_devices[in_uIndex] : nullptr;
}

VxDevice* CVxOutputMgr::FindDevice(const VX::CVxBusCtx& in_busCtx) {
  if (!in_busCtx.HasBus()) {
    if (in_busCtx.DeviceID() != 0)
      if (VxDevice* pDevice = GetDevice(in_busCtx.DeviceID())) return pDevice;
    return GetPrimaryDevice();
  }
  const VxGameObjectID obj = in_busCtx.GameObjectID();
  // A bus that names its device share set goes to a device of that share set: one whose listener
  // set holds the game object, or a single-instance one without listeners when no device claims
  // the game object.
  const VxUniqueID shareSet = in_busCtx.GetBus()->GetDeviceShareset();
  if (shareSet != 0xFFFFFFFFu) {
    bool bClaimed = false;
    for (VxUInt32 i = 0; i < s_devices.Length() && !bClaimed; ++i) bClaimed = s_devices[i]->Listeners().Exists(obj);
    for (VxUInt32 i = 0; i < s_devices.Length(); ++i) {
      VxDevice* pDevice = s_devices[i];
      if (pDevice->Settings().audioDeviceShareset != shareSet) continue;
      if (pDevice->Listeners().Exists(obj)) return pDevice;
      if (!bClaimed && !pDevice->IsMultiInstance() && pDevice->Listeners().IsEmpty()) return pDevice;
    }
    // No device of that share set takes it: the rule below keeps it audible.
  }
  // A secondary device renders for the game objects of its listener set; the others go to the
  // primary.
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i)
    if (!s_devices[i]->IsPrimary() && s_devices[i]->Listeners().Exists(obj)) return s_devices[i];
  return GetPrimaryDevice();
}

VxDevice* CVxOutputMgr::CanConnectToDevice(const VX::CVxBusCtx& in_busCtx) {
  VxDevice* pDevice = FindDevice(in_busCtx);
  return pDevice && pDevice->GetSpeakerConfig().IsValid() ? pDevice : nullptr;
}

void CVxOutputMgr::EndOfFrame() {
  for (VxUInt32 i = 0; VxDevice* pDevice = DeviceAt(i); ++i) pDevice->FrameEnd();
  s_masterVolume.fPrev = s_masterVolume.fNext;
}
