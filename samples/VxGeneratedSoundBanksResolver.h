// Where the authoring tool puts each kind of generated file below a base path (banks at the top,
// event and bus banks, media, language folders, optional hashed media subfolders), and the file
// names of files opened by ID. Used by the sample file locations; no state, no allocation.
#pragma once

#include <cstddef>

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "stream/VxStreamTypes.h"

namespace VX {

// Paths handled by the samples are byte strings with '/' as separator, terminator included.
constexpr size_t VX_SAMPLE_MAX_PATH = 260;
// Room for "<u32>.bnk" or "<u32>.vxm" with its terminator.
constexpr size_t VX_FILE_ID_NAME_SIZE = 15;

enum VxGeneratedFileKind : VxUInt32 {
  VxGeneratedFileKind_SoundBank = 0,
  VxGeneratedFileKind_EventBank = 1,
  VxGeneratedFileKind_BusBank = 2,
  VxGeneratedFileKind_Media = 3,
  VxGeneratedFileKind_Other = 4,
};

// The subfolder of each kind ("" when the kind sits at the top).
extern const char* const kFileKindFolders[5];

VxGeneratedFileKind FileKindFromCodecID(VxUInt32 in_codecID);

// Writes "<ID>.bnk" for a bank codec ID, else "<ID>.vxm", bounded by in_uSize.
void ConvertFileIdToFilename(char* out_pszName, VxUInt32 in_uSize, VxUInt32 in_codecID, VxUInt32 in_fileID);

// Appends the generated layout's relative path of a file named in_pszName: kind folder (engine
// files), current language folder (language-specific files), hashed media subfolder (when asked),
// then the name. False when something did not fit (the builder then holds what did).
bool ResolveGeneratedSoundBanksPath(StringBuilder& io_path, const char* in_pszName, const VxFileSystemFlags* in_pFlags,
                                    bool in_bUseHashedSubfolders);

// Writes the full path of the file in_fileOpen asks for, named in_pszName, into
// out_pszFullFilePath (VX_SAMPLE_MAX_PATH bytes): an absolute name as it is, else in_pszBasePath
// (ending with '/' or empty) followed by the name, through the generated layout for reads that
// carry flags. VX_FilePathTooLong, with an assertion and an empty path, when it does not fit.
VXRESULT ComposeFullFilePath(char* out_pszFullFilePath, const char* in_pszBasePath, const char* in_pszName,
                             const VxFileOpenData& in_fileOpen, bool in_bUseHashedSubfolders);

}  // namespace VX
