/*
 * Stretches sound by rebuilding one spectrum per synthesis hop from three consecutive analysis
 * spectra. The execute call feeds the input rings, ReadAnalysis and FinishAnalysis turn ring
 * frames into polar spectra in three rotating slots, and Synthesize integrates the phases, returns
 * to the time domain, overlap-adds the frame and releases the oldest slot. Each synthesised frame
 * leaves its phases and time derivatives behind for the next one, so m_bInitPhases has to be set
 * when that history does not fit the coming input. A centre-cut pair has its own loop, because the
 * cut needs both channels' spectra while they are still cartesian.
 */
#include "plugins/effects/common/VxPhaseVocoderDoneRight.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/VxAssert.h"
#include "bus/IVxPluginMemAlloc.h"
#include "lower/VxAudioBuffer.h"

namespace VX {
namespace DSP {

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// The memory is neither zeroed nor constructed, so callers fill it before reading. A count of 0
// still requests one element, which keeps a null result meaning failure.
template <class T>
T* AllocArray(IVxPluginMemAlloc* in_pAllocator, size_t in_uCount) {
  return static_cast<T*>(in_pAllocator->Malign(sizeof(T) * (in_uCount ? in_uCount : 1), 16, __FILE__, __LINE__));
}
// Nulling the pointer lets Term and Free run again, or run after an Init that stopped half way.
template <class T>
void FreeArray(IVxPluginMemAlloc* in_pAllocator, T*& io_p) {
  if (io_p) in_pAllocator->Free(io_p);
  io_p = nullptr;
}
}  // namespace

// ---- phase correction ----------------------------------------------------------------------------

VXRESULT CVxPhaseCorrectionPVDR::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uFFTSize) {
  // A real FFT of N samples has N/2 + 1 distinct bins, DC and Nyquist included.
  const VxUInt32 uBins = in_uFFTSize / 2 + 1;
  m_pForward = AllocArray<VxFft::cpx_bin>(in_pAllocator, uBins);
  m_pInverse = AllocArray<VxFft::cpx_bin>(in_pAllocator, uBins);
  if (!m_pForward || !m_pInverse) return VX_InsufficientMemory;
  // N/2 × 2π / N comes to π for any N, so the factors alternate between about +1 (even k) and −1
  // (odd k). The inverse table is the conjugate, which undoes the forward rotation.
  const float fShift = (float)(in_uFFTSize / 2) * kTwoPi * (1.0f / (float)in_uFFTSize);
  for (VxUInt32 k = 0; k < uBins; ++k) {
    const float theta = fShift * (float)k;
    m_pForward[k] = VxFft::cpx_bin{std::cos(theta), std::sin(theta)};
    m_pInverse[k] = VxFft::cpx_bin{std::cos(theta), -std::sin(theta)};
  }
  return VX_Success;
}

void CVxPhaseCorrectionPVDR::Term(IVxPluginMemAlloc* in_pAllocator) {
  FreeArray(in_pAllocator, m_pForward);
  FreeArray(in_pAllocator, m_pInverse);
}

// ---- frames --------------------------------------------------------------------------------------

VxReal32 CVxFreqWindowPVDR::WrapPhase(VxReal32 in_fX) {
  // fmod keeps the sign of its dividend, so a negative remainder is lifted by one turn before π is
  // taken off again. With 4.0: 7.1416 mod 6.2832 = 0.8584, result −2.2832. With −4.0: −0.8584
  // becomes 5.4248, result 2.2832.
  float r = std::fmod(in_fX + kPi, kTwoPi);
  if (r < 0.0f) r += kTwoPi;
  return r - kPi;
}

// Its own inverse: a second call restores the first sign. CartToPol and PolToCart must therefore
// each call it exactly once. DC and Nyquist are left out.
void CVxFreqWindowPVDR::NegateInnerPhases() {
  VxPolar* p = Polar();
  for (VxUInt32 k = 1; k < Size() / 2; ++k) p[k].fPhase = -p[k].fPhase;
}

void CVxFreqWindowPVDR::CartToPol() {
  // The shared kernels store the inner bins' negated argument; the integration wants the argument.
  CVxFreqWindow::CartToPol();
  NegateInnerPhases();
}

// Mirror image of CartToPol: the sign flip has to come before the base conversion, because
// afterwards the bins no longer hold phases.
void CVxFreqWindowPVDR::PolToCart() {
  NegateInnerPhases();
  CVxFreqWindow::PolToCart();
}

