#include "gameobjects/VxAttenuation.h"

#include <cmath>

#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {

constexpr VxUInt32 kPointSize = 12;  // f32 from, f32 to, u32 shape

// The volume slots: a curve any of them names holds gains, so it is linearised when stored.
constexpr VxUInt32 kVolumeSlots[] = {
    AttenuationCurveID_VolumeDry,         AttenuationCurveID_VolumeAuxGameDef,  AttenuationCurveID_VolumeAuxUserDef,
    AttenuationCurveID_ObstructionVolume, AttenuationCurveID_OcclusionVolume,   AttenuationCurveID_DiffractionVolume,
    AttenuationCurveID_TransmissionVolume};

constexpr VxReal32 kDegToHalfRad = 3.14159265358979323846f / 360.0f;

}  // namespace

CVxAttenuation* CVxAttenuation::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxAttenuation(in_uID)); }

CVxAttenuation::CVxAttenuation(VxUniqueID in_uID)
    : CVxIndexable(in_uID), m_fConeInsideHalfAngle(0.0f), m_fConeOutsideHalfAngle(0.0f), m_fConeOutsideVolume(0.0f),
      m_fConeLPF(0.0f), m_fConeHPF(0.0f), m_flags(0) {
  for (VxUInt8& s : m_curveToUse) s = VX_ATTENUATION_CURVE_NONE;
}

CVxAttenuation::~CVxAttenuation() { Term(); }

void CVxAttenuation::DestroyIndexable() {
  this->~CVxAttenuation();
  VxFree(VxMemID_Structure, this);
}

void CVxAttenuation::Term() {
  if (m_PBIList.Length() != 0) VX_ASSERT_MSG("m_PBIList.IsEmpty()");
  ClearRTPCs();
  m_rtpcCurves.Term();
  UnsetCurves();
  m_PBIList.Term();
}

void CVxAttenuation::UnsetCurves() {
  for (CVxConversionTable& c : m_curves) c.Unset();
}

void CVxAttenuation::SetCone(bool in_bEnabled, VxReal32 in_fInsideDeg, VxReal32 in_fOutsideDeg, VxReal32 in_fVolume,
                             VxReal32 in_fLPF, VxReal32 in_fHPF) {
  m_flags = (VxUInt8)(in_bEnabled ? (m_flags | kFlagConeEnabled) : (m_flags & ~kFlagConeEnabled));
  // Authored as full angles in degrees; the cone test compares half-angles in radians.
  m_fConeInsideHalfAngle = in_fInsideDeg * kDegToHalfRad;
  m_fConeOutsideHalfAngle = in_fOutsideDeg * kDegToHalfRad;
  m_fConeOutsideVolume = in_fVolume;
  m_fConeLPF = in_fLPF;
  m_fConeHPF = in_fHPF;
}

bool CVxAttenuation::IsNamedByVolumeSlot(VxUInt32 in_curve) const {
  for (VxUInt32 s : kVolumeSlots)
    if (m_curveToUse[s] == in_curve) return true;
  return false;
}

VXRESULT CVxAttenuation::SetCurve(VxUInt32 in_i, const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints,
                                  VxUInt8 in_eScaling) {
  const VXRESULT eRes = m_curves[in_i].Set(in_pPoints, in_uNumPoints, (VxCurveScaling)in_eScaling);
  // A curve that serves a volume slot and another slot is linearised once and serves both so.
  if (eRes == VX_Success && IsNamedByVolumeSlot(in_i) && !m_curves[in_i].Linearize())
    return VX::RefuseBankContent("Bank load: an attenuation's volume curve whose scaling cannot be linearized");
  return eRes;
}

