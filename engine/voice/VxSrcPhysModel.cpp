#include "voice/VxSrcPhysModel.h"

#include <cstring>

#include "base/VxMath.h"
#include "bus/VxCustomPluginDataStore.h"
#include "bus/VxEffectContextBase.h"
#include "bus/VxEffectsMgr.h"
#include "bus/VxFxCustom.h"
#include "bus/VxPluginServices.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxRegisteredObj.h"
#include "voice/VxFileParser.h"
#include "lower/VxMixConnection.h"
#include "memory/VxFXMemAlloc.h"
#include "memory/VxMemoryMgr.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "output/VxOutputRecords.h"
#include "music/VxMidiDeviceMgr.h"
#include "playback/VxPBI.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/VxVPLSrcCbxNode.h"

namespace {
// The codec whose grain decoder a source plug-in may ask for: type 1, company 0, plug-in 4.
constexpr VxUInt32 kGrainCodecID = (4u << 16) | 1u;
}  // namespace

void CVxSrcPhysModel::PluginParams::Term() {
  if (m_pPlugin) {
    m_pPlugin->Term(VxFXMemAlloc::GetLower());
    m_pPlugin = nullptr;
  }
  PluginRTPCSub::Term();
}

CVxSrcPhysModel::CVxSrcPhysModel(CVxPBI* in_pCtx) : CVxVPLSrcNode(in_pCtx) {
  if (in_pCtx) m_PluginParams.UpdateContextID(in_pCtx->GetSoundID(), in_pCtx->GetPipelineID());
}

CVxSrcPhysModel::~CVxSrcPhysModel() {
  StopStream();
  CVxFxBase::ReleaseDataArray(m_dataArray);
}

CVxFxCustom* CVxSrcPhysModel::TakeSettings() const {
  if (!m_pCtx || !g_pIndex) return nullptr;
  return static_cast<CVxFxCustom*>(g_pIndex->GetFxCustom().AddRefIndexable(m_pCtx->GetSrcTypeInfo()->sourceID));
}

void CVxSrcPhysModel::PostPluginError(VxUInt32 in_eCode, VxUInt32 in_pluginID) const {
  if (!m_pCtx) return;
  const CVxRegisteredObj* pObj = m_pCtx->GetGameObjectPtr();
  VxMonitor::Monitor_PostCodeWithParam((VX::Monitor::ErrorCode)in_eCode, VX::Monitor::ErrorLevel_Error, in_pluginID,
                                       m_pCtx->GetPlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                       m_pCtx->GetSoundID(), false);
}

// ---- Start and stop ---------------------------------------------------------------------------

