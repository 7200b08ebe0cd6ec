// The positioning half of CVxBehavioralCtx: the 2D and 3D parameters read from the node, the
// positioning deltas, the emitter-listener rays of each frame, the queries the mixer and the
// plug-in services make on the game object and its listeners. Audio thread; no lock.
#include "playback/VxBehavioralCtx.h"

#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxPropBundle.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"
#include "soundengine/VxAudioLibIndex.h"
#include "spatial/VxSpatialAudioVoice.h"

namespace {
// Turns the node's positioning into the context's own parameters and, from these, into the
// emitter-listener rays of a frame. Larger changes only raise m_b3DParamsDirty;
// ComputeEmitterListenerPairs acts on it first, then builds m_Rays from the listeners, the game
// object's ray component or held positions, lets automation move them and passes the smallest
// distance to the priority. ComputesRaysAlone mirrors the branches of that method, and
// ApplyDeferredDistancePriority completes a priority change it left pending. The remaining queries
// read m_Rays, or go to the game object and its listeners.
constexpr VxReal32 kNoDistance = 1e10f;

const VxListenerSet& EmptyListenerSet() {
  // Lets GetListeners return a reference even when the context has no game object.
  static const VxListenerSet s_empty;
  return s_empty;
}
}  // namespace

// ---- Records ----

CVxAttenuation* VxPositioningParams::GetRawAttenuation() {
  // Looked up on first use, then kept with the reference the index added. While the lookup finds
  // nothing the pointer stays null, so each later call tries again.
  if (!m_pAttenuation && attenuationID != 0 && g_pIndex)
    m_pAttenuation = static_cast<CVxAttenuation*>(g_pIndex->GetAttenuations().AddRefIndexable(attenuationID));
  return m_pAttenuation;
}

void VxPositioningParams::ReleaseAttenuation() {
  if (!m_pAttenuation) return;
  m_pAttenuation->Release();
  // With the pointer cleared, the next GetRawAttenuation looks up whatever attenuationID names by
  // then.
  m_pAttenuation = nullptr;
}

// ---- Positioning parameters ----

void CVxBehavioralCtx::Get3DParams() {
  if (m_bPlayDirectly) {
    m_BasePosParams.Init();
    return;
  }
  // A context without a node, or one that borrows it without being a bus instance (the lower
  // engine's tests set what they need on it), keeps what was set on it.
  if (!m_pParamNode || (!m_bHoldsReferences && !m_bReadsNodePositioning)) return;
  ReadNodePositioning();
  // Automation is fetched only when none is held, so a new read leaves it alone until
  // Reset3DParams has freed it.
  if (HasListenerRelativeRouting() && m_posParams.settings.HasAutomation() && !m_p3DAutomation) {
    m_pParamNode->Get3DAutomationParams(m_p3DAutomation);
    if (m_p3DAutomation) {
      // The offset the game's parameters give now; later changes arrive as deltas.
      VxReal32 rtpc[3] = {0.0f, 0.0f, 0.0f};
      m_pParamNode->PositioningHolder()->Get3DPanning(GetRTPCKey(), rtpc);
      m_p3DAutomation->SetPositionFromPath(VxVector{rtpc[0], rtpc[1], rtpc[2]});
      // A path still followed keeps the clone where it stands on it.
      if (m_PathInfo.pPBPath && m_PathInfo.pPBPath->WasStarted())
        m_p3DAutomation->SetPositionFromPath(m_PathInfo.pPBPath->LastPosition());
    }
  }
}

void CVxBehavioralCtx::ReadNodePositioning() {
  if (!m_pParamNode) return;
  CVxParameterNodeBase::BaseGenParams base;
  CVxParameterNodeBase::VxPositioningParams pos;
  m_pParamNode->GetPositioningParams(GetRTPCKey(), base, pos);
  Set2DParams(base);
  m_posParams.fPositioningTypeBlend = pos.fPositioningTypeBlend;
  // Another share set named: the one held is let go with its registrations, and the next ray
  // computation takes the new one (its cone values, curves and registration).
  if (pos.attenuationID != m_posParams.attenuationID && m_posParams._GetRawAttenuation()) {
    DropAttenuation();
    m_b3DParamsDirty = true;
  }
  // Stored after the comparison above, which needs the previous ID. Once nothing is held, the next
  // lookup uses this one.
  m_posParams.attenuationID = pos.attenuationID;
  m_posParams.settings.uBits = pos.settings;
}

