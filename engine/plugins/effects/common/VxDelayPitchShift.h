// A time-domain pitch shift per channel: each channel writes into a circular line of L samples and
// reads it back through two linearly interpolated taps half a line apart, which drift relative to
// the write position at 1 − ratio samples per sample; a triangular cross-fade silences each tap
// where it crosses the write position. With a ratio of exactly 1 the output is the input delayed
// by L/2. Lines come from the plug-in allocator at Init; processing allocates nothing. One
// owner, audio thread.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "plugins/effects/common/VxDelayLineMemory.h"

namespace VX {
class IVxPluginMemAlloc;

namespace DSP {

class VxDelayPitchShift {
 public:
  // Lines shorter than this make the taps' cross-fade audible as a buzz and, at 0, leave nothing
  // to read: every line is at least this long.
  static constexpr VxUInt32 kMinDelayLength = 256;
  // The ratios a line can follow: beyond them a sample's drift could pass the line's one wrap.
  static constexpr VxReal32 kMinPitchFactor = 0.25f;
  static constexpr VxReal32 kMaxPitchFactor = 4.0f;

  // The line length for a delay time: ⌊ms × 0.001 × fs⌋ rounded up to a multiple of 4, at least
  // kMinDelayLength (a time that is negative or not a number gives the minimum).
  static VxUInt32 ComputeDelayLength(VxReal32 in_fDelayTimeMs, VxUInt32 in_uSampleRate);

  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxReal32 in_fDelayTimeMs, VxUInt32 in_uNumChannels, VxUInt32 in_uSampleRate);
  void Term(IVxPluginMemAlloc* in_pAllocator);
  // Silence in the lines, writing from their start; the read offsets are kept.
  void Reset();
  // The ratio, clamped to [kMinPitchFactor, kMaxPitchFactor]; exactly 1 also brings the read
  // offsets back to 0 (a plain delay of L/2).
  void SetPitchFactor(VxReal32 in_fFactor);
  // in_uFrames (a multiple of 4) of one channel, in and out distinct or the same.
  void ProcessChannel(const VxReal32* in_pfIn, VxReal32* out_pfOut, VxUInt32 in_uFrames, VxUInt32 in_uChannel);

  VxUInt32 GetDelayLength() const { return m_uDelayLength; }
  VxReal32 GetIncrement() const { return m_fIncrement; }
  VxReal32 GetReadOffset(VxUInt32 in_uChannel) const { return m_pfReadOffsets ? m_pfReadOffsets[in_uChannel] : 0.0f; }
  VxUInt32 GetNumChannels() const { return m_uNumChannels; }

 private:
  CVxDelayLineMemory<VxReal32>* m_pLines = nullptr;  // owned: one single-channel line per channel
  VxReal32* m_pfReadOffsets = nullptr;               // owned: each channel's D, in [0, L)
  VxReal32 m_fIncrement = 0.0f;                      // 1 − ratio
  VxUInt32 m_uNumChannels = 0;
  VxUInt32 m_uDelayLength = 0;  // L, a multiple of 4
};

}  // namespace DSP
}  // namespace VX
