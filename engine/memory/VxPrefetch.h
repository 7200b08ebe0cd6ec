// Cache hints for the frame's walks over scattered blocks (voices, connections, filter states):
// a line asked for a few items ahead arrives while the walk works on the current one. A hint
// only: nothing is read or written through it, any address is allowed, and without compiler
// support it compiles to nothing.
#pragma once

#include <cstddef>

namespace VX {

inline void PrefetchRead(const void* in_p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(in_p, 0);
#else
  (void)in_p;
#endif
}

inline void PrefetchWrite(const void* in_p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(in_p, 1);
#else
  (void)in_p;
#endif
}

// Every line of a block about to be read or written all over (an instance a frame after it was
// made, while the one before it is handled): a few dozen lines at most.
inline void PrefetchBlock(const void* in_p, size_t in_uSize) {
  const char* p = static_cast<const char*>(in_p);
  for (size_t u = 0; u < in_uSize; u += 64) PrefetchWrite(p + u);
}

}  // namespace VX
