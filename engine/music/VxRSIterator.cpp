/*
 * Walks a playlist tree of sequence and random groups and settles on one segment at a time. A
 * stack holds the groups from the root down to the current one: the top group chooses a child, a
 * chosen group is stacked in turn, and a finished group is popped so that its parent chooses
 * again. Continuous groups own the position record in their stack item, while step groups borrow
 * theirs from a table kept by playlist item ID. The walk can be packed into one reference-counted
 * byte buffer, read back whole or for its table alone, and the table is handed to the container
 * when a queued segment plays.
 */
#include "music/VxRSIterator.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxBytesCount.h"
#include "base/VxBytesMem.h"
#include "base/VxRandom.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPlayingMgr.h"

namespace {
// The packed state's head: the count, the segment, its item, the valid flag and the loop count.
constexpr VxInt32 kSegmentInfoBytes = 4 + 4 + 4 + 1 + 2;
// These tags precede each packed table record; ReadGlobalInfos refuses other values, because the
// tag decides which class of record is created.
constexpr VxUInt8 kPackedSequence = 1;
constexpr VxUInt8 kPackedRandom = 3;
constexpr VxUInt32 kMonitorReasonGameSelect = 830;

// The count is narrowed to 16 bits, the width in which packed states store it.
VxUInt16 NumChildren(const CVxRSSub& in_group) { return (VxUInt16)in_group.GetChildren().Length(); }
VxUInt32 WeightOf(const CVxRSSub& in_group, VxUInt32 i) { return in_group.GetChildren()[i]->GetWeight(); }
}  // namespace

// ---- Packed history ---------------------------------------------------------------------------

void CVxMusicPackedHistory::Attach(VxUInt8* in_pData, VxUInt32 in_uSize, VxInt32 in_iMemCategory) {
  VX_ASSERT(in_pData && in_uSize >= 4 && in_iMemCategory != -1);
  // A buffer held before gives up its reference first. The new buffer's count is not touched: it
  // must already read 1, as WriteState leaves it, and that 1 is this handle's reference.
  Release();
  if (!in_pData || in_uSize < 4 || in_iMemCategory == -1) return;
  m_pData = in_pData;
  m_uSize = in_uSize;
  m_iMemCategory = in_iMemCategory;
}

VxUInt32 CVxMusicPackedHistory::RefCount() const {
  if (!m_pData) return 0;
  VxUInt32 u;
  std::memcpy(&u, m_pData, 4);
  return u;
}

// The members are overwritten without a release, so a handle that still holds a buffer must
// release it before it gets here.
void CVxMusicPackedHistory::Copy(const CVxMusicPackedHistory& in_other) {
  m_pData = in_other.m_pData;
  m_uSize = in_other.m_uSize;
  m_iMemCategory = in_other.m_iMemCategory;
  AddRef();
}

// The count sits in the first four bytes of the shared buffer and is changed by a plain read and
// write, so handles to one buffer must not be copied or released on two threads at once.
void CVxMusicPackedHistory::AddRef() {
  if (!m_pData) return;
  const VxUInt32 u = RefCount() + 1;
  std::memcpy(m_pData, &u, 4);
}

// The last handle frees the buffer under the category given to Attach. The members are reset in
// either case, so a second call does nothing.
void CVxMusicPackedHistory::Release() {
  if (m_pData) {
    const VxUInt32 u = RefCount() - 1;
    if (u == 0)
      VxFree((VxMemID)m_iMemCategory, m_pData);
    else
      std::memcpy(m_pData, &u, 4);
  }
  m_pData = nullptr;
  m_uSize = 0;
  m_iMemCategory = -1;
}

// ---- Life -------------------------------------------------------------------------------------

VxRSIterator::~VxRSIterator() { Term(); }

// The stack goes before the table, so no stacked step group is left pointing at a destroyed
// record. The current segment, the loop count and the valid flag keep their values.
void VxRSIterator::Term() {
  ClearStack();
  m_stack.Term();
  ClearGlobalInfos();
  m_globalRSInfo.Term();
  m_pendingHistories.Term();
}

void VxRSIterator::ClearStack() {
  while (!m_stack.IsEmpty()) PopItem();
}

void VxRSIterator::ClearGlobalInfos() {
  for (VxUInt32 i = 0; i < m_globalRSInfo.Length(); ++i) m_globalRSInfo[i].item.pRSInfo->Destroy();
  m_globalRSInfo.RemoveAll();
}

// Only a continuous group's record belongs to the stack item. A step group's record stays in the
// table, where a later visit to the same group finds its position again.
void VxRSIterator::PopItem() {
  RSStackItem& item = m_stack.Last();
  if (item.pRSNode->IsContinuous() && item.pLocalRSInfo) item.pLocalRSInfo->Destroy();
  m_stack.RemoveLast();
}

