// Instance limiters: CVxLimiter keeps the playback instances under one instance limit sorted from
// the strongest to the weakest (priority, then age with the kill-newest tie-break) and, once a
// frame, sends away those over its maximum. CVxParamTargetLimiter follows an RTPC on the maximum;
// StructMaxInst holds a per-game-object limiter. VxLimiterKey orders the renderer's limiters.
// Audio thread under the global lock; Add may allocate (category 0), the rest does not.
#pragma once

#include <cstring>

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gamesync/VxParamTarget.h"
#include "playback/VxPriority.h"

class CVxPBI;
class CVxParameterNodeBase;
class CVxRegisteredObj;

// Sort key of a limiter in the renderer's list: (type << 61) | (a << 32) | b; the list runs in
// descending key order (node limiters, then bus limiters, deepest first, the global one last).
struct VxLimiterKey {
  enum LimiterType : VxUInt64 { LimiterType_Global = 0, LimiterType_Bus = 1, LimiterType_Node = 2 };
  VxUInt64 key = 0;
  void SetKey(LimiterType in_eType, VxUInt64 a, VxUInt64 b) { key = ((VxUInt64)in_eType << 61) | (a << 32) | b; }
  bool operator<(const VxLimiterKey& o) const { return key > o.key; }
  bool operator==(const VxLimiterKey& o) const { return key == o.key; }
};

// Where a kick comes from.
enum VxKickFrom : VxUInt32 { KickFrom_Stopped = 0, KickFrom_OverNodeLimit = 1, KickFrom_OverGlobalLimit = 2 };

class CVxLimiter {
 public:
  CVxLimiter(VxUInt16 in_uMax = 0, bool in_bKillNewest = false, bool in_bUseVirtual = false)
      : m_uMaxInstances(in_uMax), m_bKillNewest(in_bKillNewest), m_bUseVirtualBehavior(in_bUseVirtual) {}
  // A limiter going with instances still listed leaves the renderer's list.
  ~CVxLimiter() { Term(); }
  CVxLimiter(const CVxLimiter&) = delete;
  CVxLimiter& operator=(const CVxLimiter&) = delete;

  // Inserts by the instance's key; the first instance registers the limiter with the renderer.
  // VX_Fail when the array cannot grow (counts unchanged). Allocates when it grows.
  VXRESULT Add(CVxPBI* in_pPBI);
  // Removes the entry with the instance's current key (nothing when none); the last one leaves
  // the renderer's list (the storage stays until Term). No allocation.
  void Remove(CVxPBI* in_pPBI);
  // Moves the instance to its place for the new priority; the caller stores the priority after.
  // A non-finite priority leaves the entry where it is (the instance keeps its old priority).
  void Update(VxReal32 in_fNewPriority, CVxPBI* in_pPBI);
  // Sends away the instances over the maximum (once a frame). No allocation.
  void UpdateFlags();
  // Flips the tie-break and re-sorts.
  void SwapOrdering();

  void IncrementVirtual() { ++m_uCurrentVirtualCount; }
  void DecrementVirtual() {
    if (m_uCurrentVirtualCount) --m_uCurrentVirtualCount;
  }
  VxUInt16 GetCurrentCount() const { return m_uCurrentCount; }
  VxUInt16 GetCurrentVirtualCount() const { return m_uCurrentVirtualCount; }
  VxUInt16 GetMaxInstances() const { return m_uMaxInstances; }
  bool DoesKillNewest() const { return m_bKillNewest; }
  bool UseVirtualBehavior() const { return m_bUseVirtualBehavior; }
  const VxLimiterKey& GetLimiterKey() const { return m_LimiterKey; }
  void UpdateMax(VxUInt16 in_uMax) { m_uMaxInstances = in_uMax; }
  void SetUseVirtualBehavior(bool in_b) { m_bUseVirtualBehavior = in_b; }
  void SetKey(VxLimiterKey::LimiterType in_eType, VxUInt64 a, VxUInt64 b) { m_LimiterKey.SetKey(in_eType, a, b); }
  void Term();
  // Nothing listed, counted or stored: Term has nothing to do.
  bool IsTerminated() const {
    return !bListed && !m_sortedPBIs.HasStorage() && m_uCurrentCount == 0 && m_uCurrentVirtualCount == 0;
  }

