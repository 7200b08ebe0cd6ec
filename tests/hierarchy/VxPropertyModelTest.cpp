// The property model: defaults and flags, bundle layouts in memory and from bank bytes, the
// randomizer draw, indexed IDs, bit arrays, and how filter contributions combine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hierarchy/VxPropBundle.h"
#include "hierarchy/VxSoundParams.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {
class Properties : public ::testing::Test {
 protected:
  void TearDown() override { VxFilterBehavior::g_behavior = VxFilterBehavior::Additive; }
  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
};
}  // namespace

TEST_F(Properties, DefaultsAndFlags) {
  struct Float {
    VxUInt32 id;
    VxReal32 v;
  };
  for (const Float& c : {Float{6, 50}, Float{7, 1}, Float{27, 96}, Float{28, 16}, Float{29, 1}, Float{30, 12}, Float{33, 1},
                         Float{42, 100}, Float{56, -10}, Float{59, 100}, Float{63, 200}, Float{0, 0}, Float{34, 0}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.v, g_VxPropDefault[c.id].fValue);
  }
  struct Int {
    VxUInt32 id;
    VxInt32 v;
  };
  for (const Int& c : {Int{70, 1}, Int{71, 1}, Int{73, 1}, Int{74, 7}, Int{75, 60}, Int{76, 1}, Int{77, 0}, Int{78, 127},
                       Int{80, 127}, Int{81, 65535}, Int{84, 1}, Int{85, 0}, Int{48, 0}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.v, g_VxPropDefault[c.id].iValue);
  }
  for (VxUInt32 id = 0; id < VxPropID_NUM; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(id <= 37 || id == 41 || id == 42, g_VxPropToVexlo[id] == 1);
    const bool bDb = id == 0 || id == 4 || id == 5 || (id >= 8 && id <= 13) || id == 26 || id == 27 || id == 30;
    EXPECT_EQ(bDb, g_VxPropDecibel[id] == 1);
    EXPECT_EQ(id == 48, IsVxPropIndexed(id));
  }
}

TEST_F(Properties, BundleLayout) {
  VxNodePropBundle b;
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(nullptr, b.Block());
  struct Case {
    VxUInt32 n, valuesAt;
  };
  for (const Case& c : {Case{1, 4}, Case{2, 4}, Case{3, 4}, Case{4, 8}, Case{7, 8}, Case{8, 12}}) {
    SCOPED_TRACE(c.n);
    b.RemoveAll();
    for (VxUInt32 i = 0; i < c.n; ++i) ASSERT_EQ(VX_Success, b.SetVxProp(10 + i, VxPropValue((VxReal32)i + 0.5f)));
    const VxUInt8* p = b.Block();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.n, p[0]);
    for (VxUInt32 i = 0; i < c.n; ++i) {
      EXPECT_EQ(10 + i, p[1 + i]);
      VxReal32 f;
      std::memcpy(&f, p + c.valuesAt + 4 * i, 4);
      EXPECT_EQ((VxReal32)i + 0.5f, f);
    }
  }
  // An absent ID gives exactly the default passed in.
  EXPECT_EQ(-3.0f, b.GetVxProp(VxPropID_Priority, VxPropValue(-3.0f)).fValue);
  ASSERT_EQ(VX_Success, b.SetVxProp(12, VxPropValue(9.0f)));
  EXPECT_EQ(9.0f, b.GetVxProp(12, VxPropValue(0.0f)).fValue);
  EXPECT_EQ(8u, b.Count());
  // No memory: the previous block stays.
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Fail, b.SetVxProp(40, VxPropValue(1.0f)));
  FailingMemHooks::Disarm();
  EXPECT_EQ(8u, b.Count());
  EXPECT_EQ(9.0f, b.FindProp(12)->fValue);
}

// The bank form, and a count that promises more than the bytes hold.
TEST_F(Properties, BundleFromBankBytes) {
  const VxUInt8 three[] = {3, 0, 1, 6, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x48, 0x42};
  VxNodePropBundle b;
  ASSERT_EQ(VX_Success, b.SetInitialParams(three, sizeof three));
  EXPECT_EQ(3u, b.Count());
  EXPECT_EQ(1.0f, b.FindProp(0)->fValue);
  EXPECT_EQ(2.0f, b.FindProp(1)->fValue);
  EXPECT_EQ(50.0f, b.FindProp(6)->fValue);
  EXPECT_EQ(16u, VxNodePropBundle::BankFormSize(3));
  for (VxUInt32 cut = 0; cut < sizeof three; ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(VX_BankReadError, b.SetInitialParams(three, cut));
    EXPECT_EQ(3u, b.Count());
  }
  const VxUInt8 none[] = {0};
  ASSERT_EQ(VX_Success, b.SetInitialParams(none, 1));
  EXPECT_TRUE(b.IsEmpty());
  // Ranged: 8 bytes per entry.
  const VxUInt8 ranged[] = {1, 34, 0, 0, 0x80, 0xBF, 0, 0, 0x80, 0x3F};
  VxNodeRangedPropBundle r;
  ASSERT_EQ(VX_Success, r.SetInitialParams(ranged, sizeof ranged));
  EXPECT_EQ(-1.0f, r.FindProp(34)->m_min.fValue);
  EXPECT_EQ(1.0f, r.FindProp(34)->m_max.fValue);
  EXPECT_EQ(VX_BankReadError, r.SetInitialParams(ranged, sizeof ranged - 1));
}