// Makes a blank record for ReadGlobalInfos, which has only the packed tag and child count and no
// group to ask for its avoid count or weights.
CVxContainerBaseInfo* VxRSIterator::CreateRSInfoOfType(bool in_bSequence, VxUInt16 in_uNumChildren) {
  if (in_bSequence) return CVxSequenceInfo::Create();
  if (in_uNumChildren == 0) return nullptr;
  CVxRandomInfo* p = CVxRandomInfo::Create(in_uNumChildren);
  if (p && p->Init(0) != VX_Success) {
    p->Destroy();
    return nullptr;
  }
  return p;
}

CVxContainerBaseInfo* VxRSIterator::CreateRSInfo(const CVxRSSub& in_group) {
  if (in_group.IsSequence()) return CVxSequenceInfo::Create();
  CVxRandomInfo* p = CVxRandomInfo::Create(NumChildren(in_group));
  if (!p) return nullptr;
  if (p->Init(in_group.AvoidRepeatCount()) != VX_Success) {
    p->Destroy();
    return nullptr;
  }
  // A weighted draw is bounded by the remaining weight, so that starts at the full sum; an
  // unweighted draw uses the count of remaining items instead.
  if (in_group.IsUsingWeight()) p->m_ulTotalWeight = p->m_ulRemainingWeight = in_group.CalculateTotalWeight();
  return p;
}

// Looks in this iterator's table first, then clones the container's record, then makes a new one.
// Working on a clone keeps this walk's choices out of the container until PushGlobalRSInfoToCntr
// hands them over. The table owns the returned record.
CVxContainerBaseInfo* VxRSIterator::GetGlobalRSInfo(CVxRSSub* in_pGroup) {
  const VxUInt32 id = in_pGroup->PlaylistItemID();
  if (GlobalRSInfoItem* pOwn = m_globalRSInfo.Exists(id)) return pOwn->pRSInfo;
  const VxUInt16 n = NumChildren(*in_pGroup);
  const CVxContainerBaseInfo* pStored = m_pRanSeqCntr ? m_pRanSeqCntr->GetGlobalRSInfo(id) : nullptr;
  CVxContainerBaseInfo* pInfo = pStored ? pStored->Clone(n) : CreateRSInfo(*in_pGroup);
  if (!pInfo) return nullptr;
  GlobalRSInfoItem entry;
  entry.pRSInfo = pInfo;
  entry.uNumChildren = n;
  if (!m_globalRSInfo.Set(id, entry)) {
    pInfo->Destroy();
    return nullptr;
  }
  return pInfo;
}

VXRESULT VxRSIterator::StackItem(CVxRSSub* in_pGroup) {
  // A group without children is refused, because the selection code relies on there being at least
  // one child to index.
  if (in_pGroup->GetChildren().IsEmpty()) return VX_Fail;
  RSStackItem item;
  item.pRSNode = in_pGroup;
  item.loop.bIsEnabled = true;
  // A loop setting of 0 means the group repeats without end.
  item.loop.bIsInfinite = in_pGroup->GetLoop() == 0;
  item.loop.lLoopCount = in_pGroup->GetInitialLoopCountLoop();
  if (in_pGroup->IsContinuous()) {
    item.pLocalRSInfo = CreateRSInfo(*in_pGroup);
  } else {
    // A step group's position lasts beyond this walk: it lives in the global states and the
    // group may be left after as many choices as its loop count.
    item.loop.bIsInfinite = true;
    // With the infinite flag set, a completed cycle does not finish a step group; its loop count
    // is used up by PopObsoleteStackedItems instead.
    item.pLocalRSInfo = GetGlobalRSInfo(in_pGroup);
  }
  if (!item.pLocalRSInfo) return VX_Fail;
  if (!m_stack.AddLast(item)) {
    // The item never reached the stack, so PopItem will not free its record; a step group's record
    // must survive, since the table owns it.
    if (in_pGroup->IsContinuous()) item.pLocalRSInfo->Destroy();
    return VX_Fail;
  }
  return VX_Success;
}

// ---- Choices ----------------------------------------------------------------------------------

bool VxRSIterator::CanContinueAfterCompleteLoop(VxLoop& io_loop) {
  if (!io_loop.bIsEnabled) return false;
  if (io_loop.bIsInfinite) return true;
  // The test sees the count before it is lowered. Starting from 3, the ends of the first and
  // second pass see 3 and 2 and go on, and the end of the third sees 1 and stops: three passes in
  // all.
  return io_loop.lLoopCount-- != 1;
}

