// The container play history a play request carries: the playlist position each container level
// chose, outermost first, and which levels play in continuous mode. Notifications carry the
// positions to the monitor as a VxCntrHistArray. Plain data; no allocation.
#pragma once

#include "base/VxAssert.h"
#include "base/VxTypes.h"

// 68 bytes, the form monitoring notifications carry: the number of levels pushed (it keeps
// counting past 32) and the first 32 positions.
struct VxCntrHistArray {
  static constexpr VxUInt32 kMaxLevels = 32;
  VxCntrHistArray() : uiArraySize(0) {
    for (VxUInt32 i = 0; i < kMaxLevels; ++i) aCntrHist[i] = 0;
  }
  void Init() { uiArraySize = 0; }
  VxUInt32 uiArraySize;
  VxUInt16 aCntrHist[kMaxLevels];
};

struct PlayHistory {
  PlayHistory() : uContinuousFlags(0) {}
  // Size 0; the continuous flags are left as they are.
  void Init() { HistArray.Init(); }
  // Pushes one level; past 32 levels only the count grows.
  void Add(VxUInt16 in_uPosition, bool in_bIsContinuous) {
    const VxUInt32 uSize = HistArray.uiArraySize;
    if (uSize < VxCntrHistArray::kMaxLevels) {
      if (in_bIsContinuous)
        uContinuousFlags |= 1u << uSize;
      else
        uContinuousFlags &= ~(1u << uSize);
      HistArray.aCntrHist[uSize] = in_uPosition;
    }
    ++HistArray.uiArraySize;
  }
  void RemoveLast() {
    VX_ASSERT(HistArray.uiArraySize > 0);
    if (HistArray.uiArraySize) --HistArray.uiArraySize;
  }
  VxUInt32 Size() const { return HistArray.uiArraySize; }
  bool IsContinuous(VxUInt32 in_uLevel) const {
    return in_uLevel < VxCntrHistArray::kMaxLevels && (uContinuousFlags & (1u << in_uLevel)) != 0;
  }
  // The last level's position; 0 when empty or beyond 32 levels.
  VxUInt16 Last() const {
    const VxUInt32 u = HistArray.uiArraySize;
    return u && u <= VxCntrHistArray::kMaxLevels ? HistArray.aCntrHist[u - 1] : 0;
  }
  void SetLast(VxUInt16 in_uPosition) {
    const VxUInt32 u = HistArray.uiArraySize;
    if (u && u <= VxCntrHistArray::kMaxLevels) HistArray.aCntrHist[u - 1] = in_uPosition;
  }

  VxCntrHistArray HistArray;
  VxUInt32 uContinuousFlags;  // bit i: level i plays in continuous mode
};
