#include "samples/VxDefaultIOHookDeferred.h"

#include <unistd.h>

#include <cstring>
#include <limits>

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "samples/VxFileHelpers.h"
#include "stream/VxStreamMgr.h"

CVxDefaultIOHookDeferred::CVxDefaultIOHookDeferred() : m_deviceID(VX_INVALID_DEVICE_ID) {}

CVxDefaultIOHookDeferred::~CVxDefaultIOHookDeferred() {}

VXRESULT CVxDefaultIOHookDeferred::Init(const VxDeviceSettings& in_deviceSettings, char*) {
  if (!VX::StreamMgr::GetFileLocationResolver()) VX::StreamMgr::SetFileLocationResolver(this);
  return VX::StreamMgr::CreateDevice(in_deviceSettings, this, m_deviceID);
}

VXRESULT CVxDefaultIOHookDeferred::Term() {
  ClearLocations();
  if (VX::StreamMgr::GetFileLocationResolver() == this) VX::StreamMgr::SetFileLocationResolver(nullptr);
  VXRESULT eResult = VX::StreamMgr::DestroyDevice(m_deviceID);
  m_deviceID = VX_INVALID_DEVICE_ID;
  return eResult;
}

VxFileDesc* CVxDefaultIOHookDeferred::CreateDescriptor(const VxFileDesc* in_pCopy) {
  VxFileDesc* pDesc = static_cast<VxFileDesc*>(VxAlloc(VxMemID_Streaming, sizeof(VxFileDesc)));
  if (!pDesc) return nullptr;
  // A copy of every field, or the defaults: size 0, start block 0, no handle, no device.
  if (in_pCopy)
    new (pDesc) VxFileDesc(*in_pCopy);
  else
    new (pDesc) VxFileDesc();
  return pDesc;
}

VXRESULT CVxDefaultIOHookDeferred::Open(const VxFileOpenData& in_fileOpen, VxFileDesc*& out_pFileDesc) {
  out_pFileDesc = CreateDescriptor();
  if (!out_pFileDesc) return VX_InsufficientMemory;
  VXRESULT eResult = CVxMultipleFileLocation::Open(in_fileOpen, false, *out_pFileDesc);
  if (eResult == VX_Success) {
    out_pFileDesc->deviceID = m_deviceID;
  } else {
    VxFree(VxMemID_Streaming, out_pFileDesc);
    out_pFileDesc = nullptr;
  }
  return eResult;
}

VXRESULT CVxDefaultIOHookDeferred::OutputSearchedPaths(VXRESULT, const VxFileOpenData& in_fileOpen,
                                                       char* out_pszSearchedPath, VxInt32 in_iPathSize) {
  return CVxMultipleFileLocation::OutputSearchedPaths(in_fileOpen, out_pszSearchedPath, in_iPathSize);
}

void CVxDefaultIOHookDeferred::BatchOpen(VxUInt32 in_uNumFiles, VxAsyncFileOpenData** in_ppItems) {
  for (VxUInt32 i = 0; i < in_uNumFiles; ++i) {
    VxAsyncFileOpenData* pItem = in_ppItems[i];
    VXRESULT eResult = Open(*pItem, pItem->pFileDesc);
    pItem->pCallback(pItem, eResult);
  }
}

void CVxDefaultIOHookDeferred::Transfer(const BatchIoTransferItem& in_item, bool in_bWrite) {
  VxAsyncIOTransferInfo* pInfo = in_item.pTransferInfo;
  pInfo->pUserData = in_item.pFileDesc;
  FILE* hFile = in_item.pFileDesc ? CVxFileHelpers::FileOf(*in_item.pFileDesc) : nullptr;
  VXRESULT eResult = VX_Fail;
  // One positioned call at the transfer's offset: no seek, and no shared file position that two
  // transfers of one file could disturb. A position the file offset type cannot hold fails.
  if (hFile && pInfo->uFilePosition <= (VxUInt64)std::numeric_limits<off_t>::max()) {
    int iFileNo = fileno(hFile);
    const off_t iPos = (off_t)pInfo->uFilePosition;
    ssize_t iMoved = in_bWrite ? pwrite(iFileNo, pInfo->pBuffer, pInfo->uRequestedSize, iPos)
                               : pread(iFileNo, pInfo->pBuffer, pInfo->uRequestedSize, iPos);
    if (iMoved >= 0 && (VxUInt64)iMoved == pInfo->uRequestedSize) eResult = VX_Success;
  }
  // Flushed before the completion: once called back, the stream may close the file at any time.
  if (in_bWrite && eResult == VX_Success) std::fflush(hFile);
  pInfo->pCallback(pInfo, eResult);
}

void CVxDefaultIOHookDeferred::BatchRead(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems) {
  for (VxUInt32 i = 0; i < in_uNumTransfers; ++i) Transfer(in_pTransferItems[i], false);
}

void CVxDefaultIOHookDeferred::BatchWrite(VxUInt32 in_uNumTransfers, BatchIoTransferItem* in_pTransferItems) {
  for (VxUInt32 i = 0; i < in_uNumTransfers; ++i) Transfer(in_pTransferItems[i], true);
}

void CVxDefaultIOHookDeferred::BatchCancel(VxUInt32, BatchIoTransferItem*, bool**) {}

VXRESULT CVxDefaultIOHookDeferred::Close(VxFileDesc* in_pFileDesc) {
  if (!in_pFileDesc) return VX_Success;
  CVxFileHelpers::CloseFile(*in_pFileDesc);  // a failure is reported there and otherwise ignored
  VxFree(VxMemID_Streaming, in_pFileDesc);
  return VX_Success;
}

VxUInt32 CVxDefaultIOHookDeferred::GetBlockSize(VxFileDesc&) { return 1; }

void CVxDefaultIOHookDeferred::GetDeviceDesc(VxDeviceDesc& out_deviceDesc) {
  static const char kName[] = "POSIX Deferred";
  out_deviceDesc.deviceID = m_deviceID;
  out_deviceDesc.bCanRead = true;
  out_deviceDesc.bCanWrite = true;
  const size_t uMax = sizeof(out_deviceDesc.szDeviceName) / sizeof(out_deviceDesc.szDeviceName[0]) - 1;
  size_t uLen = 0;
  for (; kName[uLen] && uLen < uMax; ++uLen) out_deviceDesc.szDeviceName[uLen] = (VxUtf16)kName[uLen];
  out_deviceDesc.szDeviceName[uLen] = 0;
  out_deviceDesc.uStringSize = (VxUInt32)uLen + 1;
}

VxUInt32 CVxDefaultIOHookDeferred::GetDeviceData() { return 1; }