VxUInt16 VxRSIterator::SelectSequentially(RSStackItem& io_item, bool& out_bDone) {
  CVxSequenceInfo* pInfo = static_cast<CVxSequenceInfo*>(io_item.pLocalRSInfo);
  if (!pInfo) {
    out_bDone = true;
    return 0;
  }
  const VxInt32 n = NumChildren(*io_item.pRSNode);
  // With 3 children and last position 1, position 2 is next. From position 2 the test fails, the
  // position wraps to 0, and child 0 is returned only if the loop allows another pass.
  if (pInfo->m_i16LastPositionChosen + 1 < n && pInfo->m_i16LastPositionChosen + 1 >= 0) {
    ++pInfo->m_i16LastPositionChosen;
    return (VxUInt16)pInfo->m_i16LastPositionChosen;
  }
  pInfo->m_i16LastPositionChosen = 0;
  if (CanContinueAfterCompleteLoop(io_item.loop)) return 0;
  out_bDone = true;
  return 0;
}

bool VxRSIterator::CanPlayPosition(const CVxRSSub& in_group, const CVxRandomInfo& in_info, VxUInt32 in_uIndex) {
  // Shuffle bars both the children already played in this cycle and those in the avoid window,
  // while the other mode bars only the window.
  if (in_group.RandomModeIsShuffle()) return !in_info.IsFlagSetPlayed(in_uIndex) && !in_info.IsFlagBlocked(in_uIndex);
  return in_group.AvoidRepeatCount() == 0 || !in_info.IsFlagBlocked(in_uIndex);
}

// The counter holds the children still to be played in the cycle, the remaining items those that
// may be drawn right now. With 5 children and 2 positions carried over in the window, the counter
// is 5 and the remaining items 3.
void VxRSIterator::StartNewCycle(const CVxRSSub& in_group, CVxRandomInfo& io_info) {
  const VxUInt16 n = NumChildren(in_group);
  io_info.m_wCounter = n;
  io_info.ResetFlagsPlayedAndBlocked(n);
  io_info.m_ulRemainingWeight = io_info.m_ulTotalWeight;
  // The window carries over: its positions stay blocked in the new cycle.
  for (VxUInt32 i = 0; i < io_info.m_listAvoid.Length(); ++i) {
    const VxUInt16 idx = io_info.m_listAvoid[i];
    io_info.FlagAsBlocked(idx);
    if (idx < n) io_info.m_ulRemainingWeight -= WeightOf(in_group, idx);
  }
  const VxUInt32 uAvoid = io_info.m_listAvoid.Length();
  io_info.m_wRemainingItemsToPlay = (VxUInt16)(uAvoid < n ? n - uAvoid : 0);
}

void VxRSIterator::UpdateRandomItem(const CVxRSSub& in_group, VxUInt32 in_uIndex, CVxRandomInfo& io_info) {
  const VxUInt32 n = NumChildren(in_group);
  const VxUInt32 w = WeightOf(in_group, in_uIndex);
  if (in_group.RandomModeIsShuffle()) {
    // Shuffle keeps a window of at least one, so that the last child of a cycle does not open the
    // next one when there are others.
    const VxUInt32 uWindow = in_group.AvoidRepeatCount() ? in_group.AvoidRepeatCount() : 1;
    io_info.m_ulRemainingWeight -= w;
    --io_info.m_wRemainingItemsToPlay;
    --io_info.m_wCounter;
    io_info.FlagSetPlayed(in_uIndex);
    if (!io_info.m_listAvoid.AddLast((VxUInt16)in_uIndex)) {
      // Without its window entry the bookkeeping no longer adds up. A zero counter makes the next
      // choice start a new cycle, which recomputes it.
      io_info.m_wCounter = 0;
      return;
    }
    io_info.FlagAsBlocked(in_uIndex);
    // The window is capped at one less than the number of children, so at least one stays outside
    // it. A single child has a cap of 0 and leaves the window at once.
    if (io_info.m_listAvoid.Length() > (uWindow < n - 1 ? uWindow : n - 1)) {
      const VxUInt16 old = io_info.m_listAvoid[0];
      io_info.m_listAvoid.Erase(0);
      io_info.FlagAsUnBlocked(old);
      // Only a position carried over from the previous cycle is still unplayed here and becomes
      // drawable again. With 4 children, a window of 1 and child 3 played last, the new cycle has
      // 3 to draw from; playing child 0 lowers that to 2, then child 3 leaves the window and it is
      // 3 again.
      if (!io_info.IsFlagSetPlayed(old)) {
        io_info.m_ulRemainingWeight += WeightOf(in_group, old);
        ++io_info.m_wRemainingItemsToPlay;
      }
    }
    return;
  }
  // The counter falls only on a child's first play in the cycle, so the cycle ends once each child
  // has been heard. With 3 children and no window, draws of 0, 0, 2, 1 take it through 2, 2, 1, 0.
  if (!io_info.IsFlagSetPlayed(in_uIndex)) {
    io_info.FlagSetPlayed(in_uIndex);
    --io_info.m_wCounter;
  }
  const VxUInt32 uAvoid = in_group.AvoidRepeatCount();
  // Without a window nothing is withdrawn from the draw, so the remaining items and weight stay at
  // their full values.
  if (uAvoid == 0) return;
  --io_info.m_wRemainingItemsToPlay;
  if (!io_info.m_listAvoid.AddLast((VxUInt16)in_uIndex)) {
    io_info.m_wCounter = 0;
    return;
  }
  io_info.FlagAsBlocked(in_uIndex);
  io_info.m_ulRemainingWeight -= w;
  if (io_info.m_listAvoid.Length() > (uAvoid < n - 1 ? uAvoid : n - 1)) {
    const VxUInt16 old = io_info.m_listAvoid[0];
    io_info.m_listAvoid.Erase(0);
    io_info.FlagAsUnBlocked(old);
    io_info.m_ulRemainingWeight += WeightOf(in_group, old);
    ++io_info.m_wRemainingItemsToPlay;
  }
}

