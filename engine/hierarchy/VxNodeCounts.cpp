// Play and activity counts of a node, its instance limits, its place in the upper renderer's
// active-node list and its priority.
#include <cstdio>

#include "bus/VxBus.h"
#include "events/VxURenderer.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxActivityChunk.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "monitor/VxMonitor.h"
#include "playback/VxBehavioralCtx.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// A bus counts the plays routed through it itself (its own counts drive its ducking and its
// activity); other nodes standing as a bus take the node's count.
VXRESULT BusIncrement(CVxParameterNodeBase* in_pBus, CounterParameters& io_params, bool in_bNewInstance, bool in_bSwitching,
                      CVxParameterNodeBase* in_pFrom) {
  (void)in_pFrom;  // io_params.pChildNode already names it
  return in_pBus->IncrementPlayCount(io_params, in_bNewInstance, in_bSwitching);
}
void BusDecrement(CVxParameterNodeBase* in_pBus, CounterParameters& io_params, CVxParameterNodeBase* in_pFrom) {
  (void)in_pFrom;
  in_pBus->DecrementPlayCount(io_params);
}
}  // namespace

// ---- Activity chunk ---------------------------------------------------------------------------

bool CVxParameterNodeBase::CreateActivityChunk() {
  // An existing chunk counts as success, so the call can be repeated. A new one is stored before
  // the parents are asked for theirs, so a false result can still leave this node with a working
  // chunk; callers that need the chunk test the pointer, not the result.
  if (m_pActivityChunk) return true;
  m_pActivityChunk = VxActivityChunk::Allocate();
  if (!m_pActivityChunk) return false;
  m_pActivityChunk->Init(this, GetMaxNumInstances(nullptr), IsGlobalLimit(), DoesKillNewest(), UseVirtualBehavior());
  return OnNewActivityChunk();
}

bool CVxParameterNodeBase::OnNewActivityChunk() {
  // Both requests are made before the results are combined, so a failure on the bus side does not
  // keep the parent from being asked.
  bool bBus = true, bParent = true;
  if (ParentBus()) bBus = ParentBus()->EnableActivityChunk();
  if (Parent()) bParent = Parent()->EnableActivityChunk();
  return bBus && bParent;
}

void CVxParameterNodeBase::DisableActivityChunk() {
  // Deleting the chunk calls this same method on the parent and the output bus, so one release can
  // travel up the tree until it meets a node whose chunk is still in use.
  if (m_pActivityChunk && m_pActivityChunk->ChunkIsUseless()) DeleteActivityChunk();
}

void CVxParameterNodeBase::SafeDisconnectActivityChunk() {
  // Gives the chunks above a chance to go while this node keeps its own; a node without a chunk
  // has nothing to disconnect.
  if (!m_pActivityChunk) return;
  if (Parent()) Parent()->DisableActivityChunk();
  if (ParentBus()) ParentBus()->DisableActivityChunk();
}

void CVxParameterNodeBase::DeleteActivityChunk() {
  if (!m_pActivityChunk) return;
  // The list flag lives in the chunk, so the node has to leave the active-node list before the
  // chunk is detached and released.
  if (m_pActivityChunk->InURendererList()) CVxURenderer::RemoveFromActiveNodes(this);
  // The local pointer carries the chunk through Term and Release once the member no longer shows
  // it.
  VxActivityChunk* p = m_pActivityChunk;
  m_pActivityChunk = nullptr;  // the parents see this node without a chunk
  p->Term();
  VxActivityChunk::Release(p);
  // Disconnect after the pointer is cleared so that the parents may go too.
  if (Parent()) Parent()->DisableActivityChunk();
  if (ParentBus()) ParentBus()->DisableActivityChunk();
}

void CVxParameterNodeBase::AddPBI(CVxBehavioralCtx* in_pCtx) {
  // No chunk is created here: without one the context is not recorded, so the node has to be
  // counted first.
  if (m_pActivityChunk) m_pActivityChunk->AddPBI(in_pCtx);
}

void CVxParameterNodeBase::RemovePBI(CVxBehavioralCtx* in_pCtx) {
  if (!m_pActivityChunk) return;
  m_pActivityChunk->RemovePBI(in_pCtx);
  // The context just removed may have been the last use of the chunk, so it is offered for
  // deletion at once.
  DisableActivityChunk();
}

// ---- Counting ---------------------------------------------------------------------------------

VXRESULT CVxParameterNodeBase::GetNewResultCodeForVirtualStatus(VXRESULT in_ePrevious, VXRESULT in_eNext) {
  // Merges the result of one level into the result so far. Success changes nothing,
  // VX_MustBeVirtualized replaces only a success, and any other code replaces whatever came
  // before. For example, VX_MustBeVirtualized followed by VX_Fail gives VX_Fail, and VX_Fail
  // followed by VX_MustBeVirtualized stays VX_Fail.
  if (in_eNext == VX_Success) return in_ePrevious;
  if (in_eNext == VX_MustBeVirtualized) return in_ePrevious == VX_Success ? VX_MustBeVirtualized : in_ePrevious;
  return in_eNext;
}

