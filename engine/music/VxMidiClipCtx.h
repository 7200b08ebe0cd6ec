// MIDI clips of music tracks.
//
// CVxMidiClipCtx plays one clip of a track whose source is MIDI media: a child of the sub-track
// context that started it, it follows the music timeline (start delay, stop offset, pause) and
// each frame reads the media's events that fall into the frame through a VxMidiParseSe window,
// handing them with their sample offsets to the clip manager. Its notes play the track's MIDI
// target node on the segment's game object.
//
// While it plays, a clip keeps its track active: the track's activity count is raised and the
// track is listed among the upper renderer's active nodes, and the clip is a parameter target of
// the track for the playback speed, so that a speed the game drives (an RTPC on the track or its
// segment) reaches the music's clock even when no audio clip is playing. A clip starts muted when
// its track, an ancestor or a bus is muted for its game object when it starts.
//
// CVxMidiClipMgr (one per music sequencer) drives its clips once per frame and schedules their
// events on the base manager's note machinery. When a clip starts on a target where a stopped
// clip still holds notes, those notes end at the new clip's first event and the new clip's
// controllers are chased to the values its media set before its start. When a bank slot or a
// media block is about to go, every clip reading from it moves to another copy of the same media
// or stops at once and lets go of the media.
//
// Audio thread, under the global lock. A clip context and its window and frame events come from
// category Object; the frame path allocates only those.
#pragma once

#include "bank/VxMediaTable.h"
#include "gamesync/VxParamTarget.h"
#include "hierarchy/VxNodeNotif.h"
#include "music/VxMidiBaseCtx.h"
#include "music/VxMidiBaseMgr.h"
#include "music/VxMidiParseSe.h"
#include "music/VxMusicCtx.h"

class CVxMusicTrack;
class CVxMusicSource;
class CVxMidiClipMgr;
class CVxSubTrackCtx;
class CVxUsageSlot;

class CVxMidiClipCtx : public CVxMidiBaseCtx, public CVxChildCtx, public CVxParamTarget {
 public:
  CVxMidiClipCtx(CVxMidiClipMgr* in_pMgr, CVxMusicCtx* in_pParent, CVxMusicTrack* in_pTrack, CVxMusicSource* in_pSource,
                 CVxRegisteredObj* in_pGameObj, const TransParams& in_trans, const UserParams& in_user,
                 VxUInt32 in_uSourceOffset, VxUInt32 in_uStartDelay);
  ~CVxMidiClipCtx() override;

  // Connects to the parent, resolves the target, makes the track active (activity count and the
  // upper renderer's active nodes), registers as the track's parameter target, reads and seeks
  // the media, attaches to the manager and takes its starting mute from the track's parameters.
  // VX_Fail without target, without valid media, when the seek fails or the track's activity
  // cannot be raised; VX_InsufficientMemory when the active-node list cannot grow.
  VXRESULT Init() override;
  VxUniqueID GetTrackID() const override;
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override;
  bool GetAbsoluteStop() const override { return m_bAbsoluteStop; }
  bool ResolveMidiTarget() override;
  CVxMidiBaseMgr* GetMidiMgr() const override;
  void GetMonitoringMuteSoloState(bool& out_bMute, bool& out_bSolo) const override;

