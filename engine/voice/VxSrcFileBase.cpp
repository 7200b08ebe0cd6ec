#include "voice/VxSrcFileBase.h"

#include <cstring>

#include "gameobjects/VxRegistryMgr.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "playback/VxPBI.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/VxFileParser.h"
#include "voice/VxSrcMediaStream.h"

namespace Stream = VX::SrcMedia::Stream;

namespace {
constexpr VxUInt32 kNotifStreamBuffering = 0x400000;
}

namespace VX {
namespace SrcFileServices {

// Enough is buffered to play: the stream's buffered bytes plus the unread bytes of the current
// buffer reach its nominal buffering, or the whole rest of the file is in.
VXRESULT IsPrebufferingReady(IVxAutoStream* in_pStream, VxUInt32 in_uSizeLeft) {
  if (!in_pStream) return VX_Fail;
  VxUInt32 uBuffered = 0;
  const VXRESULT eStatus = in_pStream->QueryBufferingStatus(uBuffered);
  if (eStatus == VX_DataReady || eStatus == VX_NoDataReady)
    return (VxUInt64)uBuffered + in_uSizeLeft >= in_pStream->GetNominalBuffering() ? VX_DataReady : VX_NoDataReady;
  if (eStatus == VX_NoMoreData) return VX_DataReady;
  return eStatus;
}

}  // namespace SrcFileServices
}  // namespace VX

CVxSrcFileBase::CVxSrcFileBase(CVxPBI* in_pCtx)
    : CVxSrcBaseEx(in_pCtx),
      m_pStream(nullptr),
      m_pNextAddress(nullptr),
      m_ulSizeLeft(0),
      m_uCurFileOffset(0),
      m_uNextFileOffset(0),
      m_uFileLoopStart(0),
      m_uFileLoopEnd(0),
      m_uStreamLoopCnt(0),
      m_bNoMoreStreamData(false),
      m_bReadingPrefetch(false),
      m_bHeaderProcessed(false),
      m_bBufferInMediaMemory(false),
      m_bAnalysisDataInMedia(false),
      m_bIsMemoryStream(false),
      m_bNextFetchWillLoop(false),
      m_bOwnsAnalysisCopy(false),
      m_bStreamBufferHeld(false) {
  m_uStreamLoopCnt = m_uLoopCnt;
}

CVxSrcFileBase::~CVxSrcFileBase() {
  VX_ASSERT(m_pStream == nullptr);
  if (m_pStream) m_pStream->Destroy();
  m_pStream = nullptr;
  if (m_bOwnsAnalysisCopy && m_pAnalysisData) VxFree(VxMemID_Processing, m_pAnalysisData);
  m_pAnalysisData = nullptr;
}

bool CVxSrcFileBase::ShouldUseAsyncIO() { return Stream::ShouldUseAsyncIO(); }

VXRESULT CVxSrcFileBase::StartStream(VxUInt8* /*in_pData*/, VxUInt32 /*in_uSize*/) {
  if (m_bHeaderProcessed) return IsInitialPrebufferingReady();
  VXRESULT e;
  if (!m_pStream) {
    VxAutoStmBufSettings settings;
    settings.uBufferSize = 0;
    settings.uMinBufferSize = 2048;
    settings.uBlockSize = 0;
    e = CreateStream(settings, 0);
    if (e != VX_Success) return e;
    bool bUsedPrefetch = false;
    e = HandlePrefetch(bUsedPrefetch);
    if (e != VX_Success) return e;
    e = m_pStream->Start();
    if (e != VX_Success) return e;
    // The prefetched bytes play at once, without pre-buffering.
    if (bUsedPrefetch) return VX_Success;
  }
  e = ProcessFirstBuffer();
  return e == VX_Success ? IsInitialPrebufferingReady() : e;
}

