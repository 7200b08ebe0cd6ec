// The game's commands on what its posted events play: actions by event or playing ID, MIDI posts
// and stops, seeks and stream-cache pins, and the pinned event's buffer status. Each command looks
// its event up with a reference, which moves into the record it writes; the audio thread runs the
// record (VxCommandDispatch) and releases the reference.
#include <cstring>

#include "events/VxEvent.h"
#include "monitor/VxResourceMonitor.h"
#include "music/VxMidiDeviceMgr.h"  // VxMIDIPost
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"
#include "voice/VxStreamCachePinning.h"
#include "soundengine/VxCallFrame.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace {

using CallFrame::CheckInit;

// The loaded event with one reference, or null after code 45 (the event ID and the game object
// in the report's context).
CVxEvent* FindEvent(VxUniqueID in_eventID, VxGameObjectID in_go) {
  CVxEvent* pEvent = g_pIndex ? static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(in_eventID)) : nullptr;
  if (!pEvent)
    Report::PostU32(ErrorCode_EventIDNotFound, ErrorLevel_Error, in_eventID, MsgContext(0, in_go, in_eventID));
  return pEvent;
}

// Reserves an event-target record of type in_eType and fills its head; the event's reference
// (may be null) moves into it. Null with out_eRes set when the queue refused the record: the
// reference is then released here.
template <class T>
T* ReserveEventRecord(VxUInt16 in_eType, VxUInt32 in_uSize, CVxEvent* in_pEvent, VxUniqueID in_eventID,
                      VxGameObjectID in_go, VxQueuedMsg** out_ppMsg, VXRESULT& out_eRes) {
  out_eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(in_eType, in_uSize, &out_eRes);
  if (!pMsg) {
    if (in_pEvent) in_pEvent->Release();
    if (out_eRes == VX_Success) out_eRes = VX_CommandTooLarge;
    return nullptr;
  }
  T* pl = pMsg->Payload<T>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->pEvent = static_cast<CVxIndexable*>(in_pEvent);
  VX_STORE_FIELD(pl->eventID, in_eventID);
  if (out_ppMsg) *out_ppMsg = pMsg;
  return pl;
}

// The event commands' common road: initialisation, the event, one record filled by in_fill.
template <class T, class FILL>
VXRESULT WriteEventCommand(const char* in_pszCall, VxUInt16 in_eType, VxUInt32 in_uSize, VxUniqueID in_eventID,
                           VxGameObjectID in_go, FILL in_fill) {
  if (!CheckInit(in_pszCall)) return VX_NotInitialized;
  CVxEvent* pEvent = FindEvent(in_eventID, in_go);
  if (!pEvent) return VX_IDNotFound;
  VXRESULT eRes;
  T* pl = ReserveEventRecord<T>(in_eType, in_uSize, pEvent, in_eventID, in_go, nullptr, eRes);
  if (!pl) return eRes;
  in_fill(pl);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT WriteSeek(VxUniqueID in_eventID, VxGameObjectID in_go, VxSeekPosition in_position, bool in_bPercent,
                   bool in_bSnap, VxPlayingID in_playingID) {
  return WriteEventCommand<VxQueuedMsg_Seek>("SeekOnEvent", QueuedMsgType_Seek, VxQueuedMsg::Sizeof_Seek(), in_eventID,
                                             in_go, [&](VxQueuedMsg_Seek* pl) {
                                               pl->position = in_position;
                                               pl->playingID = in_playingID;
                                               pl->bIsSeekRelativeToDuration = in_bPercent ? 1 : 0;
                                               pl->bSnapToMarker = in_bSnap ? 1 : 0;
                                             });
}

// Pin (bPin 1, with priorities) and unpin (0): per event, so the record names no game object.
VXRESULT WritePin(const char* in_pszCall, VxUniqueID in_eventID, bool in_bPin, VxInt8 in_active, VxInt8 in_inactive) {
  return WriteEventCommand<VxQueuedMsg_LockUnlockStreamCache>(
      in_pszCall, QueuedMsgType_LockUnlockStreamCache, VxQueuedMsg::Sizeof_LockUnlockStreamCache(), in_eventID,
      VX_INVALID_GAME_OBJECT, [&](VxQueuedMsg_LockUnlockStreamCache* pl) {
        pl->uActivePriority = in_bPin ? in_active : 0;
        pl->uInactivePriority = in_bPin ? in_inactive : 0;
        pl->bPin = in_bPin ? 1 : 0;
      });
}

}  // namespace

VXRESULT ExecuteActionOnEvent(VxUniqueID in_eventID, VxActionOnEventType in_eActionType, VxGameObjectID in_go,
                              VxTimeMs in_uTransitionDuration, VxUInt32 in_eFadeCurve, VxPlayingID in_playingID) {
  return WriteEventCommand<VxQueuedMsg_EventAction>(
      "ExecuteActionOnEvent", QueuedMsgType_EventAction, VxQueuedMsg::Sizeof_EventAction(), in_eventID, in_go,
      [&](VxQueuedMsg_EventAction* pl) {
        pl->eActionToExecute = (VxUInt32)in_eActionType;
        pl->uTransitionDuration = in_uTransitionDuration;
        pl->eFadeCurve = in_eFadeCurve;
        pl->playingID = in_playingID;
      });
}

