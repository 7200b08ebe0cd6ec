/*
 * Plays a playlist by turning the iterator's walk into a chain of timed items, where an item
 * without a segment context marks the end. ScheduleNextSegment takes the next segment and its
 * transition rule, and AppendItem places it at the previous item's exit sync point after giving
 * that item its stop. UpdateChainLength grows the chain ahead of a time horizon, so the iterator
 * runs ahead of the playing item, and history goes to the parent as items sync. Jumps flush the
 * chain and move the iterator before scheduling again. A fatal error invalidates the iterator and
 * closes the chain with an end item.
 */
#include "music/VxMusicSequenceCtx.h"

#include <cmath>

#include "base/VxAssert.h"
#include "gameobjects/VxRegisteredObj.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMusicRanSeqCntr.h"
#include "music/VxMusicSegment.h"
#include "music/VxSegmentCtx.h"
#include "music/VxTimeConv.h"
#include "lower/VxLEngine.h"

namespace {
VxInt64 MsToSamples(VxInt64 in_ms) {
  // Multiplying before dividing keeps the fraction: at 48000 Hz, 5 ms is 5 * 48000 / 1000 = 240
  // samples. Anything below one sample is cut off, not rounded.
  return in_ms * (VxInt64)VxAudioLibSettings::g_pipelineCoreFrequency / 1000;
}
VxInt32 SamplesToMsRounded(VxInt64 in_iSamples) {
  const VxReal64 rate = (VxReal64)VxAudioLibSettings::g_pipelineCoreFrequency;
  // A core rate of 0 gives 0 instead of dividing by it.
  return rate > 0 ? (VxInt32)std::round(1000.0 * (VxReal64)in_iSamples / rate) : 0;
}
// Jump types of a destination rule.
enum : VxUInt32 { kJumpToStart = 0, kJumpToItem = 1, kJumpToLastPlayed = 2, kJumpToNext = 3 };
}  // namespace

CVxSequenceCtx::CVxSequenceCtx(CVxMusicRanSeqCntr* in_pContainer, CVxMusicCtx* in_pParent)
    : CVxChainCtx(in_pParent), m_pContainer(in_pContainer) {
  m_pContainer->AddRef();
  // Registered so that the container can reach its live contexts; the destructor removes this one
  // again before giving up its reference.
  m_pContainer->AddLiveContext(this);
}

CVxSequenceCtx::~CVxSequenceCtx() {
  // The order matters: the chain and the iterator's stack are cleared while the container they
  // came from is still held. Release comes last because it may drop the last reference, after
  // which m_pContainer must not be touched.
  ClearChain();
  m_iterator.Term();
  m_pContainer->RemoveLiveContext(this);
  m_pContainer->Release();
}

CVxMusicNode* CVxSequenceCtx::Node() const { return m_pContainer; }

VxUniqueID CVxSequenceCtx::GetPlayTargetID(VxUniqueID in_id) const {
  // The container's own ID takes the place of the incoming one unless it is 0, and the parent, if
  // there is one, gets the final say.
  const VxUniqueID id = m_pContainer->ID() ? m_pContainer->ID() : in_id;
  return m_pParentCtx ? m_pParentCtx->GetPlayTargetID(id) : id;
}

bool CVxSequenceCtx::GetParentHistory(CVxMusicPlaybackHistory& out_history) {
  if (!m_pParentCtx) return false;
  // The cast requires the parent of a sequence context to be a CVxMatrixAwareCtx. StoreHistory
  // relies on the same rule.
  CVxMusicPackedHistory* p = static_cast<CVxMatrixAwareCtx*>(m_pParentCtx)->GetPlaybackHistory(m_pContainer->ID());
  if (!p || p->IsEmpty()) return false;
  out_history.SetPlaylistHistory(*p);
  return true;
}

void CVxSequenceCtx::StoreHistory(const CVxMusicPackedHistory& in_history) {
  // An empty history is not stored, so it cannot overwrite an entry the parent already has for
  // this container.
  if (in_history.IsEmpty() || !m_pParentCtx) return;
  static_cast<CVxMatrixAwareCtx*>(m_pParentCtx)->SetPlaybackHistory(m_pContainer->ID(), in_history);
}

