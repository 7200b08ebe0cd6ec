// The sound, event and dialogue-event proxies over whole messages: a sound's source (the tool's
// in-memory media announced to the bank manager, nothing else), an event's action list rebuilt
// from empty in the order sent, a dialogue event's integer properties cut to their widths and
// its arguments refused when their counts differ; every record cut anywhere is refused.
#include <gtest/gtest.h>

#include <string>

#include "bank/VxBankMgr.h"
#include "containers/VxSound.h"
#include "events/VxAction.h"
#include "events/VxDialogueEvent.h"
#include "events/VxEvent.h"
#include "gameobjects/VxAttenuation.h"
#include "modulators/VxModulator.h"
#include "panning/VxVirtualAcousticsMgr.h"
#include "proxies/EngineProxyTest.h"
#include "proxies/ProxyTestSupport.h"
#include "proxies/VxSoundEventProxyRecords.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "support/ConnectedTool.h"
#include "support/DeltaLogCapture.h"

using namespace vxtest;
namespace S = SoundProxyCommandData;
namespace E = EventProxyCommandData;
namespace M = MultiSwitchProxyCommandData;

namespace {

// Records built by BytesOf carry this ID, and the proxies are created and released under it, so
// the tests keep one tool proxy at a time and release it before creating the next.
constexpr VxUInt32 kToolID = 61;
constexpr VxUniqueID kObjectID = 6100;

// The forwarding reference lets a test pass either a named record or a temporary such as
// E::Clear(); inside, in_rec is an lvalue in both cases.
template <class R>
Bytes BytesOf(R&& in_rec) {
  return RecordBytes(kToolID, in_rec);
}

class SoundEventProxy : public EngineProxyTest {
 protected:
  void CreateProxy(VxUInt32 in_type, VxUniqueID in_id = kObjectID) { CreateToolProxy(kToolID, in_type, in_id); }
  template <class T>
  T* Indexed(CVxIndexBase& in_index, VxUniqueID in_id = kObjectID) {
    return IndexedIn<T>(in_index, in_id);
  }
  CVxSound* Sound() { return Indexed<CVxSound>(g_pIndex->GetAudioNode()); }
  CVxEvent* Event() { return Indexed<CVxEvent>(g_pIndex->GetEvents()); }
  CVxDialogueEvent* Dialogue() { return Indexed<CVxDialogueEvent>(g_pIndex->GetIndex(CVxIndexable::INDEX_DIALOGUEEVENT)); }
};

// Only the source ID, the type and the file name vary between tests. The cache ID is fixed so that
// a test can read it back from the sound. The name is held as a bare pointer, so it must live
// until BytesOf has built the bytes.
S::SetSource Source(VxUInt32 in_id, VxUInt32 in_type, const char* in_pszName = nullptr) {
  S::SetSource rec;
  rec.m_sourceID = in_id;
  rec.m_pluginID = 0x00010001;
  rec.m_fileName.m_psz = in_pszName;
  rec.m_cacheID = 0xC0DE;
  rec.m_eSrcType = in_type;
  return rec;
}

TEST_F(SoundEventProxy, OnlyASourceOfTheToolsInMemoryMediaIsAnnouncedToTheBankManager) {
  ConnectedTool tool;  // live swapping counts only while a tool is there
  g_pBankManager->EnableLiveAssetSwap(true);
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_Sound);
  ASSERT_NE(nullptr, Sound());
  // entriesAfter is a running total, not a count for the case alone: types 0, 1 and 2 leave it at
  // 0, type 3 raises it to 1, and type 4 leaves that 1 as it was. Reordering the cases changes the
  // expected numbers.
  const struct {
    VxUInt32 source, type;
    VxUInt32 entriesAfter;
  } cases[] = {{501, 0, 0}, {502, 1, 0}, {503, 2, 0}, {504, 3, 1}, {505, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("source type " + std::to_string(c.type));
    ASSERT_TRUE(Run(BytesOf(Source(c.source, c.type, "voice.wem"))).bAccepted);
    // The sound takes the new source for each type, also for those that add no media entry.
    EXPECT_EQ(c.source, Sound()->Source().GetSourceID());
    EXPECT_EQ(c.entriesAfter, g_pBankManager->NumMediaEntries());
  }
  EXPECT_EQ(0xC0DEu, Sound()->Source().GetCacheID());
  g_pBankManager->EnableLiveAssetSwap(false);
}

TEST_F(SoundEventProxy, AnEmptyFileNamePassesNoneAndTheSourceFlagsAreSet) {
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_Sound);
  // A real name goes first, so that the flag is known to be set and the empty name after it has
  // something to clear.
  ASSERT_TRUE(Run(BytesOf(Source(601, 1, "music.wem"))).bAccepted);
  EXPECT_TRUE(Sound()->Source().UseFilenameString());
  ASSERT_TRUE(Run(BytesOf(Source(602, 1, ""))).bAccepted);
  EXPECT_FALSE(Sound()->Source().UseFilenameString());
  S::IsZeroLatency zero;
  zero.m_param1 = true;
  S::SetSourceID id;
  id.m_param1 = 603;
  // Two records travel in one message, and both must take effect: the ID moves from 602 to 603 and
  // the zero-latency flag is set.
  ASSERT_TRUE(Run(Concat({BytesOf(id), BytesOf(zero)})).bAccepted);
  EXPECT_TRUE(Sound()->Source().IsZeroLatency());
  EXPECT_EQ(603u, Sound()->Source().GetSourceID());
  // The node's methods reach the sound too.
  ParameterableProxyCommandData::BoolValue<ParameterableProxyCommandData::MethodMonitoringMute> mute;
  mute.m_param1 = true;
  ASSERT_TRUE(Run(BytesOf(mute)).bAccepted);
  EXPECT_TRUE(Sound()->IsMonitoringMute());
  Sound()->MonitoringMute(false);
}

