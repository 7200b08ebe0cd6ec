// The RTPC key tree: one value per scope key, found again exactly or by best match, widening the
// key field by field. Every level is a sorted array of children searched by bisection; the level
// types are fixed at compile time (VxRTPCKeyTreeNode<L>, the leaf at the playback-instance level).
//
// No lock, no atomic: callers hold the engine's global lock. Set may allocate (memory-manager
// heap lock); FindExact, FindBestMatch, ForEach and ForEachMatching never allocate; removals only
// free. A visitor of a walk may change the values it receives but must not add or remove keys.
#pragma once

#include <utility>

#include "base/VxArray.h"
#include "base/VxAssert.h"
#include "base/VxSortedKeyArray.h"
#include "gamesync/VxRTPCKey.h"

struct VxEmptyStruct {};

// The value of one scope: the value, then whether it is set. The value is never destroyed by the
// tree (values are trivially copyable).
template <class T>
struct VxRTPCKeyTreeNodeValue_TriviallyCopyable {
  T value{};
  bool bSet = false;
  bool IsSet() const { return bSet; }
  T* Get() { return bSet ? &value : nullptr; }
  T& GetRef() { return value; }
  T* Set(bool& out_bWasSet) {
    out_bWasSet = bSet;
    if (!bSet) value = T();
    bSet = true;
    return &value;
  }
  bool Unset() {
    const bool b = bSet;
    bSet = false;
    return b;
  }
};

// Nodes relocate as raw bytes when an array grows; shifting inside an array assigns the key and
// the value and takes the child array's storage over.
template <class N>
struct VxRTPCKeyTreeMovePolicy {
  static constexpr bool kIsTrivial = true;
  static void Move(N& out_dest, N& in_src) { out_dest.MoveFrom(in_src); }
};

template <int L, class T>
class VxRTPCKeyTreeNode;

template <int L, class T>
struct VxRTPCKeyTreeNodeKey {
  typedef typename VxRTPCKeyLevel<L - 1>::Field Type;
};
template <class T>
struct VxRTPCKeyTreeNodeKey<0, T> {
  typedef VxEmptyStruct Type;
};

// The leaf: the MIDI-note level, whose items are keyed by playback instance.
template <class T>
class VxRTPCKeyTreeNode<5, T> {
 public:
  typedef CVxPBI* ItemKey;
  struct LeafValueType {
    CVxPBI* key = nullptr;
    T value{};
  };
  typedef VxSortedKeyArray<CVxPBI*, LeafValueType, VxArrayAllocatorNoAlign<VxMemID_Object>,
                           VxMapStructKeyPolicy<CVxPBI*, LeafValueType>, VxGrowByPolicy_Proportional,
                           VxAssignmentMovePolicy<LeafValueType>>
      ItemArray;

  VxRTPCKeyTreeNode() {}
  ~VxRTPCKeyTreeNode() { VX_ASSERT(m_items.IsEmpty()); }
  VxRTPCKeyTreeNode(const VxRTPCKeyTreeNode&) = delete;
  VxRTPCKeyTreeNode& operator=(const VxRTPCKeyTreeNode&) = delete;

  void MoveFrom(VxRTPCKeyTreeNode& in_src) {
    key = in_src.key;
    m_value = in_src.m_value;
    m_items.Transfer(in_src.m_items);
  }

  T* Set(const VxRTPCKey& in_key, bool& out_bExisted, T** io_ppBroader) {
    if (!in_key.PBI()) return m_value.Set(out_bExisted);
    if (io_ppBroader && m_value.IsSet()) *io_ppBroader = &m_value.value;
    out_bExisted = false;
    LeafValueType* pItem = m_items.Set(in_key.PBI(), out_bExisted);
    if (!pItem) {
      out_bExisted = false;
      return nullptr;
    }
    return &pItem->value;
  }

  T* FindExact(const VxRTPCKey& in_key, T** io_ppBroader, bool* out_pbNarrower) {
    if (in_key.PBI()) {
      if (io_ppBroader && m_value.IsSet()) *io_ppBroader = &m_value.value;
      if (out_pbNarrower) *out_pbNarrower = false;
      LeafValueType* pItem = m_items.Exists(in_key.PBI());
      return pItem ? &pItem->value : nullptr;
    }
    if (out_pbNarrower) *out_pbNarrower = !m_items.IsEmpty();
    return m_value.Get();
  }

