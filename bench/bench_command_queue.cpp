// Command-queue throughput: 1, 4 and 8 writer threads write event-sized records (52 bytes, header
// included) while one thread drains, against moodycamel's ConcurrentQueue in the same run.
//
// Engine side: the real writer protocol of the sound engine (CVxAudioMgr::ReserveQueue and
// FinishQueueWrite on the 256 KiB default queue), with the engine started without an audio thread
// so that the draining thread is the one that renders: it calls VX::SoundEngine::RenderAudio in a
// loop (close the batch, run one pass that drains it). A full queue makes the writer drain it
// under the global lock, as in the engine. Records are written as cancelled records so that the
// reader skips them: the bench measures the queue, not the handlers.
// Reference side: the same records copied into a ConcurrentQueue bounded to the same number of
// records (try_enqueue; a writer that finds it full backs off), drained by one thread with bulk
// dequeues. ConcurrentQueue keeps an order per writer only; the second reference keeps one order
// across all writers, as the engine does: a bounded Vyukov-style queue (bench/support/
// BenchOrderedQueue.h) of 64-byte cells, as many bytes as the engine's queue, drained in bulk by
// one thread. Ratios (engine time / reference time, lower is better) are printed after the table:
// the table's, and the median over paired rounds (engine and reference runs alternated, wall
// time of the whole transfer, so that both sides meet the same machine load).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <concurrentqueue/concurrentqueue.h>

#include "bench/support/BenchOrderedQueue.h"
#include "bench/support/BenchPairedRounds.h"
#include "bench/support/BenchRatios.h"
#include "tests/support/NullStreamMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "stream/IVxStreamMgr.h"

namespace {

constexpr VxUInt32 kQueueSize = 262144;  // the engine's default command queue
constexpr VxUInt32 kRecordSize = VxQueuedMsg::Sizeof_Event();
constexpr VxUInt32 kRecords = 1 << 17;  // per run, spread over the writers

struct EventSizedRecord {
  VxUInt8 bytes[kRecordSize];
};

using vxtest::NullStreamMgr;  // the engine needs a stream manager to start; this one only exists

NullStreamMgr* g_pStreamMgr = nullptr;

void QuietLocalOutput(VX::Monitor::ErrorCode, const char*, VX::Monitor::ErrorLevel, VxPlayingID, VxGameObjectID) {}

bool EnsureEngine() {
  if (VX::SoundEngine::IsInitialized()) return true;
  if (!g_pStreamMgr) g_pStreamMgr = new NullStreamMgr();
  VxInitSettings s;
  VX::SoundEngine::GetDefaultInitSettings(s);
  s.uCommandQueueSize = kQueueSize;
  s.bUseAudioThread = false;  // the draining thread renders
  s.bUseBankMgrThread = false;
  if (VX::SoundEngine::Init(&s, nullptr) != VX_Success) return false;
  // Queue-full reports (code 63) still go to the monitor; only their printing is silenced.
  VxMonitor::SetLocalOutput(VX::Monitor::ErrorLevel_All, &QuietLocalOutput);
  return true;
}

void StopEngine() {
  VX::SoundEngine::Term();
  delete g_pStreamMgr;
  g_pStreamMgr = nullptr;
}

inline void Backoff(int& io_misses) {
  if (++io_misses > 64) {
    std::this_thread::yield();
    io_misses = 0;
  }
}

EventSizedRecord MakeRecord(VxUInt32 in_uWriter, VxUInt32 in_uIndex) {
  EventSizedRecord r;
  std::memset(r.bytes, 0, sizeof(r.bytes));
  std::memcpy(r.bytes + 4, &in_uWriter, 4);
  std::memcpy(r.bytes + 8, &in_uIndex, 4);
  return r;
}

double WallSeconds(void (*in_run)(int), int in_writers) {
  const double t0 = vxbench::NowSeconds(CLOCK_MONOTONIC);
  in_run(in_writers);
  return vxbench::NowSeconds(CLOCK_MONOTONIC) - t0;
}

void RunEngineOnce(int in_writers) {
  std::atomic<int> writersLeft(in_writers);
  std::atomic<bool> go(false);
  std::vector<std::thread> threads;
  const VxUInt32 perWriter = kRecords / (VxUInt32)in_writers;
  for (int w = 0; w < in_writers; ++w) {
    threads.emplace_back([&, w] {
      while (!go.load(std::memory_order_acquire)) {}
      for (VxUInt32 i = 0; i < perWriter; ++i) {
        const EventSizedRecord r = MakeRecord((VxUInt32)w, i);
        VxQueuedMsg* p = g_pAudioMgr->ReserveQueue(QueuedMsgType_Invalid, kRecordSize);
        if (!p) continue;
        std::memcpy(reinterpret_cast<VxUInt8*>(p) + 4, r.bytes + 4, kRecordSize - 4);
        g_pAudioMgr->FinishQueueWrite();
      }
      writersLeft.fetch_sub(1, std::memory_order_release);
    });
  }
  // The draining thread: one pass per call, as the audio thread runs one per frame.
  threads.emplace_back([&] {
    while (!go.load(std::memory_order_acquire)) {}
    while (writersLeft.load(std::memory_order_acquire) > 0 || !g_pAudioMgr->Queue().IsEmpty())
      VX::SoundEngine::RenderAudio();
  });
  go.store(true, std::memory_order_release);
  for (std::thread& t : threads) t.join();
}

// The two references differ only in their queue's calls.
struct ConcurrentQueueRef {
  moodycamel::ConcurrentQueue<EventSizedRecord> queue{kQueueSize / kRecordSize};
  bool TryPush(const EventSizedRecord& in_r) { return queue.try_enqueue(in_r); }
  size_t TryPopBulk(EventSizedRecord* out_batch, size_t in_max) { return queue.try_dequeue_bulk(out_batch, in_max); }
};

struct OrderedQueueRef {
  // 64-byte cells (sequence word and record) in the engine queue's bytes: 4,096 records.
  vxbench::OrderedBoundedQueue<EventSizedRecord> queue{kQueueSize / 64};
  bool TryPush(const EventSizedRecord& in_r) { return queue.TryPush(in_r); }
  size_t TryPopBulk(EventSizedRecord* out_batch, size_t in_max) { return queue.TryPopBulk(out_batch, in_max); }
};

template <typename Queue>
void RunReferenceOnce(int in_writers) {
  Queue queue;
  std::atomic<VxUInt32> consumed(0);
  std::atomic<bool> go(false);
  std::vector<std::thread> threads;
  const VxUInt32 perWriter = kRecords / (VxUInt32)in_writers;
  const VxUInt32 total = perWriter * (VxUInt32)in_writers;
  for (int w = 0; w < in_writers; ++w) {
    threads.emplace_back([&, w] {
      while (!go.load(std::memory_order_acquire)) {}
      int misses = 0;
      for (VxUInt32 i = 0; i < perWriter; ++i) {
        const EventSizedRecord r = MakeRecord((VxUInt32)w, i);
        while (!queue.TryPush(r)) Backoff(misses);
      }
    });
  }
  threads.emplace_back([&] {
    while (!go.load(std::memory_order_acquire)) {}
    EventSizedRecord batch[64];
    VxUInt32 sum = 0;
    int misses = 0;
    while (consumed.load(std::memory_order_relaxed) < total) {
      const size_t n = queue.TryPopBulk(batch, 64);
      if (!n) {
        Backoff(misses);
        continue;
      }
      for (size_t i = 0; i < n; ++i) sum += batch[i].bytes[8];
      consumed.fetch_add((VxUInt32)n, std::memory_order_relaxed);
    }
    benchmark::DoNotOptimize(sum);
  });
  go.store(true, std::memory_order_release);
  for (std::thread& t : threads) t.join();
}

void BM_CommandQueue_Engine(benchmark::State& state) {
  if (!EnsureEngine()) {
    state.SkipWithError("engine did not start");
    return;
  }
  const int writers = (int)state.range(0);
  for (auto _ : state) RunEngineOnce(writers);
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)((kRecords / writers) * writers));
}

