/*
 * Shapes blocks of samples with symmetric windows and moves real frames between samples, cartesian
 * bins and polar bins. A vocoder frame runs Compute, then CartToPol, then ComputeVocoderSpectrum
 * on two polar frames, then ConvertToTimeDomain. The conversions work in place, so one buffer
 * holds either form and m_bPolar records which. The vector kernels convert the run of bins from 0,
 * and the scalar functions here redo bins 0 and N/2.
 */
#include "plugins/effects/common/VxSpectralWindow.h"

#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "bus/IVxPluginMemAlloc.h"

namespace VX {
namespace DSP {

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
}  // namespace

// A parabola through 0, ±π/2 and ±π, then a blend with its own square that pulls the flanks in.
// For x = π/6 the parabola gives 0.5556 and the blend brings it to 0.5. Outside [−π, π] the
// parabola runs away, so callers must wrap first.
VxReal32 FastSin(VxReal32 x) {
  const float y = 1.2732395f * x - 0.4052847f * x * std::fabs(x);
  return y + 0.225f * (y * std::fabs(y) - y);
}

VxReal32 FastAtan2(VxReal32 im, VxReal32 re) {
  if (re == 0.0f) {
    if (im > 0.0f) return 1.5707964f;
    if (im < 0.0f) return -1.5707964f;
    return std::signbit(re) ? kPi : 0.0f;
  }
  const float z = im / re;
  const float sign = im < 0.0f ? -1.0f : 1.0f;
  if (std::fabs(z) <= 1.0f) {
    float a = z / (1.0f + 0.28f * z * z);
    if (re < 0.0f) a += sign * kPi;
    return a;
  }
  return sign * 1.5707964f - z / (z * z + 0.28f);
}

// Only the magnitude is a true square root; the phase still carries FastAtan2's error.
VxPolar CartToPolExact(VxFft::cpx_bin b) { return VxPolar{std::sqrt(b.r * b.r + b.i * b.i), FastAtan2(b.i, b.r)}; }

VxFft::cpx_bin PolToCartExact(VxPolar p) {
  // The cosine is taken as a sine a quarter turn ahead. Above π/2 that would leave FastSin's
  // range, so a full turn is taken off as well: a phase of π gives c = −π/2 and a cosine of −1.
  float c = p.fPhase + 1.5707964f;
  if (p.fPhase > 1.5707964f) c = p.fPhase - 4.712389f;
  VX_ASSERT(c * c <= kPi * kPi + 2.0e-06f && "x*x <= PI*PI + 2.0e-06");
  VX_ASSERT(p.fPhase * p.fPhase <= kPi * kPi + 2.0e-06f && "x*x <= PI*PI + 2.0e-06");
  return VxFft::cpx_bin{p.fMagnitude * FastSin(c), p.fMagnitude * FastSin(p.fPhase)};
}

// ---- time window ---------------------------------------------------------------------------------

VXRESULT CVxTimeWindow::Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uSize, VxUInt32 in_eType, bool in_bSqrt,
                             bool in_bPhaseShift) {
  // The pointer is overwritten below, so Term has to run before a second Init.
  VX_ASSERT(m_pfWindowData == nullptr && "m_pfWindowData == nullptr");
  VX_ASSERT((in_uSize & 1u) == 0);
  m_uWindowSize = in_uSize;
  m_fWindowEnergy = 0.0f;
  const VxUInt32 uHalf = in_uSize / 2;
  if (uHalf) {
    m_pfWindowData = static_cast<VxReal32*>(in_pAllocator->Malign(sizeof(VxReal32) * uHalf, 16, __FILE__, __LINE__));
    if (!m_pfWindowData) return VX_InsufficientMemory;
  }
  if (in_eType < WINDOWTYPE_HAMMING || in_eType > WINDOWTYPE_BLACKMAN) {
    for (VxUInt32 i = 0; i < uHalf; ++i) m_pfWindowData[i] = 1.0f;
    m_fWindowEnergy = (float)in_uSize;
    return VX_Success;
  }
  if (in_uSize < 2) return VX_Success;
  double sum = 0.0;
  for (VxUInt32 i = 0; i < uHalf; ++i) {
    // Adding π flips the cosine's sign, so a Hann half begins at 1 and falls, instead of beginning
    // at 0 and rising.
    const double x = 2.0 * M_PI * i / (double)(in_uSize - 1) + (in_bPhaseShift ? M_PI : 0.0);
    double w;
    if (in_eType == WINDOWTYPE_HAMMING)
      w = 0.54 - 0.46 * std::cos(x);
    else if (in_eType == WINDOWTYPE_HANN)
      w = 0.5 - 0.5 * std::cos(x);
    else
      w = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    // A negative value would turn into NaN under the square root.
    if (w < 0.0) w = 0.0;  // Blackman's ends round a hair below zero
    m_pfWindowData[i] = (float)(in_bSqrt ? std::sqrt(w) : w);
    // Squaring the applied value gives w itself for a square-root window. The sum covers the
    // stored half and is doubled below: Hann of size 4 stores 0 and 0.75, so its energy is 2 ×
    // 0.5625 = 1.125.
    sum += in_bSqrt ? w : w * w;
  }
  m_fWindowEnergy = (float)(2.0 * sum);
  return VX_Success;
}

