#include "memory/VxTempAlloc.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "memory/VxMemoryMgr.h"
#include "stream/IVxStreamMgr.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace TA = VX::TempAlloc;
using TA::Lifetime_Current;
using TA::Lifetime_Double;
using TA::Type_AudioRender;
using vxtest::AssertRecorder;
using vxtest::FailingMemHooks;
using vxtest::ScopedMemoryMgr;

namespace {

constexpr VxUInt32 kDefaultUnit = 523264;  // 511 KiB

TA::InitSettings Settings(VxUInt32 in_uUnit = 4096, bool in_bSentinels = true) {
  TA::InitSettings s[TA::Type_NUM];
  TA::GetDefaultSettings(s);
  s[0].uMinimumBlockSize = in_uUnit;
  s[0].bSentinels = in_bSentinels;
  return s[0];
}

void Tick() { TA::BeginTick(Type_AudioRender); }
void Release() { TA::ReleaseBlocksForThread(Type_AudioRender); }
TA::Stats Stats() { return TA::GetStats(Type_AudioRender); }

void* Alloc(TA::Lifetime in_eLifetime, size_t in_uSize, VxUInt32 in_uAlign = 4, const char* in_pszName = "test") {
  return TA::Malign(Type_AudioRender, in_eLifetime, in_uSize, in_uAlign, in_pszName);
}

bool Overlap(const void* a, size_t na, const void* b, size_t nb) {
  const char* pa = static_cast<const char*>(a);
  const char* pb = static_cast<const char*>(b);
  return pa < pb + nb && pb < pa + na;
}

bool Filled(const void* p, size_t n, unsigned char v) {
  const unsigned char* q = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (q[i] != v) return false;
  return true;
}

// Runs every test on a fresh allocator with the test's settings; the memory manager's Term at
// the end of the scope asserts that every block was freed.
class TempAllocTest : public ::testing::Test {
 protected:
  void Start(const TA::InitSettings& in_settings) {
    TA::Term();
    ASSERT_EQ(TA::Init(&in_settings), VX_Success);
  }
  void TearDown() override { Release(); }

  ScopedMemoryMgr m_mem;
};

}  // namespace

namespace {

// A stream manager over memory: every stream appends to one text; what the report does not use
// fails.
class FakeStreamMgr : public VX::IVxStreamMgr {
 public:
  class Stream : public VX::IVxStdStream {
   public:
    explicit Stream(FakeStreamMgr& in_mgr) : m_mgr(in_mgr) {}
    void Destroy() override {
      ++m_mgr.destroyed;
      delete this;
    }
    void GetInfo(VxStreamInfo&) override {}
    VxFileDesc* GetFileDescriptor() override { return nullptr; }
    VXRESULT SetStreamName(const char*) override { return VX_Success; }
    VxUInt32 GetBlockSize() override { return 1; }
    VXRESULT Read(void*, VxUInt32, bool, VxInt8, VxReal32, VxUInt32& out_size) override {
      out_size = 0;
      return VX_Fail;
    }
    VxUInt64 GetPosition(bool*) override { return m_mgr.text.size(); }
    void Cancel() override {}
    void* GetData(VxUInt32& out_size) override {
      out_size = 0;
      return nullptr;
    }
    VxStmStatus GetStatus() override { return VxStmStatus(); }
    VxStmStatus WaitForPendingOperation() override { return VxStmStatus(); }
    VXRESULT Write(void* in_pBuffer, VxUInt32 in_uReqSize, bool in_bWait, VxInt8, VxReal32, VxUInt32& out_uSize) override {
      EXPECT_TRUE(in_bWait);
      m_mgr.text.append(static_cast<const char*>(in_pBuffer), in_uReqSize);
      ++m_mgr.writes;
      out_uSize = in_uReqSize;
      return VX_Success;
    }
    VXRESULT SetPosition(VxInt64 in_iOffset, VxMoveMethod in_eMethod) override {
      m_mgr.positions.push_back({in_iOffset, in_eMethod});
      return m_mgr.bFailSetPosition ? VX_Fail : VX_Success;
    }

   private:
    FakeStreamMgr& m_mgr;
  };

  FakeStreamMgr() { m_pStreamMgr = this; }
  ~FakeStreamMgr() override { m_pStreamMgr = nullptr; }
  void Destroy() override {}
  VX::IVxStreamMgrProfile* GetStreamMgrProfile() override { return nullptr; }
  VXRESULT CreateAuto(const VxFileOpenData&, const VxAutoStmHeuristics&, VxAutoStmBufSettings*, VX::IVxAutoStream*&,
                      bool, bool) override {
    return VX_Fail;
  }
  VXRESULT CreateAuto(void*, VxUInt64, const VxAutoStmHeuristics&, VX::IVxAutoStream*&) override { return VX_Fail; }
  VXRESULT PinFileInCache(VxFileID, VxFileSystemFlags*, VxInt8) override { return VX_Fail; }
  VXRESULT UnpinFileInCache(VxFileID, VxInt8) override { return VX_Fail; }
  VXRESULT UpdateCachingPriority(VxFileID, VxInt8, VxInt8) override { return VX_Fail; }
  VXRESULT GetBufferStatusForPinnedFile(VxFileID, VxReal32&, bool&) override { return VX_Fail; }
  VXRESULT RelocateMemoryStream(VX::IVxAutoStream*, VxUInt8*) override { return VX_Fail; }
  VXRESULT CreateStd(const VxFileOpenData& in_open, VX::IVxStdStream*& out_pStream, bool in_bSync) override {
    path = in_open.pszFileName ? in_open.pszFileName : "";
    openMode = in_open.eOpenMode;
    codec = in_open.pFlags ? in_open.pFlags->uCodecID : 0xFFFF;
    company = in_open.pFlags ? in_open.pFlags->uCompanyID : 0xFFFF;
    sync = in_bSync;
    if (bFailCreate) return VX_Fail;
    out_pStream = new Stream(*this);
    return VX_Success;
  }

