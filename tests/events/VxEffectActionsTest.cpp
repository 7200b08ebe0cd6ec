// The effect actions: bypass of one slot or of all effects, their resets (on the target, or on
// every modified node but the excepted ones), the reset of every bypass, and the effect override
// of a slot on a node or an audio device with its reset-all, which reaches every device.
#include <gtest/gtest.h>

#include "bus/VxAudioDevice.h"
#include "events/ActionNodes.h"

using namespace vxtest;

namespace {

class EffectActions : public ActionWorld {
 protected:
  VXRESULT Bypass(VxUInt16 in_eType, PlayNode& in_n, CVxRegisteredObj* in_pObj, bool in_bBypass, VxUInt8 in_uSlot,
                  const std::vector<VexloObjectIDext>& in_except = {}) {
    return Run<CVxActionBypassFX>(
        in_eType, in_n.ID(), in_pObj,
        [&](CVxActionBypassFX& s) {
          s.SetBypass(in_bBypass);
          s.SetSlotIndex(in_uSlot);
        },
        in_except);
  }
  VXRESULT SetFX(VxUInt16 in_eType, VxUniqueID in_target, bool in_bDevice, VxUInt8 in_uSlot, VxUniqueID in_fx,
                 const std::vector<VexloObjectIDext>& in_except = {}) {
    return Run<CVxActionSetFX>(
        in_eType, in_target, &a,
        [&](CVxActionSetFX& s) {
          s.SetIsAudioDeviceElement(in_bDevice);
          s.SetSlotIndex(in_uSlot);
          s.SetFXTarget(in_fx, true);
        },
        in_except);
  }
  static bool BypassAll(const CVxParameterNodeBase& in_n) { return in_n.GetBypassAllFX(nullptr); }
  static VxUniqueID Overridden(const PlayNode& in_n, VxUInt8 in_uSlot, CVxRegisteredObj* in_pObj) {
    const VxEffectSlot* s = in_n.SISOwner().GetOverridenFXInfo(in_uSlot, in_pObj);
    return s ? s->id : 0;
  }
};

TEST_F(EffectActions, ABypassOfOneSlotOnAGameObjectLeavesTheGlobalSetting) {
  struct Case {
    VxUInt16 type;
    bool onA, onB, global;  // slot 2 bypassed afterwards
  };
  const Case cases[] = {{0x3303, true, false, false}, {0x3302, true, true, true}};
  VxUInt32 i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type);
    PlayNode& n = N(i++);
    ASSERT_EQ(VX_Success, Bypass(c.type, n, &a, true, 2));
    EXPECT_EQ(c.onA, n.GetBypassFX(2, &a));
    EXPECT_EQ(c.onB, n.GetBypassFX(2, &b));
    EXPECT_EQ(c.global, n.GetBypassFX(2, nullptr));
    EXPECT_FALSE(n.GetBypassFX(1, &a));  // the other slots stay
    // The targeted reset of the same scope takes it back.
    ASSERT_EQ(VX_Success, Bypass((VxUInt16)(c.type + 0x0100), n, &a, false, 2));
    EXPECT_FALSE(n.GetBypassFX(2, &a));
  }
}

TEST_F(EffectActions, ResetAllOfASlotSparesTheExceptedNode) {
  struct Case {
    VxUInt16 type;
    CVxRegisteredObj* entryObj;
    bool left[3];  // node 0 (excepted, global bypass), node 1 (global), node 2 (for a): bypassed
  };
  const Case cases[] = {{0x3404, nullptr, {true, false, false}},  // every list, global settings
                        {0x3405, &a, {true, true, false}},        // a's list: node 2 only
                        {0x3405, &b, {true, true, true}}};        // b modified nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type);
    ASSERT_EQ(VX_Success, Bypass(0x3302, N(0), nullptr, true, 2));
    ASSERT_EQ(VX_Success, Bypass(0x3302, N(1), nullptr, true, 2));
    ASSERT_EQ(VX_Success, Bypass(0x3303, N(2), &a, true, 2));
    ASSERT_EQ(VX_Success, Bypass(c.type, N(3), c.entryObj, false, 2, {VexloObjectIDext{N(0).ID(), false}}));
    EXPECT_EQ(c.left[0], N(0).GetBypassFX(2, &a));
    EXPECT_EQ(c.left[1], N(1).GetBypassFX(2, &a));
    EXPECT_EQ(c.left[2], N(2).GetBypassFX(2, &a));
    // Without a game object every record goes back (and no record is made for a).
    for (VxUInt32 i = 0; i < 3; ++i) N(i).ResetBypassFX(2, nullptr);
  }
}

TEST_F(EffectActions, BypassAllAndTheResetOfEveryBypass) {
  PlayNode& n = N(0);
  ASSERT_EQ(VX_Success, Bypass(0x3502, n, nullptr, true, 0));
  ASSERT_EQ(VX_Success, Bypass(0x3302, n, nullptr, true, 0));
  ASSERT_EQ(VX_Success, Bypass(0x3302, n, nullptr, true, 3));
  EXPECT_TRUE(BypassAll(n));
  EXPECT_TRUE(n.GetBypassFX(3, nullptr));
  // Resetting the all-effects bypass alone keeps the slots'.
  ASSERT_EQ(VX_Success, Bypass(0x3602, n, nullptr, false, 0));
  EXPECT_FALSE(BypassAll(n));
  EXPECT_TRUE(n.GetBypassFX(0, nullptr));
  // Every bypass back: the all-effects one and each slot's.
  ASSERT_EQ(VX_Success, Bypass(0x3502, n, nullptr, true, 0));
  ASSERT_EQ(VX_Success, Bypass(0x3702, n, nullptr, false, 0));
  EXPECT_FALSE(BypassAll(n));
  EXPECT_FALSE(n.GetBypassFX(0, nullptr));
  EXPECT_FALSE(n.GetBypassFX(3, nullptr));
}

