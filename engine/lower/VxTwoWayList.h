// VxTwoWayList: the appending and unlinking of an intrusive list linked both ways, for lists kept
// as a first and a last pointer with the links inside the items (LINKS::Prev(item) and
// LINKS::Next(item)): an item leaves its list at once, without a walk. No allocation, no lock.
#pragma once

template <class T, class LINKS>
struct VxTwoWayList {
  // The item goes last.
  static void Append(T*& io_pFirst, T*& io_pLast, T* in_pItem) {
    LINKS::Next(in_pItem) = nullptr;
    LINKS::Prev(in_pItem) = io_pLast;
    if (io_pLast)
      LINKS::Next(io_pLast) = in_pItem;
    else
      io_pFirst = in_pItem;
    io_pLast = in_pItem;
  }
  // Whether the item is in the list (its links tell, and the first item is the list's first).
  static bool Contains(const T* in_pFirst, T* in_pItem) { return LINKS::Prev(in_pItem) || in_pFirst == in_pItem; }
  // Takes the item out (it must be in) and clears its links.
  static void Unlink(T*& io_pFirst, T*& io_pLast, T* in_pItem) {
    T* pPrev = LINKS::Prev(in_pItem);
    T* pNext = LINKS::Next(in_pItem);
    if (pPrev)
      LINKS::Next(pPrev) = pNext;
    else
      io_pFirst = pNext;
    if (pNext)
      LINKS::Prev(pNext) = pPrev;
    else
      io_pLast = pPrev;
    LINKS::Next(in_pItem) = LINKS::Prev(in_pItem) = nullptr;
  }
};
