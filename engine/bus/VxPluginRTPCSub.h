// PluginRTPCSub: the parameter subscription of one running plug-in. It clones its definition's
// parameter object (lower allocator), follows the game syncs of the definition's curves under one
// RTPC key, keeps the current value of every driven property, and pushes each new value to the
// clone with SetParam. The definition forwards its edits and state changes to it.
//
// Clone and RegisterGameSyncs allocate (worst-case reserves, so that later updates do not);
// game-sync notifications and forwarded edits allocate nothing. Audio thread or global lock.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "bus/VxPluginTypes.h"
#include "gamesync/VxGameSyncTarget.h"
#include "gamesync/VxRTPCKey.h"

class CVxBehavioralCtx;
class CVxFxBase;
class CVxGameSyncMgr;
class VxRtpcCurve;

enum PluginPropertyUpdateType : VxUInt32 {
  PluginPropertyUpdateType_Base = 0,
  PluginPropertyUpdateType_Rtpc = 1,
  PluginPropertyUpdateType_State = 2,
};

class PluginRTPCSub : public IVxGameSyncTarget {
 public:
  PluginRTPCSub() {}
  virtual ~PluginRTPCSub() { Term(); }
  PluginRTPCSub(const PluginRTPCSub&) = delete;
  PluginRTPCSub& operator=(const PluginRTPCSub&) = delete;

  // The game-sync manager the subscriptions use (the engine's by default). Tests set their own.
  static void SetGameSyncMgr(CVxGameSyncMgr* in_pMgr) { s_pMgrOverride = in_pMgr; }

  // Clones the definition's parameter object and joins its instance list; registers for the game
  // syncs of its curves under the key when asked. Null without a definition or parameter object
  // (nothing joined), or when memory fails (everything undone).
  VX::IVxPluginParam* Clone(CVxFxBase* in_pFx, const VxRTPCKey& in_key, bool in_bRegisterGameSyncs);
  // The same for a voice or a bus instance: the context's RTPC key, registered at once. The
  // context must be given.
  VX::IVxPluginParam* Clone(CVxFxBase* in_pFx, CVxBehavioralCtx* in_pCtx);
  // Registers with the global key after a clone made without registration.
  VXRESULT RegisterGameSyncs();
  void Term();
  // Takes the other's clone and definition (the definition's count unchanged).
  void TakeFrom(PluginRTPCSub& io_other);

  void UpdateContextID(VxUInt32 in_contextID, VxUInt32 in_pipelineID) {
    m_contextID = in_contextID;
    m_pipelineID = in_pipelineID;
  }
  VxUInt32 GetContextID() const { return m_contextID; }
  VxUInt32 GetContextPipelineID() const { return m_pipelineID; }
  VxUInt32 GetPluginID() const;
  VX::IVxPluginParam* GetParam() const { return m_pParam; }
  CVxFxBase* GetFx() const { return m_pFx; }
  // The instance's current value of a driven property, when it has one.
  bool GetPropertyValue(VxUInt16 in_propertyID, VxReal32& out_fValue) const;

