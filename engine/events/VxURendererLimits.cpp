// The upper renderer's limiter half: the list of limiters with instances, the global voice
// limiter, the kick decision for a newcomer, and the per-frame limiter pass.
#include <cmath>

#include "events/VxURenderer.h"
#include "hierarchy/VxLimiter.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"

bool CVxURenderer::m_bLimitersDirty = false;
bool CVxURenderer::m_bBusInvalid = false;

namespace {
// Descending key order; borrowed. Intrusive, so that listing allocates nothing.
CVxLimiter* s_pFirstLimiter = nullptr;
VxUInt32 s_uNumLimiters = 0;
CVxLimiter* GlobalLimiterInstance() {
  static CVxLimiter s_limiter(0, true, false);
  static bool s_bKeyed = false;
  if (!s_bKeyed) {
    s_limiter.SetKey(VxLimiterKey::LimiterType_Global, 0, 0);
    s_bKeyed = true;
  }
  return &s_limiter;
}
}  // namespace

void CVxURenderer::AddLimiter(CVxLimiter* in_pLimiter) {
  if (!in_pLimiter || in_pLimiter->bListed) return;
  // After every limiter whose key sorts before or equals it.
  CVxLimiter* pPrev = nullptr;
  for (CVxLimiter* p = s_pFirstLimiter; p && !(in_pLimiter->GetLimiterKey() < p->GetLimiterKey()); p = p->pNextLimiter) pPrev = p;
  in_pLimiter->pPrevLimiter = pPrev;
  in_pLimiter->pNextLimiter = pPrev ? pPrev->pNextLimiter : s_pFirstLimiter;
  if (in_pLimiter->pNextLimiter) in_pLimiter->pNextLimiter->pPrevLimiter = in_pLimiter;
  if (pPrev)
    pPrev->pNextLimiter = in_pLimiter;
  else
    s_pFirstLimiter = in_pLimiter;
  in_pLimiter->bListed = true;
  ++s_uNumLimiters;
}

void CVxURenderer::RemoveLimiter(CVxLimiter* in_pLimiter) {
  if (!in_pLimiter || !in_pLimiter->bListed) return;
  if (in_pLimiter->pPrevLimiter)
    in_pLimiter->pPrevLimiter->pNextLimiter = in_pLimiter->pNextLimiter;
  else
    s_pFirstLimiter = in_pLimiter->pNextLimiter;
  if (in_pLimiter->pNextLimiter) in_pLimiter->pNextLimiter->pPrevLimiter = in_pLimiter->pPrevLimiter;
  in_pLimiter->pNextLimiter = in_pLimiter->pPrevLimiter = nullptr;
  in_pLimiter->bListed = false;
  --s_uNumLimiters;
}

VxUInt32 CVxURenderer::NumLimiters() { return s_uNumLimiters; }
CVxLimiter* CVxURenderer::LimiterAt(VxUInt32 i) {
  CVxLimiter* p = s_pFirstLimiter;
  while (p && i--) p = p->pNextLimiter;
  return p;
}
CVxLimiter* CVxURenderer::GetGlobalLimiter() { return GlobalLimiterInstance(); }
void CVxURenderer::SetMaxNumVoicesLimit(VxUInt16 in_uMax) { GlobalLimiterInstance()->UpdateMax(in_uMax); }

bool CVxURenderer::HandleInvalidFloat(VxReal32 in_f) {
  if (std::isfinite(in_f)) return false;
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_InvalidFloatPriority, VX::Monitor::ErrorLevel_Error);
  VX_ASSERT_MSG("Invalid float priority");
  return true;
}

VXRESULT CVxURenderer::Kick(CVxLimiter* in_pLimiter, VxUInt16 in_uMax, VxReal32 in_fNewPriority, CVxRegisteredObj* in_pGameObj,
                            bool in_bKillNewest, bool in_bUseVirtualBehavior, CVxParameterNodeBase*& out_pKickedNode,
                            VxUInt32 in_eFrom) {
  if (!in_pLimiter) return VX_Success;
  // From the strongest: count the instances that take part; the last one met whose priority is
  // at most the newcomer's is the candidate.
  CVxPBI* pCandidate = nullptr;
  VxUInt32 uCount = 0;
  bool bMayPlay = false;
  for (VxUInt32 i = 0; i < in_pLimiter->Length(); ++i) {
    CVxPBI* p = in_pLimiter->At(i);
    if (in_pGameObj && p->GetGameObjectPtr() != in_pGameObj) continue;
    if (p->WasKicked() || p->IsExemptedFromLimiter()) continue;
    ++uCount;
    if (p->GetPriorityKey().priority > in_fNewPriority) continue;
    if (in_bUseVirtualBehavior && p->GetVirtualBehavior() == 0) {
      if (uCount <= in_uMax) bMayPlay = true;
      continue;
    }
    pCandidate = p;
  }
  if (uCount + 1 <= in_uMax || bMayPlay) return VX_Success;
  const bool bTake = pCandidate && !(in_fNewPriority < pCandidate->GetPriorityKey().priority) &&
                     !(in_bKillNewest && in_fNewPriority == pCandidate->GetPriorityKey().priority);
  if (bTake) {
    out_pKickedNode = pCandidate->GetParameterNode();
    if (!in_bUseVirtualBehavior || pCandidate->GetVirtualBehavior() == 1) pCandidate->Kick(in_eFrom);
    return VX_Success;
  }
  return in_bUseVirtualBehavior ? VX_MustBeVirtualized : VX_Fail;
}

void CVxURenderer::ProcessLimiters() {
  // Limit settings changed: the instances that left their limiters collect them again, once the
  // busses are valid (a bus chain being rebuilt would give the wrong bus limiters).
  if (m_bLimitersDirty && !m_bBusInvalid) {
    for (CVxPBI* p = s_pFirstCtx; p; p = p->pNextItem) p->UpdateLimiters();
    m_bLimitersDirty = false;
  }
  // A limiter may leave the list while it sends instances away: take the next one first.
  for (CVxLimiter* p = s_pFirstLimiter; p;) {
    CVxLimiter* pNext = p->pNextLimiter;
    p->UpdateFlags();
    p = pNext;
  }
}
