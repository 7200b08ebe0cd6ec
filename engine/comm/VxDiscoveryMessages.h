// The discovery datagrams: the tool's request (who is there? answer to this port) and the game's
// response (platform, machine, application, whether a tool is connected, the command port), and
// the message writer and reader with their byte-order policy. On the wire discovery numbers are
// big-endian; the handshake reply carries the same response in this processor's order.
#pragma once

#include <cstring>

#include "base/VxBytesMem.h"
#include "base/VxTypes.h"

namespace VX {

namespace EndianByteSwap {
inline VxUInt16 WordSwap(VxUInt16 in_u) { return static_cast<VxUInt16>((in_u >> 8) | (in_u << 8)); }
inline VxUInt32 DWordSwap(VxUInt32 in_u) {
  return (in_u >> 24) | ((in_u >> 8) & 0xFF00u) | ((in_u << 8) & 0xFF0000u) | (in_u << 24);
}
inline VxUInt64 Int64Swap(VxUInt64 in_u) {
  return (static_cast<VxUInt64>(DWordSwap(static_cast<VxUInt32>(in_u))) << 32) | DWordSwap(static_cast<VxUInt32>(in_u >> 32));
}
}  // namespace EndianByteSwap

// Swaps multi-byte numbers when asked to.
struct SwapPolicy {
  explicit SwapPolicy(bool in_bSwap = true) : bSwap(in_bSwap) {}
  VxUInt16 operator()(VxUInt16 u) const { return bSwap ? EndianByteSwap::WordSwap(u) : u; }
  VxUInt32 operator()(VxUInt32 u) const { return bSwap ? EndianByteSwap::DWordSwap(u) : u; }
  VxUInt64 operator()(VxUInt64 u) const { return bSwap ? EndianByteSwap::Int64Swap(u) : u; }
  bool bSwap;
};
struct NoSwapPolicy {
  template <class T>
  T operator()(T u) const { return u; }
};

// Writes numbers through the policy, strings as an i32 length (counting the zero) and the bytes.
template <class WRITER, class POLICY>
class Serializer {
 public:
  explicit Serializer(POLICY in_policy = POLICY()) : m_policy(in_policy) {}
  bool Put(VxUInt8 in_u) { return Raw(&in_u, 1); }
  bool Put(VxUInt16 in_u) { return Number(in_u); }
  bool Put(VxInt16 in_i) { return Number(static_cast<VxUInt16>(in_i)); }
  bool Put(VxUInt32 in_u) { return Number(in_u); }
  bool Put(VxInt32 in_i) { return Number(static_cast<VxUInt32>(in_i)); }
  bool Put(VxUInt64 in_u) { return Number(in_u); }
  bool Put(VxInt64 in_i) { return Number(static_cast<VxUInt64>(in_i)); }
  bool Put(const char* in_sz) {
    if (!in_sz) return Put(static_cast<VxInt32>(0));
    const size_t len = std::strlen(in_sz) + 1;
    return len <= 0x7FFFFFFFu && Put(in_sz, static_cast<VxUInt32>(len));
  }
  bool Put(const void* in_p, VxUInt32 in_uLen) {
    return in_uLen <= 0x7FFFFFFFu && Put(static_cast<VxInt32>(in_uLen)) && (in_uLen == 0 || Raw(in_p, in_uLen));
  }
  WRITER& GetWriter() { return m_writer; }
  void Clear() { m_writer.Clear(); }

 private:
  template <class T>
  bool Number(T in_u) {
    const T v = m_policy(in_u);
    return Raw(&v, sizeof v);
  }
  bool Raw(const void* in_p, VxUInt32 in_u) {
    VxInt32 written = 0;
    return m_writer.WriteBytes(in_p, static_cast<VxInt32>(in_u), written);
  }
  WRITER m_writer;
  POLICY m_policy;
};

// Reads numbers through the policy from bytes of known length; a value past the end fails.
class Deserializer {
 public:
  explicit Deserializer(SwapPolicy in_policy = SwapPolicy()) : m_policy(in_policy) {}
  void Deserializing(const void* in_p, VxUInt32 in_uSize) {
    m_pBytes = static_cast<const VxUInt8*>(in_p);
    m_uSize = in_p ? in_uSize : 0;
    m_uPos = 0;
  }
  bool Get(VxUInt16& out_u) { return Number(out_u); }
  bool Get(VxUInt32& out_u) { return Number(out_u); }
  bool Get(VxInt32& out_i) {
    VxUInt32 u = 0;
    if (!Number(u)) return false;
    out_i = static_cast<VxInt32>(u);
    return true;
  }
  VxUInt32 GetPos() const { return m_uPos; }
  VxUInt32 GetSize() const { return m_uSize; }

  // Puts the read position back when it ends (to peek at a header).
  class AutoSetDataPeeking {
   public:
    explicit AutoSetDataPeeking(Deserializer& io_d) : m_d(io_d), m_uPos(io_d.m_uPos) {}
    ~AutoSetDataPeeking() { m_d.m_uPos = m_uPos; }

   private:
    Deserializer& m_d;
    VxUInt32 m_uPos;
  };

 private:
  template <class T>
  bool Number(T& out_u) {
    if (sizeof(T) > m_uSize - m_uPos) return false;
    T v;
    std::memcpy(&v, m_pBytes + m_uPos, sizeof v);
    out_u = m_policy(v);
    m_uPos += sizeof(T);
    return true;
  }
  SwapPolicy m_policy;
  const VxUInt8* m_pBytes = nullptr;
  VxUInt32 m_uSize = 0;
  VxUInt32 m_uPos = 0;
};

typedef Serializer<ALWriteBytesMem, SwapPolicy> MessageSerializer;

}  // namespace VX

struct DiscoveryMessage {
  enum Type : VxInt32 { Type_DiscoveryRequest = 0, Type_DiscoveryResponse = 1 };
  explicit DiscoveryMessage(Type in_eType) : m_uMsgLength(0), m_eType(in_eType) {}

  bool Serialize(VX::MessageSerializer& io_s) const {
    return io_s.Put(m_uMsgLength) && io_s.Put(static_cast<VxInt32>(m_eType));
  }
  bool Deserialize(VX::Deserializer& io_d) {
    VxInt32 type = 0;
    if (!(io_d.Get(m_uMsgLength) && io_d.Get(type))) return false;
    m_eType = static_cast<Type>(type);
    return true;
  }
  // The type of the message at the read position (which does not move), or -1 when fewer than
  // eight bytes are left.
  static VxInt32 PeekType(VX::Deserializer& io_d);

  VxUInt32 m_uMsgLength;
  Type m_eType;
};

struct DiscoveryRequest : public DiscoveryMessage {
  DiscoveryRequest() : DiscoveryMessage(Type_DiscoveryRequest), m_usDiscoveryResponsePort(0) {}
  bool Serialize(VX::MessageSerializer& io_s) const {
    return DiscoveryMessage::Serialize(io_s) && io_s.Put(m_usDiscoveryResponsePort);
  }
  bool Deserialize(VX::Deserializer& io_d) {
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
    m_uMsgLength = static_cast<VxUInt32>(io_s.GetWriter().Count());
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
