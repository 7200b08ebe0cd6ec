#include "music/VxMidiClipCtx.h"

#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "music/VxMatrixAwareCtx.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMusicNode.h"
#include "music/VxMusicTrack.h"
#include "music/VxSubTrackCtx.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

namespace {
constexpr VxUInt32 kNoStop = 0xFFFFFFFFu;
constexpr VxUInt32 kReasonTargetFound = 809;
constexpr VxUInt32 kReasonTargetMissing = 810;

VxReal32 SamplesPerMs() { return (VxReal32)VxAudioLibSettings::g_pipelineCoreFrequency / 1000.0f; }

CVxMusicNode* MusicParent(const CVxParameterNodeBase* in_pNode) {
  CVxParameterNodeBase* p = in_pNode ? in_pNode->Parent() : nullptr;
  return CVxMusicNode::IsMusicNode(p) ? static_cast<CVxMusicNode*>(p) : nullptr;
}
}  // namespace

// ---- CVxMidiClipCtx ----------------------------------------------------------------------------

CVxMidiClipCtx::CVxMidiClipCtx(CVxMidiClipMgr* in_pMgr, CVxMusicCtx* in_pParent, CVxMusicTrack* in_pTrack,
                               CVxMusicSource* in_pSource, CVxRegisteredObj* in_pGameObj, const TransParams& in_trans,
                               const UserParams& in_user, VxUInt32 in_uSourceOffset, VxUInt32 in_uStartDelay)
    : CVxMidiBaseCtx(in_pGameObj, in_trans, in_user, 0),
      CVxChildCtx(in_pParent),
      // The clip's scope: a speed the game sets for its game object (or playing ID) reaches it,
      // a global one too.
      CVxParamTarget(VxRTPCKey(in_pGameObj, in_user.PlayingID())),
      m_pMidiMgr(in_pMgr),
      m_pTrack(in_pTrack),
      m_pSource(in_pSource),
      m_uSourceOffset(in_uSourceOffset),
      m_uStartDelay(in_uStartDelay) {
  VX_ASSERT(m_pMidiMgr && "m_pMidiMgr");
  if (m_pTrack) m_pTrack->AddRef();
}

CVxMidiClipCtx::~CVxMidiClipCtx() {
  UnlockMedia();
  UnregisterParamTarget();
  if (m_pTrack) {
    if (m_bListedByTrack) m_pTrack->RemoveActiveMidiClip(this);
    if (m_bTrackActive) m_pTrack->DecrementActivityCount(1);
    // Listed once for all its activities: the track leaves the list when the last one ends.
    if (m_bTrackInActiveNodes) m_pTrack->RemoveFromURendererActiveNodes();
    m_pTrack->Release();
  }
  if (m_bAttached && m_pMidiMgr) m_pMidiMgr->DetachCtx(this);
  if (m_bConnected && m_pParentCtx) {
    m_pParentCtx->ForgetChild(this);
    Disconnect();
  }
}

VxUniqueID CVxMidiClipCtx::GetTrackID() const { return m_pTrack ? m_pTrack->ID() : 0; }

VxUniqueID CVxMidiClipCtx::GetPlayTargetID(VxUniqueID in_id) const {
  return m_pParentCtx ? m_pParentCtx->GetPlayTargetID(in_id) : in_id;
}

CVxMidiBaseMgr* CVxMidiClipCtx::GetMidiMgr() const { return m_pMidiMgr; }

CVxSubTrackCtx* CVxMidiClipCtx::SubTrackCtx() const {
  VX_ASSERT(Parent() && "Parent()");
  return static_cast<CVxSubTrackCtx*>(m_pParentCtx);
}

