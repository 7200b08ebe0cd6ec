// Conversion tables and RTPC curves: segment shapes and their ends, the segment search (a table
// of look-ups, and one table shared by threads), output scalings against closed forms, linearisation, the curve cache, accumulation of several curves,
// and the bank readers of the curve list and of the environment settings, whole and cut short.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <ios>
#include <thread>
#include <vector>

#include "gamesync/VxEnvironmentsMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxRtpcCurve.h"
#include "support/AssertRecorder.h"
#include "support/RtpcCurveParams.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbGameSyncWriter.h"

using namespace vxtest;

namespace {

VxRTPCGraphPoint P(float x, float y, VxInt32 s = VxCurveInterpolation_Linear) { return VxRTPCGraphPoint{x, y, s}; }

class Curves : public ::testing::Test {
 protected:
  ScopedMemoryMgr m_mem;
};

// An owner of curves as the bank reader sees it.
struct CurveOwner {
  VXRESULT ReserveRtpcCurves(VxUInt32 in_n) { return curves.Reserve(in_n); }
  VXRESULT AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints) {
    return curves.Add(VxRtpcCurve::OwnerType_ParameterNode, 77, in_params, in_pPoints);
  }
  VxRtpcCurveArray curves;
};

}  // namespace

TEST_F(Curves, LinearSegmentAndItsEnds) {
  CVxConversionTable t;
  const VxRTPCGraphPoint pts[] = {P(0, 0), P(10, 100)};
  ASSERT_EQ(VX_Success, t.Set(pts, 2, VxCurveScaling_None));
  struct Case {
    float x, y;
  } cases[] = {{-5, 0}, {0, 0}, {5, 50}, {10, 100}, {1e30f, 100}, {2.5f, 25}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.y, t.Convert(c.x)) << c.x;
  EXPECT_EQ(VX_PartialSuccess, t.Set(pts, 2, VxCurveScaling_None));
  EXPECT_EQ(VX_InvalidParameter, t.Set(pts, 0, VxCurveScaling_None));
  EXPECT_FALSE(t.IsInitialized());
  EXPECT_EQ(0.f, t.Convert(3.f));
}

TEST_F(Curves, ShapesMatchTheirClosedFormsOverASegment) {
  const double pi = 3.14159265358979;
  struct Case {
    VxInt32 shape;
    double (*f)(double);
    double tol;
  } cases[] = {
      {VxCurveInterpolation_Log3, [](double t) { return 1 - std::pow(1 - t, 3); }, 1e-5},
      {VxCurveInterpolation_Sine, [](double t) { return std::sin(3.14159265358979 * t / 2); }, 2e-3},
      {VxCurveInterpolation_Log1, [](double t) { return t * (3 - t) / 2; }, 1e-5},
      {VxCurveInterpolation_InvSCurve,
       [](double t) { return t <= 0.5 ? std::sin(3.14159265358979 * t) / 2 : 1 - std::sin(3.14159265358979 * (1 - t)) / 2; },
       1e-5},
      {VxCurveInterpolation_SCurve, [](double t) { return (1 - std::cos(3.14159265358979 * t)) / 2; }, 1e-3},
      {VxCurveInterpolation_Exp1, [](double t) { return t * (t + 1) / 2; }, 1e-5},
      {VxCurveInterpolation_SineRecip, [](double t) { return 1 - std::cos(3.14159265358979 * t / 2); }, 1e-4},
      {VxCurveInterpolation_Exp3, [](double t) { return t * t * t; }, 1e-5},
      {VxCurveInterpolation_Constant, [](double) { return 0.0; }, 0},
  };
  (void)pi;
  for (const Case& c : cases) {
    CVxConversionTable t;
    const VxRTPCGraphPoint pts[] = {P(2, 10, c.shape), P(6, 30)};
    ASSERT_EQ(VX_Success, t.Set(pts, 2, VxCurveScaling_None));
    for (int i = 0; i < 20; ++i) {
      const double u = i / 20.0;
      EXPECT_NEAR(10 + 20 * c.f(u), t.Convert((float)(2 + 4 * u)), 20 * c.tol + 2e-5) << "shape " << c.shape << " u " << u;
    }
    EXPECT_EQ(30.f, t.Convert(6.f));
  }
  // A shape beyond the last one is refused: the table stays empty and gives 0.
  CVxConversionTable bad;
  const VxRTPCGraphPoint pts[] = {P(0, 5, 12), P(1, 9)};
  EXPECT_EQ(VX_BankReadError, bad.Set(pts, 2, VxCurveScaling_None));
  EXPECT_FALSE(bad.IsInitialized());
  EXPECT_EQ(0.f, bad.Convert(0.5f));
}

