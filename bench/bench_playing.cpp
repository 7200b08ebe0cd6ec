// Playing IDs: register, attach a voice, drop the post's hold, detach the voice and end with the
// end-of-event callback, from 1, 4 and 8 threads at once, against a std::unordered_map under a
// std::mutex doing the same bookkeeping (a record with a voice list, a count and a callback
// called outside the lock).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "playback/VxPlayingMgr.h"
#include "playback/VxTransportAware.h"

namespace {

constexpr VxUInt32 kPerIteration = 64;  // playing IDs each thread runs through per iteration

class Voice : public CVxTransportAware {
 public:
  void _Stop(VxPBIStopMode, bool) override {}
  void _StopAndContinue(VxUniqueID, VxUInt16, CVxContinueListItem*) override {}
};

// Both benchmarks count into this and it is not reset between runs, so main prints one grand
// total. Relaxed order is enough for a counter that guards no other data.
std::atomic<VxUInt64> g_ends{0};
void OnEnd(VxUInt32, void*) { g_ends.fetch_add(1, std::memory_order_relaxed); }

CVxPlayingMgr* g_pMgr = nullptr;

void BM_PlayingMgr(benchmark::State& state) {
  Voice voice;
  // Each thread gets its own block of 2^24 IDs, so no two threads touch the same ID: thread 0
  // starts at 1, thread 1 at 0x1000001. The 1 keeps ID 0 out of use, and the mask below wraps to
  // the block's start rather than into the next thread's.
  const VxPlayingID base = 1 + (VxPlayingID)state.thread_index() * 0x1000000u;
  VxPlayingID next = 0;
  int cookie = 0;
  for (auto _ : state) {
    for (VxUInt32 i = 0; i < kPerIteration; ++i) {
      const VxPlayingID id = base + (next++ & 0xFFFFFF);
      g_pMgr->AddPlayingID(id, 42, 100, 0, &OnEnd, &cookie, VX_END_OF_EVENT);
      VxUInt32 uNotif = 0;
      g_pMgr->SetPBI(id, &voice, nullptr, &uNotif);
      // The voice is attached by now, so dropping the hold does not end the ID; the Remove that
      // follows does.
      g_pMgr->RemoveItemActiveCount(id);
      g_pMgr->Remove(id, &voice);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPerIteration);
}

// The same bookkeeping over the standard containers.
struct RefRecord {
  std::vector<void*> voices;
  // Starts at 1 for the post's hold. The record ends once this is 0 and voices is empty, whichever
  // comes last.
  int count;
  void (*callback)(VxUInt32, void*);
  void* cookie;
  VxUInt64 gameObj;
  VxUInt32 eventID;
};
struct RefInfo {
  void* cookie;
  VxUInt64 gameObj;
  VxUInt32 playingID;
  VxUInt32 eventID;
};
std::mutex g_refLock;
std::unordered_map<VxUInt32, RefRecord>* g_pRef = nullptr;

// Call with io_lock held on g_refLock. If the record has ended, this returns with the lock
// released; otherwise it is still held and the caller's unique_lock releases it.
void RefEndCheck(VxUInt32 in_id, std::unique_lock<std::mutex>& io_lock) {
  auto it = g_pRef->find(in_id);
  if (it == g_pRef->end() || !it->second.voices.empty() || it->second.count) return;
  // The fields are copied out first because erase destroys the record. Erasing under the lock also
  // means no other thread can find the record and end it twice.
  RefInfo info{it->second.cookie, it->second.gameObj, in_id, it->second.eventID};
  auto cb = it->second.callback;
  g_pRef->erase(it);
  io_lock.unlock();
  if (cb) cb(VX_END_OF_EVENT, &info);
}

void BM_UnorderedMapUnderMutex(benchmark::State& state) {
  Voice voice;
  const VxUInt32 base = 1 + (VxUInt32)state.thread_index() * 0x1000000u;
  VxUInt32 next = 0;
  int cookie = 0;
  for (auto _ : state) {
    for (VxUInt32 i = 0; i < kPerIteration; ++i) {
      const VxUInt32 id = base + (next++ & 0xFFFFFF);
      {
        // Four separate lock scopes per ID, one for each of the four manager calls in
        // BM_PlayingMgr.
        std::lock_guard<std::mutex> lock(g_refLock);
        (*g_pRef)[id] = RefRecord{{}, 1, &OnEnd, &cookie, 42, 100};
      }
      {
        std::lock_guard<std::mutex> lock(g_refLock);
        auto it = g_pRef->find(id);
        if (it != g_pRef->end()) it->second.voices.push_back(&voice);
      }
      {
        // A unique_lock, since RefEndCheck may unlock it early.
        std::unique_lock<std::mutex> lock(g_refLock);
        auto it = g_pRef->find(id);
        // The count goes from 1 to 0, but one voice is still listed, so this check returns without
        // ending the record.
        if (it != g_pRef->end()) --it->second.count;
        RefEndCheck(id, lock);
      }
      {
        std::unique_lock<std::mutex> lock(g_refLock);
        auto it = g_pRef->find(id);
        if (it != g_pRef->end()) {
          auto& v = it->second.voices;
          for (size_t k = 0; k < v.size(); ++k)
            if (v[k] == &voice) {
              v.erase(v.begin() + (long)k);
              break;
            }
        }
        // With the voice gone and the count at 0, this check erases the record and calls back.
        RefEndCheck(id, lock);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kPerIteration);
}

BENCHMARK(BM_PlayingMgr)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()->MinTime(0.3);
BENCHMARK(BM_UnorderedMapUnderMutex)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  VX::MemoryMgr::GetCrtHooks(settings);
  if (VX::MemoryMgr::Init(&settings) != VX_Success) return 1;
  CVxPlayingMgr mgr;
  mgr.Init();
  g_pMgr = &mgr;
  std::unordered_map<VxUInt32, RefRecord> ref;
  g_pRef = &ref;
  const int rc = vxbench::RunWithRatios(
      argc, argv, recorder,
      [](const vxbench::TimeRecorder& in_times) {
        for (int threads : {1, 4, 8}) {
          const std::string suffix = "/threads:" + std::to_string(threads);
          std::printf("register, attach, detach, end; manager / unordered_map under mutex, %d thread(s): %.2f "
                      "(goal at most 1.2)\n",
                      threads, in_times.Ratio("BM_PlayingMgr" + suffix, "BM_UnorderedMapUnderMutex" + suffix));
        }
        std::printf("ends called back: %llu\n", (unsigned long long)g_ends.load());
      },
      false);
  g_pMgr = nullptr;
  // The playing manager is terminated before the memory manager, the reverse of their start.
  mgr.Term();
  VX::MemoryMgr::Term();
  return rc;
}