  std::string text, path;
  VxUInt32 openMode = 99, codec = 0, company = 0;
  bool sync = false, bFailCreate = false, bFailSetPosition = false;
  int writes = 0, destroyed = 0;
  std::vector<std::pair<VxInt64, VxMoveMethod>> positions;
};

std::string Line(const char* in_pszFmt, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* in_pszFmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, in_pszFmt);
  std::vsnprintf(buf, sizeof(buf), in_pszFmt, args);
  va_end(args);
  return buf;
}

}  // namespace

// ---- Lifetimes ---------------------------------------------------------------------------------

TEST_F(TempAllocTest, CurrentAllocationLivesUntilTheNextTick) {
  Start(Settings());
  void* a = Alloc(Lifetime_Current, 100);
  ASSERT_NE(a, nullptr);
  std::memset(a, 0xAB, 100);
  Release();

  // Same tick, given back: still live, so nothing new may overlap it.
  void* b = Alloc(Lifetime_Current, 100);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(Overlap(a, 100, b, 100));
  std::memset(b, 0x11, 100);
  EXPECT_TRUE(Filled(a, 100, 0xAB));
  Release();

  // The next tick empties the block: the same request lands where the first one did.
  Tick();
  EXPECT_EQ(Alloc(Lifetime_Current, 100), a);
}

TEST_F(TempAllocTest, DoubleAllocationSurvivesOneMoreTick) {
  Start(Settings());
  void* d = Alloc(Lifetime_Double, 100);
  ASSERT_NE(d, nullptr);
  std::memset(d, 0xCD, 100);
  Release();

  Tick();
  // During the next tick, new allocations of either lifetime leave it alone.
  for (int i = 0; i < 8; ++i) {
    void* c = Alloc(Lifetime_Current, 100);
    void* d2 = Alloc(Lifetime_Double, 100);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d2, nullptr);
    EXPECT_FALSE(Overlap(c, 100, d, 100));
    EXPECT_FALSE(Overlap(d2, 100, d, 100));
    std::memset(c, 0, 100);
    std::memset(d2, 0, 100);
  }
  EXPECT_TRUE(Filled(d, 100, 0xCD));
  Release();

  // The second tick after it empties its block.
  Tick();
  EXPECT_EQ(Alloc(Lifetime_Double, 100), d);
}

TEST_F(TempAllocTest, HeldBlockIsNotRecycledByTick) {
  Start(Settings());
  void* a = Alloc(Lifetime_Current, 100);
  std::memset(a, 0x5A, 100);
  Tick();  // the block is still held by this thread
  void* b = Alloc(Lifetime_Current, 100);
  EXPECT_FALSE(Overlap(a, 100, b, 100));
  EXPECT_TRUE(Filled(a, 100, 0x5A));
  EXPECT_EQ(Stats().uBlocksUsed, 0u);  // held blocks are not counted
}

// ---- Arguments ---------------------------------------------------------------------------------

TEST_F(TempAllocTest, AlignmentsBelowTheBlockAlignmentAreHonoured) {
  Start(Settings());
  for (VxUInt32 uAlign : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u}) {
    for (size_t uSize : {1, 3, 17, 100}) {
      void* p = Alloc(Lifetime_Current, uSize, uAlign);
      ASSERT_NE(p, nullptr) << uAlign;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % uAlign, 0u) << "alignment " << uAlign << " size " << uSize;
      std::memset(p, 0x77, uSize);
    }
  }
}

TEST_F(TempAllocTest, BadArgumentsGiveNullAndAnAssertion) {
  Start(Settings());
  struct Case {
    VxUInt32 type;
    VxUInt32 lifetime;
    size_t size;
    VxUInt32 align;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, 16, 256, "in_uAlignment < kBlockAlignment"},
      {0, 0, 16, 512, "in_uAlignment < kBlockAlignment"},
      {0, 0, 16, 3, "(in_uAlignment & (in_uAlignment - 1)) == 0"},
      {0, 0, 16, 24, "(in_uAlignment & (in_uAlignment - 1)) == 0"},
      {0, 0, 16, 0, "in_uAlignment > 0"},
      {0, 0, 0, 4, "in_uSize > 0"},
      {0, 2, 16, 4, "in_eLifetime < Lifetime_NUM"},
      {1, 0, 16, 4, "in_eType < Type_NUM"},
  };
  for (const Case& c : cases) {
    AssertRecorder rec;
    EXPECT_EQ(TA::Malign((TA::Type)c.type, (TA::Lifetime)c.lifetime, c.size, c.align, "bad"), nullptr) << c.expected;
    EXPECT_TRUE(rec.Saw(c.expected)) << c.expected;
  }
  AssertRecorder rec;
  TA::BeginTick((TA::Type)1);
  EXPECT_TRUE(rec.Saw("in_eType < Type_NUM"));
}