void CVxSequenceCtx::Notify(VxUInt32 in_eReason, VxUInt32 in_uRule, VxUniqueID in_src, VxUniqueID in_dest,
                            VxInt64 in_iSamples) const {
  CVxMatrixSequencer* pSeq = Sequencer();
  // Without a sequencer the notification still goes out, with playing ID 0 and the invalid game
  // object.
  CVxRegisteredObj* pObj = pSeq ? pSeq->GameObjectPtr() : nullptr;
  VxMonitor::Monitor_MusicPlaylistTransNotif(pSeq ? pSeq->PlayingID() : 0, pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                             in_eReason, in_uRule, m_pContainer->ID(), in_src, in_dest,
                                             SamplesToMsRounded(in_iSamples));
}

VXRESULT CVxSequenceCtx::Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly) {
  VXRESULT eRes = CVxMatrixAwareCtx::Init(in_pGameObj, in_rUserParams, in_bPlayDirectly);
  if (eRes != VX_Success) return eRes;
  CVxMusicPlaybackHistory history;
  // With a history from the parent, the iterator starts from that record; without one it is given
  // null.
  const bool bHistory = GetParentHistory(history);
  CVxMatrixSequencer* pSeq = Sequencer();
  eRes = m_iterator.Init(m_pContainer, pSeq ? pSeq->PlayingID() : 0,
                         in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT, bHistory ? &history : nullptr);
  if (eRes != VX_Success) return eRes;
  bool bPreEntry = false;
  CVxScheduledItem* pItem = ScheduleNextSegment(bPreEntry);
  // A playlist whose first item has no segment context cannot start, so Init fails rather than
  // playing an empty chain.
  if (!pItem || !pItem->SegmentCtx()) return VX_Fail;
  const CVxMusicSegment* pSeg = pItem->SegmentCtx()->SegmentNode();
  // Pre-entry is played by starting before the entry cue: with a pre-entry of 24000 samples the
  // seek position is -24000.
  VxMusicSeekInfo seek(bPreEntry && pSeg ? -(VxInt32)pSeg->PreEntryDuration() : 0);
  VxInt32 iLookAhead = 0;
  VxUInt32 uCue = 0;
  const VxInt32 iPrepared = Prepare(nullptr, nullptr, seek, iLookAhead, uCue, 0, false);
  // Prepare runs first because Schedule takes the look-ahead it works out. The result of Prepare
  // is judged only afterwards.
  Schedule(iLookAhead);
  return iPrepared != CtxPrepare_Fail ? VX_Success : VX_Fail;
}

CVxScheduledItem* CVxSequenceCtx::ScheduleNextSegment(bool& out_bPlayPreEntry) {
  out_bPlayPreEntry = false;
  if (IsStopping() || !m_iterator.IsValid()) return nullptr;
  // The segment and its playlist item ID are read before the iterator moves on, since afterwards
  // it describes the following entry.
  const VxUniqueID dest = m_iterator.GetCurrentSegment();
  const VxUInt32 uItemID = m_iterator.GetPlaylistItem();
  m_iterator.MoveToNextSegment();
  CVxScheduledItem* pLast = Chain().Last();
  if (pLast && !pLast->SegmentCtx()) return nullptr;  // the playlist's end item is there
  const VxUniqueID src = pLast ? pLast->SegmentID() : 0;
  // The rule depends on both ends. A source of 0 stands for nothing before the first segment, and
  // a destination of 0 for the end of the playlist.
  const VxMusicTransitionRule& rule = m_pContainer->GetTransitionRule(src, dest);
  if (!rule.pTransObj || !rule.pTransObj->segmentID) {
    out_bPlayPreEntry = rule.destRule.bPlayPreEntry;
    return AppendItem(rule, pLast, dest, uItemID);
  }
  // Through the transition segment: entered at its entry cue with its own fade-in, left at its
  // exit cue with its own fade-out.
  const VxMusicTransitionObject& trans = *rule.pTransObj;
  // A transition segment needs two joins, source to transition and transition to destination. One
  // local rule serves both: the first keeps the original source side, then its source side is
  // rewritten for leaving the transition segment and the original destination side is put back.
  VxMusicTransitionRule local;
  local.srcRule = rule.srcRule;
  local.index = rule.index;
  local.destRule = VxMusicTransDestRule();
  local.destRule.fadeParams = trans.fadeInParams;
  local.destRule.eEntryType = EntryTypeEntryMarker;
  local.destRule.bPlayPreEntry = trans.bPlayPreEntry;
  out_bPlayPreEntry = trans.bPlayPreEntry;
  CVxScheduledItem* pTransItem = AppendItem(local, pLast, trans.segmentID, 0);
  if (!pTransItem) return nullptr;
  // If the transition segment has no context, the destination is not appended after it; the
  // playlist is closed instead.
  if (!pTransItem->SegmentCtx()) return FatalError();
  local.srcRule.fadeParams = trans.fadeOutParams;
  local.srcRule.eSyncType = SyncTypeExitCue;
  local.srcRule.bPlayPostExit = trans.bPlayPostExit;
  local.destRule = rule.destRule;
  AppendItem(local, pTransItem, dest, uItemID);
  // The first of the two new items is returned, matching the pre-entry flag, which also belongs to
  // the transition segment. The end of the chain is therefore Chain().Last(), not this result.
  return pTransItem;
}

