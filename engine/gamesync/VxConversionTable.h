// CVxConversionTable: the one curve evaluator of the engine. A piecewise curve over graph points
// with per-segment coefficients computed once per Set, a binary search of the segment, and an
// output scaling applied after interpolation.
//
// Set, Clone allocate (category 0). Convert neither allocates, locks nor writes: one table may be
// converted from any number of threads at once (voices analysed side by side read the same
// curves), as long as none sets it meanwhile.
#pragma once

#include <utility>

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gamesync/VxRTPCKey.h"

// One point of a curve, 12 bytes in memory and in banks: its input, its output before scaling,
// and the shape of the segment that starts at it. Switch-valued curves carry switch IDs in To.
template <class T>
struct VxGraphPointBase {
  VxReal32 From;
  T To;
  VxInt32 Interp;  // VxCurveInterpolation
  bool operator==(const VxGraphPointBase& o) const { return From == o.From && To == o.To && Interp == o.Interp; }
};
typedef VxGraphPointBase<VxReal32> VxRTPCGraphPoint;
static_assert(sizeof(VxRTPCGraphPoint) == 12, "graph points are 12 bytes");

enum VxCurveScaling : VxUInt8 {
  VxCurveScaling_None = 0,
  VxCurveScaling_dB = 2,
  VxCurveScaling_Log = 3,
  VxCurveScaling_dBToLin = 4
};

namespace VxInterpolation {
// A segment of a prescaled shape: u is the scaled position in the segment, d its coefficient.
VxReal32 InterpolateNoCheck2(VxReal32 u, VxReal32 y0, VxReal32 y1, VxReal32 d, VxInt32 in_eShape);
}  // namespace VxInterpolation

class CVxConversionTable {
 public:
  CVxConversionTable() { Init(); }
  ~CVxConversionTable() { Unset(); }
  CVxConversionTable(const CVxConversionTable&) = delete;
  CVxConversionTable& operator=(const CVxConversionTable&) = delete;

  void Init();
  // VX_PartialSuccess for the curve already stored; VX_InvalidParameter for no points;
  // VX_InsufficientMemory (table empty); VX_Success. Allocates.
  VXRESULT Set(const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints, VxCurveScaling in_eScaling);
  void Unset();
  bool IsSameCurve(const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints, VxCurveScaling in_eScaling) const;
  // A volume curve made linear: no scaling becomes dB-to-linear, dB points (at most 0) move up by
  // 1. False, and the curve unchanged, for any other scaling or a dB point above 0 (a bank's).
  bool Linearize();
  VXRESULT Clone(const CVxConversionTable& in_src);
  // Exchanges the two curves (nothing is allocated).
  void Swap(CVxConversionTable& io_other) {
    std::swap(m_pArrayGraphPoints, io_other.m_pArrayGraphPoints);
    std::swap(m_ulArraySize, io_other.m_ulArraySize);
    std::swap(m_eScaling, io_other.m_eScaling);
  }

  // The curve's value at in_x; 0 when the table is empty. Below the first point the first value,
  // past the last the last; a NaN input takes the first value.
  VxReal32 Convert(VxReal32 in_x) const;
  VxGSValue Convert(const VxGSValue& in_x) const;
  void ApplyCurveScaling(VxReal32& io_value) const;
  void ApplyCurveScaling(VxGSValue& io_value) const;
  void GetLine(VxReal32& out_fSlope, VxReal32& out_fOffset) const;

  const VxRTPCGraphPoint& GetFirstPoint() const { return Points()[1]; }
  const VxRTPCGraphPoint& GetLastPoint() const { return Points()[m_ulArraySize - 2]; }
  const VxRTPCGraphPoint& Point(VxUInt32 i) const { return Points()[i + 1]; }
  VxUInt32 Size() const { return m_ulArraySize ? m_ulArraySize - 2 : 0; }
  VxCurveScaling Scaling() const { return (VxCurveScaling)m_eScaling; }
  bool IsInitialized() const { return m_pArrayGraphPoints != nullptr; }

 private:
  struct Coeffs {
    VxReal32 c0, c1;
  };
  VxRTPCGraphPoint* Points() const { return static_cast<VxRTPCGraphPoint*>(m_pArrayGraphPoints); }
  Coeffs* CoeffPairs() const { return reinterpret_cast<Coeffs*>(Points() + m_ulArraySize); }
  void ComputeCoefficients();
  VxUInt32 FindSegment(VxReal32 in_x) const;
  VxReal32 Evaluate(VxReal32 in_x) const;

  void* m_pArrayGraphPoints;  // owns: points, then their coefficient pairs
  VxUInt32 m_ulArraySize;     // authored points + 2 sentinels; 0 when empty
  VxUInt8 m_eScaling;
};
