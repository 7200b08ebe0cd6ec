// The DSP helpers' own biquad: coefficients stored already expanded (so a block costs a fixed set
// of four-lane multiply-adds, with no per-call preparation), and a history record in its own order
// (x1, x2, y1, y2), not interchangeable with VX::VxBiquadMemories. Three layouts: mono (one
// channel, four frames a block), stereo (two channels, two frames of each a block) and quad (four
// channels, one frame of each a step). Used by effects, sources and meters, one coefficient and
// one memories record per filter. Nothing here allocates or locks.
#pragma once

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxTypes.h"
#include "dsp/VxBiquadDesign.h"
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

// Two or four channels' histories held in the record itself (no allocation), channel after
// channel, each x[n−1], x[n−2], y[n−1], y[n−2] in that order. Not the allocated bank of any
// channel count (BiquadMultiMemories, VxBiquadFilterBank.h), whose lanes are interleaved.
template <VxUInt32 N>
struct BiquadFixedMemories {
  Memories channels[N];
  static VxUInt32 NumChannels() { return N; }
  void GetMemories(VxUInt32 in_iChannel, VxReal32& out_fX1, VxReal32& out_fX2, VxReal32& out_fY1,
                   VxReal32& out_fY2) const {
    const VxReal32* m = channels[in_iChannel].fMem;
    out_fX1 = m[0];
    out_fX2 = m[1];
    out_fY1 = m[2];
    out_fY2 = m[3];
  }
  void SetMemories(VxUInt32 in_iChannel, VxReal32 in_fX1, VxReal32 in_fX2, VxReal32 in_fY1, VxReal32 in_fY2) {
    VxReal32* m = channels[in_iChannel].fMem;
    m[0] = in_fX1;
    m[1] = in_fX2;
    m[2] = in_fY1;
    m[3] = in_fY2;
  }
};
typedef BiquadFixedMemories<2> BiquadStereoMemories;
typedef BiquadFixedMemories<4> BiquadQuadMemories;

// The mono expanded layout: 32 floats, group g lane k the weight of one term in output y[n+k]:
// 0 x[n+k], 1 x[n+2], 2 x[n+1], 3 x[n], 4 x[n−1], 5 x[n−2], 6 y[n−1], 7 y[n−2].
struct BiquadMonoCoefs {
  static constexpr bool kHasMono = true;
  static constexpr bool kHasStereo = false;
  static constexpr bool kHasQuad = false;
  alignas(16) VxReal32 fCoefs[32];

  BiquadMonoCoefs() : fCoefs{} {}
  // One section of a FilterType design (ComputeBiquadDesign: frequency limited to 0.45 × the
  // rate; a type outside the list gives the identity section). Pure: no allocation.
  void ComputeCoefs(VxUInt32 in_eType, VxReal32 in_fSampleRate, VxReal32 in_fFrequency, VxReal32 in_fGainDb,
                    VxReal32 in_fQ);
  VxReal32* GetMonoCoefPtr() { return fCoefs; }
  const VxReal32* GetMonoCoefPtr() const { return fCoefs; }
  bool IsMonoProcessing() const { return true; }
  VxReal32* GetStereoCoefPtr() const { return nullptr; }
  VxReal32* GetQuadCoefPtr() const { return nullptr; }
};

// The stereo layout: six groups of four, lanes (channel 0 frame n, channel 0 frame n+1, channel 1
// frame n, channel 1 frame n+1); group 0 weighs x[n+1], 1 x[n], 2 x[n−1], 3 x[n−2], 4 y[n−1],
// 5 y[n−2]. Both channels share the coefficients.
struct BiquadStereoCoefs {
  static constexpr bool kHasMono = false;
  static constexpr bool kHasStereo = true;
  static constexpr bool kHasQuad = false;
  alignas(16) VxReal32 fStereo[24];

  BiquadStereoCoefs() : fStereo{} {}
  VxReal32* GetMonoCoefPtr() const { return nullptr; }
  bool IsMonoProcessing() const { return false; }
  VxReal32* GetStereoCoefPtr() { return fStereo; }
  const VxReal32* GetStereoCoefPtr() const { return fStereo; }
  VxReal32* GetQuadCoefPtr() const { return nullptr; }
};

