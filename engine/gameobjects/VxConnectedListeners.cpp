#include "gameobjects/VxConnectedListeners.h"

#include <cstring>

#include "lower/VxVolumeThreshold.h"
#include "memory/VxMemoryMgr.h"

void CVxConnectedListeners::Term() {
  m_listeners.Term();
  m_gains.Term();
  m_auxSends.Term();
}

VXRESULT CVxConnectedListeners::Update(const VxListenerSet& in_set, VxUInt32 in_eOperation) {
  if (in_eOperation > VxListenerOp_Remove) return VX_Success;  // nothing to change
  m_bOverridesDefault = true;
  if (in_eOperation == VxListenerOp_Set) m_listeners.RemoveAll();
  for (VxUInt32 i = 0; i < in_set.Length(); ++i) {
    if (in_eOperation == VxListenerOp_Remove) {
      m_listeners.Unset(in_set[i]);
    } else if (!m_listeners.Set(in_set[i])) {
      return VX_InsufficientMemory;
    }
  }
  return VX_Success;
}

void CVxConnectedListeners::ResetToDefault() {
  m_listeners.RemoveAll();
  m_bOverridesDefault = false;
}

VXRESULT CVxConnectedListeners::SetUserGain(VxGameObjectID in_listener, VxReal32 in_fGain) {
  if (in_listener == VX_INVALID_GAME_OBJECT) {
    // Toward every listener: the gains set before are all replaced by this one.
    m_gains.RemoveAll();
  } else {
    for (VxUInt32 i = 0; i < m_gains.Length(); ++i) {
      if (m_gains[i].listener == in_listener) {
        m_gains[i].fGain = in_fGain;
        return VX_Success;
      }
    }
  }
  return m_gains.AddLast(UserGain{in_listener, in_fGain}) ? VX_Success : VX_InsufficientMemory;
}

VxReal32 CVxConnectedListeners::GetUserGain(VxGameObjectID in_listener) const {
  VxReal32 fAll = 1.0f;
  for (VxUInt32 i = 0; i < m_gains.Length(); ++i) {
    if (m_gains[i].listener == in_listener) return m_gains[i].fGain;
    if (m_gains[i].listener == VX_INVALID_GAME_OBJECT) fAll = m_gains[i].fGain;
  }
  return fAll;
}

VXRESULT CVxConnectedListeners::SetAuxGains(const VxAuxSendValue* in_pValues, VxUInt32 in_uCount) {
  m_auxSends.RemoveAll();
  if (in_uCount && m_auxSends.Reserve(in_uCount) != VX_Success) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    VxAuxSendValue v;
    memcpy(&v, &in_pValues[i], sizeof(v));  // the record's items are only 4-byte aligned
    m_auxSends.AddLast(v);
  }
  return VX_Success;
}

VxReal32 CVxConnectedListeners::GetOutputGainNormalizationFactor() const {
  const VxGameObjectID own = GetOwner() ? ID() : VX_INVALID_GAME_OBJECT;
  VxReal32 fSum = 0.0f;
  for (VxUInt32 i = 0; i < m_auxSends.Length(); ++i)
    if (m_auxSends[i].listenerID != own && m_auxSends[i].auxBusID != 0) fSum += m_auxSends[i].fControlValue;
  for (VxUInt32 i = 0; i < m_gains.Length(); ++i) fSum += m_gains[i].fGain;
  return fSum > VxAudioLibSettings::g_fVolumeThreshold ? 1.0f / fSum : 1.0f;
}
