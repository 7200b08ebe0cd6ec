#include "voice/VxVPLFilterNode.h"

#include "bus/IVxPluginInterfaces.h"
#include "bus/VxFXDesc.h"
#include "gameobjects/VxRegisteredObj.h"
#include "lower/VxLEngine.h"
#include "memory/VxFXMemAlloc.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPBI.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"
#include "voice/VxVPLSrcCbxNode.h"

namespace {
VX::Monitor::MsgContext ContextOf(const CVxVPLSrcCbxNode* in_pCbx) {
  const CVxPBI* p = in_pCbx ? in_pCbx->GetPBI() : nullptr;
  if (!p) return VX::Monitor::MsgContext();
  const CVxRegisteredObj* pObj = p->GetGameObjectPtr();
  return VX::Monitor::MsgContext(p->GetPlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT, p->GetSoundID());
}
}  // namespace

// ---- Base --------------------------------------------------------------------------------------

VXRESULT CVxVPLFilterNodeBase::Init(VX::IVxPlugin* in_pPlugin, const VxFXDesc& in_desc, VxUInt32 in_uSlot,
                                    CVxVPLSrcCbxNode* in_pCbx, VxAudioFormat& /*io_format*/) {
  VX_ASSERT(in_pPlugin && in_pCbx);
  if (!in_pPlugin || !in_pCbx) return VX_Fail;
  m_InsertFXContext.Init(in_pCbx, in_uSlot);
  m_bLast = false;
  m_iBypassed = 0;
  m_bLastBypassed = false;
  m_bMediaFetched = false;
  CVxPBI* pCtx = in_pCbx->GetPBI();
  if (pCtx) m_PluginParams.UpdateContextID(pCtx->GetSoundID(), pCtx->GetPipelineID());
  if (!pCtx || !m_PluginParams.Clone(in_desc.pFx, pCtx)) return VX_Fail;
  m_PluginParams.SetFXID(in_desc.pFx->GetFXID());
  return FetchMedia();
}

VXRESULT CVxVPLFilterNodeBase::FetchMedia() {
  if (m_bMediaFetched) return VX_Success;
  const VXRESULT eRes = m_InsertFXContext.FetchMedia(m_PluginParams.GetFx(), false);
  if (eRes == VX_Success) m_bMediaFetched = true;
  return eRes;
}

void CVxVPLFilterNodeBase::Term() { m_PluginParams.Term(); }

void CVxVPLFilterNodeBase::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  if (in_eBehavior == VxVirtualQueueBehavior_FromBeginning) m_bLast = false;
  if (!m_bLast && m_pInput) m_pInput->VirtualOn(in_eBehavior);
}

VXRESULT CVxVPLFilterNodeBase::VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) {
  if (m_bLast) return VX_Success;
  return m_pInput ? m_pInput->VirtualOff(in_eBehavior, in_bUseSourceOffset) : VX_Success;
}

void CVxVPLFilterNodeBase::PostInitError(VXRESULT in_eRes) const {
  VX::Monitor::ErrorCode eCode = VX::Monitor::ErrorCode_PluginInitialisationFailed;
  if (in_eRes == VX_UnsupportedChannelConfig) eCode = VX::Monitor::ErrorCode_PluginUnsupportedChannelConfiguration;
  if (in_eRes == VX_PluginMediaNotAvailable) eCode = VX::Monitor::ErrorCode_PluginMediaUnavailable;
  VX::SoundEngine::Report::PostU32(eCode, VX::Monitor::ErrorLevel_Error, GetFXID(), ContextOf(Cbx()));
}

// ---- In place ----------------------------------------------------------------------------------

VXRESULT CVxVPLFilterNode::Init(VX::IVxPlugin* in_pPlugin, const VxFXDesc& in_desc, VxUInt32 in_uSlot,
                                CVxVPLSrcCbxNode* in_pCbx, VxAudioFormat& io_format) {
  m_OutputConfig = io_format.channelConfig;
  m_pEffect = static_cast<VX::IVxInPlaceEffect*>(in_pPlugin);
  m_pAllocatedBuffer = nullptr;
  const VXRESULT eRes = CVxVPLFilterNodeBase::Init(in_pPlugin, in_desc, in_uSlot, in_pCbx, io_format);
  if (eRes == VX_Success) return InitEffect(io_format);
  // Media still loading: the plug-in is initialised by the first frame that finds them.
  if (eRes == VX_FormatNotReady) return VX_Success;
  return eRes;
}

VXRESULT CVxVPLFilterNode::InitEffect(VxAudioFormat& io_format) {
  VXRESULT eRes = m_pEffect->Init(VxFXMemAlloc::GetLower(), &m_InsertFXContext, m_PluginParams.GetParam(), io_format);
  if (eRes == VX_Success) eRes = m_pEffect->Reset();
  if (eRes != VX_Success) PostInitError(eRes);
  return eRes;
}

