// CVxSegmentCtx: the playback context of one segment while it plays as an item of a chain. It
// queues its tracks' commands at their segment times and runs them inside each frame. Created
// by the segment (CreateLowLevelSegmentCtxAndAddRef) under a chain context and owned by its
// scheduled item; holds a reference on its segment.
//
// Segment time: 0 at the entry cue, negative in the pre-entry. Clip-data time: segment time plus
// the pre-entry duration (0 at the start of the segment's audio).
//
// Audio thread only; no locking; a frame allocates nothing.
#pragma once

#include "music/VxMusicActionSequencer.h"
#include "music/VxMusicCtx.h"

class CVxChainCtx;
class CVxMusicSegment;
class CVxScheduledItem;

class CVxSegmentCtx : public CVxMusicCtx {
 public:
  // Takes a reference on the segment. No allocation.
  CVxSegmentCtx(CVxMusicSegment* in_pSegment, CVxChainCtx* in_pParent);

  VXRESULT Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly);
  // The look-ahead (samples, at least 0) needed to sound from the segment position, which becomes
  // the audible time.
  VxInt32 Prepare(VxInt32 in_iPosition);
  // One frame from the segment time now: the due commands, then the sub-track contexts.
  void Process(VxInt32 in_iNow, VxUInt32 in_uFrame, VxReal32 in_fSpeed);
  void Flush() { m_sequencer.Flush(); }

  CVxMusicSegment* SegmentNode() const { return m_pSegment; }
  VxInt32 GetAudibleTime() const { return m_iAudibleTime; }
  VxInt32 GetRemainingSilentTime(VxInt32 in_iPosition) const { return m_iAudibleTime - in_iPosition; }
  void SetOwner(CVxScheduledItem* in_pOwner) { m_pOwner = in_pOwner; }
  CVxScheduledItem* GetOwner() const { return m_pOwner; }
  void SetPlayListItemID(VxUniqueID in_id) { m_uPlaylistItemID = in_id; }
  VxUniqueID GetPlayListItemID() const { return m_uPlaylistItemID; }
  VxInt32 SegmentTimeToClipData(VxInt32 in_t) const;
  VxInt32 ClipDataToSegmentTime(VxInt32 in_t) const;
  bool CommandsScheduled() const { return m_bCmdsScheduled; }
  const CVxMusicSubTrackSequencer& Commands() const { return m_sequencer; }

  void OnPlayed() override;
  void OnStopped() override;
  void OnPaused() override;
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override;

  ~CVxSegmentCtx() override;

 private:
  // Marks the commands scheduled: from here on a track's change re-plans them.
  void ScheduleSequencerCmds();

  CVxMusicSubTrackSequencer m_sequencer;
  CVxMusicSegment* m_pSegment;          // one reference
  CVxScheduledItem* m_pOwner = nullptr;  // back-pointer, set and cleared by the owner
  VxInt32 m_iAudibleTime = 0;
  VxUniqueID m_uPlaylistItemID = 0;
  bool m_bCmdsScheduled = false;
};
