// The stomp allocator: where it places blocks in their mappings, what faults at once (in a forked
// child, whose death by signal the parent checks), what is found at release, and how it serves
// the memory manager at the debug levels that choose it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "memory/VxCrtMemHooks.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxStompAllocator.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

namespace {

const size_t kPage = (size_t)sysconf(_SC_PAGESIZE);
constexpr VxMemID kId = VxMemID_Object;
const char* const kFillAssert = "( ( char* )pAllocation )[ i ] == ( char )VX_STOMP_ALLOCATOR_TOMBSTONE_ALLOC_BYTE";

// The mapping length of a block: a guard page each side around page x (floor((size + alignment +
// 640) / page) + 1) usable bytes.
size_t ExpectedMapping(size_t in_uSize, size_t in_uAlignment) {
  return kPage * ((2 * kPage + in_uSize + in_uAlignment + 640) / kPage + 1);
}

size_t Reserved() { return VxStompAllocatorTotalReservedMemorySize(); }

// Runs in_body in a forked child and returns its wait status. The child puts the default
// actions of the fault signals back first (a sanitizer runtime would otherwise turn the fault
// into its own report and exit code).
int RunInChild(const std::function<int()>& in_body) {
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGSEGV, &dfl, nullptr);
    sigaction(SIGBUS, &dfl, nullptr);
    _exit(in_body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A protection fault: SIGSEGV here, SIGBUS on Apple's systems.
bool DiedOfAFault(int in_status) {
  return WIFSIGNALED(in_status) && (WTERMSIG(in_status) == SIGSEGV || WTERMSIG(in_status) == SIGBUS);
}
bool ExitedWith(int in_status, int in_code) { return WIFEXITED(in_status) && WEXITSTATUS(in_status) == in_code; }

bool AllFill(const unsigned char* in_p, size_t in_uLen) {
  for (size_t i = 0; i < in_uLen; ++i)
    if (in_p[i] != 0xFE) return false;
  return true;
}

// The first usable byte after a block: its mapping's upper guard page.
const unsigned char* MappingEnd(const void* in_pBlock) {
  const VxStompAllocationHeader* h = VxStompAllocatorGetHeader(in_pBlock);
  return reinterpret_cast<const unsigned char*>(h) + ExpectedMapping(h->uSize, h->uAlignment) - 2 * kPage;
}

}  // namespace

// Layout of each block: the header "stmp" at the first usable page, the block ending at the
// upper guard page (an unaligned block on the 16-byte boundary below it), fill everywhere else,
// and the reserved count growing by the mapping's length.
TEST(VxStompAllocator, PlacesEachBlockAtTheEndOfItsOwnMapping) {
  struct Case {
    size_t size;
    VxUInt32 alignment;
  };
  const Case cases[] = {{1, 0},  {96, 0},   {100, 0}, {4096, 0}, {3 * kPage + 7, 0},
                        {100, 8}, {100, 64}, {1, 256}, {5000, (VxUInt32)kPage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
    const size_t before = Reserved();
    void* p = c.alignment ? VxStompAllocatorMalign(kId, c.size, c.alignment) : VxStompAllocatorMalloc(kId, c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Reserved() - before, ExpectedMapping(c.size, c.alignment));
    const size_t uAlign = c.alignment ? c.alignment : 16;
    EXPECT_EQ((uintptr_t)p % uAlign, 0u);
    const VxStompAllocationHeader* h = VxStompAllocatorGetHeader(p);
    EXPECT_EQ(std::memcmp(h->magic, "stmp", 4), 0);
    EXPECT_EQ((uintptr_t)h % kPage, 0u);
    EXPECT_EQ(h->uSize, c.size);
    EXPECT_EQ(h->uAlignment, c.alignment);
    EXPECT_EQ((const char*)h + h->uOffset, (const char*)p);
    EXPECT_EQ(h->thread, pthread_self());
    EXPECT_GT(h->uFrameCount, 0u);
    EXPECT_LE(h->uFrameCount, 64u);
    const unsigned char* end = MappingEnd(p);
    const size_t uTail = (size_t)(end - ((const unsigned char*)p + c.size));
    EXPECT_LT(uTail, uAlign);  // the block ends as close to the guard page as its alignment allows
    EXPECT_TRUE(AllFill((const unsigned char*)p, c.size));
    EXPECT_TRUE(AllFill((const unsigned char*)h + 576, h->uOffset - 576));
    EXPECT_TRUE(AllFill((const unsigned char*)p + c.size, uTail));
    EXPECT_EQ(VxStompAllocatorSizeOfMemory(kId, p), c.size);
    // The block's own bytes are never taken for its header, even where the block starts a page.
    if (c.size >= 4) {
      std::memcpy(p, "stmp", 4);
      EXPECT_EQ(VxStompAllocatorGetHeader(p), h);
    }
    vxtest::AssertRecorder rec;
    VxStompAllocatorFree(kId, p);
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_EQ(Reserved(), before);
  }
  EXPECT_EQ(VxStompAllocatorMalloc(kId, 0), nullptr);
  EXPECT_EQ(VxStompAllocatorMalign(kId, 0, 16), nullptr);
  EXPECT_EQ(VxStompAllocatorSizeOfMemory(kId, nullptr), 0u);
  VxStompAllocatorFree(kId, nullptr);
}

// One byte past a 96-byte block lies in the guard page; one byte past a 100-byte block lies in
// the fill after it (the block starts on its 16-byte boundary) and is found at release. A byte
// before a block is found at release; a block released is gone.
TEST(VxStompAllocator, OverrunsFaultAtOnceOrAreFoundAtRelease) {
  EXPECT_TRUE(DiedOfAFault(RunInChild([] {
    char* p = static_cast<char*>(VxStompAllocatorMalloc(kId, 96));
    p[95] = 1;   // the last byte is the block's
    p[96] = 1;   // the guard page
    return 0;
  })));
  // The guard below: the page under the header.
  EXPECT_TRUE(DiedOfAFault(RunInChild([] {
    char* p = static_cast<char*>(VxStompAllocatorMalloc(kId, 96));
    reinterpret_cast<volatile char*>(const_cast<VxStompAllocationHeader*>(VxStompAllocatorGetHeader(p)))[-1] = 1;
    return 0;
  })));
  EXPECT_TRUE(DiedOfAFault(RunInChild([] {
    char* p = static_cast<char*>(VxStompAllocatorMalloc(kId, 100));
    VxStompAllocatorFree(kId, p);
    reinterpret_cast<volatile char*>(p)[0] = 1;  // unmapped
    return 0;
  })));
  struct Case {
    const char* what;
    size_t size;
    std::ptrdiff_t at;  // from the block's start
  };
  const Case cases[] = {{"one past 100", 100, 100}, {"the last tail byte of 100", 100, 111}, {"one before", 64, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In a child: should the byte lie in a guard page, the child faults instead of reporting.
    const int status = RunInChild([&c] {
      vxtest::AssertRecorder rec;
      char* p = static_cast<char*>(VxStompAllocatorMalloc(kId, c.size));
      const size_t before = Reserved();
      p[c.at] = 0x11;
      VxStompAllocatorFree(kId, p);
      if (Reserved() + ExpectedMapping(c.size, 0) != before) return 3;  // the release still unmapped
      return rec.Count() == 1 && rec.Saw(kFillAssert) ? 0 : 2;
    });
    EXPECT_TRUE(ExitedWith(status, 0)) << "status " << status;
  }
}

// A changed fill byte or header prints the allocating call stack (the frames resolve to this
// test) and raises the assertion; a changed header keeps the mapping, whose length it no longer
// tells.
TEST(VxStompAllocator, AChangedFillByteOrHeaderPrintsTheAllocatingStack) {
  struct Case {
    const char* what;
    size_t offsetFromHeader;  // 0: the byte just before the block
    const char* assertion;
    bool unmapped;
  };
  const Case cases[] = {{"fill before the block", 0, kFillAssert, true},
                        {"time stamp", 8, "uOldHeaderHash == uCurrentHeaderHash", false},
                        {"a call-stack slot", 64, "uOldHeaderHash == uCurrentHeaderHash", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxtest::AssertRecorder rec;
    const size_t before = Reserved();
    char* p = static_cast<char*>(VxStompAllocatorMalloc(kId, 200));
    char* h = reinterpret_cast<char*>(const_cast<VxStompAllocationHeader*>(VxStompAllocatorGetHeader(p)));
    if (c.offsetFromHeader)
      h[c.offsetFromHeader] ^= 0x5A;
    else
      p[-1] = 0;
    testing::internal::CaptureStderr();
    VxStompAllocatorFree(kId, p);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rec.Count(), 1u);
    EXPECT_TRUE(rec.Saw(c.assertion));
    EXPECT_NE(printed.find("AChangedFillByteOrHeaderPrintsTheAllocatingStack"), std::string::npos) << printed;
    if (c.unmapped) {
      EXPECT_EQ(Reserved(), before);
    } else {
      EXPECT_EQ(Reserved(), before + ExpectedMapping(200, 0));
      VXPLATFORM::VxAtomicSub64(&g_VxStompAllocatorTotalReserved, (VxInt64)ExpectedMapping(200, 0));
    }
  }
}

// Reallocation copies min(old, new) bytes into a new block, leaves the rest of the new block at
// the fill, releases the old block, and keeps the old block when the new one cannot be had.
TEST(VxStompAllocator, ReallocationCopiesWhatBothBlocksHold) {
  struct Case {
    size_t from, to;
    VxUInt32 alignment;
  };
  const Case cases[] = {{256, 100, 32}, {100, 256, 0}, {5000, 4000, 64}, {64, 64, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " alignment " << c.alignment);
    const size_t before = Reserved();
    unsigned char* p = static_cast<unsigned char*>(VxStompAllocatorMalloc(kId, c.from));
    for (size_t i = 0; i < c.from; ++i) p[i] = (unsigned char)(i * 7 + 1);
    unsigned char* q = static_cast<unsigned char*>(
        c.alignment ? VxStompAllocatorReallocAligned(kId, p, c.to, c.alignment) : VxStompAllocatorRealloc(kId, p, c.to));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ((uintptr_t)q % (c.alignment ? c.alignment : 16), 0u);
    EXPECT_EQ(Reserved() - before, ExpectedMapping(c.to, c.alignment));  // the old mapping is gone
    const size_t copied = c.from < c.to ? c.from : c.to;
    for (size_t i = 0; i < copied; ++i) ASSERT_EQ(q[i], (unsigned char)(i * 7 + 1)) << i;
    EXPECT_TRUE(AllFill(q + copied, c.to - copied));
    EXPECT_EQ(VxStompAllocatorSizeOfMemory(kId, q), c.to);
    VxStompAllocatorFree(kId, q);
    EXPECT_EQ(Reserved(), before);
  }
  // From null: a plain new block.
  void* p = VxStompAllocatorRealloc(kId, nullptr, 40);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllFill(static_cast<unsigned char*>(p), 40));
  VxStompAllocatorFree(kId, p);
}

// With ReleaseOnFree at 0 a release only takes the access away: the reserved bytes never go down
// and touching a released block faults.
TEST(VxStompAllocator, WithoutReleaseOnFreeReleasedBlocksStayReservedAndFault) {
  const int status = RunInChild([] {
    g_VxStompAllocatorReleaseOnFree = 0;
    size_t last = Reserved();
    char* kept = nullptr;
    for (int i = 0; i < 20; ++i) {
      char* p = static_cast<char*>(VxStompAllocatorMalloc(kId, 16 + 300 * i));
      if (Reserved() <= last) return 2;
      last = Reserved();
      p = static_cast<char*>(VxStompAllocatorRealloc(kId, p, 32 + 200 * i));
      if (Reserved() <= last) return 3;
      last = Reserved();
      VxStompAllocatorFree(kId, p);
      if (Reserved() != last) return 4;
      kept = p;
    }
    reinterpret_cast<volatile char*>(kept)[0] = 1;  // released: faults
    return 0;
  });
  EXPECT_TRUE(DiedOfAFault(status)) << "status " << status;
}

// Levels 2 and 3 write the stomp hooks into the caller's own record, replacing its hooks; the
// manager charges requested sizes and reports the allocator's reserved bytes.
TEST(VxStompAllocator, DebugLevelsTwoAndThreeInstallItForTheManager) {
  for (VxUInt32 level : {(VxUInt32)VxMemoryDebugLevel_StompAllocator, (VxUInt32)VxMemoryDebugLevel_LeaksAndStomp}) {
    SCOPED_TRACE(level);
    VxMemSettings s;
    VX::MemoryMgr::GetDefaultSettings(s);
    VX::MemoryMgr::GetCrtHooks(s);
    s.eMemoryDebugLevel = level;
    {
      vxtest::ScopedMemoryMgr mm(s);
      ASSERT_TRUE(mm.Owns());
      EXPECT_EQ(s.pfMalloc, &VxStompAllocatorMalloc);
      EXPECT_EQ(s.pfFree, &VxStompAllocatorFree);
      EXPECT_EQ(s.pfSizeOfMemory, &VxStompAllocatorSizeOfMemory);
      EXPECT_EQ(s.pfTotalReservedMemorySize, &VxStompAllocatorTotalReservedMemorySize);
      VX::MemoryMgr::CategoryStats before;
      VX::MemoryMgr::GetCategoryStats(VxMemID_Event, before);
      char* p = static_cast<char*>(VxAlloc(VxMemID_Event, 100));
      ASSERT_NE(p, nullptr);
      EXPECT_NE(VxStompAllocatorGetHeader(p), nullptr);
      VX::MemoryMgr::CategoryStats after;
      VX::MemoryMgr::GetCategoryStats(VxMemID_Event, after);
      EXPECT_EQ(after.uUsed - before.uUsed, 100u);
      VX::MemoryMgr::GlobalStats g;
      VX::MemoryMgr::GetGlobalStats(g);
      EXPECT_EQ(g.uReserved, Reserved());
      EXPECT_GE(g.uReserved, ExpectedMapping(100, 0));
      VxFree(VxMemID_Event, p);
    }
  }
}
