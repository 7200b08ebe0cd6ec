// The memory debug tool behind the memory manager at debug level 1: what it records, what it
// prints (trace lines, the leak report at termination) and the dump it writes through the stream
// manager, read back from a recording stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "memory/VxCrtMemHooks.h"
#include "memory/VxMemDebugTool.h"
#include "memory/VxMemoryMgr.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/NullStreamMgr.h"
#include "support/ScopedMemoryMgr.h"

namespace {

constexpr VxMemID kUntracked = (VxMemID)(VxMemType_NoTrack | VxMemID_Profiler);

VxMemSettings LevelOne(bool in_bFailing = false) {
  VxMemSettings s;
  VX::MemoryMgr::GetDefaultSettings(s);
  if (in_bFailing) {
    vxtest::FailingMemHooks::Reset();
    vxtest::FailingMemHooks::Fill(s);
  } else {
    VX::MemoryMgr::GetCrtHooks(s);
  }
  s.eMemoryDebugLevel = VxMemoryDebugLevel_Leaks;
  return s;
}

// A stream manager whose standard streams keep what is written in a string (C heap, unseen by the
// tool), and which can refuse to open.
class RecordingStreamMgr : public vxtest::NullStreamMgr {
 public:
  class Stream : public VX::IVxStdStream {
   public:
    explicit Stream(RecordingStreamMgr& in_owner) : m_owner(in_owner) {}
    void Destroy() override { ++m_owner.destroyed; }
    void GetInfo(VxStreamInfo&) override {}
    VxFileDesc* GetFileDescriptor() override { return nullptr; }
    VXRESULT SetStreamName(const char*) override { return VX_Success; }
    VxUInt32 GetBlockSize() override { return 1; }
    VXRESULT Read(void*, VxUInt32, bool, VxInt8, VxReal32, VxUInt32& out_size) override {
      out_size = 0;
      return VX_Fail;
    }
    VXRESULT Write(void* in_pBuffer, VxUInt32 in_uReqSize, bool in_bWait, VxInt8, VxReal32,
                   VxUInt32& out_size) override {
      m_owner.written.append(static_cast<const char*>(in_pBuffer), in_uReqSize);
      m_owner.bWaited = in_bWait;
      ++m_owner.writes;
      out_size = in_uReqSize;
      return VX_Success;
    }
    VxUInt64 GetPosition(bool*) override { return m_owner.written.size(); }
    VXRESULT SetPosition(VxInt64, VxMoveMethod) override {
      ++m_owner.seeks;
      return VX_Success;
    }
    void Cancel() override {}
    void* GetData(VxUInt32& out_size) override {
      out_size = 0;
      return nullptr;
    }
    VxStmStatus GetStatus() override { return VX_StmStatusIdle; }
    VxStmStatus WaitForPendingOperation() override { return VX_StmStatusIdle; }

   private:
    RecordingStreamMgr& m_owner;
  };

  VXRESULT CreateStd(const VxFileOpenData& in_open, VX::IVxStdStream*& out_pStream, bool in_bSync) override {
    path = in_open.pszFileName ? in_open.pszFileName : "";
    eMode = in_open.eOpenMode;
    if (in_open.pFlags) {
      uCompany = in_open.pFlags->uCompanyID;
      uCodec = in_open.pFlags->uCodecID;
    }
    bSyncOpen = in_bSync;
    if (bRefuse) return VX_FileNotFound;
    out_pStream = &m_stream;
    return VX_Success;
  }

  std::string path, written;
  VxOpenMode eMode = VX_OpenModeRead;
  VxUInt32 uCompany = 99, uCodec = 0;
  bool bSyncOpen = false, bWaited = false, bRefuse = false;
  int writes = 0, seeks = 0, destroyed = 0;

 private:
  Stream m_stream{*this};
};

// The rows of a dump (the text before its terminating zero byte, cut at each line break; each
// row keeps its line break).
std::vector<std::string> Rows(const std::string& in_dump) {
  std::vector<std::string> rows;
  const std::string text = in_dump.substr(0, in_dump.find('\0'));
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size() - 1;
    rows.push_back(text.substr(at, nl + 1 - at));
    at = nl + 1;
  }
  return rows;
}

std::string Pointer(const void* in_p) {
  char sz[32];
  std::snprintf(sz, sizeof(sz), "%p", in_p);
  return sz;
}

