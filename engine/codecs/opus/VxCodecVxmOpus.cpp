#include "codecs/opus/VxCodecVxmOpus.h"

#include <cstring>

#include "base/VxAssert.h"
#include "dsp/VxSimd.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "voice/VxSrcMediaStream.h"

namespace Stream = VX::SrcMedia::Stream;
namespace Position = VX::SrcMedia::Position;

namespace VX {
namespace Opus {

bool ValidateFormat(const WaveFormatOpusVXM& in_fmt) {
  VxChannelConfig cfg;
  cfg.Deserialize(in_fmt.dwChannelConfig);
  if (in_fmt.uVersion != 1 || !VxFileParser::IsPlayableChannelConfig(cfg, in_fmt.nChannels)) return false;
  if (ChannelConfigToMapping(cfg).uMappingFamily != in_fmt.uMappingFamily) return false;
  // Packets decode into a buffer of frames-per-packet frames, and positions divide by it.
  return in_fmt.dwSeekTableEntries != 0 && in_fmt.wSamplesPerPacket != 0 &&
         in_fmt.wSamplesPerPacket <= kMaxPacketFrames;
}

}  // namespace Opus
}  // namespace VX

IVxSrcMediaCodec* CreateCodecVxmOpus(const VX::SrcMedia::Header& /*in_header*/) {
  return VxNew(VxMemID_Processing, CVxCodecVxmOpus());
}

CVxCodecVxmOpus::CVxCodecVxmOpus()
    : m_uFramesPerPacket(0),
      m_decoder(),
      m_pOutput(nullptr),
      m_uPreSkip(0),
      m_channelConfig(),
      m_streamInfo{0, 0, 0},
      m_uLoopStartPacket(0),
      m_uLoopStartDiscard(0),
      m_Position(),
      m_stitch{nullptr, 0, 0},
      m_uFramesToDiscard(0),
      m_uNextPacketIndex(0) {}

CVxCodecVxmOpus::~CVxCodecVxmOpus() { Term(); }

void CVxCodecVxmOpus::PacketForFrame(VxUInt32 in_uFrame, VxUInt32 in_uPreSkip, VxUInt32 in_uFramesPerPacket,
                                     VxUInt32& out_uPacket, VxUInt32& out_uDiscard) {
  const VxUInt64 f = (VxUInt64)in_uFrame + in_uPreSkip;
  VxUInt64 uPacket = f / in_uFramesPerPacket;
  VxUInt64 uDiscard = f % in_uFramesPerPacket;
  while (uDiscard < VX::Opus::kPreRollFrames && uPacket > 0) {
    --uPacket;
    uDiscard += in_uFramesPerPacket;
  }
  out_uPacket = (VxUInt32)uPacket;
  out_uDiscard = (VxUInt32)uDiscard;
}

