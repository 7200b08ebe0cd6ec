/*
 * Produces noise by drawing white samples into the caller's buffer and then filtering them in
 * place. Init must run first: it seeds the white generator, stores the colour and prepares that
 * colour's filter, and GenerateBuffer dispatches on the stored colour. Each filter's state lives
 * in members and is written back after a block, so consecutive blocks of differing lengths join
 * without a step.
 */
#include "plugins/sources/common/VxColoredNoise.h"

namespace DSP {
namespace {
// The purple colour's section: a rising slope of about 6 dB per octave over the audio band.
constexpr VxReal32 kPurpleB0 = 0.63741463f, kPurpleB1 = -1.1480863f, kPurpleB2 = 0.51157457f;
constexpr VxReal32 kPurpleA1 = -1.2719209f, kPurpleA2 = 0.29918557f;
}  // namespace

const VxUInt8 CountTrailingZerosTable[32] = {0,  1,  28, 2,  29, 14, 24, 3, 30, 22, 20, 15, 25, 17, 4,  8,
                                             31, 27, 13, 23, 21, 19, 16, 7, 26, 12, 18, 6,  11, 5,  10, 9};

void CVxColoredNoise::Init(VxUInt32 in_eColor, VxUInt32 in_uSampleRate, VxUInt32 in_uSeed) {
  m_white.SetSeed(in_uSeed);
  m_eColor = in_eColor;
  switch (in_eColor) {
    case Color_Purple:
      SIMD::_SetCoefs(m_purpleCoefs, kPurpleB0, kPurpleB1, kPurpleB2, kPurpleA1, kPurpleA2);
      break;
    case Color_Red:
      m_fRedB = 0.049999952f;
      m_fRedA = -0.995f;
      break;
    case Color_Pink:
      // The rows and their sum are cleared together because the sum is only ever updated by
      // differences; clearing one alone would leave a constant offset.
      m_uPinkCounter = 0;
      m_fPinkSum = 0.0f;
      for (VxReal32& r : m_fPinkRows) r = 0.0f;
      // 2π × 40 Hz over the rate; a rate of 0 leaves the filter passing through unchanged.
      m_fHpPole = in_uSampleRate ? -251.32742f / (VxReal32)in_uSampleRate + 1.0f : 1.0f;
      break;
    default:
      break;
  }
}

void CVxColoredNoise::GenerateBuffer(VxReal32* out_pSamples, VxUInt32 in_uFrames) {
  switch (m_eColor) {
    case Color_Pink: GenerateBufferPink(out_pSamples, in_uFrames); break;
    case Color_Red: GenerateBufferRed(out_pSamples, in_uFrames); break;
    case Color_Purple: GenerateBufferPurple(out_pSamples, in_uFrames); break;
    default: m_white.GenerateBuffer(out_pSamples, in_uFrames); break;
  }
}

void CVxColoredNoise::GenerateBufferPink(VxReal32* out_pSamples, VxUInt32 in_uFrames) {
  // Each output sample needs two independent draws: the first half of the buffer holds the white
  // term, the second half the values that refresh the rows.
  m_white.GenerateBuffer(out_pSamples, 2 * in_uFrames);
  const VxReal32* pNew = out_pSamples + in_uFrames;
  VxUInt32 uCounter = m_uPinkCounter;
  VxReal32 fSum = m_fPinkSum;
  for (VxUInt32 i = 0; i < in_uFrames; ++i) {
    uCounter = (uCounter + 1) & 0xFFFFu;
    // Counter 1 picks row 0, 2 row 1, 3 row 0 and 4 row 2, so row j changes every 2^(j+1) samples.
    // Sixteen bits keep j at 15 or below, and the wrap to 0 is sent to row 0 because the bit count
    // needs a non-zero value.
    const VxUInt32 j = uCounter ? CountTrailingZeros(uCounter) : 0;
    fSum = fSum - m_fPinkRows[j] + pNew[i];
    m_fPinkRows[j] = pNew[i];
    // Seventeen terms of magnitude up to 0.5 reach 8.5 at most, which this factor brings to 1.25.
    out_pSamples[i] = (out_pSamples[i] + fSum) * 0.14705883f;
  }
  m_uPinkCounter = uCounter;
  m_fPinkSum = fSum;
  VxReal32 x1 = m_fHpX1, y1 = m_fHpY1;
  for (VxUInt32 i = 0; i < in_uFrames; ++i) {
    const VxReal32 x = out_pSamples[i];
    // At 48000 Hz the pole is 1 − 251.33 / 48000, about 0.99476.
    const VxReal32 y = x - x1 + m_fHpPole * y1;
    out_pSamples[i] = y;
    x1 = x;
    y1 = y;
  }
  m_fHpX1 = x1;
  m_fHpY1 = y1;
}

void CVxColoredNoise::GenerateBufferRed(VxReal32* out_pSamples, VxUInt32 in_uFrames) {
  m_white.GenerateBuffer(out_pSamples, in_uFrames);
  VxReal32 y = m_fRedY1;
  for (VxUInt32 i = 0; i < in_uFrames; ++i) {
    // The coefficient is negative, so this adds 0.995 of the previous output.
    y = m_fRedB * out_pSamples[i] - m_fRedA * y;
    out_pSamples[i] = y;
  }
  m_fRedY1 = y;
}

void CVxColoredNoise::GenerateBufferPurple(VxReal32* out_pSamples, VxUInt32 in_uFrames) {
  m_white.GenerateBuffer(out_pSamples, in_uFrames);
  // The vector kernel takes whole groups of four; a tail of up to three samples runs the same
  // recursion here, so that nothing past the count is written and the memories stay exact.
  const VxUInt32 uGroups = in_uFrames & ~3u;
  if (uGroups) {
    SIMD::InPlaceBuffer buffer;
    buffer.SetPtr(out_pSamples);
    SIMD::ProcessBufferMono_(buffer, uGroups, 0, m_purpleCoefs, m_purpleMem);
  }
  if (uGroups == in_uFrames) return;
  VxReal32 x1, x2, y1, y2;
  // Read after the kernel has run, so the tail goes on from the last whole group: for 10 frames,
  // samples 8 and 9.
  m_purpleMem.GetMemories(0, x1, x2, y1, y2);
  for (VxUInt32 i = uGroups; i < in_uFrames; ++i) {
    const VxReal32 x = out_pSamples[i];
    const VxReal32 y = kPurpleB0 * x + kPurpleB1 * x1 + kPurpleB2 * x2 - kPurpleA1 * y1 - kPurpleA2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    out_pSamples[i] = y;
  }
  m_purpleMem.SetMemories(0, x1, x2, y1, y2);
}

}  // namespace DSP
