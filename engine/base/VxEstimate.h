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

// A test build (CMake's VEXLO_ESTIMATE_WORST_CASE=ON, defining VX_ESTIMATE_WORST_CASE) makes the
// vector estimates return their exact value moved by the whole bound, so that a test which holds
// for one vendor's estimates only fails on any machine. The direction is the run's, read once from
// the environment's VEXLO_ESTIMATE_DIRECTION: "up" (the default) moves the reciprocal up and the
// reciprocal square root down, so that a square root taken as the reciprocal of the reciprocal
// square root comes out up by twice the bound; "down" moves each the other way. One build thus
// serves both edges. The scalar back-end stays exact: it is the reference the vector builds are
// compared with.
#if defined(VX_ESTIMATE_WORST_CASE)
// +1 for "up", -1 for "down"; any other value ends the process with a message (a test run that
// silently took the wrong edge would prove nothing).
float WorstCaseDirection();
inline float RcpScale() { return 1.0f + WorstCaseDirection() * kRelError; }
inline float RSqrtScale() { return 1.0f - WorstCaseDirection() * kRelError; }
#endif

}  // namespace VxEstimate
