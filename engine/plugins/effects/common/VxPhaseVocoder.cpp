/*
 * Changes the pitch or duration of multi-channel audio through short-time Fourier transforms.
 * Samples go through one resampling ring per channel; overlapping frames of N samples, one hop
 * apart, are windowed, transformed and turned to polar form. A spectrum taken between the previous
 * and current frame is then transformed back and overlap-added into the channel's output buffer.
 * The position between the two frames, the discard count and the phase-start flag are shared, so
 * every channel has to start a block from the same values. Init comes first, Reset starts a
 * stream, and Term also releases what a failed Init left allocated.
 */
#include "plugins/effects/common/VxPhaseVocoder.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "base/VxAssert.h"
#include "bus/IVxPluginMemAlloc.h"
#include "lower/VxAudioBuffer.h"

namespace VX {
namespace DSP {

// ---- base ----------------------------------------------------------------------------------------

VXRESULT CVxPhaseVocoder::Channel::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uFFTSize) {
  // A real transform of N samples has N/2 + 1 distinct bins, and each needs its own running phase.
  m_pfPhaseAccum = static_cast<VxReal32*>(in_pAllocator->Malign(sizeof(VxReal32) * (in_uFFTSize / 2 + 1), 16, __FILE__, __LINE__));
  if (!m_pfPhaseAccum) return VX_InsufficientMemory;
  return m_OLAOutCircBuf.Init(in_pAllocator, in_uFFTSize, in_uFFTSize);
}

void CVxPhaseVocoder::Channel::Term(IVxPluginMemAlloc* in_pAllocator) {
  m_OLAOutCircBuf.Term(in_pAllocator);
  if (m_pfPhaseAccum) in_pAllocator->Free(m_pfPhaseAccum);
  m_pfPhaseAccum = nullptr;
}

// Clears what ties the next output to earlier audio: the overlap-add tail, the running phases and
// the count of latency frames already dropped.
void CVxPhaseVocoder::Channel::Reset(VxUInt32 in_uFFTSize, bool in_bDropLatency) {
  m_OLAOutCircBuf.Reset();
  if (m_pfPhaseAccum) std::memset(m_pfPhaseAccum, 0, sizeof(VxReal32) * (in_uFFTSize / 2 + 1));
  m_bDropLatency = in_bDropLatency;
  m_uLatencyFramesDropped = 0;
}

VXRESULT CVxPhaseVocoder::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uSampleRate,
                               VxUInt32 in_uFFTSize, VxUInt32 in_simdSupport) {
  // The channel count is stored before anything is allocated because the Term methods of the
  // derived classes use it to walk their arrays, even after a failed Init.
  m_uNumChannels = in_uNumChannels;
  m_uSampleRate = in_uSampleRate;
  m_uFFTSize = in_uFFTSize;
  // A size the real FFT or the polar kernels cannot take would leave the plan unwritten and every
  // frame transformed with garbage: refuse it here, before anything is allocated.
  if (!IsValidVocoderFftSize(in_uFFTSize)) {
    m_uFFTSize = 0;
    return VX_InvalidParameter;
  }
  const size_t uConfigSize = VxFft::GetFftConfigSize(VxFft::FftInputType_Real, in_uFFTSize);
  m_pFFTConfig = static_cast<VxFft::FftConfig*>(in_pAllocator->Malign(uConfigSize, 16, __FILE__, __LINE__));
  if (!m_pFFTConfig) return VX_InsufficientMemory;
  if (!VxFft::InitFftConfig(m_pFFTConfig, VxFft::FftInputType_Real, in_uFFTSize, in_simdSupport)) {
    in_pAllocator->Free(m_pFFTConfig);
    m_pFFTConfig = nullptr;
    return VX_InvalidParameter;
  }
  // The scratch size is asked of the finished plan, so this has to follow InitFftConfig. On
  // failure the plan stays allocated until Term.
  m_pFFTScratch = in_pAllocator->Malign(VxFft::GetFftTempSize(m_pFFTConfig), 16, __FILE__, __LINE__);
  if (!m_pFFTScratch) return VX_InsufficientMemory;
  return VX_Success;
}

void CVxPhaseVocoder::Term(IVxPluginMemAlloc* in_pAllocator) {
  if (m_pFFTConfig) in_pAllocator->Free(m_pFFTConfig);
  if (m_pFFTScratch) in_pAllocator->Free(m_pFFTScratch);
  m_pFFTConfig = nullptr;
  m_pFFTScratch = nullptr;
  m_TimeWindow.Term(in_pAllocator);
}

