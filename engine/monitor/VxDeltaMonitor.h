// VxDeltaMonitor: the parameter-delta log of the profiler. While it is enabled, the outermost
// bracket opens one delta record (its header says what kind of record it is); property deltas and
// driver values are appended to it, and when that bracket closes with something written after the
// header the record is posted: kept as the last record and, while a sink watches item type 56,
// queued as one item (byte count at offset 4, the record from offset 8). A value that does not fit
// fails the whole record: nothing of it is posted. Disabled, every operation does nothing. One
// fixed buffer: nothing allocates, no lock (callers hold the engine's global lock). Nested
// brackets write into the outer record.
//
// Record headers (the first byte of a record):
// | first byte | header                                   | opened by                          |
// | 1          | 1, pipeline ID u32                       | OpenSoundBrace                     |
// | 2          | 2, emitter u64, reason u8, property u8   | OpenEmitterListenerBrace           |
// | 5          | 5, node ID u32                           | OpenPrecomputedParamsBrace         |
// | 40         | 40, game object u64, is-listener u8      | LogGameObjectDestroyed (complete)  |
// | reason     | reason u8, object u32, kind u8           | OpenUpdateBrace                    |
#pragma once

#include <cstring>

#include "base/VxTypes.h"

// Delta reasons and kinds (the first byte of a record, and of each property entry).
enum VxDeltaType : VxUInt8 {
  VxDeltaType_None = 0,
  VxDeltaType_Unset = 4,  // kind of a record that tells a driver stopped driving a property
  VxDeltaType_GameParameter = 9,
  VxDeltaType_State = 12,
  VxDeltaType_LiveEdit = 13,
  VxDeltaType_Property = 14,
  // Record types and reasons of voices and game objects.
  VxDeltaType_SoundBrace = 1,              // header of a voice's or bus's record
  VxDeltaType_EmitterListener = 2,         // header of a record of values toward listeners
  VxDeltaType_MultiUpdate = 3,             // kind of a record several targets add to
  VxDeltaType_PrecomputedParams = 5,       // header of a node's precomputed parameters
  VxDeltaType_OutputBusVolume = 8,         // the bus volume a voice moves to its output-bus volume
  VxDeltaType_ModulatorValue = 16,         // a stored modulator value applied again at a refresh
  VxDeltaType_PlayStop = 29,               // a play or stop fade
  VxDeltaType_PauseResume = 30,            // a pause or resume, or its fade
  VxDeltaType_UsePrecomputedParams = 34,   // the voice took a node's precomputed parameters
  VxDeltaType_ListenerOutputBusVolume = 38,
  VxDeltaType_EarlyReflectionsVolume = 39,
  VxDeltaType_GameObjectDestroyed = 40,
};

// Properties the voice and game-object records name.
enum VxDeltaProp : VxUInt8 {
  VxDeltaProp_Volume = 0,
  VxDeltaProp_LPF = 3,
  VxDeltaProp_HPF = 5,
  VxDeltaProp_FadeRatio = 7,          // fade and mute ratio of a voice
  VxDeltaProp_OutputBusVolume = 13,
  VxDeltaProp_EarlyReflectionsBusVolume = 26,
};

class VxDeltaMonitor {
 public:
  static constexpr VxUInt32 kBufferSize = 1024;

  static void Enable(bool in_b) {
    s_bEnabled = in_b;
    s_uDepth = 0;
    s_uWritten = 0;
    s_bSerializeSuccess = true;
    s_idSound = 0;
  }
  static bool Enabled() { return s_bEnabled; }
  // A delta buffer exists: the log is enabled and a bracket is open.
  static bool HasBuffer() { return s_bEnabled && s_uDepth > 0; }