// The IDs of the event's actions in list order.
std::vector<VxUniqueID> ActionIDs(const CVxEvent& in_event) {
  std::vector<VxUniqueID> out;
  for (auto it = in_event.Actions().Begin(); it != in_event.Actions().End(); ++it) out.push_back((*it)->ID());
  return out;
}

TEST_F(SoundEventProxy, AnEventProxyEmptiesTheActionListAndAddsRebuildItInOrder) {
  bool bExists = false;
  // The event is in the index under kObjectID before the proxy exists, so CreateProxy attaches to
  // this very object. That is why pLoaded can be used to watch what the proxy does to it.
  CVxEvent* pLoaded = g_pIndex->GetEvents().CreateInIndex<CVxEvent>(kObjectID, bExists);
  ASSERT_NE(nullptr, pLoaded);
  CVxAction* actions[3] = {};
  for (VxUniqueID i = 0; i < 3; ++i) {
    actions[i] = CVxAction::Create(0x0403, 7100 + i);
    actions[i]->SetID(7100 + i);
    // The write lock covers AddUnsafe on the action index and ends with each pass of the loop.
    VxReadWriteLock::AutoWriteLock lock(g_pIndex->GetActions().Lock());
    ASSERT_TRUE(g_pIndex->GetActions().AddUnsafe(actions[i], bExists));
  }
  ASSERT_EQ(VX_Success, pLoaded->Add((VxUniqueID)7100));
  ASSERT_EQ(VX_Success, pLoaded->Add((VxUniqueID)7101));
  // Two actions are in the list before the proxy comes, so finding it empty afterwards shows that
  // it was cleared and not merely unused.
  ASSERT_EQ(2u, ActionIDs(*pLoaded).size());

  CreateProxy(ObjectProxyStoreCommandData::ObjectType_Event);
  EXPECT_TRUE(ActionIDs(*pLoaded).empty());
  E::Add add;
  Bytes msg;
  for (VxUniqueID id : {7102u, 7100u, 7101u, 0u, 9999u}) {  // 0 and an unknown action change nothing
    add.m_param1 = id;
    // The five adds are joined into one message. The expected order 7102, 7100, 7101 is neither
    // sorted by ID nor the order loaded earlier, so a sorted list or a leftover entry would show.
    msg = Concat({msg, BytesOf(add)});
  }
  ASSERT_TRUE(Run(msg).bAccepted);
  EXPECT_EQ((std::vector<VxUniqueID>{7102, 7100, 7101}), ActionIDs(*pLoaded));
  E::Remove remove;
  // Takes out the middle entry, so the check also covers that the other two keep their order.
  remove.m_param1 = 7100;
  ASSERT_TRUE(Run(BytesOf(remove)).bAccepted);
  EXPECT_EQ((std::vector<VxUniqueID>{7102, 7101}), ActionIDs(*pLoaded));
  ASSERT_TRUE(Run(BytesOf(E::Clear())).bAccepted);
  EXPECT_TRUE(ActionIDs(*pLoaded).empty());

  AssertRecorder asserts;
  // The template argument is the method number in the record. The event proxy does not accept 18,
  // so the whole message is refused.
  ParameterableProxyCommandData::BoolValue<18> unknown;
  EXPECT_FALSE(Run(BytesOf(unknown)).bAccepted);
  EXPECT_EQ(0u, asserts.Count()) << "the tool's bytes are input: refused, never asserted";

  // The proxy goes first, while the event and its actions are still indexed. Then the test takes
  // its own objects out of the indexes and releases them.
  ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID)).Get()).bAccepted);
  {
    // The inner block ends the lock before the Release calls below, so no object is released while
    // the index is locked.
    VxReadWriteLock::AutoWriteLock lock(g_pIndex->GetActions().Lock());
    for (CVxAction* p : actions) g_pIndex->GetActions().RemoveUnsafe(p->ID(), p);
  }
  for (CVxAction* p : actions) p->Release();
  {
    VxReadWriteLock::AutoWriteLock lock(g_pIndex->GetEvents().Lock());
    g_pIndex->GetEvents().RemoveUnsafe(kObjectID, pLoaded);
  }
  pLoaded->Release();
}

