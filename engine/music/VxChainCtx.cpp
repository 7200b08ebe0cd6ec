/*
 * Plays a chain of scheduled items, each with a start time in chain time and, usually, a segment
 * context. Prepare settles where in the first segment playback enters and how much look-ahead the
 * whole chain needs; Process then runs every item once per frame and drops the leading ones that
 * are finished. Schedule windows walk the same list to tell callers which item covers which span,
 * growing the chain on demand. Items are appended in time order and owned by the chain, and calls
 * that may drop the last reference are bracketed by AddRef and Release.
 */
#include "music/VxChainCtx.h"

#include "base/VxAssert.h"
#include "gameobjects/VxRegisteredObj.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMusicSegment.h"
#include "music/VxScheduleWindow.h"
#include "music/VxSegmentCtx.h"
#include "music/VxTimeConv.h"

// ---- Iterator ----------------------------------------------------------------------------------

VxInt64 VxScheduledChainIter::GetScheduledItemTime() const {
  // A negative time is reported as 0, the clamp ComputeWindowDuration applies to both of its ends,
  // so a window's start and length agree.
  const VxInt64 t = m_pOwner->GetScheduledItemTime(m_pItem);
  return t > 0 ? t : 0;
}

VxInt64 VxScheduledChainIter::CtxTimeToSegmentPosition(VxInt64 in_t) const {
  return m_pOwner->CtxTimeToSegmentPosition(in_t, m_pItem);
}

VxInt64 VxScheduledChainIter::SegmentPositionToCtxTime(VxInt64 in_p) const {
  return m_pOwner->SegmentPositionToCtxTime(in_p, m_pItem);
}

// ---- The chain ---------------------------------------------------------------------------------

CVxChainCtx::~CVxChainCtx() { ClearChain(); }

CVxScheduledItem* CVxChainCtx::EnqueueItem(VxInt64 in_iTime, CVxSegmentCtx* in_pSegment) {
  CVxScheduledItem* pItem = VxNew(VxMemID_Object, CVxScheduledItem(in_iTime, in_pSegment));
  // Nothing sorts here: the caller must append in ascending time, which the window durations and
  // the search for the current item rely on. When the allocation fails the chain is unchanged and
  // the result is null.
  if (pItem) m_chain.AddLast(pItem);
  return pItem;
}

void CVxChainCtx::DestroyFirstItem(bool in_bNotify) {
  CVxScheduledItem* pItem = m_chain.First();
  if (!pItem) return;
  // Flush notifies for each item; FlushFirstItem, used while Prepare skips a segment, does not.
  if (in_bNotify) NotifyItemFlush(pItem);
  pItem->OnStopped();
  VX_VERIFY(m_chain.RemoveFirst() == VX_Success);
  pItem->Destroy();
}

void CVxChainCtx::Flush() {
  while (!m_chain.IsEmpty()) DestroyFirstItem(true);
}

void CVxChainCtx::FlushFirstItem() {
  VX_ASSERT(!m_chain.IsEmpty());
  DestroyFirstItem(false);
}

// Used by the destructor: items are detached instead of stopped and no flush notification is sent.
void CVxChainCtx::ClearChain() {
  while (CVxScheduledItem* pItem = m_chain.First()) {
    m_chain.RemoveFirst();
    pItem->Detach();
    pItem->Destroy();
  }
}

// Walks the windows without growing the chain, so asking for a position adds no items. Gives 0
// when the item is not in the chain or there is no sequencer.
VxInt32 CVxChainCtx::GetSegmentPosition(CVxScheduledItem* in_pItem) {
  VX_ASSERT(in_pItem);
  CVxScheduleWindow window(this, true);
  while (window.IsValid() && window.GetScheduledItem() != in_pItem) GetNextScheduleWindow(window, true);
  VX_ASSERT(window.IsValid());
  if (!window.IsValid() || !Sequencer()) return 0;
  return window.ToSegmentPosition(GlobalToLocalTime(Sequencer()->Now()));
}

