// CVxGameSyncTarget: an object that follows game syncs within the scope of its RTPC key; it
// remembers each game sync it is registered with (once per game sync, however many curves use
// it) so that it can leave them all. CVxParamTarget: a game-sync target that also receives the
// property changes of the node hierarchy. It registers with its root node (the node it plays, or
// the bus it mixes), which registers it on the nodes above; those nodes push their changes to it
// and give it references to their RTPC curves, through which each game-sync change becomes a
// property change handed to UpdateTargetParam. Everything runs under the engine's global lock.
#pragma once

#include "base/VxArray.h"
#include "base/VxBitArray.h"
#include "base/VxIndexHash.h"
#include "base/VxKeyArray.h"
#include "gamesync/VxGameSyncTarget.h"
#include "gamesync/VxParamUpdateSrcInfo.h"
#include "gamesync/VxRtpcCurve.h"

class CVxParameterNodeBase;
class CVxRegisteredObj;

// A set of property IDs, one bit per ID for every one of the 86 (IDs 64 and up included: they are
// never folded onto the low ones). Built from one word, it holds IDs 0 to 63. Plain value type.
class VxParamBitArray {
 public:
  VxParamBitArray() : m_lo(0), m_hi(0) {}
  explicit VxParamBitArray(VxUInt64 in_lo, VxUInt64 in_hi = 0) : m_lo(in_lo), m_hi(in_hi) {}
  static VxParamBitArray All() { return VxParamBitArray(~(VxUInt64)0, ~(VxUInt64)0); }
  static VxParamBitArray Single(VxUInt32 in_id) {
    VxParamBitArray b;
    b.SetBit(in_id);
    return b;
  }
  bool IsSet(VxUInt32 i) const { return i < 64 ? ((m_lo >> i) & 1) != 0 : i < 128 && ((m_hi >> (i - 64)) & 1) != 0; }
  void SetBit(VxUInt32 i) {
    if (i < 64)
      m_lo |= (VxUInt64)1 << i;
    else if (i < 128)
      m_hi |= (VxUInt64)1 << (i - 64);
  }
  void UnsetBit(VxUInt32 i) {
    if (i < 64)
      m_lo &= ~((VxUInt64)1 << i);
    else if (i < 128)
      m_hi &= ~((VxUInt64)1 << (i - 64));
  }
  void Set(VxUInt32 i, bool in_b) {
    if (in_b)
      SetBit(i);
    else
      UnsetBit(i);
  }
  bool IsEmpty() const { return (m_lo | m_hi) == 0; }
  void ClearBits() { m_lo = m_hi = 0; }
  VxUInt64 Word() const { return m_lo; }
  VxUInt64 HighWord() const { return m_hi; }
  VxParamBitArray operator~() const { return VxParamBitArray(~m_lo, ~m_hi); }
  VxParamBitArray operator|(const VxParamBitArray& o) const { return VxParamBitArray(m_lo | o.m_lo, m_hi | o.m_hi); }
  VxParamBitArray operator&(const VxParamBitArray& o) const { return VxParamBitArray(m_lo & o.m_lo, m_hi & o.m_hi); }
  VxParamBitArray& operator|=(const VxParamBitArray& o) {
    m_lo |= o.m_lo;
    m_hi |= o.m_hi;
    return *this;
  }
  VxParamBitArray& operator&=(const VxParamBitArray& o) {
    m_lo &= o.m_lo;
    m_hi &= o.m_hi;
    return *this;
  }
  bool operator==(const VxParamBitArray& o) const { return m_lo == o.m_lo && m_hi == o.m_hi; }
  bool operator!=(const VxParamBitArray& o) const { return !(*this == o); }

 private:
  VxUInt64 m_lo;
  VxUInt64 m_hi;
};

class CVxGameSyncTarget : public IVxGameSyncTarget {
 public:
  struct Registration {
    VxGameSyncID gameSyncID;
    VxRTPCKey rtpcKey;
  };

  CVxGameSyncTarget() {}
  explicit CVxGameSyncTarget(const VxRTPCKey& in_key) : m_rtpcKey(in_key) {}
  ~CVxGameSyncTarget() {
    VX_ASSERT(m_gameSyncRegistrations.IsEmpty());
    UnregisterAllGameSyncTargets();
    m_gameSyncRegistrations.Term();
  }
  CVxGameSyncTarget(const CVxGameSyncTarget&) = delete;
  CVxGameSyncTarget& operator=(const CVxGameSyncTarget&) = delete;

