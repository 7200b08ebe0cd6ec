// Banks the loader must refuse: versions, bank types, headers, chunk order, sizes and counts that
// lie, and a bank cut at every byte. A refused load leaves nothing of the bank registered and gives
// back its memory; every refusal reaches the monitor.
#include <cstring>

#include "bank/BankTestSupport.h"
#include "support/AssertRecorder.h"
#include "vxbank/VxbActorMixerWriter.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbBlendWriter.h"
#include "vxbank/VxbRanSeqWriter.h"

using namespace vxtest;
using vxbank::BankWriter;
using vxbank::ByteWriter;

namespace {

Bytes MediaBytes(size_t in_n) { return Bytes(in_n, 0x5A); }

// A bank with every kind of chunk (but a second platform name, which a later load would refuse).
BankWriter FullBank(VxUInt32 in_id = 33) {
  BankWriter w(in_id);
  w.Media(41, MediaBytes(20)).EmptyMediaEntry().Media(42, MediaBytes(9));
  vxbank::SourceRecord s;
  s.sourceID = 41;
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(51, s));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(52, 0x0102, 51));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(53, {52}));
  w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(54));
  w.Record(vxbank::Hirc_AuxBus, vxbank::BusRecord(55, 54));
  w.BankName(in_id, "Full");
  vxbank::GlobalSettings g;
  g.stateGroups.push_back({61, 100, {{1, 2, 50}}});
  g.switchGroups.push_back({62, 63, 0, {{0.f, 1, 9}, {50.f, 2, 9}}});  // constant segments
  g.gameParameters.push_back({63, 10.f, 0, 1.f, 1.f, 0});
  g.textures.push_back({64, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}});
  w.Settings(g);
  w.Plugin(0x00640002, "NoSuchLibrary");
  return w;
}

// The highest use the bank categories have seen.
VxUInt64 PeakBankMemory() {
  VxUInt64 peak = 0;
  for (VxMemID row : {VxMemID_Object, VxMemID_Media}) {
    VX::MemoryMgr::CategoryStats s;
    VX::MemoryMgr::GetCategoryStats(row, s);
    peak += s.uPeakUsed;
  }
  return peak;
}

struct Leftovers {
  VxUInt32 banks, media, objects;
  VxUInt64 memory;
};

}  // namespace

class BankRefusal : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    // The global settings and bank names a bank brings stay (the engine's, not the bank's):
    // load it once so that what a refused load leaves can be measured.
    const Bytes full = FullBank().Build();
    ASSERT_EQ(Load(full), VX_Success);
    ASSERT_EQ(Unload(33), VX_Success);
    Reports().Clear();
  }
  Leftovers Snapshot() { return Leftovers{NumBanks(), Mgr().NumMediaEntries(), NumObjects(), BankMemoryInUse()}; }
  // The loader holds the object indices' write locks over runs of records: none is left held,
  // whichever way the load ended (a held one would stall every later lookup of its objects).
  void ExpectIndexLocksFree() {
    for (VxUInt32 i = 0; i < CVxIndexable::LAST_INDEX; ++i) EXPECT_EQ(g_pIndex->GetIndex(i).Lock().GetState(), 0) << i;
  }
  void ExpectNothingLeft(const Leftovers& in_before) {
    ExpectIndexLocksFree();
    EXPECT_EQ(NumBanks(), in_before.banks);
    EXPECT_EQ(Mgr().NumMediaEntries(), in_before.media);
    EXPECT_EQ(NumObjects(), in_before.objects);
    EXPECT_EQ(BankMemoryInUse(), in_before.memory);
  }
};

