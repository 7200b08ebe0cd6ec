// VxQueuedMsg: one record of the command queue: a 16-bit size and a 16-bit type, then the type's
// payload. Payload records use 4-byte alignment (64-bit fields at multiples of 4), so their
// layouts are fixed byte formats; the Sizeof_ functions give each type's record size.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "base/VxCommonTypes.h"
#include "base/VxOutputSettings.h"
#include "base/VxTypes.h"

enum VxQueuedMsgType : VxUInt16 {
  QueuedMsgType_EndOfList = 0,
  QueuedMsgType_Event = 1,
  QueuedMsgType_Rtpc = 2,
  QueuedMsgType_RtpcWithTransition = 3,
  QueuedMsgType_ResetRTPC = 4,
  QueuedMsgType_ResetRTPCValue = 5,
  QueuedMsgType_ResetRTPCValueWithTransition = 6,
  QueuedMsgType_State = 7,
  QueuedMsgType_Switch = 8,
  QueuedMsgType_ResetSwitches = 9,
  QueuedMsgType_Trigger = 10,
  QueuedMsgType_RegisterGameObj = 11,
  QueuedMsgType_UnregisterGameObj = 12,
  QueuedMsgType_GameObjPosition = 13,
  QueuedMsgType_GameObjActiveListeners = 14,
  QueuedMsgType_GameObjActiveControllers = 15,
  QueuedMsgType_DefaultActiveListeners = 16,
  QueuedMsgType_ResetListeners = 17,
  QueuedMsgType_ListenerSpatialization = 18,
  QueuedMsgType_GameObjEnvValues = 19,
  QueuedMsgType_GameObjDryLevel = 20,
  QueuedMsgType_GameObjObstruction = 21,
  QueuedMsgType_GameObjMultipleObstruction = 22,
  QueuedMsgType_SetOutputVolume = 23,
  QueuedMsgType_OpenDynamicSequence = 24,
  QueuedMsgType_DynamicSequenceCmd = 25,
  QueuedMsgType_KillBank = 26,
  QueuedMsgType_KillMedia = 27,
  QueuedMsgType_StopAll = 28,
  QueuedMsgType_AddOutput = 29,
  QueuedMsgType_RemoveOutput = 30,
  QueuedMsgType_ReplaceOutput = 31,
  QueuedMsgType_SetBusDevice = 32,
  QueuedMsgType_StopPlayingID = 33,
  QueuedMsgType_EventAction = 34,
  QueuedMsgType_EventPostMIDI = 35,
  QueuedMsgType_EventStopMIDI = 36,
  QueuedMsgType_LockUnlockStreamCache = 37,
  QueuedMsgType_GameObjScalingFactor = 38,
  QueuedMsgType_GameObjMultiplePosition = 39,
  QueuedMsgType_Seek = 40,
  QueuedMsgType_PlaySourcePlugin = 41,
  QueuedMsgType_StartStopCapture = 42,
  QueuedMsgType_AddOutputCaptureMarker = 43,
  QueuedMsgType_SetEffect = 44,
  QueuedMsgType_SetDeviceEffect = 45,
  QueuedMsgType_SetMixer = 46,
  QueuedMsgType_SetBusConfig = 47,
  QueuedMsgType_SetPanningRule = 48,
  QueuedMsgType_SetSpeakerAngles = 49,
  QueuedMsgType_SetProcessMode = 50,
  QueuedMsgType_SendMainOutputToDevice = 51,
  QueuedMsgType_SetRandomSeed = 52,
  QueuedMsgType_MuteBackgroundMusic = 53,
  QueuedMsgType_PluginCustomGameData = 54,
  QueuedMsgType_Suspend = 55,
  QueuedMsgType_InitSinkPlugin = 56,
  QueuedMsgType_ApiExtension = 57,
  QueuedMsgType_PlayingIDAction = 58,
  QueuedMsgType_DynamicSequenceSeek = 59,
  QueuedMsgType_OfflineRendering = 60,
  QueuedMsgType_GameObjectPropValues = 61,
  QueuedMsgType_SetDistanceProbe = 62,
  QueuedMsgType_QueueWrapAround = 63,
  QueuedMsgType_Invalid = 64
};

