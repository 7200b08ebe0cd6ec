// The random/sequence container as a node: its bank record (the 54-byte fixture, refusals, every
// cut), its live settings and what they reset, its step play and what it reports when nothing
// can play, the states it keeps per game object, and its history records.
#include <gtest/gtest.h>

#include "base/VxBytesMem.h"
#include "base/VxRandom.h"
#include "containers/RanSeqTestSupport.h"
#include "playback/VxPBIParams.h"
#include "soundengine/SoundEngineFixture.h"
#include "support/ObjectNotifRecorder.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbRanSeqWriter.h"

using namespace vxtest;

namespace {

typedef CVxRanSeqCntr C;

const VxUInt8 kFixture54[54] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7A, 0x44, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x12, 0x02, 0x00, 0x00, 0x00,
                                0x0A, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x02, 0x00, 0x14, 0x00, 0x00, 0x00,
                                0x50, 0xC3, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x50, 0xC3, 0x00, 0x00};

class RanSeqCntr : public RanSeqFixture {
 protected:
  void SetUp() override {
    RanSeqFixture::SetUp();
    for (VxUniqueID id : {10u, 20u}) {
      m_leaves.emplace_back(new ChildNode(id));
      ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), m_leaves.back().get()));
    }
  }
  void TearDown() override {
    for (C* p : m_read) {
      while (p->Children()) p->RemoveChild(p->ChildAt(0));  // a child holds a reference on its parent
      p->Release();
    }
    for (auto& c : m_leaves) c->Release();
    m_leaves.clear();
    RanSeqFixture::TearDown();
  }
  // A container made as the bank loader makes one, reading the record.
  VXRESULT Read(const vxbank::Bytes& in_record, C*& out_p) {
    out_p = C::Create(0);
    EXPECT_NE(nullptr, out_p);
    m_read.push_back(out_p);
    return out_p->SetInitialValues(in_record.data(), (VxUInt32)in_record.size());
  }
  static vxbank::Bytes Record(const VxUInt8* in_pSettings, size_t in_uSize) {
    vxbank::ByteWriter w;
    w.u32(70).raw(vxbank::NodeBase(vxbank::NodeBaseRecipe()));
    w.raw(vxbank::Bytes(in_pSettings, in_pSettings + in_uSize));
    return w.bytes();
  }
  std::vector<std::unique_ptr<ChildNode>> m_leaves;
  std::vector<C*> m_read;
};

TEST_F(RanSeqCntr, TheFixtureRecordGivesEachSetting) {
  // The writer writes the fixture's bytes from the settings they stand for.
  vxbank::RanSeqRecipe recipe;
  recipe.transitionMs = 1000;
  recipe.children = {10, 20};
  recipe.playlist = {{20, 50000}, {10, 50000}};
  const vxbank::Bytes written = vxbank::RanSeqSettings(recipe);
  ASSERT_EQ(vxbank::Bytes(kFixture54, kFixture54 + 54), written);

  C* p = nullptr;
  ASSERT_EQ(VX_Success, Read(Record(kFixture54, 54), p));
  EXPECT_EQ(C::ContainerMode_Sequence, p->Mode());
  EXPECT_EQ(1, p->LoopCount());
  EXPECT_EQ(0, p->AvoidRepeatingCount());
  EXPECT_EQ(0u, p->TransitionMode());
  EXPECT_EQ(C::RandomMode_Normal, p->RandomMode());
  EXPECT_TRUE(p->ResetPlayListAtEachPlay());
  EXPECT_TRUE(p->IsGlobal());
  EXPECT_FALSE(p->RestartBackward());
  EXPECT_FALSE(p->IsContinuous());
  EXPECT_FALSE(p->IsWeighted());
  EXPECT_FLOAT_EQ(1000.0f, p->TransitionTime(VxRTPCKey()));
  ASSERT_EQ(2u, p->Children());
  EXPECT_EQ(10u, p->ChildAt(0)->ID());
  EXPECT_EQ(20u, p->ChildAt(1)->ID());
  ASSERT_EQ(2, p->GetPlaylistLength());
  EXPECT_EQ(20u, p->PlayList()->ID(0));
  EXPECT_EQ(10u, p->PlayList()->ID(1));
}

