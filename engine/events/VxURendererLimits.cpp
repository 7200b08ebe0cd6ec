// The upper renderer's limiter half: the list of limiters with instances, the global voice
// limiter, the kick decision for a newcomer, the per-frame limiter pass and the counts of
// virtual voices.
#include <atomic>
#include <cmath>
#include <cstdio>

#include "events/VxURenderer.h"
#include "hierarchy/VxBelowThreshold.h"
#include "hierarchy/VxLimiter.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"

bool CVxURenderer::m_bLimitersDirty = false;
bool CVxURenderer::m_bBusInvalid = false;
VxUInt32 CVxURenderer::s_uNumVirtualizedSounds = 0;
VxUInt32 CVxURenderer::s_uNumDangerousVirtualizedSounds = 0;
VxUInt32 CVxURenderer::s_uMaxNumDangerousVirtVoices = 0;
VxUInt32 CVxURenderer::s_uGlobalLimiterVoices = 0;

namespace {
// Descending key order; borrowed. Intrusive, so that listing allocates nothing.
CVxLimiter* s_pFirstLimiter = nullptr;
VxUInt32 s_uNumLimiters = 0;
// The global voice limit: kill-newest, with the virtual behaviour, key 0. It lives for the whole
// process; its storage goes at the renderer's Term.
CVxLimiter* GlobalLimiterInstance() {
  static CVxLimiter s_limiter(CVxURenderer::kGlobalLimitDefault, true, true);
  static bool s_bKeyed = false;
  if (!s_bKeyed) {
    s_limiter.SetKey(VxLimiterKey::LimiterType_Global, 0, 0);
    s_bKeyed = true;
  }
  return &s_limiter;
}

// The candidate victim of a kick: a priority above any real one until a voice is taken.
struct WeakestPBI {
  CVxPBI* pPBI = nullptr;
  VxUInt32 eBehavior = VxBelowThresholdBehavior_SetAsVirtualVoice;
  VxReal32 fPriority = 101.0f;
  void Set(CVxPBI* in_pPBI, VxUInt32 in_eBehavior, VxReal32 in_fPriority) {
    pPBI = in_pPBI;
    eBehavior = in_eBehavior;
    fPriority = in_fPriority;
  }
  void Reset() { *this = WeakestPBI(); }
};

// The voice's below-threshold behaviour, "kill if one-shot, else virtual" already resolved by the
// instance.
inline VxUInt32 ResolvedBehavior(const CVxPBI* in_pPBI) { return in_pPBI->GetVirtualBehavior(); }

// Whether the voice takes part in a kick at all: of the game object when one is given, not
// already kicked, and counted by limiters.
inline bool TakesPart(const CVxPBI* in_pPBI, const CVxRegisteredObj* in_pGameObj) {
  if (in_pGameObj && in_pPBI->GetGameObjectPtr() != in_pGameObj) return false;
  return !in_pPBI->WasKicked() && !in_pPBI->VoiceNotLimited();
}

// The decision once the weakest is known: the newcomer gives way to a voice as weak as itself
// under kill-newest, else the weakest is kicked (a virtual-behaviour voice of behaviour 2 is
// left for the frame pass to virtualise).
VXRESULT KickEnd(VxReal32 in_fNewPriority, WeakestPBI& io_weakest, bool in_bKillNewest, bool in_bUseVirtualBehavior,
                 VxUInt32 in_eFrom, CVxParameterNodeBase*& out_pKickedNode, bool in_bContinueWithin) {
  if (in_fNewPriority < io_weakest.fPriority || (in_fNewPriority == io_weakest.fPriority && in_bKillNewest))
    io_weakest.Reset();
  else if (io_weakest.pPBI) {
    out_pKickedNode = io_weakest.pPBI->GetParameterNode();  // its sound
    if (!in_bUseVirtualBehavior || io_weakest.eBehavior == VxBelowThresholdBehavior_KillVoice)
      io_weakest.pPBI->Kick(in_eFrom);
  }
  if (!io_weakest.pPBI && !in_bContinueWithin) return in_bUseVirtualBehavior ? VX_MustBeVirtualized : VX_Fail;
  return VX_Success;
}
}  // namespace

