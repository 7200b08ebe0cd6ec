// CVxDynamicSequence: a playlist the game fills at run time and plays item after item on one
// game object, joined sample-accurately or with normal transitions. Indexed in the
// dynamic-sequence category under its playing ID and reference-counted: the creator's reference
// lasts until Close (or the engine's termination), and each queued command holds one more. The
// sequence is the instigator of every voice it starts: each is a CVxDynamicSequencePBI, which
// asks the sequence for the next item when its own item is done.
//
// Threads: the game edits the playlist between LockPlaylist and UnlockPlaylist and reads the
// queued item and the pause times; the audio thread takes items and runs the commands. The
// playlist lock (recursive) guards the playlist, the queued item, the state and the pause
// times; every other member is the audio thread's.
#pragma once

#include "base/VxArray.h"
#include "base/VxPlatform.h"
#include "base/VxTypes.h"
#include "hierarchy/VxIndexable.h"
#include "playback/VxPBIAware.h"
#include "playback/VxUserParams.h"

class CVxRegisteredObj;
class CVxPBI;
class CVxSoundBase;
class CVxSource;
struct PriorityInfoCurrent;
struct VxPBIParams;
struct ContParams;
struct VxQueuedMsg_DynamicSequenceSeek;
struct VxExternalSourceInfo;

namespace VX {
namespace SoundEngine {
namespace DynamicSequence {

// 0: items are joined without a gap (every voice of the sequence shares one sample-accurate
// sequence ID); 1: each item starts when the previous one ends.
enum DynamicSequenceType : VxUInt32 { DynamicSequenceType_SampleAccurate = 0, DynamicSequenceType_NormalTransition = 1 };

// One entry of the game's playlist. Copying shares the external-source array (one more
// reference); destroying releases it.
struct PlaylistItem {
  PlaylistItem() = default;
  PlaylistItem(const PlaylistItem& in_other) { *this = in_other; }
  PlaylistItem& operator=(const PlaylistItem& in_other);
  ~PlaylistItem() { ReleaseSources(); }
  bool operator==(const PlaylistItem& in_other) const {
    return audioNodeID == in_other.audioNodeID && delayMs == in_other.delayMs && pCustomInfo == in_other.pCustomInfo;
  }
  // Replaces the item's external sources with a copy of these (none for a count of 0). A
  // creation that fails posts the code it reports and returns its result. Allocates.
  VXRESULT SetExternalSources(VxUInt32 in_uCount, const VxExternalSourceInfo* in_pSources);
  VxExternalSourceArray* GetExternalSources() const { return pExternalSources; }

  VxUniqueID audioNodeID = 0;  // 0: an item that cannot be played
  VxInt32 delayMs = 0;         // start offset of the item's play
  void* pCustomInfo = nullptr;  // the game's, returned with the item's end notification

 private:
  void ReleaseSources();
  VxExternalSourceArray* pExternalSources = nullptr;  // one reference
};

// The game's playlist (allocates as it grows, memory category 2).
typedef VxArray<PlaylistItem, const PlaylistItem&, VxArrayAllocatorNoAlign<VxMemID_Structure>> Playlist;

}  // namespace DynamicSequence
}  // namespace SoundEngine
}  // namespace VX

class CVxDynamicSequence : public CVxIndexable, public CVxPBIAware {
 public:
  typedef VX::SoundEngine::DynamicSequence::DynamicSequenceType DynamicSequenceType;
  typedef VX::SoundEngine::DynamicSequence::Playlist Playlist;
  typedef VX::SoundEngine::DynamicSequence::PlaylistItem PlaylistItem;

  // 2 waiting: playing, but the playlist ran out; the next item added resumes playback.
  enum State : VxUInt32 { State_Stopped = 0, State_Playing = 1, State_Waiting = 2 };

  // A new sequence (memory category 2): stopped, no game object; its ID (the playing ID) is set
  // by the index. Null when memory fails.
  static CVxDynamicSequence* Create(VxUniqueID in_playingID,
                                    DynamicSequenceType in_eType = VX::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);

  VxPlayingID GetPlayingID() const { return ID(); }
  DynamicSequenceType GetType() const { return m_eDynamicSequenceType; }
  // Binds the game object once (a second binding is ignored); holds a reference. Audio thread.
  void SetGameObject(CVxRegisteredObj* in_pGameObj);
  CVxRegisteredObj* GetGameObject() const { return m_pGameObj; }

  // ---- The game's side (any thread) ----
  // Locks the playlist (recursive lock; blocks while the audio thread takes an item) and hands it
  // out for editing until UnlockPlaylist.
  Playlist* LockPlaylist();
  // Unlocks; when the sequence was waiting for items, queues its own resume-waiting command
  // (holding a reference) so that the next item starts in the next audio frame.
  void UnlockPlaylist();
  // The item now queued (playing or about to): node and custom info. Takes the lock.
  void GetQueuedItem(VxUniqueID& out_audioNodeID, void*& out_pCustomInfo);
  // The tick at which the current pause began (0: not paused) and the frames spent paused since
  // the last call, which this call resets. Takes the lock.
  void GetPauseTimes(VxUInt32& out_uPauseStartTick, VxUInt32& out_uPausedTicks);
  // Marks the sequence closed: the public calls then refuse it. Any thread.
  void Close() { __atomic_store_n(&m_bClosed, true, __ATOMIC_SEQ_CST); }
  bool WasClosed() const { return __atomic_load_n(&m_bClosed, __ATOMIC_SEQ_CST); }