TEST_F(RanSeqCntr, PlaylistItemsOfTheRecord) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::vector<vxbank::PlaylistItemRecipe> items;
    VXRESULT result;
    bool weighted;
  } cases[] = {
      {"random, a child twice", vxbank::RanSeqMode_Random, {{10, 50000}, {10, 50000}}, VX_ElementAlreadyInList, false},
      {"sequence, a child twice", vxbank::RanSeqMode_Sequence, {{10, 50000}, {10, 50000}}, VX_Success, false},
      {"random, every weight the default", vxbank::RanSeqMode_Random, {{10, 50000}, {20, 50000}}, VX_Success, false},
      {"random, one other weight", vxbank::RanSeqMode_Random, {{10, 50000}, {20, 7}}, VX_Success, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxbank::RanSeqRecipe recipe;
    recipe.id = 70;
    recipe.mode = c.mode;
    recipe.children = {10, 20};
    recipe.playlist = c.items;
    const vxbank::Bytes r = vxbank::RanSeqRecordOf(recipe);
    C* p = C::Create(0);
    EXPECT_EQ(c.result, p->SetInitialValues(r.data(), (VxUInt32)r.size()));
    EXPECT_EQ(c.weighted, p->IsWeighted());
    if (c.result == VX_Success && c.mode == vxbank::RanSeqMode_Sequence) {
      // The child plays at both positions.
      EXPECT_EQ((std::vector<int>{0, 1, 0}), Steps(p, 3));
    }
    while (p->Children()) p->RemoveChild(p->ChildAt(0));  // a child holds a reference on its parent
    p->Release();
  }
}

