/*
 * Turns a flat pre-order item list into a tree of groups and segments, compares such lists with
 * the tree in place, and starts the contexts that play it. A bank record is read into a temporary
 * item array and goes to SetPlayList; a live edit goes through SetPlayListChecked, which rebuilds
 * only on a difference. Both first test that the child counts fit the list, since the builder
 * follows those counts without a bound of its own. Every rebuild passes through FlushPlaylist,
 * which warns the live contexts before the nodes and stored selection states are deleted.
 * Building, comparing and deleting all use parent links or a heap stack in place of recursion.
 */
#include "music/VxMusicRanSeqCntr.h"

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "base/VxRandom.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicSequenceCtx.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxSoundEngineGlobals.h"

// ---- Playlist tree ----------------------------------------------------------------------------

VxInt16 CVxRSNode::GetInitialLoopCountLoop() const {
  // A loop of 0 means infinite and is returned before the bounds are applied, so no offset can
  // make it finite.
  if (m_iLoop == 0 || (m_iLoopMin == 0 && m_iLoopMax == 0)) return m_iLoop;
  VxInt32 lo = (VxInt32)m_iLoop + m_iLoopMin;
  // Loop 1 with minimum -3 gives -2, raised to 1: a drawn count of 0 would be read as infinite.
  if (lo <= 0) lo = 1;
  const VxInt32 hi = (VxInt16)((VxInt32)m_iLoop + m_iLoopMax);
  if (lo == hi) return m_iLoop;
  // An upper end below the lower one leaves a single count: the lower end (the range would be
  // empty or negative, and the draw would divide by it).
  if (hi < lo) return (VxInt16)lo;
  // Both ends are included: loop 3 with bounds -1 and 2 gives lo 2 and hi 5, the remainder by 4 is
  // 0 to 3, and the count is 2 to 5.
  return (VxInt16)(lo + (VxInt32)(VXRANDOM::VxRandom() % (VxUInt32)(hi - lo + 1)));
}

void CVxRSSub::Flush() {
  // Without recursion (a record may nest groups as deep as it has items): the walk goes down the
  // last children to a node without any, deletes it, and climbs back through the parent links.
  CVxRSSub* pGroup = this;
  for (;;) {
    // Going down only through last children lets each removal be a RemoveLast, with no index to
    // remember for any level.
    if (pGroup->m_children.Length()) {
      CVxRSNode* pLast = pGroup->m_children[pGroup->m_children.Length() - 1];
      if (!pLast->IsSegment() && static_cast<CVxRSSub*>(pLast)->m_children.Length()) {
        pGroup = static_cast<CVxRSSub*>(pLast);
        continue;
      }
      pGroup->m_children.RemoveLast();
      // The node is a segment or a group without children, so the Flush in a group's destructor
      // finds nothing and the deletion never nests.
      VxDelete(VxMemID_Structure, pLast);
      continue;
    }
    // This group is now empty. Unless it is the starting one, it is its parent's last child, and
    // the next pass deletes it as a childless node.
    pGroup->m_children.Term();
    if (pGroup == this) break;
    pGroup = static_cast<CVxRSSub*>(pGroup->Parent());
  }
}

// Counts direct children only: a nested group adds its own weight, not those of its subtree.
VxUInt32 CVxRSSub::CalculateTotalWeight() const {
  VxUInt32 uTotal = 0;
  for (VxUInt32 i = 0; i < m_children.Length(); ++i) uTotal += m_children[i]->GetWeight();
  return uTotal;
}

void CVxRSSub::WasSegmentLeafFound() {
  m_bHasSegmentLeaves = true;
  for (CVxRSNode* p = Parent(); p; p = p->Parent()) {
    VX_ASSERT(!p->IsSegment());
    CVxRSSub* pSub = static_cast<CVxRSSub*>(p);
    // A marked group has marked ancestors, because each marking climbs until the root or a group
    // already marked. The climb can therefore stop here.
    if (pSub->m_bHasSegmentLeaves) break;
    pSub->m_bHasSegmentLeaves = true;
  }
}

