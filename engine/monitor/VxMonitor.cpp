// The monitor: singleton and life, the monitor thread, dispatch to the sinks and sink
// registration.
#include "monitor/VxMonitor.h"

#include <algorithm>
#include <cstring>

#include "base/VxHashList.h"
#include "base/VxRandom.h"
#include "comm/VxComm.h"
#include "comm/VxSettingsSnapshots.h"
#include "jobs/VxGlobalLock.h"
#include "monitor/VxDeltaMonitor.h"
#include "lower/VxLEngine.h"
#include "monitor/VxLocalProfilerCaptureSink.h"
#include "monitor/VxMonitorDataCreator.h"
#include "monitor/VxVexloErrorHandler.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/IVxStreamMgr.h"
#include "stream/VxStreamMgr.h"

using namespace VxMonitorData;

VxMonitor* VxMonitor::m_pInstance = nullptr;
VxThread VxMonitor::m_hThread = VX_NULL_THREAD;
VxUInt32 VxMonitor::m_ThreadTime = 0;
// Points into the ring's own buffer, at the time stamp that opens the retained messages. Nothing
// is copied or owned, so it is usable only while the ring exists and those bytes have not been
// overwritten.
VxUInt8* VxMonitor::m_pOfflineMessages = nullptr;
bool VxMonitor::m_bWroteErrors = false;
bool VxMonitor::m_bRecapDeltaMonitor = false;
LocalOutputSink VxMonitor::m_localOutputSink;

namespace {

// Meter watches: key (source << 32) + bus ID -> meter data-type mask.
typedef VxHashList<VxUInt64, VxUInt8, VxArrayAllocatorNoAlign<VxMemID_Profiler>> MeterWatchMap;
MeterWatchMap s_meterWatchMap;

// Depth of dispatches running on this thread (a sink that posts runs inside one).
thread_local VxInt32 t_iDispatchDepth = 0;

}  // namespace

VxMonitor::VxMonitor()
    : m_hMonitorEvent(nullptr),
      m_hMonitorDoneEvent(nullptr),
      m_bStopThread(false),
      m_bOutOfMemoryMsgGate(true),
      m_bStarted(false),
      m_bHasThread(false),
      m_uiNotifFilter(0),
      m_bMeterWatchesDirty(false),
      m_bTimersEnabled(false),
      m_uOfflineMark(0),
      m_pProfilerCapture(nullptr) {
  // Nobody to wake until a sink registers.
  m_ringItems.SignalOnWrite(false);
}

VxMonitor::~VxMonitor() {
  Unregister(&m_localOutputSink);
  StopMonitoring();
  SetThreadTime(0);
  __atomic_store_n(&m_pOfflineMessages, (VxUInt8*)nullptr, __ATOMIC_RELAXED);
  __atomic_store_n(&m_bWroteErrors, false, __ATOMIC_RELAXED);
}

VxMonitor* VxMonitor::Instance() {
  if (!Get()) {
    VxMonitor* pMonitor = VxNew(VxMemID_Profiler, VxMonitor());
    // The release store pairs with the acquire load in Get, so a thread that sees the pointer also
    // sees the constructed monitor. A failed allocation stores null, and the next call tries
    // again.
    __atomic_store_n(&m_pInstance, pMonitor, __ATOMIC_RELEASE);
  }
  return Get();
}

void VxMonitor::Destroy() {
  VxMonitor* pMonitor = Get();
  if (!pMonitor) return;
  // Stopped while still reachable, so that reports during the stop find it; then unreachable.
  pMonitor->Unregister(&m_localOutputSink);
  pMonitor->StopMonitoring();
  __atomic_store_n(&m_pInstance, (VxMonitor*)nullptr, __ATOMIC_RELEASE);
  VxDelete(VxMemID_Profiler, pMonitor);
  TermNotificationTables();
}

// ---- Start and stop ---------------------------------------------------------------------------

