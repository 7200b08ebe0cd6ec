// CVxEnvironmentsMgr: conversion tables of environmental effects (filled by banks).
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

// One point of a conversion curve.
struct VxRTPCGraphPoint {
  VxReal32 From;
  VxReal32 To;
  VxUInt32 Interp;  // VxCurveInterpolation
};

class CVxEnvironmentsMgr {
 public:
  enum eCurveXType { CurveObs = 0, CurveOcc = 1, MAX_CURVE_X_TYPES = 2 };
  enum eCurveYType { CurveVol = 0, CurveLPF = 1, CurveHPF = 2, MAX_CURVE_Y_TYPES = 3 };

  VXRESULT Init() { return VX_Success; }
  void Term() {}

  // The obstruction and occlusion curves the Init bank carries: which are enabled, and how many
  // points each has (the conversion itself comes with the environment processing).
  void SetCurveEnabled(eCurveXType in_x, eCurveYType in_y, bool in_bEnabled) {
    if (in_x < MAX_CURVE_X_TYPES && in_y < MAX_CURVE_Y_TYPES) m_bEnabled[in_x][in_y] = in_bEnabled;
  }
  bool IsCurveEnabled(eCurveXType in_x, eCurveYType in_y) const { return m_bEnabled[in_x][in_y]; }
  // The points are read, not kept. VX_InvalidParameter for a curve outside the table.
  VXRESULT SetObsOccCurve(eCurveXType in_x, eCurveYType in_y, VxUInt32 in_uNumPoints,
                          const VxRTPCGraphPoint* /*in_paPoints*/, VxUInt32 in_eScaling) {
    if (in_x >= MAX_CURVE_X_TYPES || in_y >= MAX_CURVE_Y_TYPES) return VX_InvalidParameter;
    m_uNumPoints[in_x][in_y] = in_uNumPoints;
    m_eScaling[in_x][in_y] = in_eScaling;
    return VX_Success;
  }
  VxUInt32 NumCurvePoints(eCurveXType in_x, eCurveYType in_y) const { return m_uNumPoints[in_x][in_y]; }

 private:
  bool m_bEnabled[MAX_CURVE_X_TYPES][MAX_CURVE_Y_TYPES] = {};
  VxUInt32 m_uNumPoints[MAX_CURVE_X_TYPES][MAX_CURVE_Y_TYPES] = {};
  VxUInt32 m_eScaling[MAX_CURVE_X_TYPES][MAX_CURVE_Y_TYPES] = {};
};
