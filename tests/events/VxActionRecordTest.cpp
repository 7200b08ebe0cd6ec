// Action records as the bank gives them: the factory's kinds, the common fields and bundles, the
// delay turned into samples, every class's parameters read whole, and records that are cut short,
// that lie about their counts or that meet exhausted memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "base/VxRandom.h"
#include "events/VxActionKinds.h"
#include "events/VxActionPlay.h"
#include "events/VxActionStop.h"
#include "lower/VxLEngine.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbEventWriter.h"

using namespace vxtest;

namespace {

// The core rate the delays are converted at, for the test's scope.
class CoreRate {
 public:
  // The previous rate is kept in m_uOld, so a test can set its own rate without leaving it behind
  // for the tests that follow.
  explicit CoreRate(VxUInt32 in_uRate) : m_uOld(VxAudioLibSettings::g_pipelineCoreFrequency) {
    VxAudioLibSettings::g_pipelineCoreFrequency = in_uRate;
  }
  // Runs even when an ASSERT returns early from the test body, so a failed test still puts the
  // rate back.
  ~CoreRate() { VxAudioLibSettings::g_pipelineCoreFrequency = m_uOld; }

 private:
  VxUInt32 m_uOld;
};

// The action of a record, read; null when the factory makes none.
struct Loaded {
  // Holds the one reference that Create gives, and the destructor returns it. Declare a Loaded
  // after the test's ScopedMemoryMgr, so that the action is released before the memory manager
  // goes away.
  CVxAction* p = nullptr;
  // Starts as a failure, so an action that was never made cannot pass a check for VX_Success.
  VXRESULT eRes = VX_Fail;
  ~Loaded() {
    if (p) p->Release();
  }
};
// Fills the caller's object instead of returning one, because a copied Loaded would release the
// same action twice. The record must hold at least six bytes, since its type is read without a
// length check.
void Load(const vxbank::Bytes& in_record, Loaded& out_l) {
  // The type is little-endian and follows the record's first four bytes: 0x03 then 0x04 gives
  // 0x0403, kind 0x04 in the high byte.
  const VxUInt16 eType = (VxUInt16)(in_record[4] | (in_record[5] << 8));
  out_l.p = CVxAction::Create(eType, 1);
  if (out_l.p) out_l.eRes = out_l.p->SetInitialValues(in_record.data(), (VxUInt32)in_record.size());
}

// The kinds that have a class, from the table of action kinds.
const std::set<int> kKinds = {0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                              0x10, 0x11, 0x12, 0x13, 0x14, 0x19, 0x1A, 0x1B, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x30,
                              0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};

// The engine's generator, written out again: state = state x 6364136223846793005 + 1 (mod 2^64),
// output = state >> 33.
struct IndependentRng {
  std::uint64_t state;
  std::uint32_t Next() {
    // Unsigned 64-bit arithmetic wraps, which is the mod 2^64 of the formula.
    state = state * 6364136223846793005ull + 1ull;
    // Shifting by 33 leaves 31 bits, so the output runs from 0 to 2147483647 and r in
    // ExpectedOffset can reach exactly 1.
    return (std::uint32_t)(state >> 33);
  }
};
// The offset of a range for one draw: min + trunc(r x (max - min) + 0.5), r = R / (2^31 - 1).
long long ExpectedOffset(std::uint32_t in_R, int in_min, int in_max) {
  // An empty range uses no random number, so callers pass 0 for in_R here and must not advance
  // their generator.
  if (in_min == in_max) return in_min;
  const double r = (double)in_R / 2147483647.0;
  // The width is never negative here, so adding 0.5 and truncating rounds to the nearest step. For
  // 0 to 7 and r = 0.49, 3.43 + 0.5 = 3.93 gives 3. Each end of the range gets only half the share
  // of an inner value.
  return (long long)in_min + (long long)std::trunc(r * ((double)in_max - (double)in_min) + 0.5);
}

}  // namespace

