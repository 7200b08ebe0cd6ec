// CVxParameterNodeBase: the base of every authored node (busses, actor-mixers, containers,
// sounds, music nodes): its place in the actor-mixer tree and in the bus tree, its category, and
// the request entry point through which actions reach its playing instances. Reference-counted
// through the object index (audio-node or bus category). Only what scheduling and action filters
// need is here so far; the property model comes with the node tree itself.
#pragma once

#include "bank/VxBankCursor.h"
#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/VxEffectSlots.h"
#include "gamesync/VxParamTarget.h"
#include "gamesync/VxRtpcCurve.h"
#include "gamesync/VxStateAware.h"
#include "hierarchy/VxIndexable.h"
#include "hierarchy/VxPropBundle.h"

struct ActionParams;
struct VxPBIParams;
struct NotifParams;
struct VxMutedMapItem;
class CVxRegisteredObj;
class CVxGameObject;

enum VxNodeCategory : VxUInt32 {
  VxNodeCategory_Bus = 0,
  VxNodeCategory_ActorMixer = 1,
  VxNodeCategory_RanSeqCntr = 2,
  VxNodeCategory_Sound = 3,
  VxNodeCategory_SwitchCntr = 4,
  VxNodeCategory_LayerCntr = 5,
  VxNodeCategory_MusicTrack = 6,
  VxNodeCategory_MusicSegment = 7,
  VxNodeCategory_MusicRanSeqCntr = 8,
  VxNodeCategory_MusicSwitchCntr = 9,
  VxNodeCategory_AuxBus = 10
};

// One node of an object query: its ID, its parent's ID (0 for none) and its depth below the
// queried object.
struct VxObjectInfo {
  VxUniqueID objID;
  VxUniqueID parentID;
  VxInt32 iDepth;
};

class CVxParameterNodeBase : public CVxIndexable, public CVxStateAware, public IVxEffectSlotsOwner {
 public:
  // Node types of GetNodePtrAndAddRef.
  enum { NodeType_Audio = 0, NodeType_Bus = 1 };

  // The bus (type 1) or audio node (type 0) of that ID with one reference, or null. Takes the
  // category's read lock for the lookup only; no allocation.
  static CVxParameterNodeBase* GetNodePtrAndAddRef(VxUniqueID in_uID, VxUInt32 in_eNodeType);

  // The parent in the actor-mixer tree (or, for a bus, its parent bus); null at the top. Borrowed.
  CVxParameterNodeBase* Parent() const { return m_pParent; }
  // The node's own output bus when it overrides its output; null otherwise. Borrowed.
  CVxParameterNodeBase* ParentBus() const { return m_pParentBus; }
  bool IsBusCategory() const { return NodeCategory() == VxNodeCategory_Bus || NodeCategory() == VxNodeCategory_AuxBus; }

  void SetParent(CVxParameterNodeBase* in_pParent) { m_pParent = in_pParent; }
  // The node was attached through its bus's AddChildInternal and holds a reference on it; the
  // node's destruction then detaches it from the bus.
  bool HoldsParentBusRef() const { return m_bHoldsParentBusRef; }
  void SetHoldsParentBusRef(bool in_b) { m_bHoldsParentBusRef = in_b; }
  // Sets or clears the output bus and override bits 13-15 with it; a change re-evaluates the
  // lower engine's graph.
  void SetParentBus(CVxParameterNodeBase* in_pBus);

  virtual VxUInt32 NodeCategory() const = 0;
  // Applies a stop, pause, resume, break or release request to the node's playing instances.
  // Audio thread or global lock.
  virtual void ExecuteAction(ActionParams& in_rParams) = 0;
  // The same request for the node's own records only, not passed to its children: the upper
  // renderer's broadcasts reach every active node this way. Nodes that keep no records of their
  // own have nothing to do. Audio thread or global lock.
  virtual void ExecuteActionNoPropagate(ActionParams& /*in_rParams*/) {}
  // Plays the node for the request (creates its playing instances). Audio thread or global
  // lock; allocates what the instances need. Nodes that cannot be played answer VX_NotImplemented.
  virtual VXRESULT Play(VxPBIParams& /*in_rParams*/) { return VX_NotImplemented; }
  // Appends the node's descendants to an object query at io_uIndex with increasing depth from
  // in_iDepth, or only counts them when in_uCapacity is 0; stops when io_uIndex reaches a nonzero
  // capacity. Nodes without children add nothing. No allocation.
  virtual void GetChildren(VxUInt32 /*in_uCapacity*/, VxObjectInfo* /*out_pInfos*/, VxUInt32& /*io_uIndex*/,
                           VxInt32 /*in_iDepth*/) {}

