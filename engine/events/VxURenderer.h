// CVxURenderer: the upper renderer, which turns play requests into playback instances and hands
// them to the lower engine. Process-wide; touched under the global lock.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"
#include "events/VxAction.h"
#include "gamesync/VxGameSyncMgr.h"

#include "playback/VxPriority.h"

class CVxParameterNodeBase;
class CVxPBIAware;
class CVxLimiter;
class CVxRegisteredObj;
class CVxUsageSlot;
class CVxSoundBase;
class CVxSource;
class CVxPBI;
struct VxPBIParams;
class CVxLock;

// A request to nodes: stop (0), pause (1), resume (2), break (3), seek (4), release (5).
struct ActionParams {
  ActionParams() : eType(0), pGameObj(nullptr), playingID(0), transParams(), bIsFromBus(false), bIsMasterCall(false),
                   bIsMasterResume(false), bApplyToStateTransitions(false), bApplyToDynamicSequence(false),
                   targetNodePtr(nullptr) {}
  VxUInt32 eType;
  CVxRegisteredObj* pGameObj;     // only voices of this game object; null: every game object
  VxPlayingID playingID;          // only voices of this playing ID; 0: every playing ID
  TransParams transParams;
  bool bIsFromBus;                // forwarded by a bus to its children
  bool bIsMasterCall;             // the request covers every game object
  bool bIsMasterResume;
  bool bApplyToStateTransitions;  // pause and resume also act on running state transitions
  bool bApplyToDynamicSequence;   // the request also reaches dynamic sequences
  void* targetNodePtr;
};

// A request that leaves alone the objects of the issuing action's exception list (borrowed; null
// or empty: nothing is excepted).
struct ActionParamsExcept : ActionParams {
  ActionParamsExcept() : pExceptionList(nullptr) {}
  const VxActionExceptionList* pExceptionList;
};

// A seek request (kind 4): the position in ms, or a fraction of the duration when is-percent is
// set, and whether to snap to the nearest marker. The exception list serves the all-except scopes.
struct SeekActionParams : ActionParamsExcept {
  SeekActionParams() : iSeekTime(0), fSeekPercent(0.0f), bIsSeekRelativeToDuration(false), bSnapToMarker(false) {
    eType = 4;
  }
  VxInt32 iSeekTime;
  VxReal32 fSeekPercent;
  bool bIsSeekRelativeToDuration;
  bool bSnapToMarker;
};

namespace VX {
namespace SoundEngine {
namespace Query {
// One game object and the largest maximum distance of its voices (the all-objects radius query).
struct GameObjDst {
  GameObjDst() : m_gameObjID(VX_INVALID_GAME_OBJECT), m_dst(-1.0f) {}
  GameObjDst(VxGameObjectID in_gameObjID, VxReal32 in_fDst) : m_gameObjID(in_gameObjID), m_dst(in_fDst) {}
  VxGameObjectID m_gameObjID;
  VxReal32 m_dst;
};
}  // namespace Query
}  // namespace SoundEngine
}  // namespace VX

class CVxURenderer {
 public:
  // Initialises the lower engine and through it the main output. Allocates.
  static VXRESULT Init(VxUInt32 in_uNumSamplesPerFrame, const VxOutputSettings& in_mainOutput);
  // Terminates the lower engine and frees the active-node list (the nodes are not touched).
  static void Term();
  // Applies the request to every active node, each without propagating it to its children (and,
  // once they exist, to every playback instance). Audio thread or global lock; no allocation
  // beyond what the nodes do.
  static void ProcessCommandAnyNode(ActionParams& in_params);
  // The same, sparing every node that lies under an object of the request's exception list (its
  // actor-mixer ancestors, or for a bus entry the output-bus chain). An empty or missing list
  // is exactly ProcessCommandAnyNode. Audio thread or global lock; no allocation.
  static void ProcessCommandAnyNodeExcept(ActionParamsExcept& in_params);

  // ---- Active nodes: the nodes with activity of their own, reached by the broadcasts ----
  // Appends the node (not null; the caller adds it once). The list does not hold a reference:
  // a node leaves it before it goes. VX_InsufficientMemory when the list cannot grow.
  // Allocates when the list grows.
  static VXRESULT AddToActiveNodes(CVxParameterNodeBase* in_pNode);
  // Nulls the node's entry (the others keep their order); a node not listed is ignored. The list
  // is compacted by GarbageCollectActiveNodes. No allocation.
  static void RemoveFromActiveNodes(CVxParameterNodeBase* in_pNode);
  // Drops the nulled entries (the order of the others changes); once a frame. Frees the storage
  // when nothing is left; otherwise no allocation.
  static void GarbageCollectActiveNodes();
  // Listed entries, nulled ones included until the next compaction (diagnostics and tests).
  static VxUInt32 NumActiveNodeEntries();
  static VxUInt32 GetCommandCount() { return s_uCommands; }

