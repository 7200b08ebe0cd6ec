// CVxContinuousPBI: the playback instance of one item of a continuous random/sequence walk. It
// carries the walk's continuation list and, near or at its end, asks the enclosing containers
// for the next item and schedules it as a delayed play-and-continue action by the container's
// transition mode: at its end (none, delay), when its length becomes known (cross-fade), or when
// the lower engine starts it (sample-accurate). A stop ends the walk; a stop-and-continue forces
// the next item. Made by a continuous container's CreatePBI in category 0; holds one reference on
// the instigating node and one on its list.
//
// Audio thread only (construction, Init and Term inside the renderer's play and notification
// processing); no lock. Scheduling the next item allocates its action and pending entry; a
// failure there ends the walk with this item.
#pragma once

#include "base/VxSmartPtr.h"
#include "playback/VxContinuationList.h"
#include "playback/VxPBI.h"
#include "playback/VxPlayHistory.h"

class CVxActionPlayAndContinue;
struct VxPendingAction;

class CVxContinuousPBI : public CVxPBI {
 public:
  // The request must carry continuation parameters (the list, fades and pause count the walk
  // hands over) and an instigator. The inherited fades move from the parameters to this voice.
  CVxContinuousPBI(VxPBIParams& in_params, CVxSoundBase* in_pSound, CVxSource* in_pSource,
                   const PriorityInfoCurrent& in_priority);
  ~CVxContinuousPBI() override;

  // The base's Init, then the inherited fades joined (a play/stop fade that cannot be joined
  // makes the voice stop right after its play command); a paused walk starts paused.
  VXRESULT Init() override;
  // Schedules the next item (when the end, not a stop, reached this voice), then the base's Term.
  void Term(bool in_bFailedInit) override;
  // A stopped voice never continues its walk.
  void _Stop(VxPBIStopMode in_eMode, bool in_bHasNotStarted) override;
  using CVxPBI::_Stop;
  // This is the last voice of a playing ID forced to the item at in_uPlaylistPosition: its list
  // becomes a copy of in_pItem (with the loop carried over from the list it replaces), and it
  // stops so that its Term plays the forced item at once.
  void _StopAndContinue(VxUniqueID in_itemToPlay, VxUInt16 in_uPlaylistPosition, CVxContinueListItem* in_pItem) override;
  // Cross-fade: schedules the next item to start before this voice ends (delay length - fade).
  void SetEstimatedLength(VxReal32 in_fLengthMs) override;
  // Sample-accurate: schedules the next item at once to join this voice without a gap.
  void PrepareSampleAccurateTransition() override;
  // The walk only goes on with containers outside in_pNode.
  VXRESULT PlayToEnd(CVxParameterNodeBase* in_pNode) override;
  // Refused (code 55) inside a container whose transition forbids it.
  VXRESULT SeekTimeAbsolute(VxInt32 in_iTimeMs, bool in_bSnapToMarker) override;
  VXRESULT SeekPercent(VxReal32 in_fPercent, bool in_bSnapToMarker = false) override;
  using CVxPBI::SeekTimeAbsolute;
  // Reason 9 (started) becomes 10 for a later item of the walk.
  void Monitor(VxUInt32 in_eReason, bool in_bUpdateCount = false) override;
  void SetPauseStateForContinuous(bool in_bPaused) override { m_bPausedForContinuous = in_bPaused; }

  // Chooses the next item once (nothing when already prepared). in_bPreliminary: a branch item
  // is not settled (branch ends are decided at the end of the voice).
  virtual void PrepareNextToPlay(bool in_bPreliminary);

  bool HasNextToPlay() const { return m_ulNextElementToPlay != 0; }
  VxUniqueID NextToPlay() const { return m_ulNextElementToPlay; }
  VxUInt32 GetTransitionMode() const { return m_eTransitionMode; }
  VxReal32 GetTransitionTimeMs() const { return m_fTransitionTime; }
  const PlayHistory& GetContinuousHistory() const { return m_PlayHistory; }
  CVxContinuationList* GetContinuationList() const { return m_spContList; }
  bool IsFirstPlay() const { return m_bIsFirstPlay; }
  // Seeking is allowed unless a random/sequence container above the sound cross-fades or
  // triggers at a rate, or joins sample-accurately (then only in the walk's first item).
  bool CanSeek() const;

 protected:
  // The play-and-continue action for the next item and its pending entry, filled and not queued.
  // in_bWithPlayStop: the play/stop fade is handed over too. in_bStrict: a failed hand-over of a
  // fade gives up (null). Null when memory fails; nothing is then left allocated.
  VxPendingAction* CreateNextAction(bool in_bWithPlayStop, bool in_bStrict);
  // Queues the entry (it takes the action) and gives up the local reference of the action, its
  // delay counted from in_uFromSample samples into the current buffer; true when the entry waits
  // in the pending list (it may then still be paused).
  bool QueueNextAction(VxPendingAction* in_pEntry, VxUInt32 in_uFromSample = 0);
  // Where the voice's first sample lies, in samples from the start of the current buffer: its
  // start notification comes at the end of the buffer its source was prepared in, which is the
  // one before its first sample when it starts with a look-ahead.
  VxUInt32 StartInCurrentBuffer() const;
  // Where the voice's last sample ends, in samples from the start of the current buffer, for a
  // voice that played to its end (0 when unknown): the delay of the next item counts from there.
  VxUInt32 EndInCurrentBuffer() const;
  // Deletes an entry that was never queued, with its action.
  static void DropNextAction(VxPendingAction* in_pEntry);
  // Whether in_pNode is in_pAncestor or lies below it.
  static bool IsInNode(const CVxParameterNodeBase* in_pNode, const CVxParameterNodeBase* in_pAncestor);
  // Leaves the top level of the history and the non-continuous ones played inside it.
  void PopHistoryLevel();
  // Milliseconds to samples at the pipeline rate (truncated).
  static VxUInt32 MsToSamples(VxReal32 in_fMs);
  void PostSeekRefused() const;
  // Queued on a voice for a sample-accurate join, not started yet.
  bool IsQueuedJoin() const;

  CVxSmartPtr<CVxContinuationList> m_spContList;  // one reference; null: nothing follows
  PlayHistory m_PlayHistory;
  VxReal32 m_fTransitionTime = 0.0f;  // ms, for cross-fades and delays
  VxUInt64 m_uStartSample = 0;        // the voice's first sample, counted in buffer ticks × frame size
  VxUInt32 m_uLengthSamples = 0;      // its estimated length at the pipeline rate; 0: unknown
  VxUniqueID m_ulNextElementToPlay = 0;
  CVxPBIAware* m_pHeldInstigator = nullptr;  // one reference, released at destruction
  // The walk's fades until Init joins them (borrowed; an instance never initialised drops them).
  CVxTransition* m_pInheritedPS = nullptr;
  CVxTransition* m_pInheritedPR = nullptr;
  VxUInt8 m_eTransitionMode : 4;
  VxUInt8 m_bIsFirstPlay : 1;
  VxUInt8 m_bPausedForContinuous : 1;
  VxUInt8 m_bIsNextPrepared : 1;
};
