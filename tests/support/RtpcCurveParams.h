// The description of one curve as a bank or a live edit gives it, for tests that add curves to
// their owners directly.
#pragma once

#include "gamesync/VxRtpcCurve.h"

namespace vxtest {

inline VxRtpcCurveParams CurveParams(VxUInt32 in_syncID, VxUInt32 in_paramID, VxUInt32 in_curveID,
                                     VxUInt8 in_accum = VxRtpcAccum_Additive, VxUInt32 in_numPoints = 2) {
  VxRtpcCurveParams p;
  p.syncType = VxGameSyncType_GameParameter;
  p.syncID = in_syncID;
  p.accum = in_accum;
  p.paramID = in_paramID;
  p.curveID = in_curveID;
  p.numPoints = in_numPoints;
  return p;
}

}  // namespace vxtest
