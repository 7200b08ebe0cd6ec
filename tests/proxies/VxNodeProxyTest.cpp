// The node proxies over whole messages: the edit records written by their own writer reach the
// bound node and change what it reports; the float property edit is one live-edit entry of the
// delta log; the binding finds or makes the node and holds one reference; a record cut anywhere
// is refused without a read past its end.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hierarchy/VxActorMixer.h"
#include "monitor/VxDeltaMonitor.h"
#include "proxies/EngineProxyTest.h"
#include "proxies/ProxyTestSupport.h"
#include "proxies/VxParameterableProxyRecords.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/SoundEngineFixture.h"
#include "support/AssertRecorder.h"
#include "support/DeltaLogCapture.h"

using namespace vxtest;
namespace P = ParameterableProxyCommandData;
namespace N = ParameterNodeProxyCommandData;

namespace {

constexpr VxUInt32 kActorMixer = ObjectProxyStoreCommandData::ObjectType_ActorMixer;
// The ID the edit records carry to name the proxy. The node behind it has its own ID, kNodeID, and
// the two numbers differ on purpose: one names the tool's object, the other the entry in the
// engine's index.
constexpr VxUInt32 kToolID = 77;
constexpr VxUniqueID kNodeID = 5001;

// Takes the record by value and returns the stamped copy, so a temporary can go straight into
// Message().Add and a caller's own record keeps its fields as they were.
template <class R>
R Addressed(R in_rec) {
  in_rec.m_objectID = kToolID;
  return in_rec;
}
// The method number is part of the record's type and can't be deduced from the argument, so each
// call has to spell it out, as in Bool<P::MethodUseState>(false).
template <VxUInt16 M>
P::BoolValue<M> Bool(bool in_b) {
  P::BoolValue<M> rec;
  rec.m_param1 = in_b;
  return Addressed(rec);
}
template <VxUInt16 M>
P::U32Value<M> U32(VxUInt32 in_v) {
  P::U32Value<M> rec;
  rec.m_param1 = in_v;
  return Addressed(rec);
}
// Turns one record into a buffer that can be kept in a table, cut or run by itself. The ID is
// handed to RecordBytes here, so records filled in by hand need no Addressed first. The forwarding
// reference lets it take both named records and temporaries.
template <class R>
Bytes BytesOf(R&& in_rec) {
  return RecordBytes(kToolID, in_rec);
}

P::SetValue FloatProp(VxUInt32 in_prop, VxReal32 in_f) {
  P::SetValue rec;
  rec.m_propID = in_prop;
  rec.m_value = in_f;
  return Addressed(rec);
}

// A running engine and a connected framework; the tool's proxy 77 edits the actor-mixer 5001.
class NodeProxy : public EngineProxyTest {
 protected:
  using EngineProxyTest::Run;
  // Declaring a Run here would hide the inherited ones. The using declaration above keeps them
  // visible, so tests can pass either a Message or plain bytes.
  Executed Run(const Message& in_msg) { return Run(in_msg.Get()); }
  void CreateProxy(VxUniqueID in_engineID = kNodeID) { CreateToolProxy(kToolID, kActorMixer, in_engineID); }
  // The node of the ID in the index (no reference kept).
  CVxActorMixer* Node(VxUniqueID in_id = kNodeID) { return IndexedIn<CVxActorMixer>(g_pIndex->GetAudioNode(), in_id); }
};

TEST_F(NodeProxy, AProxyForAnIDNoBankLoadedMakesTheNodeAndItsReleaseLetsItGo) {
  ASSERT_EQ(nullptr, Node());
  CreateProxy();
  CVxActorMixer* pNode = Node();
  ASSERT_NE(nullptr, pNode);
  EXPECT_EQ((VxUInt32)VxNodeCategory_ActorMixer, pNode->NodeCategory());
  // The single reference is the proxy's own. The release record below gives it up, and with no
  // other holder the node also leaves the index.
  EXPECT_EQ(1, pNode->GetRefCount());
  ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID))).bAccepted);
  EXPECT_EQ(nullptr, Node());
}