  // Strongest first.
  VxUInt32 Length() const { return m_sortedPBIs.Length(); }
  CVxPBI* At(VxUInt32 i) const { return m_sortedPBIs[i].pPBI; }
  // The priority of the i-th instance as its entry keeps it, packed so that a stronger priority
  // gives a smaller number (PriorityOrder of the instance's priority): a walk compares
  // priorities without visiting the instances.
  VxUInt32 PriorityOrderAt(VxUInt32 i) const { return (VxUInt32)(m_sortedPBIs[i].order >> 32); }
  static VxUInt32 PriorityOrder(VxReal32 in_fPriority) { return PriorityBits(in_fPriority); }
  // a sorts before b.
  bool Lesser(const VxPriorityStruct& a, const VxPriorityStruct& b) const;
  // An RTPC value as a maximum: truncated toward zero, 0 for NaN and negatives, at most 65535.
  static VxUInt16 MaxFromRtpc(VxReal32 in_f);

 private:

  // Each entry keeps the instance's priority and sequence ID beside it (the instance's own key
  // equals them: it changes only through Update), packed into one integer that sorts in the
  // limiter's order: the priority's bits made to sort descending above, the sequence ID made to
  // sort by the tie-break below. Searches compare integers and visit an instance only to break a
  // tie within one play request by its pipeline ID.
  struct Entry {
    VxUInt64 order;
    CVxPBI* pPBI;
  };
  static VxUInt32 PriorityBits(VxReal32 in_fPriority) {
    // Adding 0 turns -0 into +0, so that both sort as the one value they compare equal as.
    const VxReal32 f = in_fPriority + 0.0f;
    VxUInt32 u;
    std::memcpy(&u, &f, sizeof(u));
    // Ascending floats as ascending integers, then reversed: the highest priority sorts first.
    u = (u & 0x80000000u) ? ~u : (u | 0x80000000u);
    return ~u;
  }
  VxUInt64 OrderOf(VxReal32 in_fPriority, VxUInt32 in_uSeqID) const {
    return ((VxUInt64)PriorityBits(in_fPriority) << 32) | (m_bKillNewest ? in_uSeqID : ~in_uSeqID);
  }
  bool Less(const Entry& a, const Entry& b) const {
    if (a.order != b.order) return a.order < b.order;
    return PipelineLess(a.pPBI, b.pPBI);
  }
  bool PipelineLess(const CVxPBI* a, const CVxPBI* b) const;
  Entry EntryOf(CVxPBI* in_pPBI) const;
  // The first entry that does not sort before the key (the entry of the key's instance when it
  // is listed).
  VxUInt32 LowerBound(const Entry& in_key) const;
  // Two searches at once (for a move: the old key's entry and the new key's place).
  void LowerBound2(const Entry& in_a, const Entry& in_b, VxUInt32& out_a, VxUInt32& out_b) const;
  // Past the entries of the key's priority and sequence ID that sort before it by pipeline ID
  // (rare: only instances of one play request share both).
  VxUInt32 TieBreak(VxUInt32 in_uPos, const Entry& in_key) const {
    if (in_uPos < m_sortedPBIs.Length() && m_sortedPBIs[in_uPos].order == in_key.order &&
        m_sortedPBIs[in_uPos].pPBI != in_key.pPBI)
      return TieBreakSlow(in_uPos, in_key);
    return in_uPos;
  }
  VxUInt32 TieBreakSlow(VxUInt32 in_uPos, const Entry& in_key) const;
  VxInt32 FindIndex(const CVxPBI* in_pPBI) const;
  // The sorted entries, contiguous, with room kept on both sides: an insertion or an erasure
  // shifts the shorter side. Allocates (category 0) when it must grow.
  class Entries {
   public:
    ~Entries() { Term(); }
    VxUInt32 Length() const { return m_uLen; }
    bool IsEmpty() const { return m_uLen == 0; }
    Entry* Data() const { return m_pBuf + m_uHead; }
    Entry& operator[](VxUInt32 i) const { return m_pBuf[m_uHead + i]; }
    bool HasStorage() const { return m_pBuf != nullptr; }
    // A slot at the position (the others keep their order), or null when memory is short.
    Entry* Insert(VxUInt32 in_uPos);
    // Insert and Erase of an array that is empty, or holds one entry.
    Entry* InsertFirst();
    void EraseOnly();
    void Erase(VxUInt32 in_uPos);
    // Moves the entry at in_uFrom to in_uTo (its position once moved), the others keeping their
    // order, and answers its slot. No allocation.
    Entry* Move(VxUInt32 in_uFrom, VxUInt32 in_uTo);
    void Term();

