// Shared by the proxy tests: a message built from records written by their own Serialize, a
// framework in a scope, a notification channel that keeps what the monitor thread sends, and an
// object proxy of the tests' own that logs what it is asked (its engine object counts itself).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "comm/VxCommHandlers.h"
#include "hierarchy/VxIndexable.h"
#include "memory/VxMemoryMgr.h"
#include "proxies/VxProxyFrameworkConnected.h"
#include "proxies/VxProxyRecords.h"

namespace vxtest {

typedef std::vector<VxUInt8> Bytes;

// One message: records appended in order by their own writer.
class Message {
 public:
  template <class R>
  Message& Add(const R& in_rec) {
    EXPECT_TRUE(in_rec.Serialize(m_s));
    return *this;
  }
  Message& Raw(const Bytes& in_bytes) {
    VxInt32 written = 0;
    m_s.GetWriter().WriteBytes(in_bytes.data(), (VxInt32)in_bytes.size(), written);
    return *this;
  }
  Bytes Get() const { return Bytes(m_s.GetWrittenBytes(), m_s.GetWrittenBytes() + m_s.GetWrittenSize()); }

 private:
  CommandDataSerializer m_s;
};

inline RendererProxyCommandData::ConnectionHandshake Handshake(const char* in_pszName = "Tool") {
  RendererProxyCommandData::ConnectionHandshake rec;
  rec.m_param1.m_psz = in_pszName;
  return rec;
}

inline ObjectProxyStoreCommandData::Create CreateRecord(VxUInt32 in_objectID, VxUInt32 in_objectType,
                                                        VxUInt32 in_engineID, VxUInt32 in_actionType = 0) {
  ObjectProxyStoreCommandData::Create rec;
  rec.m_objectID = in_objectID;
  rec.m_eObjectType = in_objectType;
  rec.m_eActionType = in_actionType;
  rec.m_engineObjectID = in_engineID;
  return rec;
}

inline ObjectProxyStoreCommandData::Release ReleaseRecord(VxUInt32 in_objectID) {
  ObjectProxyStoreCommandData::Release rec;
  rec.m_objectID = in_objectID;
  return rec;
}

// An object-proxy command that carries one u32 for the proxy.
typedef ObjectProxyCommandData::CommandData1<9, VxUInt32> ProbeCommand;
inline ProbeCommand Probe(VxUInt32 in_objectID, VxUInt32 in_value) {
  ProbeCommand rec;
  rec.m_objectID = in_objectID;
  rec.m_param1 = in_value;
  return rec;
}

// The reply of one accepted message, or fails the test.
struct Executed {
  bool bAccepted = false;
  Bytes reply;
};
inline Executed Execute(ProxyFrameworkConnected& io_fw, const Bytes& in_msg) {
  Executed out;
  const unsigned char* pReply = nullptr;
  unsigned int uReply = 0xFFFFFFFFu;
  out.bAccepted = io_fw.HandleExecute(in_msg.data(), (unsigned int)in_msg.size(), pReply, uReply);
  if (out.bAccepted && uReply) out.reply.assign(pReply, pReply + uReply);
  return out;
}

// Keeps copies of what the monitor sends to the tool.
class RecordingChannel : public VX::Comm::INotificationChannel {
 public:
  void SendNotification(const void* in_pData, int in_iSize, bool) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const VxUInt8* p = static_cast<const VxUInt8*>(in_pData);
    m_items.emplace_back(p, p + in_iSize);
  }
  void SendAccumulatedData() override {}
  std::vector<Bytes> Items() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
  }
  // The payloads of the reply items (type 58: size at offset 4, payload from offset 8).
  std::vector<Bytes> Replies() const {
    std::vector<Bytes> out;
    for (const Bytes& item : Items()) {
      if (item.size() < 8 || item[0] != 58) continue;
      VxUInt32 uSize = 0;
      std::memcpy(&uSize, item.data() + 4, 4);
      if (8 + (size_t)uSize <= item.size()) out.emplace_back(item.begin() + 8, item.begin() + 8 + uSize);
    }
    return out;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Bytes> m_items;
};

// A framework for the scope, ended as the connection's Term ends it.
class FrameworkScope {
 public:
  // As the connection's start-up does, the framework gets a notification channel at once: the
  // monitor's thread may flush to its sink from the handshake on.
  FrameworkScope() : m_pFw(ProxyFrameworkConnected::Create()) {
    if (m_pFw) m_pFw->SetNotificationChannel(&m_channel);
  }
  ~FrameworkScope() {
    if (m_pFw) {
      m_pFw->Term();
      m_pFw->Destroy();
    }
  }
  ProxyFrameworkConnected* operator->() const { return m_pFw; }
  ProxyFrameworkConnected& operator*() const { return *m_pFw; }

 private:
  RecordingChannel m_channel;
  ProxyFrameworkConnected* m_pFw;
};

// An engine object outside the index (ID 0) that counts the live ones.
class CountedIndexable : public CVxIndexableObj<CVxIndexable::INDEX_ATTENUATION> {
 public:
  explicit CountedIndexable(VxUInt32 in_engineID) : m_engineID(in_engineID) { ++s_iLive; }
  ~CountedIndexable() override { --s_iLive; }
  VxUInt32 EngineID() const { return m_engineID; }
  static int s_iLive;

 protected:
  void DestroyIndexable() override { delete this; }

 private:
  VxUInt32 m_engineID;
};

// One call a probe proxy received.
struct ProbeCall {
  VxUInt32 engineID;
  VxUInt16 method;
  VxUInt32 value;
};

// The tests' object proxy: reads its record (a header and a u32), logs it and replies with its
// engine object's ID and the value. Built with an engine object unless its engine ID is 0.
class ProbeProxy : public ObjectProxyConnected {
 public:
  explicit ProbeProxy(VxUInt32 in_engineID) {
    if (in_engineID) SetIndexable(new CountedIndexable(in_engineID));
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    ProbeCommand rec;
    if (!rec.Deserialize(io_reader)) return false;
    const VxUInt32 engineID = static_cast<CountedIndexable*>(m_pIndexable)->EngineID();
    s_calls.push_back(ProbeCall{engineID, in_uMethodID, rec.m_param1});
    io_reply.Put(engineID);
    return io_reply.Put(rec.m_param1);
  }
  static bool Build(void* in_pStorage, const ObjectProxyStoreCommandData::Create& in_rec) {
    static_assert(sizeof(ProbeProxy) <= kObjectProxyStorageSize, "proxies add no data");
    VxPlacementNew(in_pStorage) ProbeProxy(in_rec.m_engineObjectID);
    return true;
  }
  static std::vector<ProbeCall> s_calls;
};

}  // namespace vxtest
