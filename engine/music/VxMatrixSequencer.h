// CVxMatrixSequencer: the clock and per-frame driver of one top-level music context tree. Once
// per audio frame it refreshes the tree's playback speed, scales the frame by it, lets the
// top-level context process the scaled frame and advances its own clock; at the end of each
// processed frame it emits the music callbacks (beat, bar, grid, entry, exit, user cue). Made by
// the renderer when a top-level context registers and deleted when that context leaves it.
//
// Times are samples at the core rate: global time (Now(), 0 at creation, advanced by each scaled
// frame: music time, faster or slower than the audio clock by the speed) and owner time (global
// time minus the top-level context's sync time).
//
// Audio thread only; no locking. The frame path allocates nothing.
#pragma once

#include "music/VxMusicParams.h"
#include "gamesync/VxStateMgr.h"
#include "base/VxListBareLight.h"
#include "base/VxSmartPtr.h"
#include "music/VxMatrixAwareCtx.h"
#include "music/VxMidiClipCtx.h"
#include "music/VxMusicParams.h"
#include "music/VxScheduledItem.h"
#include "playback/VxPlayingMgr.h"
#include "playback/VxUserParams.h"

class CVxRegisteredObj;
class CVxScheduleWindow;
class CVxStinger;

// A stinger scheduled by a trigger: the context that plays its segment (null without one, or
// once it has finished) and its times in owner time. Reference-counted (made with VxNew in
// memory category Object): the pending list holds one reference and each stinger mark another.
struct VxStingerRecord {
  void AddRef() { ++iRefCount; }
  void Release();
  VxInt64 AbsoluteStartTime() const { return iSyncTime - iLookAhead; }
  VxInt64 AbsoluteStopTime() const { return iSyncTime + iStopOffset; }
  VxInt64 AbsoluteDontRepeatTime() const { return iSyncTime + uDontRepeatTime; }

  VxStingerRecord* pNextLightItem = nullptr;  // the pending list
  CVxSmartPtr<CVxMatrixAwareCtx> pStingerCtx;
  VxUniqueID triggerID = 0;
  VxUniqueID segmentID = 0;
  VxInt64 iSyncTime = 0;  // where the stinger's entry cue falls
  VxUInt32 uDontRepeatTime = 0;
  VxInt32 iLookAhead = 0;   // how long before the sync time the context starts
  VxInt32 iStopOffset = 0;  // active plus post-exit duration of its first segment
  bool bCanBeRescheduled = false;
  VxInt32 iRefCount = 1;
};

// The mark a stinger leaves on the item in which it was scheduled.
struct VxStingerAction : public VxAssociatedAction {
  VxStingerAction(VxInt64 in_iTime, VxStingerRecord* in_pRecord)
      : VxAssociatedAction(AssociatedActionType_Stinger, in_iTime), pRecord(in_pRecord) {}
  CVxSmartPtr<VxStingerRecord> pRecord;
};

class CVxMatrixSequencer : public IVxTriggerAware {
 public:
  // Keeps the owner (borrowed), copies the user parameters, references the game object and
  // registers for its triggers. Allocates (the trigger registration).
  CVxMatrixSequencer(CVxMatrixAwareCtx* in_pOwner, const UserParams& in_rUserParams, CVxRegisteredObj* in_pGameObj,
                     bool in_bPlayDirectly);
  ~CVxMatrixSequencer() override;
  CVxMatrixSequencer(const CVxMatrixSequencer&) = delete;
  CVxMatrixSequencer& operator=(const CVxMatrixSequencer&) = delete;

