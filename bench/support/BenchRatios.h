// Shared by the benchmark programs: a console reporter that also keeps every run's time by name,
// so a program can print engine/reference ratios measured in the same run, and the common main.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#if defined(__linux__)
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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

// The sizes of a command-line list such as "64,256,1024" (zeros and what follows a non-number
// are left out).
inline std::vector<VxUInt32> ParseList(const char* in_psz) {
  std::vector<VxUInt32> v;
  for (const char* p = in_psz; *p;) {
    char* pEnd = nullptr;
    const unsigned long u = std::strtoul(p, &pEnd, 10);
    if (pEnd == p) break;
    if (u > 0) v.push_back((VxUInt32)u);
    p = *pEnd == ',' ? pEnd + 1 : pEnd;
  }
  return v;
}

// "--voices a,b,.." and "--rounds R" of a command line; what is absent keeps its default.
inline void ParseSizesAndRounds(int in_argc, char** in_argv, std::vector<VxUInt32>& io_sizes, unsigned& io_uRounds) {
  for (int i = 1; i + 1 < in_argc; i += 2) {
    if (std::strcmp(in_argv[i], "--voices") == 0)
      io_sizes = ParseList(in_argv[i + 1]);
    else if (std::strcmp(in_argv[i], "--rounds") == 0)
      io_uRounds = (unsigned)std::max(1, std::atoi(in_argv[i + 1]));
  }
}

// ---- Paired rounds ----
// A figure taken on a loaded machine moves from one run to the next when every engine size is
// timed before every reference size. Paired rounds time the engine, then the reference, then the
// engine again, ..., and keep the median of the per-round ratios: load that comes and goes moves
// both halves of a round alike.

// Nanoseconds of CPU time this thread has used / of the monotonic clock.
inline double ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec * 1e9 + (double)ts.tv_nsec;
}
inline double WallNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e9 + (double)ts.tv_nsec;
}

// The median of the values (0 for none); the mean of the two middle ones for an even count.
inline double Median(std::vector<double> in_values) {
  if (in_values.empty()) return 0.0;
  std::sort(in_values.begin(), in_values.end());
  const size_t n = in_values.size();
  return n % 2 ? in_values[n / 2] : 0.5 * (in_values[n / 2 - 1] + in_values[n / 2]);
}

// User-space instructions retired by this thread, through the kernel's hardware counter (as
// `perf stat -e instructions` counts them). Available() is false where the machine gives no such
// counter (a virtual machine without a PMU, perf_event_paranoid too high): say "n/a" then.
class InstructionCounter {
 public:
  InstructionCounter() {
#if defined(__linux__)
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof(attr);
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    m_fd = (int)syscall(__NR_perf_event_open, &attr, 0, -1, -1, 0);
#endif
  }
  ~InstructionCounter() {
#if defined(__linux__)
    if (m_fd >= 0) close(m_fd);
#endif
  }
  InstructionCounter(const InstructionCounter&) = delete;
  InstructionCounter& operator=(const InstructionCounter&) = delete;
  bool Available() const { return m_fd >= 0; }
  // Instructions counted so far (0 when not available).
  double Read() const {
    unsigned long long u = 0;
#if defined(__linux__)
    if (m_fd >= 0 && read(m_fd, &u, sizeof(u)) != (ssize_t)sizeof(u)) u = 0;
#endif
    return (double)u;
  }

 private:
  int m_fd = -1;
};

// What one side of a paired measure did in one round: time (ns, on the pair's clock) and
// instructions (0 when not counted).
struct RoundCost {
  double ns = 0.0;
  double instructions = 0.0;
};

// The medians of a paired measure: per-round ratios a / b, and each side's own medians.
struct PairedResult {
  double timeRatio = 0.0;         // median of the per-round time ratios
  double instructionRatio = 0.0;  // median of the per-round instruction ratios (0: not counted)
  double aNs = 0.0, bNs = 0.0;    // median time of one round of each side
  double aInstructions = 0.0, bInstructions = 0.0;
};

// Runs in_uRounds rounds of a then b on the chosen clock (ThreadCpuNs or WallNs), counting
// instructions with in_pCounter when it is given and available. in_a and in_b each do one round's
// work (the same amount every round).
template <class A, class B>
PairedResult RunPairedRounds(unsigned in_uRounds, double (*in_pfClock)(), const InstructionCounter* in_pCounter, A&& in_a,
                             B&& in_b) {
  const bool bCount = in_pCounter && in_pCounter->Available();
  auto measure = [&](auto& in_fn) {
    RoundCost c;
    const double i0 = bCount ? in_pCounter->Read() : 0.0;
    const double t0 = in_pfClock();
    in_fn();
    c.ns = in_pfClock() - t0;
    c.instructions = bCount ? in_pCounter->Read() - i0 : 0.0;
    return c;
  };
  std::vector<double> ratios, iratios, as, bs, ais, bis;
  for (unsigned r = 0; r < in_uRounds; ++r) {
    const RoundCost a = measure(in_a);
    const RoundCost b = measure(in_b);
    as.push_back(a.ns);
    bs.push_back(b.ns);
    if (b.ns > 0) ratios.push_back(a.ns / b.ns);
    if (bCount && b.instructions > 0) {
      ais.push_back(a.instructions);
      bis.push_back(b.instructions);
      iratios.push_back(a.instructions / b.instructions);
    }
  }
  PairedResult res;
  res.timeRatio = Median(ratios);
  res.instructionRatio = Median(iratios);
  res.aNs = Median(as);
  res.bNs = Median(bs);
  res.aInstructions = Median(ais);
  res.bInstructions = Median(bis);
  return res;
}

}  // namespace vxbench
