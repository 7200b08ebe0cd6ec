// The stream manager's cost, in two parts, with ratios printed after the table.
//
// 1. Scheduler passes (BM_SchedulerPass/<automatic>/<standard>): the integration drives the device
//    itself (no I/O thread) over a hook that completes every transfer at once from memory, so the
//    time is the stream manager's own: choosing the next task, preparing its transfer, retiring it.
//    Automatic streams loop over their file and the client takes every buffer after each pass;
//    standard streams issue a new read as soon as the previous one has completed. The time is the
//    latency of one pass (VX::StreamMgr::PerformIO only, the client's work excluded).
//
// 2. Read throughput over real files (BM_FileRead_*): 64 automatic streams read 64 files of a
//    temporary folder to their end through the sample POSIX hook (one pread per transfer) and the
//    device's I/O thread, while one client thread takes and releases their buffers. The references
//    read the same 64 files, the same total bytes, on one thread, round-robin (one read per file
//    and turn, not in parallel) in blocks of the device granularity, which is also the engine's
//    buffer size: with pread into one buffer, with pread into four buffers per file used in turn
//    (the memory the streams fill), and with lseek+read (two calls per block). Every variant
//    opens and closes the files inside the timed region. The files are written to disk (fsync)
//    and read once before any measurement, so that every variant finds them clean in the page
//    cache, and no write-back runs during the first one: the figures are the cost of the software
//    path, not of the disk. BM_FileRead_EngineBreakdown repeats the engine run with the I/O
//    thread's time split (file calls, completions, the rest of the pass).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "memory/VxMemoryMgr.h"
#include "samples/VxDefaultIOHookDeferred.h"
#include "samples/VxFileHelpers.h"
#include "stream/IVxLowLevelIOHook.h"
#include "stream/VxStreamMgr.h"
#include "tests/support/StreamTestSupport.h"

namespace {

constexpr VxUInt32 kGranularity = 16 * 1024;

VxDeviceSettings DeviceSettings() {
  VxDeviceSettings d = vxtest::OrdinaryPriorityDeviceSettings();
  d.uGranularity = kGranularity;
  return d;
}

// ---- 1. Scheduler passes over an instant hook --------------------------------------------------

constexpr VxUInt32 kMemFileSize = 256 * 1024;  // every in-memory file; small enough to stay in cache

// Opens any name as a file of kMemFileSize bytes, all of them backed by one block of memory, and
// completes each read by copying from it before BatchRead returns. Single-threaded: the bench
// drives the passes itself.
class InstantHook : public VX::StreamMgr::IVxLowLevelIOHook {
 public:
  InstantHook() : m_data(kMemFileSize) {
    for (size_t i = 0; i < m_data.size(); ++i) m_data[i] = (VxUInt8)(i * 7);
  }
  VxUInt64 uReads = 0;
  VxDeviceID deviceID = 0;

  VXRESULT Close(VxFileDesc* in_pFileDesc) override {
    VxDelete(VxMemID_Streaming, in_pFileDesc);
    return VX_Success;
  }
  VxUInt32 GetBlockSize(VxFileDesc&) override { return 1; }
  void GetDeviceDesc(VxDeviceDesc& out_desc) override { out_desc.deviceID = deviceID; }
  VxUInt32 GetDeviceData() override { return 0; }
  void BatchOpen(VxUInt32 in_uNum, VxAsyncFileOpenData** in_ppItems) override {
    for (VxUInt32 i = 0; i < in_uNum; ++i) {
      VxFileDesc* pDesc = VxNew(VxMemID_Streaming, VxFileDesc());
      VXRESULT e = VX_InsufficientMemory;
      if (pDesc) {
        pDesc->iFileSize = kMemFileSize;
        pDesc->hFile = 0;
        pDesc->deviceID = deviceID;
        in_ppItems[i]->pFileDesc = pDesc;
        e = VX_Success;
      }
      in_ppItems[i]->pCallback(in_ppItems[i], e);
    }
  }
  void BatchRead(VxUInt32 in_uNum, BatchIoTransferItem* in_pItems) override {
    for (VxUInt32 i = 0; i < in_uNum; ++i) {
      VxAsyncIOTransferInfo* t = in_pItems[i].pTransferInfo;
      VXRESULT e = VX_Fail;
      if (t->uFilePosition + t->uRequestedSize <= m_data.size()) {
        std::memcpy(t->pBuffer, m_data.data() + t->uFilePosition, t->uRequestedSize);
        e = VX_Success;
      }
      ++uReads;
      t->pCallback(t, e);
    }
  }
  void BatchWrite(VxUInt32 in_uNum, BatchIoTransferItem* in_pItems) override {
    for (VxUInt32 i = 0; i < in_uNum; ++i) in_pItems[i].pTransferInfo->pCallback(in_pItems[i].pTransferInfo, VX_Success);
  }
  void BatchCancel(VxUInt32, BatchIoTransferItem*, bool**) override {}