VXRESULT CVxSrcPhysModel::StartStream(VxUInt8*, VxUInt32) {
  CVxFxCustom* pSettings = TakeSettings();
  if (!pSettings) {
    PostPluginError(VX::Monitor::ErrorCode_SourcePluginNotFound, 0);
    return VX_Fail;
  }
  const VxUInt32 fxID = pSettings->GetFXID();
  VxUInt32 eCode = 0;
  VXRESULT eResult = pSettings->FetchDataArray(m_dataArray, false);
  if (eResult == VX_FormatNotReady) {
    // The plug-in's media are still loading: the voice tries again later.
    EnterPreBufferingState();
    pSettings->Release();
    return VX_FormatNotReady;
  }
  if (eResult != VX_Success) eCode = VX::Monitor::ErrorCode_PluginInitialisationFailed;

  VX::IVxPlugin* pPlugin = nullptr;
  VxPluginInfo info;
  if (!eCode) {
    eResult = CVxEffectsMgr::Alloc(fxID, pPlugin, info);
    if (eResult != VX_Success || !pPlugin) {
      if (eResult == VX_Success) eResult = VX_Fail;
      eCode = VX::Monitor::ErrorCode_PluginAllocationFailed;
    } else {
      m_PluginParams.m_pPlugin = static_cast<VX::IVxSourcePlugin*>(pPlugin);
    }
  }
  if (!eCode) {
    if (const VxUInt32 eInvalid = CVxEffectsMgr::ValidatePluginInfo(fxID, VxPluginTypeSource, info)) {
      eCode = eInvalid;
      eResult = VX_Fail;
    }
  }
  VX::IVxPluginParam* pParams = nullptr;
  if (!eCode) {
    pParams = m_PluginParams.Clone(pSettings, m_pCtx);
    if (!pParams && pSettings->GetFXParam()) {
      eCode = VX::Monitor::ErrorCode_PluginAllocationFailed;
      eResult = VX_Fail;
    }
  }
  if (!eCode) {
    // Mono float at the pipeline's rate, channel after channel, unless the plug-in says otherwise.
    m_AudioFormat.SetAll(VxAudioLibSettings::g_pipelineCoreFrequency, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER), 32, 4,
                         VX_FLOAT, VX_NONINTERLEAVED);
    eResult = m_PluginParams.m_pPlugin->Init(VxFXMemAlloc::GetLower(), this, pParams, m_AudioFormat);
    if (eResult != VX_Success) eCode = VX::Monitor::ErrorCode_PluginInitialisationFailed;
  }
  if (!eCode) {
    // Either interleaved integers or float channels one after the other; nothing else plays.
    const bool bInterleaved = m_AudioFormat.GetInterleaveID() == VX_INTERLEAVED;
    const bool bFloat = m_AudioFormat.GetTypeID() == VX_FLOAT;
    if (bInterleaved == bFloat || m_AudioFormat.GetNumChannels() == 0) {
      eCode = VX::Monitor::ErrorCode_PluginInitialisationFailed;
      eResult = VX_Fail;
    } else if (!VxFileParser::IsPlayableChannelConfig(m_AudioFormat.channelConfig, m_AudioFormat.GetNumChannels())) {
      // The voice is built and panned from this configuration as a media's would be: held to
      // the media parser's rule.
      eCode = VX::Monitor::ErrorCode_PluginUnsupportedChannelConfiguration;
      eResult = VX_Fail;
    } else if (!bInterleaved) {
      m_AudioFormat.uBlockAlign = (4u * m_AudioFormat.GetNumChannels()) & 0x3FF;
    }
  }
  if (!eCode) {
    eResult = m_PluginParams.m_pPlugin->Reset();
    if (eResult != VX_Success) eCode = VX::Monitor::ErrorCode_PluginInitialisationFailed;
  }
  if (!eCode) m_pCtx->SetMediaFormat(m_AudioFormat);
  if (eCode) {
    PostPluginError(eCode, fxID);
    StopStream();
  }
  pSettings->Release();
  return eResult;
}

void CVxSrcPhysModel::StopStream() {
  ReleaseBuffer();
  m_PluginParams.Term();
}

// ---- Buffers ------------------------------------------------------------------------------------

void CVxSrcPhysModel::ReleaseBuffer() {
  if (!m_pOutputBuffer) return;
  VxFree(VxMemID_Processing, m_pOutputBuffer);
  m_pOutputBuffer = nullptr;
}

void CVxSrcPhysModel::GetBuffer(VxVPLState& io_state) {
  VX::IVxSourcePlugin* pPlugin = m_PluginParams.m_pPlugin;
  if (!pPlugin) {
    io_state.ClearData();
    io_state.eState = io_state.result = VX_Fail;
    PostPluginError(VX::Monitor::ErrorCode_PluginProcessingFailed, GetFxID());
    return;
  }
  const VxUInt16 uMaxFrames = io_state.MaxFrames();
  if (uMaxFrames == 0) {
    VX_ASSERT(!"a request of no frames");
    io_state.result = VX_NoMoreData;
    return;
  }
  if (!m_pOutputBuffer) {
    VxUInt32 uBlockAlign = m_AudioFormat.GetBlockAlign();
    const VxUInt32 uMin = m_AudioFormat.GetNumChannels() * m_AudioFormat.GetBitsPerSample() / 8;
    if (uBlockAlign < uMin) uBlockAlign = uMin;
    m_pOutputBuffer = VxAllocAligned(VxMemID_Processing, (size_t)uBlockAlign * uMaxFrames, 16);
    if (!m_pOutputBuffer) {
      io_state.ClearData();
      io_state.eState = io_state.result = VX_Fail;
      PostPluginError(VX::Monitor::ErrorCode_PluginProcessingFailed, GetFxID());
      return;
    }
  }
  if (m_AudioFormat.GetInterleaveID() == VX_INTERLEAVED)
    io_state.AttachInterleavedData(m_pOutputBuffer, uMaxFrames, 0, m_AudioFormat.channelConfig);
  else
    io_state.AttachContiguousDeinterleavedData(m_pOutputBuffer, uMaxFrames, 0, m_AudioFormat.channelConfig);
  io_state.eState = VX_DataNeeded;
  m_pFillingBuffer = &io_state;
  pPlugin->Execute(&io_state);
  m_pFillingBuffer = nullptr;
  io_state.result = io_state.eState;
  if (io_state.result == VX_Fail) PostPluginError(VX::Monitor::ErrorCode_PluginProcessingFailed, GetFxID());
}

