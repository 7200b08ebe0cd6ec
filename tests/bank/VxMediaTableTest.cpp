// The media table's game-supplied media, the choice of the copy handed out, and the reading of a
// sound's source record.
#include <vector>

#include "bank/BankTestSupport.h"
#include "support/AssertRecorder.h"

using namespace vxtest;
using vxbank::BankWriter;

TEST_F(BankTest, SetMediaRefusesABadRecordAndTakesBackTheOnesBefore) {
  VxUInt8 a[16] = {1}, b[8] = {2};
  VxSourceSettings records[] = {{5, a, sizeof a}, {6, b, 0}, {7, b, sizeof b}};
  EXPECT_EQ(Mgr().AddMediaToTable(records, 3), VX_InvalidParameter);
  EXPECT_TRUE(Reports().Saw(195, "in_pSourceSettings->uMediaSize is 0", "VX::SoundEngine::SetMedia"));
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
  records[1].uMediaSize = sizeof b;
  records[1].pMediaMemory = nullptr;
  EXPECT_EQ(Mgr().AddMediaToTable(records, 3), VX_InvalidParameter);
  EXPECT_TRUE(Reports().Saw(195, "in_pSourceSettings->pMediaMemory is null"));
  EXPECT_EQ(Mgr().AddMediaToTable(nullptr, 1), VX_InvalidParameter);
  EXPECT_TRUE(Reports().Saw(195, "in_pSourceSettings", "VX::SoundEngine::SetMedia"));
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
}

TEST_F(BankTest, GameMediaInUseIsRemovedOnlyOnceItsLastUserLetsGo) {
  VxUInt8 a[16] = {1};
  VxSourceSettings rec = {5, a, sizeof a};
  ASSERT_EQ(Mgr().AddMediaToTable(&rec, 1), VX_Success);
  VxMediaRef ref;
  Mgr().GetMedia(5, SrcTypeMemory, ref);
  ASSERT_EQ(ref.pData, a);
  VXRESULT result = VX_Fail;
  EXPECT_EQ(Mgr().TryRemoveMediaFromTable(&rec, 1, &result), VX_ResourceInUse);
  EXPECT_EQ(result, VX_ResourceInUse);
  // Flagged to go: no longer handed out.
  VxMediaRef other;
  Mgr().GetMedia(5, SrcTypeMemory, other);
  EXPECT_FALSE(other.HasData());
  Mgr().ReleaseMedia(other);
  Mgr().ReleaseMedia(ref);
  EXPECT_EQ(Mgr().NumMediaCopies(5), 0u);
  EXPECT_EQ(Mgr().TryRemoveMediaFromTable(&rec, 1, &result), VX_Success);
  EXPECT_EQ(result, VX_Success);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
}

TEST_F(BankTest, TheLargestCopyIsHandedOutAndTheNewestAmongEqualSizes) {
  BankWriter w(1);
  w.Media(5, Bytes(12, 7));
  ASSERT_EQ(Load(w.Build()), VX_Success);
  VxUInt8 big[20] = {}, same[12] = {};
  for (VxUInt8* p : {big, same}) {
    VxSourceSettings rec = {5, p, p == big ? 20u : 12u};
    ASSERT_EQ(Mgr().AddMediaToTable(&rec, 1), VX_Success);
    VxMediaRef ref;
    Mgr().GetMedia(5, SrcTypeMemory, ref);
    EXPECT_EQ(ref.pData, big);  // 20 bytes beat 12; the newer 12 does not beat the 20
    Mgr().ReleaseMedia(ref);
  }
  VxSourceSettings recBig = {5, big, 20};
  ASSERT_EQ(Mgr().RemoveMediaFromTable(&recBig, 1), VX_Success);
  VxMediaRef ref;
  Mgr().GetMedia(5, SrcTypeMemory, ref);
  EXPECT_EQ(ref.pData, same);  // equal sizes: the newest
  EXPECT_EQ(ref.pUsageSlot, nullptr);
  Mgr().ReleaseMedia(ref);
  // Plug-in sources and the invalid ID leave the reference untouched.
  VxMediaRef untouched;
  Mgr().GetMedia(5, SrcTypePlugin, untouched);
  Mgr().GetMedia(0xFFFFFFFF, SrcTypeMemory, untouched);
  EXPECT_EQ(untouched.pMediaHandle, nullptr);
}