// Keeps a running debt of items instead of walking a tree. For a root of 2 children, where item 1
// is a group of 1 and items 2 and 3 are segments, the debt runs 2, 2, 1, 0 and the list is whole;
// with only three items it is still 1 at the end and the result is false.
bool VxPlaylistItemsFormATree(const VxMusicRanSeqPlaylistItem* in_pItems, VxUInt32 in_uCount) {
  if (in_uCount == 0) return true;
  if (!in_pItems) return false;
  // Items still owed to the groups opened so far; a segment item's child count is not read.
  VxUInt64 uOwed = in_pItems[0].m_NumChildren;
  for (VxUInt32 i = 1; uOwed > 0; ++i) {
    if (i >= in_uCount) return false;
    // The item pays for itself before its own children are added to the debt.
    --uOwed;
    if (in_pItems[i].m_SegmentID == 0) uOwed += in_pItems[i].m_NumChildren;
  }
  return true;
}

// ---- Container --------------------------------------------------------------------------------

CVxMusicRanSeqCntr* CVxMusicRanSeqCntr::Create(VxUniqueID in_uID) {
  CVxMusicRanSeqCntr* p = VxNew(VxMemID_Structure, CVxMusicRanSeqCntr(in_uID));
  if (p && p->Init() != VX_Success) {
    p->Release();
    return nullptr;
  }
  return p;
}

CVxMusicRanSeqCntr::~CVxMusicRanSeqCntr() {
  // The states must be destroyed while the map still lists them; Term afterwards only has the
  // map's storage to release.
  FlushPlaylist();
  m_mapGlobalRSInfo.Term();
}

// Create takes the memory from the Structure category, so it is destroyed in place and given back
// to that same category.
void CVxMusicRanSeqCntr::DestroyIndexable() {
  this->~CVxMusicRanSeqCntr();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxMusicRanSeqCntr::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  // Tested before anything is read, so a record refused here leaves the node's playlist and
  // children as they were.
  if (!IsOwnCategory(in_pData, in_uSize, VxNodeCategory_MusicRanSeqCntr)) return VX_DuplicateUniqueID;
  VX::VxBankCursor c(in_pData, in_uSize);
  VXRESULT eRes = SetMusicTransNodeParams(c);
  const VxUInt32 uCount = eRes == VX_Success ? c.Read<VxUInt32>() : 0;
  // The count comes from the data and sizes the allocation below, so it is first held against the
  // bytes left: 3 items need 90.
  if (eRes == VX_Success && !c.Expect(uCount, kPlaylistItemBytes)) eRes = VX_BankReadError;
  if (eRes == VX_Success && uCount) {
    VxMusicRanSeqPlaylistItem* pItems =
        (VxMusicRanSeqPlaylistItem*)VxAlloc(VxMemID_Object, uCount * sizeof(VxMusicRanSeqPlaylistItem));
    if (!pItems) {
      eRes = VX_InsufficientMemory;
    } else {
      for (VxUInt32 i = 0; i < uCount; ++i) {
        VxMusicRanSeqPlaylistItem* p = VxPlacementNew(pItems + i) VxMusicRanSeqPlaylistItem;
        p->m_SegmentID = c.Read<VxUInt32>();
        p->m_playlistItemID = c.Read<VxUInt32>();
        p->m_NumChildren = c.Read<VxUInt32>();
        p->m_eRSType = (RSType)c.Read<VxUInt32>();
        p->m_Loop = c.Read<VxInt16>();
        p->m_LoopMin = c.Read<VxInt16>();
        p->m_LoopMax = c.Read<VxInt16>();
        p->m_Weight = c.Read<VxUInt32>();
        p->m_wAvoidRepeatCount = c.Read<VxUInt16>();
        // Read to keep the cursor in step with the 30-byte layout; the tree does not use it, as a
        // group's weight flag is derived from its children's weights.
        p->m_bIsUsingWeight = c.Read<VxUInt8>() != 0;
        p->m_bIsShuffle = c.Read<VxUInt8>() != 0;
      }
      // One test after the loop covers all the reads, and no tree is built from items cut short.
      eRes = c.Failed() ? VX_BankReadError : SetPlayList(pItems, uCount);
      // The nodes hold copies of the values, so the array can go whatever SetPlayList returned.
      VxFree(VxMemID_Object, pItems);
    }
  }
  if (eRes == VX_Success && (c.Failed() || c.Remaining() != 0)) eRes = VX_BankReadError;
  if (eRes != VX_Success) {
    // SetPlayList may have failed half way and left part of a tree.
    FlushPlaylist();
    // Each attached child holds a reference on this node: a refused record lets them go.
    while (Children()) RemoveChild(ChildAt(Children() - 1));
  }
  return eRes;
}

