#include "soundengine/VxAudioMgr.h"

#include "hierarchy/VxActivityChunk.h"

#include "bank/VxUsageSlot.h"
#include "events/VxActionStop.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxPathManager.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/VxActivityChunk.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "memory/VxTempAlloc.h"
#include "modulators/VxModulatorMgr.h"
#include "music/VxMidiDeviceMgr.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxCommandDispatch.h"
#include "voice/VxStreamCachePinning.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxPerf.h"
#include "monitor/VxResourceMonitor.h"
#include "bank/VxBankMgr.h"
#include "comm/VxCommCentral.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxEventExecution.h"  // Event records
#include "bus/VxCustomPluginDataStore.h"
#include "bus/VxEffectsMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "soundengine/VxGlobalCallbacks.h"  // frame locations
#include "soundengine/VxExternalSourceArray.h"
#include "soundengine/VxSoundEngineReport.h"
#include "base/VxRandom.h"

using VX::Monitor::ErrorCode_CommandTooLarge;
using VX::Monitor::ErrorCode_UnknownGameObject;
using VX::Monitor::ErrorLevel_Error;
using VX::Monitor::MsgContext;
namespace Report = VX::SoundEngine::Report;

CVxAudioMgr* g_pAudioMgr = nullptr;

namespace OfflineRendering {
bool g_bOfflineRenderingEnabled = false;
VxReal32 g_fFrameTimeInSeconds = 0.0f;
void Term() {
  g_bOfflineRenderingEnabled = false;
  g_fFrameTimeInSeconds = 0.0f;
}
}  // namespace OfflineRendering

CVxAudioMgr::CVxAudioMgr()
    : m_state{0, 0, false}, m_uMaxQueueUsage(0), m_timePassStart(0), m_timeAccumulated(0), m_uBufferTick(0),
      m_iNumBatches(0), m_timeLastBuffer(0), m_timePrologue(0), m_uPassesWithoutBuffers(0),
      m_fFractionalBuffers(0.0f), m_bPositionsDirty(false), m_iDrainDepth(0), m_drainThread(VX_NULL_THREAD),
      m_uPassCount(0), m_uMaxHardwareTimeoutMs(1000), m_bUseAudioThread(true), m_audioThreadProps(), m_uNumRefills(4) {}

CVxAudioMgr::~CVxAudioMgr() {
  VX_ASSERT(m_MsgQueueHandlers.IsEmpty());
  m_MsgQueueHandlers.Term();
}

VXRESULT CVxAudioMgr::Init(const VxInitSettings& in_settings, const VxPlatformInitSettings& in_platform) {
  m_uMaxHardwareTimeoutMs = in_settings.uMaxHardwareTimeoutMs;
  m_bUseAudioThread = in_settings.bUseAudioThread;
  m_audioThreadProps = in_platform.audioThreadProps;
  m_uNumRefills = in_platform.uRefillBufferCount;
  VXRESULT eRes = m_MsgQueue.Init(VxMemID_SoundEngine, in_settings.uCommandQueueSize);
  if (eRes == VX_Success) eRes = m_writers.Init(VxMemID_SoundEngine);
  if (eRes == VX_Success && !m_roomMade) eRes = VXPLATFORM::VxCreateSemaphore(&m_roomMade, 0);
  StampTimeLastBuffer();
  // Pending actions: the lists of delayed actions, counted in this manager's buffer ticks.
  CVxEventExecution::s_uContinuousPlaybackLookAhead = in_settings.uContinuousPlaybackLookAhead;
  if (eRes == VX_Success && !g_pPendingActionMgr) {
    g_pPendingActionMgr = VxNew(VxMemID_SoundEngine, CVxPendingActionMgr());
    if (!g_pPendingActionMgr || g_pPendingActionMgr->Init() != VX_Success) eRes = VX_InsufficientMemory;
    if (g_pPendingActionMgr) g_pPendingActionMgr->SetBufferTick(m_uBufferTick);
  }
  // Plays take and give back activity chunks: keep an empty block rather than free it each time.
  if (eRes == VX_Success) VxActivityChunk::KeepSpareBlock(true);
  return eRes;
}

void CVxAudioMgr::DropQueuedMessages() {
  if (m_MsgQueue.Begin()) RemoveAllPreallocAndReferences();
}

void CVxAudioMgr::Term() {
  DropQueuedMessages();
  m_MsgQueue.Term(VxMemID_SoundEngine);
  m_writers.Term(VxMemID_SoundEngine);
  if (m_roomMade) VXPLATFORM::VxDestroySemaphore(m_roomMade);
  m_iRoomWaiters.store(0, std::memory_order_relaxed);
  VxStreamCachePinning::Term();  // the pinned sets of this engine's events
  VxCustomPluginDataStore::TermPluginCustomGameData();
  // Pending actions: every entry left is aborted (paused ones first) and the lists freed.
  if (g_pPendingActionMgr) {
    g_pPendingActionMgr->Term();
    VxDelete(VxMemID_SoundEngine, g_pPendingActionMgr);
    g_pPendingActionMgr = nullptr;
  }
  VxActivityChunk::KeepSpareBlock(false);
}

VXRESULT CVxAudioMgr::Start() {
  // The engine starts silent only when Init left it no main output: a main device that opened
  // there already paces it, and dropping its sink would stop the hardware output only for the
  // audio thread to start it a second time, the placeholder in between.
  if (!CVxOutputMgr::MainDeviceRunning()) CVxOutputMgr::StartSilentMode(true, false);
  VXRESULT eRes = VX_Success;
  {
    CVxFunctionCritical lock;
    if (m_bUseAudioThread) {
      VX_ASSERT(m_audioThread.GetAudioThreadID() == 0);
      eRes = m_audioThread.Start(m_audioThreadProps);
    } else {
      CVxLEngine::OnThreadStart();
    }
  }
  RenderAudio(false, false);
  return eRes;
}

void CVxAudioMgr::Stop() {
  if (m_bUseAudioThread)
    m_audioThread.Stop();
  else
    CVxLEngine::OnThreadEnd();
}

// ---- Writers ----

VxQueuedMsg* CVxAudioMgr::ReserveForWrite(VxUInt32& io_uSize) {
  m_writers.Enter();
  VxQueuedMsg* p = m_MsgQueue.ReserveForWrite(io_uSize);
  if (!p) m_writers.Leave();
  return p;
}

