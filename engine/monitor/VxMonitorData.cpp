// Item sizes from their content.
#include "monitor/VxMonitorData.h"

#include <cstring>

#include "base/VxAssert.h"

namespace VxMonitorData {

namespace {

inline VxUInt32 U32At(const VxUInt8* in_pItem, VxUInt32 in_uOffset) {
  VxUInt32 u = 0;
  std::memcpy(&u, in_pItem + in_uOffset, 4);
  return u;
}
inline VxUInt32 U16At(const VxUInt8* in_pItem, VxUInt32 in_uOffset) {
  VxUInt16 u = 0;
  std::memcpy(&u, in_pItem + in_uOffset, 2);
  return u;
}

VxUInt32 NoSizeRule() {
  VX_ASSERT_MSG("Need accurate size for MonitorDataItem member");
  return kUnknownItemSize;
}

}  // namespace

VxUInt32 RealSizeofBankData(const VxUInt8* in_pRecord) { return 22u + U16At(in_pRecord, 16); }

VxUInt32 RealSizeofInitData(const VxUInt8* in_pRecord, VxUInt8 in_uSubKind) {
  // in_pRecord is the item's offset 4, so "u32 at 4" of the item is the record's first field.
  switch (in_uSubKind) {
    case Init_PlatformSettings: return 8u + U32At(in_pRecord, 0);
    case Init_Language: return 6u + U16At(in_pRecord, 0);
    case Init_DefaultListeners: return 8u + 8u * U32At(in_pRecord, 0);
    case Init_GameSyncValue: return 28;
    case Init_PropOverrides: return 8u + U32At(in_pRecord, 0);
    case Init_RecapBegin:
    case Init_RecapEnd: return 4;
    default: return 80;
  }
}

VxUInt32 RealSizeof(const MonitorDataItem& in_item) {
  const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_item);
  const VxUInt8 uSubKind = p[1];
  switch (p[0]) {
    case MonitorDataTimeStamp: return 8;
    case MonitorDataObject: return 124;
    case MonitorDataState: return 16;
    case MonitorDataParamChanged: return 24;
    case MonitorDataBank: return RealSizeofBankData(p + 4);
    case MonitorDataEventTriggered: return 40;
    case MonitorDataActionDelayed: return 44;
    case MonitorDataActionTriggered: return 40;
    case MonitorDataBusNotif: return 16;
    case MonitorDataSetParam: return 36;
    case MonitorDataAudioPerf: return 100;
    case MonitorDataGameObjPosition: return 8u + 72u * U32At(p, 4);
    case MonitorDataObjRegistration: return 16u + U16At(p, 14);
    case MonitorDataPath: return 20;
    case MonitorDataSwitch: return 20;
    case MonitorDataTimer: return 8u + U32At(p, 4);
    case MonitorDataMemoryPool: return 64u + 24u * U32At(p, 4);
    case MonitorDataMemoryPoolName: return 10u + 2u * U16At(p, 8);
    case MonitorDataStreaming: return 12u + 48u * U32At(p, 8);
    case MonitorDataStreamsRecord: return 8u + 152u * U32At(p, 4);
    case MonitorDataDevicesRecord: return 48;
    case MonitorDataPipeline: return 8u + U32At(p, 4);
    case MonitorDataEnvironment: return 12u + 12u * U32At(p, 4) + 20u * U32At(p, 8);
    case MonitorDataListeners: return 4u + U32At(p, 4);
    case MonitorDataObsOcc: return 8u + 44u * U32At(p, 4);
    case MonitorDataMarkers: return 114u + U16At(p, 112);
    case MonitorDataMusicProfiling: return 8u + 36u * U32At(p, 4);
    case MonitorDataMessage:
      if (uSubKind == kMessageSubKindMessage || uSubKind == kMessageSubKindError) return 8u + U32At(p, 4);
      if (uSubKind == 6 || uSubKind == 7) return 34u + 2u * U16At(p, 32);
      return 36;
    case MonitorDataPrepare: return 24;
    case MonitorDataSoundBank: return 52;
    case MonitorDataBankQueueItem: return 8u + U32At(p, 4);
    case MonitorDataMedia: return 12u + 12u * U32At(p, 8);
    case MonitorDataEvent: return 12;
    case MonitorDataGameSync: return 20;
    case MonitorDataResolveDialogue: return 36u + 4u * U32At(p, 12);
    case MonitorDataMusic:
      if (uSubKind == 0) return 56;
      if (uSubKind == 1) return 32;
      VX_ASSERT_MSG("Unknown MonitorDataMusic member");
      return kUnknownItemSize;
    case MonitorDataPlugin: return 36u + U32At(p, 32);
    case MonitorDataExternalSource: return 22u + 2u * U16At(p, 20);
    case MonitorDataStreamingDevice: return 12u + 68u * U32At(p, 8);
    case MonitorDataMeter: return 8u + U32At(p, 4);
    case MonitorDataSends: return 8u + 36u * U32At(p, 4);
    case MonitorDataReserved42: return 10u + U16At(p, 6);
    case MonitorDataMidi: return 32;
    case MonitorDataApiFunctions: return 8u + U32At(p, 4);
    case MonitorDataSoundInfo: return 8u + 20u * U32At(p, 4);
    case MonitorDataEndFrame: return 20;
    case MonitorDataIndexable: return 12u + 4u * U32At(p, 8);
    case MonitorDataSpatialAudio: return 8u + U32At(p, 4);
    case MonitorDataRemoteFileIO: return uSubKind == 0 ? 28u + U16At(p, 26) : 32u;
    case MonitorDataReserved54: return 8;
    case MonitorDataInit: return RealSizeofInitData(p + 4, uSubKind);
    case MonitorDataParamDelta:
    case MonitorDataAudioObjects:
    case MonitorDataCommandReturn: return 8u + U32At(p, 4);
    case MonitorDataEndOfItems: return 1;
    case MonitorDataReserved41:
    case MonitorDataReserved45:
    case MonitorDataReserved48:
    case MonitorDataReserved51:
    case MonitorDataReserved53:
    default: return NoSizeRule();
  }
}

}  // namespace VxMonitorData
