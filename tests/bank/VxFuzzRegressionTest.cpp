// The bank fuzzer's corpus of interesting inputs, replayed by the normal suite: every input loads
// (or is refused) and unloads without leaving anything behind.
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "bank/BankTestSupport.h"
#include "fuzz/BankLoadOne.h"
#include "memory/VxSpanAlloc.h"

using namespace vxtest;

namespace {
std::filesystem::path CorpusDir() { return std::filesystem::path(VEXLO_BANK_CORPUS); }

// Assertions stay fatal here (the suite's hook): no byte of a bank may reach one.
void ReplayCorpus() {
  VxMonitor::SetLocalOutput(0, nullptr);
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(CorpusDir())) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    const Bytes input((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().filename().string());
    EXPECT_TRUE(vxfuzz::LoadOne(input.data(), input.size())) << vxbank::Dump(input);
    ++n;
  }
  EXPECT_GT(n, 0u);
}

// The engine over the memory manager's default hook set, as a game runs it: a load's blocks come
// from the loading thread's cache of blocks.
VxMemSettings& DefaultMemSettings() {
  static VxMemSettings s;
  VX::MemoryMgr::GetDefaultSettings(s);
  return s;
}
class BankOverDefaultHooks : public BankTest {
 protected:
  BankOverDefaultHooks() : BankTest(DefaultMemSettings()) {}
  void SetUp() override {
    ASSERT_TRUE(m_mem.Owns()) << "the default hook set must be the one running";
    BankTest::SetUp();
  }
};
}  // namespace

TEST_F(BankTest, FuzzCorpusLoadsAndUnloadsCleanly) { ReplayCorpus(); }

TEST_F(BankOverDefaultHooks, FuzzCorpusLoadsAndUnloadsCleanly) { ReplayCorpus(); }

// With the loading thread's blocks cached, every byte a load charges has reached the shared
// statistics by the end of the load (another thread reads them), the bank's own record of its
// load's memory agrees with them, and the unload gives every block back.
TEST_F(BankOverDefaultHooks, ALoadsChargesAreWholeWhenItEnds) {
  vxbank::BankWriter w(77);
  for (VxUInt32 g = 0; g < 20; ++g) {
    std::vector<VxUInt32> playlist;
    for (VxUInt32 s = 0; s < 8; ++s) {
      const VxUInt32 id = 1000 + g * 8 + s;
      vxbank::SourceRecord src;
      src.sourceID = 5000 + g * 8 + s;
      src.inMemorySize = 64;
      w.Media(src.sourceID, Bytes(64, (VxUInt8)s));
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(id, src));
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(3000 + g * 8 + s, 0x0403, id));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(4000 + g * 8 + s, {3000 + g * 8 + s}));
      playlist.push_back(id);
    }
    w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecord(2000 + g, playlist));
  }
  const Bytes bank = w.Build();
  auto seenElsewhere = [] {
    VxUInt64 bytes = 0;
    VxInt64 blocks = 0;
    std::thread([&] {
      bytes = BytesInUse();
      blocks = BlocksInUse();
    }).join();
    return std::make_pair(bytes, blocks);
  };
  // A first round grows the index to the bank's size; the index keeps its room after an unload.
  ASSERT_EQ(Load(bank), VX_Success);
  ASSERT_EQ(Unload(77), VX_Success);
  const auto before = seenElsewhere();
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(Load(bank, VxBankLoadSource::MemoryCopy, &pSlot), VX_Success);
  ASSERT_NE(pSlot, nullptr);
  const auto loaded = seenElsewhere();
  EXPECT_EQ(loaded.first, BytesInUse());
  EXPECT_EQ(loaded.second, BlocksInUse());
  EXPECT_GT(loaded.second - before.second, 20 * 25);  // an object or more a record
  EXPECT_EQ((VxInt64)pSlot->m_uLoadMemoryUsed, (VxInt64)(loaded.first - before.first));
  EXPECT_EQ(NumObjects(), 20u * 25u);
  ASSERT_EQ(Unload(77), VX_Success);
  const auto unloaded = seenElsewhere();
  EXPECT_EQ(unloaded, before);
}