VxUInt16 VxRSIterator::SelectRandomly(RSStackItem& io_item, bool& out_bDone) {
  CVxRandomInfo* pInfo = static_cast<CVxRandomInfo*>(io_item.pLocalRSInfo);
  if (!pInfo) {
    out_bDone = true;
    return 0;
  }
  const CVxRSSub& group = *io_item.pRSNode;
  // A zero counter means the cycle is complete: either the loop allows another pass and the
  // records are refilled, or the group is done.
  if (pInfo->m_wCounter == 0) {
    if (!CanContinueAfterCompleteLoop(io_item.loop)) {
      out_bDone = true;
      return 0;
    }
    StartNewCycle(group, *pInfo);
  }
  const bool bWeights = group.IsUsingWeight();
  // This also keeps the remainder below from dividing by zero. The first child is returned, and
  // the zero counter brings a new cycle at the next choice.
  if (bWeights ? pInfo->m_ulRemainingWeight == 0 : pInfo->m_wRemainingItemsToPlay == 0) {
    VX_ASSERT(!"Nothing left to choose from in a random cycle");
    pInfo->m_wCounter = 0;
    return 0;
  }
  const VxUInt32 r = VXRANDOM::VxRandom() % (bWeights ? pInfo->m_ulRemainingWeight : pInfo->m_wRemainingItemsToPlay);
  const VxUInt32 n = NumChildren(group);
  // Starting at -1 gives a child of weight w exactly w values of the draw. With weights 2, 3 and 5
  // the draw is 0 to 9: 0 and 1 take the first child, 2 to 4 the second, 5 to 9 the third. Without
  // weights, each allowed child counts as 1.
  VxInt64 iAcc = -1;
  VxUInt32 uChosen = n;
  for (VxUInt32 i = 0; i < n; ++i) {
    if (!CanPlayPosition(group, *pInfo, i)) continue;
    uChosen = i;
    iAcc += bWeights ? WeightOf(group, i) : 1;
    if (iAcc >= (VxInt64)r) break;
  }
  // The counters promise an allowed child under the draw; should they disagree, the last allowed
  // child scanned is taken (the first child when none is allowed), never one past the group.
  if (uChosen >= n) uChosen = 0;
  UpdateRandomItem(group, uChosen, *pInfo);
  return (VxUInt16)uChosen;
}

VxUInt16 VxRSIterator::Select(RSStackItem& io_item, bool& out_bDone) {
  out_bDone = false;
  const CVxRSSub& group = *io_item.pRSNode;
  VxUInt16 uIndex;
  switch (group.GetType()) {
    case RSType_ContinuousSequence:
    case RSType_StepSequence: uIndex = SelectSequentially(io_item, out_bDone); break;
    case RSType_ContinuousRandom:
    case RSType_StepRandom: uIndex = SelectRandomly(io_item, out_bDone); break;
    default:
      VX_ASSERT(!"Unhandled RSType");
      out_bDone = true;
      return 0;
  }
  // The game may replace the choice or end the group. An index outside the group is ignored in
  // favour of the iterator's own. A replacement is not written to the record: a sequence that
  // chose 1 and was sent to 3 goes on with 2.
  if (!out_bDone && g_pPlayingMgr) {
    const VxUInt32 n = NumChildren(group);
    VxUInt32 uSelection = uIndex, uDone = 0;
    g_pPlayingMgr->MusicPlaylistCallback(m_playingID, group.PlaylistItemID(), n, uSelection, uDone);
    const VxUInt16 uFinal = uSelection < n ? (VxUInt16)uSelection : uIndex;
    const bool bDone = uDone != 0;
    if (uFinal != uIndex || bDone != out_bDone) {
      VxMonitor::Monitor_MusicPlaylistGameSelectNotif(m_playingID, m_gameObjID, kMonitorReasonGameSelect,
                                                      group.PlaylistItemID(), uIndex, out_bDone, uFinal, bDone);
    }
    uIndex = uFinal;
    out_bDone = bDone;
  }
  return uIndex;
}

