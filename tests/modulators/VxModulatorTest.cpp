// Modulator definitions: the bank record (properties, ranges, curves) of the three kinds, their
// defaults and flags, random ranges and their clamping, the curves a modulator refuses, live
// edits, and records that are cut or whose counts lie, alone and through a bank load.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "bank/BankTestSupport.h"
#include "base/VxRandom.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorCtx.h"
#include "modulators/VxModulatorData.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "gamesync/VxGameSyncMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbModulatorWriter.h"

using namespace vxtest;

namespace {

// Holds the reference that comes with Create and gives it back through Release rather than delete,
// so a modulator that someone else also references is not destroyed under them.
struct ModDeleter {
  void operator()(CVxModulator* p) const { p->Release(); }
};
using ModPtr = std::unique_ptr<CVxModulator, ModDeleter>;

// Creates the modulator and feeds it the record, handing back both the object and the result. A
// failed read still returns the object, so the caller releases it in the normal way; a null from
// Create becomes VX_InsufficientMemory. The object's ID comes from in_id, 500 unless given, not
// from the recipe.
ModPtr Read(VxUInt32 in_eType, const vxbank::Bytes& in_record, VXRESULT& out_eRes, VxUniqueID in_id = 500) {
  ModPtr p(CVxModulator::Create(in_eType, in_id));
  out_eRes = p ? p->SetInitialValues(in_record.data(), (VxUInt32)in_record.size()) : VX_InsufficientMemory;
  return p;
}

// For records that must be read without error. The check does not stop the test, so a failed read
// is recorded and the object is still returned.
ModPtr ReadOk(VxUInt32 in_eType, const vxbank::ModulatorRecipe& in_recipe) {
  // Starts as a failure, so success can only come from the read itself.
  VXRESULT eRes = VX_Fail;
  ModPtr p = Read(in_eType, vxbank::ModulatorRecord(in_recipe), eRes);
  EXPECT_EQ(eRes, VX_Success);
  return p;
}

// The third field selects which of the two values counts: false for the float, true for the
// integer. The other value is a filler 0.
vxbank::PropRecipe FloatProp(VxUInt8 in_id, float in_f) { return vxbank::PropRecipe{in_id, in_f, false, 0}; }
vxbank::PropRecipe IntProp(VxUInt8 in_id, VxInt32 in_i) { return vxbank::PropRecipe{in_id, 0, true, in_i}; }

// A rising curve from 0 at x = 0 to 2 at x = 100. The tests that use it look at how a curve is
// stored, sorted, counted or linked, not at its height; ConstCurve serves where the value matters.
vxbank::RtpcCurveRecipe Curve(VxUInt32 in_param, VxUInt32 in_curveID, VxUInt32 in_syncID = 900, VxUInt8 in_syncType = 0) {
  vxbank::RtpcCurveRecipe c;
  c.syncID = in_syncID;
  c.syncType = in_syncType;
  c.paramID = in_param;
  c.curveID = in_curveID;
  c.points = {{0, 0, 4}, {100, 2, 4}};
  return c;
}

// An LFO with a property, an integer property, a float and an integer range and two curves.
vxbank::ModulatorRecipe RichLfo() {
  vxbank::ModulatorRecipe s;
  s.id = 500;
  s.props = {FloatProp(VxModulatorPropID_LfoFrequency, 5.0f), IntProp(VxModulatorPropID_LfoWaveform, 2),
             IntProp(VxModulatorPropID_Scope, VxModulatorScope_GameObject)};
  s.ranges = {{VxModulatorPropID_LfoFrequency, -1.0f, 1.0f, false, 0, 0}};
  // The curve on the higher property comes first, so a reader that kept the record's order would
  // fail the sorting test. The cut and count tests also rely on the totals here: three properties,
  // one range, two curves, two points in each.
  s.curves = {Curve(VxModulatorPropID_LfoFrequency, 2), Curve(VxModulatorPropID_LfoDepth, 7)};
  return s;
}

}  // namespace

TEST(VxModulator, AnEmptyRecordLeavesEveryPropertyAtItsDefaultForEachKind) {
  ScopedMemoryMgr mem;
  struct Case {
    VxUInt32 type;
    bool automated, retrigger, stopWhenFinished;
    VxInt32 widestScope;
  };
  // The last column is the largest scope value the kind accepts. The loop checks it, the value
  // just above and -1, which pins both ends of the accepted interval.
  const Case cases[] = {{VxModulatorType_LFO, true, false, false, VxModulatorScope_Global},
                        {VxModulatorType_Envelope, true, true, true, VxModulatorScope_Note},
                        {VxModulatorType_Time, false, false, true, VxModulatorScope_Note}};
  vxbank::ModulatorRecipe empty;
  empty.id = 500;
  for (const Case& c : cases) {
    ModPtr m = ReadOk(c.type, empty);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetType(), (VxModulatorType)c.type);
    EXPECT_EQ(m->GetScope(), VxModulatorScope_Voice);
    EXPECT_EQ(m->SupportsAutomatedParams(), c.automated) << c.type;
    EXPECT_EQ(m->Retriggers(), c.retrigger) << c.type;
    EXPECT_EQ(m->ShouldStopWhenFinished(), c.stopWhenFinished) << c.type;
    EXPECT_TRUE(m->SupportsScope(c.widestScope));
    EXPECT_FALSE(m->SupportsScope(c.widestScope + 1));
    EXPECT_FALSE(m->SupportsScope(-1));
    EXPECT_EQ(m->GetGameSyncID(), VxGameSyncID(VxGameSyncType_Modulator, 500));
    EXPECT_EQ(m->RtpcCurves().Length(), 0u);
  }
  // The authored defaults, exactly as single-precision values.
  ModPtr m = ReadOk(VxModulatorType_Envelope, empty);
  // These IDs and those in the integer table together cover 0 to 20 except 9, the unread property.
  // An envelope answers for LFO and time properties as well, so one object is enough to check
  // every default.
  const struct {
    VxUInt32 id;
    float value;
  } floats[] = {{2, 1.0f}, {3, 1.0f}, {4, 1.0f}, {6, 0.0f}, {7, 0.0f}, {8, 0.0f}, {10, 100.0f}, {11, 0.5f},
                {12, 200.0f}, {13, 0.3f}, {14, -1.0f}, {15, 1000.0f}, {17, 10.0f}, {19, 1.0f}, {20, 0.0f}};
  for (const auto& f : floats) {
    // -7 is no property's default, so a GetPropValue that left its output untouched would be
    // caught.
    VxReal32 v = -7;
    m->GetPropValue(v, f.id);
    EXPECT_EQ(v, f.value) << f.id;
  }
  const struct {
    VxUInt32 id;
    VxInt32 value;
  } ints[] = {{0, 0}, {1, 1}, {5, 0}, {16, 1}, {18, 1}};
  for (const auto& i : ints) {
    VxInt32 v = -7;
    m->GetPropValue(v, i.id);
    EXPECT_EQ(v, i.value) << i.id;
  }
}

