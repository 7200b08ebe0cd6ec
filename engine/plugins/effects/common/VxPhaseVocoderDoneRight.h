// The time stretch's phase-gradient vocoder: the synthesis phase of each strong bin is integrated
// along time or along frequency from its strongest already-known neighbour (a max-heap on
// magnitude), with phase derivatives estimated from three consecutive analysis frames; bins
// below a tolerance of the frames' maximum get random phases. It keeps the resample-then-stretch
// design of the classic vocoder (same rings, synthesis hop N/4), with a Blackman window and the
// frames' phases referred to the window's centre. Everything is allocated at Init (the heap and
// the pending set are sized for every bin twice, so they never grow); audio thread.
#pragma once

#include "plugins/effects/common/VxPhaseVocoder.h"

namespace VX {
namespace DSP {

// The effect's generator, shared by the channels: x ← x × 214013 + 2531011.
class CVxRandomValues {
 public:
  explicit CVxRandomValues(VxUInt32 in_uSeed = 0) : m_uState(in_uSeed) {}
  VxUInt32 Next() { return m_uState = m_uState * 214013u + 2531011u; }
  VxUInt32 State() const { return m_uState; }
  void SetState(VxUInt32 in_u) { m_uState = in_u; }

 private:
  VxUInt32 m_uState;
};

// Multiplies bin k by e^(±iπk): the spectrum of a circular shift by N/2, which moves the window's
// centre to time 0.
class CVxPhaseCorrectionPVDR {
 public:
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uFFTSize);
  void Term(IVxPluginMemAlloc* in_pAllocator);
  const VxFft::cpx_bin* Forward() const { return m_pForward; }
  const VxFft::cpx_bin* Inverse() const { return m_pInverse; }

 private:
  VxFft::cpx_bin* m_pForward = nullptr;  // owned: N/2 + 1 each
  VxFft::cpx_bin* m_pInverse = nullptr;
};

// An analysis or synthesis frame with the phase convention the integration needs: phases are
// the bins' own arguments (not negated) on every bin.
class CVxFreqWindowPVDR : public CVxFreqWindow {
 public:
  void CartToPol();
  void PolToCart();
  void ConvertToTimeDomain(VxReal32* out_pfTimeBuf, VxUInt32 in_uNumFrames, const VxFft::FftConfig* in_pConfig, void* io_pScratch);
  // Bins 0 … N/2 − 1 times the correction (or its inverse).
  void ApplyPhaseCorrection(const CVxPhaseCorrectionPVDR& in_correction) { Rotate(in_correction.Forward()); }
  void ApplyPhaseCorrectionInv(const CVxPhaseCorrectionPVDR& in_correction) { Rotate(in_correction.Inverse()); }
  static VxReal32 WrapPhase(VxReal32 in_fX);
  // On cartesian bins 0 … N/2: what the two frames share goes to io_centre, the rest stays.
  static void StereoCenterCut(VxUInt32 in_uFFTSize, CVxFreqWindowPVDR& io_left, CVxFreqWindowPVDR& io_right,
                              CVxFreqWindowPVDR& io_centre);

 private:
  void Rotate(const VxFft::cpx_bin* in_pFactors);
  void NegateInnerPhases();
};

class CVxVocoderWindowPVDR : public CVxFreqWindowPVDR {
 public:
  VXRESULT Alloc(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uFFTSize, CVxRandomValues* in_pRandom);
  void Free(IVxPluginMemAlloc* in_pAllocator);
  // The synthesis spectrum of cur from its neighbours (see the class comment); ready and polar.
  void ComputeVocoderSpectrum(const CVxFreqWindowPVDR& in_prev, const CVxFreqWindowPVDR& in_cur, const CVxFreqWindowPVDR& in_next,
                              VxReal32* io_pfPrevTimeDeriv, VxReal32* io_pfPhaseAccum, VxUInt32 in_uHopIn, VxUInt32 in_uHopOut,
                              bool in_bInit, VxReal32 in_fTolerance);
  static VxReal32 PrincipalArg(VxReal32 in_fX);

