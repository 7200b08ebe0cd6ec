// CVxURenderer: the upper renderer, which turns play requests into playback instances and hands
// them to the lower engine. Process-wide; touched under the global lock.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"
#include "events/VxAction.h"
#include "gamesync/VxGameSyncMgr.h"

class CVxParameterNodeBase;
class CVxLimiter;
class CVxRegisteredObj;
class CVxUsageSlot;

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
// set, and whether to snap to the nearest marker.
struct SeekActionParams : ActionParams {
  SeekActionParams() : iSeekTime(0), fSeekPercent(0.0f), bIsSeekRelativeToDuration(false), bSnapToMarker(false) {
    eType = 4;
  }
  VxInt32 iSeekTime;
  VxReal32 fSeekPercent;
  bool bIsSeekRelativeToDuration;
  bool bSnapToMarker;
};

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
  static void PerformContextNotif() {}
  static VxUInt32 GetCommandCount() { return s_uCommands; }

  // A bank or a media block is going away: every playing instance that uses the bank's slot or
  // the media bytes stops (StopAll...) or is dropped at once, without a fade (Drop...). Audio
  // thread or global lock; no allocation.
  static void StopAllUsingThisSlot(const CVxUsageSlot* in_pSlot);
  static void StopAllUsingThisMedia(const VxUInt8* in_pMedia);
  static void DropAllUsingThisMedia(const VxUInt8* in_pMedia);

  // What the unload requests above asked, for diagnostics: how many of each, and the last slot
  // or media named. Playing instances are not built yet, so nothing more is stopped.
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
  // The kick decision for a newcomer of the priority over a limit of in_uMax (see the .cpp).
  // VX_Success (room made, or the newcomer may play), VX_MustBeVirtualized, VX_Fail. No allocation.
  static VXRESULT Kick(CVxLimiter* in_pLimiter, VxUInt16 in_uMax, VxReal32 in_fNewPriority, CVxRegisteredObj* in_pGameObj,
                       bool in_bKillNewest, bool in_bUseVirtualBehavior, CVxParameterNodeBase*& out_pKickedNode,
                       VxUInt32 in_eFrom);
  // Once a frame: clears the dirty flag (instances rebuild their limiter lists then) and runs
  // every listed limiter in list order. No allocation.
  static void ProcessLimiters();
  // A limit setting changed: instances rebuild their limiter lists at the next pass.
  static bool m_bLimitersDirty;
  // A node's output bus was cleared; the rebuild waits until the busses are valid again.
  static bool m_bBusInvalid;
  // Posts code 151 and answers true for a non-finite value.
  static bool HandleInvalidFloat(VxReal32 in_f);

 private:
  static VxUInt32 s_uCommands;
  static UnloadRequests s_unloadRequests;
  // Borrowed pointers; a nulled entry waits for the compaction.
  static VxArray<CVxParameterNodeBase*> s_activeNodes;
  static bool s_bActiveNodesRequiresGC;
};
