// What the profiler sees of game objects: monitoring solo and mute along the emitter-listener
// paths (with the registration flags each change posts), the three statistics items (environment,
// listeners, obstruction and occlusion) and the registry's parameter-delta records (output-bus
// volumes, their recap, destroyed objects), read from a recording sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitorData.h"
#include "support/MonitorTestSupport.h"
#include "support/ObjectMonitorItems.h"
#include "support/FailingMemHooks.h"
#include "support/RegistryScope.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest::objitems;
using vxtest::MonitorScope;
using vxtest::RecordingSink;
using vxtest::FailingMemHooks;
using vxtest::RegistryScope;
using vxtest::ScopedMemoryMgr;

namespace {

using VxMonitorData::TypeBit;

using SetOf = vxtest::ListenerSetOf;

class GameObjectMonitoring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, monitor.Result());
    monitor->Register(&sink, TypeBit(VxMonitorData::MonitorDataObjRegistration) | TypeBit(VxMonitorData::MonitorDataEnvironment) |
                                 TypeBit(VxMonitorData::MonitorDataListeners) | TypeBit(VxMonitorData::MonitorDataObsOcc) |
                                 TypeBit(VxMonitorData::MonitorDataParamDelta));
    CVxRegistryMgr::ResetMonitoringMuteSolo();
    for (VxGameObjectID id = 1; id <= 6; ++id) ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, "obj"));
    Take();
  }
  void TearDown() override {
    VxDeltaMonitorEnabled::Disable();
    monitor->Unregister(&sink);
  }
  std::vector<Bytes> Take(VxUInt8 in_type = 0xFF) {
    monitor->DispatchNotification();
    std::vector<Bytes> out = in_type == 0xFF ? sink.Items() : sink.Items(in_type);
    sink.Clear();
    return out;
  }
  // The registration flags posted since the last call, by object (in posting order unsorted).
  std::vector<std::pair<VxGameObjectID, VxUInt8>> Flags(bool in_bSorted = true) {
    std::vector<std::pair<VxGameObjectID, VxUInt8>> v;
    for (const Bytes& b : Take(VxMonitorData::MonitorDataObjRegistration)) {
      const Registration r = ReadRegistration(b);
      v.push_back({r.gameObj, r.flags});
    }
    if (in_bSorted) std::sort(v.begin(), v.end());
    return v;
  }
  VxUInt32 Implicit(VxGameObjectID in_id) { return s.reg.GetObj(in_id)->GetSoloImplicitCount(); }
  std::vector<VxUInt32> Implicits() {
    std::vector<VxUInt32> v;
    for (VxGameObjectID id = 1; id <= 6; ++id) v.push_back(Implicit(id));
    return v;
  }

  MonitorScope monitor;
  RegistryScope s;
  RecordingSink sink;
};

// Registration flags: 1 registered, 2 explicit solo, 4 implicit solo, 8 mute.
constexpr VxUInt8 kReg = 1, kSolo = 2, kImplicit = 4, kMute = 8;

// ---- Solo and mute ----

