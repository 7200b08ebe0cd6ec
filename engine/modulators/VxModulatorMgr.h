// CVxModulatorMgr: the engine-wide entry of the modulators. It owns the modulator engine and runs
// it once per rendered buffer, turns the start of a voice or of another provider into triggers
// of the modulators that drive the provider's curves (the modulators driving those modulators'
// own properties first), registers each new context's key with its scope, forwards the end of a
// scope, and answers which curves the voice pipeline applies per sample. Audio thread, under the
// global lock.
#pragma once

#include "base/VxResult.h"
#include "gamesync/VxRTPCKey.h"
#include "modulators/VxModulatorData.h"

struct VxModulatorProviderInfo;
struct VxModulatorTriggerParams;
struct VxModulatorToTrigger;
class CVxModulator;
class CVxModulatorEngine;
class VxRtpcCurve;
class VxRtpcCurveArray;
class CVxParameterNodeBase;

class CVxModulatorMgr {
 public:
  ~CVxModulatorMgr();
  // Makes the engine: VX_InsufficientMemory without memory.
  VXRESULT Init();
  void Term();
  void TermModulatorEngine();
  // One frame of the pipeline's size. Allocates nothing once the batches are stable.
  VXRESULT ProcessModulators();
  VxUInt32 GetProcessCount() const { return m_uProcessed; }
  CVxModulatorEngine* Engine() const { return m_pEngine; }

  // A voice's start: each entry's modulators in order, at the entry's scope and with its
  // provider's transforms of volume and make-up gain. No allocation beyond the contexts' own.
  void Trigger(const VxModulatorToTrigger* in_pList, VxUInt32 in_uCount, const VxModulatorTriggerParams& in_params,
               CVxModulatorData* io_pData);
  // Every modulator named by a curve of the array (game sync of type modulator), once each, in
  // the order of the curves.
  void Trigger(const VxModulatorProviderInfo& in_provider, const VxRtpcCurveArray& in_curves,
               const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData);
  // One modulator by ID (nothing when it is not loaded), the modulators driving its properties
  // first. Each modulator is started once per such call: a cycle of modulators driving each
  // other ends at the first one met again.
  void Trigger(const VxModulatorProviderInfo& in_provider, VxUInt32 in_modulatorID, const VxModulatorTriggerParams& in_params,
               CVxModulatorData* io_pData);
  void TriggerModulator(CVxModulator* in_pModulator, const VxModulatorProviderInfo& in_provider,
                        const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData);

  // Registers the key as a user of its scope and, on success, logs it as added in the
  // parameter-delta log.
  bool SetKey(VxUInt32 in_modulatorID, const VxRTPCKey& in_key);
  // A context left its modulator: the key is logged as removed (by its hash).
  void UnsetKey(VxUInt32 in_modulatorID, const VxRTPCKey& in_key, VxUInt64 in_keyHash);
  // Every context's key and value of every loaded modulator, into the parameter-delta log (under
  // the modulator index's read lock).
  void RecapModulatorValues();
  // The end of a game object or playing ID: its contexts finish.
  void UnsetValuesMatching(VxUInt32 in_modulatorID, const VxRTPCKey& in_key);

  // Lists in the entry every loaded modulator the curves name (once each, with a reference);
  // unknown IDs are skipped. Allocates the entry's list.
  static void GetModulators(const VxRtpcCurveArray& in_curves, VxModulatorToTrigger& io_entry);
  static bool SupportsAutomatedParams(VxUInt32 in_modulatorID);
  static bool ParamCanBeAutomated(VxUInt32 in_rtpcParamID) { return in_rtpcParamID == 0 || in_rtpcParamID == 5; }
  static bool IsAutomatedParam(VxUInt32 in_rtpcParamID, VxUInt32 in_modulatorID) {
    return ParamCanBeAutomated(in_rtpcParamID) && SupportsAutomatedParams(in_modulatorID);
  }
  static bool IsAutomatedParamCurve(const VxRtpcCurve& in_curve);
  // The transforms (lines in linear gain) of the automated curves of one modulator.
  static void GetParamXfrms(const VxRtpcCurveArray& in_curves, VxUInt32 in_modulatorID, VxModulatorParamXfrmArray& io_xfrms);

  // Requests followed for diagnostics and tests.
  VxUInt32 GetProviderTriggerCount() const { return m_uProviderTriggers; }
  const CVxParameterNodeBase* GetLastProviderNode() const { return m_pLastProviderNode; }
  VxUInt32 GetLastModulatorID() const { return m_uLastModulatorID; }
  VxUInt32 GetTriggerCount() const { return m_uTriggers; }
  VxUInt32 GetLastTriggerMode() const { return m_uLastMode; }

 private:
  void TriggerWithDrivers(CVxModulator* in_pModulator, const VxModulatorProviderInfo& in_provider,
                          const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData);

  static constexpr VxUInt32 kMaxChain = 32;
  CVxModulatorEngine* m_pEngine = nullptr;
  const CVxModulator* m_visited[kMaxChain] = {};
  VxUInt32 m_uNumVisited = 0;
  VxUInt32 m_uDepth = 0;
  VxUInt32 m_uProcessed = 0;
  VxUInt32 m_uTriggers = 0;
  VxUInt32 m_uLastMode = 0;
  VxUInt32 m_uProviderTriggers = 0;
  const CVxParameterNodeBase* m_pLastProviderNode = nullptr;
  VxUInt32 m_uLastModulatorID = 0;
};
