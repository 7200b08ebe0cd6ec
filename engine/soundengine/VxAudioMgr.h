// CVxAudioMgr: owns the command queue and the audio thread, and runs the engine's frame. One pass
// (Perform) is a chain of jobs under the global lock: prologue, begin, one iteration per buffer to
// render (drain the queue, due pending actions, positions, lower-engine render), one more drain,
// end and epilogue. Created by the sound engine's Init and destroyed by its Term.
#pragma once

#include <atomic>

#include "base/VxKeyArray.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxAudioThread.h"
#include "soundengine/VxInitSettings.h"
#include "soundengine/VxLockLessMsgQueue.h"
#include "soundengine/VxQueueWriterSlots.h"
#include "soundengine/VxPendingAction.h"  // pending actions: forwarded below

namespace OfflineRendering {
extern bool g_bOfflineRenderingEnabled;
extern VxReal32 g_fFrameTimeInSeconds;
void Term();
}  // namespace OfflineRendering

class CVxAudioMgr {
 public:
  // Handlers of API-extension records (type 57), by key: execute, clean-up (may be null; called
  // for records dropped at termination) and monitor. Each gets the handler's payload and the
  // record size minus the header.
  typedef void (*MsgQueueHandlerFunc)(void* in_pData, VxUInt32 in_uSize);
  struct VxMsgQueueHandlers {
    MsgQueueHandlerFunc fcnExecute;
    MsgQueueHandlerFunc fcnCleanup;
    MsgQueueHandlerFunc fcnMonitor;
  };

  CVxAudioMgr();
  ~CVxAudioMgr();

  // Allocates the queue (settings' size); VX_Fail when it cannot. Not for the audio thread.
  VXRESULT Init(const VxInitSettings& in_settings, const VxPlatformInitSettings& in_platform);
  // Drops every record left without executing it (releasing what it holds) and frees the queue.
  void Term();
  // Starts the audio thread (or makes the caller the render thread) and closes a first batch.
  VXRESULT Start();
  // Wakes and joins the audio thread. Blocks.
  void Stop();
  // Drops every record left without executing it, each releasing what it holds (the engine's
  // termination calls it before the handlers' owners go). The queue stays.
  void DropQueuedMessages();

  // ---- Writers (any thread) ----
  // Reserves a record of the type; its size is rounded up to a multiple of 4. Lock-free unless
  // the queue is full: then posts code 63 and drains under the global lock on this thread (blocks
  // for the current frame). Null (out_peResult set) when the record can never fit
  // (VX_CommandTooLarge, code 64) or when a full queue cannot be drained because this thread is
  // itself inside a drain (VX_Fail, code 63).
  VxQueuedMsg* ReserveQueue(VxUInt16 in_eType, VxUInt32 in_uSize, VXRESULT* out_peResult = nullptr);
  // Publishes the record the calling thread reserved last. Lock-free.
  void FinishQueueWrite() { m_writers.Leave(); }
  // Spins until every writer that was between reservation and completion when called has
  // completed (writers that reserve afterwards are not waited for).
  void WaitOnMsgQueuewriters();
  // Where the complete records end: the write position, once every reservation it includes is
  // complete. Spins while such writers are inside theirs.
  const VxUInt8* WaitForCompleteRecordsEnd();
  // Closes a batch and wakes the audio thread, or runs a pass on the caller (no audio thread
  // and synchronous render allowed, or offline rendering). After a pass in offline rendering it
  // also hands the monitor's queued items to the sinks (calls them; takes the monitor's
  // registration lock). Always VX_Success.
  VXRESULT RenderAudio(bool in_bAllowSyncRender, bool in_bProcessMessagesOnly);
  void WakeupEventsConsumer() { m_audioThread.WakeupEventsConsumer(); }
  // True when frames run on the audio thread (false: on the game's RenderAudio).
  bool UsesAudioThread() const { return m_bUseAudioThread; }
  // The largest record a variable-size call may write: the queue size, capped at 65535.
  VxUInt32 GetMaximumMsgSize() const {
    const VxUInt32 u = m_MsgQueue.GetMaxQueueSize();
    return u < 65535u ? u : 65535u;
  }

  // ---- Reader (global lock held) ----
  // Drains the queue: per-buffer drain (draining false: closed batches only) or full-queue drain
  // (draining true: only when more than half is in use, until half of it is consumed). True when
  // records were processed. A drain entered while another drain runs returns false at once.
  // Does not allocate except what handlers allocate.
  bool ProcessMsgQueue(bool in_bDraining, bool& out_bDeviceChanged);

  // ---- The frame ----
  // One pass on the calling thread (takes the global lock; blocks while another holder has it).
  void Perform(bool in_bProcessMessagesOnly);
  void PerformOnline();
  void ProcessCommunication();