TEST_F(GameObjectMonitoring, SoloingAnEmitterSolosItsListenersImplicitlyAndUnsoloingUndoesIt) {
  // 1 emits to 2, which emits to 3; 4 emits to 2 too; 5 and 6 follow the empty default set.
  s.reg.UpdateListeners(1, SetOf({2}), VxListenerOp_Set);
  s.reg.UpdateListeners(2, SetOf({3}), VxListenerOp_Set);
  s.reg.UpdateListeners(4, SetOf({2}), VxListenerOp_Set);
  Take();
  CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded();

  ASSERT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(1, true, true));
  // Forwards 2 and 3, backwards nothing (4 reaches 2 but not 1).
  EXPECT_EQ((std::vector<VxUInt32>{1, 1, 1, 0, 0, 0}), Implicits());
  EXPECT_TRUE(s.reg.GetObj(1)->IsSoloExplicit());
  EXPECT_FALSE(s.reg.GetObj(2)->IsSoloExplicit());
  EXPECT_TRUE(CVxRegistryMgr::IsMonitoringSoloActive());
  EXPECT_EQ(1u, CVxRegistryMgr::g_uSoloGameObjCount);
  EXPECT_TRUE(CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded());
  using F = std::vector<std::pair<VxGameObjectID, VxUInt8>>;
  EXPECT_EQ((F{{1, kReg | kSolo | kImplicit}, {2, kReg | kImplicit}, {3, kReg | kImplicit}}), Flags());

  // The same solo again changes nothing: no count, no notification, no dirty flag.
  ASSERT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(1, true, true));
  EXPECT_EQ((std::vector<VxUInt32>{1, 1, 1, 0, 0, 0}), Implicits());
  EXPECT_EQ(1u, CVxRegistryMgr::g_uSoloGameObjCount);
  EXPECT_TRUE(Flags().empty());
  EXPECT_FALSE(CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded());

  // Soloing 4 as well: 2 and 3 are reached by both solos.
  ASSERT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(4, true, false));
  EXPECT_EQ((std::vector<VxUInt32>{1, 2, 2, 1, 0, 0}), Implicits());
  ASSERT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(4, false, false));

  ASSERT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(1, false, true));
  EXPECT_EQ((std::vector<VxUInt32>{0, 0, 0, 0, 0, 0}), Implicits());
  EXPECT_FALSE(CVxRegistryMgr::IsMonitoringSoloActive());
  EXPECT_EQ((F{{1, kReg}, {2, kReg}, {3, kReg}}), Flags());
}

TEST_F(GameObjectMonitoring, MutingCountsOnceAndUnknownObjectsFailWithoutNotification) {
  CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded();
  ASSERT_EQ(VX_Success, s.reg.MonitoringMuteGameObj(3, true, true));
  ASSERT_EQ(VX_Success, s.reg.MonitoringMuteGameObj(3, true, true));
  EXPECT_EQ(1u, CVxRegistryMgr::g_uMuteGameObjCount);
  EXPECT_TRUE(CVxRegistryMgr::IsMonitoringMuteSoloActive());
  EXPECT_FALSE(CVxRegistryMgr::IsMonitoringSoloActive());
  EXPECT_TRUE(CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded());
  using F = std::vector<std::pair<VxGameObjectID, VxUInt8>>;
  EXPECT_EQ((F{{3, kReg | kMute}}), Flags());

  EXPECT_EQ(VX_Fail, s.reg.MonitoringMuteGameObj(77, true, true));
  EXPECT_EQ(VX_Fail, s.reg.MonitoringSoloGameObj(77, true, true));
  EXPECT_TRUE(Flags().empty());

  // Clearing one object: unsolo, then unmute, both notified.
  ASSERT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(3, true, false));
  s.reg.ClearSoloMuteGameObj(3);
  EXPECT_FALSE(CVxRegistryMgr::IsMonitoringMuteSoloActive());
  EXPECT_EQ((F{{3, kReg | kMute}, {3, kReg}}), Flags(false));
}

TEST_F(GameObjectMonitoring, ListenerChangesMoveImplicitSolosAndNewObjectsGetTheirsAtOnce) {
  s.reg.UpdateListeners(1, SetOf({2}), VxListenerOp_Set);
  ASSERT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(1, true, false));
  EXPECT_EQ((std::vector<VxUInt32>{1, 1, 0, 0, 0, 0}), Implicits());
  // From 2 to 3: the refresh after the change moves the solo.
  s.reg.UpdateListeners(1, SetOf({3}), VxListenerOp_Set);
  EXPECT_EQ((std::vector<VxUInt32>{1, 0, 1, 0, 0, 0}), Implicits());
  // An aux send toward 5 adds it to the paths.
  const VxAuxSendValue send{5, 900, 0.5f};
  s.reg.SetGameObjectAuxSendValues(1, &send, 1);
  EXPECT_EQ((std::vector<VxUInt32>{1, 0, 1, 0, 1, 0}), Implicits());
  // The same send at another level keeps the paths; no send at all takes 5 off them again.
  const VxAuxSendValue louder{5, 900, 0.75f};
  s.reg.SetGameObjectAuxSendValues(1, &louder, 1);
  EXPECT_EQ((std::vector<VxUInt32>{1, 0, 1, 0, 1, 0}), Implicits());
  s.reg.SetGameObjectAuxSendValues(1, nullptr, 0);
  EXPECT_EQ((std::vector<VxUInt32>{1, 0, 1, 0, 0, 0}), Implicits());
  ASSERT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(1, false, false));

  // A soloed listener that the default set names: a new object following the default emits to
  // it and is soloed implicitly as it registers.
  s.reg.UpdateDefaultListeners(SetOf({6}), VxListenerOp_Set);
  ASSERT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(6, true, false));
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(10, "late"));
  EXPECT_EQ(1u, Implicit(10));
  EXPECT_FALSE(s.reg.GetObj(10)->IsSoloExplicit());
  // Unregistering the soloed listener takes its solo (and the implicit ones) with it.
  ASSERT_EQ(VX_Success, s.reg.UnregisterObject(6));
  EXPECT_EQ(0u, CVxRegistryMgr::g_uSoloGameObjCount);
  EXPECT_EQ(0u, Implicit(10));
}

