#include "samples/VxGeneratedSoundBanksResolver.h"

#include "base/VxAssert.h"
#include "stream/VxStreamMgr.h"

namespace VX {

const char* const kFileKindFolders[5] = {"", "Event", "Bus", "Media", ""};

VxGeneratedFileKind FileKindFromCodecID(VxUInt32 in_codecID) {
  switch (in_codecID) {
    case VX_CODECID_BANK:
      return VxGeneratedFileKind_SoundBank;
    case VX_CODECID_BANK_EVENT:
      return VxGeneratedFileKind_EventBank;
    case VX_CODECID_BANK_BUS:
      return VxGeneratedFileKind_BusBank;
    case VX_CODECID_FILE_PACKAGE:
    case VX_CODECID_PROFILERCAPTURE:
    case VX_CODECID_ANALYSISFILE:
    case VX_CODECID_MEMORYMGR_DUMP:
      return VxGeneratedFileKind_Other;
    default:
      return VxGeneratedFileKind_Media;
  }
}

void ConvertFileIdToFilename(char* out_pszName, VxUInt32 in_uSize, VxUInt32 in_codecID, VxUInt32 in_fileID) {
  if (!out_pszName || in_uSize == 0) return;
  VXPLATFORM::SafeStrFormat(out_pszName, in_uSize, IsBankCodecID(in_codecID) ? "%u.bnk" : "%u.vxm", in_fileID);
}

bool ResolveGeneratedSoundBanksPath(StringBuilder& io_path, const char* in_pszName, const VxFileSystemFlags* in_pFlags,
                                    bool in_bUseHashedSubfolders) {
  // Appending stops at the first part that does not fit.
  bool bFits = true;
  VxGeneratedFileKind eKind = in_pFlags ? FileKindFromCodecID(in_pFlags->uCodecID) : VxGeneratedFileKind_Other;
  bool bEngineFile = in_pFlags && in_pFlags->uCompanyID == VXCOMPANYID_CORVANE;
  if (bEngineFile && kFileKindFolders[eKind][0]) {
    bFits = bFits && io_path.Append(kFileKindFolders[eKind]) && io_path.Append("/");
  }
  if (in_pFlags && in_pFlags->bIsLanguageSpecific) {
    const char* pszLanguage = StreamMgr::GetCurrentLanguage();
    if (pszLanguage && pszLanguage[0]) {
      bFits = bFits && io_path.Append(pszLanguage) && io_path.Append("/");
    }
  }
  if (bEngineFile && in_bUseHashedSubfolders &&
      (eKind == VxGeneratedFileKind_EventBank || eKind == VxGeneratedFileKind_BusBank ||
       eKind == VxGeneratedFileKind_Media)) {
    VX_ASSERT(in_pFlags->uDirectoryHash != VX_INVALID_FILE_ID || !"Invalid directory hash for hashed subfolders");
    char szHash[12];
    VXPLATFORM::SafeStrFormat(szHash, sizeof(szHash), "%u", in_pFlags->uDirectoryHash);
    bFits = bFits && io_path.Append(szHash, szHash[1] ? 2 : 1) && io_path.Append("/");
  }
  bFits = bFits && io_path.Append(in_pszName);
  return bFits;
}

VXRESULT ComposeFullFilePath(char* out_pszFullFilePath, const char* in_pszBasePath, const char* in_pszName,
                             const VxFileOpenData& in_fileOpen, bool in_bUseHashedSubfolders) {
  StringBuilder path(out_pszFullFilePath, VX_SAMPLE_MAX_PATH);
  bool bFits;
  if (in_pszName[0] == '/') {
    bFits = path.Append(in_pszName);
  } else {
    bFits = path.Append(in_pszBasePath);
    if (!in_fileOpen.pFlags || in_fileOpen.eOpenMode != VX_OpenModeRead)
      bFits = bFits && path.Append(in_pszName);
    else
      bFits = bFits && ResolveGeneratedSoundBanksPath(path, in_pszName, in_fileOpen.pFlags, in_bUseHashedSubfolders);
  }
  if (!bFits) {
    VX_ASSERT(!"File path string exceeds maximum length!");
    out_pszFullFilePath[0] = 0;
    return VX_FilePathTooLong;
  }
  return VX_Success;
}

}  // namespace VX
