/*
 * Drives interactive music from the sound engine's global callbacks and keeps a list of the
 * contexts playing at the top of a music tree. The context tree registers and removes contexts
 * through s_ctxOwner. Each frame ProcessNextFrame pushes pending edits to the contexts, records
 * segment positions and runs each sequencer. A state change may wait in
 * s_queuePendingStateChanges, where the record's address is the handle a sequencer hands back when
 * the change is due or must move. VX::MusicEngine::Init has to succeed before the handlers are
 * installed, and the Term callback takes the handlers and the renderer down.
 */
#include "music/VxMusicEngine.h"

#include <cstddef>
#include <new>
#include "proxies/VxMusicProxyConnected.h"

#include "comm/VxSettingsSnapshots.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxList2.h"
#include "base/VxListBare.h"
#include "containers/VxSoundBase.h"
#include "events/VxURenderer.h"
#include "gamesync/VxStateMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMusicTransAware.h"
#include "music/VxMusicBank.h"
#include "music/VxMusicCtx.h"
#include "music/VxMusicNode.h"
#include "music/VxMusicPBI.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxUnloadHandlers.h"

namespace {
// The link is a field of the context itself, so listing one needs no allocation and a context can
// be in this list only once at a time. The list does not own its contexts.
struct VxNextTopLevelCtxSibling {
  static CVxMatrixAwareCtx*& Get(CVxMatrixAwareCtx* in_pCtx) { return in_pCtx->pNextTopLevelSibling; }
};
typedef VxListBare<CVxMatrixAwareCtx, VxNextTopLevelCtxSibling> VxTopLevelCtxList;
VxTopLevelCtxList s_listCtx;

// What the context tree calls: the renderer's static functions.
class CVxRendererCtxOwner final : public IVxMusicCtxOwner {
 public:
  VXRESULT AddChild(CVxMatrixAwareCtx* in_pCtx, UserParams& in_rUserParams, CVxRegisteredObj* in_pGameObj,
                    bool in_bPlayDirectly) override {
    return CVxMusicRenderer::AddChild(in_pCtx, in_rUserParams, in_pGameObj, in_bPlayDirectly);
  }
  void RemoveChild(CVxMusicCtx* in_pCtx) override { CVxMusicRenderer::RemoveChild(in_pCtx); }
  void PerformDelayedStateChange(void* in_pRecord) override { CVxMusicRenderer::PerformDelayedStateChange(in_pRecord); }
  void RescheduleDelayedStateChange(void* in_pRecord) override {
    CVxMusicRenderer::RescheduleDelayedStateChange(in_pRecord);
  }
};
// Holds no state, so one static object does. The renderer's Init publishes it to the context tree
// and Destroy withdraws it.
CVxRendererCtxOwner s_ctxOwner;

// Newest first; grows one node at a time beyond the 4 reserved.
CVxList2<CVxMusicRenderer::VxStateChangeRecord> s_queuePendingStateChanges;

// One function both installs and removes, so the two sides cannot drift apart: a handler added
// here is also cleared on termination, by passing null in its place.
void InstallHandlers(bool in_bInstall) {
  VX::SoundEngine::AddExternalStateHandler(in_bInstall ? CVxMusicRenderer::SetState : nullptr);
  VX::SoundEngine::AddExternalBankHandler(in_bInstall ? VxMusicBank::LoadBankItem : nullptr);
  VX::SoundEngine::AddExternalUnloadBankHandler(in_bInstall ? VxMusicBank::UnloadBankSlot : nullptr);
  VX::SoundEngine::AddExternalUnloadMediaHandler(in_bInstall ? VxMusicBank::UnloadMediaPtr : nullptr);
  VX::SoundEngine::AddExternalProfileHandler(in_bInstall ? CVxMusicRenderer::HandleProfiling : nullptr);
}

VXRESULT RegisterRendererCallback(VxGlobalCallbackFunc in_pFunc, VxUInt32 in_eLocation) {
  return VX::SoundEngine::RegisterGlobalCallback(in_pFunc, in_eLocation, nullptr, CVxMusicRenderer::kPluginType,
                                                 CVxMusicRenderer::kCompanyID, CVxMusicRenderer::kPluginID);
}
}  // namespace

// A filter left null or 0 accepts anything. With no object filter, playing ID filter 0 takes a
// context with ID 12, and filter 7 refuses it.
bool CheckObjAndPlayingID(const CVxRegisteredObj* in_pFilterObj, const CVxRegisteredObj* in_pCtxObj,
                          VxPlayingID in_filterPlayingID, VxPlayingID in_ctxPlayingID) {
  return (!in_pFilterObj || in_pFilterObj == in_pCtxObj) && (in_filterPlayingID == 0 || in_filterPlayingID == in_ctxPlayingID);
}

bool CVxMusicRenderer::s_bInitialized = false;
VxMusicSettings CVxMusicRenderer::s_settings = {1.0f};
CVxSegmentInfoRepository CVxMusicRenderer::s_segmentInfoRepository;
// These three flags are requests that wait for the next frame: setters raise them at any point
// between frames and ProcessNextFrame acts on them and clears them.
bool CVxMusicRenderer::s_bMustNotify = false;
bool CVxMusicRenderer::s_bLiveEdit = false;
bool CVxMusicRenderer::s_bEditDirty = false;

