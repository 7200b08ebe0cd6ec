// Effect overrides: the per-object and global override records of a node's effect slots (effect,
// bypass, the slots in force for a game object, bypass driven by game parameters), the audio
// device's global override set, and what a bus instance and its context read from them.
#include <gtest/gtest.h>

#include <vector>

#include "bus/VxAudioDevice.h"
#include "bus/VxBus.h"
#include "bus/VxBusCtx.h"
#include "bus/VxFXDesc.h"
#include "bus/VxFxShareSet.h"
#include "hierarchy/PlayNode.h"
#include "hierarchy/VxSIS.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/IndexTestSupport.h"

using namespace vxtest;

namespace {

// A node whose rebuilds of a slot are counted.
class FxNode : public PlayNode {
 public:
  explicit FxNode(VxUniqueID in_id) : PlayNode(in_id) {}
  void UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pObj) override { updates.push_back({in_uSlot, in_pObj}); }
  std::vector<std::pair<VxUInt32, CVxRegisteredObj*>> updates;
};

// A device whose rebuilds are recorded slot by slot.
class RecordingDevice : public CVxAudioDevice {
 public:
  static RecordingDevice* Make(VxUniqueID in_id) { return VxNew(VxMemID_Structure, RecordingDevice(in_id)); }
  void UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pObj) override {
    slots.push_back(in_uSlot);
    CVxAudioDevice::UpdateFX(in_uSlot, in_pObj);
  }
  void BeforeEffectsUpdate() override { ++befores; }
  std::vector<VxUInt32> slots;
  int befores = 0;

 private:
  explicit RecordingDevice(VxUniqueID in_id) : CVxAudioDevice(in_id) {}
};

class EffectOverrides : public HierarchyFixture {
 protected:
  void SetUp() override {
    HierarchyFixture::SetUp();
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
    for (VxUniqueID id : {100u, 200u, 300u}) AddShareSet(id);
  }
  void TearDown() override {
    for (CVxFxShareSet* p : m_fx) {
      m_index.GetFxShareSet().Lock().WriteLock();
      m_index.GetFxShareSet().RemoveUnsafe(p->ID(), p);
      m_index.GetFxShareSet().Lock().WriteUnlock();
      p->Release();
    }
    m_index.Term();
    g_pIndex = nullptr;
    HierarchyFixture::TearDown();
  }
  void AddShareSet(VxUniqueID in_id) {
    CVxFxShareSet* p = CVxFxShareSet::Create(in_id);
    ASSERT_NE(nullptr, p);
    p->SetID(in_id);
    ASSERT_TRUE(AddToIndex(m_index.GetFxShareSet(), p));
    m_fx.push_back(p);
  }
  static VxUInt32 IdIn(const VxEffectSlots* in_p, VxUInt8 in_uSlot) {
    const VxEffectSlot* s = in_p ? in_p->Get(in_uSlot) : nullptr;
    return s ? s->id : 0;
  }

  CVxAudioLibIndex m_index;
  std::vector<CVxFxShareSet*> m_fx;
  CVxRegisteredObj a{1}, b{2}, c{3};
};

TEST_F(EffectOverrides, AnOverrideReachesEveryRecordButRenderedSlotsAndCreatesNoSlotForNoEffect) {
  FxNode n(10);
  ASSERT_EQ(VX_Success, n.SetFX(0, 100, true, 0));
  CVxSISOwner& owner = const_cast<CVxSISOwner&>(n.SISOwner());
  ASSERT_NE(nullptr, n.GetOrCreateSIS(nullptr));
  CVxSIS* pA = n.GetOrCreateSIS(&a);
  CVxSIS* pB = n.GetOrCreateSIS(&b);
  ASSERT_TRUE(pA && pB);
  pB->EffectSlots().Get(0)->bRendered = true;  // b's copy of slot 0 is fixed

  EXPECT_TRUE(owner.OverrideFX(0, 200, true));
  EXPECT_EQ(200u, IdIn(&owner.GetGlobalSIS()->EffectSlots(), 0));
  EXPECT_EQ(200u, IdIn(&pA->EffectSlots(), 0));
  EXPECT_EQ(100u, IdIn(&pB->EffectSlots(), 0));
  EXPECT_EQ(100u, n.GetFX(0));  // the node's own slot is not an override
  EXPECT_FALSE(owner.OverrideFX(0, 200, true));   // nothing changes
  EXPECT_TRUE(owner.OverrideFX(0, 200, false));   // the custom effect of that ID is another effect
  // No effect: no slot is made for it anywhere.
  EXPECT_FALSE(owner.OverrideFX(3, 0, false));
  EXPECT_EQ(nullptr, owner.GetGlobalSIS()->EffectSlots().Get(3));
  EXPECT_EQ(nullptr, pA->EffectSlots().Get(3));
}

