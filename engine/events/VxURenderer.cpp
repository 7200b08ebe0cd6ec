#include "events/VxURenderer.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "base/VxAssert.h"
#include "base/VxIntrusiveList.h"
#include "base/VxList2.h"
#include "base/VxPlatform.h"
#include "containers/VxSoundBase.h"
#include "containers/VxSource.h"
#include "playback/VxContinuationList.h"
#include "playback/VxContinuousPBI.h"
#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/VxLimiter.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/VxVPLSrcCbxNode.h"

VxUInt32 CVxURenderer::s_uCommands = 0;
CVxPBI* CVxURenderer::s_pFirstCtx = nullptr;
CVxPBI* CVxURenderer::s_pLastCtx = nullptr;
VxUInt32 CVxURenderer::s_uNumCtxs = 0;

namespace {

// One queued context notification.
struct ContextNotif {
  CVxPBI* pPBI;
  VxUInt32 eState;
  VxUInt32 eReason;
  VxReal32 fLength;
};
constexpr VxUInt32 kReservedNotifs = 64;
// Nodes beyond the reserved ones are kept once made: a frame that ends thousands of voices
// queues as many notifications, and the next such frame reuses their nodes.
typedef CVxList2<ContextNotif, const ContextNotif&, VxListAlloc_KeepExtraNodes, VxMemID_Object> CtxNotifQueue;
CtxNotifQueue s_ctxNotifQueue;
// Guards the queue and the overflow list between voice jobs and the frame's end.
CVxLock& CtxNotifLock() {
  static CVxLock s_lock;
  return s_lock;
}
// Instances that keep their notifications themselves, in arrival order.
CVxPBI* s_pFirstPending = nullptr;
CVxPBI* s_pLastPending = nullptr;

// Freed instances' blocks, kept for the next plays so that a play calls no system allocator once
// the pool has grown to the number of voices at once. Freed at Term. Audio thread.
struct FreePBIBlock {
  FreePBIBlock* pNext;
};
FreePBIBlock* s_pFreePBIBlocks = nullptr;
// One block holds a plain instance or an item of a continuous walk, so that continuous playback
// reuses blocks as plain plays do.
constexpr size_t kPBIBlockSize = sizeof(CVxPBI) > sizeof(CVxContinuousPBI) ? sizeof(CVxPBI) : sizeof(CVxContinuousPBI);

void* AllocPBIBlock() {
  if (FreePBIBlock* p = s_pFreePBIBlocks) {
    s_pFreePBIBlocks = p->pNext;
    return p;
  }
  return VxAlloc(VxMemID_Object, kPBIBlockSize);
}

void FreePBIBlocks() {
  while (FreePBIBlock* p = s_pFreePBIBlocks) {
    s_pFreePBIBlocks = p->pNext;
    VxFree(VxMemID_Object, p);
  }
}

// Deletes an instance: a pooled one gives its block back, others are freed as they were made.
void DeletePBI(CVxPBI* in_pPBI) {
  if (!in_pPBI->IsPooled()) {
    VxDelete(VxMemID_Object, in_pPBI);
    return;
  }
  in_pPBI->~CVxPBI();
  FreePBIBlock* pBlock = reinterpret_cast<FreePBIBlock*>(in_pPBI);
  pBlock->pNext = s_pFreePBIBlocks;
  s_pFreePBIBlocks = pBlock;
}

void PostPlayFailed(VxPlayingID in_playingID, VxGameObjectID in_gameObjID, VxUniqueID in_soundID) {
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_PlayFailed, VX::Monitor::ErrorLevel_Error, in_playingID, in_gameObjID,
                              in_soundID);
}

}  // namespace
CVxURenderer::UnloadRequests CVxURenderer::s_unloadRequests = {0, 0, 0, nullptr};
VxArray<CVxParameterNodeBase*> CVxURenderer::s_activeNodes;
bool CVxURenderer::s_bActiveNodesRequiresGC = false;

VXRESULT CVxURenderer::Init(VxUInt32 in_uNumSamplesPerFrame, const VxOutputSettings& in_mainOutput) {
  s_uNumVirtualizedSounds = 0;
  s_uNumDangerousVirtualizedSounds = 0;
  if (InitContextNotifs() != VX_Success) return VX_InsufficientMemory;
  if (s_activeNodes.Reserve(64) != VX_Success) return VX_InsufficientMemory;
  return CVxLEngine::Init(in_uNumSamplesPerFrame, in_mainOutput);
}

void CVxURenderer::Term() {
  CVxLEngine::Term();
  // The voices just destroyed have told their instances; what they said is handled first.
  PerformContextNotif();
  DestroyAllPBIs();
  TermContextNotifs();
  ResetLimits();
  FreePBIBlocks();
  s_activeNodes.Term();
  s_bActiveNodesRequiresGC = false;
}