VXRESULT CVxParameterNodeBase::IncrementPlayCountValue(bool in_bRouted, CVxParameterNodeBase* in_pChild) {
  EnableActivityChunk();
  // A node that could not get a chunk cannot count the play and reports VX_Fail. If an ancestor
  // failed but this node has its chunk, the count still goes ahead.
  return m_pActivityChunk ? m_pActivityChunk->IncrementPlayCount(in_bRouted, in_pChild) : VX_Fail;
}

void CVxParameterNodeBase::DecrementPlayCountValue(bool in_bRouted, CVxParameterNodeBase* in_pChild) {
  if (!m_pActivityChunk) return;
  VX_ASSERT(m_pActivityChunk->GetPlayCount() > 0 && "GetActivityChunk()->GetPlayCount() > 0");
  m_pActivityChunk->DecrementPlayCount(in_bRouted, in_pChild);
  // The chunk may be gone after this, so callers have to test m_pActivityChunk again before using
  // it.
  if (m_pActivityChunk->ChunkIsUseless()) DeleteActivityChunk();
}

bool CVxParameterNodeBase::IncrementActivityCountValue(bool in_bRouted) {
  // The result covers the chunks asked for above as well, while the count below depends only on
  // this node's chunk. A false result therefore does not mean that nothing was counted, and undo
  // code has to include the failed call.
  const bool bOk = EnableActivityChunk();
  if (m_pActivityChunk) m_pActivityChunk->IncrementActivityCount(in_bRouted);
  return bOk;
}

void CVxParameterNodeBase::DecrementActivityCountValue(bool in_bRouted) {
  if (!m_pActivityChunk) return;
  m_pActivityChunk->DecrementActivityCount(in_bRouted);
  if (m_pActivityChunk->ChunkIsUseless()) DeleteActivityChunk();
}

// Counts the play here, applies this node's limit, then goes up the output bus and after that up
// the parents, merging the results. A bad result does not stop the climb: the nodes above are
// still counted, so that one DecrementPlayCount can take back the whole path. io_params is
// rewritten at each level, so a caller should not expect its fields to be unchanged afterwards.
VXRESULT CVxParameterNodeBase::IncrementPlayCount(CounterParameters& io_params, bool in_bNewInstance, bool in_bSwitchingOutputBus) {
  VXRESULT eRes = in_bNewInstance ? IncrementPlayCountValue(io_params.bRoutedToBus, io_params.pChildNode) : VX_Success;
  // The limit is skipped when this node could not count the play or when a node below has asked
  // for the limits above it to be ignored.
  if (eRes == VX_Success && !io_params.bIgnoreParentMaxNum) {
    // Without a limit (and no per-object limiter left from one) there is nothing to apply.
    const bool bNoLimit = m_uMaxNumInstance == 0 && m_pActivityChunk && m_pActivityChunk->NumPerObj() == 0;
    // A global limit has one limiter per node, the other kind one per game object. When counts
    // only move to another bus the global limiter is left out, since no voice is being started.
    if (!IsGlobalLimit()) {
      if (!bNoLimit) eRes = ProcessGameObjectLimiter(io_params, in_bNewInstance);
    } else if (!in_bSwitchingOutputBus && !bNoLimit) {
      eRes = ProcessGlobalLimiter(io_params, in_bNewInstance);
    }
    // Set only inside this block, so once a node has raised the flag it stays raised for the
    // ancestors above; a later node with the flag off cannot lower it.
    io_params.bIgnoreParentMaxNum = MaxNumInstIgnoreParent();
  }
  // Kept in a local because the walk up the bus overwrites the field in io_params.
  const bool bIgnore = io_params.bIgnoreParentMaxNum;
  // A bus goes on up its own tree only.
  if (!IsBusCategory() && io_params.bRoutedToBus && ParentBus()) {
    // Clearing this lets only the nearest node with an output bus route the play. If a sound has
    // bus A and its parent has bus B, the play is counted on A and the parent passes B by. The
    // ignore flag is cleared too, so the bus limits apply even when the hierarchy's limits are
    // ignored.
    io_params.bRoutedToBus = false;
    io_params.bIgnoreParentMaxNum = false;
    io_params.pChildNode = this;
    eRes = GetNewResultCodeForVirtualStatus(eRes, BusIncrement(ParentBus(), io_params, in_bNewInstance, in_bSwitchingOutputBus, this));
  }
  if (Parent() && !IsBusCategory()) {
    // Restores the value saved before the bus walk, so that the parents see this node's decision
    // and not what the bus left behind.
    io_params.bIgnoreParentMaxNum = bIgnore;
    io_params.pChildNode = this;
    eRes = GetNewResultCodeForVirtualStatus(eRes, Parent()->IncrementPlayCount(io_params, in_bNewInstance, in_bSwitchingOutputBus));
  } else if (IsBusCategory() && BusParent()) {
    io_params.bIgnoreParentMaxNum = bIgnore;
    io_params.pChildNode = this;
    eRes = GetNewResultCodeForVirtualStatus(eRes, BusIncrement(BusParent(), io_params, in_bNewInstance, in_bSwitchingOutputBus, this));
  }
  return eRes;
}

