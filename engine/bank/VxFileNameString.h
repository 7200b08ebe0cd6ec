// VxFileNameString: a bank's file name, borrowed from the caller when it already carries the
// extension, otherwise an owned copy with the extension appended (object category). Term frees an
// owned copy. Set and Copy allocate; nothing here locks.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

class VxFileNameString {
 public:
  VxFileNameString() {}
  ~VxFileNameString() { Term(); }
  VxFileNameString(const VxFileNameString&) = delete;
  VxFileNameString& operator=(const VxFileNameString&) = delete;

  const char* Get() const { return m_pszName; }
  bool IsOwned() const { return m_bOwned; }

  // Borrows in_pszName when it ends with in_pszExtension (and is longer), else copies it.
  VXRESULT Set(const char* in_pszName, const char* in_pszExtension);
  // An owned copy with the extension appended unless present; null leaves the string empty
  // (VX_Success). VX_InsufficientMemory when the copy cannot be made.
  VXRESULT Copy(const char* in_pszName, const char* in_pszExtension);
  // The wide form: the name and extension narrowed to 8-bit characters the same way.
  VXRESULT Copy(const wchar_t* in_pszName, const char* in_pszExtension);
  void Term();

  // True only when the name is longer than the extension and ends with it (case-sensitive).
  static bool HasFileExtension(const char* in_pszName, const char* in_pszExtension);

 private:
  char* m_pszName = nullptr;
  bool m_bOwned = false;
};
