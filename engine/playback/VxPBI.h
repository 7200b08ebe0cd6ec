// CVxPBI: the playback instance of one sound on one game object for one playing ID, the unit the
// upper renderer hands to the lower engine. It queues its play, pause, resume, stop-looping and
// seek commands, reports what its voice tells it as context notifications for the renderer, and
// holds its media, priority and limiter membership until the renderer terminates it. Created in
// category 0 by the renderer's play path; upper-engine calls on the audio thread under the global
// lock; the voice callbacks (Play, Pause, Resume, Stop, Destroy) also from voice jobs.
#pragma once

#include "bank/VxMediaTable.h"
#include "gamesync/VxTransition.h"
#include "hierarchy/VxNodeNotif.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "base/VxAudioFormat.h"
#include "hierarchy/VxLimiter.h"
#include "playback/VxBehavioralCtx.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayHistory.h"
#include "playback/VxPriority.h"
#include "playback/VxSrcTypeInfo.h"
#include "playback/VxTransportAware.h"
#include "playback/VxUserParams.h"
#include "memory/VxPrefetch.h"

class CVxVPLSrcCbxNode;
class VxEffectSlots;
struct VxFXDesc;
class CVxSoundBase;
class CVxMidiNoteState;
class CVxSource;
struct VxPBIParams;
struct ActionParams;
struct TransParams;
struct VxModulatorTriggerParams;
class CVxAttenuation;
class CVxConversionTable;

// Context notifications a voice reports.
enum VxCtxState : VxUInt32 { VxCtxState_Started = 3, VxCtxState_Destroyed = 4 };

// The two fades of an instance: play/stop and pause/resume (borrowed from the transition manager,
// which owns them; null when none runs).
struct PlaybackTransition {
  CVxTransition* pvPSTrans = nullptr;
  CVxTransition* pvPRTrans = nullptr;
};

class CVxPBI : public CVxTransportAware, public ITransitionable, public CVxBehavioralCtx {
 protected:
  // What the frame walks read of every voice's instance each buffer (the voice's start and
  // volumes, its source's and pitch node's buffers, the limiter pass and the epilogue), first
  // among the instance's own fields: they follow the behavioural context's frame state and lie
  // on two or three lines instead of spreading over the whole object. PrefetchFrameLines asks
  // for the block from its first to its last member. The other members follow it.
  CVxVPLSrcCbxNode* m_pCbx = nullptr;  // borrowed; the voice points back
  UserParams m_UserParams;
  VxAudioFormat m_mediaFormat;
  VxReal32 m_fPlaybackSpeed = 1.0f;
  VxUInt32 m_uStopOffset = 0xFFFFFFFFu;
  VxInt32 m_iFrameOffset = 0;
  VxUInt32 m_uSourceOffset = 0;
  VxReal32 m_fAdditionalGaindB = 0.0f;
  VxPBIModValues m_ModValues;
  PriorityInfoCurrent m_PriorityInfoCurrent;
  VxUInt32 m_uPitchShiftType = 0;
  VxUInt16 m_LoopCount = 1;
  // What a kick and the limiter pass read (with the context's forced-virtual flags).
  mutable VxUInt8 m_eCachedQueueBehavior = 0;
  mutable VxUInt8 m_eCachedBelowThresholdBehavior = 0;
  mutable bool m_bVirtualBehaviorCached = false;
  VxUInt8 m_eKickFrom = 1;
  bool m_bWasKicked = false;
  bool m_bIsVirtual = false;
  bool m_bExemptedFromLimiter = false;
  // Whether the context's modulator data may drive anything (its own made, or another's
  // borrowed): kept by the data itself (KeepPresenceMark), read by the volume automation of every
  // buffer, so that a voice without modulators does not reach the data's line.
  bool m_bModulated = false;
  // The stop, pause, seek and fade-in flags the start and the epilogue read.
  bool m_bWasStopped = false;
  bool m_bStopNotified = false;
  bool m_bWasPaused = false;
  bool m_bRequiresSourceSeek = false;
  bool m_bSeekRelativeToDuration = false;
  bool m_bSnapSeekToMarker = false;
  bool m_bNeedsFadeIn = false;
  // Whether a voice may find this instance's sequence, which the epilogue asks of every voice
  // (the voices' sequence index follows a continuation's instance).
  bool m_bDrewOwnSequence = false;  // drew its own sequence (none handed on to it, none set since)
  bool m_bHandsSequenceOn = false;  // a continuous item: the next item gets its sequence
 private:
  bool m_bAudible = true;

 public:
  // Destroy reasons the lower engine gives: 1, the play failed; the others are ordinary ends.
  enum : VxUInt32 { DestroyReason_Stopped = 1, DestroyReason_PlayFailed = 1 };
  // What the lower engine last reported of the voice.
  enum LEState : VxUInt8 { LEState_NotPlaying = 0, LEState_Paused = 1, LEState_Playing = 3 };