VXRESULT CVxMusicRenderer::Init(const VxMusicSettings* in_pSettings) {
  if (in_pSettings)
    s_settings.fStreamingLookAheadRatio = in_pSettings->fStreamingLookAheadRatio;
  else
    VX::MusicEngine::GetDefaultInitSettings(s_settings);
  s_segmentInfoRepository.Init();
  // Clears requests left from an earlier run, so the first frame does not act on edits made before
  // this start.
  s_bMustNotify = s_bLiveEdit = s_bEditDirty = false;
  // The list is released on the spot when the reservation fails, because s_bInitialized is still
  // false and Destroy returns at once in that state.
  const VXRESULT eRes = s_queuePendingStateChanges.Reserve(4);
  if (eRes != VX_Success) {
    s_queuePendingStateChanges.Term();
    return VX_InsufficientMemory;
  }
  s_bInitialized = true;
  // Published last, once the list and the repository are ready, since the tree can call AddChild
  // through the owner from here on.
  VxMusicCtxOwner::Set(&s_ctxOwner);
  return VX_Success;
}

void CVxMusicRenderer::Destroy() {
  if (!s_bInitialized) return;
  // Contexts are stopped while the owner is still published, so that one ending during its stop
  // can still reach RemoveChild and give back its sequencer, node count and registration.
  // Withdrawing the owner first would cut that path.
  StopAll();
  VxMusicCtxOwner::Set(nullptr);
  s_listCtx.RemoveAll();
  s_segmentInfoRepository.Term();
  s_queuePendingStateChanges.Term();
  CVxMusicTransAware::TermPanicTransitionRule();
  s_bInitialized = false;
}

// Only raises flags, so several notifications between two frames cost one walk over the contexts.
// The last call before the frame decides the live-edit value.
void CVxMusicRenderer::MusicNotification(bool in_bLiveEdit) {
  s_bMustNotify = true;
  s_bLiveEdit = in_bLiveEdit;
}

VXRESULT CVxMusicRenderer::GetPlayingSegmentInfo(VxPlayingID in_playingID, VxSegmentInfo& out_info, bool in_bExtrapolate) {
  return s_segmentInfoRepository.GetSegmentInfo(in_playingID, out_info, in_bExtrapolate);
}

// ---- Playing a clip ---------------------------------------------------------------------------

VXRESULT CVxMusicRenderer::Play(CVxMusicCtx* in_pParentCtx, CVxSoundBase* in_pSound, CVxSource* in_pSource,
                                CVxRegisteredObj* in_pGameObj, TransParams& in_transParams, UserParams& in_userParams,
                                bool in_bPlayDirectly, const VxTrackSrc& in_trackSrc, VxUInt32 in_uSourceOffset,
                                VxUInt32 in_uFrameOffset, VxReal32 in_fPlaybackSpeed, CVxMusicPBI*& out_pPBI) {
  // The starting value stands for the two cases below that never set it, no source and no memory
  // for the instance. Both then take the failure path and post the error. A null sound returns
  // earlier and posts nothing, as there is no sound to report on.
  VXRESULT eRes = VX_Fail;
  out_pPBI = nullptr;
  if (!in_pSound) return VX_Fail;
  VxUInt32 eReason = 0;
  bool bCountsTaken = false;
  bool bInitialised = false;
  VxUInt32 eBehavior = 0;
  const bool bAllowVirtual = CVxURenderer::GetVirtualBehaviorAction(in_pSound, nullptr, eBehavior);
  VxReal32 fMaxRadius = 0.0f;
  const PriorityInfoCurrent prio = CVxURenderer::_CalcInitialPriority(in_pSound, in_pGameObj, fMaxRadius);
  // The limit is checked before anything is created, so a refused clip costs no instance. Results
  // other than VX_Fail go on and are handed to IncrementPlayCountAndInit further down.
  const VXRESULT eLimit = CVxURenderer::ValidateGlobalLimit(prio.GetCurrent(), eReason);
  CVxMusicPBI* pPBI = nullptr;
  VxPBIParams params;
  if (eLimit == VX_Fail) {
    eRes = VX_PartialSuccess;
  } else if (in_pSource) {
    params.pGameObj = in_pGameObj;
    params.userParams = in_userParams;
    params.playHistory.Init();
    params.uFrameOffset = in_uFrameOffset;
    params.bPlayDirectly = in_bPlayDirectly;
    params.playTargetID = in_pParentCtx ? in_pParentCtx->GetPlayTargetID(0) : 0;
    // A clip voice takes its block from the voices' pool, as every plain voice does: a steady
    // stream of clips calls no allocator once the pool has grown to the voices alive at once.
    static_assert(alignof(CVxMusicPBI) <= alignof(std::max_align_t), "a pool block is aligned for any voice");
    // The pool is tried first and VxNew is the fallback. Only the pool's blocks get SetPooled,
    // since the two kinds of storage come from different allocators.
    if (void* pBlock = CVxURenderer::AllocPooledPBIBlock(sizeof(CVxMusicPBI))) {
      pPBI = new (pBlock) CVxMusicPBI(params, in_pParentCtx, in_pSound, in_pSource, in_trackSrc, prio, in_uSourceOffset,
                                      in_fPlaybackSpeed);
      pPBI->SetPooled();
    } else {
      pPBI = VxNew(VxMemID_Object, CVxMusicPBI(params, in_pParentCtx, in_pSound, in_pSource, in_trackSrc, prio,
                                               in_uSourceOffset, in_fPlaybackSpeed));
    }
    if (pPBI) {
      bool bUnder = false;
      eRes = pPBI->PreInit(fMaxRadius, nullptr, bAllowVirtual, eReason, &params.initialSoundParams, bUnder);
      if (eRes == VX_Success) {
        // An instance PreInit reports as under the threshold skips the limit check unless its
        // behaviour is to continue to play. One that is not under is checked whatever its
        // behaviour.
        const bool bCheckLimits = !bUnder || eBehavior == VxBelowThresholdBehavior_ContinueToPlay;
        eRes = CVxURenderer::IncrementPlayCountAndInit(in_pSound, in_pGameObj, prio.GetCurrent(), eLimit, bAllowVirtual,
                                                       eReason, pPBI, bCheckLimits);
        // Set even when the call fails, so ClearPBIAndDecrement below is told to give the counts
        // back. It stays false when PreInit failed, because no counts were taken then.
        bCountsTaken = true;
        bInitialised = eRes == VX_Success;
      }
      if (eRes == VX_Success) {
        pPBI->CalcEffectiveParams(&params.initialSoundParams);
        // Out_pPBI is set only once the play command is queued, so the caller never receives an
        // instance that the failure path below releases.
        eRes = Play(pPBI, in_transParams);
        if (eRes == VX_Success) {
          out_pPBI = pPBI;
          return VX_Success;
        }
      }
    }
  }
  // From here on the play has failed or was refused. The pointer is null when the limit refused,
  // the source was missing or no memory was had, and the release call below is made in those cases
  // too.
  CVxPBI* pBase = pPBI;
  // Covers only an instance that did not get through initialisation. One that was initialised and
  // then failed to queue skips this registration.
  if (pBase && !bInitialised && in_userParams.PlayingID() != 0 && g_pPlayingMgr) {
    VxUInt32 uFlags = 0;
    g_pPlayingMgr->SetPBI(in_userParams.PlayingID(), pBase, in_pGameObj, &uFlags);
  }
  CVxURenderer::ClearPBIAndDecrement(in_pSound, pBase, bCountsTaken, in_pGameObj);
  const VxGameObjectID goID = in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT;
  // A refusal keeps the reason the limit code gave and posts no error. Any other failure gets
  // reason 30 and the PlayFailed error. Both are reported through MonitorNotif.
  if (eRes != VX_PartialSuccess) {
    if (eRes == VX_Success) eRes = VX_Fail;
    eReason = 30;
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_PlayFailed, VX::Monitor::ErrorLevel_Error,
                                in_userParams.PlayingID(), goID, in_pSound->ID());
  }
  in_pSound->MonitorNotif(eReason, goID, in_userParams, params.playHistory);
  return eRes;
}

