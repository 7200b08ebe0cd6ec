// The image-source block the reflection plug-in reads, taken back from the custom plug-in data
// store: what an authored bus sends with nothing to render, the order of the sources, the
// textures and diffraction counts of reflection paths, the clearing of custom sources, and a
// path's surface name still readable after its geometry is removed before the next packaging.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GeometryFixtures.h"
#include "bus/VxCustomPluginDataStore.h"
#include "memory/VxCrtMemHooks.h"
#include "spatial/VxImageSourceCollection.h"
#include "spatial/VxReflectInstance.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/paths/VxSoundPath.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// The key works out as 171 * 65536 + 3 = 11206659. Block() finds an entry only under exactly this
// value, so it has to equal the ID that the instances store their data under; otherwise each
// lookup here comes back null.
constexpr VxUInt32 kMergedID = 3 + 0 * 16 + 171 * 65536;
// Two different values, so that swapped IDs show: the emitter is part of the store key, while the
// listener is read back from the block itself.
constexpr VxGameObjectID kEmitter = 31, kListener = 30;

// The block the store holds for the bus and the emitter (null and 0 when none).
const VxReflectGameData* Block(VxUInt32 in_bus, VxUInt32* out_pSize = nullptr) {
  void* p = nullptr;
  VxUInt32 size = 0;
  VxCustomPluginDataStore::GetPluginCustomGameData(in_bus, kEmitter, kMergedID, p, size);
  if (out_pSize) *out_pSize = size;
  return static_cast<const VxReflectGameData*>(p);
}

// The source IDs in block order. A null block gives an empty list, because the loop condition
// tests the pointer before it reads the count.
std::vector<VxUInt32> Ids(const VxReflectGameData* in_p) {
  std::vector<VxUInt32> v;
  for (VxUInt32 i = 0; in_p && i < in_p->uNumSources; ++i) v.push_back(in_p->sources[i].uID);
  return v;
}

// Callers mostly pass the source's ID as x, so a position also tells which source it came from.
// Texture 9 is used by no surface in these tests.
VxImageSourceSettings At(double x) {
  VxImageSourceSettings s;
  s.params.position = VxVector64{x, 0, 0};
  s.texture.uNumTexture = 1;
  s.texture.textureID[0] = 9;
  return s;
}

// Declare it first in a test: locals are destroyed in reverse order, so busses and collections go
// before it. The destructor body runs before the member mem is destroyed, so the global sources
// and the store's entries are released while the memory manager still exists.
struct Store {
  ScopedMemoryMgr mem;
  ~Store() {
    CVxReflectInstanceCollection::ClearGlobalCustomImageSources();
    VxCustomPluginDataStore::TermPluginCustomGameData();
  }
};

// The listener position is fixed at (4, 0, 1), the one FloorPath is laid out for. Without path
// sets only custom sources can reach the block.
void Package(CVxReflectInstance& io_i, const VxImageSourceCollection& in_voice, const VxImageSourceCollection& in_global,
             const VxReflectionPathSet* in_pSets = nullptr, VxUInt32 in_n = 0) {
  io_i.PackageReflectors(kListener, kEmitter, in_voice, in_global, in_pSets, in_n, Vec3d(4, 0, 1), nullptr);
}

