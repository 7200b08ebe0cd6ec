/*
 * Produces silence by moving a byte position towards an end that is worked out again from the
 * parameters on each request. Init borrows the parameter object and draws the random offset, so it
 * has to succeed before any call that needs the end. Execute leaves the counting to TimeSkip and
 * then zeroes the frames it granted. A loop count of 0 bypasses the end altogether.
 */
#include "plugins/sources/silence/VxFXSrcSilence.h"

#include <cmath>
#include <cstring>

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/sources/common/VxSourcePluginUtils.h"
#include "plugins/sources/silence/VxFXSrcSilenceParams.h"
#include "soundengine/VxGlobalPluginContext.h"

VX::IVxPlugin* CreateVxSilenceSource(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxFXSrcSilence>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxFXSrcSilence::Init(VX::IVxPluginMemAlloc*, VX::IVxSourcePluginContext* in_pContext,
                               VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pSourceCtx = in_pContext;
  m_uSampleRate = io_format.uSampleRate;
  m_uBytesPerSample = io_format.GetBitsPerSample() / 8;
  m_sNumLoops = in_pContext ? (VxInt16)in_pContext->GetNumLoops() : 1;
  VX_ASSERT(m_sNumLoops >= 0);
  VX_ASSERT(NULL != in_pParams);
  m_pParams = static_cast<CVxFxSrcSilenceParams*>(in_pParams);
  // TimeSkip divides by the bytes per sample, so a format of fewer than 8 bits is refused here.
  if (!m_pParams || m_uBytesPerSample == 0) return VX_Fail;
  const VxReal32 fRandomPlusMax = m_pParams->fRandomPlus, fRandomMinusMax = m_pParams->fRandomMinus;
  VX_ASSERT(fRandomPlusMax >= SILENCE_RANDOMMAX_MIN && fRandomPlusMax <= SILENCE_RANDOMMAX_MAX);
  VX_ASSERT(fRandomMinusMax >= SILENCE_RANDOMMIN_MIN && fRandomMinusMax <= SILENCE_RANDOMMIN_MAX);
  VX_ASSERT(fRandomPlusMax >= 0.f);
  VX_ASSERT(fRandomMinusMax <= 0.f);
  const VxUInt32 r = (in_pContext && in_pContext->GlobalContext()) ? in_pContext->GlobalContext()->Random() : 0;
  // The factor is 2^-31. With limits of -2 and 4 and r = 2^30 the offset is 6 * 0.5 - 2 = 1
  // second. Without a global context r is 0 and the offset is the lower limit.
  m_fRandomOffset = std::fmaf((fRandomPlusMax - fRandomMinusMax) * 4.656612873077393e-10f, (VxReal32)r, fRandomMinusMax);
  m_fDuration = std::fmax(m_fRandomOffset + m_pParams->fDuration, 0.001f);
  return VX_Success;
}

VXRESULT CVxFXSrcSilence::Term(VX::IVxPluginMemAlloc* in_pAllocator) { return VX::FX::VxFxDelete(in_pAllocator, this); }

VXRESULT CVxFXSrcSilence::Reset() {
  // The random offset is kept, so a replay has the same length.
  m_uPosition = 0;
  return VX_Success;
}

VXRESULT CVxFXSrcSilence::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  return VX::SRC::GetSourcePluginInfo(out_rPluginInfo);
}

VxUInt32 CVxFXSrcSilence::TotalBytes() const {
  const VxReal32 fSeconds = std::fmax(m_fRandomOffset + m_pParams->fDuration, 0.001f);
  const VxReal32 fFrames = fSeconds * (VxReal32)m_uSampleRate;
  // Far past what a u32 holds (an hour at 1 MHz still fits): take the largest count.
  const VxUInt32 uFrames = fFrames < 4294967040.0f ? (VxUInt32)fFrames : 0xFFFFFFFFu;
  // One second at 48000 Hz, 4 bytes per sample and 2 loops gives 4 * 2 * 48000 = 384000.
  return m_uBytesPerSample * (VxUInt32)m_sNumLoops * uFrames;
}

VXRESULT CVxFXSrcSilence::TimeSkip(VxUInt32& io_uFrames) {
  const VxUInt32 uRequested = io_uFrames * m_uBytesPerSample;
  // An endless voice grants the whole request and leaves the position alone.
  if (m_sNumLoops == 0) return VX_DataReady;
  const VxUInt32 uTotal = TotalBytes();
  VXRESULT eResult;
  VxUInt32 uGranted = 0;
  if (uTotal <= m_uPosition) {
    eResult = VX_NoMoreData;
  } else {
    const VxUInt32 uRemaining = uTotal - m_uPosition;
    uGranted = uRequested < uRemaining ? uRequested : uRemaining;
    m_uPosition += uGranted;
    // A request that exactly matches the remainder still returns VX_DataReady; the next call then
    // grants 0 frames with VX_NoMoreData.
    eResult = uRequested > uRemaining ? VX_NoMoreData : VX_DataReady;
  }
  io_uFrames = (VxUInt16)(uGranted / m_uBytesPerSample);
  return eResult;
}

void CVxFXSrcSilence::Execute(VxAudioBuffer* io_pBuffer) {
  VxUInt32 uFrames = io_pBuffer->MaxFrames();
  const VXRESULT eResult = TimeSkip(uFrames);
  io_pBuffer->eState = eResult;
  io_pBuffer->uValidFrames = (VxUInt16)uFrames;
  VX_ASSERT(io_pBuffer->NumChannels() >= 1);
  if (io_pBuffer->HasData() && io_pBuffer->NumChannels() >= 1)
    std::memset(io_pBuffer->GetChannel(0), 0, uFrames * m_uBytesPerSample);
}

// In milliseconds; an endless voice reports 0 because its loop count is 0.
VxReal32 CVxFXSrcSilence::GetDuration() const { return m_fDuration * 1000.0f * (VxReal32)m_sNumLoops; }

VXRESULT CVxFXSrcSilence::StopLooping() {
  // An endless voice never moved its position, so one whole duration still plays from here.
  m_sNumLoops = 1;
  return VX_Success;
}

VXRESULT CVxFXSrcSilence::Seek(VxUInt32 in_uFrame) {
  if (m_sNumLoops == 0) return VX_Success;
  const VxUInt32 uTarget = in_uFrame * m_uBytesPerSample;
  // A target at or past the end fails and leaves the position as it was.
  if (uTarget >= TotalBytes()) return VX_Fail;
  m_uPosition = uTarget;
  return VX_Success;
}
