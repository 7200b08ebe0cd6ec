// CVxMultipleFileLocation: resolves and opens files against a list of base paths, newest first,
// in the folder layout of generated banks and media. The nodes of the list are allocated in the
// "Streaming" category when a path is added; opens and path queries do not allocate but call the
// blocking POSIX file functions (I/O thread or setup code only). Not thread-safe against
// AddBasePath or ClearLocations.
#pragma once

#include "base/VxResult.h"
#include "samples/VxGeneratedSoundBanksResolver.h"
#include "stream/VxStreamTypes.h"

class CVxMultipleFileLocation {
 public:
  CVxMultipleFileLocation();
  ~CVxMultipleFileLocation();

  // Puts a copy of the path (with a trailing '/') at the front of the list. VX_InvalidParameter
  // when it could not fit a full path, VX_InsufficientMemory, or VX_Fail when the folder does not
  // exist (the path stays in the list all the same).
  VXRESULT AddBasePath(const VxOSChar* in_pszBasePath);
  // Opens the first full path that opens; the failure with the largest code when none does.
  VXRESULT Open(const VxFileOpenData& in_fileOpen, bool in_bAsync, VxFileDesc& out_fileDesc);
  // The full path of the request below in_pszBasePath (null: the newest base path) into
  // out_pszFullFilePath (VX_SAMPLE_MAX_PATH bytes).
  VXRESULT GetFullFilePath(const VxFileOpenData& in_fileOpen, VxOSChar* out_pszFullFilePath,
                           const VxOSChar* in_pszBasePath = nullptr);
  // Every full path an open of the request tries, newest first, separated by "; ".
  VXRESULT OutputSearchedPaths(const VxFileOpenData& in_fileOpen, VxOSChar* out_pszPaths, VxInt32 in_iSize);
  void ClearLocations();
  void Term() { ClearLocations(); }

  void SetUseHashedSubfolders(bool in_bUse) { m_bUseHashedSubfolders = in_bUse; }
  bool UseHashedSubfolders() const { return m_bUseHashedSubfolders; }

 protected:
  // One base path; link and text allocated together.
  struct FilePath {
    FilePath* pNextLightItem;
    VxOSChar szPath[1];  // the text runs on past the record
  };
  FilePath* m_pLocations;  // owned; newest first
  bool m_bUseHashedSubfolders;
};