// Shared by the root and nested groups. The child count is not set here: AddPlaylistChildren
// records it when it starts to fill the group.
void CVxMusicRanSeqCntr::ConfigureGroup(CVxRSSub& io_group, const VxMusicRanSeqPlaylistItem& in_item) {
  io_group.AvoidRepeatCount(in_item.m_wAvoidRepeatCount);
  io_group.SetLoop(in_item.m_Loop, in_item.m_LoopMin, in_item.m_LoopMax);
  io_group.SetWeight(in_item.m_Weight);
  io_group.SetType(in_item.m_eRSType);
  io_group.IsUsingWeight(false);  // set again by a child of another weight
  io_group.RandomMode(in_item.m_bIsShuffle);
  io_group.PlaylistItemID(in_item.m_playlistItemID);
}

VXRESULT CVxMusicRanSeqCntr::SetPlayList(const VxMusicRanSeqPlaylistItem* in_pItems, VxUInt32 in_uCount) {
  VX_ASSERT(in_pItems || !in_uCount);
  // Comes before the check below, so a refused list leaves the container without a playlist, not
  // with the old one.
  FlushPlaylist();
  if (in_uCount == 0) return VX_Success;
  // Child counts that need more items than there are would walk past the array.
  if (!VxPlaylistItemsFormATree(in_pItems, in_uCount)) return VX_BankReadError;
  // The root is a member and is configured in place; item 0 is taken as a group whatever its
  // segment ID.
  ConfigureGroup(m_playListRoot, in_pItems[0]);
  const VxMusicRanSeqPlaylistItem* pCursor = in_pItems + 1;
  return in_pItems[0].m_NumChildren ? AddPlaylistChildren(&m_playListRoot, pCursor, in_pItems[0].m_NumChildren)
                                    : VX_Success;
}

