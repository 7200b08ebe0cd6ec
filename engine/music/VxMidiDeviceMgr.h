// CVxMidiDeviceMgr: the MIDI fed directly to nodes by MIDI posts on events. One device context
// per (target node, playing ID, game object) queues the posted events; stopping MIDI on an event,
// and stop/pause/resume actions, reach the same contexts. A context holds one active item of its
// playing ID so that the playing ID does not end while MIDI waits. A singleton reached through
// Get; created by the sound engine's Init and destroyed by its Term.
//
// This is the part that posting and stopping rely on: contexts and their queued event counts.
// Releasing the queued notes into the frame belongs to the MIDI scheduling, which is not built.
// Audio thread or global lock; no lock of its own; a new context allocates (category 16).
#pragma once

#include "base/VxArray.h"
#include "base/VxTypes.h"

#pragma pack(push, 1)
// One MIDI event (type, channel and two data bytes, with room for the extended forms).
struct VxMidiEventEx {
  VxUInt8 byType;
  VxUInt8 byChan;
  VxUInt8 abyData[10];
};
// The game's post: the event and its offset in samples from the start of the next rendered
// buffer, or with absolute offsets a sample tick of the audio manager.
struct VxMIDIPost : VxMidiEventEx {
  VxUInt64 uOffset;
};
#pragma pack(pop)
static_assert(sizeof(VxMidiEventEx) == 12 && sizeof(VxMIDIPost) == 20, "MIDI post records are fixed formats");

class CVxMidiDeviceMgr {
 public:
  static CVxMidiDeviceMgr* Get() { return s_pInstance; }
  // Allocates (memory category 16); null on failure.
  static CVxMidiDeviceMgr* Create();
  // Ends every context (releasing their playing-ID items), then frees the manager.
  static void Destroy();
  ~CVxMidiDeviceMgr();

  // Queues the posts on the context of (target, playing ID, game object), creating it when
  // needed. Nothing for target 0, the invalid game object or one that is not registered.
  void PostEvents(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID,
                  const VxMIDIPost* in_pPosts, VxUInt32 in_uCount, bool in_bAbsoluteOffsets);
  // Ends the matching contexts: target 0, the invalid game object and playing ID 0 match any.
  void StopAll(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID);
  // Applies stop (0), pause (1) or resume (2) to the matching contexts (same wildcards); a stop
  // ends them, a pause holds their queue, a resume releases it. Other kinds do nothing.
  void ExecuteAction(VxUInt32 in_eKind, VxUniqueID in_nodeID, VxGameObjectID in_gameObj, VxPlayingID in_playingID);

  // ---- Introspection (tests and diagnostics) ----
  VxUInt32 NumContexts() const { return m_ctxs.Length(); }
  // Events queued for the target (every playing ID and game object); paused contexts included.
  VxUInt32 NumQueuedEvents(VxUniqueID in_targetID) const;
  bool IsPaused(VxUniqueID in_targetID, VxPlayingID in_playingID) const;

 private:
  struct Ctx {
    VxUniqueID targetID;
    VxPlayingID playingID;
    VxGameObjectID gameObj;
    VxUInt32 uQueued;
    VxUInt64 uLastOffset;  // the largest offset queued (samples from the next buffer)
    bool bPaused;
  };
  CVxMidiDeviceMgr() {}
  template <class TFunc>
  void ForMatching(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID, TFunc in_func);
  void EndCtx(VxUInt32 in_uIndex);

  static CVxMidiDeviceMgr* s_pInstance;
  VxArray<Ctx, const Ctx&, VxArrayAllocatorNoAlign<VxMemID_SoundEngine>> m_ctxs;
};
