// CVxFileHelpers: the POSIX file calls of the sample hook and file locations: opening a file into
// a descriptor (the handle is the standard-library FILE*), closing it, checking a folder. Blocking
// file-system calls: for the I/O thread or setup code, never the audio thread.
#pragma once

#include <cstdio>

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "stream/VxStreamTypes.h"

struct stat;

class CVxFileHelpers {
 public:
  // Opens in_pszPath in the mode of in_eOpenMode ("r", "w", "w+"; read-write opens an existing
  // file with "r+" and creates one with "w+"). VX_InvalidParameter for a null path or an unknown
  // mode, VX_FilePermissionError when access is denied, VX_FileNotFound for other failures.
  // in_bAsync (asked-for asynchronous access) is ignored.
  static VXRESULT OpenFile(const VxOSChar* in_pszPath, VxOpenMode in_eOpenMode, bool in_bAsync, FILE*& out_hFile);
  // OpenFile, then the file's size into out_fileDesc (hFile = the FILE*). VX_UnknownFileError when
  // the status cannot be read (the file is closed again).
  static VXRESULT Open(const VxOSChar* in_pszPath, VxOpenMode in_eOpenMode, bool in_bAsync, VxFileDesc& out_fileDesc);
  static VXRESULT CloseFile(VxFileDesc& in_fileDesc);
  // VX_Success when the path names a folder, else VX_Fail.
  static VXRESULT CheckDirectoryExists(const VxOSChar* in_pszPath);
  // Separators are already '/' on this platform: the path is left as it is.
  static void NormalizeDirectorySeparators(VxOSChar* io_pszPath) { (void)io_pszPath; }
  static FILE* FileOf(const VxFileDesc& in_fileDesc) { return reinterpret_cast<FILE*>(in_fileDesc.hFile); }

  // The status call Open makes on the opened descriptor: fstat. Tests replace it to make the
  // status fail on purpose; nothing else changes it.
  typedef int (*FileStatusFunc)(int in_iFileNo, struct stat* out_pStat);
  static FileStatusFunc s_pfnFileStatus;
};
