/*
 * Connects parameter targets to the game syncs and nodes that drive them. A target keeps curve
 * references sorted by game sync: the first reference to a game sync registers the target with the
 * manager, and removing the last one unregisters it. A value change comes back through
 * OnGameSyncValueChanged, which runs the matching curves and passes their results to
 * UpdateTargetParam. Registration arrays find a registration by target or by game object, and a
 * separate list links the targets that share a root node.
 */
#include "gamesync/VxParamTarget.h"

#include "base/VxAssert.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "hierarchy/VxPropBundle.h"
#include "soundengine/VxSoundEngineGlobals.h"

VxParamTargetList g_AllParamTargets;

// ---- CVxGameSyncTarget ------------------------------------------------------------------------

VxInt32 CVxGameSyncTarget::Find(VxGameSyncID in_id) const {
  // Binary search over registrations sorted by game sync ID; the result is -1 when the ID is
  // absent.
  VxUInt32 lo = 0, hi = m_gameSyncRegistrations.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (m_gameSyncRegistrations[mid].gameSyncID < in_id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < m_gameSyncRegistrations.Length() && m_gameSyncRegistrations[lo].gameSyncID == in_id ? (VxInt32)lo : -1;
}

void CVxGameSyncTarget::RegisterGameSyncTarget(VxGameSyncID in_id) {
  VxUInt32 lo = 0, hi = m_gameSyncRegistrations.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (m_gameSyncRegistrations[mid].gameSyncID < in_id)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < m_gameSyncRegistrations.Length() && m_gameSyncRegistrations[lo].gameSyncID == in_id) return;
  // Inserting at the lower bound keeps the order that Find depends on. The slot is taken before
  // the manager is told, so running out of memory here leaves the manager without a registration
  // this object does not know of.
  Registration* p = m_gameSyncRegistrations.Insert(lo);
  if (!p) return;
  p->gameSyncID = in_id;
  p->rtpcKey = m_rtpcKey;
  // No kind is given, so the manager tells this target of changes one by one. A refusal takes the
  // slot out again, and lo is still its index.
  if (!g_pGameSyncMgr || g_pGameSyncMgr->RegisterGameSyncTarget(in_id, this) != VX_Success) m_gameSyncRegistrations.Erase(lo);
}

void CVxGameSyncTarget::UnregisterGameSyncTarget(VxGameSyncID in_id) {
  const VxInt32 i = Find(in_id);
  if (i < 0) return;
  if (g_pGameSyncMgr) {
    const VXRESULT eResult = g_pGameSyncMgr->UnregisterGameSyncTarget(in_id, this);
    VX_ASSERT(in_id.type == VxGameSyncType_Modulator || eResult == VX_Success);
    (void)eResult;
  }
  // Targets are matched to values by their key, so the key must still be the one held at
  // registration.
  VX_ASSERT(m_rtpcKey == m_gameSyncRegistrations[i].rtpcKey);
  m_gameSyncRegistrations.Erase((VxUInt32)i);
}

// Curve references are left alone here. Removing one later finds no registration and stops there.
void CVxGameSyncTarget::UnregisterEveryGameSync() {
  for (VxUInt32 i = 0; i < m_gameSyncRegistrations.Length(); ++i) {
    if (!g_pGameSyncMgr) break;
    const VXRESULT eResult = g_pGameSyncMgr->UnregisterGameSyncTarget(m_gameSyncRegistrations[i].gameSyncID, this);
    VX_ASSERT(m_gameSyncRegistrations[i].gameSyncID.type == VxGameSyncType_Modulator || eResult == VX_Success);
    VX_ASSERT(m_rtpcKey == m_gameSyncRegistrations[i].rtpcKey);
    (void)eResult;
  }
  m_gameSyncRegistrations.RemoveAll();
}

// ---- Registration arrays ----------------------------------------------------------------------

const void* CVxParamTargetRegistrationArray::ObjectOf(VxUInt32 i) const {
  // The object is read from the target each time, so a target's game object must not change while
  // it is registered: its table entry and its list are filed under it. m_uWork counts these reads
  // and the moves in RemoveTarget.
  ++m_uWork;
  return m_items[i].pTgt->GameObj();
}

const void* CVxParamTargetRegistrationArray::TargetOf(VxUInt32 i) const {
  ++m_uWork;
  return m_items[i].pTgt;
}

void CVxParamTargetRegistrationArray::Term() {
  m_items.Term();
  m_links.Term();
  m_byTarget.Term();
  m_byObject.Term();
}

