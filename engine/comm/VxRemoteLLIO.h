// VX::RemoteLLIO: a streaming device whose files live on the authoring tool's machine. It is the
// stream manager's low-level I/O hook for that device and its file-location resolver (the game's
// own devices are tried first, the tool's machine last); every open, read and close goes to the
// tool as a type-52 monitor item, and completes when the tool's answer (a type-8 command record)
// comes back through HandleExecute. The connection's start-up owns one normal instance, which
// refuses banks; CreateRemoteLLIO makes stand-alone ones that serve every file.
#pragma once

#include <atomic>

#include "base/VxHashList.h"
#include "base/VxPlatform.h"
#include "comm/VxCommHandlers.h"
#include "memory/VxMemoryMgr.h"
#include "stream/IVxLowLevelIOHook.h"

namespace VX {

class IRemoteLLIO : public StreamMgr::IVxFileLocationResolver,
                    public StreamMgr::IVxLowLevelIOHook,
                    public Comm::IRemoteLLIOHandler {
 public:
  ~IRemoteLLIO() override {}
};

// Its open files and pending requests are guarded by one lock of its own: the stream manager's
// threads call the hook side, the command dispatch (audio thread, global lock) the answers. The
// lock is never held while a completion callback runs or a monitor item is reserved.
class RemoteLLIO : public IRemoteLLIO {
 public:
  // Allocates nothing; installs nothing until the tool's first connect command.
  explicit RemoteLLIO(bool in_bStandAlone);
  // Puts the game's resolver back (when this instance is still the stream manager's), fails what
  // still waits for an answer, destroys the device (blocks until its thread ends) and the records.
  ~RemoteLLIO() override;
  RemoteLLIO(const RemoteLLIO&) = delete;
  RemoteLLIO& operator=(const RemoteLLIO&) = delete;

  // ---- resolver ----
  // The game's resolver's devices first (device 0 when the game has none), then this device,
  // then VX_FileNotFound.
  VXRESULT GetNextPreferredDevice(VxAsyncFileOpenData& in_fileOpen, VxDeviceID& io_idDevice) override;

  // ---- the tool's side ----
  // Becomes the stream manager's resolver and creates the device (granularity 32 KiB, at most 32
  // transfers in flight); VX_Success at once when already installed. Allocates.
  VXRESULT OnConnect() override;
  // One answer record (open, read or connect), read whole; anything it does not recognise is
  // read and ignored. A record it cannot read is left unread (the read position goes back to
  // its start) so that the caller refuses it.
  void HandleExecute(CommandDataSerializer& in_rSerializer) override;
  // Completes pending opens with VX_FileNotFound and pending reads with VX_Fail.
  void OnDisconnect() override;

  // ---- low-level I/O hook (device thread) ----
  // Each open sends a request and stays pending until the tool answers; refused ones complete at
  // once. Reserves a monitor item (may wait while the monitor queue is full) and allocates.
  void BatchOpen(VxUInt32 in_uNumFiles, VxAsyncFileOpenData** in_ppItems) override;
  // Each read sends a request; the tool's answers complete them in request order.
  void BatchRead(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems) override;
  // Writing is not served: every transfer completes with VX_Fail.
  void BatchWrite(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems) override;
  // Transfers end when their data arrive (or the tool leaves): nothing to cancel.
  void BatchCancel(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems,
                   bool** io_ppbCancelAllTransfersForThisFile) override;
  // Sends a close request and forgets the file. VX_InsufficientMemory when no request could be
  // sent (the file is forgotten all the same: the stream manager never closes it again).
  VXRESULT Close(VxFileDesc* in_pFileDesc) override;
  VxUInt32 GetBlockSize(VxFileDesc& in_fileDesc) override;
  void GetDeviceDesc(VxDeviceDesc& out_deviceDesc) override;
  VxUInt32 GetDeviceData() override;
  VXRESULT OutputSearchedPaths(VXRESULT in_result, const VxFileOpenData& in_fileOpen, char* out_searchedPath,
                               VxInt32 in_pathSize) override;

  VxDeviceID GetDeviceID() const { return m_deviceID; }
  bool IsStandAlone() const { return m_bStandAlone; }
  // Opens refused as invalid (naming both a file name and a file ID, or neither) since creation.
  // A name can come from the tool's own records: refused with VX_InvalidParameter and counted,
  // never asserted. Any thread.
  VxUInt32 NumInvalidOpens() const { return m_uInvalidOpens.load(std::memory_order_relaxed); }

 private:
  // One open or opening file. Transfers awaiting data are chained through their pUserData.
  struct FileRecord {
    VxFileDesc desc;                            // lent to the stream manager until Close
    VxAsyncFileOpenData* pPendingOpen = nullptr;  // borrowed until its answer
    VxAsyncIOTransferInfo* pFirstRead = nullptr;  // borrowed until their answers
    VxAsyncIOTransferInfo* pLastRead = nullptr;
  };
  typedef VxHashList<VxUInt64, FileRecord, VxArrayAllocatorNoAlign<VxMemID_Profiler>> FileTable;

  // The open's result when it ends at once, VX_Deferred when a request went to the tool.
  VXRESULT Open(VxAsyncFileOpenData& io_open);
  void Read(VxFileDesc& in_desc, VxAsyncIOTransferInfo& io_transfer);
  void HandleOpenAnswer(VxUInt64 in_hFile, VXRESULT in_eResult, VxUInt64 in_uFileSize);
  void HandleReadAnswer(VxUInt64 in_hFile, const void* in_pData, VxUInt32 in_uSize);
  // Takes the first transfer waiting on the file; null when none. Lock held.
  static VxAsyncIOTransferInfo* PopRead(FileRecord& io_rec);
  // Transfers taken off records (under the lock), completed in request order after it.
  struct ReadChain {
    VxAsyncIOTransferInfo* pFirst = nullptr;
    VxAsyncIOTransferInfo* pLast = nullptr;
    void Splice(FileRecord& io_rec);
    void Complete(VXRESULT in_eResult);
  };

  StreamMgr::IVxFileLocationResolver* m_pPrevResolver = nullptr;  // the game's; borrowed
  VxDeviceID m_deviceID = VX_INVALID_DEVICE_ID;
  VxUInt64 m_uNextHandle = 1;
  FileTable m_files;
  bool m_bStandAlone;
  bool m_bInstalled = false;  // the resolver is installed (the game may have had none to save)
  bool m_bClosing = false;    // being destroyed: new requests fail at once (under m_lock)
  std::atomic<VxUInt32> m_uInvalidOpens{0};
  CVxLock m_lock;
};

namespace Comm {
// A stand-alone remote file I/O for the game's own use, in the profiler's category; null when
// memory is short. Allocates.
IRemoteLLIO* CreateRemoteLLIO();
// Destroys one made by CreateRemoteLLIO; null is ignored.
void DestroyRemoteLLIO(IRemoteLLIO* in_pRemoteLLIO);
}  // namespace Comm

}  // namespace VX