TEST(GameObjectSoloUnderMemoryFailure, AWalkLeftShortNeverDrivesACountBelowZero) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  RegistryScope s;
  CVxRegistryMgr::ResetMonitoringMuteSolo();
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(1, "a"));
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(2, "b"));
  s.reg.UpdateListeners(1, SetOf({2}), VxListenerOp_Set);
  // The walk cannot grow its sets: no object of the paths is updated.
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(1, true, false));
  FailingMemHooks::Disarm();
  EXPECT_EQ(1u, CVxRegistryMgr::g_uSoloGameObjCount);
  // The unsolo walks the whole path and meets counts that were never raised: they stay at 0,
  // and the explicit and mute marks beside them stay clear.
  EXPECT_EQ(VX_Success, s.reg.MonitoringSoloGameObj(1, false, false));
  for (VxGameObjectID id : {1, 2}) {
    SCOPED_TRACE(id);
    const CVxRegisteredObj* p = s.reg.GetObj(id);
    EXPECT_EQ(0u, p->GetSoloImplicitCount());
    EXPECT_FALSE(p->IsSoloExplicit());
    EXPECT_FALSE(p->IsMute());
  }
  EXPECT_FALSE(CVxRegistryMgr::IsMonitoringMuteSoloActive());
  FailingMemHooks::Reset();
}

// ---- Statistics items ----

TEST_F(GameObjectMonitoring, EnvironmentItemListsOverriddenSendsAndSpreadsSendsToAllListeners) {
  s.reg.PostEnvironmentStats();
  std::vector<Bytes> items = Take(VxMonitorData::MonitorDataEnvironment);
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(12u, items[0].size()) << "nothing overridden: the header and two zero counts";
  EXPECT_TRUE(ReadEnvironment(items[0]).empty());

  // 1 sends to 2 and 3 directly (2 at 0.5) and to every listener through aux bus 77; 4 sends
  // to 2 through aux bus 78 at 0.25.
  s.reg.UpdateListeners(1, SetOf({2, 3}), VxListenerOp_Set);
  s.reg.SetGameObjectOutputBusVolume(1, 2, 0.5f);
  const VxAuxSendValue all{VX_INVALID_GAME_OBJECT, 77, 0.3f};
  s.reg.SetGameObjectAuxSendValues(1, &all, 1);
  const VxAuxSendValue one{2, 78, 0.25f};
  s.reg.SetGameObjectAuxSendValues(4, &one, 1);
  Take();
  s.reg.PostEnvironmentStats();
  items = Take(VxMonitorData::MonitorDataEnvironment);
  ASSERT_EQ(1u, items.size());
  const std::vector<EnvRecord> recs = ReadEnvironment(items[0]);
  ASSERT_EQ(2u, recs.size());
  auto find = [&](VxGameObjectID in_id) -> const EnvRecord* {
    for (const EnvRecord& r : recs)
      if (r.gameObj == in_id) return &r;
    return nullptr;
  };
  const EnvRecord* p1 = find(1);
  ASSERT_NE(nullptr, p1);
  struct E {
    std::uint64_t l;
    std::uint32_t aux;
    float gain;
    std::uint32_t kind;
  };
  const E want1[] = {{2, 0, 0.5f, 1}, {3, 0, 1.0f, 1}, {2, 77, 1.0f, 2}, {3, 77, 1.0f, 2}};
  ASSERT_EQ(4u, p1->entries.size());
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(want1[i].l, p1->entries[i].listener);
    EXPECT_EQ(want1[i].aux, p1->entries[i].auxBus);
    EXPECT_EQ(want1[i].gain, p1->entries[i].gain);
    EXPECT_EQ(want1[i].kind, p1->entries[i].kind);
  }
  // 4 overrides only the aux default: its user associations are the default's, not listed.
  const EnvRecord* p4 = find(4);
  ASSERT_NE(nullptr, p4);
  ASSERT_EQ(1u, p4->entries.size());
  EXPECT_EQ(2u, p4->entries[0].listener);
  EXPECT_EQ(78u, p4->entries[0].auxBus);
  EXPECT_EQ(0.25f, p4->entries[0].gain);
  EXPECT_EQ(2u, p4->entries[0].kind);
}