VXRESULT VxMonitor::StartMonitoring(VxUInt32 in_uQueuePoolSize, const VxThreadProperties* in_pThreadProperties) {
  if (m_bStarted) return VX_Success;
  const VXRESULT eResult = InitMonitoring(in_uQueuePoolSize);
  if (eResult != VX_Success) return eResult;
  if (!__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE)) {
    VxThreadProperties props;
    if (in_pThreadProperties)
      props = *in_pThreadProperties;
    else
      VXPLATFORM::VxGetDefaultThreadProperties(props);
    __atomic_store_n(&m_bStopThread, false, __ATOMIC_RELAXED);
    VXPLATFORM::VxCreateThread(MonitorThreadFunc, this, props, &m_hThread, "VX::Monitor");
    if (!VXPLATFORM::VxIsValidThread(&m_hThread)) {
      VX_ASSERT_MSG("Could not create monitor thread");
      return VX_Fail;
    }
    // From this store on DispatchAll leaves the work to the thread and waits for it. Set before
    // the thread is known to exist, it could make a caller wait for a dispatch that nobody runs.
    __atomic_store_n(&m_bHasThread, true, __ATOMIC_RELEASE);
  }
  m_bStarted = true;
  return VX_Success;
}

VXRESULT VxMonitor::InitMonitoring(VxUInt32 in_uQueuePoolSize) {
  const VxUInt32 uSize = in_uQueuePoolSize ? in_uQueuePoolSize : kDefaultQueueSize;
  if (m_ringItems.Size() == 0 && m_ringItems.Init(VxMemID_MonitorQueue, uSize, uSize / 4) != VX_Success)
    return VX_InsufficientMemory;
  // Register later empties and refills this list without testing the results, so the room for all
  // kMaxSinks entries has to be obtained here, where a failure can still be returned.
  if (m_sinkList.Length() == 0 && m_sinkList.Reserve(kMaxSinks) != VX_Success) return VX_InsufficientMemory;
  __atomic_store_n(&m_bStopThread, false, __ATOMIC_RELAXED);
  if (!m_hMonitorEvent && VXPLATFORM::VxCreateEvent(m_hMonitorEvent) != VX_Success) return VX_Fail;
  if (!m_hMonitorDoneEvent && VXPLATFORM::VxCreateEvent(m_hMonitorDoneEvent) != VX_Success) return VX_Fail;
  VxVexloErrorHandler::Init();
  if (VxDeltaMonitorEnabled::Init() != VX_Success) return VX_InsufficientMemory;
  m_localOutputSink.Register();
  return VX_Success;
}

void VxMonitor::StopMonitoring() {
  if (VXPLATFORM::VxIsValidThread(&m_hThread)) {
    // The flag goes up before the signal, so that the woken thread finds it set and leaves its
    // loop. The join must precede ReleaseMonitoring, which destroys the event the thread sleeps on
    // and frees the ring it reads.
    __atomic_store_n(&m_bStopThread, true, __ATOMIC_RELEASE);
    VXPLATFORM::VxSignalEvent(m_hMonitorEvent);
    VXPLATFORM::VxWaitForSingleThread(&m_hThread);
    VXPLATFORM::VxCloseThread(&m_hThread);
    // Cleared before ReleaseMonitoring because a running capture is closed there, and its
    // DispatchAll must then dispatch on this thread instead of waiting for one that has ended.
    __atomic_store_n(&m_bHasThread, false, __ATOMIC_RELEASE);
  }
  ReleaseMonitoring();
  m_bStarted = false;
}

void VxMonitor::ReleaseMonitoring() {
  VxVexloErrorHandler::Release();
  if (m_hMonitorEvent) VXPLATFORM::VxDestroyEvent(m_hMonitorEvent);
  if (m_hMonitorDoneEvent) VXPLATFORM::VxDestroyEvent(m_hMonitorDoneEvent);
  // A capture still running ends with the monitor (its file is written and closed).
  if (m_pProfilerCapture) StopProfilerCapture();
  {
    VxAutoLock<CVxLock> lock(m_registrationLock);
    HandleTypesRemoved(GetNotifFilter());
    SetNotifFilter(0);
    m_sinkList.Term();
  }
  s_meterWatchMap.Term();
  VxDeltaMonitorEnabled::Term();
  TermChangedGameObjects();
  m_ringItems.Term(VxMemID_MonitorQueue);
}

// ---- The monitor thread and dispatch ----------------------------------------------------------

