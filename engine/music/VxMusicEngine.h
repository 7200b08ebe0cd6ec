// The music engine: VX::MusicEngine is its public door (start, stop, settings, the playing
// segment's query); CVxMusicRenderer, all static, hooks it into the sound engine's frame and
// handlers, creates the playback instances of music clips, delays state changes to musical sync
// points and feeds the segment-info repository and the profiler. Audio thread under the global
// lock unless a declaration says otherwise; the renderer keeps no lock of its own.
#pragma once

#include "monitor/VxMonitorData.h"

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "music/VxSegmentInfoRepository.h"

struct VxMusicSettings {
  VxReal32 fStreamingLookAheadRatio;  // share of a streamed track's look-ahead kept buffered
};

class CVxMatrixAwareCtx;
class CVxMusicCtx;
class CVxMusicNode;
class CVxMusicPBI;
class CVxSoundBase;
class CVxSource;
class CVxRegisteredObj;
class CVxUsageSlot;
struct TransParams;
struct UserParams;
struct VxTrackSrc;
namespace VX {
class IVxGlobalPluginContext;
}
enum VxGlobalCallbackLocation : VxUInt32;

// Whether a transport filter takes a context: no object filter or the context's object, and no
// playing-ID filter or the context's playing ID.
bool CheckObjAndPlayingID(const CVxRegisteredObj* in_pFilterObj, const CVxRegisteredObj* in_pCtxObj,
                          VxPlayingID in_filterPlayingID, VxPlayingID in_ctxPlayingID);

class CVxMusicRenderer {
 public:
  // Registration of the renderer's global callbacks.
  static constexpr VxUInt32 kPluginType = 8;
  static constexpr VxUInt32 kCompanyID = 0;
  static constexpr VxUInt32 kPluginID = 801;
  // The context flag that asks for the music play position (a repository entry).
  static constexpr VxUInt32 kNotifPlayPosition = 0x200000;
  // The recap item of the music settings: an init item of this sub-kind and size.
  static constexpr VxUInt8 kRecapSubKind = VxMonitorData::Init_MusicSettings;
  static constexpr VxUInt32 kRecapItemSize = 80;
  // The reserved word's mark of events the authoring tool posted.
  static constexpr VxUInt32 kAuthoringMark = 0x40000000;

  // A state change that waits for a musical sync point. Its address is the handle the
  // sequencer's scheduled action keeps.
  struct VxStateChangeRecord {
    VxUInt32 stateGroupID = 0;
    VxUInt32 stateID = 0;
    bool bWasPosted = false;     // applied or made obsolete: may go
    bool bIsReferenced = false;  // a scheduled action still points here: must stay
  };

  // Takes the settings (the defaults with null), clears the flags, reserves 4 pending state
  // changes. VX_InsufficientMemory when they cannot be had. Allocates (category Object).
  static VXRESULT Init(const VxMusicSettings* in_pSettings);
  // Stops every context and frees the lists; safe when not initialised.
  static void Destroy();
  static bool IsInitialized() { return s_bInitialized; }
  static const VxMusicSettings& Settings() { return s_settings; }
  static void SetSettings(const VxMusicSettings& in_settings) { s_settings = in_settings; }
  static CVxSegmentInfoRepository& SegmentInfoRepository() { return s_segmentInfoRepository; }

  // Creates and starts the playback instance of one music clip on the game object, the source
  // seeking to in_uSourceOffset, sound starting in_uFrameOffset samples into the frame, at the
  // music speed. VX_Success with out_pPBI set; VX_PartialSuccess when a limit refused (nothing
  // posted); otherwise ErrorCode_PlayFailed posted, the instance released, out_pPBI null.
  // Allocates the instance (category Object).
  static VXRESULT Play(CVxMusicCtx* in_pParentCtx, CVxSoundBase* in_pSound, CVxSource* in_pSource,
                       CVxRegisteredObj* in_pGameObj, TransParams& in_transParams, UserParams& in_userParams,
                       bool in_bPlayDirectly, const VxTrackSrc& in_trackSrc, VxUInt32 in_uSourceOffset,
                       VxUInt32 in_uFrameOffset, VxReal32 in_fPlaybackSpeed, CVxMusicPBI*& out_pPBI);
  // Queues the play of a created instance. VX_Fail when the command cannot be queued.
  static VXRESULT Play(CVxMusicPBI* in_pPBI, TransParams& in_transParams);

  // Top-level contexts (the owner the context tree registers with; VxMusicCtxOwner while
  // started). AddChild gives the context its sequencer, counts its node active and registers it
  // with the playing manager (whose result it answers); VX_Fail when it cannot, nothing kept.
  // Allocates the sequencer (category Object). RemoveChild undoes it and deletes the sequencer.
  static VXRESULT AddChild(CVxMatrixAwareCtx* in_pCtx, UserParams& in_rUserParams, CVxRegisteredObj* in_pGameObj,
                           bool in_bPlayDirectly);
  static void RemoveChild(CVxMusicCtx* in_pCtx);
  static VxUInt32 NumTopLevelContexts();

