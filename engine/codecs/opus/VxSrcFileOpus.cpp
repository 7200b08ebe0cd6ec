#include "codecs/opus/VxSrcFileOpus.h"

#include <cstdio>
#include <cstring>

#include "codecs/opus/VxOpusFormat.h"
#include "lower/VxAudioBuffer.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "playback/VxPBI.h"
#include "voice/VxFileParser.h"

namespace {

// opusfile's results.
constexpr int kOpHole = -3;
constexpr int kOpRead = -128;
constexpr int kOpFault = -129;
constexpr int kOpNotFormat = -132;
constexpr int kOpBadHeader = -133;
constexpr int kOpBadPacket = -136;
constexpr int kOpBadLink = -137;
// Holes are reported and read past; a stream of nothing but holes ends the voice.
constexpr int kMaxHolesPerBuffer = 64;

}  // namespace

CVxSrcFileOpus::CVxSrcFileOpus(CVxPBI* in_pCtx)
    : CVxSrcFileBase(in_pCtx),
      m_pReader(nullptr),
      m_uPendingSeek(kNoSeek),
      m_uVirtual(1),
      m_pOutputBuffer(nullptr),
      m_uOutputBufferSize(0),
      m_pDecodeBuffer(nullptr),
      m_uReadPos(0),
      m_pBufBase(nullptr),
      m_uBufBaseOffset(0),
      m_uBufBaseSize(0),
      m_uPrefetchSize(0),
      m_config(),
      m_aKept(),
      m_uNumKept(0),
      m_aPlaneOf(),
      m_bKeepCopies(false),
      m_bWaitingForData(false),
      m_bReadFailed(false),
      m_bReachedEnd(false),
      m_bSeekable(false),
      m_bRiffParsed(false),
      m_bEndOfFile(false) {}

CVxSrcFileOpus::~CVxSrcFileOpus() {
  FreeReader();
  DropKept();
  VX_ASSERT(!m_pOutputBuffer);
  FreeBuffers();
}

VxChannelMappingFunc CVxSrcFileOpus::GetChannelMappingFunc() { return &VxPipelineChannelMappingFunc; }

void CVxSrcFileOpus::FreeReader() {
  VX_op_free(m_pReader);
  m_pReader = nullptr;
  m_singleStream.Detach();
  m_bSeekable = false;
}

void CVxSrcFileOpus::FreeBuffers() {
  if (m_pOutputBuffer) VxFree(VxMemID_Processing, m_pOutputBuffer);
  m_pOutputBuffer = nullptr;
  m_uOutputBufferSize = 0;
  if (m_pDecodeBuffer) VxFree(VxMemID_Processing, m_pDecodeBuffer);
  m_pDecodeBuffer = nullptr;
}

VxUInt32 CVxSrcFileOpus::KeptCopyBytes() const {
  VxUInt32 u = 0;
  for (VxUInt32 i = 0; i < m_uNumKept; ++i) u += m_aKept[i].uSize;
  return u;
}

// ---- Bytes for the reader ----

bool CVxSrcFileOpus::FindBytes(VxUInt64 in_uOffset, const VxUInt8*& out_p, VxUInt64& out_uAvailable) const {
  if (ReadsInPlace() || in_uOffset < m_uPrefetchSize) {
    // Bank memory (the whole media, or the prefetched start of a file) is read where it lies; the
    // reference is read at each call, so a relocated media is followed.
    const VxMediaRef& ref = m_pCtx->GetMediaRef();
    const VxUInt64 uEnd = ReadsInPlace() ? ref.uSize : m_uPrefetchSize;
    if (!ref.pData || in_uOffset >= uEnd) return false;
    out_p = ref.pData + in_uOffset;
    out_uAvailable = uEnd - in_uOffset;
    return true;
  }
  if (m_pBufBase && in_uOffset >= m_uBufBaseOffset && in_uOffset < (VxUInt64)m_uBufBaseOffset + m_uBufBaseSize) {
    out_p = m_pBufBase + (in_uOffset - m_uBufBaseOffset);
    out_uAvailable = (VxUInt64)m_uBufBaseOffset + m_uBufBaseSize - in_uOffset;
    return true;
  }
  for (VxUInt32 i = 0; i < m_uNumKept; ++i) {
    const KeptBytes& k = m_aKept[i];
    if (in_uOffset >= k.uOffset && in_uOffset < (VxUInt64)k.uOffset + k.uSize) {
      out_p = k.pData + (in_uOffset - k.uOffset);
      out_uAvailable = (VxUInt64)k.uOffset + k.uSize - in_uOffset;
      return true;
    }
  }
  return false;
}