TEST_F(Curves, EarlierLookUpsLeaveResultsAlone) {
  std::vector<VxRTPCGraphPoint> pts;
  for (int i = 0; i <= 10; ++i) pts.push_back(P((float)i, (float)(i * i), i % 2 ? VxCurveInterpolation_Linear : VxCurveInterpolation_Exp1));
  CVxConversionTable walked;
  ASSERT_EQ(VX_Success, walked.Set(pts.data(), (VxUInt32)pts.size(), VxCurveScaling_None));
  for (float x : {1.f, 9.f, 2.f, 9.5f, -3.f, 4.25f}) {
    CVxConversionTable fresh;
    ASSERT_EQ(VX_Success, fresh.Set(pts.data(), (VxUInt32)pts.size(), VxCurveScaling_None));
    EXPECT_EQ(fresh.Convert(x), walked.Convert(x)) << x;
  }
}

TEST_F(Curves, ScalingsAgainstClosedForms) {
  struct Case {
    VxCurveScaling scaling;
    float v;
    double expected, tol;
  } cases[] = {
      {VxCurveScaling_dB, -0.5f, 20 * std::log10(0.5), 0.01},
      {VxCurveScaling_dB, 0.5f, -20 * std::log10(0.5), 0.01},
      {VxCurveScaling_dB, 0.f, 0.0, 1e-6},
      {VxCurveScaling_dBToLin, 0.f, 1.0, 1e-6},
      {VxCurveScaling_dBToLin, -6.f, std::pow(10.0, -6.0 / 20), 0.003},
      {VxCurveScaling_Log, 2.f, 100.0, 0.3},
  };
  for (const Case& c : cases) {
    CVxConversionTable t;
    const VxRTPCGraphPoint pts[] = {P(0, c.v)};
    ASSERT_EQ(VX_Success, t.Set(pts, 1, c.scaling));
    EXPECT_NEAR(c.expected, t.Convert(123.f), c.tol) << (int)c.scaling << " " << c.v;
  }
  // Values beyond +-1 are clamped before the dB conversion.
  CVxConversionTable a, b;
  const VxRTPCGraphPoint bigger[] = {P(0, 3.f)}, one[] = {P(0, 1.f)};
  ASSERT_EQ(VX_Success, a.Set(bigger, 1, VxCurveScaling_dB));
  ASSERT_EQ(VX_Success, b.Set(one, 1, VxCurveScaling_dB));
  EXPECT_EQ(b.Convert(0.f), a.Convert(0.f));
  // Scaling 1 and codes above 4 leave the value unchanged, with an assertion.
  for (VxUInt8 code : {1, 5, 200}) {
    CVxConversionTable t;
    const VxRTPCGraphPoint pts[] = {P(0, 0.25f)};
    ASSERT_EQ(VX_Success, t.Set(pts, 1, (VxCurveScaling)code));
    AssertRecorder rec;
    EXPECT_EQ(0.25f, t.Convert(0.f));
    EXPECT_TRUE(rec.Saw("Unknown scaling mode!"));
  }
}

