// VxSet: a sorted array whose items are their own keys, with the sorted-set operations VxUnion
// and VxIntersection (both operands sorted by the set's compare policy).
#pragma once

#include "base/VxSortedKeyArray.h"

template <class T, class TAlloc = VxArrayAllocatorNoAlign<VxMemID_Object>, class TGrowBy = VxGrowByPolicy_Proportional,
          class TMovePolicy = VxAssignmentMovePolicy<T>, class TComparePolicy = VxDefaultCompareArrayPolicy<T>>
class VxSet : public VxSortedKeyArray<T, T, TAlloc, VxSetKeyPolicy<T>, TGrowBy, TMovePolicy, TComparePolicy> {};

// io_rA becomes the union of both sets (one copy of each item present in both). Allocates the
// result once (memory-manager heap lock); false when it cannot, and io_rA is then unchanged.
template <class TSet>
bool VxUnion(TSet& io_rA, const TSet& in_rB) {
  typedef typename TSet::ComparePolicy Cmp;
  typedef typename TSet::KeyPolicy Key;
  const VxUInt32 uLenA = io_rA.Length();
  const VxUInt32 uLenB = in_rB.Length();

  VxUInt32 uCommon = 0;
  for (VxUInt32 i = 0, j = 0; i < uLenA && j < uLenB;) {
    if (Cmp::Lesser(Key::Key(io_rA[i]), Key::Key(in_rB[j]))) {
      ++i;
    } else if (Cmp::Lesser(Key::Key(in_rB[j]), Key::Key(io_rA[i]))) {
      ++j;
    } else {
      ++uCommon;
      ++i;
      ++j;
    }
  }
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
  typedef typename TSet::ComparePolicy Cmp;
  typedef typename TSet::KeyPolicy Key;
  const VxUInt32 uLenA = io_rA.Length();
  const VxUInt32 uLenB = in_rB.Length();
  VxUInt32 uKept = 0;
  for (VxUInt32 i = 0, j = 0; i < uLenA && j < uLenB;) {
    if (Cmp::Lesser(Key::Key(io_rA[i]), Key::Key(in_rB[j]))) {
      ++i;
    } else if (Cmp::Lesser(Key::Key(in_rB[j]), Key::Key(io_rA[i]))) {
      ++j;
    } else {
      if (uKept != i) io_rA[uKept] = io_rA[i];
      ++uKept;
      ++i;
      ++j;
    }
  }
  io_rA.Resize(uKept);  // shrinking: never allocates
}