VxQueuedMsg* CVxAudioMgr::ReserveQueue(VxUInt16 in_eType, VxUInt32 in_uSize, VXRESULT* out_peResult) {
  if (out_peResult) *out_peResult = VX_Success;
  VxUInt32 uSize = in_uSize;
  VxQueuedMsg* p = (uSize <= 0xFFFFu) ? ReserveForWrite(uSize) : nullptr;
  // A large record finds room only when the pointers happen to leave it a contiguous span; the
  // retries below are bounded so that such a writer fails instead of waiting for ever.
  const VxUInt32 kMaxLargeRecordPasses = 64;
  VxUInt32 uPasses = 0;
  bool bCounted = false;
  while (!p) {
    uSize = (uSize + 3) & ~3u;
    // A reservation needs strictly more than its size plus 4 free bytes: at or above this the
    // record can never be written, nor can it be described by the 16-bit size field.
    if (uSize + 4 >= m_MsgQueue.GetMaxQueueSize() || uSize > 0xFFFFu) {
      Report::Post(ErrorCode_CommandTooLarge, ErrorLevel_Error);
      if (out_peResult) *out_peResult = VX_CommandTooLarge;
      return nullptr;
    }
    // Told once a frame with the count of posts it blocked (a flood of posting threads would
    // otherwise post one message per blocked post).
    if (!bCounted) {
      CVxURenderer::CountPostBlockedOnFullQueue();
      bCounted = true;
    }
    if (WaitForFrameToMakeRoom(uSize, p)) break;
    {
      CVxFunctionCritical lock;
      if (m_iDrainDepth > 0) {
        // This thread is inside a drain (a callback run by a record): draining here would run
        // the record in progress again and overtake it. Nothing can free room before that
        // record is done, so the write is refused.
        if (out_peResult) *out_peResult = VX_Fail;
        return nullptr;
      }
      p = ReserveForWrite(uSize);
      if (!p) {
        bool bDeviceChanged = false;
        ProcessMsgQueue(true, bDeviceChanged);  // waits for the records other writers are filling
        p = ReserveForWrite(uSize);
        if (!p && m_MsgQueue.IsEmpty()) {
          m_MsgQueue.RewindIfEmpty();
          p = ReserveForWrite(uSize);
        }
      }
    }
    if (!p && uSize * 2 + 8 >= m_MsgQueue.GetMaxQueueSize()) {
      if (++uPasses >= kMaxLargeRecordPasses) {
        Report::Post(ErrorCode_CommandTooLarge, ErrorLevel_Error);
        if (out_peResult) *out_peResult = VX_CommandTooLarge;
        return nullptr;
      }
      VXPLATFORM::VxSleep(1);  // let the audio thread consume closed batches
    }
  }
  p->size = (VxUInt16)uSize;
  p->type = in_eType;
  return p;
}

bool CVxAudioMgr::WaitForFrameToMakeRoom(VxUInt32 in_uSize, VxQueuedMsg*& out_p) {
  const VxThreadID self = VXPLATFORM::CurrentThread();
  const VxUInt32 uFramesAtStart = m_uFramesEnded.load(std::memory_order_acquire);
  const VxUInt32 uDrainsAtStart = m_uDrains.load(std::memory_order_acquire);
  // This thread renders the frames (a callback inside one, or a game that renders itself): the
  // caller drains under the lock as before.
  if (pthread_equal(m_frameThread.load(std::memory_order_relaxed), self)) return false;
  VxUInt32 uIdlePasses = 0;
  for (VxUInt32 uPass = 0;; ++uPass) {
    // Read before the try: a drain after it is one this attempt may have missed.
    const VxUInt32 uFramesNow = m_uFramesEnded.load(std::memory_order_seq_cst);
    const VxUInt32 uDrainsNow = m_uDrains.load(std::memory_order_seq_cst);
    out_p = ReserveForWrite(in_uSize);
    if (out_p) return true;
    // Between two frames of a renderer that runs them back to back the wait goes on (a writer
    // queued on the lock would lose it to the renderer frame after frame); with no frame for a
    // while, or two frames that freed nothing (the records are in no closed batch), the caller
    // drains under the lock.
    uIdlePasses = m_bInFrame.load(std::memory_order_acquire) ? 0 : uIdlePasses + 1;
    if (uIdlePasses > 64) return false;
    if (m_uFramesEnded.load(std::memory_order_acquire) - uFramesAtStart >= 2 &&
        m_uDrains.load(std::memory_order_acquire) == uDrainsAtStart)
      return false;
    if (uPass < 16) {
      VXPLATFORM::VxSpinHint();
    } else if (uIdlePasses || !m_roomMade) {
      VXPLATFORM::VxSleep(0);
    } else {
      m_uRoomWaitSleeps.fetch_add(1, std::memory_order_relaxed);
      SleepUntilRoomMayBeMade(uFramesNow, uDrainsNow);
    }
  }
}

void CVxAudioMgr::SleepUntilRoomMayBeMade(VxUInt32 in_uFramesSeen, VxUInt32 in_uDrainsSeen) {
  // The count goes up before the frame's state is read again, and the renderer counts its drain
  // or frame before it reads the count (all sequentially consistent): either this thread sees the
  // drain or frame that freed room and does not sleep, or that drain sees this sleeper and wakes it.
  m_iRoomWaiters.fetch_add(1, std::memory_order_seq_cst);
  const bool bStale = !m_bInFrame.load(std::memory_order_seq_cst) ||
                      m_uFramesEnded.load(std::memory_order_seq_cst) != in_uFramesSeen ||
                      m_uDrains.load(std::memory_order_seq_cst) != in_uDrainsSeen;
  if (bStale) {
    // Take the registration back; when the renderer took it already, its release is on its way
    // and is waited for, so that no release is left over for a later sleeper.
    VxInt32 iWaiters = m_iRoomWaiters.load(std::memory_order_relaxed);
    while (iWaiters > 0 &&
           !m_iRoomWaiters.compare_exchange_weak(iWaiters, iWaiters - 1, std::memory_order_seq_cst)) {
    }
    if (iWaiters > 0) return;
  }
  VXPLATFORM::VxWaitForSemaphore(m_roomMade);
}

void CVxAudioMgr::WakeRoomWaiters() {
  if (m_iRoomWaiters.load(std::memory_order_seq_cst) == 0) return;
  const VxInt32 iWaiters = m_iRoomWaiters.exchange(0, std::memory_order_seq_cst);
  if (iWaiters > 0) VXPLATFORM::VxReleaseSemaphore(m_roomMade, (VxUInt32)iWaiters);
}

void CVxAudioMgr::WaitOnMsgQueuewriters() {
  // Every record whose writer has left is visible afterwards (the slots are left with release
  // stores and read with acquire loads, then a full barrier).
  m_writers.WaitForWritersInside();
}

const VxUInt8* CVxAudioMgr::WaitForCompleteRecordsEnd() {
  // A writer claims its slot before it moves the write position and leaves it after its record is
  // written; the position is read with an acquire load, so every writer whose reservation it
  // includes is seen inside its slot, or already gone.
  const VxUInt8* pEnd = m_MsgQueue.WritePosition();
  WaitOnMsgQueuewriters();
  return pEnd;
}

