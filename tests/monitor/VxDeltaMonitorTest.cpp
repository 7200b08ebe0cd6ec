// The parameter-delta log's records as the profiler receives them (item 56): brace headers,
// nesting, what is posted and what is not, growth of the buffer and its failure, the 24-bit
// floats, the game-sync records and the recap asked for when an item cannot be queued.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/VxHash.h"
#include "gamesync/VxRTPCKey.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitorData.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/ObjectMonitorItems.h"

using namespace vxtest::objitems;
using vxtest::MonitorScope;
using vxtest::RecordingSink;

namespace {

class DeltaMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, monitor.Result());
    monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataParamDelta));
    VxDeltaMonitorEnabled::Enable(false);
  }
  void TearDown() override {
    VxDeltaMonitorEnabled::Disable();
    monitor->Unregister(&sink);
  }
  std::vector<Bytes> Records() {
    monitor->DispatchNotification();
    const std::vector<Bytes> out = DeltaRecordsOf(sink.Items());
    sink.Clear();
    return out;
  }
  MonitorScope monitor;
  RecordingSink sink;
};

TEST(DeltaMonitorPrimitives, GameSyncTypesGiveTheirDeltaReasons) {
  const struct {
    VxGameSyncType type;
    VxUInt8 reason;
  } cases[] = {{VxGameSyncType_GameParameter, 9}, {VxGameSyncType_MIDIParameter, 9}, {VxGameSyncType_Switch, 11},
               {VxGameSyncType_State, 12},        {VxGameSyncType_Modulator, 13}};
  for (const auto& c : cases) EXPECT_EQ(c.reason, GameSyncTypeToDeltaReason(c.type)) << (int)c.type;
}

TEST_F(DeltaMonitor, TheBufferGrowsByAtLeast1024Bytes) {
  EXPECT_EQ(1024u, VxDeltaMonitorEnabled::Reserved());
  ASSERT_TRUE(VxDeltaMonitorEnabled::ReallocBuffer(10));
  EXPECT_EQ(2048u, VxDeltaMonitorEnabled::Reserved());
  VxDeltaMonitorEnabled::Term();
  ASSERT_EQ(VX_Success, VxDeltaMonitorEnabled::Init());
  EXPECT_EQ(1024u, VxDeltaMonitorEnabled::Reserved());
  ASSERT_TRUE(VxDeltaMonitorEnabled::ReallocBuffer(3000));
  EXPECT_EQ(4024u, VxDeltaMonitorEnabled::Reserved());
  VxDeltaMonitorEnabled::Enable(false);

  // A record larger than the first buffer travels whole, the written bytes kept across the move.
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  for (int i = 0; i < 600; ++i) VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, (float)i + 1.0f);
  EXPECT_TRUE(VxDeltaMonitorEnabled::CloseSoundBrace());
  const std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  ASSERT_EQ(5u + 600u * 10u, recs[0].size());
  EXPECT_EQ(17u, At<std::uint32_t>(recs[0], 1));
  for (int i : {0, 101, 599}) {
    const PropertyDelta d = ReadPropertyDelta(recs[0], 5 + 10 * i);
    EXPECT_EQ((float)i + 1.0f, d.value) << i;
    EXPECT_EQ(300u, d.source);
  }
}

TEST_F(DeltaMonitor, TwentyFourBitFloatsDropTheLowestMantissaByte) {
  VxDeltaMonitorEnabled::OpenUpdateBrace(VxDeltaType_Property, 0, VxDelta_MultiUpdate);
  VxDeltaMonitorEnabled::PutFloat24(1.0f);                   // 00 00 80 3F
  VxDeltaMonitorEnabled::PutFloat24(-2.5f);                  // 00 00 20 C0
  VxDeltaMonitorEnabled::LogPipelineID(0x01020304u);          // real
  VxDeltaMonitorEnabled::CloseUpdateBrace(0);
  const std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  EXPECT_EQ((Bytes{3, 14, 0x00, 0x80, 0x3F, 0x00, 0x20, 0xC0, 4, 3, 2, 1}), recs[0]);
}

