/*
 * Loads an event action from its bank record, answers queries about its properties and passes a
 * nested event on to be played. SetInitialValues drives the load: target first, then ReadBundles
 * for the generic properties, then SetActionParams for whatever remains, and last the conversion
 * of delays to samples. Values and random ranges sit in two separate arrays keyed by property ID,
 * as raw 32-bit patterns, and a property without an entry reads as its default. The setters go
 * through StoreProp, while PropWithOffset combines a stored value with a fresh random offset on
 * each call.
 */
#include "events/VxAction.h"

#include <cstring>

#include "bank/VxBankCursor.h"
#include "base/VxRandom.h"
#include "events/VxEvent.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPlayHistory.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPendingAction.h"

namespace {
// Integers and reals share the same 32-bit slots, so the caller must know a property's kind: an
// absent Probability read as an integer gives 1120403456, the bit pattern of 100.f.
VxUInt32 RealBits(VxReal32 in_f) {
  VxUInt32 u;
  std::memcpy(&u, &in_f, 4);
  return u;
}
VxReal32 BitsReal(VxUInt32 in_u) {
  VxReal32 f;
  std::memcpy(&f, &in_u, 4);
  return f;
}
// The defaults of the properties actions use; every other property defaults to 0.
VxUInt32 DefaultBits(VxUInt8 in_ePropID) { return in_ePropID == VxActionPropID_Probability ? RealBits(100.f) : 0u; }
}  // namespace

CVxParameterNodeBase* CVxAction::GetAndRefTarget() const {
  // The bus flag decides which kind of node the ID is looked up as, so the ID alone does not
  // identify the target.
  return CVxParameterNodeBase::GetNodePtrAndAddRef(
      ElementID(), IsBusTarget() ? CVxParameterNodeBase::NodeType_Bus : CVxParameterNodeBase::NodeType_Audio);
}

const VxActionPropValue* CVxAction::FindProp(VxUInt8 in_ePropID) const {
  // The first match wins, so a later duplicate of an ID in the bank data has no effect.
  for (VxUInt32 i = 0; i < m_props.Length(); ++i)
    if (m_props[i].id == in_ePropID) return &m_props[i];
  return nullptr;
}

const VxActionPropRange* CVxAction::FindRange(VxUInt8 in_ePropID) const {
  for (VxUInt32 i = 0; i < m_ranges.Length(); ++i)
    if (m_ranges[i].id == in_ePropID) return &m_ranges[i];
  return nullptr;
}

VxInt32 CVxAction::GetPropInt(VxUInt8 in_ePropID) const {
  const VxActionPropValue* p = FindProp(in_ePropID);
  return (VxInt32)(p ? p->bits : DefaultBits(in_ePropID));
}

VxReal32 CVxAction::GetPropReal(VxUInt8 in_ePropID) const {
  const VxActionPropValue* p = FindProp(in_ePropID);
  return BitsReal(p ? p->bits : DefaultBits(in_ePropID));
}

bool CVxAction::GetRangeInt(VxUInt8 in_ePropID, VxInt32& out_iMin, VxInt32& out_iMax) const {
  const VxActionPropRange* p = FindRange(in_ePropID);
  // Without a range both outputs keep whatever the caller put in them.
  if (!p) return false;
  out_iMin = (VxInt32)p->minBits;
  out_iMax = (VxInt32)p->maxBits;
  return true;
}

VXRESULT CVxAction::StoreProp(VxUInt8 in_ePropID, VxUInt32 in_uBits, VxUInt32 in_uMinBits, VxUInt32 in_uMaxBits,
                              bool in_bRange) {
  VxActionPropValue* pValue = const_cast<VxActionPropValue*>(FindProp(in_ePropID));
  // Compares with what the getters would report, so setting an absent property to its default adds
  // no entry: Probability set to 100.f stores nothing.
  const VxUInt32 uReported = pValue ? pValue->bits : DefaultBits(in_ePropID);
  if (uReported != in_uBits) {
    if (pValue) {
      pValue->bits = in_uBits;
    } else {
      VxActionPropValue* pNew = m_props.AddLast();
      if (!pNew) return VX_Fail;
      pNew->id = in_ePropID;
      pNew->bits = in_uBits;
    }
  }
  VxActionPropRange* pRange = const_cast<VxActionPropRange*>(FindRange(in_ePropID));
  // A property without a range gets one only when a bound is nonzero. An existing range is
  // overwritten even by 0 and 0, which leaves its entry in place but makes the drawn offset 0.
  if (in_bRange || pRange) {
    if (!pRange) {
      pRange = m_ranges.AddLast();
      if (!pRange) return VX_Fail;
      pRange->id = in_ePropID;
    }
    pRange->minBits = in_uMinBits;
    pRange->maxBits = in_uMaxBits;
  }
  return VX_Success;
}

