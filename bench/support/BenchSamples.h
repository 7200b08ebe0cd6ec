// Shared by the decoder benchmarks: what the resampler after any decoder would do first, read
// every sample it hands out. One function for every side, so that they all read alike; and the
// memory stream state of media held whole in memory, as a codec sees media in a bank.
#pragma once

#include <cstddef>
#include <cstring>

#include "voice/VxSrcMediaStream.h"

namespace vxbench {

__attribute__((noinline)) inline float SumSamples(const float* in_p, size_t in_n) {
  float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
  size_t i = 0;
  for (; i + 4 <= in_n; i += 4) {
    a += in_p[i];
    b += in_p[i + 1];
    c += in_p[i + 2];
    d += in_p[i + 3];
  }
  for (; i < in_n; ++i) a += in_p[i];
  return a + b + c + d;
}

// One buffer over the data chunk, the stream already at its end.
inline VX::SrcMedia::Stream::State MemoryStreamOver(VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::SrcMedia::Stream::State s;
  std::memset(&s, 0, sizeof(s));
  s.pNextAddress = in_pData;
  s.uSizeLeft = in_uSize;
  s.bHasNoMoreData = 1;
  s.bIsMemoryStream = 1;
  s.uLoopCnt = 1;
  return s;
}

}  // namespace vxbench
