#include "comm/VxReplayBankMgr.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorData.h"

void CVxReplayBankMgr::Clear() {
  VxAutoLock<CVxLock> lock(m_lock);
  if (m_pszLanguage) VxFree(VxMemID_Profiler, m_pszLanguage);
  m_pszLanguage = nullptr;
}

void CVxReplayBankMgr::SetCurrentLanguage(const char* in_pText, VxUInt32 in_uLength) {
  if (m_pszLanguage) VxFree(VxMemID_Profiler, m_pszLanguage);
  m_pszLanguage = static_cast<char*>(VxAlloc(VxMemID_Profiler, (size_t)in_uLength + 1));
  if (!m_pszLanguage) return;
  if (in_uLength) std::memcpy(m_pszLanguage, in_pText, in_uLength);
  m_pszLanguage[in_uLength] = 0;
}

VXRESULT CVxReplayBankMgr::DispatchMonitorData(VxMonitorData::MonitorDataItem*) {
  VxAutoLock<CVxLock> lock(m_lock);
  return VX_Fail;
}
