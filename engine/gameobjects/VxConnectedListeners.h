// CVxConnectedListeners: whom a game object sends to. Two association sets: the user
// associations (the listeners its sound goes to directly, each with the user gain that
// SetGameObjectOutputBusVolume sets) and the game-defined aux associations (listener, aux bus,
// send gain). The listener set is the union of both sets' listeners: the listeners that rays are
// built for. A component that has not overridden one of its sets uses the shared default
// component's (the default-listener commands edit that one).
//
// Owned by its registered game object; the default lives from first use to CVxListener::Term.
// Audio thread or global lock; no lock of its own; the setters allocate (category 4).
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxSet.h"
#include "base/VxSortedKeyArray.h"
#include "base/VxTypes.h"
#include "gameobjects/VxGameObject.h"
#include "soundengine/VxQueuedMsg.h"  // VxAuxSendValue

// A sorted set of listener game-object IDs.
typedef VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>> VxListenerSet;

// What an update does to a listener set.
enum VxListenerOp : VxUInt32 { VxListenerOp_Set = 0, VxListenerOp_Add = 1, VxListenerOp_Remove = 2 };

// One active send a voice collects (defined with the behavioural context).
struct VxAuxSendValueEx;
typedef VxArray<VxAuxSendValueEx, const VxAuxSendValueEx&> VxAuxSendArray;

// One association: a listener (all ones in an aux association: every listener of the game
// object) and an aux bus (0: the direct, user association), with a linear gain.
struct CVxLstnrAssoc {
  struct Key {
    VxGameObjectID listenerID = VX_INVALID_GAME_OBJECT;
    VxUniqueID auxBusID = 0;
    Key() = default;
    explicit Key(VxGameObjectID in_listener, VxUniqueID in_auxBus = 0) : listenerID(in_listener), auxBusID(in_auxBus) {}
    bool operator<(const Key& o) const {
      return listenerID < o.listenerID || (listenerID == o.listenerID && auxBusID < o.auxBusID);
    }
    bool operator==(const Key& o) const { return listenerID == o.listenerID && auxBusID == o.auxBusID; }
  };
  Key key;
  VxReal32 fGain = 1.0f;
};

// A sorted set of associations and the distinct listeners they name (the wildcard excluded).
class CVxLstnrAssocs {
 public:
  typedef VxSortedKeyArray<CVxLstnrAssoc::Key, CVxLstnrAssoc, VxArrayAllocatorNoAlign<VxMemID_GameObject>> Assocs;

  CVxLstnrAssocs() = default;
  ~CVxLstnrAssocs() { Term(); }
  CVxLstnrAssocs(const CVxLstnrAssocs&) = delete;
  CVxLstnrAssocs& operator=(const CVxLstnrAssocs&) = delete;

  // The association (existing or new with gain 1), or null when storage failed.
  CVxLstnrAssoc* Add(const CVxLstnrAssoc::Key& in_key);
  bool Remove(const CVxLstnrAssoc::Key& in_key);
  const CVxLstnrAssoc* Get(const CVxLstnrAssoc::Key& in_key) const { return m_assocs.Exists(in_key); }
  // 1 when absent.
  VxReal32 GetGain(const CVxLstnrAssoc::Key& in_key) const;
  // Finds or adds the association and sets its gain; true when it was not there before (also
  // when adding it failed).
  bool SetGain(const CVxLstnrAssoc::Key& in_key, VxReal32 in_fGain);
  void SetAllGains(VxReal32 in_fGain);
  // Replaces the aux associations by the sends with an aux bus and a positive value; true when an
  // association was added or removed.
  bool SetGains(const VxAuxSendValue* in_pValues, VxUInt32 in_uCount);
  // Appends one game-defined send per association whose gain times in_fGain is above the volume
  // threshold: toward its listener, or toward each of in_userListeners for the wildcard.
  // Allocates (the output array).
  void GetGains(VxAuxSendArray& io_out, VxReal32 in_fGain, VxReal32 in_fLPF, VxReal32 in_fHPF,
                const VxListenerSet& in_userListeners) const;
  // User associations: those not in the set go, the set's are added (existing ones keep their
  // gain); aux associations stay. True when every add succeeded.
  bool SetListeners(const VxListenerSet& in_set);
  bool AddListeners(const VxListenerSet& in_set);
  // True when at least one was removed.
  bool RemoveListeners(const VxListenerSet& in_set);
  void Clear();
  void Term();
  VXRESULT CopyFrom(const CVxLstnrAssocs& in_other);

  const VxListenerSet& GetListeners() const { return m_listeners; }
  const Assocs& GetAssocs() const { return m_assocs; }
  VxUInt32 Length() const { return m_assocs.Length(); }
  bool CheckSet(const VxListenerSet& in_all) const;
  bool CheckId(VxGameObjectID in_id) const;

 private:
  // Takes the association's listener out of the set unless a neighbour names it too.
  void PreAssocRemoved(VxUInt32 in_index);
  bool NeighbourHasListener(VxUInt32 in_index, VxGameObjectID in_listener) const;

  Assocs m_assocs;
  VxListenerSet m_listeners;
};

