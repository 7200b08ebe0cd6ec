/*
 * Links nodes to their children in both directions and passes calls down the tree. CVxParentNode
 * keeps the map: AddChildInternal checks, inserts and links a child, RemoveChild undoes this, and
 * a listed child accounts for one reference on its parent. CVxActiveParent uses two routes over
 * the children: actions, PlayToEnd and data preparation walk m_mapChildId, while notifications go
 * through ForEachActiveChild and reach only those in the activity chunk. CVxContainerBase supplies
 * the admission test that AddChildInternal runs before it changes any state.
 */
#include "containers/VxParentNode.h"

#include <cstdio>

#include "events/VxURenderer.h"
#include "hierarchy/VxActivityChunk.h"
#include "hierarchy/VxSoundGathering.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

// ---- Children -----------------------------------------------------------------------------------

template <class T_NODE>
CVxParentNode<T_NODE>::~CVxParentNode() {
  // Children are unlinked, not destroyed or released, since the map holds plain pointers. Without
  // this they would keep a parent pointer to freed memory.
  for (VxUInt32 i = 0; i < m_mapChildId.Length(); ++i)
    if (m_mapChildId[i]->Parent() == this) {
      m_mapChildId[i]->SetParent(nullptr);
      m_mapChildId[i]->SetListedByParent(false);
    }
  m_mapChildId.Term();
}

template <class T_NODE>
VXRESULT CVxParentNode<T_NODE>::SetChildren(VX::VxBankCursor& io_cursor) {
  const VxUInt32 n = io_cursor.Read<VxUInt32>();
  // The count comes from the bank, so it is checked against the data left (4 bytes per ID) before
  // it sizes the reservation.
  if (io_cursor.Failed() || !io_cursor.Fits(n, 4)) return VX_BankReadError;
  if (n == 0) return VX_Success;
  VXRESULT eRes = m_mapChildId.Reserve(n);
  if (eRes != VX_Success) return eRes;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxUniqueID id = io_cursor.Read<VxUInt32>();
    if (io_cursor.Failed()) return VX_BankReadError;
    eRes = AddChild(id);
    // A child that is not found does not stop the list. Other errors do, and then the children
    // added so far stay linked while the remaining IDs are left unread in the cursor.
    if (eRes != VX_Success && eRes != VX_IDNotFound) break;
  }
  return eRes;
}

// Counts the levels below this node: 0 without children, 2 when the deepest path is a child
// container holding one childless node.
template <class T_NODE>
VxUInt32 CVxParentNode<T_NODE>::TreeHeight() const {
  // Every tree was built through CheckPlaceInTree, so this recursion is as deep as the bound.
  VxUInt32 uHeight = 0;
  for (VxUInt32 i = 0; i < m_mapChildId.Length(); ++i) {
    const VxUInt32 h = m_mapChildId[i]->TreeHeight() + 1;
    if (h > uHeight) uHeight = h;
  }
  return uHeight;
}

template <class T_NODE>
VXRESULT CVxParentNode<T_NODE>::CheckPlaceInTree(const CVxParameterNodeBase* in_pChild) const {
  // A parent link can close a loop only through a node at or above this one (the child has no
  // parent yet); every walk up the tree would then run for ever. The walk stops past the bound:
  // the trees already loaded are no deeper.
  VxUInt32 uDepth = 0;
  // The walk starts at this node itself, so adding a node to itself is caught as well. For a root
  // the loop runs once and leaves uDepth at 1.
  for (const CVxParameterNodeBase* p = this; p && uDepth <= VX_MAX_NODE_TREE_DEPTH; p = p->Parent(), ++uDepth) {
    if (p == in_pChild) {
      char szText[160];
      std::snprintf(szText, sizeof(szText),
                    "Object %u not added under object %u: it is that object or one of its parents, which would "
                    "make a loop of parents",
                    (unsigned)in_pChild->ID(), (unsigned)this->ID());
      VxMonitor::Monitor_PostString(szText, VX::Monitor::ErrorLevel_Error,
                                    VX::Monitor::MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, in_pChild->ID()));
      return VX_CannotAddItselfAsAChild;
    }
  }
  // uDepth is now this node's depth + 1: the child's own depth under this node.
  return this->CheckDepthOfChild(in_pChild, uDepth);
}