void CVxPhaseVocoder::Reset() {
  m_uInputFramesToDiscard = 0;
  // The next spectrum takes its phases from an analysed frame instead of continuing those of the
  // earlier stream.
  m_bInitPhases = true;
  m_bFillingInput = true;
  m_bPassThrough = false;
}

// Undoes the level added by windowing twice and overlapping. For a Hann window the squares sum to
// 3N/8, which gives a gain of 2/3, the inverse of the 1.5 that squared windows a quarter frame
// apart add up to. An energy of zero gives silence instead of a division by zero.
VxReal32 CVxPhaseVocoder::SynthesisGain() const {
  const float e = m_TimeWindow.GetWindowEnergy();
  return e > 0.0f ? (float)m_uFFTSize / (4.0f * e) : 0.0f;
}

// The frame is windowed in place, so the caller's samples are overwritten; anything that needs the
// raw samples must look at them before this call.
void CVxPhaseVocoder::AnalyzeFrame(VxReal32* io_pfFrame, CVxFreqWindow& out_window) {
  m_TimeWindow.Apply(io_pfFrame, m_uFFTSize, 1.0f);
  out_window.Compute(io_pfFrame, m_uFFTSize, m_pFFTConfig, m_pFFTScratch);
  out_window.CartToPol();
}

// Windowing again after the inverse transform fades the frame's edges, where changed phases would
// otherwise leave steps between overlapped frames. The caller makes sure that the output buffer
// has room for a whole frame.
void CVxPhaseVocoder::SynthesizeFrame(CVxFreqWindow& io_window, VxReal32* io_pfTemp, Channel& io_channel) {
  io_window.ConvertToTimeDomain(io_pfTemp, m_uFFTSize, m_pFFTConfig, m_pFFTScratch);
  m_TimeWindow.Apply(io_pfTemp, m_uFFTSize, SynthesisGain());
  io_channel.m_OLAOutCircBuf.PushOverlappedWindow(io_pfTemp, m_uFFTSize / PV_OVERLAP_FACTOR);
}

// ---- resampling ----------------------------------------------------------------------------------

VXRESULT CVxResamplingPhaseVocoder::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uSampleRate,
                                         VxUInt32 in_uFFTSize, VxUInt32 in_simdSupport) {
  VXRESULT eResult = CVxPhaseVocoder::Init(in_pAllocator, in_uNumChannels, in_uSampleRate, in_uFFTSize, in_simdSupport);
  if (eResult != VX_Success) return eResult;
  if (!in_uNumChannels) return VX_Success;
  void* p = in_pAllocator->Malloc(sizeof(CVxResamplingCircularBuffer) * in_uNumChannels, __FILE__, __LINE__);
  if (!p) return VX_InsufficientMemory;
  m_ResamplingInputAccumBuf = static_cast<CVxResamplingCircularBuffer*>(p);
  for (VxUInt32 c = 0; c < in_uNumChannels; ++c) new (&m_ResamplingInputAccumBuf[c]) CVxResamplingCircularBuffer();
  for (VxUInt32 c = 0; c < in_uNumChannels; ++c) {
    // One frame plus one hop is the least the stretch path needs, since it advances by a hop and
    // then reads a full frame.
    eResult = m_ResamplingInputAccumBuf[c].Init(in_pAllocator, in_uFFTSize + in_uFFTSize / PV_OVERLAP_FACTOR);
    if (eResult != VX_Success) return eResult;
  }
  return VX_Success;
}

void CVxResamplingPhaseVocoder::Term(IVxPluginMemAlloc* in_pAllocator) {
  if (m_ResamplingInputAccumBuf) {
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) m_ResamplingInputAccumBuf[c].Term(in_pAllocator);
    in_pAllocator->Free(m_ResamplingInputAccumBuf);
    m_ResamplingInputAccumBuf = nullptr;
  }
  CVxPhaseVocoder::Term(in_pAllocator);
}

void CVxResamplingPhaseVocoder::Reset(VxUInt32 in_uPrefill) {
  if (!m_ResamplingInputAccumBuf) return;
  CVxPhaseVocoder::Reset();
  for (VxUInt32 c = 0; c < m_uNumChannels; ++c) m_ResamplingInputAccumBuf[c].Reset(in_uPrefill);
}

// ---- classic -------------------------------------------------------------------------------------

