// A direction and level meter for a steady tone in a 16-bit interleaved stereo capture: the
// amplitude of the tone in each channel over a block (one-bin DFT, so the block must hold whole
// periods), the left/right balance and the total level in dB. Computed from the samples alone,
// without engine code, for end-to-end tests of panning and attenuation.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vxtest {

struct StereoTone {
  double left = 0.0;   // amplitude, full scale 1
  double right = 0.0;
  // 20 log10(left / right): positive toward the left.
  double BalanceDB() const { return 20.0 * std::log10(left / right); }
  // The power of both channels together against a tone of in_fAmplitude in one channel.
  double LevelDB(double in_fAmplitude) const {
    return 10.0 * std::log10((left * left + right * right) / (in_fAmplitude * in_fAmplitude));
  }
};

// The tone at in_fHz in frames [in_first, in_first + in_frames) of the interleaved 16-bit stereo
// data that starts at byte in_dataOffset of in_bytes. A 16-bit capture truncates toward zero,
// which takes 2/pi of a step off a sine's amplitude: it is added back.
inline StereoTone MeasureStereoTone(const std::vector<std::uint8_t>& in_bytes, size_t in_dataOffset, size_t in_first,
                                    size_t in_frames, double in_fHz, double in_fRate) {
  StereoTone out;
  if (in_frames == 0 || in_bytes.size() < in_dataOffset || (in_bytes.size() - in_dataOffset) / 4 < in_first ||
      (in_bytes.size() - in_dataOffset) / 4 - in_first < in_frames)
    return out;
  const double kPi = 3.14159265358979323846;
  double* pAmp[2] = {&out.left, &out.right};
  for (int ch = 0; ch < 2; ++ch) {
    std::complex<double> sum = 0.0;
    for (size_t k = 0; k < in_frames; ++k) {
      std::int16_t x;
      std::memcpy(&x, &in_bytes[in_dataOffset + (in_first + k) * 4 + (size_t)ch * 2], 2);
      sum += (double)x * std::polar(1.0, -2.0 * kPi * in_fHz * (double)k / in_fRate);
    }
    const double a = 2.0 * std::abs(sum) / (double)in_frames;
    *pAmp[ch] = a > 0.0 ? (a + 2.0 / kPi) / 32767.0 : 0.0;
  }
  return out;
}

}  // namespace vxtest
