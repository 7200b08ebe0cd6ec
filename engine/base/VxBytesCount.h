// Byte streams that only measure: a writer that counts the bytes it is given (to size a
// serialisation before doing it) and a reader that skips them. Neither allocates nor touches
// any data.
#pragma once

#include "base/VxBytes.h"

namespace VX {

// Never fails a write; refuses to reserve; has no bytes.
class WriteBytesCount : public IWriteBuffer {
 public:
  WriteBytesCount() : m_count(0) {}
  virtual ~WriteBytesCount() {}

  bool WriteBytes(const void* /*in_pData*/, VxInt32 in_size, VxInt32& out_written) override {
    // A negative size is refused; the count saturates rather than wrapping.
    if (in_size < 0) {
      out_written = 0;
      return false;
    }
    const VxInt64 total = (VxInt64)m_count + in_size;
    m_count = total > 0x7FFFFFFF ? 0x7FFFFFFF : (VxInt32)total;
    out_written = in_size;
    return true;
  }
  VxInt32 Count() const override { return m_count; }
  VxUInt8* Bytes() const override { return nullptr; }
  void SetCount(VxInt32 in_count) override { m_count = in_count; }
  bool Reserve(VxInt32 /*in_size*/) override { return false; }
  void Clear() override { m_count = 0; }
  VxUInt8* Detach() override { return nullptr; }
  bool Grow(VxInt32 /*in_size*/) { return false; }

 private:
  VxInt32 m_count;
};

// Reads nothing: advances its position by every size requested and reports the bytes a
// memory reader over the same block would have copied.
class ReadBytesSkip : public IReadBytes {
 public:
  ReadBytesSkip() : m_size(0), m_pData(nullptr), m_pos(0) {}
  ReadBytesSkip(const void* in_pData, VxInt32 in_size) : m_size(0), m_pData(nullptr), m_pos(0) {
    Attach(in_pData, in_size);
  }
  virtual ~ReadBytesSkip() {}

  bool ReadBytes(void* /*out_pData*/, VxInt32 in_size, VxInt32& out_read) override {
    out_read = 0;
    if (!m_pData || in_size < 0) return false;
    const VxInt32 available = m_pos < m_size ? m_size - m_pos : 0;
    const VxInt32 n = in_size < available ? in_size : available;
    const VxInt64 pos = (VxInt64)m_pos + in_size;
    m_pos = pos > 0x7FFFFFFF ? 0x7FFFFFFF : (VxInt32)pos;
    out_read = n;
    return n == in_size;
  }
  void Attach(const void* in_pData, VxInt32 in_size) {
    m_pData = static_cast<const VxUInt8*>(in_pData);
    m_size = in_size < 0 ? 0 : in_size;
    m_pos = 0;
  }
  VxInt32 Count() const { return m_pos; }  // the bytes consumed as requested

 private:
  VxInt32 m_size;
  const VxUInt8* m_pData;  // borrowed, never read
  VxInt32 m_pos;
};

}  // namespace VX
