// Live media swap: the authoring tool announces new content for a source, the engine reads the
// new media file through the stream manager, stops what plays the old bytes and installs the new
// ones as an authoring copy that the media table prefers. Everything here runs under the media
// lock: announcements on their callers' threads, the poll on the audio thread.
#include <cstring>

#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "comm/VxCommCentral.h"
#include "events/VxURenderer.h"
#include "gamesync/VxRTPCKey.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/IVxStreamMgr.h"

namespace {

void PostSwapCode(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, VxUInt32 in_sourceID) {
  VxMonitor::Monitor_PostCodeWithParam(in_eCode, in_eLevel, in_sourceID);
}

// Reads the whole file of a started swap into a buffer of its own. The read waits only when the
// engine renders offline (the frame must not wait on a file otherwise).
VXRESULT ReadMediaFile(VX::IVxStdStream* in_pStream, VxSwappingMediaInfo& io_swap) {
  if (io_swap.pInMemoryData) {
    VxFree(io_swap.memID, io_swap.pInMemoryData);
    io_swap.pInMemoryData = nullptr;
    io_swap.uSize = 0;
  }
  VxStreamInfo info;
  in_pStream->GetInfo(info);
  const VxUInt32 uAlign = in_pStream->GetBlockSize() > 16 ? in_pStream->GetBlockSize() : 16;
  if (info.uSize == 0 || !info.bIsOpen || info.uSize > 0xFFFFFFFFull - uAlign) return VX_InvalidFile;
  const VxUInt32 uFile = (VxUInt32)info.uSize;
  const VxUInt32 uRounded = (uFile + uAlign - 1) / uAlign * uAlign;
  VX_ASSERT(io_swap.pInMemoryData == nullptr);
  io_swap.pInMemoryData = static_cast<VxUInt8*>(VxAllocAligned(kVxMemID_AuthoringMedia, uRounded, uAlign));
  if (!io_swap.pInMemoryData) return VX_InsufficientMemory;
  io_swap.uSize = uFile;
  io_swap.memID = kVxMemID_AuthoringMedia;
  const bool bWait = __atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE);
  VxUInt32 uRead = 0;
  // A throughput of 1 MiB per second: the deadline of the whole read in ms.
  VXRESULT eRes = in_pStream->Read(io_swap.pInMemoryData, uRounded, bWait, 50, (VxReal32)uRounded / 1048.576f, uRead);
  if (eRes == VX_Success) {
    const VxStmStatus eStatus = in_pStream->GetStatus();
    if (eStatus == VX_StmStatusCompleted)
      io_swap.uSize = uRead;
    else if (eStatus != VX_StmStatusPending)
      eRes = VX_Fail;
  }
  if (eRes != VX_Success) {
    VxFree(io_swap.memID, io_swap.pInMemoryData);
    io_swap.pInMemoryData = nullptr;
    io_swap.uSize = 0;
  }
  return eRes;
}

// Stops the instances that play in_pMedia (and what their sounds still have pending); true when
// there was one.
bool StopAllPlaying(const VxUInt8* in_pMedia) {
  struct Walk {
    const VxUInt8* pMedia;
    bool bStopped;
  } walk = {in_pMedia, false};
  CVxURenderer::ForEachPBI(
      [](CVxPBI* in_pPBI, void* in_pCookie) {
        Walk& w = *static_cast<Walk*>(in_pCookie);
        if (!in_pPBI->IsSourceUsingThisMedia(w.pMedia)) return;
        in_pPBI->_Stop(TransParams(), true);
        if (g_pPendingActionMgr && in_pPBI->GetParameterNode())
          g_pPendingActionMgr->StopPendingAction(in_pPBI->GetParameterNode(), nullptr, 0);
        w.bStopped = true;
      },
      &walk);
  return walk.bStopped;
}

}  // namespace

bool CVxBankMgr::IsAuthoringToolConnected() { return g_pCommCentral && g_pCommCentral->IsConnected(); }

VxSwappingMediaInfo* CVxBankMgr::FindSwappingMedia(VxUInt32 in_mediaID) {
  for (VxUInt32 i = 0; i < m_SwappingMedia.Length(); ++i)
    if (m_SwappingMedia[i]->pEntry && m_SwappingMedia[i]->pEntry->GetSourceID() == in_mediaID) return m_SwappingMedia[i];
  return nullptr;
}

