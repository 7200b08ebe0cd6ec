/*
 * Plays a playlist of audio nodes, filled from the game's side, one item after another under a
 * single playing ID. Play takes the first usable item through GetNextToPlay and starts its node
 * with a fresh continuation list; the overload with user parameters takes a following item and
 * first moves the queued one into the playing slot. Stop, break, pause, resume and seek look up
 * the nodes of these two slots by ID. A playing sequence that runs out of items becomes waiting,
 * and UnlockPlaylist then posts a command to resume it. Changes to the state and the playlist
 * happen under m_PlaylistLock.
 */
#include "playback/VxDynamicSequence.h"

#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxContinuationList.h"
#include "playback/VxDynamicSequencePBI.h"
#include "playback/VxPBI.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngineGlobals.h"

using namespace VX::SoundEngine::DynamicSequence;

namespace {

// The loaded audio node with one reference, or null.
CVxParameterNodeBase* FindNode(VxUniqueID in_id) {
  // An ID of 0 or a missing index gives null, so callers can pass an empty slot's ID unchecked. A
  // non-null result must be released by the caller.
  return in_id && g_pIndex ? static_cast<CVxParameterNodeBase*>(g_pIndex->GetAudioNode().AddRefIndexable(in_id))
                           : nullptr;
}

}  // namespace

// ---- PlaylistItem ------------------------------------------------------------------------------

PlaylistItem& PlaylistItem::operator=(const PlaylistItem& in_other) {
  if (this == &in_other) return *this;
  // The new reference is taken before the old one is given up, so the array stays referenced
  // throughout even when both items share it.
  if (in_other.pExternalSources) in_other.pExternalSources->AddRef();
  ReleaseSources();
  audioNodeID = in_other.audioNodeID;
  delayMs = in_other.delayMs;
  pCustomInfo = in_other.pCustomInfo;
  pExternalSources = in_other.pExternalSources;
  return *this;
}

// Clearing the pointer makes a second call harmless and keeps a later assignment from releasing
// the same reference twice.
void PlaylistItem::ReleaseSources() {
  if (pExternalSources) pExternalSources->Release();
  pExternalSources = nullptr;
}

// The old array goes first, whatever follows: a count of 0 just leaves the item without sources
// and succeeds, and a failed creation also leaves it without any, after posting the code that
// Create reported.
VXRESULT PlaylistItem::SetExternalSources(VxUInt32 in_uCount, const VxExternalSourceInfo* in_pSources) {
  ReleaseSources();
  if (in_uCount == 0) return VX_Success;
  VX::Monitor::ErrorCode eCode = VX::Monitor::ErrorCode_NoError;
  const VXRESULT eRes = VxExternalSourceArray::Create(in_uCount, in_pSources, pExternalSources, eCode);
  if (eRes != VX_Success) {
    pExternalSources = nullptr;
    VxMonitor::Monitor_PostCode(eCode, VX::Monitor::ErrorLevel_Error);
  }
  return eRes;
}

// ---- Creation --------------------------------------------------------------------------------

CVxDynamicSequence* CVxDynamicSequence::Create(VxUniqueID in_playingID, DynamicSequenceType in_eType) {
  return VxNew(VxMemID_Structure, CVxDynamicSequence(in_playingID, in_eType));
}

CVxDynamicSequence::CVxDynamicSequence(VxUniqueID in_id, DynamicSequenceType in_eType)
    : CVxIndexable(in_id), m_eDynamicSequenceType(in_eType) {
  // The sequence's own ID is also the playing ID under which its items play and notify.
  m_UserParams.Init(in_id, VxCustomParamType());
}

CVxDynamicSequence::~CVxDynamicSequence() {
  m_Playlist.Term();
  if (m_pGameObj) m_pGameObj->Release();
}

// Create allocates from VxMemID_Structure, so the destructor is run by hand and the memory goes
// back to that same pool. Nothing may touch the object afterwards.
void CVxDynamicSequence::DestroyIndexable() {
  this->~CVxDynamicSequence();
  VxFree(VxMemID_Structure, this);
}

