// Test side of the authoring connection: a tool that speaks to the game over loopback only
// (discovery datagrams, framed records on the command connection, replies read back), a proxy
// framework that records what the channel hands it, a monitor sink that sends items back as the
// monitor proxy does, and a scope that starts the connection on 127.0.0.1 with that framework.
// Every wait has a time limit. Test code.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "comm/VxComm.h"
#include "comm/VxCommCentral.h"
#include "comm/VxCommandDataSerializer.h"
#include "comm/VxGameSocket.h"
#include "monitor/VxMonitorData.h"
#include "monitor/VxMonitorSink.h"

namespace vxtest {

typedef std::vector<VxUInt8> Bytes;

// The proxy framework as the connection sees it: records every payload and answers with the
// reply a test sets (none by default); refuses payloads whose first byte is 0xFF.
class RecordingFramework : public VX::Comm::IProxyFrameworkConnected {
 public:
  static inline RecordingFramework* s_pLast = nullptr;  // the one the last Init created
  static inline int s_iCreated = 0;
  static VX::Comm::IProxyFrameworkConnected* Create() {
    ++s_iCreated;
    return s_pLast = new RecordingFramework();
  }

  void Init() override { ++iInits; }
  void Term() override { ++iTerms; }
  void Destroy() override {
    if (s_pLast == this) s_pLast = nullptr;
    delete this;
  }
  void SetNotificationChannel(VX::Comm::INotificationChannel* in_pChannel) override { pChannel = in_pChannel; }
  void SetRemoteLLIO(VX::Comm::IRemoteLLIOHandler* in_pHandler) override { pRemote = in_pHandler; }
  void SetReplayDataHandler(VX::Comm::IReplayDataHandler*) override {}
  bool HandleExecute(const unsigned char* in_pData, unsigned int in_uLength, const unsigned char*& out_pReply,
                     unsigned int& out_uReplyLength) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    payloads.emplace_back(in_pData, in_pData + in_uLength);
    m_answer = bEcho ? payloads.back() : reply;  // stays valid until the next call
    out_pReply = m_answer.empty() ? nullptr : m_answer.data();
    out_uReplyLength = (unsigned int)m_answer.size();
    return in_uLength == 0 || in_pData[0] != 0xFF;
  }
  void PeerDisconnected() override { ++iDisconnects; }

  std::vector<Bytes> Payloads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return payloads;
  }

  int iInits = 0;
  int iTerms = 0;
  std::atomic<int> iDisconnects{0};
  VX::Comm::INotificationChannel* pChannel = nullptr;
  VX::Comm::IRemoteLLIOHandler* pRemote = nullptr;
  Bytes reply;
  bool bEcho = false;  // answer each payload with itself

 private:
  std::mutex m_mutex;
  Bytes m_answer;
  std::vector<Bytes> payloads;
};

// Sends every command reply back to the tool, batched until the end of each dispatch: what the
// monitor proxy does on the monitor's thread.
class ReplySink : public VX::IALMonitorSink {
 public:
  explicit ReplySink(VX::Comm::INotificationChannel* in_pChannel) : m_pChannel(in_pChannel) {}
  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool) override {
    m_pChannel->SendNotification(&in_rItem, (int)in_uSize, true);
  }
  void FlushAccumulated() override { m_pChannel->SendAccumulatedData(); }

 private:
  VX::Comm::INotificationChannel* m_pChannel;
};

// The connection running on loopback with a RecordingFramework.
class CommScope {
 public:
  explicit CommScope(VxUInt16 in_uDiscoveryPort = 0, VxUInt16 in_uCommandPort = 0, const char* in_pszName = "Game")
      : m_pfnPrevFactory(VX::Comm::GetProxyFrameworkFactory()) {
    VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kLoopback);
    VX::Comm::SetProxyFrameworkFactory(&RecordingFramework::Create);
    VX::Comm::GetDefaultInitSettings(settings);
    settings.ports.uDiscoveryBroadcast = in_uDiscoveryPort;
    settings.ports.uCommand = in_uCommandPort;
    std::strncpy(settings.szNetworkName, in_pszName, sizeof settings.szNetworkName - 1);
    result = VX::Comm::Init(settings);
  }
  ~CommScope() {
    VX::Comm::Term();
    // Later tests in the same process start the connection with the engine's own framework.
    VX::Comm::SetProxyFrameworkFactory(m_pfnPrevFactory);
    VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kAny);
  }
  RecordingFramework* Framework() const { return RecordingFramework::s_pLast; }
  // One pump, as the audio frame runs it (offline frames skip it, so tests pump themselves).
  VXRESULT Pump() const { return g_pCommCentral ? g_pCommCentral->Process() : VX_Fail; }

  VxCommSettings settings;
  VXRESULT result = VX_Fail;

 private:
  VX::Comm::ProxyFrameworkCreateFunc m_pfnPrevFactory;
};