// An unknown kind gives a null pointer as well as an assert, so there is no object to release
// here.
TEST(VxModulator, CreateRefusesAnUnknownKind) {
  ScopedMemoryMgr mem;
  AssertRecorder asserts;
  EXPECT_EQ(CVxModulator::Create(3, 1), nullptr);
  EXPECT_TRUE(asserts.Saw("Unknown modulator type."));
}

TEST(VxModulator, ARecordKeepsItsPropertiesRangesAndSortedCurves) {
  ScopedMemoryMgr mem;
  ModPtr m = ReadOk(VxModulatorType_LFO, RichLfo());
  ASSERT_TRUE(m);
  VxReal32 f = 0;
  m->GetPropValue(f, VxModulatorPropID_LfoFrequency);
  EXPECT_EQ(f, 5.0f);
  VxInt32 w = 0;
  m->GetPropValue(w, VxModulatorPropID_LfoWaveform);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(m->GetScope(), VxModulatorScope_GameObject);
  EXPECT_TRUE(m->HasRange(VxModulatorPropID_LfoFrequency));
  EXPECT_FALSE(m->HasRange(VxModulatorPropID_LfoDepth));
  ASSERT_EQ(m->RtpcCurves().Length(), 2u);
  // Sorted by property: depth (2) before frequency (4), whatever the record's order.
  EXPECT_EQ(m->RtpcCurves()[0]->paramID, (VxUInt32)VxModulatorPropID_LfoDepth);
  EXPECT_EQ(m->RtpcCurves()[1]->paramID, (VxUInt32)VxModulatorPropID_LfoFrequency);
  // Each stored curve carries its owner's type and ID; these are set when the modulator takes the
  // curve, since the recipe names neither.
  EXPECT_EQ(m->RtpcCurves()[1]->ownerType, (VxUInt32)VxRtpcCurve::OwnerType_Modulator);
  EXPECT_EQ(m->RtpcCurves()[1]->ownerID, 500u);
  // Removal goes by curve ID, not by property or position. Curve 7 is the one on depth at index 0,
  // so the frequency curve, ID 2, moves down to take its place.
  m->RemoveRtpcCurve(7);
  ASSERT_EQ(m->RtpcCurves().Length(), 1u);
  EXPECT_EQ(m->RtpcCurves()[0]->curveID, 2u);
}

TEST(VxModulator, CurvesItCannotTakeAreRefusedAndAnIdenticalOneChangesNothing) {
  ScopedMemoryMgr mem;
  vxbank::ModulatorRecipe empty;
  ModPtr m = ReadOk(VxModulatorType_LFO, empty);
  ASSERT_TRUE(m);
  // The modulator's own ID is 500, from Read's default. That makes a modulator sync of 500 a curve
  // driven by itself, while 501 is another modulator and is accepted even though none with that ID
  // exists in this test.
  const VxRTPCGraphPoint pts[] = {{0, 0, 4}, {1, 1, 4}};
  struct Case {
    const char* what;
    VxUInt32 param;
    VxUInt8 syncType;
    VxUInt32 syncID;
    VXRESULT expected;
  };
  const Case cases[] = {
      {"driven by itself", VxModulatorPropID_LfoDepth, VxGameSyncType_Modulator, 500, VX_InvalidParameter},
      {"the scope", VxModulatorPropID_Scope, VxGameSyncType_GameParameter, 9, VX_InvalidParameter},
      {"the loops", VxModulatorPropID_TimeLoops, VxGameSyncType_GameParameter, 9, VX_InvalidParameter},
      {"past the properties", 200, VxGameSyncType_GameParameter, 9, VX_InvalidParameter},
      {"by another modulator", VxModulatorPropID_LfoDepth, VxGameSyncType_Modulator, 501, VX_Success},
      {"the unread property", VxModulatorPropID_Unused, VxGameSyncType_GameParameter, 9, VX_Success},
  };
  // The ID advances for refused curves too, so the six cases use IDs 1 to 6 and the last accepted
  // curve has ID 6. The repeat after the loop depends on that.
  VxUInt32 curveID = 1;
  VxUInt32 accepted = 0;
  for (const Case& c : cases) {
    // A fresh recorder for each case, so an assert from one refusal is not counted against the
    // next case.
    AssertRecorder asserts;
    VxRtpcCurveParams p;
    p.syncType = c.syncType;
    p.syncID = c.syncID;
    p.paramID = c.param;
    p.curveID = curveID++;
    p.numPoints = 2;
    EXPECT_EQ(m->AddRtpcCurve(p, pts), c.expected) << c.what;
    // A refusal must assert and an acceptance must stay silent; the comparison of the two
    // conditions checks both directions at once.
    EXPECT_EQ(asserts.Count() != 0, c.expected != VX_Success) << c.what;
    if (c.expected == VX_Success) ++accepted;
    EXPECT_EQ(m->RtpcCurves().Length(), accepted) << c.what;
  }
  // The same curve again: success, still one curve.
  VxRtpcCurveParams p;
  p.syncID = 9;
  p.paramID = VxModulatorPropID_Unused;
  p.curveID = 6;
  p.numPoints = 2;
  EXPECT_EQ(m->AddRtpcCurve(p, pts), VX_Success);
  EXPECT_EQ(m->RtpcCurves().Length(), accepted);
}

