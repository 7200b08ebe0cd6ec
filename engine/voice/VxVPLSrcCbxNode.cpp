#include "voice/VxVPLSrcCbxNode.h"

#include <cfloat>

#include "bank/VxBankMgr.h"
#include "base/VxMath.h"
#include "bus/VxEffectsMgr.h"
#include "bus/VxEffectSlots.h"
#include "bus/VxFXDesc.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "lower/VxLEngine.h"
#include "lower/VxVolumeThreshold.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"
#include "voice/VxFileParser.h"
#include "voice/VxVPLFilterNode.h"
#include "voice/VxVPLPitchNode.h"
#include "voice/VxVPLSrcNode.h"
#include "memory/VxPrefetch.h"

namespace {
constexpr VxUInt32 kReasonKilledUnderThreshold = 41;
constexpr VxUInt32 kNotifPlayPosition = 0x100000;
constexpr VxUInt32 kNotifSpeakerVolumeMatrix = 0x10;
constexpr VxUInt8 kStarvationMsgInterval = 20;
constexpr VxUInt32 kNoStopOffset = 0xFFFFFFFFu;

// The instance starts within the look-ahead window of the current frame.
bool IsSourcePlayingOnThisFrame(CVxPBI* in_pCtx) {
  const VxUInt32 uFrames = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  const VxUInt32 uLookAhead = CVxEventExecution::s_uContinuousPlaybackLookAhead;
  return in_pCtx->GetFrameOffset() < in_pCtx->ScaleFrameSize((uLookAhead + 1) * uFrames);
}

// Through the virtual destructor, so that a recycled source's block goes back to its list.
void DeleteSource(CVxVPLSrcNode* in_pSrc) { delete in_pSrc; }

}  // namespace

CVxVPLSrcCbxNode::CVxVPLSrcCbxNode()
    : CVxVPL3dMixable(false), m_fMakeupLinearNormalized(FLT_MAX), m_fLastMakeupGaindB(FLT_MAX) {
  m_channelConfig.Clear();
}

CVxVPLSrcCbxNode::~CVxVPLSrcCbxNode() {
  Term();
  VX_ASSERT(m_pPitch == NULL);
}

CVxPBI* CVxVPLSrcCbxNode::GetPBI() const { return static_cast<CVxPBI*>(m_pCtx); }

VxUInt32 CVxVPLSrcCbxNode::SrcProcessOrder() const { return m_pSources[0] ? m_pSources[0]->SrcProcessOrder() : 0; }

VxPlayingID CVxVPLSrcCbxNode::GetPlayingID() const { return m_apCtx[0] ? m_apCtx[0]->GetPlayingID() : 0; }

void CVxVPLSrcCbxNode::AttachContext(CVxPBI* in_pCtx, bool in_bActive) {
  m_apCtx[in_bActive ? 0 : 1] = in_pCtx;
  in_pCtx->SetCbx(this);
  if (in_bActive) m_pCtx = in_pCtx;
}

// ---- Creation and assembly ----

VXRESULT CVxVPLSrcCbxNode::AddSrc(CVxPBI* in_pCtx, bool in_bActive) {
  VxSrcTypeInfo info = *in_pCtx->GetSrcTypeInfo();
  VxMediaRef& ref = in_pCtx->GetMediaRef();
  const VXRESULT eUpdate = g_pBankManager ? g_pBankManager->UpdateMediaRef(ref) : VX_Success;
  if (eUpdate == VX_FormatNotReady) {
    if (CVxVPLSrcNode* pSrc = CVxVPLSrcNode::Create(info.GetType(), info.pluginID, in_pCtx))
      return AddSrc(pSrc, in_bActive, true);
  }
  if (ref.pData && ref.uSize) {
    VxFileParser::FormatInfo format;
    VxUInt32 uLoopStart = 0, uLoopEnd = 0, uDataSize = 0, uDataOffset = 0;
    const VXRESULT eParse = VxFileParser::Parse(ref.pData, ref.uSize, format, nullptr, uLoopStart, uLoopEnd, uDataSize,
                                                uDataOffset, nullptr, nullptr, true);
    // A streamed media whose prefetched start ends before its data (many markers, a long
    // analysis chunk) cannot be judged from the prefetch alone: its source reads the rest of the
    // header from the stream, so only a media wholly in memory is refused here.
    const bool bHeaderInStream = eParse == VX_AudioFileHeaderTooLarge && info.GetType() != SrcTypeMemory;
    if (eParse != VX_Success && !bHeaderInStream) {
      VxPostMediaRefusal(in_pCtx, "%s", VxMediaParseFailureWords(eParse));
      in_pCtx->Destroy(VxCtxDestroyReason_PlayFailed);
      return eParse;
    }
    if (eParse == VX_Success) {
      if (format.pFormat && format.uFormatSize >= 2 && format.pFormat->wFormatTag == 0xFFFE)
        info.pluginID = CVxEffectsMgr::GetMergedID(VxPluginTypeCodec, 0, 1);
      if ((VxUInt64)uDataOffset + uDataSize <= ref.uSize) info.SetType(SrcTypeMemory);
      in_pCtx->SetSrcTypeInfo(info);
    }
  }
  if (info.GetType() != SrcTypeMemory || in_pCtx->HasLoadedMedia()) {
    if (CVxVPLSrcNode* pSrc = CVxVPLSrcNode::Create(info.GetType(), info.pluginID, in_pCtx))
      return AddSrc(pSrc, in_bActive, true);
  } else {
    VxPostSourceError(in_pCtx, VX::Monitor::ErrorCode_MediaNotLoaded);
  }
  in_pCtx->Destroy(VxCtxDestroyReason_PlayFailed);
  return VX_Fail;
}