TEST_F(DeltaMonitor, SoundBracesPostOnceWhenTheOutermostClosesWithSomethingReal) {
  // Nothing real: nothing posted, the buffer left empty.
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  EXPECT_EQ(5u, VxDeltaMonitorEnabled::Written());
  EXPECT_TRUE(VxDeltaMonitorEnabled::CloseSoundBrace());
  EXPECT_EQ(0u, VxDeltaMonitorEnabled::Written());
  EXPECT_TRUE(Records().empty());

  // What the outer brace logged before an inner one that logs nothing is still posted.
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 5, 2.0f);
  VxDeltaMonitorEnabled::OpenSoundBrace(301, 18);
  VxDeltaMonitorEnabled::CloseSoundBrace();
  EXPECT_TRUE(Records().empty()) << "the inner brace does not post";
  VxDeltaMonitorEnabled::CloseSoundBrace();
  std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  EXPECT_EQ(5u + 10u, recs[0].size());

  // Nested: one record, the outer header, both braces' values, each for its own source.
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_OutputBusVolume, VxDeltaProp_OutputBusVolume, -4.0f);
  VxDeltaMonitorEnabled::OpenSoundBrace(302, 19);
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 3, 12.0f);
  VxDeltaMonitorEnabled::CloseSoundBrace();
  EXPECT_TRUE(VxDeltaMonitorEnabled::CloseSoundBrace());
  recs = Records();
  ASSERT_EQ(1u, recs.size());
  const Bytes& r = recs[0];
  ASSERT_EQ(5u + 10u + 10u, r.size());
  EXPECT_EQ(1u, r[0]);
  EXPECT_EQ(17u, At<std::uint32_t>(r, 1)) << "the outer pipeline";
  const PropertyDelta a = ReadPropertyDelta(r, 5), b = ReadPropertyDelta(r, 15);
  EXPECT_EQ(8u, a.type);
  EXPECT_EQ(13u, a.property);
  EXPECT_EQ(-4.0f, a.value);
  EXPECT_EQ(300u, a.source);
  EXPECT_EQ(3u, b.property);
  EXPECT_EQ(302u, b.source);
  EXPECT_EQ(0u, VxDeltaMonitorEnabled::SoundOfBrace()) << "closed";

  // A voice's brace inside an object brace of its caller still posts when it closes.
  {
    VxDeltaMonitorObjBrace caller(900);
    VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
    VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, 1.0f);
    VxDeltaMonitorEnabled::CloseSoundBrace();
    EXPECT_EQ(1u, Records().size());
    EXPECT_EQ(900u, VxDeltaMonitorEnabled::SourceOfBrace());
  }

  // A value equal to the old one is no delta.
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, 2.0f, 2.0f);
  VxDeltaMonitorEnabled::CloseSoundBrace();
  EXPECT_TRUE(Records().empty());
}

TEST_F(DeltaMonitor, CurveRecordsNeedASoundBraceAndNameTheirSource) {
  VxDeltaMonitorEnabled::LogRTPC(77, 0, 3.0f, 1.5f);  // no brace: nothing
  VxDeltaMonitorEnabled::OpenSoundBrace(41, 5);
  {
    VxDeltaMonitorObjBrace obj(42);
    VxDeltaMonitorEnabled::LogRTPC(77, 0, 3.0f, 1.5f);
  }
  VxDeltaMonitorEnabled::LogRTPC(41, VxDelta_Modulator, 86, 0.25f, 99, 0.75f);
  VxDeltaMonitorEnabled::CloseSoundBrace();
  const std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  const Bytes& r = recs[0];
  ASSERT_EQ(5u + 2u * 18u, r.size());
  const struct {
    size_t offset;
    VxUInt8 type, prop;
    float out;
    VxUInt32 object, sync;
    float in;
  } expected[] = {{5, 9, 0, 1.5f, 42, 77, 3.0f}, {23, 13, 86, 0.25f, 41, 99, 0.75f}};
  for (const auto& e : expected) {
    EXPECT_EQ(e.type, r[e.offset]);
    EXPECT_EQ(e.prop, r[e.offset + 1]);
    EXPECT_EQ(e.out, At<float>(r, e.offset + 2));
    EXPECT_EQ(e.object, At<std::uint32_t>(r, e.offset + 6));
    EXPECT_EQ(e.sync, At<std::uint32_t>(r, e.offset + 10));
    EXPECT_EQ(e.in, At<float>(r, e.offset + 14));
  }
}

