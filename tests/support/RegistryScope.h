// A game-object registry installed as the engine's for a test's scope, over its own memory
// manager (no engine around it).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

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

// A listener set built for one call from a list of IDs, freed with the scope.
struct ListenerSetOf {
  ListenerSetOf(std::initializer_list<VxGameObjectID> in_ids) {
    for (VxGameObjectID id : in_ids) EXPECT_TRUE(set.Set(id));
  }
  ~ListenerSetOf() { set.Term(); }
  ListenerSetOf(const ListenerSetOf&) = delete;
  ListenerSetOf& operator=(const ListenerSetOf&) = delete;
  operator const VxListenerSet&() const { return set; }
  VxListenerSet set;
};

}  // namespace vxtest
