/*
 * Converts times between the context the window was opened on and the item it stands on, and asks
 * that item's segment for sync points. The branch stack holds a destination sync time for each
 * switch level gone through; their sum is the offset between root and chain time on which the
 * start, position and sync queries rest. A new branch drops the item, so a walk raises the level
 * and sets the branch before it sets the item.
 */
#include "music/VxScheduleWindow.h"

#include "base/VxAssert.h"
#include "music/VxMusicSegment.h"
#include "music/VxSegmentCtx.h"
#include "music/VxTimeConv.h"

// The active flag is set last because Reset and SetScheduledItem both clear it.
CVxScheduleWindow::CVxScheduleWindow(CVxMatrixAwareCtx* in_pCtx, bool in_bFirstItemOnly) {
  Reset(in_bFirstItemOnly);
  if (in_pCtx) in_pCtx->GetNextScheduleWindow(*this, false);
  m_bActiveSegment = !in_bFirstItemOnly;
}

void CVxScheduleWindow::Reset(bool in_bFirstItemOnly) {
  m_uBranchCount = 0;
  m_item.Reset();
  m_uLevel = 0;
  m_uDuration = 0;
  m_bDurationInfinite = true;
  m_bOwnerInvalid = false;
  m_bActiveSegment = false;
  m_bFirstItemOnly = in_bFirstItemOnly;
  m_bBranchOverflow = false;
}

// Duration and branches stay as they were, so a caller that moves the window to another item sets
// the new duration itself.
void CVxScheduleWindow::SetScheduledItem(const VxScheduledChainIter& in_item) {
  m_item = in_item;
  m_bOwnerInvalid = in_item.Owner() && !in_item.Owner()->IsValid();
  m_bActiveSegment = false;
}

// With a duration of 48000, an item time of 10000 leaves 38000, and 50000 leaves 0.
VxInt64 CVxScheduleWindow::DurationLeft(VxInt64 in_t) const {
  VX_ASSERT(!m_bDurationInfinite);
  const VxInt64 iLeft = (VxInt64)m_uDuration - ToItemTime(in_t);
  return iLeft > 0 ? iLeft : 0;
}

// With sync times 1000 and 500 on the stack, level 0 gives 1500, level 1 gives 500 and level 2,
// the chain itself, gives 0.
VxInt64 CVxScheduleWindow::ChainCtxTimeRelativeToLevel(VxUInt32 in_uLevel) const {
  VX_ASSERT(IsValid() && in_uLevel <= m_uBranchCount);
  VxInt64 t = 0;
  for (VxUInt32 i = in_uLevel; i < m_uBranchCount; ++i) t += m_arBranchStack[i].iDestSyncTime;
  return t;
}

VxInt64 CVxScheduleWindow::StartTimeRelativeToLevel(VxUInt32 in_uLevel) const {
  if (!IsValid()) return INT64_MAX;
  return ChainCtxTimeRelativeToLevel(in_uLevel) + m_item.GetScheduledItemTime();
}

// Levels count from 1 during a walk: level 1 uses stack slot 0 and stands for root time, hence the
// step down by one.
VxInt64 CVxScheduleWindow::StartTimeRelativeToCurrentLevel() const {
  VX_ASSERT(m_uLevel > 0);
  return StartTimeRelativeToLevel(m_uLevel > 0 ? m_uLevel - 1 : 0);
}

VxInt64 CVxScheduleWindow::CtxTimeToSegmentPosition(VxInt64 in_t) const {
  VX_ASSERT(IsValid());
  if (!IsValid()) return 0;
  return m_item.CtxTimeToSegmentPosition(in_t - ChainCtxTimeRelativeToLevel(0));
}

VxInt64 CVxScheduleWindow::SegmentPositionToCtxTime(VxInt64 in_p) const {
  VX_ASSERT(IsValid());
  if (!IsValid()) return 0;
  return m_item.SegmentPositionToCtxTime(in_p) + ChainCtxTimeRelativeToLevel(0);
}

VxInt32 CVxScheduleWindow::ToSegmentPosition(VxInt64 in_t) const {
  if (!IsValid() || !m_item.Item()->SegmentCtx()) return 0;
  return VxTimeConv::ClampS32(CtxTimeToSegmentPosition(in_t));
}

CVxMusicNode* CVxScheduleWindow::GetNode(CVxMusicNode** out_ppParent) const {
  VX_ASSERT(IsValid());
  if (!IsValid()) {
    if (out_ppParent) *out_ppParent = nullptr;
    return nullptr;
  }
  CVxSegmentCtx* pSeg = m_item.Item()->SegmentCtx();
  if (pSeg && pSeg->SegmentNode()) {
    CVxMusicSegment* pNode = pSeg->SegmentNode();
    if (out_ppParent) {
      CVxParameterNodeBase* pParent = pNode->Parent();
      *out_ppParent = CVxMusicNode::IsMusicNode(pParent) ? static_cast<CVxMusicNode*>(pParent) : nullptr;
    }
    return pNode;
  }
  if (out_ppParent) {
    // A chain without a node of its own answers with its parent context's node.
    CVxChainCtx* pChain = m_item.Owner();
    CVxMusicNode* pNode = pChain->Node();
    if (!pNode && pChain->Parent()) pNode = static_cast<CVxMatrixAwareCtx*>(pChain->Parent())->Node();
    VX_ASSERT(pNode);
    *out_ppParent = pNode;
  }
  return nullptr;
}

