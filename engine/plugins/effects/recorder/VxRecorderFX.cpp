/*
 * Converts each audio buffer to interleaved 16-bit samples and hands them to a process-wide
 * manager, only reading the buffer. Init fixes the output layout, joins the manager and allocates
 * the sample buffer; the stream is opened later, by the first Execute that has frames. Execute
 * then takes one of three routes, stereo downmix, ambisonic reordering or plain interleaving,
 * which fill the same sample buffer under the same gain ramp before one call to the manager. An
 * error is posted once and, while no stream is open, ends further attempts.
 */
#include "plugins/effects/recorder/VxRecorderFX.h"

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "output/VxAmbisonicFuMa.h"
#include "plugins/effects/common/VxFastDb.h"
#include "plugins/effects/recorder/VxRecorderFXParams.h"
#include "plugins/effects/recorder/VxRecorderManager.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "stream/IVxStreamMgr.h"

namespace {
// One mask serves both registering and unregistering, so the two cannot drift apart.
constexpr VxUInt32 kManagerLocations = VxGlobalCallbackLocation_BeginRender | VxGlobalCallbackLocation_Term;
constexpr VxUInt32 kCodecFile = 1;
const char kCannotCreate[] = "Recorder: Cannot create output file; was a writable path provided via <IOHookClass>::AddBasePath()?";
const char kPathRefused[] = "Recorder: the output path must be relative and stay under the I/O hook's base path";

constexpr VxUInt32 kFL = 0x1, kFR = 0x2, kFC = 0x4, kLFE = 0x8, kBL = 0x10, kBR = 0x20, kSL = 0x200, kSR = 0x400;

// A float sample to 16 bits: clamped to full scale, × 32767, truncated.
inline VxInt16 ToI16(VxReal32 in_f) {
  // Clamping first keeps the cast in range: 1.5 gives 32767, -1.5 gives -32767, and 0.5 gives
  // 16383.
  const VxReal32 f = in_f < -1.0f ? -1.0f : (in_f > 1.0f ? 1.0f : in_f);
  return (VxInt16)(f * 32767.0f);
}

// Where a speaker's channel sits in the engine's order: by mask bit, the LFE last.
inline VxUInt32 IndexOf(VxUInt32 in_uMask, VxUInt32 in_uSpeaker) {
  // The speaker must be present in the mask. With 0x60F (six channels) the LFE is 5, and kSL has
  // the three front bits below it once the LFE is left out, so it is 3.
  if (in_uSpeaker == kLFE) return (VxUInt32)__builtin_popcount(in_uMask) - 1;
  return (VxUInt32)__builtin_popcount(in_uMask & (in_uSpeaker - 1) & ~kLFE);
}
}  // namespace

VX::IVxPlugin* CreateVxRecorderFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxRecorderFX>(in_pAllocator, __FILE__, __LINE__);
}

void VxRecorderFXRegisterCallback(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation, void*) {
  // Once, however often the plug-in list is registered; the list's end removes it.
  static bool s_bRegistered = false;
  if (!in_pContext) return;
  if (in_eLocation == VxGlobalCallbackLocation_Register && !s_bRegistered) {
    s_bRegistered = in_pContext->RegisterGlobalCallback(VxPluginTypeEffect, 0, 132, CVxRecorderManager::BehavioralExtension,
                                                        kManagerLocations, nullptr) == VX_Success;
    // Out of memory half-way: the locations already registered go too.
    if (!s_bRegistered) in_pContext->UnregisterGlobalCallback(CVxRecorderManager::BehavioralExtension, kManagerLocations);
  } else if (in_eLocation == VxGlobalCallbackLocation_Term && s_bRegistered) {
    in_pContext->UnregisterGlobalCallback(CVxRecorderManager::BehavioralExtension, kManagerLocations);
    s_bRegistered = false;
  }
}

bool CVxRecorderFX::SupportsDownMix(VxChannelConfig in_config) {
  if (in_config.eConfigType != VX_ChannelConfigType_Standard) return false;
  const VxUInt32 uMask = in_config.uChannelMask;
  // 0x637 is every named speaker but the LFE. With all seven present the layout qualifies whatever
  // other bits are set, the LFE included.
  if ((uMask & 0x637) == 0x637) return true;
  // The LFE bit stays in this key, so layouts with and without it are listed separately; bits
  // outside 0x63F are ignored. A lone centre (0x4) is not listed and keeps its own layout, while
  // centre plus LFE (0xC) is downmixed.
  switch (uMask & 0x63F) {
    case 0x3: case 0x7: case 0x8: case 0xB: case 0xC: case 0xF:
    case 0x603: case 0x607: case 0x60B: case 0x60F: case 0x633: case 0x63B:
      return true;
    default:
      return false;
  }
}

