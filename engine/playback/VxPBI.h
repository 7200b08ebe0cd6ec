// CVxPBI: the playback instance of one voice. It queues its play, pause, resume, stop-looping and
// seek commands for the lower engine, and the lower engine reads its start offset, its stop and
// pause state and its sample-accurate sequence. Audio thread under the global lock.
#pragma once

#include "bank/VxMediaTable.h"
#include "base/VxAudioFormat.h"
#include "playback/VxBehavioralCtx.h"
#include "playback/VxSrcTypeInfo.h"
#include "playback/VxTransportAware.h"

class CVxVPLSrcCbxNode;

class CVxPBI : public CVxTransportAware, public CVxBehavioralCtx {
 public:
  // Destroy reasons the lower engine gives.
  enum : VxUInt32 { DestroyReason_Stopped = 1 };

  CVxPBI(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID = 0,
         VxUniqueID in_playTargetID = 0, VxUInt8 in_uPriority = 50);
  // Removes its commands still queued for the lower engine.
  ~CVxPBI() override;

  // The instance's voice, or null.
  CVxVPLSrcCbxNode* GetCbx() const { return m_pCbx; }
  void SetCbx(CVxVPLSrcCbxNode* in_pCbx) { m_pCbx = in_pCbx; }
  // Detaches the instance from its voice and marks it for destruction by the upper renderer with
  // the reason (the first reason is kept). No allocation.
  virtual void Destroy(VxUInt32 in_uReason);
  bool IsDestroyPending() const { return m_bDestroyPending; }
  VxUInt32 GetDestroyReason() const { return m_uDestroyReason; }

  // Commands for the lower engine (each VX_Fail when the command cannot be queued). Play starts
  // paused when the instance is paused or in_bPaused is set. Allocates a command item once the
  // pre-allocated block is used up.
  VXRESULT _Play(bool in_bPaused = false);
  VXRESULT _Pause();
  VXRESULT _Resume();
  VXRESULT PlayToEnd();
  // Seeks by time (ms from the start) or by a fraction of the duration (0 to 1).
  VXRESULT SeekTimeAbsolute(VxInt32 in_iTimeMs, bool in_bSnapToMarker = false);
  VXRESULT SeekPercent(VxReal32 in_fPercent, bool in_bSnapToMarker = false);
  bool IsSeekRelativeToDuration() const { return m_bSeekPercent; }
  VxInt32 GetSeekTimeMs() const { return m_iSeekTimeMs; }
  VxReal32 GetSeekPercent() const { return m_fSeekPercent; }
  bool SnapSeekToMarker() const { return m_bSnapToMarker; }
  // Marks the instance stopped (the voice sees it at its next frame).
  void _Stop() { m_bWasStopped = true; }
  // The playing-ID manager's stop: the same.
  void _Stop(VxPBIStopMode /*in_eMode*/, bool /*in_bHasNotStarted*/) override { _Stop(); }
  // A plain instance has no sequence to continue: it only stops.
  void _StopAndContinue(VxUniqueID /*in_itemToPlay*/, VxUInt16 /*in_uPlaylistPosition*/,
                        CVxContinueListItem* /*in_pItem*/) override {
    _Stop();
  }

  // True once the instance has been stopped.
  bool WasStopped() const { return m_bWasStopped; }
  // True while the instance is paused.
  bool WasPaused() const { return m_bWasPaused; }

  // Start offset in frames; negative once the voice has started.
  VxInt32 GetFrameOffset() const { return m_iFrameOffset; }
  void SetFrameOffset(VxInt32 in_iFrames) { m_iFrameOffset = in_iFrames; }
  // Subtracts the frames from the start offset while it is not negative.
  void ConsumeFrameOffset(VxInt32 in_iFrames) {
    if (m_iFrameOffset >= 0) m_iFrameOffset -= in_iFrames;
  }
  // The frames times the playback-speed factor, rounded to the nearest frame.
  VxInt32 ScaleFrameSize(VxUInt32 in_uFrames) const;
  void SetPlaybackSpeed(VxReal32 in_fSpeed) { m_fPlaybackSpeed = in_fSpeed; }
  VxReal32 GetPlaybackSpeed() const { return m_fPlaybackSpeed; }

  // Sample-accurate sequence the instance belongs to, 0 for none.
  VxUInt32 GetSequenceID() const { return m_uSequenceID; }
  void SetSequenceID(VxUInt32 in_uID) { m_uSequenceID = in_uID; }
  // The instance was queued as the next source of an existing voice.
  void NotifAddedAsSA() { m_bAddedAsSA = true; }
  bool WasAddedAsSA() const { return m_bAddedAsSA; }

