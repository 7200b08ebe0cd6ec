// The delay's run loop on the vector back-end against its scalar twin, and both against the
// loop's definition: runs of every length (four-frame groups and one to three left over), from
// any frame of a buffer, with all three ramps moving.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "plugins/effects/delay/VxDelayFXKernel.h"

namespace fxtest {
namespace {

TEST(VxDelayFXKernel, TheVectorRunMatchesTheScalarOneAndTheDefinition) {
  std::mt19937 rng(58);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  VX::DSP::DelayRamps r;
  r.fWet = 0.2f;
  r.fWetStep = 0.6f / 1024;
  r.fLevel = 1.0f;
  r.fLevelStep = -0.5f / 1024;
  r.fFeedback = 0.0f;
  r.fFeedbackStep = 0.9f / 1024;
  for (VxUInt32 frames : {0u, 1u, 3u, 4u, 7u, 64u, 1021u, 1024u}) {
    for (VxUInt32 first : {0u, 5u, 512u}) {
      SCOPED_TRACE(::testing::Message() << frames << " frames from " << first);
      std::vector<float> in(frames), line(frames);
      for (float& x : in) x = u(rng);
      for (float& y : line) y = u(rng);
      std::vector<float> ioV = in, lineV = line, ioS = in, lineS = line;
      VX::DSP::DelaySimd::ProcessDelayRun(ioV.data(), lineV.data(), frames, first, r);
      VX::DSP::DelayScalar::ProcessDelayRun(ioS.data(), lineS.data(), frames, first, r);
      for (VxUInt32 k = 0; k < frames; ++k) {
        ASSERT_EQ(ioS[k], ioV[k]) << k;  // products and sums in one order: the same bits
        ASSERT_EQ(lineS[k], lineV[k]) << k;
        const double j = first + k, w = r.fWet + r.fWetStep * j, g = r.fLevel + r.fLevelStep * j,
                     f = r.fFeedback + r.fFeedbackStep * j;
        ASSERT_NEAR(g * (w * line[k] + (1 - w) * in[k]), ioS[k], 1e-6) << k;
        ASSERT_NEAR(in[k] + f * line[k], lineS[k], 1e-6) << k;
      }
    }
  }
}

}  // namespace
}  // namespace fxtest