CVxRecorderFX::~CVxRecorderFX() {
  // Null when Init stopped before joining the manager. Once joined, even an Init that fails later
  // is balanced here by RemoveEffect, and the stream goes back while this effect is still counted.
  if (!m_pManager) return;
  if (m_pStream) m_pManager->ReleaseStream(m_pStream);
  m_pManager->RemoveEffect();
}

VXRESULT CVxRecorderFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                             VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pAllocator = in_pAllocator;
  m_pContext = in_pContext;
  m_pParams = static_cast<CVxRecorderFXParams*>(in_pParams);
  const VxRecorderFXParamsStruct& p = m_pParams->m_params;
  // The stored length is that of the source string, not of the cut copy, so an overlong path is
  // refused here instead of recording under a shortened name.
  if (p.uFilePathLength > VX_RECORDERFX_MAX_PATH) return VX_InvalidParameter;
  // The path comes from bank data or a game call: the file must stay under the base path.
  if (p.uFilePathLength && !VxRecorderIsConfinedPath(p.szFilePath)) {
    ReportError(kPathRefused);
    return VX_InvalidParameter;
  }
  m_uSampleRate = io_format.uSampleRate;
  m_inputConfig = m_outputConfig = io_format.channelConfig;
  // Settled once: the buffer size and the stream's format both follow from this layout, so later
  // parameter changes do not alter it.
  if (p.bDownmixToStereo && SupportsDownMix(m_inputConfig)) m_outputConfig = VxChannelConfig(2, kFL | kFR);
  m_uOutputChannels = m_outputConfig.uNumChannels;
  m_pManager = CVxRecorderManager::Instance(in_pAllocator);
  if (!m_pManager) return VX_Fail;
  m_pManager->AddEffect();
  if (p.uFilePathLength == 0) return VX_Success;  // records nothing
  VX::IVxGlobalPluginContext* pGlobal = in_pContext ? in_pContext->GlobalContext() : nullptr;
  // Without a global context the capacity is 0, no buffer is made, and Execute returns before
  // opening a file.
  m_uOutputCapacity = pGlobal ? pGlobal->GetMaxBufferLength() : 0;
  const size_t uBytes = (size_t)m_uOutputChannels * m_uOutputCapacity * sizeof(VxInt16);
  if (uBytes) {
    m_pOutput = static_cast<VxInt16*>(in_pAllocator->Malloc(uBytes, __FILE__, __LINE__));
    if (!m_pOutput) return VX_Fail;
  }
  return VX_Success;
}

VXRESULT CVxRecorderFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  // The buffer has to go first, because the next call deletes this object and the destructor does
  // not free it.
  if (m_pOutput) in_pAllocator->Free(m_pOutput);
  m_pOutput = nullptr;
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxRecorderFX::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  VX::FX::GetInPlaceEffectInfo(out_rPluginInfo);
  out_rPluginInfo.bAcceptsObjectConfig = false;
  return VX_Success;
}

void CVxRecorderFX::ReportError(const char* in_pszMessage) {
  // The flag does more than limit messages: Execute also reads it to avoid retrying a failed open
  // on every frame.
  if (m_bErrorReported) return;
  m_bErrorReported = true;
  if (m_pContext) m_pContext->PostMonitorMessage(in_pszMessage, VX::Monitor::ErrorLevel_Error);
}

