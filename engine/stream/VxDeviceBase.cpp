#include "stream/VxDeviceBase.h"

#include <sched.h>

#include <cstring>

#include "base/VxRandom.h"
#include "stream/VxAutoStmBase.h"
#include "stream/VxStreamMgr.h"
#include "stream/VxStreamMonitor.h"

namespace VX {
namespace StreamMgr {

// ---- Stream task ------------------------------------------------------------------------------

CVxStmTask::VxDeferredOpenData::~VxDeferredOpenData() {
  if (bOwnsName && pszFileName) VxFree(VxMemID_Streaming, const_cast<VxOSChar*>(pszFileName));
}

CVxStmTask::CVxStmTask()
    : pNextChanged(nullptr), m_padBeforeSchedFields(), pNextTask(nullptr), uSchedIndex(0), m_iLastTransferTime(0),
      m_pDevice(nullptr), m_fDeadlineKey(0.0f), m_eStmType(VX_StmTypeStandard),
      m_priority(VX_DEFAULT_PRIORITY), m_bIsToBeDestroyed(false), m_bRequiresScheduling(false),
      m_bIsReadyForIO(false), m_pOpenData(nullptr), m_pFileDesc(nullptr), m_pszStreamName(nullptr),
      m_uLLBlockSize(1), m_uStreamID(0), m_padAfterSchedFields(), uChangeState(0), m_uBytesSinceLastProfile(0),
      m_eOp(OpOpen),
      m_eOpenStatus(VX_StmOpenStatus_Idle), m_bHasReachedEof(false), m_bIsLanguageSpecific(false), m_bIsNew(true),
      m_bProfileAllowsDestruction(false), m_bWasActive(false), m_bIsInactive(false) {
  VXPLATFORM::PerformanceCounter(&m_iLastTransferTime);
}

CVxStmTask::~CVxStmTask() {
  if (m_pOpenData) VxDelete(VxMemID_Streaming, m_pOpenData);
  if (m_pFileDesc && m_pDevice) m_pDevice->GetLowLevelHook()->Close(m_pFileDesc);
  if (m_pszStreamName) VxFree(VxMemID_Streaming, m_pszStreamName);
}

VXRESULT CVxStmTask::Open(const VxFileOpenData& in_fileOpen, bool in_bIsAutomaticStream) {
  VxDeferredOpenData* pData = VxNew(VxMemID_Streaming, VxDeferredOpenData());
  if (!pData) return VX_InsufficientMemory;
  pData->eOpenMode = in_fileOpen.eOpenMode;
  pData->fileID = in_fileOpen.fileID;
  pData->pFlags = &pData->flags;
  if (in_fileOpen.pFlags) pData->flags = *in_fileOpen.pFlags;
  pData->bOrigIsLanguageSpecific = pData->flags.bIsLanguageSpecific;
  if (in_fileOpen.pszFileName) {
    size_t uLen = std::strlen(in_fileOpen.pszFileName);
    VxOSChar* pName = static_cast<VxOSChar*>(VxAlloc(VxMemID_Streaming, uLen + 1));
    if (!pName) {
      VxDelete(VxMemID_Streaming, pData);
      return VX_InsufficientMemory;
    }
    std::memcpy(pName, in_fileOpen.pszFileName, uLen + 1);
    pData->pszFileName = pName;
    pData->bOwnsName = true;
  }
  pData->flags.bIsAutomaticStream = in_bIsAutomaticStream;
  pData->pCallback = &CVxStmTask::OnDeferredOpen;
  pData->pCookie = this;
  m_pOpenData = pData;
  m_eOp = OpOpen;
  return MoveToNextDevice();
}

bool CVxStmTask::CanBeDestroyed() { return m_eOpenStatus != VX_StmOpenStatus_InFlight; }

void CVxStmTask::RaiseScheduling() {
  if (m_bRequiresScheduling || !m_pDevice) return;
  __atomic_store_n(&m_bRequiresScheduling, true, __ATOMIC_RELEASE);
  NoteSchedulingChange();
  m_bWasActive = true;
  m_bIsInactive = false;
  if (m_eStmType == VX_StmTypeStandard)
    m_pDevice->StdSemIncr();
  else
    m_pDevice->AutoSemIncr();
}

bool CVxStmTask::WaitsOn(const CVxIOThread* in_pIOThread) const {
  const CVxIOThread* pDevice = GetDevice();
  return pDevice == in_pIOThread;
}

void CVxStmTask::WaitOnceForDevice() {
  CVxDeviceBase* pDevice = GetDevice();
  if (pDevice) SetBlockedStatus();
  m_lockStatus.Unlock();
  if (pDevice)
    pDevice->WaitForIOCompletion(this);
  else
    VXPLATFORM::VxSleep(1);
  m_lockStatus.Lock();
  // A client that left because the stream moved to another device still carries its mark; it
  // re-marks itself, under this lock, before it waits again.
  ClearBlockedStatus();
}

void CVxStmTask::LowerScheduling() {
  if (!m_bRequiresScheduling) return;
  __atomic_store_n(&m_bRequiresScheduling, false, __ATOMIC_RELEASE);
  NoteSchedulingChange();
  if (m_pDevice) {
    if (m_eStmType == VX_StmTypeStandard)
      m_pDevice->StdSemDecr();
    else
      m_pDevice->AutoSemDecr();
  }
}

VXRESULT CVxStmTask::MoveToNextDevice() {
  if (m_eOp != OpOpen || !m_pOpenData) return VX_InvalidParameter;
  VxDeviceID deviceID = m_pDevice ? m_pDevice->GetDeviceID() : VX_INVALID_DEVICE_ID;
  VXRESULT eResult = AskFileLocationResolver(*m_pOpenData, deviceID);
  if (eResult == VX_NotImplemented) {
    if (deviceID == 0) return VX_NotImplemented;
    deviceID = 0;
  } else if (eResult != VX_Success) {
    return eResult;
  } else if (deviceID == VX_INVALID_DEVICE_ID) {
    VX_ASSERT(!"Resolver returned VX_Success with VX_INVALID_DEVICE_ID");
    return VX_NotImplemented;
  }
  CVxDeviceBase* pOldDevice;
  {
    VxAutoLock<CVxLock> lock(m_lockStatus);
    LowerScheduling();
    pOldDevice = m_pDevice;
  }
  if (pOldDevice) pOldDevice->RemoveTask(this);
  m_pOpenData->deviceID = deviceID;
  CVxDeviceBase* pDevice = CVxStreamMgr::AddTask(this, deviceID);
  if (!pDevice) {
    SetDevice(nullptr);
    VX_ASSERT(!"Unknown device ID returned by IVxFileLocationResolver.");
  } else {
    VxAutoLock<CVxLock> lock(m_lockStatus);
    SetReadyForIO(true);
    RaiseScheduling();
  }
  // A client blocked on the open may sleep on the old device's condition, which the new device
  // never signals: wake the old device's clients; this stream's client sees that its device changed
  // (WaitsOn) and goes back to sleep on the new one. The mark is left alone: the new device owns it
  // now and may already have cleared it. A client that reads the device after the switch above
  // waits on the new device directly.
  if (pOldDevice && pOldDevice != pDevice) pOldDevice->WakeAllClients();
  return pDevice ? VX_Success : VX_InvalidID;
}

VXRESULT CVxStmTask::PrepareOpen(VxAsyncFileOpenData*& out_pOpenData) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  VX_ASSERT(m_eOpenStatus == VX_StmOpenStatus_Idle);
  m_eOpenStatus = VX_StmOpenStatus_InFlight;
  SetReadyForIO(false);
  LowerScheduling();
  m_pDevice->IncrementIOCount();
  out_pOpenData = m_pOpenData;
  if (!m_pOpenData) {
    m_eOpenStatus = VX_StmOpenStatus_Complete;
    return VX_Fail;
  }
  return VX_Success;
}

void CVxStmTask::OnDeferredOpen(VxAsyncFileOpenData* in_pOpenData, VXRESULT in_eResult) {
  VX_ASSERT(in_eResult != VX_Deferred);
  if (!in_pOpenData || !in_pOpenData->pCookie) return;
  if (in_eResult == VX_Deferred) in_eResult = VX_Fail;
  static_cast<CVxStmTask*>(in_pOpenData->pCookie)->HandleFileOpenResult(in_pOpenData, in_eResult);
}

void CVxStmTask::HandleFileOpenResult(VxAsyncFileOpenData* in_pOpenData, VXRESULT in_eResult) {
  VxDeferredOpenData* pData = static_cast<VxDeferredOpenData*>(in_pOpenData);
  VxFileDesc* pDesc = in_eResult == VX_Success ? pData->pFileDesc : nullptr;
  if (in_eResult != VX_Success && pData->pFileDesc) pData->pFileDesc = nullptr;  // the hook keeps failed ones
  CVxDeviceBase* pDevice = m_pDevice;
  // A file opened for reading that holds nothing is bad content, not a broken program: the open
  // fails with VX_InvalidFileSize (reported below with the paths tried) and the file is closed,
  // whatever the hook made of it.
  if (pDesc && pData->eOpenMode == VX_OpenModeRead && pDesc->iFileSize <= 0) {
    if (pDevice) pDevice->GetLowLevelHook()->Close(pDesc);
    pDesc = nullptr;
    pData->pFileDesc = nullptr;
    in_eResult = VX_InvalidFileSize;
  }
  m_lockStatus.Lock();
  if (pDevice) pDevice->DecrementIOCount();
  bool bComplete = (in_eResult == VX_Success);
  if (!bComplete && !m_bIsToBeDestroyed) {
    if (pData->flags.bIsLanguageSpecific && pData->flags.uCompanyID == 0 && VX::IsBankCodecID(pData->flags.uCodecID)) {
      pData->flags.bIsLanguageSpecific = false;
      SetReadyForIO(true);
      RaiseScheduling();
    } else {
      pData->flags.bIsLanguageSpecific = pData->bOrigIsLanguageSpecific;
      m_eOpenStatus = VX_StmOpenStatus_Idle;  // MoveToNextDevice may hand it to a device at once
      m_lockStatus.Unlock();
      VXRESULT eMove = MoveToNextDevice();
      // Once on the next device, the open is that device's: its completion finishes the task, which
      // may already have happened, so nothing of the task may be touched here any more.
      if (eMove == VX_Success) return;
      if (eMove != VX_NotImplemented) in_eResult = eMove;
      m_lockStatus.Lock();
      bComplete = true;
    }
  }
  if (m_bIsToBeDestroyed) {
    if (pDesc && m_pDevice) m_pDevice->GetLowLevelHook()->Close(pDesc);
    m_eOpenStatus = VX_StmOpenStatus_Complete;
    VxDelete(VxMemID_Streaming, m_pOpenData);
    m_pOpenData = nullptr;
    OnDestroyable();
    m_lockStatus.Unlock();
    return;
  }
  if (bComplete) {
    // Report a failure before the client is woken, so that nothing runs on its behalf afterwards.
    VXRESULT eReport = VX_Success;
    if (in_eResult != VX_Success || !pDesc) eReport = in_eResult == VX_Success ? VX_Fail : in_eResult;
    if (eReport != VX_Success) {
      m_lockStatus.Unlock();
      MonitorFileOpenError(eReport, *pData);
      m_lockStatus.Lock();
    }
    m_eOpenStatus = VX_StmOpenStatus_Complete;
    m_bIsLanguageSpecific = pData->flags.bIsLanguageSpecific;
    m_pFileDesc = pDesc;
    if (pData->GetStreamName()) SetStreamName(pData->GetStreamName());
    OnFileDeferredOpen(*pData, in_eResult);
    m_pOpenData = nullptr;
    m_lockStatus.Unlock();
    VxDelete(VxMemID_Streaming, pData);
    return;
  }
  m_eOpenStatus = VX_StmOpenStatus_Idle;
  m_lockStatus.Unlock();
}

VXRESULT CVxStmTask::SetStreamName(const char* in_pszName) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  return ReplaceStreamingString(m_pszStreamName, in_pszName);
}