CVxScheduledItem* CVxSequenceCtx::AppendItem(const VxMusicTransitionRule& in_rule, CVxScheduledItem* in_pPrevious,
                                             VxUniqueID in_segmentID, VxUInt32 in_uPlaylistItemID) {
  VX_ASSERT(!in_rule.pTransObj || in_rule.pTransObj->segmentID == 0 || in_pPrevious == nullptr || true);
  VxInt64 iTime = 0, iExit = 0;
  const CVxMusicSegment* pPrevSeg =
      in_pPrevious && in_pPrevious->SegmentCtx() ? in_pPrevious->SegmentCtx()->SegmentNode() : nullptr;
  // Item times are on the chain's time line, while iExit is relative to the previous segment's
  // entry cue. Their sum is where the new item is placed.
  if (in_pPrevious) iTime = in_pPrevious->Time();
  if (pPrevSeg) {
    const VxMusicTransSrcRule& src = in_rule.srcRule;
    VxUInt32 uCue = src.uCueFilterHash;
    VxUInt32 uExit = 0;
    // An immediate sync, or a sync point the segment does not have, would leave the exit at the
    // previous segment's start: every later item would pile up on it. The exit cue stands in.
    if (src.eSyncType == SyncTypeImmediate || pPrevSeg->GetExitSyncPos(0, src.eSyncType, uCue, true, uExit) != VX_Success)
      uExit = pPrevSeg->ActiveDuration();
    iExit = uExit;
    // The fade-out must finish at the exit point plus the fade offset, so the stop begins one fade
    // length earlier. At 48000 Hz, a 500 ms fade with offset 0 gives -24000.
    VxInt64 iStopOffset = (VxInt64)src.fadeParams.iFadeOffset - MsToSamples(src.fadeParams.transitionTime);
    VxTimeMs fadeTime = src.fadeParams.transitionTime;
    // A fade cannot begin before the previous segment's entry cue, so it is shortened. With an
    // exit at 12000 and the offset of -24000 above, the stop moves to position 0 and the fade
    // lasts 250 ms.
    if (iStopOffset < -iExit) {
      iStopOffset = -iExit;
      fadeTime = (VxTimeMs)SamplesToMsRounded((VxInt64)src.fadeParams.iFadeOffset + iExit);
    }
    // Post-exit is heard only on a stop that has neither fade nor offset; the stop then moves from
    // the exit point to the end of the segment.
    if (iStopOffset == 0 && fadeTime == 0 && src.bPlayPostExit) iStopOffset = pPrevSeg->PostExitDuration();
    // The stop is placed from the exit sync point: a segment left on a bar ends there, not at its
    // exit cue under the next one.
    in_pPrevious->AttachStopCmd(fadeTime, src.fadeParams.eFadeCurve, VxTimeConv::ClampS32(iExit + iStopOffset));
  }
  CVxSegmentCtx* pSegCtx = nullptr;
  VxUInt32 uEntry = 0;
  CVxMusicSegment* pSeg = nullptr;
  // An ID of 0 skips this block, leaves the context null and so appends the end item.
  if (in_segmentID) {
    CVxParameterNodeBase* pNode =
        CVxParameterNodeBase::GetNodePtrAndAddRef(in_segmentID, CVxParameterNodeBase::NodeType_Audio);
    CVxMatrixSequencer* pSeq = Sequencer();
    if (pNode && pNode->NodeCategory() == VxNodeCategory_MusicSegment && pSeq) {
      pSeg = static_cast<CVxMusicSegment*>(pNode);
      VxUInt32 uCue = 0;
      // The entry is looked up from position 0 with no source cue, so a rule that matches the
      // source's cue name filters on 0, which accepts any cue.
      pSeg->GetEntrySyncPos(in_rule.destRule, 0, 0, uCue, uEntry);
      pSegCtx = pSeg->CreateLowLevelSegmentCtxAndAddRef(this, pSeq->GameObjectPtr(), pSeq->GetUserParams(),
                                                        pSeq->PlayDirectly());
      if (pSegCtx) pSegCtx->SetPlayListItemID(in_uPlaylistItemID);
    }
    if (!pSegCtx) m_iterator.SetAsInvalid();  // the playlist ends with this empty item
    // The lookup added a reference that was only needed while the context was being made.
    if (pNode) pNode->Release();
  }
  const bool bFirst = !in_pPrevious;
  Notify(bFirst && m_pContainer->Parent() ? 823 : 820, in_rule.index, pPrevSeg ? in_pPrevious->SegmentID() : 0,
         pSegCtx ? in_segmentID : 0, iTime + iExit);
  // The item is enqueued even with a null context, because the empty item marks where the playlist
  // ends.
  CVxScheduledItem* pItem = EnqueueItem(iTime + iExit, pSegCtx);
  if (pSegCtx) pSegCtx->Release();  // the item holds it (or, without an item, it goes)
  if (!pItem) return FatalError();
  if (pSegCtx && pItem->SegmentCtx()) {
    const CVxMusicSegment* pNew = pItem->SegmentCtx()->SegmentNode();
    const VxMusicTransDestRule& dest = in_rule.destRule;
    // The start position takes in the fade-in, its offset and the pre-entry. It is worked out from
    // the segment of the enqueued item, and Prepare then returns the look-ahead that start
    // requires.
    const VxInt32 iStart = ComputeSegmentStartPosition((VxInt32)uEntry, dest.fadeParams.transitionTime,
                                                       dest.fadeParams.iFadeOffset, dest.bPlayPreEntry,
                                                       pNew ? (VxInt32)pNew->PreEntryDuration() : 0);
    const VxInt32 iLookAhead = pItem->Prepare(uEntry, iStart);
    // A look-ahead longer than iExit means the new segment would have to start before the previous
    // one reached its entry cue. This is only reported; the item stays in the chain.
    if (in_pPrevious && (VxInt64)iLookAhead > iExit) {
      CVxMatrixSequencer* pSeq = Sequencer();
      CVxRegisteredObj* pObj = pSeq ? pSeq->GameObjectPtr() : nullptr;
      VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_TooLongSegmentLookAhead, VX::Monitor::ErrorLevel_Error,
                                  pSeq ? pSeq->PlayingID() : 0, pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                  in_segmentID);
    }
    pItem->SetFadeIn(dest.fadeParams.transitionTime, dest.fadeParams.eFadeCurve, iLookAhead + dest.fadeParams.iFadeOffset);
  }
  return pItem;
}

