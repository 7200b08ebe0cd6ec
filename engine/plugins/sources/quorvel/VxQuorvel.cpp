/*
 * Adapts the voice's signal processing to the host's source plug-in interface. Init borrows the
 * parameters, settles which note the voice plays and prepares the processor; Reset puts its ramps
 * and phases at their starting values. Each Execute then takes scratch memory, sets up the frame's
 * targets, renders into channel 0 and gives the memory back. Term deletes the object, so it must
 * be the last call.
 */
#include "plugins/sources/quorvel/VxQuorvel.h"

#include <cstring>

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/sources/common/VxSourcePluginUtils.h"
#include "plugins/sources/quorvel/VxQuorvelParams.h"

VX::IVxPlugin* CreateVxQuorvel(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxQuorvel>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxQuorvel::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSourcePluginContext* in_pContext,
                          VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pAllocator = in_pAllocator;
  m_pSourceCtx = in_pContext;
  VX_ASSERT(NULL != in_pParams);
  if (!in_pParams) return VX_Fail;
  m_pParams = static_cast<CVxQuorvelParams*>(in_pParams);
  m_bOversampling = m_pParams->bOversampling;
  m_fSampleRate = (VxReal32)io_format.uSampleRate;
  if (in_pContext) {
    m_midiEvent = in_pContext->GetMidiEvent();
  } else {
    std::memset(static_cast<void*>(&m_midiEvent), 0, sizeof m_midiEvent);
  }
  // The mask drops bit 4, so note-off 0x80 and note-on 0x90 both pass, while 0xB0 becomes 0xA0 and
  // is replaced by note 48. The zeroed event used without a context is replaced too.
  if ((m_midiEvent.byType & 0xEF) != 0x80) {
    m_midiEvent.byType = 0x80;
    m_midiEvent.abyData[0] = 48;
    m_midiEvent.abyData[1] = 0;
  }
  // The cast turns a negative value into a large one, so one comparison covers both ends. These
  // checks only report; initialisation goes on.
  if ((VxUInt32)m_pParams->osc[0].eWaveform >= 4) VX_ASSERT(!"Invalid osc1 waveform.");
  if ((VxUInt32)m_pParams->osc[1].eWaveform >= 4) VX_ASSERT(!"Invalid osc2 waveform.");
  if ((VxUInt32)m_pParams->iNoiseType >= 4) VX_ASSERT(!"Invalid noise type.");
  m_dsp.Init(m_pParams, in_pContext, m_fSampleRate, m_midiEvent);
  return VX_Success;
}

VXRESULT CVxQuorvel::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  ReleaseScratchBuf();
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxQuorvel::Reset() {
  m_dsp.Reset(m_pParams);
  return VX_Success;
}

VXRESULT CVxQuorvel::GetPluginInfo(VxPluginInfo& out_rPluginInfo) { return VX::SRC::GetSourcePluginInfo(out_rPluginInfo); }

bool CVxQuorvel::AllocateScratchBuf(VxUInt32 in_uFrames) {
  // Sixteen bytes are four floats for each processed sample, enough for both oscillators and the
  // work block: 512 frames with oversampling give 2048 samples and 32768 bytes.
  const VxUInt32 uSize = (m_bOversampling ? 4 * in_uFrames : in_uFrames) * 16;
  m_pScratch = static_cast<VxReal32*>(m_pAllocator ? m_pAllocator->Malign(uSize, 16, __FILE__, __LINE__) : nullptr);
  m_uScratchSize = m_pScratch ? uSize : 0;
  return m_pScratch != nullptr;
}

void CVxQuorvel::ReleaseScratchBuf() {
  // Clearing the pointer makes a second release harmless, as when Term follows an Execute that has
  // already given the memory back.
  if (m_pScratch) m_pAllocator->Free(m_pScratch);
  m_pScratch = nullptr;
  m_uScratchSize = 0;
}

void CVxQuorvel::Execute(VxAudioBuffer* io_pBuffer) {
  const VxUInt32 uFrames = io_pBuffer->MaxFrames();
  // Without scratch memory the frame reports no samples and leaves the buffer's state as it was.
  if (!AllocateScratchBuf(uFrames)) {
    io_pBuffer->uValidFrames = 0;
    return;
  }
  VxUInt32 uValid = 0;
  if (uFrames > 0 && io_pBuffer->HasData() && io_pBuffer->NumChannels() >= 1) {
    m_dsp.PreProcess(m_pParams, uFrames);
    uValid = m_dsp.Process(uFrames, io_pBuffer->GetChannel(0), m_pScratch) ? uFrames : 0;
  }
  io_pBuffer->uValidFrames = (VxUInt16)uValid;
  io_pBuffer->eState = VX_DataReady;
  ReleaseScratchBuf();
}
