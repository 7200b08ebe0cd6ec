#include "comm/VxRemoteLLIO.h"

#include <cstring>

#include "bank/VxBankMgr.h"
#include "comm/VxRemoteLLIOCommandData.h"
#include "monitor/VxMonitorDataCreator.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/VxStreamMgr.h"

namespace {

constexpr VxUInt32 kRemoteGranularity = 0x8000;
constexpr VxUInt32 kRemoteMaxConcurrentIO = 32;
constexpr char kDeviceName[] = "Remote";

template <class T>
void PutAt(VxUInt8* io_pItem, VxUInt32 in_offset, T in_value) {
  std::memcpy(io_pItem + in_offset, &in_value, sizeof(T));
}

// A request item of the given kind; its bytes after the 4-byte header start zeroed.
class RequestItem : public VxMonitorDataCreator {
 public:
  RequestItem(RemoteLLIORequest::Kind in_eKind, VxUInt32 in_uSize)
      : VxMonitorDataCreator(VxMonitorData::MonitorDataRemoteFileIO, in_uSize, (VxUInt8)in_eKind) {
    if (Bytes()) std::memset(Bytes() + 4, 0, in_uSize - 4);
  }
};

// Reads one whole record; on failure moves the reader back to the record's start, so that the
// caller sees an unread record and refuses the buffer instead of reading on from its middle.
template <class R>
bool ReadWhole(CommandDataSerializer& io_s, R& out_rec) {
  const VxUInt32 pos = io_s.GetReadPosition();
  if (out_rec.Deserialize(io_s)) return true;
  io_s.SetReadPosition(pos);
  return false;
}

}  // namespace

