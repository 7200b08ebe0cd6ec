/*
 * Implements the plug-in context as a layer over the engine's managers and settings; many of its
 * methods simply forward. The methods named Sync do their work in the calling thread instead of
 * queuing a message: PostEventSync and PostMIDIOnEventSync look up the event, obtain a playing ID,
 * then run the actions under the global lock. References taken on the way, on events and external
 * sources, are given back before return, on success and failure alike. SendPluginCustomGameData
 * takes the queued route and hands a private copy of its data to the message.
 */
#include "soundengine/VxGlobalPluginContext.h"

#include "base/VxHash.h"
#include "base/VxMath.h"
#include "bus/VxPluginServices.h"
#include "memory/VxFXMemAlloc.h"
#include "music/VxMidiDeviceMgr.h"
#include "panning/VxSpeakerPan.h"
#include "panning/VxVirtualAcousticsMgr.h"
#include "stream/IVxStreamMgr.h"
#include "gamesync/VxRTPCKey.h"
#include <cstdio>
#include <cstring>
#include "base/VxRandom.h"
#include "events/VxEvent.h"
#include "gameobjects/VxEmitterListenerPair.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxGlobalLock.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "output/VxCaptureMgr.h"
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

// The setting is cut to its low 16 bits to fit the return type: 0x10200 would read as 0x200, or
// 512 samples. GetNumOfSamplesPerFrame and GetAudioSettings apply the same mask, so the three
// agree.
VxUInt16 CVxGlobalPluginContext::GetMaxBufferLength() const {
  return (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
}
bool CVxGlobalPluginContext::IsRenderingOffline() const { return __atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE); }
VxUInt32 CVxGlobalPluginContext::GetSampleRate() const { return VxAudioLibSettings::g_pipelineCoreFrequency; }

VXRESULT CVxGlobalPluginContext::PostMonitorMessage(const char* in_pszError, VxUInt32 in_eErrorLevel) {
  const MsgContext ctx(0, VX_INVALID_GAME_OBJECT, 0);
  // A context with plug-in ID 0, such as the shared one from GetGlobalPluginContext, has no
  // plug-in to name, so its text goes out as a game message rather than a plug-in message.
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
  // VxMakePluginID keeps just the low byte of the type, so that byte is what must be non-zero:
  // 0x100 is refused like 0. The free RegisterGlobalCallback has no such test, and its type
  // defaults to 0.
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

// Runs the event before it returns, in the caller's thread. The order is event reference, external
// sources, playing ID, execution; a failure at one step gives back what the earlier steps took and
// returns 0.
VxPlayingID CVxGlobalPluginContext::PostEventSync(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID,
                                                  VxUInt32 in_uFlags, void* in_pfnCallback, void* in_pCookie,
                                                  VxUInt32 in_cExternals, const VxExternalSourceInfo* in_pExternalSources,
                                                  VxPlayingID in_targetPlayingID) {
  if (!VX::SoundEngine::IsInitialized()) {
    Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, "PostEventSync");
    return 0;
  }
  const MsgContext ctx(0, in_gameObjectID, in_eventID);
  // AddRefIndexable leaves a reference on the event, which keeps it alive outside the lock; each
  // return below has to release it.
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
  // The ID has to be known to the playing manager before execution, because the notification and
  // the actions refer to it. The callback arrives as void* and is cast back here, so it must
  // really have the CallbackFunc signature.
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
                    (VxUInt32)custom.customParam, &custom);
    CVxRegisteredObj* pGameObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_gameObjectID) : nullptr;
    CVxEventExecution::ExecuteEvent(pEvent, pGameObj, in_gameObjectID, playingID, in_targetPlayingID, custom, 0, false);
    // Given up only after the actions have run: dropped earlier, the count could reach zero and
    // end the playing ID before an action has attached itself to it.
    g_pPlayingMgr->RemoveItemActiveCount(playingID);
    pEvent->Release();
    // Ends this function's own hold on the array. Anything started by the event that still needs
    // the sources must have called AddRef.
    if (custom.pExternalSrcs) custom.pExternalSrcs->Release();
  }
  return playingID;
}

VX::IVxStreamMgr* CVxGlobalPluginContext::GetStreamMgr() const { return VX::IVxStreamMgr::Get(); }
VX::IVxPluginMemAlloc* CVxGlobalPluginContext::GetAllocator() { return VxFXMemAlloc::GetUpper(); }