TEST(VxModulator, RangesRandomiseAndClampOnlyWhereAnEntryExists) {
  ScopedMemoryMgr mem;
  // A fixed seed makes the draws below the same on each run.
  VXRANDOM::VxRandomInit(12345);
  vxbank::ModulatorRecipe s;
  // The record mixes LFO and time properties on a time modulator. ApplyRange goes by the entry for
  // the property ID, whatever the modulator's kind, so one object serves for float and integer
  // ranges alike.
  s.ranges = {{VxModulatorPropID_LfoDepth, 0.0f, 0.0f, false, 0, 0},
              {VxModulatorPropID_TimeLoops, 0, 0, true, -5, 5},
              {VxModulatorPropID_LfoInitialPhase, -10.0f, 10.0f, false, 0, 0},
              {VxModulatorPropID_TimeDuration, 0, 0, true, 2147483647, 2147483647}};
  ModPtr m = ReadOk(VxModulatorType_Time, s);
  ASSERT_TRUE(m);

  // No entry: neither randomised nor clamped.
  VxReal32 f = 30000.0f;
  // 30000 lies above the upper bound of 20000 and still comes back unchanged: the bounds passed in
  // have no effect without an entry for the property.
  m->ApplyRange(VxModulatorPropID_LfoFrequency, f, 0.0f, 20000.0f);
  EXPECT_EQ(f, 30000.0f);
  // A (0, 0) entry clamps without drawing.
  const VxUInt64 uSeedBefore = VXRANDOM::g_VxRng.Seed();
  f = 250.0f;
  m->ApplyRange(VxModulatorPropID_LfoDepth, f, 0.0f, 100.0f);
  EXPECT_EQ(f, 100.0f);
  EXPECT_EQ(VXRANDOM::g_VxRng.Seed(), uSeedBefore);

  // Loops 3 with (-5, 5), clamped to [1, 100]: every result in 1..8, both ends reached.
  VxInt32 lo = 1000, hi = -1000;
  for (int k = 0; k < 2000; ++k) {
    VxInt32 loops = 3;
    m->ApplyRange(VxModulatorPropID_TimeLoops, loops, 1, 100);
    lo = std::min(lo, loops);
    hi = std::max(hi, loops);
  }
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 8);

  // A float range draws within [value + min, value + max].
  for (int k = 0; k < 200; ++k) {
    VxReal32 phase = 0.0f;
    // The clamp bounds are far wider than the range, so the limits of -10 and 10 checked below
    // come from the draw and not from the clamp.
    m->ApplyRange(VxModulatorPropID_LfoInitialPhase, phase, -180.0f, 180.0f);
    EXPECT_GE(phase, -10.0f);
    EXPECT_LE(phase, 10.0f);
  }

  // A NaN (a curve's sum gone wrong) leaves as the lower bound, never as NaN.
  f = std::numeric_limits<float>::quiet_NaN();
  m->ApplyRange(VxModulatorPropID_LfoDepth, f, 0.0f, 100.0f);
  EXPECT_EQ(f, 0.0f);
  // An integer offset at the limit does not wrap the sum negative.
  VxInt32 big = 2147483647;
  m->ApplyRange(VxModulatorPropID_TimeDuration, big, 1, 2147483646);
  EXPECT_EQ(big, 2147483646);
}

// SetVxProp takes a value with its range and returns true if either differs from what is stored.
// The calls build on one another, so their order matters.
TEST(VxModulator, LiveEditsStoreValuesAndRangesAndReportWhetherAnythingChanged) {
  ScopedMemoryMgr mem;
  vxbank::ModulatorRecipe s;
  ModPtr m = ReadOk(VxModulatorType_Envelope, s);
  ASSERT_TRUE(m);
  // Neither the value nor the range is new: 100 is the default, and (0, 0) on a property without a
  // range does not create an entry.
  EXPECT_FALSE(m->SetVxProp(VxModulatorPropID_EnvAttackTime, 100.0f, 0.0f, 0.0f));  // the default
  EXPECT_FALSE(m->HasRange(VxModulatorPropID_EnvAttackTime));
  EXPECT_TRUE(m->SetVxProp(VxModulatorPropID_EnvAttackTime, 2.0f, 0.0f, 0.0f));
  EXPECT_FALSE(m->HasRange(VxModulatorPropID_EnvAttackTime));
  // The value is still 2, so the true comes from the new range alone. The same call again finds
  // nothing to change.
  EXPECT_TRUE(m->SetVxProp(VxModulatorPropID_EnvAttackTime, 2.0f, -1.0f, 1.0f));
  EXPECT_FALSE(m->SetVxProp(VxModulatorPropID_EnvAttackTime, 2.0f, -1.0f, 1.0f));
  // Once a range exists, (0, 0) replaces it (a clamp only).
  EXPECT_TRUE(m->SetVxProp(VxModulatorPropID_EnvAttackTime, 2.0f, 0.0f, 0.0f));
  EXPECT_TRUE(m->HasRange(VxModulatorPropID_EnvAttackTime));
  VxReal32 v = 0;
  m->GetPropValue(v, VxModulatorPropID_EnvAttackTime);
  EXPECT_EQ(v, 2.0f);

  // Note is the widest scope an envelope supports, so it is stored. Global is refused with one
  // assert and a false, and the earlier scope stays in force.
  EXPECT_TRUE(m->SetVxProp(VxModulatorPropID_Scope, (VxInt32)VxModulatorScope_Note, 0, 0));
  EXPECT_EQ(m->GetScope(), VxModulatorScope_Note);
  AssertRecorder asserts;
  EXPECT_FALSE(m->SetVxProp(VxModulatorPropID_Scope, (VxInt32)VxModulatorScope_Global, 0, 0));
  EXPECT_EQ(m->GetScope(), VxModulatorScope_Note);
  EXPECT_EQ(asserts.Count(), 1u);
  // An envelope stops when finished by default, so 0 is a real change, and ShouldStopWhenFinished
  // reads the edited value.
  EXPECT_TRUE(m->SetVxProp(VxModulatorPropID_StopWhenFinished, (VxInt32)0, 0, 0));
  EXPECT_FALSE(m->ShouldStopWhenFinished());
}

