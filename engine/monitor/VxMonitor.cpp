// The monitor: singleton and life, the monitor thread, dispatch to the sinks and sink
// registration.
#include "monitor/VxMonitor.h"

#include "base/VxHashList.h"
#include "jobs/VxGlobalLock.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "monitor/VxVexloErrorHandler.h"

using namespace VxMonitorData;

VxMonitor* VxMonitor::m_pInstance = nullptr;
VxThread VxMonitor::m_hThread = VX_NULL_THREAD;
VxUInt32 VxMonitor::m_ThreadTime = 0;
VxUInt8* VxMonitor::m_pOfflineMessages = nullptr;
bool VxMonitor::m_bWroteErrors = false;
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
      m_bMeterWatchesDirty(false) {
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
    __atomic_store_n(&m_bHasThread, true, __ATOMIC_RELEASE);
  }
  m_bStarted = true;
  return VX_Success;
}

VXRESULT VxMonitor::InitMonitoring(VxUInt32 in_uQueuePoolSize) {
  const VxUInt32 uSize = in_uQueuePoolSize ? in_uQueuePoolSize : kDefaultQueueSize;
  if (m_ringItems.Size() == 0 && m_ringItems.Init(VxMemID_MonitorQueue, uSize, uSize / 4) != VX_Success)
    return VX_InsufficientMemory;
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
    __atomic_store_n(&m_bStopThread, true, __ATOMIC_RELEASE);
    VXPLATFORM::VxSignalEvent(m_hMonitorEvent);
    VXPLATFORM::VxWaitForSingleThread(&m_hThread);
    VXPLATFORM::VxCloseThread(&m_hThread);
    __atomic_store_n(&m_bHasThread, false, __ATOMIC_RELEASE);
  }
  ReleaseMonitoring();
  m_bStarted = false;
}

void VxMonitor::ReleaseMonitoring() {
  VxVexloErrorHandler::Release();
  if (m_hMonitorEvent) VXPLATFORM::VxDestroyEvent(m_hMonitorEvent);
  if (m_hMonitorDoneEvent) VXPLATFORM::VxDestroyEvent(m_hMonitorDoneEvent);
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
    if (pMonitor->m_ringItems.IsEmpty()) VXPLATFORM::VxWaitForEvent(pMonitor->m_hMonitorEvent);
    if (__atomic_load_n(&pMonitor->m_bStopThread, __ATOMIC_ACQUIRE)) break;
    pMonitor->DispatchNotification(-1);
  }
  VX::MemoryMgr::TermForThread();
  VX_THREAD_RETURN;
}

bool VxMonitor::IsDispatchingOnThisThread() { return t_iDispatchDepth > 0; }

bool VxMonitor::DispatchNotification(VxInt32 in_iBudget) {
  ++t_iDispatchDepth;
  bool bItemsLeft = false;
  {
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
      m_ringItems.EndRead(pRead, (VxInt32)uSize);
    }
    if (m_hMonitorDoneEvent) VXPLATFORM::VxSignalEvent(m_hMonitorDoneEvent);
    for (VxUInt32 i = 0; i < uNumSinks; ++i) aSinks[i].pSink->FlushAccumulated();
  }
  --t_iDispatchDepth;
  return bItemsLeft;
}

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

// ---- Sinks ------------------------------------------------------------------------------------

