#include "samples/VxFileHelpers.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/VxAssert.h"
#include "base/VxPlatform.h"

CVxFileHelpers::FileStatusFunc CVxFileHelpers::s_pfnFileStatus = &::fstat;

VXRESULT CVxFileHelpers::OpenFile(const VxOSChar* in_pszPath, VxOpenMode in_eOpenMode, bool, FILE*& out_hFile) {
  out_hFile = nullptr;
  if (!in_pszPath) {
    VX_ASSERT(!"NULL file name");
    return VX_InvalidParameter;
  }
  switch (in_eOpenMode) {
    case VX_OpenModeRead:
      out_hFile = std::fopen(in_pszPath, "r");
      break;
    case VX_OpenModeWrite:
      out_hFile = std::fopen(in_pszPath, "w");
      break;
    case VX_OpenModeWriteOverwrite:
      out_hFile = std::fopen(in_pszPath, "w+");
      break;
    case VX_OpenModeReadWrite:
      // Readable and writable without losing what the file holds; created when missing.
      out_hFile = std::fopen(in_pszPath, "r+");
      if (!out_hFile && errno == ENOENT) out_hFile = std::fopen(in_pszPath, "w+");
      break;
    default:
      VX_ASSERT(!"Invalid open mode");
      return VX_InvalidParameter;
  }
  if (!out_hFile) return errno == EACCES ? VX_FilePermissionError : VX_FileNotFound;
  return VX_Success;
}

VXRESULT CVxFileHelpers::Open(const VxOSChar* in_pszPath, VxOpenMode in_eOpenMode, bool in_bAsync,
                              VxFileDesc& out_fileDesc) {
  FILE* hFile = nullptr;
  VXRESULT eResult = OpenFile(in_pszPath, in_eOpenMode, in_bAsync, hFile);
  if (eResult != VX_Success) return eResult;
  int iFileNo = fileno(hFile);
  struct stat st;
  if (s_pfnFileStatus(iFileNo, &st) != 0) {
    std::fclose(hFile);  // the caller gets no descriptor, so nothing else would close it
    return VX_UnknownFileError;
  }
  if (st.st_size == 0 && (in_eOpenMode == VX_OpenModeRead || in_eOpenMode == VX_OpenModeReadWrite))
    VXPLATFORM::OutputDebugMsgV("VxFileHelpers Warning: File %s (File no. %d) was opened for reading but has size 0.\n",
                                in_pszPath, iFileNo);
  out_fileDesc.hFile = reinterpret_cast<VxFileHandle>(hFile);
  out_fileDesc.iFileSize = (VxInt64)st.st_size;
  return VX_Success;
}

VXRESULT CVxFileHelpers::CloseFile(VxFileDesc& in_fileDesc) {
  FILE* hFile = FileOf(in_fileDesc);
  if (!hFile || in_fileDesc.hFile == VX_INVALID_FILE_HANDLE || std::fclose(hFile) != 0) {
    VX_ASSERT(!"Failed to close file handle");
    return VX_Fail;
  }
  return VX_Success;
}

VXRESULT CVxFileHelpers::CheckDirectoryExists(const VxOSChar* in_pszPath) {
  struct stat st;
  if (!in_pszPath || stat(in_pszPath, &st) != 0) return VX_Fail;
  return S_ISDIR(st.st_mode) ? VX_Success : VX_Fail;
}
