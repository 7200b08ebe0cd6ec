#include "bank/VxFileNameString.h"

#include <cstring>
#include <cwchar>

#include "memory/VxMemoryMgr.h"

bool VxFileNameString::HasFileExtension(const char* in_pszName, const char* in_pszExtension) {
  if (!in_pszName || !in_pszExtension) return false;
  const size_t n = std::strlen(in_pszName), e = std::strlen(in_pszExtension);
  return n > e && std::memcmp(in_pszName + n - e, in_pszExtension, e) == 0;
}

void VxFileNameString::Term() {
  if (m_bOwned && m_pszName) VxFree(VxMemID_Object, m_pszName);
  m_pszName = nullptr;
  m_bOwned = false;
}

VXRESULT VxFileNameString::Set(const char* in_pszName, const char* in_pszExtension) {
  if (!HasFileExtension(in_pszName, in_pszExtension)) return Copy(in_pszName, in_pszExtension);
  Term();
  m_pszName = const_cast<char*>(in_pszName);
  return VX_Success;
}

VXRESULT VxFileNameString::Copy(const char* in_pszName, const char* in_pszExtension) {
  Term();
  if (!in_pszName) return VX_Success;
  const bool bHas = HasFileExtension(in_pszName, in_pszExtension);
  const size_t n = std::strlen(in_pszName);
  const size_t e = (!bHas && in_pszExtension) ? std::strlen(in_pszExtension) : 0;
  char* p = static_cast<char*>(VxAlloc(VxMemID_Object, n + e + 1));
  if (!p) return VX_InsufficientMemory;
  std::memcpy(p, in_pszName, n);
  if (e) std::memcpy(p + n, in_pszExtension, e);
  p[n + e] = 0;
  m_pszName = p;
  m_bOwned = true;
  return VX_Success;
}

VXRESULT VxFileNameString::Copy(const wchar_t* in_pszName, const char* in_pszExtension) {
  Term();
  if (!in_pszName) return VX_Success;
  const size_t n = std::wcslen(in_pszName);
  char* pNarrow = static_cast<char*>(VxAlloc(VxMemID_Object, n + 1));
  if (!pNarrow) return VX_InsufficientMemory;
  for (size_t i = 0; i < n; ++i) pNarrow[i] = (char)(in_pszName[i] < 0x80 ? in_pszName[i] : '?');
  pNarrow[n] = 0;
  const VXRESULT eRes = Copy(pNarrow, in_pszExtension);
  VxFree(VxMemID_Object, pNarrow);
  return eRes;
}