TEST_F(GameObjectMonitoring, ListenerItemHasProbesConfigurationsGainsAndEveryEmittersSet) {
  s.reg.UpdateListeners(1, SetOf({2, 3}), VxListenerOp_Set);
  s.reg.UpdateListeners(4, SetOf({3}), VxListenerOp_Set);
  ASSERT_EQ(VX_Success, s.reg.SetDistanceProbe(3, 5));
  const VxReal32 offsets[2] = {-3.0f, -6.0f};
  ASSERT_EQ(VX_Success, CVxListener::SetListenerSpatialization(3, true, VxChannelConfig(2, 0x3), offsets));
  Take();
  s.reg.PostListenerStats();
  const std::vector<Bytes> items = Take(VxMonitorData::MonitorDataListeners);
  ASSERT_EQ(1u, items.size());
  const ListenerStats st = ReadListenerStats(items[0]);
  ASSERT_EQ(2u, st.listeners.size());
  std::vector<ListenerRecord> ls = st.listeners;
  std::sort(ls.begin(), ls.end(), [](const ListenerRecord& a, const ListenerRecord& b) { return a.listener < b.listener; });
  EXPECT_EQ(2u, ls[0].listener);
  EXPECT_EQ(~0ull, ls[0].probe) << "no probe: all ones";
  EXPECT_EQ(0u, ls[0].config);
  EXPECT_EQ(3u, ls[1].listener);
  EXPECT_EQ(5u, ls[1].probe);
  EXPECT_EQ(0x3102u, ls[1].config) << "2 channels, standard, mask 0x3";
  EXPECT_EQ(1u, ls[1].spatialized);
  EXPECT_EQ((std::vector<float>{-3.0f, -6.0f}), st.gains);
  // Every registered object emits; those without a set of their own follow the empty default.
  ASSERT_EQ(6u, st.emitters.size());
  for (const EmitterRecord& e : st.emitters) {
    SCOPED_TRACE(e.emitter);
    if (e.emitter == 1)
      EXPECT_EQ((std::vector<std::uint64_t>{2, 3}), e.listeners);
    else if (e.emitter == 4)
      EXPECT_EQ((std::vector<std::uint64_t>{3}), e.listeners);
    else
      EXPECT_TRUE(e.listeners.empty());
  }
}

TEST(GameObjectListenerStats, CountsStopAtTheirSixteenBitLimitAndTheItemStaysConsistent) {
  // One emitter toward 65537 listeners: more listener records and listener IDs than 16 bits
  // count. The item keeps 65535 of each, and its sizes still describe its bytes. (About 3 MB:
  // the queue is made large enough to hold it.)
  MonitorScope monitor(16u << 20);
  ASSERT_EQ(VX_Success, monitor.Result());
  RegistryScope s;
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(VxMonitorData::MonitorDataListeners));
  constexpr VxGameObjectID kFirst = 1000, kCount = 65537;
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(1, nullptr));
  VxListenerSet many;
  for (VxGameObjectID id = kFirst; id < kFirst + kCount; ++id) {
    ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, nullptr));
    ASSERT_TRUE(many.Set(id));
  }
  s.reg.UpdateListeners(1, many, VxListenerOp_Set);
  many.Term();
  s.reg.PostListenerStats();
  monitor->DispatchNotification();
  const std::vector<Bytes> items = sink.Items(VxMonitorData::MonitorDataListeners);
  monitor->Unregister(&sink);
  ASSERT_EQ(1u, items.size());
  const ListenerStats st = ReadListenerStats(items[0]);
  EXPECT_EQ(65535u, st.listeners.size());
  size_t ids = 0;
  for (const EmitterRecord& e : st.emitters) ids += e.listeners.size();
  // 65538 emitters: 65535 records; object 1 (in the table's second bucket) is among them.
  EXPECT_EQ(65535u, st.emitters.size());
  EXPECT_EQ(65535u, ids);
}