const char* const kHeaderRow = "Pool\tAddress\tSize\tLine\tFile\n";

}  // namespace

// Untracked IDs leave nothing; a reallocation that moves leaves one entry, for the new address;
// nothing is printed with the switches at their defaults; the dump opens the file for writing
// (company 0, codec 21, synchronously) and writes the header, a row per block and a zero byte.
TEST(VxMemDebugTool, RecordsTrackedBlocksAndDumpsThem) {
  VxMemSettings s = LevelOne();
  vxtest::ScopedMemoryMgr mm(s);
  ASSERT_TRUE(mm.Owns());
  EXPECT_EQ(s.pfDebugMalloc, nullptr);  // the caller's record keeps its (absent) debug hooks
  RecordingStreamMgr streams;
  // What the manager's own start left alive (the temporary allocator's first blocks).
  VX::MemoryMgr::DumpToFile("before.txt");
  const std::vector<std::string> before = Rows(streams.written);
  ASSERT_GE(before.size(), 1u);
  streams.written.clear();
  streams.writes = streams.destroyed = 0;
  testing::internal::CaptureStderr();

  void* u = VxAlloc(kUntracked, 64);
  EXPECT_EQ(VxMemDebugToolTrackedSize(kUntracked), 0u);
  void* a = VxAlloc(VxMemID_Object, 100);
  const VxUInt32 uLineA = __LINE__ - 1;
  void* b = VX::MemoryMgr::Malign(VxMemID_Event, 48, 64);
  EXPECT_EQ(VxMemDebugToolTrackedSize(VxMemID_Object), 100u);
  EXPECT_EQ(VxMemDebugToolTrackedSize(VxMemID_Event), 48u);
  // Grow it until it moves.
  void* r = a;
  size_t uSize = 100;
  while (r == a) {
    uSize *= 4;
    r = VxRealloc(VxMemID_Object, r, uSize);
    ASSERT_NE(r, nullptr);
  }
  const VxUInt32 uLineR = __LINE__ - 3;
  EXPECT_EQ(VxMemDebugToolTrackedSize(VxMemID_Object), uSize);

  VX::MemoryMgr::DumpToFile("live.txt");
  EXPECT_EQ(streams.path, "live.txt");
  EXPECT_EQ(streams.eMode, VX_OpenModeWrite);
  EXPECT_EQ(streams.uCompany, 0u);
  EXPECT_EQ(streams.uCodec, 21u);
  EXPECT_TRUE(streams.bSyncOpen);
  EXPECT_TRUE(streams.bWaited);
  EXPECT_EQ(streams.writes, 1);
  EXPECT_EQ(streams.seeks, 0);  // from the stream's start
  EXPECT_EQ(streams.destroyed, 1);
  ASSERT_FALSE(streams.written.empty());
  EXPECT_EQ(streams.written.back(), '\0');
  std::vector<std::string> rows = Rows(streams.written);
  ASSERT_EQ(rows.size(), before.size() + 2) << streams.written;
  EXPECT_EQ(rows[0], kHeaderRow);
  char szR[1024], szB[256];
  std::snprintf(szR, sizeof(szR), "0\t%p\t%6zu\t%5i\t%s\n", r, uSize, (int)uLineR, __FILE__);
  std::snprintf(szB, sizeof(szB), "1\t%p\t%6zu\t\tUnknown file\n", b, (size_t)48);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), std::string(szR)), 1) << streams.written;
  EXPECT_EQ(std::count(rows.begin(), rows.end(), std::string(szB)), 1) << streams.written;
  EXPECT_EQ(streams.written.find(Pointer(a) + "\t"), std::string::npos);
  EXPECT_EQ(streams.written.find(Pointer(u) + "\t"), std::string::npos);
  (void)uLineA;

  VxFree(VxMemID_Object, r);
  VxFree(VxMemID_Event, b);
  VxFree(kUntracked, u);
  EXPECT_EQ(VxMemDebugToolTrackedSize(VxMemID_Object), 0u);
  streams.written.clear();
  VX::MemoryMgr::DumpToFile("after.txt");
  EXPECT_EQ(Rows(streams.written), before);

  // A file that cannot be opened: one message, nothing written.
  streams.bRefuse = true;
  streams.written.clear();
  VX::MemoryMgr::DumpToFile("nowhere.txt");
  EXPECT_TRUE(streams.written.empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "*** Unable to dump memory stats.  Can't create stream for writing.\n");
}