TEST_F(RanSeqCntr, ARecordCutAtAnyByteIsABankReadError) {
  vxbank::RanSeqRecipe recipe;
  recipe.id = 70;
  recipe.mode = vxbank::RanSeqMode_Random;
  recipe.avoidRepeat = 1;
  recipe.children = {10, 20};
  recipe.playlist = {{10, 3}, {20, 1}};
  const vxbank::Bytes whole = vxbank::RanSeqRecordOf(recipe);
  const VxInt64 blocks = BlocksInUse();
  for (size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    C* p = C::Create(0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(VX_BankReadError, p->SetInitialValues(whole.data(), (VxUInt32)n));
    p->Release();
    EXPECT_EQ(blocks, BlocksInUse());
  }
  // Counts beyond the record are refused before anything is reserved for them.
  for (int which = 0; which < 2; ++which) {
    vxbank::RanSeqRecipe lying = recipe;
    (which ? lying.claimedItems : lying.claimedChildren) = which ? 0xFFFF : 0x7FFFFFFF;
    const vxbank::Bytes r = vxbank::RanSeqRecordOf(lying);
    C* p = C::Create(0);
    const VxUInt32 before = FailingMemHooks::AllocCalls();
    EXPECT_EQ(VX_BankReadError, p->SetInitialValues(r.data(), (VxUInt32)r.size()));
    EXPECT_LT(FailingMemHooks::AllocCalls() - before, 8u);
    p->Release();
  }
  // Random modes 2 and 3 are kept and choose as shuffle.
  recipe.randomMode = 2;
  C* p = nullptr;
  ASSERT_EQ(VX_Success, Read(vxbank::RanSeqRecordOf(recipe), p));
  EXPECT_TRUE(p->IsShuffle());
}

TEST_F(RanSeqCntr, LiveSettingsResetOnlyWhenTheyChange) {
  C* p = Make(500, C::ContainerMode_Random, 3);
  Steps(p, 1);
  ASSERT_NE(nullptr, p->GlobalInfo());
  p->SetItemWeight(0, 0);      // a weight of 0: ignored
  p->SetItemWeight(1, 50000);  // the same weight: ignored
  p->AvoidRepeatingCount(0);   // the same count
  p->RandomMode(C::RandomMode_Normal);
  EXPECT_NE(nullptr, p->GlobalInfo());
  EXPECT_FALSE(p->IsWeighted());
  p->SetItemWeight(1, 9);
  EXPECT_TRUE(p->IsWeighted());
  EXPECT_EQ(nullptr, p->GlobalInfo());
  Steps(p, 1);
  p->_SetItemWeight(kFirstChild + 2, 4);
  EXPECT_EQ(nullptr, p->GlobalInfo());
  EXPECT_EQ(4u, p->PlayList()->GetWeight(2));
  // A weighted state starts from the playlist's weights.
  CVxRandomInfo* pInfo = p->GetExistingRandomInfo(3, nullptr);
  EXPECT_EQ(50000u + 9u + 4u, pInfo->m_ulTotalWeight);
  // The same section again changes nothing; another replaces the playlist and clears the flag.
  vxbank::ByteWriter same;
  same.u16(3).u32(kFirstChild).u32(50000).u32(kFirstChild + 1).u32(9).u32(kFirstChild + 2).u32(4);
  EXPECT_EQ(VX_Success, p->SetPlaylist(same.bytes().data(), (VxUInt32)same.bytes().size()));
  EXPECT_NE(nullptr, p->GlobalInfo());
  vxbank::ByteWriter other;
  other.u16(2).u32(kFirstChild + 3).u32(50000).u32(kFirstChild + 4).u32(50000);
  EXPECT_EQ(VX_Success, p->SetPlaylist(other.bytes().data(), (VxUInt32)other.bytes().size()));
  EXPECT_EQ(nullptr, p->GlobalInfo());
  EXPECT_FALSE(p->IsWeighted());
  EXPECT_EQ(2, p->GetPlaylistLength());
  // A mode change empties the playlist until a new one is set.
  EXPECT_EQ(VX_Success, p->Mode(C::ContainerMode_Sequence));
  EXPECT_EQ(0, p->GetPlaylistLength());
  // Weights mean nothing to a sequence.
  p->AddToPlaylist(kFirstChild);
  p->SetItemWeight(0, 5);
  EXPECT_EQ(VX_DEFAULT_PLAYLIST_WEIGHT, p->PlayList()->GetWeight(0));
}

TEST_F(RanSeqCntr, LoopsAndTransitionTimes) {
  C* p = Make(500, C::ContainerMode_Sequence, 2);
  p->Loop(true, true, 0, 0, 0);
  EXPECT_FALSE(p->IsInfiniteLooping(nullptr));  // a step container with loop count 0 is not infinite
  p->SetContinuous(true);
  EXPECT_TRUE(p->IsInfiniteLooping(nullptr));
  p->TransitionTime(100.f, -300.f, -300.f);
  EXPECT_EQ(0.f, p->TransitionTime(VxRTPCKey()));  // never negative
  p->TransitionTime(100.f, 0.f, 50.f);
  VXRANDOM::VxRandomInit(11);
  for (int i = 0; i < 20; ++i) {
    CVxRng copy(VXRANDOM::g_VxRng.Seed());
    const double want = 100.0 + copy.RandomInt() / 2147483647.0 * 50.0;
    EXPECT_NEAR(want, p->TransitionTime(VxRTPCKey()), 1e-3);
  }
}

TEST_F(RanSeqCntr, PerObjectStatesAreKeptApartAndGoWithTheirObject) {
  C* p = Make(500, C::ContainerMode_Sequence, 4);
  p->IsGlobal(false);
  {
    CVxRegisteredObj a(7), b(8);
    EXPECT_EQ((std::vector<int>{0, 1}), Steps(p, 2, &a));
    EXPECT_EQ((std::vector<int>{0}), Steps(p, 1, &b));
    EXPECT_EQ((std::vector<int>{2}), Steps(p, 1, &a));
    EXPECT_EQ(2u, p->NumGameObjectInfos());
    EXPECT_EQ(nullptr, p->GlobalInfo());
    // The reset-playlist request for one object drops only its state.
    p->SafeResetSpecificInfo(&b);
    EXPECT_EQ(1u, p->NumGameObjectInfos());
    EXPECT_EQ((std::vector<int>{3}), Steps(p, 1, &a));
    EXPECT_EQ((std::vector<int>{0}), Steps(p, 1, &b));
  }
  // Both objects went: their modified-nodes records told the container.
  EXPECT_EQ(0u, p->NumGameObjectInfos());
}

TEST_F(RanSeqCntr, StatesMadeWithAnEmptyPlaylistGoWithTheContainer) {
  const VxInt64 blocks = BlocksInUse();
  C* p = C::Create(501, C::ContainerMode_Sequence);
  ASSERT_NE(nullptr, p);
  // A history read makes the global state whatever the playlist holds.
  const VxUInt8 rec[] = {0x01, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x00};
  VX::ReadBytesMem reader(rec, sizeof(rec));
  ASSERT_EQ(VX_Success, p->DeserializeHistory(reader));
  ASSERT_NE(nullptr, p->GlobalInfo());
  EXPECT_EQ(0, p->GetPlaylistLength());
  p->Release();
  EXPECT_EQ(blocks, BlocksInUse());
}

// ---- Step play -------------------------------------------------------------------------------

TEST_F(RanSeqCntr, AStepPlayWithNothingPlayableReportsTheLastChildTried) {
  ReportRecorder reports;
  ObjectNotifRecorder notifs;
  C* p = Make(500, C::ContainerMode_Sequence, 3);
  for (int i = 0; i < 3; ++i) Child(i).playable = false;
  CVxRegisteredObj obj(7);
  VxPBIParams req;
  req.pGameObj = &obj;
  req.userParams.Init(33, VxCustomParamType());
  EXPECT_EQ(VX_Fail, p->Play(req));
  ASSERT_EQ(1u, reports.CountOf(47));
  const Report r = reports.All().back();
  EXPECT_EQ(std::to_string(kFirstChild + 2), r.arg1);  // the sequence tried 0, 1 and 2
  EXPECT_EQ(33u, r.playingID);
  EXPECT_EQ(7u, r.gameObj);
  EXPECT_EQ(500u, r.objectID);
  EXPECT_EQ(2u, r.level);
  ASSERT_EQ(1u, notifs.CountOf(30));
  EXPECT_EQ(500u, notifs.All().back().target);
  EXPECT_EQ(33u, notifs.All().back().playingID);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Child(i).plays.empty());

  // With a playable child the request goes to it, its position in the play history.
  Child(1).playable = true;
  VxPBIParams ok;
  EXPECT_EQ(VX_Success, p->Play(ok));
  ASSERT_EQ(1u, Child(1).plays.size());
  EXPECT_EQ(500u, ok.playTargetID);
  EXPECT_TRUE(p->HasBeenPlayedOnce());

  // Inside a walk the walk goes on instead: no failed-play notification of its own.
  Child(1).playable = false;
  VxPBIParams walk;
  walk.ePlaybackType = VxPBIParams::ContinuousPBI;
  p->Play(walk);
  EXPECT_EQ(1u, notifs.CountOf(30));
  EXPECT_EQ(2u, reports.CountOf(47));
}