  const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return m_rtpcKey; }
  const VxRTPCKey& GetRTPCKey() const { return m_rtpcKey; }
  // Only while the target has no game-sync registration (else the key stays).
  void SetRTPCKey(const VxRTPCKey& in_key) {
    VX_ASSERT(m_gameSyncRegistrations.IsEmpty());
    if (m_gameSyncRegistrations.IsEmpty()) m_rtpcKey = in_key;
  }

  // Registers once per game sync; a manager refusal drops the registration again. May allocate
  // (category 0); out of memory leaves the target unregistered.
  void RegisterGameSyncTarget(VxGameSyncID in_id);
  void UnregisterGameSyncTarget(VxGameSyncID in_id);
  // Most targets follow no game sync: nothing to leave then (every voice's destruction asks).
  void UnregisterAllGameSyncTargets() {
    if (!m_gameSyncRegistrations.IsEmpty()) UnregisterEveryGameSync();
  }
  bool IsRegisteredWith(VxGameSyncID in_id) const { return Find(in_id) >= 0; }
  VxUInt32 NumGameSyncRegistrations() const { return m_gameSyncRegistrations.Length(); }

 private:
  VxInt32 Find(VxGameSyncID in_id) const;
  void UnregisterEveryGameSync();
  VxRTPCKey m_rtpcKey;
  VxArray<Registration, const Registration&> m_gameSyncRegistrations;  // sorted by game sync
};

class CVxParamTarget;

// One node's registration of a target: which properties the node pushes to it.
struct CVxParamTargetRegistration {
  VxParamBitArray params;
  CVxParamTarget* pTgt;
};

// The registrations of one node. They lie unordered in one array (Length, operator[]: every
// registration in turn), and each game object's form a list, newest first (First, Next), so that
// a change for one game object reaches its targets only. A target is found, added and removed in
// constant time on average, through two index tables (by target, by game object): a node that a
// crowd of voices registers on (a bus under tens of thousands of plays in one frame) costs each
// of them the same as one. Adding allocates (category 0) and may fail; removing moves the last
// registration into the gap.
class CVxParamTargetRegistrationArray {
 public:
  static constexpr VxUInt32 kNone = 0xFFFFFFFFu;

  ~CVxParamTargetRegistrationArray() { Term(); }
  void Term();
  // True when a new registration went in; false when the target was there (its mask is
  // replaced) or memory ran out.
  bool AddTarget(const CVxParamTargetRegistration& in_reg);
  bool RemoveTarget(CVxParamTarget* in_pTgt);
  VxUInt32 Length() const { return m_items.Length(); }
  const CVxParamTargetRegistration& operator[](VxUInt32 i) const { return m_items[i]; }
  CVxParamTargetRegistration* Find(const CVxParamTarget* in_pTgt);
  // The newest registration of a target of that game object (null: the global scope), or kNone;
  // Next gives the one registered before it of the same game object, or kNone.
  VxUInt32 First(const CVxRegisteredObj* in_pGameObj) const;
  VxUInt32 Next(VxUInt32 i) const { return m_links[i].next; }
  // The registrations looked at or moved by finding, adding and removing, since the node began:
  // a measure of the work, which stays a few per call however many registrations there are.
  VxUInt64 WorkDone() const { return m_uWork; }

 private:
  struct Link {
    VxUInt32 prev, next;  // within the game object's list, kNone at its ends
  };
  VxUInt32 FindIndex(const CVxParamTarget* in_pTgt) const;
  const void* ObjectOf(VxUInt32 i) const;
  const void* TargetOf(VxUInt32 i) const;
  VxArray<CVxParamTargetRegistration, const CVxParamTargetRegistration&> m_items;
  VxArray<Link, const Link&> m_links;  // parallel to m_items
  VxIndexHash m_byTarget;              // target -> its registration
  VxIndexHash m_byObject;              // game object -> its newest registration
  mutable VxUInt64 m_uWork = 0;
};

// The curves that apply to a target, sorted by game sync, then curve ID. Borrowed pointers.
class VxRtpcCurveRefArray {
 public:
  ~VxRtpcCurveRefArray() { m_refs.Term(); }
  // False when present already or out of memory.
  bool AddCurveRef(const VxRtpcCurve* in_pCurve);
  // True when removed; out_bLastOfGameSync tells whether no neighbour uses its game sync.
  bool RemoveCurveRef(const VxRtpcCurve* in_pCurve, bool& out_bLastOfGameSync);
  bool RemoveCurveRefAt(VxUInt32 i, bool& out_bLastOfGameSync);
  // The first reference of the game sync (Length() when none).
  VxUInt32 LowerBound(VxGameSyncID in_id) const;
  VxUInt32 Length() const { return m_refs.Length(); }
  const VxRtpcCurve* operator[](VxUInt32 i) const { return m_refs[i]; }
  void RemoveAll() { m_refs.Term(); }