VXRESULT CVxSrcFileBase::CreateStream(VxAutoStmBufSettings& in_settings, VxUInt8 in_uMinNumBuffers) {
  if (!m_pCtx) return VX_Fail;
  const Stream::InitParams params = Stream::ParamsFromContext(*m_pCtx);
  VxAutoStmHeuristics heuristics;
  heuristics.fThroughput = 1.0f;
  heuristics.uLoopStart = 0;
  heuristics.uLoopEnd = 0;
  heuristics.uMinNumBuffers = in_uMinNumBuffers;
  heuristics.priority = params.priority;
  m_bIsMemoryStream = params.eSrcType == Stream::SrcTypeMemory;
  return Stream::CreateAutoStream(params, heuristics, in_settings, m_pStream);
}

VXRESULT CVxSrcFileBase::HandlePrefetch(bool& out_bUsedPrefetch) {
  out_bUsedPrefetch = false;
  VxUInt8* pData = nullptr;
  if (m_pCtx && !m_bIsMemoryStream && m_pCtx->IsPrefetched() && !m_pCtx->RequiresSourceSeek()) {
    const VxMediaRef& ref = m_pCtx->GetMediaRef();
    pData = ref.pData;
    m_ulSizeLeft = ref.uSize;
    out_bUsedPrefetch = pData != nullptr && ref.uSize != 0;
    m_bReadingPrefetch = out_bUsedPrefetch;
  }
  if (!out_bUsedPrefetch) {
    m_ulSizeLeft = 0;
    return VX_Success;
  }
  m_bAnalysisDataInMedia = true;
  VXRESULT e = ParseHeader(pData);
  if (e == VX_FormatNotReady) {
    // A codec that needs more than the prefetched bytes to read its header: the bank's prefetch
    // is too short for this media.
    PostSourceError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_InvalidFile;
  }
  if (e != VX_Success) return e;
  const VxUInt32 uPrefetchSize = m_ulSizeLeft;
  e = ProcessStreamBuffer(pData, true);
  if (e != VX_Success) return e;
  if (!m_bNextFetchWillLoop && !m_bNoMoreStreamData) {
    e = SetStreamPosition(uPrefetchSize);
    if (e != VX_Success) return e;
  }
  e = SkipToData();
  if (e != VX_Success) return e;
  m_bHeaderProcessed = true;
  return VX_Success;
}

VXRESULT CVxSrcFileBase::SkipToData() {
  // The header must lie in the buffer it was parsed from; a header that claims more bytes than
  // that buffer holds would move the cursor past its end.
  if (m_uDataOffset < m_uCurFileOffset || m_uDataOffset - m_uCurFileOffset > m_ulSizeLeft) {
    PostSourceError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
    return VX_InvalidFile;
  }
  ConsumeData(m_uDataOffset - m_uCurFileOffset);
  return VX_Success;
}

VXRESULT CVxSrcFileBase::ProcessFirstBuffer() {
  EnterPreBufferingState();
  VxUInt8* pBuffer = nullptr;
  VXRESULT e;
  for (;;) {
    void* p = nullptr;
    VxUInt32 uSize = 0;
    e = m_pStream->GetBuffer(p, uSize, ShouldUseAsyncIO());
    if (e == VX_NoDataReady) return VX_FormatNotReady;
    if (p) m_bStreamBufferHeld = true;
    if ((e != VX_DataReady && e != VX_NoMoreData) || !p) {
      ReleaseStreamBuffer();
      return VX_Fail;
    }
    const bool bStreamEnded = e == VX_NoMoreData;
    pBuffer = static_cast<VxUInt8*>(p);
    m_ulSizeLeft = uSize;
    m_uCurFileOffset = m_uNextFileOffset;
    e = ParseHeader(pBuffer);
    if (e != VX_FormatNotReady) break;
    // The codec took what it needed of this buffer; the next one follows it.
    m_uNextFileOffset += uSize;
    ReleaseStreamBuffer();
    if (bStreamEnded) {
      // The file ended before its header did: no later buffer can complete it.
      PostSourceError(VX::Monitor::ErrorCode_InvalidAudioFileHeader);
      return VX_InvalidFile;
    }
  }
  if (e != VX_Success) {
    ReleaseStreamBuffer();
    return e;
  }
  VX_ASSERT(m_uTotalSamples != 0 && m_uDataSize != 0);
  if (!m_pCtx || !m_pCtx->RequiresSourceSeek()) {
    if (!m_pNextAddress) {
      e = ProcessStreamBuffer(pBuffer, false);
      if (e == VX_Success) e = SkipToData();
    } else {
      e = ProcessStreamBuffer(m_pNextAddress, false);
    }
  } else {
    DropCurrentBuffer();
    e = SeekToSourceOffset();
  }
  if (e != VX_Success) {
    DropCurrentBuffer();
    return e;
  }
  m_bHeaderProcessed = true;
  return VX_Success;
}

