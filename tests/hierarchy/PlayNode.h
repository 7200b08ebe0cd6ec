// Test fixtures for playable nodes: a playable node of any category whose storage belongs to the
// test (it counts its plays), a parameter target that records every push, and a fixture with
// the game-sync manager, the transition manager and the state manager running.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "bus/VxBus.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxParamTarget.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/VxParameterNode.h"
#include "lower/VxLEngine.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {

class PlayNode : public CVxParameterNode {
 public:
  explicit PlayNode(VxUniqueID in_id = 0, VxNodeCategory in_eCat = VxNodeCategory_Sound)
      : CVxParameterNode(in_id), m_eCat(in_eCat) {
    Init();
  }
  ~PlayNode() override {}
  VxUInt32 NodeCategory() const override { return m_eCat; }
  void ExecuteAction(ActionParams&) override {}
  VXRESULT PlayInternal(VxPBIParams& io_params) override {
    plays.push_back(io_params.uFrameOffset);
    return VX_Success;
  }
  void MuteNotification(VxReal32 in_f, const VxMutedMapItem&, bool) override { muteTold.push_back(in_f); }
  void MuteNotification(VxReal32 in_f, CVxRegisteredObj*, const VxMutedMapItem&, bool) override { muteTold.push_back(in_f); }
  void SetVolume(VxReal32 f) { Props().SetVxProp(VxPropID_Volume, VxPropValue(f)); }
  std::vector<VxUInt32> plays;
  std::vector<VxReal32> muteTold;

 protected:
  void DestroyIndexable() override {}

 private:
  VxNodeCategory m_eCat;
};

struct Push {
  VxUInt32 prop;
  VxReal32 value, delta;
  VxUInt8 srcType;
  VxUniqueID nodeID;
};

class RecordingTarget : public CVxParamTarget {
 public:
  explicit RecordingTarget(const VxRTPCKey& in_key = VxRTPCKey(), VxParamBitArray in_set = VxParamBitArray::All())
      : CVxParamTarget(in_key), m_set(in_set) {}
  ~RecordingTarget() override {
    UnregisterAllParamTarget();
    RemoveAllRtpcCurveRefs();
  }
  VxParamBitArray GetTargetedParamsSet() override { return m_set; }
  void UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_target, VxUInt32, VxReal32 in_fValue, VxReal32 in_fDelta) override {
    pushes.push_back({in_target, in_fValue, in_fDelta, (VxUInt8)io_src.eSrcType, io_src.nodeID});
  }
  std::vector<Push> pushes;

 private:
  VxParamBitArray m_set;
};

inline VxRtpcCurveParams CurveOn(VxUInt32 in_curveID, VxUInt32 in_paramID, VxUInt32 in_syncID,
                                 VxUInt8 in_syncType = VxGameSyncType_GameParameter) {
  VxRtpcCurveParams p;
  p.syncType = in_syncType;
  p.syncID = in_syncID;
  p.paramID = in_paramID;
  p.curveID = in_curveID;
  p.numPoints = 2;
  return p;
}
// y = -x over 0..10.
inline const VxRTPCGraphPoint* MinusX() {
  static const VxRTPCGraphPoint pts[] = {{0.0f, 0.0f, VxCurveInterpolation_Linear}, {10.0f, -10.0f, VxCurveInterpolation_Linear}};
  return pts;
}
// y = x over 0..100.
inline const VxRTPCGraphPoint* Identity() {
  static const VxRTPCGraphPoint pts[] = {{0.0f, 0.0f, VxCurveInterpolation_Linear}, {100.0f, 100.0f, VxCurveInterpolation_Linear}};
  return pts;
}

class HierarchyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_uSavedMs = VxAudioLibSettings::g_msPerBufferTick;
    VxAudioLibSettings::g_msPerBufferTick = 20;
    ASSERT_EQ(VX_Success, m_gs.Init());
    g_pGameSyncMgr = &m_gs;
    g_pTransitionManager = &m_tm;
    ASSERT_EQ(VX_Success, m_states.Init());
    g_pStateMgr = &m_states;
  }
  void TearDown() override {
    m_tm.Term();
    m_states.Term();
    m_gs.Term();
    g_pStateMgr = nullptr;
    g_pGameSyncMgr = nullptr;
    g_pTransitionManager = nullptr;
    VxAudioLibSettings::g_msPerBufferTick = m_uSavedMs;
    CVxParamTarget::TermTargets();
  }
  void SetParam(VxUInt32 in_id, VxReal32 in_f, CVxRegisteredObj* in_pObj = nullptr) {
    ASSERT_EQ(VX_Success, m_gs.SetGameParameterValue(in_id, VxRTPCKey(in_pObj), in_f, nullptr, VxValueMeaning_Absolute, false));
  }
  void Tick(VxUInt32 n) {
    for (VxUInt32 i = 0; i < n; ++i) m_tm.ProcessTransitionsList(++m_uTick);
  }
  // A voice's walk from the node: default properties, decided flags cleared.
  static VxSoundParams Walk(CVxParameterNodeBase& in_node, const VxRTPCKey& in_key, VxMutedMap& io_muted,
                            CVxParameterNodeBase* in_pStop = nullptr, VxModulatorToTriggerArray* io_pMods = nullptr,
                            VxPBIModValues* io_pRanges = nullptr) {
    VxSoundParams p;
    p.wanted.EnableDefaultProps();
    p.ResetServicedFlags();
    EXPECT_EQ(VX_Success, in_node.GetAudioParameters(p, io_muted, in_key, io_pRanges, io_pMods, true, in_pStop, nullptr));
    return p;
  }
  static VxSoundParams Walk(CVxParameterNodeBase& in_node, const VxRTPCKey& in_key = VxRTPCKey()) {
    VxMutedMap m;
    return Walk(in_node, in_key, m);
  }

  // Counting hooks (nothing fails unless a test plans it): tests can tell whether a path allocates.
  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
  CVxGameSyncMgr m_gs;
  CVxTransitionManager m_tm;
  CVxStateMgr m_states;
  VxUInt32 m_uTick = 0;
  VxUInt32 m_uSavedMs = 0;
};

// A bus made through its factory, released at the end of the scope.
struct BusRef {
  explicit BusRef(VxUniqueID in_id) : p(CVxBus::Create(in_id)) {}
  ~BusRef() {
    if (p) p->Release();
  }
  CVxBus* operator->() const { return p; }
  CVxBus* p;
};

}  // namespace vxtest
