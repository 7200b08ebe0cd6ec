// The delay effect's processing: one line per processed channel, a shared write position, the
// previous parameters that make every change a one-frame ramp, and the tail. Audio thread only;
// only Setup allocates (through the allocator it is given).
#pragma once

#include "base/VxChannelConfig.h"
#include "plugins/effects/common/VxDelayLineMemory.h"
#include "plugins/effects/common/VxFxTailHandler.h"
#include "plugins/effects/delay/VxDelayFXParams.h"

struct VxAudioBuffer;

class CVxDelayFXDSP {
 public:
  // Primes the previous parameters and keeps the rate; no allocation.
  void Init(const VxDelayFXParams& in_params, VxUInt32 in_uSampleRate);
  // Rebuilds the lines for in_config: VX_Fail when no channel is left to process,
  // VX_InsufficientMemory when an allocation fails (no line is kept then). Allocates.
  VXRESULT Setup(VX::IVxPluginMemAlloc* in_pAllocator, const VxDelayFXParams& in_params, VxChannelConfig in_config);
  void ComputeTailLength(const VxDelayFXParams& in_params);
  void Reset() { m_delay.Reset(); }
  void Term(VX::IVxPluginMemAlloc* in_pAllocator) { m_delay.Term(in_pAllocator); }
  // Processes the buffer in place (the tail step first).
  void Process(VxAudioBuffer* io_pBuffer, const VxDelayFXParams& in_params);

  VxUInt32 GetDelayLength() const { return m_delay.GetDelayLength(); }
  VxUInt32 GetTailLength() const { return m_uTailLength; }

 private:
  VX::DSP::CVxDelayLineMemory<VxReal32> m_delay;
  VX::FX::CVxFxTailHandler m_tail;
  VxDelayFXParams m_prev;  // the values applied at the end of the previous frame
  VxUInt32 m_uNumProcessedChannels = 0;
  VxUInt32 m_uSampleRate = 0;
  VxUInt32 m_uTailLength = 0;
};
