// A test peer standing for the authoring tool's file server: it watches the file requests the
// monitor dispatches (type-52 items, read here by their byte offsets, independently of the
// engine's constants), and answers them with type-8 records written by the records' own
// Serialize and handed to the remote file I/O as the command dispatch would. It answers when the
// test says so, or from a thread of its own (Serve), so that a frame waiting on a stream can get
// its data. Test code: allocates freely.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/VxRemoteLLIO.h"
#include "comm/VxRemoteLLIOCommandData.h"
#include "monitor/VxMonitor.h"

namespace vxtest {

class RemoteFileTool : public VX::IALMonitorSink {
 public:
  struct Request {
    VxUInt8 kind = 0xFF;  // 0 open, 1 read, 2 close
    VxUInt64 handle = 0;
    VxUInt32 fileID = 0, companyID = 0, codecID = 0;
    VxUInt8 language = 0;
    VxUInt16 nameLength = 0;
    std::string name;
    VxUInt64 position = 0, size = 0;
    std::vector<VxUInt8> bytes;  // the whole item
  };

  explicit RemoteFileTool(VX::Comm::IRemoteLLIOHandler& io_llio, bool in_bWatch = true) : m_llio(io_llio) {
    if (in_bWatch) Watch();
  }
  ~RemoteFileTool() override {
    StopServing();
    if (VxMonitor* p = VxMonitor::Get()) p->Unregister(this);
  }
  RemoteFileTool(const RemoteFileTool&) = delete;
  RemoteFileTool& operator=(const RemoteFileTool&) = delete;

  // Subscribes to the requests (type 52).
  void Watch() {
    if (VxMonitor* p = VxMonitor::Get()) p->Register(this, 1ull << 52);
  }
  void Unwatch() {
    if (VxMonitor* p = VxMonitor::Get()) p->Unregister(this);
  }

