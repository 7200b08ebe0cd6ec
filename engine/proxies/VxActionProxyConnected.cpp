/*
 * Applies edits that arrive as serialized commands to the engine's action objects. A builder
 * registered for each proxy kind constructs a proxy in storage its caller supplies, and the
 * constructor binds it to an action in the index, found or newly created. From then on
 * HandleExecute selects a method by ID, reads its record and makes the matching call on the
 * action. A proxy class tries its own IDs first and hands the rest to its base, down to
 * ActionProxyConnected, which refuses what it does not know.
 */
#include "proxies/VxActionProxyConnected.h"

#include "events/VxActionActive.h"
#include "events/VxActionKinds.h"
#include "events/VxActionPause.h"
#include "events/VxActionResume.h"
#include "events/VxActionStop.h"
#include "hierarchy/VxPropBundle.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "proxies/VxActionProxyRecords.h"
#include "proxies/VxParameterableProxyConnected.h"
#include "proxies/VxProxyFrameworkConnected.h"
#include "soundengine/VxAudioLibIndex.h"

using ProxyCommandData::ReadAndRun;
using namespace ActionProxyCommandData;

namespace {
// Bounds the rounds of BindAction, so that a steady race with other writers ends in null instead
// of an endless loop.
constexpr VxUInt32 kBindAttempts = 5;
constexpr VxUInt32 kPropDelay = 57;  // the action's delay: milliseconds on the wire, samples kept

// A negative delay bound stays negative.
VxInt32 MsToSamples(VxInt32 in_iMs) { return VX::Proxies::MillisecondsToSamples(in_iMs); }

// The indexed action of the ID when it has exactly that type. One of another type leaves the
// index (it lives on while others hold it, unfound by ID) and a new one of the type takes its
// place; an ID another writer inserted meanwhile is looked up again.
CVxAction* BindAction(VxUInt16 in_eType, VxUniqueID in_uID) {
  // Without an index there is nothing to bind to, and the proxy ends up without an action.
  if (!g_pIndex) return nullptr;
  CVxIndexBase& index = g_pIndex->GetActions();
  for (VxUInt32 uAttempt = 0; uAttempt < kBindAttempts; ++uAttempt) {
    // The lookup adds a reference. On a type match it leaves with the returned pointer; on a
    // mismatch the Release below gives it back.
    if (CVxIndexable* pFound = index.AddRefIndexable(in_uID)) {
      CVxAction* pAction = static_cast<CVxAction*>(pFound);
      if (pAction->ActionType() == in_eType) return pAction;
      {
        // One write lock covers both the removal and the clearing of the ID, so no other holder of
        // this lock finds the action half detached.
        VxReadWriteLock::AutoWriteLock lock(index.Lock());
        index.RemoveUnsafe(in_uID, pAction);
        pAction->SetID(VX_INVALID_UNIQUE_ID);
      }
      pAction->Release();
    }
    // Tested after the lookup: nothing new is ever created under the invalid ID.
    if (in_uID == VX_INVALID_UNIQUE_ID) return nullptr;
    bool bAlreadyExists = false;
    {
      // The lookup and this insertion are separate steps, so another thread can insert the same ID
      // between them. AddUnsafe then fails and sets bAlreadyExists.
      VxReadWriteLock::AutoWriteLock lock(index.Lock());
      CVxAction* pNew = CVxAction::Create(in_eType, in_uID);
      if (!pNew) return nullptr;
      pNew->SetID(in_uID);
      if (index.AddUnsafe(pNew, bAlreadyExists)) return pNew;
      // The action lost the race or could not be added, so it is given up here and does not leak.
      pNew->Release();
    }
    // Another round helps only when the ID was taken meanwhile: the next lookup finds that action
    // and returns it if the type fits, or displaces it if not. Any other failure to add ends the
    // search.
    if (!bAlreadyExists) return nullptr;
  }
  return nullptr;
}

// The kinds whose class keeps an exception list (break does not: its list edits are read and
// dropped rather than written into an action that has no list).
bool KeepsExceptions(const CVxAction& in_action) {
  // The cast to CVxActionExcept in the exception handler depends on this answer. A kind that uses
  // that proxy but has no list must be named here, since the default is true.
  switch (in_action.Kind()) {
    case 0x1A:  // break
      return false;
    default:
      return true;
  }
}
}  // namespace

