// CVxPath: one 3D automation path. It walks the vertices of a sound's play lists in straight
// segments, one buffer tick at a time, and adds the movement since the last tick to the
// automation position of every playback context that uses it. The path manager owns every path;
// the records below are the authored lists it walks and the state that successive plays of one
// sound share. Audio thread under the global lock; no lock of its own.
#pragma once

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxKeyArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gameobjects/VxConnectedListeners.h"  // VxListenerSet
#include "memory/VxMemoryMgr.h"
#include "playback/VxPathInfo.h"  // the path a context follows and the node that made it

class CVxBehavioralCtx;
class CVxPath;

// One vertex: a position (engine axes: x right, y up, z front) and the duration in ms of the
// segment that starts at it. 16 bytes, as in the bank's positioning record.
struct VxPathVertex {
  VxVector position;
  VxInt32 iDuration = 0;
};

// One play list: its vertices (borrowed from the node's vertex array), their count and the
// random range of each axis (each vertex reached is moved by up to ± that much).
struct VxPathListItem {
  VxPathVertex* pVertices = nullptr;
  VxInt32 iNumVertices = 0;
  VxReal32 fRangeX = 0.0f;
  VxReal32 fRangeY = 0.0f;
  VxReal32 fRangeZ = 0.0f;
};

// Path mode bits.
typedef VxUInt32 VxPathMode;
constexpr VxPathMode VxPathRandom = 0x1;        // lists chosen at random (clear: in sequence)
constexpr VxPathMode VxPathContinuous = 0x2;    // goes on through the lists (clear: one list a play)
constexpr VxPathMode VxPathStepNewSound = 0x4;  // a new path for every new sound; never with 0x2

// Which lists were played in the current random cycle, shared by the paths of successive plays
// of one sound. Reference-counted (created at 0; the last Release deletes it); memory category 0.
struct VxSharedPathState {
  // A state with one cleared flag per list, or null when memory is short. Allocates.
  static VxSharedPathState* Create(VxUInt32 in_uNumLists);
  bool AllPlayed() const;
  void ClearPlayedFlags();
  void AddRef() { ++uRefCount; }
  void Release();

  bool* pbPlayed = nullptr;  // owned, one flag per list
  VxUInt32 uNumLists = 0;
  VxUInt16 uRefCount = 0;
};

// Holds one reference on a shared state: assigning takes a reference on the new state and drops
// the one held.
class VxSafePathStatePtr {
 public:
  VxSafePathStatePtr() {}
  VxSafePathStatePtr(const VxSafePathStatePtr& in_o) { *this = in_o.m_p; }
  ~VxSafePathStatePtr() { *this = nullptr; }
  VxSafePathStatePtr& operator=(VxSharedPathState* in_p) {
    if (in_p) in_p->AddRef();
    if (m_p) m_p->Release();
    m_p = in_p;
    return *this;
  }
  VxSafePathStatePtr& operator=(const VxSafePathStatePtr& in_o) { return *this = in_o.m_p; }
  VxSharedPathState* Get() const { return m_p; }
  VxSharedPathState* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  VxSharedPathState* m_p = nullptr;
};

// What a sound's node keeps between plays: the list the next play starts with and the shared
// played flags.
struct VxPathState {
  VxUInt32 ulCurrentListIndex = 0;
  VxSafePathStatePtr pbPlayed;
  void Reset() {
    ulCurrentListIndex = 0;
    pbPlayed = nullptr;
  }
};

class CVxPath {
 public:
  enum State : VxUInt32 { State_Idle = 0, State_Running = 1, State_Paused = 2 };

  CVxPath() {}
  ~CVxPath();
  CVxPath(const CVxPath&) = delete;
  CVxPath& operator=(const CVxPath&) = delete;

