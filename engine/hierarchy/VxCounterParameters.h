// CounterParameters: what travels with one play count up a node's parents and bus chain: the
// instance, its game object and priority, the limiters it must join, and how far the count got.
// Plain value type, on the caller's stack.
#pragma once

#include "base/VxArray.h"
#include "base/VxTypes.h"

class CVxLimiter;
class CVxPBI;
class CVxParameterNodeBase;
class CVxRegisteredObj;

// An instance joins its node chain's limiters, its busses' and the global one on every play: eight
// fit inline, so a play in an ordinary hierarchy asks nothing of the allocator for them.
typedef VxArray<CVxLimiter*, CVxLimiter*, VxHybridAllocator<8 * sizeof(CVxLimiter*)>, VxGrowByPolicy_Hybrid<8>>
    VxLimiterArray;

struct CounterParameters {
  CVxRegisteredObj* pGameObj = nullptr;         // borrowed
  VxLimiterArray* pLimiters = nullptr;          // receives every limiter the instance joins; null: none
  CVxParameterNodeBase* pChildNode = nullptr;   // the node the count arrives from
  CVxPBI* pPBI = nullptr;                       // borrowed
  VxReal32 fPriority = 0.0f;
  bool bRoutedToBus = true;                     // no node with an output bus passed yet
  VxUInt16 uKickedCount = 0;                    // kicks asked so far for this instance
  bool bIgnoreParentMaxNum = false;             // the limits above are skipped
  bool bAllowKick = true;                       // limits may make room
};