TEST_F(TempAllocTest, RequestTooLargeForABlockGivesNull) {
  Start(Settings());
  EXPECT_EQ(Alloc(Lifetime_Current, (size_t)1 << 31), nullptr);
  EXPECT_EQ(Alloc(Lifetime_Current, (size_t)1 << 40), nullptr);
  EXPECT_NE(Alloc(Lifetime_Current, 64), nullptr);
}

// ---- Sentinels ---------------------------------------------------------------------------------

TEST_F(TempAllocTest, OverrunIsReportedWithTheOverrunAllocationsName) {
  // Overrun of the first allocation of a block (nothing above it but the block end) and of a
  // later one (another allocation sits above it).
  for (int iVictim = 0; iVictim < 3; ++iVictim) {
    Start(Settings());
    const char* names[3] = {"FirstScratch", "SecondScratch", "ThirdScratch"};
    char* p[3];
    for (int i = 0; i < 3; ++i) {
      p[i] = static_cast<char*>(Alloc(Lifetime_Current, 24, 4, names[i]));
      ASSERT_NE(p[i], nullptr);
      std::memset(p[i], 0, 24);
    }
    p[iVictim][24] = 0x42;  // one byte past its end
    Release();

    AssertRecorder rec;
    testing::internal::CaptureStderr();
    EXPECT_EQ(TA::VerifySentinels(Type_AudioRender), 1u);
    Tick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("\"") + names[iVictim] + "\""), std::string::npos) << err;
    for (int i = 0; i < 3; ++i) {
      if (i != iVictim) {
        EXPECT_EQ(err.find(names[i]), std::string::npos) << err;
      }
    }
    EXPECT_TRUE(rec.Saw("pSentinel->padding1 == AllocSentinel::PaddingCheck"));
    // The tick emptied the block: the next tick finds nothing wrong.
    rec.Clear();
    Tick();
    EXPECT_EQ(rec.Count(), 0u);
  }
}

TEST_F(TempAllocTest, IntactSentinelsReportNothingAndLongNamesAreCut) {
  Start(Settings());
  // 100 characters, each telling its position, so that any cut shows where it fell.
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += (char)('A' + i % 26);
  for (int i = 0; i < 50; ++i) {
    char* p = static_cast<char*>(Alloc(i % 2 ? Lifetime_Current : Lifetime_Double, 1 + i * 7, 8, longName.c_str()));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xFF, 1 + i * 7);  // exactly its own bytes
  }
  Release();
  testing::internal::CaptureStderr();
  EXPECT_EQ(TA::VerifySentinels(Type_AudioRender), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  Tick();
  Tick();

  // A sentinel keeps the first 40 characters: an overrun names the allocation by exactly those.
  char* p = static_cast<char*>(Alloc(Lifetime_Current, 24, 4, longName.c_str()));
  ASSERT_NE(p, nullptr);
  p[24] = 0x42;
  Release();
  {
    AssertRecorder rec;
    testing::internal::CaptureStderr();
    EXPECT_EQ(TA::VerifySentinels(Type_AudioRender), 1u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"" + longName.substr(0, 40) + "\"\n"), std::string::npos) << err;
    Tick();  // empties the block
  }
  Tick();

  // The per-name totals keep 39 characters and a terminator.
  TA::InitSettings s = Settings(kDefaultUnit, false);
  s.bTrackAllocations = true;
  Start(s);
  ASSERT_NE(Alloc(Lifetime_Current, 64, 8, longName.c_str()), nullptr);
  ASSERT_NE(Alloc(Lifetime_Current, 64, 8, (longName.substr(0, 39) + "-another-tail").c_str()), nullptr);
  Release();
  Tick();
  FakeStreamMgr mgr;
  TA::DumpToFile(Type_AudioRender, "names.txt", false);
  // Both names cut to the same 39 characters: one line of totals for both allocations.
  EXPECT_NE(mgr.text.find(Line("\t%32s: %9d B (%4.2f MiB) (%d allocs)\n", longName.substr(0, 39).c_str(), 2 * (64 + 8),
                               2 * (64 + 8) / 1048576.0, 2)),
            std::string::npos)
      << mgr.text;
  EXPECT_EQ(mgr.text.find(longName.substr(0, 40)), std::string::npos) << mgr.text;
}

TEST_F(TempAllocTest, WithoutSentinelsAllocationsArePacked) {
  Start(Settings(4096, false));
  char* a = static_cast<char*>(Alloc(Lifetime_Current, 64, 8));
  char* b = static_cast<char*>(Alloc(Lifetime_Current, 64, 8));
  EXPECT_EQ(a - b, 64 + 8);  // size word only
  Start(Settings(4096, true));
  a = static_cast<char*>(Alloc(Lifetime_Current, 64, 8));
  b = static_cast<char*>(Alloc(Lifetime_Current, 64, 8));
  EXPECT_EQ(a - b, 64 + 8 + 64);  // size word and sentinel
}

// ---- Block sizing and policies -----------------------------------------------------------------

