// The records a test's calls left in the command queue, read back as bytes before the audio
// thread runs them: each is then released as a record dropped at termination would be (its event
// or sequence reference given back, what it owns freed) and consumed, so nothing runs.
#pragma once

#include <cstring>
#include <vector>

#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxCommandDispatch.h"
#include "soundengine/VxQueuedMsg.h"

namespace vxtest {

inline std::vector<std::vector<VxUInt8>> TakeRecords() {
  std::vector<std::vector<VxUInt8>> out;
  VxLockLessMsgQueue& q = g_pAudioMgr->Queue();
  while (VxQueuedMsg* p = q.BeginRead()) {
    const VxUInt8* b = reinterpret_cast<const VxUInt8*>(p);
    out.emplace_back(b, b + p->size);
    VxCommandDispatch::Cleanup(p);
    q.EndRead(p->size);
  }
  return out;
}

// A field of a record taken as bytes, at its offset from the record's start.
template <class T>
T Field(const std::vector<VxUInt8>& in_record, size_t in_offset) {
  T v;
  std::memcpy(&v, in_record.data() + in_offset, sizeof(T));
  return v;
}
// The payload of a record taken as bytes (it starts at offset 4).
template <class T>
const T* RecordPayload(const std::vector<VxUInt8>& in_record) {
  return reinterpret_cast<const T*>(in_record.data() + 4);
}

}  // namespace vxtest
