#include "voice/VxSrcMedia.h"

#include <cstring>

#include "gameobjects/VxRegistryMgr.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "playback/VxPBI.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/VxVPLSrcCbxNode.h"

namespace Stream = VX::SrcMedia::Stream;
namespace Position = VX::SrcMedia::Position;
using VX::SrcMedia::CodecInfo;

namespace {
constexpr VxUInt32 kNotifPlayPosition = 0x100000;
constexpr VxUInt32 kNotifStreamBuffering = 0x400000;
}  // namespace

CVxSrcMedia::CVxSrcMedia(CVxPBI* in_pCtx, VxSrcMediaCodecFactory in_pCodecFactory)
    : IVxSoftwareCodec(in_pCtx),
      m_Position(),
      m_uCodecFlags(0),
      m_eOrdering(0),
      m_bAnalysisInPlace(false),
      m_bCodecVirtual(false),
      m_bVoiceVirtual(false),
      m_bFailed(false),
      m_bPrepareAfterSeek(false),
      m_pCodec(nullptr),
      m_EnvelopeState(),
      m_TimeSkip(),
      m_pCodecFactory(in_pCodecFactory),
      m_uHeaderBufferSize(0),
      m_pHeaderBuffer(nullptr),
      m_uDataOffset(0),
      m_codecHeuristics(),
      m_uMinBufferSize(0) {
  VX_ASSERT(in_pCodecFactory != nullptr);
  std::memset(&m_Stream, 0, sizeof(m_Stream));
}

CVxSrcMedia::~CVxSrcMedia() { StopStream(); }

VxUInt32 CVxSrcMedia::RegisteredNotif() const { return m_pCtx ? m_pCtx->GetRegisteredNotif() : 0; }

void CVxSrcMedia::MonitorCodecError(const IVxSrcMediaCodec::Result& in_result) const {
  if (in_result.eErrorCode && m_pCtx) VxPostSourceError(m_pCtx, in_result.eErrorCode);
}

void CVxSrcMedia::MonitorCodecInit(const IVxSrcMediaCodec::Result& in_result) const {
  const VXRESULT e = in_result.eResult;
  if (in_result.eErrorCode || e == VX_Success || e == VX_InsufficientMemory) {
    MonitorCodecError(in_result);
    return;
  }
  if (m_pCtx) VxPostSourceError(m_pCtx, VxFileParser::ParseResultToMonitorMessage(e));
}

Stream::InitParams CVxSrcMedia::StreamParamsFromContext() const {
  VX_ASSERT(m_pCtx->GetSrcTypeInfo()->GetType() == SrcTypeMemory || m_pCtx->GetSrcTypeInfo()->GetType() == SrcTypeFile);
  return Stream::ParamsFromContext(*m_pCtx);
}

VXRESULT CVxSrcMedia::CreateStream() {
  if (!m_pCtx) return VX_Fail;
  const Stream::InitParams p = StreamParamsFromContext();
  return Stream::Init(m_Stream, p);
}

void CVxSrcMedia::ReleaseCurrentStreamBuffer() {
  if (m_Stream.bStreamBufferHeld || m_Stream.bCurIsPrefetch) Stream::ReleaseStreamBuffer(m_Stream);
  Stream::ForgetCurrentBuffer(m_Stream);
}

void CVxSrcMedia::FreeHeaderBuffer() {
  if (m_pHeaderBuffer) {
    VxFree(VxMemID_Processing, m_pHeaderBuffer);
    // The header's pointers led into it.
    m_Header.FormatInfo.pFormat = nullptr;
    m_Header.seekInfo.pSeekTable = nullptr;
    m_Header.seekInfo.uSeekChunkSize = 0;
    m_Header.analysisDataChunk.pData = nullptr;
  }
  m_pHeaderBuffer = nullptr;
  m_uHeaderBufferSize = 0;
}

