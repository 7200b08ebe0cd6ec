// VxMonitor: the process-wide monitor singleton that collects the engine's reports (errors,
// statistics) for its sinks. Reporting functions are class functions callable from any thread;
// they never fail their caller and do nothing while no monitor exists.
#pragma once

#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

class VxMonitor {
 public:
  // Returns the singleton, creating it on the first call (memory category 14); null when the
  // allocation fails. Allocates; not for the audio thread.
  static VxMonitor* Instance();
  // The singleton or null; never creates. Does not allocate or lock.
  static VxMonitor* Get() { return __atomic_load_n(&m_pInstance, __ATOMIC_ACQUIRE); }
  // Destroys and frees the singleton.
  static void Destroy();

  // Memory allocation failure (code 150), called by the memory manager: posted once, then not
  // again until the out-of-memory message gate is reopened. Does not allocate or lock.
  static void MonitorAllocFailure(VxMemID in_memId, const char* in_pszCategory, size_t in_uSize, size_t in_uReserved,
                                  VxUInt64 in_uLimit);

  // Reopens the out-of-memory message gate (the performance tick does it each audio frame).
  void ResetOutOfMemoryMsgGate() { __atomic_store_n(&m_bOutOfMemoryMsgGate, true, __ATOMIC_RELAXED); }
  bool IsOutOfMemoryMsgGateOpen() const { return __atomic_load_n(&m_bOutOfMemoryMsgGate, __ATOMIC_RELAXED); }
  // Number of allocation-failure reports posted since the monitor was created.
  VxUInt32 GetAllocFailureReportCount() const { return __atomic_load_n(&m_uAllocFailureReports, __ATOMIC_RELAXED); }

  VxMonitor();
  ~VxMonitor();
  VxMonitor(const VxMonitor&) = delete;
  VxMonitor& operator=(const VxMonitor&) = delete;

 private:
  static VxMonitor* m_pInstance;

  // While true, one out-of-memory report may be posted; posting closes it. A plain flag: two
  // threads failing at the same moment may both post.
  bool m_bOutOfMemoryMsgGate;
  VxUInt32 m_uAllocFailureReports;
};