int CVxSrcFileOpus::ReadOpus(VxUInt8* out_pDst, int in_iBytes) {
  if (in_iBytes <= 0) return 0;
  if (m_uReadPos >= m_uDataSize) {
    // The end of the data is the end of the stream: the reader must see it as such, or an open
    // or a read that needs more would wait for bytes that never come.
    m_bReachedEnd = true;
    return 0;
  }
  VxUInt64 uWant = (VxUInt64)m_uDataSize - m_uReadPos;
  if (uWant > (VxUInt64)in_iBytes) uWant = (VxUInt64)in_iBytes;
  const VxUInt64 uOffset = (VxUInt64)m_uDataOffset + m_uReadPos;
  for (;;) {
    const VxUInt8* p = nullptr;
    VxUInt64 uAvailable = 0;
    if (FindBytes(uOffset, p, uAvailable)) {
      const VxUInt64 uCopy = uAvailable < uWant ? uAvailable : uWant;
      std::memcpy(out_pDst, p, (size_t)uCopy);
      m_uReadPos += uCopy;
      if (m_pBufBase && p >= m_pBufBase && p < m_pBufBase + m_uBufBaseSize) {
        // The base's cursor (what pre-buffering counts as still to read) follows the reader.
        m_pNextAddress = const_cast<VxUInt8*>(p) + uCopy;
        m_ulSizeLeft = (VxUInt32)(uAvailable - uCopy);
        m_uCurFileOffset = (VxUInt32)(uOffset + uCopy);
      }
      return (int)uCopy;
    }
    if (ReadsInPlace()) {
      // The media in memory ends before its data chunk says.
      m_bReachedEnd = true;
      return 0;
    }
    if (m_bReadFailed) return -1;
    const VXRESULT e = FetchAt(uOffset);
    if (e == VX_NoDataReady) {
      m_bWaitingForData = true;
      return -1;
    }
    if (e != VX_DataReady) {
      m_bReadFailed = true;
      return -1;
    }
  }
}

int CVxSrcFileOpus::SeekOpus(VxInt64 in_iOffset, int in_iWhence) {
  VxInt64 iPos;
  switch (in_iWhence) {
    case SEEK_SET: iPos = in_iOffset; break;
    case SEEK_CUR: iPos = (VxInt64)m_uReadPos + in_iOffset; break;
    case SEEK_END: iPos = (VxInt64)m_uDataSize + in_iOffset; break;
    default: return -1;
  }
  if (iPos < 0) return -1;
  // Only the position moves: the bytes are fetched when the reader reads them.
  m_uReadPos = (VxUInt64)iPos;
  return 0;
}

VxInt64 CVxSrcFileOpus::TellOpus() { return (VxInt64)m_uReadPos; }

void CVxSrcFileOpus::ForgetStreamBuffer() {
  ReleaseStreamBuffer();
  m_pBufBase = nullptr;
  m_uBufBaseSize = 0;
  m_pNextAddress = nullptr;
  m_ulSizeLeft = 0;
}

VXRESULT CVxSrcFileOpus::FetchAt(VxUInt64 in_uOffset) {
  if (!m_pStream) return VX_Fail;
  ForgetStreamBuffer();
  if (in_uOffset != m_uNextFileOffset) {
    if (SetStreamPosition((VxUInt32)in_uOffset) != VX_Success) return VX_Fail;
    m_bNoMoreStreamData = false;
    EnterPreBufferingState();
  }
  const VXRESULT e = FetchStreamBuffer();
  if (e != VX_DataReady) return e;
  if (m_bKeepCopies) return Keep(m_pBufBase, m_uBufBaseOffset, m_uBufBaseSize) == VX_Success ? VX_DataReady : VX_Fail;
  return VX_DataReady;
}

