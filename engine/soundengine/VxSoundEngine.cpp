/*
 * Brings the engine's managers up and down and turns many public calls into records on the audio
 * manager's queue. Init copies the settings into globals, builds the managers in a fixed order,
 * sets up the renderer and the audio manager and starts the audio thread; Term takes these apart
 * and also cleans up after a failed start. In between, a setter validates its arguments, reserves
 * a record and fills it in, so success means that the request was queued and not that it has taken
 * effect. Overloads that take a name turn it into an ID and then share the ID path.
 */
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxCallFrame.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "bank/VxBankMgr.h"
#include "bus/VxBus.h"
#include "base/VxHash.h"
#include "base/VxMath.h"
#include "base/VxRandom.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxEmitter.h"  // VxChannelEmitter
#include "gameobjects/VxPathManager.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxParamTarget.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "jobs/VxGlobalLock.h"
#include "lower/VxLEngine.h"
#include "voice/VxVoicePools.h"
#include "lower/VxPipelineBufferBase.h"
#include "modulators/VxModulatorMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxPerf.h"
#include "monitor/VxResourceMonitor.h"
#include "music/VxMidiDeviceMgr.h"
#include "output/VxOutputMgr.h"
#include "output/VxSinkiOS.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxAudioLibTimer.h"    // instrumentation timers
#include "soundengine/VxGlobalCallbacks.h"  // Init and Term locations
#include "soundengine/VxSoundEngineReport.h"
#include "stream/IVxStreamMgr.h"

using namespace VX::Monitor;
namespace Report = VX::SoundEngine::Report;

// The settings of the current run. Init fills them before PreInit and InitRenderer, which read
// them from here and not from the caller's structure, so that both see the defaults when the
// caller passed none.
VxInitSettings g_settings;
VxPlatformInitSettings g_PDSettings;
// These manager pointers are null outside a run. PreInit creates a manager only if its pointer is
// null, and Term deletes the object and nulls the pointer, so that a later Init starts afresh and
// a Term after a half-finished Init skips what was not made.
CVxGameSyncMgr* g_pGameSyncMgr = nullptr;
CVxEnvironmentsMgr* g_pEnvironmentMgr = nullptr;
CVxBankMgr* g_pBankManager = nullptr;
CVxPositionRepository* g_pPositionRepository = nullptr;
CVxModulatorMgr* g_pModulatorMgr = nullptr;
CVxTransitionManager* g_pTransitionManager = nullptr;
CVxPathManager* g_pPathManager = nullptr;
CVxStateMgr* g_pStateMgr = nullptr;
char* g_pszCustomPlatformName = nullptr;

