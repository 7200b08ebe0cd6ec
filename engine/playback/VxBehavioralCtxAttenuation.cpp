// The attenuation half of CVxBehavioralCtx: the share set a context holds, its cone values and
// RTPC curves, the curves the ray kernels read, and the volume rays and 3D filtering of a frame.
// Audio thread; no lock.
#include "playback/VxBehavioralCtx.h"

#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxListener.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

// Keeps a context's share set in step with its cone values and RTPC curve registrations, and gives
// the ray kernels their curves. Setup goes through UpdateAttenuation, which fills the cone fields
// of m_posParams and the list m_attenuationRtpcCurves. In a frame, _ComputeVolumeRays has the rays
// built into m_Rays and passes them to the listener kernel with the curves; ComputeFiltering3D
// then works on the same m_Rays, so it depends on rays having been built first. Without an active
// share set, both passes fall back on the project's obstruction and occlusion curves.
VxUniqueID CVxBehavioralCtx::GetAttenuationID() const {
  const CVxAttenuation* pAtt = _GetActiveAttenuation();
  return pAtt ? pAtt->ID() : 0;
}

const CVxConversionTable* CVxBehavioralCtx::ActiveAttenuationCurve(VxUInt32 in_uSlot) const {
  const CVxAttenuation* pAtt = _GetActiveAttenuation();
  return pAtt ? pAtt->GetEffectiveCurve(in_uSlot) : nullptr;
}

VXRESULT CVxBehavioralCtx::UpdateAttenuation(CVxAttenuation* in_pAttenuation) {
  // Named but not loaded: the context goes on without it and asks the index again later.
  if (!in_pAttenuation) return m_posParams.attenuationID != 0 ? VX_Fail : VX_Success;
  // The share set's static values go in first, because the registration below overwrites those
  // that have RTPC curves.
  m_posParams.fConeOutsideVolume = in_pAttenuation->GetConeOutsideVolume();
  m_posParams.fConeLPF = in_pAttenuation->GetConeLPF();
  m_posParams.fConeHPF = in_pAttenuation->GetConeHPF();
  // The old registrations must go, list included: RegisterToAttenuationRtpcCurves asserts that the
  // list is empty before it fills it.
  UnregisterFromAttenuationRtpcCurves(true);
  RegisterToAttenuationRtpcCurves(in_pAttenuation);
  in_pAttenuation->AddPBI(this);
  return VX_Success;
}

void CVxBehavioralCtx::RegisterToAttenuationRtpcCurves(CVxAttenuation* in_pAttenuation) {
  if (m_bPlayDirectly) return;
  // A null share set means "register again what the list still holds", the counterpart of
  // UnregisterFromAttenuationRtpcCurves(false).
  if (!in_pAttenuation) {
    for (VxUInt32 i = 0; i < m_attenuationRtpcCurves.Length(); ++i) AddRtpcCurveRef(m_attenuationRtpcCurves[i]);
    return;
  }
  VX_ASSERT(m_attenuationRtpcCurves.Length() == 0);
  const VxRtpcCurveArray& curves = in_pAttenuation->GetRtpcCurves();
  // The curves are sorted by property: one walk meets the cone's three in order. A cone value
  // with curves is their sum for this context, no longer the set's own value.
  VxRtpcCurveArray::Iterator it = curves.Begin();
  VxReal32* const aValues[] = {&m_posParams.fConeOutsideVolume, &m_posParams.fConeLPF, &m_posParams.fConeHPF};
  for (VxUInt32 k = 0; k < 3; ++k) {
    // Properties 45, 46 and 47 follow the order of aValues, so k = 1 compares with 46 and writes
    // fConeLPF. PositioningChangeNotification handles the same three numbers when a value changes
    // later.
    const VxUInt32 prop = 45 + k;
    // Zeroed once per property, before its first curve: two curves giving -6 and -3 leave -9,
    // whatever the share set's own value was. A property without curves keeps that value.
    if (it != curves.End() && ((*it)->paramID & 0xFF) == prop) *aValues[k] = 0.0f;
    while (it != curves.End() && ((*it)->paramID & 0xFF) == prop) {
      if (g_pGameSyncMgr) *aValues[k] += g_pGameSyncMgr->GetRtpcCurveValue(*it, GetRTPCKey());
      // The iterator stays on this curve after the break, so the following properties find no
      // match either.
      if (!m_attenuationRtpcCurves.AddCurveRef(*it)) break;  // out of memory: the rest stay static
      AddRtpcCurveRef(*it);
      ++it;
    }
  }
}

