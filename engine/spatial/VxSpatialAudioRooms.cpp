#include "spatial/VxSpatialAudioRooms.h"

#include "base/VxAssert.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

namespace {

Vec3d ToVec3d(const VxVector64& in_v) { return Vec3d(in_v.X, in_v.Y, in_v.Z); }

// Whether the position is inside the transition of that portal, with the rooms on each side and
// the weight of room A (the portal may change room A to the room of the side the position is on).
bool GetPortalTransitionRoom(const VxAcousticPortal& in_portal, const VxVector64& in_position,
                             VxAcousticRoom*& io_pRoomA, VxAcousticRoom*& out_pRoomB, VxReal32& out_fRatio) {
  float fDistance = 0.0f;
  return in_portal.GetTransitionRoom(ToVec3d(in_position), io_pRoomA, out_pRoomB, out_fRatio, fDistance);
}

// The enabled portal of the room whose transition holds the position (the nearest when several
// do), with its rooms and ratio; the invalid ID when none does.
VxSpatialAudioID GetRoomTransitionRoom(const VxAcousticRoom& in_room, const VxVector64& in_position,
                                       VxAcousticRoom*& io_pRoomA, VxAcousticRoom*& io_pRoomB, VxReal32& io_fRatio) {
  VxSpatialAudioID found;
  float fBest = 0.0f;
  const Vec3d p = ToVec3d(in_position);
  for (VxUInt32 i = 0; i < in_room.NumLinks(); ++i) {
    const VxAcousticPortal* pPortal = static_cast<const VxAcousticPortal*>(in_room.Link(i));
    if (!pPortal->IsEnabled()) continue;
    VxAcousticRoom* pRoomA = io_pRoomA;
    VxAcousticRoom* pRoomB = nullptr;
    float fRatio = 1.0f, fDistance = 0.0f;
    if (!pPortal->GetTransitionRoom(p, pRoomA, pRoomB, fRatio, fDistance)) continue;
    if (found.IsValid() && !(fDistance < fBest)) continue;
    found = pPortal->GetID();
    fBest = fDistance;
    io_pRoomA = pRoomA;
    io_pRoomB = pRoomB;
    io_fRatio = fRatio;
  }
  return found;
}

}  // namespace

void SetRoomsHelper(CVxSpatialAudioComponent& io_component, const VxAcousticRoom* in_pRoomA,
                    const VxAcousticRoom* in_pRoomB, VxReal32 in_fRatio, VxSpatialAudioID in_portal,
                    const VxVector64& in_offset) {
  VX_ASSERT(in_pRoomA);
  if (!in_pRoomA) return;
  const VxReal32 fRoomTL = in_pRoomA->GetTransmissionLoss();
  const VxReal32 fRoomHierTL = in_pRoomA->GetHierarchyTransmissionLoss();
  const VxRoomID roomB = in_pRoomB ? in_pRoomB->GetID() : in_pRoomA->GetID();
  const VxReal32 fTransTL = in_pRoomB ? in_pRoomB->GetTransmissionLoss() : fRoomTL;
  const VxReal32 fTransHierTL = in_pRoomB ? in_pRoomB->GetHierarchyTransmissionLoss() : fRoomTL;
  io_component.SetRooms(in_pRoomA->GetID(), roomB, in_fRatio, in_portal, fRoomTL, fTransTL, fRoomHierTL, fTransHierTL,
                        in_pRoomA->GetHierarchyID().id, in_offset);
}

