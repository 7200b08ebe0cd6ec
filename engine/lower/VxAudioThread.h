// CVxAudioThread: the "VX::EventManager" thread. It runs one audio pass each time it is woken
// (by RenderAudio or by the output device) until it is stopped. Owned by the audio manager.
#pragma once

#include "base/VxPlatform.h"
#include "base/VxResult.h"

class CVxAudioThread {
 public:
  CVxAudioThread();
  ~CVxAudioThread();
  // Creates the wake-up event and the thread; VX_Fail when either cannot be had (nothing left
  // behind). Allocates (thread stack).
  VXRESULT Start(const VxThreadProperties& in_props);
  // Wakes and joins the thread, then re-creates the event. Blocks.
  void Stop();
  // Signals the wake-up event when the thread runs. Does not block or allocate.
  void WakeupEventsConsumer();
  // The running thread's handle, 0 when none.
  VxThread GetAudioThreadID() const { return m_hThread; }
  bool IsAudioThread() const;

 private:
  static VX_THREAD_RETURN_TYPE EventMgrThreadFunc(VX_THREAD_ROUTINE_PARAMETER);
  VxThread m_hThread;
  VxEvent m_eventMgrThreadDrive;
  volatile VxInt32 m_iStop;
  volatile VxInt32 m_iRunning;
};
