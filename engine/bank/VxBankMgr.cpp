#include "bank/VxBankMgr.h"

#include <cstdio>
#include <cstring>

#include "base/VxAssert.h"
#include "gamesync/VxStateMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "hierarchy/VxIndexable.h"
#include "memory/VxMemoryMgr.h"
#include "jobs/VxGlobalLock.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"

using VX::VxBankCursor;

namespace {

// Chunk tags as read from the file (little-endian u32 of the four characters).
constexpr VxUInt32 kTag_BKHD = 0x44484B42;
constexpr VxUInt32 kTag_DATA = 0x41544144;
constexpr VxUInt32 kTag_HIRC = 0x43524948;
constexpr VxUInt32 kTag_STID = 0x44495453;
constexpr VxUInt32 kTag_STMG = 0x474D5453;
constexpr VxUInt32 kTag_ENVS = 0x53564E45;
constexpr VxUInt32 kTag_PLAT = 0x54414C50;
constexpr VxUInt32 kTag_INIT = 0x54494E49;
constexpr VxUInt32 kTag_DIDX = 0x58444944;

constexpr VxUInt32 kCurrentBankVersion = 150;
constexpr VxUInt32 kOldestMediaBankVersion = 118;
constexpr VxUInt32 kFirstTypedHeaderVersion = 143;
constexpr VxUInt32 kFirstAlignedHeaderVersion = 135;

// Bank notification reasons.
constexpr VxUInt32 kBankNotif_Loaded = 503;
constexpr VxUInt32 kBankNotif_LoadFailed = 507;
constexpr VxUInt32 kBankNotif_AlreadyLoaded = 511;

bool IsValidBankType(VxUInt32 in_type) { return in_type == 0 || in_type == 30 || in_type == 31; }

void PostLoadError() { VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_ErrorWhileLoadingBank, VX::Monitor::ErrorLevel_Error); }

// Whether a failed open of the bank's file reached a device: the stream manager has then
// reported it with the file's name and the paths tried. The others fail before any open.
bool OpenFailureWasReported(VXRESULT in_eOpen) {
  return in_eOpen != VX_Success && in_eOpen != VX_StreamMgrNotInitialized && in_eOpen != VX_InvalidParameter;
}

// The failed load, named so that whoever reads it finds the file: its name (or the bank's ID)
// and where it lies ("in memory" for a memory source).
void PostBankLoadFailed(const VxBankLoadSource& in_source, const char* in_pszPaths, const char* in_pszRefusal) {
  char szName[32];
  const char* pszName = in_source.eFlag == VxBankLoadSource::ByName ? in_source.pszFileName : nullptr;
  if (!pszName) {
    std::snprintf(szName, sizeof szName, "bank ID %u", in_source.bankID);
    pszName = szName;
  }
  const char* pszWhere = in_source.IsMemory() ? "in memory" : (in_pszPaths && in_pszPaths[0] ? in_pszPaths : "no path");
  // The bank, then the record that stopped the load when one did ("Demo.bnk: HIRC record 3 ...").
  char szWhat[240];
  std::snprintf(szWhat, sizeof szWhat, "%s%s", pszName, in_pszRefusal ? in_pszRefusal : "");
  VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_BankLoadFailed, VX::Monitor::ErrorLevel_Error,
                                     VX::Monitor::MsgContext(), szWhat, pszWhere);
}

}  // namespace

VXRESULT VX::RefuseBankContent(const char* in_pszWhy) {
  VxMonitor::Monitor_PostString(in_pszWhy, VX::Monitor::ErrorLevel_Error);
  return VX_BankReadError;
}

VxExternalBankHandlerCallback g_pExternalBankHandlerCallback = nullptr;

// ---- Life cycle ------------------------------------------------------------------------------

VXRESULT CVxBankMgr::Init() {
  if (!m_BankList.Init()) return VX_InsufficientMemory;
  if (m_CallbackMgr.Init() != VX_Success) return VX_InsufficientMemory;
  if (!m_bTablesReady) {
    if (!m_MediaHashTable.Init(11) || !m_BankIDToFileName.Init(11)) return VX_InsufficientMemory;
    m_bTablesReady = true;
  }
  m_BankReader.Init();
  return VX_Success;
}

void CVxBankMgr::Term() {
  UnloadAll();
  m_BankList.Term();
  {
    VxAutoLock<CVxLock> lock(m_MediaLock);
    // Pending swaps hold entries and streams: they end before the table.
    while (!m_SwappingMedia.IsEmpty()) RemoveSwap(m_SwappingMedia[m_SwappingMedia.Length() - 1]);
    m_SwappingMedia.Term();
    m_MediaHashTable.Term();
  }
  FlushFileNameTable();
  m_BankIDToFileName.Term();
  m_bTablesReady = false;
  m_BankReader.Term();
  m_CallbackMgr.Term();
}

void CVxBankMgr::EnableLiveAssetSwap(bool in_bEnable) {
  if (in_bEnable && !m_bLiveAssetSwap)
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_AssetSwapEnabled, VX::Monitor::ErrorLevel_Message);
  m_bLiveAssetSwap = in_bEnable;
}

void CVxBankMgr::UnloadAll() {
  // Prepared events first: their last unpreparation ends the banks and media they brought.
  ClearPreparedEvents();
  for (;;) {
    CVxUsageSlot* pSlot = nullptr;
    CVxBankList::Lock();
    m_BankList.ForEachUnsafe([&](CVxUsageSlot* p) {
      if (!pSlot) pSlot = p;
    });
    if (pSlot) m_BankList.RemoveUnsafe(pSlot->key);
    CVxBankList::Unlock();
    if (!pSlot) break;
    pSlot->RemoveContent();
    // Read before the preparations go: their release ends a slot that is not loaded.
    const bool bLoaded = pSlot->WasLoadedAsABank();
    if (pSlot->GetPrepareRefCount() > 0) pSlot->ReleasePrepare(true);
    if (bLoaded) pSlot->Release(true);
  }
}

// ---- Probe and header ------------------------------------------------------------------------

VxUInt32 CVxBankMgr::GetBankAlignmentFromHeader(const VxBankHeader& in_header) {
  return in_header.dwBankGeneratorVersion < kFirstAlignedHeaderVersion ? 16u : in_header.uAlignment;
}

