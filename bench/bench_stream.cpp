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
//    (the memory the streams fill), with lseek+read (two calls per block), and with pread of four
//    neighbouring blocks at once into the same four buffers (the engine's own read shape, the
//    floor of what the engine can reach without its scheduling). Every variant
//    opens and closes the files inside the timed region. The files are written to disk (fsync)
//    and read once before any measurement, so that every variant finds them clean in the page
//    cache, and no write-back runs during the first one: the figures are the cost of the software
//    path, not of the disk. The engine and each reference read in pairs of rounds, alternated
//    (each comes first in half the pairs), and the medians of the per-pair ratios are printed: of
//    the wall time, of the engine's I/O-thread CPU time against the reference thread's (the cost of
//    the reads on the thread that makes them, which the machine's load moves least), and of the
//    engine's I/O and client threads together (the client waits for every buffer, so its time is
//    mostly waiting; a game's audio thread takes its buffers without waiting).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// ---- Rounds: one read of every file by one reader, with its times ------------------------------

double ClockSec(clockid_t in_clock) {
  timespec ts;
  clock_gettime(in_clock, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

struct RoundTimes {
  double wallSec = 0;
  double cpuSec = 0;       // the reference's thread; the engine's I/O thread
  double clientCpuSec = 0;  // the engine's client thread (0 for the references)
};

// Reads every file round-robin, one granularity-sized buffer per file and turn. kRotate = 1 reads
// every block into one buffer, which stays in the cache; kRotate = 4 gives each file four buffers
// of its own, used in turn, so the reads land in as much memory as the engine's streams fill
// (four buffers per stream, the device's I/O memory), the way a reader that keeps data ahead of
// its consumer must. Opens and closes the files inside the round.
// kBlocks > 1 reads that many neighbouring buffers of a file in one call (the engine's reads of
// neighbouring blocks), in turn over its kRotate buffers.
template <bool kPread, int kRotate, int kBlocks = 1>
class PosixReader {
 public:
  PosixReader() : m_memory((size_t)kGranularity * (kRotate > 1 ? kFiles * kRotate : 1)) {}
  bool Round(RoundTimes& out_times) {
    FileSet& files = FileSet::Get();
    const double cpu0 = ClockSec(CLOCK_THREAD_CPUTIME_ID), wall0 = ClockSec(CLOCK_MONOTONIC);
    int fds[kFiles];
    VxUInt64 pos[kFiles] = {};
    int nOpen = 0;
    for (int f = 0; f < kFiles; ++f) {
      fds[f] = open(files.Path(f).c_str(), O_RDONLY);
      nOpen += fds[f] >= 0 ? 1 : 0;
    }
    bool bOk = nOpen == kFiles;
    VxUInt64 total = 0;
    while (nOpen > 0) {
      for (int f = 0; f < kFiles; ++f) {
        if (fds[f] < 0) continue;
        char* buffer = kRotate > 1 ? m_memory.data() + ((size_t)f * kRotate + (m_turn[f]++ % (kRotate / kBlocks)) * kBlocks) *
                                                            kGranularity
                                   : m_memory.data();
        const size_t uSize = (size_t)kGranularity * kBlocks;
        ssize_t n;
        if (kPread) {
          n = pread(fds[f], buffer, uSize, (off_t)pos[f]);
        } else {
          n = lseek(fds[f], (off_t)pos[f], SEEK_SET) == (off_t)pos[f] ? read(fds[f], buffer, uSize) : -1;
        }
        benchmark::DoNotOptimize(buffer[0]);
        if (n > 0) {
          pos[f] += (VxUInt64)n;
          total += (VxUInt64)n;
        }
        if (n <= 0 || pos[f] >= kFileSize) {
          close(fds[f]);
          fds[f] = -1;
          --nOpen;
        }
      }
    }
    out_times.wallSec = ClockSec(CLOCK_MONOTONIC) - wall0;
    out_times.cpuSec = ClockSec(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    return bOk && total == (VxUInt64)kFiles * kFileSize;
  }

 private:
  std::vector<char> m_memory;
  unsigned m_turn[kFiles] = {};
};

// The sample hook, which also learns the CPU clock of the thread that calls it (the device's I/O
// thread) at its first open, so that a round can read that thread's time from the client.
class ClockedHook : public CVxDefaultIOHookDeferred {
 public:
  void BatchOpen(VxUInt32 in_uNum, VxAsyncFileOpenData** in_ppItems) override {
    if (!m_bClockKnown.load(std::memory_order_acquire) && pthread_getcpuclockid(pthread_self(), &m_clock) == 0)
      m_bClockKnown.store(true, std::memory_order_release);
    CVxDefaultIOHookDeferred::BatchOpen(in_uNum, in_ppItems);
  }
  bool ClockKnown() const { return m_bClockKnown.load(std::memory_order_acquire); }
  clockid_t Clock() const { return m_clock; }

 private:
  std::atomic<bool> m_bClockKnown{false};
  clockid_t m_clock{};
};

// 64 automatic streams read the 64 files to their end through the sample POSIX hook (one pread
// per transfer, into the device's I/O memory) and the device's I/O thread, while the calling
// thread, the client, takes the streams in turn, waiting on each for its next buffer, and
// releases every buffer. (A client that polls every stream without pause instead contends for
// the stream locks with the I/O thread's scheduler and completions.) One manager and device for
// every round; the streams are created and destroyed inside the round.
template <class THook>
class EngineReader {
 public:
  EngineReader() {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    m_pMgr = VX::StreamMgr::Create(s);
    VxDeviceSettings d = DeviceSettings();
    d.uIOMemorySize = kFiles * 4 * kGranularity;  // four buffers per stream
    m_fTargetBufferMs = d.fTargetAutoStmBufferLength;
    m_bOk = m_pMgr && m_hook.Init(d) == VX_Success && m_hook.AddBasePath(FileSet::Get().Dir().c_str()) == VX_Success;
  }
  ~EngineReader() {
    if (!m_pMgr) return;
    m_hook.Term();
    m_pMgr->Destroy();
  }
  bool Ok() const { return m_bOk; }
  THook& Hook() { return m_hook; }

  bool Round(RoundTimes& out_times) {
    if (!m_bOk) return false;
    const bool bIoClock = IoClockKnown();
    const double cpu0 = ClockSec(CLOCK_THREAD_CPUTIME_ID), wall0 = ClockSec(CLOCK_MONOTONIC);
    const double io0 = bIoClock ? ClockSec(IoClock()) : 0;
    // Each stream asks for four buffers of read-ahead (its share of the I/O memory), as a media's
    // byte rate would. (With a throughput far above what the device serves, the first stream
    // opened takes the whole I/O memory before the others open, and the client, waiting on the
    // second, waits for ever: nothing is released while it waits.)
    const VxAutoStmHeuristics h = {4.0f * kGranularity / m_fTargetBufferMs, 0, 0, 0, 50};
    FileSet& files = FileSet::Get();
    bool bFailed = false;
    VX::IVxAutoStream* streams[kFiles] = {};
    bool done[kFiles] = {};
    int remaining = kFiles;
    for (int f = 0; f < kFiles; ++f) {
      if (m_pMgr->CreateAuto(VxFileOpenData(files.Name(f).c_str()), h, nullptr, streams[f], true, false) != VX_Success) {
        bFailed = true;
        done[f] = true;
        --remaining;
        continue;
      }
      streams[f]->Start();
    }
    VxUInt64 bytes = 0;
    while (remaining > 0) {
      for (int f = 0; f < kFiles; ++f) {
        if (done[f]) continue;
        void* p = nullptr;
        VxUInt32 size = 0;
        const VXRESULT e = streams[f]->GetBuffer(p, size, true);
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
      }
    }
    for (int f = 0; f < kFiles; ++f)
      if (streams[f]) streams[f]->Destroy();
    out_times.wallSec = ClockSec(CLOCK_MONOTONIC) - wall0;
    out_times.clientCpuSec = ClockSec(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    out_times.cpuSec = bIoClock ? ClockSec(IoClock()) - io0 : 0;
    return !bFailed && bytes == (VxUInt64)kFiles * kFileSize;
  }

 private:
  bool IoClockKnown() const {
    if constexpr (std::is_base_of<ClockedHook, THook>::value) return m_hook.ClockKnown();
    return false;
  }
  clockid_t IoClock() const {
    if constexpr (std::is_base_of<ClockedHook, THook>::value) return m_hook.Clock();
    return CLOCK_THREAD_CPUTIME_ID;
  }

  VX::IVxStreamMgr* m_pMgr = nullptr;
  THook m_hook;
  VxReal32 m_fTargetBufferMs = 380.0f;
  bool m_bOk = false;
};

double Median(std::vector<double> in_v) {
  if (in_v.empty()) return 0;
  std::sort(in_v.begin(), in_v.end());
  const size_t n = in_v.size();
  return n % 2 ? in_v[n / 2] : 0.5 * (in_v[n / 2 - 1] + in_v[n / 2]);
}

// The per-round ratios of one pairing, engine / reference.
struct PairedRatios {
  std::vector<double> wall, ioCpu, allCpu, ioCpuMs, refCpuMs, clientCpuMs;
};
std::map<std::string, PairedRatios> g_paired;  // by reference name

// Rounds of the engine and of one reference, alternated (engine, reference, reference, engine, ...:
// each comes first in half the pairs), one pair per iteration. The files are in the page cache, so
// the figures are the cost of the software path, not of the disk. Reported per pair: the wall
// time, the engine's I/O-thread CPU time against the reference thread's CPU time (the reads' own
// cost, which the machine's load moves least), and the engine's I/O and client threads together.
template <class TRef>
void BM_FileReadPaired(benchmark::State& state, const char* in_pszRef) {
  if (!FileSet::Get().Ok()) {
    state.SkipWithError("could not write the files");
    return;
  }
  EngineReader<ClockedHook> engine;
  TRef ref;
  RoundTimes warm;
  if (!engine.Ok() || !engine.Round(warm) || !ref.Round(warm)) {  // also learns the I/O thread's clock
    state.SkipWithError("stream manager setup failed");
    return;
  }
  PairedRatios& out = g_paired[in_pszRef];
  out = PairedRatios();
  bool bEngineFirst = true;
  for (auto _ : state) {
    RoundTimes e, r;
    bool bOk = bEngineFirst ? engine.Round(e) && ref.Round(r) : ref.Round(r) && engine.Round(e);
    bEngineFirst = !bEngineFirst;
    if (!bOk || r.cpuSec <= 0 || r.wallSec <= 0) {
      state.SkipWithError("a round failed or read short");
      return;
    }
    out.wall.push_back(e.wallSec / r.wallSec);
    out.ioCpu.push_back(e.cpuSec / r.cpuSec);
    out.allCpu.push_back((e.cpuSec + e.clientCpuSec) / r.cpuSec);
    out.ioCpuMs.push_back(e.cpuSec * 1e3);
    out.clientCpuMs.push_back(e.clientCpuSec * 1e3);
    out.refCpuMs.push_back(r.cpuSec * 1e3);
  }
  state.counters["wall"] = Median(out.wall);
  state.counters["io_cpu"] = Median(out.ioCpu);
}
using PreadOneBuffer = PosixReader<true, 1>;
using PreadFourBuffers = PosixReader<true, 4>;
using LseekRead = PosixReader<false, 1>;
using PreadFourBlocks = PosixReader<true, 4, 4>;
void BM_FileRead_EngineVsPread(benchmark::State& state) { BM_FileReadPaired<PreadOneBuffer>(state, "pread"); }
void BM_FileRead_EngineVsPreadFourBuffers(benchmark::State& state) {
  BM_FileReadPaired<PreadFourBuffers>(state, "pread, 4 buffers");
}
void BM_FileRead_EngineVsLseekRead(benchmark::State& state) { BM_FileReadPaired<LseekRead>(state, "lseek+read"); }
void BM_FileRead_EngineVsPreadFourBlocks(benchmark::State& state) {
  BM_FileReadPaired<PreadFourBlocks>(state, "pread 4 blocks");
}
BENCHMARK(BM_FileRead_EngineVsPread)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRead_EngineVsPreadFourBuffers)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRead_EngineVsLseekRead)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRead_EngineVsPreadFourBlocks)->Iterations(15)->Unit(benchmark::kMillisecond);

void PrintRatios(const vxbench::TimeRecorder&) {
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
  std::printf("\nRead of %d files x %zu MB, engine / reference, medians of per-pair ratios (< 1: the engine is "
              "faster)\n",
              kFiles, kFileSize >> 20);
  std::printf("%-20s %8s %10s %14s %12s %12s %12s\n", "reference", "wall", "I/O CPU", "I/O+client CPU", "I/O ms",
              "client ms", "ref ms");
  for (const char* name : {"pread", "pread, 4 buffers", "lseek+read", "pread 4 blocks"}) {
    auto it = g_paired.find(name);
    if (it == g_paired.end() || it->second.wall.empty()) continue;
    const PairedRatios& p = it->second;
    std::printf("%-20s %8.2f %10.2f %14.2f %12.1f %12.1f %12.1f\n", name, Median(p.wall), Median(p.ioCpu),
                Median(p.allCpu), Median(p.ioCpuMs), Median(p.clientCpuMs), Median(p.refCpuMs));
  }
  std::printf("(wall: time to read every file; I/O CPU: the engine's I/O thread against the reference's one thread; "
              "I/O+client adds the client thread, which waits for each buffer)\n");
}

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, PrintRatios);
}