VXRESULT CVxVPLSrcCbxNode::AddSrc(CVxVPLSrcNode* in_pSrc, bool in_bActive, bool in_bFirstSource) {
  CVxPBI* pCtx = in_pSrc->GetContext();
  pCtx->SetCbx(this);
  VXRESULT eRes = VX_Success;
  if (in_bActive && in_bFirstSource) {
    m_eBelowThresholdBehavior = pCtx->GetVirtualBehavior(m_eVirtualBehavior);
    eRes = pCtx->EnsureOneRayReserved();
  }
  if (eRes == VX_Success) {
    const bool bUnder = m_eBelowThresholdBehavior != 0 && pCtx->IsInitiallyUnderThreshold(nullptr);
    if (bUnder && m_eBelowThresholdBehavior == 1) {
      pCtx->Monitor(kReasonKilledUnderThreshold, true);
      eRes = VX_PartialSuccess;
    } else if (bUnder && m_eVirtualBehavior == VxVirtualQueueBehavior_FromBeginning && in_bActive && in_bFirstSource) {
      // Starts virtual without touching its media.
      SetAudible(pCtx, false);
      eRes = VX_Success;
    } else {
      eRes = in_pSrc->FetchStreamedData();
    }
  }
  if (eRes != VX_Success && eRes != VX_FormatNotReady) {
    in_pSrc->Term(VxCtxDestroyReason_PlayFailed);
    DeleteSource(in_pSrc);
    return eRes;
  }
  if (in_bActive) {
    if (eRes == VX_Success && in_bFirstSource && !IsSourcePlayingOnThisFrame(pCtx)) eRes = VX_FormatNotReady;
    VX_ASSERT(!m_pSources[0]);
    m_pSources[0] = in_pSrc;
    m_apCtx[0] = pCtx;
    m_pCtx = pCtx;
    pCtx->WakeUpVoice();
  } else {
    VX_ASSERT(!m_pSources[1]);
    m_pSources[1] = in_pSrc;
    m_apCtx[1] = pCtx;
  }
  return eRes;
}

VXRESULT CVxVPLSrcCbxNode::AddPipeline() {
  CVxVPLSrcNode* pSrc = m_pSources[0];
  // A voice whose instance was attached without a source node (a scripted source) has no chain.
  if (!pSrc) return m_apCtx[0] ? VX_Success : VX_Fail;
  VX_ASSERT(pSrc->GetContext());
  if (!pSrc->GetContext()) return VX_Fail;
  CVxPBI* pCtx = pSrc->GetContext();
  // The pending-markers queue takes its block with its first marker: most voices have none.
  CVxVPLNode* pLastUpstream = pSrc;

  VxAudioFormat format = pCtx->GetMediaFormat();
  const VxUInt32 uCoreFrequency = VxAudioLibSettings::g_pipelineCoreFrequency;
  if (!pSrc->SupportResampling()) {
    m_pPitch = VxNew(VxMemID_Processing, CVxVPLPitchNode(this));
    if (!m_pPitch) return VX_InsufficientMemory;
    if (m_pPitch->Init(format, pCtx, uCoreFrequency) != VX_Success) return VX_Fail;
    pLastUpstream = m_pPitch;
  }
  m_bPipelineAdded = true;
  format.uSampleRate = uCoreFrequency;

  // The insert effects, in slot order; a slot whose effect cannot run is left out.
  if (const VxEffectSlots* pSlots = pCtx->GetFXs()) {
    if (pSlots->Length() && m_cbxRec.m_Filters.Reserve(pSlots->Length()) != VX_Success) return VX_InsufficientMemory;
    VxAudioFormat fxFormat = format;
    fxFormat.SetAll(uCoreFrequency, format.channelConfig, 32, 4 * format.channelConfig.uNumChannels, VX_FLOAT,
                    VX_NONINTERLEAVED);
    for (VxUInt32 i = 0; i < pSlots->Length(); ++i) {
      const VxUInt8 slot = (*pSlots)[i].Slot();
      VxFXDesc desc;
      pCtx->GetFX(slot, desc);
      if (!desc.pFx) continue;
      bool bChainFails = false;
      CVxVPLFilterNodeBase* pNode = CreateEffectNode(desc, slot, fxFormat, bChainFails);
      if (bChainFails) return VX_Fail;
      if (!pNode) continue;
      VxVPLSrcCbxRec::FilterNodeEntry* e = m_cbxRec.m_Filters.Set(slot);
      VX_ASSERT(e);  // reserved above
      if (!e) {
        pNode->Term();
        VxDelete(VxMemID_Processing, pNode);
        return VX_InsufficientMemory;
      }
      e->pFilter = pNode;
    }
    format.channelConfig = fxFormat.channelConfig;
  }

  m_channelConfig = format.channelConfig;
  VXRESULT eRes = m_cbxRec.m_BQF.Init(m_channelConfig);
  if (eRes != VX_Success) return eRes;
  eRes = m_cbxRec.m_VolAutm.Init(pCtx);
  if (eRes != VX_Success) return eRes;

  m_cbxRec.m_VolAutm.Connect(&m_cbxRec.m_BQF);
  for (VxUInt32 i = 0; i < m_cbxRec.m_Filters.Length(); ++i) {
    m_cbxRec.m_Filters[i].pFilter->Connect(pLastUpstream);
    pLastUpstream = m_cbxRec.m_Filters[i].pFilter;
  }
  m_cbxRec.m_BQF.Connect(pLastUpstream);
  if (m_pPitch) {
    m_pPitch->Connect(pSrc);
    m_pPitch->PipelineAdded(format);
  }
  RefreshBypassFx();
  return VX_Success;
}

void CVxVPLSrcCbxNode::ClearVPL() {
  if (m_pPitch) {
    m_pPitch->Term();
    delete m_pPitch;  // back to its recycled blocks
    m_pPitch = nullptr;
  }
  m_cbxRec.Clear();
  m_bPipelineAdded = false;
  m_pendingMarkersQueue.Term();
}

