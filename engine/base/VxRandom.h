// The engine's random numbers: a 64-bit linear congruential generator (CVxRng) and the one
// engine-wide instance in VXRANDOM. Outputs are 31-bit values, 0 to 2^31 - 1.
// Nothing here allocates, blocks or locks.
#pragma once

#include "base/VxTypes.h"

class CVxRng {
 public:
  static constexpr VxUInt64 kMultiplier = 6364136223846793005ull;  // 0x5851F42D4C957F2D
  static constexpr VxUInt64 kIncrement = 1;

  explicit CVxRng(VxUInt64 in_uSeed = 0) : m_uSeed(in_uSeed) {}

  VxUInt64 Seed() const { return m_uSeed; }
  void Seed(VxUInt64 in_uSeed) { m_uSeed = in_uSeed; }

  // Advances the state and returns the output of the new state.
  VxUInt32 RandomInt() { return RandomInt(m_uSeed); }

  // Advances a caller's own state: state = state * multiplier + 1 (mod 2^64); returns state >> 33.
  static VxUInt32 RandomInt(VxUInt64& io_uState) {
    io_uState = io_uState * kMultiplier + kIncrement;
    return Peek(io_uState);
  }

  // The output of a state, without advancing it.
  static VxUInt32 Peek(VxUInt64 in_uState) { return static_cast<VxUInt32>(in_uState >> 33); }

 private:
  VxUInt64 m_uSeed;
};

namespace VXRANDOM {
// The engine-wide generator. Not synchronised: the engine draws from it on the audio thread or
// under the global lock.
extern CVxRng g_VxRng;

// Seeds the engine-wide generator with the current calendar time in seconds.
void VxRandomInit();
// Seeds the engine-wide generator with the given value.
void VxRandomInit(VxUInt64 in_uSeed);
// The next value of the engine-wide generator, 0 to 2^31 - 1.
VxUInt32 VxRandom();
// The next value of a caller's own state (which it advances).
inline VxUInt32 VxRandom(VxUInt64& io_uState) { return CVxRng::RandomInt(io_uState); }
// The output value of a state, without advancing it.
inline VxUInt32 SeedToOutputValue(VxUInt64 in_uState) { return CVxRng::Peek(in_uState); }
}  // namespace VXRANDOM