VxPipelineBuffer& CVxSrcPhysModel::MarkerBuffer(CVxVPLSrcCbxNode* in_pVoice) {
  return m_pFillingBuffer ? *m_pFillingBuffer : in_pVoice->GetVPLState();
}

VXRESULT CVxSrcPhysModel::TimeSkip(VxUInt32& io_uFrames) {
  VX::IVxSourcePlugin* pPlugin = m_PluginParams.m_pPlugin;
  if (!pPlugin) return VX_DataReady;
  const VXRESULT e = pPlugin->TimeSkip(io_uFrames);
  // A plug-in without its own skip still advances: one buffer is made and dropped.
  if (e == VX_NotImplemented) return CVxVPLSrcNode::TimeSkip(io_uFrames);
  return e;
}

void CVxSrcPhysModel::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  if (in_eBehavior == VxVirtualQueueBehavior_FromBeginning && m_PluginParams.m_pPlugin) m_PluginParams.m_pPlugin->Reset();
}

VxReal32 CVxSrcPhysModel::GetDuration() const {
  return m_PluginParams.m_pPlugin ? m_PluginParams.m_pPlugin->GetDuration() : 0.0f;
}

VXRESULT CVxSrcPhysModel::StopLooping() {
  return m_PluginParams.m_pPlugin ? m_PluginParams.m_pPlugin->StopLooping() : VX_Fail;
}

VXRESULT CVxSrcPhysModel::ChangeSourcePosition() {
  if (!m_PluginParams.m_pPlugin || !m_pCtx) return VX_Fail;
  const VxUInt32 uRate = m_pCtx->GetMediaFormat().uSampleRate;
  bool bSnap = false;
  const VxUInt32 uFrame = m_pCtx->IsSeekRelativeToDuration()
                              ? m_pCtx->GetSeekPosition(uRate, m_PluginParams.m_pPlugin->GetDuration(), bSnap)
                              : m_pCtx->GetSeekPosition(uRate, bSnap);
  m_pCtx->SetSourceOffsetRemainder(0);
  return m_PluginParams.m_pPlugin->Seek(uFrame);
}

VxReal32 CVxSrcPhysModel::GetAnalyzedEnvelope(VxUInt32) {
  if (!m_PluginParams.m_pPlugin) return 0.0f;
  // A tiny floor keeps silence at a finite level.
  return VxMath::FastLinTodB(m_PluginParams.m_pPlugin->GetEnvelope() + 1e-38f);
}

// ---- Media --------------------------------------------------------------------------------------

bool CVxSrcPhysModel::NotifySlotUnloading(const CVxUsageSlot* in_pSlot) {
  return CVxEffectContextBase::SlotUnloadingStops(m_dataArray, in_pSlot, m_PluginParams.m_pPlugin);
}

bool CVxSrcPhysModel::NotifyMediaUnloading(const VxUInt8* in_pData, bool in_bLookForAlternative) {
  return CVxEffectContextBase::MediaUnloadingStops(m_dataArray, in_pData, m_PluginParams.m_pPlugin, in_bLookForAlternative);
}

VXRESULT CVxSrcPhysModel::RestartSourcePlugin(VxUInt32 in_mediaID) {
  CVxFxCustom* pSettings = TakeSettings();
  if (!pSettings) {
    PostPluginError(VX::Monitor::ErrorCode_SourcePluginNotFound, 0);
    return VX_IDNotFound;
  }
  const bool bUses = pSettings->IsUsingMedia(in_mediaID);
  pSettings->Release();
  if (!bUses) return VX_PartialSuccess;
  StopStream();
  CVxFxBase::ReleaseDataArray(m_dataArray);
  return StartStream(nullptr, 0);
}

void CVxSrcPhysModel::RecapPluginParamDelta() { m_PluginParams.RecapGameSyncs(); }

// ---- Context ------------------------------------------------------------------------------------