VXRESULT CVxMusicRenderer::Play(CVxMusicPBI* in_pPBI, TransParams& in_transParams) {
  return CVxURenderer::Play(in_pPBI, in_transParams, 0);
}

// ---- Top-level contexts --------------------------------------------------------------------------
// The music contexts played at the top of a tree, each with its matrix sequencer, newest first.
// Every walk takes the next context before working on one: a context may leave the list during
// its own stop or frame.

namespace {

// Runs in_fn on every top-level context, the next one taken first.
template <class F>
void ForEachTopLevelCtx(F in_fn) {
  // The next pointer is saved before in_fn runs, so in_fn may remove or destroy the context it is
  // given. It must not remove the one after it, because the saved pointer would then lead to a
  // context that is gone.
  for (CVxMatrixAwareCtx* p = s_listCtx.First(); p;) {
    CVxMatrixAwareCtx* pNext = p->pNextTopLevelSibling;
    in_fn(p);
    p = pNext;
  }
}

// Whether a transport or seek request for the node takes the context.
bool TakesRequest(CVxMatrixAwareCtx* in_pCtx, CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj,
                  VxPlayingID in_playingID) {
  // A context without a sequencer takes no request, as the object and playing ID to compare live
  // in the sequencer.
  const CVxMatrixSequencer* pSeq = in_pCtx->Sequencer();
  return pSeq && in_pCtx->Node() == in_pNode &&
         CheckObjAndPlayingID(in_pGameObj, pSeq->GameObjectPtr(), in_playingID, pSeq->PlayingID());
}
}  // namespace

// Takes back both things AddChild did to the node, the activity count and the entry among the
// active nodes, so it fits a node that got through both steps.
void CVxMusicRenderer::ReleaseNode(CVxMusicNode* in_pNode) {
  in_pNode->DecrementActivityCount(1);
  CVxURenderer::RemoveFromActiveNodes(in_pNode);
}

VXRESULT CVxMusicRenderer::AddChild(CVxMatrixAwareCtx* in_pCtx, UserParams& in_rUserParams,
                                    CVxRegisteredObj* in_pGameObj, bool in_bPlayDirectly) {
  // Created first because it is the easiest thing to undo: the failure paths below delete it
  // before the context knows of it, and in_pCtx stays untouched.
  CVxMatrixSequencer* pSeq =
      VxNew(VxMemID_Object, CVxMatrixSequencer(in_pCtx, in_rUserParams, in_pGameObj, in_bPlayDirectly));
  if (!pSeq) return VX_Fail;
  CVxMusicNode* pNode = in_pCtx->Node();
  if (!pNode || !pNode->IncrementActivityCount(1)) {
    if (pNode) ReleaseNode(pNode);
    VxDelete(VxMemID_Object, pSeq);
    return VX_Fail;
  }
  const VXRESULT eActive = CVxURenderer::AddToActiveNodes(pNode);
  // The node did not get onto the active list, so only its count is taken back here. ReleaseNode
  // would also try to remove it from that list.
  if (eActive != VX_Success) {
    pNode->DecrementActivityCount(1);
    VxDelete(VxMemID_Object, pSeq);
    return eActive;
  }
  // From this line the context counts as registered. A failing result from the playing manager is
  // returned without undoing anything, and RemoveChild is what takes the context down again.
  s_listCtx.AddFirst(in_pCtx);
  in_pCtx->SetSequencer(pSeq);
  VXRESULT eRes = VX_Success;
  const VxPlayingID playingID = in_rUserParams.PlayingID();
  if (playingID != 0 && g_pPlayingMgr) {
    VxUInt32 uFlags = 0;
    eRes = g_pPlayingMgr->SetPBI(playingID, in_pCtx, in_pGameObj, &uFlags);
    // Without a repository entry the flag is dropped before the context stores it.
    // ProcessNextFrame and RemoveChild both test the stored flag, so neither touches an entry that
    // does not exist.
    if ((uFlags & kNotifPlayPosition) && s_segmentInfoRepository.CreateEntry(playingID) != VX_Success)
      uFlags &= ~kNotifPlayPosition;
    in_pCtx->SetRegisteredNotif(uFlags);
    g_pPlayingMgr->NotifyMusicPlayStarted(playingID);
  }
  return eRes;
}

