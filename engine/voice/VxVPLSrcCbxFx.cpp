// The voice's insert effects: building one slot's node, rebuilding a slot while the voice plays,
// the bypass values, the unloading questions and what plug-ins learn of the voice.
#include "bus/IVxPluginInterfaces.h"
#include "bus/VxEffectsMgr.h"
#include "bus/VxEffectSlots.h"
#include "bus/VxFXDesc.h"
#include "bus/VxFxBase.h"
#include "gameobjects/VxRegisteredObj.h"
#include "lower/VxLEngine.h"
#include "memory/VxFXMemAlloc.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "playback/VxPBI.h"
#include "soundengine/VxSoundEngineReport.h"
#include "voice/VxVPLFilterNode.h"
#include "voice/VxVPLPitchNode.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "voice/VxVPLSrcNode.h"

namespace {
VX::Monitor::MsgContext ContextOf(const CVxPBI* in_pCtx) {
  if (!in_pCtx) return VX::Monitor::MsgContext();
  const CVxRegisteredObj* pObj = in_pCtx->GetGameObjectPtr();
  return VX::Monitor::MsgContext(in_pCtx->GetPlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                 in_pCtx->GetSoundID());
}

void DeleteNode(CVxVPLFilterNodeBase* in_pNode) {
  in_pNode->Term();
  VxDelete(VxMemID_Processing, in_pNode);
}
}  // namespace

void VxVPLSrcCbxRec::Clear() {
  for (VxUInt32 i = 0; i < m_Filters.Length(); ++i) {
    if (m_Filters[i].pFilter) DeleteNode(m_Filters[i].pFilter);
    m_Filters[i].pFilter = nullptr;
  }
  m_Filters.Term();
  m_BQF.Term();
  m_VolAutm.Term();
  m_BQF.Disconnect();
  m_VolAutm.Disconnect();
}

VxAudioFormat CVxVPLSrcCbxNode::EffectInputFormat(const CVxVPLNode* in_pPrev) const {
  const CVxPBI* pCtx = GetPBI();
  VxAudioFormat f = pCtx ? pCtx->GetMediaFormat() : VxAudioFormat();
  VxChannelConfig cfg = f.channelConfig;
  for (VxUInt32 i = 0; i < m_cbxRec.m_Filters.Length(); ++i)
    if (m_cbxRec.m_Filters[i].pFilter == in_pPrev) cfg = m_cbxRec.m_Filters[i].pFilter->GetOutputConfig();
  f.SetAll(VxAudioLibSettings::g_pipelineCoreFrequency, cfg, 32, 4 * cfg.uNumChannels, VX_FLOAT, VX_NONINTERLEAVED);
  return f;
}

CVxVPLFilterNodeBase* CVxVPLSrcCbxNode::CreateEffectNode(const VxFXDesc& in_desc, VxUInt8 in_uSlot,
                                                         VxAudioFormat& io_format, bool& out_bChainFails) {
  out_bChainFails = false;
  CVxPBI* pCtx = GetPBI();
  const VxUInt32 fxID = in_desc.pFx->GetFXID();
  const VX::Monitor::MsgContext msg = ContextOf(pCtx);
  VX::IVxPlugin* pPlugin = nullptr;
  VxPluginInfo info;
  if (CVxEffectsMgr::Alloc(fxID, pPlugin, info) != VX_Success || !pPlugin) {
    VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_PluginAllocationFailed, VX::Monitor::ErrorLevel_Error, fxID, msg);
    return nullptr;
  }
  const VxUInt32 uCode = CVxEffectsMgr::ValidatePluginInfo(fxID, VxPluginTypeEffect, info);
  if (uCode != 0) {
    VX::SoundEngine::Report::PostU32((VX::Monitor::ErrorCode)uCode, VX::Monitor::ErrorLevel_Error, fxID, msg);
    pPlugin->Term(VxFXMemAlloc::GetLower());
    return nullptr;
  }
  if ((info.bIsInPlace && info.bChangesRate) || info.bDeviceOnly) {
    VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_PluginExecutionInvalid, VX::Monitor::ErrorLevel_Error, fxID, msg);
    pPlugin->Term(VxFXMemAlloc::GetLower());
    return nullptr;
  }
  CVxVPLFilterNodeBase* pNode = nullptr;
  if (info.bProcessesObjects) {
    if (info.bIsInPlace) {
      pNode = VxNew(VxMemID_Processing, CVxVPLFilterNodeObjectProc());
    } else {
      // An out-of-place object processor can run in no voice chain.
      out_bChainFails = true;
      VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_PluginAllocationFailed, VX::Monitor::ErrorLevel_Error, fxID, msg);
      pPlugin->Term(VxFXMemAlloc::GetLower());
      return nullptr;
    }
  } else if (info.bIsInPlace) {
    pNode = VxNew(VxMemID_Processing, CVxVPLFilterNode());
  } else {
    pNode = VxNew(VxMemID_Processing, CVxVPLFilterNodeOutOfPlace());
  }
  if (!pNode) {
    VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_PluginAllocationFailed, VX::Monitor::ErrorLevel_Error, fxID, msg);
    pPlugin->Term(VxFXMemAlloc::GetLower());
    return nullptr;
  }
  const VxChannelConfig origConfig = io_format.channelConfig;
  if (pNode->Init(pPlugin, in_desc, in_uSlot, this, io_format) != VX_Success) {
    DeleteNode(pNode);
    return nullptr;
  }
  VX_ASSERT(!info.bIsInPlace || origConfig == io_format.channelConfig);
  (void)origConfig;
  pNode->SetBypassed(in_desc.iBypassed);
  return pNode;
}