VXRESULT CVxMidiClipCtx::Init() {
  const bool bTarget = ResolveMidiTarget();
  VX_ASSERT(m_pParentCtx && "A MIDI Ctx HAS to have a parent");
  if (!m_pParentCtx || !m_pTrack) return VX_Fail;
  Connect();
  m_bConnected = true;
  // The counts raised by a failed increment stay raised: the destructor lowers them.
  m_bTrackActive = true;
  if (!m_pTrack->IncrementActivityCount(1)) return VX_Fail;
  if (m_pTrack->AddToURendererActiveNodes() != VX_Success) return VX_InsufficientMemory;
  m_bTrackInActiveNodes = true;
  RegisterParamTarget(m_pTrack);
  RefreshMusicParameters();
  if (!bTarget || !EnsureMidiFile(true)) return VX_Fail;
  m_pMidiMgr->AttachCtx(this);
  m_bAttached = true;
  m_pTrack->AddActiveMidiClip(this);
  m_bListedByTrack = true;
  // A mute in force for the clip's scope when it starts (the track's, an ancestor's or a bus's)
  // holds from its first event; later changes come through MuteNotification.
  VxSoundParams params;
  m_pTrack->GetAudioParameters(params, m_mutedMap, VxRTPCKey(GetGameObj(), GetPlayingID()), nullptr, nullptr, true,
                               nullptr);
  SetMuted(CheckIsMuted());
  return VX_Success;
}

void CVxMidiClipCtx::GetMonitoringMuteSoloState(bool& out_bMute, bool& out_bSolo) const {
  if (m_pTrack) m_pTrack->GetMonitoringMuteSoloState(out_bSolo, out_bMute);
}

void CVxMidiClipCtx::UpdateTargetParam(VxParamUpdateSrcInfo&, VxUInt32 in_targetParamID, VxUInt32, VxReal32, VxReal32) {
  if (in_targetParamID == VxPropID_PlaybackSpeed) RefreshMusicParameters();
}

void CVxMidiClipCtx::RefreshMusicParameters() {
  // The sub-track's segment context sits in the matrix-aware context whose sequencer runs the
  // tree's clock.
  CVxMusicCtx* pSeg = m_pParentCtx ? m_pParentCtx->Parent() : nullptr;
  CVxMatrixAwareCtx* pTree = pSeg ? static_cast<CVxMatrixAwareCtx*>(pSeg->Parent()) : nullptr;
  if (CVxMatrixSequencer* pSeq = pTree ? pTree->Sequencer() : nullptr) pSeq->SetParametersDirty(false);
}

bool CVxMidiClipCtx::ResolveMidiTarget() {
  SetTargetNode(nullptr, false);
  m_uRootTargetId = 0;
  if (!m_pTrack) return false;
  // The track answers first; its music ancestors while no answer overrides theirs. The last
  // answer counts.
  bool bOverride = m_pTrack->OverridesParentMidiTarget();
  VxUniqueID targetID = (VxUniqueID)m_pTrack->GetAuthoredProp(VxPropID_MidiTargetNode).iValue;
  bool bIsBus = m_pTrack->MidiTargetIsBus();
  for (CVxMusicNode* p = MusicParent(m_pTrack); !bOverride && p; p = MusicParent(p)) {
    bOverride = p->OverridesParentMidiTarget();
    targetID = (VxUniqueID)p->GetAuthoredProp(VxPropID_MidiTargetNode).iValue;
    bIsBus = p->MidiTargetIsBus();
  }
  CVxParameterNodeBase* pNode = nullptr;
  if (targetID != 0)
    pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(
        targetID, bIsBus ? CVxParameterNodeBase::NodeType_Bus : CVxParameterNodeBase::NodeType_Audio);
  if (pNode) {
    m_uRootTargetId = targetID;
    SetTargetNode(pNode, bIsBus);
    pNode->Release();  // the context keeps its own
  }
  VxMonitor::Monitor_MidiTargetNotif(GetPlayingID(), GetGameObjID(), pNode ? kReasonTargetFound : kReasonTargetMissing,
                                     m_pTrack->ID(), targetID, 0);
  return pNode != nullptr;
}