TEST_F(DeltaMonitor, AGameSyncUpdateIsPostedWhenGameSyncsAreLoggedOrATargetLoggedSomething) {
  const VxGameSyncID sync(VxGameSyncType_State, 555);
  for (bool bLogGameSyncs : {false, true}) {
    VxDeltaMonitorEnabled::Enable(bLogGameSyncs);
    VxDeltaMonitorEnabled::OpenGameSyncUpdateBrace(sync, 0x1122334455667788ull, 2.0f);
    VxDeltaMonitorEnabled::CloseGameSyncUpdateBrace();
    const std::vector<Bytes> recs = Records();
    ASSERT_EQ(bLogGameSyncs ? 1u : 0u, recs.size());
    if (bLogGameSyncs) {
      EXPECT_EQ((Bytes{3, 12}), Bytes(recs[0].begin(), recs[0].begin() + 2));
      ASSERT_EQ(2u + 16u, recs[0].size());
      EXPECT_EQ(0x1122334455667788ull, At<std::uint64_t>(recs[0], 2));
      EXPECT_EQ(555u, At<std::uint32_t>(recs[0], 10));
      EXPECT_EQ(2.0f, At<float>(recs[0], 14));
    }
  }
  // Game syncs not logged, but a target of the update logged its value: the driver travels along.
  VxDeltaMonitorEnabled::Enable(false);
  VxDeltaMonitorEnabled::OpenGameSyncUpdateBrace(sync, 7ull, 2.0f);
  VxDeltaMonitorEnabled::OpenRTPCTargetBrace(201, 6);
  VxDeltaMonitorEnabled::LogRTPC(201, VxDelta_RTPC, 0, -3.0f, 555, 2.0f);
  VxDeltaMonitorEnabled::CloseRTPCTargetBrace();
  EXPECT_EQ(0u, VxDeltaMonitorEnabled::SoundOfBrace());
  VxDeltaMonitorEnabled::CloseGameSyncUpdateBrace();
  const std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  EXPECT_EQ(2u + 16u + 18u, recs[0].size());
}

TEST_F(DeltaMonitor, KeyRecordsCarryTheHashAndTheKeysSetFields) {
  const VxGameSyncID sync(VxGameSyncType_GameParameter, 0xABCDu);
  const VxRTPCKey key(nullptr, 71, 0, VxMidiNoteChannelPair(60, 2));
  VxDeltaMonitorEnabled::LogRtpcKeyAdded(sync, key);  // game syncs not logged: nothing
  EXPECT_TRUE(Records().empty());

  VxDeltaMonitorEnabled::Enable(true);
  VxDeltaMonitorEnabled::LogRtpcKeyAdded(sync, key);
  VxDeltaMonitorEnabled::LogRtpcKeyRemoved(sync, key);
  const std::vector<Bytes> recs = Records();
  ASSERT_EQ(2u, recs.size());
  // The hash, computed here byte by byte: FNV-1 64 from the standard basis.
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto feed = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h * 1099511628211ull) ^ static_cast<const std::uint8_t*>(p)[i];
  };
  const std::uint64_t ptr = 0, obj = ~0ull;
  const std::uint32_t playing = 71, target = 0, pipeline = 0, id = 0xABCD;
  const std::uint8_t channel = 2, note = 60, type = 0;
  feed(&ptr, 8), feed(&obj, 8), feed(&playing, 4), feed(&target, 4), feed(&channel, 1), feed(&note, 1), feed(&pipeline, 4);
  feed(&type, 1), feed(&id, 4);
  EXPECT_EQ(h, VxDeltaMonitorEnabled::ComputeRtpcKeyHash(sync, key));

  const Bytes& added = recs[0];
  ASSERT_EQ(2u + 8u + 4u + 1u + 4u + 1u + 1u, added.size());
  EXPECT_EQ((Bytes{6, 9}), Bytes(added.begin(), added.begin() + 2));
  EXPECT_EQ(h, At<std::uint64_t>(added, 2));
  EXPECT_EQ(0xABCDu, At<std::uint32_t>(added, 10));
  EXPECT_EQ(2u | 8u | 16u, added[14]) << "playing ID, channel, note";
  EXPECT_EQ(71u, At<std::uint32_t>(added, 15));
  EXPECT_EQ(2u, added[19]);
  EXPECT_EQ(60u, added[20]);
  EXPECT_EQ((Bytes{7, 9}), Bytes(recs[1].begin(), recs[1].begin() + 2));
  ASSERT_EQ(10u, recs[1].size());
  EXPECT_EQ(h, At<std::uint64_t>(recs[1], 2));
}