TEST(VxReflectInstance, AnAuthoredBusWithNothingSendsAnEmptyBlockOnceItHasOne) {
  Store s;
  VxImageSourceCollection none;
  CVxReflectInstance bus(5);
  bus.SetFromVexloProj(true);
  Package(bus, none, none);
  EXPECT_EQ(nullptr, Block(5));  // never had a buffer: the entry is removed
  ASSERT_EQ(VX_Success, bus.GetCustomImageSources().SetImageSource(1, At(1), nullptr));
  Package(bus, none, none);
  VxUInt32 size = 0;
  ASSERT_NE(nullptr, Block(5, &size));
  EXPECT_EQ(16u + 88u, size);
  EXPECT_EQ(1u, Block(5)->uNumSources);
  // Clearing empties the list but does not take the bus back to its first state: the next
  // packaging still sends a block.
  bus.GetCustomImageSources().ClearImageSources();
  Package(bus, none, none);
  const VxReflectGameData* p = Block(5, &size);
  ASSERT_NE(nullptr, p);
  // Still 16 + 88 = 104 bytes with no source left, so the size does not tell how many entries are
  // valid; only uNumSources does.
  EXPECT_EQ(104u, size);
  EXPECT_EQ(0u, p->uNumSources);
  EXPECT_EQ(kListener, p->listenerID);
  bus.Term(kEmitter, nullptr);
  EXPECT_EQ(nullptr, Block(5));
}

// A reflection off the floor z = 0 at (2, 0, 0), emitter (0, 0, 1), listener (4, 0, 1): the image
// source is the emitter mirrored, (0, 0, -1).
VxReflectionPath FloorPath(const VxAcousticSurface* in_pSurface) {
  // The path holds only a pointer to the surface, which must therefore live until the path has
  // been packaged. The path ID 0xABCD comes back as the source's uID.
  VxReflectionPath p(1);
  p.pathPoints[0] = Vec3d(2, 0, 0);
  p.surfaces[0] = in_pSurface;
  p.diffraction = 0.0f;
  p.level = 0.5f;
  p.SetPathID(0xABCD);
  return p;
}

TEST(VxReflectInstance, GlobalAndVoiceSourcesGoOnlyToAuthoredBussesBeforeTheOwnAndThePathSources) {
  Store s;
  VxImageSourceCollection voice;
  ASSERT_EQ(VX_Success, voice.SetImageSource(1, At(1), "voice"));
  ASSERT_EQ(VX_Success, CVxReflectInstanceCollection::SetGlobalCustomImageSource(2, At(2), nullptr));
  const VxAcousticSurface floor{42, 0.5f, "floor"};
  const VxReflectionPath path = FloorPath(&floor);
  VxReflectionPathSet set;
  set.pPaths = &path;
  set.uNumPaths = 1;
  // The image position depends on this point as well as on the path, which does not store the
  // emitter itself.
  set.emitterPos = Vec3d(0, 0, 1);

  CVxReflectInstance authored(5), other(6);
  authored.SetFromVexloProj(true);
  ASSERT_EQ(VX_Success, authored.GetCustomImageSources().SetImageSource(3, At(3), nullptr));
  ASSERT_EQ(VX_Success, other.GetCustomImageSources().SetImageSource(4, At(4), nullptr));
  Package(authored, voice, CVxReflectInstanceCollection::GetGlobalCustomImageSources(), &set, 1);
  Package(other, voice, CVxReflectInstanceCollection::GetGlobalCustomImageSources(), &set, 1);
  // The order is voice 1, global 2, own 3, then the path. The checks on sources[0] and sources[3]
  // below rely on it.
  EXPECT_EQ((std::vector<VxUInt32>{1, 2, 3, 0xABCD}), Ids(Block(5)));
  // The second bus was given the same voice, global and path input, yet only its own source 4
  // arrives, as it was never marked as authored.
  EXPECT_EQ((std::vector<VxUInt32>{4}), Ids(Block(6)));

  const VxReflectImageSource& v = Block(5)->sources[0];
  EXPECT_STREQ("voice", v.name.pChars);
  EXPECT_EQ(5u, v.name.uLength);
  EXPECT_EQ(1.0, v.params.position.X);
  const VxReflectImageSource& r = Block(5)->sources[3];
  // Check by hand: from the listener (4, 0, 1) through the hit point (2, 0, 0) and on by the same
  // length gives (4, 0, 1) + 2 * (-2, 0, -1) = (0, 0, -1).
  EXPECT_NEAR(0.0, r.params.position.X, 1e-9);
  EXPECT_NEAR(-1.0, r.params.position.Z, 1e-9);
  EXPECT_EQ(0.5f, r.params.fLevel);
  EXPECT_EQ(1.0f, r.params.fDistanceScale);
  EXPECT_EQ(1u, r.texture.uNumTexture);
  EXPECT_EQ(42u, r.texture.textureID[0]);
  EXPECT_STREQ("floor", r.name.pChars);
  authored.Term(kEmitter, nullptr);
  other.Term(kEmitter, nullptr);
}

