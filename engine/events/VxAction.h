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

// Property IDs that actions carry in their bundles.
enum : VxUInt8 {
  VxActionPropID_Delay = 57,           // i32 samples (milliseconds in the bank record)
  VxActionPropID_TransitionTime = 58,  // i32 milliseconds
  VxActionPropID_Probability = 59      // f32 percent
};

// A sparse bundle of 4-byte values keyed by a property ID byte, or of {min, max} ranges. Storage
// grows in the event category; lookups neither allocate nor lock.
struct VxActionPropValue {
  VxUInt8 id;
  VxUInt32 bits;  // a float or an i32, as the property's type
};
struct VxActionPropRange {
  VxUInt8 id;
  VxUInt32 minBits;
  VxUInt32 maxBits;
};
// The first property (most actions carry one, a delay) sits inside the action; more go to the heap.
typedef VxArray<VxActionPropValue, const VxActionPropValue&, VxHybridAllocator<sizeof(VxActionPropValue), 8, VxMemID_Event>,
                VxGrowByPolicy_Hybrid<1>>
    VxActionPropBundle;
typedef VxArray<VxActionPropRange, const VxActionPropRange&, VxArrayAllocatorNoAlign<VxMemID_Event>> VxActionRangeBundle;

namespace VX {
class VxBankCursor;
}

class CVxAction : public CVxIndexable {
 public:
  // The class of the type's kind (high byte), null for a kind outside the table or when memory
  // fails. Allocates (event category).
  static CVxAction* Create(VxUInt16 in_eActionType, VxUniqueID in_uID = 0);
  // Reads a bank record: u32 ID, u16 type, u32 target, u8 bus flag, the property and range
  // bundles, then the class parameters; the delay is turned from ms into samples at the core
  // rate. A record whose type is not this action's reads nothing more (VX_Success).
  // VX_BankReadError when it is short or longer than its fields, VX_InsufficientMemory when a
  // bundle cannot grow, VX_Fail when an exception list cannot. Allocates.
  virtual VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

  VxUInt16 ActionType() const { return m_eActionType; }
  // Replaces the type code (state use toggles between its two kinds).
  void ActionType(VxUInt16 in_eType) { m_eActionType = in_eType; }
  VxUInt8 Kind() const { return (VxUInt8)(m_eActionType >> 8); }
  bool IsGameObjectScoped() const { return (m_eActionType & 1) != 0; }
  bool IsResume() const { return Kind() == VxActionKind_Resume; }

  // The target's ID (a node, a bus, or for PlayEvent the played event).
  VxUniqueID ElementID() const { return m_uTargetID; }
  bool IsBusTarget() const { return (m_uFlags & kFlag_IsBus) != 0; }
  bool IsBusElement() const { return IsBusTarget(); }
  // The target node (bus or audio node) with one reference added, or null when it is not loaded.
  // Takes the node index's read lock for the lookup; no allocation.
  CVxParameterNodeBase* GetAndRefTarget() const;
  virtual void SetElementID(VexloObjectIDext in_id) {
    m_uTargetID = in_id.id;
    m_uFlags = (VxUInt8)(in_id.bIsBus ? (m_uFlags | kFlag_IsBus) : (m_uFlags & ~kFlag_IsBus));
  }

  // Stores a property and its random range. The value is stored unless it equals what the
  // bundle already reports (the stored value, else the default); the range when a bound is
  // nonzero or a range of that ID exists. VX_Fail when a bundle cannot grow. Allocates.
  virtual VXRESULT SetVxProp(VxUInt8 in_ePropID, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax);
  virtual VXRESULT SetVxProp(VxUInt8 in_ePropID, VxInt32 in_iValue, VxInt32 in_iMin, VxInt32 in_iMax);
  // The stored value (or the property's default); whether a value or a range is stored.
  VxInt32 GetPropInt(VxUInt8 in_ePropID) const;
  VxReal32 GetPropReal(VxUInt8 in_ePropID) const;
  bool HasProp(VxUInt8 in_ePropID) const { return !m_props.IsEmpty() && FindProp(in_ePropID) != nullptr; }
  bool GetRangeInt(VxUInt8 in_ePropID, VxInt32& out_iMin, VxInt32& out_iMax) const;
  const VxActionPropBundle& Props() const { return m_props; }
  const VxActionRangeBundle& Ranges() const { return m_ranges; }

  // The delay in samples: the stored delay plus a fresh draw in its range (min + trunc(r x (max
  // - min) + 0.5), r from the engine's generator); 0 when the sum is negative. No allocation.
  // An action without properties (most plays) answers at once.
  VxUInt32 GetDelayTime() const { return HasNoProps() ? 0u : (VxUInt32)PropWithOffset(VxActionPropID_Delay); }
  // Sets the delay (samples) and its random range [min, max]. May allocate: VX_InsufficientMemory
  // when the property cannot be stored.
  VXRESULT SetDelayTime(VxUInt32 in_uSamples, VxInt32 in_iRangeMin = 0, VxInt32 in_iRangeMax = 0) {
    return SetVxProp(VxActionPropID_Delay, (VxInt32)in_uSamples, in_iRangeMin, in_iRangeMax);
  }

