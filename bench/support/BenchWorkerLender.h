// Shared by the benchmarks that lend workers to the job manager: the integration's side, as a
// game's job system would give it. Long-lived threads run the worker function once per requested
// worker, spinning briefly before they sleep. Construct it before VX::JobMgr::Init and destroy it
// after Term (Term waits for lent workers).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/VxPlatform.h"
#include "jobs/VxJobMgr.h"

namespace vxbench {

class WorkerLender {
 public:
  explicit WorkerLender(unsigned in_uThreads) {
    for (unsigned i = 0; i < in_uThreads; ++i) m_threads.emplace_back([this] { Run(); });
  }
  ~WorkerLender() {
    m_stop = true;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_cv.notify_all();
    for (auto& t : m_threads) t.join();
  }
  WorkerLender(const WorkerLender&) = delete;
  WorkerLender& operator=(const WorkerLender&) = delete;

  // Settings with this lender's callback and the given maximum per external type.
  void Fill(VxJobMgrSettings& io_settings, VxUInt32 in_uMaxWorkers) {
    io_settings.pfnRequestWorker = &WorkerLender::Request;
    io_settings.pUserData = this;
    for (VxUInt32& m : io_settings.uMaxWorkers) m = in_uMaxWorkers;
  }

  static void Request(VX::JobMgr::WorkerFunc in_fn, VxUInt32 in_uType, VxUInt32 in_uNum, void* in_pUser) {
    WorkerLender* self = static_cast<WorkerLender*>(in_pUser);
    self->m_fn = in_fn;
    self->m_type = in_uType;
    self->m_pending += (int)in_uNum;
    if (self->m_sleepers.load() > 0) {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_cv.notify_all();
    }
  }

 private:
  bool TakeOne() {
    int n = m_pending.load();
    while (n > 0)
      if (m_pending.compare_exchange_weak(n, n - 1)) return true;
    return false;
  }
  void Run() {
    while (!m_stop) {
      bool got = false;
      for (int spin = 0; spin < 20000 && !(got = TakeOne()) && !m_stop; ++spin) VXPLATFORM::VxSpinHint();
      if (!got) {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_sleepers;
        m_cv.wait(lock, [this] { return m_stop || m_pending.load() > 0; });
        --m_sleepers;
        continue;
      }
      m_fn.load()(m_type.load(), 0);
    }
    while (TakeOne()) m_fn.load()(m_type.load(), 0);  // requests still owed
  }

  std::vector<std::thread> m_threads;
  std::atomic<VX::JobMgr::WorkerFunc> m_fn{nullptr};
  std::atomic<VxUInt32> m_type{0};
  std::atomic<int> m_pending{0};
  std::atomic<int> m_sleepers{0};
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

}  // namespace vxbench
