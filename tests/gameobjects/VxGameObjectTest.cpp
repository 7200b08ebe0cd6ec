// Game objects and their registry: reference counts and the active-emitter set, components and
// their kind lists, the emitter's position store, switch history, registration, listener moves,
// and the reports of unknown or emitter-less objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameobjects/VxRegistryMgr.h"
#include "monitor/VxMonitor.h"
#include "support/MonitorTestSupport.h"
#include "support/RegistryScope.h"
#include "support/ScopedMemoryMgr.h"

namespace {

using vxtest::RegistryScope;

// Points at the running test's local vector so that probe destructors can log into it; while it is
// null they log nothing. The test puts it back to null as soon as the logged object is gone,
// because the pointer would otherwise outlive the vector.
std::vector<int>* g_pOrder = nullptr;
// Stand-ins for the kinds built elsewhere: each records its kind when it goes.
template <VxUInt32 N>
struct Probe : CVxTrackedGameObjComponent<N> {
  ~Probe() override {
    if (g_pOrder) g_pOrder->push_back((int)N);
  }
};
// Its Init fails on purpose, to drive CreateComponent down its failure path: the caller must get
// null, the object must not report the kind, and the list for the kind must be empty again.
struct FailingInit : CVxTrackedGameObjComponent<VxGameObjComponentIdx_VolumeRays> {
  VXRESULT Init(VxGameObjectID) override { return VX_Fail; }
};

// Only x varies, so a test can recognise a position by one number. Tests that check channel masks
// pass their own; the others take 0x3.
VxChannelEmitter At(double x, VxUInt32 mask = 0x3) {
  VxChannelEmitter e;
  e.position.SetPosition(x, 0, 0);
  e.uInputChannels = mask;
  return e;
}
}  // namespace

TEST(VxGameObject, AnExtraHolderMakesItActiveAndPutsItsEmitterInTheSet) {
  RegistryScope s;
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(10, "a"));
  CVxRegisteredObj* p = s.reg.GetObj(10);
  ASSERT_NE(nullptr, p);
  // The reference held by the registry does not count as activity. The first extra AddRef turns
  // the object active and the last extra Release turns it back, and its emitter enters and leaves
  // the set at those same two moments.
  EXPECT_FALSE(p->IsActive());
  EXPECT_FALSE(s.reg.IsEmitterActive(p->GetEmitter()));
  p->AddRef();
  EXPECT_TRUE(p->IsActive());
  EXPECT_TRUE(s.reg.IsEmitterActive(p->GetEmitter()));
  p->AddRef();
  p->Release();
  EXPECT_TRUE(s.reg.IsEmitterActive(p->GetEmitter()));  // still held twice
  p->Release();
  EXPECT_FALSE(p->IsActive());
  EXPECT_FALSE(s.reg.IsEmitterActive(p->GetEmitter()));
  EXPECT_EQ(0u, s.reg.NumActiveEmitters());
  // Unregistered while a voice holds it: out of the table, alive and active until released.
  CVxRegisteredObj* q = s.reg.GetObjAndAddref(10);
  ASSERT_EQ(p, q);
  // The reference taken just before is what keeps q valid here. Without it, unregistering would
  // drop the last holder and the checks below would read a destroyed object.
  EXPECT_EQ(VX_Success, s.reg.UnregisterObject(10));
  EXPECT_EQ(nullptr, s.reg.GetObj(10));
  EXPECT_TRUE(q->IsActive());
  EXPECT_FALSE(q->IsRegistered());
  EXPECT_EQ(1u, s.reg.NumActiveEmitters());
  q->Release();  // destroyed here; the memory manager's end check sees any leak
  EXPECT_EQ(0u, s.reg.NumActiveEmitters());
}