// Tries all 256 values of the type's high byte, so a kind missing from the factory and a kind it
// should not know both fail. The second half checks which class a kind becomes.
TEST(VxActionRecord, TheFactoryCreatesExactlyTheKindsOfTheTableAndEachLoadsWhole) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  for (int kind = 0; kind < 0x100; ++kind) {
    // The low byte stays 0x03 while the kind moves through the high byte: kind 0x21 gives 0x2103.
    const VxUInt16 eType = (VxUInt16)((kind << 8) | 0x03);
    SCOPED_TRACE(kind);
    vxbank::ActionRecipe desc;
    desc.id = 1;
    desc.type = eType;
    desc.target = 77;
    desc.exceptions = {{5, false}, {6, true}};
    Loaded l;
    // Loading comes before the table lookup, so an action made for a kind outside the table is
    // still released by l.
    Load(vxbank::ActionRecordOf(desc), l);
    if (!kKinds.count(kind)) {
      EXPECT_EQ(nullptr, l.p);
      continue;
    }
    ASSERT_NE(nullptr, l.p);
    EXPECT_EQ(VX_Success, l.eRes);
    EXPECT_EQ(eType, l.p->ActionType());
    EXPECT_EQ(77u, l.p->ElementID());
    // The exception list of the all-except kinds is read too.
    CVxActionExcept* pEx = dynamic_cast<CVxActionExcept*>(l.p);
    // pEx is null for the kinds without an exception list, which skip this check. Kind 0x1F is
    // held only to the checks above.
    if (pEx && kind != 0x1F) {
      EXPECT_EQ(2u, pEx->Exceptions().Length());
    }
  }
  // The classes the kinds land in.
  struct Case {
    VxUInt16 type;
    // The lambdas below capture nothing and so convert to this plain pointer, which lets each row
    // bring its own cast.
    bool (*isClass)(CVxAction*);
  };
  // Five of these kinds share CVxActionSetVxProp and differ only in PropID, 0 to 4, so their rows
  // check the property as well as the class. The cast result is tested before PropID is called on
  // it.
  const Case cases[] = {
      {0x0103, [](CVxAction* p) { return dynamic_cast<CVxActionStop*>(p) != nullptr; }},
      {0x0403, [](CVxAction* p) { return dynamic_cast<CVxActionPlay*>(p) != nullptr; }},
      {0x2103, [](CVxAction* p) { return dynamic_cast<CVxActionPlayEvent*>(p) != nullptr; }},
      {0x0A03, [](CVxAction* p) { auto* s = dynamic_cast<CVxActionSetVxProp*>(p); return s && s->PropID() == 0; }},
      {0x0803, [](CVxAction* p) { auto* s = dynamic_cast<CVxActionSetVxProp*>(p); return s && s->PropID() == 1; }},
      {0x0E03, [](CVxAction* p) { auto* s = dynamic_cast<CVxActionSetVxProp*>(p); return s && s->PropID() == 2; }},
      {0x3003, [](CVxAction* p) { auto* s = dynamic_cast<CVxActionSetVxProp*>(p); return s && s->PropID() == 3; }},
      {0x0D03, [](CVxAction* p) { auto* s = dynamic_cast<CVxActionSetVxProp*>(p); return s && s->PropID() == 4; }},
      {0x1303, [](CVxAction* p) { return dynamic_cast<CVxActionSetGameParameter*>(p) != nullptr; }},
      {0x1E03, [](CVxAction* p) { return dynamic_cast<CVxActionSeek*>(p) != nullptr; }},
      {0x3603, [](CVxAction* p) { return dynamic_cast<CVxActionBypassFX*>(p) != nullptr; }},
      {0x1903, [](CVxAction* p) { return dynamic_cast<CVxActionSetSwitch*>(p) != nullptr; }},
  };
  for (const Case& c : cases) {
    // No record is loaded here, so both the class and its PropID must follow from the type alone.
    CVxAction* p = CVxAction::Create(c.type, 1);
    ASSERT_NE(nullptr, p);
    // An EXPECT rather than an ASSERT, so the action is still released and the remaining rows
    // still run after a mismatch.
    EXPECT_TRUE(c.isClass(p)) << std::hex << c.type;
    p->Release();
  }
}