  // Opens a record (the outermost bracket only) with its header: reason u8, object u32, kind u8.
  static void OpenUpdateBrace(VxDeltaType in_eReason, VxUInt32 in_objectID, VxDeltaType in_eKind = VxDeltaType_None) {
    if (!BeginRecord()) return;
    PutRaw(&in_eReason, 1);
    PutRaw(&in_objectID, 4);
    PutRaw(&in_eKind, 1);
    s_uHeader = s_uWritten;
  }
  // Closes the bracket; the outermost one posts the record when something was written after the
  // header and every write succeeded (it becomes the last record).
  static void CloseUpdateBrace(VxUInt32 /*in_objectID*/ = 0) { EndRecord(); }

  // A voice's or a bus's record: byte 1 and the pipeline ID (the sound's ID is kept while it is
  // open: SoundOfBrace).
  static void OpenSoundBrace(VxUInt32 in_soundID, VxUInt32 in_pipelineID) {
    if (!BeginRecord()) return;
    s_idSound = in_soundID;
    const VxUInt8 type = VxDeltaType_SoundBrace;
    PutRaw(&type, 1);
    PutRaw(&in_pipelineID, 4);
    s_uHeader = s_uWritten;
  }
  static void CloseSoundBrace() {
    if (s_bEnabled && s_uDepth == 1) s_idSound = 0;
    EndRecord();
  }
  // Around one game-parameter update of a voice: a sound bracket.
  static void OpenRTPCTargetBrace(VxUInt32 in_soundID, VxUInt32 in_pipelineID) { OpenSoundBrace(in_soundID, in_pipelineID); }
  static void CloseRTPCTargetBrace() { CloseSoundBrace(); }
  // A node's precomputed parameters: byte 5 and the node ID (inside a sound bracket it only nests).
  static void OpenPrecomputedParamsBrace(VxUInt32 in_nodeID) {
    if (!BeginRecord()) return;
    const VxUInt8 type = VxDeltaType_PrecomputedParams;
    PutRaw(&type, 1);
    PutRaw(&in_nodeID, 4);
    s_uHeader = s_uWritten;
  }
  static void ClosePrecomputedParamsBrace() { EndRecord(); }
  // The voice took the parameters precomputed down to that node: byte 34 and the node ID.
  static void LogUsePrecomputedParams(VxUInt32 in_nodeID) {
    if (!HasBuffer()) return;
    Put<VxUInt8>(VxDeltaType_UsePrecomputedParams);
    Put<VxUInt32>(in_nodeID);
  }
  // One property's current value of a sound: sound ID u32, pipeline ID u32, property u8, value f32.
  static void LogUpdate(VxUInt32 in_propID, VxReal32 in_fValue, VxUInt32 in_soundID, VxUInt32 in_pipelineID) {
    if (!HasBuffer()) return;
    Put<VxUInt32>(in_soundID);
    Put<VxUInt32>(in_pipelineID);
    Put<VxUInt8>((VxUInt8)in_propID);
    Put<VxReal32>(in_fValue);
  }

  // ---- Game objects ----
  // A record of values toward listeners: byte 2, the emitter, reason and property.
  static void OpenEmitterListenerBrace(VxGameObjectID in_emitter, VxUInt8 in_uReason, VxUInt8 in_uProp) {
    if (!BeginRecord()) return;
    const VxUInt8 type = VxDeltaType_EmitterListener;
    PutRaw(&type, 1);
    PutRaw(&in_emitter, 8);
    PutRaw(&in_uReason, 1);
    PutRaw(&in_uProp, 1);
    s_uHeader = s_uWritten;
  }
  // One entry (listener u64, value as a 24-bit float) when forced or the value is not the
  // reference.
  static void LogListenerDelta(VxGameObjectID in_listener, bool in_bForce, VxReal32 in_fValue, VxReal32 in_fReference) {
    if (!HasBuffer() || (!in_bForce && in_fValue == in_fReference)) return;
    Put<VxUInt64>(in_listener);
    PutFloat24(in_fValue);
  }
  static void CloseEmitterListenerBrace() { EndRecord(); }
  // The early-reflections bus volume of a spatial-audio emitter, in a record of its own (an entry
  // whose listener is the emitter itself).
  static void LogEarlyReflectionsVolume(VxGameObjectID in_emitter, VxReal32 in_fVolume) {
    if (!s_bEnabled) return;
    OpenEmitterListenerBrace(in_emitter, VxDeltaType_EarlyReflectionsVolume, VxDeltaProp_EarlyReflectionsBusVolume);
    LogListenerDelta(in_emitter, true, in_fVolume, 1.0f);
    CloseEmitterListenerBrace();
  }
  // A registered game object goes: its own record (40, ID, whether it was a listener), posted at
  // once. A record open meanwhile (an update several targets add to) is posted first and then
  // continues in a new record with the same header.
  static void LogGameObjectDestroyed(VxGameObjectID in_id, bool in_bIsListener);

