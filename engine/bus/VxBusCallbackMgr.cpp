#include "bus/VxBusCallbackMgr.h"

#include "base/VxAssert.h"
#include "bus/VxBus.h"
#include "jobs/VxGlobalLock.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxOutputRecords.h"
#include "soundengine/VxSoundEngineLimits.h"
#include "soundengine/VxSoundEngine.h"

CVxBusCallbackMgr* g_pBusCallbackMgr = nullptr;

namespace {
// Depth of this thread's calls into game callbacks of the manager.
thread_local VxUInt32 t_uInCallback = 0;
struct InCallback {
  InCallback() { ++t_uInCallback; }
  ~InCallback() { --t_uInCallback; }
};

bool BusIsLoaded(VxUniqueID in_busID) {
  CVxParameterNodeBase* p = CVxParameterNodeBase::GetNodePtrAndAddRef(in_busID, CVxParameterNodeBase::NodeType_Bus);
  if (!p) return false;
  p->Release();
  return true;
}
}  // namespace

void CVxBusCallbackMgr::Term() {
  VxAutoLock<CVxLock> lock(m_lock);
  m_volumeCallbacks.Term();
  m_meteringCallbacks.Term();
  m_deviceCallbacks.Term();
  m_deferred.Term();
}

bool CVxBusCallbackMgr::Defer(Kind in_eKind, VxUInt64 in_id, void* in_pfn, VxMeteringFlags in_eFlags, void* in_pCookie) {
  VxAutoLock<CVxLock> lock(m_lock);
  return m_deferred.AddLast(Deferred{in_eKind, in_id, in_pfn, in_eFlags, in_pCookie}) != nullptr;
}

VXRESULT CVxBusCallbackMgr::StoreVolume(VxUniqueID in_busID, VxBusVolumeCallbackFunc in_pfn, void* in_pCookie) {
  VxAutoLock<CVxLock> lock(m_lock);
  if (!in_pfn) {
    m_volumeCallbacks.Unset(in_busID);
    return VX_Success;
  }
  return m_volumeCallbacks.Set(in_busID, BusCallbackInfo{in_pfn, in_pCookie}) ? VX_Success : VX_InsufficientMemory;
}

VXRESULT CVxBusCallbackMgr::StoreMetering(VxUniqueID in_busID, VxBusMeteringCallbackFunc in_pfn, VxMeteringFlags in_eFlags,
                                          void* in_pCookie) {
  VxAutoLock<CVxLock> lock(m_lock);
  if (!in_pfn) {
    m_meteringCallbacks.Unset(in_busID);
    return VX_Success;
  }
  return m_meteringCallbacks.Set(in_busID, MeterCallbackInfo<VxBusMeteringCallbackFunc>{in_pfn, in_eFlags, in_pCookie})
             ? VX_Success
             : VX_InsufficientMemory;
}

VXRESULT CVxBusCallbackMgr::StoreDevice(VxOutputDeviceID in_id, VxOutputDeviceMeteringCallbackFunc in_pfn,
                                        VxMeteringFlags in_eFlags, void* in_pCookie) {
  VxAutoLock<CVxLock> lock(m_lock);
  if (!in_pfn) {
    m_deviceCallbacks.Unset(in_id);
    return VX_Success;
  }
  return m_deviceCallbacks.Set(in_id, MeterCallbackInfo<VxOutputDeviceMeteringCallbackFunc>{in_pfn, in_eFlags, in_pCookie})
             ? VX_Success
             : VX_InsufficientMemory;
}

VXRESULT CVxBusCallbackMgr::SetVolumeCallback(VxUniqueID in_busID, VxBusVolumeCallbackFunc in_pfn, void* in_pCookie) {
  if (!BusIsLoaded(in_busID)) return VX_IDNotFound;
  if (t_uInCallback) return Defer(Kind_Volume, in_busID, (void*)in_pfn, VxMeteringFlags_None, in_pCookie) ? VX_Success : VX_InsufficientMemory;
  const VXRESULT eRes = StoreVolume(in_busID, in_pfn, in_pCookie);
  if (eRes != VX_Success) return eRes;
  CVxFunctionCritical globalLock;
  CVxLEngine::EnableVolumeCallback(in_busID, in_pfn != nullptr);
  return VX_Success;
}