  const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return m_key; }
  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override;

  // From the definition.
  void SetPluginParam(VxInt16 in_paramID, const void* in_pData, VxUInt32 in_uSize) {
    if (m_pParam) m_pParam->SetParam(in_paramID, in_pData, in_uSize);
  }
  void CalculateProperty(VxUInt16 in_propertyID);
  VxUInt8 CalculateProperty(VxUInt16 in_propertyID, VxReal32 in_fBase);
  void CalculateProperties();
  void AddRtpcCurveRef(const VxRtpcCurve& in_curve);
  void RemoveRtpcCurveRef(VxUInt32 in_curveID);
  void UpdateTargetParam(VxUInt32 in_eType, VxUInt32 in_sourceID, VxUInt16 in_propertyID, VxUInt8 in_accum,
                         VxReal32 in_fOld, VxReal32 in_fNew);
  void StateAwareParamValue(VxUInt16 in_propertyID, VxUInt8 in_accum, VxUInt32 in_stateGroupID, VxReal32 in_fValue);
  // For the profiler's recap: one record in the open parameter-delta bracket for every game
  // parameter that drives a curve of this instance and has a value for its key (the value
  // and the curve's output, reason 9, property 86, object = the context ID). Nothing while the
  // delta log has no open bracket. Allocates nothing.
  void RecapGameSyncs();
  // The property the recap's records name.
  static constexpr VxUInt8 kRecapPropertyID = 86;

  // Accumulation rules shared with the definition: base value and fold of one contribution.
  static VxReal32 AccumBase(VxUInt8 in_accum) { return in_accum == 3 ? 1.f : 0.f; }
  static VxReal32 Accumulate(VxUInt8 in_accum, VxReal32 in_fAcc, VxReal32 in_fValue);

 private:
  struct PropertyValue {
    VxUInt16 propertyID;
    VxUInt8 accum;
    VxReal32 value;
  };
  struct PropertyUpdate {
    VxUInt32 sourceID;
    VxReal32 value;
    VxUInt16 propertyID;
    VxUInt32 type;
  };
  // A curve the instance follows, with where its property's value sits (found on first use; the
  // value array only grows while the references live, so the position stays right). Sixteen
  // bytes: the game sync is kept as its two fields so that the position fits beside them.
  struct CurveRef {
    const VxRtpcCurve* pCurve;
    VxUInt32 syncID;
    VxGameSyncType syncType;
    VxUInt16 uValueIndex;
    VxGameSyncID Id() const { return VxGameSyncID(syncType, syncID); }
    bool Is(const VxGameSyncID& in_id) const { return syncID == in_id.id && syncType == in_id.type; }
  };
  static constexpr VxUInt16 kUnknownIndex = 0xFFFF;
  // The road of the common change, taken by every running instance on every change and so kept
  // beside the parameter object: a game sync that drives exactly one curve of this instance, of
  // an exclusive, additive or boolean property whose value is known. Set by the first change
  // that takes the long road; cleared whenever a curve reference comes or goes or the value
  // array may move. No road while syncType is VxGameSyncType_Invalid.
  struct FastRoad {
    const VxRtpcCurve* pCurve = nullptr;
    PropertyValue* pValue = nullptr;
    VxUInt32 syncID = 0;
    VxGameSyncType syncType = VxGameSyncType_Invalid;
    VxUInt8 accum = 0;
  };
  void ClearFastRoad() { m_fast = FastRoad(); }
  // The common road's step once its curve is converted: the new value (exclusive or boolean) or
  // the change (additive) folded into the property, handed to the parameter object.
  void FollowFastRoad(VxReal32 in_fNew, VxReal32 in_fDelta) {
    PropertyValue& value = *m_fast.pValue;
    value.value = m_fast.accum == 1 ? in_fNew : value.value + in_fDelta;
    m_pParam->SetParam((VxInt16)value.propertyID, &value.value, sizeof(VxReal32));
  }
  static bool KeepsUpdates(VxUInt8 in_accum) { return in_accum == 3 || in_accum == 5; }
  void UpdateTargetParam(VxUInt32 in_eType, VxUInt32 in_sourceID, VxUInt16 in_propertyID, VxUInt8 in_accum,
                         VxReal32 in_fOld, VxReal32 in_fNew, VxUInt16& io_uValueIndex);
  // A game-sync change reaching a run of subscriptions (registered with s_targetKind): the ones
  // on their common road share the conversion of their curve (one per distinct curve of the run)
  // and call SetParam directly; the others take their own road.
  static VxGameSyncTargetRun OnGameSyncRun(VxGameSyncTargetRun in_run, VxGameSyncID in_id, const VxRTPCKey& in_key,
                            const VxGSValue& in_old, const VxGSValue& in_new);
  static const VxGameSyncTargetKind s_targetKind;
  // A change off the common road: every curve of the game sync, then the road for the next one.
  __attribute__((noinline)) void TakeLongRoad(VxGameSyncID in_id, VxReal32 in_fOld, VxReal32 in_fNew);
  // Every curve of the game sync from in_pRef on, through UpdateTargetParam.
  void UpdateCurves(const CurveRef* in_pRef, const CurveRef* in_pEnd, VxGameSyncID in_id, VxReal32 in_fOld,
                    VxReal32 in_fNew);
  CVxGameSyncMgr* Mgr() const;
  // With a context, its key is the one given and its node and modulator data trigger the
  // definition's modulators.
  VXRESULT RegisterGameSyncs(const VxRTPCKey& in_key, CVxBehavioralCtx* in_pCtx);
  // Both Clone forms: the clone for the key, registered with the context (null: none) when asked.
  VX::IVxPluginParam* CloneFor(CVxFxBase* in_pFx, const VxRTPCKey& in_key, CVxBehavioralCtx* in_pCtx,
                               bool in_bRegisterGameSyncs);
  void TriggerModulators(CVxBehavioralCtx* in_pCtx);
  VXRESULT ReserveMemory();
  void UnregisterAll();
  PropertyValue* FindValue(VxUInt16 in_propertyID);
  PropertyValue* FindOrAddValue(VxUInt16 in_propertyID, VxUInt8 in_accum);
  void EraseUpdates(VxUInt16 in_propertyID);
  void AddUpdate(VxUInt32 in_sourceID, VxReal32 in_fValue, VxUInt16 in_propertyID, VxUInt32 in_type);
  void Push(VxUInt16 in_propertyID, VxReal32 in_fValue) {
    if (m_pParam) m_pParam->SetParam((VxInt16)in_propertyID, &in_fValue, sizeof(VxReal32));
  }

  // What a game-sync change reads comes first, so that the parameter object, the common road,
  // the first values and the curve references of an instance share its first cache lines.
  VX::IVxPluginParam* m_pParam = nullptr;
  FastRoad m_fast;
  VxArray<PropertyValue, const PropertyValue&, VxHybridAllocator<4 * sizeof(PropertyValue), 8, VxMemID_Object>,
          VxGrowByPolicy_Hybrid<4>>
      m_values;  // the first four inside the subscription
  VxArray<CurveRef, const CurveRef&, VxHybridAllocator<2 * sizeof(CurveRef), 8, VxMemID_Object>,
          VxGrowByPolicy_Hybrid<2>>
      m_curveRefs;  // grouped by game sync; the first two inside the subscription
  CVxFxBase* m_pFx = nullptr;
  VxArray<PropertyUpdate, const PropertyUpdate&> m_updates;

 public:
  PluginRTPCSub* pNextItem = nullptr;  // link of the definition's instance list

 private:
  // The first two inside the subscription: most instances follow one or two game syncs, and
  // their parameter objects are then not scattered among small allocations.
  VxArray<VxGameSyncID, const VxGameSyncID&, VxHybridAllocator<2 * sizeof(VxGameSyncID), 8, VxMemID_Object>,
          VxGrowByPolicy_Hybrid<2>>
      m_registered;
  VxRTPCKey m_key;
  VxUInt32 m_contextID = 0;
  VxUInt32 m_pipelineID = 0;
  static CVxGameSyncMgr* s_pMgrOverride;
};
