#include "voice/VxSrcFileADPCM.h"

#include <cstring>

#include "lower/VxAudioBuffer.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "playback/VxPBI.h"
#include "voice/PtADPCM.h"
#include "voice/VxADPCMCodec.h"
#include "voice/VxFileParser.h"

namespace {
constexpr VxUInt16 kTagIma = 2;
constexpr VxUInt16 kTagSecondOrder = 0x8311;
constexpr VxUInt32 kFramesPerBlock = 64;
// The calling thread's decoded frames (see the header): a frame of stereo at 1,024 frames, of
// mono up to 2,048.
constexpr VxUInt32 kScratchSamples = 2048;
alignas(16) thread_local VxInt16 t_aScratch[kScratchSamples];
}  // namespace

VxUInt32 CVxSrcFileADPCM::s_uScratchFromVoices = CVxSrcFileADPCM::kScratchFromVoices;

CVxSrcFileADPCM::CVxSrcFileADPCM(CVxPBI* in_pCtx)
    : CVxSrcFileBase(in_pCtx),
      m_uInputBlockSize(0),
      m_pOutBuffer(nullptr),
      m_uOutFrames(0),
      m_pExtraBlock(nullptr),
      m_uExtraBlockSize(0),
      m_uSamplesPerBlock(0),
      m_wFormatTag(0),
      m_uChannels(0) {}

CVxSrcFileADPCM::~CVxSrcFileADPCM() {
  if (m_pExtraBlock) VxFree(VxMemID_Processing, m_pExtraBlock);
  m_pExtraBlock = nullptr;
  FreeOutBuffer();
}

void CVxSrcFileADPCM::FreeOutBuffer() {
  if (m_pOutBuffer) VxFree(VxMemID_Processing, m_pOutBuffer);
  m_pOutBuffer = nullptr;
  m_uOutFrames = 0;
}

void CVxSrcFileADPCM::StopStream() {
  FreeOutBuffer();
  CVxSrcFileBase::StopStream();
}

VxChannelMappingFunc CVxSrcFileADPCM::GetChannelMappingFunc() { return &VxWaveChannelMappingFunc; }

VXRESULT CVxSrcFileADPCM::ParseHeader(VxUInt8* in_pBuffer) {
  m_markers.Free();
  VxFileParser::FormatInfo fmt = {0, nullptr};
  VxFileParser::AnalysisDataChunk analysis;
  VXRESULT e = VxFileParser::Parse(in_pBuffer, m_ulSizeLeft, fmt, &m_markers, m_uPCMLoopStart, m_uPCMLoopEnd,
                                   m_uDataSize, m_uDataOffset, &analysis, nullptr, false);
  if (e != VX_Success) {
    PostSourceError(VxFileParser::ParseResultToMonitorMessage(e));
    return e;
  }
  // Without the full 24-byte record there is no channel word to read.
  if (!fmt.pFormat || fmt.uFormatSize < sizeof(WaveFormatExtensible)) {
    PostSourceError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_InvalidFile;
  }
  const WaveFormatExtensible& wfx = *fmt.pFormat;
  m_wFormatTag = wfx.wFormatTag;
  if (m_wFormatTag != kTagIma && m_wFormatTag != kTagSecondOrder) {
    PostSourceError(VX::Monitor::ErrorCode_FileFormatMismatch);
    return VX_InvalidFile;
  }
  // The decoders read exactly 36 bytes per channel and block, and the pipeline reads as many
  // channels as the channel word names: a record whose block align, channel count, channel word
  // or rate disagree would divide by zero or read past a block.
  const bool bValid = m_wFormatTag == kTagIma ? CVxADPCMCodec::IsValidImaAdpcmFormat(wfx)
                                              : PtADPCM::IsValidPtAdpcmFormat(wfx);
  const VxChannelConfig config = wfx.GetChannelConfig();
  if (!bValid || !VxFileParser::IsPlayableChannelConfig(config, wfx.nChannels) || wfx.nSamplesPerSec == 0) {
    PostSourceError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_InvalidFile;
  }
  // Memory media must hold the data their header claims.
  if (m_pCtx && m_bIsMemoryStream &&
      (VxUInt64)m_uDataOffset + m_uDataSize > (VxUInt64)m_pCtx->GetMediaRef().uSize) {
    PostSourceError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_InvalidFile;
  }
  m_uChannels = wfx.nChannels;
  if (m_pCtx) {
    VxAudioFormat out;
    out.SetAll(wfx.nSamplesPerSec, config, 16, 2u * wfx.nChannels, VX_INT, VX_INTERLEAVED);
    m_pCtx->SetMediaFormat(out);
  }
  if (analysis.uDataSize != 0) {
    e = StoreAnalysisData(analysis);
    if (e != VX_Success) return e;
  }
  m_uInputBlockSize = wfx.nBlockAlign;
  m_uSamplesPerBlock = (VxUInt16)kFramesPerBlock;

  // Only whole blocks play: the trailing bytes of a partial block are never read, so that a loop
  // over the whole data wraps on the block grid.
  const VxUInt32 uBlocks = m_uDataSize / m_uInputBlockSize;
  const VxUInt64 uTotal = (VxUInt64)uBlocks * kFramesPerBlock;
  if (uBlocks == 0 || uTotal > 0xFFFFFFFFull) return VX_Fail;
  m_uDataSize = uBlocks * m_uInputBlockSize;
  m_uTotalSamples = (VxUInt32)uTotal;

  const VxUInt64 uDataEnd = (VxUInt64)m_uDataOffset + m_uDataSize;
  if (m_uPCMLoopEnd != 0 && DoLoop()) {
    const VxUInt64 uLoopEndPlusOne = (VxUInt64)m_uPCMLoopEnd + 1;
    const VxUInt64 uFileLoopStart = m_uDataOffset + (VxUInt64)m_uInputBlockSize * (m_uPCMLoopStart / kFramesPerBlock);
    const VxUInt64 uFileLoopEnd = m_uDataOffset + (VxUInt64)m_uInputBlockSize * (uLoopEndPlusOne / kFramesPerBlock);
    // A loop off the block grid would make the stream cut a block in two at the loop end.
    if (m_uPCMLoopEnd < m_uPCMLoopStart || m_uPCMLoopStart % kFramesPerBlock != 0 ||
        uLoopEndPlusOne % kFramesPerBlock != 0 || uFileLoopStart > uDataEnd || uFileLoopEnd > uDataEnd) {
      PostSourceError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
      return VX_InvalidFile;
    }
    m_uFileLoopStart = (VxUInt32)uFileLoopStart;
    m_uFileLoopEnd = (VxUInt32)uFileLoopEnd;
  } else {
    m_uFileLoopStart = m_uDataOffset;
    m_uFileLoopEnd = (VxUInt32)uDataEnd;
    m_uPCMLoopEnd = m_uTotalSamples - 1;
  }

  if (!(m_uPCMLoopStart < m_uPCMLoopEnd && m_uPCMLoopStart <= m_uTotalSamples && m_uPCMLoopEnd < m_uTotalSamples))
    return VX_Fail;
  if (!m_pStream) return VX_Success;
  VxAutoStmHeuristics h;
  m_pStream->GetHeuristics(h);
  h.fThroughput = (VxReal32)wfx.nSamplesPerSec * (VxReal32)wfx.nBlockAlign / (VxReal32)(kFramesPerBlock * 1000);
  if (DoLoop()) {
    h.uLoopStart = m_uFileLoopStart;
    h.uLoopEnd = m_uFileLoopEnd;
  }
  if (m_pCtx) h.priority = (VxInt8)m_pCtx->GetPriority();
  m_pStream->SetHeuristics(h);
  return m_pStream->SetMinimalBufferSize(m_uInputBlockSize);
}

