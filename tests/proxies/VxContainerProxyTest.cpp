// The container and layer proxies over whole messages: a random/sequence container a proxy
// makes starts in sequence mode; its playlist arrives as a section refused when shorter than its
// count says; the next-to-play query answers two bytes only for a registered game object; the
// transition time's integers arrive as floats; a switch group is a state group only for type 1;
// a layer takes its own methods and refuses node methods; every record cut anywhere is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "containers/VxLayer.h"
#include "containers/VxLayerCntr.h"
#include "containers/VxPlayList.h"
#include "containers/VxRanSeqCntr.h"
#include "containers/VxSound.h"
#include "containers/VxSwitchCntr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "proxies/EngineProxyTest.h"
#include "proxies/ProxyTestSupport.h"
#include "proxies/VxContainerProxyRecords.h"
#include "proxies/VxParameterableProxyRecords.h"
#include "support/MonitorTestSupport.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngine.h"
#include "support/AssertRecorder.h"

using namespace vxtest;
namespace R = RanSeqContainerProxyCommandData;
namespace S = SwitchContainerProxyCommandData;
namespace LC = LayerContainerProxyCommandData;
namespace L = LayerProxyCommandData;
using namespace ObjectProxyStoreCommandData;

namespace {

// The proxy that BytesOf and BoolRec address. Tests that keep several proxies alive number the
// others from here (kToolID + 1 and up) and use RecordBytes or Made for them.
constexpr VxUInt32 kToolID = 44;
constexpr VxUniqueID kCntrID = 4400;

template <class R>
Bytes BytesOf(R&& in_rec) {
  return RecordBytes(kToolID, in_rec);
}
// A playlist section of the children, each with weight 50000.
std::vector<VxUInt8> Playlist(std::initializer_list<VxUInt32> in_children) {
  // The count takes two bytes, low byte first. The high byte is fixed at 0, so this helper can
  // describe at most 255 children.
  std::vector<VxUInt8> out = {(VxUInt8)in_children.size(), 0};
  for (VxUInt32 id : in_children)
    for (VxUInt32 v : {id, 50000u})
      for (int b = 0; b < 4; ++b) out.push_back((VxUInt8)(v >> (8 * b)));
  // Eight bytes per child, the ID and then the weight, low byte first: 4501 goes out as 95 11 00
  // 00 and 50000 as 50 C3 00 00 (hex). Two children make 2 + 2 * 8 = 18 bytes.
  return out;
}

class ContainerProxy : public EngineProxyTest {
 protected:
  void CreateProxy(VxUInt32 in_type, VxUniqueID in_id = kCntrID, VxUInt32 in_toolID = kToolID) {
    CreateToolProxy(in_toolID, in_type, in_id);
  }
  template <class T>
  T* Indexed(CVxIndexBase& in_index, VxUniqueID in_id = kCntrID) {
    return IndexedIn<T>(in_index, in_id);
  }
  CVxRanSeqCntr* RanSeq() { return Indexed<CVxRanSeqCntr>(g_pIndex->GetAudioNode()); }
  // The length is separate from the blob so that a test can announce less than the blob holds. It
  // must not exceed the blob's size, because the record takes that many bytes from its pointer.
  // The const_cast is there because the record's field points to non-const bytes.
  Executed SendPlaylist(const std::vector<VxUInt8>& in_blob, VxUInt32 in_uLen) {
    R::SetPlaylist rec;
    rec.m_param1.m_pItems = const_cast<VxUInt8*>(in_blob.data());
    rec.m_param1.m_uCount = in_uLen;
    return Run(BytesOf(rec));
  }
  // The container's playlist as child IDs.
  std::vector<VxUniqueID> Items() {
    std::vector<VxUniqueID> out;
    const CVxPlayList* p = RanSeq()->PlayList();
    // A container without a playlist gives an empty list, through the test of p in the loop's
    // condition.
    for (VxUInt32 i = 0; p && i < p->Length(); ++i) out.push_back(p->ID(i));
    return out;
  }
};

TEST_F(ContainerProxy, ANewRandomSequenceContainerStartsInSequenceModeAndTakesWholePlaylistsOnly) {
  CreateProxy(ObjectType_RanSeqContainer);
  ASSERT_NE(nullptr, RanSeq());
  EXPECT_EQ(CVxRanSeqCntr::ContainerMode_Sequence, RanSeq()->Mode());
  const std::vector<VxUInt8> two = Playlist({4501, 4502});
  ASSERT_TRUE(SendPlaylist(two, (VxUInt32)two.size()).bAccepted);
  EXPECT_EQ((std::vector<VxUniqueID>{4501, 4502}), Items());
  // A section shorter than 2 + 8n (or without its count) is read whole and changes nothing.
  const std::vector<VxUInt8> three = Playlist({4503, 4504, 4505});
  // Three children need 2 + 3 * 8 = 26 bytes. The lengths tried are 25 (one byte short), 10 (the
  // count and one item), 1 (half a count) and 0 (nothing).
  for (VxUInt32 uLen : {(VxUInt32)three.size() - 1, 2u + 8u, 1u, 0u}) {
    SCOPED_TRACE(uLen);
    // The record itself is well formed, so it is accepted; what falls short is the section inside
    // it. The unchanged list below is the sign that the section was turned down.
    ASSERT_TRUE(SendPlaylist(three, uLen).bAccepted);
    EXPECT_EQ((std::vector<VxUniqueID>{4501, 4502}), Items());
  }
  // The same playlist again leaves it as it is; a longer section than needed is taken.
  const CVxPlayList* pBefore = RanSeq()->PlayList();
  ASSERT_TRUE(SendPlaylist(two, (VxUInt32)two.size()).bAccepted);
  EXPECT_EQ(pBefore, RanSeq()->PlayList());
  std::vector<VxUInt8> padded = three;
  // 27 bytes where 26 are needed. The playlist sent is the one refused above when it was short, so
  // taking it now is visible in the items.
  padded.push_back(0xEE);
  ASSERT_TRUE(SendPlaylist(padded, (VxUInt32)padded.size()).bAccepted);
  EXPECT_EQ((std::vector<VxUniqueID>{4503, 4504, 4505}), Items());
}

TEST_F(ContainerProxy, NextToPlayAnswersTwoBytesOnlyForARegisteredObject) {
  CreateProxy(ObjectType_RanSeqContainer);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(77));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());  // the registration is queued
  R::NextToPlay known;
  known.m_param1 = 77;
  // 78 is never registered, so the same query differs from the first in nothing but the game
  // object.
  R::NextToPlay unknown;
  unknown.m_param1 = 78;
  Executed e = Run(BytesOf(known));
  ASSERT_TRUE(e.bAccepted);
  // Two bytes for position 0. A known object at the start of its list thus still gets an answer,
  // which sets it apart from the empty reply below.
  EXPECT_EQ((Bytes{0, 0}), e.reply);
  e = Run(BytesOf(unknown));
  ASSERT_TRUE(e.bAccepted);
  // An unknown object does not make the record bad: it is accepted and answered with nothing.
  EXPECT_TRUE(e.reply.empty());
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterGameObj(77));
  EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
}

