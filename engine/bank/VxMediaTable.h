// The media table's records: every copy of one media that the engine knows of (VxMediaInfo), the
// entry that gathers the copies of one media ID and counts its holders (VxMediaEntry), the handle
// through which a playing source holds media (VxMediaRef), the game's media records
// (VxSourceSettings) and a sound's source record read from a bank (VxBankSourceData).
// The table itself belongs to CVxBankMgr (m_MediaHashTable under m_MediaLock); nothing here
// locks: every call below is made with the bank manager's media lock held.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

class CVxUsageSlot;

// Bank data and prepared media: the media category on the global heap.
constexpr VxMemID kVxMemID_BankData = (VxMemID)(VxMemType_Media | VxMemID_Media);
class VxMediaEntry;

// One copy of a media.
struct VxMediaInfo {
  enum Type : VxUInt8 {
    None = 0,
    Prepared = 1,   // prepared or loaded by the engine; freed with its memory ID
    Bank = 2,       // inside a loaded bank's memory; holds the bank's slot
    User = 3,       // the game's memory (SetMedia)
    Authoring = 4,  // sent by the authoring tool; engine-owned
  };

  VxUInt8* pInMemoryData = nullptr;  // a complete media file image
  VxUInt32 uSize = 0;
  // Media references handed out on this copy and not yet released: one per playing source, so
  // 32 bits, which no number of sources can fill (each lives in memory of its own).
  VxUInt32 cUsers = 0;
  Type eType = None;
  bool bRemoveWhenUnused = false;
  union {
    CVxUsageSlot* pSlot;  // Bank copies
    VxInt32 memID;        // Prepared and Authoring copies
  } owner = {nullptr};

  bool IsManagedMediaMemory() const { return eType == Prepared || eType == Authoring; }
  // The first word of the media's "hash" chunk; 0xFFFFFFFF when it has none.
  VxUInt32 GetContentHash() const;
};

// The game's media record (SetMedia, UnsetMedia, TryUnsetMedia).
struct VxSourceSettings {
  VxUInt32 sourceID;
  VxUInt8* pMediaMemory;
  VxUInt32 uMediaSize;
};

// What a source holds while it plays media: the entry (one entry reference), the slot whose memory
// holds the bytes (one load reference, or null), the bytes. Released through
// CVxBankMgr::ReleaseMedia.
struct VxMediaRef {
  VxMediaEntry* pMediaHandle = nullptr;
  CVxUsageSlot* pUsageSlot = nullptr;
  VxUInt8* pData = nullptr;
  VxUInt32 uSize = 0;

  bool HasData() const { return pData != nullptr; }
  // Points the reference at a copy of the entry: one more user of the copy, and for a bank copy
  // one more load reference on its slot. Lock-free counters; the caller holds the media lock.
  void Set(VxMediaEntry* in_pEntry, VxMediaInfo& io_info);
  // Keeps (or takes) the entry but no data.
  void Reset(VxMediaEntry* in_pEntry) {
    pMediaHandle = in_pEntry;
    pData = nullptr;
    uSize = 0;
  }
};

// A sound's source record, read from its bank record by CVxBankMgr::LoadSource.
struct VxBankSourceData {
  VxUInt32 pluginID = 0;
  VxUInt32 mediaID = 0;
  VxUInt32 fileID = 0;
  VxUInt32 uInMemorySize = 0;
  VxUInt16 uBits = 0;  // bit 0 language-specific, bit 1 prefetch, bits 2..6 source type, bit 11
  const VxUInt8* pParam = nullptr;  // source plug-ins: their parameter block, inside the record
  VxUInt32 uParamSize = 0;

  VxUInt32 SourceType() const { return (uBits >> 2) & 0x1F; }
};

// Source types of a source description.
enum VxSrcType : VxUInt32 {
  SrcTypeNone = 0,
  SrcTypeFile = 1,    // streamed
  SrcTypePlugin = 2,  // a plug-in source without media
  SrcTypeMemory = 3,  // media in memory
};

class VxMediaEntry {
 public:
  VxMediaEntry() {}
  ~VxMediaEntry();
  VxMediaEntry(const VxMediaEntry&) = delete;
  VxMediaEntry& operator=(const VxMediaEntry&) = delete;

  void SetSourceID(VxUInt32 in_id) { m_sourceID = in_id; }
  // With in_bAuthoring, the authoring tool expects to update the media: the update bit is set and,
  // the first time, the tool takes a reference of its own on the entry.
  void SetSourceID(VxUInt32 in_id, bool in_bAuthoring);
  VxUInt32 GetSourceID() const { return m_sourceID; }
  // The holders of the ID: 30 bits that wrap within themselves.
  void AddRef() { m_uBits = (m_uBits & ~kRefMask) | ((m_uBits + 1) & kRefMask); }
  // One holder less; the count left. The caller removes the entry from the table at 0.
  VxUInt32 Release() {
    m_uBits = (m_uBits & ~kRefMask) | ((m_uBits - 1) & kRefMask);
    return m_uBits & kRefMask;
  }
  VxUInt32 GetRefCount() const { return m_uBits & kRefMask; }