VXRESULT CVxPhaseVocoderClassic::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uSampleRate,
                                      VxUInt32 in_uFFTSize, VxUInt32 in_simdSupport) {
  m_uAnalysisFrames = 0;
  VXRESULT eResult = CVxResamplingPhaseVocoder::Init(in_pAllocator, in_uNumChannels, in_uSampleRate, in_uFFTSize, in_simdSupport);
  if (eResult != VX_Success) return eResult;
  // A window failure is not returned at once: the channels are still built, and the result is
  // handed back at the end unless an earlier error replaces it.
  const VXRESULT eWindow = m_TimeWindow.Init(in_pAllocator, in_uFFTSize, CVxTimeWindow::WINDOWTYPE_HANN, true, false);
  if (!in_uNumChannels) return eWindow;
  void* p = in_pAllocator->Malloc(sizeof(ChannelClassic) * in_uNumChannels, __FILE__, __LINE__);
  if (!p) return VX_InsufficientMemory;
  m_pChannels = static_cast<ChannelClassic*>(p);
  // All channels are constructed before any of them allocates, so Term can visit each one after a
  // failure partway through.
  for (VxUInt32 c = 0; c < in_uNumChannels; ++c) new (&m_pChannels[c]) ChannelClassic();
  for (VxUInt32 c = 0; c < in_uNumChannels; ++c) {
    ChannelClassic& ch = m_pChannels[c];
    if ((eResult = ch.Init(in_pAllocator, in_uFFTSize)) != VX_Success) return eResult;
    for (CVxFreqWindow& w : ch.m_FreqWindow)
      if ((eResult = w.Alloc(in_pAllocator, in_uFFTSize)) != VX_Success) return eResult;
    if ((eResult = ch.m_VocoderWindow.Alloc(in_pAllocator, in_uFFTSize)) != VX_Success) return eResult;
  }
  return eWindow;
}

void CVxPhaseVocoderClassic::Term(IVxPluginMemAlloc* in_pAllocator) {
  if (m_pChannels) {
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) {
      ChannelClassic& ch = m_pChannels[c];
      for (CVxFreqWindow& w : ch.m_FreqWindow) w.Free(in_pAllocator);
      ch.m_VocoderWindow.Free(in_pAllocator);
      ch.Term(in_pAllocator);
    }
    in_pAllocator->Free(m_pChannels);
    m_pChannels = nullptr;
  }
  CVxResamplingPhaseVocoder::Term(in_pAllocator);
}

void CVxPhaseVocoderClassic::Reset(bool in_bFullPrefill, bool in_bDropLatency) {
  m_fInterpPos = 0.0f;
  if (!m_pChannels) return;
  const VxUInt32 N = m_uFFTSize;
  // The amount of leading silence decides when the first real sample reaches a frame. With N =
  // 1024 and a hop of 256, a full prefill is 1280 frames, dropping latency takes 1024, and the
  // plain case takes 256.
  const VxUInt32 uPrefill = in_bFullPrefill ? N + N / PV_OVERLAP_FACTOR : (in_bDropLatency ? N : N / PV_OVERLAP_FACTOR);
  CVxResamplingPhaseVocoder::Reset(uPrefill);
  for (VxUInt32 c = 0; c < m_uNumChannels; ++c) {
    ChannelClassic& ch = m_pChannels[c];
    ch.Reset(N, in_bDropLatency);
    // Frames analysed before the reset must not be blended with the new stream, so every spectrum
    // has to be computed again.
    for (CVxFreqWindow& w : ch.m_FreqWindow) w.SetReady(false);
    ch.m_bLeadingSilence[0] = ch.m_bLeadingSilence[1] = false;
    ch.m_VocoderWindow.SetReady(false);
  }
}

void CVxPhaseVocoderClassic::Analyze(VxUInt32 in_uChannel, CVxFreqWindow& out_window, VxReal32* io_pfTemp) {
  ChannelClassic& ch = m_pChannels[in_uChannel];
  bool bSilent = true;
  // The test has to come before AnalyzeFrame, which overwrites the samples with windowed ones. A
  // single non-zero sample ends the scan and marks the frame as audio.
  for (VxUInt32 i = 0; i < kLeadingSilenceFrames && bSilent; ++i) bSilent = io_pfTemp[i] == 0.0f;
  // The flag belongs to the storage slot, not to the role of previous or current, so it stays with
  // its frame when the index flips the roles. out_window must therefore be one of this channel's
  // two slots.
  ch.m_bLeadingSilence[&out_window == &ch.m_FreqWindow[0] ? 0 : 1] = bSilent;
  AnalyzeFrame(io_pfTemp, out_window);
  ++m_uAnalysisFrames;
}

