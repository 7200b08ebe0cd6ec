#include "voice/VxInsertFXContext.h"

#include "base/VxMath.h"
#include "bus/VxFXDesc.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "hierarchy/VxSIS.h"
#include "lower/VxMixConnection.h"
#include "monitor/VxMonitor.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxOutputRecords.h"
#include "playback/VxPBI.h"
#include "voice/VxAudioObject.h"
#include "voice/VxVPLSrcCbxNode.h"

namespace {
// The first direct connection of the voice, or null.
VxMixConnection* FirstDirect(const CVxVPLSrcCbxNode* in_pCbx) {
  for (VxMixConnection* c = in_pCbx ? in_pCbx->BeginConnection() : nullptr; c; c = c->pNextItem)
    if (c->GetType() == ConnectionType_Direct) return c;
  return nullptr;
}
}  // namespace

VXRESULT CVxInsertFXContext::PostMonitorData(void* in_pData, VxUInt32 in_uSize) {
  CVxPBI* pCtx = m_pCbx ? m_pCbx->GetPBI() : nullptr;
  const CVxParameterNodeBase* pSound = pCtx ? pCtx->GetParameterNode() : nullptr;
  if (!pSound || in_uSize == 0) return VX_Success;
  const CVxParameterNodeBase* pOwner = VxFindEffectOwner(pSound);
  VxFXDesc desc;
  pCtx->GetFX(m_uSlotIdx, desc);
  const CVxRegisteredObj* pObj = pCtx->GetGameObjectPtr();
  VxMonitor::Monitor_PluginSendData(in_pData, in_uSize, pOwner ? pOwner->ID() : 0, 0,
                                    pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                    desc.pFx ? desc.pFx->GetFXID() : 0xFFFFFFFF, desc.pFx ? desc.pFx->ID() : 0,
                                    desc.pFx ? desc.pFx->IsShareSet() : false);
  return VX_Success;
}

VXRESULT CVxInsertFXContext::PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) {
  CVxPBI* pCtx = m_pCbx ? m_pCbx->GetPBI() : nullptr;
  const CVxParameterNodeBase* pSound = pCtx ? pCtx->GetParameterNode() : nullptr;
  if (!pSound) return VX_Success;
  const CVxParameterNodeBase* pOwner = VxFindEffectOwner(pSound);
  VxFXDesc desc;
  pCtx->GetFX(m_uSlotIdx, desc);
  const CVxRegisteredObj* pObj = pCtx->GetGameObjectPtr();
  VxMonitor::Monitor_PostPluginError(in_pszMessage, in_eLevel, desc.pFx ? desc.pFx->GetFXID() : 0xFFFFFFFF,
                                     desc.pFx ? desc.pFx->ID() : 0, pCtx->GetPlayingID(),
                                     pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT, pOwner ? pOwner->ID() : 0, false);
  return VX_Success;
}

VxReal32 CVxInsertFXContext::GetDownstreamGain() { return m_pCbx ? VxMath::dBToLin(m_pCbx->DownstreamGainDB()) : 1.0f; }

VXRESULT CVxInsertFXContext::GetParentChannelConfig(VxChannelConfig& out_config) const {
  out_config.Clear();
  const VxMixConnection* c = FirstDirect(m_pCbx);
  if (!c) return VX_Fail;
  out_config = c->GetOutputConfig();
  return VX_Success;
}

VxUInt32 CVxInsertFXContext::GetAudioNodeID() const { return m_pCbx ? m_pCbx->_GetAudioNodeID() : 0; }

VXRESULT CVxInsertFXContext::GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const {
  out_config.Clear();
  out_caps = Vx3DAudioSinkCapabilities();
  const VxMixConnection* c = FirstDirect(m_pCbx);
  if (!c || !c->GetOutputBus()) return VX_Fail;
  VxDevice* pDevice = CVxOutputMgr::FindDevice(c->GetOutputBusCtx());
  if (!pDevice) return VX_Fail;
  out_config = pDevice->GetSpeakerConfig();
  out_caps.channelConfig = out_config;
  return VX_Success;
}

VX::IVxVoicePluginInfo* CVxInsertFXContext::GetVoiceInfo() { return m_pCbx; }

VX::IVxGameObjectPluginInfo* CVxInsertFXContext::GetGameObjectInfo() { return m_pCbx; }

void CVxInsertFXContext::GetOutputObjects(VxAudioObjects& io_objects) { io_objects.uNumObjects = 0; }