void* CVxSrcPhysModel::GetOutputBusNode() {
  CVxVPLSrcCbxNode* pVoice = m_pCtx ? m_pCtx->GetCbx() : nullptr;
  if (!pVoice || !pVoice->HasConnections()) return nullptr;
  VxMixConnection* pDirect = pVoice->GetFirstDirectConnection();
  return pDirect ? pDirect->GetOutputBus() : nullptr;
}

IVxGrainCodec* CVxSrcPhysModel::AllocGrainCodec() { return CVxEffectsMgr::AllocGrainCodec(kGrainCodecID); }
void CVxSrcPhysModel::FreeGrainCodec(IVxGrainCodec* in_pCodec) { CVxEffectsMgr::FreeGrainCodec(in_pCodec); }

VxUInt16 CVxSrcPhysModel::GetNumLoops() const { return m_pCtx ? m_pCtx->GetLooping() : 0; }

void* CVxSrcPhysModel::GetCookie() const {
  return m_pCtx && g_pPlayingMgr ? g_pPlayingMgr->GetCookie(m_pCtx->GetPlayingID()) : nullptr;
}

VxMidiEventEx CVxSrcPhysModel::GetMidiEvent() const {
  if (m_pCtx) return m_pCtx->GetMidiEvent();
  VxMidiEventEx none;
  std::memset(static_cast<void*>(&none), 0, sizeof(none));
  return none;
}

VX::IVxGlobalPluginContext* CVxSrcPhysModel::GlobalContext() const { return VX::SoundEngine::GetGlobalPluginContext(); }

VxUInt16 CVxSrcPhysModel::GetMaxBufferLength() const { return (VxUInt16)VxAudioLibSettings::g_uNumSamplesPerFrame; }

VXRESULT CVxSrcPhysModel::GetOutputID(VxUInt32&, VxUInt32&) const { return VX_NotCompatible; }

void CVxSrcPhysModel::GetPluginMedia(VxUInt32 in_uDataIndex, VxUInt8*& out_pData, VxUInt32& out_uSize) {
  CVxEffectContextBase::PluginMediaOf(m_dataArray, in_uDataIndex, out_pData, out_uSize);
}

void CVxSrcPhysModel::GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) {
  VxCustomPluginDataStore::GetPluginCustomGameData(0, GetGameObjectID(), GetFxID(), out_pData, out_uSize);
}

VXRESULT CVxSrcPhysModel::PostMonitorData(void* in_pData, VxUInt32 in_uSize) {
  const CVxFxBase* pFx = m_PluginParams.GetFx();
  VxMonitor::Monitor_PluginSendData(in_pData, in_uSize, GetAudioNodeID(), 0, GetGameObjectID(), GetFxID(),
                                    pFx ? pFx->ID() : 0, pFx && pFx->IsShareSet());
  return VX_Success;
}

bool CVxSrcPhysModel::CanPostMonitorData() { return VxMonitor::IsMonitoring(VxMonitorData::MonitorDataPlugin); }

VXRESULT CVxSrcPhysModel::PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) {
  const CVxFxBase* pFx = m_PluginParams.GetFx();
  VxMonitor::Monitor_PostPluginError(in_pszMessage, in_eLevel, GetFxID(), pFx ? pFx->ID() : 0,
                                     m_pCtx ? m_pCtx->GetPlayingID() : VX_INVALID_PLAYING_ID, GetGameObjectID(),
                                     GetAudioNodeID(), false);
  return VX_Success;
}

VXRESULT CVxSrcPhysModel::GetParentChannelConfig(VxChannelConfig& out_config) const {
  out_config.Clear();
  return VX_Fail;
}

VXRESULT CVxSrcPhysModel::GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const {
  out_config.Clear();
  out_caps = Vx3DAudioSinkCapabilities();
  return VX_Fail;
}

// The voice answers what the plug-in asks about it (its playing ID and priorities).
VX::IVxVoicePluginInfo* CVxSrcPhysModel::GetVoiceInfo() { return m_pCtx ? m_pCtx->GetCbx() : nullptr; }

VX::IVxProcessorFeatures* CVxSrcPhysModel::GetProcessorFeatures() { return VX::VxRuntimeEnvironmentMgr::Instance(); }

VxUInt32 CVxSrcPhysModel::GetAudioNodeID() const { return m_pCtx ? m_pCtx->GetSoundID() : 0; }

// ---- The game object ----

const CVxBehavioralCtx* CVxSrcPhysModel::GameObjectInfoCtx() const { return m_pCtx; }