VXRESULT CVxBankMgr::GetBankInfoFromPtr(const void* in_pData, VxUInt32 in_uSize, bool in_bCheckAlignment,
                                        VxUInt32& out_bankID, VxUInt32& out_bankType) {
  out_bankID = 0;
  out_bankType = 0;
  if (!in_pData || in_uSize < 48) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_InvalidParameter, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), in_pData ? "in_uSize" : "in_pInMemoryBankPtr",
                                       "VX::SoundEngine::LoadBank*");
    return VX_InvalidParameter;
  }
  VxBankCursor c(static_cast<const VxUInt8*>(in_pData) + 8, 40);
  VxBankHeader h;
  h.dwBankGeneratorVersion = c.Read<VxUInt32>();
  h.dwSoundBankID = c.Read<VxUInt32>();
  h.dwLanguageID = c.Read<VxUInt32>();
  h.uAlignment = c.Read<VxUInt16>();
  h.uReserved = c.Read<VxUInt16>();
  h.dwProjectID = c.Read<VxUInt32>();
  h.uBankType = c.Read<VxUInt32>();
  if (in_bCheckAlignment) {
    const VxUInt32 uAlign = GetBankAlignmentFromHeader(h);
    if (uAlign == 0 || ((VxUIntPtr)in_pData % uAlign) != 0) {
      VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_DataAlignement, VX::Monitor::ErrorLevel_Error,
                                         VX::Monitor::MsgContext(), (int)uAlign);
      return VX_DataAlignmentError;
    }
  }
  out_bankID = h.dwSoundBankID;
  out_bankType = h.dwBankGeneratorVersion > 142 ? h.uBankType : 0;
  return VX_Success;
}

void CVxBankMgr::LogWrongBankVersion(VxUInt32 in_uVersion) {
  VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_IncompatibleBankVersion, VX::Monitor::ErrorLevel_Error,
                                     VX::Monitor::MsgContext(), in_uVersion < kCurrentBankVersion ? "an older" : "a newer",
                                     (int)in_uVersion, (int)kCurrentBankVersion, "v2023.1.0");
}

VXRESULT CVxBankMgr::ProcessBankHeader(VxBankHeader& out_header, bool& out_bOldVersion) {
  out_bOldVersion = false;
  out_header = VxBankHeader();
  VxUInt8 chunk[8];
  VxUInt32 uRead = 0;
  if (m_BankReader.FillData(chunk, 8, uRead) != VX_Success || uRead != 8) return VX_InvalidFile;
  VxBankCursor ch(chunk, 8);
  if (ch.Read<VxUInt32>() != kTag_BKHD) return VX_InvalidFile;
  const VxUInt32 uChunkSize = ch.Read<VxUInt32>();

  VxUInt8 fields[40] = {};
  VxUInt32 uFields = 20;
  if (uChunkSize < uFields || m_BankReader.FillDataEx(fields, uFields) != VX_Success) return VX_BankReadError;
  VxBankCursor c(fields, sizeof fields);
  out_header.dwBankGeneratorVersion = c.Read<VxUInt32>();
  out_header.dwSoundBankID = c.Read<VxUInt32>();
  out_header.dwLanguageID = c.Read<VxUInt32>();
  out_header.uAlignment = c.Read<VxUInt16>();
  out_header.uReserved = c.Read<VxUInt16>();
  out_header.dwProjectID = c.Read<VxUInt32>();
  if (out_header.dwBankGeneratorVersion >= kFirstTypedHeaderVersion) {
    uFields = 40;
    if (uChunkSize < uFields || m_BankReader.FillDataEx(fields + 20, 20) != VX_Success) return VX_BankReadError;
    out_header.uBankType = c.Read<VxUInt32>();
    if (!IsValidBankType(out_header.uBankType)) return VX_InvalidBankType;
    std::memcpy(out_header.hash, c.ReadBytes(16), 16);
  }
  VxUInt32 uSkipped = 0;
  if (m_BankReader.Skip(uChunkSize - uFields, uSkipped) != VX_Success || uSkipped != uChunkSize - uFields)
    return VX_BankReadError;

  const VxUInt32 v = out_header.dwBankGeneratorVersion;
  if (v == kCurrentBankVersion) return VX_Success;
  if (v >= kOldestMediaBankVersion && v < kCurrentBankVersion) {
    out_bOldVersion = true;
    return VX_Success;
  }
  LogWrongBankVersion(v);
  return VX_WrongBankVersion;
}

// ---- Media index and data --------------------------------------------------------------------

VXRESULT CVxBankMgr::LoadMediaIndex(CVxUsageSlot* in_pSlot, VxUInt32 in_uSize, bool in_bInPlace) {
  VxUInt32 uSkipped = 0;
  if (in_pSlot->m_uNumLoadedMedia > 0 || in_pSlot->m_paLoadedMedia) {
    // Media already processed (a prepared slot), or a second index in one bank: the first index
    // stays in charge; its media and memory are those the slot knows.
    const VXRESULT eRes = m_BankReader.Skip(in_uSize, uSkipped);
    VX_ASSERT(uSkipped == in_uSize);
    if (eRes != VX_Success || uSkipped != in_uSize) return VX_InvalidFile;
    return VX_Success;
  }
  // The index is whole entries: a size that is not would leave part of an entry unread and the
  // next chunk read from the wrong place.
  if (in_uSize % sizeof(VxMediaIndexEntry) != 0) {
    PostLoadError();
    return VX_BankReadError;
  }
  const VxUInt32 uNumMedias = in_uSize / sizeof(VxMediaIndexEntry);
  if (uNumMedias == 0) return VX::RefuseBankContent("Bank load: the media index (DIDX) lists no media");
  if (in_bInPlace) {
    const VxUInt8* p = m_BankReader.GetData(in_uSize);
    if (!p) return VX_BankReadError;
    if ((VxUIntPtr)p % alignof(VxMediaIndexEntry) != 0) {
      // An index the game's memory does not align is read into a copy instead.
      VxMediaIndexEntry* pCopy = static_cast<VxMediaIndexEntry*>(VxAlloc(VxMemID_Object, in_uSize));
      if (!pCopy) return VX_InsufficientMemory;
      std::memcpy(pCopy, p, in_uSize);
      in_pSlot->m_paLoadedMedia = pCopy;
      in_pSlot->WasIndexAllocated(true);
    } else {
      in_pSlot->m_paLoadedMedia = reinterpret_cast<const VxMediaIndexEntry*>(p);
    }
    m_BankReader.ReleaseData();
  } else {
    VxMediaIndexEntry* pIndex = static_cast<VxMediaIndexEntry*>(VxAlloc(VxMemID_Object, in_uSize));
    if (!pIndex) return VX_InsufficientMemory;
    in_pSlot->m_paLoadedMedia = pIndex;
    in_pSlot->WasIndexAllocated(true);
    const VXRESULT eRes = m_BankReader.FillDataEx(pIndex, in_uSize);
    if (eRes != VX_Success) {
      VxFree(VxMemID_Object, pIndex);
      in_pSlot->m_paLoadedMedia = nullptr;
      in_pSlot->WasIndexAllocated(false);
      return eRes;
    }
  }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#error "the media index is used in place: little-endian hosts only"
#endif
  in_pSlot->m_uIndexSize = uNumMedias;
  return VX_Success;
}

