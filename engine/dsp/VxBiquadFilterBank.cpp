/*
 * Runs one biquad section over the channels of a planar buffer, four at a time, then a pair, then
 * singly. The coefficients are kept once per kernel width in use, and the filter memories are kept
 * per channel in lanes of four, so both must be initialised, and the coefficients set, before a
 * buffer is processed. Each call copies a channel's memories out, runs the kernel and copies them
 * back, which carries the filter from one buffer to the next. The vector and the scalar entry
 * points share everything but the kernels.
 */
#include "dsp/VxBiquadFilterBank.h"

#include <cstring>

#include "dsp/VxDspKernels.h"

namespace DSP {
namespace SIMD {

namespace {
// Four-lane groups of memories. A remainder of 2 or 3 takes one more group, while a single odd
// channel is kept outside the groups: 5 channels give 1 group, 6 and 7 give 2.
VxUInt32 NumGroups(VxUInt32 in_uNumChannels) { return in_uNumChannels / 4 + (in_uNumChannels % 4 >= 2 ? 1 : 0); }

template <class T>
void FreeBlock(VX::IVxPluginMemAlloc* in_pAllocator, T*& io_p, VxUInt32& io_uSize) {
  // Pointer and size are cleared together, so a second call finds nothing to free.
  if (io_p && in_pAllocator) in_pAllocator->Free(io_p);
  io_p = nullptr;
  io_uSize = 0;
}
}  // namespace

// ---- memories --------------------------------------------------------------------------------

VxUInt32 BiquadMultiMemories::SizeFor(VxUInt32 in_uNumChannels) {
  // In bytes: a group is 4 memories × 4 lanes × 4 bytes, and an odd last channel adds 4 floats. 7
  // channels take 2 × 64 + 16 = 144.
  return NumGroups(in_uNumChannels) * 64 + (in_uNumChannels % 2 ? 16 : 0);
}

VXRESULT BiquadMultiMemories::Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels) {
  // The old block goes first, so Init can be called again with another channel count. The count
  // stays 0 until the new block exists, and Process refuses channels beyond it.
  Term(in_pAllocator);
  m_uNumChannels = 0;
  const VxUInt32 uSize = SizeFor(in_uNumChannels);
  if (uSize == 0) return VX_Success;
  void* p = in_pAllocator ? in_pAllocator->Malign(uSize, VX_SIMD_ALIGNMENT, __FILE__, __LINE__) : nullptr;
  if (!p) return VX_Fail;
  m_pMemories = static_cast<VxReal32*>(p);
  m_uMemSize = uSize;
  m_uNumChannels = in_uNumChannels;
  Reset();
  return VX_Success;
}

void BiquadMultiMemories::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  FreeBlock(in_pAllocator, m_pMemories, m_uMemSize);
  m_uNumChannels = 0;
}

void BiquadMultiMemories::Reset() {
  // All-zero memories are a silent past: the next buffer starts without a tail from earlier input.
  if (m_pMemories) std::memset(m_pMemories, 0, m_uMemSize);
}

VxUInt32 BiquadMultiMemories::StateOffset(VxUInt32 in_iChannel, VxUInt32& out_uStride) const {
  // The odd channel is told by the count given to Init, not by the number being processed, so a
  // channel's place never moves between calls. With 7 channels, channel 6 has its four floats
  // together at 32 to 35.
  if (m_uNumChannels % 2 && in_iChannel == m_uNumChannels - 1) {
    out_uStride = 1;
    return NumGroups(m_uNumChannels) * 16;
  }
  out_uStride = 4;
  // The offset is in floats, and one memory of the four lanes lies side by side. Channel 5 starts
  // at 16 + 1 = 17, and its x1, x2, y1 and y2 are at 17, 21, 25 and 29.
  return 16 * (in_iChannel / 4) + in_iChannel % 4;
}