namespace {

// Whether the node lies under the excepted object: the node or one of its ancestors is listed,
// or, for an entry naming a bus, the output bus the node mixes into (its own, else that of its
// nearest ancestor that has one) or a bus above it. Entries compare ID and bus flag together.
bool IsAnException(CVxParameterNodeBase* in_pNode, const VexloObjectIDext& in_exception) {
  CVxParameterNodeBase* pBusStart = nullptr;
  for (CVxParameterNodeBase* p = in_pNode; p; p = p->Parent()) {
    if (VexloObjectIDext{p->ID(), p->IsBusCategory()} == in_exception) return true;
    if (!pBusStart) pBusStart = p->ParentBus();
  }
  if (!in_exception.bIsBus) return false;
  for (CVxParameterNodeBase* pBus = pBusStart; pBus; pBus = pBus->Parent())
    if (VexloObjectIDext{pBus->ID(), pBus->IsBusCategory()} == in_exception) return true;
  return false;
}

bool IsExcepted(CVxParameterNodeBase* in_pNode, const VxActionExceptionList& in_list) {
  for (VxUInt32 i = 0; i < in_list.Length(); ++i)
    if (IsAnException(in_pNode, in_list.Data()[i])) return true;
  return false;
}

}  // namespace

void CVxURenderer::ProcessCommandAnyNode(ActionParams& in_params) {
  ++s_uCommands;
  // A pause or resume for everyone that asks for it holds or releases every state fade at once.
  if (g_pTransitionManager && CVxStateAware::IsActionApplicableToStateTransitions(in_params)) {
    if (in_params.eType == 1)
      g_pTransitionManager->PauseAllStateTransitions();
    else
      g_pTransitionManager->ResumeAllStateTransitions();
  }
  // By index: a node may leave the list (its entry is nulled, never erased) while it executes.
  for (VxUInt32 i = 0; i < s_activeNodes.Length(); ++i)
    if (CVxParameterNodeBase* pNode = s_activeNodes.Data()[i]) pNode->ExecuteActionNoPropagate(in_params);
  // The next voice is taken first: a voice may leave the list while it runs the command.
  for (CVxPBI* p = s_pFirstCtx; p;) {
    CVxPBI* pNext = p->pNextItem;
    p->ProcessCommand(in_params);
    p = pNext;
  }
}

void CVxURenderer::ProcessCommandAnyNodeExcept(ActionParamsExcept& in_params) {
  const VxActionExceptionList* pList = in_params.pExceptionList;
  if (!pList || pList->IsEmpty()) {
    ProcessCommandAnyNode(in_params);
    return;
  }
  ++s_uCommands;
  // With exceptions, only the state fades of the nodes not excepted are held or released.
  const bool bStates = CVxStateAware::IsActionApplicableToStateTransitions(in_params);
  for (VxUInt32 i = 0; i < s_activeNodes.Length(); ++i) {
    CVxParameterNodeBase* pNode = s_activeNodes.Data()[i];
    if (!pNode || IsExcepted(pNode, *pList)) continue;
    if (bStates) pNode->ApplyActionToStateTransitions(in_params);
    pNode->ExecuteActionNoPropagate(in_params);
  }
  for (CVxPBI* p = s_pFirstCtx; p;) {
    CVxPBI* pNext = p->pNextItem;
    CVxParameterNodeBase* pSound = p->GetParameterNode();
    if (!pSound || !IsExcepted(pSound, *pList)) p->ProcessCommand(in_params);
    p = pNext;
  }
}

VXRESULT CVxURenderer::AddToActiveNodes(CVxParameterNodeBase* in_pNode) {
  VX_ASSERT(in_pNode);
  if (!in_pNode) return VX_InvalidParameter;
  return s_activeNodes.AddLast(in_pNode) ? VX_Success : VX_InsufficientMemory;
}

void CVxURenderer::RemoveFromActiveNodes(CVxParameterNodeBase* in_pNode) {
  for (VxUInt32 i = 0; i < s_activeNodes.Length(); ++i) {
    if (s_activeNodes.Data()[i] == in_pNode) {
      s_activeNodes.Data()[i] = nullptr;
      s_bActiveNodesRequiresGC = true;
      return;
    }
  }
}

void CVxURenderer::GarbageCollectActiveNodes() {
  if (!s_bActiveNodesRequiresGC) return;
  s_bActiveNodesRequiresGC = false;
  VxUInt32 i = 0;
  while (i < s_activeNodes.Length()) {
    if (s_activeNodes.Data()[i])
      ++i;
    else
      s_activeNodes.EraseSwap(i);  // the moved entry is examined again
  }
  if (s_activeNodes.IsEmpty()) s_activeNodes.Term();
}

