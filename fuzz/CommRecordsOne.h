// One authoring-connection payload read as the engine reads what a tool sends: a sequence of
// command records, each header peeked and the record chosen by its type, then read whole; and the
// same bytes taken as a discovery datagram, and as the command connection's stream of frames. Every read must stay inside the input and every
// array read must be freed (the memory manager checks at exit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "comm/VxCommandRecords.h"
#include "comm/VxDiscoveryChannel.h"
#include "comm/VxFrameReceiver.h"
#include "gameobjects/VxPath.h"
#include "fuzz/FuzzMemoryMgr.h"

namespace vxfuzz {

inline void ReadCommRecordsOne(const uint8_t* data, size_t size) {
  EnsureFuzzMemoryMgr();
  if (size > 0x7FFFFFFFu) return;
  CommandDataSerializer s;
  s.Deserializing(size ? data : nullptr, static_cast<VxUInt32>(size));
  while (s.GetRemaining() > 0) {
    ProxyCommandData::CommandData header;
    if (!ProxyCommandData::PeekHeader(s, header)) return;
    bool ok = false;
    switch (header.m_commandType) {
      case ProxyCommandData::TypeObjectProxy: {
        ObjectProxyCommandData::CommandData2<0, VxUInt32, ProxyCommandData::Curve> rec;
        ok = s.Get(rec);
        break;
      }
      case ProxyCommandData::TypeRendererProxy: {
        VxCommandRecords::Record<RendererProxyCommandData::CommandData, 0, VxWorldTransform, VxOutputSettings> rec;
        const char* psz = nullptr;
        const void* pBlob = nullptr;
        VxUInt32 len = 0;
        ok = s.Get(rec) && s.Get(psz, len) && s.Get(pBlob, len);
        break;
      }
      case ProxyCommandData::TypeRemoteFile: {
        const char* psz = nullptr;
        const char16_t* pwsz = nullptr;
        VxUInt32 len = 0;
        ok = header.Deserialize(s) && s.GetCStr(psz, len) && s.Get(pwsz, len);
        break;
      }
      case ProxyCommandData::TypeObjectProxyStore: {
        VxCommandRecords::Record<ObjectProxyStoreCommandData::CommandData, 0, ProxyCommandData::Array<VxPathVertex>,
                                 ProxyCommandData::Array<VxGraphPointBase<VxUInt32>>>
            rec;
        ok = s.Get(rec);
        break;
      }
      default:
        ok = header.Deserialize(s);
        break;
    }
    if (!ok) return;  // a refused record refuses the rest of the payload
  }
}

inline void DiscoveryDatagramOne(const uint8_t* data, size_t size) {
  EnsureFuzzMemoryMgr();
  VX::Comm::DiscoveryChannel channel(nullptr);
  channel.SetComputerName("fuzz");
  VX::MessageSerializer out(true);
  VxUInt16 port = 0;
  channel.BuildReply(data, static_cast<VxUInt32>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size), out, port);
}

// The bytes as the command connection delivers them: the first byte chooses how many bytes each
// receive gets (1 to 256), the rest is the stream. Every complete frame is read as records and
// accepted unless its payload starts with 0xFF (a refusal drops the peer: the stream ends).
inline void FramedStreamOne(const uint8_t* data, size_t size) {
  EnsureFuzzMemoryMgr();
  if (size < 1 || size > 0x7FFFFFFFu) return;
  struct Source : public VX::Comm::IFrameSource {
    const uint8_t* p;
    size_t left;
    size_t chunk;
    int Recv(void* out_p, VxUInt32 in_uSize) override {
      size_t n = left < chunk ? left : chunk;
      if (n > in_uSize) n = in_uSize;
      if (n == 0) return 0;  // the peer closed
      std::memcpy(out_p, p, n);
      p += n;
      left -= n;
      return static_cast<int>(n);
    }
    int PollNow() override { return left > 0 ? 1 : 0; }
  } source;
  source.p = data + 1;
  source.left = size - 1;
  source.chunk = static_cast<size_t>(data[0]) + 1;
  struct Handler : public VX::Comm::IFrameHandler {
    bool HandleFrame(const VxUInt8* in_p, VxUInt32 in_uSize) override {
      ReadCommRecordsOne(in_uSize ? in_p : nullptr, in_uSize);
      return in_uSize == 0 || in_p[0] != 0xFF;
    }
  } handler;
  VX::Comm::FrameReceiver receiver;
  if (!receiver.Init()) return;
  receiver.OnPeerConnected();
  while (source.left > 0 && receiver.Receive(source, handler)) {
  }
}

}  // namespace vxfuzz