namespace VX {
namespace SoundEngine {

static bool s_bInitialized = false;
// The last playing ID handed out. It is accessed through atomics so that several threads can draw
// IDs at once. Neither Init nor Term resets it, so the numbering continues over a restart within
// the same process.
static VxPlayingID g_PlayingID = 0;

// Takes the pointer by reference and nulls it after the delete, so that later steps of Term that
// test the global see the manager as gone. A null pointer is accepted, as happens after an Init
// that failed part way.
template <class T>
static void DeleteMgr(T*& io_p) {
  if (io_p) VxDelete(VxMemID_SoundEngine, io_p);
  io_p = nullptr;
}

void GetDefaultInitSettings(VxInitSettings& out_settings) {
  out_settings.pAssertHook = nullptr;
  out_settings.uMaxNumberOfPositioningPaths = 255;
  out_settings.uCommandQueueSize = 262144;
  out_settings.bEnableGameSyncPreparation = false;
  out_settings.uContinuousPlaybackLookAhead = 1;
  out_settings.uNumSamplesPerFrame = 512;
  out_settings.uMonitorQueuePoolSize = 1048576;
  out_settings.uInstrumentationBufferSize = 8388608;
  CVxLEngine::GetDefaultOutputSettings(out_settings.mainOutputSettings);
  VX::JobMgr::GetDefaultSettings(out_settings.jobMgrSettings);
  out_settings.uMaxHardwareTimeoutMs = 1000;
  out_settings.bUseBankMgrThread = true;
  out_settings.bUseAudioThread = true;
  out_settings.pfnBackgroundMusicChange = nullptr;
  out_settings.pBackgroundMusicChangeCookie = nullptr;
  out_settings.szPluginLibraryPath = nullptr;
  out_settings.eGeometryAxisConvention = 0;
  out_settings.fGameUnitsToMeters = 1.0f;
  out_settings.uBankReadBufferSize = 32768;
  out_settings.fDebugOutOfRangeLimit = 16.0f;
  out_settings.bDebugOutOfRangeCheckEnabled = false;
  out_settings.pfnInstrumentationPushTimer = nullptr;
  out_settings.pfnInstrumentationPopTimer = nullptr;
  out_settings.pfnInstrumentationPostMarker = nullptr;
}

void GetDefaultPlatformInitSettings(VxPlatformInitSettings& out_settings) {
  CVxLEngine::GetDefaultPlatformInitSettings(out_settings);
}

bool IsInitialized() { return s_bInitialized; }

// Needs a T with a default constructor and an Init without arguments. A non-null pointer counts as
// done and is not initialised again. When Init fails the object stays in io_p, because a failed
// start ends in Term, which terminates and deletes it.
template <class T>
static VXRESULT CreateAndInit(T*& io_p) {
  if (io_p) return VX_Success;
  io_p = VxNew(VxMemID_SoundEngine, T());
  if (!io_p) return VX_InsufficientMemory;
  return io_p->Init();
}

// Builds the parts that come before the audio output. After the monitor, a creation step runs only
// while eRes is still a success, so the first failure skips the remaining ones and is the code
// returned. Nothing is undone here, since Init calls Term for that.
static VXRESULT PreInit(VxInitSettings* io_pSettings) {
  VXRESULT eRes = VX_Success;
  // What voices make and end with themselves is recycled while the engine runs.
  VX::VoicePools::Open();
  // No authoring tool is connected yet: no node or game object is muted or soloed.
  CVxParameterNodeBase::ResetMonitoringMuteSolo();
  CVxRegistryMgr::ResetMonitoringMuteSolo();
  // The monitor first, so that every later step can report; its thread takes the platform's
  // monitor thread properties.
  VxMonitor* pMonitor = VxMonitor::Instance();
  if (!pMonitor)
    eRes = VX_InsufficientMemory;
  else
    eRes = pMonitor->StartMonitoring(g_settings.uMonitorQueuePoolSize, &g_PDSettings.monitorThreadProps);
  if (eRes == VX_Success && !g_pIndex) {
    g_pIndex = VxNew(VxMemID_SoundEngine, CVxAudioLibIndex());
    if (!g_pIndex || !g_pIndex->Init()) eRes = VX_InsufficientMemory;
  }
  if (eRes == VX_Success && !VX::JobMgr::IsInitialized()) eRes = VX::JobMgr::Init(g_settings.jobMgrSettings);
  if (eRes == VX_Success) eRes = CreateAndInit(g_pGameSyncMgr);
  if (eRes == VX_Success) eRes = CreateAndInit(g_pEnvironmentMgr);
  if (eRes == VX_Success && !g_pBankManager) {
    if (g_settings.bUseBankMgrThread)
      g_pBankManager = VxNew(VxMemID_SoundEngine, CVxThreadedBankMgr());
    else
      g_pBankManager = VxNew(VxMemID_SoundEngine, CVxBankMgr());
    eRes = g_pBankManager ? g_pBankManager->Init() : VX_InsufficientMemory;
  }
  if (eRes == VX_Success) eRes = CreateAndInit(g_pPlayingMgr);
  if (eRes == VX_Success) eRes = CreateAndInit(g_pPositionRepository);
  if (eRes == VX_Success) eRes = CreateAndInit(g_pRegistryMgr);
  if (eRes == VX_Success) eRes = CreateAndInit(g_pModulatorMgr);
  if (eRes == VX_Success && !g_pTransitionManager) {
    g_pTransitionManager = VxNew(VxMemID_SoundEngine, CVxTransitionManager());
    if (!g_pTransitionManager) eRes = VX_InsufficientMemory;
  }
  if (eRes == VX_Success && !g_pPathManager) {
    g_pPathManager = VxNew(VxMemID_SoundEngine, CVxPathManager());
    eRes = g_pPathManager ? g_pPathManager->Init(g_settings.uMaxNumberOfPositioningPaths) : VX_InsufficientMemory;
  }
  if (eRes == VX_Success) eRes = CreateAndInit(g_pStateMgr);
  if (eRes == VX_Success && !CVxMidiDeviceMgr::Get() && !CVxMidiDeviceMgr::Create()) eRes = VX_InsufficientMemory;
  if (eRes == VX_Success) VXRANDOM::VxRandomInit();
  // Copied back on failure as well as on success. g_settings began as a copy of the same
  // structure, so the caller sees a difference only where an initialisation step changed a value.
  if (io_pSettings) *io_pSettings = g_settings;
  return eRes;
}

static VXRESULT InitRenderer() {
  VXRESULT eRes = VxAudiolibTimer::Init(&g_settings);  // instrumentation timers
  if (eRes == VX_Success) eRes = CVxURenderer::Init(g_settings.uNumSamplesPerFrame, g_settings.mainOutputSettings);
  // The performance counters' periods follow the buffer duration, which the lower engine sets
  // while the renderer initialises: counted after it, so that they follow this run's frame size.
  if (eRes == VX_Success) VxPerf::Init();
  if (!g_pAudioMgr && eRes == VX_Success) {
    CVxAudioMgr* pMgr = VxNew(VxMemID_SoundEngine, CVxAudioMgr());
    // Published whole: a platform render callback that the main device starts during Init reads
    // it from its own thread to wake the audio thread.
    __atomic_store_n(&g_pAudioMgr, pMgr, __ATOMIC_RELEASE);
    eRes = pMgr ? pMgr->Init(g_settings, CVxLEngine::PlatformSettings()) : VX_InsufficientMemory;
  }
  return eRes;
}

// The memory manager and the stream manager must exist beforehand; without either one the call
// gives up before any manager is built, and Term is not run. From PreInit onwards a failure goes
// through Term, so the caller gets the error code and the manager pointers are null again.
VXRESULT Init(VxInitSettings* in_pSettings, VxPlatformInitSettings* in_pPlatformSettings) {
  if (s_bInitialized) {
    VX_ASSERT(!s_bInitialized || !"SoundEngine::Init should be called only once");
    Report::Post(ErrorCode_AlreadyInitialized, ErrorLevel_Error);
    return VX_AlreadyInitialized;
  }
  VxPipelineBufferBase::InitFreeListBuckets();
  VX_ASSERT(g_pszCustomPlatformName == NULL);
  if (g_pszCustomPlatformName) {
    // Set while the engine was down: the name belongs to no bank of this run. Freed rather than
    // dropped, so that it does not leak.
    VxFree(VxMemID_SoundEngine, g_pszCustomPlatformName);
    g_pszCustomPlatformName = nullptr;
  }
  if (!VX::MemoryMgr::IsInitialized()) {
    VXPLATFORM::OutputDebugMsg("Memory manager is not initialized");
    return VX_MemManagerNotInitialized;
  }
  if (!VX::IVxStreamMgr::Get()) {
    VXPLATFORM::OutputDebugMsg("Stream manager does not exist");
    return VX_StreamMgrNotInitialized;
  }
  if (in_pSettings)
    g_settings = *in_pSettings;
  else
    GetDefaultInitSettings(g_settings);
  if (g_settings.pAssertHook) g_pAssertHook = g_settings.pAssertHook;
  CVxLEngine::ApplyGlobalSettings(in_pPlatformSettings);
  CVxSinkiOS::InitRemoteAudioUnit();
  g_PDSettings = CVxLEngine::PlatformSettings();  // the effective copy, for plug-ins and the monitor

  VXRESULT eRes = PreInit(in_pSettings);
  if (eRes == VX_Success) eRes = InitRenderer();
  if (eRes == VX_Success) {
    // Set before the callbacks and before the audio thread starts, so that code running from
    // either finds the engine initialised. If Start then fails, Term clears the flag again.
    s_bInitialized = true;
    _CallGlobalExtensions(VxGlobalCallbackLocation_Init);  // global callbacks: end of initialisation
    eRes = g_pAudioMgr->Start();
  }
  // A failed start of the audio thread leaves nothing running either: the engine is not
  // initialised after a failed Init.
  if (eRes != VX_Success) Term();
  return eRes;
}

// Has to work on a started engine and on one that failed half way, which is why the manager steps
// test their pointers. The order matters: threads are stopped, queued work is dropped, the
// managers go while the index still exists, and the monitor leaves late so that it can pass on
// what the earlier steps reported.
void Term() {
  s_bInitialized = false;
  // The audio thread has to be quiet before the objects it works on are released. Without an audio
  // manager, as after a failed PreInit, there is nothing to stop and the output manager is closed
  // directly.
  if (g_pAudioMgr)
    g_pAudioMgr->Stop();
  else
    CVxOutputMgr::Term();
  if (g_pBankManager) g_pBankManager->StopThread();
  {
    ActionParams stopAll;
    CVxURenderer::ProcessCommandAnyNode(stopAll);
  }
  if (g_pAudioMgr) g_pAudioMgr->StopPendingActionAllExcept();
  if (g_pModulatorMgr) g_pModulatorMgr->TermModulatorEngine();
  CVxMidiDeviceMgr::Destroy();
  CVxLEngine::Stop();
  // Records still queued give back what they own now, while the handlers that registered their
  // clean-ups (spatial audio's copies of names and geometry, among others) are still there: the
  // Term callbacks below remove them.
  if (g_pAudioMgr) g_pAudioMgr->DropQueuedMessages();
  // Global callbacks: the Term location, then every registration is removed.
  _CallGlobalExtensions(VxGlobalCallbackLocation_Term);
  _TermGlobalExtensions();
  if (g_pPathManager) g_pPathManager->Term();
  DeleteMgr(g_pPathManager);
  if (g_pTransitionManager) g_pTransitionManager->Term();
  DeleteMgr(g_pTransitionManager);
  CVxURenderer::Term();
  if (g_pAudioMgr) g_pAudioMgr->Term();
  DeleteMgr(g_pAudioMgr);
  if (g_pBankManager) g_pBankManager->Term();
  DeleteMgr(g_pBankManager);
  // The first of two steps on the index: temporary objects and dynamic sequences are let go while
  // the registry and the playing manager still exist. The index itself follows once the managers
  // are gone.
  if (g_pIndex) {
    g_pIndex->ReleaseTempObjects();
    g_pIndex->ReleaseDynamicSequences();
  }
  ResetEngineLimits();
  if (g_pszCustomPlatformName) {
    VxFree(VxMemID_SoundEngine, g_pszCustomPlatformName);
    g_pszCustomPlatformName = nullptr;
  }
  // These managers go in an order of their own and not in the exact reverse of PreInit; the
  // game-sync manager, the first one created there, is the last of them to go.
  if (g_pRegistryMgr) g_pRegistryMgr->Term();
  DeleteMgr(g_pRegistryMgr);
  if (g_pPlayingMgr) g_pPlayingMgr->Term();
  DeleteMgr(g_pPlayingMgr);
  if (g_pPositionRepository) g_pPositionRepository->Term();
  DeleteMgr(g_pPositionRepository);
  if (g_pEnvironmentMgr) g_pEnvironmentMgr->Term();
  DeleteMgr(g_pEnvironmentMgr);
  if (g_pStateMgr) g_pStateMgr->Term();
  DeleteMgr(g_pStateMgr);
  if (g_pModulatorMgr) g_pModulatorMgr->Term();
  DeleteMgr(g_pModulatorMgr);
  if (g_pGameSyncMgr) g_pGameSyncMgr->Term();
  DeleteMgr(g_pGameSyncMgr);
  if (VX::JobMgr::IsInitialized()) VX::JobMgr::Term();
  if (g_pIndex) {
    g_pIndex->Term();
    VX_ASSERT(CVxListener::ListIsEmpty());
    DeleteMgr(g_pIndex);
  }
  CVxListener::Term();
  CVxParamTarget::TermTargets();
  if (VxMonitor* pMonitor = VxMonitor::Get()) {
    // What was reported during the shut-down still reaches the sinks (the game's log) before
    // the queue goes.
    if (pMonitor->IsStarted()) pMonitor->DispatchAll();
    pMonitor->StopMonitoring();
    VxMonitor::Destroy();
  }
  VxResourceMonitor::Destroy();  // disables the timers once per registration left
  VxPipelineBufferBase::TermFreeListBuckets();
  VX::VoicePools::Close();
  OfflineRendering::Term();
  VxPerf::Term();
  VxAudiolibTimer::Term();  // instrumentation timers: after the monitor
}

// The first name wins until Term frees it. After "Alpha", a second "Alpha" succeeds without a new
// copy, while "Beta" gives VX_InvalidCustomPlatformName. The comparison is case-sensitive.
VXRESULT SetCustomPlatformName(const char* in_pszName) {
  if (!in_pszName) return VX_InvalidParameter;
  if (g_pszCustomPlatformName)
    return strcmp(g_pszCustomPlatformName, in_pszName) == 0 ? VX_Success : VX_InvalidCustomPlatformName;
  const size_t uLen = strlen(in_pszName);
  char* psz = static_cast<char*>(VxAlloc(VxMemID_SoundEngine, uLen + 1));
  if (!psz) return VX_InsufficientMemory;
  memcpy(psz, in_pszName, uLen + 1);
  g_pszCustomPlatformName = psz;
  return VX_Success;
}

// Null when no name is set. The pointer belongs to the engine and is freed by Term, so a caller
// that needs the name for longer must copy it.
const char* GetCustomPlatformName() { return g_pszCustomPlatformName; }

void ResetGraph() {
  CVxFunctionCritical lock;
  CVxLEngine::ResetGraph();
}

// ---- The call frame ----

using namespace CallFrame;

// The counter is raised and read in one atomic step, so two threads cannot get the same ID until
// the counter wraps. After the largest value the first add gives 0 and the second gives 1, unless
// another thread took that one in between.
VxPlayingID GetNewPlayingID() {
  VxPlayingID id = __atomic_add_fetch(&g_PlayingID, 1, __ATOMIC_SEQ_CST);
  if (id == 0) id = __atomic_add_fetch(&g_PlayingID, 1, __ATOMIC_SEQ_CST);  // wrapped: 0 is never handed out
  return id;
}

VxPlayingID GetLastPlayingID() { return __atomic_load_n(&g_PlayingID, __ATOMIC_SEQ_CST); }

// Sets what the next draw counts from: after SetLastPlayingID(100), GetNewPlayingID returns 101.
// Moving it backwards can hand out IDs that are still playing.
void SetLastPlayingID(VxPlayingID in_id) { __atomic_store_n(&g_PlayingID, in_id, __ATOMIC_SEQ_CST); }

VX::IALMonitor* GetMonitor() { return VxMonitor::Instance(); }

// Cuts the name in place at its last dot and returns the length it had before the cut: "music.bnk"
// becomes "music" and the result is 9. A name without a dot is left unchanged, and a null pointer
// gives 0. The search covers the whole string, so a dot in a folder name counts as well when the
// file name has none.
VxUInt32 RemoveFileExtension(char* io_pszName) {
  if (!io_pszName) return 0;
  const size_t uLen = strlen(io_pszName);
  if (char* pDot = strrchr(io_pszName, '.')) *pDot = '\0';
  return (VxUInt32)uLen;
}

VXRESULT RenderAudio(bool in_bAllowSyncRender) {
  if (!CheckInit("RenderAudio")) return VX_NotInitialized;
  return g_pAudioMgr->RenderAudio(in_bAllowSyncRender, false);
}

void ProcessMessageQueue() {
  if (!CheckInit("ProcessMessageQueue")) return;
  // Uses the same entry as RenderAudio, with synchronous rendering refused and the second flag
  // set. The result is dropped, as this call returns nothing.
  g_pAudioMgr->RenderAudio(false, true);
}

// A fade-out asks for one frame's duration, which the output manager raises to the depth of the
// device's buffers: the sound already queued there, and the buffer that fades to silence, play
// before the device stops. Without it the device stops at once and drops what it had queued.
VXRESULT Suspend(bool in_bRender, bool in_bFadeOut) {
  if (!CheckInit("Suspend")) return VX_NotInitialized;
  return g_pAudioMgr->SuspendWakeup(true, in_bRender, in_bFadeOut ? VxAudioLibSettings::g_msPerBufferTick : 0);
}

VXRESULT WakeupFromSuspend(VxUInt32 in_uDelayMs) {
  if (!CheckInit("WakeupFromSuspend")) return VX_NotInitialized;
  // Suspend and wake-up share one entry: false asks for the wake-up, the render flag is fixed to
  // true, and the last argument, which is a fade-out time in Suspend, is the delay here.
  return g_pAudioMgr->SuspendWakeup(false, true, in_uDelayMs);
}

// No bank can be loaded yet: there is nothing to unload.
// ---- Game syncs ----

// The value of a game parameter must be finite and below the largest float, which stands for
// "no value" in the game-sync tables.
static bool IsValidRtpcValue(VxReal32 in_value) {
  return VxMath::IsValidFloatInput(in_value) && in_value != std::numeric_limits<VxReal32>::max();
}

// The core of every game-parameter call (initialisation already checked).
static VXRESULT WriteRtpc(VxUniqueID in_rtpcID, VxReal32 in_value, VxGameObjectID in_go, VxPlayingID in_playingID,
                          VxTimeMs in_duration, VxUInt32 in_curve, bool in_bBypass) {
  if (!IsValidRtpcValue(in_value)) {
    Report::PostString2(ErrorCode_InvalidFloatInFunction, ErrorLevel_Error, "in_Value", "VX::SoundEngine::SetRTPCValue",
                        MsgContext(in_playingID, in_go));
    return VX_InvalidFloatValue;
  }
  // The bypass flag is written only to the transition record, so asking for it selects that type
  // even when the duration is 0; the record then carries a transitionTime of 0.
  const bool bTrans = in_duration != 0 || in_bBypass;
  AutoReserveMsg msg(bTrans ? QueuedMsgType_RtpcWithTransition : QueuedMsgType_Rtpc,
                     bTrans ? VxQueuedMsg::Sizeof_RtpcWithTransition() : VxQueuedMsg::Sizeof_Rtpc());
  if (!msg.IsValid()) return msg.Failure();
  // The payload is viewed through the larger type in both cases. The first four fields are common
  // to both records; the ones after them have room only when the transition size was reserved, so
  // writing them outside the bTrans block would run past a plain record.
  VxQueuedMsg_RtpcWithTransition* pl = msg.Payload<VxQueuedMsg_RtpcWithTransition>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->ParamID = in_rtpcID;
  pl->Value = in_value;
  pl->PlayingID = in_playingID;
  if (bTrans) {
    pl->transitionTime = in_duration;
    pl->eFadeCurve = in_curve;
    pl->bBypassInternalValueInterpolation = in_bBypass;
  }
  return VX_Success;
}

VXRESULT SetRTPCValue(VxUniqueID in_rtpcID, VxReal32 in_value, VxGameObjectID in_go, VxTimeMs in_duration,
                      VxUInt32 in_curve, bool in_bBypass) {
  if (!CheckInit("_SetRTPCValue")) return VX_NotInitialized;
  return WriteRtpc(in_rtpcID, in_value, in_go, 0, in_duration, in_curve, in_bBypass);
}

VXRESULT SetRTPCValue(const char* in_pszRtpcName, VxReal32 in_value, VxGameObjectID in_go, VxTimeMs in_duration,
                      VxUInt32 in_curve, bool in_bBypass) {
  if (!CheckInit("_SetRTPCValue")) return VX_NotInitialized;
  if (!in_pszRtpcName) {
    RefuseParam("in_pszRtpcName", "VX::SoundEngine::SetRTPCValue", in_go);
    return VX_InvalidID;
  }
  return WriteRtpc(GetIDFromString(in_pszRtpcName), in_value, in_go, 0, in_duration, in_curve, in_bBypass);
}

VXRESULT SetRTPCValueByPlayingID(VxUniqueID in_rtpcID, VxReal32 in_value, VxPlayingID in_playingID,
                                 VxTimeMs in_duration, VxUInt32 in_curve, bool in_bBypass) {
  if (!CheckInit("SetRTPCValueByPlayingID")) return VX_NotInitialized;
  // Only a playing ID that is still registered scopes a value (0 never is); the value is scoped to
  // the game object the playing ID was posted on as well. A post may name the invalid object, so
  // that answer alone does not mean the playing ID is unknown.
  const VxGameObjectID go =
      g_pPlayingMgr ? g_pPlayingMgr->GetGameObjectFromPlayingID(in_playingID) : VX_INVALID_GAME_OBJECT;
  // Three cases: no playing manager is a failure; a valid object passes without a look at
  // IsActive; the invalid object passes only if IsActive confirms the playing ID, as for a post
  // made on no particular object.
  if (!g_pPlayingMgr || (go == VX_INVALID_GAME_OBJECT && !g_pPlayingMgr->IsActive(in_playingID))) {
    Report::PostArgs(ErrorCode_SoundEnginePlayingIdNotFound, ErrorLevel_Error, MsgContext(in_playingID),
                     (unsigned int)in_playingID, "VX::SoundEngine::SetRTPCValueByPlayingID");
    return VX_PlayingIDNotFound;
  }
  return WriteRtpc(in_rtpcID, in_value, go, in_playingID, in_duration, in_curve, in_bBypass);
}

VXRESULT ResetRTPCValue(VxUniqueID in_rtpcID, VxGameObjectID in_go, VxTimeMs in_duration, VxUInt32 in_curve,
                        bool in_bBypass) {
  if (!CheckInit("ResetRTPCValue")) return VX_NotInitialized;
  // Chooses the record as WriteRtpc does: a bypass request needs the transition type even with a
  // duration of 0. There is no value to check or store, and PlayingID is set to 0 because the
  // reset calls take no playing ID.
  const bool bTrans = in_duration != 0 || in_bBypass;
  AutoReserveMsg msg(bTrans ? QueuedMsgType_ResetRTPCValueWithTransition : QueuedMsgType_ResetRTPCValue,
                     bTrans ? VxQueuedMsg::Sizeof_ResetRTPCValueWithTransition() : VxQueuedMsg::Sizeof_ResetRTPCValue());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_ResetRTPCValueWithTransition* pl = msg.Payload<VxQueuedMsg_ResetRTPCValueWithTransition>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->ParamID = in_rtpcID;
  pl->PlayingID = 0;
  if (bTrans) {
    pl->transitionTime = in_duration;
    pl->eFadeCurve = in_curve;
    pl->bBypassInternalValueInterpolation = in_bBypass;
  }
  return VX_Success;
}

VXRESULT SetRTPCValueByPlayingID(const char* in_pszRtpcName, VxReal32 in_value, VxPlayingID in_playingID,
                                 VxTimeMs in_duration, VxUInt32 in_curve, bool in_bBypass) {
  if (!CheckInit("SetRTPCValueByPlayingID")) return VX_NotInitialized;
  if (!in_pszRtpcName) {
    RefuseParam("in_pszRtpcName", "VX::SoundEngine::SetRTPCValueByPlayingID");
    return VX_InvalidID;
  }
  return SetRTPCValueByPlayingID(GetIDFromString(in_pszRtpcName), in_value, in_playingID, in_duration, in_curve,
                                 in_bBypass);
}

VXRESULT ResetRTPCValue(const char* in_pszRtpcName, VxGameObjectID in_go, VxTimeMs in_duration, VxUInt32 in_curve,
                        bool in_bBypass) {
  if (!CheckInit("ResetRTPCValue")) return VX_NotInitialized;
  if (!in_pszRtpcName) {
    RefuseParam("in_pszRtpcName", "VX::SoundEngine::ResetRTPCValue", in_go);
    return VX_InvalidID;
  }
  return ResetRTPCValue(GetIDFromString(in_pszRtpcName), in_go, in_duration, in_curve, in_bBypass);
}

static VXRESULT WriteSwitch(VxUInt32 in_group, VxUInt32 in_state, VxGameObjectID in_go) {
  AutoReserveMsg msg(QueuedMsgType_Switch, VxQueuedMsg::Sizeof_Switch());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_Switch* pl = msg.Payload<VxQueuedMsg_Switch>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->SwitchGroupID = in_group;
  pl->SwitchStateID = in_state;
  return VX_Success;
}

VXRESULT SetSwitch(VxUInt32 in_group, VxUInt32 in_state, VxGameObjectID in_go) {
  if (!CheckInit("SetSwitch")) return VX_NotInitialized;
  return WriteSwitch(in_group, in_state, in_go);
}

VXRESULT SetSwitch(const char* in_pszGroup, const char* in_pszState, VxGameObjectID in_go) {
  if (!CheckInit("SetSwitch")) return VX_NotInitialized;
  const VxUInt32 group = GetIDFromString(in_pszGroup);
  const VxUInt32 state = GetIDFromString(in_pszState);
  // An ID of 0 is refused on either side. The report names the group when its pointer is null and
  // the state otherwise, so with both pointers null it is the group that is named.
  if (!group || !state) {
    RefuseParam(in_pszGroup ? "in_pszSwitchState" : "in_pszSwitchGroup", "VX::SoundEngine::SetSwitch", in_go);
    return VX_InvalidID;
  }
  return WriteSwitch(group, state, in_go);
}

static VXRESULT WriteTrigger(VxUniqueID in_triggerID, VxGameObjectID in_go) {
  AutoReserveMsg msg(QueuedMsgType_Trigger, VxQueuedMsg::Sizeof_Trigger());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_Trigger* pl = msg.Payload<VxQueuedMsg_Trigger>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->TriggerID = in_triggerID;
  return VX_Success;
}

VXRESULT PostTrigger(VxUniqueID in_triggerID, VxGameObjectID in_go) {
  if (!CheckInit("PostTrigger")) return VX_NotInitialized;
  return WriteTrigger(in_triggerID, in_go);
}

VXRESULT PostTrigger(const char* in_pszTrigger, VxGameObjectID in_go) {
  if (!CheckInit("PostTrigger")) return VX_NotInitialized;
  const VxUInt32 id = GetIDFromString(in_pszTrigger);
  if (!id) {
    RefuseParam("in_pszTrigger", "VX::SoundEngine::PostTrigger", in_go);
    return VX_InvalidID;
  }
  return WriteTrigger(id, in_go);
}

// Unlike a switch, a state is written without a game object. The two flags are stored as 1 or 0
// and not as bool, and the SetState overloads without flag parameters leave both off.
static VXRESULT WriteState(VxUInt32 in_group, VxUInt32 in_state, bool in_bSkipTransition = false,
                           bool in_bSkipExtension = false) {
  AutoReserveMsg msg(QueuedMsgType_State, VxQueuedMsg::Sizeof_State());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_State* pl = msg.Payload<VxQueuedMsg_State>();
  pl->StateGroupID = in_group;
  pl->StateID = in_state;
  pl->bSkipTransition = in_bSkipTransition ? 1 : 0;
  pl->bSkipExtension = in_bSkipExtension ? 1 : 0;
  return VX_Success;
}

VXRESULT SetState(VxUInt32 in_group, VxUInt32 in_state) {
  if (!CheckInit("SetState")) return VX_NotInitialized;
  return WriteState(in_group, in_state);
}

VXRESULT SetState(VxUInt32 in_group, VxUInt32 in_state, bool in_bSkipTransition, bool in_bSkipExtension) {
  if (!CheckInit("SetState")) return VX_NotInitialized;
  return WriteState(in_group, in_state, in_bSkipTransition, in_bSkipExtension);
}

VXRESULT SetState(const char* in_pszGroup, const char* in_pszState) {
  return SetState(in_pszGroup, in_pszState, false, false);
}

VXRESULT SetState(const char* in_pszGroup, const char* in_pszState, bool in_bSkipTransition, bool in_bSkipExtension) {
  if (!CheckInit("SetState")) return VX_NotInitialized;
  const VxUInt32 group = GetIDFromString(in_pszGroup);
  const VxUInt32 state = GetIDFromString(in_pszState);
  if (!group || !state) {
    RefuseParam(in_pszGroup ? "in_pszState" : "in_pszStateGroup", "VX::SoundEngine::SetState");
    return VX_InvalidID;
  }
  return WriteState(group, state, in_bSkipTransition, in_bSkipExtension);
}

// ---- Game objects ----

// The top 32 game-object IDs are the engine's own (all ones: no game object).
static bool IsReservedGameObj(VxGameObjectID in_go) { return in_go >= 0xFFFFFFFFFFFFFFE0ULL; }

VXRESULT RegisterGameObj(VxGameObjectID in_go, const char* in_pszName) {
  if (!CheckInit("RegisterGameObj")) return VX_NotInitialized;
  if (IsReservedGameObj(in_go)) return RefuseParam("in_GameObj", "VX::SoundEngine::RegisterGameObj", in_go);
  // A name too long for the queue (or for a record's 16-bit size) is refused by the queue: 64.
  AutoReserveMsg msg(QueuedMsgType_RegisterGameObj, VxQueuedMsg::Sizeof_RegisterGameObj(in_pszName));
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_RegisterGameObj* pl = msg.Payload<VxQueuedMsg_RegisterGameObj>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  // The + 1 copies the terminator too, so "Hero" takes 5 bytes. A null name is allowed and becomes
  // an empty string in the record. Sizeof_RegisterGameObj gets the same pointer, so the space
  // reserved and the bytes written must be changed together.
  if (in_pszName)
    memcpy(pl->szName, in_pszName, strlen(in_pszName) + 1);
  else
    pl->szName[0] = 0;
  return VX_Success;
}

// The unregister and stop-all records differ only in their type, so they share this writer. It
// does not refuse reserved IDs, which UnregisterAllGameObj relies on.
static VXRESULT WriteGameObjRecord(VxUInt16 in_eType, VxGameObjectID in_go) {
  AutoReserveMsg msg(in_eType, VxQueuedMsg::Sizeof_GameObj());
  if (!msg.IsValid()) return msg.Failure();
  VX_STORE_FIELD(msg.Payload<VxQueuedMsg_GameObj>()->gameObjID, in_go);
  return VX_Success;
}

VXRESULT UnregisterGameObj(VxGameObjectID in_go) {
  if (!CheckInit("UnregisterGameObj")) return VX_NotInitialized;
  if (IsReservedGameObj(in_go)) return RefuseParam("in_GameObj", "VX::SoundEngine::UnregisterGameObj", in_go);
  return WriteGameObjRecord(QueuedMsgType_UnregisterGameObj, in_go);
}

VXRESULT UnregisterAllGameObj() {
  if (!CheckInit("UnregisterAllGameObj")) return VX_NotInitialized;
  // The invalid object in an ordinary unregister record stands for all objects. UnregisterGameObj
  // refuses that ID as reserved, so a game cannot clear everything by passing it there.
  return WriteGameObjRecord(QueuedMsgType_UnregisterGameObj, VX_INVALID_GAME_OBJECT);
}

// A mask of the two low bits: a position must be meant for an emitter, a listener or both. Flags 0
// and 4 have neither bit and are refused, while 5 passes on its lowest bit.
static constexpr VxUInt8 kPositionFlagsEmitterOrListener = 3;

VXRESULT SetPosition(VxGameObjectID in_go, const VxWorldTransform& in_position, VxUInt8 in_eFlags) {
  static const char* const kFunc = "VX::SoundEngine::SetPosition";
  if (IsReservedGameObj(in_go)) return RefuseParam("in_GameObj", kFunc, in_go);
  if (!CheckInit("SetPositionInternal")) return VX_NotInitialized;
  if (!(in_eFlags & kPositionFlagsEmitterOrListener)) return RefuseParam("in_eFlags", kFunc, in_go);
  if (!VxMath::IsTransformValid(in_position)) {
    Report::PostString(ErrorCode_SoundEngineInvalidTransform, ErrorLevel_Error, kFunc, MsgContext(0, in_go));
    return VX_InvalidParameter;
  }
  AutoReserveMsg msg(QueuedMsgType_GameObjPosition, VxQueuedMsg::Sizeof_GameObjPosition());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_GameObjPosition* pl = msg.Payload<VxQueuedMsg_GameObjPosition>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  VX_STORE_FIELD(pl->Position, in_position);
  pl->flags = in_eFlags;
  return VX_Success;
}

// The transform of a position and the input channels it feeds: a plain transform feeds every
// input channel, a channel emitter those of its mask.
static const VxWorldTransform& TransformOf(const VxWorldTransform& in_pos) { return in_pos; }
static VxUInt32 InputChannelsOf(const VxWorldTransform&) { return 0x3FF3F; }
static const VxWorldTransform& TransformOf(const VxChannelEmitter& in_pos) { return in_pos.position; }
static VxUInt32 InputChannelsOf(const VxChannelEmitter& in_pos) { return in_pos.uInputChannels; }

// One body for plain transforms and channel emitters; the overloads above supply the differences.
// The record is reserved by hand and not by AutoReserveMsg, so each path after a successful
// reservation must reach FinishQueueWrite. With in_numPositions 0 the pointer may be null, and the
// record consists of its head alone.
template <class POSITION>
static VXRESULT WriteMultiplePositions(VxGameObjectID in_go, const POSITION* in_pPositions, VxUInt16 in_numPositions,
                                       VxUInt8 in_eMultiPositionType, VxUInt8 in_eFlags) {
  static const char* const kFunc = "VX::SoundEngine::SetMultiplePositions";
  if (in_numPositions && !in_pPositions) return RefuseParam("in_pPositions", kFunc, in_go);
  if (in_eMultiPositionType > 2) return RefuseParam("in_eMultiPositionType", kFunc, in_go);
  if (!CheckInit("_SetMultiplePositions")) return VX_NotInitialized;
  if (!(in_eFlags & kPositionFlagsEmitterOrListener)) return RefuseParam("in_eFlags", kFunc, in_go);
  const VxUInt32 uHead = VxQueuedMsg::Sizeof_GameObjMultiplePosition(0);
  const VxUInt32 uSize = VxQueuedMsg::Sizeof_GameObjMultiplePosition(in_numPositions);
  const VxUInt32 uMax = g_pAudioMgr->GetMaximumMsgSize();
  if (uSize > uMax) {
    // Needed for the report alone: the number of positions that would have fitted. With a uMax of
    // 1000, a uHead of 24 and an item size of 56, (1000 - 24) / 56 gives 17. The comparison with
    // uHead keeps the unsigned subtraction from wrapping.
    const VxUInt32 uLimit = uMax > uHead ? (uMax - uHead) / VxQueuedMsg::kMultiPositionItemSize : 0;
    Report::PostArgs(ErrorCode_SoundEngineTooManyPositions, ErrorLevel_Error, MsgContext(0, in_go), kFunc,
                     (unsigned int)in_numPositions, (unsigned int)uLimit);
    return VX_InvalidParameter;
  }
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* p = g_pAudioMgr->ReserveQueue(QueuedMsgType_GameObjMultiplePosition, uSize, &eRes);
  if (!p) return eRes;
  VxQueuedMsg_GameObjMultiplePosition* pl = p->Payload<VxQueuedMsg_GameObjMultiplePosition>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->uNumPositions = in_numPositions;
  pl->flags = in_eFlags;
  pl->eMultiPositionType = in_eMultiPositionType;
  // The items follow the fixed head directly. Each takes kMultiPositionItemSize bytes: the
  // transform, the channel mask at offset 48 and four zero bytes at 52, so item 2 starts at twice
  // the item size. This layout must stay in step with whatever reads the record.
  VxUInt8* pItems = reinterpret_cast<VxUInt8*>(pl + 1);
  for (VxUInt32 i = 0; i < in_numPositions; ++i) {
    const VxWorldTransform& t = TransformOf(in_pPositions[i]);
    if (!VxMath::IsTransformValid(t)) {
      // Already reserved: the record is cancelled (the reader skips it), none of it applies.
      p->type = QueuedMsgType_Invalid;
      eRes = VX_InvalidParameter;
      Report::PostString(ErrorCode_SoundEngineInvalidTransform, ErrorLevel_Error, kFunc, MsgContext(0, in_go));
      // Leaves the loop and not the function, since the reservation still has to be finished
      // below. Items copied so far stay in the cancelled record.
      break;
    }
    VxUInt8* pItem = pItems + i * VxQueuedMsg::kMultiPositionItemSize;
    const VxUInt32 uMask = InputChannelsOf(in_pPositions[i]);
    memcpy(pItem, &t, sizeof(VxWorldTransform));
    memcpy(pItem + 48, &uMask, 4);
    memset(pItem + 52, 0, 4);
  }
  g_pAudioMgr->FinishQueueWrite();
  return eRes;
}

VXRESULT SetMultiplePositions(VxGameObjectID in_go, const VxWorldTransform* in_pPositions, VxUInt16 in_numPositions,
                              VxUInt8 in_eMultiPositionType, VxUInt8 in_eFlags) {
  return WriteMultiplePositions(in_go, in_pPositions, in_numPositions, in_eMultiPositionType, in_eFlags);
}

VXRESULT SetMultiplePositions(VxGameObjectID in_go, const VxChannelEmitter* in_pPositions, VxUInt16 in_numPositions,
                              VxUInt8 in_eMultiPositionType, VxUInt8 in_eFlags) {
  return WriteMultiplePositions(in_go, in_pPositions, in_numPositions, in_eMultiPositionType, in_eFlags);
}

VXRESULT SetScalingFactor(VxGameObjectID in_go, VxReal32 in_fFactor) {
  static const char* const kFunc = "VX::SoundEngine::SetScalingFactor";
  if (!CheckInit("SetScalingFactor")) return VX_NotInitialized;
  // NaN compares false here and falls through to the float check below, which refuses it with its
  // own report. Zero and negative values, negative infinity included, stop at this line.
  if (in_fFactor <= 0.0f) return RefuseParam("in_fAttenuationScalingFactor", kFunc, in_go);
  if (!VxMath::IsValidFloatInput(in_fFactor)) return RefuseFloat("in_fAttenuationScalingFactor", kFunc, in_go);
  AutoReserveMsg msg(QueuedMsgType_GameObjScalingFactor, VxQueuedMsg::Sizeof_GameObjScalingFactor());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_GameObjScalingFactor* pl = msg.Payload<VxQueuedMsg_GameObjScalingFactor>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->fValue = in_fFactor;
  return VX_Success;
}

// ---- Playback and engine ----

void StopAll(VxGameObjectID in_go) {
  if (!CheckInit("StopAll")) return;
  // The result is ignored because the call returns nothing: when the queue refuses the record, the
  // caller is not told and the sounds go on.
  WriteGameObjRecord(QueuedMsgType_StopAll, in_go);
}

void StopPlayingID(VxPlayingID in_playingID, VxTimeMs in_duration, VxUInt32 in_curve) {
  if (!CheckInit("StopPlayingID")) return;
  if (in_playingID == VX_INVALID_PLAYING_ID) return;  // names nothing: silently ignored
  AutoReserveMsg msg(QueuedMsgType_StopPlayingID, VxQueuedMsg::Sizeof_StopPlayingID());
  if (!msg.IsValid()) return;
  VxQueuedMsg_StopPlayingID* pl = msg.Payload<VxQueuedMsg_StopPlayingID>();
  pl->playingID = in_playingID;
  pl->uTransitionDuration = in_duration;
  pl->eFadeCurve = in_curve;
}

VXRESULT SetRandomSeed(VxUInt32 in_uSeed) {
  if (!CheckInit("SetRandomSeed")) return VX_NotInitialized;
  AutoReserveMsg msg(QueuedMsgType_SetRandomSeed, VxQueuedMsg::Sizeof_SetRandomSeed());
  if (!msg.IsValid()) return msg.Failure();
  msg.Payload<VxQueuedMsg_SetRandomSeed>()->uSeed = in_uSeed;
  return VX_Success;
}

void MuteBackgroundMusic(bool in_bMute) {
  if (!CheckInit("MuteBackgroundMusic")) return;
  AutoReserveMsg msg(QueuedMsgType_MuteBackgroundMusic, VxQueuedMsg::Sizeof_MuteBackgroundMusic());
  if (!msg.IsValid()) return;
  msg.Payload<VxQueuedMsg_MuteBackgroundMusic>()->bMute = in_bMute ? 1 : 0;
}

// Reads the bus state directly, with no init check. MuteBackgroundMusic only queues its request,
// so a call right after it can still return the old value.
bool GetBackgroundMusicMute() { return CVxBus::IsBackgroundMusicMuted(); }

// One record serves both offline calls. in_eKind tells them apart: 0 sets the frame time, 1
// switches the mode, and the field that a kind does not use is filled with false or 0.0f.
static VXRESULT WriteOfflineRendering(VxUInt16 in_eKind, bool in_bEnabled, VxReal32 in_fFrameTime) {
  AutoReserveMsg msg(QueuedMsgType_OfflineRendering, VxQueuedMsg::Sizeof_OfflineRendering());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_OfflineRendering* pl = msg.Payload<VxQueuedMsg_OfflineRendering>();
  pl->eType = in_eKind;
  pl->bEnabled = in_bEnabled;
  pl->fFrameTimeInSeconds = in_fFrameTime;
  return VX_Success;
}

VXRESULT SetOfflineRenderingFrameTime(VxReal32 in_fFrameTime) {
  if (!CheckInit("SetOfflineRenderingFrameTime")) return VX_NotInitialized;
  if (!VxMath::IsValidFloatInput(in_fFrameTime))
    return RefuseFloat("in_fFrameTimeInSeconds", "VX::SoundEngine::SetOfflineRenderingFrameTime");
  return WriteOfflineRendering(0, false, in_fFrameTime);
}

VXRESULT SetOfflineRendering(bool in_bEnable) {
  if (!CheckInit("SetOfflineRendering")) return VX_NotInitialized;
  return WriteOfflineRendering(1, in_bEnable, 0.0f);
}

// ---- Output capture and clocks ----

namespace {

// A copy of in_uSize bytes (category 0) handed to a record that owns it; VX_InsufficientMemory
// queues nothing.
VXRESULT QueueOwnedCopy(VxUInt16 in_eType, VxUInt32 in_uRecordSize, const void* in_pData, VxUInt32 in_uSize,
                        void (*in_pfnFill)(VxQueuedMsg*, void*, VxUInt32)) {
  // The copy is made before the reservation, so nothing is held in the queue while memory is
  // allocated, and a failed allocation has no record to cancel. in_pData need only stay valid
  // during the call.
  void* pCopy = VxAlloc(VxMemID_Object, in_uSize);
  if (!pCopy) return VX_InsufficientMemory;
  std::memcpy(pCopy, in_pData, in_uSize);
  AutoReserveMsg msg(in_eType, in_uRecordSize);
  // No record took the copy over, so it is still ours to free. Once in_pfnFill has stored the
  // pointer the record owns it, and this function must not touch it again.
  if (!msg.IsValid()) {
    VxFree(VxMemID_Object, pCopy);
    return msg.Failure();
  }
  in_pfnFill(msg.operator->(), pCopy, in_uSize);
  return VX_Success;
}

VXRESULT QueueCaptureMarker(const void* in_pData, VxUInt32 in_uSize) {
  return QueueOwnedCopy(QueuedMsgType_AddOutputCaptureMarker, VxQueuedMsg::Sizeof_AddOutputCaptureMarker(), in_pData,
                        in_uSize, [](VxQueuedMsg* io_p, void* in_pCopy, VxUInt32 in_uBytes) {
                          VxQueuedMsg_AddOutputCaptureMarker* pl = io_p->Payload<VxQueuedMsg_AddOutputCaptureMarker>();
                          pl->pData = in_pCopy;
                          pl->uSize = in_uBytes;
                        });
}

}  // namespace

VXRESULT StartOutputCapture(const char* in_pszCaptureFileName) {
  static const char* const kCall = "VX::SoundEngine::StartOutputCapture";
  if (!CheckInit("StartOutputCapture")) return VX_NotInitialized;
  if (!in_pszCaptureFileName) return RefuseParam("in_CaptureFileName", kCall);
  if (!in_pszCaptureFileName[0]) return RefuseParam("in_CaptureFileName (length = 0)", kCall);
  // The size includes the terminator, so the record owns a complete string. The lambda ignores the
  // size, because this record keeps just the pointer.
  return QueueOwnedCopy(QueuedMsgType_StartStopCapture, VxQueuedMsg::Sizeof_StartStopCapture(), in_pszCaptureFileName,
                        (VxUInt32)strlen(in_pszCaptureFileName) + 1, [](VxQueuedMsg* io_p, void* in_pCopy, VxUInt32) {
                          io_p->Payload<VxQueuedMsg_StartStopCapture>()->pszFileName = static_cast<char*>(in_pCopy);
                        });
}

VXRESULT StopOutputCapture() {
  if (!CheckInit("StopOutputCapture")) return VX_NotInitialized;
  AutoReserveMsg msg(QueuedMsgType_StartStopCapture, VxQueuedMsg::Sizeof_StartStopCapture());
  if (!msg.IsValid()) return msg.Failure();
  // The null name is what makes this a stop: start and stop use the same record type, and
  // StartOutputCapture never queues a null name.
  msg.Payload<VxQueuedMsg_StartStopCapture>()->pszFileName = nullptr;
  return VX_Success;
}

VXRESULT StartProfilerCapture(const char* in_pszCaptureFileName) {
  if (!in_pszCaptureFileName) return RefuseParam("in_CaptureFileName", "VX::SoundEngine::StartProfilerCapture");
  // Talks to the monitor directly and queues no record, so there is no init check. Without a
  // monitor nothing is captured and the answer is still VX_Success.
  VxMonitor* pMonitor = VxMonitor::Get();
  return pMonitor ? pMonitor->StartProfilerCapture(in_pszCaptureFileName) : VX_Success;
}

VXRESULT StopProfilerCapture() {
  VxMonitor* pMonitor = VxMonitor::Get();
  return pMonitor ? pMonitor->StopProfilerCapture() : VX_Success;
}

VXRESULT AddOutputCaptureMarker(const char* in_pszMarkerText) {
  // Tests the flag and the audio manager itself without calling CheckInit, and refuses missing
  // text without RefuseParam, so for these cases the return code is the caller's sign of failure.
  if (!s_bInitialized || !g_pAudioMgr) return VX_NotInitialized;
  if (!in_pszMarkerText || !in_pszMarkerText[0]) return VX_InvalidParameter;
  return QueueCaptureMarker(in_pszMarkerText, (VxUInt32)strlen(in_pszMarkerText) + 1);
}

VXRESULT AddOutputCaptureBinaryMarker(const void* in_pMarkerData, VxUInt32 in_uMarkerDataSize) {
  if (!s_bInitialized || !g_pAudioMgr) return VX_NotInitialized;
  if (!in_pMarkerData || in_uMarkerDataSize == 0) return VX_InvalidParameter;
  return QueueCaptureMarker(in_pMarkerData, in_uMarkerDataSize);
}

VxUInt32 GetBufferTick() {
  if (!CheckInit("GetBufferTick")) return 0;
  return g_pAudioMgr->GetBufferTick();
}

VxUInt64 GetSampleTick() {
  if (!CheckInit("GetSampleTick")) return 0;
  // The cast comes first so that the product is computed in 64 bits: tick 10000000 with 512
  // samples per frame gives 5120000000, which no longer fits in 32. The mask keeps the low 16 bits
  // of the frame size.
  return (VxUInt64)g_pAudioMgr->GetBufferTick() * (VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
}

VxUInt32 GetSampleRate() { return VxAudioLibSettings::g_pipelineCoreFrequency; }

}  // namespace SoundEngine
}  // namespace VX
