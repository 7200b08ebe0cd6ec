#include "hierarchy/VxLimiter.h"

#include <cmath>

#include <cstring>
#include <utility>

#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"

// ---- Entries ---------------------------------------------------------------------------------

inline CVxLimiter::Entry CVxLimiter::EntryOf(CVxPBI* in_pPBI) const {
  const VxPriorityStruct& k = in_pPBI->GetPriorityKey();
  return Entry{OrderOf(k.priority, k.sequenceID), in_pPBI};
}

bool CVxLimiter::Entries::Regrow() {
  // Twice the room (at least 16), the entries centred.
  const VxUInt32 uCap = m_uCap < 8 ? 16 : m_uCap * 2;
  Entry* p = static_cast<Entry*>(VxAlloc(VxMemID_Object, uCap * sizeof(Entry)));
  if (!p) return false;
  const VxUInt32 uHead = (uCap - m_uLen) / 2;
  if (m_uLen) std::memcpy((void*)(p + uHead), (const void*)(m_pBuf + m_uHead), m_uLen * sizeof(Entry));
  if (m_pBuf) VxFree(VxMemID_Object, m_pBuf);
  m_pBuf = p;
  m_uCap = uCap;
  m_uHead = uHead;
  return true;
}

CVxLimiter::Entry* CVxLimiter::Entries::Insert(VxUInt32 in_uPos) {
  if (in_uPos > m_uLen) return nullptr;
  const bool bFront = in_uPos < m_uLen / 2;
  if ((bFront && m_uHead == 0) || (!bFront && m_uHead + m_uLen == m_uCap)) {
    // The side to shift is full: recentre when the buffer is less than three-quarters full.
    if (m_uCap && m_uLen + 1 <= m_uCap * 3 / 4) {
      const VxUInt32 uHead = (m_uCap - m_uLen) / 2;
      std::memmove((void*)(m_pBuf + uHead), (const void*)(m_pBuf + m_uHead), m_uLen * sizeof(Entry));
      m_uHead = uHead;
    } else if (!Regrow()) {
      return nullptr;
    }
  }
  Entry* e = m_pBuf + m_uHead;
  if (bFront && m_uHead > 0) {
    std::memmove((void*)(e - 1), (const void*)e, in_uPos * sizeof(Entry));
    --m_uHead;
  } else {
    std::memmove((void*)(e + in_uPos + 1), (const void*)(e + in_uPos), (m_uLen - in_uPos) * sizeof(Entry));
  }
  ++m_uLen;
  return m_pBuf + m_uHead + in_uPos;
}

CVxLimiter::Entry* CVxLimiter::Entries::InsertFirst() {
  // An emptied array keeps its head centred (Erase), as a new one has it.
  if (!m_pBuf && !Regrow()) return nullptr;
  m_uLen = 1;
  return m_pBuf + m_uHead;
}

void CVxLimiter::Entries::EraseOnly() {
  m_uLen = 0;
  m_uHead = m_uCap / 2;
}

void CVxLimiter::Entries::Erase(VxUInt32 in_uPos) {
  if (in_uPos >= m_uLen) return;
  Entry* e = m_pBuf + m_uHead;
  if (in_uPos < m_uLen / 2) {
    std::memmove((void*)(e + 1), (const void*)e, in_uPos * sizeof(Entry));
    ++m_uHead;
  } else {
    std::memmove((void*)(e + in_uPos), (const void*)(e + in_uPos + 1), (m_uLen - in_uPos - 1) * sizeof(Entry));
  }
  --m_uLen;
  if (m_uLen == 0) m_uHead = m_uCap / 2;
}

CVxLimiter::Entry* CVxLimiter::Entries::Move(VxUInt32 in_uFrom, VxUInt32 in_uTo) {
  // Either the entries between the two places shift by one toward the old place, or, when fewer
  // lie outside the two places than between them, the outer ones shift by one the other way (those
  // before the lower place and those after the higher), the array moving into its spare room at
  // the end the entry moves toward; with no room left there, the entries between shift. Between
  // two places at random this moves a quarter fewer entries (64 of 256 on average, not 85).
  Entry* e = m_pBuf + m_uHead;
  const VxUInt32 n = m_uLen;
  if (in_uTo > in_uFrom) {
    if (in_uFrom + (n - 1 - in_uTo) < in_uTo - in_uFrom && m_uHead + n < m_uCap) {
      std::memmove((void*)(e + in_uTo + 2), (const void*)(e + in_uTo + 1), (n - 1 - in_uTo) * sizeof(Entry));
      std::memmove((void*)(e + 1), (const void*)e, in_uFrom * sizeof(Entry));
      ++m_uHead;
      return e + 1 + in_uTo;
    }
    std::memmove((void*)(e + in_uFrom), (const void*)(e + in_uFrom + 1), (in_uTo - in_uFrom) * sizeof(Entry));
  } else if (in_uTo < in_uFrom) {
    if ((n - 1 - in_uFrom) + in_uTo < in_uFrom - in_uTo && m_uHead > 0) {
      std::memmove((void*)(e + in_uFrom), (const void*)(e + in_uFrom + 1), (n - 1 - in_uFrom) * sizeof(Entry));
      std::memmove((void*)(e - 1), (const void*)e, in_uTo * sizeof(Entry));
      --m_uHead;
      return e - 1 + in_uTo;
    }
    std::memmove((void*)(e + in_uTo + 1), (const void*)(e + in_uTo), (in_uFrom - in_uTo) * sizeof(Entry));
  }
  return e + in_uTo;
}