TEST_F(ContainerProxy, TheRandomSequenceSettingsArriveInTheirForms) {
  CreateProxy(ObjectType_RanSeqContainer);
  const struct {
    VxInt32 base, min, max;
  } times[] = {{-5, 0, 7}, {0, -5, 7}, {7, 7, -5}};
  // Minus five visits each of the three fields in turn, so a field read as unsigned would show up
  // as about 4.29 billion. The last round has a minimum of 7 above a maximum of -5, and both are
  // kept as sent, neither swapped nor clamped.
  for (const auto& t : times) {
    R::TransitionTime rec;
    rec.m_param1 = t.base;
    rec.m_param2 = t.min;
    rec.m_param3 = t.max;
    ASSERT_TRUE(Run(BytesOf(rec)).bAccepted);
    EXPECT_EQ((VxReal32)t.base, RanSeq()->TransitionTimeBase());
    EXPECT_EQ((VxReal32)t.min, RanSeq()->TransitionTimeMin());
    EXPECT_EQ((VxReal32)t.max, RanSeq()->TransitionTimeMax());
  }
  R::Loop loop;
  loop.m_bEnabled = true;
  loop.m_count = 3;
  R::AvoidRepeatingCount avoid;
  avoid.m_param1 = 2;
  ParameterableProxyCommandData::BoolValue<R::MethodIsGlobal> global;
  global.m_param1 = true;
  R::Mode mode;
  // A new container starts in sequence mode, so random is a real change.
  mode.m_param1 = CVxRanSeqCntr::ContainerMode_Random;
  // Four records of different shapes go in one message. If one were read with the wrong size,
  // those behind it would be misread as well.
  ASSERT_TRUE(Run(Concat({BytesOf(loop), BytesOf(avoid), BytesOf(global), BytesOf(mode)})).bAccepted);
  EXPECT_EQ(3, RanSeq()->LoopCount());
  EXPECT_EQ(2u, RanSeq()->AvoidRepeatingCount());
  EXPECT_TRUE(RanSeq()->IsGlobal());
  EXPECT_EQ(CVxRanSeqCntr::ContainerMode_Random, RanSeq()->Mode());
}

