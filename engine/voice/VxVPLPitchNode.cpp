#include "voice/VxVPLPitchNode.h"

#include <cstring>

#include "base/VxAssert.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "memory/VxTempAlloc.h"
#include "playback/VxPBI.h"
#include "voice/VxMarkers.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "voice/VxVPLSrcNode.h"

namespace {
constexpr VxUInt32 kNoStartPos = 0xFFFFFFFFu;
bool s_bDeferI16 = true;
// Nodes whose output block is on offer (OfferWarmBlock), the last offered last: each thread its
// own, so that each voice job hands blocks only to the voices it runs itself. Room for all the
// voices the early mix hands over at once (a filter group of up to 32): with fewer, the nodes
// after the first few wrote last frame's blocks, long out of the cache, while the group's own
// went unused.
constexpr VxUInt32 kWarmBlocks = 32;
thread_local CVxVPLPitchNode* s_apWarm[kWarmBlocks];
thread_local VxUInt32 s_uWarm = 0;

void ClearPipelineBuffer(VxPipelineBuffer& io_buffer) {
  io_buffer.ClearData();
  io_buffer.ResetMarkers();
  io_buffer.posInfo = VxBufferPosInformation();
  io_buffer.posInfo.uStartPos = kNoStartPos;
}

// Copies the pipeline-buffer part of a buffer (data, configuration, state, frame counts, markers,
// position information); the result field of a state is not part of it.
void CopyPipelineBuffer(VxPipelineBuffer& out_dst, const VxPipelineBuffer& in_src) { out_dst = in_src; }
}  // namespace

CVxVPLPitchNode::CVxVPLPitchNode(CVxVPLSrcCbxNode* in_pCbx)
    : m_pCbx(in_pCbx),
      m_pPBI(nullptr),
      m_bLast(false),
      m_bStartPosInfoUpdated(false),
      m_bPadFrameOffset(false),
      m_bOutputDeferred(false) {
  ClearPipelineBuffer(m_BufferIn);
  ClearPipelineBuffer(m_BufferOut);
}

CVxVPLPitchNode::~CVxVPLPitchNode() { ReleaseOutput(); }

VXRESULT CVxVPLPitchNode::Init(const VxAudioFormat& in_format, CVxPBI* in_pPBI, VxUInt32 in_uSampleRate) {
  m_pPBI = in_pPBI;
  m_bLast = false;
  m_bPadFrameOffset = true;
  return m_Pitch.Init(in_format, in_uSampleRate);
}

void CVxVPLPitchNode::PipelineAdded(const VxAudioFormat& in_format) {
  if (!m_pInput) return;
  VxChannelMappingFunc pFunc = m_pInput->GetChannelMappingFunc();
  if (pFunc) m_Pitch.SetChannelMapping(in_format.channelConfig, pFunc);
}

void CVxVPLPitchNode::ReleaseOutput() {
  m_pRun = nullptr;
  m_BufferOut.ResetMarkers();
  if (m_BufferOut.HasData()) {
    VxPipelineBufferBase pooled;
    static_cast<VxAudioBuffer&>(pooled) = m_BufferOut;
    pooled.ReleaseCachedBuffer();
    m_BufferOut.ClearData();
  }
  ReleaseSpareOutput();
}

void CVxVPLPitchNode::ReleaseSpareOutput() {
  if (!m_SpareOut.HasData()) return;
  VxPipelineBufferBase pooled;
  static_cast<VxAudioBuffer&>(pooled) = m_SpareOut;
  pooled.ReleaseCachedBuffer();
  m_SpareOut = VxAudioBuffer();
}

void CVxVPLPitchNode::Term() {
  ReleaseOutput();
  m_BufferIn.uValidFrames = 0;
  m_BufferIn.ResetMarkers();
  m_pPBI = nullptr;
  m_Pitch.Term();
}

void CVxVPLPitchNode::GetBuffer(VxVPLState& io_state) {
  VX_ASSERT(m_pInput != nullptr && m_pPBI != nullptr);
  VX_ASSERT(io_state.uMaxFrames == (VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF));
  if (!m_pInput || !m_pPBI) {
    io_state.result = VX_Fail;
    return;
  }
  if (m_pRun) FlushGather();  // a frame left part gathered (its source failed) goes on as floats
  m_Pitch.SetRequestedFrames(io_state.uMaxFrames);
  m_bStartPosInfoUpdated = false;
  m_Pitch.SetPitch(m_pInput->GetPitch(), m_pPBI->GetPitchShiftType() == 0);
  if (m_BufferIn.uValidFrames != 0) {
    ConsumeBuffer(io_state);
  } else if (m_bLast) {
    io_state.result = VX_NoMoreData;
  }
}

