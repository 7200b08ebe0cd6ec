// CVxModulatorMgr: the modulator engine, run once per rendered buffer on the audio thread.
#pragma once

#include "base/VxResult.h"

struct VxModulatorProviderInfo;
struct VxModulatorTriggerParams;
class CVxModulatorData;
class VxRtpcCurveArray;

class CVxModulatorMgr {
 public:
  VXRESULT Init() { return VX_Success; }
  void Term() {}
  void TermModulatorEngine() {}
  // Does not allocate or lock.
  void ProcessModulators() { ++m_uProcessed; }
  VxUInt32 GetProcessCount() const { return m_uProcessed; }
  // Starts every modulator that drives one of the curves for the provider. Nothing to start yet.
  void Trigger(const VxModulatorProviderInfo& /*in_provider*/, const VxRtpcCurveArray& /*in_curves*/,
               const VxModulatorTriggerParams& /*in_params*/, CVxModulatorData* /*io_pData*/) {}

 private:
  VxUInt32 m_uProcessed = 0;
};
