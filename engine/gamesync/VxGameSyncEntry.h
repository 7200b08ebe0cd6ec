// VxGameSyncEntry: everything the engine holds about one game parameter, MIDI parameter or switch
// group: its default, ramping, built-in parameter or binding, the values set per exact scope key
// (in a key tree), and the targets that see each value. Also the objects an entry uses: one
// value with its targets (VxGameSyncValueTreeItem), a running glide of one value
// (VxGameSyncValueTransition), a binding to a leader game sync (VxGameSyncBinding) and the scope
// records that drop values when their game object, playing ID or playback instance ends
// (CVxGameSyncScope).
//
// Under the engine's global lock. Setting a value at a new key, registering a target and making a
// transition allocate; reads never allocate. A target told of a change must not add keys to the
// game sync that tells it (item storage may move); it may unset them (the unset is deferred).
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "gamesync/VxConversionTable.h"
#include "gamesync/VxGameSyncTarget.h"
#include "gamesync/VxRTPCKeyTree.h"
#include "gamesync/VxTransition.h"

class VxGameSyncEntry;
class VxGameSyncBinding;

// Values the engine computes per game object and can feed into game parameters.
enum VxBuiltInParam : VxUInt32 {
  BuiltInParam_None = 0,
  BuiltInParam_Start = 1,
  BuiltInParam_Distance = 1,
  BuiltInParam_Azimuth = 2,
  BuiltInParam_Elevation = 3,
  BuiltInParam_EmitterCone = 4,
  BuiltInParam_Obstruction = 5,
  BuiltInParam_Occlusion = 6,
  BuiltInParam_ListenerCone = 7,
  BuiltInParam_Diffraction = 8,
  BuiltInParam_TransmissionLoss = 9,
  BuiltInParam_Max = 10
};

// A running glide of one value, driven by the transition manager. Only keys of a game object and
// a playing ID can glide.
class VxGameSyncValueTransition : public ITransitionable {
 public:
  struct GameParameterRtpcKey {
    CVxRegisteredObj* pGameObj;
    VxUInt32 playingID;
  };
  VxGameSyncValueTransition(VxGameSyncEntry& in_entry, const VxRTPCKey& in_key);
  ~VxGameSyncValueTransition() override;

  // Starts or retargets the glide from in_fStart to io_fTarget; true (target written back, the
  // unset-when-done request taken over) when a transition now runs. May allocate.
  bool CreateOrUpdate(VxReal32 in_fStart, VxReal32& io_fTarget, const TransParams* in_pTransParams,
                      const VxTransitionRamping* in_pRamping, VxValueMeaning in_eMeaning, bool& io_bUnsetWhenDone);
  void TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) override;
  void Stop();
  bool IsUpdatingTransition() const { return m_bIsUpdatingTransition; }
  bool IsRunning() const { return m_pTransition != nullptr; }
  VxRTPCKey GetRTPCKey() const { return VxRTPCKey(m_key.pGameObj, m_key.playingID); }

 private:
  VxGameSyncEntry* m_pEntry;
  CVxTransition* m_pTransition;  // owned by the transition manager
  GameParameterRtpcKey m_key;
  bool m_bUnsetWhenDone;
  bool m_bIsUpdatingTransition;
  bool* m_pbDestroyed;  // set while a step is applied: tells it that this object went
};

// One value at one exact key, with the targets for which it is the best match. Movable (the
// tree's item storage relocates); a reused slot is not constructed again (Init resets it).
struct VxGameSyncValueTreeItem {
  struct SetValueParams {
    VxGameSyncEntry* pEntry;
    const VxRTPCKey* pKey;
    const VxGameSyncTransitionParams* pTransParams;
    VxValueMeaning eValueMeaning;
    bool bKeyExisted;
  };

  VxGameSyncValueTreeItem() {}
  ~VxGameSyncValueTreeItem() { Term(); }
  VxGameSyncValueTreeItem(VxGameSyncValueTreeItem&& io_o) noexcept { *this = std::move(io_o); }
  VxGameSyncValueTreeItem& operator=(VxGameSyncValueTreeItem&& io_o) noexcept;

