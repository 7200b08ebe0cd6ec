/*
 * Turns play, stop and cancel calls into work for the audio side. Posts of an event by ID, narrow
 * name or wide name funnel into one PostEvent overload, which looks the event up, reserves a queue
 * record, fills it, registers a new playing ID with the playing manager and then finishes the
 * write. Source plug-in calls write a record of their own type through the same reserve, fill and
 * finish sequence, with no event and no registration. The cancel calls skip the queue and act on
 * the playing manager directly. Posting calls return 0 on failure.
 */
#include "soundengine/VxPostEvent.h"

#include <cstddef>
#include <cstring>

#include "base/VxHash.h"
#include "base/VxPlatform.h"
#include "events/VxEvent.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"
#include "soundengine/VxCallFrame.h"

using namespace VX::Monitor;
namespace Report = VX::SoundEngine::Report;

namespace {

// Characters kept of a wide event name; the buffer is one larger, 260 bytes, so that a terminator
// fits even when all 259 are used.
constexpr VxUInt32 kMaxNarrowedNameChars = 259;

using VX::SoundEngine::CallFrame::CheckInit;



// Failure of the post after its cause was reported: the poster's own report of a name.
void ReportFailedByName(const char* in_pszName, VxPlayingID in_targetPlayingID, VxGameObjectID in_gameObj,
                        VxUniqueID in_eventID) {
  Report::PostString(ErrorCode_FailedPostingEvent, ErrorLevel_Error, in_pszName,
                     MsgContext(in_targetPlayingID, in_gameObj, in_eventID));
}

// With external sources: creates the array, posts, and takes the array back when the post failed.
// in_bByName reports a creation failure without the ID argument, as the name's own report follows.
VxPlayingID PostWithExternals(VxUniqueID in_eventID, VxGameObjectID in_gameObj, VxUInt32 in_uFlags,
                              VxCallbackFunc in_pfn, void* in_pCookie, VxUInt32 in_cExternals,
                              const VxExternalSourceInfo* in_pExternals, VxPlayingID in_target, bool& out_bCreateFailed) {
  // Set before any return so that the caller's flag is defined on every path.
  out_bCreateFailed = false;
  VxCustomParamType custom;
  // With a count of 0 the source pointer is never looked at and no array exists to give back.
  if (in_cExternals) {
    ErrorCode eCode = ErrorCode_NoError;
    if (VxExternalSourceArray::Create(in_cExternals, in_pExternals, custom.pExternalSrcs, eCode) != VX_Success) {
      // The playing ID in the context is 0 because none has been drawn at this point.
      Report::PostU32(eCode, ErrorLevel_Error, in_eventID, MsgContext(0, in_gameObj, in_eventID));
      out_bCreateFailed = true;
      return 0;
    }
  }
  // A null custom parameter is passed when there are no external sources; the callee then fills
  // the record from a default-constructed one.
  const VxPlayingID id = VX::SoundEngine::PostEvent(in_eventID, in_gameObj, in_uFlags, in_pfn, in_pCookie,
                                                    custom.pExternalSrcs ? &custom : nullptr, in_target);
  // On a failed post no record holds the array (a cancelled record does not release it).
  if (!id && custom.pExternalSrcs) custom.pExternalSrcs->Release();
  return id;
}

}  // namespace

