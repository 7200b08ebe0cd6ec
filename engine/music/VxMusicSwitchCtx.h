// CVxMusicSwitchCtx: the playback context of a music switch container. It watches the
// container's arguments for its game object, resolves the decision tree to the child that should
// play, and moves the music there by transitions synchronised on the source's grid: the rule of
// the pair of segments gives the sync point, the destination's entry, the fades and an optional
// transition segment. Its queue of transitions (CVxMusicSwitchTransition), each owning one
// destination context, answers the matrix-aware queries by delegating along the queue.
//
// CVxMusicSwitchMonitor is one argument's game-sync target; CVxMusicSwitchTransition one queued
// destination with its start and stop commands.
//
// Audio thread only. Game-sync changes arrive synchronously from the game-sync manager while it
// processes a switch or state change. Scheduling a transition allocates (category Object).
#pragma once

#include "base/VxKeyArray.h"
#include "base/VxListBare.h"
#include "gamesync/VxGameSyncTarget.h"
#include "gamesync/VxRTPCKey.h"
#include "music/VxMatrixAwareCtx.h"
#include "music/VxMusicTransAware.h"
#include "music/VxRSIterator.h"
#include "music/VxScheduledItem.h"

class CVxMusicSwitchCntr;
class CVxMusicSwitchCtx;
class CVxScheduleWindow;

// One queued destination: its start (at its play time, with its fade) and the stop that a later
// transition asks of it.
class CVxMusicSwitchTransition {
 public:
  // Null when memory fails; the destination is referenced.
  static CVxMusicSwitchTransition* Create(CVxMatrixAwareCtx* in_pDestination);
  ~CVxMusicSwitchTransition();
  // Deletes it (the destination's reference goes).
  void Dispose();
  // Cancels the destination at once and deletes the transition.
  void Cancel();

  void ScheduleToPlay(VxInt64 in_iSyncTime, const VxMusicFade& in_fade, VxInt32 in_iLookAhead);
  void ScheduleToStop(VxInt64 in_iCutoffTime, VxInt64 in_iStopTime, VxTimeMs in_fadeTime,
                      VxCurveInterpolation in_eCurve, bool in_bCutoff);
  void Process(VxInt64 in_iNow, VxUInt32 in_uFrame, VxCutoffInfo& io_cutoff);
  bool RequiresProcessing() const { return m_bStopPending || m_pDestination->RequiresProcessing() || m_bPlayPending; }
  bool CanBeCancelled() const { return !m_pDestination->RequiresProcessing(); }
  bool CanBeRestored() const { return m_pDestination->CanRestartPlaying(); }
  // Withdraws a pending stop, or fades a destination already fading out back in over the time it
  // has been fading (at most in_iMax samples when in_bLimit).
  void Restore(VxInt64 in_iNow, VxInt64 in_iMax, bool in_bLimit);

  CVxMatrixAwareCtx* Destination() const { return m_pDestination; }
  VxInt64 SyncTime() const { return m_pDestination->SyncTime(); }
  VxInt64 PlayTime() const { return m_iPlayTime; }
  VxInt64 StopTime() const { return m_iStopTime; }
  bool IsPlayPending() const { return m_bPlayPending; }
  bool IsStopPending() const { return m_bStopPending; }
  bool WasScheduledToStop() const { return m_bWasScheduledToStop; }
  // The destination's node ID (its segment, or its chain's node), 0 for the empty destination.
  VxUniqueID DestinationNodeID() const;

  CVxMusicSwitchTransition* pNextItem = nullptr;

 private:
  explicit CVxMusicSwitchTransition(CVxMatrixAwareCtx* in_pDestination);

  CVxMatrixAwareCtx* m_pDestination;  // one reference
  VxCutoffInfo m_cutoff;
  VxInt64 m_iPlayTime = 0;
  VxMusicFade m_playFade;
  VxInt64 m_iStopTime = 0;
  TransParams m_stopParams;
  bool m_bPlayPending = false;
  bool m_bStopPending = false;
  bool m_bWasScheduledToStop = false;
};

// One argument of the container watched for the context's game object.
class CVxMusicSwitchMonitor : public IVxGameSyncTarget {
 public:
  CVxMusicSwitchMonitor() = default;
  ~CVxMusicSwitchMonitor() { Term(); }
  CVxMusicSwitchMonitor(const CVxMusicSwitchMonitor&) = delete;
  CVxMusicSwitchMonitor& operator=(const CVxMusicSwitchMonitor&) = delete;

