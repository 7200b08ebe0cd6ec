// One frame of the rooms' part of spatial audio: the room sends of 256 emitters moving in 64
// rooms, and the rays of those 64 rooms' game objects toward a listener outside them (each room
// 4 open portals onto the listener's room, 2 diffraction paths on each, which the portals
// assemble each frame from the listener's segments), built through the engine's ray builder;
// against a plain loop that writes the same ray records (the path rays) from the same paths into
// a preallocated array. The engine also places each room's wall ray,
// gives each object its sends and computes the emitters' sends, so the goal bounds the overhead:
// engine time / reference time <= 3.
// Figures: the Google Benchmark table, then the median over paired rounds (engine and reference
// alternated) of per-round ratios, and the allocations the engine made over all rounds once one
// frame warmed its storage (goal: 0).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "bench/support/BenchPairedRounds.h"
#include "bench/support/CountingMemHooks.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "spatial/VxPathsToPortals.h"
#include "spatial/VxSATaskQueue.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "spatial/rooms/VxAcousticRoomGameObjects.h"

namespace {

constexpr int kRooms = 64;
constexpr int kPortalsPerRoom = 4;
constexpr int kPathsPerPortal = 2;
constexpr int kEmitters = 256;
constexpr VxGameObjectID kListener = 30;

struct World {
  VxSATaskQueue* pQueue;  // the listener's path records' tasks (never run here)
  VxSoundGeometry db;
  VxRoomGameObjectMgmt mgmt;
  CVxSpatialAudioListener* pSAListener = nullptr;
  CVxListener* pListener = nullptr;
  std::vector<VxAcousticRoom*> rooms;
  std::vector<CVxGameObject*> objects;
  std::vector<CVxSpatialAudioComponent*> emitters;
  std::vector<Vec3d> emitterPos;
  std::vector<VxRayVolumeData> reference;  // the plain loop's output, preallocated
  unsigned frame = 0;

