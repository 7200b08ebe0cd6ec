// The diffraction paths a portal keeps for the side of an emitter's room: from the listener,
// through the room graph's chains that end at this portal, to the portal's position on the
// room's side. Audio thread only.
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

void VxAcousticPortal::BuildDiffractionPaths(const VxPropagationPathArray& in_paths, VxRoomID in_emitterRoom,
                                             CVxSpatialAudioListener* in_pListener, const Vec3d& in_pos,
                                             const VxSoundGeometry* in_pGeom) {
  VxAcousticRoom* a = nullptr;
  VxAcousticRoom* b = nullptr;
  GetRooms(a, b);
  if (!a || a->GetID() != in_emitterRoom) {
    VxAcousticRoom* t = a;
    a = b;
    b = t;
  }
  VX_ASSERT(a && a->GetID() == in_emitterRoom);
  if (!a || !in_pListener) return;
  if (!b) {
    ClearDiffractionPaths(a);
    return;
  }
  const Vec3d position = AdjacentRoomPortalPosition(b->GetID(), in_pos);
  VxWorldTransform transform;
  transform.Set(VxVector64{position.x, position.y, position.z}, VxVector{a->GetFront().x, a->GetFront().y, a->GetFront().z},
                VxVector{a->GetUp().x, a->GetUp().y, a->GetUp().z});
  CVxDiffractionPaths& dp = GetDiffractionPaths(a);
  dp.Reset();
  dp.SetMaxAttenuationDistance(in_pListener->GetVisibilityRadius());
  const CVxSpatialAudioComponent* pCmpt = in_pListener->GetSpatialAudioComponent();
  const VxRoomID listenerHierarchy = pCmpt ? VxRoomID(pCmpt->GetRoomHierarchy()) : VxRoomID();
  const VxVector64 probe = in_pListener->GetDistanceProbe();
  in_paths.BuildPortalDiffractionPaths(in_pos, Vec3d(probe.X, probe.Y, probe.Z), in_pListener->GetPathsToPortals(),
                                       listenerHierarchy, transform, GetID(), a->GetHierarchyID(), dp, in_pGeom);
}