  // ---- Authoring updates (live media swap) ----
  // An update from the authoring tool is expected or under way.
  bool AuthoringUpdate() const { return (m_uBits & kAuthoringUpdate) != 0; }
  // The authoring tool holds a reference on the entry.
  bool HasAuthoringRef() const { return (m_uBits & kAuthoringRef) != 0; }
  VxUInt32 GetExpectedHash() const { return m_uExpectedHash; }
  void SetExpectedHash(VxUInt32 in_uHash) { m_uExpectedHash = in_uHash; }
  // A usable copy whose content hash is in_uHash (newest first; copies that must go and bank
  // copies of unloading banks skipped), or null.
  VxMediaInfo* FindCachedMedia(VxUInt32 in_uHash) const;
  // Frees the first authoring copy without users: its size and content hash, true; false when
  // the entry has none. The entry leaves the unused-media list.
  bool FreeAuthoringMedia(VxUInt32& out_uSize, VxUInt32& out_uHash);
  // An update that will not come: the update bit goes, and the tool's reference with it. True when
  // that reference was dropped: the caller then gives it back to the table (which may remove the
  // entry at 0).
  bool CleanupAfterUpdateFailure();

  // The unused-media list: entries the authoring tool holds whose copies nobody uses, newest at
  // the head; FreeCachedMedia frees from the tail.
  void EnterUnusedList();
  void LeaveUnusedList();
  static VxMediaEntry* UnusedTail() { return s_pMediaUnusedTail; }
  bool InUnusedList() const { return m_pUnusedPrev || m_pUnusedNext || s_pMediaUnusedHead == this; }

  // A bank copy (non-null slot) or a game copy (null slot), inserted newest first.
  // VX_InsufficientMemory when the array cannot grow. Allocates.
  VXRESULT AddMedia(VxUInt8* in_pData, VxUInt32 in_uSize, CVxUsageSlot* in_pSlot);
  // A managed copy (Prepared or Authoring) allocated with in_memID. Allocates. An authoring copy
  // ends the update it answers (the update bit goes) and starts unused.
  VXRESULT AddMedia(VxUInt8* in_pData, VxUInt32 in_uSize, VxInt32 in_memID, VxMediaInfo::Type in_eType);
  // Erases the first bank copy of that slot.
  void RemoveBankMedia(const CVxUsageSlot* in_pSlot);

  bool IsDataPrepared() const;
  bool HasMedia() const { return !m_infos.IsEmpty(); }
  VxUInt32 NumMedia() const { return m_infos.Length(); }
  // Copy i, newest first (i below NumMedia).
  const VxMediaInfo& MediaAt(VxUInt32 in_i) const { return m_infos[in_i]; }
  // The newest copy of that kind, or null.
  VxMediaInfo* GetMediaInfo(VxMediaInfo::Type in_eType) const;
  VxMediaInfo* GetManagedMediaInfo() const;
  // The bytes of every copy of that kind.
  VxUInt32 BytesOf(VxMediaInfo::Type in_eType) const;
  // Frees every managed copy; true when a Prepared copy was among them.
  bool FreePreparedMedia();

  // The copy to hand out: skips copies that must go and bank copies whose bank is unloading; an
  // authoring copy wins at once, else the largest (the newest among equal sizes).
  VxMediaInfo* FindSuitableMedia() const;
  // Points ref at the suitable copy (true), or keeps only the entry (false). While the tool holds
  // the entry, a copy other than its own (or any copy while an update is expected) must carry the
  // expected content hash.
  bool GetMediaRef(VxMediaRef& io_ref);
  // One user less on the copy of those bytes; a copy flagged to go is erased at its last user,
  // another one left unused puts an entry the tool holds in the unused-media list. The size of a
  // managed copy freed, else 0.
  VxUInt32 ReleaseMedia(const VxUInt8* in_pData);
  // The game's copy of that record: 2 flagged to go (in use), 1 already flagged, 0 removed (or
  // none) and the entry's reference given back.
  VxUInt32 TryRemoveUserMedia(const VxSourceSettings& in_settings);

 private:
  static constexpr VxUInt32 kRefMask = 0x3FFFFFFFu;
  static constexpr VxUInt32 kAuthoringUpdate = 1u << 30;
  static constexpr VxUInt32 kAuthoringRef = 1u << 31;
  void EraseInfo(VxUInt32 in_uIndex);
  static VxMediaEntry* s_pMediaUnusedHead;
  static VxMediaEntry* s_pMediaUnusedTail;
  VxMediaEntry* m_pUnusedPrev = nullptr;
  VxMediaEntry* m_pUnusedNext = nullptr;

  // Most media have one copy (their bank's): it is kept inside the entry, so that registering a
  // bank's media allocates the entry alone.
  VxArray<VxMediaInfo, const VxMediaInfo&, VxHybridAllocator<sizeof(VxMediaInfo), alignof(VxMediaInfo)>,
          VxGrowByPolicy_Hybrid<1>>
      m_infos;
  VxUInt32 m_sourceID = 0xFFFFFFFFu;
  VxUInt32 m_uBits = 0;  // bits 0..29 reference count; 30 authoring update; 31 authoring reference
  VxUInt32 m_uExpectedHash = 0xFFFFFFFFu;
};
