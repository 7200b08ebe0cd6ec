/*
 * Stores a curve of points and evaluates it at an input. Set copies the points between two
 * sentinels and derives a pair of coefficients per segment; Evaluate finds the segment, turns the
 * input into a local position with the first coefficient, interpolates with the second, and
 * applies the curve's scaling last. Points and coefficients share one allocation, which Unset
 * frees. Whatever changes the points must run ComputeCoefficients again before the next
 * evaluation.
 */
#include "gamesync/VxConversionTable.h"

#include <cfloat>
#include <cstring>

#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "memory/VxMemoryMgr.h"

namespace {
constexpr VxReal32 kHalfPi = 1.5707964f;
constexpr VxReal32 kPi = 3.1415927f;
}  // namespace

// u is the position in the segment, already scaled to the range of the shape: 0 to 1 for the Log
// and Exp shapes, 0 to pi/2 for the sines, 0 to pi for the S-curves. d is the rise, halved for
// Exp1 and negated and halved for Log1, as ComputeCoefficients stores it.
VxReal32 VxInterpolation::InterpolateNoCheck2(VxReal32 u, VxReal32 y0, VxReal32 y1, VxReal32 d, VxInt32 in_eShape) {
  switch (in_eShape) {
    case VxCurveInterpolation_Log3:
      return y1 - d * (1.f - u) * (1.f - u) * (1.f - u);
    case VxCurveInterpolation_Sine: {
      VX_ASSERT(u >= -FLT_EPSILON && u <= kHalfPi + FLT_EPSILON);
      // Approximates sin(u) without a library call: at pi/4, s is 0.75 and the result 0.708 of the
      // rise, against a true sine of 0.707.
      const VxReal32 s = 1.2732395f * u - 0.4052847f * u * u;
      return y0 + d * (0.225f * s * s + 0.775f * s);
    }
    case VxCurveInterpolation_Log1:
      // With d = -dy/2, u = 1 gives (-2) * (-dy/2) = dy, the full rise; u = 0.5 already gives
      // 0.625 of it.
      return y0 + d * (u - 3.f) * u;
    case VxCurveInterpolation_InvSCurve: {
      // u * P(u * u) approximates sin(u) / 2. The second half of the curve mirrors the first
      // around the middle, so both meet at half the rise when u is pi/2.
      auto P = [](VxReal32 w) { return 0.4999983f + w * (-0.08332414f + w * (0.0041531627f + w * -9.181827e-5f)); };
      if (u <= kHalfPi) return y0 + d * u * P(u * u);
      const VxReal32 r = kPi - u;
      return y0 + d * (1.f - r * P(r * r));
    }
    case VxCurveInterpolation_SCurve: {
      const VxReal32 w = u * u;
      VxReal32 p = 0.00069670216f + w * (0.24767479f + w * (-0.01961384f + w * 0.00048483399f));
      // The polynomial reaches about 1.0007 at u = pi, which would overshoot the end point.
      if (p > 1.f) p = 1.f;
      return y0 + d * p;
    }
    case VxCurveInterpolation_Exp1:
      return y0 + d * (u + 1.f) * u;
    case VxCurveInterpolation_SineRecip: {
      const VxReal32 w = u * u;
      // Approximates cos(u), so the curve starts near y0 and reaches y1 at pi/2.
      const VxReal32 q = 0.9999933f + w * (-0.49991244f + w * (0.04148775f + w * -0.0012712094f));
      return y1 - d * q;
    }
    case VxCurveInterpolation_Exp3:
      return y0 + d * u * u * u;
    default:
      VX_ASSERT_MSG("Unsupported curve shape");
      return 0.f;
  }
}

// Frees nothing: on a table that still holds points the block would leak, so Unset frees it first.
void CVxConversionTable::Init() {
  m_pArrayGraphPoints = nullptr;
  m_ulArraySize = 0;
  m_eScaling = VxCurveScaling_None;
}

void CVxConversionTable::Unset() {
  if (m_pArrayGraphPoints) VX::MemoryMgr::Free(VxMemID_Object, m_pArrayGraphPoints);
  Init();
}

bool CVxConversionTable::IsSameCurve(const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints,
                                     VxCurveScaling in_eScaling) const {
  // The stored size counts the two sentinels, so authored point i sits at index i + 1. A curve
  // changed by Linearize has another scaling and no longer matches its source.
  if (!m_pArrayGraphPoints || !in_pPoints || m_eScaling != in_eScaling || m_ulArraySize != in_uNumPoints + 2) return false;
  for (VxUInt32 i = 0; i < in_uNumPoints; ++i)
    if (!(in_pPoints[i] == Points()[i + 1])) return false;
  return true;
}