// Enough active emitters to grow the set: each is found, and leaves, in its rehashed bucket.
TEST(VxGameObject, ActiveEmittersLeaveTheSetAfterItGrew) {
  RegistryScope s;
  // 300 is well above the 128 active buckets that a fresh registry reports in
  // TablesAndRegistration, so the set has to grow while it is being filled.
  constexpr VxGameObjectID kCount = 300;
  const VxUInt32 uBucketsBefore = s.reg.NumActiveBuckets();
  for (VxGameObjectID id = 1; id <= kCount; ++id) {
    ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, nullptr));
    s.reg.GetObj(id)->AddRef();
    s.reg.GetObj(id)->AddRef();  // already active: the set does not change
  }
  EXPECT_EQ(kCount, s.reg.NumActiveEmitters());
  EXPECT_GT(s.reg.NumActiveBuckets(), uBucketsBefore);
  for (VxGameObjectID id = 1; id <= kCount; ++id) EXPECT_TRUE(s.reg.IsEmitterActive(s.reg.GetObj(id)->GetEmitter())) << id;
  for (VxGameObjectID id = 1; id <= kCount; id += 2) {
    s.reg.GetObj(id)->Release();
    // The second Release matches the second AddRef above; after one alone the object would still
    // be active. The odd IDs 1 to 299 leave here, so 300 / 2 = 150 emitters remain.
    s.reg.GetObj(id)->Release();
  }
  EXPECT_EQ(kCount / 2, s.reg.NumActiveEmitters());
  for (VxGameObjectID id = 1; id <= kCount; ++id)
    EXPECT_EQ(id % 2 == 0, s.reg.IsEmitterActive(s.reg.GetObj(id)->GetEmitter())) << id;
  for (VxGameObjectID id = 2; id <= kCount; id += 2) {
    s.reg.GetObj(id)->Release();
    s.reg.GetObj(id)->Release();
  }
  EXPECT_EQ(0u, s.reg.NumActiveEmitters());
}

TEST(VxGameObject, ComponentsAreMadeOnceAndGoFromKindZeroToNine) {
  // Declared first so that it is destroyed last, after the objects and components below have given
  // their memory back.
  vxtest::ScopedMemoryMgr mem;
  std::vector<int> order;
  g_pOrder = &order;
  {
    CVxRegisteredObj obj(5);
    // Created in a scrambled order; destroyed by kind.
    obj.CreateComponent<Probe<9>>();
    obj.CreateComponent<Probe<4>>();
    auto* p6 = obj.CreateComponent<Probe<6>>();
    // Asking again for a kind the object already has returns the existing component. The list
    // length of 1 further down confirms that no second one was linked.
    EXPECT_EQ(p6, obj.CreateComponent<Probe<6>>());
    obj.CreateComponent<Probe<2>>();
    obj.CreateComponent<Probe<8>>();
    obj.CreateComponent<Probe<7>>();
    EXPECT_EQ(1u, Probe<6>::List().Length());
    EXPECT_EQ(&obj, p6->GetOwner());
    EXPECT_EQ(5u, p6->ID());
    CVxListener* l = obj.GetOrCreateListener();
    EXPECT_EQ(l, obj.GetOrCreateListener());
    EXPECT_EQ(5u, l->OwnerID());
    EXPECT_TRUE(obj.HasComponent(VxGameObjComponentIdx_Listener));
    EXPECT_TRUE(obj.DeleteComponent<Probe<8>>());
    EXPECT_FALSE(obj.DeleteComponent<Probe<8>>());
    ASSERT_EQ(1u, order.size());
    // Kind 8 has just been logged by DeleteComponent. Clearing the log leaves room for nothing but
    // what the object's own destruction adds.
    order.clear();
  }
  g_pOrder = nullptr;
  // Kind 8 is missing because it was deleted and cleared earlier. The listener was destroyed too
  // but is no Probe, so it leaves no entry. The rest come out in ascending kind, although they
  // were created as 9, 4, 6, 2, 7.
  EXPECT_EQ((std::vector<int>{2, 4, 6, 7, 9}), order);
  EXPECT_EQ(0u, Probe<6>::List().Length());
  CVxRegisteredObj obj(6);
  EXPECT_EQ(nullptr, obj.CreateComponent<FailingInit>());
  EXPECT_FALSE(obj.HasComponent(VxGameObjComponentIdx_VolumeRays));
  EXPECT_EQ(0u, FailingInit::List().Length());
}

TEST(VxGameObject, PairsAreListenersTimesPositions) {
  RegistryScope s;
  for (VxGameObjectID id : {1, 2, 3}) ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, nullptr));
  VxListenerSet set;
  ASSERT_TRUE(set.Set(2));
  ASSERT_TRUE(set.Set(3));
  s.reg.UpdateListeners(1, set, VxListenerOp_Set);
  // The set is ended as soon as the call has returned, yet the pair count below still sees both
  // listeners, so the object does not depend on the caller's set.
  set.Term();
  const VxChannelEmitter pos[3] = {At(1), At(2), At(3)};
  EXPECT_EQ(VX_Success, s.reg.SetPosition(1, pos, 3, 1, 1));
  CVxRegisteredObj* p = s.reg.GetObj(1);
  // Two listeners times three positions give 6. Once the emitter is deleted there are no positions
  // to pair, so the count falls to 0 although the listeners are still set.
  EXPECT_EQ(6u, p->GetNumEmitterListenerPairs());
  EXPECT_TRUE(p->DeleteComponent<CVxEmitter>());
  EXPECT_EQ(0u, p->GetNumEmitterListenerPairs());
}