void CVxBehavioralCtx::Refresh2DParams() {
  if (m_bPlayDirectly || !m_pParamNode || !m_bHoldsReferences) return;
  // The flag skips a single refresh: it is cleared here, and the following call reads the node
  // again.
  if (m_b2DParamsJustRead) {
    m_b2DParamsJustRead = false;
    return;
  }
  CVxParameterNodeBase::BaseGenParams base;
  m_pParamNode->UpdateBaseParams(GetRTPCKey(), base, nullptr);
  Set2DParams(base);
}

void CVxBehavioralCtx::Set2DParams(const CVxParameterNodeBase::BaseGenParams& in_base) {
  m_BasePosParams.fPanX = in_base.fPanLR;
  m_BasePosParams.fPanY = in_base.fPanFR;
  m_BasePosParams.fPanZ = in_base.fPanDU;
  m_BasePosParams.fCenterPct = in_base.fCenterPct;
  // The low three bits hold the panner type and the next one the routing: flags of 10 (binary
  // 1010) give panner type 2 and routing 1.
  m_BasePosParams.uPannerType = in_base.uFlags & 7u;
  m_BasePosParams.bListenerRelativeRouting = (in_base.uFlags & 8u) ? 1 : 0;
}

void CVxBehavioralCtx::DropAttenuation() {
  UnregisterFromAttenuationRtpcCurves(true);
  if (CVxAttenuation* pAtt = m_posParams.GetRawAttenuation()) {
    // The context leaves the share set while it still holds its reference; after the release the
    // set may be gone.
    pAtt->RemovePBI(this);
    m_posParams.ReleaseAttenuation();
  }
}

void CVxBehavioralCtx::Reset3DParams() {
  DropAttenuation();
  CVxParameterNodeBase::Free3DAutomationCopy(m_p3DAutomation);
  // Nothing is read again here. The flag leaves that to the next ray computation.
  m_b3DParamsDirty = true;
}

void CVxBehavioralCtx::InvalidatePositioning() {
  // Paths go first: leaving them also invalidates those of the automation, which Reset3DParams
  // then frees.
  InvalidatePaths();
  Reset3DParams();
  RecalcNotification(true, false);
}

void CVxBehavioralCtx::RefreshAutomationAndAttenation() {
  if (!m_b3DParamsDirty) return;
  Reset3DParams();
  // Cleared after Reset3DParams, which raises it. In the other order the flag would stay up and
  // the positioning would be rebuilt every frame.
  m_b3DParamsDirty = false;
  Get3DParams();
  // A path still joined is kept; otherwise one is set up and started at once.
  if (m_p3DAutomation && !m_PathInfo.pPBPath) SetupPath(nullptr, true);
  // Reset3DParams dropped the registrations, so cone values, curves and the context's place in the
  // share set are set up again.
  if (CVxAttenuation* pAtt = m_posParams.GetRawAttenuation()) UpdateAttenuation(pAtt);
}

