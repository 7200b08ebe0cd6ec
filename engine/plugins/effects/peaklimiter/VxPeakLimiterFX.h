// The peak limiter: the signal is delayed by the look-ahead time while a peak detector (with a
// hold of one look-ahead and a release) on the undelayed signal drives the gain, so the gain is
// already down when a peak leaves the delay. Keeps its state across frames and flushes its delay
// when the input ends. Audio thread; Execute neither locks nor allocates (the delay line and side
// chains are rebuilt through the plug-in allocator only when the look-ahead, LFE or link change).
#pragma once

#include "base/VxAudioFormat.h"
#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxFxParamUtils.h"

class CVxPeakLimiterFXParams;

// One detector: smoothed excess (dB), held peak, running peak since the hold began (linear), and
// the frames left in the hold.
struct VxPeakLimiterSideChain {
  VxReal32 fExcessDb = 0.0f;
  VxReal32 fHeldPeak = 0.0f;
  VxReal32 fRunningPeak = 0.0f;
  VxUInt32 uHold = 0;
};

class CVxPeakLimiterFX : public VX::IVxInPlaceEffect {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

  VxUInt32 LookAheadFrames() const { return m_uLookAheadFrames; }

 private:
  enum Routine { Routine_Process, Routine_Linked, Routine_LinkedNoLFE };
  struct Gain;  // the gain computer's constants for one frame
  VXRESULT InitDelayLine();
  void FreeDelayLine();
  void Process(VxAudioBuffer* io_pBuffer, const Gain& in_gain);
  void ProcessLinked(VxAudioBuffer* io_pBuffer, const Gain& in_gain, VxUInt32 in_uLimited);
  void SeedFirstBuffer(const VxAudioBuffer* in_pBuffer);
  void HandleEndOfInput(VxAudioBuffer* io_pBuffer);

  Routine m_eRoutine = Routine_Process;
  CVxPeakLimiterFXParams* m_pParams = nullptr;      // borrowed from the host
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;     // borrowed
  VX::IVxEffectPluginContext* m_pContext = nullptr;  // borrowed
  VxReal32 m_fPrevOutputGain = 1.0f;
  VxAudioFormat m_format;
  VxUInt32 m_uNumPeakLimitedChannels = 0;
  VxUInt32 m_uNumSideChains = 0;
  VxUInt32 m_uLookAheadFrames = 0;
  VxPeakLimiterSideChain* m_pSideChains = nullptr;  // owned
  VxReal32* m_pDelayLine = nullptr;                 // owned: channels × look-ahead frames
  VxUInt32 m_uFramePos = 0;
  VxInt32 m_iTailFrames = -1;  // frames of delayed signal still to flush; −1 while input flows
  VxUInt32 m_uTailLookAhead = 0;
  VxReal32 m_fReleaseCoef = 0.0f;
  VxReal32 m_fAttackCoef = 0.0f;
  bool m_bFirstBuffer = true;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxPeakLimiterFX(VX::IVxPluginMemAlloc* in_pAllocator);