  // Three bytes of a float: its four little-endian bytes without the lowest mantissa byte.
  static void PutFloat24(VxReal32 in_f) {
    if (!HasBuffer()) return;
    VxUInt8 b[4];
    std::memcpy(b, &in_f, 4);
    PutRaw(b + 1, 3);
  }

  // A driver (delta type: 9 a game parameter's curve) no longer drives a property of a node:
  // opens an update bracket of the unset kind for the node, whose record then carries the node
  // ID (u32) and the property (u8) before what the recalculation inside the bracket logs.
  static void OpenUnsetBrace(VxDeltaType in_eType, VxUInt32 in_nodeID, VxUInt32 in_propID) {
    OpenUpdateBrace(in_eType, in_nodeID, VxDeltaType_Unset);
    Put<VxUInt32>(in_nodeID);
    Put<VxUInt8>((VxUInt8)in_propID);
  }
  static void CloseUnsetBrace(VxUInt32 in_nodeID) { CloseUpdateBrace(in_nodeID); }
  // One property delta: type u8, property u8, value f32, second value f32.
  static void LogDelta(VxDeltaType in_eType, VxUInt32 in_propID, VxReal32 in_fValue, VxReal32 in_fSecond = 0.0f) {
    if (!HasBuffer()) return;
    const VxUInt8 prop = (VxUInt8)in_propID;
    PutRaw(&in_eType, 1);
    PutRaw(&prop, 1);
    PutRaw(&in_fValue, 4);
    PutRaw(&in_fSecond, 4);
  }
  template <typename T>
  static void Put(T in_value) {
    if (HasBuffer()) PutRaw(&in_value, sizeof(T));
  }
  // The group and state that drove a state change, as two u32 values.
  static void LogStateDriver(VxUInt32 in_group, VxUInt32 in_state) {
    if (!HasBuffer()) return;
    Put<VxUInt32>(in_group);
    Put<VxUInt32>(in_state);
  }

  // The last record posted (bytes), its size and the number of records posted since start.
  static const VxUInt8* LastRecord() { return s_lastRecord; }
  // The sound of the open sound bracket, 0 when none.
  static VxUInt32 SoundOfBrace() { return s_idSound; }
  // Nothing failed since the outermost bracket opened.
  static bool SerializeSucceeded() { return s_bSerializeSuccess; }
  static VxUInt32 LastRecordSize() { return s_uLastSize; }
  static VxUInt32 NumPosted() { return s_uPosted; }
  static void ResetPosted() {
    s_uPosted = 0;
    s_uLastSize = 0;
  }