void CVxMusicRenderer::RemoveChild(CVxMusicCtx* in_pCtx) {
  // The walk serves two ends: it finds out whether the context is registered at all, and it yields
  // the derived pointer for the base pointer passed in, without a cast.
  CVxMatrixAwareCtx* pCtx = nullptr;
  for (CVxMatrixAwareCtx* p = s_listCtx.First(); p; p = p->pNextTopLevelSibling)
    if (p == in_pCtx) pCtx = p;
  if (!pCtx) return;  // never registered (its AddChild failed)
  // Unlinked before the rest is torn down, so a walk started by one of the calls below no longer
  // meets this context.
  s_listCtx.Remove(pCtx);
  CVxMatrixSequencer* pSeq = pCtx->Sequencer();
  if (!pSeq) return;
  const VxPlayingID playingID = pSeq->PlayingID();
  if (playingID != 0) {
    if (pCtx->GetRegisteredNotif() & kNotifPlayPosition) s_segmentInfoRepository.RemoveEntry(playingID);
    if (g_pPlayingMgr) g_pPlayingMgr->Remove(playingID, pCtx);
  }
  if (CVxMusicNode* pNode = pCtx->Node()) ReleaseNode(pNode);
  // Deleted last, since the playing ID used above is read from it.
  VxDelete(VxMemID_Object, pSeq);
}

VxUInt32 CVxMusicRenderer::NumTopLevelContexts() {
  VxUInt32 n = 0;
  ForEachTopLevelCtx([&n](CVxMatrixAwareCtx*) { ++n; });
  return n;
}

// Goes through ForEachTopLevelCtx because a stop may end the context at once, which unlinks it and
// deletes its sequencer.
void CVxMusicRenderer::Stop(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj, TransParams& in_rParams,
                            VxPlayingID in_playingID) {
  ForEachTopLevelCtx([&](CVxMatrixAwareCtx* p) {
    if (TakesRequest(p, in_pNode, in_pGameObj, in_playingID)) p->_Stop(in_rParams, VX_NO_IN_BUFFER_STOP_REQUESTED);
  });
}

void CVxMusicRenderer::Pause(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj, TransParams& in_rParams,
                             VxPlayingID in_playingID) {
  // The link is read after _Pause returns, so this plain walk needs the context to be still in the
  // list then. Resume walks the same way.
  for (CVxMatrixAwareCtx* p = s_listCtx.First(); p; p = p->pNextTopLevelSibling)
    if (TakesRequest(p, in_pNode, in_pGameObj, in_playingID)) p->_Pause(in_rParams);
}

void CVxMusicRenderer::Resume(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj, TransParams& in_rParams,
                              VxPlayingID in_playingID, bool in_bIsMasterResume) {
  for (CVxMatrixAwareCtx* p = s_listCtx.First(); p; p = p->pNextTopLevelSibling)
    if (TakesRequest(p, in_pNode, in_pGameObj, in_playingID)) p->_Resume(in_rParams, in_bIsMasterResume);
}

// The answer tells whether there was a context to stop, not whether the sound has ended. Default
// transition parameters are used, where Stop passes on the caller's.
bool CVxMusicRenderer::StopAll() {
  bool bAny = false;
  ForEachTopLevelCtx([&bAny](CVxMatrixAwareCtx* p) {
    TransParams params;
    p->_Stop(params, 0);
    bAny = true;
  });
  return bAny;
}

namespace {
// A seek the context took: music starts again for the playing ID and the monitor hears where.
void NotifySeeked(CVxMatrixSequencer* in_pSeq, VxUniqueID in_nodeID, VxUInt32 in_eReason, VxInt32 in_iValue) {
  // The start notification is sent again for a playing ID that already had one from AddChild, so
  // listeners see one for each successful seek as well.
  if (g_pPlayingMgr) g_pPlayingMgr->NotifyMusicPlayStarted(in_pSeq->PlayingID());
  const CVxRegisteredObj* pObj = in_pSeq->GameObjectPtr();
  VxCntrHistArray hist;
  VxMonitor::Monitor_ObjectNotif(in_pSeq->PlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                 in_pSeq->GetUserParams().CustomParam(), in_eReason, hist, in_nodeID, false, in_iValue);
}

template <class F>
void SeekEach(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, F in_seek) {
  ForEachTopLevelCtx([&](CVxMatrixAwareCtx* p) {
    CVxMatrixSequencer* pSeq = p->Sequencer();
    if (!pSeq || p->Node() != in_pNode || (in_pGameObj && pSeq->GameObjectPtr() != in_pGameObj) ||
        (in_playingID != 0 && pSeq->PlayingID() != in_playingID))
      return;
    // The error carries the request's filter values rather than the context's own. A request for
    // any object and any playing ID reports VX_INVALID_GAME_OBJECT and 0, and one error is posted
    // for each context that refuses.
    if (!in_seek(p, pSeq))
      VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_MusicRendererSeekingFailed, VX::Monitor::ErrorLevel_Error,
                                  in_playingID, in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                                  in_pNode ? in_pNode->ID() : 0);
  });
}
}  // namespace

