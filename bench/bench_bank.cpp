// Bank load throughput, against a plain read of the same file, in rounds that alternate the two.
//
// Banks are written by the bank writer to a temporary folder:
//   1, 100, 10,000   hierarchy objects: events, each with one action, and for every other event a
//                    2 KB media of its own (the bank of 10,000 objects holds 5 MB of media)
//   10000h           the same 10,000 records without media: the hierarchy alone
//   10000mix         10,000 objects as content comes: sounds (each with its 2 KB media), random
//                    containers over them, play actions and events
// One benchmark per bank, each iteration one round of four timings, their order turned every
// round (read, load, hook, data; load, hook, data, read; ...):
//   read   fopen + fread of the file into a buffer + fclose, thread CPU time (the reference)
//   load   the bank manager's load from a block of memory (a copy load), thread CPU time: parsing,
//          the data block's copy, media registration, object creation
//   hook   the same load from the file, by name, through the stream manager and the sample POSIX
//          hook (the reads run on the device's I/O thread): wall time, against the read's
//   data   what the load's data block costs by itself: a block of the bank's data size from the
//          memory manager as the load takes it, the bank's bytes copied in, the block freed;
//          thread CPU time. A fresh block is new pages, which the system zeroes at first touch;
//          the read's buffer is the same one every round.
// The unload after each load is not timed. The benchmark's own time is the load's. After the
// table: the median over rounds of load / read and hook / read, and the cost of one object, with
// and without the data block's.
//
// The memory manager runs over the engine's default allocator, as the game's does
// (--crt-allocator: over the C library's).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bank/VxBankMgr.h"
#include "bank/VxMediaTable.h"
#include "bench/support/BenchRatios.h"
#include "samples/VxDefaultIOHookDeferred.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/VxStreamMgr.h"
#include "tests/support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"

namespace {

enum BankKind { Events, EventsNoMedia, Mixed };
struct BankRecipe {
  const char* name;
  int objects;
  BankKind kind;
};
const BankRecipe kBanks[] = {{"1", 1, Events},
                           {"100", 100, Events},
                           {"10000", 10000, Events},
                           {"10000h", 10000, EventsNoMedia},
                           {"10000mix", 10000, Mixed}};
constexpr int kNumBanks = sizeof(kBanks) / sizeof(kBanks[0]);

std::string BankFile(int in_i) { return std::string("Bench") + kBanks[in_i].name + ".bnk"; }
VxUInt32 BankID(int in_i) { return 1000u + (VxUInt32)in_i; }

vxbank::Bytes MakeEventsBank(int in_i) {
  const int n = kBanks[in_i].objects;
  vxbank::BankWriter w(BankID(in_i));
  const int nEvents = n > 1 ? n / 2 : 1;
  for (int i = 0; i < nEvents; ++i) {
    if (i % 2 == 0 && kBanks[in_i].kind == Events) w.Media(5000 + (VxUInt32)i, vxbank::Bytes(2048, (VxUInt8)i));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(100000 + (VxUInt32)i, 0x0102, 0));
    if (w.NumRecords() < (VxUInt32)n) w.Record(vxbank::Hirc_Event, vxbank::EventRecord(200000 + (VxUInt32)i, {100000 + (VxUInt32)i}));
  }
  return w.Build();
}

// Groups of eight sounds under one random container, each sound with a play action and an event;
// the container gets an action and an event of its own. 10,000 objects: 400 groups of 25.
vxbank::Bytes MakeMixedBank(int in_i) {
  vxbank::BankWriter w(BankID(in_i));
  const VxUInt32 uGroups = (VxUInt32)kBanks[in_i].objects / 25;
  for (VxUInt32 g = 0; g < uGroups; ++g) {
    std::vector<VxUInt32> playlist;
    for (VxUInt32 s = 0; s < 8; ++s) {
      const VxUInt32 id = 300000 + g * 8 + s;
      vxbank::SourceRecord src;
      src.sourceID = 600000 + g * 8 + s;
      src.inMemorySize = 2048;
      w.Media(src.sourceID, vxbank::Bytes(2048, (VxUInt8)s));
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(id, src));
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(400000 + g * 8 + s, 0x0403, id));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(500000 + g * 8 + s, {400000 + g * 8 + s}));
      playlist.push_back(id);
    }
    w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecord(700000 + g, playlist));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(800000 + g, 0x0403, 700000 + g));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(900000 + g, {800000 + g}));
  }
  return w.Build();
}