VXRESULT CVxSrcFileOpus::Keep(const VxUInt8* in_p, VxUInt32 in_uOffset, VxUInt32 in_uSize) {
  // A buffer that follows a kept one extends it: the reads of a step are mostly sequential.
  KeptBytes* pTo = nullptr;
  for (VxUInt32 i = 0; i < m_uNumKept && !pTo; ++i)
    if ((VxUInt64)m_aKept[i].uOffset + m_aKept[i].uSize == in_uOffset) pTo = &m_aKept[i];
  if (!pTo) {
    if (m_uNumKept == kMaxKept) {
      // The oldest copy goes; a step this scattered restarts from what is left.
      VxFree(VxMemID_Processing, m_aKept[0].pData);
      std::memmove(&m_aKept[0], &m_aKept[1], sizeof(KeptBytes) * (kMaxKept - 1));
      --m_uNumKept;
    }
    pTo = &m_aKept[m_uNumKept++];
    *pTo = KeptBytes{nullptr, in_uOffset, 0, 0};
  }
  if (pTo->uSize + in_uSize > pTo->uCapacity) {
    VxUInt32 uCapacity = pTo->uCapacity ? pTo->uCapacity : in_uSize;
    while (uCapacity < pTo->uSize + in_uSize) uCapacity *= 2;
    VxUInt8* p = static_cast<VxUInt8*>(VxRealloc(VxMemID_Processing, pTo->pData, uCapacity));
    if (!p) return VX_InsufficientMemory;
    pTo->pData = p;
    pTo->uCapacity = uCapacity;
  }
  std::memcpy(pTo->pData + pTo->uSize, in_p, in_uSize);
  pTo->uSize += in_uSize;
  return VX_Success;
}

void CVxSrcFileOpus::DropKept() {
  for (VxUInt32 i = 0; i < m_uNumKept; ++i)
    if (m_aKept[i].pData) VxFree(VxMemID_Processing, m_aKept[i].pData);
  m_uNumKept = 0;
}

void CVxSrcFileOpus::BeginRestartableStep() {
  m_bKeepCopies = !ReadsInPlace();
  m_bWaitingForData = false;
  m_bReadFailed = false;
  m_bReachedEnd = false;
  // What the current buffer holds is needed by the restart too.
  if (m_bKeepCopies && m_pBufBase && m_uNumKept == 0 && Keep(m_pBufBase, m_uBufBaseOffset, m_uBufBaseSize) != VX_Success)
    m_bReadFailed = true;
}

void CVxSrcFileOpus::EndRestartableStep() {
  m_bKeepCopies = false;
  DropKept();
}

// ---- Header and open ----

VXRESULT CVxSrcFileOpus::ParseHeader(VxUInt8* in_pBuffer) {
  m_markers.Free();
  VxFileParser::FormatInfo fi = {0, nullptr};
  VxFileParser::AnalysisDataChunk analysis;
  VXRESULT e = VxFileParser::Parse(in_pBuffer, m_ulSizeLeft, fi, &m_markers, m_uPCMLoopStart, m_uPCMLoopEnd, m_uDataSize,
                                   m_uDataOffset, &analysis, nullptr, false);
  if (e != VX_Success) {
    PostSourceError(VxFileParser::ParseResultToMonitorMessage(e));
    return e;
  }
  VxUInt16 uTag = 0;
  if (fi.pFormat && fi.uFormatSize >= sizeof(uTag)) std::memcpy(&uTag, fi.pFormat, sizeof(uTag));
  if (uTag != VX_WAVE_FORMAT_OPUS) {
    PostSourceError(VX::Monitor::ErrorCode_FileFormatMismatch);
    return VX_InvalidFile;
  }
  // The record is read whole: a shorter one would be read past its chunk.
  if (fi.uFormatSize != sizeof(WaveFormatOpus)) {
    PostSourceError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_InvalidFile;
  }
  WaveFormatOpus fmt;
  std::memcpy(&fmt, fi.pFormat, sizeof(fmt));
  VxChannelConfig cfg;
  cfg.Deserialize(fmt.dwChannelConfig);
  // The planes follow the record's layout; the reader's own count must match it (checked at the
  // open), and a loop, a length or a data chunk the media cannot hold would run past it.
  const bool bLayout = VxFileParser::IsPlayableChannelConfig(cfg, fmt.nChannels);
  const VxUInt32 uTotal = fmt.dwTotalPCMFrames;
  if (m_uPCMLoopStart == 0 && m_uPCMLoopEnd == 0 && uTotal != 0) m_uPCMLoopEnd = uTotal - 1;
  const bool bInMemory = ReadsInPlace() && m_pCtx &&
                         (VxUInt64)m_uDataOffset + m_uDataSize > (VxUInt64)m_pCtx->GetMediaRef().uSize;
  if (!bLayout || uTotal == 0 || m_uDataSize == 0 || bInMemory || m_uPCMLoopEnd >= uTotal ||
      m_uPCMLoopStart > m_uPCMLoopEnd) {
    PostSourceError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_InvalidFile;
  }
  m_config = cfg;
  m_uTotalSamples = uTotal;
  if (m_pCtx) {
    VxAudioFormat out;
    out.SetAll(VX::Opus::kDecodeRate, cfg, 32, 4u * cfg.uNumChannels, VX_FLOAT, VX_NONINTERLEAVED);
    m_pCtx->SetMediaFormat(out);
  }
  if (analysis.uDataSize != 0) {
    e = StoreAnalysisData(analysis);
    if (e != VX_Success) return e;
  }
  // Loops go back through the reader's seek, not the stream's own loop.
  m_uFileLoopStart = m_uDataOffset;
  m_uFileLoopEnd = DataEnd();
  if (m_uNextFileOffset >= DataEnd()) m_bNoMoreStreamData = true;
  if (!m_pStream) return VX_Success;
  VxAutoStmHeuristics h;
  m_pStream->GetHeuristics(h);
  if (fmt.nAvgBytesPerSec != 0) h.fThroughput = (VxReal32)fmt.nAvgBytesPerSec * 0.001f;
  h.uLoopStart = h.uLoopEnd = 0;
  if (m_pCtx) h.priority = (VxInt8)m_pCtx->GetPriority();
  m_pStream->SetHeuristics(h);
  return VX_Success;
}

