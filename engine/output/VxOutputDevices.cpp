// The output manager's device list and output capture state.
#include <cstring>

#include "base/VxArray.h"
#include "memory/VxMemoryMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "bus/VxBusCtx.h"
#include "base/VxPlatform.h"
#include "monitor/VxMonitorErrorCodes.h"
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
        settings.audioDeviceShareset = kSystemShareSetID;
        // No sink of this build lists devices: the default device keeps ID 0.
        settings.idDevice = 0;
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
  if (settings.audioDeviceShareset == 0) settings.audioDeviceShareset = kSystemShareSetID;
  const VxOutputDeviceID id = MakeOutputID(settings);
  VxDevice* pPrimary = GetPrimaryDevice();
  if (pPrimary && pPrimary->GetOutputID() == id && !pPrimary->IsSecondaryOutput()) {
    s_bHasMainDevice = true;
    return VX_Success;
  }
  if (pPrimary) RemoveDevice(pPrimary, !pPrimary->IsSecondaryOutput());
  VxDevice* pDevice = VxNew(VxMemID_Processing, VxDevice(settings, id, true, bDefault));
  if (!pDevice) return VX_InsufficientMemory;
  VxDevice* pSinkDevice = pDevice;
  VXRESULT eRes = InitSink(pSinkDevice);
  if (eRes == VX_Success) eRes = InitDevice(pDevice);
  if (pSinkDevice != pDevice || eRes != VX_Success) {
    VxDelete(VxMemID_Processing, pDevice);
    pDevice = nullptr;
  }
  if (eRes == VX_PartialSuccess) {
    // The "System" device already runs: it becomes the main device.
    pSinkDevice->SetPrimary(true);
    for (VxUInt32 i = 0; i < s_devices.Length(); ++i)
      if (s_devices[i] == pSinkDevice) s_devices.Erase(i);
    VxDevice** ppSlot = s_devices.Insert(0);
    if (!ppSlot) return VX_InsufficientMemory;
    *ppSlot = pSinkDevice;
    eRes = VX_Success;
  }
  if (eRes == VX_Success) {
    s_bHasMainDevice = true;
    s_bSilent = false;
    s_uBuffersConsumed = 0;
    CallSinkCallback(GetPrimaryDevice()->Settings(), VX::VxAudioDeviceEvent_Opened, VX_Success);
  } else {
    CallSinkCallback(settings, VX::VxAudioDeviceEvent_Opened, eRes);
  }
  return eRes;
}

VXRESULT CVxOutputMgr::InitDevice(VxDevice* in_pDevice) {
  const VXRESULT eAngles = in_pDevice->InitDefaultAngles();
  if (eAngles != VX_Success) {
    VXPLATFORM::OutputDebugMsg("WARNING! Audio device creation failed while setting default speaker angles.\n");
    return eAngles;
  }
  VxDevice** ppSlot = in_pDevice->IsPrimary() ? s_devices.Insert(0) : s_devices.AddLast();
  if (!ppSlot) return VX_InsufficientMemory;
  *ppSlot = in_pDevice;
  StartCaptureOnNewDevice(in_pDevice);
  return VX_Success;
}

void CVxOutputMgr::RemoveDevice(VxDevice* in_pDevice, bool in_bNotify) {
  for (VxUInt32 i = 0; i < s_devices.Length(); ++i) {
    if (s_devices[i] != in_pDevice) continue;
    if (in_bNotify && in_pDevice->GetSinkPluginID() != VX_SINK_DUMMY_ID)
      CallSinkCallback(in_pDevice->Settings(), VX::VxAudioDeviceEvent_Closed, VX_Success);
    s_devices.Erase(i);
    VxDelete(VxMemID_Processing, in_pDevice);
    if (s_devices.Length() == 0) FreeSecondaryName();
    return;
  }
}

VXRESULT CVxOutputMgr::AddOutputDevice(const VxOutputSettings& in_settings, const VxListenerSet& in_listeners) {
  const VxOutputDeviceID id = MakeOutputID(in_settings);
  if (GetDevice(id)) return VX_Fail;  // that output is open already (or it is the primary's)
  const bool bDefault = in_settings.idDevice == 0 || in_settings.audioDeviceShareset == 0;
  VxDevice* pDevice = VxNew(VxMemID_Processing, VxDevice(in_settings, id, false, bDefault));
  if (!pDevice) return VX_InsufficientMemory;
  VXRESULT eRes = pDevice->Open(in_settings, &in_listeners);
  VxDevice* pSinkDevice = pDevice;
  if (eRes == VX_Success) eRes = InitSink(pSinkDevice);
  if (eRes == VX_Success) eRes = InitDevice(pDevice);
  if (eRes != VX_Success || pSinkDevice != pDevice) {
    VxDelete(VxMemID_Processing, pDevice);
    return eRes == VX_PartialSuccess ? VX_Success : eRes;
  }
  return eRes;
}

VXRESULT CVxOutputMgr::RemoveOutputDevice(VxOutputDeviceID in_id, bool in_bNotify) {
  VxDevice* pDevice = GetDevice(in_id);
  if (!pDevice || pDevice->IsPrimary()) return VX_IDNotFound;
  RemoveDevice(pDevice, in_bNotify);
  return VX_Success;
}

VXRESULT CVxOutputMgr::ReplaceDevice(const VxOutputSettings& in_settings, VxOutputDeviceID in_id) {
  VxDevice* pDevice = GetDevice(in_id);
  if (!pDevice) return VX_IDNotFound;
  // The device renders for the same listeners under its new settings.
  VxListenerSet listeners;
  VXRESULT eRes = VX_Success;
  for (VxUInt32 i = 0; i < pDevice->Listeners().Length() && eRes == VX_Success; ++i)
    if (!listeners.Set(pDevice->Listeners()[i])) eRes = VX_InsufficientMemory;
  if (eRes == VX_Success) eRes = pDevice->Open(in_settings, &listeners);
  listeners.Term();
  if (eRes == VX_Success) {
    pDevice->SetOutputID(MakeOutputID(in_settings));
    VxDevice* pSinkDevice = pDevice;
    eRes = InitSink(pSinkDevice);
    if (eRes == VX_PartialSuccess) eRes = pDevice->CreateDummy(VxDevice::eDeviceActive);
  }
  return eRes;
}

VXRESULT CVxOutputMgr::StartOutputCapture(const char* in_pszFileName) {
  if (!in_pszFileName) return VX_InvalidParameter;
  if (s_pszSecondaryName || !s_bHasMainDevice) return VX_Success;  // running already, or no device yet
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
