// One untrusted bank through a running engine: loaded from memory (copied, then in place),
// its media looked up and released, then unloaded. Shared by the fuzz target and by the test that
// replays the fuzz corpus. False when the load left anything behind (a bank in the list, media in
// the table, objects or bank memory); a crash or an out-of-bounds read is the sanitizers' to tell.
#pragma once

#include <cstdlib>
#include <cstring>

#include "bank/VxBankMgr.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace vxfuzz {

// Bytes charged to the categories a bank's content lives in (events, nodes, bank data).
inline VxUInt64 BankContentBytes() {
  VxUInt64 total = 0;
  for (VxMemID row : {VxMemID_Event, VxMemID_Structure, VxMemID_Media}) {
    VX::MemoryMgr::CategoryStats s;
    VX::MemoryMgr::GetCategoryStats(row, s);
    total += s.uUsed;
  }
  return total;
}

inline VxUInt32 BankObjects() {
  VxUInt32 n = 0;
  for (VxUInt32 i = 0; i < CVxIndexable::INDEX_VIRTUALACOUSTICS; ++i) n += g_pIndex->GetIndex(i).Length();
  return n;
}

inline bool LoadOne(const VxUInt8* in_pData, size_t in_uSize) {
  if (in_uSize > (1u << 24)) return true;
  CVxBankMgr& mgr = *g_pBankManager;
  // The in-place load wants the game's memory aligned like a bank's data.
  const size_t uAlloc = in_uSize ? (in_uSize + 63) & ~(size_t)63 : 64;
  void* pCopy = std::aligned_alloc(64, uAlloc);
  if (!pCopy) return true;
  if (in_uSize) std::memcpy(pCopy, in_pData, in_uSize);
  bool bClean = true;
  for (VxBankLoadSource::Flag flag : {VxBankLoadSource::MemoryCopy, VxBankLoadSource::MemoryView}) {
    const VxUInt32 uBanks = mgr.GetBankListRef().Length();
    const VxUInt32 uMedia = mgr.NumMediaEntries();
    const VxUInt32 uObjects = BankObjects();
    const VxUInt64 uBytes = BankContentBytes();
    VxBankLoadSource src;
    VxUInt32 bankType = 0;
    if (CVxBankMgr::GetBankInfoFromPtr(pCopy, (VxUInt32)in_uSize, flag == VxBankLoadSource::MemoryView, src.bankID,
                                       bankType) != VX_Success)
      src.bankID = 1;
    src.bankType = (bankType == 30 || bankType == 31) ? bankType : 0;
    src.pMemory = pCopy;
    src.uMemorySize = (VxUInt32)in_uSize;
    src.eFlag = flag;
    CVxUsageSlot* pSlot = nullptr;
    if (mgr.LoadAndRegisterBank(src, &pSlot) == VX_Success) {
      for (VxUInt32 i = 0; pSlot->m_paLoadedMedia && i < pSlot->m_uIndexSize; ++i) {
        VxMediaRef ref;
        mgr.GetMedia(pSlot->m_paLoadedMedia[i].id, SrcTypeMemory, ref);
        // Touch every byte handed out: an entry outside the bank shows here.
        volatile VxUInt8 sum = 0;
        for (VxUInt32 k = 0; ref.pData && k < ref.uSize; ++k) sum += ref.pData[k];
        (void)sum;
        mgr.ReleaseMedia(ref);
      }
      mgr.UnloadBankNow(src.Key());
    }
    bClean = bClean && mgr.GetBankListRef().Length() == uBanks && mgr.NumMediaEntries() == uMedia &&
             BankObjects() == uObjects && BankContentBytes() == uBytes;
  }
  std::free(pCopy);
  return bClean;
}

}  // namespace vxfuzz