void CVxStmTask::GetInfo(VxStreamInfo& out_info) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  out_info.deviceID = m_pDevice ? m_pDevice->GetDeviceID() : VX_INVALID_DEVICE_ID;
  out_info.pszName = m_pszStreamName;
  out_info.uSize = m_pFileDesc && m_pFileDesc->iFileSize > 0 ? (VxUInt64)m_pFileDesc->iFileSize : 0;
  out_info.bIsOpen = m_pFileDesc != nullptr;
  out_info.bIsLanguageSpecific = m_bIsLanguageSpecific;
}

void CVxStmTask::GetStreamRecord(VxStreamRecord& out_record) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  out_record.uStreamID = m_uStreamID;
  out_record.deviceID = m_pDevice ? m_pDevice->GetDeviceID() : VX_INVALID_DEVICE_ID;
  if (m_pszStreamName) {
    VxUInt32 i = 0;
    for (; i < 63 && m_pszStreamName[i]; ++i) out_record.szStreamName[i] = (VxUtf16)(unsigned char)m_pszStreamName[i];
    out_record.szStreamName[i] = 0;
    out_record.uStringSize = i + 1;
  } else {
    out_record.szStreamName[0] = 0;
    out_record.uStringSize = 0;
  }
  out_record.uFileSize = FileSize();
  out_record.bIsAutoStream = m_eStmType != VX_StmTypeStandard;
  out_record.bIsCachingStream = m_eStmType == VX_StmTypeCaching;
}

void CVxStmTask::SetIsCachingStream() {
  VX_ASSERT(m_eStmType == VX_StmTypeAutomatic);
  m_eStmType = VX_StmTypeCaching;
}

VXRESULT CVxStmTask::SetPriority(VxInt8 in_priority) {
  if (in_priority < VX_MIN_PRIORITY || in_priority > VX_MAX_PRIORITY) {
    VX_ASSERT(!"Invalid stream heuristics");
    return VX_InvalidParameter;
  }
  if (__atomic_exchange_n(&m_priority, in_priority, __ATOMIC_RELAXED) != in_priority) NoteSchedulingChange();
  return VX_Success;
}

bool CVxStmTask::IsToBeDestroyed() const {
  if (!__atomic_load_n(&m_bIsToBeDestroyed, __ATOMIC_ACQUIRE)) return false;
  return !m_pDevice || !m_pDevice->IsMonitoring() || m_bProfileAllowsDestruction;
}

void CVxStmTask::InstantDestroy() {
  // A completion may still be finishing inside the status lock: let it leave first. (The check
  // runs inside the lock, which is recursive.)
  m_lockStatus.Lock();
  VX_ASSERT(IsToBeDestroyed() && CanBeDestroyed());
  m_lockStatus.Unlock();
  VxDelete(VxMemID_Streaming, this);
}

void CVxStmTask::ClampRequestSizeToEof(VxUInt64 in_uPosition, VxUInt32& io_uSize, bool& out_bEof) {
  VxUInt64 uFileSize = FileSize();
  if (in_uPosition + io_uSize > uFileSize) {
    out_bEof = true;
    io_uSize = in_uPosition >= uFileSize ? 0 : (VxUInt32)(uFileSize - in_uPosition);
  } else {
    out_bEof = false;
  }
  if (m_eStmType == VX_StmTypeCaching) {
    VxUInt64 uNominal = GetNominalBuffering();
    if (in_uPosition + io_uSize > uNominal) io_uSize = in_uPosition >= uNominal ? 0 : (VxUInt32)(uNominal - in_uPosition);
  }
}