VxUInt32 CVxURenderer::NumActiveNodeEntries() { return s_activeNodes.Length(); }

void CVxURenderer::StopAllUsingThisSlot(const CVxUsageSlot* in_pSlot) {
  ++s_unloadRequests.uSlotStops;
  s_unloadRequests.pLastSlotOrMedia = in_pSlot;
  for (CVxPBI* p = s_pFirstCtx; p;) {
    CVxPBI* pNext = p->pNextItem;
    if (p->NotifySlotUnloading(in_pSlot)) {
      p->_Stop();
      // What the sound had still pending would start it again from the bank going away.
      if (g_pPendingActionMgr && p->GetParameterNode()) g_pPendingActionMgr->StopPendingAction(p->GetParameterNode(), nullptr, 0);
    }
    p = pNext;
  }
  CVxLEngine::DropMixBussesUsingThisSlot(in_pSlot);
}

void CVxURenderer::StopAllUsingThisMedia(const VxUInt8* in_pMedia) {
  ++s_unloadRequests.uMediaStops;
  s_unloadRequests.pLastSlotOrMedia = in_pMedia;
  for (CVxPBI* p = s_pFirstCtx; p;) {
    CVxPBI* pNext = p->pNextItem;
    p->NotifyMediaUnloading(in_pMedia, true, false);
    p = pNext;
  }
  CVxLEngine::DropMixBussesUsingThisMedia(in_pMedia);
}

void CVxURenderer::ResetPluginsUsingThisMedia(const VxUInt8* in_pMedia, VxUInt32 in_mediaID) {
  for (CVxPBI* p = s_pFirstCtx; p;) {
    CVxPBI* pNext = p->pNextItem;
    if (CVxVPLSrcCbxNode* pVoice = p->GetCbx()) {
      pVoice->UpdateFXUsingMedia(in_mediaID);
      p->UpdateSource(in_pMedia, in_mediaID);
    }
    p = pNext;
  }
  // Bus effects hold the media by address: with the swapped block known, the chains that fetched
  // it are rebuilt too.
  if (in_pMedia) CVxLEngine::ResetMixBussesUsingThisMedia(in_pMedia);
}

void CVxURenderer::DropAllUsingThisMedia(const VxUInt8* in_pMedia) {
  ++s_unloadRequests.uMediaDrops;
  s_unloadRequests.pLastSlotOrMedia = in_pMedia;
  for (CVxPBI* p = s_pFirstCtx; p;) {
    CVxPBI* pNext = p->pNextItem;
    p->NotifyMediaUnloading(in_pMedia, true, true);
    p = pNext;
  }
  CVxLEngine::DropMixBussesUsingThisMedia(in_pMedia);
}

// ---- Play path -------------------------------------------------------------------------------

VxReal32 CVxURenderer::GetMinDistance(const CVxRegisteredObj* in_pGameObj) {
  VxReal32 fMin = 10000000000.0f;
  const CVxEmitter* pEmitter = in_pGameObj ? in_pGameObj->GetEmitter() : nullptr;
  if (!pEmitter) return fMin;
  const CVxConnectedListeners* pListeners = in_pGameObj->GetComponentOrDefault();
  if (!pListeners) return fMin;
  const VxListenerSet& set = pListeners->GetUserAssocs().GetListeners();
  const VxPositionStore& store = pEmitter->GetPosition();
  const VxUInt32 uNumPos = store.GetNumPosition();
  for (VxUInt32 l = 0; l < set.Length(); ++l) {
    const CVxListener* pListener = CVxListener::GetListenerData(set[l]);
    if (!pListener) continue;
    const VxVector64& lp = pListener->GetTransform().Position();
    const VxReal32 fScale = pListener->ScalingFactor() > 0.0f ? pListener->ScalingFactor() : 1.0f;
    for (VxUInt32 i = 0; i < (uNumPos ? uNumPos : 1); ++i) {
      const VxVector64& ep = uNumPos ? store.GetPositions()[i].position.Position() : store.GetFirstPositionFixme().position.Position();
      const VxReal32 dx = (VxReal32)(ep.X - lp.X), dy = (VxReal32)(ep.Y - lp.Y), dz = (VxReal32)(ep.Z - lp.Z);
      const VxReal32 d = std::sqrt(dx * dx + dy * dy + dz * dz) / fScale;
      if (d < fMin) fMin = d;
    }
  }
  return fMin;
}