TEST_F(Curves, LinearizeTurnsDecibelCurvesIntoGains) {
  CVxConversionTable t;
  const VxRTPCGraphPoint pts[] = {P(0, -1), P(1, -0.5f), P(2, 0)};
  ASSERT_EQ(VX_Success, t.Set(pts, 3, VxCurveScaling_dB));
  t.Linearize();
  EXPECT_EQ(VxCurveScaling_None, t.Scaling());
  EXPECT_EQ(0.f, t.Point(0).To);
  EXPECT_EQ(0.5f, t.Point(1).To);
  EXPECT_EQ(1.f, t.Point(2).To);
  EXPECT_FLOAT_EQ(0.75f, t.Convert(1.5f));
  CVxConversionTable n;
  ASSERT_EQ(VX_Success, n.Set(pts, 3, VxCurveScaling_None));
  n.Linearize();
  EXPECT_EQ(VxCurveScaling_dBToLin, n.Scaling());
}

TEST_F(Curves, CacheAnswersRepeatedInputs) {
  VxRtpcCurve c;
  const VxRTPCGraphPoint pts[] = {P(0, 0), P(10, 100)};
  ASSERT_EQ(VX_Success, c.SetConversionTable(pts, 2, VxCurveScaling_None));
  EXPECT_EQ(50.f, c.Convert(5.f));
  EXPECT_EQ(70.f, c.Convert(7.f));
  // Both inputs are cached: no entry is written between them.
  const VxUInt8 next = c.cacheNext;
  EXPECT_EQ(50.f, c.Convert(5.f));
  EXPECT_EQ(70.f, c.Convert(7.f));
  EXPECT_EQ(next, c.cacheNext);
}

TEST_F(Curves, ArrayKeepsParameterOrderAndMovesARetargetedCurve) {
  VxRtpcCurveArray a;
  const VxRTPCGraphPoint pts[] = {P(0, 0), P(1, 1)};
  auto params = [](VxUInt32 param, VxUInt32 curve) {
    VxRtpcCurveParams p;
    p.syncID = 9;
    p.paramID = param;
    p.curveID = curve;
    p.numPoints = 2;
    return p;
  };
  ASSERT_EQ(VX_Success, a.Add(VxRtpcCurve::OwnerType_Fx, 1, params(5, 2), pts));
  ASSERT_EQ(VX_Success, a.Add(VxRtpcCurve::OwnerType_Fx, 1, params(3, 7), pts));
  ASSERT_EQ(VX_Success, a.Add(VxRtpcCurve::OwnerType_Fx, 1, params(5, 1), pts));
  VxRtpcCurve* pOut = nullptr;
  EXPECT_EQ(VX_PartialSuccess, a.Add(VxRtpcCurve::OwnerType_Fx, 1, params(5, 1), pts, &pOut));
  EXPECT_EQ(nullptr, pOut);
  ASSERT_EQ(VX_Success, a.Add(VxRtpcCurve::OwnerType_Fx, 1, params(1, 2), pts));  // curve 2 moves to parameter 1
  ASSERT_EQ(3u, a.Length());
  EXPECT_EQ(2u, a[0]->curveID);
  EXPECT_EQ(7u, a[1]->curveID);
  EXPECT_EQ(1u, a[2]->curveID);
  // A curve without points is refused (31) and removed.
  VxRtpcCurveParams empty = params(4, 8);
  empty.numPoints = 0;
  {
    AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, a.Add(VxRtpcCurve::OwnerType_Fx, 1, empty, nullptr));
  }
  EXPECT_EQ(a.End(), a.FindByID(8));
  a.Term();
}