  // The fade time (ms) of the requests the action sends: the stored time plus a fresh draw in its
  // range, never below 0. No allocation.
  VxInt32 GetTransitionTime() const { return HasNoProps() ? 0 : PropWithOffset(VxActionPropID_TransitionTime); }
  // Sets the fade time (ms) and its random range [min, max]. May allocate.
  void SetTransitionTime(VxInt32 in_iMs, VxInt32 in_iRangeMin = 0, VxInt32 in_iRangeMax = 0) {
    SetVxProp(VxActionPropID_TransitionTime, in_iMs, in_iRangeMin, in_iRangeMax);
  }
  // The fade curve of those requests (flag bits 0-4; linear unless authored otherwise).
  VxUInt32 CurveType() const { return m_uFlags & kFlag_CurveMask; }
  void CurveType(VxUInt32 in_eCurve) {
    m_uFlags = (VxUInt8)((m_uFlags & ~kFlag_CurveMask) | (in_eCurve & kFlag_CurveMask));
  }
  // Play directly: no initial delay, no limiter, direct behavioural context.
  void SetPlayDirectly(bool in_bDirect) {
    m_uFlags = (VxUInt8)(in_bDirect ? (m_uFlags | kFlag_PlayDirectly) : (m_uFlags & ~kFlag_PlayDirectly));
  }
  bool PlayDirectly() const { return (m_uFlags & kFlag_PlayDirectly) != 0; }

  // Performs the action for the entry (its game object, playing IDs, launch frame offset). Runs
  // on the audio thread or under the global lock; what it allocates or locks is the subclass's.
  virtual VXRESULT Execute(VxPendingAction* in_pEntry) = 0;

  // The class parameters of the record (what follows the range bundle). The base reads nothing.
  virtual VXRESULT SetActionParams(VX::VxBankCursor& io_rCursor);
  // The kind's own part of the class parameters. The base reads nothing.
  virtual VXRESULT SetActionSpecificParams(VX::VxBankCursor& io_rCursor);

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
  enum : VxUInt8 {
    kFlag_CurveMask = 0x1F,
    kFlag_LoadedFromBank = 0x20,
    kFlag_IsBus = 0x40,
    kFlag_PlayDirectly = 0x80
  };

  CVxAction(VxUInt16 in_eType, VxUniqueID in_uID = 0)
      : CVxIndexable(in_uID), pNextLightItem(nullptr), m_uTargetID(0), m_eActionType(in_eType), m_uFlags(4) {}
  ~CVxAction() override {
    m_props.Term();
    m_ranges.Term();
  }
  // Objects of the family are created in the event memory category and freed there.
  void DestroyIndexable() override;

  // Reads a fade-curve byte into the flags (low 5 bits).
  void ReadCurve(VX::VxBankCursor& io_rCursor);
  // The offset drawn in a range: min + trunc(r x (max - min) + 0.5); min when min equals max.
  static VxInt64 DrawOffset(VxInt32 in_iMin, VxInt32 in_iMax);
  void SetLoadedFromBank() { m_uFlags |= kFlag_LoadedFromBank; }
  bool LoadedFromBank() const { return (m_uFlags & kFlag_LoadedFromBank) != 0; }

 private:
  const VxActionPropValue* FindProp(VxUInt8 in_ePropID) const;
  const VxActionPropRange* FindRange(VxUInt8 in_ePropID) const;
  VXRESULT StoreProp(VxUInt8 in_ePropID, VxUInt32 in_uBits, VxUInt32 in_uMinBits, VxUInt32 in_uMaxBits, bool in_bRange);
  VXRESULT ReadBundles(VX::VxBankCursor& io_rCursor);
  VxInt32 PropWithOffset(VxUInt8 in_ePropID) const;
  // Neither a value nor a range stored: every property has its default (0 for delay and fade).
  bool HasNoProps() const { return m_props.IsEmpty() && m_ranges.IsEmpty(); }

  VxActionPropBundle m_props;
  VxActionRangeBundle m_ranges;
  VxUniqueID m_uTargetID;
  VxUInt16 m_eActionType;
  VxUInt8 m_uFlags;  // bits 0-4 fade curve, 5 loaded from a bank, 6 target is a bus, 7 play directly
};

// PlayEvent: plays the event whose ID is the action's element ID, on the entry's game object and
// playing ID. Nested plays are bounded (see CVxEventExecution::kMaxPlayEventDepth).
class CVxActionPlayEvent : public CVxAction {
 public:
  // Allocates in the event category; null when memory fails.
  static CVxActionPlayEvent* Create(VxUniqueID in_uID = 0);
  // Runs the target event's actions on the entry's game object and playing ID, at frame offset
  // 0. A target event not loaded: object notification 30, VX_IDNotFound.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  // A play-event record has no class parameters.
  VXRESULT SetActionParams(VX::VxBankCursor&) override { return VX_Success; }

 protected:
  explicit CVxActionPlayEvent(VxUniqueID in_uID) : CVxAction(VxActionType_PlayEvent, in_uID) {}
};