ActionProxyConnected::ActionProxyConnected(VxUInt16 in_eActionType, VxUniqueID in_uID) {
  // A constructor cannot return a failure, so a failed bind just leaves the proxy unbound;
  // BuildAction looks for that afterwards.
  if (CVxAction* pAction = BindAction(in_eActionType, in_uID)) SetIndexable(pAction);
}

// Proxies are constructed in raw storage of a fixed size, so a data member added to one of them
// must stop the build here.
static_assert(sizeof(ActionProxyConnected) == kObjectProxyStorageSize, "proxies add no data");
static_assert(sizeof(ActionExceptProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

// Needs a bound proxy: callers test m_pIndexable first. The cast itself checks nothing.
CVxAction& ActionProxyConnected::Action() const { return *static_cast<CVxAction*>(m_pIndexable); }

bool ActionProxyConnected::HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader,
                                         CommandDataSerializer& /*io_reply*/) {
  if (!m_pIndexable) return false;  // no action to edit (the tool named none): refused unread
  CVxAction& action = Action();
  switch (in_uMethodID) {
    case MethodSetValue:
      return ReadAndRun<SetValue>(io_reader, [&](const SetValue& rec) {
        // The range is tested before the narrowing cast, which could otherwise wrap a large ID
        // onto a valid one, as 258 becomes 2. An ID out of range still has its record read, but
        // changes nothing.
        if (rec.m_propID < VxPropID_NUM) action.SetVxProp((VxUInt8)rec.m_propID, rec.m_value, rec.m_min, rec.m_max);
      });
    case MethodSetIntValue:
      return ReadAndRun<SetIntValue>(io_reader, [&](const SetIntValue& rec) {
        if (rec.m_propID >= VxPropID_NUM) return;
        // The value and both bounds are converted alike, since all three must be in the same unit.
        // Other integer properties pass through as sent.
        if (rec.m_propID == kPropDelay)
          action.SetVxProp((VxUInt8)rec.m_propID, MsToSamples(rec.m_value), MsToSamples(rec.m_min), MsToSamples(rec.m_max));
        else
          action.SetVxProp((VxUInt8)rec.m_propID, rec.m_value, rec.m_min, rec.m_max);
      });
    case MethodSetElementID:
      return ReadAndRun<SetElementID>(io_reader, [&](const SetElementID& rec) { action.SetElementID(rec.m_param1); });
    case MethodCurveType:
      return ReadAndRun<CurveType>(io_reader, [&](const CurveType& rec) { action.CurveType(rec.m_param1); });
    default:
      return false;
  }
}

bool ActionExceptProxyConnected::HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader,
                                               CommandDataSerializer& io_reply) {
  // The ID is handled at this level and not in the base because the state, switch and use-state
  // proxies below derive from ActionProxyConnected directly and give the same ID another meaning.
  // An unbound proxy falls through to the base, which refuses it.
  if (in_uMethodID == MethodSetExceptions && m_pIndexable) {
    return ReadAndRun<SetExceptions>(io_reader, [&](const SetExceptions& rec) {
      // The test sits inside the callback, so the record has been consumed before it is decided
      // whether to use it.
      if (KeepsExceptions(Action()))
        static_cast<CVxActionExcept&>(Action()).SetExceptions(rec.m_param1.Items(), rec.m_param1.m_uCount);
    });
  }
  return ActionProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
}