void CVxParameterNodeBase::DecrementPlayCount(CounterParameters& io_params) {
  // Uses the routing flag and child as they were passed in; both are rewritten below before the
  // levels above see them.
  DecrementPlayCountValue(io_params.bRoutedToBus, io_params.pChildNode);
  // A chunk that is still there was found useful a moment ago; only a per-object limiter given
  // up now can make it useless.
  if (m_pActivityChunk && !IsGlobalLimit()) {
    CheckAndDeleteGameObjLimiter(io_params.pGameObj);
    CheckAndDeleteActivityChunk();
  }
  // Follows the same routing rule as IncrementPlayCount. The two walks have to visit the same
  // nodes, or some ancestor would keep a count that nothing removes.
  if (!IsBusCategory() && io_params.bRoutedToBus && ParentBus()) {
    io_params.bRoutedToBus = false;
    io_params.pChildNode = this;
    BusDecrement(ParentBus(), io_params, this);
  }
  CVxParameterNodeBase* pUp = IsBusCategory() ? BusParent() : Parent();
  if (pUp) {
    io_params.pChildNode = this;
    if (IsBusCategory())
      BusDecrement(pUp, io_params, this);
    else
      pUp->DecrementPlayCount(io_params);
  }
}

// Bit 0 of the flags means that the activity is still to be routed to an output bus.
bool CVxParameterNodeBase::IncrementActivityCount(VxUInt16 in_flags) {
  bool bOk = IncrementActivityCountValue((in_flags & 1) != 0);
  if (!IsBusCategory() && (in_flags & 1) && ParentBus()) {
    // The call stands before the && so that it runs even after an earlier failure; the other way
    // round, the levels above would miss a count that DecrementActivityCount later takes away.
    bOk = ParentBus()->IncrementActivityCount(1) && bOk;
    // The nearest output bus has taken the activity, so the parents count it as not routed.
    in_flags &= (VxUInt16)~1u;
  }
  CVxParameterNodeBase* pUp = IsBusCategory() ? BusParent() : Parent();
  if (pUp) bOk = pUp->IncrementActivityCount(in_flags) && bOk;
  return bOk;
}

void CVxParameterNodeBase::DecrementActivityCount(VxUInt16 in_flags) {
  DecrementActivityCountValue((in_flags & 1) != 0);
  // Mirrors IncrementActivityCount: the first output bus met takes the routed decrement, then the
  // parents go on with bit 0 cleared.
  if (!IsBusCategory() && (in_flags & 1) && ParentBus()) {
    ParentBus()->DecrementActivityCount(1);
    in_flags &= (VxUInt16)~1u;
  }
  CVxParameterNodeBase* pUp = IsBusCategory() ? BusParent() : Parent();
  if (pUp) pUp->DecrementActivityCount(in_flags);
}

// ---- Limits -----------------------------------------------------------------------------------

VXRESULT CVxParameterNodeBase::ProcessGlobalLimiter(CounterParameters& io_params, bool in_bNewInstance) {
  const VxUInt16 uMax = GetMaxNumInstances(nullptr);
  // Asked for before the limit is tested, so a node with no limit set still gets its chunk.
  EnableActivityChunk();
  if (uMax == 0) return VX_Success;
  // The caller's list collects a pointer into the chunk, so such lists have to be emptied before
  // the limiter goes away.
  if (io_params.pLimiters && m_pActivityChunk) io_params.pLimiters->AddLast(&m_pActivityChunk->m_Limiter.Limiter());
  return in_bNewInstance ? KickIfOverGlobalLimit(io_params, uMax) : VX_Success;
}

