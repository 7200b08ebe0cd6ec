// VxNotificationTarget: the object a platform notification's handler acts on. The platform runs
// handlers on threads of its own (route changes arrive on a secondary thread, an audio engine's
// configuration changes on an internal queue), and removing an observer from the notification
// centre does not stop a delivery already under way: a handler reaches its object only through
// Deliver, and Clear, called before the object goes, waits for a delivery in progress on another
// thread and turns later ones away.
//
// A delivery holds the target's lock while its handler runs: a handler must be short and must not
// wait for a thread that may be clearing. A handler may clear its own target (the lock is
// recursive). The handlers' closures keep the target itself alive (shared ownership), so a
// delivery that starts after the object went finds the target empty.
#pragma once

#include <mutex>

struct VxNotificationTargetHooks {
  // Tests only (null otherwise): called on the delivering thread once the target is held, before
  // its handler runs; and on the clearing thread when Clear finds a delivery in progress and is
  // about to wait for it.
  static inline void (*s_fnDelivering)() = nullptr;
  static inline void (*s_fnClearWaits)() = nullptr;
};

template <class T>
class VxNotificationTarget {
 public:
  void Set(T* in_pTarget) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_pTarget = in_pTarget;
  }
  // Returns once no delivery reaches the object any more.
  void Clear() {
    std::unique_lock<std::recursive_mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      if (VxNotificationTargetHooks::s_fnClearWaits) VxNotificationTargetHooks::s_fnClearWaits();
      lock.lock();
    }
    m_pTarget = nullptr;
  }
  // Runs in_fn(object) unless the target was cleared; true when it ran.
  template <class F>
  bool Deliver(F&& in_fn) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_pTarget) return false;
    if (VxNotificationTargetHooks::s_fnDelivering) VxNotificationTargetHooks::s_fnDelivering();
    in_fn(*m_pTarget);
    return true;
  }

 private:
  std::recursive_mutex m_mutex;
  T* m_pTarget = nullptr;
};