namespace {
// Two sources can share one chain when both resample themselves with the same codec, or neither
// does (the pitch node then joins them whatever their codecs).
bool AreSourcesSACompatible(CVxVPLSrcNode* in_pA, CVxVPLSrcNode* in_pB) {
  if (in_pA->SupportResampling() != in_pB->SupportResampling()) return false;
  if (!in_pA->SupportResampling()) return true;
  const CVxPBI* pA = in_pA->GetContext();
  const CVxPBI* pB = in_pB->GetContext();
  if (!pA || !pB) return false;
  return (pA->GetSrcTypeInfo()->pluginID >> 16) == (pB->GetSrcTypeInfo()->pluginID >> 16);
}

void PostTransitionCode(VX::Monitor::ErrorCode in_eCode, CVxPBI* in_pCtx) {
  if (!in_pCtx) return;
  const CVxRegisteredObj* pObj = in_pCtx->GetGameObjectPtr();
  // The message names the source whose transition it is about.
  VX::SoundEngine::Report::Post(in_eCode, VX::Monitor::ErrorLevel_Error,
                                VX::Monitor::MsgContext(in_pCtx->GetPlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                                        in_pCtx->GetSrcTypeInfo()->sourceID));
}
}  // namespace

VXRESULT CVxVPLSrcCbxNode::TrySwitchToNextSrc(VxPipelineBuffer& io_buffer) {
  CVxVPLSrcNode* pOld = m_pSources[0];
  CVxVPLSrcNode* pNext = m_pSources[1];
  CVxPBI* pOldCtx = m_apCtx[0];
  CVxPBI* pNextCtx = m_apCtx[1];
  if (!pOld || !pNext || !pNextCtx) return VX_NoMoreData;
  const VxInt32 iOffset = pNextCtx->GetFrameOffset();
  if (iOffset > 0) {
    // Due after this buffer: the frames left in it count toward the wait.
    const VxInt32 iFree = pNextCtx->ScaleFrameSize((VxUInt32)(io_buffer.MaxFrames() - io_buffer.uValidFrames));
    pNextCtx->ConsumeFrameOffset(iOffset < iFree ? iOffset : iFree);
    return VX_NoMoreData;
  }
  const VXRESULT eFetch = pNext->FetchStreamedData();
  if (eFetch == VX_FormatNotReady) return VX_NoMoreData;  // the end-of-frame switch reports it
  if (eFetch != VX_Success) return VX_Fail;
  if (!pOldCtx || pOldCtx->GetMediaFormat().channelConfig != pNextCtx->GetMediaFormat().channelConfig) {
    PostTransitionCode(VX::Monitor::ErrorCode_TransitionNotAccurateChannel, pOldCtx);
    return VX_NoMoreData;
  }
  if (!AreSourcesSACompatible(pOld, pNext)) {
    PostTransitionCode(VX::Monitor::ErrorCode_TransitionNotAccuratePluginMismatch, pNextCtx);
    return VX_NoMoreData;
  }
  pNextCtx->CalcEffectiveParams();
  SwitchToNextSrc();
  return io_buffer.uValidFrames == io_buffer.MaxFrames() ? VX_DataReady : VX_DataNeeded;
}

void CVxVPLSrcCbxNode::SwitchToNextSrc() {
  CVxVPLSrcNode* pOld = m_pSources[0];
  CVxVPLSrcNode* pNext = m_pSources[1];
  if (!pNext) return;
  // The new source feeds the chain where the old one did.
  if (m_pPitch) {
    m_pPitch->SwitchToNextSrc(pNext);
  } else {
    CVxVPLNode* pFirst = &m_cbxRec.m_BQF;
    for (VxUInt32 i = 0; i < m_cbxRec.m_Filters.Length(); ++i)
      if (m_cbxRec.m_Filters[i].pFilter) {
        pFirst = m_cbxRec.m_Filters[i].pFilter;
        break;
      }
    pFirst->Connect(pNext);
  }
  // The labels of the markers still queued belong to the old source, which goes now.
  m_pendingMarkersQueue.TakeOwnershipOfMarkerLabels();
  if (pOld) {
    pOld->Term(VxCtxDestroyReason_Finished);
    DeleteSource(pOld);
  }
  m_pSources[0] = pNext;
  m_apCtx[0] = m_apCtx[1];
  m_pCtx = m_apCtx[0];
  m_pSources[1] = nullptr;
  m_apCtx[1] = nullptr;
  pNext->Start();
  m_cbxRec.m_VolAutm.SetPBI(m_apCtx[0]);
  if (m_apCtx[0]) m_apCtx[0]->WakeUpVoice();
}

CVxVPLSrcNode* CVxVPLSrcCbxNode::TakeNextSource() {
  CVxVPLSrcNode* pNext = m_pSources[1];
  m_pSources[1] = nullptr;
  m_apCtx[1] = nullptr;
  return pNext;
}

void CVxVPLSrcCbxNode::RemovePipeline(VxCtxDestroyReason in_eReason) {
  if (CVxVPLSrcNode* pSrc = m_pSources[0]) {
    m_pSources[0] = nullptr;
    m_apCtx[0] = nullptr;
    pSrc->Term(in_eReason);
    DeleteSource(pSrc);
  } else if (CVxPBI* pCtx = m_apCtx[0]) {
    // An instance attached without a source node ends with the pipeline as one with a source
    // does (a continuation takes its slot): it must not go on pointing at this voice, which its
    // later commands would then read after the voice is gone.
    m_apCtx[0] = nullptr;
    if (pCtx->GetCbx() == this) pCtx->Destroy(in_eReason);
  }
  ClearVPL();
  // A voice without a chain counts as audible, not virtual.
  m_bAudible = true;
}

void CVxVPLSrcCbxNode::Term() {
  RemovePipeline(VxCtxDestroyReason_Finished);
  if (CVxVPLSrcNode* pNext = m_pSources[1]) {
    m_pSources[1] = nullptr;
    m_apCtx[1] = nullptr;
    pNext->Term(VxCtxDestroyReason_Finished);
    DeleteSource(pNext);
  }
  // Instances attached without a source node are handed back for destruction.
  for (CVxPBI*& rCtx : m_apCtx) {
    CVxPBI* pCtx = rCtx;
    rCtx = nullptr;
    if (pCtx && pCtx->GetCbx() == this) pCtx->Destroy(VxCtxDestroyReason_Finished);
  }
  m_pCtx = nullptr;
}