  // Posts an object notification (type 1) for the instance with the reason.
  virtual void Monitor(VxUInt32 in_eReason, bool in_bUpdateCount = false);

  VxPlayingID GetPlayingID() const { return m_playingID; }
  VxUniqueID GetPlayTargetID() const { return m_playTargetID; }
  VxUInt8 GetPriority() const { return m_uPriority; }
  // 2: go virtual below the volume threshold.
  VxUInt32 GetVirtualBehavior() const { return m_eVirtualBehavior; }
  void SetVirtualBehavior(VxUInt32 in_e) { m_eVirtualBehavior = in_e; }
  void RefreshMonitoringMuteSolo() {}

  // ---- What a voice's source reads and tells (audio thread; no allocation) ----
  const VxSrcTypeInfo* GetSrcTypeInfo() const { return &m_srcTypeInfo; }
  void SetSrcTypeInfo(const VxSrcTypeInfo& in_info) { m_srcTypeInfo = in_info; }
  // The media bytes held in memory (the whole media, or a prefetched start); null data when none.
  VxMediaRef& GetMediaRef() { return m_MediaRef; }
  // The format the source produces.
  const VxAudioFormat& GetMediaFormat() const { return m_mediaFormat; }
  void SetMediaFormat(const VxAudioFormat& in_format) { m_mediaFormat = in_format; }
  // Marks the instance playing with its scaled duration (ms).
  void Play(VxReal32 in_fScaledDuration) {
    m_bPlaying = true;
    m_fPlayDuration = in_fScaledDuration;
  }
  bool IsPlaying() const { return m_bPlaying; }
  VxReal32 GetPlayDuration() const { return m_fPlayDuration; }
  // Transport flags.
  void Stop() { m_bWasStopped = true; }
  void Pause() { m_bWasPaused = true; }
  void Resume() { m_bWasPaused = false; }
  // 16-bit loop count: 0 endless, 1 once, n passes of the loop region.
  VxUInt16 GetLooping() const { return m_uLoopCnt; }
  void SetLooping(VxUInt16 in_uLoopCnt) { m_uLoopCnt = in_uLoopCnt; }
  // Callback flags registered for the instance (0x4 markers, 0x100000 play position,
  // 0x400000 stream buffering).
  using CVxTransportAware::GetRegisteredNotif;
  using CVxTransportAware::SetRegisteredNotif;
  bool RequiresPreBuffering() const { return m_bRequiresPreBuffering; }
  void SetRequiresPreBuffering(bool in_b) { m_bRequiresPreBuffering = in_b; }
  bool NeedsFadeIn() const { return m_bNeedsFadeIn; }
  bool NormalizeLoudness() const { return m_bNormalizeLoudness; }
  void SetNormalizeLoudness(bool in_b) { m_bNormalizeLoudness = in_b; }
  bool IsPrefetched() const { return m_srcTypeInfo.IsZeroLatency(); }
  // 3 bits; 0 makes the pitch node ramp pitch changes over a frame, any other applies them at once.
  VxUInt32 GetPitchShiftType() const { return m_uPitchShiftType; }
  void SetPitchShiftType(VxUInt32 in_uType) { m_uPitchShiftType = in_uType & 7u; }
  // Frames of silence before the instance starts in the current output frame: (frame offset +
  // frame size × rate) / rate to the nearest integer, the rate being the playback speed; 0 or
  // less means none.
  VxInt32 GetFrameOffsetBeforeFrame() const;
  // Source seeks: pending request, relative (fraction of the duration) or absolute (frames at
  // the engine's core rate), with or without snapping to the nearest marker.
  bool RequiresSourceSeek() const { return m_bSourceSeek; }
  void SetSourceSeekFrames(VxUInt32 in_uCoreFrames, bool in_bSnap) {
    m_bSourceSeek = true;
    m_bSeekPercent = false;
    m_uSeekCoreFrames = in_uCoreFrames;
    m_bSnapToMarker = in_bSnap;
  }
  void SetSourceSeekPercent(VxReal32 in_fFraction, bool in_bSnap) {
    m_bSourceSeek = true;
    m_bSeekPercent = true;
    m_fSeekPercent = in_fFraction;
    m_bSnapToMarker = in_bSnap;
  }
  // Absolute: the pending offset at the media's rate (rate × offset / core rate, 64-bit).
  VxUInt32 GetSeekPosition(VxUInt32 in_uSampleRate, bool& out_bSnap) const;
  // Relative: fraction × duration × rate / 1000, truncated (32-bit float).
  VxUInt32 GetSeekPosition(VxUInt32 in_uSampleRate, VxReal32 in_fDurationMs, bool& out_bSnap) const;
  // Frames still to skip at the start of the source (0 while a seek is pending); setting it
  // replaces the request.
  VxUInt32 GetSourceOffsetRemainder() const { return m_bSourceSeek ? 0 : m_uSourceOffsetRemainder; }
  void SetSourceOffsetRemainder(VxUInt32 in_uFrames) {
    m_uSourceOffsetRemainder = in_uFrames;
    m_bSourceSeek = false;
    m_bSeekPercent = false;
    m_bSnapToMarker = false;
  }
  // Adds skipped frames to the pending source offset.
  void TimeSkip(VxUInt32 in_uFrames) { m_uSourceOffsetRemainder += in_uFrames; }