TEST(VxLoadSource, SourceRecordsByPluginAndStreamType) {
  struct Case {
    const char* name;
    VxUInt32 pluginID;
    VxUInt8 streamType;
    VxUInt8 bits;
    VXRESULT expected;
    VxUInt32 srcType;
    VxUInt16 flags;  // expected bits other than the source type
  };
  const Case cases[] = {
      {"codec in memory", 0x00040001, 0, 0, VX_Success, SrcTypeMemory, 0},
      {"codec streamed with prefetch", 0x00040001, 1, 1, VX_Success, SrcTypeFile, 0x3},
      {"codec streamed", 0x00040001, 2, 8, VX_Success, SrcTypeFile, 0x800},
      {"codec unknown stream type", 0x00040001, 3, 0, VX_BankReadError, 0, 0},
      {"no plug-in", 0x00000000, 0, 0, VX_Success, 0, 0},
      {"effect plug-in type", 0x00010003, 0, 0, VX_BankReadError, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxbank::SourceRecord s;
    s.pluginID = c.pluginID;
    s.streamType = c.streamType;
    s.sourceID = 77;
    s.inMemorySize = 300;
    s.bits = c.bits;
    const Bytes rec = vxbank::SoundRecord(1, s);
    VX::VxBankCursor cur(rec.data() + 4, (VxUInt32)rec.size() - 4);
    VxBankSourceData out;
    EXPECT_EQ(CVxBankMgr::LoadSource(cur, out), c.expected);
    if (c.expected != VX_Success) continue;
    EXPECT_EQ(out.mediaID, 77u);
    EXPECT_EQ(out.fileID, 77u);
    EXPECT_EQ(out.uInMemorySize, 300u);
    EXPECT_EQ(out.SourceType(), c.srcType);
    EXPECT_EQ(out.uBits & ~(0x1F << 2), c.flags);
  }
  // A source plug-in's parameters: remembered in place; a size beyond the record fails.
  vxbank::SourceRecord p;
  p.pluginID = 0x00650002;
  p.pluginParams = Bytes{9, 8, 7};
  Bytes rec = vxbank::SoundRecord(1, p, Bytes{});  // the source record alone
  VX::VxBankCursor cur(rec.data() + 4, (VxUInt32)rec.size() - 4);
  VxBankSourceData out;
  ASSERT_EQ(CVxBankMgr::LoadSource(cur, out), VX_Success);
  EXPECT_EQ(out.uParamSize, 3u);
  EXPECT_EQ(out.pParam, rec.data() + rec.size() - 3);
  rec[rec.size() - 7] = 4;  // the size says 4
  VX::VxBankCursor cut(rec.data() + 4, (VxUInt32)rec.size() - 4);
  EXPECT_EQ(CVxBankMgr::LoadSource(cut, out), VX_BankReadError);
}

TEST_F(BankTest, UnsetMediaInUseIsFlaggedAndGoesWithItsLastUser) {
  VxUInt8 a[16] = {1}, b[8] = {2};
  VxSourceSettings recs[] = {{5, a, sizeof a}, {6, b, sizeof b}};
  ASSERT_EQ(Mgr().AddMediaToTable(recs, 2), VX_Success);
  VxMediaRef ref;
  Mgr().GetMedia(5, SrcTypeMemory, ref);  // a user that no voice-stop reaches
  ASSERT_EQ(ref.pData, a);
  EXPECT_EQ(Mgr().RemoveMediaFromTable(recs, 2), VX_ResourceInUse);
  EXPECT_EQ(Mgr().NumMediaEntries(), 1u);  // 6 went at once; 5 waits for its user
  Mgr().ReleaseMedia(ref);
  EXPECT_EQ(Mgr().NumMediaCopies(5), 0u);
  EXPECT_EQ(Mgr().RemoveMediaFromTable(recs, 1), VX_Success);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
  EXPECT_EQ(Mgr().RemoveMediaFromTable(nullptr, 1), VX_InvalidParameter);
  EXPECT_TRUE(Reports().Saw(195, "in_pSourceSettings", "VX::SoundEngine::UnsetMedia"));
}

// Live media transfer: asked for with a warning, in force only with a connected authoring tool
// (none exists here); media sent by the tool have no byte limit until one is set.
TEST_F(BankTest, LiveMediaTransferWarnsWhenSwitchedOnAndNeedsAConnectedTool) {
  EXPECT_EQ(Mgr().GetAuthoringMediaLimit(), 0xFFFFFFFFu);
  Mgr().SetAuthoringMediaLimit(4096);
  EXPECT_EQ(Mgr().GetAuthoringMediaLimit(), 4096u);
  Reports().Clear();
  Mgr().EnableLiveAssetSwap(true);
  EXPECT_EQ(Reports().CountOf(226), 1u);
  EXPECT_TRUE(Mgr().IsLiveAssetSwapRequested());
  EXPECT_FALSE(Mgr().IsLiveAssetSwapEnabled()) << "no authoring tool is connected";
  Mgr().EnableLiveAssetSwap(true);
  EXPECT_EQ(Reports().CountOf(226), 1u) << "already on";
  Mgr().EnableLiveAssetSwap(false);
  EXPECT_FALSE(Mgr().IsLiveAssetSwapRequested());
}

// More users than 16 bits can count hold one copy on each of the roads media come by (a loaded
// bank, a preparation, the game's memory) while that road lets go: the copy stays, unchanged, for
// its last user, every release finds its copy, and the last one takes the media away.
class MediaUsers : public BankTest {
 protected:
  static constexpr VxUInt32 kUsers = 70000;
  static constexpr VxUInt32 kID = 9;
};

TEST_F(MediaUsers, SeventyThousandUsersKeepTheirCopyWhileItsRoadLetsGo) {
  enum Road { InBank, Prepared, Loose };
  struct Case {
    const char* name;
    Road road;
  };
  const Bytes bytes(24, 0x5A);
  for (const Case& c : {Case{"a loaded bank's media", InBank}, Case{"prepared media", Prepared},
                        Case{"the game's media", Loose}}) {
    SCOPED_TRACE(c.name);
    const VxUInt64 before = BankMemoryInUse();
    BankWriter w(3);
    w.Media(kID, bytes);
    const Bytes bank = w.Build();
    CVxUsageSlot* pSlot = nullptr;
    Bytes game = bytes;
    VxSourceSettings rec = {kID, game.data(), (VxUInt32)game.size()};
    if (c.road == InBank) { ASSERT_EQ(Load(bank), VX_Success); }
    if (c.road == Prepared) {
      VxBankLoadSource src;
      src.bankID = HeaderBankID(bank);
      src.pMemory = bank.data();
      src.uMemorySize = (VxUInt32)bank.size();
      src.eFlag = VxBankLoadSource::MemoryCopy;
      AssertRecorder preparedFromMemory;  // a preparation from memory raises an assertion by design
      ASSERT_EQ(Mgr().LoadBank(src, pSlot, CVxBankMgr::VxLoadBankDataMode_MediaAndStructure), VX_Success);
    }
    if (c.road == Loose) { ASSERT_EQ(Mgr().AddMediaToTable(&rec, 1), VX_Success); }

    std::vector<VxMediaRef> refs(kUsers);
    for (VxMediaRef& ref : refs) Mgr().GetMedia(kID, SrcTypeMemory, ref);
    const VxUInt8* pData = refs[0].pData;
    ASSERT_NE(pData, nullptr);
    for (const VxMediaRef& ref : refs) ASSERT_EQ(ref.pData, pData);

    if (c.road == InBank) { EXPECT_EQ(Unload(HeaderBankID(bank)), VX_Success); }
    if (c.road == Prepared) pSlot->ReleasePrepare(true);
    if (c.road == Loose) {
      VXRESULT r = VX_Fail;
      EXPECT_EQ(Mgr().TryRemoveMediaFromTable(&rec, 1, &r), VX_ResourceInUse);
    }
    // Every user but the last lets go: the copy and its bytes are still there.
    for (VxUInt32 i = 1; i < kUsers; ++i) Mgr().ReleaseMedia(refs[i]);
    ASSERT_EQ(Mgr().NumMediaCopies(kID), 1u);
    EXPECT_EQ(Bytes(pData, pData + refs[0].uSize), bytes);
    Mgr().ReleaseMedia(refs[0]);
    EXPECT_EQ(Mgr().NumMediaCopies(kID), 0u);
    if (c.road == Loose) { EXPECT_EQ(Mgr().RemoveMediaFromTable(&rec, 1), VX_Success); }
    EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
    EXPECT_EQ(BankMemoryInUse(), before);
  }
}