IVxSrcMediaCodec::Result CVxCodecVxmOpus::Init(const VX::SrcMedia::Header& in_header, VX::SrcMedia::CodecInfo& out_info,
                                               const InitialCodecState& in_state) {
  const Result invalid(VX_InvalidFile, VX::Monitor::ErrorCode_InvalidAudioFileHeader);
  const VxFileParser::FormatInfo& fi = in_header.FormatInfo;
  if (!fi.pFormat || fi.uFormatSize < sizeof(WaveFormatOpusVXM)) return Result(VX_FileFormatMismatch);
  // The record may sit at any alignment in the header buffer.
  WaveFormatOpusVXM fmt;
  std::memcpy(&fmt, fi.pFormat, sizeof(fmt));
  if (fmt.wFormatTag != VX_WAVE_FORMAT_OPUS_VXM) return Result(VX_FileFormatMismatch);
  if (!VX::Opus::ValidateFormat(fmt)) return invalid;
  VxChannelConfig cfg;
  cfg.Deserialize(fmt.dwChannelConfig);
  // The size table must hold every packet it counts, or reading it would run past the chunk.
  if (!in_header.seekInfo.pSeekTable || in_header.seekInfo.uSeekChunkSize / 2u < fmt.dwSeekTableEntries) return invalid;
  const VxUInt32 uTotal = fmt.dwTotalPCMFrames;
  // A loop end past the media would make the loop region's packet lie outside the table.
  if (uTotal == 0 || (in_header.uLoopEnd != 0 && in_header.uLoopEnd >= uTotal)) return invalid;

  m_uFramesPerPacket = fmt.wSamplesPerPacket;
  m_uPreSkip = fmt.wCodecDelay;
  m_channelConfig = cfg;
  m_streamInfo = VX::Opus::ChannelConfigToMapping(cfg);
  m_uFramesToDiscard = m_uPreSkip;
  m_uNextPacketIndex = 0;

  // Opus packets always decode at 48 kHz: the record's rate is not the playback rate (a record
  // naming another rate would otherwise play at the wrong speed), so everything runs at 48 kHz.
  const VxUInt32 uChannels = cfg.uNumChannels;
  out_info.format.SetAll(VX::Opus::kDecodeRate, cfg, 32, 4 * uChannels, VX_FLOAT, VX_NONINTERLEAVED);
  if (m_streamInfo.uMappingFamily == 1)
    out_info.eOrdering = VX::SrcMedia::ChannelOrdering_Vorbis;
  else if (cfg.eConfigType == VX_ChannelConfigType_Standard)
    out_info.eOrdering = VX::SrcMedia::ChannelOrdering_Wave;
  else
    out_info.eOrdering = VX::SrcMedia::ChannelOrdering_Auto;
  out_info.uSampleRate = VX::Opus::kDecodeRate;
  out_info.uTotalSamples = uTotal;
  out_info.uMinBufferSize = 1;
  out_info.heuristics.fThroughput = (VxReal32)fmt.nAvgBytesPerSec * 0.001f;
  out_info.uFlags = 0;

  if (m_seekTable.Init(fmt.dwSeekTableEntries, in_header.seekInfo.pSeekTable, m_uFramesPerPacket) != VX_Success)
    return Result(VX_InsufficientMemory);

  const VxUInt32 uLoopEnd = in_header.uLoopEnd != 0 ? in_header.uLoopEnd : uTotal - 1;
  Position::Init(m_Position, VX::Opus::kDecodeRate, uTotal, in_header.uLoopStart, uLoopEnd, in_state.uLoopCnt);
  PacketForFrame(in_header.uLoopStart, m_uPreSkip, m_uFramesPerPacket, m_uLoopStartPacket, m_uLoopStartDiscard);

  // The loop region in file bytes: from the loop-start packet to the end of the packet holding
  // the loop end.
  const VxUInt64 uEndPacket = ((VxUInt64)uLoopEnd + m_uPreSkip) / m_uFramesPerPacket + 1;
  if (m_uLoopStartPacket >= m_seekTable.Length() || uEndPacket > m_seekTable.Length()) {
    Term();
    return invalid;
  }
  out_info.heuristics.uLoopStart = in_header.uDataOffset + m_seekTable.GetPacketDataOffsetFromIndex(m_uLoopStartPacket);
  out_info.heuristics.uLoopEnd = in_header.uDataOffset + m_seekTable.GetPacketDataOffsetFromIndex((VxUInt32)uEndPacket);

  const VXRESULT e = AllocateResources();
  if (e != VX_Success) {
    Term();
    return Result(e);
  }
  return VX_Success;
}

VXRESULT CVxCodecVxmOpus::AllocateResources() {
  const VxUInt32 uChannels = m_channelConfig.uNumChannels;
  // Planes first, then the interleaved block the library decodes into.
  m_pOutput = (VxReal32*)VxAllocAligned(VxMemID_Processing, sizeof(VxReal32) * 2u * uChannels * m_uFramesPerPacket, 16);
  if (!m_pOutput) return VX_InsufficientMemory;
  VxUInt8 mapping[255];
  VX::Opus::WriteChannelMapping(mapping, m_streamInfo.uMappingFamily, uChannels);
  const VXRESULT e =
      m_decoder.Init(uChannels, m_streamInfo.uNumStreams, m_streamInfo.uNumCoupledStreams, mapping);
  if (e != VX_Success) {
    FreeResources();
    return e;
  }
  return VX_Success;
}

void CVxCodecVxmOpus::FreeResources() {
  FreeStitch();
  m_decoder.Term();
  if (m_pOutput) VxFree(VxMemID_Processing, m_pOutput);
  m_pOutput = nullptr;
}