// An unchanged curve keeps its block and gives VX_PartialSuccess. Any later failure leaves the
// table empty, since the old curve is already freed. in_pPoints must not point into this table's
// own block.
VXRESULT CVxConversionTable::Set(const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints, VxCurveScaling in_eScaling) {
  if (IsSameCurve(in_pPoints, in_uNumPoints, in_eScaling)) return VX_PartialSuccess;
  Unset();
  if (!in_pPoints || in_uNumPoints == 0 || in_uNumPoints > 0x0FFFFFFFu) return VX_InvalidParameter;
  // Every segment's shape must be one the evaluation knows: whoever gave the curve (a bank, a
  // live edit) is refused, with the reason.
  for (VxUInt32 i = 0; i < in_uNumPoints; ++i)
    if (in_pPoints[i].Interp < VxCurveInterpolation_Log3 || in_pPoints[i].Interp > VxCurveInterpolation_Constant)
      return VX::RefuseBankContent("A curve segment of a shape that does not exist, refused");
  const VxUInt32 uSize = in_uNumPoints + 2;
  m_pArrayGraphPoints = VX::MemoryMgr::Malloc(VxMemID_Object, (size_t)uSize * (sizeof(VxRTPCGraphPoint) + sizeof(Coeffs)));
  if (!m_pArrayGraphPoints) {
    m_ulArraySize = 0;
    return VX_InsufficientMemory;
  }
  m_ulArraySize = uSize;
  m_eScaling = in_eScaling;
  VxRTPCGraphPoint* p = Points();
  std::memcpy(p + 1, in_pPoints, in_uNumPoints * sizeof(VxRTPCGraphPoint));
  // The sentinels repeat the end values, so inputs outside the curve hold them. Points (0, -10)
  // and (1, 0) are stored as four entries with the outputs -10, -10, 0, 0.
  p[0].From = -FLT_MAX;
  p[0].To = in_pPoints[0].To;
  p[0].Interp = VxCurveInterpolation_Constant;
  p[uSize - 1].From = FLT_MAX;
  p[uSize - 1].To = in_pPoints[in_uNumPoints - 1].To;
  p[uSize - 1].Interp = VxCurveInterpolation_Constant;
  ComputeCoefficients();
  return VX_Success;
}

void CVxConversionTable::ComputeCoefficients() {
  VxRTPCGraphPoint* p = Points();
  Coeffs* c = CoeffPairs();
  for (VxUInt32 i = 0; i + 1 < m_ulArraySize; ++i) {
    const VxReal32 dx = p[i + 1].From - p[i].From;
    const VxReal32 dy = p[i + 1].To - p[i].To;
    // Two points with equal inputs make this infinite, but FindSegment takes the later point of a
    // step, so that segment is not evaluated.
    const VxReal32 inv = 1.f / dx;
    switch (p[i].Interp) {
      case VxCurveInterpolation_Constant: c[i] = {0.f, dy}; break;
      case VxCurveInterpolation_Linear: c[i] = {inv * dy, dy}; break;
      case VxCurveInterpolation_Sine:
      case VxCurveInterpolation_SineRecip: c[i] = {inv * kHalfPi, dy}; break;
      case VxCurveInterpolation_InvSCurve:
      case VxCurveInterpolation_SCurve: c[i] = {inv * kPi, dy}; break;
      case VxCurveInterpolation_Log1: c[i] = {inv, -dy / 2.f}; break;
      case VxCurveInterpolation_Exp1: c[i] = {inv, dy / 2.f}; break;
      default: c[i] = {inv, dy}; break;
    }
  }
  // The upper sentinel starts no segment; its pair is only given a defined value.
  c[m_ulArraySize - 1] = {0.f, 0.f};
}

// The segment of in_x: the last point at or below it among all but the upper sentinel (points
// are in rising order; equal inputs make a step, taken by the later point). The sentinels' inputs
// are -FLT_MAX and FLT_MAX, so -inf takes the lower sentinel and FLT_MAX and +inf the last
// authored point; a NaN compares below nothing and takes the lower sentinel too. Each halving
// keeps the segment inside [lo, lo + n): when the middle point lies above in_x the segment is
// before it, and lo + n - half is not below it.
VxUInt32 CVxConversionTable::FindSegment(VxReal32 in_x) const {
  const VxRTPCGraphPoint* p = Points();
  VxUInt32 lo = 0;
  for (VxUInt32 n = m_ulArraySize - 1; n > 1;) {
    // With inputs 0 and 1 between the sentinels and in_x = 0.25, n starts at 3: index 1 is taken,
    // index 2 is refused, and segment 1 is returned.
    const VxUInt32 half = n / 2;
    if (p[lo + half].From <= in_x) lo += half;
    n -= half;
  }
  return lo;
}