void BM_CommandQueue_Moodycamel(benchmark::State& state) {
  const int writers = (int)state.range(0);
  for (auto _ : state) RunReferenceOnce<ConcurrentQueueRef>(writers);
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)((kRecords / writers) * writers));
}

void BM_CommandQueue_Ordered(benchmark::State& state) {
  const int writers = (int)state.range(0);
  for (auto _ : state) RunReferenceOnce<OrderedQueueRef>(writers);
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)((kRecords / writers) * writers));
}

BENCHMARK(BM_CommandQueue_Engine)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_CommandQueue_Moodycamel)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_CommandQueue_Ordered)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& in_times) {
    std::printf("\nCommand queue time / reference time (writers, one drainer; < 1 means the engine is faster)\n");
    std::printf("ConcurrentQueue keeps an order per writer; the ordered queue keeps one order across writers\n");
    std::printf("             ConcurrentQueue          ordered queue\n");
    std::printf("writers      table  paired (of 15)    table  paired (of 15)\n");
    const bool bEngine = EnsureEngine();
    for (int w : {1, 4, 8}) {
      const std::string arg = "/" + std::to_string(w);
      auto paired = [&](void (*in_reference)(int)) {
        return !bEngine ? 0.0
                        : vxbench::MedianPairedRatio(
                              15, [w] { return WallSeconds(&RunEngineOnce, w); },
                              [w, in_reference] { return WallSeconds(in_reference, w); });
      };
      const double pairedCq = paired(&RunReferenceOnce<ConcurrentQueueRef>);
      const double pairedOrdered = paired(&RunReferenceOnce<OrderedQueueRef>);
      std::printf("%d writer(s) %6.2f %10.2f %12.2f %10.2f\n", w,
                  in_times.Ratio("BM_CommandQueue_Engine" + arg, "BM_CommandQueue_Moodycamel" + arg), pairedCq,
                  in_times.Ratio("BM_CommandQueue_Engine" + arg, "BM_CommandQueue_Ordered" + arg), pairedOrdered);
    }
    StopEngine();
  });
}