// The fade offset counts only with a fade time above 0. Entry 0, offset -200 and a pre-entry of
// 1000 give -1200; without the pre-entry the -200 is raised to 0. The sum is 64-bit and clamped at
// the end.
VxInt32 CVxChainCtx::ComputeSegmentStartPosition(VxInt32 in_iEntry, VxTimeMs in_fadeTime, VxInt32 in_iFadeOffset,
                                                 bool in_bPlayPreEntry, VxInt32 in_iPreEntry) {
  VxInt64 iPos = in_iEntry;
  if (in_fadeTime > 0) {
    iPos += in_iFadeOffset;
    if (iPos < 0 && !in_bPlayPreEntry) iPos = 0;
  }
  if (in_bPlayPreEntry) iPos -= in_iPreEntry;
  return VxTimeConv::ClampS32(iPos);
}

// ---- Frame -------------------------------------------------------------------------------------

void CVxChainCtx::Process(VxInt64 in_iParentTime, VxUInt32 in_uFrame, VxCutoffInfo& io_cutoff) {
  VxInt64 iLocal = in_iParentTime;
  ProcessPrologue(iLocal, in_uFrame, io_cutoff);
  const VxInt64 iChainTime = LocalToChainTime(iLocal);
  const VxInt64 iChainCutoff = LocalToChainTime(io_cutoff.CutoffTime());
  UpdateChainLength(iChainTime);
  const VxReal32 fSpeed = Sequencer() ? Sequencer()->GetPlaybackSpeed() : 1.0f;
  bool bFirst = true;
  CVxScheduledItem* pItem = m_chain.First();
  while (pItem) {
    const bool bWasPending = pItem->IsPlaybackPending();
    // Item times are chain times, hence the converted cutoff. With a cutoff at 5000, an item at
    // 4800 is processed normally and one at 5000 is told to cut off.
    const bool bCutoff = io_cutoff.MustCutoff() && pItem->Time() >= iChainCutoff;
    pItem->Process(iChainTime, in_uFrame, fSpeed, bCutoff);
    // Sent only in the frame where the item leaves the pending state.
    if (bWasPending && !pItem->IsPlaybackPending()) NotifyItemSync(pItem);
    CVxScheduledItem* pNext = pItem->pNextItem;
    if (bFirst) {
      // bFirst stays true only while every item before was removed, so RemoveFirst takes out
      // exactly pItem. The successor must have started: with items at 0, 4000 and 8000 and time
      // 4100, the first can go but the second stays. The last item is kept whatever its state.
      if (pItem->CanDestroy() && pNext && pNext->Time() < iChainTime) {
        m_chain.RemoveFirst();
        pItem->Destroy();
      } else {
        bFirst = false;
      }
    }
    pItem = pNext;
  }
  ProcessEpilogue(iLocal, in_uFrame);
}

// ---- Windows -----------------------------------------------------------------------------------

void CVxChainCtx::ComputeWindowDuration(CVxScheduleWindow& io_window, bool in_bMayGrow) {
  CVxScheduledItem* pItem = io_window.GetScheduledItem();
  // Growth is tried only for the last item. If nothing follows, the window is marked infinite with
  // a duration of 0.
  if (!pItem->pNextItem && (!in_bMayGrow || !Grow())) {
    io_window.SetDuration(0, true);
    return;
  }
  CVxScheduledItem* pNext = pItem->pNextItem;
  VX_ASSERT(pNext);
  if (!pNext) {
    io_window.SetDuration(0, true);
    return;
  }
  // An item at -300 followed by one at 1700 gives 1700, not 2000, since the window starts at 0.
  const VxInt64 iStart = GetScheduledItemTime(pItem) > 0 ? GetScheduledItemTime(pItem) : 0;
  const VxInt64 iNext = GetScheduledItemTime(pNext) > 0 ? GetScheduledItemTime(pNext) : 0;
  io_window.SetDuration((VxUInt64)(iNext - iStart), false);
}

// A window without an item is placed on the current one, any other moves to the successor. On an
// empty chain a fresh window is left untouched.
void CVxChainCtx::GetNextScheduleWindow(CVxScheduleWindow& io_window, bool in_bDoNotGrow) {
  CVxScheduledItem* pItem = nullptr;
  if (io_window.GetScheduledItem()) {
    VX_ASSERT(io_window.GetChainCtx() == this);
    VX_ASSERT(!io_window.IsDurationInfinite());
    pItem = io_window.GetScheduledItem()->pNextItem;
    if (!pItem) {
      io_window.Invalidate();
      return;
    }
  } else {
    pItem = m_chain.First();
    if (!pItem) return;
    if (!io_window.FirstItemOnly() && Sequencer()) {
      // Strictly before now: with items at 0 and 4000, a time of 4000 still selects the first and
      // 4001 the second.
      const VxInt64 iNow = GlobalToLocalTime(Sequencer()->Now());
      while (pItem->pNextItem && GetScheduledItemTime(pItem->pNextItem) < iNow) pItem = pItem->pNextItem;
    }
  }
  io_window.SetScheduledItem(VxScheduledChainIter(pItem, this));
  ComputeWindowDuration(io_window, !in_bDoNotGrow);
}

