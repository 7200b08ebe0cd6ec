#include "playback/VxBehavioralCtx.h"

#include <atomic>

#include "base/VxMath.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxVolumeThreshold.h"

namespace {
std::atomic<VxUInt32> s_uNextPipelineID{1};
}

const CVxModulatorData CVxBehavioralCtx::s_emptyModulatorData;

CVxBehavioralCtx::CVxBehavioralCtx(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj)
    : m_pNode(in_pNode), m_pGameObj(in_pGameObj), m_uPipelineID(s_uNextPipelineID.fetch_add(1)) {}

CVxBehavioralCtx::~CVxBehavioralCtx() {}

VxUniqueID CVxBehavioralCtx::GetSoundID() const { return m_pNode ? m_pNode->ID() : 0; }

bool CVxBehavioralCtx::IsInitiallyUnderThreshold() {
  CalcEffectiveParams();
  return VxMath::dBToLin(m_EffectiveParams.Volume()) <= VxAudioLibSettings::g_fVolumeThreshold;
}

bool CVxBehavioralCtx::AddUserAuxSend(const VxAuxSendValueEx& in_send) {
  if (m_uNumAuxSends >= kMaxAuxSends) return false;
  m_aAuxSends[m_uNumAuxSends++] = in_send;
  return true;
}

VxUInt32 CVxBehavioralCtx::GetAuxSendsValues(VxAuxSendValueEx* out_pSends) const {
  for (VxUInt32 i = 0; i < m_uNumAuxSends; ++i) out_pSends[i] = m_aAuxSends[i];
  return m_uNumAuxSends;
}
