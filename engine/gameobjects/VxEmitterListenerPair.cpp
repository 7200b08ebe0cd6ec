/*
 * Fills a ray record from one emitter position, turning the game's 0 to 1 factors into the percent
 * the record keeps. Distance, angles and mix gains stay as they were.
 */
#include "gameobjects/VxEmitterListenerPair.h"

#include "gameobjects/VxEmitter.h"

void VxEmitterListenerPair::UpdateRay(const VxWorldTransform& in_transform, const VxGameRayParams& in_params,
                                      VxGameObjectID in_listenerID, VxUInt32 in_uChannelMask, VxUInt32 in_uRayID) {
  m_emitter = in_transform;
  m_fObstruction = in_params.obstruction * 100.0f;
  m_fOcclusion = in_params.occlusion * 100.0f;
  m_fSpread = in_params.spread;
  m_fAperture = in_params.aperture;
  m_fDiffraction = 0.0f;
  m_fTransmissionLoss = 0.0f;
  m_uChannelMask = in_uChannelMask;
  m_listenerID = in_listenerID;
  m_uID = in_uRayID;
}

void VxEmitterListenerPair::UpdateSpatialAudioRay(const VxWorldTransform& in_transform, const VxGameRayParams& in_params,
                                                  VxReal32 in_fDiffraction, VxReal32 in_fTransmissionLoss,
                                                  VxReal32 in_fPathGain, VxGameObjectID in_listenerID,
                                                  VxUInt32 in_uChannelMask, VxUInt32 in_uRayID) {
  UpdateRay(in_transform, in_params, in_listenerID, in_uChannelMask, in_uRayID);
  m_fPathGain = in_fPathGain;
  // Written after UpdateRay, which clears both values; set before that call they would be lost. A
  // diffraction of 0.25 is stored as 25.
  m_fDiffraction = in_fDiffraction * 100.0f;
  m_fTransmissionLoss = in_fTransmissionLoss * 100.0f;
}