VXRESULT CVxBankMgr::ProcessDataChunk(VxUInt32 in_uSize, CVxUsageSlot* in_pSlot) {
  VX_ASSERT(in_pSlot->m_pData == nullptr);
  if (in_uSize == 0) return VX_Success;
  // The reader fills every byte (or the block is freed unread), so it is not filled first.
  VxUInt8* pData =
      static_cast<VxUInt8*>(VxAllocAlignedToOverwrite(kVxMemID_BankData, in_uSize, in_pSlot->Alignment()));
  if (!pData) {
    VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_InsufficientSpaceToLoadBank, VX::Monitor::ErrorLevel_Error,
                                         in_uSize);
    return VX_InsufficientMemory;
  }
  VxUInt32 uRead = 0;
  if (m_BankReader.FillData(pData, in_uSize, uRead) != VX_Success || uRead != in_uSize) {
    VxFree(kVxMemID_BankData, pData);
    PostLoadError();
    return VX_InvalidFile;
  }
  in_pSlot->m_pData = pData;
  in_pSlot->m_uLoadedDataSize = in_uSize;
  return VX_Success;
}

VXRESULT CVxBankMgr::RefuseMediaEntry(const CVxUsageSlot* in_pSlot, VxUInt32 in_uIndex, VxUInt32 in_uDataSize, VxUInt32 in_uPos) {
  PostLoadError();
  const VxMediaIndexEntry& e = in_pSlot->m_paLoadedMedia[in_uIndex];
  const char* pszWhy = e.uSize == 0          ? "it is empty"
                       : e.uOffset < in_uPos ? "it starts before the end of the media before it"
                                             : "it lies past the end of the media data (DATA)";
  std::snprintf(m_szRecordRefusal, sizeof m_szRecordRefusal,
                ": media %u, entry %u of %u of the media index (DIDX), offset %u, size %u of %u bytes of DATA, refused: "
                "VX_BankReadError, %s",
                (unsigned)e.id, in_uIndex + 1, in_pSlot->m_uIndexSize, (unsigned)e.uOffset, (unsigned)e.uSize,
                (unsigned)in_uDataSize, pszWhy);
  return VX_BankReadError;
}

VXRESULT CVxBankMgr::LoadMedia(const VxUInt8* in_pData, CVxUsageSlot* in_pSlot) {
  if (in_pSlot->m_uNumLoadedMedia > 0 || !in_pSlot->m_paLoadedMedia || in_pSlot->m_uIndexSize == 0) return VX_Success;
  const VxUInt32 uDataSize = in_pSlot->m_uLoadedDataSize;
  // Every media must lie inside DATA before any is handed out: an index entry that points
  // past it would give voices bytes outside the bank.
  for (VxUInt32 i = 0; i < in_pSlot->m_uIndexSize; ++i) {
    const VxMediaIndexEntry& e = in_pSlot->m_paLoadedMedia[i];
    if (e.id == 0) continue;
    if (e.uSize == 0 || e.uOffset > uDataSize || e.uSize > uDataSize - e.uOffset) return RefuseMediaEntry(in_pSlot, i, uDataSize, 0);
  }
  VXRESULT eRes = VX_Success;
  {
    VxAutoLock<CVxLock> lock(m_MediaLock);
    for (VxUInt32 i = 0; i < in_pSlot->m_uIndexSize; ++i) {
      const VxMediaIndexEntry& e = in_pSlot->m_paLoadedMedia[i];
      if (e.id != 0) {
        VxMediaEntry* pEntry = FindOrCreateEntry(e.id);
        if (!pEntry) {
          eRes = VX_InsufficientMemory;
          break;
        }
        pEntry->SetSourceID(e.id);
        pEntry->AddRef();
        eRes = pEntry->AddMedia(const_cast<VxUInt8*>(in_pData) + e.uOffset, e.uSize, in_pSlot);
        if (eRes != VX_Success) {
          ReleaseEntry(e.id, pEntry);
          break;
        }
      }
      ++in_pSlot->m_uNumLoadedMedia;
    }
  }
  if (eRes != VX_Success) UnloadMedia(in_pSlot);
  return eRes;
}

void CVxBankMgr::UnloadMedia(CVxUsageSlot* in_pSlot) {
  VxAutoLock<CVxLock> lock(m_MediaLock);
  while (in_pSlot->m_uNumLoadedMedia > 0) {
    --in_pSlot->m_uNumLoadedMedia;
    const VxMediaIndexEntry& e = in_pSlot->m_paLoadedMedia[in_pSlot->m_uNumLoadedMedia];
    if (e.id == 0) continue;
    VxMediaEntry* pEntry = m_MediaHashTable.Exists(e.id);
    VX_ASSERT(pEntry);
    if (!pEntry) continue;
    pEntry->RemoveBankMedia(in_pSlot);
    ReleaseEntry(e.id, pEntry);
  }
}

