/*
 * Drives the memory manager through allocation, reallocation, freeing, start-up and shutdown, and
 * compares its statistics with the size the heap itself reports for each block. Most tests follow
 * one path: a scoped object installs the manager with a chosen hook set, a snapshot of the rows is
 * taken, an operation runs, and the rows are read again. Expected values are differences from that
 * snapshot, because start-up may already have charged something. The manager is process-wide and
 * ignores a second Init while it runs, so each scoped instance must end before other settings can
 * take effect. The debug hooks write to shared globals, which have to be reset before they are
 * counted.
 */
#include "memory/VxMemoryMgr.h"

#include <malloc.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/VxPlatform.h"
#include "memory/VxCrtMemHooks.h"
#include "monitor/VxMonitor.h"
#include "memory/VxSpanAlloc.h"
#include "memory/VxStompAllocator.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"

using VX::MemoryMgr::CategoryStats;
using VX::MemoryMgr::GlobalStats;
using vxtest::FailingMemHooks;
using vxtest::ScopedMemoryMgr;
using vxtest::LocalOutput;
using vxtest::LocalOutputCapture;
using vxtest::MonitorScope;

namespace {

// The cast lets callers pass a plain row number, including the device rows from 20 up, where the
// statistics call expects a category id.
CategoryStats Row(VxUInt32 in_row) {
  CategoryStats s;
  VX::MemoryMgr::GetCategoryStats((VxMemID)in_row, s);
  return s;
}

// All 40 rows, to compare before and after.
std::vector<CategoryStats> AllRows() {
  std::vector<CategoryStats> v;
  for (VxUInt32 r = 0; r < VX::MemoryMgr::kNumStatRows; ++r) v.push_back(Row(r));
  return v;
}

// Compares the peak and both counters as well as the bytes in use. An operation that charged a row
// and then took the charge back would leave uUsed equal but still show in uAllocs or uFrees.
void ExpectSameRow(const CategoryStats& a, const CategoryStats& b, VxUInt32 in_row) {
  EXPECT_EQ(a.uUsed, b.uUsed) << "row " << in_row;
  EXPECT_EQ(a.uPeakUsed, b.uPeakUsed) << "row " << in_row;
  EXPECT_EQ(a.uAllocs, b.uAllocs) << "row " << in_row;
  EXPECT_EQ(a.uFrees, b.uFrees) << "row " << in_row;
}

// The C heap's own view of a block's usable size: the reference for every charged size.
size_t Usable(void* p) { return malloc_usable_size(p); }

}  // namespace

// ---- Statistics rows ---------------------------------------------------------------------------

struct RowCase {
  VxUInt32 id;
  // Normal rows are the category number and device rows are 20 plus that number, so the device
  // flag with category 2 is expected at row 22.
  int row;  // -1: untracked
};

// Allocates and frees one block per id and looks at the whole table each time, so a charge that
// lands in a wrong row fails just as a missing one does.
TEST(VxMemoryMgr, ChargesTheRowTheIdNames) {
  const RowCase cases[] = {
      {VxMemID_Object, 0},
      {VxMemID_GameObject, 4},
      {VxMemID_TempAudioRender, 19},
      {VxMemType_Media | VxMemID_Media, 3},                       // media data of banks
      {VxMemType_Device | VxMemID_Structure, 22},                 // device row 20 + c
      {VxMemType_Media | VxMemType_Device | VxMemID_Media, 23},   // both flags
      {VxMemType_NoTrack | VxMemID_Profiler, -1},                 // the debug tool's own buffers
      {VxMemType_NoTrack | VxMemType_Device | VxMemID_Event, -1},
      {25, -1},                    // no such category: charged nowhere, not to device row 5
      {VxMemType_Device | 25, -1},
  };
  ScopedMemoryMgr mm;
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Taken anew for each case, since the case before it has raised counters and peaks that do not
    // go back down.
    const std::vector<CategoryStats> before = AllRows();
    void* p = VX::MemoryMgr::Malloc((VxMemID)c.id, 100);
    ASSERT_NE(p, nullptr);
    // The charge is the usable size, which the heap may round up from the requested 100 bytes, and
    // it has to be read while the block is still live.
    const size_t n = Usable(p);
    std::vector<CategoryStats> after = AllRows();
    for (VxUInt32 r = 0; r < VX::MemoryMgr::kNumStatRows; ++r) {
      if ((int)r == c.row) {
        EXPECT_EQ(after[r].uUsed, before[r].uUsed + n);
        EXPECT_GE(after[r].uPeakUsed, after[r].uUsed);
        EXPECT_EQ(after[r].uAllocs, before[r].uAllocs + 1);
        EXPECT_EQ(after[r].uFrees, before[r].uFrees);
      } else {
        ExpectSameRow(before[r], after[r], r);
      }
    }
    // The free is given the same id as the allocation, so that the release is booked in the row
    // that took the charge.
    VX::MemoryMgr::Free((VxMemID)c.id, p);
    after = AllRows();
    for (VxUInt32 r = 0; r < VX::MemoryMgr::kNumStatRows; ++r) {
      EXPECT_EQ(after[r].uUsed, before[r].uUsed) << "row " << r;
      // The expected row gains exactly one free and the others none. Peaks are left out of this
      // pass because they stay up after a free.
      EXPECT_EQ(after[r].uFrees, before[r].uFrees + ((int)r == c.row ? 1u : 0u)) << "row " << r;
    }
  }
}

