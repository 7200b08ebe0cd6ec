// The attenuation share set: its bank record (cone, slots, curves, RTPC curves), the curve each
// slot yields (own, none, the project's), the maximum radius, the contexts told of changes, and
// records that are cut, empty or name curves they do not carry.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bank/BankTestSupport.h"
#include "gameobjects/VxAttenuation.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbAttenuationWriter.h"

using namespace vxtest;

namespace {

// A context that counts what the set tells it.
struct CountingUser : IVxAttenuationUser {
  int updates = 0;
  std::vector<const VxRtpcCurve*> refs;
  void UpdateAttenuationInfo() override { ++updates; }
  void AddAttenuationRtpcCurveRef(const VxRtpcCurve* in_p) override { refs.push_back(in_p); }
  void RemoveAttenuationRtpcCurveRef(const VxRtpcCurve* in_p) override {
    for (size_t i = 0; i < refs.size(); ++i)
      if (refs[i] == in_p) {
        refs.erase(refs.begin() + (long)i);
        return;
      }
  }
};

struct AttDeleter {
  void operator()(CVxAttenuation* p) const { p->Release(); }
};
using AttPtr = std::unique_ptr<CVxAttenuation, AttDeleter>;

vxbank::AttenuationRecipe DistanceRecipe() {
  vxbank::AttenuationRecipe s;
  s.id = 77;
  s.curves.push_back({0, {{0, 0, 4}, {10, -6, 4}, {50, -40, 4}}});  // dry volume, dB
  s.curves.push_back({0, {{0, 0, 4}, {50, 60, 4}}});                // low-pass
  s.slots[0] = 0;
  s.slots[3] = 1;
  return s;
}

AttPtr Read(const vxbank::Bytes& in_record, VXRESULT& out_eRes) {
  AttPtr p(CVxAttenuation::Create(77));
  out_eRes = p ? p->SetInitialValues(in_record.data(), (VxUInt32)in_record.size()) : VX_InsufficientMemory;
  return p;
}

AttPtr ReadOk(const vxbank::AttenuationRecipe& in_recipe) {
  VXRESULT eRes = VX_Fail;
  AttPtr p = Read(vxbank::AttenuationRecord(in_recipe), eRes);
  EXPECT_EQ(eRes, VX_Success);
  return p;
}

}  // namespace

TEST(VxAttenuation, ConeAnglesAreHalvedInRadiansAndAbsentWhenDisabled) {
  ScopedMemoryMgr mem;
  vxbank::AttenuationRecipe s = DistanceRecipe();
  s.heightSpread = true;
  s.coneEnabled = true;
  s.insideAngle = 90;
  s.outsideAngle = 180;
  s.outsideVolume = -12;
  s.coneLPF = 30;
  s.coneHPF = 5;
  AttPtr on = ReadOk(s);
  EXPECT_TRUE(on->IsConeEnabled());
  EXPECT_TRUE(on->IsHeightSpreadEnabled());
  EXPECT_NEAR(on->GetConeInsideAngle(), 0.785398f, 1e-6f);
  EXPECT_NEAR(on->GetConeOutsideAngle(), 1.570796f, 1e-6f);
  EXPECT_EQ(on->GetConeOutsideVolume(), -12.0f);
  EXPECT_EQ(on->GetConeLPF(), 30.0f);
  EXPECT_EQ(on->GetConeHPF(), 5.0f);

  // Cone off: the slot bytes follow the two flag bytes at once, and the five values are 0.
  s.coneEnabled = false;
  s.heightSpread = false;
  const vxbank::Bytes rec = vxbank::AttenuationRecord(s);
  EXPECT_EQ(rec[6], 0);  // slot 0 names curve 0, right after ID and the two flags
  EXPECT_EQ(rec[6 + 3], 1);
  AttPtr off = ReadOk(s);
  EXPECT_FALSE(off->IsConeEnabled());
  EXPECT_FALSE(off->IsHeightSpreadEnabled());
  EXPECT_EQ(off->GetConeInsideAngle(), 0.0f);
  EXPECT_EQ(off->GetConeOutsideVolume(), 0.0f);
  EXPECT_EQ(off->GetConeLPF(), 0.0f);
}

// An engine for the project's obstruction and occlusion curves.
class AttenuationBankTest : public BankTest {};

