// What the command records reach, for the tests of the calls that write them and of their
// dispatch: a node that records every request (seeks with their fields) and the upper renderer's
// broadcasts, an event whose one Play action targets such a node, and an offline engine with game
// objects 42 and 43 registered.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "OfflineEngineTest.h"
#include "events/VxEvent.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioLibIndex.h"

namespace vxtest {

// A node that records what reaches it: requests (with the seek fields of kind 4), and answers
// SetFX with a chosen result.
class RecordingNode : public CVxParameterNodeBase {
 public:
  struct Request {
    VxUInt32 kind;
    CVxRegisteredObj* pGameObj;
    VxPlayingID playingID;
    VxInt32 seekMs;
    VxReal32 seekPercent;
    bool isPercent, snap;
  };
  static RecordingNode* Create(VxUniqueID in_id, VxUInt32 in_eCategory = VxNodeCategory_Sound) {
    return VxNew(VxMemID_Structure, RecordingNode(in_id, in_eCategory));
  }
  VxUInt32 NodeCategory() const override { return m_eCategory; }
  void ExecuteAction(ActionParams& in_rParams) override {
    Request r{in_rParams.eType, in_rParams.pGameObj, in_rParams.playingID, 0, 0.0f, false, false};
    if (in_rParams.eType == 4) {
      const SeekActionParams& s = static_cast<const SeekActionParams&>(in_rParams);
      r.seekMs = s.iSeekTime;
      r.seekPercent = s.fSeekPercent;
      r.isPercent = s.bIsSeekRelativeToDuration;
      r.snap = s.bSnapToMarker;
    }
    m_requests.push_back(r);
  }
  // The upper renderer's broadcasts to active nodes, apart from the requests of the node tree.
  void ExecuteActionNoPropagate(ActionParams& in_rParams) override {
    m_broadcasts.push_back(Broadcast{in_rParams.eType, in_rParams.pGameObj, in_rParams.bIsMasterCall});
  }
  struct Broadcast {
    VxUInt32 kind;
    CVxRegisteredObj* pGameObj;
    bool master;
  };
  std::vector<Broadcast> m_broadcasts;
  VXRESULT SetFX(VxUInt32 in_uSlot, VxUniqueID in_fxID, bool in_bShareSet, VxUInt32 in_eMode) override {
    if (m_eFXResult != VX_Success) return m_eFXResult;
    return CVxParameterNodeBase::SetFX(in_uSlot, in_fxID, in_bShareSet, in_eMode);
  }
  std::vector<Request> m_requests;
  VXRESULT m_eFXResult = VX_Success;

 private:
  RecordingNode(VxUniqueID in_id, VxUInt32 in_eCategory) : CVxParameterNodeBase(in_id), m_eCategory(in_eCategory) {}
  void DestroyIndexable() override {
    this->~RecordingNode();
    VxFree(VxMemID_Structure, this);
  }
  VxUInt32 m_eCategory;
};

class CommandTargetTest : public OfflineEngineTest {
 protected:
  void SetUp() override {
    OfflineEngineTest::SetUp();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(43));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  void Drain() { ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio()); }
  RecordingNode* AddNode(VxUniqueID in_id, VxUInt32 in_eCategory = VxNodeCategory_Sound) {
    RecordingNode* p = RecordingNode::Create(in_id, in_eCategory);
    Add(in_eCategory == VxNodeCategory_Bus ? g_pIndex->GetBusses() : g_pIndex->GetAudioNode(), p);
    return p;
  }
  // An event whose one Play action targets the node.
  CVxEvent* AddPlayEvent(VxUniqueID in_eventID, VxUniqueID in_actionID, VxUniqueID in_nodeID) {
    CVxEvent* pEvent = CVxEvent::Create(in_eventID);
    Add(g_pIndex->GetEvents(), pEvent);
    RecordingAction* pAction = RecordingAction::Create(in_actionID, VxActionType_Play);
    pAction->SetElementID(VexloObjectIDext{in_nodeID, false});
    Add(g_pIndex->GetActions(), pAction);
    EXPECT_EQ(VX_Success, pEvent->Add(in_actionID));
    return pEvent;
  }
  CVxRegisteredObj* Obj(VxGameObjectID in_id) { return g_pRegistryMgr->GetObj(in_id); }
};

}  // namespace vxtest