// Two curves of 0.5 on one parameter: added 1, multiplied 0.25, the larger 0.5; two maxima of -3
// and -6 give 0, since the base value takes part.
TEST_F(Curves, AccumulationByType) {
  CVxGameSyncMgr mgr;
  ASSERT_EQ(VX_Success, mgr.Init());
  struct Case {
    VxUInt8 accum;
    float a, b, expected;
  } cases[] = {{VxRtpcAccum_Additive, 0.5f, 0.5f, 1.f},
               {VxRtpcAccum_Multiply, 0.5f, 0.5f, 0.25f},
               {VxRtpcAccum_Maximum, 0.5f, 0.5f, 0.5f},
               {VxRtpcAccum_Maximum, -3.f, -6.f, 0.f},
               {VxRtpcAccum_Exclusive, 2.f, 3.f, 5.f}};
  for (const Case& c : cases) {
    VxRtpcCurveArray curves;
    for (int i = 0; i < 2; ++i) {
      VxRtpcCurveParams p;
      p.syncID = 40 + i;
      p.accum = c.accum;
      p.paramID = 6;
      p.curveID = 100 + i;
      p.numPoints = 1;
      const VxRTPCGraphPoint pts[] = {P(0, i ? c.b : c.a)};
      ASSERT_EQ(VX_Success, curves.Add(VxRtpcCurve::OwnerType_ParameterNode, 1, p, pts));
    }
    EXPECT_FLOAT_EQ(c.expected, mgr.AccumulateCurveValues(curves, 6, VxRTPCKey()));
    EXPECT_EQ(0.f, mgr.AccumulateCurveValues(curves, 7, VxRTPCKey()));
    curves.Term();
  }
  mgr.Term();
}

// The walk of an owner's curves beside its sorted list of properties. Curves y = x on game
// parameters set to 1, 2, 4, 8 and 16, so that each sum tells which curves it took; -7 stands for
// an out value the walk must leave alone.
TEST_F(Curves, ExclusiveSumTakesTheConsecutiveCurvesOfTheParameterAtTheIterator) {
  CVxGameSyncMgr mgr;
  ASSERT_EQ(VX_Success, mgr.Init());
  const VxRTPCGraphPoint line[] = {P(0, 0), P(100, 100)};
  auto add = [&](VxRtpcCurveArray& io_curves, VxUInt32 in_param, VxUInt32 in_sync, float in_value) {
    const VxRtpcCurveParams p = CurveParams(in_sync, in_param, in_sync, VxRtpcAccum_Exclusive);
    ASSERT_EQ(VX_Success, io_curves.Add(VxRtpcCurve::OwnerType_Modulator, 1, p, line));
    ASSERT_EQ(VX_Success, mgr.SetGameParameterValue(in_sync, VxRTPCKey(), in_value, nullptr, VxValueMeaning_Absolute, false));
  };
  VxRtpcCurveArray curves;  // sorted: 2, 2, 4, 6, 6
  add(curves, 6, 43, 8.f);
  add(curves, 2, 40, 1.f);
  add(curves, 6, 44, 16.f);
  add(curves, 4, 42, 4.f);
  add(curves, 2, 41, 2.f);
  ASSERT_EQ(5u, curves.Length());
  const float kUntouched = -7.f;
  const struct Case {
    const char* what;
    VxUInt32 start, param;
    float expected;
    VxUInt32 after;
  } cases[] = {{"first curve matches, two of them", 0, 2, 3.f, 2},
               {"one curve", 2, 4, 4.f, 3},
               {"the run reaches the end", 3, 6, 24.f, 5},
               {"from the middle of a run", 1, 2, 2.f, 2},
               {"parameter without curves", 0, 3, kUntouched, 0},
               {"its curves come later: not looked for", 0, 6, kUntouched, 0},
               {"at the end", 5, 6, kUntouched, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VxRtpcCurveArray::Iterator it = curves.Begin();
    for (VxUInt32 i = 0; i < c.start; ++i) ++it;
    float out = kUntouched;
    mgr.AccumulateCurveValuesExclusive(it, curves.End(), c.param, VxRTPCKey(), out);
    EXPECT_FLOAT_EQ(c.expected, out);
    VxUInt32 after = 0;
    for (VxRtpcCurveArray::Iterator j = curves.Begin(); j != it; ++j) ++after;
    EXPECT_EQ(c.after, after);
  }
  {
    // A later curve of the same parameter past another one is not part of the run, and out is
    // replaced, not added to.
    VxRtpcCurve* run[] = {curves[0], curves[1], curves[2], curves[0]};  // 2, 2, 4, 2
    VxRtpcCurveArray::Iterator it{run};
    const VxRtpcCurveArray::Iterator end{run + 4};
    float out = 100.f;
    mgr.AccumulateCurveValuesExclusive(it, end, 2, VxRTPCKey(), out);
    EXPECT_FLOAT_EQ(3.f, out);
    EXPECT_EQ(run + 2, it.pItem);
  }
  curves.Term();
  mgr.Term();
}

TEST_F(Curves, CurveListIsReadFromItsRecord) {
  vxbank::RtpcCurveRecipe a;
  a.syncID = 1234;
  a.syncType = 0;
  a.accum = VxRtpcAccum_Additive;
  a.paramID = 300;  // two bytes as a variable-size integer
  a.curveID = 55;
  a.scaling = VxCurveScaling_dB;
  a.points = {{0, -1, 4}, {100, 0, 4}};
  vxbank::RtpcCurveRecipe b = a;
  b.curveID = 56;
  b.paramID = 2;
  b.syncType = 2;
  b.points = {{1, 7, 9}};
  const vxbank::Bytes bytes = vxbank::RtpcCurveList({a, b});
  CurveOwner owner;
  VX::VxBankCursor cur(bytes.data(), (VxUInt32)bytes.size());
  ASSERT_EQ(VX_Success, VX::RTPC::ReadRtpcCurves(cur, owner));
  EXPECT_TRUE(cur.AtEnd());
  ASSERT_EQ(2u, owner.curves.Length());
  const VxRtpcCurve* pA = *owner.curves.FindByID(55);
  EXPECT_EQ(300u, pA->paramID);
  EXPECT_EQ(1234u, pA->syncID);
  EXPECT_EQ(77u, pA->ownerID);
  EXPECT_NEAR(20 * std::log10(0.5), pA->Convert(50.f), 0.01);  // -0.5 in dB
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_Switch, 1234), (*owner.curves.FindByID(56))->GetGameSyncID());
  owner.curves.Term();
}