namespace VX {
namespace SoundEngine {

// Every event post ends here. Steps that can fail without a trace in the queue come first; once a
// record is reserved, each path must reach FinishQueueWrite, including the one where registration
// fails.
VxPlayingID PostEvent(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags,
                      VxCallbackFunc in_pfnCallback, void* in_pCookie, const VxCustomParamType* in_pCustomParam,
                      VxPlayingID in_targetPlayingID) {
  if (!CheckInit("PostEvent")) return 0;
  // The lookup takes a reference that this function owns until the record does, so each failure
  // below has to release it. A missing index is treated like an unknown event.
  CVxEvent* pEvent = g_pIndex ? static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(in_eventID)) : nullptr;
  if (!pEvent) {
    Report::PostU32(ErrorCode_EventIDNotFound, ErrorLevel_Error, in_eventID, MsgContext(0, in_gameObjectID, in_eventID));
    return 0;
  }
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_Event, VxQueuedMsg::Sizeof_Event(), &eRes);
  if (!pMsg) {  // the queue reported why (too large, or full inside a drain)
    pEvent->Release();
    return 0;
  }
  VxQueuedMsg_Event* pl = pMsg->Payload<VxQueuedMsg_Event>();
  // The lookup's reference moves into the record.
  pl->pEvent = static_cast<CVxIndexable*>(pEvent);
  VX_STORE_FIELD(pl->eventID, in_eventID);
  // A local copy lets the record and the playing manager read the same values whether or not the
  // caller supplied a parameter.
  const VxCustomParamType custom = in_pCustomParam ? *in_pCustomParam : VxCustomParamType();
  pl->pExternalSrcs = (void*)custom.pExternalSrcs;
  VX_STORE_FIELD(pl->customParam, custom.customParam);
  VX_STORE_FIELD(pl->reserved, custom.ui32Reserved);
  // Drawn only after the reservation succeeded, so a post refused by the queue uses up no playing
  // ID.
  const VxPlayingID playingID = GetNewPlayingID();
  VX_STORE_FIELD(pl->playingID, playingID);
  VX_STORE_FIELD(pl->targetPlayingID, in_targetPlayingID);
  VX_STORE_FIELD(pl->gameObjID, in_gameObjectID);
  // Registration before publication: the audio thread never reads a playing ID the playing
  // manager does not hold, and the caller's callback is in place when this call returns.
  VxPlayingID result = playingID;
  if (!g_pPlayingMgr || g_pPlayingMgr->AddPlayingID(playingID, in_gameObjectID, in_eventID, in_targetPlayingID,
                                                    in_pfnCallback, in_pCookie, in_uFlags, custom) != VX_Success) {
    // The reserved record cannot simply be abandoned: it is emptied, marked invalid and still
    // finished below. The event reference is dropped here and the record's pointer nulled, so that
    // the reference is not held in two places. The external sources stay with the caller, who sees
    // the 0 result and releases them.
    pEvent->Release();
    pl->pEvent = (CVxIndexable*)nullptr;
    pl->pExternalSrcs = (void*)nullptr;
    pMsg->type = QueuedMsgType_Invalid;
    result = 0;
  }
  g_pAudioMgr->FinishQueueWrite();
  return result;
}

// Failures are reported only by ID, as no name is known here.
VxPlayingID PostEvent(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags,
                      VxCallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32 in_cExternals,
                      const VxExternalSourceInfo* in_pExternalSources, VxPlayingID in_targetPlayingID) {
  bool bCreateFailed = false;
  return PostWithExternals(in_eventID, in_gameObjectID, in_uFlags, in_pfnCallback, in_pCookie, in_cExternals,
                           in_pExternalSources, in_targetPlayingID, bCreateFailed);
}

// The name is reduced to its ID and posted as such. A failed post can therefore give two reports:
// the cause, carrying the ID, and then one carrying the name as the caller wrote it.
VxPlayingID PostEvent(const char* in_pszEventName, VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags,
                      VxCallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32 in_cExternals,
                      const VxExternalSourceInfo* in_pExternalSources, VxPlayingID in_targetPlayingID) {
  const VxUniqueID eventID = GetIDFromString(in_pszEventName);
  bool bCreateFailed = false;
  const VxPlayingID id = PostWithExternals(eventID, in_gameObjectID, in_uFlags, in_pfnCallback, in_pCookie,
                                           in_cExternals, in_pExternalSources, in_targetPlayingID, bCreateFailed);
  if (!id) ReportFailedByName(in_pszEventName ? in_pszEventName : "", in_targetPlayingID, in_gameObjectID, eventID);
  return id;
}

