// Invariant checks: a failed check calls g_pAssertHook with the expression text, file and line,
// and execution then continues, so every checked path also needs the guard that keeps it safe.
#pragma once

#include "base/VxTypes.h"

typedef void (*VxAssertHook)(const char* in_pszExpression, const char* in_pszFileName, VxInt32 in_lineNumber);

// The hook every invariant check calls; initially VxAssertHookFunc. May be replaced by the
// integration (the sound-engine init settings carry one). Called from any thread.
extern VxAssertHook g_pAssertHook;

// The default hook: prints the failure and the calling thread's stack to standard output and
// stops in the debugger when one is attached; otherwise returns.
void VxAssertHookFunc(const char* in_pszExpression, const char* in_pszFileName, VxInt32 in_lineNumber);

// Prints the calling thread's stack, one resolved frame a line, to standard output. Allocates
// inside the C library: diagnostics only.
void VxAssertPrintStack();

#if defined(VX_ENABLE_ASSERTS)
#define VX_ASSERT(cond)                                          \
  do {                                                           \
    if (!(cond)) {                                               \
      VxAssertHook vxAssertHook_ = g_pAssertHook;                \
      if (vxAssertHook_) vxAssertHook_(#cond, __FILE__, __LINE__); \
    }                                                            \
  } while (false)
// Reports a message text as the failed expression.
#define VX_ASSERT_MSG(text)                                      \
  do {                                                           \
    VxAssertHook vxAssertHook_ = g_pAssertHook;                  \
    if (vxAssertHook_) vxAssertHook_(text, __FILE__, __LINE__);  \
  } while (false)
// Checks an expression that must be evaluated in every build (an OS call whose result is
// checked); reports it like VX_ASSERT when assertions are on.
#define VX_VERIFY(cond) VX_ASSERT(cond)
#else
// The expression is not evaluated, but its variables still count as used.
#define VX_ASSERT(cond) ((void)sizeof(!(cond)))
#define VX_ASSERT_MSG(text) ((void)0)
#define VX_VERIFY(cond) ((void)(cond))
#endif