TEST_F(BankRefusal, VersionsAndBankTypes) {
  struct Case {
    const char* name;
    VxUInt32 version;
    bool withHirc;
    VxUInt32 bankType;
    VXRESULT expected;
    const char* word;  // the version message's word, or null when none is posted
  };
  const Case cases[] = {
      {"current", 150, true, 0, VX_Success, nullptr},
      {"event bank type", 150, true, 30, VX_Success, nullptr},
      {"old media-only bank", 140, false, 0, VX_Success, nullptr},
      {"old bank with objects", 140, true, 0, VX_WrongBankVersion, "an older"},
      {"newer", 151, false, 0, VX_WrongBankVersion, "a newer"},
      {"too old", 117, false, 0, VX_WrongBankVersion, "an older"},
      {"oldest accepted", 118, false, 0, VX_Success, nullptr},
      {"bad bank type", 150, false, 5, VX_InvalidBankType, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports().Clear();
    BankWriter w(20);
    w.Version(c.version).BankType(c.bankType).Media(3, MediaBytes(10));
    if (c.withHirc) w.Record(vxbank::Hirc_Event, vxbank::EventRecord(4, {}));
    const Leftovers before = Snapshot();
    VxBankLoadSource src;
    src.bankID = 20;
    src.bankType = c.bankType == 5 ? 0 : c.bankType;
    const Bytes bank = w.Build();
    src.pMemory = bank.data();
    src.uMemorySize = (VxUInt32)bank.size();
    src.eFlag = VxBankLoadSource::MemoryCopy;
    EXPECT_EQ(Mgr().LoadAndRegisterBank(src), c.expected);
    if (c.word) {
      EXPECT_TRUE(Reports().Saw(143, c.word, std::to_string(c.version)));
    } else {
      EXPECT_EQ(Reports().CountOf(143), 0u);
    }
    if (c.expected == VX_Success) {
      EXPECT_EQ(Mgr().UnloadBankNow(src.Key()), VX_Success);
    } else {
      EXPECT_EQ(Reports().CountOf(50), 1u);
      ExpectNothingLeft(before);
    }
  }
}

TEST_F(BankRefusal, HeadersAndChunkOrder) {
  AssertRecorder asserts;
  const Bytes good = FullBank().Build();
  Bytes notBkhd = good;
  std::memcpy(notBkhd.data(), "BKHX", 4);
  ByteWriter shortHeader;
  shortHeader.tag("BKHD").u32(12).u32(150).u32(33).u32(0);
  struct Case {
    const char* name;
    Bytes bank;
    VXRESULT expected;
  };
  const Case cases[] = {
      {"empty", Bytes(), VX_InvalidFile},
      {"not a bank", notBkhd, VX_InvalidFile},
      {"header body shorter than its fields", shortHeader.bytes(), VX_BankReadError},
      {"header size larger than the bank", vxbank::WithChunkSize(good, "BKHD", 0x7FFFFFF0), VX_BankReadError},
      {"header not first", vxbank::Reorder(good, {"HIRC", "BKHD"}), VX_InvalidFile},
      {"index twice", vxbank::JoinChunks([&] {
         auto c = vxbank::SplitChunks(good);
         c.insert(c.begin() + 1, c[1]);
         return c;
       }()),
       VX_InvalidFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports().Clear();
    const Leftovers before = Snapshot();
    EXPECT_EQ(Load(c.bank), c.expected) << vxbank::Dump(c.bank);
    EXPECT_EQ(Reports().CountOf(50), 1u);
    ExpectNothingLeft(before);
  }
}

TEST_F(BankRefusal, DataBeforeIndexLoadsWithoutMedia) {
  const Bytes bank = vxbank::Reorder(FullBank().Build(), {"BKHD", "DATA"});
  ASSERT_EQ(Load(bank), VX_Success);
  EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
  EXPECT_EQ(Unload(33), VX_Success);
}

// Every size or count the loader reads from the file is checked against what remains before it
// is used: each of these fails the load with the reader's error and a monitor message, instead of
// reading (or allocating) beyond the bank.
TEST_F(BankRefusal, SizesAndCountsThatLie) {
  AssertRecorder asserts;
  const Bytes good = FullBank().Build();
  BankWriter oneMedia(33);
  oneMedia.Media(41, MediaBytes(20));
  const Bytes media = oneMedia.Build();

  // An index of 13 bytes: one entry and a stray byte.
  Bytes index13 = vxbank::SplitChunks(media)[1].body;
  index13.push_back(0);
  auto chunks = vxbank::SplitChunks(media);
  chunks[1].body = index13;
  const Bytes strayIndexByte = vxbank::JoinChunks(chunks);

  // A platform name without its terminator, as the last bytes of the bank.
  BankWriter plat(33);
  Bytes unterminated = vxbank::BankWriter(33).RawChunk("PLAT", Bytes{'a', 'b', 'c'}).Build();

  // A switch group claiming 0x7FFFFFFF curve points.
  vxbank::GlobalSettings g;
  g.switchGroups.push_back({62, 63, 0, {{0.f, 1, 9}}});
  const Bytes settingsBody = vxbank::GlobalSettingsBody(g);
  Bytes lyingPoints = settingsBody;
  // filter 2 + threshold 4 + voices 2 + dangerous 2 + state groups 4, switch count 4, then
  // group ID 4, parameter 4, type 1: the point count.
  const size_t atPoints = 2 + 4 + 2 + 2 + 4 + 4 + 4 + 4 + 1;
  for (int i = 0; i < 4; ++i) lyingPoints[atPoints + i] = (VxUInt8)(0x7FFFFFFF >> (8 * i));
  const Bytes stmgPoints = BankWriter(33).RawChunk("STMG", lyingPoints).Build();

  // Size of one record beyond its chunk.
  Bytes recordTooLong = good;
  {
    auto c = vxbank::SplitChunks(good);
    for (auto& k : c)
      if (k.tag == "HIRC") {
        k.body[5] = 0xFF;  // the first record's size, low byte
        k.body[6] = 0xFF;
      }
    recordTooLong = vxbank::JoinChunks(c);
  }
  // The same of the second record, once the first has made its object.
  Bytes secondRecordTooLong = good;
  {
    auto c = vxbank::SplitChunks(good);
    for (auto& k : c)
      if (k.tag == "HIRC") {
        const size_t first = 4 + 5 + ((size_t)k.body[5] | (size_t)k.body[6] << 8 | (size_t)k.body[7] << 16 | (size_t)k.body[8] << 24);
        k.body[first + 1] = 0xFF;
        k.body[first + 2] = 0xFF;
      }
    secondRecordTooLong = vxbank::JoinChunks(c);
  }

  struct Case {
    const char* name;
    Bytes bank;
    VXRESULT expected;
    VxUInt32 code;  // the monitor code besides 50 (0: none)
  };
  const Case cases[] = {
      {"media offset past the data", vxbank::WithBodyU32(media, "DIDX", 4, 0xFFFFFFF0), VX_BankReadError, 51},
      {"media size past the data", vxbank::WithBodyU32(media, "DIDX", 8, 21), VX_BankReadError, 51},
      {"media offset + size wraps", vxbank::WithBodyU32(vxbank::WithBodyU32(media, "DIDX", 8, 0xFFFFFFF0), "DIDX", 4, 0x20),
       VX_BankReadError, 51},
      {"index size not whole entries", strayIndexByte, VX_BankReadError, 51},
      {"object count beyond the chunk", vxbank::WithBodyU32(good, "HIRC", 0, 0x40000000), VX_BankReadError, 0},
      {"record size beyond the chunk", recordTooLong, VX_BankReadError, 0},
      {"second record's size beyond the chunk", secondRecordTooLong, VX_BankReadError, 0},
      {"bank-name count beyond the chunk", vxbank::WithBodyU32(good, "STID", 4, 0x10000000), VX_BankReadError, 0},
      {"state-group count beyond the chunk", vxbank::WithBodyU32(good, "STMG", 10, 0x7FFFFFFF), VX_BankReadError, 0},
      {"curve points beyond the chunk", stmgPoints, VX_BankReadError, 0},
      {"platform name without terminator", unterminated, VX_BankReadError, 0},
      {"plug-in count beyond the chunk", vxbank::WithBodyU32(good, "INIT", 0, 0x20000000), VX_BankReadError, 0},
      {"data size larger than the bank", vxbank::WithChunkSize(media, "DATA", 0x7FFFFFFF), VX_InvalidFile, 51},
      {"hierarchy size larger than the bank", vxbank::WithChunkSize(good, "HIRC", 0x7FFFFFFF), VX_BankReadError, 0},
      {"unknown chunk larger than the bank", BankWriter(33).RawChunk("XXXX", Bytes(4)).Build().size()
           ? vxbank::WithChunkSize(BankWriter(33).RawChunk("XXXX", Bytes(4)).Build(), "XXXX", 100)
           : Bytes(),
       VX_InvalidFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports().Clear();
    const Leftovers before = Snapshot();
    const VxUInt64 peakBefore = PeakBankMemory();
    EXPECT_EQ(Load(c.bank), c.expected) << vxbank::Dump(c.bank);
    // Nothing was allocated from a lying size (the banks here are a few hundred bytes).
    EXPECT_LT(PeakBankMemory(), peakBefore + (1u << 20));
    EXPECT_EQ(Reports().CountOf(50), 1u);
    if (c.code) {
      EXPECT_EQ(Reports().CountOf(c.code), 1u);
    }
    ExpectNothingLeft(before);
  }
}

// Cut anywhere, the bank loads only when the cut falls between chunks; otherwise it is refused,
// and either way nothing of a refused bank stays. In place and copied.
TEST_F(BankRefusal, BankCutAtEveryByte) {
  AssertRecorder asserts;
  const Bytes good = FullBank().Build();
  std::vector<size_t> boundaries;
  size_t at = 0;
  for (const auto& c : vxbank::SplitChunks(good)) {
    at += 8 + c.body.size();
    boundaries.push_back(at);
  }
  for (VxBankLoadSource::Flag flag : {VxBankLoadSource::MemoryCopy, VxBankLoadSource::MemoryView}) {
    for (size_t n = 0; n < good.size(); ++n) {
      SCOPED_TRACE(n);
      const Bytes cut = vxbank::Cut(good, n);
      const Leftovers before = Snapshot();
      const VXRESULT eRes = Load(cut, flag);
      const bool bAtBoundary = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
      if (bAtBoundary) {
        EXPECT_EQ(eRes, VX_Success);
        ExpectIndexLocksFree();
        EXPECT_EQ(Mgr().UnloadBankNow(VxBankKey{33, 0, flag == VxBankLoadSource::MemoryView ? cut.data() : nullptr}),
                  VX_Success);
        EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
        EXPECT_EQ(NumObjects(), 0u);
      } else {
        EXPECT_TRUE(eRes == VX_InvalidFile || eRes == VX_BankReadError) << eRes;
        ExpectNothingLeft(before);
      }
    }
  }
  // A refused load leaves the monitor its report each time.
  EXPECT_GT(Reports().CountOf(50), good.size());
}

// Content a bank's bytes may hold that the engine cannot take: each is a load error carrying its
// reason to the monitor, never an assertion (the suite's hook fails the test on one), and the
// refused load leaves nothing behind.
TEST_F(BankRefusal, ContentTheEngineCannotTakeIsALoadErrorWithItsReason) {
  auto settings = [](auto in_change) {
    vxbank::GlobalSettings g;
    in_change(g);
    BankWriter w(71);
    w.Settings(g);
    return w.Build();
  };
  auto withRecord = [](std::uint8_t in_type, Bytes in_body) {
    BankWriter w(71);
    w.Record(in_type, in_body);
    return w.Build();
  };
  Bytes mixer = vxbank::ActorMixerRecord([] {
    vxbank::ActorMixerRecipe m;
    m.id = 72;
    return m;
  }());
  Bytes bus = vxbank::BusRecord(73);
  mixer.push_back(0);
  bus.push_back(0);
  vxbank::ActorMixerRecipe below;
  below.id = 74;
  below.node.adv.belowThreshold = 5;
  vxbank::AttenuationRecipe noCurve;
  noCurve.id = 75;
  noCurve.claimedCurves = 0;
  vxbank::RanSeqRecipe ranSeq;
  ranSeq.id = 76;
  Bytes ranSeqLonger = vxbank::RanSeqRecordOf(ranSeq);
  ranSeqLonger.push_back(0);
  vxbank::BlendRecipe blend;
  blend.id = 77;
  Bytes blendLonger = vxbank::BlendRecordOf(blend);
  blendLonger.push_back(0);
  // A node's curve whose segment shape is past the last one (9, constant), and one of no points.
  auto mixerCurve = [](std::vector<vxbank::GraphPoint> in_points) {
    vxbank::ActorMixerRecipe m;
    m.id = 78;
    vxbank::RtpcCurveRecipe curve;
    curve.syncID = 79;
    curve.curveID = 1;
    curve.points = std::move(in_points);
    m.node.curves.push_back(curve);
    return vxbank::ActorMixerRecord(m);
  };
  const char* kBadShape = "A curve segment of a shape that does not exist, refused";
  struct Case {
    const char* name;
    Bytes bank;
    const char* reason;
  } cases[] = {
      {"an empty media index", BankWriter(71).RawChunk("DIDX", {}).Build(),
       "Bank load: the media index (DIDX) lists no media"},
      {"an empty global-settings chunk", BankWriter(71).RawChunk("STMG", {}).Build(), "Invalid STMG chunk found in the Bank"},
      {"an empty environment chunk", BankWriter(71).RawChunk("ENVS", {}).Build(), "Invalid ENVS chunk found in the Bank"},
      {"a bank-name table of type 2", BankWriter(71).RawChunk("STID", {2, 0, 0, 0, 0, 0, 0, 0}).Build(),
       "Bank load: a bank-name table (STID) of a type other than 1"},
      {"a state group of ID 0", settings([](vxbank::GlobalSettings& g) { g.stateGroups.push_back({0, 0, {}}); }),
       "Bank load: a state group of ID 0 (STMG)"},
      {"a switch group driven by a state",
       settings([](vxbank::GlobalSettings& g) { g.switchGroups.push_back({81, 82, 3, {{0.0f, 1, 0}}}); }),
       "Bank load: a switch group driven by a game sync that is not a game parameter (STMG)"},
      {"a switch point that is not constant",
       settings([](vxbank::GlobalSettings& g) { g.switchGroups.push_back({81, 82, 0, {{0.0f, 1, 0}, {1.0f, 2, 4}}}); }),
       "Bank load: a switch group's curve point that is not constant (STMG)"},
      {"a built-in parameter that does not exist",
       settings([](vxbank::GlobalSettings& g) { g.gameParameters.push_back({83, 0.0f, 0, 0.0f, 0.0f, 200}); }),
       "Bank load: a game parameter bound to a built-in parameter that does not exist (STMG)"},
      {"an actor-mixer record with a byte to spare", withRecord(vxbank::Hirc_ActorMixer, mixer),
       "Bank load: an actor-mixer record longer than its fields"},
      {"a bus record with a byte to spare", withRecord(vxbank::Hirc_Bus, bus), "Bank load: a bus record longer than its fields"},
      {"a below-threshold behaviour of 5", withRecord(vxbank::Hirc_ActorMixer, vxbank::ActorMixerRecord(below)),
       "Bank load: a node's below-threshold behaviour that does not exist"},
      {"an attenuation of no curve", withRecord(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(noCurve)),
       "Bank load: an attenuation record with no curve"},
      {"a random or sequence container with a byte to spare", withRecord(vxbank::Hirc_RanSeqCntr, ranSeqLonger),
       "Bank load: a random or sequence container record longer than its fields"},
      {"a layer container with a byte to spare", withRecord(vxbank::Hirc_LayerCntr, blendLonger),
       "Bank load: a layer container record longer than its fields"},
      {"a curve segment of shape 10", withRecord(vxbank::Hirc_ActorMixer, mixerCurve({{0.f, 0.f, 10}, {1.f, 1.f, 4}})),
       kBadShape},
      {"a curve segment of shape -1", withRecord(vxbank::Hirc_ActorMixer, mixerCurve({{0.f, 0.f, 4}, {1.f, 1.f, -1}})),
       kBadShape},
      {"a curve of no points", withRecord(vxbank::Hirc_ActorMixer, mixerCurve({})), "A curve with no points, refused"},
      {"an attenuation curve segment of shape 10", withRecord(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord([] {
         vxbank::AttenuationRecipe a;
         a.id = 80;
         a.curves.push_back({0, {{0.f, 0.f, 10}, {100.f, -96.f, 4}}});
         return a;
       }())),
       kBadShape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Leftovers before = Snapshot();
    Reports().Clear();
    EXPECT_NE(Load(c.bank), VX_Success);
    EXPECT_TRUE(Reports().Saw(190, c.reason)) << vxbank::Dump(c.bank);
    ExpectNothingLeft(before);
  }
}

// A media the index lists but the bank cannot hand out (an empty one, as a recipe's misspelt
// "file" once packed, or one past the end of DATA) fails the load with one message that names
// it: its ID, its place in the index, where it lies and why; nothing of the bank stays.
TEST_F(BankRefusal, ARefusedMediaIsNamedInTheLoadsFailure) {
  struct Case {
    const char* what;
    Bytes bank;
    const char* text;  // the failure's first argument
  };
  const Case cases[] = {
      {"an empty media", BankWriter(33).Media(41, MediaBytes(20)).Media(5, Bytes()).Build(),
       "bank ID 33: media 5, entry 2 of 2 of the media index (DIDX), offset 32, size 0 of 32 bytes of DATA, refused: "
       "VX_BankReadError, it is empty"},
      // The second entry's size (bytes 20 to 23 of the index) made 100: past the 32 bytes of DATA.
      {"a media past the data", vxbank::WithBodyU32(BankWriter(33).Media(41, MediaBytes(20)).Media(42, MediaBytes(9)).Build(), "DIDX", 20, 100),
       "bank ID 33: media 42, entry 2 of 2 of the media index (DIDX), offset 32, size 100 of 41 bytes of DATA, refused: "
       "VX_BankReadError, it lies past the end of the media data (DATA)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports().Clear();
    const Leftovers before = Snapshot();
    EXPECT_EQ(VX_BankReadError, Load(c.bank)) << vxbank::Dump(c.bank);
    ASSERT_EQ(1u, Reports().CountOf(50)) << vxbank::Dump(c.bank);
    for (const Report& r : Reports().All())
      if (r.code == 50) EXPECT_EQ(c.text, r.arg1);
    ExpectNothingLeft(before);
  }
}

// A record its reader refuses fails the load with one message that names the record: its place in
// the chunk, its type and ID, the result and why; the bank's other records leave nothing behind.
TEST_F(BankRefusal, ARefusedRecordIsNamedInTheLoadsFailure) {
  AssertRecorder asserts;
  auto cut = [](const Bytes& in_record, size_t in_keep) { return Bytes(in_record.begin(), in_record.begin() + in_keep); };
  vxbank::SourceRecord source;
  source.sourceID = 41;
  const Bytes sound = vxbank::SoundRecord(77, source);
  const Bytes action = vxbank::ActionRecord(78, 0x0403, 77);
  const Bytes event = vxbank::EventRecord(79, {78, 78, 78});
  struct Case {
    const char* what;
    VxUInt8 type;
    Bytes record;
    VXRESULT expected;
    const char* text;  // the failure's first argument
  };
  const Case cases[] = {
      {"a sound cut after its ID", vxbank::Hirc_Sound, cut(sound, 6), VX_BankReadError,
       "bank ID 33: HIRC record 2 of 2, a sound (type 2) of ID 77, refused: VX_BankReadError, its fields run past its end"},
      {"an action cut after its kind", vxbank::Hirc_Action, cut(action, 7), VX_BankReadError,
       "bank ID 33: HIRC record 2 of 2, an action (type 3) of ID 78, refused: VX_BankReadError, its fields run past its end"},
      {"an event cut in its action list", vxbank::Hirc_Event, cut(event, event.size() - 2), VX_BankReadError,
       "bank ID 33: HIRC record 2 of 2, an event (type 4) of ID 79, refused: VX_BankReadError, its fields run past its end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BankWriter w(33);
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(80, {}));
    w.Record(c.type, c.record);
    const Bytes bank = w.Build();
    Reports().Clear();
    const Leftovers before = Snapshot();
    EXPECT_EQ(c.expected, Load(bank)) << vxbank::Dump(bank);
    ASSERT_EQ(1u, Reports().CountOf(50)) << vxbank::Dump(bank);
    for (const Report& r : Reports().All())
      if (r.code == 50) {
        EXPECT_EQ(c.text, r.arg1);
        EXPECT_EQ("in memory", r.arg2);
      }
    ExpectNothingLeft(before);
  }
}
