// The bank fuzzer's corpus of interesting inputs, replayed by the normal suite: every input loads
// (or is refused) and unloads without leaving anything behind.
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "bank/BankTestSupport.h"
#include "fuzz/BankLoadOne.h"
#include "support/AssertRecorder.h"

using namespace vxtest;

namespace {
std::filesystem::path CorpusDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" / "bank_load";
}

void ReplayCorpus() {
  AssertRecorder asserts;  // broken inputs trip debug assertions on purpose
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