  void Init(VxGameSyncID in_id, const VxRTPCKey& in_key);
  // Ends the value: its transition object goes; its targets must be gone. Accepts a second call.
  void Term();
  VxUInt16& GetNextFree() { return value.LowBits(); }

  // Applies the value at once (telling the targets) or hands it to a transition; true when a
  // transition now carries it. io_bUnsetWhenDone ends true when the value may be dropped now.
  bool SetValue(const VxGSValue& in_prev, VxGSValue& io_new, const SetValueParams& in_params, bool& io_bUnsetWhenDone,
                bool& out_bNotified);
  bool HandleTransition(const VxGSValue& in_prev, VxGSValue& io_new, const SetValueParams& in_params,
                        bool& io_bUnsetWhenDone, bool& out_bNotified);
  static bool UseRamping(const VxGameSyncTransitionParams* in_pTransParams, const VxTransitionRamping& in_ramping,
                         bool in_bKeyExisted);

  VxGameSyncValueTransition* pTransition = nullptr;  // owns
  VxGameSyncTargetArray targets;
  VxGSValue value;
  VxGameSyncID gameSyncID;
  VxRTPCKey key;
};

class VxGameSyncEntry {
 public:
  typedef VxRTPCKeyIndexTree<VxGameSyncValueTreeItem, VxUInt16> ValueTree;

  explicit VxGameSyncEntry(VxGameSyncID in_id);
  ~VxGameSyncEntry();
  VxGameSyncEntry(const VxGameSyncEntry&) = delete;
  VxGameSyncEntry& operator=(const VxGameSyncEntry&) = delete;

  VxGameSyncID GetGameSyncID() const { return m_gameSyncID; }
  VxUInt32 Key() const { return m_gameSyncID.id; }
  VxGSValue GetDefaultValue() const { return m_defaultValue; }
  void SetDefaultValue(const VxGSValue& in_value);

  // The best-matching value of the key (rewritten to that value's key): true when a set value
  // matched, false with the default (the key made global).
  bool GetValue(VxRTPCKey& io_key, VxReal32& out_fValue);
  // A target added with a kind is told of the changes of the values it sees in runs of its kind.
  VXRESULT AddTarget(IVxGameSyncTarget* in_pTarget, const VxGameSyncTargetKind* in_pKind = nullptr);
  VXRESULT RemoveTarget(IVxGameSyncTarget* in_pTarget);

  VXRESULT SetValue(const VxRTPCKey& in_key, VxGSValue in_value, bool& out_bKeyExisted,
                    const VxGameSyncTransitionParams* in_pTransParams, VxValueMeaning in_eMeaning,
                    bool in_bUnsetWhenDone);
  VXRESULT UnsetValue(const VxRTPCKey& in_key, const VxGameSyncTransitionParams* in_pTransParams);
  // Drops every value the pattern reaches that names a game object; nobody is told.
  void UnsetValuesMatching(const VxRTPCKey& in_pattern);

  // Takes the binding over (null unbinds); the old binding is destroyed.
  void Bind(VxGameSyncBinding* in_pBinding);
  void RefreshBoundValueForAllTargets(VxGameSyncBinding* in_pOld);
  void RecapValues();
  // in_f(item, key) for every stored value (the visitor changes nothing). No allocation.
  template <class F>
  void ForEachValue(F in_f) {
    m_values.ForEach(in_f);
  }

  // The value item of exactly this key, or null (pointers hold until the next set).
  VxGameSyncValueTreeItem* FindExact(const VxRTPCKey& in_key) { return m_values.FindExact(in_key, nullptr); }
  bool HasValues() const { return !m_values.IsEmpty(); }

  VxGameSyncEntry* pNextItem = nullptr;
  VxTransitionRamping m_ramping;
  VxUInt32 m_eBuiltInParam = BuiltInParam_None;
  VxGameSyncBinding* m_pBinding = nullptr;  // owns
  VxGameSyncTargetArray m_targets;          // targets that see the default value
  VxNotificationSafeArray<IVxGameSyncGlobalTarget*> m_globalTargets;

