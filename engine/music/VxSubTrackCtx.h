// CVxSubTrackCtx: one sub-track of one music track playing inside a segment context. Played, it
// turns the track's playlist into clip commands at their clip times (play a clip, stop it, post
// its event); every frame it runs the commands that fall in the frame, creating the clips'
// playback instances through the music renderer at their exact sample, and drives the clips'
// automation curves. Created, prepared and played by its segment context (which holds one
// reference until the sub-track stops); its clips are its children.
//
// Clip time: samples from the start of the segment's pre-entry (the playlist's unit).
//
// Audio thread only; no locking. Scheduling the commands allocates them (category Object); a
// frame allocates only the clips it starts.
#pragma once

#include "base/VxListBare.h"
#include "modulators/VxModulatorData.h"
#include "music/VxMusicActionSequencer.h"
#include "music/VxMusicCtx.h"
#include "music/VxMusicTrack.h"

class CVxMusicPBI;
class CVxSegmentCtx;

// One automation curve driving one clip instance. Owned by its play command until the clip
// starts, then by the sub-track context's running list.
struct VxMusicAutomation {
  VxMusicAutomation(const CVxClipAutomation* in_pCurve, VxInt32 in_iClipStart)
      : pCurve(in_pCurve), iClipStart(in_iClipStart) {}
  // Gives the instance the curve's value at clip time in_t (x measured from the clip start).
  void Apply(VxInt32 in_t) const;

  const CVxClipAutomation* pCurve;  // the track's
  CVxMusicPBI* pPBI = nullptr;      // borrowed; null until the clip starts
  VxInt32 iClipStart;
  VxMusicAutomation* pNextItem = nullptr;
};
typedef VxListBare<VxMusicAutomation, VxListBareNextItem<VxMusicAutomation>, VxCountPolicyNoCount, VxLastPolicyNoLast>
    VxMusicAutomationList;

// Deletes every automation of the list.
void VxDeleteAutomations(VxMusicAutomationList& io_list);

// Play a clip: its playlist entry, how long to play, where in the source to start, and how far
// ahead of its audible start the command runs (the source's look-ahead).
struct VxMusicActionPlayClip : public VxMusicAction {
  VxMusicActionPlayClip(VxInt32 in_iTime, const VxTrackSrc& in_clip, VxUInt32 in_uPlayDuration, VxUInt32 in_uSourceOffset,
                        VxUInt32 in_uPlayOffset)
      : VxMusicAction(in_iTime), clip(in_clip), uPlayDuration(in_uPlayDuration), uSourceOffset(in_uSourceOffset),
        uPlayOffset(in_uPlayOffset) {}
  ~VxMusicActionPlayClip() override { VxDeleteAutomations(listAutomations); }
  VxMusicActionType Type() const override { return MusicActionTypePlay; }

  VxTrackSrc clip;
  VxUInt32 uPlayDuration;
  VxUInt32 uSourceOffset;
  VxUInt32 uPlayOffset;
  VxMusicAutomationList listAutomations;  // owned until handed to the clip
};

// Stop a clip (a child of the sub-track context; borrowed, forgotten when the child goes).
struct VxMusicActionStopClip : public VxMusicAction {
  VxMusicActionStopClip(VxInt32 in_iTime, CVxChildCtx* in_pTarget) : VxMusicAction(in_iTime), pTarget(in_pTarget) {}
  VxMusicActionType Type() const override { return MusicActionTypeStop; }
  const void* StopTarget() const override { return pTarget; }

  CVxChildCtx* pTarget;
  bool bHasAutomation = false;
};

// Post a clip's event.
struct VxMusicActionPostEvent : public VxMusicAction {
  VxMusicActionPostEvent(VxInt32 in_iTime, VxUniqueID in_eventID) : VxMusicAction(in_iTime), eventID(in_eventID) {}
  VxMusicActionType Type() const override { return MusicActionTypePostEvent; }
  VxUniqueID eventID;
};

class CVxSubTrackCtx : public CVxMusicCtx {
 public:
  // A new context (category Object) under the segment context, holding a reference on the
  // track; null when memory fails. Its creator takes the first reference.
  static CVxSubTrackCtx* Create(CVxSegmentCtx* in_pParent, CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack);