TEST_F(EffectActions, SetEffectOverridesTheNodeAndItsResetRestoresTheAuthoredEffect) {
  PlayNode& n = N(0);
  ASSERT_EQ(VX_Success, n.SetFX(1, 900, true, 0));  // authored
  ASSERT_EQ(VX_Success, n.EffectSlots().SetAsRendered(2, true));  // its effect is baked in: no ID
  ASSERT_EQ(VX_Success, SetFX(0x3102, n.ID(), false, 1, 901));
  EXPECT_EQ(901u, Overridden(n, 1, nullptr));
  EXPECT_EQ(901u, Overridden(n, 1, &b));
  ASSERT_EQ(VX_Success, SetFX(0x3202, n.ID(), false, 1, 0));
  EXPECT_EQ(900u, Overridden(n, 1, nullptr));
  // Flagged as a device of an ID no device has: the node of that ID takes it.
  ASSERT_EQ(VX_Success, SetFX(0x3102, n.ID(), true, 1, 902));
  EXPECT_EQ(902u, Overridden(n, 1, nullptr));
  // A rendered slot takes no other effect.
  ASSERT_EQ(VX_Success, SetFX(0x3102, n.ID(), false, 2, 904));
  EXPECT_EQ(0u, Overridden(n, 2, nullptr));
}

// The records the actions made copied the slot's effect of their day: an authored change the slots
// accept reaches them (a bypass they hold stays), one the slots refuse reaches nobody.
TEST_F(EffectActions, AnAuthoredEffectReachesTheRecordsTheActionsMade) {
  PlayNode& n = N(0);
  ASSERT_EQ(VX_Success, n.SetFX(1, 900, true, 0));
  ASSERT_EQ(VX_Success, Bypass(0x3303, n, &a, true, 1));     // a's record
  ASSERT_EQ(VX_Success, Bypass(0x3302, n, nullptr, true, 3));  // the global record
  ASSERT_EQ(900u, Overridden(n, 1, &a));
  ASSERT_EQ(VX_Success, n.SetFX(1, 905, true, 1));  // a live edit
  EXPECT_EQ(905u, Overridden(n, 1, &a));
  EXPECT_EQ(905u, Overridden(n, 1, &b));  // b reads the global record
  EXPECT_TRUE(n.GetBypassFX(1, &a));
  EXPECT_FALSE(n.GetBypassFX(1, &b));
  // Bank data after a live edit: the slots refuse it, and so do the records.
  ASSERT_EQ(VX_Success, n.SetFX(1, 906, true, 0));
  EXPECT_EQ(905u, n.GetFX(1));
  EXPECT_EQ(905u, Overridden(n, 1, &a));
  EXPECT_EQ(905u, Overridden(n, 1, nullptr));
  // The action's reset goes back to the authored effect of now.
  ASSERT_EQ(VX_Success, SetFX(0x3102, n.ID(), false, 1, 907));
  ASSERT_EQ(VX_Success, SetFX(0x3202, n.ID(), false, 1, 0));
  EXPECT_EQ(905u, Overridden(n, 1, &a));
}

TEST_F(EffectActions, ResetAllEffectsReachesEveryDeviceAndTheNodesNotExcepted) {
  CVxAudioDevice* pDevA = CVxAudioDevice::Create(700);
  CVxAudioDevice* pDevB = CVxAudioDevice::Create(701);
  ASSERT_TRUE(pDevA && pDevB);
  ASSERT_TRUE(AddToIndex(g_pIndex->GetFxAudioDevice(), pDevA));
  ASSERT_TRUE(AddToIndex(g_pIndex->GetFxAudioDevice(), pDevB));
  ASSERT_EQ(VX_Success, pDevA->SetFX(0, 800, true, SharedSetOverride_Bank));
  ASSERT_EQ(VX_Success, SetFX(0x3102, 700, true, 0, 810));
  ASSERT_EQ(VX_Success, SetFX(0x3102, 701, true, 0, 811));
  ASSERT_EQ(810u, pDevA->GetEffectID(0));
  ASSERT_EQ(811u, pDevB->GetEffectID(0));
  for (VxUInt32 i = 0; i < 2; ++i) ASSERT_EQ(VX_Success, SetFX(0x3102, N(i).ID(), false, 0, 820 + i));
  // Device 700 and node 1 named in the exception list: only the node is spared.
  ASSERT_EQ(VX_Success, SetFX(0x3204, 0, false, 0, 0, {VexloObjectIDext{700, false}, VexloObjectIDext{N(1).ID(), false}}));
  EXPECT_EQ(800u, pDevA->GetEffectID(0));
  EXPECT_EQ(0u, pDevB->GetEffectID(0));
  EXPECT_EQ(0u, Overridden(N(0), 0, nullptr));
  EXPECT_EQ(821u, Overridden(N(1), 0, nullptr));
  pDevA->Release();
  pDevB->Release();
}

}  // namespace