 private:
  std::vector<VxUInt8> m_data;
};

struct PassStats {
  double passNs = 0;         // mean time of one pass
  double transfersPerPass = 0;
  double transfersPerSec = 0;  // over pass time only
};
std::map<std::string, PassStats> g_passStats;  // by "<automatic>/<standard>"

// One manager, one device without I/O thread, the streams; torn down in reverse.
class PassSetup {
 public:
  PassSetup(int in_nAuto, int in_nStd) {
    VX::StreamMgr::SetUsingIOThread(false);
    VxStreamMgrSettings s;
    m_pMgr = VX::StreamMgr::Create(s);
    VxDeviceSettings d = DeviceSettings();
    // Room for the nominal buffering of every automatic stream (two buffers) plus one in flight.
    d.uIOMemorySize = (VxUInt32)(in_nAuto * 3 + 4) * kGranularity;
    VxDeviceID id = VX_INVALID_DEVICE_ID;
    if (!m_pMgr || VX::StreamMgr::CreateDevice(d, &m_hook, id) != VX_Success) return;
    m_hook.deviceID = id;
    // Two buffers of nominal buffering: 380 ms at this throughput is 32 KB.
    VxAutoStmHeuristics h = {2.0f * kGranularity / d.fTargetAutoStmBufferLength, 0, kMemFileSize, 0, 50};
    for (int i = 0; i < in_nAuto; ++i) {
      VX::IVxAutoStream* p = nullptr;
      const std::string name = "auto" + std::to_string(i);
      if (m_pMgr->CreateAuto(VxFileOpenData(name.c_str()), h, nullptr, p, true, false) != VX_Success) return;
      p->Start();
      m_autos.push_back(p);
    }
    for (int i = 0; i < in_nStd; ++i) {
      VX::IVxStdStream* p = nullptr;
      const std::string name = "std" + std::to_string(i);
      if (m_pMgr->CreateStd(VxFileOpenData(name.c_str()), p, false) != VX_Success) return;
      m_stds.push_back(p);
    }
    m_stdBuffers.resize((size_t)in_nStd * kGranularity);
    // Opens go through the passes, eight at a time; then let the buffering settle.
    for (int i = 0; i < 64 + (in_nAuto + in_nStd) && !Failed(); ++i) {
      VX::StreamMgr::PerformIO();
      Consume();
    }
    m_bReady = !Failed();
    m_hook.uReads = 0;
  }
  ~PassSetup() {
    for (VX::IVxAutoStream* p : m_autos) p->Destroy();
    for (VX::IVxStdStream* p : m_stds) p->Destroy();
    if (m_pMgr) {
      for (int i = 0; i < 4; ++i) VX::StreamMgr::PerformIO();  // deletes the released streams
      m_pMgr->Destroy();
    }
    VX::StreamMgr::ResetUsingIOThread();
  }
  bool Ready() const { return m_bReady; }
  VxUInt64 Reads() const { return m_hook.uReads; }