TEST(VxGameObject, SwitchHistory) {
  RegistryScope s;
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(1, nullptr));
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(2, nullptr));
  CVxRegisteredObj *a = s.reg.GetObj(1), *b = s.reg.GetObj(2);
  VxSwitchHistItem i = CVxRegistryMgr::GetSwitchHistItem(a, 77);
  EXPECT_EQ(0u, i.LastSwitch);
  EXPECT_EQ(0u, i.NumPlayBack);
  // Reading must not create anything: a query on an object without history answers zeros and
  // leaves it without the component.
  EXPECT_FALSE(a->HasComponent<CVxSwitchHistory>());
  // A null object is refused here, whereas ClearSwitchHist further down takes null to mean every
  // object.
  EXPECT_EQ(VX_Fail, CVxRegistryMgr::SetSwitchDormant(nullptr, 77, 5));
  const struct {
    VxUInt32 sw, last, count;
  } kSteps[] = {{5, 5, 0}, {5, 5, 1}, {5, 5, 2}, {6, 6, 1}, {6, 6, 2}};
  // The rows run in order on one object, each starting from the state the row before left.
  // Recording 5 on an empty history gives count 0 and its repeats give 1 and 2; changing to 6
  // gives 1, not 0, and its repeat gives 2.
  for (const auto& st : kSteps) {
    ASSERT_EQ(VX_Success, CVxRegistryMgr::SetSwitchDormant(a, 77, st.sw));
    i = CVxRegistryMgr::GetSwitchHistItem(a, 77);
    EXPECT_EQ(st.last, i.LastSwitch);
    EXPECT_EQ(st.count, i.NumPlayBack);
  }
  VxSwitchHistItem set;
  set.LastSwitch = 9;
  set.NumPlayBack = 3;
  ASSERT_EQ(VX_Success, CVxRegistryMgr::SetSwitchHistItem(b, 77, set));
  // A second key on the same object, so that clearing 77 can be seen to leave 78 with its value 9.
  ASSERT_EQ(VX_Success, CVxRegistryMgr::SetSwitchHistItem(b, 78, set));
  CVxRegistryMgr::ClearSwitchHist(77, nullptr);  // every object
  EXPECT_EQ(0u, CVxRegistryMgr::GetSwitchHistItem(a, 77).LastSwitch);
  EXPECT_EQ(0u, CVxRegistryMgr::GetSwitchHistItem(b, 77).LastSwitch);
  EXPECT_EQ(9u, CVxRegistryMgr::GetSwitchHistItem(b, 78).LastSwitch);
}

TEST(VxEmitter, PositionsAndTheirStore) {
  vxtest::ScopedMemoryMgr mem;
  const VxChannelEmitter& d = VxPositionStore::GetDefaultPosition();
  EXPECT_EQ(0.0, d.position.Position().Z);
  EXPECT_EQ(1.0f, d.position.OrientationFront().Z);
  EXPECT_EQ(1.0f, d.position.OrientationTop().Y);
  EXPECT_EQ(0x3FF3Fu, d.uInputChannels);
  CVxEmitter e;
  EXPECT_FALSE(e.IsPositionCached());
  const VxChannelEmitter two[2] = {At(1, 0x1), At(2, 0x2)};
  e.SetPosition(two, 2, 2);
  // Kept for comparing addresses after the next SetPosition. With an equal count the new values
  // are written into the same array, so anyone holding this pointer would see them change.
  const VxChannelEmitter* pFirst = e.GetPosition().GetPositions();
  EXPECT_EQ(2u, e.GetPosition().GetNumPosition());
  EXPECT_EQ(2u, e.GetPosition().GetMultiPositionType());
  const VxChannelEmitter other[2] = {At(5, 0x4), At(6, 0x8)};
  e.SetPosition(other, 2, 1);
  EXPECT_EQ(pFirst, e.GetPosition().GetPositions());  // same count: the array is reused
  EXPECT_EQ(6.0, e.GetPosition().GetPositions()[1].position.Position().X);
  EXPECT_EQ(0x8u, e.GetPosition().GetPositions()[1].uInputChannels);
  // Having no positions is a valid state. The array pointer becomes null, yet
  // GetFirstPositionFixme still answers, with the same channel mask as the default position
  // checked at the top.
  e.SetPosition(nullptr, 0, 0);
  EXPECT_EQ(nullptr, e.GetPosition().GetPositions());
  EXPECT_EQ(0x3FF3Fu, e.GetPosition().GetFirstPositionFixme().uInputChannels);
}