// The first non-null object stays for the sequence's whole life, with one reference that the
// destructor gives back; later calls are ignored. Without an object GetNextToPlay returns 0 and
// _PlayNode fails.
void CVxDynamicSequence::SetGameObject(CVxRegisteredObj* in_pGameObj) {
  if (m_pGameObj || !in_pGameObj) return;
  in_pGameObj->AddRef();
  m_pGameObj = in_pGameObj;
}

// ---- The game's side ---------------------------------------------------------------------------

CVxDynamicSequence::Playlist* CVxDynamicSequence::LockPlaylist() {
  // The lock stays held on return, so the pointer may be used until the matching UnlockPlaylist,
  // which every caller has to reach.
  m_PlaylistLock.Lock();
  return &m_Playlist;
}

// Edits made while the sequence waits have to wake it up. The command is posted even if nothing
// was added, because ResumeWaiting checks the state and the playlist again itself.
void CVxDynamicSequence::UnlockPlaylist() {
  const bool bWaiting = m_eState == State_Waiting;  // read under the lock the audio thread writes it under
  m_PlaylistLock.Unlock();
  if (!bWaiting || !g_pAudioMgr) return;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_DynamicSequenceCmd, VxQueuedMsg::Sizeof_DynamicSequenceCmd());
  if (!pMsg) return;
  VxQueuedMsg_DynamicSequenceCmd* pl = pMsg->Payload<VxQueuedMsg_DynamicSequenceCmd>();
  // The message stores a bare pointer, so it carries a reference of its own to keep the sequence
  // alive until the command is handled. It is taken only once the queue space is reserved, so the
  // early returns have nothing to undo.
  AddRef();
  pl->pDynamicSequence = this;
  pl->eCommand = VxDynamicSequenceCommand_ResumeWaiting;
  pl->uTransitionDuration = 0;
  pl->eFadeCurve = VxCurveInterpolation_Linear;
  g_pAudioMgr->FinishQueueWrite();
}

void CVxDynamicSequence::GetQueuedItem(VxUniqueID& out_audioNodeID, void*& out_pCustomInfo) {
  VxAutoLock<CVxLock> lock(m_PlaylistLock);
  out_audioNodeID = m_QueuedItem.audioNodeID;
  out_pCustomInfo = m_QueuedItem.pCustomInfo;
}

// Reading hands over the accumulated paused ticks and resets them, so a finished pause is reported
// once. The start tick is left alone, since a pause may still be running.
void CVxDynamicSequence::GetPauseTimes(VxUInt32& out_uPauseStartTick, VxUInt32& out_uPausedTicks) {
  VxAutoLock<CVxLock> lock(m_PlaylistLock);
  out_uPauseStartTick = m_uPauseStartTick;
  out_uPausedTicks = m_uPausedTicks;
  m_uPausedTicks = 0;
}

CVxDynamicSequence::State CVxDynamicSequence::GetState() {
  VxAutoLock<CVxLock> lock(m_PlaylistLock);
  return m_eState;
}

void CVxDynamicSequence::SetState(State in_eState) {
  VxAutoLock<CVxLock> lock(m_PlaylistLock);
  m_eState = in_eState;
}

// ---- Taking items ------------------------------------------------------------------------------

void CVxDynamicSequence::NotifyItemEnd(VxUniqueID in_nodeID, void* in_pCustomInfo) {
  if (g_pPlayingMgr) g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(GetPlayingID(), in_nodeID, in_pCustomInfo);
}

