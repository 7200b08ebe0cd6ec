// A game-object registry installed as the engine's for a test's scope, over its own memory
// manager (no engine around it).
#pragma once

#include <gtest/gtest.h>

#include "gameobjects/VxRegistryMgr.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {

struct RegistryScope {
  ScopedMemoryMgr mem;
  CVxRegistryMgr reg;
  CVxRegistryMgr* pPrev;
  RegistryScope() : pPrev(g_pRegistryMgr) {
    g_pRegistryMgr = &reg;
    EXPECT_EQ(VX_Success, reg.Init());
  }
  ~RegistryScope() {
    reg.Term();
    g_pRegistryMgr = pPrev;
  }
};

}  // namespace vxtest