void CVxSrcMedia::FreeAnalysisCopy() {
  if (m_pAnalysisData && !m_bAnalysisInPlace) VxFree(VxMemID_Processing, m_pAnalysisData);
  m_pAnalysisData = nullptr;
}

VXRESULT CVxSrcMedia::ParseHeader(VxUInt8* in_pBuffer, VxUInt32 in_uSize, bool in_bInPlace) {
  m_Header.analysisDataChunk.uDataSize = 0;
  m_Header.analysisDataChunk.pData = nullptr;
  m_Header.seekInfo.uSeekChunkSize = 0;
  m_Header.seekInfo.pSeekTable = nullptr;
  const VXRESULT e = VxFileParser::Parse(in_pBuffer, in_uSize, m_Header.FormatInfo, &m_markers, m_Header.uLoopStart,
                                         m_Header.uLoopEnd, m_Header.uDataSize, m_Header.uDataOffset,
                                         &m_Header.analysisDataChunk, &m_Header.seekInfo, false);
  if (e != VX_Success) {
    // Too large is not an error here: more of the file is read and the parse retried.
    if (e != VX_AudioFileHeaderTooLarge) VxPostSourceError(m_pCtx, VxFileParser::ParseResultToMonitorMessage(e));
    return e;
  }
  m_bAnalysisInPlace = in_bInPlace;
  if (m_Header.uLoopEnd != 0 && m_Header.uLoopStart >= m_Header.uLoopEnd) {
    VxPostSourceError(m_pCtx, VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_InvalidFile;
  }
  VX::SrcMedia::EnvelopeAnalyzer::Init(m_EnvelopeState);
  FreeAnalysisCopy();
  if (m_Header.analysisDataChunk.uDataSize) {
    if (m_bAnalysisInPlace) {
      m_pAnalysisData = m_Header.analysisDataChunk.pData;
    } else {
      void* p = VxAlloc(VxMemID_Processing, m_Header.analysisDataChunk.uDataSize);
      if (!p) return VX_InsufficientMemory;
      std::memcpy(p, m_Header.analysisDataChunk.pData, m_Header.analysisDataChunk.uDataSize);
      m_pAnalysisData = static_cast<VxFileParser::AnalysisData*>(p);
    }
  }
  return VX_Success;
}

VXRESULT CVxSrcMedia::InitCodec() {
  m_pCodec = m_pCodecFactory(m_Header);
  if (!m_pCodec) return VX_InsufficientMemory;
  IVxSrcMediaCodec::InitialCodecState st;
  st.pitch.fPitch = m_pCtx->GetEffectiveParams().Pitch();
  st.pitch.ePitchShiftType = m_pCtx->GetPitchShiftType();
  st.uLoopCnt = m_pCtx->GetLooping();
  CodecInfo info;
  if (m_Stream.pStream) m_Stream.pStream->GetHeuristics(info.heuristics);
  const IVxSrcMediaCodec::Result r = m_pCodec->Init(m_Header, info, st);
  MonitorCodecInit(r);
  if (r.eResult != VX_Success) return r.eResult;

  // The reader trusts these: a zero rate or total divides, a zero throughput stalls the stream,
  // and loop offsets outside the data would read past the media.
  const VxUInt64 uDataEnd = (VxUInt64)m_Header.uDataOffset + m_Header.uDataSize;
  // Media in memory is whole: a "data" chunk running past it is a truncated media, whose memory
  // stream would hand its bytes out again from the start.
  const bool bTruncated = m_Stream.bIsMemoryStream && uDataEnd > m_pCtx->GetMediaRef().uSize;
  if (bTruncated || info.uTotalSamples == 0 || info.uSampleRate == 0 || !(info.heuristics.fThroughput > 0.0f) ||
      info.heuristics.uLoopStart > uDataEnd || info.heuristics.uLoopEnd > uDataEnd ||
      info.heuristics.uLoopStart >= info.heuristics.uLoopEnd || uDataEnd > 0xFFFFFFFFull) {
    VxPostSourceError(m_pCtx, VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_InvalidFile;
  }
  m_pCtx->SetMediaFormat(info.format);
  if (m_Header.uLoopEnd == 0) m_Header.uLoopEnd = info.uTotalSamples - 1;
  m_codecHeuristics = info.heuristics;
  m_uMinBufferSize = info.uMinBufferSize;
  if (m_Stream.pStream) {
    m_Stream.pStream->SetHeuristics(info.heuristics);
    m_Stream.bPrioritySynced = 0;  // the codec's heuristics replaced the voice's priority
    if (info.uMinBufferSize) m_Stream.pStream->SetMinimalBufferSize(info.uMinBufferSize);
  }
  const VxUInt16 uLoops = m_pCtx->GetLooping();
  Stream::UpdateFileSize(m_Stream, (VxUInt32)uDataEnd);
  Stream::UpdateLooping(m_Stream, info.heuristics.uLoopStart, info.heuristics.uLoopEnd, uLoops);
  Position::Init(m_Position, m_Header, info, uLoops);
  m_uDataOffset = m_Header.uDataOffset;
  m_uCodecFlags = info.uFlags;
  m_eOrdering = info.eOrdering & 7;
  return VX_Success;
}

VXRESULT CVxSrcMedia::StartStream(VxUInt8*, VxUInt32) {
  if (!m_pCtx) return VX_Fail;
  EnterPreBufferingState();
  m_pCtx->CalcEffectiveParams();
  if (!m_Stream.pStream && !m_pCodec) {
    const VXRESULT e = CreateStream();
    if (e != VX_Success) return e;
  }
  while (!m_pCodec) {
    VxUInt8* pData = nullptr;
    VxUInt32 uSize = 0;
    VXRESULT e = Stream::ReadStreamBuffer(m_Stream, pData, uSize);
    if (e == VX_NoDataReady) return VX_FormatNotReady;
    if (e != VX_DataReady && e != VX_NoMoreData) return VX_Fail;
    // The end of the media before a header that parses: no "data" chunk will ever come.
    const bool bLast = e == VX_NoMoreData;
    if (!pData || uSize == 0) {
      VxPostSourceError(m_pCtx, VX::Monitor::ErrorCode_InvalidAudioFileHeader);
      return VX_InvalidFile;
    }
    const VxUInt32 uEarlier = m_uHeaderBufferSize;  // header bytes of earlier buffers
    VxUInt8* pParse = pData;
    VxUInt32 uParseSize = uSize;
    if (m_pHeaderBuffer) {
      if ((VxUInt64)m_uHeaderBufferSize + uSize > 0xFFFFFFFFull) return VX_InsufficientMemory;
      VxUInt8* p = (VxUInt8*)VxRealloc(VxMemID_Processing, m_pHeaderBuffer, (size_t)m_uHeaderBufferSize + uSize);
      if (!p) return VX_InsufficientMemory;
      m_pHeaderBuffer = p;
      std::memcpy(m_pHeaderBuffer + m_uHeaderBufferSize, pData, uSize);
      m_uHeaderBufferSize += uSize;
      pParse = m_pHeaderBuffer;
      uParseSize = m_uHeaderBufferSize;
    }
    const bool bInPlace = !m_pHeaderBuffer && (m_Stream.bIsMemoryStream || m_Stream.bCurIsPrefetch);
    e = ParseHeader(pParse, uParseSize, bInPlace);
    if (e == VX_Success) {
      e = InitCodec();
      if (e != VX_Success) return e;
      FreeHeaderBuffer();
      if (Stream::CommitStreamBuffer(m_Stream, pData, uSize) != VX_Success) return VX_Fail;
      Stream::ConsumeData(m_Stream, m_uDataOffset - uEarlier);
      break;
    }
    if (e != VX_AudioFileHeaderTooLarge) return e;
    m_markers.Free();
    if (bLast) {
      VxPostSourceError(m_pCtx, VX::Monitor::ErrorCode_InvalidAudioFileHeader);
      return VX_InvalidFile;
    }
    if (!m_pHeaderBuffer) {
      m_pHeaderBuffer = (VxUInt8*)VxAlloc(VxMemID_Processing, uSize);
      if (!m_pHeaderBuffer) return VX_InsufficientMemory;
      std::memcpy(m_pHeaderBuffer, pData, uSize);
      m_uHeaderBufferSize = uSize;
    }
    if (Stream::DiscardStreamBuffer(m_Stream, uSize) != VX_Success) return VX_Fail;
  }

  const IVxSrcMediaCodec::Result w = m_pCodec->Warmup(m_Stream);
  MonitorCodecError(w);
  if (w.eResult != VX_Success) return w.eResult;
  UpdateBufferingInfo();
  if (m_pCtx->RequiresSourceSeek()) {
    VxUInt32 uPos = 0;
    VxUInt16 uLoops = 1;
    VXRESULT e = GetSourceOffset(uPos, uLoops);
    if (e == VX_Success) e = SeekTo(uPos, uLoops);
    if (e != VX_Success) return e;
  }
  return VX_Success;
}

void CVxSrcMedia::StopStream() {
  if (m_pCodec) {
    m_pCodec->Term();
    delete m_pCodec;  // through the virtual destructor: a recycled codec's block goes back
    m_pCodec = nullptr;
  }
  FreeAnalysisCopy();
  FreeHeaderBuffer();
  m_markers.Free();
  if (m_Stream.pStream) {
    ReleaseCurrentStreamBuffer();
    Stream::Term(m_Stream);
  }
}

void CVxSrcMedia::GetBuffer(VxVPLState& io_state) {
  if (m_bFailed || !m_pCodec || !m_pCtx) {
    io_state.ClearData();
    io_state.eState = io_state.result = VX_Fail;
    return;
  }
  // The instance's registrations, read once for the buffer (nothing in it changes them).
  const VxUInt32 uNotif = m_pCtx->GetRegisteredNotif();
  if (uNotif & kNotifStreamBuffering) UpdateBufferingInfo();
  Stream::SetPriority(m_Stream, (VxInt8)m_pCtx->GetPriority());
  const VxAudioFormat& fmt = m_pCtx->GetMediaFormat();
  IVxSrcMediaCodec::BufferInfo bi;
  bi.Buffer.channelConfig = fmt.channelConfig;
  const IVxSrcMediaCodec::Result r = m_pCodec->GetBuffer(m_Stream, io_state.MaxFrames(), bi);
  if (r.eErrorCode) MonitorCodecError(r);
  if (r.eResult == VX_Fail) {
    io_state.ClearData();
    io_state.eState = io_state.result = VX_Fail;
    return;
  }
  if (bi.Buffer.uValidFrames == 0) {
    io_state.ClearData();
    io_state.result = r.eResult;
    return;
  }
  VX_ASSERT(bi.Buffer.channelConfig == fmt.channelConfig);
  LeavePreBufferingState();
  io_state.AttachInterleavedData(bi.Buffer.pData, bi.Buffer.uMaxFrames, bi.Buffer.uValidFrames, bi.Buffer.channelConfig);
  io_state.posInfo.uStartPos = m_Position.uCurSample;
  io_state.posInfo.uFileEnd = m_Position.uTotalSamples;
  io_state.posInfo.uSampleRate = m_Position.uSampleRate;
  if (bi.uSrcFrames == 0) {
    io_state.eState = io_state.result = r.eResult;
    return;
  }
  if (m_uCodecFlags & VX::SrcMedia::CodecFlag_Resamples)
    io_state.posInfo.fLastRate = (VxReal32)bi.uSrcFrames / (VxReal32)bi.Buffer.uValidFrames;

  CVxVPLSrcCbxNode* pVoice = m_pCtx->GetCbx();
  VXRESULT eResult = VX_DataReady;
  VxUInt32 uLeft = bi.uSrcFrames;
  while (uLeft) {
    // A codec that reports more frames than remain before the end: the rest is dropped.
    if (Position::GetLimit(m_Position) <= m_Position.uCurSample) break;
    VxUInt32 n = uLeft;
    Position::ClampFrames(m_Position, n);
    if (n == 0) break;
    if (pVoice)
      m_markers.SaveMarkersForBuffer(pVoice->GetPendingMarkersQueue(), uNotif, m_pCtx->GetPlayingID(),
                                     io_state, m_Position.uCurSample, n);
    bool bLooped = false;
    eResult = Position::Forward(m_Position, n, bLooped);
    uLeft -= n;
    if (eResult == VX_NoMoreData) break;
  }
  io_state.eState = io_state.result = eResult;
}

void CVxSrcMedia::ReleaseBuffer() {
  if (m_pCodec) m_pCodec->ReleaseBuffer(m_Stream);
}

void CVxSrcMedia::PrepareNextBuffer(bool in_bNextSourceQueued) {
  m_bPrepareAfterSeek = false;
  if (m_bVoiceVirtual || m_bCodecVirtual || !m_pCodec || !m_pCtx) return;
  IVxSrcMediaCodec::PitchInfo pitch;
  pitch.fPitch = m_pCtx->GetEffectiveParams().Pitch();
  pitch.ePitchShiftType = m_pCtx->GetPitchShiftType();
  const IVxSrcMediaCodec::Result r = m_pCodec->PrepareNextBuffer(m_Stream, m_Position, pitch, in_bNextSourceQueued);
  MonitorCodecError(r);
  if (r.eResult == VX_Fail || r.eResult == VX_InsufficientMemory)
    m_bFailed = true;
  else if (r.eResult == VX_NoMoreData)
    SetPrepareNextSource();
}

VXRESULT CVxSrcMedia::GetSourceOffset(VxUInt32& out_uPosition, VxUInt16& out_uLoopCnt) {
  if (!m_pCtx) return VX_Fail;
  const VxUInt16 uLoops = m_pCtx->GetLooping();
  bool bSnap = false;
  VxUInt32 uAbsolute;
  if (m_pCtx->IsSeekRelativeToDuration()) {
    const VxReal32 fDuration = uLoops != 0 ? GetDuration() : Position::DurationNoLoop(m_Position);
    uAbsolute = m_pCtx->GetSeekPosition(m_Position.uSampleRate, fDuration, bSnap);
  } else {
    uAbsolute = m_pCtx->GetSeekPosition(m_Position.uSampleRate, bSnap);
  }
  VX::SrcMedia::AbsoluteToRelativeSourceOffset(uAbsolute, m_Position.uPCMLoopStart, m_Position.uPCMLoopEnd, uLoops,
                                               out_uPosition, out_uLoopCnt);
  if (bSnap) {
    const VxAudioMarker* pMarker = m_markers.GetClosestMarker(out_uPosition);
    if (pMarker)
      VX::SrcMedia::AbsoluteToRelativeSourceOffset(pMarker->dwPosition, m_Position.uPCMLoopStart, m_Position.uPCMLoopEnd,
                                                   out_uLoopCnt, out_uPosition, out_uLoopCnt);
    else
      VxPostSourceError(m_pCtx, VX::Monitor::ErrorCode_SeekNoMarker);
  }
  return VX_Success;
}

VXRESULT CVxSrcMedia::SeekTo(VxUInt32 in_uPosition, VxUInt16 in_uLoopCnt) {
  if (!m_pCodec) return VX_Fail;
  if (in_uPosition >= m_Position.uTotalSamples) {
    VxPostSourceError(m_pCtx, VX::Monitor::ErrorCode_SeekAfterEof);
    return VX_Fail;
  }
  IVxSrcMediaCodec::SeekInfo si = {0, 0, 0};
  const IVxSrcMediaCodec::Result f = m_pCodec->FindClosestFileOffset(in_uPosition, si);
  MonitorCodecError(f);
  if (f.eResult != VX_Success) return VX_Fail;
  if (m_Stream.pStream) {
    const VXRESULT e = Stream::Seek(m_Stream, m_uDataOffset + si.uFileOffset, in_uLoopCnt);
    if (e != VX_Success && e != VX_PartialSuccess) return e;
    if (e == VX_Success) ReleaseCurrentStreamBuffer();
    EnterPreBufferingState();
    if (m_pCtx) m_pCtx->SetSourceOffsetRemainder(in_uPosition - si.uPCMOffset);
  }
  m_Position.uCurSample = si.uPCMOffset;
  m_Position.uLoopCnt = in_uLoopCnt;
  if (!m_bCodecVirtual) {
    const VxUInt64 uLimit = in_uLoopCnt == 1 ? (VxUInt64)m_Position.uTotalSamples : (VxUInt64)m_Position.uPCMLoopEnd + 1;
    const VxUInt32 uToLimit = uLimit > si.uPCMOffset ? (VxUInt32)(uLimit - si.uPCMOffset) : 0;
    const IVxSrcMediaCodec::Result s = m_pCodec->Seek(m_Stream, si, uToLimit, in_uLoopCnt);
    MonitorCodecError(s);
    if (s.eResult != VX_Success) return VX_Fail;
    if ((m_uCodecFlags & VX::SrcMedia::CodecFlag_PrepareStep) && !(m_uCodecFlags & VX::SrcMedia::CodecFlag_ProcessOrder2))
      m_bPrepareAfterSeek = true;
  }
  if (m_bVoiceVirtual && m_pCtx)
    VX::SrcMedia::VirtualVoice::StartTimeSkip(m_TimeSkip, m_Position, m_pCtx->GetMediaFormat().uSampleRate);
  return VX_Success;
}

VXRESULT CVxSrcMedia::ChangeSourcePosition() {
  VX_ASSERT(m_pCtx && m_pCtx->RequiresSourceSeek());
  VxUInt32 uPos = 0;
  VxUInt16 uLoops = 1;
  const VXRESULT e = GetSourceOffset(uPos, uLoops);
  if (e != VX_Success) return e;
  return SeekTo(uPos, uLoops);
}

VXRESULT CVxSrcMedia::Seek() {
  const VXRESULT e = CVxVPLSrcNode::Seek();
  UpdatePositionInfo(m_Position.uCurSample, 0.0f);
  return e;
}

VXRESULT CVxSrcMedia::StopLooping() {
  const VXRESULT e = Stream::StopLooping(m_Stream);
  // A file stream that already read the next pass plays it: one more wrap of the position.
  m_Position.uLoopCnt = Stream::NextFetchWillLoop(m_Stream) ? 2 : 1;
  if (m_pCodec) m_pCodec->StopLooping(m_Position);
  return e;
}

VxReal32 CVxSrcMedia::GetDuration() const { return Position::Duration(m_Position, m_pCtx ? m_pCtx->GetLooping() : 1); }

VxReal32 CVxSrcMedia::GetPitch() const {
  if ((m_uCodecFlags & VX::SrcMedia::CodecFlag_Resamples) && !m_bVoiceVirtual) return 0.0f;
  return m_pCtx ? m_pCtx->GetEffectiveParams().Pitch() : 0.0f;
}

VxChannelMappingFunc CVxSrcMedia::GetChannelMappingFunc() {
  switch (m_eOrdering) {
    case VX::SrcMedia::ChannelOrdering_Pipeline: return &VxPipelineChannelMappingFunc;
    case VX::SrcMedia::ChannelOrdering_Wave: return &VxWaveChannelMappingFunc;
    case VX::SrcMedia::ChannelOrdering_Vorbis: return &VxVorbisChannelMappingFunc;
    default: return nullptr;
  }
}

bool CVxSrcMedia::SupportResampling() const {
  VX_ASSERT(m_pCodec != nullptr);
  const VxUInt16 uBoth = VX::SrcMedia::CodecFlag_Resamples | VX::SrcMedia::CodecFlag_SwitchResampling;
  return (m_uCodecFlags & uBoth) == uBoth;
}

VXRESULT CVxSrcMedia::PrepareSourceSwitch(CVxVPLSrcNode* in_pNext) {
  if (!in_pNext) return VX_InvalidParameter;
  CVxSrcMedia* pNext = dynamic_cast<CVxSrcMedia*>(in_pNext);
  if (!pNext || !pNext->m_pCodec || !m_pCodec || m_bCodecVirtual) return VX_NotCompatible;
  const bool bMine = SupportResampling();
  if (bMine != pNext->SupportResampling()) return VX_NotCompatible;
  if (bMine && (!m_pCtx || !pNext->m_pCtx ||
                m_pCtx->GetSrcTypeInfo()->pluginID != pNext->m_pCtx->GetSrcTypeInfo()->pluginID))
    return VX_NotCompatible;
  return m_pCodec->SwitchToNext(pNext->m_pCodec).eResult;
}

VXRESULT CVxSrcMedia::RelocateMedia(VxUInt8* in_pNew, VxUInt8* in_pOld) {
  return Stream::RelocateMedia(m_Stream, in_pNew, in_pOld);
}

VxReal32 CVxSrcMedia::GetAnalyzedEnvelope(VxUInt32 in_uBufferedFrames) {
  const VxUInt32 uPos = m_Position.uCurSample > in_uBufferedFrames ? m_Position.uCurSample - in_uBufferedFrames : 0;
  return VX::SrcMedia::EnvelopeAnalyzer::GetEnvelope(m_EnvelopeState, m_pAnalysisData, uPos);
}

VxUInt32 CVxSrcMedia::SrcProcessOrder() const {
  if (!(m_uCodecFlags & VX::SrcMedia::CodecFlag_PrepareStep)) return 0;
  return (m_uCodecFlags & VX::SrcMedia::CodecFlag_ProcessOrder2) ? 2 : 1;
}

void CVxSrcMedia::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  if (in_eBehavior == VxVirtualQueueBehavior_Resume) {
    if (m_Stream.pStream) m_Stream.pStream->Stop();
  } else {
    if (m_Stream.pStream) {
      m_Stream.pStream->Stop();
      ReleaseCurrentStreamBuffer();
    }
    if (m_pCodec) {
      m_pCodec->VirtualOn();
      m_bCodecVirtual = true;
    }
    if (m_Stream.pStream && !m_Stream.bIsMemoryStream) Stream::Term(m_Stream);
  }
  m_bVoiceVirtual = true;
  if (m_pCtx) VX::SrcMedia::VirtualVoice::StartTimeSkip(m_TimeSkip, m_Position, m_pCtx->GetMediaFormat().uSampleRate);
  UpdateBufferingInfo();
}

VXRESULT CVxSrcMedia::VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) {
  m_bVoiceVirtual = false;
  if (in_eBehavior == VxVirtualQueueBehavior_Resume) {
    EnterPreBufferingState();
    return m_Stream.pStream ? Stream::EnsureStreamIsRunning(m_Stream) : VX_Success;
  }
  if (!m_Stream.pStream && m_pCtx) {
    const VXRESULT e = Stream::Reset(m_Stream, StreamParamsFromContext());
    if (e != VX_Success) return e;
    if (m_pCodec) {
      m_Stream.pStream->SetHeuristics(m_codecHeuristics);
      m_Stream.bPrioritySynced = 0;
      if (m_uMinBufferSize) m_Stream.pStream->SetMinimalBufferSize(m_uMinBufferSize);
    }
    EnterPreBufferingState();
  }
  if (!m_pCodec) return VX_Success;  // the header was never parsed: StartStream carries on later
  const IVxSrcMediaCodec::Result r = m_pCodec->VirtualOff();
  MonitorCodecError(r);
  if (r.eResult != VX_Success) return r.eResult;
  m_bCodecVirtual = false;
  VXRESULT e;
  if (in_eBehavior == VxVirtualQueueBehavior_FromElapsedTime) {
    VxUInt32 uPos = m_Position.uCurSample;
    VxUInt16 uLoops = m_Position.uLoopCnt;
    if (in_bUseSourceOffset && m_pCtx && m_pCtx->RequiresSourceSeek()) GetSourceOffset(uPos, uLoops);
    e = SeekTo(uPos, uLoops);
    if (e != VX_Success) e = SeekTo(0, uLoops);
  } else {
    e = SeekTo(0, m_pCtx ? m_pCtx->GetLooping() : 1);
  }
  if (e != VX_Success) return e;
  return Stream::EnsureStreamIsRunning(m_Stream);
}