void CVxMusicRenderer::SeekTimeAbsolute(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj,
                                        VxPlayingID in_playingID, VxInt32 in_iMs, bool in_bSnapToCue) {
  SeekEach(in_pNode, in_pGameObj, in_playingID, [&](CVxMatrixAwareCtx* p, CVxMatrixSequencer* pSeq) {
    // Copied afresh for each context, so a change the seek makes to the value, such as a snap to a
    // cue, stays with that context and is what the monitor is told.
    VxInt32 iMs = in_iMs;
    if (p->SeekTimeAbsolute(iMs, in_bSnapToCue) != VX_Success) return false;
    // The node is not null here: AddChild refuses a context without a node, and SeekEach passes on
    // only contexts whose node equals in_pNode.
    NotifySeeked(pSeq, in_pNode->ID(), 28, iMs);
    return true;
  });
}

void CVxMusicRenderer::SeekPercent(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID,
                                   VxReal32 in_fPercent, bool in_bSnapToCue) {
  SeekEach(in_pNode, in_pGameObj, in_playingID, [&](CVxMatrixAwareCtx* p, CVxMatrixSequencer* pSeq) {
    VxReal32 fPercent = in_fPercent;
    if (p->SeekPercent(fPercent, in_bSnapToCue) != VX_Success) return false;
    // The notification's time field carries the percent as a float's bits.
    const VxReal32 fHundred = fPercent * 100.0f;
    VxInt32 iBits = 0;
    // The bits are copied, not converted. A fraction of 0.25 becomes 25.0f and travels as
    // 0x41C80000, and a reader has to copy it back into a float to get 25. A plain cast would send
    // the integer 25 and lose any decimals.
    std::memcpy(&iBits, &fHundred, sizeof(iBits));
    NotifySeeked(pSeq, in_pNode->ID(), 29, iBits);
    return true;
  });
}

// The MIDI clips of every tree read their media in place: each clip manager moves its clips to
// another copy or stops them before the slot or the media goes.
void CVxMusicRenderer::NotifySlotUnloading(CVxUsageSlot* in_pSlot, bool in_bRelocate) {
  ForEachTopLevelCtx([&](CVxMatrixAwareCtx* p) {
    if (CVxMatrixSequencer* pSeq = p->Sequencer()) pSeq->GetMidiClipMgr().NotifySlotUnloading(in_pSlot, in_bRelocate);
  });
}
VxUInt32 CVxMusicRenderer::NumMidiClips() {
  VxUInt32 n = 0;
  ForEachTopLevelCtx([&n](CVxMatrixAwareCtx* p) {
    if (CVxMatrixSequencer* pSeq = p->Sequencer()) n += pSeq->GetMidiClipMgr().NumClips();
  });
  return n;
}
void CVxMusicRenderer::NotifyMediaUnloading(VxUInt8* in_pMedia, bool in_bRelocate) {
  ForEachTopLevelCtx([&](CVxMatrixAwareCtx* p) {
    if (CVxMatrixSequencer* pSeq = p->Sequencer()) pSeq->GetMidiClipMgr().NotifyMediaUnloading(in_pMedia, in_bRelocate);
  });
}

VxInt64 CVxMusicRenderer::GetDelayedStateChangeData(VxUInt32 in_stateGroupID, void*& out_pCtx,
                                                    VxInt64& out_iSyncTime, VxUInt32& out_uSegmentLookAhead) {
  out_pCtx = nullptr;
  out_iSyncTime = 0;
  out_uSegmentLookAhead = 0;
  VxInt64 iBest = 0;
  for (CVxMatrixAwareCtx* p = s_listCtx.First(); p; p = p->pNextTopLevelSibling) {
    CVxMatrixSequencer* pSeq = p->Sequencer();
    // Paused and stopped contexts are left out, so a state change does not wait on music that is
    // not moving.
    if (!pSeq || !p->IsPlaying() || p->IsPaused()) continue;
    bool bDelayable = false;
    VxUInt32 uLookAhead = 0;
    VxInt64 iSyncTime = 0;
    const VxInt64 iDelay = pSeq->QueryStateChangeDelay(in_stateGroupID, bDelayable, uLookAhead, iSyncTime);
    // While out_pCtx is null the first delayable context is taken whatever its delay, so the 0
    // that iBest starts with never competes. Equal delays keep the earlier one in the list, which
    // is the newest context.
    if (!bDelayable || (out_pCtx && iDelay >= iBest)) continue;
    out_pCtx = p;
    iBest = iDelay;
    out_iSyncTime = iSyncTime;
    out_uSegmentLookAhead = uLookAhead;
  }
  // With delays of 3000 and 1500 samples and a frame of 512, the second context is chosen and the
  // result is 988. With no delayable context the result is 0 - 512 = -512, which callers read as
  // no wait.
  return iBest - (VxInt64)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFFu);
}