bool VxMonitor::IsLocalMonitorOnly() {
  VxAutoLock<CVxLock> lock(m_registrationLock);
  return m_sinkList.Length() == 1 && m_sinkList.First()->Item.key == &m_localOutputSink;
}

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
  const bool bRefused = !bFound && in_uWhatToMonitor && uNumCopies >= kMaxSinks;
  if (bRefused) {
    // Never more than four sinks: a fifth is refused and nothing changes.
    VXPLATFORM::OutputDebugMsg("VxMonitor: too many sinks, registration refused\n");
    m_registrationLock.Unlock();
    m_ringItems.UnlockWrite();
    return;
  }
  m_sinkList.RemoveAll();

  const VxUInt64 uAdded = in_uWhatToMonitor & ~uOldMask;
  if (uAdded) {
    // The recap of the new types goes to this sink alone.
    m_sinkList.Set(in_pSink, uAdded);
    SetNotifFilter(uAdded);
    m_registrationLock.Unlock();
    Recap(uAdded);
    DispatchAll();
    m_registrationLock.Lock();
    m_sinkList.RemoveAll();
  }

  // The sinks in registration order, a new one last.
  for (VxUInt32 i = 0; i < uNumCopies; ++i) m_sinkList.Set(aCopies[i].pSink, aCopies[i].uMask);
  if (!bFound && in_uWhatToMonitor) m_sinkList.Set(in_pSink, in_uWhatToMonitor);

  HandleTypesRemoved(uOldFilter & ~uUnion);
  SetNotifFilter(uUnion);
  if (IsLocalMonitorOnly()) BeginOfflineErrorReporting();
  if (m_sinkList.IsEmpty()) m_ringItems.SignalOnWrite(false);
  m_registrationLock.Unlock();
  m_ringItems.UnlockWrite();
}

void VxMonitor::Unregister(VX::IALMonitorSink* in_pSink) {
  CVxFunctionCritical globalLock;
  VxAutoLock<CVxLock> lock(m_registrationLock);
  const VxUInt64 uOldFilter = GetNotifFilter();
  m_sinkList.Unset(in_pSink);
  VxUInt64 uFilter = 0;
  for (MonitorSinks::Iterator it = m_sinkList.Begin(); it != m_sinkList.End(); ++it) uFilter |= (*it).item;
  SetNotifFilter(uFilter);
  HandleTypesRemoved(uOldFilter & ~uFilter);
  if (IsLocalMonitorOnly()) BeginOfflineErrorReporting();
  if (m_sinkList.IsEmpty()) m_ringItems.SignalOnWrite(false);
}

void VxMonitor::HandleTypesRemoved(VxUInt64 /*in_uTypes*/) {
  // Stream profiling (types 19, 20), the parameter-delta monitor (56) and the instrumentation
  // timers (15) stop here once they exist; nothing else runs per watched type.
}

void VxMonitor::Recap(VxUInt64 in_uTypes) {
  // The engine-state recaps join this framing as their owners are built.
  if (in_uTypes == TypeBit(MonitorDataCommandReturn)) return;
  if (in_uTypes & TypeBit(MonitorDataTimeStamp)) Monitor_TimeStamp();
  __atomic_store_n(&m_pOfflineMessages, (VxUInt8*)nullptr, __ATOMIC_RELAXED);
  __atomic_store_n(&m_bWroteErrors, false, __ATOMIC_RELAXED);
  Monitor_RecapBegin();
  Monitor_RecapEnd();
}

void VxMonitor::BeginOfflineErrorReporting() {
  // Error posting sets the flag again; retaining the messages for a later sink comes with the
  // recaps.
  __atomic_store_n(&m_bWroteErrors, false, __ATOMIC_RELAXED);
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
  pMonitor->SetNotifFilter(uFilter | TypeBit(MonitorDataInit));
  { VxMonitorDataCreator creator(MonitorDataInit, 4, in_uSubKind); }
  pMonitor->SetNotifFilter(uFilter);
}

void VxMonitor::Monitor_RecapBegin() { PostFramingItem(Init_RecapBegin); }
void VxMonitor::Monitor_RecapEnd() { PostFramingItem(Init_RecapEnd); }

void VxMonitor::SetMeterWatches(const VxMonitorData::MeterWatch* in_pWatches, VxUInt32 in_uNumWatches) {
  s_meterWatchMap.RemoveAll();
  for (VxUInt32 i = 0; in_pWatches && i < in_uNumWatches; ++i)
    s_meterWatchMap.Set(HashMeterWatchKey(in_pWatches[i].busID, in_pWatches[i].meterSource),
                        in_pWatches[i].meterDataTypes);  // an entry that cannot be had is skipped
  __atomic_store_n(&m_bMeterWatchesDirty, true, __ATOMIC_RELAXED);
}

VxUInt8 VxMonitor::GetMeterWatchDataTypes(VxUInt32 in_busID, VxMonitorData::MeterSource in_eSource) {
  const VxUInt8* p = s_meterWatchMap.Exists(HashMeterWatchKey(in_busID, in_eSource));
  return p ? *p : 0;
}