VXRESULT CVxParameterNodeBase::KickIfOverGlobalLimit(CounterParameters& io_params, VxUInt16 in_uMax) {
  // One kick is enough for a global limit: when a level below has already kicked a voice for this
  // play, that voice also frees a place here.
  if (!io_params.bAllowKick || io_params.uKickedCount != 0 || !m_pActivityChunk) return VX_Success;
  // Virtual voices take no place. With 5 valid plays of which 2 are virtual, 3 places are taken: a
  // limit of 4 lets the play through, a limit of 3 leads to a kick.
  const VxInt32 iTaken = (VxInt32)GetPlayCountValid() - (VxInt32)GetVirtualCountValid();
  if (iTaken < (VxInt32)in_uMax) return VX_Success;
  CVxParameterNodeBase* pKicked = nullptr;
  const VXRESULT eRes = CVxURenderer::Kick(&m_pActivityChunk->m_Limiter.Limiter(), in_uMax, io_params.fPriority, nullptr,
                                           DoesKillNewest(), UseVirtualBehavior(), pKicked, KickFrom_OverNodeLimit);
  // Counted whatever Kick returned, so the levels above see that a kick was already tried for this
  // play.
  ++io_params.uKickedCount;
  return eRes;
}

VXRESULT CVxParameterNodeBase::ProcessGameObjectLimiter(CounterParameters& io_params, bool in_bNewInstance) {
  VxUInt16 uMax = GetMaxNumInstances(io_params.pGameObj);
  // A play without a game object (a bank can route one through a per-object limit) has no
  // per-object count to keep.
  if (!m_pActivityChunk || !io_params.pGameObj) return VX_Success;
  VXRESULT eRes = VX_Success;
  // A known object is checked against the maximum stored in its entry. For an object without an
  // entry, one is created when there is a limit, and no kick is tried on that call.
  StructMaxInst* pEntry = m_pActivityChunk->FindPerObj(io_params.pGameObj);
  if (pEntry && in_bNewInstance) {
    uMax = pEntry->GetMax();
    eRes = KickIfOverLimit(pEntry, io_params, uMax);
  } else if (!pEntry) {
    uMax = GetMaxNumInstances(io_params.pGameObj);
    // Without a limit no per-object limiter is kept: it would limit nothing and cost two
    // allocations on every play. A limit set later makes the instances collect theirs again.
    if (uMax != 0) eRes = CreateGameObjectLimiter(io_params.pGameObj, pEntry, uMax);
  }
  // The entry can still be null here, when there is no limit or its creation failed; the play then
  // simply collects no limiter from this node.
  if (pEntry && uMax != 0 && io_params.pLimiters && pEntry->m_pLimiter)
    io_params.pLimiters->AddLast(&pEntry->m_pLimiter->Limiter());
  return eRes;
}

VXRESULT CVxParameterNodeBase::KickIfOverLimit(StructMaxInst*& io_pEntry, CounterParameters& io_params, VxUInt16 in_uMax) {
  VX_ASSERT(NodeCategory() != VxNodeCategory_Bus && "NodeCategory() != VxNodeCategory_Bus");
  if (!io_params.bAllowKick || !io_pEntry->IsMaxNumInstancesActivated()) return VX_Success;
  // Voices kicked further down for this play count as gone already. With 5 current, 1 virtual and
  // 1 kicked, 3 places are taken, so a limit of 4 needs no kick but a limit of 3 needs another.
  // Unlike the global case, an earlier kick does not end the check.
  const VxInt32 iTaken = (VxInt32)io_pEntry->GetCurrent() - (VxInt32)io_pEntry->GetCurrentVirtual() - (VxInt32)io_params.uKickedCount;
  if (iTaken < (VxInt32)in_uMax) return VX_Success;
  CVxParameterNodeBase* pKicked = nullptr;
  const VXRESULT eRes = CVxURenderer::Kick(&io_pEntry->m_pLimiter->Limiter(), in_uMax, io_params.fPriority, io_params.pGameObj,
                                           DoesKillNewest(), UseVirtualBehavior(), pKicked, KickFrom_OverNodeLimit);
  ++io_params.uKickedCount;
  return eRes;
}

VXRESULT CVxParameterNodeBase::CreateGameObjectLimiter(CVxRegisteredObj* in_pGameObj, StructMaxInst*& out_pEntry, VxUInt16 in_uMax) {
  VX_ASSERT(in_pGameObj && "in_pGameObj");
  StructMaxInst entry;
  if (!entry.Init(this, in_pGameObj, in_uMax, DoesKillNewest(), UseVirtualBehavior())) return VX_Fail;
  // out_pEntry has to point at the entry held by the chunk, not at the local one, which ends with
  // this method.
  out_pEntry = m_pActivityChunk ? m_pActivityChunk->SetPerObj(in_pGameObj, entry) : nullptr;
  if (!out_pEntry) {
    // The chunk did not take the entry, so the limiter made by Init is given up here; nothing else
    // refers to it.
    entry.DisableLimiter();
    return VX_Fail;
  }
  return VX_Success;
}