// Cut at any byte, or with counts beyond the record: VX_BankReadError, never a read past the end.
TEST_F(Curves, CurveListCutShortOrLyingIsABankReadError) {
  vxbank::RtpcCurveRecipe a;
  a.syncID = 9;
  a.paramID = 200000;
  a.curveID = 1;
  a.points = {{0, 0, 4}, {1, 1, 4}, {2, 4, 4}};
  const vxbank::Bytes whole = vxbank::RtpcCurveList({a, a});
  for (size_t n = 0; n < whole.size(); ++n) {
    // The bytes live in a buffer of exactly n, so an over-read is caught by the sanitizer.
    std::vector<VxUInt8> cut(whole.begin(), whole.begin() + n);
    CurveOwner owner;
    VX::VxBankCursor cur(cut.data(), (VxUInt32)cut.size());
    EXPECT_EQ(VX_BankReadError, VX::RTPC::ReadRtpcCurves(cur, owner)) << n;
    owner.curves.Term();
  }
  vxbank::RtpcCurveRecipe lying = a;
  lying.claimedPoints = 4000;
  for (const vxbank::Bytes& bad : {vxbank::RtpcCurveList({lying}), [&] {
         vxbank::ByteWriter w;
         vxbank::WriteRtpcCurveListClaiming(w, {a}, 60000);
         return w.bytes();
       }()}) {
    CurveOwner owner;
    VX::VxBankCursor cur(bad.data(), (VxUInt32)bad.size());
    EXPECT_EQ(VX_BankReadError, VX::RTPC::ReadRtpcCurves(cur, owner));
    owner.curves.Term();
  }
  // A curve without points: 31, and that curve is not kept.
  vxbank::RtpcCurveRecipe none = a;
  none.points.clear();
  const vxbank::Bytes noPoints = vxbank::RtpcCurveList({none});
  CurveOwner owner;
  VX::VxBankCursor cur(noPoints.data(), (VxUInt32)noPoints.size());
  {
    AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, VX::RTPC::ReadRtpcCurves(cur, owner));
  }
  EXPECT_EQ(0u, owner.curves.Length());
  owner.curves.Term();
}

