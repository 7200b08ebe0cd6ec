// Bank loads from memory: the chunk walk, media registered in the media table, hierarchy objects
// created or shared, bank names, and what an unload leaves.
#include <cstring>
#include <map>

#include "bank/BankTestSupport.h"
#include "containers/VxRanSeqCntr.h"
#include "containers/VxSound.h"
#include "events/VxEvent.h"
#include "support/AssertRecorder.h"
#include "vxbank/VxbActorMixerWriter.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbBlendWriter.h"
#include "vxbank/VxbDialogueWriter.h"
#include "vxbank/VxbModulatorWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbSwitchWriter.h"

using namespace vxtest;
using vxbank::BankWriter;

namespace {

Bytes MediaBytes(size_t in_n, VxUInt8 in_seed) {
  Bytes b(in_n);
  for (size_t i = 0; i < in_n; ++i) b[i] = (VxUInt8)(in_seed + i * 7);
  return b;
}

// A bank with two media, a sound per media, an action, an event, a container and a bus.
BankWriter SmallBank(VxUInt32 in_bankID = 100) {
  BankWriter w(in_bankID);
  w.Media(11, MediaBytes(40, 1)).Media(12, MediaBytes(17, 2));
  vxbank::SourceRecord s1;
  s1.sourceID = 11;
  s1.inMemorySize = 40;
  vxbank::SourceRecord s2;
  s2.sourceID = 12;
  s2.inMemorySize = 17;
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(201, s1));
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(202, s2));
  w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecord(203, {201, 202}));
  w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(204));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(205, 0x0102, 203));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(206, {205}));
  return w;
}

}  // namespace

TEST_F(BankTest, HeaderOnlyBankLoadsAndRegistersNothing) {
  const Bytes bank = BankWriter(7).Build();
  EXPECT_EQ(Load(bank), VX_Success);
  EXPECT_EQ(NumBanks(), 1u);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
  EXPECT_EQ(NumObjects(), 0u);
  EXPECT_EQ(Unload(7), VX_Success);
  EXPECT_EQ(NumBanks(), 0u);
}

TEST_F(BankTest, MediaAndObjectsAreRegisteredAndGoWithTheUnload) {
  const VxUInt64 before = BankMemoryInUse();
  const Bytes bank = SmallBank().Build();
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(Load(bank, VxBankLoadSource::MemoryCopy, &pSlot), VX_Success) << vxbank::Dump(bank);
  EXPECT_EQ(Mgr().NumMediaEntries(), 2u);
  EXPECT_EQ(Mgr().MediaRefCount(11), 1u);
  EXPECT_EQ(pSlot->NumLoadedItems(), 6u);
  EXPECT_EQ(pSlot->m_uLoadedDataSize, 17u + 48u);  // the second media starts on 16 bytes
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_EVENT, 206), 1);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_BUS, 204), 1);

  // The media handed out is a copy of the bank's bytes, not the caller's memory.
  VxMediaRef ref;
  Mgr().GetMedia(12, SrcTypeMemory, ref);
  ASSERT_TRUE(ref.HasData());
  EXPECT_EQ(ref.uSize, 17u);
  EXPECT_EQ(Bytes(ref.pData, ref.pData + 17), MediaBytes(17, 2));
  EXPECT_TRUE(ref.pData < bank.data() || ref.pData >= bank.data() + bank.size());
  EXPECT_EQ(ref.pUsageSlot, pSlot);
  Mgr().ReleaseMedia(ref);

  // The sound read its source; the container its playlist; the event its action.
  CVxIndexable* pSound = g_pIndex->GetAudioNode().AddRefIndexable(202);
  ASSERT_NE(pSound, nullptr);
  EXPECT_EQ(static_cast<CVxSound*>(pSound)->Source().GetSourceID(), 12u);
  EXPECT_EQ(static_cast<CVxSound*>(pSound)->Source().GetType(), (VxUInt32)SrcTypeMemory);
  pSound->Release();
  CVxIndexable* pCntr = g_pIndex->GetAudioNode().AddRefIndexable(203);
  EXPECT_EQ(static_cast<CVxRanSeqCntr*>(pCntr)->PlaylistLength(), 2);
  pCntr->Release();
  CVxIndexable* pEvent = g_pIndex->GetEvents().AddRefIndexable(206);
  ASSERT_NE(static_cast<CVxEvent*>(pEvent)->First(), nullptr);
  EXPECT_EQ(static_cast<CVxEvent*>(pEvent)->First()->ID(), 205u);
  pEvent->Release();

  EXPECT_EQ(Unload(100), VX_Success);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
  EXPECT_EQ(NumObjects(), 0u);
  EXPECT_EQ(BankMemoryInUse(), before);
}