PriorityInfoCurrent CVxURenderer::_CalcInitialPriority(CVxSoundBase* in_pSound, CVxRegisteredObj* in_pGameObj,
                                                       VxReal32& out_fMaxRadius) {
  out_fMaxRadius = 0.0f;
  PriorityInfoCurrent prio(in_pSound->GetPriority(in_pGameObj));
  if (!in_pSound->GetMaxRadius(out_fMaxRadius)) return prio;
  const CVxEmitter* pEmitter = in_pGameObj ? in_pGameObj->GetEmitter() : nullptr;
  if (pEmitter) out_fMaxRadius *= pEmitter->GetScalingFactor();
  if (prio.DistanceOffset() == 0.0f) return prio;
  const VxReal32 d = GetMinDistance(in_pGameObj);
  if (d < out_fMaxRadius)
    prio.SetCurrent(prio.BasePriority() + (d / out_fMaxRadius) * prio.DistanceOffset());
  else
    prio.SetCurrent(prio.BasePriority() + prio.DistanceOffset());
  return prio;
}

bool CVxURenderer::GetVirtualBehaviorAction(CVxSoundBase* in_pSound, CVxPBIAware* in_pInstigator,
                                            VxUInt32& out_eBehavior) {
  VxUInt32 eQueue = 0;
  out_eBehavior = in_pSound->GetVirtualBehavior(eQueue);
  if (out_eBehavior == VxBelowThresholdBehavior_KillIfOneShotElseVirtual) {
    if (!in_pInstigator || in_pSound->Category() == 9)
      out_eBehavior = VxBelowThresholdBehavior_SetAsVirtualVoice;
    else
      out_eBehavior = in_pSound->IsInfiniteLooping(in_pInstigator->InstigatorNode())
                          ? VxBelowThresholdBehavior_SetAsVirtualVoice
                          : VxBelowThresholdBehavior_KillVoice;
  }
  VX_ASSERT(out_eBehavior <= VxBelowThresholdBehavior_SetAsVirtualVoice);
  return out_eBehavior != VxBelowThresholdBehavior_KillVoice;
}

VXRESULT CVxURenderer::IncrementPlayCountAndInit(CVxSoundBase* in_pSound, CVxRegisteredObj* in_pGameObj,
                                                 VxReal32 in_fPriority, VXRESULT in_eLimitResult, bool in_bAllowVirtual,
                                                 VxUInt32& out_eReason, CVxPBI* in_pPBI, bool in_bCheckLimits) {
  CounterParameters params;
  params.pGameObj = in_pGameObj;
  params.pPBI = in_pPBI;
  params.fPriority = in_fPriority;
  params.bAllowKick = in_bCheckLimits && !in_pPBI->IsExemptedFromLimiter();
  params.pLimiters = in_pPBI->GetLimiterArray();  // the instance joins them in its Init
  const VXRESULT eCount = in_pSound->IncrementPlayCount(params, true, false);
  bool bAcceptable = eCount != VX_Fail;
  if (bAcceptable && (eCount == VX_MustBeVirtualized || in_eLimitResult == VX_MustBeVirtualized)) {
    bAcceptable = in_bAllowVirtual;
    in_pPBI->ForceVirtualize();
  }
  if (!bAcceptable) {
    out_eReason = 32;
    return VX_PartialSuccess;
  }
  return in_pPBI->Init();
}

void CVxURenderer::ClearPBIAndDecrement(CVxSoundBase* in_pSound, CVxPBI*& io_pPBI, bool in_bCountsTaken,
                                        CVxRegisteredObj* in_pGameObj) {
  if (io_pPBI) {
    if (!in_bCountsTaken) io_pPBI->SkipDecrementPlayCount();
    io_pPBI->Term(true);
    DeletePBI(io_pPBI);
    io_pPBI = nullptr;
  } else if (in_bCountsTaken) {
    CounterParameters params;
    params.pGameObj = in_pGameObj;
    in_pSound->DecrementPlayCount(params);
  }
}

