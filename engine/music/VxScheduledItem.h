// CVxScheduledItem: one slot of a segment chain, placing a segment context (or nothing) at a
// chain time with its pending play and stop commands and its associated actions (stinger marks
// and delayed state changes). The item issues its commands at their exact sample and produces
// its segment's music callbacks. Owned by its chain (memory category Object); it holds one
// reference on its segment context.
//
// Audio thread only; no locking. Attaching actions is the only allocation (by their makers).
#pragma once

#include "base/VxListBareLight.h"
#include "base/VxSmartPtr.h"
#include "music/VxMusicCtx.h"
#include "music/VxSegmentInfoRepository.h"

class CVxMusicSegment;
class CVxSegmentCtx;
struct VxStingerRecord;

enum VxAssociatedActionType : VxUInt32 { AssociatedActionType_Stinger = 0, AssociatedActionType_StateChange = 1 };

// An action due at an item time: a stinger's mark, or a state change waiting for its sync point.
// Made with VxNew in memory category Object; owned by the item's list or by the list it was
// moved to.
struct VxAssociatedAction {
  VxAssociatedAction(VxAssociatedActionType in_eType, VxInt64 in_iTime) : iRelativeTime(in_iTime), eType(in_eType) {}
  virtual ~VxAssociatedAction() {}
  VxInt64 iRelativeTime;  // item time
  VxAssociatedAction* pNextLightItem = nullptr;
  VxAssociatedActionType eType;
};
typedef VxListBareLight<VxAssociatedAction> VxAssociatedActionList;

// A state change the renderer keeps pending (opaque here).
struct VxStateChangeAction : public VxAssociatedAction {
  VxStateChangeAction(VxInt64 in_iTime, void* in_pChange)
      : VxAssociatedAction(AssociatedActionType_StateChange, in_iTime), pPendingChange(in_pChange) {}
  void* pPendingChange;  // the renderer's
};

class CVxScheduledItem {
 public:
  // Takes a reference on the segment context and becomes its owner. No allocation.
  CVxScheduledItem(VxInt64 in_iTime, CVxSegmentCtx* in_pSegment);
  // Deletes the item: its segment context must be detached and its action list empty by now.
  void Destroy();

  VxInt64 Time() const { return m_iTime; }
  CVxSegmentCtx* SegmentCtx() const { return m_pSegment; }
  VxUniqueID SegmentID() const { return m_uSegmentID; }
  VxInt32 GetPlayTime() const { return m_playCmd.iRelativeTime; }
  VxInt32 GetStopTime() const { return m_stopCmd.iRelativeTime; }
  const VxMusicFade& PlayFade() const { return m_playCmd.fade; }
  bool IsPlaybackPending() const { return m_bPlayPending; }
  bool IsStopPending() const { return m_bStopPending; }
  bool WasPlaybackSkipped() const { return m_bWasPlaybackSkipped; }
  VxInt64 ParentToLocalTime(VxInt64 in_t) const { return in_t - m_iTime; }

  // One frame at the chain time: due play and stop commands, the segment context's frame, then
  // the due associated actions. A cut-off item skips its play (or cancels a playing segment).
  void Process(VxInt64 in_iChainTime, VxUInt32 in_uFrame, VxReal32 in_fSpeed, bool in_bMustCutoff);
  // Prepares the segment context at the start position; the look-ahead (samples before the
  // entry) at which the play command is set.
  VxInt32 Prepare(VxUInt32 in_uEntryPosition, VxInt32 in_iStartPosition);
  void SetFadeIn(VxTimeMs in_fadeTime, VxCurveInterpolation in_eCurve, VxInt32 in_iFadeOffset);
  void AttachStopCmd(VxTimeMs in_fadeTime, VxCurveInterpolation in_eCurve, VxInt32 in_iStopPosition);
  void ForcePostExit(bool in_bPlayPostExit);
  void CancelPlayback(VxInt64 in_iChainTime);
  // Clears the commands, runs pending state changes at once, and lets the segment context go.
  void OnStopped();
  // Pending state changes run at once; stinger marks stay.
  void OnPaused();
  // Forgets the segment context (clears its owner, drops the reference).
  void Detach();

  void AttachAssociatedAction(VxAssociatedAction* in_pAction) { m_listAssociatedActions.AddFirst(in_pAction); }
  // Moves to the front of io_list every action after the item time, and stinger marks at it.
  void PopAssociatedActionsToRescheduleAfterTransitionSyncPoint(VxAssociatedActionList& io_list, VxInt64 in_iTime);
  const VxAssociatedActionList& AssociatedActions() const { return m_listAssociatedActions; }
  bool CanDestroy() const { return !m_pSegment && !m_bStopPending && m_listAssociatedActions.IsEmpty(); }

  // The segment's information at the segment position (all zeros without a segment).
  VXRESULT GetInfo(VxInt32 in_iPosition, VxSegmentInfo& out_info, VxReal32 in_fSpeed) const;
  // Whether the item raises music callbacks this frame.
  bool HasCallbackSegment() const { return m_pCallbackSegment != nullptr; }
  // The music callbacks of [position, position + frame) in this item's segment.
  void NotifyMusicCallbacks(VxInt32 in_iPosition, VxUInt32 in_uFrame, VxUInt32 in_uFlags, VxPlayingID in_playingID,
                            VxReal32 in_fSpeed) const;

  CVxScheduledItem* pNextItem = nullptr;  // the chain

  // Through Destroy only.
  ~CVxScheduledItem();

 private:
  // Stops a playing segment fading out over as long as it has been audible.
  void _CancelPlayback(VxInt32 in_iPosition);
  // Runs (state changes) and deletes the actions before the item time in_iEnd (all with
  // in_bAll); stinger marks stay unless deleted by in_bDeleteStingers.
  void RunAssociatedActions(VxInt64 in_iEnd, bool in_bAll, bool in_bDeleteStingers);
  void ReleaseCallbackSegment();
  static void FillInfo(const CVxMusicSegment* in_pSeg, const CVxSegmentCtx* in_pCtx, VxInt32 in_iPosition,
                       VxSegmentInfo& out_info, VxReal32 in_fSpeed);

  struct PlayCmd {
    VxInt32 iRelativeTime = 0;
    VxMusicFade fade;
  };
  struct StopCmd {
    VxInt32 iRelativeTime = 0;
    TransParams transParams;
  };

  VxInt64 m_iTime;
  VxAssociatedActionList m_listAssociatedActions;  // owned
  CVxSmartPtr<CVxSegmentCtx> m_pSegment;
  // The segment whose callbacks the item raises: its context's, kept until the item's next frame
  // after that context went, so that a segment stopped exactly at its exit cue (no post-exit)
  // still reports the exit of that frame. One reference.
  CVxMusicSegment* m_pCallbackSegment = nullptr;
  VxUniqueID m_uSegmentID = 0;
  PlayCmd m_playCmd;
  StopCmd m_stopCmd;
  bool m_bPlayPending = false;
  bool m_bStopPending = false;
  bool m_bWasPlaybackSkipped = false;
};
