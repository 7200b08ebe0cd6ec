// A scriptable low-level I/O hook over in-memory files: completions synchronous, held for the test
// to release (in any order, from any thread), with error and short-read injection per file.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "memory/VxMemoryMgr.h"
#include "stream/IVxLowLevelIOHook.h"

namespace vxtest {

class FakeIOHook : public VX::StreamMgr::IVxLowLevelIOHook, public VX::StreamMgr::IVxFileLocationResolver {
 public:
  struct File {
    std::vector<VxUInt8> data;
    VXRESULT openResult = VX_Success;
    VXRESULT readResult = VX_Success;
    size_t failFrom = (size_t)-1;  // a read that reaches this byte fails (a bad sector)
  };
  struct Held {
    VxAsyncIOTransferInfo* pInfo;
    VxFileDesc* pDesc;
  };

  std::atomic<bool> bHoldTransfers{false};  // set by tests while the I/O thread reads
  std::atomic<VxUInt32> uReadDelayUs{0};  // each read not held takes this long (a slow device)
  std::atomic<VxUInt32> uOpenDelayUs{0};  // each open takes this long after it is counted
  bool bKeepAllCancelled = true;
  VxUInt32 uBlockSize = 1;
  std::atomic<VxUInt32> uReads{0}, uCancels{0}, uOpens{0}, uCloses{0};
  std::atomic<VxUInt32> uLargestRead{0};  // bytes requested by the largest read so far
  std::vector<std::string> openedPaths;
  std::vector<bool> cancelAllFlags;  // per cancelled item: whether the stream said all its transfers go
  std::map<std::string, File> files;

  void AddFile(const std::string& in_name, size_t in_size) {
    File f;
    f.data.resize(in_size);
    for (size_t i = 0; i < in_size; ++i) f.data[i] = (VxUInt8)((i * 7 + in_size) & 0xFF);
    files[in_name] = f;
  }
  // A file whose every aligned 4-byte word holds its own byte position / 4 (little-endian), so
  // that any buffer tells where in the file it starts.
  void AddIndexedFile(const std::string& in_name, size_t in_size) {
    File f;
    f.data.resize(in_size);
    for (size_t i = 0; i < in_size; ++i) f.data[i] = (VxUInt8)(((i / 4) >> (8 * (i % 4))) & 0xFF);
    files[in_name] = f;
  }
  static size_t PositionOf(const void* in_pBuffer) {
    VxUInt32 u = 0;
    std::memcpy(&u, in_pBuffer, 4);
    return (size_t)u * 4;
  }
  // The byte at a position, as AddFile wrote it.
  static VxUInt8 Expected(size_t in_size, size_t in_pos) { return (VxUInt8)((in_pos * 7 + in_size) & 0xFF); }

  static std::string NameOf(const VxFileOpenData& in_open, const char* in_lang) {
    std::string s;
    if (in_open.pFlags && in_open.pFlags->bIsLanguageSpecific && in_lang) s = std::string(in_lang) + "/";
    if (in_open.pszFileName)
      s += in_open.pszFileName;
    else
      s += std::to_string(in_open.fileID);
    return s;
  }

  std::string language = "French";

  VXRESULT Close(VxFileDesc* in_pFileDesc) override {
    std::lock_guard<std::mutex> l(m_mutex);
    ++uCloses;
    VxDelete(VxMemID_Streaming, in_pFileDesc);
    return VX_Success;
  }
  VxUInt32 GetBlockSize(VxFileDesc&) override { return uBlockSize; }
  void GetDeviceDesc(VxDeviceDesc& out_desc) override { out_desc.deviceID = 0; }
  VxUInt32 GetDeviceData() override { return 1; }

  void BatchOpen(VxUInt32 in_uNum, VxAsyncFileOpenData** in_ppItems) override {
    for (VxUInt32 i = 0; i < in_uNum; ++i) {
      VxAsyncFileOpenData* p = in_ppItems[i];
      std::string name = NameOf(*p, language.c_str());
      VXRESULT e;
      {
        std::lock_guard<std::mutex> l(m_mutex);
        ++uOpens;
        openedPaths.push_back(name);
        auto it = files.find(name);
        e = it == files.end() ? VX_FileNotFound : it->second.openResult;
        if (e == VX_Success) {
          VxFileDesc* d = VxNew(VxMemID_Streaming, VxFileDesc());
          d->iFileSize = (VxInt64)it->second.data.size();
          d->deviceID = 0;
          d->hFile = (VxFileHandle)&it->second;
          p->pFileDesc = d;
        }
      }
      if (const VxUInt32 uDelay = uOpenDelayUs.load()) std::this_thread::sleep_for(std::chrono::microseconds(uDelay));
      p->pCallback(p, e);
    }
  }

