// The nearest point of a room's geometry: every triangle of the room's instance is offered to a
// nearest-point calculator (the calculator keeps the boundary ones); the nearest result wins.
// Read-only over the database. Included by VxSoundGeometry.h.
#pragma once

#include "spatial/rooms/VxRoomDistanceCalculators.h"

template <class CALCULATOR>
bool VxSoundGeometry::ComputeClosestPointToRoom(const VxVector64& in_position, const VxAcousticRoom* in_pRoom,
                                                typename CALCULATOR::Results& out_results) const {
  if (!in_pRoom) return false;
  const VxGeometryInstance* pInstance = GetGeometryInstance(in_pRoom->GetAssociatedGeometryInstanceID());
  if (!pInstance) return false;
  TBoundingBox<double> box;
  box.Update(Vec3d(in_position.X, in_position.Y, in_position.Z));
  CALCULATOR calc(box);
  calc.BeginGeometryInstance(pInstance);
  const VxGeometrySet* pSet = pInstance->GetGeometrySet();
  // Every triangle, in index order: the triangle tree is not used. Triangles the set skipped as
  // degenerate (no normal) bound nothing.
  for (VxUInt32 i = 0; pSet->collisionTris && i < pSet->numTris; ++i) {
    const VxImageSourceTriangle& tri = pSet->collisionTris[i];
    if (tri.normal.Dot(tri.normal) > 0.0f) calc.Add(&tri);
  }
  calc.EndGeometryInstance();
  calc.FinalCheck();
  if (calc.GetResults().IsEmpty()) return false;
  out_results = calc.GetResults()[0];
  VX_ASSERT(out_results.roomID == in_pRoom->GetID());
  return true;
}
