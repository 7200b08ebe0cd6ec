// Spatial audio as a game drives it: geometry, listener and emitter set through the calls,
// offline frames rendered, and what the game reads back (the queries) and what the mix hears
// (the emitter's volume rays) compared with closed forms worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FakeEmitterVoice.h"
#include "GeometryFixtures.h"
#include "SpatialAudioEngineFixture.h"
#include "bus/VxCustomPluginDataStore.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxImageSourceCollection.h"
#include "spatial/VxReflectInstance.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

namespace {

constexpr VxGameObjectID kListener = 1;
constexpr VxGameObjectID kEmitter = 2;

double Dist(const VxVector64& a, const VxVector64& b) {
  const double x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
  return std::sqrt(x * x + y * y + z * z);
}

struct SpatialRay {
  VxUInt8 category;
  VxReal32 diffraction, transmission, distance;
  VxGameObjectID listener;
};

class SpatialAudioEndToEnd : public ::testing::Test {
 protected:
  void Start(const VxSpatialAudioInitSettings& in_settings) {
    ASSERT_EQ(VX_Success, engine.Result());
    ASSERT_EQ(VX_Success, SA::Init(in_settings));
  }
  void Frame() { VX::SoundEngine::RenderAudio(); }
  // The audio manager runs the spatial-audio update only in frames where something happened: a
  // queued message (here the listener set where it stands) makes it run.
  void Frames(int in_n) {
    for (int i = 0; i < in_n; ++i) {
      Place(kListener, m_listener.X, m_listener.Y, m_listener.Z);
      Frame();
    }
  }
  void Place(VxGameObjectID in_id, double x, double y, double z) {
    VxWorldTransform t;
    t.SetPosition(x, y, z);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(in_id, t));
  }
  // The mesh as the game hands it over (the call copies the arrays), placed once (at the origin
  // unless placed otherwise).
  void AddGeometry(VxUInt64 in_id, const Mesh& in_mesh) { AddGeometry(in_id, in_mesh, VxGeometryInstanceParams()); }
  void AddGeometry(VxUInt64 in_id, const Mesh& in_mesh, VxGeometryInstanceParams in_inst) {
    VxGeometryParams g;
    g.Triangles = const_cast<VxTriangle*>(in_mesh.tris.data());
    g.NumTriangles = (VxUInt16)in_mesh.tris.size();
    g.Vertices = const_cast<VxVertex*>(in_mesh.verts.data());
    g.NumVertices = (VxUInt16)in_mesh.verts.size();
    g.Surfaces = const_cast<VxAcousticSurface*>(in_mesh.surfs.data());
    g.NumSurfaces = (VxUInt16)in_mesh.surfs.size();
    g.bEnableDiffraction = in_mesh.diffraction;
    g.bEnableDiffractionOnBoundaryEdges = in_mesh.boundaryDiffraction;
    ASSERT_EQ(VX_Success, SA::SetGeometry(in_id, g));
    in_inst.GeometrySetID = in_id;
    ASSERT_EQ(VX_Success, SA::SetGeometryInstance(in_id, in_inst));
  }
  // A box room of the game's: the cube of side in_size from in_lo, its faces letting all sound
  // through, the mesh's instance describing the room.
  void AddBoxRoom(VxUInt64 in_room, double in_lo, float in_size) {
    Mesh m = BoxMesh(in_size, in_size, in_size);
    const VxUInt16 clear = m.Surface(0.0f);
    for (VxTriangle& t : m.tris) t.surface = clear;
    VxGeometryInstanceParams inst = Placement(Vec3d(in_lo, in_lo, in_lo));
    inst.RoomID = VxRoomID(in_room);
    AddGeometry(in_room, m, inst);
    VxRoomParams room;
    room.GeometryInstanceID = in_room;
    ASSERT_EQ(VX_Success, SA::SetRoom(in_room, room, "box"));
  }
  // Listener and emitter registered and placed; the emitter's voice asks for what is given.
  void AddListenerAndEmitter(const VxVector64& in_l, const VxVector64& in_e, bool in_bReflections, bool in_bDiffraction) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kListener));
    ASSERT_EQ(VX_Success, SA::RegisterListener(kListener));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kEmitter));
    m_listener = in_l;
    Place(kListener, in_l.X, in_l.Y, in_l.Z);
    Place(kEmitter, in_e.X, in_e.Y, in_e.Z);
    ASSERT_EQ(VX_Success, SA::SetGameObjectRadius(kEmitter, 0.0f, 0.0f));  // a point source
    Frame();
    CVxSpatialAudioComponent* pCmpt = Obj(kEmitter)->GetComponent<CVxSpatialAudioComponent>();
    ASSERT_NE(nullptr, pCmpt);
    voice.Track(pCmpt, in_bReflections, in_bDiffraction);
    // Held active, as a playing sound holds its object.
    Obj(kEmitter)->AddRef();
    m_bHeld = true;
  }
  void TearDown() override {
    voice.Untrack();
    if (m_bHeld) Obj(kEmitter)->Release();
  }
  // Spatial audio casting 1000 rays, reflections of the first order only.
  void StartFirstOrderReflections() {
    VxSpatialAudioInitSettings settings;
    settings.uNumberOfPrimaryRays = 1000;
    settings.uMaxReflectionOrder = 1;
    Start(settings);
  }
  // The game gives the emitter an early-reflections bus: its reflection paths go to that bus's
  // block for the reflection plug-in.
  void OpenReflectionsBus(VxUInt32 in_bus) {
    ASSERT_EQ(VX_Success, SA::SetEarlyReflectionsAuxSend(kEmitter, in_bus));
    ASSERT_EQ(VX_Success, SA::SetEarlyReflectionsVolume(kEmitter, 1.0f));
  }
  // The block the reflection plug-in reads on the bus for the emitter, or null.
  static const VxReflectGameData* PluginBlock(VxUInt32 in_bus) {
    void* p = nullptr;
    VxUInt32 size = 0;
    const VxUInt32 merged = 3 + kReflectPluginCompanyID * 16 + kReflectPluginID * 65536;
    VxCustomPluginDataStore::GetPluginCustomGameData(in_bus, kEmitter, merged, p, size);
    const VxReflectGameData* pBlock = static_cast<const VxReflectGameData*>(p);
    EXPECT_TRUE(!pBlock || size >= VxReflectGameData::GetSize(pBlock->uNumSources));
    return pBlock;
  }
  // The emitter's spatial-audio rays as the mix builds them (the game's own rays left out).
  std::vector<SpatialRay> Rays() {
    std::vector<SpatialRay> out;
    CVxVolumeRayComponent* pRays = Obj(kEmitter)->GetComponent<CVxVolumeRayComponent>();
    EXPECT_NE(nullptr, pRays);
    if (!pRays) return out;
    pRays->BuildCachedVolumeRays();
    for (VxUInt32 i = 0; i < pRays->GetRays().Length(); ++i) {
      const VxUInt8 c = pRays->GetCategories()[i];
      if (c & (VxRayCategory_Api | VxRayCategory_ApiAlsoHooked)) continue;
      const VxRayVolumeData& r = pRays->GetRays()[i];
      out.push_back(SpatialRay{c, r.Diffraction(), r.TransmissionLoss(), r.Distance(), r.ListenerID()});
    }
    return out;
  }

  ScopedMemoryMgr memory{ScopedMemoryMgr::Hooks_Failing};
  FakeStreamMgr stream;
  ScopedEngine engine;
  FakeEmitterVoice voice;  // untracked before the engine takes the component away
  VxVector64 m_listener{0, 0, 0};
  bool m_bHeld = false;
};

}  // namespace

