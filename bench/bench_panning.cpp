// 3D panning of one ray: GetSpeakerVolumes of a mono input on 5.1 and 7.1.4 outputs at spread 0,
// 0.3 and 1, with the four-wide point code against its scalar twin (GetSpeakerVolumesScalar) in
// the same run. Ratios (four-wide time / scalar time, lower is better; the goal is 0.5 or below)
// follow the table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "panning/VxSpeakerPan.h"

namespace {

CVxSpeakerPan::SpeakerInfo* g_pInfo = nullptr;

const struct Layout {
  const char* name;
  VxUInt32 mask;
} kLayouts[] = {{"5.1", 0x60F}, {"7.1.4", 0x2D63F}};
const VxReal32 kSpreads[] = {0.0f, 0.3f, 1.0f};

// The emitter's positions going round the listener, worked out once, so that a call times the
// panning and not the sine and cosine of the next position.
struct Orbit {
  static constexpr VxUInt32 kSteps = 1024;
  Orbit() {
    VxReal32 az = 0.0f;
    for (VxUInt32 i = 0; i < kSteps; ++i) {
      p[i] = VxVector{std::sin(az), 0.2f, std::cos(az)};
      az = az > 3.0f ? -3.0f : az + 0.01f;
    }
  }
  VxVector p[kSteps];
};
const Orbit g_orbit;

// One ray panned per call, the emitter going round the listener.
template <bool SIMD>
struct Panner {
  Panner(int in_iLayout, int in_iSpread)
      : fSpread(kSpreads[in_iSpread]), out(VxChannelConfig::Standard(kLayouts[in_iLayout].mask)),
        m(VX::SpeakerVolumes::Matrix::GetNumElements(1, out.uNumChannels)) {}
  void operator()() {
    t.position = g_orbit.p[step++ & (Orbit::kSteps - 1)];
    VX::SpeakerVolumes::Matrix::Zero(m.data(), 1, out.uNumChannels);
    if (SIMD)
      CVxSpeakerPan::GetSpeakerVolumes(t, 0.5f, fSpread, 0.0f, m.data(), in, ~0u, out, g_pInfo);
    else
      CVxSpeakerPan::GetSpeakerVolumesScalar(t, 0.5f, fSpread, 0.0f, m.data(), in, ~0u, out, g_pInfo);
    benchmark::DoNotOptimize(m.data());
  }
  const VxReal32 fSpread;
  const VxChannelConfig in = VxChannelConfig::Standard(0x4), out;
  std::vector<VxReal32> m;
  VxTransform t;
  VxUInt32 step = 0;
};

template <bool SIMD>
void BM_Pan(benchmark::State& state) {
  Panner<SIMD> pan((int)state.range(0), (int)state.range(1));
  for (auto _ : state) pan();
  state.SetItemsProcessed(state.iterations());
}

// The table's ratios (every four-wide case timed before every scalar one), then the same cases
// in paired rounds (four-wide, scalar, four-wide, ...: the median of the per-round ratios on this
// thread's CPU time), the figure to go by on a loaded machine.
// With a filter (a profile of one case) only the table's ratios are printed.
bool g_bPaired = true;

void PrintRatios(const vxbench::TimeRecorder& in_rec) {
  std::printf("\nfour-wide / scalar point code (goal <= 0.5): table, paired rounds\n");
  for (int li = 0; li < 2; ++li)
    for (int si = 0; si < 3; ++si) {
      const std::string suffix = "/" + std::to_string(li) + "/" + std::to_string(si);
      if (!g_bPaired) {
        std::printf("  %-6s spread %.1f: %.3f\n", kLayouts[li].name, kSpreads[si], in_rec.Ratio("simd" + suffix, "scalar" + suffix));
        continue;
      }
      Panner<true> simd(li, si);
      Panner<false> scalar(li, si);
      constexpr int kCallsPerRound = 2000;
      const vxbench::PairedResult r = vxbench::RunPairedRounds(
          41, &vxbench::ThreadCpuNs, nullptr, [&] { for (int i = 0; i < kCallsPerRound; ++i) simd(); },
          [&] { for (int i = 0; i < kCallsPerRound; ++i) scalar(); });
      std::printf("  %-6s spread %.1f: %.3f  %.3f\n", kLayouts[li].name, kSpreads[si],
                  in_rec.Ratio("simd" + suffix, "scalar" + suffix), r.timeRatio);
    }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--benchmark_filter", 0) == 0) g_bPaired = false;
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  VX::MemoryMgr::GetCrtHooks(settings);
  if (VX::MemoryMgr::Init(&settings) != VX_Success) return 1;
  int iRet = 1;
  {
    CVxSpeakerPan::SpeakerInfo info;
    const VxReal32 angles[3] = {30.0f, 90.0f, 135.0f};
    if (info.SetSpeakerAngles(angles, 3, 45.0f) == VX_Success) {
      g_pInfo = &info;
      benchmark::RegisterBenchmark("simd", BM_Pan<true>)->ArgsProduct({{0, 1}, {0, 1, 2}});
      benchmark::RegisterBenchmark("scalar", BM_Pan<false>)->ArgsProduct({{0, 1}, {0, 1, 2}});
      vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
      iRet = vxbench::RunWithRatios(argc, argv, recorder, PrintRatios, /*in_bMemoryMgr=*/false);
    }
  }
  VX::MemoryMgr::Term();
  return iRet;
}
