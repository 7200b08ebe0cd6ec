// CVxAction: one step of an event (play a node, stop it, play another event, ...): its 16-bit
// type, its target, its delay. Reference-counted and shared through the action category of the
// object index; an event holds one reference on each action of its list. The per-kind behaviour
// lives in the subclasses; the base only knows what scheduling needs.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "hierarchy/VxIndexable.h"

struct VxPendingAction;
struct VxCntrHistArray;
class CVxActionPlayAndContinue;
class CVxParameterNodeBase;

// Action types read by value. High byte: the kind; low byte: the scope, bit 0 set when the action
// is scoped to the posting game object.
enum VxActionType : VxUInt16 {
  VxActionType_Play = 0x0403,
  VxActionType_PlayAndContinue = 0x0503,
  VxActionType_Duck = 0x1820,
  VxActionType_PlayEvent = 0x2103,
  VxActionType_NoOp = 0x4000
};

constexpr VxUInt8 VxActionKind_Resume = 0x03;

// The object an all-except scope leaves alone: an ID and whether it names a bus.
struct VexloObjectIDext {
  VxUniqueID id;
  bool bIsBus;
  bool operator==(const VexloObjectIDext& o) const { return id == o.id && bIsBus == o.bIsBus; }
};

// The objects an all-except action leaves alone (the pending lists and the upper renderer also
// spare their descendants). Grows in the object category.
typedef VxArray<VexloObjectIDext, const VexloObjectIDext&, VxArrayAllocatorNoAlign<VxMemID_Object>> VxActionExceptionList;

class CVxAction : public CVxIndexable {
 public:
  // The action class of that type (stops, play-event), null for a type not known here or when
  // memory fails. Allocates (event category).
  static CVxAction* Create(VxUInt16 in_eActionType, VxUniqueID in_uID = 0);
  // Reads a bank record: u32 ID, u16 type, u32 target ID. VX_BankReadError when it is short.
  virtual VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

  VxUInt16 ActionType() const { return m_eActionType; }
  VxUInt8 Kind() const { return (VxUInt8)(m_eActionType >> 8); }
  bool IsGameObjectScoped() const { return (m_eActionType & 1) != 0; }
  bool IsResume() const { return Kind() == VxActionKind_Resume; }

  // The target's ID (a node, a bus, or for PlayEvent the played event).
  VxUniqueID ElementID() const { return m_uTargetID; }
  bool IsBusTarget() const { return m_bIsBus; }
  // The target node (bus or audio node) with one reference added, or null when it is not loaded.
  // Takes the node index's read lock for the lookup; no allocation.
  CVxParameterNodeBase* GetAndRefTarget() const;
  virtual void SetElementID(VexloObjectIDext in_id) {
    m_uTargetID = in_id.id;
    m_bIsBus = in_id.bIsBus;
  }

  // The delay in samples: the authored delay plus a draw inside its random range. Lock-free, no
  // allocation.
  VxUInt32 GetDelayTime() const;
  // Sets the authored delay (samples) and its random range [min, max] added to it.
  void SetDelayTime(VxUInt32 in_uSamples, VxInt32 in_iRangeMin = 0, VxInt32 in_iRangeMax = 0) {
    m_uDelay = in_uSamples;
    m_iDelayMin = in_iRangeMin;
    m_iDelayMax = in_iRangeMax;
  }

  // The fade time (ms) of the requests the action sends: the authored time plus a draw inside its
  // random range, never below 0. Lock-free, no allocation.
  VxInt32 GetTransitionTime() const;
  // Sets the authored fade time (ms) and its random range [min, max] added to it.
  void SetTransitionTime(VxInt32 in_iMs, VxInt32 in_iRangeMin = 0, VxInt32 in_iRangeMax = 0) {
    m_iTransition = in_iMs;
    m_iTransitionMin = in_iRangeMin;
    m_iTransitionMax = in_iRangeMax;
  }
  // The fade curve of those requests (linear unless authored otherwise).
  VxUInt32 CurveType() const { return m_eCurve; }
  void CurveType(VxUInt32 in_eCurve) { m_eCurve = in_eCurve; }

  // Performs the action for the entry (its game object, playing IDs, launch frame offset). Runs
  // on the audio thread or under the global lock; what it allocates or locks is the subclass's.
  virtual VXRESULT Execute(VxPendingAction* in_pEntry) = 0;

  // The container history that delay notifications carry: empty for every action but a
  // play-and-continue, which resumes a saved one. No allocation.
  virtual void GetHistArray(VxCntrHistArray& out_rHist) const;
  // This action as a play-and-continue (type 0x0503), or null. Lets the pending lists reach the
  // continuation without trusting the type code alone.
  virtual CVxActionPlayAndContinue* AsPlayAndContinue() { return nullptr; }

  VxUInt32 IndexCategoryOf() const override { return INDEX_ACTION; }

  CVxAction* pNextLightItem;  // link of the list of the event that holds the action; null otherwise
  bool bInEventList = false;  // some event lists the action (an action belongs to one event's list)

 protected:
  CVxAction(VxUInt16 in_eType, VxUniqueID in_uID = 0)
      : CVxIndexable(in_uID), pNextLightItem(nullptr), m_uTargetID(0), m_uDelay(0), m_iDelayMin(0),
        m_iDelayMax(0), m_iTransition(0), m_iTransitionMin(0), m_iTransitionMax(0), m_eCurve(4), m_eActionType(in_eType),
        m_bIsBus(false) {}
  ~CVxAction() override {}
  // Objects of the family are created in the event memory category and freed there.
  void DestroyIndexable() override;

 private:
  VxUniqueID m_uTargetID;
  VxUInt32 m_uDelay;
  VxInt32 m_iDelayMin;
  VxInt32 m_iDelayMax;
  VxInt32 m_iTransition;
  VxInt32 m_iTransitionMin;
  VxInt32 m_iTransitionMax;
  VxUInt32 m_eCurve;  // VxCurveInterpolation; 4 is linear
  VxUInt16 m_eActionType;
  bool m_bIsBus;
};

// PlayEvent: plays the event whose ID is the action's element ID, on the entry's game object and
// playing ID. Nested plays are bounded (see CVxEventExecution::kMaxPlayEventDepth).
class CVxActionPlayEvent : public CVxAction {
 public:
  // Allocates in the event category; null when memory fails.
  static CVxActionPlayEvent* Create(VxUniqueID in_uID = 0);
  VXRESULT Execute(VxPendingAction* in_pEntry) override;

 protected:
  explicit CVxActionPlayEvent(VxUniqueID in_uID) : CVxAction(VxActionType_PlayEvent, in_uID) {}
};
