// CVxAutoStmBase: an automatic stream's read-ahead, sized from the client's throughput and the
// device's target buffering, with loops and in-order grants; CVxAutoStmMemory serves the same
// interface over memory the caller holds.
#pragma once

#include "memory/VxBlockRecycler.h"
#include "stream/VxDeviceBase.h"

namespace VX {
namespace StreamMgr {

constexpr VxReal32 VX_MINIMAL_THROUGHPUT = 1.0f;

// Whether the automatic streams re-walk their lists at every change of buffering to check the
// virtual-buffering total they keep as they go (with assertions on). The walk costs as much as the
// rest of a buffering update, on the I/O thread at every transfer and in the client's GetBuffer
// and ReleaseBuffer, so it is off by default even in builds with assertions; the streaming tests
// turn it on, because a wrong total shows up there only much later, as a wrong schedule. Set it
// before any stream exists (it is read without synchronisation).
extern bool g_bStreamSlowChecks;

class CVxAutoStmBase : public CVxStmTask, public IVxAutoStream {
 public:
  typedef VxListBare<CVxStmMemView, VxStmMemViewNextItem, VxCountPolicyWithCount> BufferList;

  CVxAutoStmBase();
  ~CVxAutoStmBase() override;

  VXRESULT Init(const VxAutoStmHeuristics& in_heuristics, VxAutoStmBufSettings* in_pBufferSettings);

  // IVxAutoStream
  void Destroy() override;
  void GetInfo(VxStreamInfo& out_info) override { CVxStmTask::GetInfo(out_info); }
  VxFileDesc* GetFileDescriptor() override { return m_pFileDesc; }
  void GetHeuristics(VxAutoStmHeuristics& out_heuristics) override;
  VXRESULT SetHeuristics(const VxAutoStmHeuristics& in_heuristics) override;
  VXRESULT SetMinimalBufferSize(VxUInt32 in_uMinBufferSize) override;
  VXRESULT SetStreamName(const char* in_pszName) override { return CVxStmTask::SetStreamName(in_pszName); }
  VxUInt32 GetBlockSize() override { return m_uLLBlockSize; }
  VXRESULT QueryBufferingStatus(VxUInt32& out_uNumBytesAvailable) override;
  VxUInt32 GetNominalBuffering() override;
  VXRESULT Start() override;
  VXRESULT Stop() override;
  VxUInt64 GetPosition(bool* out_pbEndOfStream) override;
  VXRESULT SetPosition(VxInt64 in_iMoveOffset, VxMoveMethod in_eMoveMethod) override;
  VXRESULT GetBuffer(void*& out_pBuffer, VxUInt32& out_uSize, bool in_bWait) override;
  VXRESULT ReleaseBuffer() override;

  // CVxStmTask
  VXRESULT Open(const VxFileOpenData& in_fileOpen, bool in_bIsAutomaticStream) override;
  void OnFileDeferredOpen(const VxAsyncFileOpenData& in_openData, VXRESULT in_eResult) override;
  void Kill() override;
  // Lock-free (no allocation, no lock): the scheduler asks every task for it at each choice. The
  // deadline is virtual buffering / throughput, kept by SetVirtualBuffering and SetThroughput
  // (under the status lock) and stored whole, so a value read here is an old or a new one. Inline:
  // the scheduler calls it directly for automatic and caching streams.
  VxReal32 EffectiveDeadline() override {
    VxReal32 fDeadline;
    __atomic_load(&m_fDeadlineKey, &fDeadline, __ATOMIC_RELAXED);
    return fDeadline;
  }
  void GetStreamData(VxStreamData& out_data) override;
  void ProfileAllowDestruction() override;
  void SetCachingBufferSize(VxUInt32 in_uBytes) override;
  VxUInt32 GetVirtualBufferingSize() override { return __atomic_load_n(&m_uVirtualBufferingSize, __ATOMIC_RELAXED); }
  void StartCaching() override;
  VxUInt32 StopCaching(VxUInt32 in_uBytesNeeded) override;
  VxUInt32 ReleaseCachingBuffers(VxUInt32 in_uBytesNeeded) override;
  void OnDestroyable() override { UpdateSchedulingStatus(); }