template <class T_NODE>
VXRESULT CVxParentNode<T_NODE>::AddChildInternal(CVxParameterNodeBase* in_pChild) {
  VXRESULT eRes = CanAddChild(in_pChild);
  if (eRes != VX_Success) return eRes;
  // Both checks come before the insertion, so a refusal leaves the map, the child and the
  // reference count as they were.
  if ((eRes = CheckPlaceInTree(in_pChild)) != VX_Success) return eRes;
  // The slot comes back without the child in it and is filled at once, because lookups in the map
  // read the entries.
  CVxParameterNodeBase** pp = m_mapChildId.AddNoSetKey(in_pChild->ID());
  if (!pp) return VX_Fail;
  *pp = in_pChild;
  in_pChild->SetParent(this);
  in_pChild->SetListedByParent(true);
  // One reference per listed child keeps the parent alive while children point to it; RemoveChild
  // gives it back.
  this->AddRef();
  return VX_Success;
}

template <class T_NODE>
void CVxParentNode<T_NODE>::RemoveChild(CVxParameterNodeBase* in_pChild) {
  VX_ASSERT(in_pChild && "in_pChild");
  if (!in_pChild || in_pChild->Parent() != this) return;
  // The hook runs while the child is still linked and listed, so it can still use both relations.
  this->OnChildRemoved(in_pChild);
  in_pChild->SetParent(nullptr);
  in_pChild->SetListedByParent(false);
  // By ID, then by pointer: the child may be in its destructor.
  bool bFound;
  const VxUInt32 i = m_mapChildId.BinarySearchIndex(in_pChild->ID(), bFound);
  // When the map has no entry for this very pointer, nothing is erased and no reference is
  // released, since the one taken in AddChildInternal belongs to a map entry.
  if (!bFound || m_mapChildId[i] != in_pChild) return;
  m_mapChildId.Erase(i);
  this->Release();  // may destroy this node
}

template <class T_NODE>
void CVxParentNode<T_NODE>::RemoveChild(VxUniqueID in_childID) {
  VX_ASSERT(in_childID && "in_ulID.id");
  if (CVxParameterNodeBase** pp = m_mapChildId.Exists(in_childID)) RemoveChild(*pp);
}

// Lists the subtree depth first, each child before its own children. With capacity 2 and children
// A (holding A1) and B, it writes A and A1, then stops before B. With capacity 0 and an index
// starting at 0 nothing is written and the stop test never matches, so io_uIndex ends as the
// number of nodes visited.
template <class T_NODE>
void CVxParentNode<T_NODE>::GetChildren(VxUInt32 in_uCapacity, VxObjectInfo* out_pInfos, VxUInt32& io_uIndex,
                                        VxInt32 in_iDepth) {
  for (VxUInt32 i = 0; i < m_mapChildId.Length(); ++i) {
    CVxParameterNodeBase* pChild = m_mapChildId[i];
    if (io_uIndex < in_uCapacity && out_pInfos) {
      // The parent is read from the child, and its ID is given as 0 if the link is not set.
      const CVxParameterNodeBase* pParent = pChild->Parent();
      out_pInfos[io_uIndex] = VxObjectInfo{pChild->ID(), pParent ? pParent->ID() : 0, in_iDepth};
    }
    ++io_uIndex;
    if (io_uIndex == in_uCapacity) return;
    pChild->GetChildren(in_uCapacity, out_pInfos, io_uIndex, in_iDepth + 1);
    if (io_uIndex == in_uCapacity) return;
  }
}

template <class T_NODE>
void CVxParentNode<T_NODE>::GatherSounds(VxSoundGathering& io_gathering, bool in_bIsActive) const {
  for (VxUInt32 i = 0; i < m_mapChildId.Length(); ++i) m_mapChildId[i]->GatherSounds(io_gathering, in_bIsActive);
}

// ---- Forwarding -------------------------------------------------------------------------------

