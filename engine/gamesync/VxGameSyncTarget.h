// The objects that follow game-sync values, and the arrays that tell them of changes safely even
// when a callback changes these very arrays (a target that leaves, a new target, a value whose
// targets move, an owner asking to be destroyed). Safe against re-entrance, not against threads:
// everything runs under the engine's global lock. Notifications allocate nothing (a per-item
// stamp instead of a copy of the list); Add may allocate (category 0).
#pragma once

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
    bool operator==(const Item& o) const { return pTarget == o.pTarget; }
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
    io_other.m_bItemsChanged = io_other.m_bDestroyPending = io_other.m_uNotifyDepth = 0;
    io_other.m_uCurrentStamp = 0;
    return *this;
  }

  // VX_Success also when the target is there already; VX_InsufficientMemory. May allocate.
  VXRESULT Add(T in_pTarget) {
    Item item;
    item.pTarget = in_pTarget;
    return Add(item);
  }
  VXRESULT Add(Item& io_item) {
    if (Find(io_item.pTarget) >= 0) return VX_Success;
    io_item.uStamp = m_uCurrentStamp;
    if (!m_aItems.AddLast(io_item)) return VX_InsufficientMemory;
    SetItemsChanged();
    return VX_Success;
  }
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
    SetItemsChanged();
  }
  void Term() {
    VX_ASSERT(!IsNotifying());
    m_aItems.Term();
  }
  bool IsEmpty() const { return m_aItems.IsEmpty(); }
  VxUInt32 Length() const { return m_aItems.Length(); }
  bool Exists(T in_pTarget) const { return Find(in_pTarget) >= 0; }
  T operator[](VxUInt32 i) const { return m_aItems[i].pTarget; }
  bool IsNotifying() const { return m_uNotifyDepth > 0; }
  void SetItemsChanged() { m_bItemsChanged = IsNotifying() ? 1 : 0; }

  // Whether the owner, which wants (or not) to be destroyed, may be destroyed now: a request
  // made while notifying is deferred to the owner's next call.
  bool DestroyIf(bool in_bDestroy) {
    if (in_bDestroy) {
      if (IsNotifying()) {
        m_bDestroyPending = 1;
        return false;
      }
      return true;
    }
    return m_bDestroyPending && !IsNotifying();
  }

  // Calls the functor once with every target present when the pass began and still present.
  template <class TFunc>
  void NotifyAll(TFunc in_func) {
    m_uCurrentStamp = (VxUInt8)(m_uCurrentStamp + 1);
    ++m_uNotifyDepth;
    DispatchCallbacks(in_func);
    --m_uNotifyDepth;
  }
  template <class TFunc>
  void DispatchCallbacks(TFunc& in_func) {
    for (;;) {
      for (VxUInt32 i = 0; i < m_aItems.Length(); ++i) {
        Item& item = m_aItems.Data()[i];  // in range: the length is read again after every call
        if (item.uStamp != m_uCurrentStamp) {
          item.uStamp = m_uCurrentStamp;
          in_func(item.pTarget);
        }
        if (m_bItemsChanged || m_bDestroyPending) break;
      }
      if (m_bDestroyPending || !m_bItemsChanged) return;
      m_bItemsChanged = 0;
    }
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
      io_dst.Add(item);  // a failed add drops the target all the same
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
      io_dst.Add(item);
      m_aItems.RemoveLast();
    }
    SetItemsChanged();
    io_dst.SetItemsChanged();
  }

 private:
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
};

class VxGameSyncTargetArray {
 public:
  typedef VxNotificationSafeArray<IVxGameSyncTarget*> Array;

  void NotifyValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old, const VxGSValue& in_new) {
    m_array.NotifyAll([&](IVxGameSyncTarget* p) { p->OnGameSyncValueChanged(in_id, in_key, in_old, in_new); });
  }
  // Moves into dst every target whose own key falls inside the narrower scope in_key.
  void MoveMatchingTargetsTo(const VxRTPCKey& in_key, VxGameSyncTargetArray& io_dst) {
    MoveMatchingTargets(in_key, *this, io_dst);
  }
  static void MoveMatchingTargets(VxRTPCKey in_key, VxGameSyncTargetArray& io_src, VxGameSyncTargetArray& io_dst) {
    io_src.m_array.MoveIf(io_dst.m_array,
                          [&in_key](IVxGameSyncTarget* p) { return p->GetGameSyncTargetRtpcKey().MatchValidFields(in_key); });
  }

  VXRESULT Add(IVxGameSyncTarget* in_p) { return m_array.Add(in_p); }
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