// ---- One frame ----

// Inline (this file alone calls it): every frame of every voice asks.
inline void CVxVPLSrcCbxNode::UpdateMakeUpLinearNormalized(CVxPBI* in_pCtx, CVxVPLSrcNode* in_pSrc) {
  const VxReal32 fdB = in_pCtx->GetMakeupGaindB();
  if (fdB != m_fLastMakeupGaindB) {
    m_fMakeupLinearNormalized = VxMath::dBToLin(fdB) * in_pSrc->GetNormalization();
    m_fLastMakeupGaindB = fdB;
  }
}

// Inline (this file alone calls it): every frame of every voice tells its audibility.
inline void CVxVPLSrcCbxNode::SetAudible(CVxPBI* in_pCtx, bool in_bAudible) {
  VX_ASSERT(in_pCtx);
  if (m_eBelowThresholdBehavior != 0) {
    if (m_bAudible && !in_bAudible)
      in_pCtx->Virtualize();
    else if (!m_bAudible && in_bAudible)
      in_pCtx->Devirtualize(true);
  }
  m_bAudible = in_bAudible;
}

void CVxVPLSrcCbxNode::PrefetchFrameState() const {
  // The source and the instance were reached through loads that each waited for the one
  // before; prefetched, the next voice's lines arrive while this one runs.
  if (const CVxVPLSrcNode* pSrc = m_pSources[0]) VX::PrefetchRead(pSrc);
  if (const CVxPBI* pCtx = m_apCtx[0]) pCtx->PrefetchFrameLines();
  // The voice's own lines past its first three (the buffer's result, the chain head's filter
  // parameters) and all of its first connection's (links, volumes, flags, and the object held
  // inside it, whose count, configuration and audio object the start writes), read by the start
  // (its objects and volumes) and the early mix.
  const char* pOwn = reinterpret_cast<const char*>(&m_VPLState.result);
  VX::PrefetchRead(pOwn);
  VX::PrefetchRead(pOwn + 64);
  if (const VxMixConnection* pConn = m_pFirstOutput) {
    const char* p = reinterpret_cast<const char*>(pConn);
    for (size_t o = 0; o < sizeof(VxMixConnection); o += 64) VX::PrefetchRead(p + o);
    VX::PrefetchRead(p + sizeof(VxMixConnection) - 1);
  }
}

void CVxVPLSrcCbxNode::PrefetchAnalysisState() const {
  if (const CVxPBI* pCtx = m_apCtx[0]) pCtx->PrefetchFrameLines();
  if (const VxMixConnection* pConn = m_pFirstOutput) {
    const char* p = reinterpret_cast<const char*>(pConn);
    VX::PrefetchRead(p);
    VX::PrefetchRead(p + 64);
  }
}

void CVxVPLSrcCbxNode::PrefetchEpilogueState() const {
  if (const CVxVPLPitchNode* pPitch = m_pPitch) {
    const char* p = reinterpret_cast<const char*>(&pPitch->Output());
    VX::PrefetchRead(p);
    VX::PrefetchRead(p + 64);
  }
  if (const VxMixConnection* pConn = m_pFirstOutput) VX::PrefetchRead(pConn);
  // The instance's stop, pause and sequence flags, which the end of every voice's frame reads:
  // the last bytes of its frame block (the start's hint brought them in, but with many voices the
  // voice jobs between have pushed them out again). Both ends of the flags' 16 bytes, in case a
  // line boundary falls between them.
  if (const CVxPBI* pCtx = m_apCtx[0]) {
    const char* pEnd = static_cast<const char*>(pCtx->FrameBlockEnd());
    VX::PrefetchRead(pEnd - 1);
    VX::PrefetchRead(pEnd - 16);
  }
}

void CVxVPLSrcCbxNode::PrefetchRunState() const {
  if (const CVxVPLPitchNode* pPitch = m_pPitch) {
    const char* p = reinterpret_cast<const char*>(pPitch);
    for (size_t o = 0; o < sizeof(CVxVPLPitchNode); o += 64) VX::PrefetchRead(p + o);
  }
  // The voice's own lines past those PrefetchSelf asked for: the buffer of the frame and the
  // chain's fixed nodes, which the job reads and the walks before it do not all reach.
  const char* pOwn = reinterpret_cast<const char*>(&m_VPLState);
  const char* pEnd = reinterpret_cast<const char*>(&m_cbxRec + 1);
  for (; pOwn < pEnd; pOwn += 64) VX::PrefetchRead(pOwn);
  VX::PrefetchRead(pEnd - 1);
  PrefetchFrameState();
}