void CVxBehavioralCtx::UnregisterFromAttenuationRtpcCurves(bool in_bClear) {
  // With in_bClear false the list survives, so the same curves can be registered again later
  // without the share set.
  for (VxUInt32 i = 0; i < m_attenuationRtpcCurves.Length(); ++i) RemoveRtpcCurveRef(m_attenuationRtpcCurves[i]);
  if (in_bClear) m_attenuationRtpcCurves.RemoveAll();
}

VXRESULT CVxBehavioralCtx::RefreshAttenuationInfo() {
  VX_ASSERT(!m_bPlayDirectly);
  // Must come before the lookup: it reads the attenuation ID from the node, and GetRawAttenuation
  // finds the share set by that ID.
  Get3DParams();
  CVxAttenuation* pAtt = m_posParams.GetRawAttenuation();
  // 3D paths are not followed yet: a positioning read again has nothing more to set up.
  m_b3DParamsDirty = false;
  SpatialAudioParamsUpdated();
  return UpdateAttenuation(pAtt);
}

void CVxBehavioralCtx::AddAttenuationRtpcCurveRef(const VxRtpcCurve* in_pCurve) { AddRtpcCurveRef(in_pCurve); }

void CVxBehavioralCtx::RemoveAttenuationRtpcCurveRef(const VxRtpcCurve* in_pCurve) {
  RemoveRtpcCurveRef(in_pCurve);
  bool bLast = false;
  // The context's own list is updated along with the registration; whether this was the last
  // reference makes no difference here.
  m_attenuationRtpcCurves.RemoveCurveRef(in_pCurve, bLast);
}

namespace {
// A project obstruction or occlusion curve when it is enabled.
const CVxConversionTable* ProjectCurve(CVxEnvironmentsMgr::eCurveXType in_x, CVxEnvironmentsMgr::eCurveYType in_y) {
  if (!g_pEnvironmentMgr || !g_pEnvironmentMgr->IsCurveEnabled(in_x, in_y)) return nullptr;
  const CVxConversionTable* p = g_pEnvironmentMgr->GetCurve(in_x, in_y);
  // A curve without data counts as absent, so callers have only null to test for.
  return p && p->IsInitialized() ? p : nullptr;
}
}  // namespace

void CVxBehavioralCtx::GetVolumeRayCurves(CVxListener::VolumeRayCurves& out_curves) {
  // Starts from defaults, so whatever the early returns below leave out is not carried over from
  // the caller.
  out_curves = CVxListener::VolumeRayCurves();
  const bool bReflect = IsReflectBus();
  if (const CVxAttenuation* pAtt = GetActiveAttenuation()) {
    out_curves.bHasAttenuation = true;
    out_curves.pDry = pAtt->GetCurve(AttenuationCurveID_VolumeDry);
    out_curves.pGameDefAux = pAtt->GetCurve(AttenuationCurveID_VolumeAuxGameDef);
    out_curves.pUserDefAux = pAtt->GetCurve(AttenuationCurveID_VolumeAuxUserDef);
    // A reflect bus gets no obstruction, occlusion, diffraction or transmission curve, with or
    // without a share set. Distance curves and the cone still apply to it.
    if (!bReflect) {
      out_curves.pObstruction = pAtt->GetEffectiveCurve(AttenuationCurveID_ObstructionVolume);
      out_curves.pOcclusion = pAtt->GetEffectiveCurve(AttenuationCurveID_OcclusionVolume);
      out_curves.pDiffraction = pAtt->GetEffectiveCurve(AttenuationCurveID_DiffractionVolume);
      out_curves.pTransmission = pAtt->GetEffectiveCurve(AttenuationCurveID_TransmissionVolume);
    }
    out_curves.bConeEnabled = pAtt->IsConeEnabled();
    out_curves.fConeInner = pAtt->GetConeInsideAngle();
    out_curves.fConeOuter = pAtt->GetConeOutsideAngle();
    // Asked of the context and not of the share set, since RTPC curves can make the cone values
    // differ from one context to the next.
    out_curves.fConeOutsideVolumeDB = GetOutsideConeVolume();
    return;
  }
  if (bReflect) return;
  // The project has curves for obstruction and occlusion only, so diffraction borrows the first
  // and transmission the second.
  out_curves.pObstruction = out_curves.pDiffraction = ProjectCurve(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveVol);
  out_curves.pOcclusion = out_curves.pTransmission = ProjectCurve(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveVol);
}