TEST_F(TempAllocTest, NewBlockIsTheSmallestUnitMultipleOfFourTimesTheRequest) {
  struct Case {
    size_t size;
    VxUInt32 expectedBlock;
  };
  const Case cases[] = {
      {1, kDefaultUnit},
      {kDefaultUnit / 4, kDefaultUnit},
      {kDefaultUnit / 4 + 1, 2 * kDefaultUnit},
      {200 * 1024, 1046528},
      {300000, 3 * kDefaultUnit},
      {kDefaultUnit, 4 * kDefaultUnit},
  };
  for (const Case& c : cases) {
    TA::InitSettings s = Settings(kDefaultUnit);
    s.uMinimumBlockCount = 0;  // no initial block: the request makes its own
    Start(s);
    ASSERT_NE(Alloc(Lifetime_Current, c.size), nullptr);
    Release();
    Tick();
    EXPECT_EQ(Stats().uMemReserved, c.expectedBlock) << c.size;
    EXPECT_EQ(Stats().uBlocksUsed, 1u);
  }
}

TEST_F(TempAllocTest, RequestThatFindsNoRoomGetsABlockOfItsOwnSize) {
  Start(Settings(kDefaultUnit));  // one initial block
  ASSERT_NE(Alloc(Lifetime_Current, 400000), nullptr);  // fills most of it
  ASSERT_NE(Alloc(Lifetime_Current, 200 * 1024), nullptr);
  Release();
  Tick();
  EXPECT_EQ(Stats().uBlocksUsed, 2u);
  EXPECT_EQ(Stats().uMemReserved, kDefaultUnit + 1046528u);
}

// A scan takes a block only when 1024 bytes beyond its 72-byte header stay free below the new
// allocation, while the thread that holds a block fills it down to the header.
TEST_F(TempAllocTest, ScanNeedsSpareRoomButTheHolderFillsDownToTheHeader) {
  constexpr size_t kUnit = 4096, kHeader = 72, kSizeWord = 8;
  Start(Settings(kUnit, false));  // one initial block, no sentinels
  // Offsets are (offset - size) rounded down to 4, minus the size word; the address follows it.
  auto offsetAfter = [](size_t in_offset, size_t in_size) { return ((in_offset - in_size) & ~size_t(3)) - kSizeWord; };
  const size_t first = kUnit - 1200 - kSizeWord;  // leaves the block's offset at 1200
  char* p1 = static_cast<char*>(Alloc(Lifetime_Current, first));
  ASSERT_NE(p1, nullptr);
  char* block = p1 - kSizeWord - offsetAfter(kUnit, first);
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 256, 0u);  // block starts are 256-aligned
  auto inBlock = [block](const void* in_p) {
    return static_cast<const char*>(in_p) >= block && static_cast<const char*>(in_p) < block + kUnit;
  };
  Release();
  ASSERT_EQ(offsetAfter(1200, 100), kHeader + 1024 - 4);  // one word short of the scan's margin
  void* p2 = Alloc(Lifetime_Current, 100);
  ASSERT_NE(p2, nullptr);
  EXPECT_FALSE(inBlock(p2)) << "a scan took a block without its spare room";
  Release();
  ASSERT_EQ(offsetAfter(1200, 96), kHeader + 1024);
  char* p3 = static_cast<char*>(Alloc(Lifetime_Current, 96));
  EXPECT_EQ(p3, block + kHeader + 1024 + kSizeWord);
  // Now held: the fast path goes down to the header exactly, and then gives the block up.
  ASSERT_EQ(offsetAfter(kHeader + 1024, 1016), kHeader);
  char* p4 = static_cast<char*>(Alloc(Lifetime_Current, 1016));
  EXPECT_EQ(p4, block + kHeader + kSizeWord);
  void* p5 = Alloc(Lifetime_Current, 1);
  ASSERT_NE(p5, nullptr);
  EXPECT_FALSE(inBlock(p5));
  Release();
  Tick();
  EXPECT_EQ(Stats().uBlocksUsed, 2u);
  EXPECT_EQ(Stats().uMemUsed, kUnit - kHeader + (kUnit - offsetAfter(offsetAfter(kUnit, 100), 1)));
}

// Two blocks serve every tick, swapping roles. A block whose Double data has aged one tick takes
// only Current data (both expire at the same next tick), so each round's Current allocation joins
// the previous round's Double one, and the round's Double allocation opens the other block. From
// the second tick on, the ticks count exactly 2 blocks holding 100000 + 2 × 50000 bytes (plus the
// size word and sentinel of each of the three allocations); a third block is never made.
TEST_F(TempAllocTest, BlocksAreReusedTickAfterTick) {
  Start(Settings(kDefaultUnit));
  constexpr VxUInt32 kPerAlloc = 8 + 64;  // size word and sentinel
  for (int i = 0; i < 20; ++i) {
    ASSERT_NE(Alloc(Lifetime_Current, 100000), nullptr);
    ASSERT_NE(Alloc(Lifetime_Double, 50000), nullptr);
    Release();
    Tick();
    SCOPED_TRACE(i);
    EXPECT_EQ(Stats().uBlocksUsed, 2u);
    EXPECT_EQ(Stats().uMemUsed, i == 0 ? 150000u + 2 * kPerAlloc : 200000u + 3 * kPerAlloc);
  }
  EXPECT_EQ(Stats().uPeakBlocksUsed, 2u);
  EXPECT_EQ(Stats().uPeakMemReserved, 2 * kDefaultUnit);
}