// Three loads: a record with every common field filled, a bare one that shows the defaults, and
// one handed to an action of another type.
TEST(VxActionRecord, CommonFieldsBundlesAndTheDelayInSamples) {
  ScopedMemoryMgr mem;
  // At 48000 Hz one millisecond is 48 samples, which gives whole numbers for the delays below.
  CoreRate rate(48000);
  vxbank::ActionRecipe desc;
  desc.id = 1;
  desc.type = 0x0403;
  desc.target = 4242;
  desc.isBus = true;
  desc.props = {vxbank::IntProp(vxbank::ActionProp_Delay, 1000), vxbank::IntProp(vxbank::ActionProp_TransitionTime, 250),
                vxbank::RealProp(vxbank::ActionProp_Probability, 42.5f)};
  // Both ends of the delay range are converted like the delay itself: -500 ms x 48 = -24000
  // samples. The transition range keeps its milliseconds.
  desc.ranges = {vxbank::IntRange(vxbank::ActionProp_Delay, -500, 500), vxbank::IntRange(vxbank::ActionProp_TransitionTime, 0, 100)};
  desc.useDefaultParams = false;
  // 0xE1 is 1110 0001 in binary. The upper three bits are set on purpose: a reader that forgot to
  // mask them would report curve 225 instead of 1.
  desc.params = vxbank::PlayActionParams(0xE1, 0x1234, 7);  // curve 1 in the low 5 bits
  Loaded l;
  Load(vxbank::ActionRecordOf(desc), l);
  // Also guards the casts and calls below against a null action, because eRes stays VX_Fail when
  // nothing was created.
  ASSERT_EQ(VX_Success, l.eRes);
  CVxActionPlay* p = static_cast<CVxActionPlay*>(l.p);
  EXPECT_EQ(4242u, p->ElementID());
  EXPECT_TRUE(p->IsBusElement());
  EXPECT_EQ(48000, p->GetPropInt(VxActionPropID_Delay));  // 1000 ms at 48 kHz
  VxInt32 iMin = 0, iMax = 0;
  ASSERT_TRUE(p->GetRangeInt(VxActionPropID_Delay, iMin, iMax));
  EXPECT_EQ(-24000, iMin);
  EXPECT_EQ(24000, iMax);
  EXPECT_EQ(250, p->GetPropInt(VxActionPropID_TransitionTime));  // milliseconds stay
  // iMax still holds 24000 from the delay range, so the 100 expected next shows that this call
  // wrote it.
  ASSERT_TRUE(p->GetRangeInt(VxActionPropID_TransitionTime, iMin, iMax));
  EXPECT_EQ(100, iMax);
  EXPECT_FLOAT_EQ(42.5f, p->GetPropReal(VxActionPropID_Probability));
  EXPECT_EQ(1u, p->CurveType());
  EXPECT_EQ(0x1234u, p->GetBankID());
  EXPECT_EQ(7u, p->GetBankType());
  EXPECT_TRUE(p->WasLoadedFromBank());
  EXPECT_FALSE(p->PlayDirectly());

  // No properties: delay 0, fade 0, no probability stored.
  vxbank::ActionRecipe bare;
  bare.id = 2;
  bare.type = 0x0403;
  Loaded b;
  Load(vxbank::ActionRecordOf(bare), b);
  ASSERT_EQ(VX_Success, b.eRes);
  EXPECT_EQ(0u, b.p->GetDelayTime());
  EXPECT_EQ(0, b.p->GetTransitionTime());
  EXPECT_FALSE(b.p->HasProp(VxActionPropID_Probability));
  EXPECT_FALSE(b.p->IsBusElement());
  // The bare recipe names no parameters, so curve 4 comes from the defaults and not from this
  // test.
  EXPECT_EQ(4u, b.p->CurveType());

  // A record whose type is not the action's reads nothing more.
  CVxAction* pStop = CVxAction::Create(0x0103, 3);
  // A Play record goes to a Stop action. The mismatch is not an error: the call succeeds and
  // leaves the action as created. The temporary behind data() lives until the end of the whole
  // statement, so the pointer holds for the call.
  EXPECT_EQ(VX_Success, pStop->SetInitialValues(vxbank::ActionRecordOf(desc).data(),
                                                (VxUInt32)vxbank::ActionRecordOf(desc).size()));
  // Would be 4242 if the record had been read past its type.
  EXPECT_EQ(0u, pStop->ElementID());
  pStop->Release();
}