// The reader must check the bytes left before each read and must not trust a count. Either mistake
// has to end in VX_BankReadError, not in a read past the end of the record.
TEST(VxModulator, ACutRecordOrALyingCountIsABankReadError) {
  ScopedMemoryMgr mem;
  const vxbank::Bytes whole = vxbank::ModulatorRecord(RichLfo());
  // Cuts at every length from an empty record to one byte short of the whole, so each field's
  // boundary and each place inside a field is tried.
  for (size_t n = 0; n < whole.size(); ++n) {
    VXRESULT eRes = VX_Success;
    ModPtr m = Read(VxModulatorType_LFO, vxbank::Bytes(whole.begin(), whole.begin() + (long)n), eRes);
    EXPECT_EQ(eRes, VX_BankReadError) << "cut at " << n;
  }
  struct Case {
    const char* what;
    int props, ranges, curves, points;  // claimed counts, -1 the real one
  };
  // The real counts are 3 properties, 1 range, 2 curves and 2 points, so 4, 2, 3 and 3 are each
  // one too many. The large values, 255 and 65535, check that a big claim fails in the same way.
  const Case cases[] = {
      {"one property more", 4, -1, -1, -1},   {"255 properties", 255, -1, -1, -1},
      {"one range more", -1, 2, -1, -1},      {"255 ranges", -1, 255, -1, -1},
      {"one curve more", -1, -1, 3, -1},      {"65535 curves", -1, -1, 65535, -1},
      {"a point more", -1, -1, -1, 3},        {"65535 points", -1, -1, -1, 65535},
  };
  for (const Case& c : cases) {
    vxbank::ModulatorRecipe s = RichLfo();
    s.claimedProps = c.props;
    s.claimedRanges = c.ranges;
    s.claimedCurves = c.curves;
    // The claim goes on the recipe's last curve, because no further curve follows whose bytes
    // could pass for the extra point.
    s.curves.back().claimedPoints = c.points;
    VXRESULT eRes = VX_Success;
    ModPtr m = Read(VxModulatorType_LFO, vxbank::ModulatorRecord(s), eRes);
    EXPECT_EQ(eRes, VX_BankReadError) << c.what;
  }
  // Fewer entries claimed than written: the reading succeeds but the left-over bytes are reported.
  vxbank::ModulatorRecipe fewer = RichLfo();
  // One curve is claimed where two are written, so the second curve's bytes remain unread at the
  // end.
  fewer.claimedCurves = 1;
  AssertRecorder asserts;
  VXRESULT eRes = VX_Fail;
  ModPtr m = Read(VxModulatorType_LFO, vxbank::ModulatorRecord(fewer), eRes);
  EXPECT_EQ(eRes, VX_Success);
  EXPECT_EQ(asserts.Count(), 0u) << "a bank's content is reported to the monitor, never asserted";
}

// Adds nothing to BankTest. The tests on it work with the engine's globals and with the fixture's
// Load and Unload, where the tests above build a ScopedMemoryMgr and read records directly.
class ModulatorBankTest : public BankTest {};