// The quad layout: b0, b1, b2, −a1, −a2, one lane a channel.
struct BiquadQuadCoefs {
  static constexpr bool kHasMono = false;
  static constexpr bool kHasStereo = false;
  static constexpr bool kHasQuad = true;
  VxReal32 fQuad[5];

  BiquadQuadCoefs() : fQuad{} {}
  VxReal32* GetMonoCoefPtr() const { return nullptr; }
  bool IsMonoProcessing() const { return false; }
  VxReal32* GetStereoCoefPtr() const { return nullptr; }
  VxReal32* GetQuadCoefPtr() { return fQuad; }
  const VxReal32* GetQuadCoefPtr() const { return fQuad; }
};

// All three layouts of one filter, for a user that runs it on buffers of one, two or four
// channels.
struct BiquadMultiLayoutCoefs {
  static constexpr bool kHasMono = true;
  static constexpr bool kHasStereo = true;
  static constexpr bool kHasQuad = true;
  alignas(16) VxReal32 fCoefs[32];
  alignas(16) VxReal32 fStereo[24];
  VxReal32 fQuad[5];

  BiquadMultiLayoutCoefs() : fCoefs{}, fStereo{}, fQuad{} {}
  VxReal32* GetMonoCoefPtr() { return fCoefs; }
  const VxReal32* GetMonoCoefPtr() const { return fCoefs; }
  bool IsMonoProcessing() const { return true; }
  VxReal32* GetStereoCoefPtr() { return fStereo; }
  const VxReal32* GetStereoCoefPtr() const { return fStereo; }
  VxReal32* GetQuadCoefPtr() { return fQuad; }
  const VxReal32* GetQuadCoefPtr() const { return fQuad; }
};

// Fills the layouts whose pointer is given (mono 32 floats, stereo 24, quad 5; null: absent) from
// y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2].
inline void FillBiquadLayouts(VxReal32 in_fB0, VxReal32 in_fB1, VxReal32 in_fB2, VxReal32 in_fA1, VxReal32 in_fA2,
                              VxReal32* out_pMono, VxReal32* out_pStereo, VxReal32* out_pQuad) {
  VxReal32 groups[8][4];
  VX::DspCommon::ExpandBiquad(in_fB0, in_fB1, in_fB2, in_fA1, in_fA2, groups);
  if (out_pMono) std::memcpy(out_pMono, groups, sizeof(groups));
  if (out_pStereo) {
    // Frame n's weights are the plain coefficients, frame n+1's the mono layout's lane 1.
    const VxReal32 h1 = groups[3][1];
    const VxReal32 g[6][2] = {{0.0f, in_fB0},          {in_fB0, h1},
                              {groups[4][0], groups[4][1]}, {groups[5][0], groups[5][1]},
                              {groups[6][0], groups[6][1]}, {groups[7][0], groups[7][1]}};
    for (int k = 0; k < 6; ++k) {
      out_pStereo[4 * k] = out_pStereo[4 * k + 2] = g[k][0];
      out_pStereo[4 * k + 1] = out_pStereo[4 * k + 3] = g[k][1];
    }
  }
  if (out_pQuad) {
    out_pQuad[0] = in_fB0;
    out_pQuad[1] = in_fB1;
    out_pQuad[2] = in_fB2;
    out_pQuad[3] = -in_fA1;
    out_pQuad[4] = -in_fA2;
  }
}

// Fills every layout the record provides.
template <class Coefs>
void _SetCoefs(Coefs& io_coefs, VxReal32 in_fB0, VxReal32 in_fB1, VxReal32 in_fB2, VxReal32 in_fA1, VxReal32 in_fA2) {
  VxReal32* pMono = nullptr;
  VxReal32* pStereo = nullptr;
  VxReal32* pQuad = nullptr;
  if constexpr (Coefs::kHasMono) pMono = io_coefs.GetMonoCoefPtr();
  if constexpr (Coefs::kHasStereo) pStereo = io_coefs.GetStereoCoefPtr();
  if constexpr (Coefs::kHasQuad) pQuad = io_coefs.GetQuadCoefPtr();
  FillBiquadLayouts(in_fB0, in_fB1, in_fB2, in_fA1, in_fA2, pMono, pStereo, pQuad);
}