TEST_F(EffectOverrides, TheSlotsInForceAreTheObjectsThenTheGlobalThenTheNodesOwn) {
  FxNode n(10);
  ASSERT_EQ(VX_Success, n.SetFX(1, 100, true, 0));
  const CVxSISOwner& owner = n.SISOwner();
  EXPECT_EQ(n.EffectSlots().Slots(), owner.GetOverridenFXInfos(&a));  // no record yet
  ASSERT_NE(nullptr, n.GetOrCreateSIS(&a));
  n.GetOrCreateSIS(&a)->EffectSlots().Get(1)->id = 300;
  EXPECT_EQ(300u, IdIn(owner.GetOverridenFXInfos(&a), 1));
  EXPECT_EQ(100u, IdIn(owner.GetOverridenFXInfos(&b), 1));  // b: the node's own
  ASSERT_NE(nullptr, n.GetOrCreateSIS(nullptr));
  n.GetGlobalSIS()->EffectSlots().Get(1)->id = 200;
  EXPECT_EQ(200u, IdIn(owner.GetOverridenFXInfos(&b), 1));  // b: the global record
  EXPECT_EQ(300u, IdIn(owner.GetOverridenFXInfos(&a), 1));
  EXPECT_EQ(200u, IdIn(owner.GetOverridenFXInfos(nullptr), 1));
  EXPECT_EQ(nullptr, owner.GetOverridenFXInfo(7, &a));
}

TEST_F(EffectOverrides, BypassSettersReachEveryRecordAndCopyBypassReportsChanges) {
  FxNode n(10);
  ASSERT_EQ(VX_Success, n.SetFX(0, 100, true, 0));
  CVxSISOwner& owner = const_cast<CVxSISOwner&>(n.SISOwner());
  // Without records nothing is stored, and that is no failure.
  EXPECT_EQ(VX_Success, owner.SetBypassFX(0, true));
  EXPECT_EQ(0, owner.GetBypassFX(0, &a, &n));
  n.GetOrCreateSIS(nullptr);
  n.GetOrCreateSIS(&a);

  EXPECT_EQ(VX_Success, owner.SetBypassFX(4, true));  // a slot is made for a bypass
  EXPECT_EQ(VX_Success, owner.SetBypassAllFX(true));
  for (CVxSIS* s : {owner.GetGlobalSIS(), owner.FindSIS(&a)}) {
    EXPECT_TRUE(s->EffectSlots().GetBypassEffect(4));
    EXPECT_TRUE(s->EffectSlots().GetBypassAll());
  }
  EXPECT_EQ(1, owner.GetBypassFX(4, &a, &n));
  EXPECT_EQ(1, owner.GetBypassFX(4, &b, &n));  // b: the global record
  EXPECT_EQ(1, owner.GetBypassAllFX(&b, &n));
  EXPECT_EQ(0, owner.GetBypassFX(0, &b, &n));
  EXPECT_EQ(VX_Success, owner.SetBypassFX(9, false));  // clearing makes no slot
  EXPECT_EQ(nullptr, owner.GetGlobalSIS()->EffectSlots().Get(9));

  // The node's own bypass bits: slot 0 set, slot 4 (only in the records) cleared, bypass-all off.
  ASSERT_EQ(VX_Success, n.EffectSlots().SetBypass(0, true));
  EXPECT_TRUE(owner.CopyBypass(*n.EffectSlots().Slots()));
  EXPECT_EQ(1, owner.GetBypassFX(0, &a, &n));
  EXPECT_EQ(0, owner.GetBypassFX(4, &a, &n));
  EXPECT_EQ(0, owner.GetBypassAllFX(&a, &n));
  EXPECT_FALSE(owner.CopyBypass(*n.EffectSlots().Slots()));  // the second copy changes nothing
}