VXRESULT CVxSrcFileBase::FetchStreamBuffer() {
  m_pNextAddress = nullptr;
  if (!m_pStream) return VX_Fail;
  if (m_pCtx) {
    VxAutoStmHeuristics h;
    m_pStream->GetHeuristics(h);
    const VxInt8 priority = (VxInt8)m_pCtx->GetPriority();
    if (h.priority != priority) {
      h.priority = priority;
      m_pStream->SetHeuristics(h);
    }
  }
  void* p = nullptr;
  VxUInt32 uSize = 0;
  VXRESULT e = m_pStream->GetBuffer(p, uSize, ShouldUseAsyncIO());
  if (e == VX_DataReady || e == VX_NoMoreData) {
    m_bNextFetchWillLoop = false;
    if (p) m_bStreamBufferHeld = true;
    if (!p || uSize == 0) {
      // The streamed file ended before the media's data did.
      ReleaseStreamBuffer();
      return VX_Fail;
    }
    m_ulSizeLeft = uSize;
    e = ProcessStreamBuffer(static_cast<VxUInt8*>(p), false);
    return e == VX_Success ? VX_DataReady : e;
  }
  return e == VX_NoDataReady ? VX_NoDataReady : VX_Fail;
}

VXRESULT CVxSrcFileBase::ProcessStreamBuffer(VxUInt8* in_pBuffer, bool in_bInMediaMemory) {
  m_uCurFileOffset = m_uNextFileOffset;
  m_uNextFileOffset += m_ulSizeLeft;
  m_pNextAddress = in_pBuffer;
  m_bBufferInMediaMemory = in_bInMediaMemory;
  const VxUInt32 uEnd = Stream_Doloop() ? m_uFileLoopEnd : DataEnd();
  if (m_uNextFileOffset >= uEnd) {
    const VxUInt32 uCut = m_uNextFileOffset - uEnd;
    m_ulSizeLeft -= uCut < m_ulSizeLeft ? uCut : m_ulSizeLeft;
    if (!Stream_Doloop()) {
      m_bNoMoreStreamData = true;
    } else {
      if (SetStreamPosition(m_uFileLoopStart) != VX_Success) return VX_Fail;
      if (m_uStreamLoopCnt > 0) --m_uStreamLoopCnt;
      m_bNextFetchWillLoop = true;
      if (!Stream_Doloop() && m_pStream) {
        // No read-ahead across the loop any more.
        VxAutoStmHeuristics h;
        m_pStream->GetHeuristics(h);
        h.uLoopEnd = 0;
        m_pStream->SetHeuristics(h);
      }
    }
  }
  return VX_Success;
}

void CVxSrcFileBase::ReleaseStreamBuffer() {
  if (m_bReadingPrefetch) {
    m_bReadingPrefetch = false;
  } else if (m_pStream && m_bStreamBufferHeld) {
    m_pStream->ReleaseBuffer();
    m_bStreamBufferHeld = false;
  }
}

void CVxSrcFileBase::DropCurrentBuffer() {
  ReleaseStreamBuffer();
  m_pNextAddress = nullptr;
  m_ulSizeLeft = 0;
}

VXRESULT CVxSrcFileBase::SetStreamPosition(VxUInt32 in_uOffset) {
  if (!m_pStream || m_pStream->SetPosition(in_uOffset, VX_MoveBegin) != VX_Success) return VX_Fail;
  m_uNextFileOffset = in_uOffset;
  return VX_Success;
}