  // One audio frame of in_uFrame samples (the renderer calls it for each top-level context).
  void Execute(VxUInt32 in_uFrame);
  // The end of the owner's frame (from its ProcessEpilogue): the music callbacks of the frame.
  void Process(VxInt64 in_iOwnerTime, VxUInt32 in_uFrame);
  // A trigger from the state manager: the stinger of the trigger in force at the segment playing
  // now is scheduled at its sync point (code 26 when it cannot be, or repeats too soon).
  // Allocates the stinger's context, record and mark.
  void Trigger(VxUInt32 in_triggerID) override { HandleTrigger(in_triggerID, false); }
  void HandleTrigger(VxUInt32 in_triggerID, bool in_bReschedule);
  // Stinger marks and state changes a transition cancelled after its sync point: state changes
  // go back to the renderer, stingers are cancelled and, when allowed, triggered again later.
  void RescheduleCancelledActions(VxAssociatedActionList& io_list);
  // How long (samples from now) a state change of the group must wait for this tree's sync point,
  // whether this tree asks to delay it at all, in which following segment (0 the one playing,
  // 1 the next) and at which owner time. Allocates the sync-type list.
  VxInt64 QueryStateChangeDelay(VxUInt32 in_group, bool& out_bDelayable, VxUInt32& out_uSegmentLookAhead,
                                VxInt64& out_iSyncTime);
  // Leaves the pending change in the segment where it must happen (applied when its time comes,
  // or at once when that segment stops first). VX_Fail without a window or memory.
  VXRESULT ProcessDelayedStateChange(void* in_pPendingChange, VxUInt32 in_uSegmentLookAhead, VxInt64 in_iSyncTime);
  // The owner stopped: every pending stinger goes.
  void OnStopped() { RemoveAllPendingStingers(); }
  VxUInt32 NumPendingStingers() const;
  // The position in the playing segment from the start of its pre-entry.
  VxInt32 GetCurSegmentPosition();
  // The segment node of the window playing now, or the node its empty item reports.
  CVxMusicNode* GetActiveNode();
  void SetParametersDirty(bool in_bTriggerModulators) {
    m_bParametersValid = false;
    m_bTriggerModulators = in_bTriggerModulators;
  }

  VxInt64 Now() const { return m_iNow; }
  VxReal32 GetPlaybackSpeed() const { return m_musicParams.fPlaybackSpeed; }
  CVxRegisteredObj* GameObjectPtr() const { return m_pGameObj; }
  VxPlayingID PlayingID() const { return m_userParams.PlayingID(); }
  const UserParams& GetUserParams() const { return m_userParams; }
  UserParams& GetUserParams() { return m_userParams; }
  bool PlayDirectly() const { return m_bPlayDirectly; }
  VxUInt32 CurTimeWindowSize() const { return m_uCurTimeWindowSize; }
  VxInt64 GlobalToOwnerTime(VxInt64 in_t) const { return in_t - m_pOwner->SyncTime(); }
  VxInt64 OwnerToGlobalTime(VxInt64 in_t) const { return in_t + m_pOwner->SyncTime(); }
  VxUInt32 GetMusicSyncFlags() const { return m_pOwner->GetRegisteredNotif() & VX_MUSIC_SYNC_ALL; }
  CVxMatrixAwareCtx* Owner() const { return m_pOwner; }
  // The tree's MIDI clips: run once per frame after the owner's processing.
  CVxMidiClipMgr& GetMidiClipMgr() { return m_midiClipMgr; }

 private:
  // 0: a sync point in this window (out_iSyncTime the earliest), 1: none found, 2: change now,
  // 3: the segment does not care about the group.
  VxUInt32 GetEarliestStateSyncTime(const CVxScheduleWindow& in_window, VxUInt32 in_group, VxInt64& out_iSyncTime);
  bool CanPlayStinger(VxUInt32 in_triggerID) const;
  CVxMatrixAwareCtx* CreateStingerCtx(VxUniqueID in_segmentID, VxInt32& out_iLookAhead);
  VXRESULT ScheduleStingerForPlayback(const CVxScheduleWindow& in_window, CVxMatrixAwareCtx* in_pCtx,
                                      const CVxStinger& in_stinger, VxInt64 in_iSyncTime, VxInt32 in_iLookAhead,
                                      bool in_bFirstWindow);
  void ProcessStingers(VxInt64 in_iOwnerTime, VxUInt32 in_uFrame);
  void RemoveAllPendingStingers();
  void ClearStingerRecord(VxStingerRecord* in_pRecord);
  void RefreshParameters(VxUInt32 in_uFrame, CVxMusicNode* in_pNode);
  void ProcessMusicNotifications(VxInt64 in_iOwnerTime, VxUInt32 in_uFrame);

  VxInt64 m_iNow = 0;
  CVxMatrixAwareCtx* m_pOwner;  // borrowed; outlives the sequencer
  UserParams m_userParams;
  CVxRegisteredObj* m_pGameObj;  // one reference
  bool m_bPlayDirectly;
  VxUInt32 m_uCurTimeWindowSize = 0;
  VxMusicParams m_musicParams;
  bool m_bParametersValid = false;
  VxUniqueID m_activeNodeID = 0;  // the node whose parameters the tree has (0: none yet)
  bool m_bTriggerModulators = false;
  VxListBareLight<VxStingerRecord> m_listPendingStingers;  // one reference each
  CVxMidiClipMgr m_midiClipMgr;
};