// Leaves the group's record as if this child had just been chosen, so that later choices follow on
// from it. JumpTo uses it for the groups above its target.
void VxRSIterator::ForceSelect(RSStackItem& io_item, VxUInt32 in_uIndex) {
  const CVxRSSub& group = *io_item.pRSNode;
  if (group.IsSequence()) {
    static_cast<CVxSequenceInfo*>(io_item.pLocalRSInfo)->m_i16LastPositionChosen = (VxInt16)in_uIndex;
    return;
  }
  CVxRandomInfo& info = *static_cast<CVxRandomInfo*>(io_item.pLocalRSInfo);
  // The child leaves the window first; otherwise StartNewCycle would already leave it out of the
  // remaining items and UpdateRandomItem would take it out a second time.
  for (VxUInt32 i = 0; i < info.m_listAvoid.Length(); ++i) {
    if (info.m_listAvoid[i] == in_uIndex) {
      info.m_listAvoid.Erase(i);
      break;
    }
  }
  StartNewCycle(group, info);
  UpdateRandomItem(group, in_uIndex, info);
}

// ---- Walks ------------------------------------------------------------------------------------

void VxRSIterator::PopObsoleteStackedItems() {
  // Runs when a step group's choice has been played out. A loop count of 0 keeps the group stacked
  // for good; a count of 3 drops to 2, then to 1, and the third call pops the group, which gives
  // three choices. Popping it completes a choice of its parent, so the parent is checked next, up
  // to the first continuous group.
  while (!m_stack.IsEmpty() && !m_stack.Last().pRSNode->IsContinuous()) {
    VxLoop& loop = m_stack.Last().loop;
    if (loop.lLoopCount == 0) return;
    if (loop.lLoopCount > 1) {
      --loop.lLoopCount;
      return;
    }
    PopItem();
  }
}

CVxRSNode* VxRSIterator::SelectFromStack() {
  while (!m_stack.IsEmpty()) {
    bool bDone = false;
    RSStackItem& item = m_stack.Last();
    const VxUInt16 uIndex = Select(item, bDone);
    if (!bDone) return item.pRSNode->GetChildren()[uIndex];
    // A finished group counts as one completed choice of its parent, so step parents are counted
    // down before the next one is asked. An empty stack means the playlist has ended.
    PopItem();
    PopObsoleteStackedItems();
  }
  return nullptr;
}

VXRESULT VxRSIterator::WalkDown(CVxRSNode* in_pNode, bool in_bSkipEmpty) {
  CVxRSNode* pNode = in_pNode;
  while (pNode && !pNode->IsSegment()) {
    CVxRSSub* pGroup = static_cast<CVxRSSub*>(pNode);
    // With in_bSkipEmpty, a group without segments below it is passed over. Without it, such a
    // group is still entered if it has children, and a childless one fails the walk.
    if (!pGroup->GetChildren().IsEmpty() && (pGroup->HasSegmentLeaves() || !in_bSkipEmpty)) {
      if (StackItem(pGroup) != VX_Success) {
        Term();
        return VX_Fail;
      }
    } else if (!in_bSkipEmpty) {
      Term();
      return VX_Fail;
    }
    // A group without segments is not entered: the choice goes on in its parent's item.
    pNode = SelectFromStack();
  }
  return SetCurrentSegmentToNode(pNode);
}

VXRESULT VxRSIterator::SetCurrentSegmentToNode(CVxRSNode* in_pNode) {
  // Null arrives here when the playlist has run out; the members then keep what the caller set.
  if (!in_pNode || !in_pNode->IsSegment()) return VX_Fail;
  const CVxRSSegment* pSeg = static_cast<const CVxRSSegment*>(in_pNode);
  m_uCurrentSegment = pSeg->GetSegmentID();
  m_bIsValid = m_uCurrentSegment != 0;
  m_uCurrentPlaylistItem = pSeg->PlaylistItemID();
  m_iSegmentLoopCount = pSeg->GetInitialLoopCountLoop();
  return VX_Success;
}

VXRESULT VxRSIterator::Init(CVxMusicRanSeqCntr* in_pCntr, VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                            const CVxMusicPlaybackHistory* in_pHistory) {
  m_pRanSeqCntr = in_pCntr;
  // The stored positions must be in the table before the walk starts, because stacking a step
  // group looks there before it asks the container.
  if (in_pHistory && !in_pHistory->PlaylistHistory().IsEmpty()) UnpackGlobalRSInfo(in_pHistory->PlaylistHistory());
  m_playingID = in_playingID;
  m_gameObjID = in_gameObj;
  m_uCurrentSegment = 0;
  m_bIsValid = true;
  if (!in_pCntr) return VX_Fail;
  return WalkDown(in_pCntr->GetPlaylistRoot(), true);
}

