// A one-pole, one-zero high-pass (a DC blocker): y = x − x1 + pole · y1, per channel, its state
// kept between calls. Plain value; nothing here allocates or locks.
#pragma once

#include "base/VxTypes.h"

namespace DSP {

struct OnePoleZeroHPFilter {
  VxReal32 fX1 = 0.0f;    // previous input (scaled by the gain in the gain form)
  VxReal32 fY1 = 0.0f;    // previous output
  VxReal32 fPole = 0.0f;  // 1 − 2π · cutoff / rate

  // The pole of a cutoff at a rate (first-order approximation, good well below the rate).
  static VxReal32 PoleFor(VxReal32 in_fCutoffHz, VxReal32 in_fSampleRate) {
    return 1.0f - 6.2831855f * in_fCutoffHz / in_fSampleRate;
  }
  void Reset() { fX1 = fY1 = 0.0f; }
  void ProcessBuffer(VxReal32* io_pSamples, VxUInt32 in_uFrames) { ProcessBufferWithGain(io_pSamples, in_uFrames, 1.0f); }
  // The input multiplied by the gain first.
  void ProcessBufferWithGain(VxReal32* io_pSamples, VxUInt32 in_uFrames, VxReal32 in_fGain) {
    VxReal32 x1 = fX1, y1 = fY1;
    const VxReal32 pole = fPole;
    for (VxUInt32 i = 0; i < in_uFrames; ++i) {
      const VxReal32 x = io_pSamples[i] * in_fGain;
      const VxReal32 y = x - x1 + pole * y1;
      io_pSamples[i] = y;
      x1 = x;
      y1 = y;
    }
    fX1 = x1;
    fY1 = y1;
  }
};

}  // namespace DSP