TEST_F(RanSeqCntr, NoMemoryForTheStateIsAMissingChild) {
  ReportRecorder reports;
  C* p = Make(500, C::ContainerMode_Random, 3);
  p->AvoidRepeatingCount(2);
  VxPBIParams req;
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Fail, p->Play(req));
  FailingMemHooks::Disarm();
  ASSERT_EQ(1u, reports.CountOf(47));
  EXPECT_EQ("0", reports.All().back().arg1);
}

TEST_F(RanSeqCntr, TheResetPlaylistRequestAndItsRefusals) {
  ReportRecorder reports;
  CVxRegisteredObj obj(7);
  C* global = Make(500, C::ContainerMode_Sequence, 3);
  Steps(global, 1);
  global->SafeResetSpecificInfo(&obj);  // a game object's reset on a global container
  EXPECT_NE(nullptr, global->GlobalInfo());
  ASSERT_EQ(1u, reports.CountOf(172));
  EXPECT_EQ(7u, reports.All().back().gameObj);
  EXPECT_EQ(500u, reports.All().back().objectID);
  EXPECT_EQ(1u, reports.All().back().level);
  global->SafeResetSpecificInfo(nullptr);
  EXPECT_EQ(nullptr, global->GlobalInfo());

  C* cont = Make(501, C::ContainerMode_Sequence, 3);
  cont->SetContinuous(true);
  cont->ForceNextToPlay(1, nullptr, 0);
  cont->SafeResetSpecificInfo(nullptr);
  EXPECT_NE(nullptr, cont->GlobalInfo());
  ASSERT_EQ(1u, reports.CountOf(173));
  EXPECT_EQ(501u, reports.All().back().objectID);
}