VXRESULT CVxAudioMgr::RenderAudio(bool in_bAllowSyncRender, bool in_bProcessMessagesOnly) {
  const bool bEmpty = m_MsgQueue.IsEmpty();
  if (!bEmpty) {
    VxQueuedMsg* p = ReserveQueue(QueuedMsgType_EndOfList, VxQueuedMsg::Sizeof_EndOfList());
    if (p) {
      FinishQueueWrite();
      WaitOnMsgQueuewriters();
      VXPLATFORM::VxAtomicInc32(&m_iNumBatches);
    }
  }
  if (__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE) || (!m_bUseAudioThread && in_bAllowSyncRender)) {
    Perform(in_bProcessMessagesOnly);
    // Offline rendering: the monitor has no thread to count on, and the pass just ran on this
    // thread; its items are handed to the sinks here, after the pass (which may have switched
    // offline rendering on).
    if (__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE)) {
      if (VxMonitor* pMonitor = VxMonitor::Get()) pMonitor->DispatchNotification();
    }
  } else if (!bEmpty) {
    WakeupEventsConsumer();
  }
  return VX_Success;
}

VxUInt64 CVxAudioMgr::GetSampleTick() const {
  return (VxUInt64)m_uBufferTick * (VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
}

VxUInt32 CVxAudioMgr::GetMaxSizeQueueFilled() {
  const VxUInt32 u = m_uMaxQueueUsage;
  m_uMaxQueueUsage = 0;
  return u;
}

VXRESULT CVxAudioMgr::SuspendWakeup(bool in_bSuspend, bool in_bRender, VxUInt32 in_uDelayMs) {
  VxQueuedMsg* p = ReserveQueue(QueuedMsgType_Suspend, VxQueuedMsg::Sizeof_Suspend());
  if (p) {
    VxQueuedMsg_Suspend* pl = p->Payload<VxQueuedMsg_Suspend>();
    pl->uDelay = in_uDelayMs;
    pl->bSuspend = in_bSuspend;
    pl->bRender = in_bRender;
    FinishQueueWrite();
  }
  return RenderAudio(false, false);
}

void CVxAudioMgr::InitSinkPlugin(const VxOutputSettings& in_settings) {
  VxQueuedMsg* p = ReserveQueue(QueuedMsgType_InitSinkPlugin, VxQueuedMsg::Sizeof_InitSinkPlugin());
  if (!p) return;
  static_assert(sizeof(VxOutputSettings) <= 16, "output settings fit the record");
  VxQueuedMsg_InitSinkPlugin* pl = p->Payload<VxQueuedMsg_InitSinkPlugin>();
  memset(pl->settings, 0, sizeof(pl->settings));
  memcpy(pl->settings, &in_settings, sizeof(VxOutputSettings));
  FinishQueueWrite();
}

VXRESULT CVxAudioMgr::RegisterMsgQueueHandler(MsgQueueHandlerFunc in_fcnExecute, MsgQueueHandlerFunc in_fcnCleanup,
                                              MsgQueueHandlerFunc in_fcnMonitor, VxUInt32 in_uKey) {
  VxMsgQueueHandlers handlers = {in_fcnExecute, in_fcnCleanup, in_fcnMonitor};
  return m_MsgQueueHandlers.Set(in_uKey, handlers) ? VX_Success : VX_Fail;
}

// ---- Reader ----

bool CVxAudioMgr::ProcessMsgQueue(bool in_bDraining, bool& out_bDeviceChanged) {
  out_bDeviceChanged = false;
  VX_ASSERT(g_pIndex);
  if (m_iDrainDepth > 0) return false;  // never inside another drain (see ReserveQueue)
  // A writer draining a full queue reads past the last closed batch, so it must stop where the
  // complete records end: other writers may be filling reservations beyond it.
  const VxUInt8* pCompleteEnd = in_bDraining ? WaitForCompleteRecordsEnd() : nullptr;
  const VxUInt32 u = m_MsgQueue.GetUsageSize();
  if (u > m_uMaxQueueUsage) m_uMaxQueueUsage = u;
  if (u == 0) return false;
  if (!in_bDraining && VXPLATFORM::VxAtomicLoad32(&m_iNumBatches) == 0) return false;
  if (in_bDraining && u <= m_MsgQueue.GetMaxQueueSize() / 2) return false;

  ++m_iDrainDepth;
  bool bDone = false;
  VxUInt32 uConsumed = 0;
  const VxUInt32 uHalf = u / 2;
  VxInt32 iPendingBatches = VXPLATFORM::VxAtomicLoad32(&m_iNumBatches);
  while (!bDone) {
    if (pCompleteEnd && m_MsgQueue.ReadPosition() == pCompleteEnd) break;
    if (m_MsgQueue.NeedWraparound()) {
      m_MsgQueue.EndReadBatched(m_MsgQueue.GetMaxQueueSize());
      continue;
    }
    VxQueuedMsg* p = m_MsgQueue.BeginRead();
    if (!p) break;  // nothing more (a draining writer consumed up to the write pointer)
    if (p->type == QueuedMsgType_EndOfList) {
      if (VXPLATFORM::VxAtomicLoad32(&m_iNumBatches) == 0) break;  // its writer has not counted it yet
      --iPendingBatches;
      const VxInt32 iLeft = VXPLATFORM::VxAtomicDec32(&m_iNumBatches);
      if (iLeft == 0 || iPendingBatches <= 0) bDone = true;
    } else {
      // The event references held back go before any other record, which may unload them.
      if (p->type != QueuedMsgType_Event) CVxEventExecution::ReleaseHeldEvents();
      ExecuteMsg(p, out_bDeviceChanged);
    }
    const VxUInt32 uSize = p->size ? p->size : 4;
    m_MsgQueue.EndReadBatched(uSize);
    if (in_bDraining) {
      uConsumed += uSize;
      bDone = bDone || uConsumed >= uHalf;
    }
    CVxLEngineCmds::IncrementSyncCount();
  }
  CVxEventExecution::ReleaseHeldEvents();
  m_MsgQueue.PublishRead();
  --m_iDrainDepth;
  m_uDrains.fetch_add(1, std::memory_order_seq_cst);
  WakeRoomWaiters();
  return true;
}

// ---- Dispatch ----

namespace {


// The registered object of the record's game object, or null after posting code 57 with the
// record type's text (the record is then skipped).
CVxRegisteredObj* LookUpGameObj(VxGameObjectID in_id, const char* in_pszFunc, VxPlayingID in_playingID = 0) {
  CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_id) : nullptr;
  if (!pObj)
    Report::PostString(ErrorCode_UnknownGameObject, ErrorLevel_Error, in_pszFunc, MsgContext(in_playingID, in_id));
  return pObj;
}

// A source plug-in played without an event lives in a temporary sound node whose ID is the
// plug-in's merged ID (type 2, source) with bit 31 set.
void ExecuteSourcePluginRecord(VxQueuedMsg_PlaySourcePlugin* in_pRecord) {
  const VxUInt32 uMerged = CVxEffectsMgr::GetMergedID(VxPluginTypeSource, VX_LOAD_FIELD(in_pRecord->companyID),
                                                       VX_LOAD_FIELD(in_pRecord->pluginID));
  const VxUniqueID nodeID = uMerged | 0x80000000u;
  const VxPlayingID playingID = VX_LOAD_FIELD(in_pRecord->playingID);
  const VxGameObjectID go = VX_LOAD_FIELD(in_pRecord->gameObjID);
  switch (VX_LOAD_FIELD(in_pRecord->eAction)) {
    case 0: {
      CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(go) : nullptr;
      if (!pObj) {
        Report::PostString(ErrorCode_UnknownGameObject, ErrorLevel_Error, "PlaySourcePlugin",
                           MsgContext(playingID, go, nodeID));
        return;
      }
      // The sound node of a source plug-in is made by the effect and sound-node factories; until
      // they exist only a node already in the index (of that ID) can be played.
      UserParams params;
      params.Init(playingID, VxCustomParamType());
      CVxEventExecution::PlaySourceInput(nodeID, pObj, params);
      return;
    }
    case 1: {
      CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(nodeID, CVxParameterNodeBase::NodeType_Audio);
      if (!pNode) return;
      ActionParams stop;
      stop.eType = 0;
      stop.playingID = playingID;
      stop.transParams = TransParams(0, VxCurveInterpolation_Linear);
      pNode->ExecuteAction(stop);
      pNode->Release();
      return;
    }
    default:
      return;
  }
}

void ReportGameObjFailure(VXRESULT in_eRes, VxGameObjectID in_id, const char* in_pszFunc) {
  if (in_eRes != VX_Success)
    Report::PostString(ErrorCode_UnknownGameObject, ErrorLevel_Error, in_pszFunc, MsgContext(0, in_id));
}

}  // namespace