CVxVPLFilterNodeBase* CVxVPLSrcCbxNode::GetEffectNode(VxUInt32 in_uSlot) const {
  if (in_uSlot > 254) return nullptr;
  const VxVPLSrcCbxRec::FilterNodeEntry* e = m_cbxRec.m_Filters.Exists((VxUInt8)in_uSlot);
  return e ? e->pFilter : nullptr;
}

void CVxVPLSrcCbxNode::UpdateFX(VxUInt32 in_uSlot) {
  if (in_uSlot == 0xFFFFFFFF) {
    VX_ASSERT(false && "UpdateFX not supported for source plugin!");
    return;
  }
  if (m_eState == State_Initial || !m_bPipelineAdded || in_uSlot > 254) return;
  CVxPBI* pCtx = GetPBI();
  if (!pCtx) return;
  VxFXDesc desc;
  pCtx->GetFX(in_uSlot, desc);
  bool bFound = false;
  VxVPLSrcCbxRec::FilterNodeEntry* e = desc.pFx ? m_cbxRec.m_Filters.Set((VxUInt8)in_uSlot, bFound)
                                                : m_cbxRec.m_Filters.Exists((VxUInt8)in_uSlot);
  if (!e) return;
  _UpdateFX((VxUInt32)(e - m_cbxRec.m_Filters.Data()), desc);
}

void CVxVPLSrcCbxNode::_UpdateFX(VxUInt32 in_uPos, const VxFXDesc& in_desc) {
  VxVPLSrcCbxRec::FilterNodes& filters = m_cbxRec.m_Filters;
  CVxVPLNode* pPrev = nullptr;
  for (VxUInt32 i = in_uPos; i-- > 0;)
    if (filters[i].pFilter) {
      pPrev = filters[i].pFilter;
      break;
    }
  if (!pPrev) pPrev = m_pPitch ? static_cast<CVxVPLNode*>(m_pPitch) : static_cast<CVxVPLNode*>(PlayingSource());
  CVxVPLFilterNodeBase* pNextFx = nullptr;
  VxUInt32 uNextPos = 0;
  for (VxUInt32 i = in_uPos + 1; i < filters.Length(); ++i)
    if (filters[i].pFilter) {
      pNextFx = filters[i].pFilter;
      uNextPos = i;
      break;
    }
  CVxVPLNode* pNext = pNextFx ? static_cast<CVxVPLNode*>(pNextFx) : static_cast<CVxVPLNode*>(&m_cbxRec.m_BQF);

  VxAudioFormat format = EffectInputFormat(pPrev);
  VxChannelConfig oldConfig = format.channelConfig;
  if (CVxVPLFilterNodeBase* pOld = filters[in_uPos].pFilter) {
    oldConfig = pOld->GetOutputConfig();
    for (VxUInt32 i = in_uPos; i < filters.Length(); ++i)
      if (filters[i].pFilter && filters[i].pFilter->ReleaseInputBuffer() && i > in_uPos) break;
    pNext->Disconnect();
    DeleteNode(pOld);
    filters[in_uPos].pFilter = nullptr;
  }
  VxChannelConfig newConfig = format.channelConfig;
  CVxVPLFilterNodeBase* pNew = nullptr;
  if (in_desc.pFx) {
    bool bChainFails = false;
    pNew = CreateEffectNode(in_desc, filters[in_uPos].FxIndex(), format, bChainFails);
    if (pNew) {
      filters[in_uPos].pFilter = pNew;
      pNew->Connect(pPrev);
      newConfig = pNew->GetOutputConfig();
    }
  }
  if (!filters[in_uPos].pFilter) {
    filters.Erase(in_uPos);
    if (pNextFx) --uNextPos;
  }
  CVxVPLNode* pUp = pNew ? static_cast<CVxVPLNode*>(pNew) : pPrev;
  if (newConfig == oldConfig) {
    pNext->Connect(pUp);
  } else if (pNextFx) {
    // The next effect reads other channels now: it is built again on its own descriptor.
    pNextFx->Connect(pUp);
    VxFXDesc next;
    if (CVxPBI* pCtx = GetPBI()) pCtx->GetFX(filters[uNextPos].FxIndex(), next);
    _UpdateFX(uNextPos, next);
  } else {
    m_cbxRec.m_BQF.Term();
    m_cbxRec.m_BQF.Init(newConfig);
    m_channelConfig = newConfig;
    m_cbxRec.m_BQF.Connect(pUp);
  }
}