TEST(VxReflectInstance, TexturesAndDiffractionCountsOfPaths) {
  Store s;
  const VxAcousticSurface a{1, 0.5f, "a"}, b{2, 0.5f, "b"}, c{3, 0.5f, nullptr};
  struct Case {
    const char* name;
    std::vector<const VxAcousticSurface*> points;  // null: a diffraction point
    std::vector<VxUInt32> textures;
    VxUInt8 emitterSide, listenerSide;
    const char* label;
  } cases[] = {
      {"five reflections", {&a, &b, &a, &b, &a}, {1, 2, 1, 2}, 0, 1, "a"},
      {"pure diffraction", {nullptr, nullptr, nullptr}, {}, 3, 0, nullptr},
      {"diffraction around two reflections", {nullptr, &a, &b, nullptr}, {1, 2}, 1, 1, "b"},
      {"an unnamed last surface", {&b, &c}, {2, 3}, 0, 0, nullptr},
  };
  // Five reflections fill just four textures, yet the label is that of the fifth surface.
  // Diffraction points before the first reflection count for the emitter side and those after the
  // last for the listener side, as in 1 and 1 around two reflections; with no reflection, all
  // three fall to the emitter side.
  for (const Case& k : cases) {
    VxReflectionPath p((VxUInt32)k.points.size());
    for (size_t i = 0; i < k.points.size(); ++i) {
      p.pathPoints[i] = Vec3d(1.0 + i, 1, 0);
      p.surfaces[i] = k.points[i];
    }
    CVxReflectInstance bus(5);
    ASSERT_EQ(VX_Success, bus.AddPathSources(&p, 1, Vec3d(0, 0, 0), Vec3d(10, 0, 0)));
    ASSERT_EQ(1u, bus.NumActiveImageSources()) << k.name;
    const VxReflectImageSource& src = bus.GameData()->sources[0];
    // Asserted before the loop, so that a wrong count stops the test rather than comparing unused
    // texture slots.
    ASSERT_EQ(k.textures.size(), src.texture.uNumTexture) << k.name;
    for (size_t i = 0; i < k.textures.size(); ++i) EXPECT_EQ(k.textures[i], src.texture.textureID[i]) << k.name;
    EXPECT_EQ(k.emitterSide, src.params.uDiffractionEmitterSide) << k.name;
    EXPECT_EQ(k.listenerSide, src.params.uDiffractionListenerSide) << k.name;
    // In the last case the final surface has no name, and the label stays null instead of falling
    // back to the earlier "b".
    if (k.label)
      EXPECT_STREQ(k.label, src.name.pChars) << k.name;
    else
      EXPECT_EQ(nullptr, src.name.pChars) << k.name;
  }
}