TEST_F(BankTest, InPlaceLoadPointsIntoTheGamesMemory) {
  const Bytes bank = SmallBank().Build();
  ASSERT_EQ(Load(bank, VxBankLoadSource::MemoryView), VX_Success);
  VxMediaRef ref;
  Mgr().GetMedia(11, SrcTypeMemory, ref);
  ASSERT_TRUE(ref.HasData());
  EXPECT_GE(ref.pData, bank.data());
  EXPECT_LT(ref.pData, bank.data() + bank.size());
  EXPECT_EQ(Bytes(ref.pData, ref.pData + 40), MediaBytes(40, 1));
  Mgr().ReleaseMedia(ref);
  // The view is keyed by its memory: an unload without the pointer does not find it.
  EXPECT_EQ(Unload(100), VX_UnknownBankID);
  EXPECT_EQ(Unload(100, bank.data()), VX_Success);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
}

TEST_F(BankTest, DataBlockFollowsTheHeadersAlignmentFromVersion135) {
  struct Case {
    VxUInt32 version;
    VxUInt16 alignment;
    VxUInt32 expected;
  };
  for (const Case& c : {Case{134, 256, 16}, Case{135, 256, 256}, Case{150, 128, 128}}) {
    SCOPED_TRACE(c.version);
    BankWriter w(50);
    w.Version(c.version).Alignment(c.alignment).Media(5, MediaBytes(8, 3));
    CVxUsageSlot* pSlot = nullptr;
    ASSERT_EQ(Load(w.Build(), VxBankLoadSource::MemoryCopy, &pSlot), VX_Success);
    EXPECT_EQ(pSlot->Alignment(), c.expected);
    EXPECT_EQ((VxUIntPtr)pSlot->m_pData % c.expected, 0u);
    EXPECT_EQ(Unload(50), VX_Success);
  }
}

TEST_F(BankTest, LargerHeaderUnknownChunksAndUnreadTypesAreSkipped) {
  BankWriter w(60);
  w.HeaderExtra(24).Media(5, MediaBytes(8, 3));
  w.RawChunk("ABCD", Bytes(13, 0xEE));
  w.Record(99, Bytes{1, 2, 3, 4, 5, 6});  // a type nobody reads
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(61, {}));
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(Load(w.Build(), VxBankLoadSource::MemoryCopy, &pSlot), VX_Success);
  EXPECT_EQ(pSlot->NumLoadedItems(), 1u);
  EXPECT_EQ(Mgr().MediaRefCount(5), 1u);
}

TEST_F(BankTest, MusicTypesWithoutTheMusicEngineAreReportedOncePerChunk) {
  BankWriter w(61);
  w.Record(10, vxbank::BusRecord(1)).Record(11, vxbank::BusRecord(2)).Record(vxbank::Hirc_Event, vxbank::EventRecord(3, {}));
  ASSERT_EQ(Load(w.Build()), VX_Success);
  EXPECT_EQ(Reports().CountOf(145), 1u);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_EVENT, 3), 1);
}