// Frees the largest block before making a smaller one, so that current use ends below the highest
// use and the two figures can be told apart.
TEST(VxMemoryMgr, PeakFollowsTheHighestUseAndCountsAccumulate) {
  ScopedMemoryMgr mm;
  const VxMemID id = VxMemID_ToolHost;
  const CategoryStats before = Row(id);
  void* a = VX::MemoryMgr::Malloc(id, 1000);
  void* b = VX::MemoryMgr::Malign(id, 3000, 64);
  ASSERT_TRUE(a && b);
  // The highest point is reached while a and b are both live, at about 4000 bytes. After b is
  // freed and c made, use is only about 1500.
  const size_t top = before.uUsed + Usable(a) + Usable(b);
  VX::MemoryMgr::Free(id, b);
  void* c = VX::MemoryMgr::Malloc(id, 500);
  ASSERT_NE(c, nullptr);
  const CategoryStats s = Row(id);
  EXPECT_EQ(s.uUsed, before.uUsed + Usable(a) + Usable(c));
  // The row may have peaked higher before the test began, in which case that older peak has to
  // survive.
  EXPECT_EQ(s.uPeakUsed, std::max<VxUInt64>(before.uPeakUsed, top));
  // Three allocations (1000, 3000 and 500 bytes) and one free have run by now. Malign counts in
  // the same way as Malloc.
  EXPECT_EQ(s.uAllocs, before.uAllocs + 3);
  EXPECT_EQ(s.uFrees, before.uFrees + 1);
  VX::MemoryMgr::Free(id, a);
  VX::MemoryMgr::Free(id, c);
  EXPECT_EQ(Row(id).uUsed, before.uUsed);
  EXPECT_EQ(Row(id).uPeakUsed, s.uPeakUsed);  // peaks stay
}

// Puts one block in a normal row and one in the matching device row, then checks that the global
// totals keep the two apart and agree with sums over the rows.
TEST(VxMemoryMgr, GlobalStatsSumNormalAndDeviceRows) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  VX::MemoryMgr::GetCrtHooks(settings);
  // The limit is only a recognisable value here: it must come back unchanged as uMax.
  settings.uMemoryLimit = 123456789;
  ScopedMemoryMgr mm(settings);
  GlobalStats g0;
  VX::MemoryMgr::GetGlobalStats(g0);
  void* p = VX::MemoryMgr::Malloc(VxMemID_Event, 300);
  void* q = VX::MemoryMgr::Malloc(VxMemType_Device | VxMemID_Event, 700);
  ASSERT_TRUE(p && q);
  GlobalStats g;
  VX::MemoryMgr::GetGlobalStats(g);
  VxUInt64 used = 0, device = 0;
  // Rows 0 to 19 make up uUsed and rows 20 to 39 make up uDeviceUsed, so no row is added to both
  // totals.
  for (VxUInt32 r = 0; r < VxMemID_NUM; ++r) used += Row(r).uUsed;
  for (VxUInt32 r = VxMemID_NUM; r < 2 * VxMemID_NUM; ++r) device += Row(r).uUsed;
  EXPECT_EQ(g.uUsed, used);
  EXPECT_EQ(g.uDeviceUsed, device);
  EXPECT_EQ(g.uDeviceUsed, g0.uDeviceUsed + Usable(q));
  EXPECT_EQ(g.uUsed, g0.uUsed + Usable(p));
  EXPECT_EQ(g.uReserved, VX::MemoryMgr::VxCrtTotalReservedMemorySize());
  // A lower bound only, because what the heap has reserved can include more than these two blocks.
  EXPECT_GE(g.uReserved, Usable(p) + Usable(q));
  EXPECT_EQ(g.uMax, 123456789u);
  VX::MemoryMgr::Free(VxMemID_Event, p);
  VX::MemoryMgr::Free(VxMemType_Device | VxMemID_Event, q);
}

TEST(VxMemoryMgr, RowArgumentIsMaskedAndOutOfRangeReadsZero) {
  ScopedMemoryMgr mm;
  const VxUInt64 before = Row(38).uUsed;
  // The device flag on a category of value 18 gives row 20 + 18 = 38.
  void* p = VX::MemoryMgr::Malloc(VxMemType_Device | VxMemID_JobMgr, 64);
  ASSERT_NE(p, nullptr);
  // A flag bit in the row argument is ignored: 0x20000000 | 38 reads row 38.
  EXPECT_EQ(Row(VxMemType_Media | 38).uUsed, before + Usable(p));
  EXPECT_EQ(Row(38).uUsed, before + Usable(p));
  // Row 40 is the first one past the table. Reading it, or the full category mask, must give zeros
  // and not memory beyond the array.
  EXPECT_EQ(Row(40).uUsed, 0u);
  EXPECT_EQ(Row(VxMemID_CategoryMask).uAllocs, 0u);
  VX::MemoryMgr::Free(VxMemType_Device | VxMemID_JobMgr, p);
}

// ---- Reallocation ------------------------------------------------------------------------------

TEST(VxMemoryMgr, ReallocMovesContentsAndCharge) {
  // Follows one block through three calls: an allocation by way of a null pointer, a large growth,
  // and a growth with a stricter alignment.
  ScopedMemoryMgr mm;
  const VxMemID id = VxMemID_Processing;
  const CategoryStats before = Row(id);
  char* p = static_cast<char*>(VX::MemoryMgr::Realloc(id, nullptr, 40));  // null: an allocation
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "0123456789012345678901234567890123456789", 40);
  char* q = static_cast<char*>(VX::MemoryMgr::Realloc(id, p, 100000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "0123456789012345678901234567890123456789", 40), 0);
  // Only the new size may remain charged. If the old block's bytes were not taken off, the row
  // would read too high by the old usable size.
  EXPECT_EQ(Row(id).uUsed, before.uUsed + Usable(q));
  char* r = static_cast<char*>(VX::MemoryMgr::ReallocAligned(id, q, 200000, 4096));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(reinterpret_cast<VxUIntPtr>(r) % 4096, 0u);
  EXPECT_EQ(std::memcmp(r, "0123456789012345678901234567890123456789", 40), 0);
  EXPECT_EQ(Row(id).uUsed, before.uUsed + Usable(r));
  // Each reallocation of a live block counts as one free and one allocation, and the first call,
  // with a null pointer, as an allocation alone. That gives 3 allocations and 2 frees.
  EXPECT_EQ(Row(id).uAllocs, before.uAllocs + 3);
  EXPECT_EQ(Row(id).uFrees, before.uFrees + 2);
  VX::MemoryMgr::Free(id, r);
}