  void BatchRead(VxUInt32 in_uNum, BatchIoTransferItem* in_pItems) override {
    for (VxUInt32 i = 0; i < in_uNum; ++i) {
      {
        std::lock_guard<std::mutex> l(m_mutex);
        ++uReads;
        if (in_pItems[i].pTransferInfo->uRequestedSize > uLargestRead)
          uLargestRead = in_pItems[i].pTransferInfo->uRequestedSize;
        if (bHoldTransfers) {
          m_held.push_back({in_pItems[i].pTransferInfo, in_pItems[i].pFileDesc});
          continue;
        }
      }
      if (const VxUInt32 uDelay = uReadDelayUs.load()) std::this_thread::sleep_for(std::chrono::microseconds(uDelay));
      Complete({in_pItems[i].pTransferInfo, in_pItems[i].pFileDesc}, VX_Success);
    }
  }
  void BatchWrite(VxUInt32 in_uNum, BatchIoTransferItem* in_pItems) override {
    for (VxUInt32 i = 0; i < in_uNum; ++i) {
      File* f = reinterpret_cast<File*>(in_pItems[i].pFileDesc->hFile);
      VxAsyncIOTransferInfo* t = in_pItems[i].pTransferInfo;
      if (f->data.size() < t->uFilePosition + t->uRequestedSize) f->data.resize(t->uFilePosition + t->uRequestedSize);
      std::memcpy(f->data.data() + t->uFilePosition, t->pBuffer, t->uRequestedSize);
      t->pCallback(t, VX_Success);
    }
  }
  void BatchCancel(VxUInt32 in_uNum, BatchIoTransferItem*, bool** io_ppb) override {
    std::lock_guard<std::mutex> l(m_mutex);
    uCancels += in_uNum;
    for (VxUInt32 i = 0; i < in_uNum; ++i) cancelAllFlags.push_back(*io_ppb[i]);
    if (!bKeepAllCancelled)
      for (VxUInt32 i = 0; i < in_uNum; ++i) *io_ppb[i] = false;
  }

  size_t NumHeld() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_held.size();
  }
  // Completes the held transfer at an index (in issue order).
  void Release(size_t in_index, VXRESULT in_eResult = VX_Success) {
    Held h;
    {
      std::lock_guard<std::mutex> l(m_mutex);
      h = m_held[in_index];
      m_held.erase(m_held.begin() + (long)in_index);
    }
    Complete(h, in_eResult);
  }
  // Bytes requested by the held transfer at an index.
  VxUInt32 HeldSize(size_t in_index) {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_held.at(in_index).pInfo->uRequestedSize;
  }
  VxUInt64 HeldPosition(size_t in_index) {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_held.at(in_index).pInfo->uFilePosition;
  }
  // The name of the file of the held transfer at an index.
  std::string HeldFile(size_t in_index) {
    std::lock_guard<std::mutex> l(m_mutex);
    const File* f = reinterpret_cast<const File*>(m_held.at(in_index).pDesc->hFile);
    for (auto& kv : files)
      if (&kv.second == f) return kv.first;
    return "";
  }
  void ReleaseAll() {
    while (NumHeld()) Release(0);
  }

 private:
  void Complete(const Held& in_h, VXRESULT in_eResult) {
    File* f = reinterpret_cast<File*>(in_h.pDesc->hFile);
    VxAsyncIOTransferInfo* t = in_h.pInfo;
    VXRESULT e = in_eResult == VX_Success ? f->readResult : in_eResult;
    if (e == VX_Success) {
      if (t->uFilePosition + t->uRequestedSize > f->data.size() || t->uFilePosition + t->uRequestedSize > f->failFrom)
        e = VX_Fail;  // short read, or a bad byte
      else
        std::memcpy(t->pBuffer, f->data.data() + t->uFilePosition, t->uRequestedSize);
    }
    t->pCallback(t, e);
  }
  std::mutex m_mutex;
  std::vector<Held> m_held;
};

}  // namespace vxtest