VxUInt32 CVxParamTargetRegistrationArray::FindIndex(const CVxParamTarget* in_pTgt) const {
  return m_byTarget.Find(in_pTgt, [this](VxUInt32 i) { return TargetOf(i); });
}

// The pointer goes into m_items and holds only until registrations are next added or removed.
CVxParamTargetRegistration* CVxParamTargetRegistrationArray::Find(const CVxParamTarget* in_pTgt) {
  const VxUInt32 i = FindIndex(in_pTgt);
  return i == kNone ? nullptr : &m_items[i];
}

// Gives the index of the object's first registration, or kNone; the others follow through the next
// links.
VxUInt32 CVxParamTargetRegistrationArray::First(const CVxRegisteredObj* in_pGameObj) const {
  return m_byObject.Find(in_pGameObj, [this](VxUInt32 i) { return ObjectOf(i); });
}

// True means a new registration. False covers both a target already present, whose params are
// replaced rather than merged, and a lack of memory.
bool CVxParamTargetRegistrationArray::AddTarget(const CVxParamTargetRegistration& in_reg) {
  if (CVxParamTargetRegistration* p = Find(in_reg.pTgt)) {
    p->params = in_reg.params;
    return false;
  }
  auto targetOf = [this](VxUInt32 i) { return TargetOf(i); };
  auto objectOf = [this](VxUInt32 i) { return ObjectOf(i); };
  // Every allocation first, so that running out leaves the registrations as they were.
  // The arrays grow by half again when full (as AddLast grows them), not by one each time.
  const VxUInt32 n = m_items.Length();
  // A full array of 8 asks for 8 + 4 + 4 = 16 places.
  auto room = [n](auto& io_a) { return n < io_a.Reserved() || io_a.Reserve(n + n / 2 + 4) == VX_Success; };
  if (!room(m_items) || !room(m_links) || !m_byTarget.Reserve(n + 1, targetOf) || !m_byObject.Reserve(n + 1, objectOf))
    return false;
  const void* pObj = in_reg.pTgt->GameObj();
  // The new registration becomes the head of its object's list. With old head 2 and n = 5, link 5
  // gets next 2, link 2 gets prev 5, and the object's single table entry is renamed from 2 to 5.
  const VxUInt32 head = First(in_reg.pTgt->GameObj());
  m_items.AddLast(in_reg);
  m_links.AddLast(Link{kNone, head});
  m_byTarget.Add(in_reg.pTgt, n);
  if (head == kNone) {
    m_byObject.Add(pObj, n);
  } else {
    m_links[head].prev = n;
    m_byObject.Rename(pObj, head, n);
  }
  return true;
}

bool CVxParamTargetRegistrationArray::RemoveTarget(CVxParamTarget* in_pTgt) {
  const VxUInt32 i = FindIndex(in_pTgt);
  if (i == kNone) return false;
  auto targetOf = [this](VxUInt32 k) { return TargetOf(k); };
  auto objectOf = [this](VxUInt32 k) { return ObjectOf(k); };
  // Out of its game object's list.
  const Link l = m_links[i];
  const void* pObj = ObjectOf(i);
  // With a predecessor, only the links change. A head with a successor hands the table entry to
  // it, and a lone registration takes the entry away with it.
  if (l.prev != kNone)
    m_links[l.prev].next = l.next;
  else if (l.next != kNone)
    m_byObject.Rename(pObj, i, l.next);
  else
    m_byObject.Erase(pObj, i, objectOf);
  if (l.next != kNone) m_links[l.next].prev = l.prev;
  // The tables' erases are given callbacks that read m_items, so the item stays in place until
  // both are done.
  m_byTarget.Erase(in_pTgt, i, targetOf);
  // The last registration takes its place: its neighbours and its tables' entries follow it.
  const VxUInt32 last = m_items.Length() - 1;
  if (i != last) {
    // Read after the unlinking above, because the last registration may be a neighbour of i. If
    // head 1 is removed and its successor 4 is last, the entry is first renamed 1 to 4 and then,
    // for the move, 4 to 1.
    const Link m = m_links[last];
    const void* pMovedObj = ObjectOf(last);
    if (m.prev != kNone)
      m_links[m.prev].next = i;
    else
      m_byObject.Rename(pMovedObj, last, i);
    if (m.next != kNone) m_links[m.next].prev = i;
    m_byTarget.Rename(m_items[last].pTgt, last, i);
    ++m_uWork;  // the move
  }
  // Items and links are parallel arrays, so both must make the same swap.
  m_items.EraseSwap(i);
  m_links.EraseSwap(i);
  return true;
}

// ---- Curve references -------------------------------------------------------------------------