TEST_F(NodeProxy, AProxyForAnIndexedNodeWorksOnItAndHoldsOneReference) {
  bool bExists = false;
  // This reference belongs to the test and plays the part of a loaded bank. It has to be given
  // back by the Release at the end.
  CVxActorMixer* pLoaded = g_pIndex->GetAudioNode().CreateInIndex<CVxActorMixer>(kNodeID, bExists);
  ASSERT_NE(nullptr, pLoaded);
  CreateProxy();
  // One reference from CreateInIndex and one from the proxy. After the proxy's release the count
  // is back to 1 and the node must still be indexed.
  EXPECT_EQ(2, pLoaded->GetRefCount());
  ASSERT_TRUE(Run(Message().Add(FloatProp(VxPropID_Volume, -6.0f))).bAccepted);
  EXPECT_FLOAT_EQ(-6.0f, pLoaded->GetAuthoredProp(VxPropID_Volume).fValue);
  ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID))).bAccepted);
  EXPECT_EQ(1, pLoaded->GetRefCount());
  EXPECT_EQ(pLoaded, Node());
  pLoaded->Release();
}

TEST_F(NodeProxy, ProxiesForIDZeroMakeNothing) {
  CreateProxy(0);
  // The whole index is counted, not just ID 0 looked up, so a node made under some other ID would
  // show as well.
  EXPECT_EQ(0u, g_pIndex->GetAudioNode().Length());
  // No proxy answers 77: its edit refuses the buffer.
  EXPECT_FALSE(Run(Message().Add(FloatProp(VxPropID_Volume, -6.0f))).bAccepted);
}

// Each method's record, then what the node reports afterwards.
struct MethodCase {
  const char* name;
  Bytes record;
  // Reads the node after the record has run. It gets the node by reference, so the caller checks
  // for null first.
  std::function<bool(CVxActorMixer&)> check;
};