VXRESULT CVxURenderer::ResolveExternalSource(CVxSource*& io_pSource, VxPBIParams& in_params) {
  const VxExternalSourceArray* pArray = in_params.userParams.ExternalSources();
  if (!pArray) {
    io_pSource = nullptr;
    return VX_Fail;
  }
  CVxSource* pClone = io_pSource->Clone();
  if (!pClone) {
    io_pSource = nullptr;
    return VX_InsufficientMemory;
  }
  const VxUInt32 cookie = io_pSource->GetExternalSrcCookie();
  const VxUInt32 sourceID = io_pSource->GetSourceID();
  for (VxUInt32 i = 0; i < pArray->Count(); ++i) {
    const VxExternalSourceInfo& e = pArray->Item(i);
    if (e.iExternalSrcCookie != cookie) continue;
    const VxUInt32 pluginID = (e.idCodec << 16) + 1;
    if (e.idFile != 0) {
      pClone->SetSource(sourceID, pluginID, e.szFile, e.idFile, SrcTypeFile, false, true);
    } else if (e.szFile) {
      pClone->SetSource(sourceID, pluginID, e.szFile, VX_INVALID_FILE_ID, SrcTypeFile, true, true);
    } else if (e.uiMemorySize != 0 && e.pInMemory) {
      VxMediaInformation info;
      info.SetDefault(SrcTypeMemory, sourceID);
      info.uInMemoryMediaSize = e.uiMemorySize;
      info.uFlags = (VxUInt16)(info.uFlags | CVxSource::kHasBankSource | CVxSource::kExternallySupplied);
      pClone->SetSource(pluginID, e.pInMemory, info);
    } else {
      continue;  // the right cookie naming no media
    }
    io_pSource = pClone;
    return VX_Success;
  }
  VxDelete(VxMemID_Object, pClone);
  io_pSource = nullptr;
  return VX_Fail;
}

VXRESULT CVxURenderer::HandleResolveExternalSource(CVxSource*& io_pSource, VxPBIParams& in_params, CVxSoundBase* in_pSound) {
  const VXRESULT eRes = ResolveExternalSource(io_pSource, in_params);
  const VxGameObjectID goID = in_params.pGameObj ? in_params.pGameObj->ID() : VX_INVALID_GAME_OBJECT;
  const VxPlayingID playingID = in_params.userParams.PlayingID();
  if (eRes == VX_Success) {
    char sz[32];
    const char* pszName = nullptr;
    if (io_pSource->GetType() == SrcTypeMemory) {
      std::snprintf(sz, sizeof(sz), "%p(memory block)", io_pSource->GetMedia());
      pszName = sz;
    } else if (io_pSource->GetFilename()) {
      pszName = io_pSource->GetFilename();
    } else if (io_pSource->GetFileID() != VX_INVALID_FILE_ID) {
      std::snprintf(sz, sizeof(sz), "%u(FileID)", (unsigned)io_pSource->GetFileID());
      pszName = sz;
    }
    if (pszName) VxMonitor::Monitor_ExternalSourceData(playingID, goID, io_pSource->GetSourceID(), pszName);
  } else {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_ExternalSourceNotResolved, VX::Monitor::ErrorLevel_Error, playingID,
                                goID, in_pSound->ID());
  }
  return eRes;
}

