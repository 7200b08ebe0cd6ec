#include "samples/VxFileLocationBase.h"

#include <cstring>

#include "base/VxAssert.h"
#include "stream/VxStreamMgr.h"

namespace {
size_t LanguageLength() {
  const char* pszLanguage = VX::StreamMgr::GetCurrentLanguage();
  return pszLanguage ? std::strlen(pszLanguage) : 0;
}
size_t Longer(size_t in_a, size_t in_b) { return in_a > in_b ? in_a : in_b; }
}  // namespace

CVxFileLocationBase::CVxFileLocationBase() {
  m_szBasePath[0] = 0;
  m_szBankPath[0] = 0;
  m_szAudioSrcPath[0] = 0;
}

CVxFileLocationBase::~CVxFileLocationBase() {}

VXRESULT CVxFileLocationBase::SetBasePath(const VxOSChar* in_pszBasePath) {
  if (!in_pszBasePath) return VX_InvalidParameter;
  size_t uLen = std::strlen(in_pszBasePath);
  if ((uLen + 2) + Longer(std::strlen(m_szBankPath), std::strlen(m_szAudioSrcPath)) + LanguageLength() + 1 >=
      VX::VX_SAMPLE_MAX_PATH)
    return VX_InvalidParameter;
  std::memcpy(m_szBasePath, in_pszBasePath, uLen + 1);
  if (uLen == 0) return VX_Success;
  if (m_szBasePath[uLen - 1] != '/') {
    m_szBasePath[uLen] = '/';
    m_szBasePath[uLen + 1] = 0;
  }
  VXRESULT eResult = CheckBasePath(m_szBasePath);
  return eResult == VX_NotImplemented ? VX_Success : eResult;
}

VXRESULT CVxFileLocationBase::SetBankPath(const VxOSChar* in_pszBankPath) {
  if (!in_pszBankPath) return VX_InvalidParameter;
  size_t uLen = std::strlen(in_pszBankPath);
  if (std::strlen(m_szBasePath) + Longer(uLen, std::strlen(m_szAudioSrcPath)) + LanguageLength() + 1 >=
      VX::VX_SAMPLE_MAX_PATH)
    return VX_InvalidParameter;
  std::memcpy(m_szBankPath, in_pszBankPath, uLen + 1);
  return VX_Success;
}

VXRESULT CVxFileLocationBase::SetAudioSrcPath(const VxOSChar* in_pszAudioSrcPath) {
  if (!in_pszAudioSrcPath) return VX_InvalidParameter;
  size_t uLen = std::strlen(in_pszAudioSrcPath);
  if (std::strlen(m_szBasePath) + Longer(uLen, std::strlen(m_szBankPath)) + LanguageLength() + 1 >=
      VX::VX_SAMPLE_MAX_PATH)
    return VX_InvalidParameter;
  std::memcpy(m_szAudioSrcPath, in_pszAudioSrcPath, uLen + 1);
  return VX_Success;
}

VXRESULT CVxFileLocationBase::GetFullFilePath(const VxFileOpenData& in_fileOpen, VxOSChar* out_pszFullFilePath) {
  if (!out_pszFullFilePath) return VX_InvalidParameter;
  out_pszFullFilePath[0] = 0;
  char szIdName[VX::VX_FILE_ID_NAME_SIZE];
  const char* pszName = in_fileOpen.pszFileName;
  if (!pszName) {
    if (!in_fileOpen.pFlags) return VX_InvalidParameter;
    VX::ConvertFileIdToFilename(szIdName, sizeof(szIdName), in_fileOpen.pFlags->uCodecID, in_fileOpen.fileID);
    pszName = szIdName;
  }
  return VX::ComposeFullFilePath(out_pszFullFilePath, m_szBasePath, pszName, in_fileOpen, false);
}
