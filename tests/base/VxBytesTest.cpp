/*
 * Exercises the byte writers and readers through their common calls: raw blocks, typed values, and
 * the count or position each one keeps. The growable writer allocates from a memory category that
 * must be set before its first write, while the counter stores nothing and the fixed buffer never
 * grows. Tests that allocate declare the memory manager scope before the writer, so the writer is
 * destroyed first. The last test ties the types together by measuring a record, writing it to
 * memory and reading it back.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/VxBytesCount.h"
#include "base/VxBytesMem.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::FailingMemHooks;
using vxtest::ScopedMemoryMgr;

namespace {

// Byte i is seed + 31 * i modulo 256, so seed 3 gives 3, 34, 65. As 31 is odd, values repeat only
// after 256 bytes, and a copy that is shifted by a few bytes does not compare equal.
std::vector<VxUInt8> Pattern(size_t n, VxUInt8 seed) {
  std::vector<VxUInt8> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (VxUInt8)(seed + i * 31);
  return v;
}

// Returns a snapshot of the category's counters, so a test can compare the usage before and after
// a step.
VX::MemoryMgr::CategoryStats Stats(VxMemID in_id) {
  VX::MemoryMgr::CategoryStats s;
  VX::MemoryMgr::GetCategoryStats(in_id, s);
  return s;
}

}  // namespace

// ---- Growable memory writer -----------------------------------------------------------------

TEST(VxWriteBytesMem, GrowsInKibStepsAndKeepsItsContent) {
  ScopedMemoryMgr mm;
  VX::WriteBytesMem w;
  w.SetMemPool(VxMemID_Object);
  EXPECT_EQ(w.Size(), 0);
  EXPECT_EQ(w.Bytes(), nullptr);

  std::vector<VxUInt8> ref;
  VxInt32 written = -1;
  const VxUInt8 one = 0xAB;
  ASSERT_TRUE(w.WriteBytes(&one, 1, written));
  EXPECT_EQ(written, 1);
  ref.push_back(one);
  // Size is the capacity and Count the bytes written: a single byte already takes a whole
  // 1024-byte step.
  EXPECT_EQ(w.Size(), 1024);
  EXPECT_EQ(w.Count(), 1);

  // One byte more than the first step holds, so the buffer has to grow and carry the old byte
  // along.
  const std::vector<VxUInt8> more = Pattern(1024, 3);  // 1025 bytes in total
  ASSERT_TRUE(w.WriteBytes(more.data(), 1024, written));
  ref.insert(ref.end(), more.begin(), more.end());
  EXPECT_EQ(w.Size(), 2048);
  ASSERT_EQ(w.Count(), 1025);
  EXPECT_EQ(std::memcmp(w.Bytes(), ref.data(), ref.size()), 0);

  // Typed writes go in native byte order, unaligned.
  const VxUInt32 word = 0x11223344;
  ASSERT_TRUE(w.Write(word));
  VxUInt32 back;
  // The value starts at odd offset 1025, so it is copied out rather than read through a VxUInt32
  // pointer, which would need alignment.
  std::memcpy(&back, w.Bytes() + 1025, 4);
  EXPECT_EQ(back, word);

  VxUInt8* p = w.GetWritePtr(2000);  // 1029 + 2000 = 3029 bytes: grows to 3072
  ASSERT_NE(p, nullptr);
  // The call counts the 2000 bytes as written before the caller fills them. Bytes() is read after
  // it because growing may move the buffer, so a pointer taken earlier could be stale.
  EXPECT_EQ(p, w.Bytes() + 1029);
  EXPECT_EQ(w.Count(), 3029);
  EXPECT_EQ(w.Size(), 3072);
  EXPECT_EQ(std::memcmp(w.Bytes(), ref.data(), ref.size()), 0);

  w.Clear();
  EXPECT_EQ(w.Count(), 0);
  EXPECT_EQ(w.Size(), 3072);  // the buffer stays
  // A request the buffer already meets leaves its size alone, while 5000 rounds up to 5 * 1024 =
  // 5120.
  EXPECT_TRUE(w.Reserve(3072));
  EXPECT_EQ(w.Size(), 3072);
  EXPECT_TRUE(w.Reserve(5000));
  EXPECT_EQ(w.Size(), 5120);
}

TEST(VxWriteBytesMem, DetachHandsTheBufferOverAndEmptiesTheWriter) {
  ScopedMemoryMgr mm;
  VX::WriteBytesMem w;
  w.SetMemPool(VxMemID_Structure);
  const std::vector<VxUInt8> data = Pattern(40, 9);
  VxInt32 written;
  ASSERT_TRUE(w.WriteBytes(data.data(), 40, written));
  // Ownership passes to the caller here. The writer forgets the buffer, so its destructor does not
  // free it a second time.
  VxUInt8* p = w.Detach();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w.Count(), 0);
  EXPECT_EQ(w.Size(), 0);
  EXPECT_EQ(w.Bytes(), nullptr);
  EXPECT_EQ(std::memcmp(p, data.data(), 40), 0);
  VxFree(VxMemID_Structure, p);  // the caller frees it in the writer's category
}

TEST(VxWriteBytesMem, ChargesItsCategoryAndMovesWhenItChanges) {
  ScopedMemoryMgr mm;
  const auto profBefore = Stats(VxMemID_Profiler);
  {
    VX::ALWriteBytesMem w;  // the profiling writer's category is set at construction
    EXPECT_TRUE(w.HasValidMemPool());
    ASSERT_TRUE(w.Write(VxUInt64(5)));
    // Eight bytes of data still charge a full 1024-byte step. The comparison is "at least" because
    // the allocator may count its own overhead too.
    EXPECT_GE(Stats(VxMemID_Profiler).uUsed, profBefore.uUsed + 1024);
    const auto objBefore = Stats(VxMemID_Object);
    w.SetMemPool(VxMemID_Object);  // frees the old buffer and empties the writer
    // The old buffer must be released under the category that paid for it, before the new one
    // takes effect, or the two totals would drift apart.
    EXPECT_EQ(Stats(VxMemID_Profiler).uUsed, profBefore.uUsed);
    EXPECT_EQ(w.Count(), 0);
    EXPECT_EQ(w.Size(), 0);
    ASSERT_TRUE(w.Write(VxUInt64(6)));
    EXPECT_GE(Stats(VxMemID_Object).uUsed, objBefore.uUsed + 1024);
  }
  EXPECT_EQ(Stats(VxMemID_Profiler).uUsed, profBefore.uUsed);
}

TEST(VxWriteBytesMem, FailedGrowthKeepsTheContent) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  VX::WriteBytesMem w;
  w.SetMemPool(VxMemID_Object);
  const std::vector<VxUInt8> data = Pattern(1000, 1);
  VxInt32 written;
  ASSERT_TRUE(w.WriteBytes(data.data(), 1000, written));
  // Allocations fail from here on. The 1000 bytes held plus 100 more exceed the 1024 available, so
  // the next write has to grow and cannot.
  FailingMemHooks::FailFromCall(1);
  written = -1;
  EXPECT_FALSE(w.WriteBytes(data.data(), 100, written));
  // Preset to -1 above, so the zero shows that a failed write sets the count itself.
  EXPECT_EQ(written, 0);
  EXPECT_FALSE(w.Reserve(4096));
  EXPECT_EQ(w.GetWritePtr(500), nullptr);
  EXPECT_EQ(w.Count(), 1000);
  EXPECT_EQ(w.Size(), 1024);
  EXPECT_EQ(std::memcmp(w.Bytes(), data.data(), 1000), 0);
  // 1000 + 24 fills the 1024 bytes exactly, so no allocation is needed and the armed failure is
  // not met.
  EXPECT_TRUE(w.WriteBytes(data.data(), 24, written));  // still fits without growing
  FailingMemHooks::Disarm();
  EXPECT_TRUE(w.WriteBytes(data.data(), 100, written));
  EXPECT_EQ(w.Count(), 1124);
}

TEST(VxWriteBytesMem, RefusesWritesItCannotHonour) {
  ScopedMemoryMgr mm;
  VxInt32 written = -1;
  const VxUInt8 b = 1;
  {
    vxtest::AssertRecorder rec;
    VX::WriteBytesMem w;  // no category set: a caller error, reported and refused
    EXPECT_FALSE(w.WriteBytes(&b, 1, written));
    EXPECT_TRUE(rec.Saw("HasValidMemPool()"));
    EXPECT_EQ(w.Bytes(), nullptr);
  }
  VX::WriteBytesMem w;
  w.SetMemPool(VxMemID_Object);
  EXPECT_FALSE(w.WriteBytes(&b, -1, written));
  EXPECT_FALSE(w.WriteBytes(nullptr, 4, written));
  // A null source is accepted only with a length of zero, since nothing is then read from it.
  EXPECT_TRUE(w.WriteBytes(nullptr, 0, written));
  EXPECT_EQ(w.Count(), 0);
  ASSERT_TRUE(w.WriteBytes(&b, 1, written));
  {
    vxtest::AssertRecorder rec;
    // Only one byte has been written, but the buffer holds 1024, and that capacity is the limit
    // the count is cut to.
    w.SetCount(5000);  // beyond the buffer: clamped to what exists
    EXPECT_EQ(w.Count(), 1024);
    EXPECT_EQ(rec.Count(), 1u);
  }
  w.SetCount(1);
  EXPECT_EQ(w.Count(), 1);
}

// ---- Counter, fixed buffer ------------------------------------------------------------------

TEST(VxWriteBytesCount, CountsWithoutStoringAndRefusesToReserve) {
  VX::WriteBytesCount c;
  VxInt32 written = -1;
  // The counter never touches the source, so null is fine even with a length. The total below is
  // 10 + 4 + 1 = 15.
  EXPECT_TRUE(c.WriteBytes(nullptr, 10, written));
  EXPECT_EQ(written, 10);
  EXPECT_TRUE(c.Write(VxUInt32(1)));
  EXPECT_TRUE(c.Write(VxUInt8(1)));
  EXPECT_EQ(c.Count(), 15);
  EXPECT_FALSE(c.Reserve(1));
  EXPECT_FALSE(c.Grow(1));
  EXPECT_EQ(c.Bytes(), nullptr);
  EXPECT_EQ(c.Detach(), nullptr);
  c.SetCount(3);
  EXPECT_EQ(c.Count(), 3);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
}

TEST(VxWriteBytesBuffer, AcceptsExactlyItsSize) {
  // One byte more than the writer is told about. The last byte keeps its 0xEE unless a write runs
  // past the end.
  VxUInt8 storage[25];
  std::memset(storage, 0xEE, sizeof storage);
  VX::WriteBytesBuffer w(storage, 24);
  const std::vector<VxUInt8> data = Pattern(24, 5);
  VxInt32 written = -1;
  ASSERT_TRUE(w.WriteBytes(data.data(), 20, written));
  EXPECT_EQ(written, 20);
  // A write is all or nothing: the four bytes that would fit are not stored, and the position
  // stays at 20 for the next write.
  EXPECT_FALSE(w.WriteBytes(data.data() + 20, 5, written));  // would end at 25: nothing written
  EXPECT_EQ(written, 0);
  EXPECT_EQ(w.GetPos(), 20);
  ASSERT_TRUE(w.WriteBytes(data.data() + 20, 4, written));
  EXPECT_EQ(w.GetPos(), 24);
  EXPECT_FALSE(w.Write(VxUInt8(7)));
  EXPECT_EQ(std::memcmp(storage, data.data(), 24), 0);
  EXPECT_EQ(storage[24], 0xEE);
  EXPECT_FALSE(w.WriteBytes(data.data(), -4, written));
  w.Clear();
  EXPECT_EQ(w.GetPos(), 0);
  EXPECT_TRUE(w.Write(VxUInt32(9)));
}

// ---- Readers --------------------------------------------------------------------------------

TEST(VxReadBytesMem, ShortReadsReportWhatWasThereAndLaterReadsFail) {
  const std::vector<VxUInt8> data = Pattern(6, 2);
  VX::ReadBytesMem r(data.data(), 6);
  VxUInt8 out[8];
  std::memset(out, 0, sizeof out);
  VxInt32 read = -1;
  ASSERT_TRUE(r.ReadBytes(out, 4, read));
  EXPECT_EQ(read, 4);
  EXPECT_EQ(std::memcmp(out, data.data(), 4), 0);
  std::memset(out, 0, sizeof out);
  // Two bytes are left of the four requested. The read fails but still delivers those two, so a
  // caller needs the count as well as the result.
  EXPECT_FALSE(r.ReadBytes(out, 4, read));
  EXPECT_EQ(read, 2);
  EXPECT_EQ(std::memcmp(out, data.data() + 4, 2), 0);
  EXPECT_EQ(out[2], 0);  // nothing beyond the block was copied
  EXPECT_FALSE(r.ReadBytes(out, 1, read));
  EXPECT_EQ(read, 0);
  // 4 + 4 + 1 = 9, past the block's end at 6. The position therefore cannot be used as the number
  // of bytes received.
  EXPECT_EQ(r.GetPos(), 9);  // advanced by the sizes requested

  VX::ReadBytesMem typed(data.data(), 6);
  VxUInt32 word = 0;
  ASSERT_TRUE(typed.Read(word));
  VxUInt32 expected;
  std::memcpy(&expected, data.data(), 4);
  EXPECT_EQ(word, expected);
  EXPECT_FALSE(typed.Read(word));  // only two bytes left

  VX::ReadBytesMem none;
  EXPECT_FALSE(none.ReadBytes(out, 1, read));
  EXPECT_EQ(read, 0);
  none.Attach(data.data(), 6);
  EXPECT_TRUE(none.ReadBytes(out, 6, read));
  EXPECT_FALSE(none.ReadBytes(out, -1, read));
}

TEST(VxReadBytesSkip, CountsWhatWasAskedForWithoutReading) {
  const std::vector<VxUInt8> data = Pattern(10, 0);
  VX::ReadBytesSkip s(data.data(), 10);
  VxInt32 read = -1;
  EXPECT_TRUE(s.ReadBytes(nullptr, 4, read));
  EXPECT_EQ(read, 4);
  EXPECT_FALSE(s.ReadBytes(nullptr, 8, read));
  // Ten bytes less the four skipped leaves six, reported although eight were asked for.
  EXPECT_EQ(read, 6);
  // The count adds up requests, failed ones included: 4 + 8 = 12, then 2 more for the typed read.
  EXPECT_EQ(s.Count(), 12);
  VxUInt16 v;
  EXPECT_FALSE(s.Read(v));
  EXPECT_EQ(s.Count(), 14);
}

// What a counter measures is what a memory writer then writes, and a reader reads it back.
TEST(VxBytes, CountWriteAndReadAgree) {
  ScopedMemoryMgr mm;
  // Taking the interface lets the same code run against the counter and the memory writer. The &=
  // does not short-circuit, so each field is attempted even after an earlier one failed.
  auto serialise = [](VX::IWriteBytes& out) {
    bool ok = out.Write(VxUInt32(0xCAFEF00D));
    ok &= out.Write(VxUInt8(3));
    ok &= out.Write(VxReal32(1.5f));
    ok &= out.Write(VxInt64(-2));
    return ok;
  };
  VX::WriteBytesCount counter;
  ASSERT_TRUE(serialise(counter));
  // The sum of the field sizes, with no padding between them.
  EXPECT_EQ(counter.Count(), (VxInt32)(sizeof(VxUInt32) + sizeof(VxUInt8) + sizeof(VxReal32) + sizeof(VxInt64)));
  VX::WriteBytesMem mem;
  mem.SetMemPool(VxMemID_Object);
  ASSERT_TRUE(mem.Reserve(counter.Count()));
  ASSERT_TRUE(serialise(mem));
  EXPECT_EQ(mem.Count(), counter.Count());

  VX::ReadBytesMem r(mem.Bytes(), mem.Count());
  VxUInt32 a;
  VxUInt8 b;
  VxReal32 c;
  VxInt64 d;
  // Reads must follow the order of the writes, as the stream carries no field marks. The &&
  // guarantees that order and stops at the first failure.
  ASSERT_TRUE(r.Read(a) && r.Read(b) && r.Read(c) && r.Read(d));
  EXPECT_EQ(a, 0xCAFEF00Du);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 1.5f);
  EXPECT_EQ(d, -2);
  EXPECT_FALSE(r.Read(b));
}