// Each dump row is at most 1024 bytes, its line break included: a long file name is cut, and the
// rows after it are all there.
TEST(VxMemDebugTool, ADumpRowIsBoundedAndALongFileNameIsCut) {
  VxMemSettings s = LevelOne();
  vxtest::ScopedMemoryMgr mm(s);
  RecordingStreamMgr streams;
  const std::string longName = std::string(3000, 'x') + ".cpp";
  void* blocks[4] = {VX::MemoryMgr::dMalloc(VxMemID_Object, 10, longName.c_str(), 7),
                     VX::MemoryMgr::dMalloc(VxMemID_Object, 20, "short.cpp", 8),
                     VX::MemoryMgr::dMalloc(VxMemID_Object, 30, longName.c_str(), 9),
                     VX::MemoryMgr::dMalloc(VxMemID_Object, 40, "other.cpp", 10)};
  VX::MemoryMgr::DumpToFile("rows.txt");
  const std::vector<std::string> all = Rows(streams.written);
  // The rows of this test's blocks (the manager's own start leaves a few of its own).
  std::vector<std::string> rows{all[0]};
  for (size_t i = 1; i < all.size(); ++i)
    if (all[i].find("\tshort.cpp\n") != std::string::npos || all[i].find("\tother.cpp\n") != std::string::npos ||
        all[i].find("xxxx") != std::string::npos)
      rows.push_back(all[i]);
  ASSERT_EQ(rows.size(), 5u) << streams.written;
  EXPECT_EQ(rows[0], kHeaderRow);
  int cut = 0, whole = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_LE(rows[i].size(), 1024u) << i;
    EXPECT_EQ(rows[i].back(), '\n');
    if (rows[i].find("xxxx") != std::string::npos) {
      EXPECT_EQ(rows[i].size(), 1024u);
      ++cut;
    } else {
      ++whole;
    }
  }
  EXPECT_EQ(cut, 2);
  EXPECT_EQ(whole, 2);
  char sz[256];
  std::snprintf(sz, sizeof(sz), "0\t%p\t%6zu\t%5i\t%s\n", blocks[3], (size_t)40, 10, "other.cpp");
  EXPECT_NE(streams.written.find(sz), std::string::npos);
  size_t uRowBytes = 0;
  for (const std::string& row : all) uRowBytes += row.size();
  EXPECT_EQ(streams.written.size(), uRowBytes + 1);  // and the zero byte
  for (void* p : blocks) VxFree(VxMemID_Object, p);
}

// The tool on its own (not installed as the manager's hooks): its empty table dumps as the
// header line and a zero byte.
TEST(VxMemDebugTool, AnEmptyTableDumpsItsHeaderAndAZeroByte) {
  vxtest::ScopedMemoryMgr mm;
  RecordingStreamMgr streams;
  ASSERT_EQ(VxMemDebugToolInit(), VX_Success);
  VxMemDebugToolDumpToFile("empty.txt");
  EXPECT_EQ(streams.written, std::string(kHeaderRow) + std::string(1, '\0'));
  testing::internal::CaptureStderr();
  VxMemDebugToolTerm();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing leaked
}

