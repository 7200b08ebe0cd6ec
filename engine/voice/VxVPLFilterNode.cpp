/*
 * Runs an effect plug-in as one node of a voice's chain, either in place on the passing buffer, in
 * place through the object interface, or out of place between an input and an output buffer of the
 * node's own. Init clones the parameters, fetches the plug-in's media and initialises the effect;
 * ConsumeBuffer then takes the upstream result, runs or bypasses the effect and hands its state
 * back as the result. When the input ends, m_bLast opens the effect's tail: GetBuffer drives
 * ConsumeBuffer itself with an empty buffer, and upstream is left alone until a seek or a restart
 * from the beginning clears the flag. Term ends the plug-in before the parameters it was given.
 */
#include "voice/VxVPLFilterNode.h"

#include "bus/IVxPluginInterfaces.h"
#include "bus/VxFXDesc.h"
#include "dsp/VxMixer.h"
#include "panning/VxSpeakerPan.h"
#include "voice/VxAudioObject.h"
#include "voice/VxMarkers.h"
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
// A missing node or playback instance gives an empty context, and a missing game object gives the
// invalid ID, so errors can be posted at any stage of the voice's life.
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
  // Passes on VX_FormatNotReady when the media are still loading. By then the context and
  // parameters are complete, so the in-place node can treat that result as success and finish
  // later.
  return FetchMedia();
}

// Success alone is remembered, so a call that found the media missing can be repeated each frame,
// while later calls after a success return at once.
VXRESULT CVxVPLFilterNodeBase::FetchMedia() {
  if (m_bMediaFetched) return VX_Success;
  const VXRESULT eRes = m_InsertFXContext.FetchMedia(m_PluginParams.GetFx(), false);
  if (eRes == VX_Success) m_bMediaFetched = true;
  return eRes;
}

void CVxVPLFilterNodeBase::Term() { m_PluginParams.Term(); }

// In the tail the upstream nodes have already finished, so they are not told of the change.
// Restarting from the beginning clears the tail first, which lets the call reach them again.
void CVxVPLFilterNodeBase::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  if (in_eBehavior == VxVirtualQueueBehavior_FromBeginning) m_bLast = false;
  if (!m_bLast && m_pInput) m_pInput->VirtualOn(in_eBehavior);
}

// The counterpart of VirtualOn: a node still in its tail has nothing upstream to wake and reports
// success.
VXRESULT CVxVPLFilterNodeBase::VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) {
  if (m_bLast) return VX_Success;
  return m_pInput ? m_pInput->VirtualOff(in_eBehavior, in_bUseSourceOffset) : VX_Success;
}

// A diagnostic scan that runs when the setting is on; it posts an error but leaves the samples and
// the result as they are.
void CVxVPLFilterNodeBase::CheckSamples(const VxAudioBuffer& in_buffer, const char* in_pszWhere) const {
  if (g_settings.bDebugOutOfRangeCheckEnabled && in_buffer.HasData() &&
      !in_buffer.CheckValidSamples(g_settings.fDebugOutOfRangeLimit))
    VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_AudioOutOfRange, VX::Monitor::ErrorLevel_Error, in_pszWhere,
                                        ContextOf(Cbx()));
}

// Two results have an error code of their own; any other failure, including one from the plug-in's
// Reset, is reported as a general initialisation failure.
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
  // Stored before anything can fail, so that Term still ends the plug-in when this Init returns an
  // error.
  m_pEffect = in_pPlugin;
  m_pAllocatedBuffer = nullptr;
  const VXRESULT eRes = CVxVPLFilterNodeBase::Init(in_pPlugin, in_desc, in_uSlot, in_pCbx, io_format);
  if (eRes == VX_Success) return InitEffect(io_format);
  // Media still loading: the plug-in is initialised by the first frame that finds them.
  if (eRes == VX_FormatNotReady) return VX_Success;
  return eRes;
}