TEST_F(ModulatorBankTest, KindsLoadUnderTheirRecordTypesAndBadRecordsFailTheLoad) {
  const VxUInt8 types[] = {vxbank::Hirc_LFOModulator, vxbank::Hirc_EnvelopeModulator, vxbank::Hirc_TimeModulator};
  const VxModulatorType kinds[] = {VxModulatorType_LFO, VxModulatorType_Envelope, VxModulatorType_Time};
  vxbank::ModulatorRecipe s;
  // The same depth property and playback rate curve go to all three kinds: a record may hold
  // entries that belong to another kind and still load, with the curve kept.
  s.props = {FloatProp(VxModulatorPropID_LfoDepth, 50.0f)};
  s.curves = {Curve(VxModulatorPropID_TimePlaybackRate, 3)};
  for (int k = 0; k < 3; ++k) {
    s.id = 600 + (VxUInt32)k;
    // The bank ID is the same in each pass, which works because the pass ends by unloading it.
    vxbank::BankWriter w(31);
    w.Record(types[k], vxbank::ModulatorRecord(s));
    ASSERT_EQ(Load(w.Build()), VX_Success) << k;
    // The lookup adds a reference. It has to be given back before the unload, because the index is
    // expected to be empty right after it.
    CVxIndexable* p = g_pIndex->GetIndex(CVxIndexable::INDEX_MODULATOR).AddRefIndexable(s.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<CVxModulator*>(p)->GetType(), kinds[k]);
    EXPECT_EQ(static_cast<CVxModulator*>(p)->RtpcCurves().Length(), 1u);
    p->Release();
    ASSERT_EQ(Unload(31), VX_Success);
    EXPECT_EQ(g_pIndex->GetIndex(CVxIndexable::INDEX_MODULATOR).Length(), 0u);
  }

  // A cut record and a curve on the modulator's own ID: the load fails, nothing stays.
  s.id = 610;
  const vxbank::Bytes rec = vxbank::ModulatorRecord(s);
  vxbank::ModulatorRecipe self = s;
  // The curve's sync is a modulator with ID 610, the ID of the record itself. The refusal from
  // AddRtpcCurve becomes the result of the whole load, hence VX_InvalidParameter and not a read
  // error.
  self.curves = {Curve(VxModulatorPropID_LfoDepth, 4, 610, VxGameSyncType_Modulator)};
  AssertRecorder asserts;
  const struct {
    vxbank::Bytes body;
    VXRESULT expected;
  } bad[] = {{vxbank::Bytes(rec.begin(), rec.begin() + 4), VX_BankReadError},
             {vxbank::Bytes(rec.begin(), rec.end() - 1), VX_BankReadError},
             {vxbank::ModulatorRecord(self), VX_InvalidParameter}};
  for (const auto& b : bad) {
    vxbank::BankWriter w(31);
    w.Record(vxbank::Hirc_LFOModulator, b.body);
    EXPECT_EQ(Load(w.Build()), b.expected);
    // A failed load must take back what it had added. With neither a modulator nor a bank left,
    // the next pass can use bank ID 31 again without an Unload.
    EXPECT_EQ(g_pIndex->GetIndex(CVxIndexable::INDEX_MODULATOR).Length(), 0u);
    EXPECT_EQ(NumBanks(), 0u);
  }
  EXPECT_TRUE(asserts.Saw("Modulator cannot modulate itself"));

  // An envelope authored at game-object scope loads (the author's choice is kept) but is reported.
  asserts.Clear();
  vxbank::ModulatorRecipe wide;
  wide.id = 620;
  // Game-object scope is wider than Note, the envelope's limit. A live edit through SetVxProp
  // refuses such a scope with an assert; a bank load accepts it and posts a monitor message.
  wide.props = {IntProp(VxModulatorPropID_Scope, VxModulatorScope_GameObject)};
  vxbank::BankWriter w(31);
  w.Record(vxbank::Hirc_EnvelopeModulator, vxbank::ModulatorRecord(wide));
  EXPECT_EQ(Load(w.Build()), VX_Success);
  EXPECT_EQ(asserts.Count(), 0u) << "a bank's content is reported to the monitor, never asserted";
  EXPECT_TRUE(Reports().Saw(190, "Bank load: a modulator of a scope its kind does not support"));
  EXPECT_EQ(Unload(31), VX_Success);
}

// Instance parameters: defaults, curves summed in place of the authored value, ranges on the sum,
// and times that saturate instead of wrapping.

namespace {
// Both points have the same height, so the curve gives in_fValue wherever its game parameter
// stands within 0 to 100, and the expected results can be worked out without setting that
// parameter.
vxbank::RtpcCurveRecipe ConstCurve(VxUInt32 in_param, VxUInt32 in_curveID, float in_fValue) {
  vxbank::RtpcCurveRecipe c = Curve(in_param, in_curveID);
  c.points = {{0, in_fValue, 4}, {100, in_fValue, 4}};
  return c;
}
}  // namespace

// GetInitialParams turns authored units into those used at run time. Times in seconds become
// frames at 48000 per second, and percentages become fractions.
TEST_F(ModulatorBankTest, InstanceParametersOfAnEmptyRecordAreTheDefaultsInFrames) {
  vxbank::ModulatorRecipe empty;
  empty.id = 500;
  const VxRTPCKey key;
  ModPtr lfo = ReadOk(VxModulatorType_LFO, empty);
  VxLFOParams l;
  lfo->GetInitialParams(&l, key, 0.0f);
  // The default depth of 1 is a percentage, so it becomes 0.01; the default attack of 1 second
  // becomes 48000 frames.
  EXPECT_FLOAT_EQ(l.m_fDepth, 0.01f);
  EXPECT_EQ(l.m_uAttack, 48000u);
  EXPECT_EQ(l.m_lfoParams.fFrequency, 1.0f);
  EXPECT_EQ(l.m_lfoParams.eWaveform, DSP::LFO::WAVEFORM_SINE);
  EXPECT_EQ(l.m_lfoParams.fSmooth, 0.0f);
  EXPECT_EQ(l.m_uReleaseFrame, VX_MODULATOR_NEVER);
  DSP::LFO::State st;
  l.m_lfo.GetState(st);
  // At 1 Hz the oscillator covers one full turn in 48000 frames, which fixes the phase step for
  // each frame.
  EXPECT_FLOAT_EQ(st.fPhaseInc, DSP::LFO::kTwoPi / 48000.0f);

  ModPtr env = ReadOk(VxModulatorType_Envelope, empty);
  VxEnvelopeParams e;
  env->GetInitialParams(&e, key, 0.0f);
  // 100, 200 and 1000 seconds times 48000 give the three frame counts. The sustain of 0.3 and the
  // curve of 0.5 are percentages. The default sustain time is -1, which means no automatic
  // release, so the release frame is VX_MODULATOR_NEVER.
  EXPECT_EQ(e.m_uAttack, 4800000u);
  EXPECT_EQ(e.m_uDecay, 9600000u);
  EXPECT_EQ(e.m_uRelease, 48000000u);
  EXPECT_FLOAT_EQ(e.m_fSustain, 0.003f);
  EXPECT_FLOAT_EQ(e.m_fCurve, 0.005f);
  EXPECT_EQ(e.m_uReleaseFrame, VX_MODULATOR_NEVER);
  EXPECT_EQ(e.m_fStartValue, 0.0f);
  // A restart starts from where the output stands, within [0, 1].
  env->GetInitialParams(&e, key, 0.7f);
  EXPECT_EQ(e.m_fStartValue, 0.7f);
  env->GetInitialParams(&e, key, 1.5f);
  EXPECT_EQ(e.m_fStartValue, 1.0f);

  ModPtr tm = ReadOk(VxModulatorType_Time, empty);
  VxTimeModParams t;
  tm->GetInitialParams(&t, key, 0.0f);
  // 10 seconds are 480000 frames. With one loop the total equals a single pass, and the release is
  // set to the frame where that total ends.
  EXPECT_EQ(t.m_uDuration, 480000u);
  EXPECT_EQ(t.m_uTotalDuration, 480000u);
  EXPECT_EQ(t.m_fPlaybackRate, 1.0f);
  EXPECT_EQ(t.m_uInitialDelay, 0u);
  EXPECT_EQ(t.m_uReleaseFrame, 480000u);
}