VxReal32 CVxConversionTable::Evaluate(VxReal32 in_x) const {
  VX_ASSERT(m_pArrayGraphPoints && m_ulArraySize);
  const VxRTPCGraphPoint* p = Points();
  const VxUInt32 i = FindSegment(in_x);
  const Coeffs& c = CoeffPairs()[i];
  const VxReal32 y0 = p[i].To;
  // For a linear segment c0 is the slope, so u is already the rise: from (0, -10) to (1, 0) at
  // 0.25, u is 2.5 and the result -7.5 before scaling.
  const VxReal32 u = (in_x - p[i].From) * c.c0;
  VxReal32 y;
  // Past the last point the curve holds its last value: the segment to the upper sentinel has no
  // rise, and +inf times its zero slope would be a NaN.
  if (p[i].Interp == VxCurveInterpolation_Constant || i + 2 == m_ulArraySize)
    y = y0;
  else if (p[i].Interp == VxCurveInterpolation_Linear)
    y = u + y0;
  else
    y = VxInterpolation::InterpolateNoCheck2(u, y0, p[i + 1].To, c.c1, p[i].Interp);
  ApplyCurveScaling(y);
  return y;
}

VxReal32 CVxConversionTable::Convert(VxReal32 in_x) const {
  if (!m_pArrayGraphPoints) return 0.f;
  return Evaluate(in_x);
}

VxGSValue CVxConversionTable::Convert(const VxGSValue& in_x) const {
  if (!m_pArrayGraphPoints) return VxGSValue();
  return VxGSValue(Evaluate(in_x.toFloat()));
}

void CVxConversionTable::ApplyCurveScaling(VxReal32& io_value) const {
  switch (m_eScaling) {
    case VxCurveScaling_None: return;
    case VxCurveScaling_dB: io_value = VxMath::ScalingFromLin_dB(io_value); return;
    case VxCurveScaling_Log: io_value = VxMath::ScalingFromLog(io_value); return;
    case VxCurveScaling_dBToLin: io_value = VxMath::dBToLin(io_value); return;
    default: VX_ASSERT_MSG("Unknown scaling mode!"); return;
  }
}

void CVxConversionTable::ApplyCurveScaling(VxGSValue& io_value) const {
  VxReal32 f = io_value.toFloat();
  ApplyCurveScaling(f);
  io_value = f;
}

// Call it at most once per curve: the dB case ends with no scaling, and a second call would treat
// the linear values as dB.
bool CVxConversionTable::Linearize() {
  if (m_eScaling == VxCurveScaling_None) {
    m_eScaling = VxCurveScaling_dBToLin;
    return true;
  }
  if (m_eScaling != VxCurveScaling_dB) return false;
  VxRTPCGraphPoint* p = Points();
  // All points are checked before one is changed, so a refusal leaves the curve intact. The
  // negated test also refuses a NaN.
  for (VxUInt32 i = 0; i < m_ulArraySize; ++i)
    if (!(p[i].To <= 0.0f)) return false;
  // An output of -0.5 becomes 0.5 and 0 becomes 1; the sentinels move along with the rest.
  for (VxUInt32 i = 0; i < m_ulArraySize; ++i) p[i].To += 1.f;
  m_eScaling = VxCurveScaling_None;
  if (m_ulArraySize) ComputeCoefficients();
  return true;
}

void CVxConversionTable::GetLine(VxReal32& out_fSlope, VxReal32& out_fOffset) const {
  VX_ASSERT(m_ulArraySize == 4);
  out_fSlope = 0.f;
  out_fOffset = 0.f;
  if (m_ulArraySize != 4) return;
  VxReal32 x1 = Point(0).From, g1 = Point(0).To, x2 = Point(1).From, g2 = Point(1).To;
  ApplyCurveScaling(g1);
  ApplyCurveScaling(g2);
  g1 = VxMath::dBToLin(g1);
  g2 = VxMath::dBToLin(g2);
  // Extends the line through both points to the inputs 0 and 1: the offset is its value at 0, the
  // slope the difference. Gains of 1 at 2 and 0.5 at 4 give an offset of 1.5 and a slope of -0.25.
  // The two inputs must differ.
  out_fOffset = g1 + (0.f - x1) / (x2 - x1) * (g2 - g1);
  out_fSlope = g1 + (1.f - x1) / (x2 - x1) * (g2 - g1) - out_fOffset;
}

// The block is copied with its coefficients, so nothing is recomputed. in_src must be another
// table, as this one is emptied first; it stays empty when memory runs out.
VXRESULT CVxConversionTable::Clone(const CVxConversionTable& in_src) {
  Unset();
  if (!in_src.m_pArrayGraphPoints) return VX_Success;
  const size_t uBytes = (size_t)in_src.m_ulArraySize * (sizeof(VxRTPCGraphPoint) + sizeof(Coeffs));
  m_pArrayGraphPoints = VX::MemoryMgr::Malloc(VxMemID_Object, uBytes);
  if (!m_pArrayGraphPoints) return VX_InsufficientMemory;
  std::memcpy(m_pArrayGraphPoints, in_src.m_pArrayGraphPoints, uBytes);
  m_ulArraySize = in_src.m_ulArraySize;
  m_eScaling = in_src.m_eScaling;
  return VX_Success;
}