void CVxVPLPitchNode::ReleaseInputBuffer(VxVPLState& io_state) {
  if (m_pInput) m_pInput->ReleaseBuffer();
  ClearPipelineBuffer(m_BufferIn);
  io_state.ClearData();
  io_state.ResetMarkers();
}

// Inline: ConsumeBuffer asks it for every buffer of every voice.
inline bool CVxVPLPitchNode::MayDefer() const {
  // Not for the source's last buffer (a queued source may take the output over), nor for a voice
  // whose effects read the frame before anything else would.
  return s_bDeferI16 && !m_bLast && m_pInput && m_pInput->BuffersStayUntilFrameEnd() && m_pCbx &&
         m_pCbx->GetNumEffects() == 0;
}

void CVxVPLPitchNode::ConsumeBuffer(VxVPLState& io_state) {
  if (io_state.result == VX_NoMoreData) m_bLast = true;

  if (m_BufferIn.uValidFrames == 0) {
    // A fresh source buffer is in the state. A held buffer without frames is released first.
    if (m_BufferIn.HasData()) ReleaseInputBuffer(io_state);
    if (io_state.uValidFrames == 0 && io_state.result == VX_DataReady) {
      io_state.result = VX_DataNeeded;
      return;
    }
    CopyPipelineBuffer(m_BufferIn, io_state);
    m_BufferIn.DropPendingI16();  // a source's frames are never deferred: any mark is a leftover
    io_state.ResetMarkers();
  }
  // Asked once: nothing below before the resampler runs changes the answer (the last-buffer mark
  // is set above, the input and the effects stay).
  const bool bMayDefer = MayDefer();

  if (!m_BufferOut.HasData()) {
    m_BufferOut.SetChannelConfig(m_BufferIn.GetChannelConfig());
    m_BufferOut.SetRequestSize((VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF));
    const bool bSpareFits = m_SpareOut.HasData() && m_SpareOut.channelConfig == m_BufferOut.channelConfig &&
                            m_SpareOut.uMaxFrames == m_BufferOut.uMaxFrames;
    // A frame that may go on deferred again keeps to its own unwritten block: the blocks on
    // offer, still in the cache, are for the nodes that write theirs.
    if (!(bSpareFits && bMayDefer) && TakeWarmBlock()) {
      // Written a voice ago: its lines are still in the cache.
    } else if (bSpareFits) {
      // Last frame's block, left unwritten by a deferred frame.
      static_cast<VxAudioBuffer&>(m_BufferOut) = m_SpareOut;
      m_BufferOut.DropPendingI16();
      m_SpareOut = VxAudioBuffer();
    } else {
      // The block given back last (the pool is last in, first out): written this frame or at
      // the end of the last one.
      ReleaseSpareOutput();
      VxPipelineBufferBase pooled;
      static_cast<VxAudioBuffer&>(pooled) = m_BufferOut;
      if (pooled.GetCachedBuffer() != VX_Success || !pooled.HasData()) {
        io_state.result = VX_Fail;
        return;
      }
      static_cast<VxAudioBuffer&>(m_BufferOut) = pooled;
    }
    m_BufferOut.uValidFrames = 0;
    m_BufferOut.posInfo = VxBufferPosInformation();
    m_BufferOut.posInfo.uStartPos = kNoStartPos;
    if (m_bPadFrameOffset) {
      const VxInt32 iOffset = m_pPBI->GetFrameOffsetBeforeFrame();
      if (iOffset > 0) {
        VX_ASSERT((VxUInt32)iOffset < m_BufferOut.MaxFrames());
        const VxUInt32 uPad = (VxUInt32)iOffset < m_BufferOut.MaxFrames() ? (VxUInt32)iOffset : m_BufferOut.MaxFrames();
        for (VxUInt32 c = 0; c < m_BufferOut.NumChannels(); ++c)
          std::memset(m_BufferOut.GetChannel(c), 0, uPad * sizeof(VxReal32));
        m_Pitch.SetOutputBufferOffset(uPad);
        m_BufferOut.uValidFrames = (VxUInt16)uPad;
      }
      m_bPadFrameOffset = false;
    }
  }

  // Source frames still to skip at the source's start.
  const VxUInt32 uRemainder = m_pPBI->GetSourceOffsetRemainder();
  if (uRemainder != 0) {
    if (m_BufferIn.uValidFrames <= uRemainder) {
      m_pPBI->SetSourceOffsetRemainder(uRemainder - m_BufferIn.uValidFrames);
      m_BufferIn.uValidFrames = 0;
      io_state.uValidFrames = 0;
      ReleaseInputBuffer(io_state);
      io_state.result = m_bLast ? VX_NoMoreData : VX_DataNeeded;
      return;
    }
    m_Pitch.SetInputBufferOffset(uRemainder);
    m_BufferIn.uValidFrames = (VxUInt16)(m_BufferIn.uValidFrames - uRemainder);
    m_pPBI->SetSourceOffsetRemainder(0);
  }

  VX_ASSERT(m_BufferIn.HasData() || m_BufferIn.uValidFrames == 0);
  const VxUInt32 uInOffset = m_Pitch.GetInputFrameOffset();
  const VxUInt32 uValidBefore = m_BufferIn.uValidFrames;
  // Frames read in place from media that stays put go on as 16-bit until a reader needs floats.
  VXRESULT eResult;
  if (m_pRun)
    eResult = GatherInput(bMayDefer);
  else if (bMayDefer && m_Pitch.CanDefer(&m_BufferIn, &m_BufferOut))
    eResult = m_Pitch.ExecuteDeferred(&m_BufferIn, &m_BufferOut);
  else if (bMayDefer && m_BufferOut.uValidFrames == 0 && StartGather())
    eResult = GatherInput(true);
  else
    eResult = m_Pitch.Execute(&m_BufferIn, &m_BufferOut);
  const VxUInt32 uConsumed = uValidBefore - m_BufferIn.uValidFrames;

  if (m_pCbx && uConsumed > 0) {
    const VxMarkerNotificationRange range = m_pCbx->GetPendingMarkersQueue().Front();
    CVxMarkers::TransferRelevantMarkers(range, m_BufferIn, m_BufferOut, uInOffset, uConsumed);
  }

  if (m_BufferIn.posInfo.uStartPos != kNoStartPos && !m_bStartPosInfoUpdated) {
    m_BufferOut.posInfo = m_BufferIn.posInfo;
    m_BufferOut.posInfo.uStartPos = m_BufferIn.posInfo.uStartPos + uInOffset;
    m_bStartPosInfoUpdated = true;
  }
  m_BufferOut.posInfo.fLastRate = m_Pitch.GetLastRate();

  if (m_BufferIn.uValidFrames == 0) {
    ReleaseInputBuffer(io_state);
    if (m_bLast) {
      eResult = (m_pCbx && m_pCbx->HasNextSource()) ? m_pCbx->TrySwitchToNextSrc(m_BufferOut) : VX_NoMoreData;
    }
  }

  // Frames held past this call stay where the source put them only if it keeps them there.
  if (m_BufferIn.uValidFrames != 0 && m_pInput) m_pInput->KeepHeldFrames(m_BufferIn, m_Pitch.GetInputFrameOffset());

  VX_ASSERT(m_BufferOut.MaxFrames() == m_Pitch.GetRequestedFrames());
  if (eResult == VX_DataReady || eResult == VX_NoMoreData) {
    m_bOutputDeferred = m_BufferOut.IsPendingI16();
    CopyPipelineBuffer(io_state, m_BufferOut);
    m_BufferOut.ResetMarkers();
    m_BufferOut.DropPendingI16();  // the state carries the deferral from here
  }
  io_state.result = eResult;
}