TEST_F(DeltaMonitor, KeyRecordsAreNeverWrittenIntoARecordThatIsOpen) {
  // A key made or dropped while a voice's record is open (a modulator started by the voice's
  // parameter refresh) is not that record's: the voice's record comes out whole, and alone.
  const VxGameSyncID sync(VxGameSyncType_Modulator, 0x77u);
  const VxRTPCKey key(nullptr, 71);
  const struct {
    const char* what;
    void (*log)(VxGameSyncID, const VxRTPCKey&);
  } cases[] = {
      {"key added", [](VxGameSyncID s, const VxRTPCKey& k) { VxDeltaMonitorEnabled::LogRtpcKeyAdded(s, k); }},
      {"key removed", [](VxGameSyncID s, const VxRTPCKey& k) { VxDeltaMonitorEnabled::LogRtpcKeyRemoved(s, k); }},
      {"key removed by hash",
       [](VxGameSyncID s, const VxRTPCKey& k) {
         VxDeltaMonitorEnabled::LogRtpcKeyRemoved(s, VxDeltaMonitorEnabled::ComputeRtpcKeyHash(s, k));
       }},
      {"key value", [](VxGameSyncID s, const VxRTPCKey& k) { VxDeltaMonitorEnabled::LogRtpcKeyValue(s, k, 0.5f); }},
  };
  VxDeltaMonitorEnabled::Enable(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
    VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 5, 2.0f);
    c.log(sync, key);
    EXPECT_EQ(5u + 10u, VxDeltaMonitorEnabled::Written());
    VxDeltaMonitorEnabled::CloseSoundBrace();
    const std::vector<Bytes> recs = Records();
    ASSERT_EQ(1u, recs.size());
    EXPECT_EQ(5u + 10u, recs[0].size());
    EXPECT_EQ(1u, recs[0][0]);  // the sound record's own header
    // Outside a record the same call writes its own.
    c.log(sync, key);
    EXPECT_EQ(1u, Records().size());
  }
}

TEST_F(DeltaMonitor, AnAttenuationEqualToItsReferenceWritesNothing) {
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  VxUInt16 mask = 0x8000;
  VxDeltaMonitorEnabled::LogAttenuation(1.0f, 2, mask, 1.0f);
  EXPECT_EQ(0x8000u, mask);
  EXPECT_EQ(5u, VxDeltaMonitorEnabled::Written());
  VxDeltaMonitorEnabled::LogAttenuation(0.5f, 3, mask, 1.0f);
  EXPECT_EQ(0x8008u, mask);
  EXPECT_EQ(8u, VxDeltaMonitorEnabled::Written());
  VxDeltaMonitorEnabled::CloseSoundBrace();
}

TEST_F(DeltaMonitor, AFailedGrowthDropsTheBraceAndTheNextStartsClean) {
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, 1.0f);
  EXPECT_FALSE(VxDeltaMonitorEnabled::CheckSize(0xFFFFFF00u)) << "beyond 32 bits";
  EXPECT_FALSE(VxDeltaMonitorEnabled::SerializeSucceeded());
  EXPECT_EQ(1024u, VxDeltaMonitorEnabled::Reserved()) << "the buffer is unchanged";
  VxDeltaMonitorEnabled::OpenSoundBrace(301, 18);  // an inner brace does not forget the failure
  VxDeltaMonitorEnabled::CloseSoundBrace();
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 1, 3.0f);
  VxDeltaMonitorEnabled::CloseSoundBrace();
  EXPECT_TRUE(Records().empty()) << "a record with values missing would mislead the profiler";
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, 1.0f);
  VxDeltaMonitorEnabled::CloseSoundBrace();
  EXPECT_EQ(1u, Records().size());
}

TEST(DeltaMonitorMemory, TheAllocatorsRefusalToGrowDropsTheBrace) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  ASSERT_EQ(VX_Success, VxDeltaMonitorEnabled::Init());
  VxDeltaMonitorEnabled::Enable(false);
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  vxtest::FailingMemHooks::FailFromCall(1);
  for (int i = 0; i < 200; ++i) VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, (float)i + 1.0f);
  vxtest::FailingMemHooks::Disarm();
  EXPECT_FALSE(VxDeltaMonitorEnabled::SerializeSucceeded());
  EXPECT_EQ(1024u, VxDeltaMonitorEnabled::Reserved());
  EXPECT_LE(VxDeltaMonitorEnabled::Written(), 1024u);
  VxDeltaMonitorEnabled::CloseSoundBrace();
  EXPECT_EQ(0u, VxDeltaMonitorEnabled::Written());
  VxDeltaMonitorEnabled::Term();

  // Init without memory: no buffer, and enabling does not switch the log on.
  vxtest::FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_InsufficientMemory, VxDeltaMonitorEnabled::Init());
  vxtest::FailingMemHooks::Disarm();
  VxDeltaMonitorEnabled::Enable(true);
  EXPECT_FALSE(VxDeltaMonitorEnabled::Enabled());
  VxDeltaMonitorEnabled::Term();
}

