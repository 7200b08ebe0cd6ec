#include "plugins/sources/audioinput/VxFXSrcAudioInput.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/sources/audioinput/VxFXSrcAudioInputParams.h"

namespace {

// The published record is one of a ring of slots: a new set goes into the next slot and then
// the pointer moves to it, so a reader that took the pointer reads a slot no writer touches until
// the ring has gone round (the reader copies three words at once; a writer would need the ring's
// length in further calls meanwhile). The slots' words are atomic so that such a reader never
// races in the language's sense. Writers take a mutex among themselves; readers never do.
struct CallbackSlot {
  std::atomic<VxAudioInputExecCallback> pfnExec{nullptr};
  std::atomic<VxAudioInputFormatCallback> pfnGetFormat{nullptr};
  std::atomic<VxAudioInputGainCallback> pfnGetGain{nullptr};
};
constexpr VxUInt32 kSlots = 64;
CallbackSlot g_slots[kSlots];
std::atomic<CallbackSlot*> g_pPublished{nullptr};
VxUInt32 g_uNextSlot = 0;  // under g_writeLock
std::mutex g_writeLock;

}  // namespace

void CVxFXSrcAudioInput::SetAudioInputCallbacks(VxAudioInputExecCallback in_pfnExecCallback,
                                                VxAudioInputFormatCallback in_pfnGetFormatCallback,
                                                VxAudioInputGainCallback in_pfnGetGainCallback) {
  if (!in_pfnExecCallback || !in_pfnGetFormatCallback) return;
  std::lock_guard<std::mutex> lock(g_writeLock);
  CallbackSlot& slot = g_slots[g_uNextSlot];
  g_uNextSlot = (g_uNextSlot + 1) % kSlots;
  slot.pfnExec.store(in_pfnExecCallback, std::memory_order_relaxed);
  slot.pfnGetFormat.store(in_pfnGetFormatCallback, std::memory_order_relaxed);
  slot.pfnGetGain.store(in_pfnGetGainCallback, std::memory_order_relaxed);
  g_pPublished.store(&slot, std::memory_order_release);
}

void SetAudioInputCallbacks(VxAudioInputExecCallback in_pfnExecCallback,
                            VxAudioInputFormatCallback in_pfnGetFormatCallback,
                            VxAudioInputGainCallback in_pfnGetGainCallback) {
  CVxFXSrcAudioInput::SetAudioInputCallbacks(in_pfnExecCallback, in_pfnGetFormatCallback, in_pfnGetGainCallback);
}

CVxFXSrcAudioInput::Callbacks CVxFXSrcAudioInput::ReadCallbacks() {
  const CallbackSlot* pSlot = g_pPublished.load(std::memory_order_acquire);
  if (!pSlot) return Callbacks{nullptr, nullptr, nullptr};
  return Callbacks{pSlot->pfnExec.load(std::memory_order_relaxed), pSlot->pfnGetFormat.load(std::memory_order_relaxed),
                   pSlot->pfnGetGain.load(std::memory_order_relaxed)};
}

VX::IVxPlugin* CreateAudioInputSource(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxFXSrcAudioInput>(in_pAllocator, __FILE__, __LINE__);
}

VxUInt32 CVxFXSrcAudioInput::PlayingID() const {
  VX::IVxVoicePluginInfo* pVoice = m_pSourceCtx ? m_pSourceCtx->GetVoiceInfo() : nullptr;
  return pVoice ? pVoice->GetPlayingID() : 0;
}

VxReal32 CVxFXSrcAudioInput::GetGain(const Callbacks& in_callbacks) const {
  VxReal32 fGain = 1.0f;
  if (m_pParams) {
    VX_ASSERT(m_pParams->fGain >= INPUT_GAIN_MIN && m_pParams->fGain <= INPUT_GAIN_MAX);
    fGain = VX::FX::DbToLin(m_pParams->fGain);
  }
  if (in_callbacks.pfnGetGain) fGain *= in_callbacks.pfnGetGain(PlayingID());
  return fGain;
}