// Fills m_QueuedItem and returns its node ID, or 0 when there is nothing to play. A stopped
// sequence leaves its playlist untouched. Entries with node ID 0 are reported, removed and
// notified as ended: with IDs 0, 0, 7 the first two are dropped and 7 is returned. The delay is
// written only when an item is returned, so callers should initialise it.
VxUniqueID CVxDynamicSequence::GetNextToPlay(VxInt32& out_iDelayMs, void*& out_pCustomInfo) {
  VxAutoLock<CVxLock> lock(m_PlaylistLock);
  if (!m_pGameObj) return 0;
  // Emptied first, so that a stopped sequence or an empty playlist leaves no stale item, nor its
  // reference on external sources, in the slot.
  m_QueuedItem = PlaylistItem();
  if (m_eState != State_Stopped) {
    while (!m_Playlist.IsEmpty()) {
      PlaylistItem& first = m_Playlist[0];
      out_pCustomInfo = first.pCustomInfo;
      if (first.audioNodeID != 0) {
        // first refers into the playlist, so the item is copied, and its delay read, before Erase
        // removes it.
        m_QueuedItem = first;
        out_iDelayMs = first.delayMs;
        m_Playlist.Erase(0);
        break;
      }
      const VxGameObjectID goID = m_pGameObj->ID();
      VxMonitor::Monitor_ObjectNotif(GetPlayingID(), goID, m_UserParams.CustomParam(), 30, VxCntrHistArray(), 0, false);
      VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_NothingToPlay, VX::Monitor::ErrorLevel_Error, GetPlayingID(), goID);
      // Saved before Erase, which invalidates first; the notification needs it afterwards.
      void* pInfo = first.pCustomInfo;
      m_Playlist.Erase(0);
      NotifyItemEnd(0, pInfo);
    }
  }
  // Only a sequence that plays waits for items: a stopped one (a break lets its item end) stays
  // stopped until the game plays it again, whatever the playlist gets meanwhile.
  if (m_QueuedItem.audioNodeID == 0 && m_eState != State_Stopped) m_eState = State_Waiting;
  return m_QueuedItem.audioNodeID;
}

// Advances the walk by one item. The lock is taken again by the overload called here, so it has to
// be re-entrant; holding it across both steps keeps other threads from seeing the two slots half
// updated.
VxUniqueID CVxDynamicSequence::GetNextToPlay(VxInt32& out_iDelayMs, void*& out_pCustomInfo, UserParams& io_userParams) {
  VxAutoLock<CVxLock> lock(m_PlaylistLock);
  // Must come before the call below, which overwrites m_QueuedItem. With A queued and B next in
  // the playlist, A becomes the playing item and B the queued one.
  m_PlayingItem = m_QueuedItem;
  const VxUniqueID id = GetNextToPlay(out_iDelayMs, out_pCustomInfo);
  VxCustomParamType custom = io_userParams.CustomParam();
  // The external sources belong to the item just taken, so they replace those of the previous
  // item; null when it has none.
  custom.pExternalSrcs = m_QueuedItem.GetExternalSources();
  io_userParams.Init(io_userParams.PlayingID(), custom);
  return id;
}

// ---- Playing -----------------------------------------------------------------------------------

VXRESULT CVxDynamicSequence::Play(VxInt32 in_iFadeMs, VxUInt32 in_eFadeCurve) {
  // A paused sequence starts nothing. Its state stays as it is, and EndPause calls Play again once
  // the count is back at 0.
  if (m_uPauseCount > 0) return VX_Success;
  {
    VxAutoLock<CVxLock> lock(m_PlaylistLock);
    if (m_eState == State_Playing) return VX_Success;
    // Set before any item is taken: GetNextToPlay hands out nothing while stopped, and it turns
    // this state into waiting if the playlist is empty.
    m_eState = State_Playing;
  }
  for (;;) {
    VxInt32 iDelayMs = 0;
    void* pCustomInfo = nullptr;
    const VxUniqueID nodeID = GetNextToPlay(iDelayMs, pCustomInfo);
    if (!nodeID) break;
    VxCustomParamType custom = m_UserParams.CustomParam();
    custom.pExternalSrcs = m_QueuedItem.GetExternalSources();
    m_UserParams.Init(GetPlayingID(), custom);
    // One started item is enough. An item that cannot start is notified as ended and the next one
    // is tried, so a missing node does not block the rest of the playlist.
    if (_PlayNode(nodeID, iDelayMs, in_iFadeMs, in_eFadeCurve) == VX_Success) break;
    NotifyItemEnd(nodeID, pCustomInfo);
  }
  return VX_Success;
}

