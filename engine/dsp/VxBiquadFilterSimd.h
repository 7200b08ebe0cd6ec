// The DSP helpers' own one-channel biquad: coefficients stored already expanded for blocks of four
// frames (so a block costs one product and seven multiply-adds, with no per-call preparation), and
// a history record in its own order (x1, x2, y1, y2), not interchangeable with VX::VxBiquadMemories.
// Used by effects, sources and meters, one coefficient and one memories record per filter.
// Nothing here allocates or locks.
#pragma once

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxTypes.h"
#include "dsp/VxDspKernels.h"
#include "dsp/VxDspKernelsCommon.h"

namespace DSP {

// Four floats, zero when constructed.
struct Memories {
  VxReal32 fMem[4];
  Memories() : fMem{0.0f, 0.0f, 0.0f, 0.0f} {}
};

namespace SIMD {

// One channel's history: x[n−1], x[n−2], y[n−1], y[n−2], in that order.
struct BiquadMonoMemories : Memories {
  static VxUInt32 NumChannels() { return 1; }
  // The channel index must be 0; it is not otherwise used.
  void GetMemories(VxUInt32, VxReal32& out_fX1, VxReal32& out_fX2, VxReal32& out_fY1, VxReal32& out_fY2) const {
    out_fX1 = fMem[0];
    out_fX2 = fMem[1];
    out_fY1 = fMem[2];
    out_fY2 = fMem[3];
  }
  void SetMemories(VxUInt32, VxReal32 in_fX1, VxReal32 in_fX2, VxReal32 in_fY1, VxReal32 in_fY2) {
    fMem[0] = in_fX1;
    fMem[1] = in_fX2;
    fMem[2] = in_fY1;
    fMem[3] = in_fY2;
  }
};

// The mono expanded layout: 32 floats, group g lane k the weight of one term in output y[n+k]:
// 0 x[n+k], 1 x[n+2], 2 x[n+1], 3 x[n], 4 x[n−1], 5 x[n−2], 6 y[n−1], 7 y[n−2].
struct BiquadMonoCoefs {
  static constexpr bool kHasMono = true;
  static constexpr bool kHasStereo = false;
  static constexpr bool kHasQuad = false;
  alignas(16) VxReal32 fCoefs[32];

  BiquadMonoCoefs() : fCoefs{} {}
  VxReal32* GetMonoCoefPtr() { return fCoefs; }
  const VxReal32* GetMonoCoefPtr() const { return fCoefs; }
  bool IsMonoProcessing() const { return true; }
  VxReal32* GetStereoCoefPtr() const { return nullptr; }
  VxReal32* GetQuadCoefPtr() const { return nullptr; }
};

// Fills every layout the record provides from y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2].
template <class Coefs>
void _SetCoefs(Coefs& io_coefs, VxReal32 in_fB0, VxReal32 in_fB1, VxReal32 in_fB2, VxReal32 in_fA1, VxReal32 in_fA2) {
  if (Coefs::kHasMono) {
    VxReal32 groups[8][4];
    VX::DspCommon::ExpandBiquad(in_fB0, in_fB1, in_fB2, in_fA1, in_fA2, groups);
    std::memcpy(io_coefs.GetMonoCoefPtr(), groups, sizeof(groups));
  }
}

// A buffer filtered in place (borrowed pointer).
struct InPlaceBuffer {
  VxReal32* pData = nullptr;
  void SetPtr(VxReal32* in_pData) { pData = in_pData; }
  VxReal32* InputPtr() const { return pData; }
  VxReal32* OutputPtr() const { return pData; }
};
// Reads from one buffer and writes to another (borrowed pointers).
struct OutOfPlaceBuffer {
  const VxReal32* pIn = nullptr;
  VxReal32* pOut = nullptr;
  void SetPtrs(const VxReal32* in_pIn, VxReal32* in_pOut) {
    pIn = in_pIn;
    pOut = in_pOut;
  }
  const VxReal32* InputPtr() const { return pIn; }
  VxReal32* OutputPtr() const { return pOut; }
};

// Filters in_uNumFrames frames. A count that is not a multiple of 4 is zero-padded up to the next
// multiple in the buffer's input (which must hold it), and the padding frames are filtered and
// written like the others.
template <class Buffer, class Coefs, class Mems>
void ProcessBufferMono_(Buffer& io_buffer, VxUInt32 in_uNumFrames, VxUInt32 in_iChannel, const Coefs& in_coefs,
                        Mems& io_memories) {
  VX_ASSERT(in_coefs.GetMonoCoefPtr() && in_coefs.IsMonoProcessing() && in_iChannel < io_memories.NumChannels());
  if (!in_coefs.GetMonoCoefPtr() || !in_coefs.IsMonoProcessing()) return;
  const VxUInt32 uFrames = (in_uNumFrames + 3u) & ~3u;
  VxReal32* pOut = io_buffer.OutputPtr();
  const VxReal32* pIn = io_buffer.InputPtr();
  if (static_cast<const void*>(pIn) != static_cast<const void*>(pOut)) {
    std::memcpy(pOut, pIn, in_uNumFrames * sizeof(VxReal32));
  }
  for (VxUInt32 i = in_uNumFrames; i < uFrames; ++i) pOut[i] = 0.0f;
  VxReal32 x1, x2, y1, y2;
  io_memories.GetMemories(in_iChannel, x1, x2, y1, y2);
  VX::DspSimd::ProcessBiquadMonoBlock(pOut, uFrames, in_coefs.GetMonoCoefPtr(), x1, x2, y1, y2);
  io_memories.SetMemories(in_iChannel, x1, x2, y1, y2);
}

}  // namespace SIMD
}  // namespace DSP