void CVxPhaseVocoderClassic::SpectrumHalf(ChannelClassic& io_c) {
  // The accumulator keeps the phase relation between neighbouring bins that it started with:
  // started on a frame that is partly silence (the reset's zero pre-fill, or audio that begins
  // after digital silence) it would hold a frame whose energy sits at the window's edges, which
  // the synthesis window then cuts (6 dB lost on an octave up). So the phases are taken again
  // from the previous frame until that frame is audio from its first sample.
  const bool bInit = m_bInitPhases || io_c.m_bLeadingSilence[io_c.m_uFreqWindowIndex & 1];
  io_c.m_VocoderWindow.ComputeVocoderSpectrum(Prev(io_c), Cur(io_c), io_c.m_pfPhaseAccum, m_uFFTSize / PV_OVERLAP_FACTOR,
                                              m_fInterpPos, bInit);
  // The flag is shared, so the first channel to get here clears it for the others; callers put it
  // back before the next channel runs.
  m_bInitPhases = false;
}

// Emits the pending spectrum and moves the position on by in_fA analysis hops. With a step of 0.5,
// a frame pair is used at 0 and 0.5; the position then reaches 1, the current frame becomes the
// previous one, and the position returns to 0.
void CVxPhaseVocoderClassic::OutputHalf(VxUInt32 in_uChannel, VxReal32* io_pfTemp, VxReal32 in_fA, float& io_fInterp,
                                        VxUInt32& io_uDiscard) {
  ChannelClassic& ch = m_pChannels[in_uChannel];
  const VxUInt32 N = m_uFFTSize, h = N / PV_OVERLAP_FACTOR;
  // Without room for a full frame the spectrum stays ready, so a later call can emit it without
  // advancing the phases a second time.
  if (!ch.m_VocoderWindow.IsReady() || ch.m_OLAOutCircBuf.FreeFrames() < N) return;
  SynthesizeFrame(ch.m_VocoderWindow, io_pfTemp, ch);
  ch.m_VocoderWindow.SetReady(false);
  io_fInterp += in_fA;
  if (io_fInterp >= 1.0f) {
    Prev(ch).SetReady(false);
    const float F = std::floor(io_fInterp);
    if (F < 2.0f) {
      // Flipping the index reuses the current frame as the previous one, and the slot just marked
      // stale becomes the current one, to be filled next.
      ++ch.m_uFreqWindowIndex;
    } else {
      // Whole analysis hops jumped over: the current frame is stale too, and the ring skips the
      // hops between; what it does not hold yet is discarded from later input.
      Cur(ch).SetReady(false);
      // Refilling both slots already moves two hops on, so only the hops beyond that are skipped.
      // A position of 3.25 skips one hop and leaves 0.25.
      const VxUInt32 uSkip = h * (VxUInt32)(F - 2.0f);
      const VxUInt32 uSkipped = m_ResamplingInputAccumBuf[in_uChannel].AdvanceFrames(uSkip);
      io_uDiscard += uSkip - uSkipped;
    }
    io_fInterp -= F;
  }
  VX_ASSERT(io_fInterp >= 0.f && io_fInterp < 1.f && "fInterpPos >= 0.f && fInterpPos < 1.f");
}

