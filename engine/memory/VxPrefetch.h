// Cache hints for the frame's walks over scattered blocks (voices, connections, filter states):
// a line asked for a few items ahead arrives while the walk works on the current one. A hint
// only: nothing is read or written through it, any address is allowed, and without compiler
// support it compiles to nothing.
#pragma once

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

}  // namespace VX