TEST_F(Curves, EnvironmentSettingsSetTheSixCurves) {
  vxbank::EnvCurveRecipe recipes[6];
  for (int i = 0; i < 6; ++i) {
    recipes[i].enabled = true;
    recipes[i].points = {{0, (float)-i / 10.f, 4}, {100, 0, 4}};
  }
  recipes[0].scaling = VxCurveScaling_dB;  // obstruction volume: linearised to a gain
  recipes[4].points.clear();               // occlusion low-pass without points: disabled in effect
  recipes[5].enabled = false;
  const vxbank::Bytes bytes = vxbank::EnvSettings(recipes);
  CVxEnvironmentsMgr env;
  VX::VxBankCursor cur(bytes.data(), (VxUInt32)bytes.size());
  ASSERT_EQ(VX_Success, env.ReadEnvSettings(cur));
  EXPECT_TRUE(env.IsCurveEnabled(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveVol));
  EXPECT_FALSE(env.IsCurveEnabled(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveLPF));
  EXPECT_FALSE(env.IsCurveEnabled(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveHPF));
  EXPECT_TRUE(env.IsCurveEnabled(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveVol));
  // dB -> linearised: stored 0 -> gain 1, i.e. To + 1 and no scaling.
  EXPECT_FLOAT_EQ(1.f, env.GetCurve(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveVol)->Convert(0.f));
  // A volume curve without scaling evaluates decibels to gains: -0.3 dB at 0.
  EXPECT_NEAR(std::pow(10.0, -0.3 / 20), env.GetCurve(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveVol)->Convert(0.f),
              0.003);
  EXPECT_FLOAT_EQ(-0.1f, env.GetCurve(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveLPF)->Convert(0.f));
  env.Term();
}

TEST_F(Curves, EnvironmentSettingsCutShortEmptyOrLying) {
  vxbank::EnvCurveRecipe recipes[6];
  for (auto& s : recipes) {
    s.enabled = true;
    s.points = {{0, 1, 4}, {1, 2, 4}};
  }
  const vxbank::Bytes whole = vxbank::EnvSettings(recipes);
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<VxUInt8> cut(whole.begin(), whole.begin() + n);
    CVxEnvironmentsMgr env;
    VX::VxBankCursor cur(cut.data(), (VxUInt32)cut.size());
    // A bank's bytes never reach an assertion (the suite's hook fails the test on one).
    EXPECT_EQ(VX_BankReadError, env.ReadEnvSettings(cur)) << n;
  }
  recipes[2].claimedPoints = 30000;
  const vxbank::Bytes lying = vxbank::EnvSettings(recipes);
  CVxEnvironmentsMgr env;
  VX::VxBankCursor cur(lying.data(), (VxUInt32)lying.size());
  EXPECT_EQ(VX_BankReadError, env.ReadEnvSettings(cur));
  // The curves before the bad record are set.
  EXPECT_TRUE(env.IsCurveEnabled(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveLPF));
  EXPECT_FALSE(env.IsCurveEnabled(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveHPF));
}

namespace {
// A curve of every shape, with a step (two points at 3) and a constant segment.
const VxRTPCGraphPoint kEveryShape[] = {
    P(-10, 2, VxCurveInterpolation_Log3),       P(-4, -1, VxCurveInterpolation_Sine),  P(0, 3, VxCurveInterpolation_Log1),
    P(1, 0.5f, VxCurveInterpolation_InvSCurve), P(3, 4, VxCurveInterpolation_SCurve),  P(3, 7, VxCurveInterpolation_Exp1),
    P(5, 1, VxCurveInterpolation_SineRecip),    P(6, 2, VxCurveInterpolation_Exp3),    P(8, -2, VxCurveInterpolation_Constant),
    P(9, 6, VxCurveInterpolation_Linear),       P(12, 0, VxCurveInterpolation_Linear)};
constexpr VxUInt32 kEveryShapeCount = sizeof kEveryShape / sizeof kEveryShape[0];

struct LookUp {
  float x, y;
};
}  // namespace

