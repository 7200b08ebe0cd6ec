// CVxBus: a node of the mixing-bus tree. Keeps its child busses and the nodes routed to it,
// decides whether it mixes (a mix-bus node of its own) or only controls what is below it, answers
// the parameter queries of the voices and bus instances beneath it, ducks other busses while
// something plays through it, and belongs to the background-music group when authored so.
// Indexed in the bus category and reference-counted like every node (each attached child holds
// one reference on its bus). The bank thread creates busses under the global lock; everything
// else runs on the audio thread. No lock of its own except the background-music lock.
#pragma once

#include <atomic>

#include "base/VxChannelConfig.h"
#include "base/VxKeyList.h"
#include "base/VxSortedKeyArray.h"
#include "gamesync/VxRTPCKey.h"
#include "hierarchy/VxNodeNotif.h"
#include "containers/VxParentNode.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "hierarchy/VxSoundParams.h"

class CVxDuckItem;

struct VxModulatorTriggerParams;
class CVxModulatorData;

class CVxBus : public CVxActiveParent<CVxParameterNodeBase> {
 public:
  // One target of a ducking bus.
  struct VxDuckInfo {
    VxReal32 DuckDb = 0.f;
    VxInt32 FadeOutMs = 0;
    VxInt32 FadeInMs = 0;
    VxCurveInterpolation FadeShape = VxCurveInterpolation_Linear;
    VxUInt32 DuckedProp = VxPropID_Volume;  // 0 or 4
  };
  enum DuckPhase : VxUInt8 { DuckPhase_None = 0, DuckPhase_Ducking = 1, DuckPhase_Recovering = 2 };

  typedef VxChildMap ChildMap;  // borrowed pointers, ascending ID
  typedef CVxKeyList<VxUniqueID, VxDuckInfo> DuckTargets;
  typedef CVxKeyList<VxUniqueID, CVxDuckItem*> DuckItems;    // owns the items

  // What a play count passes up the bus chain.
  struct CounterParameters {
    CVxParameterNodeBase* pLastNode = nullptr;
    bool bMaxNumInstIgnoreParent = false;
  };