void CVxFreqWindowPVDR::ConvertToTimeDomain(VxReal32* out_pfTimeBuf, VxUInt32 in_uNumFrames, const VxFft::FftConfig* in_pConfig,
                                            void* io_pScratch) {
  // A polar frame has to pass through this class's PolToCart, or its inner phases would keep the
  // flipped sign. Cartesian bins go straight on.
  if (IsPolar()) PolToCart();
  CVxFreqWindow::ConvertToTimeDomain(out_pfTimeBuf, in_uNumFrames, in_pConfig, io_pScratch);
}

void CVxFreqWindowPVDR::StereoCenterCut(VxUInt32 in_uFFTSize, CVxFreqWindowPVDR& io_left, CVxFreqWindowPVDR& io_right,
                                        CVxFreqWindowPVDR& io_centre) {
  VxFft::cpx_bin* L = io_left.Bins();
  VxFft::cpx_bin* R = io_right.Bins();
  VxFft::cpx_bin* C = io_centre.Bins();
  for (VxUInt32 k = 0; k <= in_uFFTSize / 2; ++k) {
    const float sr = L[k].r + R[k].r, si = L[k].i + R[k].i, dr = L[k].r - R[k].r, di = L[k].i - R[k].i;
    const float s2 = sr * sr + si * si;
    // g scales the sum L + R by how much the two agree. L = R = 1 gives g = 0.5 and C = 1, leaving
    // both residuals 0; L = 1, R = 0 gives g = 0 and no centre; L = 1, R = 0.5 gives g = 1/3 and C
    // = 0.5, leaving 0.5 and 0. When the difference outweighs the sum, g is negative. The
    // threshold avoids dividing by a vanishing sum: the centre is then 0 and the pair stays as it
    // was.
    const float g = s2 > 1e-38f ? 0.5f - 0.5f * std::sqrt((dr * dr + di * di) / s2) : 0.0f;
    C[k] = VxFft::cpx_bin{g * sr, g * si};
    // Residual plus centre equals the input bin, which is why adding the centre back to both
    // outputs restores the pair.
    L[k] = VxFft::cpx_bin{L[k].r - C[k].r, L[k].i - C[k].i};
    R[k] = VxFft::cpx_bin{R[k].r - C[k].r, R[k].i - C[k].i};
  }
  // The centre never goes through an FFT of its own, so its state is set by hand: ready, and
  // cartesian so that FinishAnalysis can convert it like the other two.
  io_centre.SetReady(true);
  io_centre.SetPolarFlag(false);
}

void CVxFreqWindowPVDR::Rotate(const VxFft::cpx_bin* in_pFactors) {
  VxFft::cpx_bin* b = Bins();
  // The Nyquist bin can be skipped: N is a multiple of 8, so N/2 is even and its factor e^(±iπN/2)
  // would be 1.
  for (VxUInt32 k = 0; k < Size() / 2; ++k) {
    const VxFft::cpx_bin x = b[k], f = in_pFactors[k];
    b[k] = VxFft::cpx_bin{x.r * f.r - x.i * f.i, x.r * f.i + x.i * f.r};
  }
}

// ---- synthesis frame and its integration ---------------------------------------------------------

VXRESULT CVxVocoderWindowPVDR::Alloc(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uFFTSize, CVxRandomValues* in_pRandom) {
  // The generator is shared and must outlive this window; Free leaves it alone.
  m_pRandom = in_pRandom;
  const VXRESULT eResult = CVxFreqWindow::Alloc(in_pAllocator, in_uFFTSize);
  if (eResult != VX_Success) return eResult;
  const VxUInt32 uBins = in_uFFTSize / 2 + 1;
  // Every bin enters the heap at most twice (from the previous frame, then from the current one).
  m_uHeapCapacity = 2 * uBins;
  m_uHeapSize = 0;
  m_pHeap = AllocArray<MapStruct>(in_pAllocator, m_uHeapCapacity);
  m_pPending = AllocArray<VxUInt8>(in_pAllocator, uBins);
  m_pfTimeDeriv = AllocArray<VxReal32>(in_pAllocator, uBins);
  m_pfFreqDeriv = AllocArray<VxReal32>(in_pAllocator, uBins);
  if (!m_pHeap || !m_pPending || !m_pfTimeDeriv || !m_pfFreqDeriv) return VX_InsufficientMemory;
  return VX_Success;
}

void CVxVocoderWindowPVDR::Free(IVxPluginMemAlloc* in_pAllocator) {
  FreeArray(in_pAllocator, m_pHeap);
  FreeArray(in_pAllocator, m_pPending);
  FreeArray(in_pAllocator, m_pfTimeDeriv);
  FreeArray(in_pAllocator, m_pfFreqDeriv);
  m_uHeapCapacity = m_uHeapSize = 0;
  CVxFreqWindow::Free(in_pAllocator);
}