// With the switches at their defaults nothing is printed until termination; then each block
// still alive gives one leak line (with its file and line, or "Unknown file") followed by its
// captured frames, which resolve to this test.
TEST(VxMemDebugTool, LeaksAreReportedAtTerminationWithTheirFrames) {
  VxMemSettings s = LevelOne();
  std::unique_ptr<vxtest::ScopedMemoryMgr> mm(new vxtest::ScopedMemoryMgr(s));
  ASSERT_TRUE(mm->Owns());
  testing::internal::CaptureStderr();
  void* a = VxAlloc(VxMemID_Object, 24);
  const int iLine = __LINE__ - 1;
  void* b = VX::MemoryMgr::Malloc(VxMemID_Event, 40);
  void* c = VxAlloc(VxMemID_Event, 8);
  VxFree(VxMemID_Event, c);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  std::string report;
  {
    vxtest::AssertRecorder rec;  // termination also finds the bytes still charged
    testing::internal::CaptureStderr();
    mm.reset();
    report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(rec.Saw("allocationSizes"));
  }
  char szA[1024], szB[256];
  std::snprintf(szA, sizeof(szA), "** Memory leak in Vexlo pool 0: %p\t%6zu\t%5i\t%s\n", a, (size_t)24, iLine, __FILE__);
  std::snprintf(szB, sizeof(szB), "** Memory leak in Vexlo pool 1: %p\t%6zu\t\tUnknown file\n", b, (size_t)40);
  std::istringstream lines(report);
  std::string line, current;
  int leaks = 0;
  std::vector<std::string> heads;
  std::vector<int> framesAfter;
  std::vector<bool> testFrame;
  while (std::getline(lines, line)) {
    if (line.rfind("** Memory leak", 0) == 0) {
      heads.push_back(line + "\n");
      framesAfter.push_back(0);
      testFrame.push_back(false);
      ++leaks;
    } else if (!heads.empty() && line.rfind("\t", 0) == 0) {
      ++framesAfter.back();
      if (line.find("LeaksAreReportedAtTerminationWithTheirFrames") != std::string::npos) testFrame.back() = true;
    }
  }
  ASSERT_EQ(leaks, 2) << report;
  EXPECT_TRUE((heads[0] == szA && heads[1] == szB) || (heads[0] == szB && heads[1] == szA)) << report;
  for (int i = 0; i < 2; ++i) {
    EXPECT_GT(framesAfter[i], 2) << report;
    EXPECT_TRUE(testFrame[i]) << report;
  }
  VX::MemoryMgr::VxCrtFree(VxMemID_Object, a);
  VX::MemoryMgr::VxCrtFree(VxMemID_Event, b);
}

// The trace switches: a line per call within the size range (frees only when asked), each with
// its call index, followed by its frames when asked.
TEST(VxMemDebugTool, TraceLinesFollowTheSwitches) {
  VxMemSettings s = LevelOne();
  vxtest::ScopedMemoryMgr mm(s);
  struct Restore {
    ~Restore() {
      g_VxMemDebugToolTraceAllocations = 0;
      g_VxMemDebugToolTraceAllocationFrees = 0;
      g_VxMemDebugToolTraceCallstacks = 0;
      g_VxMemDebugToolTraceAllocationsMinSize = 0;
    }
  } restore;
  g_VxMemDebugToolTraceAllocations = 1;
  g_VxMemDebugToolTraceCallstacks = 1;
  testing::internal::CaptureStderr();
  void* p = VX::MemoryMgr::dMalloc(VxMemID_Event, 32, "a.cpp", 5);
  VxFree(VxMemID_Event, p);  // frees not asked: no line
  g_VxMemDebugToolTraceCallstacks = 0;
  g_VxMemDebugToolTraceAllocationFrees = 1;
  void* q = VX::MemoryMgr::dMalign(VxMemID_Object, 48, 32, "b.cpp", 6);
  void* r = VX::MemoryMgr::Realloc(VxMemID_Object, q, 64);
  VxFree(VxMemID_Object, r);
  g_VxMemDebugToolTraceAllocationsMinSize = 100;
  void* t = VX::MemoryMgr::dMalloc(VxMemID_Object, 99, "c.cpp", 7);  // below the range: not traced
  g_VxMemDebugToolTraceAllocationFrees = 0;
  VxFree(VxMemID_Object, t);
  const std::string out = testing::internal::GetCapturedStderr();

  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 5u) << out;
  std::smatch m;
  const std::string sp = Pointer(p), sq = Pointer(q), sr = Pointer(r);
  ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("#@ (\\d+) malloc 1 0x" + sp + " 32 a\\.cpp 5"))) << out;
  const int first = std::stoi(m[1]);
  ASSERT_TRUE(std::regex_match(lines[1], m, std::regex("callstack num frames (\\d+) hash ([0-9a-f]+)"))) << out;
  const int frames = std::stoi(m[1]);
  const int printed = std::min(frames, 5) - 2;  // frame numbers 2 .. min(frames, 5) - 1
  ASSERT_GT(printed, 0);
  for (int i = 0; i < printed; ++i) EXPECT_EQ(lines[2 + i].rfind("[" + std::to_string(2 + i) + "] ", 0), 0u) << out;
  const size_t at = 2 + printed;
  ASSERT_EQ(lines.size(), at + 3) << out;
  // The free of p took index first + 1 without a line.
  EXPECT_EQ(lines[at], "#@ " + std::to_string(first + 2) + " malign 0 0x" + sq + " 48 32 b.cpp 6");
  EXPECT_EQ(lines[at + 1], "#@ " + std::to_string(first + 3) + " realloc 0 0x" + sq + " 0x" + sr + " 64 (null) 0");
  EXPECT_EQ(lines[at + 2], "#@ " + std::to_string(first + 4) + " free 0 0x" + sr);
}

