// The output manager's device list and output capture state.
#include <cstring>

#include "base/VxArray.h"
#include "memory/VxMemoryMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "bus/VxBusCtx.h"

namespace {
// The primary device lives for the process; secondaries are allocated per AddOutputDevice.
VxDevice s_primary;
VxArray<VxDevice*, VxDevice*, VxArrayAllocatorNoAlign<VxMemID_Processing>> s_secondaries;
}  // namespace

char* CVxOutputMgr::s_pszSecondaryName = nullptr;
VxUInt32 CVxOutputMgr::s_uDigitPos = 0;
char CVxOutputMgr::s_szCaptureFile[260] = {0};
VxUInt32 CVxOutputMgr::s_uCaptureMarkers = 0;

void CVxOutputMgr::OpenPrimaryDevice(const VxOutputSettings& in_settings) { s_primary.Open(in_settings, nullptr); }

void CVxOutputMgr::TermDevices() {
  for (VxUInt32 i = 0; i < s_secondaries.Length(); ++i) VxDelete(VxMemID_Processing, s_secondaries[i]);
  s_secondaries.Term();
  s_primary.Term();
  s_primary.Open(VxOutputSettings(), nullptr);
  FreeSecondaryName();
  s_szCaptureFile[0] = 0;
  s_uCaptureMarkers = 0;
}

VxDevice* CVxOutputMgr::GetPrimaryDevice() { return s_bHasMainDevice ? &s_primary : nullptr; }

VxUInt32 CVxOutputMgr::NumDevices() { return (s_bHasMainDevice ? 1u : 0u) + s_secondaries.Length(); }

VxDevice* CVxOutputMgr::GetDevice(VxOutputDeviceID in_id) {
  if (in_id == 0) return GetPrimaryDevice();
  VxUInt32 uShareSet = (VxUInt32)(in_id & 0xFFFFFFFFu);
  if (uShareSet == 0) uShareSet = s_primary.Settings().audioDeviceShareset;
  const VxOutputDeviceID id = (in_id & 0xFFFFFFFF00000000ull) | uShareSet;
  if (s_bHasMainDevice && s_primary.GetOutputID() == id) return &s_primary;
  for (VxUInt32 i = 0; i < s_secondaries.Length(); ++i)
    if (s_secondaries[i]->GetOutputID() == id) return s_secondaries[i];
  return nullptr;
}

VXRESULT CVxOutputMgr::AddOutputDevice(const VxOutputSettings& in_settings, const VxListenerSet& in_listeners) {
  const VxOutputDeviceID id = ((VxOutputDeviceID)in_settings.idDevice << 32) | in_settings.audioDeviceShareset;
  if (GetDevice(id)) return VX_Fail;  // that output is open already (or it is the primary's)
  VxDevice* pDevice = VxNew(VxMemID_Processing, VxDevice());
  if (!pDevice) return VX_InsufficientMemory;
  VXRESULT eRes = pDevice->Open(in_settings, &in_listeners);
  if (eRes == VX_Success && !s_secondaries.AddLast(pDevice)) eRes = VX_InsufficientMemory;
  if (eRes != VX_Success) {
    VxDelete(VxMemID_Processing, pDevice);
    return eRes;
  }
  StartCaptureOnNewDevice(pDevice);
  return eRes;
}

VXRESULT CVxOutputMgr::RemoveOutputDevice(VxOutputDeviceID in_id, bool) {
  VxDevice* pDevice = GetDevice(in_id);
  for (VxUInt32 i = 0; i < s_secondaries.Length(); ++i) {
    if (s_secondaries[i] == pDevice) {
      VxDelete(VxMemID_Processing, pDevice);
      s_secondaries.Erase(i);
      if (NumDevices() == 0) FreeSecondaryName();
      return VX_Success;
    }
  }
  return VX_IDNotFound;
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
  if (s_bHasMainDevice) {
    if (in_uIndex == 0) return &s_primary;
    --in_uIndex;
  }
  return in_uIndex < s_secondaries.Length() ? s_secondaries[in_uIndex] : nullptr;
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
  for (VxUInt32 i = 0; i < s_secondaries.Length(); ++i)
    if (s_secondaries[i]->Listeners().Exists(obj)) return s_secondaries[i];
  return GetPrimaryDevice();
}

VxDevice* CVxOutputMgr::CanConnectToDevice(const VX::CVxBusCtx& in_busCtx) {
  VxDevice* pDevice = FindDevice(in_busCtx);
  return pDevice && pDevice->GetSpeakerConfig().IsValid() ? pDevice : nullptr;
}

void CVxOutputMgr::EndOfFrame() {
  for (VxUInt32 i = 0; VxDevice* pDevice = DeviceAt(i); ++i) pDevice->FrameEnd();
}
