// Noise generators shared by the synthesizers: a 32-bit linear congruential white noise in
// [−0.5, 0.5), and a generator that colours it pink (Voss-McCartney rows over a 16-bit counter,
// DC removed by a 40 Hz high-pass), red (one pole) or purple (one biquad section). Plain values
// owned by a voice; nothing here allocates or locks.
#pragma once

#include "base/VxTypes.h"
#include "dsp/VxBiquadFilterSimd.h"

namespace DSP {

class CVxWhiteNoise {
 public:
  void SetSeed(VxUInt32 in_uSeed) { m_uState = in_uSeed; }
  VxUInt32 State() const { return m_uState; }
  // One sample: state × 214013 + 2531011 (mod 2^32), as a signed value × 2^−32.
  VxReal32 Next() {
    m_uState = m_uState * 214013u + 2531011u;
    return (VxReal32)(VxInt32)m_uState * 2.3283064e-10f;
  }
  void GenerateBuffer(VxReal32* out_pSamples, VxUInt32 in_uFrames) {
    for (VxUInt32 i = 0; i < in_uFrames; ++i) out_pSamples[i] = Next();
  }

 private:
  VxUInt32 m_uState = 0;
};

// The number of trailing zero bits of a non-zero value by the de Bruijn multiplication.
extern const VxUInt8 CountTrailingZerosTable[32];
inline VxUInt32 CountTrailingZeros(VxUInt32 in_uValue) {
  return CountTrailingZerosTable[((in_uValue & (0u - in_uValue)) * 0x077CB531u) >> 27];
}

class CVxColoredNoise {
 public:
  enum VxNoiseColor : VxUInt32 { Color_White = 0, Color_Pink = 1, Color_Red = 2, Color_Purple = 3 };
  static constexpr VxUInt32 kPinkRows = 16;

  // The colour, its filter, and the white generator's seed. The other colours' filter memories
  // keep what they held, so a colour chosen again goes on from where it stopped.
  void Init(VxUInt32 in_eColor, VxUInt32 in_uSampleRate, VxUInt32 in_uSeed);
  // in_uFrames samples of the colour. The pink colour uses out_pSamples as room for 2 × in_uFrames.
  void GenerateBuffer(VxReal32* out_pSamples, VxUInt32 in_uFrames);
  VxUInt32 Color() const { return m_eColor; }

 private:
  void GenerateBufferPink(VxReal32* out_pSamples, VxUInt32 in_uFrames);
  void GenerateBufferRed(VxReal32* out_pSamples, VxUInt32 in_uFrames);
  void GenerateBufferPurple(VxReal32* out_pSamples, VxUInt32 in_uFrames);

  CVxWhiteNoise m_white;
  // The pink colour's DC blocker: y = x − x1 + pole · y1.
  VxReal32 m_fHpX1 = 0.0f, m_fHpY1 = 0.0f, m_fHpPole = 0.0f;
  VxUInt32 m_uPinkCounter = 0;
  VxReal32 m_fPinkSum = 0.0f;
  VxReal32 m_fPinkRows[kPinkRows] = {};
  VxReal32 m_fRedY1 = 0.0f;
  VxReal32 m_fRedB = 0.049999952f;
  VxReal32 m_fRedA = -0.995f;
  SIMD::BiquadMonoMemories m_purpleMem;
  SIMD::BiquadMonoCoefs m_purpleCoefs;
  VxUInt32 m_eColor = Color_White;
};

}  // namespace DSP