VXRESULT CVxGlobalPluginContext::SetRTPCValue(VxUniqueID in_rtpcID, VxReal32 in_value, VxGameObjectID in_gameObjectID,
                                              VxTimeMs in_uValueChangeDuration, VxUInt32 in_eFadeCurve,
                                              bool in_bBypassInternalValueInterpolation) {
  return VX::SoundEngine::SetRTPCValue(in_rtpcID, in_value, in_gameObjectID, in_uValueChangeDuration, in_eFadeCurve,
                                       in_bBypassInternalValueInterpolation);
}

VXRESULT CVxGlobalPluginContext::SendPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_busObjectID,
                                                          VxUInt32 in_eType, VxUInt32 in_uCompanyID,
                                                          VxUInt32 in_uPluginID, const void* in_pData,
                                                          VxUInt32 in_uSizeInBytes) {
  return VX::SoundEngine::SendPluginCustomGameData(in_busID, in_busObjectID, in_eType, in_uCompanyID, in_uPluginID,
                                                   in_pData, in_uSizeInBytes);
}

namespace {
void ReportInvalidParam(const char* in_pszParam, const char* in_pszFunc) {
  Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, in_pszParam, in_pszFunc,
                      MsgContext(0, VX_INVALID_GAME_OBJECT, 0));
}
}  // namespace

void CVxGlobalPluginContext::ComputeAmbisonicsEncoding(VxReal32 in_fAzimuth, VxReal32 in_fElevation,
                                                       VxChannelConfig in_cfgAmbisonics, VxReal32* out_pVolumes) {
  if (in_cfgAmbisonics.eConfigType != VX_ChannelConfigType_Ambisonic) {
    ReportInvalidParam("in_cfgAmbisonics.eConfigType", "IVxGlobalPluginContext::ComputeAmbisonicsEncoding");
    return;
  }
  SpeakerPan::Ambisonics::EncodeToAmbisonics(in_fAzimuth, in_fElevation, out_pVolumes, in_cfgAmbisonics.uNumChannels);
}

// Builds a matrix of ambisonic channels by sampled directions in three steps: validate everything,
// compute a tightly packed decoder on the stack, then copy it, scaled and weighted, into the
// caller's row layout. out_pMatrix is written only in the last step, so a refused call leaves it
// untouched.
VXRESULT CVxGlobalPluginContext::ComputeWeightedAmbisonicsDecodingFromSampledSphere(const VxVector* in_pSamples,
                                                                                    VxUInt32 in_uNumSamples,
                                                                                    VxChannelConfig in_cfgAmbisonics,
                                                                                    VxReal32* out_pMatrix) {
  static const char* const kFunc = "IVxGlobalPluginContext::ComputeWeightedAmbisonicsDecodingFromSampledSphere";
  if (in_cfgAmbisonics.eConfigType != VX_ChannelConfigType_Ambisonic) {
    ReportInvalidParam("in_cfgAmbisonics.eConfigType", kFunc);
    return VX_InvalidParameter;
  }
  VxUInt32 k = 0;
  // Searches for the order whose harmonic count equals the channel count; k is the order minus
  // one. Full-sphere ambisonics has (order + 1) squared channels, so 4 channels give k 0 and 9
  // give k 1, while 5 match nothing and push k past the limit.
  while (k <= SpeakerPan::Ambisonics::kMaxOrderMinusOne &&
         SpeakerPan::Ambisonics::OrderMinusOneToNumHarmonics(k) != in_cfgAmbisonics.uNumChannels)
    ++k;
  if (k > SpeakerPan::Ambisonics::kMaxOrderMinusOne) {
    ReportInvalidParam("in_cfgAmbisonics.uNumChannels", kFunc);
    return VX_InvalidParameter;
  }
  // The two scratch blocks live on the stack; the sphere is sampled by at most this many
  // directions so that they stay bounded (about 20 KiB).
  constexpr VxUInt32 kMaxSamples = 128;
  // A count of 0 would divide by zero in fScale, and one above kMaxSamples would overrun both
  // stack arrays. A null output matrix is reported under the same parameter name.
  if (!in_pSamples || !out_pMatrix || in_uNumSamples == 0 || in_uNumSamples > kMaxSamples) {
    ReportInvalidParam("in_samples", kFunc);
    return VX_InvalidParameter;
  }
  VxReal32 aDirections[kMaxSamples * 4];
  for (VxUInt32 i = 0; i < in_uNumSamples; ++i) {
    if (!VxMath::IsVectorNormalized(in_pSamples[i])) {
      ReportInvalidParam("in_samples", kFunc);
      return VX_InvalidParameter;
    }
    aDirections[4 * i + 0] = in_pSamples[i].X;
    aDirections[4 * i + 1] = in_pSamples[i].Y;
    aDirections[4 * i + 2] = in_pSamples[i].Z;
    aDirections[4 * i + 3] = 0.0f;
  }
  VxReal32 aMatrix[kMaxSamples * SpeakerPan::Ambisonics::kMaxHarmonics];
  SpeakerPan::Ambisonics::ComputeDecoderMatrix(k, aDirections, in_uNumSamples, aMatrix);
  const VxReal32* pWeights = SpeakerPan::Ambisonics::GetReWeights(k);
  // 12.566371 is 4 pi, the surface of the unit sphere, so fScale is the share of the sphere each
  // direction stands for: 32 samples give about 0.3927. This weighs all directions equally, which
  // suits an even spread of samples.
  const VxReal32 fScale = 12.566371f / (VxReal32)in_uNumSamples;
  // Output rows are RowStride apart while aMatrix is packed. With 6 samples and a stride of 8,
  // channel 1 would be read from index 6 and written from index 8; out_pMatrix must have room for
  // the stride, and any padding is not written.
  const VxUInt32 uStride = CVxSpeakerPan::RowStride(in_uNumSamples);
  for (VxUInt32 c = 0; c < in_cfgAmbisonics.uNumChannels; ++c) {
    const VxReal32 f = fScale * pWeights[c];
    for (VxUInt32 n = 0; n < in_uNumSamples; ++n) out_pMatrix[c * uStride + n] = aMatrix[c * in_uNumSamples + n] * f;
  }
  return VX_Success;
}