// Precondition: VxPlaylistItemsFormATree accepted the list, because the cursor is advanced here
// without an end test. On success it stands just past the last item used.
VXRESULT CVxMusicRanSeqCntr::AddPlaylistChildren(CVxRSSub* in_pGroup, const VxMusicRanSeqPlaylistItem*& io_pCursor,
                                                 VxUInt32 in_uCount) {
  // The items list the tree in pre-order. The group being filled is followed without recursion
  // (a record may nest groups as deep as it has items): back up through the parent links, each
  // group owing the children its item counted less those it has.
  in_pGroup->NumChildrenGiven(in_uCount);
  CVxRSSub* pGroup = in_pGroup;
  VxUInt32 uOwed = in_uCount;
  for (;;) {
    // A loop, not a single step, because one item can complete several nested groups at once.
    while (uOwed == 0) {
      if (pGroup == in_pGroup) return VX_Success;
      pGroup = static_cast<CVxRSSub*>(pGroup->Parent());
      // The group just completed was added to its parent before being entered, so the length
      // already counts it: 3 given and 1 present leaves 2 owed.
      uOwed = pGroup->NumChildrenGiven() - pGroup->GetChildren().Length();
    }
    const VxMusicRanSeqPlaylistItem& item = *io_pCursor++;
    --uOwed;
    CVxRSNode* pNode;
    if (item.m_SegmentID != 0) {
      CVxRSSegment* pSeg = VxNew(VxMemID_Structure, CVxRSSegment(pGroup));
      if (!pSeg) return VX_Fail;
      pSeg->SetLoop(item.m_Loop, item.m_LoopMin, item.m_LoopMax);
      pSeg->SetWeight(item.m_Weight);
      pSeg->SetSegmentID(item.m_SegmentID);
      pSeg->PlaylistItemID(item.m_playlistItemID);
      pNode = pSeg;
    } else {
      CVxRSSub* pSub = VxNew(VxMemID_Structure, CVxRSSub(pGroup));
      if (!pSub) return VX_Fail;
      ConfigureGroup(*pSub, item);
      pNode = pSub;
    }
    // Until the add succeeds the tree does not own the node, so a failure must delete it here.
    // Nodes added earlier stay and go with the next flush.
    if (!pGroup->GetChildren().AddLast(pNode)) {
      VxDelete(VxMemID_Structure, pNode);
      return VX_Fail;
    }
    // One child of another weight is enough to make the whole group draw by weight.
    if (item.m_Weight != kRSDefaultWeight) pGroup->IsUsingWeight(true);
    if (item.m_SegmentID != 0) {
      pGroup->WasSegmentLeafFound();
    } else if (item.m_NumChildren) {
      // Only a group with children is entered; an empty one stays as a leaf and the current group
      // goes on.
      pGroup = static_cast<CVxRSSub*>(pNode);
      pGroup->NumChildrenGiven(item.m_NumChildren);
      uOwed = item.m_NumChildren;
    }
  }
}

// The weight flag is left out, being derived from the children. The child count is included, so a
// group that passes has as many children as its item announces.
bool CVxMusicRanSeqCntr::GroupDiffers(const CVxRSSub& in_group, const VxMusicRanSeqPlaylistItem& in_item) {
  return in_group.AvoidRepeatCount() != in_item.m_wAvoidRepeatCount || in_group.GetLoop() != in_item.m_Loop ||
         in_group.GetLoopMin() != in_item.m_LoopMin || in_group.GetLoopMax() != in_item.m_LoopMax ||
         in_group.GetWeight() != in_item.m_Weight || in_group.GetType() != in_item.m_eRSType ||
         in_group.RandomModeIsShuffle() != in_item.m_bIsShuffle || in_group.PlaylistItemID() != in_item.m_playlistItemID ||
         in_group.GetChildren().Length() != in_item.m_NumChildren;
}

bool CVxMusicRanSeqCntr::CheckPlaylistHasChanged(const VxMusicRanSeqPlaylistItem* in_pItems, VxUInt32 in_uCount) const {
  // An empty list is compared by children only: differing root settings on a tree without children
  // do not count as a change.
  if (in_uCount == 0) return !m_playListRoot.GetChildren().IsEmpty();
  // A malformed list counts as changed, so that it reaches SetPlayList and is refused there with
  // an error.
  if (!VxPlaylistItemsFormATree(in_pItems, in_uCount)) return true;
  if (GroupDiffers(m_playListRoot, in_pItems[0])) return true;
  const VxMusicRanSeqPlaylistItem* pCursor = in_pItems + 1;
  return ChildrenHaveChanged(&m_playListRoot, pCursor, in_pItems + in_uCount, in_pItems[0].m_NumChildren);
}

