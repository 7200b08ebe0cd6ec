// The bus proxies and the node methods that reach the bus tree: a proxy makes a bus or an
// auxiliary bus by its class; the bus's own methods change what the bus reports (the recovery
// time in samples, none for a frame or less); 63 is read and ignored on a bus but is the envelope
// flag on a node; the MIDI methods are refused on a bus; a node leaves its output bus and takes a
// whole path through its proxy; every record cut anywhere is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bus/VxBus.h"
#include "hierarchy/VxActorMixer.h"
#include "lower/VxLEngine.h"
#include "proxies/EngineProxyTest.h"
#include "proxies/ProxyTestSupport.h"
#include "proxies/VxBusProxyRecords.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/AssertRecorder.h"

using namespace vxtest;
namespace B = BusProxyCommandData;
namespace P = ParameterableProxyCommandData;

namespace {

// Default address of the records: BytesOf and Bool send to proxy 33, so a record for another proxy
// sets m_objectID itself, as the mixer's records (34) do below.
constexpr VxUInt32 kToolID = 33;
constexpr VxUniqueID kBusID = 3300;

template <class R>
Bytes BytesOf(R&& in_rec) {
  return RecordBytes(kToolID, in_rec);
}
template <VxUInt16 M>
Bytes Bool(bool in_b) {
  P::BoolValue<M> rec;
  rec.m_param1 = in_b;
  return BytesOf(rec);
}
// The record comes by value, so a temporary can be passed in and handed back filled. The decltype
// keeps in_v out of deduction: R comes from the record alone, and a literal such as 9 converts to
// the field's own type.
template <class R>
R With(R in_rec, decltype(in_rec.m_param1) in_v) {
  in_rec.m_param1 = in_v;
  return in_rec;
}

class BusProxy : public EngineProxyTest {
 protected:
  void CreateProxy(VxUInt32 in_type, VxUniqueID in_id = kBusID, VxUInt32 in_toolID = kToolID) {
    CreateToolProxy(in_toolID, in_type, in_id);
  }
  void ReleaseProxy(VxUInt32 in_toolID = kToolID) { ReleaseToolProxy(in_toolID); }
  // Looks the bus up in the index at each call and gives null once it is gone, which the release
  // test relies on.
  CVxBus* Bus(VxUniqueID in_id = kBusID) { return IndexedIn<CVxBus>(g_pIndex->GetBusses(), in_id); }
};

TEST_F(BusProxy, AProxyMakesABusOrAnAuxiliaryBusByItsClassAndItsReleaseLetsItGo) {
  const struct {
    VxUInt32 type;
    VxUInt32 category;
  } cases[] = {{ObjectProxyStoreCommandData::ObjectType_Bus, VxNodeCategory_Bus},
               {ObjectProxyStoreCommandData::ObjectType_AuxBus, VxNodeCategory_AuxBus}};
  // Both rounds use tool ID 33 and bus ID 3300, so the second needs the release at the end of the
  // first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    CreateProxy(c.type);
    ASSERT_NE(nullptr, Bus());
    EXPECT_EQ(c.category, Bus()->NodeCategory());
    // The proxy's reference is the sole one. That is why its release takes the bus out of the
    // index; a count of 2 here would leave the bus behind.
    EXPECT_EQ(1, Bus()->GetRefCount());
    ReleaseProxy();
    EXPECT_EQ(nullptr, Bus());
  }
}

struct BusCase {
  const char* name;
  Bytes record;
  std::function<bool(CVxBus&)> check;
};