void CVxChainCtx::RefreshWindow(CVxScheduleWindow& io_window) {
  VX_ASSERT(io_window.GetChainCtx() == this && io_window.GetScheduledItem());
  // May grow, so a window marked infinite by a call that was not allowed to grow can get its real
  // duration here.
  if (io_window.GetScheduledItem()) ComputeWindowDuration(io_window, true);
}

// ---- Preparing ---------------------------------------------------------------------------------

VxInt32 CVxChainCtx::Prepare(const VxMusicTransDestRule* in_pRule, const CVxMusicPlaybackHistory* in_pHistory,
                             VxMusicSeekInfo& io_seek, VxInt32& out_iLookAhead, VxUInt32& out_uCue,
                             VxUInt32 in_uCueToMatch, bool in_bLoop) {
  VX_ASSERT(!m_chain.IsEmpty());
  if (m_chain.IsEmpty()) return CtxPrepare_Fail;
  if (io_seek.RequiresInterSegmentSeek()) {
    // Holds the object through _Cancel, which may give up the last other reference.
    AddRef();
    VxInt32 iResult = CtxPrepare_Retry;
    if (PlaylistJump(io_seek.uJumpToPlaylistItem, in_pRule, in_pHistory) == VX_Success) {
      // Cleared before the retry, or the next Prepare would jump again.
      io_seek.ClearInterSegmentSeek();
    } else {
      _Cancel();
      iResult = CtxPrepare_Fail;
    }
    Release();
    return iResult;
  }
  VxInt64 iEntry = 0;
  VxInt32 iStart = 0;
  CVxScheduledItem* pFirst = m_chain.First();
  if (!in_pRule) {
    iStart = io_seek.GetSeekPosition(0);
    // A negative seek keeps its value in iStart but enters at 0, so playback can begin ahead of
    // the entry point.
    iEntry = iStart > 0 ? iStart : 0;
    io_seek.SetAbsolute(0);
  } else if (pFirst->SegmentCtx()) {
    const CVxMusicSegment* pSeg = pFirst->SegmentCtx()->SegmentNode();
    VX_ASSERT(pSeg);
    const VxUInt32 uActive = pSeg->ActiveDuration();
    VxUInt32 uSeek = (VxUInt32)io_seek.GetSeekPosition(uActive);
    // Wraps a looping seek: 9000 in a segment of 4000 becomes 1000. A zero duration would divide
    // by zero, hence the test.
    if (in_bLoop) uSeek = uActive ? uSeek % uActive : 0;
    VxUInt32 uEntry = uSeek;
    pSeg->GetEntrySyncPos(*in_pRule, uSeek, in_uCueToMatch, out_uCue, uEntry);
    if (uEntry > uActive) uEntry = uActive;
    // What the entry does not consume is left for the next attempt: seek 5000 with the entry
    // clamped to 4000 leaves 1000. An entry beyond the seek leaves 0 instead of wrapping below
    // zero.
    io_seek.SetAbsolute((VxInt32)(uSeek - (uEntry < uSeek ? uEntry : uSeek)));
    // Entering at the end means this segment is skipped and the caller retries on the next one. A
    // zero-length segment entered at 0 is exempt and is prepared normally.
    if (uEntry >= uActive && !(uEntry == 0 && uActive == 0)) {
      AddRef();
      FlushFirstItem();
      UpdateChainLength(uEntry);
      const bool bRetry = m_chain.First() && m_chain.First()->SegmentCtx();
      if (!bRetry) {
        CVxRegisteredObj* pObj = Sequencer() ? Sequencer()->GameObjectPtr() : nullptr;
        VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_SeekAfterEndOfPlaylist, VX::Monitor::ErrorLevel_Error,
                                    Sequencer() ? Sequencer()->PlayingID() : 0,
                                    pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT, NodeID());
      }
      Release();
      return bRetry ? CtxPrepare_Retry : CtxPrepare_Fail;
    }
    iEntry = uEntry;
    const bool bPreEntry = in_pRule->bPlayPreEntry && uEntry == 0 && in_pRule->eEntryType != EntryTypeSameTime;
    iStart = ComputeSegmentStartPosition((VxInt32)uEntry, in_pRule->fadeParams.transitionTime,
                                         in_pRule->fadeParams.iFadeOffset, bPreEntry, (VxInt32)pSeg->PreEntryDuration());
  } else {
    io_seek.SetAbsolute(0);
  }
  VxInt64 iLookAhead = pFirst->Prepare((VxUInt32)iEntry, iStart);
  // Chain time at which playback enters: an item at 4000 entered at 1000 gives 5000.
  m_iChainOffset = VxTimeConv::ClampS32(iEntry + pFirst->Time());
  UpdateChainLength(m_iChainOffset);
  for (CVxScheduledItem* p = pFirst->pNextItem; p; p = p->pNextItem) {
    // How far ahead of the entry this item must start: play time -2000 and a start 500 after the
    // offset need 1500. The largest need in the chain wins.
    const VxInt64 iNeed = -(VxInt64)p->GetPlayTime() - (p->Time() - m_iChainOffset);
    if (iNeed > iLookAhead) iLookAhead = iNeed;
  }
  out_iLookAhead = VxTimeConv::ClampS32(iLookAhead);
  return CtxPrepare_Success;
}