void CVxSrcFileBase::GetStreamLoopHeuristic(bool in_bLooping, VxAutoStmHeuristics& io_heuristics) const {
  io_heuristics.uLoopStart = in_bLooping ? m_uFileLoopStart : 0;
  io_heuristics.uLoopEnd = in_bLooping ? m_uFileLoopEnd : 0;
}

VXRESULT CVxSrcFileBase::SeekToSourceOffset() {
  const VxUInt32 uPosition = GetSourceOffset();
  if (SeekStream(uPosition, m_uCurSample) != VX_Success) return VX_Fail;
  VX_ASSERT(m_uCurSample <= uPosition);
  if (m_pCtx) m_pCtx->SetSourceOffsetRemainder(uPosition - m_uCurSample);
  return VX_Success;
}

VXRESULT CVxSrcFileBase::SeekStream(VxUInt32 in_uSample, VxUInt32& out_uRealSample) {
  if (in_uSample >= m_uTotalSamples) {
    PostSourceError(VX::Monitor::ErrorCode_SeekAfterEof);
    return VX_Fail;
  }
  VxUInt32 uRealSample = 0, uFileOffset = 0;
  if (FindClosestFileOffset(in_uSample, uRealSample, uFileOffset) != VX_Success) return VX_Fail;
  if (SetStreamPosition(uFileOffset) != VX_Success) return VX_Fail;
  out_uRealSample = uRealSample;
  ResetStreamingAfterSeek();
  return VX_Success;
}

void CVxSrcFileBase::ResetStreamingAfterSeek() {
  m_uStreamLoopCnt = m_uLoopCnt;
  if (m_pStream) {
    VxAutoStmHeuristics h;
    m_pStream->GetHeuristics(h);
    GetStreamLoopHeuristic(DoLoop(), h);
    m_pStream->SetHeuristics(h);
  }
  m_bNoMoreStreamData = false;
  m_bNextFetchWillLoop = false;
  EnterPreBufferingState();
}

VXRESULT CVxSrcFileBase::ChangeSourcePosition() {
  if (SeekToSourceOffset() != VX_Success) return VX_Fail;
  DropCurrentBuffer();
  return VX_Success;
}

VXRESULT CVxSrcFileBase::StopLooping() {
  CVxSrcBaseEx::StopLooping();
  m_uStreamLoopCnt = 1;
  if (m_bNextFetchWillLoop) {
    if (m_bIsMemoryStream && m_pStream) {
      // The rest of the media is in memory: continue after the loop at once.
      if (SetStreamPosition(m_uFileLoopEnd) != VX_Success) return VX_Fail;
      m_bNoMoreStreamData = m_uFileLoopEnd == DataEnd();
      m_bNextFetchWillLoop = false;
    } else {
      // The file stream already reads the next pass: play it, then the rest of the file.
      m_uLoopCnt = 2;
    }
  }
  if (m_pStream) {
    VxAutoStmHeuristics h;
    m_pStream->GetHeuristics(h);
    h.uLoopEnd = 0;
    m_pStream->SetHeuristics(h);
  }
  return VX_Success;
}

void CVxSrcFileBase::VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
  if (m_pStream) m_pStream->Stop();
  if (in_eBehavior != VxVirtualQueueBehavior_Resume) DropCurrentBuffer();
  UpdateBufferingInfo();
}

VXRESULT CVxSrcFileBase::VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) {
  VXRESULT e = VX_Success;
  if (in_eBehavior == VxVirtualQueueBehavior_FromElapsedTime) {
    if (in_bUseSourceOffset) {
      e = SeekToSourceOffset();
    } else {
      e = SeekStream(m_uCurSample, m_uCurSample);
      if (e != VX_Success) e = SeekStream(0, m_uCurSample);
    }
  } else if (in_eBehavior == VxVirtualQueueBehavior_FromBeginning) {
    m_uCurSample = 0;
    ResetLoopCnt();
    e = SeekStream(0, m_uCurSample);
  } else {
    EnterPreBufferingState();
  }
  if (e != VX_Success) return e;
  return m_pStream ? m_pStream->Start() : VX_Fail;
}