void CVxCodecVxmOpus::FreeStitch() {
  if (m_stitch.pOwned) VxFree(VxMemID_Processing, m_stitch.pOwned);
  m_stitch.pOwned = nullptr;
  m_stitch.uCapacity = 0;
  m_stitch.uGathered = 0;
}

void CVxCodecVxmOpus::Term() {
  FreeResources();
  m_seekTable.Term();
}

void CVxCodecVxmOpus::VirtualOn() { FreeResources(); }

IVxSrcMediaCodec::Result CVxCodecVxmOpus::VirtualOff() {
  if (m_decoder.IsReady()) return VX_Success;
  const VXRESULT e = AllocateResources();
  if (e != VX_Success) FreeResources();
  return Result(e);
}

VXRESULT CVxCodecVxmOpus::ResetDecoder() {
  return m_decoder.Reset();
}

IVxSrcMediaCodec::Result CVxCodecVxmOpus::FindClosestFileOffset(VxUInt32 in_uTargetSample, SeekInfo& out_info) {
  VxUInt32 uPacket = 0, uDiscard = 0;
  PacketForFrame(in_uTargetSample, m_uPreSkip, m_uFramesPerPacket, uPacket, uDiscard);
  if (uPacket >= m_seekTable.Length()) return Result(VX_Fail, VX::Monitor::ErrorCode_SeekAfterEof);
  out_info.uPCMOffset = in_uTargetSample;
  out_info.uFramesToSkip = uDiscard;
  out_info.uFileOffset = m_seekTable.GetPacketDataOffsetFromIndex(uPacket);
  m_uNextPacketIndex = uPacket;
  return VX_Success;
}

IVxSrcMediaCodec::Result CVxCodecVxmOpus::Seek(Stream::State&, const SeekInfo& in_info, VxUInt32, VxUInt16 in_uLoopCnt) {
  FreeStitch();
  m_Position.uCurSample = in_info.uPCMOffset;
  m_Position.uLoopCnt = in_uLoopCnt;
  m_uFramesToDiscard = in_info.uFramesToSkip;
  return Result(ResetDecoder());
}

void CVxCodecVxmOpus::StopLooping(const Position::State& in_position) {
  VX_ASSERT(in_position.uCurSample == m_Position.uCurSample);
  m_Position.uLoopCnt = in_position.uLoopCnt;
}

IVxSrcMediaCodec::Result CVxCodecVxmOpus::GetNextPacket(Stream::State& io_stream, VxUInt16 in_uSize,
                                                        const VxUInt8*& out_pPacket) {
  while (true) {
    if (io_stream.uSizeLeft == 0) {
      const Result r = RefillPacketStream(io_stream);
      if (r.eResult != VX_DataReady) return r;
    }
    if (m_stitch.uGathered == 0 && io_stream.uSizeLeft >= in_uSize) {
      // The whole packet lies in the current buffer: decoded where it is.
      out_pPacket = io_stream.pNextAddress;
      Stream::ConsumeData(io_stream, in_uSize);
      return VX_DataReady;
    }
    if (m_stitch.uCapacity < in_uSize) {
      VxUInt8* p = (VxUInt8*)VxRealloc(VxMemID_Processing, m_stitch.pOwned, in_uSize);
      if (!p) return VX_InsufficientMemory;
      m_stitch.pOwned = p;
      m_stitch.uCapacity = in_uSize;
    }
    VxUInt32 uTake = in_uSize - m_stitch.uGathered;
    if (uTake > io_stream.uSizeLeft) uTake = io_stream.uSizeLeft;
    std::memcpy(m_stitch.pOwned + m_stitch.uGathered, io_stream.pNextAddress, uTake);
    Stream::ConsumeData(io_stream, uTake);
    m_stitch.uGathered += uTake;
    if (m_stitch.uGathered == in_uSize) {
      out_pPacket = m_stitch.pOwned;
      return VX_DataReady;
    }
  }
}