// Fallback for chains that cannot jump; Prepare answers the error by cancelling and failing.
VXRESULT CVxChainCtx::PlaylistJump(VxUniqueID, const VxMusicTransDestRule*, const CVxMusicPlaybackHistory*) {
  VX_ASSERT_MSG("Not implemented for this object type");
  return VX_NotImplemented;
}

// ---- Look-ahead, restart, cancel, stop -------------------------------------------------------

void CVxChainCtx::QueryLookAheadInfo(VxInt64& out_iPlayTime, VxInt64& out_iAudibleTime) {
  CVxScheduledItem* pItem = m_chain.First();
  VX_ASSERT(pItem);
  out_iPlayTime = out_iAudibleTime = 0;
  if (!pItem || !pItem->SegmentCtx()) return;
  VxInt64 iPlay = pItem->Time() + pItem->GetPlayTime();
  VxInt64 iAudible = pItem->Time() + pItem->SegmentCtx()->GetAudibleTime();
  // A later item can start before the first: one at 1000 with play time -1500 plays at -500, ahead
  // of one at 0 with -100. The scan ends at the first item without a segment context.
  for (CVxScheduledItem* p = pItem->pNextItem; p && p->SegmentCtx(); p = p->pNextItem) {
    const VxInt64 iP = p->Time() + p->GetPlayTime();
    const VxInt64 iA = p->Time() + p->SegmentCtx()->GetAudibleTime();
    if (iP < iPlay) iPlay = iP;
    if (iA < iAudible) iAudible = iA;
  }
  out_iPlayTime = ChainToLocalTime(iPlay);
  out_iAudibleTime = ChainToLocalTime(iAudible);
}

bool CVxChainCtx::CanRestartPlaying() {
  if (!IsPlaying() && !IsIdle()) return false;
  // One skipped item is enough to refuse, as the chain could not resume as a whole.
  for (CVxScheduledItem* p = m_chain.First(); p; p = p->pNextItem)
    if (p->WasPlaybackSkipped()) return false;
  return true;
}

// An idle chain is stopped at once; a playing one passes the cancel to its items at the converted
// time. In other states nothing happens.
void CVxChainCtx::CancelPlayback(VxInt64 in_iParentTime) {
  AddRef();
  if (IsIdle()) {
    OnStopped();
  } else if (IsPlaying()) {
    const VxInt64 iChainTime = LocalToChainTime(ParentToLocalTime(in_iParentTime));
    for (CVxScheduledItem* p = m_chain.First(); p;) {
      // Read first, since cancelling may remove the item from the chain.
      CVxScheduledItem* pNext = p->pNextItem;
      p->CancelPlayback(iChainTime);
      p = pNext;
    }
  }
  Release();
}

void CVxChainCtx::OnStopped() {
  AddRef();
  // The items are stopped and flushed before the base class handles its own stop; the added
  // reference keeps this object alive across both.
  Flush();
  CVxMatrixAwareCtx::OnStopped();
  Release();
}