TEST_F(SoundEventProxy, ADialogueEventsIntegerPropertiesAreCutToTheirWidths) {
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_DialogueEvent);
  ASSERT_NE(nullptr, Dialogue());
  M::SetIntValue prop;
  prop.m_propID = CVxDialogueEvent::PropID_Probability;
  // One more than 16 bits can hold by a wide margin: 70000 - 65536 = 4464, the probability
  // expected below.
  prop.m_value = 70000;
  M::SetIntValue mode;
  mode.m_propID = CVxDialogueEvent::PropID_Mode;
  // The mode keeps 8 bits: 258 - 256 = 2.
  mode.m_value = 258;
  ASSERT_TRUE(Run(Concat({BytesOf(prop), BytesOf(mode)})).bAccepted);
  EXPECT_EQ(4464u, Dialogue()->GetDecisionTree().Probability());
  EXPECT_EQ(2u, Dialogue()->GetDecisionTree().GetMode());

  // A float property: dropped (never asserted), changes nothing, posts no live-edit entry.
  DeltaLogCapture log;
  AssertRecorder asserts;
  M::SetValue f;
  f.m_propID = CVxDialogueEvent::PropID_Probability;
  f.m_value = 5.0f;
  ASSERT_TRUE(Run(BytesOf(f)).bAccepted);
  EXPECT_EQ(0u, asserts.Count());
  EXPECT_EQ(4464u, Dialogue()->GetDecisionTree().Probability());
  EXPECT_TRUE(log.Records().empty());
}

TEST_F(SoundEventProxy, ADialogueEventTakesATreeAndRefusesArgumentsWhoseCountsDiffer) {
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_DialogueEvent);
  // Root with one child: key 0 (default), audio node 4242.
  VxUInt8 tree[24] = {};
  // The 24 bytes are two nodes of 12 bytes each, the root at 0 and its child at 12. Offset 4 in
  // the root holds the first child's index, and offset 6 the number of children.
  tree[4] = 1;  // first child at index 1
  tree[6] = 1;  // one child
  // Offset 4 again, now in the second node (12 + 4 = 16), where a leaf holds its audio node
  // instead of a child index. The low byte comes first: 0x1092 = 4242.
  tree[16] = 0x92;
  tree[17] = 0x10;  // 4242
  // Offset 10 of each node, in the root and in the child (12 + 10 = 22).
  tree[10] = tree[22] = 100;  // always played
  M::SetIntValue always;
  // The event's own probability is set besides those in the nodes, so that the resolved node does
  // not depend on a random draw.
  always.m_propID = CVxDialogueEvent::PropID_Probability;
  always.m_value = 100;
  ASSERT_TRUE(Run(BytesOf(always)).bAccepted);
  M::SetDecisionTree rec;
  rec.m_uDepth = 1;
  rec.m_tree.m_pItems = tree;
  // The count is in bytes, not nodes: 24 for the two nodes.
  rec.m_tree.m_uCount = sizeof tree;
  ASSERT_TRUE(Run(BytesOf(rec)).bAccepted);
  // One argument for a tree of depth 1. Its value 0 matches the child's key, which the zeroed
  // array left at 0.
  const VxUInt32 path[1] = {0};
  EXPECT_EQ(4242u, Dialogue()->ResolvePath(path, 1, 0));

  VxUInt32 args[2] = {11, 12};
  VxUInt8 types[1] = {1};
  M::SetArguments mismatch;
  mismatch.m_args.m_pItems = args;
  // Two arguments against one group type. The record named same below uses the first entry of the
  // same array with a count of 1, so its counts agree.
  mismatch.m_args.m_uCount = 2;
  mismatch.m_groupTypes.m_pItems = types;
  mismatch.m_groupTypes.m_uCount = 1;
  M::SetArguments same;
  same.m_args.m_pItems = args;
  same.m_args.m_uCount = 1;
  same.m_groupTypes.m_pItems = types;
  same.m_groupTypes.m_uCount = 1;
  // Both read whole (the record after them runs); the tree stays the one sent.
  M::SetIntValue prop;
  prop.m_propID = CVxDialogueEvent::PropID_Mode;
  prop.m_value = 1;
  // A refused argument list does not refuse the message: bAccepted stays true and the mode sent
  // last still arrives.
  ASSERT_TRUE(Run(Concat({BytesOf(mismatch), BytesOf(same), BytesOf(prop)})).bAccepted);
  EXPECT_EQ(1u, Dialogue()->GetDecisionTree().GetMode());
  EXPECT_EQ(4242u, Dialogue()->ResolvePath(path, 1, 0));
}