 private:
  // The outermost bracket starts a record (true: the caller writes its header); inner ones nest.
  static bool BeginRecord() {
    if (!s_bEnabled) return false;
    if (s_uDepth++ > 0) return false;
    s_uWritten = 0;
    s_uHeader = 0;
    s_bSerializeSuccess = true;
    return true;
  }
  // The outermost bracket posts the record when it holds more than its header and nothing failed.
  static void EndRecord() {
    if (!s_bEnabled || s_uDepth == 0) return;
    if (--s_uDepth > 0) return;
    if (s_uWritten > s_uHeader && s_bSerializeSuccess) Post();
    s_uWritten = 0;
    s_bSerializeSuccess = true;
  }
  // Keeps the buffer as the last record and queues it as an item while type 56 is watched.
  static void Post();
  // A value that does not fit fails the record: it is dropped when its bracket closes, so that no
  // record reaches the profiler with values missing.
  static void PutRaw(const void* in_p, VxUInt32 in_uSize) {
    if (s_uWritten > kBufferSize || in_uSize > kBufferSize - s_uWritten) {
      s_bSerializeSuccess = false;
      return;
    }
    std::memcpy(s_buffer + s_uWritten, in_p, in_uSize);
    s_uWritten += in_uSize;
  }
  static bool s_bSerializeSuccess;
  static VxUInt32 s_idSound;
  static bool s_bEnabled;
  static VxUInt32 s_uDepth;
  static VxUInt32 s_uWritten;
  static VxUInt32 s_uHeader;
  static VxUInt32 s_uLastSize;
  static VxUInt32 s_uPosted;
  static VxUInt8 s_buffer[kBufferSize];
  static VxUInt8 s_lastRecord[kBufferSize];
};

// Scoped update bracket.
class VxDeltaMonitorUpdateBrace {
 public:
  VxDeltaMonitorUpdateBrace(VxDeltaType in_eReason, VxUInt32 in_objectID) : m_objectID(in_objectID) {
    VxDeltaMonitor::OpenUpdateBrace(in_eReason, in_objectID);
  }
  ~VxDeltaMonitorUpdateBrace() { VxDeltaMonitor::CloseUpdateBrace(m_objectID); }
  VxDeltaMonitorUpdateBrace(const VxDeltaMonitorUpdateBrace&) = delete;
  VxDeltaMonitorUpdateBrace& operator=(const VxDeltaMonitorUpdateBrace&) = delete;

 private:
  VxUInt32 m_objectID;
};

// Scoped unset bracket.
class VxDeltaMonitorUnsetBrace {
 public:
  VxDeltaMonitorUnsetBrace(VxDeltaType in_eType, VxUInt32 in_nodeID, VxUInt32 in_propID) : m_nodeID(in_nodeID) {
    VxDeltaMonitor::OpenUnsetBrace(in_eType, in_nodeID, in_propID);
  }
  ~VxDeltaMonitorUnsetBrace() { VxDeltaMonitor::CloseUnsetBrace(m_nodeID); }
  VxDeltaMonitorUnsetBrace(const VxDeltaMonitorUnsetBrace&) = delete;
  VxDeltaMonitorUnsetBrace& operator=(const VxDeltaMonitorUnsetBrace&) = delete;

 private:
  VxUInt32 m_nodeID;
};

// Scoped sound bracket (a voice's or a bus's record).
class VxDeltaMonitorSoundBrace {
 public:
  VxDeltaMonitorSoundBrace(VxUInt32 in_soundID, VxUInt32 in_pipelineID) { VxDeltaMonitor::OpenSoundBrace(in_soundID, in_pipelineID); }
  ~VxDeltaMonitorSoundBrace() { VxDeltaMonitor::CloseSoundBrace(); }
  VxDeltaMonitorSoundBrace(const VxDeltaMonitorSoundBrace&) = delete;
  VxDeltaMonitorSoundBrace& operator=(const VxDeltaMonitorSoundBrace&) = delete;
};

// Scoped precomputed-parameters bracket of a node.
class VxDeltaMonitorPrecomputedBrace {
 public:
  explicit VxDeltaMonitorPrecomputedBrace(VxUInt32 in_nodeID) { VxDeltaMonitor::OpenPrecomputedParamsBrace(in_nodeID); }
  ~VxDeltaMonitorPrecomputedBrace() { VxDeltaMonitor::ClosePrecomputedParamsBrace(); }
  VxDeltaMonitorPrecomputedBrace(const VxDeltaMonitorPrecomputedBrace&) = delete;
  VxDeltaMonitorPrecomputedBrace& operator=(const VxDeltaMonitorPrecomputedBrace&) = delete;
};