VxReal32 CVxMidiClipCtx::GetTargetTempo() const {
  if (!m_pTrack) return 0.0f;
  VxInt32 iSource = m_pTrack->GetAuthoredProp(VxPropID_MidiTempoSource).iValue;
  bool bOverride = m_pTrack->OverridesParentMidiTempo();
  for (CVxMusicNode* p = MusicParent(m_pTrack); !bOverride && p; p = MusicParent(p)) {
    bOverride = p->OverridesParentMidiTempo();
    iSource = p->GetAuthoredProp(VxPropID_MidiTempoSource).iValue;
  }
  if (iSource != 0) return 0.0f;  // the media's own tempo
  for (CVxMusicNode* p = MusicParent(m_pTrack); p; p = MusicParent(p)) {
    bool bFound = false;
    VxReal32 fTempo = 0.0f;
    p->GetMidiTargetTempo(bFound, fTempo);
    if (bFound) return fTempo;
  }
  return 0.0f;
}

bool CVxMidiClipCtx::EnsureMidiFile(bool in_bRetry) {
  if (m_bMediaTried) return m_parser.IsDataValid();
  m_bMediaTried = true;
  if (!m_pSource) return false;
  m_pSource->LockDataPtr(m_mediaRef);
  const VX::Monitor::MsgContext ctx(GetPlayingID(), GetGameObjID(), GetTrackID());
  if (m_mediaRef.pData && m_mediaRef.uSize) {
    if (m_parser.SetBuffer(m_mediaRef.pData, m_mediaRef.uSize) != VX_Success) {
      VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_MediaNotLoaded, VX::Monitor::ErrorLevel_Error,
                                       m_pSource->GetSourceID(), ctx);
      UnlockMedia();
      return false;
    }
    m_parser.SetTempo(GetTargetTempo());
    const VxReal32 fMs = (VxReal32)VxMath::Round((VxReal32)m_uSourceOffset / SamplesPerMs());
    if (m_parser.SeekToTime(fMs) != VX_Success) {
      m_parser.SetBuffer(nullptr, 0);
      UnlockMedia();
      return false;
    }
    m_parser.SetLoopOk(m_pTrack && m_pTrack->Loop() != 1);
    return m_parser.IsDataValid();
  }
  if (!m_mediaRef.pMediaHandle) {
    VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_MediaNotLoaded, VX::Monitor::ErrorLevel_Error,
                                     m_pSource->GetSourceID(), ctx);
    UnlockMedia();
    return false;
  }
  UnlockMedia();
  if (in_bRetry) {
    m_bMediaTried = false;  // known but not in memory yet: one more try at the first frame
    return true;
  }
  return false;
}

void CVxMidiClipCtx::UnlockMedia() {
  if (m_pSource && (m_mediaRef.pData || m_mediaRef.pMediaHandle || m_mediaRef.pUsageSlot))
    m_pSource->UnLockDataPtr(m_mediaRef);
  m_mediaRef = VxMediaRef();
}

void CVxMidiClipCtx::OnFrame(VxMidiFrameList& io_list, VxUInt32 in_uFrame) {
  if (m_bPaused) return;
  AddRef();
  // A stopped clip whose media has nothing more to say (its last events went out in an earlier
  // frame) ends the notes it still holds: no note-off can come for them any more.
  if (m_bWasStopped && m_bMediaTried && !m_parser.HaveMore() && m_pMidiMgr && m_pTargetNode)
    m_pMidiMgr->KillAllNotes(this);
  const VxUInt32 uDelay = m_uStartDelay < in_uFrame ? m_uStartDelay : in_uFrame;
  m_uStartDelay -= uDelay;
  const VxUInt32 uSpan = in_uFrame - uDelay;
  bool bWeak = m_bWasStopped;
  const bool bStopPending = m_uStopOffset != kNoStop;
  const VxUInt32 uLocalStop = bStopPending ? (m_uStopOffset > uDelay ? m_uStopOffset - uDelay : 0) : kNoStop;
  const VxReal32 fSamplesPerMs = SamplesPerMs();
  const VxReal32 fSpanMs = (VxReal32)uSpan / fSamplesPerMs;
  if (fSpanMs != 0.0f && EnsureMidiFile(false)) {
    // The window's events go straight into the frame list, in time order: each insertion
    // starts from the one before it.
    InsertHint hint;
    m_parser.MoveEventWindow(fSpanMs, [&](const VxMidiEventEx& in_e, VxReal32 in_fOffsetMs, VxUInt32 in_uIdx) {
      const VxUInt32 uOffset = (VxUInt32)VxMath::Round(in_fOffsetMs * fSamplesPerMs);
      if (bStopPending) bWeak = uOffset >= uLocalStop;
      if (!(bWeak && in_e.IsNoteOn())) {
        AddMidiEvent(io_list, in_e, uDelay + uOffset, in_uIdx, m_bWasStopped, m_bFirstEventPending, &hint);
        m_bFirstEventPending = false;
      }
    });
  }
  if (bStopPending) {
    m_uStopOffset = 0;
    SetWasStopped();
  }
  Release();
}