  // ---- the requests ----
  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool) override {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_rItem);
    Request r;
    r.bytes.assign(p, p + in_uSize);
    r.kind = p[1];
    std::memcpy(&r.handle, p + 4, 8);
    if (r.kind == 0) {
      std::memcpy(&r.fileID, p + 12, 4);
      std::memcpy(&r.companyID, p + 16, 4);
      std::memcpy(&r.codecID, p + 20, 4);
      r.language = p[24];
      std::memcpy(&r.nameLength, p + 26, 2);
      if (r.nameLength && in_uSize >= 28u + r.nameLength) r.name.assign(reinterpret_cast<const char*>(p + 28), r.nameLength - 1);
    } else if (r.kind == 1) {
      std::memcpy(&r.position, p + 12, 8);
      std::memcpy(&r.size, p + 20, 8);
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(r);
    }
    m_cv.notify_all();
  }
  void FlushAccumulated() override {}

  // What arrived since the last call (the monitor's queue is dispatched first when it has no
  // thread of its own).
  std::vector<Request> Take() {
    if (VxMonitor* p = VxMonitor::Get())
      if (p->DispatchesSynchronously()) p->DispatchAll();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Request> out(m_requests.begin(), m_requests.end());
    m_requests.clear();
    return out;
  }

  // ---- the answers ----
  template <class R>
  static std::vector<VxUInt8> Bytes(const R& in_rec) {
    CommandDataSerializer s;
    EXPECT_TRUE(in_rec.Serialize(s));
    return std::vector<VxUInt8>(s.GetWrittenBytes(), s.GetWrittenBytes() + s.GetWrittenSize());
  }
  static std::vector<VxUInt8> OpenAnswer(VxUInt64 in_handle, VXRESULT in_eResult, VxUInt64 in_uSize) {
    RemoteLLIOCommandData::OpenAnswer rec;
    rec.m_param1 = in_handle;
    rec.m_param2 = (VxUInt32)in_eResult;
    rec.m_param3 = in_uSize;
    return Bytes(rec);
  }
  static std::vector<VxUInt8> ReadAnswer(VxUInt64 in_handle, const void* in_pData, VxUInt32 in_uSize) {
    RemoteLLIOCommandData::ReadAnswer rec;
    rec.m_param1 = in_handle;
    rec.m_param2.m_pData = in_pData;
    rec.m_param2.m_uSize = in_uSize;
    return Bytes(rec);
  }
  static std::vector<VxUInt8> Connect(VxUInt32 in_uMediaLimit) {
    RemoteLLIOCommandData::Connect rec;
    rec.m_param1 = in_uMediaLimit;
    return Bytes(rec);
  }

  // Hands one payload to the remote file I/O, one HandleExecute per record as the framework
  // does, stopping at a record it leaves unread; returns the bytes consumed.
  VxUInt32 Send(const std::vector<VxUInt8>& in_payload) {
    CommandDataSerializer s;
    s.Deserializing(in_payload.data(), (VxUInt32)in_payload.size());
    while (s.GetRemaining() > 0) {
      const VxUInt32 before = s.GetReadPosition();
      m_llio.HandleExecute(s);
      if (s.GetReadPosition() == before) break;
    }
    return s.GetReadPosition();
  }

  // ---- serving files ----
  // Files the tool serves, by name or by the decimal form of their ID.
  void AddFile(const std::string& in_name, std::vector<VxUInt8> in_bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files[in_name] = std::move(in_bytes);
  }
  // Answers one request as a tool holding the files would: an open by its presence, a read by
  // the bytes at its position (fewer at the end of the file), a close by forgetting the handle.
  void Answer(const Request& in_r) {
    std::vector<VxUInt8> payload;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (in_r.kind == 0) {
        auto it = m_files.find(in_r.nameLength ? in_r.name : std::to_string(in_r.fileID));
        if (it == m_files.end()) {
          payload = OpenAnswer(in_r.handle, VX_FileNotFound, 0);
        } else {
          m_open[in_r.handle] = &it->second;
          payload = OpenAnswer(in_r.handle, VX_Success, it->second.size());
        }
      } else if (in_r.kind == 1) {
        auto it = m_open.find(in_r.handle);
        const std::vector<VxUInt8>* f = it == m_open.end() ? nullptr : it->second;
        const VxUInt64 begin = f ? std::min<VxUInt64>(in_r.position, f->size()) : 0;
        const VxUInt64 end = f ? std::min<VxUInt64>(begin + in_r.size, f->size()) : 0;
        payload = ReadAnswer(in_r.handle, f ? f->data() + begin : nullptr, (VxUInt32)(end - begin));
        m_uBytesServed += end - begin;
      } else if (in_r.kind == 2) {
        m_open.erase(in_r.handle);
        ++m_uCloses;
        return;
      }
    }
    Send(payload);
  }
  void AnswerAll() {
    for (const Request& r : Take()) Answer(r);
  }
  // Answers every request from a thread of its own as it arrives, without the engine's global
  // lock (a frame may hold it while it waits for the data).
  void Serve() {
    m_thread = std::thread([this] {
      for (;;) {
        Request r;
        {
          std::unique_lock<std::mutex> lock(m_mutex);
          m_cv.wait(lock, [this] { return m_bStop || !m_requests.empty(); });
          if (m_bStop) return;
          r = m_requests.front();
          m_requests.pop_front();
          ++m_uServed[r.kind < 3 ? r.kind : 0];
        }
        Answer(r);
      }
    });
  }
  void StopServing() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }
  VxUInt32 Served(VxUInt8 in_kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uServed[in_kind];
  }
  VxUInt64 BytesServed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uBytesServed;
  }
  VxUInt32 Closes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uCloses;
  }

 private:
  VX::Comm::IRemoteLLIOHandler& m_llio;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Request> m_requests;
  std::map<std::string, std::vector<VxUInt8>> m_files;
  std::map<VxUInt64, const std::vector<VxUInt8>*> m_open;
  VxUInt32 m_uServed[3] = {};
  VxUInt64 m_uBytesServed = 0;
  VxUInt32 m_uCloses = 0;
  std::thread m_thread;
  bool m_bStop = false;
};

}  // namespace vxtest
