// VxMonitor: the process-wide monitor to which every part of the engine reports (errors,
// notifications, profiling data). Reporting code on any thread writes a typed item into one queue
// (a chunk ring) through a scoped writer (monitor/VxMonitorDataCreator.h); the monitor thread
// "VX::Monitor" takes the items out in order and hands each to every registered sink (at most
// four) whose type mask contains the item's type. Reporting never fails its caller: without a
// monitor, or when no sink watches the type, nothing happens.
//
// Lock order, outermost first: the global lock, the queue's write lock, the registration lock,
// the queue's read lock.
#pragma once

#include <cstdarg>

#include "base/VxKeyList.h"
#include "base/VxPlatform.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxChunkRing.h"
#include "monitor/VxLocalOutputSink.h"
#include "monitor/VxMonitorData.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "monitor/VxMonitorSink.h"

struct VxCustomParamType;
struct VxCntrHistArray;
struct VxStreamMgrSettings;
struct VxMidiEventEx;
struct VxDeviceSettings;
struct VxQueuedMsg;

class VxErrorMessageTranslator;
class VxLocalProfilerCaptureSink;
class CVxUsageSlot;
class VxMediaEntry;

namespace OfflineRendering {
// Owned by the audio manager. True while the engine renders offline: the monitor then has no
// thread, and whoever renders dispatches the queue itself. Read when monitoring starts.
extern bool g_bOfflineRenderingEnabled;
}  // namespace OfflineRendering

class VxMonitor : public VX::IALMonitor {
 public:
  static constexpr VxUInt32 kDefaultQueueSize = 1048576;  // 1 MiB when the settings give 0
  static constexpr VxUInt32 kMaxSinks = 4;

  // ---- Singleton and life ----
  // Returns the singleton, creating it on the first call (memory category 14); null when the
  // allocation fails. Allocates; not for the audio thread.
  static VxMonitor* Instance();
  // The singleton or null; never creates. Does not allocate or lock.
  static VxMonitor* Get() { return __atomic_load_n(&m_pInstance, __ATOMIC_ACQUIRE); }
  // Destroys and frees the singleton (stopping it first).
  static void Destroy();

  // Starts the queue (in_uQueuePoolSize bytes, 1 MiB when 0), the error handler, the local output
  // sink and, unless rendering offline, the monitor thread (default thread properties when null).
  // VX_Success at once when already started; VX_InsufficientMemory or VX_Fail on failure.
  // Allocates; not for the audio thread.
  VXRESULT StartMonitoring(VxUInt32 in_uQueuePoolSize = 0, const VxThreadProperties* in_pThreadProperties = nullptr);
  // Joins the thread, then releases everything; queued items are discarded. Repeatable.
  void StopMonitoring();
  bool IsStarted() const { return m_bStarted; }

  // ---- Queries (lock-free; a stale filter only builds or skips one item) ----
  // The singleton exists and type (in_uType mod 64) is watched.
  static bool IsMonitoring(VxMonitorData::MonitorDataType in_eType) { return IsMonitoring(VxMonitorData::TypeBit(in_eType)); }
  // The singleton exists and some type of the mask is watched.
  static bool IsMonitoring(VxUInt64 in_uMask) {
    VxMonitor* pMonitor = Get();
    return pMonitor && (pMonitor->GetNotifFilter() & in_uMask) != 0;
  }
  VxUInt64 GetNotifFilter() const { return __atomic_load_n(&m_uiNotifFilter, __ATOMIC_RELAXED); }
  static VxUInt32 GetThreadTime() { return __atomic_load_n(&m_ThreadTime, __ATOMIC_RELAXED); }
  static void SetThreadTime(VxUInt32 in_uMs) { __atomic_store_n(&m_ThreadTime, in_uMs, __ATOMIC_RELAXED); }
  // True when the only sink is the local output.
  bool IsLocalMonitorOnly();