void CVxBankMgr::DestroySwap(VxSwappingMediaInfo& io_swap) {
  if (io_swap.pStream) {
    io_swap.pStream->Destroy();
    io_swap.pStream = nullptr;
  }
  if (io_swap.pEntry) {
    ReleaseEntry(io_swap.pEntry->GetSourceID(), io_swap.pEntry);
    io_swap.pEntry = nullptr;
  }
  if (io_swap.pInMemoryData) {
    VxFree(io_swap.memID, io_swap.pInMemoryData);
    io_swap.pInMemoryData = nullptr;
  }
  VxDelete(kVxMemID_SwapRecord, &io_swap);
}

void CVxBankMgr::RemoveSwap(VxSwappingMediaInfo* in_pSwap) {
  for (VxUInt32 i = 0; i < m_SwappingMedia.Length(); ++i) {
    if (m_SwappingMedia[i] != in_pSwap) continue;
    m_SwappingMedia.EraseSwap(i);
    __atomic_store_n(&m_uNumSwaps, m_SwappingMedia.Length(), __ATOMIC_RELEASE);
    DestroySwap(*in_pSwap);
    return;
  }
}

void CVxBankMgr::CleanupAfterUpdateFailure(VxMediaEntry* in_pEntry) {
  if (in_pEntry->CleanupAfterUpdateFailure()) ReleaseEntry(in_pEntry->GetSourceID(), in_pEntry);
}

VXRESULT CVxBankMgr::UpdateAuthMedia(VxUInt32 in_mediaID, VxUInt32 in_uContentHash, VxUInt32 in_eMode,
                                     bool in_bReevaluate) {
  if (in_uContentHash == 0xFFFFFFFFu) return VX_Fail;
  VxAutoLock<CVxLock> lock(m_MediaLock);
  VxMediaEntry* pEntry = FindOrCreateEntry(in_mediaID);
  if (!pEntry) return VX_InsufficientMemory;
  pEntry->SetSourceID(in_mediaID);
  // An entry made here that ends up held by nobody leaves the table again.
  auto unheld = [&](VXRESULT in_eRes) {
    if (pEntry->GetRefCount() == 0) m_MediaHashTable.Unset(in_mediaID);
    return in_eRes;
  };
  if (pEntry->FindCachedMedia(in_uContentHash)) return unheld(VX_DataReady);
  if (!IsLiveAssetSwapEnabled()) return unheld(pEntry->FindSuitableMedia() ? VX_DataReady : VX_Fail);

  VxSwappingMediaInfo* pSwap = FindSwappingMedia(in_mediaID);
  bool bInterrupted = false;
  if (pSwap && pEntry->AuthoringUpdate()) {
    if (pSwap->uRequestedHash == in_uContentHash && pSwap->pStream) return VX_NoDataReady;  // in flight
    if (pSwap->pStream) {
      pSwap->pStream->Destroy();
      pSwap->pStream = nullptr;
      if (pSwap->pInMemoryData) {
        VxFree(pSwap->memID, pSwap->pInMemoryData);
        pSwap->pInMemoryData = nullptr;
        pSwap->uSize = 0;
      }
      pSwap->bNotStarted = true;
      bInterrupted = true;
    }
  }
  pEntry->SetExpectedHash(in_uContentHash);
  pEntry->SetSourceID(in_mediaID, true);
  if (!pSwap) {
    if (in_eMode != UpdateMode_Force && !pEntry->HasMedia()) return VX_NoDataReady;  // starts when asked for
    pSwap = VxNew(kVxMemID_SwapRecord, VxSwappingMediaInfo)();
    if (!pSwap || !m_SwappingMedia.AddLast(pSwap)) {
      if (pSwap) VxDelete(kVxMemID_SwapRecord, pSwap);
      return VX_InsufficientMemory;
    }
    __atomic_store_n(&m_uNumSwaps, m_SwappingMedia.Length(), __ATOMIC_RELEASE);
    pSwap->pEntry = pEntry;
    pEntry->AddRef();
  }
  pSwap->uRequestedHash = in_uContentHash;
  pSwap->bReevaluate = pSwap->bReevaluate || in_bReevaluate;
  if (in_eMode != UpdateMode_Deferred || bInterrupted) return StartMediaSwap(pSwap);
  return VX_NoDataReady;
}