void CVxAudioMgr::ExecuteMsg(VxQueuedMsg* in_pMsg, bool& io_bDeviceChanged) {
  // Reported while the record still holds what its pointers name.
  if (in_pMsg->type != QueuedMsgType_QueueWrapAround) VxMonitor::Monitor_Api_Function(in_pMsg);
  switch (in_pMsg->type) {
    case QueuedMsgType_QueueWrapAround:
    case QueuedMsgType_Invalid:
      return;

    // Game syncs.
    case QueuedMsgType_Rtpc:
    case QueuedMsgType_RtpcWithTransition: {
      const bool bTrans = in_pMsg->type == QueuedMsgType_RtpcWithTransition;
      VxQueuedMsg_RtpcWithTransition* pl = in_pMsg->Payload<VxQueuedMsg_RtpcWithTransition>();
      const VxGameObjectID go = VX_LOAD_FIELD(pl->gameObjID);
      const char* pszFunc = bTrans ? "SetRTPCValueWithTransition" : "SetRTPCValue";
      CVxRegisteredObj* pObj = nullptr;
      if (go != VX_INVALID_GAME_OBJECT && !(pObj = LookUpGameObj(go, pszFunc, pl->PlayingID))) return;
      TransParams trans;
      VxGameSyncTransitionParams tp;
      if (bTrans) {
        trans = TransParams(pl->transitionTime, (VxCurveInterpolation)pl->eFadeCurve);
        tp = VxGameSyncTransitionParams(&trans, pl->bBypassInternalValueInterpolation != 0, true);
      }
      if (g_pGameSyncMgr)
        g_pGameSyncMgr->SetGameParameterValue(pl->ParamID, VxRTPCKey(pObj, pl->PlayingID), pl->Value,
                                              bTrans ? &tp : nullptr, VxValueMeaning_Absolute, false);
      return;
    }
    case QueuedMsgType_ResetRTPC: {
      VxQueuedMsg_ResetRTPC* pl = in_pMsg->Payload<VxQueuedMsg_ResetRTPC>();
      const VxGameObjectID go = VX_LOAD_FIELD(pl->gameObjID);
      CVxRegisteredObj* pObj = nullptr;
      if (go != VX_INVALID_GAME_OBJECT && !(pObj = LookUpGameObj(go, "ResetRTPC", pl->PlayingID))) return;
      if (g_pGameSyncMgr) g_pGameSyncMgr->UnsetGameParameterValues(VxRTPCKey(pObj, pl->PlayingID));
      return;
    }
    case QueuedMsgType_ResetRTPCValue:
    case QueuedMsgType_ResetRTPCValueWithTransition: {
      const bool bTrans = in_pMsg->type == QueuedMsgType_ResetRTPCValueWithTransition;
      VxQueuedMsg_ResetRTPCValueWithTransition* pl = in_pMsg->Payload<VxQueuedMsg_ResetRTPCValueWithTransition>();
      const VxGameObjectID go = VX_LOAD_FIELD(pl->gameObjID);
      CVxRegisteredObj* pObj = nullptr;
      if (go != VX_INVALID_GAME_OBJECT &&
          !(pObj = LookUpGameObj(go, bTrans ? "ResetRTPCValueWithTransition" : "ResetRTPCValue", pl->PlayingID)))
        return;
      TransParams trans;
      VxGameSyncTransitionParams tp;
      if (bTrans) {
        trans = TransParams(pl->transitionTime, (VxCurveInterpolation)pl->eFadeCurve);
        tp = VxGameSyncTransitionParams(&trans, pl->bBypassInternalValueInterpolation != 0, true);
      }
      if (g_pGameSyncMgr)
        g_pGameSyncMgr->UnsetGameParameterValue(pl->ParamID, VxRTPCKey(pObj, pl->PlayingID), bTrans ? &tp : nullptr);
      return;
    }
    case QueuedMsgType_State: {
      VxQueuedMsg_State* pl = in_pMsg->Payload<VxQueuedMsg_State>();
      if (g_pStateMgr) g_pStateMgr->SetStateInternal(pl->StateGroupID, pl->StateID, pl->bSkipTransition != 0, pl->bSkipExtension != 0);
      return;
    }
    case QueuedMsgType_Switch: {
      VxQueuedMsg_Switch* pl = in_pMsg->Payload<VxQueuedMsg_Switch>();
      CVxRegisteredObj* pObj = LookUpGameObj(VX_LOAD_FIELD(pl->gameObjID), "SetSwitch");
      if (pObj && g_pGameSyncMgr) g_pGameSyncMgr->SetSwitch(pl->SwitchGroupID, VxRTPCKey(pObj), pl->SwitchStateID);
      return;
    }
    case QueuedMsgType_ResetSwitches: {
      // The record names no group: every switch value of the object (or of every object) goes.
      const VxGameObjectID go = VX_LOAD_FIELD(in_pMsg->Payload<VxQueuedMsg_GameObj>()->gameObjID);
      if (!g_pGameSyncMgr) return;
      if (go == VX_INVALID_GAME_OBJECT) {
        // Every object's values of every switch group (global values stay).
        g_pGameSyncMgr->ForEachEntry(VxGameSyncType_Switch, [](VxGameSyncEntry* in_pEntry) {
          g_pGameSyncMgr->UnsetValuesMatching(in_pEntry->GetGameSyncID(), VxRTPCKey());
        });
        return;
      }
      CVxRegisteredObj* pObj = LookUpGameObj(go, "ResetSwitches");
      if (pObj) g_pGameSyncMgr->UnsetGameSyncTypeValues(VxGameSyncType_Switch, VxRTPCKey(pObj));
      return;
    }
    case QueuedMsgType_Trigger: {
      VxQueuedMsg_Trigger* pl = in_pMsg->Payload<VxQueuedMsg_Trigger>();
      const VxGameObjectID go = VX_LOAD_FIELD(pl->gameObjID);
      CVxRegisteredObj* pObj = nullptr;
      if (go != VX_INVALID_GAME_OBJECT && !(pObj = LookUpGameObj(go, "PostTrigger"))) return;
      if (g_pStateMgr) g_pStateMgr->Trigger(pl->TriggerID, pObj);
      return;
    }

    // Game objects.
    case QueuedMsgType_RegisterGameObj: {
      VxQueuedMsg_RegisterGameObj* pl = in_pMsg->Payload<VxQueuedMsg_RegisterGameObj>();
      if (g_pRegistryMgr) g_pRegistryMgr->RegisterObject(VX_LOAD_FIELD(pl->gameObjID), pl->szName[0] ? pl->szName : nullptr);
      return;
    }
    case QueuedMsgType_UnregisterGameObj: {
      const VxGameObjectID go = VX_LOAD_FIELD(in_pMsg->Payload<VxQueuedMsg_GameObj>()->gameObjID);
      if (!g_pRegistryMgr) return;
      if (go == VX_INVALID_GAME_OBJECT)
        g_pRegistryMgr->UnregisterAll();
      else
        g_pRegistryMgr->UnregisterObject(go);
      return;
    }
    case QueuedMsgType_GameObjPosition: {
      VxQueuedMsg_GameObjPosition* pl = in_pMsg->Payload<VxQueuedMsg_GameObjPosition>();
      const VxGameObjectID go = VX_LOAD_FIELD(pl->gameObjID);
      const VxWorldTransform pos = VX_LOAD_FIELD(pl->Position);
      ReportGameObjFailure(g_pRegistryMgr ? g_pRegistryMgr->SetPosition(go, &pos, 1, 0, pl->flags) : VX_Fail, go,
                           "SetPosition");
      return;
    }
    case QueuedMsgType_GameObjMultiplePosition: {
      VxQueuedMsg_GameObjMultiplePosition* pl = in_pMsg->Payload<VxQueuedMsg_GameObjMultiplePosition>();
      const VxGameObjectID go = VX_LOAD_FIELD(pl->gameObjID);
      const VxUInt32 n = pl->uNumPositions;
      const VxUInt8* pItems = reinterpret_cast<const VxUInt8*>(pl + 1);
      ReportGameObjFailure(
          g_pRegistryMgr ? g_pRegistryMgr->SetPositionItems(go, pItems, n, pl->eMultiPositionType, pl->flags) : VX_Fail, go,
          "SetMultiplePositions");
      return;
    }
    case QueuedMsgType_GameObjScalingFactor: {
      VxQueuedMsg_GameObjScalingFactor* pl = in_pMsg->Payload<VxQueuedMsg_GameObjScalingFactor>();
      const VxGameObjectID go = VX_LOAD_FIELD(pl->gameObjID);
      ReportGameObjFailure(g_pRegistryMgr ? g_pRegistryMgr->SetGameObjectScalingFactor(go, pl->fValue) : VX_Fail, go,
                           "SetAttenuationScalingFactor");
      return;
    }
    case QueuedMsgType_SetDistanceProbe: {
      VxQueuedMsg_SetDistanceProbe* pl = in_pMsg->Payload<VxQueuedMsg_SetDistanceProbe>();
      const VxGameObjectID go = VX_LOAD_FIELD(pl->listenerID);
      ReportGameObjFailure(g_pRegistryMgr ? g_pRegistryMgr->SetDistanceProbe(go, VX_LOAD_FIELD(pl->distanceProbeID)) : VX_Fail, go,
                           "SetDistanceProbe");
      return;
    }

    // Playback.
    case QueuedMsgType_Event: {
      // Event execution: runs or schedules the actions, then releases what the record holds.
      CVxEventExecution::ExecuteEventRecord(in_pMsg->Payload<VxQueuedMsg_Event>());
      return;
    }
    case QueuedMsgType_PlaySourcePlugin: {
      ExecuteSourcePluginRecord(in_pMsg->Payload<VxQueuedMsg_PlaySourcePlugin>());
      return;
    }
    case QueuedMsgType_PluginCustomGameData: {
      // The store takes the block (and frees it when it cannot keep it).
      VxQueuedMsg_PluginCustomGameData* pl = in_pMsg->Payload<VxQueuedMsg_PluginCustomGameData>();
      VxCustomPluginDataStore::SetPluginCustomGameData(VX_LOAD_FIELD(pl->busID), VX_LOAD_FIELD(pl->gameObjID),
                                                       (VxPluginType)pl->eType,
                                                       VX_LOAD_FIELD(pl->companyID), VX_LOAD_FIELD(pl->pluginID),
                                                       pl->pData.Get(), VX_LOAD_FIELD(pl->uSize), true);
      pl->pData = (void*)nullptr;
      return;
    }
    case QueuedMsgType_StopAll: {
      // A stop-all action of the record's scope, run once on a pending record of its own: it
      // stops every active node and the waiting actions, of all game objects or of one.
      const VxGameObjectID go = VX_LOAD_FIELD(in_pMsg->Payload<VxQueuedMsg_GameObj>()->gameObjID);
      CVxRegisteredObj* pObj = nullptr;
      if (go != VX_INVALID_GAME_OBJECT && !(pObj = LookUpGameObj(go, "StopAll"))) return;
      CVxActionStop* pStop = CVxActionStop::Create(go == VX_INVALID_GAME_OBJECT ? 0x0104 : 0x0105);
      if (!pStop) return;
      VxPendingAction entry(pObj);
      entry.pAction = pStop;
      pStop->Execute(&entry);
      entry.pAction = nullptr;
      pStop->Release();
      return;
    }
    case QueuedMsgType_StopPlayingID: {
      VxQueuedMsg_StopPlayingID* pl = in_pMsg->Payload<VxQueuedMsg_StopPlayingID>();
      ClearPendingItems(pl->playingID);
      ActionParams params;
      params.playingID = pl->playingID;
      params.transParams = TransParams(pl->uTransitionDuration, (VxCurveInterpolation)pl->eFadeCurve);
      CVxURenderer::ProcessCommandAnyNode(params);
      if (CVxMidiDeviceMgr::Get()) CVxMidiDeviceMgr::Get()->ExecuteAction(0, 0, VX_INVALID_GAME_OBJECT, pl->playingID);
      return;
    }
    case QueuedMsgType_PlayingIDAction: {
      VxQueuedMsg_PlayingIDAction* pl = in_pMsg->Payload<VxQueuedMsg_PlayingIDAction>();
      static const VxUInt32 kKinds[] = {0, 1, 2, 3, 5};
      if (pl->eActionToExecute > 4) return;
      switch (pl->eActionToExecute) {
        case 0:
        case 3: ClearPendingItems(pl->playingID); break;
        case 1: PausePendingItems(pl->playingID); break;
        case 2: ResumePausedPendingItems(pl->playingID); break;
        default: break;
      }
      ActionParams params;
      params.eType = kKinds[pl->eActionToExecute];
      params.playingID = pl->playingID;
      params.transParams = TransParams(pl->uTransitionDuration, (VxCurveInterpolation)pl->eFadeCurve);
      CVxURenderer::ProcessCommandAnyNode(params);
      if (CVxMidiDeviceMgr::Get())
        CVxMidiDeviceMgr::Get()->ExecuteAction(params.eType, 0, VX_INVALID_GAME_OBJECT, pl->playingID);
      return;
    }

    // Banks.
    case QueuedMsgType_KillBank: {
      CVxUsageSlot* pUsageSlot = in_pMsg->Payload<VxQueuedMsg_KillBank>()->pUsageSlot;
      VX_ASSERT(pUsageSlot);
      if (!pUsageSlot) return;
      StopAllUsingSlot(pUsageSlot);
      pUsageSlot->Release(false);  // the record's load reference; may end the bank
      return;
    }
    case QueuedMsgType_KillMedia: {
      VxUInt8* pMedia = in_pMsg->Payload<VxQueuedMsg_KillMedia>()->pMedia;
      VX_ASSERT(pMedia);
      if (pMedia) StopAllUsingMedia(pMedia);
      return;
    }

    // Outputs and the engine.
    case QueuedMsgType_Suspend: {
      // Every request is carried out, even after another device change in the same pass: a
      // suspension and the wake-up that follows it within one frame (the game losing and regaining
      // focus at once) would otherwise leave the engine suspended.
      VxQueuedMsg_Suspend* pl = in_pMsg->Payload<VxQueuedMsg_Suspend>();
      CVxOutputMgr::SetDeviceSuspended(pl->bSuspend != 0, pl->bRender != 0, pl->uDelay);
      io_bDeviceChanged = true;
      return;
    }
    case QueuedMsgType_InitSinkPlugin: {
      VxOutputSettings settings;
      memcpy(&settings, in_pMsg->Payload<VxQueuedMsg_InitSinkPlugin>()->settings, sizeof(settings));
      if (CVxOutputMgr::InitMainDevice(settings) == VX_Success) StampTimeLastBuffer();
      io_bDeviceChanged = true;
      return;
    }
    case QueuedMsgType_OfflineRendering: {
      VxQueuedMsg_OfflineRendering* pl = in_pMsg->Payload<VxQueuedMsg_OfflineRendering>();
      if (pl->eType != 0) {
        __atomic_store_n(&OfflineRendering::g_bOfflineRenderingEnabled, pl->bEnabled != 0, __ATOMIC_RELEASE);
        if (pl->bEnabled)
          CVxOutputMgr::StartSilentMode(false, true);
        else
          CVxOutputMgr::ExitSilentMode();
        io_bDeviceChanged = true;
      } else {
        OfflineRendering::g_fFrameTimeInSeconds = pl->fFrameTimeInSeconds;
      }
      return;
    }
    case QueuedMsgType_SetRandomSeed:
      VXRANDOM::VxRandomInit((VxUInt64)in_pMsg->Payload<VxQueuedMsg_SetRandomSeed>()->uSeed);
      return;
    case QueuedMsgType_ApiExtension: {
      VxQueuedMsg_ApiExtension* pl = in_pMsg->Payload<VxQueuedMsg_ApiExtension>();
      VxMsgQueueHandlers* pHandlers = m_MsgQueueHandlers.Exists(pl->uKey);
      if (pHandlers && pHandlers->fcnExecute) pHandlers->fcnExecute(pl + 1, (VxUInt32)in_pMsg->size - 4);
      return;
    }

    case QueuedMsgType_GameObjActiveControllers:
    case QueuedMsgType_SetMixer:
    case QueuedMsgType_SetProcessMode:
    case QueuedMsgType_SendMainOutputToDevice:
      VX_ASSERT(!"Invalid msg queue item type!");
      return;

    default:
      if (in_pMsg->type > QueuedMsgType_Invalid) {
        VX_ASSERT(!"Invalid msg queue item type!");
        return;
      }
      // Listeners, sends, obstruction, dynamic sequences, actions on events, stream-cache pins,
      // outputs, effects, busses and capture.
      if (VxCommandDispatch::Execute(in_pMsg, io_bDeviceChanged)) return;
      CleanupMsg(in_pMsg);
      return;
  }
}