void CVxLimiter::Entries::Term() {
  if (m_pBuf) VxFree(VxMemID_Object, m_pBuf);
  m_pBuf = nullptr;
  m_uCap = m_uHead = m_uLen = 0;
}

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

bool CVxLimiter::PipelineLess(const CVxPBI* a, const CVxPBI* b) const {
  const VxUInt32 pa = a->GetPriorityKey().pipelineID, pb = b->GetPriorityKey().pipelineID;
  return m_bKillNewest ? pa < pb : pa > pb;
}

VxUInt32 CVxLimiter::TieBreakSlow(VxUInt32 in_uPos, const Entry& in_key) const {
  // Entries of the same priority and sequence ID (one play request) sort by pipeline ID.
  const Entry* e = m_sortedPBIs.Data();
  const VxUInt32 uLen = m_sortedPBIs.Length();
  while (in_uPos < uLen && e[in_uPos].order == in_key.order && e[in_uPos].pPBI != in_key.pPBI &&
         PipelineLess(e[in_uPos].pPBI, in_key.pPBI))
    ++in_uPos;
  return in_uPos;
}

// The first entry whose packed order is not below the key's, without branches on the data. The
// answer lies in [base, base + n]. Each round looks at seven entries an eighth apart (their loads
// and comparisons do not wait on each other) and moves past those below the key; the range left
// is the same size whatever they answer, so the rounds do not depend on the data and two searches
// run side by side in one loop. The fewer than eight left are counted in one go rather than
// halved step by step. 256 entries take two rounds and one count of four.
namespace {
constexpr VxUInt32 kFanOut = 8;

// How many of the entries in_p[k × in_uStride], k < N, sort below the order: N comparisons
// written out (their loads and comparisons do not wait on each other), no loop left to run.
template <class E, size_t... K>
inline VxUInt32 CountBelowSeq(const E* in_p, VxUInt32 in_uStride, VxUInt64 in_order, std::index_sequence<K...>) {
  return (0u + ... + (VxUInt32)(in_p[K * in_uStride].order < in_order));
}
template <VxUInt32 N, class E>
inline VxUInt32 CountBelow(const E* in_p, VxUInt32 in_uStride, VxUInt64 in_order) {
  return CountBelowSeq(in_p, in_uStride, in_order, std::make_index_sequence<N>{});
}
// The fewer than kFanOut entries left after the rounds, one after the other. Their number
// depends only on the array's length, so the branch to the count is the same call after call.
template <class E>
VX_FORCEINLINE VxUInt32 CountBelowFew(const E* in_p, VxUInt32 in_uCount, VxUInt64 in_order) {
  static_assert(kFanOut == 8, "one case per count left");
  switch (in_uCount) {
    case 1: return CountBelow<1>(in_p, 1, in_order);
    case 2: return CountBelow<2>(in_p, 1, in_order);
    case 3: return CountBelow<3>(in_p, 1, in_order);
    case 4: return CountBelow<4>(in_p, 1, in_order);
    case 5: return CountBelow<5>(in_p, 1, in_order);
    case 6: return CountBelow<6>(in_p, 1, in_order);
    case 7: return CountBelow<7>(in_p, 1, in_order);
    default: return 0;
  }
}
}  // namespace

VxUInt32 CVxLimiter::LowerBound(const Entry& in_key) const {
  const Entry* e = m_sortedPBIs.Data();
  const VxUInt64 order = in_key.order;
  VxUInt32 uBase = 0, n = m_sortedPBIs.Length();
  while (n >= kFanOut) {
    const VxUInt32 q = n / kFanOut;
    uBase += CountBelow<kFanOut - 1>(e + uBase + q - 1, q, order) * q;
    n -= (kFanOut - 1) * q;
  }
  uBase += CountBelowFew(e + uBase, n, order);
  return TieBreak(uBase, in_key);
}