TEST_F(ModulatorBankTest, CurvesReplaceTheAuthoredValueAndRangesApplyToTheirSum) {
  const VxRTPCKey key;
  struct Case {
    const char* what;
    float authored;
    std::vector<float> curves;
    bool range;  // a (0, 0) range on the frequency: clamp to [0, 20000]
    float expected;
  };
  // With curves present the authored 5 drops out: one curve gives 2, not 7, and two give 2 + 3 =
  // 5, not 10. In the last case 20000 + 10000 is clamped once after summing; clamping each curve
  // alone would leave 30000.
  const Case cases[] = {{"one curve", 5.0f, {2.0f}, false, 2.0f},
                        {"two curves", 5.0f, {2.0f, 3.0f}, false, 5.0f},
                        {"no range, no clamp", 30000.0f, {}, false, 30000.0f},
                        {"range on the sum", 5.0f, {20000.0f, 10000.0f}, true, 20000.0f}};
  for (const Case& c : cases) {
    vxbank::ModulatorRecipe s;
    s.id = 500;
    s.props = {FloatProp(VxModulatorPropID_LfoFrequency, c.authored)};
    for (size_t i = 0; i < c.curves.size(); ++i)
      s.curves.push_back(ConstCurve(VxModulatorPropID_LfoFrequency, 10 + (VxUInt32)i, c.curves[i]));
    if (c.range) s.ranges = {{VxModulatorPropID_LfoFrequency, 0.0f, 0.0f, false, 0, 0}};
    ModPtr m = ReadOk(VxModulatorType_LFO, s);
    VxLFOParams p;
    m->GetInitialParams(&p, key, 0.0f);
    EXPECT_EQ(p.m_lfoParams.fFrequency, c.expected) << c.what;
  }

  // A curve on the unread property 9 sorts before an envelope's properties: no curve applies.
  vxbank::ModulatorRecipe env;
  env.id = 501;
  env.props = {FloatProp(VxModulatorPropID_EnvAttackTime, 1.0f)};
  // The attack curve would give 2 seconds, or 96000 frames. The expected 48000 is the authored 1
  // second, which shows that the curve was not applied.
  env.curves = {ConstCurve(VxModulatorPropID_Unused, 1, 9.0f), ConstCurve(VxModulatorPropID_EnvAttackTime, 2, 2.0f)};
  ModPtr e = ReadOk(VxModulatorType_Envelope, env);
  VxEnvelopeParams ep;
  e->GetInitialParams(&ep, key, 0.0f);
  EXPECT_EQ(ep.m_uAttack, 48000u);
  // On an LFO it sorts after the LFO's properties, whose curves still apply.
  vxbank::ModulatorRecipe lfo;
  lfo.id = 502;
  lfo.curves = {ConstCurve(VxModulatorPropID_LfoDepth, 1, 50.0f), ConstCurve(VxModulatorPropID_Unused, 2, 9.0f)};
  ModPtr l = ReadOk(VxModulatorType_LFO, lfo);
  VxLFOParams lp;
  l->GetInitialParams(&lp, key, 0.0f);
  EXPECT_FLOAT_EQ(lp.m_fDepth, 0.5f);
  // A curve turning the sustain time to 0 or more gives a release after attack + decay + it.
  vxbank::ModulatorRecipe sus;
  sus.id = 503;
  sus.props = {FloatProp(VxModulatorPropID_EnvAttackTime, 1.0f), FloatProp(VxModulatorPropID_EnvDecayTime, 2.0f)};
  // Attack 1 s, decay 2 s and sustain 0.5 s add up to 168000 frames, and the release is placed
  // there. With the default sustain time of -1 there would be no such frame.
  sus.curves = {ConstCurve(VxModulatorPropID_EnvSustainTime, 1, 0.5f)};
  ModPtr su = ReadOk(VxModulatorType_Envelope, sus);
  su->GetInitialParams(&ep, key, 0.0f);
  EXPECT_EQ(ep.m_uReleaseFrame, 48000u * 3 + 24000u);
  // A waveform sum beyond the six is reported and clamped.
  vxbank::ModulatorRecipe wave;
  wave.id = 504;
  // 7.5 lies beyond the last waveform, so the result is WAVEFORM_RANDOM, the end of the list,
  // along with exactly one assert.
  wave.curves = {ConstCurve(VxModulatorPropID_LfoWaveform, 1, 7.5f)};
  ModPtr w = ReadOk(VxModulatorType_LFO, wave);
  AssertRecorder asserts;
  w->GetInitialParams(&lp, key, 0.0f);
  EXPECT_EQ(lp.m_lfoParams.eWaveform, DSP::LFO::WAVEFORM_RANDOM);
  EXPECT_EQ(asserts.Count(), 1u);
}