void CVxMidiClipCtx::OnLastFrame(VxUInt32 in_uFrameOffset) {
  AddRef();
  if (in_uFrameOffset == VX_NO_IN_BUFFER_STOP_REQUESTED) {
    m_uStopOffset = 0;
    m_bAbsoluteStop = true;
    CleanupActions();
    SetWasStopped();
  } else if (in_uFrameOffset < m_uStopOffset) {
    m_uStopOffset = in_uFrameOffset;
  }
  // The speed no longer drives what is left of the clip (its note-offs are music already heard).
  UnregisterParamTarget();
  Release();
}

void CVxMidiClipCtx::MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bPrioritize) {
  m_mutedMap.MuteNotification(in_fRatio, in_item, in_bPrioritize);
  const bool bMuted = CheckIsMuted();
  SetMuted(bMuted);
  if (bMuted && m_pMidiMgr && m_pTargetNode) {
    AddRef();  // ending the notes may let the clip go
    m_pMidiMgr->KillAllNotes(this);
    Release();
  }
}

void CVxMidiClipCtx::SetWasStopped() {
  if (m_bWasStopped) return;
  m_bWasStopped = true;
  Release();  // the creation's reference: notes and frame events keep the clip from now on
}

void CVxMidiClipCtx::OnPaused() {
  if (m_bPaused) return;
  m_bPaused = true;
  if (m_pMidiMgr) m_pMidiMgr->OnPaused(this);
}

void CVxMidiClipCtx::OnResumed() {
  if (!m_bPaused) return;
  m_bPaused = false;
  if (m_pMidiMgr) m_pMidiMgr->OnResumed(this);
}

void CVxMidiClipCtx::GetCCEvents(VxMidiFrameList& io_list, VxUInt32 in_uFrameOffset, VxUInt32 in_uEventIndex) {
  if (!m_parser.IsDataValid()) return;
  VxMidiParseSe::MidiParsePtr saved;
  m_parser.GetCurrentPos(saved);
  m_parser.SeekToStart();
  VxMidiEventEx e;
  VxUInt32 uIndex = 0;
  // A looping body could hand out events for ever: one pass at most.
  for (VxUInt32 uRead = 0; uRead < in_uEventIndex && m_parser.GetNextEvent(e, uIndex) && uIndex <= in_uEventIndex; ++uRead) {
    if (!e.IsCcEvent()) continue;
    VxMidiFrameEvent* pPrev = nullptr;
    for (VxMidiFrameEvent* p = io_list.First(); p;) {
      VxMidiFrameEvent* pNext = p->pNextItem;
      if (p->m_event.IsSameCc(e)) {
        io_list.RemoveItem(p, pPrev);
        VxDelete(VxMemID_Object, p);
      } else {
        pPrev = p;
      }
      p = pNext;
    }
    AddMidiEvent(io_list, e, in_uFrameOffset, uIndex, false, false);
  }
  m_parser.SetCurrentPos(saved);
}