VXRESULT CVxBankMgr::LoadAuthMedia(VxUInt32 in_mediaID, bool in_bReevaluate) {
  if (!IsLiveAssetSwapEnabled()) return VX_Fail;
  VxAutoLock<CVxLock> lock(m_MediaLock);
  VxSwappingMediaInfo* pSwap = FindSwappingMedia(in_mediaID);
  if (!pSwap) {
    pSwap = VxNew(kVxMemID_SwapRecord, VxSwappingMediaInfo)();
    if (!pSwap || !m_SwappingMedia.AddLast(pSwap)) {
      if (pSwap) VxDelete(kVxMemID_SwapRecord, pSwap);
      return VX_InsufficientMemory;
    }
    __atomic_store_n(&m_uNumSwaps, m_SwappingMedia.Length(), __ATOMIC_RELEASE);
    VxMediaEntry* pEntry = FindOrCreateEntry(in_mediaID);
    if (!pEntry) {
      RemoveSwap(pSwap);
      return VX_InsufficientMemory;
    }
    pSwap->pEntry = pEntry;
    pEntry->AddRef();
    pEntry->SetSourceID(in_mediaID, true);
  }
  pSwap->bReevaluate = pSwap->bReevaluate || in_bReevaluate;
  if (pSwap->pStream) return VX_NoDataReady;
  return StartMediaSwap(pSwap);
}

VXRESULT CVxBankMgr::StartMediaSwap(VxSwappingMediaInfo* in_pSwap) {
  VxMediaEntry* pEntry = in_pSwap->pEntry;
  const VxUInt32 sourceID = pEntry->GetSourceID();
  if (pEntry->FindCachedMedia(pEntry->GetExpectedHash())) {
    CleanupAfterUpdateFailure(pEntry);
    RemoveSwap(in_pSwap);
    return VX_DataReady;
  }
  if (m_uAuthoringMediaSize >= m_uAuthoringMediaLimit) {
    FreeCachedMedia();
    if (m_uAuthoringMediaSize >= m_uAuthoringMediaLimit) {
      // The record waits, not started, until the media is asked for again.
      PostSwapCode(VX::Monitor::ErrorCode_MediaErrorVexloMRUFull, VX::Monitor::ErrorLevel_Error, sourceID);
      return VX_InsufficientMemory;
    }
  }
  VX::IVxStreamMgr* pMgr = VX::IVxStreamMgr::Get();
  VXRESULT eRes = VX_StreamMgrNotInitialized;
  if (pMgr) {
    VxFileSystemFlags flags;
    flags.uCompanyID = 0;
    flags.uCodecID = 1;  // a media file
    flags.uCustomParamSize = 0;
    flags.pCustomParam = nullptr;
    flags.bIsLanguageSpecific = false;
    VxFileOpenData open(sourceID, VX_OpenModeRead, &flags);
    VX::IVxStdStream* pStream = nullptr;
    // Asynchronous, except offline, where the frame waits on the file as the read will.
    eRes = pMgr->CreateStd(open, pStream, __atomic_load_n(&OfflineRendering::g_bOfflineRenderingEnabled, __ATOMIC_ACQUIRE));
    if (eRes == VX_Success) {
      in_pSwap->pStream = pStream;
      in_pSwap->bNotStarted = false;
      return VX_NoDataReady;
    }
  }
  PostSwapCode(VX::Monitor::ErrorCode_MediaErrorFromVexlo, VX::Monitor::ErrorLevel_Error, sourceID);
  CleanupAfterUpdateFailure(pEntry);
  RemoveSwap(in_pSwap);
  return VX_Fail;
}

