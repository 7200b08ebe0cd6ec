// Printing a call stack the memory debugging tools captured at an allocation: each frame resolved
// to its symbol and written on the debug output. Resolving takes the demangling lock and may
// allocate inside the C library: diagnostics only.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace MemCallStack {

// How each frame's line starts: nothing, a tab, or "[frame number] ".
enum LineStart { LineStart_None, LineStart_Tab, LineStart_Index };

// Prints frames in_uFirst up to (not including) in_uEnd of in_ppFrames, each resolved into a
// 1024-byte text (which ends with its line break); at most 64 frames are ever read.
void Print(void* const* in_ppFrames, VxUInt32 in_uFirst, VxUInt32 in_uEnd, LineStart in_eLineStart);

}  // namespace MemCallStack
}  // namespace VX