TEST(VxReflectInstance, ClearingWithBusZeroClearsEveryBus) {
  Store s;
  CVxReflectInstanceCollection c;
  ASSERT_EQ(VX_Success, c.SetCustomImageSource(0, 1, At(1), nullptr));
  ASSERT_EQ(VX_Success, c.SetCustomImageSource(7, 2, At(2), "x"));
  ASSERT_EQ(VX_Success, c.SetCustomImageSource(5, 3, At(3), nullptr));
  ASSERT_EQ(VX_Success, c.SetCustomImageSource(5, 3, At(4), "again"));  // replaced, not added
  // Bus 0 makes no instance: its source goes to the voice scope list, which leaves busses 7 and 5.
  ASSERT_EQ(2u, c.NumInstances());
  EXPECT_EQ(1u, c.Find(5)->GetCustomImageSources().Length());
  EXPECT_EQ(VX_Fail, c.RemoveCustomImageSource(9, 3));  // no such bus
  c.ClearCustomImageSources(7);
  EXPECT_EQ(0u, c.Find(7)->GetCustomImageSources().Length());
  EXPECT_EQ(1u, c.Find(5)->GetCustomImageSources().Length());
  // Clearing empties the lists but keeps the instances, so Find(5) can still be dereferenced
  // below.
  c.ClearCustomImageSources(0);
  EXPECT_EQ(0u, c.GetVoiceScopeCustomImageSources().Length());
  EXPECT_EQ(0u, c.Find(5)->GetCustomImageSources().Length());
  c.Term(kEmitter, nullptr);
}

// Freed blocks are overwritten before they go back, so that reading one shows.
void ScribbleFree(VxMemID in_memId, void* in_p) {
  // The whole block is filled, using the size asked from the allocator while the block is still
  // valid.
  std::memset(in_p, 0xDD, VX::MemoryMgr::VxCrtSizeOfMemory(in_memId, in_p));
}

// A path reflected by a named surface of a geometry set; the set is removed while packaging is
// skipped (a dirty frame): the block the store points to still reads the name.
TEST(VxReflectInstance, APathsSurfaceNameOutlivesItsGeometry) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  VX::MemoryMgr::GetCrtHooks(settings);
  // Set after both filling calls, so that neither can replace it.
  settings.pfDebugFree = &ScribbleFree;
  ScopedMemoryMgr mem(settings);
  MonitorScope monitor{4096};
  {
    // The inner scope ends the bus and the geometry before the store is shut down below.
    VxSoundGeometry db;
    ASSERT_EQ(VX_Success, db.Init());
    Mesh m;
    m.Surface(0.5f);
    AddWall(m, 0.0f);
    VxGeometryParams p = m.Params();
    p.Surfaces[0].textureID = 77;
    // A copy in managed memory rather than the literal: once freed, its bytes become 0xDD and a
    // stale read fails the comparison.
    p.Surfaces[0].strName = VX::SpatialAudio::CopyName("stone", VxMemID_SpatialAudioGeometry);
    ASSERT_EQ(VX_Success, db.SetGeometry(VxSpatialAudioID(1), p));
    // A reference into the geometry set; neither it nor the path that points to it may be read
    // after RemoveGeometry.
    const VxAcousticSurface& surface = db.GetGeometrySet(VxSpatialAudioID(1))->GetAcousticSurface(0u);
    ASSERT_STREQ("stone", surface.strName);
    const VxReflectionPath path = FloorPath(&surface);
    VxReflectionPathSet set;
    set.pPaths = &path;
    set.uNumPaths = 1;
    set.emitterPos = Vec3d(0, 0, 1);
    VxImageSourceCollection none;
    CVxReflectInstance bus(5);
    bus.SetFromVexloProj(true);
    Package(bus, none, none, &set, 1);
    // Package is not called again after this, so the block read below is the one built while the
    // geometry existed.
    ASSERT_EQ(VX_Success, db.RemoveGeometry(VxSpatialAudioID(1)));
    const VxReflectGameData* block = Block(5);
    ASSERT_NE(nullptr, block);
    ASSERT_EQ(1u, block->uNumSources);
    EXPECT_EQ(77u, block->sources[0].texture.textureID[0]);
    EXPECT_EQ(5u, block->sources[0].name.uLength);
    // Compared by length, five characters, so the check does not depend on a terminator.
    EXPECT_EQ(std::string("stone"), std::string(block->sources[0].name.pChars, 5));
    bus.Term(kEmitter, nullptr);
  }
  // Done by hand because this test sets up its own memory manager instead of using Store; it has
  // to come before mem is destroyed.
  VxCustomPluginDataStore::TermPluginCustomGameData();
}

}  // namespace