void CVxBankMgr::UpdateSwappingMedia() {
  ++m_uSwapUpdates;
  if (NumSwappingMedia() == 0) return;
  VxAutoLock<CVxLock> lock(m_MediaLock);
  for (VxUInt32 i = 0; i < m_SwappingMedia.Length();) {
    VxSwappingMediaInfo& swap = *m_SwappingMedia[i];
    if (swap.bNotStarted) {
      ++i;
      continue;
    }
    VxStmStatus eState = swap.pStream ? swap.pStream->GetStatus() : VX_StmStatusError;
    if (eState == VX_StmStatusIdle)
      eState = ReadMediaFile(swap.pStream, swap) == VX_Success ? swap.pStream->GetStatus() : VX_StmStatusError;
    if (eState == VX_StmStatusCompleted && !OnMediaSwap(swap)) eState = VX_StmStatusPending;
    if (!swap.pStream || eState == VX_StmStatusError || eState == VX_StmStatusCancelled) {
      if (eState == VX_StmStatusError)
        PostSwapCode(VX::Monitor::ErrorCode_MediaErrorFromVexlo, VX::Monitor::ErrorLevel_Error,
                     swap.pEntry->GetSourceID());
      CleanupAfterUpdateFailure(swap.pEntry);
    }
    if (eState == VX_StmStatusPending) {
      ++i;
      continue;
    }
    m_SwappingMedia.Erase(i);  // in place: the others keep their order
    __atomic_store_n(&m_uNumSwaps, m_SwappingMedia.Length(), __ATOMIC_RELEASE);
    DestroySwap(swap);
  }
}

bool CVxBankMgr::OnMediaSwap(VxSwappingMediaInfo& io_swap) {
  VxMediaEntry* pEntry = io_swap.pEntry;
  const VxUInt32 sourceID = pEntry->GetSourceID();
  const VxUInt8* pOld = nullptr;
  if (VxMediaInfo* pManaged = pEntry->GetManagedMediaInfo()) {
    pOld = pManaged->pInMemoryData;
    // What plays the old bytes stops first; the swap waits until it is gone.
    if (StopAllPlaying(pOld)) return false;
    if (pManaged->cUsers == 0) {
      // Old authoring copies freed with the others no longer count against the tool's room.
      const VxUInt32 uAuthoring = pEntry->BytesOf(VxMediaInfo::Authoring);
      pEntry->FreePreparedMedia();
      m_uAuthoringMediaSize -= uAuthoring < m_uAuthoringMediaSize ? uAuthoring : m_uAuthoringMediaSize;
      pOld = nullptr;
    } else {
      pManaged->bRemoveWhenUnused = true;
    }
  }
  VxStreamInfo info;
  io_swap.pStream->GetInfo(info);
  VxUInt32 uRead = 0;
  io_swap.pStream->GetData(uRead);
  io_swap.uSize = uRead;
  m_uAuthoringMediaSize += io_swap.uSize;
  if (m_uAuthoringMediaSize > m_uAuthoringMediaLimit) FreeCachedMedia();
  if (io_swap.uSize == info.uSize &&
      pEntry->AddMedia(io_swap.pInMemoryData, io_swap.uSize, io_swap.memID, VxMediaInfo::Authoring) == VX_Success) {
    io_swap.pInMemoryData = nullptr;  // the entry's now
    CVxURenderer::ResetPluginsUsingThisMedia(pOld, sourceID);
    if (io_swap.bReevaluate) CVxLEngine::ReevaluateGraph(true);
    PostSwapCode(VX::Monitor::ErrorCode_MediaUpdatedFromVexlo, VX::Monitor::ErrorLevel_Message, sourceID);
  } else {
    m_uAuthoringMediaSize -= io_swap.uSize < m_uAuthoringMediaSize ? io_swap.uSize : m_uAuthoringMediaSize;
    PostSwapCode(VX::Monitor::ErrorCode_MediaErrorFromVexlo, VX::Monitor::ErrorLevel_Error, sourceID);
  }
  return true;
}

void CVxBankMgr::FreeCachedMedia() {
  while (m_uAuthoringMediaSize >= m_uAuthoringMediaLimit) {
    VxMediaEntry* pTail = VxMediaEntry::UnusedTail();
    if (!pTail) break;
    VxUInt32 uSize = 0, uHash = 0;
    if (!pTail->FreeAuthoringMedia(uSize, uHash)) {
      // Nothing of the tool's to free there: out of the list, so that the walk ends.
      pTail->LeaveUnusedList();
      continue;
    }
    VX_ASSERT(uSize > 0);
    m_uAuthoringMediaSize -= uSize < m_uAuthoringMediaSize ? uSize : m_uAuthoringMediaSize;
  }
}
