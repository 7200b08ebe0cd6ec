// A reference decoder of the two ADPCM block formats, written straight from their description
// (step table, index and level adjustments, difference rows, bit layout), kept apart from the
// engine's decoders so that the tests compare two independent readings of the formats.
#pragma once

#include <cstdint>
#include <vector>

namespace adpcmref {

inline const std::int32_t kSteps[89] = {
    7,    8,    9,    10,   11,   12,   13,   14,   16,   17,    19,    21,    23,    25,    28,    31,
    34,   37,   41,   45,   50,   55,   60,   66,   73,   80,    88,    97,    107,   118,   130,   143,
    157,  173,  190,  209,  230,  253,  279,  307,  337,  371,   408,   449,   494,   544,   598,   658,
    724,  796,  876,  963,  1060, 1166, 1282, 1411, 1552, 1707,  1878,  2066,  2272,  2499,  2749,  3024,
    3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845,  8630,  9493,  10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline const int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

inline const std::int32_t kDiff[12][16] = {
    {-14, -10, -7, -5, -3, -2, -1, 0, 0, 1, 2, 3, 5, 7, 10, 14},
    {-28, -20, -14, -10, -7, -5, -3, -1, 1, 3, 5, 7, 10, 14, 20, 28},
    {-56, -40, -28, -20, -14, -10, -6, -2, 2, 6, 10, 14, 20, 28, 40, 56},
    {-112, -80, -56, -40, -28, -20, -12, -4, 4, 12, 20, 28, 40, 56, 80, 112},
    {-224, -160, -112, -80, -56, -40, -24, -8, 8, 24, 40, 56, 80, 112, 160, 224},
    {-448, -320, -224, -160, -112, -80, -48, -16, 16, 48, 80, 112, 160, 224, 320, 448},
    {-896, -640, -448, -320, -224, -160, -96, -32, 32, 96, 160, 224, 320, 448, 640, 896},
    {-1792, -1280, -896, -640, -448, -320, -192, -64, 64, 192, 320, 448, 640, 896, 1280, 1792},
    {-3584, -2560, -1792, -1280, -896, -640, -384, -128, 128, 384, 640, 896, 1280, 1792, 2560, 3584},
    {-7168, -5120, -3584, -2560, -1792, -1280, -768, -256, 256, 768, 1280, 1792, 2560, 3584, 5120, 7168},
    {-14336, -10240, -7168, -5120, -3584, -2560, -1536, -512, 512, 1536, 2560, 3584, 5120, 7168, 10240, 14336},
    {-28672, -20480, -14336, -10240, -7168, -5120, -3072, -1024, 1024, 3072, 5120, 7168, 10240, 14336, 20480,
     28672}};
inline const int kLevelAdjust[16] = {2, 2, 1, 1, 0, 0, 0, -1, -1, 0, 0, 0, 1, 1, 2, 2};

inline std::int32_t Clamp(std::int64_t v) { return (std::int32_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }
inline std::int32_t I16(const std::uint8_t* p) { return (std::int16_t)(std::uint16_t)(p[0] | (p[1] << 8)); }

// One 36-byte IMA channel block into 64 frames (a step index beyond the table reads as 88).
inline void ImaBlock(const std::uint8_t* in, std::int16_t* out) {
  std::int32_t pred = I16(in);
  int index = in[2] > 88 ? 88 : in[2];
  out[0] = (std::int16_t)pred;
  for (int f = 1; f < 64; ++f) {
    const int code = (in[4 + (f - 1) / 2] >> (((f - 1) % 2) * 4)) & 15;
    std::int32_t diff = ((code & 7) * 2 + 1) * kSteps[index] / 8;
    if (code & 8) diff = -diff;
    pred = Clamp((std::int64_t)pred + diff);
    out[f] = (std::int16_t)pred;
    index += kIndexAdjust[code & 7];
    index = index < 0 ? 0 : (index > 88 ? 88 : index);
  }
}

// One 36-byte second-order channel block into 64 frames (a level beyond the table reads as 11).
inline void SecondOrderBlock(const std::uint8_t* in, std::int16_t* out) {
  std::int32_t x2 = I16(in), x1 = I16(in + 2);
  int level = in[4] > 11 ? 11 : in[4];
  out[0] = (std::int16_t)x2;
  out[1] = (std::int16_t)x1;
  for (int f = 2; f < 64; ++f) {
    const int code = (in[5 + (f - 2) / 2] >> (((f - 2) % 2) * 4)) & 15;
    const std::int32_t v = Clamp(2 * (std::int64_t)x1 - x2 + kDiff[level][code]);
    out[f] = (std::int16_t)v;
    level += kLevelAdjust[code];
    level = level < 0 ? 0 : (level > 11 ? 11 : level);
    x2 = x1;
    x1 = v;
  }
}

// Whole blocks of interleaved channels (block align 36 × channels) into interleaved frames.
inline std::vector<std::int16_t> Decode(bool in_ima, const std::uint8_t* in, std::size_t in_size, int in_channels) {
  const std::size_t align = 36u * in_channels;
  const std::size_t blocks = in_size / align;
  std::vector<std::int16_t> out(blocks * 64 * in_channels);
  std::int16_t one[64];
  for (std::size_t b = 0; b < blocks; ++b)
    for (int c = 0; c < in_channels; ++c) {
      const std::uint8_t* p = in + b * align + 36u * c;
      if (in_ima)
        ImaBlock(p, one);
      else
        SecondOrderBlock(p, one);
      for (int f = 0; f < 64; ++f) out[(b * 64 + f) * in_channels + c] = one[f];
    }
  return out;
}

}  // namespace adpcmref
