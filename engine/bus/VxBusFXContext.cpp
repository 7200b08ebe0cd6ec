#include "bus/VxBusFXContext.h"

#include "bus/VxBus.h"
#include "bus/VxCustomPluginDataStore.h"
#include "bus/VxEffectContextBase.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxOutputRecords.h"
#include "soundengine/VxGlobalPluginContext.h"

VxUInt16 CVxBusFXContext::GetMaxBufferLength() const { return (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF); }

VX::IVxGlobalPluginContext* CVxBusFXContext::GlobalContext() const { return VX::SoundEngine::GetGlobalPluginContext(); }

VX::IVxStreamMgr* CVxBusFXContext::GetStreamMgr() const {
  VX::IVxGlobalPluginContext* p = GlobalContext();
  return p ? p->GetStreamMgr() : nullptr;
}

bool CVxBusFXContext::IsRenderingOffline() const {
  VX::IVxGlobalPluginContext* p = GlobalContext();
  return p && p->IsRenderingOffline();
}

VXRESULT CVxBusFXContext::GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const {
  out_uDeviceID = out_uPluginID = 0xFFFFFFFF;
  VxDevice* pDevice = CVxOutputMgr::FindDevice(m_busCtx);
  if (!pDevice) return VX_Fail;
  out_uDeviceID = pDevice->Settings().idDevice;
  out_uPluginID = pDevice->Settings().audioDeviceShareset;
  return VX_Success;
}

void CVxBusFXContext::GetPluginMedia(VxUInt32 in_uDataIndex, VxUInt8*& out_pData, VxUInt32& out_uSize) {
  if (!m_dataArray.Exists(in_uDataIndex)) {
    VxUInt32 sourceID = 0xFFFFFFFF;
    m_busCtx.GetFXDataID(m_uSlot, in_uDataIndex, sourceID);
    if (sourceID != 0xFFFFFFFF) CVxEffectContextBase::AcquireData(m_dataArray, in_uDataIndex, sourceID, true);
  }
  CVxEffectContextBase::PluginMediaOf(m_dataArray, in_uDataIndex, out_pData, out_uSize);
}

bool CVxBusFXContext::NotifySlotUnloading(const CVxUsageSlot* in_pSlot, VX::IVxPlugin* in_pPlugin) {
  return CVxEffectContextBase::SlotUnloadingStops(m_dataArray, in_pSlot, in_pPlugin);
}

bool CVxBusFXContext::NotifyMediaUnloading(const VxUInt8* in_pData, VX::IVxPlugin* in_pPlugin, bool in_bTryAlternate) {
  return CVxEffectContextBase::MediaUnloadingStops(m_dataArray, in_pData, in_pPlugin, in_bTryAlternate);
}

void CVxBusFXContext::GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) {
  VxCustomPluginDataStore::GetPluginCustomGameData(m_busCtx.ID(), m_busCtx.GameObjectID(), m_pluginID, out_pData, out_uSize);
}

VXRESULT CVxBusFXContext::PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) {
  VxMonitor::Monitor_PostString(in_pszMessage, in_eLevel, VX::Monitor::MsgContext(VX_INVALID_PLAYING_ID, m_busCtx.GameObjectID(),
                                                                                  m_busCtx.ID(), true));
  return VX_Success;
}

VXRESULT CVxBusFXContext::GetParentChannelConfig(VxChannelConfig& out_config) const {
  const VX::CVxBusCtx parent = m_busCtx.FindParentCtx();
  out_config = parent.HasBus() ? parent.GetChannelConfig() : VxChannelConfig();
  if (!out_config.IsValid()) {
    VxDevice* pDevice = CVxOutputMgr::FindDevice(m_busCtx);
    if (pDevice) out_config = pDevice->GetMainMixChannelConfig();
  }
  return out_config.IsValid() ? VX_Success : VX_Fail;
}

VXRESULT CVxBusFXContext::GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const {
  out_caps = Vx3DAudioSinkCapabilities();
  VxDevice* pDevice = CVxOutputMgr::FindDevice(m_busCtx);
  if (!pDevice) {
    out_config.Clear();
    return VX_Fail;
  }
  out_config = pDevice->GetSpeakerConfig();
  out_caps.channelConfig = out_config;
  return VX_Success;
}
