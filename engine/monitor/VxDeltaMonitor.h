// VxDeltaMonitor: the parameter-delta log of the profiler. While a sink watches item type 56, the
// engine explains every change of a voice's or bus's parameters (which property, to which value,
// and why) as compact records in one growable byte buffer, grouped in braces. When the outermost
// brace closes with something real logged, the buffer becomes one item of type 56 (byte count at
// offset 4, the bytes from offset 8).
//
// Code that computes parameters is written once over a policy: VxDeltaMonitorEnabled logs,
// VxDeltaMonitorDisabled offers the same operations doing nothing, and callers take the logging
// instance only while VxDeltaMonitorEnabled::Enabled() is true. Static members only.
//
// Threads: all logging runs on the audio thread inside a frame (or under the global lock that the
// frame holds), so the state has no lock. The buffer lives in memory category 14; it grows in
// steps of at least 1024 bytes (an allocation, only when a record does not fit), never per record.
//
// Brace headers (the first bytes of the buffer):
// | first byte | header                                    | opened by                            |
// | 1          | 1, pipeline ID u32                        | OpenSoundBrace                       |
// | 2          | 2, emitter u64, reason u8, property u8    | OpenEmitterListenerBrace             |
// | 5          | 5, node ID u32                            | OpenPrecomputedParamsBrace           |
// | 40         | 40, game object u64, is-listener u8       | LogGameObjectDestroyed (complete)    |
// | kind k     | k, reason u8                              | OpenUpdateBrace(reason, object, k)   |
#pragma once

#include <cstring>

#include "base/VxArray.h"
#include "base/VxAssert.h"
#include "base/VxTypes.h"
#include "gamesync/VxRTPCKey.h"

class CVxParameterNodeBase;

// Delta types: brace kinds, delta reasons and record types (one byte each).
enum VxDeltaType : VxUInt8 {
  VxDeltaType_None = 0,
  VxDeltaType_SoundBrace = 1,         // header of a voice's or bus's record
  VxDeltaType_EmitterListener = 2,    // header of a record of values toward listeners
  VxDeltaType_MultiUpdate = 3,        // kind of a brace several targets add to
  VxDeltaType_Unset = 4,              // kind of a brace that tells a driver stopped driving
  VxDeltaType_PrecomputedParams = 5,  // header of a node's precomputed parameters
  VxDeltaType_KeyAdded = 6,           // kind of a game-sync key-added brace
  VxDeltaType_KeyRemoved = 7,         // kind of a game-sync key-removed brace
  VxDeltaType_OutputBusVolume = 8,    // the bus volume a voice moves to its output-bus volume
  VxDeltaType_GameParameter = 9,      // an RTPC curve (a game or MIDI parameter)
  VxDeltaType_Switch = 11,
  VxDeltaType_State = 12,
  VxDeltaType_Modulator = 13,
  VxDeltaType_Property = 14,
  VxDeltaType_ModulatorValue = 16,        // a stored modulator value applied again at a refresh
  VxDeltaType_PlayStop = 29,              // a play or stop fade
  VxDeltaType_PauseResume = 30,           // a pause or resume, or its fade
  VxDeltaType_LiveEdit = 33,              // a property changed by the authoring tool
  VxDeltaType_UsePrecomputedParams = 34,  // the voice took a node's precomputed parameters
  VxDeltaType_ListenerOutputBusVolume = 38,
  VxDeltaType_EarlyReflectionsVolume = 39,
  VxDeltaType_GameObjectDestroyed = 40,
};
constexpr VxDeltaType VxDelta_MultiUpdate = VxDeltaType_MultiUpdate;
constexpr VxDeltaType VxDelta_RTPC = VxDeltaType_GameParameter;
constexpr VxDeltaType VxDelta_Modulator = VxDeltaType_Modulator;

