#include "hierarchy/VxLimiter.h"

#include <cmath>

#include <cstring>

#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"

// ---- Order ------------------------------------------------------------------------------------

bool CVxLimiter::Lesser(const VxPriorityStruct& a, const VxPriorityStruct& b) const {
  if (a.priority != b.priority) return a.priority > b.priority;
  if (m_bKillNewest) {  // the oldest first, the newest is the weakest
    if (a.sequenceID != b.sequenceID) return a.sequenceID < b.sequenceID;
    return a.pipelineID < b.pipelineID;
  }
  if (a.sequenceID != b.sequenceID) return a.sequenceID > b.sequenceID;
  return a.pipelineID > b.pipelineID;
}

CVxLimiter::Entry CVxLimiter::EntryOf(CVxPBI* in_pPBI) {
  const VxPriorityStruct& k = in_pPBI->GetPriorityKey();
  return Entry{k.priority, k.sequenceID, in_pPBI};
}

bool CVxLimiter::Less(const Entry& a, const Entry& b) const {
  if (a.priority != b.priority) return a.priority > b.priority;
  if (a.sequenceID != b.sequenceID) return m_bKillNewest ? a.sequenceID < b.sequenceID : a.sequenceID > b.sequenceID;
  const VxUInt32 pa = a.pPBI->GetPriorityKey().pipelineID, pb = b.pPBI->GetPriorityKey().pipelineID;
  return m_bKillNewest ? pa < pb : pa > pb;
}

VxUInt32 CVxLimiter::LowerBound(const Entry& in_key) const {
  VxUInt32 lo = 0, hi = m_sortedPBIs.Length();
  const Entry* e = m_sortedPBIs.Data();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (e[mid].pPBI == in_key.pPBI) return mid;
    if (Less(e[mid], in_key))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

VxInt32 CVxLimiter::FindIndex(const CVxPBI* in_pPBI) const {
  const VxUInt32 i = LowerBound(EntryOf(const_cast<CVxPBI*>(in_pPBI)));
  if (i < m_sortedPBIs.Length() && m_sortedPBIs[i].pPBI == in_pPBI) return (VxInt32)i;
  // A key changed behind the limiter's back: find the instance itself.
  for (VxUInt32 k = 0; k < m_sortedPBIs.Length(); ++k)
    if (m_sortedPBIs[k].pPBI == in_pPBI) return (VxInt32)k;
  return -1;
}

void CVxLimiter::Term() {
  if (bListed) CVxURenderer::RemoveLimiter(this);
  m_sortedPBIs.Term();
  m_uCurrentCount = 0;
  m_uCurrentVirtualCount = 0;
}

VXRESULT CVxLimiter::Add(CVxPBI* in_pPBI) {
  const bool bWasEmpty = m_sortedPBIs.IsEmpty();
  const Entry key = EntryOf(in_pPBI);
  Entry* p = m_sortedPBIs.Insert(LowerBound(key));
  if (!p) return VX_Fail;
  *p = key;
  ++m_uCurrentCount;
  if (bWasEmpty) CVxURenderer::AddLimiter(this);
  return VX_Success;
}

void CVxLimiter::Remove(CVxPBI* in_pPBI) {
  const VxInt32 i = FindIndex(in_pPBI);
  if (i < 0) return;
  m_sortedPBIs.Erase((VxUInt32)i);
  if (m_uCurrentCount) --m_uCurrentCount;
  if (m_sortedPBIs.IsEmpty()) CVxURenderer::RemoveLimiter(this);
}

void CVxLimiter::Update(VxReal32 in_fNewPriority, CVxPBI* in_pPBI) {
  // A non-finite priority is refused by the instance, which keeps its old one: moving the entry
  // for it would leave the array out of key order and later searches could miss entries.
  if (!std::isfinite(in_fNewPriority)) return;
  const VxInt32 iFound = FindIndex(in_pPBI);
  if (iFound < 0) return;
  VX_ASSERT(m_sortedPBIs[(VxUInt32)iFound].pPBI == in_pPBI && "*pItem == in_item");
  const VxUInt32 i = (VxUInt32)iFound;
  const VxUInt32 n = m_sortedPBIs.Length();
  Entry* e = m_sortedPBIs.Data();
  Entry moved = e[i];
  moved.priority = in_fNewPriority;
  const Entry& newKey = moved;
  bool bFullMove = false;
  if (i > 0 && Less(newKey, e[i - 1])) {
    if (i == 1 || Less(e[i - 2], newKey)) {
      e[i] = e[i - 1];
      e[i - 1] = moved;
      return;
    }
    bFullMove = true;
  } else if (i + 1 < n && Less(e[i + 1], newKey)) {
    if (i + 2 == n || Less(newKey, e[i + 2])) {
      e[i] = e[i + 1];
      e[i + 1] = moved;
      return;
    }
    bFullMove = true;
  }
  if (!bFullMove) {
    e[i].priority = in_fNewPriority;
    return;
  }
  // The insertion point in the array as it is (the instance still at i under its old key).
  VxUInt32 lo = 0, hi = n;
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (Less(e[mid], newKey))
      lo = mid + 1;
    else
      hi = mid;
  }
  VxUInt32 j = lo;
  if (j > i) --j;
  if (j < i)
    std::memmove((void*)(e + j + 1), (const void*)(e + j), (i - j) * sizeof(Entry));
  else if (j > i)
    std::memmove((void*)(e + i), (const void*)(e + i + 1), (j - i) * sizeof(Entry));
  e[j] = moved;
}

