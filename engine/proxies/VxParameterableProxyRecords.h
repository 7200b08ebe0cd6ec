// The records of the live edits every node and bus takes (properties, states, priority,
// effects, monitoring, sends, positioning, diffraction) and of those only the actor-mixer
// hierarchy's nodes take (limits, virtual voices, overrides, loudness, MIDI): the object-proxy
// header, then the fields in wire order.
#pragma once

#include "bus/VxEffectSlots.h"
#include "comm/VxCommandRecords.h"
#include "events/VxAction.h"
#include "gameobjects/VxPath.h"
#include "gamesync/VxRtpcCurve.h"
#include "playback/Vx3DAutomationParams.h"
#include "gamesync/VxStateAware.h"
#include "proxies/VxProxyRecords.h"

namespace ObjectProxyCommandData {
// Ties a record to the object-proxy header and to method M. DERIVED is the record's own type,
// handed to the base so that it can reach the fields declared there.
template <VxUInt16 M, class DERIVED>
using Named = ProxyCommandData::NamedRecord<CommandData, M, DERIVED>;
}  // namespace ObjectProxyCommandData

namespace ProxyCommandData {
// The wire forms of the engine's plain edit values: the engine struct itself (arrays of them are
// handed to the node as it is), read and written field by field.
template <class T>
struct WireValue : T {
  // These two are only declared for a general T. An engine struct sent in a record needs its own
  // pair of specializations below, or the program fails to link. Add no data members here:
  // ValueArray depends on the size being that of T.
  bool Serialize(CommandDataSerializer& io_s) const;
  bool Deserialize(CommandDataSerializer& io_s);
};
// RTPC ID, sync type, accumulation, scaling, parameter, curve, point count.
template <>
inline bool WireValue<VxRtpcCurveParams>::Serialize(CommandDataSerializer& io_s) const {
  // The order here is the wire format. The matching Deserialize must name the same fields in the
  // same order, or the values land in the wrong members without an error.
  return PutFields(io_s, syncID, syncType, accum, scaling, paramID, curveID, numPoints);
}
// A full specialization is an ordinary function and not a template, so it needs inline to be
// defined in a header that several source files include.
template <>
inline bool WireValue<VxRtpcCurveParams>::Deserialize(CommandDataSerializer& io_s) {
  return GetFields(io_s, syncID, syncType, accum, scaling, paramID, curveID, numPoints);
}
// The bus flag travels with the ID because the two together name the object; the lookup for
// MethodRemoveChild takes the pair.
template <>
inline bool WireValue<VexloObjectIDext>::Serialize(CommandDataSerializer& io_s) const { return PutFields(io_s, id, bIsBus); }
template <>
inline bool WireValue<VexloObjectIDext>::Deserialize(CommandDataSerializer& io_s) { return GetFields(io_s, id, bIsBus); }
// Shared by the effect and the metadata updates, so a field added here changes the wire form of
// both.
template <>
inline bool WireValue<VxEffectUpdate>::Serialize(CommandDataSerializer& io_s) const { return PutFields(io_s, fxID, uiIndex, bShareSet); }
template <>
inline bool WireValue<VxEffectUpdate>::Deserialize(CommandDataSerializer& io_s) { return GetFields(io_s, fxID, uiIndex, bShareSet); }
template <>
inline bool WireValue<VxStatePropertyUpdate>::Serialize(CommandDataSerializer& io_s) const {
  // Going through the fields one by one keeps any padding of the engine struct off the wire.
  return PutFields(io_s, propertyId, accumType, inDb);
}
template <>
inline bool WireValue<VxStatePropertyUpdate>::Deserialize(CommandDataSerializer& io_s) {
  return GetFields(io_s, propertyId, accumType, inDb);
}
template <>
inline bool WireValue<VxStateGroupUpdate>::Serialize(CommandDataSerializer& io_s) const {
  // Only the number of the group's states is sent here. The states themselves are in the second
  // array of UpdateStateGroups.
  return PutFields(io_s, groupID, stateCount, syncType);
}
template <>
inline bool WireValue<VxStateGroupUpdate>::Deserialize(CommandDataSerializer& io_s) {
  return GetFields(io_s, groupID, stateCount, syncType);
}
template <>
inline bool WireValue<VxStateUpdate>::Serialize(CommandDataSerializer& io_s) const { return PutFields(io_s, stateID); }
// A single field, but still wrapped, so that a list of states can use ValueArray like the other
// lists.
template <>
inline bool WireValue<VxStateUpdate>::Deserialize(CommandDataSerializer& io_s) { return GetFields(io_s, stateID); }

// An array of wire values, seen as the engine's items.
template <class T>
struct ValueArray : Array<WireValue<T>> {
  // Items() lets the node step through the array as plain T. If a wire value were larger than T,
  // the first item would be right and the later ones would be read from the wrong places.
  static_assert(sizeof(WireValue<T>) == sizeof(T), "a wire value is the engine value");
  // Converts from the derived wire type to the engine struct it extends, without copying. The
  // length is not part of the result, so callers pass m_uCount beside it.
  const T* Items() const { return this->m_pItems; }
};
}  // namespace ProxyCommandData