TEST_F(NodeProxy, EachMethodMakesItsNodeCall) {
  CreateProxy();
  P::SetIntValue intProp;
  // This property is read back through iValue, while the float case above it in the table reads
  // fValue. The negative value shows that the sign survives the trip.
  intProp.m_propID = 70;
  intProp.m_value = -3;
  P::AddState addState;
  addState.m_param1 = 900;
  addState.m_param2 = 901;
  // The order matters, because all cases edit the same node. Group 900 is added before state 901
  // goes into it, and is removed only after that; solo and mute are switched on before the cases
  // that expect them off.
  const MethodCase cases[] = {
      {"1 float property", BytesOf(FloatProp(VxPropID_Pitch, 250.0f)),
       [](CVxActorMixer& n) { return n.GetAuthoredProp(VxPropID_Pitch).fValue == 250.0f; }},
      {"2 integer property", BytesOf(intProp), [](CVxActorMixer& n) { return n.GetAuthoredProp(70).iValue == -3; }},
      {"7 state group", BytesOf(U32<P::MethodAddStateGroup>(900)), [](CVxActorMixer& n) { return n.FirstStateChunk() != nullptr; }},
      {"10 state", BytesOf(addState), [](CVxActorMixer& n) { return n.FirstStateChunk() != nullptr; }},
      {"8 state group unset", BytesOf(U32<P::MethodRemoveStateGroup>(900)),
       [](CVxActorMixer& n) { return n.FirstStateChunk() == nullptr; }},
      {"18 use states", BytesOf(Bool<P::MethodUseState>(false)), [](CVxActorMixer& n) { return !n.IsUsingState(); }},
      {"25 solo", BytesOf(Bool<P::MethodMonitoringSolo>(true)), [](CVxActorMixer& n) { return n.IsMonitoringSolo(); }},
      {"26 mute", BytesOf(Bool<P::MethodMonitoringMute>(true)), [](CVxActorMixer& n) { return n.IsMonitoringMute(); }},
      {"25 solo off", BytesOf(Bool<P::MethodMonitoringSolo>(false)), [](CVxActorMixer& n) { return !n.IsMonitoringSolo(); }},
      {"26 mute off", BytesOf(Bool<P::MethodMonitoringMute>(false)), [](CVxActorMixer& n) { return !n.IsMonitoringMute(); }},
      {"28 game aux sends", BytesOf(Bool<P::MethodSetUseGameAuxSends>(true)), [](CVxActorMixer& n) { return n.UseGameAuxSends(); }},
      {"45 diffraction", BytesOf(Bool<P::MethodSetEnableDiffraction>(true)), [](CVxActorMixer& n) { return n.IsDiffractionEnabled(); }},
      {"47 reflections override", BytesOf(Bool<P::MethodSetOverrideReflectionsAuxBus>(true)),
       [](CVxActorMixer& n) { return n.GetOverrideReflectionsAuxBus(); }},
      {"49 instance limit (u16)", BytesOf([] {
         // Built in place by a lambda called at once, since this record has a type of its own that
         // neither Bool nor U32 can make.
         N::SetMaxNumInstances r;
         r.m_param1 = 7;
         return r;
       }()),
       [](CVxActorMixer& n) { return n.GetMaxNumInstances() == 7; }},
      {"56 global limit", BytesOf(Bool<N::MethodSetIsGlobalLimit>(true)), [](CVxActorMixer& n) { return n.IsGlobalLimit(); }},
      {"58 game aux override", BytesOf(Bool<N::MethodSetOverrideGameAuxSends>(true)),
       [](CVxActorMixer& n) { return n.GetOverrideGameAuxSends(); }},
      {"59 user aux override", BytesOf(Bool<N::MethodSetOverrideUserAuxSends>(true)),
       [](CVxActorMixer& n) { return n.GetOverrideUserAuxSends(); }},
      {"60 HDR envelope override", BytesOf(Bool<N::MethodSetOverrideHdrEnvelope>(true)),
       [](CVxActorMixer& n) { return n.GetOverrideHdrEnvelope(); }},
      {"52 effects override", BytesOf(Bool<N::MethodOverrideFXParent>(true)), [](CVxActorMixer& n) { return n.GetFXOverrideParent(); }},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused record ends the test here, because later cases rely on what earlier ones left on
    // the node.
    ASSERT_TRUE(Run(c.record).bAccepted);
    CVxActorMixer* pNode = Node();
    ASSERT_NE(nullptr, pNode);
    EXPECT_TRUE(c.check(*pNode));
  }
}

TEST_F(NodeProxy, ChildrenStatePropertiesAndGroupsArriveAsTheirArrays) {
  CreateProxy();
  bool bExists = false;
  // The add record names the child only by its ID, so the child has to be in the index before the
  // record runs. The test holds this reference until the Release below, after the child has left
  // its parent.
  CVxActorMixer* pChild = g_pIndex->GetAudioNode().CreateInIndex<CVxActorMixer>(kNodeID + 1, bExists);
  ASSERT_NE(nullptr, pChild);
  P::AddChild add;
  add.m_param1.id = kNodeID + 1;
  add.m_param1.bIsBus = false;
  ASSERT_TRUE(Run(BytesOf(add)).bAccepted);
  EXPECT_EQ(Node(), pChild->Parent());
  P::RemoveChild remove;
  remove.m_param1.id = kNodeID + 1;
  remove.m_param1.bIsBus = false;
  ASSERT_TRUE(Run(BytesOf(remove)).bAccepted);
  EXPECT_EQ(nullptr, pChild->Parent());
  pChild->Release();

  // Two state properties, then groups 900 (states 901, 902) and 910 (state 911).
  ProxyCommandData::WireValue<VxStatePropertyUpdate> props[2] = {};
  props[0].propertyId = 0;
  props[1].propertyId = 2;
  P::SetStateProperties setProps;
  // The record only points at the array and its count, so the array must stay alive until BytesOf
  // has written the bytes.
  setProps.m_param1.m_pItems = props;
  setProps.m_param1.m_uCount = 2;
  ASSERT_TRUE(Run(BytesOf(setProps)).bAccepted);
  EXPECT_EQ(2u, Node()->StatePropertyList().Length());
  ProxyCommandData::WireValue<VxStateGroupUpdate> groups[2] = {};
  groups[0].groupID = 900;
  // The states travel as one flat list, and each group's stateCount says how many of them it takes
  // in turn. Group 900 takes states[0] and states[1], group 910 takes states[2], and the counts 2
  // + 1 match the 3 sent.
  groups[0].stateCount = 2;
  groups[1].groupID = 910;
  groups[1].stateCount = 1;
  ProxyCommandData::WireValue<VxStateUpdate> states[3] = {};
  states[0].stateID = 901;
  states[1].stateID = 902;
  states[2].stateID = 911;
  P::UpdateStateGroups update;
  update.m_param1.m_pItems = groups;
  update.m_param1.m_uCount = 2;
  update.m_param2.m_pItems = states;
  update.m_param2.m_uCount = 3;
  ASSERT_TRUE(Run(BytesOf(update)).bAccepted);
  ASSERT_NE(nullptr, Node()->FindChunk(900));
  // State 902 is the last of the first group and 911 the first of the second, so a split at the
  // wrong place would fail one of these lookups.
  EXPECT_NE(nullptr, Node()->FindChunk(900)->FindState(902));
  ASSERT_NE(nullptr, Node()->FindChunk(910));
  EXPECT_NE(nullptr, Node()->FindChunk(910)->FindState(911));
}