VXRESULT CVxAttenuation::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // the ID, read by the bank manager already
  const bool bHeightSpread = c.Read<VxUInt8>() != 0;
  const bool bCone = c.Read<VxUInt8>() != 0;
  m_flags = (VxUInt8)(bHeightSpread ? kFlagHeightSpread : 0);
  VxReal32 cone[5] = {0, 0, 0, 0, 0};
  if (bCone)
    for (VxReal32& v : cone) v = c.Read<VxReal32>();
  SetCone(bCone, cone[0], cone[1], cone[2], cone[3], cone[4]);
  for (VxUInt8& s : m_curveToUse) s = c.Read<VxUInt8>();
  const VxUInt32 uNumCurves = c.Read<VxUInt8>();
  if (c.Failed()) return VX_BankReadError;
  if (uNumCurves == 0) {
    VX::RefuseBankContent("Bank load: an attenuation record with no curve");
    return VX_Fail;
  }
  // The set has room for one curve per slot, and a slot may only name a curve the record
  // carries: anything else would store or read past the tables.
  if (uNumCurves > AttenuationCurveID_MaxCount) return VX_BankReadError;
  for (VxUInt8 s : m_curveToUse)
    if (s != VX_ATTENUATION_CURVE_NONE && s != VX_ATTENUATION_CURVE_PROJECT && s >= uNumCurves) return VX_BankReadError;

  // Bank bytes are not aligned for the points: each curve is decoded into one buffer.
  VxArray<VxRTPCGraphPoint, const VxRTPCGraphPoint&> points;
  VXRESULT eRes = VX_Success;
  for (VxUInt32 i = 0; i < uNumCurves; ++i) {
    const VxUInt8 eScaling = c.Read<VxUInt8>();
    const VxUInt16 uNumPoints = c.Read<VxUInt16>();
    if (c.Failed() || !c.Expect(uNumPoints, kPointSize)) {
      points.Term();
      return VX_BankReadError;
    }
    if (!points.Resize(uNumPoints)) {
      eRes = VX_InsufficientMemory;
      c.Skip(uNumPoints * kPointSize);
      continue;  // this curve stays empty; the following ones are still read
    }
    for (VxUInt32 p = 0; p < uNumPoints; ++p) {
      points[p].From = c.Read<VxReal32>();
      points[p].To = c.Read<VxReal32>();
      points[p].Interp = c.Read<VxInt32>();
    }
    eRes = SetCurve(i, uNumPoints ? points.Data() : nullptr, uNumPoints, eScaling);
    if (eRes == VX_PartialSuccess) VX_ASSERT_MSG("eResult != VX_PartialSuccess");
  }
  points.Term();
  // The RTPC curves are read only when the last curve was stored.
  if (eRes == VX_Success) eRes = VX::RTPC::ReadRtpcCurves(c, *this);
  return eRes;
}

VXRESULT CVxAttenuation::SetAttenuationParams(const VxVexloAttenuation& in_params) {
  m_flags = (VxUInt8)(in_params.bIsHeightSpreadEnabled ? kFlagHeightSpread : 0);
  SetCone(in_params.bIsConeEnabled, in_params.fInsideAngle, in_params.fOutsideAngle, in_params.fOutsideVolume,
          in_params.LoPass, in_params.HiPass);
  for (VxUInt32 s = 0; s < AttenuationCurveID_MaxCount; ++s) m_curveToUse[s] = in_params.curveToUse[s];
  if (in_params.uNumCurves == 0) VX_ASSERT_MSG("in_rParams.uNumCurves");
  // As in banks: a slot may only name a curve the edit carries.
  const VxUInt32 uNumCurves = in_params.uNumCurves;
  if (uNumCurves > AttenuationCurveID_MaxCount || !in_params.paCurves) return VX_InvalidParameter;
  for (VxUInt8& s : m_curveToUse)
    if (s != VX_ATTENUATION_CURVE_NONE && s != VX_ATTENUATION_CURVE_PROJECT && s >= uNumCurves) s = VX_ATTENUATION_CURVE_NONE;

  UnsetCurves();
  VXRESULT eRes = uNumCurves ? VX_Success : VX_Fail;
  bool bOneStored = false;
  for (VxUInt32 j = 0; j < uNumCurves; ++j) {
    const VxVexloGraphCurve& curve = in_params.paCurves[j];
    eRes = SetCurve(j, curve.pArrayConversion, curve.ulConversionArraySize, curve.eScaling);
    if (eRes == VX_Success) bOneStored = true;
    else if (eRes != VX_PartialSuccess) break;
  }
  if (!bOneStored) return eRes;

  ClearRTPCs();
  for (VxUInt32 i = 0; i < in_params.uNumRTPCReg && in_params.paRTPCReg; ++i) {
    const VxVexloRTPCreg& r = in_params.paRTPCReg[i];
    if (r.m_FXID != VX_INVALID_UNIQUE_ID) VX_ASSERT_MSG("in_rParams.paRTPCReg[i].m_FXID == VX_INVALID_UNIQUE_ID");
    VxRtpcCurveParams params;
    params.syncID = r.RTPCID;
    params.syncType = r.rtpcType;
    params.accum = r.rtpcAccum;
    params.paramID = r.paramID;
    params.curveID = r.RTPCCurveID;
    params.scaling = r.eScaling;
    params.numPoints = r.ulConversionArraySize;
    eRes = AddRtpcCurve(params, r.pArrayConversion);
    if (eRes != VX_Success) break;
  }
  UpdatePBIs();
  return eRes;
}