void CVxBehavioralCtx::PositioningChangeNotification(VxReal32 in_fValue, VxUInt32 in_eProp) {
  if (m_bPlayDirectly) return;
  VxPositioningSettings& settings = m_posParams.settings;
  switch (in_eProp) {
    // The three 2D pans receive a difference and add it, while the centre percentage, the blend
    // and the cone values receive the new value itself. A value of 5 turns a pan of 10 into 15,
    // but a centre percentage of 10 into 5.
    case VxPropID_2DPanX: m_BasePosParams.fPanX += in_fValue; break;
    case VxPropID_2DPanY: m_BasePosParams.fPanY += in_fValue; break;
    case VxPropID_2DPanZ: m_BasePosParams.fPanZ += in_fValue; break;
    case VxPropID_3DPanX:
      // The value is a percentage of the distance at the last point of curve 0: with that point at
      // 2000, a value of 50 becomes 1000. Without such a curve it is used as it is.
      if (m_p3DAutomation) m_p3DAutomation->SetPositionFromPath(VxVector{Scale3DUserDefRTPCValue(in_fValue), 0.0f, 0.0f});
      break;
    case VxPropID_3DPanZ:
      if (m_p3DAutomation) m_p3DAutomation->SetPositionFromPath(VxVector{0.0f, 0.0f, Scale3DUserDefRTPCValue(in_fValue)});
      break;
    case VxPropID_3DPanY:
      if (m_p3DAutomation) m_p3DAutomation->SetPositionFromPath(VxVector{0.0f, Scale3DUserDefRTPCValue(in_fValue), 0.0f});
      break;
    // The path follows the clone's looping at the next ray computation.
    case VxPositioningPropID_PathLooping:
      if (m_p3DAutomation) m_p3DAutomation->SetIsLooping(in_fValue != 0.0f);
      break;
    case VxPositioningPropID_PathTransition:
      if (m_p3DAutomation) m_p3DAutomation->SetTransition((VxInt32)in_fValue);
      break;
    case VxPositioningPropID_PathMode:
      if (m_p3DAutomation) m_p3DAutomation->SetPathMode((VxPathMode)(VxInt32)in_fValue);
      break;
    case VxPropID_CenterPercent: m_BasePosParams.fCenterPct = in_fValue; break;
    case VxPropID_PositioningTypeBlend: m_posParams.fPositioningTypeBlend = in_fValue; break;
    case VxPropID_EnableAttenuation: settings.SetBit(VxPositioningSettings::kAttenuationEnabled, in_fValue != 0.0f); break;
    // Properties 45 to 47 are the cone values that RegisterToAttenuationRtpcCurves summed at
    // setup. The value replaces that sum.
    case 45: m_posParams.fConeOutsideVolume = in_fValue; break;
    case 46: m_posParams.fConeLPF = in_fValue; break;
    case 47: m_posParams.fConeHPF = in_fValue; break;
    case VxPositioningPropID_PanningType: {
      // Truncated toward zero; a negative value gives 0.
      const VxUInt32 u = in_fValue > 0.0f ? (VxUInt32)in_fValue : 0u;
      // Only three bits are kept, as in Set2DParams: 2.9 gives 2, and 9 gives 1.
      m_BasePosParams.uPannerType = u & 7u;
      break;
    }
    case VxPositioningPropID_HoldEmitter: settings.SetBit(VxPositioningSettings::kHoldEmitter, in_fValue != 0.0f); break;
    case VxPositioningPropID_ListenerRelative: m_BasePosParams.bListenerRelativeRouting = in_fValue > 0.0f ? 1 : 0; break;
    case VxPositioningPropID_AttenuationChanged:
      // The value is not used: paths and share set are let go, and the next ray computation sets
      // them up from the node again.
      InvalidatePaths();
      Reset3DParams();
      break;
    default: break;
  }
}

VxReal32 CVxBehavioralCtx::EvaluateSpread(VxReal32 in_fDistance) const {
  // No active share set, or one without this curve, gives a spread of 0 at every distance.
  const CVxConversionTable* pCurve = ActiveAttenuationCurve(5);
  return pCurve ? pCurve->Convert(in_fDistance) : 0.0f;
}

VxReal32 CVxBehavioralCtx::EvaluateFocus(VxReal32 in_fDistance) const {
  const CVxConversionTable* pCurve = ActiveAttenuationCurve(6);
  return pCurve ? pCurve->Convert(in_fDistance) : 0.0f;
}

VxUInt8 CVxBehavioralCtx::MultiPositionType() const {
  // Spatial audio panning overrides the type set on the game object.
  if (UseSpatialAudioPanningMode()) return 2;
  return GetGameObjectMultiPositionType();
}

// ---- Rays ----

VXRESULT CVxBehavioralCtx::CacheEmitterPosition() {
  VX_ASSERT(!m_bGameObjPositionCached);
  const CVxEmitter* pEmitter = GetEmitter();
  const VxUInt32 n = pEmitter ? pEmitter->GetPosition().GetNumPosition() : 0;
  // Room is reserved before the copy. On failure the flag stays false, so the next ray computation
  // tries again.
  if (m_HeldEmitterPositions.Reserve(n) != VX_Success) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < n; ++i) m_HeldEmitterPositions.AddLast(pEmitter->GetPosition().GetPositions()[i]);
  m_bGameObjPositionCached = true;
  return VX_Success;
}