VX_THREAD_RETURN_TYPE VxMonitor::MonitorThreadFunc(VX_THREAD_ROUTINE_PARAMETER) {
  VxMonitor* pMonitor = static_cast<VxMonitor*>(lpParameter);
  VX::MemoryMgr::InitForThread();
  for (;;) {
    // The thread sleeps only on an empty ring, so items that arrived during the last dispatch are
    // taken at once. The stop flag is tested between waking and dispatching; this thread delivers
    // nothing more after seeing it.
    if (pMonitor->m_ringItems.IsEmpty()) VXPLATFORM::VxWaitForEvent(pMonitor->m_hMonitorEvent);
    if (__atomic_load_n(&pMonitor->m_bStopThread, __ATOMIC_ACQUIRE)) break;
    pMonitor->DispatchNotification(-1);
  }
  VX::MemoryMgr::TermForThread();
  VX_THREAD_RETURN;
}

bool VxMonitor::IsDispatchingOnThisThread() { return t_iDispatchDepth > 0; }

// A positive budget is counted down before each item, and reaching 0 stops the loop: 3 allows two
// items, while 1 allows none and returns true if anything is queued. A budget of 0 fails the first
// test and so sets no limit, like a negative one.
bool VxMonitor::DispatchNotification(VxInt32 in_iBudget) {
  VX::Instrument::Scope scope(0, "VxMonitor::DispatchNotification");
  ++t_iDispatchDepth;
  bool bItemsLeft = false;
  {
    // Held for the whole dispatch, sink calls included, so an Unregister on another thread waits
    // until no sink is being called. It also allows the masks to be copied once into an array
    // instead of walking the list for each item.
    VxAutoLock<CVxLock> lock(m_registrationLock);
    SinkEntry aSinks[kMaxSinks];
    VxUInt32 uNumSinks = 0;
    for (MonitorSinks::Iterator it = m_sinkList.Begin(); it != m_sinkList.End() && uNumSinks < kMaxSinks; ++it)
      aSinks[uNumSinks++] = {(*it).key, (*it).item};

    while (m_ringItems.Size() != 0 && !m_ringItems.IsEmpty()) {
      if (in_iBudget > 0 && --in_iBudget == 0) {
        bItemsLeft = true;
        break;
      }
      VxUInt8* pRead = m_ringItems.BeginRead();
      if (!pRead) break;
      const MonitorDataItem* pItem = reinterpret_cast<const MonitorDataItem*>(pRead);
      VX_ASSERT(pItem->eDataType < VxMonitorData::MonitorDataEndOfItems);
      const VxUInt32 uSize = RealSizeof(*pItem);
      const VxUInt64 uBit = TypeBit(pItem->eDataType);
      for (VxUInt32 i = 0; i < uNumSinks; ++i)
        if (aSinks[i].uMask & uBit) aSinks[i].pSink->MonitorNotification(*pItem, uSize, true);
      // Sinks get a reference into the ring, not a copy, so the item is released only after the
      // last interested one has returned. A sink that needs the data longer must copy it during
      // the notification, as the profiler capture does with its batch.
      m_ringItems.EndRead(pRead, (VxInt32)uSize);
    }
    // Signalled after every pass, even one that handed out nothing or stopped on its budget. Being
    // woken therefore does not prove that the queue is empty, and DispatchAll tests it again.
    if (m_hMonitorDoneEvent) VXPLATFORM::VxSignalEvent(m_hMonitorDoneEvent);
    for (VxUInt32 i = 0; i < uNumSinks; ++i) aSinks[i].pSink->FlushAccumulated();
  }
  --t_iDispatchDepth;
  return bItemsLeft;
}

// Tests the queue, dispatches or waits, then tests again, since other threads may have queued more
// meanwhile. Register and DispatchQueued hold the write lock around the call, which keeps those
// threads out and lets the loop end. The registration lock covers only the test, because the
// monitor thread needs it to dispatch.
void VxMonitor::DispatchAll() {
  for (;;) {
    {
      VxAutoLock<CVxLock> lock(m_registrationLock);
      if (m_ringItems.Size() == 0 || m_ringItems.IsEmpty() || m_sinkList.IsEmpty()) return;
    }
    // Without a thread (offline rendering, or not started yet) nobody else would dispatch; a
    // dispatch already running on this thread cannot be waited for either.
    if (IsDispatchingOnThisThread()) return;
    if (DispatchesSynchronously()) {
      DispatchNotification();
    } else {
      SignalNotifyEvent();
      WaitForDispatchDone();
    }
  }
}