bool CVxVPLPitchNode::StartGather() {
  // Room for every input frame the frame reads; more than twice the frame's length goes on as
  // floats (steps of two frames and more).
  const VxUInt32 uFrames = m_Pitch.GetPitchMode() == PitchMode_Bypass ? m_Pitch.GetRequestedFrames()
                                                                      : m_Pitch.InputFramesToFinish(m_Pitch.GetRequestedFrames());
  if (uFrames > 2u * m_BufferOut.uMaxFrames || !m_Pitch.CanGather(&m_BufferIn, &m_BufferOut, uFrames)) return false;
  static_assert(sizeof(GatherRun) % 16 == 0, "the frames start 16-byte aligned");
  const size_t uBytes = sizeof(GatherRun) + (size_t)uFrames * m_BufferOut.NumChannels() * sizeof(VxInt16);
  GatherRun* pRun = static_cast<GatherRun*>(VX::TempAlloc::Malign(
      VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, uBytes, 16, "VoiceLoopRun"));
  if (!pRun) return false;
  const VxInternalPitchState& s = m_Pitch.GetPitchState();
  pRun->uIndex = s.uIndexFP;
  pRun->aLast[0] = s.iLastValue[0].i16;
  pRun->aLast[1] = m_BufferOut.NumChannels() > 1 ? s.iLastValue[1].i16 : (VxInt16)0;
  pRun->uCapacity = uFrames;
  pRun->uFrames = 0;
  m_pRun = pRun;
  return true;
}