TEST_F(ModulatorBankTest, HugeTimesSaturateInsteadOfWrappingIntoAnEarlyEnd) {
  const VxRTPCKey key;
  vxbank::ModulatorRecipe env;
  env.id = 500;
  // 30 000 s each: 1.44e9 frames, whose sum passes 2^31.
  env.props = {FloatProp(VxModulatorPropID_EnvAttackTime, 30000.0f), FloatProp(VxModulatorPropID_EnvDecayTime, 30000.0f),
               FloatProp(VxModulatorPropID_EnvSustainTime, 30000.0f), FloatProp(VxModulatorPropID_EnvReleaseTime, 1e30f)};
  ModPtr e = ReadOk(VxModulatorType_Envelope, env);
  VxEnvelopeParams ep;
  e->GetInitialParams(&ep, key, 0.0f);
  EXPECT_EQ(ep.m_uAttack, 1440000000u);
  EXPECT_EQ(ep.m_uRelease, 2147483646u);
  EXPECT_EQ(ep.m_uReleaseFrame, VX_MODULATOR_NEVER);

  vxbank::ModulatorRecipe tm;
  tm.id = 501;
  // One pass of 960000000 frames fits, but three make 2880000000, past 2^31, so the total and the
  // release become VX_MODULATOR_NEVER while the single duration stays exact.
  tm.props = {FloatProp(VxModulatorPropID_TimeDuration, 20000.0f), IntProp(VxModulatorPropID_TimeLoops, 3)};
  ModPtr t = ReadOk(VxModulatorType_Time, tm);
  VxTimeModParams tp;
  t->GetInitialParams(&tp, key, 0.0f);
  EXPECT_EQ(tp.m_uDuration, 960000000u);
  EXPECT_EQ(tp.m_uTotalDuration, VX_MODULATOR_NEVER);
  EXPECT_EQ(tp.m_uReleaseFrame, VX_MODULATOR_NEVER);

  // Loops 3 with (-5, 5): 1 to 8 passes; loops 0: infinite whatever the range.
  tm.props = {FloatProp(VxModulatorPropID_TimeDuration, 1.0f), IntProp(VxModulatorPropID_TimeLoops, 3)};
  tm.ranges = {{VxModulatorPropID_TimeLoops, 0, 0, true, -5, 5}};
  ModPtr r = ReadOk(VxModulatorType_Time, tm);
  // The loop count is drawn anew on each call, so the test checks limits: 48000 frames for one
  // pass, 384000 for eight. The remainder check shows that the total is a whole number of passes.
  for (int k = 0; k < 200; ++k) {
    r->GetInitialParams(&tp, key, 0.0f);
    ASSERT_GE(tp.m_uTotalDuration, 48000u);
    ASSERT_LE(tp.m_uTotalDuration, 8u * 48000u);
    ASSERT_EQ(tp.m_uTotalDuration % 48000u, 0u);
  }
  // The (-5, 5) loop range is still in the recipe. Loops 0 must be recognised as infinite before
  // the range is applied, or a draw could turn it into a finite count.
  tm.props = {IntProp(VxModulatorPropID_TimeLoops, 0), IntProp(VxModulatorPropID_StopWhenFinished, 0)};
  ModPtr inf = ReadOk(VxModulatorType_Time, tm);
  inf->GetInitialParams(&tp, key, 0.0f);
  EXPECT_EQ(tp.m_uTotalDuration, VX_MODULATOR_NEVER);

  // NaN and negative times are 0 frames.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), -3.0f}) EXPECT_EQ(VxModulatorTime::SecondsToFrames(bad), 0u);
}

// Starting a modulator first starts those that drive it. In a cycle this would recurse without end
// unless a modulator already being started is skipped, so the test checks that each appears once
// and that Trigger returns.
TEST_F(ModulatorBankTest, ModulatorsDrivingEachOtherInACycleEachStartOnceAndTheTriggerReturns) {
  // 601 drives 602's depth and 602 drives 601's: triggering one starts both, driver first.
  vxbank::ModulatorRecipe a, b;
  a.id = 601;
  a.curves = {Curve(VxModulatorPropID_LfoDepth, 1, 602, VxGameSyncType_Modulator)};
  b.id = 602;
  b.curves = {Curve(VxModulatorPropID_LfoDepth, 2, 601, VxGameSyncType_Modulator)};
  vxbank::BankWriter w(32);
  w.Record(vxbank::Hirc_LFOModulator, vxbank::ModulatorRecord(a));
  w.Record(vxbank::Hirc_LFOModulator, vxbank::ModulatorRecord(b));
  ASSERT_EQ(Load(w.Build()), VX_Success);
  ASSERT_NE(g_pModulatorMgr, nullptr);
  {
    CVxModulatorData data;
    VxModulatorTriggerParams p;
    // No object lives at these two addresses. They serve as distinct identities for the instance's
    // key, so the trigger must not follow them.
    p.pGameObj = reinterpret_cast<CVxRegisteredObj*>(0x1000);
    p.playingID = 77;
    p.pPBI = reinterpret_cast<CVxPBI*>(0x2000);
    g_pModulatorMgr->Trigger(VxModulatorProviderInfo(nullptr, VxModulatorScope_Voice), 601u, p, &data);
    ASSERT_NE(data.Data(), nullptr);
    ASSERT_EQ(data.Data()->NumSources(), 2u);
    // 602 comes first because its value is an input to 601's depth; the source order follows this
    // dependency, not the order in the bank.
    EXPECT_EQ(data.Data()->Source(0).pCtx->GetModulatorID(), 602u);
    EXPECT_EQ(data.Data()->Source(1).pCtx->GetModulatorID(), 601u);
    EXPECT_TRUE(data.Data()->Source(0).pCtx->GetRTPCKey() == data.Data()->Source(1).pCtx->GetRTPCKey());
    // Ends the instances while data still exists; both are gone before the bank that defines the
    // modulators is unloaded.
    g_pModulatorMgr->TermModulatorEngine();
  }
  ASSERT_EQ(Unload(32), VX_Success);
}

