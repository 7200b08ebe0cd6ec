// Test streams for the Vorbis decode core: a signal encoded with libvorbisenc, its standard
// headers and packets, and libvorbis's own decode of each packet (the reference).
#pragma once

#include <cstdint>
#include <vector>

namespace vxtest {

struct VorbisRefStream {
  int channels = 0;
  long rate = 0;
  std::vector<std::uint8_t> idHeader, setupHeader;
  std::vector<std::vector<std::uint8_t>> packets;
  // libvorbis's float output of each packet, planar in stream channel order: ref[p][c][frame].
  std::vector<std::vector<std::vector<float>>> ref;
};

enum class VorbisSignal { Sweep, Noise, Chord, Loud };  // Loud: a sine peaking at 1.5

// in_frames frames of the signal (deterministic), encoded at quality in_q (-0.1 .. 1.0).
VorbisRefStream EncodeVorbisRef(VorbisSignal in_signal, int in_channels, long in_rate, float in_q, int in_frames);

}  // namespace vxtest