  T* FindBestMatch(VxRTPCKey& io_key) {
    if (io_key.PBI()) {
      LeafValueType* pItem = m_items.Exists(io_key.PBI());
      if (pItem) return &pItem->value;
    }
    io_key.PBI() = nullptr;
    return m_value.Get();
  }

  template <class TPred>
  bool UnsetIf(TPred& in_pred, const VxRTPCKey& in_key) {
    if (in_key.PBI()) {
      bool bFound;
      const VxUInt32 i = m_items.BinarySearchIndex(in_key.PBI(), bFound);
      if (!bFound || !in_pred(m_items[i].value)) return false;
      m_items.Erase(i);
      if (m_items.IsEmpty()) m_items.Term();
      return true;
    }
    if (!m_value.IsSet() || !in_pred(m_value.value)) return false;
    m_value.Unset();
    return true;
  }

  template <class TPred>
  bool UnsetMatchingIf(TPred& in_pred, const VxRTPCKey& in_pattern, VxRTPCKey& io_path) {
    if (m_value.IsSet() && in_pred(m_value.value, (const VxRTPCKey&)io_path)) m_value.Unset();
    if (in_pattern.PBI()) {
      bool bFound;
      const VxUInt32 i = m_items.BinarySearchIndex(in_pattern.PBI(), bFound);
      if (bFound) {
        io_path.PBI() = m_items[i].key;
        if (in_pred(m_items[i].value, (const VxRTPCKey&)io_path)) m_items.Erase(i);
      }
    } else {
      for (VxUInt32 i = m_items.Length(); i-- > 0;) {
        io_path.PBI() = m_items[i].key;
        if (in_pred(m_items[i].value, (const VxRTPCKey&)io_path)) m_items.Erase(i);
      }
    }
    if (m_items.IsEmpty()) m_items.Term();
    io_path.PBI() = nullptr;
    return IsEmpty();
  }

  template <class TVisitor>
  void ForEach(TVisitor& in_visitor, VxRTPCKey& io_path) {
    if (m_value.IsSet()) in_visitor(m_value.value, (const VxRTPCKey&)io_path);
    for (VxUInt32 i = 0; i < m_items.Length(); ++i) {
      io_path.PBI() = m_items[i].key;
      in_visitor(m_items[i].value, (const VxRTPCKey&)io_path);
    }
    io_path.PBI() = nullptr;
  }

  template <class TVisitor>
  void ForEachMatching(TVisitor& in_visitor, const VxRTPCKey& in_pattern, VxRTPCKey& io_path) {
    if (m_value.IsSet()) in_visitor(m_value.value, (const VxRTPCKey&)io_path);
    if (in_pattern.PBI()) {
      LeafValueType* pItem = m_items.Exists(in_pattern.PBI());
      if (pItem) {
        io_path.PBI() = pItem->key;
        in_visitor(pItem->value, (const VxRTPCKey&)io_path);
      }
    } else {
      for (VxUInt32 i = 0; i < m_items.Length(); ++i) {
        io_path.PBI() = m_items[i].key;
        in_visitor(m_items[i].value, (const VxRTPCKey&)io_path);
      }
    }
    io_path.PBI() = nullptr;
  }

  bool IsEmpty() const { return !m_value.IsSet() && m_items.IsEmpty(); }
  void Term() {
    m_value.Unset();
    m_items.Term();
  }

  typename VxRTPCKeyTreeNodeKey<5, T>::Type key{};

 private:
  VxRTPCKeyTreeNodeValue_TriviallyCopyable<T> m_value;
  ItemArray m_items;
};

// A node of levels 0 (the root, global scope) to 4; its children are keyed by field L.
template <int L, class T>
class VxRTPCKeyTreeNode {
 public:
  typedef VxRTPCKeyLevel<L> Level;
  typedef typename Level::Field ChildKey;
  typedef VxRTPCKeyTreeNode<L + 1, T> Child;
  typedef VxSortedKeyArray<ChildKey, Child, VxArrayAllocatorNoAlign<VxMemID_Object>, VxMapStructKeyPolicy<ChildKey, Child>,
                           VxGrowByPolicy_Proportional, VxRTPCKeyTreeMovePolicy<Child>>
      ChildArray;

  VxRTPCKeyTreeNode() {}
  ~VxRTPCKeyTreeNode() { VX_ASSERT(m_children.IsEmpty()); }
  VxRTPCKeyTreeNode(const VxRTPCKeyTreeNode&) = delete;
  VxRTPCKeyTreeNode& operator=(const VxRTPCKeyTreeNode&) = delete;