const CVxConversionTable* CVxAttenuation::GetCurve(VxUInt32 in_slot) const {
  if (in_slot >= AttenuationCurveID_MaxCount) {
    VX_ASSERT_MSG("in_parameterIndex < AttenuationCurveID_MaxCount");
    return nullptr;
  }
  const VxUInt8 idx = m_curveToUse[in_slot];
  if (idx == VX_ATTENUATION_CURVE_PROJECT) {
    // Only slots with a project counterpart may ask for it; bank data can still say so for the
    // others, which then have no curve.
    if (in_slot >= AttenuationCurveID_ObstructionVolume) VX_ASSERT_MSG("!UsesProject(in_parameterIndex)");
    return nullptr;
  }
  if (idx >= AttenuationCurveID_MaxCount) return nullptr;
  const CVxConversionTable& c = m_curves[idx];
  return c.IsInitialized() ? &c : nullptr;
}

bool CVxAttenuation::UsesProject(VxUInt32 in_slot) const {
  if (in_slot >= AttenuationCurveID_MaxCount) {
    VX_ASSERT_MSG("in_parameterIndex < AttenuationCurveID_MaxCount");
    return false;
  }
  return m_curveToUse[in_slot] == VX_ATTENUATION_CURVE_PROJECT;
}

const CVxConversionTable* CVxAttenuation::GetEffectiveCurve(VxUInt32 in_slot) const {
  if (!UsesProject(in_slot)) return GetCurve(in_slot);
  if (in_slot < AttenuationCurveID_ObstructionVolume || !g_pEnvironmentMgr) return nullptr;
  // Slots 7 to 18 come in threes (volume, low-pass, high-pass): obstruction, occlusion, then
  // diffraction on the obstruction curves and transmission on the occlusion curves.
  const VxUInt32 k = in_slot - AttenuationCurveID_ObstructionVolume;
  const CVxEnvironmentsMgr::eCurveXType x = (k / 3) % 2 == 0 ? CVxEnvironmentsMgr::CurveObs : CVxEnvironmentsMgr::CurveOcc;
  const CVxEnvironmentsMgr::eCurveYType y = (CVxEnvironmentsMgr::eCurveYType)(k % 3);
  return g_pEnvironmentMgr->IsCurveEnabled(x, y) ? g_pEnvironmentMgr->GetCurve(x, y) : nullptr;
}

bool CVxAttenuation::GetMaxRadius(VxReal32& out_fRadius) const {
  const CVxConversionTable* pDry = GetCurve(AttenuationCurveID_VolumeDry);
  out_fRadius = pDry && pDry->Size() ? pDry->GetLastPoint().From : 0.0f;
  return pDry && pDry->Size();
}

VXRESULT CVxAttenuation::AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints) {
  VxRtpcCurve* pCurve = nullptr;
  const VXRESULT eRes = m_rtpcCurves.Add(VxRtpcCurve::OwnerType_Attenuation, ID(), in_params, in_pPoints, &pCurve);
  if (eRes == VX_PartialSuccess) return VX_Success;  // the same curve: nothing changed
  if (eRes != VX_Success) return eRes;
  for (VxUInt32 i = 0; i < m_PBIList.Length(); ++i) {
    m_PBIList[i]->AddAttenuationRtpcCurveRef(pCurve);
    m_PBIList[i]->UpdateAttenuationInfo();
  }
  return VX_Success;
}

void CVxAttenuation::RemoveRtpcCurve(VxUInt32 in_curveID) {
  VxRtpcCurve* pCurve = nullptr;
  if (!m_rtpcCurves.Remove(in_curveID, pCurve) || !pCurve) return;
  for (VxUInt32 i = 0; i < m_PBIList.Length(); ++i) {
    m_PBIList[i]->RemoveAttenuationRtpcCurveRef(pCurve);
    m_PBIList[i]->UpdateAttenuationInfo();
  }
  VxRtpcCurveArray::DestroyCurve(pCurve);
}

void CVxAttenuation::ClearRTPCs() {
  if (m_rtpcCurves.Length() == 0) return;
  for (VxUInt32 i = 0; i < m_PBIList.Length(); ++i)
    for (VxRtpcCurveArray::Iterator it = m_rtpcCurves.Begin(); it != m_rtpcCurves.End(); ++it)
      m_PBIList[i]->RemoveAttenuationRtpcCurveRef(*it);
  m_rtpcCurves.RemoveAll();
}

VXRESULT CVxAttenuation::AddPBI(IVxAttenuationUser* in_pCtx) {
  m_PBIList.Remove(in_pCtx);
  return m_PBIList.AddLast(in_pCtx) ? VX_Success : VX_Fail;
}

void CVxAttenuation::RemovePBI(IVxAttenuationUser* in_pCtx) { m_PBIList.Remove(in_pCtx); }

void CVxAttenuation::UpdatePBIs() {
  for (VxUInt32 i = 0; i < m_PBIList.Length(); ++i) m_PBIList[i]->UpdateAttenuationInfo();
}