  // ---- Play path (audio thread under the global lock) ----
  // A sound reached by a play request: priority, the global limit, the instance from the
  // request's instigator, its pre-initialisation, play counts and Init, its effective parameters
  // and its queued play. VX_Success: it started; VX_PartialSuccess: refused by a limit or by its
  // below-threshold rule (no error); other codes: the play failed (error 25 posted). Allocates
  // the instance (category 0) and what it registers.
  static VXRESULT Play(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params);
  // _InitPlay and _Play of the instance; a started one joins the voice list.
  static VXRESULT Play(CVxPBI* in_pPBI, TransParams& in_trans, VxUInt32 in_ePlaybackState);
  // A plain instance in a block of the renderer's instance pool (the default of every node's
  // CreatePBI); null when memory fails. Allocates a block when the pool has none free.
  // A block of the instance pool for an instance of in_uSize bytes (derived kinds that fit one),
  // to be constructed in place and marked SetPooled; null when it does not fit a block or memory
  // fails. Allocates a block when the pool has none free.
  static void* AllocPooledPBIBlock(size_t in_uSize);
  static CVxPBI* CreatePlainPBI(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params,
                                const PriorityInfoCurrent& in_priority);
  // Appends a started voice to the list (not null). No allocation.
  static void EnqueueContext(CVxPBI* in_pPBI);
  // Priority at the start: the node's base, moved by the distance offset toward the nearest
  // listener within the maximum radius (scaled by the emitter). out_fMaxRadius: 0 without
  // attenuation. No allocation.
  static PriorityInfoCurrent _CalcInitialPriority(CVxSoundBase* in_pSound, CVxRegisteredObj* in_pGameObj,
                                                  VxReal32& out_fMaxRadius);
  // The smallest emitter-listener distance over the listeners' game objects (each divided by
  // the listener's scaling factor); 1e10 without a listener.
  static VxReal32 GetMinDistance(const CVxRegisteredObj* in_pGameObj);
  // Whether the voice may be virtual (false for behaviour 1), with the behaviour resolved.
  static bool GetVirtualBehaviorAction(CVxSoundBase* in_pSound, CVxPBIAware* in_pInstigator,
                                       VxUInt32& out_eBehavior);
  // The global voice limit (reason 33). A full limit that may not refuse asks for a virtual start.
  static VXRESULT ValidateGlobalLimit(VxReal32 in_fPriority, VxUInt32& out_eReason);
  static VXRESULT IncrementPlayCountAndInit(CVxSoundBase* in_pSound, CVxRegisteredObj* in_pGameObj, VxReal32 in_fPriority,
                                            VXRESULT in_eLimitResult, bool in_bAllowVirtual, VxUInt32& out_eReason,
                                            CVxPBI* in_pPBI, bool in_bCheckLimits);
  static void ClearPBIAndDecrement(CVxSoundBase* in_pSound, CVxPBI*& io_pPBI, bool in_bCountsTaken,
                                   CVxRegisteredObj* in_pGameObj);
  // Replaces the source with a clone filled from the post's external sources (error 61 when
  // none matches).
  static VXRESULT HandleResolveExternalSource(CVxSource*& io_pSource, VxPBIParams& in_params, CVxSoundBase* in_pSound);
  static VXRESULT ResolveExternalSource(CVxSource*& io_pSource, VxPBIParams& in_params);

  // ---- The global limiter: every limited voice joins it (see the limiter half below) ----
  static constexpr VxUInt16 kGlobalLimitDefault = 256;
  // Counts the voices that joined the global limiter (they join GetGlobalLimiter() themselves).
  static void AddToGlobalLimiter(CVxPBI* in_pPBI);
  static void RemoveFromGlobalLimiter(CVxPBI* in_pPBI);
  static VxUInt32 NumVoicesInGlobalLimiter() { return s_uGlobalLimiterVoices; }

  // ---- Started voices ----
  static CVxPBI* FirstContext() { return s_pFirstCtx; }
  static VxUInt32 NumContexts() { return s_uNumCtxs; }
  // Removes the voice's pending commands, terminates it and deletes it (category 0). The caller
  // took it out of the voice list.
  static void DestroyPBI(CVxPBI* in_pPBI);
  // Removes and destroys every voice (engine termination).
  static void DestroyAllPBIs();
  static CVxPBI* LastContext() { return s_pLastCtx; }
  // Takes one voice out of the list and destroys it (measurements that undo one play).
  static void RemoveAndDestroyPBI(CVxPBI* in_pPBI);