template <class T_NODE>
template <class F>
void CVxActiveParent<T_NODE>::ForEachActiveChild(F in_fn) {
  VxActivityChunk* pChunk = this->GetActivityChunk();
  // No chunk means that nothing is active below. A call that arrives while this chunk is already
  // being iterated does nothing, so a notification raised from inside in_fn does not start a
  // nested pass over the same children.
  if (!pChunk || pChunk->InsideIteration()) return;
  for (VxActivityChunk::Iterator it(pChunk); !it.AtEnd(); ++it) in_fn(*it);
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::ExecuteAction(ActionParams& in_rParams) {
  if (!this->IsActiveOrPlaying()) return;
  // Read once before the walk: the children share in_rParams by reference, so a change made by one
  // of them cannot alter the filter for the next.
  const bool bFromBus = in_rParams.bIsFromBus;
  this->AddRef();  // a child that leaves may drop the last reference on its parent
  // A child may leave the map while it executes the action. Going down from the end, such an erase
  // moves only entries that were already visited.
  VxForEachChildDescending(this->m_mapChildId, [&](CVxParameterNodeBase* in_pChild) {
    if (bFromBus && in_pChild->ParentBus()) return;  // its bus reaches it
    in_pChild->ExecuteAction(in_rParams);
  });
  this->Release();
}

// Goes to every listed child, active or not, without the activity test that ExecuteAction makes.
template <class T_NODE>
void CVxActiveParent<T_NODE>::PlayToEnd(CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode, VxPlayingID in_playingID) {
  for (VxUInt32 i = 0; i < this->m_mapChildId.Length(); ++i) this->m_mapChildId[i]->PlayToEnd(in_pGameObj, in_pNode, in_playingID);
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::ParamNotification(NotifParams& in_rParams) {
  ForEachActiveChild([&](CVxParameterNodeBase* in_pChild) {
    // A child with a bus of its own is skipped when the change comes from a bus, because it is
    // reached through that bus and would otherwise be notified twice.
    if (in_rParams.bIsFromBus && in_pChild->ParentBus()) return;
    // A child that overrides this parameter does not take the parent's value, so its whole subtree
    // is left out.
    if (in_pChild->ParamOverriden(in_rParams.eType)) return;
    in_pChild->ParamNotification(in_rParams);
  });
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bIsFromBus) {
  ForEachActiveChild([&](CVxParameterNodeBase* in_pChild) {
    if (in_bIsFromBus && in_pChild->ParentBus()) return;
    in_pChild->MuteNotification(in_fRatio, in_item, in_bIsFromBus);
  });
}

// Unlike the overload above, this one carries no bus flag and filters no child.
template <class T_NODE>
void CVxActiveParent<T_NODE>::MuteNotification(VxReal32 in_fRatio, CVxRegisteredObj* in_pGameObj, const VxMutedMapItem& in_item,
                                               bool in_bPrioritize) {
  ForEachActiveChild(
      [&](CVxParameterNodeBase* in_pChild) { in_pChild->MuteNotification(in_fRatio, in_pGameObj, in_item, in_bPrioritize); });
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::PropagatePositioningNotification(VxReal32 in_fValue, VxUInt32 in_ePropID,
                                                               CVxRegisteredObj* in_pGameObj) {
  ForEachActiveChild([&](CVxParameterNodeBase* in_pChild) {
    // The override cuts off the branch: neither this child nor the nodes below it hear of a value
    // they do not inherit.
    if (!in_pChild->PositioningInfoOverrideParent())
      in_pChild->PropagatePositioningNotification(in_fValue, in_ePropID, in_pGameObj);
  });
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::UpdateRTPC() {
  // The node's own update runs first, and it runs even when the activity chunk is missing or busy
  // and no child is visited.
  T_NODE::UpdateRTPC();
  ForEachActiveChild([](CVxParameterNodeBase* in_pChild) { in_pChild->UpdateRTPC(); });
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::ResetRTPC() {
  T_NODE::ResetRTPC();
  ForEachActiveChild([](CVxParameterNodeBase* in_pChild) { in_pChild->ResetRTPC(); });
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::InvalidatePositioning() {
  ForEachActiveChild([](CVxParameterNodeBase* in_pChild) { in_pChild->InvalidatePositioning(); });
}

// The callback is not called at this level; function, key and cookie go down unchanged to the
// active children.
template <class T_NODE>
void CVxActiveParent<T_NODE>::ForAllPBI(void (*in_pfn)(CVxPBI*, const VxRTPCKey&, void*), const VxRTPCKey& in_key,
                                        void* in_pCookie) {
  ForEachActiveChild([&](CVxParameterNodeBase* in_pChild) { in_pChild->ForAllPBI(in_pfn, in_key, in_pCookie); });
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::RecalcNotification(bool in_bLiveEdit, bool in_bLog) {
  ForEachActiveChild([&](CVxParameterNodeBase* in_pChild) { in_pChild->RecalcNotification(in_bLiveEdit, in_bLog); });
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj) {
  ForEachActiveChild([&](CVxParameterNodeBase* in_pChild) {
    // A child that overrides its parent's effects keeps its own, so the update stops there; the
    // bypass notifications below apply the same test.
    if (!in_pChild->GetFXOverrideParent()) in_pChild->UpdateFX(in_uSlot, in_pGameObj);
  });
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::NotifyBypassAllFX(bool in_bBypass, CVxRegisteredObj* in_pGameObj) {
  ForEachActiveChild([&](CVxParameterNodeBase* in_pChild) {
    if (!in_pChild->GetFXOverrideParent()) in_pChild->NotifyBypassAllFX(in_bBypass, in_pGameObj);
  });
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::NotifyBypassFX(VxUInt32 in_uSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj) {
  ForEachActiveChild([&](CVxParameterNodeBase* in_pChild) {
    if (!in_pChild->GetFXOverrideParent()) in_pChild->NotifyBypassFX(in_uSlot, in_bBypass, in_pGameObj);
  });
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::NotifyBypassFX(CVxRegisteredObj* in_pGameObj) {
  ForEachActiveChild([&](CVxParameterNodeBase* in_pChild) {
    if (!in_pChild->GetFXOverrideParent()) in_pChild->NotifyBypassFX(in_pGameObj);
  });
}

// All or nothing: if the third of four children fails, the first two are unprepared again and the
// fourth is never tried. The failing child gets no UnPrepareData call, so it has to undo its own
// partial work.
template <class T_NODE>
VXRESULT CVxActiveParent<T_NODE>::PrepareData() {
  const VxChildMap& children = this->m_mapChildId;
  for (VxUInt32 i = 0; i < children.Length(); ++i) {
    const VXRESULT eRes = children[i]->PrepareData();
    // Anything but VX_Success counts as failure here, VX_PartialSuccess included.
    if (eRes == VX_Success) continue;
    for (VxUInt32 j = 0; j < i; ++j) children[j]->UnPrepareData();
    return eRes;
  }
  return VX_Success;
}

template <class T_NODE>
void CVxActiveParent<T_NODE>::UnPrepareData() {
  for (VxUInt32 i = 0; i < this->m_mapChildId.Length(); ++i) this->m_mapChildId[i]->UnPrepareData();
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations named here; a further T_NODE needs its own lines.
template class CVxParentNode<CVxParameterNode>;
template class CVxParentNode<CVxParameterNodeBase>;
template class CVxActiveParent<CVxParameterNode>;
template class CVxActiveParent<CVxParameterNodeBase>;

// ---- Containers ---------------------------------------------------------------------------------

VXRESULT CVxContainerBase::CanAddChild(CVxParameterNodeBase* in_pChild) {
  VX_ASSERT(in_pChild);
  if (!in_pChild) return VX_InvalidParameter;
  // The limit is tested before the insertion: with kMaxChildren already listed, the next child is
  // refused.
  if (Children() >= kMaxChildren) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_TooManyChildren, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), (VxUInt32)Children(), kMaxChildren);
    return VX_MaxReached;
  }
  const VxUInt32 cat = in_pChild->NodeCategory();
  if (cat != VxNodeCategory_RanSeqCntr && cat != VxNodeCategory_Sound && cat != VxNodeCategory_SwitchCntr &&
      cat != VxNodeCategory_LayerCntr)
    return VX_NotCompatible;
  // A child must leave its old parent first. CheckPlaceInTree builds on this, as it looks for
  // loops only from this node upwards.
  if (in_pChild->Parent()) return VX_ChildAlreadyHasAParent;
  // Children are keyed by ID, so a different object with an ID already listed is refused too.
  if (HasChildID(in_pChild->ID())) return VX_AlreadyConnected;
  // Reached only by a node without a parent; one that has a parent was already turned away above
  // with VX_ChildAlreadyHasAParent. Longer loops are left to CheckPlaceInTree.
  if (in_pChild == this) return VX_CannotAddItselfAsAChild;
  return VX_Success;
}