  // ---- Queue access (the scoped writers use these) ----
  // Reserves in_uSize bytes; on success the caller holds the queue's write lock until EndWrite or
  // CancelWrite. Null when there is no room. Blocks while another writer has an item open.
  VxUInt8* BeginWrite(VxUInt32 in_uSize) { return m_ringItems.BeginWrite((VxInt32)in_uSize); }
  VxUInt8* BeginWriteFull(VxInt32& out_size) { return m_ringItems.BeginWriteFull(out_size); }
  // Publishes the item and releases the write lock; may wake the monitor thread. Never blocks.
  void EndWrite(VxUInt8* in_pData, VxUInt32 in_uSize, bool in_bForceSignal) {
    m_ringItems.EndWrite(in_pData, (VxInt32)in_uSize, m_hMonitorEvent, in_bForceSignal);
  }
  void CancelWrite() { m_ringItems.CancelWrite(); }
  void UnlockWrite() { m_ringItems.UnlockWrite(); }
  VxUInt32 QueueSize() const { return m_ringItems.Size(); }
  bool IsQueueEmpty() const { return m_ringItems.IsEmpty(); }
  void SignalNotifyEvent() {
    if (!m_hMonitorEvent) return;
    __atomic_add_fetch(&m_uNotifySignals, 1u, __ATOMIC_RELAXED);
    VXPLATFORM::VxSignalEvent(m_hMonitorEvent);
  }
  // How many times SignalNotifyEvent woke (or would wake) the monitor thread since it started.
  VxUInt32 NotifySignals() const { return __atomic_load_n(&m_uNotifySignals, __ATOMIC_RELAXED); }
  // Sleeps until the next dispatch has ended (a writer that found the queue full). Blocks.
  void WaitForDispatchDone() { if (m_hMonitorDoneEvent) VXPLATFORM::VxWaitForEvent(m_hMonitorDoneEvent); }
  // True when the monitor has no thread of its own and writers dispatch synchronously.
  bool DispatchesSynchronously() const { return !__atomic_load_n(&m_bHasThread, __ATOMIC_ACQUIRE); }
  // True while the calling thread runs a dispatch (a sink posting from its notification): such a
  // writer must not wait for room, the dispatch it would wait for being its own.
  static bool IsDispatchingOnThisThread();

  // ---- Dispatch ----
  // Hands queued items to the sinks under the registration lock. A negative budget dispatches
  // everything; a positive budget n dispatches at most n - 1 items and returns true when it
  // stopped for that reason with items left. Calls the sinks; takes the registration lock.
  bool DispatchNotification(VxInt32 in_iBudget);
  void DispatchNotification() { DispatchNotification(-1); }
  // Returns once the queue is empty or no sink is registered: dispatches itself when there is no
  // monitor thread, else wakes the thread and waits. Blocks.
  void DispatchAll();
  // Every item queued before the call has reached the sinks registered now when it returns;
  // writers wait meanwhile. Takes the global lock and the queue's write lock, as Register does.
  // Blocks; not for a sink's notification.
  void DispatchQueued();
  // Reopens the out-of-memory message gate (the performance tick does it each audio frame).
  void ResetOutOfMemoryMsgGate() { __atomic_store_n(&m_bOutOfMemoryMsgGate, true, __ATOMIC_RELAXED); }
  bool IsOutOfMemoryMsgGateOpen() const { return __atomic_load_n(&m_bOutOfMemoryMsgGate, __ATOMIC_RELAXED); }
  // Closes the gate; true when this call closed it (it was open).
  bool CloseOutOfMemoryMsgGate() { return __atomic_exchange_n(&m_bOutOfMemoryMsgGate, false, __ATOMIC_RELAXED); }

