// VxIntrusiveList: appending to and unlinking from a doubly linked list whose links are members of
// the listed objects (named by pointers to members), with the list's first and last kept by the
// owner. Constant time; no allocation, no lock (the owner guards the list).
#pragma once

template <class T, T* T::*Next, T* T::*Prev>
struct VxIntrusiveList {
  // Links the object last.
  static void Append(T* in_p, T*& io_pFirst, T*& io_pLast) {
    in_p->*Next = nullptr;
    in_p->*Prev = io_pLast;
    if (io_pLast)
      io_pLast->*Next = in_p;
    else
      io_pFirst = in_p;
    io_pLast = in_p;
  }
  // Unlinks a listed object; the others keep their order. Its links are cleared.
  static void Unlink(T* in_p, T*& io_pFirst, T*& io_pLast) {
    if (in_p->*Prev)
      (in_p->*Prev)->*Next = in_p->*Next;
    else
      io_pFirst = in_p->*Next;
    if (in_p->*Next)
      (in_p->*Next)->*Prev = in_p->*Prev;
    else
      io_pLast = in_p->*Prev;
    in_p->*Next = in_p->*Prev = nullptr;
  }
  // Whether the object is in the list whose first is io_pFirst.
  static bool IsListed(const T* in_p, const T* in_pFirst) { return in_p->*Prev || in_pFirst == in_p; }
};