// ---- History ---------------------------------------------------------------------------------

std::vector<VxUInt8> Written(const CVxContainerBaseInfo& in_info, VxUInt16 in_uLength) {
  VX::WriteBytesMem w;
  w.SetMemPool(VxMemID_Object);
  EXPECT_EQ(VX_Success, in_info.SerializeHistory(w, in_uLength));
  return std::vector<VxUInt8>(w.Bytes(), w.Bytes() + w.Count());
}

std::vector<VxUInt8> Written(const C& in_cntr) {
  VX::WriteBytesMem w;
  w.SetMemPool(VxMemID_Object);
  EXPECT_EQ(VX_Success, in_cntr.SerializeHistory(w));
  return std::vector<VxUInt8>(w.Bytes(), w.Bytes() + w.Count());
}

TEST_F(RanSeqCntr, HistoryRecordsByteForByte) {
  C* rnd = Make(500, C::ContainerMode_Random, 6);
  rnd->AvoidRepeatingCount(2);
  CVxRandomInfo* pInfo = CVxRandomInfo::Create(9);
  ASSERT_EQ(VX_Success, pInfo->Init(2));
  pInfo->m_listAvoid.AddLast(3);
  pInfo->m_listAvoid.AddLast(8);
  pInfo->FlagAsBlocked(8);
  const std::vector<VxUInt8> r = Written(*pInfo, 9);
  ASSERT_EQ(24u, r.size());
  EXPECT_EQ(9, r[0]);
  EXPECT_EQ(0x01, r[19]);  // blocked flags, second byte: position 8
  EXPECT_EQ(8, r[22]);     // the newest window entry
  pInfo->Destroy();

  C* seq = Make(501, C::ContainerMode_Sequence, 4);
  EXPECT_EQ((std::vector<VxUInt8>{0x01, 0x00, 0x00, 0x00, 0x00}), Written(*seq));  // no state yet
  Steps(seq, 3);
  EXPECT_EQ(3u, Written(*seq->GlobalInfo(), 4).size());
  EXPECT_EQ((std::vector<VxUInt8>{0x01, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02,
                                  0x00}),
            Written(*seq));

  // Read back into another container, it carries on where the first one stood.
  C* again = Make(502, C::ContainerMode_Sequence, 4);
  const std::vector<VxUInt8> rec = Written(*seq);
  VX::ReadBytesMem reader(rec.data(), (VxInt32)rec.size());
  ASSERT_EQ(VX_Success, again->DeserializeHistory(reader));
  EXPECT_EQ((std::vector<int>{3, 0}), Steps(again, 2));
  // A container of the other mode refuses it and changes nothing.
  VX::ReadBytesMem reader2(rec.data(), (VxInt32)rec.size());
  EXPECT_EQ(VX_Fail, rnd->DeserializeHistory(reader2));
  EXPECT_EQ(nullptr, rnd->GlobalInfo());
}