// The one step of the initialisation that depends on the plug-in's interface; the object processor
// replaces it, while InitEffect stays common to both.
VXRESULT CVxVPLFilterNode::InitPlugin(VxAudioFormat& io_format) {
  return static_cast<VX::IVxInPlaceEffect*>(m_pEffect)->Init(VxFXMemAlloc::GetLower(), &m_InsertFXContext,
                                                             m_PluginParams.GetParam(), io_format);
}

// Reached from Init, or from PrepareToExecute when the media arrived late. The first failing step,
// Init or Reset, is the one reported.
VXRESULT CVxVPLFilterNode::InitEffect(VxAudioFormat& io_format) {
  VXRESULT eRes = InitPlugin(io_format);
  if (eRes == VX_Success) eRes = m_pEffect->Reset();
  if (eRes != VX_Success) PostInitError(eRes);
  return eRes;
}

// Either the slot's own bypass or the playback instance's bypass of all effects is enough.
bool CVxVPLFilterNodeBase::IsBypassed() const {
  if (m_iBypassed != 0) return true;
  const CVxPBI* p = Cbx() ? Cbx()->GetPBI() : nullptr;
  return p && p->GetBypassAllFX() != 0;
}

// Before the tail this does nothing, and the frame's data come from upstream through
// ConsumeBuffer.
void CVxVPLFilterNode::GetBuffer(VxVPLState& io_state) {
  if (!m_bLast) return;
  // Nothing upstream runs in the tail: the buffer the frame had is not this frame's.
  io_state.ClearData();
  // Presents the frame as ended input, so the effect sees VX_NoMoreData in eState. If it is
  // bypassed by now, this result stands and the tail is dropped.
  io_state.result = VX_NoMoreData;
  ConsumeBuffer(io_state);
}

// On false the effect must not run, and io_state.result already holds the reason:
// VX_FormatNotReady while the media load, VX_Fail when memory or the plug-in's initialisation
// fails.
bool CVxVPLFilterNode::PrepareToExecute(VxVPLState& io_state) {
  if (!io_state.HasData() && io_state.MaxFrames() > 0 && !m_pAllocatedBuffer) {
    // The input has ended: room for the effect's tail, freed once the frame is mixed.
    const VxChannelConfig cfg = io_state.GetChannelConfig();
    // One float per frame and channel: 1024 frames in stereo take 1024 × 4 × 2 = 8192 bytes. A
    // size of zero allocates nothing and is handled as a failure just below.
    const size_t uSize = (size_t)io_state.MaxFrames() * sizeof(VxReal32) * cfg.uNumChannels;
    m_pAllocatedBuffer = uSize ? VxAllocAligned(VxMemID_Processing, uSize, 16) : nullptr;
    if (!m_pAllocatedBuffer) {
      io_state.result = VX_Fail;
      return false;
    }
    io_state.AttachInterleavedData(m_pAllocatedBuffer, io_state.MaxFrames(), 0, cfg);
  }
  if (!m_bMediaFetched) {
    if (FetchMedia() != VX_Success) {
      io_state.result = VX_FormatNotReady;
      return false;
    }
    VxAudioFormat format;
    // The late initialisation has no caller's format to use, so it is rebuilt from the pipeline:
    // core sample rate, 32-bit float, non-interleaved, with 4 bytes per channel (8 for stereo).
    format.SetAll(VxAudioLibSettings::g_pipelineCoreFrequency, io_state.GetChannelConfig(), 32,
                  4 * io_state.GetChannelConfig().uNumChannels, VX_FLOAT, VX_NONINTERLEAVED);
    if (InitEffect(format) != VX_Success) {
      io_state.result = VX_Fail;
      return false;
    }
  }
  return true;
}