VxUInt32 CVxBehavioralCtx::ComputeEmitterListenerPairs() {
  // Comes before everything else: it can replace the settings, the automation and the share set
  // that the steps below read.
  RefreshAutomationAndAttenation();
  VxReal32 fSmallest = kNoDistance;
  // Taken before the branches below resize the array, so it is still the count of the previous
  // computation.
  m_uPrevRayCount = m_Rays.Length();
  const VxListenerSet& listeners = GetListeners();
  const CVxEmitter* pEmitter = GetEmitter();
  if (m_posParams.settings.PositionType() == 2) {
    // On the listener: one ray per listener, at the listener. Listeners that are gone get none
    // (a ray left from an earlier frame would be panned with stale data).
    if (!m_Rays.Resize(listeners.Length())) return 0;
    // Counts rays apart from listeners so that the array has no gaps: with three listeners and the
    // second gone, slots 0 and 1 are filled and the array is cut to 2.
    VxUInt32 uFilled = 0;
    for (VxUInt32 i = 0; i < listeners.Length(); ++i) {
      const CVxListener* pListener = CVxListener::GetListenerData(listeners[i]);
      if (!pListener) continue;
      VxGameRayParams params;
      if (pEmitter) pEmitter->GetPosition().GetGameRayParams(listeners[i], 0, params);
      m_Rays[uFilled] = VxRayVolumeData();
      // The listener's own transform takes the emitter's place, with every channel bit set.
      m_Rays[uFilled].UpdateRay(pListener->GetTransform(), params, listeners[i], 0xFFFFFFFFu, i);
      ++uFilled;
    }
    m_Rays.Resize(uFilled);
  } else if (!m_posParams.settings.HoldsEmitter()) {
    CVxVolumeRayComponent* pRays = m_pGameObj ? m_pGameObj->CreateComponent<CVxVolumeRayComponent>() : nullptr;
    CVxVolumeRayComponent::RayFilter filter;
    // The component fills m_Rays for this context, narrowed by the spatial audio voice's filter
    // when it gives one, and returns the smallest distance.
    if (pRays) fSmallest = pRays->GetRayVolumeData(m_Rays, CVxSpatialAudioVoice::GetRayFilter(m_pSpatialAudioVoice, filter));
  } else {
    // Positions are copied once and reused in later frames, so the sound stays where it was even
    // if the game object moves.
    if (!m_bGameObjPositionCached && CacheEmitterPosition() != VX_Success) return 0;
    const VxUInt32 uPositions = m_HeldEmitterPositions.Length();
    // Sized for the full product and trimmed at the end: 3 positions and 2 listeners take 6 slots,
    // and 3 remain if one listener is gone.
    if (!m_Rays.Resize(uPositions * listeners.Length())) return 0;
    // The game's parameters toward one listener for every held position, in the frame's memory:
    // a count the game chooses does not belong on the audio thread's stack.
    VxGameRayParams* pParams = uPositions ? VX::TempAlloc::MalignTyped<VxGameRayParams>(
                                                VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                                uPositions, 16, "Held ray parameters")
                                          : nullptr;
    if (uPositions && !pParams) {
      m_Rays.RemoveAll();
      return 0;
    }
    VxUInt32 uFilled = 0;
    for (VxUInt32 l = 0; l < listeners.Length(); ++l) {
      const CVxListener* pListener = CVxListener::GetListenerData(listeners[l]);
      if (!pListener) continue;
      // The buffer is shared by all listeners, so it is reset for each; otherwise values meant for
      // the previous listener could remain.
      for (VxUInt32 k = 0; k < uPositions; ++k) pParams[k] = VxGameRayParams();
      if (pEmitter) pEmitter->GetPosition().GetGameRayParams(listeners[l], uPositions, pParams);
      for (VxUInt32 k = 0; k < uPositions; ++k) {
        const VxChannelEmitter& pos = m_HeldEmitterPositions[k];
        VxRayVolumeData& ray = m_Rays[uFilled++];
        ray = VxRayVolumeData();
        ray.UpdateRay(pos.position, pParams[k], listeners[l], pos.uInputChannels, k);
        if (pEmitter) {
          const VxReal32 d = pListener->ComputeRayDistanceAndAngles(*pEmitter, ray);
          if (d < fSmallest) fSmallest = d;
        }
      }
    }
    // Rays toward listeners that are gone are not kept from an earlier frame.
    m_Rays.Resize(uFilled);
  }
  // Replaces the distance found above, because automation moves the emitters and measures the rays
  // again from their new positions.
  if (m_posParams.settings.HasAutomation() && m_p3DAutomation) fSmallest = ApplyAutomationToRays();
  if (CVxAttenuation* pAtt = m_posParams.GetRawAttenuation()) {
    if (m_bDeferDistancePriority) {
      // Only a change reaches the limiters: an unchanged priority leaves nothing for later.
      if (DistancePriorityChanges(pAtt, fSmallest)) {
        // The distance is stored, not a priority: ApplyDeferredDistancePriority works the priority
        // out from it later.
        m_fDeferredPriorityDistance = fSmallest;
        m_bDistancePriorityPending = true;
      }
    } else {
      UpdatePriorityWithDistance(pAtt, fSmallest);
    }
  }
  return m_Rays.Length();
}

