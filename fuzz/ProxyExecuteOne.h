// One authoring-connection message handed to the proxy framework as the command channel hands
// it: after the connection's handshake, the input is executed as one buffer of records, then the
// tool leaves. No engine runs, so every record is read and refused or answered without effect on
// one; the tool's answers to file requests reach the connection's remote file I/O (no file
// waits, so each is read whole and ignored). What is checked is that nothing is read past the
// buffer and nothing read is kept. ProxyMessageOne is the same road with an engine running
// (fuzz/ProxyEngineOne.h): the records run under the global lock and the monitor's notifications
// go to a channel that reads and drops them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/VxAssert.h"
#include "fuzz/FuzzMemoryMgr.h"
#include "comm/VxRemoteLLIO.h"
#include "jobs/VxGlobalLock.h"
#include "proxies/VxProxyFrameworkConnected.h"

namespace vxfuzz {

inline void IgnoreToolAssert(const char*, const char*, VxInt32) {}

// Keeps nothing of what the monitor sends the tool.
class DiscardingChannel : public VX::Comm::INotificationChannel {
 public:
  void SendNotification(const void* in_pData, int in_iSize, bool) override {
    volatile unsigned char sink = 0;
    for (int i = 0; i < in_iSize; ++i) sink = sink ^ static_cast<const unsigned char*>(in_pData)[i];
    (void)sink;
  }
  void SendAccumulatedData() override {}
};

// Runs one message on the framework as the command channel does: under the global lock when an
// engine runs (as the audio thread's comm step holds it).
inline bool ExecuteMessage(ProxyFrameworkConnected& io_fw, const unsigned char* in_pData, unsigned int in_uSize,
                           bool in_bEngine, const unsigned char*& out_pReply, unsigned int& out_uReply) {
  if (!in_bEngine) return io_fw.HandleExecute(in_pData, in_uSize, out_pReply, out_uReply);
  CVxFunctionCritical globalLock;
  return io_fw.HandleExecute(in_pData, in_uSize, out_pReply, out_uReply);
}

// One message after the handshake, then the same bytes as a connection's first message; in_between
// runs after each (the engine's frames, where one runs).
template <class Between>
inline void ProxyMessageOne(const uint8_t* data, size_t size, bool in_bEngine, Between&& in_between) {
  if (size > 0x7FFFFFFFu) return;
  VxAssertHook previous = g_pAssertHook;
  g_pAssertHook = &IgnoreToolAssert;  // the tool's bad records trip debug assertions by design
  ProxyFrameworkConnected* pFw = ProxyFrameworkConnected::Create();
  if (!pFw) std::abort();
  DiscardingChannel channel;
  if (in_bEngine) pFw->SetNotificationChannel(&channel);
  VX::RemoteLLIO* pRemote = VxNew(VxMemID_Profiler, VX::RemoteLLIO(false));
  if (!pRemote) std::abort();
  pFw->SetRemoteLLIO(pRemote);
  CommandDataSerializer hello;
  RendererProxyCommandData::ConnectionHandshake handshake;
  handshake.m_param1.m_psz = "fuzz";
  handshake.Serialize(hello);
  const unsigned char* pReply = nullptr;
  unsigned int uReply = 0;
  ExecuteMessage(*pFw, hello.GetWrittenBytes(), hello.GetWrittenSize(), in_bEngine, pReply, uReply);
  // The input in a block of exactly its size, so that a read past it is seen.
  std::vector<unsigned char> block(data, data + size);
  if (ExecuteMessage(*pFw, block.empty() ? nullptr : block.data(), (unsigned int)size, in_bEngine, pReply, uReply) && uReply) {
    volatile unsigned char sink = 0;
    for (unsigned int i = 0; i < uReply; ++i) sink = sink ^ pReply[i];
    (void)sink;
  }
  in_between();
  // The same bytes as a connection's first message: only a handshake may open it.
  pFw->PeerDisconnected();
  ExecuteMessage(*pFw, block.empty() ? nullptr : block.data(), (unsigned int)size, in_bEngine, pReply, uReply);
  in_between();
  pFw->PeerDisconnected();
  pFw->Term();
  pFw->Destroy();
  VxDelete(VxMemID_Profiler, pRemote);
  g_pAssertHook = previous;
}

inline void ProxyExecuteOne(const uint8_t* data, size_t size) {
  EnsureFuzzMemoryMgr();
  ProxyMessageOne(data, size, false, [] {});
}

}  // namespace vxfuzz