void CVxLimiter::LowerBound2(const Entry& in_a, const Entry& in_b, VxUInt32& out_a, VxUInt32& out_b) const {
  const Entry* e = m_sortedPBIs.Data();
  const VxUInt64 a = in_a.order, b = in_b.order;
  VxUInt32 ua = 0, ub = 0, n = m_sortedPBIs.Length();
  while (n >= kFanOut) {
    const VxUInt32 q = n / kFanOut;
    const VxUInt32 ca = CountBelow<kFanOut - 1>(e + ua + q - 1, q, a);
    const VxUInt32 cb = CountBelow<kFanOut - 1>(e + ub + q - 1, q, b);
    ua += ca * q;
    ub += cb * q;
    n -= (kFanOut - 1) * q;
  }
  const VxUInt32 ca = CountBelowFew(e + ua, n, a);
  const VxUInt32 cb = CountBelowFew(e + ub, n, b);
  out_a = TieBreak(ua + ca, in_a);
  out_b = TieBreak(ub + cb, in_b);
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
  // The first instance (the global limiter of a single voice, a node's first) needs no search;
  // nor does one that sorts past either end (a newcomer of the common priority goes last when the
  // oldest give way, first when the newest do): the search's probes over thousands of entries
  // would each miss a line.
  Entry* p = nullptr;
  if (bWasEmpty) {
    p = m_sortedPBIs.InsertFirst();
  } else {
    const VxUInt32 n = m_sortedPBIs.Length();
    const VxUInt32 uPos = Less(m_sortedPBIs[n - 1], key) ? n : Less(key, m_sortedPBIs[0]) ? 0 : LowerBound(key);
    p = m_sortedPBIs.Insert(uPos);
  }
  if (!p) return VX_Fail;
  *p = key;
  ++m_uCurrentCount;
  if (bWasEmpty) CVxURenderer::AddLimiter(this);
  return VX_Success;
}

void CVxLimiter::Remove(CVxPBI* in_pPBI) {
  if (m_sortedPBIs.Length() == 1) {  // the last one: no search, nothing to shift
    if (m_sortedPBIs[0].pPBI != in_pPBI) return;
    m_sortedPBIs.EraseOnly();
  } else {
    // Instances often leave from an end (the newest, or the oldest): no search for those.
    const VxUInt32 n = m_sortedPBIs.Length();
    if (n == 0) return;
    const VxInt32 i = m_sortedPBIs[n - 1].pPBI == in_pPBI ? (VxInt32)(n - 1)
                      : m_sortedPBIs[0].pPBI == in_pPBI   ? 0
                                                          : FindIndex(in_pPBI);
    if (i < 0) return;
    m_sortedPBIs.Erase((VxUInt32)i);
  }
  if (m_uCurrentCount) --m_uCurrentCount;
  if (m_sortedPBIs.IsEmpty()) CVxURenderer::RemoveLimiter(this);
}

void CVxLimiter::Update(VxReal32 in_fNewPriority, CVxPBI* in_pPBI) {
  // A non-finite priority is refused by the instance, which keeps its old one: moving the entry
  // for it would leave the array out of key order and later searches could miss entries.
  if (!std::isfinite(in_fNewPriority)) return;
  // The entry under the instance's current key, and where the new key would go in the array as it
  // is (the instance still there under its old key), searched side by side.
  const Entry oldKey = EntryOf(in_pPBI);
  const Entry newKey{OrderOf(in_fNewPriority, in_pPBI->GetPriorityKey().sequenceID), in_pPBI};
  VxUInt32 i = 0, uInsert = 0;
  LowerBound2(oldKey, newKey, i, uInsert);
  const VxUInt32 n = m_sortedPBIs.Length();
  if (i >= n || m_sortedPBIs[i].pPBI != in_pPBI) {
    const VxInt32 iFound = FindIndex(in_pPBI);
    if (iFound < 0) return;
    i = (VxUInt32)iFound;
    uInsert = LowerBound(newKey);
  }
  VX_ASSERT(m_sortedPBIs[i].pPBI == in_pPBI && "*pItem == in_item");
  Entry* e = m_sortedPBIs.Data();
  const Entry moved = newKey;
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
    e[i].order = moved.order;
    return;
  }
  *m_sortedPBIs.Move(i, uInsert > i ? uInsert - 1 : uInsert) = moved;
}

void CVxLimiter::SwapOrdering() {
  m_bKillNewest = !m_bKillNewest;
  const VxUInt32 n = m_sortedPBIs.Length();
  Entry* e = m_sortedPBIs.Data();
  // The tie-break on the sequence ID turns round.
  for (VxUInt32 k = 0; k < n; ++k) e[k].order ^= 0xFFFFFFFFull;
  if (n < 2) return;
  // Re-insert every former entry in its former order; the array keeps its storage.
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

void CVxParamTargetLimiter::TermRegisteredOrUsed() {
  if (m_bRegistered) {
    UnregisterAllParamTarget();
    // As the destructor would leave it: a terminated limiter may serve again (a pooled chunk's).
    RemoveAllRtpcCurveRefs();
    m_bRegistered = false;
  }
  m_limiter.Term();
}

void CVxParamTargetLimiter::Init(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxUInt16 in_uMax,
                                 bool in_bKillNewest, bool in_bUseVirtual) {
  m_limiter.UpdateMax(in_uMax);
  if (m_limiter.DoesKillNewest() != in_bKillNewest) m_limiter.SwapOrdering();
  m_limiter.SetUseVirtualBehavior(in_bUseVirtual);
  if (!m_bRegistered && !(GetRTPCKey() == VxRTPCKey(in_pGameObj))) SetRTPCKey(VxRTPCKey(in_pGameObj));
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