// Shifts one channel's block, giving as many frames as it takes. Call it for channels in ascending
// order with the same block size and pitch: the shared position moves on only when the last
// channel finishes.
VXRESULT CVxPhaseVocoderClassic::ProcessPitchChannel(const VxReal32* in_pfIn, VxUInt32 in_uFrames, bool in_bNoMoreData,
                                                     VxUInt32 in_uChannel, VxReal32* out_pfOut, VxReal32* io_pfTemp,
                                                     VxReal32 in_fPitch) {
  if (in_uFrames == 0) return VX_DataReady;
  // The negated comparison also catches a NaN pitch, which would otherwise reach the division
  // below.
  if (!m_pChannels || in_uChannel >= m_uNumChannels || !(in_fPitch > 0.0f)) {
    std::memset(out_pfOut, 0, sizeof(VxReal32) * in_uFrames);
    return VX_DataReady;
  }
  ChannelClassic& ch = m_pChannels[in_uChannel];
  CVxResamplingCircularBuffer& ring = m_ResamplingInputAccumBuf[in_uChannel];
  const VxUInt32 N = m_uFFTSize, h = N / PV_OVERLAP_FACTOR;
  // Stepping by the inverse of the pitch restores the duration that resampling changes: at pitch 2
  // the position moves half an analysis hop for each output hop.
  const float a = 1.0f / in_fPitch;
  // Every channel starts from the stored shared state; the last one stores what it reached.
  const float fInterpStart = m_fInterpPos;
  const VxUInt32 uDiscardStart = m_uInputFramesToDiscard;
  const bool bInitStart = m_bInitPhases;
  float fInterp = fInterpStart;
  VxUInt32 uDiscard = uDiscardStart;
  VXRESULT eResult = VX_DataReady;
  // m counts the input frames still to take, p the output frames written and u the input frames
  // used, whether pushed or discarded.
  VxUInt32 m = in_uFrames, p = 0, u = 0;
  for (VxUInt32 uPass = 0;; ++uPass) {
    if (uPass == 100) {
      VX_ASSERT(false && "VxHarmonizer: Infinite loop condition detected.");
      break;
    }
    // Frames owed from a skip that outran the ring are dropped before any new input is pushed, or
    // the next analysis frame would start too early.
    const VxUInt32 d = m < uDiscard ? m : uDiscard;
    uDiscard -= d;
    VX_ASSERT((uDiscard == 0 || ring.FramesReady() == 0) && "uInputFramesToDiscard == 0 || m_ResamplingInputAccumBuf[i].FramesReady() == 0");
    const VxUInt32 c = m > d ? ring.PushFrames(in_pfIn + u + d, m - d, in_fPitch) : 0;
    // The previous frame is filled before the current one. If it cannot be read the loop stops,
    // because giving the next block to the current slot would break their time order.
    for (CVxFreqWindow* w : {&Prev(ch), &Cur(ch)}) {
      if (w->IsReady()) continue;
      if (!ring.ReadFrameBlock(io_pfTemp, N, in_bNoMoreData)) break;
      // A whole frame was read but only one hop is consumed, so successive frames overlap by N
      // minus one hop.
      const VxUInt32 uFrameAdvance = ring.AdvanceFrames(h);
      VX_ASSERT((in_bNoMoreData || uFrameAdvance == h) && "in_bNoMoreData || uFrameAdvance == uHopSize");
      (void)uFrameAdvance;
      Analyze(in_uChannel, *w, io_pfTemp);
    }
    // SpectrumHalf reads the position from the member, so the local value is published first.
    m_fInterpPos = fInterp;
    // A spectrum still waiting for output room is not recomputed, which would move the accumulated
    // phases on twice.
    if (Prev(ch).IsReady() && Cur(ch).IsReady() && !ch.m_VocoderWindow.IsReady()) SpectrumHalf(ch);
    OutputHalf(in_uChannel, io_pfTemp, a, fInterp, uDiscard);
    // The overlap tail may be flushed only when the ring, the pending spectrum and the finished
    // output are all used up; sooner, it would come out without the frames that still overlap it.
    const bool bFlush = in_bNoMoreData && ring.FramesReady() == 0 && !ch.m_VocoderWindow.IsReady() &&
                        ch.m_OLAOutCircBuf.FramesReady() == 0;
    const VxUInt32 uPopped = ch.m_OLAOutCircBuf.PopFrames(out_pfOut + p, h, in_uFrames - p, bFlush);
    if (bFlush && ch.m_OLAOutCircBuf.TailFramesToFlush(h) == 0) eResult = VX_NoMoreData;
    m -= d + c;
    p += uPopped;
    u += c + d;
    if ((m == 0 && p >= in_uFrames) || eResult == VX_NoMoreData) break;
  }
  // The stream's end leaves the rest of the buffer silent rather than stale.
  if (p < in_uFrames) std::memset(out_pfOut + p, 0, sizeof(VxReal32) * (in_uFrames - p));
  // Only the last channel commits the new position and discard count. The others put back the
  // starting position and phase flag, so the next channel follows the same sequence of hops.
  if (in_uChannel + 1 == m_uNumChannels) {
    m_fInterpPos = fInterp;
    m_uInputFramesToDiscard = uDiscard;
  } else {
    m_fInterpPos = fInterpStart;
    m_bInitPhases = bInitStart;
  }
  return eResult;
}

