// The records the authoring tool sends to the engine-wide proxies (renderer, monitor, state
// manager, MIDI devices) and to the proxy store, each its header and then its fields in wire
// order. Strings and UTF-16 text are read in place from the received payload; arrays are copied
// out and belong to the record that read them.
#pragma once

#include <type_traits>

#include "comm/VxCommandRecords.h"
#include "soundengine/VxQueuedMsg.h"  // VxObstructionOcclusionValues

namespace ProxyCommandData {

// Every field of a record written or read in order; stops at the first that fails.
template <class... T>
inline bool PutFields(CommandDataSerializer& io_s, const T&... in_fields) {
  // The fold runs left to right and && cuts it short, so the argument order is the wire order.
  // Fields put before a failure are not taken back here, and an empty list counts as success.
  return (io_s.Put(in_fields) && ...);
}
template <class... T>
inline bool GetFields(CommandDataSerializer& io_s, T&... out_fields) {
  // On a failure the fields after the failing one are not touched and keep the values they had, so
  // a false return leaves a half-filled record that must not be used.
  return (io_s.Get(out_fields) && ...);
}

// Reads one record R whole and runs the action on it. False when the record could not be read
// (the caller refuses the rest of the buffer) or the action, when it answers, refused it.
template <class R, class F>
inline bool ReadAndRun(CommandDataSerializer& io_reader, F in_action) {
  // Lives for this call only: arrays the record owns go with it on return, while its strings point
  // into the payload. An action that keeps either one beyond the call has to copy it.
  R rec;
  // Nothing has run yet at this point, so a record cut off in the middle never reaches the action
  // with some of its fields still at their defaults.
  if (!rec.Deserialize(io_reader)) return false;
  // The choice is made at compile time from what the action returns; decltype does not call it. An
  // action returning nothing cannot refuse, so for it a whole read alone means success.
  if constexpr (std::is_void<decltype(in_action(rec))>::value) {
    in_action(rec);
    return true;
  } else {
    // The action's own answer becomes the result, so the caller cannot tell a refused record from
    // one that could not be read.
    return in_action(rec);
  }
}

// An 8-bit string field: u32 length counting the zero, the bytes, the zero. Points into the
// payload once read (borrowed).
struct String {
  // Not explicit, so a plain const char* can be given where a record takes a String field.
  String(const char* in_psz = nullptr) : m_psz(in_psz) {}
  bool Serialize(CommandDataSerializer& io_s) const { return io_s.Put(m_psz); }
  bool Deserialize(CommandDataSerializer& io_s) { return io_s.Get(m_psz, m_uLen); }
  const char* m_psz;
  // Set by reading only. In a record built for sending it stays 0, because Serialize passes just
  // the pointer and never looks at this length.
  VxUInt32 m_uLen = 0;
};

// A UTF-16 text field: units up to and including a zero unit, no count. Read in place: the
// units may be unaligned (copy them out with memcpy).
struct Text16 {
  // Works as String does: converts from a plain pointer, and m_uLen is filled by Deserialize
  // alone.
  Text16(const char16_t* in_psz = nullptr) : m_psz(in_psz) {}
  bool Serialize(CommandDataSerializer& io_s) const { return io_s.Put(m_psz); }
  bool Deserialize(CommandDataSerializer& io_s) { return io_s.Get(m_psz, m_uLen); }
  // Borrowed from the payload after a read, so it is valid only as long as that buffer is.
  const char16_t* m_psz;
  VxUInt32 m_uLen = 0;
};

// An enumeration field (u32 on the wire).
template <class E>
struct Enum {
  // E() is the value zero even where the enumeration has no name for zero.
  Enum(E in_e = E()) : m_e(in_e) {}
  bool Serialize(CommandDataSerializer& io_s) const { return io_s.PutEnum(m_e); }
  bool Deserialize(CommandDataSerializer& io_s) { return io_s.GetEnum(m_e); }
  E m_e;
};

// One aux send of a game object: listener, aux bus, level and a fourth value the engine ignores.
struct AuxSendValue {
  // No initialisers here, unlike the records below: the values are indeterminate until Deserialize
  // has succeeded or the sender has set all four.
  VxUInt64 listenerID;
  VxUInt32 auxBusID;
  VxReal32 fControlValue;
  VxUInt32 uMode;
  // Put field by field rather than as a block, so the padding that 8-byte alignment adds at the
  // end of the struct is no part of what is written. Changing this list or its twin below alone
  // would break the format.
  bool Serialize(CommandDataSerializer& io_s) const { return PutFields(io_s, listenerID, auxBusID, fControlValue, uMode); }
  bool Deserialize(CommandDataSerializer& io_s) { return GetFields(io_s, listenerID, auxBusID, fControlValue, uMode); }
};

// One meter the tool watches: bus, meter source, mask of meter data.
struct MeterWatch {
  VxUInt32 busID;
  VxUInt8 meterSource;
  VxUInt8 meterDataTypes;
  // The fields are 4, 1 and 1 bytes, but the struct is padded to a multiple of 4, so it is written
  // by field and not by its size.
  bool Serialize(CommandDataSerializer& io_s) const { return PutFields(io_s, busID, meterSource, meterDataTypes); }
  bool Deserialize(CommandDataSerializer& io_s) { return GetFields(io_s, busID, meterSource, meterDataTypes); }
};

// A curve argument of the renderer: u32 curve scaling, then the points as an array (read into
// memory the record owns).
struct CurveData {
  // Kept as the raw number from the wire; turning it into the enumeration is left to whoever uses
  // the curve.
  VxUInt32 m_eScaling = 0;  // VxCurveScaling
  Array<VxGraphPointBase<VxReal32>> m_points;
  bool Serialize(CommandDataSerializer& io_s) const { return io_s.Put(m_eScaling) && io_s.Put(m_points); }
  // The scaling comes first and the points are read only if it was, so a failed scaling leaves the
  // array empty.
  bool Deserialize(CommandDataSerializer& io_s) { return io_s.Get(m_eScaling) && io_s.Get(m_points); }
};

// A header H with method M, then the fields its DERIVED record lists (PutBody and GetBody, from
// VX_RECORD_FIELDS) in wire order.
template <class H, VxUInt16 M, class DERIVED>
struct NamedRecord : public H {
  // Fixes the method number at construction, so a record made for sending has its header ready
  // before any field is set.
  NamedRecord() : H(M) {}
  bool Serialize(CommandDataSerializer& io_s) const {
    // The cast reaches the derived body without virtual calls. It is valid only when DERIVED is
    // the very struct that inherits from this base, so each record names itself as the last
    // argument. The header goes first, and a failed header stops the body.
    return H::Serialize(io_s) && static_cast<const DERIVED*>(this)->PutBody(io_s);
  }
  bool Deserialize(CommandDataSerializer& io_s) {
    // The header is consumed here too, so the reader must stand at the start of the record and not
    // after a header that was already taken.
    return H::Deserialize(io_s) && static_cast<DERIVED*>(this)->GetBody(io_s);
  }
};

}  // namespace ProxyCommandData