  // ---- Sinks (IALMonitor) ----
  // Takes the global lock, the queue's write lock and the registration lock; dispatches what is
  // queued first, so that the sinks see every item in order. Not for the audio thread.
  void Register(VX::IALMonitorSink* in_pSink, VxUInt64 in_uWhatToMonitor) override;
  void Unregister(VX::IALMonitorSink* in_pSink) override;
  // Replaces the meter watches (allocates in category 14).
  void SetMeterWatches(const VxMonitorData::MeterWatch* in_pWatches, VxUInt32 in_uNumWatches) override;
  // The data-type mask watched for a bus and meter source (0 when none). Not thread-safe against
  // SetMeterWatches.
  static VxUInt8 GetMeterWatchDataTypes(VxUInt32 in_busID, VxMonitorData::MeterSource in_eSource);
  static VxUInt64 HashMeterWatchKey(VxUInt32 in_busID, VxMonitorData::MeterSource in_eSource) {
    return ((VxUInt64)in_eSource << 32) + in_busID;
  }
  bool GetAndClearMeterWatchesDirty() { return __atomic_exchange_n(&m_bMeterWatchesDirty, false, __ATOMIC_RELAXED); }

  // ---- Parameter deltas (engine/monitor/VxDeltaMonitor.cpp) ----
  // A parameter-delta item could not be queued: the next frame recaps every delta. Any thread.
  static void SetDeltaRecap() { __atomic_store_n(&m_bRecapDeltaMonitor, true, __ATOMIC_RELAXED); }
  // A delta recap is wanted and parameter deltas are still watched.
  static bool NeedsDeltaRecap() {
    return __atomic_load_n(&m_bRecapDeltaMonitor, __ATOMIC_RELAXED) && IsMonitoring(VxMonitorData::MonitorDataParamDelta);
  }
  // While the delta log is on: the game syncs' values (when it logs them), every voice's
  // parameters, the registry's output-bus volumes, then every bus's and voice's effect
  // parameters; clears the recap wish. Audio thread or under the global lock; no allocation
  // beyond the log's own growth.
  static void RecapParamDelta();

  // ---- Game-object positions (type 11; engine/monitor/VxMonitorPositions.cpp) ----
  // Marks a game object whose positions changed (once). Audio thread or under the global lock;
  // allocates (category 14) when the set grows. Nothing unless type 11 is watched.
  static void AddChangedGameObject(VxGameObjectID in_id);
  // One item listing the emitter positions, rays, listeners and distance probes of the marked
  // objects, then the marks go (also when nothing was written). Profiling item: dropped, never
  // waited for, when the queue is full. Audio thread, under the global lock; allocates.
  static void PostChangedGameObjPositions();
  // Frees the marks (the monitor's end).
  static void TermChangedGameObjects();
  static VxUInt32 NumChangedGameObjects();
  // Every registered game object marked and their positions posted (the recap of type 11).
  static void RecapRegisteredObjectPositions();
  // The audio-object counters start again and every bus reports its objects in full
  // (engine/monitor/VxPerf.cpp).
  static void RecapAudioObject();

  // Time stamp (type 0) and recap framing (type 55, sub-kinds 13 and 14). Any thread.
  static void Monitor_TimeStamp();
  // The settings items of a recap (type 55): timing (sub-kind 6) and init settings (1) always;
  // with bit 53 also memory settings (0), the random seed and counters (8), the language (9),
  // one item per streaming device (3) and the platform settings (7). Stops at the first item that
  // cannot be reserved. Registering thread, under the global lock.
  static void Monitor_Init(VxUInt64 in_uMask);
  // One property-override item (type 55 sub-kind 12) of n properties (ids and values, n of each):
  // nothing for n 0 or 86 and more. The node's ID, its is-bus flag and the game object (all ones
  // for the global overrides) lead the payload.
  static void RecapGameObjectPropValues(VxUniqueID in_nodeID, bool in_bIsBus, VxGameObjectID in_gameObj,
                                        VxUInt32 in_uNumProps, const VxUInt8* in_pPropIDs, const VxReal32* in_pValues);

