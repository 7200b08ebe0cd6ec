// The remote file I/O's wire forms: the requests the game sends the authoring tool as monitor
// items of type 52 (open, read, close), and the tool's answers, command records of type 8 (open
// answer, read answer, connect). Requests are plain little-endian bytes laid out below; answers
// are written and read by CommandDataSerializer like every command record.
#pragma once

#include "comm/VxCommandRecords.h"

namespace RemoteLLIOCommandData {

// Methods of the tool's answers.
enum Method : VxUInt16 {
  MethodOpenAnswer = 1,
  MethodReadAnswer = 2,
  MethodConnect = 3,
};

struct CommandData : public ProxyCommandData::CommandData {
  explicit CommandData(VxUInt16 in_uMethod = 0) : ProxyCommandData::CommandData(ProxyCommandData::TypeRemoteFile, in_uMethod) {}
};

// A blob field: u32 length, then the bytes. Read in place (the bytes point into the payload).
struct Blob {
  const void* m_pData = nullptr;
  VxUInt32 m_uSize = 0;
  bool Serialize(CommandDataSerializer& io_s) const { return io_s.Put(m_pData, m_uSize); }
  bool Deserialize(CommandDataSerializer& io_s) { return io_s.Get(m_pData, m_uSize); }
};

// File handle, result (a VXRESULT as u32), file size.
using OpenAnswer = VxCommandRecords::Record<CommandData, MethodOpenAnswer, VxUInt64, VxUInt32, VxUInt64>;
// File handle, the data read.
using ReadAnswer = VxCommandRecords::Record<CommandData, MethodReadAnswer, VxUInt64, Blob>;
// The authoring media limit in bytes.
using Connect = VxCommandRecords::Record<CommandData, MethodConnect, VxUInt32>;

}  // namespace RemoteLLIOCommandData

// The requests, as bytes of a type-52 monitor item (byte 1 is the kind).
namespace RemoteLLIORequest {

enum Kind : VxUInt8 {
  KindOpen = 0,
  KindRead = 1,
  KindClose = 2,
};

constexpr VxUInt32 kOpenHeaderSize = 28;  // the open's size is this plus the name with its zero
constexpr VxUInt32 kReadCloseSize = 32;

// Field offsets from the item's start.
constexpr VxUInt32 kHandle = 4;            // u64, every kind
constexpr VxUInt32 kOpenFileID = 12;       // u32
constexpr VxUInt32 kOpenCompanyID = 16;    // u32, 0 without file-system flags
constexpr VxUInt32 kOpenCodecID = 20;      // u32, 0 without file-system flags
constexpr VxUInt32 kOpenLanguage = 24;     // u8, 0 or 1
constexpr VxUInt32 kOpenNameLength = 26;   // u16: bytes of the name with its zero, 0 without a name
constexpr VxUInt32 kOpenName = 28;         // the 8-bit name and its zero
constexpr VxUInt32 kReadPosition = 12;     // u64
constexpr VxUInt32 kReadSize = 20;         // u64

}  // namespace RemoteLLIORequest
