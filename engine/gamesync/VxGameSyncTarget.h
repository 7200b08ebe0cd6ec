// The objects that follow game-sync values, and the arrays that tell them of changes safely even
// when a callback changes these very arrays (a target that leaves, a new target, a value whose
// targets move, an owner asking to be destroyed). Safe against re-entrance, not against threads:
// everything runs under the engine's global lock. Notifications allocate nothing (a per-item
// stamp instead of a copy of the list); Add may allocate (category 0).
//
// A target may be added with a kind: consecutive targets of that kind are then handed to the
// kind's handler as one run, which saves a call per target and lets the handler share the work
// that is the same for all of them (one curve conversion for many instances of one effect). An
// array keeps one kind, the first it is given: targets of another kind are told one by one.
#pragma once

#include <type_traits>
#include <utility>

#include "base/VxArray.h"
#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "gamesync/VxRTPCKey.h"

// Follows a game sync for its own key.
class IVxGameSyncTarget {
 public:
  virtual const VxRTPCKey& GetGameSyncTargetRtpcKey() = 0;
  // The value it sees changed; in_key is the key of the value that changed (the global key for
  // the default, the target's own key when a binding changes).
  virtual void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                                      const VxGSValue& in_new) = 0;
};

// Hears every change of a game sync at any key.
class IVxGameSyncGlobalTarget {
 public:
  virtual void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                                      const VxGSValue& in_new) = 0;
};

template <class T>
class VxNotificationSafeArray {
 public:
  struct Item {
    T pTarget = nullptr;
    VxUInt8 uStamp = 0;
    VxUInt8 bOfKind = 0;  // of the array's kind: told in runs (else one by one)
    bool operator==(const Item& o) const { return pTarget == o.pTarget; }
  };

  // The targets of the array's kind that follow one another from a position of a pass: Next
  // answers each one not yet told in this pass, in order, and null at the end of the array, at a
  // target told one by one, or as soon as the array changed, its owner asked to be destroyed or
  // a nested pass told everyone (the pass then takes over again, as after any callback). A
  // handler takes targets until Next is null. Kept by value, so that a handler's loop keeps it in
  // registers: its pointers stay valid for as long as nothing of the above happened.
  class Run {
   public:
    Run(VxNotificationSafeArray& io_array, VxUInt32 in_uPos)
        : m_pArray(&io_array), m_pFirst(io_array.m_aItems.Data() + in_uPos),
          m_pItem(m_pFirst), m_pEnd(io_array.m_aItems.Data() + io_array.m_aItems.Length()), m_uPos(in_uPos),
          m_uChanges(io_array.m_uChanges), m_uStamp(io_array.m_uCurrentStamp) {}
    T Next() {
      while (m_pItem != m_pEnd) {
        if (m_pArray->m_uChanges != m_uChanges) break;
        Item& item = *m_pItem;
        if (!item.bOfKind) break;
        ++m_pItem;
        if (item.uStamp != m_uStamp) {
          item.uStamp = m_uStamp;
          return item.pTarget;
        }
      }
      m_bDone = true;
      return T();
    }
    // Where the pass goes on: an index, right even when the items moved since.
    VxUInt32 Position() const { return m_uPos + (VxUInt32)(m_pItem - m_pFirst); }
    bool IsDone() const { return m_bDone; }

   private:
    VxNotificationSafeArray* m_pArray;
    Item* m_pFirst;
    Item* m_pItem;
    Item* m_pEnd;
    VxUInt32 m_uPos;
    VxUInt32 m_uChanges;
    VxUInt8 m_uStamp;
    bool m_bDone = false;
  };
  // The run function of passes that tell every target one by one, whatever its kind.
  struct NoRuns {
    Run operator()(const void*, Run in_run) const { return in_run; }
  };

  VxNotificationSafeArray() : m_bItemsChanged(0), m_bDestroyPending(0), m_uNotifyDepth(0), m_uCurrentStamp(0) {}
  ~VxNotificationSafeArray() {
    VX_ASSERT(!IsNotifying());
    m_aItems.Term();
  }
  VxNotificationSafeArray(const VxNotificationSafeArray&) = delete;
  VxNotificationSafeArray& operator=(const VxNotificationSafeArray&) = delete;
  VxNotificationSafeArray(VxNotificationSafeArray&& io_other) noexcept
      : m_bItemsChanged(0), m_bDestroyPending(0), m_uNotifyDepth(0), m_uCurrentStamp(0) {
    *this = std::move(io_other);
  }
  VxNotificationSafeArray& operator=(VxNotificationSafeArray&& io_other) noexcept {
    if (this == &io_other) return *this;
    m_aItems.Term();
    m_aItems.Transfer(io_other.m_aItems);
    m_bItemsChanged = io_other.m_bItemsChanged;
    m_bDestroyPending = io_other.m_bDestroyPending;
    m_uNotifyDepth = io_other.m_uNotifyDepth;
    m_uCurrentStamp = io_other.m_uCurrentStamp;
    m_pKind = io_other.m_pKind;
    ++m_uChanges;
    io_other.m_bItemsChanged = io_other.m_bDestroyPending = io_other.m_uNotifyDepth = 0;
    io_other.m_uCurrentStamp = 0;
    io_other.m_pKind = nullptr;
    ++io_other.m_uChanges;
    return *this;
  }

