#include "hierarchy/VxLimiter.h"

#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"

namespace {
void PostInvalidPriority() {
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_InvalidFloatPriority, VX::Monitor::ErrorLevel_Error);
}
}  // namespace

bool PriorityInfo::SetPriority(VxReal32 in_f) {
  if (!std::isfinite(in_f)) {
    PostInvalidPriority();
    return true;
  }
  priority = in_f;
  return false;
}

bool PriorityInfo::SetDistanceOffset(VxReal32 in_f) {
  if (!std::isfinite(in_f)) {
    PostInvalidPriority();
    return true;
  }
  distanceOffset = in_f;
  return false;
}

// ---- Order ------------------------------------------------------------------------------------

bool CVxLimiter::Lesser(const VxPriorityStruct& a, const VxPriorityStruct& b) const {
  if (a.priority != b.priority) return a.priority > b.priority;
  if (m_bKillNewest) {  // the oldest first, the newest is the weakest
    if (a.seqID != b.seqID) return a.seqID < b.seqID;
    return a.pipelineID < b.pipelineID;
  }
  if (a.seqID != b.seqID) return a.seqID > b.seqID;
  return a.pipelineID > b.pipelineID;
}

VxUInt32 CVxLimiter::LowerBound(const VxPriorityStruct& in_key) const {
  VxUInt32 lo = 0, hi = m_sortedPBIs.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    const VxPriorityStruct& k = m_sortedPBIs[mid]->GetPriorityKey();
    if (k == in_key) return mid;
    if (Lesser(k, in_key))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

VxInt32 CVxLimiter::FindIndex(const VxPriorityStruct& in_key) const {
  const VxUInt32 i = LowerBound(in_key);
  return i < m_sortedPBIs.Length() && m_sortedPBIs[i]->GetPriorityKey() == in_key ? (VxInt32)i : -1;
}

void CVxLimiter::Term() {
  if (!m_sortedPBIs.IsEmpty()) CVxURenderer::RemoveLimiter(this);
  m_sortedPBIs.Term();
  m_uCurrentCount = 0;
  m_uCurrentVirtualCount = 0;
}

VXRESULT CVxLimiter::Add(CVxPBI* in_pPBI) {
  const bool bWasEmpty = m_sortedPBIs.IsEmpty();
  CVxPBI** pp = m_sortedPBIs.Insert(LowerBound(in_pPBI->GetPriorityKey()));
  if (!pp) return VX_Fail;
  *pp = in_pPBI;
  ++m_uCurrentCount;
  if (bWasEmpty) CVxURenderer::AddLimiter(this);
  return VX_Success;
}

void CVxLimiter::Remove(CVxPBI* in_pPBI) {
  const VxInt32 i = FindIndex(in_pPBI->GetPriorityKey());
  if (i < 0) return;
  m_sortedPBIs.Erase((VxUInt32)i);
  if (m_uCurrentCount) --m_uCurrentCount;
  if (m_sortedPBIs.IsEmpty()) {
    m_sortedPBIs.Term();  // an idle limiter keeps no storage
    CVxURenderer::RemoveLimiter(this);
  }
}

void CVxLimiter::Update(VxReal32 in_fNewPriority, CVxPBI* in_pPBI) {
  // A non-finite priority is refused by the instance, which keeps its old one: moving the entry
  // for it would leave the array out of key order and later searches could miss entries.
  if (!std::isfinite(in_fNewPriority)) return;
  const VxInt32 iFound = FindIndex(in_pPBI->GetPriorityKey());
  if (iFound < 0) return;
  VX_ASSERT(m_sortedPBIs[(VxUInt32)iFound] == in_pPBI && "*pItem == in_item");
  const VxUInt32 i = (VxUInt32)iFound;
  const VxUInt32 n = m_sortedPBIs.Length();
  VxPriorityStruct newKey = in_pPBI->GetPriorityKey();
  newKey.priority = in_fNewPriority;
  auto keyAt = [this](VxUInt32 k) -> const VxPriorityStruct& { return m_sortedPBIs[k]->GetPriorityKey(); };
  auto swap = [this](VxUInt32 a, VxUInt32 b) {
    CVxPBI* t = m_sortedPBIs[a];
    m_sortedPBIs[a] = m_sortedPBIs[b];
    m_sortedPBIs[b] = t;
  };
  bool bFullMove = false;
  if (i > 0 && Lesser(newKey, keyAt(i - 1))) {
    if (i == 1 || Lesser(keyAt(i - 2), newKey)) {
      swap(i, i - 1);
      return;
    }
    bFullMove = true;
  } else if (i + 1 < n && Lesser(keyAt(i + 1), newKey)) {
    if (i + 2 == n || Lesser(newKey, keyAt(i + 2))) {
      swap(i, i + 1);
      return;
    }
    bFullMove = true;
  }
  if (!bFullMove) return;
  // The insertion point in the array as it is (the instance still at i under its old key).
  VxUInt32 lo = 0, hi = n;
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (Lesser(keyAt(mid), newKey))
      lo = mid + 1;
    else
      hi = mid;
  }
  VxUInt32 j = lo;
  if (j > i) --j;
  CVxPBI* p = m_sortedPBIs[i];
  if (j < i)
    for (VxUInt32 k = i; k > j; --k) m_sortedPBIs[k] = m_sortedPBIs[k - 1];
  else
    for (VxUInt32 k = i; k < j; ++k) m_sortedPBIs[k] = m_sortedPBIs[k + 1];
  m_sortedPBIs[j] = p;
}

void CVxLimiter::SwapOrdering() {
  m_bKillNewest = !m_bKillNewest;
  const VxUInt32 n = m_sortedPBIs.Length();
  if (n < 2) return;
  // Re-insert every former entry in its former order; the array keeps its storage.
  CVxPBI** pOld = m_sortedPBIs.Data();
  for (VxUInt32 k = 1; k < n; ++k) {
    CVxPBI* p = pOld[k];
    const VxPriorityStruct& key = p->GetPriorityKey();
    VxUInt32 lo = 0, hi = k;
    while (lo < hi) {
      const VxUInt32 mid = (lo + hi) / 2;
      if (Lesser(pOld[mid]->GetPriorityKey(), key))
        lo = mid + 1;
      else
        hi = mid;
    }
    for (VxUInt32 m = k; m > lo; --m) pOld[m] = pOld[m - 1];
    pOld[lo] = p;
  }
}

void CVxLimiter::UpdateFlags() {
  const VxUInt32 max = m_uMaxInstances;
  const VxUInt32 n = m_sortedPBIs.Length();
  if (max == 0 || n <= max) return;
  VxUInt32 uTaken = 0, i = 0;
  for (; i < n && uTaken < max; ++i) {
    CVxPBI* p = m_sortedPBIs[i];
    if (p->IsExemptedFromLimiter() || p->WasKicked() || p->IsForcedVirtualized()) continue;
    if ((p->GetCbx() && p->IsAudible()) || p->GetVirtualBehavior() == 0) ++uTaken;
  }
  const VxUInt32 eOrigin = this == CVxURenderer::GetGlobalLimiter() ? KickFrom_OverGlobalLimit : KickFrom_OverNodeLimit;
  // Sending one away may end it and remove it from here: walk from the end.
  for (VxUInt32 k = n; k > i; --k) {
    if (k - 1 >= m_sortedPBIs.Length()) continue;
    CVxPBI* p = m_sortedPBIs[k - 1];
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