// ---- Device base ------------------------------------------------------------------------------

CVxDeviceBase::CVxDeviceBase(IVxLowLevelIOHook* in_pHook)
    : m_time(0), m_pLowLevelHook(in_pHook), m_uGranularity(0), m_fTargetAutoStmBufferLength(0),
      m_deviceID(VX_INVALID_DEVICE_ID), m_uMaxCachePinnedBytes(0), m_uCurCachePinnedBytes(0), m_uNumActiveStreams(0),
      m_uBytesLowLevelThisInterval(0), m_uBytesThisInterval(0), m_uNumLowLevelRequests(0),
      m_uNumLowLevelRequestsCancelled(0), m_uBytesThisSession(0), m_uCacheBytesThisSession(0), m_bIsMonitoring(false),
      m_bIsNew(true), m_bTasksListLockAcquired(false), m_pSpareViews(nullptr), m_uNumSpareViews(0),
      m_pCandidates(nullptr), m_pCandidatePos(nullptr), m_ppStdKept(nullptr), m_uNumStdKept(0), m_stdBest(),
      m_bStdBestStale(true), m_uCandidateCapacity(0), m_uNumListedTasks(0), m_uNumCandidates(0), m_bKeptValid(false),
      m_bReleasedTasksLeft(false), m_bSweepThisPass(false), m_pLastPick(nullptr), m_uSchedulingChanges(0),
      m_pChangedHead(nullptr), m_pChangedTasks(nullptr), m_uChangesAtWalk(0), m_idChoosingThread(VX_NULL_THREAD),
      m_padBeforeReturned(), m_pReturnedViews(nullptr), m_padAfterReturned() {}

CVxDeviceBase::~CVxDeviceBase() {}

static void PostInvalidDeviceParam(const char* in_pszField) {
  PostMonitorCode(Monitor::ErrorCode_InvalidParameter, Monitor::ErrorLevel_Error, in_pszField,
                  "VX::StreamMgr::CreateDevice");
}

VXRESULT CVxDeviceBase::Init(const VxDeviceSettings& in_settings, VxDeviceID in_deviceID, bool in_bUseIOThread) {
  if (in_settings.uGranularity == 0) {
    VX_ASSERT(!"Invalid I/O granularity: must be non-zero");
    PostInvalidDeviceParam("VxDeviceSettings::uGranularity");
    return VX_InvalidParameter;
  }
  if (in_settings.uIOMemorySize != 0 && in_settings.fTargetAutoStmBufferLength < 0) {
    VX_ASSERT(!"Invalid automatic stream average buffering value");
    PostInvalidDeviceParam("VxDeviceSettings::fTargetAutoStmBufferLength");
    return VX_InvalidParameter;
  }
  if (in_settings.uMaxConcurrentIO == 0 || in_settings.uMaxConcurrentIO > 1024) {
    VX_ASSERT(!"Invalid maximum number of concurrent I/O");
    PostInvalidDeviceParam("VxDeviceSettings::uMaxConcurrentIO");
    return VX_InvalidParameter;
  }
  m_uGranularity = in_settings.uGranularity;
  m_fTargetAutoStmBufferLength = in_settings.fTargetAutoStmBufferLength;
  m_uMaxConcurrentIO = in_settings.uMaxConcurrentIO;
  m_deviceID = in_deviceID;
  m_uMaxCachePinnedBytes = in_settings.uMaxCachePinnedBytes;
  if (!ReserveCandidates(m_uMaxConcurrentIO > kMinCandidates ? m_uMaxConcurrentIO : kMinCandidates))
    return VX_InsufficientMemory;
  VXRESULT eResult = m_mgrMemIO.Init(in_settings, this);
  if (eResult != VX_Success) {
    VX_ASSERT(!"Failed creating IO memory manager.");
    PostMonitorCode(Monitor::ErrorCode_IODeviceInitFailed, Monitor::ErrorLevel_Error);
    return eResult;
  }
  MonitorStreamingDeviceInit(in_deviceID, in_settings);
  return CVxIOThread::Init(in_settings.threadProperties, in_bUseIOThread);
}

void CVxDeviceBase::Destroy() {
  MonitorStreamingDeviceDestroyed(m_deviceID);
  Term();
  TakeBackReturnedMemory();  // handed in after the thread's last look
  m_arStreamProfiles.Term();
  while (CVxStmMemView* pView = m_pSpareViews) {
    m_pSpareViews = pView->pNextView;
    VxDelete(VxMemID_Streaming, static_cast<CVxStmMemViewDeferred*>(pView));
  }
  m_uNumSpareViews = 0;
  if (m_pCandidates) VxFree(VxMemID_Streaming, m_pCandidates);
  if (m_pCandidatePos) VxFree(VxMemID_Streaming, m_pCandidatePos);
  if (m_ppStdKept) VxFree(VxMemID_Streaming, m_ppStdKept);
  m_pCandidates = nullptr;
  m_pCandidatePos = nullptr;
  m_ppStdKept = nullptr;
  m_uNumStdKept = 0;
  m_uCandidateCapacity = 0;
  m_mgrMemIO.Term();
  this->~CVxDeviceBase();
  VX::MemoryMgr::Free(VxMemID_Streaming, this);
}

bool CVxDeviceBase::ReserveCandidates(VxUInt32 in_uCount) {
  if (in_uCount <= m_uCandidateCapacity) return true;
  VxUInt32 uCapacity = m_uCandidateCapacity * 2;
  if (uCapacity < in_uCount) uCapacity = in_uCount;
  VxSchedCandidate* pNew = static_cast<VxSchedCandidate*>(VxAlloc(VxMemID_Streaming, sizeof(VxSchedCandidate) * uCapacity));
  // Indexed by list place, 1 to the capacity.
  VxUInt32* pNewPos = static_cast<VxUInt32*>(VxAlloc(VxMemID_Streaming, sizeof(VxUInt32) * (uCapacity + 1)));
  CVxStmTask** ppNewStd = static_cast<CVxStmTask**>(VxAlloc(VxMemID_Streaming, sizeof(CVxStmTask*) * uCapacity));
  if (!pNew || !pNewPos || !ppNewStd) {
    if (pNew) VxFree(VxMemID_Streaming, pNew);
    if (pNewPos) VxFree(VxMemID_Streaming, pNewPos);
    if (ppNewStd) VxFree(VxMemID_Streaming, ppNewStd);
    return false;
  }
  for (VxUInt32 i = 0; i < m_uNumStdKept; ++i) ppNewStd[i] = m_ppStdKept[i];
  if (m_ppStdKept) VxFree(VxMemID_Streaming, m_ppStdKept);
  m_ppStdKept = ppNewStd;
  for (VxUInt32 i = 0; i < m_uNumCandidates; ++i) pNew[i] = m_pCandidates[i];
  for (VxUInt32 i = 0; i <= uCapacity; ++i) pNewPos[i] = i <= m_uCandidateCapacity && m_pCandidatePos ? m_pCandidatePos[i] : 0;
  if (m_pCandidates) VxFree(VxMemID_Streaming, m_pCandidates);
  if (m_pCandidatePos) VxFree(VxMemID_Streaming, m_pCandidatePos);
  m_pCandidates = pNew;
  m_pCandidatePos = pNewPos;
  m_uCandidateCapacity = uCapacity;
  return true;
}