VXRESULT CVxBusCallbackMgr::SetMeteringCallback(VxUniqueID in_busID, VxBusMeteringCallbackFunc in_pfn,
                                                VxMeteringFlags in_eFlags, void* in_pCookie) {
  if (!BusIsLoaded(in_busID)) return VX_IDNotFound;
  if (t_uInCallback)
    return Defer(Kind_Metering, in_busID, (void*)in_pfn, in_eFlags, in_pCookie) ? VX_Success : VX_InsufficientMemory;
  const VXRESULT eRes = StoreMetering(in_busID, in_pfn, in_eFlags, in_pCookie);
  if (eRes != VX_Success) return eRes;
  CVxFunctionCritical globalLock;
  CVxLEngine::EnableMeteringCallback(in_busID, in_pfn ? in_eFlags : VxMeteringFlags_None);
  return VX_Success;
}

VXRESULT CVxBusCallbackMgr::SetDeviceMeteringCallback(VxOutputDeviceID in_idOutput, VxOutputDeviceMeteringCallbackFunc in_pfn,
                                                      VxMeteringFlags in_eFlags, void* in_pCookie) {
  VX_ASSERT(in_idOutput > 0 && "in_idOutput > 0");
  if (t_uInCallback)
    return Defer(Kind_Device, in_idOutput, (void*)in_pfn, in_eFlags, in_pCookie) ? VX_Success : VX_InsufficientMemory;
  {
    CVxFunctionCritical globalLock;
    if (in_idOutput == 0 || !CVxOutputMgr::GetDevice(in_idOutput)) return VX_DeviceNotFound;
  }
  return StoreDevice(in_idOutput, in_pfn, in_eFlags, in_pCookie);
}

bool CVxBusCallbackMgr::DoVolumeCallback(VxUniqueID in_busID, VxSpeakerVolumeMatrixCallbackInfo* io_pInfo) {
  VxAutoLock<CVxLock> lock(m_lock);
  BusCallbackInfo* p = m_volumeCallbacks.Exists(in_busID);
  if (!p) return false;
  io_pInfo->pCookie = p->pCookie;
  const VxBusVolumeCallbackFunc pfn = p->pCallback;
  InCallback scope;
  pfn(io_pInfo);
  return true;
}

bool CVxBusCallbackMgr::DoMeteringCallback(VxUniqueID in_busID, VxUInt64 in_gameObjID, const VxMeterCtx* in_pMetering,
                                           VxChannelConfig in_config) {
  VxAutoLock<CVxLock> lock(m_lock);
  MeterCallbackInfo<VxBusMeteringCallbackFunc>* p = m_meteringCallbacks.Exists(in_busID);
  if (!p) return false;
  VxBusMeteringCallbackInfo info{p->pCookie, in_gameObjID, in_pMetering, in_config, p->eFlags};
  const VxBusMeteringCallbackFunc pfn = p->pCallback;
  InCallback scope;
  pfn(&info);
  return true;
}

bool CVxBusCallbackMgr::DoDeviceMeteringCallback(VxOutputDeviceID in_idOutput, VxOutputDeviceMeteringCallbackInfo* io_pInfo) {
  VxAutoLock<CVxLock> lock(m_lock);
  MeterCallbackInfo<VxOutputDeviceMeteringCallbackFunc>* p = m_deviceCallbacks.Exists(in_idOutput);
  if (!p) return false;
  io_pInfo->pCookie = p->pCookie;
  io_pInfo->eMeteringFlags = p->eFlags;
  const VxOutputDeviceMeteringCallbackFunc pfn = p->pCallback;
  InCallback scope;
  pfn(io_pInfo);
  return true;
}

bool CVxBusCallbackMgr::IsVolumeCallbackEnabled(VxUniqueID in_busID) {
  VxAutoLock<CVxLock> lock(m_lock);
  return m_volumeCallbacks.Exists(in_busID) != nullptr;
}

VxMeteringFlags CVxBusCallbackMgr::IsMeteringCallbackEnabled(VxUniqueID in_busID) {
  VxAutoLock<CVxLock> lock(m_lock);
  MeterCallbackInfo<VxBusMeteringCallbackFunc>* p = m_meteringCallbacks.Exists(in_busID);
  return p ? p->eFlags : VxMeteringFlags_None;
}

