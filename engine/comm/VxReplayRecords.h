// The replay records the authoring tool sends (command type 7): one per replay call, and two that
// hand the host captured data and bank file names. Written and read in wire order after the
// common header.
#pragma once

#include <cstring>

#include "comm/VxCommandRecords.h"
#include "memory/VxMemoryMgr.h"

namespace ReplayProxyCommandData {

enum Method : VxUInt16 {
  MethodAppendMonitorData = 1,
  MethodSetBankFileNameData = 2,
  MethodClear = 3,
  MethodInitSoundEngine = 4,
  MethodTermSoundEngine = 5,
  MethodPreparePlayback = 6,
  MethodStart = 7,
  MethodStop = 8,
};

// A buffer of captured monitor data: an 8-byte word giving the buffer's length, an 8-byte link
// word, then the data. Sent as one blob of that length. A record that read one owns the copy
// (profiler memory) until Take hands it on; one never taken is freed with the record.
struct AppendMonitorData : public CommandData {
  static constexpr VxUInt32 kHeaderWords = 16;  // the length word and the link word

  AppendMonitorData() : CommandData(MethodAppendMonitorData) {}
  ~AppendMonitorData() override {
    if (m_bOwned && m_pData) VxFree(VxMemID_Profiler, m_pData);
  }
  AppendMonitorData(const AppendMonitorData&) = delete;
  AppendMonitorData& operator=(const AppendMonitorData&) = delete;

  bool Serialize(CommandDataSerializer& io_s) const {
    if (!m_pData) return false;
    VxUInt64 uLength;
    std::memcpy(&uLength, m_pData, sizeof uLength);
    return CommandData::Serialize(io_s) && io_s.Put(static_cast<const void*>(m_pData), (VxUInt32)uLength);
  }
  // A blob too short for its two words, or whose length word is not the blob's length, is refused
  // (a reader of the buffer trusts that word).
  bool Deserialize(CommandDataSerializer& io_s) {
    if (!CommandData::Deserialize(io_s)) return false;
    const void* pBlob = nullptr;
    VxUInt32 uLength = 0;
    if (!io_s.Get(pBlob, uLength) || uLength < kHeaderWords) return false;
    VxUInt64 uWord;
    std::memcpy(&uWord, pBlob, sizeof uWord);
    if (uWord != uLength) return false;
    VxUInt8* pCopy = static_cast<VxUInt8*>(VxAlloc(VxMemID_Profiler, uLength));
    if (!pCopy) return false;
    std::memcpy(pCopy, pBlob, uLength);
    std::memset(pCopy + 8, 0, 8);  // the link word: the buffer is in no list yet
    if (m_bOwned && m_pData) VxFree(VxMemID_Profiler, m_pData);
    m_pData = pCopy;
    m_bOwned = true;
    return true;
  }
  // The buffer, now the caller's (free it with VxFree in the profiler category).
  void* Take() {
    void* p = m_pData;
    m_pData = nullptr;
    m_bOwned = false;
    return p;
  }

  void* m_pData = nullptr;  // the writer's buffer, or the copy read
  bool m_bOwned = false;
};

// A bank ID and the file name to load it from: the name's bytes and a zero, no length; a null name
// is sent as the zero alone. Read in place (borrowed from the payload).
struct SetBankFileNameData : public CommandData {
  SetBankFileNameData() : CommandData(MethodSetBankFileNameData) {}
  bool Serialize(CommandDataSerializer& io_s) const {
    return CommandData::Serialize(io_s) && io_s.Put(m_bankID) && io_s.PutCStr(m_pszFileName);
  }
  bool Deserialize(CommandDataSerializer& io_s) {
    VxUInt32 uLength = 0;
    return CommandData::Deserialize(io_s) && io_s.Get(m_bankID) && io_s.GetCStr(m_pszFileName, uLength);
  }
  VxUInt32 m_bankID = 0;
  const char* m_pszFileName = nullptr;
};

typedef VxCommandRecords::Record<CommandData, MethodClear> Clear;
typedef VxCommandRecords::Record<CommandData, MethodInitSoundEngine> InitSoundEngine;
typedef VxCommandRecords::Record<CommandData, MethodTermSoundEngine> TermSoundEngine;
typedef VxCommandRecords::Record<CommandData, MethodPreparePlayback> PreparePlayback;
typedef VxCommandRecords::Record<CommandData, MethodStart> Start;
typedef VxCommandRecords::Record<CommandData, MethodStop> Stop;

}  // namespace ReplayProxyCommandData