IVxSrcMediaCodec::Result CVxCodecVxmOpus::ProcessPacket(Stream::State& io_stream, BufferInfo& io_info) {
  if (!m_decoder.IsReady() || !m_pOutput) return VX_Fail;
  // A table walked to its end: the media's frames are all decoded.
  if (m_uNextPacketIndex >= m_seekTable.Length()) return VX_NoMoreData;
  const VxUInt16 uSize = m_seekTable.GetPacketSize(m_uNextPacketIndex);
  // An empty entry would make the library conceal a lost packet: the table is broken.
  if (uSize == 0) return Result(VX_Fail, VX::Monitor::ErrorCode_OpusDecodeError);
  const VxUInt8* pPacket = nullptr;
  const Result r = GetNextPacket(io_stream, uSize, pPacket);
  if (r.eResult != VX_DataReady) return r;
  ++m_uNextPacketIndex;

  const VxUInt32 uChannels = m_channelConfig.uNumChannels;
  // One channel is its own plane: decoded where it is handed out.
  VxReal32* pInterleaved = uChannels == 1 ? m_pOutput : m_pOutput + (size_t)uChannels * m_uFramesPerPacket;
  const int iDecoded = m_decoder.DecodeFloat(pPacket, uSize, pInterleaved, m_uFramesPerPacket);
  m_stitch.uGathered = 0;
  if (m_stitch.pOwned) FreeStitch();
  if (iDecoded <= 0) return Result(VX_Fail, VX::Monitor::ErrorCode_OpusDecodeError);
  const VxUInt32 uDecoded = (VxUInt32)iDecoded;

  const VxUInt32 uTrimmed = uDecoded < m_uFramesToDiscard ? uDecoded : m_uFramesToDiscard;
  m_uFramesToDiscard -= uTrimmed;
  VxUInt32 uAvailable = uDecoded - uTrimmed;
  if (uAvailable == 0) return VX_DataNeeded;
  // Planes of stride uDecoded, the dropped frames left out (the library's distribution build
  // has no planar output of its own).
  VxReal32* pOut = m_pOutput;
  if (uChannels == 1) {
    pOut = m_pOutput + uTrimmed;
  } else if (uChannels == 2) {
    const VxReal32* pIn = pInterleaved + (size_t)uTrimmed * 2;
    VxReal32* pL = m_pOutput;
    VxReal32* pR = m_pOutput + uDecoded;
    // Four frames a step: even lanes are the left channel, odd lanes the right.
    VxUInt32 i = 0;
    for (; i + 4 <= uAvailable; i += 4) {
      const VXSIMD::V4F32 a = VXSIMD::Load(pIn + 2 * i);
      const VXSIMD::V4F32 b = VXSIMD::Load(pIn + 2 * i + 4);
      VXSIMD::Store(pL + i, VXSIMD::UnzipEven(a, b));
      VXSIMD::Store(pR + i, VXSIMD::UnzipOdd(a, b));
    }
    for (; i < uAvailable; ++i) {
      pL[i] = pIn[2 * i];
      pR[i] = pIn[2 * i + 1];
    }
  } else {
    for (VxUInt32 c = 0; c < uChannels; ++c) {
      VxReal32* pPlane = m_pOutput + (size_t)c * uDecoded;
      const VxReal32* pIn = pInterleaved + (size_t)uTrimmed * uChannels + c;
      for (VxUInt32 i = 0; i < uAvailable; ++i) pPlane[i] = pIn[(size_t)i * uChannels];
    }
  }

  const VxUInt64 uLimit = Position::GetLimit(m_Position);
  if (uLimit <= m_Position.uCurSample) return VX_NoMoreData;
  if ((VxUInt64)m_Position.uCurSample + uAvailable > uLimit) uAvailable = (VxUInt32)(uLimit - m_Position.uCurSample);

  // A mono buffer starts after its dropped frames and holds only what follows them.
  const VxUInt32 uMax = uChannels == 1 ? uDecoded - uTrimmed : uDecoded;
  io_info.Buffer.AttachContiguousDeinterleavedData(pOut, (VxUInt16)uMax, (VxUInt16)uAvailable, m_channelConfig);
  io_info.uSrcFrames = uAvailable;
  bool bLooped = false;
  const VXRESULT eForward = Position::Forward(m_Position, uAvailable, bLooped);
  if (bLooped) {
    m_uNextPacketIndex = m_uLoopStartPacket;
    m_uFramesToDiscard = m_uLoopStartDiscard;
    const VXRESULT e = ResetDecoder();
    if (e != VX_Success) return e;
  }
  return eForward == VX_NoMoreData ? VX_NoMoreData : VX_DataReady;
}

IVxSrcMediaCodec::Result CVxCodecVxmOpus::GetBuffer(Stream::State& io_stream, VxUInt16, BufferInfo& io_info) {
  Result r;
  do {
    r = ProcessPacket(io_stream, io_info);
  } while (r.eResult == VX_DataNeeded);
  return r;
}