  // The client's side between passes: every ready buffer taken and released; a new read on every
  // standard stream whose previous one has completed (from the start again at the end).
  void Consume() {
    for (VX::IVxAutoStream* p : m_autos) {
      void* pBuf = nullptr;
      VxUInt32 uSize = 0;
      while (p->GetBuffer(pBuf, uSize, false) == VX_DataReady && pBuf) p->ReleaseBuffer();
    }
    for (size_t i = 0; i < m_stds.size(); ++i) {
      VX::IVxStdStream* p = m_stds[i];
      if (!p->GetFileDescriptor() || p->GetStatus() == VX_StmStatusPending) continue;
      bool bEnd = false;
      p->GetPosition(&bEnd);
      if (bEnd) p->SetPosition(0, VX_MoveBegin);
      VxUInt32 uGot = 0;
      p->Read(m_stdBuffers.data() + i * kGranularity, kGranularity, false, 50, 100.0f, uGot);
    }
  }

 private:
  bool Failed() const {
    for (VX::IVxAutoStream* p : m_autos) {
      VxUInt32 u = 0;
      if (p->QueryBufferingStatus(u) == VX_Fail) return true;
    }
    for (VX::IVxStdStream* p : m_stds)
      if (p->GetStatus() == VX_StmStatusError) return true;
    return false;
  }

  InstantHook m_hook;
  VX::IVxStreamMgr* m_pMgr = nullptr;
  std::vector<VX::IVxAutoStream*> m_autos;
  std::vector<VX::IVxStdStream*> m_stds;
  std::vector<char> m_stdBuffers;
  bool m_bReady = false;
};

void BM_SchedulerPass(benchmark::State& state) {
  const int nAuto = (int)state.range(0), nStd = (int)state.range(1);
  PassSetup setup(nAuto, nStd);
  if (!setup.Ready()) {
    state.SkipWithError("stream setup failed");
    return;
  }
  double totalSec = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    VX::StreamMgr::PerformIO();
    const auto t1 = std::chrono::steady_clock::now();
    const double sec = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(sec);
    totalSec += sec;
    setup.Consume();
  }
  const double transfers = (double)setup.Reads();
  const double passes = (double)state.iterations();
  PassStats st;
  st.passNs = passes > 0 ? totalSec * 1e9 / passes : 0;
  st.transfersPerPass = passes > 0 ? transfers / passes : 0;
  st.transfersPerSec = totalSec > 0 ? transfers / totalSec : 0;
  g_passStats[std::to_string(nAuto) + "/" + std::to_string(nStd)] = st;
  state.counters["xfer/pass"] = st.transfersPerPass;
  state.counters["xfer/s"] = st.transfersPerSec;
}

const int kAutoCounts[] = {1, 4, 16, 64, 256};
const int kStdCounts[] = {1, 4, 16};

void PassShapes(benchmark::internal::Benchmark* b) {
  for (int a : kAutoCounts)
    for (int s : kStdCounts) b->Args({a, s});
}
BENCHMARK(BM_SchedulerPass)->Apply(PassShapes)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.2);

// ---- 2. Read throughput over real files ---------------------------------------------------------

constexpr int kFiles = 64;
constexpr size_t kFileSize = 4 * 1024 * 1024;

// The files, written once in a fresh temporary folder and removed at exit.
class FileSet {
 public:
  static FileSet& Get() {
    static FileSet s_set;
    return s_set;
  }
  bool Ok() const { return m_bOk; }
  const std::string& Dir() const { return m_dir; }
  const std::string& Name(int i) const { return m_names[(size_t)i]; }
  std::string Path(int i) const { return m_dir + "/" + m_names[(size_t)i]; }
  ~FileSet() {
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  }