// A replay host's connection functions: the connection on loopback with a RecordingFramework, on
// ports the system picks; the caller puts the previous framework factory back.
inline VXRESULT InitLoopbackComm(VxCommSettings& io_settings) {
  VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kLoopback);
  VX::Comm::SetProxyFrameworkFactory(&RecordingFramework::Create);
  io_settings.ports.uDiscoveryBroadcast = 0;
  io_settings.ports.uCommand = 0;
  return VX::Comm::Init(io_settings);
}
inline void TermLoopbackComm() {
  VX::Comm::Term();
  VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kAny);
}

// A UDP port free right now (for a discovery socket the game then binds).
inline VxUInt16 FreeUdpPort() {
  VX::Comm::GameSocket probe;
  if (!probe.Create(VX::Comm::GameSocket::Kind_Datagram) || !probe.Bind(0)) return 0;
  return probe.GetPort();
}

// The authoring tool on loopback.
class TestTool {
 public:
  // Connects to the game's command port; false when the connection is refused.
  bool Connect(VxUInt16 in_uPort) {
    return m_socket.Create(VX::Comm::GameSocket::Kind_Stream) &&
           m_socket.Connect(VX::Comm::GameSocketAddr{VX::Comm::GameSocketAddr::kLoopback, in_uPort});
  }
  void Close() { m_socket.Close(); }
  bool SendRaw(const Bytes& in_bytes) {
    return m_socket.Send(in_bytes.data(), (VxUInt32)in_bytes.size()) == (int)in_bytes.size();
  }
  // One frame: the payload's u32 length (little-endian), then the payload.
  static Bytes Frame(const Bytes& in_payload) {
    CommandDataSerializer s;
    EXPECT_TRUE(s.Put(in_payload.data(), (VxUInt32)in_payload.size()));
    return Bytes(s.GetWrittenBytes(), s.GetWrittenBytes() + s.GetWrittenSize());
  }
  // Waits up to in_iTimeoutMs for in_uSize bytes; fewer when the game closed or time ran out.
  Bytes Read(size_t in_uSize, int in_iTimeoutMs = 5000) {
    Bytes out;
    while (out.size() < in_uSize && m_socket.PollRead(in_iTimeoutMs) == 1) {
      VxUInt8 buf[4096];
      const size_t want = in_uSize - out.size() < sizeof buf ? in_uSize - out.size() : sizeof buf;
      const int n = m_socket.Recv(buf, (VxUInt32)want);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
  // One frame's payload, or nothing when none came in time.
  bool ReadFrame(Bytes& out_payload, int in_iTimeoutMs = 5000) {
    const Bytes len = Read(4, in_iTimeoutMs);
    if (len.size() != 4) return false;
    VxUInt32 n;
    std::memcpy(&n, len.data(), 4);
    out_payload = Read(n, in_iTimeoutMs);
    return out_payload.size() == n;
  }
  // True when the game closed the connection within the time limit.
  bool SeesClose(int in_iTimeoutMs = 5000) {
    VxUInt8 b;
    return m_socket.PollRead(in_iTimeoutMs) != 0 && m_socket.Recv(&b, 1) <= 0;
  }
  VX::Comm::GameSocket& Socket() { return m_socket; }

 private:
  VX::Comm::GameSocket m_socket;
};

// The tool's discovery side: one request, one response read back.
class DiscoveryProbe {
 public:
  DiscoveryProbe() {
    EXPECT_TRUE(m_socket.Create(VX::Comm::GameSocket::Kind_Datagram) && m_socket.Bind(0));
  }
  bool Ask(VxUInt16 in_uGamePort) {
    const VxUInt16 p = m_socket.GetPort();
    const VxUInt8 request[10] = {0, 0, 0, 0x0A, 0, 0, 0, 0, (VxUInt8)(p >> 8), (VxUInt8)p};
    return m_socket.SendTo(request, sizeof request,
                           VX::Comm::GameSocketAddr{VX::Comm::GameSocketAddr::kLoopback, in_uGamePort}) == 10;
  }
  // The response datagram, or nothing when none came in time (the caller pumps in between).
  Bytes Response(int in_iTimeoutMs) {
    if (m_socket.PollRead(in_iTimeoutMs) != 1) return {};
    VxUInt8 buf[512];
    VX::Comm::GameSocketAddr from;
    const int n = m_socket.RecvFrom(buf, sizeof buf, from);
    return n > 0 ? Bytes(buf, buf + n) : Bytes();
  }

 private:
  VX::Comm::GameSocket m_socket;
};

// The response type of a discovery response: 1 available, 0 busy (after the header, version,
// platform code and the two strings).
inline int ResponseTypeOf(const Bytes& in_response) {
  size_t pos = 16;
  for (int i = 0; i < 2; ++i) {
    if (pos + 4 > in_response.size()) return -1;
    const VxUInt32 len = (VxUInt32)in_response[pos] << 24 | (VxUInt32)in_response[pos + 1] << 16 |
                         (VxUInt32)in_response[pos + 2] << 8 | in_response[pos + 3];
    pos += 4 + len;
  }
  if (pos + 4 > in_response.size()) return -1;
  return in_response[pos + 3];
}

}  // namespace vxtest