// Writes the parameter bytes of three kinds by hand, so the order of the fields in the record is
// spelled out here.
TEST(VxActionRecord, ClassParametersOfTheKinds) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  // Stop: curve, flags (bit 1 state transitions, bit 2 dynamic sequences), 0x81 0x00 = 128 exceptions.
  std::vector<vxbank::ExceptionEntry> many;
  // 128 is the smallest count that does not fit in seven bits. The IDs run from 1000 to 1127 and
  // the odd indices are buses, so both the position and the flag of an entry can be checked.
  for (std::uint32_t i = 0; i < 128; ++i) many.push_back({1000 + i, (i & 1) != 0});
  vxbank::ActionRecipe stop;
  stop.id = 1;
  stop.type = 0x0104;
  stop.useDefaultParams = false;
  stop.params = vxbank::ActiveActionParams(5, 0x6, many);
  const vxbank::Bytes rec = vxbank::ActionRecordOf(stop);
  // The count is encoded in two bytes, 0x81 0x00.
  const size_t countAt = 4 + 2 + 4 + 1 + 1 + 1 + 2;
  // Offset 15: four bytes before the type, two of type, four of target, the bus flag, the two
  // one-byte counts of the empty bundles, then curve and flags. Adding a property or range to the
  // recipe would move it. 0x81 carries a continuation bit and the value 1, so the count is 1 x 128
  // + 0.
  ASSERT_EQ(0x81, rec[countAt]);
  ASSERT_EQ(0x00, rec[countAt + 1]);
  Loaded l;
  Load(rec, l);
  ASSERT_EQ(VX_Success, l.eRes);
  const CVxActionExcept* pEx = static_cast<CVxActionExcept*>(l.p);
  ASSERT_EQ(128u, pEx->Exceptions().Length());
  EXPECT_EQ(1127u, pEx->Exceptions()[127].id);
  EXPECT_TRUE(pEx->Exceptions()[127].bIsBus);
  EXPECT_FALSE(pEx->Exceptions()[0].bIsBus);
  EXPECT_EQ(5u, l.p->CurveType());

  // Set game parameter: curve, bypass, meaning, base, min, max, exceptions.
  vxbank::ActionRecipe gp;
  gp.id = 2;
  gp.type = 0x1302;
  gp.useDefaultParams = false;
  vxbank::ByteWriter w;
  // Fields are read in the order written here: three single bytes, three floats, then the
  // exception list. The three floats differ, so swapped fields would show.
  w.u8(3).u8(1).u8(1).f32(0.5f).f32(-1.f).f32(2.f).raw(vxbank::ExceptionListRecord({{9, false}}));
  gp.params = w.bytes();
  Loaded g;
  Load(vxbank::ActionRecordOf(gp), g);
  ASSERT_EQ(VX_Success, g.eRes);
  const CVxActionSetGameParameter* pGp = static_cast<CVxActionSetGameParameter*>(g.p);
  EXPECT_TRUE(pGp->BypassTransition());
  EXPECT_EQ(1u, pGp->ValueMeaning());
  EXPECT_FLOAT_EQ(0.5f, pGp->Base());
  EXPECT_FLOAT_EQ(-1.f, pGp->Min());
  EXPECT_FLOAT_EQ(2.f, pGp->Max());
  EXPECT_EQ(1u, pGp->Exceptions().Length());

  // Set state: group and state IDs.
  vxbank::ActionRecipe st;
  st.id = 3;
  st.type = 0x1204;
  st.useDefaultParams = false;
  vxbank::ByteWriter ws;
  // The group comes first and the state second; different values catch a swap.
  ws.u32(11).u32(22);
  st.params = ws.bytes();
  Loaded s;
  Load(vxbank::ActionRecordOf(st), s);
  ASSERT_EQ(VX_Success, s.eRes);
  EXPECT_EQ(11u, static_cast<CVxActionSetState*>(s.p)->GroupID());
  EXPECT_EQ(22u, static_cast<CVxActionSetState*>(s.p)->TargetSyncID());
}

