// Bus records (hierarchy types 8 and 18) in banks written by our bank writer: every field lands
// where it belongs, the top-level list and its main bus follow loads and unloads, and broken
// records (cut short, lying counts, unknown or looping parents, bad slots and properties) fail
// the load and leave no bus behind, in no list.
#include <gtest/gtest.h>

#include <cmath>

#include "bank/VxBankMgr.h"
#include "bus/VxAuxBus.h"
#include "tests/bank/BankTestSupport.h"
#include "tests/bus/BusTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBusWriter.h"

using bustest::BusEngineTest;
using vxbank::BankWriter;
using vxbank::BusRecipe;
using vxbank::Bytes;

namespace {

// Turns recipes into bus records, wraps them in an in-memory bank, loads it through the global
// bank manager and inspects the resulting busses through the node index. A recipe is filled first,
// then passed through the record writer, BankOf and Load; Find and the static queries of CVxBus
// show what the load left behind. Loaded banks keep their busses alive, so a test ends a bus's
// life by unloading the banks that hold it. The node index, the top-bus list and the main output
// settings are global, so each test has to leave them as it found them.
class BusRecords : public BusEngineTest {
 protected:
  // The bank's ID is read back from its header, so the number given to BankOf is the one Unload
  // needs later. Callers pass temporaries that die with the statement, which is why the source is
  // flagged as a memory copy.
  VXRESULT Load(const Bytes& in_bank) {
    VxBankLoadSource src;
    src.bankID = vxtest::HeaderBankID(in_bank);
    src.pMemory = in_bank.data();
    src.uMemorySize = (VxUInt32)in_bank.size();
    src.eFlag = VxBankLoadSource::MemoryCopy;
    return g_pBankManager->LoadAndRegisterBank(src, nullptr);
  }
  VXRESULT Unload(VxUInt32 in_bankID) { return g_pBankManager->UnloadBankNow(VxBankKey{in_bankID, 0, nullptr}); }
  // Returns a borrowed pointer, or null when the ID is not indexed. The lookup's own reference is
  // given back at once, so reference counts stay as the banks set them; look the bus up again
  // after an unload instead of reusing the pointer.
  CVxBus* Find(VxUniqueID in_id) {
    CVxBus* p = static_cast<CVxBus*>(
        CVxParameterNodeBase::GetNodePtrAndAddRef(in_id, CVxParameterNodeBase::NodeType_Bus));
    if (p) p->Release();  // the bank holds it
    return p;
  }
  VxUInt32 NumBusses() { return g_pIndex->GetBusses().Length(); }
  // Records are written in list order, so a parent has to be listed before the child that names
  // it.
  static Bytes BankOf(VxUInt32 in_bankID, std::initializer_list<std::pair<VxUInt8, Bytes>> in_records) {
    BankWriter w(in_bankID);
    for (const auto& r : in_records) w.Record(r.first, r.second);
    return w.Build();
  }

