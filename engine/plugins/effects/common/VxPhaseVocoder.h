// The phase vocoders of the harmonizer and the time stretch. Resample-then-stretch: each
// channel's input is resampled by a step into an accumulation ring, a vocoder reads analysis
// frames of N samples from it at a fractional position that advances by a set amount per
// synthesis hop (N/4), builds each synthesis frame from two analysis frames (magnitudes
// interpolated, phase differences accumulated) and overlap-adds it into a synthesis ring.
//
// Every allocation happens at Init; per call only the caller's scratch of N floats and the FFT
// scratch are used. The shared per-call state (interpolation position, frames to discard, the
// flags) is stored by the last channel, so all channels make the same decisions. Audio thread.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "plugins/effects/common/VxCircularBuffer.h"
#include "plugins/effects/common/VxFft.h"
#include "plugins/effects/common/VxSpectralWindow.h"

struct VxAudioBuffer;

namespace VX {
class IVxPluginMemAlloc;

namespace DSP {

constexpr VxUInt32 PV_OVERLAP_FACTOR = 4;

// True for a window size the vocoders can run: a non-zero multiple of 8 (the real FFT needs an
// even size and the polar kernels take N/2 in groups of four).
inline bool IsValidVocoderFftSize(VxUInt32 in_uFFTSize) { return in_uFFTSize != 0 && in_uFFTSize % 8 == 0; }

class CVxPhaseVocoder {
 public:
  struct Channel {
    VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uFFTSize);
    void Term(IVxPluginMemAlloc* in_pAllocator);
    void Reset(VxUInt32 in_uFFTSize, bool in_bDropLatency);

    CVxOLACircularBuffer m_OLAOutCircBuf;  // the synthesis ring: N frames, windows of N
    VxReal32* m_pfPhaseAccum = nullptr;    // owned: N/2 + 1 running synthesis phases
    VxUInt32 m_uLatencyFramesDropped = 0;
    VxUInt8 m_uFreqWindowIndex = 0;  // the toggle of the analysis frames; Reset keeps it
    bool m_bDropLatency = false;
  };

  // VX_InvalidParameter (nothing allocated) for a size IsValidVocoderFftSize refuses;
  // VX_InsufficientMemory when the FFT plan or its scratch cannot be had.
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uSampleRate, VxUInt32 in_uFFTSize,
                VxUInt32 in_simdSupport);
  void Term(IVxPluginMemAlloc* in_pAllocator);
  void Reset();

  VxUInt32 FFTSize() const { return m_uFFTSize; }
  bool IsInitialized() const { return m_pFFTConfig != nullptr; }
  bool IsPassThrough() const { return m_bPassThrough; }

 protected:
  // The analysis frame: in_pfFrame (N samples, windowed in place) transformed into polar bins.
  void AnalyzeFrame(VxReal32* io_pfFrame, CVxFreqWindow& out_window);
  // The synthesis frame: io_window to the time domain, windowed with the overlap-add gain, pushed
  // onto in_channel's ring.
  void SynthesizeFrame(CVxFreqWindow& io_window, VxReal32* io_pfTemp, Channel& io_channel);
  VxReal32 SynthesisGain() const;

  CVxTimeWindow m_TimeWindow;
  VxFft::FftConfig* m_pFFTConfig = nullptr;  // owned
  void* m_pFFTScratch = nullptr;             // owned
  VxUInt32 m_uNumChannels = 0;
  VxUInt32 m_uSampleRate = 0;
  VxUInt32 m_uFFTSize = 0;
  VxUInt32 m_uInputFramesToDiscard = 0;
  bool m_bInitPhases = true;
  bool m_bFillingInput = true;
  bool m_bPassThrough = false;
};