  void UpdateSchedulingStatus();
  void AddMemView(CVxStmMemView* in_pView, bool in_bStoreData);
  void UpdateTaskStatus(VXRESULT in_eResult, bool in_bTransfersRemain);
  void GetPositionForNextTransfer(VxUInt64& out_uPosition, VxUInt32& out_uSize, bool& out_bEof);
  // Where the next transfer starts: after the last byte buffered or on its way, or at the loop
  // start once that reaches the loop end.
  VxUInt64 NextTransferPosition();
  // A client position at or past the loop end continues at the loop start, where the transfers go.
  void WrapClientPositionAtLoopEnd();
  // Where the next buffer the client takes must start: the loop start for a client at or past the
  // loop end (a seek there, which leaves the block-aligned expected position possibly below the
  // loop end, or a loop set while the client stands there), else the expected position.
  VxUInt64 ClientBufferStart() const;
  bool ClientIsAtLoopEnd() const;
  void DestroyBuffer(CVxStmMemView* in_pView);
  VxUInt64 GetFirstBufferPosition();
  bool NeedsBuffering(VxUInt32 in_uSize) { return in_uSize < GetNominalBuffering(); }
  VxUInt32 GetEffectiveViewSize(CVxStmMemView* in_pView) const;
  void ForceFilePosition(VxUInt64 in_uPosition);
  bool HasIOError() const { return m_bIOError; }

 protected:
  // Device-specific parts.
  virtual VxUInt64 GetVirtualFilePosition() = 0;
  virtual void CancelAllPendingTransfers() = 0;
  virtual void CancelInconsistentPendingTransfers(VxUInt64 in_uExpectedPosition) = 0;
  virtual void FlushSmallBuffersAndPendingTransfers(VxUInt32 in_uMinSize) = 0;
  virtual void SetLoopEnd(VxUInt32 in_uLoopEnd) = 0;
  virtual void CheckVirtualBufferingConsistency() = 0;

  // Whether the device's cache may hold this stream's next data: without a cache, or for a file
  // that has no cache identity, a cache-only transfer can never find any, so it is not tried
  // (trying costs the I/O-thread lock and a completion that finds nothing).
  bool MayFindInCache() const { return m_uCacheID != VX_INVALID_FILE_ID && m_pDevice->UseCache(); }
  bool NeedsNoMoreTransfer(VxUInt32 in_uSize) {
    return m_bRequiresScheduling ? false : in_uSize >= m_uVirtualBufferingSize;
  }
  // The scheduler reads these two without the status lock (EffectiveDeadline): they are written
  // under the lock as before, but whole, so that a reader sees an old or a new value, never a torn
  // one. A value a moment old only changes which stream is served first.
  // Each also stores the deadline again (the other input is stable under the same lock); an
  // unchanged value is not written, so that the scheduler's cached copy of the line stays valid.
  void SetVirtualBuffering(VxUInt32 in_uSize) {
    __atomic_store_n(&m_uVirtualBufferingSize, in_uSize, __ATOMIC_RELAXED);
    StoreDeadlineKey((VxReal32)in_uSize / m_fThroughput);
  }
  void SetThroughput(VxReal32 in_fThroughput) {
    __atomic_store(&m_fThroughput, &in_fThroughput, __ATOMIC_RELAXED);
    StoreDeadlineKey((VxReal32)m_uVirtualBufferingSize / in_fThroughput);
  }
  void StoreDeadlineKey(VxReal32 in_fDeadline) {
    VxReal32 fOld;
    __atomic_load(&m_fDeadlineKey, &fOld, __ATOMIC_RELAXED);
    if (fOld != in_fDeadline) {
      __atomic_store(&m_fDeadlineKey, &in_fDeadline, __ATOMIC_RELAXED);
      NoteSchedulingChange();
    }
  }
  void SetReachedEof(bool in_bEof);
  void SetRunning(bool in_bRunning);
  void UpdateReadyForIO();
  VXRESULT PostOpenHelper();
  VXRESULT AdjustBufferingSettings();
  CVxStmMemView* GetReadBuffer(void*& out_pBuffer, VxUInt32& out_uSize);
  void Flush();
  VXRESULT StartLocked();