  // A playback instance for the request: game object, playing ID, user parameters, play target
  // (the instigator's ID when the request has none), sequence ID (the request's, which exempts
  // it from limiters, else the next of the process-wide counter from 1). No allocation.
  CVxPBI(VxPBIParams& in_params, CVxSoundBase* in_pSound, CVxSource* in_pSource, const PriorityInfoCurrent& in_priority,
         VxUInt32 in_uSourceOffset);
  // A bare instance of a node on a game object (lower-engine and voice tests): it borrows both,
  // is owned by its creator and reports nothing to the renderer.
  CVxPBI(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID = 0,
         VxUniqueID in_playTargetID = 0, VxUInt8 in_uPriority = 50);
  // Removes its commands still queued for the lower engine.
  ~CVxPBI() override;

  // The next sequence ID (process-wide, from 1).
  static VxUInt32 GetNewSequenceID() { return m_CalSeqID++; }
  static VxUInt32 m_CalSeqID;

  // ---- Lifecycle (audio thread) ----
  // Context init, the global limiter (unless playing directly), then the playing ID: VX_Fail for
  // playing ID 0; on registration the media is locked. Allocates (registrations).
  VXRESULT Init() override;
  // Loop count from the sound; once only, the 3D path.
  void _InitPlay();
  // Queues the play (or play-paused) command; a fade-in is left to the fades. VX_Fail when the
  // command list is full. Allocates a command item beyond the pre-allocated block.
  VXRESULT _Play(TransParams& in_transParams, bool in_bPaused, bool in_bForceSync);
  // Play counts, limiters, media, node list, references, then the playing ID (whose end-of-event
  // callback may run here). in_bNotStarted: terminated without having played.
  void Term(bool in_bNotStarted) override;
  void DecrementPlayCount();
  void SkipDecrementPlayCount() { m_bPlayCountDecremented = true; }
  // A started notification marks the instance started, then lets a derived instance prepare a
  // sample-accurate transition and learn the estimated length; a destroyed one with reason 1
  // marks the play failed (reason 30). The renderer then destroys it.
  void ProcessContextNotif(VxUInt32 in_eState, VxUInt32 in_eDestroyReason, VxReal32 in_fEstimatedLength);
  // A command from an action: ignored unless its game object is null or this one and its
  // playing ID 0 or this one. Seeks are clamped (time at least 0, fraction 0 to 1).
  void ProcessCommand(ActionParams& in_cmd);

  // ---- What the voice tells (voice jobs; no allocation beyond the renderer's queue items) ----
  // The voice started with its estimated length: reason 9 and the mark that it started (a
  // continuous item's through a started notification).
  void Play(VxReal32 in_fEstimatedLength);
  void Pause();
  void Resume();
  void Stop();
  // The instance was queued as the next source of an existing voice.
  void NotifAddedAsSA();
  bool WasAddedAsSA() const { return m_bAddedAsSA; }
  // Detaches the voice and queues a destroyed notification with the reason (bare instances only
  // record it, the first reason kept).
  virtual void Destroy(VxUInt32 in_uReason);
  bool IsDestroyPending() const { return m_bDestroyPending; }
  VxUInt32 GetDestroyReason() const { return m_uDestroyReason; }

  // The instance's voice, or null.
  CVxVPLSrcCbxNode* GetCbx() const { return m_pCbx; }
  void SetCbx(CVxVPLSrcCbxNode* in_pCbx) { m_pCbx = in_pCbx; }

  // ---- The sound's effects, as the instance's voice runs them (voice/VxPBIEffects.cpp) ----
  // The slots in force for the instance's game object on the node that owns the sound's effects
  // (null: none). No allocation.
  const VxEffectSlots* GetFXs() const;
  // One slot's descriptor (empty without an effect). Takes the effect category's read lock.
  void GetFX(VxUInt32 in_uSlot, VxFXDesc& out_desc) const;
  // Forwarded to the voice: a slot's effect changed; a slot's bypass changed; every bypass.
  void UpdateFX(VxUInt32 in_uSlot);
  // The voice restarts its source plug-ins that use the media (see CVxVPLSrcCbxNode::UpdateSource).
  void UpdateSource(const VxUInt8* in_pData, VxUInt32 in_mediaID);
  void NotifyBypassFX(VxUInt32 in_uSlot, bool in_bBypass);
  void NotifyBypassFX();

  // ---- Commands for the lower engine (each VX_Fail when it cannot be queued) ----
  // The bare queueing forms the lower engine's tests drive: play (play-paused once paused) and a
  // plain pause that marks the instance paused.
  VXRESULT _Play(bool in_bPaused = false);
  VXRESULT _Pause();