// Common to both in-place nodes. False means the caller leaves the buffer alone, either because
// the effect is bypassed and the result passes unchanged, or because PrepareToExecute failed and
// has set the result.
bool CVxVPLFilterNode::BeginConsume(VxVPLState& io_state) {
  if (IsBypassed()) {
    // The buffer passes untouched; the plug-in starts again from a reset state afterwards.
    if (!m_bLastBypassed && m_pEffect) m_pEffect->Reset();
    m_bLastBypassed = true;
    return false;
  }
  m_bLastBypassed = false;
  // Comes after the bypass test, so input that ends while the effect is bypassed does not open a
  // tail.
  if (io_state.result == VX_NoMoreData) m_bLast = true;
  if (!PrepareToExecute(io_state)) return false;
  // The effect reads the input's result here and may change it; ConsumeBuffer copies it back
  // afterwards. An effect that replaces VX_NoMoreData keeps the voice going for its tail.
  io_state.eState = io_state.result;
  VX_ASSERT((io_state.MaxFrames() & 3) == 0);
  return true;
}

void CVxVPLFilterNode::ConsumeBuffer(VxVPLState& io_state) {
  if (!BeginConsume(io_state)) return;
  {
    VX::Instrument::Scope scope(GetFXID(), "VX Effect Plug-in");
    static_cast<VX::IVxInPlaceEffect*>(m_pEffect)->Execute(&io_state);
  }
  io_state.result = io_state.eState;
  CheckSamples(io_state, "ConsumeFilter inside filter node");
}

// In a tail frame the buffer belongs to this node and is freed here; otherwise it came from
// upstream and goes back there.
void CVxVPLFilterNode::ReleaseBuffer() {
  if (m_pAllocatedBuffer) {
    VxFree(VxMemID_Processing, m_pAllocatedBuffer);
    m_pAllocatedBuffer = nullptr;
  } else if (m_pInput) {
    m_pInput->ReleaseBuffer();
  }
}

// The effect's memory belongs to the old position and is cleared, and leaving the tail lets
// upstream be read again.
VXRESULT CVxVPLFilterNode::Seek() {
  if (m_pEffect) m_pEffect->Reset();
  m_bLast = false;
  return m_pInput ? m_pInput->Seek() : VX_Fail;
}

void CVxVPLFilterNode::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  // Resuming continues from the same place, so the effect keeps its memory in that case.
  if (in_eBehavior != VxVirtualQueueBehavior_Resume && m_pEffect) m_pEffect->Reset();
  CVxVPLFilterNodeBase::VirtualOn(in_eBehavior);
}

// The effect hears of skipped frames once its media are there, since before that it may not be
// initialised. It is told before upstream, which may change the count. In the tail the skip ends
// the voice's data at once.
VXRESULT CVxVPLFilterNode::TimeSkip(VxUInt32& io_uFrames) {
  if (m_bLast) return VX_NoMoreData;
  if (m_pEffect && m_bMediaFetched && !IsBypassed()) static_cast<VX::IVxInPlaceEffect*>(m_pEffect)->TimeSkip(io_uFrames);
  return m_pInput ? m_pInput->TimeSkip(io_uFrames) : VX_DataReady;
}

// The plug-in received a pointer to the parameters in InitPlugin, so it has to end before they are
// released.
void CVxVPLFilterNode::Term() {
  ReleaseMemory();
  CVxVPLFilterNodeBase::Term();
}

// Both pointers are cleared, so a second call finds nothing to do.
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

// ---- Object processor -------------------------------------------------------------------------

void CVxVPLFilterNodeObjectProc::ConsumeBuffer(VxVPLState& io_state) {
  if (!BeginConsume(io_state)) return;
  {
    VX::Instrument::Scope scope(GetFXID(), "VX Effect Plug-in");
    // The object interface expects a list of buffers with their objects; the voice's single buffer
    // is presented as a list of one.
    VxAudioObject object;
    VxAudioBuffer* pBuffer = &io_state;
    VxAudioObject* pObject = &object;
    VxAudioObjects objects;
    objects.uNumObjects = 1;
    objects.ppObjectBuffers = &pBuffer;
    objects.ppObjects = &pObject;
    static_cast<VX::IVxInPlaceObjectEffect*>(m_pEffect)->Execute(objects);
    // The effect may leave a gain in the object instead of applying it to the samples. The object
    // ends with this frame, so the gain has to go into the buffer now or be lost; a gain of 1 at
    // both ends needs no work.
    if (object.cumulativeGain.fPrev != 1.0f || object.cumulativeGain.fNext != 1.0f)
      VxMixer::ApplyGain(&io_state, &io_state, object.cumulativeGain, false);
    if (io_state.uValidFrames > io_state.MaxFrames()) io_state.uValidFrames = io_state.MaxFrames();
    io_state.result = io_state.eState;
    CheckSamples(io_state, "ConsumeFilter inside filter node object processor");
  }
}