TEST_F(Properties, RandomizerRanges) {
  EXPECT_EQ(3.0f, RandomizerModifier::GetMod(RANGED_MODIFIERS<VxReal32>{3.0f, 3.0f}));
  EXPECT_EQ(2.5f, RandomizerModifier::GetModWith(RANGED_MODIFIERS<VxReal32>{2.0f, 3.0f}, 0.5));
  EXPECT_EQ(0, RandomizerModifier::GetModWith(RANGED_MODIFIERS<VxInt32>{0, 1}, 0.49));
  EXPECT_EQ(1, RandomizerModifier::GetModWith(RANGED_MODIFIERS<VxInt32>{0, 1}, 0.5));
  for (int i = 0; i < 100; ++i) {
    const VxReal32 f = RandomizerModifier::GetMod(RANGED_MODIFIERS<VxReal32>{-2.0f, 4.0f});
    EXPECT_GE(f, -2.0f);
    EXPECT_LE(f, 4.0f);
  }
}

TEST_F(Properties, IndexedIdsAndBitArrays) {
  VxIndexedPropID bypass(VxPropID_BypassFX, 7);
  EXPECT_EQ(48u + (7u << 8), bypass.UInt());
  EXPECT_TRUE(bypass.IsIndexed());
  EXPECT_EQ(7, bypass.Index());
  EXPECT_EQ(VxPropID_Pitch, VxIndexedPropID(VxPropID_Pitch).PropID());
  {
    AssertRecorder asserts;
    VxIndexedPropID::FromUInt(1u | (3u << 8));
    EXPECT_EQ(1u, asserts.Count());
  }
  VxPropBitArray bits;
  EXPECT_TRUE(bits.IsEmpty());
  bits.SetBit(85);
  bits.SetBit(33);
  EXPECT_TRUE(bits.IsSet(85));
  EXPECT_FALSE(bits.IsSet(84));
  EXPECT_EQ(1u << 21, bits.Word(2));
  EXPECT_EQ(1u << 1, bits.Word(1));
  EXPECT_FALSE(bits.IsEmpty());
}

TEST_F(Properties, SlotsOfAccumulatedProperties) {
  struct Case {
    VxUInt32 id, slot;
  };
  for (const Case& c : {Case{0, 0}, Case{5, 5}, Case{6, 26}, Case{7, 26}, Case{8, 6}, Case{13, 11}, Case{15, 13}, Case{26, 24},
                        Case{27, 26}, Case{30, 25}, Case{31, 26}, Case{48, 26}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.slot, VxSoundParams::PropToIdx(c.id));
  }
}

// LPF sources of 20 and 30: 30 under the maximum behaviour, 50 when filters add.
TEST_F(Properties, FilterSourcesCombineByBehaviour) {
  for (VxUInt32 behavior : {VxFilterBehavior::Additive, VxFilterBehavior::Maximum}) {
    SCOPED_TRACE(behavior);
    VxFilterBehavior::Set(behavior);
    VxSoundParams sp;
    sp.Accumulate(VxPropID_LPF, VxParamUpdateSrcInfo(1, false, VxParamUpdateSrcType_Prop, 0), 20.0f);
    sp.Accumulate(VxPropID_LPF, VxParamUpdateSrcInfo(2, false, VxParamUpdateSrcType_Prop, 0), 30.0f);
    sp.Accumulate(VxPropID_Volume, VxParamUpdateSrcInfo(1, false, VxParamUpdateSrcType_Prop, 0), -3.0f);
    sp.Accumulate(VxPropID_Volume, VxParamUpdateSrcInfo(2, false, VxParamUpdateSrcType_Prop, 0), -3.0f);
    sp.UpdateNonAdditive();
    EXPECT_EQ(behavior == VxFilterBehavior::Maximum ? 30.0f : 50.0f, sp.LPF());
    EXPECT_EQ(-6.0f, sp.Volume());
    // One source twice sums within that source.
    sp.Accumulate(VxPropID_LPF, VxParamUpdateSrcInfo(1, false, VxParamUpdateSrcType_Prop, 0), 15.0f);
    sp.UpdateNonAdditive();
    EXPECT_EQ(behavior == VxFilterBehavior::Maximum ? 35.0f : 65.0f, sp.LPF());
    // A copy keeps the entries.
    VxSoundParams copy(sp);
    copy.SetNonAdditiveDirty(true);
    copy.UpdateNonAdditive();
    EXPECT_EQ(sp.LPF(), copy.LPF());
  }
}

TEST_F(Properties, ClearingOutputBusPropsDropsTheirSources) {
  VxFilterBehavior::Set(VxFilterBehavior::Maximum);
  VxSoundParams sp;
  sp.Accumulate(VxPropID_OutputBusLPF, VxParamUpdateSrcInfo(VxParamUpdateSrcType_RTPC, 4), 40.0f);
  sp.Accumulate(VxPropID_LPF, VxParamUpdateSrcInfo(VxParamUpdateSrcType_RTPC, 4), 10.0f);
  sp.AddToOutputBusVolume(-2.0f);
  sp.UpdateNonAdditive();
  EXPECT_EQ(40.0f, sp.OutputBusLPF());
  EXPECT_EQ(2u, sp.NumNonAdditiveEntries());
  sp.ClearOutputBusProps();
  EXPECT_EQ(0.0f, sp.OutputBusLPF());
  EXPECT_EQ(0.0f, sp.OutputBusVolume());
  EXPECT_EQ(1u, sp.NumNonAdditiveEntries());
  sp.SetNonAdditiveDirty(true);
  sp.UpdateNonAdditive();
  EXPECT_EQ(0.0f, sp.OutputBusLPF());
  EXPECT_EQ(10.0f, sp.LPF());
  sp.ClearEx();
  EXPECT_EQ(1.0f, sp.fGainFactor);
  EXPECT_EQ(0u, sp.NumNonAdditiveEntries());
}
