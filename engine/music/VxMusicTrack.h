// CVxMusicTrack: an authored music track, the child of a segment. It owns the media sources its
// clips play, the clip playlist (which source plays when, trimmed how, on which sub-track), the
// clips' automation curves, the rule that picks the sub-track (first, random, sequence, switch)
// with a switch track's settings, and the streaming look-ahead. Never played directly: the
// segment's contexts turn its playlist into clip commands. Created by the music bank reader (type
// 11), read again with the partial flag when another bank brings its media. Bank thread under the
// global lock; read by the audio thread.
#pragma once

#include "containers/VxSoundBase.h"
#include "containers/VxSource.h"
#include "gamesync/VxConversionTable.h"
#include "music/VxSyncType.h"

class CVxMidiClipCtx;
class CVxUsageSlot;

// A source of a track: a plain source with the streaming look-ahead its clips need (samples;
// MIDI sources keep 0).
class CVxMusicSource : public CVxSource {
 public:
  void StreamingLookAhead(VxUInt32 in_uSamples) {
    if (!IsMidi()) m_uStreamingLookAhead = in_uSamples;
  }
  VxUInt32 StreamingLookAhead() const { return m_uStreamingLookAhead; }

 private:
  VxUInt32 m_uStreamingLookAhead = 0;
};

enum VxMusicTrackType : VxUInt32 {
  VxMusicTrackType_Normal = 0,
  VxMusicTrackType_RandomStep = 1,
  VxMusicTrackType_SequenceStep = 2,
  VxMusicTrackType_Switch = 3,
};

enum VxClipAutomationType : VxUInt32 {
  VxClipAutomationType_Volume = 0,
  VxClipAutomationType_LPF = 1,
  VxClipAutomationType_HPF = 2,
  VxClipAutomationType_FadeIn = 3,
  VxClipAutomationType_FadeOut = 4,
};

// A clip as the bank gives it (milliseconds).
struct VxTrackSrcInfo {
  VxUInt32 uSubTrackIndex = 0;
  VxUInt32 sourceID = 0;
  VxUInt32 eventID = 0;
  VxReal64 fPlayAt = 0;
  VxReal64 fBeginTrimOffset = 0;
  VxReal64 fEndTrimOffset = 0;
  VxReal64 fSrcDuration = 0;
};

// A clip of the playlist, in samples of clip time (from the start of the segment's pre-entry).
struct VxTrackSrc {
  VxUInt32 uSubTrackIndex = 0;
  VxUInt32 sourceID = 0;  // 0: the clip only posts its event
  VxUInt32 eventID = 0;   // 0: none
  VxUInt32 uClipStartPosition = 0;  // where audible material starts
  VxUInt32 uClipDuration = 0;       // the audible length
  VxUInt32 uSrcDuration = 0;
  VxInt32 iSourceTrimOffset = 0;  // the begin trim inside the source, in [0, uSrcDuration)
};

// A curve over one clip: x in samples from the clip start.
class CVxClipAutomation {
 public:
  VxUInt32 ClipIndex() const { return m_uClipIndex; }
  VxClipAutomationType Type() const { return m_eType; }
  const CVxConversionTable& Curve() const { return m_curve; }
  bool IsValid() const { return m_curve.Size() != 0; }
  // Points with x in seconds; VX_Fail when the curve cannot be stored.
  VXRESULT Set(VxUInt32 in_uClipIndex, VxClipAutomationType in_eType, const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uCount);
  void Init(VxUInt32 in_uClipIndex, VxClipAutomationType in_eType) {
    m_uClipIndex = in_uClipIndex;
    m_eType = in_eType;
  }
  void Swap(CVxClipAutomation& io_other) {
    std::swap(m_uClipIndex, io_other.m_uClipIndex);
    std::swap(m_eType, io_other.m_eType);
    m_curve.Swap(io_other.m_curve);
  }

 private:
  VxUInt32 m_uClipIndex = 0;
  VxClipAutomationType m_eType = VxClipAutomationType_Volume;
  CVxConversionTable m_curve;
};

// A switch track's transition between sub-tracks.
struct VxMusicTrackTransRule {
  VxUInt32 eSyncType = SyncTypeNextSegment;
  VxUInt32 uCueFilterHash = 0;
  VxInt32 iSrcFadeTimeMs = 0;
  VxUInt32 eSrcFadeCurve = 0;
  VxInt32 iSrcFadeOffset = 0;  // samples
  VxInt32 iDestFadeTimeMs = 0;
  VxUInt32 eDestFadeCurve = 0;
  VxInt32 iDestFadeOffset = 0;  // samples
};