bool CVxMidiClipCtx::RelocateMedia() {
  if (!g_pBankManager || !m_pSource || !m_mediaRef.pData) return false;
  VxMediaRef other;
  g_pBankManager->GetMedia(m_pSource->GetSourceID(), SrcTypeMemory, other, false, false);
  // The best copy may be the one going away: that is no other copy.
  if (!other.HasData() || other.pData == m_mediaRef.pData || other.uSize != m_mediaRef.uSize) {
    if (other.pMediaHandle || other.pUsageSlot || other.pData) g_pBankManager->ReleaseMedia(other);
    return false;
  }
  m_parser.RelocateMedia(other.pData, other.uSize);
  UnlockMedia();
  m_mediaRef = other;
  return true;
}

void CVxMidiClipCtx::StopAndForgetMedia() {
  AddRef();
  OnLastFrame(VX_NO_IN_BUFFER_STOP_REQUESTED);
  // The parser points into the media: it forgets it before the media goes.
  m_parser.SetBuffer(nullptr, 0);
  m_bMediaTried = true;
  UnlockMedia();
  Release();
}

// ---- CVxMidiClipMgr ----------------------------------------------------------------------------

CVxMidiClipMgr::~CVxMidiClipMgr() { VX_ASSERT(m_listMidiCtx.IsEmpty() && "m_listMidiCtx.IsEmpty()"); }

VxUInt32 CVxMidiClipMgr::NumClips() const {
  VxUInt32 n = 0;
  for (CVxMidiClipCtx* p = FirstClip(); p; p = p->NextClip()) ++n;
  return n;
}

VXRESULT CVxMidiClipMgr::AddClipCtx(CVxMusicCtx* in_pParent, CVxMusicTrack* in_pTrack, CVxMusicSource* in_pSource,
                                    CVxRegisteredObj* in_pGameObj, const TransParams& in_trans,
                                    const UserParams& in_user, VxUInt32 /*in_uPlayDuration*/,
                                    VxUInt32 in_uSourceOffset, VxUInt32 in_uStartDelay, CVxMidiClipCtx*& out_pCtx) {
  out_pCtx = nullptr;
  VX_ASSERT(in_pTrack != nullptr && "in_pTrack != NULL");
  if (!in_pTrack) return VX_InvalidParameter;
  CVxMidiClipCtx* pCtx = VxNew(VxMemID_Object, CVxMidiClipCtx(this, in_pParent, in_pTrack, in_pSource, in_pGameObj,
                                                              in_trans, in_user, in_uSourceOffset, in_uStartDelay));
  if (!pCtx) return VX_InsufficientMemory;
  const VXRESULT eRes = pCtx->Init();
  if (eRes != VX_Success) {
    pCtx->Release();
    return eRes;
  }
  out_pCtx = pCtx;
  return VX_Success;
}

void CVxMidiClipMgr::NextFrame(VxUInt32 in_uFrame, VxReal32 in_fSpeed) {
  VxMidiFrameList list;
  for (CVxMidiClipCtx* p = FirstClip(); p;) {
    CVxMidiClipCtx* pNext = p->NextClip();
    p->OnFrame(list, in_uFrame);
    p = pNext;
  }
  if (in_fSpeed > 0.0f && in_fSpeed != 1.0f)
    for (VxMidiFrameEvent* p = list.First(); p; p = p->pNextItem)
      p->m_uFrameOffset = (VxUInt32)VxMath::Round((VxReal32)p->m_uFrameOffset / in_fSpeed);
  ScheduleMidiEvents(list, in_uFrame);
}