// A hook ray of diffraction toward listener 2 with known values.
void DiffractionHook(CVxGameObject*, VxRayBuilder& io_builder) {
  VxRayVolumeData* pRay = io_builder.AddRay(VxRayCategory_Diffraction, true);
  ASSERT_NE(nullptr, pRay);
  VxWorldTransform t;
  t.SetPosition(0.0, 0.0, 5.0);
  VxGameRayParams params;
  params.obstruction = 0.1f;
  params.occlusion = 0.2f;
  pRay->UpdateSpatialAudioRay(t, params, 0.3f, 0.4f, 1.0f, 2, 0xFFFFFFFFu, 9);
  pRay->SetSpread(12.0f);
  pRay->SetAperture(50.0f);
}

TEST_F(GameObjectMonitoring, ObstructionItemListsCachedRaysButNotTheApiDuplicatesOfHookedListeners) {
  s.reg.UpdateListeners(1, SetOf({2, 3}), VxListenerOp_Set);
  ASSERT_EQ(VX_Success, s.reg.SetObjectObstructionAndOcclusion(1, 3, 0.25f, 0.5f));
  CVxVolumeRayComponent* pRays = s.reg.GetObj(1)->CreateComponent<CVxVolumeRayComponent>();
  ASSERT_NE(nullptr, pRays);
  pRays->SetRayBuilderHook(&DiffractionHook);
  pRays->BuildCachedVolumeRays();
  // Built: the hook's ray to 2, the API ray to 2 (also hooked: category 0x30) and to 3.
  ASSERT_EQ(3u, pRays->GetRays().Length());
  s.reg.PostObsOccStats();
  const std::vector<Bytes> items = Take(VxMonitorData::MonitorDataObsOcc);
  ASSERT_EQ(1u, items.size());
  const std::vector<RayRecord> rays = ReadObsOcc(items[0]);
  ASSERT_EQ(2u, rays.size());
  EXPECT_EQ(1u, rays[0].emitter);
  EXPECT_EQ(2u, rays[0].listener);
  EXPECT_EQ(9u, rays[0].rayID);
  // Stored in percent, as the rays hold them.
  EXPECT_FLOAT_EQ(10.0f, rays[0].obstruction);
  EXPECT_FLOAT_EQ(20.0f, rays[0].occlusion);
  EXPECT_FLOAT_EQ(30.0f, rays[0].diffraction);
  EXPECT_FLOAT_EQ(40.0f, rays[0].transmissionLoss);
  EXPECT_FLOAT_EQ(12.0f, rays[0].spread);
  EXPECT_FLOAT_EQ(50.0f, rays[0].aperture);
  EXPECT_EQ(3u, rays[1].listener);
  EXPECT_FLOAT_EQ(25.0f, rays[1].obstruction);
  EXPECT_FLOAT_EQ(50.0f, rays[1].occlusion);
}

TEST_F(GameObjectMonitoring, NoItemIsBuiltForATypeNoSinkWatches) {
  monitor->Unregister(&sink);
  RecordingSink other;
  monitor->Register(&other, TypeBit(VxMonitorData::MonitorDataListeners));
  s.reg.PostMonitoringStats(~0ull);
  monitor->DispatchNotification();
  const auto items = other.Items();
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(VxMonitorData::MonitorDataListeners, items[0][0]);
  monitor->Unregister(&other);
  monitor->Register(&sink, TypeBit(VxMonitorData::MonitorDataParamDelta));
}

// ---- Parameter-delta records ----