VXRESULT CVxBankMgr::PrepareMedia(CVxUsageSlot* in_pSlot, VxUInt32 in_uSize, bool in_bDecode) {
  if (in_uSize == 0) return VX_Success;
  VXRESULT eRes = VX_Success;
  VxUInt32 uPos = 0;   // where the walk is in the body
  VxUInt32 uSkip = 0;  // bytes to skip before the next read
  VxInt32 iDone = 0;   // index entries processed
  const VxUInt32 uCount = in_pSlot->m_paLoadedMedia ? in_pSlot->m_uIndexSize : 0;
  for (VxUInt32 i = 0; i < uCount && eRes == VX_Success; ++i) {
    const VxMediaIndexEntry& e = in_pSlot->m_paLoadedMedia[i];
    if (e.id == 0) {
      ++iDone;  // an empty entry: its offset means nothing
      continue;
    }
    // The body is read forward only: a media that starts behind the walk (offsets not in order,
    // or overlapping) or ends beyond the body cannot be read, and the gap to it would wrap.
    if (e.uSize == 0 || e.uOffset < uPos || e.uOffset > in_uSize || e.uSize > in_uSize - e.uOffset) {
      eRes = RefuseMediaEntry(in_pSlot, i, in_uSize, uPos);
      break;
    }
    uSkip += e.uOffset - uPos;
    uPos = e.uOffset;
    m_MediaLock.Lock();
    VxMediaEntry* pEntry = FindOrCreateEntry(e.id);
    if (!pEntry) {
      m_MediaLock.Unlock();
      eRes = VX_InsufficientMemory;
      break;
    }
    pEntry->SetSourceID(e.id);
    pEntry->AddRef();
    ++iDone;
    if (pEntry->IsDataPrepared()) {
      m_MediaLock.Unlock();
      continue;
    }
    VxUInt8* pBlock = static_cast<VxUInt8*>(VxAllocAligned(kVxMemID_BankData, e.uSize, 16));
    VxUInt32 uBlockSize = e.uSize;
    bool bLocked = true;  // the media lock is released around reads and decoding
    if (!pBlock) {
      VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_InsufficientSpaceToLoadBank,
                                           VX::Monitor::ErrorLevel_Error, e.uSize);
      eRes = VX_InsufficientMemory;
    } else if (VxMediaInfo* pBankCopy = pEntry->GetMediaInfo(VxMediaInfo::Bank);
               pBankCopy && !(pBankCopy->owner.pSlot && pBankCopy->owner.pSlot->IsUnloadRequested()) &&
               pBankCopy->uSize == e.uSize) {
      // Another loaded bank holds it: copy from there instead of reading.
      std::memcpy(pBlock, pBankCopy->pInMemoryData, e.uSize);
    } else {
      m_MediaLock.Unlock();
      bLocked = false;
      VxUInt32 uSkipped = 0;
      if (m_BankReader.Skip(uSkip, uSkipped) != VX_Success || uSkipped != uSkip) eRes = VX_BankReadError;
      uSkip = 0;
      if (eRes == VX_Success) eRes = m_BankReader.FillDataEx(pBlock, e.uSize);
      if (eRes == VX_Success) uPos += e.uSize;
    }
    // Decoding takes the global lock and may take long: never under the media lock.
    if (eRes == VX_Success && pBlock && in_bDecode) {
      if (bLocked) m_MediaLock.Unlock();
      bLocked = false;
      _ReplaceWithDecodedMedia(kVxMemID_BankData, pBlock, uBlockSize);
    }
    if (!bLocked) {
      m_MediaLock.Lock();
      // Not found: the entry may only have moved, the table being rehashed while unlocked.
      pEntry = m_MediaHashTable.Exists(e.id);
    }
    if (eRes == VX_Success && pEntry) eRes = pEntry->AddMedia(pBlock, uBlockSize, kVxMemID_BankData, VxMediaInfo::Prepared);
    if (eRes != VX_Success || !pEntry) {
      if (pBlock) VxFree(kVxMemID_BankData, pBlock);
      if (pEntry) ReleaseEntry(e.id, pEntry);
      --iDone;
      if (eRes == VX_Success) eRes = VX_Fail;
    }
    m_MediaLock.Unlock();
  }
  if (eRes == VX_Success) {
    VxUInt32 uSkipped = 0;
    const VxUInt32 uRest = in_uSize - uPos + uSkip;
    if (m_BankReader.Skip(uRest, uSkipped) != VX_Success || uSkipped != uRest) eRes = VX_BankReadError;
  }
  if (eRes == VX_Success) {
    in_pSlot->IsMediaPrepared(true);
    in_pSlot->m_uNumLoadedMedia = iDone;
    return VX_Success;
  }
  for (VxInt32 i = iDone - 1; i >= 0; --i)
    if (in_pSlot->m_paLoadedMedia[i].id) ReleaseSingleMedia(in_pSlot->m_paLoadedMedia[i].id);
  in_pSlot->m_uNumLoadedMedia = 0;
  return eRes;
}

void CVxBankMgr::UnPrepareMedia(CVxUsageSlot* in_pSlot) {
  if (!in_pSlot->IsMediaPrepared() || !in_pSlot->m_paLoadedMedia) return;
  VxAutoLock<CVxLock> lock(m_MediaLock);
  for (VxInt32 i = in_pSlot->m_uNumLoadedMedia - 1; i >= 0; --i) {
    const VxUInt32 id = in_pSlot->m_paLoadedMedia[i].id;
    if (!id) continue;
    VxMediaEntry* pEntry = m_MediaHashTable.Exists(id);
    VX_ASSERT(pEntry);
    if (pEntry) ReleaseEntry(id, pEntry);
  }
  in_pSlot->m_uNumLoadedMedia = 0;
  in_pSlot->IsMediaPrepared(false);
}

// ---- The load --------------------------------------------------------------------------------

VXRESULT CVxBankMgr::ReadChunkBody(VxUInt32 in_uSize, const VxUInt8*& out_pBody) {
  out_pBody = nullptr;
  if (in_uSize == 0) return VX_Success;
  out_pBody = m_BankReader.GetData(in_uSize);
  return out_pBody ? VX_Success : VX_BankReadError;
}