void CVxParameterNodeBase::CheckAndDeleteGameObjLimiter(CVxRegisteredObj* in_pGameObj) {
  if (!m_pActivityChunk) return;
  for (VxUInt32 i = 0; i < m_pActivityChunk->NumPerObj(); ++i) {
    VxActivityChunk::PerObj& e = m_pActivityChunk->PerObjAt(i);
    if (e.pGameObj != in_pGameObj) continue;
    // Both counts have to be zero, because an object left with virtual voices only still needs its
    // limiter.
    if (e.entry.GetCurrent() == 0 && e.entry.GetCurrentVirtual() == 0) {
      e.entry.DisableLimiter();
      m_pActivityChunk->RemovePerObj(i);
    }
    // Stops at the first match, so the index is not used again after RemovePerObj has changed the
    // list.
    return;
  }
}

VxUInt16 CVxParameterNodeBase::GetMaxNumInstancesOfLimit(CVxRegisteredObj* in_pGameObj) const {
  const VxUInt16 m = m_uMaxNumInstance;
  // An authored value of 0 means no limit and wins over a curve: an RTPC can change an existing
  // limit but cannot introduce one. Otherwise the first curve bound to the property decides, and
  // the authored value is the fallback.
  if (m == 0 || !HasRTPC(VxPropID_MaxNumInstances) || !g_pGameSyncMgr) return m;
  for (VxRtpcCurveArray::Iterator it = RtpcCurves().Begin(); it != RtpcCurves().End(); ++it)
    if (((*it)->paramID & 0xFF) == VxPropID_MaxNumInstances)
      return CVxLimiter::MaxFromRtpc(g_pGameSyncMgr->GetRtpcCurveValue(*it, VxRTPCKey(in_pGameObj)));
  return m;
}

void CVxParameterNodeBase::SetMaxNumInstances(VxUInt16 in_uMax) {
  // Keeps the low ten bits: 0 to 1023 pass unchanged, while 1024 becomes 0, which stands for no
  // limit.
  in_uMax &= 0x3FF;
  // With a curve on the property the limiters are left alone, because the effective maximum comes
  // from the curve and this value is only its base.
  if (HasRTPC(VxPropID_MaxNumInstances) || in_uMax == m_uMaxNumInstance) {
    m_uMaxNumInstance = in_uMax;
    return;
  }
  ApplyMaxNumInstances(in_uMax);
  // Whether a node hands out limiters at all depends on the maximum being non-zero, so the
  // instances drop the ones they hold and collect again.
  ClearLimitersAndMakeDirty();
}

void CVxParameterNodeBase::ApplyMaxNumInstances(VxUInt16 in_uMax) {
  // Pushes the new maximum into limiters that already exist; those created later read it from the
  // node.
  if (m_pActivityChunk) {
    if (IsGlobalLimit())
      m_pActivityChunk->UpdateMaxNumInstanceGlobal(in_uMax);
    else
      for (VxUInt32 i = 0; i < m_pActivityChunk->NumPerObj(); ++i) m_pActivityChunk->PerObjAt(i).entry.SetMax(in_uMax);
  }
  m_uMaxNumInstance = in_uMax & 0x3FF;
}

void CVxParameterNodeBase::SetMaxReachedBehavior(bool in_bKillNewest) {
  // This test is essential: SwapOrdering takes no target order, it flips the present one, so
  // setting the same value twice would leave the limiters sorted against m_bKillNewest.
  if (in_bKillNewest == m_bKillNewest) return;
  m_bKillNewest = in_bKillNewest;
  // With no chunk the flag alone is enough, since CreateActivityChunk passes it to Init.
  if (!m_pActivityChunk) return;
  m_pActivityChunk->m_Limiter.Limiter().SwapOrdering();
  for (VxUInt32 i = 0; i < m_pActivityChunk->NumPerObj(); ++i) m_pActivityChunk->PerObjAt(i).entry.SwapOrdering();
}

void CVxParameterNodeBase::SetOverLimitBehavior(bool in_bUseVirtual) {
  if (in_bUseVirtual == m_bUseVirtualBehavior) return;
  m_bUseVirtualBehavior = in_bUseVirtual;
  // As with the kill order, a chunk created later takes the setting from the node.
  if (!m_pActivityChunk) return;
  m_pActivityChunk->m_Limiter.Limiter().SetUseVirtualBehavior(in_bUseVirtual);
  for (VxUInt32 i = 0; i < m_pActivityChunk->NumPerObj(); ++i) m_pActivityChunk->PerObjAt(i).entry.SetUseVirtualBehavior(in_bUseVirtual);
}