void VxRSIterator::JumpNext() {
  // Repeats of the segment are used up before the stack is touched: a count of 3 plays it three
  // times.
  if (m_iSegmentLoopCount > 1) {
    --m_iSegmentLoopCount;
    return;
  }
  if (m_iSegmentLoopCount == 0 && m_uCurrentSegment != 0) return;  // the segment repeats forever
  // The end takes two jumps. The jump past the last segment leaves segment 0 with the valid flag
  // still set, and the one after it clears the flag.
  if (m_uCurrentSegment == 0) {
    m_bIsValid = false;
    return;
  }
  m_uCurrentSegment = 0;
  m_bIsValid = true;
  if (m_stack.IsEmpty()) return;
  PopObsoleteStackedItems();
  WalkDown(SelectFromStack(), true);
}

void VxRSIterator::MoveToNextSegment() {
  // The state is packed before the jump, so it describes the segment being left and the choices
  // that led to it. NotifySegmentPlay takes these states in the order they were queued.
  const CVxMusicPackedHistory history = PackIterator();
  m_pendingHistories.AddLast(history);
  JumpNext();
}

// On success the path runs from the root to the item, which may be a group or a segment. If an ID
// occurs twice, the first in visiting order is found.
bool VxRSIterator::FindPath(VxUInt32 in_uItemID, VxArray<CVxRSNode*, CVxRSNode*>& out_path) const {
  CVxRSSub* pRoot = m_pRanSeqCntr->GetPlaylistRoot();
  if (!out_path.AddLast(pRoot)) return false;
  if (pRoot->PlaylistItemID() == in_uItemID) return true;
  // Depth first, pre-order, without recursion: each group on the path keeps the index of the
  // next child to visit.
  VxArray<VxUInt32, VxUInt32> next;
  if (!next.AddLast(0u)) return false;
  bool bFound = false;
  while (!out_path.IsEmpty() && !bFound) {
    CVxRSSub* pGroup = static_cast<CVxRSSub*>(out_path.Last());
    VxUInt32& i = next.Last();
    if (i >= pGroup->GetChildren().Length()) {
      out_path.RemoveLast();
      next.RemoveLast();
      continue;
    }
    // The index moves on before the child is entered, so the search resumes at the next sibling.
    // The reference must not be used once the array grows below, since its storage may move.
    CVxRSNode* pChild = pGroup->GetChildren()[i++];
    if (pChild->PlaylistItemID() == in_uItemID) {
      bFound = out_path.AddLast(pChild) != nullptr;
      break;
    }
    if (!pChild->IsSegment()) {
      if (!out_path.AddLast(pChild)) break;
      if (!next.AddLast(0u)) break;
    }
  }
  next.Term();
  return bFound;
}

VXRESULT VxRSIterator::JumpTo(VxUInt32 in_uPlaylistItemID, const CVxMusicPlaybackHistory* in_pHistory) {
  ClearStack();
  ClearGlobalInfos();
  if (in_pHistory && !in_pHistory->PlaylistHistory().IsEmpty()) UnpackGlobalRSInfo(in_pHistory->PlaylistHistory());
  m_uCurrentSegment = 0;
  m_bIsValid = true;
  if (!m_pRanSeqCntr) return VX_Fail;
  VxArray<CVxRSNode*, CVxRSNode*> path;
  VXRESULT eRes = FindPath(in_uPlaylistItemID, path) ? VX_Success : VX_Fail;
  for (VxUInt32 k = 0; k < path.Length() && eRes == VX_Success; ++k) {
    if (path[k]->IsSegment()) break;
    CVxRSSub* pGroup = static_cast<CVxRSSub*>(path[k]);
    if (StackItem(pGroup) != VX_Success) {
      eRes = VX_Fail;
      break;
    }
    // Each group above the target is set to the child that leads on to it. A group that is itself
    // the target gets no forced child and makes its own choice at the end.
    if (k + 1 < path.Length()) {
      const CVxRSSub::Children& children = pGroup->GetChildren();
      for (VxUInt32 c = 0; c < children.Length(); ++c)
        if (children[c] == path[k + 1]) ForceSelect(m_stack.Last(), c);
    }
  }
  CVxRSNode* pEnd = eRes == VX_Success ? path.Last() : nullptr;
  path.Term();
  if (eRes != VX_Success) {
    Term();
    return VX_Fail;
  }
  if (pEnd->IsSegment()) return SetCurrentSegmentToNode(pEnd);
  return WalkDown(SelectFromStack(), false);
}

// ---- Histories --------------------------------------------------------------------------------