  // ---- Profiler capture ----
  // Opens the file through the stream manager and registers a sink for every item type, which
  // first receives a recap of everything. VX_AlreadyConnected when a capture runs (it stays
  // untouched), the stream manager's result when the file cannot be opened (nothing registered),
  // VX_InsufficientMemory when the sink cannot be allocated (the stream is destroyed).
  // Allocates, blocks on the file and takes the global lock; not for the audio thread.
  VXRESULT StartProfilerCapture(const char* in_pszFileName);
  // Unregisters the sink, writes what it holds and closes the file. VX_Fail when no capture runs;
  // else the first write that failed during the capture, or VX_Success. Blocks on the file.
  VXRESULT StopProfilerCapture();
  bool IsProfilerCapturing() const { return m_pProfilerCapture != nullptr; }

  // Stream profiling: the stream manager's StartMonitoring / StopMonitoring, when it exists and
  // gives a profile interface.
  static void StartStreamProfiler();
  static void StopStreamProfiler();
  static void Monitor_RecapBegin();
  static void Monitor_RecapEnd();

  // API calls (type 44): the command-queue record about to be executed, copied byte for byte,
  // followed (when full recaps are watched too) by the data it only points to. Audio thread, or
  // the registering thread during a recap; nothing unless type 44 is watched.
  static void Monitor_Api_Function(VxQueuedMsg* in_pRecord);

  // ---- Notifications (any thread; nothing without a monitor or when the type is not watched) ----
  // Each builds one item of its type under the queue's write lock and publishes it; an item that
  // cannot be queued is not written. None allocates; like any post they may wait for room when
  // the queue is full (never on a thread that is dispatching).

  // Type 47, once per audio frame (audio thread): the frame's and the plug-ins' performance-counter
  // ticks; also stores the CPU percentages in the resource monitor when it has subscribers, and
  // wakes the monitor thread. Does not allocate or lock beyond the queue's write lock.
  static void Monitor_EndOfFrame(VxInt64 in_iFrameTicks, VxInt64 in_iPluginTicks);