CVxIndexable* CVxGlobalPluginContext::GetAcousticTexture(VxUniqueID in_textureID) {
  return CVxVirtualAcousticsMgr::GetAcousticTexture(in_textureID);
}

VXRESULT CVxGlobalPluginContext::ComputeSphericalCoordinates(const VxEmitterListenerPair& in_pair, VxReal32& out_fAzimuth,
                                                             VxReal32& out_fElevation) const {
  // The angles are relative to the listener of the pair, so without its data there is nothing to
  // compute; both outputs then keep their old values.
  const CVxListener* pListener = CVxListener::GetListenerData(in_pair.ListenerID());
  if (!pListener) {
    VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_UnknownGameObject, VX::Monitor::ErrorLevel_Error,
                                        "IVxGlobalPluginContext::ComputeSphericalCoordinates",
                                        VX::Monitor::MsgContext(0, in_pair.ListenerID(), 0));
    return VX_Fail;
  }
  pListener->ComputeSphericalCoordinates(in_pair, out_fAzimuth, out_fElevation);
  return VX_Success;
}

void CVxGlobalPluginContext::ComputeSpeakerVolumesDirect(VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfig,
                                                         VxReal32 in_fCenterPerc, VxReal32* out_pMatrix) {
  // The configs are by-value copies, so the caller's masks do not change. Both standard masks get
  // the same mapping before the panner sees them; treating one side only could make matching
  // channels look different. Other config types skip the step.
  if (in_inputConfig.eConfigType == VX_ChannelConfigType_Standard)
    in_inputConfig.uChannelMask = VX::BackToSideChannels(in_inputConfig.uChannelMask);
  if (in_outputConfig.eConfigType == VX_ChannelConfigType_Standard)
    in_outputConfig.uChannelMask = VX::BackToSideChannels(in_outputConfig.uChannelMask);
  CVxSpeakerPan::GetSpeakerVolumesDirect(in_inputConfig, in_outputConfig, in_fCenterPerc, out_pMatrix);
}

