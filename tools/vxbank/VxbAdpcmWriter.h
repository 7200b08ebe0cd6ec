// Our ADPCM encoders and media: 16-bit PCM into the engine's two ADPCM block formats (IMA, tag
// 2; second-order, tag 0x8311: 64 frames in 36 bytes per channel and block), the standard IMA4
// form other players read, the media files around them, and broken variants of such media for
// the readers' tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxbank/VxmWriter.h"

namespace vxbank {

constexpr std::uint16_t kAdpcmTagIma = 2;
constexpr std::uint16_t kAdpcmTagSecondOrder = 0x8311;
constexpr std::uint32_t kAdpcmFramesPerBlock = 64;
constexpr std::uint32_t kAdpcmBlockBytesPerChannel = 36;

// Interleaved 16-bit samples of in_channels channels into whole blocks (the last one padded
// with silence). Each code is the one whose decoded value lies nearest the input, so the
// encoder tracks exactly what the engine's decoder will output.
Bytes EncodeImaAdpcm(const std::vector<std::int16_t>& in_samples, std::uint16_t in_channels);
Bytes EncodeSecondOrderAdpcm(const std::vector<std::int16_t>& in_samples, std::uint16_t in_channels);
// Mono standard IMA4 blocks of 65 frames in 36 bytes (4-byte header, the usual sum-of-steps
// decoder): what other players take as IMA4 buffers.
Bytes EncodeStandardIma4(const std::vector<std::int16_t>& in_samples);

// An ADPCM media of the given tag around encoded blocks (block align 36 × channels, 4 bits).
VxmPcm AdpcmMedia(std::uint16_t in_tag, std::uint16_t in_channels, std::uint32_t in_sampleRate, const Bytes& in_blocks);
// Encodes and wraps: samples interleaved, in_tag one of the two above.
Bytes WriteAdpcmVxm(std::uint16_t in_tag, std::uint16_t in_channels, std::uint32_t in_sampleRate,
                    const std::vector<std::int16_t>& in_samples, bool in_hasLoop = false,
                    std::uint32_t in_loopStart = 0, std::uint32_t in_loopEnd = 0);

// Broken variants of a good ADPCM media, each named by its fault: format records that lie
// (tag, block align, bits, channels against the channel word, rate 0, a record cut short),
// loops off the grid, inverted or past the data, a data chunk without a whole block, a data
// size beyond the file, and the file cut inside its header.
struct BrokenMedia {
  std::string name;
  Bytes bytes;
};
std::vector<BrokenMedia> BrokenAdpcmVariants(const VxmPcm& in_good);

}  // namespace vxbank