  // ---- Context notifications (voice jobs and the audio thread) ----
  // Queues a started (3) or destroyed (4) notification under the notification lock. It never
  // drains the queue: when no queue item can be had, the notification is kept in the instance
  // itself for the frame's PerformContextNotif. Allocates a queue item beyond the 64 reserved.
  static void EnqueueContextNotif(CVxPBI* in_pPBI, VxUInt32 in_eState, VxUInt32 in_eReason, VxReal32 in_fLength);
  // The 64 queue items reserved at Init (VX_InsufficientMemory), and their release at Term.
  static VXRESULT InitContextNotifs();
  static void TermContextNotifs();
  // Hands every queued notification to its voice in order; a destroyed voice leaves the list and
  // is destroyed. Audio thread at the end of the frame; takes the notification lock once per batch
  // of up to 64 queued items.
  static void PerformContextNotif();
  static VxUInt32 NumQueuedContextNotifs();

  // The largest maximum distance of the game object's voices; -1.0 when it is not registered or
  // has no voice. Global lock.
  static VxReal32 GetMaxRadius(VxGameObjectID in_gameObjID);
  // One entry per game object with voices, in the order its first voice started: VX_Success;
  // VX_InsufficientMemory leaves the array untouched (map) or empty (reservation). Allocates.
  // Global lock.
  static VXRESULT GetMaxRadius(VxArray<VX::SoundEngine::Query::GameObjDst, const VX::SoundEngine::Query::GameObjDst&>& io_radii);
  // Every voice, in start order, takes its parameters again from the node tree (a full recap of
  // the parameter deltas for the monitor). Audio thread.
  static void RecapParamDelta();
  // Calls the function for every voice in start order (the next one is taken first).
  static void ForEachPBI(void (*in_pfn)(CVxPBI*, void*), void* in_pCookie);

  // A bank or a media block is going away: every playing instance that uses the bank's slot or
  // the media bytes stops (StopAll...) or is dropped at once, without a fade (Drop...). Audio
  // thread or global lock; no allocation.
  static void StopAllUsingThisSlot(const CVxUsageSlot* in_pSlot);
  static void StopAllUsingThisMedia(const VxUInt8* in_pMedia);
  static void DropAllUsingThisMedia(const VxUInt8* in_pMedia);
  // A plug-in media was replaced: in every instance with a voice, the effects using that media ID
  // are rebuilt and the source plug-ins using it restarted (with in_pMedia, only sources reading
  // those bytes). Audio thread or global lock; allocates (rebuilt nodes).
  static void ResetPluginsUsingThisMedia(const VxUInt8* in_pMedia, VxUInt32 in_mediaID);

  // What the unload requests above asked, for diagnostics: how many of each, and the last slot
  // or media named.
  struct UnloadRequests {
    VxUInt32 uSlotStops;
    VxUInt32 uMediaStops;
    VxUInt32 uMediaDrops;
    const void* pLastSlotOrMedia;
  };
  static const UnloadRequests& GetUnloadRequests() { return s_unloadRequests; }