// The shoebox x 0-10, y 0-6, z 0-4, listener (2, 3, 1.2), emitter (7, 2, 1.5), first-order
// reflections: the query gives one path per wall, each heard from the emitter mirrored in that
// wall and as long as that image stands from the listener.
TEST_F(SpatialAudioEndToEnd, TheShoeboxGivesItsSixWallImages) {
  ASSERT_NO_FATAL_FAILURE(StartFirstOrderReflections());
  Mesh box = ShoeboxMesh();
  box.Surface(0.0f);  // the walls take the default surface
  AddGeometry(1, box);
  const VxVector64 l{2, 3, 1.2}, e{7, 2, 1.5};
  AddListenerAndEmitter(l, e, true, false);
  Frames(3);

  VxReflectionPathInfo infos[16];
  VxUInt32 count = 16;
  VxVector64 outL{}, outE{};
  ASSERT_EQ(VX_Success, SA::QueryReflectionPaths(kEmitter, 0, outL, outE, infos, count));
  EXPECT_LT(Dist(outL, l), 1e-9);
  EXPECT_LT(Dist(outE, e), 1e-9);
  // The six images: each coordinate reflected about 0 and about the box's size on its axis.
  const VxVector64 images[6] = {{-7, 2, 1.5}, {13, 2, 1.5}, {7, -2, 1.5}, {7, 10, 1.5}, {7, 2, -1.5}, {7, 2, 6.5}};
  ASSERT_EQ(6u, count);
  bool matched[6] = {};
  for (VxUInt32 p = 0; p < count; ++p) {
    const VxReflectionPathInfo& info = infos[p];
    EXPECT_EQ(1u, info.numPathPoints);
    EXPECT_EQ(1u, info.numReflections);
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (Dist(images[i], info.imageSource) < Dist(images[best], info.imageSource)) best = i;
    EXPECT_LT(Dist(images[best], info.imageSource), 1e-3) << p;
    EXPECT_FALSE(matched[best]) << best;
    matched[best] = true;
    // The reflection point lies on the straight line from the listener to the image.
    const double legs = Dist(l, info.pathPoint[0]) + Dist(info.pathPoint[0], e);
    EXPECT_NEAR(Dist(l, images[best]), legs, 1e-3) << best;
  }
}