// A failed reallocation must behave as if it had not been called: the old block stays valid with
// its contents, and neither the rows nor the profiled byte count move.
TEST(VxMemoryMgr, FailedReallocKeepsOldBlockAndStatistics) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  const VxMemID id = VxMemType_Device | VxMemID_Streaming;
  char* p = static_cast<char*>(VX::MemoryMgr::Malloc(id, 64));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 64);
  // Started after p exists, so p's own bytes are not in the count and the net result over the loop
  // has to be 0.
  VX::MemoryMgr::StartProfileThreadUsage();
  for (int aligned = 0; aligned < 2; ++aligned) {
    SCOPED_TRACE(aligned);
    const std::vector<CategoryStats> before = AllRows();
    // Armed again in each pass, so that the very next hook call is the one that fails.
    FailingMemHooks::FailOnCall(1);
    void* q = aligned ? VX::MemoryMgr::ReallocAligned(id, p, 1 << 20, 256) : VX::MemoryMgr::Realloc(id, p, 1 << 20);
    EXPECT_EQ(q, nullptr);
    // The tally of failed calls carries over between passes: 1 after the plain reallocation, 2
    // after the aligned one.
    EXPECT_EQ(FailingMemHooks::FailedCalls(), (std::uint32_t)aligned + 1);
    const std::vector<CategoryStats> after = AllRows();
    for (VxUInt32 r = 0; r < VX::MemoryMgr::kNumStatRows; ++r) ExpectSameRow(before[r], after[r], r);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0x5A);  // still the caller's, untouched
  }
  // A path that took off the old size before knowing whether the new block exists would leave a
  // negative count here. p is freed after the stop so that its release is not counted.
  EXPECT_EQ(VX::MemoryMgr::StopProfileThreadUsage(), 0);
  VX::MemoryMgr::Free(id, p);
}

// ---- Free and failures -------------------------------------------------------------------------

namespace {
std::atomic<int> g_debugMallocs{0}, g_debugMaligns{0}, g_debugReallocs{0}, g_debugReallocAligneds{0},
    g_debugFrees{0};
// Unlike the counters above, the last file, line and id are plain variables, so DbgMalloc must not
// run on two threads at once.
std::string g_lastDebugFile;
VxUInt32 g_lastDebugLine = 0;
VxMemID g_lastDebugId = 0;

void DbgMalloc(VxMemID id, size_t, void*, const char* f, VxUInt32 l) {
  ++g_debugMallocs;
  // Copies the name, and turns null into an empty string because a std::string must not be built
  // from a null pointer.
  g_lastDebugFile = f ? f : "";
  g_lastDebugLine = l;
  g_lastDebugId = id;
}
void DbgMalign(VxMemID, size_t, VxUInt32, void*, const char*, VxUInt32) { ++g_debugMaligns; }
void DbgRealloc(VxMemID, void*, size_t, void*, const char*, VxUInt32) { ++g_debugReallocs; }
void DbgReallocAligned(VxMemID, void*, size_t, VxUInt32, void*, const char*, VxUInt32) { ++g_debugReallocAligneds; }
void DbgFree(VxMemID, void*) { ++g_debugFrees; }

void ResetDebugCounters() {
  g_debugMallocs = g_debugMaligns = g_debugReallocs = g_debugReallocAligneds = g_debugFrees = 0;
  g_lastDebugFile.clear();
  g_lastDebugLine = 0;
}

// Fills in all five debug hooks, since an incomplete set is refused with an assertion. It has to
// run before the manager is installed and after GetDefaultSettings, which sets the debug hooks to
// null.
void SetDebugHooks(VxMemSettings& s) {
  s.pfDebugMalloc = &DbgMalloc;
  s.pfDebugMalign = &DbgMalign;
  s.pfDebugRealloc = &DbgRealloc;
  s.pfDebugReallocAligned = &DbgReallocAligned;
  s.pfDebugFree = &DbgFree;
}
}  // namespace

// A null free still reaches the installed free hook, but it does not reach the debug hook and
// changes no row.
TEST(VxMemoryMgr, FreeOfNullTracksNothingButCallsTheHook) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  FailingMemHooks::Reset();
  FailingMemHooks::Fill(settings);
  SetDebugHooks(settings);
  // At this level the debug hooks are in use, which gives the later count of zero debug frees its
  // meaning.
  settings.eMemoryDebugLevel = VxMemoryDebugLevel_Leaks;
  ResetDebugCounters();
  ScopedMemoryMgr mm(settings);
  const std::vector<CategoryStats> before = AllRows();
  VX::MemoryMgr::Free(VxMemID_Object, nullptr);
  EXPECT_EQ(FailingMemHooks::NullFreeCalls(), 1u);
  EXPECT_EQ(g_debugFrees, 0);
  const std::vector<CategoryStats> after = AllRows();
  for (VxUInt32 r = 0; r < VX::MemoryMgr::kNumStatRows; ++r) ExpectSameRow(before[r], after[r], r);
}