  // ---- Commands (audio thread) ----
  VXRESULT Play(VxInt32 in_iFadeMs, VxUInt32 in_eFadeCurve);
  VXRESULT Pause(VxInt32 in_iFadeMs, VxUInt32 in_eFadeCurve);
  VXRESULT Resume(VxInt32 in_iFadeMs, VxUInt32 in_eFadeCurve);
  VXRESULT Stop(VxInt32 in_iFadeMs, VxUInt32 in_eFadeCurve);
  // The item playing plays to its end and nothing follows; the playlist keeps its items.
  VXRESULT Break();
  // Items were added while the sequence waited for them: it plays on.
  void ResumeWaiting();
  // Seeks the playing item's node (or the queued one's). VX_IDNotFound when neither is loaded.
  VXRESULT Seek(const VxQueuedMsg_DynamicSequenceSeek& in_seek);
  // An action's stop (0), pause (1) or resume (2) applied to the sequence's state only (the
  // action handles the voices); other commands, and a game object not the sequence's, are
  // ignored (null: every game object). No allocation.
  void AllExec(VxUInt32 in_eCommand, CVxRegisteredObj* in_pGameObj);

  // ---- For the item voices (audio thread; take the lock) ----
  // The next item to play (0: none; the sequence then waits): its delay and custom info, and
  // for the three-argument form the item just queued becomes the playing one and io_userParams
  // gets the new item's external sources. Items of node 0 are skipped (code 24, end notified).
  VxUniqueID GetNextToPlay(VxInt32& out_iDelayMs, void*& out_pCustomInfo);
  VxUniqueID GetNextToPlay(VxInt32& out_iDelayMs, void*& out_pCustomInfo, UserParams& io_userParams);
  // As the instigator of its voices: each is an item voice of the sequence's type (memory
  // category 0; null when memory fails). The sequence is no node: it counts no activity.
  CVxPBI* CreatePBI(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params,
                    const PriorityInfoCurrent& in_priority) override;
  CVxParameterNodeBase* InstigatorNode() override { return nullptr; }
  using CVxPBIAware::InstigatorNode;
  VxUniqueID InstigatorID() const override { return ID(); }
  void AddRefInstigator() override { AddRef(); }
  void ReleaseInstigator() override { Release(); }

  // The play request of one item of the sequence: a dynamic-sequence request of this
  // instigator for the node, on the game object, with the user parameters, the continuation
  // parameters and the item's delay as its start offset. The caller sets the rest (first play,
  // fade, sequence ID). No allocation beyond the user parameters' reference.
  void FillItemRequest(VxPBIParams& io_params, VxUniqueID in_nodeID, VxInt32 in_iDelayMs, const UserParams& in_userParams,
                       CVxRegisteredObj* in_pGameObj, ContParams* in_pCont);
  // An item's delay as the start offset of its play: samples at the pipeline rate, truncated.
  static VxUInt32 DelayToFrames(VxInt32 in_iDelayMs);

  State GetState();
  VxUInt32 GetPauseCount() const { return m_uPauseCount; }
  VxUInt32 GetSequenceID() const { return m_uSequenceID; }
  const UserParams& GetUserParams() const { return m_UserParams; }
  VxUniqueID PlayingItemNode() const { return m_PlayingItem.audioNodeID; }

  VxUInt32 IndexCategoryOf() const override { return INDEX_DYNAMICSEQUENCE; }
  VxUInt32 Category() const override { return ObjCategory_DynamicSequence; }

 protected:
  CVxDynamicSequence(VxUniqueID in_id, DynamicSequenceType in_eType);
  ~CVxDynamicSequence() override;
  void DestroyIndexable() override;

 private:
  void SetState(State in_eState);
  // Plays one item's node with a continuous request of this sequence. VX_Fail without a game
  // object or list; VX_IDNotFound (code 47) for a node that is not loaded.
  VXRESULT _PlayNode(VxUniqueID in_nodeID, VxInt32 in_iDelayMs, VxInt32 in_iFadeMs, VxUInt32 in_eCurve);
  // Stop (mode 0, with the fade) or break (mode 1: the playing item plays to its end).
  VXRESULT _Stop(VxUInt32 in_eMode, VxInt32 in_iFadeMs, VxUInt32 in_eCurve);
  void NotifyItemEnd(VxUniqueID in_nodeID, void* in_pCustomInfo);
  // Pauses (in_eCommand 1) or resumes (2) the voices of the playing and queued items' nodes.
  void ApplyToItemNodes(VxUInt32 in_eCommand, VxInt32 in_iFadeMs, VxUInt32 in_eCurve);
  // The pause count reached 0: play on (the paused pending actions and voices resumed too with
  // in_bVoices), and add the frames spent paused to the pause times.
  void EndPause(VxInt32 in_iFadeMs, VxUInt32 in_eCurve, bool in_bVoices);

  Playlist m_Playlist;
  CVxLock m_PlaylistLock;
  State m_eState = State_Stopped;  // written and read under the lock
  CVxRegisteredObj* m_pGameObj = nullptr;  // one reference
  UserParams m_UserParams;
  bool m_bClosed = false;  // atomic accesses
  DynamicSequenceType m_eDynamicSequenceType;
  PlaylistItem m_PlayingItem;  // the item taken before the queued one
  PlaylistItem m_QueuedItem;   // the item taken last (playing or about to)
  VxUInt32 m_uPauseCount = 0;
  VxUInt32 m_uPauseStartTick = 0;  // under the lock; 0 when not paused
  VxUInt32 m_uPausedTicks = 0;     // under the lock
  VxUInt32 m_uSequenceID = 0;
};
