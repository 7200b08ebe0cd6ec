/*
 * Keeps an owner's RTPC curves in an array of pointers sorted by parameter, and evaluates each
 * curve through a small cache in front of its conversion table. Both Add overloads go through
 * FindOrSetCurve, which places the curve under its key, then fill it and take it out again if the
 * table cannot be built. Lookup by curve ID is a linear scan, since the ID is only the second part
 * of the sort key; lookup by parameter bisects. Code that changes a table must refresh the cache
 * before the next Convert.
 */
#include "gamesync/VxRtpcCurve.h"

#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"

VxRtpcCurve::VxRtpcCurve() : cacheNext(0), cacheIn{0.f, 0.f}, cacheOut{0.f, 0.f}, ownerID(0) {
  ResetProperties();
  ResetCache();
}

void VxRtpcCurve::ResetProperties() {
  syncID = curveID = paramID = 0;
  accum = 0;
  syncType = VxGameSyncType_Invalid;
  ownerType = OwnerType_ParameterNode;
  ownerID = 0;
}

void VxRtpcCurve::ResetCache() {
  cacheNext = 0;
  cacheIn[0] = cacheIn[1] = 0.f;
  cacheOut[0] = cacheOut[1] = 0.f;
}

// Fills both entries with the first point, so no result of an earlier table can answer a later
// Convert. Without a table the cache stays as it was.
void VxRtpcCurve::InitCache() {
  if (!conversionTable.IsInitialized()) return;
  const VxReal32 x = conversionTable.GetFirstPoint().From;
  const VxReal32 y = conversionTable.Convert(x);
  cacheIn[0] = cacheIn[1] = x;
  cacheOut[0] = cacheOut[1] = y;
}

VXRESULT VxRtpcCurve::SetConversionTable(const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints,
                                         VxCurveScaling in_eScaling) {
  const VXRESULT eRes = conversionTable.Set(in_pPoints, in_uNumPoints, in_eScaling);
  InitCache();
  return eRes;
}

// The owner takes no part in the comparison. Point counts are compared first, so the loop stays
// within both arrays; null points match only a curve of zero points.
bool VxRtpcCurve::Equal(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints) const {
  if (syncID != in_params.syncID || curveID != in_params.curveID || paramID != in_params.paramID ||
      accum != in_params.accum || syncType != in_params.syncType || conversionTable.Scaling() != in_params.scaling ||
      conversionTable.Size() != in_params.numPoints)
    return false;
  for (VxUInt32 i = 0; i < in_params.numPoints; ++i)
    if (!in_pPoints || !(in_pPoints[i] == conversionTable.Point(i))) return false;
  return true;
}

// ownerID is not copied: a new curve keeps 0 until it is written elsewhere.
VXRESULT VxRtpcCurve::CloneFrom(const VxRtpcCurve& in_src) {
  syncID = in_src.syncID;
  curveID = in_src.curveID;
  paramID = in_src.paramID;
  accum = in_src.accum;
  syncType = in_src.syncType;
  ownerType = in_src.ownerType;
  const VXRESULT eRes = conversionTable.Clone(in_src.conversionTable);
  InitCache();
  return eRes;
}

VxReal32 VxRtpcCurve::Convert(VxReal32 in_x) const {
  if (in_x == cacheIn[0]) return cacheOut[0];
  if (in_x == cacheIn[1]) return cacheOut[1];
  const VxReal32 y = conversionTable.Convert(in_x);
  cacheIn[cacheNext] = in_x;
  cacheOut[cacheNext] = y;
  // The older entry is replaced, whatever was hit last: after new inputs 1, 2, then 1 again, input
  // 3 overwrites the entry of 1.
  cacheNext ^= 1;
  return y;
}

// ---- VxRtpcCurveArray -----------------------------------------------------------------------------

VxRtpcCurve* VxRtpcCurveArray::CreateCurve() { return VxNew(VxMemID_Structure, VxRtpcCurve()); }

void VxRtpcCurveArray::DestroyCurve(VxRtpcCurve* in_pCurve) { VxDelete(VxMemID_Structure, in_pCurve); }