VXRESULT CVxSrcFileOpus::OpenReader(bool in_bSeekable) {
  FreeReader();
  BeginRestartableStep();
  m_uReadPos = 0;
  int iError = 0;
  if (!m_bReadFailed) m_pReader = VX_op_open_callbacks(this, in_bSeekable, iError);
  // A read that had to wait stops the reader, which may report it as anything (a stream that
  // gives no page at all is "not Ogg Opus" to it): the open is only not done yet.
  if (!m_pReader && m_bWaitingForData && !m_bReadFailed) return VX_FormatNotReady;  // the kept bytes stay
  EndRestartableStep();
  if (!m_pReader) {
    VxUInt32 uCode = VX::Monitor::ErrorCode_UnknownOpusError;
    VXRESULT eResult = VX_Fail;
    if (m_bReachedEnd || m_bReadFailed) {
      // The media ends (or its stream fails) before the reader could open: no later buffer can
      // complete it, whatever the reader made of the part it saw.
    } else if (iError == kOpNotFormat) {
      uCode = VX::Monitor::ErrorCode_FileFormatMismatch;
      eResult = VX_InvalidFile;
    } else if (iError == kOpBadHeader) {
      uCode = VX::Monitor::ErrorCode_InvalidAudioFileHeader;
      eResult = VX_InvalidFile;
    }
    PostSourceError(uCode);
    return eResult;
  }
  m_bSeekable = in_bSeekable;
  const VxUInt32 uChannels = m_config.uNumChannels;
  const int iFamily = VX_op_mapping_family(m_pReader);
  const bool bStandard = m_config.eConfigType == VX_ChannelConfigType_Standard;
  // The stream and the record must agree on the layout, or the planes would be wrong; family 1
  // names Vorbis speaker positions, which only a standard layout has.
  if ((VxUInt32)VX_op_channel_count(m_pReader) != uChannels || (iFamily == 1 && (!bStandard || uChannels > 8))) {
    FreeReader();
    PostSourceError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_InvalidFile;
  }
  for (VxUInt32 c = 0; c < uChannels; ++c) {
    VxUInt32 uPlane = c;
    if (iFamily == 1)
      uPlane = VxVorbisChannelMappingFunc(m_config, c);
    else if (bStandard)
      uPlane = VxWaveChannelMappingFunc(m_config, c);
    m_aPlaneOf[c] = (VxUInt8)uPlane;
  }
  // Mono and stereo packets decode through the single-stream decoder (its state is the memory
  // manager's: a voice without it cannot play).
  if (m_singleStream.Attach(m_pReader) != VX_Success) {
    FreeReader();
    return VX_Fail;
  }
  return VX_Success;
}

