// VX::StreamMgr: the stream manager's free functions, and CVxStreamMgr, the single object that owns
// the devices, creates standard and automatic streams, pins files in the cache and keeps the
// current language. Set up and torn down from one thread; streams are created from any thread.
#pragma once

#include "base/VxArray.h"
#include "base/VxKeyArray.h"
#include "stream/IVxLowLevelIOHook.h"
#include "stream/IVxStreamMgr.h"

namespace VX {
namespace StreamMgr {

class CVxDeviceBase;
class CVxStmTask;
class CVxAutoStmBase;

IVxStreamMgr* Create(const VxStreamMgrSettings& in_settings);  // allocates
void GetDefaultSettings(VxStreamMgrSettings& out_settings);
void GetDefaultDeviceSettings(VxDeviceSettings& out_settings);
// Takes the resolver's lock: waits until no call into the resolver being replaced is under way, so
// a resolver removed here may be destroyed once this returns. Not for the audio thread.
void SetFileLocationResolver(IVxFileLocationResolver* in_pResolver);
// Takes the resolver's lock. The pointer is only a snapshot: ask the resolver through
// AskFileLocationResolver, which holds it while the call runs.
IVxFileLocationResolver* GetFileLocationResolver();
// Asks the resolver installed now for the device to try next, holding the resolver's lock across the
// call (the lock is recursive: a resolver may ask it again or replace itself from inside). Without a
// resolver, VX_NotImplemented with the ID untouched, as the base class answers. Blocks while the
// resolver is being replaced; for the I/O and bank threads.
VXRESULT AskFileLocationResolver(VxAsyncFileOpenData& in_openData, VxDeviceID& io_idDevice);
// Allocates; starts the device's I/O thread.
VXRESULT CreateDevice(const VxDeviceSettings& in_settings, IVxLowLevelIOHook* in_pHook, VxDeviceID& out_idDevice);
// Blocks until the device's thread has ended and its streams are gone.
VXRESULT DestroyDevice(VxDeviceID in_deviceID);
VXRESULT PerformIO();
VXRESULT SetCurrentLanguage(const char* in_pszLanguageName);
const char* GetCurrentLanguage();
typedef void (*LanguageChangeHandler)(const char* in_pLanguageName, void* in_pCookie);
VXRESULT AddLanguageChangeObserver(LanguageChangeHandler in_handler, void* in_pCookie);
void RemoveLanguageChangeObserver(void* in_pCookie);
void FlushAllCaches();
VxUInt64 GetCurBufferPositionFromAutoStm(IVxAutoStream* in_pStream);
bool UsingIOThread();
void SetUsingIOThread(bool in_bUse);
void ResetUsingIOThread();
void MonitorFileOpenError(VXRESULT in_eResult, VxAsyncFileOpenData& in_openData);
void OutputSearchedPaths(VXRESULT in_eResult, VxAsyncFileOpenData& in_openData, char* out_pszPaths, VxInt32 in_iSize);

class CVxStreamMgr : public IVxStreamMgr, public IVxStreamMgrProfile {
 public:
  CVxStreamMgr();
  ~CVxStreamMgr() override;

  void Destroy() override;
  IVxStreamMgrProfile* GetStreamMgrProfile() override { return this; }
  VXRESULT CreateStd(const VxFileOpenData& in_fileOpen, IVxStdStream*& out_pStream, bool in_bSyncOpen) override;
  VXRESULT CreateAuto(const VxFileOpenData& in_fileOpen, const VxAutoStmHeuristics& in_heuristics,
                      VxAutoStmBufSettings* in_pBufferSettings, IVxAutoStream*& out_pStream, bool in_bUseAsyncIO,
                      bool in_bCaching) override;
  VXRESULT CreateAuto(void* in_pBuffer, VxUInt64 in_uSize, const VxAutoStmHeuristics& in_heuristics,
                      IVxAutoStream*& out_pStream) override;
  VXRESULT PinFileInCache(VxFileID in_fileID, VxFileSystemFlags* in_pFlags, VxInt8 in_priority) override;
  VXRESULT UnpinFileInCache(VxFileID in_fileID, VxInt8 in_priority) override;
  VXRESULT UpdateCachingPriority(VxFileID in_fileID, VxInt8 in_newPriority, VxInt8 in_oldPriority) override;
  VXRESULT GetBufferStatusForPinnedFile(VxFileID in_fileID, VxReal32& out_fPercentBuffered,
                                        bool& out_bCachePinnedMemoryFull) override;
  VXRESULT RelocateMemoryStream(IVxAutoStream* in_pStream, VxUInt8* in_pNewBuffer) override;

  VXRESULT StartMonitoring() override;
  void StopMonitoring() override;
  VxUInt32 GetNumDevices() override;
  IVxDeviceProfile* GetDeviceProfile(VxUInt32 in_uDeviceIndex) override;

  static CVxDeviceBase* AddTask(CVxStmTask* in_pTask, VxDeviceID in_deviceID);
  static CVxDeviceBase* GetDevice(VxDeviceID in_deviceID);
  static VxUInt32 NextStreamID() { return (VxUInt32)VXPLATFORM::VxAtomicInc32(&m_iNextStreamID); }
  static void ForceCleanup(CVxDeviceBase* in_pDevice, VxInt8 in_priority);

  struct LangChgObserver {
    LanguageChangeHandler handler;
    void* cookie;
  };
  typedef VxArray<CVxDeviceBase*, CVxDeviceBase*, VxArrayAllocatorNoAlign<VxMemID_Streaming>> DeviceArray;
  static DeviceArray m_arDevices;
  static IVxFileLocationResolver* m_pFileLocationResolver;  // under m_lockResolver
  // Held by every call into the resolver and by every change of it: the connection's thread swaps
  // its remote resolver in and out while the I/O threads ask the one they found.
  static CVxLock m_lockResolver;
  static VxInt32 m_iNextStreamID;
  static VxArray<LangChgObserver, const LangChgObserver&, VxArrayAllocatorNoAlign<VxMemID_Streaming>> m_arLangChgObserver;

 private:
  struct CachedFileStreamData {
    CVxAutoStmBase* pStream;
    VxUInt32 uRefCount;
    VxArray<VxInt8, VxInt8, VxArrayAllocatorNoAlign<VxMemID_Object>> arPriorities;
  };
  CachedFileStreamData* FindPinned(VxFileID in_fileID, VxUInt32* out_pIndex = nullptr);
  struct PinnedEntry {
    VxFileID fileID;
    CachedFileStreamData* pData;
  };
  VxArray<PinnedEntry, const PinnedEntry&, VxArrayAllocatorNoAlign<VxMemID_Streaming>> m_cachedFileStreams;
};

}  // namespace StreamMgr
}  // namespace VX