  // A recipe that fills nearly every section of the record with recognisable values. It names no
  // parent, so it makes a top bus; tests that need an attached bus set the parent afterwards.
  static BusRecipe FullTop() {
    BusRecipe s;
    s.id = 10;
    s.deviceShareSet = 0xABCD;
    s.props = {{VxPropID_Volume, -3.f}, {VxPropID_BusVolume, -2.f}, {VxPropID_HdrThreshold, -20.f}};
    s.aux.flags = 2;  // game-defined sends
    // Four bits are set, but BehaviourFlags is expected to report only the low three, 7.
    s.behaviour = 0x0F;
    // 2047 needs eleven bits. The loaded limit is expected to be 0x3FF, 1023, so the eleventh bit
    // must not leak into it.
    s.maxInstances = 0x7FF;
    // The channel count is in the low byte, the type from bit 8 and the mask from bit 12. Without
    // speakers 6 and 7 the mask 0xFF becomes 0x3F, six speakers for six channels.
    s.channelConfig = 6 | (1u << 8) | (0xFFu << 12);  // standard, mask 0xFF (speakers 6 and 7 set)
    s.hdr = 3;
    s.recoveryMs = 500;
    s.maxDuckVolume = -20.f;
    // Each entry holds target, decibels, fade-out, fade-in, curve shape and ducked property. No
    // bus 77 or 78 exists, yet the load must succeed: targets are kept by ID.
    s.ducks = {{77, -6.f, 100, 200, 4, 4}, {78, -3.f, 0, 0, 0, 0}};
    s.fx.slots = {{1, 300, 2}};
    s.metadata = {{0, 900, true}, {1, 0, false}};
    vxbank::RtpcCurveRecipe curve;
    curve.syncID = 55;
    curve.paramID = VxPropID_OutputBusVolume;
    curve.curveID = 7;
    curve.points = {{0.f, 0.f, 4}, {100.f, -10.f, 4}};
    s.curves = {curve};
    return s;
  }
};

TEST_F(BusRecords, EveryFieldLandsWhereItBelongs) {
  BusRecipe child;
  child.id = 11;
  child.parent = 10;
  child.recoveryMs = 21;  // 1008 samples: not more than a frame
  // The same writer makes both bodies; the hierarchy type beside each decides whether a plain or
  // an auxiliary bus results.
  ASSERT_EQ(VX_Success,
            Load(BankOf(1, {{vxbank::Hirc_Bus, vxbank::Bus(FullTop())}, {vxbank::Hirc_AuxBus, vxbank::Bus(child)}})));
  CVxBus* pTop = Find(10);
  CVxBus* pChild = Find(11);
  ASSERT_TRUE(pTop && pChild);
  EXPECT_EQ(VxNodeCategory_Bus, pTop->NodeCategory());
  EXPECT_EQ(VxNodeCategory_AuxBus, pChild->NodeCategory());
  EXPECT_TRUE(pTop->IsTopBus());
  EXPECT_EQ(pTop, CVxBus::GetMainBus());
  EXPECT_EQ(0xABCDu, pTop->GetDeviceShareset());
  EXPECT_EQ(0xABCDu, pChild->GetDeviceShareset());  // copied from the parent
  EXPECT_EQ(pTop, pChild->ParentBus());
  EXPECT_EQ(1u, pTop->Children());
  EXPECT_EQ(-3.f, pTop->GetAuthoredProp(VxPropID_Volume).fValue);
  EXPECT_EQ(-2.f, pTop->GetAuthoredProp(VxPropID_BusVolume).fValue);
  EXPECT_NE(0u, pTop->NodeFlags() & CVxParameterNodeBase::Flag_UseGameAuxSends);
  EXPECT_EQ(7u, pTop->BehaviourFlags());
  EXPECT_TRUE(pTop->IsBackgroundMusicBus());
  EXPECT_EQ(0x3FFu, pTop->MaxNumInstances());
  EXPECT_EQ(6u, pTop->ChannelConfig().uNumChannels);
  EXPECT_EQ(0x3Fu, pTop->ChannelConfig().uChannelMask);
  EXPECT_TRUE(pTop->IsHdrBus());
  VxReal32 fRelease;
  bool bMode = false;
  pTop->GetHdrBallistics(fRelease, bMode);
  EXPECT_TRUE(bMode);
  VxReal32 fThreshold, fRatio;
  pTop->GetHdrGainComputer(fThreshold, fRatio);
  EXPECT_EQ(-20.f, fThreshold);
  // 500 ms at 48 samples per millisecond.
  EXPECT_EQ(24000u, pTop->RecoveryTime());
  EXPECT_EQ(0u, pChild->RecoveryTime());
  EXPECT_EQ(-20.f, pTop->DuckFloor());
  ASSERT_EQ(2u, pTop->GetDuckTargets().Length());
  const CVxBus::VxDuckInfo* pDuck = pTop->GetDuckTargets().Exists(77);
  ASSERT_NE(nullptr, pDuck);
  EXPECT_EQ(-6.f, pDuck->DuckDb);
  EXPECT_EQ(100, pDuck->FadeOutMs);
  EXPECT_EQ(200, pDuck->FadeInMs);
  EXPECT_EQ(VxCurveInterpolation_Linear, pDuck->FadeShape);
  EXPECT_EQ((VxUInt32)VxPropID_BusVolume, pDuck->DuckedProp);
  EXPECT_EQ(300u, pTop->GetFX(1));
  EXPECT_TRUE(pTop->HasEffect());
  ASSERT_EQ(2u, pTop->GetNumMetadataSlots());
  EXPECT_EQ(900u, pTop->GetMetadataSlot(0)->id);
  EXPECT_EQ(0u, pTop->GetMetadataSlot(1)->id);  // an ID of 0 is skipped
  EXPECT_TRUE(pTop->HasRtpcOn(VxPropID_OutputBusVolume));
  EXPECT_TRUE(pTop->IsOverridden(48) && pTop->IsOverridden(54) && pTop->IsOverridden(49) && !pTop->IsOverridden(13));
  EXPECT_FALSE(pChild->IsOverridden(13));
  EXPECT_EQ(VX_Success, Unload(1));
  EXPECT_EQ(0u, NumBusses());
  EXPECT_EQ(0u, CVxBus::NumTopBusses());
  EXPECT_FALSE(CVxBus::IsBackgroundMusicMuted());
}

TEST_F(BusRecords, TheMainBusIsTheFirstTopBusAndTheLastOneSignalsOnce) {
  BusRecipe a, b;
  a.id = 1;
  b.id = 2;
  ASSERT_EQ(VX_Success, Load(BankOf(1, {{vxbank::Hirc_Bus, vxbank::Bus(a)}})));
  // Bus 1 is now held by banks 1 and 2, and bus 2 will be held by banks 2 and 3, so unloading a
  // single bank does not always remove a bus.
  ASSERT_EQ(VX_Success, Load(BankOf(2, {{vxbank::Hirc_Bus, vxbank::Bus(b)}, {vxbank::Hirc_Bus, vxbank::Bus(a)}})));
  // A top bus loaded again registers again without a second entry.
  ASSERT_EQ(2u, CVxBus::NumTopBusses());
  EXPECT_EQ(Find(1), CVxBus::GetMainBus());
  ASSERT_EQ(VX_Success, Load(BankOf(3, {{vxbank::Hirc_Bus, vxbank::Bus(b)}})));
  ASSERT_EQ(VX_Success, Unload(1));
  ASSERT_EQ(VX_Success, Unload(2));  // bus 1 goes; bus 2 stays with bank 3
  EXPECT_EQ(Find(2), CVxBus::GetMainBus());
  EXPECT_EQ(nullptr, Find(1));
  // The counter keeps running across tests, so only its difference is meaningful.
  const VxUInt32 uSignals = CVxBankMgr::NumLastBankSignals();
  ASSERT_EQ(VX_Success, Unload(3));
  EXPECT_EQ(nullptr, CVxBus::GetMainBus());
  EXPECT_EQ(uSignals + 1, CVxBankMgr::NumLastBankSignals());
}

TEST_F(BusRecords, TheFirstMainBusAndTheMainOutputSettingsAgreeOnOneDeviceShareSet) {
  struct Case {
    VxUniqueID settingsSet, busSet;
    VxUniqueID expectBus, expectSettings;
  };
  const Case cases[] = {
      {0, 0xABCD, 0xABCD, 0xABCD},  // the settings take the bus's share set
      {0x55, 0xABCD, 0x55, 0x55},   // a share set in the settings goes to the bus
      {0x55, 0, 0x55, 0x55},
      {0, 0, 0, 0},
  };
  VxUInt32 uBank = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settingsSet * 0x10000 + c.busSet);
    // Has to be set before the load, because the two sides are reconciled when the first top bus
    // arrives.
    g_settings.mainOutputSettings.audioDeviceShareset = c.settingsSet;
    BusRecipe top, child;
    top.id = 1;
    top.deviceShareSet = c.busSet;
    child.id = 2;
    child.parent = 1;
    ASSERT_EQ(VX_Success, Load(BankOf(uBank, {{vxbank::Hirc_Bus, vxbank::Bus(top)}, {vxbank::Hirc_Bus, vxbank::Bus(child)}})));
    EXPECT_EQ(c.expectBus, Find(1)->GetDeviceShareset());
    EXPECT_EQ(c.expectBus, Find(2)->GetDeviceShareset());
    EXPECT_EQ(c.expectSettings, g_settings.mainOutputSettings.audioDeviceShareset);
    // Another top bus, the main bus being there already: neither side changes.
    BusRecipe other;
    other.id = 3;
    other.deviceShareSet = 0x77;
    ASSERT_EQ(VX_Success, Load(BankOf(uBank + 1, {{vxbank::Hirc_Bus, vxbank::Bus(other)}})));
    EXPECT_EQ(0x77u, Find(3)->GetDeviceShareset());
    EXPECT_EQ(c.expectBus, Find(1)->GetDeviceShareset());
    EXPECT_EQ(c.expectSettings, g_settings.mainOutputSettings.audioDeviceShareset);
    ASSERT_EQ(VX_Success, Unload(uBank + 1));
    // Both banks must be gone before the next round, or its top bus would not become the main bus
    // and nothing would be reconciled.
    ASSERT_EQ(VX_Success, Unload(uBank));
    uBank += 2;
  }
  g_settings.mainOutputSettings.audioDeviceShareset = 0;
}