class CVxConnectedListeners : public CVxTrackedGameObjComponent<VxGameObjComponentIdx_ConnectedListeners> {
 public:
  CVxConnectedListeners() = default;
  ~CVxConnectedListeners() override { Term(); }
  CVxConnectedListeners(const CVxConnectedListeners&) = delete;
  CVxConnectedListeners& operator=(const CVxConnectedListeners&) = delete;
  void Term();
  // A new component follows the default's sets: it starts with their listeners.
  VXRESULT Init(VxGameObjectID) override {
    BuildOwnListenerSet();
    return VX_Success;
  }

  // ---- The shared default ----
  // Made on first use (category 4, both sets its own); null when memory fails. Reading a
  // component's sets never makes it.
  static CVxConnectedListeners* GetDefault();
  static VXRESULT InitDefault();
  // Destroys the default (the engine's termination); nothing when there is none.
  static void TermDefault();
  bool IAmTheDefault() const { return this == s_pDefaultConnectedListeners; }

  // ---- User associations ----
  // Every edit of a set that can change the listeners rebuilds the listener set (and for the
  // default, that of every component that still follows one of its sets), and gives the listeners
  // named a listener component.
  void SetListeners(const VxListenerSet& in_set);
  void AddListeners(const VxListenerSet& in_set);
  void RemoveListeners(const VxListenerSet& in_set);
  // The operation of a listener-set command; an unknown one changes nothing.
  void Update(const VxListenerSet& in_set, VxUInt32 in_eOperation);
  void ResetListenersToDefault();
  // Toward one listener.
  void SetUserGain(VxGameObjectID in_listener, VxReal32 in_fGain);
  void SetAllUserGains(VxReal32 in_fGain);
  // 1 when the listener has no user association.
  VxReal32 GetUserGain(VxGameObjectID in_listener) const;

  // ---- Game-defined aux associations ----
  // True when the object's own listener set came out different (a send toward another listener
  // added or dropped).
  bool SetAuxGains(const VxAuxSendValue* in_pValues, VxUInt32 in_uCount);
  void SetAuxGain(VxGameObjectID in_listener, VxUniqueID in_auxBus, VxReal32 in_fGain);
  void ClearAuxGains();
  void GetAuxGains(VxAuxSendArray& io_out, VxReal32 in_fGain, VxReal32 in_fLPF, VxReal32 in_fHPF) const;

  // ---- What is in effect ----
  const CVxLstnrAssocs& GetUserAssocs() const;
  const CVxLstnrAssocs& GetAuxAssocs() const;
  // The union of the listeners of both effective sets.
  const VxListenerSet& GetListeners() const { return m_listeners; }
  bool OverrideUserDefault() const { return m_bOverrideUser; }
  bool OverrideAuxDefault() const { return m_bOverrideAux; }
  // 1 over the sum of the gains toward listeners (user gains, and the aux sends toward other
  // game objects), or 1 when that sum is not above the volume threshold. For room busses.
  VxReal32 GetOutputGainNormalizationFactor() const;
  // Debug check of the invariants (asserts).
  void Check() const;

 private:
  // When the set is not overridden yet: copies the default's into the own one and overrides it.
  // True when that happened (false: already overridden, or the copy failed).
  bool CloneAndOverrideUserDefault();
  bool CloneAndOverrideAuxDefault();
  static bool CloneAndOverride(bool& io_bOverride, CVxLstnrAssocs& io_own, const CVxLstnrAssocs* in_pDefault);
  // Each true when the object's own listener set came out different.
  bool BuildListenerSet();
  bool BuildOwnListenerSet();

  CVxLstnrAssocs m_userAssocs;
  CVxLstnrAssocs m_auxAssocs;
  VxListenerSet m_listeners;
  bool m_bOverrideUser = false;
  bool m_bOverrideAux = false;

  static CVxConnectedListeners* s_pDefaultConnectedListeners;
};

// Walks the emitter-to-listener graph that the listener sets form (a listener may emit in turn):
// Forwards from an object along its listeners and theirs, Backwards to the objects that have it as
// a listener and to theirs. Each adds the start and every registered object reached to the result,
// once (cycles end). Audio thread; the sets allocate (category 0): a set that cannot grow leaves
// the walk short.
class VxEmitterListenerPathTraversal {
 public:
  typedef VxSet<CVxGameObject*, VxArrayAllocatorNoAlign<VxMemID_Object>> ObjectSet;

  VxEmitterListenerPathTraversal() = default;
  ~VxEmitterListenerPathTraversal() {
    m_visited.Term();
    m_result.Term();
  }
  VxEmitterListenerPathTraversal(const VxEmitterListenerPathTraversal&) = delete;
  VxEmitterListenerPathTraversal& operator=(const VxEmitterListenerPathTraversal&) = delete;

  void Forwards(CVxGameObject* in_pObj);
  void Backwards(CVxGameObject* in_pObj);
  // Sorted by address.
  const ObjectSet& Result() const { return m_result; }
  // Calls the operation on each object of the result, in ascending address order.
  template <class Op>
  void ApplyOp(Op in_op) const {
    for (VxUInt32 i = 0; i < m_result.Length(); ++i) in_op(m_result[i]);
  }

 private:
  void Walk(CVxGameObject* in_pObj, bool in_bForwards);
  void _Forwards(CVxGameObject* in_pObj);
  void _Backwards(CVxGameObject* in_pObj);
  // True when the object was not visited yet (it is now).
  bool Visit(CVxGameObject* in_pObj);

  ObjectSet m_visited;
  ObjectSet m_result;
};