VXRESULT CVxVPLPitchNode::GatherInput(bool in_bMayDefer) {
  GatherRun* pRun = m_pRun;
  const VXRESULT e =
      in_bMayDefer ? m_Pitch.Gather(&m_BufferIn, &m_BufferOut, pRun->Frames(), pRun->uFrames, pRun->uCapacity) : VX_Fail;
  if (e == VX_DataNeeded) return e;
  if (e == VX_DataReady) {
    m_pRun = nullptr;
    if (m_Pitch.GetPitchMode() == PitchMode_Bypass)
      m_BufferOut.SetPendingI16(pRun->Frames());
    else
      m_BufferOut.SetPendingI16Lerp(pRun->Frames(), pRun->uIndex, m_Pitch.GetPitchState().uCurrentFrameSkip, pRun->aLast);
    return e;
  }
  // This buffer cannot go on in the run (the source's last buffer, say): the frame goes on as
  // floats from here.
  FlushGather();
  return m_Pitch.Execute(&m_BufferIn, &m_BufferOut);
}

void CVxVPLPitchNode::FlushGather() {
  GatherRun* pRun = m_pRun;
  if (!pRun) return;
  m_pRun = nullptr;
  // From the frame's first state over the run: the buffers gathered were consumed whole, so the
  // kernel leaves the state where the gathering left it, having written the outputs.
  VxInternalPitchState& s = m_Pitch.PitchState();
  s.uIndexFP = pRun->uIndex;
  s.uInFrameOffset = 0;
  s.uOutFrameOffset = 0;
  s.iLastValue[0].i16 = pRun->aLast[0];
  if (m_BufferOut.NumChannels() > 1) s.iLastValue[1].i16 = pRun->aLast[1];
  m_BufferOut.uValidFrames = 0;
  if (pRun->uFrames == 0) return;
  VxAudioBuffer run;
  run.AttachInterleavedData(pRun->Frames(), (VxUInt16)pRun->uFrames, (VxUInt16)pRun->uFrames, m_BufferOut.GetChannelConfig());
  m_Pitch.Execute(&run, &m_BufferOut);
}

void CVxVPLPitchNode::OfferWarmBlock() {
  if (s_uWarm < kWarmBlocks && m_BufferOut.HasData()) s_apWarm[s_uWarm++] = this;
}

void CVxVPLPitchNode::ForgetWarmBlocks() { s_uWarm = 0; }

bool CVxVPLPitchNode::TakeWarmBlock() {
  while (s_uWarm > 0) {
    CVxVPLPitchNode* pDonor = s_apWarm[--s_uWarm];
    VxPipelineBuffer& warm = pDonor->m_BufferOut;
    if (pDonor == this || !warm.HasData() || warm.channelConfig != m_BufferOut.channelConfig ||
        warm.uMaxFrames != m_BufferOut.uMaxFrames)
      continue;
    const VxAudioBuffer block = warm;
    // The donor's output is done with: it holds no block any more (its next frame takes one
    // then) and its write position starts over. A block this node kept from a deferred frame is
    // not needed now.
    warm.ClearData();
    pDonor->m_Pitch.SetOutputBufferOffset(0);
    ReleaseSpareOutput();
    static_cast<VxAudioBuffer&>(m_BufferOut) = block;
    m_BufferOut.DropPendingI16();
    return true;
  }
  return false;
}

void CVxVPLPitchNode::SetDeferI16Enabled(bool in_bEnabled) { s_bDeferI16 = in_bEnabled; }
bool CVxVPLPitchNode::IsDeferI16Enabled() { return s_bDeferI16; }