// Properties the voice and game-object records name.
enum VxDeltaProp : VxUInt8 {
  VxDeltaProp_Volume = 0,
  VxDeltaProp_LPF = 3,
  VxDeltaProp_HPF = 5,
  VxDeltaProp_FadeRatio = 7,  // fade and mute ratio of a voice
  VxDeltaProp_OutputBusVolume = 13,
  VxDeltaProp_EarlyReflectionsBusVolume = 26,
};

// The delta reason of a game-sync type: a MIDI parameter is a game parameter (9); any other type
// t gives t + 9 (switch 11, state 12, modulator 13).
inline VxDeltaType GameSyncTypeToDeltaReason(VxGameSyncType in_eType) {
  return in_eType == VxGameSyncType_MIDIParameter ? VxDeltaType_GameParameter : (VxDeltaType)(in_eType + 9);
}

class VxDeltaMonitorEnabled {
 public:
  static constexpr VxUInt32 kGrowStep = 1024;  // initial capacity and smallest growth

  struct DeltaBuffer {
    VxUInt8* m_pData;
    VxUInt32 m_uSize;
  };

  // ---- Life and switching (game thread, under the global lock) ----
  // Clears the flags and IDs and allocates the first 1024-byte buffer (category 14); allocates.
  // VX_InsufficientMemory when it cannot, and monitoring does not start.
  static VXRESULT Init();
  // Frees every buffer and the brace stack.
  static void Term();
  // Logging is on when a buffer exists; game-sync values and keys are logged too when asked.
  static void Enable(bool in_bLogGameSyncs) {
    Clear();
    m_bActive = m_pData != nullptr;
    m_bLogGameSyncs = in_bLogGameSyncs;
  }
  static void Disable() {
    Clear();
    m_bActive = false;
  }
  static void Clear() {}
  static bool Enabled() { return m_bActive; }
  static bool IsGameSyncLoggingEnabled() { return m_bLogGameSyncs; }

  // ---- Braces ----
  // A voice's or bus's brace: writes its header when none is open (the buffer is then empty);
  // an inner one only resets the flags and adds an object brace. No allocation unless the object
  // stack grows.
  static void OpenSoundBrace(VxUInt32 in_soundID, VxUInt32 in_pipelineID);
  // Closes the object brace; the outermost posts when something real was logged and nothing
  // failed. False when posting failed.
  static bool CloseSoundBrace();
  // Makes in_id the source of what is logged until the matching close (push; may allocate).
  static void OpenObjectBrace(VxUInt32 in_id);
  static void CloseObjectBrace();
  // An update brace: header (kind, reason) in an emptied buffer, and an object brace when the
  // object ID is not 0. The close posts when something real was logged.
  static void OpenUpdateBrace(VxDeltaType in_eReason, VxUInt32 in_objectID, VxDeltaType in_eKind);
  static void CloseUpdateBrace(VxUInt32 in_objectID);
  // A multi-update brace is open (the buffer holds something and starts with kind 3).
  static bool IsUpdateBraceOpen() { return m_pData && m_pWritePtr != m_pData && *m_pData == VxDeltaType_MultiUpdate; }
  // Around one game-parameter update of a target: inside a multi-update brace the target only
  // becomes the source; otherwise a sound brace of its own.
  static void OpenRTPCTargetBrace(VxUInt32 in_soundID, VxUInt32 in_pipelineID);
  static void CloseRTPCTargetBrace();
  // A node's precomputed parameters: header 5 and the node ID when no sound brace is open, then
  // an object brace for the node.
  static void OpenPrecomputedParamsBrace(VxUInt32 in_nodeID);
  static void ClosePrecomputedParamsBrace();
  // One live edit of an object by the authoring tool: the head (33, object ID) and the first
  // property delta (u8 property, 24-bit value, 24-bit change) are posted as one 12-byte entry
  // when the change logged something; whatever else it logged is dropped. Nothing while off.
  static void OpenLiveEditBrace(VxUInt32 in_objectID);
  static void CloseLiveEditBrace();
  static constexpr VxUInt32 kLiveEditEntrySize = 12;
  // A driver no longer drives a property of a node: an update brace of the unset kind for the
  // node, whose record then carries the node ID (u32) and the property (u8).
  static void OpenUnsetBrace(VxDeltaType in_eReason, VxUInt32 in_nodeID, VxUInt32 in_propID);
  static void CloseUnsetBrace(VxUInt32 in_nodeID) { CloseUpdateBrace(in_nodeID); }