TEST_F(NodeProxy, PanningAndPositioningEnumerationsUseOnlyTheirLowByte) {
  CreateProxy();
  const struct {
    VxUInt32 sent;
    VxUInt32 expected;
  } cases[] = {{2, 2}, {256, 0}, {0x101, 1}};
  // Sent 256 is 0x100, whose low byte is 0; 0x101 leaves 1; 2 fits in the byte and arrives
  // unchanged. The cases share one node, and each expects a value different from the one before
  // it, so a record that did nothing would show.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    ASSERT_TRUE(Run(BytesOf(U32<P::MethodPosSetPanningType>(c.sent))).bAccepted);
    EXPECT_EQ(c.expected, Node()->SpeakerPanningType());
  }
}

TEST_F(NodeProxy, APropertyBeyondTheTablesIsTakenWholeAndChangesNothing) {
  CreateProxy();
  P::SetIntValue intProp;
  intProp.m_propID = 86;
  intProp.m_value = 5;
  // A later record in the same buffer still runs: the refused one was consumed whole.
  const Executed e = Run(Message()
                             .Add(FloatProp(86, 3.0f))
                             .Add(FloatProp(0xFFFFFFFFu, 3.0f))
                             .Add(Addressed(intProp))
                             .Add(Bool<P::MethodMonitoringMute>(true)));
  ASSERT_TRUE(e.bAccepted);
  EXPECT_TRUE(e.reply.empty());
  // The mute record is last in the buffer. It can take effect only if the three before it were
  // each skipped by exactly their own length.
  EXPECT_TRUE(Node()->IsMonitoringMute());
  EXPECT_FALSE(Node()->Props().FindProp(86));
  Node()->MonitoringMute(false);
}