VxUInt16 CVxVPLPitchNode::SourceFramesWanted(VxUInt16 in_uFrameSize) const {
  // The source offset still to skip (frames read and dropped) keeps the whole request.
  if (m_BufferIn.uValidFrames != 0 || !m_pPBI || m_pPBI->GetSourceOffsetRemainder() != 0) return in_uFrameSize;
  const VxUInt32 uHave = m_BufferOut.HasData() ? m_BufferOut.uValidFrames : 0;
  const VxUInt32 uWant = m_Pitch.GetRequestedFrames();
  if (uHave >= uWant) return in_uFrameSize;
  if (m_Pitch.GetPitchMode() == PitchMode_Bypass) {
    // At unity step every input frame makes one output frame.
    if (!m_BufferOut.HasData() || uWant - uHave > in_uFrameSize) return in_uFrameSize;
    return (VxUInt16)(uWant - uHave);
  }
  // At a fixed step, a source that hands out its frames in place gives exactly what it is asked
  // for (up to a loop end): the frames the rest of the frame reads, so that nothing is held into
  // the next frame (which would then read two source buffers). Where the frame's last input frame
  // would stay held (the step below one frame and no frame starting after the last output), the
  // next frames' inputs come in the same buffer. Sources that decode into buffers of their own
  // keep the whole request, but for those that decode whole blocks covering what they are asked
  // for: the frames the rest of the frame reads, so that less than a block is held.
  if (m_Pitch.GetPitchMode() != PitchMode_Fixed || !m_pInput) return in_uFrameSize;
  VxUInt32 uFrames;
  if (m_pInput->BuffersStayUntilFrameEnd())
    uFrames = m_Pitch.InputFramesLeavingNoneHeld(uWant - uHave, uWant, 0xFFFFu);
  else if (m_pInput->DecodesWhatIsAsked())
    uFrames = m_Pitch.InputFramesToFinish(uWant - uHave);
  else
    return in_uFrameSize;
  return (VxUInt16)(uFrames < 0xFFFFu ? uFrames : 0xFFFFu);
}

void CVxVPLPitchNode::ReleaseBuffer() {
  VX_ASSERT(m_pInput != nullptr);
  // A written block goes straight back to the pool, whose next taker (a voice of the next
  // frame, or a later one of this frame on another road) gets the block given back last,
  // written this frame. Kept by each voice for its own next frame, written blocks made a pile of
  // one per voice (6 MB at 1,500 mono voices) that the frames wrote round: a voice that found no
  // block on offer, and every new voice (from the pool, whose top held the ended voices' kept
  // blocks), wrote a block untouched for many frames, out of every cache. A block a deferred
  // frame left unwritten is kept for the next frame: its lines were not touched, and the pool
  // would only move it (a header line written and read every frame for every such voice).
  // The frame is done with: a frame left part gathered is given up with its output.
  m_pRun = nullptr;
  m_BufferOut.ResetMarkers();
  if (m_BufferOut.HasData()) {
    // Deferred and still so in the voice's buffer (the bus mix read the media's frames): no
    // reader wrote the floats (a filter, for one, writes them first).
    const bool bUnwritten = m_bOutputDeferred && m_pCbx && m_pCbx->GetVPLState().pData == m_BufferOut.pData &&
                            m_pCbx->GetVPLState().IsPendingI16();
    if (bUnwritten) {
      ReleaseSpareOutput();
      m_SpareOut = m_BufferOut;
      m_BufferOut.ClearData();
    } else {
      ReleaseOutput();
    }
    m_Pitch.SetOutputBufferOffset(0);
  }
  m_bOutputDeferred = false;
}

void CVxVPLPitchNode::SwitchToNextSrc(CVxVPLSrcNode* in_pNextSrc) {
  VX_ASSERT(in_pNextSrc != nullptr);
  if (!in_pNextSrc) return;
  if (m_pRun) FlushGather();
  m_pInput = in_pNextSrc;
  m_pPBI = in_pNextSrc->GetContext();
  if (m_pPBI)
    m_Pitch.SwitchTo(m_pPBI->GetMediaFormat(), in_pNextSrc->GetPitch(), &m_BufferOut,
                     VxAudioLibSettings::g_pipelineCoreFrequency);
  m_bLast = false;
}