// Brings a phase difference to the nearest equivalent within half a turn of 0: for 4.0, 4.0 / 2π =
// 0.64 rounds to 1, giving −2.2832.
VxReal32 CVxVocoderWindowPVDR::PrincipalArg(VxReal32 in_fX) {
  return in_fX - kTwoPi * std::round(in_fX * 0.15915494f);  // round: half away from zero
}

// Moves larger parents down into the gap until the new key fits. The smallest key sits at the
// root, and since keys are negated magnitudes that is the loudest bin.
void CVxVocoderWindowPVDR::HeapInsert(MapStruct in_item) {
  if (m_uHeapSize == m_uHeapCapacity) return;  // cannot happen: two entries per bin at most
  VxUInt32 i = m_uHeapSize++;
  while (i > 0) {
    const VxUInt32 parent = (i - 1) / 2;
    if (!(in_item.fKey < m_pHeap[parent].fKey)) break;
    m_pHeap[i] = m_pHeap[parent];
    i = parent;
  }
  m_pHeap[i] = in_item;
}

// Restores the heap order below i after its entry was replaced: the smaller child moves up until
// neither child is smaller than the item.
void CVxVocoderWindowPVDR::SiftDown(VxUInt32 i) {
  const MapStruct item = m_pHeap[i];
  for (;;) {
    const VxUInt32 l = 2 * i + 1, r = l + 1;
    if (l >= m_uHeapSize) break;
    VxUInt32 c = l;
    if (r < m_uHeapSize && m_pHeap[r].fKey < m_pHeap[l].fKey) c = r;
    if (!(m_pHeap[c].fKey < item.fKey)) break;
    m_pHeap[i] = m_pHeap[c];
    i = c;
  }
  m_pHeap[i] = item;
}

// Needs a non-empty heap, since the size is decremented unconditionally; the integration loop
// tests m_uHeapSize first.
CVxVocoderWindowPVDR::MapStruct CVxVocoderWindowPVDR::HeapRemoveRoot() {
  const MapStruct root = m_pHeap[0];
  m_pHeap[0] = m_pHeap[--m_uHeapSize];
  if (m_uHeapSize) SiftDown(0);
  return root;
}