  // ---- Fades, stop, pause and resume (audio thread; creating a fade allocates) ----
  // A stop with a fade: at once when paused or pausing; otherwise the play/stop fade turns to
  // 0 and the stop is carried out when it ends. Without a fade: at once when the voice has not
  // started, at the end of this frame with in_bUseMinTransTime, else at the stop offset the
  // caller set.
  void _Stop(const TransParams& in_transParams, bool in_bUseMinTransTime);
  // Carries the stop out once: fades dropped (reason 16), reason 5 when paused, then the stop
  // reason (1; 2 for a stop-and-continue; 38 or 39 after a kick of origin 1 or 2).
  void _Stop(VxPBIStopMode in_eMode, bool in_bHasNotStarted) override;
  // _Stop(normal) without a fade (the unload paths and tests).
  void _Stop();
  // Stops at the end of the current frame with the volume set to 0 at once (the voice ramps
  // down over the frame); an instance not kicked yet is marked kicked with origin 0.
  void StopWithMinTransTime();
  // A plain instance has no sequence to continue: it only stops.
  void _StopAndContinue(VxUniqueID, VxUInt16, CVxContinueListItem*) override { _Stop(VxPBIStopMode_Normal, false); }
  // Nested pauses: the first fades the pause/resume value to 0, then pauses.
  void _Pause(const TransParams& in_transParams);
  // Carries the pause out (nothing when stopped, paused, or ending in this frame); queues the
  // pause command unless the lower engine pauses the voice itself.
  virtual void _Pause(bool in_bLowerEngineKnows);
  // The resume that brings the count to 0 (or a master resume) unpauses at once and fades back
  // to 1; an earlier one only lowers the count. VX_Success unless a command could not be queued.
  VXRESULT _Resume(const TransParams& in_transParams, bool in_bIsMasterResume);
  // Carries the resume out: nothing when stopped or not paused. VX_Fail when the resume command
  // could not be queued.
  virtual VXRESULT _Resume();
  // The break action: one last pass, the voice stops looping.
  VXRESULT PlayToEnd();
  // The break of a node: a continuous instance first gives up what it would continue inside it.
  virtual VXRESULT PlayToEnd(CVxParameterNodeBase* /*in_pNode*/) { return PlayToEnd(); }
  // Changes the slot's fade to the target, or creates it (reason 14 with its time); when it
  // cannot be created, its end value applies at once.
  void UpdateTransition(bool in_bPlayStop, VxInt64 in_target, const TransParams& in_transParams);
  // The transition manager's update of a fade: the ratio follows; at its end reason 15, and a
  // finished stop fade stops, a finished pause fade pauses.
  void TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) override;
  CVxTransition* GetPlayStopTransition() const { return m_PBTrans.pvPSTrans; }
  CVxTransition* GetPauseResumeTransition() const { return m_PBTrans.pvPRTrans; }
  VxReal32 GetPlayStopFadeRatio() const { return m_fPlayStopFadeRatio; }
  VxReal32 GetPauseResumeFadeRatio() const { return m_fPauseResumeFadeRatio; }
  bool IsStopRequested() const { return m_bStopRequested; }
  // Hooks of derived instances (nothing here).
  virtual void SetPauseStateForContinuous(bool) {}
  virtual void PrepareSampleAccurateTransition() {}
  virtual void SetEstimatedLength(VxReal32) {}
  // Posts the object notification with the value in the time field and no flag bit.
  virtual void MonitorFade(VxUInt32 in_eReason, VxInt32 in_iValue);

  // ---- Seeks (queue a seek command and post reason 28 or 29) ----
  // Samples at the pipeline rate.
  virtual VXRESULT SeekTimeAbsolute(VxInt32 in_iSamples);
  // Milliseconds. A continuous instance may refuse the seek (its container's transition).
  virtual VXRESULT SeekTimeAbsolute(VxInt32 in_iTimeMs, bool in_bSnapToMarker);
  virtual VXRESULT SeekPercent(VxReal32 in_fPercent, bool in_bSnapToMarker = false);
  void SetNewSeekPosition(VxUInt32 in_uSamples, bool in_bSnap);
  void SetNewSeekPercent(VxReal32 in_fFraction, bool in_bSnap);
  void SetNewSeekFlags(bool in_bSnap) {
    m_bSnapSeekToMarker = in_bSnap;
    m_bRequiresSourceSeek = true;
  }
  // The same requests without a command (sources' tests).
  void SetSourceSeekFrames(VxUInt32 in_uCoreFrames, bool in_bSnap) { SetNewSeekPosition(in_uCoreFrames, in_bSnap); }
  void SetSourceSeekPercent(VxReal32 in_fFraction, bool in_bSnap) { SetNewSeekPercent(in_fFraction, in_bSnap); }
  bool IsSeekRelativeToDuration() const { return m_bSeekRelativeToDuration; }
  bool SnapSeekToMarker() const { return m_bSnapSeekToMarker; }
  bool RequiresSourceSeek() const { return m_bRequiresSourceSeek; }
  VxUInt32 GetSourceOffset() const { return m_uSourceOffset; }
  // Absolute: the pending offset at the media's rate (rate × offset / core rate, 64-bit).
  VxUInt32 GetSeekPosition(VxUInt32 in_uSampleRate, bool& out_bSnap) const;
  // Relative: fraction × duration × rate / 1000, truncated (32-bit float).
  VxUInt32 GetSeekPosition(VxUInt32 in_uSampleRate, VxReal32 in_fDurationMs, bool& out_bSnap) const;
  // Frames still to skip at the start of the source (0 while a seek is pending); setting it
  // clears the request.
  VxUInt32 GetSourceOffsetRemainder() const { return m_bRequiresSourceSeek ? 0 : m_uSourceOffset; }
  void SetSourceOffsetRemainder(VxUInt32 in_uFrames) {
    m_uSourceOffset = in_uFrames;
    m_bRequiresSourceSeek = false;
    m_bSeekRelativeToDuration = false;
    m_bSnapSeekToMarker = false;
  }
  // Adds skipped frames to the pending source offset.
  void TimeSkip(VxUInt32 in_uFrames) { m_uSourceOffset += in_uFrames; }

  // ---- Frame offsets ----
  // Start offset in frames; negative once the voice has started.
  VxInt32 GetFrameOffset() const { return m_iFrameOffset; }
  void SetFrameOffset(VxInt32 in_iFrames) { m_iFrameOffset = in_iFrames; }
  void ConsumeFrameOffset(VxInt32 in_iFrames) {
    if (m_iFrameOffset >= 0) m_iFrameOffset -= in_iFrames;
  }
  // The frames times the playback-speed factor, rounded to the nearest frame.
  VxInt32 ScaleFrameSize(VxUInt32 in_uFrames) const;
  void SetPlaybackSpeed(VxReal32 in_fSpeed) { m_fPlaybackSpeed = in_fSpeed; }
  VxReal32 GetPlaybackSpeed() const { return m_fPlaybackSpeed; }
  // Frames of silence before the instance starts in the current output frame.
  VxInt32 GetFrameOffsetBeforeFrame() const;

  // ---- Source and media ----
  // The node as a sound, or null for a node of another kind (found once, at construction).
  CVxSoundBase* GetSound() const { return m_pSound; }
  CVxSource* GetSource() const { return m_pSource; }
  const VxSrcTypeInfo* GetSrcTypeInfo() const;
  // Replaces the source's description for this instance (the voice refines codec and source
  // type from the media header).
  void SetSrcTypeInfo(const VxSrcTypeInfo& in_info) {
    m_srcTypeInfo = in_info;
    m_bOwnSrcTypeInfo = true;
  }
  // The media bytes held in memory; null data when none.
  VxMediaRef& GetMediaRef() { return m_MediaRef; }
  bool HasLoadedMedia() const { return m_MediaRef.pData != nullptr; }
  bool IsSourceUsingThisMedia(const VxUInt8* in_pData) const { return in_pData && m_MediaRef.pData == in_pData; }
  const VxAudioFormat& GetMediaFormat() const { return m_mediaFormat; }
  void SetMediaFormat(const VxAudioFormat& in_format) { m_mediaFormat = in_format; }
  // Loop points in frames of the media's rate (which must be set), rounded to nearest.
  VxUInt32 GetLoopStartOffsetFrames() const;
  VxUInt32 GetLoopEndOffsetFrames() const;
  // The sound's loop cross-fade, trims and source fades, as the voice reads them (0 and the
  // default curves without a sound).
  VxReal32 GetLoopCrossfadeSeconds() const;
  void LoopCrossfadeCurveShape(VxUInt32& out_eIn, VxUInt32& out_eOut) const;
  void GetTrimSeconds(VxReal32& out_fBegin, VxReal32& out_fEnd) const;
  void GetSourceFade(VxReal32& out_fInTime, VxUInt32& out_eInCurve, VxReal32& out_fOutTime, VxUInt32& out_eOutCurve) const;
  // The ID of the bus the voice mixes into, or 0.
  VxUniqueID GetBusOutputProfilingID() const;
  // The playing media's bank is going away: move to an equal-size copy elsewhere (true), or post
  // error 81 for a copy of another size (false).
  bool FindAlternateMedia();
  // True when the instance must stop because the slot holding its media goes away.
  bool NotifySlotUnloading(const CVxUsageSlot* in_pSlot);
  // True when the instance depends on the media; it is then stopped (at once with
  // in_bStopImmediately).
  bool NotifyMediaUnloading(const VxUInt8* in_pData, bool in_bTryAlternate, bool in_bStopImmediately);
  VxUInt32 GetStopOffset() const { return m_uStopOffset; }
  virtual VxUInt32 GetAndClearStopOffset() {
    const VxUInt32 u = m_uStopOffset;
    m_uStopOffset = 0xFFFFFFFFu;
    return u;
  }

  // ---- State ----
  // Read by the lower engine: true once the stop was carried out, or, while a stop offset is
  // pending, once it was reported.
  bool WasStopped() const {
    if (!m_bWasStopped) return false;
    return m_uStopOffset == 0xFFFFFFFFu || m_bStopNotified;
  }
  bool WasPaused() const { return m_bWasPaused; }
  // False when the context has no modulator data at all (neither its own nor borrowed); true says
  // only that GetModulatorData is to be asked. Read from the frame block.
  bool MayHaveModulators() const { return m_bModulated; }
  // A hint only: asks the cache for the lines a voice reads of its instance in each frame: the
  // notification flags, the pipeline ID, the effective parameters and the frame block (stop and
  // frame offsets, make-up gain, playing ID, priority, the stop and seek flags).
  void PrefetchFrameLines() const {
    VX::PrefetchRead(&m_uRegisteredNotif);
    VX::PrefetchRead(&m_uPipelineID);
    VX::PrefetchRead(&GetEffectiveParams());
    // The block is at most three lines long (a layout test holds it so): its first byte, the one
    // a line further and its last reach all of them.
    const char* p = static_cast<const char*>(FrameBlockBegin());
    VX::PrefetchRead(p);
    VX::PrefetchRead(p + 64);
    VX::PrefetchRead(static_cast<const char*>(FrameBlockEnd()) - 1);
  }
  // The first member of the frame block and one past its last (the hint above, layout tests).
  const void* FrameBlockBegin() const { return &m_pCbx; }
  const void* FrameBlockEnd() const { return &m_bAudible + 1; }
  VxUInt32 GetPauseCount() const { return m_ulPauseCount; }
  VxUInt32 GetLEState() const { return m_eLEState; }
  bool WasPlaybackStarted() const { return m_bWasPlaybackStarted; }
  bool PlayFailed() const { return m_bPlayFailed; }
  bool InitPlayWasCalled() const { return m_bInitPlayWasCalled; }
  bool IsPlaying() const { return m_bPlaying; }
  VxReal32 GetPlayDuration() const { return m_fPlayDuration; }

  // Posts an object notification (type 1): before _InitPlay, reasons 1 and 6 become 31; with
  // in_bUpdateCount the reason carries 0x01000000.
  virtual void Monitor(VxUInt32 in_eReason, bool in_bUpdateCount = false);

  VxPlayingID GetPlayingID() const { return m_UserParams.PlayingID(); }
  const UserParams& GetUserParams() const { return m_UserParams; }
  VxUniqueID GetPlayTargetID() const { return m_PlayTargetID; }
  VxUniqueID GetInstigatorID() const;
  VxUInt8 GetPriority() const { return (VxUInt8)m_PriorityInfoCurrent.GetCurrent(); }
  const PriorityInfoCurrent& GetPriorityInfo() const { return m_PriorityInfoCurrent; }
  const VxPriorityStruct& GetPriorityKey() const { return m_PriorityInfoCurrent.key; }
  VxUInt32 GetSequenceID() const { return m_PriorityInfoCurrent.key.sequenceID; }
  void SetSequenceID(VxUInt32 in_uID) {
    m_PriorityInfoCurrent.key.sequenceID = in_uID;
    m_bFreshSequence = false;
    m_bDrewOwnSequence = false;
  }
  // Whether a later voice may look for this instance's voice by its sequence: the instance was
  // handed its sequence (it continues another's), or it is a continuous item, which hands its
  // sequence on to the next. A plain instance that drew its own sequence hands it to no one, so
  // the lower engine keeps its voices out of the index by sequence.
  bool MaySequenceBeJoined() const { return !m_bDrewOwnSequence || m_bHandsSequenceOn; }
  // True the first time it is asked of an instance that drew its sequence itself (none was
  // passed on to it): no other voice can play that sequence yet, so its first voice need not
  // look for one to join. False afterwards, and for a sequence passed on or set.
  bool TakeFreshSequence() {
    const bool b = m_bFreshSequence;
    m_bFreshSequence = false;
    return b;
  }
  bool IsExemptedFromLimiter() const { return m_bExemptedFromLimiter; }
  // True while the instance is listed in the renderer's global limiter.
  bool IsInGlobalLimiter() const { return m_bInGlobalLimiter; }
  // The authoring tool's monitoring mute and solo for the voice: the sound's chain (up to the
  // first mute), the game object's marks and what is soloed elsewhere; the control bus's go to
  // the voice's direct connections. Nothing without a voice. No allocation.
  void RefreshMonitoringMuteSolo();
  // Into the open delta record: the stored modulator values (volume, low-pass, high-pass) that
  // are not 0.
  void LogStoredModulatorValues() const;
  void ComputeMonitoringMuteSolo(bool& out_bMute, bool& out_bSolo) const;
  VxReal32 GetMaxDistance() const { return m_fMaxRadius; }

  // 16-bit loop count: 0 endless, 1 once, n passes of the loop region.
  VxUInt16 GetLooping() const { return m_LoopCount; }
  const VxMidiEventEx& GetMidiEvent() const { return m_MidiEvent; }
  // The MIDI note the instance sounds for (null when none): the instance holds a reference and
  // is listed with its node's note-off action until it ends.
  CVxMidiNoteState* GetMidiNoteState() const { return m_pMidiNoteState; }
  void AssignMidiNoteState(CVxMidiNoteState* in_pState);
  void DetachMidiNoteState();
  VxUniqueID GetMidiTargetID() const;
  void SetLooping(VxUInt16 in_uLoopCnt) { m_LoopCount = in_uLoopCnt; }
  // Callback flags registered for the instance (0x4 markers, 0x100000 play position,
  // 0x400000 stream buffering).
  using CVxTransportAware::GetRegisteredNotif;
  using CVxTransportAware::SetRegisteredNotif;
  bool RequiresPreBuffering() const { return m_bRequiresPreBuffering; }
  void SetRequiresPreBuffering(bool in_b) { m_bRequiresPreBuffering = in_b; }
  bool NeedsFadeIn() const { return m_bNeedsFadeIn; }
  bool NormalizeLoudness() const { return m_bNormalizeLoudness; }
  void SetNormalizeLoudness(bool in_b) { m_bNormalizeLoudness = in_b; }
  bool IsPrefetched() const { return GetSrcTypeInfo()->IsZeroLatency(); }
  // 3 bits; 0 makes the pitch node ramp pitch changes over a frame, any other applies them at once.
  VxUInt32 GetPitchShiftType() const { return m_uPitchShiftType; }
  void SetPitchShiftType(VxUInt32 in_uType) { m_uPitchShiftType = in_uType & 7u; }

  // ---- What a voice reads at its start and in each frame (audio thread; no allocation) ----
  // Frames into the current frame at which the instance stops (0xFFFFFFFF: it does not).
  void SetStopOffset(VxUInt32 in_uFrames) { m_uStopOffset = in_uFrames; }
  // Make-up gain of the effective parameters plus the instance's own additional gain (dB).
  VxReal32 GetMakeupGaindB() const {
    return GetEffectiveParams().MakeUpGain() + m_ModValues.fMakeUpGain + m_fAdditionalGaindB;
  }
  void SetAdditionalGaindB(VxReal32 in_fdB) { m_fAdditionalGaindB = in_fdB; }
  // When the voice leaves its virtual state: 0 nothing to do, 1 restart at the offset the
  // instance has set, 2 stop.
  virtual VxUInt32 NotifyVirtualOff(VxUInt32 /*in_eVirtualQueue*/) { return 0; }
  // The voice runs again: no longer exempted from limiters.
  void WakeUpVoice() {
    m_bVoiceAsleep = false;
    m_bExemptedFromLimiter = false;
  }
  bool IsVoiceAsleep() const { return m_bVoiceAsleep; }

  // ---- Priority, limiters and virtual voices (audio thread; no allocation unless noted) ----
  // Returns the below-threshold behaviour (0 continue, 1 kill, 2 virtual; 3 is resolved by the
  // sound's looping for the instigator), out: the virtual queue behaviour (0 from the
  // beginning, 1 from the elapsed time, 2 resume). Read from the sound once, then cached.
  VxUInt32 GetVirtualBehavior(VxUInt32& out_eVirtualQueue) const;
  VxUInt32 GetVirtualBehavior() const {
    if (m_bVirtualBehaviorCached) return m_eCachedBelowThresholdBehavior;
    VxUInt32 q;
    return GetVirtualBehavior(q);
  }
  // The cached behaviour without filling the cache.
  VxUInt32 GetUnsafeUnderThresholdBehavior() const { return m_eCachedBelowThresholdBehavior; }
  // Sets the cached behaviours (callers that decide them, and tests).
  void SetVirtualBehavior(VxUInt32 in_e) {
    GetVirtualBehavior();
    m_eCachedBelowThresholdBehavior = in_e;
  }
  void SetVirtualQueueBehavior(VxUInt32 in_e) {
    GetVirtualBehavior();
    m_eCachedQueueBehavior = in_e;
  }
  // The voice went inaudible and may be virtual: every limiter counts one more virtual
  // instance, so does the renderer (and its dangerous count for behaviour 2 unless it comes
  // back from the elapsed time). Twice counts once.
  void Virtualize();
  // The exact inverse when virtual; nothing otherwise.
  void Devirtualize(bool in_bAllowKick);
  bool IsVirtual() const { return m_bIsVirtual; }
  // A limiter pushes the instance out: kicked (behaviour 1), forced virtual (2), left (0).
  void ForceVirtualize(VxUInt32 in_eKickFrom);
  void ForceVirtualize() {
    m_bForceVirtualized = true;
    s_bAnyForcedVirtualized = true;
  }
  void ForceDevirtualize() { m_bForceVirtualized = false; }
  // Records the origin once, then stops at the end of the frame (at once when not started).
  virtual void Kick(VxUInt32 in_eKickFrom);
  bool WasKicked() const { return m_bWasKicked; }
  VxUInt32 KickedFrom() const { return m_eKickFrom; }
  // Limiters do not count a forced-virtual, virtual or exempted instance.
  bool VoiceNotLimited() const { return m_bForceVirtualized || m_bIsVirtual || m_bExemptedFromLimiter; }
  // Asks the cache for the flags a kick reads (above) before the kick gets to this instance.
  void PrefetchLimiterState() const {
    VX::PrefetchRead(&m_bForceVirtualized);
    VX::PrefetchRead(&m_bExemptedFromLimiter);
  }
  // The source cannot produce audio for a while: a continue-to-play instance is sent virtual
  // (from the elapsed time) instead.
  void VirtualizeForInterruption();
  void DevirtualizeForInterruption() { m_bVirtualizedForInterruption = false; }
  bool ShouldChangeVirtualBehaviourForInterruption() const { return m_bVirtualizedForInterruption; }
  // A forced-virtual voice is not processed: its priority still follows its distance.
  void VirtualPositionUpdate();

  // Clamped to 0..100; the limiters move the instance first. Equal: nothing.
  void UpdatePriority(VxReal32 in_fPriority);
  // Base priority plus the distance offset scaled on the attenuation's dry curve (none: nothing).
  // The priority at that distance from the attenuation's dry-volume curve (none: unchanged).
  void UpdatePriorityWithDistance(CVxAttenuation* in_pAttenuation, VxReal32 in_fDistance) override;
  bool DistancePriorityChanges(const CVxAttenuation* in_pAttenuation, VxReal32 in_fDistance) const override;
  void UpdatePriorityWithCurve(const CVxConversionTable* in_pVolumeDryCurve, VxReal32 in_fDistance);
  // The offset at the distance: offset × distance / the curve's last X below it, else the whole.
  VxReal32 ComputePriorityOffset(VxReal32 in_fDistance, const CVxConversionTable* in_pVolumeDryCurve) const;
  // The priority the voice would have at that distance, truncated.
  VxUInt8 ComputePriorityWithDistance(VxReal32 in_fDistance) const;
  VxReal32 GetPriorityFloat() const { return m_PriorityInfoCurrent.GetCurrent(); }
  // The dry-volume curve distance priority reads: the attenuation's slot 0 (null: the priority
  // ignores distance).
  const CVxConversionTable* DryVolumeCurve() const;

  // The limiters the instance is in: the node limiters of the play-count pass, then the global
  // one. The renderer's play path fills the node ones through CounterParameters::pLimiters.
  VxLimiterArray* GetLimiterArray() { return &m_LimiterArray; }
  const VxLimiterArray& GetLimiters() const { return m_LimiterArray; }
  // Gathers the limiters again when the list is empty (not for a direct play): the sound's
  // count pass without counting, the global limiter, each counting it virtual when it is.
  // Allocates a second list entry.
  void UpdateLimiters();
  // Leaves every limiter and empties the list.
  void ClearLimiters();

  // ---- Links the renderer keeps the instance in (no allocation) ----
  // Its list of started voices (doubly linked, so that a voice leaves it without a walk).
  CVxPBI* pNextItem = nullptr;
  CVxPBI* pPrevItem = nullptr;
  // Notifications kept in the instance when no queue item could be had: the link of the
  // renderer's overflow list and the notifications pending here.
  CVxPBI* m_pNextPendingNotif = nullptr;
  bool m_bStartedNotifPending = false;
  bool m_bDestroyedNotifPending = false;
  bool m_bInPendingNotifList = false;
  VxUInt32 m_uPendingDestroyReason = 0;
  VxReal32 m_fPendingLength = 0.0f;
  // Made by the renderer's play path: the renderer owns it and hears what its voice reports.
  bool IsRendererOwned() const { return m_bRendererOwned; }
  // Its memory is a block of the renderer's instance pool.
  bool IsPooled() const { return m_bPooled; }
  void SetPooled() { m_bPooled = true; }

  // ---- Parameters and mute map (audio thread) ----
  // A game-parameter, state or modulator delta: a bus volume lands in the output-bus volume,
  // the priority moves its base, effect bypasses count; the others go to the context.
  void UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_targetProp, VxUInt32 in_originalProp,
                         VxReal32 in_fValue, VxReal32 in_fDelta) override;
  // A node's, bus's or layer's mute change (see VxMutedMap::MuteNotification); the muted
  // volume is recomputed. May allocate a map entry.
  void MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bPrioritizeGameObjectSpecificItems);
  // A persistent entry of the instance's owner: 1 removes it. VX_Fail when it cannot be stored.
  VXRESULT SetMuteMapEntry(const VxMutedMapItem& in_key, VxReal32 in_fRatio);
  // Drops every entry that is not persistent (a full refresh rebuilds them).
  void RemoveAllVolatileMuteItems() { m_MutedMap.RemoveVolatile(); }
  const VxMutedMap& GetMutedMap() const { return m_MutedMap; }
  // The initial modulator values (fixed by the first refresh).
  const VxPBIModValues& GetModValues() const { return m_ModValues; }
  // Bypass of all effects (property 49) counts on the effective parameters; one slot (48) goes
  // to the voice.
  void UpdateBypass(VxUInt32 in_ePropID, VxInt16 in_iDelta);
  void NotifyBypassAllFX(bool in_b) { m_EffectiveParams.uBypassState = in_b ? 1 : 0; }
  // Not 0 when every effect of the instance is bypassed (the evaluated bypass-all state).
  VxUInt16 GetBypassAllFX() const { return m_EffectiveParams.uBypassState; }
  // The trigger record of the instance's modulators: mode 0 for a continuation, else 1 for the
  // first trigger and 2 for a later one.
  virtual void GetModulatorTriggerParams(VxModulatorTriggerParams& out_params, bool in_bFirstTrigger);
  // Clears the modulation sources and has the modulator engine trigger the list.
  void TriggerModulators(const VxModulatorToTriggerArray& in_list, bool in_bFirstTrigger);

 protected:
  // Gathers the effective parameters: precomputed ones while their control bus is the
  // instance's, else from the sound up to the root; the control bus's non-mixing parameters;
  // the bus volume moved to the output-bus volume; the initial modulator values; the priority.
  void RefreshParameters(VxInitialSoundParams* in_pInitialParams) override;
  void ReportSpatialAudioErrorCodes() override;
  void RefreshNonAdditive() override;
  // The product of the mute ratios and both fades, never below 0.
  void CalculateMutedEffectiveVolume() override;
  // For derived instances: the pending start action (1 start paused, 2 stop right after the
  // play command) and the hand-over to a continuation.
  void SetInitialState(VxUInt32 in_e) { m_eInitialState = (VxUInt8)in_e; }
  void SetStoppedAndContinued() { m_bStoppedAndContinued = true; }

  // The members below, with the frame block at the top of the class, are the instance's state;
  // derived instances (continuous, dynamic-sequence items) read and change them as the base does.
  bool m_bFreshSequence = false;  // drew its own sequence and has not looked for a voice yet

  VXRESULT Enqueue(VxUInt32 in_eType);
  // Leaves both fades (reason 16 for each when asked).
  void DetachTransitions(bool in_bMonitor);
  void QueueNotif(VxUInt32 in_eState, VxUInt32 in_eReason, VxReal32 in_fLength);

  CVxPBIAware* m_pInstigator = nullptr;  // borrowed (a continuous instance holds a reference)
  CVxSoundBase* m_pSound = nullptr;               // borrowed: the context's node as a sound
  CVxSource* m_pSource = nullptr;                 // owned only when externally supplied
  VxReal32 m_fPlayStopFadeRatio = 1.0f;
  VxReal32 m_fPauseResumeFadeRatio = 1.0f;
  VxCntrHistArray m_CntrHistArray;
  VxUInt32 m_ulPauseCount = 0;
  VxMediaRef m_MediaRef;
  VxUniqueID m_PlayTargetID = 0;
  PlaybackTransition m_PBTrans;
  VxMidiEventEx m_MidiEvent;
  CVxMidiNoteState* m_pMidiNoteState = nullptr;
  VxMutedMap m_MutedMap;
  VxLimiterArray m_LimiterArray;
  VxUInt8 m_eInitialState = 0;  // 1 start paused, 2 stop right after the play command
  bool m_bStopRequested = false;
  bool m_bStoppedAndContinued = false;
  bool m_bVoiceAsleep = true;
  bool m_bOwnSrcTypeInfo = false;  // the voice has refined the source's description
  VxUInt32 m_uDestroyReason = 0;
  VxSrcTypeInfo m_srcTypeInfo;  // bare instances: what the test gives
  VxReal32 m_fPlayDuration = 0.0f;
  VxUInt8 m_eLEState = LEState_NotPlaying;
  bool m_bRendererOwned = false;
  bool m_bPooled = false;
  bool m_bScopedGameSyncs = false;  // a game-sync value was set in the instance's own scope
  bool m_bWasPlaybackStarted = false;
  // The started notification goes through the renderer's queue (its handling does more than
  // mark the instance started: continuous items).
  bool m_bQueuesStartedNotif = false;
  bool m_bPlayFailed = false;
  bool m_bInitPlayWasCalled = false;
  bool m_bPlayCountDecremented = false;
  bool m_bRequiresPreBuffering = true;
  bool m_bIsFirst = true;
  bool m_bInGlobalLimiter = false;
  bool m_bAddedAsSA = false;
  bool m_bDestroyPending = false;
  bool m_bPlaying = false;
  bool m_bNormalizeLoudness = false;

 public:
  // The key the limiters sort the instance by; it changes through the limiters' Update only.
  VxPriorityStruct& GetPriorityKey() { return m_PriorityInfoCurrent.key; }
  using CVxBehavioralCtx::IsForcedVirtualized;
  // The voice's audibility as last reported; an instance without a report counts as audible.
  bool IsAudible() const { return m_bAudible; }
  void SetAudible(bool in_b) { m_bAudible = in_b; }

 private:
  void JoinLimiters();
};