  // Written only by the audio thread; read by the game thread and the monitor as it moves on.
  VxUInt32 GetBufferTick() const { return __atomic_load_n(&m_uBufferTick, __ATOMIC_ACQUIRE); }
  VxUInt64 GetSampleTick() const;
  // Replay: the buffer tick starts again at in_uTick, and the monitor's time with it (a time-stamp
  // item). May wait for monitor-queue room like any monitor item.
  void ResetBufferTick(VxUInt32 in_uTick);
  // Milliseconds of audio in in_uTick buffers at the current output format (0 before it is known).
  static VxInt32 BufferTickToMs(VxUInt32 in_uTick);
  VxUInt32 GetMaxSizeQueueFilled();
  void StampTimeLastBuffer() { VXPLATFORM::PerformanceCounter(&m_timeLastBuffer); }
  VXRESULT SuspendWakeup(bool in_bSuspend, bool in_bRender, VxUInt32 in_uDelayMs);
  void InitSinkPlugin(const VxOutputSettings& in_settings);

  // External handlers. Registration is not thread-safe against a drain: registrants call it from
  // their Init under the global lock. Allocates.
  VXRESULT RegisterMsgQueueHandler(MsgQueueHandlerFunc in_fcnExecute, MsgQueueHandlerFunc in_fcnCleanup,
                                   MsgQueueHandlerFunc in_fcnMonitor, VxUInt32 in_uKey);
  VXRESULT RegisterMsgQueueHandler(MsgQueueHandlerFunc in_fcnExecute, VxUInt32 in_uKey) {
    return RegisterMsgQueueHandler(in_fcnExecute, nullptr, nullptr, in_uKey);
  }
  void UnregisterMsgQueueHandler(VxUInt32 in_uKey) { m_MsgQueueHandlers.Unset(in_uKey); }
  // The handlers registered for in_uKey, or null.
  VxMsgQueueHandlers* FindMsgQueueHandler(VxUInt32 in_uKey) { return m_MsgQueueHandlers.Exists(in_uKey); }

  // Pending actions (delayed actions of posted events) live in g_pPendingActionMgr, which Init
  // creates and Term destroys; these forward to it (nothing without it).
  void ClearPendingItems(VxPlayingID in_playingID) {
    if (g_pPendingActionMgr) g_pPendingActionMgr->ClearPendingItems(in_playingID);
  }
  void PausePendingItems(VxPlayingID in_playingID) {
    if (g_pPendingActionMgr) g_pPendingActionMgr->PausePendingItems(in_playingID);
  }
  void ResumePausedPendingItems(VxPlayingID in_playingID) {
    if (g_pPendingActionMgr) g_pPendingActionMgr->ResumePausedPendingItems(in_playingID);
  }
  // Every entry but the bus ducks (engine termination).
  void StopPendingActionAllExcept() {
    if (g_pPendingActionMgr) g_pPendingActionMgr->StopPendingActionAllExcept(nullptr, nullptr, 0);
  }
  // A MIDI note ended: its play-and-continue entries are stopped or broken (see
  // CVxPendingActionMgr::MidiNoteOffExecuted). VX_Success, also without pending lists.
  static VXRESULT MidiNoteOffExecuted(CVxAction* in_pAction, CVxParameterNodeBase* in_pNode,
                                      VxUInt32 in_eMidiActionType) {
    return g_pPendingActionMgr ? g_pPendingActionMgr->MidiNoteOffExecuted(in_pAction, in_pNode, in_eMidiActionType)
                               : VX_Success;
  }
  // Unloading (VxUnloadHandlers.cpp): the music engine's unload hook is told first, then every
  // playing instance that uses the bank slot or the media stops (Drop: goes at once). Audio
  // thread or global lock; no allocation beyond what the hooks do.
  static void StopAllUsingSlot(CVxUsageSlot* in_pSlot);
  static void StopAllUsingMedia(VxUInt8* in_pMedia);
  static void DropAllUsingMedia(VxUInt8* in_pMedia);
  bool ProcessPendingList() { return g_pPendingActionMgr && g_pPendingActionMgr->ProcessPendingList(); }

  // Counters for diagnostics: passes run, records executed by type.
  VxUInt32 GetPassCount() const { return m_uPassCount; }
  VxUInt32 GetFramesEnded() const { return m_uFramesEnded.load(std::memory_order_seq_cst); }
  VxInt32 GetBatchCount() const { return VXPLATFORM::VxAtomicLoad32(const_cast<volatile VxInt32*>(&m_iNumBatches)); }
  // Ticks spent in plug-in zones during the last rendered buffer (instrumentation timers).
  VxInt64 GetLastPluginTotal() const { return m_iLastPluginTotal; }
  bool IsRendering() const { return m_state.bRendering; }
  VxInt32 GetBuffersRenderedInPass() const { return m_state.iBuffersRendered; }
  VxLockLessMsgQueue& Queue() { return m_MsgQueue; }
  CVxAudioThread& AudioThread() { return m_audioThread; }