void CVxTimeWindow::Term(IVxPluginMemAlloc* in_pAllocator) {
  if (m_pfWindowData) in_pAllocator->Free(m_pfWindowData);
  m_pfWindowData = nullptr;
}

void CVxTimeWindow::Apply(VxReal32* io_pfBuf, VxUInt32 in_uNumFrames, VxReal32 in_fGain) const {
  Apply(io_pfBuf, in_uNumFrames, in_fGain, m_pfWindowData);
}

void CVxTimeWindow::Apply(VxReal32* io_pfBuf, VxUInt32 in_uNumFrames, const VxReal32* in_pfWindow) const {
  Apply(io_pfBuf, in_uNumFrames, 1.0f, in_pfWindow);
}

// The loops run over m_uWindowSize, not in_uNumFrames, so the buffer must hold that many frames
// and in_pfWindow at least half as many values.
void CVxTimeWindow::Apply(VxReal32* io_pfBuf, VxUInt32 in_uNumFrames, VxReal32 in_fGain, const VxReal32* in_pfWindow) const {
  VX_ASSERT(io_pfBuf && in_pfWindow && "io_pfBuf && in_pfWindow");
  VX_ASSERT(in_uNumFrames == m_uWindowSize && "in_uNumFrames == m_uWindowSize");
  if (!io_pfBuf || !in_pfWindow) return;
  const VxUInt32 L = m_uWindowSize, uHalf = L / 2;
  if (in_fGain != 1.0f) {
    for (VxUInt32 i = 0; i < uHalf; ++i) io_pfBuf[i] *= in_pfWindow[i] * in_fGain;
    // The second half reads the stored one backwards: with L = 4, frames 2 and 3 use values 1 and
    // 0.
    for (VxUInt32 i = uHalf; i < L; ++i) io_pfBuf[i] *= in_pfWindow[L - 1 - i] * in_fGain;
  } else {
    for (VxUInt32 i = 0; i < uHalf; ++i) io_pfBuf[i] *= in_pfWindow[i];
    for (VxUInt32 i = uHalf; i < L; ++i) io_pfBuf[i] *= in_pfWindow[L - 1 - i];
  }
}

// ---- frequency window ----------------------------------------------------------------------------

VXRESULT CVxFreqWindow::Alloc(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uFFTSize) {
  m_bReady = m_bPolar = false;
  m_uFFTSize = 0;
  // At least one entry is requested even for size 0, so a null result means failure alone.
  m_pFreqData = static_cast<VxFft::cpx_bin*>(
      in_pAllocator->Malign(sizeof(VxFft::cpx_bin) * (size_t)(in_uFFTSize ? in_uFFTSize : 1), 16, __FILE__, __LINE__));
  if (!m_pFreqData) return VX_InsufficientMemory;
  std::memset(m_pFreqData, 0, sizeof(VxFft::cpx_bin) * (size_t)in_uFFTSize);
  m_uFFTSize = in_uFFTSize;
  return VX_Success;
}

void CVxFreqWindow::Free(IVxPluginMemAlloc* in_pAllocator) {
  if (m_pFreqData) in_pAllocator->Free(m_pFreqData);
  m_pFreqData = nullptr;
  m_bReady = false;
}

