// CVxPacingClock: the clock of an output that no hardware paces. A thread of its own that, once
// signalled, ticks once per period for as long as its owner says so, then waits for the next
// signal. The output manager's silent mode ("VX Suspended") and the headless sink each own one;
// what a tick does (usually: wake the audio thread) is the owner's.
//
// The ticks follow a fixed schedule from the moment ticking starts, so the rate holds over time
// (the thread sleeps whole milliseconds, the schedule does not drift with them); a tick that comes
// late by more than a period starts a new schedule rather than a burst of ticks to catch up.
#pragma once

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

class CVxPacingClock {
 public:
  CVxPacingClock() = default;
  CVxPacingClock(const CVxPacingClock&) = delete;
  CVxPacingClock& operator=(const CVxPacingClock&) = delete;
  // Owners stop the clock in their own destructor (Stop): once a derived part is gone, its
  // thread must not tick any more. This one only frees the event of a clock never started.
  virtual ~CVxPacingClock();

  // Creates the event and the thread (with the output threads' properties of the platform
  // settings), which waits for Signal. VX_Success when they run already; VX_Fail when the thread
  // does not start. Allocates (the OS thread); any thread but the clock's.
  VXRESULT Start(const char* in_pszName);
  // Ends the thread and destroys the event. Blocks until the thread has ended: at most one
  // period when it sleeps between ticks. Never from a tick.
  void Stop();
  // Starts ticking (a signal given while it ticks is kept for the next wait). Any thread; does not
  // block nor allocate.
  void Signal();
  bool IsStarted() { return VXPLATFORM::VxIsValidThread(&m_hThread); }
  // Milliseconds between two performance-counter stamps, in double precision. No lock.
  static VxReal64 ElapsedMs(VxInt64 in_iNow, VxInt64 in_iStart);

 protected:
  // Checked before every tick: ticking goes on while it answers true (and no stop is asked).
  virtual bool KeepTicking() = 0;
  // The period in milliseconds, read before every sleep (above 0).
  virtual VxReal64 PeriodMs() = 0;
  // One tick, on the clock's thread.
  virtual void Tick() = 0;

 private:
  static VX_THREAD_RETURN_TYPE ThreadFunc(VX_THREAD_ROUTINE_PARAMETER);
  void Run();
  // Sleeps to the schedule's next tick; restarts the schedule when more than a period late.
  void SleepToNextTick(VxInt64& io_iScheduleStart, VxUInt64& io_uTicks);

  VxThread m_hThread = VX_NULL_THREAD;
  VxEvent m_hRun = nullptr;
  bool m_bStop = false;  // atomic accesses
};
