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

template <class T>
T* AllocArray(IVxPluginMemAlloc* in_pAllocator, size_t in_uCount) {
  return static_cast<T*>(in_pAllocator->Malign(sizeof(T) * (in_uCount ? in_uCount : 1), 16, __FILE__, __LINE__));
}
template <class T>
void FreeArray(IVxPluginMemAlloc* in_pAllocator, T*& io_p) {
  if (io_p) in_pAllocator->Free(io_p);
  io_p = nullptr;
}
}  // namespace

// ---- phase correction ----------------------------------------------------------------------------

VXRESULT CVxPhaseCorrectionPVDR::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uFFTSize) {
  const VxUInt32 uBins = in_uFFTSize / 2 + 1;
  m_pForward = AllocArray<VxFft::cpx_bin>(in_pAllocator, uBins);
  m_pInverse = AllocArray<VxFft::cpx_bin>(in_pAllocator, uBins);
  if (!m_pForward || !m_pInverse) return VX_InsufficientMemory;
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
  float r = std::fmod(in_fX + kPi, kTwoPi);
  if (r < 0.0f) r += kTwoPi;
  return r - kPi;
}

void CVxFreqWindowPVDR::NegateInnerPhases() {
  VxPolar* p = Polar();
  for (VxUInt32 k = 1; k < Size() / 2; ++k) p[k].fPhase = -p[k].fPhase;
}

void CVxFreqWindowPVDR::CartToPol() {
  // The shared kernels store the inner bins' negated argument; the integration wants the argument.
  CVxFreqWindow::CartToPol();
  NegateInnerPhases();
}

void CVxFreqWindowPVDR::PolToCart() {
  NegateInnerPhases();
  CVxFreqWindow::PolToCart();
}

void CVxFreqWindowPVDR::ConvertToTimeDomain(VxReal32* out_pfTimeBuf, VxUInt32 in_uNumFrames, const VxFft::FftConfig* in_pConfig,
                                            void* io_pScratch) {
  if (IsPolar()) PolToCart();
  CVxFreqWindow::ConvertToTimeDomain(out_pfTimeBuf, in_uNumFrames, in_pConfig, io_pScratch);
}

void CVxFreqWindowPVDR::Rotate(const VxFft::cpx_bin* in_pFactors) {
  VxFft::cpx_bin* b = Bins();
  for (VxUInt32 k = 0; k < Size() / 2; ++k) {
    const VxFft::cpx_bin x = b[k], f = in_pFactors[k];
    b[k] = VxFft::cpx_bin{x.r * f.r - x.i * f.i, x.r * f.i + x.i * f.r};
  }
}

// ---- synthesis frame and its integration ---------------------------------------------------------