namespace {

// One value record of method ID on the action seen as class A: the call on its value.
#define VX_ACTION_METHOD(REC, ID, A, CALL) \
  case ID:                                 \
    return ReadAndRun<REC<ID>>(io_reader, [&](const REC<ID>& rec) { static_cast<A&>(Action()).CALL(rec.m_param1); })

// A proxy kind over action class A with base B: its own methods (the SWITCH body) first.
#define VX_ACTION_PROXY(NAME, BASE, BODY)                                                                          \
  class NAME : public BASE {                                                                                        \
   public:                                                                                                          \
    using BASE::BASE;                                                                                               \
    bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override { \
      if (m_pIndexable) {                                                                                           \
        switch (in_uMethodID) { BODY default: break; }                                                              \
      }                                                                                                             \
      return BASE::HandleExecute(in_uMethodID, io_reader, io_reply);                                                \
    }                                                                                                               \
  };                                                                                                                \
  static_assert(sizeof(NAME) == kObjectProxyStorageSize, "proxies add no data");

// Play, trigger, release, play event, reset playlist: the base's methods alone.
class ActionSimpleProxyConnected : public ActionProxyConnected {
 public:
  using ActionProxyConnected::ActionProxyConnected;
};
// With no cases of its own, this class refuses an exception list: the base switch has no case for
// it.
static_assert(sizeof(ActionSimpleProxyConnected) == kObjectProxyStorageSize, "proxies add no data");
// Break, mute and unmute: the exception list besides.
typedef ActionExceptProxyConnected ActionBreakProxyConnected;
// Break and mute are one and the same class; what sets break apart is decided at run time by
// KeepsExceptions.
typedef ActionExceptProxyConnected ActionMuteProxyConnected;

// The MethodKind numbers have a meaning only within one class: MethodKind1 is the state-transition
// flag for stop, the pending-resume flag for pause and the master flag for resume. Each case casts
// the action to its class unchecked, so the action type in the creation record has to fit the
// proxy kind.
VX_ACTION_PROXY(ActionStopProxyConnected, ActionExceptProxyConnected,
                VX_ACTION_METHOD(BoolValue, MethodKind1, CVxActionStop, ApplyToStateTransitions);
                VX_ACTION_METHOD(BoolValue, MethodKind2, CVxActionStop, ApplyToDynamicSequence);)
VX_ACTION_PROXY(ActionPauseProxyConnected, ActionExceptProxyConnected,
                VX_ACTION_METHOD(BoolValue, MethodKind1, CVxActionPause, IncludePendingResume);
                VX_ACTION_METHOD(BoolValue, MethodKind2, CVxActionPause, ApplyToStateTransitions);
                VX_ACTION_METHOD(BoolValue, MethodKind3, CVxActionPause, ApplyToDynamicSequence);)
VX_ACTION_PROXY(ActionResumeProxyConnected, ActionExceptProxyConnected,
                VX_ACTION_METHOD(BoolValue, MethodKind1, CVxActionResume, IsMasterResume);
                VX_ACTION_METHOD(BoolValue, MethodKind2, CVxActionResume, ApplyToStateTransitions);
                VX_ACTION_METHOD(BoolValue, MethodKind3, CVxActionResume, ApplyToDynamicSequence);)
VX_ACTION_PROXY(ActionSetVxPropProxyConnected, ActionExceptProxyConnected,
                case MethodKind1 : return ReadAndRun<SetValueMeaning<MethodKind1>>(
                                       io_reader, [&](const SetValueMeaning<MethodKind1>& rec) {
                                         // Written out because VX_ACTION_METHOD passes on just
                                         // m_param1, while this record carries a value, its
                                         // meaning and a range.
                                         static_cast<CVxActionSetVxProp&>(Action()).SetValue(rec.m_fValue, (VxUInt8)rec.m_eMeaning,
                                                                                              rec.m_fMin, rec.m_fMax);
                                       });)
VX_ACTION_PROXY(ActionSetGameParameterProxyConnected, ActionExceptProxyConnected,
                case MethodKind1 : return ReadAndRun<SetValueMeaning<MethodKind1>>(
                                       io_reader, [&](const SetValueMeaning<MethodKind1>& rec) {
                                         static_cast<CVxActionSetGameParameter&>(Action()).SetValue(
                                             rec.m_fValue, (VxUInt8)rec.m_eMeaning, rec.m_fMin, rec.m_fMax);
                                       });
                VX_ACTION_METHOD(BoolValue, MethodKind2, CVxActionSetGameParameter, BypassGameParameterInternalTransition);)
VX_ACTION_PROXY(ActionBypassFXProxyConnected, ActionExceptProxyConnected,
                VX_ACTION_METHOD(BoolValue, MethodKind1, CVxActionBypassFX, SetBypass);
                VX_ACTION_METHOD(U8Value, MethodKind2, CVxActionBypassFX, SetSlotIndex);)
VX_ACTION_PROXY(ActionSeekProxyConnected, ActionExceptProxyConnected,
                case MethodKind1 : return ReadAndRun<SeekPercent>(io_reader, [&](const SeekPercent& rec) {
                  // Percent and time have separate records and setters, so the method ID alone
                  // tells which unit the three numbers are in.
                  static_cast<CVxActionSeek&>(Action()).SetSeekPositionPercent(rec.m_value, rec.m_min, rec.m_max);
                });
                case MethodKind2 : return ReadAndRun<SeekTime>(io_reader, [&](const SeekTime& rec) {
                  // The time goes on as sent; the conversion to samples is applied to the delay
                  // property alone.
                  static_cast<CVxActionSeek&>(Action()).SetSeekPositionTimeAbsolute(rec.m_value, rec.m_min, rec.m_max);
                });
                VX_ACTION_METHOD(BoolValue, MethodKind3, CVxActionSeek, SetSeekToNearestMarker);)
VX_ACTION_PROXY(ActionSetFXProxyConnected, ActionExceptProxyConnected,
                VX_ACTION_METHOD(U8Value, MethodKind1, CVxActionSetFX, SetSlotIndex);
                VX_ACTION_METHOD(BoolValue, MethodKind2, CVxActionSetFX, SetIsAudioDeviceElement);
                case MethodKind3 : return ReadAndRun<SetFXTarget>(io_reader, [&](const SetFXTarget& rec) {
                  // Both parts of the target go in one call, so they change together.
                  static_cast<CVxActionSetFX&>(Action()).SetFXTarget(rec.m_param1, rec.m_param2);
                });)
VX_ACTION_PROXY(ActionSetStateProxyConnected, ActionProxyConnected,
                VX_ACTION_METHOD(U32Value, MethodSetExceptions, CVxActionSetState, SetStateGroup);
                VX_ACTION_METHOD(U32Value, MethodKind1, CVxActionSetState, SetTargetState);)
VX_ACTION_PROXY(ActionSetSwitchProxyConnected, ActionProxyConnected,
                VX_ACTION_METHOD(U32Value, MethodSetExceptions, CVxActionSetSwitch, SetSwitchGroup);
                VX_ACTION_METHOD(U32Value, MethodKind1, CVxActionSetSwitch, SetTargetSwitch);)
VX_ACTION_PROXY(ActionUseStateProxyConnected, ActionProxyConnected,
                VX_ACTION_METHOD(BoolValue, MethodSetExceptions, CVxActionUseState, UseState);)

#undef VX_ACTION_PROXY
#undef VX_ACTION_METHOD

template <class T>
bool BuildAction(void* in_pStorage, const ObjectProxyStoreCommandData::Create& in_rec) {
  // Constructs the proxy in the caller's storage, which must be large enough and suitably aligned
  // for it. The constructor does the binding with the type and ID of the record.
  T* p = VxPlacementNew(in_pStorage) T((VxUInt16)in_rec.m_eActionType, in_rec.m_engineObjectID);
  if (p->GetIndexable()) return true;
  // The storage belongs to the caller, so the object is destroyed in place and not deleted. After
  // false the storage holds no live proxy.
  p->~T();
  return false;
}
}  // namespace