// A pointer inside a payload: always 64 bits wide. Storing one hands a reference or an
// allocation to the record's reader.
template <class T>
struct VxQueueMsgPtr {
  VxUInt32 uWords[2];  // 4-byte aligned like every payload field
  VxQueueMsgPtr& operator=(T* in_p) {
    const VxUInt64 u = (VxUInt64)(VxUIntPtr)in_p;
    memcpy(uWords, &u, sizeof(u));
    return *this;
  }
  T* Get() const {
    VxUInt64 u;
    memcpy(&u, uWords, sizeof(u));
    return (T*)(VxUIntPtr)u;
  }
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }
  bool IsNull() const { return Get() == nullptr; }
};
static_assert(alignof(VxQueueMsgPtr<int>) == 4, "payload pointers need only 4-byte alignment");

class CVxIndexable;
class CVxUsageSlot;

// Payload fields sit at 4-byte offsets: 64-bit fields and transforms are copied in and out
// through these, never read or written through a reference or a typed pointer.
template <class T>
inline T VxLoadField(const void* in_pField) {
  T v;
  memcpy(&v, in_pField, sizeof(T));
  return v;
}
template <class T>
inline void VxStoreField(void* out_pField, const T& in_value) {
  memcpy(out_pField, &in_value, sizeof(T));
}
#define VX_LOAD_FIELD(_field) VxLoadField<typename std::remove_cv<decltype(_field)>::type>((const void*)&(_field))
#define VX_STORE_FIELD(_field, _value) \
  VxStoreField<typename std::remove_cv<decltype(_field)>::type>((void*)&(_field), (_value))

#pragma pack(push, 4)

struct VxQueuedMsg_EventBase {
  VxGameObjectID gameObjID;
  VxPlayingID playingID;
  VxPlayingID targetPlayingID;
  VxQueueMsgPtr<void> pExternalSrcs;
  VxUInt64 customParam;
  VxUInt32 reserved;
};
struct VxQueuedMsg_Event : VxQueuedMsg_EventBase {
  VxQueueMsgPtr<CVxIndexable> pEvent;  // the event, one reference
  VxUniqueID eventID;
};
// Source plug-in (type 41): the event base (no external sources, custom parameter 0), then the
// plug-in's IDs and the action, 0 play or 1 stop.
struct VxQueuedMsg_PlaySourcePlugin : VxQueuedMsg_EventBase {
  VxUInt32 pluginID;
  VxUInt32 companyID;
  VxUInt32 eAction;
};
struct VxQueuedMsg_Rtpc {
  VxGameObjectID gameObjID;
  VxUniqueID ParamID;
  VxReal32 Value;
  VxPlayingID PlayingID;
};
struct VxQueuedMsg_RtpcWithTransition : VxQueuedMsg_Rtpc {
  VxInt32 transitionTime;
  VxUInt32 eFadeCurve;
  VxUInt8 bBypassInternalValueInterpolation;
};
struct VxQueuedMsg_ResetRTPC {
  VxGameObjectID gameObjID;
  VxPlayingID PlayingID;
};
struct VxQueuedMsg_ResetRTPCValue {
  VxGameObjectID gameObjID;
  VxUniqueID ParamID;
  VxPlayingID PlayingID;
};
struct VxQueuedMsg_ResetRTPCValueWithTransition : VxQueuedMsg_ResetRTPCValue {
  VxInt32 transitionTime;
  VxUInt32 eFadeCurve;
  VxUInt8 bBypassInternalValueInterpolation;
};
struct VxQueuedMsg_State {
  VxUInt32 StateGroupID;
  VxUInt32 StateID;
  VxUInt16 bSkipTransition;
  VxUInt16 bSkipExtension;
};
struct VxQueuedMsg_Switch {
  VxGameObjectID gameObjID;
  VxUInt32 SwitchGroupID;
  VxUInt32 SwitchStateID;
};
struct VxQueuedMsg_GameObj {  // ResetSwitches, UnregisterGameObj, StopAll, ResetListeners
  VxGameObjectID gameObjID;
};
struct VxQueuedMsg_Trigger {
  VxGameObjectID gameObjID;
  VxUniqueID TriggerID;
};
struct VxQueuedMsg_RegisterGameObj {
  VxGameObjectID gameObjID;
  char szName[4];  // zero-terminated, extends past the record head
};
struct VxQueuedMsg_GameObjPosition {
  VxGameObjectID gameObjID;
  VxWorldTransform Position;
  VxUInt8 flags;
};
struct VxQueuedMsg_GameObjMultiplePosition {
  VxGameObjectID gameObjID;
  VxUInt32 uNumPositions;
  VxUInt8 flags;
  VxUInt8 eMultiPositionType;
  // followed by uNumPositions × (VxWorldTransform, u32 channel mask, 4 bytes of padding)
};
struct VxQueuedMsg_GameObjScalingFactor {
  VxGameObjectID gameObjID;
  VxReal32 fValue;
};
struct VxQueuedMsg_SetDistanceProbe {
  VxGameObjectID listenerID;
  VxGameObjectID distanceProbeID;
};
struct VxQueuedMsg_StopPlayingID {
  VxPlayingID playingID;
  VxInt32 uTransitionDuration;
  VxUInt32 eFadeCurve;
};
struct VxQueuedMsg_PlayingIDAction {
  VxUInt32 eActionToExecute;
  VxPlayingID playingID;
  VxInt32 uTransitionDuration;
  VxUInt32 eFadeCurve;
};
struct VxQueuedMsg_KillBank {
  VxQueueMsgPtr<CVxUsageSlot> pUsageSlot;
};
struct VxQueuedMsg_KillMedia {
  VxQueueMsgPtr<VxUInt8> pMedia;
};
struct VxQueuedMsg_SetRandomSeed {
  VxUInt32 uSeed;
};
struct VxQueuedMsg_MuteBackgroundMusic {
  VxUInt16 bMute;
};
struct VxQueuedMsg_Suspend {
  VxUInt32 uDelay;
  VxUInt16 bSuspend;
  VxUInt16 bRender;
};
struct VxQueuedMsg_InitSinkPlugin {
  VxUInt8 settings[16];  // VxOutputSettings of the main device, byte for byte
};
struct VxQueuedMsg_ApiExtension {
  VxUInt32 uKey;
  // followed by the handler's own payload
};
// Plug-in custom game data (type 54): bus, game object, the plug-in's type, company and ID, then
// the data (owned by the record until the store takes it) and its size.
struct VxQueuedMsg_PluginCustomGameData {
  VxUniqueID busID;
  VxGameObjectID gameObjID;
  VxUInt8 eType;
  VxUInt32 companyID;
  VxUInt32 pluginID;
  VxQueueMsgPtr<void> pData;
  VxUInt32 uSize;
};
struct VxQueuedMsg_OfflineRendering {
  VxUInt16 eType;  // 0 frame time, 1 enable
  VxUInt16 bEnabled;
  VxReal32 fFrameTimeInSeconds;
};