void VxMonitor::DispatchQueued() {
  CVxFunctionCritical globalLock;
  m_ringItems.LockWrite();
  DispatchAll();
  m_ringItems.UnlockWrite();
}

// ---- Sinks ------------------------------------------------------------------------------------

bool VxMonitor::IsLocalMonitorOnly() {
  VxAutoLock<CVxLock> lock(m_registrationLock);
  return m_sinkList.Length() == 1 && m_sinkList.First()->Item.key == &m_localOutputSink;
}

// Compares the sink's old mask with the new one and recaps only the difference. A sink going from
// 0b0011 to 0b0110 gets a recap of 0b0100, keeps its place in the list and then counts in the
// filter with 0b0110. A mask of 0 removes the sink, as no copy of its entry is kept.
void VxMonitor::Register(VX::IALMonitorSink* in_pSink, VxUInt64 in_uWhatToMonitor) {
  if (!in_pSink) return;
  CVxFunctionCritical globalLock;
  m_ringItems.SignalOnWrite(true);
  m_ringItems.LockWrite();
  // Every item queued so far reaches the sinks registered so far.
  DispatchAll();

  m_registrationLock.Lock();
  const VxUInt64 uOldFilter = GetNotifFilter();
  SinkEntry aCopies[kMaxSinks];
  VxUInt32 uNumCopies = 0;
  VxUInt64 uOldMask = 0;
  bool bFound = false;
  VxUInt64 uUnion = in_uWhatToMonitor;
  for (MonitorSinks::Iterator it = m_sinkList.Begin(); it != m_sinkList.End() && uNumCopies < kMaxSinks; ++it) {
    if ((*it).key == in_pSink) {
      bFound = true;
      uOldMask = (*it).item;
      if (in_uWhatToMonitor) aCopies[uNumCopies++] = {in_pSink, in_uWhatToMonitor};
    } else {
      aCopies[uNumCopies++] = {(*it).key, (*it).item};
      uUnion |= (*it).item;
    }
  }
  // Only a sink that is not yet in the list can be refused; a known one replaces its own entry and
  // needs no further place.
  const bool bRefused = !bFound && in_uWhatToMonitor && uNumCopies >= kMaxSinks;
  if (bRefused) {
    // Never more than four sinks: a fifth is refused and nothing changes.
    VXPLATFORM::OutputDebugMsg("VxMonitor: too many sinks, registration refused\n");
    m_registrationLock.Unlock();
    m_ringItems.UnlockWrite();
    return;
  }
  // The other sinks leave the list while the recap runs, so that they are not sent state they
  // already have. The write lock taken above keeps items of other threads from mixing with it.
  m_sinkList.RemoveAll();

  const VxUInt64 uAdded = in_uWhatToMonitor & ~uOldMask;
  if (uAdded) {
    // The recap of the new types goes to this sink alone.
    m_sinkList.Set(in_pSink, uAdded);
    SetNotifFilter(uAdded);
    // The recap may fill the ring and wait for room, which the monitor thread can make only under
    // this lock. Kept here, it would leave both threads waiting for each other.
    m_registrationLock.Unlock();
    Recap(uAdded);
    // The recap has to be delivered completely before the list is rebuilt; items still in the ring
    // would otherwise go to the other sinks as well.
    DispatchAll();
    m_registrationLock.Lock();
    m_sinkList.RemoveAll();
  }

  // The sinks in registration order, a new one last.
  for (VxUInt32 i = 0; i < uNumCopies; ++i) m_sinkList.Set(aCopies[i].pSink, aCopies[i].uMask);
  if (!bFound && in_uWhatToMonitor) m_sinkList.Set(in_pSink, in_uWhatToMonitor);

  // These are the types that were watched before and are watched by nobody now: an old filter of
  // 0b0111 and a union of 0b0101 give 0b0010.
  HandleTypesRemoved(uOldFilter & ~uUnion);
  SetNotifFilter(uUnion);
  const bool bLocalOnly = IsLocalMonitorOnly();
  if (m_sinkList.IsEmpty()) m_ringItems.SignalOnWrite(false);
  // Without the registration lock: the mark's time stamp may wait for room, which the monitor
  // thread makes under that lock.
  m_registrationLock.Unlock();
  if (bLocalOnly) BeginOfflineErrorReporting();
  m_ringItems.UnlockWrite();
}

