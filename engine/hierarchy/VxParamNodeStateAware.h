// CVxParamNodeStateAware: the state storage of a hierarchy node, created on demand (a node
// without states carries one null pointer). What a state change reaches is the node's business
// (CVxParameterNodeBase).
#pragma once

#include "gamesync/VxStateAwareStorage.h"

class CVxParamNodeStateAware : public CVxStateAwareStorage {
 public:
  CVxParamNodeStateAware() {}
  ~CVxParamNodeStateAware() override { TermStateData(); }
};