TEST_F(BankTest, SharedMediaAndObjectsCountBothBanks) {
  BankWriter a(1), b(2);
  a.Media(9, MediaBytes(30, 1)).Record(vxbank::Hirc_Event, vxbank::EventRecord(70, {}));
  b.Media(9, MediaBytes(60, 2)).Record(vxbank::Hirc_Event, vxbank::EventRecord(70, {}));
  ASSERT_EQ(Load(a.Build()), VX_Success);
  ASSERT_EQ(Load(b.Build()), VX_Success);
  EXPECT_EQ(Mgr().MediaRefCount(9), 2u);
  EXPECT_EQ(Mgr().NumMediaCopies(9), 2u);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_EVENT, 70), 2);
  // The larger copy is handed out.
  VxMediaRef ref;
  Mgr().GetMedia(9, SrcTypeMemory, ref);
  EXPECT_EQ(ref.uSize, 60u);
  Mgr().ReleaseMedia(ref);

  EXPECT_EQ(Unload(2), VX_Success);
  EXPECT_EQ(Mgr().NumMediaCopies(9), 1u);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_EVENT, 70), 1);
  Mgr().GetMedia(9, SrcTypeMemory, ref);
  EXPECT_EQ(ref.uSize, 30u);
  Mgr().ReleaseMedia(ref);
  EXPECT_EQ(Unload(1), VX_Success);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
  EXPECT_EQ(NumObjects(), 0u);
}

TEST_F(BankTest, AVoicesMediaReferenceKeepsTheUnloadedBankUntilReleased) {
  std::vector<VXRESULT> completions;
  const Bytes bank = SmallBank(300).Build();
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(Load(bank, VxBankLoadSource::MemoryCopy, &pSlot), VX_Success);
  pSlot->SetUnloadCallback(
      [](VxUInt32, const void*, VXRESULT in_eRes, void* in_pCookie) {
        static_cast<std::vector<VXRESULT>*>(in_pCookie)->push_back(in_eRes);
      },
      &completions);
  VxMediaRef ref;
  Mgr().GetMedia(11, SrcTypeMemory, ref);
  ASSERT_TRUE(ref.HasData());
  EXPECT_EQ(Unload(300), VX_Success);
  EXPECT_TRUE(completions.empty());
  EXPECT_EQ(NumBanks(), 0u);
  // The bytes are still there for the voice; a new lookup no longer finds them.
  EXPECT_EQ(Bytes(ref.pData, ref.pData + 40), MediaBytes(40, 1));
  VxMediaRef other;
  Mgr().GetMedia(11, SrcTypeMemory, other);
  EXPECT_FALSE(other.HasData());
  Mgr().ReleaseMedia(other);
  Mgr().ReleaseMedia(ref);
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0], VX_Success);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
}

// Actions are linked into their event's list: a bank that lists one action in two events gets it
// in the first only, and both events go cleanly with the bank.
TEST_F(BankTest, AnActionListedByTwoEventsStaysInTheFirst) {
  AssertRecorder asserts;
  BankWriter w(500);
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(1, 0x0102, 0));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(2, 0x0102, 0));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(10, {1, 2}));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(11, {2, 1}));
  ASSERT_EQ(Load(w.Build()), VX_Success);
  CVxIndexable* p10 = g_pIndex->GetEvents().AddRefIndexable(10);
  CVxIndexable* p11 = g_pIndex->GetEvents().AddRefIndexable(11);
  ASSERT_TRUE(p10 && p11);
  int n = 0;
  for (CVxAction* a = static_cast<CVxEvent*>(p10)->First(); a; a = a->pNextLightItem) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(static_cast<CVxEvent*>(p11)->First(), nullptr);
  p10->Release();
  p11->Release();
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_ACTION, 1), 2);  // the bank's and the first event's
  EXPECT_EQ(Unload(500), VX_Success);
  EXPECT_EQ(NumObjects(), 0u);
}