// Declares the body of a named record over the listed members.
#define VX_RECORD_FIELDS(...)                                                                   \
  bool PutBody(CommandDataSerializer& io_s) const { return ProxyCommandData::PutFields(io_s, __VA_ARGS__); } \
  bool GetBody(CommandDataSerializer& io_s) { return ProxyCommandData::GetFields(io_s, __VA_ARGS__); }

namespace RendererProxyCommandData {
using ProxyCommandData::Array;
using ProxyCommandData::Enum;
using ProxyCommandData::String;
using ProxyCommandData::Text16;

// These numbers are the protocol: they are written out so that inserting a name cannot shift the
// others, and both ends must agree on them. Other namespaces reuse the same small numbers (1 is
// also Monitor, AddStateGroup, AddTarget and Create), so a number has a meaning only together with
// its own CommandData header.
enum Method : VxUInt16 {
  MethodConnectionHandshake = 1,
  MethodEnableLiveAssetSwap = 2,
  MethodPostEvent = 3,
  MethodExecuteActionOnEvent = 4,
  MethodSeekOnEventMs = 5,
  MethodSeekOnEventPct = 6,
  MethodRegisterGameObj = 7,
  MethodUnregisterGameObj = 8,
  MethodSetListeners = 9,
  MethodSetScalingFactor = 10,
  MethodSetAttenuationPreview = 11,
  MethodResetAttenuationPreview = 12,
  MethodSetPosition = 13,
  MethodSetMultiplePositions = 14,
  MethodSetScalingFactor2 = 15,
  MethodSetListenerSpatialization = 16,
  MethodSetPanningRule = 17,
  MethodSetRTPCValue = 18,
  MethodSetDefaultRTPCValue = 19,
  MethodSetRTPCRamping = 20,
  MethodBindRTPCToBuiltIn = 21,
  MethodResetRTPC = 22,
  MethodResetRTPCValue = 23,
  MethodSetSwitch = 24,
  MethodResetSwitches = 25,
  MethodPostTrigger = 26,
  MethodResetAllStates = 27,
  MethodResetRndSeqCntrPlaylists = 28,
  MethodSetGameObjectAuxSendValues = 29,
  MethodSetGameObjectOutputBusVolume = 30,
  MethodSetObjectObstructionAndOcclusion = 31,
  MethodSetMultipleObstructionAndOcclusion = 32,
  MethodSetObsOccCurve = 33,
  MethodSetObsOccCurveEnabled = 34,
  MethodAddSwitchRTPC = 35,
  MethodRemoveSwitchRTPC = 36,
  MethodSetFilterBehavior = 37,
  MethodSetVolumeThreshold = 38,
  MethodSetMaxNumVoicesLimit = 39,
  MethodSetMaxNumDangerousVirtVoicesLimit = 40,
  MethodPostMsgMonitor = 41,
  MethodStopAll = 42,
  MethodExecuteActionOnPlayingID = 43,
  MethodRegisterPluginDLL = 44,
  MethodMonitoringMuteGameObj = 45,
  MethodMonitoringSoloGameObj = 46,
  MethodAddDefaultListeners = 47,
  MethodSetOutputSettings = 48,
  MethodLoadBank = 49,
  MethodUnloadBank = 50,
};

// Short forms for records of up to two fields, whose members have no names of their own. Records
// with more fields are Named structs, so that handlers do not have to count positions.
template <VxUInt16 M>
using CommandData0 = VxCommandRecords::Record<CommandData, M>;
template <VxUInt16 M, class T1>
using CommandData1 = VxCommandRecords::Record<CommandData, M, T1>;
template <VxUInt16 M, class T1, class T2>
using CommandData2 = VxCommandRecords::Record<CommandData, M, T1, T2>;
// CommandData resolves to this namespace's header, which is what sets these records apart from
// those of the state manager's alias of the same name.
template <VxUInt16 M, class DERIVED>
using Named = ProxyCommandData::NamedRecord<CommandData, M, DERIVED>;

typedef CommandData1<MethodConnectionHandshake, String> ConnectionHandshake;
typedef CommandData1<MethodEnableLiveAssetSwap, bool> EnableLiveAssetSwap;

// The initialisers below serve a sender that sets only some fields; a successful read overwrites
// every one of them.
struct PostEvent : Named<MethodPostEvent, PostEvent> {
  VxUInt32 m_eventID = 0;
  VxUInt64 m_gameObj = 0;
  VxUInt32 m_customParam = 0;
  VxUInt32 m_uFlags = 0;
  VxInt32 m_iSeekMs = 0;
  // This list, and not the order of the declarations, sets the wire order, and it serves writing
  // and reading alike. A new member that is not listed is neither sent nor read.
  VX_RECORD_FIELDS(m_eventID, m_gameObj, m_customParam, m_uFlags, m_iSeekMs)
};
struct ExecuteActionOnEvent : Named<MethodExecuteActionOnEvent, ExecuteActionOnEvent> {
  VxUInt32 m_eventID = 0;
  // A raw number: the record accepts any value, so the handler decides which action types it
  // knows.
  VxUInt32 m_eActionType = 0;
  VxUInt64 m_gameObj = 0;
  VxInt32 m_iTransitionMs = 0;
  // The same default as in ExecuteActionOnPlayingID, and used only when the sender sets none.
  VxUInt32 m_eFadeCurve = 4;
  VX_RECORD_FIELDS(m_eventID, m_eActionType, m_gameObj, m_iTransitionMs, m_eFadeCurve)
};
// The game object of the two seek records travels in four bytes.
struct SeekOnEventMs : Named<MethodSeekOnEventMs, SeekOnEventMs> {
  VxUInt32 m_eventID = 0;
  // Only the low 32 bits of an ID fit. A 64-bit ID of all ones stored here and widened again gives
  // 0x00000000FFFFFFFF, not all ones, so a handler cannot compare it directly with a 64-bit
  // constant.
  VxUInt32 m_gameObj = 0;
  VxInt32 m_iPositionMs = 0;
  bool m_bSnapToMarker = false;
  VxUInt32 m_playingID = 0;
  VX_RECORD_FIELDS(m_eventID, m_gameObj, m_iPositionMs, m_bSnapToMarker, m_playingID)
};
// Differs from SeekOnEventMs only in the third field, a float in place of the signed integer, and
// in the method number, which is what tells the two apart.
struct SeekOnEventPct : Named<MethodSeekOnEventPct, SeekOnEventPct> {
  VxUInt32 m_eventID = 0;
  VxUInt32 m_gameObj = 0;
  VxReal32 m_fPercent = 0.f;
  bool m_bSnapToMarker = false;
  VxUInt32 m_playingID = 0;
  VX_RECORD_FIELDS(m_eventID, m_gameObj, m_fPercent, m_bSnapToMarker, m_playingID)
};
typedef CommandData2<MethodRegisterGameObj, VxUInt64, String> RegisterGameObj;
typedef CommandData1<MethodUnregisterGameObj, VxUInt64> UnregisterGameObj;
// The game object comes first, then an array with its own count; the array's memory belongs to the
// record and goes when the record does.
typedef CommandData2<MethodSetListeners, VxUInt64, Array<VxUInt64>> SetListeners;
typedef CommandData2<MethodSetScalingFactor, VxUInt64, VxReal32> SetScalingFactor;
struct SetAttenuationPreview : Named<MethodSetAttenuationPreview, SetAttenuationPreview> {
  VxReal32 m_af[6] = {};
  // Listed one by one, so six bare floats travel with no count before them. Enlarging m_af needs a
  // further entry here, or the new element stays at zero.
  VX_RECORD_FIELDS(m_af[0], m_af[1], m_af[2], m_af[3], m_af[4], m_af[5])
};
// A record without fields: the header is all of it.
typedef CommandData0<MethodResetAttenuationPreview> ResetAttenuationPreview;
typedef CommandData2<MethodSetPosition, VxUInt64, VxWorldTransform> SetPosition;
struct SetMultiplePositions : Named<MethodSetMultiplePositions, SetMultiplePositions> {
  VxUInt64 m_gameObj = 0;
  VxUInt32 m_eMultiPositionType = 0;
  Array<VxWorldTransform> m_positions;
  VX_RECORD_FIELDS(m_gameObj, m_eMultiPositionType, m_positions)
};
// Same field types as SetScalingFactor but method 15 instead of 10, so it is a separate type and
// needs its own handler.
typedef CommandData2<MethodSetScalingFactor2, VxUInt64, VxReal32> SetScalingFactor2;
// The offsets are there only when their flag says so.
struct SetListenerSpatialization : Named<MethodSetListenerSpatialization, SetListenerSpatialization> {
  VxUInt64 m_listener = 0;
  bool m_bSpatialized = false;
  bool m_bHasOffsets = false;
  VxChannelConfig m_channelConfig;
  Array<VxReal32> m_offsets;
  // Written by hand because the macro can only list fields that are always present. The flag has
  // to go before the offsets, as the reader learns from it whether they follow. Offsets filled in
  // while the flag is false are silently left out.
  bool PutBody(CommandDataSerializer& io_s) const {
    return ProxyCommandData::PutFields(io_s, m_listener, m_bSpatialized, m_bHasOffsets, m_channelConfig) &&
           (!m_bHasOffsets || io_s.Put(m_offsets));
  }
  bool GetBody(CommandDataSerializer& io_s) {
    // The fixed fields are read first, so the flag tested next is the one from the wire and not
    // its default. With it false the record ends after the channel configuration and m_offsets
    // stays empty; reading an array anyway would eat the start of the next record.
    return ProxyCommandData::GetFields(io_s, m_listener, m_bSpatialized, m_bHasOffsets, m_channelConfig) &&
           (!m_bHasOffsets || io_s.Get(m_offsets));
  }
};
typedef CommandData1<MethodSetPanningRule, Enum<VxPanningRule>> SetPanningRule;
struct SetRTPCValue : Named<MethodSetRTPCValue, SetRTPCValue> {
  VxUInt32 m_rtpcID = 0;
  VxReal32 m_fValue = 0.f;
  VxUInt64 m_gameObj = 0;
  bool m_bBypassInterpolation = false;
  // The value sits between the parameter ID and the game object; ResetRTPCValue has the same
  // layout without it.
  VX_RECORD_FIELDS(m_rtpcID, m_fValue, m_gameObj, m_bBypassInterpolation)
};
typedef CommandData2<MethodSetDefaultRTPCValue, VxUInt32, VxReal32> SetDefaultRTPCValue;
struct SetRTPCRamping : Named<MethodSetRTPCRamping, SetRTPCRamping> {
  VxUInt32 m_rtpcID = 0;
  VxUInt32 m_eRampingType = 0;
  VxReal32 m_fRampUp = 0.f;
  VxReal32 m_fRampDown = 0.f;
  // Both ramp values travel whatever the ramping type is, so the record's layout does not depend
  // on m_eRampingType.
  VX_RECORD_FIELDS(m_rtpcID, m_eRampingType, m_fRampUp, m_fRampDown)
};
typedef CommandData2<MethodBindRTPCToBuiltIn, VxUInt32, VxUInt32> BindRTPCToBuiltIn;
typedef CommandData1<MethodResetRTPC, VxUInt64> ResetRTPC;
struct ResetRTPCValue : Named<MethodResetRTPCValue, ResetRTPCValue> {
  VxUInt32 m_rtpcID = 0;
  VxUInt64 m_gameObj = 0;
  bool m_bBypassInterpolation = false;
  VX_RECORD_FIELDS(m_rtpcID, m_gameObj, m_bBypassInterpolation)
};
struct SetSwitch : Named<MethodSetSwitch, SetSwitch> {
  VxUInt32 m_switchGroup = 0;
  VxUInt32 m_switchState = 0;
  VxUInt64 m_gameObj = 0;
  VX_RECORD_FIELDS(m_switchGroup, m_switchState, m_gameObj)
};
typedef CommandData1<MethodResetSwitches, VxUInt64> ResetSwitches;
// The 32-bit ID comes before the 64-bit game object here, while RegisterGameObj and its like start
// with the game object.
typedef CommandData2<MethodPostTrigger, VxUInt32, VxUInt64> PostTrigger;
typedef CommandData0<MethodResetAllStates> ResetAllStates;
typedef CommandData0<MethodResetRndSeqCntrPlaylists> ResetRndSeqCntrPlaylists;
struct SetGameObjectAuxSendValues : Named<MethodSetGameObjectAuxSendValues, SetGameObjectAuxSendValues> {
  VxUInt64 m_gameObj = 0;
  Array<ProxyCommandData::AuxSendValue> m_values;
  VX_RECORD_FIELDS(m_gameObj, m_values)
};
struct SetGameObjectOutputBusVolume : Named<MethodSetGameObjectOutputBusVolume, SetGameObjectOutputBusVolume> {
  VxUInt64 m_emitter = 0;
  VxUInt64 m_listener = 0;
  VxReal32 m_fVolume = 0.f;
  // Emitter and listener have the same type, so swapping them here would still compile and parse,
  // and only the engine's behaviour would show it.
  VX_RECORD_FIELDS(m_emitter, m_listener, m_fVolume)
};
struct SetObjectObstructionAndOcclusion
    : Named<MethodSetObjectObstructionAndOcclusion, SetObjectObstructionAndOcclusion> {
  VxUInt64 m_emitter = 0;
  VxUInt64 m_listener = 0;
  VxReal32 m_fObstruction = 0.f;
  VxReal32 m_fOcclusion = 0.f;
  VX_RECORD_FIELDS(m_emitter, m_listener, m_fObstruction, m_fOcclusion)
};
// The count before the array is the tool's; the array's own count is the one used.
struct SetMultipleObstructionAndOcclusion
    : Named<MethodSetMultipleObstructionAndOcclusion, SetMultipleObstructionAndOcclusion> {
  VxUInt64 m_emitter = 0;
  VxUInt64 m_listener = 0;
  VxUInt32 m_uCount = 0;
  Array<VxObstructionOcclusionValues> m_values;
  // m_uCount must stay in the list although the array's count is used: it lies between the
  // listener and the array, and without it the array would be read from the wrong place.
  VX_RECORD_FIELDS(m_emitter, m_listener, m_uCount, m_values)
};
struct SetObsOccCurve : Named<MethodSetObsOccCurve, SetObsOccCurve> {
  // Signed and taken as sent; this record tests no range for either curve index.
  VxInt32 m_iCurveX = 0;
  VxInt32 m_iCurveY = 0;
  ProxyCommandData::CurveData m_curve;
  // The curve is one entry here but two on the wire: its scaling, then its points.
  VX_RECORD_FIELDS(m_iCurveX, m_iCurveY, m_curve)
};
struct SetObsOccCurveEnabled : Named<MethodSetObsOccCurveEnabled, SetObsOccCurveEnabled> {
  VxInt32 m_iCurveX = 0;
  VxInt32 m_iCurveY = 0;
  bool m_bEnabled = false;
  VX_RECORD_FIELDS(m_iCurveX, m_iCurveY, m_bEnabled)
};
struct AddSwitchRTPC : Named<MethodAddSwitchRTPC, AddSwitchRTPC> {
  VxUInt32 m_switchGroup = 0;
  VxUInt32 m_gameSyncID = 0;
  VxUInt32 m_eGameSyncType = 0;
  // The points carry an unsigned integer where CurveData's carry a float, so the two arrays cannot
  // stand in for each other.
  Array<VxGraphPointBase<VxUInt32>> m_points;
  VX_RECORD_FIELDS(m_switchGroup, m_gameSyncID, m_eGameSyncType, m_points)
};
typedef CommandData1<MethodRemoveSwitchRTPC, VxUInt32> RemoveSwitchRTPC;
typedef CommandData1<MethodSetFilterBehavior, VxUInt32> SetFilterBehavior;
typedef CommandData1<MethodSetVolumeThreshold, VxReal32> SetVolumeThreshold;
// Sixteen bits on the wire, so 65535 is the largest limit that can be sent.
typedef CommandData1<MethodSetMaxNumVoicesLimit, VxUInt16> SetMaxNumVoicesLimit;
typedef CommandData1<MethodSetMaxNumDangerousVirtVoicesLimit, VxUInt16> SetMaxNumDangerousVirtVoicesLimit;
typedef CommandData1<MethodPostMsgMonitor, Text16> PostMsgMonitor;
typedef CommandData1<MethodStopAll, VxUInt64> StopAll;
// The action type comes before the playing ID, whereas ExecuteActionOnEvent puts the event ID
// first; both are 32-bit, so a mix-up would not fail to read.
struct ExecuteActionOnPlayingID : Named<MethodExecuteActionOnPlayingID, ExecuteActionOnPlayingID> {
  VxUInt32 m_eActionType = 0;
  VxUInt32 m_playingID = 0;
  VxInt32 m_iTransitionMs = 0;
  VxUInt32 m_eFadeCurve = 4;
  VX_RECORD_FIELDS(m_eActionType, m_playingID, m_iTransitionMs, m_eFadeCurve)
};
typedef CommandData1<MethodRegisterPluginDLL, String> RegisterPluginDLL;
typedef CommandData2<MethodMonitoringMuteGameObj, VxUInt64, bool> MonitoringMuteGameObj;
typedef CommandData2<MethodMonitoringSoloGameObj, VxUInt64, bool> MonitoringSoloGameObj;
typedef CommandData1<MethodAddDefaultListeners, Array<VxUInt64>> AddDefaultListeners;
// The settings come first as one field, then the listener IDs as an array with its own count.
typedef CommandData2<MethodSetOutputSettings, VxOutputSettings, Array<VxUInt64>> SetOutputSettings;
typedef CommandData1<MethodLoadBank, String> LoadBank;
typedef CommandData1<MethodUnloadBank, String> UnloadBank;
}  // namespace RendererProxyCommandData

