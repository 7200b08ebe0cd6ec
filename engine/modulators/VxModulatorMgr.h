// CVxModulatorMgr: the modulator engine, run once per rendered buffer on the audio thread.
#pragma once

#include "base/VxResult.h"

class CVxModulatorMgr {
 public:
  VXRESULT Init() { return VX_Success; }
  void Term() {}
  void TermModulatorEngine() {}
  // Does not allocate or lock.
  void ProcessModulators() { ++m_uProcessed; }
  VxUInt32 GetProcessCount() const { return m_uProcessed; }

 private:
  VxUInt32 m_uProcessed = 0;
};
