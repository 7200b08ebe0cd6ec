#include "base/VxStackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/VxPlatform.h"

namespace {

// The demangler's output buffer: from the C library heap (the demangler may grow it with
// realloc), shared by all threads under its lock.
struct DemanglingMemoryBlock {
  DemanglingMemoryBlock() : m_pBuffer(static_cast<char*>(std::malloc(512))), m_uSize(m_pBuffer ? 512 : 0) {}
  ~DemanglingMemoryBlock() {
    CVxLock* pLock = &m_lock;
    pLock->Lock();
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_uSize = 0;
    m_bAlive = false;
    pLock->Unlock();
  }

  // Demangles in_pszName while the caller holds m_lock: the answer points into m_pBuffer or is
  // in_pszName itself, and stays valid only until the lock is released.
  const char* DemangleLocked(const char* in_pszName, bool& out_bDemangled) {
    out_bDemangled = false;
    if (!m_bAlive || !in_pszName) return in_pszName;
    int status = -1;
    size_t uSize = m_uSize;
    char* pResult = abi::__cxa_demangle(in_pszName, m_pBuffer, &uSize, &status);
    if (status != 0 || !pResult) return in_pszName;
    m_pBuffer = pResult;  // may have been reallocated
    m_uSize = uSize;
    out_bDemangled = true;
    return pResult;
  }

  char* m_pBuffer;
  size_t m_uSize;
  bool m_bAlive = true;
  CVxLock m_lock;
};

// Built on first use rather than at load time, so an assertion in another module's static
// initialisation still finds it ready.
DemanglingMemoryBlock& Demangler() {
  static DemanglingMemoryBlock s_block;
  return s_block;
}

}  // namespace

VxUInt32 VxStackTraceCapture(void** out_ppFrames) {
  if (!out_ppFrames) return 0;
  const int n = backtrace(out_ppFrames, static_cast<int>(VX_STACK_TRACE_MAX_FRAMES));
  return n > 0 ? static_cast<VxUInt32>(n) : 0;
}

bool VxStackTraceResolveBegin() { return true; }

bool VxStackTraceResolve(void* const* in_ppFrames, VxUInt32 in_uIndex, char* out_pszBuffer, size_t in_uBufferSize) {
  if (!out_pszBuffer || in_uBufferSize == 0) return false;
  out_pszBuffer[0] = 0;
  if (!in_ppFrames) return false;
  void* pAddress = in_ppFrames[in_uIndex];
  Dl_info info;
  if (pAddress && dladdr(pAddress, &info) != 0 && info.dli_fname && info.dli_sname) {
    DemanglingMemoryBlock& block = Demangler();
    VxAutoLock<CVxLock> lock(block.m_lock);
    bool bDemangled;
    const char* pszName = block.DemangleLocked(info.dli_sname, bDemangled);
    // Formatted under the lock: the demangled text lives in the shared buffer.
    std::snprintf(out_pszBuffer, in_uBufferSize, "%p %s\n", pAddress, pszName);
    return true;
  }
  if (pAddress) std::snprintf(out_pszBuffer, in_uBufferSize, "%p\n", pAddress);
  return false;
}

void VxStackTraceResolveEnd() {}

bool DemangleSymbolName(const char* in_pszName, char* out_pszBuffer, size_t in_uBufferSize) {
  if (!out_pszBuffer || in_uBufferSize == 0) return false;
  out_pszBuffer[0] = 0;
  if (!in_pszName) return false;
  DemanglingMemoryBlock& block = Demangler();
  VxAutoLock<CVxLock> lock(block.m_lock);
  bool bDemangled;
  VXPLATFORM::SafeStrCpy(out_pszBuffer, block.DemangleLocked(in_pszName, bDemangled), in_uBufferSize);
  return bDemangled;
}

bool VxIsDebuggerAttached() {
#if defined(__APPLE__)
  // Darwin has no /proc: the kernel's record of this process carries P_TRACED while a debugger
  // traces it. One system call, no allocation.
  int mib[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, static_cast<int>(getpid())};
  struct kinfo_proc info;
  std::memset(&info, 0, sizeof(info));
  size_t uSize = sizeof(info);
  if (sysctl(mib, 4, &info, &uSize, nullptr, 0) != 0) return false;
  return (info.kp_proc.p_flag & P_TRACED) != 0;
#else
  // The kernel names the tracing process in /proc/self/status ("TracerPid:\t0" when none).
  // Read with plain system calls: no allocation, safe in any thread.
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char szStatus[4096];
  size_t uLen = 0;
  for (;;) {
    const ssize_t n = read(fd, szStatus + uLen, sizeof(szStatus) - 1 - uLen);
    if (n <= 0) break;
    uLen += static_cast<size_t>(n);
    if (uLen == sizeof(szStatus) - 1) break;
  }
  close(fd);
  szStatus[uLen] = 0;
  const char* pszField = std::strstr(szStatus, "TracerPid:");
  if (!pszField) return false;
  return std::strtol(pszField + sizeof("TracerPid:") - 1, nullptr, 10) != 0;
#endif
}