VXRESULT CVxDynamicSequence::_PlayNode(VxUniqueID in_nodeID, VxInt32 in_iDelayMs, VxInt32 in_iFadeMs,
                                       VxUInt32 in_eCurve) {
  if (!m_pGameObj) return VX_Fail;
  CVxParameterNodeBase* pNode = FindNode(in_nodeID);
  if (!pNode) {
    const VxGameObjectID goID = m_pGameObj->ID();
    VxMonitor::Monitor_ObjectNotif(GetPlayingID(), goID, m_UserParams.CustomParam(), 30, VxCntrHistArray(), in_nodeID,
                                   false);
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_SelectedNodeNotAvailable, VX::Monitor::ErrorLevel_Error,
                                GetPlayingID(), goID, in_nodeID);
    return VX_IDNotFound;
  }
  ContParams cont;
  // Attach takes over the reference that Create returns. If the creation fails, the node is not
  // played and VX_Fail goes back to Play, which moves on to the next item.
  cont.spContList.Attach(CVxContinuationList::Create());
  VXRESULT eRes = VX_Fail;
  if (cont.spContList) {
    VxPBIParams params;
    FillItemRequest(params, in_nodeID, in_iDelayMs, m_UserParams, m_pGameObj, &cont);
    params.bIsFirst = true;
    params.transParams = TransParams(in_iFadeMs, (VxCurveInterpolation)in_eCurve);
    // One ID is drawn and kept for the following plays until Stop or Break clears it. The loop
    // skips 0, which stands for no ID yet.
    if (m_eDynamicSequenceType == DynamicSequenceType_SampleAccurate) {
      while (m_uSequenceID == 0) m_uSequenceID = CVxPBI::GetNewSequenceID();
    }
    params.sequenceID = m_uSequenceID;
    eRes = pNode->Play(params);
  }
  pNode->Release();
  return eRes;
}

// The request only borrows in_pCont and the game object through pointers, so both must outlive its
// use. CreatePBI refuses a request whose pContinuousParams is null.
void CVxDynamicSequence::FillItemRequest(VxPBIParams& io_params, VxUniqueID in_nodeID, VxInt32 in_iDelayMs,
                                         const UserParams& in_userParams, CVxRegisteredObj* in_pGameObj,
                                         ContParams* in_pCont) {
  io_params.ePlaybackType = VxPBIParams::DynamicSequencePBI;
  io_params.pInstigator = this;
  io_params.userParams = in_userParams;
  io_params.ePlaybackState = 0;
  io_params.uFrameOffset = DelayToFrames(in_iDelayMs);
  io_params.pGameObj = in_pGameObj;
  io_params.SetPlayTargetID(in_nodeID);
  io_params.pContinuousParams = in_pCont;
}

VxUInt32 CVxDynamicSequence::DelayToFrames(VxInt32 in_iDelayMs) {
  if (in_iDelayMs <= 0) return 0;
  // The product is formed in 64 bits because 100000 ms at 48000 Hz is already 4,800,000,000,
  // beyond 32 bits. The result is truncated: 250 ms at 48000 Hz gives 12000 frames, 1 ms at 44100
  // Hz gives 44.
  return (VxUInt32)((VxUInt64)in_iDelayMs * VxAudioLibSettings::g_pipelineCoreFrequency / 1000u);
}

CVxPBI* CVxDynamicSequence::CreatePBI(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params,
                                      const PriorityInfoCurrent& in_priority) {
  if (!in_params.pContinuousParams) return nullptr;  // an item's play always carries its walk
  return VxNew(VxMemID_Object,
               CVxDynamicSequencePBI(in_params, in_pSound, in_pSource, in_priority, m_eDynamicSequenceType));
}

// ---- Stop, break, pause, resume ----------------------------------------------------------------