  VxUInt32 IndexCategoryOf() const override { return IsBusCategory() ? INDEX_BUS : INDEX_AUDIONODE; }

  // Forgets the selection state of a playlist (random/sequence containers override it; other
  // nodes keep nothing of the kind). Audio thread or global lock; no allocation.
  virtual void ResetSpecificInfo() {}

  // ---- Notifications from above (a bus or a parent) ----
  // A property of a node above changed: nodes with playing instances refresh them. Audio thread;
  // no allocation. Nodes without instances do nothing.
  virtual void ParamNotification(NotifParams& /*in_rParams*/) {}
  // A mute source above changed its ratio (in_bIsFromBus: a bus forwarded it). Audio thread.
  virtual void MuteNotification(VxReal32 /*in_fRatio*/, const VxMutedMapItem& /*in_item*/, bool /*in_bIsFromBus*/) {}
  // Something plays through the node, or it keeps an activity record. Nodes that keep no count
  // answer false.
  virtual bool IsActiveOrPlaying() const { return false; }

  // ---- Monitoring mute and solo (set by the authoring tool) ----
  // Engine-wide counts of nodes with the bit set, non-bus nodes and busses apart. Audio thread.
  static VxUInt32 g_uSoloCount;
  static VxUInt32 g_uMuteCount;
  static VxUInt32 g_uSoloCount_bus;
  static VxUInt32 g_uMuteCount_bus;
  static bool g_bIsMonitoringMuteSoloDirty;

  // Set or clear the node's bit; busses count in the bus counters. The dirty flag is set in every
  // case. No allocation, no lock.
  virtual void MonitoringSolo(bool in_bSolo) {
    _MonitoringSolo(in_bSolo, IsBusCategory() ? g_uSoloCount_bus : g_uSoloCount);
  }
  virtual void MonitoringMute(bool in_bMute) {
    _MonitoringMute(in_bMute, IsBusCategory() ? g_uMuteCount_bus : g_uMuteCount);
  }
  bool IsMonitoringSolo() const { return m_bMonitoringSolo; }
  bool IsMonitoringMute() const { return m_bMonitoringMute; }

  // The dirty flag, cleared by the read.
  static bool IsRefreshMonitoringMuteSoloNeeded() {
    const bool b = g_bIsMonitoringMuteSoloDirty;
    g_bIsMonitoringMuteSoloDirty = false;
    return b;
  }
  static void SetMonitoringMuteSoloDirty() { g_bIsMonitoringMuteSoloDirty = true; }
  // The four counters to 0 and the dirty flag cleared (engine start-up). The nodes' bits are left.
  static void ResetMonitoringMuteSolo() {
    g_uSoloCount = g_uMuteCount = g_uSoloCount_bus = g_uMuteCount_bus = 0;
    g_bIsMonitoringMuteSoloDirty = false;
  }
  static bool IsVoiceMonitoringSoloActive() { return g_uSoloCount != 0; }
  static bool IsBusMonitoringSoloActive() { return g_uSoloCount_bus != 0; }
  static bool IsVoiceMonitoringMuteSoloActive() { return g_uSoloCount != 0 || g_uMuteCount != 0; }
  static bool IsBusMonitoringMuteSoloActive() { return g_uSoloCount_bus != 0 || g_uMuteCount_bus != 0; }
  static bool IsAnyMonitoringMuteSoloActive() {
    return IsVoiceMonitoringMuteSoloActive() || IsBusMonitoringMuteSoloActive();
  }