// First index whose (paramID, curveID) is not below the key. With (1,5), (3,2), (3,9) and key
// (3,9): mid 1 is below, so lo = 2 and n = 1; mid 2 is not, so n = 0 and the result is 2.
VxUInt32 VxRtpcCurveArray::LowerBound(VxUInt32 in_paramID, VxUInt32 in_curveID) const {
  VxUInt32 lo = 0, n = m_curves.Length();
  while (n > 0) {
    const VxUInt32 half = n / 2, mid = lo + half;
    const VxRtpcCurve* c = m_curves[mid];
    if (c->paramID < in_paramID || (c->paramID == in_paramID && c->curveID < in_curveID)) {
      lo = mid + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return lo;
}

VxRtpcCurveArray::Iterator VxRtpcCurveArray::FindByID(VxUInt32 in_curveID) const {
  Iterator it = m_curves.Begin();
  for (; it != m_curves.End(); ++it)
    if ((*it)->curveID == in_curveID) break;
  return it;
}

VxRtpcCurveArray::Iterator VxRtpcCurveArray::FindByParamID(VxUInt32 in_paramID) const {
  Iterator it = m_curves.Begin();
  // Zero is the lowest curve ID, so this lands on the parameter's first curve, or on the next
  // higher parameter if it has none.
  it.pItem += LowerBound(in_paramID, 0);
  return it;
}

VxRtpcCurve* VxRtpcCurveArray::FindOrSetCurve(VxUInt32 in_curveID, VxUInt32 in_paramID, bool& out_bIsNew) {
  out_bIsNew = false;
  VxRtpcCurve* pCurve = nullptr;
  Iterator it = FindByID(in_curveID);
  if (it == m_curves.End()) {
    pCurve = CreateCurve();
    if (!pCurve) return nullptr;
    out_bIsNew = true;
  } else {
    pCurve = *it;
    m_curves.Erase(it);
  }
  // The position is computed after the erase. Moving a curve from parameter 1 to 4 among 1, 2, 5
  // gives index 1 in the remaining 2, 5; computed earlier it would be 2, behind 5.
  VxRtpcCurve** pSlot = m_curves.Insert(LowerBound(in_paramID, in_curveID));
  if (!pSlot) {
    // No array holds the curve now, so it is freed here, even one that existed before the call.
    DestroyCurve(pCurve);
    return nullptr;
  }
  *pSlot = pCurve;
  // The key is written now so that the array stays sorted whatever the caller does next.
  pCurve->paramID = in_paramID;
  pCurve->curveID = in_curveID;
  return pCurve;
}

VXRESULT VxRtpcCurveArray::Add(VxRtpcCurve::OwnerType in_eOwner, VxUInt32 in_ownerID, const VxRtpcCurveParams& in_params,
                               const VxRTPCGraphPoint* in_pPoints, VxRtpcCurve** out_ppCurve) {
  // An identical curve already stored changes nothing.
  Iterator itOld = FindByID(in_params.curveID);
  if (itOld != m_curves.End() && (*itOld)->Equal(in_params, in_pPoints)) return VX_PartialSuccess;
  bool bIsNew;
  VxRtpcCurve* pCurve = FindOrSetCurve(in_params.curveID, in_params.paramID, bIsNew);
  if (!pCurve) return VX_InsufficientMemory;
  pCurve->curveID = in_params.curveID;
  pCurve->syncID = in_params.syncID;
  pCurve->syncType = in_params.syncType;
  pCurve->accum = in_params.accum;
  pCurve->paramID = in_params.paramID;
  pCurve->ownerType = in_eOwner;
  pCurve->ownerID = in_ownerID;
  const VXRESULT eRes = pCurve->SetConversionTable(in_pPoints, in_params.numPoints, (VxCurveScaling)in_params.scaling);
  // The table's partial success becomes plain success, because from Add that code means an
  // identical curve was already stored.
  if (eRes == VX_Success || eRes == VX_PartialSuccess) {
    if (out_ppCurve) *out_ppCurve = pCurve;
    return VX_Success;
  }
  // A curve without points is content, not a fault: it is refused, and the record that carried it.
  if (eRes == VX_InvalidParameter) VX::RefuseBankContent("A curve with no points, refused");
  Remove(in_params.curveID);
  return eRes;
}

VXRESULT VxRtpcCurveArray::Add(const VxRtpcCurve& in_curve) {
  bool bIsNew;
  VxRtpcCurve* pCurve = FindOrSetCurve(in_curve.curveID, in_curve.paramID, bIsNew);
  if (!pCurve) return VX_InsufficientMemory;
  const VXRESULT eRes = pCurve->CloneFrom(in_curve);
  if (eRes != VX_Success) Remove(in_curve.curveID);
  return eRes;
}

bool VxRtpcCurveArray::Remove(VxUInt32 in_curveID) {
  VxRtpcCurve* pCurve = nullptr;
  if (!Remove(in_curveID, pCurve)) return false;
  DestroyCurve(pCurve);
  return true;
}

// Hands ownership to the caller, who must destroy the curve; out_pCurve is untouched when the ID
// is not found.
bool VxRtpcCurveArray::Remove(VxUInt32 in_curveID, VxRtpcCurve*& out_pCurve) {
  Iterator it = FindByID(in_curveID);
  if (it == m_curves.End()) return false;
  out_pCurve = *it;
  m_curves.Erase(it);
  return true;
}

void VxRtpcCurveArray::RemoveAll() {
  while (!m_curves.IsEmpty()) {
    VxRtpcCurve* pCurve = m_curves[0];
    // Sorted order need not survive here, since the loop runs until the array is empty.
    m_curves.EraseSwap(0);
    DestroyCurve(pCurve);
  }
}

void VxRtpcCurveArray::Term() {
  RemoveAll();
  m_curves.Term();
}