void CVxAudioMgr::CleanupMsg(VxQueuedMsg* in_pMsg) {
  switch (in_pMsg->type) {
    case QueuedMsgType_Event: {
      VxQueuedMsg_Event* pl = in_pMsg->Payload<VxQueuedMsg_Event>();
      if (g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(pl->playingID);
      CVxIndexable* pEvent = pl->pEvent;
      if (pEvent) pEvent->Release();
      // A dropped post also gives back its external sources.
      if (VxExternalSourceArray* pSrcs = (VxExternalSourceArray*)pl->pExternalSrcs.Get()) pSrcs->Release();
      return;
    }
    case QueuedMsgType_PluginCustomGameData: {
      // A record dropped unexecuted still owns its copy of the data.
      VxQueuedMsg_PluginCustomGameData* pl = in_pMsg->Payload<VxQueuedMsg_PluginCustomGameData>();
      if (void* pData = pl->pData.Get()) VxFree(VxMemID_Processing, pData);
      pl->pData = (void*)nullptr;
      return;
    }
    case QueuedMsgType_ApiExtension: {
      VxQueuedMsg_ApiExtension* pl = in_pMsg->Payload<VxQueuedMsg_ApiExtension>();
      VxMsgQueueHandlers* pHandlers = m_MsgQueueHandlers.Exists(pl->uKey);
      if (pHandlers && pHandlers->fcnCleanup) pHandlers->fcnCleanup(pl + 1, (VxUInt32)in_pMsg->size - 4);
      return;
    }
    case QueuedMsgType_KillBank: {
      // The bank has left the bank list already: this reference is the last way to its slot.
      // Nothing plays any more, so only the release is left, and it completes the unload.
      if (CVxUsageSlot* pUsageSlot = in_pMsg->Payload<VxQueuedMsg_KillBank>()->pUsageSlot) pUsageSlot->Release(false);
      return;
    }
    default:
      VxCommandDispatch::Cleanup(in_pMsg);
      return;
  }
}

void CVxAudioMgr::RemoveAllPreallocAndReferences() {
  for (;;) {
    if (m_MsgQueue.IsEmpty()) break;
    if (m_MsgQueue.NeedWraparound()) {
      m_MsgQueue.EndRead(m_MsgQueue.GetMaxQueueSize());
      continue;
    }
    VxQueuedMsg* p = m_MsgQueue.BeginRead();
    if (!p) break;
    CleanupMsg(p);
    m_MsgQueue.EndRead(p->size ? p->size : 4);
  }
  VXPLATFORM::VxAtomicStore32(&m_iNumBatches, 0);
}

// ---- The frame ----

void CVxAudioMgr::Perform(bool in_bProcessMessagesOnly) {
  VX::JobMgr::AcquireGlobalLock();
  m_frameThread.store(VXPLATFORM::CurrentThread(), std::memory_order_relaxed);
  m_bInFrame.store(true, std::memory_order_release);
  VXPLATFORM::PerformanceCounter(&m_timePassStart);
  ++m_uPassCount;
  using VX::JobMgr::Job;
  Job start(VX_Success);
  Job prologue = start.ThenWithGlobalLock([this]() { return PerformPrologue(); }, "CVxAudioMgr::PerformPrologue");
  Job begin = prologue.ThenWithGlobalLock(
      [this, in_bProcessMessagesOnly]() { return BeginPerform(in_bProcessMessagesOnly); }, "CVxAudioMgr::BeginPerform");
  Job end = begin.ThenWithGlobalLock([]() { return _CallGlobalExtensionsAsync(VxGlobalCallbackLocation_End); },
                                     "CVxAudioMgr::EndPerform");
  Job epilogue = end.ThenWithGlobalLock([this]() { PerformEpilogue(); }, "CVxAudioMgr::PerformEpilogue");
  VX::JobMgr::WorkUntilDone(epilogue);
  VX_ASSERT(VX::JobMgr::AllJobsAreComplete());
  m_bInFrame.store(false, std::memory_order_release);
  m_uFramesEnded.fetch_add(1, std::memory_order_seq_cst);
  WakeRoomWaiters();
  VX::JobMgr::ReleaseGlobalLock();
}

void CVxAudioMgr::PerformOnline() {
  if (!__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE)) Perform(false);
}

