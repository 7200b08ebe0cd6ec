#include "soundengine/VxSoundEngineOutputs.h"

#include <cstring>

#include "base/VxMath.h"
#include "bus/VxBus.h"
#include "hierarchy/VxIndexable.h"
#include "jobs/VxGlobalLock.h"
#include "soundengine/VxNarrowedName.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxCallFrame.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace {

using CallFrame::CheckInit;

constexpr VxUInt32 kOperationSet = 0;

// Why a bus cannot take a device: not a bus of the index, or not a top-level bus.
enum class BusCheck { Ok, NotFound, Child };
BusCheck CheckTopBus(VxUniqueID in_idBus) {
  CVxBus* pBus = g_pIndex ? static_cast<CVxBus*>(g_pIndex->GetBusses().AddRefIndexable(in_idBus)) : nullptr;
  if (!pBus) return BusCheck::NotFound;
  const bool bTop = pBus->ParentBus() == nullptr;
  pBus->Release();
  return bTop ? BusCheck::Ok : BusCheck::Child;
}

// An audio-device share set of the index.
bool AudioDeviceKnown(VxUniqueID in_shareSet) {
  CVxIndexable* p = g_pIndex ? g_pIndex->GetFxAudioDevice().AddRefIndexable(in_shareSet) : nullptr;
  if (p) p->Release();
  return p != nullptr;
}

// A non-zero share set must be an audio-device share set of the index: else code 126 (with the
// share set as the audio node) and false.
bool ShareSetKnown(VxUniqueID in_shareSet) {
  if (in_shareSet == 0 || AudioDeviceKnown(in_shareSet)) return true;
  Report::Post(ErrorCode_AudioDeviceShareSetNotFound, ErrorLevel_Error, MsgContext(0, VX_INVALID_GAME_OBJECT, in_shareSet));
  return false;
}

VXRESULT QueueBusDevice(VxUniqueID in_idBus, VxUniqueID in_idDevice) {
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_SetBusDevice, VxQueuedMsg::Sizeof_SetBusDevice(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_SetBusDevice* pl = pMsg->Payload<VxQueuedMsg_SetBusDevice>();
  pl->idBus = in_idBus;
  pl->idDevice = in_idDevice;
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

// The capture calls' checks before the lock: a running engine and a callback.
bool CaptureArgsOk(VxCaptureCallbackFunc in_pfn, const char* in_pszShort, const char* in_pszQualified, VXRESULT& out_eRes) {
  out_eRes = VX_Success;
  if (!CheckInit(in_pszShort)) {
    out_eRes = VX_NotInitialized;
  } else if (!in_pfn) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_pfnCallback", in_pszQualified);
    out_eRes = VX_InvalidParameter;
  }
  return out_eRes == VX_Success;
}

// The active device of an output ID (0: the main one), under the caller's global lock; else code
// 78 and null.
VxDevice* ActiveDevice(VxOutputDeviceID in_idOutput, const char* in_pszQualified, VXRESULT& out_eRes) {
  VxDevice* pDevice = CVxOutputMgr::GetDevice(in_idOutput);
  if (!pDevice) {
    Report::PostString(ErrorCode_AudioDeviceNotFound, ErrorLevel_Error, in_pszQualified);
    out_eRes = VX_DeviceNotFound;
  }
  return pDevice;
}

}  // namespace