void CVxURenderer::AddLimiter(CVxLimiter* in_pLimiter) {
  if (!in_pLimiter || in_pLimiter->bListed) return;
  // After every limiter whose key sorts strictly before it, so before those of an equal key.
  CVxLimiter* pPrev = nullptr;
  for (CVxLimiter* p = s_pFirstLimiter; p && p->GetLimiterKey() < in_pLimiter->GetLimiterKey(); p = p->pNextLimiter) pPrev = p;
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

// The instances join the global limiter itself with their other limiters; the renderer counts
// the ones that did.
void CVxURenderer::AddToGlobalLimiter(CVxPBI* /*in_pPBI*/) { ++s_uGlobalLimiterVoices; }

void CVxURenderer::RemoveFromGlobalLimiter(CVxPBI* /*in_pPBI*/) {
  VX_ASSERT(s_uGlobalLimiterVoices > 0);
  if (s_uGlobalLimiterVoices) --s_uGlobalLimiterVoices;
}

bool CVxURenderer::HandleInvalidFloat(VxReal32 in_f) {
  if (std::isfinite(in_f)) return false;
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_InvalidFloatPriority, VX::Monitor::ErrorLevel_Error);
  VX_ASSERT_MSG("Invalid float priority");
  return true;
}

VXRESULT CVxURenderer::ValidateMaximumNumberVoiceLimit(VxReal32 in_fPriority) {
  const VxUInt32 uPhysical = s_uNumCtxs > s_uNumVirtualizedSounds ? s_uNumCtxs - s_uNumVirtualizedSounds : 0;
  const VxUInt16 uMax = GlobalLimiterInstance()->GetMaxInstances();
  if (uMax >= uPhysical + 1) return VX_Success;
  CVxParameterNodeBase* pKicked = nullptr;
  return Kick(GlobalLimiterInstance(), uMax, in_fPriority, nullptr, true, true, pKicked, KickFrom_OverGlobalLimit);
}

VXRESULT CVxURenderer::ValidateGlobalLimit(VxReal32 in_fPriority, VxUInt32& out_eReason) {
  out_eReason = 33;
  return ValidateMaximumNumberVoiceLimit(in_fPriority);
}

VXRESULT CVxURenderer::Kick(CVxLimiter* in_pLimiter, VxUInt16 in_uMax, VxReal32 in_fNewPriority, CVxRegisteredObj* in_pGameObj,
                            bool in_bKillNewest, bool in_bUseVirtualBehavior, CVxParameterNodeBase*& out_pKickedNode,
                            VxUInt32 in_eFrom) {
  if (!in_pLimiter) return VX_Success;
  const VxUInt32 n = in_pLimiter->Length();
  // Fewer entries than the maximum: however many take part, there is room.
  if (n + 1 <= in_uMax) return VX_Success;
  // The voices that take part are counted from the strongest only up to the maximum: past it
  // there is no room whatever follows, and a continue-to-play voice lets the newcomer in only
  // when it is met within the maximum. So the walk is at most as long as the maximum, not as the
  // number of voices the limiter holds, and it stops at the first continue-to-play voice when no
  // voice may be kicked (the newcomer is let in whatever the count).
  // The priorities come from the limiter's entries (they equal the instances' keys), packed so
  // that "stronger than the newcomer" is an integer comparison; only the flags are read from the
  // instances, asked for a few entries ahead so that the walk does not wait on each one.
  VxUInt32 uCount = 0;
  bool bContinueWithin = false;
  const VxUInt32 uNewOrder = CVxLimiter::PriorityOrder(in_fNewPriority);
  constexpr VxUInt32 kAhead = 8;
  for (VxUInt32 i = 0; i < n && i < kAhead; ++i) in_pLimiter->At(i)->PrefetchLimiterState();
  // Counts from entry io_i on until the count reaches the maximum; with in_bStopAtContinue, stops
  // after the first continue-to-play voice within it (io_i then names the next entry).
  auto countFrom = [&](VxUInt32& io_i, bool in_bStopAtContinue) {
    for (; io_i < n && uCount < in_uMax; ++io_i) {
      if (io_i + kAhead < n) in_pLimiter->At(io_i + kAhead)->PrefetchLimiterState();
      CVxPBI* p = in_pLimiter->At(io_i);
      if (!TakesPart(p, in_pGameObj)) continue;
      ++uCount;
      if (in_pLimiter->PriorityOrderAt(io_i) < uNewOrder) continue;  // stronger than the newcomer
      if (in_bUseVirtualBehavior && ResolvedBehavior(p) == VxBelowThresholdBehavior_ContinueToPlay) {
        bContinueWithin = true;
        if (in_bStopAtContinue) {
          ++io_i;
          return;
        }
      }
    }
  };
  VxUInt32 i = 0;
  countFrom(i, true);
  // The weakest is the last voice in the limiter's order that takes part, is no stronger than the
  // newcomer and may give way: found from the weakest end, where the walk stops at the first
  // voice stronger than the newcomer (the entries are sorted). Under kill-newest, a voice as
  // strong as the newcomer is never kicked (the newcomer gives way to it, as it does when none
  // is found), so the walk stops there too: the virtual voices a crowd leaves at the weak end are
  // not walked for every play.
  const VxUInt64 uStopOrder = (VxUInt64)uNewOrder + (in_bKillNewest ? 1u : 0u);
  auto findWeakest = [&](WeakestPBI& out_weakest) {
    for (VxUInt32 k = n; k-- > 0;) {
      if ((VxUInt64)in_pLimiter->PriorityOrderAt(k) < uStopOrder) break;
      CVxPBI* p = in_pLimiter->At(k);
      if (!TakesPart(p, in_pGameObj)) continue;
      const VxUInt32 eBehavior = in_bUseVirtualBehavior ? ResolvedBehavior(p) : VxBelowThresholdBehavior_SetAsVirtualVoice;
      if (eBehavior == VxBelowThresholdBehavior_ContinueToPlay) continue;
      out_weakest.Set(p, eBehavior, p->GetPriorityKey().priority);
      break;
    }
  };
  WeakestPBI weakest;
  if (bContinueWithin) {
    // A continue-to-play voice within the maximum lets the newcomer in, unless there is a weakest
    // voice to kick: then only the full count (up to the maximum) says whether one must go. So a
    // crowd of continue-to-play voices is not walked for every play.
    findWeakest(weakest);
    if (!weakest.pPBI) return VX_Success;
    countFrom(i, false);
    if (uCount + 1 <= in_uMax) return VX_Success;
  } else {
    if (uCount + 1 <= in_uMax) return VX_Success;
    findWeakest(weakest);
  }
  return KickEnd(in_fNewPriority, weakest, in_bKillNewest, in_bUseVirtualBehavior, in_eFrom, out_pKickedNode,
                 bContinueWithin);
}