   private:
    bool Regrow();
    Entry* m_pBuf = nullptr;
    VxUInt32 m_uCap = 0;
    VxUInt32 m_uHead = 0;
    VxUInt32 m_uLen = 0;
  };
  Entries m_sortedPBIs;

 public:
  // The renderer's list of limiters (intrusive: listing a limiter allocates nothing).
  CVxLimiter* pNextLimiter = nullptr;
  CVxLimiter* pPrevLimiter = nullptr;
  bool bListed = false;

 private:
  VxUInt16 m_uMaxInstances;
  bool m_bKillNewest;
  bool m_bUseVirtualBehavior;
  VxLimiterKey m_LimiterKey;
  VxUInt16 m_uCurrentCount = 0;
  VxUInt16 m_uCurrentVirtualCount = 0;
};

// A limiter that follows an RTPC on the maximum number of instances (property 53).
class CVxParamTargetLimiter : public CVxParamTarget {
 public:
  CVxParamTargetLimiter() : CVxParamTarget(VxRTPCKey()) {}
  ~CVxParamTargetLimiter() override;
  // Sets the maximum and flags, the key's game object, registers for {53} on the node when the
  // maximum is not 0, and sets the limiter key from the node.
  void Init(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxUInt16 in_uMax, bool in_bKillNewest,
            bool in_bUseVirtual);
  // Init's work for a global limiter without a maximum that follows nothing yet (a node's own
  // limiter on most plays): the settings and the key only.
  bool CanInitWithoutMax() const { return !m_bRegistered && GetRTPCKey().IsGlobal(); }
  void InitWithoutMax(bool in_bKillNewest, bool in_bUseVirtual, VxLimiterKey::LimiterType in_eType, VxUInt32 in_uDepth,
                      VxUInt32 in_uID) {
    m_limiter.UpdateMax(0);
    if (m_limiter.DoesKillNewest() != in_bKillNewest) m_limiter.SwapOrdering();
    m_limiter.SetUseVirtualBehavior(in_bUseVirtual);
    m_limiter.SetKey(in_eType, in_uDepth, in_uID);
  }
  // Leaves the node and the renderer; the limiter may be initialised again. No allocation.
  void Term() {
    if (m_bRegistered || !m_limiter.IsTerminated()) TermRegisteredOrUsed();
  }
  VxParamBitArray GetTargetedParamsSet() override { return VxParamBitArray::Single(53); }
  void UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_targetParamID, VxUInt32 in_pushedParamID,
                         VxReal32 in_fValue, VxReal32 in_fDelta) override;
  CVxLimiter& Limiter() { return m_limiter; }
  const CVxLimiter& Limiter() const { return m_limiter; }

 private:
  void TermRegisteredOrUsed();
  CVxLimiter m_limiter;
  bool m_bRegistered = false;
};

// The per-game-object limiter of a node (null when none). The accessors answer 0 without one.
struct StructMaxInst {
  CVxParamTargetLimiter* m_pLimiter = nullptr;
  // Allocates and initialises the limiter (category 0); false when memory is short.
  bool Init(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxUInt16 in_uMax, bool in_bKillNewest,
            bool in_bUseVirtual);
  void DisableLimiter();
  VxUInt16 GetMax() const { return m_pLimiter ? m_pLimiter->Limiter().GetMaxInstances() : 0; }
  VxUInt16 GetCurrent() const { return m_pLimiter ? m_pLimiter->Limiter().GetCurrentCount() : 0; }
  VxUInt16 GetCurrentVirtual() const { return m_pLimiter ? m_pLimiter->Limiter().GetCurrentVirtualCount() : 0; }
  bool IsMaxNumInstancesActivated() const { return GetMax() != 0; }
  void SetMax(VxUInt16 in_u) {
    if (m_pLimiter) m_pLimiter->Limiter().UpdateMax(in_u);
  }
  void SetUseVirtualBehavior(bool in_b) {
    if (m_pLimiter) m_pLimiter->Limiter().SetUseVirtualBehavior(in_b);
  }
  void SwapOrdering() {
    if (m_pLimiter) m_pLimiter->Limiter().SwapOrdering();
  }
};