// ---- Listeners, sends and obstruction ----
// Active listeners of a game object (type 14): the operation (0 set, 1 add, 2 remove) and the
// listener IDs that follow the head (at record offset 20).
struct VxQueuedMsg_GameObjActiveListeners {
  VxGameObjectID gameObjID;
  VxUInt32 eOperation;
  VxUInt32 uCount;
  // followed by uCount × VxGameObjectID
};
// Default listeners (type 16): the operation, then the listener IDs (at record offset 12).
struct VxQueuedMsg_DefaultActiveListeners {
  VxUInt32 eOperation;
  VxUInt32 uCount;
  // followed by uCount × VxGameObjectID
};
// Listener spatialization (type 18): the speaker-volume offsets (dB, one per channel of the
// serialised configuration) are owned by the record; the reader frees them (category 0).
struct VxQueuedMsg_ListenerSpatialization {
  VxGameObjectID gameObjID;
  VxQueueMsgPtr<VxReal32> pVolumeOffsets;
  VxUInt32 uChannelConfig;
  VxUInt16 bSpatialized;
  VxUInt16 bSetVolumes;
};
// One game-defined aux send (type 19 items): toward one listener (all ones: every listener).
struct VxAuxSendValue {
  VxGameObjectID listenerID;
  VxUniqueID auxBusID;
  VxReal32 fControlValue;
};
struct VxQueuedMsg_GameObjEnvValues {
  VxGameObjectID gameObjID;
  VxUInt32 uNumValues;
  // followed by uNumValues × VxAuxSendValue (at record offset 16)
};
struct VxQueuedMsg_GameObjDryLevel {
  VxGameObjectID emitterID;
  VxGameObjectID listenerID;
  VxReal32 fValue;
};
struct VxQueuedMsg_GameObjObstruction {
  VxGameObjectID emitterID;
  VxGameObjectID listenerID;
  VxReal32 fObstructionLevel;
  VxReal32 fOcclusionLevel;
};
// One (occlusion, obstruction) pair per emitter position (type 22 items).
struct VxObstructionOcclusionValues {
  VxReal32 occlusion;
  VxReal32 obstruction;
};
struct VxQueuedMsg_GameObjMultipleObstruction {
  VxGameObjectID emitterID;
  VxGameObjectID listenerID;
  VxUInt32 uNumObstructionOcclusion;
  // followed by uNumObstructionOcclusion × VxObstructionOcclusionValues (at record offset 24)
};