VXRESULT CVxGlobalPluginContext::SetRTPCValueSync(VxUniqueID in_rtpcID, VxReal32 in_value,
                                                  VxGameObjectID in_gameObjectID, VxTimeMs in_uValueChangeDuration,
                                                  VxUInt32 in_eFadeCurve, bool in_bBypassInternalValueInterpolation) {
  if (!g_pGameSyncMgr) return VX_Fail;
  // An unregistered game object falls back to the global scope.
  CVxRegisteredObj* pObj = nullptr;
  // VX_INVALID_GAME_OBJECT skips the lookup, which leaves pObj null and the key global.
  if (in_gameObjectID != VX_INVALID_GAME_OBJECT && g_pRegistryMgr) pObj = g_pRegistryMgr->GetObj(in_gameObjectID);
  const TransParams trans(in_uValueChangeDuration, (VxCurveInterpolation)in_eFadeCurve);
  const VxGameSyncTransitionParams params(&trans, in_bBypassInternalValueInterpolation, true);
  return g_pGameSyncMgr->SetGameParameterValue(in_rtpcID, VxRTPCKey(pObj), in_value, &params,
                                               VxValueMeaning_Absolute, false);
}

void* CVxGlobalPluginContext::GetPluginService(VxUInt32 in_eServiceType) const {
  switch (in_eServiceType) {
    case VxPluginServiceType_Mixer: return VX::GetPluginServiceMixer();
    case VxPluginServiceType_RNG: return VX::GetPluginServiceRNG();
    case VxPluginServiceType_AudioObjectAttenuation: return VX::GetPluginServiceAudioObjectAttenuation();
    case VxPluginServiceType_AudioObjectPriority: return VX::GetPluginServiceAudioObjectPriority();
    case VxPluginServiceType_HashTable: return VX::GetPluginServiceHashTable();
    case VxPluginServiceType_Markers: return VX::GetPluginServiceMarkers();
    case VxPluginServiceType_3DAudio: return VX::GetPluginService3DAudio();
    default:
      // A string literal is never null, so its negation is false and the assert fires for an
      // unknown type. Where asserts are compiled out, the caller gets null and has to test for it.
      VX_ASSERT(!"Plug-in service doesn't exist!");
      return nullptr;
  }
}

VxCaptureFile* CVxGlobalPluginContext::StartCapture(const char* in_pszFileName, VxUInt32 in_uSampleRate,
                                                    VxUInt32 in_uBitsPerSample, VxUInt32 in_formatTag,
                                                    VxChannelConfig in_channelConfig) {
  return VxCaptureMgr::Instance()->StartCapture(in_pszFileName, in_uSampleRate, in_uBitsPerSample, in_formatTag,
                                                in_channelConfig);
}
// Clears the caller's pointer because the object is gone after the call. A second stop with that
// null pointer does nothing and returns VX_Success, while PassSampleData with it returns VX_Fail.
VXRESULT CVxGlobalPluginContext::StopCapture(VxCaptureFile*& io_pCaptureFile) {
  VXRESULT eRes = VX_Success;
  if (io_pCaptureFile) eRes = io_pCaptureFile->StopCapture();  // deletes the file
  io_pCaptureFile = nullptr;
  return eRes;
}
VXRESULT CVxGlobalPluginContext::PassSampleData(const void* in_pData, VxUInt32 in_uSize, VxCaptureFile* in_pCaptureFile) {
  return in_pCaptureFile ? in_pCaptureFile->PassSampleData(in_pData, in_uSize) : VX_Fail;
}

VXRESULT CVxGlobalPluginContext::RegisterPlugin(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                                                VxCreatePluginCallback in_pCreateFunc,
                                                VxCreateParamCallback in_pCreateParamFunc) {
  return VX::SoundEngine::RegisterPlugin(in_eType, in_ulCompanyID, in_ulPluginID, in_pCreateFunc, in_pCreateParamFunc,
                                         nullptr);
}
VXRESULT CVxGlobalPluginContext::RegisterCodec(VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                                               VxCreateFileSourceCallback in_pFileCreateFunc,
                                               VxCreateBankSourceCallback in_pBankCreateFunc) {
  return VX::SoundEngine::RegisterCodec(in_ulCompanyID, in_ulPluginID, in_pFileCreateFunc, in_pBankCreateFunc);
}
VX::IVxPlatformContext* CVxGlobalPluginContext::GetPlatformContext() const { return CVxLEngine::GetPlatformContext(); }

