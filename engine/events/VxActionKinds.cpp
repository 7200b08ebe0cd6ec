/*
 * Carries out event actions on mixer nodes, audio devices and game syncs. Bank data first fills an
 * action's fields through SetActionParams; Execute later reads the kind and the scope from the
 * action type. Scopes 0x02 and 0x03 address one target, for every game object or for the pending
 * record's, while 0x04 and 0x05 walk the lists of nodes modified earlier and skip the excepted
 * ones. A null game object stands for the global setting throughout. Nodes and devices are looked
 * up by ID with a reference taken, used, then released, so an unloaded target is passed over.
 */
#include "events/VxActionKinds.h"

#include "bank/VxBankCursor.h"
#include "base/VxRandom.h"
#include "bus/VxAudioDevice.h"
#include "bus/VxBus.h"
#include "containers/VxRanSeqCntr.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxModifiedNodes.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// The kind of the delta records that bracket a property change made by an action.
constexpr VxDeltaType kDeltaKindAction = (VxDeltaType)3;
}  // namespace

CVxActionResetPlaylist* CVxActionResetPlaylist::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionResetPlaylist(in_eType, in_uID));
}

// The scope is settled before the target is referenced, so the early returns have no reference to
// give back. A null game object reaches the container as a reset for every game object.
VXRESULT CVxActionResetPlaylist::Execute(VxPendingAction* in_pEntry) {
  CVxRegisteredObj* pGameObj = nullptr;
  switch (ActionType() & 0xFF) {
    case 0x02: break;
    case 0x03:
      // Going on without a record would leave the game object null and turn a reset meant for one
      // object into a global one.
      if (!in_pEntry) return VX_Success;
      pGameObj = in_pEntry->pGameObj;
      break;
    default: return VX_Success;
  }
  CVxParameterNodeBase* pTarget = GetAndRefTarget();
  if (!pTarget) return VX_Success;
  // The category test is what makes the downcast valid; a target of another category goes straight
  // to the release.
  if (pTarget->NodeCategory() == VxNodeCategory_RanSeqCntr)
    static_cast<CVxRanSeqCntr*>(pTarget)->SafeResetSpecificInfo(pGameObj);
  pTarget->Release();
  return VX_Success;
}

// ---- Walking the modified nodes ---------------------------------------------------------------

namespace {

// The game object an action acts for: the pending record's for the odd scopes, none otherwise.
CVxRegisteredObj* ScopedGameObj(const CVxAction& in_action, const VxPendingAction* in_pEntry) {
  // Both a missing record and an even scope give null, so callers can hand the result on without
  // testing the scope again.
  return in_pEntry && in_action.IsGameObjectScoped() ? in_pEntry->pGameObj : nullptr;
}

// Calls in_f with each node of the list that is loaded, holding a reference across the call.
// The list is read by index and each entry copied first: a call may append to the list (a reset
// that makes a node's global record lists it globally).
template <class List, class F>
void ForEachListedNode(const List& in_list, F in_f) {
  // The length is read again on each pass, so entries appended during the walk are visited too:
  // with three entries and one appended by a call, the loop goes on to index 3.
  for (VxUInt32 i = 0; i < in_list.Length(); ++i) {
    // An append may move the array's storage, so a reference into the list could dangle once in_f
    // has run.
    const VexloObjectIDext id = in_list[i];
    CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(id);
    if (!pNode) continue;  // unloaded since
    in_f(pNode);
    pNode->Release();
  }
}

// Every list of nodes ever modified: the registry's list of nodes modified for every game
// object, then the list of each game object that has one, in the order the components were made.
template <class F>
void ForEachModifiedList(F in_f) {
  // Nothing removes duplicates between lists: a node listed globally and for two game objects is
  // passed three times, so in_f must bear being repeated on a node.
  if (g_pRegistryMgr) in_f(g_pRegistryMgr->GetModifiedElementList());
  // Next is read after in_f returns, so the callback must not destroy the component it is working
  // on.
  for (auto* p = CVxModifiedNodes::Begin(); p; p = p->Next())
    in_f(static_cast<CVxModifiedNodes*>(p)->GetModifiedElementList());
}
// Every node of those lists.
template <class F>
void ForEachModifiedNode(F in_f) {
  ForEachModifiedList([&](const CVxModifiedNodes::List& in_list) { ForEachListedNode(in_list, in_f); });
}

// The nodes modified for one game object (none without the component).
template <class F>
void ForEachModifiedNodeOf(CVxRegisteredObj* in_pGameObj, F in_f) {
  // A null object ends the walk here instead of widening it to the nodes of every object.
  if (!in_pGameObj) return;
  if (const CVxModifiedNodes* pMod = in_pGameObj->GetComponent<CVxModifiedNodes>())
    ForEachListedNode(pMod->GetModifiedElementList(), in_f);
}

}  // namespace