void CVxDeviceBase::AddTask(CVxStmTask* in_pTask) {
  VxAutoLock<CVxLock> lock(m_lockTasksList);
  in_pTask->SetStreamID(CVxStreamMgr::NextStreamID());
  in_pTask->SetDevice(this);
  // Caching (pinned-file) streams are scheduled by the caching rules, under the pinned-bytes budget.
  if (in_pTask->StmType() == VX_StmTypeCaching) {
    m_listCachingTasks.AddFirst(in_pTask);
  } else {
    m_listTasks.AddFirst(in_pTask);
    // Room to keep every task as a candidate, so that no walk leaves one out. Without the memory
    // the scheduler keeps fewer and walks more often.
    ReserveCandidates(++m_uNumListedTasks);
  }
  NoteSchedulingChange();
}

void CVxDeviceBase::RemoveTask(CVxStmTask* in_pTask) {
  VxAutoLock<CVxLock> lock(m_lockTasksList);
  // The next device never takes the task on its change list: a device may only list the tasks it
  // deletes itself. Its changes count as changes of the task list there, as they do here meanwhile.
  ForgetTask(in_pTask);
  if (m_listTasks.Remove(in_pTask) == VX_Success)
    --m_uNumListedTasks;
  else
    m_listCachingTasks.Remove(in_pTask);
  in_pTask->pNextTask = nullptr;
  NoteSchedulingChange();
}

bool CVxDeviceBase::CleanupAt(TaskList& io_list, TaskList::IteratorEx& io_it) {
  CVxStmTask* pTask = io_it.pItem;
  // Most tasks are not released: one inline flag read settles them before the full test.
  if (!pTask->ProfileIsToBeDestroyed()) return false;
  if (pTask->IsToBeDestroyed() && pTask->CanBeDestroyed()) {
    io_it = io_list.Erase(io_it);
    if (&io_list == &m_listTasks) --m_uNumListedTasks;
    ForgetTask(pTask);
    pTask->InstantDestroy();
    return true;
  }
  return false;
}

// Visits every task of the list that is not released; a released task is deleted when it can be,
// else passed over (and counted in m_bReleasedTasksLeft). The list lock is held by the caller.
template <class TVisit>
inline void CVxDeviceBase::ForEachLiveTask(TVisit in_visit) {
  bool bReleasedLeft = false;
  TaskList::IteratorEx it = m_listTasks.BeginEx();
  while (it.pItem) {
    CVxStmTask* pTask = it.pItem;
    if (pTask->ProfileIsToBeDestroyed()) {
      if (!CleanupAt(m_listTasks, it)) {
        bReleasedLeft = true;
        ++it;
      }
      continue;
    }
    ++it;
    in_visit(pTask);
  }
  m_bReleasedTasksLeft = bReleasedLeft;
}

namespace {
// A task's deadline as the scheduler reads it at every choice: every task that is not a standard
// stream is an automatic (or caching) stream, whose deadline is computed in place, without the
// virtual call.
inline VxReal32 DeadlineOf(CVxStmTask* in_pTask) {
  if (in_pTask->StmType() == VX_StmTypeStandard) return in_pTask->EffectiveDeadline();
  return static_cast<CVxAutoStmBase*>(in_pTask)->CVxAutoStmBase::EffectiveDeadline();
}

// The best task found so far by a scheduler walk. The times since the last transfer, measured
// against the walk's one time stamp, only decide between two tasks at deadline 0 and equal
// priority. The choice's stamp is read once and kept while it stays the choice, and so is its wait
// once it was needed.
struct SchedChoice {
  CVxStmTask* pTask = nullptr;
  VxReal32 fDeadline = 0.0f;
  bool bRequiresScheduling = false;
  bool bStampKnown = false;
  bool bWaitKnown = false;
  VxInt64 iStamp = 0;
  VxReal32 fWait = 0.0f;

  void Take(CVxStmTask* in_pTask, VxReal32 in_fDeadline, bool in_bRequiresScheduling, bool in_bStampKnown,
            VxInt64 in_iStamp, bool in_bWaitKnown, VxReal32 in_fWait) {
    pTask = in_pTask;
    fDeadline = in_fDeadline;
    bRequiresScheduling = in_bRequiresScheduling;
    bStampKnown = in_bStampKnown;
    iStamp = in_iStamp;
    bWaitKnown = in_bWaitKnown;
    fWait = in_fWait;
  }
  VxInt64 Stamp() {
    if (!bStampKnown) {
      iStamp = pTask->LastTransferTime();
      bStampKnown = true;
    }
    return iStamp;
  }
  VxReal32 Wait(VxInt64 in_iNow) {
    if (!bWaitKnown) {
      fWait = VXPLATFORM::Elapsed(in_iNow, Stamp());
      bWaitKnown = true;
    }
    return fWait;
  }
};

// What Beats learnt of X on the way, so that it goes with X if X becomes the choice.
struct SchedProbe {
  bool bStampKnown = false;
  bool bWaitKnown = false;
  VxInt64 iStamp = 0;
  VxReal32 fWait = 0.0f;
};

// Whether task X (deadline d) beats the choice. At deadline 0 and equal priority, X wins when its
// TimeSinceLastTransfer is strictly greater than the choice's. That time is the elapsed ticks
// converted to float and divided by a positive constant, which never reverses an order: when X's
// stamp is not older than the choice's, its time cannot be greater, and only an older stamp needs
// the two times computed (rounding may still make them equal). Most tasks of a walk are settled
// by the one comparison of stamps.
inline bool Beats(CVxStmTask* in_pX, VxReal32 in_d, SchedChoice& io_ch, VxInt64 in_iNow, SchedProbe& out_probe) {
  if (in_d == 0.0f) {
    VxInt8 p = in_pX->Priority();
    VxInt8 chP = io_ch.pTask->Priority();
    if (p > chP) return true;
    if (io_ch.fDeadline > 0.0f) return true;
    if (p != chP || io_ch.fDeadline != 0.0f) return false;
    out_probe.iStamp = in_pX->LastTransferTime();
    out_probe.bStampKnown = true;
    if (out_probe.iStamp >= io_ch.Stamp()) return false;
    out_probe.fWait = VXPLATFORM::Elapsed(in_iNow, out_probe.iStamp);
    out_probe.bWaitKnown = true;
    return out_probe.fWait > io_ch.Wait(in_iNow);
  }
  return in_d < io_ch.fDeadline;
}
}  // namespace

namespace {
// Whether a walk that met y before x would choose x over y. The choice: a task that wants
// scheduling before one that does not; then the smaller deadline; at deadline 0, the higher
// priority, then the longer wait since the last transfer (see Beats); of equals, the first met.
template <class TCand>
inline bool ChosenOver(const TCand& in_x, const TCand& in_y, VxInt64 in_iNow) {
  if (in_x.bRequiresScheduling != in_y.bRequiresScheduling) return in_x.bRequiresScheduling;
  if (in_x.fDeadline != 0.0f) return in_x.fDeadline < in_y.fDeadline;
  if (in_x.priority > in_y.priority) return true;
  if (in_y.fDeadline > 0.0f) return true;
  if (in_x.priority != in_y.priority || in_y.fDeadline != 0.0f) return false;
  return in_x.iStamp < in_y.iStamp && VXPLATFORM::Elapsed(in_iNow, in_x.iStamp) > VXPLATFORM::Elapsed(in_iNow, in_y.iStamp);
}
}  // namespace

// The order of choice as a strict order: x before y when a walk would choose x over y, or when
// neither would be chosen over the other and x comes first in the list.
inline bool CVxDeviceBase::Before(const VxSchedCandidate& in_x, const VxSchedCandidate& in_y, VxInt64 in_iNow) {
  return ChosenOver(in_x, in_y, in_iNow) || (in_x.uListIndex < in_y.uListIndex && !ChosenOver(in_y, in_x, in_iNow));
}

