/*
 * Keeps a two by three grid of curves with an enable flag beside each table. ReadEnvSettings walks
 * a bank chunk in grid order and hands its records to SetCurveEnabled and SetObsOccCurve.
 * IsCurveEnabled wants both the flag and stored points, and GetCurve expects that test to hold for
 * the curve it returns.
 */
#include "gamesync/VxEnvironmentsMgr.h"

#include "bank/VxBankCursor.h"
#include "base/VxArray.h"
#include "base/VxAssert.h"

VXRESULT CVxEnvironmentsMgr::Init() {
  for (int x = 0; x < MAX_CURVE_X_TYPES; ++x)
    for (int y = 0; y < MAX_CURVE_Y_TYPES; ++y) m_bCurveEnabled[x][y] = false;
  return VX_Success;
}

VXRESULT CVxEnvironmentsMgr::Term() {
  // The flags stay as they are; IsCurveEnabled still turns false because the emptied tables hold
  // no points.
  for (int x = 0; x < MAX_CURVE_X_TYPES; ++x)
    for (int y = 0; y < MAX_CURVE_Y_TYPES; ++y) m_ObsOccCurves[x][y].Unset();
  return VX_Success;
}

VXRESULT CVxEnvironmentsMgr::SetObsOccCurve(eCurveXType in_x, eCurveYType in_y, VxUInt32 in_uNumPoints,
                                            const VxRTPCGraphPoint* in_pPoints, VxCurveScaling in_eScaling) {
  VX_ASSERT(in_x < MAX_CURVE_X_TYPES);
  VX_ASSERT(in_y < MAX_CURVE_Y_TYPES);
  if (in_x >= MAX_CURVE_X_TYPES || in_y >= MAX_CURVE_Y_TYPES) return VX_InvalidParameter;
  CVxConversionTable& table = m_ObsOccCurves[in_x][in_y];
  const VXRESULT eRes = table.Set(in_pPoints, in_uNumPoints, in_eScaling);
  // Linearize rewrites the curve in place, so it runs once per stored curve. VX_PartialSuccess
  // means the table already holds these points with this scaling, and it is left as it stands.
  if (eRes == VX_Success && in_y == CurveVol && !table.Linearize())
    return VX::RefuseBankContent("Bank load: an obstruction or occlusion volume curve whose scaling cannot be linearized");
  return eRes == VX_PartialSuccess ? VX_Success : eRes;
}

void CVxEnvironmentsMgr::SetCurveEnabled(eCurveXType in_x, eCurveYType in_y, bool in_bEnabled) {
  VX_ASSERT(in_x < MAX_CURVE_X_TYPES && in_y < MAX_CURVE_Y_TYPES);
  if (in_x < MAX_CURVE_X_TYPES && in_y < MAX_CURVE_Y_TYPES) m_bCurveEnabled[in_x][in_y] = in_bEnabled;
}

bool CVxEnvironmentsMgr::IsCurveEnabled(eCurveXType in_x, eCurveYType in_y) const {
  if (in_x >= MAX_CURVE_X_TYPES || in_y >= MAX_CURVE_Y_TYPES) return false;
  return m_bCurveEnabled[in_x][in_y] && m_ObsOccCurves[in_x][in_y].IsInitialized();
}

CVxConversionTable* CVxEnvironmentsMgr::GetCurve(eCurveXType in_x, eCurveYType in_y) {
  VX_ASSERT(in_x < MAX_CURVE_X_TYPES && in_y < MAX_CURVE_Y_TYPES && IsCurveEnabled(in_x, in_y));
  // Without asserts a disabled curve is still returned; null stands for an index out of range.
  if (in_x >= MAX_CURVE_X_TYPES || in_y >= MAX_CURVE_Y_TYPES) return nullptr;
  return &m_ObsOccCurves[in_x][in_y];
}

VXRESULT CVxEnvironmentsMgr::ReadEnvSettings(VX::VxBankCursor& io_cursor) {
  if (io_cursor.Remaining() == 0 || io_cursor.Failed()) return VX::RefuseBankContent("Invalid ENVS chunk found in the Bank");
  VxArray<VxRTPCGraphPoint, const VxRTPCGraphPoint&> points;
  VXRESULT eRes = VX_Success;
  // A break in the body leaves the inner loop, and the eRes test then ends this one.
  for (int x = 0; x < MAX_CURVE_X_TYPES && eRes == VX_Success; ++x) {
    for (int y = 0; y < MAX_CURVE_Y_TYPES && eRes == VX_Success; ++y) {
      const VxUInt8 uEnabled = io_cursor.Read<VxUInt8>();
      if (io_cursor.Failed()) {
        eRes = VX_BankReadError;
        break;
      }
      SetCurveEnabled((eCurveXType)x, (eCurveYType)y, uEnabled != 0);
      const VxUInt8 uScaling = io_cursor.Read<VxUInt8>();
      const VxUInt16 uNum = io_cursor.Read<VxUInt16>();
      // The count is checked against the bytes left before the buffer is resized: 4 points need 4
      // * 12 = 48 bytes. A damaged count thus fails here instead of driving the allocation.
      if (io_cursor.Failed() || !io_cursor.Expect(uNum, sizeof(VxRTPCGraphPoint))) {
        eRes = VX_BankReadError;
        break;
      }
      if (!points.Resize(uNum)) {
        eRes = VX_InsufficientMemory;
        break;
      }
      for (VxUInt32 i = 0; i < uNum; ++i) {
        points[i].From = io_cursor.Read<VxReal32>();
        points[i].To = io_cursor.Read<VxReal32>();
        points[i].Interp = io_cursor.Read<VxInt32>();
      }
      // A count of 0 passes null, and the curve then counts as disabled whatever its flag says.
      SetObsOccCurve((eCurveXType)x, (eCurveYType)y, uNum, uNum ? points.Data() : nullptr, (VxCurveScaling)uScaling);
    }
  }
  points.Term();
  return eRes;
}
