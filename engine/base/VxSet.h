// VxSet: a sorted array whose items are their own keys, with the sorted-set operations VxUnion
// and VxIntersection (both operands sorted by the set's compare policy).
#pragma once

#include "base/VxSortedKeyArray.h"

template <class T, class TAlloc = VxArrayAllocatorNoAlign<VxMemID_Object>, class TGrowBy = VxGrowByPolicy_Proportional,
          class TMovePolicy = VxAssignmentMovePolicy<T>, class TComparePolicy = VxDefaultCompareArrayPolicy<T>>
class VxSet : public VxSortedKeyArray<T, T, TAlloc, VxSetKeyPolicy<T>, TGrowBy, TMovePolicy, TComparePolicy> {};

// Walks two sets in step and calls in_onCommon(i, j) for each item present in both, i its index
// in in_rA and j in in_rB, in order. Neither allocates nor locks.
template <class TSet, class TOnCommon>
void VxSetForEachCommon(const TSet& in_rA, const TSet& in_rB, TOnCommon in_onCommon) {
  typedef typename TSet::ComparePolicy Cmp;
  typedef typename TSet::KeyPolicy Key;
  const VxUInt32 uLenA = in_rA.Length();
  const VxUInt32 uLenB = in_rB.Length();
  for (VxUInt32 i = 0, j = 0; i < uLenA && j < uLenB;) {
    if (Cmp::Lesser(Key::Key(in_rA[i]), Key::Key(in_rB[j]))) {
      ++i;
    } else if (Cmp::Lesser(Key::Key(in_rB[j]), Key::Key(in_rA[i]))) {
      ++j;
    } else {
      in_onCommon(i, j);
      ++i;
      ++j;
    }
  }
}

// io_rA becomes the union of both sets (one copy of each item present in both). Allocates the
// result once (memory-manager heap lock); false when it cannot, and io_rA is then unchanged.
template <class TSet>
bool VxUnion(TSet& io_rA, const TSet& in_rB) {
  typedef typename TSet::ComparePolicy Cmp;
  typedef typename TSet::KeyPolicy Key;
  const VxUInt32 uLenA = io_rA.Length();
  const VxUInt32 uLenB = in_rB.Length();

  VxUInt32 uCommon = 0;
  VxSetForEachCommon(io_rA, in_rB, [&uCommon](VxUInt32, VxUInt32) { ++uCommon; });
  const VxUInt32 uLenResult = uLenA + uLenB - uCommon;
  if (uLenResult == uLenA) return true;  // b adds nothing

  TSet result;
  if (!result.Resize(uLenResult)) {
    result.Term();
    return false;
  }
  VxUInt32 i = 0, j = 0, k = 0;
  while (i < uLenA && j < uLenB) {
    if (Cmp::Lesser(Key::Key(io_rA[i]), Key::Key(in_rB[j]))) {
      result[k++] = io_rA[i++];
    } else if (Cmp::Lesser(Key::Key(in_rB[j]), Key::Key(io_rA[i]))) {
      result[k++] = in_rB[j++];
    } else {
      result[k++] = io_rA[i++];
      ++j;
    }
  }
  while (i < uLenA) result[k++] = io_rA[i++];
  while (j < uLenB) result[k++] = in_rB[j++];
  io_rA.Transfer(result);
  return true;
}

// io_rA keeps, in order, only its items that are also in in_rB. Neither allocates nor locks.
template <class TSet>
void VxIntersection(TSet& io_rA, const TSet& in_rB) {
  VxUInt32 uKept = 0;
  // The walk reads io_rA only ahead of uKept, so compacting in place is safe.
  VxSetForEachCommon(io_rA, in_rB, [&io_rA, &uKept](VxUInt32 i, VxUInt32) {
    if (uKept != i) io_rA[uKept] = io_rA[i];
    ++uKept;
  });
  io_rA.Resize(uKept);  // shrinking: never allocates
}