TEST_F(BankTest, LoadingALoadedBankAgainLeavesItUntouched) {
  const Bytes bank = SmallBank(400).Build();
  ASSERT_EQ(Load(bank), VX_Success);
  EXPECT_EQ(Load(bank), VX_BankAlreadyLoaded);
  EXPECT_EQ(NumBanks(), 1u);
  EXPECT_EQ(Mgr().MediaRefCount(11), 1u);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_EVENT, 206), 1);
}

TEST_F(BankTest, BankNamesKeepTheFirstNameOfAnID) {
  BankWriter w(80);
  w.BankName(80, "Music").BankName(81, "Voices").BankName(80, "Other");
  ASSERT_EQ(Load(w.Build()), VX_Success);
  ASSERT_NE(Mgr().GetBankFileName(80), nullptr);
  EXPECT_STREQ(Mgr().GetBankFileName(80), "Music.bnk");
  EXPECT_STREQ(Mgr().GetBankFileName(81), "Voices.bnk");
  EXPECT_EQ(Mgr().GetBankFileName(82), nullptr);
}

TEST_F(BankTest, ASoundWhoseIDIsAContainerIsReportedAndLeftOut) {
  AssertRecorder asserts;
  BankWriter a(1);
  a.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecord(500, {}));
  ASSERT_EQ(Load(a.Build()), VX_Success);
  BankWriter b(2);
  vxbank::SourceRecord s;
  s.sourceID = 3;
  b.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(500, s)).Record(vxbank::Hirc_Event, vxbank::EventRecord(501, {}));
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(Load(b.Build(), VxBankLoadSource::MemoryCopy, &pSlot), VX_Success);
  EXPECT_EQ(pSlot->NumLoadedItems(), 1u);
  bool bSeen = false;
  for (const Report& r : Reports().All())
    if (r.code == 146) {
      bSeen = true;
      ASSERT_EQ(r.args.size(), 4u);
      EXPECT_EQ(r.args[0], "500");
      EXPECT_EQ(r.args[1], "Sound");
      EXPECT_EQ(r.args[2], "Random/Sequence Container");
      EXPECT_EQ(r.args[3], "1");
      EXPECT_EQ(r.objectID, 500u);
    }
  EXPECT_TRUE(bSeen);
  EXPECT_FALSE(asserts.Saw("Type mismatch while loading bank.")) << "a bank's content is reported, never asserted";
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_AUDIONODE, 500), 1);
}