  // ---- Room and posting ----
  // True when n more bytes fit, growing the buffer otherwise (allocates; a failure clears the
  // serialisation flag and the record is skipped).
  static bool CheckSize(VxUInt32 in_n) {
    if (m_pData && (VxUInt32)(m_pWritePtr - m_pData) + (VxUInt64)in_n <= m_cReserved) return true;
    return ReallocBuffer(in_n);
  }
  static bool ReallocBuffer(VxUInt32 in_n);
  // Queues the buffer as one item of type 56 (size n + 8). An item that cannot be reserved asks
  // the monitor for a delta recap next frame and gives false. Does not empty the buffer. Never
  // waits for queue room.
  static bool Post();

  // ---- Primitives (the caller checked the room) ----
  template <typename T>
  static void Put(T in_value) {
    if (!WillFit(sizeof(T))) return;
    std::memcpy(m_pWritePtr, &in_value, sizeof(T));
    m_pWritePtr += sizeof(T);
  }
  // Bytes 1, 2 and 3 of the float's little-endian form (its lowest mantissa byte dropped).
  static void PutFloat24(VxReal32 in_f) {
    if (!WillFit(3)) return;
    VxUInt8 b[4];
    std::memcpy(b, &in_f, 4);
    std::memcpy(m_pWritePtr, b + 1, 3);
    m_pWritePtr += 3;
  }