VXRESULT AddOutput(const VxOutputSettings& in_settings, VxOutputDeviceID* out_pDeviceID, const VxGameObjectID* in_pListeners,
                   VxUInt32 in_uNumListeners) {
  if (!CheckInit("VX::SoundEngine::AddOutput")) return VX_NotInitialized;
  if (in_pListeners && in_uNumListeners == 0) {
    Report::Post(ErrorCode_AddOutputListenerIdWithZeroListeners, ErrorLevel_Error);
    return VX_InvalidParameter;
  }
  if (!ShareSetKnown(in_settings.audioDeviceShareset)) return VX_IDNotFound;
  if (out_pDeviceID) *out_pDeviceID = MakeOutputDeviceID(in_settings.audioDeviceShareset, in_settings.idDevice);
  const VxUInt32 uListeners = in_pListeners ? in_uNumListeners : 0;
  // Counted in 64 bits so that a huge count cannot wrap to a small record.
  const VxUInt64 uSize = (VxUInt64)VxQueuedMsg::Sizeof_AddOutput(0) + 8ull * uListeners;
  const VxUInt32 uMax = g_pAudioMgr->GetMaximumMsgSize();
  if (uSize > uMax) {
    Report::PostArgs(ErrorCode_SoundEngineTooManyGameObjects, ErrorLevel_Error, MsgContext(), "VX::SoundEngine::AddOutput()",
                     (unsigned int)uListeners, (unsigned int)(uMax / VxQueuedMsg::Sizeof_AddOutput(1)));
    return VX_InvalidParameter;
  }
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_AddOutput, (VxUInt32)uSize, &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_AddOutput* pl = pMsg->Payload<VxQueuedMsg_AddOutput>();
  std::memcpy(pl->settings, &in_settings, sizeof(pl->settings));
  pl->eOperation = kOperationSet;
  pl->uNumListeners = uListeners;
  if (uListeners) std::memcpy(pl + 1, in_pListeners, sizeof(VxGameObjectID) * uListeners);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT RemoveOutput(VxOutputDeviceID in_idOutput) {
  if (!CheckInit("RemoveOutput")) return VX_NotInitialized;
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_RemoveOutput, VxQueuedMsg::Sizeof_RemoveOutput(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VX_STORE_FIELD(pMsg->Payload<VxQueuedMsg_RemoveOutput>()->idDevice, in_idOutput);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT ReplaceOutput(const VxOutputSettings& in_settings, VxOutputDeviceID in_idOutput, VxOutputDeviceID* out_pNewDeviceID) {
  if (!CheckInit("ReplaceOutput")) return VX_NotInitialized;
  if (!ShareSetKnown(in_settings.audioDeviceShareset)) return VX_IDNotFound;
  if (out_pNewDeviceID) *out_pNewDeviceID = MakeOutputDeviceID(in_settings.audioDeviceShareset, in_settings.idDevice);
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_ReplaceOutput, VxQueuedMsg::Sizeof_ReplaceOutput(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_ReplaceOutput* pl = pMsg->Payload<VxQueuedMsg_ReplaceOutput>();
  std::memcpy(pl->settings, &in_settings, sizeof(pl->settings));
  VX_STORE_FIELD(pl->idDevice, in_idOutput);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SetOutputVolume(VxOutputDeviceID in_idOutput, VxReal32 in_fVolume) {
  if (!CheckInit("SetOutputVolume")) return VX_NotInitialized;
  if (!VxMath::IsValidFloatInput(in_fVolume))
    return CallFrame::RefuseFloat("in_fVolume", "VX::SoundEngine::SetOutputVolume");
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_SetOutputVolume, VxQueuedMsg::Sizeof_SetOutputVolume(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_SetOutputVolume* pl = pMsg->Payload<VxQueuedMsg_SetOutputVolume>();
  VX_STORE_FIELD(pl->idDevice, in_idOutput);
  pl->fVolume = in_fVolume;
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SetBusDevice(VxUniqueID in_idBus, VxUniqueID in_idDevice) {
  static const char* const kCall = "VX::SoundEngine::SetBusDevice";
  if (!CheckInit("SetBusDevice")) return VX_NotInitialized;
  const MsgContext busCtx(0, VX_INVALID_GAME_OBJECT, in_idBus, true);
  switch (CheckTopBus(in_idBus)) {
    case BusCheck::NotFound:
      Report::PostString(ErrorCode_BusNotFound, ErrorLevel_Error, kCall, busCtx);
      return VX_IDNotFound;
    case BusCheck::Child:
      Report::PostString(ErrorCode_SoundEngineCantCallOnChildBus, ErrorLevel_Error, kCall, busCtx);
      return VX_InvalidParameter;
    case BusCheck::Ok:
      break;
  }
  if (!AudioDeviceKnown(in_idDevice)) {
    Report::Post(ErrorCode_AudioDeviceShareSetNotFound, ErrorLevel_Error, MsgContext(0, VX_INVALID_GAME_OBJECT, in_idDevice));
    return VX_IDNotFound;
  }
  return QueueBusDevice(in_idBus, in_idDevice);
}

VXRESULT SetBusDevice(const char* in_pszBusName, const char* in_pszDeviceName) {
  if (!CheckInit("SetBusDevice")) return VX_NotInitialized;
  const VxUniqueID idBus = GetIDFromString(in_pszBusName);
  const VxUniqueID idDevice = GetIDFromString(in_pszDeviceName);
  switch (CheckTopBus(idBus)) {
    case BusCheck::NotFound:
      Report::PostString(ErrorCode_BusNotFoundByName, ErrorLevel_Error, in_pszBusName ? in_pszBusName : "");
      return VX_IDNotFound;
    case BusCheck::Child:
      Report::PostString(ErrorCode_SoundEngineCantCallOnChildBus, ErrorLevel_Error, "VX::SoundEngine::SetBusDevice");
      return VX_InvalidParameter;
    case BusCheck::Ok:
      break;
  }
  if (!AudioDeviceKnown(idDevice)) {
    Report::PostString(ErrorCode_AudioDeviceShareSetNotFoundByName, ErrorLevel_Error, in_pszDeviceName ? in_pszDeviceName : "");
    return VX_IDNotFound;
  }
  return QueueBusDevice(idBus, idDevice);
}

VXRESULT SetBusDevice(const wchar_t* in_pszBusName, const wchar_t* in_pszDeviceName) {
  const NarrowedName bus(in_pszBusName), device(in_pszDeviceName);
  return SetBusDevice(bus.Get(), device.Get());
}

VxOutputDeviceID GetOutputID(VxUniqueID in_idShareSet, VxUInt32 in_idDevice) {
  VxOutputDeviceID id = MakeOutputDeviceID(in_idShareSet, in_idDevice);
  if (IsInitialized() && (in_idShareSet == 0 || in_idDevice == 0)) {
    CVxFunctionCritical globalLock;
    VxUniqueID shareSet = in_idShareSet;
    VxUInt32 idDevice = in_idDevice;
    if (VxDevice* pDevice = CVxOutputMgr::GetDevice(shareSet, idDevice, true)) id = pDevice->GetOutputID();
  }
  return id;
}

VxOutputDeviceID GetOutputID(const char* in_pszShareSet, VxUInt32 in_idDevice) {
  return GetOutputID(GetIDFromString(in_pszShareSet), in_idDevice);
}

VxOutputDeviceID GetOutputID(const wchar_t* in_pszShareSet, VxUInt32 in_idDevice) {
  return GetOutputID(GetIDFromString(in_pszShareSet), in_idDevice);
}

VXRESULT RegisterCaptureCallback(VxCaptureCallbackFunc in_pfn, VxOutputDeviceID in_idOutput, void* in_pCookie) {
  static const char* const kCall = "VX::SoundEngine::RegisterCaptureCallback";
  VXRESULT eRes;
  if (!CaptureArgsOk(in_pfn, "RegisterCaptureCallback", kCall, eRes)) return eRes;
  // The device list and its capture records change only under the global lock; the audio thread
  // walks the records while it holds it.
  CVxFunctionCritical globalLock;
  VxDevice* pDevice = ActiveDevice(in_idOutput, kCall, eRes);
  if (!pDevice) return eRes;
  if (pDevice->FindCaptureCallbackFunc(in_pfn, in_pCookie)) return VX_Success;
  VxDevice::MemoryCaptureCallbackStruct* pRecord = pDevice->AllocMemoryCaptureCallbackStruct(in_pfn, in_pCookie);
  if (!pRecord) return VX_InsufficientMemory;
  return pDevice->AddCaptureCallbackStruct(pRecord);
}

VXRESULT UnregisterCaptureCallback(VxCaptureCallbackFunc in_pfn, VxOutputDeviceID in_idOutput, void* in_pCookie) {
  static const char* const kCall = "VX::SoundEngine::UnregisterCaptureCallback";
  VXRESULT eRes;
  if (!CaptureArgsOk(in_pfn, "UnregisterCaptureCallback", kCall, eRes)) return eRes;
  CVxFunctionCritical globalLock;
  VxDevice* pDevice = ActiveDevice(in_idOutput, kCall, eRes);
  if (!pDevice) return eRes;
  pDevice->RemoveCaptureCallbackFunc(in_pfn, in_pCookie);
  return VX_Success;
}

}  // namespace SoundEngine
}  // namespace VX