void CVxVPLSrcCbxNode::UpdateFXUsingMedia(VxUInt32 in_mediaID) {
  CVxPBI* pCtx = GetPBI();
  const VxEffectSlots* pSlots = pCtx ? pCtx->GetFXs() : nullptr;
  if (!pSlots) return;
  // The slots are gathered first: a rebuild may read the sound's slots again.
  VxUInt8 aUsing[VX_MAX_EFFECTS_PER_NODE];
  VxUInt32 uUsing = 0;
  for (VxUInt32 i = 0; i < pSlots->Length(); ++i) {
    const VxEffectSlot* pSlot = pSlots->At(i);
    CVxFxBase* pFx = pSlot ? pSlot->ToFXPtr() : nullptr;
    if (!pFx) continue;
    if (pFx->IsUsingMedia(in_mediaID)) aUsing[uUsing++] = pSlot->Slot();
    pFx->Release();
  }
  for (VxUInt32 i = 0; i < uUsing; ++i) UpdateFX(aUsing[i]);
}

void CVxVPLSrcCbxNode::UpdateSource(const VxUInt8* in_pData, VxUInt32 in_mediaID) {
  if (!m_bPipelineAdded) return;
  bool bRebuild = false;
  for (CVxVPLSrcNode* pSrc : m_pSources) {
    if (!pSrc || (in_pData && !pSrc->NotifyMediaUnloading(in_pData, false))) continue;
    const VXRESULT e = pSrc->RestartSourcePlugin(in_mediaID);
    if (e == VX_Success) {
      bRebuild = true;
    } else if (e != VX_PartialSuccess) {
      Stop();
      return;
    }
  }
  if (!bRebuild) return;
  // The restarted plug-in may have chosen another format: the chain is built again for it.
  ClearVPL();
  if (CVxBehavioralCtx* pCtx = GetContext()) pCtx->InvalidatePrevPosParams();
  if (AddPipeline() != VX_Success) Stop();
}

void CVxVPLSrcCbxNode::SetFxBypass(VxUInt32 in_uSlot, VxInt16 in_iBypass) {
  if (CVxVPLFilterNodeBase* p = GetEffectNode(in_uSlot)) p->SetBypassed(in_iBypass);
}

void CVxVPLSrcCbxNode::UpdateBypass(VxUInt32 in_uSlot, VxInt16 in_iDelta) {
  if (CVxVPLFilterNodeBase* p = GetEffectNode(in_uSlot)) p->SetBypassed((VxInt16)(p->GetBypassed() + in_iDelta));
}

void CVxVPLSrcCbxNode::RefreshBypassFx() {
  CVxPBI* pCtx = GetPBI();
  if (!pCtx) return;
  for (VxUInt32 i = 0; i < m_cbxRec.m_Filters.Length(); ++i) {
    CVxVPLFilterNodeBase* p = m_cbxRec.m_Filters[i].pFilter;
    if (!p) continue;
    VxFXDesc desc;
    pCtx->GetFX(m_cbxRec.m_Filters[i].FxIndex(), desc);
    p->SetBypassed(desc.iBypassed);
  }
}

bool CVxVPLSrcCbxNode::NotifySlotUnloading(const CVxUsageSlot* in_pSlot) {
  for (VxUInt32 i = 0; i < m_cbxRec.m_Filters.Length(); ++i)
    if (m_cbxRec.m_Filters[i].pFilter && m_cbxRec.m_Filters[i].pFilter->NotifySlotUnloading(in_pSlot)) return true;
  for (CVxVPLSrcNode* pSrc : m_pSources)
    if (pSrc && pSrc->NotifySlotUnloading(in_pSlot)) return true;
  return false;
}

void CVxVPLSrcCbxNode::RelocateMedia(const VxUInt8* in_pNew, const VxUInt8* in_pOld) {
  if (m_pPitch) m_pPitch->RelocateMedia(in_pNew, in_pOld);
}