VXRESULT CVxSrcFileOpus::StartStream(VxUInt8* /*in_pData*/, VxUInt32 /*in_uSize*/) {
  if (m_bHeaderProcessed) return IsInitialPrebufferingReady();
  if (!m_pStream) {
    VxAutoStmBufSettings settings;
    settings.uBufferSize = 0;
    settings.uMinBufferSize = 2048;  // the RIFF header lies in the first buffer
    settings.uBlockSize = 0;
    VXRESULT e = CreateStream(settings, 0);
    if (e != VX_Success) return e;
    m_uPrefetchSize = 0;
    if (m_pCtx && !m_bIsMemoryStream && m_pCtx->IsPrefetched() && !m_pCtx->RequiresSourceSeek()) {
      const VxMediaRef& ref = m_pCtx->GetMediaRef();
      if (ref.pData && ref.uSize) {
        m_uPrefetchSize = ref.uSize;
        m_bAnalysisDataInMedia = true;
        // The stream goes on where the prefetched bytes end.
        e = SetStreamPosition(m_uPrefetchSize);
        if (e != VX_Success) return e;
      }
    }
    if (m_bIsMemoryStream) m_bAnalysisDataInMedia = true;
    e = m_pStream->Start();
    if (e != VX_Success) return e;
  }
  const VXRESULT e = ProcessFirstBuffer();
  return e == VX_Success ? IsInitialPrebufferingReady() : e;
}

VXRESULT CVxSrcFileOpus::ProcessFirstBuffer() {
  VXRESULT e;
  if (!m_bRiffParsed) {
    EnterPreBufferingState();
    m_bEndOfFile = false;
    VxUInt8* pHeader = nullptr;
    if (m_uPrefetchSize || ReadsInPlace()) {
      // The header is read where the media lies.
      const VxMediaRef& ref = m_pCtx->GetMediaRef();
      if (!ref.pData || !ref.uSize) return VX_NoDataReady;
      pHeader = ref.pData;
      m_ulSizeLeft = ReadsInPlace() ? ref.uSize : m_uPrefetchSize;
    } else {
      void* p = nullptr;
      VxUInt32 uSize = 0;
      e = m_pStream->GetBuffer(p, uSize, ShouldUseAsyncIO());
      if (e == VX_NoDataReady) return VX_FormatNotReady;
      if (p) m_bStreamBufferHeld = true;
      if ((e != VX_DataReady && e != VX_NoMoreData) || !p || uSize == 0) {
        ForgetStreamBuffer();
        return VX_Fail;
      }
      m_ulSizeLeft = uSize;
      ProcessStreamBuffer(static_cast<VxUInt8*>(p), false);
      m_ulSizeLeft = uSize;
      pHeader = static_cast<VxUInt8*>(p);
    }
    e = ParseHeader(pHeader);
    if (e != VX_Success) {
      ForgetStreamBuffer();
      return e;
    }
    m_bRiffParsed = true;
  }
  if (!m_pReader) {
    // A start away from the beginning seeks next: open the seekable reader at once.
    e = OpenReader(m_pCtx && m_pCtx->RequiresSourceSeek());
    if (e != VX_Success) return e;
  }
  m_uVirtual = 0;
  if (m_pCtx && m_pCtx->RequiresSourceSeek()) {
    e = SeekToSourceOffset();
    if (e != VX_Success) return e;
  }
  if (m_pStream) m_pStream->SetMinimalBufferSize(1);
  m_bHeaderProcessed = true;
  return VX_Success;
}

VXRESULT CVxSrcFileOpus::ProcessStreamBuffer(VxUInt8* in_pBuffer, bool in_bInMediaMemory) {
  VX_ASSERT(m_pStream && in_pBuffer != nullptr);
  m_uCurFileOffset = m_uNextFileOffset;
  m_uNextFileOffset += m_ulSizeLeft;
  m_pNextAddress = in_pBuffer;
  m_bBufferInMediaMemory = in_bInMediaMemory;
  m_pBufBase = in_pBuffer;
  m_uBufBaseOffset = m_uCurFileOffset;
  m_uBufBaseSize = m_ulSizeLeft;
  if (m_bRiffParsed && m_uNextFileOffset >= DataEnd()) m_bNoMoreStreamData = true;
  return VX_Success;
}

VXRESULT CVxSrcFileOpus::FindClosestFileOffset(VxUInt32 in_uSample, VxUInt32& out_uRealSample, VxUInt32& out_uFileOffset) {
  out_uRealSample = in_uSample;
  out_uFileOffset = 0;
  return VX_Success;
}

// ---- Seeks and loops ----

