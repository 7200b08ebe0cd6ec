// VxDeltaMonitor: the parameter-delta log of the profiler. While it is enabled, an update bracket
// opens one delta record (reason, object, kind); property deltas and driver values are appended
// to it and the record is kept as the last one posted when the bracket closes with something
// written. Disabled, every operation does nothing. One fixed buffer: nothing allocates, no lock
// (callers hold the engine's global lock). Nested brackets write into the outer record.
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
};

class VxDeltaMonitor {
 public:
  static constexpr VxUInt32 kBufferSize = 1024;

  static void Enable(bool in_b) {
    s_bEnabled = in_b;
    s_uDepth = 0;
    s_uWritten = 0;
  }
  static bool Enabled() { return s_bEnabled; }
  // A delta buffer exists: the log is enabled and a bracket is open.
  static bool HasBuffer() { return s_bEnabled && s_uDepth > 0; }

  // Opens a record (the outermost bracket only) with its header: reason u8, object u32, kind u8.
  static void OpenUpdateBrace(VxDeltaType in_eReason, VxUInt32 in_objectID, VxDeltaType in_eKind = VxDeltaType_None) {
    if (!s_bEnabled) return;
    if (s_uDepth++ > 0) return;
    s_uWritten = 0;
    s_uHeader = 0;
    PutRaw(&in_eReason, 1);
    PutRaw(&in_objectID, 4);
    PutRaw(&in_eKind, 1);
    s_uHeader = s_uWritten;
  }
  // Closes the bracket; the outermost one posts the record when something was written after the
  // header (it becomes the last record).
  static void CloseUpdateBrace(VxUInt32 /*in_objectID*/ = 0) {
    if (!s_bEnabled || s_uDepth == 0) return;
    if (--s_uDepth > 0) return;
    if (s_uWritten > s_uHeader) {
      std::memcpy(s_lastRecord, s_buffer, s_uWritten);
      s_uLastSize = s_uWritten;
      ++s_uPosted;
    }
    s_uWritten = 0;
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
  static VxUInt32 LastRecordSize() { return s_uLastSize; }
  static VxUInt32 NumPosted() { return s_uPosted; }
  static void ResetPosted() {
    s_uPosted = 0;
    s_uLastSize = 0;
  }

 private:
  // A record that would overflow the buffer loses the values that do not fit.
  static void PutRaw(const void* in_p, VxUInt32 in_uSize) {
    if (s_uWritten > kBufferSize || in_uSize > kBufferSize - s_uWritten) return;
    std::memcpy(s_buffer + s_uWritten, in_p, in_uSize);
    s_uWritten += in_uSize;
  }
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