void CVxMidiClipMgr::UpdateOnFirstNote(VxMidiFrameList& io_list, VxMidiFrameEvent* in_pEvent) {
  VX_ASSERT(in_pEvent->IsFirst() && "in_pEvent->m_bFirstNote");
  VX_ASSERT(!in_pEvent->IsWeak() && "!in_pEvent->m_bWeakEvent");
  VX_ASSERT(in_pEvent->m_pMidiCtx && "in_pEvent->m_pMidiCtx");
  CVxMidiClipCtx* pNew = static_cast<CVxMidiClipCtx*>(in_pEvent->m_pMidiCtx);
  if (!pNew || !pNew->MidiTargetNode()) return;
  const VxUInt32 uOffset = in_pEvent->m_uFrameOffset;
  const TargetKey key = GetTargetKey(pNew);
  for (CVxMidiClipCtx* pOld = FirstClip(); pOld;) {
    CVxMidiClipCtx* pNextClip = pOld->NextClip();
    if (pOld == pNew || !pOld->IsWeak() || !(GetTargetKey(pOld) == key)) {
      pOld = pNextClip;
      continue;
    }
    pOld->AddRef();
    // The old clip delivers nothing more this frame.
    VxMidiFrameEvent* pPrev = nullptr;
    for (VxMidiFrameEvent* p = io_list.First(); p;) {
      VxMidiFrameEvent* pNext = p->pNextItem;
      if (p->m_pMidiCtx == pOld) {
        io_list.RemoveItem(p, pPrev);
        VxDelete(VxMemID_Object, p);
      } else {
        pPrev = p;
      }
      p = pNext;
    }
    for (VxUInt8 c = 0; c < 16; ++c) {
      VxMidiEventEx off;
      off.MakeSustainPedalOff(c);
      ScheduleMidiEvent(pOld, off, uOffset, false, true);
    }
    if (TargetInfo* pInfo = GetTargetInfo(pOld)) {
      pInfo->uSustainMask = 0;
      // The note-offs made here join the list being walked; they are note-offs, passed over.
      for (CVxMidiNoteEvent* p = pInfo->noteList.First(); p; p = p->pNextItem) {
        if (p->GetMidiCtx() != pOld || !p->IsNoteOn() || p->NoteOffScheduled()) continue;
        VxMidiEventEx off = p->GetMidiEvent();
        off.byType = VxMidiEventEx::Type_NoteOff;
        ScheduleMidiEvent(pOld, off, uOffset, true, true);
        pInfo = GetTargetInfo(pOld);  // scheduling may have grown the target array
        if (!pInfo) break;
      }
    }
    // Held, the old clip is still listed: its successor now is where the walk goes on.
    pNextClip = pOld->NextClip();
    pOld->Release();
    pOld = pNextClip;
  }
  // The new clip's controllers as its media set them before its first event.
  VxMidiFrameList chased;
  pNew->GetCCEvents(chased, uOffset, in_pEvent->EventIndex());
  const VxMidiEventEx& first = in_pEvent->m_event;
  while (VxMidiFrameEvent* p = chased.First()) {
    chased.RemoveFirst();
    const bool bSame = first.IsCcEvent() && p->m_event.byChan == first.byChan && p->m_event.Cc() == first.Cc();
    if (!bSame) ScheduleMidiEvent(pNew, p->m_event, uOffset, false, true);
    VxDelete(VxMemID_Object, p);
  }
}

template <class TUses>
void CVxMidiClipMgr::StopOrRelocate(TUses in_uses, bool in_bRelocate) {
  for (CVxMidiClipCtx* p = FirstClip(); p;) {
    if (!in_uses(p)) {
      p = p->NextClip();
      continue;
    }
    // Stopping may end the clip (and others with its notes): hold it while stepping on.
    p->AddRef();
    if (!in_bRelocate || !p->RelocateMedia()) p->StopAndForgetMedia();
    CVxMidiClipCtx* pNext = p->NextClip();
    p->Release();
    p = pNext;
  }
}

void CVxMidiClipMgr::NotifySlotUnloading(CVxUsageSlot* in_pSlot, bool in_bRelocate) {
  StopOrRelocate([in_pSlot](const CVxMidiClipCtx* p) { return p->NotifySlotUnloading(in_pSlot); }, in_bRelocate);
}

void CVxMidiClipMgr::NotifyMediaUnloading(VxUInt8* in_pData, bool in_bRelocate) {
  StopOrRelocate([in_pData](const CVxMidiClipCtx* p) { return p->NotifyMediaUnloading(in_pData); }, in_bRelocate);
}
