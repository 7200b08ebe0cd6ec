#include "codecs/vorbis/VxSrcBankVorbis.h"

#include <cstring>

#include "base/VxAssert.h"
#include "codecs/vorbis/VxVorbisCodebookMgr.h"
#include "codecs/vorbis/VxVorbisDecode.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "playback/VxPBI.h"
#include "voice/VxFileParser.h"

using namespace VX::Vorbis;

namespace {
constexpr VxUInt32 kNoSeekTableWarnFrames = 65536;
}  // namespace

CVxSrcBankVorbis::CVxSrcBankVorbis(CVxPBI* in_pCtx)
    : CVxSrcBaseEx(in_pCtx),
      m_uSampleRate(0),
      m_pSeekTable(nullptr),
      m_pReadPtr(nullptr),
      m_pDataStart(nullptr),
      m_pOutput(nullptr),
      m_uOutputSize(0),
      m_bSetupHeld(false),
      m_bDspInit(false) {
  std::memset(&m_state, 0, sizeof(m_state));
}

CVxSrcBankVorbis::~CVxSrcBankVorbis() {
  VX_ASSERT(!m_pOutput);
  TermSynthesis();
  FreeVorbisOutput(m_pOutput, m_uOutputSize);
  if (m_pSeekTable) VxFree(VxMemID_Processing, m_pSeekTable);
  if (m_bSetupHeld) g_VorbisCodebookMgr.ReleaseCodebook(m_state);
}

void CVxSrcBankVorbis::PostError(VxUInt32 in_eCode) const {
  if (m_pCtx) VxPostSourceError(m_pCtx, in_eCode);
}

VXRESULT CVxSrcBankVorbis::InitSynthesis() { return InitVorbisSynthesis(m_state.TremorInfo, m_bDspInit); }

void CVxSrcBankVorbis::TermSynthesis() { TermVorbisSynthesis(m_state.TremorInfo, m_bDspInit); }

void CVxSrcBankVorbis::Restart(VxUInt32 in_uSkip) {
  // The whole skip is handed on: a seek's remainder may pass 65535 frames in media without a
  // seek table.
  vorbis_dsp_restart(&m_state.TremorInfo.VorbisDSPState, (VxInt32)in_uSkip, FramesToTrim(m_state.VorbisInfo, m_uLoopCnt));
  m_state.TremorInfo.ReturnInfo.eDecoderState = PACKET_STREAM;
}