VXRESULT CVxVPLFilterNodeObjectProc::InitPlugin(VxAudioFormat& io_format) {
  return static_cast<VX::IVxInPlaceObjectEffect*>(m_pEffect)->Init(VxFXMemAlloc::GetLower(), &m_InsertFXContext,
                                                                   m_PluginParams.GetParam(), io_format);
}

// Here the effect itself is not told of skipped frames; the skip goes straight upstream.
VXRESULT CVxVPLFilterNodeObjectProc::TimeSkip(VxUInt32& io_uFrames) {
  if (m_bLast) return VX_NoMoreData;
  return m_pInput ? m_pInput->TimeSkip(io_uFrames) : VX_DataReady;
}

// ---- Out of place -----------------------------------------------------------------------------

CVxVPLFilterNodeOutOfPlace::~CVxVPLFilterNodeOutOfPlace() {
  ReleaseMemory();
  FreeOutput();
}

VXRESULT CVxVPLFilterNodeOutOfPlace::Init(VX::IVxPlugin* in_pPlugin, const VxFXDesc& in_desc, VxUInt32 in_uSlot,
                                          CVxVPLSrcCbxNode* in_pCbx, VxAudioFormat& io_format) {
  m_pEffect = static_cast<VX::IVxOutOfPlaceEffect*>(in_pPlugin);
  m_BufferIn = VxVPLState();
  m_BufferOut = VxVPLState();
  m_fAveragedInput = m_fAveragedOutput = 1.0f;
  m_uConsumedInput = 0;
  VXRESULT eRes = CVxVPLFilterNodeBase::Init(in_pPlugin, in_desc, in_uSlot, in_pCbx, io_format);
  if (eRes != VX_Success) return eRes;
  eRes = m_pEffect->Init(VxFXMemAlloc::GetLower(), &m_InsertFXContext, m_PluginParams.GetParam(), io_format);
  if (eRes == VX_Success) {
    VxChannelConfig& cfg = io_format.channelConfig;
    // The plug-in may have changed the format, so the count is taken again from the speaker mask:
    // a mask with six bits set gives 6 channels. The output buffer is sized from this
    // configuration.
    if (cfg.eConfigType == VX_ChannelConfigType_Standard) cfg.uNumChannels = (VxUInt32)__builtin_popcount(cfg.uChannelMask);
    m_BufferOut.channelConfig = cfg;
    eRes = m_pEffect->Reset();
  }
  if (eRes != VX_Success) PostInitError(eRes);
  return eRes;
}

// Input left from an earlier call is used before any new input is asked for. With none left and no
// tail, nothing happens here and upstream delivers.
void CVxVPLFilterNodeOutOfPlace::GetBuffer(VxVPLState& io_state) {
  // Kept because ConsumeBuffer sizes the output from it, whatever capacity the input has.
  m_uRequestedFrames = io_state.MaxFrames();
  if (m_bLast) {
    io_state.ClearData();  // nothing upstream runs in the tail
    io_state.result = VX_NoMoreData;
    ConsumeBuffer(io_state);
  } else if (m_BufferIn.uValidFrames > 0) {
    ConsumeBuffer(io_state);
  }
}