TEST(VxEmitter, PerListenerValuesExtendByCopyingTheLast) {
  vxtest::ScopedMemoryMgr mem;
  CVxEmitter e;
  VxGameRayParams r;
  // Nothing is stored toward listener 7 yet, so the defaults come back. They are not all zero: the
  // aperture is 100.
  e.GetPosition().GetGameRayParams(7, 0, r);
  EXPECT_EQ(0.0f, r.occlusion);
  EXPECT_EQ(100.0f, r.aperture);
  const VxReal32 sp[1] = {30}, ap[1] = {60};
  e.SetSpreadAndApertureValues(7, sp, ap, 1);  // from defaults: one ray
  // Each pair holds occlusion first and obstruction second. SetObjectObstructionAndOcclusion below
  // takes them the other way round: its (0.9, 0.8) reads back as obstruction 0.9 and occlusion
  // 0.8. Swapping them compiles without complaint, as both are floats.
  const VxObstructionOcclusionValues oo[3] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
  EXPECT_EQ(VX_Success, e.SetMultipleObstructionAndOcclusion(7, oo, 3));
  // Rays 1 and 2 copied the spread of ray 0, then took their own occlusion.
  const struct {
    VxUInt32 ray;
    VxReal32 occ, obs, spread, aperture;
  } kRays[] = {{0, 0.1f, 0.2f, 30, 60}, {1, 0.3f, 0.4f, 30, 60}, {2, 0.5f, 0.6f, 30, 60}, {9, 0.5f, 0.6f, 30, 60}};
  // Ray 9 was never stored. A read past the end answers with the last ray, so its row repeats the
  // values of ray 2.
  for (const auto& k : kRays) {
    e.GetPosition().GetGameRayParams(7, k.ray, r);
    EXPECT_FLOAT_EQ(k.occ, r.occlusion) << k.ray;
    EXPECT_FLOAT_EQ(k.obs, r.obstruction) << k.ray;
    EXPECT_FLOAT_EQ(k.spread, r.spread) << k.ray;
    EXPECT_FLOAT_EQ(k.aperture, r.aperture) << k.ray;
  }
  // One value for three rays: every ray takes it; the array does not shrink.
  EXPECT_EQ(VX_Success, e.SetObjectObstructionAndOcclusion(7, 0.9f, 0.8f));
  e.GetPosition().GetGameRayParams(7, 2, r);
  EXPECT_FLOAT_EQ(0.8f, r.occlusion);
  EXPECT_FLOAT_EQ(0.9f, r.obstruction);
  VxPerLstnrObjData d;
  ASSERT_TRUE(d.Extend(2));
  EXPECT_EQ(100.0f, d[1].aperture);
  // Index 1 is the last element at this point. Finding 12 at index 3 after Extend(4) shows that
  // new places are copied from the last one, not filled with defaults. The later Extend(1)
  // succeeds but leaves the length at 4.
  d[1].spread = 12;
  ASSERT_TRUE(d.Extend(4));
  EXPECT_EQ(12.0f, d[3].spread);
  ASSERT_TRUE(d.Extend(1));
  EXPECT_EQ(4u, d.Length());
}

TEST(VxRegistry, TablesAndRegistration) {
  // The names are read back through VxMonitor and not from the registry, so the test needs a
  // monitor. It is declared before the registry and therefore outlives it.
  vxtest::MonitorScope monitor(65536);
  RegistryScope s;
  EXPECT_EQ(128u, s.reg.NumActiveBuckets());
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(42, "first"));
  EXPECT_EQ(29u, s.reg.NumTableBuckets());
  CVxRegisteredObj* p = s.reg.GetObj(42);
  // Registering a known ID again succeeds: the object and its address stay, the count stays at 1,
  // and only the name is replaced.
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(42, "second"));
  EXPECT_EQ(p, s.reg.GetObj(42));
  EXPECT_EQ(1u, s.reg.NumObjects());
  ASSERT_NE(nullptr, VxMonitor::GetGameObjectName(42));
  EXPECT_STREQ("second", VxMonitor::GetGameObjectName(42));
  // The table grows past 0.9 objects per bucket, and every object is still found.
  for (VxGameObjectID id = 100; id < 160; ++id) ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, nullptr));
  // Object 42 and the sixty new ones make 61. At 0.9 per bucket, 29 buckets carry 26 objects and
  // 97 carry 87, so the table had to grow and now has room.
  EXPECT_EQ(97u, s.reg.NumTableBuckets());
  for (VxGameObjectID id = 100; id < 160; ++id) EXPECT_NE(nullptr, s.reg.GetObj(id)) << id;
  // UnregisterAll keeps the transport object and the kept IDs.
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(CVxRegistryMgr::kTransportGameObject, "transport"));
  VxListenerSet keep;
  // The transport object is deliberately not put in this set, since it must survive without being
  // named. The expected 3 are the transport object, 101 and 42.
  ASSERT_TRUE(keep.Set(101));
  ASSERT_TRUE(keep.Set(42));
  s.reg.UnregisterAll(&keep);
  keep.Term();
  EXPECT_EQ(3u, s.reg.NumObjects());
  EXPECT_NE(nullptr, s.reg.GetObj(CVxRegistryMgr::kTransportGameObject));
  EXPECT_NE(nullptr, s.reg.GetObj(101));
  EXPECT_NE(nullptr, s.reg.GetObj(42));
  EXPECT_EQ(nullptr, s.reg.GetObj(100));
}