class CVxResamplingPhaseVocoder : public CVxPhaseVocoder {
 public:
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uSampleRate, VxUInt32 in_uFFTSize,
                VxUInt32 in_simdSupport);
  void Term(IVxPluginMemAlloc* in_pAllocator);
  void Reset(VxUInt32 in_uPrefill);

  const CVxResamplingCircularBuffer& InputRing(VxUInt32 in_uChannel) const { return m_ResamplingInputAccumBuf[in_uChannel]; }

 protected:
  // What the channels of one out-of-place call share: each starts from the stored values and the
  // last one's are stored back.
  struct StretchState {
    VxReal32 fInterp;
    VxUInt32 uDiscard;
    bool bFilling;
    bool bInitPhases;
  };

  // The out-of-place driver both stretching vocoders share: per channel, input discarded and
  // pushed into the accumulation ring with in_fStep, in_room(channel, more input, state) run
  // whenever the synthesis ring has room for a window, the latency drop (up to in_uDropFrames per
  // pass), the flush at the end of the input, and the output popped into io_pOut. Sets both
  // buffers' valid frames and the output's state; the state reached by the last channel is stored.
  template <class ChannelOf, class Room>
  void RunStretchChannels(VxAudioBuffer* io_pIn, VxUInt32 in_uInOffset, VxAudioBuffer* io_pOut, VxReal32 in_fStep,
                          VxUInt32 in_uDropFrames, VxReal32& io_fInterp, ChannelOf&& in_channelOf, Room&& in_room);

  CVxResamplingCircularBuffer* m_ResamplingInputAccumBuf = nullptr;  // owned: one per channel, N + N/4 frames
};

class CVxPhaseVocoderClassic : public CVxResamplingPhaseVocoder {
 public:
  static constexpr VxUInt32 FREQWIN_COUNT = 2;

  struct ChannelClassic : Channel {
    CVxFreqWindow m_FreqWindow[FREQWIN_COUNT];  // previous: t & 1, current: (t + 1) & 1
    CVxFreqWindow m_VocoderWindow;
    bool m_bLeadingSilence[FREQWIN_COUNT] = {false, false};  // the frame in that window began with silence
  };
  // Exact zeros at a frame's start that mark it as (partly) silence.
  static constexpr VxUInt32 kLeadingSilenceFrames = 8;

  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uSampleRate, VxUInt32 in_uFFTSize,
                VxUInt32 in_simdSupport);
  void Term(IVxPluginMemAlloc* in_pAllocator);
  // Rings pre-filled with N + N/4 zero frames (in_bFullPrefill), else N (in_bDropLatency), else N/4.
  void Reset(bool in_bFullPrefill, bool in_bDropLatency);

  // Pitch shift of one channel of one buffer: in_uFrames in and out, io_pfTemp N floats of
  // scratch. VX_NoMoreData once the tail is out after in_bNoMoreData, else VX_DataReady.
  VXRESULT ProcessPitchChannel(const VxReal32* in_pfIn, VxUInt32 in_uFrames, bool in_bNoMoreData, VxUInt32 in_uChannel,
                               VxReal32* out_pfOut, VxReal32* io_pfTemp, VxReal32 in_fPitch);
  // Out-of-place stretch of every channel of in_pIn (from in_uInOffset) into out_pOut: analysis
  // frames advance by in_fAdvance / in_fStep of a hop after the input is resampled by in_fStep.
  // Sets both buffers' valid frames (the input's become what is left unconsumed) and the output's
  // state. io_pfTemp is N floats of scratch.
  void ExecuteWithResampling(VxAudioBuffer* io_pIn, VxUInt32 in_uInOffset, VxAudioBuffer* io_pOut, VxReal32 in_fAdvance,
                             VxReal32 in_fStep, bool in_bInit, VxReal32* io_pfTemp);

  VxReal32 InterpPos() const { return m_fInterpPos; }
  const ChannelClassic& GetChannel(VxUInt32 in_uChannel) const { return m_pChannels[in_uChannel]; }
  // FFTs run since Init (analysis frames transformed), for tests and profiling.
  VxUInt32 NumAnalysisFrames() const { return m_uAnalysisFrames; }

 private:
  CVxFreqWindow& Prev(ChannelClassic& c) { return c.m_FreqWindow[c.m_uFreqWindowIndex & 1]; }
  CVxFreqWindow& Cur(ChannelClassic& c) { return c.m_FreqWindow[(c.m_uFreqWindowIndex + 1) & 1]; }
  void Analyze(VxUInt32 in_uChannel, CVxFreqWindow& out_window, VxReal32* io_pfTemp);
  void SpectrumHalf(ChannelClassic& io_c);
  // The output half: pushes a ready synthesis spectrum and advances the interpolation by in_fA.
  void OutputHalf(VxUInt32 in_uChannel, VxReal32* io_pfTemp, VxReal32 in_fA, float& io_fInterp, VxUInt32& io_uDiscard);

  ChannelClassic* m_pChannels = nullptr;  // owned
  VxReal32 m_fInterpPos = 0.0f;
  VxUInt32 m_uAnalysisFrames = 0;
};

}  // namespace DSP
}  // namespace VX

#include "plugins/effects/common/VxPhaseVocoder.inl"
