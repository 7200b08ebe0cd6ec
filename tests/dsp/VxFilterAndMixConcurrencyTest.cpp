// Filter-and-mix from several threads at once, as bus jobs run it: each thread gets a scratch block
// of its own from the pool or, when the pool is exhausted, the stack pieces; every thread's mix
// equals the one a single thread computes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "DspTestSupport.h"
#include "dsp/VxMixer.h"
#include "support/ScopedMemoryMgr.h"

namespace {

struct Job {
  std::vector<std::vector<float>> in;
  std::vector<const float*> pIn;
  std::vector<VX::VxBiquadCoefficients> coefs;
  std::vector<const VX::VxBiquadCoefficients*> pCoefs;
  std::vector<VX::VxBiquadMemories> mems;
  std::vector<VX::VxBiquadMemories*> pMems;
  std::vector<float> mix;
  std::vector<VxRamp> ramps;
  std::vector<const float*> pPrev, pNext;
  float prev[4] = {0.9f, 0.1f, 0, 0}, next[4] = {0.3f, 0.7f, 0, 0};

  explicit Job(std::uint32_t in_uSeed) : in(6), pIn(6), coefs(12), pCoefs(12), mems(6), pMems(6), mix(2 * 512, 0.0f) {
    for (int c = 0; c < 6; ++c) {
      in[c] = dsptest::Noise(512, in_uSeed + c);
      pIn[c] = in[c].data();
      pMems[c] = &mems[c];
    }
    for (int i = 0; i < 12; ++i) {
      coefs[i] = dsptest::LowPass(1000.0 + 500.0 * i, 0.8);
      pCoefs[i] = &coefs[i];
    }
    ramps.assign(6, VxRamp(0.5f, 1.0f));
    pPrev.assign(6, prev);
    pNext.assign(6, next);
  }
  void Run(int in_iTimes) {
    const VxUInt32 lens[2] = {256, 256};
    for (int t = 0; t < in_iTimes; ++t) {
      float* pMix[2] = {mix.data(), mix.data() + 512};
      VxMixer::ProcessInterpBiquadFilterAndMix(pIn.data(), pCoefs.data(), pMems.data(), pMix, ramps.data(), pPrev.data(),
                                               pNext.data(), lens, 2, 6, 2);
    }
  }
};

TEST(VxFilterAndMixConcurrency, ThreadsShareThePoolSafely) {
  vxtest::ScopedMemoryMgr mem;
  ASSERT_EQ(VX_Success, VxMixer::InitFilterAndMixScratch(512, 2));  // fewer blocks than threads
  const int kThreads = 6, kTimes = 50;
  std::vector<Job> reference, parallel;
  reference.reserve(kThreads);  // the jobs point into themselves: no moves
  parallel.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    reference.emplace_back(100 + 10 * i);
    parallel.emplace_back(100 + 10 * i);
  }
  for (Job& j : reference) j.Run(kTimes);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&parallel, i] { parallel[i].Run(kTimes); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i)
    EXPECT_LE(dsptest::MaxAbsDiff(reference[i].mix.data(), parallel[i].mix.data(), 1024), 1e-4) << i;
  VxMixer::TermFilterAndMixScratch();
}

}  // namespace
