#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/VxCommonTypes.h"
#include "base/VxExternalSourceInfo.h"
#include "base/VxHash.h"
#include "base/VxOutputSettings.h"
#include "base/VxSpatialAudioTypes.h"
#include "comm/VxCommSettings.h"
#include "spatial/VxSpatialAudioInitSettings.h"
#include "stream/VxStreamTypes.h"

namespace {
const VxUInt64 kAllOnes = ~0ull;
const VxUInt64 kOutdoors = kAllOnes - 3;  // 2^64 - 4
}  // namespace

TEST(VxSpatialAudioID, ValidityAndUnsignedOrder) {
  const VxSpatialAudioID invalid;
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(kAllOnes, static_cast<VxUInt64>(invalid));
  EXPECT_TRUE(VxSpatialAudioID(0).IsValid());
  EXPECT_TRUE(VxSpatialAudioID(kAllOnes - 1).IsValid());

  // Values with the top bit set sort after small ones, and the invalid ID after all of them.
  std::vector<VxSpatialAudioID> ids = {invalid, VxSpatialAudioID(0x8000000000000000ull), VxSpatialAudioID(5),
                                       VxSpatialAudioID(kAllOnes - 1), VxSpatialAudioID(0)};
  std::sort(ids.begin(), ids.end());
  const VxUInt64 expected[] = {0, 5, 0x8000000000000000ull, kAllOnes - 1, kAllOnes};
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(expected[i], ids[i].id) << i;

  EXPECT_TRUE(VxSpatialAudioID(3) == VxSpatialAudioID(3));
  EXPECT_TRUE(VxSpatialAudioID(3) != VxSpatialAudioID(4));
  EXPECT_TRUE(VxSpatialAudioID(3) == 3u);
  EXPECT_TRUE(3 == VxSpatialAudioID(3));
  EXPECT_TRUE(VxSpatialAudioID(3) < 4);
  EXPECT_EQ(2u, VxHash(VxSpatialAudioID(0x100000002ull)));
  EXPECT_EQ(2u, VxHash(VxRoomID(0x100000002ull)));
}

TEST(VxRoomID, GameObjectConversions) {
  const VxRoomID invalid;
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(kOutdoors, invalid.AsGameObjectID());

  const VxRoomID fromOutdoors = VxRoomID::FromGameObjectID(kOutdoors);
  EXPECT_FALSE(fromOutdoors.IsValid());
  EXPECT_EQ(kAllOnes, fromOutdoors.id);
  EXPECT_EQ(kOutdoors, fromOutdoors.AsGameObjectID());

  for (VxUInt64 v : {VxUInt64(0), VxUInt64(42), kAllOnes - 1, kAllOnes - 4}) {
    const VxRoomID room = VxRoomID::FromGameObjectID(v);
    EXPECT_EQ(v, room.id);
    EXPECT_EQ(v, room.AsGameObjectID());
  }
}