bool CVxRecorderFX::InitializeStream() {
  const char* pszPath = m_pParams->m_params.szFilePath;
  // Checked again because the path parameter can be set between Init and the first frame with
  // audio.
  if (!VxRecorderIsConfinedPath(pszPath) || m_pParams->m_params.uFilePathLength > VX_RECORDERFX_MAX_PATH) {
    ReportError(kPathRefused);
    return false;
  }
  VX::IVxGlobalPluginContext* pGlobal = m_pContext ? m_pContext->GlobalContext() : nullptr;
  VX::IVxStreamMgr* pMgr = pGlobal ? pGlobal->GetStreamMgr() : nullptr;
  VxFileSystemFlags flags;
  flags.uCompanyID = 0;
  flags.uCodecID = kCodecFile;
  flags.bIsLanguageSpecific = false;
  VxFileOpenData open(pszPath, VX_OpenModeWriteOverwrite, &flags);
  VX::IVxStdStream* pStream = nullptr;
  if (!pMgr || pMgr->CreateStd(open, pStream, false) != VX_Success || !pStream) {
    ReportError(kCannotCreate);
    return false;
  }
  // Until the manager accepts the stream it belongs to this method, which must destroy it on
  // failure. The member is set only after success, so the destructor never releases a destroyed
  // stream.
  if (!m_pManager->AddStream(pStream, m_outputConfig, m_uSampleRate, m_pParams->m_params.iFormat)) {
    pStream->Destroy();
    ReportError(kCannotCreate);
    return false;
  }
  m_pStream = pStream;
  return true;
}

void CVxRecorderFX::ProcessDownMix(VxAudioBuffer* in_pBuffer, VxReal32 in_fGain, VxReal32 in_fStep) {
  const VxRecorderFXParamsStruct& p = m_pParams->m_params;
  // The 16-bit scale is folded into the coefficient: 0 dB gives about 32767 and -20 dB about 3277.
  auto coef = [](VxReal32 in_fDb) { return 32767.0f * VX::FX::FastPow10(in_fDb * 0.05f); };
  const VxReal32 cC = coef(p.fCenter), cF = coef(p.fFront), cS = coef(p.fSurround), cR = coef(p.fRear),
                 cL = coef(p.fLFE);
  const VxUInt32 uMask = in_pBuffer->GetChannelConfig().uChannelMask;
  const VxUInt32 uFrames = in_pBuffer->uValidFrames < m_uOutputCapacity ? in_pBuffer->uValidFrames : m_uOutputCapacity;
  for (VxUInt32 k = 0; k < 2 * uFrames; ++k) m_pOutput[k] = 0;
  // One contribution: trunc(g × c × x) added to a side, the sum clamped to 16 bits.
  auto add = [&](VxUInt32 in_uSpeaker, VxReal32 in_fCoef, VxUInt32 in_uSide) {
    const VxReal32* x = in_pBuffer->GetChannel(IndexOf(uMask, in_uSpeaker));
    // The ramp restarts for each contribution, so all speakers get the same gain at the same
    // frame.
    VxReal32 g = in_fGain;
    for (VxUInt32 k = 0; k < uFrames; ++k, g += in_fStep) {
      // The clamp applies after each addition, so the order of the calls matters: 30000 + 10000
      // stops at 32767, and adding -5000 then gives 27767, not 32767.
      VxInt32 s = (VxInt32)m_pOutput[2 * k + in_uSide] + (VxInt32)(g * in_fCoef * x[k]);
      s = s < -32768 ? -32768 : (s > 32767 ? 32767 : s);
      m_pOutput[2 * k + in_uSide] = (VxInt16)s;
    }
  };
  // The LFE is dropped from the key, so 0x60B and 0x603 share a case, and an LFE-only layout
  // becomes 0x0.
  const VxUInt32 uKey = uMask & 0x637;
  const bool bFull = (uMask & 0x637) == 0x637;
  switch (bFull ? 0x637u : uKey) {
    case 0x637: case 0x633: case 0x607: case 0x603: case 0x7: case 0x3: case 0x4:
      if (uKey & kFC) {
        add(kFC, cC, 0);
        add(kFC, cC, 1);
      }
      // In the layouts accepted here left and right come in pairs, so testing the left bit is
      // enough.
      if (uKey & kFL) {
        add(kFL, cF, 0);
        add(kFR, cF, 1);
      }
      if (uKey & kBL) {
        add(kBL, cR, 0);
        add(kBR, cR, 1);
      }
      if (uKey & kSL) {
        add(kSL, cS, 0);
        add(kSR, cS, 1);
      }
      break;
    case 0x0:
      if (uMask & kLFE) {  // the LFE alone reaches each side once, at its own level
        add(kLFE, cL, 0);
        add(kLFE, cL, 1);
        // Returning skips the shared LFE step below, which would add the channel a second time.
        return;
      }
      VX_ASSERT(false);
      break;
    default:
      VX_ASSERT(false);
      break;
  }
  if (uMask & kLFE) {
    add(kLFE, cL, 0);
    add(kLFE, cL, 1);
  }
}