VXRESULT CVxURenderer::Kick(VxReal32 in_fNewPriority, CVxRegisteredObj* in_pGameObj, bool in_bKillNewest,
                            bool in_bUseVirtualBehavior, CVxParameterNodeBase*& out_pKickedNode, VxUInt32 in_eFrom) {
  WeakestPBI weakest;
  for (CVxPBI* p = s_pFirstCtx; p; p = p->pNextItem) {
    if (!TakesPart(p, in_pGameObj)) continue;
    const VxReal32 fPriority = p->GetPriorityKey().priority;
    if (!(fPriority < weakest.fPriority || (fPriority == weakest.fPriority && in_bKillNewest))) continue;
    const VxUInt32 eBehavior = in_bUseVirtualBehavior ? ResolvedBehavior(p) : VxBelowThresholdBehavior_SetAsVirtualVoice;
    if (eBehavior == VxBelowThresholdBehavior_ContinueToPlay) continue;
    weakest.Set(p, eBehavior, fPriority);
  }
  return KickEnd(in_fNewPriority, weakest, in_bKillNewest, in_bUseVirtualBehavior, in_eFrom, out_pKickedNode, false);
}

// ---- Refused plays ---------------------------------------------------------------------------

namespace {
// The refusals of one full node since the last report.
struct RefusedPlays {
  VxUniqueID fullID;
  bool bFullIsBus;
  VxUniqueID soundID;  // the first refused play's
  VxPlayingID playingID;
  VxGameObjectID gameObjID;
  VxUInt32 uCount;
};
// Each full node counts VX_MAX_PLAY_COUNT instances, so a frame meets few of them; a frame that
// meets more reports the others one by one.
constexpr VxUInt32 kRefusedNodes = 16;
RefusedPlays s_refused[kRefusedNodes];
VxUInt32 s_uRefusedNodes = 0;

// Posts that found the command queue full since the last report, counted from any thread.
std::atomic<VxUInt32> s_uBlockedPosts{0};

void PostBlockedPosts(VxUInt32 in_uCount) {
  char szText[224];
  std::snprintf(szText, sizeof(szText), "%s (%u posts blocked this frame)",
                VX::Monitor::GetErrorTemplate(VX::Monitor::ErrorCode_CommandQueueFull), (unsigned)in_uCount);
  VxMonitor::Monitor_PostString(szText, VX::Monitor::ErrorLevel_Error);
}

void PostRefusedPlays(const RefusedPlays& in_r) {
  char szText[224];
  std::snprintf(szText, sizeof(szText),
                "Play of object %u refused: object %u already counts %d playing instances, the most one object can count "
                "(%u plays refused this frame)",
                (unsigned)in_r.soundID, (unsigned)in_r.fullID, (int)VX_MAX_PLAY_COUNT, (unsigned)in_r.uCount);
  VxMonitor::Monitor_PostString(szText, VX::Monitor::ErrorLevel_Error,
                                VX::Monitor::MsgContext(in_r.playingID, in_r.gameObjID, in_r.soundID));
}
}  // namespace

