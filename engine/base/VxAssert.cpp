#include "base/VxAssert.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>

#include "base/VxStackTrace.h"

VxAssertHook g_pAssertHook = &VxAssertHookFunc;

void VxAssertHookFunc(const char* in_pszExpression, const char* in_pszFileName, VxInt32 in_lineNumber) {
  std::printf("%s:%i Assertion Failed! Expression:%s\n", in_pszFileName ? in_pszFileName : "?", in_lineNumber,
              in_pszExpression ? in_pszExpression : "");
  VxAssertPrintStack();

  // Stop in the debugger, at the failing thread; without one, carry on.
  if (VxIsDebuggerAttached()) pthread_kill(pthread_self(), SIGTRAP);
}

void VxAssertPrintStack() {
  void* frames[VX_STACK_TRACE_MAX_FRAMES];
  const VxUInt32 uFrames = VxStackTraceCapture(frames);
  if (VxStackTraceResolveBegin()) {
    char szLine[1024];
    for (VxUInt32 i = 0; i < uFrames; ++i) {
      VxStackTraceResolve(frames, i, szLine, sizeof(szLine));
      std::printf("[%d] %s", static_cast<int>(i), szLine);
    }
    VxStackTraceResolveEnd();
  }
  std::fflush(stdout);
}
