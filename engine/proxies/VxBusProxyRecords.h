// The records of the live edits only busses take (methods 48 to 63): the object-proxy header,
// then the fields in wire order.
#pragma once

#include "base/VxChannelConfig.h"
#include "proxies/VxParameterableProxyRecords.h"

namespace BusProxyCommandData {
using namespace ObjectProxyCommandData;

enum Method : VxUInt16 {
  MethodMaxNumInstIgnoreParent = 48,
  MethodSetMaxNumInstances = 49,
  MethodSetMaxReachedBehavior = 50,
  MethodSetOverLimitBehavior = 51,
  MethodSetRecoveryTime = 52,
  MethodSetMaxDuckVolume = 53,
  MethodAddDuck = 54,
  MethodRemoveDuck = 55,
  MethodRemoveAllDuck = 56,
  MethodSetAsBackgroundMusicBus = 57,
  MethodUnsetAsBackgroundMusicBus = 58,
  MethodChannelConfig = 59,
  MethodSetHdrBus = 60,
  MethodSetHdrReleaseMode = 61,
  MethodSetHdrCompressorDirty = 62,
  MethodIgnored = 63,  // two u32 that no bus uses
};

typedef CommandData1<MethodSetMaxNumInstances, VxUInt16> SetMaxNumInstances;
typedef CommandData1<MethodSetRecoveryTime, VxInt32> SetRecoveryTime;  // milliseconds
typedef CommandData1<MethodSetMaxDuckVolume, VxReal32> SetMaxDuckVolume;
// Ducked bus, duck volume, duck and unduck fade times (ms), curve, target property.
struct AddDuck : ProxyCommandData::NamedRecord<CommandData, MethodAddDuck, AddDuck> {
  VxUInt32 m_busID = 0;
  VxReal32 m_fDuckVolume = 0.0f;
  VxInt32 m_iFadeOutMs = 0;
  VxInt32 m_iFadeInMs = 0;
  VxUInt32 m_eCurve = 0;
  VxUInt32 m_eProp = 0;
  VX_RECORD_FIELDS(m_busID, m_fDuckVolume, m_iFadeOutMs, m_iFadeInMs, m_eCurve, m_eProp)
};
typedef CommandData1<MethodRemoveDuck, VxUInt32> RemoveDuck;
typedef CommandData0<MethodRemoveAllDuck> RemoveAllDuck;
typedef CommandData0<MethodSetAsBackgroundMusicBus> SetAsBackgroundMusicBus;
typedef CommandData0<MethodUnsetAsBackgroundMusicBus> UnsetAsBackgroundMusicBus;
typedef CommandData1<MethodChannelConfig, VxChannelConfig> ChannelConfig;
typedef CommandData0<MethodSetHdrCompressorDirty> SetHdrCompressorDirty;
typedef CommandData2<MethodIgnored, VxUInt32, VxUInt32> Ignored;

}  // namespace BusProxyCommandData