inline void BiquadMonoCoefs::ComputeCoefs(VxUInt32 in_eType, VxReal32 in_fSampleRate, VxReal32 in_fFrequency,
                                          VxReal32 in_fGainDb, VxReal32 in_fQ) {
  const BiquadDesign d = ComputeBiquadDesign(in_eType, in_fSampleRate, in_fFrequency, in_fGainDb, in_fQ);
  _SetCoefs(*this, d.fB0, d.fB1, d.fB2, d.fA1, d.fA2);
}

// A buffer filtered in place (borrowed pointer). ReadSIMD and WriteSIMD move the four floats from
// frame i on as one vector of the back-end B (VxSimd.h's `Backend`: VXSIMD::Backend in the
// engine's build, VxSimdScalar::Backend in the reference); no alignment needed.
struct InPlaceBuffer {
  VxReal32* pData = nullptr;
  void SetPtr(VxReal32* in_pData) { pData = in_pData; }
  VxReal32* InputPtr() const { return pData; }
  VxReal32* OutputPtr() const { return pData; }
  template <class B>
  typename B::Vec ReadSIMD(VxUInt32 in_i) const {
    return B::Load(pData + in_i);
  }
  template <class B>
  void WriteSIMD(VxUInt32 in_i, typename B::Vec in_v) const {
    B::Store(pData + in_i, in_v);
  }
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
  template <class B>
  typename B::Vec ReadSIMD(VxUInt32 in_i) const {
    return B::Load(pIn + in_i);
  }
  template <class B>
  void WriteSIMD(VxUInt32 in_i, typename B::Vec in_v) const {
    B::Store(pOut + in_i, in_v);
  }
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

namespace Detail {
// The memories record into the kernels' (x1, x2, y1, y2) per channel and back, around the kernel
// of N channels (2: stereo layout, 4: quad layout).
template <VxUInt32 N, class Buffer, class Mems>
void FilterChannels(Buffer (&io_buffers)[N], VxUInt32 in_uNumFrames, const VxReal32* in_pLayout, Mems& io_memories) {
  VxReal32 m[N][4];
  for (VxUInt32 c = 0; c < N; ++c) io_memories.GetMemories(c, m[c][0], m[c][1], m[c][2], m[c][3]);
  if constexpr (N == 2)
    VX::DspSimd::ProcessBiquadStereo(io_buffers, in_uNumFrames, in_pLayout, m);
  else
    VX::DspSimd::ProcessBiquadQuad(io_buffers, in_uNumFrames, in_pLayout, m);
  for (VxUInt32 c = 0; c < N; ++c) io_memories.SetMemories(c, m[c][0], m[c][1], m[c][2], m[c][3]);
}
}  // namespace Detail

// Filters exactly in_uNumFrames frames of two channels (buffer c is channel c) with the stereo
// layout: two frames of each channel a vector, whole blocks of four frames read and written with
// ReadSIMD and WriteSIMD, then a pair, then one frame. Nothing past the count is read or written,
// and the memories end on the last frame filtered, so any split of a buffer into calls filters it
// as one call would (within the rounding of the vector and one-frame forms).
template <class Buffer, class Coefs, class Mems>
void ProcessBufferStereo_(Buffer (&io_buffers)[2], VxUInt32 in_uNumFrames, const Coefs& in_coefs, Mems& io_memories) {
  VX_ASSERT(in_coefs.GetStereoCoefPtr() && io_memories.NumChannels() >= 2);
  if (in_coefs.GetStereoCoefPtr() && io_memories.NumChannels() >= 2)
    Detail::FilterChannels<2>(io_buffers, in_uNumFrames, in_coefs.GetStereoCoefPtr(), io_memories);
}

// Filters exactly in_uNumFrames frames of four channels with the quad layout: one lane a channel,
// blocks of four frames turned into four vectors of one frame each, then the last one to three
// frames one at a time. Same guarantees as the stereo form.
template <class Buffer, class Coefs, class Mems>
void ProcessBufferQuad_(Buffer (&io_buffers)[4], VxUInt32 in_uNumFrames, const Coefs& in_coefs, Mems& io_memories) {
  VX_ASSERT(in_coefs.GetQuadCoefPtr() && io_memories.NumChannels() >= 4);
  if (in_coefs.GetQuadCoefPtr() && io_memories.NumChannels() >= 4)
    Detail::FilterChannels<4>(io_buffers, in_uNumFrames, in_coefs.GetQuadCoefPtr(), io_memories);
}

}  // namespace SIMD
}  // namespace DSP
