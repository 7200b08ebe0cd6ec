// Stack capture and resolution, demangling, debugger detection and the default assert hook.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/VxAssert.h"
#include "base/VxStackTrace.h"

// Exported (test binaries link with -rdynamic) so that dladdr finds their names.
void VxStackTraceTestMarker() {}
__attribute__((noinline)) VxUInt32 VxStackTraceTestCapture(void** out_ppFrames) {
  const VxUInt32 n = VxStackTraceCapture(out_ppFrames);
  __asm__ __volatile__("" ::: "memory");  // keep this frame (no tail call)
  return n;
}

TEST(VxStackTrace, FrameWithoutSymbolPrintsOnlyItsAddress) {
  void* const frames[] = {reinterpret_cast<void*>(0x10), nullptr};
  char line[64];
  EXPECT_FALSE(VxStackTraceResolve(frames, 0, line, sizeof(line)));
  EXPECT_STREQ("0x10\n", line);
  EXPECT_FALSE(VxStackTraceResolve(frames, 1, line, sizeof(line)));
  EXPECT_STREQ("", line);
}

TEST(VxStackTrace, FrameWithSymbolPrintsAddressAndDemangledName) {
  void* const frames[] = {reinterpret_cast<void*>(&VxStackTraceTestMarker)};
  char line[256];
  ASSERT_TRUE(VxStackTraceResolve(frames, 0, line, sizeof(line)));
  char expected[256];
  std::snprintf(expected, sizeof(expected), "%p VxStackTraceTestMarker()\n", frames[0]);
  EXPECT_STREQ(expected, line);
  // A small buffer cuts the line and stays terminated.
  char small[8];
  EXPECT_TRUE(VxStackTraceResolve(frames, 0, small, sizeof(small)));
  EXPECT_EQ(7u, std::string(small).size());
}

TEST(VxStackTrace, CaptureSeesTheCallingFunctions) {
  void* frames[VX_STACK_TRACE_MAX_FRAMES + 8];
  const VxUInt32 n = VxStackTraceTestCapture(frames);
  ASSERT_GT(n, 2u);
  EXPECT_LE(n, VX_STACK_TRACE_MAX_FRAMES);
  ASSERT_TRUE(VxStackTraceResolveBegin());
  bool bSawCapture = false, bSawTestBody = false;
  for (VxUInt32 i = 0; i < n; ++i) {
    char line[1024];
    VxStackTraceResolve(frames, i, line, sizeof(line));
    const std::string s(line);
    bSawCapture |= s.find("VxStackTraceTestCapture(void**)") != std::string::npos;
    bSawTestBody |= s.find("CaptureSeesTheCallingFunctions_Test::TestBody()") != std::string::npos;
  }
  VxStackTraceResolveEnd();
  EXPECT_TRUE(bSawCapture);
  EXPECT_TRUE(bSawTestBody);
}

TEST(VxStackTrace, DemangleSymbolName) {
  char buf[128];
  EXPECT_TRUE(DemangleSymbolName("_ZN2VX13StringBuilder8TruncateEm", buf, sizeof(buf)));
  EXPECT_STREQ("VX::StringBuilder::Truncate(unsigned long)", buf);
  EXPECT_FALSE(DemangleSymbolName("main", buf, sizeof(buf)));
  EXPECT_STREQ("main", buf);
  EXPECT_FALSE(DemangleSymbolName("_Zbroken", buf, sizeof(buf)));
  EXPECT_STREQ("_Zbroken", buf);
  char small[6];
  EXPECT_TRUE(DemangleSymbolName("_ZN2VX13StringBuilder8TruncateEm", small, sizeof(small)));
  EXPECT_STREQ("VX::S", small);
  // A name longer than the demangler's initial buffer grows it.
  std::string mangled = "_Z";
  std::string longName(600, 'q');
  mangled += std::to_string(longName.size()) + longName + "v";
  std::vector<char> big(1024);
  EXPECT_TRUE(DemangleSymbolName(mangled.c_str(), big.data(), big.size()));
  EXPECT_EQ(longName + "()", std::string(big.data()));
}

TEST(VxStackTraceConcurrency, ThreadsDemangleAndResolveAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      bool bOk = true;
      void* const frames[] = {reinterpret_cast<void*>(&VxStackTraceTestMarker)};
      for (int i = 0; i < 200; ++i) {
        char buf[128];
        bOk = bOk && DemangleSymbolName("_ZN2VX13StringBuilder8TruncateEm", buf, sizeof(buf)) &&
              std::string(buf) == "VX::StringBuilder::Truncate(unsigned long)";
        bOk = bOk && VxStackTraceResolve(frames, 0, buf, sizeof(buf)) &&
              std::string(buf).find(" VxStackTraceTestMarker()\n") != std::string::npos;
      }
      ok[t] = bOk;
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(std::vector<int>(4, 1), ok);
}

TEST(VxAssertHook, DefaultHookPrintsFailureAndStackThenReturns) {
  ASSERT_FALSE(VxIsDebuggerAttached()) << "run without a debugger";
  ::testing::internal::CaptureStdout();
  VxAssertHookFunc("x == 1", "VxThing.cpp", 42);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Execution continues here.
  EXPECT_EQ(0u, out.find("VxThing.cpp:42 Assertion Failed! Expression:x == 1\n"));
  EXPECT_NE(std::string::npos, out.find("\n[0] "));
  EXPECT_NE(std::string::npos, out.find("\n[1] "));
  EXPECT_NE(std::string::npos, out.find("DefaultHookPrintsFailureAndStackThenReturns_Test::TestBody()"));
}

TEST(VxAssertHook, TracedProcessStopsWithTrapInTheHook) {
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);  // tracing not permitted here
    if (!VxIsDebuggerAttached()) _exit(2);
    VxAssertHookFunc("traced", "VxThing.cpp", 1);
    _exit(3);  // the hook returned although a tracer is attached
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "ptrace is not permitted";
  EXPECT_TRUE(WIFSTOPPED(status)) << "status " << status;
  if (WIFSTOPPED(status)) {
    EXPECT_EQ(SIGTRAP, WSTOPSIG(status));
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
}
