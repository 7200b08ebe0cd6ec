// The 3D automation half of CVxBehavioralCtx: the path it sets up, joins, starts, pauses and
// leaves through the path manager, and how the clone's position moves its rays. Audio thread; no
// lock.
#include "playback/VxBehavioralCtx.h"

#include "base/VxMath.h"
#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxPathManager.h"
#include "gameobjects/VxRegisteredObj.h"

namespace {
constexpr VxReal32 kNoDistance = 1e10f;
}

VXRESULT CVxBehavioralCtx::Init3DPath(VxPathInfo* in_pPathInfo) {
  if (!m_posParams.settings.HasAutomation() || !m_p3DAutomation) return VX_Success;
  // The path of the previous item of a continuous walk, when the same node's settings made it.
  if (in_pPathInfo && in_pPathInfo->pPBPath && in_pPathInfo->PathOwnerID == m_p3DAutomation->GetPathOwner())
    m_PathInfo = *in_pPathInfo;
  const VxPathMode eMode = m_p3DAutomation->GetPathMode();
  VX_ASSERT((eMode & (VxPathContinuous | VxPathStepNewSound)) != (VxPathContinuous | VxPathStepNewSound));
  VXRESULT eRes = VX_Success;
  if (m_p3DAutomation->HasPathPlayList() && (!m_PathInfo.pPBPath || (eMode & VxPathStepNewSound))) {
    // A full manager leaves the sound without path movement: no error.
    CVxPath* pPath = g_pPathManager ? g_pPathManager->AddPathToList() : nullptr;
    m_PathInfo = VxPathInfo();
    if (pPath) {
      eRes = m_p3DAutomation->SetPathPlayList(pPath, m_pParamNode ? m_pParamNode->GetPathState() : nullptr);
      if (eRes != VX_Success) {
        g_pPathManager->RemovePathFromList(pPath);
      } else {
        m_PathInfo.pPBPath = pPath;
        m_PathInfo.PathOwnerID = m_p3DAutomation->GetPathOwner();
      }
    }
  }
  if (m_posParams.settings.HoldsListenerOrientation() && m_PathInfo.pPBPath)
    m_PathInfo.pPBPath->InitRotationMatricesForNoFollowMode(GetListeners());
  return eRes;
}

VXRESULT CVxBehavioralCtx::SetupPath(VxPathInfo* in_pPathInfo, bool in_bStart) {
  if (m_PathInfo.pPBPath) return VX_Success;
  VXRESULT eRes = Init3DPath(in_pPathInfo);
  if (eRes == VX_Success && m_PathInfo.pPBPath) {
    eRes = Recalc3DPath();
    if (eRes == VX_Success && in_bStart) StartPath();
  }
  return eRes;
}

VXRESULT CVxBehavioralCtx::Recalc3DPath() {
  CVxPath* pPath = m_PathInfo.pPBPath;
  if (!pPath) return VX_Success;
  const VXRESULT eRes = g_pPathManager ? g_pPathManager->AddPathUser(pPath, this) : VX_Fail;
  if (eRes == VX_Fail) {
    // A path nobody else counts on (just made for this context) would stay in the manager.
    if (g_pPathManager && g_pPathManager->Exists(pPath) && pPath->m_uNumUsers == 0 && pPath->m_uPotentialUsers == 0)
      g_pPathManager->RemovePathFromList(pPath);
    m_PathInfo.pPBPath = nullptr;
  } else {
    OnPathAdded(pPath);
  }
  return eRes;
}

void CVxBehavioralCtx::OnPathAdded(CVxPath* in_pPath) { in_pPath->SetSoundUniqueID(GetSoundID()); }

void CVxBehavioralCtx::StartPath() {
  if (m_PathInfo.pPBPath && g_pPathManager)
    g_pPathManager->Start(m_PathInfo.pPBPath, m_pParamNode ? m_pParamNode->GetPathState() : nullptr);
}