  // ---- Effects (up to 255 slots) ----
  static constexpr VxUInt32 kNumFXSlots = VX_MAX_EFFECTS_PER_NODE;
  // An effect of a slot changed (playable nodes refresh their voices).
  void UpdateFX(VxUInt32 /*in_uSlot*/, CVxRegisteredObj* /*in_pGameObj*/) override {}
  // Assigns the effect (share set, or custom effect when in_bShareSet is false; ID 0: none) to
  // the slot when the level is at least the slots' current one. VX_InvalidParameter for a slot
  // past the last; a slot that is, or lies above, a rendered one answers VX_RenderedFX. Audio
  // thread; allocates a slot on first use.
  virtual VXRESULT SetFX(VxUInt32 in_uSlot, VxUniqueID in_fxID, bool in_bShareSet, VxUInt32 in_eOverrideMode);
  // The effect ID of a slot (0: none, or a slot past the last).
  VxUniqueID GetFX(VxUInt32 in_uSlot) const { return in_uSlot < kNumFXSlots ? m_effectSlots.GetFXID((VxUInt8)in_uSlot) : 0; }
  // The slot's entry, or null when the slot holds nothing.
  const VxEffectSlot* GetEffectSlot(VxUInt32 in_uSlot) const {
    return in_uSlot < kNumFXSlots && m_effectSlots.Slots() ? m_effectSlots.Slots()->Get((VxUInt8)in_uSlot) : nullptr;
  }
  VxOwnedEffectSlots& EffectSlots() { return m_effectSlots; }
  const VxOwnedEffectSlots& EffectSlots() const { return m_effectSlots; }
  // The authored bypass, of all effects or of one slot.
  VXRESULT MainBypassAllFX(bool in_bBypass);
  VXRESULT MainBypassFX(VxUInt32 in_uSlot, bool in_bBypass);
  // A bypass for one game object (null: every game object). When an RTPC or a state drives the
  // bypass of the effect owner, reason 109 is posted and the voices are not told.
  void BypassAllFX(bool in_bBypass, CVxRegisteredObj* in_pGameObj, bool in_bIsReset);
  void BypassFX(VxUInt32 in_uSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj, bool in_bIsReset);
  bool GetBypassAllFX(const CVxRegisteredObj* in_pGameObj) const;
  bool GetBypassFX(VxUInt32 in_uSlot, const CVxRegisteredObj* in_pGameObj) const;
  // Live voices hear a bypass change (playable nodes override).
  virtual void NotifyBypassAllFX(bool /*in_bBypass*/, CVxRegisteredObj* /*in_pGameObj*/) {}
  virtual void NotifyBypassFX(VxUInt32 /*in_uSlot*/, bool /*in_bBypass*/, CVxRegisteredObj* /*in_pGameObj*/) {}
  // The game object goes (it is being destroyed: only its address is meaningful): drop every
  // state this node keeps for it (nodes that keep some).
  virtual void Unregister(CVxGameObject* /*in_pGameObj*/) {}
  VxUInt32 NumBypassNotifications() const { return m_uBypassNotifications; }

  // ---- Metadata slots ----
  struct MetadataSlot {
    VxUniqueID id = 0;
    bool bShareSet = false;
  };
  // A new array of in_uCount empty slots, when the level is at least the current one.
  VXRESULT AllocateMetadata(VxUInt32 in_uCount, VxInt32 in_iLevel);
  // VX_InvalidParameter for a slot past the allocated count.
  VXRESULT SetMetadata(VxUInt32 in_uSlot, VxUniqueID in_id, bool in_bShareSet, VxInt32 in_iLevel);
  VxUInt32 GetNumMetadataSlots() const { return m_pMetadata ? m_pMetadata->uCount : 0; }
  const MetadataSlot* GetMetadataSlot(VxUInt32 i) const {
    return m_pMetadata && i < m_pMetadata->uCount ? &m_pMetadata->pSlots[i] : nullptr;
  }

  // ---- Per-object property values (flat, until the override records come) ----
  // Sets a property value for one game object (null: every game object) with a transition.
  // Audio thread; allocates the first value of a (property, object) pair (category 2).
  virtual void SetVxProp(VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj, VxUInt32 in_eValueMeaning, VxReal32 in_fValue,
                         VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs);
  // Some per-object value is set.
  bool HasPropValues() const { return m_propValues.Length() != 0; }
  // The value set for (property, object); false when none.
  bool GetVxProp(VxUInt32 in_ePropID, const CVxRegisteredObj* in_pGameObj, VxReal32& out_fValue) const;

