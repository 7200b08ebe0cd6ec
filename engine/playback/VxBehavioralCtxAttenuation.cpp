// The attenuation half of CVxBehavioralCtx: the share set a context holds, its cone values and
// RTPC curves, the curves the ray kernels read, and the volume rays and 3D filtering of a frame.
// Audio thread; no lock.
#include "playback/VxBehavioralCtx.h"

#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxListener.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

VxUniqueID CVxBehavioralCtx::GetAttenuationID() const {
  const CVxAttenuation* pAtt = _GetActiveAttenuation();
  return pAtt ? pAtt->ID() : 0;
}

const CVxConversionTable* CVxBehavioralCtx::ActiveAttenuationCurve(VxUInt32 /*in_uSlot*/) const { return nullptr; }

VXRESULT CVxBehavioralCtx::UpdateAttenuation(CVxAttenuation* in_pAttenuation) {
  if (!in_pAttenuation) return m_posParams.attenuationID != 0 ? VX_Fail : VX_Success;
  UnregisterFromAttenuationRtpcCurves(true);
  RegisterToAttenuationRtpcCurves(in_pAttenuation);
  return VX_Success;
}

void CVxBehavioralCtx::RegisterToAttenuationRtpcCurves(CVxAttenuation* /*in_pAttenuation*/) {}

void CVxBehavioralCtx::UnregisterFromAttenuationRtpcCurves(bool in_bClear) {
  for (VxUInt32 i = 0; i < m_attenuationRtpcCurves.Length(); ++i) RemoveRtpcCurveRef(m_attenuationRtpcCurves[i]);
  if (in_bClear) m_attenuationRtpcCurves.RemoveAll();
}

VXRESULT CVxBehavioralCtx::UpdateAttenuationInfo() {
  VX_ASSERT(!m_bPlayDirectly);
  Get3DParams();
  CVxAttenuation* pAtt = m_posParams.GetRawAttenuation();
  if (m_b3DParamsDirty) m_b3DParamsDirty = false;
  SpatialAudioParamsUpdated();
  return UpdateAttenuation(pAtt);
}

namespace {
// A project obstruction or occlusion curve when it is enabled.
const CVxConversionTable* ProjectCurve(CVxEnvironmentsMgr::eCurveXType in_x, CVxEnvironmentsMgr::eCurveYType in_y) {
  if (!g_pEnvironmentMgr || !g_pEnvironmentMgr->IsCurveEnabled(in_x, in_y)) return nullptr;
  const CVxConversionTable* p = g_pEnvironmentMgr->GetCurve(in_x, in_y);
  return p && p->IsInitialized() ? p : nullptr;
}
}  // namespace

void CVxBehavioralCtx::_ComputeVolumeRays() {
  if (!HasListenerRelativeRouting()) return;
  const VxUInt32 n = ComputeEmitterListenerPairs();
  if (n == 0) return;
  CVxListener::VolumeRayCurves curves;
  if (!IsReflectBus()) {
    curves.pObstruction = curves.pDiffraction = ProjectCurve(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveVol);
    curves.pOcclusion = curves.pTransmission = ProjectCurve(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveVol);
  }
  CVxListener::ComputeVolumeRays(curves, IsRoomBus(), &m_Rays[0], n);
}

void CVxBehavioralCtx::ComputeFiltering3D(VxMixConnection& io_conn) {
  if (m_Rays.IsEmpty()) return;
  CVxListener::Filtering3DCurves curves;
  curves.pObstructionLPF = curves.pDiffractionLPF = ProjectCurve(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveLPF);
  curves.pObstructionHPF = curves.pDiffractionHPF = ProjectCurve(CVxEnvironmentsMgr::CurveObs, CVxEnvironmentsMgr::CurveHPF);
  curves.pOcclusionLPF = curves.pTransmissionLPF = ProjectCurve(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveLPF);
  curves.pOcclusionHPF = curves.pTransmissionHPF = ProjectCurve(CVxEnvironmentsMgr::CurveOcc, CVxEnvironmentsMgr::CurveHPF);
  CVxListener::ComputeFiltering3D(curves, IsRoomBus(), UseSpatialAudioPanningMode(), &m_Rays[0], m_Rays.Length(), io_conn);
}
