// The portal-to-portal obstruction table (unordered pairs, removal by values of 0 or less, missing
// portals), portal deletion with everything that refers to the portal, and the visibility
// rebuild: which portals it reconnects to the walls around them and which marks it clears.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GeometryFixtures.h"
#include "gameobjects/VxRegisteredObj.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "support/RegistryScope.h"

using namespace vxtest;

namespace {

struct World {
  RegistryScope registry;
  MonitorScope monitor{4096};
  VxSoundGeometry db;
  World() {
    EXPECT_EQ(VX_Success, db.Init());
    Mesh wall;
    AddWall(wall, 0.0f);
    VxGeometryParams p = wall.Params();
    EXPECT_EQ(VX_Success, db.SetGeometry(VxSpatialAudioID(1), p));
    VxGeometryInstanceParams ip;
    ip.GeometrySetID = VxSpatialAudioID(1);
    EXPECT_EQ(VX_Success, db.SetGeometryInstance(VxSpatialAudioID(10), ip));
    // Three doors 2 wide and 3 high between rooms 1 and 2, at x = -3, 0 and 3.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(3 + i), DoorAt(-3.0 + 3.0 * i, 1.5, 1.0f, 1.5f), "door"));
  }
  VxAcousticPortal* Portal(VxUInt64 in_id) { return db.GetPortal(VxSpatialAudioID(in_id)); }
  float Obstruction(VxUInt64 a, VxUInt64 b) const {
    return db.GetPortalToPortalObstruction(VxSpatialAudioID(a), VxSpatialAudioID(b));
  }
  void SetObstruction(VxUInt64 a, VxUInt64 b, float v) {
    db.SetPortalToPortalObstruction(VxSpatialAudioID(a), VxSpatialAudioID(b), v);
  }
  void ClearFlags() {
    db.m_bVisibilityDirty = false;
    db.m_bRoomsAndPortalsMonitorDirty = false;
  }
};

bool Built(VxAcousticPortal* in_p, VxAcousticPortal::Side in_side) { return in_p->EdgeGeometryOf(in_side).IsBuilt(); }

TEST(VxPortalObstruction, PairsAreUnorderedAndValuesOfZeroOrLessRemoveThem) {
  World w;
  w.SetObstruction(3, 4, 0.5f);
  EXPECT_FLOAT_EQ(0.5f, w.Obstruction(4, 3));
  w.SetObstruction(4, 3, 0.25f);  // replaces, no second entry
  EXPECT_FLOAT_EQ(0.25f, w.Obstruction(3, 4));
  EXPECT_EQ(1u, w.db.NumPortalToPortalObstructions());
  EXPECT_EQ(1u, w.Portal(3)->GetPortalObstructionPairs().Length());

  for (float removal : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    w.SetObstruction(3, 4, 0.5f);
    w.SetObstruction(4, 3, removal);
    EXPECT_EQ(0.0f, w.Obstruction(3, 4)) << removal;
    EXPECT_EQ(0u, w.db.NumPortalToPortalObstructions());
    EXPECT_EQ(0u, w.Portal(4)->GetPortalObstructionPairs().Length());
  }
  // A portal that does not exist stores nothing; removing an absent pair is no error.
  w.SetObstruction(3, 99, 0.5f);
  EXPECT_EQ(0.0f, w.Obstruction(3, 99));
  EXPECT_EQ(0u, w.db.NumPortalToPortalObstructions());
  EXPECT_EQ(0u, w.Portal(3)->GetPortalObstructionPairs().Length());
  w.SetObstruction(3, 99, 0.0f);
}

TEST(VxPortalObstruction, DeletingAnUnknownPortalChangesNothing) {
  World w;
  w.ClearFlags();
  EXPECT_EQ(VX_IDNotFound, w.db.DeletePortal(VxSpatialAudioID(99)));
  EXPECT_FALSE(w.db.m_bVisibilityDirty);
  EXPECT_FALSE(w.db.m_bRoomsAndPortalsMonitorDirty);
  EXPECT_NE(nullptr, w.Portal(3));
}

TEST(VxPortalObstruction, DeletingAPortalRemovesEverythingThatNamesIt) {
  World w;
  w.SetObstruction(3, 4, 0.5f);
  w.SetObstruction(5, 3, 0.75f);
  w.SetObstruction(4, 5, 0.125f);  // not the deleted portal's
  // One object declared an obstruction toward the portal and is still registered; another did
  // and was unregistered since.
  ASSERT_EQ(VX_Success, w.registry.reg.RegisterObject(40, nullptr));
  CVxSpatialAudioComponent* pCmpt = w.registry.reg.GetObj(40)->CreateComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pCmpt);
  pCmpt->SetObstructionToPortal(VxSpatialAudioID(3), 0.5f);
  pCmpt->SetObstructionToPortal(VxSpatialAudioID(4), 0.5f);
  ASSERT_TRUE(w.Portal(3)->AddGameObjectObstructionPair(40));
  ASSERT_TRUE(w.Portal(3)->AddGameObjectObstructionPair(41));
  VxAcousticRoom* pFront = w.db.GetRoom(VxRoomID(1));
  const VxUInt32 links = pFront->NumLinks();
  w.ClearFlags();

