// The game's own image sources: kept per emitter and aux bus or for every emitter, one entry per
// ID, removed and cleared as asked, and packaged into the block the reflection plug-in reads.
#include <gtest/gtest.h>

#include <cstring>

#include "OneEmitterScene.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "spatial/VxReflectInstance.h"
#include "spatial/VxSpatialAudioComponent.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

namespace {

VxImageSourceSettings At(double x, double y, double z) {
  VxImageSourceSettings s;
  s.params.position = VxVector64{x, y, z};
  return s;
}

const VxImageSourceCollection* BusSources(CVxSpatialAudioEmitter* in_pEmitter, VxUInt32 in_bus) {
  const CVxReflectInstance* p = in_pEmitter->GetReflectInstances().Find(in_bus);
  return p ? &const_cast<CVxReflectInstance*>(p)->GetCustomImageSources() : nullptr;
}

}  // namespace

TEST_F(OneEmitterScene, ImageSourcesAreKeptPerBusAndForEveryEmitter) {
  CVxSpatialAudioEmitter* pEmitter = MakeEmitter();
  ASSERT_NE(nullptr, pEmitter);
  // The same ID twice on one bus: one entry, the second settings and name.
  ASSERT_EQ(VX_Success, SA::SetImageSource(1, At(1, 2, 3), "wall", 900, 2));
  ASSERT_EQ(VX_Success, SA::SetImageSource(1, At(4, 5, 6), "door", 900, 2));
  ASSERT_EQ(VX_Success, SA::SetImageSource(7, At(0, 9, 0), "sky", 900, VX_INVALID_GAME_OBJECT));
  Frame();
  const VxImageSourceCollection* pBus = BusSources(pEmitter, 900);
  ASSERT_NE(nullptr, pBus);
  ASSERT_EQ(1u, pBus->Length());
  EXPECT_EQ(1u, (*pBus)[0].uID);
  EXPECT_DOUBLE_EQ(5.0, (*pBus)[0].settings.params.position.Y);
  EXPECT_STREQ("door", (*pBus)[0].pszName);
  ASSERT_EQ(1u, CVxReflectInstanceCollection::GetGlobalCustomImageSources().Length());
  EXPECT_EQ(7u, CVxReflectInstanceCollection::GetGlobalCustomImageSources()[0].uID);

  // The ray building packages the bus's block: its own source (the global ones go to the buses
  // the voices send to), no path of the emitter's, for the listener; the bus is recorded.
  CVxVolumeRayComponent* pRays = Obj(2)->GetComponent<CVxVolumeRayComponent>();
  ASSERT_NE(nullptr, pRays);
  pRays->BuildCachedVolumeRays();
  const VxReflectGameData* pBlock = pEmitter->GetReflectInstances().Find(900)->GameData();
  ASSERT_NE(nullptr, pBlock);
  EXPECT_EQ(VxUInt64(1), pBlock->listenerID);
  ASSERT_EQ(1u, pBlock->uNumSources);
  EXPECT_EQ(1u, pBlock->sources[0].uID);
  EXPECT_DOUBLE_EQ(6.0, pBlock->sources[0].params.position.Z);
  ASSERT_NE(nullptr, pBlock->sources[0].name.pChars);
  EXPECT_EQ(0, std::strncmp("door", pBlock->sources[0].name.pChars, 4));
  EXPECT_TRUE(pEmitter->GetSpatialAudioComponent()->HasCustomImageSourceAuxSends());

  // Removed from the bus; the global one stays.
  ASSERT_EQ(VX_Success, SA::RemoveImageSource(1, 900, 2));
  Frame();
  EXPECT_EQ(0u, BusSources(pEmitter, 900)->Length());
  EXPECT_EQ(1u, CVxReflectInstanceCollection::GetGlobalCustomImageSources().Length());

  // A clear for every emitter empties the global sources and that bus on each emitter.
  ASSERT_EQ(VX_Success, SA::SetImageSource(2, At(1, 1, 1), "roof", 900, 2));
  ASSERT_EQ(VX_Success, SA::SetImageSource(3, At(1, 1, 1), "pit", 901, 2));
  Frame();
  ASSERT_EQ(1u, BusSources(pEmitter, 900)->Length());
  ASSERT_EQ(VX_Success, SA::ClearImageSources(900, VX_INVALID_GAME_OBJECT));
  Frame();
  EXPECT_EQ(0u, CVxReflectInstanceCollection::GetGlobalCustomImageSources().Length());
  EXPECT_EQ(0u, BusSources(pEmitter, 900)->Length());
  EXPECT_EQ(1u, BusSources(pEmitter, 901)->Length());  // another bus
  // Left set: spatial audio's end frees what the emitter and the global store keep (the memory
  // manager's leak check ends the test).
  ASSERT_EQ(VX_Success, SA::SetImageSource(8, At(2, 2, 2), "well", 0, VX_INVALID_GAME_OBJECT));
  Frame();
}
