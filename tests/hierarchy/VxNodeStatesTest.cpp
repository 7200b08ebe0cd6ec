// State changes on a node read from a bank: each state property fades, tick by tick, to the new
// state's value or back to its base (1 for multiplicative properties), booleans jump, a change
// in the middle of a fade redirects it, and with state use off nothing reaches the targets.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "events/VxAction.h"
#include "events/VxURenderer.h"
#include "gamesync/VxParamTarget.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/TestNode.h"
#include "lower/VxLEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbNodeWriter.h"

using namespace vxtest;
using namespace vxbank;

namespace {

class LastValues : public CVxParamTarget {
 public:
  LastValues() : CVxParamTarget(VxRTPCKey()) {}
  ~LastValues() override { UnregisterAllParamTarget(); }
  VxParamBitArray GetTargetedParamsSet() override { return VxParamBitArray(~(VxUInt64)0); }
  void UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_target, VxUInt32, VxReal32 in_fValue, VxReal32 in_fDelta) override {
    EXPECT_EQ(VxParamUpdateSrcType_State, io_src.eSrcType);
    last[in_target] = in_fValue;
    deltas[in_target] += in_fDelta;
    ++pushes[in_target];
  }
  void NotifyParamsChanged(bool, const VxParamBitArray& in_mask) override {
    ++rereads;
    lastMask = in_mask;
  }
  std::map<VxUInt32, VxReal32> last, deltas;
  std::map<VxUInt32, int> pushes;
  int rereads = 0;
  VxParamBitArray lastMask;
};

constexpr VxUInt32 kGroup = 61, kLoud = 100, kQuiet = 200;

class NodeStates : public ::testing::Test {
 protected:
  void SetUp() override {
    m_uSavedMs = VxAudioLibSettings::g_msPerBufferTick;
    VxAudioLibSettings::g_msPerBufferTick = 20;
    g_pTransitionManager = &m_tm;
    ASSERT_EQ(VX_Success, m_states.Init());
    g_pStateMgr = &m_states;
    ASSERT_EQ(VX_Success, m_states.AddStateGroup(kGroup));
    ASSERT_EQ(VX_Success, m_states.SetdefaultTransitionTime(kGroup, 200));  // ten ticks
    NodeBaseRecipe s;
    s.states.props = {{VxPropID_Pitch, 0, false}, {VxPropID_MakeUpGain, 3, false}, {VxPropID_BypassAllFX, 4, false}};
    StateGroupRecipe g;
    g.groupID = kGroup;
    g.states = {{kLoud, {{VxPropID_Pitch, 100.0f}, {VxPropID_MakeUpGain, 0.5f}, {VxPropID_BypassAllFX, 1.0f}}}, {kQuiet, {}}};
    s.states.groups = {g};
    const Bytes b = NodeBase(s);
    VX::VxBankCursor c(b.data(), (VxUInt32)b.size());
    ASSERT_EQ(VX_Success, m_node.SetNodeBaseParams(c, false));
    m_tgt.RegisterParamTarget(&m_node);
  }
  void TearDown() override {
    m_tgt.UnregisterAllParamTarget();
    m_node.FlushStateData();
    CVxURenderer::GarbageCollectActiveNodes();  // a fade's node was listed as active
    m_tm.Term();
    m_states.Term();
    g_pStateMgr = nullptr;
    g_pTransitionManager = nullptr;
    VxAudioLibSettings::g_msPerBufferTick = m_uSavedMs;
    CVxParamTarget::TermTargets();
  }
  void Tick(VxUInt32 n) {
    for (VxUInt32 i = 0; i < n; ++i) m_tm.ProcessTransitionsList(++m_uTick);
  }
  ScopedMemoryMgr m_mem;
  CVxTransitionManager m_tm;
  CVxStateMgr m_states;
  TestNode m_node{5};
  LastValues m_tgt;
  VxUInt32 m_uTick = 0;
  VxUInt32 m_uSavedMs = 0;
};

}  // namespace

TEST_F(NodeStates, PropertiesFadeToTheStateAndBack) {
  m_states.SetStateInternal(kGroup, kLoud, false, false);
  // The boolean jumps at once; the others have not moved yet.
  EXPECT_EQ(1.0f, m_tgt.last[VxPropID_BypassAllFX]);
  EXPECT_EQ(0u, m_tgt.last.count(VxPropID_Pitch));
  Tick(5);
  ASSERT_EQ(1u, m_tgt.last.count(VxPropID_Pitch));
  EXPECT_NEAR(50.0f, m_tgt.last[VxPropID_Pitch], 10.0f);
  EXPECT_NEAR(0.75f, m_tgt.last[VxPropID_MakeUpGain], 0.1f);
  Tick(10);
  EXPECT_EQ(100.0f, m_tgt.last[VxPropID_Pitch]);
  EXPECT_EQ(0.5f, m_tgt.last[VxPropID_MakeUpGain]);
  EXPECT_FLOAT_EQ(100.0f, m_tgt.deltas[VxPropID_Pitch]);  // the steps add up to the change
  EXPECT_EQ(100.0f, m_node.GetStateParamValue(VxPropID_Pitch, false));
  // To a state without values: back to 0, the multiplicative one to 1.
  m_states.SetStateInternal(kGroup, kQuiet, false, false);
  EXPECT_EQ(0.0f, m_tgt.last[VxPropID_BypassAllFX]);
  Tick(15);
  EXPECT_EQ(0.0f, m_tgt.last[VxPropID_Pitch]);
  EXPECT_EQ(1.0f, m_tgt.last[VxPropID_MakeUpGain]);
  EXPECT_EQ(1.0f, m_node.GetStateParamValue(VxPropID_MakeUpGain, true));
}