VXRESULT CVxDynamicSequence::Stop(VxInt32 in_iFadeMs, VxUInt32 in_eFadeCurve) {
  // Cleared so that a later sample-accurate Play draws a new ID instead of reusing that of the
  // stopped items.
  m_uSequenceID = 0;
  return _Stop(0, in_iFadeMs, in_eFadeCurve);
}

VXRESULT CVxDynamicSequence::Break() {
  m_uSequenceID = 0;
  if (GetState() == State_Stopped) return VX_Success;
  return _Stop(1, 0, VxCurveInterpolation_Linear);
}

// Mode 0 stops the queued and the playing item with the given fade; mode 1 lets the playing item
// run to its end and ignores the fade.
VXRESULT CVxDynamicSequence::_Stop(VxUInt32 in_eMode, VxInt32 in_iFadeMs, VxUInt32 in_eCurve) {
  // Stopped comes before the nodes are touched, so an item request arriving while they stop gets 0
  // and starts nothing new.
  SetState(State_Stopped);
  // A count left over from a pause would make the next Play return at once.
  m_uPauseCount = 0;
  if (g_pAudioMgr) g_pAudioMgr->ClearPendingItems(GetPlayingID());
  if (in_eMode == 0 && m_QueuedItem.audioNodeID) {
    if (CVxParameterNodeBase* pNode = FindNode(m_QueuedItem.audioNodeID)) {
      pNode->Stop(m_pGameObj, GetPlayingID(), in_iFadeMs, in_eCurve);
      pNode->Release();
    }
    VxAutoLock<CVxLock> lock(m_PlaylistLock);
    m_QueuedItem = PlaylistItem();
  }
  if (CVxParameterNodeBase* pNode = FindNode(m_PlayingItem.audioNodeID)) {
    if (in_eMode == 1)
      pNode->PlayToEnd(m_pGameObj, pNode, GetPlayingID());
    else
      pNode->Stop(m_pGameObj, GetPlayingID(), in_iFadeMs, in_eCurve);
    pNode->Release();
  }
  return VX_Success;
}

// Command 1 pauses and any other value resumes. Nodes are looked up anew by ID, so an empty slot
// or an unloaded node is skipped.
void CVxDynamicSequence::ApplyToItemNodes(VxUInt32 in_eCommand, VxInt32 in_iFadeMs, VxUInt32 in_eCurve) {
  const VxUniqueID ids[2] = {m_PlayingItem.audioNodeID, m_QueuedItem.audioNodeID};
  for (VxUInt32 i = 0; i < 2; ++i) {
    if (i == 1 && ids[1] == ids[0]) break;  // one node: once
    CVxParameterNodeBase* pNode = FindNode(ids[i]);
    if (!pNode) continue;
    if (in_eCommand == 1)
      pNode->Pause(m_pGameObj, GetPlayingID(), in_iFadeMs, in_eCurve);
    else
      pNode->Resume(m_pGameObj, GetPlayingID(), in_iFadeMs, in_eCurve);
    pNode->Release();
  }
}

VXRESULT CVxDynamicSequence::Pause(VxInt32 in_iFadeMs, VxUInt32 in_eFadeCurve) {
  if (GetState() == State_Stopped) return VX_Success;
  // Pauses nest and only the first has an effect. After two pauses the count is 2; one Resume
  // brings it to 1 and changes nothing, the second ends the pause.
  if (++m_uPauseCount != 1) return VX_Success;
  {
    VxAutoLock<CVxLock> lock(m_PlaylistLock);
    m_uPauseStartTick = g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : 0;
  }
  if (g_pAudioMgr) g_pAudioMgr->PausePendingItems(GetPlayingID());
  ApplyToItemNodes(1, in_iFadeMs, in_eFadeCurve);
  return VX_Success;
}