bool CVxMusicRenderer::ScheduleDelayedStateChange(void* in_pCtx, VxStateChangeRecord* in_pRecord,
                                                  VxUInt32 in_uLookAhead, VxInt64 in_iSyncTime) {
  // The cast is valid only for a pointer that GetDelayedStateChangeData put out, which was a
  // CVxMatrixAwareCtx* when it became void*. A pointer to another base of the context must not be
  // passed.
  CVxMatrixSequencer* pSeq = in_pCtx ? static_cast<CVxMatrixAwareCtx*>(in_pCtx)->Sequencer() : nullptr;
  return pSeq && pSeq->ProcessDelayedStateChange(in_pRecord, in_uLookAhead, in_iSyncTime) == VX_Success;
}

namespace {
// A playing segment the authoring tool posted: the profiler reports it.
bool IsProfiled(CVxMatrixAwareCtx* in_pCtx) {
  const CVxMusicNode* pNode = in_pCtx->Node();
  const CVxMatrixSequencer* pSeq = in_pCtx->Sequencer();
  return pNode && pSeq && pNode->NodeCategory() == VxNodeCategory_MusicSegment && in_pCtx->IsPlaying() &&
         (pSeq->GetUserParams().CustomParam().ui32Reserved & CVxMusicRenderer::kAuthoringMark) != 0;
}
}  // namespace

// Uses the same test as WriteProfilingEntries, so the size HandleProfiling derives from this count
// fits the entries written afterwards.
VxUInt32 CVxMusicRenderer::CountProfiledContexts() {
  VxUInt32 n = 0;
  ForEachTopLevelCtx([&n](CVxMatrixAwareCtx* p) { n += IsProfiled(p) ? 1 : 0; });
  return n;
}

// 36 bytes a context: position (ms, f64), playing ID, segment ID, the custom parameter's first 16
// bytes, its reserved word.
VxUInt32 CVxMusicRenderer::WriteProfilingEntries(VxUInt8* out_pEntries, VxUInt32 in_uMax) {
  VxUInt32 n = 0;
  ForEachTopLevelCtx([&](CVxMatrixAwareCtx* p) {
    // The cap protects the buffer: contexts beyond in_uMax are skipped and the count returned
    // never exceeds it.
    if (n >= in_uMax || !IsProfiled(p)) return;
    CVxMatrixSequencer* pSeq = p->Sequencer();
    // The third entry, with n at 2, starts at byte 72.
    VxUInt8* e = out_pEntries + 36 * n++;
    const VxInt32 iPos = pSeq->GetCurSegmentPosition();
    // Positions of zero or below are reported as 0 ms. At a core frequency of 48000, a position of
    // 24000 samples gives 500 ms.
    const VxReal64 fMs =
        iPos > 0 ? (VxReal64)iPos / (VxReal64)VxAudioLibSettings::g_pipelineCoreFrequency * 1000.0 : 0.0;
    const VxUInt32 playingID = pSeq->PlayingID();
    const VxUInt32 nodeID = p->Node()->ID();
    const VxCustomParamType& custom = pSeq->GetUserParams().CustomParam();
    std::memcpy(e, &fMs, 8);
    std::memcpy(e + 8, &playingID, 4);
    std::memcpy(e + 12, &nodeID, 4);
    // The pointer field takes 8 bytes in the entry whatever the platform's pointer size. Where
    // pointers have 4 bytes, the zeroes fill the rest and customParam still starts at 24.
    std::memset(e + 16, 0, 16);
    std::memcpy(e + 16, &custom.pExternalSrcs, sizeof(custom.pExternalSrcs));
    std::memcpy(e + 24, &custom.customParam, 8);
    std::memcpy(e + 32, &custom.ui32Reserved, 4);
  });
  return n;
}

void CVxMusicRenderer::ProcessNextFrame(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  // Both kinds of edits reach the contexts before any sequencer executes, so the frame that
  // follows already works with the changed music objects.
  if (s_bEditDirty) {
    ForEachTopLevelCtx([](CVxMatrixAwareCtx* p) { p->OnEditDirty(); });
    s_bEditDirty = false;
  }
  if (s_bMustNotify) {
    const bool bLiveEdit = s_bLiveEdit;
    ForEachTopLevelCtx([bLiveEdit](CVxMatrixAwareCtx* p) {
      if (CVxMatrixSequencer* pSeq = p->Sequencer()) pSeq->SetParametersDirty(bLiveEdit);
    });
    s_bMustNotify = false;
    s_bLiveEdit = false;
  }
  const VxUInt32 uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFFu;
  ForEachTopLevelCtx([uFrame](CVxMatrixAwareCtx* p) {
    CVxMatrixSequencer* pSeq = p->Sequencer();
    if (!pSeq) return;
    VxSegmentInfo info;
    // Recorded before Execute, while pSeq is sure to exist: a context can end during its own
    // frame, and RemoveChild then deletes the sequencer. For the same reason nothing may use pSeq
    // after Execute.
    if ((p->GetRegisteredNotif() & kNotifPlayPosition) && p->GetPlayingSegmentInfo(info) == VX_Success)
      s_segmentInfoRepository.UpdateSegmentInfo(pSeq->PlayingID(), info);
    pSeq->Execute(uFrame);
  });
  // Comes after the last sequencer so that actions queued during this frame's walk are in the list
  // when it is processed.
  if (g_pAudioMgr) g_pAudioMgr->ProcessPendingList();
}

// ---- Delayed state changes ----------------------------------------------------------------------

