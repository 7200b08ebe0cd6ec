// VxEmitterListenerPair: one emitter position toward one listener (a "ray"): the emitter's world
// transform, its distance and angles as the listener sees them, its gains per kind of connection,
// the environment values (percent), spread and aperture, the channels it feeds and the listener's
// ID. VxRayVolumeData adds what the volume and filter computations write: the cone factor and the
// ray's position-dependent LPF and HPF. Plain records, copied whole; no allocation.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"

struct VxGameRayParams;

class VxEmitterListenerPair {
 public:
  VxEmitterListenerPair() {}

  const VxWorldTransform& Emitter() const { return m_emitter; }
  const VxVector64& Position() const { return m_emitter.Position(); }
  void SetEmitter(const VxWorldTransform& in_t) { m_emitter = in_t; }

  VxReal32 Distance() const { return m_fDistance; }
  void SetDistance(VxReal32 in_f) { m_fDistance = in_f; }
  VxReal32 ScalingFactor() const { return m_fScalingFactor; }
  void SetScalingFactor(VxReal32 in_f) { m_fScalingFactor = in_f; }
  VxReal32 EmitterAngle() const { return m_fEmitterAngle; }
  void SetEmitterAngle(VxReal32 in_f) { m_fEmitterAngle = in_f; }
  VxReal32 ListenerAngle() const { return m_fListenerAngle; }
  void SetListenerAngle(VxReal32 in_f) { m_fListenerAngle = in_f; }

  // Linear gains toward direct connections, game-defined and user-defined aux sends.
  VxReal32 fDryMixGain = 1.0f;
  VxReal32 fGameDefAuxMixGain = 1.0f;
  VxReal32 fUserDefAuxMixGain = 1.0f;
  // The gain for a connection type: dry (0), game-defined (1), user-defined (2), else 1.
  VxReal32 GetGainForConnectionType(VxUInt32 in_eType) const {
    return in_eType == 0 ? fDryMixGain : in_eType == 1 ? fGameDefAuxMixGain : in_eType == 2 ? fUserDefAuxMixGain : 1.0f;
  }

  // Percent, 0 to 100.
  VxReal32 Occlusion() const { return m_fOcclusion; }
  VxReal32 Obstruction() const { return m_fObstruction; }
  VxReal32 Diffraction() const { return m_fDiffraction; }
  VxReal32 TransmissionLoss() const { return m_fTransmissionLoss; }
  void SetTransmissionLoss(VxReal32 in_f) { m_fTransmissionLoss = in_f; }
  VxReal32 Spread() const { return m_fSpread; }      // percent
  VxReal32 Aperture() const { return m_fAperture; }  // percent, upper bound of the spread
  void SetSpread(VxReal32 in_f) { m_fSpread = in_f; }
  void SetAperture(VxReal32 in_f) { m_fAperture = in_f; }
  VxReal32 PathGain() const { return m_fPathGain; }
  void SetPathGain(VxReal32 in_f) { m_fPathGain = in_f; }

  VxUInt32 ChannelMask() const { return m_uChannelMask; }
  void SetChannelMask(VxUInt32 in_u) { m_uChannelMask = in_u; }
  VxUInt32 ID() const { return m_uID; }
  void SetID(VxUInt32 in_u) { m_uID = in_u; }
  VxGameObjectID ListenerID() const { return m_listenerID; }
  void SetListenerID(VxGameObjectID in_id) { m_listenerID = in_id; }

  // A ray from one emitter position: occlusion and obstruction (0 to 1) become percent; spread
  // and aperture are copied; diffraction and transmission loss are cleared.
  void UpdateRay(const VxWorldTransform& in_transform, const VxGameRayParams& in_params, VxGameObjectID in_listenerID,
                 VxUInt32 in_uChannelMask, VxUInt32 in_uRayID);
  // A path from spatial audio: diffraction and transmission loss (0 to 1) become percent.
  void UpdateSpatialAudioRay(const VxWorldTransform& in_transform, const VxGameRayParams& in_params, VxReal32 in_fDiffraction,
                             VxReal32 in_fTransmissionLoss, VxReal32 in_fPathGain, VxGameObjectID in_listenerID,
                             VxUInt32 in_uChannelMask, VxUInt32 in_uRayID);

 protected:
  VxWorldTransform m_emitter;
  VxReal32 m_fDistance = 0.0f;  // scaled distance, as the attenuation reads it
  VxReal32 m_fEmitterAngle = 0.0f;
  VxReal32 m_fListenerAngle = 0.0f;
  VxReal32 m_fOcclusion = 0.0f;
  VxReal32 m_fObstruction = 0.0f;
  VxReal32 m_fDiffraction = 0.0f;
  VxReal32 m_fTransmissionLoss = 0.0f;
  VxReal32 m_fSpread = 0.0f;
  VxReal32 m_fAperture = 100.0f;
  VxReal32 m_fScalingFactor = 1.0f;
  VxReal32 m_fPathGain = 1.0f;
  VxUInt32 m_uChannelMask = 0xFFFFFFFFu;
  VxUInt32 m_uID = 0;
  VxGameObjectID m_listenerID = 0;
};

class VxRayVolumeData : public VxEmitterListenerPair {
 public:
  // 0 inside the emitter's inner cone, 1 outside the outer, linear between.
  VxReal32 fConeInterp = 1.0f;
  // This ray's position-dependent filters, 0 to 100.
  VxReal32 fLPF = 0.0f;
  VxReal32 fHPF = 0.0f;
  // The factors the delta monitor logged last time (reset when the ray changes listener).
  VxUInt16 uVolumeDeltaMask = 0;
  VxUInt16 uFilterDeltaMask = 0;

  void SetListenerID(VxGameObjectID in_id) {
    if (in_id != m_listenerID) uVolumeDeltaMask = uFilterDeltaMask = 0;
    m_listenerID = in_id;
  }
  void CopyEmitterListenerData(const VxEmitterListenerPair& in_pair) { static_cast<VxEmitterListenerPair&>(*this) = in_pair; }
};