bool CVxVPLFilterNode::IsBypassed() const {
  if (m_iBypassed != 0) return true;
  const CVxPBI* p = Cbx() ? Cbx()->GetPBI() : nullptr;
  return p && p->GetBypassAllFX() != 0;
}

void CVxVPLFilterNode::GetBuffer(VxVPLState& io_state) {
  if (!m_bLast) return;
  // Nothing upstream runs in the tail: the buffer the frame had is not this frame's.
  io_state.ClearData();
  io_state.result = VX_NoMoreData;
  ConsumeBuffer(io_state);
}

void CVxVPLFilterNode::ConsumeBuffer(VxVPLState& io_state) {
  if (IsBypassed()) {
    // The buffer passes untouched; the plug-in starts again from a reset state afterwards.
    if (!m_bLastBypassed && m_pEffect) m_pEffect->Reset();
    m_bLastBypassed = true;
    return;
  }
  m_bLastBypassed = false;
  if (io_state.result == VX_NoMoreData) m_bLast = true;
  if (!io_state.HasData()) {
    // The input has ended: room for the effect's tail, freed once the frame is mixed.
    if (io_state.MaxFrames() > 0 && !m_pAllocatedBuffer) {
      const VxChannelConfig cfg = io_state.GetChannelConfig();
      const size_t uSize = (size_t)io_state.MaxFrames() * sizeof(VxReal32) * cfg.uNumChannels;
      m_pAllocatedBuffer = uSize ? VxAllocAligned(VxMemID_Processing, uSize, 16) : nullptr;
      if (!m_pAllocatedBuffer) {
        io_state.result = VX_Fail;
        return;
      }
      io_state.AttachInterleavedData(m_pAllocatedBuffer, io_state.MaxFrames(), 0, cfg);
    }
  }
  if (!m_bMediaFetched) {
    if (FetchMedia() != VX_Success) {
      io_state.result = VX_FormatNotReady;
      return;
    }
    VxAudioFormat format;
    format.SetAll(VxAudioLibSettings::g_pipelineCoreFrequency, io_state.GetChannelConfig(), 32,
                  4 * io_state.GetChannelConfig().uNumChannels, VX_FLOAT, VX_NONINTERLEAVED);
    if (InitEffect(format) != VX_Success) {
      io_state.result = VX_Fail;
      return;
    }
  }
  io_state.eState = io_state.result;
  VX_ASSERT((io_state.MaxFrames() & 3) == 0);
  {
    VX::Instrument::Scope scope(GetFXID(), "VX Effect Plug-in");
    m_pEffect->Execute(&io_state);
  }
  io_state.result = io_state.eState;
  if (g_settings.bDebugOutOfRangeCheckEnabled && io_state.HasData() &&
      !io_state.CheckValidSamples(g_settings.fDebugOutOfRangeLimit))
    VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_AudioOutOfRange, VX::Monitor::ErrorLevel_Error,
                                        "ConsumeFilter inside filter node", ContextOf(Cbx()));
}

void CVxVPLFilterNode::ReleaseBuffer() {
  if (m_pAllocatedBuffer) {
    VxFree(VxMemID_Processing, m_pAllocatedBuffer);
    m_pAllocatedBuffer = nullptr;
  } else if (m_pInput) {
    m_pInput->ReleaseBuffer();
  }
}

VXRESULT CVxVPLFilterNode::Seek() {
  if (m_pEffect) m_pEffect->Reset();
  m_bLast = false;
  return m_pInput ? m_pInput->Seek() : VX_Fail;
}

void CVxVPLFilterNode::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  if (in_eBehavior != VxVirtualQueueBehavior_Resume && m_pEffect) m_pEffect->Reset();
  CVxVPLFilterNodeBase::VirtualOn(in_eBehavior);
}

VXRESULT CVxVPLFilterNode::TimeSkip(VxUInt32& io_uFrames) {
  if (m_bLast) return VX_NoMoreData;
  if (m_pEffect && m_bMediaFetched && !IsBypassed()) m_pEffect->TimeSkip(io_uFrames);
  return m_pInput ? m_pInput->TimeSkip(io_uFrames) : VX_DataReady;
}

void CVxVPLFilterNode::Term() {
  ReleaseMemory();
  CVxVPLFilterNodeBase::Term();
}

void CVxVPLFilterNode::ReleaseMemory() {
  if (m_pEffect) {
    m_pEffect->Term(VxFXMemAlloc::GetLower());
    m_pEffect = nullptr;
  }
  if (m_pAllocatedBuffer) {
    VxFree(VxMemID_Processing, m_pAllocatedBuffer);
    m_pAllocatedBuffer = nullptr;
  }
}

VX::IVxPlugin* CVxVPLFilterNode::GetPlugin() const { return m_pEffect; }