void CVxVPLSrcCbxNode::RecapPluginParamDelta() {
  if (!VxDeltaMonitorEnabled::Enabled()) return;
  const CVxPBI* pCtx = m_apCtx[0];
  VxDeltaMonitorSoundBrace brace(pCtx ? (VxUInt32)pCtx->GetSoundID() : 0, pCtx ? pCtx->GetPipelineID() : 0);
  for (CVxVPLSrcNode* pSrc : m_pSources)
    if (pSrc) pSrc->RecapPluginParamDelta();
  for (VxUInt32 i = 0; i < m_cbxRec.m_Filters.Length(); ++i)
    if (m_cbxRec.m_Filters[i].pFilter) m_cbxRec.m_Filters[i].pFilter->RecapParamDelta();
}

bool CVxVPLSrcCbxNode::NotifyMediaUnloading(const VxUInt8* in_pData, bool in_bTryAlternate) {
  for (VxUInt32 i = 0; i < m_cbxRec.m_Filters.Length(); ++i)
    if (m_cbxRec.m_Filters[i].pFilter && m_cbxRec.m_Filters[i].pFilter->NotifyMediaUnloading(in_pData, in_bTryAlternate))
      return true;
  for (CVxVPLSrcNode* pSrc : m_pSources)
    if (pSrc && pSrc->NotifyMediaUnloading(in_pData, in_bTryAlternate)) return true;
  return false;
}

void CVxVPLSrcCbxNode::GetEffectInfo(VxUInt32 in_uIndex, VxUInt32& out_uSlot, VxUInt32& out_fxID,
                                     VxUInt32& out_effectObjectID) const {
  VX_ASSERT(in_uIndex < m_cbxRec.m_Filters.Length());
  out_uSlot = 255;
  out_fxID = 0xFFFFFFFF;
  out_effectObjectID = 0;
  if (in_uIndex >= m_cbxRec.m_Filters.Length()) return;
  const VxVPLSrcCbxRec::FilterNodeEntry& e = m_cbxRec.m_Filters[in_uIndex];
  out_uSlot = e.FxIndex();
  if (e.pFilter) out_fxID = e.pFilter->GetFXID();
  if (out_fxID != 0xFFFFFFFF)
    if (const CVxPBI* pCtx = GetPBI()) {
      VxFXDesc desc;
      pCtx->GetFX(e.FxIndex(), desc);
      if (desc.pFx) out_effectObjectID = desc.pFx->ID();
    }
}

VxReal32 CVxVPLSrcCbxNode::GetPriority() const {
  const CVxPBI* p = GetPBI();
  return p ? (VxReal32)p->GetPriority() : 0.0f;
}

// The priority the instance would have at that distance (its attenuation's offset applied).
VxReal32 CVxVPLSrcCbxNode::ComputePriorityWithDistance(VxReal32 in_fDistance) const {
  const CVxPBI* p = GetPBI();
  return p ? (VxReal32)p->ComputePriorityWithDistance(in_fDistance) : 0.0f;
}

// From the last effect upstream while each still needs data (one that holds input or plays its
// tail produces without pulling), then downstream through the nodes that consume; an out-of-place
// effect that needs more input sends the pull upstream again.
void CVxVPLSrcCbxNode::PullChain(VxVPLState& io_state) {
  VxVPLSrcCbxRec::FilterNodes& filters = m_cbxRec.m_Filters;
  const VxInt32 n = (VxInt32)filters.Length();
  VxInt32 i = n - 1;
  // Each round either ends the frame or consumes upstream data; the bound only guards against
  // a plug-in that asks for input for ever.
  for (VxUInt32 uRound = 0; uRound < 256; ++uRound) {
    for (; i >= 0; --i) {
      CVxVPLFilterNodeBase* f = filters[i].pFilter;
      if (!f) continue;
      // A node still holding input consumes it before anything upstream is pulled again.
      VxUInt32 uCalls = 0;
      do {
        f->GetBuffer(io_state);
      } while (io_state.result == VX_DataNeeded && f->HoldsInput() && ++uCalls < 256);
      if (io_state.result != VX_DataNeeded) break;
    }
    if (i < 0) GetBuffer(io_state);
    for (++i; i < n; ++i) {
      if (io_state.result != VX_DataReady && io_state.result != VX_NoMoreData) return;
      if (!filters[i].pFilter) continue;
      filters[i].pFilter->ConsumeBuffer(io_state);
      if (io_state.result == VX_DataNeeded) break;
    }
    if (io_state.result != VX_DataNeeded || i >= n) return;
  }
  io_state.result = VX_Fail;
}