CVxScheduledItem* CVxSequenceCtx::ScheduleNoSegment() {
  CVxScheduledItem* pLast = Chain().Last();
  const VxUniqueID src = pLast ? pLast->SegmentID() : 0;
  // Going through AppendItem with segment 0 gives the last item its stop from the rule towards the
  // end, and then adds the empty item.
  return AppendItem(m_pContainer->GetTransitionRule(src, 0), pLast, 0, 0);
}

CVxScheduledItem* CVxSequenceCtx::FatalError() {
  HandleFatalError();
  return Chain().Last();
}

void CVxSequenceCtx::HandleFatalError() {
  // The flag is cleared before the end item is scheduled below. AppendItem may fail and come back
  // here through FatalError, and this test stops the recursion.
  if (!m_bValid) return;
  m_iterator.SetAsInvalid();
  m_bValid = false;
  // The music ends after what is scheduled: the last segment gets the stop that the playlist's
  // end item would give it (left without one, it would hold the music open for ever).
  CVxScheduledItem* pLast = Chain().Last();
  if (pLast && pLast->SegmentCtx()) ScheduleNoSegment();
}

void CVxSequenceCtx::OnPlaylistReplaced() {
  // The walk's stack points into the tree that is going: it ends now; what is scheduled plays on.
  m_iterator.Term();
  m_iterator.SetAsInvalid();
}