TEST(DeltaMonitorQueue, AnItemThatCannotBeQueuedAsksForADeltaRecap) {
  MonitorScope monitor(1024);  // a queue smaller than the record
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataParamDelta));
  VxDeltaMonitorEnabled::Enable(false);
  VxMonitor::RecapParamDelta();  // nothing wanted before
  ASSERT_FALSE(VxMonitor::NeedsDeltaRecap());
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  for (int i = 0; i < 200; ++i) VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, (float)i + 1.0f);
  EXPECT_FALSE(VxDeltaMonitorEnabled::CloseSoundBrace());
  EXPECT_TRUE(VxMonitor::NeedsDeltaRecap());
  // A small one still goes; the wish stays until the recap is done.
  VxDeltaMonitorEnabled::OpenSoundBrace(300, 17);
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, 1.0f);
  EXPECT_TRUE(VxDeltaMonitorEnabled::CloseSoundBrace());
  EXPECT_TRUE(VxMonitor::NeedsDeltaRecap());
  VxMonitor::RecapParamDelta();
  EXPECT_FALSE(VxMonitor::NeedsDeltaRecap());
  VxDeltaMonitorEnabled::Disable();
  monitor->Unregister(&sink);
}

TEST_F(DeltaMonitor, ListenerEntriesAreForcedOrDifferentFromTheReference) {
  VxDeltaMonitorEnabled::OpenEmitterListenerBrace(9, VxDeltaType_ListenerOutputBusVolume, VxDeltaProp_OutputBusVolume);
  VxDeltaMonitorEnabled::LogListenerDelta(1, false, 1.0f, 1.0f);  // equal to the reference: skipped
  VxDeltaMonitorEnabled::LogListenerDelta(2, true, 1.0f, 1.0f);
  VxDeltaMonitorEnabled::LogListenerDelta(3, false, 0.3f, 1.0f);
  VxDeltaMonitorEnabled::CloseEmitterListenerBrace();
  VxDeltaMonitorEnabled::LogEarlyReflectionsVolume(9, 0.5f);
  std::vector<Bytes> recs = Records();
  ASSERT_EQ(2u, recs.size());
  ASSERT_EQ(11u + 22u, recs[0].size());
  const EmitterListenerRecord r = ReadEmitterListener(recs[0]);
  EXPECT_EQ(9u, r.emitter);
  ASSERT_EQ(2u, r.entries.size());
  EXPECT_EQ(2u, r.entries[0].first);
  EXPECT_EQ(3u, r.entries[1].first);
  // The lowest mantissa byte is lost: within 2^-15 relative.
  EXPECT_NEAR(0.3f, r.entries[1].second, 0.3f / 32768.0f);
  const EmitterListenerRecord er = ReadEmitterListener(recs[1]);
  EXPECT_EQ(39u, er.reason);
  EXPECT_EQ(26u, er.property);
  ASSERT_EQ(1u, er.entries.size());
  EXPECT_EQ(9u, er.entries[0].first) << "the emitter's own ID";
  EXPECT_EQ(0.5f, er.entries[0].second);

  // Disabled: nothing at all.
  VxDeltaMonitorEnabled::Disable();
  VxDeltaMonitorEnabled::LogEarlyReflectionsVolume(9, 0.5f);
  VxDeltaMonitorEnabled::LogGameObjectDestroyed(9, false);
  EXPECT_TRUE(Records().empty());
}

TEST_F(DeltaMonitor, ADestroyedObjectIsARecordOfItsOwnAndAnUpdateGoesOnAfterIt) {
  VxDeltaMonitorEnabled::LogGameObjectDestroyed(0x123456789ull, true);
  std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  const DestroyedRecord d = ReadDestroyed(recs[0]);
  EXPECT_EQ(0x123456789ull, d.gameObj);
  EXPECT_EQ(1u, d.isListener);
  EXPECT_EQ(0u, VxDeltaMonitorEnabled::Written()) << "no record left open by it";

  VxDeltaMonitorEnabled::OpenUpdateBrace(VxDeltaType_GameParameter, 0, VxDelta_MultiUpdate);
  VxDeltaMonitorEnabled::LogPipelineID(5);
  VxDeltaMonitorEnabled::LogGameObjectDestroyed(4, false);
  VxDeltaMonitorEnabled::LogPipelineID(6);
  VxDeltaMonitorEnabled::CloseUpdateBrace(0);
  recs = Records();
  ASSERT_EQ(3u, recs.size());
  EXPECT_EQ((Bytes{3, 9, 5, 0, 0, 0}), recs[0]);
  EXPECT_EQ(40u, recs[1][0]);
  EXPECT_EQ((Bytes{3, 9, 6, 0, 0, 0}), recs[2]);
}

}  // namespace