  // Transport of the top-level contexts of a node that pass the filters (null object, playing
  // ID 0: any). StopAll: every context stops now; whether one was told to.
  static void Stop(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj, TransParams& in_rParams,
                   VxPlayingID in_playingID);
  static void Pause(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj, TransParams& in_rParams,
                    VxPlayingID in_playingID);
  static void Resume(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj, TransParams& in_rParams,
                     VxPlayingID in_playingID, bool in_bIsMasterResume);
  static bool StopAll();
  // Seeks the node's top-level contexts that pass the filters; a context that refuses posts
  // ErrorCode_MusicRendererSeekingFailed and plays on.
  static void SeekTimeAbsolute(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID,
                               VxInt32 in_iMs, bool in_bSnapToCue);
  static void SeekPercent(CVxMusicNode* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID,
                          VxReal32 in_fPercent, bool in_bSnapToCue);

  // The external state handler: true when the change waits for a musical sync point (it is
  // then applied later through the sound engine), false to apply it now. May allocate a
  // pending record (category Object).
  static bool SetState(VxUInt32 in_stateGroupID, VxUInt32 in_stateID);
  // The sequencer's scheduled state change ran (apply it, older ones of the group obsolete), or
  // must move (scheduled anew, else applied now). in_pRecord is a handle SetState gave.
  static void PerformDelayedStateChange(void* in_pRecord);
  static void RescheduleDelayedStateChange(void* in_pRecord);
  // Pending delayed changes (tests and diagnostics).
  static VxUInt32 NumPendingStateChanges();

  // Any thread: the repository's lock.
  static VXRESULT GetPlayingSegmentInfo(VxPlayingID in_playingID, VxSegmentInfo& out_info, bool in_bExtrapolate);

  // A music node or instance parameter changed (property 33 among them): the next frame marks
  // every sequencer's parameters dirty once.
  static void MusicNotification(bool in_bLiveEdit);
  // A track's playlist or clip automation was edited live.
  static void NotifyEditDirty() { s_bEditDirty = true; }
  static bool MustNotify() { return s_bMustNotify; }
  static bool IsLiveEdit() { return s_bLiveEdit; }
  static bool IsEditDirty() { return s_bEditDirty; }

  // Unloads reach the MIDI clips of the contexts.
  static void NotifySlotUnloading(CVxUsageSlot* in_pSlot, bool in_bRelocate);
  static void NotifyMediaUnloading(VxUInt8* in_pMedia, bool in_bRelocate);
  // The MIDI clip contexts of every tree (tests and diagnostics).
  static VxUInt32 NumMidiClips();

  // ---- Callback and handler bodies ----
  static void ProcessNextFrame(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*);
  static void DestroyMusicRenderer(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*);
  static void MonitorRecap(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*);
  // The profiler's interactive-music step: one item (type 26) of the playing segments the
  // authoring tool posted; nothing without such a segment.
  static void HandleProfiling();

 private:
  // Delay in samples before a state of the group may change, minus the frame size; the context
  // chosen is the playing, unpaused one with the smallest delay (the first of a tie).
  static VxInt64 GetDelayedStateChangeData(VxUInt32 in_stateGroupID, void*& out_pCtx, VxInt64& out_iSyncTime,
                                           VxUInt32& out_uSegmentLookAhead);
  static void MarkOlderOfGroupPosted(VxStateChangeRecord* in_pFrom, VxUInt32 in_stateGroupID);
  static void CleanPendingStateChanges();
  static VxStateChangeRecord* FindRecord(void* in_pRecord);
  static bool ScheduleDelayedStateChange(void* in_pCtx, VxStateChangeRecord* in_pRecord, VxUInt32 in_uLookAhead,
                                         VxInt64 in_iSyncTime);
  static VxUInt32 CountProfiledContexts();
  static VxUInt32 WriteProfilingEntries(VxUInt8* out_pEntries, VxUInt32 in_uMax);
  static void ReleaseNode(CVxMusicNode* in_pNode);

  static bool s_bInitialized;
  static VxMusicSettings s_settings;
  static CVxSegmentInfoRepository s_segmentInfoRepository;
  static bool s_bMustNotify;
  static bool s_bLiveEdit;
  static bool s_bEditDirty;
};

namespace VX {
namespace MusicEngine {

// Look-ahead ratio 1.0. No allocation.
void GetDefaultInitSettings(VxMusicSettings& out_settings);
// Starts the renderer (VX_Fail when it cannot, or when the sound engine is not started),
// registers its frame, termination and recap callbacks and installs its state, bank, unload and
// profile handlers. A second call takes the new settings and brings the frame back after Term.
// A failed recap registration is returned with the rest left installed. Allocates; integration
// thread.
VXRESULT Init(VxMusicSettings* in_pSettings);
// Stops the per-frame work; the renderer itself goes with the sound engine's termination.
void Term();
// Removes the per-frame callback.
void UnregisterCallbacks();
bool IsInitialized();
// The settings in force; null when not started.
const VxMusicSettings* GetSettings();

// The information the renderer last recorded for the segment the playing ID plays, under the
// repository's lock (see CVxSegmentInfoRepository::GetSegmentInfo). VX_Fail, out_info untouched,
// when the playing ID plays no segment or the music engine is not started. Any thread.
VXRESULT GetPlayingSegmentInfo(VxPlayingID in_playingID, VxSegmentInfo& out_info, bool in_bExtrapolate = true);
// The renderer's repository (null when not started).
CVxSegmentInfoRepository* GetSegmentInfoRepository();

}  // namespace MusicEngine
}  // namespace VX