// The same shoebox as the reflection plug-in hears it: the block on the emitter's early-reflections
// bus holds one source per wall, each at the emitter's mirror image in that wall (worked out
// here: x -> -x and 20 - x, y -> -y and 12 - y, z -> -z and 8 - z), and so as far from the
// listener as the path through that wall is long.
TEST_F(SpatialAudioEndToEnd, TheShoeboxsSixImagesReachThePluginBlock) {
  ASSERT_NO_FATAL_FAILURE(StartFirstOrderReflections());
  Mesh box = ShoeboxMesh();
  box.Surface(0.0f);
  AddGeometry(1, box);
  const VxVector64 l{2, 3, 1.2}, e{7, 2, 1.5};
  AddListenerAndEmitter(l, e, true, false);
  ASSERT_NO_FATAL_FAILURE(OpenReflectionsBus(910));
  Frames(3);

  const struct {
    VxVector64 image;
    double length;  // |listener - image|, from the coordinates by hand
  } walls[6] = {
      {{-7, 2, 1.5}, std::sqrt(81.0 + 1.0 + 0.09)},   // x = 0
      {{13, 2, 1.5}, std::sqrt(121.0 + 1.0 + 0.09)},  // x = 10
      {{7, -2, 1.5}, std::sqrt(25.0 + 25.0 + 0.09)},  // y = 0
      {{7, 10, 1.5}, std::sqrt(25.0 + 49.0 + 0.09)},  // y = 6
      {{7, 2, -1.5}, std::sqrt(25.0 + 1.0 + 7.29)},   // z = 0
      {{7, 2, 6.5}, std::sqrt(25.0 + 1.0 + 28.09)},   // z = 4
  };
  const VxReflectGameData* pBlock = PluginBlock(910);
  ASSERT_NE(nullptr, pBlock);
  EXPECT_EQ(kListener, pBlock->listenerID);
  ASSERT_EQ(6u, pBlock->uNumSources);
  bool matched[6] = {};
  for (VxUInt32 i = 0; i < pBlock->uNumSources; ++i) {
    const VxReflectImageSource& src = pBlock->sources[i];
    int best = 0;
    for (int w = 1; w < 6; ++w)
      if (Dist(walls[w].image, src.params.position) < Dist(walls[best].image, src.params.position)) best = w;
    SCOPED_TRACE(best);
    EXPECT_LT(Dist(walls[best].image, src.params.position), 1e-3);
    EXPECT_NEAR(walls[best].length, Dist(l, src.params.position), 1e-3);
    EXPECT_FALSE(matched[best]);
    matched[best] = true;
    EXPECT_EQ(1u, src.texture.uNumTexture);  // one reflection, no diffraction on either side
    EXPECT_EQ(0u, src.params.uDiffractionEmitterSide + src.params.uDiffractionListenerSide);
    EXPECT_FLOAT_EQ(0.0f, src.params.fDiffraction);
  }
}

