// Scoped writers of monitor items. Constructed on the stack around the code that fills one item:
// the constructor reserves the item in the monitor queue (only when a sink watches its type), the
// code in between fills it, the destructor publishes it, or cancels it when it is incomplete.
// The queue's write lock is held from reservation to publication, so a thread finishes one
// writer before it opens the next, and items never interleave.
//
// | writer                  | reserves                          | queue full                         |
// | VxMonitorDataCreator    | exactly the size                  | waits, then drops (code 98)        |
// | VxProfileDataCreator    | exactly the size                  | drops, no report (never blocks)    |
// | VxVarLenDataCreator     | all contiguous room, grows to max | waits or drops (do-not-wait)       |
// | VxFixedLenDataCreator   | payload + 8                       | waits, then drops (code 98)        |
// None of them allocates; waiting writers block until the monitor has dispatched. Command replies
// (type 58) and remote file requests (type 52) wake the monitor thread as soon as they are published.
#pragma once

#include <cstring>

#include "base/VxTypes.h"
#include "monitor/VxMonitorData.h"
#include "monitor/VxSerializer.h"

class VxDataCreatorBase {
 public:
  VxDataCreatorBase() = default;
  // Reports a dropped item (code 98, gated) when a reservation failed at first try or by growth.
  virtual ~VxDataCreatorBase();
  VxDataCreatorBase(const VxDataCreatorBase&) = delete;
  VxDataCreatorBase& operator=(const VxDataCreatorBase&) = delete;

  // Reserves an item of in_uSize bytes when its type is watched; posts code 99 and reserves
  // nothing when it is larger than MaxSize(). Byte 0 = type, byte 1 = sub-kind.
  void BeginWrite(VxUInt8 in_type, VxUInt8 in_uSubKind, VxUInt32 in_uSize);
  // Publishes a complete item, cancels an incomplete one; the failed size stays.
  void EndWrite();

  // Largest item: half the queue less 32 bytes (524256 for the default 1 MiB queue); 0 without
  // a monitor.
  static VxUInt32 MaxSize();

  // Fails (writing nothing) when nothing is reserved or the bytes do not fit; a variable-length
  // writer grows first.
  bool WriteBytes(const void* in_pData, VxInt32 in_length, VxInt32& out_written);
  // Where the next in_length bytes go (the count advances), or null.
  VxUInt8* GetWritePtr(VxInt32 in_length);
  template <class T>
  bool Write(const T& in_value) {
    VxUInt8* p = GetWritePtr((VxInt32)sizeof(T));
    if (!p) return false;
    std::memcpy(p, &in_value, sizeof(T));
    return true;
  }

  VxInt32 Count() const { return m_count; }
  VxUInt8* Bytes() const { return m_pData; }
  void RewindTo(VxInt32 in_position) { if (in_position >= 0 && in_position <= m_count) m_count = in_position; }
  // Overwrites a value already written at in_offset (u8, u16 or u32); ignored outside the bytes written.
  template <class T>
  void UpdateCounter(VxInt32 in_offset, T in_value) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4, "u8, u16 or u32");
    if (m_pData && in_offset >= 0 && in_offset + (VxInt32)sizeof(T) <= m_count) std::memcpy(m_pData + in_offset, &in_value, sizeof(T));
  }
  // Cancels the reservation when there is one (the write lock's level it held is released with
  // it); then nothing is reserved and nothing is published.
  void Clear();
  static constexpr VxInt32 VarDataPos() { return (VxInt32)VxMonitorData::kVarLenDataPos; }

  bool HasReservation() const { return m_pData != nullptr; }
  VxInt32 FailedSize() const { return m_failedSize; }

 protected:
  // Reserves in_uSize bytes, waiting for room unless do-not-wait is set or the calling thread is
  // dispatching (then the failure is final). Blocks while waiting.
  VxUInt8* AllocHelper(VxUInt32 in_uSize);
  // Only a variable-length writer grows (up to MaxSize()); a fixed one sets overflow and fails.
  bool Grow(VxInt32 in_size);

  VxUInt8* m_pData = nullptr;  // the reserved item in the queue (borrowed); null = none
  VxInt32 m_count = 0;         // bytes written so far
  VxInt32 m_reserved = 0;      // bytes reserved
  VxInt32 m_failedSize = 0;    // size whose reservation failed; non-zero: dropped, report follows
  bool m_bDoNotWait = false;
  bool m_bForceSignal = false;
  bool m_bVariableLength = false;
  bool m_bOverflow = false;
  bool m_bCancelled = false;  // Clear cancelled a reservation
};

typedef VX::Serializer<VxDataCreatorBase, VX::NoSwapPolicy> VxMonitorDataSerializer;

// A fixed record filled in place through Bytes(); published whenever it was reserved.
class VxMonitorDataCreator : public VxDataCreatorBase {
 public:
  VxMonitorDataCreator(VxMonitorData::MonitorDataType in_type, VxUInt32 in_uSize, VxUInt8 in_uSubKind = 0);
  ~VxMonitorDataCreator() override { EndWrite(); }
};

// The same for profiling data: never waits, a full queue drops the item without report.
class VxProfileDataCreator : public VxDataCreatorBase {
 public:
  VxProfileDataCreator(VxMonitorData::MonitorDataType in_type, VxUInt32 in_uSize, VxUInt8 in_uSubKind = 0);
  ~VxProfileDataCreator() override { EndWrite(); }
};

// A payload of unknown size written with Put from offset 8; published when more than the header
// was written, with its payload size at offset 4. One may be open at a time in the process.
class VxVarLenDataCreator : public VxMonitorDataSerializer {
 public:
  VxVarLenDataCreator(VxMonitorData::MonitorDataType in_type, VxUInt8 in_uSubKind = 0, bool in_bDoNotWait = false);
  ~VxVarLenDataCreator() override;

  static VxInt32 m_uInstanceCount;  // atomic
 private:
  bool m_bCounted = false;
  bool m_bHoldsFullLock = false;  // a write-lock level without an item to release it
};

// A payload of a size known in advance (the counted first pass) written with Put from offset 8;
// published only when exactly that many bytes were written.
class VxFixedLenDataCreator : public VxMonitorDataSerializer {
 public:
  VxFixedLenDataCreator(VxMonitorData::MonitorDataType in_type, VxUInt32 in_uPayloadSize, VxUInt8 in_uSubKind = 0);
  ~VxFixedLenDataCreator() override;
  bool IsComplete() const { return m_count == m_reserved; }
};