VXRESULT ExecuteActionOnEvent(const char* in_pszEventName, VxActionOnEventType in_eActionType, VxGameObjectID in_go,
                              VxTimeMs in_uTransitionDuration, VxUInt32 in_eFadeCurve, VxPlayingID in_playingID) {
  return ExecuteActionOnEvent(GetIDFromString(in_pszEventName), in_eActionType, in_go, in_uTransitionDuration,
                              in_eFadeCurve, in_playingID);
}

VxPlayingID PostMIDIOnEvent(VxUniqueID in_eventID, VxGameObjectID in_go, const VxMIDIPost* in_pPosts,
                            VxUInt16 in_uNumPosts, bool in_bAbsoluteOffsets, VxUInt32 in_uFlags,
                            VxCallbackFunc in_pfnCallback, void* in_pCookie, VxPlayingID in_playingID) {
  static const char* const kFunc = "VX::SoundEngine::PostMIDIOnEvent";
  if (!CheckInit("PostMIDIOnEvent")) return 0;
  if (in_uNumPosts == 0 || !in_pPosts) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, in_uNumPosts == 0 ? "in_uNumPosts" : "in_pPosts",
                        kFunc, MsgContext(0, in_go, in_eventID));
    return 0;
  }
  CVxEvent* pEvent = FindEvent(in_eventID, in_go);
  if (!pEvent) return 0;
  const VxUInt32 uSize = VxQueuedMsg::Sizeof_EventPostMIDI(in_uNumPosts);
  const VxUInt32 uMax = g_pAudioMgr->GetMaximumMsgSize();
  if (uSize > uMax) {
    const VxUInt32 uBase = VxQueuedMsg::Sizeof_EventPostMIDI(0);
    const VxUInt32 uLimit = uMax > uBase ? (uMax - uBase) / (VxUInt32)sizeof(VxMIDIPost) : 0;
    Report::PostArgs(ErrorCode_SoundEngineTooManyEventPosts, ErrorLevel_Error, MsgContext(0, in_go, in_eventID), kFunc,
                     (unsigned int)in_eventID, (unsigned int)in_uNumPosts, (unsigned int)uLimit);
    pEvent->Release();
    return 0;
  }
  VXRESULT eRes;
  VxQueuedMsg* pMsg = nullptr;
  VxQueuedMsg_EventPostMIDI* pl = ReserveEventRecord<VxQueuedMsg_EventPostMIDI>(
      QueuedMsgType_EventPostMIDI, uSize, pEvent, in_eventID, in_go, &pMsg, eRes);
  if (!pl) return 0;
  pl->bAbsoluteOffsets = in_bAbsoluteOffsets ? 1 : 0;
  pl->uNumPosts = in_uNumPosts;
  std::memcpy(pl + 1, in_pPosts, sizeof(VxMIDIPost) * in_uNumPosts);
  // Notes posted under a playing ID of this event and object join it (one more active use, which
  // the record's execution ends); any other asks for a new playing ID, registered before the
  // record is published like a post's.
  VxPlayingID playingID = in_playingID;
  bool bRegistered = playingID != 0 && g_pPlayingMgr && g_pPlayingMgr->UseExistingItem(playingID, in_go, in_eventID);
  if (!bRegistered) {
    playingID = GetNewPlayingID();
    bRegistered = g_pPlayingMgr && g_pPlayingMgr->AddPlayingID(playingID, in_go, in_eventID, VX_INVALID_PLAYING_ID,
                                                               in_pfnCallback, in_pCookie, in_uFlags) == VX_Success;
  }
  VX_STORE_FIELD(pl->playingID, playingID);
  if (!bRegistered) {
    // The reader skips a cancelled record without its clean-up: the reference goes back here.
    pEvent->Release();
    pl->pEvent = (CVxIndexable*)nullptr;
    pMsg->type = QueuedMsgType_Invalid;
    playingID = 0;
  }
  g_pAudioMgr->FinishQueueWrite();
  return playingID;
}