void CVxLimiter::SwapOrdering() {
  m_bKillNewest = !m_bKillNewest;
  const VxUInt32 n = m_sortedPBIs.Length();
  if (n < 2) return;
  // Re-insert every former entry in its former order; the array keeps its storage.
  Entry* e = m_sortedPBIs.Data();
  for (VxUInt32 k = 1; k < n; ++k) {
    const Entry x = e[k];
    VxUInt32 lo = 0, hi = k;
    while (lo < hi) {
      const VxUInt32 mid = (lo + hi) / 2;
      if (Less(e[mid], x))
        lo = mid + 1;
      else
        hi = mid;
    }
    for (VxUInt32 m = k; m > lo; --m) e[m] = e[m - 1];
    e[lo] = x;
  }
}

void CVxLimiter::UpdateFlags() {
  const VxUInt32 max = m_uMaxInstances;
  const VxUInt32 n = m_sortedPBIs.Length();
  if (max == 0 || n <= max) return;
  VxUInt32 uTaken = 0, i = 0;
  for (; i < n && uTaken < max; ++i) {
    CVxPBI* p = m_sortedPBIs[i].pPBI;
    if (p->IsExemptedFromLimiter() || p->WasKicked() || p->IsForcedVirtualized()) continue;
    if ((p->GetCbx() && p->IsAudible()) || p->GetVirtualBehavior() == 0) ++uTaken;
  }
  const VxUInt32 eOrigin = this == CVxURenderer::GetGlobalLimiter() ? KickFrom_OverGlobalLimit : KickFrom_OverNodeLimit;
  // Sending one away may end it and remove it from here: walk from the end.
  for (VxUInt32 k = n; k > i; --k) {
    if (k - 1 >= m_sortedPBIs.Length()) continue;
    CVxPBI* p = m_sortedPBIs[k - 1].pPBI;
    if (p->WasKicked() || p->IsExemptedFromLimiter()) continue;
    if (m_bUseVirtualBehavior)
      p->ForceVirtualize(eOrigin);
    else
      p->Kick(eOrigin);
  }
}

VxUInt16 CVxLimiter::MaxFromRtpc(VxReal32 in_f) {
  // The maximum is 16 bits: NaN and negatives mean no limit, anything larger is the largest.
  if (!(in_f > 0.0f)) return 0;
  if (in_f >= 65535.0f) return 65535;
  return (VxUInt16)(VxUInt32)in_f;
}

// ---- RTPC-driven limiter ----------------------------------------------------------------------

CVxParamTargetLimiter::~CVxParamTargetLimiter() { Term(); }

void CVxParamTargetLimiter::Term() {
  if (m_bRegistered) {
    UnregisterAllParamTarget();
    m_bRegistered = false;
  }
  m_limiter.Term();
}

void CVxParamTargetLimiter::Init(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxUInt16 in_uMax,
                                 bool in_bKillNewest, bool in_bUseVirtual) {
  m_limiter.UpdateMax(in_uMax);
  if (m_limiter.DoesKillNewest() != in_bKillNewest) m_limiter.SwapOrdering();
  m_limiter.SetUseVirtualBehavior(in_bUseVirtual);
  if (!m_bRegistered) SetRTPCKey(VxRTPCKey(in_pGameObj));
  if (in_uMax != 0 && in_pNode && !m_bRegistered) {
    RegisterParamTarget(in_pNode, GetTargetedParamsSet(), false);
    m_bRegistered = true;
  }
  if (in_pNode)
    m_limiter.SetKey(in_pNode->IsBusCategory() ? VxLimiterKey::LimiterType_Bus : VxLimiterKey::LimiterType_Node,
                     in_pNode->GetDepth(), in_pNode->ID());
}

void CVxParamTargetLimiter::UpdateTargetParam(VxParamUpdateSrcInfo&, VxUInt32 in_targetParamID, VxUInt32, VxReal32 in_fValue,
                                              VxReal32) {
  if (in_targetParamID == VxPropID_MaxNumInstances) m_limiter.UpdateMax(CVxLimiter::MaxFromRtpc(in_fValue));
}

bool StructMaxInst::Init(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxUInt16 in_uMax, bool in_bKillNewest,
                         bool in_bUseVirtual) {
  m_pLimiter = VxNew(VxMemID_Object, CVxParamTargetLimiter());
  if (!m_pLimiter) return false;
  m_pLimiter->Init(in_pNode, in_pGameObj, in_uMax, in_bKillNewest, in_bUseVirtual);
  return true;
}

void StructMaxInst::DisableLimiter() {
  if (!m_pLimiter) return;
  VxDelete(VxMemID_Object, m_pLimiter);
  m_pLimiter = nullptr;
}