void CVxVPLFilterNodeOutOfPlace::ConsumeBuffer(VxVPLState& io_state) {
  if (io_state.result == VX_NoMoreData) m_bLast = true;
  // New input is taken once the previous one is used up; until then the offset and the remaining
  // frames must survive between calls. The input's markers move along with it.
  if (m_BufferIn.uValidFrames == 0) {
    m_uInOffset = 0;
    m_BufferIn = io_state;
    io_state.ResetMarkers();
  }
  m_BufferIn.eState = io_state.result;
  // An output still being filled is kept from call to call, so one output may draw on several
  // inputs. It is allocated again after ReleaseBuffer has freed it.
  if (!m_BufferOut.HasData()) {
    const size_t uSize = (size_t)m_uRequestedFrames * sizeof(VxReal32) * m_BufferOut.channelConfig.uNumChannels;
    void* p = uSize ? VxAllocAligned(VxMemID_Processing, uSize, 16) : nullptr;
    if (!p) {
      io_state.result = VX_Fail;
      return;
    }
    m_BufferOut.AttachInterleavedData(p, m_uRequestedFrames, 0, m_BufferOut.channelConfig);
  }
  // The effect lowers the input's valid frames by what it consumes, and ProcessDone takes the
  // difference: 1024 before and 424 after means 600 consumed.
  m_uPrevInValidFrames = m_BufferIn.uValidFrames;
  if (IsBypassed()) {
    if (!m_bLastBypassed && m_pEffect) m_pEffect->Reset();
    m_bLastBypassed = true;
    Bypass();
  } else {
    m_bLastBypassed = false;
    VX::Instrument::Scope scope(GetFXID(), "VX Effect Plug-in");
    m_pEffect->Execute(&m_BufferIn, m_uInOffset, &m_BufferOut);
  }
  ProcessDone(io_state);
  CheckSamples(io_state, "ConsumeFilter inside filter node out of place");
}

// The input reaches the output through a centred channel conversion, whole.
void CVxVPLFilterNodeOutOfPlace::Bypass() {
  const VxUInt32 n = m_BufferIn.uValidFrames < m_BufferOut.MaxFrames() ? m_BufferIn.uValidFrames : m_BufferOut.MaxFrames();
  constexpr VxUInt32 kMaxChannels = 16;
  const VxChannelConfig inCfg = m_BufferIn.channelConfig, outCfg = m_BufferOut.channelConfig;
  if (n > 0 && m_BufferIn.HasData() && inCfg.uNumChannels <= kMaxChannels && outCfg.uNumChannels <= kMaxChannels) {
    // The frames not yet consumed start at the input offset; the zeroed alignment frames must
    // stay inside the input's channels.
    VxAudioBuffer in = m_BufferIn;
    // Channels lie one after another at a fixed spacing, so moving the base pointer by the offset
    // moves the start of every channel by as many frames.
    in.pData = static_cast<VxReal32*>(m_BufferIn.pData) + m_uInOffset;
    const VxUInt32 uRoom = m_BufferIn.MaxFrames() > m_uInOffset ? m_BufferIn.MaxFrames() - m_uInOffset : n;
    // Rounded up to 16 frames, then limited by the room behind the offset and by the output. With
    // a capacity of 1024, an offset of 600 and 420 frames left, 432 is cut to 424, and frames 420
    // to 423 are zeroed below.
    VxUInt32 uAligned = (n + 15) & ~15u;
    if (uAligned > uRoom) uAligned = uRoom > n ? uRoom : n;
    if (uAligned > m_BufferOut.MaxFrames()) uAligned = m_BufferOut.MaxFrames();
    // The mix covers uAligned frames, so whatever lies beyond them has to be silent already.
    for (VxUInt32 c = 0; c < outCfg.uNumChannels; ++c)
      for (VxUInt32 i = 0; i < m_BufferOut.MaxFrames(); ++i) m_BufferOut.GetChannel(c)[i] = 0.0f;
    for (VxUInt32 c = 0; c < inCfg.uNumChannels; ++c)
      for (VxUInt32 i = n; i < uAligned; ++i) in.GetChannel(c)[i] = 0.0f;
    VxReal32 matrix[kMaxChannels * kMaxChannels] = {};
    CVxSpeakerPan::GetSpeakerVolumes2DPan(0.0f, 0.0f, 0.0f, 1.0f, (VxSpeakerPanningType)0, inCfg, outCfg, matrix, nullptr);
    // The volume and the matrix are the same at both ends, so the gain stays constant over the
    // frame.
    VxMixer::MixNinNChannels(&in, &m_BufferOut, VxRamp(1.0f, 1.0f), matrix, matrix, 1.0f / (VxReal32)n, uAligned);
    m_BufferOut.uValidFrames = (VxUInt16)n;
  }
  // Marks the input as used up, which makes ProcessDone release it to upstream.
  m_BufferIn.uValidFrames = 0;
  // With no effect running, the state must be set here: ended input ends the output as well, and
  // otherwise a full output is ready while a partly filled one asks for more.
  if (m_bLast)
    m_BufferOut.eState = VX_NoMoreData;
  else
    m_BufferOut.eState = m_BufferOut.uValidFrames == m_BufferOut.MaxFrames() ? VX_DataReady : VX_DataNeeded;
}

