// One game-parameter change reaching many running instances of several effects at once: the
// instances of one effect share their curve's conversion, the others take their own road, and
// instances leaving or joining while the change goes round are told exactly as the game-sync
// manager's passes promise.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "bus/VxEffectsMgr.h"
#include "bus/VxFxShareSet.h"
#include "bus/VxPluginRTPCSub.h"
#include "gamesync/VxGameSyncMgr.h"
#include "memory/VxFXMemAlloc.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 kGameParam = 77;
constexpr VxUInt32 kCompany = 66;

// Records every SetParam (with the tag its test gave it) and runs an optional hook after it.
class HookParam : public VX::IVxPluginParam {
 public:
  struct Call {
    int tag;
    VxInt16 id;
    float value;
  };
  static std::vector<Call>& Calls() {
    static std::vector<Call> s_calls;
    return s_calls;
  }
  static std::function<void(HookParam&)>& Hook() {
    static std::function<void(HookParam&)> s_hook;
    return s_hook;
  }

  VXRESULT SetParam(VxInt16 in_id, const void* in_pValue, VxUInt32 in_uSize) override {
    EXPECT_EQ(4u, in_uSize);
    Calls().push_back({tag, in_id, *static_cast<const float*>(in_pValue)});
    if (Hook()) Hook()(*this);
    return VX_Success;
  }
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override { return Create(in_pAllocator); }
  VXRESULT Init(VX::IVxPluginMemAlloc*, const void*, VxUInt32) override { return VX_Success; }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~HookParam();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT SetParamsBlock(const void*, VxUInt32) override { return VX_Success; }
  static VX::IVxPluginParam* Create(VX::IVxPluginMemAlloc* in_pAllocator) {
    void* p = in_pAllocator->Malloc(sizeof(HookParam), __FILE__, __LINE__);
    return p ? new (p) HookParam() : nullptr;
  }

  int tag = -1;  // -1 until the test names the instance
};

struct CurveRecipe {
  VxUInt8 accum;
  VxUInt32 paramID;
  VxUInt32 curveID;
  float y0, y100;  // the output at 0 and at 100, linear between
};

class SubscriptionRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    CVxEffectsMgr::Term();
    ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, 1, nullptr, HookParam::Create));
    ASSERT_EQ(VX_Success, m_gs.Init());
    PluginRTPCSub::SetGameSyncMgr(&m_gs);
    HookParam::Calls().clear();
    HookParam::Hook() = nullptr;
  }
  void TearDown() override {
    HookParam::Hook() = nullptr;
    m_subs.clear();
    for (CVxFxShareSet* p : m_fx) p->Release();
    PluginRTPCSub::SetGameSyncMgr(nullptr);
    m_gs.Term();
    CVxEffectsMgr::Term();
  }
  // An effect whose properties (ID, accumulation type, base) follow the game parameter.
  CVxFxShareSet* MakeFx(VxUniqueID in_id, const std::vector<std::pair<VxUInt16, std::pair<VxUInt8, float>>>& in_props,
                        const std::vector<CurveRecipe>& in_curves) {
    CVxFxShareSet* pFx = CVxFxShareSet::Create(in_id);
    EXPECT_NE(nullptr, pFx);
    m_fx.push_back(pFx);
    pFx->SetFX(CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, kCompany, 1), nullptr, 0);
    for (const auto& p : in_props) EXPECT_EQ(VX_Success, pFx->InitPropertyValue(p.first, p.second.second, p.second.first));
    for (const CurveRecipe& c : in_curves) {
      VxRtpcCurveParams params;
      params.syncID = kGameParam;
      params.accum = c.accum;
      params.paramID = c.paramID;
      params.curveID = c.curveID;
      params.numPoints = 2;
      const VxRTPCGraphPoint pts[2] = {{0.f, c.y0, 4}, {100.f, c.y100, 4}};
      EXPECT_EQ(VX_Success, pFx->AddRtpcCurve(params, pts));
    }
    return pFx;
  }
  // A running instance, its parameter object tagged with its index.
  PluginRTPCSub& Run(CVxFxShareSet* in_pFx) {
    m_subs.emplace_back(new PluginRTPCSub());
    PluginRTPCSub& sub = *m_subs.back();
    EXPECT_NE(nullptr, sub.Clone(in_pFx, VxRTPCKey(), true));
    if (sub.GetParam()) static_cast<HookParam*>(sub.GetParam())->tag = (int)m_subs.size() - 1;
    return sub;
  }
  void SetGP(float in_fValue) {
    ASSERT_EQ(VX_Success,
              m_gs.SetGameParameterValue(kGameParam, VxRTPCKey(), in_fValue, nullptr, VxValueMeaning_Absolute, false));
  }
  // The calls one instance received for one property since the log was cleared.
  static std::vector<float> CallsOf(int in_tag, VxInt16 in_id) {
    std::vector<float> v;
    for (const HookParam::Call& c : HookParam::Calls())
      if (c.tag == in_tag && c.id == in_id) v.push_back(c.value);
    return v;
  }

  ScopedMemoryMgr m_mem;
  CVxGameSyncMgr m_gs;
  std::vector<CVxFxShareSet*> m_fx;
  std::vector<std::unique_ptr<PluginRTPCSub>> m_subs;
};

}  // namespace

