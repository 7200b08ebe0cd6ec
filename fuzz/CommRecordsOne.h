// One authoring-connection payload read as the engine reads what a tool sends: a sequence of
// command records, each header peeked and the record chosen by its type, then read whole; and the
// same bytes taken as a discovery datagram. Every read must stay inside the input and every
// array read must be freed (the memory manager checks at exit).
#pragma once

#include <cstddef>
#include <cstdint>

#include "comm/VxCommandRecords.h"
#include "comm/VxDiscoveryChannel.h"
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

}  // namespace vxfuzz
