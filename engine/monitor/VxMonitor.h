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

class VxErrorMessageTranslator;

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
  void SignalNotifyEvent() { if (m_hMonitorEvent) VXPLATFORM::VxSignalEvent(m_hMonitorEvent); }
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

  // Time stamp (type 0) and recap framing (type 55, sub-kinds 13 and 14). Any thread.
  static void Monitor_TimeStamp();
  static void Monitor_RecapBegin();
  static void Monitor_RecapEnd();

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
  static void PostFramingItem(VxUInt8 in_uSubKind);

  static VxMonitor* m_pInstance;

  VxEvent m_hMonitorEvent;      // the monitor thread sleeps on it
  VxEvent m_hMonitorDoneEvent;  // signalled at the end of every dispatch
  bool m_bStopThread;
  // While true, one queue-full (98) or allocation-failure (150) report may be posted; posting
  // closes it. A plain flag: two threads failing at the same moment may both post.
  bool m_bOutOfMemoryMsgGate;
  bool m_bStarted;
  bool m_bHasThread;           // the monitor thread runs (atomic: writers read it)
  MonitorSinks m_sinkList;      // at most kMaxSinks, in registration order
  CVxLock m_registrationLock;   // recursive; held during every dispatch and while sinks change
  VxChunkRing m_ringItems;      // the queue, buffer in category 13
  VxUInt64 m_uiNotifFilter;     // union of the sinks' masks
  bool m_bMeterWatchesDirty;
};
