// The records of the live edits of sounds, events and objects that choose their child by a path
// of switches and states: the object-proxy header, then the fields in wire order.
#pragma once

#include "proxies/VxParameterableProxyRecords.h"

namespace SoundProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 {
  MethodSetSource = 68,
  MethodSetSourceID = 69,
  MethodIsZeroLatency = 70,
  MethodSetNonCachable = 71,
};
// Source ID, plug-in ID, file name (none when empty), cache ID, source type (VxSrcType).
struct SetSource : ProxyCommandData::NamedRecord<CommandData, MethodSetSource, SetSource> {
  VxUInt32 m_sourceID = 0;
  VxUInt32 m_pluginID = 0;
  ProxyCommandData::String m_fileName;
  VxUInt32 m_cacheID = 0;
  VxUInt32 m_eSrcType = 0;
  VX_RECORD_FIELDS(m_sourceID, m_pluginID, m_fileName, m_cacheID, m_eSrcType)
};
typedef CommandData1<MethodSetSourceID, VxUInt32> SetSourceID;
typedef CommandData1<MethodIsZeroLatency, bool> IsZeroLatency;
typedef CommandData1<MethodSetNonCachable, bool> SetNonCachable;
}  // namespace SoundProxyCommandData

namespace EventProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 {
  MethodAdd = 14,
  MethodRemove = 15,
  MethodClear = 16,
  MethodSetPlayDirectly = 17,
};
typedef CommandData1<MethodAdd, VxUInt32> Add;
typedef CommandData1<MethodRemove, VxUInt32> Remove;
typedef CommandData0<MethodClear> Clear;
typedef CommandData1<MethodSetPlayDirectly, bool> SetPlayDirectly;
}  // namespace EventProxyCommandData

namespace MultiSwitchProxyCommandData {
using namespace ObjectProxyCommandData;
using ProxyCommandData::Array;
enum Method : VxUInt16 {
  MethodSetValue = 1,
  MethodSetIntValue = 2,
  MethodSetDecisionTree = 1000,
  MethodSetArguments = 1001,
};
typedef ParameterableProxyCommandData::SetValueRecord<MethodSetValue, VxReal32> SetValue;
typedef ParameterableProxyCommandData::SetValueRecord<MethodSetIntValue, VxInt32> SetIntValue;
// The tree's depth, then its node table as a bank gives it (passed on unread).
struct SetDecisionTree : ProxyCommandData::NamedRecord<CommandData, MethodSetDecisionTree, SetDecisionTree> {
  VxUInt32 m_uDepth = 0;
  Array<VxUInt8> m_tree;
  VX_RECORD_FIELDS(m_uDepth, m_tree)
};
// The game-sync group of each level, root first, and each level's group type (1 state group,
// any other a switch group). The two arrays are one count apart from nothing: counts that differ
// are refused by whoever takes the record.
struct SetArguments : ProxyCommandData::NamedRecord<CommandData, MethodSetArguments, SetArguments> {
  Array<VxUInt32> m_args;
  Array<VxUInt8> m_groupTypes;
  VX_RECORD_FIELDS(m_args, m_groupTypes)
};
}  // namespace MultiSwitchProxyCommandData
