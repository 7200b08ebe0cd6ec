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
VxArray<CVxLimiter*, CVxLimiter*> s_limiters;  // descending key order; borrowed
CVxLimiter* GlobalLimiterInstance() {
  static CVxLimiter* s_p = [] {
    static CVxLimiter s_limiter(0, true, false);
    s_limiter.SetKey(VxLimiterKey::LimiterType_Global, 0, 0);
    return &s_limiter;
  }();
  return s_p;
}
}  // namespace

void CVxURenderer::AddLimiter(CVxLimiter* in_pLimiter) {
  VxUInt32 lo = 0, hi = s_limiters.Length();
  const VxLimiterKey& key = in_pLimiter->GetLimiterKey();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (s_limiters[mid] == in_pLimiter) return;
    if (s_limiters[mid]->GetLimiterKey() < key || s_limiters[mid]->GetLimiterKey() == key)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (VxUInt32 i = 0; i < s_limiters.Length(); ++i)
    if (s_limiters[i] == in_pLimiter) return;
  if (CVxLimiter** pp = s_limiters.Insert(lo)) *pp = in_pLimiter;
}

void CVxURenderer::RemoveLimiter(CVxLimiter* in_pLimiter) {
  for (VxUInt32 i = 0; i < s_limiters.Length(); ++i)
    if (s_limiters[i] == in_pLimiter) {
      s_limiters.Erase(i);
      break;
    }
  if (s_limiters.IsEmpty()) s_limiters.Term();
}

VxUInt32 CVxURenderer::NumLimiters() { return s_limiters.Length(); }
CVxLimiter* CVxURenderer::LimiterAt(VxUInt32 i) { return i < s_limiters.Length() ? s_limiters[i] : nullptr; }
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
  if (m_bLimitersDirty && !m_bBusInvalid) m_bLimitersDirty = false;
  for (VxUInt32 i = 0; i < s_limiters.Length(); ++i) s_limiters[i]->UpdateFlags();
}