void CVxVPLFilterNodeOutOfPlace::ProcessDone(VxVPLState& io_state) {
  const VxUInt32 uConsumed = m_uPrevInValidFrames - m_BufferIn.uValidFrames;
  CVxVPLSrcCbxNode* pCbx = Cbx();
  // Must come before the offset advances, because the markers wanted are those in the uConsumed
  // frames that start at the old offset.
  if (pCbx) CVxMarkers::TransferRelevantMarkers(pCbx->GetPendingMarkersQueue().Front(), m_BufferIn, m_BufferOut, m_uInOffset, uConsumed);
  const CVxPBI* pCtx = pCbx ? pCbx->GetPBI() : nullptr;
  const bool bDone = m_BufferOut.eState == VX_DataReady || m_BufferOut.eState == VX_NoMoreData;
  if (pCtx && (pCtx->GetRegisteredNotif() & 0x100000)) {
    // One output may take several calls, so consumption adds up until the output is done and is
    // then averaged once.
    m_uConsumedInput += uConsumed;
    if (bDone) {
      // Each new value weighs one eighth, which smooths effects that consume unevenly: an average
      // of 1024 followed by 512 gives (7 × 1024 + 512) / 8 = 960.
      m_fAveragedInput = (7.0f * m_fAveragedInput + (VxReal32)m_uConsumedInput) / 8.0f;
      m_fAveragedOutput = (7.0f * m_fAveragedOutput + (VxReal32)m_BufferOut.uValidFrames) / 8.0f;
      m_uConsumedInput = 0;
      if (m_BufferIn.posInfo.IsValid() && m_fAveragedOutput != 0.0f) {
        io_state.posInfo.uSampleRate = m_BufferIn.posInfo.uSampleRate;
        io_state.posInfo.uFileEnd = m_BufferIn.posInfo.uFileEnd;
        io_state.posInfo.uStartPos = m_BufferIn.posInfo.uStartPos + m_uInOffset;
        // Input frames per output frame: averages of 2048 consumed and 1024 produced give a rate
        // of 2.
        io_state.posInfo.fLastRate = m_fAveragedInput / m_fAveragedOutput;
      }
    }
  }
  m_uInOffset += uConsumed;
  // Upstream takes its buffer back, so both references to it, in m_BufferIn and in io_state, have
  // to go.
  if (m_BufferIn.uValidFrames == 0) {
    if (m_pInput) m_pInput->ReleaseBuffer();
    m_BufferIn = VxVPLState();
    io_state.ClearData();
  }
  if (bDone) {
    // Copied first because the assignment below would otherwise overwrite the position just
    // computed with the output's older one.
    m_BufferOut.posInfo = io_state.posInfo;
    // Only the buffer part is copied. The sample memory still belongs to m_BufferOut and is freed
    // by FreeOutput, so io_state may use it until ReleaseBuffer.
    static_cast<VxPipelineBuffer&>(io_state) = m_BufferOut;
    m_BufferOut.ResetMarkers();
  }
  // VX_DataNeeded sends the caller back for more input while the unfinished output waits in
  // m_BufferOut.
  io_state.result = m_BufferOut.eState;
  if (io_state.uValidFrames > io_state.MaxFrames()) io_state.uValidFrames = io_state.MaxFrames();
}