void CVxURenderer::CountPlayRefusedAtMost(const CVxParameterNodeBase* in_pSound, const CVxParameterNodeBase* in_pFull,
                                          VxPlayingID in_playingID, VxGameObjectID in_gameObjID) {
  const VxUniqueID fullID = in_pFull->ID();
  const bool bBus = in_pFull->IsBusCategory();
  for (VxUInt32 i = 0; i < s_uRefusedNodes; ++i) {
    if (s_refused[i].fullID == fullID && s_refused[i].bFullIsBus == bBus) {
      ++s_refused[i].uCount;
      return;
    }
  }
  const RefusedPlays r{fullID, bBus, in_pSound->ID(), in_playingID, in_gameObjID, 1};
  if (s_uRefusedNodes < kRefusedNodes)
    s_refused[s_uRefusedNodes++] = r;
  else
    PostRefusedPlays(r);
}

void CVxURenderer::CountPostBlockedOnFullQueue() { s_uBlockedPosts.fetch_add(1, std::memory_order_relaxed); }

void CVxURenderer::ReportRefusedPlays() {
  for (VxUInt32 i = 0; i < s_uRefusedNodes; ++i) PostRefusedPlays(s_refused[i]);
  s_uRefusedNodes = 0;
  if (const VxUInt32 uBlocked = s_uBlockedPosts.exchange(0, std::memory_order_relaxed)) PostBlockedPosts(uBlocked);
}

void CVxURenderer::ProcessLimiters() {
  ReportRefusedPlays();
  // Every voice's forced-virtual flag is cleared: the enforcement below sets it again only while
  // one of its limiters is over its maximum. With no voice forced since the last pass there is
  // no flag to clear, and the voices are not walked.
  if (m_bLimitersDirty && !m_bBusInvalid) {
    // A voice whose limiters were cleared by a limit change collects them again (the busses must
    // be valid: a bus chain being rebuilt would give the wrong bus limiters).
    for (CVxPBI* p = s_pFirstCtx; p; p = p->pNextItem) {
      p->UpdateLimiters();
      p->ForceDevirtualize();
    }
    m_bLimitersDirty = false;
  } else if (CVxBehavioralCtx::s_bAnyForcedVirtualized) {
    for (CVxPBI* p = s_pFirstCtx; p; p = p->pNextItem) p->ForceDevirtualize();
  }
  CVxBehavioralCtx::s_bAnyForcedVirtualized = false;
  // A limiter may leave the list while it sends instances away: take the next one first.
  for (CVxLimiter* p = s_pFirstLimiter; p;) {
    CVxLimiter* pNext = p->pNextLimiter;
    p->UpdateFlags();
    p = pNext;
  }
}

// ---- Virtual voices ---------------------------------------------------------------------------

void CVxURenderer::IncrementVirtualCount() { ++s_uNumVirtualizedSounds; }
void CVxURenderer::DecrementVirtualCount() {
  if (s_uNumVirtualizedSounds) --s_uNumVirtualizedSounds;
}

void CVxURenderer::IncrementDangerousVirtualCount() {
  ++s_uNumDangerousVirtualizedSounds;
  if (s_uMaxNumDangerousVirtVoices != 0 && s_uNumDangerousVirtualizedSounds >= s_uMaxNumDangerousVirtVoices)
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_VirtualVoiceLimit, VX::Monitor::ErrorLevel_Error);
}
void CVxURenderer::DecrementDangerousVirtualCount() {
  if (s_uNumDangerousVirtualizedSounds) --s_uNumDangerousVirtualizedSounds;
}

void CVxURenderer::ResetLimits() {
  GlobalLimiterInstance()->Term();
  GlobalLimiterInstance()->UpdateMax(kGlobalLimitDefault);
  s_uNumVirtualizedSounds = 0;
  s_uNumDangerousVirtualizedSounds = 0;
  s_uRefusedNodes = 0;
  s_uMaxNumDangerousVirtVoices = 0;
  s_uGlobalLimiterVoices = 0;
}