// The node's bypass for one game object, or for all, lives in the override records: what the
// node answers and what a voice's descriptor reads are one value.
TEST_F(EffectOverrides, ANodesBypassIsKeptInItsOverrideRecords) {
  FxNode n(10);
  const auto BypassAll = [&n](const CVxRegisteredObj* in_pObj) {
    return static_cast<const CVxParameterNodeBase&>(n).GetBypassAllFX(in_pObj);
  };
  ASSERT_EQ(VX_Success, n.SetFX(2, 100, true, 0));
  // For one game object: its record, nobody else's.
  n.BypassFX(2, true, &a, false);
  ASSERT_NE(nullptr, n.SISOwner().FindSIS(&a));
  EXPECT_TRUE(n.GetBypassFX(2, &a));
  EXPECT_FALSE(n.GetBypassFX(2, &b));
  VxFXDesc desc;
  VxGetFXDesc(n, 2, &a, desc);
  EXPECT_EQ(1, desc.iBypassed);
  VxGetFXDesc(n, 2, &b, desc);
  EXPECT_EQ(0, desc.iBypassed);
  // For every game object: the global record, and every object's record, take it.
  n.BypassAllFX(true, nullptr, false);
  ASSERT_NE(nullptr, n.GetGlobalSIS());
  for (CVxRegisteredObj* pObj : {&a, &b, static_cast<CVxRegisteredObj*>(nullptr)}) {
    SCOPED_TRACE(pObj ? pObj->ID() : 0);
    EXPECT_TRUE(BypassAll(pObj));
    EXPECT_EQ(1u, n.SISOwner().GetBypassAllFX(pObj, &n));
  }
  n.BypassAllFX(false, &a, false);
  EXPECT_FALSE(BypassAll(&a));
  EXPECT_TRUE(BypassAll(&b));
  // The authored flag reaches the records, which copied the old one.
  ASSERT_EQ(VX_Success, n.MainBypassFX(2, false));
  EXPECT_FALSE(n.GetBypassFX(2, &a));
  VxGetFXDesc(n, 2, &a, desc);
  EXPECT_EQ(0, desc.iBypassed);
  // A reset of every bypass for the object goes back to the authored flags.
  n.BypassFX(5, true, &a, false);
  EXPECT_TRUE(n.GetBypassFX(5, &a));
  n.ResetAllBypassFX(&a);
  EXPECT_FALSE(n.GetBypassFX(5, &a));
  EXPECT_FALSE(BypassAll(&a));
  // The object goes: its overrides go with it, the global ones stay.
  n.Unregister(&a);
  EXPECT_EQ(nullptr, n.SISOwner().FindSIS(&a));
  EXPECT_TRUE(BypassAll(&a));
}

TEST_F(EffectOverrides, AGameParameterOnTheBypassDecidesOverTheFlags) {
  FxNode n(10);
  ASSERT_EQ(VX_Success, n.SetFX(2, 100, true, 0));
  ASSERT_EQ(VX_Success, n.EffectSlots().SetBypass(2, true));
  CVxSISOwner& owner = const_cast<CVxSISOwner&>(n.SISOwner());
  ASSERT_EQ(1, owner.GetBypassFX(2, &a, &n));
  VxRtpcCurveParams p = CurveOn(1, VxIndexedPropID(VxPropID_BypassFX, 2).UInt(), 9);
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(p, Identity()));
  SetParam(9, 0.0f, &a);
  SetParam(9, 3.0f, &b);
  EXPECT_EQ(0, owner.GetBypassFX(2, &a, &n));  // the curve gives 0 for a, whatever the flag
  EXPECT_EQ(3, owner.GetBypassFX(2, &b, &n));
  EXPECT_EQ(1, owner.GetBypassFX(2, &a, nullptr));  // no node: the flags alone

  // The descriptor carries the driven value too.
  VxFXDesc d;
  VxGetFXDesc(n, 2, &b, d);
  ASSERT_NE(nullptr, (CVxFxBase*)d.pFx);
  EXPECT_EQ(100u, d.pFx->ID());
  EXPECT_EQ(3, d.iBypassed);
}

TEST_F(EffectOverrides, ABusInstanceRunsTheEffectsInForceForItsGameObject) {
  CVxBus* pBus = CVxBus::Create(50);
  ASSERT_NE(nullptr, pBus);
  ASSERT_EQ(VX_Success, pBus->SetFX(0, 100, true, 0));
  ASSERT_NE(nullptr, pBus->GetOrCreateSIS(&a));
  pBus->GetOrCreateSIS(&a)->EffectSlots().Get(0)->id = 200;  // a's own effect in slot 0
  pBus->GetOrCreateSIS(&a)->EffectSlots().Get(0)->bBypass = true;
  {
    VX::CVxBusCtx ctxA(pBus, &a), ctxB(pBus, &b), global(pBus, nullptr);
    struct Case {
      const VX::CVxBusCtx* ctx;
      VxUInt32 uWantID;
      bool bWantBypass;
    };
    const Case cases[] = {{&ctxA, 200, true}, {&ctxB, 100, false}, {&global, 100, false}};
    for (const Case& k : cases) {
      EXPECT_EQ(k.uWantID, IdIn(k.ctx->GetFXSlots(), 0));
      VxUniqueID id = 0;
      bool bBypass = false;
      k.ctx->GetFX(0, id, bBypass);
      EXPECT_EQ(k.uWantID, id);
      EXPECT_EQ(k.bWantBypass, bBypass);
      VxFXDesc d;
      k.ctx->GetFX(0, d);
      ASSERT_NE(nullptr, (CVxFxBase*)d.pFx);
      EXPECT_EQ(k.uWantID, d.pFx->ID());
      EXPECT_EQ(k.bWantBypass ? 1 : 0, d.iBypassed);
      VxUInt32 media = 0;
      k.ctx->GetFXDataID(0, 0, media);
      EXPECT_EQ(0xFFFFFFFFu, media);  // these effects name no media
    }
    VxFXDesc none;
    ctxA.GetFX(5, none);
    EXPECT_EQ(nullptr, (CVxFxBase*)none.pFx);
  }
  pBus->Release();
}