 private:
  FileSet() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexlo-bench-stream-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return;
    m_dir = buf.data();
    std::vector<char> data(kFileSize);
    for (int f = 0; f < kFiles; ++f) {
      for (size_t i = 0; i < kFileSize; ++i) data[i] = (char)((i * 13 + (size_t)f) & 0xFF);
      char name[32];
      std::snprintf(name, sizeof(name), "stream%02d.bin", f);
      m_names.push_back(name);
      std::ofstream out(Path(f), std::ios::binary);
      out.write(data.data(), (std::streamsize)data.size());
      out.close();
      if (!out) return;
    }
    // On disk and in the page cache, clean, before the first measurement.
    for (int f = 0; f < kFiles; ++f) {
      const int fd = open(Path(f).c_str(), O_RDONLY);
      if (fd < 0) return;
      const bool bSynced = fsync(fd) == 0;
      size_t uRead = 0;
      for (ssize_t n; (n = read(fd, data.data(), data.size())) > 0;) uRead += (size_t)n;
      close(fd);
      if (!bSynced || uRead != kFileSize) return;
    }
    m_bOk = true;
  }
  std::string m_dir;
  std::vector<std::string> m_names;
  bool m_bOk = false;
};

void SetBytes(benchmark::State& state) { state.SetBytesProcessed((int64_t)state.iterations() * kFiles * (int64_t)kFileSize); }

// Reads every file round-robin, one granularity-sized buffer per file and turn. kRotate = 1 reads
// every block into one buffer, which stays in the cache; kRotate = 4 gives each file four buffers
// of its own, used in turn, so the reads land in as much memory as the engine's streams fill
// (four buffers per stream, the device's I/O memory), the way a reader that keeps data ahead of
// its consumer must.
template <bool kPread, int kRotate = 1>
void BM_FileRead_Posix(benchmark::State& state) {
  FileSet& files = FileSet::Get();
  if (!files.Ok()) {
    state.SkipWithError("could not write the files");
    return;
  }
  std::vector<char> memory((size_t)kGranularity * (kRotate > 1 ? kFiles * kRotate : 1));
  unsigned turn[kFiles] = {};
  for (auto _ : state) {
    int fds[kFiles];
    VxUInt64 pos[kFiles] = {};
    int nOpen = 0;
    for (int f = 0; f < kFiles; ++f) {
      fds[f] = open(files.Path(f).c_str(), O_RDONLY);
      nOpen += fds[f] >= 0 ? 1 : 0;
    }
    if (nOpen != kFiles) state.SkipWithError("could not open the files");
    while (nOpen > 0) {
      for (int f = 0; f < kFiles; ++f) {
        if (fds[f] < 0) continue;
        char* buffer =
            kRotate > 1 ? memory.data() + ((size_t)f * kRotate + turn[f]++ % kRotate) * kGranularity : memory.data();
        ssize_t n;
        if (kPread) {
          n = pread(fds[f], buffer, kGranularity, (off_t)pos[f]);
        } else {
          n = lseek(fds[f], (off_t)pos[f], SEEK_SET) == (off_t)pos[f] ? read(fds[f], buffer, kGranularity) : -1;
        }
        benchmark::DoNotOptimize(buffer[0]);
        if (n > 0) pos[f] += (VxUInt64)n;
        if (n <= 0 || pos[f] >= kFileSize) {
          close(fds[f]);
          fds[f] = -1;
          --nOpen;
        }
      }
    }
  }
  SetBytes(state);
}

// The sample hook with the I/O thread's time split: the file calls (pread, as the sample hook does)
// and the completions (the stream manager's retiring of the transfer) measured around each, and
// the thread's CPU time read at the end of every batch. Used by the breakdown run only.
class TimedHook : public CVxDefaultIOHookDeferred {
 public:
  struct Times {
    double fileSec = 0, callbackSec = 0, threadCpuSec = 0;
    VxUInt64 batches = 0, transfers = 0;
  };
  Times times;
  double threadCpuAtStart = -1;

