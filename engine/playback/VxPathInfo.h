// The 3D automation path a context follows, which a continuous walk carries over to its next
// item: null/0 without one. Plain data; the path is borrowed from the path manager.
#pragma once

#include "base/VxTypes.h"

class CVxPath;

struct VxPathInfo {
  VxPathInfo() : pPBPath(nullptr), PathOwnerID(0) {}
  CVxPath* pPBPath;        // borrowed from the path manager
  VxUniqueID PathOwnerID;  // the node whose settings created the path
};