void CVxBehavioralCtx::PausePath(bool in_bPause) {
  if (!m_PathInfo.pPBPath || !g_pPathManager) return;
  if (in_bPause)
    g_pPathManager->Pause(m_PathInfo.pPBPath);
  else
    g_pPathManager->Resume(m_PathInfo.pPBPath);
}

void CVxBehavioralCtx::LeavePath() {
  CVxPath* pPath = m_PathInfo.pPBPath;
  if (!pPath) return;
  // At engine termination the manager goes (with every path) before the last instances: the
  // path is only forgotten then.
  if (g_pPathManager && g_pPathManager->Exists(pPath)) {
    // A continuous walk ends with this context: the node's next play starts the lists afresh.
    if (pPath->IsContinuous() && m_pParamNode)
      if (VxPathState* pState = m_pParamNode->GetPathState()) pState->Reset();
    g_pPathManager->RemovePathUser(pPath, this);
  }
  m_PathInfo = VxPathInfo();
}

void CVxBehavioralCtx::InvalidatePaths() {
  if (m_PathInfo.pPBPath) {
    LeavePath();
    m_b3DParamsDirty = true;
  }
  if (m_p3DAutomation) m_p3DAutomation->InvalidatePaths();
}

VxReal32 CVxBehavioralCtx::Scale3DUserDefRTPCValue(VxReal32 in_fValue) const {
  const CVxConversionTable* pCurve = ActiveAttenuationCurve(0);
  if (!pCurve || pCurve->Size() == 0) return in_fValue;
  return in_fValue * pCurve->GetLastPoint().From / 100.0f;
}

VxReal32 CVxBehavioralCtx::ApplyAutomationToRays() {
  CVxPath* pPath = m_PathInfo.pPBPath;
  if (pPath) {
    pPath->SetIsLooping(m_p3DAutomation->IsLooping());
    if (pPath->IsLooping() && pPath->IsContinuous() && pPath->IsIdle()) StartPath();
  }
  const CVxEmitter* pEmitter = GetEmitter();
  const bool bOnListener = m_posParams.settings.PositionType() == 2;
  const bool bKeepOrientation = m_posParams.settings.HoldsListenerOrientation() && pPath;
  VxReal32 fSmallest = kNoDistance;
  for (VxUInt32 i = 0; i < m_Rays.Length(); ++i) {
    VxRayVolumeData& ray = m_Rays[i];
    const CVxListener* pListener = CVxListener::GetListenerData(ray.ListenerID());
    if (!pListener) continue;
    const VxVector& pos = m_p3DAutomation->GetPosition();
    VxVector offset = pos;
    VxWorldTransform t = ray.Emitter();
    if (bOnListener) {
      if (bKeepOrientation) {
        // The orientation the listener had when the path was set up.
        if (const VxReal32* pM = pPath->GetNoFollowRotationMatrix(ray.ListenerID())) {
          VxMath::RotateVector(pos, pM, offset);
          t.SetOrientation(VxVector{pM[6], pM[7], pM[8]}, VxVector{pM[3], pM[4], pM[5]});
        }
      } else {
        t.SetOrientation(pListener->GetTransform().OrientationFront(), pListener->GetTransform().OrientationTop());
        VxMath::RotateVector(pos, pListener->GetMatrix(), offset);
      }
    } else {
      VxReal32 m[9];
      VxMath::BuildRotationMx(t.OrientationFront(), t.OrientationTop(), m);
      VxMath::RotateVector(pos, m, offset);
    }
    t.SetPosition(t.Position() + ConvertVxVectorToVxVector64(offset));
    ray.SetEmitter(t);
    if (pEmitter) {
      const VxReal32 d = pListener->ComputeRayDistanceAndAngles(*pEmitter, ray);
      if (d < fSmallest) fSmallest = d;
    }
    if (bOnListener) ray.SetEmitterAngle(ray.ListenerAngle());
  }
  return fSmallest;
}