// What the writer puts in each kind's class parameters is what the kind reads back.
TEST(VxActionRecord, EveryValueGameSyncAndEffectKindReadsItsOwnFields) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  // One set of values serves all the types below, and ActionParamsOf is given the type to lay them
  // out. IDs and numbers differ from one another so that a field read from the wrong place is
  // noticed.
  vxbank::ActionParamsRecipe p;
  p.curve = 6;
  p.meaning = vxbank::ValueMeaning_Absolute;
  p.base = -6.f;
  p.min = -1.f;
  p.max = 2.f;
  p.bypassTransition = true;
  p.group = 41;
  p.syncTarget = 42;
  p.bypass = true;
  p.slot = 3;
  p.effect = 77;
  p.shareSet = true;
  p.device = true;
  p.exceptions = {{9, false}, {10, true}};
  for (VxUInt16 eType : {0x0603, 0x0705, 0x0803, 0x0A02, 0x0B05, 0x0C03, 0x0E02, 0x0F04, 0x2003, 0x3005, 0x1302, 0x1403,
                         0x1202, 0x1903, 0x3102, 0x3204, 0x3303, 0x3404, 0x3502, 0x3603, 0x3705}) {
    SCOPED_TRACE(::testing::Message() << std::hex << eType);
    vxbank::ActionRecipe action;
    action.id = 1;
    action.type = eType;
    action.target = 5;
    action.props = {vxbank::IntProp(vxbank::ActionProp_TransitionTime, 200)};
    action.useDefaultParams = false;
    action.params = vxbank::ActionParamsOf(eType, p);
    Loaded l;
    Load(vxbank::ActionRecordOf(action), l);
    ASSERT_EQ(VX_Success, l.eRes);
    // The recipe gives no range, so the fade is returned without a random offset.
    EXPECT_EQ(200, l.p->GetTransitionTime());
    const VxUInt8 kind = (VxUInt8)(eType >> 8);
    // These kinds must leave the loop before the cast to CVxActionExcept below: a static_cast to a
    // class the object does not have is undefined behaviour.
    if (kind == 0x12 || kind == 0x19) {
      const CVxActionSetGameSync* g = static_cast<CVxActionSetGameSync*>(l.p);
      EXPECT_EQ(41u, g->GroupID());
      EXPECT_EQ(42u, g->TargetSyncID());
      continue;
    }
    const CVxActionExcept* pEx = static_cast<CVxActionExcept*>(l.p);
    // Stops the test on a wrong count, since entry 1 is read next.
    ASSERT_EQ(2u, pEx->Exceptions().Length());
    EXPECT_TRUE(pEx->Exceptions()[1].bIsBus);
    // The order of the branches matters: 0x33 to 0x37 are taken first, then 0x31 and 0x32, so that
    // 0x30 falls through to the property branch.
    if (kind >= 0x33) {
      const CVxActionBypassFX* x = static_cast<CVxActionBypassFX*>(l.p);
      EXPECT_TRUE(x->Bypass());
      EXPECT_EQ(3u, x->Slot());
    } else if (kind >= 0x31 && kind <= 0x32) {
      EXPECT_EQ(77u, static_cast<CVxActionSetFX*>(l.p)->FxID());
    } else if (kind == 0x13 || kind == 0x14) {
      const CVxActionSetGameParameter* x = static_cast<CVxActionSetGameParameter*>(l.p);
      EXPECT_TRUE(x->BypassTransition());
      EXPECT_EQ(1u, x->ValueMeaning());
      EXPECT_FLOAT_EQ(-6.f, x->Base());
      EXPECT_FLOAT_EQ(2.f, x->Max());
      EXPECT_EQ(6u, l.p->CurveType());
    } else if (kind != 0x06 && kind != 0x07) {
      // Reached by 0x08, 0x0A, 0x0B, 0x0C, 0x0E, 0x0F, 0x20 and 0x30, which share one class and
      // one layout of meaning, base, min and max.
      const CVxActionSetVxProp* x = static_cast<CVxActionSetVxProp*>(l.p);
      EXPECT_EQ(1u, x->ValueMeaning());
      EXPECT_FLOAT_EQ(-6.f, x->Base());
      EXPECT_FLOAT_EQ(-1.f, x->Min());
      EXPECT_FLOAT_EQ(2.f, x->Max());
      EXPECT_EQ(6u, l.p->CurveType());
    } else {
      EXPECT_EQ(6u, l.p->CurveType());
    }
  }
}