VXRESULT CVxVPLPitchNode::TimeSkip(VxUInt32& io_uFrames) {
  if (m_pRun) FlushGather();
  VX_ASSERT(m_pInput != nullptr);
  if (!m_pInput) return VX_Fail;
  m_Pitch.SetPitchForTimeSkip(m_pInput->GetPitch());
  VxUInt32 uToSkip = io_uFrames;
  m_Pitch.TimeOutputToInput(uToSkip);
  VxUInt32 uConsumed = 0;
  VXRESULT eResult = VX_DataReady;
  const VxUInt32 uFrameSize = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  while (uToSkip > 0) {
    if (m_BufferIn.uValidFrames == 0 && !m_bLast) {
      VxUInt32 uSrcFrames = uFrameSize;
      const VXRESULT eSrc = m_pInput->TimeSkip(uSrcFrames);
      if (eSrc != VX_DataReady && eSrc != VX_NoMoreData) return eSrc;
      if (eSrc == VX_NoMoreData) m_bLast = true;
      if (m_pPBI) {
        const VxUInt32 uRemainder = m_pPBI->GetSourceOffsetRemainder();
        if (uRemainder) {
          const VxUInt32 uSpent = uRemainder < uSrcFrames ? uRemainder : uSrcFrames;
          m_pPBI->SetSourceOffsetRemainder(uRemainder - uSpent);
          uSrcFrames -= uSpent;
        }
      }
      m_BufferIn.uValidFrames = (VxUInt16)uSrcFrames;
    }
    const VxUInt32 uStep = uToSkip < m_BufferIn.uValidFrames ? uToSkip : m_BufferIn.uValidFrames;
    uConsumed += uStep;
    uToSkip -= uStep;
    m_BufferIn.uValidFrames = (VxUInt16)(m_BufferIn.uValidFrames - uStep);
    if (m_BufferIn.uValidFrames == 0 && m_bLast) {
      eResult = VX_NoMoreData;
      break;
    }
  }
  m_Pitch.TimeInputToOutput(uConsumed);
  io_uFrames = uConsumed;
  return eResult;
}

void CVxVPLPitchNode::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  if (m_pRun) FlushGather();
  ReleaseSpareOutput();  // nothing to fill while virtual
  if (in_eBehavior != VxVirtualQueueBehavior_Resume) {
    if (m_BufferIn.HasData() && m_pInput) m_pInput->ReleaseBuffer();
    ClearPipelineBuffer(m_BufferIn);
    m_Pitch.ResetOffsets();
    if (in_eBehavior == VxVirtualQueueBehavior_FromBeginning) m_bLast = false;
  }
  if (!m_bLast && m_pInput) m_pInput->VirtualOn(in_eBehavior);
}

VXRESULT CVxVPLPitchNode::VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) {
  if (in_eBehavior == VxVirtualQueueBehavior_FromElapsedTime) m_BufferIn.uValidFrames = 0;
  if (m_bLast) return VX_Success;
  return m_pInput ? m_pInput->VirtualOff(in_eBehavior, in_bUseSourceOffset) : VX_Fail;
}

VXRESULT CVxVPLPitchNode::Seek() {
  if (m_pRun) FlushGather();
  if (m_pInput) m_pInput->ReleaseBuffer();
  ClearPipelineBuffer(m_BufferIn);
  m_Pitch.ResetOffsets();
  if (m_bLast) return VX_Success;
  return m_pInput ? m_pInput->Seek() : VX_Fail;
}

void CVxVPLPitchNode::PopMarkers(VxUInt32 in_uNumMarkers) {
  for (VxPipelineBuffer* p : {&m_BufferIn, &m_BufferOut}) {
    if (p->uPendingMarkerLength != 0) {
      VX_ASSERT(in_uNumMarkers <= p->uPendingMarkerIndex);
      p->uPendingMarkerIndex = in_uNumMarkers <= p->uPendingMarkerIndex ? p->uPendingMarkerIndex - in_uNumMarkers : 0;
    }
  }
  CVxVPLNode::PopMarkers(in_uNumMarkers);
}

void CVxVPLPitchNode::RelocateMedia(const VxUInt8* in_pNewStart, const VxUInt8* in_pOldStart) {
  if (m_BufferIn.HasData()) m_BufferIn.pData = (VxUInt8*)m_BufferIn.pData + (in_pNewStart - in_pOldStart);
}
