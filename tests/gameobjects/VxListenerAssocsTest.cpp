// Listeners and the associations a game object has with them: the listener's data by ID (matrix,
// speaker offsets, the distance to its probe, the reset after a panning change), and the user and
// aux association sets of the connected-listeners component with the shared default set behind
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxListenerQuery.h"
#include "lower/VxVolumeThreshold.h"
#include "playback/VxBehavioralCtx.h"  // VxAuxSendValueEx
#include "support/RegistryScope.h"

using vxtest::RegistryScope;

namespace {

using SetOf = vxtest::ListenerSetOf;

std::vector<VxGameObjectID> Ids(const VxListenerSet& in_set) {
  return std::vector<VxGameObjectID>(in_set.Data(), in_set.Data() + in_set.Length());
}

struct Send {
  VxGameObjectID listener;
  VxUniqueID bus;
  VxReal32 gain;
  bool operator==(const Send& o) const { return listener == o.listener && bus == o.bus && gain == o.gain; }
};

std::vector<Send> Gains(const CVxConnectedListeners& in_c, VxReal32 in_fGain) {
  VxAuxSendArray out;
  in_c.GetAuxGains(out, in_fGain, 10.0f, 20.0f);
  std::vector<Send> v;
  for (VxUInt32 i = 0; i < out.Length(); ++i) {
    EXPECT_EQ(out[i].eConnectionType, 1u);  // game-defined
    EXPECT_EQ(out[i].fLPFValue, 10.0f);
    EXPECT_EQ(out[i].fHPFValue, 20.0f);
    v.push_back({out[i].listenerID, out[i].auxBusID, out[i].fControlValue});
  }
  out.Term();
  return v;
}

VxWorldTransform Facing(VxVector in_front, double in_x = 0) {
  VxWorldTransform t;
  t.Set(VxVector64{in_x, 0, 0}, in_front, VxVector{0, 1, 0});
  return t;
}

class ListenerAssocs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (VxGameObjectID id : {1, 2, 3, 4, 5, 6, 7}) ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, nullptr));
  }
  CVxConnectedListeners& Own(VxGameObjectID in_id) { return *s.reg.GetObj(in_id)->GetOrCreateConnectedListeners(); }
  const CVxConnectedListeners& Effective(VxGameObjectID in_id) { return *s.reg.GetObj(in_id)->GetComponentOrDefault(); }
  void SetAux(VxGameObjectID in_id, std::initializer_list<VxAuxSendValue> in_sends) {
    std::vector<VxAuxSendValue> v(in_sends);
    s.reg.SetGameObjectAuxSendValues(in_id, v.data(), (VxUInt32)v.size());
  }
  RegistryScope s;
};

}  // namespace

// ---- The listener's data ----