// Tells whether ComputeEmitterListenerPairs would change nothing outside this context. Each test
// answers a branch there that registers, looks up, creates or moves something shared, so a new
// side effect in that method needs a test here too. The priority update is not tested;
// m_bDeferDistancePriority is what holds it back.
bool CVxBehavioralCtx::ComputesRaysAlone() const {
  // Dirty positioning re-registers the context with its share set and its curves.
  if (m_b3DParamsDirty) return false;
  // A share set named but not held is looked up (and referenced) in the index.
  if (m_posParams.attenuationID != 0 && !m_posParams._GetRawAttenuation()) return false;
  // A path moves the path manager's state; a spatial audio voice filters with its own state.
  if ((m_posParams.settings.HasAutomation() && m_p3DAutomation) || m_pSpatialAudioVoice) return false;
  // Rays at the listener only read listener data and the game object's parameters.
  if (m_posParams.settings.PositionType() == 2) return true;
  // The game object's rays are read, never made, when its component exists.
  if (!m_posParams.settings.HoldsEmitter()) return !m_pGameObj || m_pGameObj->GetComponent<CVxVolumeRayComponent>();
  // The first computation with a held emitter still has to copy the positions, so it does not
  // qualify.
  return m_bGameObjPositionCached;
}

void CVxBehavioralCtx::ApplyDeferredDistancePriority() {
  if (!m_bDistancePriorityPending) return;
  // Cleared before the lookup: if no share set is found by now, the stored distance is dropped and
  // not tried again.
  m_bDistancePriorityPending = false;
  if (CVxAttenuation* pAtt = m_posParams.GetRawAttenuation()) UpdatePriorityWithDistance(pAtt, m_fDeferredPriorityDistance);
}

VxUInt32 CVxBehavioralCtx::GetNumRays(const VxListenerSet& in_listeners, VxUInt32 in_eSetType) const {
  VxUInt32 n = 0;
  // A set type of 0 counts the rays whose listener is in the set, any other type those whose
  // listener is not. With rays toward A, A and B and a set holding A, type 0 gives 2 and the
  // others give 1.
  for (VxUInt32 i = 0; i < m_Rays.Length(); ++i)
    if ((in_listeners.Exists(m_Rays[i].ListenerID()) != nullptr) == (in_eSetType == 0)) ++n;
  return n;
}

const VxRayVolumeData* CVxBehavioralCtx::GetRay(const VxListenerSet& in_listeners, VxUInt32 in_eSetType,
                                                VxUInt32 in_uIndex) const {
  for (VxUInt32 i = 0; i < m_Rays.Length(); ++i) {
    if ((in_listeners.Exists(m_Rays[i].ListenerID()) != nullptr) != (in_eSetType == 0)) continue;
    // The index counts matching rays only, so valid values run from 0 to GetNumRays minus 1 for
    // the same set and type. The pointer leads into m_Rays and must not be kept past the next ray
    // computation, which resizes that array.
    if (in_uIndex-- == 0) return &m_Rays[i];
  }
  return nullptr;
}

// ---- Game object and listeners ----

VxUInt32 CVxBehavioralCtx::GetNumGameObjectPositions() const {
  const CVxEmitter* pEmitter = GetEmitter();
  return pEmitter ? pEmitter->GetPosition().GetNumPosition() : 0;
}

VXRESULT CVxBehavioralCtx::GetGameObjectPosition(VxUInt32 in_uIndex, VxWorldTransform& out_transform) const {
  // Also covers a missing emitter: the count is then 0, every index fails, and the emitter below
  // is not reached.
  if (in_uIndex >= GetNumGameObjectPositions()) return VX_Fail;
  out_transform = GetEmitter()->GetPosition().GetPositions()[in_uIndex].position;
  return VX_Success;
}

VxUInt8 CVxBehavioralCtx::GetGameObjectMultiPositionType() const {
  const CVxEmitter* pEmitter = GetEmitter();
  return pEmitter ? (VxUInt8)pEmitter->GetPosition().GetMultiPositionType() : 0;
}

