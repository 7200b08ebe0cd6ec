// The memory debug tool: the memory manager's debug hooks for the memory debug levels that look
// for leaks. It keeps a record of every live tracked block (address, size, memory ID, source file
// and line, the call stack that made it), can trace every call on the debug output, reports what
// is still alive when the manager terminates and writes the live table to a file on request.
#pragma once

#include <cstddef>

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

// Switches, read on every call.
extern volatile VxUInt32 g_VxmemDebugToolCaptureStackTraces;          // 1: record each call's stack
extern volatile VxUInt32 g_VxMemDebugToolTraceAllocations;            // 1: a trace line per call
extern volatile VxUInt32 g_VxMemDebugToolTraceAllocationFrees;        // 1: frees too (with the above)
extern volatile size_t g_VxMemDebugToolTraceAllocationsMinSize;       // smallest size traced
extern volatile size_t g_VxMemDebugToolTraceAllocationsMaxSize;       // largest size traced
extern volatile VxUInt32 g_VxMemDebugToolTraceCallstacks;             // 1: the stack after each line
extern volatile VxUInt32 g_VxMemDebugToolTraceCallstacksMaxFrames;    // frames printed below this number
extern volatile VxUInt32 g_VxMemDebugToolTraceCallstacksFramesToSkip; // first frame number printed

// Longest row of the dump, its line break included; a longer file name is cut to fit.
constexpr size_t VX_MEM_DEBUG_TOOL_DUMP_ROW_SIZE = 1024;

// Creates the table (1024 entries, in memory that is neither tracked nor charged).
VXRESULT VxMemDebugToolInit();
// Prints a line per block still alive, each followed by its captured frames, then frees the table.
void VxMemDebugToolTerm();

// The five debug hooks. Each takes the tool's lock (twice for reallocations), captures the
// calling thread's stack when asked and may grow the table through the memory manager: debugging
// configurations only. A memory ID with VxMemType_NoTrack is ignored at once.
void VxMemDebugToolMalloc(VxMemID in_poolId, size_t in_uSize, void* in_pAddress, const char* in_pszFile,
                          VxUInt32 in_uLine);
void VxMemDebugToolMalign(VxMemID in_poolId, size_t in_uSize, VxUInt32 in_uAlignment, void* in_pAddress,
                          const char* in_pszFile, VxUInt32 in_uLine);
void VxMemDebugToolRealloc(VxMemID in_poolId, void* in_pOldAddress, size_t in_uSize, void* in_pNewAddress,
                           const char* in_pszFile, VxUInt32 in_uLine);
void VxMemDebugToolReallocAligned(VxMemID in_poolId, void* in_pOldAddress, size_t in_uSize, VxUInt32 in_uAlignment,
                                  void* in_pNewAddress, const char* in_pszFile, VxUInt32 in_uLine);
void VxMemDebugToolFree(VxMemID in_poolId, void* in_pAddress);

// Writes the hooks into the settings' five debug-hook fields.
void VxMemDebugToolFillHooks(VxMemSettings& io_settings);

// Sum of the sizes of the live blocks recorded with exactly this memory ID.
size_t VxMemDebugToolTrackedSize(VxMemID in_poolId);
// Writes the live table to the file through the stream manager (synchronous; nothing without a
// stream manager): a header line, a row per block, a terminating zero byte.
void VxMemDebugToolDumpToFile(const VxOSChar* in_pszPath);