void CVxAudioMgr::ProcessCommunication() {
  CVxFunctionCritical lock;
  DoProcessCommunication();
}

VX::JobMgr::Job CVxAudioMgr::PerformPrologue() {
  VXPLATFORM::PerformanceCounter(&m_timePrologue);
  // Deltas lost to a full monitor queue last frame: the profiler gets them all again.
  if (VxMonitor::NeedsDeltaRecap()) VxMonitor::RecapParamDelta();
  // Global callbacks at the Begin location open the pass.
  return _CallGlobalExtensionsAsync(VxGlobalCallbackLocation_Begin);
}

void CVxAudioMgr::PerformEpilogue() {
  DoProcessCommunication();
  VxInt64 now;
  VXPLATFORM::PerformanceCounter(&now);
  m_timeAccumulated += now - m_timePassStart;
}

VX::JobMgr::Job CVxAudioMgr::BeginPerform(bool in_bProcessMessagesOnly) {
  m_state.iNumBufferToFill = in_bProcessMessagesOnly ? 0 : (VxInt32)ComputeFramesToRender();
  m_state.iBuffersRendered = 0;
  m_state.bRendering = m_state.iNumBufferToFill > 0;
  if (m_state.bRendering) {
    if (m_timePrologue > m_timeLastBuffer) m_timeLastBuffer = m_timePrologue;
    m_uPassesWithoutBuffers = 0;
  } else {
    HandleLossOfHardwareResponse();
  }
  return PerformIteration();
}

