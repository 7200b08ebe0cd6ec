// A stream manager whose standard streams write into files kept in memory by name: each write
// lands at the stream's position (growing the file), SetPosition moves it, and every write's size
// and position is logged. An open for writing starts the file anew; an open for reading reads the
// file as it stands (a file never written or put is not found). A test may refuse the next opens with a result, make writes fail from
// the n-th on, and give the manager a profile interface that counts StartMonitoring and
// StopMonitoring. Creating the manager makes it the current one. One thread at a time per file.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "stream/IVxStreamMgr.h"
#include "support/NullStreamMgr.h"

namespace vxtest {

class MemoryFileStreamMgr : public NullStreamMgr {
 public:
  struct WriteLog {
    VxUInt64 position;
    VxUInt32 size;
    VxInt8 priority;
  };
  struct File {
    std::vector<VxUInt8> bytes;
    std::vector<WriteLog> writes;
    VxUInt32 codecID = 0;
    VxUInt32 companyID = 0;
    VxOpenMode openMode = VX_OpenModeRead;
    std::string streamName;
    bool open = false;
  };

  class Stream : public VX::IVxStdStream {
   public:
    Stream(MemoryFileStreamMgr& in_mgr, File& in_file) : m_mgr(in_mgr), m_file(in_file) {}
    void Destroy() override {
      m_file.open = false;
      delete this;
    }
    void GetInfo(VxStreamInfo&) override {}
    VxFileDesc* GetFileDescriptor() override { return nullptr; }
    VXRESULT SetStreamName(const char* in_pszName) override {
      m_file.streamName = in_pszName ? in_pszName : "";
      return VX_Success;
    }
    VxUInt32 GetBlockSize() override { return 1; }
    VXRESULT Read(void* out_pBuffer, VxUInt32 in_uReqSize, bool, VxInt8, VxReal32, VxUInt32& out_size) override {
      std::lock_guard<std::mutex> lock(m_mgr.m_mutex);
      const std::vector<VxUInt8>& b = m_file.bytes;
      out_size = m_uPos >= b.size() ? 0 : (VxUInt32)std::min<size_t>(in_uReqSize, b.size() - m_uPos);
      if (out_size) std::memcpy(out_pBuffer, b.data() + m_uPos, out_size);
      m_uPos += out_size;
      return VX_Success;
    }
    VXRESULT Write(void* in_pBuffer, VxUInt32 in_uReqSize, bool, VxInt8 in_priority, VxReal32,
                   VxUInt32& out_size) override {
      std::lock_guard<std::mutex> lock(m_mgr.m_mutex);
      out_size = 0;
      m_file.writes.push_back({m_uPos, in_uReqSize, in_priority});
      if (m_mgr.m_iFailWritesFrom > 0 && ++m_mgr.m_iWrites >= m_mgr.m_iFailWritesFrom) return m_mgr.m_eWriteFailure;
      if (m_file.bytes.size() < m_uPos + in_uReqSize) m_file.bytes.resize(m_uPos + in_uReqSize);
      std::memcpy(m_file.bytes.data() + m_uPos, in_pBuffer, in_uReqSize);
      m_uPos += in_uReqSize;
      out_size = in_uReqSize;
      return VX_Success;
    }
    VxUInt64 GetPosition(bool*) override { return m_uPos; }
    VXRESULT SetPosition(VxInt64 in_iOffset, VxMoveMethod in_eMethod) override {
      if (in_eMethod != VX_MoveBegin || in_iOffset < 0) return VX_Fail;
      m_uPos = (VxUInt64)in_iOffset;
      return VX_Success;
    }
    void Cancel() override {}
    void* GetData(VxUInt32& out_size) override {
      out_size = 0;
      return nullptr;
    }
    VxStmStatus GetStatus() override { return VX_StmStatusCompleted; }
    VxStmStatus WaitForPendingOperation() override { return VX_StmStatusCompleted; }

   private:
    MemoryFileStreamMgr& m_mgr;
    File& m_file;
    VxUInt64 m_uPos = 0;
  };

  // A profile interface without devices that counts its calls.
  class Profile : public VX::IVxStreamMgrProfile {
   public:
    VXRESULT StartMonitoring() override {
      ++starts;
      return VX_Success;
    }
    void StopMonitoring() override { ++stops; }
    VxUInt32 GetNumDevices() override { return 0; }
    VX::IVxDeviceProfile* GetDeviceProfile(VxUInt32) override { return nullptr; }
    int starts = 0;
    int stops = 0;
  };

  VXRESULT CreateStd(const VxFileOpenData& in_open, VX::IVxStdStream*& out_pStream, bool) override {
    out_pStream = nullptr;
    if (m_eOpenResult != VX_Success) return m_eOpenResult;
    if (!in_open.pszFileName) return VX_InvalidParameter;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (in_open.eOpenMode == VX_OpenModeRead && !m_files.count(in_open.pszFileName)) return VX_FileNotFound;
    File& f = m_files[in_open.pszFileName];
    if (in_open.eOpenMode != VX_OpenModeRead) f = File();
    f.open = true;
    f.openMode = in_open.eOpenMode;
    if (in_open.pFlags) {
      f.codecID = in_open.pFlags->uCodecID;
      f.companyID = in_open.pFlags->uCompanyID;
    }
    ++opens;
    out_pStream = new Stream(*this, f);
    return VX_Success;
  }
  VX::IVxStreamMgrProfile* GetStreamMgrProfile() override { return m_bProfile ? &profile : nullptr; }

  File& FileNamed(const std::string& in_name) { return m_files[in_name]; }
  bool HasFile(const std::string& in_name) const { return m_files.count(in_name) != 0; }
  void RefuseOpens(VXRESULT in_eResult) { m_eOpenResult = in_eResult; }
  // Write number in_n (1-based, counted over every stream from now) and every later one fail.
  void FailWritesFrom(int in_n, VXRESULT in_eResult = VX_Fail) {
    m_iWrites = 0;
    m_iFailWritesFrom = in_n;
    m_eWriteFailure = in_eResult;
  }
  void EnableProfile() { m_bProfile = true; }

  Profile profile;
  int opens = 0;

 private:
  std::mutex m_mutex;
  std::map<std::string, File> m_files;
  VXRESULT m_eOpenResult = VX_Success;
  int m_iFailWritesFrom = 0;
  int m_iWrites = 0;
  VXRESULT m_eWriteFailure = VX_Fail;
  bool m_bProfile = false;
};

}  // namespace vxtest