TEST(VxRegistry, AListenerMoveDirtiesOnlyTheEmittersThatSendToIt) {
  RegistryScope s;
  for (VxGameObjectID id : {1, 2, 3, 4, 5}) ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, nullptr));
  VxListenerSet a, b;
  ASSERT_TRUE(a.Set(4));
  ASSERT_TRUE(b.Set(5));
  s.reg.UpdateListeners(1, a, VxListenerOp_Set);
  s.reg.UpdateListeners(2, b, VxListenerOp_Set);
  s.reg.UpdateDefaultListeners(a, VxListenerOp_Set);  // object 3 follows the default set
  // Marks every emitter as cached, so that a flag found cleared below can only come from
  // NotifyListenerPosChanged. It has to follow the listener updates, because changing an emitter's
  // listeners clears the flag as well.
  for (VxGameObjectID id : {1, 2, 3, 4, 5}) s.reg.GetObj(id)->GetEmitter()->NotifyPositionUpdated();
  s.reg.NotifyListenerPosChanged(a);
  EXPECT_FALSE(s.reg.GetObj(1)->GetEmitter()->IsPositionCached());
  EXPECT_TRUE(s.reg.GetObj(2)->GetEmitter()->IsPositionCached());
  EXPECT_FALSE(s.reg.GetObj(3)->GetEmitter()->IsPositionCached());
  // The refresh reaches listener owners and active objects only.
  s.reg.GetObj(1)->AddRef();
  // Object 1 has just been made active by the extra reference, so the refresh reaches it. Object 3
  // has no such holder and is no listener, so it stays out of date.
  s.reg.UpdateGameObjectPositions();
  EXPECT_TRUE(s.reg.GetObj(1)->GetEmitter()->IsPositionCached());
  EXPECT_FALSE(s.reg.GetObj(3)->GetEmitter()->IsPositionCached());
  s.reg.GetObj(1)->Release();
  a.Term();
  b.Term();
}

TEST(VxRegistry, UnknownObjectsAreReportedWithTheCallsName) {
  vxtest::MonitorScope monitor(65536);
  vxtest::LocalOutputCapture capture;
  RegistryScope s;
  VxWorldTransform t;
  // This call fails like the others but leaves no report, so it has no entry in the names below
  // and does not count toward the eight outputs.
  EXPECT_EQ(VX_Fail, s.reg.SetPosition(9, &t, 1, 0, 1));
  EXPECT_EQ(VX_Fail, s.reg.SetObjectObstructionAndOcclusion(9, 1, 0.5f, 0.5f));
  s.reg.SetGameObjectOutputBusVolume(9, 1, 0.5f);
  s.reg.SetGameObjectAuxSendValues(9, nullptr, 0);
  s.reg.ResetListenersToDefault(9);
  EXPECT_EQ(VX_Fail, s.reg.SetMultipleObstructionAndOcclusion(9, 1, nullptr, 0));
  EXPECT_EQ(nullptr, s.reg.GetAndValidateGameObjEmitter(9, 1, 2, "PostEvent"));
  VxListenerSet set;
  ASSERT_TRUE(set.Set(8));
  // Listener 8 is not registered either, yet the single report that comes from this call is about
  // object 9.
  s.reg.UpdateListeners(9, set, VxListenerOp_Set);  // a listener set names no function
  set.Term();
  // An object without emitter: code 60, and the object is still handed back.
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(3, nullptr));
  s.reg.GetObj(3)->DeleteComponent<CVxEmitter>();
  // A non-null result therefore does not promise an emitter. A caller has to check for one, while
  // an unknown ID gives null.
  EXPECT_EQ(s.reg.GetObj(3), s.reg.GetAndValidateGameObjEmitter(3, 1, 2, "PostEvent"));
  // Dispatching delivers the reports to the capture, so it has to come before the outputs are
  // read.
  monitor->DispatchAll();
  const auto out = capture.Outputs();
  const char* kNames[] = {"SetObjectObstructionAndOcclusion", "SetGameObjectOutputBusVolume", "SetGameObjectAuxSend",
                          "ResetListenersToDefault", "SetMultipleObstructionAndOcclusion", "PostEvent", ""};
  // Seven reports of the unknown object 9 and one of the object without emitter. A wrong count
  // stops the test here, before the fixed indices below could run past the end.
  ASSERT_EQ(8u, out.size());
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(VX::Monitor::ErrorCode_UnknownGameObject, out[i].eCode) << i;
    EXPECT_EQ(9u, out[i].gameObjID) << i;
    // The full stop belongs to the search text, so a name must match to its end: "function
    // SetGameObjectAuxSend." would not be found in a message that says SetGameObjectAuxSendValues.
    // The last entry is empty and asks for no more than "function ".
    EXPECT_NE(std::string::npos, out[i].message.find(std::string("function ") + kNames[i] + (kNames[i][0] ? "." : "")))
        << out[i].message;
  }
  EXPECT_EQ(VX::Monitor::ErrorCode_GameObjectIsNotEmitter, out[7].eCode);
}