VXRESULT CVxSrcFileOpus::SeekHelper() {
  if (m_uPendingSeek == kNoSeek) return VX_Success;
  if (!m_pReader || !m_bSeekable) {
    // The first seek needs a reader that knows the stream's end.
    const VXRESULT e = OpenReader(true);
    if (e == VX_FormatNotReady) return VX_NoDataReady;
    if (e != VX_Success) return VX_Fail;
  }
  BeginRestartableStep();
  // The reader's own decoder starts over with every seek, and so does the single-stream one.
  m_singleStream.Restart();
  const int r = m_bReadFailed ? kOpRead : VX_op_pcm_seek(m_pReader, m_uPendingSeek);
  if (r != 0 && m_bWaitingForData && !m_bReadFailed) return VX_NoDataReady;
  EndRestartableStep();
  if (r == 0) {
    m_uPendingSeek = kNoSeek;
    m_bEndOfFile = false;
    return VX_Success;
  }
  PostSourceError(r == kOpBadLink ? VX::Monitor::ErrorCode_InvalidAudioFileHeader : VX::Monitor::ErrorCode_UnknownOpusError);
  return VX_Fail;
}

VXRESULT CVxSrcFileOpus::SeekStream(VxUInt32 in_uSample, VxUInt32& out_uRealSample) {
  if (in_uSample >= m_uTotalSamples) {
    PostSourceError(VX::Monitor::ErrorCode_SeekAfterEof);
    return VX_NoMoreData;
  }
  m_uPendingSeek = in_uSample;
  out_uRealSample = in_uSample;
  m_uStreamLoopCnt = m_uLoopCnt;
  if (m_uVirtual) return VX_Success;
  if (m_pStream) m_pStream->Start();
  const VXRESULT e = SeekHelper();
  return e == VX_NoDataReady ? VX_Success : e;
}

VXRESULT CVxSrcFileOpus::ChangeSourcePosition() { return SeekToSourceOffset() == VX_Success ? VX_Success : VX_Fail; }

VXRESULT CVxSrcFileOpus::OnLoopComplete(bool in_bEndOfFile) {
  VXRESULT eSeek = VX_Success;
  if (!in_bEndOfFile && DoLoop()) {
    m_uPendingSeek = m_uPCMLoopStart;
    eSeek = SeekHelper();
  }
  const VXRESULT e = CVxSrcFileBase::OnLoopComplete(in_bEndOfFile);
  return eSeek == VX_Fail ? VX_Fail : e;
}

// ---- Virtual voice and stop ----

void CVxSrcFileOpus::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  CVxSrcFileBase::VirtualOn(in_eBehavior);
  if (in_eBehavior != VxVirtualQueueBehavior_Resume) {
    // The base let the stream buffer go.
    m_pBufBase = nullptr;
    m_uBufBaseSize = 0;
    FreeBuffers();
  }
  m_uVirtual = 1;
}

VXRESULT CVxSrcFileOpus::VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) {
  m_uVirtual = 0;
  const VXRESULT e = CVxSrcFileBase::VirtualOff(in_eBehavior, in_bUseSourceOffset);
  if (e != VX_Success) m_uVirtual = 1;
  return e;
}

void CVxSrcFileOpus::StopStream() {
  FreeReader();
  EndRestartableStep();
  FreeBuffers();
  m_pBufBase = nullptr;
  m_uBufBaseSize = 0;
  m_bRiffParsed = false;
  m_bHeaderProcessed = false;
  m_uPrefetchSize = 0;
  m_uPendingSeek = kNoSeek;
  m_uVirtual = 1;
  CVxSrcFileBase::StopStream();
}

VXRESULT CVxSrcFileOpus::RelocateMedia(VxUInt8* in_pNew, VxUInt8* in_pOld) {
  if (m_pBufBase && (m_bIsMemoryStream || m_bBufferInMediaMemory)) m_pBufBase += in_pNew - in_pOld;
  return CVxSrcFileBase::RelocateMedia(in_pNew, in_pOld);
}

// ---- Decoding ----