// The kept candidates form a binary heap by Before: the first is the choice; each task knows its
// place (m_pCandidatePos), so that it is taken out or moved in a number of steps that grows with the
// logarithm of the number of tasks.
inline void CVxDeviceBase::SetCandidate(VxUInt32 in_uPos, const VxSchedCandidate& in_c) {
  m_pCandidates[in_uPos] = in_c;
  m_pCandidatePos[in_c.uListIndex] = in_uPos;
}

void CVxDeviceBase::SiftUp(VxUInt32 in_uPos, VxInt64 in_iNow) {
  const VxSchedCandidate c = m_pCandidates[in_uPos];
  while (in_uPos > 0) {
    const VxUInt32 uParent = (in_uPos - 1) / 2;
    if (!Before(c, m_pCandidates[uParent], in_iNow)) break;
    SetCandidate(in_uPos, m_pCandidates[uParent]);
    in_uPos = uParent;
  }
  SetCandidate(in_uPos, c);
}

void CVxDeviceBase::SiftDown(VxUInt32 in_uPos, VxInt64 in_iNow) {
  const VxSchedCandidate c = m_pCandidates[in_uPos];
  const VxUInt32 n = m_uNumCandidates;
  for (;;) {
    VxUInt32 uChild = 2 * in_uPos + 1;
    if (uChild >= n) break;
    if (uChild + 1 < n && Before(m_pCandidates[uChild + 1], m_pCandidates[uChild], in_iNow)) ++uChild;
    if (!Before(m_pCandidates[uChild], c, in_iNow)) break;
    SetCandidate(in_uPos, m_pCandidates[uChild]);
    in_uPos = uChild;
  }
  SetCandidate(in_uPos, c);
}

void CVxDeviceBase::SiftDownToLeaf(VxUInt32 in_uPos, VxInt64 in_iNow) {
  const VxSchedCandidate c = m_pCandidates[in_uPos];
  const VxUInt32 n = m_uNumCandidates;
  const VxUInt32 uStart = in_uPos;
  for (;;) {
    VxUInt32 uChild = 2 * in_uPos + 1;
    if (uChild >= n) break;
    if (uChild + 1 < n && Before(m_pCandidates[uChild + 1], m_pCandidates[uChild], in_iNow)) ++uChild;
    SetCandidate(in_uPos, m_pCandidates[uChild]);
    in_uPos = uChild;
  }
  while (in_uPos > uStart) {
    const VxUInt32 uParent = (in_uPos - 1) / 2;
    if (!Before(c, m_pCandidates[uParent], in_iNow)) break;
    SetCandidate(in_uPos, m_pCandidates[uParent]);
    in_uPos = uParent;
  }
  SetCandidate(in_uPos, c);
}

bool CVxDeviceBase::InsertCandidate(const VxSchedCandidate& in_c, VxInt64 in_iNow) {
  if (m_uNumCandidates == m_uCandidateCapacity) return false;
  SetCandidate(m_uNumCandidates++, in_c);
  SiftUp(m_uNumCandidates - 1, in_iNow);
  return true;
}

void CVxDeviceBase::WalkForPass() {
  const VxInt64 now = GetTime();
  m_uChangesAtWalk = __atomic_load_n(&m_uSchedulingChanges, __ATOMIC_ACQUIRE);
  m_uNumCandidates = 0;
  m_uNumStdKept = 0;
  MarkStdBestStale();
  m_pLastPick = nullptr;
  bool bLeftOut = false;
  VxUInt32 uIndex = 0;
  ForEachLiveTask([&](CVxStmTask* pTask) {
    ++uIndex;
    if (pTask->uSchedIndex != uIndex) pTask->uSchedIndex = uIndex;  // the line stays clean from walk to walk
    if (!pTask->ReadyForIO()) return;
    if (pTask->StmType() == VX_StmTypeStandard) {
      if (!KeepStd(pTask)) bLeftOut = true;
      return;
    }
    const VxSchedCandidate c = {pTask, DeadlineOf(pTask), pTask->LastTransferTime(), uIndex, pTask->Priority(),
                                pTask->RequiresScheduling()};
    if (m_uNumCandidates < m_uCandidateCapacity)
      SetCandidate(m_uNumCandidates++, c);
    else
      bLeftOut = true;
  });
  if (!bLeftOut)
    for (VxUInt32 i = m_uNumCandidates / 2; i-- > 0;) SiftDown(i, now);  // a heap of them, in linear time
  if (bLeftOut) {
    // The kept list could not grow to every task: keep the best one alone, and walk again at the
    // next answer.
    VxSchedCandidate best = {};
    uIndex = 0;
    ForEachLiveTask([&](CVxStmTask* pTask) {
      ++uIndex;
      if (!pTask->ReadyForIO()) return;
      const VxSchedCandidate c = {pTask, DeadlineOf(pTask), pTask->LastTransferTime(), uIndex, pTask->Priority(),
                                  pTask->RequiresScheduling()};
      if (!best.pTask || Before(c, best, now)) best = c;
    });
    m_uNumCandidates = m_uNumStdKept = 0;
    if (best.pTask) SetCandidate(m_uNumCandidates++, best);
  }
  m_bKeptValid = !bLeftOut;
}

bool CVxDeviceBase::KeepStd(CVxStmTask* in_pTask) {
  MarkStdBestStale();
  if (m_uNumStdKept == m_uCandidateCapacity) return false;
  m_ppStdKept[m_uNumStdKept++] = in_pTask;
  return true;
}

void CVxDeviceBase::NoteTaskChange(CVxStmTask* in_pTask) {
  const VxThreadID id = __atomic_load_n(&m_idChoosingThread, __ATOMIC_ACQUIRE);
  if (id != VX_NULL_THREAD && pthread_equal(id, VXPLATFORM::CurrentThread())) return;
  // A read-modify-write even when the task is listed already: the scheduler's clearing of the bit
  // then reads after it, and so sees what the caller changed before the call.
  const VxUInt32 uOld = __atomic_fetch_or(&in_pTask->uChangeState, (VxUInt32)CVxStmTask::kChangeListed, __ATOMIC_ACQ_REL);
  if (uOld == 0) {
    CVxStmTask* pHead = __atomic_load_n(&m_pChangedHead, __ATOMIC_RELAXED);
    do {
      in_pTask->pNextChanged = pHead;
    } while (!__atomic_compare_exchange_n(&m_pChangedHead, &pHead, in_pTask, true, __ATOMIC_RELEASE, __ATOMIC_RELAXED));
    return;
  }
  if (uOld & CVxStmTask::kChangeClosed) {
    // Closed lists are never listed again: give the bit back when this call set it.
    if (!(uOld & CVxStmTask::kChangeListed))
      __atomic_fetch_and(&in_pTask->uChangeState, ~(VxUInt32)CVxStmTask::kChangeListed, __ATOMIC_RELEASE);
    NoteSchedulingChange();
  }
}

void CVxDeviceBase::TakeChangedTasks() {
  // Pushes continue the release sequence of the head, so the acquire sees every link.
  CVxStmTask* p = __atomic_exchange_n(&m_pChangedHead, nullptr, __ATOMIC_ACQUIRE);
  while (p) {
    CVxStmTask* pNext = p->pNextChanged;
    p->pNextChanged = m_pChangedTasks;
    m_pChangedTasks = p;
    p = pNext;
  }
}