  // Times writers of a full queue slept until a running frame's drain or end, for diagnostics: a
  // wait counts one or two, where a writer that looked again every millisecond would count one a
  // millisecond (the short yields between frames are not counted).
  VxUInt32 FullQueueWaitSleeps() const { return m_uRoomWaitSleeps.load(std::memory_order_relaxed); }

 private:
  struct State {
    VxInt32 iNumBufferToFill;
    VxInt32 iBuffersRendered;
    bool bRendering;
  };

  VxQueuedMsg* ReserveForWrite(VxUInt32& io_uSize);
  void ExecuteMsg(VxQueuedMsg* in_pMsg, bool& io_bDeviceChanged);
  void RemoveAllPreallocAndReferences();
  void CleanupMsg(VxQueuedMsg* in_pMsg);

  VX::JobMgr::Job PerformPrologue();
  // Serves the authoring connection and adds the pass's time. Audio thread; no allocation.
  void PerformEpilogue();
  VX::JobMgr::Job BeginPerform(bool in_bProcessMessagesOnly);
  VX::JobMgr::Job PerformIteration();
  VX::JobMgr::Job RenderStep();
  VxUInt32 ComputeFramesToRender();
  void HandleLossOfHardwareResponse();
  void DoProcessCommunication();
  // One buffer more: the pending actions' clock, the pass time, the instrumentation timers and
  // the end-of-frame item, then the monitor's time and a time-stamp item. Audio thread; may wait
  // for monitor-queue room.
  void IncrementBufferTick();
  // Sets the monitor's thread time to the buffer tick's time and posts a time-stamp item.
  void StampMonitorTime();

  State m_state;
  VxLockLessMsgQueue m_MsgQueue;
  VxUInt32 m_uMaxQueueUsage;
  VxInt64 m_timePassStart;
  VxInt64 m_timeAccumulated;
  VxUInt32 m_uBufferTick;
  volatile VxInt32 m_iNumBatches;
  CVxAudioThread m_audioThread;
  VxInt64 m_timeLastBuffer;
  VxInt64 m_timePrologue;
  VxUInt32 m_uPassesWithoutBuffers;
  VxQueueWriterSlots m_writers;  // writers between reservation and completion
  VxReal32 m_fFractionalBuffers;
  bool m_bPositionsDirty;
  CVxKeyArray<VxUInt32, VxMsgQueueHandlers> m_MsgQueueHandlers;

  // Drains in progress on the lock-holding thread: a drain never starts inside another one.
  VxInt32 m_iDrainDepth;
  VxThread m_drainThread;
  // The thread rendering a frame (it holds the global lock and drains the queue's closed batches
  // at the frame's start) while m_bInFrame, and the frames ended so far.
  std::atomic<VxThreadID> m_frameThread{VxThreadID()};
  std::atomic<bool> m_bInFrame{false};
  std::atomic<VxUInt32> m_uFramesEnded{0};
  std::atomic<VxUInt32> m_uDrains{0};  // reads of the queue that took records
  // A writer that found the queue full while another thread renders waits for that frame's
  // drain to make room (true when it did); it does not queue on the global lock the frame holds
  // to the end, which the renderer takes again at once. False at once when the caller renders the
  // frames itself, after a while without a frame, and once two frames have ended reading nothing
  // (its records are in no closed batch): the caller then drains under the lock.
  bool WaitForFrameToMakeRoom(VxUInt32 in_uSize, VxQueuedMsg*& out_p);
  // A waiting writer sleeps on m_roomMade until the frame it saw running drains or ends: a writer
  // that woke every millisecond to look again took the renderer's processor from it thousands of
  // times a second, each time the renderer's own work, when the queue was full. Registered
  // sleepers are counted in m_iRoomWaiters; a drain or a frame's end that finds any releases the
  // semaphore once for each (WakeRoomWaiters). Blocks until then.
  void SleepUntilRoomMayBeMade(VxUInt32 in_uFramesSeen, VxUInt32 in_uDrainsSeen);
  // Audio thread after a drain and at a frame's end: one load when no writer sleeps; else takes
  // the sleepers' count and releases the semaphore as often (no lock, no allocation).
  void WakeRoomWaiters();
  VxSemaphore m_roomMade = nullptr;
  std::atomic<VxInt32> m_iRoomWaiters{0};
  std::atomic<VxUInt32> m_uRoomWaitSleeps{0};
  VxUInt32 m_uPassCount;
  VxUInt32 m_uMaxHardwareTimeoutMs;
  bool m_bUseAudioThread;
  VxThreadProperties m_audioThreadProps;
  VxUInt16 m_uNumRefills;
  VxInt64 m_iLastPluginTotal = 0;
};

extern CVxAudioMgr* g_pAudioMgr;