VXRESULT CVxAction::SetVxProp(VxUInt8 in_ePropID, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax) {
  return StoreProp(in_ePropID, RealBits(in_fValue), RealBits(in_fMin), RealBits(in_fMax), in_fMin != 0.f || in_fMax != 0.f);
}

VXRESULT CVxAction::SetVxProp(VxUInt8 in_ePropID, VxInt32 in_iValue, VxInt32 in_iMin, VxInt32 in_iMax) {
  return StoreProp(in_ePropID, (VxUInt32)in_iValue, (VxUInt32)in_iMin, (VxUInt32)in_iMax, in_iMin != 0 || in_iMax != 0);
}

VxInt64 CVxAction::DrawOffset(VxInt32 in_iMin, VxInt32 in_iMax) {
  if (in_iMin == in_iMax) return in_iMin;
  const double r = (double)VXRANDOM::VxRandom() / 2147483647.0;
  // Adding 0.5 before the truncation rounds to the nearest step, so the two ends come up half as
  // often as the values between: for 0 to 2, r below 0.25 gives 0, below 0.75 gives 1, and the
  // rest 2. The width is taken in double because max − min can exceed 32 bits.
  return (VxInt64)in_iMin + (VxInt64)(r * ((double)in_iMax - (double)in_iMin) + 0.5);
}

VxInt32 CVxAction::PropWithOffset(VxUInt8 in_ePropID) const {
  // Summed in 64 bits so that the clamps below see the true result: 2000000000 plus 500000000 ends
  // as 2147483647 instead of wrapping negative.
  VxInt64 iValue = GetPropInt(in_ePropID);
  if (const VxActionPropRange* pRange = FindRange(in_ePropID))
    iValue += DrawOffset((VxInt32)pRange->minBits, (VxInt32)pRange->maxBits);
  // A negative offset larger than the stored value gives 0: delays are added to the frame
  // offset as unsigned sample counts and fade times cannot run backwards.
  if (iValue < 0) return 0;
  return iValue > 0x7FFFFFFF ? 0x7FFFFFFF : (VxInt32)iValue;
}


void CVxAction::ReadCurve(VX::VxBankCursor& io_rCursor) { CurveType(io_rCursor.Read<VxUInt8>() & kFlag_CurveMask); }

// The base version consumes nothing, so SetInitialValues then rejects a record with bytes left
// after the bundles.
VXRESULT CVxAction::SetActionParams(VX::VxBankCursor&) { return VX_Success; }
VXRESULT CVxAction::SetActionSpecificParams(VX::VxBankCursor&) { return VX_Success; }