VXRESULT CVxFXSrcAudioInput::Init(VX::IVxPluginMemAlloc*, VX::IVxSourcePluginContext* in_pContext,
                                  VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pParams = static_cast<CVxFxSrcAudioInputParams*>(in_pParams);
  m_pSourceCtx = in_pContext;
  const Callbacks callbacks = ReadCallbacks();
  if (callbacks.pfnGetFormat) callbacks.pfnGetFormat(PlayingID(), io_format);
  // A format the level (and the host) cannot walk: no channels would divide by zero, a rate of 0
  // gives no ramp, and a block align that is not channels × 1, 2 or 4 bytes names no sample type.
  const VxUInt32 uChannels = io_format.GetNumChannels();
  const VxUInt32 uAlign = io_format.GetBlockAlign();
  if (uChannels == 0 || io_format.uSampleRate == 0 ||
      (uAlign != uChannels && uAlign != 2 * uChannels && uAlign != 4 * uChannels))
    return VX_Fail;
  m_Format = io_format;
  const VxReal32 fStep = 10.0f / (VxReal32)io_format.uSampleRate;
  VX_ASSERT(fStep > 0.f);
  m_gainRamp.Prime(fStep, GetGain(callbacks));
  return VX_Success;
}

VXRESULT CVxFXSrcAudioInput::Term(VX::IVxPluginMemAlloc* in_pAllocator) { return VX::FX::VxFxDelete(in_pAllocator, this); }

VXRESULT CVxFXSrcAudioInput::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  return VX::SRC::GetSourcePluginInfo(out_rPluginInfo);
}

void CVxFXSrcAudioInput::Execute(VxAudioBuffer* io_pBuffer) {
  const Callbacks callbacks = ReadCallbacks();
  if (!callbacks.pfnExec) {
    io_pBuffer->eState = VX_Fail;
    io_pBuffer->uValidFrames = 0;
    return;
  }
  m_gainRamp.SetTarget(GetGain(callbacks));
  io_pBuffer->eState = VX_DataNeeded;
  io_pBuffer->uValidFrames = 0;
  callbacks.pfnExec(PlayingID(), io_pBuffer);
  // The buffer holds no more than its maximum, whatever the game says it wrote.
  if (io_pBuffer->uValidFrames > io_pBuffer->uMaxFrames) io_pBuffer->uValidFrames = io_pBuffer->uMaxFrames;
  const VxUInt32 uFrames = io_pBuffer->uValidFrames;
  if (uFrames == 0 || !io_pBuffer->HasData()) return;
  if (m_Format.GetTypeID() == VX_FLOAT) {
    ApplyGainFloat(io_pBuffer, uFrames);
  } else {
    VX_ASSERT(m_Format.GetTypeID() == VX_INT);
    ApplyGainInteger(io_pBuffer, uFrames);
  }
}

void CVxFXSrcAudioInput::ApplyGainFloat(VxAudioBuffer* io_pBuffer, VxUInt32 in_uFrames) {
  const VX::SRC::CVxValueRamp start = m_gainRamp;
  VxReal32* pData = static_cast<VxReal32*>(io_pBuffer->pData);
  for (VxUInt32 c = 0; c < io_pBuffer->NumChannels(); ++c) {
    m_gainRamp = start;  // every channel gets the same gain sequence
    VxReal32* p = pData + (size_t)c * io_pBuffer->uMaxFrames;
    for (VxUInt32 i = 0; i < in_uFrames; ++i) p[i] *= m_gainRamp.Tick();
  }
}

namespace {
template <class T>
void ScaleInterleaved(void* io_pData, VxUInt32 in_uFrames, VxUInt32 in_uChannels, VX::SRC::CVxValueRamp& io_ramp) {
  T* p = static_cast<T*>(io_pData);
  for (VxUInt32 i = 0; i < in_uFrames; ++i) {
    const VxReal32 fGain = io_ramp.Tick();
    for (VxUInt32 c = 0; c < in_uChannels; ++c, ++p) *p = (T)(fGain * (VxReal32)*p);  // truncated toward zero
  }
}
}  // namespace

void CVxFXSrcAudioInput::ApplyGainInteger(VxAudioBuffer* io_pBuffer, VxUInt32 in_uFrames) {
  const VxUInt32 uChannels = io_pBuffer->NumChannels();
  const VxUInt32 uBytes = m_Format.GetNumChannels() ? m_Format.GetBlockAlign() / m_Format.GetNumChannels() : 0;
  switch (uBytes) {
    case 4: ScaleInterleaved<VxInt32>(io_pBuffer->pData, in_uFrames, uChannels, m_gainRamp); break;
    case 2: ScaleInterleaved<VxInt16>(io_pBuffer->pData, in_uFrames, uChannels, m_gainRamp); break;
    case 1: ScaleInterleaved<VxInt8>(io_pBuffer->pData, in_uFrames, uChannels, m_gainRamp); break;
    default: VX_ASSERT(!"Unsupported format, no gain applied in AudioInput"); break;
  }
}
