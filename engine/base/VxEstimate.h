// VxEstimate: the precision of the hardware reciprocal and reciprocal-square-root estimates
// (VxMath::FastRcp / FastRSqrt, VXSIMD::RcpEst / RSqrtEst), and the build that moves them to the
// edges of that precision.
#pragma once

namespace VxEstimate {

// Both x86-64 vendors document RCPPS and RSQRTPS to a relative error of at most 1.5 × 2^-12, and
// their processors return different values within it: a value that passes through one estimate is
// known to within this fraction of its exact value, and no closer, whatever machine runs it. NEON's
// estimates, with the Newton-Raphson step the engine takes on them, fall within it too. A test of
// such a value allows this bound for each estimate the value passes through, never a figure seen on
// one machine.
constexpr float kRelError = 1.5f / 4096.0f;

// A test build (CMake's VEXLO_ESTIMATE_WORST_CASE=up or down, defining VX_ESTIMATE_WORST_CASE as 1
// or -1) makes the vector estimates return their exact value moved by the whole bound, so that a
// test which holds for one vendor's estimates only fails on any machine. "up" moves the
// reciprocal up and the reciprocal square root down, so that a square root taken as the reciprocal
// of the reciprocal square root comes out up by twice the bound; "down" moves each the other way.
// The scalar back-end stays exact: it is the reference the vector builds are compared with.
#if defined(VX_ESTIMATE_WORST_CASE)
static_assert(VX_ESTIMATE_WORST_CASE == 1 || VX_ESTIMATE_WORST_CASE == -1, "VX_ESTIMATE_WORST_CASE is 1 or -1");
constexpr float kRcpScale = 1.0f + VX_ESTIMATE_WORST_CASE * kRelError;
constexpr float kRSqrtScale = 1.0f - VX_ESTIMATE_WORST_CASE * kRelError;
#endif

}  // namespace VxEstimate
