// VxActivityChunk: what a node counts while something plays or is active under it: plays and
// activities (with the part routed through its bus path), the children plays came through, its
// behavioural contexts, its global limiter and its per-game-object limiters. Chunks come from one
// block pool (128 a block); a node holds one only while it is needed. A chunk given back stays
// constructed in its block (terminated: empty, its limiter unlisted and unregistered) and serves
// the next node that needs one, so a play through a tree neither constructs nor destroys any;
// chunks are destroyed with their block. Audio or bank thread under the global lock; the pool
// allocates a block when all are full (category 0).
#pragma once

#include "base/VxArray.h"
#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "hierarchy/VxLimiter.h"
#include "hierarchy/VxParameterNodeBase.h"

class CVxBehavioralCtx;
class CVxRegisteredObj;

struct VxActivityCounter {
  VxInt16 m_iCount = 0;
  VxInt16 m_iRoutedCount = 0;
  void Increment(bool in_bRouted) {
    ++m_iCount;
    if (in_bRouted) ++m_iRoutedCount;
  }
  void Decrement(bool in_bRouted) {
    --m_iCount;
    if (in_bRouted) --m_iRoutedCount;
  }
  void IncrementRouted(VxInt16 n) { m_iRoutedCount = (VxInt16)(m_iRoutedCount + n); }
  void DecrementRouted(VxInt16 n) {
    VX_ASSERT(m_iRoutedCount >= n && "m_iRoutedCount >= in_count");
    m_iRoutedCount = (VxInt16)(m_iRoutedCount - n);
  }
  VxInt16 Count() const { return m_iCount; }
  VxInt16 RoutedCount() const { return m_iRoutedCount; }
  void Reset() { m_iCount = m_iRoutedCount = 0; }
};

class VxActivityChunk {
 public:
  struct PlayChildPair {
    CVxParameterNodeBase* pChild;
    VxUInt32 uCount;
  };
  struct PerObj {
    CVxRegisteredObj* pGameObj;
    StructMaxInst entry;
  };

  // A chunk from the pool, or null; Init it before use. Release gives back a terminated chunk
  // (its block goes when all are free). No allocation unless every block is full.
  static VxActivityChunk* Allocate();
  static void Release(VxActivityChunk* in_pChunk);
  // While kept (the sound engine's lifetime), one block whose chunks are all free stays in the
  // pool, so that a play and its end do not allocate and free a block each time. Turning it off
  // frees that block if it is still empty.
  static void KeepSpareBlock(bool in_bKeep);
  static VxUInt32 NumPoolBlocks();

  VxActivityChunk() = default;
  // A pooled chunk keeps the inline room of its child list between uses.
  ~VxActivityChunk() { m_Playing.Term(); }
  VxActivityChunk(const VxActivityChunk&) = delete;
  VxActivityChunk& operator=(const VxActivityChunk&) = delete;

  void Init(CVxParameterNodeBase* in_pNode, VxUInt16 in_uMax, bool in_bIsGlobal, bool in_bKillNewest, bool in_bUseVirtual) {
    if (in_uMax == 0 && in_pNode && m_Limiter.CanInitWithoutMax())
      m_Limiter.InitWithoutMax(in_bKillNewest, in_bUseVirtual,
                               in_pNode->IsBusCategory() ? VxLimiterKey::LimiterType_Bus : VxLimiterKey::LimiterType_Node,
                               in_pNode->GetDepth(), in_pNode->ID());
    else
      m_Limiter.Init(in_pNode, nullptr, in_uMax, in_bKillNewest, in_bUseVirtual);
    m_PlayCount.Reset();
    m_ActivityCount.Reset();
    m_bIsGlobalLimit = in_bIsGlobal;
    m_bInURendererList = false;
    m_bInsideIteration = false;
  }
  void Term() {
    m_Limiter.Term();
    // The inline room for one child stays (the chunk serves again); anything allocated goes.
    if (m_ListPlayCountPerObj.Reserved() || m_listPBI.Reserved() || m_Playing.Reserved() > 1)
      TermLists();
    else
      m_Playing.RemoveAll();
  }

