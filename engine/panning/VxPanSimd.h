// The panners' names for the four-lane layer (engine/dsp/VxSimd.h): its vectors, lane masks,
// division, square roots and estimates, plus a lane select on a comparison and the lane sum.
// Same back-end rule as VxSimd.h (VXSIMD_FORCE_SCALAR picks the scalar one). Inline; no
// allocation, no lock.
#pragma once

#include "dsp/VxSimd.h"

namespace VxPanSimd {
using V4 = VXSIMD::V4F32;
using M4 = VXSIMD::M4F32;
using VXSIMD::And;
using VXSIMD::AndNot;
using VXSIMD::Bits;
using VXSIMD::CmpGe;
using VXSIMD::CmpGt;
using VXSIMD::CmpLt;
using VXSIMD::Div;
using VXSIMD::Masked;
using VXSIMD::NoLanes;
using VXSIMD::Or;
using VXSIMD::RcpEst;
using VXSIMD::RSqrtEst;
using VXSIMD::Select;
using VXSIMD::Sqrt;

// Lanes of b where a < c, else lanes of d.
static VX_FORCEINLINE V4 SelectLt(V4 a, V4 c, V4 b, V4 d) { return Select(CmpLt(a, c), b, d); }
// The sum of the four lanes, in lane order.
static VX_FORCEINLINE VxReal32 HSum(V4 a) {
  alignas(16) VxReal32 v[4];
  VXSIMD::Store(v, a);
  return (v[0] + v[1]) + (v[2] + v[3]);
}
}  // namespace VxPanSimd