void CVxVocoderWindowPVDR::ComputeVocoderSpectrum(const CVxFreqWindowPVDR& in_prev, const CVxFreqWindowPVDR& in_cur,
                                                  const CVxFreqWindowPVDR& in_next, VxReal32* io_pfPrevTimeDeriv,
                                                  VxReal32* io_pfPhaseAccum, VxUInt32 in_uHopIn, VxUInt32 in_uHopOut,
                                                  bool in_bInit, VxReal32 in_fTolerance) {
  const VxUInt32 M = Size() / 2;
  const VxPolar* prev = in_prev.Polar();
  const VxPolar* cur = in_cur.Polar();
  const VxPolar* next = in_next.Polar();
  VxPolar* out = Polar();
  // A hop of 0, possible when a very small ratio is rounded, is treated as 1 to keep the division
  // finite.
  const float hopIn = (float)(in_uHopIn ? in_uHopIn : 1u);
  const float c = 0.5f / hopIn;
  // The phase a sinusoid at the centre of bin 1 gains over one analysis hop; bin k gains k times
  // as much.
  const float wStep = kTwoPi * hopIn / (float)Size();
  if (in_bInit)
    for (VxUInt32 k = 0; k <= M; ++k) {
      const float w = wStep * (float)k;
      // No frame precedes prev, so its missing predecessor counts as phase 0. The output phases
      // then start from those of prev itself.
      io_pfPrevTimeDeriv[k] = c * (PrincipalArg(prev[k].fPhase - w) + PrincipalArg(cur[k].fPhase - prev[k].fPhase - w) + 2.0f * w);
      io_pfPhaseAccum[k] = prev[k].fPhase;
    }
  float fMax = 0.0f;
  for (VxUInt32 k = 0; k <= M; ++k) {
    const float w = wStep * (float)k;
    // Mean of the backward and forward phase steps, in radians per sample. The expected advance w
    // is removed before wrapping and added back after, so only the deviation has to stay within
    // half a turn. With N = 1024, hopIn = 256 and k = 10, w = 15.708; deviations of 0.1 on both
    // sides give (0.2 + 31.416) / 512 = 0.06175.
    m_pfTimeDeriv[k] = c * (PrincipalArg(cur[k].fPhase - prev[k].fPhase - w) + PrincipalArg(next[k].fPhase - cur[k].fPhase - w) + 2.0f * w);
    // Beyond either end of the spectrum the neighbour's phase counts as 0.
    const float up = k < M ? cur[k + 1].fPhase : 0.0f, down = k > 0 ? cur[k - 1].fPhase : 0.0f;
    // Shares the 1/hopIn scale of the time derivative, so multiplying by the output hop stretches
    // the phase step between bins by hopOut / hopIn: a steady step of 0.2 becomes 0.4 when hopOut
    // is twice hopIn.
    m_pfFreqDeriv[k] = c * (PrincipalArg(up - cur[k].fPhase) + PrincipalArg(cur[k].fPhase - down));
    if (k < M) fMax = std::fmax(fMax, std::fmax(cur[k].fMagnitude, prev[k].fMagnitude));
  }
  // In digital silence the maximum and T are both 0, so every bin passes the test below and is
  // integrated instead of randomised.
  const float T = in_fTolerance * fMax;
  m_uHeapSize = 0;
  VxUInt32 uPending = 0;
  for (VxUInt32 k = 0; k <= M; ++k) {
    if (cur[k].fMagnitude >= T) {
      m_pPending[k] = 1;
      ++uPending;
      // Each strong bin starts with an entry from the previous frame, so the heap cannot run empty
      // while bins are pending. The index is stored in 16 bits, which limits N/2 to 32767.
      HeapInsert(MapStruct{-prev[k].fMagnitude, -1, (VxInt16)k});
    } else {
      m_pPending[k] = 0;
      // Advances the shared generator once per weak bin, so the order in which channels are
      // processed affects the sequence. The value can lie above π until WrapPhase folds it in the
      // last loop.
      out[k].fPhase = (float)m_pRandom->Next() * 4.595893e-9f - kPi;
    }
  }
  // Half the output hop, because each integration step multiplies it by the sum of two derivatives
  // (trapezoidal rule).
  const float h = (float)in_uHopOut * 0.5f;
  while (uPending && m_uHeapSize) {
    const MapStruct top = HeapRemoveRoot();
    const VxUInt32 j = (VxUInt32)top.iBin;
    if (top.iOrigin < 0) {
      // The bin was already reached from a louder neighbour in this frame, so its time entry is
      // stale.
      if (!m_pPending[j]) continue;
      out[j].fPhase = io_pfPhaseAccum[j] + h * (m_pfTimeDeriv[j] + io_pfPrevTimeDeriv[j]);
      m_pPending[j] = 0;
      --uPending;
      // Re-entered with its current magnitude, the solved bin can now pass its phase on to its
      // neighbours.
      HeapInsert(MapStruct{-cur[j].fMagnitude, 0, (VxInt16)j});
    } else {
      // Spreads only to pending neighbours. Weak bins are not pending, so they stop the spread,
      // and a peak beyond them starts from its own time entry.
      if (j + 1 <= M && m_pPending[j + 1]) {
        out[j + 1].fPhase = out[j].fPhase + h * (m_pfFreqDeriv[j + 1] + m_pfFreqDeriv[j]);
        m_pPending[j + 1] = 0;
        --uPending;
        HeapInsert(MapStruct{-cur[j + 1].fMagnitude, 0, (VxInt16)(j + 1)});
      }
      if (j > 0 && m_pPending[j - 1]) {
        // Same step as upwards but subtracted, since the derivative points towards higher bins.
        out[j - 1].fPhase = out[j].fPhase - h * (m_pfFreqDeriv[j - 1] + m_pfFreqDeriv[j]);
        m_pPending[j - 1] = 0;
        --uPending;
        HeapInsert(MapStruct{-cur[j - 1].fMagnitude, 0, (VxInt16)(j - 1)});
      }
    }
  }
  for (VxUInt32 k = 0; k <= M; ++k) {
    out[k].fMagnitude = cur[k].fMagnitude;
    io_pfPrevTimeDeriv[k] = m_pfTimeDeriv[k];
    // Wrapping keeps the accumulated phase small, so float precision does not degrade over a long
    // sound. Random phases are stored too, and a weak bin that grows strong continues from its
    // last one.
    out[k].fPhase = WrapPhase(out[k].fPhase);
    io_pfPhaseAccum[k] = out[k].fPhase;
  }
  SetReady(true);
  SetPolarFlag(true);
}

// ---- the vocoder ---------------------------------------------------------------------------------