// An ID a loaded bank gave to another kind of object: each kind that checks the kind of what it
// finds reports the mismatch; a bus passes it on as the load's result, the others skip the record.
TEST_F(BankTest, AnIDTakenByAnotherKindIsReportedAndSkippedOrRefused) {
  const vxbank::Bytes actorMixer = vxbank::ActorMixerRecord(vxbank::ActorMixerRecipe{});
  auto actorMixerRecord = [&](VxUInt32 in_id) {
    vxbank::Bytes r = actorMixer;
    std::memcpy(r.data(), &in_id, 4);
    return r;
  };
  vxbank::SourceRecord src;
  src.sourceID = 3;
  struct Case {
    VxUInt8 firstType;
    vxbank::Bytes first;
    VxUInt8 secondType;
    vxbank::Bytes second;
    VXRESULT eLoad;
    const char* expected;
    const char* found;
    VxUInt32 category;
  };
  const Case cases[] = {
      {vxbank::Hirc_Sound, vxbank::SoundRecord(700, src), vxbank::Hirc_ActorMixer, actorMixerRecord(700), VX_Success,
       "ActorMixer", "Sound", CVxIndexable::INDEX_AUDIONODE},
      {vxbank::Hirc_ActorMixer, actorMixerRecord(701), vxbank::Hirc_Sound, vxbank::SoundRecord(701, src), VX_Success,
       "Sound", "ActorMixer", CVxIndexable::INDEX_AUDIONODE},
      {vxbank::Hirc_Bus, vxbank::BusRecord(702), vxbank::Hirc_AuxBus, vxbank::BusRecord(702), VX_Success, "Aux Bus",
       "Bus", CVxIndexable::INDEX_BUS},
      {vxbank::Hirc_AuxBus, vxbank::BusRecord(703), vxbank::Hirc_Bus, vxbank::BusRecord(703), VX_DuplicateUniqueID,
       "Bus", "Aux Bus", CVxIndexable::INDEX_BUS},
  };
  for (const Case& c : cases) {
    VxUInt32 id = 0;
    std::memcpy(&id, c.first.data(), 4);
    SCOPED_TRACE(id);
    AssertRecorder asserts;
    Reports().Clear();
    BankWriter a(10);
    a.Record(c.firstType, c.first);
    ASSERT_EQ(Load(a.Build()), VX_Success);
    BankWriter b(11);
    b.Record(c.secondType, c.second).Record(vxbank::Hirc_Event, vxbank::EventRecord(704, {}));
    CVxUsageSlot* pSlot = nullptr;
    const VXRESULT eRes = Load(b.Build(), VxBankLoadSource::MemoryCopy, &pSlot);
    EXPECT_EQ(eRes, c.eLoad);
    // The record skipped, the event after it loaded (or, refused, the bank not loaded at all).
    if (eRes == VX_Success) {
      EXPECT_EQ(pSlot->NumLoadedItems(), 1u);
      EXPECT_EQ(Unload(11), VX_Success);
    }
    int seen = 0;
    for (const Report& r : Reports().All())
      if (r.code == 146) {
        ++seen;
        ASSERT_EQ(r.args.size(), 4u);
        EXPECT_EQ(r.args[0], std::to_string(id));
        EXPECT_EQ(r.args[1], c.expected);
        EXPECT_EQ(r.args[2], c.found);
        EXPECT_EQ(r.args[3], "10");
      }
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(asserts.Saw("Type mismatch while loading bank.")) << "a bank's content is reported, never asserted";
    // The first bank's object is untouched and held by it alone.
    EXPECT_EQ(RefCountOf(c.category, id), 1);
    EXPECT_EQ(Unload(10), VX_Success);
    EXPECT_EQ(NumObjects(), 0u);
  }
}

TEST_F(BankTest, TheProbeRefusesShortAndMisalignedBanks) {
  const Bytes bank = BankWriter(90).Alignment(64).Build();
  VxUInt32 id = 1, type = 1;
  EXPECT_EQ(CVxBankMgr::GetBankInfoFromPtr(bank.data(), 47, false, id, type), VX_InvalidParameter);
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(Reports().Saw(195, "in_uSize", "VX::SoundEngine::LoadBank*"));
  // Place the bank 4 bytes past a 64-byte boundary.
  std::vector<VxUInt8> buf(bank.size() + 128);
  VxUInt8* p = reinterpret_cast<VxUInt8*>(((VxUIntPtr)buf.data() + 63) & ~(VxUIntPtr)63) + 4;
  std::memcpy(p, bank.data(), bank.size());
  EXPECT_EQ(CVxBankMgr::GetBankInfoFromPtr(p, (VxUInt32)bank.size(), true, id, type), VX_DataAlignmentError);
  EXPECT_TRUE(Reports().Saw(203, "64"));
  EXPECT_EQ(CVxBankMgr::GetBankInfoFromPtr(p, (VxUInt32)bank.size(), false, id, type), VX_Success);
  EXPECT_EQ(id, 90u);
  EXPECT_EQ(CVxBankMgr::GetBankInfoFromPtr(p - 4, (VxUInt32)bank.size(), true, id, type), VX_Success);
}