void CVxBehavioralCtx::GetFiltering3DCurves(CVxListener::Filtering3DCurves& out_curves) {
  out_curves = CVxListener::Filtering3DCurves();
  if (const CVxAttenuation* pAtt = GetActiveAttenuation()) {
    out_curves.pDistanceLPF = pAtt->GetCurve(AttenuationCurveID_LowPassFilter);
    out_curves.pDistanceHPF = pAtt->GetCurve(AttenuationCurveID_HighPassFilter);
    // There is no cone flag in this structure: with the cone off, its two filter values simply
    // keep their defaults.
    if (pAtt->IsConeEnabled()) {
      out_curves.fConeLPF = GetConeLPF();
      out_curves.fConeHPF = GetConeHPF();
    }
    out_curves.pObstructionLPF = pAtt->GetEffectiveCurve(AttenuationCurveID_ObstructionLPF);
    out_curves.pObstructionHPF = pAtt->GetEffectiveCurve(AttenuationCurveID_ObstructionHPF);
    out_curves.pOcclusionLPF = pAtt->GetEffectiveCurve(AttenuationCurveID_OcclusionLPF);
    out_curves.pOcclusionHPF = pAtt->GetEffectiveCurve(AttenuationCurveID_OcclusionHPF);
    out_curves.pDiffractionLPF = pAtt->GetEffectiveCurve(AttenuationCurveID_DiffractionLPF);
    out_curves.pDiffractionHPF = pAtt->GetEffectiveCurve(AttenuationCurveID_DiffractionHPF);
    out_curves.pTransmissionLPF = pAtt->GetEffectiveCurve(AttenuationCurveID_TransmissionLPF);
    out_curves.pTransmissionHPF = pAtt->GetEffectiveCurve(AttenuationCurveID_TransmissionHPF);
    return;
  }
  out_curves.pObstructionLPF = out_curves.pDiffractionLPF = ProjectCurve(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveLPF);
  out_curves.pObstructionHPF = out_curves.pDiffractionHPF = ProjectCurve(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveHPF);
  out_curves.pOcclusionLPF = out_curves.pTransmissionLPF = ProjectCurve(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveLPF);
  out_curves.pOcclusionHPF = out_curves.pTransmissionHPF = ProjectCurve(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveHPF);
}

void CVxBehavioralCtx::_ComputeVolumeRays() {
  if (!HasListenerRelativeRouting()) return;
  // Runs before the curves are read because it refreshes dirty positioning, which can replace the
  // share set they come from.
  const VxUInt32 n = ComputeEmitterListenerPairs();
  if (n == 0) return;
  CVxListener::VolumeRayCurves curves;
  GetVolumeRayCurves(curves);
  CVxListener::ComputeVolumeRays(curves, IsRoomBus(), &m_Rays[0], n);
}

void CVxBehavioralCtx::ComputeFiltering3D(VxMixConnection& io_conn) {
  // Without rays io_conn is left untouched, and the address of the first ray is not taken from an
  // empty array.
  if (m_Rays.IsEmpty()) return;
  CVxListener::Filtering3DCurves curves;
  GetFiltering3DCurves(curves);
  CVxListener::ComputeFiltering3D(curves, IsRoomBus(), UseSpatialAudioPanningMode(), &m_Rays[0], m_Rays.Length(), io_conn);
}