// ---- Value actions ----------------------------------------------------------------------------

VxReal32 VxActionRangedValue::Draw() const {
  // Equal bounds skip the generator, so a fixed value does not use up a random number.
  if (fMin == fMax) return fBase + fMin;
  // The divisor is 2^31 - 1: a draw of 0 gives fMin and a draw of 2147483647 gives fMax. The
  // division is done in double because a 32-bit float cannot hold every 31-bit integer.
  const double r = (double)VXRANDOM::VxRandom() / 2147483647.0;
  // With base 10, min -2, max 4 and r = 0.5, the offset is -2 + 0.5 * 6 = 1 and the result is 11.
  return fBase + (VxReal32)((double)fMin + r * ((double)fMax - (double)fMin));
}

// The order of the reads is the record layout. No error is checked here; the
// SetActionSpecificParams that calls this returns the cursor's result afterwards.
void CVxActionValueHolder::ReadValue(VX::VxBankCursor& io_c) {
  m_eValueMeaning = io_c.Read<VxUInt8>();
  m_value.fBase = io_c.Read<VxReal32>();
  m_value.fMin = io_c.Read<VxReal32>();
  m_value.fMax = io_c.Read<VxReal32>();
}

// The three parts are read in record order. An error in the kind's own part stops before the
// exception list, which would otherwise be read from a wrong position.
VXRESULT CVxActionSetValue::SetActionParams(VX::VxBankCursor& io_c) {
  ReadCurve(io_c);
  const VXRESULT eRes = SetActionSpecificParams(io_c);
  if (eRes != VX_Success) return eRes;
  return SetExceptParams(io_c);
}

VXRESULT CVxActionSetValue::Execute(VxPendingAction* in_pEntry) {
  const VxUInt8 uKind = Kind();
  const VxUInt8 uScope = (VxUInt8)(ActionType() & 0xFF);
  CVxRegisteredObj* pGameObj = ScopedGameObj(*this, in_pEntry);
  // Game parameters branch off before any node lookup, because their element ID names a parameter:
  // looking it up as a node could find nothing and drop the action. The null node passed below is
  // ignored by their overrides.
  if (uKind == 0x13 || uKind == 0x14) {
    // The scopes that walk modified nodes have no counterpart for a game parameter, so they end
    // here.
    if (uScope != 0x02 && uScope != 0x03) return VX_Success;
    if (uKind == 0x13)
      ExecSetValue(nullptr, pGameObj);
    else
      ExecResetValue(nullptr, pGameObj);
    return VX_Success;
  }
  // Set kinds: mute, pitch, volume, bus volume, low-pass, high-pass; every other is a reset.
  const bool bSet = uKind == 0x06 || uKind == 0x08 || uKind == 0x0A || uKind == 0x0C || uKind == 0x0E || uKind == 0x20;
  switch (uScope) {
    case 0x02:
    case 0x03: {
      CVxParameterNodeBase* pTarget = GetAndRefTarget();
      if (!pTarget) return VX_Success;
      // The one-argument and two-argument forms are not interchangeable: for a property reset, the
      // first calls ResetVxProp and the second sets the default meaning for one object.
      if (bSet && uScope == 0x02) ExecSetValue(pTarget);
      else if (bSet) ExecSetValue(pTarget, pGameObj);
      else if (uScope == 0x02) ExecResetValue(pTarget);
      else ExecResetValue(pTarget, pGameObj);
      pTarget->Release();
      return VX_Success;
    }
    case 0x04:
      // Even the lists that belong to game objects are handled with the form that takes no object.
      // A set kind does nothing in this scope.
      if (!bSet) ForEachModifiedList([this](const CVxModifiedNodes::List& in_list) { ResetAEHelper(&in_list); });
      return VX_Success;
    case 0x05:
      // Without a pending record pGameObj is null and the walk visits no node.
      if (!bSet)
        ForEachModifiedNodeOf(pGameObj, [this, pGameObj](CVxParameterNodeBase* in_p) { ExecResetValueExcept(in_p, pGameObj); });
      return VX_Success;
    default:
      return VX_Success;
  }
}