bool VxRSIterator::WriteState(VX::IWriteBytes& io_w) const {
  // The leading 1 becomes the buffer's reference count. The fields up to the loop count take 15
  // bytes, the kSegmentInfoBytes that UnpackGlobalRSInfo steps over, so a change to them must be
  // made there and in UnpackIterator too.
  bool b = io_w.Write<VxUInt32>(1) && io_w.Write<VxUInt32>(m_uCurrentSegment) && io_w.Write<VxUInt32>(m_uCurrentPlaylistItem) &&
           io_w.Write<VxUInt8>(m_bIsValid ? 1 : 0) && io_w.Write<VxInt16>(m_iSegmentLoopCount) &&
           io_w.Write<VxUInt16>((VxUInt16)m_globalRSInfo.Length());
  for (VxUInt32 i = 0; b && i < m_globalRSInfo.Length(); ++i) {
    const GlobalRSInfoItem& g = m_globalRSInfo[i].item;
    const bool bSeq = g.pRSInfo->Type() == CVxContainerBaseInfo::Type_Sequence;
    b = io_w.Write<VxUInt32>(m_globalRSInfo[i].key) && io_w.Write<VxUInt8>(bSeq ? kPackedSequence : kPackedRandom) &&
        io_w.Write<VxUInt16>(g.uNumChildren) && g.pRSInfo->SerializeHistory(io_w, g.uNumChildren) == VX_Success;
  }
  b = b && io_w.Write<VxUInt16>((VxUInt16)m_stack.Length());
  for (VxUInt32 i = 0; b && i < m_stack.Length(); ++i) {
    const RSStackItem& item = m_stack[i];
    b = io_w.Write<VxUInt32>(item.pRSNode->PlaylistItemID()) && io_w.Write<VxUInt8>((VxUInt8)item.pRSNode->GetType());
    // Only continuous groups write their record here; a step group's record is already in the
    // table part, and ReadStack finds it by item ID.
    if (b && item.pRSNode->IsContinuous()) {
      const VxUInt16 n = NumChildren(*item.pRSNode);
      b = io_w.Write<VxUInt16>(n) && item.pLocalRSInfo->SerializeHistory(io_w, n) == VX_Success;
    }
    const VxUInt8 uFlags = (item.loop.bIsEnabled ? 1 : 0) | (item.loop.bIsInfinite ? 2 : 0);
    b = b && io_w.Write<VxInt16>(item.loop.lLoopCount) && io_w.Write<VxUInt8>(uFlags);
  }
  return b;
}

CVxMusicPackedHistory VxRSIterator::PackIterator() const {
  // Measured first, so that the buffer is allocated once and at its exact size.
  CVxMusicPackedHistory history;
  VX::WriteBytesCount count;
  if (!WriteState(count) || count.Count() <= 0) return history;
  const VxInt32 iSize = count.Count();
  VxUInt8* pData = (VxUInt8*)VxAlloc(VxMemID_Object, (size_t)iSize);
  if (!pData) return history;
  VX::WriteBytesBuffer w(pData, iSize);
  // Both passes must yield the same number of bytes. If they differ, the buffer is dropped and an
  // empty history returned.
  if (!WriteState(w) || w.GetPos() != iSize) {
    VxFree(VxMemID_Object, pData);
    return history;
  }
  history.Attach(pData, (VxUInt32)iSize, VxMemID_Object);
  return history;
}

// Records read before a failure stay in the table, so callers clear it when this returns false.
bool VxRSIterator::ReadGlobalInfos(VX::IReadBytes& io_r) {
  VxUInt16 uCount = 0;
  if (!io_r.Read(uCount)) return false;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VxUInt32 id = 0;
    VxUInt8 uType = 0;
    VxUInt16 n = 0;
    if (!io_r.Read(id) || !io_r.Read(uType) || !io_r.Read(n)) return false;
    if (uType != kPackedSequence && uType != kPackedRandom) return false;
    CVxContainerBaseInfo* pInfo = CreateRSInfoOfType(uType == kPackedSequence, n);
    if (!pInfo) return false;
    GlobalRSInfoItem entry;
    entry.pRSInfo = pInfo;
    entry.uNumChildren = n;
    // A repeated ID fails the read. The new record is not in the table at that point, so it is
    // destroyed here.
    if (pInfo->DeserializeHistory(io_r, n) != VX_Success || m_globalRSInfo.Exists(id) || !m_globalRSInfo.Set(id, entry)) {
      pInfo->Destroy();
      return false;
    }
  }
  return true;
}

