// Byte-stream interfaces: engine code serialises state through them without knowing where the
// bytes go (a growable memory buffer, a caller's fixed buffer, a counter that only measures).
// Values travel in native byte order, unaligned. Sizes are signed 32-bit byte counts; a
// negative size is refused.
#pragma once

#include "base/VxTypes.h"

namespace VX {

class IWriteBytes {
 public:
  // Writes in_size bytes; true on success with out_written = in_size. On failure nothing is
  // written and out_written is 0.
  virtual bool WriteBytes(const void* in_pData, VxInt32 in_size, VxInt32& out_written) = 0;

  // Writes the value's sizeof bytes.
  template <class T>
  bool Write(const T& in_value) {
    VxInt32 written = 0;
    return WriteBytes(&in_value, (VxInt32)sizeof(T), written);
  }

 protected:
  ~IWriteBytes() {}
};

// A writer whose bytes can be counted, reserved, looked at and taken over.
class IWriteBuffer : public IWriteBytes {
 public:
  virtual VxInt32 Count() const = 0;
  virtual VxUInt8* Bytes() const = 0;
  virtual void SetCount(VxInt32 in_count) = 0;
  virtual bool Reserve(VxInt32 in_size) = 0;
  virtual void Clear() = 0;
  // Hands the buffer to the caller (who frees it) and empties the writer; null when none.
  virtual VxUInt8* Detach() = 0;

 protected:
  ~IWriteBuffer() {}
};

class IReadBytes {
 public:
  // Reads up to in_size bytes; out_read is the number really copied; true only when all were.
  virtual bool ReadBytes(void* out_pData, VxInt32 in_size, VxInt32& out_read) = 0;

  // Reads the value's sizeof bytes; true only when all of them were read.
  template <class T>
  bool Read(T& out_value) {
    VxInt32 read = 0;
    return ReadBytes(&out_value, (VxInt32)sizeof(T), read) && read == (VxInt32)sizeof(T);
  }

 protected:
  ~IReadBytes() {}
};

}  // namespace VX
