// The command records the authoring tool sends, each a header (the command type addressing a
// family of proxies, the method within it) and then the method's arguments, written and read by
// CommandDataSerializer in declaration order. On the engine side a record is default-constructed
// with its method ID and read; arrays it read belong to it and are freed when it goes, while on
// the writing side they stay the caller's.
#pragma once

#include "comm/VxCommandDataSerializer.h"
#include "gameobjects/VxAttenuation.h"

namespace ProxyCommandData {

enum CommandType : VxUInt16 {
  TypeRendererProxy = 1,
  TypeALMonitorProxy = 2,
  TypeStateMgrProxy = 3,
  TypeObjectProxyStore = 4,
  TypeObjectProxy = 5,
  TypeMidiDeviceMgrProxy = 6,
  TypeReplay = 7,
  TypeRemoteFile = 8,
};

// The header alone (also the remote file records' own header).
struct CommandData {
  explicit CommandData(VxUInt16 in_eType = 0, VxUInt16 in_uMethod = 0) : m_commandType(in_eType), m_methodID(in_uMethod) {}
  virtual ~CommandData() {}

  bool Serialize(CommandDataSerializer& io_s) const { return io_s.Put(m_commandType) && io_s.Put(m_methodID); }
  bool Deserialize(CommandDataSerializer& io_s) {
    m_bDeserialized = true;
    return io_s.Get(m_commandType) && io_s.Get(m_methodID);
  }