VXRESULT CVxVocoderWindowPVDR::Alloc(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uFFTSize, CVxRandomValues* in_pRandom) {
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

VxReal32 CVxVocoderWindowPVDR::PrincipalArg(VxReal32 in_fX) {
  return in_fX - kTwoPi * std::round(in_fX * 0.15915494f);  // round: half away from zero
}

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
  const float hopIn = (float)(in_uHopIn ? in_uHopIn : 1u);
  const float c = 0.5f / hopIn;
  const float wStep = kTwoPi * hopIn / (float)Size();
  if (in_bInit)
    for (VxUInt32 k = 0; k <= M; ++k) {
      const float w = wStep * (float)k;
      io_pfPrevTimeDeriv[k] = c * (PrincipalArg(prev[k].fPhase - w) + PrincipalArg(cur[k].fPhase - prev[k].fPhase - w) + 2.0f * w);
      io_pfPhaseAccum[k] = prev[k].fPhase;
    }
  float fMax = 0.0f;
  for (VxUInt32 k = 0; k <= M; ++k) {
    const float w = wStep * (float)k;
    m_pfTimeDeriv[k] = c * (PrincipalArg(cur[k].fPhase - prev[k].fPhase - w) + PrincipalArg(next[k].fPhase - cur[k].fPhase - w) + 2.0f * w);
    const float up = k < M ? cur[k + 1].fPhase : 0.0f, down = k > 0 ? cur[k - 1].fPhase : 0.0f;
    m_pfFreqDeriv[k] = c * (PrincipalArg(up - cur[k].fPhase) + PrincipalArg(cur[k].fPhase - down));
    if (k < M) fMax = std::fmax(fMax, std::fmax(cur[k].fMagnitude, prev[k].fMagnitude));
  }
  const float T = in_fTolerance * fMax;
  m_uHeapSize = 0;
  VxUInt32 uPending = 0;
  for (VxUInt32 k = 0; k <= M; ++k) {
    if (cur[k].fMagnitude >= T) {
      m_pPending[k] = 1;
      ++uPending;
      HeapInsert(MapStruct{-prev[k].fMagnitude, -1, (VxInt16)k});
    } else {
      m_pPending[k] = 0;
      out[k].fPhase = (float)m_pRandom->Next() * 4.595893e-9f - kPi;
    }
  }
  const float h = (float)in_uHopOut * 0.5f;
  while (uPending && m_uHeapSize) {
    const MapStruct top = HeapRemoveRoot();
    const VxUInt32 j = (VxUInt32)top.iBin;
    if (top.iOrigin < 0) {
      if (!m_pPending[j]) continue;
      out[j].fPhase = io_pfPhaseAccum[j] + h * (m_pfTimeDeriv[j] + io_pfPrevTimeDeriv[j]);
      m_pPending[j] = 0;
      --uPending;
      HeapInsert(MapStruct{-cur[j].fMagnitude, 0, (VxInt16)j});
    } else {
      if (j + 1 <= M && m_pPending[j + 1]) {
        out[j + 1].fPhase = out[j].fPhase + h * (m_pfFreqDeriv[j + 1] + m_pfFreqDeriv[j]);
        m_pPending[j + 1] = 0;
        --uPending;
        HeapInsert(MapStruct{-cur[j + 1].fMagnitude, 0, (VxInt16)(j + 1)});
      }
      if (j > 0 && m_pPending[j - 1]) {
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
    out[k].fPhase = WrapPhase(out[k].fPhase);
    io_pfPhaseAccum[k] = out[k].fPhase;
  }
  SetReady(true);
  SetPolarFlag(true);
}

// ---- the vocoder ---------------------------------------------------------------------------------

VXRESULT CVxPhaseVocoderDoneRight::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumChannels, VxUInt32 in_uSampleRate,
                                        VxUInt32 in_uFFTSize, VxUInt32 in_simdSupport, CVxRandomValues* in_pRandom, bool in_bStereo) {
  (void)in_bStereo;
  m_bStereoCenterCut = false;
  m_uAnalysisFrames = 0;
  VXRESULT eResult = CVxResamplingPhaseVocoder::Init(in_pAllocator, in_uNumChannels, in_uSampleRate, in_uFFTSize, in_simdSupport);
  if (eResult != VX_Success) return eResult;
  if (in_uNumChannels) {
    void* p = in_pAllocator->Malloc(sizeof(ChannelPVDR) * in_uNumChannels, __FILE__, __LINE__);
    if (!p) return VX_InsufficientMemory;
    m_pChannelsPVDR = static_cast<ChannelPVDR*>(p);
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
  const float a = in_fAdvance / in_fStep;
  const VxUInt32 N = m_uFFTSize, hopOut = m_uHopSize;
  const VxUInt32 hopIn = (VxUInt32)(a * (float)hopOut + 0.5f);
  const VxUInt32 uDrop = (VxUInt32)((float)N * 0.5f / a);
  if (in_bInit) m_bInitPhases = true;
  if (a != 1.0f)
    m_bPassThrough = false;
  else if (m_bInitPhases)
    m_bPassThrough = true;
  const float G = SynthesisGain();
  auto analyze = [&](VxUInt32 ci, CVxFreqWindowPVDR& w, bool bMoreInput) {
    CVxResamplingCircularBuffer& ring = m_ResamplingInputAccumBuf[ci];
    if (!ring.ReadFrameBlock(io_pfTemp, N, !bMoreInput)) return;
    const VxUInt32 uFrameAdvance = ring.AdvanceFrames(hopIn);
    VX_ASSERT((!bMoreInput || uFrameAdvance == hopIn) && "bNoMoreInputData || uFrameAdvance == uHopSizeIn");
    (void)uFrameAdvance;
    m_TimeWindow.Apply(io_pfTemp, N, 1.0f);
    w.Compute(io_pfTemp, N, m_pFFTConfig, m_pFFTScratch);
    w.ApplyPhaseCorrection(m_PhaseCorrection);
    w.CartToPol();
    ++m_uAnalysisFrames;
  };
  auto room = [&](VxUInt32 ci, bool bMoreInput, StretchState& st) {
    ChannelPVDR& ch = m_pChannelsPVDR[ci];
    CVxResamplingCircularBuffer& ring = m_ResamplingInputAccumBuf[ci];
    VX_ASSERT(!ch.m_VocoderWindowPVDR.IsReady() && "!channelPVDR.m_VocoderWindowPVDR.IsReady()");
    const bool bCanRead = !bMoreInput || ring.FramesReady() >= N;
    if (m_bPassThrough) {
      Slot(ch, 0).SetReady(false);
      Slot(ch, 1).SetReady(false);
      VX_ASSERT(!Slot(ch, 2).IsReady() && "!channelPVDR.m_FreqWindowPVDR[PVDR_FREQWIN_NEXT].IsReady()");
      if (!bCanRead || !ring.ReadFrameBlock(io_pfTemp, N, !bMoreInput)) return;
      ring.AdvanceFrames(hopIn);
      m_TimeWindow.Apply(io_pfTemp, N, 1.0f);
      m_TimeWindow.Apply(io_pfTemp, N, G);
      ch.m_OLAOutCircBuf.PushOverlappedWindow(io_pfTemp, hopOut);
      return;
    }
    for (VxUInt32 s = 0; s < 3; ++s) {
      CVxFreqWindowPVDR& w = Slot(ch, s);
      if (w.IsReady()) continue;
      if (!(!bMoreInput || ring.FramesReady() >= N)) break;
      analyze(ci, w, bMoreInput);
      if (!w.IsReady()) break;
    }
    if (!(Slot(ch, 0).IsReady() && Slot(ch, 1).IsReady() && Slot(ch, 2).IsReady())) return;
    ch.m_VocoderWindowPVDR.ComputeVocoderSpectrum(Slot(ch, 0), Slot(ch, 1), Slot(ch, 2), ch.m_pfPrevTimeDeriv, ch.m_pfPhaseAccum,
                                                  hopIn, hopOut, st.bInitPhases, in_fTolerance);
    CVxVocoderWindowPVDR& v = ch.m_VocoderWindowPVDR;
    v.PolToCart();
    v.ApplyPhaseCorrectionInv(m_PhaseCorrection);
    v.ConvertToTimeDomain(io_pfTemp, N, m_pFFTConfig, m_pFFTScratch);
    m_TimeWindow.Apply(io_pfTemp, N, G);
    ch.m_OLAOutCircBuf.PushOverlappedWindow(io_pfTemp, hopOut);
    v.SetReady(false);
    Slot(ch, 0).SetReady(false);
    ch.m_uFreqWindowIndex = ch.m_uFreqWindowIndex == 254 ? 0 : (VxUInt8)(ch.m_uFreqWindowIndex + 1);
    st.bInitPhases = false;
  };
  float fUnused = 0.0f;
  RunStretchChannels(io_pIn, in_uInOffset, io_pOut, in_fStep, uDrop, fUnused,
                     [&](VxUInt32 ci) -> Channel& { return m_pChannelsPVDR[ci]; }, room);
  if (a == 1.0f && in_bInit) m_bInitPhases = true;
}

}  // namespace DSP
}  // namespace VX
