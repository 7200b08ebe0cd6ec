// VxString: a C string that either refers to characters it does not own or owns characters drawn
// from its allocator. Set and assignment only refer (nothing is copied); only an owning string
// frees its characters. No lock; allocates only through Adopt's caller.
#pragma once

#include "base/VxTypes.h"

template <class TAlloc, class TChar>
class VxString : public TAlloc {
 public:
  VxString() {}
  ~VxString() { Term(); }
  VxString(const VxString&) = delete;

  // Refers to the other's characters and takes its allocator (a reference, not a copy).
  VxString& operator=(const VxString& in_other) {
    if (this == &in_other) return *this;
    Term();
    static_cast<TAlloc&>(*this) = static_cast<const TAlloc&>(in_other);
    m_pStr = in_other.m_pStr;
    m_bOwner = false;
    return *this;
  }
  // Frees owned characters, then refers to the text.
  void Set(const TChar* in_pText) {
    Term();
    m_pStr = const_cast<TChar*>(in_pText);
    m_bOwner = false;
  }
  // Takes characters allocated with this string's allocator.
  void Adopt(TChar* in_pOwned) {
    Term();
    m_pStr = in_pOwned;
    m_bOwner = in_pOwned != nullptr;
  }
  const TChar* Get() const { return m_pStr; }
  bool IsOwner() const { return m_bOwner; }
  // Moves pointer, allocator and ownership; the other is left empty and not owning.
  void Transfer(VxString& io_other) {
    Term();
    static_cast<TAlloc&>(*this) = static_cast<const TAlloc&>(io_other);
    m_pStr = io_other.m_pStr;
    m_bOwner = io_other.m_bOwner;
    io_other.m_pStr = nullptr;
    io_other.m_bOwner = false;
  }
  void Term() {
    if (m_bOwner && m_pStr) TAlloc::Free(m_pStr);
    m_pStr = nullptr;
    m_bOwner = false;
  }
  // Forgets characters it only refers to.
  void ClearReference() {
    if (!m_bOwner) m_pStr = nullptr;
  }

 private:
  TChar* m_pStr = nullptr;
  bool m_bOwner = false;
};