TEST_F(ContainerProxy, ASwitchGroupIsAStateGroupOnlyForTypeOne) {
  CreateProxy(ObjectType_SwitchContainer);
  CVxSwitchCntr* pCntr = Indexed<CVxSwitchCntr>(g_pIndex->GetAudioNode());
  ASSERT_NE(nullptr, pCntr);
  const struct {
    VxUInt32 type;
    VxGameSyncType sync;
  } cases[] = {{1, VxGameSyncType_State}, {0, VxGameSyncType_Switch}, {2, VxGameSyncType_Switch}, {7, VxGameSyncType_Switch}};
  // Counts up before each record (901, 902 and so on). The last three cases all expect a switch
  // group, so without a new ID a record that did nothing would still match what the case before it
  // left.
  VxUInt32 group = 900;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    S::SetSwitchGroup rec;
    rec.m_param1 = c.type;
    rec.m_param2 = ++group;
    ASSERT_TRUE(Run(BytesOf(rec)).bAccepted);
    EXPECT_EQ(VxGameSyncID(c.sync, group), pCntr->SwitchGroup());
  }
  S::SetDefaultSwitch def;
  def.m_param1 = 31;
  ParameterableProxyCommandData::BoolValue<S::MethodSetContinuousValidation> cont;
  cont.m_param1 = true;
  // Both settings travel in one message, the default switch ahead of the validation flag.
  ASSERT_TRUE(Run(Concat({BytesOf(def), BytesOf(cont)})).bAccepted);
  EXPECT_EQ(31u, pCntr->DefaultSwitch());
  EXPECT_TRUE(pCntr->IsContinuousValidation());
}

TEST_F(ContainerProxy, ALayerTakesItsOwnMethodsAndTheContainerItsLayers) {
  CreateProxy(ObjectType_Layer, 4600);
  // Layers have an index of their own; the containers are looked up among the audio nodes.
  CVxLayer* pLayer = Indexed<CVxLayer>(g_pIndex->GetLayers(), 4600);
  ASSERT_NE(nullptr, pLayer);
  L::SetCrossfadingRTPC cross;
  cross.m_param1 = 321;
  cross.m_param2 = VxGameSyncType_GameParameter;
  ASSERT_TRUE(Run(BytesOf(cross)).bAccepted);
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_GameParameter, 321), pLayer->CrossfadingGameSync());
  L::UnsetChildAssoc unset;
  unset.m_param1 = 12345;  // no association: nothing
  ASSERT_TRUE(Run(BytesOf(unset)).bAccepted);
  EXPECT_EQ(0u, pLayer->NumAssocs());
  {
    AssertRecorder asserts;
    // Method 68 has a meaning for the container proxies but not for a layer's, which must refuse
    // it as input without raising an assertion.
    ParameterableProxyCommandData::U32Value<68> node;
    EXPECT_FALSE(Run(BytesOf(node)).bAccepted);
    EXPECT_EQ(0u, asserts.Count()) << "the tool's bytes are input: refused, never asserted";
  }
  // Frees tool ID 44 for the container created below.
  ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID)).Get()).bAccepted);
  CreateProxy(ObjectType_Layer, 4600, kToolID + 1);  // the layer kept while the container takes it
  // The first proxy's release may have ended the layer that pLayer pointed to, so the pointer is
  // fetched again before it is compared with LayerAt(0).
  pLayer = Indexed<CVxLayer>(g_pIndex->GetLayers(), 4600);

  CreateProxy(ObjectType_LayerContainer);
  CVxLayerCntr* pCntr = Indexed<CVxLayerCntr>(g_pIndex->GetAudioNode());
  ASSERT_NE(nullptr, pCntr);
  VxUInt32 ids[2] = {4600, 4999};  // 4999 is no layer: skipped
  LC::SetLayers set;
  set.m_param1.m_pItems = ids;
  set.m_param1.m_uCount = 2;
  ASSERT_TRUE(Run(BytesOf(set)).bAccepted);
  ASSERT_EQ(1u, pCntr->NumLayers());
  EXPECT_EQ(pLayer, pCntr->LayerAt(0));
  // Left as constructed, the record carries no layers, and an empty list takes away those the
  // container had.
  LC::SetLayers none;
  ASSERT_TRUE(Run(BytesOf(none)).bAccepted);
  EXPECT_EQ(0u, pCntr->NumLayers());
}

// Every method of the four proxies, one row each: the record the tool sends and what the engine
// object holds afterwards. The rows run in order on one object of each kind; a boolean setting
// is sent both ways, so that a method that does nothing fails whatever the default.
// The record, filled, addressed to the tool's proxy in_toolID, alone in a message.
template <class T>
Bytes Made(VxUInt32 in_toolID, std::function<void(T&)> in_fill = nullptr) {
  T rec;
  // Without a fill the record goes out as constructed, which is enough for a method without
  // arguments such as ClearSwitches.
  if (in_fill) in_fill(rec);
  return RecordBytes(in_toolID, rec);
}
// Bound to kToolID through BytesOf, so it serves the random/sequence container alone. The boolean
// rows of the switch and layer containers build their records with RecordBytes.
template <VxUInt16 ID>
Bytes BoolRec(bool in_b) {
  ParameterableProxyCommandData::BoolValue<ID> rec;
  rec.m_param1 = in_b;
  return BytesOf(rec);
}