TEST_F(ListenerAssocs, ListenerDataByID) {
  CVxListener* pL = s.reg.GetObj(1)->GetOrCreateListener();
  ASSERT_NE(pL, nullptr);
  EXPECT_EQ(CVxListener::GetListenerMatrix(2), nullptr);  // registered, no listener
  EXPECT_EQ(CVxListener::GetListenerMatrix(99), nullptr);  // not registered
  struct Case {
    VxVector front;
    float rows[9];
  };
  const Case cases[] = {
      {{0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {{1, 0, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
      {{0, 0, -1}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
  };
  for (const Case& c : cases) {
    pL->SetTransform(Facing(c.front));
    const VxReal32* m = CVxListener::GetListenerMatrix(1);
    ASSERT_EQ(m, pL->GetMatrix());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], c.rows[i]) << i;
  }

  // The distance to the probe: none without one; from the listener to the probe's position.
  EXPECT_EQ(pL->GetDistanceProbeDistance(), 0.0f);
  VxChannelEmitter at = VxPositionStore::GetDefaultPosition();
  at.position.SetPosition(3, 4, 0);
  ASSERT_EQ(VX_Success, s.reg.SetPosition(2, &at, 1, 0, 1));
  ASSERT_EQ(VX_Success, s.reg.SetDistanceProbe(1, 2));
  EXPECT_FLOAT_EQ(pL->GetDistanceProbeDistance(), 5.0f);
  EXPECT_EQ(pL->GetDistanceProbe().X, 3.0);
  pL->SetTransform(Facing({0, 0, 1}, 3.0));
  EXPECT_FLOAT_EQ(pL->GetDistanceProbeDistance(), 4.0f);
  ASSERT_EQ(VX_Success, s.reg.SetDistanceProbe(1, VX_INVALID_GAME_OBJECT));
  EXPECT_EQ(pL->GetDistanceProbeDistance(), 0.0f);
  EXPECT_EQ(pL->GetDistanceProbe().X, 3.0);  // its own position
}

TEST_F(ListenerAssocs, SpeakerOffsetsKeepDecibelsAndLinearGains) {
  const VxReal32 db[] = {-6.0f, 0.0f};
  const VxChannelConfig stereo = VxChannelConfig::Standard(0x3);
  ASSERT_EQ(VX_Success, CVxListener::SetListenerSpatialization(3, false, stereo, db));
  const CVxListener* pL = CVxListener::GetListenerData(3);
  ASSERT_NE(pL, nullptr);  // made by the call
  // 10^(-6/20) and 1, through the engine's fast dB conversion (within 0.01 dB).
  EXPECT_NEAR(pL->VolumeOffsetsLinear()[0], 0.501187f, 1e-3f);
  EXPECT_NEAR(pL->VolumeOffsetsLinear()[1], 1.0f, 1e-3f);
  EXPECT_EQ(pL->GetUserDefinedSpeakerGainsDB()[0], -6.0f);
  EXPECT_EQ(pL->GetUserDefinedSpeakerGainsDB()[1], 0.0f);

  // No offsets: they go, the configuration stays.
  ASSERT_EQ(VX_Success, CVxListener::SetListenerSpatialization(3, true, VxChannelConfig(), nullptr));
  bool bSpat = false;
  const VxReal32* pOffsets = db;
  VxChannelConfig cfg;
  ASSERT_EQ(VX_Success, CVxListener::GetListenerSpatialization(3, bSpat, pOffsets, cfg));
  EXPECT_TRUE(bSpat);
  EXPECT_EQ(pOffsets, nullptr);
  EXPECT_EQ(cfg.uChannelMask, 0x3u);

  struct Bad {
    VxGameObjectID id;
    VxChannelConfig config;
    VXRESULT expected;
  };
  const Bad bad[] = {{99, stereo, VX_InvalidParameter}, {3, VxChannelConfig(), VX_UnsupportedChannelConfig}};
  for (const Bad& b : bad) EXPECT_EQ(CVxListener::SetListenerSpatialization(b.id, false, b.config, db), b.expected) << b.id;
  EXPECT_EQ(CVxListener::GetListenerSpatialization(4, bSpat, pOffsets, cfg), VX_InvalidParameter);
}

TEST_F(ListenerAssocs, ResetListenerDataMarksEveryListenerMoved) {
  for (VxGameObjectID id : {1, 2}) s.reg.GetObj(id)->GetOrCreateListener()->SetTransform(Facing({1, 0, 0}, (double)id));
  CVxListener::OnBeginFrame();
  ASSERT_EQ(CVxListener::NumMoved(), 0u);
  CVxListener::ResetListenerData();
  EXPECT_TRUE(CVxListener::IsDirty(1));
  EXPECT_TRUE(CVxListener::IsDirty(2));
  EXPECT_EQ(CVxListener::GetListenerData(2)->GetTransform().Position().X, 2.0);  // its own transform again
  EXPECT_EQ(CVxListener::GetListenerMatrix(2)[2], -1.0f);
}

// ---- User associations and the default ----

TEST_F(ListenerAssocs, AnObjectFollowsTheDefaultUntilItEditsItsOwnSet) {
  s.reg.UpdateDefaultListeners(SetOf({1, 2}), VxListenerOp_Set);
  EXPECT_EQ(Ids(Effective(3).GetListeners()), (std::vector<VxGameObjectID>{1, 2}));  // no component
  EXPECT_NE(CVxListener::GetListenerData(2), nullptr);  // a listener named becomes a listener

  s.reg.UpdateListeners(3, SetOf({5}), VxListenerOp_Add);
  EXPECT_EQ(Ids(Effective(3).GetListeners()), (std::vector<VxGameObjectID>{1, 2, 5}));
  EXPECT_TRUE(Own(3).OverrideUserDefault());
  // Later edits of the default no longer reach it, but reach objects that follow it.
  s.reg.UpdateDefaultListeners(SetOf({4}), VxListenerOp_Set);
  EXPECT_EQ(Ids(Effective(3).GetListeners()), (std::vector<VxGameObjectID>{1, 2, 5}));
  EXPECT_EQ(Ids(Effective(6).GetListeners()), (std::vector<VxGameObjectID>{4}));
  EXPECT_EQ(Ids(s.reg.GetObj(6)->GetListeners()), (std::vector<VxGameObjectID>{4}));

  // Removing a listener it does not have, on a component that never overrode: the default's
  // set is cloned and owned.
  s.reg.UpdateListeners(7, SetOf({9}), VxListenerOp_Remove);
  EXPECT_TRUE(Own(7).OverrideUserDefault());
  EXPECT_EQ(Ids(Effective(7).GetListeners()), (std::vector<VxGameObjectID>{4}));
  s.reg.UpdateDefaultListeners(SetOf({1}), VxListenerOp_Set);
  EXPECT_EQ(Ids(Effective(7).GetListeners()), (std::vector<VxGameObjectID>{4}));

  // Back to the default.
  s.reg.ResetListenersToDefault(3);
  EXPECT_FALSE(Own(3).OverrideUserDefault());
  EXPECT_EQ(Ids(Effective(3).GetListeners()), (std::vector<VxGameObjectID>{1}));
}

TEST_F(ListenerAssocs, UserGainsAndTheirNormalisation) {
  CVxConnectedListeners& c = Own(3);
  EXPECT_EQ(c.GetOutputGainNormalizationFactor(), 1.0f);  // nothing associated
  EXPECT_EQ(c.GetUserGain(1), 1.0f);
  s.reg.SetGameObjectOutputBusVolume(3, 1, 0.5f);
  s.reg.SetGameObjectOutputBusVolume(3, 2, 0.5f);
  EXPECT_EQ(Ids(c.GetListeners()), (std::vector<VxGameObjectID>{1, 2}));  // a gain is an association
  EXPECT_FLOAT_EQ(c.GetOutputGainNormalizationFactor(), 1.0f);
  // Aux sends toward other objects count, not those toward the object itself.
  SetAux(3, {{4, 7, 0.25f}, {3, 8, 2.0f}, {6, 8, 0.75f}});
  EXPECT_FLOAT_EQ(c.GetOutputGainNormalizationFactor(), 0.5f);
  // All ones: every user association.
  s.reg.SetGameObjectOutputBusVolume(3, VX_INVALID_GAME_OBJECT, 0.25f);
  EXPECT_EQ(c.GetUserGain(1), 0.25f);
  EXPECT_EQ(c.GetUserGain(2), 0.25f);
  EXPECT_EQ(c.GetUserGain(5), 1.0f);  // none toward 5
}

// ---- Aux associations ----

TEST_F(ListenerAssocs, SetListenersKeepsTheAuxSendsAndTheirListeners) {
  s.reg.UpdateListeners(3, SetOf({1, 2}), VxListenerOp_Set);
  SetAux(3, {{4, 7, 0.5f}});
  EXPECT_EQ(Ids(Effective(3).GetListeners()), (std::vector<VxGameObjectID>{1, 2, 4}));
  s.reg.UpdateListeners(3, SetOf({}), VxListenerOp_Set);
  EXPECT_EQ(Ids(Effective(3).GetListeners()), (std::vector<VxGameObjectID>{4}));
  EXPECT_EQ(Effective(3).GetUserAssocs().Length(), 0u);
  EXPECT_EQ(Gains(Effective(3), 1.0f), (std::vector<Send>{{4, 7, 0.5f}}));
}

TEST_F(ListenerAssocs, AuxSendsAreStoredAndReturnedByTheirGains) {
  s.reg.UpdateListeners(3, SetOf({1, 2}), VxListenerOp_Set);
  struct Case {
    const char* what;
    std::vector<VxAuxSendValue> sends;
    VxReal32 gain;
    std::vector<Send> expected;
    std::vector<VxGameObjectID> listeners;
  };
  const VxReal32 kAtThreshold = VxAudioLibSettings::g_fVolumeThreshold;
  const Case cases[] = {
      {"toward all listeners: each user listener", {{VX_INVALID_GAME_OBJECT, 7, 0.5f}}, 1.0f,
       {{1, 7, 0.5f}, {2, 7, 0.5f}}, {1, 2}},
      {"control 0 and bus 0 not stored", {{4, 7, 0.0f}, {5, 0, 1.0f}, {6, 8, 0.5f}}, 1.0f, {{6, 8, 0.5f}}, {1, 2, 6}},
      {"at the threshold not returned", {{4, 7, 0.5f}}, 2.0f * kAtThreshold, {}, {1, 2, 4}},
      {"above it returned", {{4, 7, 0.5f}}, 4.0f * kAtThreshold, {{4, 7, 2.0f * kAtThreshold}}, {1, 2, 4}},
      {"two busses toward one listener", {{4, 7, 0.5f}, {4, 8, 0.25f}}, 1.0f, {{4, 7, 0.5f}, {4, 8, 0.25f}}, {1, 2, 4}},
  };
  for (const Case& c : cases) {
    s.reg.SetGameObjectAuxSendValues(3, c.sends.data(), (VxUInt32)c.sends.size());
    EXPECT_EQ(Gains(Effective(3), c.gain), c.expected) << c.what;
    EXPECT_EQ(Ids(Effective(3).GetListeners()), c.listeners) << c.what;
  }
  // Without user listeners the wildcard reaches nobody.
  SetAux(5, {{VX_INVALID_GAME_OBJECT, 7, 0.5f}});
  s.reg.UpdateListeners(5, SetOf({}), VxListenerOp_Set);
  EXPECT_TRUE(Gains(Effective(5), 1.0f).empty());
  EXPECT_EQ(Effective(5).GetListeners().Length(), 0u);
}

TEST(VxLstnrAssocs, SetGainsReportsWhatChanged) {
  vxtest::ScopedMemoryMgr mem;
  CVxLstnrAssocs a;
  const VxAuxSendValue two[] = {{4, 7, 0.5f}, {4, 8, 0.25f}};
  EXPECT_TRUE(a.SetGains(two, 2));
  EXPECT_FALSE(a.SetGains(two, 2));  // the same list: no change
  const VxAuxSendValue louder[] = {{4, 7, 1.0f}, {4, 8, 0.25f}};
  EXPECT_FALSE(a.SetGains(louder, 2));  // a gain only
  EXPECT_EQ(a.GetGain(CVxLstnrAssoc::Key(4, 7)), 1.0f);
  // One dropped: a change; the listener stays while another association names it.
  EXPECT_TRUE(a.SetGains(louder + 1, 1));
  EXPECT_EQ(Ids(a.GetListeners()), (std::vector<VxGameObjectID>{4}));
  // Replaced by a send toward another listener of the same count: the old one leaves.
  const VxAuxSendValue other[] = {{5, 8, 0.25f}};
  EXPECT_TRUE(a.SetGains(other, 1));
  EXPECT_EQ(Ids(a.GetListeners()), (std::vector<VxGameObjectID>{5}));
  EXPECT_EQ(a.Length(), 1u);
  // Removing by key keeps the listener until its last association goes.
  ASSERT_NE(a.Add(CVxLstnrAssoc::Key(5, 9)), nullptr);
  EXPECT_TRUE(a.Remove(CVxLstnrAssoc::Key(5, 8)));
  EXPECT_EQ(Ids(a.GetListeners()), (std::vector<VxGameObjectID>{5}));
  EXPECT_TRUE(a.Remove(CVxLstnrAssoc::Key(5, 9)));
  EXPECT_EQ(a.GetListeners().Length(), 0u);
  EXPECT_FALSE(a.Remove(CVxLstnrAssoc::Key(5, 9)));
}

// ---- The game's queries ----

TEST_F(ListenerAssocs, GetListenersFillsWhatFitsAndCountsThemAll) {
  s.reg.UpdateListeners(3, SetOf({1, 2}), VxListenerOp_Set);
  SetAux(3, {{4, 7, 0.5f}});
  struct Case {
    VxUInt32 capacity;
    bool array;
    VXRESULT expected;
    std::vector<VxGameObjectID> copied;
  };
  const Case cases[] = {
      {3, true, VX_Success, {1, 2, 4}},
      {5, true, VX_Success, {1, 2, 4}},
      {2, true, VX_Fail, {1, 2}},
      {0, true, VX_Fail, {}},
      {0, false, VX_Fail, {}},  // a count query
  };
  for (const Case& c : cases) {
    std::vector<VxGameObjectID> ids(c.capacity + 1, 0);
    VxUInt32 n = c.capacity;
    EXPECT_EQ(VX::SoundEngine::Query::GetListeners(3, c.array ? ids.data() : nullptr, n), c.expected) << c.capacity;
    EXPECT_EQ(n, 3u);
    ids.resize(c.copied.size());
    EXPECT_EQ(ids, c.copied) << c.capacity;
  }
  VxUInt32 n = 0;
  EXPECT_EQ(VX::SoundEngine::Query::GetListeners(5, nullptr, n), VX_Success);  // follows the empty default
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(VX::SoundEngine::Query::GetListeners(99, nullptr, n), VX_IDNotFound);

  VxWorldTransform t;
  EXPECT_EQ(VX::SoundEngine::Query::GetListenerPosition(1, t), VX_Success);  // a listener of 3
  EXPECT_EQ(VX::SoundEngine::Query::GetListenerPosition(6, t), VX_Fail);
}

// ---- Paths through listeners ----

TEST_F(ListenerAssocs, PathsGoThroughListenersThatEmitInTurnAndEndOnCycles) {
  // 1 -> 2 -> 3 -> 1 (a cycle), 4 -> 2, 5 aux-sends to 3; 6 and 7 follow the default set {7}.
  s.reg.UpdateListeners(1, SetOf({2}), VxListenerOp_Set);
  s.reg.UpdateListeners(2, SetOf({3}), VxListenerOp_Set);
  s.reg.UpdateListeners(3, SetOf({1}), VxListenerOp_Set);
  s.reg.UpdateListeners(4, SetOf({2}), VxListenerOp_Set);
  s.reg.UpdateListeners(5, SetOf({}), VxListenerOp_Set);
  SetAux(5, {{3, 7, 0.5f}});
  s.reg.UpdateDefaultListeners(SetOf({7}), VxListenerOp_Set);
  auto ids = [this](const VxEmitterListenerPathTraversal& in_t) {
    std::vector<VxGameObjectID> v;
    for (VxUInt32 i = 0; i < in_t.Result().Length(); ++i) v.push_back(in_t.Result()[i]->ID());
    std::sort(v.begin(), v.end());
    return v;
  };
  struct Case {
    VxGameObjectID from;
    bool forwards;
    std::vector<VxGameObjectID> reached;
  };
  const Case cases[] = {
      {1, true, {1, 2, 3}},        {4, true, {1, 2, 3, 4}},    {5, true, {1, 2, 3, 5}},
      {2, false, {1, 2, 3, 4, 5}}, {6, true, {6, 7}},
      {7, false, {6, 7}},  // the objects that follow the default set
      {4, false, {4}},
  };
  for (const Case& c : cases) {
    VxEmitterListenerPathTraversal t;
    if (c.forwards)
      t.Forwards(s.reg.GetObj(c.from));
    else
      t.Backwards(s.reg.GetObj(c.from));
    EXPECT_EQ(ids(t), c.reached) << c.from << (c.forwards ? " forwards" : " backwards");
  }
  // Both ways from one object: the union.
  VxEmitterListenerPathTraversal both;
  both.Forwards(s.reg.GetObj(4));
  both.Backwards(s.reg.GetObj(4));
  EXPECT_EQ(ids(both), (std::vector<VxGameObjectID>{1, 2, 3, 4}));
}