  void MoveFrom(VxRTPCKeyTreeNode& in_src) {
    key = in_src.key;
    m_value = in_src.m_value;
    m_children.Transfer(in_src.m_children);
  }

  T* Set(const VxRTPCKey& in_key, bool& out_bExisted, T** io_ppBroader) {
    if (!VxAnyFieldValidFrom<L>(in_key)) return m_value.Set(out_bExisted);
    if (io_ppBroader && m_value.IsSet()) *io_ppBroader = &m_value.value;
    bool bFound;
    Child* pChild = m_children.Set(Level::Get(in_key), bFound);
    if (!pChild) {
      out_bExisted = false;
      return nullptr;
    }
    return pChild->Set(in_key, out_bExisted, io_ppBroader);
  }

  T* FindExact(const VxRTPCKey& in_key, T** io_ppBroader, bool* out_pbNarrower) {
    if (VxAnyFieldValidFrom<L>(in_key)) {
      if (io_ppBroader && m_value.IsSet()) *io_ppBroader = &m_value.value;
      Child* pChild = m_children.Exists(Level::Get(in_key));
      return pChild ? pChild->FindExact(in_key, io_ppBroader, out_pbNarrower) : nullptr;
    }
    if (out_pbNarrower) *out_pbNarrower = !m_children.IsEmpty();
    return m_value.Get();
  }

  // Descends one path: the exact child, else the wildcard child; never backtracks.
  T* FindBestMatch(VxRTPCKey& io_key) {
    if (VxAnyFieldValidFrom<L>(io_key)) {
      ChildKey& field = Level::Get(io_key);
      Child* pChild = m_children.Exists(field);
      if (!pChild && field != Level::Invalid()) {
        field = Level::Invalid();
        pChild = m_children.Exists(field);
      }
      if (pChild) {
        T* pFound = pChild->FindBestMatch(io_key);
        if (pFound) return pFound;
      }
    }
    VxInvalidateFieldsFrom(io_key, L);
    return m_value.Get();
  }

  template <class TPred>
  bool UnsetIf(TPred& in_pred, const VxRTPCKey& in_key) {
    if (VxAnyFieldValidFrom<L>(in_key)) {
      bool bFound;
      const VxUInt32 i = m_children.BinarySearchIndex(Level::Get(in_key), bFound);
      if (!bFound) return false;
      const bool bRemoved = m_children[i].UnsetIf(in_pred, in_key);
      if (m_children[i].IsEmpty()) {
        m_children[i].Term();
        m_children.Erase(i);
        if (m_children.IsEmpty()) m_children.Term();
      }
      return bRemoved;
    }
    if (!m_value.IsSet() || !in_pred(m_value.value)) return false;
    m_value.Unset();
    return true;
  }

  template <class TPred>
  bool UnsetMatchingIf(TPred& in_pred, const VxRTPCKey& in_pattern, VxRTPCKey& io_path) {
    const ChildKey patternField = Level::Get(in_pattern);
    if (patternField != Level::Invalid()) {
      bool bFound;
      const VxUInt32 i = m_children.BinarySearchIndex(patternField, bFound);
      if (bFound) VisitForUnset(i, in_pred, in_pattern, io_path);
    } else {
      for (VxUInt32 i = m_children.Length(); i-- > 0;) VisitForUnset(i, in_pred, in_pattern, io_path);
    }
    Level::Get(io_path) = Level::Invalid();
    if (!VxAnyFieldValidFrom<L>(in_pattern) && m_value.IsSet() && in_pred(m_value.value, (const VxRTPCKey&)io_path))
      m_value.Unset();
    if (m_children.IsEmpty()) m_children.Term();
    return IsEmpty();
  }

  template <class TVisitor>
  void ForEach(TVisitor& in_visitor, VxRTPCKey& io_path) {
    if (m_value.IsSet()) in_visitor(m_value.value, (const VxRTPCKey&)io_path);
    for (VxUInt32 i = 0; i < m_children.Length(); ++i) {
      Level::Get(io_path) = m_children[i].key;
      m_children[i].ForEach(in_visitor, io_path);
    }
    Level::Get(io_path) = Level::Invalid();
  }

