// Test builders for event execution: actions that record when and how they ran, events built from
// a list of (type, delay in samples) with their actions in the object index, simple nodes for
// the node filters, and a world that stands up the index, the playing manager and the pending
// lists with a known frame size, whose buffer tick the test advances frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "events/VxEvent.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"
#include "support/ScopedMemoryMgr.h"
#include "support/IndexTestSupport.h"

namespace vxtest {

// One execution seen by a RecordingAction.
struct Execution {
  VxUniqueID actionID;
  VxUInt32 tick;
  VxUInt32 frameOffset;
  VxPlayingID playingID;
  VxGameObjectID gameObj;
};

inline std::vector<Execution>& Executions() {
  static std::vector<Execution> s_log;
  return s_log;
}

// An action of any type that records its executions (with the tick of the pending lists).
class RecordingAction : public CVxAction {
 public:
  static RecordingAction* Create(VxUniqueID in_id, VxUInt16 in_eType) {
    return VxNew(VxMemID_Event, RecordingAction(in_id, in_eType));
  }
  VXRESULT Execute(VxPendingAction* in_pEntry) override {
    Executions().push_back(Execution{ID(), g_pPendingActionMgr->GetBufferTick(), in_pEntry->LaunchFrameOffset,
                                     in_pEntry->UserParam.PlayingID(), in_pEntry->GameObjID()});
    if (m_pfnOnExecute) m_pfnOnExecute(in_pEntry);
    return VX_Success;
  }
  void (*m_pfnOnExecute)(VxPendingAction*) = nullptr;

 private:
  RecordingAction(VxUniqueID in_id, VxUInt16 in_eType) : CVxAction(in_eType, in_id) {}
};

// A node of the actor-mixer or bus tree that counts the requests it receives.
class TestNode : public CVxParameterNodeBase {
 public:
  static TestNode* Create(VxUniqueID in_id, VxUInt32 in_eCategory) {
    return VxNew(VxMemID_Structure, TestNode(in_id, in_eCategory));
  }
  VxUInt32 NodeCategory() const override { return m_eCategory; }
  void ExecuteAction(ActionParams& in_rParams) override { m_requests.push_back(in_rParams.eType); }
  std::vector<VxUInt32> m_requests;

 private:
  TestNode(VxUniqueID in_id, VxUInt32 in_eCategory) : CVxParameterNodeBase(in_id), m_eCategory(in_eCategory) {}
  void DestroyIndexable() override { VxDelete(VxMemID_Structure, this); }
  VxUInt32 m_eCategory;
};

struct ActionRecipe {
  VxUniqueID id;
  VxUInt16 type;
  VxUInt32 delaySamples;
  VxUniqueID target = 0;  // node, or played event
};

class EventWorld {
 public:
  static constexpr VxUInt32 kFrame = 1024;
  static constexpr VxUInt32 kRate = 48000;

  EventWorld() {
    m_uOldFrame = VxAudioLibSettings::g_uNumSamplesPerFrame;
    m_uOldRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    VxAudioLibSettings::g_uNumSamplesPerFrame = kFrame;
    VxAudioLibSettings::g_pipelineCoreFrequency = kRate;
    m_index = new CVxAudioLibIndex();
    EXPECT_TRUE(m_index->Init());
    g_pIndex = m_index;
    m_playing = new CVxPlayingMgr();
    g_pPlayingMgr = m_playing;
    EXPECT_EQ(VX_Success, m_pending.Init());
    g_pPendingActionMgr = &m_pending;
    Executions().clear();
  }
  ~EventWorld() {
    m_pending.Term();
    g_pPendingActionMgr = nullptr;
    for (CVxIndexable* p : m_owned) p->Release();
    m_owned.clear();
    m_index->Term();
    g_pIndex = nullptr;
    delete m_index;
    g_pPlayingMgr = nullptr;
    delete m_playing;
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uOldFrame;
    VxAudioLibSettings::g_pipelineCoreFrequency = m_uOldRate;
  }

  // An action in the index (the world keeps one reference). PlayEvent actions play their target.
  CVxAction* AddAction(const ActionRecipe& in_recipe) {
    CVxAction* pAction = in_recipe.type == VxActionType_PlayEvent
                             ? static_cast<CVxAction*>(CVxActionPlayEvent::Create(in_recipe.id))
                             : RecordingAction::Create(in_recipe.id, in_recipe.type);
    pAction->SetDelayTime(in_recipe.delaySamples);
    pAction->SetElementID(VexloObjectIDext{in_recipe.target, false});
    AddToIndex(m_index->GetActions(), pAction);
    return pAction;
  }
  // An event whose actions are created from the recipes, in order.
  CVxEvent* AddEvent(VxUniqueID in_id, const std::vector<ActionRecipe>& in_actions) {
    CVxEvent* pEvent = CVxEvent::Create(in_id);
    AddToIndex(m_index->GetEvents(), pEvent);
    for (const ActionRecipe& actionRecipe : in_actions) {
      AddAction(actionRecipe);
      EXPECT_EQ(VX_Success, pEvent->Add(actionRecipe.id));
    }
    return pEvent;
  }
  TestNode* AddNode(VxUniqueID in_id, VxUInt32 in_eCategory = VxNodeCategory_Sound, CVxParameterNodeBase* in_pParent = nullptr) {
    TestNode* pNode = TestNode::Create(in_id, in_eCategory);
    pNode->SetParent(in_pParent);
    AddToIndex(in_eCategory == VxNodeCategory_Bus ? m_index->GetBusses() : m_index->GetAudioNode(), pNode);
    return pNode;
  }

  // One rendered buffer: the due entries run at the current tick, then the tick advances.
  void RunFrame() {
    m_pending.ProcessPendingList();
    m_pending.SetBufferTick(m_pending.GetBufferTick() + 1);
  }
  void RunFrames(VxUInt32 in_n) {
    for (VxUInt32 i = 0; i < in_n; ++i) RunFrame();
  }

  CVxPendingActionMgr& Pending() { return m_pending; }
  CVxPlayingMgr& Playing() { return *m_playing; }

 private:
  void AddToIndex(CVxIndexBase& io_idx, CVxIndexable* in_pObj) {
    EXPECT_TRUE(vxtest::AddToIndex(io_idx, in_pObj));
    m_owned.push_back(in_pObj);
  }

  ScopedMemoryMgr m_mem;
  CVxAudioLibIndex* m_index = nullptr;
  CVxPlayingMgr* m_playing = nullptr;
  CVxPendingActionMgr m_pending;
  std::vector<CVxIndexable*> m_owned;
  VxUInt32 m_uOldFrame = 0;
  VxUInt32 m_uOldRate = 0;
};

}  // namespace vxtest