TEST_F(NodeProxy, AFloatEditIsOneTwelveByteLiveEditEntryAndOnlyWhileTheLogRuns) {
  CreateProxy();
  {
    // The capture lives only to the end of this block. The -12 edit further down therefore runs
    // with no capture open.
    DeltaLogCapture log;
    ASSERT_TRUE(Run(Message().Add(FloatProp(VxPropID_Volume, -6.0f))).bAccepted);
    const std::vector<objitems::Bytes> recs = log.Records();
    ASSERT_EQ(1u, recs.size());
    const objitems::Bytes& r = recs[0];
    // One byte of entry type, four of node ID, one of property, then two three-byte floats: 1 + 4
    // + 1 + 3 + 3 = 12. That gives the offsets 0, 1, 5, 6 and 9 used below.
    ASSERT_EQ(12u, r.size());
    EXPECT_EQ(33, r[0]);
    EXPECT_EQ(kNodeID, objitems::At<VxUInt32>(r, 1));
    EXPECT_EQ((VxUInt8)VxPropID_Volume, r[5]);
    EXPECT_FLOAT_EQ(-6.0f, objitems::Float24(r, 6));
    EXPECT_FLOAT_EQ(-6.0f, objitems::Float24(r, 9));
    // The same value again changes nothing, so nothing is posted; nor for integer properties.
    P::SetIntValue intProp;
    intProp.m_propID = 70;
    intProp.m_value = 4;
    ASSERT_TRUE(Run(Message().Add(FloatProp(VxPropID_Volume, -6.0f)).Add(Addressed(intProp))).bAccepted);
    // The first entry was already read above. This being empty shows both that the new records
    // posted nothing and that Records() doesn't hand out the same entry twice.
    EXPECT_TRUE(log.Records().empty());
  }
  ASSERT_TRUE(Run(Message().Add(FloatProp(VxPropID_Volume, -12.0f))).bAccepted);
  EXPECT_FLOAT_EQ(-12.0f, Node()->GetAuthoredProp(VxPropID_Volume).fValue);
  // Opened after the edit, so an entry held back while no capture was running would turn up here.
  DeltaLogCapture later;
  EXPECT_TRUE(later.Records().empty());
}

// The values the node keeps for the state (property 3 of state 901 in group 900), or -1 without.
VxReal32 StateValueOf(CVxActorMixer& in_node) {
  VxStateGroupChunk* pChunk = in_node.FindChunk(900);
  const VxStateValues* pState = pChunk ? pChunk->FindState(901) : nullptr;
  // Wants exactly one key, and that key must be 3. The fallback of -1 can't be mistaken for a
  // stored value, as the blobs below carry only 1.0 and 2.0.
  if (!pState || pState->keys.Length() != 1 || pState->keys[0] != 3) return -1.0f;
  return pState->values[0];
}

TEST_F(NodeProxy, AStateBlobOfTwoPlusSixNBytesIsTakenAndAnyOtherLengthIsNot) {
  CreateProxy();
  P::AddState addState;
  addState.m_param1 = 900;
  addState.m_param2 = 901;
  ASSERT_TRUE(Run(Message().Add(U32<P::MethodAddStateGroup>(900)).Add(Addressed(addState))).bAccepted);
  // u16 count 1, key 3, value 1.0 then 2.0.
  const VxUInt8 one[2 + 6] = {1, 0, 3, 0, 0, 0, 0x80, 0x3F};
  // The count of 1 calls for 2 + 6 * 1 = 8 bytes, each entry being a two-byte key and a four-byte
  // float. The ninth byte is there so that a length of 9 can be sent without reading outside the
  // array.
  const VxUInt8 two[2 + 6 + 1] = {1, 0, 3, 0, 0, 0, 0x00, 0x40, 0};
  P::ReplaceStateValues rec;
  rec.m_param1 = 900;
  rec.m_param2 = 901;
  // The record's pointer is not const, though the array is. The cast is sound only as long as the
  // bytes are read and never written through it.
  rec.m_param3.m_pItems = const_cast<VxUInt8*>(one);
  rec.m_param3.m_uCount = sizeof one;
  ASSERT_TRUE(Run(BytesOf(rec)).bAccepted);
  EXPECT_FLOAT_EQ(1.0f, StateValueOf(*Node()));
  AssertRecorder asserts;
  // 9 is one byte too many, 7 cuts the value short, and 1 doesn't even hold the count. The blob
  // carries 2.0, so a stored value still at 1.0 proves that none of it was applied.
  for (VxUInt32 uLen : {9u, 7u, 1u}) {
    SCOPED_TRACE(uLen);
    rec.m_param3.m_pItems = const_cast<VxUInt8*>(two);
    rec.m_param3.m_uCount = uLen;
    ASSERT_TRUE(Run(BytesOf(rec)).bAccepted);  // read whole, refused by the node
    EXPECT_FLOAT_EQ(1.0f, StateValueOf(*Node()));
  }
  // Same array, now with the right length. Its being taken shows that the length alone caused the
  // refusals above.
  rec.m_param3.m_uCount = 8;
  ASSERT_TRUE(Run(BytesOf(rec)).bAccepted);
  EXPECT_FLOAT_EQ(2.0f, StateValueOf(*Node()));
}

