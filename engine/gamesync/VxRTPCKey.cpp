#include "gamesync/VxRTPCKey.h"

#include "base/VxHash.h"
#include "gameobjects/VxRegisteredObj.h"

VxUInt64 VxRTPCKey::ComputeHash() const {
  VX::FNVHash<VX::Hash64> hash;
  const VxUInt64 uPtr = (VxUInt64)(VxUIntPtr)m_pGameObj;
  hash.Compute(uPtr);
  hash.Compute(m_pGameObj ? m_pGameObj->ID() : ~(VxUInt64)0);
  hash.Compute(m_playingID);
  hash.Compute(m_midiTargetID);
  hash.Compute(m_midiChannel);
  hash.Compute(m_midiNote);
  // The playback instance's pipeline ID; instances have none to give yet.
  const VxUInt32 uPipelineID = 0;
  return hash.Compute(uPipelineID);
}