TEST_F(RanSeqCntr, PerObjectHistoryGoesToRegisteredObjectsOnly) {
  ASSERT_EQ(VX_Success, m_registry.RegisterObject(7, ""));
  ASSERT_EQ(VX_Success, m_registry.RegisterObject(8, ""));
  C* p = Make(500, C::ContainerMode_Random, 5);
  p->IsGlobal(false);
  p->RandomMode(C::RandomMode_Shuffle);
  VXRANDOM::VxRandomInit(77);
  CVxRegisteredObj* a = m_registry.GetObj(7);
  CVxRegisteredObj* b = m_registry.GetObj(8);
  Steps(p, 2, a);
  Steps(p, 3, b);
  const std::vector<VxUInt8> rec = Written(*p);
  ASSERT_EQ(1u + 4u + 2 * (8u + 18u + 2u), rec.size());  // per object: ID, 2+4+4+2+2+2+1+1, a window of one

  // Into a fresh container while only object 8 is registered: the entry of 7 is read past.
  const std::vector<int> expectB = [&] {
    C* probe = Make(501, C::ContainerMode_Random, 5);
    probe->IsGlobal(false);
    probe->RandomMode(C::RandomMode_Shuffle);
    VX::ReadBytesMem rd(rec.data(), (VxInt32)rec.size());
    EXPECT_EQ(VX_Success, probe->DeserializeHistory(rd));
    CVxRng saved = VXRANDOM::g_VxRng;
    const std::vector<int> s = Steps(probe, 2, b);
    VXRANDOM::g_VxRng = saved;
    return s;
  }();
  EXPECT_EQ(expectB, Steps(p, 2, b));  // the restored state chooses as the original did
  m_registry.UnregisterObject(7);
  C* fresh = Make(502, C::ContainerMode_Random, 5);
  fresh->IsGlobal(false);
  fresh->RandomMode(C::RandomMode_Shuffle);
  VX::ReadBytesMem rd(rec.data(), (VxInt32)rec.size());
  EXPECT_EQ(VX_Success, fresh->DeserializeHistory(rd));
  EXPECT_EQ(1u, fresh->NumGameObjectInfos());
  EXPECT_NE(nullptr, fresh->FindInfo(b));
}

TEST_F(RanSeqCntr, ARandomRecordThatDoesNotFitThePlaylistIsRefused) {
  // The record of a 4-item state, altered field by field; each refused record leaves the state
  // with an empty window, so the next choices stay inside the playlist.
  C* p = Make(500, C::ContainerMode_Random, 4);
  p->AvoidRepeatingCount(1);
  Steps(p, 2);
  const std::vector<VxUInt8> good = Written(*p->GlobalInfo(), 4);
  ASSERT_EQ(2u + 4 + 4 + 2 + 2 + 2 + 1 + 1 + 2, good.size());
  struct Case {
    const char* name;
    size_t at;
    std::vector<VxUInt8> bytes;
  } cases[] = {
      {"another length", 0, {5, 0}},
      {"items to play above the length", 10, {9, 0}},
      {"cycle counter above the length", 12, {200, 0}},
      {"window longer than the playlist", 14, {6, 0}},
      {"window position past the playlist", 18, {4, 0}},
      {"no weight left inside a cycle", 6, {0, 0, 0, 0}},
      {"no items left inside a cycle", 10, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VxUInt8> bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.at);
    CVxRandomInfo* pInfo = p->GetExistingRandomInfo(4, nullptr);
    VX::ReadBytesMem reader(bad.data(), (VxInt32)bad.size());
    EXPECT_EQ(VX_Fail, pInfo->DeserializeHistory(reader, 4));
    if (c.at != 0) {  // a length refused at once leaves the state untouched
      EXPECT_EQ(pInfo->m_ulTotalWeight, pInfo->m_ulRemainingWeight);
      EXPECT_EQ(4, pInfo->m_wRemainingItemsToPlay);
      EXPECT_EQ(0u, pInfo->m_listAvoid.Length());
      for (VxUInt32 q = 0; q < 4; ++q) EXPECT_FALSE(pInfo->IsFlagBlocked(q));
    }
    for (int s : Steps(p, 8)) ASSERT_TRUE(s >= 0 && s < 4);
  }
  // The record itself reads back.
  CVxRandomInfo* pInfo = p->GetExistingRandomInfo(4, nullptr);
  VX::ReadBytesMem reader(good.data(), (VxInt32)good.size());
  EXPECT_EQ(VX_Success, pInfo->DeserializeHistory(reader, 4));
  EXPECT_EQ(good, Written(*pInfo, 4));
}

}  // namespace
