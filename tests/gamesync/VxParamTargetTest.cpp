// Parameter targets: a game-sync change converted through each curve of the target and handed
// on with its difference, one registration per game sync however many curves use it, node
// pushes by game object in registration order, and bus volumes from busses above the root.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "bus/VxBus.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxParamTarget.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/TestNode.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "support/RtpcCurveParams.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

struct Update {
  VxUInt32 target, pushed;
  VxReal32 value, delta;
  VxUInt8 srcType;
  VxUInt32 srcID, nodeID;
  bool operator==(const Update& o) const {
    return target == o.target && pushed == o.pushed && value == o.value && delta == o.delta && srcType == o.srcType &&
           srcID == o.srcID && nodeID == o.nodeID;
  }
};

class RecordingParamTarget : public CVxParamTarget {
 public:
  explicit RecordingParamTarget(const VxRTPCKey& in_key = VxRTPCKey(), int in_tag = 0) : CVxParamTarget(in_key), tag(in_tag) {}
  ~RecordingParamTarget() override {
    UnregisterAllParamTarget();
    RemoveAllRtpcCurveRefs();
  }
  VxParamBitArray GetTargetedParamsSet() override { return VxParamBitArray(~(VxUInt64)0); }
  void UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_target, VxUInt32 in_pushed, VxReal32 in_fValue,
                         VxReal32 in_fDelta) override {
    updates.push_back({in_target, in_pushed, in_fValue, in_fDelta, (VxUInt8)io_src.eSrcType, io_src.srcID, io_src.nodeID});
    if (pOrder) pOrder->push_back(tag);
  }
  std::vector<Update> updates;
  std::vector<int>* pOrder = nullptr;
  int tag;
};

constexpr VxUInt32 kParam = 77;

VxRtpcCurveParams Curve(VxUInt32 in_curveID, VxUInt32 in_paramID, VxUInt32 in_syncID = kParam) {
  return CurveParams(in_syncID, in_paramID, in_curveID, VxRtpcAccum_None);
}

class ParamTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_mgr.Init());
    g_pGameSyncMgr = &m_mgr;
    g_pTransitionManager = &m_tm;
  }
  void TearDown() override {
    m_tm.Term();
    m_mgr.Term();
    g_pGameSyncMgr = nullptr;
    g_pTransitionManager = nullptr;
    CVxParamTarget::TermTargets();
  }
  void Set(VxReal32 in_f) {
    ASSERT_EQ(VX_Success, m_mgr.SetGameParameterValue(kParam, VxRTPCKey(), in_f, nullptr, VxValueMeaning_Absolute, false));
  }
  ScopedMemoryMgr m_mem;
  CVxGameSyncMgr m_mgr;
  CVxTransitionManager m_tm;
};

const VxRTPCGraphPoint kLinear[] = {{0.0f, 0.0f, VxCurveInterpolation_Linear}, {10.0f, 100.0f, VxCurveInterpolation_Linear}};
const VxRTPCGraphPoint kHalf[] = {{0.0f, 0.0f, VxCurveInterpolation_Linear}, {10.0f, 5.0f, VxCurveInterpolation_Linear}};

}  // namespace