// ---- Dynamic sequences ----
class CVxDynamicSequence;
struct VxQueuedMsg_OpenDynamicSequence : VxQueuedMsg_EventBase {
  VxQueueMsgPtr<CVxDynamicSequence> pDynamicSequence;  // the sequence keeps its own reference
};
enum VxDynamicSequenceCommand : VxUInt32 {
  VxDynamicSequenceCommand_Play = 0,
  VxDynamicSequenceCommand_Pause = 1,
  VxDynamicSequenceCommand_Resume = 2,
  VxDynamicSequenceCommand_Close = 3,
  VxDynamicSequenceCommand_Stop = 4,
  VxDynamicSequenceCommand_Break = 5,
  VxDynamicSequenceCommand_ResumeWaiting = 6
};
struct VxQueuedMsg_DynamicSequenceCmd {
  VxQueueMsgPtr<CVxDynamicSequence> pDynamicSequence;  // one reference
  VxUInt32 eCommand;
  VxInt32 uTransitionDuration;
  VxUInt32 eFadeCurve;
};
// A seek position: milliseconds, or a fraction of the duration when is-percent is set.
union VxSeekPosition {
  VxInt32 iPosition;
  VxReal32 fPercent;
};
struct VxQueuedMsg_DynamicSequenceSeek {
  VxQueueMsgPtr<CVxDynamicSequence> pDynamicSequence;  // one reference
  VxSeekPosition position;
  VxUInt8 bIsSeekRelativeToDuration;
  VxUInt8 bSnapToMarker;
};

// ---- Actions on posted events ----
// The event target head: the game object, the event (one reference; may be null for a MIDI
// stop of every event) and its ID.
struct VxQueuedMsg_EventTarget {
  VxGameObjectID gameObjID;
  VxQueueMsgPtr<CVxIndexable> pEvent;
  VxUniqueID eventID;
};
struct VxQueuedMsg_EventAction : VxQueuedMsg_EventTarget {
  VxUInt32 eActionToExecute;  // VxActionOnEventType
  VxInt32 uTransitionDuration;
  VxUInt32 eFadeCurve;
  VxPlayingID playingID;
};
struct VxQueuedMsg_EventPostMIDI : VxQueuedMsg_EventTarget {
  VxPlayingID playingID;
  VxUInt16 bAbsoluteOffsets;
  VxUInt16 uNumPosts;
  // followed by uNumPosts × 20-byte MIDI posts (at record offset 32)
};
struct VxQueuedMsg_EventStopMIDI : VxQueuedMsg_EventTarget {
  VxPlayingID playingID;
};
struct VxQueuedMsg_LockUnlockStreamCache : VxQueuedMsg_EventTarget {
  VxInt8 uActivePriority;
  VxInt8 uInactivePriority;
  VxUInt16 bPin;
};
struct VxQueuedMsg_Seek : VxQueuedMsg_EventTarget {
  VxSeekPosition position;
  VxPlayingID playingID;
  VxUInt16 bIsSeekRelativeToDuration;
  VxUInt16 bSnapToMarker;
};