// One reflecting plate, the plane x = 0, with listener (-2, 1, 0) and emitter (-1, -3, 0.5) on the
// same side: the one reflection path's virtual source is the emitter mirrored in the plate,
// (1, -3, 0.5), as far from the listener as the path is long (√(9 + 16 + 0.25)), in the plug-in's
// block as in the query.
TEST_F(SpatialAudioEndToEnd, APlatesVirtualSourceIsTheEmittersMirrorImage) {
  ASSERT_NO_FATAL_FAILURE(StartFirstOrderReflections());
  Mesh plate;
  plate.Surface(0.0f);  // the plate takes the default surface, as the shoebox's walls do
  plate.Quad(plate.V(0, -100, -100), plate.V(0, -100, 100), plate.V(0, 100, 100), plate.V(0, 100, -100));
  AddGeometry(1, plate);
  const VxVector64 l{-2, 1, 0}, e{-1, -3, 0.5}, mirror{1, -3, 0.5};
  const double length = std::sqrt(9.0 + 16.0 + 0.25);
  AddListenerAndEmitter(l, e, true, false);
  ASSERT_NO_FATAL_FAILURE(OpenReflectionsBus(910));
  Frames(3);

  VxReflectionPathInfo infos[4];
  VxUInt32 count = 4;
  VxVector64 outL{}, outE{};
  ASSERT_EQ(VX_Success, SA::QueryReflectionPaths(kEmitter, 0, outL, outE, infos, count));
  ASSERT_EQ(1u, count);
  EXPECT_LT(Dist(mirror, infos[0].imageSource), 1e-3);
  // The reflection point: where the line from the listener to the image crosses x = 0.
  const double t = 2.0 / 3.0;
  const VxVector64 hit{0, l.Y + t * (mirror.Y - l.Y), l.Z + t * (mirror.Z - l.Z)};
  EXPECT_LT(Dist(hit, infos[0].pathPoint[0]), 1e-3);
  const VxReflectGameData* pBlock = PluginBlock(910);
  ASSERT_NE(nullptr, pBlock);
  ASSERT_EQ(1u, pBlock->uNumSources);
  EXPECT_LT(Dist(mirror, pBlock->sources[0].params.position), 1e-3);
  EXPECT_NEAR(length, Dist(l, pBlock->sources[0].params.position), 1e-3);
}

// The plate x = 0 (y from -100 to 0) between the listener (-1, -1, 0) and a diffracting emitter
// (1, -1, 0): the straight line is blocked (category 2, loss 100), and the path round the plate's
// edge at the origin bends by a right angle: category 4, diffraction 50, heard from 2√2 away
// (the straight line would give 2).
TEST_F(SpatialAudioEndToEnd, ThePlateIsHeardRoundItsEdge) {
  VxSpatialAudioInitSettings settings;
  settings.uNumberOfPrimaryRays = 1000;
  settings.uMaxReflectionOrder = 0;
  settings.uMaxDiffractionOrder = 1;
  settings.fMaxPathLength = 10.0f;  // the plate's far edges (some 200 round) are out of reach
  Start(settings);
  Mesh plate;
  plate.boundaryDiffraction = true;
  const VxUInt16 opaque = plate.Surface(1.0f);
  plate.Quad(plate.V(0, -100, -100), plate.V(0, 0, -100), plate.V(0, 0, 100), plate.V(0, -100, 100), opaque);
  AddGeometry(1, plate);
  AddListenerAndEmitter(VxVector64{-1, -1, 0}, VxVector64{1, -1, 0}, false, true);
  Frames(3);

  const std::vector<SpatialRay> rays = Rays();
  int direct = 0, round = 0;
  for (const SpatialRay& r : rays) {
    EXPECT_EQ(kListener, r.listener);
    if (r.category == 2) {
      ++direct;
      EXPECT_FLOAT_EQ(100.0f, r.transmission);
      EXPECT_FLOAT_EQ(0.0f, r.diffraction);
      EXPECT_NEAR(2.0f, r.distance, 1e-4f);
    } else if (r.category == 4) {
      ++round;
      EXPECT_NEAR(50.0f, r.diffraction, 0.05f);
      EXPECT_FLOAT_EQ(0.0f, r.transmission);
      EXPECT_NEAR(2.0f * std::sqrt(2.0f), r.distance, 1e-3f);
    } else {
      ADD_FAILURE() << "category " << (int)r.category;
    }
  }
  EXPECT_EQ(1, direct);
  EXPECT_EQ(1, round);
  // The rays round the edge are kept only while the tool watches rays: then the next cast keeps
  // them; once it stops watching, nothing is kept.
  CVxSpatialAudioListener* pListener = Obj(kListener)->GetComponent<CVxSpatialAudioListener>();
  EXPECT_EQ(nullptr, pListener->GetDiffractionRays());
  RecordingSink sink;
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataReserved51));
  Frames(1);
  ASSERT_NE(nullptr, pListener->GetDiffractionRays());
  EXPECT_NE(0u, pListener->GetDiffractionRays()->Length());
  VxMonitor::Get()->Unregister(&sink);
  EXPECT_EQ(nullptr, pListener->GetDiffractionRays());
}

