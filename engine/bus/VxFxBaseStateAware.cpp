/*
 * Connects state changes to an effect definition and its running instances. Edits to the state
 * properties copy their accumulation types into the definition and have the instances recompute,
 * while a moving group value goes straight to the instances as an old and new pair. The
 * definition's stored property values are not touched by such a move.
 */
#include "bus/VxFxBaseStateAware.h"

#include "base/VxAssert.h"
#include "bus/VxFxBase.h"
#include "bus/VxPluginRTPCSub.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"

CVxFxBaseStateAware::~CVxFxBaseStateAware() { TermStateData(); }

// Valid only because this class serves as a base of CVxFxBase; the cast checks nothing at run
// time.
CVxFxBase& CVxFxBaseStateAware::Fx() { return static_cast<CVxFxBase&>(*this); }

void CVxFxBaseStateAware::StatePropertiesChanged() {
  const StateProperties* pProps = GetStateProperties();
  const StateChunks* pChunks = GetStateChunks();
  // Properties without a group, or groups without properties, drive nothing, so the definition
  // stays unchanged.
  if (!pProps || pProps->IsEmpty() || !pChunks || pChunks->IsEmpty()) return;
  const StateProperties& props = *pProps;
  for (VxUInt32 i = 0; i < props.Length(); ++i) Fx().SetValueAccumType(props[i].key, props[i].accum);
}

void CVxFxBaseStateAware::UpdateStateParamTargets() {
  // The types must be stored first, as the recalculation works from them.
  StatePropertiesChanged();
  Fx().CalculateProperties();
}

void CVxFxBaseStateAware::NotifyStateParamTargets() { UpdateStateParamTargets(); }

void CVxFxBaseStateAware::PushStateParamUpdate(VxUInt16 in_propertyID, VxUInt8 in_accum, VxUInt32 in_stateGroupID,
                                               VxReal32 in_fOld, VxReal32 in_fNew, bool /*in_bFadeEnded*/) {
  VX_ASSERT(HaveStateData() || !"state data");
  VxDeltaMonitorUpdateBrace brace(VxDeltaType_State, Fx().ID());
  for (PluginRTPCSub* p = Fx().FirstInstance(); p; p = p->pNextItem)
    p->UpdateTargetParam(PluginPropertyUpdateType_State, in_stateGroupID, in_propertyID, in_accum, in_fOld, in_fNew);
}

bool CVxFxBaseStateAware::GetStateParamValues(PluginRTPCSub* in_pTarget, VxUInt16 in_propertyID, VxUInt8& out_accum,
                                              VxReal32& io_fValue) const {
  const StateProperties* pProps = GetStateProperties();
  if (!pProps) return false;
  const VxStatePropertyInfo* pInfo = pProps->Exists(in_propertyID);
  if (!pInfo) return false;
  if (!CVxStateAware::GetStateParamValues(in_pTarget, in_propertyID, pInfo->accum, io_fValue)) return false;
  // Written only on success; on false the caller's accumulation type is untouched.
  out_accum = pInfo->accum;
  return true;
}