// ---- Outputs, devices, effects, capture ----
struct VxQueuedMsg_SetOutputVolume {
  VxOutputDeviceID idDevice;
  VxReal32 fVolume;
};
// Add output (type 29): the device's settings byte for byte, then its listeners (offset 28).
struct VxQueuedMsg_AddOutput {
  VxUInt8 settings[16];
  VxUInt32 eOperation;
  VxUInt32 uNumListeners;
  // followed by uNumListeners × VxGameObjectID
};
struct VxQueuedMsg_RemoveOutput {
  VxOutputDeviceID idDevice;
};
struct VxQueuedMsg_ReplaceOutput {
  VxUInt8 settings[16];
  VxOutputDeviceID idDevice;
};
struct VxQueuedMsg_SetBusDevice {
  VxUniqueID idBus;
  VxUniqueID idDevice;  // audio-device share set
};
// Output capture (type 42): the file name is owned by the record (null: stop).
struct VxQueuedMsg_StartStopCapture {
  VxQueueMsgPtr<char> pszFileName;
};
struct VxQueuedMsg_AddOutputCaptureMarker {
  VxQueueMsgPtr<void> pData;  // owned by the record
  VxUInt32 uSize;
};
struct VxQueuedMsg_SetEffect {
  VxUniqueID audioNodeID;
  VxUInt32 uFXIndex;
  VxUniqueID shareSetID;  // 0: none
  VxUInt32 eNodeType;     // 1 bus, 0 actor-mixer
};
struct VxQueuedMsg_SetDeviceEffect {
  VxOutputDeviceID outputDeviceID;
  VxUInt32 uFXIndex;
  VxUniqueID shareSetID;
};
struct VxQueuedMsg_SetBusConfig {
  VxUniqueID idBus;
  VxUInt32 uChannelConfig;  // serialised VxChannelConfig
};
struct VxQueuedMsg_SetPanningRule {
  VxOutputDeviceID idOutput;
  VxUInt8 panRule;
};
struct VxQueuedMsg_SetSpeakerAngles {
  VxQueueMsgPtr<VxReal32> pfSpeakerAngles;  // owned by the record
  VxUInt32 uNumAngles;
  VxReal32 fHeightAngle;
  VxOutputDeviceID idOutput;
};
// Property values of a node for a game object (type 61, replay): the block is owned by the
// record: uNumProps floats (values), then uNumProps bytes (property IDs).
struct VxQueuedMsg_GameObjectPropValues {
  VxGameObjectID gameObjID;
  VxUniqueID nodeID;
  VxUInt8 bIsBus;
  VxUInt8 uNumProps;
  VxQueueMsgPtr<void> pValues;
};

#pragma pack(pop)

struct VxQueuedMsg {
  VxUInt16 size;
  VxUInt16 type;

  // The payload, at offset 4 of the record (4-byte aligned).
  template <class T>
  T* Payload() {
    return reinterpret_cast<T*>(reinterpret_cast<VxUInt8*>(this) + 4);
  }
  VxUInt8* PayloadBytes() { return reinterpret_cast<VxUInt8*>(this) + 4; }

