#include "output/VxPacingClock.h"

#include "memory/VxMemoryMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxPacingClock::~CVxPacingClock() {
  VX_ASSERT(!IsStarted() && "a clock is stopped by its owner");
  Stop();
}

VxReal64 CVxPacingClock::ElapsedMs(VxInt64 in_iNow, VxInt64 in_iStart) {
  // In double precision: a clock that runs for hours still counts fractions of a millisecond.
  return (VxReal64)(in_iNow - in_iStart) / (VxReal64)VXPLATFORM::g_fFreqRatio;
}

VXRESULT CVxPacingClock::Start(const char* in_pszName) {
  if (IsStarted()) return VX_Success;
  VxThreadProperties props = g_PDSettings.suspendedThreadProps;
  if (props.uStackSize == 0) VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(props);  // settings not applied
  __atomic_store_n(&m_bStop, false, __ATOMIC_RELEASE);
  if (!m_hRun) {
    const VXRESULT eRes = VXPLATFORM::VxCreateEvent(m_hRun);
    if (eRes != VX_Success) return eRes;
  }
  VXPLATFORM::VxCreateThread(ThreadFunc, this, props, &m_hThread, in_pszName);
  return IsStarted() ? VX_Success : VX_Fail;
}

void CVxPacingClock::Stop() {
  if (IsStarted()) {
    __atomic_store_n(&m_bStop, true, __ATOMIC_RELEASE);
    VXPLATFORM::VxSignalEvent(m_hRun);
    VXPLATFORM::VxWaitForSingleThread(&m_hThread);
    VXPLATFORM::VxCloseThread(&m_hThread);
    VXPLATFORM::VxClearThread(&m_hThread);
  }
  if (m_hRun) VXPLATFORM::VxDestroyEvent(m_hRun);
}

void CVxPacingClock::Signal() {
  if (m_hRun) VXPLATFORM::VxSignalEvent(m_hRun);
}

VX_THREAD_RETURN_TYPE CVxPacingClock::ThreadFunc(VX_THREAD_ROUTINE_PARAMETER) {
  static_cast<CVxPacingClock*>(lpParameter)->Run();
  VX_THREAD_RETURN;
}

void CVxPacingClock::Run() {
  VX::MemoryMgr::InitForThread();
  while (!__atomic_load_n(&m_bStop, __ATOMIC_ACQUIRE)) {
    VXPLATFORM::VxWaitForEvent(m_hRun);
    VxInt64 iScheduleStart;
    VXPLATFORM::PerformanceCounter(&iScheduleStart);
    VxUInt64 uTicks = 0;
    while (!__atomic_load_n(&m_bStop, __ATOMIC_ACQUIRE) && KeepTicking()) {
      Tick();
      ++uTicks;
      SleepToNextTick(iScheduleStart, uTicks);
    }
  }
  VX::MemoryMgr::TermForThread();
}

void CVxPacingClock::SleepToNextTick(VxInt64& io_iScheduleStart, VxUInt64& io_uTicks) {
  const VxReal64 fPeriod = PeriodMs() > 0.0 ? PeriodMs() : 10.0;
  VxInt64 iNow;
  VXPLATFORM::PerformanceCounter(&iNow);
  const VxReal64 fLeft = fPeriod * (VxReal64)io_uTicks - ElapsedMs(iNow, io_iScheduleStart);
  if (fLeft < -fPeriod) {
    // Late by more than a period (the thread was not scheduled): a new schedule from now.
    io_iScheduleStart = iNow;
    io_uTicks = 0;
    VXPLATFORM::VxSleep((VxUInt32)(fPeriod + 0.5));
    return;
  }
  // Whole milliseconds, rounded up: this tick may come up to a millisecond late, the next ones
  // still keep to the schedule.
  if (fLeft > 0.0) VXPLATFORM::VxSleep((VxUInt32)(fLeft + 0.999));
}