// Walks the out-of-memory gate through its states: open, closed by the first reported failure, and
// open again after a reset. A failing call returns null in every state; the gate only decides
// whether a message is posted.
TEST(VxMemoryMgr, FailureIsReportedOncePerGateOpeningAndNeverForZeroBytes) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  // Without a monitor a failure is just a null result.
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX::MemoryMgr::Malloc(VxMemID_Object, 16), nullptr);
  // Normal service must be back before the monitor starts, so that its own start-up does not run
  // into failing allocations.
  FailingMemHooks::Disarm();

  MonitorScope monitor;
  ASSERT_EQ(monitor.Result(), VX_Success);
  LocalOutputCapture output;
  // Dispatches pending messages, then picks out the allocation failures. The capture keeps earlier
  // outputs, so a later call returns the old reports together with the new ones.
  auto reports = [&] {
    monitor->DispatchAll();
    std::vector<std::string> texts;
    for (const LocalOutput& o : output.Outputs())
      if (o.eCode == VX::Monitor::ErrorCode_MemoryAllocationFailed) texts.push_back(o.message);
    return texts;
  };
  const CategoryStats before = Row(VxMemID_Object);
  FailingMemHooks::FailFromCall(1);
  // This call fails too, yet the gate has to stay open. Otherwise a zero-byte request would use up
  // the one report meant for a real failure.
  EXPECT_EQ(VX::MemoryMgr::Malloc(VxMemID_Object, 0), nullptr);  // 0 bytes: not reported
  EXPECT_TRUE(monitor->IsOutOfMemoryMsgGateOpen());
  testing::internal::CaptureStderr();
  // The d-prefixed call supplies a file and line, which is what produces the line on stderr. The
  // category printed is the raw id: 1073741824 is 0x40000000, the device flag with category 0.
  EXPECT_EQ(VX::MemoryMgr::dMalloc(VxMemType_Device | VxMemID_Object, 16, "bank.cpp", 42), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Allocation failed: 16 bytes, category 1073741824, file bank.cpp, line 42\n");
  EXPECT_FALSE(monitor->IsOutOfMemoryMsgGateOpen());
  testing::internal::CaptureStderr();
  EXPECT_EQ(VX::MemoryMgr::Malign(VxMemID_Object, 16, 16), nullptr);  // gate closed: not posted again
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");               // no file: no debug line
  // Disarmed before the reports are collected, so that delivering the message does not itself fail
  // for lack of memory.
  FailingMemHooks::Disarm();
  std::vector<std::string> texts = reports();
  ASSERT_EQ(texts.size(), 1u);
  // The report names the size, the category and the device flag.
  EXPECT_NE(texts[0].find("16"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Object"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("yes"), std::string::npos) << texts[0];

  monitor->ResetOutOfMemoryMsgGate();
  FailingMemHooks::FailFromCall(1);
  // With a null pointer this is an allocation, so its failure passes through the same gate as
  // Malloc's.
  EXPECT_EQ(VX::MemoryMgr::Realloc(VxMemID_Object, nullptr, 8), nullptr);
  FailingMemHooks::Disarm();
  // Two in total: the first report is still in the capture and the reopened gate has let through
  // one more.
  EXPECT_EQ(reports().size(), 2u);
  ExpectSameRow(before, Row(VxMemID_Object), VxMemID_Object);  // failures charge nothing
}

// ---- Init and Term -----------------------------------------------------------------------------

TEST(VxMemoryMgr, DefaultSettings) {
  VxMemSettings s;
  // Filling the structure with 0xCD first exposes a field that GetDefaultSettings leaves
  // unwritten. On memory that happened to be zero, the null checks would pass by accident.
  std::memset(static_cast<void*>(&s), 0xCD, sizeof(s));
  VX::MemoryMgr::GetDefaultSettings(s);
  EXPECT_EQ(s.pfMalloc, nullptr);
  EXPECT_EQ(s.pfFree, nullptr);
  EXPECT_EQ(s.pfSizeOfMemory, nullptr);
  EXPECT_EQ(s.pfInitForThread, nullptr);
  EXPECT_EQ(s.uMemoryLimit, 0u);
  EXPECT_TRUE(s.bEnableSeparateDeviceHeap);
  // The address-space hooks have real defaults, while the allocation hooks stay null. A set left
  // null like this is accepted by Init, which then uses the built-in allocator.
  EXPECT_EQ(s.pfAllocVM, &VXPLATFORM::AllocVM);
  EXPECT_EQ(s.pfFreeVM, &VXPLATFORM::FreeVM);
  EXPECT_EQ(s.uVMPageSize, 0u);
  EXPECT_EQ(s.uMaxThreadLocalHeapAllocSize, 0u);
  EXPECT_EQ(s.pfDebugMalloc, nullptr);
  EXPECT_EQ(s.eMemoryDebugLevel, (VxUInt32)VxMemoryDebugLevel_Disabled);
  VX::TempAlloc::InitSettings ref[VX::TempAlloc::Type_NUM];
  VX::TempAlloc::GetDefaultSettings(ref);
  EXPECT_EQ(s.tempAllocSettings[0].uMinimumBlockSize, ref[0].uMinimumBlockSize);
  EXPECT_EQ(s.tempAllocSettings[0].bSentinels, ref[0].bSentinels);
}

// The second settings differ in both hooks and limit, so either one leaking into the running
// manager would show: uMax would read 2000, or the failing hooks would count a call.
TEST(VxMemoryMgr, InitTwiceIsANoOpSuccess) {
  VxMemSettings first;
  VX::MemoryMgr::GetDefaultSettings(first);
  VX::MemoryMgr::GetCrtHooks(first);
  first.uMemoryLimit = 1000;
  ScopedMemoryMgr mm(first);
  EXPECT_TRUE(VX::MemoryMgr::IsInitialized());
  VxMemSettings second;
  VX::MemoryMgr::GetDefaultSettings(second);
  FailingMemHooks::Reset();
  FailingMemHooks::Fill(second);
  second.uMemoryLimit = 2000;
  EXPECT_EQ(VX::MemoryMgr::Init(&second), VX_Success);
  GlobalStats g;
  VX::MemoryMgr::GetGlobalStats(g);
  EXPECT_EQ(g.uMax, 1000u);
  void* p = VX::MemoryMgr::Malloc(VxMemID_Object, 8);
  EXPECT_EQ(FailingMemHooks::MallocCalls(), 0u);  // still the first set
  VX::MemoryMgr::Free(VxMemID_Object, p);
}

TEST(VxMemoryMgr, NullSettingsFail) {
  // The recorder has to exist before Init runs in order to catch the assertion.
  vxtest::AssertRecorder rec;
  EXPECT_EQ(VX::MemoryMgr::Init(nullptr), VX_Fail);
  EXPECT_TRUE(rec.Saw("NULL memory manager settings"));
  EXPECT_FALSE(VX::MemoryMgr::IsInitialized());
}

TEST(VxMemoryMgr, IncompleteHookSetFails) {
  // Each of the five required hooks missing in turn, and a set of only the optional hooks.
  for (int missing = 0; missing < 6; ++missing) {
    SCOPED_TRACE(missing);
    VxMemSettings s;
    VX::MemoryMgr::GetDefaultSettings(s);
    // Starts from a complete set so that each case differs from a valid one by exactly the hook it
    // removes.
    VX::MemoryMgr::GetCrtHooks(s);
    switch (missing) {
      case 0: s.pfMalloc = nullptr; break;
      case 1: s.pfMalign = nullptr; break;
      case 2: s.pfRealloc = nullptr; break;
      case 3: s.pfReallocAligned = nullptr; break;
      case 4: s.pfFree = nullptr; break;
      default:
        // Even a single optional hook makes the set a custom one. It must be rejected as
        // incomplete and must not fall back to the built-in allocator.
        s.pfMalloc = nullptr; s.pfMalign = nullptr; s.pfRealloc = nullptr; s.pfReallocAligned = nullptr;
        s.pfFree = nullptr; s.pfTotalReservedMemorySize = nullptr;  // only pfSizeOfMemory left
        break;
    }
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX::MemoryMgr::Init(&s), VX_Fail);
    EXPECT_TRUE(rec.Saw("must use a complete matching set of memory functions"));
    EXPECT_FALSE(VX::MemoryMgr::IsInitialized());
    EXPECT_EQ(VX::MemoryMgr::Malloc(VxMemID_Object, 8), nullptr);  // nothing installed: no crash
    VX::MemoryMgr::Term();
    // Just the assertion from Init: neither the Malloc without a manager nor the Term without a
    // successful Init may add another.
    EXPECT_EQ(rec.Count(), 1u);
  }
}

TEST(VxMemoryMgr, OptionalHooksMayBeNull) {
  VxMemSettings s;
  VX::MemoryMgr::GetDefaultSettings(s);
  VX::MemoryMgr::GetCrtHooks(s);
  // Without this hook the size of a block is unknown, so the rows stay entirely still, including
  // the allocation and free counts.
  s.pfSizeOfMemory = nullptr;  // no statistics at all
  s.pfTotalReservedMemorySize = nullptr;
  ScopedMemoryMgr mm(s);
  const std::vector<CategoryStats> before = AllRows();
  void* p = VX::MemoryMgr::Malloc(VxMemID_Object, 8);
  ASSERT_NE(p, nullptr);
  p = VX::MemoryMgr::Realloc(VxMemID_Object, p, 800);
  ASSERT_NE(p, nullptr);
  VX::MemoryMgr::Free(VxMemID_Object, p);
  const std::vector<CategoryStats> after = AllRows();
  for (VxUInt32 r = 0; r < VX::MemoryMgr::kNumStatRows; ++r) ExpectSameRow(before[r], after[r], r);
  GlobalStats g;
  VX::MemoryMgr::GetGlobalStats(g);
  // With no hook to ask, the reserved size reads as zero.
  EXPECT_EQ(g.uReserved, 0u);
  VX::MemoryMgr::InitForThread();  // null thread hooks: nothing happens
  VX::MemoryMgr::TrimForThread();
  VX::MemoryMgr::TermForThread();
}

TEST(VxMemoryMgr, TermAssertsOnBytesStillChargedAndCompletes) {
  void* p = nullptr;
  {
    // Declared outside the manager's scope on purpose: the assertion is raised while the scoped
    // manager shuts down, and the recorder must still be alive then.
    vxtest::AssertRecorder rec;
    {
      ScopedMemoryMgr mm;
      p = VX::MemoryMgr::Malloc(VxMemID_Integration, 32);
      ASSERT_NE(p, nullptr);
    }
    // The recorded text is the asserted condition itself, so rewording that condition in the
    // manager breaks this check.
    EXPECT_TRUE(rec.Saw("VxAtomicLoad64( &allocationSizes[ i ].size ) == 0"));
    EXPECT_FALSE(VX::MemoryMgr::IsInitialized());
  }
  EXPECT_EQ(Row(VxMemID_Integration).uUsed, 0u);  // cleared for the next run
  // The manager is gone by now, so the block is handed straight to the C heap function that
  // matches the hooks it came from.
  VX::MemoryMgr::VxCrtFree(VxMemID_Integration, p);
  {
    ScopedMemoryMgr again;  // and the next run starts clean
    EXPECT_TRUE(again.Owns());
  }
}

// Checks which debug levels call the debug hooks. An incomplete debug set raises one assertion
// but, unlike an incomplete allocation set, does not stop the manager: blocks are still served,
// only without debug calls.
TEST(VxMemoryMgr, DebugHooksSeeEveryCallAtDebugLevels) {
  struct Case {
    VxUInt32 level;
    bool complete;
    bool expectCalls;
  };
  const Case cases[] = {
      {VxMemoryDebugLevel_Disabled, true, false},
      {VxMemoryDebugLevel_Leaks, true, true},
      {VxMemoryDebugLevel_StompAllocator, true, false},
      {VxMemoryDebugLevel_LeaksAndStomp, true, true},
      {VxMemoryDebugLevel_Leaks, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " complete " << c.complete);
    VxMemSettings s;
    VX::MemoryMgr::GetDefaultSettings(s);
    VX::MemoryMgr::GetCrtHooks(s);
    SetDebugHooks(s);
    if (!c.complete) s.pfDebugFree = nullptr;
    s.eMemoryDebugLevel = c.level;
    vxtest::AssertRecorder rec;
    {
      ScopedMemoryMgr mm(s);
      ResetDebugCounters();  // what Init itself allocated does not count here
      // An id that no row tracks shows that the debug hooks do not depend on the statistics.
      const VxMemID untracked = VxMemType_NoTrack | VxMemID_Profiler;
      // Keep this call and the line after it adjacent: that line works out the expected number as
      // __LINE__ - 1, and anything inserted between the two makes the check of g_lastDebugLine
      // fail.
      void* p = VxAlloc(untracked, 10);
      const VxUInt32 line = __LINE__ - 1;
      ASSERT_NE(p, nullptr);
      p = VX::MemoryMgr::Realloc(untracked, p, 20);
      p = VX::MemoryMgr::ReallocAligned(untracked, p, 30, 32);
      void* q = VX::MemoryMgr::Malign(untracked, 10, 32);
      VX::MemoryMgr::Free(untracked, p);
      VX::MemoryMgr::Free(untracked, q);
      const int expected = c.expectCalls ? 1 : 0;
      EXPECT_EQ(g_debugMallocs, expected);
      EXPECT_EQ(g_debugReallocs, expected);
      EXPECT_EQ(g_debugReallocAligneds, expected);
      EXPECT_EQ(g_debugMaligns, expected);
      // One free each for p and q. The two reallocations report to their own hooks and must not
      // show up as frees.
      EXPECT_EQ(g_debugFrees, 2 * expected);
      if (c.expectCalls) {
        EXPECT_EQ(g_lastDebugFile, __FILE__);
        EXPECT_EQ(g_lastDebugLine, line);
        EXPECT_EQ(g_lastDebugId, untracked);
      }
    }
    EXPECT_EQ(rec.Saw("must use a complete matching set of memory debug functions"), !c.complete);
    EXPECT_EQ(rec.Count(), c.complete ? 0u : 1u);
  }
}

// Runs on the built-in span allocator, which keeps a heap per thread, so InitForThread and
// TermForThread have to be paired around its use.
TEST(VxMemoryMgr, DefaultHooksServeAndTrackBlocks) {
  VxMemSettings s;
  VX::MemoryMgr::GetDefaultSettings(s);
  ScopedMemoryMgr mm(s);
  ASSERT_TRUE(mm.Owns());
  VX::MemoryMgr::InitForThread();
  const VxUInt64 before = Row(VxMemID_SoundEngine).uUsed;
  void* p = VX::MemoryMgr::Malign(VxMemID_SoundEngine, 1000, 128);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<VxUIntPtr>(p) % 128, 0u);
  // The block does not come from the C heap, so its size has to be asked of the span allocator and
  // not of malloc_usable_size.
  const size_t n = vx_rpmalloc_usable_size(0, p);
  EXPECT_EQ(Row(VxMemID_SoundEngine).uUsed, before + n);
  GlobalStats g;
  VX::MemoryMgr::GetGlobalStats(g);
  EXPECT_GE(g.uReserved, n);
  VX::MemoryMgr::TrimForThread();
  VX::MemoryMgr::Free(VxMemID_SoundEngine, p);
  {
    vxtest::AssertRecorder rec;
    VX::MemoryMgr::InitForThread();  // twice without TermForThread
    // The heap slot of this thread is still occupied, which is what the assertion reports.
    EXPECT_TRUE(rec.Saw("sThreadLocalHeap[0] == nullptr"));
  }
  VX::MemoryMgr::TermForThread();
  VX::MemoryMgr::InitForThread();  // after TermForThread the slot is free again
  VX::MemoryMgr::TermForThread();
}