// Plays MIDI posts on an event in the calling thread. Unlike PostEventSync it can continue on a
// playing ID that already exists, and it validates the game object under the lock; an object that
// fails validation yields 0 although a playing ID was already obtained.
VxPlayingID CVxGlobalPluginContext::PostMIDIOnEventSync(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID,
                                                        const VxMIDIPost* in_pPosts, VxUInt16 in_uNumPosts,
                                                        bool in_bAbsoluteOffsets, VxUInt32 in_uFlags,
                                                        void* in_pfnCallback, void* in_pCookie,
                                                        VxPlayingID in_playingID) {
  static const char* const kFunc = "VX::SoundEngine::PostMIDIOnEventSync";
  if (!VX::SoundEngine::IsInitialized()) {
    Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, "PostMIDIOnEventSync");
    return 0;
  }
  if (!in_uNumPosts || !in_pPosts) return 0;
  CVxEvent* pEvent = g_pIndex ? static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(in_eventID)) : nullptr;
  if (!pEvent) {
    Report::PostU32(ErrorCode_EventIDNotFound, ErrorLevel_Error, in_eventID, MsgContext(0, in_gameObjectID, in_eventID));
    return 0;
  }
  // The same limit as the queued post, whose record must fit one queue message.
  constexpr VxUInt32 kBaseRecordSize = 32;
  const VxUInt32 uMax = g_pAudioMgr ? g_pAudioMgr->GetMaximumMsgSize() : 0xFFFFu;
  // Each post is charged 20 bytes on top of the 32: with a maximum of 1032 bytes, 50 posts just
  // fit and 51 are refused. The product stays within 32 bits, as the count has 16.
  if (kBaseRecordSize + 20u * in_uNumPosts > uMax) {
    const VxUInt32 uLimit = uMax > kBaseRecordSize ? (uMax - kBaseRecordSize) / 20u : 0;
    char szArgs[96];
    snprintf(szArgs, sizeof(szArgs), "%u; Count: %u; Limit: %u", in_eventID, (unsigned)in_uNumPosts, uLimit);
    Report::PostString2(ErrorCode_SoundEngineTooManyEventPosts, ErrorLevel_Error, kFunc, szArgs,
                        MsgContext(0, in_gameObjectID, 0));
    pEvent->Release();
    return 0;
  }
  VxPlayingID playingID = 0;
  // An ID passed in is reused only if the manager accepts it for this object and event; otherwise
  // a new one is made. The callback, cookie and flags are handed over only with a new ID.
  if (in_playingID && g_pPlayingMgr && g_pPlayingMgr->UseExistingItem(in_playingID, in_gameObjectID, in_eventID)) {
    playingID = in_playingID;
  } else if (g_pPlayingMgr) {
    const VxPlayingID newID = VX::SoundEngine::GetNewPlayingID();
    if (g_pPlayingMgr->AddPlayingID(newID, in_gameObjectID, in_eventID, 0, (CVxPlayingMgr::CallbackFunc)in_pfnCallback,
                                    in_pCookie, in_uFlags) == VX_Success)
      playingID = newID;
  }
  if (!playingID) {
    Report::PostString(ErrorCode_SoundEngineTooManyEventPosts, ErrorLevel_Error, kFunc,
                       MsgContext(0, VX_INVALID_GAME_OBJECT, 0));
    pEvent->Release();
    return 0;
  }
  VxPlayingID result = 0;
  {
    CVxFunctionCritical lock;
    CVxRegisteredObj* pObj =
        g_pRegistryMgr ? g_pRegistryMgr->GetAndValidateGameObjEmitter(in_gameObjectID, playingID, in_eventID, "PostMIDIOnEvent")
                       : nullptr;
    // A null object is accepted only with VX_INVALID_GAME_OBJECT, where the actions run without
    // one.
    if (pObj || in_gameObjectID == VX_INVALID_GAME_OBJECT) {
      result = playingID;
      const VxEventPostMIDIRequest req = {playingID, in_pPosts, in_uNumPosts, in_bAbsoluteOffsets};
      CVxEventExecution::ProcessAllActions(pEvent, req, pObj);
    }
    // No null test is needed: playingID is non-zero here, which requires the manager to exist.
    g_pPlayingMgr->RemoveItemActiveCount(playingID);
    pEvent->Release();
  }
  return result;
}