namespace ParameterableProxyCommandData {
using namespace ObjectProxyCommandData;
using ProxyCommandData::Array;

// These numbers are the method IDs on the wire, so a changed or reused value breaks a tool that
// still sends the old one. The methods of ParameterNodeProxyCommandData go on from where this list
// ends.
enum Method : VxUInt16 {
  MethodSetValue = 1,
  MethodSetIntValue = 2,
  MethodAddRtpcCurve = 3,
  MethodRemoveRtpcCurve = 4,
  MethodUpdateRtpcCurves = 5,
  MethodSetStateProperties = 6,
  MethodAddStateGroup = 7,
  MethodRemoveStateGroup = 8,
  MethodUpdateStateGroups = 9,
  MethodAddState = 10,
  MethodRemoveState = 11,
  MethodSetStateValue = 12,
  MethodReplaceStateValues = 13,
  MethodAddChild = 14,
  MethodRemoveChild = 15,
  MethodPriorityApplyDistFactor = 16,
  MethodPriorityOverrideParent = 17,
  MethodUseState = 18,
  MethodSetStateSyncType = 19,
  MethodSetFX = 20,
  MethodBypassAllFX = 21,
  MethodBypassFX = 22,
  MethodUpdateEffects = 23,
  MethodUpdateMetadata = 24,
  MethodMonitoringSolo = 25,
  MethodMonitoringMute = 26,
  MethodSetAuxBusSend = 27,
  MethodSetUseGameAuxSends = 28,
  MethodPosSetPositioningOverride = 29,
  MethodPosSetPanningType = 30,
  MethodSetListenerRelativeRouting = 31,
  MethodPosSetSpatializationMode = 32,
  MethodPosSet3DPositionType = 33,
  MethodPosSetAttenuationID = 34,
  MethodPosEnableAttenuation = 35,
  MethodPosSetHoldEmitterPosAndOrient = 36,
  MethodPosSetHoldListenerOrient = 37,
  MethodPosSetPathMode = 38,
  MethodPosSetIsLooping = 39,
  MethodPosSetTransition = 40,
  MethodPosSetPath = 41,
  MethodPosUpdatePathPoint = 42,
  MethodPosSetPathRange = 43,
  MethodRemoveOutputBus = 44,
  MethodSetEnableDiffraction = 45,
  MethodSetReflectionsAuxBus = 46,
  MethodSetOverrideReflectionsAuxBus = 47,
  // Repeats the value of the last method on purpose and has to move when one is added. The next
  // free number is not 48, which the hierarchy nodes' list already uses.
  MethodLast = 47,
};

// A property with its random range (float and integer forms).
template <VxUInt16 M, class V>
struct SetValueRecord : Named<M, SetValueRecord<M, V>> {
  // V() makes the value and its range zero until the record is read, for floats and integers
  // alike.
  VxUInt32 m_propID = 0;
  V m_value = V();
  V m_min = V();
  V m_max = V();
  // Lists the fields in wire order. A member left out of this list would be neither sent nor read.
  VX_RECORD_FIELDS(m_propID, m_value, m_min, m_max)
};
// The method ID and the value type belong together: both forms have the same layout, so only the
// ID tells whether the values are floats or integers.
typedef SetValueRecord<MethodSetValue, VxReal32> SetValue;
typedef SetValueRecord<MethodSetIntValue, VxInt32> SetIntValue;

struct SetStateValue : Named<MethodSetStateValue, SetStateValue> {
  VxUInt32 m_group = 0;
  VxUInt32 m_state = 0;
  // Sixteen bits here, while SetValue sends its property ID in 32. The width is part of the wire
  // format and can't be made equal on one side alone.
  VxUInt16 m_propID = 0;
  VxReal32 m_fValue = 0.0f;
  VxReal32 m_fDefault = 0.0f;
  VX_RECORD_FIELDS(m_group, m_state, m_propID, m_fValue, m_fDefault)
};

struct PosUpdatePathPoint : Named<MethodPosUpdatePathPoint, PosUpdatePathPoint> {
  VxUInt32 m_path = 0;
  VxUInt32 m_vertex = 0;
  // Sent as one vector; the handler unpacks it into the three-float array that the node expects.
  VxVector m_pos = {};
  VxInt32 m_iDurationMs = 0;
  VX_RECORD_FIELDS(m_path, m_vertex, m_pos, m_iDurationMs)
};

struct PosSetPathRange : Named<MethodPosSetPathRange, PosSetPathRange> {
  VxUInt32 m_path = 0;
  // One extent for each axis, applied to the path as a whole, so this record has no vertex index.
  VxReal32 m_x = 0.0f, m_y = 0.0f, m_z = 0.0f;
  VX_RECORD_FIELDS(m_path, m_x, m_y, m_z)
};

using ProxyCommandData::ValueArray;
using ProxyCommandData::WireValue;
// One curve with its points. UpdateRtpcCurves below carries many curves, with the points of all of
// them in a single second array.
typedef CommandData2<MethodAddRtpcCurve, WireValue<VxRtpcCurveParams>, Array<VxRTPCGraphPoint>> AddRtpcCurve;
typedef CommandData2<MethodUpdateRtpcCurves, ValueArray<VxRtpcCurveParams>, Array<VxRTPCGraphPoint>> UpdateRtpcCurves;
typedef CommandData1<MethodSetStateProperties, ValueArray<VxStatePropertyUpdate>> SetStateProperties;
typedef CommandData2<MethodUpdateStateGroups, ValueArray<VxStateGroupUpdate>, ValueArray<VxStateUpdate>> UpdateStateGroups;
typedef CommandData1<MethodAddChild, WireValue<VexloObjectIDext>> AddChild;
// The same contents as AddChild. The method ID makes it a separate type and leads it to its own
// case in the handler.
typedef CommandData1<MethodRemoveChild, WireValue<VexloObjectIDext>> RemoveChild;
typedef CommandData1<MethodUpdateEffects, ValueArray<VxEffectUpdate>> UpdateEffects;
typedef CommandData1<MethodUpdateMetadata, ValueArray<VxEffectUpdate>> UpdateMetadata;
typedef CommandData1<MethodRemoveRtpcCurve, VxUInt32> RemoveRtpcCurve;
typedef CommandData1<MethodAddStateGroup, VxUInt32> AddStateGroup;
typedef CommandData1<MethodRemoveStateGroup, VxUInt32> RemoveStateGroup;
typedef CommandData2<MethodAddState, VxUInt32, VxUInt32> AddState;
typedef CommandData2<MethodRemoveState, VxUInt32, VxUInt32> RemoveState;
// The last field is an untyped byte array that the proxy passes on without looking into it.
typedef CommandData3<MethodReplaceStateValues, VxUInt32, VxUInt32, Array<VxUInt8>> ReplaceStateValues;
typedef CommandData2<MethodSetStateSyncType, VxUInt32, VxUInt32> SetStateSyncType;
typedef CommandData3<MethodSetFX, VxUInt32, VxUInt32, bool> SetFX;
typedef CommandData2<MethodBypassFX, VxUInt32, bool> BypassFX;
typedef CommandData2<MethodSetAuxBusSend, VxUInt32, VxUInt32> SetAuxBusSend;
// Header only: the method ID is the whole message.
typedef CommandData0<MethodRemoveOutputBus> RemoveOutputBus;
// Two arrays of separate lengths, the vertices and the list items that refer to them.
typedef CommandData2<MethodPosSetPath, Array<VxPathVertex>, Array<VxPathListItemOffset>> PosSetPath;
// The records of one value (a bool, a u32 or an i32) by method.
template <VxUInt16 M>
using BoolValue = CommandData1<M, bool>;
// Each method ID gives a type of its own, so the handler's macro can name the right record from
// the ID alone.
template <VxUInt16 M>
using U32Value = CommandData1<M, VxUInt32>;
// Has its own typedef because the value is signed, which U32Value is not.
typedef CommandData1<MethodPosSetTransition, VxInt32> PosSetTransition;

}  // namespace ParameterableProxyCommandData