TEST_F(GameObjectMonitoring, OutputBusVolumesAreLoggedWhenSetAndOnlyThoseOtherThanOneInTheRecap) {
  VxDeltaMonitorEnabled::Enable(false);  // on, game syncs not logged
  s.reg.UpdateListeners(1, SetOf({2, 3}), VxListenerOp_Set);
  s.reg.SetGameObjectOutputBusVolume(1, 2, 1.0f);
  s.reg.SetGameObjectOutputBusVolume(1, 3, 0.5f);
  std::vector<Bytes> items = Take(VxMonitorData::MonitorDataParamDelta);
  ASSERT_EQ(2u, items.size());
  struct Want {
    std::uint64_t listener;
    float value;
  };
  const Want set[] = {{2, 1.0f}, {3, 0.5f}};  // 1.0 is written too: the call forces it
  for (int i = 0; i < 2; ++i) {
    const EmitterListenerRecord r = ReadEmitterListener(DeltaRecordOfItem(items[i]));
    EXPECT_EQ(1u, r.emitter);
    EXPECT_EQ(38u, r.reason);
    EXPECT_EQ(13u, r.property);
    ASSERT_EQ(1u, r.entries.size());
    EXPECT_EQ(set[i].listener, r.entries[0].first);
    EXPECT_EQ(set[i].value, r.entries[0].second);
  }
  s.reg.RecapParamDelta();
  items = Take(VxMonitorData::MonitorDataParamDelta);
  ASSERT_EQ(1u, items.size()) << "only object 1 has its own component";
  const EmitterListenerRecord r = ReadEmitterListener(DeltaRecordOfItem(items[0]));
  ASSERT_EQ(1u, r.entries.size());
  EXPECT_EQ(3u, r.entries[0].first);
  EXPECT_EQ(0.5f, r.entries[0].second);
}

TEST_F(GameObjectMonitoring, DestroyingAnObjectInsideAMultiUpdatePostsItThenTheDestructionThenContinues) {
  VxDeltaMonitorEnabled::Enable(false);  // on, game syncs not logged
  s.reg.GetObj(5)->GetOrCreateListener();
  VxDeltaMonitorEnabled::OpenUpdateBrace(VxDeltaType_GameParameter, 0, VxDeltaType_MultiUpdate);
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, -3.0f, 1.0f);
  ASSERT_EQ(VX_Success, s.reg.UnregisterObject(5));  // the registry's reference was the last
  ASSERT_EQ(VX_Success, s.reg.UnregisterObject(6));  // nothing logged meanwhile: nothing posted for it
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, -6.0f, 1.0f);
  VxDeltaMonitorEnabled::CloseUpdateBrace(0);
  const std::vector<Bytes> items = Take(VxMonitorData::MonitorDataParamDelta);
  ASSERT_EQ(4u, items.size());
  const Bytes first = DeltaRecordOfItem(items[0]);
  ASSERT_EQ(2u + 10u, first.size());
  EXPECT_EQ(VxDeltaType_GameParameter, ReadUpdateHeader(first).reason);
  EXPECT_EQ(VxDeltaType_MultiUpdate, ReadUpdateHeader(first).kind);
  EXPECT_EQ(-3.0f, ReadPropertyDelta(first, 2).value);
  const DestroyedRecord d5 = ReadDestroyed(DeltaRecordOfItem(items[1]));
  EXPECT_EQ(5u, d5.gameObj);
  EXPECT_EQ(1u, d5.isListener);
  const DestroyedRecord d6 = ReadDestroyed(DeltaRecordOfItem(items[2]));
  EXPECT_EQ(6u, d6.gameObj);
  EXPECT_EQ(0u, d6.isListener);
  // The update continued in a record with the same header.
  const Bytes last = DeltaRecordOfItem(items[3]);
  ASSERT_EQ(2u + 10u, last.size());
  EXPECT_EQ(VxDeltaType_GameParameter, ReadUpdateHeader(last).reason);
  EXPECT_EQ(VxDeltaType_MultiUpdate, ReadUpdateHeader(last).kind);
  EXPECT_EQ(-6.0f, ReadPropertyDelta(last, 2).value);
}

}  // namespace
