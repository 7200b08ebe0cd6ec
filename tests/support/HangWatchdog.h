// Ends the process with a message when a scope is not left in time. A test whose threads block in
// calls that have no time-out (a blocking stream read, a join) would otherwise hang until the
// runner kills it, with nothing said about where; this turns the hang into a failure that names
// what was still running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vxtest {

class HangWatchdog {
 public:
  HangWatchdog(const char* in_pszWhat, std::chrono::seconds in_limit)
      : m_thread([this, in_pszWhat, in_limit] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (!m_cv.wait_for(lock, in_limit, [this] { return m_bDone; })) {
            std::fprintf(stderr, "%s: still running after %lld s\n", in_pszWhat, (long long)in_limit.count());
            std::fflush(stderr);
            std::_Exit(1);
          }
        }) {}
  ~HangWatchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bDone = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }
  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bDone = false;
  std::thread m_thread;  // last: it starts once the members above exist
};

}  // namespace vxtest