void CVxPhaseVocoderClassic::ExecuteWithResampling(VxAudioBuffer* io_pIn, VxUInt32 in_uInOffset, VxAudioBuffer* io_pOut,
                                                   VxReal32 in_fAdvance, VxReal32 in_fStep, bool in_bInit, VxReal32* io_pfTemp) {
  VX_ASSERT(m_uFFTSize % PV_OVERLAP_FACTOR == 0 && "m_uFFTSize % PV_OVERLAP_FACTOR == 0");
  VX_ASSERT(m_uNumChannels > 0 && "m_uNumChannels > 0");
  if (!m_pChannels || m_uNumChannels == 0) return;
  // Analysis hops per output hop: an advance of 1 with a step of 2 gives 0.5, so each frame pair
  // serves two output hops.
  const float a = in_fAdvance / in_fStep;
  if (in_bInit) m_bInitPhases = true;
  // Pass-through begins only where the phases start afresh. Returning to a ratio of 1 in
  // mid-stream keeps the vocoder running, since its accumulated phases may no longer match the
  // input and a switch could be heard.
  if (a != 1.0f)
    m_bPassThrough = false;
  else if (m_bInitPhases)
    m_bPassThrough = true;
  const VxUInt32 N = m_uFFTSize, h = N / PV_OVERLAP_FACTOR;
  const float G = SynthesisGain();
  auto room = [&](VxUInt32 ci, bool bMoreInput, StretchState& st) {
    ChannelClassic& ch = m_pChannels[ci];
    CVxResamplingCircularBuffer& ring = m_ResamplingInputAccumBuf[ci];
    VX_ASSERT(!ch.m_VocoderWindow.IsReady() && "!channel.m_VocoderWindow.IsReady()");
    if (m_bPassThrough) {
      // The hop is consumed before the frame is read, so N + h frames must be ready unless the
      // input has ended.
      if (bMoreInput && ring.FramesReady() < N + h) return;
      // A fraction of a hop left by the vocoder is consumed once as samples in place of a full
      // hop: 0.5 with a hop of 256 advances 128 frames, and later calls take whole hops again.
      const VxUInt32 uLeftovers = (VxUInt32)(st.fInterp * (float)h);
      if (uLeftovers) {
        const VxUInt32 uLeftoverSkipped = ring.AdvanceFrames(uLeftovers);
        VX_ASSERT((uLeftoverSkipped == uLeftovers || !bMoreInput) && "uLeftoverSkipped == uLeftovers || bNoMoreInputData");
        (void)uLeftoverSkipped;
        st.fInterp = 0.0f;
      } else {
        const VxUInt32 uFrameAdvance = ring.AdvanceFrames(h);
        VX_ASSERT((uFrameAdvance == h || !bMoreInput) && "uFrameAdvance == uHopSize || bNoMoreInputData");
        (void)uFrameAdvance;
      }
      // The previous spectrum no longer matches the ring's position, so the vocoder must analyse
      // again when it takes over.
      Prev(ch).SetReady(false);
      VX_ASSERT(!Cur(ch).IsReady() && "!channel.m_FreqWindow[FREQWIN_CUR].IsReady()");
      if (ring.ReadFrameBlock(io_pfTemp, N, !bMoreInput)) {
        // No transform: the window applied twice (analysis and synthesis) with the overlap gain.
        m_TimeWindow.Apply(io_pfTemp, N, 1.0f);
        m_TimeWindow.Apply(io_pfTemp, N, G);
        ch.m_OLAOutCircBuf.PushOverlappedWindow(io_pfTemp, h);
      }
      return;
    }
    for (CVxFreqWindow* w : {&Prev(ch), &Cur(ch)}) {
      if (w->IsReady() || (bMoreInput && ring.FramesReady() < N + h)) continue;
      // Unlike the pitch path, this one advances before it reads, so the ring stays at the start
      // of the latest frame. A one-hop prefill is thus gone before the first read.
      ring.AdvanceFrames(h);
      if (ring.ReadFrameBlock(io_pfTemp, N, !bMoreInput)) Analyze(ci, *w, io_pfTemp);
    }
    if (Prev(ch).IsReady() && Cur(ch).IsReady()) {
      // The shared members carry this channel's own state into SpectrumHalf, and the cleared phase
      // flag is copied back, so one channel's progress does not disturb another's.
      m_fInterpPos = st.fInterp;
      m_bInitPhases = st.bInitPhases;
      SpectrumHalf(ch);
      st.bInitPhases = m_bInitPhases;
      OutputHalf(ci, io_pfTemp, a, st.fInterp, st.uDiscard);
    }
  };
  RunStretchChannels(io_pIn, in_uInOffset, io_pOut, in_fStep, N / 2, m_fInterpPos,
                     [&](VxUInt32 ci) -> Channel& { return m_pChannels[ci]; }, room);
}

}  // namespace DSP
}  // namespace VX

