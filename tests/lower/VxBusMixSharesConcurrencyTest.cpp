// A bus mix of many inputs cut into shares: on lent workers it gives the bits the same shares give
// on one thread, a bus of one share's inputs mixes exactly as one filter-and-mix call, and every
// cut sums to the inputs' mix computed independently in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BusTestSupport.h"
#include "dsp/VxSrcLpHpFilter.h"
#include "jobs/VxJobMgr.h"
#include "jobs/WorkerLender.h"
#include "lower/VxAudioBuffer.h"
#include "lower/VxBusMixShares.h"
#include "lower/VxRamp.h"
#include "memory/VxTempAlloc.h"
#include "support/ScopedMemoryMgr.h"

namespace {

constexpr VxUInt16 kFrames = 512;
constexpr VxUInt32 kOut = 2;

// N mono inputs with bypassed filters, each its own signal, gain and pan, mixed into stereo.
struct Inputs {
  explicit Inputs(VxUInt32 in_n)
      : n(in_n), samples((size_t)in_n * kFrames), filters(in_n), buffers(in_n), ramps(in_n), pans((size_t)in_n * 4, 0.0f) {
    for (VxUInt32 i = 0; i < n; ++i) {
      EXPECT_EQ(VX_Success, filters[i].Init(VxChannelConfig(1, 0)));
      for (VxUInt32 f = 0; f < kFrames; ++f)
        samples[(size_t)i * kFrames + f] = (float)(0.5 * std::sin(0.001 * (double)(i + 1) * (f + 1) + 0.3 * i));
      buffers[i].AttachContiguousDeinterleavedData(&samples[(size_t)i * kFrames], kFrames, kFrames, VxChannelConfig(1, 0x4));
      buffers[i].eState = VX_DataReady;
      const float g = 0.25f + 0.5f * (float)((i * 37) % 100) / 100.0f;
      ramps[i] = VxRamp(g, g);
      pans[(size_t)i * 4 + 0] = 0.3f + 0.004f * (float)(i % 100);
      pans[(size_t)i * 4 + 1] = 0.9f - 0.003f * (float)(i % 100);
    }
    for (VxUInt32 i = 0; i < n; ++i) {
      pFilters.push_back(&filters[i]);
      pIn.push_back(&buffers[i]);
      pPans.push_back(&pans[(size_t)i * 4]);
    }
  }
  ~Inputs() {
    for (auto& f : filters) f.Term();
  }
  VxBusMixShares::Inputs View() const {
    return {n, pFilters.data(), pIn.data(), ramps.data(), pPans.data(), pPans.data()};
  }
  VxUInt32 n;
  std::vector<float> samples;
  std::vector<CVxSrcLpHpFilter> filters;
  std::vector<VxAudioBuffer> buffers;
  std::vector<VxRamp> ramps;
  std::vector<float> pans;
  std::vector<CVxSrcLpHpFilter*> pFilters;
  std::vector<const VxAudioBuffer*> pIn;
  std::vector<const VxReal32*> pPans;
};

struct Output {
  Output() : samples(kOut * kFrames, 0.0f) {
    buffer.AttachContiguousDeinterleavedData(samples.data(), kFrames, 0, VxChannelConfig(kOut, 0x3));
    buffer.ZeroPadToMaxFrames();
  }
  std::vector<float> samples;
  VxAudioBuffer buffer;
};

// The mix on in_uWorkers lent workers (0: in the call, on this thread).
std::vector<float> MixOn(unsigned in_uWorkers, const Inputs& in_inputs) {
  vxtest::WorkerLender lender(in_uWorkers);
  VxJobMgrSettings settings;
  VX::JobMgr::GetDefaultSettings(settings);
  if (in_uWorkers) lender.Fill(settings, in_uWorkers);
  EXPECT_EQ(VX_Success, VX::JobMgr::Init(settings));
  VX::TempAlloc::BeginTick(VX::TempAlloc::Type_AudioRender);
  Output out;
  VX::JobMgr::Job job = VxBusMixShares::Mix(in_inputs.View(), out.buffer, in_uWorkers > 0, VxJobType_External1);
  EXPECT_EQ(in_uWorkers > 0 && VxBusMixShares::NumShares(in_inputs.n) > 1, job.HasJob());
  if (job.HasJob()) {
    EXPECT_EQ(VX_Success, VX::JobMgr::WorkUntilDone(job));
  }
  VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
  EXPECT_TRUE(VX::JobMgr::AllJobsAreComplete());
  VX::JobMgr::Term();
  return out.samples;
}

}  // namespace

TEST(VxBusMixSharesConcurrencyTest, SharesGiveTheSameBitsOnAnyWorkersAndSumToTheMix) {
  vxtest::ScopedMemoryMgr mem;
  vxtest::ScopedBufferSettings buffers(48000, kFrames);
  struct Case {
    VxUInt32 n;
    VxUInt32 uShares;
  };
  // One share; just past it; several; so many that the shares grow past their size.
  for (const Case c : {Case{256, 1}, Case{257, 2}, Case{700, 3}, Case{20000, 64}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.uShares, VxBusMixShares::NumShares(c.n));
    Inputs in(c.n);
    const std::vector<float> serial = MixOn(0, in);
    for (unsigned uWorkers : {2u, 4u}) EXPECT_EQ(serial, MixOn(uWorkers, in)) << uWorkers << " workers";

    // Independent reference: each input times its gain and pan, summed in double.
    double maxDiff = 0.0, peak = 0.0;
    for (VxUInt32 o = 0; o < kOut; ++o)
      for (VxUInt32 f = 0; f < kFrames; ++f) {
        double want = 0.0;
        for (VxUInt32 i = 0; i < c.n; ++i)
          want += (double)in.samples[(size_t)i * kFrames + f] * in.ramps[i].fPrev * in.pans[(size_t)i * 4 + o];
        maxDiff = std::max(maxDiff, std::fabs(want - (double)serial[o * kFrames + f]));
        peak = std::max(peak, std::fabs(want));
      }
    EXPECT_GT(peak, 1.0);
    // Float sums of n terms of at most 0.5: a few ulps of the running sum per term.
    EXPECT_LT(maxDiff, 1e-6 * (double)c.n) << "peak " << peak;

    if (c.uShares == 1) {
      // One share is one call of the batch, bit for bit.
      vxtest::ScopedMemoryMgr inner;
      Output direct;
      CVxSrcLpHpFilter::ExecuteSrcLpHpFiltersAndMixAsync(c.n, in.pFilters.data(), in.pIn.data(), &direct.buffer,
                                                          in.ramps.data(), in.pPans.data(), in.pPans.data(), false);
      EXPECT_EQ(serial, direct.samples);
    }
  }
}