// Every object type with a reader lands in its index category and is held by the slot; the others
// are skipped by their size, unless the external handler reads them.
TEST_F(BankTest, RecordsReachTheFactoryOfTheirType) {
  struct Case {
    VxUInt8 type;
    VxUInt32 category;  // LAST_INDEX: skipped
  };
  const Case cases[] = {
      {2, CVxIndexable::INDEX_AUDIONODE},   {3, CVxIndexable::INDEX_ACTION},     {4, CVxIndexable::INDEX_EVENT},
      {5, CVxIndexable::INDEX_AUDIONODE},   {6, CVxIndexable::INDEX_AUDIONODE},  {7, CVxIndexable::INDEX_AUDIONODE},
      {8, CVxIndexable::INDEX_BUS},         {9, CVxIndexable::INDEX_AUDIONODE},  {14, CVxIndexable::INDEX_ATTENUATION},
      {15, CVxIndexable::INDEX_DIALOGUEEVENT}, {16, CVxIndexable::INDEX_FXSHARESET}, {17, CVxIndexable::INDEX_FXCUSTOM},
      {18, CVxIndexable::INDEX_BUS},        {19, CVxIndexable::INDEX_MODULATOR}, {20, CVxIndexable::INDEX_MODULATOR},
      {21, CVxIndexable::INDEX_AUDIODEVICE}, {22, CVxIndexable::INDEX_MODULATOR}, {0, CVxIndexable::LAST_INDEX},
      {1, CVxIndexable::LAST_INDEX},        {10, CVxIndexable::LAST_INDEX},      {23, CVxIndexable::LAST_INDEX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.type);
    const VxUInt32 id = 900 + c.type;
    vxbank::ByteWriter body;
    // A bus record is written whole by the bus writer (its fields at their defaults).
    if (c.type == 8 || c.type == 18)
      body.raw(vxbank::BusRecord(id));
    else
      body.u32(id);
    if (c.type == 3) body.u16(0x0102).u32(0).u8(0).u8(0).u8(0).u8(4).u8(0).u8(0);
    if (c.type == 2) body.u32(0).u8(0).u32(0).u32(0).u8(0).raw(vxbank::NodeBase(vxbank::NodeBaseRecipe()));
    // Effect definitions: no plug-in, empty block, media, curves, state chunk and properties; a
    // device also has an empty slot list.
    if (c.type == 16 || c.type == 17 || c.type == 21) body.u32(0xFFFFFFFF).u32(0).u8(0).u16(0).u8(0).u8(0).u16(0);
    if (c.type == 21) body.u8(0);
    if (c.type == 14) {  // one dry-volume curve
      vxbank::AttenuationRecipe att;
      att.slots[0] = 0;
      att.curves.push_back({0, {{0, 0, 4}, {100, -20, 4}}});
      const vxbank::Bytes r = vxbank::AttenuationRecord(att);
      body.raw(r.data() + 4, r.size() - 4);
    }
    if (c.type == 4) body.u8(0);
    if (c.type == 15) {  // no argument, the root alone
      vxbank::DialogueEventRecipe d;
      const vxbank::Bytes r = vxbank::DialogueEventRecord(d);
      body.raw(r.data() + 4, r.size() - 4);
    }
    if (c.type == 5) {  // an empty sequence container
      const vxbank::Bytes r = vxbank::RanSeqRecord(id, {});
      body.raw(r.data() + 4, r.size() - 4);
    }
    if (c.type == 6) {  // a switch container without group, packages or children
      vxbank::SwitchCntrRecipe sw;
      sw.id = id;
      const vxbank::Bytes r = vxbank::SwitchCntrRecordOf(sw);
      body.raw(r.data() + 4, r.size() - 4);
    }
    if (c.type == 7) {  // an empty node base and no children
      const vxbank::Bytes r = vxbank::ActorMixerRecord(vxbank::ActorMixerRecipe{});
      body.raw(r.data() + 4, r.size() - 4);
    }
    if (c.type == 9) {  // an empty blend container: no children, no layers
      vxbank::BlendRecipe blend;
      blend.id = id;
      const vxbank::Bytes r = vxbank::BlendRecordOf(blend);
      body.raw(r.data() + 4, r.size() - 4);
    }
    if (c.type == 19 || c.type == 20 || c.type == 22) {  // empty property, range and curve lists
      vxbank::ModulatorRecipe m;
      m.id = id;
      const vxbank::Bytes r = vxbank::ModulatorRecord(m);
      body.raw(r.data() + 4, r.size() - 4);
    }
    BankWriter w(id);
    w.Record(c.type, body.bytes()).Record(vxbank::Hirc_Event, vxbank::EventRecord(1, {}));
    CVxUsageSlot* pSlot = nullptr;
    ASSERT_EQ(Load(w.Build(), VxBankLoadSource::MemoryCopy, &pSlot), VX_Success);
    if (c.category == CVxIndexable::LAST_INDEX) {
      EXPECT_EQ(pSlot->NumLoadedItems(), 1u);
    } else {
      EXPECT_EQ(pSlot->NumLoadedItems(), 2u);
      EXPECT_EQ(RefCountOf(c.category, id), 1);
      EXPECT_EQ(pSlot->LoadedItem(0)->IndexCategoryOf(), c.category);
    }
    EXPECT_EQ(Unload(id), VX_Success);
    EXPECT_EQ(NumObjects(), 0u);
  }
}