VXRESULT CVxPhaseVocoderDoneRight::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uSampleRate,
                                        VxUInt32 in_uFFTSize, VxUInt32 in_simdSupport, CVxRandomValues* in_pRandom, bool in_bStereo) {
  m_bStereoCenterCut = in_uNumChannels == 2 && in_bStereo;
  // The third channel is the centre. The count is raised before the base Init so that all
  // per-channel storage is made for three.
  if (m_bStereoCenterCut) in_uNumChannels = 3;
  m_uAnalysisFrames = 0;
  VXRESULT eResult = CVxResamplingPhaseVocoder::Init(in_pAllocator, in_uNumChannels, in_uSampleRate, in_uFFTSize, in_simdSupport);
  if (eResult != VX_Success) return eResult;
  if (in_uNumChannels) {
    void* p = in_pAllocator->Malloc(sizeof(ChannelPVDR) * in_uNumChannels, __FILE__, __LINE__);
    if (!p) return VX_InsufficientMemory;
    m_pChannelsPVDR = static_cast<ChannelPVDR*>(p);
    // All channels are constructed before any of them allocates, because a later failure returns
    // at once and Term visits every channel, including those not yet set up.
    for (VxUInt32 c = 0; c < in_uNumChannels; ++c) new (&m_pChannelsPVDR[c]) ChannelPVDR();
    for (VxUInt32 c = 0; c < in_uNumChannels; ++c) {
      ChannelPVDR& ch = m_pChannelsPVDR[c];
      if ((eResult = ch.Init(in_pAllocator, in_uFFTSize)) != VX_Success) return eResult;
      for (CVxFreqWindowPVDR& w : ch.m_FreqWindowPVDR)
        if ((eResult = w.Alloc(in_pAllocator, in_uFFTSize)) != VX_Success) return eResult;
      if ((eResult = ch.m_VocoderWindowPVDR.Alloc(in_pAllocator, in_uFFTSize, in_pRandom)) != VX_Success) return eResult;
      ch.m_pfPrevTimeDeriv = AllocArray<VxReal32>(in_pAllocator, in_uFFTSize / 2 + 1);
      if (!ch.m_pfPrevTimeDeriv) return VX_InsufficientMemory;
    }
  }
  if ((eResult = m_TimeWindow.Init(in_pAllocator, in_uFFTSize, CVxTimeWindow::WINDOWTYPE_BLACKMAN, false, false)) != VX_Success)
    return eResult;
  if ((eResult = m_PhaseCorrection.Init(in_pAllocator, in_uFFTSize)) != VX_Success) return eResult;
  m_uHopSize = in_uFFTSize / PV_OVERLAP_FACTOR;
  return VX_Success;
}

void CVxPhaseVocoderDoneRight::Term(IVxPluginMemAlloc* in_pAllocator) {
  if (m_pChannelsPVDR) {
    // The channels are released before the base Term, while m_uNumChannels still gives their
    // number.
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) {
      ChannelPVDR& ch = m_pChannelsPVDR[c];
      for (CVxFreqWindowPVDR& w : ch.m_FreqWindowPVDR) w.Free(in_pAllocator);
      ch.m_VocoderWindowPVDR.Free(in_pAllocator);
      FreeArray(in_pAllocator, ch.m_pfPrevTimeDeriv);
      ch.Term(in_pAllocator);
    }
    in_pAllocator->Free(m_pChannelsPVDR);
    m_pChannelsPVDR = nullptr;
  }
  m_PhaseCorrection.Term(in_pAllocator);
  CVxResamplingPhaseVocoder::Term(in_pAllocator);
}

void CVxPhaseVocoderDoneRight::Reset(bool in_bDropLatency) {
  if (!m_pChannelsPVDR) return;
  CVxResamplingPhaseVocoder::Reset(m_uFFTSize);
  for (VxUInt32 c = 0; c < m_uNumChannels; ++c) m_pChannelsPVDR[c].Reset(m_uFFTSize, in_bDropLatency);
}

