// Acoustic geometry from a mesh: set_geometry's de-duplication of the vertices and its triangle
// build (vexlo::GeometryBuild, the code the singleton runs between reading the script's arrays
// and calling the engine), for a grid of 112 x 112 quads given unwelded as a mesh data tool gives
// a mesh with per-face corners: 50,176 vertices, 12,769 distinct, 25,088 triangles. A fresh
// builder each call, as each set_geometry call makes one.
//
// The reference, in the same rounds: meshoptimizer's meshopt_generateVertexRemap over the same
// positions and indices (exact byte comparison of the positions), which gives the remap alone.
// Printed: the median of the rounds' ratios of thread CPU time, engine / reference (goal at most
// 3). Without meshoptimizer at build time the reference is skipped and only the engine's time is
// printed. --rounds R sets the rounds (default 101), --cells N the grid's side (default 112).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/support/BenchPairedRounds.h"
#include "bench/support/BenchRatios.h"
#include "extension/src/vx_geometry_build.h"

#if defined(VEXLO_BENCH_HAVE_MESHOPTIMIZER)
#include <meshoptimizer.h>
#endif

namespace {

unsigned ParseArg(int argc, char** argv, const char* in_name, unsigned in_default) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], in_name) == 0) return (unsigned)std::strtoul(argv[i + 1], nullptr, 10);
  return in_default;
}

// Each cell of the grid has its own four corners (a slight height field so that no two cells lie
// in one plane), two triangles over them.
struct Grid {
  std::vector<float> positions;   // x, y, z per vertex
  std::vector<int64_t> indices;   // as set_geometry reads them from the script's array
  std::vector<unsigned> indices32;
  size_t vertex_count = 0;
};

Grid MakeGrid(unsigned in_cells) {
  Grid g;
  auto height = [](unsigned x, unsigned z) { return 0.01f * (float)((x * 7 + z * 13) % 17); };
  for (unsigned z = 0; z < in_cells; ++z)
    for (unsigned x = 0; x < in_cells; ++x) {
      const unsigned corners[4][2] = {{x, z}, {x + 1, z}, {x + 1, z + 1}, {x, z + 1}};
      const int64_t base = (int64_t)g.vertex_count;
      for (const auto& c : corners) {
        g.positions.insert(g.positions.end(), {(float)c[0], height(c[0], c[1]), (float)c[1]});
        ++g.vertex_count;
      }
      for (int k : {0, 1, 2, 0, 2, 3}) g.indices.push_back(base + k);
    }
  for (int64_t i : g.indices) g.indices32.push_back((unsigned)i);
  return g;
}

constexpr int kCallsPerRound = 8;

double EngineRound(const Grid& in_grid, size_t& out_distinct, size_t& out_triangles) {
  const double t0 = vxbench::NowSeconds(CLOCK_THREAD_CPUTIME_ID);
  for (int c = 0; c < kCallsPerRound; ++c) {
    vexlo::GeometryBuild build;
    const auto result = build.build(in_grid.positions.data(), in_grid.vertex_count, in_grid.indices.data(),
                                    in_grid.indices.size(), VX_SPATIAL_INVALID_INDEX);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(build.triangles.data());
    out_distinct = build.vertices.size();
    out_triangles = build.triangles.size();
  }
  return vxbench::NowSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
}

#if defined(VEXLO_BENCH_HAVE_MESHOPTIMIZER)
double ReferenceRound(const Grid& in_grid, std::vector<unsigned>& io_remap, size_t& out_distinct) {
  const double t0 = vxbench::NowSeconds(CLOCK_THREAD_CPUTIME_ID);
  for (int c = 0; c < kCallsPerRound; ++c) {
    out_distinct = meshopt_generateVertexRemap(io_remap.data(), in_grid.indices32.data(), in_grid.indices32.size(),
                                               in_grid.positions.data(), in_grid.vertex_count, 3 * sizeof(float));
    benchmark::DoNotOptimize(io_remap.data());
  }
  return vxbench::NowSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const unsigned rounds = ParseArg(argc, argv, "--rounds", 101), cells = ParseArg(argc, argv, "--cells", 112);
  const Grid grid = MakeGrid(cells);
  size_t distinct = 0, triangles = 0;
  for (int w = 0; w < 3; ++w) EngineRound(grid, distinct, triangles);
  std::printf("grid of %u x %u cells: %zu vertices given, %zu distinct, %zu triangles kept\n", cells, cells,
              grid.vertex_count, distinct, triangles);
#if defined(VEXLO_BENCH_HAVE_MESHOPTIMIZER)
  std::vector<unsigned> remap(grid.vertex_count);
  size_t reference_distinct = 0;
  for (int w = 0; w < 3; ++w) ReferenceRound(grid, remap, reference_distinct);
  if (reference_distinct != distinct) {
    std::fprintf(stderr, "meshoptimizer finds %zu distinct vertices, the engine %zu\n", reference_distinct, distinct);
    return 1;
  }
  std::vector<double> engine_us, reference_us;
  const double ratio = vxbench::MedianPairedRatio(
      (int)rounds,
      [&] {
        const double s = EngineRound(grid, distinct, triangles);
        engine_us.push_back(s * 1e6 / kCallsPerRound);
        return s;
      },
      [&] {
        const double s = ReferenceRound(grid, remap, reference_distinct);
        reference_us.push_back(s * 1e6 / kCallsPerRound);
        return s;
      });
  std::printf("set_geometry's build: %.0f us a mesh; meshopt_generateVertexRemap: %.0f us a mesh\n",
              vxbench::Median(engine_us), vxbench::Median(reference_us));
  std::printf("engine / reference, median of %u paired rounds (thread CPU time): %.2f (goal at most 3)\n", rounds,
              ratio);
#else
  std::vector<double> engine_us;
  for (unsigned r = 0; r < rounds; ++r) engine_us.push_back(EngineRound(grid, distinct, triangles) * 1e6 / kCallsPerRound);
  std::printf("set_geometry's build: %.0f us a mesh (meshoptimizer not found at build time: no reference)\n",
              vxbench::Median(engine_us));
#endif
  return 0;
}
