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

#include "base/VxListBareLight.h"
#include "music/VxMusicActionSequencer.h"
#include "music/VxMusicCtx.h"

class CVxChainCtx;
class CVxMusicSegment;
class CVxMusicTrack;
class CVxScheduledItem;
class CVxSubTrackCtx;
class CVxSwitchTrackInfo;

// Start a sub-track of a track (one reference on the track for the command's life), sounding from
// a segment position.
struct VxMusicActionPlaySubTrack : public VxMusicAction {
  VxMusicActionPlaySubTrack(VxInt32 in_iTime, CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack,
                            const VxMusicFade& in_fade, VxInt32 in_iSegmentPosition);
  ~VxMusicActionPlaySubTrack() override;
  VxMusicActionType Type() const override { return MusicActionTypePlay; }

  CVxMusicTrack* pTrack;
  VxUInt32 uSubTrack;
  VxMusicFade fade;
  VxInt32 iSegmentPosition;
};

// Stop a sub-track context (borrowed; forgotten when that context stops).
struct VxMusicActionStopSubTrack : public VxMusicAction {
  VxMusicActionStopSubTrack(VxInt32 in_iTime, CVxSubTrackCtx* in_pCtx, const VxMusicFade& in_fade)
      : VxMusicAction(in_iTime), pSubTrackCtx(in_pCtx), fade(in_fade) {}
  VxMusicActionType Type() const override { return MusicActionTypeStop; }
  const void* StopTarget() const override { return pSubTrackCtx; }

  CVxSubTrackCtx* pSubTrackCtx;
  VxMusicFade fade;
};

// A switch track's change takes place (reported when it runs). The record is the segment
// context's.
struct VxMusicActionSwitchNotif : public VxMusicAction {
  VxMusicActionSwitchNotif(VxInt32 in_iTime, CVxSwitchTrackInfo* in_pInfo, VxUInt32 in_uPrevious, VxUInt32 in_uNew)
      : VxMusicAction(in_iTime), pInfo(in_pInfo), uPreviousSwitch(in_uPrevious), uNewSwitch(in_uNew) {}
  VxMusicActionType Type() const override { return MusicActionTypeSwitchNotif; }

  CVxSwitchTrackInfo* pInfo;
  VxUInt32 uPreviousSwitch;
  VxUInt32 uNewSwitch;
};

class CVxSegmentCtx : public CVxMusicCtx {
 public:
  // Takes a reference on the segment. No allocation.
  CVxSegmentCtx(CVxMusicSegment* in_pSegment, CVxChainCtx* in_pParent);

  VXRESULT Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly);
  // The look-ahead (samples, at least 0) the tracks' sources need to sound from the segment
  // position, which becomes the audible time. No allocation.
  VxInt32 Prepare(VxInt32 in_iPosition);
  // One frame from the segment time now: the due commands (a play command creates its
  // sub-track context, which allocates), then the sub-track contexts' frames.
  void Process(VxInt32 in_iNow, VxUInt32 in_uFrame, VxReal32 in_fSpeed);
  void Flush() { m_sequencer.Flush(); }
  // A sub-track context that stops: the stop commands aimed at it go.
  void RemoveReferences(CVxSubTrackCtx* in_pCtx) { m_sequencer.ClearSubTrackCtx(in_pCtx); }
  // A switch track's switch changed (the record holds the new sub-tracks): once the commands are
  // scheduled, the old sub-tracks stop and the new ones start at the track rule's next sync
  // point, with its fades (nothing in this segment for a next-segment rule or a sync point past
  // the exit). Allocates the new commands.
  void RescheduleSwitchTrack(CVxSwitchTrackInfo* in_pInfo);
  // The switch record of the track (null: none, or not a switch track).
  CVxSwitchTrackInfo* GetSwitchTrackInfo(const CVxMusicTrack* in_pTrack) const;

  // What the sub-track contexts play with: the values of the tree's sequencer (the parent chain's).
  CVxRegisteredObj* GameObjectPtr() const;
  UserParams& GetUserParams() const;
  bool PlayDirectly() const;
  VxPlayingID PlayingID() const;
  // The clip-data time of now; the sequencer's current frame in music samples.
  VxInt32 GetClipPosition() const;
  VxUInt32 GetTimeWindowSize() const;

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
  // A track was edited: its sub-tracks end now and start again from the current position after
  // the look-ahead they need (code 31 while playing). Allocates the new commands.
  void OnEditDirty() override;
  void SetPBIFade(void* in_pKey, VxReal32 in_fValue) override;
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override;

  ~CVxSegmentCtx() override;

 private:
  // Queues a play command at now for each track's sub-track (in track order), sounding from the
  // audible time, and marks the commands scheduled. Allocates the commands.
  void ScheduleSequencerCmds();
  void ExecuteSequencerCmds(VxInt32 in_iNow, VxUInt32 in_uFrame);
  void ExecutePlayCmd(const VxMusicActionPlaySubTrack& in_cmd, VxInt32 in_iNow);
  // False when a context of the sub-track already sounds (not stopping, not fading out).
  bool IsSubTrackPlayCmdNeeded(const CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack) const;
  // The sub-track's context that is not stopping, or a new one (referenced until it stops,
  // initialised); null when memory fails.
  CVxSubTrackCtx* GetOrCreateSubTrackCtx(CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack);
  void AddSequencerPlayCmd(VxInt32 in_iTime, CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack, const VxMusicFade& in_fade,
                           VxInt32 in_iPosition);
  void AddSequencerStopCmd(VxInt32 in_iTime, CVxSubTrackCtx* in_pCtx, const VxMusicFade& in_fade);
  void RescheduleSequencerCmdsNow();
  // One record per switch track, registered for its switch's changes; a failed one is left out.
  void CreateSwitchTrackCtx();
  // Supersedes (812) the track's change notices due at or after the time, then reports (811)
  // and queues the change for that time.
  void AddSwitchTrackNotif(VxInt32 in_iTime, CVxMusicTrack* in_pTrack);
  void NotifySwitchTrack(const CVxSwitchTrackInfo& in_info, VxUInt32 in_eReason, VxUInt32 in_uPrevious,
                         VxUInt32 in_uNew, VxInt32 in_iTimeMs) const;
  void CleanupSequencerCmdsOnSwitch(const CVxSwitchTrackInfo& in_info, VxInt32 in_iStopTime, VxInt32 in_iPlayTime);
  void ScheduleSequencerStopCmdsOnSwitch(const CVxSwitchTrackInfo& in_info, VxInt32 in_iStopTime,
                                         const VxMusicFade& in_fade);
  void ScheduleSequencerPlayCmdsOnSwitch(const CVxSwitchTrackInfo& in_info, VxInt32 in_iPlayTime,
                                         VxInt32 in_iPosition, const VxMusicFade& in_fade);
  // A playlist item's start (801) or stop (802) to the monitor.
  void NotifyAction(VxUInt32 in_eReason) const;
  CVxMusicTrack* TrackAt(VxUInt16 in_uIndex) const;
  VxInt32 Now() const;

  CVxMusicSubTrackSequencer m_sequencer;
  CVxMusicSegment* m_pSegment;          // one reference
  VxListBareLight<CVxSwitchTrackInfo> m_listSwitchTrack;  // owned, newest first
  CVxScheduledItem* m_pOwner = nullptr;  // back-pointer, set and cleared by the owner
  VxInt32 m_iAudibleTime = 0;
  VxUniqueID m_uPlaylistItemID = 0;
  bool m_bCmdsScheduled = false;
};
