// VxFXMemAlloc: what each plug-in allocator call asks of the memory manager, seen from recording
// hooks placed under the manager (the hooks forward to the C heap).
#include "memory/VxFXMemAlloc.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/VxHashTable.h"
#include "memory/VxCrtMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace {

struct Call {
  std::string kind;  // "malign", "reallocAligned", "free", "dmalign", "dreallocAligned"
  VxMemID id;
  size_t size;
  VxUInt32 align;
  std::string file;
  VxUInt32 line;
};
// Shared by all the recording hooks, in call order. It has no lock, and the test clears it before
// each phase so that indices count from that phase's first call.
std::vector<Call> g_calls;

// The plain hooks record first and then forward to the C heap, so a request is logged even when
// the heap returns null.
void* RecMalloc(VxMemID id, size_t size) {
  g_calls.push_back({"malloc", id, size, 0, "", 0});
  return VX::MemoryMgr::VxCrtMalloc(id, size);
}
void* RecMalign(VxMemID id, size_t size, VxUInt32 align) {
  g_calls.push_back({"malign", id, size, align, "", 0});
  return VX::MemoryMgr::VxCrtMalign(id, size, align);
}
void* RecRealloc(VxMemID id, void* p, size_t size) {
  g_calls.push_back({"realloc", id, size, 0, "", 0});
  return VX::MemoryMgr::VxCrtRealloc(id, p, size);
}
void* RecReallocAligned(VxMemID id, void* p, size_t size, VxUInt32 align) {
  g_calls.push_back({"reallocAligned", id, size, align, "", 0});
  return VX::MemoryMgr::VxCrtReallocAligned(id, p, size, align);
}
void RecFree(VxMemID id, void* p) {
  g_calls.push_back({"free", id, 0, 0, "", 0});
  VX::MemoryMgr::VxCrtFree(id, p);
}

// The debug hooks just record and allocate nothing. A null file name becomes an empty string,
// because a std::string cannot be built from null.
void DbgMalloc(VxMemID id, size_t size, void*, const char* f, VxUInt32 l) {
  g_calls.push_back({"dmalloc", id, size, 0, f ? f : "", l});
}
void DbgMalign(VxMemID id, size_t size, VxUInt32 align, void*, const char* f, VxUInt32 l) {
  g_calls.push_back({"dmalign", id, size, align, f ? f : "", l});
}
void DbgRealloc(VxMemID id, void*, size_t size, void*, const char* f, VxUInt32 l) {
  g_calls.push_back({"drealloc", id, size, 0, f ? f : "", l});
}
void DbgReallocAligned(VxMemID id, void*, size_t size, VxUInt32 align, void*, const char* f, VxUInt32 l) {
  g_calls.push_back({"dreallocAligned", id, size, align, f ? f : "", l});
}
void DbgFree(VxMemID id, void*) { g_calls.push_back({"dfree", id, 0, 0, "", 0}); }

// Builds settings in layers: defaults, then the C heap hooks, then the recording hooks on top. The
// order matters, as GetCrtHooks run later would overwrite the recorders. Hooks not replaced here,
// such as the size query, stay those of the C heap.
VxMemSettings RecordingSettings(VxUInt32 in_debugLevel) {
  VxMemSettings s;
  VX::MemoryMgr::GetDefaultSettings(s);
  VX::MemoryMgr::GetCrtHooks(s);
  s.pfMalloc = &RecMalloc;
  s.pfMalign = &RecMalign;
  s.pfRealloc = &RecRealloc;
  s.pfReallocAligned = &RecReallocAligned;
  s.pfFree = &RecFree;
  s.pfDebugMalloc = &DbgMalloc;
  s.pfDebugMalign = &DbgMalign;
  s.pfDebugRealloc = &DbgRealloc;
  s.pfDebugReallocAligned = &DbgReallocAligned;
  s.pfDebugFree = &DbgFree;
  s.eMemoryDebugLevel = in_debugLevel;
  return s;
}

