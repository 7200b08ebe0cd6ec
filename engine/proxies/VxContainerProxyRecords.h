// The records of the live edits of containers (random/sequence, switch, blend) and of blend
// layers: the object-proxy header, then the fields in wire order.
#pragma once

#include "proxies/VxParameterableProxyRecords.h"

namespace RanSeqContainerProxyCommandData {
using namespace ObjectProxyCommandData;
using ProxyCommandData::Array;
// These values are read from the wire, so renumbering one breaks every sender that still uses the
// old number. The methods without a record below (69, 71, 72 and 73) carry a single bool and use
// the shared BoolValue.
enum Method : VxUInt16 {
  MethodMode = 68,
  MethodIsGlobal = 69,
  MethodSetPlaylist = 70,
  MethodResetPlayListAtEachPlay = 71,
  MethodRestartBackward = 72,
  MethodContinuous = 73,
  MethodForceNextToPlay = 74,
  MethodNextToPlay = 75,
  MethodRandomMode = 76,
  MethodAvoidRepeatingCount = 77,
  MethodSetItemWeight = 78,
  MethodLoop = 79,
  MethodTransitionMode = 80,
  MethodTransitionTime = 81,
};
typedef CommandData1<MethodMode, VxUInt32> Mode;
// Kept as bytes because the count is inside the data: two children make 2 + 2 × 8 = 18 bytes. The
// proxy checks that size before the container sees the section.
typedef CommandData1<MethodSetPlaylist, Array<VxUInt8>> SetPlaylist;  // u16 count, count × (u32 child, u32 weight)
// The game object's u64 ID is the second field here but the first in NextToPlay; the proxy looks
// up the registered object from it.
typedef CommandData3<MethodForceNextToPlay, VxInt16, VxUInt64, VxUInt32> ForceNextToPlay;
typedef CommandData1<MethodNextToPlay, VxUInt64> NextToPlay;
typedef CommandData1<MethodRandomMode, VxUInt32> RandomMode;
typedef CommandData1<MethodAvoidRepeatingCount, VxUInt16> AvoidRepeatingCount;
typedef CommandData2<MethodSetItemWeight, VxUInt32, VxUInt32> SetItemWeight;
struct Loop : ProxyCommandData::NamedRecord<CommandData, MethodLoop, Loop> {
  bool m_bEnabled = false;
  bool m_bInfinite = false;
  VxInt16 m_count = 0, m_min = 0, m_max = 0;
  // This list gives the wire order, so a field added to the struct must be added here too, at the
  // same place as on the sender's side.
  VX_RECORD_FIELDS(m_bEnabled, m_bInfinite, m_count, m_min, m_max)
};
typedef CommandData1<MethodTransitionMode, VxUInt32> TransitionMode;
typedef CommandData3<MethodTransitionTime, VxInt32, VxInt32, VxInt32> TransitionTime;
}  // namespace RanSeqContainerProxyCommandData

namespace SwitchContainerProxyCommandData {
using namespace ObjectProxyCommandData;
// Overlaps the other containers' numbers on purpose of the class-based dispatch: continuous
// validation is 75 here and 69 on a blend container.
enum Method : VxUInt16 {
  MethodSetSwitchGroup = 68,
  MethodSetDefaultSwitch = 69,
  MethodClearSwitches = 70,
  MethodAddSwitch = 71,
  MethodRemoveSwitch = 72,
  MethodAddNodeInSwitch = 73,
  MethodRemoveNodeFromSwitch = 74,
  MethodSetContinuousValidation = 75,
  MethodSetContinuePlayback = 76,
  MethodSetFadeInTime = 77,
  MethodSetFadeOutTime = 78,
  MethodSetOnSwitchMode = 79,
  MethodSetIsFirstOnly = 80,
};
typedef CommandData2<MethodSetSwitchGroup, VxUInt32, VxUInt32> SetSwitchGroup;  // group type, group ID
typedef CommandData1<MethodSetDefaultSwitch, VxUInt32> SetDefaultSwitch;
typedef CommandData0<MethodClearSwitches> ClearSwitches;
typedef CommandData1<MethodAddSwitch, VxUInt32> AddSwitch;
typedef CommandData1<MethodRemoveSwitch, VxUInt32> RemoveSwitch;
typedef CommandData2<MethodAddNodeInSwitch, VxUInt32, VxUInt32> AddNodeInSwitch;
typedef CommandData2<MethodRemoveNodeFromSwitch, VxUInt32, VxUInt32> RemoveNodeFromSwitch;
// This record and the four after it put a u32 in front of the setting itself, and the proxy passes
// both on in that order.
typedef CommandData2<MethodSetContinuePlayback, VxUInt32, bool> SetContinuePlayback;
typedef CommandData2<MethodSetFadeInTime, VxUInt32, VxInt32> SetFadeInTime;
typedef CommandData2<MethodSetFadeOutTime, VxUInt32, VxInt32> SetFadeOutTime;
typedef CommandData2<MethodSetOnSwitchMode, VxUInt32, VxUInt32> SetOnSwitchMode;
typedef CommandData2<MethodSetIsFirstOnly, VxUInt32, bool> SetIsFirstOnly;
}  // namespace SwitchContainerProxyCommandData

namespace LayerContainerProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 {
  MethodSetLayers = 68,
  MethodSetContinuousValidation = 69,
};
// The elements are layer IDs, which the proxy reinterprets as VxUniqueID without copying, so the
// element type must keep that width.
typedef CommandData1<MethodSetLayers, ProxyCommandData::Array<VxUInt32>> SetLayers;
}  // namespace LayerContainerProxyCommandData

namespace LayerProxyCommandData {
using namespace ObjectProxyCommandData;
using ProxyCommandData::Array;
// Method 14 can differ from its meaning on nodes because the layer proxy never hands a method on
// to the node proxy.
enum Method : VxUInt16 {
  MethodAddRtpcCurve = 3,
  MethodRemoveRtpcCurve = 4,
  MethodUpdateRtpcCurves = 5,
  MethodSetChildAssoc = 14,
  MethodUnsetChildAssoc = 15,
  MethodSetCrossfadingRTPC = 16,
};
// The curve has a variable length and follows the fixed-size child ID.
struct SetChildAssoc : ProxyCommandData::NamedRecord<CommandData, MethodSetChildAssoc, SetChildAssoc> {
  VxUInt32 m_childID = 0;
  Array<VxRTPCGraphPoint> m_curve;
  VX_RECORD_FIELDS(m_childID, m_curve)
};
typedef CommandData1<MethodUnsetChildAssoc, VxUInt32> UnsetChildAssoc;
typedef CommandData2<MethodSetCrossfadingRTPC, VxUInt32, VxUInt32> SetCrossfadingRTPC;  // game-sync ID, type
}  // namespace LayerProxyCommandData
