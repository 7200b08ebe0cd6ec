// One way for the owners of a curve list (layers, modulators) to take a whole new list from a
// live edit: every curve removed through the owner, then each new one added through it, its
// points following the previous curve's in the points given.
#pragma once

#include "base/VxAssert.h"
#include "gamesync/VxRtpcCurve.h"

// A list whose curves claim more points than given changes nothing (asserts).
template <class OWNER>
void VxReplaceRtpcCurves(OWNER& io_owner, const VxRtpcCurveArray& in_current, const VxRtpcCurveParams* in_pCurves,
                         VxUInt32 in_uNumCurves, const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints) {
  if (in_uNumCurves && !in_pCurves) return;
  VxUInt64 uTotal = 0;
  for (VxUInt32 k = 0; k < in_uNumCurves; ++k) uTotal += in_pCurves[k].numPoints;
  if (uTotal > in_uNumPoints || (uTotal && !in_pPoints)) {
    VX_ASSERT_MSG("numPoints <= in_numPoints");
    return;
  }
  for (VxUInt32 uLen = in_current.Length(); uLen; uLen = in_current.Length()) {
    io_owner.RemoveRtpcCurve(in_current[uLen - 1]->curveID);
    if (in_current.Length() == uLen) break;  // nothing went: never spin
  }
  VxUInt32 p = 0;
  for (VxUInt32 k = 0; k < in_uNumCurves; ++k) {
    io_owner.AddRtpcCurve(in_pCurves[k], in_pCurves[k].numPoints ? in_pPoints + p : nullptr);
    p += in_pCurves[k].numPoints;
  }
}