bool CVxVPLSrcCbxNode::StartRun(VxVPLState& io_state) {
  CVxVPLSrcNode* pSrc = m_pSources[0];
  // An instance attached without a source node (a scripted source) runs every frame.
  if (!pSrc) return m_apCtx[0] != nullptr;
  CVxPBI* pCtx = pSrc->GetContext();
  VX_ASSERT(pCtx != NULL);
  if (!pCtx) return false;

  // 1. Stop offset: a positive one lets the voice play that many more frames.
  const VxUInt32 uStopOffset = pCtx->GetStopOffset();
  if (uStopOffset != kNoStopOffset) {
    m_eState = State_Stopped;
    if (uStopOffset == 0) return false;
  }
  // 2.
  io_state.ClearData();
  io_state.SetChannelConfig(m_channelConfig);
  io_state.SetRequestSize((VxUInt16)VxAudioLibSettings::g_uNumSamplesPerFrame);
  // 3. Make-up gain.
  UpdateMakeUpLinearNormalized(pCtx, pSrc);
  const VxReal32 fMakeup = m_fMakeupLinearNormalized;
  m_fNormalizationMonitoring = fMakeup * ModulatorPeak(pCtx, kMakeUpModMask);
  // 4. Audibility.
  bool bAllNextSilent = false;
  bool bAudible = EvaluateAudibility(bAllNextSilent);
  if (bAudible && IsForcedVirtualized()) {
    if (m_bHasProcessedFrame) {
      // A voice that was heard fades out over this one frame and is inaudible the next.
      bool bAllPrevSilent = true;
      for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
        bAllPrevSilent = bAllPrevSilent && c->IsPrevSilent();
        c->SetCumulativeDownstreamVolumeDB(VX_SILENCE_DB, true);
      }
      if (bAllPrevSilent) bAudible = false;
    } else {
      for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
        c->SetPrevSilent(true);
        c->SetCumulativeDownstreamVolumeDB(VX_SILENCE_DB, true);
      }
      bAudible = false;
    }
  }
  // 5. Voice filter.
  const VxSoundParams& params = pCtx->GetEffectiveParams();
  // An unchanged value would be a no-op (an out-of-range one is clamped and so differs).
  if (params.LPF() != m_cbxRec.m_BQF.GetLPF()) m_cbxRec.m_BQF.SetLPF(params.LPF());
  if (params.HPF() != m_cbxRec.m_BQF.GetHPF()) m_cbxRec.m_BQF.SetHPF(params.HPF());
  bool bRun = true;
  const VxInt32 iFrames = pCtx->ScaleFrameSize(io_state.MaxFrames());

  if (bAudible) {
    // 6.1 The voice's signal on each connection: one object, validated for this frame's channels,
    // with the voice's audio object of this frame (its pipeline ID as instigator, its priority,
    // its context's custom metadata; the key stays invalid), made afresh in place.
    const VxUInt32 uInstigatorID = pCtx->GetPipelineID();
    const VxUInt8 uPriority = pCtx->GetPriority();
    VxUInt32 uNumMeta = pCtx->GetCustomMetadata().Length();
    VxAudioObject::CustomMetadata* aMeta =
        uNumMeta ? VX::TempAlloc::MalignTyped<VxAudioObject::CustomMetadata>(
                       VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, uNumMeta, 16, "Voice metadata")
                 : nullptr;
    if (aMeta)
      uNumMeta = pCtx->FetchCustomMetadata(aMeta, uNumMeta);
    else
      uNumMeta = 0;  // without the frame's memory the objects go without metadata
    auto fill = [&](VxConnectedObject& io_obj, bool in_bNew) {
      io_obj.Validate(m_channelConfig);
      // Metadata of the frame comes from the frame's memory (storage of an earlier frame went
      // with its block).
      io_obj.AudioObject().ResetContents(uInstigatorID, uPriority, &VX::TempAlloc::MemAlloc::m_instanceAudioRenderCurrent);
      if (uNumMeta) io_obj.AudioObject().SetCustomMetadata(aMeta, uNumMeta);
      io_obj.SetNewObject(in_bNew);
    };
    VxUInt32 uNumRays = 0;
    const VxRayVolumeData* pRays = pCtx->GetRays(uNumRays);
    const bool bPerRayRouting = pCtx->HasListenerRelativeRouting() && pCtx->GetSpatializationMode() != 0;
    for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
      VxArrayConnectedObjects& objs = c->Objects();
      // One object carries the voice, unless an objects bus hears it along several rays: then
      // one object per ray toward the connection's listener.
      const bool bSimple = objs.Length() == 1 &&
                           (c->GetOutputConfig().eConfigType != VX_ChannelConfigType_Objects || uNumRays == 1 ||
                            c->GetType() == ConnectionType_ReflectionsSend);
      if (bSimple) {
        fill(objs[0], true);
        continue;
      }
      bool bNoneValid = true;
      for (VxArrayConnectedObjects::Iterator it = objs.Begin(); it != objs.End(); ++it)
        if (it->IsValid()) bNoneValid = false;
      c->InvalidateObjects();
      if (c->GetType() != ConnectionType_ReflectionsSend && bPerRayRouting && uNumRays > 0) {
        for (VxUInt32 r = 0; r < uNumRays; ++r) {
          if (pRays[r].ListenerID() != c->GetListenerID()) continue;
          if (VxConnectedObject* pObj = c->EnsureObjectExists(0, pRays[r].ID())) fill(*pObj, bNoneValid);
        }
      } else if (VxConnectedObject* pObj = c->EnsureObjectExists(0, 0)) {
        fill(*pObj, true);
      }
      c->CollectObjects(m_channelConfig);
    }
    // 6.2 Volumes, shown to the game first when its playing ID asked for the matrices.
    const SpeakerVolumeMatrixCallback matrixCallback(pCtx->GetPlayingID());
    const SpeakerVolumeMatrixCallback* pMatrixCallback =
        (pCtx->GetRegisteredNotif() & kNotifSpeakerVolumeMatrix) ? &matrixCallback : nullptr;
    GetVolumes(pCtx, fMakeup, pSrc->StartWithFadeIn(), pMatrixCallback);
    // 6.3 Virtual-voice exit and first data.
    const bool bStaysAudible = (m_bAudible && pSrc->IsSourceInitialized()) || m_eBelowThresholdBehavior != 2;
    if (bStaysAudible) {
      // Nothing to leave and nothing to start.
    } else if (pSrc->IsSourceInitialized()) {
      bool bUseOffset = false;
      const VxUInt32 r = pCtx->NotifyVirtualOff(m_eVirtualBehavior);
      if (r == 1) bUseOffset = true;
      if (r == 2) {
        Stop();
        return false;
      }
      const VXRESULT e = m_bPipelineAdded
                             ? m_cbxRec.Head()->VirtualOff((VxVirtualQueueBehavior)m_eVirtualBehavior, bUseOffset)
                             : pSrc->VirtualOff((VxVirtualQueueBehavior)m_eVirtualBehavior, bUseOffset);
      if (e != VX_Success) {
        Stop();
        VxPostSourceError(pCtx, VX::Monitor::ErrorCode_CannotPlaySource_VirtualOff);
        return false;
      }
    } else {
      const VXRESULT r = pSrc->FetchStreamedData();
      if (r == VX_FormatNotReady) {
        bAudible = false;
        bRun = false;
      } else if (r != VX_Success) {
        Stop();
        bAudible = false;
        bRun = false;
      }
    }
  } else if (m_eBelowThresholdBehavior == 2) {
    // 7. Virtual.
    bRun = false;
    if (m_bAudible && m_bPipelineAdded) {
      CVxVPLNode* pHead = m_cbxRec.Head();
      pHead->VirtualOn((VxVirtualQueueBehavior)m_eVirtualBehavior);
      if (m_eVirtualBehavior != VxVirtualQueueBehavior_Resume) {
        VX_ASSERT(m_eVirtualBehavior == VxVirtualQueueBehavior_FromBeginning ||
                  m_eVirtualBehavior == VxVirtualQueueBehavior_FromElapsedTime);
        pHead->ReleaseBuffer();
        const VxMarkerNotificationRange range = m_pendingMarkersQueue.Front();
        if (range.uLength) {
          if (g_pPlayingMgr) g_pPlayingMgr->NotifyMarkers(range.pMarkers, range.uLength);
          m_pendingMarkersQueue.Dequeue(range.uLength);
        }
      }
    }
    if (m_eVirtualBehavior == VxVirtualQueueBehavior_FromElapsedTime) io_state.result = SourceTimeSkip((VxUInt32)iFrames);
  } else if (m_eBelowThresholdBehavior == 1) {
    Stop();
    bRun = false;
    pCtx->Monitor(kReasonKilledUnderThreshold, true);
  }
  // 8. Starvation resynchronisation.
  if (m_bStarvationResync) {
    const VxUInt32 r = pCtx->NotifyVirtualOff(m_eVirtualBehavior);
    if (r == 1) {
      SeekSource();
      SetPreviousSilentOnAllConnections(true);
    } else if (r == 2) {
      Stop();
      bRun = false;
    }
    m_bStarvationResync = false;
  }
  // 9. Start offset.
  bRun = bRun && pCtx->GetFrameOffset() < iFrames;
  pCtx->ConsumeFrameOffset(iFrames);
  // 10.
  SetAudible(pCtx, bAudible);
  // 11. Late chain of a voice that started virtual.
  if (bRun && !m_bPipelineAdded) {
    if (AddPipeline() == VX_Success) {
      pCtx->CalcEffectiveParams();
      pCtx->InvalidatePrevPosParams();
      io_state.SetChannelConfig(m_channelConfig);
      m_bHasProcessedFrame = false;
      UpdateHDR();
      UpdateMakeUpLinearNormalized(pCtx, pSrc);
      for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
        VX_ASSERT(!c->Objects().IsEmpty());
        if (!c->Objects().IsEmpty()) c->Objects()[0].Validate(m_channelConfig);
      }
      const SpeakerVolumeMatrixCallback matrixCallback(pCtx->GetPlayingID());
      GetVolumes(pCtx, m_fMakeupLinearNormalized, pSrc->StartWithFadeIn(),
                 (pCtx->GetRegisteredNotif() & kNotifSpeakerVolumeMatrix) ? &matrixCallback : nullptr);
    } else {
      Stop();
      bRun = false;
    }
  }
  // 12.
  m_bHasProcessedFrame = true;
  return bRun;
}

