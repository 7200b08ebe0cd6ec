// The optional biquad on a pitch effect's wet path (the harmonizer's voices, the pitch shifter):
// one design shared by the processed channels, one set of memories per channel. The design comes
// from DSP::ComputeBiquadDesign (a type outside its list gives the identity section). Memories
// come from the plug-in allocator at Init; processing allocates nothing. Audio thread.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "dsp/VxBiquadDesign.h"

namespace VX {
class IVxPluginMemAlloc;

namespace FX {

class CVxFxVoiceFilter {
 public:
  // Memories for in_uChannels channels, cleared. VX_InsufficientMemory (no filter) on failure.
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uChannels);
  void Term(IVxPluginMemAlloc* in_pAllocator);
  void Reset();
  // in_uFilterType as the parameters store it: 0 none, k ≥ 1 the design k − 1.
  void ComputeCoefs(VxUInt32 in_uFilterType, VxReal32 in_fSampleRate, VxReal32 in_fFrequency, VxReal32 in_fGainDb,
                    VxReal32 in_fQ);
  // Filters in_uFrames of one channel in place (nothing before Init).
  void ProcessBufferMono(VxReal32* io_pf, VxUInt32 in_uFrames, VxUInt32 in_uChannel);
  bool IsReady() const { return m_pMemories != nullptr; }

 private:
  ::DSP::BiquadDesign m_design;
  VxReal32* m_pMemories = nullptr;  // owned: x1, x2, y1, y2 per channel
  VxUInt32 m_uChannels = 0;
};

}  // namespace FX
}  // namespace VX