// The exception test is left to ExecResetValueExcept, so the list given here is the set of nodes
// to reset, not the set to spare.
void CVxActionSetValue::ResetAEHelper(const VxActionExceptionList* in_pList) {
  if (in_pList) ForEachListedNode(*in_pList, [this](CVxParameterNodeBase* in_p) { ExecResetValueExcept(in_p); });
}

CVxActionMute* CVxActionMute::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionMute(in_eType, in_uID));
}
void CVxActionMute::ExecSetValue(CVxParameterNodeBase* in_pNode) { ExecSetValue(in_pNode, nullptr); }
// The node pointer is used unchecked; Execute calls this with a target it has found and
// referenced.
void CVxActionMute::ExecSetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) {
  in_pNode->Mute(in_pGameObj, Curve(), GetTransitionTime());
}
void CVxActionMute::ExecResetValue(CVxParameterNodeBase* in_pNode) { ExecResetValue(in_pNode, nullptr); }
namespace {
// A bus unmutes through its own form, which also tells the profiler's bus view.
void UnmuteNode(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxUInt32 in_eCurve, VxInt32 in_iMs) {
  if (in_pNode->IsBusCategory())
    static_cast<CVxBus*>(in_pNode)->Unmute(in_pGameObj, in_eCurve, in_iMs);
  else
    in_pNode->Unmute(in_pGameObj, in_eCurve, in_iMs);
}
}  // namespace
void CVxActionMute::ExecResetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) {
  UnmuteNode(in_pNode, in_pGameObj, Curve(), GetTransitionTime());
}
// Uses UnmuteAll where the form for one object uses Unmute, since this one serves the reset over
// all the modified lists.
void CVxActionMute::ExecResetValueExcept(CVxParameterNodeBase* in_pNode) {
  if (!IsExcepted(in_pNode)) in_pNode->UnmuteAll(Curve(), GetTransitionTime());
}
void CVxActionMute::ExecResetValueExcept(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) {
  if (!IsExcepted(in_pNode)) UnmuteNode(in_pNode, in_pGameObj, Curve(), GetTransitionTime());
}

CVxActionSetVxProp* CVxActionSetVxProp::Create(VxUInt16 in_eType, VxUInt8 in_ePropID, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSetVxProp(in_eType, in_ePropID, in_uID));
}
VXRESULT CVxActionSetVxProp::SetActionSpecificParams(VX::VxBankCursor& io_c) {
  ReadValue(io_c);
  return io_c.Result();
}
// Common path for both sets and for the reset on one object. The reset passes the default meaning
// and no draw, so the node receives 0 as the value and takes no random number.
void CVxActionSetVxProp::SetOn(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxUInt32 in_eMeaning,
                               bool in_bDraw) {
  // Back to the authored value carries no value, whatever the record holds.
  const VxReal32 fValue = in_bDraw && in_eMeaning != VxValueMeaning_Default ? m_value.Draw() : 0.0f;
  // The open and close calls must stay paired around the change, so an early return must not be
  // added between them.
  VxDeltaMonitorEnabled::OpenUpdateBrace(VxDeltaType_Property, 0, kDeltaKindAction);
  in_pNode->SetVxProp(m_ePropID, in_pGameObj, in_eMeaning, fValue, Curve(), GetTransitionTime());
  VxDeltaMonitorEnabled::CloseUpdateBrace(0);
}
void CVxActionSetVxProp::ExecSetValue(CVxParameterNodeBase* in_pNode) { SetOn(in_pNode, nullptr, m_eValueMeaning, true); }
void CVxActionSetVxProp::ExecSetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) {
  SetOn(in_pNode, in_pGameObj, m_eValueMeaning, true);
}
// The global reset has its own node call, ResetVxProp, and does not go through SetOn; both bracket
// the change in the same way.
void CVxActionSetVxProp::ExecResetValue(CVxParameterNodeBase* in_pNode) {
  VxDeltaMonitorEnabled::OpenUpdateBrace(VxDeltaType_Property, 0, kDeltaKindAction);
  in_pNode->ResetVxProp(m_ePropID, Curve(), GetTransitionTime());
  VxDeltaMonitorEnabled::CloseUpdateBrace(0);
}
// Resetting one object is expressed as setting the default meaning on it, with the action's curve
// and transition time still applied.
void CVxActionSetVxProp::ExecResetValue(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) {
  SetOn(in_pNode, in_pGameObj, VxValueMeaning_Default, false);
}
void CVxActionSetVxProp::ExecResetValueExcept(CVxParameterNodeBase* in_pNode) {
  if (!IsExcepted(in_pNode)) ExecResetValue(in_pNode);
}
void CVxActionSetVxProp::ExecResetValueExcept(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) {
  if (!IsExcepted(in_pNode)) ExecResetValue(in_pNode, in_pGameObj);
}