// Every record cut at every byte fails with the bank read error and reads nothing past the cut
// (ASan watches the reads: each cut record is its own allocation); a byte too many fails too; a
// count past the end fails before anything is allocated for it.
TEST(VxActionRecord, RecordsCutAtEveryByteOrLyingAboutTheirCountsFail) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  std::vector<vxbank::Bytes> records;
  for (VxUInt16 eType : {0x0403, 0x0103, 0x0203, 0x0603, 0x0704, 0x0803, 0x0905, 0x0A03, 0x0B04, 0x0C02, 0x0D03, 0x0E03,
                         0x0F05, 0x2003, 0x3004, 0x1002, 0x1103, 0x1303, 0x1403, 0x1204, 0x1903, 0x1B02, 0x1E03,
                         0x3102, 0x3204, 0x3303, 0x3404, 0x3502, 0x3605, 0x3703, 0x2103}) {
    vxbank::ActionRecipe desc;
    desc.id = 1;
    desc.type = eType;
    desc.target = 5;
    // Two properties, a range and two exceptions make some cuts land inside each of these lists
    // and not only in the fixed fields.
    desc.props = {vxbank::IntProp(vxbank::ActionProp_Delay, 10), vxbank::IntProp(vxbank::ActionProp_TransitionTime, 20)};
    desc.ranges = {vxbank::IntRange(vxbank::ActionProp_Delay, -5, 5)};
    desc.exceptions = {{3, false}, {4, true}};
    records.push_back(vxbank::ActionRecordOf(desc));
  }
  for (const vxbank::Bytes& rec : records) {
    SCOPED_TRACE(std::hex);
    SCOPED_TRACE((int)(rec[4] | (rec[5] << 8)));
    // Stops one short of the full size, because the uncut record is valid.
    for (size_t n = 0; n < rec.size(); ++n) {
      const vxbank::Bytes cut = vxbank::CutRecord(rec, n);
      std::vector<std::uint8_t>* pHeap = new std::vector<std::uint8_t>(cut);  // exact-size block
      // The type comes from the whole record, as a cut of fewer than six bytes no longer holds it.
      // That is why Load is not used here.
      CVxAction* p = CVxAction::Create((VxUInt16)(rec[4] | (rec[5] << 8)), 1);
      ASSERT_NE(nullptr, p);
      // For n = 0 a null pointer with size 0 is passed, which must also be answered with the read
      // error.
      EXPECT_EQ(VX_BankReadError, p->SetInitialValues(pHeap->empty() ? nullptr : pHeap->data(), (VxUInt32)n)) << n;
      p->Release();
      delete pHeap;
    }
    vxbank::Bytes longer = rec;
    // The type bytes are unchanged, so the action is created as usual and only the leftover byte
    // can make it fail: a record must be used up exactly.
    longer.push_back(0);
    Loaded l;
    Load(longer, l);
    EXPECT_EQ(VX_BankReadError, l.eRes);
  }
  // Counts past the end: properties, ranges, exceptions.
  vxbank::ActionRecipe desc;
  desc.id = 1;
  desc.type = 0x0103;
  // The count claims 200 properties while the recipe holds none.
  desc.propCountOverride = 200;
  Loaded a;
  Load(vxbank::ActionRecordOf(desc), a);
  EXPECT_EQ(VX_BankReadError, a.eRes);
  // -1 turns the override off again, so each of the three loads has a single false count.
  desc.propCountOverride = -1;
  desc.rangeCountOverride = 255;
  Loaded b;
  Load(vxbank::ActionRecordOf(desc), b);
  EXPECT_EQ(VX_BankReadError, b.eRes);
  desc.rangeCountOverride = -1;
  desc.useDefaultParams = false;
  vxbank::ByteWriter w;
  // The list claims 268435455 entries but holds one. The curve and flags before it are well
  // formed, so the failure comes from the count.
  w.u8(4).u8(0).raw(vxbank::ExceptionListRecord({{1, false}}, 0x0FFFFFFF));
  desc.params = w.bytes();
  Loaded c;
  Load(vxbank::ActionRecordOf(desc), c);
  EXPECT_EQ(VX_BankReadError, c.eRes);
  // A refused count must leave the list empty, not half filled.
  EXPECT_EQ(0u, static_cast<CVxActionExcept*>(c.p)->Exceptions().Length());
}