  // VX_Success also when the target is there already; VX_InsufficientMemory. May allocate.
  VXRESULT Add(T in_pTarget, const void* in_pKind = nullptr) {
    Item item;
    item.pTarget = in_pTarget;
    item.bOfKind = in_pKind ? 1 : 0;
    return Add(item, in_pKind);
  }
  // The array's kind, the first given (null: none yet).
  const void* Kind() const { return m_pKind; }
  // Keeps the order of the others; VX_Fail when absent.
  VXRESULT Remove(T in_pTarget) {
    const VxInt32 i = Find(in_pTarget);
    if (i < 0) return VX_Fail;
    m_aItems.Erase((VxUInt32)i);
    SetItemsChanged();
    return VX_Success;
  }
  void RemoveAll() {
    m_aItems.RemoveAll();
    m_pKind = nullptr;
    SetItemsChanged();
  }
  void Term() {
    VX_ASSERT(!IsNotifying());
    m_aItems.Term();
    m_pKind = nullptr;
  }
  bool IsEmpty() const { return m_aItems.IsEmpty(); }
  VxUInt32 Length() const { return m_aItems.Length(); }
  bool Exists(T in_pTarget) const { return Find(in_pTarget) >= 0; }
  T operator[](VxUInt32 i) const { return m_aItems[i].pTarget; }
  bool IsNotifying() const { return m_uNotifyDepth > 0; }
  void SetItemsChanged() {
    m_bItemsChanged = IsNotifying() ? 1 : 0;
    m_uChanges += m_bItemsChanged;
  }

  // Whether the owner, which wants (or not) to be destroyed, may be destroyed now: a request
  // made while notifying is deferred to the owner's next call.
  bool DestroyIf(bool in_bDestroy) {
    if (in_bDestroy) {
      if (IsNotifying()) {
        m_bDestroyPending = 1;
        ++m_uChanges;
        return false;
      }
      return true;
    }
    return m_bDestroyPending && !IsNotifying();
  }

  // Calls the functor once with every target present when the pass began and still present.
  template <class TFunc>
  void NotifyAll(TFunc in_func) {
    NotifyAll(in_func, NoRuns());
  }
  // The same, but the targets added with a kind reach in_runFunc(kind, run), which answers the
  // run once it has taken its targets, in runs of consecutive targets of that kind (each still
  // told once); the others reach in_func.
  template <class TFunc, class TRunFunc>
  void NotifyAll(TFunc in_func, TRunFunc in_runFunc) {
    m_uCurrentStamp = (VxUInt8)(m_uCurrentStamp + 1);
    ++m_uChanges;
    ++m_uNotifyDepth;
    DispatchCallbacks(in_func, in_runFunc);
    --m_uNotifyDepth;
  }
  template <class TFunc, class TRunFunc>
  void DispatchCallbacks(TFunc& in_func, TRunFunc& in_runFunc) {
    constexpr bool bRuns = !std::is_same<TRunFunc, NoRuns>::value;
    for (;;) {
      // The array's kind only changes with its items, after which the pass starts again here.
      // Without a run function the run branch is compiled out: the loop is the plain one.
      const bool bUseRuns = bRuns && m_pKind;
      VxUInt32 i = 0;
      while (i < m_aItems.Length()) {
        Item& item = m_aItems.Data()[i];  // in range: the length is read again after every call
        if (bUseRuns && item.bOfKind && !m_bDestroyPending) {  // a pending destroy ends a pass at its first call
          i = DispatchRun(in_runFunc, i);
        } else {
          ++i;
          if (item.uStamp != m_uCurrentStamp) {
            item.uStamp = m_uCurrentStamp;
            in_func(item.pTarget);
          }
        }
        if (m_bItemsChanged || m_bDestroyPending) break;
      }
      if (m_bDestroyPending || !m_bItemsChanged) return;
      m_bItemsChanged = 0;
    }
  }

  // Out of the loop above, which then stays small for the targets told one by one.
  template <class TRunFunc>
  __attribute__((noinline)) VxUInt32 DispatchRun(TRunFunc& in_runFunc, VxUInt32 in_uPos) {
    const Run run = in_runFunc(m_pKind, Run(*this, in_uPos));
    VX_ASSERT(run.IsDone() || !"a run handler takes its targets until Next answers null");
    return run.Position() > in_uPos ? run.Position() : in_uPos + 1;  // never stands still
  }

