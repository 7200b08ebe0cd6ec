// Event execution: on the audio thread (or under the global lock) a posted event walks its actions
// in order and gives each one a pending-action entry, which runs at once or waits for its buffer
// tick; the records that act on an event after its post (stop, pause, resume, break, release)
// walk the same list. Delays are counted in samples and scheduled in buffer ticks, the remainder
// becoming the launch frame offset.
//
// Nothing here locks or blocks; an entry is allocated per action executed (memory category 0).
#pragma once

#include "base/VxTypes.h"
#include "gamesync/VxGameSyncMgr.h"
#include "soundengine/VxExternalSourceArray.h"

class CVxEvent;
class CVxRegisteredObj;
class CVxParameterNodeBase;
class CVxActionPlayEvent;
struct VxPendingAction;
struct VxQueuedMsg_Event;
struct VxMIDIPost;
class UserParams;

// A MIDI post through an event: its playing ID and posts (borrowed for the call).
struct VxEventPostMIDIRequest {
  VxPlayingID playingID;
  const VxMIDIPost* pPosts;
  VxUInt16 uCount;
  bool bAbsoluteOffsets;
};
// A MIDI stop through an event (event ID 0: every node of the game object).
struct VxEventStopMIDIRequest {
  VxUniqueID eventID;
  VxPlayingID playingID;
};

// What an action on a posted event does.
enum VxActionOnEventType : VxUInt32 {
  VxActionOnEventType_Stop = 0,
  VxActionOnEventType_Pause = 1,
  VxActionOnEventType_Resume = 2,
  VxActionOnEventType_Break = 3,
  VxActionOnEventType_ReleaseEnvelope = 4
};

class CVxEventExecution {
 public:
  // Events playing events (PlayEvent actions) nest at most this deep within one execution; a
  // deeper play (an event that plays itself through others) is refused and reported.
  static constexpr VxUInt32 kMaxPlayEventDepth = 16;

  // The number of buffers a play-and-continue fires early (the init settings' look-ahead).
  static VxUInt32 s_uContinuousPlaybackLookAhead;

  // The dispatcher's handler of an Event record: executes the event on the record's game object
  // (looked up in the registry; global-scope actions run without one), then releases what the
  // record holds: the poster's active item, the event reference, the external-source array.
  static void ExecuteEventRecord(VxQueuedMsg_Event* in_pRecord);
  // The event references of the records executed since the last call, given back. A record's
  // reference is held back while the next records are of the same event, and all of them go in
  // one subtraction: the posting threads' own references keep the count's line on their cores,
  // and taking it back once per record cost the drain a transfer between cores per post. The
  // drain calls it before any record of another type and when it ends.
  static void ReleaseHeldEvents();

  // Runs or schedules every action of the event, in list order. Game-object-scoped actions need
  // a registered emitter (code 57 without a game object, 60 when it is no emitter: that action is
  // skipped). Audio thread or global lock; allocates one entry per action. The caller holds the
  // playing ID (its post's active item) for the whole call, so an action run at once takes no
  // active item of its own; a scheduled one does.
  static void ExecuteEvent(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxGameObjectID in_gameObjID,
                           VxPlayingID in_playingID, VxPlayingID in_targetPlayingID,
                           const VxCustomParamType& in_customParam, VxUInt32 in_uSampleOffset, bool in_bForceQueue);

  // Takes over the entry (its action and user parameters set): counts one active item of its
  // playing ID and references the action, then executes it now (delay + offset below one frame,
  // no force) or files it in the pending list. A failed filing undoes everything silently.
  // in_bPlayingIDHeld: the caller holds the playing ID until this returns, so an entry executed
  // now counts no active item (the pair could not end the playing ID). True when the entry waits
  // in the pending list; otherwise it is gone (executed or dropped) and must not be touched.
  static bool EnqueueOrExecuteAction(VxPendingAction* in_pEntry, VxUInt32 in_uSampleOffset, bool in_bForceQueue,
                                     bool in_bPlayingIDHeld = false);
  // The same with the delay already drawn (the action's delay, with its random offset, plus the
  // sample offset): a delay is drawn once per entry.
  static bool EnqueueOrExecuteDelayed(VxPendingAction* in_pEntry, VxUInt32 in_uDelay, bool in_bForceQueue,
                                      bool in_bPlayingIDHeld);
  // The buffers an action of the type waits from the current one for a drawn delay (0: it runs
  // now), and the sample offset it starts at in the buffer it runs in (a hand-over fires early by
  // the look-ahead).
  static VxUInt32 LaunchTicks(VxUInt16 in_eActionType, VxUInt32 in_uDelay, VxUInt32& out_uFrameOffset);

  // An action on a posted event: Play actions reach their target nodes, PlayEvent actions recurse
  // into the played event, and every other action's pending entries are stopped, paused or
  // resumed by action ID.
  static void ProcessAllActions(CVxEvent* in_pEvent, VxActionOnEventType in_eAction, VxTimeMs in_transitionTime,
                                VxCurveInterpolation in_eFadeCurve, VxPlayingID in_playingID,
                                CVxRegisteredObj* in_pGameObj);

  // Applies the action to the node's pending entries and playing instances (and MIDI notes).
  static void ProcessCustomAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                  VxActionOnEventType in_eAction, VxTimeMs in_transitionTime,
                                  VxCurveInterpolation in_eFadeCurve, VxPlayingID in_playingID);

  // A MIDI post through the event: Play actions whose target is a random/sequence container, a
  // sound, a switch or a blend container receive the posts; PlayEvent actions recurse. Other
  // node kinds (actor-mixers, busses, music) receive nothing. Nothing without a MIDI manager.
  static void ProcessAllActions(CVxEvent* in_pEvent, const VxEventPostMIDIRequest& in_req, CVxRegisteredObj* in_pGameObj);
  // A MIDI stop through the event (every Play target, no kind filter; PlayEvent recurses); with no
  // event, every node's MIDI for the game object (or for all game objects without one).
  static void ProcessAllActions(CVxEvent* in_pEvent, const VxEventStopMIDIRequest& in_req, CVxRegisteredObj* in_pGameObj);
  static void PostMIDIEvent(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                            const VxEventPostMIDIRequest& in_req);
  static void PostMIDIStop(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID);

  // The play of a source plug-in without an event: plays the audio node of that ID (made for the
  // plug-in) on the game object with the user parameters; a missing node posts notification 30
  // and code 47. Audio thread; the node's Play allocates its instances.
  static void PlaySourceInput(VxUniqueID in_nodeID, CVxRegisteredObj* in_pGameObj, const UserParams& in_userParams);

  // The execution of a PlayEvent action: the event of the action's element ID on the entry's game
  // object and playing ID. VX_IDNotFound (code 45) when not loaded; VX_Fail (code 25) when the
  // nesting bound is reached.
  static VXRESULT PlayEventOfAction(CVxActionPlayEvent* in_pAction, VxPendingAction* in_pEntry);

 private:
  static void ProcessAllActionsAtDepth(CVxEvent* in_pEvent, VxActionOnEventType in_eAction, VxTimeMs in_transitionTime,
                                       VxCurveInterpolation in_eFadeCurve, VxPlayingID in_playingID,
                                       CVxRegisteredObj* in_pGameObj, VxUInt32 in_uDepth);
  template <class TReq>
  static void MidiWalk(CVxEvent* in_pEvent, const TReq& in_req, CVxRegisteredObj* in_pGameObj, VxUInt32 in_uDepth);
};