TEST_F(EffectOverrides, TheDeviceOverrideSetRebuildsChangedSlotsAndResetsToItsOwn) {
  RecordingDevice* d = RecordingDevice::Make(700);
  ASSERT_NE(nullptr, d);
  ASSERT_EQ(VX_Success, d->SetFX(0, 100, true, SharedSetOverride_Bank));
  ASSERT_EQ(VX_Success, d->SetFX(1, 300, true, SharedSetOverride_Bank));
  d->slots.clear();
  d->befores = 0;
  // Without an override set, a reset changes nothing.
  d->ResetOverrideFX(0);
  EXPECT_EQ(nullptr, d->SISOwner().GetGlobalSIS());
  EXPECT_TRUE(d->slots.empty());

  d->OverrideFX(0, 200, true);
  ASSERT_NE(nullptr, d->SISOwner().GetGlobalSIS());
  EXPECT_EQ((std::vector<VxUInt32>{0}), d->slots);
  EXPECT_EQ(1, d->befores);
  EXPECT_EQ(200u, d->GetEffectID(0));
  EXPECT_EQ(300u, d->GetEffectID(1));  // copied from the own slots
  EXPECT_EQ(200u, IdIn(d->GetEffectSlots(), 0));
  {
    CVxSmartPtr<CVxFxBase> p = d->GetAudioDeviceEffect(0);
    ASSERT_NE(nullptr, (CVxFxBase*)p);
    EXPECT_EQ(200u, p->ID());
    VxFXDesc desc;
    d->GetFX(1, desc);
    ASSERT_NE(nullptr, (CVxFxBase*)desc.pFx);
    EXPECT_EQ(300u, desc.pFx->ID());
  }
  d->OverrideFX(0, 200, true);  // the same again: no rebuild
  EXPECT_EQ(1u, d->slots.size());
  // Bank data changes the own slots and, at its level, the override too.
  ASSERT_EQ(VX_Success, d->SetFX(2, 300, true, SharedSetOverride_Bank));
  EXPECT_EQ(300u, d->GetEffectID(2));

  d->ResetOverrideFX(0);  // back to the own effect
  EXPECT_EQ(100u, d->GetEffectID(0));
  EXPECT_EQ((std::vector<VxUInt32>{0, 2, 0}), d->slots);
  d->ResetOverrideFX(5);  // an empty own slot resets to no effect
  EXPECT_EQ(0u, d->GetEffectID(5));

  // A bulk update reaches the override set too.
  const VxEffectUpdate ups[] = {{300, 0, true}, {100, 1, true}};
  ASSERT_EQ(VX_Success, d->UpdateEffects(2, ups, SharedSetOverride_Bank));
  EXPECT_EQ(300u, d->GetEffectID(0));
  EXPECT_EQ(100u, d->GetEffectID(1));
  d->Release();
}

TEST_F(EffectOverrides, TheDevicesBypassIsHeardOnceItsOverrideSetExists) {
  RecordingDevice* d = RecordingDevice::Make(701);
  ASSERT_NE(nullptr, d);
  ASSERT_EQ(VX_Success, d->SetFX(0, 100, true, SharedSetOverride_Bank));
  d->OverrideFX(0, 200, true);
  ASSERT_EQ(VX_Success, d->SetBypassFX(0, true));
  EXPECT_TRUE(d->GetBypassEffect(0));
  ASSERT_EQ(VX_Success, d->SetBypassAll(true));
  EXPECT_TRUE(d->GetBypassAll());
  ASSERT_EQ(VX_Success, d->SetBypassFX(0, false));
  EXPECT_FALSE(d->GetBypassEffect(0));
  d->Release();
}

}  // namespace