  // ---- Records of game syncs ----
  // A curve's output for the current source (delta type 9), inside a sound brace.
  static void LogRTPC(VxUInt32 in_gameParameterID, VxUInt32 in_propertyID, VxReal32 in_fGameParameterValue,
                      VxReal32 in_fCurveValue) {
    LogRTPC(m_idSource, VxDelta_RTPC, in_propertyID, in_fCurveValue, in_gameParameterID, in_fGameParameterValue);
  }
  // The general form: delta type, property, output value, object, game sync, input value (18
  // bytes), inside a sound brace.
  static void LogRTPC(VxUInt32 in_objectID, VxDeltaType in_eType, VxUInt32 in_propertyID, VxReal32 in_fOutput,
                      VxUInt32 in_gameSyncID, VxReal32 in_fInput);
  // One modulator's factor on a property of the voice, logged for the provider that declared it
  // (delta type 13, the modulator as the driver and its output as the input), inside a sound
  // brace whose source is known.
  static void LogModulator(VxUInt32 in_modulatorID, VxUInt32 in_propertyID, VxUInt32 in_providerID, VxReal32 in_fFactor,
                           VxReal32 in_fModulatorOutput) {
    VX_ASSERT((!m_bActive || m_idSource != 0) && "!m_bActive || m_idSource != VX_INVALID_UNIQUE_ID");
    LogRTPC(in_providerID, VxDelta_Modulator, in_propertyID, in_fFactor, in_modulatorID, in_fModulatorOutput);
  }
  static VxUInt64 ComputeRtpcKeyHash(VxGameSyncID in_gameSyncID, const VxRTPCKey& in_key);
  // The brace of one game-sync value update (kind 3, reason of the sync's type) and its driver
  // record. Posted at the close only when game syncs are logged or a target logged something.
  static void OpenGameSyncUpdateBrace(VxGameSyncID in_gameSyncID, VxUInt64 in_keyHash, VxReal32 in_fValue) {
    OpenUpdateBrace(GameSyncTypeToDeltaReason(in_gameSyncID.type), 0, VxDelta_MultiUpdate);
    LogRtpcDriver(in_gameSyncID, in_keyHash, in_fValue);
  }
  static void OpenGameSyncUpdateBrace(VxGameSyncID in_gameSyncID, const VxRTPCKey& in_key, VxReal32 in_fValue) {
    OpenGameSyncUpdateBrace(in_gameSyncID, ComputeRtpcKeyHash(in_gameSyncID, in_key), in_fValue);
  }
  static void CloseGameSyncUpdateBrace() { CloseUpdateBrace(0); }
  static void LogRtpcDriver(VxGameSyncID in_gameSyncID, VxUInt64 in_keyHash, VxReal32 in_fValue);
  // A key's value in a brace of its own (only while game syncs are logged, and never into a
  // record that is open: that one belongs to its caller).
  static void LogRtpcKeyValue(VxGameSyncID in_gameSyncID, VxUInt64 in_keyHash, VxReal32 in_fValue) {
    if (!m_bActive || !m_bLogGameSyncs || HasOpenRecord()) return;
    OpenGameSyncUpdateBrace(in_gameSyncID, in_keyHash, in_fValue);
    CloseGameSyncUpdateBrace();
  }
  static void LogRtpcKeyValue(VxGameSyncID in_gameSyncID, const VxRTPCKey& in_key, VxReal32 in_fValue) {
    if (!m_bActive || !m_bLogGameSyncs) return;
    LogRtpcKeyValue(in_gameSyncID, ComputeRtpcKeyHash(in_gameSyncID, in_key), in_fValue);
  }
  // A game sync gained or lost a value at a key, each a record of its own (only while game syncs
  // are logged, and never into a record that is open).
  static void LogRtpcKeyAdded(VxGameSyncID in_gameSyncID, const VxRTPCKey& in_key);
  static void LogRtpcKeyRemoved(VxGameSyncID in_gameSyncID, VxUInt64 in_keyHash);
  static void LogRtpcKeyRemoved(VxGameSyncID in_gameSyncID, const VxRTPCKey& in_key) {
    if (!m_bActive || !m_bLogGameSyncs) return;
    LogRtpcKeyRemoved(in_gameSyncID, ComputeRtpcKeyHash(in_gameSyncID, in_key));
  }
  // A state group stopped driving a node: node, group, then the pipeline ID of every voice of
  // the node and of every mix-bus context (only when the node is active or playing).
  static void LogStateUnset(CVxParameterNodeBase* in_pNode, VxUInt32 in_stateGroupID);
  // Four bytes of room, the ID, a real delta.
  static void LogPipelineID(VxUInt32 in_id) {
    if (!m_bActive || !CheckSize(4)) return;
    Put<VxUInt32>(in_id);
    m_bRealDelta = true;
  }
  // A 24-bit attenuation value in a record its caller frames, and its bit in the mask, when it
  // is not the reference value.
  static void LogAttenuation(VxReal32 in_fValue, VxUInt32 in_uBit, VxUInt16& io_uMask, VxReal32 in_fReference) {
    if (!m_bSerializeSuccess || in_fValue == in_fReference) return;
    if (m_pData) PutFloat24(in_fValue);
    io_uMask = (VxUInt16)(io_uMask | (1u << in_uBit));
  }

  // ---- Records of voices, nodes and busses ----
  // The voice took the parameters precomputed down to that node: 34 and the node ID.
  static void LogUsePrecomputedParams(VxUInt32 in_nodeID);
  // One property's value of a sound, in an update brace: pipeline ID u32, source u32,
  // property u8, value f32.
  static void LogUpdate(VxUInt32 in_propID, VxReal32 in_fValue, VxUInt32 in_soundID, VxUInt32 in_pipelineID);
  // One property delta when the value changed: type u8, property u8, value f32, source u32.
  static void LogDelta(VxDeltaType in_eType, VxUInt32 in_propID, VxReal32 in_fValue, VxReal32 in_fOld = 0.0f);
  // The group and state that drove a state change, as two u32 values.
  static void LogStateDriver(VxUInt32 in_group, VxUInt32 in_state);