  // Only an idle path takes lists (VX_Fail otherwise). Shares the state's shared flags and list
  // index when it has some; else starts at list 0 with new flags (VX_Fail when they cannot be
  // made) and, in random mode, picks its first list at once. Allocates the flags.
  VXRESULT SetPathsList(VxPathListItem* in_pLists, VxUInt32 in_uCount, VxPathMode in_eMode, bool in_bLooping,
                        VxPathState* in_pState);
  // Starts the current list at the tick: VX_Fail without a list, VX_PathNoVertices for an empty
  // one. Every user is moved to the (randomised) first vertex.
  VXRESULT Start(VxUInt32 in_uBufferTick);
  void Stop() { m_eState = State_Idle; }
  void Pause(VxUInt32 in_uBufferTick);
  // Later segment ticks move by the time spent paused.
  void Resume(VxUInt32 in_uBufferTick);
  // One step while running: every user gets the movement since the last step; at a segment's end
  // the next vertex (or list) begins, or the path goes idle. No allocation.
  void UpdatePosition(VxUInt32 in_uBufferTick);
  // Adds the path's segment start to every user (the path starts, or restarts idle).
  void UpdateStartPosition();
  // Idle, users and rotations freed; a continuous path drops its shared state now.
  void Term();
  // Shares the state's flags and makes its list current (a path not started yet).
  void AdoptState(const VxPathState& in_state);
  // Step mode: the path picks the list after its own and stores it, with the shared flags, for
  // the sound's next play.
  void PrepareNextPlay(VxPathState& out_state);

  bool IsRunning() const { return m_eState == State_Running; }
  bool IsIdle() const { return m_eState == State_Idle; }
  bool IsPaused() const { return m_eState == State_Paused; }
  bool IsContinuous() const { return (m_eMode & VxPathContinuous) != 0; }
  bool WasStarted() const { return m_bWasStarted; }
  void SetSoundUniqueID(VxUniqueID in_id) { m_soundUniqueID = in_id; }
  void SetPlayingID(VxPlayingID in_id) { m_playingID = in_id; }
  void SetIsLooping(bool in_b) { m_bIsLooping = in_b; }
  bool IsLooping() const { return m_bIsLooping; }
  VxUInt32 CurrentListIndex() const { return m_ulCurrentListIndex; }
  const VxVector& LastPosition() const { return m_LastPosition; }
  VxUInt32 SegmentEndTick() const { return m_uEndTick; }

  // ---- Paths that keep the listener orientation they started with ----
  // One matrix per listener of the set, copied from its current orientation. Allocates.
  void InitRotationMatricesForNoFollowMode(const VxListenerSet& in_listeners);
  // The listener's matrix copied in (its entry added when missing): null, and no entry, when the
  // listener has none. Allocates.
  const VxReal32* InitRotationMatrixForListener(VxGameObjectID in_listenerID);
  // The stored matrix, made on first request.
  const VxReal32* GetNoFollowRotationMatrix(VxGameObjectID in_listenerID);

  // ---- Kept by the path manager ----
  VxArray<CVxBehavioralCtx*, CVxBehavioralCtx*, VxArrayAllocatorNoAlign<VxMemID_Object>> m_PathUsers;  // borrowed
  VxUInt16 m_uPotentialUsers = 0;
  VxUInt16 m_uNumUsers = 0;

  // ms to buffer ticks, rounded up; at least one tick (a zero or negative duration, or a tick
  // length of 0, lasts one tick).
  static VxUInt32 Convert(VxInt32 in_iMilliseconds);

 private:
  struct Matrix3 {
    VxReal32 m[9];
  };
  void NextVertex();
  VXRESULT GetNextPathList();
  bool PickRandomList();    // true when the pick completed a cycle
  bool PickSequenceList();  // idem
  void RandomizePosition(VxVector& io_v) const;
  void BeginSegmentTowards(const VxPathVertex& in_target);
  void MoveUsers(const VxVector& in_delta);

  VxUInt32 m_eState = State_Idle;
  VxPathListItem* m_pPlayList = nullptr;  // borrowed from the node (through the user's clone)
  VxSafePathStatePtr m_pbPlayed;
  VxPathListItem* m_pCurrentList = nullptr;
  VxUInt16 m_ulCurrentListIndex = 0;
  VxUInt16 m_ulListSize = 0;
  VxUInt16 m_uCurrentVertex = 0;  // the vertex that ends the current segment
  VxPathMode m_eMode = 0;
  bool m_bWasStarted = false;
  bool m_bIsLooping = false;
  VxUInt32 m_uStartTick = 0;
  VxUInt32 m_uEndTick = 0;
  VxUInt32 m_uDuration = 1;
  VxReal32 m_fInvDuration = 1.0f;
  VxUInt32 m_uPauseTick = 0;
  VxVector m_StartPosition;
  VxVector m_Delta;
  VxVector m_LastPosition;
  VxUniqueID m_soundUniqueID = 0;
  VxPlayingID m_playingID = 0;
  CVxKeyArray<VxGameObjectID, Matrix3> m_ListenersMatrix;  // category 0
};
