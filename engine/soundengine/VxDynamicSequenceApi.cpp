#include "soundengine/VxDynamicSequenceApi.h"

#include "gamesync/VxRTPCKey.h"  // VxCurveInterpolation
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"
#include "soundengine/VxCallFrame.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace DynamicSequence {
namespace {

constexpr const char* kCommandFunc = "VX::DynamicSequence::Play/Pause/Resume/Stop/Break";

// The sequences live in the object index, which a running engine always has.
bool CheckInit(const char* in_pszCall) { return SoundEngine::CallFrame::CheckInit(in_pszCall) && g_pIndex; }

// The sequence of the playing ID with one reference, closed or not; null after code 124.
CVxDynamicSequence* FindSequence(VxPlayingID in_playingID) {
  CVxDynamicSequence* pSeq =
      static_cast<CVxDynamicSequence*>(g_pIndex->GetDynamicSequences().AddRefIndexable(in_playingID));
  if (!pSeq)
    Report::PostU32(ErrorCode_DynamicSequenceIdNotFound, ErrorLevel_Error, in_playingID, MsgContext(in_playingID));
  return pSeq;
}

// The open sequence of the playing ID with one reference; null after code 124 or 120, and then
// code 131 naming in_pszFunc.
CVxDynamicSequence* FindOpenSequence(VxPlayingID in_playingID, const char* in_pszFunc) {
  CVxDynamicSequence* pSeq = FindSequence(in_playingID);
  if (pSeq && pSeq->WasClosed()) {
    Report::Post(ErrorCode_DynamicSequenceAlreadyClosed, ErrorLevel_Error, MsgContext(in_playingID));
    pSeq->Release();
    pSeq = nullptr;
  }
  if (!pSeq)
    Report::PostArgs(ErrorCode_SoundEnginePlayingIdNotFound, ErrorLevel_Error, MsgContext(in_playingID),
                     (unsigned int)in_playingID, in_pszFunc);
  return pSeq;
}

// Record 25; the lookup's reference moves into it. Close marks the sequence closed first, so that
// the game's next call is refused even before the audio thread runs the record.
VXRESULT WriteCommand(VxPlayingID in_playingID, VxUInt32 in_eCommand, VxTimeMs in_iMs, VxUInt32 in_eCurve) {
  if (!CheckInit("_DynamicSequenceCommand")) return VX_NotInitialized;
  CVxDynamicSequence* pSeq = FindOpenSequence(in_playingID, kCommandFunc);
  if (!pSeq) return VX_PlayingIDNotFound;
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_DynamicSequenceCmd, VxQueuedMsg::Sizeof_DynamicSequenceCmd(), &eRes);
  if (!pMsg) {
    pSeq->Release();
    return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  }
  if (in_eCommand == VxDynamicSequenceCommand_Close) pSeq->Close();
  VxQueuedMsg_DynamicSequenceCmd* pl = pMsg->Payload<VxQueuedMsg_DynamicSequenceCmd>();
  pl->pDynamicSequence = pSeq;
  pl->eCommand = in_eCommand;
  pl->uTransitionDuration = in_iMs;
  pl->eFadeCurve = in_eCurve;
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT WriteSeek(VxPlayingID in_playingID, VxSeekPosition in_position, bool in_bPercent, bool in_bSnap) {
  if (!CheckInit("Seek")) return VX_NotInitialized;
  CVxDynamicSequence* pSeq = FindOpenSequence(in_playingID, "VX::DynamicSequence::Seek");
  if (!pSeq) return VX_PlayingIDNotFound;
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg =
      g_pAudioMgr->ReserveQueue(QueuedMsgType_DynamicSequenceSeek, VxQueuedMsg::Sizeof_DynamicSequenceSeek(), &eRes);
  if (!pMsg) {
    pSeq->Release();
    return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  }
  VxQueuedMsg_DynamicSequenceSeek* pl = pMsg->Payload<VxQueuedMsg_DynamicSequenceSeek>();
  pl->pDynamicSequence = pSeq;
  pl->position = in_position;
  pl->bIsSeekRelativeToDuration = in_bPercent ? 1 : 0;
  pl->bSnapToMarker = in_bSnap ? 1 : 0;
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

}  // namespace

VxPlayingID Open(VxGameObjectID in_go, VxUInt32 in_uFlags, VxCallbackFunc in_pfnCallback, void* in_pCookie,
                 DynamicSequenceType in_eType) {
  if (!CheckInit("Open")) return 0;
  const VxPlayingID playingID = GetNewPlayingID();
  // The creator's reference: given back by the close record (or at the engine's end).
  bool bExists = false;
  CVxDynamicSequence* pSeq =
      g_pIndex->GetDynamicSequences().CreateInIndex<CVxDynamicSequence>(playingID, bExists, in_eType);
  if (!pSeq) return 0;
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg =
      g_pAudioMgr->ReserveQueue(QueuedMsgType_OpenDynamicSequence, VxQueuedMsg::Sizeof_OpenDynamicSequence(), &eRes);
  if (!pMsg) {
    pSeq->Release();
    return 0;
  }
  VxQueuedMsg_OpenDynamicSequence* pl = pMsg->Payload<VxQueuedMsg_OpenDynamicSequence>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->playingID = playingID;
  pl->targetPlayingID = VX_INVALID_PLAYING_ID;
  pl->pExternalSrcs = (void*)nullptr;
  VX_STORE_FIELD(pl->customParam, (VxUInt64)0);
  pl->reserved = 0;
  pl->pDynamicSequence = pSeq;
  // Registered before publication, as a post's playing ID is; the active use it starts with is
  // the sequence's until its close.
  VxPlayingID result = playingID;
  if (!g_pPlayingMgr || g_pPlayingMgr->AddPlayingID(playingID, in_go, VxCustomParamType(), in_pfnCallback, in_pCookie,
                                                    in_uFlags, 0) != VX_Success) {
    pl->pDynamicSequence = (CVxDynamicSequence*)nullptr;
    pMsg->type = QueuedMsgType_Invalid;  // skipped by the reader
    pSeq->Release();
    result = 0;
  }
  g_pAudioMgr->FinishQueueWrite();
  return result;
}

VXRESULT Close(VxPlayingID in_playingID) {
  return WriteCommand(in_playingID, VxDynamicSequenceCommand_Close, 0, VxCurveInterpolation_Linear);
}
VXRESULT Play(VxPlayingID in_playingID, VxTimeMs in_iMs, VxUInt32 in_eCurve) {
  return WriteCommand(in_playingID, VxDynamicSequenceCommand_Play, in_iMs, in_eCurve);
}
VXRESULT Pause(VxPlayingID in_playingID, VxTimeMs in_iMs, VxUInt32 in_eCurve) {
  return WriteCommand(in_playingID, VxDynamicSequenceCommand_Pause, in_iMs, in_eCurve);
}
VXRESULT Resume(VxPlayingID in_playingID, VxTimeMs in_iMs, VxUInt32 in_eCurve) {
  return WriteCommand(in_playingID, VxDynamicSequenceCommand_Resume, in_iMs, in_eCurve);
}
VXRESULT Stop(VxPlayingID in_playingID, VxTimeMs in_iMs, VxUInt32 in_eCurve) {
  return WriteCommand(in_playingID, VxDynamicSequenceCommand_Stop, in_iMs, in_eCurve);
}
VXRESULT Break(VxPlayingID in_playingID) {
  return WriteCommand(in_playingID, VxDynamicSequenceCommand_Break, 0, VxCurveInterpolation_Linear);
}

VXRESULT Seek(VxPlayingID in_playingID, VxTimeMs in_iPosition, bool in_bSnap) {
  VxSeekPosition position;
  position.iPosition = in_iPosition;
  return WriteSeek(in_playingID, position, false, in_bSnap);
}
VXRESULT Seek(VxPlayingID in_playingID, VxReal32 in_fPercent, bool in_bSnap) {
  VxSeekPosition position;
  position.fPercent = in_fPercent;
  return WriteSeek(in_playingID, position, true, in_bSnap);
}

VXRESULT GetPauseTimes(VxPlayingID in_playingID, VxUInt32& out_uTime, VxUInt32& out_uDuration) {
  if (!CheckInit("GetPauseTimes")) return VX_NotInitialized;
  CVxDynamicSequence* pSeq = FindOpenSequence(in_playingID, "VX::DynamicSequence::GetPauseTimes");
  if (!pSeq) return VX_PlayingIDNotFound;
  pSeq->GetPauseTimes(out_uTime, out_uDuration);
  pSeq->Release();
  return VX_Success;
}

VXRESULT GetPlayingItem(VxPlayingID in_playingID, VxUniqueID& out_audioNodeID, void*& out_pCustomInfo) {
  if (!CheckInit("GetPlayingItem")) return VX_NotInitialized;
  CVxDynamicSequence* pSeq = FindOpenSequence(in_playingID, "VX::DynamicSequence::GetPlayingItem");
  if (!pSeq) return VX_PlayingIDNotFound;
  pSeq->GetQueuedItem(out_audioNodeID, out_pCustomInfo);
  pSeq->Release();
  return VX_Success;
}

Playlist* LockPlaylist(VxPlayingID in_playingID) {
  if (!CheckInit("LockPlaylist")) return nullptr;
  CVxDynamicSequence* pSeq = FindSequence(in_playingID);
  if (!pSeq) return nullptr;
  // The reference goes and the lock stays held until UnlockPlaylist; the creator's reference
  // keeps the sequence until its close record has run.
  Playlist* pList = pSeq->LockPlaylist();
  pSeq->Release();
  return pList;
}

VXRESULT UnlockPlaylist(VxPlayingID in_playingID) {
  if (!CheckInit("UnlockPlaylist")) return VX_NotInitialized;
  CVxDynamicSequence* pSeq = FindSequence(in_playingID);
  if (!pSeq) return VX_PlayingIDNotFound;
  pSeq->UnlockPlaylist();
  pSeq->Release();
  return VX_Success;
}

}  // namespace DynamicSequence
}  // namespace SoundEngine
}  // namespace VX