VXRESULT CVxURenderer::Play(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params) {
  VXRESULT eRes = VX_Fail;
  VxUInt32 eReason = 0;
  bool bCountsTaken = false;
  bool bInitialised = false;
  CVxPBI* pPBI = nullptr;
  CVxSource* pSource = in_pSource;
  bool bOwnsClone = false;

  VxUInt32 eBehavior = 0;
  const bool bAllowVirtual = GetVirtualBehaviorAction(in_pSound, in_params.pInstigator, eBehavior);
  VxReal32 fMaxRadius = 0.0f;
  const PriorityInfoCurrent prio = _CalcInitialPriority(in_pSound, in_params.pGameObj, fMaxRadius);
  const VXRESULT eLimit = ValidateGlobalLimit(prio.GetCurrent(), eReason);
  if (eLimit == VX_Fail) {
    eRes = VX_PartialSuccess;
  } else if (const CVxParameterNodeBase* pFull = in_pSound->NodeAtMostPlays()) {
    // A count that would wrap: refused as a limit refuses, before anything is counted; reported
    // with the frame's other refusals of the same full node.
    CountPlayRefusedAtMost(in_pSound, pFull, in_params.userParams.PlayingID(),
                           in_params.pGameObj ? in_params.pGameObj->ID() : VX_INVALID_GAME_OBJECT);
    eReason = 32;
    eRes = VX_PartialSuccess;
  } else {
    if (pSource && pSource->IsExternal()) {
      eRes = HandleResolveExternalSource(pSource, in_params, in_pSound);
      bOwnsClone = eRes == VX_Success;
    } else {
      eRes = pSource ? VX_Success : VX_Fail;
    }
    if (eRes == VX_Success) {
      // The instigator's factory decides the kind (a request without one makes a plain instance).
      pPBI = in_params.pInstigator ? in_params.pInstigator->CreatePBI(in_pSound, pSource, in_params, prio)
                                   : CreatePlainPBI(in_pSound, pSource, in_params, prio);
      if (!pPBI) {
        if (bOwnsClone) VxDelete(VxMemID_Object, pSource);
        eRes = VX_Fail;
      } else {
        bool bUnder = false;
        // An item of a walk follows the path the walk's previous item left (or starts one).
        ContParams* pWalk = in_params.ePlaybackType != VxPBIParams::PBI ? in_params.pContinuousParams : nullptr;
        eRes = pPBI->PreInit(fMaxRadius, pWalk ? pWalk->pPathInfo : nullptr, bAllowVirtual, eReason,
                             &in_params.initialSoundParams, bUnder);
        if (eRes == VX_Success) {
          const bool bCheckLimits = !bUnder || eBehavior == VxBelowThresholdBehavior_ContinueToPlay;
          eRes = IncrementPlayCountAndInit(in_pSound, in_params.pGameObj, prio.GetCurrent(), eLimit, bAllowVirtual, eReason,
                                           pPBI, bCheckLimits);
          bCountsTaken = true;
          bInitialised = eRes == VX_Success;
        }
        if (eRes == VX_Success) {
          pPBI->CalcEffectiveParams(&in_params.initialSoundParams);
          // The walk's next item continues this voice's note-scoped modulators.
          if (ContParams* pCont = in_params.pContinuousParams)
            pPBI->GetModulatorData().GetModulatorCtxs(VxModulatorScope_Note, pCont->modulatorCtxs);
          eRes = Play(pPBI, in_params.transParams, in_params.ePlaybackState);
          if (eRes == VX_Success) {
            // Other children of the same walk request (the branches of a switch or blend
            // container) follow the fades and the path this voice now follows (a failed voice
            // is deleted: the request never points at its path).
            if (ContParams* pCont = in_params.pContinuousParams) {
              if (pPBI->GetPath()) pCont->pPathInfo = pPBI->GetPathInfo();
              pCont->pPlayStopTransition = pPBI->GetPlayStopTransition();
              pCont->pPauseResumeTransition = pPBI->GetPauseResumeTransition();
            }
            return VX_Success;
          }
        }
      }
    }
  }
  // A failed start: an instance never initialised is first attached to its playing ID, so that
  // its termination detaches it.
  if (pPBI && !bInitialised && in_params.userParams.PlayingID() != 0 && g_pPlayingMgr) {
    VxUInt32 uFlags = 0;
    g_pPlayingMgr->SetPBI(in_params.userParams.PlayingID(), pPBI, in_params.pGameObj, &uFlags);
  }
  ClearPBIAndDecrement(in_pSound, pPBI, bCountsTaken, in_params.pGameObj);
  const VxGameObjectID goID = in_params.pGameObj ? in_params.pGameObj->ID() : VX_INVALID_GAME_OBJECT;
  if (eRes == VX_PartialSuccess) {
    if (!in_params.bIsFirst && eReason >= 32 && eReason <= 34) eReason += 3;
  } else {
    eReason = in_params.bIsFirst ? 30 : 31;
    PostPlayFailed(in_params.userParams.PlayingID(), goID, in_pSound->ID());
  }
  in_pSound->MonitorNotif(eReason, goID, in_params.userParams, in_params.playHistory);
  return eRes;
}

void* CVxURenderer::AllocPooledPBIBlock(size_t in_uSize) { return in_uSize <= kPBIBlockSize ? AllocPBIBlock() : nullptr; }

CVxPBI* CVxURenderer::CreatePlainPBI(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params,
                                     const PriorityInfoCurrent& in_priority) {
  void* pBlock = AllocPBIBlock();
  if (!pBlock) return nullptr;
  CVxPBI* pPBI = new (pBlock) CVxPBI(in_params, in_pSound, in_pSource, in_priority, 0);
  pPBI->SetPooled();
  return pPBI;
}

VXRESULT CVxURenderer::Play(CVxPBI* in_pPBI, TransParams& in_trans, VxUInt32 in_ePlaybackState) {
  in_pPBI->_InitPlay();
  const VXRESULT eRes = in_pPBI->_Play(in_trans, in_ePlaybackState == 1, false);
  if (eRes == VX_Success) EnqueueContext(in_pPBI);
  return eRes;
}

namespace {
typedef VxIntrusiveList<CVxPBI, &CVxPBI::pNextItem, &CVxPBI::pPrevItem> ContextList;

// Unlinks the voice from the renderer's list; a voice that is not listed is left alone. O(1).
void RemoveContext(CVxPBI* in_pPBI, CVxPBI*& io_pFirst, CVxPBI*& io_pLast, VxUInt32& io_uCount) {
  if (!ContextList::IsListed(in_pPBI, io_pFirst)) return;
  ContextList::Unlink(in_pPBI, io_pFirst, io_pLast);
  --io_uCount;
}
}  // namespace