// A block its caller overwrites whole: the default hooks leave out the 0xCD fill (a small block
// shows the 0xDD its last release left, a fresh mapping its zeros); it is aligned and charged as
// Malign's, and any other hook set is called as by Malign (the C heap's block is not the span
// allocator's, and the stomp allocator fills it as its own).
TEST(VxMemoryMgr, ABlockToOverwriteIsChargedLikeMalignAndFilledOnlyByOtherHookSets) {
  struct Case {
    const char* name;
    bool bCrt;
    VxMemoryDebugLevel eLevel;
  };
  const Case cases[] = {{"default", false, VxMemoryDebugLevel_Disabled},
                        {"C heap", true, VxMemoryDebugLevel_Disabled},
                        {"stomp", false, VxMemoryDebugLevel_StompAllocator}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VxMemSettings s;
    VX::MemoryMgr::GetDefaultSettings(s);
    if (c.bCrt) VX::MemoryMgr::GetCrtHooks(s);
    s.eMemoryDebugLevel = c.eLevel;
    ScopedMemoryMgr mm(s);
    ASSERT_TRUE(mm.Owns());
    const bool bDefault = !c.bCrt && c.eLevel == VxMemoryDebugLevel_Disabled;
    // One small size and one of 3 MiB (3145728 bytes), because small blocks and huge mappings are
    // released and reused in different ways.
    for (size_t uSize : {(size_t)200, (size_t)(3u << 20)}) {
      SCOPED_TRACE(uSize);
      // The same size class released just before: a filled block would read 0xCD again. The old
      // block is written over first, so that a huge block's kept pages handed out again (they are
      // not filled on release) cannot show its own fill as the new block's.
      void* pOld = VX::MemoryMgr::Malign(VxMemID_Media, uSize, 16);
      ASSERT_NE(pOld, nullptr);
      std::memset(pOld, 0x5A, uSize);
      VX::MemoryMgr::Free(VxMemID_Media, pOld);
      const CategoryStats before = Row(VxMemID_Media);
      auto* p = static_cast<VxUInt8*>(VX::MemoryMgr::dMalignToOverwrite(VxMemID_Media, uSize, 16, __FILE__, __LINE__));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<VxUIntPtr>(p) % 16, 0u);
      const CategoryStats after = Row(VxMemID_Media);
      EXPECT_EQ(after.uAllocs, before.uAllocs + 1);
      // At least the requested size, since the usable size may be larger and differs between the
      // hook sets.
      EXPECT_GE(after.uUsed, before.uUsed + uSize);
      auto count = [&](VxUInt8 in_fill) {
        size_t n = 0;
        // Samples every 61st byte and skips the first pointer's worth, where a released block can
        // hold a free-list link. With 8-byte pointers, 200 bytes are sampled at offsets 8, 69, 130
        // and 191.
        for (size_t i = sizeof(void*); i < uSize; i += 61) n += p[i] == in_fill;
        return n;
      };
      if (bDefault) {
        EXPECT_EQ(count(0xCD), 0u) << "the default hooks filled a block its caller overwrites";
      } else if (!c.bCrt) {
        EXPECT_GT(count(VX_STOMP_ALLOCATOR_TOMBSTONE_ALLOC_BYTE), 0u) << "the stomp allocator's own fill was left out";
      }
      // Writes the whole block, as a caller of this function undertakes to do, which also shows
      // that all of it is writable.
      std::memset(p, 1, uSize);
      VX::MemoryMgr::Free(VxMemID_Media, p);
      EXPECT_EQ(Row(VxMemID_Media).uUsed, before.uUsed);
    }
  }
}

