// RTPC curves: one conversion table bound to one game sync and one parameter of its owner; the
// owner's sorted array of curves; references to curves sorted by game sync; and the bank reader
// of the curve list that closes the records of hierarchy objects, attenuations, effects, layers
// and modulators.
//
// Adding curves allocates (categories 2 and 0); conversion writes the curve's two-entry cache.
// Under the engine's global lock (audio thread or bank thread).
#pragma once

#include "bank/VxBankCursor.h"
#include "base/VxArray.h"
#include "gamesync/VxConversionTable.h"

// How the curves of one parameter combine.
enum VxRtpcAccum : VxUInt8 {
  VxRtpcAccum_None = 0,
  VxRtpcAccum_Exclusive = 1,
  VxRtpcAccum_Additive = 2,
  VxRtpcAccum_Multiply = 3,
  VxRtpcAccum_Boolean = 4,
  VxRtpcAccum_Maximum = 5
};

// The description of one curve as banks and live editing give it.
struct VxRtpcCurveParams {
  VxUInt8 syncType = VxGameSyncType_GameParameter;
  VxUInt8 accum = VxRtpcAccum_None;
  VxUInt8 scaling = VxCurveScaling_None;
  VxUInt32 syncID = 0;
  VxUInt32 paramID = 0;
  VxUInt32 curveID = 0;
  VxUInt32 numPoints = 0;
};

class VxRtpcCurve {
 public:
  enum OwnerType : VxUInt32 {
    OwnerType_ParameterNode = 0,
    OwnerType_Attenuation = 1,
    OwnerType_Layer = 2,
    OwnerType_Fx = 3,
    OwnerType_Modulator = 4
  };

  VxRtpcCurve();
  ~VxRtpcCurve() { conversionTable.Unset(); }
  VxRtpcCurve(const VxRtpcCurve&) = delete;
  VxRtpcCurve& operator=(const VxRtpcCurve&) = delete;

  void ResetProperties();
  void ResetCache();
  void InitCache();
  VXRESULT SetConversionTable(const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints, VxCurveScaling in_eScaling);
  bool Equal(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints) const;
  VXRESULT CloneFrom(const VxRtpcCurve& in_src);
  // Through the cache of the last two inputs (exact comparison).
  VxReal32 Convert(VxReal32 in_x) const;
  void GetLine(VxReal32& out_fSlope, VxReal32& out_fOffset) const { conversionTable.GetLine(out_fSlope, out_fOffset); }
  VxGameSyncID GetGameSyncID() const { return VxGameSyncID((VxGameSyncType)syncType, syncID); }
  const CVxConversionTable& GetConversionTable() const { return conversionTable; }

  VxUInt32 syncID;
  VxUInt32 curveID;
  VxUInt32 paramID;
  VxUInt8 accum;
  VxUInt8 syncType;
  VxUInt32 ownerType;
  mutable VxUInt8 cacheNext;
  CVxConversionTable conversionTable;
  mutable VxReal32 cacheIn[2];
  mutable VxReal32 cacheOut[2];
  VxUInt32 ownerID;
};

// The curves of one owner, sorted by parameter, then curve ID; owns them.
class VxRtpcCurveArray {
 public:
  typedef VxArray<VxRtpcCurve*, VxRtpcCurve*> Curves;
  typedef Curves::Iterator Iterator;

  ~VxRtpcCurveArray() { Term(); }

  // VX_Success, VX_PartialSuccess (the same curve is already there; out untouched),
  // VX_InsufficientMemory, or the table's failure (the curve is then removed). Allocates.
  VXRESULT Add(VxRtpcCurve::OwnerType in_eOwner, VxUInt32 in_ownerID, const VxRtpcCurveParams& in_params,
               const VxRTPCGraphPoint* in_pPoints, VxRtpcCurve** out_ppCurve = nullptr);
  VXRESULT Add(const VxRtpcCurve& in_curve);
  VxRtpcCurve* FindOrSetCurve(VxUInt32 in_curveID, VxUInt32 in_paramID, bool& out_bIsNew);
  Iterator FindByID(VxUInt32 in_curveID) const;
  // The first curve whose parameter is not below in_paramID, or End.
  Iterator FindByParamID(VxUInt32 in_paramID) const;
  bool Remove(VxUInt32 in_curveID);
  bool Remove(VxUInt32 in_curveID, VxRtpcCurve*& out_pCurve);
  void RemoveAll();
  void Term();
  VXRESULT Reserve(VxUInt32 in_uCount) { return m_curves.Reserve(in_uCount); }
  static VxRtpcCurve* CreateCurve();
  static void DestroyCurve(VxRtpcCurve* in_pCurve);

  Iterator Begin() const { return m_curves.Begin(); }
  Iterator End() const { return m_curves.End(); }
  VxUInt32 Length() const { return m_curves.Length(); }
  VxRtpcCurve* operator[](VxUInt32 i) const { return m_curves[i]; }

 private:
  VxUInt32 LowerBound(VxUInt32 in_paramID, VxUInt32 in_curveID) const;
  Curves m_curves;
};

namespace VX {
namespace RTPC {
// Reads the curve list of a record: a u16 count, then per curve its sync ID (u32), sync type (u8),
// accumulation (u8), parameter ID (variable size), curve ID (u32), scaling (u8), point count (u16)
// and the points (12 bytes each). Calls the owner's ReserveRtpcCurves(count) and
// AddRtpcCurve(params, points) per curve; their failure is returned at once. VX_BankReadError
// when the record ends early or a count lies beyond it. The points are decoded into a buffer of
// category 0 (bank data is unaligned), which this call allocates and frees.
template <class TOwner>
VXRESULT ReadRtpcCurves(VxBankCursor& io_cursor, TOwner& io_owner) {
  const VxUInt16 uCount = io_cursor.Read<VxUInt16>();
  if (io_cursor.Failed()) return VX_BankReadError;
  if (uCount == 0) return VX_Success;
  // Each curve takes at least 15 bytes: a count beyond the record is refused before reserving.
  if (!io_cursor.Expect(uCount, 15)) return VX_BankReadError;
  VXRESULT eRes = io_owner.ReserveRtpcCurves(uCount);
  if (eRes != VX_Success) return eRes;
  VxArray<VxRTPCGraphPoint, const VxRTPCGraphPoint&> points;
  for (VxUInt32 c = 0; c < uCount && eRes == VX_Success; ++c) {
    VxRtpcCurveParams params;
    params.syncID = io_cursor.Read<VxUInt32>();
    params.syncType = io_cursor.Read<VxUInt8>();
    params.accum = io_cursor.Read<VxUInt8>();
    params.paramID = io_cursor.ReadVariableSize();
    params.curveID = io_cursor.Read<VxUInt32>();
    params.scaling = io_cursor.Read<VxUInt8>();
    params.numPoints = io_cursor.Read<VxUInt16>();
    if (io_cursor.Failed() || !io_cursor.Expect(params.numPoints, sizeof(VxRTPCGraphPoint))) {
      eRes = VX_BankReadError;
      break;
    }
    if (!points.Resize(params.numPoints)) {
      eRes = VX_InsufficientMemory;
      break;
    }
    for (VxUInt32 i = 0; i < params.numPoints; ++i) {
      points[i].From = io_cursor.Read<VxReal32>();
      points[i].To = io_cursor.Read<VxReal32>();
      points[i].Interp = io_cursor.Read<VxInt32>();
    }
    eRes = io_owner.AddRtpcCurve(params, params.numPoints ? points.Data() : nullptr);
  }
  points.Term();
  return eRes;
}
}  // namespace RTPC
}  // namespace VX