TEST_F(TempAllocTest, SurplusEmptyBlocksAreFreedDownToThePolicy) {
  struct Case {
    VxUInt32 minCount;
    VxUInt32 maxUnused;
  };
  const Case cases[] = {{1, 1}, {1, 3}, {2, 0}, {0, 0}, {3, 1}, {0, 2}};
  for (const Case& c : cases) {
    TA::InitSettings s = Settings(4096);
    s.uMinimumBlockCount = c.minCount;
    s.uMaximumUnusedBlocks = c.maxUnused;
    Start(s);
    for (int i = 0; i < 20; ++i) ASSERT_NE(Alloc(Lifetime_Current, 3000), nullptr);
    Release();
    Tick();  // counts them all; only never-used blocks are empty yet; then all are emptied
    ASSERT_GE(Stats().uBlocksUsed, 6u);
    Tick();  // all empty: the surplus goes
    Tick();
    const VxUInt32 uExpected = c.minCount > c.maxUnused ? c.minCount : c.maxUnused;
    EXPECT_EQ(Stats().uBlocksUsed, uExpected) << "min " << c.minCount << " unused " << c.maxUnused;
  }
}

TEST_F(TempAllocTest, IdleBlockWithDoubleDataIsNotFreedAsSurplus) {
  TA::InitSettings s = Settings(4096);
  s.uMinimumBlockCount = 0;
  s.uMaximumUnusedBlocks = 0;
  Start(s);
  char* d = static_cast<char*>(Alloc(Lifetime_Double, 900));
  std::memset(d, 0x3C, 900);
  Release();
  Tick();
  EXPECT_TRUE(Filled(d, 900, 0x3C));  // d in its last tick
  Tick();  // the block still holds d (expiring now): it stays, and is emptied
  EXPECT_EQ(Stats().uBlocksUsed, 1u);
  Tick();  // still there to be counted (empty now, it goes as surplus at this tick)
  EXPECT_EQ(Stats().uBlocksUsed, 1u);
}

TEST_F(TempAllocTest, ReleaseIdleBlocksEachTick) {
  TA::InitSettings s = Settings(4096);
  s.bReleaseIdleBlocksEachTick = true;
  Start(s);
  Tick();
  EXPECT_EQ(Stats().uBlocksUsed, 0u);  // none made at Init
  ASSERT_NE(Alloc(Lifetime_Current, 100), nullptr);
  ASSERT_NE(Alloc(Lifetime_Double, 100), nullptr);
  Release();
  Tick();
  EXPECT_EQ(Stats().uBlocksUsed, 2u);  // the Current block goes now
  Tick();
  EXPECT_EQ(Stats().uBlocksUsed, 1u);  // the Double block goes now
  Tick();
  EXPECT_EQ(Stats().uBlocksUsed, 0u);
  EXPECT_EQ(Stats().uPeakBlocksUsed, 2u);
}

TEST_F(TempAllocTest, OneBlockPerAllocation) {
  TA::InitSettings s = Settings(4096, false);
  s.bOneBlockPerAllocation = true;
  Start(s);
  char* p[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = static_cast<char*>(Alloc(Lifetime_Current, 100));
    ASSERT_NE(p[i], nullptr);
  }
  char* d = static_cast<char*>(Alloc(Lifetime_Double, 100, 16));
  ASSERT_NE(d, nullptr);
  Release();
  Tick();
  // The initial block plus one exact block each: alignment + size + 80.
  EXPECT_EQ(Stats().uBlocksUsed, 5u);
  EXPECT_EQ(Stats().uMemReserved, 4096u + 3 * (4 + 100 + 80) + (16 + 100 + 80));
  Tick();
  EXPECT_EQ(Stats().uBlocksUsed, 1u);  // only the Double one was left
  Tick();
  EXPECT_EQ(Stats().uBlocksUsed, 0u);
}

// ---- Statistics ----------------------------------------------------------------------------------

TEST_F(TempAllocTest, StatisticsAndPeaks) {
  for (bool bSentinels : {false, true}) {
    Start(Settings(kDefaultUnit, bSentinels));
    const size_t sizes[] = {64, 128, 256};
    VxUInt32 uExpected = 0;
    for (size_t n : sizes) {
      ASSERT_NE(Alloc(Lifetime_Current, n, 8), nullptr);
      uExpected += (VxUInt32)n + 8 + (bSentinels ? 64 : 0);
    }
    Release();
    Tick();
    TA::Stats st = Stats();
    EXPECT_EQ(st.uMemUsed, uExpected);
    EXPECT_EQ(st.uMemReserved, kDefaultUnit);
    EXPECT_EQ(st.uBlocksUsed, 1u);
    EXPECT_EQ(st.uPeakBlockUsage, uExpected);
    Tick();
    TA::GetTempAllocStats(Type_AudioRender, st);
    EXPECT_EQ(st.uMemUsed, 0u);
    EXPECT_EQ(st.uPeakMemUsed, uExpected);
    EXPECT_EQ(st.uPeakMemReserved, kDefaultUnit);
    EXPECT_EQ(st.uPeakBlocksUsed, 1u);
    EXPECT_EQ(st.uPeakBlockUsage, uExpected);
  }
}

// ---- Reallocation, typed and plug-in forms --------------------------------------------------------

