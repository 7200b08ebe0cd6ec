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
struct VxModulatorTriggerParams;
class CVxBus;

class CVxMixBusCtx : public CVxBehavioralCtx {
 public:
  CVxMixBusCtx(CVxRegisteredObj* in_pGameObj, CVxBus* in_pBus);
  // Terminates the context when it was initialised.
  ~CVxMixBusCtx() override;

  CVxBus* GetBus() const { return m_pBus; }
  void SetMixBusNode(CVxVPLMixBusNode* in_pNode) { m_pMixBusNode = in_pNode; }
  CVxVPLMixBusNode* GetMixBusNode() const { return m_pMixBusNode; }

  // The bus counts one more activity, the context becomes a target of the bus's parameters and
  // gets its spatial-audio voice and its metadata subscriptions (clones of the bus's metadata
  // plug-ins). VX_Fail when the bus refuses or a metadata clone fails. Allocates.
  VXRESULT Init() override;
  // Unregisters, gives the activity back and leaves the aux list. Idempotent.
  void Term(bool in_bFlag) override;

  // Everything the node reads, recomputed for the context's game object. No allocation on the
  // common path (the first aux-list join allocates nothing either: the list is intrusive).
  // The result is kept: while nothing it depends on has changed but the game-parameter values
  // of the bus's own curves, whose changes arrive as deltas, the next refresh copies it.
  void RefreshParameters();
  void RefreshNonAdditive() override {
    if (m_EffectiveParams.IsNonAdditiveDirty()) m_bEffectiveIsCache = false;
    m_EffectiveParams.UpdateNonAdditive();
  }
  // Replaces the parameters until the next refresh (which then copies the kept result in full).
  void SetEffectiveParams(const VxSoundParams& in_params) {
    m_bEffectiveIsCache = false;
    CVxBehavioralCtx::SetEffectiveParams(in_params);
  }
  // What the context hands the modulator engine: its game object, and trigger mode 1 for a
  // first trigger, 2 for a later one.
  void GetModulatorTriggerParams(VxModulatorTriggerParams& out_params, bool in_bFirstTrigger) const;
  // Each slot's bypass count, and the bypass-all count, from the bus for the game object.
  void RefreshBypassFx();
  bool ParamsValid() const { return m_bAreParametersValid; }
  void InvalidateParams() {
    m_bAreParametersValid = false;
    m_bCacheValid = false;
  }
  bool IsInitialized() const { return m_bInitialized; }

  // ---- Parameter target ----
  // As every parameter target (each curve of the game sync, by ascending curve ID, converts old
  // and new value and hands them to UpdateTargetParam), without the search through a short list.
  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override;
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

 protected:
  // The per-frame evaluation of every behavioural context (CalcEffectiveParams) lands here.
  void RefreshParameters(VxInitialSoundParams*) override { RefreshParameters(); }

 private:
  CVxBus* m_pBus;                             // borrowed
  CVxVPLMixBusNode* m_pMixBusNode = nullptr;  // borrowed; the node owns this context
  CVxMixBusCtx* m_pPrevAux = nullptr;
  CVxMixBusCtx* m_pNextAux = nullptr;
  VxUInt8 m_uMonitoringFlags = 0;
  bool m_bSolo = false;
  bool m_bImplicitSolo = false;
  bool m_bInitialized = false;
  VxInt16 m_iBypassAll = 0;
  static CVxMixBusCtx* s_pAuxHead;

  // The last full refresh, kept up to date by the deltas of the bus's own curves.
  static constexpr VxUInt16 kMaxCacheDeltas = 64;
  static constexpr VxUInt32 kShortCurveList = 8;
  static constexpr VxUInt32 kLocalCurves = 4;
  void RefreshFully();
  bool CanCacheParams() const;
  // A bus-volume change of one of the context's curves (the property's immediate effect, and the
  // kept result's bus volume when that curve is the bus's own).
  void ApplyCurveBusVolumeDelta(bool in_bOwnCurve, VxReal32 in_fDelta) {
    m_EffectiveParams.AddToVolume(in_fDelta);
    if (!m_bCacheValid) return;
    if (in_bOwnCurve && m_uCacheDeltas < kMaxCacheDeltas) {
      m_fCacheVolume += in_fDelta;
      m_fCacheBusVolume += in_fDelta;
      ++m_uCacheDeltas;
    } else {
      m_bCacheValid = false;
    }
  }
  // What a notification needs of each curve reference, copied at the full refresh, with the
  // last two conversions (a curve's conversion depends on its input only): a change of a game
  // parameter then reads neither the reference list nor the curve.
  struct LocalCurve {
    const VxRtpcCurve* pCurve;
    VxGameSyncID syncID;
    VxUInt32 paramID;
    VxUInt32 curveID;
    VxReal32 aIn[2];
    VxReal32 aOut[2];
    VxUInt8 uNext;
    bool bOwnBusVolume;  // a bus-volume curve of the bus itself
    VxReal32 Convert(VxReal32 in_x) {
      if (in_x == aIn[0]) return aOut[0];
      if (in_x == aIn[1]) return aOut[1];
      const VxReal32 y = pCurve->Convert(in_x);
      aIn[uNext] = in_x;
      aOut[uNext] = y;
      uNext ^= 1;
      return y;
    }
  };
  VxUInt32 m_uCacheGeneration = 0;   // the bus tree's edit count at the full refresh
  VxUInt32 m_uCacheCurveRefs = 0;    // the context's curve references then (a removed curve drops one)
  VxUInt16 m_uCacheDeltas = 0;       // deltas applied since; bounds the rounding drift
  bool m_bCacheValid = false;
  bool m_bCacheAuxRoutable = false;
  // The parameters are the kept result but for its bus volume, which only a curve's delta moved
  // (the context's own volume took the same delta).
  bool m_bEffectiveIsCache = false;
  VxUInt8 m_uLocalCurves = 0;        // 0: the references are read
  VxReal32 m_fCacheVolume = 0.f;     // the kept volume and bus volume, with the deltas since
  VxReal32 m_fCacheBusVolume = 0.f;
  LocalCurve m_aLocalCurves[kLocalCurves] = {};
  VxSoundParams m_cachedParams;
  // Last: the large array keeps the fields a refresh reads together.
  VxInt16 m_aBypass[VX_MAX_EFFECTS_PER_NODE] = {};
};