VxReal32 CVxBehavioralCtx::GetGameObjectScaling() const {
  const CVxEmitter* pEmitter = GetEmitter();
  // Without an emitter the scale is neutral.
  return pEmitter ? pEmitter->GetScalingFactor() : 1.0f;
}

const VxListenerSet& CVxBehavioralCtx::GetListeners() const {
  return m_pGameObj ? m_pGameObj->GetListeners() : EmptyListenerSet();
}

bool CVxBehavioralCtx::GetListeners(VxGameObjectID* out_pListeners, VxUInt32& io_uCount) const {
  const VxListenerSet& set = GetListeners();
  // A null array asks only for the number of listeners, so the caller can size its buffer and call
  // again.
  if (!out_pListeners) {
    io_uCount = set.Length();
    return true;
  }
  const VxUInt32 n = io_uCount < set.Length() ? io_uCount : set.Length();
  for (VxUInt32 i = 0; i < n; ++i) out_pListeners[i] = set[i];
  io_uCount = n;
  // False means the list was cut short: with room for 2 of 3 listeners, two are written, the count
  // is set to 2 and the result is false.
  return n == set.Length();
}

VXRESULT CVxBehavioralCtx::GetListenerData(VxGameObjectID in_listenerID, VxWorldTransform& out_transform,
                                           VxReal32& out_fScaling, bool& out_bSpatialized) const {
  // A listener that exists but is not among those of this game object fails too. On failure the
  // outputs are not written.
  if (!GetListeners().Exists(in_listenerID)) return VX_Fail;
  const CVxListener* pListener = CVxListener::GetListenerData(in_listenerID);
  if (!pListener) return VX_Fail;
  out_transform = pListener->GetTransform();
  out_fScaling = pListener->ScalingFactor();
  out_bSpatialized = pListener->IsSpatialized();
  return VX_Success;
}

VXRESULT CVxBehavioralCtx::GetDistanceProbe(VxGameObjectID in_listenerID, VxWorldTransform& out_transform) const {
  if (!GetListeners().Exists(in_listenerID)) return VX_Fail;
  const CVxListener* pListener = CVxListener::GetListenerData(in_listenerID);
  if (!pListener || !pListener->DistanceProbeEnabled() || !g_pRegistryMgr) return VX_Fail;
  // The reference taken here must be given back on every way out from the point where the probe is
  // found.
  const CVxRegisteredObj* pProbe = g_pRegistryMgr->GetObjAndAddref(pListener->GetDistanceProbeGameObject());
  if (!pProbe) return VX_Fail;
  const CVxEmitter* pEmitter = pProbe->GetEmitter();
  const bool bHas = pEmitter && pEmitter->GetPosition().GetNumPosition() > 0;
  // Copied before the release, since the probe object may not outlive it. Only its first position
  // counts.
  if (bHas) out_transform = pEmitter->GetPosition().GetPositions()[0].position;
  const_cast<CVxRegisteredObj*>(pProbe)->Release();
  return bHas ? VX_Success : VX_Fail;
}

VXRESULT CVxBehavioralCtx::GetEmitterListenerPair(VxUInt32 in_uIndex, VxEmitterListenerPair& out_pair) const {
  // Reads the game object's rays, not m_Rays, so a held emitter, automation or the voice's filter
  // does not show here. The component is requested even if no ray computation has run for the
  // object yet.
  CVxVolumeRayComponent* pRays = m_pGameObj ? m_pGameObj->CreateComponent<CVxVolumeRayComponent>() : nullptr;
  if (!pRays || in_uIndex >= pRays->GetRays().Length()) return VX_Fail;
  out_pair = pRays->GetRays()[in_uIndex];
  return VX_Success;
}

VXRESULT CVxBehavioralCtx::GetEmitterListenerPair(VxUInt32 in_uIndex, VxGameObjectID in_listenerID,
                                                  VxEmitterListenerPair& out_pair) const {
  CVxVolumeRayComponent* pRays = m_pGameObj ? m_pGameObj->CreateComponent<CVxVolumeRayComponent>() : nullptr;
  if (!pRays) return VX_Fail;
  const VxRayVolumeDataArray& rays = pRays->GetRays();
  for (VxUInt32 i = 0; i < rays.Length(); ++i) {
    if (rays[i].ListenerID() != in_listenerID) continue;
    // The index counts only the rays toward this listener: with rays toward A, B and A, index 1
    // for A gives the third ray.
    if (in_uIndex-- == 0) {
      out_pair = rays[i];
      return VX_Success;
    }
  }
  return VX_Fail;
}