TEST_F(AttenuationBankTest, SlotsYieldTheirCurveNoneOrTheProjectsOnlyWhereOneExists) {
  const VxRTPCGraphPoint proj[] = {{0, 0, 4}, {100, -20, 4}};
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 3; ++y) {
      ASSERT_EQ(g_pEnvironmentMgr->SetObsOccCurve((CVxEnvironmentsMgr::eCurveXType)x, (CVxEnvironmentsMgr::eCurveYType)y,
                                                  2, proj, VxCurveScaling_None),
                VX_Success);
      g_pEnvironmentMgr->SetCurveEnabled((CVxEnvironmentsMgr::eCurveXType)x, (CVxEnvironmentsMgr::eCurveYType)y, true);
    }
  vxbank::AttenuationRecipe s = DistanceRecipe();
  for (unsigned i = 4; i < vxbank::kNumAttenuationSlots; ++i) s.slots[i] = vxbank::kAttenuationProjectCurve;
  AttPtr a = ReadOk(s);

  EXPECT_NE(a->GetCurve(AttenuationCurveID_VolumeDry), nullptr);
  EXPECT_EQ(a->GetCurve(AttenuationCurveID_VolumeAuxGameDef), nullptr);  // 255
  // 254 on a slot without a project counterpart: no curve, from either accessor.
  for (VxUInt32 slot : {AttenuationCurveID_HighPassFilter, AttenuationCurveID_Spread, AttenuationCurveID_Focus}) {
    EXPECT_TRUE(a->UsesProject(slot));
    EXPECT_EQ(a->GetEffectiveCurve(slot), nullptr) << slot;
  }
  // Slots 7 to 18 take the project curve of their kind: diffraction the obstruction curves,
  // transmission the occlusion curves.
  struct Case {
    VxUInt32 slot;
    CVxEnvironmentsMgr::eCurveXType x;
    CVxEnvironmentsMgr::eCurveYType y;
  };
  const Case cases[] = {
      {AttenuationCurveID_ObstructionVolume, CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveVol},
      {AttenuationCurveID_ObstructionHPF, CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveHPF},
      {AttenuationCurveID_OcclusionLPF, CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveLPF},
      {AttenuationCurveID_DiffractionVolume, CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveVol},
      {AttenuationCurveID_DiffractionLPF, CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveLPF},
      {AttenuationCurveID_TransmissionVolume, CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveVol},
      {AttenuationCurveID_TransmissionHPF, CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveHPF},
  };
  for (const Case& c : cases) EXPECT_EQ(a->GetEffectiveCurve(c.slot), g_pEnvironmentMgr->GetCurve(c.x, c.y)) << c.slot;
  // A project curve switched off gives none.
  g_pEnvironmentMgr->SetCurveEnabled(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveVol, false);
  EXPECT_EQ(a->GetEffectiveCurve(AttenuationCurveID_OcclusionVolume), nullptr);
  EXPECT_EQ(a->GetEffectiveCurve(AttenuationCurveID_TransmissionVolume), nullptr);
}

TEST(VxAttenuation, ACurveOnADryAndAFilterSlotIsLinearisedAndServesBoth) {
  ScopedMemoryMgr mem;
  vxbank::AttenuationRecipe s;
  s.curves.push_back({0, {{0, 0, 4}, {10, -6, 4}}});
  s.slots[AttenuationCurveID_VolumeDry] = 0;
  s.slots[AttenuationCurveID_LowPassFilter] = 0;
  AttPtr a = ReadOk(s);
  const CVxConversionTable* dry = a->GetCurve(AttenuationCurveID_VolumeDry);
  ASSERT_NE(dry, nullptr);
  EXPECT_EQ(a->GetCurve(AttenuationCurveID_LowPassFilter), dry);
  // Linear gains: 0 dB is 1, and halfway the curve's -3 dB is 10^(-3/20); the curve's dB-to-gain
  // conversion is the engine's fast one (within 0.02 dB).
  EXPECT_NEAR(dry->Convert(0.0f), 1.0f, 2e-3f);
  EXPECT_NEAR(dry->Convert(5.0f), std::pow(10.0f, -3.0f / 20.0f), 2e-3f);

  // Named by the low-pass slot alone, the same curve keeps its authored values.
  s.slots[AttenuationCurveID_VolumeDry] = 255;
  AttPtr lpfOnly = ReadOk(s);
  EXPECT_NEAR(lpfOnly->GetCurve(AttenuationCurveID_LowPassFilter)->Convert(5.0f), -3.0f, 1e-5f);
}

TEST(VxAttenuation, MaxRadiusIsTheLastInputOfTheDryCurve) {
  ScopedMemoryMgr mem;
  VxReal32 r = -1.0f;
  EXPECT_TRUE(ReadOk(DistanceRecipe())->GetMaxRadius(r));
  EXPECT_EQ(r, 50.0f);
  vxbank::AttenuationRecipe noDry = DistanceRecipe();
  noDry.slots[0] = 255;
  EXPECT_FALSE(ReadOk(noDry)->GetMaxRadius(r));
  EXPECT_EQ(r, 0.0f);
}

