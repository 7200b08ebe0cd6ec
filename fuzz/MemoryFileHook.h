// A low-level I/O hook over files held in memory, for the fuzz targets and the tests that replay
// their corpora: opens find a file by name (or by its ID written in decimal; a file opened by an
// ID the hook does not hold reads as the fallback file when one is set), reads copy from it and
// complete at once, on the device's thread. An open file keeps its bytes until it is closed, so
// that setting or clearing files never frees bytes a stream still reads.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "memory/VxMemoryMgr.h"
#include "stream/IVxLowLevelIOHook.h"

namespace vxfuzz {

class MemoryFileHook : public VX::StreamMgr::IVxLowLevelIOHook {
  typedef std::vector<VxUInt8> Bytes;
  struct OpenFile {
    std::shared_ptr<const Bytes> bytes;
  };

 public:
  void Set(const std::string& in_name, const VxUInt8* in_pData, size_t in_uSize) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files[in_name] = std::make_shared<const Bytes>(in_pData, in_pData + in_uSize);
  }
  void SetFallback(const VxUInt8* in_pData, size_t in_uSize) { Set(kFallback, in_pData, in_uSize); }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.clear();
  }

  VXRESULT Close(VxFileDesc* in_pFileDesc) override {
    delete reinterpret_cast<OpenFile*>(in_pFileDesc->hFile);
    VxDelete(VxMemID_Streaming, in_pFileDesc);
    return VX_Success;
  }
  VxUInt32 GetBlockSize(VxFileDesc&) override { return 1; }
  void GetDeviceDesc(VxDeviceDesc& out_desc) override {
    out_desc.deviceID = 0;
    out_desc.bCanRead = true;
    out_desc.bCanWrite = false;
  }
  VxUInt32 GetDeviceData() override { return 1; }

  void BatchOpen(VxUInt32 in_uNum, VxAsyncFileOpenData** in_ppItems) override {
    for (VxUInt32 i = 0; i < in_uNum; ++i) {
      VxAsyncFileOpenData* p = in_ppItems[i];
      VXRESULT e = VX_FileNotFound;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string name = p->pszFileName ? std::string(p->pszFileName) : std::to_string(p->fileID);
        auto it = m_files.find(name);
        if (it == m_files.end() && !p->pszFileName) it = m_files.find(kFallback);
        if (it != m_files.end() && p->eOpenMode == VX_OpenModeRead) {
          VxFileDesc* d = VxNew(VxMemID_Streaming, VxFileDesc());
          if (d) {
            d->iFileSize = (VxInt64)it->second->size();
            d->deviceID = 0;
            d->hFile = (VxFileHandle) new OpenFile{it->second};
            p->pFileDesc = d;
            e = VX_Success;
          } else {
            e = VX_InsufficientMemory;
          }
        }
      }
      p->pCallback(p, e);
    }
  }
  void BatchRead(VxUInt32 in_uNum, BatchIoTransferItem* in_pItems) override {
    for (VxUInt32 i = 0; i < in_uNum; ++i) {
      const Bytes* f = reinterpret_cast<const OpenFile*>(in_pItems[i].pFileDesc->hFile)->bytes.get();
      VxAsyncIOTransferInfo* t = in_pItems[i].pTransferInfo;
      VXRESULT e = VX_Fail;  // every requested byte, or a failure
      if (t->uFilePosition <= f->size() && t->uRequestedSize <= f->size() - t->uFilePosition) {
        if (t->uRequestedSize) std::memcpy(t->pBuffer, f->data() + t->uFilePosition, t->uRequestedSize);
        e = VX_Success;
      }
      t->pCallback(t, e);
    }
  }
  void BatchWrite(VxUInt32 in_uNum, BatchIoTransferItem* in_pItems) override {
    for (VxUInt32 i = 0; i < in_uNum; ++i) in_pItems[i].pTransferInfo->pCallback(in_pItems[i].pTransferInfo, VX_Fail);
  }
  void BatchCancel(VxUInt32, BatchIoTransferItem*, bool**) override {}

 private:
  static constexpr const char* kFallback = "";  // no file is named so
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<const Bytes>> m_files;
};

}  // namespace vxfuzz