  void BatchRead(VxUInt32 in_uNum, BatchIoTransferItem* in_pItems) override {
    if (threadCpuAtStart < 0) threadCpuAtStart = ThreadCpu();
    for (VxUInt32 i = 0; i < in_uNum; ++i) {
      VxAsyncIOTransferInfo* t = in_pItems[i].pTransferInfo;
      t->pUserData = in_pItems[i].pFileDesc;
      const int fd = fileno(CVxFileHelpers::FileOf(*in_pItems[i].pFileDesc));
      const auto t0 = std::chrono::steady_clock::now();
      ssize_t n = pread(fd, t->pBuffer, t->uRequestedSize, (off_t)t->uFilePosition);
      const auto t1 = std::chrono::steady_clock::now();
      t->pCallback(t, n == (ssize_t)t->uRequestedSize ? VX_Success : VX_Fail);
      const auto t2 = std::chrono::steady_clock::now();
      times.fileSec += std::chrono::duration<double>(t1 - t0).count();
      times.callbackSec += std::chrono::duration<double>(t2 - t1).count();
    }
    ++times.batches;
    times.transfers += in_uNum;
    times.threadCpuSec = ThreadCpu() - threadCpuAtStart;
  }

 private:
  static double ThreadCpu() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
  }
};

struct EngineBreakdown {
  double wallSec = 0, clientCpuSec = 0;
  TimedHook::Times io;
};
EngineBreakdown g_breakdown;

template <class THook>
void BM_FileRead_Engine(benchmark::State& state) {
  FileSet& files = FileSet::Get();
  if (!files.Ok()) {
    state.SkipWithError("could not write the files");
    return;
  }
  VX::StreamMgr::ResetUsingIOThread();
  VxStreamMgrSettings s;
  VX::IVxStreamMgr* pMgr = VX::StreamMgr::Create(s);
  THook hook;
  VxDeviceSettings d = DeviceSettings();
  d.uIOMemorySize = kFiles * 4 * kGranularity;  // four buffers per stream
  if (!pMgr || hook.Init(d) != VX_Success || hook.AddBasePath(files.Dir().c_str()) != VX_Success) {
    state.SkipWithError("stream manager setup failed");
    if (pMgr) {
      hook.Term();
      pMgr->Destroy();
    }
    return;
  }
  // A throughput far above what the device can serve: every stream always wants more, so the
  // read-ahead is bounded by the I/O memory only.
  const VxAutoStmHeuristics h = {1.0e6f, 0, 0, 0, 50};
  bool bFailed = false;
  for (auto _ : state) {
    VX::IVxAutoStream* streams[kFiles] = {};
    bool done[kFiles] = {};
    for (int f = 0; f < kFiles; ++f) {
      if (pMgr->CreateAuto(VxFileOpenData(files.Name(f).c_str()), h, nullptr, streams[f], true, false) != VX_Success) {
        bFailed = true;
        done[f] = true;
        continue;
      }
      streams[f]->Start();
    }
    int remaining = kFiles;
    for (int f = 0; f < kFiles; ++f) remaining -= done[f] ? 1 : 0;
    VxUInt64 bytes = 0;
    // Takes the stream's next buffer, if there is one (waiting for it with in_bWait).
    auto take = [&](int f, bool in_bWait) {
      void* p = nullptr;
      VxUInt32 size = 0;
      const VXRESULT e = streams[f]->GetBuffer(p, size, in_bWait);
      if (p) {
        benchmark::DoNotOptimize(*static_cast<char*>(p));
        bytes += size;
        streams[f]->ReleaseBuffer();
      }
      if (e == VX_NoMoreData || e == VX_Fail) {
        if (e == VX_Fail) bFailed = true;
        done[f] = true;
        --remaining;
      }
      return p != nullptr;
    };
    // The client takes the streams in turn, waiting on each for its next buffer. (A client that
    // polls every stream without pause instead contends for the stream locks with the I/O
    // thread's scheduler and completions, which costs it a further 30 to 50 %.)
    while (remaining > 0)
      for (int f = 0; f < kFiles; ++f)
        if (!done[f]) take(f, true);
    for (int f = 0; f < kFiles; ++f)
      if (streams[f]) streams[f]->Destroy();
    if (bytes != (VxUInt64)kFiles * kFileSize) bFailed = true;
  }
  hook.Term();
  pMgr->Destroy();
  if constexpr (std::is_same<THook, TimedHook>::value) {
    g_breakdown.io = hook.times;
  }
  if (bFailed) state.SkipWithError("a stream failed or read short");
  SetBytes(state);
}