TEST(VxAttenuation, ContextsAreListedOnceAndToldOfRtpcChanges) {
  ScopedMemoryMgr mem;
  vxbank::AttenuationRecipe s = DistanceRecipe();
  vxbank::RtpcCurveRecipe rtpc;
  rtpc.syncID = 900;
  rtpc.paramID = 46;
  rtpc.curveID = 1;
  rtpc.points = {{0, 0, 4}, {1, 5, 4}};
  s.rtpcCurves.push_back(rtpc);
  AttPtr a = ReadOk(s);
  ASSERT_EQ(a->GetRtpcCurves().Length(), 1u);

  CountingUser u1, u2;
  ASSERT_EQ(a->AddPBI(&u1), VX_Success);
  ASSERT_EQ(a->AddPBI(&u1), VX_Success);
  ASSERT_EQ(a->AddPBI(&u2), VX_Success);
  EXPECT_EQ(a->NumPBIs(), 2u);

  // The identical curve again: success, nobody told.
  VxRtpcCurveParams p;
  p.syncID = 900;
  p.paramID = 46;
  p.curveID = 1;
  p.numPoints = 2;
  const VxRTPCGraphPoint same[] = {{0, 0, 4}, {1, 5, 4}};
  EXPECT_EQ(a->AddRtpcCurve(p, same), VX_Success);
  EXPECT_EQ(u1.updates, 0);
  EXPECT_TRUE(u1.refs.empty());

  // A new curve: both reference it and re-read the set.
  p.curveID = 2;
  const VxRTPCGraphPoint other[] = {{0, 0, 4}, {1, 3, 4}};
  EXPECT_EQ(a->AddRtpcCurve(p, other), VX_Success);
  EXPECT_EQ(u1.updates, 1);
  EXPECT_EQ(u2.updates, 1);
  ASSERT_EQ(u1.refs.size(), 1u);
  EXPECT_EQ(u1.refs[0]->curveID, 2u);

  a->RemoveRtpcCurve(2);
  EXPECT_TRUE(u1.refs.empty());
  EXPECT_EQ(u2.updates, 2);
  a->RemovePBI(&u2);
  a->UpdatePBIs();
  EXPECT_EQ(u1.updates, 3);
  EXPECT_EQ(u2.updates, 2);
  a->RemovePBI(&u1);
  EXPECT_EQ(a->NumPBIs(), 0u);
}

TEST(VxAttenuation, ALiveEditReplacesEverythingAndTellsTheContexts) {
  ScopedMemoryMgr mem;
  AttPtr a = ReadOk(DistanceRecipe());
  CountingUser u;
  ASSERT_EQ(a->AddPBI(&u), VX_Success);

  const VxRTPCGraphPoint dry[] = {{0, 0, 4}, {80, -30, 4}};
  const VxRTPCGraphPoint rtpc[] = {{0, 0, 4}, {1, 2, 4}};
  VxVexloGraphCurve curves[1];
  curves[0].ulConversionArraySize = 2;
  curves[0].pArrayConversion = dry;
  VxVexloRTPCreg reg[1];
  reg[0].ulConversionArraySize = 2;
  reg[0].pArrayConversion = rtpc;
  reg[0].RTPCID = 900;
  reg[0].paramID = 46;
  reg[0].RTPCCurveID = 5;
  VxVexloAttenuation edit;
  edit.bIsConeEnabled = true;
  edit.fInsideAngle = 60;
  edit.fOutsideAngle = 120;
  edit.fOutsideVolume = -9;
  for (VxUInt8& slot : edit.curveToUse) slot = VX_ATTENUATION_CURVE_NONE;
  edit.curveToUse[AttenuationCurveID_VolumeDry] = 0;
  edit.uNumCurves = 1;
  edit.paCurves = curves;
  edit.uNumRTPCReg = 1;
  edit.paRTPCReg = reg;
  ASSERT_EQ(a->SetAttenuationParams(edit), VX_Success);

  VxReal32 r = 0;
  EXPECT_TRUE(a->GetMaxRadius(r));
  EXPECT_EQ(r, 80.0f);
  EXPECT_EQ(a->GetCurve(AttenuationCurveID_LowPassFilter), nullptr);  // no longer named
  EXPECT_NEAR(a->GetConeInsideAngle(), 3.14159265f / 6.0f, 1e-6f);
  EXPECT_EQ(a->GetConeOutsideVolume(), -9.0f);
  ASSERT_EQ(a->GetRtpcCurves().Length(), 1u);
  EXPECT_EQ(a->GetRtpcCurves()[0]->curveID, 5u);
  ASSERT_EQ(u.refs.size(), 1u);  // the new curve, referenced once
  EXPECT_GE(u.updates, 1);
  a->RemovePBI(&u);
}

