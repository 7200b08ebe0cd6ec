// Byte writers and readers over memory: a growable buffer owned by the writer, a caller's fixed
// buffer, and a reader over a caller's block.
#pragma once

#include "base/VxBytes.h"
#include "memory/VxMemoryMgr.h"

namespace VX {

// Growable writer: owns its buffer, allocated in the writer's memory category and grown in
// 1 KiB steps by reallocating the whole buffer. Writes allocate (the memory manager's lock)
// whenever the capacity is exceeded; call Reserve first when the size is known.
class WriteBytesMem : public IWriteBuffer {
 public:
  WriteBytesMem();
  virtual ~WriteBytesMem();
  WriteBytesMem(const WriteBytesMem&) = delete;
  WriteBytesMem& operator=(const WriteBytesMem&) = delete;

  // Fails (nothing copied, content kept) when growth fails or no category was set.
  bool WriteBytes(const void* in_pData, VxInt32 in_size, VxInt32& out_written) override;
  VxInt32 Count() const override { return m_count; }
  VxUInt8* Bytes() const override { return m_pBytes; }
  // Clamped to [0, capacity]: the count never covers bytes the buffer does not have.
  void SetCount(VxInt32 in_count) override;
  // Grows when the capacity is below in_size; true otherwise.
  bool Reserve(VxInt32 in_size) override;
  // Count 0; the buffer stays allocated.
  void Clear() override { m_count = 0; }
  // The caller frees the buffer in this writer's category.
  VxUInt8* Detach() override;

  // Reserves in_size bytes at the end and returns where they go, or null.
  VxUInt8* GetWritePtr(VxInt32 in_size);
  // Capacity = in_size rounded up to a multiple of 1024; false (nothing changed) on failure.
  bool Grow(VxInt32 in_size);
  VxInt32 Size() const { return m_capacity; }  // the capacity

  // Sets the buffer's memory category; an existing buffer of another category is freed first
  // (the writer is emptied).
  void SetMemPool(VxMemID in_memId);
  bool HasValidMemPool() const { return m_memId != -1; }

 private:
  VxInt32 m_capacity;
  VxUInt8* m_pBytes;  // owned, in m_memId
  VxInt32 m_count;
  VxMemID m_memId;    // -1 = none set
};

// The growable writer used for profiling data: category "Profiler".
class ALWriteBytesMem : public WriteBytesMem {
 public:
  ALWriteBytesMem() { SetMemPool(VxMemID_Profiler); }
  ~ALWriteBytesMem() override {}
};

// Writer into a caller's fixed buffer; never allocates.
class WriteBytesBuffer : public IWriteBytes {
 public:
  WriteBytesBuffer() : m_pBuffer(nullptr), m_size(0), m_pos(0) {}
  WriteBytesBuffer(void* in_pBuffer, VxInt32 in_size) : m_pBuffer(nullptr), m_size(0), m_pos(0) {
    SetBuffer(in_pBuffer, in_size);
  }
  virtual ~WriteBytesBuffer() {}

  // Fails, writing nothing, when the bytes do not fit in what is left of the buffer.
  bool WriteBytes(const void* in_pData, VxInt32 in_size, VxInt32& out_written) override;
  // The position does not change (Clear resets it).
  void SetBuffer(void* in_pBuffer, VxInt32 in_size);
  void Clear() { m_pos = 0; }
  VxInt32 GetPos() const { return m_pos; }

 private:
  VxUInt8* m_pBuffer;  // borrowed
  VxInt32 m_size;
  VxInt32 m_pos;
};

// Reader over a caller's block; never allocates. The position advances by the size requested,
// so that a short read leaves every later read failing.
class ReadBytesMem : public IReadBytes {
 public:
  ReadBytesMem() : m_size(0), m_pData(nullptr), m_pos(0) {}
  ReadBytesMem(const void* in_pData, VxInt32 in_size) : m_size(0), m_pData(nullptr), m_pos(0) {
    Attach(in_pData, in_size);
  }
  virtual ~ReadBytesMem() {}

  bool ReadBytes(void* out_pData, VxInt32 in_size, VxInt32& out_read) override;
  void Attach(const void* in_pData, VxInt32 in_size);
  VxInt32 GetPos() const { return m_pos; }

 private:
  VxInt32 m_size;
  const VxUInt8* m_pData;  // borrowed
  VxInt32 m_pos;
};

}  // namespace VX
