// Hand-made Vorbis bit strings for tests: fields appended least significant bit first.
#pragma once

#include <cstdint>
#include <vector>

namespace vxtest {

struct LsbBitWriter {
  std::vector<std::uint8_t> b;
  size_t pos = 0;
  void put(std::uint32_t in_v, int in_bits) {
    for (int i = 0; i < in_bits; ++i, ++pos) {
      if ((pos & 7) == 0) b.push_back(0);
      b.back() |= (std::uint8_t)(((in_v >> i) & 1) << (pos & 7));
    }
  }
};

}  // namespace vxtest