  // ---- Authored properties ----
  VxNodePropBundle& Props() { return m_props; }
  const VxNodePropBundle& Props() const { return m_props; }
  VxPropValue GetAuthoredProp(VxUInt32 in_id) const {
    return m_props.GetVxProp(in_id, in_id < VxPropID_NUM ? g_VxPropDefault[in_id] : VxPropValue());
  }
  // Custom property n is stored under ID 86 + n.
  const VxPropValue* FindCustomProp(VxUInt32 n) const { return n + VxPropID_NUM <= 255 ? m_props.FindProp(VxPropID_NUM + n) : nullptr; }

  // ---- Override bits and node flags ----
  static constexpr VxUInt64 kPositioningBits = ((~(VxUInt64)0) >> (63 - 47)) & ~(((VxUInt64)1 << 35) - 1);
  static constexpr VxUInt64 kOutputBusBits = ((VxUInt64)7) << 13;
  bool IsOverridden(VxUInt32 in_bit) const { return in_bit < 64 && ((m_overriddenParams >> in_bit) & 1) != 0; }
  VxUInt64 OverriddenParams() const { return m_overriddenParams; }
  void SetOverrideBits(VxUInt64 in_mask, bool in_bOn) {
    if (in_bOn)
      m_overriddenParams |= in_mask;
    else
      m_overriddenParams &= ~in_mask;
  }
  enum NodeFlag : VxUInt32 {
    Flag_VVoicesOverride = 1u << 12,
    Flag_GlobalLimit = 1u << 13,
    Flag_PriorityDistFactor = 1u << 14,
    Flag_IsBus = 1u << 16,
    Flag_UseGameAuxSends = 1u << 17,
    Flag_ListenerRelative = 1u << 18,
    Flag_OverrideMidiEvents = 1u << 22,
    Flag_OverrideMidiNoteTracking = 1u << 23,
    Flag_MidiNoteTracking = 1u << 24,
    Flag_MidiBreakLoopOnNoteOff = 1u << 25
  };
  VxUInt32 NodeFlags() const { return m_uNodeFlags; }
  void SetNodeFlag(VxUInt32 in_flag, bool in_b) {
    if (in_b)
      m_uNodeFlags |= in_flag;
    else
      m_uNodeFlags &= ~in_flag;
  }
  VxUInt32 SpeakerPanningType() const { return (m_uNodeFlags >> 19) & 7; }
  bool PriorityOverrideParent() const { return IsOverridden(6); }
  bool PositioningInfoOverrideParent() const { return (m_overriddenParams & kPositioningBits) != 0; }
  // The first node up that overrides MIDI events behaviour (or the top) gives its flag.
  bool IsMidiBreakLoopOnNoteOff() const;
  bool IsMidiNoteTracking(VxInt32& out_rootNote) const;
  // Sets the bus flag from the category. VX_Success.
  VXRESULT Init() {
    SetNodeFlag(Flag_IsBus, IsBusCategory());
    return VX_Success;
  }

  // ---- Sends ----
  VxUniqueID GetAuxBusSend(VxUInt32 i) const { return m_pAux && i < 4 ? m_pAux[i] : 0; }
  VxUniqueID GetReflectionsAuxBus() const { return m_reflectionsAuxBus; }