void CVxParameterNodeBase::SetIsGlobalLimit(bool in_bGlobal) {
  if (in_bGlobal == IsGlobalLimit()) return;
  if (!m_pActivityChunk) {
    SetNodeFlag(Flag_GlobalLimit, in_bGlobal);
    return;
  }
  // The instances have to let go of their limiters first, because the per-object ones they may
  // refer to are disabled and removed below.
  ClearLimiters();
  SetNodeFlag(Flag_GlobalLimit, in_bGlobal);
  m_pActivityChunk->SetIsGlobalLimit(in_bGlobal);
  if (in_bGlobal)
    while (m_pActivityChunk->NumPerObj()) {
      // Works on index 0 each time because every removal shortens the list; a rising index would
      // skip entries.
      m_pActivityChunk->PerObjAt(0).entry.DisableLimiter();
      m_pActivityChunk->RemovePerObj(0);
    }
  CVxURenderer::m_bLimitersDirty = true;
}

void CVxParameterNodeBase::SetMaxNumInstIgnoreParent(bool in_bIgnore) {
  if (in_bIgnore == m_bIgnoreParentMaxNumInst) return;
  // The setting decides which ancestors' limiters a voice collects, so the collected lists are out
  // of date as soon as it changes.
  ClearLimitersAndMakeDirty();
  m_bIgnoreParentMaxNumInst = in_bIgnore;
}

void CVxParameterNodeBase::ClearLimiters() {
  // Does not start a second walk over the chunk while one is running. ClearLimitersAndMakeDirty
  // still raises the dirty flag in that case.
  if (!m_pActivityChunk || m_pActivityChunk->InsideIteration()) return;
  for (VxActivityChunk::Iterator it(m_pActivityChunk); !it.AtEnd(); ++it) (*it)->ClearLimiters();
}

void CVxParameterNodeBase::ClearLimitersAndMakeDirty() {
  if (!m_pActivityChunk) return;
  ClearLimiters();
  CVxURenderer::m_bLimitersDirty = true;
}

// ---- Count queries ----------------------------------------------------------------------------

const CVxParameterNodeBase* CVxParameterNodeBase::NodeAtMostPlays() const {
  // The path of IncrementPlayCount: the parents up to the top, and the bus chain of the nearest
  // node with an output bus (a bus goes on up its own tree only).
  auto fullOnBusChain = [](const CVxParameterNodeBase* in_pBus) -> const CVxParameterNodeBase* {
    for (const CVxParameterNodeBase* b = in_pBus; b; b = b->ParentBus())
      if (b->GetPlayCount() >= VX_MAX_PLAY_COUNT) return b;
    return nullptr;
  };
  // Finds a node on the path that already has VX_MAX_PLAY_COUNT plays, or returns null when one
  // more play fits everywhere along it. Nothing is counted, so it can be asked before a play
  // begins.
  const CVxParameterNodeBase* pFull = nullptr;
  bool bRouted = true;
  for (const CVxParameterNodeBase* p = this; p && !pFull; p = p->Parent()) {
    // A bus continues through its own chain, which starts with the node itself, so its own count
    // is tested there as well.
    if (p->IsBusCategory()) return fullOnBusChain(p);
    if (p->GetPlayCount() >= VX_MAX_PLAY_COUNT) {
      pFull = p;
    } else if (bRouted && p->ParentBus()) {
      // Only the first output bus met is followed, just as IncrementPlayCount clears bRoutedToBus
      // after the nearest one.
      bRouted = false;
      pFull = fullOnBusChain(p->ParentBus());
    }
  }
  return pFull;
}

// No chunk means that nothing is being counted, so this and the queries below answer 0 and do not
// create one.
VxInt16 CVxParameterNodeBase::GetPlayCount() const { return m_pActivityChunk ? m_pActivityChunk->GetPlayCount() : 0; }
VxInt16 CVxParameterNodeBase::GetActivityCount() const { return m_pActivityChunk ? m_pActivityChunk->GetActivityCount() : 0; }
VxUInt16 CVxParameterNodeBase::GetPlayCountValid() const { return m_pActivityChunk ? m_pActivityChunk->GetPlayCountValid() : 0; }
VxUInt16 CVxParameterNodeBase::GetVirtualCountValid() const {
  return m_pActivityChunk ? m_pActivityChunk->GetVirtualCountValid() : 0;
}
VxInt16 CVxParameterNodeBase::GetRoutedToBusPlayCount() const {
  return m_pActivityChunk ? m_pActivityChunk->GetRoutedToBusPlayCount() : 0;
}
VxInt16 CVxParameterNodeBase::GetRoutedToBusActivityCount() const {
  return m_pActivityChunk ? m_pActivityChunk->GetRoutedToBusActivityCount() : 0;
}
void CVxParameterNodeBase::IncrementRoutedToBusPlayCount(VxInt16 n) {
  // The routed changes here and below have no effect on a node without a chunk, and they touch
  // this node alone, not its ancestors.
  if (m_pActivityChunk) m_pActivityChunk->IncrementPlayCountRouted(n);
}
void CVxParameterNodeBase::DecrementRoutedToBusPlayCount(VxInt16 n) {
  if (m_pActivityChunk) m_pActivityChunk->DecrementPlayCountRouted(n);
}
void CVxParameterNodeBase::IncrementRoutedToBusActivityCount(VxInt16 n) {
  if (m_pActivityChunk) m_pActivityChunk->IncrementActivityCountRouted(n);
}
void CVxParameterNodeBase::DecrementRoutedToBusActivityCount(VxInt16 n) {
  if (m_pActivityChunk) m_pActivityChunk->DecrementActivityCountRouted(n);
}