  // Reads the game object's value and registers with the game-sync manager (its result).
  VXRESULT Init(VxGameSyncID in_id, CVxMusicSwitchCtx* in_pOwner);
  void Term();
  VxUInt32 ActiveSwitch() const { return m_uActiveSwitch; }

  const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return m_key; }
  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override;

 private:
  VxUInt32 m_uActiveSwitch = 0;
  VxGameSyncID m_id;
  VxRTPCKey m_key;
  CVxMusicSwitchCtx* m_pOwner = nullptr;  // borrowed
  bool m_bRegistered = false;
};

class CVxMusicSwitchCtx : public CVxMatrixAwareCtx {
 public:
  // What a switch change carries: a seek (null unless the change is one) and an entry type that
  // replaces the rule's.
  struct TransitionInfo {
    const VxSeekingInfo* pSeekingInfo = nullptr;
    bool bOverrideEntryType = false;
    VxUInt32 eEntryType = EntryTypeEntryMarker;
  };
  // Most rule lookups a change makes while walking the source's future for a sync point.
  static constexpr VxUInt32 kMaxRuleLookups = 64;

  CVxMusicSwitchCtx(CVxMusicSwitchCntr* in_pContainer, CVxMusicCtx* in_pParent);
  ~CVxMusicSwitchCtx() override;