  explicit World(VxSATaskQueue* in_pQueue) : pQueue(in_pQueue) {
    db.Init();
    CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(kListener);
    pListener = pObj->CreateComponent<CVxListener>();
    pSAListener = pObj->CreateComponent<CVxSpatialAudioListener>();
    CVxSpatialAudioComponent* pCmpt = pObj->CreateComponent<CVxSpatialAudioComponent>();
    pSAListener->SetVisibilityRadius(1000.0f);
    VxWorldTransform t;
    t.SetPosition(kRooms * 10.0, 0, 30);
    pListener->SetPosition(t);

    // Room 1 holds the listener; rooms 100 + k lie side by side along x behind z = 0, each with
    // four doors onto room 1.
    db.SetRoom(VxRoomID(1), VxRoomParams(), "outside", kListener);
    VxUInt64 portal = 1000;
    for (int k = 0; k < kRooms; ++k) {
      VxRoomParams rp;
      rp.ReverbAuxBus = 500 + k;
      db.SetRoom(VxRoomID(100 + k), rp, "room", kListener);
      for (int p = 0; p < kPortalsPerRoom; ++p) {
        VxPortalParams pp;
        pp.Transform.SetPosition(20.0 * k + 4.0 * p, 0, 0);
        pp.Transform.SetOrientation(VxVector{0, 0, 1}, VxVector{0, 1, 0});
        pp.Extent.halfWidth = pp.Extent.halfHeight = 1.0f;
        pp.Extent.halfDepth = 0.5f;
        pp.bEnabled = true;
        pp.FrontRoom = VxRoomID(1);
        pp.BackRoom = VxRoomID(100 + k);
        db.SetPortal(VxSpatialAudioID(portal++), pp, "door");
      }
    }
    db.BuildVisibilityData();
    pCmpt->SetRooms(VxRoomID(1), VxRoomID(1), 1.0f, VxSpatialAudioID(), 0, 0, 0, 0, 1, VxVector64{0, 0, 0});
    pCmpt->FinishUpdate();
    db.GetRoom(VxRoomID(1))->PropagateSound(pSAListener, 8, db);

    // The listener's room is on every room's way to the listener: its object is active too.
    db.GetRoom(VxRoomID(1))->RegisterAndActivateGameObject(pSAListener, mgmt);
    for (int k = 0; k < kRooms; ++k) {
      VxAcousticRoom* r = db.GetRoom(VxRoomID(100 + k));
      rooms.push_back(r);
      r->RegisterAndActivateGameObject(pSAListener, mgmt);
      objects.push_back(r->pGameObj);
      r->pGameObj->GetComponent<CVxVolumeRayComponent>()->SetApiRayBuilding(false);
      // What the listener's paths task finds toward each door: a straight segment to its
      // centre and one bending over a node above it. Each door joins them, every frame, into
      // its two paths toward the listener.
      for (VxUInt32 i = 0; i < r->NumLinks(); ++i) {
        VxAcousticPortal* P = static_cast<VxAcousticPortal*>(r->Link(i));
        VxPathsToPortals& lp = pSAListener->GetPathsToPortals();
        lp.AddOrValidatePath<VxSAListenerToPortalTask>(P->GetID(), 1000.0f, *pQueue, nullptr, false, pSAListener);
        PortalPathsStruct* rec = lp.Get(P->GetID());
        for (int j = 0; j < kPathsPerPortal && rec; ++j) {
          VxDiffractionPathSegment* seg = rec->segments.AddPath();
          if (!seg) break;
          const Vec3d c = P->GetCenter();
          seg->pathID = 0x100u * (VxUInt32)i + (VxUInt32)j;
          seg->listenerPos = Vec3d(kRooms * 10.0, 0, 30);
          seg->emitterPos = c;
          if (j > 0) {
            seg->nodes[0] = Vec3d(c.x, 3.0, 10.0);
            seg->nodeCount = 1;
          }
          seg->CalcDiffraction();
        }
      }
    }
    for (int e = 0; e < kEmitters; ++e) {
      const VxGameObjectID id = 2000 + e;
      g_pRegistryMgr->RegisterObject(id, nullptr);
      CVxSpatialAudioComponent* c = g_pRegistryMgr->GetObj(id)->CreateComponent<CVxSpatialAudioComponent>();
      const int k = e % kRooms;
      c->SetRooms(VxRoomID(100 + k), VxRoomID(100 + k), 1.0f, VxSpatialAudioID(), 0, 0, 0, 0, 100 + k, VxVector64{0, 0, 0});
      emitters.push_back(c);
      emitterPos.push_back(Vec3d(20.0 * k + (e / kRooms) * 3.0, 0, -1.5));
    }
    reference.resize(kRooms * kPortalsPerRoom * kPathsPerPortal);
  }
  ~World() {
    mgmt.Term();
    db.Term();
  }

  // The engine's frame: every emitter's sends, then every room object's rays.
  float Engine() { return Sends() + Rays(); }
  // The emitters move every frame, as a game's do (a step along x and back, a little up and
  // down): nothing a position decides is kept from one frame to the next.
  float Sends() {
    float sum = 0.0f;
    const double dx = (frame & 1) ? 0.25 : 0.0, dy = (frame & 2) ? 0.1 : 0.0;
    ++frame;
    for (int e = 0; e < kEmitters; ++e) {
      VxAcousticRoom* r = rooms[e % kRooms];
      const Vec3d p(emitterPos[e].x + dx, emitterPos[e].y + dy, emitterPos[e].z);
      r->GetRoomSendsAtPosition(p, emitters[e], nullptr, mgmt);
      sum += emitters[e]->GetRoomSendsArray()[0].fWeight;
    }
    return sum;
  }
  float Rays() {
    float sum = 0.0f;
    for (int k = 0; k < kRooms; ++k) {
      CVxVolumeRayComponent* pRays = objects[k]->GetComponent<CVxVolumeRayComponent>();
      {
        VxRayBuilder b(pRays);
        rooms[k]->Update(objects[k], b, pSAListener, db);
      }
      sum += (float)pRays->GetRays().Length();
    }
    return sum;
  }