TEST_F(ContainerProxy, EveryMethodReachesItsEngineObject) {
  struct Row {
    const char* what;
    Bytes record;
    // Called after the record has run. The lambdas keep raw pointers to the engine objects, so the
    // proxies that hold those objects must outlive the rows.
    std::function<bool()> holds;
    // Left empty in a row, it still counts: RunRows compares it with the real reply, so a setter
    // that answered anything would fail.
    Bytes reply = {};  // only the next-to-play query answers
  };
  // An ASSERT inside a lambda leaves the lambda and not the test. The calls are therefore wrapped
  // in ASSERT_NO_FATAL_FAILURE, which stops the test before it goes on with objects in an
  // unexpected state.
  auto RunRows = [&](const std::vector<Row>& in_rows) {
    for (const Row& r : in_rows) {
      SCOPED_TRACE(r.what);
      const Executed e = Run(r.record);
      ASSERT_TRUE(e.bAccepted);
      EXPECT_TRUE(r.holds());
      EXPECT_EQ(r.reply, e.reply);
    }
  };
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(77));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  // Fetched after the render, since the registration is queued until then. The rows for 74 use it
  // to ask the container directly, without going through the query.
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(77);
  ASSERT_NE(nullptr, pObj);

  CreateProxy(ObjectType_RanSeqContainer);
  CVxRanSeqCntr* c = RanSeq();
  ASSERT_NE(nullptr, c);
  const std::vector<VxUInt8> three = Playlist({4501, 4502, 4503});
  Executed next;
  std::vector<Row> ranSeq;
  // Ends on false, so the rows that follow work on a container that is neither global nor
  // continuous.
  for (bool b : {true, false}) {
    ranSeq.push_back({"69 global", BoolRec<R::MethodIsGlobal>(b), [=] { return c->IsGlobal() == b; }});
    ranSeq.push_back({"71 reset at each play", BoolRec<R::MethodResetPlayListAtEachPlay>(b),
                      [=] { return c->ResetPlayListAtEachPlay() == b; }});
    ranSeq.push_back({"72 restart backward", BoolRec<R::MethodRestartBackward>(b), [=] { return c->RestartBackward() == b; }});
    ranSeq.push_back({"73 continuous", BoolRec<R::MethodContinuous>(b), [=] { return c->IsContinuous() == b; }});
  }
  // Comes before the rows for 74 and 75, which need three items for position 2 to exist.
  ranSeq.push_back({"70 playlist",
                    Made<R::SetPlaylist>(kToolID, [&](R::SetPlaylist& r) {
                      r.m_param1.m_pItems = const_cast<VxUInt8*>(three.data());
                      r.m_param1.m_uCount = (VxUInt32)three.size();
                    }),
                    [&] { return Items() == std::vector<VxUniqueID>{4501, 4502, 4503}; }});
  ranSeq.push_back({"74 force next to play",
                    Made<R::ForceNextToPlay>(kToolID, [](R::ForceNextToPlay& r) {
                      r.m_param1 = 2;
                      r.m_param2 = 77;
                    }),
                    [=] { return c->NextToPlay(pObj) == 2; }});
  // The position forced for object 77 in the row before, now read through the tool's query: 2 as
  // two bytes, low byte first.
  ranSeq.push_back({"75 next to play", Made<R::NextToPlay>(kToolID, [](R::NextToPlay& r) { r.m_param1 = 77; }),
                    [] { return true; }, Bytes{2, 0}});
  // Asks for position 1 on behalf of 78. Had it landed on the registered object, 77 would no
  // longer stand at 2.
  ranSeq.push_back({"74 for an unregistered object: nothing",
                    Made<R::ForceNextToPlay>(kToolID, [](R::ForceNextToPlay& r) {
                      r.m_param1 = 1;
                      r.m_param2 = 78;
                    }),
                    [=] { return c->NextToPlay(pObj) == 2; }});
  ranSeq.push_back({"80 transition mode", Made<R::TransitionMode>(kToolID, [](R::TransitionMode& r) { r.m_param1 = 2; }),
                    [=] { return c->TransitionMode() == 2; }});
  ranSeq.push_back({"81 transition time", Made<R::TransitionTime>(kToolID, [](R::TransitionTime& r) {
                      r.m_param1 = 300;
                      r.m_param2 = -20;
                      r.m_param3 = 40;
                    }),
                    [=] { return c->TransitionTimeBase() == 300.f && c->TransitionTimeMin() == -20.f && c->TransitionTimeMax() == 40.f; }});
  ranSeq.push_back({"79 loop", Made<R::Loop>(kToolID, [](R::Loop& r) {
                      r.m_bEnabled = true;
                      r.m_count = 4;
                    }),
                    [=] { return c->LoopCount() == 4; }});
  ranSeq.push_back({"77 avoid repeating", Made<R::AvoidRepeatingCount>(kToolID, [](R::AvoidRepeatingCount& r) { r.m_param1 = 2; }),
                    [=] { return c->AvoidRepeatingCount() == 2; }});
  // The rows above ran in sequence mode. From here on the container is random, which changes what
  // the query for the next item reports.
  ranSeq.push_back({"68 mode random", Made<R::Mode>(kToolID, [](R::Mode& r) { r.m_param1 = CVxRanSeqCntr::ContainerMode_Random; }),
                    [=] { return c->Mode() == CVxRanSeqCntr::ContainerMode_Random; }});
  // The weight row below needs the three children in the list of the new mode. The size is checked
  // here; the order was checked in sequence mode.
  ranSeq.push_back({"70 playlist again, random",
                    Made<R::SetPlaylist>(kToolID, [&](R::SetPlaylist& r) {
                      r.m_param1.m_pItems = const_cast<VxUInt8*>(three.data());
                      r.m_param1.m_uCount = (VxUInt32)three.size();
                    }),
                    [&] { return Items().size() == 3; }});
  // The weight is addressed by child ID and read back by position: 4502 is the second of the
  // three, so index 1. It was sent with 50000, so 7 is a change.
  ranSeq.push_back({"78 item weight", Made<R::SetItemWeight>(kToolID, [](R::SetItemWeight& r) {
                      r.m_param1 = 4502;
                      r.m_param2 = 7;
                    }),
                    [=] { return c->PlayList()->GetWeight(1) == 7; }});
  ranSeq.push_back({"76 random mode", Made<R::RandomMode>(kToolID, [](R::RandomMode& r) { r.m_param1 = 1; }),
                    [=] { return c->RandomMode() == (CVxRanSeqCntr::VxRandomMode)1; }});
  // The same query that gave 2 in sequence mode, for the same object: the position forced there is
  // not reported in random mode.
  ranSeq.push_back({"75 in random mode: position 0", Made<R::NextToPlay>(kToolID, [](R::NextToPlay& r) { r.m_param1 = 77; }),
                    [] { return true; }, Bytes{0, 0}});
  // Runs here because the rows were collected first; nothing has reached the container until this
  // call except its creation.
  ASSERT_NO_FATAL_FAILURE(RunRows(ranSeq));

  // A node ID and a tool ID of its own, so the first container and its proxy stay as they are.
  CreateProxy(ObjectType_SwitchContainer, kCntrID + 1, kToolID + 1);
  CVxSwitchCntr* sw = Indexed<CVxSwitchCntr>(g_pIndex->GetAudioNode(), kCntrID + 1);
  ASSERT_NE(nullptr, sw);
  // Reads the parameters anew at each call, so a row sees what its record has just set and not a
  // copy from before.
  auto Params = [=](VxUInt32 in_child) {
    VxSwitchNodeParams p;
    sw->GetAllParams(in_child, p);
    return p;
  };
  // The rows on switches build on each other: 5 is added, gets node 600, loses it and is removed.
  // Then 6 is added, where a count of exactly 1 also proves that 5 is gone, and it gives the
  // clearing row something to clear.
  std::vector<Row> sRows = {
      {"68 group", Made<S::SetSwitchGroup>(kToolID + 1, [](S::SetSwitchGroup& r) {
         r.m_param1 = 1;
         r.m_param2 = 950;
       }),
       [=] { return sw->SwitchGroup() == VxGameSyncID(VxGameSyncType_State, 950); }},
      {"69 default switch", Made<S::SetDefaultSwitch>(kToolID + 1, [](S::SetDefaultSwitch& r) { r.m_param1 = 12; }),
       [=] { return sw->DefaultSwitch() == 12; }},
      {"71 add switch", Made<S::AddSwitch>(kToolID + 1, [](S::AddSwitch& r) { r.m_param1 = 5; }), [=] { return sw->Package(5) != nullptr; }},
      {"73 add node in switch", Made<S::AddNodeInSwitch>(kToolID + 1, [](S::AddNodeInSwitch& r) {
         r.m_param1 = 5;
         r.m_param2 = 600;
       }),
       [=] { return sw->Package(5) && sw->Package(5)->Holds(600); }},
      {"74 remove node from switch", Made<S::RemoveNodeFromSwitch>(kToolID + 1, [](S::RemoveNodeFromSwitch& r) {
         // The check needs the package to be there still: removing the last node must leave the
         // switch itself in place. The test for null turns a missing package into a failed row
         // instead of a crash.
         r.m_param1 = 5;
         r.m_param2 = 600;
       }),
       [=] { return sw->Package(5) && !sw->Package(5)->Holds(600); }},
      {"72 remove switch", Made<S::RemoveSwitch>(kToolID + 1, [](S::RemoveSwitch& r) { r.m_param1 = 5; }), [=] { return sw->Package(5) == nullptr; }},
      {"71 add switch again", Made<S::AddSwitch>(kToolID + 1, [](S::AddSwitch& r) { r.m_param1 = 6; }), [=] { return sw->NumPackages() == 1; }},
      {"70 clear switches", Made<S::ClearSwitches>(kToolID + 1), [=] { return sw->NumPackages() == 0; }},
      {"76 continue playback", Made<S::SetContinuePlayback>(kToolID + 1, [](S::SetContinuePlayback& r) {
         // Node 600 is in no switch by now, as the packages have been cleared. The parameters of a
         // child are kept by its ID, apart from the packages, so this row and the four after it
         // still find them.
         r.m_param1 = 600;
         r.m_param2 = true;
       }),
       [=] { return Params(600).bContinuePlayback; }},
      {"77 fade in", Made<S::SetFadeInTime>(kToolID + 1, [](S::SetFadeInTime& r) {
         r.m_param1 = 600;
         r.m_param2 = 250;
       }),
       [=] { return Params(600).fadeInTime == 250; }},
      {"78 fade out", Made<S::SetFadeOutTime>(kToolID + 1, [](S::SetFadeOutTime& r) {
         r.m_param1 = 600;
         r.m_param2 = 125;
       }),
       [=] { return Params(600).fadeOutTime == 125; }},
      {"79 on-switch mode", Made<S::SetOnSwitchMode>(kToolID + 1, [](S::SetOnSwitchMode& r) {
         r.m_param1 = 600;
         r.m_param2 = 1;
       }),
       [=] { return Params(600).eOnSwitchMode == 1; }},
      {"80 first only", Made<S::SetIsFirstOnly>(kToolID + 1, [](S::SetIsFirstOnly& r) {
         // Checked in two places: the child's own flag and the container's answer that it has such
         // a child.
         r.m_param1 = 600;
         r.m_param2 = true;
       }),
       [=] { return Params(600).bIsFirstOnly && sw->HasFirstOnlyChild(); }},
  };
  for (bool b : {true, false}) {
    ParameterableProxyCommandData::BoolValue<S::MethodSetContinuousValidation> cont;
    cont.m_param1 = b;
    sRows.push_back({"75 continuous validation", RecordBytes(kToolID + 1, cont), [=] { return sw->IsContinuousValidation() == b; }});
  }
  ASSERT_NO_FATAL_FAILURE(RunRows(sRows));

  // Made before the blend container, because an ID that matches no layer is skipped when the
  // container's layers are set.
  CreateProxy(ObjectType_Layer, 4600, kToolID + 2);
  CVxLayer* pLayer = Indexed<CVxLayer>(g_pIndex->GetLayers(), 4600);
  ASSERT_NE(nullptr, pLayer);

  CreateProxy(ObjectType_LayerContainer, kCntrID + 3, kToolID + 3);
  CVxLayerCntr* pBlend = Indexed<CVxLayerCntr>(g_pIndex->GetAudioNode(), kCntrID + 3);
  ASSERT_NE(nullptr, pBlend);
  VxUInt32 ids[1] = {4600};
  std::vector<Row> lcRows = {
      {"68 layers", Made<LC::SetLayers>(kToolID + 3, [&](LC::SetLayers& r) {
         r.m_param1.m_pItems = ids;
         r.m_param1.m_uCount = 1;
       }),
       [=] { return pBlend->NumLayers() == 1 && pBlend->LayerAt(0) == pLayer; }},
  };
  for (bool b : {true, false}) {
    ParameterableProxyCommandData::BoolValue<LC::MethodSetContinuousValidation> cont;
    cont.m_param1 = b;
    lcRows.push_back({"69 continuous validation", RecordBytes(kToolID + 3, cont), [=] { return pBlend->IsContinuousValidation() == b; }});
  }
  ASSERT_NO_FATAL_FAILURE(RunRows(lcRows));
  // A sound of the blend's, so that the layer's association resolves to it.
  CVxIndexable* pChildSound = g_pIndex->GetAudioNode().AddRefOrCreate<CVxSound>(610);
  ASSERT_NE(nullptr, pChildSound);
  ASSERT_EQ(VX_Success, pBlend->AddChild(VexloObjectIDext{610, false}));
  VxRTPCGraphPoint points[2] = {{0.0f, 0.0f, 4}, {100.0f, 1.0f, 4}};
  // Zeroed first, so the fields not set below go out with a known value.
  ProxyCommandData::WireValue<VxRtpcCurveParams> curve = {};
  curve.syncID = 3;
  curve.paramID = VxPropID_Volume;
  curve.curveID = 70;
  // Must agree with the points sent along with the curve: two in the row that adds it.
  curve.numPoints = 2;
  ProxyCommandData::WireValue<VxRtpcCurveParams> curves[2] = {curve, curve};
  // Curves are told apart by this ID, so the copy needs another one to count as a second curve.
  curves[1].curveID = 71;
  // The points of both curves back to back, in the order of the curves: 2 + 2 = 4, the count given
  // in the update record.
  VxRTPCGraphPoint bothCurvesPoints[4] = {points[0], points[1], points[0], points[1]};
  // The number of curves goes 1, 0, 2. The removal in between lets the update start from an empty
  // layer, so its 2 comes from that record alone.
  const std::vector<Row> lRows = {
      {"3 add curve", Made<ParameterableProxyCommandData::AddRtpcCurve>(kToolID + 2, [&](ParameterableProxyCommandData::AddRtpcCurve& r) {
         r.m_param1 = curve;
         r.m_param2.m_pItems = points;
         r.m_param2.m_uCount = 2;
       }),
       [=] { return pLayer->RtpcCurves().Length() == 1; }},
      {"4 remove curve", Made<ParameterableProxyCommandData::RemoveRtpcCurve>(kToolID + 2, [](ParameterableProxyCommandData::RemoveRtpcCurve& r) {
         // Named by curve ID, the 70 given to the curve that the row before added.
         r.m_param1 = 70;
       }),
       [=] { return pLayer->RtpcCurves().Length() == 0; }},
      {"5 update curves",
       Made<ParameterableProxyCommandData::UpdateRtpcCurves>(kToolID + 2, [&](ParameterableProxyCommandData::UpdateRtpcCurves& r) {
         r.m_param1.m_pItems = curves;
         r.m_param1.m_uCount = 2;
         r.m_param2.m_pItems = bothCurvesPoints;
         r.m_param2.m_uCount = 4;
       }),
       [=] { return pLayer->RtpcCurves().Length() == 2; }},
      {"14 child association", Made<L::SetChildAssoc>(kToolID + 2, [&](L::SetChildAssoc& r) {
         r.m_childID = 610;
         r.m_curve.m_pItems = points;
         r.m_curve.m_uCount = 2;
       }),
       [=] {
         // Three things must hold: the association exists, it has its fade curve, and its child
         // resolved to the sound 610 that was put under the blend above. The null tests make a
         // missing link a failed check.
         const CVxLayerChildAssociation* a = pLayer->FindAssoc(610);
         return a && a->HasFadeCurve() && a->Child() && a->Child()->ID() == 610;
       }},
      {"15 unset association: the link goes, the association stays",
       Made<L::UnsetChildAssoc>(kToolID + 2, [](L::UnsetChildAssoc& r) { r.m_param1 = 610; }),
       [=] { return pLayer->FindAssoc(610) && !pLayer->FindAssoc(610)->Child(); }},
      {"16 crossfade", Made<L::SetCrossfadingRTPC>(kToolID + 2, [](L::SetCrossfadingRTPC& r) {
         r.m_param1 = 333;
         r.m_param2 = VxGameSyncType_GameParameter;
       }),
       [=] { return pLayer->CrossfadingGameSync() == VxGameSyncID(VxGameSyncType_GameParameter, 333); }},
  };
  ASSERT_NO_FATAL_FAILURE(RunRows(lRows));
  // After the rows, since the association's check reads the sound's ID through the link.
  pChildSound->Release();
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterGameObj(77));
  EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
}