TEST_F(NodeStates, AChangeInTheMiddleRedirectsTheFade) {
  m_states.SetStateInternal(kGroup, kLoud, false, false);
  Tick(5);
  const VxReal32 fReached = m_tgt.last[VxPropID_Pitch];
  ASSERT_GT(fReached, 20.0f);
  ASSERT_LT(fReached, 80.0f);
  m_states.SetStateInternal(kGroup, kQuiet, false, false);
  Tick(1);
  EXPECT_LT(m_tgt.last[VxPropID_Pitch], fReached);  // turned back from where it was
  Tick(15);
  EXPECT_EQ(0.0f, m_tgt.last[VxPropID_Pitch]);
  VxUInt16 uFades = 0, uStates = 0;
  m_tm.GetTransitionsUsage(uFades, uStates);
  EXPECT_EQ(0u, uStates);
}

TEST_F(NodeStates, WithStateUseOffNothingIsPushed) {
  m_node.UseState(false);
  m_tgt.pushes.clear();
  m_states.SetStateInternal(kGroup, kLoud, true, false);  // skip transition: jumps
  Tick(3);
  EXPECT_TRUE(m_tgt.pushes.empty());
  EXPECT_EQ(0.0f, m_node.GetStateParamValue(VxPropID_Pitch, false));
  m_node.UseState(true);
  EXPECT_EQ(100.0f, m_node.GetStateParamValue(VxPropID_Pitch, false));
}

TEST_F(NodeStates, StateUseMakesTheTargetsReadTheStatePropertiesAgain) {
  m_tgt.rereads = 0;
  m_node.UseState(false);
  EXPECT_EQ(1, m_tgt.rereads);
  EXPECT_FALSE(m_node.HasState(VxPropID_Pitch));  // ignored while off
  m_node.UseState(true);
  EXPECT_EQ(2, m_tgt.rereads);
  EXPECT_TRUE(m_tgt.lastMask.IsSet(VxPropID_Pitch));
  EXPECT_TRUE(m_tgt.lastMask.IsSet(VxPropID_MakeUpGain));
  EXPECT_TRUE(m_tgt.lastMask.IsSet(VxPropID_BypassAllFX));
  EXPECT_FALSE(m_tgt.lastMask.IsSet(VxPropID_Volume));
  EXPECT_TRUE(m_node.HasState(VxPropID_Pitch));
  EXPECT_FALSE(m_node.HasState(VxPropID_Volume));
  // State properties without any group followed: no state drives them.
  m_node.RemoveStateGroup(kGroup);
  EXPECT_TRUE(m_node.IsStateProperty(VxPropID_Pitch));
  EXPECT_FALSE(m_node.HasState(VxPropID_Pitch));
}

TEST_F(NodeStates, PauseAndResumeActionsHoldTheStateFades) {
  m_states.SetStateInternal(kGroup, kLoud, false, false);
  Tick(3);
  const VxReal32 f = m_tgt.last[VxPropID_Pitch];
  ASSERT_GT(f, 0.0f);
  // For every game object, asking for state transitions: every state fade holds.
  ActionParams pause;
  pause.eType = 1;
  pause.bApplyToStateTransitions = true;
  CVxURenderer::ProcessCommandAnyNode(pause);
  Tick(20);
  EXPECT_EQ(f, m_tgt.last[VxPropID_Pitch]);
  // A resume whose exceptions spare another object releases this node's fades.
  VxActionExceptionList except;
  ASSERT_NE(nullptr, except.AddLast(VexloObjectIDext{999, false}));
  ActionParamsExcept resume;
  resume.eType = 2;
  resume.bApplyToStateTransitions = true;
  resume.pExceptionList = &except;
  CVxURenderer::ProcessCommandAnyNodeExcept(resume);
  Tick(1);
  const VxReal32 f2 = m_tgt.last[VxPropID_Pitch];
  EXPECT_GT(f2, f);
  // Without the flag a pause leaves the fades alone.
  pause.bApplyToStateTransitions = false;
  CVxURenderer::ProcessCommandAnyNode(pause);
  Tick(1);
  EXPECT_GT(m_tgt.last[VxPropID_Pitch], f2);
  // An exception naming the node spares its fades.
  except.RemoveAll();
  ASSERT_NE(nullptr, except.AddLast(VexloObjectIDext{5, false}));
  ActionParamsExcept pauseExcept;
  pauseExcept.eType = 1;
  pauseExcept.bApplyToStateTransitions = true;
  pauseExcept.pExceptionList = &except;
  const VxReal32 f3 = m_tgt.last[VxPropID_Pitch];
  CVxURenderer::ProcessCommandAnyNodeExcept(pauseExcept);
  Tick(1);
  EXPECT_GT(m_tgt.last[VxPropID_Pitch], f3);
  except.Term();
}
