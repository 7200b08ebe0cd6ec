// A bank of one second-order section run on every channel of a buffer: the coefficients are
// shared by the channels (in the block forms the vector kernels read), each channel keeps its own
// history. Effects that filter all their channels alike (a distortion's equalisers, a delay's
// feedback filter, a harmonizer's voices) own one per filter. Init and Term allocate and free
// through the plug-in allocator; ComputeCoefs, Reset and ProcessBuffer neither allocate nor lock.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"
#include "dsp/VxBiquadDesign.h"
#include "dsp/VxBiquadFilterSimd.h"

// The alignment vector loads need of sample buffers and of the bank's blocks.
#ifndef VX_SIMD_ALIGNMENT
#define VX_SIMD_ALIGNMENT 16
#endif

namespace DSP {
namespace SIMD {

// The histories of n channels (x[n−1], x[n−2], y[n−1], y[n−2] each) in one 16-byte-aligned block,
// arranged for the kernels: channels in groups of four, state k of channel c of a group at float
// 16·⌊c/4⌋ + 4k + (c mod 4); a remaining pair takes a whole group (lanes 0 and 1); the last
// channel of an odd count keeps its four floats after all the groups.
struct BiquadMultiMemories {
  VxReal32* m_pMemories = nullptr;  // owned; allocated by Init, freed by Term
  VxUInt32 m_uMemSize = 0;          // bytes
  VxUInt32 m_uNumChannels = 0;

  BiquadMultiMemories() = default;
  BiquadMultiMemories(const BiquadMultiMemories&) = delete;
  BiquadMultiMemories& operator=(const BiquadMultiMemories&) = delete;
  ~BiquadMultiMemories() { VX_ASSERT(m_pMemories == nullptr); }  // Term first

  // The block's size in bytes for n channels: 16 for 1, 64 for 2 or 4, 80 for 3 or 5, 128 for 6
  // or 8.
  static VxUInt32 SizeFor(VxUInt32 in_uNumChannels);
  // Frees a previous block, then allocates and zeroes one for n channels; VX_Fail when the memory
  // cannot be had (no block then). Allocates.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels);
  void Term(VX::IVxPluginMemAlloc* in_pAllocator);
  // Every history back to rest.
  void Reset();
  VxUInt32 NumChannels() const { return m_uNumChannels; }
  // Where channel c's state 0 lies, and the distance between its four states (4 in a group, 1
  // for the odd last channel), in floats.
  VxUInt32 StateOffset(VxUInt32 in_iChannel, VxUInt32& out_uStride) const;
  void GetMemories(VxUInt32 in_iChannel, VxReal32& out_fX1, VxReal32& out_fX2, VxReal32& out_fY1,
                   VxReal32& out_fY2) const;
  void SetMemories(VxUInt32 in_iChannel, VxReal32 in_fX1, VxReal32 in_fX2, VxReal32 in_fY1, VxReal32 in_fY2);
};

// One section's coefficients in the block forms the channel count needs, in one 16-byte-aligned
// block: mono (32 floats, four frames of one channel a pass) when asked or the count is odd,
// stereo (24 floats, two frames of two channels) for a remaining pair, quad (5 floats, one frame
// of four channels) for four channels or more.
struct BiquadMultiCoefs {
  enum : VxUInt32 { kMono = 1u << 0, kStereo = 1u << 1, kQuad = 1u << 2 };
  static constexpr VxUInt32 kMonoBytes = 32 * sizeof(VxReal32);
  static constexpr VxUInt32 kStereoBytes = 24 * sizeof(VxReal32);
  static constexpr VxUInt32 kQuadBytes = 5 * sizeof(VxReal32);

  VxReal32* m_pCoefs = nullptr;  // owned; allocated by Init, freed by Term
  VxUInt32 m_uCoefSize = 0;      // bytes
  VxUInt32 m_uFlags = 0;         // kMono | kStereo | kQuad: the forms present

  BiquadMultiCoefs() = default;
  BiquadMultiCoefs(const BiquadMultiCoefs&) = delete;
  BiquadMultiCoefs& operator=(const BiquadMultiCoefs&) = delete;
  ~BiquadMultiCoefs() { VX_ASSERT(m_pCoefs == nullptr); }  // Term first

