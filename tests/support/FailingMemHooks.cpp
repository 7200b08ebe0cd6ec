#include "support/FailingMemHooks.h"

#include <atomic>

#include "memory/VxCrtMemHooks.h"

namespace vxtest {
namespace {

std::atomic<std::uint32_t> g_allocCalls{0};
std::atomic<std::uint32_t> g_mallocCalls{0};
std::atomic<std::uint32_t> g_malignCalls{0};
std::atomic<std::uint32_t> g_reallocCalls{0};
std::atomic<std::uint32_t> g_freeCalls{0};
std::atomic<std::uint32_t> g_nullFreeCalls{0};
std::atomic<std::uint32_t> g_failedCalls{0};
std::atomic<std::uint32_t> g_failAt{0};       // 0 = never
std::atomic<bool> g_failOnwards{false};

// Counts one allocation call; true when it must fail.
bool NextCallFails() {
  const std::uint32_t n = ++g_allocCalls;
  const std::uint32_t at = g_failAt.load();
  const bool bFail = at != 0 && (n == at || (g_failOnwards.load() && n > at));
  if (bFail) ++g_failedCalls;
  return bFail;
}

void* FailingMalloc(VxMemID in_memId, size_t in_uSize) {
  ++g_mallocCalls;
  return NextCallFails() ? nullptr : VX::MemoryMgr::VxCrtMalloc(in_memId, in_uSize);
}
void* FailingMalign(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment) {
  ++g_malignCalls;
  return NextCallFails() ? nullptr : VX::MemoryMgr::VxCrtMalign(in_memId, in_uSize, in_uAlignment);
}
void* FailingRealloc(VxMemID in_memId, void* in_p, size_t in_uSize) {
  ++g_reallocCalls;
  return NextCallFails() ? nullptr : VX::MemoryMgr::VxCrtRealloc(in_memId, in_p, in_uSize);
}
void* FailingReallocAligned(VxMemID in_memId, void* in_p, size_t in_uSize, VxUInt32 in_uAlignment) {
  ++g_reallocCalls;
  return NextCallFails() ? nullptr : VX::MemoryMgr::VxCrtReallocAligned(in_memId, in_p, in_uSize, in_uAlignment);
}
void CountingFree(VxMemID in_memId, void* in_p) {
  ++g_freeCalls;
  if (!in_p) ++g_nullFreeCalls;
  VX::MemoryMgr::VxCrtFree(in_memId, in_p);
}

}  // namespace

void FailingMemHooks::Fill(VxMemSettings& io_settings) {
  VX::MemoryMgr::GetCrtHooks(io_settings);
  io_settings.pfMalloc = &FailingMalloc;
  io_settings.pfMalign = &FailingMalign;
  io_settings.pfRealloc = &FailingRealloc;
  io_settings.pfReallocAligned = &FailingReallocAligned;
  io_settings.pfFree = &CountingFree;
}

void FailingMemHooks::Reset() {
  g_failAt = 0;
  g_failOnwards = false;
  g_allocCalls = 0;
  g_mallocCalls = 0;
  g_malignCalls = 0;
  g_reallocCalls = 0;
  g_freeCalls = 0;
  g_nullFreeCalls = 0;
  g_failedCalls = 0;
}

void FailingMemHooks::FailOnCall(std::uint32_t in_uCall) {
  g_failOnwards = false;
  g_failAt = in_uCall ? g_allocCalls.load() + in_uCall : 0;
}

void FailingMemHooks::FailFromCall(std::uint32_t in_uCall) {
  g_failOnwards = true;
  g_failAt = in_uCall ? g_allocCalls.load() + in_uCall : 0;
}

void FailingMemHooks::Disarm() {
  g_failAt = 0;
  g_failOnwards = false;
}

std::uint32_t FailingMemHooks::AllocCalls() { return g_allocCalls; }
std::uint32_t FailingMemHooks::MallocCalls() { return g_mallocCalls; }
std::uint32_t FailingMemHooks::MalignCalls() { return g_malignCalls; }
std::uint32_t FailingMemHooks::ReallocCalls() { return g_reallocCalls; }
std::uint32_t FailingMemHooks::FreeCalls() { return g_freeCalls; }
std::uint32_t FailingMemHooks::NullFreeCalls() { return g_nullFreeCalls; }
std::uint32_t FailingMemHooks::FailedCalls() { return g_failedCalls; }

}  // namespace vxtest