TEST_F(NodeProxy, EveryRecordCutAnywhereIsRefusedWithoutAReadPastIt) {
  CreateProxy();
  P::SetStateValue stateValue;
  stateValue.m_group = 1;
  P::PosUpdatePathPoint point;
  P::PosSetPathRange range;
  P::SetFX fx;
  P::ReplaceStateValues blobRec;
  const VxUInt8 blob[8] = {1, 0, 3, 0, 0, 0, 0x80, 0x3F};
  blobRec.m_param3.m_pItems = const_cast<VxUInt8*>(blob);
  blobRec.m_param3.m_uCount = sizeof blob;
  P::SetIntValue intProp;
  N::SetMaxNumInstances limit;
  P::AddChild child;
  child.m_param1.id = 0;
  ProxyCommandData::WireValue<VxEffectUpdate> fxItems[2] = {};
  fxItems[1].uiIndex = 1;  // slots ascending, as the node takes them
  P::UpdateEffects effects;
  effects.m_param1.m_pItems = fxItems;
  effects.m_param1.m_uCount = 2;
  ProxyCommandData::WireValue<VxRtpcCurveParams> curve = {};
  curve.syncID = 3;
  // Must agree with the number of points sent in the second array, which this curve draws from.
  curve.numPoints = 2;
  VxRTPCGraphPoint points[2] = {{0.0f, 0.0f, 4}, {1.0f, 1.0f, 4}};
  P::UpdateRtpcCurves curves;
  curves.m_param1.m_pItems = &curve;
  curves.m_param1.m_uCount = 1;
  curves.m_param2.m_pItems = points;
  curves.m_param2.m_uCount = 2;
  const Bytes records[] = {BytesOf(child), BytesOf(effects), BytesOf(curves), BytesOf(FloatProp(1, 2.0f)),  BytesOf(intProp), BytesOf(stateValue), BytesOf(point),
                           BytesOf(range),               BytesOf(fx),      BytesOf(blobRec),    BytesOf(limit),
                           BytesOf(U32<P::MethodPosSetPanningType>(1)), BytesOf(Bool<N::MethodSetEnableEnvelope>(true))};
  for (const Bytes& whole : records) {
    // Starts at 1, because zero bytes would hold no record at all, and stops one short of the full
    // size. A 12-byte record would be tried at lengths 1 to 11.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
      SCOPED_TRACE(std::to_string(cut) + " of " + std::to_string(whole.size()));
      // The cut record alone, in a block of exactly its size (ASan sees a read past it).
      const Bytes part(whole.begin(), whole.begin() + cut);
      EXPECT_FALSE(Run(part).bAccepted);
    }
    // The uncut record goes through on the same proxy. So the refusals came from the cuts and not
    // from the record's contents, and they left the proxy able to work.
    EXPECT_TRUE(Run(whole).bAccepted);
  }
}

TEST_F(NodeProxy, AMethodNoNodeKnowsRefusesTheBufferAtThatRecord) {
  CreateProxy();
  AssertRecorder asserts;
  // Has the ordinary shape of a boolean record, so only its method number can be the reason for
  // the refusal.
  P::BoolValue<68> unknown;
  const Executed e = Run(Message().Add(Bool<P::MethodMonitoringMute>(true)).Add(Addressed(unknown)));
  EXPECT_FALSE(e.bAccepted);
  // A refusal doesn't undo what came before it: the mute record ahead of the unknown one has run
  // and stays in force.
  EXPECT_TRUE(Node()->IsMonitoringMute());
  EXPECT_EQ(0u, asserts.Count()) << "the tool's bytes are input: refused, never asserted";
  Node()->MonitoringMute(false);
}

}  // namespace
