// Meter kernels (peak, RMS, true peak, K-weighted power, peak index) in the two builds of the DSP
// kernels: VX::DspSimd (what the engine runs) and VX::DspScalar (the reference for tests and
// benchmarks). Also the K-weighting filter design and the one-channel filter object the meters own.
#pragma once

#include "base/VxTypes.h"
#include "dsp/VxBiquadFilterSimd.h"

namespace DSP {
namespace SIMD {

// One channel's biquad: block-expanded coefficients and their memories. No allocation, no lock.
struct BiquadFilter {
  BiquadMonoCoefs coefs;
  BiquadMonoMemories memories;

  void SetCoefs(VxReal32 in_fB0, VxReal32 in_fB1, VxReal32 in_fB2, VxReal32 in_fA1, VxReal32 in_fA2) {
    _SetCoefs(coefs, in_fB0, in_fB1, in_fB2, in_fA1, in_fA2);
  }
  void Reset() { memories = BiquadMonoMemories(); }
  // Out of place; the count must be a multiple of 4.
  void ProcessBufferMono(const VxReal32* in_pIn, VxUInt32 in_uNumFrames, VxUInt32 in_iChannel, VxReal32* out_pOut) {
    OutOfPlaceBuffer b;
    b.SetPtrs(in_pIn, out_pOut);
    ProcessBufferMono_(b, in_uNumFrames, in_iChannel, coefs, memories);
  }
  // In place; the count must be a multiple of 4.
  void ProcessBufferMono(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames, VxUInt32 in_iChannel) {
    InPlaceBuffer b;
    b.SetPtr(io_pBuffer);
    ProcessBufferMono_(b, in_uNumFrames, in_iChannel, coefs, memories);
  }
};

}  // namespace SIMD
}  // namespace DSP

namespace VX {

// The five difference-equation values b0, b1, b2, a1, a2 of the two K-weighting stages at a
// sample rate (single precision): the 38 Hz high-pass, applied first, and the 1502.9 Hz +4 dB
// shelf, applied second.
struct VxKWeightingCoefs {
  VxReal32 highPass[5];
  VxReal32 shelf[5];
};
VxKWeightingCoefs ComputeKWeightingCoefs(VxUInt32 in_uSampleRate);
// Sets both filters' coefficients and clears their memories.
void InitKWeightingFilters(VxUInt32 in_uSampleRate, ::DSP::SIMD::BiquadFilter& out_highPass,
                           ::DSP::SIMD::BiquadFilter& out_shelf);

// The pipeline index of one channel bit of a mask, the LFE (0x8) last.
VxUInt32 ChannelBitToIndex(VxUInt32 in_uChannelBit, VxUInt32 in_uChannelMask);

// Channel loudness weights and the K-weighting's gain correction the meters apply.
constexpr VxReal32 kMeterSideChannelWeight = 1.4125375f;  // +1.5 dB on side left and side right
constexpr VxReal32 kMeterKGainCorrection = 1.0009619f;

namespace DspSimd {
#include "dsp/VxMeterKernelsDecl.inl"
}  // namespace DspSimd
namespace DspScalar {
#include "dsp/VxMeterKernelsDecl.inl"
}  // namespace DspScalar

}  // namespace VX
