// The phase vocoders' frames: a time-domain analysis/synthesis window, and a frequency-domain
// frame of a real signal with its polar conversions and the classic vocoder's synthesis spectrum.
// Memory comes from the plug-in allocator at Init/Alloc; nothing else allocates. Audio thread.
//
// The polar conversions trade accuracy for speed (they run once per bin per hop): bins 1 … N/2 − 1
// take unrefined reciprocal-square-root and reciprocal estimates for the magnitude (about 12 bits
// with SSE2's estimates; NEON's are refined to a similar figure by the vector layer), a low-order
// arctangent and sine, and store the negated phase; bins 0 and N/2 are redone exactly with the
// phase's own sign. N/2 must be a multiple of 4.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "plugins/effects/common/VxFft.h"

namespace VX {
class IVxPluginMemAlloc;

namespace DSP {

struct VxPolar {
  VxReal32 fMagnitude;
  VxReal32 fPhase;  // radians
};

class CVxTimeWindow {
 public:
  enum WindowType : VxUInt32 {
    WINDOWTYPE_RECTANGULAR = 0,  // also every value not listed
    WINDOWTYPE_HAMMING = 1,
    WINDOWTYPE_HANN = 2,
    WINDOWTYPE_BLACKMAN = 3,
  };

  // A window of in_uSize (even) frames; the first half is stored. With in_bSqrt the square root of
  // the shape (for analysis and synthesis both); with in_bPhaseShift the stored half starts at the
  // peak. VX_InsufficientMemory when the memory cannot be had.
  VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uSize, VxUInt32 in_eType, bool in_bSqrt, bool in_bPhaseShift);
  void Term(IVxPluginMemAlloc* in_pAllocator);

  // Multiplies the window's length of io_pfBuf by the window (and by in_fGain when it is not 1).
  void Apply(VxReal32* io_pfBuf, VxUInt32 in_uNumFrames, VxReal32 in_fGain = 1.0f) const;
  void Apply(VxReal32* io_pfBuf, VxUInt32 in_uNumFrames, const VxReal32* in_pfWindow) const;
  void Apply(VxReal32* io_pfBuf, VxUInt32 in_uNumFrames, VxReal32 in_fGain, const VxReal32* in_pfWindow) const;

  VxReal32 GetWindowEnergy() const { return m_fWindowEnergy; }
  VxUInt32 GetWindowSize() const { return m_uWindowSize; }
  const VxReal32* GetWindowData() const { return m_pfWindowData; }

 private:
  VxReal32* m_pfWindowData = nullptr;  // owned: the first m_uWindowSize / 2 values
  VxUInt32 m_uWindowSize = 0;
  VxReal32 m_fWindowEnergy = 0.0f;  // Σ over the whole window of the applied value squared
};

class CVxFreqWindow {
 public:
  VXRESULT Alloc(IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uFFTSize);
  void Free(IVxPluginMemAlloc* in_pAllocator);

  // The real FFT of in_uNumFrames (= N) samples into the bins (or out_pBins): ready, cartesian.
  void Compute(const VxReal32* in_pfTimeBuf, VxUInt32 in_uNumFrames, const VxFft::FftConfig* in_pConfig, void* io_pScratch);
  void Compute(const VxReal32* in_pfTimeBuf, VxUInt32 in_uNumFrames, const VxFft::FftConfig* in_pConfig, void* io_pScratch,
               VxFft::cpx_bin* out_pBins);
  void CartToPol() { CartToPol(m_pFreqData); }
  void CartToPol(VxFft::cpx_bin* io_pBins);
  void PolToCart() { PolToCart(m_pFreqData); }
  void PolToCart(VxFft::cpx_bin* io_pBins);
  // The inverse real FFT into N samples (converted to cartesian first when polar).
  void ConvertToTimeDomain(VxReal32* out_pfTimeBuf, VxUInt32 in_uNumFrames, const VxFft::FftConfig* in_pConfig,
                           void* io_pScratch);
  // The classic vocoder's synthesis frame from two polar frames: magnitudes interpolated at
  // in_fInterp, phases from the running accumulator (set from prev first when in_bInit), which then
  // advances by the frames' phase difference and is wrapped once into [−π, π).
  void ComputeVocoderSpectrum(const CVxFreqWindow& in_prev, const CVxFreqWindow& in_cur, VxReal32* io_pfPhaseAccum,
                              VxUInt32 in_uHop, VxReal32 in_fInterp, bool in_bInit);

  bool IsReady() const { return m_bReady; }
  void SetReady(bool in_b) { m_bReady = in_b; }
  bool IsPolar() const { return m_bPolar; }
  void SetPolarFlag(bool in_b) { m_bPolar = in_b; }
  VxFft::cpx_bin* Bins() { return m_pFreqData; }
  const VxFft::cpx_bin* Bins() const { return m_pFreqData; }
  VxPolar* Polar() { return reinterpret_cast<VxPolar*>(m_pFreqData); }
  const VxPolar* Polar() const { return reinterpret_cast<const VxPolar*>(m_pFreqData); }
  VxUInt32 Size() const { return m_uFFTSize; }

 private:
  VxFft::cpx_bin* m_pFreqData = nullptr;  // owned: N entries, bins 0 … N/2 used
  VxUInt32 m_uFFTSize = 0;
  bool m_bReady = false;
  bool m_bPolar = false;
};

// The vector kernels behind the conversions, on in_uCount bins of interleaved floats (a multiple
// of 4): the engine's build and the scalar reference build of the same source.
namespace SpectralSimd {
void PairedCartToPol(VxReal32* io_pfBins, VxUInt32 in_uCount);
void PolarToCart(VxReal32* io_pfBins, VxUInt32 in_uCount);
}  // namespace SpectralSimd
namespace SpectralScalar {
void PairedCartToPol(VxReal32* io_pfBins, VxUInt32 in_uCount);
void PolarToCart(VxReal32* io_pfBins, VxUInt32 in_uCount);
}  // namespace SpectralScalar

// The edge bins' exact conversions (positive phase convention).
VxPolar CartToPolExact(VxFft::cpx_bin in_bin);
VxFft::cpx_bin PolToCartExact(VxPolar in_polar);
// The fast arctangent of im/re over the whole circle and the fast sine on [−π, π].
VxReal32 FastAtan2(VxReal32 in_fIm, VxReal32 in_fRe);
VxReal32 FastSin(VxReal32 in_fX);

}  // namespace DSP
}  // namespace VX