void CVxURenderer::EnqueueContext(CVxPBI* in_pPBI) {
  VX_ASSERT(in_pPBI);
  ContextList::Append(in_pPBI, s_pFirstCtx, s_pLastCtx);
  ++s_uNumCtxs;
}

void CVxURenderer::DestroyPBI(CVxPBI* in_pPBI) {
  CVxLEngineCmds::DequeuePBI(in_pPBI);
  in_pPBI->Term(false);
  DeletePBI(in_pPBI);
}

void CVxURenderer::RemoveAndDestroyPBI(CVxPBI* in_pPBI) {
  RemoveContext(in_pPBI, s_pFirstCtx, s_pLastCtx, s_uNumCtxs);
  DestroyPBI(in_pPBI);
}

void CVxURenderer::DestroyAllPBIs() {
  while (CVxPBI* p = s_pFirstCtx) {
    RemoveContext(p, s_pFirstCtx, s_pLastCtx, s_uNumCtxs);
    DestroyPBI(p);
  }
}

void CVxURenderer::EnqueueContextNotif(CVxPBI* in_pPBI, VxUInt32 in_eState, VxUInt32 in_eReason, VxReal32 in_fLength) {
  VxAutoLock<CVxLock> lock(CtxNotifLock());
  // Once a notification waits in its instance, later ones wait there too, so that the order
  // holds. A queue item may allocate; without one, the instance keeps the notification: this may
  // run in a voice job, where destroying instances (draining the queue) is not allowed.
  if (!s_pFirstPending) {
    if (ContextNotif* pItem = s_ctxNotifQueue.AddLast()) {
      *pItem = ContextNotif{in_pPBI, in_eState, in_eReason, in_fLength};
      return;
    }
  }
  if (in_eState == VxCtxState_Started) {
    in_pPBI->m_bStartedNotifPending = true;
    in_pPBI->m_fPendingLength = in_fLength;
  } else {
    in_pPBI->m_bDestroyedNotifPending = true;
    in_pPBI->m_uPendingDestroyReason = in_eReason;
  }
  if (in_pPBI->m_bInPendingNotifList) return;
  in_pPBI->m_bInPendingNotifList = true;
  in_pPBI->m_pNextPendingNotif = nullptr;
  if (s_pLastPending)
    s_pLastPending->m_pNextPendingNotif = in_pPBI;
  else
    s_pFirstPending = in_pPBI;
  s_pLastPending = in_pPBI;
}

namespace {
void HandleNotif(CVxPBI* in_pPBI, VxUInt32 in_eState, VxUInt32 in_eReason, VxReal32 in_fLength, CVxPBI*& io_pFirst,
                 CVxPBI*& io_pLast, VxUInt32& io_uCount) {
  in_pPBI->ProcessContextNotif(in_eState, in_eReason, in_fLength);
  if (in_eState != VxCtxState_Destroyed) return;
  RemoveContext(in_pPBI, io_pFirst, io_pLast, io_uCount);
  CVxURenderer::DestroyPBI(in_pPBI);
}
}  // namespace

// The queue's head is taken a batch at a time under one hold of the lock. The batch is kept
// here, not on the stack, so that a notification whose handling comes back into the drain (a
// callback that renders) still sees the batch's rest first: the order holds either way, and what
// handling enqueues goes behind the batch, where the queue would have put it. Audio thread only.
namespace {
constexpr VxUInt32 kNotifBatch = 64;
ContextNotif s_notifBatch[kNotifBatch];
VxUInt32 s_uNotifBatchNext = 0, s_uNotifBatchEnd = 0;
}  // namespace

