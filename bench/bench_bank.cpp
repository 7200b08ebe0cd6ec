// Bank load throughput, against a plain read of the same file in the same run.
//
// Banks of 1, 100 and 10,000 hierarchy objects (events, each with one action, half of them with a
// 2 KB media of their own) are written by the bank writer to a temporary folder. Three timings
// per size, each of one whole bank:
//   BM_PlainRead/N   fopen + fread of the file into memory + fclose (the reference)
//   BM_LoadMemory/N  the bank manager's load from a block of memory (a copy load), the block
//                    already in memory: parsing, media registration, object creation
//   BM_LoadHook/N    the same load from the file, by name, through the stream manager and the
//                    sample POSIX hook on the device's I/O thread
// Only the load is timed (manual time); the unload that follows each load is not. Counters give
// MB/s and objects per second. After the table: each load against the plain read, and the cost of
// one object at 100 and at 10,000 objects (it should not grow: the load is linear).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bank/VxBankMgr.h"
#include "bench/support/BenchRatios.h"
#include "samples/VxDefaultIOHookDeferred.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/VxStreamMgr.h"
#include "tests/support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"

namespace {

const int kSizes[] = {1, 100, 10000};

std::string BankName(int in_n) { return "Bench" + std::to_string(in_n) + ".bnk"; }
VxUInt32 BankID(int in_n) { return 1000u + (VxUInt32)in_n; }

vxbank::Bytes MakeBank(int in_n) {
  vxbank::BankWriter w(BankID(in_n));
  const int nEvents = in_n > 1 ? in_n / 2 : 1;
  for (int i = 0; i < nEvents; ++i) {
    if (i % 2 == 0) w.Media(5000 + (VxUInt32)i, vxbank::Bytes(2048, (VxUInt8)i));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(100000 + (VxUInt32)i, 0x0102, 0));
    if (w.NumRecords() < (VxUInt32)in_n) w.Record(vxbank::Hirc_Event, vxbank::EventRecord(200000 + (VxUInt32)i, {100000 + (VxUInt32)i}));
  }
  return w.Build();
}

// The engine, the stream manager and its POSIX device, and the bank files, for the whole run.
struct World {
  World() {
    dir = std::filesystem::temp_directory_path() / ("vexlo-bench-bank-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int n : kSizes) {
      banks.push_back(MakeBank(n));
      std::ofstream f(dir / BankName(n), std::ios::binary);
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
  const vxbank::Bytes& Bank(int in_n) {
    for (size_t i = 0; i < 3; ++i)
      if (kSizes[i] == in_n) return banks[i];
    return banks[0];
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

void Count(benchmark::State& state, int in_n) {
  const size_t bytes = TheWorld().Bank(in_n).size();
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
  state.SetItemsProcessed((int64_t)state.iterations() * in_n);
}

void BM_PlainRead(benchmark::State& state) {
  const int n = (int)state.range(0);
  World& w = TheWorld();
  const std::string path = (w.dir / BankName(n)).string();
  std::vector<VxUInt8> buf(w.Bank(n).size());
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path.c_str(), "rb");
    const size_t got = std::fread(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(got);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  Count(state, n);
}

template <bool kFromFile>
void BM_Load(benchmark::State& state) {
  const int n = (int)state.range(0);
  World& w = TheWorld();
  const std::string name = BankName(n);
  VxBankLoadSource src;
  src.bankID = BankID(n);
  if (kFromFile) {
    src.pszFileName = name.c_str();
  } else {
    src.pMemory = w.Bank(n).data();
    src.uMemorySize = (VxUInt32)w.Bank(n).size();
    src.eFlag = VxBankLoadSource::MemoryCopy;
  }
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const VXRESULT eRes = g_pBankManager->LoadAndRegisterBank(src);
    const auto t1 = std::chrono::steady_clock::now();
    if (eRes != VX_Success) {
      state.SkipWithError("load failed");
      break;
    }
    g_pBankManager->UnloadBankNow(src.Key());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  Count(state, n);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
}

BENCHMARK(BM_PlainRead)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK_TEMPLATE(BM_Load, false)->Name("BM_LoadMemory")->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK_TEMPLATE(BM_Load, true)->Name("BM_LoadHook")->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.3);

void PrintRatios(const vxbench::TimeRecorder& in_times) {
  std::printf("\nLoad time / plain read of the same file (goal: parsing adds at most 1.5x the read)\n");
  std::printf("%-10s %14s %14s\n", "objects", "from memory", "through hook");
  for (int n : kSizes) {
    const std::string arg = "/" + std::to_string(n) + "/manual_time";
    std::printf("%-10d %14.2f %14.2f\n", n, in_times.Ratio("BM_LoadMemory" + arg, "BM_PlainRead" + arg),
                in_times.Ratio("BM_LoadHook" + arg, "BM_PlainRead" + arg));
  }
  std::printf("\nCost of one object (us), from the growth over the 1-object bank\n");
  const double t1 = in_times.Time("BM_LoadMemory/1/manual_time");
  const double t100 = in_times.Time("BM_LoadMemory/100/manual_time");
  const double t10k = in_times.Time("BM_LoadMemory/10000/manual_time");
  const double per100 = (t100 - t1) / 99.0, per10k = (t10k - t1) / 9999.0;
  std::printf("%-24s %10.3f\n%-24s %10.3f\n%-24s %10.2f\n", "at 100 objects", per100, "at 10,000 objects", per10k,
              "ratio (1.0 = linear)", per100 > 0 ? per10k / per100 : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  const int r = vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& t) {
    PrintRatios(t);
    delete &TheWorld();
  });
  return r;
}
