// Events read from their records (their actions in the bank's order, two-byte counts, IDs that
// are 0 or not loaded, records cut short) and the object query that sees through their plays.
#include <gtest/gtest.h>

#include "events/PlayRecordingNode.h"
#include "events/VxActionPlay.h"
#include "events/VxActionStop.h"
#include "soundengine/EventBuilder.h"
#include "support/IndexTestSupport.h"
#include "vxbank/VxbEventWriter.h"

using namespace vxtest;

namespace {

VXRESULT Read(CVxEvent* in_pEvent, const vxbank::Bytes& in_rec) {
  return in_pEvent->SetInitialValues(in_rec.empty() ? nullptr : in_rec.data(), (VxUInt32)in_rec.size());
}

std::vector<VxUniqueID> ListedIDs(const CVxEvent* in_pEvent) {
  std::vector<VxUniqueID> out;
  for (CVxAction* p = in_pEvent->First(); p; p = p->pNextLightItem) out.push_back(p->ID());
  return out;
}

}  // namespace

TEST(VxEventRecord, ActionsKeepTheBankOrderAndATwoByteCountReads128) {
  EventWorld world;
  std::vector<VxUniqueID> ids;
  for (VxUniqueID id = 1000; id < 1128; ++id) {
    world.AddAction(ActionRecipe{id, 0x0103, 0});
    ids.push_back(2127 - id);  // descending: the order is the record's, not the IDs'
  }
  const vxbank::Bytes rec = vxbank::EventRecordOf(1, ids);
  ASSERT_EQ(0x81, rec[4]);
  ASSERT_EQ(0x00, rec[5]);
  CVxEvent* pEvent = world.AddEvent(1, {});
  ASSERT_EQ(VX_Success, Read(pEvent, rec));
  EXPECT_EQ(ids, ListedIDs(pEvent));
  // A count of 0: empty and fine.
  CVxEvent* pEmpty = world.AddEvent(2, {});
  EXPECT_EQ(VX_Success, Read(pEmpty, vxbank::EventRecordOf(2, {})));
  EXPECT_EQ(nullptr, pEmpty->First());
}

TEST(VxEventRecord, ZeroOrUnloadedIDsStopTheReadAndShortRecordsFail) {
  EventWorld world;
  world.AddAction(ActionRecipe{10, 0x0103, 0});
  world.AddAction(ActionRecipe{11, 0x0103, 0});
  struct Case {
    std::vector<VxUniqueID> ids;
    VXRESULT expected;
    std::vector<VxUniqueID> listed;
  };
  const Case cases[] = {
      {{10, 0, 11}, VX_InvalidID, {10}},
      {{10, 99, 11}, VX_IDNotFound, {10}},
      {{11, 10}, VX_Success, {11, 10}},
  };
  VxUniqueID eventID = 100;
  for (const Case& c : cases) {
    CVxEvent* pEvent = world.AddEvent(eventID, {});
    EXPECT_EQ(c.expected, Read(pEvent, vxbank::EventRecordOf(eventID, c.ids)));
    EXPECT_EQ(c.listed, ListedIDs(pEvent));
    pEvent->Clear();
    ++eventID;
  }
  // Cut at every byte (each cut its own block, for ASan), a byte too many, a count past the end.
  const vxbank::Bytes rec = vxbank::EventRecordOf(200, {10, 11});
  for (size_t n = 0; n < rec.size(); ++n) {
    CVxEvent* pEvent = world.AddEvent((VxUniqueID)(300 + n), {});
    std::vector<std::uint8_t>* pCut = new std::vector<std::uint8_t>(rec.begin(), rec.begin() + n);
    EXPECT_EQ(VX_BankReadError, Read(pEvent, *pCut)) << n;
    delete pCut;
    pEvent->Clear();
  }
  vxbank::Bytes longer = rec;
  longer.push_back(0);
  CVxEvent* pLong = world.AddEvent(400, {});
  EXPECT_EQ(VX_BankReadError, Read(pLong, longer));
  pLong->Clear();
  CVxEvent* pLying = world.AddEvent(401, {});
  EXPECT_EQ(VX_BankReadError, Read(pLying, vxbank::EventRecordOf(401, {10}, 0x0FFFFFFF)));
  EXPECT_EQ(nullptr, pLying->First());
}

