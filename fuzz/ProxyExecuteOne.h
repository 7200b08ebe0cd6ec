// One authoring-connection message handed to the proxy framework as the command channel hands
// it: after the connection's handshake, the input is executed as one buffer of records, then the
// tool leaves. No engine runs, so every record is read and refused or answered without effect on
// one; the tool's answers to file requests reach the connection's remote file I/O (no file
// waits, so each is read whole and ignored). What is checked is that nothing is read past the
// buffer and nothing read is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/VxAssert.h"
#include "fuzz/FuzzMemoryMgr.h"
#include "comm/VxRemoteLLIO.h"
#include "proxies/VxProxyFrameworkConnected.h"

namespace vxfuzz {

inline void IgnoreToolAssert(const char*, const char*, VxInt32) {}

inline void ProxyExecuteOne(const uint8_t* data, size_t size) {
  EnsureFuzzMemoryMgr();
  if (size > 0x7FFFFFFFu) return;
  VxAssertHook previous = g_pAssertHook;
  g_pAssertHook = &IgnoreToolAssert;  // the tool's bad records trip debug assertions by design
  ProxyFrameworkConnected* pFw = ProxyFrameworkConnected::Create();
  if (!pFw) std::abort();
  VX::RemoteLLIO* pRemote = VxNew(VxMemID_Profiler, VX::RemoteLLIO(false));
  if (!pRemote) std::abort();
  pFw->SetRemoteLLIO(pRemote);
  CommandDataSerializer hello;
  RendererProxyCommandData::ConnectionHandshake handshake;
  handshake.m_param1.m_psz = "fuzz";
  handshake.Serialize(hello);
  const unsigned char* pReply = nullptr;
  unsigned int uReply = 0;
  pFw->HandleExecute(hello.GetWrittenBytes(), hello.GetWrittenSize(), pReply, uReply);
  // The input in a block of exactly its size, so that a read past it is seen.
  std::vector<unsigned char> block(data, data + size);
  if (pFw->HandleExecute(block.empty() ? nullptr : block.data(), (unsigned int)size, pReply, uReply) && uReply) {
    volatile unsigned char sink = 0;
    for (unsigned int i = 0; i < uReply; ++i) sink = sink ^ pReply[i];
    (void)sink;
  }
  // The same bytes as a connection's first message: only a handshake may open it.
  pFw->PeerDisconnected();
  pFw->HandleExecute(block.empty() ? nullptr : block.data(), (unsigned int)size, pReply, uReply);
  pFw->PeerDisconnected();
  pFw->Term();
  pFw->Destroy();
  VxDelete(VxMemID_Profiler, pRemote);
  g_pAssertHook = previous;
}

}  // namespace vxfuzz