namespace At = AttenuationProxyCommandData;

// An attenuation whose slots 0 and 3 use curve 0 (two points), the rest none.
void TwoSlotAttenuation(At::SetAttenuationParams& out_rec, VxRTPCGraphPoint (&in_points)[2], VxVexloGraphCurve (&in_curve)[1]) {
  out_rec.m_uConeEnabled = 1;
  out_rec.m_fInsideAngle = 90.0f;
  out_rec.m_fOutsideAngle = 180.0f;
  // All slots are first set to none, and only then are 0 and 3 pointed at curve 0. The other order
  // would wipe those two.
  for (VxUInt8& slot : out_rec.m_slots) slot = VX_ATTENUATION_CURVE_NONE;
  out_rec.m_slots[0] = out_rec.m_slots[3] = 0;
  // The record only points at the caller's curve, and the curve at the caller's points, so both
  // arrays must live until the record has been turned into bytes.
  in_curve[0].pArrayConversion = in_points;
  in_curve[0].ulConversionArraySize = 2;
  out_rec.m_curves.m_pItems = in_curve;
  out_rec.m_curves.m_uCount = 1;
}

TEST_F(SoundEventProxy, AnAttenuationTakesItsWholeDescriptionAndSlotsOf255HaveNoCurve) {
  CreateProxy(ObjectProxyStoreCommandData::ObjectType_Attenuation);
  CVxAttenuation* pAtt = Indexed<CVxAttenuation>(g_pIndex->GetAttenuations());
  ASSERT_NE(nullptr, pAtt);
  VxRTPCGraphPoint points[2] = {{0.0f, 0.0f, 4}, {100.0f, -40.0f, 4}};
  VxVexloGraphCurve curve[1];
  At::SetAttenuationParams rec;
  TwoSlotAttenuation(rec, points, curve);
  ASSERT_TRUE(Run(BytesOf(rec)).bAccepted);
  for (VxUInt32 slot = 0; slot < AttenuationCurveID_MaxCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(slot == 0 || slot == 3, pAtt->GetCurve(slot) != nullptr);
  }
  // The radius comes from the curve's last point, at distance 100, whatever the starting value
  // here.
  VxReal32 fRadius = 0.0f;
  ASSERT_TRUE(pAtt->GetMaxRadius(fRadius));
  EXPECT_EQ(100.0f, fRadius);
  // The record's arrays were the record's own: the test's stay untouched.
  EXPECT_EQ(points, curve[0].pArrayConversion);
}