void CVxVPLFilterNodeOutOfPlace::FreeOutput() {
  m_BufferOut.ResetMarkers();
  if (m_BufferOut.HasData()) {
    VxFree(VxMemID_Processing, m_BufferOut.pData);
    // The channel configuration is kept, since the next allocation in ConsumeBuffer is sized from
    // it.
    m_BufferOut.AttachInterleavedData(nullptr, 0, 0, m_BufferOut.channelConfig);
    m_BufferOut.ClearData();
  }
}

// Frees the output alone: the input may be partly consumed and is still needed next frame. It goes
// back upstream from ProcessDone once empty.
void CVxVPLFilterNodeOutOfPlace::ReleaseBuffer() { FreeOutput(); }

bool CVxVPLFilterNodeOutOfPlace::ReleaseInputBuffer() {
  if (m_pInput) m_pInput->ReleaseBuffer();
  m_BufferIn = VxVPLState();
  return true;
}

VXRESULT CVxVPLFilterNodeOutOfPlace::Seek() {
  if (m_pEffect) m_pEffect->Reset();
  if (m_pInput) m_pInput->ReleaseBuffer();
  // Frames left over from the old position must not be heard after the seek.
  m_BufferIn = VxVPLState();
  m_bLast = false;
  return m_pInput ? m_pInput->Seek() : VX_Fail;
}

void CVxVPLFilterNodeOutOfPlace::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  if (in_eBehavior != VxVirtualQueueBehavior_Resume) {
    if (m_pEffect) m_pEffect->Reset();
    // Leftover input is dropped along with the effect's memory; on resume both are kept, so
    // playback continues without a gap in the data.
    ReleaseInputBuffer();
  }
  CVxVPLFilterNodeBase::VirtualOn(in_eBehavior);
}

VXRESULT CVxVPLFilterNodeOutOfPlace::TimeSkip(VxUInt32& io_uFrames) {
  if (m_bLast) return VX_NoMoreData;
  // The effect may turn the count into the input it needs, so a copy is used: if it changes 1024
  // to 2048, upstream skips 2048 while the caller's count stays 1024. When bypassed, the count
  // goes upstream unchanged.
  VxUInt32 uFrames = io_uFrames;
  VXRESULT eRes = VX_DataReady;
  if (m_pEffect && !IsBypassed()) eRes = m_pEffect->TimeSkip(uFrames);
  if (uFrames != 0 && eRes == VX_DataReady && m_pInput) {
    eRes = m_pInput->TimeSkip(uFrames);
    // Input that ends during a skip puts the node in its tail, so later calls no longer go
    // upstream.
    m_bLast = eRes == VX_NoMoreData;
  }
  return eRes;
}

// Both buffers hold indices into the voice's marker queue, which shift down when markers leave its
// front, stopping at 0: popping 2 turns index 5 into 3 and index 1 into 0.
void CVxVPLFilterNodeOutOfPlace::PopMarkers(VxUInt32 in_uNumMarkers) {
  for (VxVPLState* b : {&m_BufferIn, &m_BufferOut})
    if (b->uPendingMarkerLength) b->uPendingMarkerIndex -= in_uNumMarkers < b->uPendingMarkerIndex ? in_uNumMarkers : b->uPendingMarkerIndex;
  CVxVPLNode::PopMarkers(in_uNumMarkers);
}

// The plug-in ends before its parameters, as in the in-place node; the node's own output is freed
// after both.
void CVxVPLFilterNodeOutOfPlace::Term() {
  ReleaseMemory();
  CVxVPLFilterNodeBase::Term();
  FreeOutput();
  m_BufferIn.ResetMarkers();
}

void CVxVPLFilterNodeOutOfPlace::ReleaseMemory() {
  if (m_pEffect) {
    m_pEffect->Term(VxFXMemAlloc::GetLower());
    m_pEffect = nullptr;
  }
}

VX::IVxPlugin* CVxVPLFilterNodeOutOfPlace::GetPlugin() const { return m_pEffect; }