// Bad records: cut anywhere, no curve, more curves than slots, a slot past the curves.
TEST(VxAttenuation, BadRecordsAreRefused) {
  ScopedMemoryMgr mem;
  vxbank::AttenuationRecipe s = DistanceRecipe();
  s.coneEnabled = true;
  s.insideAngle = 90;
  vxbank::RtpcCurveRecipe rtpc;
  rtpc.syncID = 900;
  rtpc.paramID = 46;
  rtpc.points = {{0, 0, 4}, {1, 5, 4}};
  s.rtpcCurves.push_back(rtpc);
  const vxbank::Bytes whole = vxbank::AttenuationRecord(s);
  for (size_t n = 0; n < whole.size(); ++n) {
    VXRESULT eRes = VX_Success;
    AttPtr a = Read(vxbank::Bytes(whole.begin(), whole.begin() + (long)n), eRes);
    EXPECT_EQ(eRes, VX_BankReadError) << "cut at " << n;
  }

  struct Case {
    const char* what;
    int claimed;        // curve count written (-1: the real one)
    int curves;         // curves written
    int slot;           // a slot to set, -1 none
    VxUInt8 value;
    VXRESULT expected;
  };
  const Case cases[] = {
      {"no curve", 0, 0, -1, 0, VX_Fail},
      {"more curves than slots", 20, 20, -1, 0, VX_BankReadError},
      {"255 curves", 255, 1, -1, 0, VX_BankReadError},
      {"slot names the curve count", -1, 2, 7, 2, VX_BankReadError},
      {"slot names a curve far past the tables", -1, 2, 12, 253, VX_BankReadError},
      {"19 curves, slot 18 names the last", -1, 19, 18, 18, VX_Success},
  };
  AssertRecorder asserts;  // bank content reaches no assertion: an empty curve list is a refusal
  for (const Case& c : cases) {
    vxbank::AttenuationRecipe b;
    for (int i = 0; i < c.curves; ++i) b.curves.push_back({0, {{0, 0, 4}, {(float)i + 1, -1, 4}}});
    b.claimedCurves = c.claimed;
    if (c.curves) b.slots[0] = 0;
    if (c.slot >= 0) b.slots[c.slot] = c.value;
    VXRESULT eRes = VX_Success;
    AttPtr a = Read(vxbank::AttenuationRecord(b), eRes);
    EXPECT_EQ(eRes, c.expected) << c.what;
  }
  EXPECT_FALSE(asserts.Saw("NumCurves"));
}

// A record claiming more curves than the set has slots is refused before anything is stored or
// allocated. Every allocation fails here, so that a reader that went on would find no room for
// any curve and answer with the memory failure, without ever storing one past the tables.
TEST(Attenuation, TooManyCurvesAreRefusedBeforeAnyAllocation) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  struct Case {
    const char* what;
    int curves;
  };
  const Case cases[] = {
      {"one curve more than the slots", AttenuationCurveID_MaxCount + 1},
      {"255 curves", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxbank::AttenuationRecipe b;
    for (int i = 0; i < c.curves; ++i) b.curves.push_back({0, {{0, 0, 4}, {(float)i + 1, -1, 4}}});
    b.slots[0] = 0;
    const vxbank::Bytes rec = vxbank::AttenuationRecord(b);
    AttPtr a(CVxAttenuation::Create(77));
    ASSERT_TRUE(a);
    FailingMemHooks::Reset();
    FailingMemHooks::FailFromCall(1);
    const VXRESULT eRes = a->SetInitialValues(rec.data(), (VxUInt32)rec.size());
    const std::uint32_t uCalls = FailingMemHooks::AllocCalls();
    FailingMemHooks::Disarm();
    EXPECT_EQ(VX_BankReadError, eRes);
    EXPECT_EQ(0u, uCalls);
    for (VxUInt32 slot = 0; slot < AttenuationCurveID_MaxCount; ++slot) EXPECT_EQ(nullptr, a->GetCurve(slot)) << slot;
  }
}

// Through a bank: a cut attenuation record fails the load and leaves nothing in the index.

TEST_F(AttenuationBankTest, ACutRecordFailsTheLoadAndReleasesTheObject) {
  const vxbank::Bytes rec = vxbank::AttenuationRecord(DistanceRecipe());
  for (size_t n : {(size_t)4, rec.size() / 2, rec.size() - 1}) {
    vxbank::BankWriter w(31);
    w.Record(vxbank::Hirc_Attenuation, vxbank::Bytes(rec.begin(), rec.begin() + (long)n));
    EXPECT_EQ(Load(w.Build()), VX_BankReadError) << n;
    EXPECT_EQ(g_pIndex->GetAttenuations().Length(), 0u) << n;
    EXPECT_EQ(NumBanks(), 0u);
  }
  vxbank::BankWriter w(31);
  w.Record(vxbank::Hirc_Attenuation, rec);
  ASSERT_EQ(Load(w.Build()), VX_Success);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_ATTENUATION, 77), 1);
  ASSERT_EQ(Unload(31), VX_Success);
  EXPECT_EQ(g_pIndex->GetAttenuations().Length(), 0u);
}
