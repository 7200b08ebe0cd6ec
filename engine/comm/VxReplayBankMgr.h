// CVxReplayBankMgr: repeats the captured bank and media loads and holds playback back until they
// are done. Owned by the replay manager, which hands it the bank items during its dispatch pass.
// Built so far: its lifetime and the current language that the capture's init items set. Repeating
// loads is not built yet: no item is applied, nothing is ever pending.
#pragma once

#include "base/VxPlatform.h"
#include "comm/VxReplay.h"

class CVxReplayBankMgr {
 public:
  CVxReplayBankMgr() {}
  ~CVxReplayBankMgr() { Clear(); }

  VXRESULT Init(VX::Replay::IBankNameResolver* in_pResolver) {
    m_pResolver = in_pResolver;
    return VX_Success;
  }
  void Term() { Clear(); }
  VXRESULT OnInitSoundEngine() { return VX_Success; }
  void OnTermSoundEngine() {}
  void Start() { VxAutoLock<CVxLock> lock(m_lock); }
  void Stop() { VxAutoLock<CVxLock> lock(m_lock); }
  // Forgets the language.
  void Clear();

  // Copies the text (not zero-terminated, in_uLength bytes); no language when memory is short.
  void SetCurrentLanguage(const char* in_pText, VxUInt32 in_uLength);
  const char* GetCurrentLanguage() const { return m_pszLanguage; }

  // Types 4, 29, 30 and 31.
  static bool HandlesDataOfType(VxUInt8 in_uType) {
    return in_uType == 4 || in_uType == 29 || in_uType == 30 || in_uType == 31;
  }
  VXRESULT DispatchMonitorData(VxMonitorData::MonitorDataItem* in_pItem);
  bool HasPendingBankOperations() { return false; }

 private:
  char* m_pszLanguage = nullptr;  // profiler memory
  CVxLock m_lock;
  VX::Replay::IBankNameResolver* m_pResolver = nullptr;
};