void CVxPhaseVocoderDoneRight::ExecutePVDRWithResampling(VxAudioBuffer* io_pIn, VxUInt32 in_uInOffset, VxAudioBuffer* io_pOut,
                                                         bool in_bInit, VxReal32* io_pfTemp, VxReal32 in_fAdvance,
                                                         VxReal32 in_fStep, VxReal32 in_fTolerance) {
  VX_ASSERT(m_uNumChannels > 0 && "m_uNumChannels > 0");
  VX_ASSERT(m_uFFTSize % PV_OVERLAP_FACTOR == 0 && "m_uFFTSize % PV_OVERLAP_FACTOR == 0");
  if (!m_pChannelsPVDR || m_uNumChannels == 0) return;
  // Analysis hop as a fraction of the synthesis hop; both arguments must be positive, as a is
  // itself a divisor below. For N = 2048 and a = 0.5: hopOut = 512, hopIn = 256, uDrop = 2048.
  const float a = in_fAdvance / in_fStep;
  const VxUInt32 N = m_uFFTSize, hopOut = m_uHopSize;
  const VxUInt32 hopIn = (VxUInt32)(a * (float)hopOut + 0.5f);
  const VxUInt32 uDrop = (VxUInt32)((float)N * 0.5f / a);
  if (in_bInit) m_bInitPhases = true;
  // Any real stretch leaves pass-through at once, but it is entered only while the phases are
  // still to be initialised. Entering it in mid-sound would jump from the accumulated phases to
  // the input's own.
  if (a != 1.0f)
    m_bPassThrough = false;
  else if (m_bInitPhases)
    m_bPassThrough = true;
  const float G = SynthesisGain();
  if (m_bStereoCenterCut && m_uNumChannels == 3) {
    ExecuteStereo(io_pIn, in_uInOffset, io_pOut, io_pfTemp, a, in_fStep, in_fTolerance);
    // ExecuteStereo clears the flag once it has synthesised a frame, but pass-through copies
    // frames without writing the phase history, so the flag is raised again for the next call.
    if (a == 1.0f && in_bInit) m_bInitPhases = true;
    return;
  }
  auto room = [&](VxUInt32 ci, bool bMoreInput, StretchState& st) {
    ChannelPVDR& ch = m_pChannelsPVDR[ci];
    CVxResamplingCircularBuffer& ring = m_ResamplingInputAccumBuf[ci];
    VX_ASSERT(!ch.m_VocoderWindowPVDR.IsReady() && "!channelPVDR.m_VocoderWindowPVDR.IsReady()");
    // While more input may come, only a full frame is read; at the end of the input a shorter
    // remainder is accepted.
    const bool bCanRead = !bMoreInput || ring.FramesReady() >= N;
    if (m_bPassThrough) {
      // Pass-through reads the ring without filling slots, so older spectra would be out of
      // sequence if stretching resumed.
      Slot(ch, 0).SetReady(false);
      Slot(ch, 1).SetReady(false);
      VX_ASSERT(!Slot(ch, 2).IsReady() && "!channelPVDR.m_FreqWindowPVDR[PVDR_FREQWIN_NEXT].IsReady()");
      if (!bCanRead || !ring.ReadFrameBlock(io_pfTemp, N, !bMoreInput)) return;
      ring.AdvanceFrames(hopIn);
      m_TimeWindow.Apply(io_pfTemp, N, 1.0f);
      // The window is applied twice, as analysis and as synthesis window, so the level matches
      // that of the spectral path.
      m_TimeWindow.Apply(io_pfTemp, N, G);
      ch.m_OLAOutCircBuf.PushOverlappedWindow(io_pfTemp, hopOut);
      return;
    }
    // Slots are filled in time order and stop at the first shortfall; those already filled wait
    // for the next pass. In steady state only the last slot is empty, so each output frame costs
    // one new analysis.
    for (VxUInt32 s = 0; s < 3; ++s) {
      CVxFreqWindowPVDR& w = Slot(ch, s);
      if (w.IsReady()) continue;
      if (!ReadAnalysis(ci, w, bMoreInput, hopIn, io_pfTemp)) break;
      FinishAnalysis(w);
    }
    if (!(Slot(ch, 0).IsReady() && Slot(ch, 1).IsReady() && Slot(ch, 2).IsReady())) return;
    Synthesize(ch, hopIn, false, st.bInitPhases, in_fTolerance, io_pfTemp);
    st.bInitPhases = false;
  };
  (void)G;
  // Analysis advances by whole frames here, so the interpolation position the shared driver
  // expects has no use.
  float fUnused = 0.0f;
  RunStretchChannels(io_pIn, in_uInOffset, io_pOut, in_fStep, uDrop, fUnused,
                     [&](VxUInt32 ci) -> Channel& { return m_pChannelsPVDR[ci]; }, room);
  if (a == 1.0f && in_bInit) m_bInitPhases = true;
}

bool CVxPhaseVocoderDoneRight::ReadAnalysis(VxUInt32 in_uChannel, CVxFreqWindowPVDR& io_window, bool in_bMoreInput,
                                            VxUInt32 in_uHopIn, VxReal32* io_pfTemp) {
  CVxResamplingCircularBuffer& ring = m_ResamplingInputAccumBuf[in_uChannel];
  const VxUInt32 N = m_uFFTSize;
  if (in_bMoreInput && ring.FramesReady() < N) return false;
  if (!ring.ReadFrameBlock(io_pfTemp, N, !in_bMoreInput)) return false;
  // Reads N frames but advances by the hop, so the next frame overlaps this one by N − in_uHopIn.
  const VxUInt32 uFrameAdvance = ring.AdvanceFrames(in_uHopIn);
  VX_ASSERT((!in_bMoreInput || uFrameAdvance == in_uHopIn) && "bNoMoreInputData || uFrameAdvance == uHopSizeIn");
  (void)uFrameAdvance;
  m_TimeWindow.Apply(io_pfTemp, N, 1.0f);
  io_window.Compute(io_pfTemp, N, m_pFFTConfig, m_pFFTScratch);
  ++m_uAnalysisFrames;
  return true;
}