  // The room sends of the object: inside a record already open they join it; otherwise a brace
  // of the given kind opens for the object, and the caller closes it when this returns true.
  static bool StartRoomSendVolumes(VxDeltaType in_eKind, VxUInt32 in_objectID);
  // One room send whose value is not exactly 1: aux bus u32, room u64, value as a 24-bit float.
  static void LogRoomSendVolume(VxUInt32 in_auxBusID, VxGameObjectID in_room, VxReal32 in_fValue);

  // ---- Records of game objects ----
  // A record of values toward listeners: 2, the emitter, reason and property.
  static void OpenEmitterListenerBrace(VxGameObjectID in_emitter, VxUInt8 in_uReason, VxUInt8 in_uProp);
  // One entry (listener u64, value as a 24-bit float) when forced or the value is not the
  // reference.
  static void LogListenerDelta(VxGameObjectID in_listener, bool in_bForce, VxReal32 in_fValue, VxReal32 in_fReference);
  static void CloseEmitterListenerBrace();
  // The early-reflections bus volume of a spatial-audio emitter, in a record of its own.
  static void LogEarlyReflectionsVolume(VxGameObjectID in_emitter, VxReal32 in_fVolume);
  // A registered game object goes: 40, its ID, whether it was a listener, posted at once. A
  // multi-update brace open meanwhile is posted first and continues with the same header.
  static void LogGameObjectDestroyed(VxGameObjectID in_id, bool in_bIsListener);

  // ---- What the braces know ----
  // A brace holds a header (something can be appended to it).
  static bool HasOpenRecord() { return m_bActive && m_pData && m_pWritePtr != m_pData; }
  static VxUInt32 SoundOfBrace() { return m_idSound; }
  static VxUInt32 SourceOfBrace() { return m_idSource; }
  static bool SerializeSucceeded() { return m_bSerializeSuccess; }
  static VxUInt32 Reserved() { return m_cReserved; }
  static VxUInt32 Written() { return m_pData ? (VxUInt32)(m_pWritePtr - m_pData) : 0; }

 private:
  static bool WillFit(VxUInt32 in_uSize) {
    const bool bFits = m_pData && (VxUInt32)(m_pWritePtr - m_pData) + (VxUInt64)in_uSize <= m_cReserved;
    VX_ASSERT(bFits && "VXDELTAMONITOR_WILL_WRITE_OVERRUN(sizeof(T)) == false");
    return bFits;
  }
  static void Empty() { m_pWritePtr = m_pData; }
  // Writes a record header (type u8, ID u32) into the empty buffer when no sound brace is open,
  // starting the flags afresh; false when the brace joins a record already open.
  static bool StartRecord(VxUInt8 in_uType, VxUInt32 in_id);
  // Posts when real, active and nothing failed; empties the buffer.
  static bool PostIfReal();

  typedef VxArray<DeltaBuffer, const DeltaBuffer&, VxArrayAllocatorNoAlign<VxMemID_Profiler>> DeltaBuffers;
  typedef VxArray<VxUInt32, VxUInt32, VxArrayAllocatorNoAlign<VxMemID_Profiler>> SourceStack;

  static VxUInt8* m_pData;
  static VxUInt8* m_pWritePtr;
  static VxUInt32 m_cReserved;
  static DeltaBuffers m_Buffers;
  static VxUInt32 m_uBufferIdx;
  static SourceStack m_Stack;
  static VxUInt32 m_idSource;
  static VxUInt32 m_idSound;
  static VxUInt32 m_pipelineID;
  static VxUInt32 m_idRTPC;
  static VxUInt32 m_idTargetPrevSound;  // the sound before an RTPC target joined an update
  // Object-stack depth under the brace that wrote the header (sound or precomputed brace): its
  // own close is the one that brings the stack back there, whatever object braces surround it.
  static VxUInt32 m_uHeaderStackBase;
  static bool m_bActive;
  static bool m_bSerializeSuccess;
  static bool m_bRealDelta;
  static bool m_bLogGameSyncs;
};