bool CVxMusicRenderer::SetState(VxUInt32 in_stateGroupID, VxUInt32 in_stateID) {
  void* pCtx = nullptr;
  VxInt64 iSyncTime = 0;
  VxUInt32 uLookAhead = 0;
  // A delay that ends within the current frame is not worth a wait. With a frame of 512, a delay
  // of 512 gives 0 and the caller applies the state now, while 513 gives 1 and the change is
  // queued.
  if (GetDelayedStateChangeData(in_stateGroupID, pCtx, iSyncTime, uLookAhead) <= 0) return false;
  VX_ASSERT(pCtx);
  VxStateChangeRecord* pRec = s_queuePendingStateChanges.AddFirst();
  // Without a record the caller applies this state at once. Older changes of the group are made
  // obsolete, since one that came due later would overwrite the newer state.
  if (!pRec) {
    MarkOlderOfGroupPosted(nullptr, in_stateGroupID);
    return false;
  }
  *pRec = VxStateChangeRecord();
  if (!ScheduleDelayedStateChange(pCtx, pRec, uLookAhead, iSyncTime)) {
    // The new record was added at the front, so removing the first takes back exactly this one.
    s_queuePendingStateChanges.RemoveFirst();
    return false;
  }
  pRec->stateGroupID = in_stateGroupID;
  pRec->stateID = in_stateID;
  pRec->bWasPosted = false;
  // Keeps CleanPendingStateChanges from erasing the record while the sequencer still holds its
  // address. PerformDelayedStateChange and RescheduleDelayedStateChange clear it when the handle
  // comes back.
  pRec->bIsReferenced = true;
  return true;
}

// Compares addresses and never reads through the handle, so an address no longer in the queue
// gives null. It also relies on records staying where they are while others are added or erased.
CVxMusicRenderer::VxStateChangeRecord* CVxMusicRenderer::FindRecord(void* in_pRecord) {
  for (auto it = s_queuePendingStateChanges.Begin(); it != s_queuePendingStateChanges.End(); ++it)
    if (&*it == in_pRecord) return &*it;
  return nullptr;
}

// Every record after in_pFrom (all with null) of the group is made obsolete.
void CVxMusicRenderer::MarkOlderOfGroupPosted(VxStateChangeRecord* in_pFrom, VxUInt32 in_stateGroupID) {
  // The queue is newest first, so the records after in_pFrom are the older ones. With states C, B
  // and A of one group queued in that order, newest first, starting from B marks A and leaves C
  // waiting.
  bool bAfter = in_pFrom == nullptr;
  for (auto it = s_queuePendingStateChanges.Begin(); it != s_queuePendingStateChanges.End(); ++it) {
    if (&*it == in_pFrom) {
      bAfter = true;
      continue;
    }
    if (bAfter && (*it).stateGroupID == in_stateGroupID) (*it).bWasPosted = true;
  }
}

void CVxMusicRenderer::CleanPendingStateChanges() {
  // Obsolete records that are still referenced stay in the queue. Each goes when its own scheduled
  // action reports back, which may be long after it was marked.
  for (auto it = s_queuePendingStateChanges.BeginEx(); it != s_queuePendingStateChanges.End();) {
    if (!(*it).bIsReferenced) {
      VX_ASSERT((*it).bWasPosted);
      it = s_queuePendingStateChanges.Erase(it);
    } else {
      ++it;
    }
  }
}

void CVxMusicRenderer::PerformDelayedStateChange(void* in_pRecord) {
  VxStateChangeRecord* pRec = FindRecord(in_pRecord);
  VX_ASSERT(pRec);
  if (!pRec) return;
  pRec->bIsReferenced = false;
  // A record made obsolete by a newer change of its group applies nothing here. It only loses its
  // reference, and the cleaning below erases it.
  if (!pRec->bWasPosted) {
    pRec->bWasPosted = true;
    VX::SoundEngine::SetState(pRec->stateGroupID, pRec->stateID, false, true);
    MarkOlderOfGroupPosted(pRec, pRec->stateGroupID);
  }
  // Erases this record too, as it is now posted and unreferenced, so pRec must not be used
  // afterwards.
  CleanPendingStateChanges();
}

void CVxMusicRenderer::RescheduleDelayedStateChange(void* in_pRecord) {
  VxStateChangeRecord* pRec = FindRecord(in_pRecord);
  VX_ASSERT(pRec);
  if (!pRec) return;
  if (!pRec->bWasPosted) {
    void* pCtx = nullptr;
    VxInt64 iSyncTime = 0;
    VxUInt32 uLookAhead = 0;
    // The context found may differ from the one the change waited on so far. On success the record
    // keeps its place, its state and its reference, now held by the new sequencer's action.
    if (GetDelayedStateChangeData(pRec->stateGroupID, pCtx, iSyncTime, uLookAhead) > 0 &&
        ScheduleDelayedStateChange(pCtx, pRec, uLookAhead, iSyncTime))
      return;
    // No sync point is left to wait for, so the state is applied at once and older changes of the
    // group are made obsolete, as when a change comes due.
    VX::SoundEngine::SetState(pRec->stateGroupID, pRec->stateID, false, true);
    pRec->bWasPosted = true;
    MarkOlderOfGroupPosted(pRec, pRec->stateGroupID);
  }
  pRec->bIsReferenced = false;
  CleanPendingStateChanges();
}

VxUInt32 CVxMusicRenderer::NumPendingStateChanges() { return s_queuePendingStateChanges.Length(); }

// ---- Termination, recap and profiling -----------------------------------------------------------