void UpdateComponentPortals(const VxSoundGeometry& in_geometry, CVxSpatialAudioComponent& io_component,
                            const VxVector64& in_position, VxAcousticRoom*& io_pRoomA, VxAcousticRoom*& io_pRoomB,
                            VxReal32& io_fRatio) {
  VxSoundGeometry::RoomSet containing;
  io_pRoomA = in_geometry.GetRoom(in_position, containing);
  VxRoomIDSet& rooms = io_component.GetContainingRooms();
  rooms.RemoveAll();
  for (VxUInt32 i = 0; i < containing.Length(); ++i) rooms.Set(containing[i]);  // a failed insertion is skipped
  containing.Term();

  if (io_component.IsRoomAssigned()) io_pRoomA = in_geometry.GetRoom(io_component.GetAssignedRoom());
  if (!io_pRoomA) io_pRoomA = in_geometry.GetRoom(VxRoomID());
  io_pRoomB = nullptr;
  io_fRatio = 1.0f;
  const VxVector64 zero{0.0, 0.0, 0.0};

  const VxSpatialAudioID portalID = io_component.GetPortal();
  const VxAcousticPortal* pPortal = portalID.IsValid() ? in_geometry.GetPortal(portalID) : nullptr;
  // Inside the transition of last frame's portal, that portal's rooms win over the room found.
  const VxRoomID roomAID = io_pRoomA ? io_pRoomA->GetID() : VxRoomID();
  if (pPortal && pPortal->IsEnabled() && roomAID != pPortal->GetFrontRoomID() && roomAID != pPortal->GetBackRoomID() &&
      GetPortalTransitionRoom(*pPortal, in_position, io_pRoomA, io_pRoomB, io_fRatio) && io_pRoomA) {
    SetRoomsHelper(io_component, io_pRoomA, io_pRoomB, io_fRatio, portalID, zero);
    return;
  }
  if (io_pRoomA) {
    const VxSpatialAudioID portal = GetRoomTransitionRoom(*io_pRoomA, in_position, io_pRoomA, io_pRoomB, io_fRatio);
    SetRoomsHelper(io_component, io_pRoomA, io_pRoomB, io_fRatio, portal, zero);
    return;
  }
  // Outside every room and no outdoors room.
  io_component.SetRooms(VxRoomID(), VxRoomID(), 1.0f, VxSpatialAudioID(), 1.0f, 1.0f, 1.0f, 1.0f, ~0ULL, zero);
}

void UpdateComponentTransitionRegions(const VxSoundGeometry& in_geometry, CVxSpatialAudioComponent& io_component,
                                      const VxVector64& in_position, VxAcousticRoom* in_pRoomA,
                                      VxAcousticRoom*& io_pRoomB, VxReal32& io_fRatio) {
  if (!in_pRoomA) return;
  VxAcousticRoom* pRoomB = io_pRoomB;
  VxReal32 fRatio = io_fRatio;
  Vec3d closest(0.0, 0.0, 0.0);
  // A listener searches farther than an emitter, by the size of its room.
  const CVxGameObject* pOwner = io_component.GetOwner();
  const bool bListener = pOwner && pOwner->HasComponent<CVxSpatialAudioListener>();
  // A portal's transition found by the portal stage wins over a room's transition region.
  if (in_geometry.ComputeTransitionRegions(in_position, bListener, in_pRoomA, pRoomB, fRatio, closest) &&
      !io_component.GetPortal().IsValid()) {
    io_pRoomB = pRoomB;
    io_fRatio = fRatio;
  }
  const VxVector64 offset{closest.x, closest.y, closest.z};
  SetRoomsHelper(io_component, in_pRoomA, io_pRoomB, io_fRatio, io_component.GetPortal(), offset);
}

void UpdateComponentRooms(const VxSoundGeometry& in_geometry, CVxSpatialAudioComponent& io_component,
                          const VxVector64& in_position, VxAcousticRoom*& out_pRoomA, VxAcousticRoom*& out_pRoomB) {
  VxReal32 fRatio = 1.0f;
  UpdateComponentPortals(in_geometry, io_component, in_position, out_pRoomA, out_pRoomB, fRatio);
  UpdateComponentTransitionRegions(in_geometry, io_component, in_position, out_pRoomA, out_pRoomB, fRatio);
}
