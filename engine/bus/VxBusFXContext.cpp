#include "bus/VxBusFXContext.h"

#include "bus/VxBus.h"
#include "bus/VxCustomPluginDataStore.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxOutputRecords.h"
#include "soundengine/VxGlobalPluginContext.h"

VxUInt16 CVxBusFXContext::GetMaxBufferLength() const { return (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF); }

VX::IVxGlobalPluginContext* CVxBusFXContext::GlobalContext() const { return VX::SoundEngine::GetGlobalPluginContext(); }

VXRESULT CVxBusFXContext::GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const {
  out_uDeviceID = out_uPluginID = 0xFFFFFFFF;
  VxDevice* pDevice = CVxOutputMgr::FindDevice(m_busCtx);
  if (!pDevice) return VX_Fail;
  out_uDeviceID = pDevice->Settings().idDevice;
  out_uPluginID = pDevice->Settings().audioDeviceShareset;
  return VX_Success;
}

void CVxBusFXContext::GetPluginMedia(VxUInt32, VxUInt8*& out_pData, VxUInt32& out_uSize) {
  // Media come with the effect definitions' data arrays; a bus chain without them has none.
  out_pData = nullptr;
  out_uSize = 0;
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
