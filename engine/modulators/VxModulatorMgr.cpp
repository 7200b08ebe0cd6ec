/*
 * Turns a provider's curves or prepared lists into started modulators and keeps the engine that
 * runs their contexts. The Trigger overloads meet in TriggerWithDrivers, which follows each
 * modulator's own curves recursively and starts the drivers first; TriggerModulator then hands a
 * new context to the engine once its key is registered. Init has to come before contexts can be
 * kept, and Term before destruction. The walk keeps its state in members, so two outermost
 * triggers must not overlap. Lookups by ID go through the global index and yield a reference that
 * the caller gives back.
 */
#include "modulators/VxModulatorMgr.h"

#include "base/VxAssert.h"
#include "gamesync/VxGameSyncEntry.h"
#include "gamesync/VxRtpcCurve.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorCtx.h"
#include "modulators/VxModulatorEngine.h"
#include "modulators/VxModulatorProviderInfo.h"
#include "modulators/VxModulatorToTrigger.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "monitor/VxDeltaMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// The result carries a reference that the caller has to release; null means there is no index or
// the ID was not found in it.
CVxModulator* FindModulator(VxUInt32 in_id) {
  return g_pIndex ? static_cast<CVxModulator*>(g_pIndex->GetModulators().AddRefIndexable(in_id)) : nullptr;
}

// Calls in_f with the ID of every modulator the curves name, once each, in the order of the first
// curve that names it: a node whose curves drive two properties from one modulator starts it
// once (a second start would hand the voice the same transforms again, squaring their gain).
template <class F>
void ForEachModulatorOf(const VxRtpcCurveArray& in_curves, F in_f) {
  const VxUInt32 n = in_curves.Length();
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxRtpcCurve* c = in_curves[i];
    if (c->syncType != VxGameSyncType_Modulator) continue;
    bool bSeen = false;
    // Looks back over the earlier curves instead of keeping a set, so nothing is allocated. Curves
    // naming modulators 7, 9, 7 give calls for 7 and 9 only, as the third finds its match at j =
    // 0.
    for (VxUInt32 j = 0; j < i && !bSeen; ++j)
      bSeen = in_curves[j]->syncType == VxGameSyncType_Modulator && in_curves[j]->syncID == c->syncID;
    if (!bSeen) in_f(c->syncID);
  }
}
}  // namespace

CVxModulatorMgr::~CVxModulatorMgr() { VX_ASSERT(m_pEngine == nullptr); }

VXRESULT CVxModulatorMgr::Init() {
  if (m_pEngine) return VX_Success;
  m_pEngine = VxNew(VxMemID_Object, CVxModulatorEngine());
  return m_pEngine ? VX_Success : VX_InsufficientMemory;
}

void CVxModulatorMgr::TermModulatorEngine() {
  if (m_pEngine) m_pEngine->Term();
}

void CVxModulatorMgr::Term() {
  if (!m_pEngine) return;
  TermModulatorEngine();
  VxDelete(VxMemID_Object, m_pEngine);
  // Clearing the pointer makes a second Term do nothing and lets Init build a new engine.
  m_pEngine = nullptr;
}

VXRESULT CVxModulatorMgr::ProcessModulators() {
  ++m_uProcessed;
  return m_pEngine ? m_pEngine->ProcessModulators(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF) : VX_Success;
}

void CVxModulatorMgr::Trigger(const VxModulatorToTrigger* in_pList, VxUInt32 in_uCount,
                              const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData) {
  if (in_uCount == 0) return;
  ++m_uTriggers;
  m_uLastMode = in_params.eTriggerMode;
  // Each entry's modulators in order, each after those driving its own properties (started for
  // the entry's node and scope, without transforms).
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    const VxModulatorToTrigger& entry = in_pList[i];
    for (VxUInt32 m = 0; m < entry.modulators.Length(); ++m) {
      ++m_uProviderTriggers;
      m_pLastProviderNode = entry.info.pNode;
      m_uLastModulatorID = entry.modulators[m]->ID();
      TriggerWithDrivers(entry.modulators[m], entry.info, in_params, io_pData);
    }
  }
}

void CVxModulatorMgr::Trigger(const VxModulatorProviderInfo& in_provider, const VxRtpcCurveArray& in_curves,
                              const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData) {
  ForEachModulatorOf(in_curves, [&](VxUInt32 in_id) { Trigger(in_provider, in_id, in_params, io_pData); });
}

void CVxModulatorMgr::GetModulators(const VxRtpcCurveArray& in_curves, VxModulatorToTrigger& io_entry) {
  ForEachModulatorOf(in_curves, [&](VxUInt32 in_id) {
    if (CVxModulator* p = FindModulator(in_id)) {
      io_entry.AddModulator(p);  // a list that cannot grow starts fewer modulators
      // AddModulator takes a reference of its own, so the one from the lookup goes back whether or
      // not the list grew.
      p->Release();
    }
  });
}

void CVxModulatorMgr::Trigger(const VxModulatorProviderInfo& in_provider, VxUInt32 in_modulatorID,
                              const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData) {
  // Recorded before the lookup, so a request for an ID that is not loaded still shows in the
  // diagnostics.
  ++m_uProviderTriggers;
  m_pLastProviderNode = in_provider.pNode;
  m_uLastModulatorID = in_modulatorID;
  m_uLastMode = in_params.eTriggerMode;
  CVxModulator* pModulator = FindModulator(in_modulatorID);
  if (!pModulator) return;
  TriggerWithDrivers(pModulator, in_provider, in_params, io_pData);
  pModulator->Release();
}