 private:
  static bool Less(const VxRtpcCurve* a, const VxRtpcCurve* b) {
    const VxGameSyncID ia = a->GetGameSyncID(), ib = b->GetGameSyncID();
    if (!(ia == ib)) return ia < ib;
    return a->curveID < b->curveID;
  }
  VxArray<const VxRtpcCurve*, const VxRtpcCurve*> m_refs;
};

class CVxParamTarget : public CVxGameSyncTarget {
 public:
  explicit CVxParamTarget(const VxRTPCKey& in_key) : CVxGameSyncTarget(in_key) {}
  virtual ~CVxParamTarget() {
    // The derived part is gone: only the root's registrations can be undone here.
    if (m_pRootNode) UnregisterParamTarget(VxParamBitArray::All(), true);
    VX_ASSERT(m_pRootNode == nullptr);
    RemoveAllRtpcCurveRefs();
  }

  CVxRegisteredObj* GameObj() const { return GetRTPCKey().GameObj(); }

  // Converts the old and new value through each of its curves of that game sync (ascending
  // curve ID) and hands value and difference to UpdateTargetParam. No allocation.
  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override;
  // A node's push: a bus volume set on a bus above the root arrives as output-bus volume.
  virtual void UpdateTargetNodeParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_paramID, VxReal32 in_fValue,
                                     VxReal32 in_fDelta);
  virtual void NotifyParamChanged(bool /*in_bLiveEdit*/, VxUInt32 /*in_paramID*/) {}
  virtual void NotifyParamsChanged(bool /*in_bLiveEdit*/, const VxParamBitArray& /*in_params*/) {}
  virtual VxParamBitArray GetTargetedParamsSet() = 0;
  virtual bool RegisterToBusHierarchy() { return true; }
  // Drops the node curves and walks again from the same root node.
  virtual void UpdateRegistration();
  virtual void UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_targetParamID, VxUInt32 in_pushedParamID,
                                 VxReal32 in_fValue, VxReal32 in_fDelta) = 0;

  // Registration with the node hierarchy (the root node walks parents, then busses). Allocates.
  void RegisterParamTarget(CVxParameterNodeBase* in_pRoot, const VxParamBitArray& in_params, bool in_bToBusHierarchy);
  void RegisterParamTarget(CVxParameterNodeBase* in_pRoot) {
    RegisterParamTarget(in_pRoot, GetTargetedParamsSet(), RegisterToBusHierarchy());
  }
  void UnregisterParamTarget(const VxParamBitArray& in_params, bool in_bToBusHierarchy);
  void UnregisterParamTarget() { UnregisterParamTarget(GetTargetedParamsSet(), RegisterToBusHierarchy()); }
  void UnregisterAllParamTarget() { UnregisterParamTarget(VxParamBitArray::All(), true); }
  void SetRootNode(CVxParameterNodeBase* in_pRoot);
  CVxParameterNodeBase* GetRootNode() const { return m_pRootNode; }
  // Called by the root node when it is destroyed first.
  void ClearRootNode() { m_pRootNode = nullptr; }

  // Curves of modulators that the modulator engine applies itself get no reference.
  void AddRtpcCurveRef(const VxRtpcCurve* in_pCurve);
  void RemoveRtpcCurveRef(const VxRtpcCurve* in_pCurve);
  void RemoveRtpcCurveRefs(VxRtpcCurve::OwnerType in_eOwner);
  void RemoveAllRtpcCurveRefs() {
    UnregisterAllGameSyncTargets();
    m_curveRefs.RemoveAll();
  }
  const VxRtpcCurveRefArray& CurveRefs() const { return m_curveRefs; }

  VxInt32 m_iRegCount = 0;              // nodes whose arrays hold this target
  CVxParamTarget* pNextInList = nullptr;  // links of its root node's list
  CVxParamTarget* pPrevInList = nullptr;

  // Frees the list of targets by root node at sound-engine termination.
  static void TermTargets();

 private:
  CVxParameterNodeBase* m_pRootNode = nullptr;
  VxRtpcCurveRefArray m_curveRefs;
};

// Every parameter target with a root node, grouped by root node (new targets at the front of
// their node's list). The lists are intrusive: each root node holds its head, each target its
// links, so that a play's target joins and leaves in constant time. No allocation.
class VxParamTargetList {
 public:
  // Always true (kept for the callers that check).
  bool Add(CVxParamTarget* in_pTgt);
  // False when the target is in no list.
  bool Remove(CVxParamTarget* in_pTgt);
  CVxParamTarget* Get(const CVxParameterNodeBase* in_pRoot) const;
  VxUInt32 NumRootNodes() const { return m_uNumRoots; }
  void Term() { m_uNumRoots = 0; }

 private:
  VxUInt32 m_uNumRoots = 0;  // root nodes whose list is not empty
};
extern VxParamTargetList g_AllParamTargets;
