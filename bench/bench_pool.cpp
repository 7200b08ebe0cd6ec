// Pipeline-buffer pool: each iteration takes a one-frame stereo and a one-frame 5.1 buffer,
// touches their first and last samples and gives them back, from 1, 4 and 8 threads at once.
// Reference: glibc malloc/free of the same block sizes (header and samples) in the same run.
// Ratios (pool time / malloc time, lower is better; the goal is 0.5 or below) follow the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/BenchRatios.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"

namespace {

constexpr VxUInt32 kFrame = 1024;  // the extension's frames per buffer

size_t BlockBytes(VxUInt32 in_uChannels) {
  return VxPipelineBufferBase::kHeaderSize + (size_t)kFrame * sizeof(VxReal32) * in_uChannels;
}

void Touch(void* in_p, size_t in_uBytes) {
  volatile VxReal32* p = static_cast<VxReal32*>(in_p);
  p[0] = 1.0f;
  p[in_uBytes / sizeof(VxReal32) - 1] = 1.0f;
}

void BM_Pool(benchmark::State& state) {
  VxPipelineBufferBase stereo, surround;
  stereo.channelConfig = VxChannelConfig(2, 0x3);
  surround.channelConfig = VxChannelConfig(6, 0x60F);
  const size_t uStereo = (size_t)kFrame * 4 * 2, uSurround = (size_t)kFrame * 4 * 6;
  for (auto _ : state) {
    if (stereo.GetCachedBuffer() != VX_Success || surround.GetCachedBuffer() != VX_Success) {
      state.SkipWithError("out of memory");
      break;
    }
    Touch(stereo.pData, uStereo);
    Touch(surround.pData, uSurround);
    benchmark::DoNotOptimize(stereo.pData);
    benchmark::DoNotOptimize(surround.pData);
    surround.ReleaseCachedBuffer();
    stereo.ReleaseCachedBuffer();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

void BM_Malloc(benchmark::State& state) {
  const size_t uStereo = BlockBytes(2), uSurround = BlockBytes(6);
  for (auto _ : state) {
    void* a = std::malloc(uStereo);
    void* b = std::malloc(uSurround);
    if (!a || !b) {
      state.SkipWithError("out of memory");
      break;
    }
    Touch(static_cast<char*>(a) + VxPipelineBufferBase::kHeaderSize, uStereo - VxPipelineBufferBase::kHeaderSize);
    Touch(static_cast<char*>(b) + VxPipelineBufferBase::kHeaderSize, uSurround - VxPipelineBufferBase::kHeaderSize);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    std::free(b);
    std::free(a);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

void PrintRatios(const vxbench::TimeRecorder& in_rec) {
  std::printf("\npool / glibc malloc (goal <= 0.5):\n");
  for (int t : {1, 4, 8}) {
    const std::string suffix = "/threads:" + std::to_string(t);
    std::printf("  %d thread(s): %.3f\n", t, in_rec.Ratio("pool" + suffix, "malloc" + suffix));
  }
}

}  // namespace

int main(int argc, char** argv) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  VX::MemoryMgr::GetCrtHooks(settings);
  if (VX::MemoryMgr::Init(&settings) != VX_Success) return 1;
  VxAudioLibSettings::g_uNumSamplesPerFrame = kFrame;
  VxPipelineBufferBase::InitFreeListBuckets();
  benchmark::RegisterBenchmark("pool", BM_Pool)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
  benchmark::RegisterBenchmark("malloc", BM_Malloc)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
  vxbench::TimeRecorder recorder;
  const int iRet = vxbench::RunWithRatios(argc, argv, recorder, PrintRatios, /*in_bMemoryMgr=*/false);
  VxPipelineBufferBase::TermFreeListBuckets();
  VX::MemoryMgr::Term();
  return iRet;
}