  VXRESULT Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly);
  // The clip time from which the sub-track sounds.
  void Prepare(VxInt32 in_iClipTime) { m_iStartPosition = in_iClipTime; }
  VxInt32 StartPosition() const { return m_iStartPosition; }

  // One frame from clip time in_iClipTime, in_uFrame samples of music time at the speed: the
  // due commands, then the running automations at the frame's end. No allocation beyond the
  // clips started.
  void Process(VxInt32 in_iClipTime, VxUInt32 in_uFrame, VxReal32 in_fSpeed);
  // Queues the commands of the clips of this sub-track that still sound from the start
  // position. Allocates the commands (a failed one is left out).
  void ScheduleSequencerCmds();
  VXRESULT ExecuteSequencerCmds(VxInt32 in_iClipTime, VxUInt32 in_uFrame, VxReal32 in_fSpeed);
  // Starts the clip's instance in_iFrameOffset samples into the frame (the play offset added):
  // the renderer's result, VX_Fail without the source; a MIDI source makes a clip context of the
  // tree's clip manager instead (VX_Fail without a sequencer). out_pCtx is the new child, out_pPBI
  // the same as an audio clip's instance (null for a MIDI clip).
  // Virtual so that a test can stand in for the renderer. Allocates the instance.
  virtual VXRESULT CreatePlayCtx(const VxMusicActionPlayClip& in_action, VxInt32 in_iFrameOffset, VxReal32 in_fSpeed,
                                 CVxChildCtx*& out_pCtx, CVxMusicPBI*& out_pPBI);

  // Queue a command; null (nothing queued) when memory fails.
  VxMusicActionPlayClip* AddSequencerPlayCmd(VxInt32 in_iTime, const VxTrackSrc& in_clip, VxUInt32 in_uPlayDuration,
                                             VxUInt32 in_uSourceOffset, VxUInt32 in_uPlayOffset);
  // The clip's stop, made in the block of the play command that started it (destroyed first: its
  // automations must have been taken) and queued: a clip starting allocates no command.
  VxMusicActionStopClip* QueueStopCmdInPlaceOf(VxMusicActionPlayClip* in_pPlay, VxInt32 in_iTime, CVxChildCtx* in_pTarget);
  VxMusicActionPostEvent* AddSequencerPostEventCmd(VxInt32 in_iTime, VxUniqueID in_eventID);

  // A clip that goes: every queued command and running automation aimed at it is forgotten.
  void RemoveReferences(CVxChildCtx* in_pChild);
  void ForgetChild(CVxChildCtx* in_pChild) override { RemoveReferences(in_pChild); }
  // Where a clip coming back from virtual playing resumes: false when it will have ended by the
  // time its look-ahead has passed; otherwise its look-ahead (whole frames) and source offset.
  bool GetSourceInfoForPlaybackRestart(const VxTrackSrc& in_clip, VxInt32& out_iLookAhead,
                                       VxInt32& out_iSourceOffset) override;
  // Deletes the running automations and the queued commands.
  void Flush();

  CVxSegmentCtx* SegmentCtx() const;
  CVxMusicTrack* Track() const { return m_pTrack; }
  VxUInt32 SubTrack() const { return m_uSubTrack; }
  const CVxMusicClipSequencer& Commands() const { return m_sequencer; }
  const VxMusicAutomationList& RunningAutomations() const { return m_listAutomations; }

  // Playing triggers the track's modulators into the sub-track's modulator data (with the
  // segment's game object and playing ID); OnTriggerModulators does it again for those idle.
  void OnPlayed() override;
  void OnStopped() override;
  void OnTriggerModulators() override;
  const CVxModulatorData& ModulatorData() const { return m_modulatorData; }
  void SetPBIFade(void* in_pKey, VxReal32 in_fValue) override;
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override;

  ~CVxSubTrackCtx() override;

 protected:
  CVxSubTrackCtx(CVxSegmentCtx* in_pParent, CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack);

 private:
  // The play command's clip is started (or retried, or dropped); its automations move on.
  void ExecutePlayCmd(VxMusicActionPlayClip* in_pAction, VxInt32 in_iClipTime, VxUInt32 in_uFrame, VxReal32 in_fSpeed);
  void ExecuteStopCmd(VxMusicActionStopClip* in_pAction, VxInt32 in_iClipTime, VxUInt32 in_uFrame);
  void ExecutePostEventCmd(const VxMusicActionPostEvent* in_pAction, VxInt32 in_iOffset);
  // Applies one last time and deletes the running automations of the child.
  void EndAutomationsOf(CVxChildCtx* in_pChild, VxInt32 in_iTime);
  void TriggerTrackModulators(VxUInt32 in_eTriggerMode);

  CVxMusicClipSequencer m_sequencer;
  CVxModulatorData m_modulatorData;
  VxMusicAutomationList m_listAutomations;  // owned, newest first
  CVxMusicTrack* m_pTrack;                  // one reference
  VxUInt32 m_uSubTrack;
  VxInt32 m_iStartPosition = 0;
  bool m_bCmdsScheduled = false;
  bool m_bSelfReleased = false;
};