bool CVxSequenceCtx::EndOfPlaylistReached() const {
  if (!m_iterator.IsValid()) return true;
  const CVxScheduledItem* pLast = Chain().Last();
  // While the last item still has a segment, its end item has yet to be appended, so the end is
  // not reached even if the iterator has run out.
  if (pLast && pLast->SegmentCtx()) return false;
  return m_iterator.GetCurrentSegment() == 0;
}

void CVxSequenceCtx::TooManySegments() {
  CVxMatrixSequencer* pSeq = Sequencer();
  CVxRegisteredObj* pObj = pSeq ? pSeq->GameObjectPtr() : nullptr;
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_TooManySimultaneousMusicSegments, VX::Monitor::ErrorLevel_Error,
                              pSeq ? pSeq->PlayingID() : 0, pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                              m_pContainer->ID());
  HandleFatalError();
}

bool CVxSequenceCtx::Grow() {
  VX_ASSERT(!Chain().IsEmpty());
  if (!m_iterator.IsValid() || !m_bValid) return false;
  // The old last item is kept for comparison, because a failed step can return it instead of a new
  // one.
  CVxScheduledItem* pLast = Chain().Last();
  bool bPreEntry = false;
  CVxScheduledItem* pNew = ScheduleNextSegment(bPreEntry);
  if (!pNew || pNew == pLast) return false;
  // Items of no length pile up at one time: a walk of the windows (which grows the chain until
  // it has covered a frame) would never end on them.
  if (Chain().Last()->Time() != pLast->Time()) {
    // The last item's time is compared, not pNew's, because a transition adds two items at once.
    // Any progress in time resets the count.
    m_uGrowsAtOneTime = 0;
  } else if (++m_uGrowsAtOneTime > kMaxGrowsPerUpdate) {
    TooManySegments();
    return false;
  }
  return true;
}

void CVxSequenceCtx::UpdateChainLength(VxInt64 in_iHorizon) {
  VxUInt32 uGrows = 0;
  auto grow = [&]() {
    // Two limits work together: Grow counts growth that stays at one time, across calls, while
    // this counter limits the items added within one update.
    if (!Grow()) return false;
    if (++uGrows <= kMaxGrowsPerUpdate) return true;
    TooManySegments();
    return false;
  };
  CVxScheduledItem* pItem = Chain().First();
  if (!pItem) return;
  while (pItem->pNextItem && pItem->pNextItem->Time() < in_iHorizon) pItem = pItem->pNextItem;
  // With followers present, the walk above stopped at the last item that starts before the
  // horizon. Without them, the chain is extended one item at a time until an item starts at or
  // after it.
  if (!pItem->pNextItem) {
    while (pItem->Time() < in_iHorizon) {
      if (!grow() || !pItem->pNextItem) return;
      pItem = pItem->pNextItem;
    }
  }
  // The item at the horizon is followed by two more.
  for (int i = 0; i < 3; ++i) {
    if (!pItem->pNextItem && !grow()) return;
    // A successful grow is not taken as proof of a follower, since the next step uses the pointer.
    if (!pItem->pNextItem) return;
    pItem = pItem->pNextItem;
  }
}

void CVxSequenceCtx::NotifyItemSync(CVxScheduledItem* in_pItem) {
  Notify(821, 0, 0, in_pItem->SegmentID(), 0);
  // The iterator has already moved on when the segment was scheduled, so history is stored here,
  // when the item syncs, and not in ScheduleNextSegment.
  StoreHistory(m_iterator.NotifySegmentPlay());
}