// The correction is a complex multiplication and must precede the polar conversion. With phases
// referred to the window's centre, neighbouring bins no longer differ by an extra π, which would
// spoil the frequency derivative.
void CVxPhaseVocoderDoneRight::FinishAnalysis(CVxFreqWindowPVDR& io_window) {
  io_window.ApplyPhaseCorrection(m_PhaseCorrection);
  io_window.CartToPol();
}

void CVxPhaseVocoderDoneRight::Synthesize(ChannelPVDR& io_ch, VxUInt32 in_uHopIn, bool in_bCopy, bool in_bInit,
                                          VxReal32 in_fTolerance, VxReal32* io_pfTemp) {
  const VxUInt32 N = m_uFFTSize;
  CVxVocoderWindowPVDR& v = io_ch.m_VocoderWindowPVDR;
  if (in_bCopy) {
    // Pass-through takes the current frame's polar bins unchanged, without touching the phase
    // accumulator or the stored derivatives.
    std::memcpy(v.Bins(), Slot(io_ch, 1).Bins(), sizeof(VxFft::cpx_bin) * (N / 2 + 1));
    v.SetReady(true);
    v.SetPolarFlag(true);
  } else {
    v.ComputeVocoderSpectrum(Slot(io_ch, 0), Slot(io_ch, 1), Slot(io_ch, 2), io_ch.m_pfPrevTimeDeriv, io_ch.m_pfPhaseAccum,
                             in_uHopIn, m_uHopSize, in_bInit, in_fTolerance);
  }
  // Undoes FinishAnalysis in reverse order: back to cartesian first, then the inverse rotation.
  v.PolToCart();
  v.ApplyPhaseCorrectionInv(m_PhaseCorrection);
  v.ConvertToTimeDomain(io_pfTemp, N, m_pFFTConfig, m_pFFTScratch);
  m_TimeWindow.Apply(io_pfTemp, N, SynthesisGain());
  io_ch.m_OLAOutCircBuf.PushOverlappedWindow(io_pfTemp, m_uHopSize);
  v.SetReady(false);
  Slot(io_ch, 0).SetReady(false);
  // Advancing the index turns current into previous and next into current, and the slot just
  // released becomes the new next. The wrap comes after 254 because 255 values divide evenly by 3:
  // 254 mod 3 = 2 is followed by 0. Wrapping after 255 would give 0 twice and break the rotation.
  io_ch.m_uFreqWindowIndex = io_ch.m_uFreqWindowIndex == 254 ? 0 : (VxUInt8)(io_ch.m_uFreqWindowIndex + 1);
}

