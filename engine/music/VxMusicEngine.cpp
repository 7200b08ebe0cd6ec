#include "music/VxMusicEngine.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxList2.h"
#include "containers/VxSoundBase.h"
#include "events/VxURenderer.h"
#include "gamesync/VxStateMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "music/VxMusicBank.h"
#include "music/VxMusicPBI.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxUnloadHandlers.h"

namespace {
// Newest first; grows one node at a time beyond the 4 reserved.
CVxList2<CVxMusicRenderer::VxStateChangeRecord> s_queuePendingStateChanges;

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

bool CheckObjAndPlayingID(const CVxRegisteredObj* in_pFilterObj, const CVxRegisteredObj* in_pCtxObj,
                          VxPlayingID in_filterPlayingID, VxPlayingID in_ctxPlayingID) {
  return (!in_pFilterObj || in_pFilterObj == in_pCtxObj) && (in_filterPlayingID == 0 || in_filterPlayingID == in_ctxPlayingID);
}

bool CVxMusicRenderer::s_bInitialized = false;
VxMusicSettings CVxMusicRenderer::s_settings = {1.0f};
CVxSegmentInfoRepository CVxMusicRenderer::s_segmentInfoRepository;
bool CVxMusicRenderer::s_bMustNotify = false;
bool CVxMusicRenderer::s_bLiveEdit = false;
bool CVxMusicRenderer::s_bEditDirty = false;

VXRESULT CVxMusicRenderer::Init(const VxMusicSettings* in_pSettings) {
  if (in_pSettings)
    s_settings.fStreamingLookAheadRatio = in_pSettings->fStreamingLookAheadRatio;
  else
    VX::MusicEngine::GetDefaultInitSettings(s_settings);
  s_segmentInfoRepository.Init();
  s_bMustNotify = s_bLiveEdit = s_bEditDirty = false;
  const VXRESULT eRes = s_queuePendingStateChanges.Reserve(4);
  if (eRes != VX_Success) {
    s_queuePendingStateChanges.Term();
    return VX_InsufficientMemory;
  }
  s_bInitialized = true;
  return VX_Success;
}

void CVxMusicRenderer::Destroy() {
  if (!s_bInitialized) return;
  StopAll();
  s_segmentInfoRepository.Term();
  s_queuePendingStateChanges.Term();
  s_bInitialized = false;
}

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
    // The play target of the parent context joins when the contexts are wired (0 without one).
    params.playTargetID = 0;
    pPBI = VxNew(VxMemID_Object, CVxMusicPBI(params, in_pParentCtx, in_pSound, in_pSource, in_trackSrc, prio,
                                             in_uSourceOffset, in_fPlaybackSpeed));
    if (pPBI) {
      bool bUnder = false;
      eRes = pPBI->PreInit(fMaxRadius, nullptr, bAllowVirtual, eReason, &params.initialSoundParams, bUnder);
      if (eRes == VX_Success) {
        const bool bCheckLimits = !bUnder || eBehavior == VxBelowThresholdBehavior_ContinueToPlay;
        eRes = CVxURenderer::IncrementPlayCountAndInit(in_pSound, in_pGameObj, prio.GetCurrent(), eLimit, bAllowVirtual,
                                                       eReason, pPBI, bCheckLimits);
        bCountsTaken = true;
        bInitialised = eRes == VX_Success;
      }
      if (eRes == VX_Success) {
        pPBI->CalcEffectiveParams(&params.initialSoundParams);
        eRes = Play(pPBI, in_transParams);
        if (eRes == VX_Success) {
          out_pPBI = pPBI;
          return VX_Success;
        }
      }
    }
  }
  CVxPBI* pBase = pPBI;
  if (pBase && !bInitialised && in_userParams.PlayingID() != 0 && g_pPlayingMgr) {
    VxUInt32 uFlags = 0;
    g_pPlayingMgr->SetPBI(in_userParams.PlayingID(), pBase, in_pGameObj, &uFlags);
  }
  CVxURenderer::ClearPBIAndDecrement(in_pSound, pBase, bCountsTaken, in_pGameObj);
  const VxGameObjectID goID = in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT;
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
// The music contexts played at the top of a tree (m_listCtx: each with its matrix sequencer)
// join here when the context classes land. Every walk below is over that list, which is empty
// until then: the frame runs no sequencer, transport finds no context, no state change is
// delayed, and profiling finds no playing segment.

bool CVxMusicRenderer::StopAll() { return false; }

void CVxMusicRenderer::NotifySlotUnloading(CVxUsageSlot*, bool) {}
void CVxMusicRenderer::NotifyMediaUnloading(VxUInt8*, bool) {}

VxInt64 CVxMusicRenderer::GetDelayedStateChangeData(VxUInt32, void*& out_pCtx, VxInt64& out_iSyncTime,
                                                    VxUInt32& out_uSegmentLookAhead) {
  out_pCtx = nullptr;
  out_iSyncTime = 0;
  out_uSegmentLookAhead = 0;
  return -(VxInt64)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFFu);
}

// Hands a record to the chosen context's sequencer to schedule at the sync time; false when it
// refuses (no context can, until contexts exist).
static bool ScheduleDelayedStateChange(void* in_pCtx, CVxMusicRenderer::VxStateChangeRecord*, VxUInt32, VxInt64) {
  return in_pCtx != nullptr;
}

// Writes the playing segments' entries; 0 without contexts.
static VxUInt32 WriteProfilingEntries(VxUInt8*, VxUInt32) { return 0; }
static VxUInt32 CountProfiledContexts() { return 0; }