VxUInt32 VxRtpcCurveRefArray::LowerBound(VxGameSyncID in_id) const {
  // Finds the first reference whose game sync is not below in_id, or the length when there is
  // none.
  VxUInt32 lo = 0, hi = m_refs.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (m_refs[mid]->GetGameSyncID() < in_id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Less has to order by game sync first, since LowerBound and the neighbour test in
// RemoveCurveRefAt rely on that. False means a duplicate or no memory, and in both cases the
// caller registers nothing.
bool VxRtpcCurveRefArray::AddCurveRef(const VxRtpcCurve* in_pCurve) {
  VxUInt32 lo = 0, hi = m_refs.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (Less(m_refs[mid], in_pCurve))
      lo = mid + 1;
    else
      hi = mid;
  }
  for (VxUInt32 i = lo; i < m_refs.Length() && !Less(in_pCurve, m_refs[i]); ++i)
    if (m_refs[i] == in_pCurve) return false;
  const VxRtpcCurve** p = lo >= m_refs.Length() ? m_refs.AddLast() : m_refs.Insert(lo);
  if (!p) return false;
  *p = in_pCurve;
  return true;
}

bool VxRtpcCurveRefArray::RemoveCurveRefAt(VxUInt32 i, bool& out_bLastOfGameSync) {
  if (i >= m_refs.Length()) return false;
  const VxGameSyncID id = m_refs[i]->GetGameSyncID();
  m_refs.Erase(i);
  // Equal game syncs are adjacent, so after the erase the references at i - 1 and i decide.
  // Removing index 1 from A, A, B leaves A at index 0, so it was not the last of A.
  out_bLastOfGameSync = !((i > 0 && m_refs[i - 1]->GetGameSyncID() == id) ||
                          (i < m_refs.Length() && m_refs[i]->GetGameSyncID() == id));
  return true;
}

bool VxRtpcCurveRefArray::RemoveCurveRef(const VxRtpcCurve* in_pCurve, bool& out_bLastOfGameSync) {
  out_bLastOfGameSync = false;
  // The curve's game sync must be the one it was added under, or the search may start past it.
  for (VxUInt32 i = LowerBound(in_pCurve->GetGameSyncID()); i < m_refs.Length(); ++i)
    if (m_refs[i] == in_pCurve) return RemoveCurveRefAt(i, out_bLastOfGameSync);
  return false;
}

// ---- CVxParamTarget ---------------------------------------------------------------------------

void CVxParamTarget::OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey&, const VxGSValue& in_old,
                                            const VxGSValue& in_new) {
  for (VxUInt32 i = m_curveRefs.LowerBound(in_id); i < m_curveRefs.Length(); ++i) {
    const VxRtpcCurve* pCurve = m_curveRefs[i];
    if (!(pCurve->GetGameSyncID() == in_id)) break;
    VxParamUpdateSrcInfo src(VxParamUpdateSrcType_RTPC, pCurve->curveID);
    // Nothing is stored between changes: the old output is computed again from the old input. If
    // the curve gives -6 before and -2 now, the target receives -2 with a delta of 4.
    const VxReal32 fOld = pCurve->Convert(in_old.toFloat());
    const VxReal32 fNew = pCurve->Convert(in_new.toFloat());
    UpdateTargetParam(src, pCurve->paramID, pCurve->paramID, fNew, fNew - fOld);
  }
}

void CVxParamTarget::UpdateTargetNodeParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_paramID, VxReal32 in_fValue,
                                           VxReal32 in_fDelta) {
  VxUInt32 target = in_paramID;
  if (in_paramID == VxPropID_BusVolume) {
    VX_ASSERT(io_src.nodeID != VX_INVALID_UNIQUE_ID);
    // Bus volume from a node other than the root is applied as output bus volume. The original
    // parameter is passed along as well.
    if (m_pRootNode && m_pRootNode->ID() != io_src.nodeID) target = VxPropID_OutputBusVolume;
  }
  UpdateTargetParam(io_src, target, in_paramID, in_fValue, in_fDelta);
}

void CVxParamTarget::RegisterParamTarget(CVxParameterNodeBase* in_pRoot, const VxParamBitArray& in_params,
                                         bool in_bToBusHierarchy) {
  if (!in_pRoot) return;
  // A target has one root at a time; registering again with the same root reaches the node but
  // leaves the list as it is.
  VX_ASSERT(m_pRootNode == nullptr || m_pRootNode == in_pRoot);
  in_pRoot->RegisterParamTarget(this, in_params, in_bToBusHierarchy);
  SetRootNode(in_pRoot);
}