void VxMonitor::Unregister(VX::IALMonitorSink* in_pSink) {
  CVxFunctionCritical globalLock;
  bool bLocalOnly = false;
  {
    VxAutoLock<CVxLock> lock(m_registrationLock);
    const VxUInt64 uOldFilter = GetNotifFilter();
    // Nothing is dispatched beforehand, so items still queued no longer reach this sink. One that
    // wants them calls DispatchAll first, as VxLocalProfilerCaptureSink::Close does.
    m_sinkList.Unset(in_pSink);
    VxUInt64 uFilter = 0;
    for (MonitorSinks::Iterator it = m_sinkList.Begin(); it != m_sinkList.End(); ++it) uFilter |= (*it).item;
    SetNotifFilter(uFilter);
    HandleTypesRemoved(uOldFilter & ~uFilter);
    bLocalOnly = IsLocalMonitorOnly();
    if (m_sinkList.IsEmpty()) m_ringItems.SignalOnWrite(false);
  }
  // After the registration lock, as in Register.
  if (bLocalOnly) BeginOfflineErrorReporting();
}

void VxMonitor::HandleTypesRemoved(VxUInt64 in_uTypes) {
  if (in_uTypes & (TypeBit(MonitorDataStreamsRecord) | TypeBit(MonitorDataDevicesRecord))) StopStreamProfiler();
  if (in_uTypes & TypeBit(MonitorDataParamDelta)) VxDeltaMonitorEnabled::Disable();
  if ((in_uTypes & TypeBit(MonitorDataTimer)) && m_bTimersEnabled) {
    // The timers count their listeners: only the enable this monitor made is given back.
    m_bTimersEnabled = false;
    VxAudiolibTimer::Disable();
  }
}

bool VxMonitor::ReplayOfflineMessages() {
  // The retained messages are bytes the ring has already handed out, and a replay moves the read
  // position back to them. Mark and flag are cleared whatever the outcome, so one stretch is
  // replayed at most once.
  VxUInt8* pMark = __atomic_load_n(&m_pOfflineMessages, __ATOMIC_RELAXED);
  const bool bWrote = __atomic_load_n(&m_bWroteErrors, __ATOMIC_RELAXED);
  __atomic_store_n(&m_pOfflineMessages, (VxUInt8*)nullptr, __ATOMIC_RELAXED);
  __atomic_store_n(&m_bWroteErrors, false, __ATOMIC_RELAXED);
  if (!pMark || !bWrote) return false;
  // The retained items lie behind the read position, where later writers may have written once
  // the ring came round: replaying then would hand the sink bytes of other items as these.
  const VxUInt64 uWrittenSince = m_ringItems.WriteCount() - m_uOfflineMark;
  // The count includes the 8-byte time stamp at the mark. With a ring of 1048576 bytes, up to
  // 1048568 bytes written since the mark still allow a replay; anything above refuses it.
  if (uWrittenSince > (VxUInt64)m_ringItems.Size() - 8) return false;
  const MonitorDataItem* pItem = reinterpret_cast<const MonitorDataItem*>(pMark);
  VX_ASSERT(pItem && pItem->eDataType == VxMonitorData::MonitorDataTimeStamp);
  if (!pItem || pItem->eDataType != MonitorDataTimeStamp) return false;
  m_ringItems.ResetReadPtr(pMark);
  // The old time stamp gets the present time behind its 4-byte header, so the retained messages
  // follow a current time.
  const VxUInt32 uTime = GetThreadTime();
  std::memcpy(pMark + 4, &uTime, 4);
  return true;
}