// The same operations doing nothing: the instance that parameter code takes while the log is off.
class VxDeltaMonitorDisabled {
 public:
  static bool Enabled() { return false; }
  static bool IsGameSyncLoggingEnabled() { return false; }
  static void OpenSoundBrace(VxUInt32, VxUInt32) {}
  static bool CloseSoundBrace() { return true; }
  static void OpenObjectBrace(VxUInt32) {}
  static void CloseObjectBrace() {}
  static void OpenUpdateBrace(VxDeltaType, VxUInt32, VxDeltaType) {}
  static void CloseUpdateBrace(VxUInt32) {}
  static void LogRTPC(VxUInt32, VxUInt32, VxReal32, VxReal32) {}
  static void LogRTPC(VxUInt32, VxDeltaType, VxUInt32, VxReal32, VxUInt32, VxReal32) {}
  static void LogModulator(VxUInt32, VxUInt32, VxUInt32, VxReal32, VxReal32) {}
  static void LogUpdate(VxUInt32, VxReal32, VxUInt32, VxUInt32) {}
  static void LogDelta(VxDeltaType, VxUInt32, VxReal32, VxReal32 = 0.0f) {}
  static void LogPipelineID(VxUInt32) {}
  static void LogAttenuation(VxReal32, VxUInt32, VxUInt16&, VxReal32) {}
};

// Scoped object brace: the object is the source of what is logged inside.
class VxDeltaMonitorObjBrace {
 public:
  explicit VxDeltaMonitorObjBrace(VxUInt32 in_objectID) { VxDeltaMonitorEnabled::OpenObjectBrace(in_objectID); }
  ~VxDeltaMonitorObjBrace() { VxDeltaMonitorEnabled::CloseObjectBrace(); }
  VxDeltaMonitorObjBrace(const VxDeltaMonitorObjBrace&) = delete;
  VxDeltaMonitorObjBrace& operator=(const VxDeltaMonitorObjBrace&) = delete;
};

// Scoped update brace: inside an open record (a multi-update, a voice's brace) only an object
// brace for the object; otherwise a multi-update brace of the reason, closed by the destructor.
class VxDeltaMonitorUpdateBrace {
 public:
  VxDeltaMonitorUpdateBrace(VxDeltaType in_eReason, VxUInt32 in_objectID);
  ~VxDeltaMonitorUpdateBrace();
  VxDeltaMonitorUpdateBrace(const VxDeltaMonitorUpdateBrace&) = delete;
  VxDeltaMonitorUpdateBrace& operator=(const VxDeltaMonitorUpdateBrace&) = delete;

 private:
  VxUInt32 m_objectID;
  bool m_bOpened;  // this scope opened the update brace (else only an object brace)
};

// Scoped brace of one game-sync value update, around the notification of its targets. Opened
// only while the log is on and no record is open: a caller's brace (a voice's, another update's)
// takes what the targets log as it stands.
class VxDeltaMonitorGameSyncUpdateBrace {
 public:
  VxDeltaMonitorGameSyncUpdateBrace(VxGameSyncID in_gameSyncID, VxUInt64 in_keyHash, VxReal32 in_fValue)
      : m_bOpened(VxDeltaMonitorEnabled::Enabled() && !VxDeltaMonitorEnabled::HasOpenRecord()) {
    if (m_bOpened) VxDeltaMonitorEnabled::OpenGameSyncUpdateBrace(in_gameSyncID, in_keyHash, in_fValue);
  }
  VxDeltaMonitorGameSyncUpdateBrace(VxGameSyncID in_gameSyncID, const VxRTPCKey& in_key, VxReal32 in_fValue)
      : m_bOpened(VxDeltaMonitorEnabled::Enabled() && !VxDeltaMonitorEnabled::HasOpenRecord()) {
    if (m_bOpened) VxDeltaMonitorEnabled::OpenGameSyncUpdateBrace(in_gameSyncID, in_key, in_fValue);
  }
  ~VxDeltaMonitorGameSyncUpdateBrace() {
    if (m_bOpened) VxDeltaMonitorEnabled::CloseGameSyncUpdateBrace();
  }
  VxDeltaMonitorGameSyncUpdateBrace(const VxDeltaMonitorGameSyncUpdateBrace&) = delete;
  VxDeltaMonitorGameSyncUpdateBrace& operator=(const VxDeltaMonitorGameSyncUpdateBrace&) = delete;

