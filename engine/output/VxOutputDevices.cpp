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

bool CVxOutputMgr::s_bCapturing = false;
char CVxOutputMgr::s_szCaptureFile[260] = {0};
VxUInt32 CVxOutputMgr::s_uCaptureMarkers = 0;

void CVxOutputMgr::OpenPrimaryDevice(const VxOutputSettings& in_settings) { s_primary.Open(in_settings, nullptr); }

void CVxOutputMgr::TermDevices() {
  for (VxUInt32 i = 0; i < s_secondaries.Length(); ++i) VxDelete(VxMemID_Processing, s_secondaries[i]);
  s_secondaries.Term();
  s_primary.Term();
  s_primary.Open(VxOutputSettings(), nullptr);
  s_bCapturing = false;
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
  if (eRes != VX_Success) VxDelete(VxMemID_Processing, pDevice);
  return eRes;
}

VXRESULT CVxOutputMgr::RemoveOutputDevice(VxOutputDeviceID in_id, bool) {
  VxDevice* pDevice = GetDevice(in_id);
  for (VxUInt32 i = 0; i < s_secondaries.Length(); ++i) {
    if (s_secondaries[i] == pDevice) {
      VxDelete(VxMemID_Processing, pDevice);
      s_secondaries.Erase(i);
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
  const size_t uLen = strnlen(in_pszFileName, sizeof(s_szCaptureFile) - 1);
  memcpy(s_szCaptureFile, in_pszFileName, uLen);
  s_szCaptureFile[uLen] = 0;
  s_bCapturing = true;
  s_uCaptureMarkers = 0;
  return VX_Success;
}

VXRESULT CVxOutputMgr::StopOutputCapture() {
  const bool bWas = s_bCapturing;
  s_bCapturing = false;
  return bWas ? VX_Success : VX_Fail;
}

VXRESULT CVxOutputMgr::AddOutputCaptureMarker(const void*, VxUInt32) {
  if (!s_bCapturing) return VX_Fail;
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