void VxMonitor::Recap(VxUInt64 in_uTypes) {
  if (!VX::SoundEngine::IsInitialized() || in_uTypes == TypeBit(MonitorDataCommandReturn)) return;
  bool bReplayed = false;
  if (in_uTypes & TypeBit(MonitorDataTimeStamp)) {
    bReplayed = ReplayOfflineMessages();
    if (!bReplayed) Monitor_TimeStamp();
  }
  // A replay brings the retained recap-begin item with it.
  if (!bReplayed) Monitor_RecapBegin();
  Monitor_Init(in_uTypes);
  // This bit widens other recaps: it adds the parameter nodes by itself, but the RTPCs only
  // together with MonitorDataBankQueueItem and the playing events only together with
  // MonitorDataEvent.
  const bool bFull = (in_uTypes & TypeBit(kFullRecapBit)) != 0;
  if (in_uTypes & TypeBit(MonitorDataObjRegistration)) RecapRegisteredObjects(bFull);
  if (in_uTypes & TypeBit(MonitorDataGameObjPosition)) RecapRegisteredObjectPositions();
  if (in_uTypes & TypeBit(MonitorDataSoundBank)) RecapDataSoundBank();
  if ((in_uTypes & TypeBit(MonitorDataBankQueueItem)) && bFull) RecapRtpcs();
  if (bFull) RecapParamNodes();
  if (in_uTypes & TypeBit(MonitorDataState)) RecapStates();
  if (in_uTypes & TypeBit(MonitorDataMemoryPoolName)) RecapMemoryPools();
  if (in_uTypes & TypeBit(MonitorDataMedia)) RecapMedia();
  if (in_uTypes & TypeBit(MonitorDataEvent)) RecapEvents();
  if (in_uTypes & TypeBit(MonitorDataGameSync)) RecapPreparedGameSyncs();
  if ((in_uTypes & TypeBit(MonitorDataEvent)) && bFull) RecapPlayingEvents();
  if (in_uTypes & TypeBit(MonitorDataDevicesRecord)) {
    StartStreamProfiler();
    RecapDevices();
  }
  if (in_uTypes & TypeBit(MonitorDataStreamsRecord)) {
    StartStreamProfiler();
    RecapStreamRecords();
  }
  // The flag limits this to one Enable however often the type is recapped, which the single
  // Disable in HandleTypesRemoved then balances.
  if ((in_uTypes & TypeBit(MonitorDataTimer)) && !m_bTimersEnabled) {
    m_bTimersEnabled = true;
    VxAudiolibTimer::Enable();
  }
  if (in_uTypes & TypeBit(MonitorDataParamDelta)) {
    // The log must be on before the recap, because RecapParamDelta works only while it is.
    VxDeltaMonitorEnabled::Enable((in_uTypes & TypeBit(kLogGameSyncsBit)) != 0);
    RecapParamDelta();
  }
  if (in_uTypes & TypeBit(MonitorDataAudioObjects)) RecapAudioObject();
  if (in_uTypes & TypeBit(MonitorDataIndexable)) RecapIndexable();
  _CallGlobalExtensions(VxGlobalCallbackLocation_MonitorRecap);
  Monitor_RecapEnd();
}

void VxMonitor::BeginOfflineErrorReporting() {
  // Unregister arrives here without the write lock, while Register already holds it and takes it a
  // second time.
  m_ringItems.LockWrite();
  const VxUInt64 uFilter = GetNotifFilter();
  VX_ASSERT(uFilter & TypeBit(MonitorDataMessage));
  // The sink that remains need not watch these two types, and unwatched items are not written.
  // Their bits are added just long enough to queue the time stamp and the recap-begin item, which
  // a later replay starts with.
  SetNotifFilter(uFilter | TypeBit(MonitorDataTimeStamp) | TypeBit(MonitorDataInit));
  VxUInt8* pMark = nullptr;
  {
    VxMonitorDataCreator creator(MonitorDataTimeStamp, 8);
    if ((pMark = creator.Bytes()) != nullptr) {
      const VxUInt32 uTime = GetThreadTime();
      std::memcpy(pMark + 4, &uTime, 4);
    }
  }
  // The count after the time stamp: its own 8 bytes are the last the ring may take back.
  m_uOfflineMark = m_ringItems.WriteCount() - 8;
  // When the time stamp found no room this stores null, and ReplayOfflineMessages then gives up
  // before it uses the count taken above.
  __atomic_store_n(&m_pOfflineMessages, pMark, __ATOMIC_RELAXED);
  Monitor_RecapBegin();
  SetNotifFilter(uFilter);
  __atomic_store_n(&m_bWroteErrors, false, __ATOMIC_RELAXED);
  m_ringItems.UnlockWrite();
}