void CVxModulatorMgr::TriggerWithDrivers(CVxModulator* in_pModulator, const VxModulatorProviderInfo& in_provider,
                                         const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData) {
  // An outermost call clears the visited list; nested calls share it. With A driven by B and B by
  // A, the walk visits A, then B, returns at once on meeting A again, then starts B and finally A.
  if (m_uDepth == 0) m_uNumVisited = 0;
  // Once per outermost trigger: modulators driving each other in a cycle would recurse forever.
  for (VxUInt32 i = 0; i < m_uNumVisited; ++i)
    if (m_visited[i] == in_pModulator) return;
  // Counts the distinct modulators met in the whole walk, siblings included, not the nesting
  // depth: with 32 recorded, a further one is skipped along with its drivers.
  if (m_uNumVisited == kMaxChain) return;  // a chain this long is not authored content
  m_visited[m_uNumVisited++] = in_pModulator;
  ++m_uDepth;
  VxModulatorProviderInfo drivers(in_provider.pNode, in_provider.eMinScope);  // no transforms
  ForEachModulatorOf(in_pModulator->RtpcCurves(), [&](VxUInt32 in_id) {
    if (CVxModulator* pDriver = FindModulator(in_id)) {
      TriggerWithDrivers(pDriver, drivers, in_params, io_pData);
      pDriver->Release();
    }
  });
  --m_uDepth;
  TriggerModulator(in_pModulator, in_provider, in_params, io_pData);
}

void CVxModulatorMgr::TriggerModulator(CVxModulator* in_pModulator, const VxModulatorProviderInfo& in_provider,
                                       const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData) {
  CVxModulatorCtx* pCtx = nullptr;
  bool bNew = false, bTriggered = false;
  in_pModulator->Trigger(in_provider, in_params, io_pData, pCtx, bNew, bTriggered);
  if (!pCtx || !bNew) return;
  // Without an engine SetKey is not even called, so no scope user is added for a context that will
  // not run.
  if (m_pEngine && SetKey(in_pModulator->ID(), pCtx->GetRTPCKey())) {
    m_pEngine->AddContext(pCtx);
    return;
  }
  // The extra reference keeps the context valid through MarkFinished and Term, whatever references
  // those two drop.
  pCtx->AddRef();
  pCtx->MarkFinished();
  pCtx->Term();
  pCtx->Release();
}

bool CVxModulatorMgr::SetKey(VxUInt32 in_modulatorID, const VxRTPCKey& in_key) {
  const VxGameSyncID id(VxGameSyncType_Modulator, in_modulatorID);
  if (!CVxGameSyncScope::AddGameSyncScopeUser(id, in_key)) return false;
  VxDeltaMonitorEnabled::LogRtpcKeyAdded(id, in_key);
  return true;
}

void CVxModulatorMgr::UnsetKey(VxUInt32 in_modulatorID, const VxRTPCKey&, VxUInt64 in_keyHash) {
  VxDeltaMonitorEnabled::LogRtpcKeyRemoved(VxGameSyncID(VxGameSyncType_Modulator, in_modulatorID), in_keyHash);
}

void CVxModulatorMgr::RecapModulatorValues() {
  if (!g_pIndex) return;
  CVxIndexBase& modulators = g_pIndex->GetModulators();
  // Held for the whole loop, so that the map does not change under the iterator.
  AutoIndexReadLock lock(modulators);
  for (CVxIndexBase::MapType::Iterator it = modulators.Map().Begin(); it != modulators.Map().End(); ++it)
    static_cast<CVxModulator*>(*it)->RecapValues();
}

void CVxModulatorMgr::UnsetValuesMatching(VxUInt32 in_modulatorID, const VxRTPCKey& in_key) {
  if (CVxModulator* p = FindModulator(in_modulatorID)) {
    p->FinishCtxsMatchingKey(in_key);
    p->Release();
  }
}

bool CVxModulatorMgr::SupportsAutomatedParams(VxUInt32 in_modulatorID) {
  CVxModulator* p = FindModulator(in_modulatorID);
  if (!p) return false;
  const bool b = p->SupportsAutomatedParams();
  p->Release();
  return b;
}

bool CVxModulatorMgr::IsAutomatedParamCurve(const VxRtpcCurve& in_curve) {
  return in_curve.syncType == VxGameSyncType_Modulator && IsAutomatedParam(in_curve.paramID, in_curve.syncID);
}

void CVxModulatorMgr::GetParamXfrms(const VxRtpcCurveArray& in_curves, VxUInt32 in_modulatorID,
                                    VxModulatorParamXfrmArray& io_xfrms) {
  for (VxRtpcCurveArray::Iterator it = in_curves.Begin(); it != in_curves.End(); ++it) {
    const VxRtpcCurve& c = **it;
    // The ID comparison comes before IsAutomatedParam, so the modulator is looked up only for
    // curves that name it.
    if (c.syncType != VxGameSyncType_Modulator || c.syncID != in_modulatorID || !IsAutomatedParam(c.paramID, in_modulatorID))
      continue;
    VxModulatorParamXfrm x;
    // GetLine fills the scale first, then the offset, the reverse of the VxModulatorXfrm
    // constructor. A line of scale 0.5 and offset 0.25 turns a modulator value of 0.5 into 0.25 +
    // 0.5 × 0.5 = 0.5.
    c.GetLine(x.xfrm.m_fScale, x.xfrm.m_fOffset);
    x.rtpcParamID = c.paramID;
    io_xfrms.AddLast(x);
  }
}
