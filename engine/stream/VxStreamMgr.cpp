#include "stream/VxStreamMgr.h"

#include <cstring>

#include "stream/VxDeviceDeferredLinedUp.h"
#include "stream/VxStreamMonitor.h"

namespace VX {
namespace StreamMgr {

CVxStreamMgr::DeviceArray CVxStreamMgr::m_arDevices;
IVxFileLocationResolver* CVxStreamMgr::m_pFileLocationResolver = nullptr;
CVxLock CVxStreamMgr::m_lockResolver;
VxInt32 CVxStreamMgr::m_iNextStreamID = 0;
VxArray<CVxStreamMgr::LangChgObserver, const CVxStreamMgr::LangChgObserver&, VxArrayAllocatorNoAlign<VxMemID_Streaming>>
    CVxStreamMgr::m_arLangChgObserver;

namespace {
char m_szCurrentLanguage[32] = "";
bool g_bUseIOThread = true;
}  // namespace

IVxStreamMgr* Create(const VxStreamMgrSettings& in_settings) {
  if (!VX::MemoryMgr::IsInitialized()) {
    VX_ASSERT(!"Memory manager does not exist");
    return nullptr;
  }
  if (IVxStreamMgr::Get()) {
    VX_ASSERT(!"The stream manager should be created only once");
    return IVxStreamMgr::Get();
  }
  m_szCurrentLanguage[0] = 0;
  CVxStreamMgr* pMgr = VxNew(VxMemID_Streaming, CVxStreamMgr());
  if (pMgr) MonitorStreamMgrInit(in_settings);
  return IVxStreamMgr::Get();
}

void GetDefaultSettings(VxStreamMgrSettings&) {}

void GetDefaultDeviceSettings(VxDeviceSettings& out_s) {
  out_s.pIOMemory = nullptr;
  out_s.uIOMemorySize = 2 * 1024 * 1024;
  out_s.uIOMemoryAlignment = 16;
  out_s.uIOMemoryAttributes = 0;
  out_s.uGranularity = 16 * 1024;
  VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(out_s.threadProperties);
  out_s.fTargetAutoStmBufferLength = 380.0f;
  out_s.uMaxConcurrentIO = 8;
  out_s.bUseStreamCache = false;
  out_s.uMaxCachePinnedBytes = 0xFFFFFFFF;
}

void SetFileLocationResolver(IVxFileLocationResolver* in_pResolver) {
  VX_ASSERT(IVxStreamMgr::Get() || !"Stream manager does not exist");
  VxAutoLock<CVxLock> lock(CVxStreamMgr::m_lockResolver);
  CVxStreamMgr::m_pFileLocationResolver = in_pResolver;
}

IVxFileLocationResolver* GetFileLocationResolver() {
  VxAutoLock<CVxLock> lock(CVxStreamMgr::m_lockResolver);
  return CVxStreamMgr::m_pFileLocationResolver;
}

VXRESULT AskFileLocationResolver(VxAsyncFileOpenData& in_openData, VxDeviceID& io_idDevice) {
  VxAutoLock<CVxLock> lock(CVxStreamMgr::m_lockResolver);
  IVxFileLocationResolver* pResolver = CVxStreamMgr::m_pFileLocationResolver;
  return pResolver ? pResolver->GetNextPreferredDevice(in_openData, io_idDevice) : VX_NotImplemented;
}

VXRESULT CreateDevice(const VxDeviceSettings& in_settings, IVxLowLevelIOHook* in_pHook, VxDeviceID& out_idDevice) {
  out_idDevice = VX_INVALID_DEVICE_ID;
  CVxStreamMgr::DeviceArray& devices = CVxStreamMgr::m_arDevices;
  VxUInt32 uSlot = 0;
  while (uSlot < devices.Length() && devices[uSlot]) ++uSlot;
  if (uSlot == devices.Length() && !devices.AddLast(nullptr)) {
    VX_ASSERT(!"Could not add new device to list");
    return VX_InsufficientMemory;
  }
  CVxDeviceDeferredLinedUp* pDevice = VxNew(VxMemID_Streaming, CVxDeviceDeferredLinedUp(in_pHook));
  VXRESULT eResult = pDevice ? pDevice->Init(in_settings, uSlot, g_bUseIOThread) : VX_Fail;
  if (eResult != VX_Success) {
    VX_ASSERT(!"Cannot initialize IO device");
    if (pDevice) pDevice->Destroy();
    return eResult;
  }
  devices[uSlot] = pDevice;
  out_idDevice = uSlot;
  return VX_Success;
}

VXRESULT DestroyDevice(VxDeviceID in_deviceID) {
  CVxStreamMgr::DeviceArray& devices = CVxStreamMgr::m_arDevices;
  if (in_deviceID >= devices.Length() || !devices[in_deviceID]) return VX_InvalidParameter;
  devices[in_deviceID]->Destroy();
  devices[in_deviceID] = nullptr;
  return VX_Success;
}

VXRESULT PerformIO() {
  if (g_bUseIOThread) return VX_InvalidState;
  CVxStreamMgr::DeviceArray& devices = CVxStreamMgr::m_arDevices;
  for (VxUInt32 i = 0; i < devices.Length(); ++i)
    if (devices[i]) devices[i]->PerformIO();
  return VX_Success;
}

VXRESULT SetCurrentLanguage(const char* in_pszLanguageName) {
  if (!in_pszLanguageName) {
    VX_ASSERT(!"Invalid language string");
    return VX_Fail;
  }
  size_t uLen = std::strlen(in_pszLanguageName);
  if (uLen > 31 || (uLen && (in_pszLanguageName[uLen - 1] == '/' || in_pszLanguageName[uLen - 1] == '\\'))) {
    VX_ASSERT(!"Invalid language name");
    return VX_Fail;
  }
  std::memcpy(m_szCurrentLanguage, in_pszLanguageName, uLen + 1);
  auto& obs = CVxStreamMgr::m_arLangChgObserver;
  for (VxUInt32 i = obs.Length(); i > 0; --i) obs[i - 1].handler(m_szCurrentLanguage, obs[i - 1].cookie);
  return VX_Success;
}

const char* GetCurrentLanguage() { return m_szCurrentLanguage; }

VXRESULT AddLanguageChangeObserver(LanguageChangeHandler in_handler, void* in_pCookie) {
  CVxStreamMgr::LangChgObserver o = {in_handler, in_pCookie};
  return CVxStreamMgr::m_arLangChgObserver.AddLast(o) ? VX_Success : VX_Fail;
}

void RemoveLanguageChangeObserver(void* in_pCookie) {
  auto& obs = CVxStreamMgr::m_arLangChgObserver;
  for (VxUInt32 i = 0; i < obs.Length();) {
    if (obs[i].cookie == in_pCookie)
      obs.Erase(i);
    else
      ++i;
  }
}

void FlushAllCaches() {
  CVxStreamMgr::DeviceArray& devices = CVxStreamMgr::m_arDevices;
  for (VxUInt32 i = 0; i < devices.Length(); ++i)
    if (devices[i]) devices[i]->FlushCache();
}

VxUInt64 GetCurBufferPositionFromAutoStm(IVxAutoStream* in_pStream) {
  return in_pStream ? static_cast<CVxAutoStmDeferredLinedUp*>(in_pStream)->GetFirstBufferPosition() : 0;
}

bool UsingIOThread() { return g_bUseIOThread; }
void SetUsingIOThread(bool in_bUse) { g_bUseIOThread = in_bUse; }
void ResetUsingIOThread() { g_bUseIOThread = true; }

void OutputSearchedPaths(VXRESULT in_eResult, VxAsyncFileOpenData& in_openData, char* out_pszPaths, VxInt32 in_iSize) {
  if (!IVxStreamMgr::Get() || !out_pszPaths || in_iSize <= 0) return;
  // One resolver from the first question to the last: held, it can be neither removed nor
  // replaced by another with its own order of devices halfway through.
  VxAutoLock<CVxLock> lock(CVxStreamMgr::m_lockResolver);
  IVxFileLocationResolver* pResolver = CVxStreamMgr::m_pFileLocationResolver;
  if (!pResolver) return;
  VxDeviceID id = VX_INVALID_DEVICE_ID;
  VXRESULT e = pResolver->GetNextPreferredDevice(in_openData, id);
  if (e == VX_NotImplemented) {
    if (CVxDeviceBase* p0 = CVxStreamMgr::GetDevice(0))
      p0->GetLowLevelHook()->OutputSearchedPaths(in_eResult, in_openData, out_pszPaths, in_iSize);
    return;
  }
  while (e == VX_Success) {
    CVxDeviceBase* pDevice = CVxStreamMgr::GetDevice(id);
    if (!pDevice) break;
    char szOne[260] = "";
    pDevice->GetLowLevelHook()->OutputSearchedPaths(in_eResult, in_openData, szOne, (VxInt32)sizeof(szOne));
    if (szOne[0]) {
      if (out_pszPaths[0]) VXPLATFORM::SafeStrCat(out_pszPaths, "; ", (size_t)in_iSize);
      VXPLATFORM::SafeStrCat(out_pszPaths, szOne, (size_t)in_iSize);
    }
    e = pResolver->GetNextPreferredDevice(in_openData, id);
  }
}

void MonitorFileOpenError(VXRESULT in_eResult, VxAsyncFileOpenData& in_openData) {
  char szPaths[260];
  std::memset(szPaths, 0, sizeof(szPaths));
  OutputSearchedPaths(in_eResult, in_openData, szPaths, (VxInt32)sizeof(szPaths));
  char szID[25];
  const char* pszFile = in_openData.pszFileName;
  if (!pszFile) {
    VXPLATFORM::SafeStrFormat(szID, sizeof(szID), "with file ID: %u", in_openData.fileID);
    pszFile = szID;
  }
  Monitor::ErrorCode eCode = Monitor::ErrorCode_CannotOpenFile;
  if (in_eResult == VX_FileNotFound)
    eCode = Monitor::ErrorCode_FileNotFound;
  else if (in_eResult == VX_FilePermissionError)
    eCode = Monitor::ErrorCode_FilePermissionError;
  else if (in_eResult == VX_InvalidFileSize)
    eCode = Monitor::ErrorCode_InvalidFileSize;
  PostMonitorCode(eCode, Monitor::ErrorLevel_Error, pszFile, szPaths);
}

// ---- CVxStreamMgr -----------------------------------------------------------------------------

CVxStreamMgr::CVxStreamMgr() { m_pStreamMgr = this; }
CVxStreamMgr::~CVxStreamMgr() { m_pStreamMgr = nullptr; }

CVxDeviceBase* CVxStreamMgr::GetDevice(VxDeviceID in_deviceID) {
  return in_deviceID < m_arDevices.Length() ? m_arDevices[in_deviceID] : nullptr;
}

CVxDeviceBase* CVxStreamMgr::AddTask(CVxStmTask* in_pTask, VxDeviceID in_deviceID) {
  if (in_deviceID >= m_arDevices.Length()) {
    VX_ASSERT(!"Invalid device ID");
    return nullptr;
  }
  CVxDeviceBase* pDevice = m_arDevices[in_deviceID];
  if (pDevice) pDevice->AddTask(in_pTask);
  return pDevice;
}

void CVxStreamMgr::ForceCleanup(CVxDeviceBase* in_pDevice, VxInt8 in_priority) {
  for (VxUInt32 i = 0; i < m_arDevices.Length(); ++i)
    if (m_arDevices[i]) m_arDevices[i]->ForceCleanup(m_arDevices[i] == in_pDevice, in_priority);
}

void CVxStreamMgr::Destroy() {
  {
    VxAutoLock<CVxLock> lock(m_lockResolver);
    m_pFileLocationResolver = nullptr;
  }
  for (VxUInt32 i = 0; i < m_cachedFileStreams.Length(); ++i) {
    CachedFileStreamData* p = m_cachedFileStreams[i].pData;
    if (p->pStream) p->pStream->Destroy();
    p->arPriorities.Term();
    VxDelete(VxMemID_Object, p);
  }
  m_cachedFileStreams.Term();
  for (VxUInt32 i = 0; i < m_arDevices.Length(); ++i)
    if (m_arDevices[i]) m_arDevices[i]->Destroy();
  m_arDevices.Term();
  MonitorStreamMgrTerm();
  m_arLangChgObserver.Term();
  VxDelete(VxMemID_Streaming, this);
}

VXRESULT CVxStreamMgr::CreateStd(const VxFileOpenData& in_fileOpen, IVxStdStream*& out_pStream, bool in_bSyncOpen) {
  out_pStream = nullptr;
  if (!in_fileOpen.IsValid()) {
    VX_ASSERT(!"Invalid file name");
    return VX_InvalidParameter;
  }
  CVxStdStmDeferredLinedUp* pStm = VxNew(VxMemID_Streaming, CVxStdStmDeferredLinedUp());
  if (!pStm) return VX_InsufficientMemory;
  VXRESULT eResult = pStm->Open(in_fileOpen, false);
  if (eResult == VX_Success && in_bSyncOpen) {
    pStm->WaitForPendingOperation();
    eResult = pStm->GetResult();
  }
  if (eResult != VX_Success) {
    pStm->Destroy();
    return eResult;
  }
  out_pStream = pStm;
  return VX_Success;
}

VXRESULT CVxStreamMgr::CreateAuto(const VxFileOpenData& in_fileOpen, const VxAutoStmHeuristics& in_heuristics,
                                  VxAutoStmBufSettings* in_pBufferSettings, IVxAutoStream*& out_pStream, bool,
                                  bool in_bCaching) {
  out_pStream = nullptr;
  CVxAutoStmDeferredLinedUp* pStm = VxNew(VxMemID_Streaming, CVxAutoStmDeferredLinedUp());
  if (!pStm) return VX_InsufficientMemory;
  pStm->Init(in_heuristics, in_pBufferSettings);
  if (in_bCaching) pStm->SetIsCachingStream();
  VXRESULT eResult = pStm->Open(in_fileOpen, true);
  if (eResult != VX_Success) {
    pStm->Destroy();
    return eResult;
  }
  out_pStream = pStm;
  return VX_Success;
}

VXRESULT CVxStreamMgr::CreateAuto(void* in_pBuffer, VxUInt64 in_uSize, const VxAutoStmHeuristics& in_heuristics,
                                  IVxAutoStream*& out_pStream) {
  out_pStream = nullptr;
  if (in_heuristics.fThroughput < 0 || in_heuristics.priority < VX_MIN_PRIORITY || in_heuristics.priority > VX_MAX_PRIORITY) {
    VX_ASSERT(!"Invalid automatic stream heuristic");
    return VX_InvalidParameter;
  }
  CVxAutoStmMemory* pStm = VxNew(VxMemID_Streaming, CVxAutoStmMemory(in_pBuffer, in_uSize, in_heuristics));
  if (!pStm) return VX_InsufficientMemory;
  out_pStream = pStm;
  return VX_Success;
}

VXRESULT CVxStreamMgr::RelocateMemoryStream(IVxAutoStream* in_pStream, VxUInt8* in_pNewBuffer) {
  return in_pStream ? static_cast<CVxAutoStmMemory*>(in_pStream)->Relocate(in_pNewBuffer) : VX_InvalidParameter;
}

CVxStreamMgr::CachedFileStreamData* CVxStreamMgr::FindPinned(VxFileID in_fileID, VxUInt32* out_pIndex) {
  for (VxUInt32 i = 0; i < m_cachedFileStreams.Length(); ++i)
    if (m_cachedFileStreams[i].fileID == in_fileID) {
      if (out_pIndex) *out_pIndex = i;
      return m_cachedFileStreams[i].pData;
    }
  return nullptr;
}

VXRESULT CVxStreamMgr::PinFileInCache(VxFileID in_fileID, VxFileSystemFlags* in_pFlags, VxInt8 in_priority) {
  if (CachedFileStreamData* p = FindPinned(in_fileID)) {
    if (!p->arPriorities.AddLast(in_priority)) return VX_Fail;
    ++p->uRefCount;
    if (p->pStream->GetDevice()) p->pStream->GetDevice()->UpdateCachingPriority(p->pStream, in_priority);
    return VX_Success;
  }
  CachedFileStreamData* p = VxNew(VxMemID_Object, CachedFileStreamData());
  if (!p) return VX_Fail;
  p->pStream = nullptr;
  p->uRefCount = 0;
  PinnedEntry entry = {in_fileID, p};
  if (!m_cachedFileStreams.AddLast(entry)) {
    VxDelete(VxMemID_Object, p);
    return VX_Fail;
  }
  VxFileOpenData open(in_fileID, VX_OpenModeRead, in_pFlags);
  VxAutoStmHeuristics h = {0.0f, 0, 0, 0, in_priority};
  IVxAutoStream* pStream = nullptr;
  // A pinned file's stream is a caching stream: it is scheduled under the pinned-bytes budget.
  if (CreateAuto(open, h, nullptr, pStream, true, true) != VX_Success || !p->arPriorities.AddLast(in_priority)) {
    if (pStream) pStream->Destroy();
    p->arPriorities.Term();
    VxDelete(VxMemID_Object, p);
    m_cachedFileStreams.RemoveLast();
    return VX_Fail;
  }
  p->pStream = static_cast<CVxAutoStmDeferredLinedUp*>(pStream);
  p->uRefCount = 1;
  char szName[11];
  VXPLATFORM::SafeStrFormat(szName, sizeof(szName), "%u", in_fileID);
  pStream->SetStreamName(szName);
  pStream->Start();
  return VX_Success;
}

VXRESULT CVxStreamMgr::UnpinFileInCache(VxFileID in_fileID, VxInt8 in_priority) {
  VxUInt32 uIndex = 0;
  CachedFileStreamData* p = FindPinned(in_fileID, &uIndex);
  if (!p) return VX_Fail;
  for (VxUInt32 i = 0; i < p->arPriorities.Length(); ++i)
    if (p->arPriorities[i] == in_priority) {
      p->arPriorities.EraseSwap(i);
      break;
    }
  if (--p->uRefCount == 0) {
    p->pStream->Destroy();
    p->arPriorities.Term();
    VxDelete(VxMemID_Object, p);
    m_cachedFileStreams.EraseSwap(uIndex);
    return VX_Success;
  }
  if (p->pStream->GetDevice()) p->pStream->GetDevice()->UpdateCachingPriority(p->pStream, in_priority);
  return VX_Fail;
}

VXRESULT CVxStreamMgr::UpdateCachingPriority(VxFileID in_fileID, VxInt8 in_newPriority, VxInt8 in_oldPriority) {
  CachedFileStreamData* p = FindPinned(in_fileID);
  if (!p) return VX_Fail;
  bool bFound = false;
  VxInt8 highest = 0;
  for (VxUInt32 i = 0; i < p->arPriorities.Length(); ++i) {
    if (!bFound && p->arPriorities[i] == in_oldPriority) {
      p->arPriorities[i] = in_newPriority;
      bFound = true;
    }
    if (p->arPriorities[i] > highest) highest = p->arPriorities[i];
  }
  if (!bFound) return VX_Fail;
  if (p->pStream->GetDevice()) p->pStream->GetDevice()->UpdateCachingPriority(p->pStream, highest);
  return VX_Success;
}

VXRESULT CVxStreamMgr::GetBufferStatusForPinnedFile(VxFileID in_fileID, VxReal32& out_fPercentBuffered,
                                                    bool& out_bCachePinnedMemoryFull) {
  out_fPercentBuffered = 0;
  out_bCachePinnedMemoryFull = false;
  CachedFileStreamData* p = FindPinned(in_fileID);
  if (!p) return VX_Fail;
  VxUInt32 uBuffered = 0;
  VXRESULT eResult = p->pStream->QueryBufferingStatus(uBuffered);
  if (eResult == VX_Fail) return eResult;
  VxUInt32 uNominal;
  {
    VxAutoLock<CVxLock> lock(p->pStream->m_lockStatus);
    uNominal = p->pStream->GetNominalBuffering();
  }
  if (uNominal == 0) return eResult;
  VxStreamInfo info;
  p->pStream->GetInfo(info);
  if (info.uSize && info.uSize < uNominal) uNominal = (VxUInt32)info.uSize;
  out_fPercentBuffered = (VxReal32)uBuffered / (VxReal32)uNominal * 100.0f;
  if (p->pStream->GetFileDescriptor() && p->pStream->GetDevice()) {
    out_bCachePinnedMemoryFull =
        uBuffered < uNominal && (uNominal - uBuffered) > p->pStream->GetDevice()->RemainingCachePinnedBytes();
  } else {
    eResult = VX_Fail;
  }
  return eResult;
}

VXRESULT CVxStreamMgr::StartMonitoring() {
  for (VxUInt32 i = 0; i < m_arDevices.Length(); ++i)
    if (m_arDevices[i]) m_arDevices[i]->StartMonitoring();
  return VX_Success;
}

void CVxStreamMgr::StopMonitoring() {
  for (VxUInt32 i = 0; i < m_arDevices.Length(); ++i)
    if (m_arDevices[i]) m_arDevices[i]->StopMonitoring();
}

VxUInt32 CVxStreamMgr::GetNumDevices() {
  VxUInt32 n = 0;
  for (VxUInt32 i = 0; i < m_arDevices.Length(); ++i)
    if (m_arDevices[i]) ++n;
  return n;
}

IVxDeviceProfile* CVxStreamMgr::GetDeviceProfile(VxUInt32 in_uDeviceIndex) {
  for (VxUInt32 i = 0, n = 0; i < m_arDevices.Length(); ++i)
    if (m_arDevices[i] && n++ == in_uDeviceIndex) return m_arDevices[i];
  VX_ASSERT(!"Invalid device index");
  return nullptr;
}

}  // namespace StreamMgr
}  // namespace VX