TEST_F(BusProxy, TheBussOwnMethodsChangeWhatItReports) {
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_Bus);
  // The expected sample counts below hold at this rate: 1000 ms is 48000 samples and 30 ms is
  // 48000 * 30 / 1000 = 1440.
  ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
  // Turned into milliseconds by uFrame * 1000 / 48000, which rounds down, so the time sent is
  // never longer than one frame. A frame of 512 would give 10 ms, or 480 samples.
  const VxUInt32 uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  const VxChannelConfig stereo = VxChannelConfig::Standard(3);
  // The rows run in order on one bus and lean on each other. The recovery goes 48000, 0, 1440, 0,
  // so both rows that expect zero have a value to clear, and 58 has the listing made by 57 to
  // undo.
  const BusCase cases[] = {
      {"49 instance limit", BytesOf(With(B::SetMaxNumInstances(), 9)), [](CVxBus& b) { return b.MaxNumInstances() == 9; }},
      {"52 recovery 1000 ms", BytesOf(With(B::SetRecoveryTime(), 1000)), [](CVxBus& b) { return b.RecoveryTime() == 48000; }},
      {"52 recovery of one frame or less", BytesOf(With(B::SetRecoveryTime(), (VxInt32)(uFrame * 1000 / 48000))),
       [](CVxBus& b) { return b.RecoveryTime() == 0; }},
      {"52 recovery 30 ms", BytesOf(With(B::SetRecoveryTime(), 30)), [](CVxBus& b) { return b.RecoveryTime() == 1440; }},
      {"52 negative recovery", BytesOf(With(B::SetRecoveryTime(), -1000)), [](CVxBus& b) { return b.RecoveryTime() == 0; }},
      {"57 background music", BytesOf(B::SetAsBackgroundMusicBus()), [](CVxBus& b) { return b.IsBackgroundMusicBus(); }},
      {"57 twice", BytesOf(B::SetAsBackgroundMusicBus()), [](CVxBus& b) { return b.IsBackgroundMusicBus(); }},
      {"58 unlisted", BytesOf(B::UnsetAsBackgroundMusicBus()), [](CVxBus& b) { return !b.IsBackgroundMusicBus(); }},
      {"59 channels", BytesOf(With(B::ChannelConfig(), stereo)), [stereo](CVxBus& b) { return b.ChannelConfig() == stereo; }},
      {"60 HDR", Bool<B::MethodSetHdrBus>(true), [](CVxBus& b) { return b.IsHdrBus(); }},
      {"1 float property", BytesOf([] {
         // Two fields to fill, so With, which sets m_param1 alone, does not serve here.
         P::SetValue r;
         r.m_propID = VxPropID_BusVolume;
         r.m_value = -4.0f;
         return r;
       }()),
       [](CVxBus& b) { return b.GetAuthoredProp(VxPropID_BusVolume).fValue == -4.0f; }},
  };
  for (const BusCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused record ends the test, since the rows after it would check a state that was never
    // set.
    ASSERT_TRUE(Run(c.record).bAccepted);
    EXPECT_TRUE(c.check(*Bus()));
  }
}

TEST_F(BusProxy, SixtyThreeIsIgnoredOnABusAndIsTheEnvelopeOnANodeAndTheMidiMethodsAreRefusedOnABus) {
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_Bus);
  B::Ignored ignored;
  ignored.m_param1 = 1;
  ignored.m_param2 = 2;
  // Exactly the header and two u32: the record after it runs.
  Bytes msg = BytesOf(ignored);
  ASSERT_EQ(8u + 8u, msg.size());
  // The mute is the witness for the size of 63: were more or fewer than 16 bytes taken for it,
  // this record would be read from the wrong place and the flag would stay off.
  const Bytes next = Bool<P::MethodMonitoringMute>(true);
  msg.insert(msg.end(), next.begin(), next.end());
  ASSERT_TRUE(Run(msg).bAccepted);
  EXPECT_TRUE(Bus()->IsMonitoringMute());
  Bus()->MonitoringMute(false);
  for (VxUInt16 m : {64, 65, 66, 67}) {
    SCOPED_TRACE(m);
    AssertRecorder asserts;
    P::BoolValue<64> midi;
    // One record type serves the four methods: the ID given by the template is overwritten with 64
    // to 67 in turn.
    midi.m_methodID = m;
    EXPECT_FALSE(Run(BytesOf(midi)).bAccepted);
    EXPECT_EQ(0u, asserts.Count()) << "the tool's bytes are input: refused, never asserted";
  }

  // The bus's proxy stays alive under 33, so the same method number is tried on both kinds of
  // object side by side.
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_ActorMixer, 3400, 34);
  P::BoolValue<63> envelope;
  envelope.m_objectID = 34;
  envelope.m_param1 = true;
  ASSERT_TRUE(Run(Message().Add(envelope).Get()).bAccepted);
  EXPECT_TRUE(IndexedIn<CVxActorMixer>(g_pIndex->GetAudioNode(), 3400)->EnableEnvelope());
}

