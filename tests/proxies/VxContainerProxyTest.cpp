// The container and layer proxies over whole messages: a random/sequence container a proxy
// makes starts in sequence mode; its playlist arrives as a section refused when shorter than its
// count says; the next-to-play query answers two bytes only for a registered game object; the
// transition time's integers arrive as floats; a switch group is a state group only for type 1;
// a layer takes its own methods and refuses node methods; every record cut anywhere is refused.
#include <gtest/gtest.h>

#include <string>

#include "containers/VxLayer.h"
#include "containers/VxLayerCntr.h"
#include "containers/VxPlayList.h"
#include "containers/VxRanSeqCntr.h"
#include "containers/VxSwitchCntr.h"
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

constexpr VxUInt32 kToolID = 44;
constexpr VxUniqueID kCntrID = 4400;

template <class R>
Bytes BytesOf(R&& in_rec) {
  return RecordBytes(kToolID, in_rec);
}
// A playlist section of the children, each with weight 50000.
std::vector<VxUInt8> Playlist(std::initializer_list<VxUInt32> in_children) {
  std::vector<VxUInt8> out = {(VxUInt8)in_children.size(), 0};
  for (VxUInt32 id : in_children)
    for (VxUInt32 v : {id, 50000u})
      for (int b = 0; b < 4; ++b) out.push_back((VxUInt8)(v >> (8 * b)));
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
  for (VxUInt32 uLen : {(VxUInt32)three.size() - 1, 2u + 8u, 1u, 0u}) {
    SCOPED_TRACE(uLen);
    ASSERT_TRUE(SendPlaylist(three, uLen).bAccepted);
    EXPECT_EQ((std::vector<VxUniqueID>{4501, 4502}), Items());
  }
  // The same playlist again leaves it as it is; a longer section than needed is taken.
  const CVxPlayList* pBefore = RanSeq()->PlayList();
  ASSERT_TRUE(SendPlaylist(two, (VxUInt32)two.size()).bAccepted);
  EXPECT_EQ(pBefore, RanSeq()->PlayList());
  std::vector<VxUInt8> padded = three;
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
  R::NextToPlay unknown;
  unknown.m_param1 = 78;
  Executed e = Run(BytesOf(known));
  ASSERT_TRUE(e.bAccepted);
  EXPECT_EQ((Bytes{0, 0}), e.reply);
  e = Run(BytesOf(unknown));
  ASSERT_TRUE(e.bAccepted);
  EXPECT_TRUE(e.reply.empty());
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterGameObj(77));
  EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
}

TEST_F(ContainerProxy, TheRandomSequenceSettingsArriveInTheirForms) {
  CreateProxy(ObjectType_RanSeqContainer);
  const struct {
    VxInt32 base, min, max;
  } times[] = {{-5, 0, 7}, {0, -5, 7}, {7, 7, -5}};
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
  mode.m_param1 = CVxRanSeqCntr::ContainerMode_Random;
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
  ASSERT_TRUE(Run(Concat({BytesOf(def), BytesOf(cont)})).bAccepted);
  EXPECT_EQ(31u, pCntr->DefaultSwitch());
  EXPECT_TRUE(pCntr->IsContinuousValidation());
}

TEST_F(ContainerProxy, ALayerTakesItsOwnMethodsAndTheContainerItsLayers) {
  CreateProxy(ObjectType_Layer, 4600);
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
    ParameterableProxyCommandData::U32Value<68> node;
    EXPECT_FALSE(Run(BytesOf(node)).bAccepted);
    EXPECT_EQ(0u, asserts.Count()) << "the tool's bytes are input: refused, never asserted";
  }
  ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID)).Get()).bAccepted);
  CreateProxy(ObjectType_Layer, 4600, kToolID + 1);  // the layer kept while the container takes it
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
  LC::SetLayers none;
  ASSERT_TRUE(Run(BytesOf(none)).bAccepted);
  EXPECT_EQ(0u, pCntr->NumLayers());
}

TEST_F(ContainerProxy, EveryRecordCutAnywhereIsRefusedWithoutAReadPastIt) {
  const std::vector<VxUInt8> blob = Playlist({1});
  R::SetPlaylist playlist;
  playlist.m_param1.m_pItems = const_cast<VxUInt8*>(blob.data());
  playlist.m_param1.m_uCount = (VxUInt32)blob.size();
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
    CreateProxy(r.type, ++id);
    for (size_t cut = 1; cut < r.record.size(); ++cut) {
      SCOPED_TRACE(std::to_string(r.type) + ": " + std::to_string(cut) + " of " + std::to_string(r.record.size()));
      const Bytes part(r.record.begin(), r.record.begin() + cut);
      EXPECT_FALSE(Run(part).bAccepted);
    }
    AssertRecorder asserts;  // a child 0 is refused by the layer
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
    toolID += 2;
    CreateProxy(c.made, id, toolID);
    CVxParameterNodeBase* pNode = Indexed<CVxParameterNodeBase>(g_pIndex->GetAudioNode(), id);
    ASSERT_NE(nullptr, pNode);
    ASSERT_EQ(c.category, pNode->NodeCategory());
    LocalOutputCapture log;
    CreateProxy(c.asked, id, toolID + 1);
    if (VxMonitor* pMonitor = VxMonitor::Get()) pMonitor->DispatchNotification();
    bool bNamed = false;
    for (const LocalOutput& o : log.Outputs())
      bNamed = bNamed || o.message.find("node " + std::to_string(id) + " is of category") != std::string::npos;
    EXPECT_TRUE(bNamed) << "an error names the node";
    ParameterableProxyCommandData::SetValue value;
    value.m_propID = 0;
    value.m_value = -6.0f;
    EXPECT_FALSE(Run(RecordBytes(toolID + 1, value)).bAccepted) << "no proxy holds the tool's ID";
    EXPECT_EQ(pNode, Indexed<CVxParameterNodeBase>(g_pIndex->GetAudioNode(), id));
    EXPECT_EQ(c.category, pNode->NodeCategory());
    EXPECT_TRUE(Run(RecordBytes(toolID, value)).bAccepted) << "the first proxy still edits its node";
  }
}