// Each point's input, the floats either side of it, a quarter and half way to the next point, and
// inputs beyond both ends, against the values the walking search of a fresh table gave (the
// values themselves are checked against closed forms above). At +inf that search gave a NaN;
// the curve holds its last value there as at FLT_MAX.
TEST_F(Curves, LookUpsAcrossPointsEdgesAndOutOfRange) {
  static const LookUp kEveryShapeLookUps[] = {
      {-INFINITY, 0x1p+1},
      {-0x1.fffffep+127, 0x1p+1},
      {-0x1.93e594p+99, 0x1p+1},
      {-0x1.6p+3, 0x1p+1},
      {-0x1.400002p+3, 0x1p+1},
      {-0x1.4p+3, 0x1p+1},
      {-0x1.3ffffep+3, 0x1.ffffe8p+0},
      {-0x1.1p+3, 0x1.1p-2},
      {-0x1.cp+2, -0x1.4p-1},
      {-0x1.000002p+2, -0x1p+0},
      {-0x1p+2, -0x1p+0},
      {-0x1.fffffep+1, -0x1.fffff4p-1},
      {-0x1.8p+1, 0x1.0e9998p-1},
      {-0x1p+1, 0x1.d4ccc8p+0},
      {-0x1p-149, 0x1.8p+1},
      {0x0p+0, 0x1.8p+1},
      {0x1p-149, 0x1.8p+1},
      {0x1p-2, 0x1.12p+1},
      {0x1p-1, 0x1.7p+0},
      {0x1.fffffep-1, 0x1.000008p-1},
      {0x1p+0, 0x1p-1},
      {0x1.000002p+0, 0x1.00000ap-1},
      {0x1.8p+0, 0x1.bcc8bcp+0},
      {0x1p+1, 0x1.1ffff8p+1},
      {0x1.7ffffep+1, 0x1.fffff8p+1},
      {0x1.8p+1, 0x1.cp+2},
      {0x1.800002p+1, 0x1.bffffep+2},
      {0x1.7ffffep+1, 0x1.fffff8p+1},
      {0x1.8p+1, 0x1.cp+2},
      {0x1.800002p+1, 0x1.bffffep+2},
      {0x1.cp+1, 0x1.84p+2},
      {0x1p+2, 0x1.3p+2},
      {0x1.3ffffep+2, 0x1.000028p+0},
      {0x1.4p+2, 0x1.00007p+0},
      {0x1.400002p+2, 0x1.00007p+0},
      {0x1.5p+2, 0x1.137c7p+0},
      {0x1.6p+2, 0x1.4afad6p+0},
      {0x1.7ffffep+2, 0x1.000032p+1},
      {0x1.8p+2, 0x1p+1},
      {0x1.800002p+2, 0x1p+1},
      {0x1.ap+2, 0x1.fp+0},
      {0x1.cp+2, 0x1.8p+0},
      {0x1.fffffep+2, -0x1.ffffdp+0},
      {0x1p+3, -0x1p+1},
      {0x1.000002p+3, -0x1p+1},
      {0x1.08p+3, -0x1p+1},
      {0x1.1p+3, -0x1p+1},
      {0x1.1ffffep+3, -0x1p+1},
      {0x1.2p+3, 0x1.8p+2},
      {0x1.200002p+3, 0x1.7ffff8p+2},
      {0x1.38p+3, 0x1.2p+2},
      {0x1.5p+3, 0x1.8p+1},
      {0x1.7ffffep+3, 0x1p-19},
      {0x1.8p+3, 0x0p+0},
      {0x1.800002p+3, 0x0p+0},
      {0x1.ap+3, 0x0p+0},
      {0x1.93e594p+99, 0x0p+0},
      {0x1.fffffep+127, 0x0p+0},
      {INFINITY, 0x0p+0},  // the last value (the search of old gave a NaN here)
  };
  CVxConversionTable t;
  ASSERT_EQ(VX_Success, t.Set(kEveryShape, kEveryShapeCount, VxCurveScaling_None));
  for (const LookUp& c : kEveryShapeLookUps) EXPECT_EQ(c.y, t.Convert(c.x)) << std::hexfloat << c.x;
  // The same look-ups in reverse order (a search that kept state would start elsewhere).
  for (size_t i = sizeof kEveryShapeLookUps / sizeof kEveryShapeLookUps[0]; i-- > 0;)
    EXPECT_EQ(kEveryShapeLookUps[i].y, t.Convert(kEveryShapeLookUps[i].x)) << std::hexfloat << kEveryShapeLookUps[i].x;

  // One point: one value everywhere, scaled.
  static const LookUp kOnePointLookUps[] = {
      {-INFINITY, 0x1.7e4eep+9},
      {-0x1.fffffep+127, 0x1.7e4eep+9},
      {0x1p+0, 0x1.7e4eep+9},
      {0x1.fffffep+0, 0x1.7e4eep+9},
      {0x1p+1, 0x1.7e4eep+9},
      {0x1.000002p+1, 0x1.7e4eep+9},
      {0x1.cp+2, 0x1.7e4eep+9},
      {0x1.fffffep+127, 0x1.7e4eep+9},
      {INFINITY, 0x1.7e4eep+9},  // the last value
  };
  const VxRTPCGraphPoint one[] = {P(2, 5, VxCurveInterpolation_Linear)};
  CVxConversionTable o;
  ASSERT_EQ(VX_Success, o.Set(one, 1, VxCurveScaling_dB));
  for (const LookUp& c : kOnePointLookUps) EXPECT_EQ(c.y, o.Convert(c.x)) << std::hexfloat << c.x;

  // A NaN input takes the first value, whatever was looked up before.
  t.Convert(10.f);
  EXPECT_EQ(2.f, t.Convert(NAN));
  t.Convert(-5.f);
  EXPECT_EQ(2.f, t.Convert(NAN));
  EXPECT_EQ(2.f, VxGSValue(t.Convert(VxGSValue(NAN))).toFloat());
  EXPECT_EQ(0x1.7e4eep+9f, o.Convert(NAN));
}