VXRESULT CVxSrcFileADPCM::FindClosestFileOffset(VxUInt32 in_uSample, VxUInt32& out_uRealSample,
                                                VxUInt32& out_uFileOffset) {
  const VxUInt32 uBlock = in_uSample / kFramesPerBlock;
  out_uRealSample = uBlock * kFramesPerBlock;
  out_uFileOffset = (VxUInt32)(m_uDataOffset + (VxUInt64)uBlock * m_uInputBlockSize);
  return VX_Success;
}

VXRESULT CVxSrcFileADPCM::ChangeSourcePosition() {
  m_uExtraBlockSize = 0;
  return CVxSrcFileBase::ChangeSourcePosition();
}

void CVxSrcFileADPCM::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  CVxSrcFileBase::VirtualOn(in_eBehavior);
  if (in_eBehavior != VxVirtualQueueBehavior_Resume) m_uExtraBlockSize = 0;
}

bool CVxSrcFileADPCM::DecodesWhatIsAsked() const {
  // With few voices everything stays in the cache, and a frame's worth at a time costs the pitch
  // node fewer calls (the frames left over start the next frame); with many, a call that leaves
  // less than a block over keeps what each voice holds from frame to frame to a line or two.
  return CVxLEngine::Sources().Length() >= s_uScratchFromVoices;
}

void CVxSrcFileADPCM::KeepHeldFrames(VxPipelineBuffer& io_held, VxUInt32 in_uOffset) {
  VxInt16* const pHeld = static_cast<VxInt16*>(io_held.pData);
  if (pHeld != t_aScratch || !m_pOutBuffer) return;
  const size_t uAt = (size_t)in_uOffset * m_uChannels;
  VX_ASSERT(in_uOffset + io_held.uValidFrames <= m_uOutFrames);
  std::memcpy(m_pOutBuffer + uAt, pHeld + uAt, (size_t)io_held.uValidFrames * m_uChannels * sizeof(VxInt16));
  io_held.pData = m_pOutBuffer;
}