namespace {
// Three media of 1 MiB: a data block the span allocator serves as a huge block of its own.
Bytes ThreeMegabyteBank(VxUInt32 in_bankID, VxUInt8 in_fill) {
  vxbank::BankWriter w(in_bankID);
  for (VxUInt32 i = 0; i < 3; ++i) w.Media(in_bankID * 10 + i, Bytes(1u << 20, (VxUInt8)(in_fill + i)));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(in_bankID * 10 + 5, 0x0102, 0));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_bankID * 10 + 6, {in_bankID * 10 + 5}));
  return w.Build();
}
}  // namespace

// A freed data block stays mapped for the next load of about its size: the next bank, loaded into
// those pages, hands out its own bytes; broken banks fail with their codes and leave nothing
// charged, and the kept block never holds more than the cache allows.
TEST_F(BankOverDefaultHooks, DataBlocksAreReusedAcrossLoadsAndBrokenBanksLeaveNothing) {
  const Bytes first = ThreeMegabyteBank(61, 0x10), second = ThreeMegabyteBank(62, 0x20);
  auto expectMedia = [&](VxUInt32 in_bankID, VxUInt8 in_fill) {
    for (VxUInt32 i = 0; i < 3; ++i) {
      VxMediaRef ref;
      Mgr().GetMedia(in_bankID * 10 + i, SrcTypeMemory, ref);
      ASSERT_TRUE(ref.HasData()) << i;
      ASSERT_EQ(ref.uSize, 1u << 20);
      EXPECT_EQ(Bytes(ref.pData, ref.pData + ref.uSize), Bytes(1u << 20, (VxUInt8)(in_fill + i))) << i;
      Mgr().ReleaseMedia(ref);
    }
  };
  ASSERT_EQ(Load(first), VX_Success);
  expectMedia(61, 0x10);
  ASSERT_EQ(Unload(61), VX_Success);
  const VxUInt64 bytes = BytesInUse();
  const VxInt64 blocks = BlocksInUse();
  const size_t kept = vx_rpmalloc_huge_cache_size(0);
  EXPECT_GE(kept, 3u << 20) << "the data block is kept";

  ASSERT_EQ(Load(second), VX_Success);
  EXPECT_LT(vx_rpmalloc_huge_cache_size(0), kept) << "the load took the kept block";
  expectMedia(62, 0x20);
  ASSERT_EQ(Unload(62), VX_Success);
  EXPECT_EQ(BytesInUse(), bytes);
  EXPECT_EQ(BlocksInUse(), blocks);

  const size_t uDidxFirstOffset = 4;  // the first index entry: ID, offset, size
  const struct {
    const char* what;
    Bytes bank;
    VXRESULT eExpected;
  } broken[] = {
      {"an index entry past the data", vxbank::WithBodyU32(first, "DIDX", uDidxFirstOffset, 3u << 20), VX_BankReadError},
      {"cut inside the data", vxbank::Cut(first, first.size() - (1u << 19)), VX_InvalidFile},
      {"cut inside the index", vxbank::Cut(first, 40), VX_BankReadError},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(Load(b.bank), b.eExpected);
    EXPECT_EQ(NumBanks(), 0u);
    EXPECT_EQ(NumObjects(), 0u);
    EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
    EXPECT_EQ(BytesInUse(), bytes);
    EXPECT_EQ(BlocksInUse(), blocks);
    EXPECT_LE(vx_rpmalloc_huge_cache_size(0), (size_t)16 << 20);
  }
  // The good bank still loads whole after them.
  ASSERT_EQ(Load(first), VX_Success);
  expectMedia(61, 0x10);
  ASSERT_EQ(Unload(61), VX_Success);
  EXPECT_EQ(BytesInUse(), bytes);
}