// ---- Profiled thread ---------------------------------------------------------------------------

TEST(VxMemoryMgr, ProfileThreadUsageCountsOnlyTheProfiledThreadsNetBytes) {
  // Mixes blocks that count (tracked, on this thread, between start and stop) with ones that must
  // not: made earlier, untracked, or made on another thread.
  ScopedMemoryMgr mm;
  void* early = VX::MemoryMgr::Malloc(VxMemID_Media, 50);  // before the start: not counted
  VX::MemoryMgr::StartProfileThreadUsage();
  void* a = VX::MemoryMgr::Malloc(VxMemID_Media, 1000);
  void* b = VX::MemoryMgr::Malloc(VxMemType_Media | VxMemType_Device | VxMemID_Media, 3000);
  void* untracked = VX::MemoryMgr::Malloc(VxMemType_NoTrack | VxMemID_Media, 5000);
  void* other = nullptr;
  std::thread t([&] { other = VX::MemoryMgr::Malloc(VxMemID_Media, 7000); });
  t.join();
  // Worked out before the free, because the size of early can only be asked while it is live. In
  // requested sizes this is 1000 + 3000 - 50 = 3950; the 5000 and 7000 byte blocks stay out.
  const VxInt64 expected = (VxInt64)(Usable(a) + Usable(b)) - (VxInt64)Usable(early);
  VX::MemoryMgr::Free(VxMemID_Media, early);  // frees count, whenever the block was made
  EXPECT_EQ(VX::MemoryMgr::StopProfileThreadUsage(), expected);
  void* after = VX::MemoryMgr::Malloc(VxMemID_Media, 10);  // nobody profiled: not counted
  VX::MemoryMgr::StartProfileThreadUsage();
  {
    vxtest::AssertRecorder rec;
    VX::MemoryMgr::StartProfileThreadUsage();  // already profiling
    EXPECT_TRUE(rec.Saw("( VxThreadID )profileThreadID == VX_NULL_THREAD"));
  }
  // The refused second start leaves profiling active. The 10 bytes of after were allocated between
  // the two runs and belong to neither.
  EXPECT_EQ(VX::MemoryMgr::StopProfileThreadUsage(), 0);  // counter restarted at 0
  // These frees come after the stop, so they change the rows but no profiled count.
  VX::MemoryMgr::Free(VxMemID_Media, a);
  VX::MemoryMgr::Free(VxMemType_Media | VxMemType_Device | VxMemID_Media, b);
  VX::MemoryMgr::Free(VxMemType_NoTrack | VxMemID_Media, untracked);
  VX::MemoryMgr::Free(VxMemID_Media, other);
  VX::MemoryMgr::Free(VxMemID_Media, after);
}

