// The matrix reverb: the processed input channels summed, DC-blocked, pre-delayed and
// tone-corrected, fed into 4 to 16 delay lines whose absorbent filters set the decay (and its
// faster fall at high frequencies); the filtered outputs fed back through a Householder reflection
// and a shift by one line, and mixed to each channel with its own sign pattern. One process routine
// per layout and line count, chosen at set-up. Audio thread only; Execute allocates only in the
// set-up a changed line parameter demands.
#pragma once

#include "base/VxChannelConfig.h"
#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxFxTailHandler.h"
#include "plugins/effects/matrixreverb/VxFDNReverbFXParams.h"

class CVxFDNReverbFX : public VX::IVxInPlaceEffect {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

  // The set-up for a channel configuration: VX_InvalidParameter for a line count other than 4, 8,
  // 12 or 16 (the lines in place stay), VX_InsufficientMemory when a buffer cannot be had.
  // Allocates.
  VXRESULT InitDelayLines(VxChannelConfig in_config);
  void TermDelayLines();

  // What tests read.
  VxUInt32 NumLines() const { return m_uNumLines; }
  const VxUInt32* DelayLengths() const { return m_uDelayLengths; }
  VxUInt32 NumProcessedChannels() const { return m_uNumProcessedChannels; }
  VxReal32 Pole(VxUInt32 in_k) const { return m_fC[in_k]; }
  VxReal32 InputGain(VxUInt32 in_k) const { return m_fB0[in_k]; }
  VxUInt32 TailLength() const { return m_uTailLength; }

  // The sign vectors: rows 0 to 15, then the LFE vector; and the five-channel routines' channel 4.
  static const VxReal32 kOutSigns[17][16];
  static const VxReal32 kOutSignsChannel4[16];

 private:
  enum Family { kMono, kStereo, kFivePointZero, kFivePointOne, kGeneric };
  typedef void (CVxFDNReverbFX::*ProcessFn)(VxAudioBuffer*);
  template <int N, int F>
  void Process(VxAudioBuffer* io_pBuffer);
  // The process routines, one per layout family and line count.
  void ProcessMono4(VxAudioBuffer* io_pBuffer) { Process<4, kMono>(io_pBuffer); }
  void ProcessMono8(VxAudioBuffer* io_pBuffer) { Process<8, kMono>(io_pBuffer); }
  void ProcessMono12(VxAudioBuffer* io_pBuffer) { Process<12, kMono>(io_pBuffer); }
  void ProcessMono16(VxAudioBuffer* io_pBuffer) { Process<16, kMono>(io_pBuffer); }
  void ProcessStereo4(VxAudioBuffer* io_pBuffer) { Process<4, kStereo>(io_pBuffer); }
  void ProcessStereo8(VxAudioBuffer* io_pBuffer) { Process<8, kStereo>(io_pBuffer); }
  void ProcessStereo12(VxAudioBuffer* io_pBuffer) { Process<12, kStereo>(io_pBuffer); }
  void ProcessStereo16(VxAudioBuffer* io_pBuffer) { Process<16, kStereo>(io_pBuffer); }
  void ProcessFivePointZero4(VxAudioBuffer* io_pBuffer) { Process<4, kFivePointZero>(io_pBuffer); }
  void ProcessFivePointZero8(VxAudioBuffer* io_pBuffer) { Process<8, kFivePointZero>(io_pBuffer); }
  void ProcessFivePointZero12(VxAudioBuffer* io_pBuffer) { Process<12, kFivePointZero>(io_pBuffer); }
  void ProcessFivePointZero16(VxAudioBuffer* io_pBuffer) { Process<16, kFivePointZero>(io_pBuffer); }
  void ProcessFivePointOne4(VxAudioBuffer* io_pBuffer) { Process<4, kFivePointOne>(io_pBuffer); }
  void ProcessFivePointOne8(VxAudioBuffer* io_pBuffer) { Process<8, kFivePointOne>(io_pBuffer); }
  void ProcessFivePointOne12(VxAudioBuffer* io_pBuffer) { Process<12, kFivePointOne>(io_pBuffer); }
  void ProcessFivePointOne16(VxAudioBuffer* io_pBuffer) { Process<16, kFivePointOne>(io_pBuffer); }
  void ProcessN4(VxAudioBuffer* io_pBuffer) { Process<4, kGeneric>(io_pBuffer); }
  void ProcessN8(VxAudioBuffer* io_pBuffer) { Process<8, kGeneric>(io_pBuffer); }
  void ProcessN12(VxAudioBuffer* io_pBuffer) { Process<12, kGeneric>(io_pBuffer); }
  void ProcessN16(VxAudioBuffer* io_pBuffer) { Process<16, kGeneric>(io_pBuffer); }
  static ProcessFn SelectRoutine(int in_family, VxUInt32 in_uLines);
  void ComputeCoefficients();

  ProcessFn m_fpPerformDSP = nullptr;
  CVxFDNReverbFXParams* m_pParams = nullptr;       // borrowed from the host
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;  // borrowed
  VxReal32 m_fCoefsReverbTime = 0.0f, m_fCoefsHFRatio = 0.0f;
  bool m_bCoefsDue = true;
  VxReal32* m_pfPreDelayStart = nullptr;  // owned
  VxUInt32 m_uPreDelayPos = 0, m_uPreDelayLength = 0;
  VxReal32 m_fToneA = 1.0f, m_fToneB = 0.0f, m_fToneState = 0.0f;
  VxUInt32 m_uDelayLengths[VX_FDNREVERB_MAXDELAYS] = {};
  VxUInt32 m_uReadPos[VX_FDNREVERB_MAXDELAYS] = {};  // frame of each line's read position in its group
  VxReal32* m_pfGroup[4] = {};                       // owned: frames of four lanes
  VxUInt32 m_uGroupLength[4] = {}, m_uGroupWritePos[4] = {};
  alignas(16) VxReal32 m_fB0[VX_FDNREVERB_MAXDELAYS] = {};
  alignas(16) VxReal32 m_fC[VX_FDNREVERB_MAXDELAYS] = {};
  alignas(16) VxReal32 m_fState[VX_FDNREVERB_MAXDELAYS] = {};
  VxReal32 m_fDcX1 = 0.0f, m_fDcY1 = 0.0f, m_fDcR = 0.0f;
  VxReal32 m_fCurrentDry = 0.0f, m_fCurrentWet = 0.0f;
  VX::FX::CVxFxTailHandler m_tail;
  VxUInt32 m_uSampleRate = 48000, m_uTailLength = 0, m_uNumProcessedChannels = 0, m_uNumLines = 0;
  bool m_bProcessLFE = true;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxMatrixReverbFX(VX::IVxPluginMemAlloc* in_pAllocator);