void CVxFreqWindow::Compute(const VxReal32* in_pfTimeBuf, VxUInt32 in_uNumFrames, const VxFft::FftConfig* in_pConfig,
                            void* io_pScratch) {
  Compute(in_pfTimeBuf, in_uNumFrames, in_pConfig, io_pScratch, m_pFreqData);
}

void CVxFreqWindow::Compute(const VxReal32* in_pfTimeBuf, VxUInt32 in_uNumFrames, const VxFft::FftConfig* in_pConfig,
                            void* io_pScratch, VxFft::cpx_bin* out_pBins) {
  VX_ASSERT(in_uNumFrames == m_uFFTSize && "in_uNumFrames == m_uFFTSize");
  VxFft::FftReal(in_pfTimeBuf, out_pBins, io_pScratch, in_pConfig);
  m_bReady = true;
  m_bPolar = false;
}

void CVxFreqWindow::CartToPol(VxFft::cpx_bin* io_pBins) {
  const VxUInt32 uHalf = m_uFFTSize / 2;
  // The kernel overwrites in place, so the edge bins are copied out first and converted from the
  // untouched values.
  const VxFft::cpx_bin first = io_pBins[0], last = io_pBins[uHalf];
  SpectralSimd::PairedCartToPol(&io_pBins[0].r, uHalf);
  const VxPolar p0 = CartToPolExact(first), pN = CartToPolExact(last);
  io_pBins[0] = VxFft::cpx_bin{p0.fMagnitude, p0.fPhase};
  io_pBins[uHalf] = VxFft::cpx_bin{pN.fMagnitude, pN.fPhase};
  m_bPolar = true;
}

void CVxFreqWindow::PolToCart(VxFft::cpx_bin* io_pBins) {
  const VxUInt32 uHalf = m_uFFTSize / 2;
  const VxPolar first{io_pBins[0].r, io_pBins[0].i}, last{io_pBins[uHalf].r, io_pBins[uHalf].i};
  SpectralSimd::PolarToCart(&io_pBins[0].r, uHalf);
  io_pBins[0] = PolToCartExact(first);
  io_pBins[uHalf] = PolToCartExact(last);
  m_bPolar = false;
}

void CVxFreqWindow::ConvertToTimeDomain(VxReal32* out_pfTimeBuf, VxUInt32 in_uNumFrames, const VxFft::FftConfig* in_pConfig,
                                        void* io_pScratch) {
  // Converts the stored bins themselves and clears the flag, so a second call does not convert
  // them again.
  if (m_bPolar) PolToCart();
  VX_ASSERT(in_uNumFrames == m_uFFTSize && "in_uNumFrames == m_uFFTSize");
  VxFft::IfftReal(m_pFreqData, out_pfTimeBuf, io_pScratch, in_pConfig);
}

// Both inputs must already be polar and at least this frame's size, and the accumulator needs N/2
// + 1 entries. This frame must be neither input: its phase is written before theirs are read.
void CVxFreqWindow::ComputeVocoderSpectrum(const CVxFreqWindow& in_prev, const CVxFreqWindow& in_cur, VxReal32* io_pfPhaseAccum,
                                           VxUInt32, VxReal32 in_fInterp, bool in_bInit) {
  const VxUInt32 uBins = m_uFFTSize / 2 + 1;
  const VxPolar* prev = in_prev.Polar();
  const VxPolar* cur = in_cur.Polar();
  VxPolar* out = Polar();
  if (in_bInit)
    for (VxUInt32 k = 0; k < uBins; ++k) io_pfPhaseAccum[k] = prev[k].fPhase;
  for (VxUInt32 k = 0; k < uBins; ++k) {
    out[k].fMagnitude = prev[k].fMagnitude + in_fInterp * (cur[k].fMagnitude - prev[k].fMagnitude);
    out[k].fPhase = io_pfPhaseAccum[k];
    // The output took the phase before this advance. With both phases and the accumulator within
    // ±π the sum stays within 3π, so one wrap is enough: 3.0 + (1.0 − 0.5) = 3.5 becomes −2.783.
    float a = io_pfPhaseAccum[k] + (cur[k].fPhase - prev[k].fPhase);
    if (a >= kPi)
      a -= kTwoPi;
    else if (a < -kPi)
      a += kTwoPi;
    io_pfPhaseAccum[k] = a;
  }
  m_bReady = true;
  m_bPolar = true;
}

}  // namespace DSP
}  // namespace VX

