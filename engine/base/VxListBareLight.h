// VxListBareLight: the smallest intrusive list (one pointer), linking items through their light
// link member pNextLightItem, with no count and no last item. Allocates nothing, never locks.
#pragma once

#include "base/VxListBare.h"

template <class T>
class VxListBareLight : public VxListBare<T, VxListBareLightNextItem<T>, VxCountPolicyNoCount, VxLastPolicyNoLast> {};