  // The two inputs of EffectiveDeadline side by side: the scheduler reads them of every task at
  // every choice.
  VxReal32 m_fThroughput;
  VxUInt32 m_uVirtualBufferingSize;
  VxUInt64 m_uCurPosition;
  VxUInt64 m_uNextExpectedFilePosition;
  VxFileID m_uCacheID;
  VxUInt32 m_uCachingBufferSize;  // caching streams: bytes of the file to keep; 0 until known
  VxUInt32 m_uLoopStart;
  VxUInt32 m_uLoopEnd;
  VxUInt32 m_uBufferSize;
  VxUInt32 m_uMinBufferSize;
  VxUInt32 m_uUserBlockSize;
  VxUInt32 m_uBlockSize;
  VxUInt32 m_uLowLevelBytesTransferred;
  BufferList m_listBuffers;
  VxUInt8 m_uNextToGrant;
  VxUInt8 m_uMinNumBuffers;
  bool m_bIsRunning;
  bool m_bIOError;
  bool m_bWasStarted;
  bool m_bCachingSizeSet;
  VxUInt32 m_uReqBufferSize;
  VxUInt32 m_uReqMinBufferSize;
};

// An automatic stream over the caller's memory: no device, no I/O. Every voice of media in
// memory makes one, so its block is recycled with the voice's own (the sound engine opens the
// list at its Init and closes it at its Term, voice/VxVoicePools.h): made with VxNew, ended by
// Destroy.
class CVxAutoStmMemory : public IVxAutoStream, public VxRecycledNew<CVxAutoStmMemory, VxMemID_Streaming> {
 public:
  static void OpenPool() { Recycler().Open(); }
  static void ClosePool() { Recycler().Close(); }
  CVxAutoStmMemory(void* in_pData, VxUInt64 in_uSize, const VxAutoStmHeuristics& in_heuristics)
      : m_heuristics(in_heuristics), m_uMinimalBufferSize(1), m_pData(static_cast<VxUInt8*>(in_pData)), m_uSize(in_uSize),
        m_uPosition(0), m_uGranted(0), m_pszName(nullptr) {}
  ~CVxAutoStmMemory() override;

  void Destroy() override;
  void GetInfo(VxStreamInfo& out_info) override;
  VxFileDesc* GetFileDescriptor() override { return nullptr; }
  void GetHeuristics(VxAutoStmHeuristics& out_heuristics) override { out_heuristics = m_heuristics; }
  VXRESULT SetHeuristics(const VxAutoStmHeuristics& in_heuristics) override {
    m_heuristics = in_heuristics;
    return VX_Success;
  }
  VXRESULT SetMinimalBufferSize(VxUInt32 in_uSize) override {
    m_uMinimalBufferSize = in_uSize;
    return VX_Success;
  }
  VXRESULT SetStreamName(const char* in_pszName) override;
  VxUInt32 GetBlockSize() override { return 1; }
  VXRESULT QueryBufferingStatus(VxUInt32& out_uNumBytesAvailable) override {
    out_uNumBytesAvailable = Remaining();
    return VX_NoMoreData;
  }
  VxUInt32 GetNominalBuffering() override { return Remaining(); }
  VXRESULT Start() override { return VX_Success; }
  VXRESULT Stop() override { return VX_Success; }
  VxUInt64 GetPosition(bool*) override { return m_uPosition; }
  VXRESULT SetPosition(VxInt64 in_iMoveOffset, VxMoveMethod in_eMoveMethod) override;
  VXRESULT GetBuffer(void*& out_pBuffer, VxUInt32& out_uSize, bool in_bWait) override;
  VXRESULT ReleaseBuffer() override;
  VXRESULT Relocate(VxUInt8* in_pNewBuffer) {
    m_pData = in_pNewBuffer;
    return VX_Success;
  }

 private:
  VxUInt32 Remaining() const { return m_uPosition < m_uSize ? (VxUInt32)(m_uSize - m_uPosition) : 0; }
  VxAutoStmHeuristics m_heuristics;
  VxUInt32 m_uMinimalBufferSize;
  VxUInt8* m_pData;
  VxUInt64 m_uSize;
  VxUInt64 m_uPosition;
  VxUInt16 m_uGranted;
  char* m_pszName;
};

}  // namespace StreamMgr
}  // namespace VX