// Rooms R0–R3 in a row, joined by doors P1–P3 at x = 10, 20, 30 (each 2 × 2, facing +x), no
// walls: the listener at (5, 0, 0) in R0 hears the emitter at (35, 3, 0) in R3 straight on and
// through the three doors. That path's nodes are the doors' nearest points to the straight line
// from the listener to the last door's top edge (y = 1, the emitter standing above the
// opening): (10, 0.2, 0), (20, 0.6, 0), (30, 1, 0), so it is √(25² + 1²) + √(5² + 2²) long.
TEST_F(SpatialAudioEndToEnd, TheChainIsHeardStraightAndThroughItsDoors) {
  Start(VxSpatialAudioInitSettings());
  for (VxUInt64 r = 100; r <= 103; ++r) ASSERT_EQ(VX_Success, SA::SetRoom(r, VxRoomParams(), "room"));
  for (int i = 1; i <= 3; ++i) {
    VxPortalParams door;
    door.Transform.SetPosition(10.0 * i, 0, 0);
    door.Transform.SetOrientation(VxVector{1, 0, 0}, VxVector{0, 1, 0});
    door.Extent.halfWidth = door.Extent.halfHeight = 1.0f;
    door.Extent.halfDepth = 0.5f;
    door.bEnabled = true;
    door.FrontRoom = VxRoomID(100 + i);
    door.BackRoom = VxRoomID(100 + i - 1);
    ASSERT_EQ(VX_Success, SA::SetPortal(VxSpatialAudioID(i), door, "door"));
  }
  const VxVector64 l{5, 0, 0}, e{35, 3, 0};
  AddListenerAndEmitter(l, e, false, true);
  ASSERT_EQ(VX_Success, SA::SetGameObjectInRoom(kListener, 100));
  ASSERT_EQ(VX_Success, SA::SetGameObjectInRoom(kEmitter, 103));
  Frames(4);
  Rays();  // the ray building assembles and places the paths through the doors

  VxDiffractionPathInfo infos[8];
  VxUInt32 count = 8;
  VxVector64 outL{}, outE{};
  ASSERT_EQ(VX_Success, SA::QueryDiffractionPaths(kEmitter, 0, outL, outE, infos, count));
  ASSERT_EQ(2u, count);
  const VxDiffractionPathInfo& direct = infos[0].nodeCount == 0 ? infos[0] : infos[1];
  const VxDiffractionPathInfo& doors = infos[0].nodeCount == 0 ? infos[1] : infos[0];
  EXPECT_EQ(0u, direct.nodeCount);
  EXPECT_NEAR(Dist(l, e), direct.totLength, 1e-3);
  ASSERT_EQ(3u, doors.nodeCount);
  const double y3 = 1.0;  // the last door's top edge
  for (VxUInt32 n = 0; n < 3; ++n) {
    // The nodes in either order along x: each at its door, on the line up to the top edge.
    const double x = doors.nodes[n].X;
    const int door = (int)std::lround(x / 10.0);
    ASSERT_GE(door, 1);
    ASSERT_LE(door, 3);
    EXPECT_NEAR(10.0 * door, x, 1e-6);
    EXPECT_NEAR(y3 * (10.0 * door - 5.0) / 25.0, doors.nodes[n].Y, 2e-3) << door;
    EXPECT_EQ(VxSpatialAudioID(door), doors.portals[n]);
  }
  EXPECT_NEAR(std::hypot(25.0, y3) + std::hypot(5.0, 3.0 - y3), doors.totLength, 1e-3);
}