  // ---- What a voice reads at its start and in each frame (audio thread; no allocation) ----
  // Frames into the current frame at which the instance stops; -1 when it does not.
  VxInt32 GetStopOffset() const { return m_iStopOffset; }
  VxInt32 GetAndClearStopOffset() {
    const VxInt32 i = m_iStopOffset;
    m_iStopOffset = -1;
    return i;
  }
  void SetStopOffset(VxInt32 in_iFrames) { m_iStopOffset = in_iFrames; }
  // Make-up gain of the effective parameters plus the instance's own additional gain (dB).
  VxReal32 GetMakeupGaindB() const { return GetEffectiveParams().MakeUpGain() + m_fAdditionalGaindB; }
  void SetAdditionalGaindB(VxReal32 in_fdB) { m_fAdditionalGaindB = in_fdB; }
  // The instance holds its media in memory.
  bool HasLoadedMedia() const { return m_MediaRef.HasData(); }
  // Returns the below-threshold behaviour (0 continue, 1 kill, 2 virtual); out: the virtual
  // behaviour (0 from the beginning, 1 from the elapsed time, 2 resume).
  VxUInt32 GetVirtualBehavior(VxUInt32& out_eVirtualQueue) const {
    out_eVirtualQueue = m_eVirtualQueueBehavior;
    return m_eVirtualBehavior;
  }
  void SetVirtualQueueBehavior(VxUInt32 in_e) { m_eVirtualQueueBehavior = in_e; }
  // When the voice leaves its virtual state: 0 nothing to do, 1 restart at the offset the
  // instance has set, 2 stop.
  virtual VxUInt32 NotifyVirtualOff(VxUInt32 /*in_eVirtualQueue*/) { return 0; }
  void Virtualize() { m_bVirtual = true; }
  void Devirtualize(bool /*in_bAllowKick*/) { m_bVirtual = false; }
  bool IsVirtual() const { return m_bVirtual; }
  // The voice runs again.
  void WakeUpVoice() { m_bVoiceAsleep = false; }
  bool IsVoiceAsleep() const { return m_bVoiceAsleep; }

 private:
  VXRESULT Enqueue(VxUInt32 in_eType);

  CVxVPLSrcCbxNode* m_pCbx = nullptr;  // borrowed; the voice points back
  VxPlayingID m_playingID;
  VxUniqueID m_playTargetID;
  VxInt32 m_iFrameOffset = 0;
  VxReal32 m_fPlaybackSpeed = 1.0f;
  VxInt32 m_iSeekTimeMs = 0;
  VxReal32 m_fSeekPercent = 0.0f;
  VxUInt32 m_uSequenceID = 0;
  VxUInt32 m_eVirtualBehavior = 0;
  VxUInt32 m_uDestroyReason = 0;
  VxUInt8 m_uPriority;
  VxUInt32 m_uPitchShiftType = 0;
  bool m_bWasStopped = false;
  bool m_bWasPaused = false;
  bool m_bAddedAsSA = false;
  bool m_bDestroyPending = false;
  bool m_bSeekPercent = false;
  bool m_bSnapToMarker = false;
  VxSrcTypeInfo m_srcTypeInfo;
  VxMediaRef m_MediaRef;
  VxAudioFormat m_mediaFormat;
  VxReal32 m_fPlayDuration = 0.0f;
  VxUInt32 m_uSeekCoreFrames = 0;
  VxUInt32 m_uSourceOffsetRemainder = 0;
  VxUInt16 m_uLoopCnt = 1;
  bool m_bPlaying = false;
  bool m_bRequiresPreBuffering = false;
  bool m_bNeedsFadeIn = false;
  bool m_bNormalizeLoudness = false;
  bool m_bSourceSeek = false;
  VxInt32 m_iStopOffset = -1;
  VxReal32 m_fAdditionalGaindB = 0.0f;
  VxUInt32 m_eVirtualQueueBehavior = 0;
  bool m_bVirtual = false;
  bool m_bVoiceAsleep = true;
};
