// vxtest::WorkerLender: the integration's side of the job manager's worker requests, as a game
// would provide it: a few std::threads that run the worker function once per requested worker.
// Construct it before VX::JobMgr::Init and destroy it after Term (Term waits for lent workers).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "jobs/VxJobMgr.h"

namespace vxtest {

class WorkerLender {
 public:
  explicit WorkerLender(unsigned in_uThreads) {
    for (unsigned i = 0; i < in_uThreads; ++i) m_threads.emplace_back([this] { Run(); });
  }
  ~WorkerLender() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = true;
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
    for (VxUInt32 i = 0; i < VX_NUM_EXTERNAL_JOB_TYPES; ++i) io_settings.uMaxWorkers[i] = in_uMaxWorkers;
  }

  static void Request(VX::JobMgr::WorkerFunc in_fn, VxUInt32 in_uType, VxUInt32 in_uNum, void* in_pUser) {
    auto* self = static_cast<WorkerLender*>(in_pUser);
    self->m_fn = in_fn;
    self->m_requests += in_uNum;
    {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      for (VxUInt32 i = 0; i < in_uNum; ++i) self->m_pending.push_back(in_uType);
    }
    if (in_uNum == 1)
      self->m_cv.notify_one();
    else
      self->m_cv.notify_all();
  }

  bool IsLenderThread(std::thread::id in_id) const {
    for (auto& t : m_threads)
      if (t.get_id() == in_id) return true;
    return false;
  }
  unsigned Requests() const { return m_requests; }
  VX::JobMgr::WorkerFunc WorkerFunction() const { return m_fn; }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_cv.wait(lock, [this] { return m_bStop || !m_pending.empty(); });
      if (m_pending.empty()) return;  // stopping, nothing left
      const VxUInt32 uType = m_pending.front();
      m_pending.pop_front();
      lock.unlock();
      m_fn.load()(uType, 0);
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<VxUInt32> m_pending;
  std::vector<std::thread> m_threads;
  std::atomic<VX::JobMgr::WorkerFunc> m_fn{nullptr};
  std::atomic<unsigned> m_requests{0};
  bool m_bStop = false;
};

}  // namespace vxtest