double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}
double WallSeconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double Median(std::vector<double> in_v) {
  if (in_v.empty()) return 0.0;
  std::sort(in_v.begin(), in_v.end());
  const size_t n = in_v.size();
  return n % 2 ? in_v[n / 2] : 0.5 * (in_v[n / 2 - 1] + in_v[n / 2]);
}

// The engine, the stream manager and its POSIX device, and the bank files, for the whole run.
struct World {
  World() {
    dir = std::filesystem::temp_directory_path() / ("vexlo-bench-bank-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int i = 0; i < kNumBanks; ++i) {
      banks.push_back(kBanks[i].kind == Mixed ? MakeMixedBank(i) : MakeEventsBank(i));
      std::ofstream f(dir / BankFile(i), std::ios::binary);
      f.write(reinterpret_cast<const char*>(banks.back().data()), (std::streamsize)banks.back().size());
    }
    VxStreamMgrSettings s;
    stm = VX::StreamMgr::Create(s);
    if (!stm || hook.Init(vxtest::OrdinaryPriorityDeviceSettings()) != VX_Success) std::abort();
    hook.AddBasePath(dir.string().c_str());
    VX::SoundEngine::GetDefaultInitSettings(settings);
    settings.bUseAudioThread = false;
    settings.bUseBankMgrThread = false;
    if (VX::SoundEngine::Init(&settings, nullptr) != VX_Success) std::abort();
  }
  ~World() {
    VX::SoundEngine::Term();
    hook.Term();
    stm->Destroy();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::vector<vxbank::Bytes> banks;
  VX::IVxStreamMgr* stm = nullptr;
  CVxDefaultIOHookDeferred hook;
  VxInitSettings settings;
};

World& TheWorld() {
  static World* s_pWorld = new World();
  return *s_pWorld;
}

// Each bank's rounds: thread CPU time of read, load and data block, wall time of read and hook load.
struct Rounds {
  std::vector<double> read, load, readWall, hook, data;
};

// The size of the bank's data chunk (0 when it has none): chunks follow each other as a 4-byte tag
// and a 4-byte size.
size_t DataChunkSize(const vxbank::Bytes& in_bank) {
  for (size_t at = 0; at + 8 <= in_bank.size();) {
    VxUInt32 size = 0;
    std::memcpy(&size, in_bank.data() + at + 4, 4);
    if (std::memcmp(in_bank.data() + at, "DATA", 4) == 0) return size;
    at += 8 + (size_t)size;
  }
  return 0;
}

// The data block's own cost, as the load meets it: allocated for overwriting, filled, freed.
double TimedDataBlock(const vxbank::Bytes& in_bank, size_t in_uSize) {
  const double t0 = ThreadSeconds();
  if (in_uSize) {
    void* p = VxAllocAlignedToOverwrite(kVxMemID_BankData, in_uSize, 16);
    if (!p) std::abort();
    std::memcpy(p, in_bank.data(), in_uSize < in_bank.size() ? in_uSize : in_bank.size());
    benchmark::DoNotOptimize(p);
    VxFree(kVxMemID_BankData, p);
  }
  return ThreadSeconds() - t0;
}
std::map<int, Rounds> g_rounds;

// One load on the given clock and the unload after it (not timed); false when the load failed.
bool TimedLoad(const VxBankLoadSource& in_src, double (*in_clock)(), double& out_seconds) {
  const double t0 = in_clock();
  const VXRESULT eRes = g_pBankManager->LoadAndRegisterBank(in_src);
  out_seconds = in_clock() - t0;
  if (eRes != VX_Success) return false;
  g_pBankManager->UnloadBankNow(in_src.Key());
  return true;
}

void BM_Bank(benchmark::State& state) {
  const int b = (int)state.range(0);
  World& w = TheWorld();
  const std::string path = (w.dir / BankFile(b)).string();
  const std::string file = BankFile(b);
  const vxbank::Bytes& bytes = w.banks[(size_t)b];
  std::vector<VxUInt8> buf(bytes.size());
  VxBankLoadSource mem;
  mem.bankID = BankID(b);
  mem.pMemory = bytes.data();
  mem.uMemorySize = (VxUInt32)bytes.size();
  mem.eFlag = VxBankLoadSource::MemoryCopy;
  VxBankLoadSource byName;
  byName.bankID = BankID(b);
  byName.pszFileName = file.c_str();
  const size_t uDataSize = DataChunkSize(bytes);
  Rounds& r = g_rounds[b];
  r = Rounds();
  int round = 0;
  for (auto _ : state) {
    double tRead = 0, tReadWall = 0, tLoad = 0, tHook = 0, tData = 0;
    bool bOk = true;
    for (int step = 0; step < 4; ++step) {
      switch ((step + round) % 4) {
        case 0: {
          const double w0 = WallSeconds(), c0 = ThreadSeconds();
          FILE* f = std::fopen(path.c_str(), "rb");
          const size_t got = f ? std::fread(buf.data(), 1, buf.size(), f) : 0;
          if (f) std::fclose(f);
          tRead = ThreadSeconds() - c0;
          tReadWall = WallSeconds() - w0;
          benchmark::DoNotOptimize(got);
          bOk = bOk && got == buf.size();
          break;
        }
        case 1:
          bOk = TimedLoad(mem, ThreadSeconds, tLoad) && bOk;
          break;
        case 2:
          tData = TimedDataBlock(bytes, uDataSize);
          break;
        default:
          bOk = TimedLoad(byName, WallSeconds, tHook) && bOk;
          break;
      }
    }
    if (!bOk) {
      state.SkipWithError("read or load failed");
      break;
    }
    ++round;
    r.read.push_back(tRead);
    r.load.push_back(tLoad);
    r.readWall.push_back(tReadWall);
    r.hook.push_back(tHook);
    r.data.push_back(tData);
    state.SetIterationTime(tLoad);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
  state.SetItemsProcessed((int64_t)state.iterations() * kBanks[b].objects);
}

BENCHMARK(BM_Bank)->DenseRange(0, kNumBanks - 1)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// Median over rounds of a / b.
double MedianRatio(const std::vector<double>& in_a, const std::vector<double>& in_b) {
  std::vector<double> q;
  for (size_t i = 0; i < in_a.size() && i < in_b.size(); ++i)
    if (in_b[i] > 0) q.push_back(in_a[i] / in_b[i]);
  return Median(q);
}

void PrintRatios(const vxbench::TimeRecorder&) {
  std::printf("\nMedian over rounds (BM_Bank/<row>): load / read on thread CPU time, hook load / read on wall time\n");
  std::printf("%-4s %-10s %8s %12s %12s %12s %12s %12s\n", "row", "bank", "rounds", "read (us)", "load (us)", "data (us)",
              "load/read", "hook/read");
  for (int b = 0; b < kNumBanks; ++b) {
    const Rounds& r = g_rounds[b];
    std::printf("%-4d %-10s %8zu %12.1f %12.1f %12.1f %12.2f %12.2f\n", b, kBanks[b].name, r.load.size(),
                1e6 * Median(r.read), 1e6 * Median(r.load), 1e6 * Median(r.data), MedianRatio(r.load, r.read),
                MedianRatio(r.hook, r.readWall));
  }
  // The load less its data block, round by round (the two were timed in the same round).
  auto withoutData = [](int in_b) {
    const Rounds& r = g_rounds[in_b];
    std::vector<double> v;
    for (size_t i = 0; i < r.load.size() && i < r.data.size(); ++i) v.push_back(r.load[i] - r.data[i]);
    return Median(v);
  };
  const double t1 = Median(g_rounds[0].load), t1h = withoutData(0);
  std::printf("\nCost of one object (us, thread CPU time; goal <= 0.1), from the growth over the 1-object bank;\n"
              "beside it the same without the data block's allocation, copy and release\n");
  std::printf("%-40s %8s %12s\n", "bank", "load", "w/o data");
  for (int b = 1; b < kNumBanks; ++b) {
    const double n = (double)(kBanks[b].objects - 1);
    std::printf("%-40s %8.3f %12.3f\n",
                (std::string(kBanks[b].name) + " objects (" +
                 std::to_string((size_t)TheWorld().banks[(size_t)b].size() >> 10) + " KB)")
                    .c_str(),
                1e6 * (Median(g_rounds[b].load) - t1) / n, 1e6 * (withoutData(b) - t1h) / n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool bCrt = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--crt-allocator") == 0) {
      bCrt = true;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  }
  VxMemSettings mem;
  VX::MemoryMgr::GetDefaultSettings(mem);
  if (bCrt) VX::MemoryMgr::GetCrtHooks(mem);
  if (VX::MemoryMgr::Init(&mem) != VX_Success) return 1;
  vxbench::TimeRecorder recorder;
  const int r = vxbench::RunWithRatios(
      argc, argv, recorder,
      [](const vxbench::TimeRecorder& t) {
        PrintRatios(t);
        delete &TheWorld();
      },
      false);
  VX::MemoryMgr::Term();
  return r;
}
