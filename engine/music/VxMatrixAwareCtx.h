// CVxMatrixAwareCtx: the base of every music context that lays segments out on a time line and
// is driven by the tree's matrix sequencer: its sync time (where its own time 0 lies in its
// parent's time), the time conversions, the brace of its Process, and the interface through
// which sequencers, transitions and schedule windows work on any such context. VxCutoffInfo
// is the cut-off that travels down the tree with each frame.
//
// Audio thread only; no locking. Reference-counted like every music context.
#pragma once

#include "music/VxMusicCtx.h"
#include "music/VxMusicTransDestRule.h"
#include "music/VxSegmentInfoRepository.h"

class CVxMatrixSequencer;
class CVxMusicNode;
class CVxMusicSegment;
class CVxScheduleWindow;
class CVxMusicPlaybackHistory;
class CVxMusicPackedHistory;

// Where a frame must stop starting things (in the time of the context that receives it).
class VxCutoffInfo {
 public:
  // Keeps the earlier of the times set.
  void Set(VxInt64 in_iTime) {
    if (!m_bMustCutoff || in_iTime < m_iCutoffTime) m_iCutoffTime = in_iTime;
    m_bMustCutoff = true;
  }
  VxInt64 CutoffTime() const { return m_iCutoffTime; }
  bool MustCutoff() const { return m_bMustCutoff; }
  void ParentToLocalTime(VxInt64 in_iOffset) { m_iCutoffTime -= in_iOffset; }

 private:
  VxInt64 m_iCutoffTime = 0;
  bool m_bMustCutoff = false;
};

// What a chain's Prepare answers.
enum VxCtxPrepareResult : VxInt32 { CtxPrepare_Fail = 0, CtxPrepare_Success = 1, CtxPrepare_Retry = 2 };

class CVxMatrixAwareCtx : public CVxMusicCtx {
 public:
  explicit CVxMatrixAwareCtx(CVxMusicCtx* in_pParent) : CVxMusicCtx(in_pParent) {}

  // A top-level context registers with the renderer (which gives it its sequencer) and answers
  // its result; a child takes its parent's sequencer. Allocates (the sequencer).
  VXRESULT Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly);

  // Set once.
  void SetSequencer(CVxMatrixSequencer* in_pSequencer);
  CVxMatrixSequencer* Sequencer() const { return m_pSequencer; }

  void Schedule(VxInt64 in_iSyncTime);
  VxInt64 SyncTime() const { return m_iSyncTime; }
  bool IsTopLevel() const { return m_pParentCtx == nullptr; }
  // The renderer's list of top-level contexts links through here (borrowed).
  CVxMatrixAwareCtx* pNextTopLevelSibling = nullptr;
  VxInt64 ParentToLocalTime(VxInt64 in_t) const { return in_t - m_iSyncTime; }
  // The sync times of this context and of every matrix-aware ancestor.
  VxInt64 GetAbsoluteTimeOffset() const;
  VxInt64 GlobalToLocalTime(VxInt64 in_t) const { return in_t - GetAbsoluteTimeOffset(); }

  // The brace of a Process: time and cut-off into local time, the frame shortened in a last
  // frame; the epilogue runs a top-level context's sequencer for the frame.
  void ProcessPrologue(VxInt64& io_iTime, VxUInt32& io_uFrame, VxCutoffInfo& io_cutoff);
  void ProcessEpilogue(VxInt64 in_iLocalTime, VxUInt32 in_uFrame);

  VxUniqueID NodeID() const;
  // The first item's segment (null without one; the parent node then reported).
  CVxMusicSegment* GetFirstSegmentNode(CVxMusicNode** out_ppParent = nullptr);
  // How long after its start the context stays silent (look-ahead and pre-entry).
  VxInt32 GetSilentDuration();
  void SetRegisteredNotif(VxUInt32 in_uFlags) { m_uRegisteredNotif = in_uFlags; }
  VxUInt32 GetRegisteredNotif() const { return m_uRegisteredNotif; }
  // The segment playing now, at the sequencer's now and speed; VX_Fail with no valid window.
  virtual VXRESULT GetPlayingSegmentInfo(VxSegmentInfo& out_info);

  // ---- Overrides and the interface of every matrix-aware context ------------------------------
  void OnPaused() override;
  void OnResumed() override;
  void OnStopped() override;
  virtual void EndInit() {}
  virtual bool CanKeepPlaybackHistory() const { return false; }
  virtual bool SetPlaybackHistory(VxUniqueID, VxInt32, VxUniqueID) { return false; }
  virtual bool SetPlaybackHistory(VxUniqueID, const CVxMusicPackedHistory&) { return false; }
  virtual CVxMusicPackedHistory* GetPlaybackHistory(VxUniqueID) { return nullptr; }
  // One frame starting at the parent's time (global time for a top-level context).
  virtual void Process(VxInt64 in_iParentTime, VxUInt32 in_uFrame, VxCutoffInfo& io_cutoff) = 0;
  virtual VxInt32 Prepare(const VxMusicTransDestRule* in_pRule, const CVxMusicPlaybackHistory* in_pHistory,
                          VxMusicSeekInfo& io_seek, VxInt32& out_iLookAhead, VxUInt32& out_uCue,
                          VxUInt32 in_uCueToMatch, bool in_bLoop) = 0;
  virtual void GetNextScheduleWindow(CVxScheduleWindow& io_window, bool in_bDoNotGrow) = 0;
  virtual void RefreshWindow(CVxScheduleWindow& io_window) = 0;
  virtual void QueryLookAheadInfo(VxInt64& out_iPlayTime, VxInt64& out_iAudibleTime) = 0;
  virtual CVxMusicNode* Node() const = 0;
  virtual bool CanRestartPlaying() = 0;
  virtual void CancelPlayback(VxInt64 in_iParentTime) = 0;
  virtual void PerformDelayedSwitchChange() = 0;
  // Only some contexts can seek; these refuse (assertion) with VX_Fail.
  virtual VXRESULT SeekTimeAbsolute(VxInt32& io_iMs, bool in_bSnapToCue);
  virtual VXRESULT SeekPercent(VxReal32& io_fPercent, bool in_bSnapToCue);

 private:
  // Posts a top-level context's pause or resume to the monitor.
  void NotifyTransport(VxUInt32 in_eReason);

  CVxMatrixSequencer* m_pSequencer = nullptr;  // the tree's; borrowed
  VxInt64 m_iSyncTime = 0;
};

// Makes a context of a music node, initialises it and, when that fails, cancels it: the creation
// reference is the caller's on success; null when it cannot be made or initialised.
template <class TCtx, class TOwner, class TParent>
TCtx* NewMusicContext(TOwner* in_pOwner, TParent* in_pParent, CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams,
                      bool in_bPlayDirectly) {
  TCtx* pCtx = VxNew(VxMemID_Object, TCtx(in_pOwner, in_pParent));
  if (!pCtx) return nullptr;
  pCtx->AddRef();
  if (pCtx->Init(in_pGameObj, in_rUserParams, in_bPlayDirectly) != VX_Success) {
    pCtx->_Cancel();
    pCtx->Release();
    return nullptr;
  }
  return pCtx;
}
