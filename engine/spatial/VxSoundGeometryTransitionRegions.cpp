// Transition regions between the rooms of one reverb-zone hierarchy: the nearest zone boundary
// around a position, searched over the room instances of every scene.
#include <cfloat>
#include <cmath>

#include "spatial/VxQueryFilters.h"
#include "spatial/VxScene.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/rooms/VxAcousticRoom.h"

bool VxSoundGeometry::ComputeTransitionRegions(const VxVector64& in_position, bool in_bListener,
                                               VxAcousticRoom* const& in_pRoom, VxAcousticRoom*& out_pTransitionRoom,
                                               float& out_fRatio, Vec3d& out_closestPoint) const {
  double w = in_pRoom->GetMaxTransitionRegionWidth();
  if (in_bListener) {
    // A listener looks farther, by the size of its room.
    const VxExtent& e = in_pRoom->GetExtent();
    const float len = std::sqrt(e.halfWidth * e.halfWidth + e.halfHeight * e.halfHeight + e.halfDepth * e.halfDepth);
    if (std::isfinite(e.halfWidth) && std::isfinite(e.halfHeight) && std::isfinite(e.halfDepth) && std::isfinite(len))
      w += len;
  }
  const Vec3d pos(in_position.X, in_position.Y, in_position.Z);
  TBoundingBox<double> box;
  box.Update(pos - Vec3d(w, w, w));
  box.Update(pos + Vec3d(w, w, w));
  DistanceToRoomZone<NoFilter> zone(box);
  const VxRoomID hierarchy = in_pRoom->GetHierarchyID();
  for (VxScene* pScene = FirstScene(); pScene; pScene = pScene->pNextItem) pScene->DistanceToRoomZones(box, zone, hierarchy);

  float D = FLT_MAX, W = FLT_MAX;
  VxAcousticRoom* pBest = nullptr;
  const DistanceToRoomZone<NoFilter>::ResultArray& results = zone.GetResults();
  for (VxUInt32 i = 0; i < results.Length(); ++i) {
    const DistanceToRoomZone<NoFilter>::Results& r = results[i];
    VxAcousticRoom* pRoom = GetRoom(r.roomID);
    if (!pRoom || std::isnan(r.key)) continue;
    const float wR = pRoom->GetTransitionRegionWidth();
    // A zone of width 0 has no region: it is never taken, so no ratio divides 0 by 0.
    if (r.key < D && r.key <= wR * wR && wR > 0.0f) {
      pBest = pRoom;
      W = wR * wR;
      D = r.key;
      out_closestPoint = r.point;
    }
  }
  if (!pBest) return false;
  VxAcousticRoom* T = pBest == in_pRoom ? in_pRoom->GetParentRoom() : pBest;
  out_pTransitionRoom = T;
  if (!T) return false;
  out_fRatio = 0.5f * D / W + 0.5f;
  return true;
}