  template <class TVisitor>
  void ForEachMatching(TVisitor& in_visitor, const VxRTPCKey& in_pattern, VxRTPCKey& io_path) {
    if (!VxAnyFieldValidFrom<L>(in_pattern) && m_value.IsSet()) in_visitor(m_value.value, (const VxRTPCKey&)io_path);
    const ChildKey patternField = Level::Get(in_pattern);
    if (patternField != Level::Invalid()) {
      Child* pChild = m_children.Exists(patternField);
      if (pChild) {
        Level::Get(io_path) = pChild->key;
        pChild->ForEachMatching(in_visitor, in_pattern, io_path);
      }
    } else {
      for (VxUInt32 i = 0; i < m_children.Length(); ++i) {
        Level::Get(io_path) = m_children[i].key;
        m_children[i].ForEachMatching(in_visitor, in_pattern, io_path);
      }
    }
    Level::Get(io_path) = Level::Invalid();
  }

  bool IsEmpty() const { return !m_value.IsSet() && m_children.IsEmpty(); }
  void Term() {
    for (VxUInt32 i = m_children.Length(); i-- > 0;) m_children[i].Term();
    m_children.Term();
    m_value.Unset();
  }
  VxUInt32 NumChildren() const { return m_children.Length(); }

  typename VxRTPCKeyTreeNodeKey<L, T>::Type key{};

 private:
  template <class TPred>
  void VisitForUnset(VxUInt32 in_i, TPred& in_pred, const VxRTPCKey& in_pattern, VxRTPCKey& io_path) {
    Level::Get(io_path) = m_children[in_i].key;
    if (m_children[in_i].UnsetMatchingIf(in_pred, in_pattern, io_path)) {
      m_children[in_i].Term();
      m_children.Erase(in_i);
    }
  }

  VxRTPCKeyTreeNodeValue_TriviallyCopyable<T> m_value;
  ChildArray m_children;
};

// The tree of values kept in its own nodes.
template <class T>
class VxRTPCKeyTree {
 public:
  ~VxRTPCKeyTree() { VX_ASSERT(m_root.IsEmpty()); }

  // The value that now stands for the key (value-initialised when new), or null when memory ran
  // out. io_ppBroader (start it at null) receives the deepest broader value on the key's path.
  T* Set(const VxRTPCKey& in_key, bool& out_bExisted, T** io_ppBroader = nullptr) {
    out_bExisted = false;
    return m_root.Set(in_key, out_bExisted, io_ppBroader);
  }
  T* FindExact(const VxRTPCKey& in_key, T** io_ppBroader = nullptr, bool* out_pbNarrower = nullptr) {
    return m_root.FindExact(in_key, io_ppBroader, out_pbNarrower);
  }
  // The best-matching value; the key is rewritten to that value's key (global when null).
  T* FindBestMatch(VxRTPCKey& io_key) { return m_root.FindBestMatch(io_key); }
  bool Unset(const VxRTPCKey& in_key) {
    auto always = [](T&) { return true; };
    return m_root.UnsetIf(always, in_key);
  }
  template <class TPred>
  bool UnsetIf(TPred in_pred, const VxRTPCKey& in_key) {
    return m_root.UnsetIf(in_pred, in_key);
  }
  // Offers the predicate (value, key) every value whose key matches the pattern (and the
  // note-level value of every leaf reached); removes those it accepts.
  template <class TPred>
  void UnsetMatchingIf(TPred in_pred, const VxRTPCKey& in_pattern) {
    VxRTPCKey path;
    m_root.UnsetMatchingIf(in_pred, in_pattern, path);
  }
  template <class TVisitor>
  void ForEach(TVisitor in_visitor) {
    VxRTPCKey path;
    m_root.ForEach(in_visitor, path);
  }
  template <class TVisitor>
  void ForEachMatching(TVisitor in_visitor, const VxRTPCKey& in_pattern) {
    VxRTPCKey path;
    m_root.ForEachMatching(in_visitor, in_pattern, path);
  }
  bool IsEmpty() const { return m_root.IsEmpty(); }
  void Term() { m_root.Term(); }
  const VxRTPCKeyTreeNode<0, T>& Root() const { return m_root; }

 private:
  VxRTPCKeyTreeNode<0, T> m_root;
};

// Items that relocate as raw bytes and shift by move assignment.
template <class T>
struct VxTrivialStdMovePolicy {
  static constexpr bool kIsTrivial = true;
  static void Move(T& out_dest, T& in_src) { out_dest = std::move(in_src); }
};

// Items in slots that are reused last freed, first reused; indices stay while an item lives.
// The item type exposes GetNextFree() (a 16-bit link, meaningless while the slot is used) and a
// Term() that accepts a second call.
template <class TItem, class TIndex = VxUInt16>
class VxSparseIndexArray {
 public:
  static constexpr TIndex GetInvalidIndex() { return (TIndex)~(TIndex)0; }

