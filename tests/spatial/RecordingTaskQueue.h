// A spatial-audio task queue that logs every task offered to it (kind, owner, antecedent) and can
// be told to refuse them, for tests of who enqueues what.
#pragma once

#include <vector>

#include "spatial/VxSATaskQueue.h"

namespace vxtest {

class RecordingTaskQueue : public VxSATaskQueue {
 public:
  struct Entry {
    VxSATaskKind kind;
    VxSATaskOwner* owner;
    VxSATaskOwner* antecedent;
    VxSATask* task;
  };

  bool EnqueueWithPriority(VxUInt32 in_uPriority, VxSATask* in_pTask) override {
    log.push_back(Entry{in_pTask->Kind(), in_pTask->Owner(), in_pTask->Antecedent(), in_pTask});
    if (bRefuse) return false;
    return VxSATaskQueue::EnqueueWithPriority(in_uPriority, in_pTask);
  }

  std::vector<Entry> log;
  bool bRefuse = false;
};

}  // namespace vxtest