void CVxMusicRenderer::DestroyMusicRenderer(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  // The handlers go first, so the sound engine cannot call into the renderer while its contexts
  // and lists are being torn down.
  InstallHandlers(false);
  Destroy();
}

void CVxMusicRenderer::MonitorRecap(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  const VxUInt64 uNeed = VxMonitorData::TypeBit(55) | VxMonitorData::TypeBit(53);
  VxMonitor* pMonitor = VxMonitor::Get();
  // Both type bits must be set in the monitor's filter. With just one of them, nothing is sent.
  if (!pMonitor || (pMonitor->GetNotifFilter() & uNeed) != uNeed) return;
  // An init item of the fixed size its kind takes, the settings' snapshot from offset 4, the rest
  // zero.
  VxMonitorData::MusicSettingsData snapshot;
  snapshot.Update(s_settings);
  VxProfileDataCreator creator(VxMonitorData::MonitorDataInit, kRecapItemSize, kRecapSubKind);
  // Bytes may be null, and the item is then dropped. The first 4 bytes are left as the creator
  // made them, 76 of the 80 are zeroed, and the snapshot has to fit within those 76.
  if (VxUInt8* p = creator.Bytes()) {
    std::memset(p + 4, 0, kRecapItemSize - 4);
    std::memcpy(p + 4, &snapshot, sizeof snapshot);
  }
}

void CVxMusicRenderer::HandleProfiling() {
  const VxUInt32 uCount = CountProfiledContexts();
  if (uCount == 0) return;
  // Two contexts make an item of 8 + 72 = 80 bytes. The number of entries goes at offset 4 and the
  // entries start at 8.
  VxProfileDataCreator creator(VxMonitorData::MonitorDataMusicProfiling, 8 + 36 * uCount);
  if (VxUInt8* p = creator.Bytes()) {
    const VxUInt32 uWritten = WriteProfilingEntries(p + 8, uCount);
    std::memcpy(p + 4, &uWritten, sizeof(VxUInt32));
  }
}

// ---- The public door -----------------------------------------------------------------------------

namespace VX {
namespace MusicEngine {

void GetDefaultInitSettings(VxMusicSettings& out_settings) { out_settings.fStreamingLookAheadRatio = 1.0f; }

VXRESULT Init(VxMusicSettings* in_pSettings) {
  // Term leaves the renderer alive, so a later Init lands here. It changes the settings and the
  // frame callback only, and the contexts, handlers and other callbacks stay as they are.
  if (CVxMusicRenderer::IsInitialized()) {
    VxMusicSettings settings;
    if (in_pSettings)
      settings = *in_pSettings;
    else
      GetDefaultInitSettings(settings);
    CVxMusicRenderer::SetSettings(settings);
    // After Term the frame callback is back; never twice.
    UnregisterCallbacks();
    return RegisterRendererCallback(CVxMusicRenderer::ProcessNextFrame, VxGlobalCallbackLocation_BeginRender);
  }
  if (!VX::SoundEngine::IsInitialized()) return VX_Fail;
  if (CVxMusicRenderer::Init(in_pSettings) != VX_Success) {
    CVxMusicRenderer::Destroy();
    return VX_Fail;
  }
  // The authoring tool's live edits of music objects go through the music proxies.
  VX::ProxyMusic::Init();
  VXRESULT eRes = RegisterRendererCallback(CVxMusicRenderer::ProcessNextFrame, VxGlobalCallbackLocation_BeginRender);
  if (eRes == VX_Success)
    eRes = RegisterRendererCallback(CVxMusicRenderer::DestroyMusicRenderer, VxGlobalCallbackLocation_Term);
  if (eRes != VX_Success) {
    UnregisterCallbacks();
    // UnregisterCallbacks removes the frame callback only, so the termination callback needs its
    // own call. It may not have been registered yet when the first registration is the one that
    // failed.
    VX::SoundEngine::UnregisterGlobalCallback(CVxMusicRenderer::DestroyMusicRenderer, VxGlobalCallbackLocation_Term);
    CVxMusicRenderer::Destroy();
    return eRes;
  }
  // Installed after the frame and termination callbacks are in place, so the failure path above
  // has no handlers to take back.
  InstallHandlers(true);
  return RegisterRendererCallback(CVxMusicRenderer::MonitorRecap, VxGlobalCallbackLocation_MonitorRecap);
}

void UnregisterCallbacks() {
  VX::SoundEngine::UnregisterGlobalCallback(CVxMusicRenderer::ProcessNextFrame, VxGlobalCallbackLocation_BeginRender);
}

// IsInitialized stays true after this, and the settings and segment queries go on answering, until
// the sound engine's termination callback runs Destroy.
void Term() { UnregisterCallbacks(); }

bool IsInitialized() { return CVxMusicRenderer::IsInitialized(); }

VXRESULT GetPlayingSegmentInfo(VxPlayingID in_playingID, VxSegmentInfo& out_info, bool in_bExtrapolate) {
  return IsInitialized() ? CVxMusicRenderer::GetPlayingSegmentInfo(in_playingID, out_info, in_bExtrapolate) : VX_Fail;
}

CVxSegmentInfoRepository* GetSegmentInfoRepository() {
  return IsInitialized() ? &CVxMusicRenderer::SegmentInfoRepository() : nullptr;
}

// Points at the renderer's own copy, so a later Init with new settings shows through a pointer the
// caller kept.
const VxMusicSettings* GetSettings() { return IsInitialized() ? &CVxMusicRenderer::Settings() : nullptr; }

}  // namespace MusicEngine
}  // namespace VX
