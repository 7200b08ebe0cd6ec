// An authoring tool connected while the object lives, as far as the engine asks: it stands as the
// communication central, serves every pass without doing anything and reports itself connected
// (or not, once a test says so). Test code.
#pragma once

#include "comm/VxCommCentral.h"

namespace vxtest {

class ConnectedTool : public VX::Comm::ICommunicationCentral {
 public:
  ConnectedTool() { g_pCommCentral = this; }
  ~ConnectedTool() override { g_pCommCentral = nullptr; }
  ConnectedTool(const ConnectedTool&) = delete;
  ConnectedTool& operator=(const ConnectedTool&) = delete;
  VXRESULT Process() override { return VX_Success; }
  void Reset() override {}
  bool IsConnected() const override { return bConnected; }
  bool bConnected = true;
};

}  // namespace vxtest