TEST_F(TempAllocTest, ReallocCopiesTheSmallerSizeAndLeavesTheOldAlone) {
  Start(Settings());
  unsigned char* a = static_cast<unsigned char*>(TA::Malloc(Type_AudioRender, Lifetime_Current, 16, "r"));
  for (int i = 0; i < 16; ++i) a[i] = (unsigned char)(i + 1);
  unsigned char* b = static_cast<unsigned char*>(TA::Realloc(a, Type_AudioRender, Lifetime_Current, 32, "r"));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], i + 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], i + 1);
  std::memset(b + 16, 0xEE, 16);
  unsigned char* c =
      static_cast<unsigned char*>(TA::ReallocAlign(b, Type_AudioRender, Lifetime_Current, 20, 64, "r"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c) % 64, 0u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c[i], i + 1);
  for (int i = 16; i < 20; ++i) EXPECT_EQ(c[i], 0xEE);
  EXPECT_NE(TA::Realloc(nullptr, Type_AudioRender, Lifetime_Current, 10, "r"), nullptr);
}

TEST_F(TempAllocTest, MalignTypedFloats) {
  Start(Settings());
  float* f = TA::MalignTyped<float>(Type_AudioRender, Lifetime_Current, 100, 16, "mix");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f) % 16, 0u);
  for (int i = 0; i < 100; ++i) f[i] = (float)i;
  float* g = TA::MalignTyped<float>(Type_AudioRender, Lifetime_Current, 100, 16, "mix");
  EXPECT_FALSE(Overlap(f, 100 * sizeof(float), g, 100 * sizeof(float)));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(f[i], (float)i);
}

TEST_F(TempAllocTest, PluginAllocatorsFollowTheirLifetime) {
  Start(Settings());
  VX::IVxPluginMemAlloc* pCur = &TA::MemAlloc::m_instanceAudioRenderCurrent;
  VX::IVxPluginMemAlloc* pDbl = &TA::MemAlloc::m_instanceAudioRenderDouble;
  char* a = static_cast<char*>(pCur->Malloc(40, __FILE__, __LINE__));
  char* d = static_cast<char*>(pDbl->Malign(40, 32, __FILE__, __LINE__));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % 32, 0u);
  std::memset(a, 1, 40);
  std::memset(d, 2, 40);
  pCur->Free(a);  // does nothing: a is still live
  char* b = static_cast<char*>(pCur->Malloc(40, __FILE__, __LINE__));
  EXPECT_FALSE(Overlap(a, 40, b, 40));
  EXPECT_TRUE(Filled(a, 40, 1));
  char* r = static_cast<char*>(pCur->Realloc(a, 80, __FILE__, __LINE__));
  EXPECT_TRUE(Filled(r, 40, 1));
  char* ra = static_cast<char*>(pDbl->ReallocAligned(d, 20, 64, __FILE__, __LINE__));
  EXPECT_TRUE(Filled(ra, 20, 2));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ra) % 64, 0u);
  Release();
  Tick();
  EXPECT_TRUE(Filled(d, 40, 2));  // Double: survives the first tick
}

// ---- Memory failure ------------------------------------------------------------------------------

TEST(TempAllocFailure, InitReportsInsufficientMemoryWhenTheInitialBlockFails) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  TA::InitSettings s = Settings(4096);
  s.uMinimumBlockCount = 2;
  s.bTrackAllocations = true;
  // Calls in order: summary table, block array, first block, its table, array growth, second
  // block, its table. A block's own table failing only costs that block its per-name totals.
  struct Case {
    std::uint32_t call;
    VXRESULT expected;
  };
  const Case cases[] = {{1, VX_InsufficientMemory}, {2, VX_InsufficientMemory}, {3, VX_InsufficientMemory},
                        {4, VX_Success},            {5, VX_InsufficientMemory}, {6, VX_InsufficientMemory},
                        {7, VX_Success}};
  for (const Case& c : cases) {
    TA::Term();
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(c.call);
    EXPECT_EQ(TA::Init(&s), c.expected) << "failing call " << c.call;
    FailingMemHooks::Disarm();
    // Still usable: blocks are made on demand.
    EXPECT_NE(Alloc(Lifetime_Current, 100, 4, "after"), nullptr);
    Release();
    Tick();
  }
  TA::Term();
  FailingMemHooks::Reset();
  EXPECT_EQ(TA::Init(&s), VX_Success);
}

TEST(TempAllocFailure, AllocationGivesNullWhenNoBlockCanBeMade) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  TA::InitSettings s = Settings(4096);
  s.uMinimumBlockCount = 0;
  TA::Term();
  ASSERT_EQ(TA::Init(&s), VX_Success);
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(Alloc(Lifetime_Current, 100), nullptr);
  EXPECT_EQ(Alloc(Lifetime_Double, 100), nullptr);
  FailingMemHooks::Disarm();
  EXPECT_NE(Alloc(Lifetime_Current, 100), nullptr);
  Release();
}

TEST(TempAllocFailure, UnusableBlockSizeIsReportedAndReplaced) {
  ScopedMemoryMgr mem;
  TA::InitSettings s = Settings(256);
  TA::Term();
  {
    AssertRecorder rec;
    EXPECT_EQ(TA::Init(&s), VX_Success);
    EXPECT_TRUE(rec.Saw("settings.uMinimumBlockSize > kBlockAlignment"));
  }
  EXPECT_NE(Alloc(Lifetime_Current, 1000), nullptr);
  Release();
  Tick();
  EXPECT_EQ(Stats().uMemReserved, kDefaultUnit);
}

// ---- Report --------------------------------------------------------------------------------------


