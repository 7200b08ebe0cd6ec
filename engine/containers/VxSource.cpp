/*
 * Holds what a sound plays: a description of the media, an optional pointer to data already in
 * memory and an optional file name. Each SetSource form starts with FreeSource, so nothing of the
 * former media or name survives into the new setting. Access to the data then goes through
 * LockDataPtr and UnLockDataPtr, which use the bank manager unless the media was supplied
 * externally.
 */
#include "containers/VxSource.h"

#include <cstring>

#include "bank/VxBankMgr.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

void VxMediaInformation::SetDefault(VxUInt32 in_eType, VxUInt32 in_sourceID) {
  sourceID = in_sourceID;
  fileID = VX_INVALID_FILE_ID;
  uInMemoryMediaSize = 0;
  uFlags = 0;
  SetType(in_eType);
}

void CVxSource::SetDefaultParams() {
  m_info = VxSrcTypeInfo();
  m_info.pluginID = 0xFFFFFFFFu;
  m_info.fileID = VX_INVALID_FILE_ID;
  m_pMedia = nullptr;
}

// Replaces the whole flag word, so flags of the source's own have to be set after this call or
// they are lost. The plug-in ID and the file name are not touched.
void CVxSource::TakeInfo(const VxMediaInformation& in_info) {
  m_info.sourceID = in_info.sourceID;
  m_info.fileID = in_info.fileID;
  m_info.uInMemoryMediaSize = in_info.uInMemoryMediaSize;
  m_info.uFlags = in_info.uFlags;
}

void CVxSource::FreeSource() {
  // The ownership flag must be read before TakeInfo clears the flags below; a name that is not
  // owned is only forgotten, not freed.
  if (OwnsFilename() && m_info.pszFilename) VxFree(VxMemID_Object, const_cast<char*>(m_info.pszFilename));
  m_info.pszFilename = nullptr;
  VxMediaInformation none;
  none.SetDefault(SrcTypeNone, 0);
  TakeInfo(none);
  m_pMedia = nullptr;
}

void CVxSource::SetSource(VxUInt32 in_pluginID, const VxMediaInformation& in_info) {
  FreeSource();
  m_info.pluginID = in_pluginID;
  TakeInfo(in_info);
  SetFlag(kHasBankSource, true);
}

void CVxSource::SetSource(VxUInt32 in_pluginID, void* in_pData, const VxMediaInformation& in_info) {
  FreeSource();
  m_info.pluginID = in_pluginID;
  m_pMedia = in_pData;
  TakeInfo(in_info);
  SetFlag(kHasBankSource, true);
}

void CVxSource::SetSource(VxUInt32 in_sourceID) {
  FreeSource();
  m_info.pluginID = 0xFFFFFFFFu;
  VxMediaInformation info;
  info.SetDefault(SrcTypePlugin, in_sourceID);
  TakeInfo(info);
}

void CVxSource::SetSource(VxUInt32 in_sourceID, VxUInt32 in_pluginID, const char* in_pszFileName, VxUInt32 in_cacheID,
                          VxUInt32 in_eSrcType, bool in_bUseFilename, bool in_bExternallySupplied) {
  FreeSource();
  // An ID of 0 just empties the source: type none, no media and no name.
  if (in_sourceID == 0) return;
  m_info.pluginID = in_pluginID;
  VxMediaInformation info;
  info.SetDefault(in_eSrcType, in_sourceID);
  info.fileID = in_cacheID;
  TakeInfo(info);
  SetFlag(kHasBankSource, true);
  SetFlag(kExternallySupplied, in_bExternallySupplied);
  SetFlag(VxSrcTypeInfo::kFilenameString, in_bUseFilename);
  if (in_pszFileName) {
    // The length includes the terminating zero, so a name of 8 characters takes 9 bytes.
    const size_t uLen = std::strlen(in_pszFileName) + 1;
    if (char* pCopy = static_cast<char*>(VxAlloc(VxMemID_Object, uLen))) {
      std::memcpy(pCopy, in_pszFileName, uLen);
      m_info.pszFilename = pCopy;
      // Set only once the copy exists, which ties the later free to memory allocated here.
      SetFlag(kOwnsFilename, true);
    }
  }
}

void CVxSource::LockDataPtr(VxMediaRef& io_ref) const {
  // External media belongs to whoever supplied it: the reference gets the raw pointer and size
  // with no handle or slot, and unlocking merely clears it.
  if (IsExternallySupplied()) {
    io_ref.pMediaHandle = nullptr;
    io_ref.pUsageSlot = nullptr;
    io_ref.pData = static_cast<VxUInt8*>(m_pMedia);
    io_ref.uSize = m_info.uInMemoryMediaSize;
    return;
  }
  if (g_pBankManager) g_pBankManager->GetMedia(m_info.sourceID, GetType(), io_ref);
}

void CVxSource::UnLockDataPtr(VxMediaRef& io_ref) const {
  if (IsExternallySupplied()) {
    io_ref = VxMediaRef();
    return;
  }
  // An empty reference is not released, so unlocking twice, or after a lock that found nothing, is
  // harmless.
  if (g_pBankManager && (io_ref.pMediaHandle || io_ref.pUsageSlot || io_ref.pData)) g_pBankManager->ReleaseMedia(io_ref);
  io_ref = VxMediaRef();
}

VXRESULT CVxSource::PrepareData() {
  // A size of 0 means no in-memory media to load, and a set m_pMedia means the data is already at
  // hand. UnPrepareData uses the same test, which keeps the two calls paired.
  if (m_info.uInMemoryMediaSize == 0 || m_pMedia) return VX_Success;
  // The bank manager records the media while a preparation gathers them, or loads them now.
  return g_pBankManager ? g_pBankManager->PrepareSingleMedia(m_info) : VX_Fail;
}

void CVxSource::UnPrepareData() {
  if (m_info.uInMemoryMediaSize == 0 || m_pMedia) return;
  if (g_pBankManager) g_pBankManager->UnprepareSingleMedia(m_info.sourceID);
}

CVxSource* CVxSource::Clone() const {
  CVxSource* p = VxNew(VxMemID_Object, CVxSource());
  if (!p) return nullptr;
  p->m_info = m_info;
  // Without this both sources would free the same name. The clone still points to it, so the
  // original has to keep its name while the clone uses it.
  p->m_info.uFlags = (VxUInt16)(p->m_info.uFlags & ~kOwnsFilename);  // an owned name stays with the original
  p->m_pMedia = m_pMedia;
  return p;
}
