#include "voice/VxSrcMediaCodecPCM.h"

#include <cstdint>
#include <cstring>

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "voice/VxSrcMediaStream.h"

namespace Stream = VX::SrcMedia::Stream;

IVxSrcMediaCodec* CreateSrcMediaCodecPCM(const VX::SrcMedia::Header& /*in_header*/) {
  return VxNew(VxMemID_Processing, CVxSrcMediaCodecPCM());
}

void CVxSrcMediaCodecPCM::FreeStitchBuffer() {
  if (m_pStitchBuffer) VxFree(VxMemID_Processing, m_pStitchBuffer);
  m_pStitchBuffer = nullptr;
  m_uNumBytesBuffered = 0;
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecPCM::Init(const VX::SrcMedia::Header& in_header,
                                                   VX::SrcMedia::CodecInfo& out_info, const InitialCodecState&) {
  const Result invalid(VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader);
  const VxFileParser::FormatInfo& fi = in_header.FormatInfo;
  if (!fi.pFormat || fi.uFormatSize < 16) return invalid;
  // The record may sit at any alignment in the header buffer.
  WaveFormatExtensible fmt;
  std::memset(&fmt, 0, sizeof(fmt));
  std::memcpy(&fmt, fi.pFormat, fi.uFormatSize < sizeof(fmt) ? fi.uFormatSize : sizeof(fmt));
  if (fmt.wFormatTag != VX_WAVE_FORMAT_EXTENSIBLE) return Result(VX_FileFormatMismatch);

  // The resampler reads channels from the configuration and steps by the block align: both must
  // agree with the samples actually in the file, or it would read past the media.
  if (fi.uFormatSize < sizeof(WaveFormatExtensible)) return invalid;
  const VxChannelConfig cfg = fmt.GetChannelConfig();
  if (!VxFileParser::IsPlayableChannelConfig(cfg, fmt.nChannels) || fmt.wBitsPerSample != 16 ||
      fmt.nBlockAlign != 2u * fmt.nChannels || fmt.nSamplesPerSec == 0 || (in_header.uDataOffset & 3) != 0)
    return invalid;

  const VxUInt32 uBlockAlign = fmt.nBlockAlign;
  out_info.format.SetAll(fmt.nSamplesPerSec, cfg, fmt.wBitsPerSample, uBlockAlign, VX_INT, VX_INTERLEAVED);
  out_info.eOrdering = VX::SrcMedia::ChannelOrdering_Wave;
  out_info.uSampleRate = fmt.nSamplesPerSec;
  out_info.uTotalSamples = in_header.uDataSize / uBlockAlign;

  // Loop offsets in 64 bits: block align × (loop end + 1) must not wrap back into the data. The
  // end of the data is its last whole frame, so that tail bytes are never stitched onto the loop
  // start.
  const VxUInt64 uDataEnd = (VxUInt64)in_header.uDataOffset + (VxUInt64)uBlockAlign * out_info.uTotalSamples;
  VxUInt64 uLoopStart, uLoopEnd;
  if (in_header.uLoopEnd != 0) {
    if (in_header.uLoopEnd >= out_info.uTotalSamples || in_header.uLoopStart >= in_header.uLoopEnd) return invalid;
    uLoopStart = (VxUInt64)in_header.uDataOffset + (VxUInt64)uBlockAlign * in_header.uLoopStart;
    uLoopEnd = (VxUInt64)in_header.uDataOffset + (VxUInt64)uBlockAlign * ((VxUInt64)in_header.uLoopEnd + 1);
  } else {
    uLoopStart = in_header.uDataOffset;
    uLoopEnd = uDataEnd;
  }
  if (uLoopEnd > uDataEnd || uDataEnd > 0xFFFFFFFFull) return invalid;
  out_info.heuristics.uLoopStart = (VxUInt32)uLoopStart;
  out_info.heuristics.uLoopEnd = (VxUInt32)uLoopEnd;
  out_info.heuristics.fThroughput = (VxReal32)(uBlockAlign * fmt.nSamplesPerSec) / 1000.0f;
  out_info.uMinBufferSize = uBlockAlign;
  out_info.uFlags = VX::SrcMedia::CodecFlag_PointsIntoMedia;
  m_usBlockAlign = (VxUInt16)uBlockAlign;
  m_channelConfig = cfg;
  return VX_Success;
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecPCM::GetBuffer(Stream::State& io_stream, VxUInt16 in_uMaxFrames,
                                                        BufferInfo& io_info) {
  VX_ASSERT(m_usBlockAlign != 0);
  if (io_stream.uSizeLeft == 0) {
    const VXRESULT e = Stream::FetchStreamBuffer(io_stream);
    // A file shorter than its header says is the media's fault, reported as such.
    if (e == VX_InvalidFile) return Result(VX_Fail, VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    if (e != VX_DataReady) return e;
    // A buffer trimmed to nothing: the loop boundary in the file was wrong.
    if (io_stream.uSizeLeft == 0) return VX_Fail;
  }
  VxUInt8* pData;
  VxUInt32 uFrames;
  if (m_uNumBytesBuffered == 0) {
    if (m_pStitchBuffer) FreeStitchBuffer();
    uFrames = io_stream.uSizeLeft / m_usBlockAlign;
    if (uFrames > in_uMaxFrames) uFrames = in_uMaxFrames;
    pData = io_stream.pNextAddress;
    // The resampling kernels read the samples as 16-bit words: samples at an odd address (media
    // placed at an odd offset of a bank) cannot be read as such, and the media is refused.
    if ((reinterpret_cast<std::uintptr_t>(pData) & 1u) != 0)
      return Result(VX_Fail, VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    m_uSizeToRelease = uFrames * m_usBlockAlign;
    const VxUInt32 uRest = io_stream.uSizeLeft - m_uSizeToRelease;
    if (uRest > 0 && uRest < m_usBlockAlign) {
      // The stream buffer ends inside a frame. At the end of the data those bytes are no frame at
      // all and go with the buffer; elsewhere the frame continues in the next stream buffer.
      if (!Stream::HasNoMoreStreamData(io_stream) && !Stream::NextFetchWillLoop(io_stream)) {
        m_pStitchBuffer = (VxUInt8*)VxAlloc(VxMemID_Processing, m_usBlockAlign);
        if (!m_pStitchBuffer) return VX_Fail;
        std::memcpy(m_pStitchBuffer, io_stream.pNextAddress + m_uSizeToRelease, uRest);
        m_uNumBytesBuffered = uRest;
      }
      m_uSizeToRelease += uRest;
    }
    if (uFrames == 0 && m_uNumBytesBuffered) {
      // The stream buffer held less than a frame (its start was consumed by the header): nothing
      // is handed out, so its bytes go now and the frame is completed from the next buffer.
      ReleaseBuffer(io_stream);
      return GetBuffer(io_stream, in_uMaxFrames, io_info);
    }
  } else {
    const VxUInt32 uMissing = m_usBlockAlign - m_uNumBytesBuffered;
    if (io_stream.uSizeLeft < uMissing) return VX_Fail;  // streaming granularity below one frame
    std::memcpy(m_pStitchBuffer + m_uNumBytesBuffered, io_stream.pNextAddress, uMissing);
    pData = m_pStitchBuffer;
    uFrames = 1;
    m_uSizeToRelease = uMissing;
    m_uNumBytesBuffered = 0;
  }
  io_info.Buffer.AttachInterleavedData(pData, (VxUInt16)uFrames, (VxUInt16)uFrames, m_channelConfig);
  io_info.uSrcFrames = uFrames;
  return uFrames ? VX_DataReady : VX_NoDataReady;
}

void CVxSrcMediaCodecPCM::ReleaseBuffer(Stream::State& io_stream) {
  VX_ASSERT(m_uSizeToRelease <= io_stream.uSizeLeft);
  Stream::ConsumeData(io_stream, m_uSizeToRelease);
  m_uSizeToRelease = 0;
  if (io_stream.uSizeLeft == 0 && io_stream.pNextAddress) {
    Stream::ReleaseStreamBuffer(io_stream);
    Stream::ForgetCurrentBuffer(io_stream);
  }
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecPCM::FindClosestFileOffset(VxUInt32 in_uTargetSample, SeekInfo& out_info) {
  out_info.uPCMOffset = in_uTargetSample;
  out_info.uFramesToSkip = 0;
  out_info.uFileOffset = in_uTargetSample * m_usBlockAlign;
  return VX_Success;
}

IVxSrcMediaCodec::Result CVxSrcMediaCodecPCM::Seek(Stream::State&, const SeekInfo&, VxUInt32, VxUInt16) {
  m_uSizeToRelease = 0;
  FreeStitchBuffer();
  return VX_Success;
}
