#include "voice/VxSrcMediaStream.h"

#include <cstdio>
#include <cstring>

#include "base/VxAssert.h"
#include "playback/VxPBI.h"
#include "soundengine/VxAudioMgr.h"

namespace VX {
namespace SrcMedia {
namespace Stream {

bool ShouldUseAsyncIO() { return OfflineRendering::g_bOfflineRenderingEnabled; }

VxFileSystemFlags CreateFileSystemFlags(const InitParams& in_params) {
  VxFileSystemFlags f(in_params.bIsExternal ? 1u : 0u, in_params.uPluginID >> 16, 0, nullptr,
                      in_params.bIsLanguageSpecific, in_params.uCacheID);
  return f;
}

InitParams ParamsFromContext(const CVxPBI& in_ctx) {
  InitParams p;
  const VxSrcTypeInfo* pInfo = in_ctx.GetSrcTypeInfo();
  p.eSrcType = pInfo->GetType();
  p.fileID = pInfo->UseFilenameString() ? VX_INVALID_FILE_ID : pInfo->GetFileID();
  p.pszFileName = pInfo->UseFilenameString() ? pInfo->GetFilename() : nullptr;
  p.uCacheID = pInfo->GetCacheID();
  p.uPluginID = pInfo->pluginID;
  p.bIsLanguageSpecific = pInfo->IsLanguageSpecific();
  p.bIsExternal = pInfo->IsExternal();
  p.uLoopCnt = in_ctx.GetLooping();
  p.priority = (VxInt8)in_ctx.GetPriority();
  if (p.eSrcType == SrcTypeMemory || in_ctx.IsPrefetched()) {
    const VxMediaRef& ref = const_cast<CVxPBI&>(in_ctx).GetMediaRef();
    p.pMediaData = ref.pData;
    p.uMediaSize = ref.uSize;
  }
  return p;
}

VXRESULT Init(State& out_state, const InitParams& in_params) {
  std::memset(&out_state, 0, sizeof(out_state));
  return Reset(out_state, in_params);
}

VXRESULT Reset(State& io_state, const InitParams& in_params) {
  VX_ASSERT(io_state.pStream == nullptr);
  const bool bFile = in_params.eSrcType == SrcTypeFile;
  if (bFile && !in_params.pszFileName && in_params.fileID == VX_INVALID_FILE_ID) return VX_Fail;

  VxAutoStmHeuristics heuristics;
  heuristics.fThroughput = 1.0f;
  heuristics.uLoopStart = 0;
  heuristics.uLoopEnd = 0;
  heuristics.uMinNumBuffers = 0;
  heuristics.priority = in_params.priority;
  VxAutoStmBufSettings bufSettings;
  bufSettings.uBufferSize = 0;
  bufSettings.uMinBufferSize = 2048;
  bufSettings.uBlockSize = 0;

  io_state.uLoopCnt = in_params.uLoopCnt;
  io_state.priority = in_params.priority;
  io_state.bPrioritySynced = 0;
  io_state.bIsMemoryStream = in_params.eSrcType == SrcTypeMemory;

  IVxAutoStream* pStream = nullptr;
  VXRESULT e = CreateAutoStream(in_params, heuristics, bufSettings, pStream);
  if (e != VX_Success) return e;
  io_state.pStream = pStream;
  io_state.eHandOver = 0;
  if (!io_state.bIsMemoryStream && in_params.pMediaData && in_params.uMediaSize) {
    io_state.pPrefetchData = in_params.pMediaData;
    io_state.uPrefetchSize = in_params.uMediaSize;
    io_state.ePrefetchState = Prefetch_Pending;
  } else {
    e = pStream->Start();
    if (e != VX_Success) return e;
  }
  return VX_Success;
}

VXRESULT CreateAutoStream(const InitParams& in_params, const VxAutoStmHeuristics& in_heuristics,
                          VxAutoStmBufSettings& in_bufSettings, IVxAutoStream*& out_pStream) {
  out_pStream = nullptr;
  if (in_params.eSrcType == SrcTypeFile && !in_params.pszFileName && in_params.fileID == VX_INVALID_FILE_ID)
    return VX_Fail;
  IVxStreamMgr* pMgr = IVxStreamMgr::Get();
  if (!pMgr) return VX_Fail;
  const bool bMemory = in_params.eSrcType == SrcTypeMemory;
  VXRESULT e;
  IVxAutoStream* pStream = nullptr;
  if (bMemory) {
    if (!in_params.pMediaData) return VX_NoDataReady;
    e = pMgr->CreateAuto(in_params.pMediaData, in_params.uMediaSize, in_heuristics, pStream);
  } else {
    VxFileSystemFlags flags = CreateFileSystemFlags(in_params);
    VxFileOpenData open;
    open.pFlags = &flags;
    if (in_params.pszFileName)
      open.pszFileName = in_params.pszFileName;
    else
      open.fileID = in_params.fileID;
    e = pMgr->CreateAuto(open, in_heuristics, &in_bufSettings, pStream, ShouldUseAsyncIO(), false);
  }
  if (e != VX_Success) return e;
  if (!pStream) return VX_Fail;
  if (!bMemory && in_params.fileID != VX_INVALID_FILE_ID) {
    char szName[16];
    snprintf(szName, sizeof(szName), "%u", (unsigned)in_params.fileID);
    pStream->SetStreamName(szName);
  }
  out_pStream = pStream;
  return VX_Success;
}

void Term(State& io_state) {
  if (io_state.pStream) io_state.pStream->Destroy();
  io_state.pStream = nullptr;
  io_state.bStreamBufferHeld = 0;
  io_state.bPrioritySynced = 0;
}

void SyncPriority(State& io_state, VxInt8 in_priority) {
  io_state.priority = in_priority;
  io_state.bPrioritySynced = 0;
  if (!io_state.pStream) return;
  VxAutoStmHeuristics h;
  io_state.pStream->GetHeuristics(h);
  if (h.priority != in_priority) {
    h.priority = in_priority;
    io_state.pStream->SetHeuristics(h);
  }
  io_state.bPrioritySynced = 1;
}

VXRESULT ReadStreamBuffer(State& io_state, VxUInt8*& out_pData, VxUInt32& out_uSize) {
  out_pData = nullptr;
  out_uSize = 0;
  if (io_state.ePrefetchState == Prefetch_Pending) {
    VX_ASSERT(io_state.uFileOffset < io_state.uPrefetchSize);
    if (io_state.uFileOffset >= io_state.uPrefetchSize) return VX_Fail;
    ForgetCurrentBuffer(io_state);
    out_pData = io_state.pPrefetchData + io_state.uFileOffset;
    out_uSize = io_state.uPrefetchSize - io_state.uFileOffset;
    io_state.ePrefetchState = Prefetch_InUse;
    io_state.bCurIsPrefetch = 1;
    return VX_DataReady;
  }
  if (!io_state.pStream || io_state.bHasNoMoreData) return VX_Fail;
  ForgetCurrentBuffer(io_state);
  SetPriority(io_state, io_state.priority);
  void* p = nullptr;
  VxUInt32 uSize = 0;
  const VXRESULT e = io_state.pStream->GetBuffer(p, uSize, ShouldUseAsyncIO());
  if (p) {
    io_state.bStreamBufferHeld = 1;
    io_state.bCurIsPrefetch = 0;
  }
  out_pData = static_cast<VxUInt8*>(p);
  out_uSize = p ? uSize : 0;
  return e;
}

VXRESULT CommitStreamBuffer(State& io_state, VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX_ASSERT(io_state.uFileSize != 0 && (io_state.uLoopEnd != 0 || !WillLoop(io_state)));
  io_state.pNextAddress = in_pData;
  io_state.uSizeLeft = in_uSize;
  io_state.uCurFileOffset = io_state.uFileOffset;
  io_state.uFileOffset += in_uSize;

  const bool bMustStart = io_state.ePrefetchState == Prefetch_InUse && io_state.eHandOver == 0;
  const VxUInt32 uLimit = WillLoop(io_state) ? io_state.uLoopEnd : io_state.uFileSize;
  if (io_state.uFileOffset < uLimit) {
    if (bMustStart && SetStreamPosition(io_state, io_state.uFileOffset) != VX_Success) return VX_Fail;
  } else {
    // The buffer reaches the limit: trim what lies past it (all of it when it starts past it).
    const VxUInt32 uPast = io_state.uFileOffset - uLimit;
    io_state.uSizeLeft = uPast < io_state.uSizeLeft ? io_state.uSizeLeft - uPast : 0;
    io_state.uFileOffset = io_state.uCurFileOffset + io_state.uSizeLeft;
    if (!WillLoop(io_state)) {
      io_state.bHasNoMoreData = 1;
    } else {
      if (SetStreamPosition(io_state, io_state.uLoopStart) != VX_Success) return VX_Fail;
      if (io_state.uLoopCnt > 1) --io_state.uLoopCnt;
      io_state.bNextFetchWillLoop = 1;
      if (io_state.uLoopCnt == 1 && io_state.pStream) {
        VxAutoStmHeuristics h;
        io_state.pStream->GetHeuristics(h);
        h.uLoopStart = 0;
        h.uLoopEnd = 0;
        io_state.pStream->SetHeuristics(h);
      }
    }
  }
  if (bMustStart) {
    if (!io_state.pStream || io_state.pStream->Start() != VX_Success) return VX_Fail;
    io_state.eHandOver = 1;
  } else if (io_state.eHandOver == 1) {
    io_state.eHandOver = 2;
  }
  return VX_Success;
}

VXRESULT DiscardStreamBuffer(State& io_state, VxUInt32 in_uSize) {
  io_state.uFileOffset += in_uSize;
  ForgetCurrentBuffer(io_state);
  if (io_state.bCurIsPrefetch) {
    // The stream continues after the prefetched bytes, as a commit would have had it.
    io_state.bCurIsPrefetch = 0;
    io_state.ePrefetchState = Prefetch_Done;
    if (SetStreamPosition(io_state, io_state.uFileOffset) != VX_Success) return VX_Fail;
    if (!io_state.pStream || io_state.pStream->Start() != VX_Success) return VX_Fail;
    io_state.eHandOver = 2;
    return VX_Success;
  }
  if (io_state.bStreamBufferHeld && io_state.pStream) io_state.pStream->ReleaseBuffer();
  io_state.bStreamBufferHeld = 0;
  return VX_Success;
}

VXRESULT FetchStreamBuffer(State& io_state) {
  VxUInt8* p = nullptr;
  VxUInt32 uSize = 0;
  const VXRESULT e = ReadStreamBuffer(io_state, p, uSize);
  if (e == VX_DataReady || e == VX_NoMoreData) {
    io_state.bNextFetchWillLoop = 0;
    // A buffer of 0 bytes: the streamed file ended before its data did.
    if (!p || uSize == 0) return VX_InvalidFile;
    return CommitStreamBuffer(io_state, p, uSize) == VX_Success ? VX_DataReady : VX_Fail;
  }
  return e == VX_NoDataReady ? VX_NoDataReady : VX_Fail;
}

void ReleaseStreamBuffer(State& io_state) {
  if (io_state.bCurIsPrefetch) {
    // Prefetched data is the bank's: nothing goes back to the stream.
    io_state.bCurIsPrefetch = 0;
    if (io_state.ePrefetchState == Prefetch_InUse) io_state.ePrefetchState = Prefetch_Done;
    return;
  }
  if (io_state.bStreamBufferHeld && io_state.pStream) io_state.pStream->ReleaseBuffer();
  io_state.bStreamBufferHeld = 0;
}

VXRESULT SetStreamPosition(State& io_state, VxUInt32 in_uOffset) {
  if (!io_state.pStream || io_state.pStream->SetPosition((VxInt64)in_uOffset, VX_MoveBegin) != VX_Success)
    return VX_Fail;
  io_state.uFileOffset = in_uOffset;
  return VX_Success;
}

VXRESULT EnsureStreamIsRunning(State& io_state) { return io_state.pStream ? io_state.pStream->Start() : VX_Fail; }

void UpdateLooping(State& io_state, VxUInt32 in_uLoopStart, VxUInt32 in_uLoopEnd, VxUInt16 in_uLoopCnt) {
  io_state.uLoopStart = in_uLoopStart;
  io_state.uLoopEnd = in_uLoopEnd;
  io_state.uLoopCnt = in_uLoopCnt;
  if (!io_state.pStream) return;
  VxAutoStmHeuristics h;
  io_state.pStream->GetHeuristics(h);
  h.uLoopStart = in_uLoopCnt != 1 ? in_uLoopStart : 0;
  h.uLoopEnd = in_uLoopCnt != 1 ? in_uLoopEnd : 0;
  io_state.pStream->SetHeuristics(h);
}

VXRESULT Seek(State& io_state, VxUInt32 in_uFileOffset, VxUInt16 in_uLoopCnt) {
  VXRESULT e;
  if (io_state.pNextAddress && in_uFileOffset >= io_state.uCurFileOffset &&
      (VxUInt64)in_uFileOffset < (VxUInt64)io_state.uCurFileOffset + io_state.uSizeLeft && !io_state.bNextFetchWillLoop &&
      in_uLoopCnt == io_state.uLoopCnt) {
    ConsumeData(io_state, in_uFileOffset - io_state.uCurFileOffset);
    e = VX_PartialSuccess;
  } else if (io_state.ePrefetchState != Prefetch_None && in_uFileOffset < io_state.uPrefetchSize) {
    io_state.ePrefetchState = Prefetch_Pending;
    io_state.eHandOver = 0;
    io_state.uFileOffset = in_uFileOffset;
    e = VX_Success;
  } else {
    if (io_state.ePrefetchState != Prefetch_None) io_state.ePrefetchState = Prefetch_Done;
    e = SetStreamPosition(io_state, in_uFileOffset);
    if (e != VX_Success) return e;
  }
  if (e != VX_PartialSuccess) {
    io_state.bHasNoMoreData = 0;
    io_state.bNextFetchWillLoop = 0;
  }
  UpdateLooping(io_state, io_state.uLoopStart, io_state.uLoopEnd, in_uLoopCnt);
  // With the prefetch pending the stream starts at the hand-over, behind the prefetched bytes.
  if (io_state.ePrefetchState != Prefetch_Pending && EnsureStreamIsRunning(io_state) != VX_Success) e = VX_Fail;
  return e;
}

VXRESULT StopLooping(State& io_state) {
  io_state.uLoopCnt = 1;
  if (io_state.bNextFetchWillLoop && io_state.bIsMemoryStream) {
    if (SetStreamPosition(io_state, io_state.uLoopEnd) != VX_Success) return VX_Fail;
    if (io_state.uLoopEnd == io_state.uFileSize) io_state.bHasNoMoreData = 1;
    io_state.bNextFetchWillLoop = 0;
  }
  if (io_state.pStream) {
    VxAutoStmHeuristics h;
    io_state.pStream->GetHeuristics(h);
    h.uLoopStart = 0;
    h.uLoopEnd = 0;
    io_state.pStream->SetHeuristics(h);
  }
  return VX_Success;
}

VXRESULT RelocateMedia(State& io_state, VxUInt8* in_pNew, VxUInt8* in_pOld) {
  const VxIntPtr iDelta = (VxIntPtr)in_pNew - (VxIntPtr)in_pOld;
  if (io_state.pPrefetchData == in_pOld) io_state.pPrefetchData = in_pNew;
  if (io_state.pNextAddress && (io_state.bIsMemoryStream || io_state.bCurIsPrefetch))
    io_state.pNextAddress = (VxUInt8*)((VxIntPtr)io_state.pNextAddress + iDelta);
  if (io_state.bIsMemoryStream && io_state.pStream) {
    IVxStreamMgr* pMgr = IVxStreamMgr::Get();
    return pMgr ? pMgr->RelocateMemoryStream(io_state.pStream, in_pNew) : VX_Fail;
  }
  return VX_Success;
}

}  // namespace Stream
}  // namespace SrcMedia
}  // namespace VX