VXRESULT CVxSrcMedia::TimeSkip(VxUInt32& io_uFrames) {
  if (!m_bVoiceVirtual) return CVxVPLSrcNode::TimeSkip(io_uFrames);
  const VxUInt32 uOld = m_Position.uCurSample;
  VxUInt32 uSkipped = 0;
  const VXRESULT e = VX::SrcMedia::VirtualVoice::AdvanceTimeSkip(m_TimeSkip, io_uFrames, m_Position, uSkipped);
  if (m_pCtx) m_markers.TimeSkipMarkers(RegisteredNotif(), m_pCtx->GetPlayingID(), uOld, uSkipped, m_Position.uTotalSamples);
  UpdatePositionInfo(uOld, 1.0f);
  return e;
}

void CVxSrcMedia::UpdateBufferingInfo() {
  if (!(RegisteredNotif() & kNotifStreamBuffering) || !g_pPositionRepository || !m_pCtx) return;
  VxUInt32 uBuffered = 0;
  VXRESULT eStatus = VX_Success;
  if (m_Stream.pStream) {
    const VXRESULT e = m_Stream.pStream->QueryBufferingStatus(uBuffered);
    const VxUInt64 uBytes = (VxUInt64)uBuffered + m_Stream.uSizeLeft;
    if (e == VX_Fail)
      eStatus = VX_Fail;
    else if (e == VX_NoMoreData || uBytes >= m_Stream.pStream->GetNominalBuffering())
      eStatus = VX_NoMoreData;
    const VxReal32 fThroughput = m_codecHeuristics.fThroughput > 0.0f ? m_codecHeuristics.fThroughput : 1.0f;
    g_pPositionRepository->UpdateBufferingInfo(m_pCtx->GetPlayingID(), this, (VxInt32)((VxReal32)uBytes / fThroughput),
                                               eStatus);
  } else {
    g_pPositionRepository->UpdateBufferingInfo(m_pCtx->GetPlayingID(), this, 0, VX_Success);
  }
}

void CVxSrcMedia::UpdatePositionInfo(VxUInt32 in_uSample, VxReal32 in_fRate) {
  if (!(RegisteredNotif() & kNotifPlayPosition) || !g_pPositionRepository || !m_pCtx) return;
  VxBufferPosInformation info;
  info.uStartPos = in_uSample;
  info.fLastRate = in_fRate;
  info.uFileEnd = m_Position.uTotalSamples;
  info.uSampleRate = m_Position.uSampleRate;
  g_pPositionRepository->UpdatePositionInfo(m_pCtx->GetPlayingID(), info, this);
}