TEST_F(ContainerProxy, EveryRecordCutAnywhereIsRefusedWithoutAReadPastIt) {
  // One child is enough, a section of 10 bytes: the cuts then fall in the count, the ID and the
  // weight.
  const std::vector<VxUInt8> blob = Playlist({1});
  R::SetPlaylist playlist;
  playlist.m_param1.m_pItems = const_cast<VxUInt8*>(blob.data());
  playlist.m_param1.m_uCount = (VxUInt32)blob.size();
  // The records left as constructed are fine here, because the test looks at their length and not
  // at their effect.
  R::ForceNextToPlay force;
  R::Loop loop;
  R::TransitionTime time;
  S::SetSwitchGroup group;
  S::SetFadeInTime fade;
  VxUInt32 ids[1] = {1};
  LC::SetLayers layers;
  layers.m_param1.m_pItems = ids;
  layers.m_param1.m_uCount = 1;
  VxRTPCGraphPoint points[2] = {{0.0f, 0.0f, 4}, {1.0f, 1.0f, 4}};
  L::SetChildAssoc assoc;
  assoc.m_childID = 0;
  assoc.m_curve.m_pItems = points;
  assoc.m_curve.m_uCount = 2;
  L::SetCrossfadingRTPC cross;
  // A record is paired with the proxy that knows its method. Sent to another kind, it could be
  // refused for its method, and the cuts would prove nothing.
  const struct {
    VxUInt32 type;
    Bytes record;
  } records[] = {
      {ObjectType_RanSeqContainer, BytesOf(playlist)}, {ObjectType_RanSeqContainer, BytesOf(force)},
      {ObjectType_RanSeqContainer, BytesOf(loop)},     {ObjectType_RanSeqContainer, BytesOf(time)},
      {ObjectType_SwitchContainer, BytesOf(group)},    {ObjectType_SwitchContainer, BytesOf(fade)},
      {ObjectType_LayerContainer, BytesOf(layers)},    {ObjectType_Layer, BytesOf(assoc)},
      {ObjectType_Layer, BytesOf(cross)},
  };
  VxUniqueID id = kCntrID;
  for (const auto& r : records) {
    // The tool ID stays the same from round to round and is freed by the release at the end of
    // each; the node ID moves on, so no round meets the node of an earlier one.
    CreateProxy(r.type, ++id);
    for (size_t cut = 1; cut < r.record.size(); ++cut) {
      SCOPED_TRACE(std::to_string(r.type) + ": " + std::to_string(cut) + " of " + std::to_string(r.record.size()));
      // Copied out to its own buffer, so that reading beyond the cut cannot quietly find the
      // missing bytes.
      const Bytes part(r.record.begin(), r.record.begin() + cut);
      EXPECT_FALSE(Run(part).bAccepted);
    }
    AssertRecorder asserts;  // a child 0 is refused by the layer
    // Accepted means that the record could be read. What the object then makes of the values is a
    // separate matter, as the child 0 shows.
    EXPECT_TRUE(Run(r.record).bAccepted);
    ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID)).Get()).bAccepted);
  }
}

}  // namespace

