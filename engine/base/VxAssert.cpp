#include "base/VxAssert.h"

#include <cstdio>

VxAssertHook g_pAssertHook = &VxAssertHookFunc;

void VxAssertHookFunc(const char* in_pszExpression, const char* in_pszFileName, VxInt32 in_lineNumber) {
  std::printf("%s:%i Assertion Failed! Expression:%s\n", in_pszFileName, in_lineNumber, in_pszExpression);
}