  static constexpr VxUInt16 Sizeof_EndOfList() { return 4; }
  static constexpr VxUInt16 Sizeof_Event() { return 4 + sizeof(VxQueuedMsg_Event); }
  static constexpr VxUInt16 Sizeof_Rtpc() { return 4 + sizeof(VxQueuedMsg_Rtpc); }
  static constexpr VxUInt16 Sizeof_RtpcWithTransition() { return 4 + sizeof(VxQueuedMsg_RtpcWithTransition); }
  static constexpr VxUInt16 Sizeof_ResetRTPC() { return 4 + sizeof(VxQueuedMsg_ResetRTPC); }
  static constexpr VxUInt16 Sizeof_ResetRTPCValue() { return 4 + sizeof(VxQueuedMsg_ResetRTPCValue); }
  static constexpr VxUInt16 Sizeof_ResetRTPCValueWithTransition() {
    return 4 + sizeof(VxQueuedMsg_ResetRTPCValueWithTransition);
  }
  static constexpr VxUInt16 Sizeof_State() { return 4 + sizeof(VxQueuedMsg_State); }
  static constexpr VxUInt16 Sizeof_Switch() { return 4 + sizeof(VxQueuedMsg_Switch); }
  static constexpr VxUInt16 Sizeof_GameObj() { return 4 + sizeof(VxQueuedMsg_GameObj); }
  static constexpr VxUInt16 Sizeof_Trigger() { return 4 + sizeof(VxQueuedMsg_Trigger); }
  static VxUInt32 Sizeof_RegisterGameObj(const char* in_pszName) {
    return 4 + sizeof(VxQueuedMsg_RegisterGameObj) + (in_pszName ? (VxUInt32)strlen(in_pszName) + 1 : 0);
  }
  static constexpr VxUInt16 Sizeof_GameObjPosition() { return 4 + sizeof(VxQueuedMsg_GameObjPosition); }
  static constexpr VxUInt32 kMultiPositionItemSize = 56;
  static VxUInt32 Sizeof_GameObjMultiplePosition(VxUInt32 in_uCount) {
    return 4 + sizeof(VxQueuedMsg_GameObjMultiplePosition) + kMultiPositionItemSize * in_uCount;
  }
  static constexpr VxUInt16 Sizeof_GameObjScalingFactor() { return 4 + sizeof(VxQueuedMsg_GameObjScalingFactor); }
  static constexpr VxUInt16 Sizeof_SetDistanceProbe() { return 4 + sizeof(VxQueuedMsg_SetDistanceProbe); }
  static constexpr VxUInt16 Sizeof_StopPlayingID() { return 4 + sizeof(VxQueuedMsg_StopPlayingID); }
  static constexpr VxUInt16 Sizeof_PlayingIDAction() { return 4 + sizeof(VxQueuedMsg_PlayingIDAction); }
  static constexpr VxUInt16 Sizeof_KillBank() { return 4 + sizeof(VxQueuedMsg_KillBank); }
  static constexpr VxUInt16 Sizeof_KillMedia() { return 4 + sizeof(VxQueuedMsg_KillMedia); }
  static constexpr VxUInt16 Sizeof_SetRandomSeed() { return 4 + sizeof(VxQueuedMsg_SetRandomSeed); }
  static constexpr VxUInt16 Sizeof_MuteBackgroundMusic() { return 4 + sizeof(VxQueuedMsg_MuteBackgroundMusic); }
  static constexpr VxUInt16 Sizeof_Suspend() { return 4 + sizeof(VxQueuedMsg_Suspend); }
  static constexpr VxUInt16 Sizeof_InitSinkPlugin() { return 4 + sizeof(VxQueuedMsg_InitSinkPlugin); }
  static VxUInt32 Sizeof_ApiExtension(VxUInt32 in_uPayload) { return 4 + sizeof(VxQueuedMsg_ApiExtension) + in_uPayload; }
  static constexpr VxUInt16 Sizeof_OfflineRendering() { return 4 + sizeof(VxQueuedMsg_OfflineRendering); }
  static constexpr VxUInt16 Sizeof_PlaySourcePlugin() { return 4 + sizeof(VxQueuedMsg_PlaySourcePlugin); }
  static constexpr VxUInt16 Sizeof_PluginCustomGameData() { return 4 + sizeof(VxQueuedMsg_PluginCustomGameData); }
  // Listeners, sends, obstruction (variable sizes as the record table gives them).
  static constexpr VxUInt32 Sizeof_GameObjActiveListeners(VxUInt32 in_uCount) { return 28 + 8 * in_uCount; }
  static constexpr VxUInt32 Sizeof_DefaultActiveListeners(VxUInt32 in_uCount) { return 20 + 8 * in_uCount; }
  static constexpr VxUInt16 Sizeof_ListenerSpatialization() { return 4 + sizeof(VxQueuedMsg_ListenerSpatialization); }
  static constexpr VxUInt32 Sizeof_GameObjEnvValues(VxUInt32 in_uCount) {
    return 4 + sizeof(VxQueuedMsg_GameObjEnvValues) + sizeof(VxAuxSendValue) * in_uCount;
  }
  static constexpr VxUInt16 Sizeof_GameObjDryLevel() { return 4 + sizeof(VxQueuedMsg_GameObjDryLevel); }
  static constexpr VxUInt16 Sizeof_GameObjObstruction() { return 4 + sizeof(VxQueuedMsg_GameObjObstruction); }
  static constexpr VxUInt32 Sizeof_GameObjMultipleObstruction(VxUInt32 in_uCount) {
    return 4 + sizeof(VxQueuedMsg_GameObjMultipleObstruction) + sizeof(VxObstructionOcclusionValues) * in_uCount;
  }
  static constexpr VxUInt16 Sizeof_OpenDynamicSequence() { return 4 + sizeof(VxQueuedMsg_OpenDynamicSequence); }
  static constexpr VxUInt16 Sizeof_DynamicSequenceCmd() { return 4 + sizeof(VxQueuedMsg_DynamicSequenceCmd); }
  static constexpr VxUInt16 Sizeof_DynamicSequenceSeek() { return 4 + sizeof(VxQueuedMsg_DynamicSequenceSeek); }
  static constexpr VxUInt16 Sizeof_EventAction() { return 4 + sizeof(VxQueuedMsg_EventAction); }
  static constexpr VxUInt32 Sizeof_EventPostMIDI(VxUInt32 in_uCount) { return 4 + sizeof(VxQueuedMsg_EventPostMIDI) + 20 * in_uCount; }
  static constexpr VxUInt16 Sizeof_EventStopMIDI() { return 4 + sizeof(VxQueuedMsg_EventStopMIDI); }
  static constexpr VxUInt16 Sizeof_LockUnlockStreamCache() { return 4 + sizeof(VxQueuedMsg_LockUnlockStreamCache); }
  static constexpr VxUInt16 Sizeof_Seek() { return 4 + sizeof(VxQueuedMsg_Seek); }
  static constexpr VxUInt16 Sizeof_SetOutputVolume() { return 4 + sizeof(VxQueuedMsg_SetOutputVolume); }
  static constexpr VxUInt32 Sizeof_AddOutput(VxUInt32 in_uCount) { return 36 + 8 * in_uCount; }
  static constexpr VxUInt16 Sizeof_RemoveOutput() { return 4 + sizeof(VxQueuedMsg_RemoveOutput); }
  static constexpr VxUInt16 Sizeof_ReplaceOutput() { return 4 + sizeof(VxQueuedMsg_ReplaceOutput); }
  static constexpr VxUInt16 Sizeof_SetBusDevice() { return 4 + sizeof(VxQueuedMsg_SetBusDevice); }
  static constexpr VxUInt16 Sizeof_StartStopCapture() { return 4 + sizeof(VxQueuedMsg_StartStopCapture); }
  static constexpr VxUInt16 Sizeof_AddOutputCaptureMarker() { return 4 + sizeof(VxQueuedMsg_AddOutputCaptureMarker); }
  static constexpr VxUInt16 Sizeof_SetEffect() { return 4 + sizeof(VxQueuedMsg_SetEffect); }
  static constexpr VxUInt16 Sizeof_SetDeviceEffect() { return 4 + sizeof(VxQueuedMsg_SetDeviceEffect); }
  static constexpr VxUInt16 Sizeof_SetBusConfig() { return 4 + sizeof(VxQueuedMsg_SetBusConfig); }
  static constexpr VxUInt16 Sizeof_SetPanningRule() { return 4 + sizeof(VxQueuedMsg_SetPanningRule); }
  static constexpr VxUInt16 Sizeof_SetSpeakerAngles() { return 4 + sizeof(VxQueuedMsg_SetSpeakerAngles); }
  static constexpr VxUInt16 Sizeof_GameObjectPropValues() { return 4 + sizeof(VxQueuedMsg_GameObjectPropValues); }
};

