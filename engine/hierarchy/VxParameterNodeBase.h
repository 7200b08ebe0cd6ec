// CVxParameterNodeBase: the base of every authored node (busses, actor-mixers, containers,
// sounds, music nodes): its place in the actor-mixer tree and in the bus tree, its category, and
// the request entry point through which actions reach its playing instances. Reference-counted
// through the object index (audio-node or bus category). Only what scheduling and action filters
// need is here so far; the property model comes with the node tree itself.
#pragma once

#include <atomic>

#include "bank/VxBankCursor.h"
#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/VxEffectSlots.h"
#include "gamesync/VxParamTarget.h"
#include "gamesync/VxRtpcCurve.h"
#include "hierarchy/VxParamNodeStateAware.h"
#include "hierarchy/VxIndexable.h"
#include "hierarchy/VxCounterParameters.h"
#include "hierarchy/VxNodeNotif.h"
#include "hierarchy/VxPropBundle.h"
#include "playback/VxPBIAware.h"
#include "hierarchy/VxSIS.h"
#include "hierarchy/VxSoundParams.h"
#include "modulators/VxModulatorToTrigger.h"
#include "modulators/VxModulatorXfrm.h"
#include "playback/Vx3DAutomationParams.h"

struct ActionParams;
struct VxPBIParams;
struct VxPBIModValues;
struct NotifParams;
struct VxMutedMapItem;
struct VxSoundGathering;
class CVxRegisteredObj;
class CVxBehavioralCtx;
class CVxBus;
struct VexloObjectIDext;
struct VxFXDesc;
class VxActivityChunk;
struct StructMaxInst;
struct PriorityInfo;
struct PriorityInfoCurrent;
class CVxPBI;
class CVxSoundBase;
class CVxSource;
struct VxSrcTypeInfo;

// What a node drives beyond its authored values, made on first need (category 2): which
// properties have RTPC curves, which have per-object overrides, and the targets registered.
struct CVxDynamicNodeParams {
  VxParamBitArray rtpcBits;
  VxParamBitArray generalParams;
  CVxParamTargetRegistrationArray targets;
  bool bHasModulator = false;
};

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

// The most ancestors a node may have in the actor-mixer tree (actor-mixers and containers above
// it). Every walk over the tree (parameters, counts and limits, priority, activity, states,
// positioning, routing, and the release of a chain when a bank goes) recurses once a level, on
// engine threads whose stacks are 128 KiB: this bound keeps the deepest walk well inside them,
// and lies far above the few tens of levels that authored projects use. A bank that would place
// a node deeper is refused.
constexpr VxUInt32 VX_MAX_NODE_TREE_DEPTH = 256;

// The most instances one node counts as playing at once (its play count is 16-bit signed). A play
// that would pass it on any node it counts on is refused, so that no count wraps and every
// instance stays reachable by the actions that stop them.
constexpr VxInt16 VX_MAX_PLAY_COUNT = 32767;

class CVxParameterNode;