  // The same path rays written by a plain loop.
  float Reference() {
    size_t n = 0;
    for (int k = 0; k < kRooms; ++k) {
      VxAcousticRoom* r = rooms[k];
      const CVxEmitter& emitter = *objects[k]->GetComponent<CVxEmitter>();
      for (VxUInt32 i = 0; i < r->NumLinks(); ++i) {
        VxAcousticPortal* P = static_cast<VxAcousticPortal*>(r->Link(i));
        const CVxDiffractionPaths& paths = P->GetDiffractionPaths(r);
        for (VxUInt32 j = 0; j < paths.NumPaths(); ++j) {
          const VxDiffractionPath& d = paths[j];
          VxRayVolumeData& ray = reference[n++];
          ray = VxRayVolumeData();
          VxGameRayParams params;
          params.spread = params.aperture = d.aperture;
          params.obstruction = d.obstruction > P->GetObstruction() ? d.obstruction : P->GetObstruction();
          params.occlusion = d.occlusion > P->GetOcclusion() ? d.occlusion : P->GetOcclusion();
          ray.UpdateSpatialAudioRay(d.virtualPos, params, d.diffraction, d.roomTransmissionLoss, 1.0f, kListener, 0xFFFFFFFFu,
                                    MakeRayID(i + 1, d.PathID()));
          pListener->ComputeRayDistanceAndAngles(emitter, ray);
          pListener->SetRayDistance(emitter, d.probeDistance, ray);
        }
      }
    }
    return (float)n + reference[0].Distance();
  }
};

World* g_pWorld = nullptr;

double Seconds(const std::function<void()>& in_f) {
  const double t0 = vxbench::NowSeconds(CLOCK_MONOTONIC);
  in_f();
  return vxbench::NowSeconds(CLOCK_MONOTONIC) - t0;
}

void BM_Engine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_pWorld->Engine());
}
// The two halves of the engine's frame, for where its time goes.
void BM_EngineSends(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_pWorld->Sends());
}
void BM_EngineRays(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_pWorld->Rays());
}
void BM_Reference(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_pWorld->Reference());
}

constexpr int kFramesPerRound = 50;

}  // namespace

int main(int argc, char** argv) {
  if (vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  {
    VxSATaskQueue queue;  // outlives the listener's records
    CVxRegistryMgr reg;
    g_pRegistryMgr = &reg;
    reg.Init();
    reg.RegisterObject(kListener, "listener");
    {
      World w(&queue);
      g_pWorld = &w;
      // Warm: the first frame sizes the send arrays, the rays and the room objects' listener sets.
      w.Engine();
      w.Engine();
      std::printf("%d rooms x %d portals x %d paths, %d emitters; %.0f rays per frame from the engine, %.0f from the loop\n",
                  kRooms, kPortalsPerRoom, kPathsPerPortal, kEmitters,
                  (double)[&] {
                    float n = 0;
                    for (CVxGameObject* o : w.objects) n += (float)o->GetComponent<CVxVolumeRayComponent>()->GetRays().Length();
                    return n;
                  }(),
                  (double)w.reference.size());
      benchmark::RegisterBenchmark("room_rays_and_sends/vexlo", BM_Engine);
      benchmark::RegisterBenchmark("room_rays_and_sends/plain_loop", BM_Reference);
      benchmark::RegisterBenchmark("room_sends_only/vexlo", BM_EngineSends);
      benchmark::RegisterBenchmark("room_rays_only/vexlo", BM_EngineRays);
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();

      const int kRounds = 15;
      const VxUInt64 uAllocsBefore = vxbench::g_uAllocs.load();
      const double r = vxbench::MedianPairedRatio(
          kRounds, [&] { return Seconds([&] { for (int i = 0; i < kFramesPerRound; ++i) benchmark::DoNotOptimize(w.Engine()); }); },
          [&] { return Seconds([&] { for (int i = 0; i < kFramesPerRound; ++i) benchmark::DoNotOptimize(w.Reference()); }); });
      const VxUInt64 uAllocs = vxbench::g_uAllocs.load() - uAllocsBefore;
      std::printf("ratio room rays and sends vexlo/plain loop: %.3f (goal <= 3, %d paired rounds)\n", r, kRounds);
      std::printf("engine allocations over the paired rounds (warmed): %llu (goal 0)\n", (unsigned long long)uAllocs);
      g_pWorld = nullptr;
    }
    reg.Term();
    g_pRegistryMgr = nullptr;
  }
  VX::MemoryMgr::Term();
  return 0;
}
