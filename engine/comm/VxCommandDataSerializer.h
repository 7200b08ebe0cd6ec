// CommandDataSerializer: the authoring connection's accumulator of records (a size, then the
// bytes) in a growable buffer of the profiler's memory category, written out by whoever owns it.
// Not thread-safe; Put allocates when the buffer grows (1 KiB steps).
#pragma once

#include "base/VxBytesMem.h"
#include "base/VxTypes.h"

class CommandDataSerializer {
 public:
  CommandDataSerializer() {}
  CommandDataSerializer(const CommandDataSerializer&) = delete;
  CommandDataSerializer& operator=(const CommandDataSerializer&) = delete;

  // Appends in_uSize as a u32 (native order), then the bytes: all of it or, when the buffer
  // cannot grow, nothing (false).
  bool Put(const void* in_pData, VxUInt32 in_uSize) {
    const VxInt32 start = m_writer.Count();
    VxInt32 written = 0;
    if (m_writer.WriteBytes(&in_uSize, (VxInt32)sizeof in_uSize, written) &&
        (in_uSize == 0 || m_writer.WriteBytes(in_pData, (VxInt32)in_uSize, written)))
      return true;
    m_writer.SetCount(start);
    return false;
  }
  VX::ALWriteBytesMem& GetWriter() { return m_writer; }
  VxUInt32 GetWrittenSize() const { return (VxUInt32)m_writer.Count(); }
  VxUInt8* GetWrittenBytes() const { return m_writer.Bytes(); }

 private:
  VX::ALWriteBytesMem m_writer;
};