bool CVxVPLSrcCbxNode::StartsRunAlone() const {
  const CVxVPLSrcNode* pSrc = m_pSources[0];
  if (!pSrc) return true;  // StartRun only reads the instance pointer
  const CVxPBI* pCtx = pSrc->GetContext();
  if (!pCtx) return false;
  if (pCtx->GetStopOffset() == 0) return true;  // it only marks the voice stopped
  if (!m_bPipelineAdded || m_bStarvationResync || IsForcedVirtualized()) return false;
  if (g_settings.bDebugOutOfRangeCheckEnabled || (pCtx->GetRegisteredNotif() & kNotifSpeakerVolumeMatrix) ||
      pCtx->GetCustomMetadata().Length() != 0)
    return false;
  bool bAllNextSilent = false;
  if (EvaluateAudibility(bAllNextSilent)) {
    // Heard: no virtual exit, no first data to fetch, no devirtualisation to tell the instance.
    if (m_eBelowThresholdBehavior == 2 && !(m_bAudible && pSrc->IsSourceInitialized())) return false;
    if (m_eBelowThresholdBehavior != 0 && !m_bAudible) return false;
    VxUInt32 uNumRays = 0;
    pCtx->GetRays(uNumRays);
    for (const VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
      const bool bSimple = c->Objects().Length() == 1 &&
                           (c->GetOutputConfig().eConfigType != VX_ChannelConfigType_Objects || uNumRays == 1 ||
                            c->GetType() == ConnectionType_ReflectionsSend);
      if (!bSimple) return false;
    }
    return true;
  }
  // Below the threshold a voice that neither stops nor goes virtual only marks itself so.
  return m_eBelowThresholdBehavior == 0;
}

void CVxVPLSrcCbxNode::ComputeVolumeRays() {
  CVxPBI* pCtx = m_apCtx[0];
  if (!pCtx) return;
  pCtx->CalcEffectiveParams();
  if (m_apCtx[1]) m_apCtx[1]->CalcEffectiveParams();
  if (pCtx->IsForcedVirtualized()) {
    if (pCtx->ShouldChangeVirtualBehaviourForInterruption() || m_eBelowThresholdBehavior == 0) {
      m_eBelowThresholdBehavior = 2;
      m_eVirtualBehavior = VxVirtualQueueBehavior_FromElapsedTime;
    }
    SetBehavioralVolume(0.0f);
    pCtx->VirtualPositionUpdate();
    return;
  }
  SetBehavioralVolume(pCtx->ComputeBehavioralNodeVolume());
  CVxVPL3dMixable::ComputeVolumeRays();
}