TEST_F(BusRecords, AnUnknownParentIsReportedByID) {
  BusRecipe s;
  s.id = 5;
  s.parent = 4444;
  EXPECT_NE(VX_Success, Load(BankOf(1, {{vxbank::Hirc_Bus, vxbank::Bus(s)}})));
  EXPECT_TRUE(m_reports.Saw(147, "4444"));
  EXPECT_EQ(0u, NumBusses());
  Unload(1);
}

TEST_F(BusRecords, ABusNamingItselfAsParentIsRefused) {
  BusRecipe s;
  s.id = 5;
  s.parent = 5;  // found in the index: the new bus is indexed already
  EXPECT_NE(VX_Success, Load(BankOf(1, {{vxbank::Hirc_Bus, vxbank::Bus(s)}})));
  EXPECT_EQ(0u, NumBusses());
  EXPECT_EQ(0u, CVxBus::NumTopBusses());
  // The same check at the API: 23.
  CVxBus* p = Bus(6);
  EXPECT_EQ(VX_CannotAddItselfAsAChild, p->AddChildByPtr(p));
  Unload(1);
}

// -500 ms is -24000 samples; read as an unsigned 32-bit count that would be 4294943296, a recovery
// of about a day.
TEST_F(BusRecords, ANegativeRecoveryTimeIsNone) {
  BusRecipe s;
  s.id = 5;
  s.recoveryMs = -500;
  ASSERT_EQ(VX_Success, Load(BankOf(1, {{vxbank::Hirc_Bus, vxbank::Bus(s)}})));
  EXPECT_EQ(0u, Find(5)->RecoveryTime());
  Unload(1);
}

