#include "codecs/vorbis/VxSrcMediaCodecVorbis.h"

#include <cstring>

#include "base/VxAssert.h"
#include "codecs/vorbis/VxVorbisCodebookMgr.h"
#include "codecs/vorbis/VxVorbisDecode.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "voice/VxSrcMediaStream.h"

namespace Stream = VX::SrcMedia::Stream;
using namespace VX::Vorbis;

namespace {
// Frames beyond which seeking without a seek table is worth a warning.
constexpr VxUInt32 kNoSeekTableWarnFrames = 65536;
}  // namespace

IVxSrcMediaCodec* CreateVorbisCodec(const VX::SrcMedia::Header& /*in_header*/) {
  return VxNew(VxMemID_Processing, CVxSrcMediaCodecVorbis());
}

CVxSrcMediaCodecVorbis::CVxSrcMediaCodecVorbis()
    : m_uSampleRate(0),
      m_pSeekTable(nullptr),
      m_uSeekTableGathered(0),
      m_pPacket(nullptr),
      m_uBodyGathered(0),
      m_uPrefixGathered(0),
      m_aPrefix{0, 0},
      m_pStitch(nullptr),
      m_uStitchCapacity(0),
      m_bStitched(false),
      m_pOutput(nullptr),
      m_uOutputSize(0),
      m_uTotalFrames(0),
      m_uLoopCnt(1),
      m_bSetupHeld(false),
      m_bDspInit(false) {
  std::memset(&m_state, 0, sizeof(m_state));
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecVorbis::Init(const VX::SrcMedia::Header& in_header,
                                                      VX::SrcMedia::CodecInfo& out_info,
                                                      const InitialCodecState& in_state) {
  const Result invalid(VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader);
  WaveFormatVorbis fmt;
  const VXRESULT eFormat = ReadFormat(in_header.FormatInfo.pFormat, in_header.FormatInfo.uFormatSize, fmt);
  // Another codec's media is told as such, as the in-memory source tells it.
  if (eFormat == VX_FileFormatMismatch) return Result(VX_InvalidFile, VX::Monitor::ErrorCode_FileFormatMismatch);
  if (eFormat != VX_Success) return Result(VX_InvalidFile);
  const VorbisInfo& vi = fmt.vorbisInfo;
  VxChannelConfig cfg;
  cfg.Deserialize(fmt.dwChannelConfig);
  const VxUInt32 uChannels = NumChannels(fmt.dwChannelConfig);
  const VxUInt64 uData = in_header.uDataSize;
  // What the reader walks must lie in the data: the seek table, the setup prefix, the loop region.
  if (!HasDecodableChannels(fmt) || fmt.nSamplesPerSec == 0 || fmt.dwTotalPCMFrames == 0 ||
      (VxUInt64)vi.dwSeekTableSize + 2 > uData || vi.dwFirstAudioPacketOffset > uData ||
      vi.dwFirstAudioPacketOffset < vi.dwSeekTableSize + 2 ||
      (VxUInt64)vi.dwSeekTableSize + vi.dwLoopLastPacketOffset > uData ||
      vi.dwLoopFirstPacketOffset > vi.dwLoopLastPacketOffset ||
      (in_header.uLoopEnd != 0 && in_header.uLoopEnd >= fmt.dwTotalPCMFrames) ||
      in_header.uLoopStart > (in_header.uLoopEnd ? in_header.uLoopEnd : fmt.dwTotalPCMFrames - 1))
    return invalid;

  out_info.format.SetAll(fmt.nSamplesPerSec, cfg, 32, 4 * uChannels, VX_FLOAT, VX_NONINTERLEAVED);
  out_info.eOrdering = VX::SrcMedia::ChannelOrdering_Pipeline;
  out_info.uSampleRate = fmt.nSamplesPerSec;
  out_info.uTotalSamples = fmt.dwTotalPCMFrames;
  out_info.uMinBufferSize = 1;
  out_info.heuristics.fThroughput = (VxReal32)fmt.nAvgBytesPerSec * 0.001f;
  if (out_info.heuristics.fThroughput <= 0.0f) out_info.heuristics.fThroughput = 1.0f;
  if (in_state.uLoopCnt == 1) {
    out_info.heuristics.uLoopStart = in_header.uDataOffset + vi.dwFirstAudioPacketOffset;
    out_info.heuristics.uLoopEnd = in_header.uDataOffset + in_header.uDataSize;
  } else {
    out_info.heuristics.uLoopStart = in_header.uDataOffset + vi.dwSeekTableSize + vi.dwLoopFirstPacketOffset;
    out_info.heuristics.uLoopEnd = in_header.uDataOffset + vi.dwSeekTableSize + vi.dwLoopLastPacketOffset;
  }
  out_info.uFlags = 0;

  m_state.VorbisInfo = vi;
  m_state.TremorInfo.uChannelConfig = fmt.dwChannelConfig;
  m_uSampleRate = fmt.nSamplesPerSec;
  m_uTotalFrames = fmt.dwTotalPCMFrames;
  m_uLoopCnt = in_state.uLoopCnt;
  if (vi.dwSeekTableSize > 0) {
    m_pSeekTable = static_cast<VxUInt8*>(VxAlloc(VxMemID_Processing, vi.dwSeekTableSize));
    if (!m_pSeekTable) return Result(VX_InsufficientMemory);
  }
  m_state.TremorInfo.ReturnInfo.eDecoderState = INITIALIZED;
  return VX_Success;
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecVorbis::GetNextPacket(Stream::State& io_stream, VxUInt32 in_uMaxSize) {
  for (;;) {
    if (io_stream.uSizeLeft == 0) {
      const Result r = RefillPacketStream(io_stream);
      if (r.eResult != VX_DataReady) return r;
    }
    if (m_uPrefixGathered < 2) {
      if (m_uPrefixGathered == 0 && io_stream.uSizeLeft >= 2) {
        m_aPrefix[0] = io_stream.pNextAddress[0];
        m_aPrefix[1] = io_stream.pNextAddress[1];
        m_pPacket = io_stream.pNextAddress;
        m_uPrefixGathered = 2;
        Stream::ConsumeData(io_stream, 2);
      } else {
        // A prefix split over two buffers: prefix and packet go to the stitch buffer.
        m_aPrefix[m_uPrefixGathered++] = io_stream.pNextAddress[0];
        Stream::ConsumeData(io_stream, 1);
        m_pPacket = nullptr;
        if (m_uPrefixGathered < 2) continue;
      }
      const VxUInt32 uSize = (VxUInt32)m_aPrefix[0] | ((VxUInt32)m_aPrefix[1] << 8);
      // A packet past the largest size fails in the driver; it is never gathered.
      if (uSize > in_uMaxSize) return Result(VX_Fail, VX::Monitor::ErrorCode_VorbisDecodeError);
      if (!m_pPacket || io_stream.uSizeLeft < uSize + 8) {
        if (!ReserveStitchBuffer(uSize)) return Result(VX_InsufficientMemory);
        m_bStitched = true;
        m_pStitch[0] = m_aPrefix[0];
        m_pStitch[1] = m_aPrefix[1];
        std::memset(m_pStitch + 2 + uSize, 0, 8);
        m_pPacket = m_pStitch;
      }
      m_uBodyGathered = 0;
    }
    const VxUInt32 uSize = (VxUInt32)m_aPrefix[0] | ((VxUInt32)m_aPrefix[1] << 8);
    VxUInt32 uTake = uSize - m_uBodyGathered;
    if (uTake > io_stream.uSizeLeft) uTake = io_stream.uSizeLeft;
    if (m_bStitched) std::memcpy(m_pStitch + 2 + m_uBodyGathered, io_stream.pNextAddress, uTake);
    Stream::ConsumeData(io_stream, uTake);
    m_uBodyGathered += uTake;
    if (m_uBodyGathered == uSize) {
      m_uPrefixGathered = 0;
      m_uBodyGathered = 0;
      return VX_DataReady;
    }
  }
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecVorbis::Warmup(Stream::State& io_stream) {
  VxVorbisReturnInfo& ri = m_state.TremorInfo.ReturnInfo;
  const VorbisInfo& vi = m_state.VorbisInfo;
  while (ri.eDecoderState < PACKET_STREAM) {
    if (ri.eDecoderState == INITIALIZED) {
      while (m_uSeekTableGathered < vi.dwSeekTableSize) {
        if (io_stream.uSizeLeft == 0) {
          const Result r = RefillPacketStream(io_stream);
          if (r.eResult == VX_NoDataReady) return Result(VX_FormatNotReady);
          if (r.eResult != VX_DataReady) return Result(VX_Fail, r.eErrorCode);
        }
        VxUInt32 n = vi.dwSeekTableSize - m_uSeekTableGathered;
        if (n > io_stream.uSizeLeft) n = io_stream.uSizeLeft;
        std::memcpy(m_pSeekTable + m_uSeekTableGathered, io_stream.pNextAddress, n);
        Stream::ConsumeData(io_stream, n);
        m_uSeekTableGathered += n;
      }
      ri.eDecoderState = SEEK_TABLE_DONE;
    }
    const Result r = GetNextPacket(io_stream, 0xFFFF);
    if (r.eResult == VX_NoDataReady) return Result(VX_FormatNotReady);
    if (r.eResult != VX_DataReady) return Result(VX_Fail, r.eErrorCode);
    const VxUInt32 uSize = (VxUInt32)m_aPrefix[0] | ((VxUInt32)m_aPrefix[1] << 8);
    // The setup needs 8 readable bytes behind it: in place only when the buffer has them.
    const VxUInt8* pSetup = m_pPacket + 2;
    VxUInt8* pCopy = nullptr;
    if (!m_bStitched && io_stream.uSizeLeft < 8) {
      pCopy = static_cast<VxUInt8*>(VxAlloc(VxMemID_Processing, uSize + 8));
      if (!pCopy) return Result(VX_InsufficientMemory);
      std::memcpy(pCopy, pSetup, uSize);
      std::memset(pCopy + uSize, 0, 8);
      pSetup = pCopy;
    }
    VX::Monitor::ErrorCode eCode = VX::Monitor::ErrorCode_NotEnoughMemoryToStart;
    const codec_setup_info* pInfo = g_VorbisCodebookMgr.Decodebook(m_state, pSetup, uSize, eCode);
    if (pCopy) VxFree(VxMemID_Processing, pCopy);
    m_bStitched = false;
    if (!pInfo) return Result(VX_Fail, eCode);
    m_bSetupHeld = true;
    m_state.TremorInfo.VorbisDSPState.pSetup = pInfo;
    ri.eDecoderState = PACKET_STREAM;
  }
  if (InitSynthesis() != VX_Success) return Result(VX_Fail);
  if (!ReserveStitchBuffer(vi.uPacketSizeMax)) return Result(VX_InsufficientMemory);
  Restart(0);
  return VX_Success;
}

VXRESULT CVxSrcMediaCodecVorbis::InitSynthesis() { return InitVorbisSynthesis(m_state.TremorInfo, m_bDspInit); }

bool CVxSrcMediaCodecVorbis::ReserveStitchBuffer(VxUInt32 in_uSize) {
  if (m_pStitch && m_uStitchCapacity >= in_uSize + 10) return true;
  FreeStitchBuffer();
  m_pStitch = static_cast<VxUInt8*>(VxAllocAligned(VxMemID_Processing, in_uSize + 10, 8));
  if (!m_pStitch) return false;
  m_uStitchCapacity = in_uSize + 10;
  return true;
}

void CVxSrcMediaCodecVorbis::Restart(VxUInt16 in_uSkip) {
  VX_ASSERT(m_bDspInit);
  vorbis_dsp_restart(&m_state.TremorInfo.VorbisDSPState, (VxInt32)in_uSkip, FramesToTrim(m_state.VorbisInfo, m_uLoopCnt));
  m_state.TremorInfo.ReturnInfo.eDecoderState = PACKET_STREAM;
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecVorbis::GetBuffer(Stream::State& io_stream, VxUInt16, BufferInfo& io_info) {
  VxTremorInfo& ti = m_state.TremorInfo;
  VX_ASSERT(ti.ReturnInfo.eDecoderState >= PACKET_STREAM);
  if (!m_bDspInit) return Result(VX_Fail, VX::Monitor::ErrorCode_VorbisDecodeError);
  Result r(VX_NoDataReady);
  for (;;) {
    ti.ReturnInfo.uFramesProduced = 0;
    ti.ReturnInfo.eDecoderStatus = VX_NoDataReady;
    ti.ReturnInfo.uInputDataConsumed = 0;
    // The stream wrapped to the loop start when the next packet comes from a fresh buffer.
    const bool bWrap = Stream::NextFetchWillLoop(io_stream) && io_stream.uSizeLeft == 0 && m_uPrefixGathered == 0;
    r = GetNextPacket(io_stream, m_state.VorbisInfo.uPacketSizeMax + 8u);
    if (r.eResult != VX_DataReady) break;
    if (bWrap) {
      if (m_uLoopCnt > 1) --m_uLoopCnt;
      Restart(m_state.VorbisInfo.uLoopStartDiscard);
    }
    const VxUInt32 uSize = (VxUInt32)m_aPrefix[0] | ((VxUInt32)m_aPrefix[1] << 8);
    const bool bStitched = m_bStitched;
    // In place, the packets behind this one in the buffer are the driver's to decode too.
    ti.uInputDataSize = uSize + 2 + (bStitched ? 0 : io_stream.uSizeLeft);
    const bool bBufferEmpty = io_stream.uSizeLeft == 0;
    if (Stream::NextFetchWillLoop(io_stream))
      ti.bNoMoreInputPackets = bStitched ? bBufferEmpty : 1;
    else
      ti.bNoMoreInputPackets = Stream::HasNoMoreStreamData(io_stream) && (!bStitched || bBufferEmpty);
    DecodeVorbis(&ti, m_state.VorbisInfo.uPacketSizeMax + 8u, m_pPacket, m_pOutput, m_uOutputSize);
    const VXRESULT eStatus = ti.ReturnInfo.eDecoderStatus;
    if (!bStitched && ti.ReturnInfo.uInputDataConsumed > uSize + 2)
      Stream::ConsumeData(io_stream, ti.ReturnInfo.uInputDataConsumed - uSize - 2);
    m_bStitched = false;
    if (eStatus == VX_Fail) {
      r = Result(VX_Fail, VX::Monitor::ErrorCode_VorbisDecodeError);
      break;
    }
    r = Result(eStatus);
    if (ti.ReturnInfo.uFramesProduced) break;
    // A packet that only primed the overlap (or a pre-roll): take the next one.
    if (eStatus == VX_NoMoreData) break;
  }
  if (r.eResult != VX_DataReady && r.eResult != VX_NoMoreData && r.eResult != VX_NoDataReady) {
    if (r.eResult == VX_Fail && r.eErrorCode == 0) r.eErrorCode = VX::Monitor::ErrorCode_VorbisDecodeError;
    if (r.eResult != VX_Fail && r.eResult != VX_InsufficientMemory) r = Result(VX_Fail, VX::Monitor::ErrorCode_VorbisDecodeError);
    return r;
  }
  const VxUInt32 uFrames = ti.ReturnInfo.uFramesProduced;
  if (uFrames) {
    VxChannelConfig cfg;
    cfg.Deserialize(ti.uChannelConfig);
    io_info.Buffer.AttachContiguousDeinterleavedData(m_pOutput, (VxUInt16)uFrames, (VxUInt16)uFrames, cfg);
    io_info.uSrcFrames = uFrames;
    // Frames with more packets to come are ready whatever the last call on the input said.
    if (r.eResult == VX_NoDataReady) r = Result(VX_DataReady);
  }
  return r;
}

void CVxSrcMediaCodecVorbis::ReleaseBuffer(Stream::State&) { m_state.TremorInfo.ReturnInfo.uFramesProduced = 0; }

void CVxSrcMediaCodecVorbis::FreeStitchBuffer() {
  if (m_pStitch) VxFree(VxMemID_Processing, m_pStitch);
  m_pStitch = nullptr;
  m_uStitchCapacity = 0;
  m_bStitched = false;
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecVorbis::FindClosestFileOffset(VxUInt32 in_uTargetSample, SeekInfo& out_info) {
  const VorbisInfo& vi = m_state.VorbisInfo;
  const SeekPoint p = LookUpSeekTable(m_pSeekTable, vi.dwSeekTableSize, vi.dwFirstAudioPacketOffset, in_uTargetSample);
  VX_ASSERT(p.uStartFrame <= in_uTargetSample);
  out_info.uFileOffset = p.uDataOffset;
  out_info.uPCMOffset = in_uTargetSample;
  out_info.uFramesToSkip = in_uTargetSample - p.uStartFrame;
  if (in_uTargetSample != 0 && vi.dwSeekTableSize < 4 && m_uTotalFrames > kNoSeekTableWarnFrames)
    return Result(VX_Success, VX::Monitor::ErrorCode_VorbisSeekTableRecommended);
  return VX_Success;
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecVorbis::Seek(Stream::State&, const SeekInfo& in_info, VxUInt32,
                                                      VxUInt16 in_uLoopCnt) {
  m_bStitched = false;
  m_uPrefixGathered = 0;
  m_uBodyGathered = 0;
  m_uLoopCnt = in_uLoopCnt;
  if (!m_bDspInit) return Result(VX_Fail);
  // The whole remainder (32 bits) is dropped by the synthesis.
  vorbis_dsp_restart(&m_state.TremorInfo.VorbisDSPState, (VxInt32)in_info.uFramesToSkip,
                     FramesToTrim(m_state.VorbisInfo, m_uLoopCnt));
  m_state.TremorInfo.ReturnInfo.eDecoderState = PACKET_STREAM;
  return VX_Success;
}

void CVxSrcMediaCodecVorbis::StopLooping(const VX::SrcMedia::Position::State& in_position) {
  m_uLoopCnt = in_position.uLoopCnt;
  if (m_uLoopCnt == 1 && m_bDspInit) m_state.TremorInfo.VorbisDSPState.trim_frames = m_state.VorbisInfo.uEndDiscard;
}

void CVxSrcMediaCodecVorbis::VirtualOn() {
  TermVorbisSynthesis(m_state.TremorInfo, m_bDspInit);
  FreeStitchBuffer();
  m_uPrefixGathered = 0;
  m_uBodyGathered = 0;
  FreeVorbisOutput(m_pOutput, m_uOutputSize);
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecVorbis::VirtualOff() {
  if (InitSynthesis() != VX_Success) return Result(VX_Fail);
  if (!ReserveStitchBuffer(m_state.VorbisInfo.uPacketSizeMax)) return Result(VX_InsufficientMemory);
  Restart(0);
  return VX_Success;
}

void CVxSrcMediaCodecVorbis::Term() {
  TermVorbisSynthesis(m_state.TremorInfo, m_bDspInit);
  if (m_pSeekTable) VxFree(VxMemID_Processing, m_pSeekTable);
  m_pSeekTable = nullptr;
  FreeStitchBuffer();
  FreeVorbisOutput(m_pOutput, m_uOutputSize);
  if (m_bSetupHeld) g_VorbisCodebookMgr.ReleaseCodebook(m_state);
  m_bSetupHeld = false;
  m_state.TremorInfo.VorbisDSPState.pSetup = nullptr;
}