  // ---- Parameter-target side (the playback speed only) ----
  // A change of the speed that drives the clip's music: the tree's sequencer takes its
  // parameters again in its next frame. Other parameters are not the clip's.
  void UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_targetParamID, VxUInt32 in_pushedParamID,
                         VxReal32 in_fValue, VxReal32 in_fDelta) override;
  VxParamBitArray GetTargetedParamsSet() override { return VxParamBitArray::Single(VxPropID_PlaybackSpeed); }
  // The speed is a property of the music hierarchy: busses have none to give.
  bool RegisterToBusHierarchy() override { return false; }
  // The tree's sequencer takes its parameters (the playback speed) again in its next frame.
  void RefreshMusicParameters();

  // ---- Child-context side ----
  void _Stop(VxUInt32 in_uStopOffset) override { OnLastFrame(in_uStopOffset); }
  void OnFrameEnd() override {}
  // VX_NO_IN_BUFFER_STOP_REQUESTED stops at once (every note ends now); another offset stops the
  // clip there in the next frame it delivers.
  void OnLastFrame(VxUInt32 in_uFrameOffset) override;
  void OnPaused() override;
  void OnResumed() override;
  void SetPBIFade(void*, VxReal32) override {}
  void OnPropertyChange(VxPropID, VxReal32) override {}
  void OnTriggerModulators() override {}
  void VirtualAddRef() override { AddRef(); }
  void VirtualRelease() override { Release(); }
  void OnEditDirty() override {}

  // The frame's events (in_uFrame samples of music time) into the list.
  void OnFrame(VxMidiFrameList& io_list, VxUInt32 in_uFrame);
  // The last value of each controller the media sets before the event of that index, at the
  // frame offset (earlier values of the same controller number are replaced in the list).
  void GetCCEvents(VxMidiFrameList& io_list, VxUInt32 in_uFrameOffset, VxUInt32 in_uEventIndex);
  // The media given to the parser; false when it is missing or invalid (error 36 posted), true
  // for media not in memory yet when in_bRetry (the next frame tries once more).
  bool EnsureMidiFile(bool in_bRetry);
  // The tempo of the music hierarchy, or 0 to keep the media's own.
  VxReal32 GetTargetTempo() const;
  // Another copy of the same media of the same size: the parser follows it. False otherwise.
  bool RelocateMedia();
  bool NotifySlotUnloading(const CVxUsageSlot* in_pSlot) const {
    return in_pSlot && m_mediaRef.pData && m_mediaRef.pUsageSlot == in_pSlot;
  }
  bool NotifyMediaUnloading(const VxUInt8* in_pData) const { return in_pData && m_mediaRef.pData == in_pData; }
  // Stops at once and lets go of the media: nothing reads it any more.
  void StopAndForgetMedia();
  // Once only: the clip becomes weak and gives up the reference its creation gave.
  void SetWasStopped();
  bool IsWeak() const { return m_bWasStopped; }
  bool IsPaused() const { return m_bPaused; }
  VxUInt32 StopOffset() const { return m_uStopOffset; }
  VxUInt32 StartDelay() const { return m_uStartDelay; }
  bool HasMedia() const { return m_mediaRef.pData != nullptr; }
  CVxSubTrackCtx* SubTrackCtx() const;
  CVxMusicTrack* Track() const { return m_pTrack; }
  CVxMidiClipCtx* NextClip() const { return static_cast<CVxMidiClipCtx*>(pNextItem); }
  // A mute ratio of the track changed: muted (the product of the ratios 0), the clip ends its
  // notes and delivers nothing until unmuted. May allocate a map entry.
  void MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bPrioritize);
  bool CheckIsMuted() const { return m_mutedMap.Product() == 0.0f; }

  CVxMidiClipCtx* pNextTrackClip = nullptr;  // the track's list of its playing clips

 private:
  void UnlockMedia();

  CVxMidiClipMgr* m_pMidiMgr;
  CVxMusicTrack* m_pTrack;  // one reference
  CVxMusicSource* m_pSource;
  VxMediaRef m_mediaRef;
  VxMidiParseSe m_parser;
  VxMutedMap m_mutedMap;
  VxUInt32 m_uSourceOffset;
  VxUInt32 m_uStartDelay;
  VxUInt32 m_uStopOffset = 0xFFFFFFFFu;  // all bits: no stop pending
  bool m_bPaused = false;
  bool m_bWasStopped = false;
  bool m_bFirstEventPending = true;
  bool m_bAbsoluteStop = false;
  bool m_bMediaTried = false;
  bool m_bConnected = false;
  bool m_bAttached = false;
  bool m_bTrackActive = false;
  bool m_bListedByTrack = false;
  bool m_bTrackInActiveNodes = false;  // this clip's start asked the upper renderer to list the track
};

class CVxMidiClipMgr : public CVxMidiBaseMgr {
 public:
  CVxMidiClipMgr() {}
  ~CVxMidiClipMgr() override;

  // A clip of the track's MIDI source under the parent (a sub-track context). VX_InvalidParameter
  // without track, VX_InsufficientMemory, or the context's Init result; out_pCtx is null on
  // failure. The play duration is not used: the sub-track stops the clip at its end.
  VXRESULT AddClipCtx(CVxMusicCtx* in_pParent, CVxMusicTrack* in_pTrack, CVxMusicSource* in_pSource,
                      CVxRegisteredObj* in_pGameObj, const TransParams& in_trans, const UserParams& in_user,
                      VxUInt32 in_uPlayDuration, VxUInt32 in_uSourceOffset, VxUInt32 in_uStartDelay,
                      CVxMidiClipCtx*& out_pCtx);
  // One frame: in_uFrame samples of music time (the audio frame scaled by the speed); offsets
  // are scaled back to output samples before the events are scheduled.
  void NextFrame(VxUInt32 in_uFrame, VxReal32 in_fSpeed);
  void UpdateOnFirstNote(VxMidiFrameList& io_list, VxMidiFrameEvent* in_pEvent) override;
  // Clips reading from the slot or the media: moved to another copy when in_bRelocate and one
  // exists, else stopped at once.
  void NotifySlotUnloading(CVxUsageSlot* in_pSlot, bool in_bRelocate);
  void NotifyMediaUnloading(VxUInt8* in_pData, bool in_bRelocate);

  bool HasClips() const { return !m_listMidiCtx.IsEmpty(); }
  VxUInt32 NumClips() const;

 private:
  CVxMidiClipCtx* FirstClip() const { return static_cast<CVxMidiClipCtx*>(m_listMidiCtx.First()); }
  template <class TUses>
  void StopOrRelocate(TUses in_uses, bool in_bRelocate);
};