TEST_F(TempAllocTest, ReportListsFiguresAndPerNameTotals) {
  TA::InitSettings s = Settings(kDefaultUnit, false);
  s.bTrackAllocations = true;
  Start(s);
  for (int i = 0; i < 3; ++i) ASSERT_NE(Alloc(Lifetime_Current, 64, 8, "Mixer"), nullptr);
  for (int i = 0; i < 2; ++i) ASSERT_NE(Alloc(Lifetime_Current, 120, 8, "Voice"), nullptr);
  Release();
  Tick();

  FakeStreamMgr mgr;
  TA::DumpToFile(Type_AudioRender, "dump.txt", true);
  EXPECT_EQ(mgr.path, "dump.txt");
  EXPECT_EQ(mgr.openMode, 1u);
  EXPECT_EQ(mgr.codec, 21u);
  EXPECT_EQ(mgr.company, 0u);
  EXPECT_TRUE(mgr.sync);
  ASSERT_EQ(mgr.positions.size(), 1u);
  EXPECT_EQ(mgr.positions[0].first, 0);
  EXPECT_EQ(mgr.positions[0].second, VX_MoveEnd);
  EXPECT_EQ(mgr.destroyed, 1);
  EXPECT_EQ(mgr.writes, 2);  // the summary, then the one block

  const VxUInt32 uMixer = 3 * (64 + 8), uVoice = 2 * (120 + 8);
  const double dUsedMiB = (uMixer + uVoice) / 1048576.0;
  const std::string& t = mgr.text;
  EXPECT_EQ(t.find("\n --- Dumping TempAllocator stats for category Audio Render (0):\n"), 0u) << t;
  EXPECT_NE(t.find(Line("\tMem Used: %4.2f MiB (peak: %4.2f MiB)\n", dUsedMiB, dUsedMiB)), std::string::npos) << t;
  EXPECT_NE(t.find("\tMem Reserved: 0.50 MiB (peak: 0.50 MiB)\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\tBlocks Used: 1 (peak: 1)\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\nTempAllocator alloc listings for category Audio Render (0):\n"), std::string::npos) << t;
  EXPECT_NE(t.find(Line("\t%32s: %9d B (%4.2f MiB) (%d allocs)\n", "Mixer", (int)uMixer, uMixer / 1048576.0, 3)),
            std::string::npos)
      << t;
  EXPECT_NE(t.find(Line("\t%32s: %9d B (%4.2f MiB) (%d allocs)\n", "Voice", (int)uVoice, uVoice / 1048576.0, 2)),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("TempAllocator stats for category Audio Render (0) Block #0:\n"), std::string::npos) << t;
  EXPECT_NE(t.find(Line("\tBlock size: %9d B (%4.2f MiB)\n", (int)kDefaultUnit, kDefaultUnit / 1048576.0)),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\tCurrent active ticks remaining: 0\n"), std::string::npos) << t;

  // Without detail, only the summary.
  mgr.text.clear();
  mgr.writes = 0;
  TA::DumpTempAllocsToFile(Type_AudioRender, "dump.txt");
  EXPECT_EQ(mgr.writes, 1);
  EXPECT_EQ(mgr.text.find("Block #"), std::string::npos);
}

TEST_F(TempAllocTest, ReportFailuresAreTold) {
  Start(Settings());
  TA::DumpToFile(Type_AudioRender, "none.txt", false);  // no stream manager: nothing at all

  FakeStreamMgr mgr;
  mgr.bFailCreate = true;
  testing::internal::CaptureStderr();
  TA::DumpToFile(Type_AudioRender, "x.txt", false);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("*** Unable to dump temp-alloc stats.  Can't create stream for writing.\n"), std::string::npos);

  mgr.bFailCreate = false;
  mgr.bFailSetPosition = true;
  testing::internal::CaptureStderr();
  TA::DumpToFile(Type_AudioRender, "x.txt", true);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("*** Unable to dump temp-alloc stats. Could not set file position for writing.\n"),
            std::string::npos);
  EXPECT_EQ(mgr.destroyed, 1);
  EXPECT_EQ(mgr.writes, 0);
}

// ---- Several threads -----------------------------------------------------------------------------

