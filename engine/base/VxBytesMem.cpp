/*
 * Copies bytes into and out of memory blocks, summing positions and sizes in 64 bits so the bounds
 * checks cannot overflow. The growable writer's WriteBytes goes through GetWritePtr, which calls
 * Grow when capacity runs out. The fixed writer and the reader work on borrowed memory and move a
 * position.
 */
#include "base/VxBytesMem.h"

#include <cstring>

#include "base/VxAssert.h"

namespace VX {

namespace {
constexpr VxInt32 kGrowStep = 1024;
// Largest multiple of the step that fits in VxInt32, 2147482624; the mask needs kGrowStep to be a
// power of two.
constexpr VxInt64 kMaxCapacity = 0x7FFFFFFF & ~(VxInt64)(kGrowStep - 1);
}  // namespace

WriteBytesMem::WriteBytesMem() : m_capacity(0), m_pBytes(nullptr), m_count(0), m_memId(-1) {}

WriteBytesMem::~WriteBytesMem() {
  if (m_pBytes) VxFree(m_memId, m_pBytes);
}

bool WriteBytesMem::Grow(VxInt32 in_size) {
  // Growing without a category would allocate in no category at all: a caller error.
  VX_ASSERT(HasValidMemPool());
  if (!HasValidMemPool() || in_size < 0) return false;
  const VxInt64 capacity = ((VxInt64)in_size + kGrowStep - 1) / kGrowStep * kGrowStep;
  if (capacity > kMaxCapacity) return false;
  void* pNew = VX::MemoryMgr::dRealloc(m_memId, m_pBytes, (size_t)capacity, __FILE__, __LINE__);
  if (!pNew) return false;
  // Pointer and capacity change only after the reallocation succeeded, so a failed Grow leaves
  // both as they were.
  m_pBytes = static_cast<VxUInt8*>(pNew);
  m_capacity = (VxInt32)capacity;
  return true;
}

VxUInt8* WriteBytesMem::GetWritePtr(VxInt32 in_size) {
  if (in_size < 0) return nullptr;
  // With count 1000 and capacity 1024, a request for 100 grows to 2048, returns offset 1000 and
  // sets the count to 1100. A later growth may move the buffer, so use the pointer before writing
  // again.
  const VxInt64 needed = (VxInt64)m_count + in_size;
  if (needed > m_capacity) {
    if (needed > kMaxCapacity || !Grow((VxInt32)needed)) return nullptr;
  }
  VxUInt8* pWrite = m_pBytes + m_count;
  m_count = (VxInt32)needed;
  return pWrite;
}

bool WriteBytesMem::WriteBytes(const void* in_pData, VxInt32 in_size, VxInt32& out_written) {
  out_written = 0;
  if (in_size < 0 || (in_size > 0 && !in_pData)) return false;
  if (in_size == 0) return true;
  VxUInt8* pWrite = GetWritePtr(in_size);
  if (!pWrite) return false;
  std::memcpy(pWrite, in_pData, (size_t)in_size);
  out_written = in_size;
  return true;
}

void WriteBytesMem::SetCount(VxInt32 in_count) {
  VX_ASSERT(in_count >= 0 && in_count <= m_capacity);
  m_count = in_count < 0 ? 0 : (in_count > m_capacity ? m_capacity : in_count);
}

bool WriteBytesMem::Reserve(VxInt32 in_size) {
  if (m_capacity < in_size) return Grow(in_size);
  return true;
}

VxUInt8* WriteBytesMem::Detach() {
  VxUInt8* pBytes = m_pBytes;
  // Dropping the pointer keeps the destructor from freeing the caller's block; the category stays
  // set for further writes.
  m_pBytes = nullptr;
  m_capacity = 0;
  m_count = 0;
  return pBytes;
}

void WriteBytesMem::SetMemPool(VxMemID in_memId) {
  // The block is freed under its old category, so this comes before m_memId changes. Setting the
  // same category again also empties the writer.
  if (HasValidMemPool() && m_pBytes) {
    VxFree(m_memId, m_pBytes);
    m_pBytes = nullptr;
    m_capacity = 0;
    m_count = 0;
  }
  m_memId = in_memId;
}

bool WriteBytesBuffer::WriteBytes(const void* in_pData, VxInt32 in_size, VxInt32& out_written) {
  out_written = 0;
  if (in_size < 0 || (in_size > 0 && !in_pData)) return false;
  if ((VxInt64)m_pos + in_size > m_size) return false;
  if (in_size > 0) {
    std::memcpy(m_pBuffer + m_pos, in_pData, (size_t)in_size);
    m_pos += in_size;
  }
  out_written = in_size;
  return true;
}

void WriteBytesBuffer::SetBuffer(void* in_pBuffer, VxInt32 in_size) {
  m_pBuffer = static_cast<VxUInt8*>(in_pBuffer);
  m_size = (in_pBuffer && in_size > 0) ? in_size : 0;
}

bool ReadBytesMem::ReadBytes(void* out_pData, VxInt32 in_size, VxInt32& out_read) {
  out_read = 0;
  if (!m_pData || in_size < 0) return false;
  const VxInt32 available = m_pos < m_size ? m_size - m_pos : 0;
  const VxInt32 n = in_size < available ? in_size : available;
  if (n > 0) {
    if (!out_pData) return false;
    std::memcpy(out_pData, m_pData + m_pos, (size_t)n);
  }
  // With 10 bytes and position 8, a read of 4 copies 2, returns false and moves to 12; the clamp
  // keeps the position from turning negative.
  const VxInt64 pos = (VxInt64)m_pos + in_size;
  m_pos = pos > 0x7FFFFFFF ? 0x7FFFFFFF : (VxInt32)pos;
  out_read = n;
  return n == in_size;
}

void ReadBytesMem::Attach(const void* in_pData, VxInt32 in_size) {
  m_pData = static_cast<const VxUInt8*>(in_pData);
  m_size = (in_pData && in_size > 0) ? in_size : 0;
  m_pos = 0;
}

}  // namespace VX