namespace {
class CurvesConcurrency : public ::testing::Test {
 protected:
  ScopedMemoryMgr m_mem;
};
}  // namespace

// Voices analysed side by side convert through the same curves: several threads look up through
// one table, each going over the inputs in its own order (far jumps and small steps), and every
// value is the one the same input gives on one thread.
TEST_F(CurvesConcurrency, ThreadsConvertingThroughOneTableGetTheOneThreadValues) {
  CVxConversionTable t;
  ASSERT_EQ(VX_Success, t.Set(kEveryShape, kEveryShapeCount, VxCurveScaling_dB));
  constexpr VxUInt32 kInputs = 997;  // prime: each thread's stride visits every input
  std::vector<float> xs(kInputs), ref(kInputs);
  for (VxUInt32 i = 0; i < kInputs; ++i) {
    xs[i] = -12.f + 26.f * (float)i / (float)(kInputs - 1);
    ref[i] = t.Convert(xs[i]);
  }
  constexpr int kThreads = 4;
  constexpr VxUInt32 kRounds = 20;
  const VxUInt32 strides[kThreads] = {1, 2, 498, 331};
  VxUInt32 wrong[kThreads] = {};
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&, k] {
      VxUInt32 j = (VxUInt32)k * 101;
      for (VxUInt32 n = 0; n < kRounds * kInputs; ++n, j = (j + strides[k]) % kInputs)
        if (!(t.Convert(xs[j]) == ref[j])) ++wrong[k];
    });
  for (std::thread& th : threads) th.join();
  for (int k = 0; k < kThreads; ++k) EXPECT_EQ(0u, wrong[k]) << "thread " << k;
}