// ---- Settings items -----------------------------------------------------------------------------

namespace {

// Copies bytes, so the offset need not suit the type's alignment. The argument's type decides how
// much is written, which is why callers cast: a VxUInt16 at offset 4 fills bytes 4 and 5 only.
template <class T>
inline void PutAt(VxUInt8* in_p, VxUInt32 in_offset, const T& in_value) {
  std::memcpy(in_p + in_offset, &in_value, sizeof(T));
}

// One fixed-size init item, zeroed after its header; false when it cannot be reserved.
template <class F>
bool PostInitItem(VxUInt8 in_uSubKind, VxUInt32 in_uSize, F in_fill) {
  VxMonitorDataCreator creator(MonitorDataInit, in_uSize, in_uSubKind);
  VxUInt8* p = creator.Bytes();
  if (!p) return false;
  // Without this, fields that in_fill leaves out and the space behind a short payload would carry
  // old ring contents. The size must be at least 4, or the subtraction wraps.
  std::memset(p + 4, 0, in_uSize - 4);
  in_fill(p);
  return true;
}

// One settings snapshot (its layout is the wire format) as the init item of its sub-kind.
template <class R>
bool PostSnapshot(VxUInt8 in_uSubKind, const R& in_snapshot) {
  // A snapshot that outgrows the item stops the build here instead of letting the copy below run
  // past the reserved bytes.
  static_assert(sizeof(R) <= VxMonitorData::kInitItemSize - 4, "a snapshot fits one init item");
  return PostInitItem(in_uSubKind, VxMonitorData::kInitItemSize,
                      [&](VxUInt8* p) { std::memcpy(p + 4, &in_snapshot, sizeof(R)); });
}

}  // namespace

void VxMonitor::Monitor_Init(VxUInt64 in_uMask) {
  using namespace VxAudioLibSettings;
  const bool bFull = (in_uMask & TypeBit(kFullRecapBit)) != 0;
  if (!PostInitItem(Init_Timing, kInitItemSize, [](VxUInt8* p) {
        PutAt(p, 4, VXPLATFORM::g_fFreqRatio);
        PutAt(p, 8, g_pipelineCoreFrequency);
        PutAt(p, 12, g_uNumSamplesPerFrame & 0xFFFFu);
      }))
    return;
  if (bFull) {
    VX::MemoryMgr::GlobalStats stats;
    VX::MemoryMgr::GetGlobalStats(stats);
    VxMemSettings mem;
    mem.uMemoryLimit = stats.uMax;
    VxMonitorData::MemSettingsData snapshot;
    snapshot.Update(mem);
    if (!PostSnapshot(Init_MemSettings, snapshot)) return;
  }
  {
    VxMonitorData::InitSettingsData snapshot;
    snapshot.Update(g_settings);
    if (!PostSnapshot(Init_InitSettings, snapshot)) return;
  }
  if (!bFull) return;
  if (VX::Comm::IsInitialized()) {
    VxMonitorData::CommSettingsData snapshot;
    snapshot.Update(*VX::Comm::GetCurrentSettings());
    if (!PostSnapshot(Init_CommSettings, snapshot)) return;
  }
  if (!PostInitItem(Init_EngineState, kInitItemSize, [](VxUInt8* p) {
        // The seed has bytes 4 to 11 to itself and the buffer tick bytes 12 to 15; the tick is 0
        // without an audio manager.
        PutAt(p, 4, VXRANDOM::g_VxRng.Seed());
        PutAt(p, 12, g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : 0u);
        PutAt(p, 16, VX::SoundEngine::GetLastPlayingID());
      }))
    return;
  const char* pszLanguage = VX::IVxStreamMgr::Get() ? VX::StreamMgr::GetCurrentLanguage() : nullptr;
  if (!pszLanguage) pszLanguage = "";
  // The stored 16-bit length counts the terminator, so the text is cut at 65534 bytes to keep the
  // count within 65535. Besides the text the item needs 7 bytes: header 4, length 2, terminator 1.
  // "French" gives an item of 13 bytes and a stored length of 7, its terminator coming from the
  // zeroing in PostInitItem.
  const VxUInt32 uLength = (VxUInt32)std::min<size_t>(std::strlen(pszLanguage), 0xFFFEu);
  if (!PostInitItem(Init_Language, uLength + 7, [&](VxUInt8* p) {
        PutAt(p, 4, (VxUInt16)(uLength + 1));
        std::memcpy(p + 6, pszLanguage, uLength);
      }))
    return;
  if (!PostStreamingDeviceSettings()) return;
  PostInitItem(Init_PlatformSettings, 8 + sizeof(VxPlatformInitSettings), [](VxUInt8* p) {
    PutAt(p, 4, (VxUInt32)sizeof(VxPlatformInitSettings));
    std::memcpy(p + 8, &g_PDSettings, sizeof(VxPlatformInitSettings));
  });
}