VXRESULT CVxBankMgr::LoadBank(const VxBankLoadSource& in_source, CVxUsageSlot*& out_pSlot, VxLoadBankDataMode in_eMode,
                              bool in_bPrepareAsBank) {
  out_pSlot = nullptr;
  const VxBankKey key = in_source.Key();
  CVxBankList::Lock();
  CVxUsageSlot* pExisting = m_BankList.GetUnsafe(key);
  if (pExisting && pExisting->WasLoadedAsABank()) {
    CVxBankList::Unlock();
    VX_ASSERT(in_eMode == VxLoadBankDataMode_OneBlock);
    VxMonitor::Monitor_BankNotif(key.bankID, 0, kBankNotif_AlreadyLoaded, 0);
    return VX_BankAlreadyLoaded;
  }
  CVxBankList::Unlock();
  if (!IsValidBankType(in_source.bankType)) return VX_InvalidBankType;

  // A load creates an object or two per record: their blocks come from the thread's cache.
  VX::MemoryMgr::ThreadBlockCacheScope blockCache;
  VX::MemoryMgr::StartProfileThreadUsage();
  const bool bLoad = in_eMode == VxLoadBankDataMode_OneBlock;
  CVxUsageSlot* pSlot = pExisting;
  if (!pSlot) {
    pSlot = bLoad ? CVxUsageSlot::Create(key, 1)
                  : CVxUsageSlot::Create(key, 0, in_bPrepareAsBank ? 0 : 1, in_bPrepareAsBank ? 1 : 0);
    if (!pSlot) {
      VX::MemoryMgr::StopProfileThreadUsage();
      return VX_InsufficientMemory;
    }
  } else if (bLoad) {
    pSlot->AddRef();  // a prepared slot: the load holds it too
  } else {
    pSlot->AddRefPrepare();
    if (in_bPrepareAsBank) pSlot->WasPreparedAsABank(true);
  }
  out_pSlot = pSlot;
  // The load's objects follow the preparations' in the slot's list: its end releases only those.
  if (bLoad) pSlot->SetLoadItemsBegin(pSlot->NumLoadedItems());

  m_BankReader.Reset();
  m_szRecordRefusal[0] = '\0';
  const bool bInPlace = in_source.eFlag == VxBankLoadSource::MemoryView;
  VXRESULT eRes;
  if (in_source.IsMemory())
    eRes = m_BankReader.SetFile(in_source.pMemory, in_source.pMemory ? in_source.uMemorySize : 0);
  else if (in_source.eFlag == VxBankLoadSource::ByFileID)
    eRes = m_BankReader.SetFile(nullptr, in_source.bankID, 0, in_source.bankType, in_source.pCookie, true);
  else
    eRes = m_BankReader.SetFile(in_source.pszFileName, in_source.bankID, 0, in_source.bankType, in_source.pCookie, true);
  const bool bOpenFailureReported = !in_source.IsMemory() && OpenFailureWasReported(eRes);

  VxBankHeader header;
  bool bOldVersion = false;
  if (eRes == VX_Success) eRes = ProcessBankHeader(header, bOldVersion);
  bool bSeenIndex = false, bSeenData = false;
  while (eRes == VX_Success) {
    VxUInt8 chunk[8];
    VxUInt32 uRead = 0;
    eRes = m_BankReader.FillData(chunk, 8, uRead);
    if (eRes != VX_Success) break;
    if (uRead == 0) break;
    if (uRead != 8) {
      eRes = VX_InvalidFile;
      break;
    }
    VxBankCursor ch(chunk, 8);
    const VxUInt32 tag = ch.Read<VxUInt32>();
    const VxUInt32 uSize = ch.Read<VxUInt32>();
    // A chunk larger than what the bank still holds is cut (or its size lies): refused before
    // anything is allocated for it.
    VxUInt64 uLeft = 0;
    const bool bChunkCut = m_BankReader.RemainingBytes(uLeft) && uSize > uLeft;
    if (bOldVersion && tag != kTag_DATA && tag != kTag_DIDX) {
      LogWrongBankVersion(header.dwBankGeneratorVersion);
      eRes = VX_WrongBankVersion;
      break;
    }
    if (bChunkCut) {
      if (tag == kTag_DATA || tag == kTag_DIDX) PostLoadError();
      eRes = (tag == kTag_DATA || tag == kTag_DIDX || tag == kTag_HIRC || tag == kTag_STID || tag == kTag_STMG ||
              tag == kTag_ENVS || tag == kTag_PLAT || tag == kTag_INIT)
                 ? (tag == kTag_DATA ? VX_InvalidFile : VX_BankReadError)
                 : VX_InvalidFile;
      break;
    }
    switch (tag) {
      case kTag_DATA: {
        if (bSeenData) {
          // A second block would replace the first under the media already pointing into it.
          PostLoadError();
          eRes = VX_InvalidFile;
          break;
        }
        bSeenData = true;
        // A block alignment must be a power of two; any other value (0 included) gets the
        // alignment of older banks.
        const VxUInt32 uAlign = GetBankAlignmentFromHeader(header);
        pSlot->SetAligment(uAlign && (uAlign & (uAlign - 1)) == 0 ? uAlign : 16);
        if (in_eMode == VxLoadBankDataMode_StructureOnly) {
          VxUInt32 uSkipped = 0;
          if (m_BankReader.Skip(uSize, uSkipped) != VX_Success || uSkipped != uSize) eRes = VX_InvalidFile;
          break;
        }
        if (!bLoad) {
          eRes = PrepareMedia(pSlot, uSize, m_bDecodePreparedMedia);
          break;
        }
        const VxUInt8* pData = nullptr;
        if (bInPlace) {
          pData = m_BankReader.GetData(uSize);
          if (!pData && uSize) {
            PostLoadError();
            eRes = VX_InvalidFile;
            break;
          }
          m_BankReader.ReleaseData();
          pSlot->m_uLoadedDataSize = uSize;
        } else {
          eRes = ProcessDataChunk(uSize, pSlot);
          pData = pSlot->m_pData;
        }
        if (eRes == VX_Success && uSize) eRes = LoadMedia(pData, pSlot);
        break;
      }
      case kTag_DIDX:
        if (bSeenIndex) {
          PostLoadError();
          eRes = VX_InvalidFile;
          break;
        }
        bSeenIndex = true;
        if (in_eMode == VxLoadBankDataMode_StructureOnly) {
          VxUInt32 uSkipped = 0;
          if (m_BankReader.Skip(uSize, uSkipped) != VX_Success || uSkipped != uSize) eRes = VX_InvalidFile;
          break;
        }
        // Prepared media are copies: the index is copied too, whatever the source.
        eRes = LoadMediaIndex(pSlot, uSize, bInPlace && bLoad);
        break;
      case kTag_HIRC:
      case kTag_STID:
      case kTag_STMG:
      case kTag_ENVS:
      case kTag_PLAT:
      case kTag_INIT: {
        const VxUInt8* pBody = nullptr;
        eRes = ReadChunkBody(uSize, pBody);
        if (eRes != VX_Success) break;
        VxBankCursor body(pBody, uSize);
        if (tag == kTag_HIRC)
          eRes = ProcessHircChunk(body, pSlot, key.bankID);
        else if (tag == kTag_STID)
          eRes = ProcessStringMappingChunk(body, pSlot);
        else if (tag == kTag_STMG)
          eRes = ProcessGlobalSettingsChunk(body);
        else if (tag == kTag_ENVS)
          eRes = ProcessEnvSettingsChunk(body);
        else if (tag == kTag_PLAT)
          eRes = ProcessCustomPlatformChunk(body);
        else
          eRes = ProcessPluginChunk(body);
        m_BankReader.ReleaseData();
        break;
      }
      default: {
        VxUInt32 uSkipped = 0;
        if (m_BankReader.Skip(uSize, uSkipped) != VX_Success || uSkipped != uSize) eRes = VX_InvalidFile;
        break;
      }
    }
  }
  char szPaths[260] = "";
  if (eRes != VX_Success) m_BankReader.GetFilePaths(szPaths, (VxInt32)sizeof szPaths);
  m_BankReader.CloseFile();
  const VxInt64 iUsed = VX::MemoryMgr::StopProfileThreadUsage();
  pSlot->m_uLoadMemoryUsed = iUsed > 0 ? (VxUInt32)iUsed : 0;
  std::memcpy(pSlot->m_hash, header.hash, 16);
  if (eRes == VX_Success) {
    VxMonitor::Monitor_BankNotif(key.bankID, header.dwLanguageID, kBankNotif_Loaded, 0);
  } else {
    // One message a failure: a failed open has had its own, naming the file and the paths tried.
    if (!bOpenFailureReported) PostBankLoadFailed(in_source, szPaths, m_szRecordRefusal);
    VxMonitor::Monitor_BankNotif(key.bankID, 0, kBankNotif_LoadFailed, 0);
  }
  return eRes;
}