 private:
  struct MapStruct {
    VxReal32 fKey;  // −magnitude: the heap's root is the strongest bin
    VxInt16 iOrigin;  // −1 the previous frame (time integration), 0 the current one (frequency)
    VxInt16 iBin;
  };
  void HeapInsert(MapStruct in_item);
  MapStruct HeapRemoveRoot();
  void SiftDown(VxUInt32 in_uIndex);

  MapStruct* m_pHeap = nullptr;  // owned
  VxUInt32 m_uHeapSize = 0, m_uHeapCapacity = 0;
  VxUInt8* m_pPending = nullptr;  // owned: 1 for bins whose phase is still to be found
  VxReal32* m_pfTimeDeriv = nullptr;  // owned: N/2 + 1, the current frame's
  VxReal32* m_pfFreqDeriv = nullptr;  // owned: N/2 + 1
  CVxRandomValues* m_pRandom = nullptr;  // borrowed
};

class CVxPhaseVocoderDoneRight : public CVxResamplingPhaseVocoder {
 public:
  struct ChannelPVDR : Channel {
    CVxFreqWindowPVDR m_FreqWindowPVDR[3];  // previous t mod 3, current (t + 1) mod 3, next (t + 2) mod 3
    CVxVocoderWindowPVDR m_VocoderWindowPVDR;
    VxReal32* m_pfPrevTimeDeriv = nullptr;  // owned: N/2 + 1
  };

  // Two channels with in_bStereo take the centre-cut mode: the pair is split into left and right
  // residuals and a centre (three internal channels), each stretched, the centre added back
  // into both outputs.
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uSampleRate, VxUInt32 in_uFFTSize,
                VxUInt32 in_simdSupport, CVxRandomValues* in_pRandom, bool in_bStereo);
  void Term(IVxPluginMemAlloc* in_pAllocator);
  // Rings pre-filled with N zero frames; the frames keep their ready states.
  void Reset(bool in_bDropLatency);
  // Stretches every channel of io_pIn into io_pOut (see CVxPhaseVocoderClassic::ExecuteWithResampling);
  // in_fTolerance is the fraction of the frames' maximum below which bins get random phases.
  void ExecutePVDRWithResampling(VxAudioBuffer* io_pIn, VxUInt32 in_uInOffset, VxAudioBuffer* io_pOut, bool in_bInit,
                                 VxReal32* io_pfTemp, VxReal32 in_fAdvance, VxReal32 in_fStep, VxReal32 in_fTolerance);

  bool IsStereoCenterCut() const { return m_bStereoCenterCut; }
  VxUInt32 NumAnalysisFrames() const { return m_uAnalysisFrames; }
  const ChannelPVDR& GetChannel(VxUInt32 in_uChannel) const { return m_pChannelsPVDR[in_uChannel]; }

 private:
  void ExecuteStereo(VxAudioBuffer* io_pIn, VxUInt32 in_uInOffset, VxAudioBuffer* io_pOut, VxReal32* io_pfTemp, VxReal32 in_fA,
                     VxReal32 in_fStep, VxReal32 in_fTolerance);
  // Reads an analysis frame of channel in_uChannel into in_window (cartesian, windowed); false
  // when the ring cannot give one.
  bool ReadAnalysis(VxUInt32 in_uChannel, CVxFreqWindowPVDR& io_window, bool in_bMoreInput, VxUInt32 in_uHopIn, VxReal32* io_pfTemp);
  // The phase correction and the polar conversion of a read frame.
  void FinishAnalysis(CVxFreqWindowPVDR& io_window);
  // The synthesis of one channel's frame from its three slots, pushed onto its ring.
  void Synthesize(ChannelPVDR& io_ch, VxUInt32 in_uHopIn, bool in_bCopy, bool in_bInit, VxReal32 in_fTolerance, VxReal32* io_pfTemp);
  CVxFreqWindowPVDR& Slot(ChannelPVDR& c, VxUInt32 in_uOffset) { return c.m_FreqWindowPVDR[(c.m_uFreqWindowIndex + in_uOffset) % 3]; }

  CVxPhaseCorrectionPVDR m_PhaseCorrection;
  ChannelPVDR* m_pChannelsPVDR = nullptr;  // owned
  VxUInt32 m_uHopSize = 0;
  bool m_bStereoCenterCut = false;
  VxUInt32 m_uAnalysisFrames = 0;
};

}  // namespace DSP
}  // namespace VX