// A table that cannot grow: the assertion, and the block stays untracked (its release is then
// not found either).
TEST(VxMemDebugTool, AFullTableAssertsAndLeavesTheBlockUntracked) {
  using vxtest::FailingMemHooks;
  // First find how many blocks fill the table: the allocation that makes it grow is the one
  // that costs a second call.
  size_t uBeforeGrowth = 0;
  {
    VxMemSettings s = LevelOne(true);
    vxtest::ScopedMemoryMgr mm(s);
    std::vector<void*> blocks;
    for (;;) {
      const std::uint32_t calls = FailingMemHooks::AllocCalls();
      blocks.push_back(VX::MemoryMgr::Malloc(VxMemID_Object, 1));
      if (FailingMemHooks::AllocCalls() - calls == 2) break;
      ASSERT_LT(blocks.size(), 100000u);
    }
    uBeforeGrowth = blocks.size() - 1;
    for (void* p : blocks) VxFree(VxMemID_Object, p);
  }
  ASSERT_GT(uBeforeGrowth, 800u);
  VxMemSettings s = LevelOne(true);
  vxtest::ScopedMemoryMgr mm(s);
  std::vector<void*> blocks;
  for (size_t i = 0; i < uBeforeGrowth; ++i) blocks.push_back(VX::MemoryMgr::Malloc(VxMemID_Object, 1));
  vxtest::AssertRecorder rec;
  FailingMemHooks::FailOnCall(2);  // the block's own call succeeds, the table's growth fails
  void* extra = VX::MemoryMgr::Malloc(VxMemID_Object, 1);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(rec.Expressions(), std::vector<std::string>{"newPtr != nullptr"});
  EXPECT_EQ(VxMemDebugToolTrackedSize(VxMemID_Object), uBeforeGrowth);
  rec.Clear();
  VxFree(VxMemID_Object, extra);
  EXPECT_EQ(rec.Expressions(), std::vector<std::string>{"found != -1"});
  rec.Clear();
  // The table grows on the next try and keeps tracking.
  void* next = VX::MemoryMgr::Malloc(VxMemID_Object, 3);
  EXPECT_EQ(VxMemDebugToolTrackedSize(VxMemID_Object), uBeforeGrowth + 3);
  VxFree(VxMemID_Object, next);
  for (void* p : blocks) VxFree(VxMemID_Object, p);
  EXPECT_EQ(rec.Count(), 0u);
  EXPECT_EQ(VxMemDebugToolTrackedSize(VxMemID_Object), 0u);
}

// Threads allocating, reallocating and freeing at once over the C heap, which hands a freed
// address straight to another thread: the table ends exact and no release goes missing.
TEST(VxMemDebugToolConcurrency, ThreadsReusingAddressesKeepTheTableExact) {
  VxMemSettings s = LevelOne();
  vxtest::ScopedMemoryMgr mm(s);
  g_VxmemDebugToolCaptureStackTraces = 0;  // the table and its lock, not the unwinder, are under test
  vxtest::AssertRecorder rec;
  std::vector<std::thread> threads;
  std::atomic<size_t> live{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &live] {
      std::mt19937 rng(t + 1);
      std::vector<void*> mine;
      for (int i = 0; i < 20000; ++i) {
        const int op = (int)(rng() % 3);
        if (op == 0 || mine.empty()) {
          mine.push_back(VX::MemoryMgr::Malloc(VxMemID_Object, 16 + rng() % 64));
        } else if (op == 1) {
          void*& p = mine[rng() % mine.size()];
          p = VX::MemoryMgr::Realloc(VxMemID_Object, p, 16 + rng() % 256);
        } else {
          const size_t k = rng() % mine.size();
          VxFree(VxMemID_Object, mine[k]);
          mine[k] = mine.back();
          mine.pop_back();
        }
      }
      live += mine.size();
      for (void* p : mine) VxFree(VxMemID_Object, p);
    });
  }
  for (std::thread& th : threads) th.join();
  g_VxmemDebugToolCaptureStackTraces = 1;
  EXPECT_GT(live.load(), 0u);
  EXPECT_EQ(rec.Count(), 0u);
  EXPECT_EQ(VxMemDebugToolTrackedSize(VxMemID_Object), 0u);
}
