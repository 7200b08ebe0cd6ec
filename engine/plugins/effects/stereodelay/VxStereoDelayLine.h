// One pair of delay lines (left and right) with feedback, cross-feed and a two-channel filter on
// what enters the lines. The lines and the filter's blocks come from the plug-in allocator (Init
// allocates); processing
// neither allocates nor locks. One owner, audio thread.
#pragma once

#include "dsp/VxBiquadFilterBank.h"
#include "plugins/effects/common/VxDelayLineMemory.h"
#include "plugins/effects/stereodelay/VxStereoDelayFXParams.h"

namespace VX {
namespace DSP {

class CStereoDelayLine {
 public:
  // Lines of floor(delay × rate) frames, at least in_uMinFrames, rounded up to a multiple of 4;
  // uncleared until Reset, and the filter bank's two channels. VX_InsufficientMemory when an
  // allocation fails (no line or filter is kept then).
  // Allocates.
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, const VxReal32 in_fDelayTimes[2], VxUInt32 in_uSampleRate,
                VxUInt32 in_uMinFrames);
  void Reset();
  void Term(IVxPluginMemAlloc* in_pAllocator);
  bool IsReady() const {
    return m_lines[0].IsComplete() && m_lines[1].IsComplete() && m_filter.m_memories.m_pMemories &&
           m_filter.m_coefs.m_pCoefs;
  }
  VxUInt32 GetDelayLength(VxUInt32 in_uSide) const { return m_lines[in_uSide].GetDelayLength(); }

  // in_uFrames (at most either line's length) of the two line inputs: the lines' outputs go to
  // out_ppOutput, the inputs are replaced by what enters the lines (input + feedback and
  // cross-feed, filtered), which is then written to the lines. Feedback and cross-feed ramp from
  // the previous values to the current ones; the filter's coefficients are designed again when
  // in_bFilterChanged (or the pair is new).
  void ProcessBuffer(VxReal32* io_ppInput[2], VxReal32* out_ppOutput[2], VxUInt32 in_uFrames,
                     const VxStereoDelayChannelParams in_prev[2], const VxStereoDelayChannelParams in_cur[2],
                     const VxStereoDelayFilterParams& in_filter, bool in_bFilterChanged);

 private:
  CVxDelayLineMemory<VxReal32> m_lines[2];  // one channel each
  ::DSP::SIMD::BiquadMultiFilter m_filter;  // two channels: left, right
  VxUInt32 m_uSampleRate = 0;
  bool m_bCoefsValid = false;  // the coefficients match the filter parameters
};

}  // namespace DSP
}  // namespace VX