TEST(VxEmitter, ValuesTowardListenersOutsideTheSetAreDropped) {
  vxtest::ScopedMemoryMgr mem;
  CVxEmitter e;
  const VxObstructionOcclusionValues oo[2] = {{0.1f, 0.2f}, {0.3f, 0.4f}};
  for (VxGameObjectID l : {7, 8, 9}) ASSERT_EQ(VX_Success, e.SetMultipleObstructionAndOcclusion(l, oo, 2));
  VxListenerSet keep;
  ASSERT_TRUE(keep.Set(9));
  ASSERT_TRUE(keep.Set(7));
  // A fresh emitter starts out not cached, so the flag is set first; otherwise the check after
  // ListenersChanged would pass without the call doing anything.
  e.NotifyPositionUpdated();
  e.ListenersChanged(keep);
  EXPECT_FALSE(e.IsPositionCached());
  EXPECT_EQ(2u, e.GetPosition().NumListenerEntries());
  EXPECT_EQ(0u, e.GetPosition().NumRays(8));
  // What was set toward 8 is gone: defaults; 7 and 9 keep theirs, the array form repeats the last.
  VxGameRayParams r[3];
  // Given an array, the second argument is the number of rays to fill, here r[0] to r[2]. In the
  // form that takes a single VxGameRayParams it is the index of one ray.
  e.GetPosition().GetGameRayParams(8, 3, r);
  for (const VxGameRayParams& p : r) EXPECT_TRUE(p.occlusion == 0.0f && p.obstruction == 0.0f && p.aperture == 100.0f);
  for (VxGameObjectID l : {7, 9}) {
    e.GetPosition().GetGameRayParams(l, 3, r);
    EXPECT_EQ(0.1f, r[0].occlusion);
    EXPECT_EQ(0.3f, r[1].occlusion);
    // Two rays are stored and three are asked for, so the third repeats ray 1: occlusion 0.3 and
    // obstruction 0.4.
    EXPECT_EQ(0.3f, r[2].occlusion);
    EXPECT_EQ(0.4f, r[2].obstruction);
  }
  keep.Term();
}

TEST(VxRegistry, ListenerChangesDropValuesTowardListenersNoLongerHeard) {
  RegistryScope s;
  for (VxGameObjectID id : {1, 4, 5}) ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, nullptr));
  VxListenerSet both, one;
  ASSERT_TRUE(both.Set(4) && both.Set(5));
  ASSERT_TRUE(one.Set(5));
  s.reg.UpdateListeners(1, both, VxListenerOp_Set);
  ASSERT_EQ(VX_Success, s.reg.SetObjectObstructionAndOcclusion(1, 4, 0.5f, 0.25f));
  ASSERT_EQ(VX_Success, s.reg.SetObjectObstructionAndOcclusion(1, 5, 0.75f, 0.125f));
  CVxEmitter* pEmitter = s.reg.GetObj(1)->GetEmitter();
  EXPECT_EQ(1u, pEmitter->GetPosition().NumRays(4));
  // Aux sends and output volumes keep the set: nothing dropped.
  s.reg.SetGameObjectOutputBusVolume(1, 4, 0.5f);
  EXPECT_EQ(1u, pEmitter->GetPosition().NumRays(4));
  pEmitter->NotifyPositionUpdated();
  // Drops 4 and keeps 5. The value toward 4 must go, while the obstruction of 0.75 toward 5 must
  // survive the same call.
  s.reg.UpdateListeners(1, one, VxListenerOp_Set);
  EXPECT_FALSE(pEmitter->IsPositionCached());
  EXPECT_EQ(0u, pEmitter->GetPosition().NumRays(4));
  VxGameRayParams r;
  pEmitter->GetPosition().GetGameRayParams(5, 0, r);
  EXPECT_EQ(0.75f, r.obstruction);
  // An object on the default set loses values toward listeners the default set drops.
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(2, nullptr));
  // Object 2 never edited its own listeners, so it follows the default set, and edits of that set
  // must reach its stored values too.
  s.reg.UpdateDefaultListeners(both, VxListenerOp_Set);
  ASSERT_EQ(VX_Success, s.reg.SetObjectObstructionAndOcclusion(2, 4, 0.5f, 0.5f));
  s.reg.UpdateDefaultListeners(one, VxListenerOp_Set);
  EXPECT_EQ(0u, s.reg.GetObj(2)->GetEmitter()->GetPosition().NumRays(4));
  EXPECT_EQ(1u, pEmitter->GetPosition().NumRays(5));  // object 1 has its own set: untouched
  both.Term();
  one.Term();
}

