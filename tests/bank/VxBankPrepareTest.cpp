// Bank media prepared one by one (the preparation modes of a load): each media gets memory of its
// own, copied from a loaded bank when one holds it, and the media go again with the preparation.
#include "bank/BankTestSupport.h"
#include "support/AssertRecorder.h"

using namespace vxtest;
using vxbank::BankWriter;

namespace {
Bytes Fill(size_t in_n, VxUInt8 in_v) { return Bytes(in_n, in_v); }
}  // namespace

class BankPrepare : public BankTest {
 protected:
  VXRESULT Prepare(const Bytes& in_bank, CVxUsageSlot*& out_pSlot,
                   CVxBankMgr::VxLoadBankDataMode in_eMode = CVxBankMgr::VxLoadBankDataMode_MediaAndStructure) {
    VxBankLoadSource src;
    src.bankID = HeaderBankID(in_bank);
    src.pMemory = in_bank.data();
    src.uMemorySize = (VxUInt32)in_bank.size();
    src.eFlag = VxBankLoadSource::MemoryCopy;
    return Mgr().LoadBank(src, out_pSlot, in_eMode);
  }
  Bytes MediaOf(VxUInt32 in_id) {
    VxMediaRef ref;
    Mgr().GetMedia(in_id, SrcTypeMemory, ref);
    Bytes out = ref.pData ? Bytes(ref.pData, ref.pData + ref.uSize) : Bytes();
    Mgr().ReleaseMedia(ref);
    return out;
  }
  AssertRecorder m_asserts;  // preparations from memory raise a debug assertion by design
};

TEST_F(BankPrepare, MediaAreCopiedOneByOneAndGoWithThePreparation) {
  const VxUInt64 before = BankMemoryInUse();
  BankWriter w(7);
  w.Media(1, Fill(30, 1)).EmptyMediaEntry().Media(2, Fill(5, 2)).Media(3, Fill(17, 3));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(70, {}));
  Bytes bank = w.Build();
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(Prepare(bank, pSlot), VX_Success);
  EXPECT_TRUE(pSlot->IsMediaPrepared());
  EXPECT_EQ(pSlot->GetPrepareRefCount(), 1);
  EXPECT_FALSE(pSlot->WasLoadedAsABank());
  EXPECT_EQ(pSlot->NumLoadedItems(), 1u);
  // The copies are the engine's: changing the caller's bytes changes nothing.
  std::fill(bank.begin(), bank.end(), 0xEE);
  EXPECT_EQ(MediaOf(1), Fill(30, 1));
  EXPECT_EQ(MediaOf(2), Fill(5, 2));
  EXPECT_EQ(MediaOf(3), Fill(17, 3));
  pSlot->ReleasePrepare(true);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
  EXPECT_EQ(NumObjects(), 0u);
  EXPECT_EQ(BankMemoryInUse(), before);
}

TEST_F(BankPrepare, ALoadedBanksCopyIsUsedInsteadOfReading) {
  BankWriter loaded(1);
  loaded.Media(9, Fill(12, 0x11));
  ASSERT_EQ(Load(loaded.Build()), VX_Success);
  BankWriter prepared(2);
  prepared.Media(9, Fill(12, 0x22));  // other bytes under the same ID
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(Prepare(prepared.Build(), pSlot), VX_Success);
  EXPECT_EQ(Mgr().NumMediaCopies(9), 2u);
  EXPECT_EQ(Mgr().MediaRefCount(9), 2u);
  EXPECT_EQ(Unload(1), VX_Success);
  EXPECT_EQ(MediaOf(9), Fill(12, 0x11));  // the prepared copy was taken from the loaded bank
  pSlot->ReleasePrepare(true);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
}

TEST_F(BankPrepare, StructureOnlySkipsTheMedia) {
  BankWriter w(3);
  w.Media(1, Fill(30, 1)).Record(vxbank::Hirc_Event, vxbank::EventRecord(70, {}));
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(Prepare(w.Build(), pSlot, CVxBankMgr::VxLoadBankDataMode_StructureOnly), VX_Success);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_EVENT, 70), 1);
  pSlot->ReleasePrepare(true);
  EXPECT_EQ(NumObjects(), 0u);
}

// The body is walked forward: a media whose offset is behind the walk would make the gap to it
// wrap; it is refused with the media prepared before it released again.
TEST_F(BankPrepare, IndexEntriesOutOfOrderOrOutsideTheDataAreRefused) {
  BankWriter w(4);
  w.Media(1, Fill(16, 1)).Media(2, Fill(16, 2)).Media(3, Fill(16, 3));
  const Bytes good = w.Build();
  struct Case {
    const char* name;
    size_t entry;   // index entry changed
    size_t field;   // 4 offset, 8 size
    VxUInt32 value;
  };
  const Case cases[] = {
      {"offset behind the previous media", 2, 4, 0},
      {"offset inside the previous media", 1, 4, 8},
      {"size beyond the data", 2, 8, 17},
      {"offset beyond the data", 2, 4, 0x10000},
      {"size 0", 1, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports().Clear();
    const VxUInt64 before = BankMemoryInUse();
    CVxUsageSlot* pSlot = nullptr;
    const Bytes bank = vxbank::WithBodyU32(good, "DIDX", c.entry * 12 + c.field, c.value);
    EXPECT_EQ(Prepare(bank, pSlot), VX_BankReadError);
    EXPECT_EQ(Reports().CountOf(51), 1u);
    Mgr().DisposeFailedSlot(pSlot);
    EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
    EXPECT_EQ(BankMemoryInUse(), before);
  }
}
