// Per-game-object overrides of a node: CVxSIS is the record of one game object (or of every game
// object, the global record) with its property offsets, its mute ratio and its copy of the node's
// effect slots; CVxSISOwner holds a node's records. A node with a record is listed in its game
// object's modified-nodes component, so that the records go with the object.
// Audio thread under the global lock; records and values allocate (category 4 and 0).
#pragma once

#include "base/VxArray.h"
#include "bus/VxEffectSlots.h"
#include "bus/VxFXDesc.h"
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

  // ---- Effects in force ----
  // The slots in force for the game object: its record's, else the global record's, else the
  // owned slots (null when the owner has stored none). No allocation.
  const VxEffectSlots* GetOverridenFXInfos(const CVxRegisteredObj* in_pGameObj) const;
  // The slot of that index among the same slots, or null.
  const VxEffectSlot* GetOverridenFXInfo(VxUInt8 in_uSlot, const CVxRegisteredObj* in_pGameObj) const;
  // Sets the effect of one slot in the global record and in every per-object record (a slot is
  // created only for a non-zero effect; rendered slots are left). True when any record changed.
  // Allocates a slot when needed (a failed insertion leaves that record as it was).
  bool OverrideFX(VxUInt8 in_uSlot, VxUInt32 in_fxID, bool in_bShareSet);
  // The bypass state in the global record and every per-object record. SetBypassFX creates the
  // slot for a bypass: VX_InsufficientMemory at once when that fails (the records handled before
  // keep the change).
  VXRESULT SetBypassAllFX(bool in_bBypass);
  VXRESULT SetBypassFX(VxUInt8 in_uSlot, bool in_bBypass);
  // The bypass bits of the given slots into the global record and every per-object record; true
  // when any record changed. May allocate.
  bool CopyBypass(const VxEffectSlots& in_slots);
  // The bypass value in force (not 0: bypassed): with a node whose RTPC or state drives the
  // bypass (property 49, or 48 indexed by the slot when the owned slots have an effect there),
  // the driven value for the game object; else the flag of the game object's record, else of the
  // global record, else of the owned slots. No allocation.
  VxUInt16 GetBypassAllFX(CVxRegisteredObj* in_pGameObj, const CVxParameterNodeBase* in_pNode) const;
  VxUInt16 GetBypassFX(VxUInt8 in_uSlot, CVxRegisteredObj* in_pGameObj, const CVxParameterNodeBase* in_pNode) const;

 private:
  VxOwnedEffectSlots* m_pOwnedSlots;  // borrowed: the node's own slots
  CVxSIS* m_pGlobalSIS = nullptr;
  VxArray<CVxSIS*, CVxSIS*> m_perObj;  // creation order
};


// The node whose effects a node's voices run: the node itself when it overrides its parent's
// effects (properties 48 and 49) or has no parent, else the nearest parent that does. Pure.
const CVxParameterNodeBase* VxFindEffectOwner(const CVxParameterNodeBase* in_pNode);
// The descriptor of one slot of the owner for the game object: the effect in force (its record's,
// else the global record's, else the owner's own) with one reference, and the bypass value: the
// RTPC's or state's when one drives the slot's bypass, else 1 when a bypass flag is set for the
// slot, else 0. Empty without an effect. Takes the effect category's read lock.
void VxGetFXDesc(const CVxParameterNodeBase& in_owner, VxUInt8 in_uSlot, CVxRegisteredObj* in_pGameObj,
                 VxFXDesc& out_desc);