void BiquadMultiMemories::GetMemories(VxUInt32 in_iChannel, VxReal32& out_fX1, VxReal32& out_fX2, VxReal32& out_fY1,
                                      VxReal32& out_fY2) const {
  VX_ASSERT(m_pMemories != nullptr && in_iChannel < m_uNumChannels);
  VxUInt32 uStride;
  const VxReal32* p = m_pMemories + StateOffset(in_iChannel, uStride);
  out_fX1 = p[0];
  out_fX2 = p[uStride];
  out_fY1 = p[2 * uStride];
  out_fY2 = p[3 * uStride];
}

void BiquadMultiMemories::SetMemories(VxUInt32 in_iChannel, VxReal32 in_fX1, VxReal32 in_fX2, VxReal32 in_fY1,
                                      VxReal32 in_fY2) {
  VX_ASSERT(m_pMemories != nullptr && in_iChannel < m_uNumChannels);
  VxUInt32 uStride;
  VxReal32* p = m_pMemories + StateOffset(in_iChannel, uStride);
  p[0] = in_fX1;
  p[uStride] = in_fX2;
  p[2 * uStride] = in_fY1;
  p[3 * uStride] = in_fY2;
}

// ---- coefficients ----------------------------------------------------------------------------

VXRESULT BiquadMultiCoefs::Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, bool in_bMono) {
  m_uFlags = 0;
  // The flags name the kernel widths the channel count will need: 7 channels need all three, 6
  // need quad and stereo, 5 need quad and mono. Mono alone makes every channel take the
  // single-channel kernel.
  if (in_bMono || in_uNumChannels % 2) m_uFlags |= kMono;
  if (!in_bMono && in_uNumChannels % 4 >= 2) m_uFlags |= kStereo;
  if (!in_bMono && in_uNumChannels >= 4) m_uFlags |= kQuad;
  return _Init(in_pAllocator);
}

VXRESULT BiquadMultiCoefs::_Init(VX::IVxPluginMemAlloc* in_pAllocator) {
  // The flags must be set before this, since they alone decide the size of the block.
  FreeBlock(in_pAllocator, m_pCoefs, m_uCoefSize);
  const VxUInt32 uSize = ((m_uFlags & kMono) ? kMonoBytes : 0) + ((m_uFlags & kStereo) ? kStereoBytes : 0) +
                         ((m_uFlags & kQuad) ? kQuadBytes : 0);
  if (uSize == 0) return VX_Success;
  void* p = in_pAllocator ? in_pAllocator->Malign(uSize, VX_SIMD_ALIGNMENT, __FILE__, __LINE__) : nullptr;
  if (!p) return VX_InsufficientMemory;
  m_pCoefs = static_cast<VxReal32*>(p);
  m_uCoefSize = uSize;
  // Zeros are not the identity section, so SetCoefs or ComputeCoefs has to follow before any
  // processing.
  std::memset(m_pCoefs, 0, uSize);
  return VX_Success;
}

void BiquadMultiCoefs::Term(VX::IVxPluginMemAlloc* in_pAllocator) { FreeBlock(in_pAllocator, m_pCoefs, m_uCoefSize); }

void BiquadMultiCoefs::ComputeCoefs(VxUInt32 in_eType, VxReal32 in_fSampleRate, VxReal32 in_fFrequency,
                                    VxReal32 in_fGainDb, VxReal32 in_fQ) {
  const BiquadDesign d = ComputeBiquadDesign(in_eType, in_fSampleRate, in_fFrequency, in_fGainDb, in_fQ);
  SetCoefs(d.fB0, d.fB1, d.fB2, d.fA1, d.fA2);
}

void BiquadMultiCoefs::SetCoefs(VxReal32 in_fB0, VxReal32 in_fB1, VxReal32 in_fB2, VxReal32 in_fA1, VxReal32 in_fA2) {
  // Without a block the values are dropped, not remembered: coefficients set before Init have to
  // be set again.
  if (!m_pCoefs) return;
  // The same five values are written for each width, so channels of one buffer are filtered alike
  // whichever kernel takes them.
  FillBiquadLayouts(in_fB0, in_fB1, in_fB2, in_fA1, in_fA2, const_cast<VxReal32*>(GetMonoCoefPtr()),
                    const_cast<VxReal32*>(GetStereoCoefPtr()), const_cast<VxReal32*>(GetQuadCoefPtr()));
}