bool CVxVPLSrcCbxNode::AnalyzesAlone() const {
  const CVxPBI* pCtx = m_apCtx[0];
  if (!pCtx || m_pCtx != pCtx || !pCtx->EffectiveParamsCurrent()) return false;
  if (m_apCtx[1] && !m_apCtx[1]->EffectiveParamsCurrent()) return false;
  if (pCtx->IsForcedVirtualized() || pCtx->IsHDR()) return false;
  // Relative to listeners, the rays are the voice's own, made from the game object's rays of the
  // frame's start (read only); the distance priority they give is deferred by the caller.
  const bool bRelative = pCtx->HasListenerRelativeRouting();
  if (bRelative && !pCtx->ComputesRaysAlone()) return false;
  // No sends kept and none CollectAuxSends would gather (game-defined, user-defined, spatial).
  VxUInt32 uSends = 0, uRays = 0;
  pCtx->GetAuxSends(uSends);
  pCtx->GetRays(uRays);
  if (uSends != 0 || (!bRelative && uRays != 0) || pCtx->IsGameDefinedAuxEnabled() || pCtx->HasUserDefineAux() ||
      pCtx->GetSpatialAudioVoice())
    return false;
  for (const VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem)
    if (!c->IsTypeDirect()) return false;
  return true;
}

void CVxVPLSrcCbxNode::GetBuffer(VxVPLState& io_state) {
  if (m_pPitch) {
    m_pPitch->GetBuffer(io_state);
    while (io_state.result == VX_DataNeeded) {
      GetOneSourceBuffer(io_state);
      if (io_state.result != VX_DataReady && io_state.result != VX_NoMoreData) return;
      m_pPitch->ConsumeBuffer(io_state);
    }
    return;
  }
  GetOneSourceBuffer(io_state);
  if (io_state.result == VX_NoMoreData && m_pSources[1]) {
    io_state.result = TrySwitchToNextSrc(io_state);
    if (io_state.result == VX_DataNeeded) GetOneSourceBuffer(io_state);
  }
}

void CVxVPLSrcCbxNode::GetOneSourceBuffer(VxVPLState& io_state) {
  CVxVPLSrcNode* pSrc = m_pSources[0];
  const VxUInt16 uFrameSize = (VxUInt16)VxAudioLibSettings::g_uNumSamplesPerFrame;
  io_state.SetRequestSize(m_pPitch ? m_pPitch->SourceFramesWanted(uFrameSize) : uFrameSize);
  {
    VX::Instrument::Scope scope(0, "VX Vpl Source");
    pSrc->GetBuffer(io_state);
  }
  if (io_state.result == VX_DataReady || io_state.result == VX_NoMoreData) {
    if (m_uStarvationMsgCountdown > 0) --m_uStarvationMsgCountdown;
  } else if (io_state.result == VX_NoDataReady) {
    HandleSourceStarvation();
  }
  CVxPBI* pCtx = pSrc->GetContext();
  if (g_settings.bDebugOutOfRangeCheckEnabled && pCtx && pCtx->GetMediaFormat().GetTypeID() == VX_FLOAT &&
      io_state.HasData() && !io_state.CheckValidSamples(g_settings.fDebugOutOfRangeLimit)) {
    const CVxRegisteredObj* pObj = pCtx->GetGameObjectPtr();
    VX::SoundEngine::Report::PostString(
        VX::Monitor::ErrorCode_AudioOutOfRange, VX::Monitor::ErrorLevel_Error, "After calling GetBuffer on a source",
        VX::Monitor::MsgContext(pCtx->GetPlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT, pCtx->GetSoundID()));
  }
}

void CVxVPLSrcCbxNode::HandleSourceStarvation() {
  CVxVPLSrcNode* pSrc = m_pSources[0];
  if (!pSrc || pSrc->IsPreBuffering()) return;
  m_bStarvationResync = true;
  CVxPBI* pCtx = pSrc->GetContext();
  if (g_pPlayingMgr && pCtx) g_pPlayingMgr->NotifyStarvation(pCtx->GetPlayingID(), pCtx->GetSoundID());
  if (m_uStarvationMsgCountdown == 0) {
    pSrc->NotifySourceStarvation();
    m_uStarvationMsgCountdown = kStarvationMsgInterval;
  }
}

VXRESULT CVxVPLSrcCbxNode::FetchStreamedData(CVxPBI* in_pCtx) {
  CVxVPLSrcNode* pSrc = m_pSources[0];
  if (!pSrc) {
    // Scripted voices without a source node: ready once the start lies within this frame.
    const VxInt32 iFrames = (VxInt32)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
    return in_pCtx->GetFrameOffset() >= iFrames ? VX_FormatNotReady : VX_Success;
  }
  const VXRESULT r = pSrc->FetchStreamedData();
  if (r == VX_FormatNotReady) {
    if (in_pCtx->GetFrameOffset() < 0) HandleSourceStarvation();
    return VX_FormatNotReady;
  }
  if (r != VX_Success) return VX_Fail;
  if (!IsSourcePlayingOnThisFrame(in_pCtx)) return VX_FormatNotReady;
  VX_ASSERT(pSrc->IsSourceInitialized());
  if (in_pCtx->GetFrameOffset() < 0) HandleSourceStarvation();
  return VX_Success;
}

// Inline (RunFrame alone calls it).
inline void CVxVPLSrcCbxNode::ConsumeBuffer(VxVPLState& io_state) {
  CVxVPLSrcNode* pSrc = m_pSources[0];
  CVxPBI* pCtx = pSrc ? pSrc->GetContext() : nullptr;
  if (!pCtx) return;
  if ((pCtx->GetRegisteredNotif() & kNotifPlayPosition) && io_state.posInfo.IsValid() && g_pPositionRepository)
    g_pPositionRepository->UpdatePositionInfo(pCtx->GetPlayingID(), io_state.posInfo, pSrc);
  const VxUInt32 o = pCtx->GetAndClearStopOffset();
  if (o != kNoStopOffset) {
    if (o < io_state.uValidFrames) io_state.uValidFrames = (VxUInt16)o;
    m_eState = State_Stopped;
  }
  if (CVxVPLSrcNode* pNext = m_pSources[1]) {
    if (pNext->FetchStreamedData() == VX_Fail) io_state.result = VX_Fail;
  }
}