  // A new bus (memory category 2; with in_bIsAuxBus an auxiliary bus); null when memory is short.
  static CVxBus* Create(VxUniqueID in_id = 0, bool in_bIsAuxBus = false);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_Bus; }

  // ---- Bank record ----
  // Reads the bus record (output bus, share set, properties, positioning, sends, flags, limits,
  // channel configuration, HDR, ducking, effects, metadata, curves, states). A child attaches to
  // its parent before its fields are read; the first failure ends the read (VX_BankReadError
  // for a short record or a count beyond it, 147 and VX_InitBankNotLoaded for an unknown
  // parent). Bank thread under the global lock; allocates.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);
  VxUniqueID ParentBusID() const { return ParentBus() ? ParentBus()->ID() : 0; }

  // ---- Top-level busses and device share sets ----
  bool IsTopBus() const { return Parent() == nullptr && ParentBus() == nullptr; }
  // The first top-level bus registered (null: none). Global lock.
  static CVxBus* GetMainBus() { return s_TopBusses.Length() ? s_TopBusses[0] : nullptr; }
  static VxUInt32 NumTopBusses() { return s_TopBusses.Length(); }
  static CVxBus* TopBusAt(VxUInt32 i) { return i < s_TopBusses.Length() ? s_TopBusses[i] : nullptr; }
  // Lists this bus among the top-level busses unless it is there. VX_InsufficientMemory when the
  // list cannot grow. Caller holds the global lock; allocates.
  VXRESULT SetMasterBus();
  // The share set of the bus, else the first one up the parent chain (then cached here);
  // 0xFFFFFFFF when none up to the top. No allocation.
  VxUniqueID GetDeviceShareset();
  VxUniqueID GetBusDevice() const { return m_idOutputShareSet; }
  // Stores a new share set down the child busses; a top-level bus asks for a graph
  // re-evaluation in every case. Audio thread.
  void SetBusDevice(VxUniqueID in_shareSetID);
  // After a bus record was read: when there was no main bus before, or when the loaded bus is
  // the main bus and the primary device has no share set, the main bus and the engine's main
  // output settings agree on one device share set (a share set in the settings, or a main bus
  // without one, gives the bus the settings' one; otherwise the settings take the bus's).
  // Caller holds the global lock.
  static void ReconcileMainBusDevice(CVxBus* in_pLoaded, bool in_bHadMainBus);
  static void ReplaceTopBusSharesets(VxUniqueID in_oldID, VxUniqueID in_newID);
  // This bus or a bus up its parent chain is in_pNode.
  bool IsOrIsChildOf(const CVxParameterNodeBase* in_pNode) const;

  // ---- Channel configuration and mixing ----
  VxChannelConfig ChannelConfig() const { return m_channelConfig; }
  VxChannelConfig GetChannelConfig() const { return m_channelConfig; }
  // A standard configuration loses speaker bits 6 and 7; a change tells the lower engine.
  void ChannelConfig(VxChannelConfig in_config);
  bool HasEffect() const;
  // Recomputed on every call (effects, configuration, routing, HDR, sends, output curves). The
  // two commonest reasons are tested inline: parameter refreshes ask it for every bus.
  bool IsMixingBus() const { return IsTopBus() || m_channelConfig.IsValid() || IsMixingBusOtherwise(); }
  // This bus when it mixes, else the first mixing bus up the chain (null: none).
  CVxBus* GetMixingBus();
  // The mixing rules other than being top-level and having a fixed configuration.
  bool IsMixingBusOtherwise() const;
  bool HasListenerRelativeRouting() const { return (NodeFlags() & Flag_ListenerRelative) != 0; }
  void SetListenerRelativeRouting(bool in_b) { SetNodeFlag(Flag_ListenerRelative, in_b); }
  // An HDR bus has its HDR properties 27 to 29 marked as its own.
  bool IsHdrBus() const { return (OverriddenParams() & kHdrBits) == kHdrBits; }
  void SetHdrBus(bool in_b) { SetOverrideBits(kHdrBits, in_b); }
  VxUInt32 MaxNumInstances() const { return m_uMaxNumInstances; }
  VxUInt8 BehaviourFlags() const { return m_uBehaviourFlags; }
  // ---- Effects in force for a bus instance ----
  // The slots for the game object: its override record's, else the global override record's,
  // else the bus's own (null: none stored). No allocation.
  const VxEffectSlots* GetFXs(const CVxRegisteredObj* in_pGameObj) const {
    return SISOwner().GetOverridenFXInfos(in_pGameObj);
  }
  // The slot's effect in force for the game object and its bypass state (see VxGetFXDesc); an
  // empty descriptor and no bypass without an effect. Takes the effect category's read lock.
  void GetFX(VxUInt32 in_uSlot, VxFXDesc& out_desc, CVxRegisteredObj* in_pGameObj) const;
  using CVxParameterNodeBase::GetFX;
  // The media ID at the data index of the effect in force; 0xFFFFFFFF without an effect or past
  // its media.
  void GetFXDataID(VxUInt32 in_uSlot, VxUInt32 in_uDataIndex, VxUInt32& out_id, CVxRegisteredObj* in_pGameObj) const;

  // Effect changes reach the bus's mix-bus nodes in the lower engine.
  void UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj) override;
  void NotifyBypassAllFX(bool in_bBypass, CVxRegisteredObj* in_pGameObj) override;
  void NotifyBypassFX(VxUInt32 in_uSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj) override;
  // The bus's instances read their slots' bypass again (those on the game object; null: all).
  void NotifyBypassFX(CVxRegisteredObj* in_pGameObj) override;
  // A positioning property changed: the bus's instances in the lower engine take it (the first
  // forwards to the second); a top-level bus has nothing to tell. They reach no child: a child
  // bus or a routed node has positioning of its own.
  void PositioningChangeNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj) override;
  void PropagatePositioningNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj) override;
  // The bus's instances drop their positioning and refresh it.
  void InvalidatePositioning() override;
  // Adds a curve; a change between mixing and non-mixing while the bus plays re-evaluates the
  // graph. Allocates.
  VXRESULT AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints);
  // The node's removal; the graph is re-evaluated when the bus stops (or starts) mixing while
  // it has an activity record.
  void RemoveRtpcCurve(VxUInt32 in_curveID);

  // ---- Children ----
  // VX_ChildAlreadyHasAParent (21), VX_AlreadyConnected (5), VX_CannotAddItselfAsAChild (23)
  // for a bus at or above this one (which would close a loop), VX_MaxReached (with a monitor
  // message) for a child bus whose tree would reach deeper than VX_MAX_NODE_TREE_DEPTH, else
  // VX_Success.
  VXRESULT CanAddChild(CVxParameterNodeBase* in_pChild) override;
  // The levels of child busses below this one.
  VxUInt32 TreeHeight() const override;
  // Attaches a routed node or a child bus (moving it from another bus); the child holds one
  // reference on this bus. VX_InsufficientMemory when the map cannot grow. Global lock.
  VXRESULT AddChildInternal(CVxParameterNodeBase* in_pChild) override;
  VXRESULT AddChildByPtr(CVxParameterNodeBase* in_pChild) { return AddChildInternal(in_pChild); }
  // Detaches the child when this bus is its bus (may release the last reference on this bus).
  void RemoveChild(CVxParameterNodeBase* in_pChild) override;
  void RemoveChild(VxUniqueID in_id, bool in_bIsBus);
  VxUInt16 Children() const override { return (VxUInt16)(m_mapChildId.Length() + m_mapSubBusses.Length()); }
  const ChildMap& RoutedChildren() const { return m_mapChildId; }
  const ChildMap& SubBusses() const { return m_mapSubBusses; }

  // Routed children in ascending ID order, then child busses in ascending ID order.
  class ChildrenIterator {
   public:
    ChildrenIterator(const ChildMap& in_first, const ChildMap& in_second)
        : m_pFirst(&in_first), m_pSecond(&in_second), m_pCur(in_first.Length() ? &in_first : &in_second), m_i(0) {}
    bool End() const { return m_i >= m_pCur->Length() && (m_pCur == m_pSecond || m_pSecond->Length() == 0); }
    CVxParameterNodeBase* operator*() const { return (*m_pCur)[m_i]; }
    ChildrenIterator& operator++() {
      ++m_i;
      if (m_i >= m_pCur->Length() && m_pCur == m_pFirst) {
        m_pCur = m_pSecond;
        m_i = 0;
      }
      return *this;
    }

   private:
    const ChildMap* m_pFirst;
    const ChildMap* m_pSecond;
    const ChildMap* m_pCur;
    VxUInt32 m_i;
  };
  ChildrenIterator Begin() const { return ChildrenIterator(m_mapChildId, m_mapSubBusses); }

  // Stop, pause, resume...: routed children from the last to the first, then child busses from
  // the last to the first; a child that leaves during its call makes no other one skipped or
  // repeated. Nothing unless the bus is active or playing. Audio thread.
  void ExecuteAction(ActionParams& in_rParams) override;
  // Properties that mix here (HDR, bus volume, output-bus, sends...) go to the lower engine on a
  // mixing bus; volume, pitch, filters and make-up reach the active children. Audio thread.
  void ParamNotification(NotifParams& in_rParams) override;
  // Every active child hears the ratio (0 for this bus's background-music mute while it holds).
  void MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bIsFromBus) override;
  using CVxActiveParent<CVxParameterNodeBase>::MuteNotification;
  // Every child, routed ones then child busses, ascending ID each.
  void PlayToEnd(CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode, VxPlayingID in_playingID) override;
  bool IsActiveOrPlaying() const override { return m_uPlayCount != 0 || m_uActivityCount != 0; }

  // ---- Counts ----
  // A new instance below: the play count grows up the chain; unless the limits were handled or
  // a bus below ignores its parents' limits, the bus's global instance limit applies (its
  // limiter joins the instance's list, a new instance over it makes room or is refused); the
  // first play starts ducking. The parent's VX_MustBeVirtualized replaces only a success.
  // Audio thread; may allocate the bus's activity chunk.
  VXRESULT IncrementPlayCount(::CounterParameters& io_params, bool in_bNewInstance, bool in_bLimitsHandled) override;
  // The last stop ends ducking; the activity chunk goes when it is of no more use.
  void DecrementPlayCount(::CounterParameters& io_params) override;
  // The bus-only forms: what arrives from below with no instance behind it.
  VXRESULT IncrementPlayCount(CounterParameters& io_params, bool in_bNewInstance, bool in_bLimitsHandled);
  void DecrementPlayCount(CounterParameters& io_params);
  // The global limit of the bus now, and the stored maximum (10 bits).
  void ApplyMaxNumInstances(VxUInt16 in_uMax) override;
  // The bus's modulators are triggered with the bus as their provider (when it has any), then the
  // parent bus's with this bus as the node the walk comes from, unless in_bStopAtMixing and the
  // parent mixes (its own contexts trigger it). No allocation here (the modulator manager's
  // contexts are its own).
  void TriggerModulators(const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData,
                         CVxParameterNodeBase* in_pFromNode, bool in_bStopAtMixing);
  bool IncrementActivityCount(VxUInt16 in_uFlags = 1) override;
  void DecrementActivityCount(VxUInt16 in_uFlags = 1) override;
  VxUInt32 GetPlayCount() const { return m_uPlayCount; }
  VxUInt32 GetActivityCount() const { return m_uActivityCount; }

  // ---- Parameters (dB) ----
  // What a node routed here (or a child bus) collects on its way up: ducked volume, the bus's
  // properties with their RTPC, state and override offsets; only the first bus adds its bus
  // volume. VX_Success. Audio thread; no allocation unless a mute source is new to the map.
  VXRESULT GetAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                              const CVxParameterNodeBase* in_pStopNode = nullptr);
  // The bus's own parameters plus those of the non-mixing busses above it (folded into the
  // output-bus volume and filters). No allocation.
  void GetControlBusParams(VxSoundParams& io_params, const VxRTPCKey& in_key);
  // For the bus's mix-bus context: bus volume (also added to the volume), sends, output bus.
  void GetMixingBusParameters(VxSoundParams& io_params, const VxRTPCKey& in_key);
  // For the voices below a non-mixing bus: bus volume folded into the output-bus volume.
  void GetNonMixingBusParameters(VxSoundParams& io_params, const VxRTPCKey& in_key);
  // The sum of the duck items of property 0 or 4, floored at the maximum duck volume.
  VxReal32 GetDuckedVolume(VxUInt32 in_ePropID) const;
  // A run-time change of properties 0 to 4; only the bus volume can differ per game object.
  void SetVxProp(VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj, VxUInt32 in_eValueMeaning, VxReal32 in_fValue,
                 VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs) override;
  // A mute without game object keeps its ratio (property 7) in the global record; with one,
  // only the monitor hears it.
  void Mute(CVxRegisteredObj* in_pGameObj, VxUInt32 in_eCurve, VxInt32 in_iTimeMs) override;
  void Unmute(CVxRegisteredObj* in_pGameObj, VxUInt32 in_eCurve, VxInt32 in_iTimeMs);
  void UnmuteAll(VxUInt32 in_eCurve, VxInt32 in_iTimeMs) override;
  // A change reaches the parameter targets; HDR properties only mark the HDR state dirty.
  void PushBusParamUpdate(VxUInt32 in_ePropID, VxParamUpdateSrcType in_eSrc, VxUInt32 in_srcID, VxReal32 in_fValue,
                          VxReal32 in_fDelta);

  // ---- HDR ----
  void SetHdrReleaseMode(bool in_b) {
    m_bHdrReleaseStyle = in_b;
    m_bHdrReleaseChanged = true;
  }
  void SetHdrCompressorDirty() { m_bHdrReleaseChanged = m_bHdrThresholdChanged = true; }
  // Threshold and ratio (properties 27, 28); true once after they changed.
  bool GetHdrGainComputer(VxReal32& out_fThreshold, VxReal32& out_fRatio);
  // Release time (property 29) and mode; true once after they changed.
  bool GetHdrBallistics(VxReal32& out_fReleaseTime, bool& out_bReleaseMode);
  VxUInt32 GetGameParamID() const { return (VxUInt32)GetAuthoredProp(VxPropID_HdrWindowTopGameParam).iValue; }
  void ClampWindowTop(VxReal32& io_fValue) const;

  // ---- Ducking (this bus ducks others) ----
  // Adds or replaces a target; a target property other than 0 or 4 is refused
  // (VX_InvalidParameter). Applies at once without fade while the bus ducks. Allocates.
  VXRESULT AddDuck(VxUniqueID in_targetID, VxReal32 in_fDuckDb, VxInt32 in_iFadeOutMs, VxInt32 in_iFadeInMs,
                   VxCurveInterpolation in_eCurve, VxUInt32 in_eProp);
  VXRESULT RemoveDuck(VxUniqueID in_targetID);
  VXRESULT RemoveAllDuck();
  // Kept when longer than one frame, else 0.
  void SetRecoveryTime(VxUInt32 in_uSamples);
  VxUInt32 RecoveryTime() const { return m_uDuckReleaseSamples; }
  VxReal32 DuckFloor() const { return m_fDuckFloorDb; }
  void StartDucking();
  void StopDucking();
  // Queues the internal duck action that ends the recovery. VX_Fail when it cannot.
  VXRESULT RequestDuckNotif();
  void DuckNotif();
  void UpdateDuckedBus();
  DuckPhase GetDuckPhase() const { return (DuckPhase)m_eDuckPhase; }
  const DuckTargets& GetDuckTargets() const { return m_duckTargets; }

  // ---- Ducking (this bus is ducked) ----
  void Duck(VxUniqueID in_duckerID, VxReal32 in_fDuckDb, VxInt32 in_iFadeOutMs, VxCurveInterpolation in_eCurve,
            VxUInt32 in_eProp);
  void Unduck(VxUniqueID in_duckerID, VxInt32 in_iFadeInMs, VxCurveInterpolation in_eCurve, VxUInt32 in_eProp);
  void PauseDuck(VxUniqueID in_duckerID);
  void CheckDuck();
  void SetMaxDuckVolume(VxReal32 in_fDb);
  // The item of a ducking bus on property 0 or 4, or null.
  CVxDuckItem* FindDuckItem(VxUniqueID in_duckerID, VxUInt32 in_eProp) const;
  // An item's value changed: the kept sum of its property follows. No allocation.
  void DuckItemChanged(VxUInt32 in_eProp);

  // Counts the edits of any bus that a mix-bus context's cached parameters may depend on (values,
  // ducks, curves, children, routing, effects): a context whose snapshot is older recomputes.
  // Audio thread or global lock; no allocation.
  // Relaxed: the count orders nothing, and a bank thread may edit under the global lock while
  // another bus is read.
  static VxUInt32 ParamsGeneration() { return s_uParamsGeneration.load(std::memory_order_relaxed); }
  static void BumpParamsGeneration() { s_uParamsGeneration.fetch_add(1, std::memory_order_relaxed); }
  // The node's hooks, counted as edits before the node's own handling.
  void PushStateParamUpdate(VxUInt16 in_key, VxUInt8 in_accum, VxUInt32 in_group, VxReal32 in_fPrevious, VxReal32 in_fValue,
                            bool in_bFadeEnded) override {
    BumpParamsGeneration();
    CVxParameterNodeBase::PushStateParamUpdate(in_key, in_accum, in_group, in_fPrevious, in_fValue, in_bFadeEnded);
  }
  void NotifyStateParamTargets() override {
    BumpParamsGeneration();
    CVxParameterNodeBase::NotifyStateParamTargets();
  }
  void StatePropertiesChanged() override {
    BumpParamsGeneration();
    CVxParameterNodeBase::StatePropertiesChanged();
  }
  // Only while active or playing: with the flag, every mix-bus context of this bus or of a bus
  // below it registers again (its curve references follow the bus's curves); then the node's own
  // targets. Allocates the new registrations.
  void UpdateParamTargetsRegistration(bool in_bUpdateContexts) override;
  // A mixing bus marks its HDR ballistics and has the lower engine reset its volume ramps; then
  // every active child hears the same.
  void RecalcNotification(bool in_bLiveEdit, bool in_bLog) override;
  // The HDR properties (27, 28: gain computer; 29: ballistics) mark their flags; then the
  // node's targets hear the change.
  void NotifyParamChanged(bool in_bLiveEdit, VxUInt32 in_paramID) override;
  void NotifyParamsChanged(bool in_bLiveEdit, const VxParamBitArray& in_params) override;

  // ---- Background music ----
  void SetAsBackgroundMusicBus();
  void UnsetAsBackgroundMusicBus();
  bool IsBackgroundMusicBus() const { return m_bInMusicBusList; }
  // Mute or unmute every background-music bus at once; the init settings' callback hears each
  // change. Takes the global lock, then the background-music lock: any thread.
  static void MuteBackgroundMusic();
  static void UnmuteBackgroundMusic();
  static bool IsBackgroundMusicMuted() { return s_bIsBackgroundMusicMuted; }
  void BackgroundMusic_Mute();
  void BackgroundMusic_Unmute();
  // The muted-map key of this bus's background-music mute.
  VxMutedMapItem BackgroundMusicKey() const;

 protected:
  explicit CVxBus(VxUniqueID in_id);
  ~CVxBus() override;
  void DestroyIndexable() override;
  void OnChildRemoved(CVxParameterNodeBase* /*in_pChild*/) override {}

 private:
  static constexpr VxUInt64 kHdrBits = (VxUInt64)7 << 27;
  VXRESULT ReadBusParams(VX::VxBankCursor& io_cursor);
  VXRESULT ReadBusFx(VX::VxBankCursor& io_cursor);
  VXRESULT ReadBusMetadata(VX::VxBankCursor& io_cursor);
  // The wanted properties of the bus into the parameters: authored value + RTPC + state +
  // override for the key's game object. The mute ratio (7) goes to the map when given.
  void AddPropsTo(VxSoundParams& io_params, const VxRTPCKey& in_key, VxMutedMap* io_pMuted) const;
  VxReal32 PropValue(VxUInt32 in_id, const VxRTPCKey& in_key) const;
  DuckItems* DuckList(VxUInt32 in_eProp) {
    return in_eProp == VxPropID_Volume ? &m_volumeDuckers : in_eProp == VxPropID_BusVolume ? &m_busVolumeDuckers : nullptr;
  }
  const DuckItems* DuckList(VxUInt32 in_eProp) const { return const_cast<CVxBus*>(this)->DuckList(in_eProp); }
  static void SetBackgroundMusicMute(bool in_bMute);

  ChildMap m_mapSubBusses;  // the child busses; the routed children are the parent layer's
  VxUInt32 m_uDuckReleaseSamples = 0;
  VxChannelConfig m_channelConfig;
  VxReal32 m_fDuckFloorDb = -96.3f;
  VxReal32 m_fDuckSum[2] = {0.f, 0.f};  // the items' sums of properties 0 and 4, kept at each change
  DuckTargets m_duckTargets;
  DuckItems m_volumeDuckers;
  DuckItems m_busVolumeDuckers;
  VxUniqueID m_idOutputShareSet = 0xFFFFFFFF;
  VxUInt32 m_uPlayCount = 0;
  VxUInt32 m_uActivityCount = 0;
  VxUInt16 m_uMaxNumInstances = 0;  // 10 bits
  VxUInt8 m_uBehaviourFlags = 0;    // bits 0-2 of the record
  VxUInt8 m_eDuckPhase : 3;
  VxUInt8 m_bHdrReleaseStyle : 1;
  VxUInt8 m_bHdrReleaseChanged : 1;
  VxUInt8 m_bHdrThresholdChanged : 1;
  VxUInt8 m_bInMusicBusList : 1;

  typedef VxArray<CVxBus*, CVxBus*, VxArrayAllocatorNoAlign<VxMemID_Object>> BusList;
  static BusList s_TopBusses;
  static BusList s_BGMBusses;
  static bool s_bIsBackgroundMusicMuted;
  static std::atomic<VxUInt32> s_uParamsGeneration;
  static CVxLock m_BackgroundMusicLock;
};