TEST_F(ModulatorBankTest, GameSyncsOfTypeModulatorReachTheModulatorsTargetsAndValues) {
  vxbank::ModulatorRecipe lfo, time;
  lfo.id = 611;
  // Makes the output constant and known: without an attack there is no ramp, at 0 Hz the sine
  // stays at its midpoint of 0.5, and 0.5 times a depth of 0.8 gives 0.4.
  lfo.props = {FloatProp(VxModulatorPropID_LfoFrequency, 0.0f), FloatProp(VxModulatorPropID_LfoDepth, 80.0f),
               FloatProp(VxModulatorPropID_LfoAttack, 0.0f)};
  time.id = 612;
  vxbank::BankWriter w(33);
  w.Record(vxbank::Hirc_LFOModulator, vxbank::ModulatorRecord(lfo));
  w.Record(vxbank::Hirc_TimeModulator, vxbank::ModulatorRecord(time));
  ASSERT_EQ(Load(w.Build()), VX_Success);
  // Counts the notifications and keeps the last value. The start value of -1 cannot be mistaken
  // for an output of this LFO.
  struct Target : IVxGameSyncTarget {
    VxRTPCKey key;
    int calls = 0;
    float last = -1;
    const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return key; }
    void OnGameSyncValueChanged(VxGameSyncID, const VxRTPCKey&, const VxGSValue&, const VxGSValue& n) override {
      ++calls;
      last = n.toFloat();
    }
  } t;
  const VxGameSyncID id(VxGameSyncType_Modulator, 611);
  // The ID must belong to a loaded modulator, and registration fails for 999. For 611 it succeeds
  // before any instance runs.
  EXPECT_EQ(g_pGameSyncMgr->RegisterGameSyncTarget(VxGameSyncID(VxGameSyncType_Modulator, 999), &t), VX_IDNotFound);
  ASSERT_EQ(g_pGameSyncMgr->RegisterGameSyncTarget(id, &t), VX_Success);
  float v = -1;
  // The modulator is known but has no running instance, so the query writes 0 and returns
  // VX_PartialSuccess. Once an instance has been processed, the same query returns VX_Success.
  EXPECT_EQ(g_pGameSyncMgr->GetGameSyncValue(id, VxRTPCKey(), v, nullptr), VX_PartialSuccess);
  EXPECT_EQ(v, 0.0f);
  {
    CVxModulatorData data;
    VxModulatorTriggerParams p;  // no game object, no voice: the instance is global
    g_pModulatorMgr->Trigger(VxModulatorProviderInfo(nullptr, VxModulatorScope_Voice), 611u, p, &data);
    // Trigger creates the instance; this pass computes its value and notifies the target, once.
    g_pModulatorMgr->ProcessModulators();
    EXPECT_EQ(t.calls, 1);
    EXPECT_NEAR(t.last, 0.4f, 1e-6);  // 0 Hz sine: half the depth
    EXPECT_EQ(g_pGameSyncMgr->GetGameSyncValue(id, VxRTPCKey(), v, nullptr), VX_Success);
    EXPECT_NEAR(v, 0.4f, 1e-6);
    // The target is a local variable, so the manager must let go of its address before the test
    // ends.
    EXPECT_EQ(g_pGameSyncMgr->UnregisterGameSyncTarget(id, &t), VX_Success);
    g_pModulatorMgr->TermModulatorEngine();
  }

  // Only volume and make-up gain, and only for kinds that support it, are applied per sample.
  VxRtpcCurveArray curves;
  VxRtpcCurveParams cp;
  cp.syncType = VxGameSyncType_Modulator;
  cp.syncID = 611;
  cp.paramID = 0;
  cp.curveID = 1;
  cp.numPoints = 2;
  const VxRTPCGraphPoint pts[2] = {{0.0f, -12.0f, VxCurveInterpolation_Linear}, {1.0f, 0.0f, VxCurveInterpolation_Linear}};
  ASSERT_EQ(curves.Add(VxRtpcCurve::OwnerType_Modulator, 1, cp, pts), VX_Success);
  // Parameters 0 and 5 qualify on the LFO, while 1 and 2 do not. Parameter 0 fails on 612, because
  // the time kind does not support automated parameters, and on 999, because no such modulator is
  // loaded.
  struct Q {
    VxUInt32 param, modulator;
    bool automated;
  } qs[] = {{0, 611, true}, {5, 611, true}, {1, 611, false}, {2, 611, false}, {0, 612, false}, {0, 999, false}};
  for (const Q& q : qs) EXPECT_EQ(CVxModulatorMgr::IsAutomatedParam(q.param, q.modulator), q.automated) << q.param << " " << q.modulator;
  EXPECT_TRUE(CVxModulatorMgr::IsAutomatedParamCurve(**curves.Begin()));
  VxModulatorParamXfrmArray xfrms;
  // Picks the curves driven by the given modulator and turns each into an offset and a scale. The
  // one curve here is driven by 611, so the same call for 612 yields an empty array.
  CVxModulatorMgr::GetParamXfrms(curves, 611, xfrms);
  ASSERT_EQ(xfrms.Length(), 1u);
  // The line through the two points in linear gain; 2e-3 is the engine's fast dB-to-gain
  // conversion (a polynomial power of ten), not this code.
  const double g1 = std::pow(10.0, -12.0 / 20.0);
  EXPECT_NEAR(xfrms[0].xfrm.m_fOffset, g1, 2e-3 * g1);
  EXPECT_NEAR(xfrms[0].xfrm.m_fOffset + xfrms[0].xfrm.m_fScale, 1.0, 2e-3);
  EXPECT_EQ(xfrms[0].rtpcParamID, 0u);
  // The array is emptied before it is filled again, so the length checked next counts the result
  // for 612 alone.
  xfrms.Term();
  CVxModulatorMgr::GetParamXfrms(curves, 612, xfrms);
  EXPECT_EQ(xfrms.Length(), 0u);
  xfrms.Term();
  curves.Term();
  ASSERT_EQ(Unload(33), VX_Success);
}
