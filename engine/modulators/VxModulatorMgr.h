// CVxModulatorMgr: the modulator engine, run once per rendered buffer on the audio thread.
#pragma once

#include "base/VxResult.h"

struct VxModulatorProviderInfo;
struct VxModulatorTriggerParams;
struct VxModulatorToTrigger;
class CVxModulatorData;
class VxRtpcCurveArray;
class CVxParameterNodeBase;

class CVxModulatorMgr {
 public:
  VXRESULT Init() { return VX_Success; }
  void Term() {}
  void TermModulatorEngine() {}
  // Does not allocate or lock.
  void ProcessModulators() { ++m_uProcessed; }
  VxUInt32 GetProcessCount() const { return m_uProcessed; }
  // Starts every modulator that drives one of the curves (those whose game sync is a modulator)
  // for the provider, one Trigger by modulator ID each, in the curves' order. No allocation.
  void Trigger(const VxModulatorProviderInfo& in_provider, const VxRtpcCurveArray& in_curves,
               const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData);
  // Starts one modulator for the provider. No modulator is loaded until the modulator engine
  // exists, so nothing starts: the request is counted, and the last one kept, so that the
  // callers' requests can be followed.
  void Trigger(const VxModulatorProviderInfo& in_provider, VxUInt32 in_modulatorID, const VxModulatorTriggerParams& in_params,
               CVxModulatorData* io_pData);
  VxUInt32 GetProviderTriggerCount() const { return m_uProviderTriggers; }
  const CVxParameterNodeBase* GetLastProviderNode() const { return m_pLastProviderNode; }
  VxUInt32 GetLastModulatorID() const { return m_uLastModulatorID; }
  // Starts the modulators of the listed nodes for a voice. Nothing to start yet: the triggers are
  // only counted (the last mode kept) so that the voices' requests can be followed.
  void Trigger(const VxModulatorToTrigger* /*in_pList*/, VxUInt32 in_uCount, const VxModulatorTriggerParams& in_params,
               CVxModulatorData* /*io_pData*/);
  VxUInt32 GetTriggerCount() const { return m_uTriggers; }
  VxUInt32 GetLastTriggerMode() const { return m_uLastMode; }

 private:
  VxUInt32 m_uProcessed = 0;
  VxUInt32 m_uTriggers = 0;
  VxUInt32 m_uLastMode = 0;
  VxUInt32 m_uProviderTriggers = 0;
  const CVxParameterNodeBase* m_pLastProviderNode = nullptr;
  VxUInt32 m_uLastModulatorID = 0;
};