TEST(VxActionRecord, ExhaustedMemoryFailsBundlesAndExceptionLists) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  CoreRate rate(48000);
  struct Case {
    bool props;
    bool ranges;
    bool exceptions;
    VXRESULT expected;
  };
  // One list per row, so the allocation that fails is known. The two bundles report the lack of
  // memory, while the exception list answers with the plain VX_Fail.
  const Case cases[] = {
      {true, false, false, VX_InsufficientMemory},
      {false, true, false, VX_InsufficientMemory},
      {false, false, true, VX_Fail},
  };
  for (const Case& c : cases) {
    vxbank::ActionRecipe desc;
    desc.id = 1;
    desc.type = 0x0103;
    // Two properties: the first sits inside the action, the second needs the heap.
    if (c.props)
      desc.props = {vxbank::IntProp(vxbank::ActionProp_TransitionTime, 20), vxbank::IntProp(vxbank::ActionProp_Delay, 3)};
    if (c.ranges) desc.ranges = {vxbank::IntRange(vxbank::ActionProp_TransitionTime, 0, 5)};
    if (c.exceptions) desc.exceptions = {{3, false}};
    // The record and the action are made before the failures are switched on, so only the
    // allocations of the load itself are hit.
    const vxbank::Bytes rec = vxbank::ActionRecordOf(desc);
    CVxAction* p = CVxAction::Create(0x0103, 1);
    ASSERT_NE(nullptr, p);
    FailingMemHooks::FailFromCall(1);
    EXPECT_EQ(c.expected, p->SetInitialValues(rec.data(), (VxUInt32)rec.size()));
    // Disarmed straight after the call, before anything else needs memory. The check above is an
    // EXPECT, so this line is reached even when it fails.
    FailingMemHooks::Disarm();
    p->Release();
  }
  // The factory itself out of memory: no action.
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(nullptr, CVxAction::Create(0x0403, 1));
  FailingMemHooks::Disarm();
}