// ---- Allocation glue ---------------------------------------------------------------------------

namespace {
// Counts live instances, which shows whether VxNew and VxDelete really ran the constructor and
// destructor.
struct Counted {
  static int s_live;
  int value;
  explicit Counted(int v) : value(v) { ++s_live; }
  ~Counted() { --s_live; }
};
int Counted::s_live = 0;
}  // namespace

TEST(VxMemoryMgr, NewAndDeleteGoThroughTheCategory) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  const CategoryStats before = Row(VxMemID_GameObject);
  Counted* p = VxNew(VxMemID_GameObject, Counted(7));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->value, 7);
  EXPECT_EQ(Counted::s_live, 1);
  EXPECT_EQ(Row(VxMemID_GameObject).uAllocs, before.uAllocs + 1);
  VxDelete(VxMemID_GameObject, p);
  EXPECT_EQ(Counted::s_live, 0);
  EXPECT_EQ(Row(VxMemID_GameObject).uUsed, before.uUsed);

  FailingMemHooks::FailOnCall(1);
  // Read before the failing VxNew, so that any free call made by it or by the deletion of null
  // would raise the count.
  const std::uint32_t frees = FailingMemHooks::FreeCalls();
  Counted* q = VxNew(VxMemID_GameObject, Counted(8));
  EXPECT_EQ(q, nullptr);
  // The constructor must be skipped when the memory is null, as it would otherwise write value
  // through a null pointer.
  EXPECT_EQ(Counted::s_live, 0);  // not constructed
  VxDelete(VxMemID_GameObject, q);  // null: nothing, not even the free hook
  EXPECT_EQ(FailingMemHooks::FreeCalls(), frees);
}

