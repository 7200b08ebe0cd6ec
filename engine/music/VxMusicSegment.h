// CVxMusicSegment: a piece of music on the grid, the parent of its tracks. It holds its length,
// its cues (the entry cue first, the exit cue last, user cues between, positions in samples from
// the start of the pre-entry) and answers where the next sync point after a time lies. Created by
// the music bank reader (type 10) and held in the audio-node index; bank thread under the global
// lock, queried by the audio thread.
#pragma once

#include "music/VxMusicNode.h"
#include "music/VxSegmentInfoRepository.h"
#include "music/VxSyncType.h"

class CVxUsageSlot;
class CVxMatrixAwareCtx;
class CVxChainCtx;
class CVxRegisteredObj;
class CVxSegmentCtx;
class CVxSequencableSegmentCtx;
class UserParams;
struct VxMusicTransDestRule;

// A cue: its ID, its position (samples from the start of the pre-entry) and its name (owned,
// null without).
struct VxMusicMarkerVexlo {
  VxUInt32 id = 0;
  VxUInt32 uPosition = 0;
  char* pszName = nullptr;
};

class CVxMusicSegment : public CVxMusicNode {
 public:
  // The most children a segment holds.
  static constexpr VxUInt32 kMaxChildren = 65535;

  // An empty segment (no cues, duration 0; memory category 2); null when memory fails.
  static CVxMusicSegment* Create(VxUniqueID in_uID = 0);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_MusicSegment; }
  // Plays the segment as a top-level music context with the request's fade-in, its offset the
  // context's silent duration. VX_Fail when the context cannot be made (no music renderer, no
  // memory, a segment that cannot be timed). Allocates.
  VXRESULT PlayInternal(VxPBIParams& in_rParams) override;
  // The context of the segment played by itself, initialised (null when it cannot play: then
  // nothing is left). Its references are the parent's or the renderer's. Allocates.
  CVxSequencableSegmentCtx* CreateSegmentContext(CVxMatrixAwareCtx* in_pParent, CVxRegisteredObj* in_pGameObj,
                                                 UserParams& in_rUserParams, bool in_bPlayDirectly);
  // The segment's low-level context under a chain, initialised, with one reference for the caller
  // to release; null when it cannot play. Allocates.
  CVxSegmentCtx* CreateLowLevelSegmentCtxAndAddRef(CVxChainCtx* in_pParent, CVxRegisteredObj* in_pGameObj,
                                                   UserParams& in_rUserParams, bool in_bPlayDirectly);
  // The sync points at which a state of the group may change the segment's music (the node tree's
  // answer; true when the group changes it at once). Allocates when the array grows.
  bool GetStateSyncTypes(VxUInt32 in_group, CVxStateSyncArray& io_array) const;
  // Where a destination rule enters from the position: the position itself, or a random cue;
  // out_uCue the entry cue's ID at the start with an entry-cue rule, else the cue chosen or 0.
  void GetEntrySyncPos(const VxMusicTransDestRule& in_rule, VxUInt32 in_uPosition, VxUInt32 in_uSourceCueFilter,
                       VxUInt32& out_uCue, VxUInt32& out_uPosition) const;

  // Reads a bank record: the music node block, f64 duration (ms), u32 cue count, then per cue u32
  // ID, f64 position (ms) and a zero-terminated name. A cut record gives VX_BankReadError and
  // takes none of the cues; memory VX_InsufficientMemory; a count of 0 keeps the cues there.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize, CVxUsageSlot* in_pSlot);

  // Setters in milliseconds (also the live edits); the values are kept as samples at the core rate.
  void Duration(VxReal64 in_fDurationMs);
  void StartPos(VxReal64 in_fStartPosMs);
  // Takes the cues and their names' ownership (positions in ms; without in_pPositionsMs the
  // cues' own positions, already in samples). VX_Fail when the array cannot be made: the names
  // then stay the caller's.
  VXRESULT SetMarkers(VxMusicMarkerVexlo* in_pMarkers, const VxReal64* in_pPositionsMs, VxUInt32 in_uCount);

  VxUInt32 Duration() const { return m_uDuration; }
  VxInt32 StartPos() const { return m_iStartPos; }
  VxUInt32 NumCues() const { return m_uNumCues; }
  const VxMusicMarkerVexlo& Cue(VxUInt32 i) const { return m_pCues[i]; }
  // True when the segment has its entry and exit cues, the exit at or after the entry and within
  // the duration: only then can it be timed (and played).
  bool HasValidCues() const;
  // Before the entry cue, between the cues, after the exit cue (samples).
  VxUInt32 PreEntryDuration() const { return m_pCues[0].uPosition; }
  VxUInt32 ActiveDuration() const { return ExitMarkerPosition(); }
  VxUInt32 PostExitDuration() const { return m_uDuration - m_pCues[m_uNumCues - 1].uPosition; }
  // The exit cue's position relative to the entry cue.
  VxUInt32 ExitMarkerPosition() const { return m_pCues[m_uNumCues - 1].uPosition - m_pCues[0].uPosition; }

  CVxParameterNodeBase* Track(VxUInt16 in_uIndex) const { return in_uIndex < Children() ? ChildAt(in_uIndex) : nullptr; }
  VxUInt16 NumTracks() const { return Children(); }

  // The first sync point of the type at or after in_uMinTime (positions relative to the entry
  // cue). io_uCue holds a cue filter on entry (0: any) and the chosen cue's ID on return (0 when
  // the point is no cue). VX_Fail when in_uMinTime is past the exit cue or the point lies past it.
  VXRESULT GetExitSyncPos(VxUInt32 in_uMinTime, VxSyncType in_eSync, VxUInt32& io_uCue, bool in_bSkipEntryCue,
                          VxUInt32& out_uPos) const;
  // The first cue matching io_uCue at or after in_iPos (exit cue when none). io_uCue gets its ID.
  VxInt32 GetNextMarkerPosition(VxInt32 in_iPos, VxUInt32& io_uCue, bool in_bSkipEntryCue) const;
  // The first user cue strictly after in_uMinTime matching io_uCue; VX_Fail when none.
  VXRESULT GetNextUserMarkerPosition(VxUInt32 in_uMinTime, VxUInt32& io_uCue, VxUInt32& out_uPos) const;
  // The first point in_uOffset + k * in_uPeriod at or after in_uMinTime (past it with skip);
  // period 0 gives in_uMinTime + 1. VX_Fail when past the exit cue. Arithmetic: no scan.
  VXRESULT GetNextMusicGridValue(VxUInt32 in_uMinTime, VxUInt32 in_uPeriod, VxUInt32 in_uOffset, bool in_bSkipEntryCue,
                                 VxUInt32& out_uPos) const;
  // Bars, beats and grid lines in [in_iPos, in_iPos + in_uRange), clipped to the active part; the
  // kinds not in in_uKinds are left at 0 (not counted).
  enum GridKind : VxUInt32 { GridKind_Bars = 1, GridKind_Beats = 2, GridKind_Grids = 4 };
  void GetNumMusicGridInRange(VxInt32 in_iPos, VxUInt32 in_uRange, VxUInt32& out_uBars, VxUInt32& out_uBeats,
                              VxUInt32& out_uGrids, VxUInt32 in_uKinds = 7) const;
  // A random cue at or after in_uMinPos (the exit cue never): with a filter, among the entry cue
  // (from index 0) and the user cues of that ID. out_uCue gets its ID; the result is its
  // position. With no candidate, the entry cue and 0.
  VxInt32 GetRandomCue(VxUInt32 in_uMinPos, VxUInt32 in_uFilter, bool in_bSkipEntryCue, VxUInt32& out_uCue) const;
  // The entry cue when in_uFirst is 0 (whatever its ID), then the user cues from max(first, 1)
  // whose ID is the filter.
  VxUInt32 GetNumCuesWithFilter(VxUInt32 in_uFirst, VxUInt32 in_uFilter) const;
  // The index of the n-th (from 0) cue of that count; 0 when n runs past them.
  VxUInt32 SelectCueWithFilter(VxUInt32 in_uFirst, VxUInt32 in_uN, VxUInt32 in_uFilter) const;
  // Every user cue in [in_iPos, in_iPos + in_uRange) (relative to the entry cue; the part before
  // the pre-entry's start is cut off) goes to the playing ID's callback with its name, in order.
  void NotifyUserCuesInRange(VxPlayingID in_playingID, const VxSegmentInfo& in_info, VxInt32 in_iPos, VxUInt32 in_uRange) const;
  // The entry or user cue nearest to in_iPos (the earlier on a tie).
  VxInt32 GetClosestCuePosition(VxInt32 in_iPos) const;
  static bool CueMatchesFilter(const VxMusicMarkerVexlo& in_cue, VxUInt32 in_uFilter) {
    return in_uFilter == 0 || in_uFilter == in_cue.id;
  }

  // Only music tracks, below 65535 children (ErrorCode_TooManyChildren, VX_MaxReached).
  VXRESULT CanAddChild(CVxParameterNodeBase* in_pChild) override;

  // A seek (type 4) moves the segment's playing contexts through the renderer: by time, or by a
  // fraction of the active duration clamped to [0, 1]. Other requests as on any music node.
  void ExecuteAction(ActionParams& in_rParams) override;
  void ExecuteActionNoPropagate(ActionParams& in_rParams) override;

 protected:
  explicit CVxMusicSegment(VxUniqueID in_uID) : CVxMusicNode(in_uID) {}
  ~CVxMusicSegment() override;
  void DestroyIndexable() override;

 private:
  void FreeCues();

  VxMusicMarkerVexlo* m_pCues = nullptr;  // owned, with their names
  VxUInt32 m_uNumCues = 0;
  VxUInt32 m_uDuration = 0;  // samples
  VxInt32 m_iStartPos = 0;   // samples
};