  // Every play passes here at every level of its tree: the common cases stay inline.
  VXRESULT IncrementPlayCount(bool in_bRouted, CVxParameterNodeBase* in_pChild) {
    m_PlayCount.Increment(in_bRouted);
    if (!in_pChild) return VX_Success;
    for (PlayChildPair *p = m_Playing.Begin().pItem, *e = m_Playing.End().pItem; p != e; ++p)
      if (p->pChild == in_pChild) {
        ++p->uCount;
        return VX_Success;
      }
    return m_Playing.AddLast(PlayChildPair{in_pChild, 1}) ? VX_Success : VX_InsufficientMemory;
  }
  void DecrementPlayCount(bool in_bRouted, CVxParameterNodeBase* in_pChild) {
    m_PlayCount.Decrement(in_bRouted);
    if (!in_pChild) return;
    PlayChildPair* b = m_Playing.Begin().pItem;
    for (PlayChildPair *p = b, *e = m_Playing.End().pItem; p != e; ++p)
      if (p->pChild == in_pChild) {
        if (p->uCount) --p->uCount;
        if (p->uCount == 0 && !m_bInsideIteration) m_Playing.EraseSwap((VxUInt32)(p - b));
        return;
      }
  }
  void IncrementActivityCount(bool in_bRouted) { m_ActivityCount.Increment(in_bRouted); }
  void DecrementActivityCount(bool in_bRouted) { m_ActivityCount.Decrement(in_bRouted); }
  void IncrementPlayCountRouted(VxInt16 n) { m_PlayCount.IncrementRouted(n); }
  void DecrementPlayCountRouted(VxInt16 n) { m_PlayCount.DecrementRouted(n); }
  void IncrementActivityCountRouted(VxInt16 n) { m_ActivityCount.IncrementRouted(n); }
  void DecrementActivityCountRouted(VxInt16 n) { m_ActivityCount.DecrementRouted(n); }
  VxInt16 GetPlayCount() const { return m_PlayCount.Count(); }
  VxInt16 GetActivityCount() const { return m_ActivityCount.Count(); }
  VxInt16 GetRoutedToBusPlayCount() const { return m_PlayCount.RoutedCount(); }
  VxInt16 GetRoutedToBusActivityCount() const { return m_ActivityCount.RoutedCount(); }
  VxUInt16 GetPlayCountValid() const { return m_Limiter.Limiter().GetCurrentCount(); }
  VxUInt16 GetVirtualCountValid() const { return m_Limiter.Limiter().GetCurrentVirtualCount(); }
  bool ChunkIsUseless() const {
    VX_ASSERT(GetPlayCountValid() >= GetVirtualCountValid() &&
              "m_Limiter.GetCurrentCount() >= m_Limiter.GetCurrentVirtualCount()");
    return m_PlayCount.Count() <= 0 && m_ActivityCount.Count() <= 0 && GetPlayCountValid() == 0 && GetVirtualCountValid() == 0 &&
           m_listPBI.IsEmpty() && m_ListPlayCountPerObj.IsEmpty();
  }
  bool IsGlobalLimit() const { return m_bIsGlobalLimit; }
  void SetIsGlobalLimit(bool in_b) { m_bIsGlobalLimit = in_b; }
  bool InURendererList() const { return m_bInURendererList; }
  void SetInURendererList(bool in_b) { m_bInURendererList = in_b; }
  void UpdateMaxNumInstanceGlobal(VxUInt16 in_uMax) { m_Limiter.Limiter().UpdateMax(in_uMax); }

  // Per-game-object limiters (linear search).
  StructMaxInst* FindPerObj(const CVxRegisteredObj* in_pGameObj);
  // Stores the entry for the game object (replacing an existing one's limiter); null when full.
  StructMaxInst* SetPerObj(CVxRegisteredObj* in_pGameObj, const StructMaxInst& in_entry);
  void RemovePerObj(VxUInt32 i) { m_ListPlayCountPerObj.Erase(i); }
  VxUInt32 NumPerObj() const { return m_ListPlayCountPerObj.Length(); }
  PerObj& PerObjAt(VxUInt32 i) { return m_ListPlayCountPerObj[i]; }

  // Behavioural contexts that play this node (newest first).
  bool AddPBI(CVxBehavioralCtx* in_pCtx) { return m_listPBI.Insert(0) ? (m_listPBI[0] = in_pCtx, true) : false; }
  void RemovePBI(CVxBehavioralCtx* in_pCtx) { m_listPBI.Remove(in_pCtx); }
  VxUInt32 NumPBI() const { return m_listPBI.Length(); }
  CVxBehavioralCtx* PBIAt(VxUInt32 i) const { return m_listPBI[i]; }

  // The children plays came through; a pair whose count fell to 0 during an iteration stays
  // until it counts again or the chunk goes.
  VxUInt32 NumPlaying() const { return m_Playing.Length(); }
  const PlayChildPair& PlayingAt(VxUInt32 i) const { return m_Playing[i]; }
  bool InsideIteration() const { return m_bInsideIteration; }

  CVxParamTargetLimiter m_Limiter;

  // Iteration over the children whose count is not 0. At most one at a time per chunk.
  class Iterator {
   public:
    explicit Iterator(VxActivityChunk* in_pChunk);
    ~Iterator();
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;
    bool AtEnd() const { return m_iPos < 0; }
    CVxParameterNodeBase* operator*() const { return m_pChunk->m_Playing[(VxUInt32)m_iPos].pChild; }
    Iterator& operator++() {
      Advance((VxUInt32)(m_iPos + 1));
      return *this;
    }

   private:
    void Advance(VxUInt32 in_uFrom);
    VxActivityChunk* m_pChunk;
    VxInt32 m_iPos = -1;
  };

 private:
  void TermLists();
  VxArray<PerObj, const PerObj&> m_ListPlayCountPerObj;
  VxArray<CVxBehavioralCtx*, CVxBehavioralCtx*> m_listPBI;
  // The common case (one child playing through the node) needs no allocation.
  VxArray<PlayChildPair, const PlayChildPair&, VxHybridAllocator<sizeof(PlayChildPair)>, VxGrowByPolicy_Hybrid<1>>
      m_Playing;
  VxActivityCounter m_PlayCount;
  VxActivityCounter m_ActivityCount;
  bool m_bIsGlobalLimit = true;
  bool m_bInURendererList = false;
  bool m_bInsideIteration = false;
  // The pool's: the block the chunk lives in, and the next free chunk of that block while free.
  void* m_pPoolBlock = nullptr;
  VxActivityChunk* m_pNextFree = nullptr;
};
