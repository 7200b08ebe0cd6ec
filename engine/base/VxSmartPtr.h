// CVxSmartPtr: holds one reference to a reference-counted object (anything with AddRef and
// Release). Adding and releasing references does whatever the pointee's AddRef / Release do (a
// last Release usually frees the object through the memory manager).
#pragma once

template <class T>
class CVxSmartPtr {
 public:
  CVxSmartPtr() : m_pT(nullptr) {}
  CVxSmartPtr(T* in_pT) : m_pT(in_pT) {
    if (m_pT) m_pT->AddRef();
  }
  CVxSmartPtr(const CVxSmartPtr& in_rOther) : m_pT(in_rOther.m_pT) {
    if (m_pT) m_pT->AddRef();
  }
  ~CVxSmartPtr() { Release(); }

  // The new pointee gains a reference before the old one loses its own, so assigning a pointer
  // to itself keeps the count unchanged.
  CVxSmartPtr& operator=(T* in_pT) {
    if (in_pT) in_pT->AddRef();
    T* pOld = m_pT;
    m_pT = in_pT;
    if (pOld) pOld->Release();
    return *this;
  }
  CVxSmartPtr& operator=(const CVxSmartPtr& in_rOther) { return *this = in_rOther.m_pT; }

  // Takes the pointer without adding a reference; releases the old pointee.
  void Attach(T* in_pT) {
    T* pOld = m_pT;
    m_pT = in_pT;
    if (pOld) pOld->Release();  // the same pointer: the caller handed over a second reference
  }
  // Returns the pointer and forgets it without releasing.
  T* Detach() {
    T* pT = m_pT;
    m_pT = nullptr;
    return pT;
  }
  void Release() {
    if (m_pT) {
      T* pT = m_pT;
      m_pT = nullptr;
      pT->Release();
    }
  }

  operator T*() const { return m_pT; }
  T* operator->() const { return m_pT; }
  T* Cast() const { return m_pT; }
  template <class U>
  U* Cast() const {
    return static_cast<U*>(m_pT);
  }

 private:
  T* m_pT;  // owns one reference
};
