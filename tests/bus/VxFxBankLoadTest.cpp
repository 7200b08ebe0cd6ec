// Effect records inside banks: share sets, custom effects and audio devices land in their index
// with what their records say; a record cut short or with a lying count fails the load and leaves
// no object behind.
#include <gtest/gtest.h>

#include "bus/VxAudioDevice.h"
#include "bus/VxFxShareSet.h"
#include "tests/bank/BankTestSupport.h"
#include "tests/bus/BusTestPlugins.h"
#include "vxbank/VxbFxWriter.h"

using namespace vxtest;
using vxbank::BankWriter;

namespace {

class FxBankLoad : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    // The plug-ins must be registered before a bank loads: a record naming an unregistered plug-in
    // still loads but gets no parameter object, and the GetFXParam check in the first test would
    // fail.
    bustest::RegisterTestPlugins();
  }
};

// Builds a sound record with a three-byte parameter block, two media IDs and one property. Tests
// then change a single field, so a failed load can be put down to that field.
vxbank::FxRecordRecipe Recipe(VxUInt32 in_id) {
  vxbank::FxRecordRecipe s;
  s.id = in_id;
  s.pluginID = bustest::TestEffectID();
  s.block = {1, 2, 3};
  s.media = {0x51, 0x52};
  s.props = {{3, 0, 0.5f}};
  return s;
}

TEST_F(FxBankLoad, EffectRecordsReachTheirIndex) {
  vxbank::FxSlotListRecipe slots;
  slots.slots = {{1, 300, 2}};
  // The device needs a sink plug-in in place of the recipe's effect. Its slot 1 names share set
  // 300 from the same bank, which GetEffectID(1) must give back.
  vxbank::FxRecordRecipe dev = Recipe(302);
  dev.pluginID = bustest::TestSinkID();
  BankWriter w(77);
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(Recipe(300)))
      .Record(vxbank::Hirc_FxCustom, vxbank::FxRecord(Recipe(301)))
      .Record(vxbank::Hirc_AudioDevice, vxbank::AudioDeviceRecord(dev, slots));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  // The lookup adds a reference, so each object found is released before Unload; a reference still
  // held would keep it alive and the final count of zero would fail.
  CVxFxShareSet* pFx = static_cast<CVxFxShareSet*>(g_pIndex->GetIndex(CVxIndexable::INDEX_FXSHARESET).AddRefIndexable(300));
  ASSERT_NE(nullptr, pFx);
  EXPECT_EQ(bustest::TestEffectID(), pFx->GetFXID());
  EXPECT_EQ(0x52u, pFx->GetMediaID(1));
  ASSERT_NE(nullptr, pFx->GetFXParam());
  pFx->Release();
  CVxAudioDevice* pDev =
      static_cast<CVxAudioDevice*>(g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIODEVICE).AddRefIndexable(302));
  ASSERT_NE(nullptr, pDev);
  EXPECT_EQ(300u, pDev->GetEffectID(1));
  pDev->Release();
  EXPECT_EQ(1, RefCountOf(CVxIndexable::INDEX_FXCUSTOM, 301));
  EXPECT_EQ(VX_Success, Unload(77));
  EXPECT_EQ(0u, NumObjects());
}

TEST_F(FxBankLoad, BadRecordsFailTheLoadAndLeaveNothing) {
  // Each case makes one count larger than the data behind it: 90 media where there are two, 900
  // properties where there is one, a block of 1000 bytes where there are three.
  struct Case {
    VxUInt8 type;
    void (*apply)(vxbank::FxRecordRecipe&);
  } const cases[] = {
      {vxbank::Hirc_FxShareSet, [](vxbank::FxRecordRecipe& s) { s.claimedMedia = 90; }},
      {vxbank::Hirc_FxCustom, [](vxbank::FxRecordRecipe& s) { s.claimedProps = 900; }},
      {vxbank::Hirc_AudioDevice, [](vxbank::FxRecordRecipe& s) { s.claimedBlockSize = 1000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.type);
    // A fresh recipe for each case keeps the previous false count out of this record.
    vxbank::FxRecordRecipe s = Recipe(400);
    c.apply(s);
    BankWriter w(78);
    w.Record(c.type, vxbank::FxRecord(s));
    EXPECT_NE(VX_Success, Load(w.Build()));
    EXPECT_EQ(0u, NumObjects());
    Unload(78);
  }
  // Every cut of a share-set record: the load fails, nothing stays.
  const vxbank::Bytes full = vxbank::FxRecord(Recipe(401));
  // The first four bytes are the object ID, so the shortest cut keeps the ID and loses everything
  // from the plug-in ID on; the longest lacks just the last byte.
  for (size_t cut = 4; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    BankWriter w(79);
    w.Record(vxbank::Hirc_FxShareSet, vxbank::Bytes(full.begin(), full.begin() + cut));
    EXPECT_NE(VX_Success, Load(w.Build()));
    EXPECT_EQ(0u, NumObjects());
    Unload(79);
  }
}

}  // namespace

namespace {

// A slot's effect is found in the share-set or custom-effect index by its flag, referenced.
TEST_F(FxBankLoad, SlotsFindTheirEffectObjects) {
  BankWriter w(80);
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(Recipe(500)))
      .Record(vxbank::Hirc_FxCustom, vxbank::FxRecord(Recipe(501)));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  VxOwnedEffectSlots slots(nullptr);
  ASSERT_EQ(VX_Success, slots.SetFX(0, 500, true, SharedSetOverride_Bank));
  ASSERT_EQ(VX_Success, slots.SetFX(1, 501, false, SharedSetOverride_Bank));
  ASSERT_EQ(VX_Success, slots.SetFX(2, 501, true, SharedSetOverride_Bank));  // no share set of that ID
  // An id of 0 means that no effect is expected: slot 2 asks for custom effect 501 as a share set,
  // and slot 3 was never set.
  struct Case {
    VxUInt8 slot;
    VxUInt32 id;
    bool shareSet;
  } const cases[] = {{0, 500, true}, {1, 501, false}, {2, 0, false}, {3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.slot);
    CVxFxBase* p = slots.GetFX(c.slot);
    if (c.id == 0) {
      EXPECT_EQ(nullptr, p);
      continue;
    }
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.id, p->ID());
    EXPECT_EQ(c.shareSet, p->IsShareSet());
    // A count of 2 also shows that the slot itself holds no reference; otherwise it would be 3.
    EXPECT_EQ(2, p->GetRefCount());  // the bank's and ours
    p->Release();
  }
  slots.Term();
  EXPECT_EQ(VX_Success, Unload(80));
  EXPECT_EQ(0u, NumObjects());
}

}  // namespace
