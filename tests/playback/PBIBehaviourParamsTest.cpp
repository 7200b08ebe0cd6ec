// A playback instance's effective parameters: what a refresh gathers (precomputed parameters only
// while their control bus is the instance's, a direct play only its control bus's), deltas
// between refreshes, the mute map and the muted volume it makes with the two fades, and the
// trigger mode its modulators get.
#include "PlayTestSupport.h"

#include <vector>

#include "bus/VxBus.h"
#include "containers/VxSound.h"
#include "gameobjects/VxRegistryMgr.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace vxtest {
namespace {

using ParamSound = MemorySound;

// Works on instances built by hand instead of posted events, so a test decides when parameters are
// gathered. The sound carries volume -6 and pitch 100: a refresh that walks from the sound shows
// these two numbers, and one that skips it shows others.
class PBIParams : public PlayEngineTest {
 protected:
  void SetUp() override {
    PlayEngineTest::SetUp();
    m_pSound = ParamSound::Create(kSound);
    m_pSound->Props().SetVxProp(VxPropID_Volume, VxPropValue(-6.0f));
    m_pSound->Props().SetVxProp(VxPropID_Pitch, VxPropValue(100.0f));
    m_pBus = CVxBus::Create(900);
    m_pOther = CVxBus::Create(901);
    // Only m_pBus is ever the sound's parent. m_pOther stays unconnected, to serve as a control
    // bus that doesn't match and as a bus soloed elsewhere.
    m_pSound->SetParentBus(m_pBus);
  }
  // The instances go first because they were built on the sound and its source; the sound then
  // leaves its bus before either is released, and the engine ends last.
  void TearDown() override {
    for (CVxPBI* p : m_pbis) {
      p->SkipDecrementPlayCount();
      p->Term(true);
      delete p;
    }
    m_pSound->SetParentBus(nullptr);
    m_pSound->Release();
    m_pBus->Release();
    m_pOther->Release();
    PlayEngineTest::TearDown();
  }
  // The fixture keeps the instance and deletes it in TearDown, so a test must not delete it. With
  // the defaults it is the first instance of an ordinary play; in_bIsFirst false makes it a
  // continuation.
  CVxPBI* Make(bool in_bPlayDirectly = false, bool in_bIsFirst = true) {
    VxPBIParams p;
    p.pGameObj = g_pRegistryMgr->GetObj(kObj);
    p.pInstigator = m_pSound;
    p.bPlayDirectly = in_bPlayDirectly;
    p.bIsFirst = in_bIsFirst;
    VxCustomParamType custom;
    p.userParams.Init(0, custom);
    m_pbis.push_back(new CVxPBI(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0));
    return m_pbis.back();
  }
  ParamSound* m_pSound = nullptr;
  CVxBus* m_pBus = nullptr;
  CVxBus* m_pOther = nullptr;
  std::vector<CVxPBI*> m_pbis;
};

// The precomputed volume is -3 and its pitch is left at 0, so the three possible outcomes differ:
// -3 and 0 when it is used, -6 and 100 when it is ignored, -9 if both were added by mistake.
TEST_F(PBIParams, PrecomputedParametersServeOnlyWhileTheirControlBusIsTheInstances) {
  struct Case {
    const char* what;
    bool precompute;
    bool sameBus;
    VxReal32 volume, pitch;
  };
  const Case cases[] = {
      // Gathered from the sound itself: nothing more is walked.
      {"precomputed, same bus", true, true, -3.0f, 0.0f},
      // Another control bus: ignored, everything gathered from the sound up.
      {"precomputed, other bus", true, false, -6.0f, 100.0f},
      {"none", false, false, -6.0f, 100.0f},
  };
  for (const Case& c : cases) {
    // A new instance for each case, so nothing gathered in the case before can pass for this one's
    // result.
    CVxPBI* p = Make();
    ASSERT_EQ(m_pBus, p->GetControlBus());
    VxInitialSoundParams init;
    if (c.precompute) {
      init.soundParams.AddToVolume(-3.0f);
      init.pFromNode = m_pSound;
      init.pControlBus = c.sameBus ? m_pBus : m_pOther;
      // A modulator value travels with the precomputed parameters: 2 shows it was taken along with
      // them, 0 that it was dropped with them.
      init.modValues.fMakeUpGain = 2.0f;
    }
    p->CalcEffectiveParams(&init);
    EXPECT_FLOAT_EQ(c.volume, p->GetEffectiveParams().Volume()) << c.what;
    EXPECT_FLOAT_EQ(c.pitch, p->GetEffectiveParams().Pitch()) << c.what;
    EXPECT_FLOAT_EQ(c.precompute && c.sameBus ? 2.0f : 0.0f, p->GetModValues().fMakeUpGain) << c.what;
    EXPECT_TRUE(p->AreParametersValid());
  }
}

// Neither the sound's -6 and 100 nor the precomputed -3 may show up. The bus has no volume or
// pitch set here, so both results are 0.
TEST_F(PBIParams, ADirectPlayGetsOnlyItsControlBussParametersAndNoDelta) {
  CVxPBI* p = Make(true);
  VxInitialSoundParams init;
  init.soundParams.AddToVolume(-3.0f);
  init.pFromNode = m_pSound;
  p->CalcEffectiveParams(&init);
  EXPECT_EQ(0.0f, p->GetEffectiveParams().Volume());
  EXPECT_EQ(0.0f, p->GetEffectiveParams().Pitch());
  VxParamUpdateSrcInfo src(VxParamUpdateSrcType_RTPC, 1);
  // Both deltas must be ignored: the output bus volume stays at 0 and the priority at 50 instead
  // of reaching 60.
  p->UpdateTargetParam(src, VxPropID_BusVolume, VxPropID_BusVolume, -4.0f, -4.0f);
  p->UpdateTargetParam(src, VxPropID_Priority, VxPropID_Priority, 10.0f, 10.0f);
  EXPECT_EQ(0.0f, p->GetEffectiveParams().OutputBusVolume());
  EXPECT_EQ(50.0f, p->GetPriorityFloat());
}

TEST_F(PBIParams, DeltasLandWhereTheVoiceReadsThem) {
  CVxPBI* p = Make();
  // The refresh comes first so that the deltas land on gathered values; the volume check at the
  // end counts on the -6 it brings in.
  p->CalcEffectiveParams();
  VxParamUpdateSrcInfo src(VxParamUpdateSrcType_RTPC, 1);
  // A bus-volume game parameter: a voice has no bus volume, it goes to the output bus.
  p->UpdateTargetParam(src, VxPropID_BusVolume, VxPropID_BusVolume, -4.0f, -4.0f);
  EXPECT_FLOAT_EQ(-4.0f, p->GetEffectiveParams().OutputBusVolume());
  EXPECT_FLOAT_EQ(0.0f, p->GetEffectiveParams().BusVolume());
  // Priority: the base moves by the delta, the current one with it.
  p->UpdateTargetParam(src, VxPropID_Priority, VxPropID_Priority, 20.0f, 20.0f);
  EXPECT_FLOAT_EQ(70.0f, p->GetPriorityFloat());
  EXPECT_FLOAT_EQ(70.0f, p->GetPriorityInfo().BasePriority());
  // Bypass of all effects counts.
  p->UpdateTargetParam(src, 49, 49, 1.0f, 1.0f);
  EXPECT_EQ(1u, p->GetBypassAllFX());
  // The last two arguments are the new value and the change from the old one: going from 1 to 0
  // passes 0 and -1, and the count follows the change.
  p->UpdateTargetParam(src, 49, 49, 0.0f, -1.0f);
  EXPECT_EQ(0u, p->GetBypassAllFX());
  // Others go to the context's accumulation.
  p->UpdateTargetParam(src, VxPropID_Volume, VxPropID_Volume, -2.0f, -2.0f);
  // The gathered -6 plus the delta of -2.
  EXPECT_FLOAT_EQ(-8.0f, p->GetEffectiveParams().Volume());
}

TEST_F(PBIParams, TheMutedVolumeIsTheProductOfTheMuteRatiosAndBothFadesNeverBelowZero) {
  CVxPBI* p = Make();
  p->CalcEffectiveParams();
  EXPECT_EQ(1.0f, p->GetMutedEffectiveVolume());
  // Only the addresses of these integers matter: each gives its mute entry a key of its own.
  int a = 0, b = 0, c = 0;
  const VxMutedMapItem ka = VxMutedMapItem::Make(&a, true, false, 15);
  const VxMutedMapItem kb = VxMutedMapItem::Make(&b, false, false, 15);
  p->MuteNotification(0.5f, ka, false);
  p->MuteNotification(0.25f, kb, false);
  EXPECT_FLOAT_EQ(0.125f, p->GetMutedEffectiveVolume());
  // A pause fade half way multiplies in.
  p->TransUpdateValue(0x04000000, 0.5f, false);
  // The parameters are still valid, so both mute entries survive this call: 0.5 * 0.25 * 0.5 =
  // 0.0625. Dropping them takes the ForceParametersDirty used further down.
  p->CalcEffectiveParams();
  EXPECT_FLOAT_EQ(0.0625f, p->GetMutedEffectiveVolume());
  p->TransUpdateValue(0x04000000, 1.0f, false);
  p->MuteNotification(1.0f, kb, false);  // 1 removes
  EXPECT_EQ(1u, p->GetMutedMap().Length());
  EXPECT_FLOAT_EQ(0.5f, p->GetMutedEffectiveVolume());
  // With the other entry at 0.5 the plain product would be -1; the volume stops at 0.
  p->MuteNotification(-2.0f, kb, false);
  EXPECT_EQ(0.0f, p->GetMutedEffectiveVolume());
  p->MuteNotification(1.0f, kb, false);
  // The owner's persistent entries: 1 removes them; they outlive a refresh, the others do not.
  const VxMutedMapItem kc = VxMutedMapItem::Make(&c, true, true, 15);
  // Multiplies with the 0.5 entry still in the map, giving 0.25. After the forced refresh only
  // this persistent one is left, so the volume rises to 0.5.
  EXPECT_EQ(VX_Success, p->SetMuteMapEntry(kc, 0.5f));
  EXPECT_FLOAT_EQ(0.25f, p->GetMutedEffectiveVolume());
  p->ForceParametersDirty();
  p->CalcEffectiveParams();
  EXPECT_EQ(1u, p->GetMutedMap().Length());
  EXPECT_FLOAT_EQ(0.5f, p->GetMutedEffectiveVolume());
  EXPECT_EQ(VX_Success, p->SetMuteMapEntry(kc, 1.0f));
  EXPECT_EQ(0u, p->GetMutedMap().Length());
  EXPECT_EQ(1.0f, p->GetMutedEffectiveVolume());
}

TEST_F(PBIParams, PrioritisedMuteUpdatesLetTheGameObjectsEntryWin) {
  int layer = 0;
  // Both items share one key address and differ only in the second argument, which tells the
  // global entry from the game object's.
  const VxMutedMapItem global = VxMutedMapItem::Make(&layer, true, false, 15);
  const VxMutedMapItem object = VxMutedMapItem::Make(&layer, false, false, 15);
  VxMutedMap m;
  EXPECT_TRUE(m.MuteNotification(0.5f, global, true));
  EXPECT_EQ(0.5f, m.Product());
  // Without the priority flag a ratio of 1 removes an entry. Here it has to stay, since its
  // presence is what makes the next global update return false.
  EXPECT_TRUE(m.MuteNotification(1.0f, object, true));  // removes the global one, kept at 1
  EXPECT_EQ(1u, m.Length());
  EXPECT_EQ(1.0f, m.Product());
  EXPECT_FALSE(m.MuteNotification(0.2f, global, true));  // ignored while the object's is there
  EXPECT_EQ(1.0f, m.Product());
  EXPECT_TRUE(m.MuteNotification(0.25f, object, true));
  EXPECT_EQ(0.25f, m.Product());
  VxMutedMap copy(m);
  EXPECT_EQ(1u, copy.Length());
  EXPECT_EQ(0.25f, copy.Product());
}

TEST_F(PBIParams, ModulatorsTriggerWithModesOneThenTwoOnAFirstPlayAndZeroOnAContinuation) {
  CVxPBI* first = Make(false, true);
  CVxPBI* next = Make(false, false);
  VxModulatorTriggerParams t;
  first->GetModulatorTriggerParams(t, true);
  EXPECT_EQ(1u, t.eTriggerMode);
  EXPECT_EQ(first, t.pPBI);
  EXPECT_EQ(first->GetGameObjectPtr(), t.pGameObj);
  first->GetModulatorTriggerParams(t, false);
  EXPECT_EQ(2u, t.eTriggerMode);
  next->GetModulatorTriggerParams(t, true);
  EXPECT_EQ(0u, t.eTriggerMode);
  ASSERT_NE(nullptr, g_pModulatorMgr);
  VxModulatorToTriggerArray list;
  // Checks compare against this starting count, so triggers made before this point don't matter.
  const VxUInt32 uBefore = g_pModulatorMgr->GetTriggerCount();
  first->TriggerModulators(list, true);  // nothing to trigger
  EXPECT_EQ(uBefore, g_pModulatorMgr->GetTriggerCount());
  VxModulatorToTrigger* pEntry = list.AddLast();
  ASSERT_NE(nullptr, pEntry);
  pEntry->info = VxModulatorProviderInfo(m_pSound, VxModulatorScope_Voice);
  first->TriggerModulators(list, true);
  first->TriggerModulators(list, false);
  // One entry triggered by two calls adds 2, and the second call passed false, so the last mode is
  // 2.
  EXPECT_EQ(uBefore + 2, g_pModulatorMgr->GetTriggerCount());
  EXPECT_EQ(2u, g_pModulatorMgr->GetLastTriggerMode());
  next->TriggerModulators(list, true);
  EXPECT_EQ(0u, g_pModulatorMgr->GetLastTriggerMode());
  list.Term();
}

TEST_F(PBIParams, MonitoringMuteAndSoloFollowTheSoundTheGameObjectAndWhatIsSoloedElsewhere) {
  CVxPBI* p = Make();
  ParamSound* pOther = ParamSound::Create(kSound + 1);
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(kObj);
  struct Case {
    const char* what;
    bool soundMute, soundSolo, otherSolo, objMute, objSolo, busSolo;
    bool mute, solo;
  };
  const Case cases[] = {
      {"nothing", false, false, false, false, false, false, false, false},
      {"the sound muted", true, false, false, false, false, false, true, false},
      {"the sound soloed", false, true, false, false, false, false, false, true},
      {"another sound soloed", false, false, true, false, false, false, true, false},
      {"the game object muted", false, false, false, true, false, false, true, false},
      {"the game object soloed", false, false, false, false, true, false, false, true},
      {"the sound soloed under a bus solo", false, true, false, false, false, true, false, false},
  };
  // Every flag is written on each pass, false ones included, so no mute or solo leaks from one
  // case into the next.
  for (const Case& c : cases) {
    m_pSound->MonitoringMute(c.soundMute);
    m_pSound->MonitoringSolo(c.soundSolo);
    pOther->MonitoringSolo(c.otherSolo);
    pObj->MuteGameObject(c.objMute, false);
    pObj->SoloGameObject(c.objSolo, false);
    // This bus is not above the sound, yet its solo changes the last case: the soloed sound is
    // then reported as neither muted nor soloed.
    m_pOther->MonitoringSolo(c.busSolo);
    // Both start as the opposite of what is expected, so a result the call leaves unwritten fails
    // the check.
    bool bMute = !c.mute, bSolo = !c.solo;
    p->ComputeMonitoringMuteSolo(bMute, bSolo);
    EXPECT_EQ(c.mute, bMute) << c.what;
    EXPECT_EQ(c.solo, bSolo) << c.what;
  }
  // The last case leaves the sound and the bus soloed. A solo affects other sounds too, so all of
  // it is undone before the objects are released.
  m_pSound->MonitoringMute(false);
  m_pSound->MonitoringSolo(false);
  pOther->MonitoringSolo(false);
  pObj->MuteGameObject(false, false);
  pObj->SoloGameObject(false, false);
  m_pOther->MonitoringSolo(false);
  pOther->Release();
}

}  // namespace
}  // namespace vxtest