CVxActionSetGameParameter* CVxActionSetGameParameter::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSetGameParameter(in_eType, in_uID));
}
// The bypass byte comes before the value in the record, and any nonzero byte counts as true.
VXRESULT CVxActionSetGameParameter::SetActionSpecificParams(VX::VxBankCursor& io_c) {
  m_bBypassTransition = io_c.Read<VxUInt8>() != 0;
  ReadValue(io_c);
  return io_c.Result();
}
// The key built from a null object addresses the global value. Without a game-sync manager the
// call does nothing, and Execute still reports success.
void CVxActionSetGameParameter::Set(CVxRegisteredObj* in_pGameObj) {
  if (!g_pGameSyncMgr) return;
  const TransParams trans(GetTransitionTime(), Curve());
  // The transition is passed by address, so trans has to stay alive until the manager call
  // returns; the same holds in Unset.
  const VxGameSyncTransitionParams gsTrans(&trans, m_bBypassTransition, true);
  g_pGameSyncMgr->SetGameParameterValue(ElementID(), VxRTPCKey(in_pGameObj), m_value.Draw(), &gsTrans,
                                        (VxValueMeaning)m_eValueMeaning, false);
}
void CVxActionSetGameParameter::Unset(CVxRegisteredObj* in_pGameObj) {
  if (!g_pGameSyncMgr) return;
  const TransParams trans(GetTransitionTime(), Curve());
  const VxGameSyncTransitionParams gsTrans(&trans, m_bBypassTransition, true);
  g_pGameSyncMgr->UnsetGameParameterValue(ElementID(), VxRTPCKey(in_pGameObj), &gsTrans);
}
// The node argument is unnamed because ElementID already identifies what to change.
void CVxActionSetGameParameter::ExecSetValue(CVxParameterNodeBase*) { Set(nullptr); }
void CVxActionSetGameParameter::ExecSetValue(CVxParameterNodeBase*, CVxRegisteredObj* in_pGameObj) { Set(in_pGameObj); }
void CVxActionSetGameParameter::ExecResetValue(CVxParameterNodeBase*) { Unset(nullptr); }
void CVxActionSetGameParameter::ExecResetValue(CVxParameterNodeBase*, CVxRegisteredObj* in_pGameObj) { Unset(in_pGameObj); }

// ---- Effect actions ---------------------------------------------------------------------------

CVxActionBypassFX* CVxActionBypassFX::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionBypassFX(in_eType, in_uID));
}
// No curve is read, unlike the value actions. Both bytes are read before the failure test, which
// keeps the exception list from being parsed after a short read.
VXRESULT CVxActionBypassFX::SetActionParams(VX::VxBankCursor& io_c) {
  m_bBypass = io_c.Read<VxUInt8>() != 0;
  m_uSlot = io_c.Read<VxUInt8>();
  if (io_c.Failed()) return VX_BankReadError;
  return SetExceptParams(io_c);
}