// Workers allocate from their own blocks (filling them quickly, so that full blocks are given up
// on the fast path all the time) while the render thread ticks. A Current allocation lives until
// the next tick begins, so each allocation is checked twice: right after it is written, and at
// the end of its round if no tick ran while it was made nor has begun since (the render thread
// counts the ticks it begins and ends, and keeps them out while a worker checks). The figures the render
// thread reads between ticks must agree with each other.
TEST(TempAllocConcurrency, WorkersAllocateWhileTheRenderThreadTicks) {
  ScopedMemoryMgr mem;
  TA::InitSettings s = Settings(4096);
  s.uMaximumUnusedBlocks = 2;
  TA::Term();
  ASSERT_EQ(TA::Init(&s), VX_Success);

  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  std::atomic<int> running{kThreads};
  std::atomic<int> failures{0};
  std::atomic<VxUInt32> ticksBegun{0}, ticksEnded{0};
  static std::shared_mutex tickLock;  // held by a tick alone, shared by the workers' checks
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &running, &failures, &ticksBegun, &ticksEnded] {
      std::mt19937 rng(1234 + t);
      struct Written {
        unsigned char* p;
        size_t n;
        unsigned char v;
        VxUInt32 tick;  // ticks begun before it was made, when none was running; else ~0
      };
      std::vector<Written> round;
      for (int r = 0; r < kRounds; ++r) {
        round.clear();
        for (int k = 0; k < 8; ++k) {
          const size_t n = 16 + rng() % 1200;
          const TA::Lifetime l = (rng() & 1) ? Lifetime_Current : Lifetime_Double;
          const VxUInt32 uAlign = 1u << (rng() % 6);
          // An allocation made while a tick runs may belong to that tick: only the others count.
          const VxUInt32 uBegun = ticksBegun.load();
          const VxUInt32 uTick = ticksEnded.load() == uBegun ? uBegun : ~0u;
          unsigned char* p = static_cast<unsigned char*>(Alloc(l, n, uAlign, "worker"));
          if (!p || reinterpret_cast<std::uintptr_t>(p) % uAlign != 0) {
            ++failures;
            continue;
          }
          const unsigned char v = (unsigned char)(t * 64 + k * 8 + r);  // one value per allocation
          std::memset(p, v, n);
          if (!Filled(p, n, v)) ++failures;
          round.push_back({p, n, v, uTick});
        }
        // Made and checked within one tick: nothing else (another thread, this thread's own
        // later allocations) may have written into it. No tick runs during the check.
        {
          std::shared_lock<std::shared_mutex> noTick(tickLock);
          for (const Written& w : round)
            if (w.tick != ~0u && ticksBegun.load() == w.tick && !Filled(w.p, w.n, w.v)) ++failures;
        }
        TA::ReleaseBlocksForThread(Type_AudioRender);
      }
      --running;
    });
  }
  int badStats = 0;
  while (running.load() > 0) {
    {
      std::unique_lock<std::shared_mutex> ticking(tickLock);
      ++ticksBegun;
      Tick();
      ++ticksEnded;
    }
    const TA::Stats st = Stats();
    if (st.uMemUsed > st.uMemReserved || st.uMemUsed > st.uPeakMemUsed || st.uMemReserved > st.uPeakMemReserved ||
        st.uBlocksUsed > st.uPeakBlocksUsed || st.uPeakBlockUsage > st.uPeakMemUsed)
      ++badStats;
  }
  EXPECT_EQ(badStats, 0);
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  Tick();  // Current data expires
  Tick();  // Double data expires
  Tick();
  EXPECT_EQ(Stats().uMemUsed, 0u);
  EXPECT_GT(Stats().uPeakBlocksUsed, 1u);
}

// Between ticks, what threads allocated in one tick never overlaps.
TEST(TempAllocConcurrency, ThreadsNeverShareMemoryWithinATick) {
  ScopedMemoryMgr mem;
  TA::InitSettings s = Settings(8192);
  TA::Term();
  ASSERT_EQ(TA::Init(&s), VX_Success);

  constexpr int kThreads = 4;
  constexpr int kTicks = 40;
  std::mutex m;
  std::condition_variable cv;
  int tick = 0, done = 0;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::pair<unsigned char*, size_t>> mine;
      for (int k = 0; k < kTicks; ++k) {
        {
          std::unique_lock<std::mutex> lk(m);
          cv.wait(lk, [&] { return tick > k; });
        }
        mine.clear();
        const unsigned char v = (unsigned char)(t + 1);
        for (int i = 0; i < 30; ++i) {
          const size_t n = 8 + (size_t)((i * 37 + t * 11) % 900);
          unsigned char* p = static_cast<unsigned char*>(Alloc(i % 3 ? Lifetime_Current : Lifetime_Double, n));
          if (!p) {
            ++failures;
            continue;
          }
          std::memset(p, v, n);
          mine.push_back({p, n});
        }
        TA::ReleaseBlocksForThread(Type_AudioRender);
        for (auto& a : mine)
          if (!Filled(a.first, a.second, v)) ++failures;
        {
          std::lock_guard<std::mutex> lk(m);
          ++done;
        }
        cv.notify_all();
      }
    });
  }
  for (int k = 0; k < kTicks; ++k) {
    Tick();
    {
      std::lock_guard<std::mutex> lk(m);
      ++tick;
    }
    cv.notify_all();
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return done == (k + 1) * kThreads; });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// A worker that still holds a block when the allocator is terminated is reported; its stale
// block is never touched again once the allocator is back.
TEST(TempAllocConcurrency, TermWithABlockStillHeldByAnotherThread) {
  ScopedMemoryMgr mem;
  TA::InitSettings s = Settings(4096);
  TA::Term();
  ASSERT_EQ(TA::Init(&s), VX_Success);
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  void* pAfter = nullptr;
  std::thread worker([&] {
    Alloc(Lifetime_Current, 100);
    {
      std::lock_guard<std::mutex> lk(m);
      step = 1;
    }
    cv.notify_all();
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return step == 2; });
    pAfter = Alloc(Lifetime_Current, 100);  // must not use the freed block
    if (pAfter) std::memset(pAfter, 0, 100);
    TA::ReleaseBlocksForThread(Type_AudioRender);
  });
  {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return step == 1; });
  }
  {
    AssertRecorder rec;
    TA::Term();
    EXPECT_TRUE(rec.Saw("pBlockToRemove->hCurrentThread == VX_NULL_THREAD"));
  }
  ASSERT_EQ(TA::Init(&s), VX_Success);
  {
    std::lock_guard<std::mutex> lk(m);
    step = 2;
  }
  cv.notify_all();
  worker.join();
  EXPECT_NE(pAfter, nullptr);
}