void CVxURenderer::PerformContextNotif() {
  for (;;) {
    if (s_uNotifBatchNext < s_uNotifBatchEnd) {
      const ContextNotif n = s_notifBatch[s_uNotifBatchNext++];
      // The next instance is asked for while this one is handled: they ended a frame ago, and
      // ending one reads lines all over it.
      if (s_uNotifBatchNext < s_uNotifBatchEnd)
        VX::PrefetchBlock(s_notifBatch[s_uNotifBatchNext].pPBI, sizeof(CVxPBI));
      HandleNotif(n.pPBI, n.eState, n.eReason, n.fLength, s_pFirstCtx, s_pLastCtx, s_uNumCtxs);
      continue;
    }
    CtxNotifLock().Lock();
    if (!s_ctxNotifQueue.IsEmpty()) {
      s_uNotifBatchNext = s_uNotifBatchEnd = 0;
      while (s_uNotifBatchEnd < kNotifBatch && !s_ctxNotifQueue.IsEmpty()) {
        s_notifBatch[s_uNotifBatchEnd++] = s_ctxNotifQueue.First()->Item;
        s_ctxNotifQueue.RemoveFirst();
      }
      CtxNotifLock().Unlock();
      continue;
    }
    CVxPBI* p = s_pFirstPending;
    if (!p) {
      CtxNotifLock().Unlock();
      return;
    }
    s_pFirstPending = p->m_pNextPendingNotif;
    if (!s_pFirstPending) s_pLastPending = nullptr;
    p->m_pNextPendingNotif = nullptr;
    p->m_bInPendingNotifList = false;
    const bool bStarted = p->m_bStartedNotifPending;
    const bool bDestroyed = p->m_bDestroyedNotifPending;
    const VxReal32 fLength = p->m_fPendingLength;
    const VxUInt32 eReason = p->m_uPendingDestroyReason;
    p->m_bStartedNotifPending = p->m_bDestroyedNotifPending = false;
    CtxNotifLock().Unlock();
    if (bStarted) HandleNotif(p, VxCtxState_Started, 0, fLength, s_pFirstCtx, s_pLastCtx, s_uNumCtxs);
    if (bDestroyed) HandleNotif(p, VxCtxState_Destroyed, eReason, 0.0f, s_pFirstCtx, s_pLastCtx, s_uNumCtxs);
  }
}

VXRESULT CVxURenderer::InitContextNotifs() {
  return s_ctxNotifQueue.Reserve(kReservedNotifs) == VX_Success ? VX_Success : VX_InsufficientMemory;
}

void CVxURenderer::TermContextNotifs() {
  s_ctxNotifQueue.Term();
  s_uNotifBatchNext = s_uNotifBatchEnd = 0;
  s_pFirstPending = s_pLastPending = nullptr;
}

VxUInt32 CVxURenderer::NumQueuedContextNotifs() {
  VxAutoLock<CVxLock> lock(CtxNotifLock());
  VxUInt32 n = s_ctxNotifQueue.Length();
  for (CVxPBI* p = s_pFirstPending; p; p = p->m_pNextPendingNotif)
    n += (p->m_bStartedNotifPending ? 1u : 0u) + (p->m_bDestroyedNotifPending ? 1u : 0u);
  return n;
}

VXRESULT CVxURenderer::GetMaxRadius(
    VxArray<VX::SoundEngine::Query::GameObjDst, const VX::SoundEngine::Query::GameObjDst&>& io_radii) {
  typedef VX::SoundEngine::Query::GameObjDst Dst;
  VxArray<Dst, const Dst&> map;
  for (CVxPBI* p = s_pFirstCtx; p; p = p->pNextItem) {
    const CVxRegisteredObj* pObj = p->GetGameObjectPtr();
    const VxGameObjectID id = pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT;
    Dst* pEntry = nullptr;
    for (VxUInt32 i = 0; i < map.Length() && !pEntry; ++i)
      if (map[i].m_gameObjID == id) pEntry = &map[i];
    if (!pEntry) {
      pEntry = map.AddLast(Dst(id, p->GetMaxDistance()));
      if (!pEntry) {
        map.Term();
        return VX_InsufficientMemory;
      }
    } else if (p->GetMaxDistance() > pEntry->m_dst) {
      pEntry->m_dst = p->GetMaxDistance();
    }
  }
  io_radii.RemoveAll();
  const VXRESULT eRes = io_radii.Reserve(map.Length());
  if (eRes == VX_Success)
    for (VxUInt32 i = 0; i < map.Length(); ++i) io_radii.AddLast(map[i]);
  map.Term();
  return eRes;
}

void CVxURenderer::RecapParamDelta() {
  for (CVxPBI* p = s_pFirstCtx; p; p = p->pNextItem) {
    p->ForceParametersDirty();
    p->CalcEffectiveParams(nullptr);
  }
  if (g_pRegistryMgr) g_pRegistryMgr->RecapParamDelta();
}

void CVxURenderer::ForEachPBI(void (*in_pfn)(CVxPBI*, void*), void* in_pCookie) {
  for (CVxPBI* p = s_pFirstCtx; p;) {
    CVxPBI* pNext = p->pNextItem;
    in_pfn(p, in_pCookie);
    p = pNext;
  }
}

VxReal32 CVxURenderer::GetMaxRadius(VxGameObjectID in_gameObjID) {
  if (!g_pRegistryMgr) return -1.0f;
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(in_gameObjID);
  if (!pObj) return -1.0f;
  VxReal32 fMax = -1.0f;
  for (CVxPBI* p = s_pFirstCtx; p; p = p->pNextItem)
    if (p->GetGameObjectPtr() == pObj && p->GetMaxDistance() > fMax) fMax = p->GetMaxDistance();
  return fMax;
}