  // Joins the parent (or the renderer), watches the arguments, takes a reference on itself and
  // lays out its first destination: at the top, the empty destination and a first transition
  // into the resolved child; under a parent, the resolved child itself. VX_Fail when the first
  // destination cannot be prepared.
  VXRESULT Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly);
  void EndInit() override;

  // Rebuilds the monitors for the container's current arguments.
  VXRESULT UpdateSwitchMonitors();
  void ChangeSwitch(const TransitionInfo& in_info);
  void PerformDelayedSwitchChange() override;
  bool HasOrAscendentHasPendingTransition() const;
  // A monitor saw a value change.
  void OnSwitchValueChanged();

  // ---- Matrix-aware context ----------------------------------------------------------------
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override;
  void OnPlayed() override;
  void OnStopped() override;
  bool CanKeepPlaybackHistory() const override { return true; }
  // Where each child node was left (its segment position and playlist item, and a playlist's
  // walk), kept by the top-most switch context of the tree: a nested one passes them up.
  bool SetPlaybackHistory(VxUniqueID in_nodeID, VxInt32 in_iPosition, VxUniqueID in_itemID) override;
  bool SetPlaybackHistory(VxUniqueID in_nodeID, const CVxMusicPackedHistory& in_history) override;
  CVxMusicPackedHistory* GetPlaybackHistory(VxUniqueID in_nodeID) override;
  CVxMusicPlaybackHistory* FindPlaybackHistory(VxUniqueID in_nodeID);
  void Process(VxInt64 in_iParentTime, VxUInt32 in_uFrame, VxCutoffInfo& io_cutoff) override;
  VxInt32 Prepare(const VxMusicTransDestRule* in_pRule, const CVxMusicPlaybackHistory* in_pHistory,
                  VxMusicSeekInfo& io_seek, VxInt32& out_iLookAhead, VxUInt32& out_uCue, VxUInt32 in_uCueToMatch,
                  bool in_bLoop) override;
  void GetNextScheduleWindow(CVxScheduleWindow& io_window, bool in_bDoNotGrow) override;
  void RefreshWindow(CVxScheduleWindow& io_window) override;
  void QueryLookAheadInfo(VxInt64& out_iPlayTime, VxInt64& out_iAudibleTime) override;
  CVxMusicNode* Node() const override;
  bool CanRestartPlaying() override;
  void CancelPlayback(VxInt64 in_iParentTime) override;
  VXRESULT SeekTimeAbsolute(VxInt32& io_iMs, bool in_bSnapToCue) override;
  VXRESULT SeekPercent(VxReal32& io_fPercent, bool in_bSnapToCue) override;

  // For tests and the renderer's queries.
  CVxMusicSwitchCntr* Container() const { return m_pContainer; }
  const VxListBare<CVxMusicSwitchTransition>& Transitions() const { return m_queue; }
  CVxMusicSwitchTransition* ActiveTransition() const { return m_pActive; }
  VxUInt32 NumMonitors() const { return m_uNumMonitors; }
  bool HasDelayedSwitchTarget() const { return m_bDelayedSwitchTarget; }
  // The container's list of live contexts links through here.
  CVxMusicSwitchCtx* pNextLiveCtx = nullptr;

 private:
  typedef VxListBare<CVxMusicSwitchTransition> TransitionList;
  // The transitions made for one rule: into the transition segment (or the destination), and out
  // of the transition segment into the destination.
  struct RuleTransitions {
    CVxMusicSwitchTransition* pFirst = nullptr;
    CVxMusicSwitchTransition* pSecond = nullptr;
    void Delete();
  };

  void DestroyMonitors();
  VXRESULT SetInitialSwitch(bool in_bStartEmpty);
  VxUniqueID ResolveAudioNode() const;
  CVxMatrixAwareCtx* CreateMusicContext(VxUniqueID in_node);
  CVxMatrixAwareCtx* CreateDestinationContext(VxUniqueID in_node);
  VXRESULT PrepareFirstContext(CVxMatrixAwareCtx* in_pCtx);
  void TryPropagateDelayedSwitchChange();
  void ScheduleSwitchTransition(VxUniqueID in_node, const TransitionInfo& in_info, CVxMatrixAwareCtx*& io_pNewCtx);
  CVxMusicSwitchTransition* FindLastNonCancellableTransition() const;
  bool IsSwitchTransitionNeeded(VxUniqueID in_node, const VxSeekingInfo* in_pSeek,
                                const CVxMusicSwitchTransition* in_pLast) const;
  // Takes every transition after io_pLast out of the queue into io_list.
  void DequeueCancellableTransitions(CVxMusicSwitchTransition*& io_pLast, TransitionList& io_list,
                                     CVxScheduleWindow* io_pWindow);
  void MoveWindowTo(CVxMusicSwitchTransition* in_pTransition, CVxScheduleWindow& io_window);
  void SetupWindowForTransContext(CVxMusicSwitchTransition* in_pTransition, VxInt64 in_iSync,
                                  CVxScheduleWindow& io_window);
  void ScheduleTransition(VxInt64 in_iNow, CVxMusicSwitchTransition* in_pTransition,
                          const VxMusicTransSrcRule& in_srcRule, const VxMusicTransDestRule& in_destRule,
                          CVxScheduleWindow& io_window, VxInt32 in_iLookAhead, VxInt64 in_iSync, bool in_bSecond,
                          VxAssociatedActionList& io_cancelled);
  VxInt64 ComputeMinSyncTime(const VxMusicTransSrcRule& in_rule, VxInt64 in_iNow, VxInt32 in_iLookAhead,
                             bool in_bSourceFades) const;
  void RestoreLast(VxInt64 in_iNow);
  // A destination entered at the source's position, or on the source's cue: prepared again for
  // the sync point found.
  static bool RequiresIterativePreparing(const VxMusicTransDestRule& in_rule);
  void Sync(CVxMusicSwitchTransition* in_pTransition);
  void NotifySwitch(VxUInt32 in_eReason, VxInt32 in_iRule, VxUInt32 in_srcNode, VxUInt32 in_destNode,
                    VxUInt32 in_srcSeg, VxUInt32 in_destSeg, VxUInt32 in_srcCue, VxUInt32 in_destCue,
                    VxInt64 in_iSamples) const;
  VXRESULT Seek(const VxSeekingInfo& in_seek);
  CVxMusicSwitchCtx* ParentSwitch() const;
  // The context that keeps the histories: the parent when it keeps them, else this one.
  CVxMusicSwitchCtx* HistoryKeeper();

  CVxMusicSwitchCntr* m_pContainer;  // one reference
  CVxMusicSwitchMonitor* m_pMonitors = nullptr;  // owned (category Object), m_uNumMonitors
  VxUInt32 m_uNumMonitors = 0;
  TransitionList m_queue;                          // owned, in the order of their sync times
  CVxMusicSwitchTransition* m_pActive = nullptr;   // in m_queue, or null before the first
  CVxMusicSwitchTransition* m_pLastScheduledOfFrame = nullptr;
  bool m_bDelayedSwitchTarget = false;
  bool m_bWasReferenced = false;
  CVxKeyArray<VxUInt32, CVxMusicPlaybackHistory> m_histories;  // node ID → where it was left
};
