#include "soundengine/VxGlobalPluginContext.h"

#include "base/VxHash.h"
#include "base/VxRandom.h"
#include "events/VxEvent.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxGlobalLock.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;
namespace Report = VX::SoundEngine::Report;

VxUInt16 CVxGlobalPluginContext::GetMaxBufferLength() const {
  return (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
}
bool CVxGlobalPluginContext::IsRenderingOffline() const { return OfflineRendering::g_bOfflineRenderingEnabled; }
VxUInt32 CVxGlobalPluginContext::GetSampleRate() const { return VxAudioLibSettings::g_pipelineCoreFrequency; }

VXRESULT CVxGlobalPluginContext::PostMonitorMessage(const char* in_pszError, VxUInt32 in_eErrorLevel) {
  const MsgContext ctx(0, VX_INVALID_GAME_OBJECT, 0);
  if (m_uPluginID)
    Report::PostString(ErrorCode_PluginMsg, (ErrorLevel)in_eErrorLevel, in_pszError,
                       MsgContext(0, VX_INVALID_GAME_OBJECT, m_uPluginID));
  else
    Report::PostString(ErrorCode_GameMessage, (ErrorLevel)in_eErrorLevel, in_pszError, ctx);
  return VX_Success;
}

VXRESULT CVxGlobalPluginContext::RegisterGlobalCallback(VxUInt32 in_eType, VxUInt32 in_ulCompanyID,
                                                        VxUInt32 in_ulPluginID, VxGlobalCallbackFunc in_pCallback,
                                                        VxUInt32 in_eLocation, void* in_pCookie) {
  if ((in_eType & 0xFF) == 0) return VX_InvalidParameter;
  return VX::SoundEngine::RegisterGlobalCallback(in_pCallback, in_eLocation, in_pCookie, in_eType, in_ulCompanyID,
                                                 in_ulPluginID);
}

VXRESULT CVxGlobalPluginContext::UnregisterGlobalCallback(VxGlobalCallbackFunc in_pCallback, VxUInt32 in_eLocation) {
  return VX::SoundEngine::UnregisterGlobalCallback(in_pCallback, in_eLocation);
}

const VxPlatformInitSettings* CVxGlobalPluginContext::GetPlatformInitSettings() const { return &g_PDSettings; }
const VxInitSettings* CVxGlobalPluginContext::GetInitSettings() const { return &g_settings; }
VXRESULT CVxGlobalPluginContext::GetAudioSettings(VxAudioSettings& out_settings) const {
  return VX::SoundEngine::GetAudioSettings(out_settings);
}
VxUInt32 CVxGlobalPluginContext::GetIDFromString(const char* in_pszString) const {
  return VX::SoundEngine::GetIDFromString(in_pszString);
}

VxPlayingID CVxGlobalPluginContext::PostEventSync(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID,
                                                  VxUInt32 in_uFlags, void* in_pfnCallback, void* in_pCookie,
                                                  VxUInt32 in_cExternals, const VxExternalSourceInfo* in_pExternalSources,
                                                  VxPlayingID in_targetPlayingID) {
  if (!VX::SoundEngine::IsInitialized()) {
    Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, "PostEventSync");
    return 0;
  }
  const MsgContext ctx(0, in_gameObjectID, in_eventID);
  CVxEvent* pEvent = g_pIndex ? static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(in_eventID)) : nullptr;
  if (!pEvent) {
    Report::PostU32(ErrorCode_EventIDNotFound, ErrorLevel_Error, in_eventID, ctx);
    return 0;
  }
  VxCustomParamType custom;
  if (in_cExternals) {
    ErrorCode eCode = ErrorCode_NoError;
    if (VxExternalSourceArray::Create(in_cExternals, in_pExternalSources, custom.pExternalSrcs, eCode) != VX_Success) {
      Report::PostU32(eCode, ErrorLevel_Error, in_eventID, ctx);
      pEvent->Release();
      return 0;
    }
  }
  const VxPlayingID playingID = VX::SoundEngine::GetNewPlayingID();
  if (!g_pPlayingMgr ||
      g_pPlayingMgr->AddPlayingID(playingID, in_gameObjectID, in_eventID, in_targetPlayingID,
                                  (CVxPlayingMgr::CallbackFunc)in_pfnCallback, in_pCookie, in_uFlags) != VX_Success) {
    pEvent->Release();
    if (custom.pExternalSrcs) custom.pExternalSrcs->Release();
    return 0;
  }
  {
    CVxFunctionCritical lock;
    VxNotifyPending(VxPendingNotif_EventTriggered, playingID, in_gameObjectID, in_eventID,
                    (VxUInt32)custom.customParam);
    CVxRegisteredObj* pGameObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_gameObjectID) : nullptr;
    CVxEventExecution::ExecuteEvent(pEvent, pGameObj, in_gameObjectID, playingID, in_targetPlayingID, custom, 0, false);
    g_pPlayingMgr->RemoveItemActiveCount(playingID);
    pEvent->Release();
    if (custom.pExternalSrcs) custom.pExternalSrcs->Release();
  }
  return playingID;
}

VxUInt32 CVxGlobalPluginContext::GetBufferTick() const {
  return g_pAudioMgr ? g_pAudioMgr->GetBufferTick() : (g_pPendingActionMgr ? g_pPendingActionMgr->GetBufferTick() : 0);
}
VxUInt32 CVxGlobalPluginContext::Random() { return VXRANDOM::VxRandom(); }
VxUInt32 CVxGlobalPluginContext::GetmsPerBufferTick() const { return VxAudioLibSettings::g_msPerBufferTick; }
VxUInt32 CVxGlobalPluginContext::GetPipelineCoreFrequency() const { return VxAudioLibSettings::g_pipelineCoreFrequency; }
VxUInt32 CVxGlobalPluginContext::GetNumOfSamplesPerFrame() const {
  return VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
}
void* CVxGlobalPluginContext::BeginInstrumentHook(VxUInt32 in_uZone, const char* in_pszName) {
  return VX::Instrument::g_fnPushTimer(in_uZone, in_pszName);
}
void CVxGlobalPluginContext::EndInstrumentHook(void* in_pHandle) { VX::Instrument::g_fnPopTimer(in_pHandle); }

namespace VX {
namespace SoundEngine {

IVxGlobalPluginContext* GetGlobalPluginContext() {
  // Constructed in place on first use, never destroyed: plug-ins may keep the pointer.
  alignas(CVxGlobalPluginContext) static unsigned char s_storage[sizeof(CVxGlobalPluginContext)];
  static CVxGlobalPluginContext* s_pContext = VxPlacementNew(s_storage) CVxGlobalPluginContext(0);
  return s_pContext;
}

VXRESULT GetAudioSettings(VxAudioSettings& out_settings) {
  if (!IsInitialized()) {
    Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, "GetAudioSettings");
    return VX_NotInitialized;
  }
  out_settings.uNumSamplesPerFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  out_settings.uNumSamplesPerSecond = VxAudioLibSettings::g_pipelineCoreFrequency;
  return VX_Success;
}

}  // namespace SoundEngine
}  // namespace VX