// ---- Moving counts to another output bus ------------------------------------------------------

bool CVxParameterNodeBase::IncrementAllCountBus(CVxParameterNodeBase* in_pBus, Counts in_counts) {
  // No bus means nothing to move, which counts as success.
  if (!in_pBus) return true;
  for (VxInt16 i = 0; i < in_counts.iActivityCount; ++i)
    if (!in_pBus->IncrementActivityCount(1)) {
      // The failed call has already counted on the nodes it could reach, so it is undone too: a
      // failure at i = 2 takes back 3 activities.
      DecrementAllCountBus(in_pBus, Counts{(VxInt16)(i + 1), 0});
      return false;
    }
  for (VxInt16 j = 0; j < in_counts.iPlayCount; ++j) {
    CounterParameters p;
    p.pChildNode = this;
    // The switching flag keeps global limiters out of the move. Any result but VX_Success,
    // VX_MustBeVirtualized included, ends it and takes back all the activities and the j + 1 plays
    // tried so far.
    if (BusIncrement(in_pBus, p, true, true, this) != VX_Success) {
      DecrementAllCountBus(in_pBus, Counts{in_counts.iActivityCount, (VxInt16)(j + 1)});
      return false;
    }
  }
  return true;
}

void CVxParameterNodeBase::DecrementAllCountBus(CVxParameterNodeBase* in_pBus, Counts in_counts) {
  if (!in_pBus) return;
  for (VxInt16 i = 0; i < in_counts.iActivityCount; ++i) in_pBus->DecrementActivityCount(1);
  for (VxInt16 j = 0; j < in_counts.iPlayCount; ++j) {
    CounterParameters p;
    // Names the same child as the increment did, so that the bus takes the play off the child it
    // was added for.
    p.pChildNode = this;
    BusDecrement(in_pBus, p, this);
  }
}

bool CVxParameterNodeBase::IncrementAllCountParentBus(Counts in_counts) {
  // The counts now pass through this node on their way to a bus, so its routed counts grow before
  // the search goes on. The climb ends at the first node with an output bus and fails if the top
  // is reached without one.
  IncrementRoutedToBusActivityCount(in_counts.iActivityCount);
  IncrementRoutedToBusPlayCount(in_counts.iPlayCount);
  if (ParentBus()) return IncrementAllCountBus(ParentBus(), in_counts);
  return Parent() ? Parent()->IncrementAllCountParentBus(in_counts) : false;
}

void CVxParameterNodeBase::DecrementAllCountCurrentNodeBus(Counts in_counts) {
  if (ParentBus()) {
    DecrementAllCountBus(ParentBus(), in_counts);
    return;
  }
  if (!Parent()) return;
  // Touches the parents' routed counts but not this node's own. IncrementAllCountParentBus is
  // started on the parent and adjusts itself first, so both walks change the same set of nodes.
  Parent()->DecrementRoutedToBusActivityCount(in_counts.iActivityCount);
  Parent()->DecrementRoutedToBusPlayCount(in_counts.iPlayCount);
  Parent()->DecrementAllCountCurrentNodeBus(in_counts);
}

void CVxParameterNodeBase::AdjustCount(CVxParameterNodeBase*& io_pNewBus) {
  // One side has to be null: the node either gives up its own bus for the one inherited from its
  // parents or the reverse. Going from one own bus straight to another takes two calls.
  VX_ASSERT(((io_pNewBus == nullptr && ParentBus()) || (ParentBus() == nullptr && io_pNewBus)) &&
            "io_pParent == NULL && m_pBusOutputNode || m_pBusOutputNode == NULL && io_pParent");
  if (!m_pActivityChunk || io_pNewBus == ParentBus()) return;
  ClearLimitersAndMakeDirty();
  // Taken before any count moves. With 3 routed activities and 2 routed plays, exactly those 3 and
  // 2 leave the old route and are added to the new one.
  const Counts counts{GetRoutedToBusActivityCount(), GetRoutedToBusPlayCount()};
  // Finds the old route through ParentBus(), so the caller must not change the output bus until
  // this method has returned.
  DecrementAllCountCurrentNodeBus(counts);
  if (!io_pNewBus) {
    if (Parent()) Parent()->IncrementAllCountParentBus(counts);
  } else if (!IncrementAllCountBus(io_pNewBus, counts)) {
    // The parameter also carries the answer back: null tells the caller that the requested bus did
    // not take the counts.
    io_pNewBus = nullptr;
  }
}