VXRESULT CVxSrcBankVorbis::StartStream(VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX_ASSERT(m_markers.Count() == 0);
  if (!in_pData) return VX_Fail;
  VxFileParser::FormatInfo fi{};
  VxUInt32 uLoopStart = 0, uLoopEnd = 0, uDataSize = 0, uDataOffset = 0;
  const VXRESULT eParse = VxFileParser::Parse(in_pData, in_uSize, fi, &m_markers, uLoopStart, uLoopEnd, uDataSize,
                                              uDataOffset, nullptr, nullptr, false);
  if (eParse != VX_Success) {
    PostError(VxFileParser::ParseResultToMonitorMessage(eParse));
    return eParse;
  }
  WaveFormatVorbis fmt;
  const VXRESULT eFormat = ReadFormat(fi.pFormat, fi.uFormatSize, fmt);
  if (eFormat != VX_Success) {
    if (eFormat == VX_FileFormatMismatch) PostError(VX::Monitor::ErrorCode_FileFormatMismatch);
    return VX_InvalidFile;
  }
  VxChannelConfig cfg;
  cfg.Deserialize(fmt.dwChannelConfig);
  const VxUInt32 uChannels = NumChannels(fmt.dwChannelConfig);
  if (m_pCtx && uChannels) {
    VxAudioFormat af;
    af.SetAll(fmt.nSamplesPerSec, cfg, 32, 4 * uChannels, VX_FLOAT, VX_NONINTERLEAVED);
    m_pCtx->SetMediaFormat(af);
  }
  const VorbisInfo& vi = fmt.vorbisInfo;
  m_pDataStart = in_pData + uDataOffset;
  m_uTotalSamples = fmt.dwTotalPCMFrames;
  m_uDataSize = uDataSize;
  m_uDataOffset = uDataOffset;
  m_state.VorbisInfo = vi;
  m_state.TremorInfo.uChannelConfig = fmt.dwChannelConfig;
  m_uSampleRate = fmt.nSamplesPerSec;
  if (uLoopEnd == 0 && m_uTotalSamples) uLoopEnd = m_uTotalSamples - 1;
  m_uPCMLoopStart = uLoopStart;
  m_uPCMLoopEnd = uLoopEnd;
  // The header holds when the loop lies in the media, the data ends the buffer, and every offset
  // the walk follows lies in the data.
  const VxUInt64 uData = uDataSize;
  if (uLoopEnd < uLoopStart || uLoopEnd >= m_uTotalSamples || (VxUInt64)uDataOffset + uDataSize != in_uSize ||
      !HasDecodableChannels(fmt) || m_uSampleRate == 0 || (VxUInt64)vi.dwSeekTableSize + 2 > uData ||
      vi.dwFirstAudioPacketOffset > uData || vi.dwFirstAudioPacketOffset < vi.dwSeekTableSize + 2 ||
      (VxUInt64)vi.dwSeekTableSize + vi.dwLoopLastPacketOffset > uData ||
      vi.dwLoopFirstPacketOffset > vi.dwLoopLastPacketOffset) {
    PostError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_Fail;
  }
  m_pReadPtr = m_pDataStart;
  m_uCurSample = 0;
  ResetLoopCnt();

  VX_ASSERT(m_state.TremorInfo.ReturnInfo.eDecoderState == UNINITIALIZED);
  if (vi.dwSeekTableSize > 0) {
    m_pSeekTable = static_cast<VxUInt8*>(VxAlloc(VxMemID_Processing, vi.dwSeekTableSize));
    if (!m_pSeekTable) return VX_InsufficientMemory;
    std::memcpy(m_pSeekTable, m_pReadPtr, vi.dwSeekTableSize);
    m_pReadPtr += vi.dwSeekTableSize;
  }
  m_state.TremorInfo.ReturnInfo.eDecoderState = INITIALIZED;
  const VxUInt32 uSetup = (VxUInt32)m_pReadPtr[0] | ((VxUInt32)m_pReadPtr[1] << 8);
  const VxUInt64 uSetupEnd = (VxUInt64)vi.dwSeekTableSize + 2 + uSetup;
  if (uSetupEnd > uData) {
    PostError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_Fail;
  }
  // The reader loads 8 bytes at a time: a setup that ends the data is read from a copy.
  const VxUInt8* pSetup = m_pReadPtr + 2;
  VxUInt8* pCopy = nullptr;
  if (uSetupEnd + 8 > uData) {
    pCopy = static_cast<VxUInt8*>(VxAlloc(VxMemID_Processing, uSetup + 8));
    if (!pCopy) return VX_InsufficientMemory;
    std::memcpy(pCopy, pSetup, uSetup);
    std::memset(pCopy + uSetup, 0, 8);
    pSetup = pCopy;
  }
  m_pReadPtr += 2 + uSetup;
  VX::Monitor::ErrorCode eCode = VX::Monitor::ErrorCode_NotEnoughMemoryToStart;
  const codec_setup_info* pInfo = g_VorbisCodebookMgr.Decodebook(m_state, pSetup, uSetup, eCode);
  if (pCopy) VxFree(VxMemID_Processing, pCopy);
  if (!pInfo) {
    PostError(eCode);
    return VX_Fail;
  }
  m_bSetupHeld = true;
  m_state.TremorInfo.VorbisDSPState.pSetup = pInfo;
  if (InitSynthesis() != VX_Success) return VX_Fail;
  m_state.TremorInfo.ReturnInfo.eDecoderState = PACKET_STREAM;

  VXRESULT eSeek = VX_Success;
  VxUInt32 uSkip = 0;
  if (m_pCtx && m_pCtx->RequiresSourceSeek()) {
    eSeek = SeekToNativeOffset(GetSourceOffset(), uSkip);
    if (eSeek != VX_Success) uSkip = 0;
    m_uCurSample += uSkip;
    m_pCtx->SetSourceOffsetRemainder(0);
  }
  Restart(uSkip);
  return eSeek;
}