  // Game objects. Registration (type 12): flags of MakeObjRegFlags; the name is copied when flag
  // bit 4 is set. Unless it is a recap, the name table follows: an unregistration forgets the
  // object, a registration with a non-empty name sets its name (also when no sink watches type 12;
  // the table allocates in category 14). Called on the audio thread under the global lock.
  static void Monitor_ObjectRegistration(VxUInt8 in_uFlags, VxGameObjectID in_gameObj, const char* in_pszName,
                                         bool in_bRecap = false);
  // The name the table keeps for a game object, or null. Not thread-safe against registration.
  static const char* GetGameObjectName(VxGameObjectID in_gameObj);
  // Type 1: a playing object's notification (a history count above 32 is stored as 32).
  static void Monitor_ObjectNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                  const VxCustomParamType& in_rCustomParam, VxUInt32 in_eReason,
                                  const VxCntrHistArray& in_rHist, VxUniqueID in_targetID, bool in_bIsBus,
                                  VxInt32 in_iTimeValue = 0, VxUniqueID in_playlistItemID = 0);
  // Type 1 for a bus of the lower engine: zeroed, then game object, reason, bus ID, is-bus 1.
  static void Monitor_ObjectBusNotif(VxGameObjectID in_gameObj, VxUInt32 in_eReason, VxUniqueID in_busID);
  // Type 25: a marker or a music user cue (the history's count is copied unchanged).
  static void Monitor_MarkersNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                   const VxCustomParamType& in_rCustomParam, VxUInt32 in_eReason,
                                   const VxCntrHistArray& in_rHist, const char* in_pszLabel);

  // Type 37: the file name of a resolved external source, in UTF-16 (null: length 0).
  static void Monitor_ExternalSourceData(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_sourceID,
                                         const char* in_pszFileName);

  // Events and actions. No item for action ID 0 (types 6 and 7).
  static void Monitor_EventTriggered(VxPlayingID in_playingID, VxUniqueID in_eventID, VxGameObjectID in_gameObj,
                                     const VxCustomParamType& in_rCustomParam);
  static void Monitor_ActionDelayed(VxPlayingID in_playingID, VxUniqueID in_actionID, VxGameObjectID in_gameObj,
                                    VxInt32 in_iDelayMs, const VxCustomParamType& in_rCustomParam);
  static void Monitor_ActionTriggered(VxPlayingID in_playingID, VxUniqueID in_actionID, VxGameObjectID in_gameObj,
                                      const VxCustomParamType& in_rCustomParam);

  // A dialogue decision: the path's argument values, the draw out of 10000 (10000 when none was
  // made) and the probability it was compared with; the weighted byte and values A to C are the
  // decision tree's (its decision type; the playing ID, the eligible and the candidate counts).
  // The item type is the caller's (34). No item for object ID 0.
  static void Monitor_Dialogue(VxMonitorData::MonitorDataType in_eType, VxUniqueID in_objectID,
                               VxUniqueID in_resolvedNodeID, VxUInt32 in_uPathLength, const VxUInt32* in_pPath,
                               VxUInt32 in_uValueA, VxUInt16 in_uDraw, VxUInt16 in_uThreshold, VxUInt8 in_uWeighted,
                               VxUInt32 in_uValueB, VxUInt32 in_uValueC);

  // Parameters, switches, states.
  static void Monitor_StateChanged(VxUniqueID in_stateGroup, VxUniqueID in_previousState, VxUniqueID in_newState);
  // The registered object's game-object ID is taken from in_gameObj (VX_INVALID_GAME_OBJECT when
  // there is no object).
  static void Monitor_SwitchChanged(VxUniqueID in_switchGroup, VxUniqueID in_switchState, VxGameObjectID in_gameObj);
  static void Monitor_ParamChanged(VxUInt32 in_eReason, VxUniqueID in_nodeID, bool in_bIsBus, VxGameObjectID in_gameObj);
  // in_eValueMeaning: 0 default, 1 absolute, 2 offset.
  static void Monitor_SetParamNotif_Float(VxUInt32 in_eReason, VxUniqueID in_nodeID, bool in_bIsBus,
                                          VxGameObjectID in_gameObj, VxReal32 in_fValue, VxUInt32 in_eValueMeaning,
                                          VxInt32 in_iTransitionTimeMs);
  static void Monitor_BusNotification(VxUniqueID in_busID, VxUInt32 in_eKind, bool in_bFlag, VxUInt32 in_uIndex);
  static void Monitor_PathEvent(VxPlayingID in_playingID, VxUniqueID in_soundID, VxUInt32 in_ePathEvent,
                                VxUInt32 in_uIndex);

  // A bank's usage slot (type 29, 52 bytes): nothing for a null slot. in_bUnloaded: the slot goes
  // away (neither a load nor a preparation holds it). Bank thread or the registering thread.
  static void Monitor_LoadedBank(const CVxUsageSlot* in_pSlot, bool in_bUnloaded);
  // A media entry and its copies (type 31, 12 + 12 per copy): per copy the bank holding it (kind
  // 2), all ones (kind 4) or 0, its size and the format tag its header gives (0 when it does not
  // parse). The caller holds the bank manager's media lock. No allocation.
  static void Monitor_MediaPrepared(const VxMediaEntry& in_entry);

  // Banks, preparation. A null name gives a name length of 0.
  static void Monitor_BankNotif(VxUniqueID in_bankID, VxUniqueID in_secondID, VxUInt32 in_eReason, VxUInt32 in_uValue,
                                const char* in_pszName = nullptr);
  static void Monitor_EventPrepared(VxUniqueID in_eventID, VxUInt32 in_uPrepareCount);
  // in_eGroupType: 0 switch, 1 state.
  static void Monitor_GameSync(VxUniqueID in_groupID, VxUniqueID in_valueID, bool in_bPrepared, VxUInt32 in_eGroupType);
  static void Monitor_PrepareNotif(VxUInt32 in_eReason, VxUniqueID in_objectID, VxUniqueID in_groupID,
                                   VxUInt32 in_eGroupType, VxUInt32 in_uValue);

  // Music and MIDI (types 35 and 43); the values are the music engine's.
  static void Monitor_MusicSwitchTransNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUInt32 in_eReason,
                                            VxUInt32 in_uA, VxUInt32 in_uB, VxUInt32 in_uC, VxUInt32 in_uD,
                                            VxUInt32 in_uE, VxUInt32 in_uF, VxUInt32 in_uG, VxUInt32 in_uH,
                                            VxInt32 in_iTimeMs);
  static void Monitor_MusicTrackTransNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUInt32 in_eReason,
                                           VxUInt32 in_uA, VxUInt32 in_uB, VxUInt32 in_uC, VxUInt32 in_uD,
                                           VxInt32 in_iTimeMs);
  static void Monitor_MusicPlaylistTransNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUInt32 in_eReason,
                                              VxUInt32 in_uA, VxUInt32 in_uB, VxUInt32 in_uC, VxUInt32 in_uD,
                                              VxInt32 in_iTimeMs);
  static void Monitor_MusicPlaylistGameSelectNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                                   VxUInt32 in_eReason, VxUniqueID in_nodeID, VxUInt16 in_uFirstIndex,
                                                   bool in_bFirstFlag, VxUInt16 in_uSecondIndex, bool in_bSecondFlag);
  static void Monitor_MidiTargetNotif(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUInt32 in_eReason,
                                      VxUniqueID in_nodeID, VxUniqueID in_midiTargetID, VxInt32 in_iValue);
  // Type 43 sub-kind 1: the 12-byte MIDI event record.
  static void Monitor_MidiEvent(const VxMidiEventEx& in_midiEvent, VxGameObjectID in_gameObj, VxUniqueID in_trackID,
                                VxUniqueID in_midiTargetID);

  // Plug-in data (type 36), as a profiling item: never waits for room, dropped when the queue is
  // full. No item for size 0. in_pluginID is all ones when the context has no effect.
  static void Monitor_PluginSendData(const void* in_pData, VxUInt32 in_uSize, VxUniqueID in_nodeID,
                                     VxUInt32 in_eContextKind, VxGameObjectID in_gameObj, VxPluginID in_pluginID,
                                     VxUniqueID in_fxObjectID, bool in_bIsShareSet);
  // Type 17: a memory pool's name in UTF-16 (a character that does not convert becomes '?').
  // Nothing without a monitor or for a null name; the narrow form converts at most 259 characters.
  static void Monitor_SetPoolName(VxUInt32 in_uPoolIndex, const wchar_t* in_pszName);
  static void Monitor_SetPoolName(VxUInt32 in_uPoolIndex, const char* in_pszName);

  // ---- Streaming devices (the stream manager's life, for the profiler) ----
  // The copies of device settings are kept whether or not a monitor exists, under a lock of
  // their own; they allocate in category 14. Not for the audio thread.
  static void Monitor_StreamMgrInit(const VxStreamMgrSettings& in_settings);
  // Keeps a copy of the settings under the device ID (overwriting an older copy).
  static void Monitor_StreamingDeviceInit(VxDeviceID in_deviceID, const VxDeviceSettings& in_settings);
  // Forgets the device's settings (nothing when unknown).
  static void Monitor_StreamingDeviceDestroyed(VxDeviceID in_deviceID);
  // Forgets every device and frees the table.
  static void Monitor_StreamMgrTerm();
  // Copies the settings kept for the device; false when none are kept.
  static bool GetStreamingDeviceSettings(VxDeviceID in_deviceID, VxDeviceSettings& out_settings);
  static VxUInt32 NumStreamingDevices();

  // ---- Error posting (any thread; nothing without a monitor or when type 27 is not watched) ----
  // Writes one error item under the queue's write lock; may wait for room when the queue is
  // full (not on a thread that is dispatching). Does not allocate.
  // The code with the argument 0 for its template (which takes none or one).
  static void Monitor_PostCode(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel,
                               VxPlayingID in_playingID = VX_INVALID_PLAYING_ID,
                               VxGameObjectID in_gameObjID = VX_INVALID_GAME_OBJECT,
                               VxUniqueID in_objectID = VX_INVALID_UNIQUE_ID, bool in_bIsBus = false);
  static void Monitor_PostCodeWithParam(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel,
                                        VxUInt32 in_uParam, VxPlayingID in_playingID = VX_INVALID_PLAYING_ID,
                                        VxGameObjectID in_gameObjID = VX_INVALID_GAME_OBJECT,
                                        VxUniqueID in_objectID = VX_INVALID_UNIQUE_ID, bool in_bIsBus = false);
  // The arguments that the code's template asks for, in order ("%f" double, "%i" int, "%u" and
  // the 32-bit ID tags unsigned int, "%llu" and "$g" unsigned long long, "%s" const char*).
  static void Monitor_PostCode_VarArg(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel,
                                      VX::Monitor::MsgContext in_msgContext, ...);
  static void Monitor_PostCode_VaList(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel,
                                      const VX::Monitor::MsgContext& in_msgContext, va_list in_args);
  // Code 204 with the plug-in's message, its ID and the shareset; nothing for a null message or
  // the invalid plug-in ID (all bits set).
  static void Monitor_PostPluginError(const char* in_pszError, VX::Monitor::ErrorLevel in_eLevel, VxPluginID in_pluginID,
                                      VxUniqueID in_sharesetID, VxPlayingID in_playingID = VX_INVALID_PLAYING_ID,
                                      VxGameObjectID in_gameObjID = VX_INVALID_GAME_OBJECT,
                                      VxUniqueID in_objectID = VX_INVALID_UNIQUE_ID, bool in_bIsBus = false);
  // Code 190 with the game's text (a wide text is converted to at most 259 characters first).
  static void Monitor_PostString(const char* in_pszText, VX::Monitor::ErrorLevel in_eLevel,
                                 const VX::Monitor::MsgContext& in_msgContext = VX::Monitor::MsgContext());
  static void Monitor_PostString(const wchar_t* in_pszText, VX::Monitor::ErrorLevel in_eLevel,
                                 const VX::Monitor::MsgContext& in_msgContext = VX::Monitor::MsgContext());

  // The monitor's own reports. Queue full (code 98) is posted once, then not again until the
  // out-of-memory gate reopens; item too large (code 99) every time. Never block on a full queue
  // beyond what any error post does.
  static void MonitorQueueFull(VxUInt32 in_uSize);
  static void MonitorLargeMsg(VxUInt32 in_uSize);
  // Memory allocation failure (code 150), called by the memory manager; gated like code 98.
  // Does not allocate.
  static void MonitorAllocFailure(VxMemID in_memId, const char* in_pszCategory, size_t in_uSize, size_t in_uReserved,
                                  VxUInt64 in_uLimit);

  // ---- Local output (reached from the public monitor API) ----
  static void SetLocalOutput(VxUInt32 in_uErrorLevel, VX::Monitor::LocalOutputFunc in_pfnLocalOutput);
  static void AddTranslator(VxErrorMessageTranslator* in_pTranslator, bool in_bResetToDefault);
  static void ResetTranslator();

  VxMonitor();
  ~VxMonitor() override;
  VxMonitor(const VxMonitor&) = delete;
  VxMonitor& operator=(const VxMonitor&) = delete;

  // ---- Class-wide data ----
  static VxThread m_hThread;                 // the monitor thread (null handle when none)
  static VxUInt32 m_ThreadTime;              // ms of audio rendered since start (audio manager)
  static VxUInt8* m_pOfflineMessages;        // retained-errors position (sink recaps); null when none
  static bool m_bWroteErrors;                // an error item was queued since offline reporting began
  static bool m_bRecapDeltaMonitor;          // a parameter-delta recap is due
  static LocalOutputSink m_localOutputSink;  // the one local output sink

 private:
  struct SinkEntry {
    VX::IALMonitorSink* pSink;
    VxUInt64 uMask;
  };
  typedef CVxKeyList<VX::IALMonitorSink*, VxUInt64, VxListAlloc_BlockOnly, VxMemID_Profiler> MonitorSinks;

  VXRESULT InitMonitoring(VxUInt32 in_uQueuePoolSize);
  void ReleaseMonitoring();
  // Stops what runs for types that nobody watches any more.
  void HandleTypesRemoved(VxUInt64 in_uTypes);
  // Writes the recap of the types newly asked for (to the registering sink alone).
  void Recap(VxUInt64 in_uTypes);
  // Starts retaining error messages for a sink that registers later.
  void BeginOfflineErrorReporting();
  void SetNotifFilter(VxUInt64 in_uFilter) { __atomic_store_n(&m_uiNotifFilter, in_uFilter, __ATOMIC_RELAXED); }
  static VX_THREAD_RETURN_TYPE MonitorThreadFunc(VX_THREAD_ROUTINE_PARAMETER);
  // Frees the game-object name table and the streaming-device settings (the monitor's end).
  static void TermNotificationTables();
  static void PostFramingItem(VxUInt8 in_uSubKind);
  // One init item (sub-kind 3) per streaming device whose settings are kept; false at the first
  // that cannot be reserved.
  static bool PostStreamingDeviceSettings();
  // Step 0 of a recap with bit 0: the retained error messages again (true), else a fresh time stamp.
  bool ReplayOfflineMessages();
  // The engine-state recaps, each for its types (monitor/VxMonitorRecap.cpp).
  static void RecapRegisteredObjects(bool in_bDefaultListeners);
  static void RecapDataSoundBank();
  static void RecapRtpcs();
  static void RecapParamNodes();
  static void RecapStates();
  static void RecapMemoryPools();
  static void RecapMedia();
  static void RecapEvents();
  static void RecapPreparedGameSyncs();
  static void RecapPlayingEvents();
  static void RecapDevices();
  static void RecapStreamRecords();
  static void RecapIndexable();

  static VxMonitor* m_pInstance;

  VxEvent m_hMonitorEvent;      // the monitor thread sleeps on it
  VxEvent m_hMonitorDoneEvent;  // signalled at the end of every dispatch
  bool m_bStopThread;
  // While true, one queue-full (98) or allocation-failure (150) report may be posted; posting
  // closes it. A plain flag: two threads failing at the same moment may both post.
  bool m_bOutOfMemoryMsgGate;
  bool m_bStarted;
  bool m_bHasThread;           // the monitor thread runs (atomic: writers read it)
  VxUInt32 m_uNotifySignals = 0;  // SignalNotifyEvent's wake-ups (atomic: any thread signals)
  MonitorSinks m_sinkList;      // at most kMaxSinks, in registration order
  CVxLock m_registrationLock;   // recursive; held during every dispatch and while sinks change
  VxChunkRing m_ringItems;      // the queue, buffer in category 13
  VxUInt64 m_uiNotifFilter;     // union of the sinks' masks
  bool m_bMeterWatchesDirty;
  bool m_bTimersEnabled;        // the instrumentation timers were enabled for a watched type 15
  VxUInt64 m_uOfflineMark;      // the queue's write count where the retained messages begin
  VxLocalProfilerCaptureSink* m_pProfilerCapture;  // owned; the one running capture, or null
};