void CVxVPLSrcCbxNode::RunFrame() {
  if (m_VPLState.result != VX_DataNeeded || !m_bPipelineAdded) return;
  // Without effect nodes the pull is the source side's alone.
  if (m_cbxRec.m_Filters.Length() == 0)
    GetBuffer(m_VPLState);
  else
    PullChain(m_VPLState);
  if (m_VPLState.result == VX_DataReady || m_VPLState.result == VX_NoMoreData) {
    m_cbxRec.m_VolAutm.ConsumeBuffer(m_VPLState);
    ConsumeBuffer(m_VPLState);
  }
}

void CVxVPLSrcCbxNode::SetMixableBuffer() {
  for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
    VxArrayConnectedObjects& objs = c->Objects();
    for (VxArrayConnectedObjects::Iterator it = objs.Begin(); it != objs.End(); ++it) it->SetInputBuffer(&m_VPLState);
  }
}

void CVxVPLSrcCbxNode::NotifyPendingMarkers(VxPipelineBuffer* in_pBuffer) {
  const VxUInt32 n = in_pBuffer->uPendingMarkerLength;
  VX_ASSERT(in_pBuffer->uPendingMarkerIndex == 0);
  const VxMarkerNotificationRange range = m_pendingMarkersQueue.Front();
  VX_ASSERT(in_pBuffer->uPendingMarkerIndex + n <= range.uLength);
  const VxUInt32 uCount = n < range.uLength ? n : range.uLength;
  if (uCount && g_pPlayingMgr) g_pPlayingMgr->NotifyMarkers(range.pMarkers, uCount);
  if (m_bPipelineAdded) m_cbxRec.Head()->PopMarkers(uCount);
  m_pendingMarkersQueue.Dequeue(uCount);
  in_pBuffer->ResetMarkers();
}

void CVxVPLSrcCbxNode::ReleaseBuffer() {
  if (m_bPipelineAdded) m_cbxRec.Head()->ReleaseBuffer();
}

void CVxVPLSrcCbxNode::RestorePreviousVolumes(VxPipelineBuffer* /*in_pBuffer*/) {
  if (m_pCtx) m_pCtx->InvalidatePrevPosParams();
}

VxReal32 CVxVPLSrcCbxNode::BehavioralVolume() const {
  return m_fBehavioralVolume * ModulatorPeak(m_pCtx, kVolumeModMask);
}

VxReal32 CVxVPLSrcCbxNode::GetLastRate() const { return m_pPitch ? m_pPitch->GetLastRate() : 1.0f; }

// ---- Transport ----

void CVxVPLSrcCbxNode::StopWithError() {
  Stop();
  CVxPBI* pCtx = m_apCtx[0];
  if (pCtx) {
    if (m_pSources[0])
      VxPostSourceError(pCtx, VX::Monitor::ErrorCode_CannotPlaySource_InconsistentState);
    else
      VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_CannotPlaySource_InconsistentState,
                                  VX::Monitor::ErrorLevel_Error, pCtx->GetPlayingID());
  }
}

void CVxVPLSrcCbxNode::Stop() {
  if (m_pSources[0]) m_pSources[0]->Stop();
  m_eState = State_Stopped;
}

void CVxVPLSrcCbxNode::Start() {
  switch (m_eState) {
    case State_Initial:
      if (m_pSources[0]) {
        m_pSources[0]->Start();
        m_pSources[0]->RecapPluginParamDelta();
      }
      m_eState = State_Playing;
      break;
    case State_Stopped:
      break;
    default:
      StopWithError();
  }
}

void CVxVPLSrcCbxNode::Pause() {
  switch (m_eState) {
    case State_Playing:
      if (m_pSources[0]) m_pSources[0]->Pause();
      if (m_pPitch) m_pPitch->ReleaseSpareOutput();  // a paused voice holds no sample block
      m_eState = State_Paused;
      break;
    case State_Paused:
      break;
    default:
      StopWithError();
  }
}

void CVxVPLSrcCbxNode::Resume() {
  switch (m_eState) {
    case State_Paused:
      if (m_pSources[0]) m_pSources[0]->Resume(GetLastRate());
      m_eState = State_Playing;
      break;
    case State_Playing:
      break;
    default:
      StopWithError();
  }
}

void CVxVPLSrcCbxNode::StopLooping(CVxPBI* in_pCtx) {
  ++m_uStopLooping;
  for (CVxVPLSrcNode* pSrc : m_pSources)
    if (pSrc && pSrc->GetContext() == in_pCtx) pSrc->StopLooping();
}

void CVxVPLSrcCbxNode::SeekSource() {
  ++m_uSeeks;
  if (m_eVirtualBehavior == VxVirtualQueueBehavior_FromBeginning && m_eBelowThresholdBehavior == 2) {
    // A virtual voice restarted from the beginning when it comes back: nothing to move now.
    if (m_apCtx[0]) m_apCtx[0]->SetSourceOffsetRemainder(0);
    return;
  }
  if (!m_pSources[0] || !m_pSources[0]->IsSourceInitialized() || !m_bPipelineAdded) return;
  ReleaseBuffer();
  // A seek the source cannot make (past the end, a failed stream seek) ends the voice: it would
  // otherwise go on from wherever it was.
  if (m_cbxRec.Head()->Seek() != VX_Success) Stop();
}

VXRESULT CVxVPLSrcCbxNode::SourceTimeSkip(VxUInt32 in_uFrames) {
  VxUInt32 uFrames = in_uFrames;
  if (m_bPipelineAdded) return m_cbxRec.Head()->TimeSkip(uFrames);
  return m_pSources[0] ? m_pSources[0]->TimeSkip(uFrames) : VX_NoMoreData;
}

VxReal32 CVxVPLSrcCbxNode::GetAnalyzedEnvelope() {
  CVxVPLSrcNode* pSrc = PlayingSource();
  if (!pSrc) return 0.0f;
  return pSrc->GetAnalyzedEnvelope(m_pPitch ? m_pPitch->GetNumBufferedInputSamples() : 0);
}