// A switch track's group, default and the switch (or state) that selects each sub-track.
struct TrackSwitchInfo {
  VxUInt32 groupID = 0;
  bool bIsState = false;
  VxUInt32 uDefaultSwitch = 0;
  VxUInt32* pAssoc = nullptr;  // owned
  VxUInt32 uNumAssoc = 0;
  VxMusicTrackTransRule rule;
};

class CVxMusicTrack : public CVxSoundBase {
 public:
  // An empty track (memory category 2); null when memory fails.
  static CVxMusicTrack* Create(VxUniqueID in_uID = 0);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_MusicTrack; }
  VxUInt32 Category() const override { return 8; }
  void ExecuteAction(ActionParams&) override {}
  // Tracks play through their segment's contexts only.
  VXRESULT PlayInternal(VxPBIParams& in_rParams) override;
  VXRESULT AddChildInternal(CVxParameterNodeBase*) override { return VX_Fail; }

  // Reads a bank record: u32 ID, u8 MIDI flags, sources, playlist (44 bytes a clip), sub-track
  // count, clip automations, node base, then (not on a partial load) track type, a switch track's
  // group, associations and rule, and the look-ahead (s32 ms). A cut record or a count past it
  // gives VX_BankReadError; bytes left after a full read too. Memory: VX_InsufficientMemory or
  // VX_Fail. Allocates.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize, CVxUsageSlot* in_pSlot, bool in_bPartialLoad);

  // A source of that ID is kept when present. VX_InsufficientMemory when it cannot be made.
  VXRESULT AddSource(VxUInt32 in_sourceID, VxUInt32 in_pluginID, const VxMediaInformation& in_info);
  VXRESULT AddPluginSource(VxUInt32 in_sourceID);
  // A live edit's source: a file (none when the name is null or empty), its cache ID and source
  // type. A source of that ID is kept when present. A new source of the tool's in-memory media
  // (type 3) is announced to the bank manager, a MIDI one to start reading at once. VX_Fail when
  // it cannot be made.
  VXRESULT AddSource(VxUInt32 in_sourceID, VxUInt32 in_pluginID, const char* in_pszFileName, VxUInt32 in_cacheID,
                     VxUInt32 in_eSrcType);
  CVxMusicSource* GetSourcePtr(VxUInt32 in_sourceID) const;
  VxUInt32 NumSources() const { return m_uNumSources; }

  // Replaces the playlist (clips without audible length and without event are dropped).
  VXRESULT SetPlayList(VxUInt32 in_uCount, const VxTrackSrcInfo* in_pClips, VxUInt32 in_uNumSubTracks);
  VxUInt32 NumClips() const { return m_uNumClips; }
  const VxTrackSrc& Clip(VxUInt32 i) const { return m_pClips[i]; }
  VxUInt32 GetNumSubTracks() const { return m_uNumSubTracks; }

  const CVxClipAutomation* GetClipAutomation(VxUInt32 in_uClipIndex, VxClipAutomationType in_eType) const;
  // A live edit of one clip's curve: the clip's automation of that type is replaced by the points
  // (x in seconds), or removed when there are none. An append that cannot be made leaves the clip
  // without that automation and still succeeds.
  VXRESULT AddClipAutomation(VxUInt32 in_uClipIndex, VxClipAutomationType in_eType, const VxRTPCGraphPoint* in_pPoints,
                             VxUInt32 in_uCount);
  VxUInt32 NumClipAutomations() const { return m_uNumAutomations; }

  VXRESULT SetMusicTrackType(VxMusicTrackType in_eType);
  VxMusicTrackType GetMusicTrackType() const { return m_eType; }
  // The sub-track the next play takes, by the track type.
  VxUInt16 GetNextRS();
  const TrackSwitchInfo* GetTrackSwitchInfo() const { return m_pSwitchInfo; }
  // Live edits of a switch track's settings; a track of another type takes them and changes
  // nothing. The associations are copied (VX_InsufficientMemory: the old ones stay).
  void SetSwitchGroup(VxUInt32 in_groupID, bool in_bIsState);
  void SetDefaultSwitch(VxUInt32 in_switchID);
  VXRESULT SetSwitchAssoc(VxUInt32 in_uCount, const VxUInt32* in_pSwitchIDs);
  void SetTransRule(const VxMusicTrackTransRule& in_rule);
  // MIDI bits: override kinds 1 (target) and 2 (tempo), flag kind 0 (target is a bus); other
  // kinds change nothing.
  void SetOverride(VxUInt32 in_eKind, bool in_bValue);
  void SetFlag(VxUInt32 in_eKind, bool in_bValue);
  // Every source of the track: zero latency (prefetched) and not cacheable.
  void IsZeroLatency(bool in_b);
  void SetNonCachable(bool in_b);

  // Milliseconds, scaled by the music settings' look-ahead ratio; given to every source.
  void LookAheadTime(VxInt32 in_iMs);
  VxUInt32 LookAhead() const { return m_uLookAhead; }

  bool OverridesParentMidiTarget() const { return (m_uMidiFlags & 1) != 0; }
  bool OverridesParentMidiTempo() const { return (m_uMidiFlags & 2) != 0; }
  bool MidiTargetIsBus() const { return (m_uMidiFlags & 4) != 0; }

  VXRESULT PrepareData() override;
  void UnPrepareData() override;

  // Where a clip's play command stands when its sub-track starts at clip time in_iStart: false
  // when the clip has ended by then. A clip in progress starts at once, its play shortened by
  // what has passed and its source offset moved on by as much (wrapped by the source length).
  struct ClipStart {
    VxInt64 iCommandTime = 0;    // clip time of the play command (its start less the look-ahead)
    VxUInt32 uSourceOffset = 0;  // where the source begins
    VxUInt32 uPlayDuration = 0;  // what is left to hear
    VxUInt32 uLookAhead = 0;     // the play offset: how early the source is started
  };
  static bool GetClipStart(const CVxMusicSource& in_source, const VxTrackSrc& in_clip, VxInt32 in_iStart, ClipStart& out_start);
  // The look-ahead a clip's source needs: the source's streaming look-ahead for a MIDI source,
  // or a streamed one that is not zero-latency, is trimmed at its start, or whose clip has begun
  // (in_bBegun); else 0.
  static VxUInt32 ClipLookAhead(const CVxMusicSource& in_source, const VxTrackSrc& in_clip, bool in_bBegun);

  // The samples the track's sources must be started ahead of clip time in_iClipTime: a
  // streamed clip that is not zero-latency, begins before that time or is trimmed at its start
  // (or a MIDI clip) needs its source's streaming look-ahead, less what its start leaves; the
  // largest demand, at least 0. A clip whose source is missing posts
  // ErrorCode_SelectedNodeNotAvailable (not an event-only clip). No allocation.
  VxInt32 ComputeMinSrcLookAhead(VxInt32 in_iClipTime) const;
  // The streamed sources, to the active list or the inactive one. May allocate (the lists).
  void GatherSounds(VxSoundGathering& io_gathering, bool in_bIsActive) const override;

  // ---- MIDI clips playing the track (not owned; each adds and removes itself) ----
  void AddActiveMidiClip(CVxMidiClipCtx* in_pClip);
  void RemoveActiveMidiClip(CVxMidiClipCtx* in_pClip);
  // Mute changes reach the playing MIDI clips (all, or those of the game object; a bus's change
  // reaches the voices only), then the voices.
  void MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bIsFromBus) override;
  void MuteNotification(VxReal32 in_fRatio, CVxRegisteredObj* in_pGameObj, const VxMutedMapItem& in_item,
                        bool in_bPrioritize) override;

 protected:
  explicit CVxMusicTrack(VxUniqueID in_uID) : CVxSoundBase(in_uID) {}
  ~CVxMusicTrack() override;
  void DestroyIndexable() override;

 private:
  struct SourceEntry {
    VxUInt32 id;
    CVxMusicSource* pSource;
  };
  VXRESULT AddSourceEntry(VxUInt32 in_sourceID, CVxMusicSource*& out_pSource);
  VXRESULT ReadAutomations(VX::VxBankCursor& io_cursor);
  VXRESULT ReadSwitchParams(VX::VxBankCursor& io_cursor);
  void FreeAutomations();
  void FreeSwitchInfo();
  // A live edit of what a playing track plays: the renderer restarts the music's clips from
  // where they are in its next frame (only while a tool is connected, the only source of edits).
  void MarkEditDirtyWhilePlaying() const;

  SourceEntry* m_pSources = nullptr;  // owned, with the sources
  VxUInt32 m_uNumSources = 0;
  VxUInt32 m_uSourcesReserved = 0;
  VxTrackSrc* m_pClips = nullptr;  // owned
  VxUInt32 m_uNumClips = 0;
  CVxClipAutomation* m_pAutomations = nullptr;  // owned
  VxUInt32 m_uNumAutomations = 0;
  VxUInt32 m_uNumSubTracks = 0;
  VxUInt32 m_uLookAhead = 0;  // samples
  VxMusicTrackType m_eType = VxMusicTrackType_Normal;
  VxUInt16 m_uSequenceIndex = 65535;
  TrackSwitchInfo* m_pSwitchInfo = nullptr;  // owned; switch tracks only
  VxUInt8 m_uMidiFlags = 0;  // bit 0 target override, bit 1 tempo override, bit 2 target is a bus
  CVxMidiClipCtx* m_pActiveMidiClips = nullptr;  // linked through CVxMidiClipCtx::pNextTrackClip
};
