// CVxAudioThread: the "VX::EventManager" thread. It runs one audio pass at once and then one more
// for every wake-up (a counting event: wake-ups given during a pass are not lost) until it is
// stopped. Owned by the audio manager; started and stopped with the engine.
#pragma once

#include "base/VxPlatform.h"
#include "base/VxResult.h"

class CVxAudioThread {
 public:
  // The loop body: one pass. The audio manager's pass unless a host gives its own.
  typedef void (*PassFunc)(void* in_pCookie);

  // Creates the wake-up event (a failure is kept for Start).
  CVxAudioThread();
  ~CVxAudioThread();
  // VX_Fail when the event could not be created or the thread cannot be had. Without an own
  // thread (in_bOwnThread false) nothing is created and VX_Success returned. Allocates (stack).
  VXRESULT Start(const VxThreadProperties& in_props, bool in_bOwnThread = true);
  // Lets the current pass finish and joins the thread; the object can start again. The event
  // lives as long as the object: a platform callback may still signal it while the engine stops.
  // VX_Fail when the event could not be created. Blocks.
  VXRESULT Stop();
  // Signals the wake-up event when an own thread runs; otherwise does nothing. Never blocks.
  void WakeupEventsConsumer();
  // The running audio thread, VX_NULL_THREAD before it starts and after it stops.
  VxThread GetAudioThreadID() const { return __atomic_load_n(&s_threadID, __ATOMIC_ACQUIRE); }
  bool IsAudioThread() const;
  void SetPassFunc(PassFunc in_fn, void* in_pCookie) {
    m_pfnPass = in_fn;
    m_pPassCookie = in_pCookie;
  }

 private:
  static VX_THREAD_RETURN_TYPE EventMgrThreadFunc(VX_THREAD_ROUTINE_PARAMETER);
  static VxThread s_hThread;
  static VxThread s_threadID;
  VxEvent m_eventMgrThreadDrive;
  PassFunc m_pfnPass = nullptr;
  void* m_pPassCookie = nullptr;
  volatile VxInt32 m_iStop;
  bool m_bEventCreationFailed;
  bool m_bOwnThread = false;
};
