// CVxEnvironmentsMgr: the project's six obstruction and occlusion curves (volume, low-pass and
// high-pass for each), replaced by every environment-settings chunk a bank carries. Created at
// engine start-up; used under the global lock. Setting curves allocates (category 0).
#pragma once

#include "bank/VxBankCursor.h"
#include "base/VxResult.h"
#include "gamesync/VxConversionTable.h"

class CVxEnvironmentsMgr {
 public:
  enum eCurveXType { CurveObs = 0, CurveOcc = 1, MAX_CURVE_X_TYPES = 2 };
  enum eCurveYType { CurveVol = 0, CurveLPF = 1, CurveHPF = 2, MAX_CURVE_Y_TYPES = 3 };

  CVxEnvironmentsMgr() { Init(); }
  ~CVxEnvironmentsMgr() { Term(); }

  VXRESULT Init();
  VXRESULT Term();
  // Sets one curve; a volume curve is linearised so that it evaluates to linear gains.
  // VX_Success (also for the curve already stored), VX_InvalidParameter for no points (the curve
  // then counts as disabled), VX_InsufficientMemory.
  VXRESULT SetObsOccCurve(eCurveXType in_x, eCurveYType in_y, VxUInt32 in_uNumPoints, const VxRTPCGraphPoint* in_pPoints,
                          VxCurveScaling in_eScaling);
  void SetCurveEnabled(eCurveXType in_x, eCurveYType in_y, bool in_bEnabled);
  // The flag is set and the curve holds points.
  bool IsCurveEnabled(eCurveXType in_x, eCurveYType in_y) const;
  CVxConversionTable* GetCurve(eCurveXType in_x, eCurveYType in_y);

  // Reads the payload of an environment-settings chunk: six records (enabled u8, scaling u8,
  // point count u16, points) in the order obstruction volume, low-pass, high-pass, occlusion
  // volume, low-pass, high-pass. VX_BankReadError for an empty chunk, a record cut short or a
  // point count beyond the chunk (the curves before it are set). Allocates a point buffer.
  VXRESULT ReadEnvSettings(VX::VxBankCursor& io_cursor);

 private:
  bool m_bCurveEnabled[MAX_CURVE_X_TYPES][MAX_CURVE_Y_TYPES];
  CVxConversionTable m_ObsOccCurves[MAX_CURVE_X_TYPES][MAX_CURVE_Y_TYPES];
};
