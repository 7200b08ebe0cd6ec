#include "music/VxStingers.h"

VxInt32 CVxStinger::DontRepeatTime(VxUInt32 in_uSampleRate) const {
  if (m_iDontRepeatTime <= 0) return 0;
  const VxInt64 iSamples = (VxInt64)m_iDontRepeatTime * in_uSampleRate / 1000;
  return iSamples > 0x7FFFFFFF ? 0x7FFFFFFF : (VxInt32)iSamples;
}

VXRESULT CVxStingers::Set(const CVxStinger* in_pStingers, VxUInt32 in_uCount) {
  m_stingers.RemoveAll();
  if (in_uCount == 0) return VX_Success;
  if (!in_pStingers || m_stingers.Reserve(in_uCount) != VX_Success) return VX_Fail;
  for (VxUInt32 i = 0; i < in_uCount; ++i)
    if (!m_stingers.AddLast(in_pStingers[i])) return VX_Fail;
  return VX_Success;
}

VXRESULT CVxStingers::AddOverriding(const CVxStingers& in_own) {
  for (VxUInt32 i = 0; i < in_own.Length(); ++i) {
    const CVxStinger& stinger = in_own[i];
    for (VxUInt32 j = m_stingers.Length(); j-- > 0;)
      if (m_stingers[j].TriggerID() == stinger.TriggerID()) m_stingers.EraseSwap(j);
    if (!m_stingers.AddLast(stinger)) return VX_Fail;
  }
  return VX_Success;
}