namespace ParameterNodeProxyCommandData {
using namespace ObjectProxyCommandData;

// Continues the numbering of ParameterableProxyCommandData, because both lists share one ID space:
// the node proxy tries these first and passes other IDs to the base.
enum Method : VxUInt16 {
  MethodMaxNumInstIgnoreParent = 48,
  MethodSetMaxNumInstances = 49,
  MethodSetMaxReachedBehavior = 50,
  MethodSetOverLimitBehavior = 51,
  MethodOverrideFXParent = 52,
  MethodOverrideMetadataParent = 53,
  MethodSetBelowThresholdBehavior = 54,
  MethodSetVVoicesOptOverrideParent = 55,
  MethodSetIsGlobalLimit = 56,
  MethodSetVirtualQueueBehavior = 57,
  MethodSetOverrideGameAuxSends = 58,
  MethodSetOverrideUserAuxSends = 59,
  MethodSetOverrideHdrEnvelope = 60,
  MethodSetOverrideAnalysis = 61,
  MethodSetNormalizeLoudness = 62,
  MethodSetEnableEnvelope = 63,
  MethodSetOverrideMidiEventsBehavior = 64,
  MethodSetOverrideMidiNoteTracking = 65,
  MethodSetEnableMidiNoteTracking = 66,
  MethodSetIsMidiBreakLoopOnNoteOff = 67,
};

// Carries 16 bits, so the limit can be at most 65535. Sending it as a U32Value would change the
// record's length.
typedef CommandData1<MethodSetMaxNumInstances, VxUInt16> SetMaxNumInstances;

}  // namespace ParameterNodeProxyCommandData
