// CVxSequenceCtx: the playback context of a music playlist container. It is a chain of scheduled
// items filled from its own walk of the playlist (VxRSIterator, held by value): each new item is
// the next segment, placed at the previous one's exit sync point by the container's transition
// rules, through a transition segment when the rule has one. The chain is kept a few items ahead
// of playback; the walk's packed state goes to the parent context when a segment starts, so that
// a later play can resume. When the container's tree is replaced while it plays, the walk (which
// points into the tree) ends at once and the music ends after the items already scheduled.
//
// Audio thread only, inside the matrix sequencer's frame. Appending an item allocates (category
// Object).
#pragma once

#include "music/VxChainCtx.h"
#include "music/VxRSIterator.h"

class CVxMusicRanSeqCntr;
struct VxMusicTransitionRule;

class CVxSequenceCtx : public CVxChainCtx {
 public:
  // Most items one chain update may add, and most items of no length in a row (which a walk of
  // the windows would grow without end): a playlist of zero-length segments looping forever ends
  // the music instead of hanging the frame.
  static constexpr VxUInt32 kMaxGrowsPerUpdate = 64;

  CVxSequenceCtx(CVxMusicRanSeqCntr* in_pContainer, CVxMusicCtx* in_pParent);
  ~CVxSequenceCtx() override;

  // Joins the parent (or the renderer), starts the walk (resuming the parent's history of the
  // container when there is one), schedules the first segment and prepares the chain. VX_Fail
  // when the first segment cannot play.
  VXRESULT Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly);
  void EndInit() override { m_iterator.EndInit(); }

  // The container's tree is about to be replaced: the walk lets go of it and nothing more is
  // scheduled.
  void OnPlaylistReplaced();
  bool EndOfPlaylistReached() const;
  const VxRSIterator& Iterator() const { return m_iterator; }

  // ---- Chain and matrix-aware context -------------------------------------------------------
  CVxMusicNode* Node() const override;
  bool IsValid() override { return m_bValid; }
  bool Grow() override;
  void UpdateChainLength(VxInt64 in_iHorizon) override;
  void HandleFatalError() override;
  VXRESULT PlaylistJump(VxUniqueID in_itemID, const VxMusicTransDestRule* in_pRule,
                        const CVxMusicPlaybackHistory* in_pHistory) override;
  void NotifyItemSync(CVxScheduledItem* in_pItem) override;
  void NotifyItemFlush(CVxScheduledItem* in_pItem) override;
  void OnLastFrame(VxUInt32 in_uFrameOffset) override;
  void SetPBIFade(void* in_pKey, VxReal32 in_fValue) override;
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override;

  // The container's list of live contexts links through here.
  CVxSequenceCtx* pNextLiveCtx = nullptr;

 private:
  // The next segment of the walk appended (two items through a transition segment: the first
  // returned); null when nothing was appended.
  CVxScheduledItem* ScheduleNextSegment(bool& out_bPlayPreEntry);
  CVxScheduledItem* AppendItem(const VxMusicTransitionRule& in_rule, CVxScheduledItem* in_pPrevious,
                               VxUniqueID in_segmentID, VxUInt32 in_uPlaylistItemID);
  CVxScheduledItem* ScheduleNoSegment();
  CVxScheduledItem* ResumePlayback(VxUInt32 in_eJumpType, const CVxMusicPlaybackHistory& in_history);
  // The segment the walk now stands on, after a jump; null (the chain flushed) when it is none.
  CVxScheduledItem* ScheduleJumpDestination();
  CVxScheduledItem* JumpToSegment(VxUInt32 in_uItemID, const CVxMusicPlaybackHistory* in_pHistory);
  // Code 29 and the fatal error.
  void TooManySegments();
  // The walk and the context become invalid; the chain's last item.
  CVxScheduledItem* FatalError();
  // The parent's stored history of the container (true when there is one).
  bool GetParentHistory(CVxMusicPlaybackHistory& out_history);
  void StoreHistory(const CVxMusicPackedHistory& in_history);
  void Notify(VxUInt32 in_eReason, VxUInt32 in_uRule, VxUniqueID in_src, VxUniqueID in_dest, VxInt64 in_iSamples) const;

  CVxMusicRanSeqCntr* m_pContainer;  // one reference
  VxRSIterator m_iterator;
  bool m_bValid = true;
  VxUInt32 m_uGrowsAtOneTime = 0;  // items appended in a row at the same time
};
