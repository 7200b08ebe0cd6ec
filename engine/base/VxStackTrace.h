// Stack traces of the calling thread with symbol names, for the default assert hook and the
// memory debugging tools, and the debugger check the hook uses. Capturing and resolving may
// allocate inside the C library: never call them on the audio thread outside of diagnostics.
#pragma once

#include <cstddef>

#include "base/VxTypes.h"

constexpr VxUInt32 VX_STACK_TRACE_MAX_FRAMES = 64;

// Fills up to VX_STACK_TRACE_MAX_FRAMES return addresses of the calling thread; returns how many.
VxUInt32 VxStackTraceCapture(void** out_ppFrames);
// True: nothing to prepare on this platform.
bool VxStackTraceResolveBegin();
// Writes one line for in_ppFrames[in_uIndex]: "0x%p <demangled symbol>\n" and true when a symbol
// was found, otherwise "%p\n" (or an empty string for a null address) and false. Takes the
// demangling lock.
bool VxStackTraceResolve(void* const* in_ppFrames, VxUInt32 in_uIndex, char* out_pszBuffer, size_t in_uBufferSize);
// Nothing on this platform.
void VxStackTraceResolveEnd();
// Writes the demangled form of a symbol name into the buffer (truncated, always terminated), or
// the name itself when it does not demangle; true when it was demangled. The demangler's shared
// buffer is used under its lock and never handed out.
bool DemangleSymbolName(const char* in_pszName, char* out_pszBuffer, size_t in_uBufferSize);

// True when a debugger (any tracer) is attached to this process.
bool VxIsDebuggerAttached();