void CVxParamTarget::SetRootNode(CVxParameterNodeBase* in_pRoot) {
  // Adding a target twice would make it its own successor in the list.
  if (m_pRootNode) return;
  m_pRootNode = in_pRoot;
  g_AllParamTargets.Add(this);
}

void CVxParamTarget::UnregisterParamTarget(const VxParamBitArray& in_params, bool in_bToBusHierarchy) {
  if (m_pRootNode) {
    // The list finds its head through the root node, so this comes before m_pRootNode is cleared.
    g_AllParamTargets.Remove(this);
    m_pRootNode->UnregisterParamTarget(this, in_params, in_bToBusHierarchy);
    m_pRootNode = nullptr;
  }
  VX_ASSERT(m_iRegCount == 0);
}

// Drops the references owned by parameter nodes and registers again with the parameters targeted
// now. References from other owners stay.
void CVxParamTarget::UpdateRegistration() {
  RemoveRtpcCurveRefs(VxRtpcCurve::OwnerType_ParameterNode);
  if (m_pRootNode) m_pRootNode->RegisterParamTarget(this, GetTargetedParamsSet(), RegisterToBusHierarchy());
}

// Several curves on one game sync lead to one registration, because RegisterGameSyncTarget returns
// early for an ID it already has.
void CVxParamTarget::AddRtpcCurveRef(const VxRtpcCurve* in_pCurve) {
  // A modulator's volume and make-up gain are applied in the pipeline; no modulator supports
  // automated parameters yet, so every curve gets its reference.
  if (m_curveRefs.AddCurveRef(in_pCurve)) RegisterGameSyncTarget(in_pCurve->GetGameSyncID());
}

void CVxParamTarget::RemoveRtpcCurveRef(const VxRtpcCurve* in_pCurve) {
  bool bLast = false;
  if (m_curveRefs.RemoveCurveRef(in_pCurve, bLast) && bLast) UnregisterGameSyncTarget(in_pCurve->GetGameSyncID());
}

void CVxParamTarget::RemoveRtpcCurveRefs(VxRtpcCurve::OwnerType in_eOwner) {
  // Runs backwards, since a removal shifts the later references down.
  for (VxUInt32 i = m_curveRefs.Length(); i-- > 0;) {
    const VxRtpcCurve* pCurve = m_curveRefs[i];
    if (pCurve->ownerType != (VxUInt32)in_eOwner) continue;
    bool bLast = false;
    const VxGameSyncID id = pCurve->GetGameSyncID();
    if (m_curveRefs.RemoveCurveRefAt(i, bLast) && bLast) UnregisterGameSyncTarget(id);
  }
}

void CVxParamTarget::TermTargets() { g_AllParamTargets.Term(); }

// ---- The list by root node --------------------------------------------------------------------

bool VxParamTargetList::Add(CVxParamTarget* in_pTgt) {
  // The root must be set already. The links live in the targets and the head in the node, so
  // nothing is allocated here.
  CVxParameterNodeBase* pRoot = in_pTgt->GetRootNode();
  CVxParamTarget* pFirst = pRoot->FirstRootedParamTarget();
  // m_uNumRoots counts the roots that have at least one target.
  if (!pFirst) ++m_uNumRoots;
  in_pTgt->pPrevInList = nullptr;
  in_pTgt->pNextInList = pFirst;
  if (pFirst) pFirst->pPrevInList = in_pTgt;
  pRoot->SetFirstRootedParamTarget(in_pTgt);
  return true;
}

bool VxParamTargetList::Remove(CVxParamTarget* in_pTgt) {
  CVxParameterNodeBase* pRoot = in_pTgt->GetRootNode();
  if (!pRoot) return false;
  CVxParamTarget* pPrev = in_pTgt->pPrevInList;
  CVxParamTarget* pNext = in_pTgt->pNextInList;
  if (pPrev) {
    pPrev->pNextInList = pNext;
  } else {
    // A target without a predecessor is either the head or not linked at all, and the root's head
    // tells which.
    if (pRoot->FirstRootedParamTarget() != in_pTgt) return false;  // in no list
    pRoot->SetFirstRootedParamTarget(pNext);
    if (!pNext && m_uNumRoots) --m_uNumRoots;
  }
  if (pNext) pNext->pPrevInList = pPrev;
  // Cleared links let a repeated Remove be recognised by the head test above.
  in_pTgt->pPrevInList = in_pTgt->pNextInList = nullptr;
  return true;
}

CVxParamTarget* VxParamTargetList::Get(const CVxParameterNodeBase* in_pRoot) const {
  return in_pRoot ? in_pRoot->FirstRootedParamTarget() : nullptr;
}