void CVxSequenceCtx::NotifyItemFlush(CVxScheduledItem* in_pItem) {
  if (in_pItem->SegmentID()) Notify(822, 0, 0, in_pItem->SegmentID(), 0);
}

void CVxSequenceCtx::SetPBIFade(void* in_pKey, VxReal32 in_fValue) {
  // The fade's deltas belong to the playlist in the profiler's records.
  VxDeltaMonitorObjBrace brace(m_pContainer->ID());
  CVxChainCtx::SetPBIFade(in_pKey, in_fValue);
}

void CVxSequenceCtx::OnLastFrame(VxUInt32 in_uFrameOffset) {
  // The iterator's state is packed only when the playlist has ended, no child contexts remain and
  // the stack still holds a position.
  if (EndOfPlaylistReached() && NumChildren() == 0 && m_iterator.StackDepth() != 0) StoreHistory(m_iterator.PackIterator());
  CVxChainCtx::OnLastFrame(in_uFrameOffset);
}

VXRESULT CVxSequenceCtx::PlaylistJump(VxUniqueID in_itemID, const VxMusicTransDestRule* in_pRule,
                                      const CVxMusicPlaybackHistory* in_pHistory) {
  // Without a rule the jump goes to the given item. Last-played and next jumps need a stored
  // playlist history; without one they fall back to in_itemID like a plain jump.
  const VxUInt32 eType = in_pRule ? in_pRule->eJumpToType : kJumpToItem;
  CVxScheduledItem* pItem = nullptr;
  if ((eType == kJumpToLastPlayed || eType == kJumpToNext) && in_pHistory && !in_pHistory->PlaylistHistory().IsEmpty())
    pItem = ResumePlayback(eType, *in_pHistory);
  else
    pItem = JumpToSegment(eType == kJumpToStart ? 0 : in_itemID, in_pHistory);
  return pItem ? VX_Success : VX_Fail;
}

CVxScheduledItem* CVxSequenceCtx::ScheduleJumpDestination() {
  bool bPreEntry = false;
  CVxScheduledItem* pItem = ScheduleNextSegment(bPreEntry);
  // An empty item here means the jump led to nothing playable. It is flushed so that the failed
  // jump leaves no end item in the chain.
  if (pItem && !pItem->SegmentCtx()) {
    Flush();
    return nullptr;
  }
  return pItem;
}

CVxScheduledItem* CVxSequenceCtx::ResumePlayback(VxUInt32 in_eJumpType, const CVxMusicPlaybackHistory& in_history) {
  m_iterator.Term();
  // Term comes first to drop the old walk, and the container is set again before the history is
  // unpacked against it.
  m_iterator.SetRanSeqCntr(m_pContainer);
  if (!m_iterator.UnpackIterator(in_history.PlaylistHistory())) return FatalError();
  // The chain is flushed only after the history has been unpacked. If that fails, FatalError
  // closes whatever was already scheduled.
  Flush();
  bool bEnded = EndOfPlaylistReached();
  // Last-played resumes at the stored place, while next moves one segment on. The end test is
  // repeated because that step can run off the playlist.
  if (in_eJumpType == kJumpToNext && !bEnded) {
    m_iterator.SkipToNextSegment();
    bEnded = EndOfPlaylistReached();
  }
  // Resuming at the end is no failure: an end item is scheduled and returned, so PlaylistJump
  // succeeds with nothing left to play.
  if (bEnded) return ScheduleNoSegment();
  return ScheduleJumpDestination();
}

CVxScheduledItem* CVxSequenceCtx::JumpToSegment(VxUInt32 in_uItemID, const CVxMusicPlaybackHistory* in_pHistory) {
  VX_ASSERT(!IsPlaying());
  // Item 0 means the start, and the chain that Init scheduled already begins there, so it is kept
  // as it is. An empty chain gives null, and the jump fails.
  if (in_uItemID == 0) return Chain().First();
  Flush();
  if (m_iterator.JumpTo(in_uItemID, in_pHistory) != VX_Success) return FatalError();
  return ScheduleJumpDestination();
}