  // ---- Limiters: every limiter with instances, in descending key order, and the global one ----
  // Inserts by key (a limiter listed once). Allocates when the list grows; out of memory leaves
  // the limiter unlisted (it is then not enforced).
  static void AddLimiter(CVxLimiter* in_pLimiter);
  static void RemoveLimiter(CVxLimiter* in_pLimiter);
  static VxUInt32 NumLimiters();
  static CVxLimiter* LimiterAt(VxUInt32 i);
  // The global voice limiter (key type 0); its maximum is the voice limit setting.
  static CVxLimiter* GetGlobalLimiter();
  static void SetMaxNumVoicesLimit(VxUInt16 in_uMax);
  // The global voice limit for a starting voice of the priority: when the physical voices (the
  // started ones that are not virtual) fill the global maximum, the kick decision on the global
  // limiter (kill-newest, virtual behaviour, origin 2). No allocation.
  static VXRESULT ValidateMaximumNumberVoiceLimit(VxReal32 in_fPriority);
  // Makes room in the limiter for a newcomer of the priority under a maximum of in_uMax: from the
  // strongest, the voices of the game object (null: all) that are neither kicked nor exempt are
  // counted, and the last one met whose priority is at most the newcomer's and that may give way
  // is the weakest. The newcomer gives way to a voice as weak as itself under kill-newest;
  // otherwise the weakest is kicked (with the virtual behaviour, a voice of behaviour 2 stays
  // for the frame pass to virtualise) and out_pKickedNode receives its sound. VX_Success (room
  // made, or none needed, or a continue-to-play voice within the maximum lets the newcomer in),
  // VX_MustBeVirtualized (no room, with the virtual behaviour), VX_Fail (no room). A null limiter:
  // VX_Success. Visits the voices up to the maximum from the strongest and from the weakest end
  // those no stronger than the newcomer up to the weakest found: as long as the limit, not as the
  // number of voices. No allocation.
  static VXRESULT Kick(CVxLimiter* in_pLimiter, VxUInt16 in_uMax, VxReal32 in_fNewPriority, CVxRegisteredObj* in_pGameObj,
                       bool in_bKillNewest, bool in_bUseVirtualBehavior, CVxParameterNodeBase*& out_pKickedNode,
                       VxUInt32 in_eFrom);
  // The same choice over every started voice (of the game object, null: all) without a limiter:
  // the weakest is the voice of lowest priority (the later one of equals under kill-newest).
  static VXRESULT Kick(VxReal32 in_fNewPriority, CVxRegisteredObj* in_pGameObj, bool in_bKillNewest,
                       bool in_bUseVirtualBehavior, CVxParameterNodeBase*& out_pKickedNode, VxUInt32 in_eFrom);
  // Once a frame (the lower engine's frame): every voice's forced-virtual flag is cleared (and,
  // after a limit change with valid busses, the dirty flag), then every listed limiter enforces
  // its maximum in list order. No allocation.
  static void ProcessLimiters();
  // A play of the sound refused because the node full counts VX_MAX_PLAY_COUNT instances. The
  // refusals of one full node are reported together, one monitor message a frame with their
  // count (the first refused play's sound, playing ID and game object named), from the frame's
  // limiter pass: a flood of posts past a cap costs one message, not one each. No allocation.
  static void CountPlayRefusedAtMost(const CVxParameterNodeBase* in_pSound, const CVxParameterNodeBase* in_pFull,
                                     VxPlayingID in_playingID, VxGameObjectID in_gameObjID);
  // A post that found the command queue full and blocks its caller until there is room (any
  // thread). Counted like the refused plays, and reported with them once a frame: the full
  // queue's message with the count of posts it blocked, so that a flood of posting threads costs
  // one message a frame, not one a post. Lock-free, no allocation.
  static void CountPostBlockedOnFullQueue();
  // Posts the refusals and the blocked posts counted since the last report (ProcessLimiters
  // does, once a frame).
  static void ReportRefusedPlays();

  // ---- Virtual voices (the voices call these when they go virtual and come back) ----
  static void IncrementVirtualCount();
  // Never below 0.
  static void DecrementVirtualCount();
  // A virtual voice that will resume or restart (behaviour 2, not from the elapsed time). At or
  // above a warning limit that is not 0, every increment posts error 73.
  static void IncrementDangerousVirtualCount();
  static void DecrementDangerousVirtualCount();
  static VxUInt32 NumVirtualizedSounds() { return s_uNumVirtualizedSounds; }
  static VxUInt32 NumDangerousVirtualizedSounds() { return s_uNumDangerousVirtualizedSounds; }
  // The warning limit of dangerous virtual voices (0: no warning).
  static void SetMaxNumDangerousVirtVoices(VxUInt16 in_uMax) { s_uMaxNumDangerousVirtVoices = in_uMax; }
  // Back to the defaults at the renderer's Term: the global limiter's storage goes, its maximum
  // returns to 256, the counts and the warning limit to 0.
  static void ResetLimits();
  // A limit setting changed: instances rebuild their limiter lists at the next pass.
  static bool m_bLimitersDirty;
  // A node's output bus was cleared; the rebuild waits until the busses are valid again.
  static bool m_bBusInvalid;
  // Posts code 151 and answers true for a non-finite value.
  static bool HandleInvalidFloat(VxReal32 in_f);

 private:
  static VxUInt32 s_uCommands;
  static CVxPBI* s_pFirstCtx;
  static CVxPBI* s_pLastCtx;
  static VxUInt32 s_uNumCtxs;
  static VxUInt32 s_uGlobalLimiterVoices;
  static VxUInt32 s_uNumVirtualizedSounds;
  static VxUInt32 s_uNumDangerousVirtualizedSounds;
  static VxUInt32 s_uMaxNumDangerousVirtVoices;
  static UnloadRequests s_unloadRequests;
  // Borrowed pointers; a nulled entry waits for the compaction.
  static VxArray<CVxParameterNodeBase*> s_activeNodes;
  static bool s_bActiveNodesRequiresGC;
};