VXRESULT CVxAction::ReadBundles(VX::VxBankCursor& io_c) {
  m_props.Term();
  m_ranges.Term();
  const VxUInt32 uCount = io_c.Read<VxUInt8>();
  // Each property takes 5 bytes, one of ID and four of value, so 3 properties need 15. Checking
  // before the reserve keeps a bad count from driving the reads below.
  if (!io_c.Fits(uCount, 5)) return VX_BankReadError;
  if (uCount) {
    if (m_props.Reserve(uCount) != VX_Success) return VX_InsufficientMemory;
    // All the IDs come first, then all the values in the same order, hence the two separate reads.
    const VxUInt8* pIDs = io_c.ReadBytes(uCount);
    for (VxUInt32 i = 0; i < uCount; ++i) {
      VxActionPropValue* p = m_props.AddLast();
      p->id = pIDs[i];
      p->bits = io_c.Read<VxUInt32>();
    }
  }
  const VxUInt32 uRanges = io_c.Read<VxUInt8>();
  // A range takes 9 bytes: its ID, the minimum and the maximum.
  if (!io_c.Fits(uRanges, 9)) return VX_BankReadError;
  if (uRanges) {
    if (m_ranges.Reserve(uRanges) != VX_Success) return VX_InsufficientMemory;
    const VxUInt8* pIDs = io_c.ReadBytes(uRanges);
    for (VxUInt32 i = 0; i < uRanges; ++i) {
      VxActionPropRange* p = m_ranges.AddLast();
      p->id = pIDs[i];
      p->minBits = io_c.Read<VxUInt32>();
      p->maxBits = io_c.Read<VxUInt32>();
    }
  }
  return io_c.Result();
}

VXRESULT CVxAction::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // the ID, already the action's
  const VxUInt16 eType = c.Read<VxUInt16>();
  if (c.Failed()) return VX_BankReadError;
  // A record of another type counts as success and leaves the action as it was.
  if (eType != m_eActionType) return VX_Success;
  VexloObjectIDext target;
  target.id = c.Read<VxUInt32>();
  target.bIsBus = c.Read<VxUInt8>() != 0;
  if (c.Failed()) return VX_BankReadError;
  SetElementID(target);
  VXRESULT eRes = ReadBundles(c);
  if (eRes != VX_Success) return eRes;
  eRes = SetActionParams(c);
  if (eRes != VX_Success) return eRes;
  // The record must be used up exactly; leftover bytes fail the load just as a short record does.
  if (c.Failed() || !c.AtEnd()) return VX_BankReadError;
  // Delays are authored in milliseconds and run in samples at the pipeline's core rate.
  const VxInt64 iRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  // ReadBundles has just refilled the arrays, so a repeated load never converts a delay twice. The
  // product needs 64 bits: at a rate of 48000, 60000 ms gives 2880000000 before the division, and
  // 500 ms becomes 24000 samples.
  if (VxActionPropValue* p = const_cast<VxActionPropValue*>(FindProp(VxActionPropID_Delay)))
    p->bits = (VxUInt32)(VxInt32)((VxInt64)(VxInt32)p->bits * iRate / 1000);
  if (VxActionPropRange* p = const_cast<VxActionPropRange*>(FindRange(VxActionPropID_Delay))) {
    p->minBits = (VxUInt32)(VxInt32)((VxInt64)(VxInt32)p->minBits * iRate / 1000);
    p->maxBits = (VxUInt32)(VxInt32)((VxInt64)(VxInt32)p->maxBits * iRate / 1000);
  }
  return VX_Success;
}

void CVxAction::GetHistArray(VxCntrHistArray& out_rHist) const { out_rHist.Init(); }

void CVxAction::DestroyIndexable() {
  // The destructor runs by hand because the memory goes back through VxFree, under the same
  // category that Create allocates from. Nothing may touch the object afterwards.
  this->~CVxAction();
  VxFree(VxMemID_Event, this);
}

CVxActionPlayEvent* CVxActionPlayEvent::Create(VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionPlayEvent(in_uID));
}

VXRESULT CVxActionPlayEvent::Execute(VxPendingAction* in_pEntry) {
  if (!in_pEntry) return VX_InvalidParameter;
  CVxEvent* pEvent = g_pIndex ? static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(ElementID())) : nullptr;
  if (!pEvent) {
    // Only the notification: the nested event is named by the bank, not by the game.
    const VxCntrHistArray noHist;
    VxMonitor::Monitor_ObjectNotif(in_pEntry->UserParam.PlayingID(), in_pEntry->GameObjID(),
                                   in_pEntry->UserParam.CustomParam(), 30, noHist, ElementID(), false);
    return VX_IDNotFound;
  }
  // The reference only proved that the event exists; playing starts from the action, not from this
  // pointer.
  pEvent->Release();
  return CVxEventExecution::PlayEventOfAction(this, in_pEntry);
}