// The claimed fields change only the count written in the record, not the data that follows, so
// the reader is told to expect more than there is.
TEST_F(BusRecords, BrokenRecordsFailTheLoadAndLeaveNoBus) {
  struct Case {
    const char* name;
    void (*apply)(BusRecipe&);
  } const cases[] = {
      {"duck count beyond the record", [](BusRecipe& s) { s.claimedDucks = 1000; }},
      {"metadata count beyond the record", [](BusRecipe& s) { s.claimedMetadata = 200; }},
      {"curve count beyond the record", [](BusRecipe& s) { s.claimedCurves = 500; }},
      {"point count beyond the record", [](BusRecipe& s) { s.curves[0].claimedPoints = 1000; }},
      {"property count beyond the record", [](BusRecipe& s) { s.claimedProps = 200; }},
      {"effect count beyond the record", [](BusRecipe& s) { s.fx.claimedSlots = 100; }},
      {"a metadata slot past its count", [](BusRecipe& s) { s.metadata = {{3, 900, true}}; }},
      {"a ducked property other than 0 or 4", [](BusRecipe& s) { s.ducks[0].prop = 5; }},
  };
  // Made by the fixture, not by a bank, so it outlives each failed load and can show a leaked
  // child or reference.
  CVxBus* pParent = Bus(99);
  const VxInt32 parentRefs = pParent->GetRefCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parent 0 takes the top-bus path and 99 the attached one; a failure has to undo a different
    // registration in each.
    for (VxUniqueID parent : {0u, 99u}) {
      BusRecipe s = FullTop();
      s.parent = parent;
      c.apply(s);
      EXPECT_NE(VX_Success, Load(BankOf(1, {{vxbank::Hirc_Bus, vxbank::Bus(s)}})));
      EXPECT_EQ(nullptr, Find(10));
      EXPECT_EQ(0u, pParent->Children());  // attached first, detached with the failure
      EXPECT_EQ(parentRefs, pParent->GetRefCount());
      EXPECT_EQ(0u, CVxBus::NumTopBusses());
      Unload(1);
    }
  }
}

TEST_F(BusRecords, ARecordCutAtAnyByteFailsTheLoadAndLeavesNoBus) {
  CVxBus* pParent = Bus(99);
  BusRecipe s = FullTop();
  s.parent = 99;
  const Bytes whole = vxbank::Bus(s);
  // Covers each proper prefix, from an empty record to one lacking only its last byte, so no
  // trailing field may be treated as optional.
  for (size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes cut(whole.begin(), whole.begin() + (std::ptrdiff_t)n);
    EXPECT_NE(VX_Success, Load(BankOf(1, {{vxbank::Hirc_Bus, cut}})));
    ASSERT_EQ(nullptr, Find(10));
    ASSERT_EQ(0u, pParent->Children());
    ASSERT_FALSE(CVxBus::IsBackgroundMusicMuted());
    Unload(1);
  }
  // The uncut record loads under the same parent, which shows that the cuts caused the failures
  // above.
  ASSERT_EQ(VX_Success, Load(BankOf(1, {{vxbank::Hirc_Bus, whole}})));
  EXPECT_EQ(1u, pParent->Children());
  Unload(1);
  EXPECT_EQ(0u, pParent->Children());
}

}  // namespace