// Uses the remainder, so a must not be zero.
bool Aligned(const void* p, size_t a) { return (reinterpret_cast<uintptr_t>(p) % a) == 0; }

}  // namespace

TEST(VxFXMemAlloc, StaticInstancesAreBoundToTheirCategories) {
  EXPECT_EQ(VxFXMemAlloc::GetUpper()->GetMemID(), VxMemID_Structure);
  EXPECT_EQ(VxFXMemAlloc::GetLower()->GetMemID(), VxMemID_ProcessingPlugin);
  // Repeated calls must hand out the same object, not a new one each time.
  EXPECT_EQ(VxFXMemAlloc::GetUpper(), VxFXMemAlloc::GetUpper());
}

// Every call reaches the manager as an aligned call in the instance's ID (16 bytes for the plain
// forms); with debug level 0 the debug hooks see nothing, with level 1 they see file and line.
TEST(VxFXMemAlloc, CallsBecomeAlignedManagerCallsInTheInstanceId) {
  const VxMemID id = VxMemType_NoTrack | VxMemID_Profiler;  // the debug tool's own ID
  for (VxUInt32 level : {(VxUInt32)VxMemoryDebugLevel_Disabled, (VxUInt32)VxMemoryDebugLevel_Leaks}) {
    SCOPED_TRACE(level);
    VxMemSettings s = RecordingSettings(level);
    // Lives inside the loop body, so each debug level gets its own manager, ended before the next
    // one starts.
    vxtest::ScopedMemoryMgr mm(s);
    ASSERT_TRUE(mm.Owns());
    VxFXMemAlloc alloc(id);
    const bool debug = level != VxMemoryDebugLevel_Disabled;

    struct Step {
      const char* hook;   // the manager hook the call must reach
      size_t size;
      VxUInt32 align;     // alignment the hook must be given
      VxUInt32 minAlign;  // alignment the block must have
    };
    // Row i describes the i-th allocator call below, and the same index selects its block, file
    // name and line. The two plain forms pass no alignment, yet their rows expect 16.
    const Step steps[] = {
        {"malign", 40, 16, 16},           // Malloc
        {"reallocAligned", 200, 16, 16},  // Realloc
        {"reallocAligned", 300, 64, 64},  // ReallocAligned
        {"malign", 24, 128, 128},         // Malign
    };
    // Drops anything recorded while the manager started, so that entry 0 is the Malloc below.
    g_calls.clear();
    void* p = alloc.Malloc(steps[0].size, "a.cpp", 11);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, steps[0].size);
    void* blocks[4];
    // Keeps each address as it was returned. After a reallocation the earlier entries may point to
    // released memory, so they are checked for null and alignment but never read through.
    blocks[0] = p;
    p = alloc.Realloc(p, steps[1].size, "b.cpp", 12);
    blocks[1] = p;
    p = alloc.ReallocAligned(p, steps[2].size, steps[2].align, "c.cpp", 13);
    blocks[2] = p;
    void* q = alloc.Malign(steps[3].size, steps[3].align, "d.cpp", 14);
    blocks[3] = q;
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(blocks[i], nullptr) << i;
      EXPECT_TRUE(Aligned(blocks[i], steps[i].minAlign)) << i;
    }
    // p is now the 300-byte block, and the 40 bytes written at the start must have survived both
    // reallocations.
    for (size_t i = 0; i < steps[0].size; ++i) ASSERT_EQ(static_cast<unsigned char*>(p)[i], 0x5A) << i;

    const char* files[] = {"a.cpp", "b.cpp", "c.cpp", "d.cpp"};
    // With debugging on, each call leaves two entries, the plain hook's and then the debug hook's.
    // Step 2 is thus at index 2 without debugging, and at 4 and 5 with it.
    const size_t perStep = debug ? 2 : 1;
    ASSERT_EQ(g_calls.size(), 4 * perStep);
    for (int i = 0; i < 4; ++i) {
      const Call& c = g_calls[i * perStep];
      EXPECT_EQ(c.kind, steps[i].hook) << i;
      EXPECT_EQ(c.id, id) << i;
      EXPECT_EQ(c.size, steps[i].size) << i;
      EXPECT_EQ(c.align, steps[i].align) << i;
      if (debug) {
        const Call& d = g_calls[i * perStep + 1];
        // The debug kinds are the plain names with a "d" in front, for example "dmalign" for
        // "malign".
        EXPECT_EQ(d.kind, std::string("d") + steps[i].hook) << i;
        EXPECT_EQ(d.file, files[i]) << i;
        EXPECT_EQ(d.line, 11u + i) << i;
      }
    }

    g_calls.clear();
    alloc.Free(p);
    alloc.Free(q);
    alloc.Free(nullptr);  // accepted: reaches the hook with null, nothing else
    // Two real blocks give two entries each with debugging on, and the null adds one: 2 * 2 + 1 =
    // 5. Without debugging it is one entry per call, so 3.
    ASSERT_EQ(g_calls.size(), debug ? 5u : 3u);
    // A last entry of "free" rather than "dfree" shows that the null release skipped the debug
    // hook.
    EXPECT_EQ(g_calls.back().kind, "free");
    for (const Call& c : g_calls) EXPECT_EQ(c.id, id);
  }
}