namespace ALMonitorProxyCommandData {
enum Method : VxUInt16 { MethodMonitor = 1, MethodSetMeterWatches = 2 };
typedef VxCommandRecords::Record<CommandData, MethodMonitor, VxUInt64> Monitor;
// All the watches travel in a single record, as one array of MeterWatch entries.
typedef VxCommandRecords::Record<CommandData, MethodSetMeterWatches, ProxyCommandData::Array<ProxyCommandData::MeterWatch>>
    SetMeterWatches;
}  // namespace ALMonitorProxyCommandData

namespace StateMgrProxyCommandData {
// Numbering starts at 1 again; the values are as fixed as the renderer's.
enum Method : VxUInt16 {
  MethodAddStateGroup = 1,
  MethodRemoveStateGroup = 2,
  MethodAddStateTransition = 3,
  MethodRemoveStateTransition = 4,
  MethodClearStateTransitions = 5,
  MethodSetDefaultTransitionTime = 6,
  MethodSetState = 7,
  MethodGetState = 8,
};
template <VxUInt16 M, class DERIVED>
using Named = ProxyCommandData::NamedRecord<CommandData, M, DERIVED>;
typedef VxCommandRecords::Record<CommandData, MethodAddStateGroup, VxUInt32> AddStateGroup;
typedef VxCommandRecords::Record<CommandData, MethodRemoveStateGroup, VxUInt32> RemoveStateGroup;
struct AddStateTransition : Named<MethodAddStateTransition, AddStateTransition> {
  VxUInt32 m_group = 0;
  VxUInt32 m_from = 0;
  VxUInt32 m_to = 0;
  VxInt32 m_iTimeMs = 0;
  bool m_bBothDirections = false;
  // The time lies between m_to and the flag. RemoveStateTransition has no time, so its flag
  // follows m_to directly and the two bodies cannot be read with one layout.
  VX_RECORD_FIELDS(m_group, m_from, m_to, m_iTimeMs, m_bBothDirections)
};
struct RemoveStateTransition : Named<MethodRemoveStateTransition, RemoveStateTransition> {
  VxUInt32 m_group = 0;
  VxUInt32 m_from = 0;
  VxUInt32 m_to = 0;
  bool m_bBothDirections = false;
  VX_RECORD_FIELDS(m_group, m_from, m_to, m_bBothDirections)
};
typedef VxCommandRecords::Record<CommandData, MethodClearStateTransitions, VxUInt32> ClearStateTransitions;
// The state group, then a signed time, as m_iTimeMs is in AddStateTransition.
typedef VxCommandRecords::Record<CommandData, MethodSetDefaultTransitionTime, VxUInt32, VxInt32> SetDefaultTransitionTime;
typedef VxCommandRecords::Record<CommandData, MethodSetState, VxUInt32, VxUInt32> SetState;
typedef VxCommandRecords::Record<CommandData, MethodGetState, VxUInt32> GetState;
}  // namespace StateMgrProxyCommandData