void CVxMusicRenderer::ProcessNextFrame(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  // Each context's OnEditDirty, then each sequencer's SetParametersDirty(s_bLiveEdit), then
  // every sequencer's frame (with its segment info stored first when its context asked for the
  // play position) run here over the top-level list.
  s_bEditDirty = false;
  s_bMustNotify = false;
  s_bLiveEdit = false;
  if (g_pAudioMgr) g_pAudioMgr->ProcessPendingList();
}

// ---- Delayed state changes ----------------------------------------------------------------------

bool CVxMusicRenderer::SetState(VxUInt32 in_stateGroupID, VxUInt32 in_stateID) {
  void* pCtx = nullptr;
  VxInt64 iSyncTime = 0;
  VxUInt32 uLookAhead = 0;
  if (GetDelayedStateChangeData(in_stateGroupID, pCtx, iSyncTime, uLookAhead) <= 0) return false;
  VX_ASSERT(pCtx);
  VxStateChangeRecord* pRec = s_queuePendingStateChanges.AddFirst();
  if (!pRec) {
    MarkOlderOfGroupPosted(nullptr, in_stateGroupID);
    return false;
  }
  *pRec = VxStateChangeRecord();
  if (!ScheduleDelayedStateChange(pCtx, pRec, uLookAhead, iSyncTime)) {
    s_queuePendingStateChanges.RemoveFirst();
    return false;
  }
  pRec->stateGroupID = in_stateGroupID;
  pRec->stateID = in_stateID;
  pRec->bWasPosted = false;
  pRec->bIsReferenced = true;
  return true;
}

CVxMusicRenderer::VxStateChangeRecord* CVxMusicRenderer::FindRecord(void* in_pRecord) {
  for (auto it = s_queuePendingStateChanges.Begin(); it != s_queuePendingStateChanges.End(); ++it)
    if (&*it == in_pRecord) return &*it;
  return nullptr;
}

// Every record after in_pFrom (all with null) of the group is made obsolete.
void CVxMusicRenderer::MarkOlderOfGroupPosted(VxStateChangeRecord* in_pFrom, VxUInt32 in_stateGroupID) {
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
  if (!pRec->bWasPosted) {
    pRec->bWasPosted = true;
    VX::SoundEngine::SetState(pRec->stateGroupID, pRec->stateID, false, true);
    MarkOlderOfGroupPosted(pRec, pRec->stateGroupID);
  }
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
    if (GetDelayedStateChangeData(pRec->stateGroupID, pCtx, iSyncTime, uLookAhead) > 0 &&
        ScheduleDelayedStateChange(pCtx, pRec, uLookAhead, iSyncTime))
      return;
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
  InstallHandlers(false);
  Destroy();
}

void CVxMusicRenderer::MonitorRecap(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  const VxUInt64 uNeed = VxMonitorData::TypeBit(55) | VxMonitorData::TypeBit(53);
  VxMonitor* pMonitor = VxMonitor::Get();
  if (!pMonitor || (pMonitor->GetNotifFilter() & uNeed) != uNeed) return;
  // An init item of the fixed size its kind takes, the settings from offset 4, the rest zero.
  VxProfileDataCreator creator(VxMonitorData::MonitorDataInit, kRecapItemSize, kRecapSubKind);
  if (VxUInt8* p = creator.Bytes()) {
    std::memset(p + 4, 0, kRecapItemSize - 4);
    std::memcpy(p + 4, &s_settings.fStreamingLookAheadRatio, sizeof(VxReal32));
  }
}

void CVxMusicRenderer::HandleProfiling() {
  const VxUInt32 uCount = CountProfiledContexts();
  if (uCount == 0) return;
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
  VXRESULT eRes = RegisterRendererCallback(CVxMusicRenderer::ProcessNextFrame, VxGlobalCallbackLocation_BeginRender);
  if (eRes == VX_Success)
    eRes = RegisterRendererCallback(CVxMusicRenderer::DestroyMusicRenderer, VxGlobalCallbackLocation_Term);
  if (eRes != VX_Success) {
    UnregisterCallbacks();
    VX::SoundEngine::UnregisterGlobalCallback(CVxMusicRenderer::DestroyMusicRenderer, VxGlobalCallbackLocation_Term);
    CVxMusicRenderer::Destroy();
    return eRes;
  }
  InstallHandlers(true);
  return RegisterRendererCallback(CVxMusicRenderer::MonitorRecap, VxGlobalCallbackLocation_MonitorRecap);
}

void UnregisterCallbacks() {
  VX::SoundEngine::UnregisterGlobalCallback(CVxMusicRenderer::ProcessNextFrame, VxGlobalCallbackLocation_BeginRender);
}

void Term() { UnregisterCallbacks(); }

bool IsInitialized() { return CVxMusicRenderer::IsInitialized(); }

VXRESULT GetPlayingSegmentInfo(VxPlayingID in_playingID, VxSegmentInfo& out_info, bool in_bExtrapolate) {
  return IsInitialized() ? CVxMusicRenderer::GetPlayingSegmentInfo(in_playingID, out_info, in_bExtrapolate) : VX_Fail;
}

CVxSegmentInfoRepository* GetSegmentInfoRepository() {
  return IsInitialized() ? &CVxMusicRenderer::SegmentInfoRepository() : nullptr;
}

const VxMusicSettings* GetSettings() { return IsInitialized() ? &CVxMusicRenderer::Settings() : nullptr; }

}  // namespace MusicEngine
}  // namespace VX
