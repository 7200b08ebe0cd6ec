// VxPortalSpreadLanes: four portals' openings side by side, one lane each, as the spherical
// spread of the room sends reads them (VxAcousticPortal::GetSphericalSpreadRatios): laid out
// once while the room graph stands, read by every emitter of the room.
#pragma once

#include "base/VxTypes.h"

class VxAcousticPortal;

// The opening's centre (double, as the portal holds it), its axes and half sizes, the portal's
// axis and the radius of the disc of the opening's area. A lane never set repeats lane 0
// (RepeatFirst).
struct VxPortalSpreadLanes {
  double cx[4], cy[4], cz[4];
  float rx[4], ry[4], rz[4], ux[4], uy[4], uz[4], hw[4], hh[4], fx[4], fy[4], fz[4], rd[4];
  void Set(VxUInt32 in_uLane, const VxAcousticPortal& in_portal);
  void RepeatFirst(VxUInt32 in_uFrom);  // lanes in_uFrom..3 copy lane 0
};
