// CVxParameterNodeBase: the base of every authored node (busses, actor-mixers, containers,
// sounds, music nodes): its place in the actor-mixer tree and in the bus tree, its category, and
// the request entry point through which actions reach its playing instances. Reference-counted
// through the object index (audio-node or bus category). Only what scheduling and action filters
// need is here so far; the property model comes with the node tree itself.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "hierarchy/VxIndexable.h"

struct ActionParams;
struct VxPBIParams;
class CVxRegisteredObj;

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

class CVxParameterNodeBase : public CVxIndexable {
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
  void SetParentBus(CVxParameterNodeBase* in_pBus) { m_pParentBus = in_pBus; }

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

  // ---- Effects and per-object property values ----
  static constexpr VxUInt32 kNumFXSlots = 4;
  // Assigns the effect (share set, or custom effect when in_bShareSet is false; ID 0: none) to
  // the slot. VX_InvalidParameter for a slot past the last; a node whose effect is rendered in
  // the slot answers VX_RenderedFX. Audio thread; no allocation here.
  virtual VXRESULT SetFX(VxUInt32 in_uSlot, VxUniqueID in_fxID, bool in_bShareSet, VxUInt32 in_eOverrideMode);
  // The effect ID of a slot (0: none, or a slot past the last).
  VxUniqueID GetFX(VxUInt32 in_uSlot) const { return in_uSlot < kNumFXSlots ? m_aFX[in_uSlot] : 0; }
  // Sets a property value for one game object (null: every game object) with a transition.
  // Audio thread; allocates the first value of a (property, object) pair (category 2).
  virtual void SetVxProp(VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj, VxUInt32 in_eValueMeaning, VxReal32 in_fValue,
                         VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs);
  // The value set for (property, object); false when none.
  bool GetVxProp(VxUInt32 in_ePropID, const CVxRegisteredObj* in_pGameObj, VxReal32& out_fValue) const;

 protected:
  explicit CVxParameterNodeBase(VxUniqueID in_uID = 0) : CVxIndexable(in_uID), m_pParent(nullptr), m_pParentBus(nullptr) {}
  ~CVxParameterNodeBase() override { m_propValues.Term(); }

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
  VxUniqueID m_aFX[kNumFXSlots] = {0, 0, 0, 0};
  VxArray<PropValue, const PropValue&, VxArrayAllocatorNoAlign<VxMemID_Structure>> m_propValues;
};
