#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "base/VxRandom.h"

namespace {
// The recurrence computed with 128-bit arithmetic, reduced modulo 2^64 by hand.
uint64_t NextState(uint64_t s) {
  const unsigned __int128 wide = static_cast<unsigned __int128>(s) * 6364136223846793005ull + 1u;
  return static_cast<uint64_t>(wide & 0xFFFFFFFFFFFFFFFFull);
}
}  // namespace

TEST(VxRandom, GlobalSequenceFollowsRecurrence) {
  VXRANDOM::VxRandomInit(0);
  EXPECT_EQ(0u, VXRANDOM::VxRandom());  // the state becomes 1
  EXPECT_EQ(1u, VXRANDOM::g_VxRng.Seed());

  for (uint64_t seed : {0ull, 1ull, 42ull, 0xFFFFFFFFFFFFFFFFull, 0x123456789ABCDEFull}) {
    VXRANDOM::VxRandomInit(seed);
    uint64_t s = seed;
    for (int i = 0; i < 1000; ++i) {
      s = NextState(s);
      const VxUInt32 v = VXRANDOM::VxRandom();
      ASSERT_EQ(static_cast<VxUInt32>(s / (1ull << 33)), v) << seed << " step " << i;
      ASSERT_LT(v, 1u << 31);
    }
    EXPECT_EQ(s, VXRANDOM::g_VxRng.Seed());
  }
}

TEST(VxRandom, CallerStatesAndPeek) {
  uint64_t state = 7;
  uint64_t ref = 7;
  for (int i = 0; i < 10; ++i) {
    ref = NextState(ref);
    EXPECT_EQ(static_cast<VxUInt32>(ref >> 33), VXRANDOM::VxRandom(state));
    EXPECT_EQ(ref, state);
  }
  // Peek and SeedToOutputValue read a state without advancing it.
  EXPECT_EQ(static_cast<VxUInt32>(state >> 33), CVxRng::Peek(state));
  EXPECT_EQ(static_cast<VxUInt32>(state >> 33), VXRANDOM::SeedToOutputValue(state));
  EXPECT_EQ(ref, state);

  // An instance of its own does not touch the global generator.
  VXRANDOM::VxRandomInit(5);
  CVxRng rng(1234567890);
  const VxUInt32 first = rng.RandomInt();
  EXPECT_EQ(static_cast<VxUInt32>(NextState(1234567890) >> 33), first);
  EXPECT_EQ(NextState(1234567890), rng.Seed());
  EXPECT_EQ(5u, VXRANDOM::g_VxRng.Seed());
}

TEST(VxRandom, TimeSeedIsCalendarSeconds) {
  const uint64_t before = static_cast<uint64_t>(time(nullptr));
  VXRANDOM::VxRandomInit();
  const uint64_t after = static_cast<uint64_t>(time(nullptr));
  EXPECT_GE(VXRANDOM::g_VxRng.Seed(), before);
  EXPECT_LE(VXRANDOM::g_VxRng.Seed(), after);
}