TEST(VxRecords, SpatialAudioDefaults) {
  const VxTriangle tri;
  EXPECT_EQ(0xFFFF, tri.point0);
  EXPECT_EQ(0xFFFF, tri.point1);
  EXPECT_EQ(0xFFFF, tri.point2);
  EXPECT_EQ(0xFFFF, tri.surface);

  const VxVertex vtx;
  EXPECT_EQ(0.0f, vtx.X + vtx.Y + vtx.Z);

  const VxAcousticSurface surf;
  EXPECT_EQ(0u, surf.textureID);
  EXPECT_EQ(1.0f, surf.transmissionLoss);
  EXPECT_EQ(nullptr, surf.strName);

  const VxGeometryParams geo;
  EXPECT_EQ(nullptr, geo.Triangles);
  EXPECT_EQ(nullptr, geo.Vertices);
  EXPECT_EQ(nullptr, geo.Surfaces);
  EXPECT_EQ(0, geo.NumTriangles + geo.NumVertices + geo.NumSurfaces);
  EXPECT_FALSE(geo.bEnableDiffraction);
  EXPECT_FALSE(geo.bEnableDiffractionOnBoundaryEdges);

  const VxGeometryInstanceParams inst;
  EXPECT_EQ(0.0, inst.PositionAndOrientation.Position().X);
  EXPECT_EQ(1.0f, inst.PositionAndOrientation.OrientationFront().Z);
  EXPECT_EQ(1.0f, inst.PositionAndOrientation.OrientationTop().Y);
  EXPECT_EQ(1.0f, inst.Scale.X);
  EXPECT_EQ(1.0f, inst.Scale.Y);
  EXPECT_EQ(1.0f, inst.Scale.Z);
  EXPECT_FALSE(inst.GeometrySetID.IsValid());
  EXPECT_FALSE(inst.RoomID.IsValid());
  EXPECT_TRUE(inst.UseForReflectionAndDiffraction);

  const VxRoomParams room;
  EXPECT_EQ(1.0f, room.Front.Z);
  EXPECT_EQ(0.0f, room.Front.X + room.Front.Y);
  EXPECT_EQ(1.0f, room.Up.Y);
  EXPECT_EQ(0.0f, room.Up.X + room.Up.Z);
  EXPECT_EQ(0u, room.ReverbAuxBus);
  EXPECT_EQ(1.0f, room.ReverbLevel);
  EXPECT_EQ(1.0f, room.TransmissionLoss);
  EXPECT_EQ(0.0f, room.SelfSendLevel);
  EXPECT_FALSE(room.KeepRegistered);
  EXPECT_FALSE(room.GeometryInstanceID.IsValid());
  EXPECT_EQ(100u, room.RoomPriority);

  const VxPortalParams portal;
  EXPECT_EQ(0.0f, portal.Extent.halfWidth + portal.Extent.halfHeight + portal.Extent.halfDepth);
  EXPECT_FALSE(portal.bEnabled);
  EXPECT_FALSE(portal.FrontRoom.IsValid());
  EXPECT_FALSE(portal.BackRoom.IsValid());

  const VxSpatialAudioInitSettings sa;
  EXPECT_EQ(8u, sa.uMaxSoundPropagationDepth);
  EXPECT_EQ(0.25f, sa.fMovementThreshold);
  EXPECT_EQ(35u, sa.uNumberOfPrimaryRays);
  EXPECT_EQ(2u, sa.uMaxReflectionOrder);
  EXPECT_EQ(4u, sa.uMaxDiffractionOrder);
  EXPECT_EQ(3u, sa.uMaxEmitterRoomAuxSends);
  EXPECT_EQ(2u, sa.uDiffractionOnReflectionsOrder);
  EXPECT_EQ(1000.0f, sa.fMaxPathLength);
  EXPECT_EQ(0.0f, sa.fCPULimitPercentage);
  EXPECT_EQ(1u, sa.uLoadBalancingSpread);
  EXPECT_TRUE(sa.bEnableGeometricDiffractionAndTransmission);
  EXPECT_TRUE(sa.bCalcEmitterVirtualPosition);
}

TEST(VxRecords, VectorsAndTransforms) {
  const VxVector a{1.0f, 2.0f, 3.0f};
  const VxVector b{0.5f, -1.0f, 4.0f};
  const VxVector sum = a + b;
  EXPECT_EQ(1.5f, sum.X);
  EXPECT_EQ(1.0f, sum.Y);
  EXPECT_EQ(7.0f, sum.Z);
  const VxVector scaled = a * 2.0f;
  EXPECT_EQ(6.0f, scaled.Z);
  VxVector z = a;
  z.Zero();
  EXPECT_EQ(0.0f, z.X + z.Y + z.Z);

  const VxVector64 w = ConvertVxVectorToVxVector64(VxVector{0.1f, -2.0f, 1e30f});
  EXPECT_EQ(static_cast<double>(0.1f), w.X);
  EXPECT_EQ(1e30f, static_cast<float>(w.Z));
  const VxVector64 d = VxVector64{1.0, 2.0, 3.0} - VxVector64{0.5, 0.5, 0.5};
  EXPECT_EQ(2.5, d.Z);
  EXPECT_EQ(4.0, (d + VxVector64{0.5, 0.5, 0.5} + VxVector64{1, 1, 1}).Z);

  // The setters copy without normalising.
  VxWorldTransform t;
  t.Set(1.0, 2.0, 3.0, 0.0f, 0.0f, 2.0f, 0.0f, 3.0f, 0.0f);
  EXPECT_EQ(3.0, t.Position().Z);
  EXPECT_EQ(2.0f, t.OrientationFront().Z);
  EXPECT_EQ(3.0f, t.OrientationTop().Y);
  t.SetPosition(VxVector64{-1.0, -2.0, -3.0});
  t.SetOrientation(VxVector{1.0f, 0.0f, 0.0f}, VxVector{0.0f, 0.0f, 1.0f});
  EXPECT_EQ(-1.0, t.Position().X);
  EXPECT_EQ(1.0f, t.OrientationFront().X);
  EXPECT_EQ(1.0f, t.OrientationTop().Z);
  t.Set(VxVector64{7.0, 8.0, 9.0}, VxVector{0.0f, 1.0f, 0.0f}, VxVector{1.0f, 0.0f, 0.0f});
  EXPECT_EQ(8.0, t.Position().Y);
  EXPECT_EQ(1.0f, t.OrientationFront().Y);
  EXPECT_EQ(1.0f, t.OrientationTop().X);
}

