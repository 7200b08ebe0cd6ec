// CVxScheduleWindow: the look-ahead cursor into a music context tree's future. It stands on one
// scheduled item of one chain, knows the item's start in the time of the context it was opened
// on (through the switch branches it went through), how long the item lasts before the next
// one starts, and finds sync points (beats, bars, cues, exit) in that item's segment.
//
// A stack object: no allocation, no locking; audio thread only. Times given to and returned by
// a window are in its root context's time unless named item time or segment position.
#pragma once

#include "music/VxChainCtx.h"
#include "music/VxSyncType.h"

class CVxMusicSwitchTransition;

class CVxScheduleWindow {
 public:
  // The deepest nesting of switch contexts a window goes through; a deeper branch makes the
  // window invalid (it finds no sync point there).
  static constexpr VxUInt32 kMaxBranchDepth = 32;

  explicit CVxScheduleWindow(bool in_bFirstItemOnly = false) { Reset(in_bFirstItemOnly); }
  // Opens on the context's first window: its item playing now, or its first item.
  CVxScheduleWindow(CVxMatrixAwareCtx* in_pCtx, bool in_bFirstItemOnly);
  void Reset(bool in_bFirstItemOnly);

  bool IsValid() const { return m_item.IsSet() && !m_bBranchOverflow; }
  void Invalidate() { m_item.Reset(); }
  CVxScheduledItem* GetScheduledItem() const { return m_item.Item(); }
  const VxScheduledChainIter& GetScheduledItemIterator() const { return m_item; }
  // Stands on the item (owner-invalid when its chain is no longer valid; no longer active).
  void SetScheduledItem(const VxScheduledChainIter& in_item);
  CVxChainCtx* GetChainCtx() const { return m_item.Owner(); }

  VxUInt64 Duration() const { return m_uDuration; }
  void SetDuration(VxUInt64 in_uDuration, bool in_bInfinite) {
    m_uDuration = in_uDuration;
    m_bDurationInfinite = in_bInfinite;
  }
  bool IsDurationInfinite() const { return m_bDurationInfinite; }
  // What is left of a finite window after the time (0 once past it).
  VxInt64 DurationLeft(VxInt64 in_t) const;

  // The item's start (the largest time for an invalid window).
  VxInt64 StartTime() const { return StartTimeRelativeToLevel(0); }
  VxInt64 StartTimeRelativeToLevel(VxUInt32 in_uLevel) const;
  VxInt64 StartTimeRelativeToCurrentLevel() const;
  // The item's chain-context time in the time of the context at the level (0: the root).
  VxInt64 ChainCtxTimeRelativeToLevel(VxUInt32 in_uLevel) const;

  VxInt64 CtxTimeToSegmentPosition(VxInt64 in_t) const;
  VxInt64 SegmentPositionToCtxTime(VxInt64 in_p) const;
  VxInt64 ToItemTime(VxInt64 in_t) const { return CtxTimeToSegmentPosition(in_t); }
  // 0 for an item without a segment.
  VxInt32 ToSegmentPosition(VxInt64 in_t) const;

  // The item's segment (and its parent); without one, null and the chain's node.
  CVxMusicNode* GetNode(CVxMusicNode** out_ppParent = nullptr) const;

  // The first sync point of the type at or after the time: VX_Success inside this window (one
  // exactly at its end included), VX_PartialSuccess past its end, else the segment's failure. An
  // empty item syncs at once only with SyncTypeImmediate or when told to succeed on nothing.
  VXRESULT FindSyncPoint(VxInt64 in_iMinTime, VxSyncType in_eSync, VxUInt32& io_uCue, bool in_bSkipEntryCue,
                         bool in_bSucceedOnNothing, VxInt64& out_iSyncTime) const;
  bool IsAtExitCue(VxUInt64 in_uTime) const;
  void CancelActionsAfterTransitionSyncPoint(VxAssociatedActionList& io_list, VxInt64 in_iSyncTime) const;
  void NotifyMusicCallbacks(VxInt64 in_t, VxUInt32 in_uFrame, VxUInt32 in_uFlags, VxPlayingID in_playingID,
                            VxReal32 in_fSpeed) const;

  // The switch transition the walk follows at the current level, with the sync time of its
  // destination context in that level's time. A new branch at a level drops the deeper ones and
  // the item.
  void SetBranch(CVxMusicSwitchTransition* in_pTransition, VxInt64 in_iDestSyncTime);
  CVxMusicSwitchTransition* GetBranch() const;
  VxUInt32 BranchDepth() const { return m_uBranchCount; }
  void IncrementLevel() { ++m_uLevel; }
  void DecrementLevel();
  VxUInt32 Level() const { return m_uLevel; }
  bool IsActiveSegment() const { return m_bActiveSegment; }
  bool FirstItemOnly() const { return m_bFirstItemOnly; }

  // Raises the walk's level for its own lifetime.
  class AutoBranchLevel {
   public:
    explicit AutoBranchLevel(CVxScheduleWindow& io_window) : m_window(io_window) { m_window.IncrementLevel(); }
    ~AutoBranchLevel() { m_window.DecrementLevel(); }
    AutoBranchLevel(const AutoBranchLevel&) = delete;
    AutoBranchLevel& operator=(const AutoBranchLevel&) = delete;

   private:
    CVxScheduleWindow& m_window;
  };

 private:
  struct Branch {
    CVxMusicSwitchTransition* pTransition;
    VxInt64 iDestSyncTime;
  };
  Branch m_arBranchStack[kMaxBranchDepth];
  VxUInt32 m_uBranchCount = 0;
  VxScheduledChainIter m_item;
  VxUInt32 m_uLevel = 0;
  VxUInt64 m_uDuration = 0;
  bool m_bDurationInfinite = true;
  bool m_bOwnerInvalid = false;
  bool m_bActiveSegment = false;
  bool m_bFirstItemOnly = false;
  bool m_bBranchOverflow = false;  // a branch deeper than the stack was asked for
};