// The slot matters for 0x33 and 0x34, and the bypass flag for 0x33 and 0x35; the other kinds
// ignore them. An unknown kind leaves the node untouched.
void CVxActionBypassFX::Apply(VxUInt8 in_uKind, CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj) {
  switch (in_uKind) {
    case 0x33: in_pNode->BypassFX(m_uSlot, m_bBypass, in_pGameObj, false); break;
    case 0x34: in_pNode->ResetBypassFX(m_uSlot, in_pGameObj); break;
    case 0x35: in_pNode->BypassAllFX(m_bBypass, in_pGameObj, false); break;
    case 0x36: in_pNode->ResetBypassAllFX(in_pGameObj); break;
    case 0x37: in_pNode->ResetAllBypassFX(in_pGameObj); break;
    default: break;
  }
}

VXRESULT CVxActionBypassFX::Execute(VxPendingAction* in_pEntry) {
  const VxUInt8 uKind = Kind();
  const VxUInt8 uScope = (VxUInt8)(ActionType() & 0xFF);
  CVxRegisteredObj* pGameObj = ScopedGameObj(*this, in_pEntry);
  switch (uScope) {
    case 0x02:
    case 0x03:
      if (CVxParameterNodeBase* pTarget = GetAndRefTarget()) {
        Apply(uKind, pTarget, pGameObj);
        pTarget->Release();
      }
      break;
    case 0x04:
    case 0x05: {
      // Only the resets reach every modified node.
      if (uKind != 0x34 && uKind != 0x36 && uKind != 0x37) break;
      // One filter serves both walks. For scope 0x04 the captured object is null, so type 0x3404
      // resets the slot's global bypass on each node it visits, including nodes found in an
      // object's own list.
      auto reset = [this, uKind, pGameObj](CVxParameterNodeBase* in_p) {
        if (!IsExcepted(in_p)) Apply(uKind, in_p, pGameObj);
      };
      if (uScope == 0x04)
        ForEachModifiedNode(reset);
      else
        ForEachModifiedNodeOf(pGameObj, reset);
      break;
    }
    default: break;
  }
  return VX_Success;
}

CVxActionSetFX* CVxActionSetFX::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSetFX(in_eType, in_uID));
}
// The device flag read first decides which index Execute searches for the element ID. The fields
// are stored before the failure test, so a failed read can leave them partly filled.
VXRESULT CVxActionSetFX::SetActionParams(VX::VxBankCursor& io_c) {
  m_bIsAudioDevice = io_c.Read<VxUInt8>() != 0;
  m_uSlot = io_c.Read<VxUInt8>();
  m_fxID = io_c.Read<VxUInt32>();
  m_bIsShareSet = io_c.Read<VxUInt8>() != 0;
  if (io_c.Failed()) return VX_BankReadError;
  return SetExceptParams(io_c);
}

namespace {
// Returns null without an index; otherwise a found device carries a reference that the caller must
// release.
CVxAudioDevice* GetAndRefAudioDevice(VxUniqueID in_id) {
  return g_pIndex ? static_cast<CVxAudioDevice*>(g_pIndex->GetFxAudioDevice().AddRefIndexable(in_id)) : nullptr;
}

// Resets the slot of every audio device. The IDs are copied under the index's read lock and each
// device is looked up again outside it: one removed meanwhile is skipped. Without memory for the
// copy, no device is reached.
void ResetOverrideFXOnEveryDevice(VxUInt8 in_uSlot) {
  if (!g_pIndex) return;
  VxArray<VxUniqueID, VxUniqueID, VxArrayAllocatorNoAlign<VxMemID_Object>> ids;
  {
    CVxIndexBase& idx = g_pIndex->GetFxAudioDevice();
    // The lock ends with this block, before the devices are looked up again and changed, so no
    // device call runs while the index is held.
    AutoIndexReadLock lock(idx);
    const VxUInt32 n = idx.Map().Length();
    // Room for all n IDs is reserved under the same lock that counted them, so the appends below
    // fit without growing the array. This return also gives up the lock, with no storage obtained.
    if (n == 0 || ids.Reserve(n) != VX_Success) return;
    for (CVxIndexBase::MapType::Iterator it = idx.Map().Begin(); it != idx.Map().End(); ++it) ids.AddLast((*it)->ID());
  }
  for (VxUInt32 i = 0; i < ids.Length(); ++i) {
    if (CVxAudioDevice* pDevice = GetAndRefAudioDevice(ids[i])) {
      pDevice->ResetOverrideFX(in_uSlot);
      pDevice->Release();
    }
  }
  ids.Term();
}
}  // namespace