void CVxDeviceBase::PlaceChangedTasks(VxInt64 in_iNow) {
  TakeChangedTasks();
  // A change of the task list makes the next answer walk: the places would be lost.
  const bool bPlace =
      m_bKeptValid && __atomic_load_n(&m_uSchedulingChanges, __ATOMIC_ACQUIRE) == m_uChangesAtWalk;
  CVxStmTask* p = m_pChangedTasks;
  m_pChangedTasks = nullptr;
  while (p) {
    CVxStmTask* pNext = p->pNextChanged;
    // Off the list before its state is read: a change after this read lists it again.
    __atomic_fetch_and(&p->uChangeState, ~(VxUInt32)CVxStmTask::kChangeListed, __ATOMIC_ACQ_REL);
    if (bPlace) {
      PlaceAgain(p, in_iNow);
      if (p == m_pLastPick) m_pLastPick = nullptr;  // placed by its present state already
    }
    p = pNext;
  }
}

void CVxDeviceBase::RemoveCandidate(CVxStmTask* in_pTask, VxInt64 in_iNow) {
  if (in_pTask->StmType() == VX_StmTypeStandard) {
    for (VxUInt32 i = 0; i < m_uNumStdKept; ++i)
      if (m_ppStdKept[i] == in_pTask) {
        MarkStdBestStale();
        m_ppStdKept[i] = m_ppStdKept[--m_uNumStdKept];
        return;
      }
    // A standard stream can also be kept in the heap alone (see WalkForPass).
  }
  const VxUInt32 uPos = KeptPlace(in_pTask);
  if (uPos == kNotKept) return;
  const VxUInt32 uLast = --m_uNumCandidates;
  if (uPos == uLast) return;
  CVxStmTask* pMoved = m_pCandidates[uLast].pTask;
  SetCandidate(uPos, m_pCandidates[uLast]);
  SiftDown(uPos, in_iNow);
  if (m_pCandidates[uPos].pTask == pMoved) SiftUp(uPos, in_iNow);  // it may belong nearer the top instead
}

VxUInt32 CVxDeviceBase::KeptPlace(CVxStmTask* in_pTask) const {
  const VxUInt32 uIndex = in_pTask->uSchedIndex;
  if (!m_pCandidatePos || uIndex > m_uCandidateCapacity) return kNotKept;  // joined after the walk
  const VxUInt32 uPos = m_pCandidatePos[uIndex];
  return uPos < m_uNumCandidates && m_pCandidates[uPos].pTask == in_pTask ? uPos : kNotKept;
}

void CVxDeviceBase::PlaceAgain(CVxStmTask* in_pTask, VxInt64 in_iNow) {
  // The common case, a ready automatic task that stays kept: its entry takes the new state where
  // it stands and moves up or down from there (one sift, and only a comparison or two when its
  // order among its neighbours holds), instead of leaving the heap and joining it again.
  if (in_pTask->StmType() == VX_StmTypeAutomatic && in_pTask->GetDevice() == this &&
      !in_pTask->ProfileIsToBeDestroyed() && in_pTask->ReadyForIO()) {
    const VxUInt32 uPos = KeptPlace(in_pTask);
    if (uPos != kNotKept) {
      const VxSchedCandidate c = {in_pTask, DeadlineOf(in_pTask), in_pTask->LastTransferTime(), in_pTask->uSchedIndex,
                                  in_pTask->Priority(), in_pTask->RequiresScheduling()};
      SetCandidate(uPos, c);
      if (uPos == 0) {
        // The first is the task just answered: one more buffer in flight moves it down, most often
        // far down among tasks that each wait their turn.
        SiftDownToLeaf(0, in_iNow);
      } else {
        SiftUp(uPos, in_iNow);
        if (m_pCandidates[uPos].pTask == in_pTask) SiftDown(uPos, in_iNow);
      }
      return;
    }
  }
  RemoveCandidate(in_pTask, in_iNow);
  if (in_pTask->GetDevice() != this || in_pTask->StmType() == VX_StmTypeCaching) return;
  if (in_pTask->ProfileIsToBeDestroyed()) {
    m_bReleasedTasksLeft = true;  // deleted by the next pass's sweep once it can be
    return;
  }
  // What the walk visits: the live tasks of m_listTasks (caching streams are in the other list).
  if (!in_pTask->ReadyForIO()) return;
  // The list has room for every task of the device; should it not, the next answer walks.
  if (in_pTask->StmType() == VX_StmTypeStandard) {
    if (!KeepStd(in_pTask)) m_bKeptValid = false;
    return;
  }
  const VxSchedCandidate c = {in_pTask, DeadlineOf(in_pTask), in_pTask->LastTransferTime(), in_pTask->uSchedIndex,
                              in_pTask->Priority(), in_pTask->RequiresScheduling()};
  if (!InsertCandidate(c, in_iNow)) m_bKeptValid = false;
}

void CVxDeviceBase::ForgetTask(CVxStmTask* in_pTask) {
  VxAutoLock<CVxLock> lock(m_lockTasksList);
  const VxUInt32 uOld = __atomic_fetch_or(&in_pTask->uChangeState, (VxUInt32)CVxStmTask::kChangeClosed, __ATOMIC_ACQ_REL);
  if (!(uOld & CVxStmTask::kChangeClosed) && (uOld & CVxStmTask::kChangeListed)) {
    // Listed here: on the taken list, or on the shared one, or about to be (another thread set the
    // bit and pushes next). Unlink it from the taken list once it is there.
    for (VxUInt32 uSpins = 0;; ++uSpins) {
      TakeChangedTasks();
      CVxStmTask** pp = &m_pChangedTasks;
      while (*pp && *pp != in_pTask) pp = &(*pp)->pNextChanged;
      if (*pp) {
        *pp = in_pTask->pNextChanged;
        break;
      }
      if (uSpins < 64)
        VXPLATFORM::VxSpinHint();
      else
        sched_yield();
    }
    __atomic_fetch_and(&in_pTask->uChangeState, ~(VxUInt32)CVxStmTask::kChangeListed, __ATOMIC_RELEASE);
  }
  RemoveCandidate(in_pTask, GetTime());
  if (m_pLastPick == in_pTask) m_pLastPick = nullptr;
}

CVxStmTask* CVxDeviceBase::PassFindNextTask(VxReal32& out_fOpDeadline) {
  VxAutoLock<CVxLock> lock(m_lockTasksList);
  VxInt64 now;
  VXPLATFORM::PerformanceCounter(&now);
  __atomic_store_n(&m_time, now, __ATOMIC_RELEASE);
  // A pass's first answer deletes the released tasks that can go, as a walk would: they wait for
  // no scheduling of their own.
  if (m_bSweepThisPass) {
    m_bSweepThisPass = false;
    if (m_bReleasedTasksLeft) ForEachLiveTask([](CVxStmTask*) {});
  }
  const bool bMemoryShort = CannotScheduleAutoStreams();
  if (bMemoryShort || __atomic_load_n(&s_bWalkEveryChoice, __ATOMIC_RELAXED)) {
    ForgetSchedulerPass();  // whatever was kept is stale once memory runs out
    PlaceChangedTasks(now);  // only empties the list
    if (bMemoryShort) return ScheduleStdStmOnly(out_fOpDeadline);
    WalkForPass();
    return AnswerFirstCandidate(out_fOpDeadline);
  }
  // The task answered last had its transfer prepared, and other threads may have changed tasks
  // since: each goes back in its place by its new state.
  // A task on both is placed once (the change list clears the mark).
  PlaceChangedTasks(now);
  if (CVxStmTask* pLast = m_pLastPick) {
    m_pLastPick = nullptr;
    PlaceAgain(pLast, now);
  }
  if (!m_bKeptValid ||
      __atomic_load_n(&m_uSchedulingChanges, __ATOMIC_ACQUIRE) != m_uChangesAtWalk)
    WalkForPass();
  return AnswerFirstCandidate(out_fOpDeadline);
}