  // The forms for n channels (in_bMono: the mono form only), then _Init. Allocates.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, bool in_bMono);
  // Frees a previous block, allocates and zeroes one for the forms of m_uFlags;
  // VX_InsufficientMemory when that fails (no block then).
  VXRESULT _Init(VX::IVxPluginMemAlloc* in_pAllocator);
  void Term(VX::IVxPluginMemAlloc* in_pAllocator);

  // Designs the section (VxBiquadDesign.h: a bad type, rate, frequency or Q gives the identity
  // section) and fills every form present.
  void ComputeCoefs(VxUInt32 in_eType, VxReal32 in_fSampleRate, VxReal32 in_fFrequency, VxReal32 in_fGainDb,
                    VxReal32 in_fQ);
  // Normalised coefficients of y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2].
  void SetCoefs(VxReal32 in_fB0, VxReal32 in_fB1, VxReal32 in_fB2, VxReal32 in_fA1, VxReal32 in_fA2);

  bool IsMonoProcessing() const { return (m_uFlags & kMono) != 0; }
  const VxReal32* GetMonoCoefPtr() const { return m_pCoefs && (m_uFlags & kMono) ? m_pCoefs : nullptr; }
  const VxReal32* GetStereoCoefPtr() const {
    return m_pCoefs && (m_uFlags & kStereo) ? m_pCoefs + ((m_uFlags & kMono) ? 32 : 0) : nullptr;
  }
  const VxReal32* GetQuadCoefPtr() const {
    return m_pCoefs && (m_uFlags & kQuad)
               ? m_pCoefs + ((m_uFlags & kMono) ? 32 : 0) + ((m_uFlags & kStereo) ? 24 : 0)
               : nullptr;
  }
};

// Filters every channel of a buffer in place, in_uChannelStride floats apart: groups of four
// with the quad form, a remaining pair with the stereo form, a last odd channel with the mono
// form (every channel with the mono form when it is the only one). A frame count that is not a
// multiple of 4 is zero-filled up to the next multiple in each channel, and that many frames are
// filtered (a stride too short for that, asserted, leaves the frames past its last multiple of 4
// as they were). Missing forms or too few memories filter nothing (asserted).
void ProcessMultiBuffer(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames, VxUInt32 in_uChannelStride,
                        VxUInt32 in_uNumChannels, const BiquadMultiCoefs& in_coefs, BiquadMultiMemories& io_memories);
// The same through the scalar build of the kernels: the reference the vector build is compared
// with.
void ProcessMultiBufferReference(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames, VxUInt32 in_uChannelStride,
                                 VxUInt32 in_uNumChannels, const BiquadMultiCoefs& in_coefs,
                                 BiquadMultiMemories& io_memories);

// The bank: its channels' memories, then the coefficients they share.
template <class Coefs, class Mems>
struct BiquadFilter {
  Mems m_memories;
  Coefs m_coefs;

  // Both blocks for n channels; on a failure both are freed and the failure returned. Allocates.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, bool in_bMono) {
    VXRESULT eResult = m_memories.Init(in_pAllocator, in_uNumChannels);
    if (eResult == VX_Success) eResult = m_coefs.Init(in_pAllocator, in_uNumChannels, in_bMono);
    if (eResult != VX_Success) Term(in_pAllocator);
    return eResult;
  }
  void Term(VX::IVxPluginMemAlloc* in_pAllocator) {
    m_memories.Term(in_pAllocator);
    m_coefs.Term(in_pAllocator);
  }
  void Reset() { m_memories.Reset(); }
  void ComputeCoefs(VxUInt32 in_eType, VxReal32 in_fSampleRate, VxReal32 in_fFrequency, VxReal32 in_fGainDb,
                    VxReal32 in_fQ) {
    m_coefs.ComputeCoefs(in_eType, in_fSampleRate, in_fFrequency, in_fGainDb, in_fQ);
  }
  // Every channel of a 16-byte-aligned buffer (see ProcessMultiBuffer).
  void ProcessBuffer(VxReal32* io_pBuffer, VxUInt32 in_uNumFrames, VxUInt32 in_uChannelStride) {
    VX_ASSERT((((VxUIntPtr)io_pBuffer) & (VX_SIMD_ALIGNMENT - 1)) == 0);
    ProcessMultiBuffer(io_pBuffer, in_uNumFrames, in_uChannelStride, m_memories.NumChannels(), m_coefs, m_memories);
  }
};

typedef BiquadFilter<BiquadMultiCoefs, BiquadMultiMemories> BiquadMultiFilter;

}  // namespace SIMD
}  // namespace DSP
