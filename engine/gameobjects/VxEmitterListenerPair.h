// VxEmitterListenerPair: the geometry of one emitter position toward one listener (a "ray"): the
// emitter's world transform, its distance and angles as the listener sees them, the channels it
// feeds and the listener's ID. Plain record, copied whole; filled by the listeners' ray code.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"

class VxEmitterListenerPair {
 public:
  VxEmitterListenerPair()
      : m_fDistance(0.0f), m_fScalingFactor(1.0f), m_fEmitterAngle(0.0f), m_fListenerAngle(0.0f), m_fPathGain(1.0f),
        m_uChannelMask(0xFFFFFFFFu), m_uID(0), m_listenerID(0) {}

  const VxWorldTransform& Emitter() const { return m_emitter; }
  const VxVector64& Position() const { return m_emitter.Position(); }
  void SetEmitter(const VxWorldTransform& in_t) { m_emitter = in_t; }

  VxReal32 Distance() const { return m_fDistance; }
  void SetDistance(VxReal32 in_f) { m_fDistance = in_f; }
  VxReal32 ScalingFactor() const { return m_fScalingFactor; }
  void SetScalingFactor(VxReal32 in_f) { m_fScalingFactor = in_f; }
  VxReal32 EmitterAngle() const { return m_fEmitterAngle; }
  VxReal32 ListenerAngle() const { return m_fListenerAngle; }
  VxReal32 PathGain() const { return m_fPathGain; }
  VxUInt32 ChannelMask() const { return m_uChannelMask; }
  VxUInt32 ID() const { return m_uID; }
  VxGameObjectID ListenerID() const { return m_listenerID; }
  void SetListenerID(VxGameObjectID in_id) { m_listenerID = in_id; }

 private:
  VxWorldTransform m_emitter;
  VxReal32 m_fDistance;  // scaled distance, as the attenuation reads it
  VxReal32 m_fScalingFactor;
  VxReal32 m_fEmitterAngle;
  VxReal32 m_fListenerAngle;
  VxReal32 m_fPathGain;
  VxUInt32 m_uChannelMask;
  VxUInt32 m_uID;
  VxGameObjectID m_listenerID;
};