CVxStmTask* CVxDeviceBase::AnswerFirstCandidate(VxReal32& out_fOpDeadline) {
  // The first of the heap, or a standard stream before it: their deadlines shrink with time, so
  // each answer compares them as they are now (there are few).
  // Within a pass, they are compared as they were at its first answer, or since one of them changed
  // (as a walk at the start of the pass would see them).
  const VxInt64 now = GetTime();
  if (__atomic_load_n(&m_bStdBestStale, __ATOMIC_RELAXED)) {
    __atomic_store_n(&m_bStdBestStale, false, __ATOMIC_RELAXED);
    m_stdBest = VxSchedCandidate();
    for (VxUInt32 i = 0; i < m_uNumStdKept; ++i) {
      CVxStmTask* pTask = m_ppStdKept[i];
      const VxSchedCandidate s = {pTask, DeadlineOf(pTask), pTask->LastTransferTime(), pTask->uSchedIndex,
                                  pTask->Priority(), pTask->RequiresScheduling()};
      if (!m_stdBest.pTask || Before(s, m_stdBest, now)) m_stdBest = s;
    }
  }
  VxSchedCandidate c = {};
  if (m_uNumCandidates) c = m_pCandidates[0];
  if (m_stdBest.pTask && (!c.pTask || Before(m_stdBest, c, now))) c = m_stdBest;
  if (!c.pTask) return SchedulerFindNextCachingTask();
  out_fOpDeadline = c.fDeadline;
  // The best ready task wants nothing: the caching streams are asked instead. The kept list stays
  // as it is (no task of it was answered).
  if (!c.bRequiresScheduling) return SchedulerFindNextCachingTask();
  m_pLastPick = c.pTask;
  return c.pTask;
}

CVxStmTask* CVxDeviceBase::ScheduleStdStmOnly(VxReal32& out_fOpDeadline) {
  VxInt64 now = m_time;
  SchedChoice ch;
  ForEachLiveTask([&](CVxStmTask* pTask) {
    if (pTask->StmType() != VX_StmTypeStandard || !pTask->ReadyForIO()) return;
    VxReal32 d = pTask->EffectiveDeadline();
    SchedProbe probe;
    if (!ch.pTask || Beats(pTask, d, ch, now, probe))
      ch.Take(pTask, d, false, probe.bStampKnown, probe.iStamp, probe.bWaitKnown, probe.fWait);
  });
  if (ch.pTask) out_fOpDeadline = ch.fDeadline;
  return ch.pTask;
}

CVxStmTask* CVxDeviceBase::SchedulerFindNextCachingTask() {
  VxUInt32 uTotal = 0;
  bool bDeleted = false;
  TaskList::IteratorEx it = m_listCachingTasks.BeginEx();
  while (it.pItem) {
    if (CleanupAt(m_listCachingTasks, it)) {
      bDeleted = true;
      continue;
    }
    uTotal += it.pItem->GetVirtualBufferingSize();
    ++it;
  }
  CVxStmTask* pCand = nullptr;
  for (TaskList::Iterator i = m_listCachingTasks.Begin(); i != m_listCachingTasks.End(); ++i) {
    if (bDeleted) (*i)->StartCaching();
    if ((*i)->RequiresScheduling() && (!pCand || (*i)->Priority() > pCand->Priority())) pCand = *i;
  }
  if (pCand) {
    VxUInt32 uNominal = pCand->GetNominalBuffering();
    VxUInt32 uVirtual = pCand->GetVirtualBufferingSize();
    VxUInt32 uNeeded = uNominal > uVirtual ? uNominal - uVirtual : 0;
    // The next transfer is what must fit: the stream fills the budget up to its limit.
    if (uNeeded > m_uGranularity) uNeeded = m_uGranularity;
    while ((VxUInt64)uTotal + uNeeded > m_uMaxCachePinnedBytes) {
      CVxStmTask* pVictim = nullptr;
      for (TaskList::Iterator i = m_listCachingTasks.Begin(); i != m_listCachingTasks.End(); ++i)
        if ((*i)->GetVirtualBufferingSize() > 0 && (*i)->Priority() < pCand->Priority() &&
            (!pVictim || (*i)->Priority() < pVictim->Priority()))
          pVictim = *i;
      if (!pVictim) break;
      VxUInt32 uFreed = pVictim->StopCaching(uNeeded);
      uTotal = uFreed > uTotal ? 0 : uTotal - uFreed;
      if (uFreed == 0) break;
    }
    if ((VxUInt64)uTotal + uNeeded > m_uMaxCachePinnedBytes) {
      pCand->StopCaching(0);
      pCand = nullptr;
    }
  }
  __atomic_store_n(&m_uCurCachePinnedBytes, uTotal, __ATOMIC_RELEASE);
  return pCand;
}

void CVxDeviceBase::UpdateCachingPriority(CVxStmTask* in_pTask, VxInt8 in_priority) {
  if (in_pTask->Priority() != in_priority) in_pTask->SetPriority(in_priority);
  VxAutoLock<CVxLock> lock(m_lockTasksList);
  for (TaskList::Iterator i = m_listCachingTasks.Begin(); i != m_listCachingTasks.End(); ++i) (*i)->StartCaching();
}

bool CVxDeviceBase::ForceCleanup(bool in_bKill, VxInt8 in_priority) {
  bool bKilled = ForceTaskListCleanup(in_bKill, in_priority, m_listCachingTasks);
  return ForceTaskListCleanup(in_bKill && !bKilled, in_priority, m_listTasks) || bKilled;
}

bool CVxDeviceBase::ForceTaskListCleanup(bool in_bKill, VxInt8 in_priority, TaskList& io_list) {
  VxAutoLock<CVxLock> lock(m_lockTasksList);
  CVxStmTask* pLowest = nullptr;
  TaskList::IteratorEx it = io_list.BeginEx();
  while (it.pItem) {
    if (CleanupAt(io_list, it)) continue;
    CVxStmTask* p = it.pItem;
    ++it;
    if (in_bKill && p->ReadyForIO() && p->Priority() < in_priority && (!pLowest || p->Priority() < pLowest->Priority()))
      pLowest = p;
  }
  if (pLowest) {
    pLowest->Kill();
    return true;
  }
  return false;
}

bool CVxDeviceBase::ClearTaskList(TaskList& io_list) {
  TaskList::IteratorEx it = io_list.BeginEx();
  while (it.pItem) {
    CVxStmTask* p = it.pItem;
    if (!p->ProfileIsToBeDestroyed()) {
      p->Kill();
      ++it;
    } else if (p->CanBeDestroyed()) {
      it = io_list.Erase(it);
      if (&io_list == &m_listTasks) --m_uNumListedTasks;
      ForgetTask(p);
      p->InstantDestroy();
    } else {
      ++it;
    }
  }
  return io_list.IsEmpty();
}

bool CVxDeviceBase::ClearStreams() {
  TakeBackReturnedMemory();
  bool b1 = ClearTaskList(m_listTasks);
  bool b2 = ClearTaskList(m_listCachingTasks);
  return b1 && b2;
}

bool CVxDeviceBase::ExecuteCachedTransfer(CVxStmTask* in_pTask) {
  VxAutoLock<CVxIOThread> lock(*this);
  VxFileDesc* pDesc = nullptr;
  CVxLowLevelTransferDeferred* pXfer = nullptr;
  bool bExisting = false;
  CVxStmMemView* pView = in_pTask->PrepareTransfer(pDesc, pXfer, bExisting, true);
  VX_ASSERT(!pXfer || !"Asked for cached transfer only");
  VX_ASSERT(!bExisting || !"PrepareTransfer() should only return mem views that do not have pending transfers.");
  return in_pTask->Update(pView, pView ? VX_Success : VX_Cancelled, false) && pView;
}

