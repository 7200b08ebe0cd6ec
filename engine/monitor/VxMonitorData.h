// Monitor items: the self-describing records that pass through the monitor queue to every sink
// unchanged (local output, authoring connection, capture file), so their layout is a wire format.
// The queue stores no sizes: RealSizeof derives each item's exact size from its content.
//
// Common header: byte 0 the type, byte 1 the sub-kind (0 unless the type's writer says
// otherwise), bytes 2 and 3 unused; the type's record from offset 4. Multi-byte fields are in the
// platform's byte order, unaligned beyond the item's own 4-byte alignment in the queue. The
// generic variable-length form holds its payload size (u32) at offset 4 and the payload from 8.
#pragma once

#include "base/VxTypes.h"

namespace VxMonitorData {

// Item types; bit 1 << type of a sink's 64-bit mask watches the type. The numbers are shared
// with the authoring tool and never change; reserved numbers stay taken.
enum MonitorDataType : VxUInt8 {
  MonitorDataTimeStamp = 0,
  MonitorDataObject = 1,
  MonitorDataState = 2,
  MonitorDataParamChanged = 3,
  MonitorDataBank = 4,
  MonitorDataEventTriggered = 5,
  MonitorDataActionDelayed = 6,
  MonitorDataActionTriggered = 7,
  MonitorDataBusNotif = 8,
  MonitorDataSetParam = 9,
  MonitorDataAudioPerf = 10,
  MonitorDataGameObjPosition = 11,
  MonitorDataObjRegistration = 12,
  MonitorDataPath = 13,
  MonitorDataSwitch = 14,
  MonitorDataTimer = 15,
  MonitorDataMemoryPool = 16,
  MonitorDataMemoryPoolName = 17,
  MonitorDataStreaming = 18,
  MonitorDataStreamsRecord = 19,
  MonitorDataDevicesRecord = 20,
  MonitorDataPipeline = 21,
  MonitorDataEnvironment = 22,
  MonitorDataListeners = 23,
  MonitorDataObsOcc = 24,
  MonitorDataMarkers = 25,
  MonitorDataMusicProfiling = 26,
  MonitorDataMessage = 27,
  MonitorDataPrepare = 28,
  MonitorDataSoundBank = 29,
  MonitorDataBankQueueItem = 30,
  MonitorDataMedia = 31,
  MonitorDataEvent = 32,
  MonitorDataGameSync = 33,
  MonitorDataResolveDialogue = 34,
  MonitorDataMusic = 35,
  MonitorDataPlugin = 36,
  MonitorDataExternalSource = 37,
  MonitorDataStreamingDevice = 38,
  MonitorDataMeter = 39,
  MonitorDataSends = 40,
  MonitorDataReserved41 = 41,
  MonitorDataReserved42 = 42,
  MonitorDataMidi = 43,
  MonitorDataApiFunctions = 44,
  MonitorDataReserved45 = 45,
  MonitorDataSoundInfo = 46,
  MonitorDataEndFrame = 47,
  MonitorDataReserved48 = 48,
  MonitorDataIndexable = 49,
  MonitorDataSpatialAudio = 50,
  MonitorDataReserved51 = 51,
  MonitorDataRemoteFileIO = 52,
  MonitorDataReserved53 = 53,
  MonitorDataReserved54 = 54,
  MonitorDataInit = 55,
  MonitorDataParamDelta = 56,
  MonitorDataAudioObjects = 57,
  MonitorDataCommandReturn = 58,
  MonitorDataEndOfItems = 59  // end of the enumeration; never queued
};

// The watch bit of a type.
constexpr VxUInt64 TypeBit(VxUInt32 in_uType) { return 1ULL << (in_uType & 63); }

// Mask bits that select no item type of their own: 53 asks for the full recap (settings, default
// listeners, game-parameter values, overrides, playing events, detailed API records), 48 for the
// logging of game-sync changes by the parameter-delta monitor (with type 56).
constexpr VxUInt32 kFullRecapBit = 53;
constexpr VxUInt32 kLogGameSyncsBit = 48;
// Size given to items whose type has no size rule (reserved types, unknown sub-kinds).
constexpr VxUInt32 kUnknownItemSize = 160;

// The generic variable-length record: payload size, then the payload.
struct VarLenMonitorData {
  VxUInt32 dataSize;
  VxUInt8 abyData[1];  // dataSize bytes
};

// The common header of every item, as sinks receive it (read in place in the queue).
struct MonitorDataItem {
  VxUInt8 eDataType;  // MonitorDataType
  VxUInt8 uSubKind;
  VxUInt8 aUnused[2];
  union {
    VxUInt32 timeStamp;            // type 0: the monitor's thread time in milliseconds
    VarLenMonitorData varLenData;  // the generic variable-length form
  };
};
static_assert(__builtin_offsetof(MonitorDataItem, varLenData) == 4, "item header layout");

constexpr VxUInt32 kItemHeaderSize = 4;
constexpr VxUInt32 kVarLenDataPos = 8;

// Sub-kinds of the error item (type 27) that error posting writes: 2 for messages, 3 for errors.
constexpr VxUInt8 kMessageSubKindMessage = 2;
constexpr VxUInt8 kMessageSubKindError = 3;

// Sub-kinds of the spatial-audio item (type 50) written by the geometry's monitoring.
enum SpatialAudioSubKind : VxUInt8 {
  SpatialAudio_RoomsAndPortals = 1,
  SpatialAudio_Geometry = 2,
  SpatialAudio_GeometryInstance = 3,
  SpatialAudio_PortalToPortal = 5,
  SpatialAudio_PortalObstruction = 6
};

// Sub-kinds of the init item (type 55); those not listed with a size are the fixed 80 bytes.
// Sub-kinds 0 to 5 carry the settings snapshots of comm/VxSettingsSnapshots.h.
constexpr VxUInt32 kInitItemSize = 80;
enum InitSubKind : VxUInt8 {
  Init_MemSettings = 0,
  Init_InitSettings = 1,
  Init_CommSettings = 2,
  Init_DeviceSettings = 3,    // one streaming device: its snapshot from 4
  Init_MusicSettings = 4,     // the music renderer's recap: its snapshot from 4
  Init_SpatialAudioSettings = 5,  // spatial audio's recap: its snapshot from 4
  Init_Timing = 6,            // f32 frequency ratio at 4, sample rate at 8, samples per frame at 12
  Init_EngineState = 8,       // u64 random seed at 4, buffer tick at 12, last playing ID at 16
  Init_PlatformSettings = 7,  // 8 + u32 at 4
  Init_Language = 9,          // 6 + u16 at 4
  Init_DefaultListeners = 10, // 8 + 8 x u32 at 4
  Init_GameSyncValue = 11,    // 28
  Init_PropOverrides = 12,    // 8 + u32 at 4
  Init_RecapBegin = 13,       // 4
  Init_RecapEnd = 14          // 4
};

// Why a notification was posted (types 1, 3, 4, 9, 25, 28, 35, 43). The values belong to the
// subsystems that post them; one numbering is kept across subsystems so that the authoring tool
// reads them alike. Values not listed here are passed through from voices, fades and music.
enum NotificationReason : VxUInt32 {
  NotificationReason_None = 0,
  NotificationReason_StoppedAndContinue = 2,  // never passed to a voice's own notification
  NotificationReason_Paused = 3,
  NotificationReason_Resumed = 4,
  NotificationReason_PauseAborted = 5,        // a paused entry leaves to end or to be aborted
  NotificationReason_EndReachedAndContinue = 7,
  NotificationReason_Delay_Started = 11,
  NotificationReason_Delay_Ended = 12,
  NotificationReason_Delay_Aborted = 13,
  NotificationReason_PlayingIDRemoved = 26,
  NotificationReason_MarkerReached = 27,
  NotificationReason_Seek = 28,
  NotificationReason_SeekPercent = 29,
  NotificationReason_Play = 30,
  NotificationReason_ContinueAborted = 31,    // also: delay aborted, continuation not reporting delays
  NotificationReason_BusCreated = 44,
  NotificationReason_Muted = 100,
  NotificationReason_Unmuted = 101
};

// Kinds of a bus notification (type 8).
enum BusNotification : VxUInt32 {
  BusNotif_DuckingBegins = 1,
  BusNotif_DuckingEnds = 2,
  BusNotif_FxBypass = 3,     // one effect slot: flag = bypassed, index = slot
  BusNotif_AllFxBypass = 4,  // flag = bypassed
  BusNotif_Mute = 5,
  BusNotif_Unmute = 6
};

// Events of a 3D automation path (type 13).
enum VxPathEvent : VxUInt32 { PathEvent_None = 0, PathEvent_Start = 1 };

// Contexts of plug-in data (type 36).
enum PluginContextKind : VxUInt32 {
  PluginContext_Voice = 0,   // an effect or a source on a voice
  PluginContext_Bus = 1,     // an effect on a bus
  PluginContext_Output = 2   // an output device or its effect
};

// Fixed sizes of the notification items (the counted ones add their variable part).
constexpr VxUInt32 kObjectNotifSize = 124;        // type 1
constexpr VxUInt32 kEventTriggeredSize = 40;      // type 5
constexpr VxUInt32 kActionDelayedSize = 44;       // type 6
constexpr VxUInt32 kActionTriggeredSize = 40;     // type 7
constexpr VxUInt32 kEndFrameSize = 20;            // type 47
constexpr VxUInt32 kLoadedBankSize = 52;          // type 29
constexpr VxUInt32 kMediaItemHeadSize = 12;       // type 31, before its copies
constexpr VxUInt32 kMediaCopyRecordSize = 12;     // type 31, one per copy of the media
constexpr VxUInt32 kCustomParamRecordSize = 20;   // the custom parameter inside those items
constexpr VxUInt32 kHistArrayRecordSize = 68;     // the container history inside type 1 and 25

// Where a meter reads its signal (the lower engine defines the values).
typedef VxUInt8 MeterSource;

// One requested meter: which bus, from where, which meter data (a mask).
struct MeterWatch {
  VxUInt32 busID;
  MeterSource meterSource;
  VxUInt8 meterDataTypes;
};

// Flags of a game-object registration record: bits 0 to 4 in argument order.
inline VxUInt8 MakeObjRegFlags(bool in_bRegistered, bool in_bSoloExplicit, bool in_bSoloImplicit, bool in_bMute,
                               bool in_bNamePresent) {
  return (VxUInt8)((in_bRegistered ? 1 : 0) | (in_bSoloExplicit ? 2 : 0) | (in_bSoloImplicit ? 4 : 0) |
                   (in_bMute ? 8 : 0) | (in_bNamePresent ? 16 : 0));
}

// The exact size in bytes of an item from its content: fixed sizes as they are, counted sizes
// from the count or length at their offset (read unaligned, native order), in unsigned 32-bit
// arithmetic. Reserved types without a rule, types of 59 or more and unknown music sub-kinds
// assert and are sized kUnknownItemSize. Reads at most the first 114 bytes of the item (the
// largest offset of a count). No allocation, no lock.
VxUInt32 RealSizeof(const MonitorDataItem& in_item);
// The bank record (type 4) from offset 4: its u16 at offset 16, plus 22.
VxUInt32 RealSizeofBankData(const VxUInt8* in_pRecord);
// The init record (type 55) from offset 4, by sub-kind.
VxUInt32 RealSizeofInitData(const VxUInt8* in_pRecord, VxUInt8 in_uSubKind);

}  // namespace VxMonitorData
