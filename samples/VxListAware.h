// CVxListAware<T>: the link an object carries to sit in an intrusive singly linked list of T (no
// node allocation: the object is its own node). The list that holds the object owns nothing.
#pragma once

template <class T>
class CVxListAware {
 public:
  CVxListAware() : pNextLightItem(nullptr) {}
  virtual ~CVxListAware() {}

  T* pNextLightItem;  // borrowed: the next object of the list, null at its end
};