// A zone inside a room: room 10, the cube [0, 20]^3, and its reverb zone 11, the cube [5, 10]^3
// with a transition width of 1. Near the zone's wall x = 5, inside or outside it, the frame puts
// the listener and the emitter in the transition to the room across the wall, with the share
// 0.5 + 0.5 (d / 1)^2 and the wall's nearest point; deep inside, in no transition. The parent
// room's game object hears the listener standing in it (inside the zone) from a transmission ray
// whose spread is the listener's share of the zone.
TEST_F(SpatialAudioEndToEnd, NearAZonesWallTheFrameMixesInTheRoomAcross) {
  Start(VxSpatialAudioInitSettings());
  AddBoxRoom(10, 0.0, 20.0f);
  AddBoxRoom(11, 5.0, 5.0f);
  ASSERT_EQ(VX_Success, SA::SetReverbZone(11, 10, 1.0f));
  AddListenerAndEmitter(VxVector64{7.5, 7.5, 7.5}, VxVector64{2, 7.5, 7.5}, false, true);
  const VxGameObjectID parentObj = VxRoomID(10).AsGameObjectID();

  struct Side {
    VxVector64 pos;
    VxUInt64 room, across;
    float ratio;  // 1: no transition
    VxVector64 hit;
  };
  struct Row {
    const char* what;
    Side listener, emitter;
    float parentSpread;  // percent
  } rows[] = {
      {"listener half the width inside the zone, emitter half the width outside",
       {{5.5, 7.5, 7.5}, 11, 10, 0.625f, {5, 7.5, 7.5}},
       {{4.5, 7.5, 7.5}, 10, 11, 0.625f, {5, 7.5, 7.5}},
       62.5f},
      {"a fifth of the width from the zone's top wall, on either side",
       {{7.5, 9.8, 7.5}, 11, 10, 0.52f, {7.5, 10, 7.5}},
       {{7.5, 10.2, 7.5}, 10, 11, 0.52f, {7.5, 10, 7.5}},
       52.0f},
      {"deep in the zone, and in the parent past the width",
       {{7.5, 7.5, 7.5}, 11, 11, 1.0f, {0, 0, 0}},
       {{3.5, 7.5, 7.5}, 10, 10, 1.0f, {0, 0, 0}},
       100.0f},
  };
  for (const Row& r : rows) {
    m_listener = r.listener.pos;
    Place(kEmitter, r.emitter.pos.X, r.emitter.pos.Y, r.emitter.pos.Z);
    Frames(3);
    const struct {
      const char* who;
      VxGameObjectID obj;
      const Side& want;
    } sides[] = {{"listener", kListener, r.listener}, {"emitter", kEmitter, r.emitter}};
    for (const auto& s : sides) {
      const CVxSpatialAudioComponent* pCmpt = Obj(s.obj)->GetComponent<CVxSpatialAudioComponent>();
      ASSERT_NE(nullptr, pCmpt) << r.what << ": " << s.who;
      EXPECT_EQ(VxRoomID(s.want.room), pCmpt->GetActiveRoom()) << r.what << ": " << s.who;
      EXPECT_EQ(VxRoomID(s.want.across), pCmpt->GetTransitionRoom()) << r.what << ": " << s.who;
      EXPECT_EQ(s.want.room != s.want.across, pCmpt->InTransitionRegion()) << r.what << ": " << s.who;
      EXPECT_FALSE(pCmpt->GetPortal().IsValid()) << r.what << ": " << s.who;
      EXPECT_NEAR(s.want.ratio, pCmpt->GetTransitionRatio(), 1e-5f) << r.what << ": " << s.who;
      if (s.want.room != s.want.across) {
        EXPECT_LT(Dist(s.want.hit, pCmpt->GetTransitionRegionHitPoint()), 1e-5) << r.what << ": " << s.who;
      }
    }
    // The parent room's game object: its transmission ray to the listener standing in it.
    CVxRegisteredObj* pParent = Obj(parentObj);
    ASSERT_NE(nullptr, pParent) << r.what;
    const CVxVolumeRayComponent* pRays = pParent->GetComponent<CVxVolumeRayComponent>();
    ASSERT_NE(nullptr, pRays) << r.what;
    bool bFound = false;
    for (VxUInt32 i = 0; i < pRays->GetRays().Length(); ++i) {
      if (pRays->GetCategories()[i] != VxRayCategory_Transmission) continue;
      bFound = true;
      EXPECT_NEAR(r.parentSpread, pRays->GetRays()[i].Spread(), 1e-3f) << r.what;
    }
    EXPECT_TRUE(bFound) << r.what;
  }
}