VXRESULT CVxScheduleWindow::FindSyncPoint(VxInt64 in_iMinTime, VxSyncType in_eSync, VxUInt32& io_uCue,
                                          bool in_bSkipEntryCue, bool in_bSucceedOnNothing,
                                          VxInt64& out_iSyncTime) const {
  VX_ASSERT(IsValid());
  if (!IsValid()) return VX_Fail;
  const VxInt64 iStart = StartTime();
  const VxInt64 iMin = in_iMinTime > iStart ? in_iMinTime : iStart;
  const VxInt64 iMinPos = CtxTimeToSegmentPosition(iMin);
  CVxSegmentCtx* pSegCtx = m_item.Item()->SegmentCtx();
  VXRESULT eResult = VX_Fail;
  VxInt64 iPos = 0;
  // An item whose chain is no longer valid is treated like one without a segment.
  if (pSegCtx && !m_bOwnerInvalid) {
    const CVxMusicSegment* pSeg = pSegCtx->SegmentNode();
    VX_ASSERT(pSeg && iMinPos >= 0);
    // The segment takes an unsigned 32-bit position, so one outside that range fails here rather
    // than wrapping.
    if (!pSeg || iMinPos < 0 || iMinPos > 0xFFFFFFFFll) return VX_Fail;
    VxUInt32 uPos = 0;
    eResult = pSeg->GetExitSyncPos((VxUInt32)iMinPos, in_eSync, io_uCue, in_bSkipEntryCue, uPos);
    iPos = uPos;
  } else {
    io_uCue = 0;
    if (in_bSucceedOnNothing || in_eSync == SyncTypeImmediate) {
      iPos = iMinPos;
      eResult = VX_Success;
    }
  }
  if (eResult != VX_Success) return eResult;
  out_iSyncTime = SegmentPositionToCtxTime(iPos);
  // For a window starting at 1000 with a duration of 4000, a sync time of 5000 succeeds and 5001
  // is a partial success; the time is written in both cases.
  if (!m_bDurationInfinite && out_iSyncTime > iStart + (VxInt64)m_uDuration) return VX_PartialSuccess;
  return VX_Success;
}

bool CVxScheduleWindow::IsAtExitCue(VxUInt64 in_uTime) const {
  VX_ASSERT(IsValid());
  if (!IsValid()) return false;
  CVxSegmentCtx* pSegCtx = m_item.Item()->SegmentCtx();
  if (!pSegCtx || !pSegCtx->SegmentNode()) return false;
  return ToSegmentPosition((VxInt64)in_uTime) == (VxInt64)pSegCtx->SegmentNode()->ActiveDuration();
}

void CVxScheduleWindow::CancelActionsAfterTransitionSyncPoint(VxAssociatedActionList& io_list,
                                                              VxInt64 in_iSyncTime) const {
  VX_ASSERT(IsValid());
  if (IsValid())
    m_item.Item()->PopAssociatedActionsToRescheduleAfterTransitionSyncPoint(io_list, in_iSyncTime - StartTime());
}

void CVxScheduleWindow::NotifyMusicCallbacks(VxInt64 in_t, VxUInt32 in_uFrame, VxUInt32 in_uFlags,
                                             VxPlayingID in_playingID, VxReal32 in_fSpeed) const {
  VX_ASSERT(IsValid());
  if (!IsValid() || !m_item.Item()->HasCallbackSegment()) return;
  m_item.Item()->NotifyMusicCallbacks(VxTimeConv::ClampS32(CtxTimeToSegmentPosition(in_t)), in_uFrame, in_uFlags,
                                      in_playingID, in_fSpeed);
}

void CVxScheduleWindow::SetBranch(CVxMusicSwitchTransition* in_pTransition, VxInt64 in_iDestSyncTime) {
  VX_ASSERT(m_uLevel > 0 && m_uLevel - 1 <= m_uBranchCount);
  if (m_uLevel == 0 || m_uLevel - 1 > m_uBranchCount) return;
  const VxUInt32 uAt = m_uLevel - 1;
  if (uAt < m_uBranchCount) {
    // Same transition again: the item, the deeper branches and the stored sync time all stay, so a
    // repeated walk goes on from where it stood.
    if (m_arBranchStack[uAt].pTransition == in_pTransition) return;
    m_uBranchCount = uAt;  // the deeper levels go with the old branch
    m_bBranchOverflow = false;
  }
  m_item.Reset();
  if (uAt >= kMaxBranchDepth) {
    // Deeper than the stack holds: no sync point can be found along this branch.
    m_bBranchOverflow = true;
    // The flag keeps IsValid false even if an item is set later; Reset or a new branch at a
    // shallower level clears it.
    return;
  }
  m_arBranchStack[uAt] = Branch{in_pTransition, in_iDestSyncTime};
  m_uBranchCount = uAt + 1;
}

CVxMusicSwitchTransition* CVxScheduleWindow::GetBranch() const {
  VX_ASSERT(m_uLevel > 0 && m_uLevel - 1 <= m_uBranchCount);
  // One level past the stack is normal and means that no branch has been chosen there yet.
  if (m_uLevel == 0 || m_uLevel - 1 >= m_uBranchCount) return nullptr;
  return m_arBranchStack[m_uLevel - 1].pTransition;
}

void CVxScheduleWindow::DecrementLevel() {
  VX_ASSERT(m_uLevel > 0);
  if (m_uLevel > 0) --m_uLevel;
}