TEST_F(ParamTargets, AChangeIsConvertedThroughEachCurveOfItsGameParameter) {
  TestNode node(10);
  ASSERT_EQ(VX_Success, node.AddRtpcCurve(Curve(5, VxPropID_Volume), kLinear));
  ASSERT_EQ(VX_Success, node.AddRtpcCurve(Curve(3, VxPropID_Pitch), kHalf));
  ASSERT_EQ(VX_Success, node.AddRtpcCurve(Curve(4, VxPropID_LPF, kParam + 1), kLinear));  // another parameter
  RecordingParamTarget tgt;
  tgt.RegisterParamTarget(&node);
  EXPECT_EQ(&node, tgt.GetRootNode());
  EXPECT_EQ(1, tgt.m_iRegCount);
  EXPECT_EQ(3u, tgt.CurveRefs().Length());
  EXPECT_EQ(2u, tgt.NumGameSyncRegistrations());  // one per game parameter
  Set(10.0f);
  const std::vector<Update> expected = {{VxPropID_Pitch, VxPropID_Pitch, 5.0f, 5.0f, VxParamUpdateSrcType_RTPC, 3, 0},
                                        {VxPropID_Volume, VxPropID_Volume, 100.0f, 100.0f, VxParamUpdateSrcType_RTPC, 5, 0}};
  EXPECT_EQ(expected, tgt.updates);

  // One curve gone: still registered; the second gone: unregistered.
  const VxRtpcCurve* pVolume = nullptr;
  const VxRtpcCurve* pPitch = nullptr;
  for (VxRtpcCurveArray::Iterator it = node.RtpcCurves().Begin(); it != node.RtpcCurves().End(); ++it) {
    if ((*it)->curveID == 5) pVolume = *it;
    if ((*it)->curveID == 3) pPitch = *it;
  }
  ASSERT_TRUE(pVolume && pPitch);
  const VxGameSyncID id(VxGameSyncType_GameParameter, kParam);
  tgt.RemoveRtpcCurveRef(pVolume);
  EXPECT_TRUE(tgt.IsRegisteredWith(id));
  tgt.RemoveRtpcCurveRef(pPitch);
  EXPECT_FALSE(tgt.IsRegisteredWith(id));
  tgt.updates.clear();
  Set(0.0f);
  EXPECT_TRUE(tgt.updates.empty());

  tgt.UnregisterParamTarget();
  EXPECT_EQ(nullptr, tgt.GetRootNode());
  EXPECT_EQ(0, tgt.m_iRegCount);
  EXPECT_EQ(0u, g_AllParamTargets.NumRootNodes());
}

TEST_F(ParamTargets, PushesReachTheTargetsOfTheirGameObjectNewestFirst) {
  TestNode node(10);
  // A node registers a target only for the properties it drives.
  ASSERT_EQ(VX_Success, node.AddRtpcCurve(Curve(5, VxPropID_Volume), kLinear));
  ASSERT_EQ(VX_Success, node.AddRtpcCurve(Curve(3, VxPropID_Pitch), kHalf));
  CVxRegisteredObj g(1), h(2);
  std::vector<int> order;
  RecordingParamTarget g1(VxRTPCKey(&g), 1), g2(VxRTPCKey(&g), 2), h1(VxRTPCKey(&h), 3), global(VxRTPCKey{}, 4);
  for (RecordingParamTarget* p : {&g1, &h1, &global, &g2}) {
    p->pOrder = &order;
    p->RegisterParamTarget(&node);
  }
  EXPECT_EQ(4u, node.NumParamTargets());
  EXPECT_EQ(&g2, g_AllParamTargets.Get(&node));  // newest at the front of the root's list
  node.PushParamUpdate(VxPropID_Volume, &g, false, -3.0f, -3.0f);
  EXPECT_EQ((std::vector<int>{2, 1}), order);
  ASSERT_EQ(1u, g2.updates.size());
  EXPECT_EQ(10u, g2.updates[0].nodeID);
  EXPECT_EQ(VxParamUpdateSrcType_Prop, g2.updates[0].srcType);
  order.clear();
  node.PushParamUpdate(VxPropID_Volume, nullptr, true, -3.0f, -3.0f);
  ASSERT_EQ(4u, order.size());
  EXPECT_EQ(4, order[0]);  // the global scope first, then by game object
  // Registering again replaces the mask and keeps one registration.
  g1.RegisterParamTarget(&node, VxParamBitArray(1u << VxPropID_Pitch), true);
  EXPECT_EQ(4u, node.NumParamTargets());
  EXPECT_EQ(1, g1.m_iRegCount);
  order.clear();
  node.PushParamUpdate(VxPropID_Volume, &g, false, -1.0f, 2.0f);
  EXPECT_EQ((std::vector<int>{2}), order);
  for (RecordingParamTarget* p : {&g1, &h1, &global, &g2}) p->UnregisterAllParamTarget();
  EXPECT_EQ(0u, node.NumParamTargets());
}