TEST_F(BusProxy, ANodeLeavesItsOutputBusAndTakesAWholePath) {
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_Bus);
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_ActorMixer, 3400, 34);
  CVxActorMixer* pNode = IndexedIn<CVxActorMixer>(g_pIndex->GetAudioNode(), 3400);
  P::AddChild add;
  add.m_param1.id = 3400;
  add.m_param1.bIsBus = false;
  // Goes to the bus's proxy, 33, and names the node by its own ID, 3400, not by the node's tool
  // ID, 34.
  ASSERT_TRUE(Run(BytesOf(add)).bAccepted);
  ASSERT_EQ(Bus(), pNode->ParentBus());
  EXPECT_EQ(2, Bus()->GetRefCount());  // the proxy's and the child's

  Message leave;
  P::RemoveOutputBus remove;
  remove.m_objectID = 34;
  leave.Add(remove);
  ASSERT_TRUE(Run(leave.Get()).bAccepted);
  EXPECT_EQ(nullptr, pNode->ParentBus());
  // The child's reference went with the link, leaving the proxy's.
  EXPECT_EQ(1, Bus()->GetRefCount());
  ASSERT_TRUE(Run(leave.Get()).bAccepted);  // without a bus: nothing
  EXPECT_EQ(nullptr, pNode->ParentBus());

  // Two vertices in one list.
  VxPathVertex vertices[2] = {};
  vertices[0].position.X = 1.0f;
  vertices[1].position.X = 2.0f;
  vertices[1].iDuration = 500;
  VxPathListItemOffset lists[1] = {};
  lists[0].iNumVertices = 2;
  P::PosSetPath path;
  path.m_objectID = 34;
  // The record points at the local arrays instead of holding the items, so both must live until
  // the message is built.
  path.m_param1.m_pItems = vertices;
  path.m_param1.m_uCount = 2;
  path.m_param2.m_pItems = lists;
  path.m_param2.m_uCount = 1;
  ASSERT_TRUE(Run(Message().Add(path).Get()).bAccepted);
  ASSERT_NE(nullptr, pNode->Get3DAutomation());
  EXPECT_EQ(1u, pNode->Get3DAutomation()->NumPlayListItems());
  ASSERT_EQ(2u, pNode->Get3DAutomation()->GetParams()->m_ulNumVertices);
  // Reads the second vertex, as the first alone would not show that the whole array arrived.
  EXPECT_EQ(2.0f, pNode->Get3DAutomation()->GetParams()->m_pArrayVertex[1].position.X);
}

TEST_F(BusProxy, EveryRecordCutAnywhereIsRefusedWithoutAReadPastIt) {
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_Bus);
  B::AddDuck duck;
  duck.m_busID = 5;
  // One item in each array, so that some cuts fall inside the items and not just in the counts
  // before them.
  VxPathVertex vertices[1] = {};
  VxPathListItemOffset lists[1] = {};
  lists[0].iNumVertices = 1;
  P::PosSetPath path;
  path.m_param1.m_pItems = vertices;
  path.m_param1.m_uCount = 1;
  path.m_param2.m_pItems = lists;
  path.m_param2.m_uCount = 1;
  // The whole AddDuck for bus 5 has run by the time RemoveDuck for 5 comes up.
  const Bytes records[] = {BytesOf(duck),
                           BytesOf(B::Ignored()),
                           BytesOf(With(B::SetRecoveryTime(), 10)),
                           BytesOf(With(B::SetMaxNumInstances(), 3)),
                           BytesOf(With(B::ChannelConfig(), VxChannelConfig::Standard(3))),
                           BytesOf(With(B::SetMaxDuckVolume(), -3.0f)),
                           BytesOf(With(B::RemoveDuck(), 5)),
                           BytesOf(path),
                           Bool<B::MethodSetHdrReleaseMode>(true)};
  for (const Bytes& whole : records) {
    // Starts at 1, as no bytes at all would be no record, and stops one short of the whole: a
    // record of 16 bytes is cut at 1 to 15.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
      SCOPED_TRACE(std::to_string(whole[2]) + ": " + std::to_string(cut) + " of " + std::to_string(whole.size()));
      // A copy that holds just the bytes before the cut, so a read past it leaves the buffer
      // instead of finding the rest of the record.
      const Bytes part(whole.begin(), whole.begin() + cut);
      EXPECT_FALSE(Run(part).bAccepted);
    }
    // The uncut record passes on the same proxy, which shows that the cut, and not the content,
    // caused the refusals.
    EXPECT_TRUE(Run(whole).bAccepted);
  }
}

}  // namespace