VX::JobMgr::Job CVxAudioMgr::PerformIteration() {
  using VX::JobMgr::Job;
  Job start(VX_Success);
  Job beginIter = start.ThenWithGlobalLock(
      [this]() -> Job {
        // Global callbacks before the drain, only in iterations that render.
        if (m_state.iNumBufferToFill != 0)
          return _CallGlobalExtensionsAsync(VxGlobalCallbackLocation_PreProcessMessageQueue);
        return Job();
      },
      "CVxAudioMgr::BeginPerformIteration");
  Job drain = beginIter.ThenWithGlobalLock(
      [this]() -> Job {
        bool bDeviceChanged = false;
        const bool bProcessed = ProcessMsgQueue(false, bDeviceChanged);
        if (bDeviceChanged || CVxOutputMgr::IsResetMainDeviceSet()) m_state.iNumBufferToFill = (VxInt32)ComputeFramesToRender();
        const bool bPending = ProcessPendingList();
        if (bProcessed || bPending) m_bPositionsDirty = true;
        // Global callbacks: engine state changed and the frame will render.
        if (m_bPositionsDirty && m_state.iNumBufferToFill != 0)
          return _CallGlobalExtensionsAsync(VxGlobalCallbackLocation_PostMessagesProcessed);
        return Job();
      },
      "CVxAudioMgr::ProcessMsgQueue");
  return drain.ThenWithGlobalLock(
      [this]() -> Job {
        if (m_bPositionsDirty && m_state.iNumBufferToFill != 0) {
          VX::Instrument::Scope scope(0, "CVxRegistryMgr::UpdateGameObjectPositions");
          CVxListener::OnBeginFrame();
          if (g_pRegistryMgr) g_pRegistryMgr->UpdateGameObjectPositions();
          m_bPositionsDirty = false;
        }
        CVxLEngine::DoGraphReeval();
        if (CVxLEngineCmds::ProcessPlayCmdsNeeded()) CVxLEngineCmds::ProcessPlayCommands();
        if (m_state.iNumBufferToFill <= 0 ||
            m_state.iBuffersRendered > (VxInt32)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF))
          return Job();
        return RenderStep();
      },
      "CVxAudioMgr::ProcessPlayCmds");
}