TEST_F(ParamTargets, BusVolumeFromABusAboveTheRootIsOutputBusVolume) {
  // Bus volume registers up to the first mixing bus: the root, then a bus above it that does not
  // mix (no curve on its bus volume: an override drives it), below the top bus.
  CVxBus* pTop = CVxBus::Create(500);
  CVxBus* pMid = CVxBus::Create(502);
  CVxBus* pBus = CVxBus::Create(501);
  ASSERT_TRUE(pTop && pMid && pBus);
  pBus->SetParent(pMid);
  pMid->SetParent(pTop);
  ASSERT_EQ(VX_Success, pBus->AddRtpcCurve(Curve(7, VxPropID_BusVolume), kLinear));
  ASSERT_TRUE(pMid->EnableGeneralParam(VxPropID_BusVolume));
  ASSERT_FALSE(pMid->IsMixingBus());
  RecordingParamTarget tgt;
  tgt.RegisterParamTarget(pBus);
  EXPECT_EQ(3, tgt.m_iRegCount);  // the top bus too, for the volume its ducking drives
  pBus->PushParamUpdate(VxPropID_BusVolume, nullptr, true, -6.0f, -6.0f);
  pMid->PushParamUpdate(VxPropID_BusVolume, nullptr, true, -2.0f, -2.0f);
  ASSERT_EQ(2u, tgt.updates.size());
  EXPECT_EQ(VxPropID_BusVolume, tgt.updates[0].target);
  EXPECT_EQ(501u, tgt.updates[0].nodeID);
  EXPECT_EQ(VxPropID_OutputBusVolume, tgt.updates[1].target);
  EXPECT_EQ(VxPropID_BusVolume, tgt.updates[1].pushed);
  EXPECT_EQ(502u, tgt.updates[1].nodeID);
  tgt.UnregisterParamTarget();
  pBus->Release();
  pMid->Release();
  pTop->Release();
}

TEST_F(ParamTargets, TheKeyStaysWhileRegistered) {
  TestNode node(10);
  ASSERT_EQ(VX_Success, node.AddRtpcCurve(Curve(5, VxPropID_Volume), kLinear));
  CVxRegisteredObj g(1);
  RecordingParamTarget tgt;
  tgt.RegisterParamTarget(&node);
  {
    AssertRecorder asserts;
    tgt.SetRTPCKey(VxRTPCKey(&g));
    EXPECT_TRUE(asserts.Saw("m_gameSyncRegistrations.IsEmpty()"));
  }
  EXPECT_EQ(nullptr, tgt.GameObj());
  tgt.UnregisterParamTarget();
  tgt.RemoveAllRtpcCurveRefs();
  tgt.SetRTPCKey(VxRTPCKey(&g));
  EXPECT_EQ(&g, tgt.GameObj());
}

TEST_F(ParamTargets, RegistrationArraysListEachGameObjectsTargetsNewestFirst) {
  CVxRegisteredObj o1(1), o2(2), o3(3);
  RecordingParamTarget a{VxRTPCKey(&o3)}, b{VxRTPCKey(&o1)}, c{VxRTPCKey{}}, d{VxRTPCKey(&o2)}, e{VxRTPCKey(&o1)};
  CVxParamTargetRegistrationArray arr;
  for (RecordingParamTarget* p : {&a, &b, &c, &d, &e})
    EXPECT_TRUE(arr.AddTarget(CVxParamTargetRegistration{VxParamBitArray(1), p}));
  EXPECT_FALSE(arr.AddTarget(CVxParamTargetRegistration{VxParamBitArray(6), &b}));
  ASSERT_EQ(5u, arr.Length());
  // Each game object's registrations, newest first (null: the global scope).
  auto listed = [&arr](const CVxRegisteredObj* in_pObj) {
    std::vector<const CVxParamTarget*> out;
    for (VxUInt32 i = arr.First(in_pObj); i != CVxParamTargetRegistrationArray::kNone; i = arr.Next(i))
      out.push_back(arr[i].pTgt);
    return out;
  };
  struct Case {
    const CVxRegisteredObj* pObj;
    std::vector<const CVxParamTarget*> targets;
  };
  const CVxRegisteredObj none(4);
  for (const Case& k : {Case{&o1, {&e, &b}}, Case{&o2, {&d}}, Case{&o3, {&a}}, Case{nullptr, {&c}}, Case{&none, {}}})
    EXPECT_EQ(k.targets, listed(k.pObj)) << (k.pObj ? k.pObj->ID() : 0);
  EXPECT_EQ(6u, arr.Find(&b)->params.Word());
  // A removal anywhere leaves every other registration found and listed (the last one moves).
  EXPECT_TRUE(arr.RemoveTarget(&b));
  EXPECT_FALSE(arr.RemoveTarget(&b));
  EXPECT_EQ(nullptr, arr.Find(&b));
  EXPECT_EQ(4u, arr.Length());
  EXPECT_EQ((std::vector<const CVxParamTarget*>{&e}), listed(&o1));
  EXPECT_TRUE(arr.RemoveTarget(&a));
  EXPECT_TRUE(listed(&o3).empty());
  for (RecordingParamTarget* p : {&c, &d, &e}) {
    ASSERT_NE(nullptr, arr.Find(p));
    EXPECT_EQ(p, arr.Find(p)->pTgt);
  }
  EXPECT_EQ((std::vector<const CVxParamTarget*>{&c}), listed(nullptr));
}