TEST(VxRecords, OutputSettings) {
  const VxOutputSettings def;
  EXPECT_EQ(0u, def.audioDeviceShareset);
  EXPECT_EQ(0u, def.idDevice);
  EXPECT_EQ(VxPanningRule_Speakers, def.ePanningRule);
  EXPECT_EQ(0u, def.channelConfig.Serialize());

  const VxOutputSettings named("System", 3, VxChannelConfig::Standard(0x3), VxPanningRule_Headphones);
  EXPECT_EQ(0xE611314Au, named.audioDeviceShareset);
  EXPECT_EQ(3u, named.idDevice);
  EXPECT_EQ(VxPanningRule_Headphones, named.ePanningRule);
  EXPECT_EQ(0x3102u, named.channelConfig.Serialize());

  EXPECT_EQ(0xE611314Au, VxOutputSettings(L"SYSTEM").audioDeviceShareset);
  EXPECT_EQ(0u, VxOutputSettings(static_cast<const char*>(nullptr)).audioDeviceShareset);
  EXPECT_EQ(0u, VxOutputSettings(static_cast<const wchar_t*>(nullptr)).audioDeviceShareset);
}

TEST(VxRecords, CommAndExternalSourceDefaults) {
  const VxCommSettings comm;
  EXPECT_EQ(24024, comm.ports.uDiscoveryBroadcast);
  EXPECT_EQ(0, comm.ports.uCommand);
  EXPECT_EQ(0u, comm.eCommSystem);
  EXPECT_FALSE(comm.bInitSystemComms);
  EXPECT_EQ(0u, std::strlen(comm.szNetworkName));
  EXPECT_EQ(0u, std::strlen(comm.szServerUrl));
  EXPECT_EQ(64u, sizeof(comm.szNetworkName));
  EXPECT_EQ(128u, sizeof(comm.szServerUrl));

  const VxExternalSourceInfo ext;
  EXPECT_EQ(0u, ext.iExternalSrcCookie);
  EXPECT_EQ(0u, ext.idCodec);
  EXPECT_EQ(nullptr, ext.szFile);
  EXPECT_EQ(nullptr, ext.pInMemory);
  EXPECT_EQ(0u, ext.uiMemorySize);
  EXPECT_EQ(0u, ext.idFile);
}

TEST(VxRecords, StreamRecords) {
  const VxFileDesc desc;
  EXPECT_EQ(0, desc.iFileSize);
  EXPECT_EQ(0u, desc.uStartBlock);
  EXPECT_EQ(VxFileHandle(-1), desc.hFile);
  EXPECT_EQ(VX_INVALID_DEVICE_ID, desc.deviceID);

  const VxFileSystemFlags flags;
  EXPECT_EQ(0u, flags.uCompanyID + flags.uCodecID + flags.uCustomParamSize + flags.uReserved + flags.uDirectoryHash);
  EXPECT_EQ(nullptr, flags.pCustomParam);
  EXPECT_FALSE(flags.bIsLanguageSpecific);
  EXPECT_FALSE(flags.bIsAutomaticStream);
  EXPECT_EQ(0xFFFFFFFFu, flags.uCacheID);

  VxFileSystemFlags custom(VXCOMPANYID_CORVANE, VX_CODECID_PROFILERCAPTURE, 0, nullptr, true, 77);
  EXPECT_EQ(14u, custom.uCodecID);
  EXPECT_TRUE(custom.bIsLanguageSpecific);
  EXPECT_EQ(77u, custom.uCacheID);

  // Exactly one of a name and an ID makes a valid open request.
  EXPECT_FALSE(VxFileOpenData().IsValid());
  EXPECT_TRUE(VxFileOpenData("a.bnk", VX_OpenModeWriteOverwrite, &custom).IsValid());
  EXPECT_TRUE(VxFileOpenData(VxFileID(12), &custom).IsValid());
  EXPECT_TRUE(VxFileOpenData(VxFileID(0), VX_OpenModeRead, nullptr).IsValid());
  VxFileOpenData both("a.bnk");
  both.fileID = 12;
  EXPECT_FALSE(both.IsValid());
  EXPECT_EQ(VX_OpenModeRead, VxFileOpenData(VxFileID(3)).eOpenMode);

  EXPECT_TRUE(VX::IsBankCodecID(VX_CODECID_BANK));
  EXPECT_TRUE(VX::IsBankCodecID(VX_CODECID_BANK_EVENT));
  EXPECT_TRUE(VX::IsBankCodecID(VX_CODECID_BANK_BUS));
  EXPECT_FALSE(VX::IsBankCodecID(VX_CODECID_FILE_PACKAGE));

  // Wire layouts of the profiling records.
  EXPECT_EQ(140u, offsetof(VxStreamRecord, uFileSize));
  EXPECT_EQ(6u, offsetof(VxDeviceDesc, szDeviceName));
  EXPECT_EQ(40u, offsetof(VxDeviceDesc, uStringSize));
  EXPECT_EQ(40u, offsetof(VxStreamData, fEstimatedThroughput));
  EXPECT_EQ(44u, offsetof(VxStreamData, bActive));
}