 private:
  VxGameSyncValueTreeItem* SetKey(const VxRTPCKey& in_key, bool& out_bExisted, VxGameSyncValueTreeItem*& out_pParent);
  bool FallbackToBroaderScope(const VxRTPCKey& in_key, VxGameSyncValueTreeItem* io_pItem,
                              VxGameSyncValueTreeItem* in_pParent, const VxGameSyncTransitionParams* in_pTransParams);
  VXRESULT UnsetKey(const VxRTPCKey& in_key);
  void NotifyGlobalTargets(const VxRTPCKey& in_key, const VxGSValue& in_old, const VxGSValue& in_new);

  VxGameSyncID m_gameSyncID;
  ValueTree m_values;
  VxGSValue m_defaultValue;
};

// One game sync (the follower) following another (the leader: a game or MIDI parameter) through
// a curve; a global target of the leader for as long as it exists.
class VxGameSyncBinding : public IVxGameSyncGlobalTarget {
 public:
  // Null when it cannot be made (memory, no points, the leader's entry cannot be had).
  static VxGameSyncBinding* Create(VxGameSyncID in_leader, VxGameSyncEntry* in_pFollower,
                                   const VxGraphPointBase<VxReal32>* in_pPoints, VxUInt32 in_uCount);
  void Destroy();
  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override;
  VxGSValue GetValue(const VxRTPCKey& in_key) const;
  VxGSValue Convert(const VxGSValue& in_value) const { return m_table.Convert(in_value); }
  ~VxGameSyncBinding() {}  // through Destroy
  VxGameSyncID SourceID() const { return m_LeaderID; }
  // Follows this leader through exactly these points already.
  bool IsSame(VxGameSyncID in_leader, const VxGraphPointBase<VxReal32>* in_pPoints, VxUInt32 in_uCount) const {
    return in_leader == m_LeaderID && m_table.IsSameCurve(in_pPoints, in_uCount, VxCurveScaling_None);
  }

 private:
  VxGameSyncBinding(VxGameSyncID in_leader, VxGameSyncEntry* in_pFollower) : m_pFollower(in_pFollower), m_LeaderID(in_leader) {}

  CVxConversionTable m_table;
  VxGameSyncEntry* m_pFollower;
  VxGameSyncID m_LeaderID;
};

// The game syncs that received a value at a key whose narrowest scope is this one (a registered
// game object, a playing ID, a playback instance); their values go with the scope.
class CVxGameSyncScope {
 public:
  CVxGameSyncScope() {}
  ~CVxGameSyncScope() { m_ids.Term(); }
  CVxGameSyncScope(const CVxGameSyncScope&) = delete;
  // Assignment takes the record over (the records that hold scopes relocate by assignment).
  CVxGameSyncScope& operator=(CVxGameSyncScope& io_src) {
    Transfer(io_src);
    return *this;
  }
  // Records the game sync in the narrowest scope of the key; true without scope, false when out
  // of memory. May allocate.
  static bool AddGameSyncScopeUser(VxGameSyncID in_id, const VxRTPCKey& in_key);
  bool AddGameSyncScopeUser(VxGameSyncID in_id) { return m_ids.AddLast(in_id) != nullptr; }
  // Unsets, for every recorded game sync (switch groups and modulators first), the values the key
  // reaches as a pattern that name a game object; then clears the record.
  void RemoveGameSyncScope(const VxRTPCKey& in_key);
  void Transfer(CVxGameSyncScope& io_src) {
    if (&io_src == this) return;
    m_ids.Term();
    m_ids.Transfer(io_src.m_ids);
  }
  void Term() { m_ids.Term(); }
  VxUInt32 NumUsers() const { return m_ids.Length(); }

 private:
  VxArray<VxGameSyncID, const VxGameSyncID&> m_ids;
};

// The scope object of a key, or null (global and MIDI-only keys have none; playing IDs are
// reached through the playing manager).
CVxGameSyncScope* GetNarrowestScope(const VxRTPCKey& in_key);