// A proxy asked for a node that the index holds as another class (the tool's type and a bank's
// object disagree) is not made: the node stays as it is, the tool's records to that proxy are
// refused as records to a proxy the store does not hold, and an error names the node. Before, the
// proxy took the node as its own class and wrote another class's fields into it.
TEST_F(ContainerProxy, AProxyOfAnotherClassThanTheIndexedNodeIsNotMade) {
  const struct {
    VxUInt32 made, asked;
    VxUInt32 category;  // of the node the first proxy made
  } cases[] = {{ObjectType_Sound, ObjectType_SwitchContainer, VxNodeCategory_Sound},
               {ObjectType_RanSeqContainer, ObjectType_SwitchContainer, VxNodeCategory_RanSeqCntr},
               {ObjectType_SwitchContainer, ObjectType_LayerContainer, VxNodeCategory_SwitchCntr},
               {ObjectType_LayerContainer, ObjectType_RanSeqContainer, VxNodeCategory_LayerCntr},
               {ObjectType_ActorMixer, ObjectType_Sound, VxNodeCategory_ActorMixer}};
  VxUniqueID id = 4600;
  VxUInt32 toolID = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    ++id;
    // Two tool IDs per case, toolID for the proxy that makes the node and toolID + 1 for the one
    // that must not be made: 62 and 63 for node 4601, then 64 and 65 for 4602. Nothing is released
    // between cases, so the numbers must not repeat.
    toolID += 2;
    CreateProxy(c.made, id, toolID);
    // Looked up by the common base class, since the class of the node differs from case to case.
    CVxParameterNodeBase* pNode = Indexed<CVxParameterNodeBase>(g_pIndex->GetAudioNode(), id);
    ASSERT_NE(nullptr, pNode);
    ASSERT_EQ(c.category, pNode->NodeCategory());
    // Has to exist before the second proxy is asked for, or the error would go by unrecorded.
    LocalOutputCapture log;
    CreateProxy(c.asked, id, toolID + 1);
    // Delivers the pending notifications now, so that the error is among the captured outputs when
    // they are searched.
    if (VxMonitor* pMonitor = VxMonitor::Get()) pMonitor->DispatchNotification();
    bool bNamed = false;
    // Other messages may be captured too, so one match is enough. The node's ID is part of the
    // text searched for, which ties the error to this case.
    for (const LocalOutput& o : log.Outputs())
      bNamed = bNamed || o.message.find("node " + std::to_string(id) + " is of category") != std::string::npos;
    EXPECT_TRUE(bNamed) << "an error names the node";
    ParameterableProxyCommandData::SetValue value;
    value.m_propID = 0;
    value.m_value = -6.0f;
    // The same value goes to both proxies, refused here and accepted below, so the refusal comes
    // from the missing proxy and not from the record.
    EXPECT_FALSE(Run(RecordBytes(toolID + 1, value)).bAccepted) << "no proxy holds the tool's ID";
    // The same address and, below, the same category: the node was neither replaced nor turned
    // into the class asked for.
    EXPECT_EQ(pNode, Indexed<CVxParameterNodeBase>(g_pIndex->GetAudioNode(), id));
    EXPECT_EQ(c.category, pNode->NodeCategory());
    EXPECT_TRUE(Run(RecordBytes(toolID, value)).bAccepted) << "the first proxy still edits its node";
  }
}