bool CVxMusicRanSeqCntr::ChildrenHaveChanged(const CVxRSSub* in_pGroup, const VxMusicRanSeqPlaylistItem*& io_pCursor,
                                             const VxMusicRanSeqPlaylistItem* in_pEnd, VxUInt32 in_uCount) const {
  // Pre-order, without recursion: the index reached in each group above the current one is
  // kept on a stack (a deep tree would exhaust the thread's). Without memory for it the
  // playlist counts as changed, which only rebuilds it.
  VxArray<VxUInt32, VxUInt32> above;
  const CVxRSSub* pGroup = in_pGroup;
  VxUInt32 uCount = in_uCount;
  VxUInt32 i = 0;
  bool bChanged = false;
  for (;;) {
    if (i == uCount) {
      if (pGroup == in_pGroup) break;
      pGroup = static_cast<const CVxRSSub*>(pGroup->Parent());
      // Groups below the start passed GroupDiffers before being entered, so their length equals
      // the item's count; the starting group uses the count the caller gave.
      uCount = pGroup == in_pGroup ? in_uCount : pGroup->GetChildren().Length();
      i = above[above.Length() - 1];
      above.RemoveLast();
      continue;
    }
    // Guards both sides: the list may run out of items, or the group may have fewer children than
    // the count.
    if (io_pCursor >= in_pEnd || i >= pGroup->GetChildren().Length()) {
      bChanged = true;
      break;
    }
    const VxMusicRanSeqPlaylistItem& item = *io_pCursor++;
    const CVxRSNode* pChild = pGroup->GetChildren()[i++];
    if (item.m_SegmentID != 0) {
      if (!pChild->IsSegment()) {
        bChanged = true;
        break;
      }
      const CVxRSSegment* pSeg = static_cast<const CVxRSSegment*>(pChild);
      if (pSeg->GetLoop() != item.m_Loop || pSeg->GetLoopMin() != item.m_LoopMin || pSeg->GetLoopMax() != item.m_LoopMax ||
          pSeg->GetWeight() != item.m_Weight || pSeg->GetSegmentID() != item.m_SegmentID ||
          pSeg->PlaylistItemID() != item.m_playlistItemID) {
        bChanged = true;
        break;
      }
      continue;
    }
    if (pChild->IsSegment() || GroupDiffers(*static_cast<const CVxRSSub*>(pChild), item)) {
      bChanged = true;
      break;
    }
    if (item.m_NumChildren == 0) continue;
    // The index was already advanced past this child, so the climb back resumes at its next
    // sibling.
    if (!above.AddLast(i)) {
      bChanged = true;
      break;
    }
    pGroup = static_cast<const CVxRSSub*>(pChild);
    uCount = item.m_NumChildren;
    i = 0;
  }
  // The loop is left only by break, so the stack is released on every outcome.
  above.Term();
  return bChanged;
}

VXRESULT CVxMusicRanSeqCntr::SetPlayListChecked(const VxMusicRanSeqPlaylistItem* in_pItems, VxUInt32 in_uCount) {
  // Returning here is what lets an identical edit go unheard: the nodes, the selection states and
  // the music playing are untouched.
  if (!CheckPlaylistHasChanged(in_pItems, in_uCount)) return VX_Success;
  // The music is stopped only when there is a tree to replace, and before SetPlayList deletes it.
  if (!m_playListRoot.GetChildren().IsEmpty() && CVxMusicRenderer::StopAll()) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_PlaylistStoppedForEditing, VX::Monitor::ErrorLevel_Message,
                                VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, ID(), false);
  }
  return SetPlayList(in_pItems, in_uCount);
}

void CVxMusicRanSeqCntr::FlushPlaylist() {
  // The contexts' walks point into the nodes, so they are told before the first one is deleted.
  // The link is read after the call, so OnPlaylistReplaced must leave the context in the list.
  for (CVxSequenceCtx* p = m_pLiveContexts; p; p = p->pNextLiveCtx) p->OnPlaylistReplaced();
  m_playListRoot.Flush();
  // The map holds plain pointers to states it owns; they are destroyed first, as removing the
  // entries alone would leak them.
  for (VxUInt32 i = 0; i < m_mapGlobalRSInfo.Length(); ++i) m_mapGlobalRSInfo[i].item->Destroy();
  m_mapGlobalRSInfo.RemoveAll();
}