VXRESULT CVxActionSetFX::Execute(VxPendingAction* in_pEntry) {
  CVxRegisteredObj* pGameObj = ScopedGameObj(*this, in_pEntry);
  // The full type is compared, not the low byte alone, so 0x3103 or 0x3205 falls to the default
  // and does nothing.
  switch (ActionType()) {
    case 0x3102:
    case 0x3202: {
      const bool bSet = ActionType() == 0x3102;
      if (CVxAudioDevice* pDevice = m_bIsAudioDevice ? GetAndRefAudioDevice(ElementID()) : nullptr) {
        if (bSet)
          pDevice->OverrideFX(m_uSlot, m_fxID, m_bIsShareSet);
        else
          pDevice->ResetOverrideFX(m_uSlot);
        pDevice->Release();
        // Leaving here keeps a node that shares the device's ID from being changed as well.
        break;
      }
      // Not a device, or no device of that ID: a node of the ID takes it.
      if (CVxParameterNodeBase* pTarget = GetAndRefTarget()) {
        if (bSet)
          pTarget->OverrideFX(m_uSlot, m_fxID, m_bIsShareSet, pGameObj, false);
        else
          pTarget->ResetOverrideFX(m_uSlot, pGameObj);
        pTarget->Release();
      }
      break;
    }
    case 0x3204:
      // Devices sit in an index of their own that the walk over modified nodes does not read, so
      // they need a separate pass.
      ResetOverrideFXOnEveryDevice(m_uSlot);
      ForEachModifiedNode([this](CVxParameterNodeBase* in_p) {
        if (!IsExcepted(in_p)) in_p->ResetOverrideFX(m_uSlot, nullptr);
      });
      break;
    default: break;
  }
  return VX_Success;
}

CVxActionSeek* CVxActionSeek::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSeek(in_eType, in_uID));
}
// Clearing the relative flag makes FillSeekParams deliver milliseconds. The range is stored as
// floats, which hold every integer up to 16777216, about 4.6 hours; 16777217 is rounded to
// 16777216.
void CVxActionSeek::SetSeekPositionTimeAbsolute(VxInt32 in_iBase, VxInt32 in_iMin, VxInt32 in_iMax) {
  m_bRelative = false;
  m_fBase = (VxReal32)in_iBase;
  m_fMin = (VxReal32)in_iMin;
  m_fMax = (VxReal32)in_iMax;
}

void CVxActionSeek::SetSeekPositionPercent(VxReal32 in_fBase, VxReal32 in_fMin, VxReal32 in_fMax) {
  m_bRelative = true;
  m_fBase = in_fBase;
  m_fMin = in_fMin;
  m_fMax = in_fMax;
}

void CVxActionSeek::FillSeekParams(SeekActionParams& out_params, CVxRegisteredObj* in_pGameObj,
                                   VxPlayingID in_playingID) const {
  // The draw happens on each call, so running the same action twice can seek to two positions.
  // With base 1000, min -250, max 250 and r = 0.75, the position is 1125.
  const VxReal32 fPosition = VxActionRangedValue{m_fBase, m_fMin, m_fMax}.Draw();
  out_params.eType = 4;
  out_params.pGameObj = in_pGameObj;
  out_params.playingID = in_playingID;
  out_params.bIsFromBus = false;
  out_params.bIsMasterCall = false;
  out_params.bIsMasterResume = false;
  out_params.bIsSeekRelativeToDuration = m_bRelative;
  out_params.bSnapToMarker = m_bSnap;
  // The flag set above tells the receiver which field to read, as only the matching one is written
  // here. A drawn time of 1499.7 becomes 1499.
  if (m_bRelative)
    out_params.fSeekPercent = fPosition;
  else
    out_params.iSeekTime = (VxInt32)fPosition;  // toward zero
}

// A missing target is reported as an error here, where the other node actions treat it as success.
VXRESULT CVxActionSeek::Exec(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  CVxParameterNodeBase* pTarget = GetAndRefTarget();
  if (!pTarget) return VX_IDNotFound;
  SeekActionParams params;
  FillSeekParams(params, in_pGameObj, in_playingID);
  // A zero-length transition asks for the jump to take effect without a fade.
  params.transParams = TransParams(0, VxCurveInterpolation_Linear);
  pTarget->ExecuteAction(params);
  pTarget->Release();
  return VX_Success;
}