TEST(VxRegistry, MovingADistanceProbeMovesTheListenersThatUseIt) {
  RegistryScope s;
  for (VxGameObjectID id : {1, 2, 3}) ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, nullptr));
  VxListenerSet toOne;
  ASSERT_TRUE(toOne.Set(1));
  s.reg.UpdateListeners(3, toOne, VxListenerOp_Set);  // 3 is heard by listener 1
  ASSERT_EQ(VX_Success, s.reg.SetDistanceProbe(1, 2));
  CVxEmitter* pProbe = s.reg.GetObj(2)->GetEmitter();
  ASSERT_TRUE(pProbe->IsDistanceProbe());
  EXPECT_TRUE(pProbe->GetDistanceProbeListeners().Exists(1));
  EXPECT_TRUE(CVxListener::IsDirty(1));
  CVxListener::OnBeginFrame();
  EXPECT_EQ(0u, CVxListener::NumMoved());
  EXPECT_FALSE(s.reg.GetObj(3)->GetEmitter()->IsPositionCached());
  // The same probe again: no move.
  s.reg.GetObj(3)->GetEmitter()->NotifyPositionUpdated();
  ASSERT_EQ(VX_Success, s.reg.SetDistanceProbe(1, 2));
  EXPECT_EQ(0u, CVxListener::NumMoved());
  // Moving the probe moves listener 1, and at the next frame the emitters it hears.
  VxChannelEmitter at = VxPositionStore::GetDefaultPosition();
  at.position.SetPosition(3, 0, 0);
  ASSERT_EQ(VX_Success, s.reg.SetPosition(2, &at, 1, 0, 1));
  EXPECT_TRUE(CVxListener::IsDirty(1));
  CVxListener::OnBeginFrame();
  EXPECT_FALSE(s.reg.GetObj(3)->GetEmitter()->IsPositionCached());
  // The listener holds the probe: unregistered, it lives on until the probe is reset.
  CVxRegisteredObj* pProbeObj = s.reg.GetObj(2);
  // Both pointers to the probe were fetched earlier because GetObj no longer finds an unregistered
  // ID. They stay valid for as long as listener 1 holds the probe.
  ASSERT_EQ(VX_Success, s.reg.UnregisterObject(2));
  EXPECT_TRUE(pProbeObj->IsActive());
  EXPECT_TRUE(pProbe->IsDistanceProbe());
  // This drops the last reference, so pProbeObj and pProbe must not be used after this line.
  ASSERT_EQ(VX_Success, s.reg.SetDistanceProbe(1, VX_INVALID_GAME_OBJECT));  // the probe goes now
  EXPECT_FALSE(s.reg.GetObj(1)->GetListener()->DistanceProbeEnabled());
  toOne.Term();
}