// The state stays owned by the map: the pointer holds until the item's state is replaced or the
// playlist is flushed.
CVxContainerBaseInfo* CVxMusicRanSeqCntr::GetGlobalRSInfo(VxUInt32 in_uItemID) const {
  CVxContainerBaseInfo** pp = m_mapGlobalRSInfo.Exists(in_uItemID);
  return pp ? *pp : nullptr;
}

bool CVxMusicRanSeqCntr::CloneGlobalRSInfo(VxUInt32 in_uItemID, const CVxContainerBaseInfo* in_pInfo,
                                           VxUInt16 in_uNumChildren) {
  VX_ASSERT(in_pInfo);
  if (!in_pInfo) return false;
  // Cloned before the map is touched, so a failure keeps the state already stored.
  CVxContainerBaseInfo* pClone = in_pInfo->Clone(in_uNumChildren);
  if (!pClone) return false;
  if (CVxContainerBaseInfo** pp = m_mapGlobalRSInfo.Exists(in_uItemID)) {
    (*pp)->Destroy();
    *pp = pClone;
    return true;
  }
  if (!m_mapGlobalRSInfo.Set(in_uItemID, pClone)) {
    // The map did not take the clone, so nothing else would free it.
    pClone->Destroy();
    return false;
  }
  return true;
}

VXRESULT CVxMusicRanSeqCntr::CanAddChild(CVxParameterNodeBase* in_pChild) {
  return CheckNewChild(in_pChild, [](VxUInt32 c) { return c == VxNodeCategory_MusicSegment; }, true);
}

VXRESULT CVxMusicRanSeqCntr::PlayInternal(VxPBIParams& in_rParams) {
  // Without a parent the renderer keeps the context, which is why the pointer can still be used
  // below after CreateContext has given up its own reference.
  CVxSequenceCtx* pCtx = CreateContext(nullptr, in_rParams.pGameObj, in_rParams.userParams, in_rParams.bPlayDirectly);
  if (!pCtx) return VX_Fail;
  pCtx->EndInit();
  pCtx->_Play(VxMusicFade(in_rParams.transParams.TransitionTime, in_rParams.transParams.eFadeCurve,
                          pCtx->GetSilentDuration()));
  return VX_Success;
}

CVxSequenceCtx* CVxMusicRanSeqCntr::CreateContext(CVxMatrixAwareCtx* in_pParent, CVxRegisteredObj* in_pGameObj,
                                                  UserParams& in_rUserParams, bool in_bPlayDirectly) {
  CVxSequenceCtx* pCtx = NewMusicContext<CVxSequenceCtx>(this, in_pParent, in_pGameObj, in_rUserParams, in_bPlayDirectly);
  if (!pCtx) return nullptr;
  // The caller therefore gets a borrowed pointer and must not release it.
  pCtx->Release();  // kept by the renderer or by the parent
  return pCtx;
}

// Puts the context at the head. It must not be in the list already: adding the head again would
// link it to itself and the walks would not end.
void CVxMusicRanSeqCntr::AddLiveContext(CVxSequenceCtx* in_pCtx) {
  in_pCtx->pNextLiveCtx = m_pLiveContexts;
  m_pLiveContexts = in_pCtx;
}

void CVxMusicRanSeqCntr::RemoveLiveContext(CVxSequenceCtx* in_pCtx) {
  // Walks the links themselves, so removing the head needs no special case. A context that is not
  // listed changes nothing.
  for (CVxSequenceCtx** pp = &m_pLiveContexts; *pp; pp = &(*pp)->pNextLiveCtx) {
    if (*pp != in_pCtx) continue;
    *pp = in_pCtx->pNextLiveCtx;
    in_pCtx->pNextLiveCtx = nullptr;
    return;
  }
}
