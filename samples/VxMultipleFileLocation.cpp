#include "samples/VxMultipleFileLocation.h"

#include <cstddef>
#include <cstring>

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "samples/VxFileHelpers.h"
#include "stream/VxStreamMgr.h"

CVxMultipleFileLocation::CVxMultipleFileLocation() : m_pLocations(nullptr), m_bUseHashedSubfolders(false) {}

CVxMultipleFileLocation::~CVxMultipleFileLocation() { ClearLocations(); }

VXRESULT CVxMultipleFileLocation::AddBasePath(const VxOSChar* in_pszBasePath) {
  if (!in_pszBasePath) return VX_InvalidParameter;
  size_t uLen = std::strlen(in_pszBasePath);
  const char* pszLanguage = VX::StreamMgr::GetCurrentLanguage();
  size_t uLanguageLen = pszLanguage ? std::strlen(pszLanguage) : 0;
  if ((uLen + 1) + (uLanguageLen + 1) >= VX::VX_SAMPLE_MAX_PATH) return VX_InvalidParameter;
  // The path, an added separator and the terminator.
  FilePath* pNode = static_cast<FilePath*>(VxAlloc(VxMemID_Streaming, offsetof(FilePath, szPath) + uLen + 2));
  if (!pNode) return VX_InsufficientMemory;
  std::memcpy(pNode->szPath, in_pszBasePath, uLen + 1);
  if (uLen && pNode->szPath[uLen - 1] != '/') {
    pNode->szPath[uLen] = '/';
    pNode->szPath[uLen + 1] = 0;
  }
  pNode->pNextLightItem = m_pLocations;
  m_pLocations = pNode;
  return CVxFileHelpers::CheckDirectoryExists(in_pszBasePath);
}

void CVxMultipleFileLocation::ClearLocations() {
  while (m_pLocations) {
    FilePath* pNext = m_pLocations->pNextLightItem;
    VxFree(VxMemID_Streaming, m_pLocations);
    m_pLocations = pNext;
  }
}

VXRESULT CVxMultipleFileLocation::GetFullFilePath(const VxFileOpenData& in_fileOpen, VxOSChar* out_pszFullFilePath,
                                                  const VxOSChar* in_pszBasePath) {
  if (!out_pszFullFilePath || !in_fileOpen.IsValid()) return VX_InvalidParameter;
  out_pszFullFilePath[0] = 0;
  if (in_pszBasePath && in_pszBasePath[0] && in_pszBasePath[std::strlen(in_pszBasePath) - 1] != '/') {
    VX_ASSERT(!"Base path must end with path separator");
    return VX_InvalidParameter;
  }
  char szIdName[VX::VX_FILE_ID_NAME_SIZE];
  const char* pszName = in_fileOpen.pszFileName;
  if (!pszName) {
    const VxFileSystemFlags* pFlags = in_fileOpen.pFlags;
    if (!pFlags || (pFlags->uCompanyID != VXCOMPANYID_CORVANE && pFlags->uCompanyID != VXCOMPANYID_EXTERNAL_SOURCE)) {
      VX_ASSERT(!"VxFileOpenData.pFlags must be valid when using file ID");
      return VX_InvalidParameter;
    }
    VX::ConvertFileIdToFilename(szIdName, sizeof(szIdName), pFlags->uCodecID, in_fileOpen.fileID);
    pszName = szIdName;
  }
  const char* pszBase = in_pszBasePath ? in_pszBasePath : (m_pLocations ? m_pLocations->szPath : "");
  return VX::ComposeFullFilePath(out_pszFullFilePath, pszBase, pszName, in_fileOpen, m_bUseHashedSubfolders);
}

namespace {

// An empty file opened for reading holds nothing a reader could use (a bank, a media file): it is
// refused as VX_InvalidFileSize, closed again, rather than handed over for every reader to trip on.
VXRESULT OpenForUse(const char* in_pszPath, VxOpenMode in_eOpenMode, bool in_bAsync, VxFileDesc& out_fileDesc) {
  VXRESULT eOpen = CVxFileHelpers::Open(in_pszPath, in_eOpenMode, in_bAsync, out_fileDesc);
  if (eOpen == VX_Success && in_eOpenMode == VX_OpenModeRead && out_fileDesc.iFileSize <= 0) {
    CVxFileHelpers::CloseFile(out_fileDesc);
    out_fileDesc.hFile = VX_INVALID_FILE_HANDLE;
    eOpen = VX_InvalidFileSize;
  }
  return eOpen;
}

}  // namespace

VXRESULT CVxMultipleFileLocation::Open(const VxFileOpenData& in_fileOpen, bool in_bAsync, VxFileDesc& out_fileDesc) {
  if (!in_fileOpen.IsValid()) {
    VX_ASSERT(!"in_FileOpen.IsValid()");
    return VX_InvalidParameter;
  }
  char szPath[VX::VX_SAMPLE_MAX_PATH];
  VXRESULT eResult;
  if (m_pLocations) {
    // Of the failures, the one with the largest code tells most (a file that exists but cannot be
    // read, or is empty, outranks a file that is not there).
    eResult = VX_Fail;
    for (FilePath* p = m_pLocations; p; p = p->pNextLightItem) {
      if (GetFullFilePath(in_fileOpen, szPath, p->szPath) != VX_Success) continue;
      VXRESULT eOpen = OpenForUse(szPath, in_fileOpen.eOpenMode, in_bAsync, out_fileDesc);
      if (eOpen == VX_Success) {
        eResult = VX_Success;
        break;
      }
      if (eOpen > eResult) eResult = eOpen;
    }
  } else {
    eResult = GetFullFilePath(in_fileOpen, szPath, nullptr) == VX_Success
                  ? OpenForUse(szPath, in_fileOpen.eOpenMode, in_bAsync, out_fileDesc)
                  : VX_Fail;
  }
  return eResult;
}

VXRESULT CVxMultipleFileLocation::OutputSearchedPaths(const VxFileOpenData& in_fileOpen, VxOSChar* out_pszPaths,
                                                      VxInt32 in_iSize) {
  if (!out_pszPaths || in_iSize <= 0) return VX_Fail;
  out_pszPaths[0] = 0;
  char szPath[VX::VX_SAMPLE_MAX_PATH];
  bool bWrote = false;
  auto append = [&](const char* in_pszPath) {
    if (out_pszPaths[0]) VXPLATFORM::SafeStrCat(out_pszPaths, "; ", (size_t)in_iSize);
    VXPLATFORM::SafeStrCat(out_pszPaths, in_pszPath, (size_t)in_iSize);
    bWrote = true;
  };
  if (m_pLocations) {
    for (FilePath* p = m_pLocations; p; p = p->pNextLightItem)
      if (GetFullFilePath(in_fileOpen, szPath, p->szPath) == VX_Success) append(szPath);
  } else if (GetFullFilePath(in_fileOpen, szPath, nullptr) == VX_Success) {
    append(szPath);
  }
  return bWrote ? VX_Success : VX_Fail;
}
