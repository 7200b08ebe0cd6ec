// Shared by the benchmark programs: a console reporter that also keeps every run's time by name,
// so a program can print engine/reference ratios measured in the same run, and the common main.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "memory/VxCrtMemHooks.h"
#include "memory/VxMemoryMgr.h"

namespace vxbench {

// Keeps each run's adjusted time (in the benchmark's own unit) under its name, with the
// "/real_time" and "/min_time:…" decorations removed ("BM_x/4/real_time" is kept as "BM_x/4");
// with --benchmark_repetitions, the repetitions' median.
class TimeRecorder : public benchmark::ConsoleReporter {
 public:
  enum Clock { RealTime, CpuTime };
  explicit TimeRecorder(Clock in_eClock = RealTime) : m_eClock(in_eClock) {}

  void ReportRuns(const std::vector<Run>& in_runs) override {
    ConsoleReporter::ReportRuns(in_runs);
    for (const Run& run : in_runs) {
      if (run.error_occurred) continue;
      // With repetitions the median (reported after the repetitions) is the time kept: one slow
      // repetition on a loaded machine moves it least. Without, the one iteration run is.
      const bool bMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !bMedian) continue;
      m_times[Clean(run.run_name.str())] =
          m_eClock == RealTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }
  }

  // The time of a run, or 0 when it did not run.
  double Time(const std::string& in_name) const {
    auto it = m_times.find(in_name);
    return it == m_times.end() ? 0.0 : it->second;
  }
  // Time(a) / Time(b), or 0 when either is missing.
  double Ratio(const std::string& in_a, const std::string& in_b) const {
    const double a = Time(in_a), b = Time(in_b);
    return (a > 0 && b > 0) ? a / b : 0.0;
  }
  const std::map<std::string, double>& Times() const { return m_times; }

 private:
  static std::string Clean(std::string in_name) {
    for (const char* tag : {"/real_time", "/min_time:"}) {
      const size_t at = in_name.find(tag);
      if (at == std::string::npos) continue;
      const size_t end = in_name.find('/', at + 1);
      in_name.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return in_name;
  }

  Clock m_eClock;
  std::map<std::string, double> m_times;
};

// Runs the registered benchmarks with the recorder, then the ratio printer. With
// in_bMemoryMgr, the engine's memory manager runs over the C allocator for the whole run.
inline int RunWithRatios(int argc, char** argv, TimeRecorder& io_recorder,
                         const std::function<void(const TimeRecorder&)>& in_printRatios, bool in_bMemoryMgr = true) {
  if (in_bMemoryMgr) {
    VxMemSettings settings;
    VX::MemoryMgr::GetDefaultSettings(settings);
    VX::MemoryMgr::GetCrtHooks(settings);
    if (VX::MemoryMgr::Init(&settings) != VX_Success) return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&io_recorder);
  in_printRatios(io_recorder);
  benchmark::Shutdown();
  if (in_bMemoryMgr) VX::MemoryMgr::Term();
  return 0;
}

}  // namespace vxbench