// Each call draws a fresh offset from the engine's generator: min + trunc(r x (max - min) + 0.5),
// checked draw by draw against an independent copy of the generator; a negative total gives 0.
TEST(VxActionRecord, DelaysAndFadesDrawAFreshRoundedOffsetEveryCall) {
  ScopedMemoryMgr mem;
  struct Case {
    int value;
    int min;
    int max;
  };
  // In order: a wide range, a narrow one, one whose total is mostly negative, one with equal ends
  // that gives 8 every time, and the smallest range that still draws.
  const Case cases[] = {{48000, -24000, 24000}, {100, 0, 7}, {0, -1000, 10}, {5, 3, 3}, {0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min);
    CVxAction* p = CVxActionPlay::Create(0x0403, 1);
    // Takes samples as they are: no rate is set in this test, and the value comes back
    // unconverted.
    p->SetDelayTime((VxUInt32)c.value, c.min, c.max);
    p->SetTransitionTime(c.value, c.min, c.max);
    // Both generators start from the same state. Adding c.max gives each row its own sequence.
    VXRANDOM::VxRandomInit(0x1234567ull + (std::uint64_t)c.max);
    IndependentRng rng{0x1234567ull + (std::uint64_t)c.max};
    std::set<long long> seen;
    for (int i = 0; i < 400; ++i) {
      // Equal ends draw nothing in the action either. Calling Next for them would put the copy one
      // step ahead.
      const bool bDraws = c.min != c.max;
      // The delay takes its number before the fade does, and each getter call uses one. An extra
      // call to either getter in this loop would shift every later comparison.
      long long expected = c.value + ExpectedOffset(bDraws ? rng.Next() : 0, c.min, c.max);
      if (expected < 0) expected = 0;
      ASSERT_EQ(expected, (long long)p->GetDelayTime()) << i;
      long long expectedFade = c.value + ExpectedOffset(bDraws ? rng.Next() : 0, c.min, c.max);
      if (expectedFade < 0) expectedFade = 0;
      ASSERT_EQ(expectedFade, (long long)p->GetTransitionTime()) << i;
      seen.insert(expected);
    }
    // Only the first row passes: the third collapses most draws to 0, and the others have too few
    // possible values.
    if (c.value + c.min >= 0 && c.max - c.min > 100) {
      // 400 draws from 48001 possible values should repeat only a few times, so 300 leaves a wide
      // margin.
      EXPECT_GT(seen.size(), 300u);  // fresh draws, not one value
    }
    p->Release();
  }
}

TEST(VxActionRecord, SetVxPropStoresOnlyWhatDiffersFromTheReportedValue) {
  ScopedMemoryMgr mem;
  CVxAction* p = CVxActionPlay::Create(0x0403, 1);
  // 100 is what the getter reports when nothing is stored, so storing it would change nothing.
  EXPECT_EQ(VX_Success, p->SetVxProp(VxActionPropID_Probability, 100.f, 0.f, 0.f));  // the default
  EXPECT_EQ(VX_Success, p->SetVxProp(VxActionPropID_Delay, 0, 0, 0));
  EXPECT_EQ(0u, p->Props().Length());
  EXPECT_EQ(0u, p->Ranges().Length());
  EXPECT_EQ(VX_Success, p->SetVxProp(VxActionPropID_Delay, 0, -3, 3));  // only a range
  EXPECT_EQ(0u, p->Props().Length());
  EXPECT_EQ(1u, p->Ranges().Length());
  // The stored range of -3 to 3 has to be overwritten with 0 to 0; skipping it as a default would
  // leave the old offsets active.
  EXPECT_EQ(VX_Success, p->SetVxProp(VxActionPropID_Delay, 9, 0, 0));  // an existing range follows
  // Both start at 1, so the zeros expected below must have been written by the call.
  VxInt32 iMin = 1, iMax = 1;
  ASSERT_TRUE(p->GetRangeInt(VxActionPropID_Delay, iMin, iMax));
  EXPECT_EQ(0, iMin);
  EXPECT_EQ(0, iMax);
  EXPECT_EQ(9, p->GetPropInt(VxActionPropID_Delay));
  EXPECT_FLOAT_EQ(100.f, p->GetPropReal(VxActionPropID_Probability));
  p->Release();
}
