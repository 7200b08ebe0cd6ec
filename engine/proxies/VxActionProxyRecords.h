// The records of the live edits of actions: the object-proxy header, then the fields in wire
// order. Methods 1, 2 and 14 share the node proxies' layouts; 16 to 19 mean something else on
// each action kind.
#pragma once

#include "proxies/VxParameterableProxyRecords.h"

namespace ActionProxyCommandData {
using namespace ObjectProxyCommandData;
using ProxyCommandData::ValueArray;
using ProxyCommandData::WireValue;

enum Method : VxUInt16 {
  MethodSetValue = 1,
  MethodSetIntValue = 2,
  MethodSetElementID = 14,
  MethodCurveType = 15,
  MethodSetExceptions = 16,  // the exception list; the group or the use flag of the game-sync kinds
  MethodKind1 = 17,          // the action kind's own methods
  MethodKind2 = 18,
  MethodKind3 = 19,
};

typedef ParameterableProxyCommandData::SetValueRecord<MethodSetValue, VxReal32> SetValue;
typedef ParameterableProxyCommandData::SetValueRecord<MethodSetIntValue, VxInt32> SetIntValue;
typedef CommandData1<MethodSetElementID, WireValue<VexloObjectIDext>> SetElementID;
typedef CommandData1<MethodCurveType, VxUInt32> CurveType;
typedef CommandData1<MethodSetExceptions, ValueArray<VexloObjectIDext>> SetExceptions;
template <VxUInt16 M>
using BoolValue = CommandData1<M, bool>;
template <VxUInt16 M>
using U8Value = CommandData1<M, VxUInt8>;
template <VxUInt16 M>
using U32Value = CommandData1<M, VxUInt32>;

// A value with its meaning (VxValueMeaning as u32) and its random range: set-property and
// set-game-parameter actions.
template <VxUInt16 M>
struct SetValueMeaning : ProxyCommandData::NamedRecord<CommandData, M, SetValueMeaning<M>> {
  VxReal32 m_fValue = 0.0f;
  VxUInt32 m_eMeaning = 0;
  VxReal32 m_fMin = 0.0f;
  VxReal32 m_fMax = 0.0f;
  VX_RECORD_FIELDS(m_fValue, m_eMeaning, m_fMin, m_fMax)
};
// A seek position with its random range (percent as f32, absolute time as i32).
template <VxUInt16 M, class V>
struct SeekPosition : ProxyCommandData::NamedRecord<CommandData, M, SeekPosition<M, V>> {
  V m_value = V();
  V m_min = V();
  V m_max = V();
  VX_RECORD_FIELDS(m_value, m_min, m_max)
};
typedef SeekPosition<MethodKind1, VxReal32> SeekPercent;
typedef SeekPosition<MethodKind2, VxInt32> SeekTime;
typedef CommandData2<MethodKind3, VxUInt32, bool> SetFXTarget;

}  // namespace ActionProxyCommandData