static_assert(VxQueuedMsg::Sizeof_Event() == 52, "event record");
static_assert(VxQueuedMsg::Sizeof_Rtpc() == 24, "rtpc record");
static_assert(VxQueuedMsg::Sizeof_RtpcWithTransition() == 36, "rtpc with transition record");
static_assert(VxQueuedMsg::Sizeof_ResetRTPC() == 16, "reset rtpc record");
static_assert(VxQueuedMsg::Sizeof_ResetRTPCValue() == 20, "reset rtpc value record");
static_assert(VxQueuedMsg::Sizeof_ResetRTPCValueWithTransition() == 32, "reset rtpc value with transition");
static_assert(VxQueuedMsg::Sizeof_State() == 16, "state record");
static_assert(VxQueuedMsg::Sizeof_Switch() == 20, "switch record");
static_assert(VxQueuedMsg::Sizeof_GameObj() == 12, "game-object record");
static_assert(VxQueuedMsg::Sizeof_Trigger() == 16, "trigger record");
static_assert(VxQueuedMsg::Sizeof_GameObjPosition() == 64, "position record");
static_assert(VxQueuedMsg::Sizeof_GameObjScalingFactor() == 16, "scaling record");
static_assert(VxQueuedMsg::Sizeof_SetDistanceProbe() == 20, "probe record");
static_assert(VxQueuedMsg::Sizeof_StopPlayingID() == 16, "stop playing ID record");
static_assert(VxQueuedMsg::Sizeof_PlayingIDAction() == 20, "playing ID action record");
static_assert(VxQueuedMsg::Sizeof_SetRandomSeed() == 8, "seed record");
static_assert(VxQueuedMsg::Sizeof_MuteBackgroundMusic() == 6, "mute record");
static_assert(VxQueuedMsg::Sizeof_Suspend() == 12, "suspend record");
static_assert(VxQueuedMsg::Sizeof_InitSinkPlugin() == 20, "init sink record");
static_assert(VxQueuedMsg::Sizeof_OfflineRendering() == 12, "offline rendering record");
static_assert(VxQueuedMsg::Sizeof_PlaySourcePlugin() == 52, "source plug-in record");
static_assert(VxQueuedMsg::Sizeof_PluginCustomGameData() == 40, "plug-in custom game data record");
static_assert(sizeof(VxQueuedMsg_GameObjMultiplePosition) == 16, "multiple positions head");