  // ---- Positioning ----
  // Bits 0-2 3D position type, 3-5 spatialization mode, 6 attenuation, 7 hold emitter, 8 hold
  // listener orientation, 9 diffraction.
  VxUInt16 PositioningSettings() const { return m_positioning; }
  struct PathVertex {
    VxReal32 x, y, z;
    VxInt32 iDuration;
  };
  struct PathPlayListItem {
    const PathVertex* pVertices;
    VxUInt32 uNumVertices;
    VxReal32 fRangeX, fRangeY, fRangeZ;
  };
  struct Automation {
    VxUniqueID pathOwner = 0;
    VxUInt32 uPathMode = 0;
    VxInt32 iTransitionTime = 0;
    PathVertex* pVertices = nullptr;
    VxUInt32 uNumVertices = 0;
    PathPlayListItem* pPlayList = nullptr;
    VxUInt32 uPlayListCountAndLooping = 0;  // bits 0-30 count, bit 31 looping
    VxUInt32 NumPlayListItems() const { return uPlayListCountAndLooping & 0x7FFFFFFF; }
  };
  const Automation* Get3DAutomation() const { return m_p3DAutomation; }
  // The 2D part handed to voices.
  struct BaseGenParams {
    VxReal32 fPanLR = 0.5f, fPanFR = 1.0f, fPanDU = 0.0f, fCenterPct = 100.0f;
    VxUInt8 uFlags = 0;  // bits 0-2 speaker panning type, bit 3 listener-relative routing
  };
  // The stored pans and center percent plus the node's curves on them for the key; a node with
  // a curve on the center percent ignores its stored value. No allocation.
  void Get2DParams(const VxRTPCKey& in_key, BaseGenParams& out_params) const;
  // Copies the vertices and builds the play list; an item whose vertices run past the last one
  // is refused (VX_Fail). VX_InvalidParameter for a zero count, VX_InsufficientMemory.
  VXRESULT PosSetPath(const VxUInt8* in_pVertices, VxUInt32 in_uNumVertices, const VxUInt8* in_pItems, VxUInt32 in_uNumItems);
  void PosSetPathRange(VxUInt32 i, VxReal32 x, VxReal32 y, VxReal32 z);

