// A wide name narrowed, on the stack, to at most 259 characters (terminated) for the narrow form
// of a call, its hash and its messages; a null name stays null. No allocation.
#pragma once

#include "base/VxPlatform.h"

namespace VX {
namespace SoundEngine {

class NarrowedName {
 public:
  explicit NarrowedName(const wchar_t* in_pszName) : m_bNull(in_pszName == nullptr) {
    m_sz[0] = 0;
    if (in_pszName) VXPLATFORM::VxWideCharToChar(in_pszName, sizeof(m_sz), m_sz);
    m_sz[kMaxChars] = 0;
  }
  const char* Get() const { return m_bNull ? nullptr : m_sz; }

 private:
  static constexpr VxUInt32 kMaxChars = 259;
  char m_sz[kMaxChars + 1];
  bool m_bNull;
};

}  // namespace SoundEngine
}  // namespace VX