// Instances of four effects registered in a mixed order: each change reaches every instance
// once per driven property, with its own effect's curve, whether the conversion was shared with
// the instance before it or not.
TEST_F(SubscriptionRuns, InstancesOfSeveralEffectsEachFollowTheirOwnCurve) {
  // Additive on a base, exclusive, multiplicative (kept contributions), and one game parameter
  // driving two properties of one effect.
  CVxFxShareSet* pA = MakeFx(1, {{3, {2, 100.f}}}, {{2, 3, 1, 0.f, 50.f}});
  CVxFxShareSet* pB = MakeFx(2, {{3, {1, 7.f}}}, {{1, 3, 1, 10.f, -10.f}});
  CVxFxShareSet* pC = MakeFx(3, {{3, {3, 2.f}}}, {{3, 3, 1, 1.f, 3.f}});
  CVxFxShareSet* pD = MakeFx(4, {{3, {2, 1.f}}, {4, {2, 0.f}}}, {{2, 3, 1, 0.f, 10.f}, {2, 4, 2, 0.f, 100.f}});
  const std::vector<CVxFxShareSet*> order = {pA, pA, pB, pA, pC, pB, pB, pD, pA};
  for (CVxFxShareSet* p : order) Run(p);
  const auto Expected = [&](CVxFxShareSet* in_pFx, VxInt16 in_prop, float in_v) {
    if (in_pFx == pA) return 100.f + 0.5f * in_v;
    if (in_pFx == pB) return 10.f - 0.2f * in_v;
    if (in_pFx == pC) return 2.f * (1.f + 0.02f * in_v);
    return in_prop == 3 ? 1.f + 0.1f * in_v : in_v;
  };
  // Back and forth (cached conversions), new values, and a value set twice (no change at all).
  float prev = 0.f;
  for (float v : {10.f, 20.f, 10.f, 20.f, 35.f, 80.f, 80.f, 0.f, 55.f}) {
    SCOPED_TRACE(testing::Message() << "game parameter " << prev << " -> " << v);
    HookParam::Calls().clear();
    SetGP(v);
    for (size_t i = 0; i < order.size(); ++i) {
      for (VxInt16 prop : {3, 4}) {
        if (prop == 4 && order[i] != pD) continue;
        const std::vector<float> calls = CallsOf((int)i, prop);
        if (v == prev) {
          EXPECT_TRUE(calls.empty()) << "instance " << i;
          continue;
        }
        ASSERT_EQ(1u, calls.size()) << "instance " << i << ", property " << prop;
        const float want = Expected(order[i], prop, v);
        EXPECT_NEAR(want, calls[0], 1e-4f * (1.f + std::fabs(want))) << "instance " << i << ", property " << prop;
        float stored = NAN;
        EXPECT_TRUE(m_subs[i]->GetPropertyValue((VxUInt16)prop, stored));
        EXPECT_EQ(calls[0], stored) << "instance " << i;
      }
    }
    prev = v;
  }
}

// The first instance's SetParam ends an instance not yet told and starts a new one while the
// change goes round: the ended one hears nothing more, the new one starts from the new value and
// hears only the next change, every other hears the change once.
TEST_F(SubscriptionRuns, InstancesLeavingAndJoiningDuringAChange) {
  CVxFxShareSet* pA = MakeFx(1, {{3, {2, 100.f}}}, {{2, 3, 1, 0.f, 50.f}});
  for (int i = 0; i < 6; ++i) Run(pA);
  SetGP(10.f);  // every instance on its common road
  SetGP(20.f);
  int victim = -1;
  HookParam::Hook() = [&](HookParam& io_param) {
    if (victim >= 0) return;
    for (int i = 0; i < 6 && victim < 0; ++i)
      if (i != io_param.tag && CallsOf(i, 3).empty()) victim = i;
    ASSERT_GE(victim, 0);
    m_subs[victim]->Term();
    Run(pA);  // instance 6
  };
  HookParam::Calls().clear();
  SetGP(40.f);
  for (int i = 0; i < 6; ++i) {
    const std::vector<float> calls = CallsOf(i, 3);
    if (i == victim) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(1u, calls.size()) << "instance " << i;
    EXPECT_FLOAT_EQ(120.f, calls[0]) << "instance " << i;
  }
  // The new instance's only call is its own first value, pushed while it registered.
  const std::vector<float> newcomer = CallsOf(-1, 3);
  ASSERT_EQ(1u, newcomer.size());
  EXPECT_FLOAT_EQ(120.f, newcomer[0]);
  EXPECT_TRUE(CallsOf(6, 3).empty());

  HookParam::Calls().clear();
  SetGP(60.f);
  for (int i = 0; i < 7; ++i) {
    const std::vector<float> calls = CallsOf(i, 3);
    if (i == victim) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(1u, calls.size()) << "instance " << i;
    EXPECT_FLOAT_EQ(130.f, calls[0]) << "instance " << i;
  }
}