VXRESULT CVxSrcBankVorbis::SeekToNativeOffset(VxUInt32 in_uTarget, VxUInt32& out_uRemainder) {
  VX_ASSERT(m_state.TremorInfo.ReturnInfo.eDecoderState >= PACKET_STREAM);
  out_uRemainder = 0;
  if (in_uTarget >= m_uTotalSamples) {
    PostError(VX::Monitor::ErrorCode_SeekAfterEof);
    return VX_Fail;
  }
  const VorbisInfo& vi = m_state.VorbisInfo;
  if (vi.dwSeekTableSize < 4 && m_uTotalSamples > kNoSeekTableWarnFrames && in_uTarget != 0)
    PostError(VX::Monitor::ErrorCode_VorbisSeekTableRecommended);
  const SeekPoint p = LookUpSeekTable(m_pSeekTable, vi.dwSeekTableSize, vi.dwFirstAudioPacketOffset, in_uTarget);
  m_pReadPtr = m_pDataStart + p.uDataOffset;
  m_uCurSample = p.uStartFrame;
  VX_ASSERT(in_uTarget >= p.uStartFrame);
  out_uRemainder = in_uTarget - p.uStartFrame;
  if (m_pCtx) m_pCtx->SetSourceOffsetRemainder(out_uRemainder);
  return VX_Success;
}

void CVxSrcBankVorbis::GetBuffer(VxVPLState& io_state) {
  VxTremorInfo& ti = m_state.TremorInfo;
  VX_ASSERT(ti.ReturnInfo.eDecoderState >= PACKET_STREAM);
  if (!m_bDspInit) {
    io_state.eState = io_state.result = VX_Fail;
    return;
  }
  const VorbisInfo& vi = m_state.VorbisInfo;
  const VxUInt8* pEnd = m_uLoopCnt == 1 ? m_pDataStart + m_uDataSize : m_pDataStart + vi.dwSeekTableSize + vi.dwLoopLastPacketOffset;
  ti.uInputDataSize = pEnd > m_pReadPtr ? (VxUInt32)(pEnd - m_pReadPtr) : 0;
  ti.bNoMoreInputPackets = 1;
  ti.ReturnInfo.uFramesProduced = 0;
  ti.ReturnInfo.uInputDataConsumed = 0;
  if (ti.uInputDataSize > 0) {
    DecodeVorbis(&ti, vi.uPacketSizeMax, m_pReadPtr, m_pOutput, m_uOutputSize);
  } else {
    ti.ReturnInfo.eDecoderStatus = VX_NoMoreData;
  }
  if (ti.ReturnInfo.eDecoderStatus == VX_Fail) {
    PostError(VX::Monitor::ErrorCode_VorbisDecodeError);
    io_state.eState = io_state.result = VX_Fail;
    return;
  }
  m_pReadPtr += ti.ReturnInfo.uInputDataConsumed;
  VxUInt32 uFrames = ti.ReturnInfo.uFramesProduced;
  // Never past the end of the pass, whatever the packets hold.
  const VxUInt64 uLimit = DoLoop() ? (VxUInt64)m_uPCMLoopEnd + 1 : m_uTotalSamples;
  if ((VxUInt64)m_uCurSample + uFrames > uLimit) uFrames = (VxUInt32)(uLimit - m_uCurSample);
  VxChannelConfig cfg;
  cfg.Deserialize(ti.uChannelConfig);
  if (uFrames == 0) {
    // The input of the pass is used up: it ends here, however many frames the media claimed.
    io_state.uValidFrames = 0;
    if (ti.ReturnInfo.eDecoderStatus == VX_DataReady) {
      io_state.eState = io_state.result = VX_NoDataReady;
      return;
    }
    if (DoLoop()) {
      m_uCurSample = m_uPCMLoopStart;
      io_state.eState = io_state.result = OnLoopComplete(false);
    } else {
      m_uCurSample = m_uTotalSamples;
      io_state.eState = io_state.result = OnLoopComplete(true);
    }
    return;
  }
  // Planes of uFramesProduced frames; fewer valid frames keep that stride.
  io_state.AttachContiguousDeinterleavedData(m_pOutput, (VxUInt16)ti.ReturnInfo.uFramesProduced, (VxUInt16)uFrames, cfg);
  SaveMarkersForBuffer(io_state, m_uCurSample, uFrames);
  io_state.posInfo.uSampleRate = m_uSampleRate;
  io_state.posInfo.uStartPos = m_uCurSample;
  io_state.posInfo.uFileEnd = m_uTotalSamples;
  m_uCurSample += uFrames;
  io_state.eState = io_state.result = HandleLoopingOrEndOfFile();
}

void CVxSrcBankVorbis::ReleaseBuffer() { m_state.TremorInfo.ReturnInfo.uFramesProduced = 0; }