VX::JobMgr::Job CVxAudioMgr::RenderStep() {
  using VX::JobMgr::Job;
  VX_ASSERT(m_state.iNumBufferToFill != 0);
  VX::TempAlloc::BeginTick(VX::TempAlloc::Type_AudioRender);
  Job start(VX_Success);
  Job beginRender = start.ThenWithGlobalLock(
      []() { return _CallGlobalExtensionsAsync(VxGlobalCallbackLocation_BeginRender); }, "CVxAudioMgr::BeginRender");
  Job commands = beginRender.ThenWithGlobalLock(
      [this]() -> Job {
        const VxUInt32 uTick = m_uBufferTick + 1;
        if (g_pTransitionManager) g_pTransitionManager->ProcessTransitionsList(uTick);
        if (g_pPathManager) g_pPathManager->ProcessPathsList(uTick);
        CVxLEngineCmds::ProcessAllCommands();
        if (g_pModulatorMgr) g_pModulatorMgr->ProcessModulators();
        return CVxLEngine::PerformAsync();
      },
      "CVxAudioMgr::ProcessAllCommands");
  Job endRender = commands.ThenWithGlobalLock(
      []() {
        VxPipelineBufferBase::GarbageCollectFreeListBuckets();
        CVxURenderer::GarbageCollectActiveNodes();
        CVxURenderer::PerformContextNotif();
        return _CallGlobalExtensionsAsync(VxGlobalCallbackLocation_EndRender);  // global callbacks
      },
      "CVxAudioMgr::EndRender");
  return endRender.ThenWithGlobalLock(
      [this]() -> Job {
        ++m_state.iBuffersRendered;
        --m_state.iNumBufferToFill;
        VX_ASSERT(m_state.iNumBufferToFill >= 0 || !"Invalid job graph detected! You are most likely leaking jobs.");
        VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
        VxResourceMonitor::Callback();  // the figures of the previous frame
        VxPerf::TickAudio();
        VX::Instrument::g_fnPostMarker(VX::ProfilingID::AudioFrameBoundary, nullptr);
        IncrementBufferTick();
        return PerformIteration();
      },
      "CVxAudioMgr::EndPerformIteration");
}

void CVxAudioMgr::ResetBufferTick(VxUInt32 in_uTick) {
  __atomic_store_n(&m_uBufferTick, in_uTick, __ATOMIC_RELEASE);
  if (g_pPendingActionMgr) g_pPendingActionMgr->SetBufferTick(in_uTick);  // pending actions count in these ticks
  StampMonitorTime();
}

void CVxAudioMgr::IncrementBufferTick() {
  __atomic_store_n(&m_uBufferTick, m_uBufferTick + 1, __ATOMIC_RELEASE);  // one writer: the audio thread
  if (g_pPendingActionMgr) g_pPendingActionMgr->SetBufferTick(m_uBufferTick);  // pending actions' clock
  VxInt64 now;
  VXPLATFORM::PerformanceCounter(&now);
  m_timeAccumulated += now - m_timePassStart;
  m_timePassStart = now;
  const VxInt64 iTotal = m_timeAccumulated;
  // The plug-in total is taken before the timers' items are consumed by PostTimers.
  m_iLastPluginTotal = VxAudiolibTimer::GetPluginTotal();
  m_timeAccumulated = 0;
  VxPerf::PostTimers();
  VxMonitor::Monitor_EndOfFrame(iTotal, m_iLastPluginTotal);
  StampMonitorTime();
}

VxInt32 CVxAudioMgr::BufferTickToMs(VxUInt32 in_uTick) {
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  if (!uRate) return 0;  // no output format yet: no time has passed
  const double samples = (double)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  const double ms = (double)in_uTick * 1000.0 * samples / (double)uRate;
  // Saturates past the 32-bit range (weeks of audio) rather than wrapping into the past.
  return ms >= 2147483647.0 ? 2147483647 : (VxInt32)ms;
}

void CVxAudioMgr::StampMonitorTime() {
  VxMonitor::SetThreadTime((VxUInt32)BufferTickToMs(m_uBufferTick));
  VxMonitor::Monitor_TimeStamp();
}

VxUInt32 CVxAudioMgr::ComputeFramesToRender() {
  VxUInt32 n = CVxLEngine::GetNumBufferNeededAndSubmit();
  const VxUInt32 uSamples = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  const VxReal32 fRate = (VxReal32)VxAudioLibSettings::g_pipelineCoreFrequency;
  if (__atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE)) {
    if (OfflineRendering::g_fFrameTimeInSeconds > 0.0f && uSamples) {
      const VxReal32 f = fRate * OfflineRendering::g_fFrameTimeInSeconds / (VxReal32)uSamples + m_fFractionalBuffers;
      n = (VxUInt32)f;
      m_fFractionalBuffers = f - (VxReal32)n;
    } else {
      m_fFractionalBuffers = 0.0f;
    }
  } else if (!CVxOutputMgr::AllSecondaryOutputs()) {
    m_fFractionalBuffers = 0.0f;
  } else if (!CVxOutputMgr::RenderIsActive()) {
    m_fFractionalBuffers = 0.0f;
    n = 1;
  } else if (m_timeLastBuffer > m_timePrologue) {
    n = 0;
  } else if (uSamples && fRate > 0.0f) {
    const VxReal32 fMsPerBuffer = 1000.0f / (fRate / (VxReal32)uSamples);
    const VxReal32 f = VXPLATFORM::Elapsed(m_timePrologue, m_timeLastBuffer) / fMsPerBuffer + m_fFractionalBuffers;
    n = (VxUInt32)f;
    if (n > 0) m_fFractionalBuffers = f - (VxReal32)n;
    if (n > m_uNumRefills) n = 1;
  }
  return n;
}

void CVxAudioMgr::HandleLossOfHardwareResponse() {
  ++m_uPassesWithoutBuffers;
  const VxUInt32 uMsPerTick = VxAudioLibSettings::g_msPerBufferTick ? VxAudioLibSettings::g_msPerBufferTick : 1;
  if (m_uPassesWithoutBuffers > m_uMaxHardwareTimeoutMs / uMsPerTick && CVxOutputMgr::RenderIsActive() &&
      !CVxOutputMgr::AllSecondaryOutputs()) {
    if (VXPLATFORM::Elapsed(m_timePrologue, m_timeLastBuffer) > (VxReal32)m_uMaxHardwareTimeoutMs) {
      CVxOutputMgr::StartSilentMode(true, true);
      StampTimeLastBuffer();
      m_uPassesWithoutBuffers = 0;
      Report::Post(VX::Monitor::ErrorCode_AudioSubsystemStoppedResponding, ErrorLevel_Error);
    }
  }
}

void CVxAudioMgr::DoProcessCommunication() {
  const bool bOffline = __atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE);
  if (g_pCommCentral && !bOffline &&
      (m_state.bRendering || (g_pBankManager && g_pBankManager->IsSwappingMedia()))) {
    if (g_pCommCentral->Process() == VX_Fail) g_pCommCentral->Reset();
  }
  if (g_pBankManager) g_pBankManager->UpdateSwappingMedia();
}