// Only game-object plays (0x0403) count: a count-only query gives every node with its
// descendants; a smaller capacity is filled exactly.
TEST(VxEventRecord, QueryAudioObjectIDsSeesThroughGameObjectPlaysOnly) {
  EventWorld world;
  PlayRecordingNode* a = PlayRecordingNode::Create(500);
  PlayRecordingNode* b = PlayRecordingNode::Create(600);
  PlayRecordingNode* parent = PlayRecordingNode::Create(400);
  a->SetParent(parent);
  a->m_children = {501, 502};
  b->m_children = {601};
  for (PlayRecordingNode* n : {a, b, parent}) ASSERT_TRUE(AddToIndex(g_pIndex->GetAudioNode(), n));
  std::vector<CVxAction*> mine;
  auto add = [&](VxUniqueID in_id, VxUInt16 in_eType, VxUniqueID in_target) {
    CVxAction* p = CVxAction::Create(in_eType, in_id);
    p->SetElementID(VexloObjectIDext{in_target, false});
    EXPECT_TRUE(AddToIndex(g_pIndex->GetActions(), p));
    mine.push_back(p);
  };
  add(10, 0x0403, 500);
  add(11, 0x0103, 600);  // a stop
  add(12, 0x0402, 600);  // a play for all game objects
  add(13, 0x1E03, 600);  // a seek
  add(14, 0x0403, 999);  // not loaded: skipped
  add(15, 0x0403, 600);
  CVxEvent* pEvent = world.AddEvent(1, {});
  for (VxUniqueID id : {10, 11, 12, 13, 14, 15}) ASSERT_EQ(VX_Success, pEvent->Add(id));

  VxUInt32 uCount = 0;
  EXPECT_EQ(VX_PartialSuccess, pEvent->QueryAudioObjectIDs(uCount, nullptr));
  EXPECT_EQ(5u, uCount);  // 500, 501, 502, 600, 601

  VxObjectInfo infos[5] = {};
  uCount = 5;
  EXPECT_EQ(VX_Success, pEvent->QueryAudioObjectIDs(uCount, infos));
  ASSERT_EQ(5u, uCount);
  const VxObjectInfo expected[] = {{500, 400, 0}, {501, 500, 1}, {502, 500, 1}, {600, 0, 0}, {601, 600, 1}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(expected[i].objID, infos[i].objID) << i;
    EXPECT_EQ(expected[i].parentID, infos[i].parentID) << i;
    EXPECT_EQ(expected[i].iDepth, infos[i].iDepth) << i;
  }
  for (VxUInt32 capacity : {1u, 2u, 4u}) {
    VxObjectInfo few[6] = {};
    few[capacity].objID = 0xDEAD;  // the entry after the capacity stays untouched
    uCount = capacity;
    EXPECT_EQ(VX_Success, pEvent->QueryAudioObjectIDs(uCount, few));
    EXPECT_EQ(capacity, uCount);
    EXPECT_EQ(0xDEADu, few[capacity].objID);
  }
  // Play directly reaches every action; removing an action loaded but not listed changes nothing.
  pEvent->SetPlayDirectly(true);
  for (CVxAction* p = pEvent->First(); p; p = p->pNextLightItem) EXPECT_TRUE(p->PlayDirectly());
  CVxAction* pOther = CVxAction::Create(0x0403, 77);
  ASSERT_TRUE(AddToIndex(g_pIndex->GetActions(), pOther));
  const VxInt32 iRefs = pOther->GetRefCount();
  pEvent->Remove(77);
  EXPECT_EQ(iRefs, pOther->GetRefCount());
  EXPECT_EQ(6u, ListedIDs(pEvent).size());
  pEvent->Remove(11);
  EXPECT_EQ((std::vector<VxUniqueID>{10, 12, 13, 14, 15}), ListedIDs(pEvent));
  pEvent->Clear();
  pOther->Release();
  for (CVxAction* p : mine) p->Release();
  for (PlayRecordingNode* n : {a, b, parent}) n->Release();
}