VXRESULT StopMIDIOnEvent(VxUniqueID in_eventID, VxGameObjectID in_go, VxPlayingID in_playingID) {
  if (!CheckInit("StopMIDIOnEvent")) return VX_NotInitialized;
  // Event 0 restricts the stop to no event: the record then holds none.
  CVxEvent* pEvent = nullptr;
  if (in_eventID != 0) {
    pEvent = FindEvent(in_eventID, in_go);
    if (!pEvent) return VX_IDNotFound;
  }
  VXRESULT eRes;
  VxQueuedMsg_EventStopMIDI* pl = ReserveEventRecord<VxQueuedMsg_EventStopMIDI>(
      QueuedMsgType_EventStopMIDI, VxQueuedMsg::Sizeof_EventStopMIDI(), pEvent, in_eventID, in_go, nullptr, eRes);
  if (!pl) return eRes;
  pl->playingID = in_playingID;
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SeekOnEvent(VxUniqueID in_eventID, VxGameObjectID in_go, VxTimeMs in_iPosition, bool in_bSnap,
                     VxPlayingID in_playingID) {
  VxSeekPosition position;
  position.iPosition = in_iPosition;
  return WriteSeek(in_eventID, in_go, position, false, in_bSnap, in_playingID);
}

VXRESULT SeekOnEvent(VxUniqueID in_eventID, VxGameObjectID in_go, VxReal32 in_fPercent, bool in_bSnap,
                     VxPlayingID in_playingID) {
  VxSeekPosition position;
  position.fPercent = in_fPercent;
  return WriteSeek(in_eventID, in_go, position, true, in_bSnap, in_playingID);
}

VXRESULT SeekOnEvent(const char* in_pszEventName, VxGameObjectID in_go, VxTimeMs in_iPosition, bool in_bSnap,
                     VxPlayingID in_playingID) {
  return SeekOnEvent(GetIDFromString(in_pszEventName), in_go, in_iPosition, in_bSnap, in_playingID);
}

VXRESULT SeekOnEvent(const char* in_pszEventName, VxGameObjectID in_go, VxReal32 in_fPercent, bool in_bSnap,
                     VxPlayingID in_playingID) {
  return SeekOnEvent(GetIDFromString(in_pszEventName), in_go, in_fPercent, in_bSnap, in_playingID);
}

VXRESULT PinEventInStreamCache(VxUniqueID in_eventID, VxInt8 in_uActivePriority, VxInt8 in_uInactivePriority) {
  return WritePin("PinEventInStreamCache", in_eventID, true, in_uActivePriority, in_uInactivePriority);
}

VXRESULT PinEventInStreamCache(const char* in_pszEventName, VxInt8 in_uActivePriority, VxInt8 in_uInactivePriority) {
  return PinEventInStreamCache(GetIDFromString(in_pszEventName), in_uActivePriority, in_uInactivePriority);
}

VXRESULT UnpinEventInStreamCache(VxUniqueID in_eventID) {
  return WritePin("UnpinEventInStreamCache", in_eventID, false, 0, 0);
}

VXRESULT UnpinEventInStreamCache(const char* in_pszEventName) {
  return UnpinEventInStreamCache(GetIDFromString(in_pszEventName));
}

VXRESULT GetBufferStatusForPinnedEvent(VxUniqueID in_eventID, VxReal32& out_fPercent, bool& out_bCacheFull) {
  if (!CheckInit("GetBufferStatusForPinnedEvent")) return VX_NotInitialized;
  CVxEvent* pEvent = FindEvent(in_eventID, VX_INVALID_GAME_OBJECT);
  if (!pEvent) return VX_IDNotFound;
  const VXRESULT eRes = GetBufferStatusForPinnedFiles(pEvent, nullptr, out_fPercent, out_bCacheFull);
  pEvent->Release();
  return eRes;
}

VXRESULT GetBufferStatusForPinnedEvent(const char* in_pszEventName, VxReal32& out_fPercent, bool& out_bCacheFull) {
  return GetBufferStatusForPinnedEvent(GetIDFromString(in_pszEventName), out_fPercent, out_bCacheFull);
}

void ExecuteActionOnPlayingID(VxActionOnEventType in_eActionType, VxPlayingID in_playingID,
                              VxTimeMs in_uTransitionDuration, VxUInt32 in_eFadeCurve) {
  if (!CheckInit("ExecuteActionOnPlayingID")) return;
  if (in_playingID == VX_INVALID_PLAYING_ID) return;  // names nothing: silently ignored
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_PlayingIDAction, VxQueuedMsg::Sizeof_PlayingIDAction());
  if (!pMsg) return;
  VxQueuedMsg_PlayingIDAction* pl = pMsg->Payload<VxQueuedMsg_PlayingIDAction>();
  pl->eActionToExecute = (VxUInt32)in_eActionType;
  pl->playingID = in_playingID;
  pl->uTransitionDuration = in_uTransitionDuration;
  pl->eFadeCurve = in_eFadeCurve;
  g_pAudioMgr->FinishQueueWrite();
}

VXRESULT RegisterResourceMonitorCallback(VxResourceMonitorCallbackFunc in_pCallback) {
  return VxResourceMonitor::Register(in_pCallback);
}

VXRESULT UnregisterResourceMonitorCallback(VxResourceMonitorCallbackFunc in_pCallback) {
  return VxResourceMonitor::Unregister(in_pCallback);
}

}  // namespace SoundEngine
}  // namespace VX