TEST_F(SoundEventProxy, ModulatorsAndTexturesTakeTheirPropertiesWithoutALiveEditEntry) {
  using namespace ObjectProxyStoreCommandData;
  const VxUInt32 kinds[] = {ObjectType_LFOModulator, ObjectType_EnvelopeModulator, ObjectType_TimeModulator};
  VxUniqueID id = kObjectID;
  for (VxUInt32 kind : kinds) {
    SCOPED_TRACE(kind);
    // Each object gets an ID of its own, 6101 onwards, so a lookup cannot find the one made in an
    // earlier pass.
    CreateProxy(kind, ++id);
    CVxModulator* pMod = Indexed<CVxModulator>(g_pIndex->GetModulators(), id);
    ASSERT_NE(nullptr, pMod);
    // Relies on the three modulator object types being consecutive and in the same order as the
    // modulator's own types: the differences are 0, 1 and 2.
    EXPECT_EQ(kind - ObjectType_LFOModulator, (VxUInt32)pMod->GetType());
    DeltaLogCapture log;
    M::SetValue prop;
    prop.m_propID = VxModulatorPropID_LfoDepth;
    prop.m_value = 0.25f;
    ASSERT_TRUE(Run(BytesOf(prop)).bAccepted);
    VxReal32 f = 0.0f;
    pMod->GetPropValue(f, VxModulatorPropID_LfoDepth);
    EXPECT_EQ(0.25f, f);
    EXPECT_TRUE(log.Records().empty());
    ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID)).Get()).bAccepted);
  }
  CreateProxy(ObjectType_AcousticTexture, ++id);
  CVxAcousticTexture* pTex = Indexed<CVxAcousticTexture>(g_pIndex->GetVirtualAcoustics(), id);
  ASSERT_NE(nullptr, pTex);
  M::SetValue scattering;
  // Property 5 is the one that lands in fScattering, as the check below shows.
  scattering.m_propID = 5;
  scattering.m_value = 0.75f;
  ASSERT_TRUE(Run(BytesOf(scattering)).bAccepted);
  EXPECT_EQ(0.75f, pTex->Get()->fScattering);
  AssertRecorder asserts;
  M::SetIntValue none;
  ASSERT_TRUE(Run(BytesOf(none)).bAccepted);  // read whole; a texture has no integer property
  EXPECT_EQ(0.75f, pTex->Get()->fScattering);
}

TEST_F(SoundEventProxy, EveryRecordCutAnywhereIsRefusedWithoutAReadPastIt) {
  using namespace ObjectProxyStoreCommandData;
  // A single zeroed node, enough to give the record an array that can be cut.
  VxUInt8 tree[12] = {};
  M::SetDecisionTree treeRec;
  treeRec.m_tree.m_pItems = tree;
  treeRec.m_tree.m_uCount = sizeof tree;
  VxUInt32 args[1] = {3};
  VxUInt8 types[1] = {0};
  M::SetArguments argRec;
  argRec.m_args.m_pItems = args;
  argRec.m_args.m_uCount = 1;
  argRec.m_groupTypes.m_pItems = types;
  argRec.m_groupTypes.m_uCount = 1;
  E::Add add;
  E::SetPlayDirectly direct;
  S::SetNonCachable noCache;
  M::SetIntValue prop;
  VxRTPCGraphPoint points[2] = {{0.0f, 0.0f, 4}, {100.0f, -40.0f, 4}};
  VxVexloGraphCurve curve[1];
  At::SetAttenuationParams attenuation;
  TwoSlotAttenuation(attenuation, points, curve);
  // The attenuation also carries an RTPC entry with points of its own, so the cuts fall inside
  // nested arrays of both the curves and the RTPCs.
  VxVexloRTPCreg reg[1];
  reg[0].pArrayConversion = points;
  reg[0].ulConversionArraySize = 2;
  attenuation.m_rtpcs.m_pItems = reg;
  attenuation.m_rtpcs.m_uCount = 1;
  const struct {
    VxUInt32 type;
    Bytes record;
  } records[] = {
      {ObjectType_Sound, BytesOf(Source(1, 3, "a.wem"))}, {ObjectType_Sound, BytesOf(noCache)},
      {ObjectType_Event, BytesOf(add)},                   {ObjectType_Event, BytesOf(direct)},
      {ObjectType_DialogueEvent, BytesOf(argRec)},        {ObjectType_DialogueEvent, BytesOf(prop)},
      {ObjectType_DialogueEvent, BytesOf(treeRec)},
      {ObjectType_Attenuation, BytesOf(attenuation)},
      {ObjectType_LFOModulator, BytesOf(prop)},
  };
  VxUniqueID id = kObjectID;
  for (const auto& r : records) {
    CreateProxy(r.type, ++id);
    // Runs over each proper prefix, from one byte to one short of the whole. The full record is
    // sent after the loop and must be accepted, which shows that the cut alone caused the
    // refusals.
    for (size_t cut = 1; cut < r.record.size(); ++cut) {
      SCOPED_TRACE(std::to_string(r.type) + ": " + std::to_string(cut) + " of " + std::to_string(r.record.size()));
      // The prefix is copied into a vector of exactly that length, so a read past the cut leaves
      // the vector's contents instead of quietly finding the rest of the record.
      const Bytes part(r.record.begin(), r.record.begin() + cut);
      EXPECT_FALSE(Run(part).bAccepted);
    }
    AssertRecorder asserts;  // an empty tree is refused by the dialogue event
    EXPECT_TRUE(Run(r.record).bAccepted);
    // Frees the tool's proxy before the next pass creates one of another type under the same tool
    // ID.
    ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID)).Get()).bAccepted);
  }
}

}  // namespace
