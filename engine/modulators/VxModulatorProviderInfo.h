// VxModulatorProviderInfo: who asks for modulators to be triggered: the node whose parameters are
// modulated, where per-sample parameter transforms come from (null: none), and the narrowest
// scope a context triggered for it may have. Plain value.
#pragma once

#include "base/VxTypes.h"

class CVxParameterNodeBase;
class IVxModulatorXfrmProvider;

enum VxModulatorScope : VxUInt8 {
  VxModulatorScope_Voice = 0,
  VxModulatorScope_Note = 1,
  VxModulatorScope_GameObject = 2,
  VxModulatorScope_Global = 3
};

struct VxModulatorProviderInfo {
  VxModulatorProviderInfo(CVxParameterNodeBase* in_pNode, VxModulatorScope in_eMinScope)
      : pNode(in_pNode), pXfrmProvider(nullptr), eMinScope(in_eMinScope) {}
  CVxParameterNodeBase* pNode;              // borrowed
  IVxModulatorXfrmProvider* pXfrmProvider;  // borrowed; null: no transforms
  VxModulatorScope eMinScope;
};