// The position is drawn once for the whole command, so the voices it reaches all get the same one.
VXRESULT CVxActionSeek::AllExecExcept(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  SeekActionParams params;
  FillSeekParams(params, in_pGameObj, in_playingID);
  params.transParams = TransParams(0, (VxCurveInterpolation)CurveType());
  // This points at the action's own list, not a copy, so the action must outlive the command's
  // processing.
  params.pExceptionList = &m_listElementException;
  CVxURenderer::ProcessCommandAnyNodeExcept(params);
  return VX_Success;
}

VXRESULT CVxActionSeek::Execute(VxPendingAction* in_pEntry) {
  CVxRegisteredObj* pGameObj = in_pEntry && IsGameObjectScoped() ? in_pEntry->pGameObj : nullptr;
  // The playing ID is passed on in every scope, while the game object is passed on for the odd
  // ones alone.
  const VxPlayingID playingID = in_pEntry ? in_pEntry->TargetPlayingID : 0;
  switch (ActionType() & 0xFF) {
    case 0x02:
    case 0x03: return Exec(pGameObj, playingID);
    case 0x04:
    // The result is dropped on purpose of the contract: these scopes report success.
    case 0x05: AllExecExcept(pGameObj, playingID); return VX_Success;
    default: return VX_Success;
  }
}

// The first byte decides whether the next three floats are fractions or milliseconds; their layout
// is the same in both cases.
VXRESULT CVxActionSeek::SetActionParams(VX::VxBankCursor& io_c) {
  m_bRelative = io_c.Read<VxUInt8>() != 0;
  m_fBase = io_c.Read<VxReal32>();
  m_fMin = io_c.Read<VxReal32>();
  m_fMax = io_c.Read<VxReal32>();
  m_bSnap = io_c.Read<VxUInt8>() != 0;
  if (io_c.Failed()) return VX_BankReadError;
  return SetExceptParams(io_c);
}

// ---- Game-sync actions ------------------------------------------------------------------------

CVxActionTrigger* CVxActionTrigger::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionTrigger(in_eType, in_uID));
}
VXRESULT CVxActionTrigger::Execute(VxPendingAction* in_pEntry) {
  // The element ID is the trigger itself, so no node is looked up and no reference is held.
  if (g_pStateMgr) g_pStateMgr->Trigger(ElementID(), ScopedGameObj(*this, in_pEntry));
  return VX_Success;
}

CVxActionUseState* CVxActionUseState::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionUseState(in_eType, in_uID));
}
VXRESULT CVxActionUseState::Execute(VxPendingAction*) {
  CVxParameterNodeBase* pTarget = GetAndRefTarget();
  if (!pTarget) return VX_Success;
  // The whole type is compared, so 0x1102 and also 0x1003 pass false.
  pTarget->UseState(ActionType() == 0x1002);
  pTarget->Release();
  return VX_Success;
}

// The record is just two IDs, group first, with no curve or exception list. The derived action
// decides whether they name a state or a switch.
VXRESULT CVxActionSetGameSync::SetActionParams(VX::VxBankCursor& io_c) {
  m_groupID = io_c.Read<VxUInt32>();
  m_targetID = io_c.Read<VxUInt32>();
  return io_c.Result();
}
CVxActionSetState* CVxActionSetState::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSetState(in_eType, in_uID));
}
// The pending record is ignored because a state belongs to no game object. Without a state manager
// this is still a success.
VXRESULT CVxActionSetState::Execute(VxPendingAction*) {
  if (g_pStateMgr) g_pStateMgr->SetStateInternal(m_groupID, m_targetID, false, false);
  return VX_Success;
}
CVxActionSetSwitch* CVxActionSetSwitch::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSetSwitch(in_eType, in_uID));
}
VXRESULT CVxActionSetSwitch::Execute(VxPendingAction* in_pEntry) {
  // Unlike the trigger and state actions, a missing manager is reported as a failure, and the
  // manager's own result is passed back to the caller.
  if (!g_pGameSyncMgr) return VX_Fail;
  return g_pGameSyncMgr->SetSwitch(m_groupID, VxRTPCKey(ScopedGameObj(*this, in_pEntry)), m_targetID);
}
