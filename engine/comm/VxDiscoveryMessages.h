// The discovery datagrams: the tool's request (who is there? answer to this port) and the game's
// response (platform, machine, application, whether a tool is connected, the command port), and
// the message writer and reader with their byte-order policy. On the wire discovery numbers are
// big-endian; the handshake reply carries the same response in this processor's order.
#pragma once

#include "base/VxBytesMem.h"
#include "base/VxTypes.h"
#include "monitor/VxSerializer.h"

namespace VX {
// Discovery messages are written and read through the engine's one serializer; the discovery
// channel swaps (big-endian on the wire), the handshake reply does not.
typedef Serializer<ALWriteBytesMem, SwapPolicy> MessageSerializer;
typedef Deserializer<SwapPolicy> MessageDeserializer;
}  // namespace VX

struct DiscoveryMessage {
  enum Type : VxInt32 { Type_DiscoveryRequest = 0, Type_DiscoveryResponse = 1 };
  explicit DiscoveryMessage(Type in_eType) : m_uMsgLength(0), m_eType(in_eType) {}

  bool Serialize(VX::MessageSerializer& io_s) const {
    return io_s.Put(m_uMsgLength) && io_s.Put(static_cast<VxInt32>(m_eType));
  }
  bool Deserialize(VX::MessageDeserializer& io_d) {
    VxInt32 type = 0;
    if (!(io_d.Get(m_uMsgLength) && io_d.Get(type))) return false;
    m_eType = static_cast<Type>(type);
    return true;
  }
  // The type of the message at the reader's position (the reader is copied, so it does not
  // move), or -1 when fewer than eight bytes are left.
  static VxInt32 PeekType(VX::MessageDeserializer in_d);

  VxUInt32 m_uMsgLength;
  Type m_eType;
};

struct DiscoveryRequest : public DiscoveryMessage {
  DiscoveryRequest() : DiscoveryMessage(Type_DiscoveryRequest), m_usDiscoveryResponsePort(0) {}
  bool Serialize(VX::MessageSerializer& io_s) const {
    return DiscoveryMessage::Serialize(io_s) && io_s.Put(m_usDiscoveryResponsePort);
  }
  bool Deserialize(VX::MessageDeserializer& io_d) {
    return DiscoveryMessage::Deserialize(io_d) && io_d.Get(m_usDiscoveryResponsePort);
  }
  VxUInt16 m_usDiscoveryResponsePort;  // where the response goes; 0 is not a port
};

struct DiscoveryResponse : public DiscoveryMessage {
  enum ResponseType : VxInt32 { ResponseType_Busy = 0, ResponseType_Available = 1 };
  DiscoveryResponse() : DiscoveryMessage(Type_DiscoveryResponse) {}

  // Writes the response through the serializer's own policy.
  template <class SERIALIZER>
  bool SerializeWith(SERIALIZER& io_s) const {
    return io_s.Put(m_uMsgLength) && io_s.Put(static_cast<VxInt32>(m_eType)) && io_s.Put(m_uProtocolVersion) &&
           io_s.Put(m_eConsoleType) && io_s.Put(m_pszComputerName) && io_s.Put(m_pszCustomPlatformName) &&
           io_s.Put(m_eResponseType) && io_s.Put(m_pszControllerName) && io_s.Put(m_usCommandPort) &&
           io_s.Put(m_usReservedPort) && io_s.Put(m_pszNetworkName) && io_s.Put(m_uLastByte);
  }
  bool Serialize(VX::MessageSerializer& io_s) const { return SerializeWith(io_s); }
  // Writes it twice: the length field then holds the size of the whole message.
  template <class SERIALIZER>
  bool SerializeWithLength(SERIALIZER& io_s) {
    io_s.Clear();
    if (!SerializeWith(io_s)) return false;
    m_uMsgLength = static_cast<VxUInt32>(io_s.Count());
    io_s.Clear();
    return SerializeWith(io_s);
  }

  VxUInt32 m_uProtocolVersion = 0;
  VxInt32 m_eConsoleType = 0;
  const char* m_pszComputerName = nullptr;
  const char* m_pszCustomPlatformName = nullptr;
  VxInt32 m_eResponseType = -1;
  const char* m_pszControllerName = nullptr;
  VxUInt16 m_usCommandPort = 0;
  VxUInt16 m_usReservedPort = 0;
  const char* m_pszNetworkName = nullptr;
  VxUInt8 m_uLastByte = 64;
};