VXRESULT CVxSrcFileBase::IsPrebufferingReady() {
  VXRESULT e = VX_DataReady;
  if (IsPreBuffering()) {
    if (!ShouldUseAsyncIO()) {
      e = VX::SrcFileServices::IsPrebufferingReady(m_pStream, m_ulSizeLeft);
      if (e == VX_DataReady) LeavePreBufferingState();
    } else {
      LeavePreBufferingState();
    }
  }
  UpdateBufferingInfo();
  return e;
}

VXRESULT CVxSrcFileBase::IsInitialPrebufferingReady() {
  VXRESULT e = VX_Success;
  if (IsPreBuffering() && !ShouldUseAsyncIO()) {
    e = VX::SrcFileServices::IsPrebufferingReady(m_pStream, m_ulSizeLeft);
    if (e == VX_DataReady)
      e = VX_Success;
    else if (e == VX_NoDataReady)
      e = VX_FormatNotReady;
  }
  UpdateBufferingInfo();
  return e;
}

void CVxSrcFileBase::UpdateBufferingInfo() {
  if (!m_pCtx || !(m_pCtx->GetRegisteredNotif() & kNotifStreamBuffering) || !g_pPositionRepository) return;
  VxInt32 iMs = 0;
  VXRESULT eState = VX_Success;
  if (m_pStream) {
    VxUInt32 uBuffered = 0;
    const VXRESULT eStatus = m_pStream->QueryBufferingStatus(uBuffered);
    const VxUInt64 uBytes = (VxUInt64)uBuffered + m_ulSizeLeft;
    VxAutoStmHeuristics h;
    m_pStream->GetHeuristics(h);
    const VxReal32 fThroughput = h.fThroughput > 0.0f ? h.fThroughput : 1.0f;
    iMs = (VxInt32)((VxReal32)uBytes / fThroughput);
    if (eStatus == VX_Fail)
      eState = VX_Fail;
    else if (eStatus == VX_NoMoreData || uBytes >= m_pStream->GetNominalBuffering())
      eState = VX_NoMoreData;
  }
  g_pPositionRepository->UpdateBufferingInfo(m_pCtx->GetPlayingID(), this, iMs, eState);
}

VXRESULT CVxSrcFileBase::StoreAnalysisData(const VxFileParser::AnalysisDataChunk& in_chunk) {
  VX_ASSERT(in_chunk.uDataSize != 0);
  if (m_bOwnsAnalysisCopy && m_pAnalysisData) VxFree(VxMemID_Processing, m_pAnalysisData);
  m_pAnalysisData = nullptr;
  m_bOwnsAnalysisCopy = false;
  if (m_bAnalysisDataInMedia) {
    m_pAnalysisData = in_chunk.pData;
    return VX_Success;
  }
  void* p = VxAlloc(VxMemID_Processing, in_chunk.uDataSize);
  if (!p) return VX_InsufficientMemory;
  std::memcpy(p, in_chunk.pData, in_chunk.uDataSize);
  m_pAnalysisData = static_cast<VxFileParser::AnalysisData*>(p);
  m_bOwnsAnalysisCopy = true;
  return VX_Success;
}

VXRESULT CVxSrcFileBase::RelocateMedia(VxUInt8* in_pNew, VxUInt8* in_pOld) {
  if ((m_bIsMemoryStream || m_bBufferInMediaMemory) && m_pNextAddress) m_pNextAddress += in_pNew - in_pOld;
  if (m_bIsMemoryStream && m_pStream) {
    VX::IVxStreamMgr* pMgr = VX::IVxStreamMgr::Get();
    return pMgr ? pMgr->RelocateMemoryStream(m_pStream, in_pNew) : VX_Fail;
  }
  return VX_Success;
}

void CVxSrcFileBase::StopStream() {
  if (m_pStream) m_pStream->Destroy();
  m_pStream = nullptr;
  m_bStreamBufferHeld = false;
  m_bReadingPrefetch = false;
  m_pNextAddress = nullptr;
  m_ulSizeLeft = 0;
  CVxSrcBaseEx::StopStream();
}
