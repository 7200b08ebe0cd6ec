// VX::IVxStreamMgr and the stream interfaces: the stream manager's public face, through which engine
// code opens files and moves bytes, and its profiling views. The stream manager sets the singleton
// when it is created and clears it when it is destroyed.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "stream/VxStreamTypes.h"

namespace VX {

class IVxStreamProfile {
 public:
  virtual void GetStreamRecord(VxStreamRecord& out_streamRecord) = 0;
  virtual void GetStreamData(VxStreamData& out_streamData) = 0;
  virtual bool IsNew() = 0;
  virtual void ClearNew() = 0;

 protected:
  virtual ~IVxStreamProfile() {}
};

class IVxDeviceProfile {
 public:
  virtual void OnProfileStart() = 0;
  virtual void OnProfileEnd() = 0;
  virtual void GetDesc(VxDeviceDesc& out_deviceDesc) = 0;
  virtual void GetData(VxDeviceData& out_deviceData) = 0;
  virtual bool IsNew() = 0;
  virtual void ClearNew() = 0;
  virtual VxUInt32 GetNumStreams() = 0;
  virtual IVxStreamProfile* GetStreamProfile(VxUInt32 in_uStreamIndex) = 0;

 protected:
  virtual ~IVxDeviceProfile() {}
};

class IVxStreamMgrProfile {
 public:
  virtual VXRESULT StartMonitoring() = 0;
  virtual void StopMonitoring() = 0;
  virtual VxUInt32 GetNumDevices() = 0;
  virtual IVxDeviceProfile* GetDeviceProfile(VxUInt32 in_uDeviceIndex) = 0;

 protected:
  virtual ~IVxStreamMgrProfile() {}
};

// A standard stream: explicit reads and writes at a client position. Owned by the stream manager;
// the client ends it with Destroy. A blocking Read/Write/Wait blocks the caller on the device's
// I/O; the others take the stream's lock briefly and do not allocate.
class IVxStdStream {
 public:
  // Cancels what is in flight (waits for it), then hands the stream to its device for deletion.
  virtual void Destroy() = 0;
  virtual void GetInfo(VxStreamInfo& out_info) = 0;
  virtual VxFileDesc* GetFileDescriptor() = 0;
  virtual VXRESULT SetStreamName(const char* in_pszStreamName) = 0;  // allocates
  virtual VxUInt32 GetBlockSize() = 0;
  virtual VXRESULT Read(void* in_pBuffer, VxUInt32 in_uReqSize, bool in_bWait, VxInt8 in_priority, VxReal32 in_fDeadline,
                        VxUInt32& out_size) = 0;
  virtual VXRESULT Write(void* in_pBuffer, VxUInt32 in_uReqSize, bool in_bWait, VxInt8 in_priority,
                         VxReal32 in_fDeadline, VxUInt32& out_size) = 0;
  virtual VxUInt64 GetPosition(bool* out_pbEndOfStream) = 0;
  virtual VXRESULT SetPosition(VxInt64 in_iMoveOffset, VxMoveMethod in_eMoveMethod) = 0;
  virtual void Cancel() = 0;  // blocks until cancelled transfers are back
  virtual void* GetData(VxUInt32& out_size) = 0;
  virtual VxStmStatus GetStatus() = 0;
  virtual VxStmStatus WaitForPendingOperation() = 0;  // blocks

 protected:
  virtual ~IVxStdStream() {}
};

// An automatic stream: read-ahead by heuristics; buffers are granted in file order without copy.
// GetBuffer without wait, ReleaseBuffer, QueryBufferingStatus, Start, Stop and SetPosition take
// the stream's lock and the device's I/O lock briefly, and never allocate or block on I/O.
class IVxAutoStream {
 public:
  virtual void Destroy() = 0;
  virtual void GetInfo(VxStreamInfo& out_info) = 0;
  virtual VxFileDesc* GetFileDescriptor() = 0;
  virtual void GetHeuristics(VxAutoStmHeuristics& out_heuristics) = 0;
  virtual VXRESULT SetHeuristics(const VxAutoStmHeuristics& in_heuristics) = 0;
  virtual VXRESULT SetMinimalBufferSize(VxUInt32 in_uMinBufferSize) = 0;
  virtual VXRESULT SetStreamName(const char* in_pszStreamName) = 0;  // allocates
  virtual VxUInt32 GetBlockSize() = 0;
  virtual VXRESULT QueryBufferingStatus(VxUInt32& out_uNumBytesAvailable) = 0;
  virtual VxUInt32 GetNominalBuffering() = 0;
  virtual VXRESULT Start() = 0;
  virtual VXRESULT Stop() = 0;
  virtual VxUInt64 GetPosition(bool* out_pbEndOfStream) = 0;
  virtual VXRESULT SetPosition(VxInt64 in_iMoveOffset, VxMoveMethod in_eMoveMethod) = 0;
  // With in_bWait, blocks until a buffer is there, the end is reached or an error occurs.
  virtual VXRESULT GetBuffer(void*& out_pBuffer, VxUInt32& out_uSize, bool in_bWait) = 0;
  virtual VXRESULT ReleaseBuffer() = 0;

 protected:
  virtual ~IVxAutoStream() {}
};

class IVxStreamMgr {
 public:
  // The stream manager, or null before one is created.
  static IVxStreamMgr* Get() { return m_pStreamMgr; }

  // Terminates and frees the stream manager.
  virtual void Destroy() = 0;
  virtual IVxStreamMgrProfile* GetStreamMgrProfile() = 0;
  // Opens a standard stream; VX_Success with the stream set, another code with nothing opened.
  // Allocates; with in_bSyncOpen, blocks until the open completes.
  virtual VXRESULT CreateStd(const VxFileOpenData& in_fileOpen, IVxStdStream*& out_pStream, bool in_bSyncOpen) = 0;
  // Allocates; the open completes later on the device.
  virtual VXRESULT CreateAuto(const VxFileOpenData& in_fileOpen, const VxAutoStmHeuristics& in_heuristics,
                              VxAutoStmBufSettings* in_pBufferSettings, IVxAutoStream*& out_pStream,
                              bool in_bUseAsyncIO, bool in_bCaching) = 0;
  virtual VXRESULT CreateAuto(void* in_pBuffer, VxUInt64 in_uSize, const VxAutoStmHeuristics& in_heuristics,
                              IVxAutoStream*& out_pStream) = 0;
  virtual VXRESULT PinFileInCache(VxFileID in_fileID, VxFileSystemFlags* in_pFlags, VxInt8 in_priority) = 0;
  virtual VXRESULT UnpinFileInCache(VxFileID in_fileID, VxInt8 in_priority) = 0;
  virtual VXRESULT UpdateCachingPriority(VxFileID in_fileID, VxInt8 in_newPriority, VxInt8 in_oldPriority) = 0;
  virtual VXRESULT GetBufferStatusForPinnedFile(VxFileID in_fileID, VxReal32& out_fPercentBuffered,
                                                bool& out_bCachePinnedMemoryFull) = 0;
  virtual VXRESULT RelocateMemoryStream(IVxAutoStream* in_pStream, VxUInt8* in_pNewBuffer) = 0;

 protected:
  virtual ~IVxStreamMgr() {}
  static inline IVxStreamMgr* m_pStreamMgr = nullptr;  // borrowed: the live implementation
};

}  // namespace VX