namespace {
std::vector<VxUInt8> g_handled;
VXRESULT ExternalHandler(const VxSubHircSection& in_section, VX::VxBankCursor& io_record, CVxUsageSlot*,
                         VxUInt32& out_uCategory, VxUInt32& out_uID) {
  g_handled.push_back(in_section.eHircType);
  if (in_section.eHircType == 12) return VX_PartialSuccess;  // not read here: skipped
  if (in_section.eHircType == 13) return VX_InvalidFile;     // the record's result
  out_uCategory = 0;
  out_uID = io_record.Read<VxUInt32>();
  return io_record.Result();
}
}  // namespace

TEST_F(BankTest, TheExternalHandlerReadsTheTypesWithoutAReader) {
  g_handled.clear();
  g_pExternalBankHandlerCallback = ExternalHandler;
  BankWriter w(1);
  w.Record(10, vxbank::BusRecord(1)).Record(12, vxbank::BusRecord(2)).Record(23, vxbank::BusRecord(3));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(4, {}));
  EXPECT_EQ(Load(w.Build()), VX_Success);
  EXPECT_EQ(g_handled, (std::vector<VxUInt8>{10, 12, 23}));
  EXPECT_EQ(Reports().CountOf(145), 0u);
  BankWriter bad(2);
  bad.Record(13, vxbank::BusRecord(5));
  EXPECT_EQ(Load(bad.Build()), VX_InvalidFile);
  g_pExternalBankHandlerCallback = nullptr;
  EXPECT_EQ(NumBanks(), 1u);
}

// While the monitor watches loaded objects, each chunk's IDs are listed by category (busses and
// actions are not); nothing is listed otherwise.
TEST_F(BankTest, LoadedObjectIDsAreListedForTheMonitor) {
  VxMonitor* pMonitor = VxMonitor::Get();
  ASSERT_NE(pMonitor, nullptr);
  RecordingSink sink;
  BankWriter w(1);
  vxbank::SourceRecord s;
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(31, s));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(32, 0x0102, 31));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(33, {32}));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(34, {}));
  w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(35));
  w.Record(vxbank::Hirc_AuxBus, vxbank::BusRecord(36, 35));
  const Bytes bank = w.Build();

  ASSERT_EQ(Load(bank), VX_Success);
  pMonitor->DispatchAll();
  EXPECT_TRUE(sink.Items(VxMonitorData::MonitorDataIndexable).empty());
  ASSERT_EQ(Unload(1), VX_Success);

  pMonitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataIndexable));
  ASSERT_EQ(Load(bank), VX_Success);
  pMonitor->DispatchAll();
  pMonitor->Unregister(&sink);
  std::map<VxUInt32, std::vector<VxUInt32>> lists;
  for (const auto& item : sink.Items(VxMonitorData::MonitorDataIndexable)) {
    const VxUInt32 n = ReadU32(item, 8);
    ASSERT_EQ(item.size(), 12 + 4 * (size_t)n);
    for (VxUInt32 i = 0; i < n; ++i) lists[ReadU32(item, 4)].push_back(ReadU32(item, 12 + 4 * i));
  }
  EXPECT_EQ(lists, (std::map<VxUInt32, std::vector<VxUInt32>>{{0, {31}}, {1, {36}}, {2, {33, 34}}}));
}