  EXPECT_EQ(VX_Success, w.db.DeletePortal(VxSpatialAudioID(3)));
  EXPECT_EQ(nullptr, w.Portal(3));
  EXPECT_EQ(0.0f, w.Obstruction(3, 4));
  EXPECT_EQ(0.0f, w.Obstruction(3, 5));
  EXPECT_FLOAT_EQ(0.125f, w.Obstruction(4, 5));
  EXPECT_EQ(1u, w.db.NumPortalToPortalObstructions());
  // The other portals forget the pair too.
  EXPECT_EQ(1u, w.Portal(4)->GetPortalObstructionPairs().Length());
  EXPECT_EQ(0.0f, pCmpt->GetObstructionToPortal(VxSpatialAudioID(3)));
  EXPECT_EQ(0.5f, pCmpt->GetObstructionToPortal(VxSpatialAudioID(4)));
  EXPECT_EQ(links - 1, pFront->NumLinks());
  EXPECT_EQ(links - 1, w.db.GetRoom(VxRoomID(2))->NumLinks());
  EXPECT_TRUE(w.db.m_bVisibilityDirty);
  EXPECT_TRUE(w.db.m_bRoomsAndPortalsMonitorDirty);
  EXPECT_EQ(VX_IDNotFound, w.db.DeletePortal(VxSpatialAudioID(3)));
}

TEST(VxPortalObstruction, TheRebuildReconnectsWhatChangedAndClearsTheMarks) {
  World w;
  w.db.BuildVisibilityData();
  VxAcousticPortal* pDoor = w.Portal(4);
  // Both rooms are in the global scene: one connection, built on the front side only.
  EXPECT_TRUE(Built(pDoor, VxAcousticPortal::Side_Front));
  EXPECT_FALSE(Built(pDoor, VxAcousticPortal::Side_Back));
  EXPECT_FALSE(w.db.m_bVisibilityDirty);
  EXPECT_FALSE(pDoor->IsDirty());
  EXPECT_FALSE(w.db.GetGlobalScene()->IsDirty());

  // Nothing dirty: nothing is reconnected and the monitor has nothing new.
  pDoor->ClearGeometry(nullptr);
  w.db.m_bRoomsAndPortalsMonitorDirty = false;
  w.db.m_bVisibilityDirty = true;
  w.db.BuildVisibilityData();
  EXPECT_FALSE(Built(pDoor, VxAcousticPortal::Side_Front));
  EXPECT_FALSE(w.db.m_bRoomsAndPortalsMonitorDirty);

  // The rooms' scene changed, the portal did not: it is reconnected all the same.
  w.db.GetGlobalScene()->SetState(VxScene::State_IndexChanged);
  w.db.m_bVisibilityDirty = true;
  w.db.BuildVisibilityData();
  EXPECT_TRUE(Built(pDoor, VxAcousticPortal::Side_Front));
  EXPECT_TRUE(w.db.m_bRoomsAndPortalsMonitorDirty);

  // Disabled, it loses its edge geometry and gets none.
  ASSERT_EQ(VX_Success, w.db.SetPortal(VxSpatialAudioID(4), DoorAt(0.0, 1.5, 1.0f, 1.5f, false), "door"));
  w.db.BuildVisibilityData();
  EXPECT_FALSE(Built(pDoor, VxAcousticPortal::Side_Front));
  EXPECT_FALSE(Built(pDoor, VxAcousticPortal::Side_Back));
  EXPECT_TRUE(Built(w.Portal(3), VxAcousticPortal::Side_Front));
}

}  // namespace