// ---- processing ------------------------------------------------------------------------------

namespace {

// The kernels of one build (vector or scalar), as the bank calls them.
struct SimdKernels {
  static void Mono(VxReal32* p, VxUInt32 n, const VxReal32* c, VxReal32& x1, VxReal32& x2, VxReal32& y1, VxReal32& y2) {
    VX::DspSimd::ProcessBiquadMonoBlock(p, n, c, x1, x2, y1, y2);
  }
  static void Stereo(InPlaceBuffer (&b)[2], VxUInt32 n, const VxReal32* c, VxReal32 (&m)[2][4]) {
    VX::DspSimd::ProcessBiquadStereo(b, n, c, m);
  }
  static void Quad(InPlaceBuffer (&b)[4], VxUInt32 n, const VxReal32* c, VxReal32 (&m)[4][4]) {
    VX::DspSimd::ProcessBiquadQuad(b, n, c, m);
  }
};
struct ScalarKernels {
  static void Mono(VxReal32* p, VxUInt32 n, const VxReal32* c, VxReal32& x1, VxReal32& x2, VxReal32& y1, VxReal32& y2) {
    VX::DspScalar::ProcessBiquadMonoBlock(p, n, c, x1, x2, y1, y2);
  }
  static void Stereo(InPlaceBuffer (&b)[2], VxUInt32 n, const VxReal32* c, VxReal32 (&m)[2][4]) {
    VX::DspScalar::ProcessBiquadStereo(b, n, c, m);
  }
  static void Quad(InPlaceBuffer (&b)[4], VxUInt32 n, const VxReal32* c, VxReal32 (&m)[4][4]) {
    VX::DspScalar::ProcessBiquadQuad(b, n, c, m);
  }
};

// N channels from in_iFirst through the kernel of that width, their memories gathered and
// scattered around it.
template <class K, VxUInt32 N>
void RunGroup(VxReal32* io_pBuffer, VxUInt32 in_uFrames, VxUInt32 in_uStride, VxUInt32 in_iFirst,
              const VxReal32* in_pCoefs, BiquadMultiMemories& io_mems) {
  // The kernels want x1, x2, y1, y2 together per channel, whereas the block interleaves lanes,
  // hence the local copy.
  InPlaceBuffer bufs[N];
  VxReal32 m[N][4];
  for (VxUInt32 c = 0; c < N; ++c) {
    bufs[c].SetPtr(io_pBuffer + (size_t)(in_iFirst + c) * in_uStride);
    io_mems.GetMemories(in_iFirst + c, m[c][0], m[c][1], m[c][2], m[c][3]);
  }
  // Only the branch for this N is compiled; an array of two could not bind to the quad kernel's
  // parameters.
  if constexpr (N == 4)
    K::Quad(bufs, in_uFrames, in_pCoefs, m);
  else
    K::Stereo(bufs, in_uFrames, in_pCoefs, m);
  for (VxUInt32 c = 0; c < N; ++c) io_mems.SetMemories(in_iFirst + c, m[c][0], m[c][1], m[c][2], m[c][3]);
}

template <class K>
void RunMono(VxReal32* io_pChannel, VxUInt32 in_uFrames, VxUInt32 in_iChannel, const VxReal32* in_pCoefs,
             BiquadMultiMemories& io_mems) {
  VxReal32 x1, x2, y1, y2;
  io_mems.GetMemories(in_iChannel, x1, x2, y1, y2);
  K::Mono(io_pChannel, in_uFrames, in_pCoefs, x1, x2, y1, y2);
  io_mems.SetMemories(in_iChannel, x1, x2, y1, y2);
}

template <class K>
void Process(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames, VxUInt32 in_uStride, VxUInt32 in_uNumChannels,
             const BiquadMultiCoefs& in_coefs, BiquadMultiMemories& io_mems) {
  VX_ASSERT(io_mems.m_pMemories != nullptr && in_coefs.m_pCoefs != nullptr);
  VX_ASSERT(in_uNumChannels <= io_mems.NumChannels());
  // Repeats the asserts as a plain return, so the buffer stays untouched when asserts are compiled
  // out.
  if (!io_pBuffer || !io_mems.m_pMemories || !in_coefs.m_pCoefs || in_uNumChannels > io_mems.NumChannels()) return;
  // The padding never runs into the next channel: a stride that cannot hold it (the engine's
  // buffers always can) leaves the frames past its last multiple of 4 unfiltered.
  VxUInt32 uFrames = (in_uNumFrames + 3u) & ~3u;
  VX_ASSERT(uFrames <= in_uStride);
  // With 510 frames and a stride of 510, the rounded 512 does not fit and 508 are filtered.
  if (uFrames > in_uStride) uFrames = in_uStride & ~3u;
  if (in_uNumFrames > uFrames) in_uNumFrames = uFrames;
  for (VxUInt32 c = 0; c < in_uNumChannels; ++c) {
    VxReal32* p = io_pBuffer + (size_t)c * in_uStride;
    // The kernels run over the rounded count, so the padding is cleared first to keep stale
    // samples out of the memories. 510 frames in a stride of 512 run as 512, and the memories then
    // end at the last padded frame.
    for (VxUInt32 i = in_uNumFrames; i < uFrames; ++i) p[i] = 0.0f;
  }
  if (uFrames == 0) return;
  const VxReal32* pQuad = in_coefs.GetQuadCoefPtr();
  const VxReal32* pStereo = in_coefs.GetStereoCoefPtr();
  const VxReal32* pMono = in_coefs.GetMonoCoefPtr();
  // The widest kernel goes first, so each quad starts at a multiple of 4, as the memory groups do.
  // 7 channels run as 0 to 3, 4 and 5, then 6.
  VxUInt32 c = 0;
  if (pQuad)
    for (; c + 4 <= in_uNumChannels; c += 4) RunGroup<K, 4>(io_pBuffer, uFrames, in_uStride, c, pQuad, io_mems);
  if (pStereo && in_uNumChannels - c >= 2) {
    RunGroup<K, 2>(io_pBuffer, uFrames, in_uStride, c, pStereo, io_mems);
    c += 2;
  }
  // Without a mono layout the wider kernels must have taken every channel, so the coefficients
  // have to suit the count passed here.
  VX_ASSERT(pMono || c == in_uNumChannels);
  // Takes the odd channel, or all of them when the coefficients were initialised as mono.
  if (pMono)
    for (; c < in_uNumChannels; ++c) RunMono<K>(io_pBuffer + (size_t)c * in_uStride, uFrames, c, pMono, io_mems);
}

}  // namespace

void ProcessMultiBuffer(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames, VxUInt32 in_uChannelStride,
                        VxUInt32 in_uNumChannels, const BiquadMultiCoefs& in_coefs, BiquadMultiMemories& io_memories) {
  Process<SimdKernels>(io_pBuffer, in_uNumFrames, in_uChannelStride, in_uNumChannels, in_coefs, io_memories);
}

void ProcessMultiBufferReference(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames, VxUInt32 in_uChannelStride,
                                 VxUInt32 in_uNumChannels, const BiquadMultiCoefs& in_coefs,
                                 BiquadMultiMemories& io_memories) {
  // Padding, channel split and memory layout are the same as in the vector path.
  Process<ScalarKernels>(io_pBuffer, in_uNumFrames, in_uChannelStride, in_uNumChannels, in_coefs, io_memories);
}

}  // namespace SIMD
}  // namespace DSP