void CVxSrcFileADPCM::DecodeBlocks(const VxUInt8* in_pInput, VxUInt32 in_uBlocks, VxInt16* out_pFrames,
                                   VxUInt32 in_uFrameOffset) {
  const VxUInt32 uStride = m_uInputBlockSize / m_uChannels;
  VxInt16* pOut = out_pFrames + (size_t)in_uFrameOffset * m_uChannels;
  for (VxUInt32 c = 0; c < m_uChannels; ++c) {
    if (m_wFormatTag == kTagIma)
      CVxADPCMCodec::Decode(in_pInput + c * uStride, pOut + c, in_uBlocks, m_uInputBlockSize, m_uChannels);
    else
      PtADPCM::DecodeBlocks(pOut + c, in_pInput + c * uStride, in_uBlocks * kFramesPerBlock, m_uInputBlockSize,
                            m_uChannels);
  }
}

void CVxSrcFileADPCM::GetBuffer(VxVPLState& io_state) {
  VXRESULT e = IsPrebufferingReady();
  if (e != VX_DataReady) {
    io_state.ClearData();
    io_state.eState = io_state.result = e;
    return;
  }
  if (m_ulSizeLeft == 0) {
    e = m_bNoMoreStreamData ? VX_Fail : FetchStreamBuffer();
    if (e != VX_DataReady) {
      io_state.ClearData();
      io_state.eState = io_state.result = e;
      return;
    }
  }
  if (!m_pOutBuffer) {
    VxUInt32 uFrames = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
    uFrames = uFrames < kFramesPerBlock ? kFramesPerBlock : uFrames - uFrames % kFramesPerBlock;
    m_pOutBuffer = static_cast<VxInt16*>(
        VxAllocAligned(VxMemID_Processing, (size_t)uFrames * m_uChannels * sizeof(VxInt16), 16));
    if (!m_pOutBuffer) {
      io_state.ClearData();
      io_state.eState = io_state.result = VX_Fail;
      return;
    }
    m_uOutFrames = uFrames;
  }
  // The blocks that cover the request, up to a frame (m_uOutFrames is whole blocks): asked for
  // the frames the rest of the voice's frame reads, the call leaves less than a block over.
  VxUInt32 uWanted = io_state.MaxFrames() ? io_state.MaxFrames() : m_uOutFrames;
  uWanted = uWanted >= m_uOutFrames ? m_uOutFrames : (uWanted + kFramesPerBlock - 1) / kFramesPerBlock * kFramesPerBlock;
  VxInt16* const pOut =
      (size_t)m_uOutFrames * m_uChannels <= kScratchSamples && DecodesWhatIsAsked() ? t_aScratch : m_pOutBuffer;
  VxUInt32 uDecoded = 0;

  if (m_uExtraBlockSize != 0) {
    const VxUInt32 uMissing = m_uInputBlockSize - m_uExtraBlockSize;
    const VxUInt32 uCopy = uMissing < m_ulSizeLeft ? uMissing : m_ulSizeLeft;
    std::memcpy(m_pExtraBlock + m_uExtraBlockSize, m_pNextAddress, uCopy);
    ConsumeData(uCopy);
    m_uExtraBlockSize = (VxUInt16)(m_uExtraBlockSize + uCopy);
    if (m_uExtraBlockSize == m_uInputBlockSize) {
      DecodeBlocks(m_pExtraBlock, 1, pOut, 0);
      m_uExtraBlockSize = 0;
      uDecoded = kFramesPerBlock;
    }
    // Otherwise the buffer was shorter than the rest of the block (a truncated file): the
    // block waits for the next buffer, and a stream that has none fails the voice.
  }

  if (m_uExtraBlockSize == 0) {
    VxUInt32 n = (uWanted - uDecoded) / kFramesPerBlock;
    const VxUInt32 uInBuffer = m_ulSizeLeft / m_uInputBlockSize;
    if (uInBuffer < n) n = uInBuffer;
    if (n) {
      DecodeBlocks(m_pNextAddress, n, pOut, uDecoded);
      ConsumeData(n * m_uInputBlockSize);
      uDecoded += n * kFramesPerBlock;
    }
  }

  if (m_ulSizeLeft < m_uInputBlockSize) {
    if (m_ulSizeLeft) {
      if (!m_pExtraBlock) {
        m_pExtraBlock = static_cast<VxUInt8*>(VxAlloc(VxMemID_Processing, m_uInputBlockSize));
        if (!m_pExtraBlock) {
          io_state.ClearData();
          io_state.eState = io_state.result = VX_Fail;
          return;
        }
      }
      std::memcpy(m_pExtraBlock + m_uExtraBlockSize, m_pNextAddress, m_ulSizeLeft);
      m_uExtraBlockSize = (VxUInt16)(m_uExtraBlockSize + m_ulSizeLeft);
      ConsumeData(m_ulSizeLeft);
    }
    ReleaseStreamBuffer();
  }

  const VxAudioFormat& fmt = m_pCtx ? m_pCtx->GetMediaFormat() : VxAudioFormat();
  SubmitBufferAndUpdate(pOut, (VxUInt16)uDecoded, fmt.uSampleRate, fmt.channelConfig, io_state);
  if (uDecoded == 0) io_state.ClearData();
}