VXRESULT CVxFileCodecVxmOpus::DecodeFile(VxUInt8* in_pDst, VxUInt32 in_uDstCapacity, VxUInt8* in_pSrc,
                                         VxUInt32 in_uSrcSize, VxUInt32& out_uSize) {
  out_uSize = 0;
  if (!in_pDst || !in_pSrc) return VX_InvalidParameter;
  VX::SrcMedia::Header header;
  VXRESULT e = VxFileParser::Parse(in_pSrc, in_uSrcSize, header.FormatInfo, nullptr, header.uLoopStart, header.uLoopEnd,
                                   header.uDataSize, header.uDataOffset, nullptr, &header.seekInfo, false);
  if (e != VX_Success) return e;
  if ((VxUInt64)header.uDataOffset + header.uDataSize > in_uSrcSize) return VX_InvalidFile;
  // The whole media is read once: no loop region.
  header.uLoopStart = header.uLoopEnd = 0;

  CVxCodecVxmOpus* pCodec = VxNew(VxMemID_Processing, CVxCodecVxmOpus());
  if (!pCodec) return VX_InsufficientMemory;
  IVxSrcMediaCodec::InitialCodecState st;
  st.pitch.fPitch = 1.0f;
  st.pitch.ePitchShiftType = 0;
  st.uLoopCnt = 1;
  VX::SrcMedia::CodecInfo info;
  e = pCodec->Init(header, info, st).eResult;

  // One buffer over the data, the stream already at its end.
  Stream::State stream;
  std::memset(&stream, 0, sizeof(stream));
  stream.pNextAddress = in_pSrc + header.uDataOffset;
  stream.uSizeLeft = header.uDataSize;
  stream.uCurFileOffset = header.uDataOffset;
  stream.uFileSize = header.uDataOffset + header.uDataSize;
  stream.uLoopCnt = 1;
  stream.bHasNoMoreData = 1;
  stream.bIsMemoryStream = 1;

  const VxChannelConfig cfg = info.format.channelConfig;
  const VxUInt32 uChannels = cfg.uNumChannels;
  const bool bVorbis = info.eOrdering == VX::SrcMedia::ChannelOrdering_Vorbis;
  VxUInt32 aSlots[255];
  for (VxUInt32 c = 0; c < uChannels && c < 255; ++c) aSlots[c] = VX::Opus::DecodedChannelToInterleavedSlot(cfg, bVorbis, c);
  VxInt16* pOut = (VxInt16*)in_pDst;
  const VxUInt32 uFramesFit = uChannels ? in_uDstCapacity / (2u * uChannels) : 0;
  VxUInt32 uWritten = 0;  // frames
  while (e == VX_Success && uWritten < uFramesFit) {
    IVxSrcMediaCodec::BufferInfo bi;
    const IVxSrcMediaCodec::Result r = pCodec->GetBuffer(stream, 0, bi);
    if (r.eResult != VX_DataReady && r.eResult != VX_NoMoreData) {
      e = r.eResult == VX_InsufficientMemory ? VX_InsufficientMemory : VX_Fail;
      break;
    }
    VxUInt32 n = bi.Buffer.uValidFrames;
    // Never past the output, whatever the media claims.
    if (n > uFramesFit - uWritten) n = uFramesFit - uWritten;
    for (VxUInt32 c = 0; c < uChannels; ++c) {
      const VxReal32* pPlane = bi.Buffer.GetChannel(c);
      VxInt16* pDst = pOut + (size_t)uWritten * uChannels + aSlots[c];
      for (VxUInt32 i = 0; i < n; ++i) pDst[(size_t)i * uChannels] = VX::Opus::FloatToPcm16(pPlane[i]);
    }
    uWritten += n;
    if (r.eResult == VX_NoMoreData) break;
  }
  pCodec->Term();
  VxDelete(VxMemID_Processing, pCodec);
  if (e != VX_Success) return e;
  // What the media did not fill is silence, not stale memory.
  const size_t uBytes = (size_t)uWritten * uChannels * 2u;
  std::memset(in_pDst + uBytes, 0, in_uDstCapacity - uBytes);
  out_uSize = in_uDstCapacity;
  return VX_Success;
}