  // ---- Node-base record ----
  // Reads the node-base record (effects, metadata, output bus, parent, flags, properties,
  // positioning, sends, advanced settings, states, RTPC curves); a partial load reads only the
  // effects. The first result other than VX_Success ends it. Bank thread under the global lock;
  // allocates.
  VXRESULT SetNodeBaseParams(VX::VxBankCursor& io_cursor, bool in_bPartialLoadOnly);
  // The parts read by the playable node. Nodes that cannot read them refuse the record.
  virtual VXRESULT SetInitialFxParams(VX::VxBankCursor& /*io_cursor*/, bool /*in_bPartialLoadOnly*/) { return VX_NotImplemented; }
  virtual VXRESULT SetInitialMetadataParams(VX::VxBankCursor& /*io_cursor*/) { return VX_NotImplemented; }
  virtual VXRESULT SetInitialParams(VX::VxBankCursor& /*io_cursor*/) { return VX_NotImplemented; }
  virtual VXRESULT SetAdvSettingsParams(VX::VxBankCursor& /*io_cursor*/);
  // The record layouts of those parts, for the nodes that read them: the effects chunk (a
  // partial load applies only the rendered marks), the metadata chunk, the two property bundles.
  VXRESULT ReadFxChunk(VX::VxBankCursor& io_cursor, bool in_bPartialLoadOnly);
  VXRESULT ReadMetadataChunk(VX::VxBankCursor& io_cursor);
  VXRESULT ReadPropBundles(VX::VxBankCursor& io_cursor, VxNodeRangedPropBundle& io_ranges);
  VXRESULT SetPositioningParams(VX::VxBankCursor& io_cursor);
  VXRESULT SetAuxParams(VX::VxBankCursor& io_cursor);
  // Adopts a child (containers and busses). Nodes without children refuse.
  virtual VXRESULT AddChildInternal(CVxParameterNodeBase* in_pChild);
  // The owner interface of the RTPC curve reader.
  VXRESULT ReserveRtpcCurves(VxUInt32 in_uCount) { return m_rtpcCurves.Reserve(in_uCount); }
  VXRESULT AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints);
  const VxRtpcCurveArray& RtpcCurves() const { return m_rtpcCurves; }
  // True when an RTPC curve drives the property (the low byte of the key).
  bool HasRtpcOn(VxUInt32 in_propID) const;

  // ---- Parameter targets ----
  // Registers the target on this node, its parents and (when asked) its bus chain, with the
  // properties each node is a source of, and hands it the nodes' curves. Allocates.
  void RegisterParamTarget(CVxParamTarget* in_pTgt, const VxParamBitArray& in_params, bool in_bToBusHierarchy);
  void UnregisterParamTarget(CVxParamTarget* in_pTgt, const VxParamBitArray& in_params, bool in_bToBusHierarchy);
  // Pushes a change to the targets registered here for that property: with a game object, only
  // its targets (newest first); without, all in array order. No allocation.
  void PushParamUpdate(VxUInt32 in_paramID, const CVxRegisteredObj* in_pGameObj, bool in_bAllObjects, VxReal32 in_fValue,
                       VxReal32 in_fDelta, VxParamUpdateSrcType in_eSrc = VxParamUpdateSrcType_Prop, VxUInt32 in_srcID = 0);
  VxUInt32 NumParamTargets() const { return m_pParamTargets ? m_pParamTargets->Length() : 0; }
  // A state's value change reaches the targets registered here (every game object).
  void PushStateParamUpdate(VxUInt16 in_key, VxUInt8 in_accum, VxUInt32 in_group, VxReal32 in_fPrevious, VxReal32 in_fValue,
                            bool in_bFadeEnded) override;

 protected:
  explicit CVxParameterNodeBase(VxUniqueID in_uID = 0)
      : CVxIndexable(in_uID), m_pParent(nullptr), m_pParentBus(nullptr), m_effectSlots(this) {}
  ~CVxParameterNodeBase() override;

 private:
  struct PropValue {
    VxUInt32 ePropID;
    VxGameObjectID gameObj;  // VX_INVALID_GAME_OBJECT: every game object
    VxReal32 fValue;
  };
  // Counts a change of the bit (clear to set +1, set to clear -1) and marks the state dirty.
  static void ChangeMonitoringBit(bool& io_bBit, bool in_bValue, VxUInt32& io_uCounter) {
    if (in_bValue && !io_bBit) ++io_uCounter;
    if (!in_bValue && io_bBit && io_uCounter) --io_uCounter;
    io_bBit = in_bValue;
    g_bIsMonitoringMuteSoloDirty = true;
  }

 protected:
  void _MonitoringSolo(bool in_bSolo, VxUInt32& io_uCounter) {
    ChangeMonitoringBit(m_bMonitoringSolo, in_bSolo, io_uCounter);
  }
  void _MonitoringMute(bool in_bMute, VxUInt32& io_uCounter) {
    ChangeMonitoringBit(m_bMonitoringMute, in_bMute, io_uCounter);
  }

 private:
  CVxParameterNodeBase* m_pParent;
  CVxParameterNodeBase* m_pParentBus;
  bool m_bMonitoringSolo = false;
  bool m_bMonitoringMute = false;
  bool m_bHoldsParentBusRef = false;
  struct MetadataChunk {
    VxInt32 iLevel = 0;
    MetadataSlot* pSlots = nullptr;
    VxUInt32 uCount = 0;
  };
  struct BypassOverride {
    VxGameObjectID gameObj;
    VxInt32 iSlot;  // -1: bypass all
    bool bBypass;
  };
  void SetBypassOverride(VxInt32 in_iSlot, bool in_bBypass, const CVxRegisteredObj* in_pGameObj, bool in_bIsReset);
  void Free3DAutomation();
  VXRESULT ReadOutputBusAndParent(VX::VxBankCursor& io_cursor);

  VxRtpcCurveArray m_rtpcCurves;
  CVxParamTargetRegistrationArray* m_pParamTargets = nullptr;
  MetadataChunk* m_pMetadata = nullptr;
  Automation* m_p3DAutomation = nullptr;
  VxUniqueID* m_pAux = nullptr;  // four user aux bus IDs
  VxNodePropBundle m_props;
  VxUInt64 m_overriddenParams = 0;
  VxUniqueID m_reflectionsAuxBus = 0;
  VxOwnedEffectSlots m_effectSlots;
  VxUInt16 m_positioning = 0;
  VxUInt32 m_uNodeFlags = Flag_GlobalLimit;
  VxUInt32 m_uBypassNotifications = 0;
  VxArray<BypassOverride, const BypassOverride&> m_bypassOverrides;
  VxArray<PropValue, const PropValue&, VxArrayAllocatorNoAlign<VxMemID_Structure>> m_propValues;
};