void VxMonitor::StartStreamProfiler() {
  VX::IVxStreamMgr* pMgr = VX::IVxStreamMgr::Get();
  VX::IVxStreamMgrProfile* pProfile = pMgr ? pMgr->GetStreamMgrProfile() : nullptr;
  if (pProfile) pProfile->StartMonitoring();
}

void VxMonitor::StopStreamProfiler() {
  VX::IVxStreamMgr* pMgr = VX::IVxStreamMgr::Get();
  VX::IVxStreamMgrProfile* pProfile = pMgr ? pMgr->GetStreamMgrProfile() : nullptr;
  if (pProfile) pProfile->StopMonitoring();
}

void VxMonitor::Monitor_TimeStamp() {
  VxMonitorDataCreator creator(MonitorDataTimeStamp, 8);
  if (VxUInt8* p = creator.Bytes()) {
    const VxUInt32 uTime = GetThreadTime();
    std::memcpy(p + 4, &uTime, 4);
  }
}

void VxMonitor::PostFramingItem(VxUInt8 in_uSubKind) {
  VxMonitor* pMonitor = Get();
  if (!pMonitor) return;
  // Queued whatever the filter holds; like every item it reaches only the sinks watching type 55.
  // Called while the queue's write lock keeps every other writer out (registration), so the
  // filter is changed without the registration lock (which comes after the write lock).
  const VxUInt64 uFilter = pMonitor->GetNotifFilter();
  // The filter may lack this type during a recap, and the item would then not be queued. The
  // creator sits in a block of its own so that the item is published before the old filter
  // returns.
  pMonitor->SetNotifFilter(uFilter | TypeBit(MonitorDataInit));
  { VxMonitorDataCreator creator(MonitorDataInit, 4, in_uSubKind); }
  pMonitor->SetNotifFilter(uFilter);
}

void VxMonitor::Monitor_RecapBegin() { PostFramingItem(Init_RecapBegin); }
void VxMonitor::Monitor_RecapEnd() { PostFramingItem(Init_RecapEnd); }

void VxMonitor::SetMeterWatches(const VxMonitorData::MeterWatch* in_pWatches, VxUInt32 in_uNumWatches) {
  // The new list replaces the old one completely, so a null pointer or a count of 0 leaves no
  // watches. The dirty flag is raised last, when the table is filled.
  s_meterWatchMap.RemoveAll();
  for (VxUInt32 i = 0; in_pWatches && i < in_uNumWatches; ++i)
    s_meterWatchMap.Set(HashMeterWatchKey(in_pWatches[i].busID, in_pWatches[i].meterSource),
                        in_pWatches[i].meterDataTypes);  // an entry that cannot be had is skipped
  __atomic_store_n(&m_bMeterWatchesDirty, true, __ATOMIC_RELAXED);
}

VxUInt8 VxMonitor::GetMeterWatchDataTypes(VxUInt32 in_busID, VxMonitorData::MeterSource in_eSource) {
  // The key combines both values, so each meter source of a bus has its own mask: bus 5 with
  // source 1 is looked up as 4294967301.
  const VxUInt8* p = s_meterWatchMap.Exists(HashMeterWatchKey(in_busID, in_eSource));
  return p ? *p : 0;
}
