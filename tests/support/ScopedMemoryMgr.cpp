#include "support/ScopedMemoryMgr.h"

#include <gtest/gtest.h>

#include "memory/VxCrtMemHooks.h"
#include "support/FailingMemHooks.h"

namespace vxtest {

ScopedMemoryMgr::ScopedMemoryMgr(Hooks in_hooks) : m_result(VX_Fail), m_bOwns(false) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  if (in_hooks == Hooks_Failing) {
    FailingMemHooks::Reset();
    FailingMemHooks::Fill(settings);
  } else {
    VX::MemoryMgr::GetCrtHooks(settings);
  }
  Start(settings);
}

ScopedMemoryMgr::ScopedMemoryMgr(VxMemSettings& io_settings) : m_result(VX_Fail), m_bOwns(false) {
  Start(io_settings);
}

void ScopedMemoryMgr::Start(VxMemSettings& io_settings) {
  if (VX::MemoryMgr::IsInitialized()) {
    m_result = VX_Success;
    return;
  }
  m_result = VX::MemoryMgr::Init(&io_settings);
  m_bOwns = m_result == VX_Success;
  EXPECT_EQ(m_result, VX_Success) << "memory manager failed to initialise";
}

ScopedMemoryMgr::~ScopedMemoryMgr() {
  if (m_bOwns) VX::MemoryMgr::Term();
}

}  // namespace vxtest