void CVxBankMgr::DisposeFailedSlot(CVxUsageSlot* in_pSlot) {
  if (!in_pSlot) return;
  const bool bLoad = in_pSlot->WasLoadedAsABank() || in_pSlot->GetRefCount() > 0;
  // A failed load of a prepared bank takes back what it added; the preparations keep theirs.
  if (bLoad && in_pSlot->GetPrepareRefCount() > 0)
    in_pSlot->RemoveContentFrom(in_pSlot->LoadItemsBegin());
  else
    in_pSlot->RemoveContent();
  if (bLoad)
    in_pSlot->Release(true);
  else
    in_pSlot->ReleasePrepare(true);
}

VXRESULT CVxBankMgr::LoadAndRegisterBank(const VxBankLoadSource& in_source, CVxUsageSlot** out_ppSlot) {
  if (out_ppSlot) *out_ppSlot = nullptr;
  CVxUsageSlot* pSlot = nullptr;
  VXRESULT eRes = LoadBank(in_source, pSlot);
  if (eRes == VX_BankAlreadyLoaded) return eRes;
  if (eRes == VX_Success) {
    CVxBankList::Lock();  // a prepared slot is listed already: others read the mark under the lock
    pSlot->WasLoadedAsABank(true);
    CVxBankList::Unlock();
    if (!m_BankList.Set(in_source.Key(), pSlot)) eRes = VX_InsufficientMemory;
  }
  if (eRes != VX_Success) {
    DisposeFailedSlot(pSlot);
    if (m_BankList.Length() == 0 && g_pStateMgr) g_pStateMgr->RemoveAllStateGroups(true);
    return eRes;
  }
  VxMonitor::Monitor_LoadedBank(pSlot, false);
  if (out_ppSlot) *out_ppSlot = pSlot;
  return VX_Success;
}

bool CVxBankMgr::TakeOutForUnloadUnsafe(CVxUsageSlot* in_pSlot) {
  if (in_pSlot->GetPrepareRefCount() > 0) {
    // Still prepared: it stays listed, prepared only, so that the preparations' own ends (and
    // the engine's at Term) find it.
    in_pSlot->WasLoadedAsABank(false);
    return true;
  }
  m_BankList.RemoveUnsafe(in_pSlot->key);
  return false;
}

VXRESULT CVxBankMgr::UnloadBankNow(const VxBankKey& in_key) {
  CVxBankList::Lock();
  CVxUsageSlot* pSlot = m_BankList.GetUnsafe(in_key);
  if (!pSlot) {
    CVxBankList::Unlock();
    char szID[12];
    std::snprintf(szID, sizeof szID, "%u", in_key.bankID);
    const char* pszName = GetBankFileName(in_key.bankID);
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_UnloadBankFailed, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), pszName ? pszName : szID);
    return VX_UnknownBankID;
  }
  if (!pSlot->WasLoadedAsABank()) {
    CVxBankList::Unlock();
    return VX_Fail;
  }
  TakeOutForUnloadUnsafe(pSlot);
  CVxBankList::Unlock();
  pSlot->RemoveLoadContent();
  pSlot->SetUnloadRequested();
  pSlot->Release(false);
  // With the last bank gone, the state groups that nothing follows go too.
  if (m_BankList.Length() == 0 && g_pStateMgr) g_pStateMgr->RemoveAllStateGroups(true);
  return VX_Success;
}

// ---- Bank names ------------------------------------------------------------------------------

VXRESULT CVxBankMgr::ProcessStringMappingChunk(VxBankCursor& io_body, CVxUsageSlot* /*in_pSlot*/) {
  while (!io_body.AtEnd()) {
    const VxUInt32 uType = io_body.Read<VxUInt32>();
    const VxUInt32 uCount = io_body.Read<VxUInt32>();
    if (!io_body.Failed() && uType != 1)
      return VX::RefuseBankContent("Bank load: a bank-name table (STID) of a type other than 1");
    // Each entry takes at least 5 bytes: a count beyond what remains is a lie.
    if (!io_body.Expect(uCount, 5)) return VX_BankReadError;
    for (VxUInt32 i = 0; i < uCount; ++i) {
      const VxUInt32 bankID = io_body.Read<VxUInt32>();
      const VxUInt8 uLen = io_body.Read<VxUInt8>();
      const VxUInt8* pName = io_body.ReadBytes(uLen);
      if (io_body.Failed()) return VX_BankReadError;
      if (m_BankIDToFileName.Exists(bankID)) continue;
      char* psz = static_cast<char*>(VxAlloc(VxMemID_Object, (size_t)uLen + 5));
      if (!psz) return VX_InsufficientMemory;
      std::memcpy(psz, pName, uLen);
      std::memcpy(psz + uLen, ".bnk", 5);
      char** pp = m_BankIDToFileName.Set(bankID);
      if (!pp) {
        VxFree(VxMemID_Object, psz);
        return VX_InsufficientMemory;
      }
      *pp = psz;
    }
  }
  return io_body.Result();
}

const char* CVxBankMgr::GetBankFileName(VxUInt32 in_bankID) const {
  char* const* pp = m_BankIDToFileName.Exists(in_bankID);
  return pp ? *pp : nullptr;
}

void CVxBankMgr::FlushFileNameTable() {
  for (FileNameTable::IteratorEx it = m_BankIDToFileName.BeginEx(); it != m_BankIDToFileName.End();) {
    VxFree(VxMemID_Object, (*it)->Assoc.item);
    it = m_BankIDToFileName.Erase(it);
  }
}

// ---- Media table -----------------------------------------------------------------------------

