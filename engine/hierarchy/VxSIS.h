// Per-game-object overrides of a node: CVxSIS is the record of one game object (or of every game
// object, the global record) with its property offsets, its mute ratio and its copy of the node's
// effect slots; CVxSISOwner holds a node's records. A node with a record is listed in its game
// object's modified-nodes component, so that the records go with the object.
// Audio thread under the global lock; records and values allocate (category 4 and 0).
#pragma once

#include "base/VxArray.h"
#include "bus/VxEffectSlots.h"
#include "gameobjects/VxGameObject.h"
#include "gamesync/VxTransition.h"
#include "hierarchy/VxPropBundle.h"

class CVxParameterNodeBase;
class CVxRegisteredObj;

// One override: the offset added to the hierarchy's value (the ratio for the mute), and its fade.
struct VxSISValue {
  VxReal32 fValue;
  CVxTransition* pTransition;  // the running fade, null when none
};

class CVxSIS : public ITransitionable {
 public:
  // A record of the node (null for an output device) for the game object (null: global), with
  // a copy of the slots when given. Check IsComplete: a copy can come out short.
  CVxSIS(CVxParameterNodeBase* in_pNode, const VxEffectSlots* in_pSlots, CVxRegisteredObj* in_pGameObj);
  // Leaves every fade it still follows.
  ~CVxSIS() override;
  CVxSIS(const CVxSIS&) = delete;
  CVxSIS& operator=(const CVxSIS&) = delete;

  bool IsComplete() const { return m_bComplete; }
  CVxParameterNodeBase* Node() const { return m_pNode; }
  CVxRegisteredObj* GameObj() const { return m_pGameObj; }
  // The value of the property, created with the initial value when absent (the node hears that
  // the property is now overridden). Null without node or when memory is short.
  VxSISValue* GetSISValue(VxUInt32 in_ePropID, VxReal32 in_fInitial);
  VxSISValue* FindSISValue(VxUInt32 in_ePropID) const { return m_values.FindProp(in_ePropID); }
  VxUInt32 NumValues() const { return m_values.Count(); }
  VxUInt32 PropIDAt(VxUInt32 i) const { return m_values.IDAt(i); }
  VxSISValue& ValueAt(VxUInt32 i) const { return m_values.ValueAt(i); }
  VxEffectSlots& EffectSlots() { return m_slots; }
  const VxEffectSlots& EffectSlots() const { return m_slots; }

  // A fade step (or a direct mute): pushes the change to the node's targets (the mute goes to
  // the voices' muted maps), then stores it. No allocation.
  void TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) override;

 private:
  CVxParameterNodeBase* m_pNode;  // back-pointer; null for a device's record
  CVxRegisteredObj* m_pGameObj;   // borrowed; null for the global record
  VxPropBundle<VxSISValue, unsigned char, VxMemID_Object> m_values;
  VxEffectSlots m_slots;
  bool m_bComplete;
};

class CVxSISOwner {
 public:
  explicit CVxSISOwner(VxOwnedEffectSlots* in_pOwned) : m_pOwnedSlots(in_pOwned) {}
  // Deletes every record (each leaves its game object's list of modified nodes).
  ~CVxSISOwner();
  CVxSISOwner(const CVxSISOwner&) = delete;
  CVxSISOwner& operator=(const CVxSISOwner&) = delete;

  // The game object's record, created when missing; with no game object, the global one. Null
  // when memory is short or the node cannot be listed as modified for the object. Allocates.
  CVxSIS* GetOrCreateSIS(CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode);
  CVxSIS* GetOrCreateGlobalSIS(CVxParameterNodeBase* in_pNode, bool in_bCreate);
  CVxSIS* GetGlobalSIS() const { return m_pGlobalSIS; }
  // The game object's record, or null. No allocation.
  CVxSIS* FindSIS(const CVxRegisteredObj* in_pGameObj) const;
  VxUInt32 NumGameObjSIS() const { return m_perObj.Length(); }
  CVxSIS* GameObjSISAt(VxUInt32 i) const { return m_perObj[i]; }
  // Deletes the game object's record (the others keep their order). Nothing when it has none.
  void Unregister(CVxRegisteredObj* in_pGameObj);

 private:
  VxOwnedEffectSlots* m_pOwnedSlots;  // borrowed: the node's own slots
  CVxSIS* m_pGlobalSIS = nullptr;
  VxArray<CVxSIS*, CVxSIS*> m_perObj;  // creation order
};