VXRESULT CVxGlobalPluginContext::StopMIDIOnEventSync(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID,
                                                     VxPlayingID in_playingID) {
  if (!VX::SoundEngine::IsInitialized()) {
    Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, "StopMIDIOnEventSync");
    return VX_NotInitialized;
  }
  CVxEvent* pEvent = nullptr;
  // Event ID 0 is allowed: pEvent stays null, and ProcessAllActions gets that null event along
  // with the request's two IDs. Only a non-zero ID that is not found is an error.
  if (in_eventID) {
    pEvent = g_pIndex ? static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(in_eventID)) : nullptr;
    if (!pEvent) {
      Report::PostU32(ErrorCode_EventIDNotFound, ErrorLevel_Error, in_eventID, MsgContext(0, in_gameObjectID, in_eventID));
      return VX_Fail;
    }
  }
  {
    CVxFunctionCritical lock;
    CVxRegisteredObj* pObj =
        g_pRegistryMgr ? g_pRegistryMgr->GetAndValidateGameObjEmitter(in_gameObjectID, 0, in_eventID, "StopMIDIOnEvent")
                       : nullptr;
    if (pObj || in_gameObjectID == VX_INVALID_GAME_OBJECT) {
      const VxEventStopMIDIRequest req = {in_eventID, in_playingID};
      CVxEventExecution::ProcessAllActions(pEvent, req, pObj);
    }
  }
  if (pEvent) pEvent->Release();
  return VX_Success;
}

VxUInt32 CVxGlobalPluginContext::GetBufferTick() const {
  // Prefers the audio manager's tick, falls back on the pending-action manager's, and gives 0 when
  // neither exists, so a 0 does not prove that a first buffer is being processed.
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
  // The function-local static makes the placement-new run once, even if two threads arrive
  // together. Plug-in ID 0 marks the context as belonging to no plug-in.
  static CVxGlobalPluginContext* s_pContext = VxPlacementNew(s_storage) CVxGlobalPluginContext(0);
  return s_pContext;
}

// Sends the data as a queued message. The copy is made before the queue slot is reserved, so an
// allocation failure cannot leave a slot reserved but unwritten, and the caller may reuse its
// buffer as soon as the call returns.
VXRESULT SendPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_busObjectID, VxUInt32 in_eType,
                                  VxUInt32 in_uCompanyID, VxUInt32 in_uPluginID, const void* in_pData,
                                  VxUInt32 in_uSizeInBytes) {
  if (!IsInitialized() || !g_pAudioMgr) {
    Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, "SendPluginCustomGameData");
    return VX_NotInitialized;
  }
  void* pCopy = nullptr;
  // A size of 0 is legal: the message still goes out, with a null pointer and size 0.
  if (in_uSizeInBytes) {
    if (!in_pData) return VX_InvalidParameter;
    pCopy = VxAlloc(VxMemID_Processing, in_uSizeInBytes);
    if (!pCopy) return VX_InsufficientMemory;
    memcpy(pCopy, in_pData, in_uSizeInBytes);
  }
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_PluginCustomGameData,
                                                VxQueuedMsg::Sizeof_PluginCustomGameData(), &eRes);
  // ReserveQueue was given eRes to report the reason. The copy has no other owner yet, so it is
  // freed here.
  if (!pMsg) {
    if (pCopy) VxFree(VxMemID_Processing, pCopy);
    return eRes;
  }
  VxQueuedMsg_PluginCustomGameData* pl = pMsg->Payload<VxQueuedMsg_PluginCustomGameData>();
  VX_STORE_FIELD(pl->busID, in_busID);
  VX_STORE_FIELD(pl->gameObjID, in_busObjectID);
  pl->eType = (VxUInt8)in_eType;
  VX_STORE_FIELD(pl->companyID, in_uCompanyID);
  VX_STORE_FIELD(pl->pluginID, in_uPluginID);
  pl->pData = pCopy;
  VX_STORE_FIELD(pl->uSize, in_uSizeInBytes);
  // Closes the write begun by ReserveQueue; all fields have to be stored by now. From here pCopy
  // belongs to the message and must not be freed in this function.
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

// Sets just two fields, from the current settings; before initialisation out_settings is left as
// it was.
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