  VxUInt16 m_commandType;
  VxUInt16 m_methodID;
  bool m_bDeserialized = false;  // arrays were read into memory this record owns
};

// An array argument: items, count and whether the record read (and so owns) them.
template <class T>
struct Array {
  Array() {}
  Array(const T* in_pItems, VxUInt32 in_uCount) : m_pItems(const_cast<T*>(in_pItems)), m_uCount(in_uCount) {}
  ~Array() { Clear(); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  bool Serialize(CommandDataSerializer& io_s) const { return io_s.SerializeArray(m_pItems, m_uCount); }
  bool Deserialize(CommandDataSerializer& io_s) {
    Clear();
    m_bOwned = true;
    return io_s.DeserializeArray(m_pItems, m_uCount);
  }
  void Clear() {
    if (m_bOwned) CommandDataSerializer::FreeArrayMem(m_pItems);
    m_pItems = nullptr;
    m_uCount = 0;
    m_bOwned = false;
  }

  T* m_pItems = nullptr;
  VxUInt32 m_uCount = 0;
  bool m_bOwned = false;
};

// Reads the header of the next record without consuming it.
inline bool PeekHeader(CommandDataSerializer& io_s, CommandData& out_header) {
  const VxUInt32 pos = io_s.GetReadPosition();
  const bool ok = out_header.Deserialize(io_s);
  io_s.SetReadPosition(pos);
  return ok;
}

}  // namespace ProxyCommandData

// Headers with nothing after the two u16.
#define VX_SIMPLE_COMMAND_HEADER(NS, TYPE)                                                     \
  namespace NS {                                                                               \
  struct CommandData : public ProxyCommandData::CommandData {                                  \
    explicit CommandData(VxUInt16 in_uMethod = 0) : ProxyCommandData::CommandData(TYPE, in_uMethod) {} \
  };                                                                                           \
  }
VX_SIMPLE_COMMAND_HEADER(RendererProxyCommandData, ProxyCommandData::TypeRendererProxy)
VX_SIMPLE_COMMAND_HEADER(ALMonitorProxyCommandData, ProxyCommandData::TypeALMonitorProxy)
VX_SIMPLE_COMMAND_HEADER(StateMgrProxyCommandData, ProxyCommandData::TypeStateMgrProxy)
VX_SIMPLE_COMMAND_HEADER(MidiDeviceMgrProxyCommandData, ProxyCommandData::TypeMidiDeviceMgrProxy)
VX_SIMPLE_COMMAND_HEADER(ReplayProxyCommandData, ProxyCommandData::TypeReplay)
#undef VX_SIMPLE_COMMAND_HEADER

// Headers that also name an object (u32 object ID).
#define VX_OBJECT_COMMAND_HEADER(NS, TYPE)                                                          \
  namespace NS {                                                                                    \
  struct CommandData : public ProxyCommandData::CommandData {                                       \
    explicit CommandData(VxUInt16 in_uMethod = 0, VxUInt32 in_uObjectID = 0)                        \
        : ProxyCommandData::CommandData(TYPE, in_uMethod), m_objectID(in_uObjectID) {}              \
    bool Serialize(CommandDataSerializer& io_s) const {                                             \
      return ProxyCommandData::CommandData::Serialize(io_s) && io_s.Put(m_objectID);                \
    }                                                                                               \
    bool Deserialize(CommandDataSerializer& io_s) {                                                 \
      return ProxyCommandData::CommandData::Deserialize(io_s) && io_s.Get(m_objectID);              \
    }                                                                                               \
    VxUInt32 m_objectID;                                                                            \
  };                                                                                                \
  }
VX_OBJECT_COMMAND_HEADER(ObjectProxyStoreCommandData, ProxyCommandData::TypeObjectProxyStore)
VX_OBJECT_COMMAND_HEADER(ObjectProxyCommandData, ProxyCommandData::TypeObjectProxy)
#undef VX_OBJECT_COMMAND_HEADER

namespace VxCommandRecords {
// A header of type H with method M followed by the fields Args, in order.
template <class H, VxUInt16 M, class... Args>
struct Record;

template <class H, VxUInt16 M>
struct Record<H, M> : public H {
  Record() : H(M) {}
  bool Serialize(CommandDataSerializer& io_s) const { return H::Serialize(io_s); }
  bool Deserialize(CommandDataSerializer& io_s) { return H::Deserialize(io_s); }
};

template <class H, VxUInt16 M, class T1>
struct Record<H, M, T1> : public H {
  Record() : H(M), m_param1() {}
  bool Serialize(CommandDataSerializer& io_s) const { return H::Serialize(io_s) && io_s.Put(m_param1); }
  bool Deserialize(CommandDataSerializer& io_s) { return H::Deserialize(io_s) && io_s.Get(m_param1); }
  T1 m_param1;
};

template <class H, VxUInt16 M, class T1, class T2>
struct Record<H, M, T1, T2> : public H {
  Record() : H(M), m_param1(), m_param2() {}
  bool Serialize(CommandDataSerializer& io_s) const {
    return H::Serialize(io_s) && io_s.Put(m_param1) && io_s.Put(m_param2);
  }
  bool Deserialize(CommandDataSerializer& io_s) {
    return H::Deserialize(io_s) && io_s.Get(m_param1) && io_s.Get(m_param2);
  }
  T1 m_param1;
  T2 m_param2;
};

template <class H, VxUInt16 M, class T1, class T2, class T3>
struct Record<H, M, T1, T2, T3> : public H {
  Record() : H(M), m_param1(), m_param2(), m_param3() {}
  bool Serialize(CommandDataSerializer& io_s) const {
    return H::Serialize(io_s) && io_s.Put(m_param1) && io_s.Put(m_param2) && io_s.Put(m_param3);
  }
  bool Deserialize(CommandDataSerializer& io_s) {
    return H::Deserialize(io_s) && io_s.Get(m_param1) && io_s.Get(m_param2) && io_s.Get(m_param3);
  }
  T1 m_param1;
  T2 m_param2;
  T3 m_param3;
};
}  // namespace VxCommandRecords

namespace ObjectProxyCommandData {
template <VxUInt16 M>
using CommandData0 = VxCommandRecords::Record<CommandData, M>;
template <VxUInt16 M, class T1>
using CommandData1 = VxCommandRecords::Record<CommandData, M, T1>;
template <VxUInt16 M, class T1, class T2>
using CommandData2 = VxCommandRecords::Record<CommandData, M, T1, T2>;
template <VxUInt16 M, class T1, class T2, class T3>
using CommandData3 = VxCommandRecords::Record<CommandData, M, T1, T2, T3>;
}  // namespace ObjectProxyCommandData

namespace ProxyCommandData {
// A curve argument; the points it read belong to it.
struct Curve {
  Curve() {}
  ~Curve() { Clear(); }
  Curve(const Curve&) = delete;
  Curve& operator=(const Curve&) = delete;

  bool Serialize(CommandDataSerializer& io_s) const { return io_s.Put(m_curve); }
  bool Deserialize(CommandDataSerializer& io_s) {
    Clear();
    m_bOwned = true;
    return io_s.Get(m_curve);
  }
  void Clear() {
    if (m_bOwned) CommandDataSerializer::FreeArrayMem(const_cast<VxRTPCGraphPoint*>(m_curve.pArrayConversion));
    m_curve.pArrayConversion = nullptr;
    m_curve.ulConversionArraySize = 0;
    m_bOwned = false;
  }

  VxVexloGraphCurve m_curve;
  bool m_bOwned = false;
};
}  // namespace ProxyCommandData