TEST(VxFXMemAlloc, ChargesTheInstanceCategory) {
  vxtest::ScopedMemoryMgr mm;
  VX::MemoryMgr::CategoryStats before, during, after;
  VX::MemoryMgr::GetCategoryStats(VxMemID_ProcessingPlugin, before);
  void* p = VxFXMemAlloc::GetLower()->Malloc(1000, __FILE__, __LINE__);
  ASSERT_NE(p, nullptr);
  VX::MemoryMgr::GetCategoryStats(VxMemID_ProcessingPlugin, during);
  // The category is charged the block's size as the heap reports it, which may be more than the
  // 1000 bytes asked for. The comparison is relative to the figure read beforehand, so earlier
  // charges do not disturb it.
  EXPECT_EQ(during.uUsed, before.uUsed + VX::MemoryMgr::VxCrtSizeOfMemory(VxMemID_ProcessingPlugin, p));
  VxFXMemAlloc::GetLower()->Free(p);
  VX::MemoryMgr::GetCategoryStats(VxMemID_ProcessingPlugin, after);
  EXPECT_EQ(after.uUsed, before.uUsed);
}

// The hash tables of the debug tools are allocated through such an object.
TEST(VxFXMemAlloc, ServesAnOpenAddressingHashTable) {
  vxtest::ScopedMemoryMgr mm;
  VxFXMemAlloc alloc(VxMemID_Profiler);
  VxHashTableBase<VxUInt32> table;
  ASSERT_EQ(VX::HashTable::InitBase(&table, &alloc, 4, sizeof(VxUInt64), 8), VX_Success);
  for (VxUInt32 k = 1; k <= 100; ++k) {
    // AddKey returns the address of the new key's value, which is filled in at once. The keys run
    // from 7919 to 791900, all distinct and well within 32 bits.
    VxUInt64* pValue = static_cast<VxUInt64*>(VX::HashTable::AddKey(&table, &alloc, k * 7919u));
    ASSERT_NE(pValue, nullptr);
    *pValue = k;
  }
  // Looks the keys up in a second pass, once all 100 are in, so a key lost or moved wrongly by a
  // later insertion is caught.
  for (VxUInt32 k = 1; k <= 100; ++k) {
    VxInt32 slot = VX::HashTable::GetFirstSlotForKey(&table, k * 7919u);
    // A negative slot means the key was not found. The test must stop there, since the slot is
    // used next to reach the value.
    ASSERT_GE(slot, 0);
    EXPECT_EQ(*static_cast<VxUInt64*>(VX::HashTable::GetValueSlot(&table, slot)), k);
  }
  VX::HashTable::Term(&table, &alloc);  // the manager's Term checks nothing stays charged
}