VxMediaEntry* CVxBankMgr::FindOrCreateEntry(VxUInt32 in_mediaID) {
  if (!m_bTablesReady) return nullptr;
  return m_MediaHashTable.Set(in_mediaID);
}

void CVxBankMgr::ReleaseEntry(VxUInt32 in_mediaID, VxMediaEntry* in_pEntry) {
  if (in_pEntry->Release() == 0) m_MediaHashTable.Unset(in_mediaID);
}

void CVxBankMgr::GetMedia(VxUInt32 in_mediaID, VxUInt32 in_eSrcType, VxMediaRef& io_ref, bool in_bReevaluate,
                          bool in_bNoAuthoring) {
  if (in_eSrcType == SrcTypePlugin || in_mediaID == 0xFFFFFFFFu) return;
  VxAutoLock<CVxLock> lock(m_MediaLock);
  VxMediaEntry* pEntry = m_bTablesReady ? m_MediaHashTable.Exists(in_mediaID) : nullptr;
  if (pEntry) {
    pEntry->AddRef();  // the reference's hold on the entry
    if (pEntry->GetMediaRef(io_ref)) return;
  }
  // No copy will do: media in memory may come from the authoring tool.
  if (in_eSrcType == SrcTypeMemory && !in_bNoAuthoring && m_bTablesReady && IsLiveAssetSwapEnabled()) {
    const VXRESULT eRes = LoadAuthMedia(in_mediaID, in_bReevaluate);
    if (VxMediaEntry* pNow = m_MediaHashTable.Exists(in_mediaID)) {
      if (!pEntry) pNow->AddRef();
      if (eRes != VX_DataReady || !pNow->GetMediaRef(io_ref)) io_ref.Reset(pNow);
      return;
    }
  }
  io_ref.Reset(pEntry);
}

VXRESULT CVxBankMgr::UpdateMediaRef(VxMediaRef& io_ref) {
  if (!io_ref.pMediaHandle) return io_ref.HasData() ? VX_Success : VX_Fail;
  if (io_ref.HasData()) return VX_Success;
  VxAutoLock<CVxLock> lock(m_MediaLock);
  // The tool's new media is on its way: the source waits for it.
  if (io_ref.pMediaHandle->AuthoringUpdate()) return IsAuthoringToolConnected() ? VX_FormatNotReady : VX_Fail;
  VxMediaInfo* pInfo = io_ref.pMediaHandle->GetManagedMediaInfo();
  if (!pInfo || !pInfo->pInMemoryData) return VX_Fail;
  VX_ASSERT(io_ref.pUsageSlot == nullptr);
  io_ref.Set(io_ref.pMediaHandle, *pInfo);
  return VX_Success;
}

void CVxBankMgr::ReleaseMedia(VxMediaRef& io_ref, bool in_bReleaseEntry) {
  if (!io_ref.pMediaHandle) return;
  {
    VxAutoLock<CVxLock> lock(m_MediaLock);
    VxMediaEntry* pEntry = io_ref.pMediaHandle;
    const VxUInt32 id = pEntry->GetSourceID();
    if (io_ref.pData) {
      const VxUInt32 uFreed = pEntry->ReleaseMedia(io_ref.pData);
      if (pEntry->HasAuthoringRef()) m_uAuthoringMediaSize -= uFreed < m_uAuthoringMediaSize ? uFreed : m_uAuthoringMediaSize;
    }
    if (in_bReleaseEntry) {
      ReleaseEntry(id, pEntry);
      io_ref.pMediaHandle = nullptr;
    }
  }
  io_ref.pData = nullptr;
  io_ref.uSize = 0;
  if (CVxUsageSlot* pSlot = io_ref.pUsageSlot) {
    io_ref.pUsageSlot = nullptr;
    pSlot->Release(false);
  }
}

void CVxBankMgr::ReleaseSingleMedia(VxUInt32 in_mediaID) {
  VxAutoLock<CVxLock> lock(m_MediaLock);
  if (VxMediaEntry* pEntry = m_bTablesReady ? m_MediaHashTable.Exists(in_mediaID) : nullptr) ReleaseEntry(in_mediaID, pEntry);
}

VXRESULT CVxBankMgr::AddMediaToTable(const VxSourceSettings* in_pSettings, VxUInt32 in_uCount) {
  if (!in_pSettings) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_InvalidParameter, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), "in_pSourceSettings", "VX::SoundEngine::SetMedia");
    return VX_InvalidParameter;
  }
  VxAutoLock<CVxLock> lock(m_MediaLock);
  VXRESULT eRes = VX_Success;
  VxUInt32 i = 0;
  bool bRefTaken = false;
  for (; i < in_uCount; ++i) {
    const VxSourceSettings& s = in_pSettings[i];
    if (!s.pMediaMemory || s.uMediaSize == 0) {
      VxMonitor::Monitor_PostCode_VarArg(
          VX::Monitor::ErrorCode_InvalidParameter, VX::Monitor::ErrorLevel_Error, VX::Monitor::MsgContext(),
          s.uMediaSize == 0 ? "in_pSourceSettings->uMediaSize is 0" : "in_pSourceSettings->pMediaMemory is null",
          "VX::SoundEngine::SetMedia");
      eRes = VX_InvalidParameter;
      break;
    }
    VxMediaEntry* pEntry = FindOrCreateEntry(s.sourceID);
    if (!pEntry) {
      eRes = VX_InsufficientMemory;
      break;
    }
    pEntry->SetSourceID(s.sourceID);
    pEntry->AddRef();
    eRes = pEntry->AddMedia(s.pMediaMemory, s.uMediaSize, nullptr);
    if (eRes != VX_Success) {
      bRefTaken = true;
      break;
    }
  }
  if (eRes != VX_Success) {
    const VxUInt32 uUndo = bRefTaken ? i + 1 : i;
    for (VxUInt32 k = 0; k < uUndo; ++k) {
      VxMediaEntry* pEntry = m_MediaHashTable.Exists(in_pSettings[k].sourceID);
      if (!pEntry) continue;
      const VxUInt32 r = pEntry->TryRemoveUserMedia(in_pSettings[k]);
      VX_ASSERT(r == 0);
      if (r == 0 && pEntry->GetRefCount() == 0) m_MediaHashTable.Unset(in_pSettings[k].sourceID);
    }
  }
  return eRes;
}