// The registry's queries, its list of nodes modified for every object, and the attenuation
// preview that gives the transport object one ray built from six values.
TEST(VxRegistry, QueriesModifiedNodesAndTheAttenuationPreview) {
  RegistryScope s;
  for (VxGameObjectID id : {7, 8, 9}) ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, nullptr));
  EXPECT_EQ(3u, s.reg.NumRegisteredObject());
  EXPECT_TRUE(s.reg.IsGameObjectRegistered(8));
  EXPECT_FALSE(s.reg.IsGameObjectRegistered(10));
  s.reg.GetObj(8)->AddRef();  // held by more than the registry
  EXPECT_TRUE(s.reg.IsGameObjectActive(8));
  EXPECT_FALSE(s.reg.IsGameObjectActive(7));
  EXPECT_FALSE(s.reg.IsGameObjectActive(10));
  VxArray<VxGameObjectID, VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_Object>> active;
  EXPECT_EQ(VX_Success, s.reg.GetActiveGameObjects(active));
  ASSERT_EQ(1u, active.Length());
  EXPECT_EQ(8u, active[0]);
  active.Term();
  s.reg.GetObj(8)->Release();
  // Components by ID: none for unknown IDs; created once.
  EXPECT_EQ(nullptr, s.reg.GetGameObjComponent<CVxListener>(7));
  EXPECT_EQ(nullptr, s.reg.CreateGameObjComponent<CVxListener>(10));
  CVxListener* pListener = s.reg.CreateGameObjComponent<CVxListener>(7);
  ASSERT_NE(nullptr, pListener);
  EXPECT_EQ(pListener, s.reg.GetGameObjComponent<CVxListener>(7));
  // Registration alone gives an object its emitter. A listener is there only once something
  // creates it, which is why the lookup on 7 gave null at first.
  EXPECT_EQ(s.reg.GetObj(9)->GetEmitter(), s.reg.GetGameObjComponent<CVxEmitter>(9));
  // Listener components for a set of IDs (the unknown one is reported, not created).
  VxListenerSet set;
  ASSERT_TRUE(set.Set(8));
  ASSERT_TRUE(set.Set(11));
  s.reg.EnsureListenersExist(set);
  set.Term();
  EXPECT_NE(nullptr, s.reg.GetGameObjComponent<CVxListener>(8));
  // Nodes are listed once each, bus and audio node apart.
  EXPECT_EQ(VX_Success, s.reg.SetNodeIDAsModified(500, false));
  EXPECT_EQ(VX_Success, s.reg.SetNodeIDAsModified(500, true));
  // Repeating the first pair succeeds but adds nothing. ID and bus flag together identify an
  // entry, so 500 is listed twice, in the order first seen: the audio node, then the bus.
  EXPECT_EQ(VX_Success, s.reg.SetNodeIDAsModified(500, false));
  ASSERT_EQ(2u, s.reg.GetModifiedElementList().Length());
  EXPECT_FALSE(s.reg.GetModifiedElementList()[0].bIsBus);
  EXPECT_TRUE(s.reg.GetModifiedElementList()[1].bIsBus);

  // The preview: the transport object's only ray carries the values (environment in percent).
  const VxGameObjectID kTransport = CVxRegistryMgr::kTransportGameObject;
  ASSERT_EQ(VX_Success, s.reg.RegisterObject(kTransport, "transport"));
  // After distance and angle come obstruction, occlusion, diffraction and transmission loss as
  // fractions. The ray holds them in percent, so 0.25 reads back as 25 and 0.0625 as 6.25.
  s.reg.SetAttenuationPreview(12.5f, 0.75f, 0.25f, 0.5f, 0.125f, 0.0625f);
  CVxVolumeRayComponent* pRays = s.reg.GetGameObjComponent<CVxVolumeRayComponent>(kTransport);
  ASSERT_NE(nullptr, pRays);
  EXPECT_FALSE(pRays->BuildsApiRays());
  ASSERT_EQ(1u, pRays->GetRays().Length());
  EXPECT_EQ(0x10, pRays->GetCategories()[0]);
  const VxRayVolumeData& r = pRays->GetRays()[0];
  EXPECT_EQ(12.5f, r.Distance());
  EXPECT_EQ(0.75f, r.EmitterAngle());
  EXPECT_EQ(25.0f, r.Obstruction());
  EXPECT_EQ(50.0f, r.Occlusion());
  EXPECT_EQ(12.5f, r.Diffraction());
  EXPECT_EQ(6.25f, r.TransmissionLoss());
  EXPECT_EQ(1.0f, r.PathGain());
  // The transport object acts as its own listener in the preview, and the ray is placed on the Z
  // axis at the given distance, hence Z = 12.5.
  EXPECT_EQ(kTransport, r.ListenerID());
  EXPECT_EQ(12.5, r.Position().Z);
  // Reset: the values go, the object builds its API rays again.
  s.reg.ResetAttenuationPreview();
  EXPECT_TRUE(pRays->BuildsApiRays());
  EXPECT_EQ(nullptr, pRays->GetRayBuilderHook());
  EXPECT_EQ(0.0f, s.reg.GetAttenuationPreview().fDistance);
  // How many rays exist after the reset is left open, and none at all passes. The point is that no
  // ray still carries the preview's angle of 0.75.
  for (VxUInt32 i = 0; i < pRays->GetRays().Length(); ++i) EXPECT_NE(0.75f, pRays->GetRays()[i].EmitterAngle());
}