VxPlayingID PostEvent(const wchar_t* in_pszEventName, VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags,
                      VxCallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32 in_cExternals,
                      const VxExternalSourceInfo* in_pExternalSources, VxPlayingID in_targetPlayingID) {
  char szNarrow[kMaxNarrowedNameChars + 1];
  szNarrow[0] = 0;
  if (in_pszEventName) VXPLATFORM::VxWideCharToChar(in_pszEventName, sizeof(szNarrow), szNarrow);
  // Ends the string at the last byte whatever the conversion wrote there.
  szNarrow[kMaxNarrowedNameChars] = 0;
  // A null name stays null instead of becoming an empty string, so both name overloads treat it
  // alike.
  return PostEvent(in_pszEventName ? szNarrow : (const char*)nullptr, in_gameObjectID, in_uFlags, in_pfnCallback,
                   in_pCookie, in_cExternals, in_pExternalSources, in_targetPlayingID);
}

namespace {
// Shared by play (action 0) and stop (action 1). The external source, custom parameter and target
// fields are cleared explicitly because the record has them but neither call supplies values.
VXRESULT WriteSourcePluginRecord(VxUInt32 in_plugInID, VxUInt32 in_companyID, VxGameObjectID in_gameObj,
                                 VxPlayingID in_playingID, VxUInt32 in_eAction) {
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_PlaySourcePlugin, VxQueuedMsg::Sizeof_PlaySourcePlugin(),
                                                &eRes);
  if (!pMsg) return eRes;
  VxQueuedMsg_PlaySourcePlugin* pl = pMsg->Payload<VxQueuedMsg_PlaySourcePlugin>();
  VX_STORE_FIELD(pl->gameObjID, in_gameObj);
  VX_STORE_FIELD(pl->playingID, in_playingID);
  VX_STORE_FIELD(pl->targetPlayingID, (VxPlayingID)0);
  pl->pExternalSrcs = (void*)nullptr;
  VX_STORE_FIELD(pl->customParam, (VxUInt64)0);
  VX_STORE_FIELD(pl->reserved, (VxUInt32)0);
  VX_STORE_FIELD(pl->pluginID, in_plugInID);
  VX_STORE_FIELD(pl->companyID, in_companyID);
  VX_STORE_FIELD(pl->eAction, in_eAction);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}
}  // namespace

// The playing ID is drawn first because the record carries it; if the record cannot be written,
// the ID is discarded and 0 is returned.
VxPlayingID PlaySourcePlugin(VxUInt32 in_plugInID, VxUInt32 in_companyID, VxGameObjectID in_gameObjectID) {
  if (!CheckInit("PlaySourcePlugin")) return 0;
  const VxPlayingID playingID = GetNewPlayingID();
  return WriteSourcePluginRecord(in_plugInID, in_companyID, in_gameObjectID, playingID, 0) == VX_Success ? playingID : 0;
}

// The record names the instance by plug-in, company and playing ID, with no game object.
VXRESULT StopSourcePlugin(VxUInt32 in_plugInID, VxUInt32 in_companyID, VxPlayingID in_playingID) {
  if (!CheckInit("StopSourcePlugin")) return VX_NotInitialized;
  WriteSourcePluginRecord(in_plugInID, in_companyID, VX_INVALID_GAME_OBJECT, in_playingID, 1);
  return VX_Success;
}

// Takes effect during the call, not in queue order with earlier posts; without a playing manager
// it does nothing.
void CancelEventCallbackCookie(void* in_pCookie) {
  if (!CheckInit("CancelEventCallbackCookie")) return;
  if (g_pPlayingMgr) g_pPlayingMgr->CancelCallbackCookie(in_pCookie);
}

void CancelEventCallbackGameObject(VxGameObjectID in_gameObjectID) {
  if (!CheckInit("CancelEventCallbackGameObject")) return;
  if (g_pPlayingMgr) g_pPlayingMgr->CancelCallbackGameObject(in_gameObjectID);
}

void CancelEventCallback(VxPlayingID in_playingID) {
  if (!CheckInit("CancelEventCallback")) return;
  if (g_pPlayingMgr) g_pPlayingMgr->CancelCallback(in_playingID);
}

}  // namespace SoundEngine
}  // namespace VX