// ---- Address space -----------------------------------------------------------------------------

TEST(VxMemoryMgr, VirtualMemoryMapsAndUnmaps) {
  const size_t size = 1 << 20;
  void* p = VXPLATFORM::AllocVM(size, nullptr);
  ASSERT_NE(p, nullptr);
  // Touching the first and last byte shows that the mapping reaches the full requested length and
  // is writable.
  static_cast<char*>(p)[0] = 1;
  static_cast<char*>(p)[size - 1] = 2;
  VXPLATFORM::FreeVM(p, size, 0, 0);  // release 0: nothing unmapped
  EXPECT_EQ(static_cast<char*>(p)[size - 1], 2);
  VXPLATFORM::FreeVM(p, size, 0, size);
  // Half the range of size_t is 2^63 - 1 bytes on a 64-bit system, more than any process can map,
  // so the failure does not depend on the machine's free memory.
  EXPECT_EQ(VXPLATFORM::AllocVM(~size_t(0) / 2, nullptr), nullptr);  // a mapping that cannot exist
}

// The callback is called directly, with no manager installed. The message goes to stderr and a
// fixed assertion text goes to the handler.
TEST(VxMemoryMgr, SpanAllocatorErrorsBecomeAssertions) {
  vxtest::AssertRecorder rec;
  testing::internal::CaptureStderr();
  vx_rpmalloc_error_callback("span list corrupted");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "rpmalloc assert: span list corrupted\n");
  EXPECT_TRUE(rec.Saw("rpmalloc_assert tripped"));
}

// The table is indexed by category and must keep the order of the ids. Some entries are display
// text that differs from the identifier.
TEST(VxMemoryMgr, PoolNames) {
  EXPECT_STREQ(VX::MemoryMgr::g_aPoolNames[VxMemID_Object], "Object");
  EXPECT_STREQ(VX::MemoryMgr::g_aPoolNames[VxMemID_ProcessingPlugin], "Processing (Plug-in)");
  EXPECT_STREQ(VX::MemoryMgr::g_aPoolNames[VxMemID_SpatialAudioPaths], "Reflection/Diffraction Paths");
  EXPECT_STREQ(VX::MemoryMgr::g_aPoolNames[VxMemID_TempAudioRender], "Temp (Audio Render)");
}

// ---- Concurrency -------------------------------------------------------------------------------

TEST(VxMemoryMgrConcurrency, ConcurrentChargesAreExact) {
  ScopedMemoryMgr mm;
  const int kThreads = 6, kRounds = 2000;
  std::vector<CategoryStats> before = AllRows();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // For t = 0 to 5 this yields rows 0, 21, 2, 20, 1 and 22: odd threads use the device flag,
      // and t % 3 picks the category.
      const VxMemID id = (t % 2) ? (VxMemID)(VxMemType_Device | (VxUInt32)(t % 3)) : (VxMemID)(t % 3);
      // Thread set-up and tear-down are per thread, so each worker makes its own pair of calls
      // around its allocations.
      VX::MemoryMgr::InitForThread();
      for (int i = 0; i < kRounds; ++i) {
        void* p = VX::MemoryMgr::Malloc(id, 16 + (i % 64));
        // The reallocation counts as a free and an allocation, so every round adds two of each:
        // 4000 allocations and 4000 frees per thread over 2000 rounds.
        p = VX::MemoryMgr::Realloc(id, p, 32 + (i % 128));
        VX::MemoryMgr::Free(id, p);
      }
      VX::MemoryMgr::TermForThread();
    });
  }
  for (std::thread& th : threads) th.join();
  // Read only after all threads have joined, so that no charge is still in flight and the totals
  // can be compared exactly.
  std::vector<CategoryStats> after = AllRows();
  for (VxUInt32 r = 0; r < VX::MemoryMgr::kNumStatRows; ++r) {
    int users = 0;
    for (int t = 0; t < kThreads; ++t) {
      // Has to mirror the choice of id in the thread body, with 20 standing for the start of the
      // device rows. A row without users must show no change in use or counts.
      const VxUInt32 row = (t % 2) ? 20u + (VxUInt32)(t % 3) : (VxUInt32)(t % 3);
      if (row == r) ++users;
    }
    EXPECT_EQ(after[r].uUsed, before[r].uUsed) << r;
    EXPECT_EQ(after[r].uAllocs, before[r].uAllocs + (VxUInt32)(2 * kRounds * users)) << r;
    EXPECT_EQ(after[r].uFrees, before[r].uFrees + (VxUInt32)(2 * kRounds * users)) << r;
  }
}