// Record layouts of the listener, sequence, event-action, output and effect types.
#define VX_PAYLOAD_OFFSET(_type, _field) (4 + offsetof(_type, _field))
static_assert(VX_PAYLOAD_OFFSET(VxQueuedMsg_GameObjActiveListeners, uCount) == 16 &&
                  sizeof(VxQueuedMsg_GameObjActiveListeners) == 16,
              "active listeners: IDs at offset 20");
static_assert(sizeof(VxQueuedMsg_DefaultActiveListeners) == 8, "default listeners: IDs at offset 12");
static_assert(VxQueuedMsg::Sizeof_ListenerSpatialization() == 28 &&
                  VX_PAYLOAD_OFFSET(VxQueuedMsg_ListenerSpatialization, uChannelConfig) == 20 &&
                  VX_PAYLOAD_OFFSET(VxQueuedMsg_ListenerSpatialization, bSetVolumes) == 26,
              "listener spatialization record");
static_assert(sizeof(VxAuxSendValue) == 16 && VxQueuedMsg::Sizeof_GameObjEnvValues(0) == 16, "aux sends record");
static_assert(VxQueuedMsg::Sizeof_GameObjDryLevel() == 24, "dry level record");
static_assert(VxQueuedMsg::Sizeof_GameObjObstruction() == 28, "obstruction record");
static_assert(sizeof(VxObstructionOcclusionValues) == 8 && VxQueuedMsg::Sizeof_GameObjMultipleObstruction(0) == 24,
              "multiple obstruction record");
static_assert(VxQueuedMsg::Sizeof_OpenDynamicSequence() == 48 && sizeof(VxQueuedMsg_EventBase) == 36,
              "open dynamic sequence record");
static_assert(VxQueuedMsg::Sizeof_DynamicSequenceCmd() == 24, "dynamic sequence command record");
static_assert(VxQueuedMsg::Sizeof_DynamicSequenceSeek() == 20 &&
                  VX_PAYLOAD_OFFSET(VxQueuedMsg_DynamicSequenceSeek, bSnapToMarker) == 17,
              "dynamic sequence seek record");
static_assert(sizeof(VxQueuedMsg_EventTarget) == 20, "event target head ends at offset 24");
static_assert(VxQueuedMsg::Sizeof_EventAction() == 40,
              "event action record");
static_assert(VxQueuedMsg::Sizeof_EventPostMIDI(0) == 32,
              "MIDI post record");
static_assert(VxQueuedMsg::Sizeof_EventStopMIDI() == 28, "MIDI stop record");
static_assert(VxQueuedMsg::Sizeof_LockUnlockStreamCache() == 28,
              "stream cache pin record");
static_assert(VxQueuedMsg::Sizeof_Seek() == 36,
              "seek record");
static_assert(VxQueuedMsg::Sizeof_SetOutputVolume() == 16, "output volume record");
static_assert(VX_PAYLOAD_OFFSET(VxQueuedMsg_AddOutput, uNumListeners) == 24 && sizeof(VxQueuedMsg_AddOutput) == 24,
              "add output record: listeners at offset 28");
static_assert(VxQueuedMsg::Sizeof_RemoveOutput() == 12, "remove output record");
static_assert(VxQueuedMsg::Sizeof_ReplaceOutput() == 28, "replace output record");
static_assert(VxQueuedMsg::Sizeof_SetBusDevice() == 12, "bus device record");
static_assert(VxQueuedMsg::Sizeof_StartStopCapture() == 12, "capture record");
static_assert(VxQueuedMsg::Sizeof_AddOutputCaptureMarker() == 16, "capture marker record");
static_assert(VxQueuedMsg::Sizeof_SetEffect() == 20, "set effect record");
static_assert(VxQueuedMsg::Sizeof_SetDeviceEffect() == 20, "device effect record");
static_assert(VxQueuedMsg::Sizeof_SetBusConfig() == 12, "bus config record");
static_assert(VxQueuedMsg::Sizeof_SetPanningRule() == 16, "panning rule record");
static_assert(VxQueuedMsg::Sizeof_SetSpeakerAngles() == 28 && VX_PAYLOAD_OFFSET(VxQueuedMsg_SetSpeakerAngles, idOutput) == 20,
              "speaker angles record");
static_assert(VxQueuedMsg::Sizeof_GameObjectPropValues() == 28 &&
                  VX_PAYLOAD_OFFSET(VxQueuedMsg_GameObjectPropValues, pValues) == 20,
              "game-object property values record");
#undef VX_PAYLOAD_OFFSET