// Thousands of registrations over a few game objects (and the global scope), added and removed in a
// scrambled order: after every step each one is found with its own mask, each game object lists
// exactly its own, newest first, and a removed one is gone. The tables' shifts back on removal and
// their growth are where such a table loses or doubles an entry.
TEST_F(ParamTargets, RegistrationArraysStayWholeThroughScrambledAddsAndRemoves) {
  constexpr int kObjects = 5, kTargets = 3000;
  std::vector<std::unique_ptr<CVxRegisteredObj>> objs;
  for (int i = 0; i < kObjects; ++i) objs.push_back(std::make_unique<CVxRegisteredObj>(i + 1));
  std::vector<std::unique_ptr<RecordingParamTarget>> tgts;
  for (int i = 0; i < kTargets; ++i) {
    const CVxRegisteredObj* pObj = i % (kObjects + 1) == kObjects ? nullptr : objs[i % (kObjects + 1)].get();
    tgts.push_back(std::make_unique<RecordingParamTarget>(pObj ? VxRTPCKey(const_cast<CVxRegisteredObj*>(pObj)) : VxRTPCKey{}, i));
  }
  CVxParamTargetRegistrationArray arr;
  std::vector<std::vector<const CVxParamTarget*>> model(kObjects + 1);  // oldest first, global last
  auto slot = [&](const CVxParamTarget* p) {
    for (int o = 0; o < kObjects; ++o)
      if (p->GameObj() == objs[o].get()) return o;
    return kObjects;
  };
  auto check = [&]() {
    size_t uTotal = 0;
    for (int o = 0; o <= kObjects; ++o) {
      std::vector<const CVxParamTarget*> listed;
      for (VxUInt32 i = arr.First(o < kObjects ? objs[o].get() : nullptr); i != CVxParamTargetRegistrationArray::kNone;
           i = arr.Next(i))
        listed.push_back(arr[i].pTgt);
      const std::vector<const CVxParamTarget*> newestFirst(model[o].rbegin(), model[o].rend());
      ASSERT_EQ(newestFirst, listed) << o;
      uTotal += listed.size();
    }
    ASSERT_EQ(uTotal, arr.Length());
  };
  std::mt19937 rng(7);
  std::vector<int> order(kTargets);
  for (int i = 0; i < kTargets; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  for (int k = 0; k < kTargets; ++k) {
    RecordingParamTarget* p = tgts[order[k]].get();
    ASSERT_TRUE(arr.AddTarget(CVxParamTargetRegistration{VxParamBitArray((VxUInt64)order[k] + 1), p}));
    model[slot(p)].push_back(p);
    // Every third step takes out one registered earlier, picked at random.
    if (k % 3 == 2) {
      const int victim = order[std::uniform_int_distribution<int>(0, k)(rng)];
      RecordingParamTarget* v = tgts[victim].get();
      auto& m = model[slot(v)];
      const auto it = std::find(m.begin(), m.end(), v);
      ASSERT_EQ(it != m.end(), arr.RemoveTarget(v));
      if (it != m.end()) m.erase(it);
      EXPECT_EQ(nullptr, arr.Find(v));
    }
    if (k % 97 == 0) check();
  }
  check();
  for (int i = 0; i < kTargets; ++i) {
    const auto& m = model[slot(tgts[i].get())];
    const bool bIn = std::find(m.begin(), m.end(), tgts[i].get()) != m.end();
    CVxParamTargetRegistration* r = arr.Find(tgts[i].get());
    ASSERT_EQ(bIn, r != nullptr) << i;
    if (r) { EXPECT_EQ((VxUInt64)i + 1, r->params.Word()) << i; }
  }
  for (int i = 0; i < kTargets; ++i) arr.RemoveTarget(tgts[i].get());
  EXPECT_EQ(0u, arr.Length());
  for (int o = 0; o < kObjects; ++o) EXPECT_EQ(CVxParamTargetRegistrationArray::kNone, arr.First(objs[o].get()));
}

// With a curve on the center percent the stored 50 has no effect; a curve on a pan adds to it.
TEST_F(ParamTargets, CurvesOnPanningAddOrHide) {
  TestNode node(10);
  ASSERT_EQ(VX_Success, node.Props().SetVxProp(VxPropID_CenterPercent, VxPropValue(50.0f)));
  ASSERT_EQ(VX_Success, node.Props().SetVxProp(VxPropID_2DPanX, VxPropValue(20.0f)));
  CVxParameterNodeBase::BaseGenParams p;
  node.Get2DParams(VxRTPCKey(), p);
  EXPECT_EQ(50.0f, p.fCenterPct);
  EXPECT_EQ(20.0f, p.fPanLR);
  ASSERT_EQ(VX_Success, node.AddRtpcCurve(Curve(1, VxPropID_CenterPercent), kHalf));
  ASSERT_EQ(VX_Success, node.AddRtpcCurve(Curve(2, VxPropID_2DPanX), kHalf));
  Set(4.0f);
  node.Get2DParams(VxRTPCKey(), p);
  EXPECT_FLOAT_EQ(2.0f, p.fCenterPct);
  EXPECT_FLOAT_EQ(22.0f, p.fPanLR);
  EXPECT_EQ(0.0f, p.fPanDU);
}

// The targets rooted at a node form its list, newest first; any of them leaves it without
// disturbing the others, a target in no list is refused, and a node's destruction clears the
// roots of those still listed.
TEST_F(ParamTargets, RootedTargetsLeaveTheirNodesListInAnyOrder) {
  auto listed = [](const CVxParameterNodeBase* in_pRoot) {
    std::vector<int> tags;
    for (CVxParamTarget* p = g_AllParamTargets.Get(in_pRoot); p; p = p->pNextInList)
      tags.push_back(static_cast<RecordingParamTarget*>(p)->tag);
    return tags;
  };
  TestNode a(10), b(11);
  RecordingParamTarget t1(VxRTPCKey(), 1), t2(VxRTPCKey(), 2), t3(VxRTPCKey(), 3), t4(VxRTPCKey(), 4);
  for (RecordingParamTarget* p : {&t1, &t2, &t3}) p->RegisterParamTarget(&a);
  t4.RegisterParamTarget(&b);
  EXPECT_EQ((std::vector<int>{3, 2, 1}), listed(&a));
  EXPECT_EQ(2u, g_AllParamTargets.NumRootNodes());

  t2.UnregisterParamTarget();  // the middle one
  EXPECT_EQ((std::vector<int>{3, 1}), listed(&a));
  EXPECT_EQ(nullptr, t2.pNextInList);
  EXPECT_EQ(nullptr, t2.pPrevInList);
  EXPECT_FALSE(g_AllParamTargets.Remove(&t2));  // no root, no list
  t3.UnregisterParamTarget();  // the head
  EXPECT_EQ((std::vector<int>{1}), listed(&a));
  t2.RegisterParamTarget(&a);
  EXPECT_EQ((std::vector<int>{2, 1}), listed(&a));
  t1.UnregisterParamTarget();  // the tail
  EXPECT_EQ((std::vector<int>{2}), listed(&a));
  t4.UnregisterParamTarget();
  EXPECT_EQ(1u, g_AllParamTargets.NumRootNodes());
  EXPECT_TRUE(listed(&b).empty());

  {
    TestNode c(12);
    t3.RegisterParamTarget(&c);
    t4.RegisterParamTarget(&c);
    EXPECT_EQ(2u, g_AllParamTargets.NumRootNodes());
  }
  EXPECT_EQ(nullptr, t3.GetRootNode());
  EXPECT_EQ(nullptr, t4.GetRootNode());
  EXPECT_EQ(1u, g_AllParamTargets.NumRootNodes());
  t2.UnregisterParamTarget();
  EXPECT_EQ(0u, g_AllParamTargets.NumRootNodes());
}