class CVxParameterNodeBase : public CVxIndexable,
                             public CVxParamNodeStateAware,
                             public IVxEffectSlotsOwner,
                             public IVxModulatorXfrmProvider,
                             public CVxPBIAware {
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
  // The node as a playable parameter node (sounds, containers, actor-mixers, music nodes), or null
  // for a node that is not one (busses).
  virtual CVxParameterNode* AsParameterNode() { return nullptr; }
  const CVxParameterNode* AsParameterNode() const { return const_cast<CVxParameterNodeBase*>(this)->AsParameterNode(); }
  // A node's category never changes: the answer is kept after the first (virtual) question; the
  // parameter walks and registrations of every play ask it of each node they pass.
  bool IsBusCategory() const {
    VxInt8 i = m_iIsBus.load(std::memory_order_relaxed);
    if (i < 0) {
      i = (NodeCategory() == VxNodeCategory_Bus || NodeCategory() == VxNodeCategory_AuxBus) ? 1 : 0;
      m_iIsBus.store(i, std::memory_order_relaxed);
    }
    return i != 0;
  }

  void SetParent(CVxParameterNodeBase* in_pParent) {
    m_pParent = in_pParent;
    // Every cached depth is stale (0 is never a valid stamp).
    if (s_uTreeStamp.fetch_add(1, std::memory_order_relaxed) + 1 == 0) s_uTreeStamp.store(1, std::memory_order_relaxed);
  }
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
  // The playback instance for a sound that a play this node instigated reaches (the request's
  // pInstigator): a plain instance here; containers that continue a walk, and dynamic
  // sequences, make their own kinds. Null when memory fails. Audio thread; allocates (category
  // 0; a plain instance takes a block of the renderer's instance pool).
  CVxPBI* CreatePBI(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params,
                    const PriorityInfoCurrent& in_priority) override;
  // As an instigator: itself, its ID and its reference count.
  CVxParameterNodeBase* InstigatorNode() override { return this; }
  using CVxPBIAware::InstigatorNode;
  VxUniqueID InstigatorID() const override { return ID(); }
  void AddRefInstigator() override { AddRef(); }
  void ReleaseInstigator() override { Release(); }
  // Appends the node's descendants to an object query at io_uIndex with increasing depth from
  // in_iDepth, or only counts them when in_uCapacity is 0; stops when io_uIndex reaches a nonzero
  // capacity. Nodes without children add nothing. No allocation.
  virtual void GetChildren(VxUInt32 /*in_uCapacity*/, VxObjectInfo* /*out_pInfos*/, VxUInt32& /*io_uIndex*/,
                           VxInt32 /*in_iDepth*/) {}
  // Whether a play of the node can start anything (a sound without a source cannot); containers
  // skip children that answer false. No allocation.
  virtual bool IsPlayable() const { return true; }
  // The number of direct children (parent nodes and busses have some). No allocation.
  virtual VxUInt16 Children() const { return 0; }
  // Streamed sources of the subtree go to the gathering's active or inactive list (sounds add
  // theirs, parents ask their children; see VxSoundGathering). Allocates array entries.
  virtual void GatherSounds(VxSoundGathering& /*io_gathering*/, bool /*in_bIsActive*/) const {}
  // Voices of the game object (null: all) and playing ID (0: all) below the node stop looping
  // and play to their end. Audio thread; no allocation.
  virtual void PlayToEnd(CVxRegisteredObj* /*in_pGameObj*/, CVxParameterNodeBase* /*in_pNode*/, VxPlayingID /*in_playingID*/) {}
  // The callback for the voices below the node that the key selects. No allocation.
  virtual void ForAllPBI(void (*/*in_pfn*/)(CVxPBI*, const VxRTPCKey&, void*), const VxRTPCKey& /*in_key*/,
                         void* /*in_pCookie*/) {}

  VxUInt32 IndexCategoryOf() const override { return IsBusCategory() ? INDEX_BUS : INDEX_AUDIONODE; }

  // Whether a voice started through in_pInstigator never ends by itself because this node or a
  // node above it, up to the instigator, loops forever. Nodes with a loop count of their own
  // (sounds, continuous containers) answer first; the rest ask their parent. False at the
  // instigator and at the top. Read by the below-threshold rule that kills one-shots and keeps
  // loops virtual. Any thread holding the node; no allocation.
  virtual bool IsInfiniteLooping(const CVxParameterNodeBase* in_pInstigator) const {
    if (in_pInstigator == this || !Parent()) return false;
    return Parent()->IsInfiniteLooping(in_pInstigator);
  }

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
  virtual bool IsActiveOrPlaying() const { return IsPlaying() || IsActive(); }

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
  // Whether a voice of the node is soloed or muted for monitoring: the flags take the node's bits
  // (or-ed in), then its parents' until one mutes. No allocation.
  void GetMonitoringMuteSoloState(bool& io_bSolo, bool& io_bMute) const;
  // The same along the control bus and its parent busses, stopping at a mute or at the first
  // mixing bus (which is not read).
  void GetCtrlBusMonitoringMuteSoloState(bool& io_bSolo, bool& io_bMute) const;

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
  // The voices read their slots' bypass again (playable nodes override).
  virtual void NotifyBypassFX(CVxRegisteredObj* /*in_pGameObj*/) {}
  // The node decides its own effects rather than taking its parent's (override bits 48, 49).
  bool GetFXOverrideParent() const { return IsOverridden(48) || IsOverridden(49); }
  // The node keeps its own value of the property rather than following its parent's: sends
  // (8-12, 16-26) by their override bits or by being at the top, output-bus properties (13-15)
  // by having an output bus of its own. Other properties always follow.
  bool ParamOverriden(VxUInt32 in_ePropID) const;
  // The game object goes: drop every state this node keeps for it (nodes that keep some).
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

  // ---- Per-object overrides ----
  // Sets an override of the property for one game object (null: every game object): the value
  // as an offset, an absolute value or back to the default, faded over the time. Audio thread;
  // allocates the record and the value on first use (category 4, 0).
  virtual void SetVxProp(VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj, VxUInt32 in_eValueMeaning, VxReal32 in_fValue,
                         VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs);
  // The current override offset of (property, object); false when none.
  // Some per-object value is set.
  bool HasPropValues() const { return m_SISOwner.GetGlobalSIS() || m_SISOwner.NumGameObjSIS(); }
  // The value set for (property, object); false when none.
  bool GetVxProp(VxUInt32 in_ePropID, const CVxRegisteredObj* in_pGameObj, VxReal32& out_fValue) const;
  // Removes the overrides of the property: per object at once, the global one with the fade.
  void ResetVxProp(VxUInt32 in_ePropID, VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs);
  void StartSISTransition(CVxSIS* in_pSIS, VxUInt32 in_ePropID, VxReal32 in_fValue, VxUInt32 in_eValueMeaning,
                          VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs);
  void StartSisMuteTransitions(CVxSIS* in_pSIS, VxReal32 in_fTarget, VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs);
  virtual void Mute(CVxRegisteredObj* in_pGameObj, VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs);
  void Unmute(CVxRegisteredObj* in_pGameObj, VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs);
  void UnmuteAllObj(VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs);
  virtual void UnmuteAll(VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs);
  // A mute ratio changed for every game object or for one (the voices apply it to their maps).
  // Playable nodes forward it to their children and voices.
  virtual void MuteNotification(VxReal32 /*in_fRatio*/, CVxRegisteredObj* /*in_pGameObj*/, const VxMutedMapItem& /*in_item*/,
                                bool /*in_bPrioritize*/) {}
  // The game object goes: its record is deleted.
  virtual void Unregister(CVxRegisteredObj* in_pGameObj) { m_SISOwner.Unregister(in_pGameObj); }
  CVxSIS* GetOrCreateSIS(CVxRegisteredObj* in_pGameObj) { return m_SISOwner.GetOrCreateSIS(in_pGameObj, this); }
  CVxSIS* GetGlobalSIS() const { return m_SISOwner.GetGlobalSIS(); }
  const CVxSISOwner& SISOwner() const { return m_SISOwner; }
  // The global record's values, then the key's game object's, added to the parameters.
  void ApplyTransitionsOnProperties(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key) const;
  void ApplyAllSIS(const CVxSIS& in_sis, VxMutedMap& io_muted, VxSoundParams& io_params) const;

  // ---- Parameter evaluation ----
  // Fills the voice's parameters for the key: this node, its parents, then the bus chain of the
  // first node with an output bus (see the parameter node); nothing from in_pStopAtNode up. A
  // bus of this base kind walks its bus tree. Audio thread; allocates only non-additive entries
  // and the modulator array. The walk is a loop over the levels (no recursion per level).
  virtual VXRESULT GetAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                                      VxPBIModValues* io_pRanges, VxModulatorToTriggerArray* io_pMods, bool in_bDoBusCheck,
                                      CVxParameterNodeBase* in_pStopAtNode, CVxParameterNodeBase* in_pChildFrom = nullptr);
  // Nodes that add something of their own for the child a walk climbs from (a blend container's
  // layers) answer true; the walk then calls AddChildAudioParameters with that child before the
  // node's own values, and before it stops at the node. No allocation beyond muted-map entries
  // and the modulator list's (null: no modulators are gathered).
  bool HasChildAudioParameters() const { return m_bChildAudioParameters; }
  virtual VXRESULT AddChildAudioParameters(CVxParameterNodeBase* /*in_pChild*/, VxSoundParams& /*io_params*/,
                                           VxMutedMap& /*io_muted*/, const VxRTPCKey& /*in_key*/,
                                           VxModulatorToTriggerArray* /*io_pMods*/) {
    return VX_Success;
  }
  // One level of that walk: this node's own values and overrides, the services it decides
  // (in_bDoBusCheck: the walk has not yet passed a node with an output bus). This base form is
  // the bus's part (values, overrides) and that of an audio-tree node that is not playable.
  virtual VXRESULT GetOwnAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                                         VxPBIModValues* io_pRanges, VxModulatorToTriggerArray* io_pMods, bool in_bDoBusCheck);
  // The rest of the walk, once this node has added its own values: its parents (a bus: its
  // parent busses), then, when the bus check is asked, the bus chain of the first node with an
  // output bus, once.
  VXRESULT GetParentsAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                                     VxPBIModValues* io_pRanges, VxModulatorToTriggerArray* io_pMods, bool in_bDoBusCheck,
                                     CVxParameterNodeBase* in_pStopAtNode);
  // Adds this node's authored, RTPC and state values of the wanted properties. No allocation
  // beyond non-additive entries.
  void GetPropAndRTPCAndState(VxSoundParams& io_params, const VxRTPCKey& in_key) const;
  static void EvaluateRtpcSoundParams(const VxRTPCKey& in_key, const VxRtpcCurveArray& in_curves, VxParamUpdateSrcInfo& io_src,
                                      VxSoundParams& io_params);
  // One property of this node only: authored value plus (times) RTPC and state.
  void GetPropAndRTPCAndStateAdd(VxReal32& io_fValue, VxUInt32 in_ePropID, const VxRTPCKey& in_key) const;
  void GetPropAndRTPCAndStateMult(VxReal32& io_fValue, VxUInt32 in_ePropID, const VxRTPCKey& in_key) const;
  void GetPropAndRTPCAndStateInt(VxInt32& io_iValue, VxUInt32 in_ePropID, const VxRTPCKey& in_key) const;
  // The RTPC and state part alone (0 without either; 1 for the multiplying form). The key is the
  // indexed property key (low byte the property ID).
  VxReal32 GetRTPCAndStateAdd(VxUInt32 in_key, const VxRTPCKey& in_rtpcKey) const;
  VxReal32 GetRTPCAndStateMult(VxUInt32 in_key, const VxRTPCKey& in_rtpcKey) const;
  VxReal32 GetRTPCConvertedValue(VxUInt32 in_key, const VxRTPCKey& in_rtpcKey) const;
  // The RTPC value alone when a curve drives the property, else the authored value.
  VxReal32 GetPropAndRTPCExclusive(VxUInt32 in_ePropID, const VxRTPCKey& in_rtpcKey) const;
  // A curve drives the property (for an indexed key, a curve with exactly that key).
  bool HasRTPC(VxUInt32 in_key) const;
  bool HasState(VxUInt32 in_key) const { return IsUsingState() && HasStateOn(in_key); }
  bool HasRtpcOrState(VxUInt32 in_key) const { return HasRTPC(in_key) || HasState(in_key); }
  bool HasModulator() const { return m_dynamicParams && m_dynamicParams->bHasModulator; }
  // The node as the provider of its modulators' transforms: the lines of its own automated
  // curves of one modulator, and its ID. Appending may grow the array.
  void GetModulatorParamXfrms(VxModulatorParamXfrmArray& io_xfrms, VxUniqueID in_modulatorID) const override;
  VxUniqueID GetModulatorXfrmsProviderID() const override { return ID(); }
  // When the node has modulator curves: an entry {this node, its transforms, voice scope} with
  // the modulators its curves name, appended to the walk's list (null: none is gathered).
  // VX_InsufficientMemory when the list cannot grow. Allocates the entry's list.
  VXRESULT AddModulatorsToTrigger(VxModulatorToTriggerArray* io_pMods);
  // The random offset of the property, drawn from the node's range (playable nodes have them).
  virtual void ApplyRange(VxUInt32 /*in_ePropID*/, VxReal32& /*io_fValue*/) const {}
  // The nearest parent bus of a bus (the bus tree), null at the top.
  CVxParameterNodeBase* BusParent() const { return ParentBus() ? ParentBus() : Parent(); }

  // ---- Dynamic parameters ----
  CVxDynamicNodeParams* GetDynamicParams();
  const CVxDynamicNodeParams* DynamicParams() const { return m_dynamicParams; }
  // The targets registered on the node, or null without a dynamic block.
  const CVxParamTargetRegistrationArray* GetParamTargets() const { return m_dynamicParams ? &m_dynamicParams->targets : nullptr; }
  // Marks the property as overridden per object; true when newly marked.
  virtual bool EnableGeneralParam(VxUInt32 in_key);
  // Removes a curve by ID; the targets follow and the dynamic block goes when nothing is left.
  void RemoveRtpcCurve(VxUInt32 in_curveID);
  // Replaces the node's curves by a new list (live edit), sorted like the node's (property, then
  // curve ID), curve i taking the next numPoints entries of the points. Curves already there
  // unchanged are kept without a notification; the others are removed and added one by one, so
  // that bits, registrations and voices follow each step. A list whose points run past
  // in_uNumPoints changes nothing. Allocates (the curves added).
  void UpdateRtpcCurves(const VxRtpcCurveParams* in_pCurves, VxUInt32 in_uNumCurves, const VxRTPCGraphPoint* in_pPoints,
                        VxUInt32 in_uNumPoints);
  // Makes every live target below re-register: the node's own contexts, then its playing
  // children (the argument is not used). Allocates (registrations).
  virtual void UpdateParamTargetsRegistration(bool in_bLiveEdit);
  // The voices below recompute their parameters (sounds and parents with playing children).
  virtual void RecalcNotification(bool /*in_bLiveEdit*/, bool /*in_bLog*/) {}
  // A curve on the property went (music nodes refresh what they derived from it). Nothing here.
  virtual void MusicNotification(VxReal32 /*in_fValue*/, VxUInt32 /*in_ePropID*/, CVxRegisteredObj* /*in_pGameObj*/) {}
  // A positioning property changed (pans 35 to 37, automation positions 38 to 40). Nodes with
  // positioning of their own tell their voices (busses the lower engine): this base passes it to
  // PropagatePositioningNotification when the node overrides positioning.
  virtual void PositioningChangeNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj);
  // Every target registered here hears the change, in registration order, whatever its mask. No
  // allocation; nothing without registrations.
  virtual void NotifyParamChanged(bool in_bLiveEdit, VxUInt32 in_paramID);
  virtual void NotifyParamsChanged(bool in_bLiveEdit, const VxParamBitArray& in_params);

  // ---- Counts, limits and priority ----
  VxActivityChunk* GetActivityChunk() const { return m_pActivityChunk; }
  bool IsActivityChunkEnabled() const { return m_pActivityChunk != nullptr; }
  bool EnableActivityChunk() { return m_pActivityChunk ? true : CreateActivityChunk(); }
  // Makes the chunk (and those of the parents and the output bus). False when one is missing.
  bool CreateActivityChunk();
  void DisableActivityChunk();
  void DeleteActivityChunk();
  void CheckAndDeleteActivityChunk() { DisableActivityChunk(); }
  void SafeDisconnectActivityChunk();
  bool OnNewActivityChunk();
  void AddPBI(CVxBehavioralCtx* in_pCtx);
  void RemovePBI(CVxBehavioralCtx* in_pCtx);
  // Counts a play on this node, its parents and one bus chain, applying the limits on the way;
  // collects the limiters the instance joins. VX_Success, VX_MustBeVirtualized, or a failure.
  virtual VXRESULT IncrementPlayCount(CounterParameters& io_params, bool in_bNewInstance, bool in_bSwitchingOutputBus);
  virtual void DecrementPlayCount(CounterParameters& io_params);
  virtual bool IncrementActivityCount(VxUInt16 in_flags = 1);
  virtual void DecrementActivityCount(VxUInt16 in_flags = 1);
  VXRESULT IncrementPlayCountValue(bool in_bRouted, CVxParameterNodeBase* in_pChild);
  void DecrementPlayCountValue(bool in_bRouted, CVxParameterNodeBase* in_pChild);
  bool IncrementActivityCountValue(bool in_bRouted);
  void DecrementActivityCountValue(bool in_bRouted);
  VXRESULT ProcessGlobalLimiter(CounterParameters& io_params, bool in_bNewInstance);
  VXRESULT KickIfOverGlobalLimit(CounterParameters& io_params, VxUInt16 in_uMax);
  VXRESULT ProcessGameObjectLimiter(CounterParameters& io_params, bool in_bNewInstance);
  VXRESULT KickIfOverLimit(StructMaxInst*& io_pEntry, CounterParameters& io_params, VxUInt16 in_uMax);
  VXRESULT CreateGameObjectLimiter(CVxRegisteredObj* in_pGameObj, StructMaxInst*& out_pEntry, VxUInt16 in_uMax);
  void CheckAndDeleteGameObjLimiter(CVxRegisteredObj* in_pGameObj);
  static VXRESULT GetNewResultCodeForVirtualStatus(VXRESULT in_ePrevious, VXRESULT in_eNext);
  // The maximum number of instances for the game object (null: global); an RTPC on the maximum
  // replaces an authored limit, never an authored 0. The RTPC value is clamped to 0..65535
  // (NaN and negative values give 0).
  VxUInt16 GetMaxNumInstances(CVxRegisteredObj* in_pGameObj = nullptr) const {
    // Without a limit there is nothing to look up (every play asks, at every level).
    return m_uMaxNumInstance == 0 ? 0 : GetMaxNumInstancesOfLimit(in_pGameObj);
  }
  void SetMaxNumInstances(VxUInt16 in_uMax);
  // GetMaxNumInstances of a node with an authored limit: the RTPC's value when one drives it.
  VxUInt16 GetMaxNumInstancesOfLimit(CVxRegisteredObj* in_pGameObj) const;
  virtual void ApplyMaxNumInstances(VxUInt16 in_uMax);
  void SetMaxReachedBehavior(bool in_bKillNewest);
  void SetOverLimitBehavior(bool in_bUseVirtual);
  void SetIsGlobalLimit(bool in_bGlobal);
  void SetMaxNumInstIgnoreParent(bool in_bIgnore);
  bool IsGlobalLimit() const { return (m_uNodeFlags & Flag_GlobalLimit) != 0; }
  bool DoesKillNewest() const { return m_bKillNewest; }
  bool UseVirtualBehavior() const { return m_bUseVirtualBehavior; }
  bool MaxNumInstIgnoreParent() const { return m_bIgnoreParentMaxNumInst; }
  VxUInt16 StoredMaxNumInstances() const { return m_uMaxNumInstance; }
  // Stores the maximum (low 10 bits) without touching any limiter (bank reading).
  void SetStoredMaxNumInstances(VxUInt16 in_uMax) { m_uMaxNumInstance = in_uMax & 0x3FF; }
  // Every instance playing under the node leaves its limiters: the node's playing children hear
  // it (sounds pass it to their instances). No allocation.
  virtual void ClearLimiters();
  void ClearLimitersAndMakeDirty();
  VxInt16 GetPlayCount() const;
  VxInt16 GetActivityCount() const;
  // The first node, among those a play of this node counts on (the parents, and the bus chain it
  // is routed to), whose count already holds VX_MAX_PLAY_COUNT, or null when one more play can be
  // counted. The caller reports the refusal (the upper renderer, once a frame). Audio thread under
  // the global lock; no allocation.
  const CVxParameterNodeBase* NodeAtMostPlays() const;
  bool IsPlaying() const { return GetPlayCount() > 0; }
  bool IsActive() const { return GetActivityCount() > 0; }
  VxUInt16 GetPlayCountValid() const;
  VxUInt16 GetVirtualCountValid() const;
  VxInt16 GetRoutedToBusPlayCount() const;
  VxInt16 GetRoutedToBusActivityCount() const;
  void IncrementRoutedToBusPlayCount(VxInt16 n);
  void DecrementRoutedToBusPlayCount(VxInt16 n);
  void IncrementRoutedToBusActivityCount(VxInt16 n);
  void DecrementRoutedToBusActivityCount(VxInt16 n);
  struct Counts {
    VxInt16 iActivityCount;
    VxInt16 iPlayCount;
  };
  bool IncrementAllCountBus(CVxParameterNodeBase* in_pBus, Counts in_counts);
  void DecrementAllCountBus(CVxParameterNodeBase* in_pBus, Counts in_counts);
  bool IncrementAllCountParentBus(Counts in_counts);
  void DecrementAllCountCurrentNodeBus(Counts in_counts);
  // Moves the counts routed through the node from its current bus to the new one (exactly one
  // of them is null); a bus that refuses them leaves io_pNewBus null.
  virtual void AdjustCount(CVxParameterNodeBase*& io_pNewBus);
  VXRESULT AddToURendererActiveNodes();
  void RemoveFromURendererActiveNodes();
  // A state fade on the node counts as an activity and keeps it in the renderer's active nodes
  // until it ends; false (the state jumps) when either cannot be had.
  bool StateTransitionAdded() override {
    // On failure the fade ends at once and StateTransitionRemoved undoes what was counted.
    if (!IncrementActivityCount(1)) return false;
    return AddToURendererActiveNodes() == VX_Success;
  }
  void StateTransitionRemoved() override {
    DecrementActivityCount(1);
    RemoveFromURendererActiveNodes();
  }
  // The node's priority for the game object (its own or, without the override, its parent's).
  PriorityInfo GetPriority(CVxRegisteredObj* in_pGameObj) const;
  VxUInt32 GetDepth() const {
    return m_uDepthStamp == s_uTreeStamp.load(std::memory_order_relaxed) ? m_uDepth : ComputeDepth();
  }
  void SetPriorityOverrideParent(bool in_b);
  void SetPriorityApplyDistFactor(bool in_b);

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
  bool HasAuxBlock() const { return m_pAux != nullptr; }

  // ---- Positioning ----
  // Bits 0-2 3D position type, 3-5 spatialization mode, 6 attenuation, 7 hold emitter, 8 hold
  // listener orientation, 9 diffraction.
  VxUInt16 PositioningSettings() const { return m_positioning; }
  // The node's own automation parameters (null when it has none).
  const CVx3DAutomationParamsEx* Get3DAutomation() const { return m_p3DAutomation; }
  // The path state its plays share, on the node that holds the positioning (null without
  // automation there).
  VxPathState* GetPathState() const;
  // The 2D part handed to voices.
  struct BaseGenParams {
    VxReal32 fPanLR = 0.5f, fPanFR = 1.0f, fPanDU = 0.0f, fCenterPct = 100.0f;
    VxUInt8 uFlags = 0;  // bits 0-2 speaker panning type, bit 3 listener-relative routing
  };
  // The stored pans and center percent plus the node's curves on them for the key; a node with
  // a curve on the center percent ignores its stored value. No allocation.
  void Get2DParams(const VxRTPCKey& in_key, BaseGenParams& out_params) const;
  // The bank form of the path (16-byte vertices, 8-byte lists) into the automation parameters:
  // replaced only when it differs, the instances' paths dropped first. A list whose vertices run
  // past the last one is refused (VX_Fail, the lists before it kept); VX_InvalidParameter for a
  // zero count, VX_InsufficientMemory. Allocates.
  VXRESULT PosSetPath(const VxUInt8* in_pVertices, VxUInt32 in_uNumVertices, const VxUInt8* in_pItems, VxUInt32 in_uNumItems);
  // The same from the records themselves (live edits): the arrays are copied.
  VXRESULT PosSetPath(const VxPathVertex* in_pVertices, VxUInt32 in_uNumVertices, const VxPathListItemOffset* in_pItems,
                      VxUInt32 in_uNumItems);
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
  // Forgets a child (parent nodes drop the reference the child held on them).
  virtual void RemoveChild(CVxParameterNodeBase* /*in_pChild*/) {}
  // Leaves the output bus the node was routed to, if any: that bus forgets it as its child (and
  // may go with the reference the node held on it).
  virtual void RemoveOutputBus() {
    if (CVxParameterNodeBase* pBus = ParentBus()) pBus->RemoveChild(this);
  }
  // A child is about to leave this node (nodes that keep something per child drop it here).
  virtual void OnChildRemoved(CVxParameterNodeBase* /*in_pChild*/) {}
  // The levels of children below this node in the actor-mixer tree (0 without children). Walks
  // the subtree; no allocation.
  virtual VxUInt32 TreeHeight() const { return 0; }
  // Refuses in_pChild under this node when its deepest node would then sit more than
  // VX_MAX_NODE_TREE_DEPTH levels down (in_uChildDepth: the child's own depth under this node):
  // posts a monitor message naming both and answers VX_MaxReached; else VX_Success.
  VXRESULT CheckDepthOfChild(const CVxParameterNodeBase* in_pChild, VxUInt32 in_uChildDepth) const;
  // The parent holds this node in its children (and the node a reference on it).
  void SetListedByParent(bool in_b) { m_bListedByParent = in_b; }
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
  // Every target rooted in this node leaves every node it is registered with (the node is being
  // removed). No allocation.
  void UnregisterAllParameterTargets();
  // The newest parameter target rooted here (the head of g_AllParamTargets' list for this node).
  CVxParamTarget* FirstRootedParamTarget() const { return m_pFirstRootedTarget; }
  void SetFirstRootedParamTarget(CVxParamTarget* in_pTgt) { m_pFirstRootedTarget = in_pTgt; }
  // Whether RegisterOnThisNode can find something to do: the node drives a property (dynamic
  // parameters, states, a bus's ducking) or holds registrations to drop.
  bool MayHoldParamTargets() const { return m_dynamicParams || IsBusCategory() || !StatePropertyList().IsEmpty(); }
  // Registration on this node alone: the properties asked that the node drives (none: the
  // registration goes), with references to its curves on them.
  virtual void RegisterOnThisNode(CVxParamTarget* in_pTgt, const VxParamBitArray& in_params);
  virtual void UnregisterOnThisNode(CVxParamTarget* in_pTgt);
  // Pushes a change to the targets registered here for that property: with a game object, only
  // its targets (newest first); without, all in array order. No allocation.
  void PushParamUpdate(VxUInt32 in_paramID, const CVxRegisteredObj* in_pGameObj, bool in_bAllObjects, VxReal32 in_fValue,
                       VxReal32 in_fDelta, VxParamUpdateSrcType in_eSrc = VxParamUpdateSrcType_Prop, VxUInt32 in_srcID = 0);
  VxUInt32 NumParamTargets() const { return m_dynamicParams ? m_dynamicParams->targets.Length() : 0; }
  // The registration of the target on this node, or null.
  const CVxParamTargetRegistration* FindParamTarget(const CVxParamTarget* in_pTgt) const {
    return m_dynamicParams ? const_cast<CVxParamTargetRegistrationArray&>(m_dynamicParams->targets).Find(in_pTgt) : nullptr;
  }
  // A state's value change reaches the targets registered here (every game object).
  void PushStateParamUpdate(VxUInt16 in_key, VxUInt8 in_accum, VxUInt32 in_group, VxReal32 in_fPrevious, VxReal32 in_fValue,
                            bool in_bFadeEnded) override;
  // The targets registered here re-read every property states drive (state use turned on or
  // off, values edited). No allocation.
  void NotifyStateParamTargets() override;
  // The state properties changed or a group came or went: the set of driven properties is rebuilt,
  // the targets registered here register again (they may now follow another property), then re-read.
  void UpdateStateParamTargets() override;

  // ---- Tree queries ----
  // The first output bus up from this node (this node's own, else its parent's), or null.
  CVxParameterNodeBase* GetControlBus() const;
  // The mixing bus the node's voices mix into: a bus answers for itself, any other node through
  // its output bus, else its parent. Null without one.
  CVxBus* GetMixingBus();
  // Looks the child up (bus or audio-node index, by the ID's bus flag) and adopts it.
  // VX_InvalidID for ID 0, VX_IDNotFound when it is not loaded. Global lock.
  VXRESULT AddChild(VxUniqueID in_childID, bool in_bIsBus);
  VXRESULT AddChild(const VexloObjectIDext& in_child);
  static CVxParameterNodeBase* GetNodePtrAndAddRef(const VexloObjectIDext& in_id);
  // The sync types of the states that may change the node's music: the node, its output bus
  // chain, then each ancestor the same way, until a group with immediate sync answers.
  bool CheckSyncTypesInTree(VxUInt32 in_group, CVxStateSyncArray& io_array) const;
  // The same gathering as a voice's parameter walk sees it: the node, the bus chain of the first
  // output bus met (once: io_bBusVisited), then the parents. True when a group with immediate
  // sync answers. Allocates when the array grows.
  bool GetStateSyncTypes(VxUInt32 in_group, CVxStateSyncArray& io_array, bool& io_bBusVisited) const;

  // ---- Requests on the node's instances ----
  // An action of type 0 (stop), 1 (pause) or 2 (resume) for the game object (null: all) and
  // playing ID (0: all), run through ExecuteAction. Audio thread.
  void Stop(CVxRegisteredObj* in_pGameObj = nullptr, VxPlayingID in_playingID = 0, VxInt32 in_iTransitionMs = 0,
            VxUInt32 in_eCurve = VxCurveInterpolation_Linear);
  void Pause(CVxRegisteredObj* in_pGameObj = nullptr, VxPlayingID in_playingID = 0, VxInt32 in_iTransitionMs = 0,
             VxUInt32 in_eCurve = VxCurveInterpolation_Linear);
  void Resume(CVxRegisteredObj* in_pGameObj = nullptr, VxPlayingID in_playingID = 0, VxInt32 in_iTransitionMs = 0,
              VxUInt32 in_eCurve = VxCurveInterpolation_Linear);
  // Media preparation of the node (sounds load their media); nodes without media succeed.
  virtual VXRESULT PrepareData() { return VX_Success; }
  virtual void UnPrepareData() {}
  // Prepares the audio node of that ID: VX_Fail when it is not loaded; on success the lookup's
  // reference stays held until UnPrepareNodeData, which releases it with its own.
  static VXRESULT PrepareNodeData(VxUniqueID in_id);
  static void UnPrepareNodeData(VxUniqueID in_id);

  // ---- Live edits of properties ----
  // The authored value. Volumes and pitch (0-5) and sends (8-26) tell the node's children and
  // voices with the delta; 2D pans (35-37) and center / blend (41, 42) are positioning changes;
  // any other property makes the voices recompute. Every change is logged to the delta monitor
  // (sends only when this node decides them). Allocates a bundle slot on first use.
  virtual VXRESULT SetVxProp(VxUInt32 in_ePropID, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax);
  virtual VXRESULT SetVxPropInt(VxUInt32 in_ePropID, VxInt32 in_iValue, VxInt32 in_iMin, VxInt32 in_iMax);
  // A change of the property reaches the children and voices (when the node must pass it on).
  void Notification(VxUInt32 in_ePropID, VxReal32 in_fDelta, VxReal32 in_fValue);
  // Whether a change of the property is passed on (the playable node narrows it by overrides).
  virtual bool ParamMustNotify(VxUInt32 /*in_ePropID*/) const { return true; }
  // Positioning changes (a property 35-47, or a code 64-70) reach the voices through
  // PositioningChangeNotification above.
  virtual void PropagatePositioningNotification(VxReal32 /*in_fValue*/, VxUInt32 /*in_ePropID*/, CVxRegisteredObj* /*in_pGameObj*/) {}
  // Voices re-read their positioning (nodes with voices).
  virtual void InvalidatePositioning() {}
  // The behavioural contexts of the node's activity chunk leave every node they are registered
  // with (ResetRTPC), or register again from their node (UpdateRTPC). Nothing without a chunk.
  // Registering may allocate.
  virtual void ResetRTPC();
  virtual void UpdateRTPC();
  VxUInt32 NumPositioningNotifications() const { return m_uPositioningNotifications; }

  // ---- Override and flag setters (those that change something make the voices recompute) ----
  void SetOverrideUserAuxSends(bool in_b) { SetOverrideBitsAndRecalc(kUserAuxBits, in_b); }
  void SetOverrideGameAuxSends(bool in_b) { SetOverrideBitsAndRecalc(kGameAuxBits, in_b); }
  void SetOverrideReflectionsAuxBus(bool in_b) { SetOverrideBitsAndRecalc(kReflectionsBit, in_b); }
  bool GetOverrideUserAuxSends() const { return (m_overriddenParams & kUserAuxBits) != 0; }
  bool GetOverrideGameAuxSends() const { return (m_overriddenParams & kGameAuxBits) != 0; }
  bool GetOverrideReflectionsAuxBus() const { return (m_overriddenParams & kReflectionsBit) != 0; }
  void SetUseGameAuxSends(bool in_b);
  bool UseGameAuxSends() const { return (m_uNodeFlags & Flag_UseGameAuxSends) != 0; }
  // Send i (0-3) to the aux bus (0: none). VX_InsufficientMemory when the send block cannot be had.
  VXRESULT SetAuxBusSend(VxUniqueID in_auxBusID, VxUInt32 in_uIndex);
  void SetReflectionsAuxBus(VxUniqueID in_auxBusID);
  // Positioning override bits 35-47, with the voices' RTPC subscriptions reset around the change.
  void SetPositioningInfoOverrideParent(bool in_b);
  void SetEnableDiffraction(bool in_b);
  bool IsDiffractionEnabled() const { return (m_positioning & (1u << 9)) != 0; }
  void SetHdrBusBits(bool in_b) { SetOverrideBits(kHdrBusBits, in_b); }
  bool HasHdrBusBits() const { return (m_overriddenParams & kHdrBusBits) != 0; }
  // This node is an HDR bus, else its output bus's answer, else its parent's.
  bool IsInHdrHierarchy() const;
  void SetOverrideMidiEventsBehavior(bool in_b) { SetNodeFlag(Flag_OverrideMidiEvents, in_b); }
  void SetOverrideMidiNoteTracking(bool in_b) { SetNodeFlag(Flag_OverrideMidiNoteTracking, in_b); }
  void SetEnableMidiNoteTracking(bool in_b) { SetNodeFlag(Flag_MidiNoteTracking, in_b); }
  void SetIsMidiBreakLoopOnNoteOff(bool in_b) { SetNodeFlag(Flag_MidiBreakLoopOnNoteOff, in_b); }
  static constexpr VxUInt64 kUserAuxBits = ((VxUInt64)0xF << 8) | ((VxUInt64)0xFF << 16);
  static constexpr VxUInt64 kGameAuxBits = ((VxUInt64)1 << 12) | ((VxUInt64)1 << 24) | ((VxUInt64)1 << 25);
  static constexpr VxUInt64 kReflectionsBit = (VxUInt64)1 << 26;
  static constexpr VxUInt64 kHdrBusBits = (VxUInt64)7 << 27;

  // ---- Effects and metadata, live ----
  // The whole effect chain when the level is at least the slots' current one (updates ascending
  // by slot), then the voices hear each slot.
  VXRESULT UpdateEffects(VxUInt32 in_uCount, const VxEffectUpdate* in_pUpdates, VxUInt32 in_eLevel);
  // Re-applies the authored bypass (no monitor reason for it).
  void ResetBypassAllFX(CVxRegisteredObj* in_pGameObj) { BypassAllFX(m_effectSlots.GetBypassAll(), in_pGameObj, true); }
  void ResetBypassFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj) {
    if (in_uSlot < kNumFXSlots) BypassFX(in_uSlot, m_effectSlots.GetBypassEffect((VxUInt8)in_uSlot), in_pGameObj, true);
  }
  // Bypass-all back to the authored value, then every slot's authored bypass, which the voices
  // and bus instances re-read at once when any slot changed (the reset form of NotifyBypassFX).
  void ResetAllBypassFX(CVxRegisteredObj* in_pGameObj);
  // Puts another effect (share set, or custom effect) in the slot for one game object (null:
  // every game object, every record). A slot that is, or lies above, a rendered one cannot
  // change: code 212. A change that is not a reset is notified (reason 110); the voices hear
  // it. Audio thread; allocates the record and the slot on first use.
  void OverrideFX(VxUInt32 in_uSlot, VxUniqueID in_fxID, bool in_bShareSet, CVxRegisteredObj* in_pGameObj, bool in_bIsReset);
  // The authored effect of the slot again, as a reset.
  void ResetOverrideFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj);
  // The live metadata list: count 0 without a list frees it; a count without a list is
  // VX_InvalidParameter; the array grows to the count (never shrinks) and is cleared when the
  // count changes. The level is not looked at.
  VXRESULT UpdateMetadata(VxUInt32 in_uCount, const VxEffectUpdate* in_pUpdates);
  // Metadata gathered for the node's voices: the node's own (or its overriding ancestor's), then
  // each bus of its bus chain up to (not including) a mixing bus.
  VxUInt32 GetNumMetadata() const;
  // Fills GetNumMetadata() descriptors: each holds a reference on its share set or custom effect
  // (null for an empty entry or one not loaded), its bypass value 0.
  void GetMetadataArray(VxFXDesc* out_pDescs) const;

  // ---- Positioning, live ----
  // The automation parameters exist (allocating sets the positioning override first).
  // VX_InsufficientMemory.
  VXRESULT Ensure3DAutomationAllocated();
  void PosSetPositioningOverride(bool in_b);
  void PosSetPanningType(VxUInt32 in_eType);
  void SetListenerRelativeRouting(bool in_b);
  void PosSet3DPositionType(VxUInt32 in_eType);
  void PosSetSpatializationMode(VxUInt32 in_eMode);
  void PosEnableAttenuation(bool in_b);
  void PosSetAttenuationID(VxUniqueID in_id);
  void PosSetHoldEmitterPosAndOrient(bool in_b);
  void PosSetHoldListenerOrient(bool in_b);
  // VX_Fail when the automation parameters cannot be had.
  VXRESULT PosSetPathMode(VxUInt32 in_eMode);
  VXRESULT PosSetIsLooping(bool in_b);
  VXRESULT PosSetTransition(VxInt32 in_iMs);
  // Moves one vertex of one play-list item (the automation is made when missing). VX_Fail when
  // it cannot be made, VX_InvalidParameter for an item or vertex past the last.
  VXRESULT PosUpdatePathPoint(VxUInt32 in_uPathIndex, VxUInt32 in_uVertexIndex, const VxReal32 in_pos[3], VxInt32 in_iDurationMs);
  bool HasListenerRelativeRouting() const { return (m_uNodeFlags & Flag_ListenerRelative) != 0; }
  // The node that holds the positioning: this one when it overrides, or the top.
  const CVxParameterNodeBase* PositioningHolder() const;
  // The 3D part handed to voices.
  struct VxPositioningParams {
    VxReal32 fPositioningTypeBlend = 100.0f;
    VxUniqueID attenuationID = 0;
    VxReal32 fValues[3] = {0.0f, 0.0f, 0.0f};
    VxUInt16 settings = 0;
  };
  // The 2D and 3D parameters of the holder for the key (a curve or state on property 43 decides
  // whether attenuation is on; the blend follows its curve when it has one).
  void GetPositioningParams(const VxRTPCKey& in_key, BaseGenParams& out_2D, VxPositioningParams& out_3D) const;
  // The automated position offset from curves on 38 (X), 39 (Z) and 40 (Y), scaled by the
  // maximum radius / 100 when one is known; unchanged without such a curve.
  void Get3DPanning(const VxRTPCKey& in_key, VxReal32 io_pos[3]) const;
  // The attenuation's maximum distance: false and 0 when none is known.
  virtual bool GetMaxRadius(VxReal32& out_fRadius) const;
  struct VxPositioningInfo {
    VxReal32 fCenterPct = 0.0f;  // 0..1
    VxUInt8 panningType = 0;
    VxUInt8 posSourceType = 0;
    bool bHoldEmitterPosAndOrient = false;
    VxUInt8 spatializationMode = 0;
    bool bUseAttenuation = false;
    bool bUseConeAttenuation = false;
    VxReal32 fInnerAngle = 0, fOuterAngle = 0, fConeMaxAttenuation = 0, fConeLPF = 0, fConeHPF = 0;
    VxReal32 fMaxDistance = 0, fVolDryAtMaxDist = 0, fVolAuxGameDefAtMaxDist = 0, fVolAuxUserDefAtMaxDist = 0;
    VxReal32 fLPFAtMaxDist = 0, fHPFAtMaxDist = 0;
  };
  // Fills the record from the holder (panning type, settings, center percent) and, when its
  // attenuation is loaded, the cone and the curves' values at the maximum distance. VX_Success.
  VXRESULT GetStatic3DParams(VxPositioningInfo& out_info) const;
  // A copy of the holder's automation parameters for one game object (category 5), sharing its
  // vertex and play-list arrays; null when the holder has none. io_pCopy must be null; the voice
  // frees the copy with Free3DAutomationCopy. Allocates.
  void Get3DAutomationParams(CVx3DAutomationParams*& io_pCopy) const;
  static void Free3DAutomationCopy(CVx3DAutomationParams*& io_pCopy);
  // On the holder: its 2D parameters, and the automated offset into the copy when one is given.
  void UpdateBaseParams(const VxRTPCKey& in_key, BaseGenParams& out_2D, VxReal32* io_pAutomationPos) const;

 protected:
  explicit CVxParameterNodeBase(VxUniqueID in_uID = 0)
      : CVxIndexable(in_uID), m_pParent(nullptr), m_pParentBus(nullptr), m_effectSlots(this) {}
  ~CVxParameterNodeBase() override;

 private:
  // Counts a change of the bit (clear to set +1, set to clear -1) and marks the state dirty.
  static void ChangeMonitoringBit(bool& io_bBit, bool in_bValue, VxUInt32& io_uCounter) {
    if (in_bValue && !io_bBit) ++io_uCounter;
    if (!in_bValue && io_bBit && io_uCounter) --io_uCounter;
    io_bBit = in_bValue;
    g_bIsMonitoringMuteSoloDirty = true;
  }

 protected:
  void SetHasChildAudioParameters(bool in_b) { m_bChildAudioParameters = in_b; }
  void _MonitoringSolo(bool in_bSolo, VxUInt32& io_uCounter) {
    ChangeMonitoringBit(m_bMonitoringSolo, in_bSolo, io_uCounter);
  }
  void _MonitoringMute(bool in_bMute, VxUInt32& io_uCounter) {
    ChangeMonitoringBit(m_bMonitoringMute, in_bMute, io_uCounter);
  }

 private:
  CVxParameterNodeBase* m_pParent;
  CVxParameterNodeBase* m_pParentBus;
  // GetDepth's answer while s_uTreeStamp has not moved (a deep tree's chunks each ask it).
  static std::atomic<VxUInt32> s_uTreeStamp;
  VxUInt32 ComputeDepth() const;
  mutable VxUInt32 m_uDepthStamp = 0;
  mutable VxUInt32 m_uDepth = 0;
  mutable std::atomic<VxInt8> m_iIsBus{-1};  // IsBusCategory's answer; -1 until first asked
  bool m_bMonitoringSolo = false;
  bool m_bMonitoringMute = false;
  bool m_bHoldsParentBusRef = false;
  struct MetadataChunk {
    VxInt32 iLevel = 0;
    MetadataSlot* pSlots = nullptr;
    VxUInt32 uCount = 0;
    VxUInt32 uReserved = 0;  // entries allocated (live edits never shrink the array)
  };
  // The bypass of one slot (-1: all) in the game object's override record (global: null).
  void SetBypassOverride(VxInt32 in_iSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj, bool in_bIsReset);
  void Free3DAutomation();
  // Before the node's path data is replaced or freed: the walks waiting for their next item give
  // up the node's paths and every voice below leaves its path (its clone forgets the arrays).
  void InvalidateAllPaths();
  void SetOverrideBitsAndRecalc(VxUInt64 in_mask, bool in_bOn) {
    const VxUInt64 bits = m_overriddenParams & in_mask;
    if (in_bOn ? bits == in_mask : bits == 0) return;
    SetOverrideBits(in_mask, in_bOn);
    RecalcNotification(false, false);
  }
  // Runs a request of the type through ExecuteAction.
  void RunAction(VxUInt32 in_eType, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, VxInt32 in_iTransitionMs,
                 VxUInt32 in_eCurve);
  VxUInt32 m_uPositioningNotifications = 0;
  // Removes the curve at that position through RemoveRtpcCurve; false when it stayed.
  bool RemoveRtpcCurveAt(VxUInt32 in_uIndex);
  VXRESULT ReadOutputBusAndParent(VX::VxBankCursor& io_cursor);

  VxRtpcCurveArray m_rtpcCurves;
  MetadataChunk* m_pMetadata = nullptr;
  // Nodes holding a metadata chunk: with none, a voice's metadata gathering has nothing to walk.
  static std::atomic<VxUInt32> s_uNodesWithMetadata;
  CVx3DAutomationParamsEx* m_p3DAutomation = nullptr;  // owned (category 2)
  VxUniqueID* m_pAux = nullptr;  // four user aux bus IDs
  VxNodePropBundle m_props;
  VxUInt64 m_overriddenParams = 0;
  VxUniqueID m_reflectionsAuxBus = 0;
  VxOwnedEffectSlots m_effectSlots;
  VxUInt16 m_positioning = 0;
  VxUInt32 m_uNodeFlags = Flag_GlobalLimit;
  VxUInt32 m_uBypassNotifications = 0;
  CVxSISOwner m_SISOwner{&m_effectSlots};
  CVxDynamicNodeParams* m_dynamicParams = nullptr;
  CVxParamTarget* m_pFirstRootedTarget = nullptr;  // borrowed
  VxActivityChunk* m_pActivityChunk = nullptr;
  VxUInt16 m_uMaxNumInstance = 0;  // 10 bits; 0 = no limit
  bool m_bKillNewest = false;
  bool m_bUseVirtualBehavior = false;
  bool m_bIgnoreParentMaxNumInst = false;
  bool m_bListedByParent = false;
  bool m_bChildAudioParameters = false;
};