VXRESULT CVxSrcBankVorbis::OnLoopComplete(bool in_bLast) {
  if (m_uLoopCnt > 1) --m_uLoopCnt;
  if (in_bLast) return VX_NoMoreData;
  const VorbisInfo& vi = m_state.VorbisInfo;
  m_pReadPtr = m_pDataStart + vi.dwSeekTableSize + vi.dwLoopFirstPacketOffset;
  Restart(vi.uLoopStartDiscard);
  m_state.TremorInfo.ReturnInfo.eDecoderStatus = VX_DataReady;
  return VX_DataReady;
}

VXRESULT CVxSrcBankVorbis::Seek(VxUInt32 in_uFrame) {
  VX_ASSERT(!m_pCtx);
  VxUInt32 uSkip = 0;
  const VXRESULT e = SeekToNativeOffset(in_uFrame, uSkip);
  if (e != VX_Success) return e;
  m_uCurSample += uSkip;
  Restart(uSkip);
  return VX_Success;
}

VXRESULT CVxSrcBankVorbis::ChangeSourcePosition() {
  VxUInt32 uSkip = 0;
  const VXRESULT e = SeekToNativeOffset(GetSourceOffset(), uSkip);
  if (e != VX_Success) uSkip = 0;
  if (m_pCtx) m_pCtx->SetSourceOffsetRemainder(0);
  m_uCurSample += uSkip;
  Restart(uSkip);
  return e;
}

VXRESULT CVxSrcBankVorbis::StopLooping() {
  m_state.TremorInfo.VorbisDSPState.trim_frames = m_state.VorbisInfo.uEndDiscard;
  return CVxSrcBaseEx::StopLooping();
}

void CVxSrcBankVorbis::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  if (in_eBehavior == VxVirtualQueueBehavior_Resume) return;
  TermSynthesis();
  FreeVorbisOutput(m_pOutput, m_uOutputSize);
}

VXRESULT CVxSrcBankVorbis::VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) {
  if (in_eBehavior == VxVirtualQueueBehavior_Resume) return VX_Success;
  if (InitSynthesis() != VX_Success) return VX_Fail;
  VX_ASSERT(m_state.TremorInfo.ReturnInfo.eDecoderState >= PACKET_STREAM);
  VxUInt32 uSkip = 0;
  VXRESULT e = VX_Success;
  if (in_eBehavior == VxVirtualQueueBehavior_FromBeginning) {
    m_pReadPtr = m_pDataStart + m_state.VorbisInfo.dwFirstAudioPacketOffset;
    m_uCurSample = 0;
    ResetLoopCnt();
  } else if (in_bUseSourceOffset) {
    e = SeekToNativeOffset(GetSourceOffset(), uSkip);
    if (e != VX_Success) uSkip = 0;
    m_uCurSample += uSkip;
    if (m_pCtx) m_pCtx->SetSourceOffsetRemainder(0);
  } else {
    // Back to the start of the group holding the elapsed position, then the instance's remainder.
    const VorbisInfo& vi = m_state.VorbisInfo;
    const SeekPoint p = LookUpSeekTable(m_pSeekTable, vi.dwSeekTableSize, vi.dwFirstAudioPacketOffset, m_uCurSample);
    m_pReadPtr = m_pDataStart + p.uDataOffset;
    m_uCurSample = p.uStartFrame;
    if (m_pCtx) {
      uSkip = m_pCtx->GetSourceOffsetRemainder();
      m_pCtx->SetSourceOffsetRemainder(0);
    }
    m_uCurSample += uSkip;
  }
  Restart(uSkip);
  return e;
}

VXRESULT CVxSrcBankVorbis::RelocateMedia(VxUInt8* in_pNewMedia, VxUInt8* in_pOldMedia) {
  const std::ptrdiff_t d = in_pNewMedia - in_pOldMedia;
  m_pReadPtr += d;
  m_pDataStart += d;
  return VX_Success;
}

void CVxSrcBankVorbis::StopStream() {
  TermSynthesis();
  m_state.TremorInfo.ReturnInfo.uFramesProduced = 0;
  if (m_pSeekTable) VxFree(VxMemID_Processing, m_pSeekTable);
  m_pSeekTable = nullptr;
  FreeVorbisOutput(m_pOutput, m_uOutputSize);
  CVxSrcBaseEx::StopStream();
}