// ---- Active-node list -------------------------------------------------------------------------

VXRESULT CVxParameterNodeBase::AddToURendererActiveNodes() {
  // A node without a chunk also reports success although it is not listed, so the result alone
  // does not prove membership.
  if (!m_pActivityChunk || m_pActivityChunk->InURendererList()) return VX_Success;
  const VXRESULT eRes = CVxURenderer::AddToActiveNodes(this);
  // Set only after the renderer has accepted the node, so a failed attempt can be repeated.
  if (eRes == VX_Success) m_pActivityChunk->SetInURendererList(true);
  return eRes;
}

void CVxParameterNodeBase::RemoveFromURendererActiveNodes() {
  // A node with activity left stays listed; DeleteActivityChunk, by contrast, removes it whatever
  // the count.
  if (!m_pActivityChunk || !m_pActivityChunk->InURendererList() || m_pActivityChunk->GetActivityCount() != 0) return;
  CVxURenderer::RemoveFromActiveNodes(this);
  m_pActivityChunk->SetInURendererList(false);
}

// ---- Priority ---------------------------------------------------------------------------------

PriorityInfo CVxParameterNodeBase::GetPriority(CVxRegisteredObj* in_pGameObj) const {
  // The deciding node is the nearest one, from this node up, that overrides its parent's
  // priority (or the top): found by a loop, not a recursion per level.
  const CVxParameterNodeBase* pNode = this;
  while (pNode->Parent() && !pNode->PriorityOverrideParent()) pNode = pNode->Parent();
  PriorityInfo info;
  // Starts at zero because the property, its RTPC curves and the states are added on top.
  VxReal32 f = 0.0f;
  pNode->GetPropAndRTPCAndStateAdd(f, VxPropID_Priority, VxRTPCKey(in_pGameObj));
  info.SetPriority(f);
  // The offset comes from the same deciding node as the priority, and is zero unless that node has
  // the distance factor switched on.
  info.SetDistanceOffset((pNode->m_uNodeFlags & Flag_PriorityDistFactor)
                             ? pNode->GetAuthoredProp(VxPropID_PriorityDistanceOffset).fValue
                             : 0.0f);
  return info;
}

// A stored depth is valid only while its stamp equals this value, so changing the stamp makes all
// stored depths stale at once without visiting the nodes.
std::atomic<VxUInt32> CVxParameterNodeBase::s_uTreeStamp{1};

VxUInt32 CVxParameterNodeBase::ComputeDepth() const {
  // Read once, so that the whole walk compares with and writes the same stamp.
  const VxUInt32 uStamp = s_uTreeStamp.load(std::memory_order_relaxed);
  if (m_uDepthStamp == uStamp) return m_uDepth;
  // The ancestors up to the nearest one whose depth is known (or to the root) are counted, then
  // this node and those ancestors keep theirs: a chunk is made for each node of a deep tree.
  VxUInt32 uBase = 0, n = 0;
  const CVxParameterNodeBase* pKnown = Parent();
  for (; pKnown; pKnown = pKnown->Parent()) {
    if (pKnown->m_uDepthStamp == uStamp) {
      uBase = pKnown->m_uDepth + 1;
      break;
    }
    ++n;
  }
  // The root has depth 0. With three ancestors and none known, n is 3 and the loop writes 3, 2, 1,
  // 0 on the way up. If the grandparent is known at depth 4, uBase is 5 and n is 1, so this node
  // gets 6 and its parent 5.
  VxUInt32 d = uBase + n;
  // Stops before pKnown, whose depth is already valid; when no ancestor was known it is null and
  // the loop runs through the root.
  for (const CVxParameterNodeBase* p = this; p != pKnown; p = p->Parent(), --d) {
    p->m_uDepth = d;
    p->m_uDepthStamp = uStamp;
  }
  return m_uDepth;
}

void CVxParameterNodeBase::SetPriorityOverrideParent(bool in_b) {
  if (in_b == PriorityOverrideParent()) return;
  SetOverrideBits((VxUInt64)1 << 6, in_b);
  // Comes after the bit is set, because GetPriority picks its deciding node by that bit.
  RecalcNotification(false, false);
  // The priority's curves now come from another node: the voices subscribe again.
  ResetRTPC();
  UpdateRTPC();
}

void CVxParameterNodeBase::SetPriorityApplyDistFactor(bool in_b) {
  // Only the authored offset used by GetPriority depends on this flag, and no curve is involved,
  // so unlike the override above there is no new subscription.
  if (in_b == ((m_uNodeFlags & Flag_PriorityDistFactor) != 0)) return;
  SetNodeFlag(Flag_PriorityDistFactor, in_b);
  RecalcNotification(false, false);
}