void CVxDeviceBase::FlushCache() {
  VxAutoLock<CVxIOThread> lock(*this);
  m_mgrMemIO.FlushCache();
}

void CVxDeviceBase::PushTransferStatistics(VxUInt32 in_uSize, bool in_bLowLevel) {
  VxAutoLock<CVxIOThread> lock(*this);
  m_uBytesThisInterval += in_uSize;
  if (in_bLowLevel) {
    ++m_uNumLowLevelRequests;
    m_uBytesLowLevelThisInterval += in_uSize;
  }
}

CVxStmMemViewDeferred* CVxDeviceBase::NewMemView() {
  if (CVxStmMemView* pView = m_pSpareViews) {
    m_pSpareViews = pView->pNextView;
    --m_uNumSpareViews;
    return VxPlacementNew(pView) CVxStmMemViewDeferred();
  }
  return VxNew(VxMemID_Streaming, CVxStmMemViewDeferred());
}

void CVxDeviceBase::RecycleMemView(CVxStmMemView* in_pView) {
  VxUInt32 uPoolBlocks = m_uGranularity ? m_mgrMemIO.TotalBytes() / m_uGranularity : 0;
  if (m_uNumSpareViews >= m_uMaxConcurrentIO + uPoolBlocks + 16) {
    VxDelete(VxMemID_Streaming, static_cast<CVxStmMemViewDeferred*>(in_pView));
    return;
  }
  in_pView->pNextView = m_pSpareViews;
  m_pSpareViews = in_pView;
  ++m_uNumSpareViews;
}

void CVxDeviceBase::DestroyMemView(VxMemBlock* in_pClientBlock, CVxStmMemView* in_pView) {
  VxAutoLock<CVxIOThread> lock(*this);
  VxMemBlock* pBlock = in_pView->Detach();
  m_mgrMemIO.DestroyTempBlock(in_pClientBlock, pBlock);
  RecycleMemView(in_pView);
}

void CVxDeviceBase::DestroyMemViewAuto(CVxStmMemView* in_pView) {
  VxAutoLock<CVxIOThread> lock(*this);
  VxMemBlock* pBlock = in_pView->Detach();
  if (pBlock) m_mgrMemIO.ReleaseBlock(pBlock);
  RecycleMemView(in_pView);
}

void CVxDeviceBase::ReturnMemViewAuto(CVxStmMemView* in_pView) {
  if (!HasThread() || OnIOThread()) {
    DestroyMemViewAuto(in_pView);
    return;
  }
  CVxStmMemView* pHead = __atomic_load_n(&m_pReturnedViews, __ATOMIC_RELAXED);
  do {
    in_pView->pNextView = pHead;
  } while (!__atomic_compare_exchange_n(&m_pReturnedViews, &pHead, in_pView, true, __ATOMIC_SEQ_CST,
                                        __ATOMIC_RELAXED));
  WakeForReturnedMemory();
}

void CVxDeviceBase::TakeBackReturnedMemory() {
  // Sequentially consistent, against the pushers' look at the thread's sleeping mark.
  if (!__atomic_load_n(&m_pReturnedViews, __ATOMIC_SEQ_CST)) return;
  VxAutoLock<CVxIOThread> lock(*this);
  CVxStmMemView* pView = __atomic_exchange_n(&m_pReturnedViews, nullptr, __ATOMIC_SEQ_CST);
  while (pView) {
    CVxStmMemView* pNext = pView->pNextView;
    pView->pNextView = nullptr;
    DestroyMemViewAuto(pView);
    pView = pNext;
  }
}

VXRESULT CVxDeviceBase::StartMonitoring() {
  m_bIsMonitoring = true;
  m_uBytesLowLevelThisInterval = m_uBytesThisInterval = m_uNumLowLevelRequests = m_uNumLowLevelRequestsCancelled = 0;
  m_uBytesThisSession = m_uCacheBytesThisSession = 0;
  return VX_Success;
}

void CVxDeviceBase::OnProfileStart() {
  m_lockTasksList.Lock();
  m_bTasksListLockAcquired = true;
}

void CVxDeviceBase::OnProfileEnd() {
  m_bTasksListLockAcquired = false;
  m_lockTasksList.Unlock();
}

void CVxDeviceBase::GetDesc(VxDeviceDesc& out_desc) { m_pLowLevelHook->GetDeviceDesc(out_desc); }

void CVxDeviceBase::GetData(VxDeviceData& out_data) {
  VxAutoLock<CVxIOThread> lock(*this);
  TakeBackReturnedMemory();  // the figures count the buffers clients released
  m_mgrMemIO.GetProfilingData(m_deviceID, out_data);
  out_data.deviceID = m_deviceID;
  out_data.uGranularity = m_uGranularity;
  out_data.uNumActiveStreams = m_uNumActiveStreams;
  out_data.uBytesThisInterval = m_uBytesThisInterval;
  out_data.uLowLevelBytesThisInterval = m_uBytesLowLevelThisInterval;
  VX_ASSERT(m_uBytesThisInterval >= m_uBytesLowLevelThisInterval);
  // The session totals count each interval once: all bytes, and those served from the cache.
  m_uBytesThisSession += m_uBytesThisInterval;
  if (m_uBytesThisInterval >= m_uBytesLowLevelThisInterval)
    m_uCacheBytesThisSession += m_uBytesThisInterval - m_uBytesLowLevelThisInterval;
  out_data.fAvgCacheEfficiency =
      m_uBytesThisSession ? (VxReal32)(100.0 * (double)m_uCacheBytesThisSession / (double)m_uBytesThisSession) : 0.0f;
  out_data.uLowLevelRequestsCompleted = m_uNumLowLevelRequests;
  out_data.uLowLevelRequestsCancelled = m_uNumLowLevelRequestsCancelled;
  VxUInt32 uInFlight = GetNumConcurrentIO();
  out_data.uTransfersInFlight = uInFlight < m_uMaxConcurrentIO ? uInFlight : m_uMaxConcurrentIO;
  out_data.uHookData = m_pLowLevelHook->GetDeviceData();
  out_data.uCachePinnedBytes = CurCachePinnedBytes();  // the I/O thread stores it unlocked
  m_uBytesThisInterval = m_uBytesLowLevelThisInterval = m_uNumLowLevelRequests = m_uNumLowLevelRequestsCancelled = 0;
}

VxUInt32 CVxDeviceBase::GetNumStreams() {
  VX_ASSERT(m_bTasksListLockAcquired);
  m_arStreamProfiles.RemoveAll();
  m_uNumActiveStreams = 0;
  TaskList* lists[2] = {&m_listTasks, &m_listCachingTasks};
  for (TaskList* pList : lists)
    for (TaskList::Iterator i = pList->Begin(); i != pList->End(); ++i) {
      CVxStmTask* p = *i;
      if (!p->ProfileIsToBeDestroyed() || (p->IsNew() && p->IsProfileReady())) {
        if (m_arStreamProfiles.AddLast(static_cast<IVxStreamProfile*>(p)) && p->WasActive()) ++m_uNumActiveStreams;
      } else {
        p->ProfileAllowDestruction();
      }
    }
  return m_arStreamProfiles.Length();
}

IVxStreamProfile* CVxDeviceBase::GetStreamProfile(VxUInt32 in_uIndex) {
  VX_ASSERT(m_bTasksListLockAcquired);
  return in_uIndex < m_arStreamProfiles.Length() ? m_arStreamProfiles[in_uIndex] : nullptr;
}

}  // namespace StreamMgr
}  // namespace VX

bool VX::StreamMgr::CVxDeviceBase::s_bWalkEveryChoice = false;

// Debug starvation switch of automatic streams, and its generator.
bool g_bSimulateStreamStarvation = false;
CVxRng g_DebugRNG(1234567890);