  ~VxSparseIndexArray() { VX_ASSERT(m_items.IsEmpty()); }

  // A slot ready for use, or the invalid index when storage cannot grow or every index is used.
  // A reused slot is not constructed again. May allocate.
  TIndex Create() {
    if (m_firstFree == GetInvalidIndex()) {
      if (m_items.Length() >= (VxUInt32)GetInvalidIndex()) return GetInvalidIndex();
      if (!m_items.AddLast()) return GetInvalidIndex();
      return (TIndex)(m_items.Length() - 1);
    }
    const TIndex index = m_firstFree;
    m_firstFree = m_items[index].GetNextFree();
    m_items[index].GetNextFree() = GetInvalidIndex();
    return index;
  }
  void Destroy(TIndex in_index) {
    m_items[in_index].Term();
    m_items[in_index].GetNextFree() = m_firstFree;
    m_firstFree = in_index;
  }
  TItem& operator[](TIndex in_index) { return m_items[in_index]; }
  VxUInt32 NumSlots() const { return m_items.Length(); }
  void Term() {
    for (VxUInt32 i = 0; i < m_items.Length(); ++i) m_items[i].Term();
    m_items.Term();
    m_firstFree = GetInvalidIndex();
  }

 private:
  VxArray<TItem, const TItem&, VxArrayAllocatorNoAlign<VxMemID_Object>, VxGrowByPolicy_Proportional,
          VxTrivialStdMovePolicy<TItem>>
      m_items;
  TIndex m_firstFree = GetInvalidIndex();
};

// The tree of indices into one contiguous array of items.
template <class TItem, class TIndex = VxUInt16>
class VxRTPCKeyIndexTree {
 public:
  typedef VxSparseIndexArray<TItem, TIndex> Values;

  // The item that stands for the key, or null when nothing could be stored (the key is then
  // absent). A new item is as Create left it: the caller initialises it. Item pointers hold only
  // until the next Set.
  TItem* Set(const VxRTPCKey& in_key, bool& out_bExisted, TItem** out_ppBroader) {
    TIndex* pBroader = nullptr;
    TIndex* pSlot = m_tree.Set(in_key, out_bExisted, &pBroader);
    if (!pSlot) return nullptr;
    TItem* pItem;
    if (out_bExisted) {
      pItem = &m_values[*pSlot];
    } else {
      const TIndex index = m_values.Create();
      if (index == Values::GetInvalidIndex()) {
        const bool bWasUnset = m_tree.Unset(in_key);
        VX_ASSERT(bWasUnset);
        (void)bWasUnset;
        return nullptr;
      }
      *pSlot = index;
      pItem = &m_values[index];
    }
    if (pBroader && out_ppBroader) *out_ppBroader = &m_values[*pBroader];
    return pItem;
  }
  TItem* FindExact(const VxRTPCKey& in_key, TItem** out_ppBroader) {
    TIndex* pBroader = nullptr;
    TIndex* pFound = m_tree.FindExact(in_key, &pBroader, nullptr);
    if (pBroader && out_ppBroader) *out_ppBroader = &m_values[*pBroader];
    return pFound ? &m_values[*pFound] : nullptr;
  }
  TItem* FindBestMatch(VxRTPCKey& io_key) {
    TIndex* pFound = m_tree.FindBestMatch(io_key);
    return pFound ? &m_values[*pFound] : nullptr;
  }
  bool Unset(const VxRTPCKey& in_key) {
    return m_tree.UnsetIf(
        [this](TIndex& in_index) {
          m_values.Destroy(in_index);
          return true;
        },
        in_key);
  }
  // Removes every value whose key matches the pattern and names a game object.
  void UnsetMatchingIfNotGlobal(const VxRTPCKey& in_pattern) {
    m_tree.UnsetMatchingIf(
        [this](TIndex& in_index, const VxRTPCKey& in_path) {
          if (!in_path.GameObj()) return false;
          m_values.Destroy(in_index);
          return true;
        },
        in_pattern);
  }
  template <class TVisitor>
  void ForEach(TVisitor in_visitor) {
    m_tree.ForEach([this, &in_visitor](TIndex& in_index, const VxRTPCKey& in_key) { in_visitor(m_values[in_index], in_key); });
  }
  bool IsEmpty() const { return m_tree.IsEmpty(); }
  void Term() {
    m_tree.Term();
    m_values.Term();
  }
  Values& GetValues() { return m_values; }

 private:
  Values m_values;
  VxRTPCKeyTree<TIndex> m_tree;
};