 private:
  bool m_bOpened;
};

// Scoped unset brace.
class VxDeltaMonitorUnsetBrace {
 public:
  VxDeltaMonitorUnsetBrace(VxDeltaType in_eReason, VxUInt32 in_nodeID, VxUInt32 in_propID) : m_nodeID(in_nodeID) {
    VxDeltaMonitorEnabled::OpenUnsetBrace(in_eReason, in_nodeID, in_propID);
  }
  ~VxDeltaMonitorUnsetBrace() { VxDeltaMonitorEnabled::CloseUnsetBrace(m_nodeID); }
  VxDeltaMonitorUnsetBrace(const VxDeltaMonitorUnsetBrace&) = delete;
  VxDeltaMonitorUnsetBrace& operator=(const VxDeltaMonitorUnsetBrace&) = delete;

 private:
  VxUInt32 m_nodeID;
};

// Scoped sound brace (a voice's or a bus's record).
class VxDeltaMonitorSoundBrace {
 public:
  VxDeltaMonitorSoundBrace(VxUInt32 in_soundID, VxUInt32 in_pipelineID) {
    VxDeltaMonitorEnabled::OpenSoundBrace(in_soundID, in_pipelineID);
  }
  ~VxDeltaMonitorSoundBrace() { VxDeltaMonitorEnabled::CloseSoundBrace(); }
  VxDeltaMonitorSoundBrace(const VxDeltaMonitorSoundBrace&) = delete;
  VxDeltaMonitorSoundBrace& operator=(const VxDeltaMonitorSoundBrace&) = delete;
};

// Scoped brace of one RTPC target (a voice whose parameter a game sync moves).
class VxDeltaMonitorRTPCTargetBrace {
 public:
  VxDeltaMonitorRTPCTargetBrace(VxUInt32 in_soundID, VxUInt32 in_pipelineID) {
    VxDeltaMonitorEnabled::OpenRTPCTargetBrace(in_soundID, in_pipelineID);
  }
  ~VxDeltaMonitorRTPCTargetBrace() { VxDeltaMonitorEnabled::CloseRTPCTargetBrace(); }
  VxDeltaMonitorRTPCTargetBrace(const VxDeltaMonitorRTPCTargetBrace&) = delete;
  VxDeltaMonitorRTPCTargetBrace& operator=(const VxDeltaMonitorRTPCTargetBrace&) = delete;
};

// Scoped precomputed-parameters brace of a node.
class VxDeltaMonitorPrecomputedBrace {
 public:
  explicit VxDeltaMonitorPrecomputedBrace(VxUInt32 in_nodeID) { VxDeltaMonitorEnabled::OpenPrecomputedParamsBrace(in_nodeID); }
  ~VxDeltaMonitorPrecomputedBrace() { VxDeltaMonitorEnabled::ClosePrecomputedParamsBrace(); }
  VxDeltaMonitorPrecomputedBrace(const VxDeltaMonitorPrecomputedBrace&) = delete;
  VxDeltaMonitorPrecomputedBrace& operator=(const VxDeltaMonitorPrecomputedBrace&) = delete;
};
