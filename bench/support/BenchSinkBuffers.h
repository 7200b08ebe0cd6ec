// What the sink benchmarks feed and drain: planar test frames, and the platform's buffer list of
// one buffer per channel over one block of floats.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/apple/CoreAudioTypes.h"

namespace vxbench {

// in_uChannels planes of in_uFrames samples of a slow sine.
inline std::vector<float> SinkTestPlanes(std::uint32_t in_uChannels, std::uint32_t in_uFrames) {
  std::vector<float> v((size_t)in_uChannels * in_uFrames);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 0.5f * std::sin(0.001f * (float)i);
  return v;
}

template <std::uint32_t CHANNELS, std::uint32_t FRAMES>
struct SinkBufferList {
  std::vector<float> data = std::vector<float>((size_t)CHANNELS * FRAMES);
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(VXAPPLE::AudioBufferListSize(CHANNELS));
  VXAPPLE::AudioBufferList* List() {
    auto* l = reinterpret_cast<VXAPPLE::AudioBufferList*>(bytes.data());
    l->mNumberBuffers = CHANNELS;
    for (std::uint32_t c = 0; c < CHANNELS; ++c)
      l->mBuffers[c] = VXAPPLE::AudioBuffer{1, FRAMES * 4, data.data() + (size_t)c * FRAMES};
    return l;
  }
};

}  // namespace vxbench