// Each load and unload is reported as a bank notification: loaded (with the language), failed,
// already loaded, unloaded.
TEST_F(BankTest, LoadsAndUnloadsAreNotified) {
  VxMonitor* pMonitor = VxMonitor::Get();
  RecordingSink sink;
  pMonitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataBank));
  const Bytes bank = BankWriter(21).Language(5).Build();
  ASSERT_EQ(Load(bank), VX_Success);
  EXPECT_EQ(Load(bank), VX_BankAlreadyLoaded);
  EXPECT_EQ(Unload(21), VX_Success);
  EXPECT_EQ(Load(vxbank::Cut(BankWriter(22).Build(), 20)), VX_BankReadError);
  pMonitor->DispatchAll();
  pMonitor->Unregister(&sink);
  std::vector<std::vector<VxUInt32>> got;  // reason, bank, second ID
  for (const auto& item : sink.Items(VxMonitorData::MonitorDataBank))
    got.push_back({ReadU32(item, 4), ReadU32(item, 8), ReadU32(item, 12)});
  EXPECT_EQ(got, (std::vector<std::vector<VxUInt32>>{{503, 21, 5}, {511, 21, 0}, {504, 21, 0}, {507, 22, 0}}));
}

// An object another bank already loaded is shared: an event keeps what it read first, a sound
// takes its source again from the new bank (partial load).
TEST_F(BankTest, ASharedEventKeepsItsRecordAndASharedSoundRereadsItsSource) {
  BankWriter a(1), b(2);
  vxbank::SourceRecord sa, sb;
  sa.sourceID = 100;
  sb.sourceID = 200;
  a.Record(vxbank::Hirc_Action, vxbank::ActionRecord(10, 0x0102, 0)).Record(vxbank::Hirc_Event, vxbank::EventRecord(20, {10}));
  a.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(30, sa));
  b.Record(vxbank::Hirc_Action, vxbank::ActionRecord(11, 0x0102, 0)).Record(vxbank::Hirc_Event, vxbank::EventRecord(20, {11}));
  b.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(30, sb));
  ASSERT_EQ(Load(a.Build()), VX_Success);
  ASSERT_EQ(Load(b.Build()), VX_Success);
  CVxIndexable* pEvent = g_pIndex->GetEvents().AddRefIndexable(20);
  ASSERT_NE(pEvent, nullptr);
  ASSERT_NE(static_cast<CVxEvent*>(pEvent)->First(), nullptr);
  EXPECT_EQ(static_cast<CVxEvent*>(pEvent)->First()->ID(), 10u);
  EXPECT_EQ(static_cast<CVxEvent*>(pEvent)->First()->pNextLightItem, nullptr);
  pEvent->Release();
  CVxIndexable* pSound = g_pIndex->GetAudioNode().AddRefIndexable(30);
  ASSERT_NE(pSound, nullptr);
  EXPECT_EQ(static_cast<CVxSound*>(pSound)->Source().GetSourceID(), 200u);
  pSound->Release();
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_AUDIONODE, 30), 2);
  EXPECT_EQ(Unload(1), VX_Success);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_EVENT, 20), 1);
  EXPECT_EQ(Unload(2), VX_Success);
  EXPECT_EQ(NumObjects(), 0u);
}
