// CVxSource: where a sound's audio comes from (media in memory, a streamed file, media the game
// hands over at post time, or a source plug-in), as its sound owns it and as the playback instance
// and its voice read it. Lives inside its sound (or a music track); an external source's clone is
// owned by the voice that plays it. No lock of its own: audio thread, or the bank thread under the
// global lock.
#pragma once

#include "bank/VxMediaTable.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "playback/VxSrcTypeInfo.h"

// The media description a source is set from: the media ID, the file ID (or, for an external
// source in a bank, its cookie), the bytes kept in memory and the flag bits of VxSrcTypeInfo.
struct VxMediaInformation {
  VxUInt32 sourceID = 0;
  VxUInt32 fileID = VX_INVALID_FILE_ID;
  VxUInt32 uInMemoryMediaSize = 0;
  VxUInt16 uFlags = 0;

  // Source ID as given, no file, no bytes in memory, every flag cleared, the type set.
  void SetDefault(VxUInt32 in_eType, VxUInt32 in_sourceID);
  VxUInt32 GetType() const { return (uFlags >> 2) & 0x1F; }
  void SetType(VxUInt32 in_eType) { uFlags = (VxUInt16)((uFlags & ~0x7Cu) | ((in_eType & 0x1F) << 2)); }
  // The description a bank's source record gives (sounds, music tracks).
  static VxMediaInformation Of(const VxBankSourceData& in_data) {
    VxMediaInformation info;
    info.sourceID = in_data.mediaID;
    info.fileID = in_data.fileID;
    info.uInMemoryMediaSize = in_data.uInMemorySize;
    info.uFlags = in_data.uBits;
    return info;
  }
};

class CVxSource {
 public:
  // Flag bits beyond those VxSrcTypeInfo names.
  static constexpr VxUInt16 kHasBankSource = 0x80;
  static constexpr VxUInt16 kExternallySupplied = VxSrcTypeInfo::kExternal;
  static constexpr VxUInt16 kOwnsFilename = 0x400;
  // Codec numbers (upper 16 bits of the plug-in ID) the engine itself tells apart.
  static constexpr VxUInt32 kCodecExternal = 8;
  static constexpr VxUInt32 kCodecMidi = 16;

  CVxSource() { SetDefaultParams(); }
  ~CVxSource() { FreeSource(); }
  CVxSource(const CVxSource&) = delete;
  CVxSource& operator=(const CVxSource&) = delete;

  // Frees an owned file name and empties the source (type 0, source ID 0). Frees memory.
  void FreeSource();

  // Bank media (a sound's record, a music track): the plug-in ID and the media information.
  void SetSource(VxUInt32 in_pluginID, const VxMediaInformation& in_info);
  // External media held in memory: the bytes are the game's (the caller sets the externally
  // supplied bit in in_info).
  void SetSource(VxUInt32 in_pluginID, void* in_pData, const VxMediaInformation& in_info);
  // A source plug-in: its custom effect object's ID.
  void SetSource(VxUInt32 in_sourceID);
  // A file (live edits, external streamed files). Source ID 0 leaves the source empty and
  // allocates nothing; otherwise a file name is copied (category 0). A failed copy leaves the
  // source without a name.
  void SetSource(VxUInt32 in_sourceID, VxUInt32 in_pluginID, const char* in_pszFileName, VxUInt32 in_cacheID,
                 VxUInt32 in_eSrcType, bool in_bUseFilename, bool in_bExternallySupplied);

  void IsZeroLatency(bool in_b) { SetFlag(VxSrcTypeInfo::kPrefetched, in_b); }
  void SetNonCachable(bool in_b) { SetFlag(VxSrcTypeInfo::kNotCacheable, in_b); }

  VxUInt32 GetSourceID() const { return m_info.sourceID; }
  VxUInt32 GetExternalSrcCookie() const { return m_info.fileID; }
  VxUInt32 GetPluginID() const { return m_info.pluginID; }
  VxUInt32 GetType() const { return m_info.GetType(); }
  // A placeholder for media the game gives at post time (codec 8).
  bool IsExternal() const { return (m_info.pluginID >> 16) == kCodecExternal; }
  bool IsMidi() const { return (m_info.pluginID >> 16) == kCodecMidi; }
  bool IsZeroLatency() const { return m_info.IsZeroLatency(); }
  bool HasBankSource() const { return (m_info.uFlags & kHasBankSource) != 0; }
  bool IsExternallySupplied() const { return (m_info.uFlags & kExternallySupplied) != 0; }
  bool UseFilenameString() const { return (m_info.uFlags & VxSrcTypeInfo::kFilenameString) != 0; }
  bool OwnsFilename() const { return (m_info.uFlags & kOwnsFilename) != 0; }
  // Streamed files only (caller contract).
  VxUInt32 GetFileID() const { return m_info.fileID; }
  const char* GetFilename() const { return m_info.pszFilename; }
  VxUInt32 GetCacheID() const { return m_info.GetCacheID(); }
  // Media the source points at itself (external media in memory), or null.
  void* GetMedia() const { return m_pMedia; }
  VxUInt32 GetInMemoryMediaSize() const { return m_info.uInMemoryMediaSize; }

  // The source as the voice reads it.
  const VxSrcTypeInfo* GetSrcTypeInfo() const { return &m_info; }

  // Locks the media into io_ref: external media directly (no entry, no slot); otherwise the
  // media table's best copy (none for a plug-in, for ID 0xFFFFFFFF or media not in memory).
  // Media lock; no allocation.
  void LockDataPtr(VxMediaRef& io_ref) const;
  // Gives back what LockDataPtr took. Media lock.
  void UnLockDataPtr(VxMediaRef& io_ref) const;

  // Loads in-memory media for preparation (nothing when nothing is kept in memory or the source
  // points at its media itself). Allocates through the media table.
  VXRESULT PrepareData();
  void UnPrepareData();

  // A copy of an external source for one play (category 0), or null when memory is short.
  CVxSource* Clone() const;

 private:
  void SetDefaultParams();
  void SetFlag(VxUInt16 in_bit, bool in_b) {
    m_info.uFlags = (VxUInt16)(in_b ? (m_info.uFlags | in_bit) : (m_info.uFlags & ~in_bit));
  }
  void TakeInfo(const VxMediaInformation& in_info);

  VxSrcTypeInfo m_info;        // pszFilename owned while kOwnsFilename is set
  void* m_pMedia = nullptr;    // external media in memory: the game's bytes (borrowed)
};