VXRESULT CVxBankMgr::RemoveMediaFromTable(const VxSourceSettings* in_pSettings, VxUInt32 in_uCount) {
  if (!in_pSettings) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_InvalidParameter, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), "in_pSourceSettings", "VX::SoundEngine::UnsetMedia");
    return VX_InvalidParameter;
  }
  // One pass: each record's copy goes, or is flagged to go when in use (it is noted then).
  auto pass = [&](const bool* in_pOnly, bool* out_pInUse) {
    bool bAny = false;
    VxAutoLock<CVxLock> lock(m_MediaLock);
    for (VxUInt32 i = 0; i < in_uCount; ++i) {
      if (in_pOnly && !in_pOnly[i]) continue;
      VxMediaEntry* pEntry = m_MediaHashTable.Exists(in_pSettings[i].sourceID);
      if (!pEntry) continue;
      const VxUInt32 r = pEntry->TryRemoveUserMedia(in_pSettings[i]);
      if (r == 0 && pEntry->GetRefCount() == 0) m_MediaHashTable.Unset(in_pSettings[i].sourceID);
      out_pInUse[i] = r != 0;
      bAny = bAny || r != 0;
    }
    return bAny;
  };
  bool* pInUse = static_cast<bool*>(VxAlloc(VxMemID_Object, in_uCount ? in_uCount : 1));
  if (!pInUse) return VX_InsufficientMemory;
  std::memset(pInUse, 0, in_uCount);
  bool bInUse = pass(nullptr, pInUse);
  if (bInUse) {
    // The voices that play those bytes stop at once; then the copies they held can go.
    {
      CVxFunctionCritical globalLock;
      for (VxUInt32 i = 0; i < in_uCount; ++i)
        if (pInUse[i]) CVxAudioMgr::DropAllUsingMedia(in_pSettings[i].pMediaMemory);
    }
    bool* pAgain = static_cast<bool*>(VxAlloc(VxMemID_Object, in_uCount));
    if (pAgain) {
      std::memset(pAgain, 0, in_uCount);
      bInUse = pass(pInUse, pAgain);
      VxFree(VxMemID_Object, pAgain);
    }
  }
  VxFree(VxMemID_Object, pInUse);
  return bInUse ? VX_ResourceInUse : VX_Success;
}

VXRESULT CVxBankMgr::TryRemoveMediaFromTable(const VxSourceSettings* in_pSettings, VxUInt32 in_uCount,
                                             VXRESULT* out_pResults) {
  if (!in_pSettings) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_InvalidParameter, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), "in_pSourceSettings", "VX::SoundEngine::TryUnsetMedia");
    if (out_pResults)
      for (VxUInt32 i = 0; i < in_uCount; ++i) out_pResults[i] = VX_InvalidParameter;
    return VX_InvalidParameter;
  }
  VxUInt32 uMax = 0;
  {
    VxAutoLock<CVxLock> lock(m_MediaLock);
    for (VxUInt32 i = 0; i < in_uCount; ++i) {
      VxMediaEntry* pEntry = m_MediaHashTable.Exists(in_pSettings[i].sourceID);
      if (!pEntry) continue;
      const VxUInt32 r = pEntry->TryRemoveUserMedia(in_pSettings[i]);
      if (r == 0 && pEntry->GetRefCount() == 0) m_MediaHashTable.Unset(in_pSettings[i].sourceID);
      if (r > uMax) uMax = r;
      if (out_pResults) out_pResults[i] = r ? VX_ResourceInUse : VX_Success;
      if (r == 2 && g_pAudioMgr) {
        // Newly flagged: the audio thread stops what plays it (kill-media record).
        m_MediaLock.Unlock();
        if (VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_KillMedia, VxQueuedMsg::Sizeof_KillMedia())) {
          pMsg->Payload<VxQueuedMsg_KillMedia>()->pMedia = in_pSettings[i].pMediaMemory;
          g_pAudioMgr->FinishQueueWrite();
        }
        m_MediaLock.Lock();
      }
    }
  }
  if (uMax == 2 && g_pAudioMgr) g_pAudioMgr->RenderAudio(false, false);
  return uMax ? VX_ResourceInUse : VX_Success;
}

VxUInt32 CVxBankMgr::NumMediaEntries() {
  VxAutoLock<CVxLock> lock(m_MediaLock);
  return m_MediaHashTable.Length();
}

VxUInt32 CVxBankMgr::MediaRefCount(VxUInt32 in_mediaID) {
  VxAutoLock<CVxLock> lock(m_MediaLock);
  const VxMediaEntry* p = m_bTablesReady ? m_MediaHashTable.Exists(in_mediaID) : nullptr;
  return p ? p->GetRefCount() : 0;
}

VxUInt32 CVxBankMgr::NumMediaCopies(VxUInt32 in_mediaID) {
  VxAutoLock<CVxLock> lock(m_MediaLock);
  const VxMediaEntry* p = m_bTablesReady ? m_MediaHashTable.Exists(in_mediaID) : nullptr;
  return p ? p->NumMedia() : 0;
}

VXRESULT CVxBankMgr::LoadSource(VxBankCursor& io_cursor, VxBankSourceData& out_data) {
  out_data = VxBankSourceData();
  out_data.pluginID = io_cursor.Read<VxUInt32>();
  const VxUInt8 uStreamType = io_cursor.Read<VxUInt8>();
  out_data.mediaID = out_data.fileID = io_cursor.Read<VxUInt32>();
  out_data.uInMemorySize = io_cursor.Read<VxUInt32>();
  const VxUInt8 uSourceBits = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  if (uSourceBits & 1) out_data.uBits |= 1;
  if (uSourceBits & 8) out_data.uBits |= (1u << 11);
  if (uStreamType == 1) out_data.uBits |= 2;
  switch (out_data.pluginID & 0xF) {
    case 1: {
      VxUInt32 srcType;
      if (uStreamType == 0)
        srcType = SrcTypeMemory;
      else if (uStreamType <= 2)
        srcType = SrcTypeFile;
      else
        return VX_BankReadError;
      out_data.uBits = (VxUInt16)((out_data.uBits & ~(0x1Fu << 2)) | (srcType << 2));
      break;
    }
    case 2: {
      out_data.uParamSize = io_cursor.Read<VxUInt32>();
      out_data.pParam = io_cursor.ReadBytes(out_data.uParamSize);
      if (io_cursor.Failed()) return VX_BankReadError;
      break;
    }
    case 0:
      break;
    default:
      return VX_BankReadError;
  }
  return VX_Success;
}

// ---- Threaded manager ------------------------------------------------------------------------


VxUInt32 CVxBankMgr::s_uLastBankSignals = 0;

void CVxBankMgr::SignalLastBankUnloaded() {
  ++s_uLastBankSignals;
  if (g_pStateMgr) g_pStateMgr->RemoveAllStateGroups(true);
}