bool VxRSIterator::ReadStack(VX::IReadBytes& io_r) {
  VxUInt16 uDepth = 0;
  if (!io_r.Read(uDepth)) return false;
  CVxRSSub* pParent = nullptr;
  for (VxUInt32 i = 0; i < uDepth; ++i) {
    VxUInt32 id = 0;
    VxUInt8 uType = 0;
    if (!io_r.Read(id) || !io_r.Read(uType)) return false;
    // The root first, then each item one of the previous group's children, and a group.
    CVxRSSub* pGroup = nullptr;
    if (!pParent) {
      if (m_pRanSeqCntr->GetPlaylistRoot()->PlaylistItemID() == id) pGroup = m_pRanSeqCntr->GetPlaylistRoot();
    } else {
      for (VxUInt32 c = 0; c < pParent->GetChildren().Length() && !pGroup; ++c) {
        CVxRSNode* pChild = pParent->GetChildren()[c];
        if (pChild->PlaylistItemID() == id && !pChild->IsSegment()) pGroup = static_cast<CVxRSSub*>(pChild);
      }
    }
    if (!pGroup || pGroup->GetChildren().IsEmpty()) return false;
    VX_ASSERT(pGroup->GetType() == uType);
    // The type decides which class the record is cast to, so a state whose group has since changed
    // type cannot be used.
    if (pGroup->GetType() != uType) return false;
    RSStackItem item;
    item.pRSNode = pGroup;
    if (pGroup->IsContinuous()) {
      VxUInt16 n = 0;
      // The record is laid out for a fixed number of children, so a group that has gained or lost
      // some makes the state unusable.
      if (!io_r.Read(n) || n != NumChildren(*pGroup)) return false;
      item.pLocalRSInfo = CreateRSInfo(*pGroup);
      if (!item.pLocalRSInfo) return false;
      if (item.pLocalRSInfo->DeserializeHistory(io_r, n) != VX_Success) {
        item.pLocalRSInfo->Destroy();
        return false;
      }
    } else {
      // Step groups depend on the table, which is why ReadGlobalInfos has to run before this.
      GlobalRSInfoItem* pGlobal = m_globalRSInfo.Exists(id);
      if (!pGlobal) return false;
      item.pLocalRSInfo = pGlobal->pRSInfo;
    }
    VxUInt8 uFlags = 0;
    const bool bRead = io_r.Read(item.loop.lLoopCount) && io_r.Read(uFlags);
    item.loop.bIsEnabled = (uFlags & 1) != 0;
    item.loop.bIsInfinite = (uFlags & 2) != 0;
    if (!bRead || !m_stack.AddLast(item)) {
      if (pGroup->IsContinuous()) item.pLocalRSInfo->Destroy();
      return false;
    }
    pParent = pGroup;
  }
  return true;
}

bool VxRSIterator::UnpackIterator(const CVxMusicPackedHistory& in_history) {
  // The old walk is dropped before anything is checked, so a false return does not bring it back.
  ClearStack();
  ClearGlobalInfos();
  if (in_history.IsEmpty() || !m_pRanSeqCntr) return false;
  VX::ReadBytesMem r(in_history.Data(), (VxInt32)in_history.Size());
  VxUInt32 uRefs = 0, uSegment = 0, uItem = 0;
  VxUInt8 uValid = 0;
  VxInt16 iLoop = 0;
  if (!r.Read(uRefs) || !r.Read(uSegment) || !r.Read(uItem) || !r.Read(uValid) || !r.Read(iLoop)) return false;
  m_uCurrentSegment = uSegment;
  m_uCurrentPlaylistItem = uItem;
  m_bIsValid = uValid != 0;
  m_iSegmentLoopCount = iLoop;
  if (ReadGlobalInfos(r) && ReadStack(r)) return true;
  // A state that cannot be read whole is no walk at all.
  ClearStack();
  ClearGlobalInfos();
  m_bIsValid = false;
  return false;
}

bool VxRSIterator::UnpackGlobalRSInfo(const CVxMusicPackedHistory& in_history) {
  if (in_history.Size() < (VxUInt32)kSegmentInfoBytes) return false;
  // Reads the table alone and leaves the stack part unread, so step groups keep their positions
  // while the walk itself starts anew.
  VX::ReadBytesMem r(in_history.Data() + kSegmentInfoBytes, (VxInt32)(in_history.Size() - kSegmentInfoBytes));
  if (ReadGlobalInfos(r)) return true;
  ClearGlobalInfos();
  return false;
}

// Stops at the first record the container cannot take; those before it have been handed over by
// then.
bool VxRSIterator::PushGlobalRSInfoToCntr() const {
  if (!m_pRanSeqCntr) return false;
  for (VxUInt32 i = 0; i < m_globalRSInfo.Length(); ++i) {
    const GlobalRSInfoItem& g = m_globalRSInfo[i].item;
    if (!m_pRanSeqCntr->CloneGlobalRSInfo(m_globalRSInfo[i].key, g.pRSInfo, g.uNumChildren)) return false;
  }
  return true;
}

CVxMusicPackedHistory VxRSIterator::NotifySegmentPlay() {
  CVxMusicPackedHistory history;
  if (m_pendingHistories.IsEmpty()) return history;
  history = m_pendingHistories[0];
  m_pendingHistories.Erase(0);
  // A temporary iterator unpacks the state, because this one has usually chosen further ahead. The
  // container thus gets the positions as they stood for the segment now playing, and this
  // iterator's own table is left alone.
  VxRSIterator states;
  states.SetRanSeqCntr(m_pRanSeqCntr);
  if (states.UnpackGlobalRSInfo(history)) states.PushGlobalRSInfoToCntr();
  states.Term();
  return history;
}
