/*
 * Turns an environment setting into the sign that RcpScale and RSqrtScale apply, in worst-case
 * builds only.
 */
#include "base/VxEstimate.h"

#if defined(VX_ESTIMATE_WORST_CASE)
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VxEstimate {

namespace {
float ReadDirection() {
  const char* szDirection = std::getenv("VEXLO_ESTIMATE_DIRECTION");
  if (!szDirection || !*szDirection || std::strcmp(szDirection, "up") == 0) return 1.0f;
  if (std::strcmp(szDirection, "down") == 0) return -1.0f;
  std::fprintf(stderr, "VEXLO_ESTIMATE_DIRECTION is '%s': 'up' or 'down' expected\n", szDirection);
  std::abort();
}
}  // namespace

float WorstCaseDirection() {
  // Initialised once, on the first call, even with several threads; later environment changes have
  // no effect.
  static const float fDirection = ReadDirection();
  return fDirection;
}

}  // namespace VxEstimate
#endif
