// CVxChainCtx: a matrix-aware context that owns a chain of scheduled items on a time line (each
// placing one segment context, or nothing, at a chain time). It prepares its first item for an
// entry, processes every item each frame, drops the finished leading items, grows on demand
// (playlists), answers look-ahead queries and cancels playback. The chain owns its items.
//
// Chain time = local time + chain offset; local time 0 is the moment the first segment is
// entered at its entry position.
//
// Audio thread only; no locking. Enqueueing an item allocates; a frame does not.
#pragma once

#include "base/VxListBare.h"
#include "music/VxMatrixAwareCtx.h"
#include "music/VxScheduledItem.h"

class CVxChainCtx;
typedef VxListBare<CVxScheduledItem> VxScheduledChain;

// A position in a chain: the item (null when unset) and the chain context it belongs to.
class VxScheduledChainIter {
 public:
  VxScheduledChainIter() = default;
  VxScheduledChainIter(CVxScheduledItem* in_pItem, CVxChainCtx* in_pOwner) : m_pItem(in_pItem), m_pOwner(in_pOwner) {}
  bool IsSet() const { return m_pItem != nullptr; }
  void Reset() {
    m_pItem = nullptr;
    m_pOwner = nullptr;
  }
  CVxScheduledItem* Item() const { return m_pItem; }
  CVxChainCtx* Owner() const { return m_pOwner; }
  // The item's local start, clamped at 0.
  VxInt64 GetScheduledItemTime() const;
  VxInt64 CtxTimeToSegmentPosition(VxInt64 in_t) const;
  VxInt64 SegmentPositionToCtxTime(VxInt64 in_p) const;

 private:
  CVxScheduledItem* m_pItem = nullptr;
  CVxChainCtx* m_pOwner = nullptr;
};

class CVxChainCtx : public CVxMatrixAwareCtx {
 public:
  explicit CVxChainCtx(CVxMusicCtx* in_pParent) : CVxMatrixAwareCtx(in_pParent) {}
  // Destroys what remains of the chain without stopping it.
  ~CVxChainCtx() override;

  // Appends an item at the chain time (it takes a reference on the segment context); null when
  // memory fails. Allocates (category Object).
  CVxScheduledItem* EnqueueItem(VxInt64 in_iTime, CVxSegmentCtx* in_pSegment);
  // Stops and destroys every item (each notified first); the first item only; every item
  // without stopping it.
  void Flush();
  void FlushFirstItem();
  void ClearChain();
  const VxScheduledChain& Chain() const { return m_chain; }
  VxScheduledChainIter BeginChain() { return VxScheduledChainIter(m_chain.First(), this); }

  // The given item's segment position at the sequencer's now.
  VxInt32 GetSegmentPosition(CVxScheduledItem* in_pItem);

  VxInt64 LocalToChainTime(VxInt64 in_t) const { return in_t + m_iChainOffset; }
  VxInt64 ChainToLocalTime(VxInt64 in_t) const { return in_t - m_iChainOffset; }
  // The item's local start (not clamped).
  VxInt64 GetScheduledItemTime(const CVxScheduledItem* in_pItem) const { return ChainToLocalTime(in_pItem->Time()); }
  VxInt64 CtxTimeToSegmentPosition(VxInt64 in_t, const CVxScheduledItem* in_pItem) const {
    return in_t - GetScheduledItemTime(in_pItem);
  }
  VxInt64 SegmentPositionToCtxTime(VxInt64 in_p, const CVxScheduledItem* in_pItem) const {
    return in_p + GetScheduledItemTime(in_pItem);
  }
  // Where a segment context starts for an entry with a fade and, maybe, its pre-entry.
  static VxInt32 ComputeSegmentStartPosition(VxInt32 in_iEntry, VxTimeMs in_fadeTime, VxInt32 in_iFadeOffset,
                                             bool in_bPlayPreEntry, VxInt32 in_iPreEntry);
  VxInt32 ChainOffset() const { return m_iChainOffset; }

  // ---- Matrix-aware context ----------------------------------------------------------------
  void OnStopped() override;
  void Process(VxInt64 in_iParentTime, VxUInt32 in_uFrame, VxCutoffInfo& io_cutoff) override;
  VxInt32 Prepare(const VxMusicTransDestRule* in_pRule, const CVxMusicPlaybackHistory* in_pHistory,
                  VxMusicSeekInfo& io_seek, VxInt32& out_iLookAhead, VxUInt32& out_uCue, VxUInt32 in_uCueToMatch,
                  bool in_bLoop) override;
  void GetNextScheduleWindow(CVxScheduleWindow& io_window, bool in_bDoNotGrow) override;
  void RefreshWindow(CVxScheduleWindow& io_window) override;
  void QueryLookAheadInfo(VxInt64& out_iPlayTime, VxInt64& out_iAudibleTime) override;
  bool CanRestartPlaying() override;
  void CancelPlayback(VxInt64 in_iParentTime) override;
  void PerformDelayedSwitchChange() override {}

  // ---- What chain kinds add --------------------------------------------------------------------
  // Whether the context still represents playable music.
  virtual bool IsValid() = 0;
  // Appends items when the chain ran out; false here.
  virtual bool Grow() { return false; }
  virtual void UpdateChainLength(VxInt64) {}
  virtual void HandleFatalError() {}
  // Only playlists jump (assertion, VX_NotImplemented).
  virtual VXRESULT PlaylistJump(VxUniqueID in_itemID, const VxMusicTransDestRule* in_pRule,
                                const CVxMusicPlaybackHistory* in_pHistory);
  virtual void NotifyItemSync(CVxScheduledItem*) {}
  virtual void NotifyItemFlush(CVxScheduledItem*) {}

 private:
  // The window's duration to the following item (infinite when there is none after growing, or
  // without growing when in_bMayGrow is false).
  void ComputeWindowDuration(CVxScheduleWindow& io_window, bool in_bMayGrow);
  // Unlinks, stops and destroys the first item.
  void DestroyFirstItem(bool in_bNotify);

  VxScheduledChain m_chain;  // owned items in ascending time
  VxInt32 m_iChainOffset = 0;
};