VxMeteringFlags CVxBusCallbackMgr::IsDeviceMeteringCallbackEnabled(VxOutputDeviceID in_idOutput) {
  VxAutoLock<CVxLock> lock(m_lock);
  MeterCallbackInfo<VxOutputDeviceMeteringCallbackFunc>* p = m_deviceCallbacks.Exists(in_idOutput);
  return p ? p->eFlags : VxMeteringFlags_None;
}

void CVxBusCallbackMgr::ApplyDeferred() {
  VxArray<Deferred, const Deferred&> pending;
  {
    VxAutoLock<CVxLock> lock(m_lock);
    pending.Transfer(m_deferred);
  }
  for (VxUInt32 i = 0; i < pending.Length(); ++i) {
    const Deferred& d = pending[i];
    switch (d.eKind) {
      case Kind_Volume:
        if (StoreVolume((VxUniqueID)d.id, (VxBusVolumeCallbackFunc)d.pfn, d.pCookie) == VX_Success) {
          CVxFunctionCritical globalLock;
          CVxLEngine::EnableVolumeCallback((VxUniqueID)d.id, d.pfn != nullptr);
        }
        break;
      case Kind_Metering:
        if (StoreMetering((VxUniqueID)d.id, (VxBusMeteringCallbackFunc)d.pfn, d.eFlags, d.pCookie) == VX_Success) {
          CVxFunctionCritical globalLock;
          CVxLEngine::EnableMeteringCallback((VxUniqueID)d.id, d.pfn ? d.eFlags : VxMeteringFlags_None);
        }
        break;
      case Kind_Device: {
        bool bKnown;
        {
          CVxFunctionCritical globalLock;
          bKnown = CVxOutputMgr::GetDevice(d.id) != nullptr;
        }
        if (bKnown) StoreDevice(d.id, (VxOutputDeviceMeteringCallbackFunc)d.pfn, d.eFlags, d.pCookie);
        break;
      }
    }
  }
  pending.Term();
}

namespace VX {
namespace SoundEngine {

VXRESULT RegisterBusVolumeCallback(VxUniqueID in_busID, VxBusVolumeCallbackFunc in_pfn, void* in_pCookie) {
  if (!IsInitialized() || !g_pBusCallbackMgr) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_SoundEngineNotInit, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), "RegisterBusVolumeCallback");
    return VX_NotInitialized;
  }
  return g_pBusCallbackMgr->SetVolumeCallback(in_busID, in_pfn, in_pCookie);
}

VXRESULT RegisterBusMeteringCallback(VxUniqueID in_busID, VxBusMeteringCallbackFunc in_pfn, VxMeteringFlags in_eFlags,
                                     void* in_pCookie) {
  if (!IsInitialized() || !g_pBusCallbackMgr) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_SoundEngineNotInit, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), "RegisterBusMeteringCallback");
    return VX_NotInitialized;
  }
  return g_pBusCallbackMgr->SetMeteringCallback(in_busID, in_pfn, in_eFlags, in_pCookie);
}

VXRESULT RegisterOutputDeviceMeteringCallback(VxOutputDeviceID in_idOutput, VxOutputDeviceMeteringCallbackFunc in_pfn,
                                              VxMeteringFlags in_eFlags, void* in_pCookie) {
  // The main device may still be starting: its ID is known once it runs.
  if (!g_pBusCallbackMgr || WaitSoundEngineInit() != VX_Success) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_SoundEngineNotInit, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), "VX::SoundEngine::RegisterOutputDeviceMeteringCallback");
    return VX_NotInitialized;
  }
  CVxFunctionCritical globalLock;
  VxOutputDeviceID id = in_idOutput;
  if (id == 0) {
    VxDevice* pPrimary = CVxOutputMgr::GetPrimaryDevice();
    id = pPrimary && pPrimary->HasSink() ? pPrimary->GetOutputID() : 0;
  }
  if (id == 0) return VX_NotInitialized;
  return g_pBusCallbackMgr->SetDeviceMeteringCallback(id, in_pfn, in_eFlags, in_pCookie);
}

}  // namespace SoundEngine
}  // namespace VX