void CVxSrcFileOpus::GetBuffer(VxVPLState& io_state) {
  auto Answer = [&io_state](VXRESULT in_e) {
    io_state.ClearData();
    io_state.uValidFrames = 0;
    io_state.eState = io_state.result = in_e;
  };
  VXRESULT e = IsPrebufferingReady();
  if (e != VX_DataReady) return Answer(e);
  if (m_uPendingSeek != kNoSeek) {
    e = SeekHelper();
    if (e != VX_Success) return Answer(e == VX_NoDataReady ? VX_NoDataReady : VX_Fail);
  }
  if (!m_pReader) return Answer(VX_Fail);
  const VxUInt32 uChannels = m_config.uNumChannels;
  const int iCapacity = (int)(VX::Opus::kMaxPacketFrames * uChannels);
  if (!m_pDecodeBuffer) {
    m_pDecodeBuffer = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Processing, sizeof(VxReal32) * (size_t)iCapacity, 16));
    if (!m_pDecodeBuffer) return Answer(VX_Fail);
  }
  for (int iHoles = 0;;) {
    m_bWaitingForData = false;
    m_bReadFailed = false;
    const VxInt64 iBefore = VX_op_pcm_tell(m_pReader);
    int n = m_bEndOfFile ? 0 : VX_op_read_float_no_copy(m_pReader, m_pDecodeBuffer, iCapacity);
    // The reader drops a packet it cannot time (a frame count over 120 ms, a broken table of
    // contents) without a word; the stream's clock then runs ahead of the frames it gave.
    if (n > 0 && VX_op_pcm_tell(m_pReader) - iBefore != n) n = kOpBadPacket;
    if (n > 0) return Deliver((VxUInt32)n, io_state);
    if (n < 0 && m_bWaitingForData && !m_bReadFailed) return Answer(VX_NoDataReady);
    if (n == 0) {
      m_bEndOfFile = true;
      return Answer(VX_NoMoreData);
    }
    if (n == kOpRead) return Answer(VX_Fail);  // the stream failed
    if (n == kOpHole && ++iHoles < kMaxHolesPerBuffer) {
      // A page went missing: the reader resumes after it.
      PostSourceError(VX::Monitor::ErrorCode_OpusDecodeError);
      continue;
    }
    if (n != kOpFault)
      PostSourceError(n == kOpBadLink ? VX::Monitor::ErrorCode_InvalidAudioFileHeader : VX::Monitor::ErrorCode_OpusDecodeError);
    return Answer(VX_Fail);
  }
}

void CVxSrcFileOpus::Deliver(VxUInt32 in_uDecoded, VxVPLState& io_state) {
  const VxUInt32 uChannels = m_config.uNumChannels;
  const VxUInt64 uLimit = DoLoop() ? (VxUInt64)m_uPCMLoopEnd + 1 : m_uTotalSamples;
  VxUInt32 uFrames = in_uDecoded;
  if ((VxUInt64)m_uCurSample + uFrames > uLimit) uFrames = uLimit > m_uCurSample ? (VxUInt32)(uLimit - m_uCurSample) : 0;
  if (uFrames == 0) {
    // The stream holds more than the record counts: the record's length ends the media.
    m_bEndOfFile = true;
    io_state.ClearData();
    io_state.uValidFrames = 0;
    io_state.eState = io_state.result = VX_NoMoreData;
    return;
  }
  VxReal32* pOut = m_pDecodeBuffer;
  if (uChannels > 1) {
    // Room for the longest packet at once: the planes never grow while the voice plays.
    const VxUInt32 uBytes = (VxUInt32)(sizeof(VxReal32) * uChannels * VX::Opus::kMaxPacketFrames);
    if (m_uOutputBufferSize < uBytes) {
      m_pOutputBuffer = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Processing, uBytes, 16));
      if (!m_pOutputBuffer) {
        io_state.ClearData();
        io_state.eState = io_state.result = VX_Fail;
        return;
      }
      m_uOutputBufferSize = uBytes;
    }
    // Planes of stride in_uDecoded.
    for (VxUInt32 c = 0; c < uChannels; ++c) {
      VxReal32* pPlane = m_pOutputBuffer + (size_t)m_aPlaneOf[c] * in_uDecoded;
      const VxReal32* pIn = m_pDecodeBuffer + c;
      for (VxUInt32 i = 0; i < uFrames; ++i) pPlane[i] = pIn[(size_t)i * uChannels];
    }
    pOut = m_pOutputBuffer;
  }
  SubmitBufferAndUpdate(pOut, (VxUInt16)uFrames, VX::Opus::kDecodeRate, m_config, io_state);
  io_state.uMaxFrames = (VxUInt16)in_uDecoded;
  io_state.uValidFrames = (VxUInt16)uFrames;
}
