// CVxMixBusCtx: the behavioural context of one bus instance (a mixing bus on a game object): the
// bus's parameters evaluated for that game object, its effect bypass counts, its monitoring mute
// and solo, and (as every behavioural context) the parameter target through which RTPC and state changes reach it. Owned by its
// mix-bus node (memory category 5); the bus and the game object are borrowed. Audio thread under
// the global lock; nothing here locks.
#pragma once

#include "bus/VxEffectSlots.h"
#include "gamesync/VxParamTarget.h"
#include "playback/VxBehavioralCtx.h"

class CVxVPLMixBusNode;
class CVxBus;

class CVxMixBusCtx : public CVxBehavioralCtx {
 public:
  CVxMixBusCtx(CVxRegisteredObj* in_pGameObj, CVxBus* in_pBus);
  // Terminates the context when it was initialised.
  ~CVxMixBusCtx() override;

  CVxBus* GetBus() const { return m_pBus; }
  void SetMixBusNode(CVxVPLMixBusNode* in_pNode) { m_pMixBusNode = in_pNode; }
  CVxVPLMixBusNode* GetMixBusNode() const { return m_pMixBusNode; }

  // The bus counts one more activity and the context becomes a target of the bus's parameters.
  // VX_Fail when the bus refuses. Allocates the registrations.
  VXRESULT Init() override;
  void Term(bool in_bFlag) override;

  // Everything the node reads, recomputed for the context's game object. No allocation on the
  // common path (the first aux-list join allocates nothing either: the list is intrusive).
  void RefreshParameters();
  void RefreshNonAdditive() { m_EffectiveParams.UpdateNonAdditive(); }
  // Each slot's bypass count, and the bypass-all count, from the bus for the game object.
  void RefreshBypassFx();
  bool ParamsValid() const { return m_bParamsValid; }
  void InvalidateParams() { m_bParamsValid = false; }

  // ---- Parameter target ----
  void NotifyParamChanged(bool in_bLiveEdit, VxUInt32 in_paramID) override;
  void NotifyParamsChanged(bool in_bLiveEdit, const VxParamBitArray& in_params) override;
  VxParamBitArray GetTargetedParamsSet() override;
  // Bus volume (4) is applied to the accumulated volume at once, bypass (48, 49) to the counts;
  // HDR properties mark the bus's HDR state; the rest waits for the next refresh.
  void UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_targetParamID, VxUInt32 in_pushedParamID,
                         VxReal32 in_fValue, VxReal32 in_fDelta) override;

  // ---- Effect bypass counts (a slot is bypassed while its count is not 0) ----
  VxInt16 GetFxBypass(VxUInt32 in_uSlot) const { return in_uSlot < VX_MAX_EFFECTS_PER_NODE ? m_aBypass[in_uSlot] : 0; }
  VxInt16 GetFxBypassAll() const { return m_iBypassAll; }

  // ---- Aux-routable list (intrusive, head first; no allocation) ----
  void AddToAuxList();
  void RemoveFromAuxList();
  bool IsInAuxList() const { return m_pPrevAux || m_pNextAux || s_pAuxHead == this; }
  static CVxMixBusCtx* AuxListHead() { return s_pAuxHead; }
  CVxMixBusCtx* NextAux() const { return m_pNextAux; }
  // Keeps the contexts whose node still sends to an aux bus, walking again while the walk adds
  // new heads. The answer of a node comes from the function (the mix-bus node's aux sends).
  typedef bool (*ManageAuxSendsFunc)(CVxMixBusCtx* in_pCtx);
  static void ManageAuxRoutableBusses(ManageAuxSendsFunc in_fn = nullptr);

  // ---- Monitoring mute and solo ----
  void RefreshMonitoringMuteSolo();
  void ClearMonitoringMuteSolo(bool);
  bool IsMonitoringMute() const { return (m_uMonitoringFlags & 1) != 0; }
  bool IsMonitoringSolo() const { return m_bSolo; }
  bool IsMonitoringImplicitSolo() const { return m_bImplicitSolo; }

 private:
  CVxBus* m_pBus;                             // borrowed
  CVxVPLMixBusNode* m_pMixBusNode = nullptr;  // borrowed; the node owns this context
  CVxMixBusCtx* m_pPrevAux = nullptr;
  CVxMixBusCtx* m_pNextAux = nullptr;
  VxUInt8 m_uMonitoringFlags = 0;
  bool m_bSolo = false;
  bool m_bImplicitSolo = false;
  bool m_bParamsValid = false;
  bool m_bInitialized = false;
  VxInt16 m_iBypassAll = 0;
  VxInt16 m_aBypass[VX_MAX_EFFECTS_PER_NODE] = {};
  static CVxMixBusCtx* s_pAuxHead;
};