// The pair in lockstep: both inputs pushed, both analysed into the same slot, the centre cut
// from them, all three synthesised, the centre popped into scratch and added to both outputs.
void CVxPhaseVocoderDoneRight::ExecuteStereo(VxAudioBuffer* io_pIn, VxUInt32 in_uInOffset, VxAudioBuffer* io_pOut,
                                             VxReal32* io_pfTemp, VxReal32 in_fA, VxReal32 in_fStep, VxReal32 in_fTolerance) {
  VX_ASSERT(m_uNumChannels == 3 && "m_uNumChannels == 3");
  const VxUInt32 N = m_uFFTSize, h = m_uHopSize;
  const VxUInt32 hopIn = (VxUInt32)(in_fA * (float)h + 0.5f);
  const VxUInt32 uDrop = (VxUInt32)((float)N * 0.5f / in_fA);
  const VXRESULT eInState = io_pIn->eState;
  const VxUInt32 uMaxOut = io_pOut->MaxFrames();
  // m counts input frames left, used those consumed, and e starts at the frames already in the
  // output, so new ones are appended.
  VxUInt32 m = io_pIn->uValidFrames, e = io_pOut->uValidFrames, used = 0;
  VxUInt32 uDiscard = m_uInputFramesToDiscard;
  bool bFilling = m_bFillingInput, bInit = m_bInitPhases;
  VXRESULT eState = VX_DataNeeded;
  ChannelPVDR* ch = m_pChannelsPVDR;
  // The pass limit bounds the work of one call even if a pass makes no progress.
  for (VxUInt32 uPass = 0; uPass < 4096; ++uPass) {
    const VxUInt32 d = m < uDiscard ? m : uDiscard;
    uDiscard -= d;
    if (m == d && bFilling && eInState != VX_NoMoreData) {
      m = 0;
      break;
    }
    VxUInt32 c = 0;
    if (m > d && io_pIn->uValidFrames) {
      for (VxUInt32 i = 0; i < 2; ++i) {
        // Both rings get the same frame count and step, so they must consume the same amount; the
        // assert checks this, and the bookkeeping below relies on a single count.
        const VxUInt32 ci =
            m_ResamplingInputAccumBuf[i].PushFrames(io_pIn->GetChannel(i) + in_uInOffset + used + d, m - d, in_fStep);
        VX_ASSERT((i == 0 || ci == c) && "uInputFramesToDiscard[i] == 0 || m_ResamplingInputAccumBuf[i].FramesReady() == 0");
        c = ci;
      }
    }
    // Once the ring has been full, filling is over and stays over for later calls.
    bFilling = bFilling && m_ResamplingInputAccumBuf[0].FramesReady() < m_ResamplingInputAccumBuf[0].Size();
    m -= d + c;
    used += d + c;
    if (bFilling && m == 0 && eInState != VX_NoMoreData) break;
    const bool bMoreInput = !(m == 0 && eInState == VX_NoMoreData);
    bool bRoom = true;
    // All three rings need room for a whole window, or left, right and centre would drift apart.
    for (VxUInt32 i = 0; i < 3; ++i) bRoom = bRoom && ch[i].m_OLAOutCircBuf.FreeFrames() >= N;
    if (bRoom) {
      for (VxUInt32 s = 0; s < 3; ++s) {
        CVxFreqWindowPVDR &l = Slot(ch[0], s), &r = Slot(ch[1], s), &cc = Slot(ch[2], s);
        if (!l.IsReady() && !ReadAnalysis(0, l, bMoreInput, hopIn, io_pfTemp)) break;
        if (!r.IsReady() && !ReadAnalysis(1, r, bMoreInput, hopIn, io_pfTemp)) break;
        // The centre's ready flag marks the slot as finished, so a pair is cut and converted only
        // once. The cut must come first, as it works on cartesian bins.
        if (!cc.IsReady()) {
          CVxFreqWindowPVDR::StereoCenterCut(N, l, r, cc);
          FinishAnalysis(l);
          FinishAnalysis(r);
          FinishAnalysis(cc);
        }
      }
      bool bAll = true;
      for (VxUInt32 i = 0; i < 3; ++i)
        for (VxUInt32 s = 0; s < 3; ++s) bAll = bAll && Slot(ch[i], s).IsReady();
      if (bAll) {
        for (VxUInt32 i = 0; i < 3; ++i) Synthesize(ch[i], hopIn, m_bPassThrough, bInit, in_fTolerance, io_pfTemp);
        // Cleared only after all three channels have started their phases from the same frame.
        bInit = false;
      }
      for (VxUInt32 i = 0; i < 3; ++i) {
        if (!ch[i].m_bDropLatency) continue;
        ch[i].m_uLatencyFramesDropped += ch[i].m_OLAOutCircBuf.AdvanceFrames(uDrop);
        if (ch[i].m_uLatencyFramesDropped > uDrop) ch[i].m_bDropLatency = false;
      }
    }
    // The tail may be flushed once the input has ended and the left ring is empty; the right ring
    // runs in step with it.
    const bool bFlush = !bMoreInput && m_ResamplingInputAccumBuf[0].FramesReady() == 0;
    const VxUInt32 uRoom = uMaxOut > e ? uMaxOut - e : 0;
    VxUInt32 popped = 0;
    if (uRoom) {
      popped = ch[0].m_OLAOutCircBuf.PopFrames(io_pOut->GetChannel(0) + e, h, uRoom, bFlush);
      ch[1].m_OLAOutCircBuf.PopFrames(io_pOut->GetChannel(1) + e, h, uRoom, bFlush);
      // The centre through the frame scratch (N floats; a pop never exceeds the ring's N).
      const VxUInt32 uCentre = ch[2].m_OLAOutCircBuf.PopFrames(io_pfTemp, h, popped, bFlush);
      for (VxUInt32 k = 0; k < uCentre; ++k) {
        io_pOut->GetChannel(0)[e + k] += io_pfTemp[k];
        io_pOut->GetChannel(1)[e + k] += io_pfTemp[k];
      }
    }
    e += popped;
    if (bFlush && ch[0].m_OLAOutCircBuf.FramesReady() == 0 && ch[0].m_OLAOutCircBuf.TailFramesToFlush(h) == 0) {
      eState = VX_NoMoreData;
      break;
    }
    if (e >= uMaxOut) {
      eState = VX_DataReady;
      break;
    }
    // The input is used up and more will follow, so the state stays VX_DataNeeded.
    if (bMoreInput && m == 0) break;
  }
  // What is left unconsumed is reported back to the caller, and the shared flags are kept so that
  // the next call resumes at this point.
  io_pIn->uValidFrames = (VxUInt16)m;
  io_pOut->uValidFrames = (VxUInt16)e;
  io_pOut->eState = eState;
  m_uInputFramesToDiscard = uDiscard;
  m_bFillingInput = bFilling;
  m_bInitPhases = bInit;
}

}  // namespace DSP
}  // namespace VX