BENCHMARK_TEMPLATE(BM_FileRead_Engine, CVxDefaultIOHookDeferred)->Name("BM_FileRead_Engine")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_FileRead_Posix, true)->Name("BM_FileRead_Pread")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_FileRead_Posix, true, 4)
    ->Name("BM_FileRead_PreadFourBuffersPerFile")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_FileRead_Engine, TimedHook)->Name("BM_FileRead_EngineBreakdown")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_TEMPLATE(BM_FileRead_Posix, false)->Name("BM_FileRead_LseekRead")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void PrintRatios(const vxbench::TimeRecorder& in_times) {
  std::printf("\nScheduler pass over an instant hook (8 transfers in flight at most; pass time only)\n");
  std::printf("%-10s %12s %10s %12s %14s %12s\n", "auto/std", "pass us", "xfer/pass", "ns/xfer", "Mxfer/s",
              "ns/xfer vs 1/1");
  const auto base = g_passStats.find("1/1");
  const double baseNsPerXfer =
      base != g_passStats.end() && base->second.transfersPerPass > 0 ? base->second.passNs / base->second.transfersPerPass : 0;
  for (int a : kAutoCounts) {
    for (int s : kStdCounts) {
      const std::string key = std::to_string(a) + "/" + std::to_string(s);
      auto it = g_passStats.find(key);
      if (it == g_passStats.end()) continue;
      const PassStats& st = it->second;
      const double nsPerXfer = st.transfersPerPass > 0 ? st.passNs / st.transfersPerPass : 0;
      std::printf("%-10s %12.2f %10.2f %12.0f %14.3f %12.2f\n", key.c_str(), st.passNs / 1000.0, st.transfersPerPass,
                  nsPerXfer, st.transfersPerSec / 1e6, baseNsPerXfer > 0 ? nsPerXfer / baseNsPerXfer : 0.0);
    }
  }
  std::printf("\nRead of %d files x %zu MB, engine time / reference time (< 1 means the engine is faster)\n", kFiles,
              kFileSize >> 20);
  std::printf("%-24s %10.2f\n", "vs pread", in_times.Ratio("BM_FileRead_Engine", "BM_FileRead_Pread"));
  std::printf("%-24s %10.2f  (pread into four buffers per file, as much memory as the streams fill)\n",
              "vs pread, 4 buffers", in_times.Ratio("BM_FileRead_Engine", "BM_FileRead_PreadFourBuffersPerFile"));
  std::printf("%-24s %10.2f\n", "vs lseek+read", in_times.Ratio("BM_FileRead_Engine", "BM_FileRead_LseekRead"));
  std::printf("%-24s %10.2f\n", "lseek+read vs pread", in_times.Ratio("BM_FileRead_LseekRead", "BM_FileRead_Pread"));
  const TimedHook::Times& io = g_breakdown.io;
  const double wallMs = in_times.Time("BM_FileRead_EngineBreakdown/iterations:4");
  if (io.transfers && wallMs > 0) {
    const double iters = (double)io.transfers / ((double)kFiles * (double)(kFileSize / kGranularity));
    const double perIter = 1e3 / (iters > 0 ? iters : 1);  // seconds of the whole run to ms per read of all files
    std::printf("\nBreakdown of one engine read of all files (I/O thread), ms: wall %.1f, thread CPU %.1f, "
                "pread %.1f, completions %.1f, rest of the passes %.1f; %.1f transfers per batch\n",
                wallMs, io.threadCpuSec * perIter, io.fileSec * perIter, io.callbackSec * perIter,
                (io.threadCpuSec - io.fileSec - io.callbackSec) * perIter, (double)io.transfers / (double)io.batches);
  }
}

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, PrintRatios);
}