// Expects the pause count to be 0 already, since Play does nothing otherwise. With in_bVoices
// false, only the sequence's own state and pause times are updated, and pending items and nodes
// are left alone.
void CVxDynamicSequence::EndPause(VxInt32 in_iFadeMs, VxUInt32 in_eCurve, bool in_bVoices) {
  // A sequence that was waiting when paused tries its playlist now, as Play refused to start
  // anything during the pause.
  if (GetState() != State_Playing) Play(in_iFadeMs, in_eCurve);
  if (in_bVoices) {
    if (g_pAudioMgr) g_pAudioMgr->ResumePausedPendingItems(GetPlayingID());
    ApplyToItemNodes(2, in_iFadeMs, in_eCurve);
  }
  VxAutoLock<CVxLock> lock(m_PlaylistLock);
  const VxUInt32 uNow = g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : 0;
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ticks. The sum grows over several pauses until GetPauseTimes collects it.
  m_uPausedTicks += uNow - m_uPauseStartTick;
  m_uPauseStartTick = 0;
}

VXRESULT CVxDynamicSequence::Resume(VxInt32 in_iFadeMs, VxUInt32 in_eFadeCurve) {
  if (m_uPauseCount == 0) return VX_Success;
  if (--m_uPauseCount == 0) EndPause(in_iFadeMs, in_eFadeCurve, true);
  return VX_Success;
}

// Applies a stop (0), pause (1) or resume (2) to this sequence's bookkeeping, without calling its
// nodes. A null game object matches any sequence, another one only its own.
void CVxDynamicSequence::AllExec(VxUInt32 in_eCommand, CVxRegisteredObj* in_pGameObj) {
  if (in_pGameObj && in_pGameObj != m_pGameObj) return;
  switch (in_eCommand) {
    case 0: {
      VxAutoLock<CVxLock> lock(m_PlaylistLock);
      m_eState = State_Stopped;
      m_uPauseCount = 0;
      m_QueuedItem = PlaylistItem();
      break;
    }
    case 1:
      if (GetState() == State_Stopped) break;
      if (++m_uPauseCount == 1) {
        VxAutoLock<CVxLock> lock(m_PlaylistLock);
        m_uPauseStartTick = g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : 0;
      }
      break;
    case 2:
      // The test for 0 comes first, so a resume without a pause cannot wrap the count.
      if (m_uPauseCount == 0 || --m_uPauseCount != 0) break;
      EndPause(0, VxCurveInterpolation_Linear, false);
      break;
    default:
      break;
  }
}

void CVxDynamicSequence::ResumeWaiting() {
  bool bPlay;
  {
    VxAutoLock<CVxLock> lock(m_PlaylistLock);
    // Checked again because things may have changed since the command was posted: the sequence may
    // have been stopped or started, or the playlist emptied. The lock is released before Play,
    // which takes it for itself.
    bPlay = m_eState == State_Waiting && !m_Playlist.IsEmpty();
  }
  if (bPlay) Play(0, VxCurveInterpolation_Linear);
}

VXRESULT CVxDynamicSequence::Seek(const VxQueuedMsg_DynamicSequenceSeek& in_seek) {
  if (GetState() == State_Stopped) return VX_Success;
  if (!m_pGameObj) return VX_Fail;
  SeekActionParams params;
  params.pGameObj = m_pGameObj;
  params.playingID = GetPlayingID();
  params.transParams.TransitionTime = 0;
  params.bIsSeekRelativeToDuration = in_seek.bIsSeekRelativeToDuration != 0;
  // The flag tells which member of position is valid, so just that one is read, as a fraction of
  // the duration or as a time.
  if (params.bIsSeekRelativeToDuration)
    params.fSeekPercent = in_seek.position.fPercent;
  else
    params.iSeekTime = in_seek.position.iPosition;
  params.bSnapToMarker = in_seek.bSnapToMarker != 0;
  CVxParameterNodeBase* pNode = FindNode(m_PlayingItem.audioNodeID);
  // The first item stays in the queued slot until the next one is taken, so the playing slot can
  // still be empty here.
  if (!pNode) pNode = FindNode(m_QueuedItem.audioNodeID);
  if (!pNode) return VX_IDNotFound;
  pNode->ExecuteAction(params);
  pNode->Release();
  return VX_Success;
}