namespace VX {
namespace Proxies {
VxInt32 MillisecondsToSamples(VxInt32 in_iMs) {
  // The product is formed in 64 bits: at 48000 Hz, 60000 ms gives 2,880,000,000, beyond a signed
  // 32-bit integer, though the result of 2,880,000 fits. The division drops the fraction toward
  // zero, so at 44100 Hz 1 ms becomes 44 samples and -1 ms becomes -44.
  return (VxInt32)(((VxInt64)in_iMs * (VxInt64)VxAudioLibSettings::g_pipelineCoreFrequency) / 1000);
}

// Pairs each proxy kind with the class that understands its method IDs. A wrong pair would still
// compile, since all builders share one signature, but would read records and cast actions as the
// wrong type. A new kind needs its line here as well as its class above.
void RegisterActionProxyBuilders() {
  SetDefaultActionProxyBuilder(ActionProxy_Stop, &BuildAction<ActionStopProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_Pause, &BuildAction<ActionPauseProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_Resume, &BuildAction<ActionResumeProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_Simple, &BuildAction<ActionSimpleProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_Mute, &BuildAction<ActionMuteProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_SetVxProp, &BuildAction<ActionSetVxPropProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_UseState, &BuildAction<ActionUseStateProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_SetState, &BuildAction<ActionSetStateProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_SetGameParameter, &BuildAction<ActionSetGameParameterProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_SetSwitch, &BuildAction<ActionSetSwitchProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_Break, &BuildAction<ActionBreakProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_Seek, &BuildAction<ActionSeekProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_SetFX, &BuildAction<ActionSetFXProxyConnected>);
  SetDefaultActionProxyBuilder(ActionProxy_BypassFX, &BuildAction<ActionBypassFXProxyConnected>);
}
}  // namespace Proxies
}  // namespace VX