void CVxRecorderFX::Execute(VxAudioBuffer* io_pBuffer) {
  const VxUInt32 N = io_pBuffer->uValidFrames;
  // Also keeps the division by N below from dividing by zero.
  if (N == 0) return;
  if (!m_pStream) {
    if (m_pParams->m_params.uFilePathLength == 0 || m_bErrorReported || !m_pOutput) return;
    if (!InitializeStream()) return;
  }
  VxReal32 fGain = 1.0f, fStep = 0.0f;
  if (m_pParams->m_params.bApplyDownstreamVolume && m_pContext) {
    const VxReal32 g1 = m_pContext->GetDownstreamGain();
    // The gain slides from the last frame's value to the current one to avoid a step. From 1.0 to
    // 0.5 over 500 frames, each moves it by -0.001. The first frame has no predecessor and starts
    // at its own gain, so it is flat.
    fGain = m_bFirstFrame ? g1 : m_fPrevDownstreamGain;
    fStep = (g1 - fGain) / (VxReal32)N;
    m_fPrevDownstreamGain = g1;
    m_bFirstFrame = false;
  }
  const VxUInt32 uFrames = N < m_uOutputCapacity ? N : m_uOutputCapacity;
  const VxUInt32 uOut = m_uOutputChannels;
  const VxChannelConfig config = io_pBuffer->GetChannelConfig();
  const VxUInt32 uIn = io_pBuffer->NumChannels();
  // The flag can change after Init but the output layout cannot, hence the test for two output
  // channels.
  if (m_pParams->m_params.bDownmixToStereo && SupportsDownMix(config) && uOut == 2) {
    ProcessDownMix(io_pBuffer, fGain, fStep);
  } else if (config.eConfigType == VX_ChannelConfigType_Ambisonic && uIn <= VxAmbisonicFuMa::kMaxChannels &&
             m_pParams->m_params.iAmbisonicConversion == 1) {
    // ACN order and SN3D to FuMa, channel by channel into its place: no scratch buffer, so a
    // frame is never lost to memory.
    for (VxUInt32 k = 0; k < uFrames * uOut; ++k) m_pOutput[k] = 0;
    for (VxUInt32 c = 0; c < uIn; ++c) {
      const VxUInt32 uPlace = VxAmbisonicFuMa::kAcnToFumaIndices[c];
      if (uPlace >= uOut) continue;
      const VxReal32 fNorm = 0.70710677f / VxAmbisonicFuMa::kToSN3D[c];
      const VxReal32* x = io_pBuffer->GetChannel(c);
      VxReal32 g = fGain;
      for (VxUInt32 k = 0; k < uFrames; ++k, g += fStep) m_pOutput[k * uOut + uPlace] = ToI16(x[k] * fNorm * g);
    }
  } else {
    // Standard layouts with an LFE write it right after the front channels (the file's channel
    // order follows the mask bits); everything else goes in the pipeline's order.
    const bool bMoveLFE = config.eConfigType == VX_ChannelConfigType_Standard && config.HasLFE();
    const VxUInt32 uFront = bMoveLFE ? (VxUInt32)__builtin_popcount(config.uChannelMask & (kFL | kFR | kFC)) : uIn;
    for (VxUInt32 c = 0; c < uIn && c < uOut; ++c) {
      VxUInt32 uPlace = c;
      // With mask 0x60F, uFront is 3: input 5, the LFE, goes to place 3, and inputs 3 and 4 move
      // up to 4 and 5.
      if (bMoveLFE) uPlace = c == uIn - 1 ? uFront : (c < uFront ? c : c + 1);
      const VxReal32* x = io_pBuffer->GetChannel(c);
      VxReal32 g = fGain;
      for (VxUInt32 k = 0; k < uFrames; ++k, g += fStep) m_pOutput[k * uOut + uPlace] = ToI16(x[k] * g);
    }
  }
  // The size is in bytes: 512 stereo frames are 2048. After a failure the stream stays set, so
  // later frames are still offered.
  if (!m_pManager->Record(m_pStream, m_pOutput, uFrames * uOut * (VxUInt32)sizeof(VxInt16))) ReportError(kCannotCreate);
}