namespace MidiDeviceMgrProxyCommandData {
enum Method : VxUInt16 { MethodAddTarget = 1, MethodRemoveTarget = 2, MethodMidiEvent = 3 };
typedef VxCommandRecords::Record<CommandData, MethodAddTarget, VxUInt32, VxUInt64> AddTarget;
typedef VxCommandRecords::Record<CommandData, MethodRemoveTarget, VxUInt32, VxUInt64> RemoveTarget;
// Names the base in full, since this namespace has no Named alias.
struct MidiEvent : ProxyCommandData::NamedRecord<CommandData, MethodMidiEvent, MidiEvent> {
  VxUInt32 m_targetID = 0;
  VxUInt64 m_gameObj = 0;
  VxUInt32 m_uParam1 = 0;
  VxUInt32 m_uParam2 = 0;
  VX_RECORD_FIELDS(m_targetID, m_gameObj, m_uParam1, m_uParam2)
};
}  // namespace MidiDeviceMgrProxyCommandData

namespace ObjectProxyStoreCommandData {
enum Method : VxUInt16 { MethodCreate = 1, MethodRelease = 2 };
// The kinds of engine object a store Create names.
enum ObjectType : VxUInt32 {
  // Starts at 1, so the 0 that Create::m_eObjectType holds by default is none of these types.
  ObjectType_Sound = 1,
  ObjectType_Event = 2,
  ObjectType_DialogueEvent = 3,
  ObjectType_Action = 4,
  ObjectType_State = 5,
  ObjectType_RanSeqContainer = 6,
  ObjectType_SwitchContainer = 7,
  ObjectType_ActorMixer = 8,
  ObjectType_Bus = 9,
  ObjectType_AuxBus = 10,
  ObjectType_LayerContainer = 11,
  ObjectType_Layer = 12,
  ObjectType_MusicTrack = 13,
  ObjectType_MusicSegment = 14,
  ObjectType_MusicRanSeq = 15,
  ObjectType_MusicSwitch = 16,
  ObjectType_Attenuation = 17,
  ObjectType_FxShareSet = 18,
  ObjectType_FxCustom = 19,
  ObjectType_LFOModulator = 20,
  ObjectType_EnvelopeModulator = 21,
  ObjectType_TimeModulator = 22,
  ObjectType_AudioDevice = 23,
  ObjectType_AcousticTexture = 24,
  // One past the last type. A table indexed by type needs this many entries, 0 to 24, with entry 0
  // belonging to no named type.
  ObjectType_Count = 25,
};
struct Create : ProxyCommandData::NamedRecord<CommandData, MethodCreate, Create> {
  VxUInt32 m_eObjectType = 0;
  // Travels for every object type, since the layout is fixed; a sender still has to leave room for
  // it when the object is no action.
  VxUInt32 m_eActionType = 0;  // only for actions
  // The engine's ID, which the builder binds the proxy to. It is not the store's key:
  // CVxProxyStore::Create receives that separately.
  VxUInt32 m_engineObjectID = 0;
  VX_RECORD_FIELDS(m_eObjectType, m_eActionType, m_engineObjectID)
};
// Has no body, so the ID to release is not among its fields and has to come with the header.
typedef VxCommandRecords::Record<CommandData, MethodRelease> Release;
}  // namespace ObjectProxyStoreCommandData

