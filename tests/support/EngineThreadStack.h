// Runs a call on a thread made with the engine's default thread properties: the stack that its
// audio, bank and I/O threads get, which every walk over a bank's content must fit in.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "base/VxPlatform.h"

namespace vxtest {

// Starts the thread, waits for it. The call's test failures count as the test's.
inline void OnEngineThreadStack(const std::function<void()>& in_fn) {
  VxThreadProperties props;
  VXPLATFORM::VxGetDefaultThreadProperties(props);
  ASSERT_EQ(0x20000u, props.uStackSize);  // 128 KiB: what the tests mean to fit in
  VxThread thread = VX_NULL_THREAD;
  VXPLATFORM::VxCreateThread(
      [](void* in_p) -> void* {
        (*static_cast<const std::function<void()>*>(in_p))();
        return nullptr;
      },
      const_cast<std::function<void()>*>(&in_fn), props, &thread, "EngineThreadStack");
  ASSERT_TRUE(VXPLATFORM::VxIsValidThread(&thread));
  VXPLATFORM::VxWaitForSingleThread(&thread);
  VXPLATFORM::VxCloseThread(&thread);
}

}  // namespace vxtest