  // Moves into dst every target that satisfies the predicate; no target is called.
  template <class TPred>
  void MoveIf(VxNotificationSafeArray& io_dst, TPred in_pred) {
    bool bMoved = false;
    VxUInt32 i = 0;
    while (i < m_aItems.Length()) {
      if (!in_pred(m_aItems[i].pTarget)) {
        ++i;
        continue;
      }
      Item item = m_aItems[i];
      io_dst.Add(item, m_pKind);  // a failed add drops the target all the same
      m_aItems.EraseSwap(i);
      bMoved = true;
    }
    if (bMoved) {
      SetItemsChanged();
      io_dst.SetItemsChanged();
    }
  }
  void MoveAllTo(VxNotificationSafeArray& io_dst) {
    if (m_aItems.IsEmpty()) return;
    while (!m_aItems.IsEmpty()) {
      Item item = m_aItems[m_aItems.Length() - 1];
      io_dst.Add(item, m_pKind);
      m_aItems.RemoveLast();
    }
    SetItemsChanged();
    io_dst.SetItemsChanged();
  }

 private:
  // An item of kind in_pKind (when it has one) is of this array's kind when the array has none
  // yet or the same.
  VXRESULT Add(Item& io_item, const void* in_pKind) {
    if (Find(io_item.pTarget) >= 0) return VX_Success;
    io_item.uStamp = m_uCurrentStamp;
    if (io_item.bOfKind) {
      if (!m_pKind) m_pKind = in_pKind;
      io_item.bOfKind = m_pKind == in_pKind ? 1 : 0;
    }
    if (!m_aItems.AddLast(io_item)) return VX_InsufficientMemory;
    SetItemsChanged();
    return VX_Success;
  }
  VxInt32 Find(T in_pTarget) const {
    for (VxUInt32 i = 0; i < m_aItems.Length(); ++i)
      if (m_aItems[i].pTarget == in_pTarget) return (VxInt32)i;
    return -1;
  }

  VxArray<Item, const Item&> m_aItems;
  VxUInt8 m_bItemsChanged : 1;
  VxUInt8 m_bDestroyPending : 1;
  VxUInt8 m_uNotifyDepth : 6;
  VxUInt8 m_uCurrentStamp;
  // Counts what a run must stop at: a change of the items or a destroy request while notifying,
  // and every pass (a nested one tells everyone and may move the items).
  VxUInt32 m_uChanges = 0;
  const void* m_pKind = nullptr;
};

typedef VxNotificationSafeArray<IVxGameSyncTarget*>::Run VxGameSyncTargetRun;

// A kind of target that is told of a change in runs (see VxNotificationSafeArray): the handler
// takes every target of the run from it (each one of the kind's own class), leaves each exactly
// as its OnGameSyncValueChanged would, and answers the run. Passes that need a target's own key
// still call OnGameSyncValueChanged one by one.
struct VxGameSyncTargetKind {
  typedef VxGameSyncTargetRun (*RunHandler)(VxGameSyncTargetRun in_run, VxGameSyncID in_id, const VxRTPCKey& in_key,
                                            const VxGSValue& in_old, const VxGSValue& in_new);
  RunHandler pfnRun;
};

class VxGameSyncTargetArray {
 public:
  typedef VxNotificationSafeArray<IVxGameSyncTarget*> Array;

  void NotifyValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old, const VxGSValue& in_new) {
    m_array.NotifyAll([&](IVxGameSyncTarget* p) { p->OnGameSyncValueChanged(in_id, in_key, in_old, in_new); },
                      [&](const void* in_pKind, VxGameSyncTargetRun in_run) {
                        return static_cast<const VxGameSyncTargetKind*>(in_pKind)->pfnRun(in_run, in_id, in_key, in_old,
                                                                                          in_new);
                      });
  }
  // Moves into dst every target whose own key falls inside the narrower scope in_key.
  void MoveMatchingTargetsTo(const VxRTPCKey& in_key, VxGameSyncTargetArray& io_dst) {
    MoveMatchingTargets(in_key, *this, io_dst);
  }
  static void MoveMatchingTargets(VxRTPCKey in_key, VxGameSyncTargetArray& io_src, VxGameSyncTargetArray& io_dst) {
    io_src.m_array.MoveIf(io_dst.m_array,
                          [&in_key](IVxGameSyncTarget* p) { return p->GetGameSyncTargetRtpcKey().MatchValidFields(in_key); });
  }

  VXRESULT Add(IVxGameSyncTarget* in_p, const VxGameSyncTargetKind* in_pKind = nullptr) {
    return m_array.Add(in_p, in_pKind);
  }
  VXRESULT Remove(IVxGameSyncTarget* in_p) { return m_array.Remove(in_p); }
  void RemoveAll() { m_array.RemoveAll(); }
  bool IsEmpty() const { return m_array.IsEmpty(); }
  bool DestroyIf(bool in_b) { return m_array.DestroyIf(in_b); }
  void MoveAllTo(VxGameSyncTargetArray& io_dst) { m_array.MoveAllTo(io_dst.m_array); }
  bool IsNotifying() const { return m_array.IsNotifying(); }
  void Term() { m_array.Term(); }
  Array& Inner() { return m_array; }

 private:
  Array m_array;
};
