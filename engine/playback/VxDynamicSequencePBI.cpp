#include "playback/VxDynamicSequencePBI.h"

#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "lower/VxLEngineCmds.h"
#include "playback/VxPlayingMgr.h"

CVxDynamicSequencePBI::CVxDynamicSequencePBI(VxPBIParams& in_params, CVxSoundBase* in_pSound, CVxSource* in_pSource,
                                             const PriorityInfoCurrent& in_priority,
                                             CVxDynamicSequence::DynamicSequenceType in_eType)
    : CVxContinuousPBI(in_params, in_pSound, in_pSource, in_priority),
      m_pSequence(static_cast<CVxDynamicSequence*>(in_params.pInstigator)),
      m_eDynamicSequenceType(in_eType) {
  if (m_pSequence) m_pSequence->GetQueuedItem(m_uItemNodeID, m_pItemCustomInfo);
}

void CVxDynamicSequencePBI::Term(bool in_bFailedInit) {
  if (!in_bFailedInit && g_pPlayingMgr)
    g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(GetPlayingID(), m_uItemNodeID, m_pItemCustomInfo);
  CVxContinuousPBI::Term(in_bFailedInit);
}

void CVxDynamicSequencePBI::PrepareNextToPlay(bool in_bPreliminary) {
  CVxContinuousPBI::PrepareNextToPlay(in_bPreliminary);
  if (!m_bIsNextPrepared || m_bWasStopped) return;
  if (m_ulNextElementToPlay) {
    m_bRequestNextFromDynSeq = false;  // the nested container goes on
    return;
  }
  if (!m_bRequestNextFromDynSeq || !m_pSequence) return;
  // A normal-transition sequence takes its next item at the end of the voice only.
  if (in_bPreliminary && m_eDynamicSequenceType == VX::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition)
    return;
  m_bRequestNextFromDynSeq = false;
  for (;;) {
    VxInt32 iDelayMs = 0;
    void* pCustomInfo = nullptr;
    const VxUniqueID nodeID = m_pSequence->GetNextToPlay(iDelayMs, pCustomInfo, m_UserParams);
    if (!nodeID) return;
    if (PlayNextElement(nodeID, iDelayMs) == VX_Success) return;
    if (g_pPlayingMgr) g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(GetPlayingID(), nodeID, pCustomInfo);
  }
}

VXRESULT CVxDynamicSequencePBI::PlayNextElement(VxUniqueID in_nodeID, VxInt32 in_iDelayMs) {
  CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(in_nodeID, CVxParameterNodeBase::NodeType_Audio);
  if (!pNode) return VX_Fail;
  ContParams cont(m_PBTrans.pvPSTrans, m_PBTrans.pvPRTrans, GetPath() ? GetPathInfo() : nullptr, m_ulPauseCount);
  cont.spContList.Attach(CVxContinuationList::Create());
  VXRESULT eRes = VX_Fail;
  if (cont.spContList) {
    VxPBIParams params;
    m_pSequence->FillItemRequest(params, in_nodeID, in_iDelayMs, m_UserParams, m_pGameObj, &cont);
    params.bIsFirst = false;
    params.transParams = TransParams(0, VxCurveInterpolation_Constant);
    params.sequenceID = GetSequenceID();
    eRes = pNode->Play(params);
    if (WasPlaybackStarted()) SetStoppedAndContinued();
  }
  pNode->Release();
  CVxLEngineCmds::IncrementSyncCount();
  return eRes;
}