namespace VX {

RemoteLLIO::RemoteLLIO(bool in_bStandAlone) : m_bStandAlone(in_bStandAlone) {}

RemoteLLIO::~RemoteLLIO() {
  {
    // From here every new open or read fails at once: none can be left waiting on an answer
    // that nobody will give while the device below waits for its streams.
    VxAutoLock<CVxLock> lock(m_lock);
    m_bClosing = true;
  }
  const bool bStreamMgr = IVxStreamMgr::Get() != nullptr;
  if (bStreamMgr && m_bInstalled && StreamMgr::GetFileLocationResolver() == this)
    StreamMgr::SetFileLocationResolver(m_pPrevResolver);
  OnDisconnect();
  if (bStreamMgr && m_deviceID != VX_INVALID_DEVICE_ID) StreamMgr::DestroyDevice(m_deviceID);
  m_pPrevResolver = nullptr;
  m_bInstalled = false;
  m_deviceID = VX_INVALID_DEVICE_ID;
  VxAutoLock<CVxLock> lock(m_lock);
  m_files.Term();
}

// ---- resolver ---------------------------------------------------------------------------------

VXRESULT RemoteLLIO::GetNextPreferredDevice(VxAsyncFileOpenData& in_fileOpen, VxDeviceID& io_idDevice) {
  if (io_idDevice != VX_INVALID_DEVICE_ID && io_idDevice == m_deviceID) {
    io_idDevice = VX_INVALID_DEVICE_ID;
    return VX_FileNotFound;  // the tool's machine was the last place to look
  }
  const bool bFirst = io_idDevice == VX_INVALID_DEVICE_ID;
  if (m_pPrevResolver) {
    VxDeviceID id = io_idDevice;
    const VXRESULT eResult = m_pPrevResolver->GetNextPreferredDevice(in_fileOpen, id);
    if (bFirst && eResult == VX_NotImplemented) {
      io_idDevice = 0;  // what the stream manager does without a resolver
      return VX_Success;
    }
    if (eResult == VX_Success && id != VX_INVALID_DEVICE_ID) {
      io_idDevice = id;
      return VX_Success;
    }
  } else if (bFirst) {
    // The game installed no resolver: its device 0 comes first, as it would without this one.
    io_idDevice = 0;
    return VX_Success;
  }
  if (m_deviceID == VX_INVALID_DEVICE_ID) {
    io_idDevice = VX_INVALID_DEVICE_ID;
    return VX_FileNotFound;
  }
  io_idDevice = m_deviceID;
  return VX_Success;
}

// ---- the tool's side --------------------------------------------------------------------------

VXRESULT RemoteLLIO::OnConnect() {
  if (m_bInstalled) return VX_Success;
  if (!IVxStreamMgr::Get()) return VX_StreamMgrNotInitialized;
  VxDeviceSettings settings;
  StreamMgr::GetDefaultDeviceSettings(settings);
  settings.uGranularity = kRemoteGranularity;
  settings.uMaxConcurrentIO = kRemoteMaxConcurrentIO;
  // The device comes first: once installed, this resolver is asked from the I/O threads at once,
  // and it answers with the device's ID. Without a device nothing could be served: the game's
  // resolver stays, and the next connect tries again.
  VxDeviceID deviceID = VX_INVALID_DEVICE_ID;
  const VXRESULT eResult = StreamMgr::CreateDevice(settings, this, deviceID);
  if (eResult != VX_Success) return eResult;
  m_deviceID = deviceID;
  m_pPrevResolver = StreamMgr::GetFileLocationResolver();
  StreamMgr::SetFileLocationResolver(this);
  m_bInstalled = true;
  return VX_Success;
}

void RemoteLLIO::HandleExecute(CommandDataSerializer& in_rSerializer) {
  ProxyCommandData::CommandData header;
  if (!ProxyCommandData::PeekHeader(in_rSerializer, header)) return;
  switch (header.m_methodID) {
    case RemoteLLIOCommandData::MethodConnect: {
      RemoteLLIOCommandData::Connect rec;
      if (!ReadWhole(in_rSerializer, rec)) return;
      OnConnect();
      if (g_pBankManager) g_pBankManager->SetAuthoringMediaLimit(rec.m_param1);
      return;
    }
    case RemoteLLIOCommandData::MethodOpenAnswer: {
      RemoteLLIOCommandData::OpenAnswer rec;
      if (ReadWhole(in_rSerializer, rec)) HandleOpenAnswer(rec.m_param1, (VXRESULT)rec.m_param2, rec.m_param3);
      return;
    }
    case RemoteLLIOCommandData::MethodReadAnswer: {
      RemoteLLIOCommandData::ReadAnswer rec;
      if (ReadWhole(in_rSerializer, rec)) HandleReadAnswer(rec.m_param1, rec.m_param2.m_pData, rec.m_param2.m_uSize);
      return;
    }
    default: {
      // Other methods carry nothing this side knows how to read past: only their header goes.
      RemoteLLIOCommandData::CommandData rec;
      ReadWhole(in_rSerializer, rec);
      return;
    }
  }
}

void RemoteLLIO::HandleOpenAnswer(VxUInt64 in_hFile, VXRESULT in_eResult, VxUInt64 in_uFileSize) {
  // A pending result is not an answer the stream manager can take.
  if (in_eResult == VX_Deferred) in_eResult = VX_Fail;
  VxAsyncFileOpenData* pOpen = nullptr;
  {
    VxAutoLock<CVxLock> lock(m_lock);
    FileRecord* pRec = m_files.Exists(in_hFile);
    // An answer for a file no open waits on (unknown handle, or a second answer) is ignored.
    if (!pRec || !pRec->pPendingOpen) return;
    pOpen = pRec->pPendingOpen;
    pRec->pPendingOpen = nullptr;
    if (in_eResult == VX_Success) {
      pRec->desc.iFileSize = (VxInt64)in_uFileSize;
      pRec->desc.hFile = (VxFileHandle)in_hFile;
      pRec->desc.deviceID = m_deviceID;
    } else {
      pOpen->pFileDesc = nullptr;
      m_files.Unset(in_hFile);  // no read waits on a file before its open succeeded
    }
  }
  pOpen->pCallback(pOpen, in_eResult);
}

void RemoteLLIO::HandleReadAnswer(VxUInt64 in_hFile, const void* in_pData, VxUInt32 in_uSize) {
  VxAsyncIOTransferInfo* pTransfer = nullptr;
  {
    VxAutoLock<CVxLock> lock(m_lock);
    FileRecord* pRec = m_files.Exists(in_hFile);
    if (!pRec) return;
    pTransfer = PopRead(*pRec);
  }
  if (!pTransfer) return;  // data nobody asked for
  const VxUInt32 uCopy = in_uSize < pTransfer->uBufferSize ? in_uSize : pTransfer->uBufferSize;
  if (uCopy && pTransfer->pBuffer) std::memcpy(pTransfer->pBuffer, in_pData, uCopy);
  pTransfer->pCallback(pTransfer, in_uSize == pTransfer->uRequestedSize ? VX_Success : VX_Fail);
}

void RemoteLLIO::OnDisconnect() {
  // Taken off the records under the lock and completed after it (the callbacks call back in):
  // the opens chained through their pCustomData, the reads through their pUserData.
  VxAsyncFileOpenData* pOpens = nullptr;
  ReadChain reads;
  {
    VxAutoLock<CVxLock> lock(m_lock);
    for (FileTable::IteratorEx it = m_files.BeginEx(); it != m_files.End();) {
      FileRecord& rec = (*it)->Assoc.item;
      reads.Splice(rec);
      if (rec.pPendingOpen) {
        rec.pPendingOpen->pFileDesc = nullptr;
        rec.pPendingOpen->pCustomData = pOpens;
        pOpens = rec.pPendingOpen;
        it = m_files.Erase(it);  // a file whose open never completed has no stream to close it
      } else {
        ++it;
      }
    }
  }
  reads.Complete(VX_Fail);
  while (pOpens) {
    VxAsyncFileOpenData* pNext = static_cast<VxAsyncFileOpenData*>(pOpens->pCustomData);
    pOpens->pCustomData = nullptr;
    pOpens->pCallback(pOpens, VX_FileNotFound);
    pOpens = pNext;
  }
}

// ---- low-level I/O hook -----------------------------------------------------------------------

void RemoteLLIO::BatchOpen(VxUInt32 in_uNumFiles, VxAsyncFileOpenData** in_ppItems) {
  for (VxUInt32 i = 0; i < in_uNumFiles; ++i) {
    VxAsyncFileOpenData* pOpen = in_ppItems[i];
    if (!pOpen) continue;
    const VXRESULT eResult = Open(*pOpen);
    // Completed only once the request item is published or cancelled (never inside it).
    if (eResult != VX_Deferred) pOpen->pCallback(pOpen, eResult);
  }
}

VXRESULT RemoteLLIO::Open(VxAsyncFileOpenData& io_open) {
  if (!io_open.IsValid()) {
    m_uInvalidOpens.fetch_add(1, std::memory_order_relaxed);
    return VX_InvalidParameter;
  }
  const VxFileSystemFlags* pFlags = io_open.pFlags;
  if (!m_bStandAlone && pFlags && IsBankCodecID(pFlags->uCodecID)) return VX_FileNotFound;  // banks stay the game's
  if (io_open.eOpenMode != VX_OpenModeRead) return VX_FileNotFound;
  const size_t uNameLength = io_open.pszFileName ? std::strlen(io_open.pszFileName) + 1 : 0;
  if (uNameLength > 0xFFFFu) return VX_FileNotFound;  // its length field holds 16 bits
  RequestItem item(RemoteLLIORequest::KindOpen, RemoteLLIORequest::kOpenHeaderSize + (VxUInt32)uNameLength);
  VxUInt8* p = item.Bytes();
  if (!p) return VX_FileNotFound;  // the tool does not watch the requests, or the queue is full
  {
    VxAutoLock<CVxLock> lock(m_lock);
    if (m_bClosing) {
      item.Clear();
      return VX_FileNotFound;
    }
    const VxUInt64 hFile = m_uNextHandle++;
    FileRecord* pRec = m_files.CreateEntry(hFile);
    if (!pRec) {
      item.Clear();
      return VX_FileNotFound;
    }
    pRec->desc.hFile = (VxFileHandle)hFile;  // found again by Close even before the answer
    pRec->pPendingOpen = &io_open;
    io_open.pFileDesc = &pRec->desc;
    using namespace RemoteLLIORequest;
    PutAt(p, kHandle, hFile);
    PutAt(p, kOpenFileID, (VxUInt32)io_open.fileID);
    if (pFlags) {
      PutAt(p, kOpenCompanyID, pFlags->uCompanyID);
      PutAt(p, kOpenCodecID, pFlags->uCodecID);
      PutAt(p, kOpenLanguage, (VxUInt8)(pFlags->bIsLanguageSpecific ? 1 : 0));
    }
    PutAt(p, kOpenNameLength, (VxUInt16)uNameLength);
    if (uNameLength) std::memcpy(p + kOpenName, io_open.pszFileName, uNameLength);
  }
  return VX_Deferred;
}

void RemoteLLIO::BatchRead(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems) {
  for (VxUInt32 i = 0; i < in_uNumTransfers; ++i) {
    BatchIoTransferItem& t = in_pTransferItems[i];
    if (t.pFileDesc && t.pTransferInfo)
      Read(*t.pFileDesc, *t.pTransferInfo);
    else if (t.pTransferInfo)
      t.pTransferInfo->pCallback(t.pTransferInfo, VX_Fail);
  }
}

void RemoteLLIO::Read(VxFileDesc& in_desc, VxAsyncIOTransferInfo& io_transfer) {
  bool bSent = false;
  {
    RequestItem item(RemoteLLIORequest::KindRead, RemoteLLIORequest::kReadCloseSize);
    if (VxUInt8* p = item.Bytes()) {
      VxAutoLock<CVxLock> lock(m_lock);
      const VxUInt64 hFile = (VxUInt64)in_desc.hFile;
      FileRecord* pRec = m_files.Exists(hFile);
      if (pRec && !pRec->pPendingOpen && !m_bClosing) {
        PutAt(p, RemoteLLIORequest::kHandle, hFile);
        PutAt(p, RemoteLLIORequest::kReadPosition, io_transfer.uFilePosition);
        PutAt(p, RemoteLLIORequest::kReadSize, (VxUInt64)io_transfer.uRequestedSize);
        io_transfer.pUserData = nullptr;
        if (pRec->pLastRead)
          pRec->pLastRead->pUserData = &io_transfer;
        else
          pRec->pFirstRead = &io_transfer;
        pRec->pLastRead = &io_transfer;
        bSent = true;
      } else {
        item.Clear();
      }
    }
  }
  if (!bSent) io_transfer.pCallback(&io_transfer, VX_Fail);
}

void RemoteLLIO::BatchWrite(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems) {
  for (VxUInt32 i = 0; i < in_uNumTransfers; ++i)
    if (VxAsyncIOTransferInfo* p = in_pTransferItems[i].pTransferInfo) p->pCallback(p, VX_Fail);
}

void RemoteLLIO::BatchCancel(VxUInt32, BatchIoTransferItem*, bool**) {}

VXRESULT RemoteLLIO::Close(VxFileDesc* in_pFileDesc) {
  if (!in_pFileDesc) return VX_InvalidParameter;
  VXRESULT eResult = VX_Success;
  ReadChain reads;
  {
    RequestItem item(RemoteLLIORequest::KindClose, RemoteLLIORequest::kReadCloseSize);
    VxUInt8* p = item.Bytes();
    VxAutoLock<CVxLock> lock(m_lock);
    const VxUInt64 hFile = (VxUInt64)in_pFileDesc->hFile;
    FileRecord* pRec = m_files.Exists(hFile);
    if (!pRec) {
      if (p) item.Clear();
      return VX_InvalidParameter;
    }
    if (p)
      PutAt(p, RemoteLLIORequest::kHandle, hFile);
    else
      eResult = VX_InsufficientMemory;
    reads.Splice(*pRec);  // none, unless the stream manager closes a file that still reads
    m_files.Unset(hFile);  // in_pFileDesc dies with it
  }
  reads.Complete(VX_Fail);
  return eResult;
}

VxUInt32 RemoteLLIO::GetBlockSize(VxFileDesc&) { return 1; }

void RemoteLLIO::GetDeviceDesc(VxDeviceDesc& out_deviceDesc) {
  out_deviceDesc.deviceID = m_deviceID;
  out_deviceDesc.bCanWrite = true;
  out_deviceDesc.bCanRead = true;
  std::memset(out_deviceDesc.szDeviceName, 0, sizeof(out_deviceDesc.szDeviceName));
  for (VxUInt32 i = 0; kDeviceName[i]; ++i) out_deviceDesc.szDeviceName[i] = (VxUtf16)kDeviceName[i];
  out_deviceDesc.uStringSize = (VxUInt32)sizeof(kDeviceName);
}

VxUInt32 RemoteLLIO::GetDeviceData() { return 0; }

VXRESULT RemoteLLIO::OutputSearchedPaths(VXRESULT, const VxFileOpenData&, char* out_searchedPath, VxInt32 in_pathSize) {
  if (out_searchedPath && in_pathSize > 0) VXPLATFORM::SafeStrCat(out_searchedPath, "Authoring", (size_t)in_pathSize);
  return VX_Success;
}

// ---- pending reads ----------------------------------------------------------------------------

VxAsyncIOTransferInfo* RemoteLLIO::PopRead(FileRecord& io_rec) {
  VxAsyncIOTransferInfo* p = io_rec.pFirstRead;
  if (!p) return nullptr;
  io_rec.pFirstRead = static_cast<VxAsyncIOTransferInfo*>(p->pUserData);
  if (!io_rec.pFirstRead) io_rec.pLastRead = nullptr;
  p->pUserData = nullptr;
  return p;
}

void RemoteLLIO::ReadChain::Splice(FileRecord& io_rec) {
  if (!io_rec.pFirstRead) return;
  if (pLast)
    pLast->pUserData = io_rec.pFirstRead;
  else
    pFirst = io_rec.pFirstRead;
  pLast = io_rec.pLastRead;
  io_rec.pFirstRead = io_rec.pLastRead = nullptr;
}

void RemoteLLIO::ReadChain::Complete(VXRESULT in_eResult) {
  while (VxAsyncIOTransferInfo* p = pFirst) {
    pFirst = static_cast<VxAsyncIOTransferInfo*>(p->pUserData);
    p->pUserData = nullptr;
    p->pCallback(p, in_eResult);
  }
  pLast = nullptr;
}

namespace Comm {

IRemoteLLIO* CreateRemoteLLIO() { return VxNew(VxMemID_Profiler, RemoteLLIO(true)); }

void DestroyRemoteLLIO(IRemoteLLIO* in_pRemoteLLIO) {
  if (in_pRemoteLLIO) VxDelete(VxMemID_Profiler, in_pRemoteLLIO);
}

}  // namespace Comm
}  // namespace VX
