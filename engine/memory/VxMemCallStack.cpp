/*
 * Resolves a range of captured frames one at a time into a shared stack buffer and prints each
 * before the next overwrites it.
 */
#include "memory/VxMemCallStack.h"

#include "base/VxPlatform.h"
#include "base/VxStackTrace.h"

namespace VX {
namespace MemCallStack {

void Print(void* const* in_ppFrames, VxUInt32 in_uFirst, VxUInt32 in_uEnd, LineStart in_eLineStart) {
  if (!in_ppFrames) return;
  if (in_uEnd > VX_STACK_TRACE_MAX_FRAMES) in_uEnd = VX_STACK_TRACE_MAX_FRAMES;
  // The empty range is tested first, so that each successful begin is matched by the end below;
  // first 2 and end 2 begin nothing.
  if (in_uFirst >= in_uEnd || !VxStackTraceResolveBegin()) return;
  char szFrame[1024];
  for (VxUInt32 i = in_uFirst; i < in_uEnd; ++i) {
    VxStackTraceResolve(in_ppFrames, i, szFrame, sizeof(szFrame));
    switch (in_eLineStart) {
      case LineStart_Tab:
        VXPLATFORM::OutputDebugMsgV("\t%s", szFrame);
        break;
      case LineStart_Index:
        VXPLATFORM::OutputDebugMsgV("[%d] %s", (int)i, szFrame);
        break;
      default:
        VXPLATFORM::OutputDebugMsg(szFrame);
        break;
    }
  }
  VxStackTraceResolveEnd();
}

}  // namespace MemCallStack
}  // namespace VX
