// CVxFileLocationBase: resolves file-open requests against one base path, in the folder layout of
// generated banks and media. Keeps a bank path and an audio-source path that limit each other's
// length. Subclasses decide what makes a base path valid (CheckBasePath). No allocation.
#pragma once

#include "base/VxResult.h"
#include "samples/VxGeneratedSoundBanksResolver.h"
#include "stream/VxStreamTypes.h"

class CVxFileLocationBase {
 public:
  CVxFileLocationBase();
  virtual ~CVxFileLocationBase();

  // Each refuses a path that, with the others and the current language, could not fit a full path
  // (VX_InvalidParameter, nothing changed). SetBasePath adds a trailing '/' and asks CheckBasePath
  // (VX_NotImplemented counts as valid).
  VXRESULT SetBasePath(const VxOSChar* in_pszBasePath);
  VXRESULT SetBankPath(const VxOSChar* in_pszBankPath);
  VXRESULT SetAudioSrcPath(const VxOSChar* in_pszAudioSrcPath);
  // Writes the full path of the request into out_pszFullFilePath (VX_SAMPLE_MAX_PATH bytes).
  // VX_InvalidParameter for a request by ID without flags, VX_FilePathTooLong when it does not fit.
  VXRESULT GetFullFilePath(const VxFileOpenData& in_fileOpen, VxOSChar* out_pszFullFilePath);

  const VxOSChar* BasePath() const { return m_szBasePath; }
  const VxOSChar* BankPath() const { return m_szBankPath; }
  const VxOSChar* AudioSrcPath() const { return m_szAudioSrcPath; }

 protected:
  // Whether in_pszBasePath can serve as base path; VX_NotImplemented when there is nothing to check.
  virtual VXRESULT CheckBasePath(const VxOSChar* in_pszBasePath) = 0;

  VxOSChar m_szBasePath[VX::VX_SAMPLE_MAX_PATH];
  VxOSChar m_szBankPath[VX::VX_SAMPLE_MAX_PATH];
  VxOSChar m_szAudioSrcPath[VX::VX_SAMPLE_MAX_PATH];
};
