// CVxPathManager: the owner of every 3D automation path. It makes paths within a fixed capacity,
// counts their users (the contexts that move with a path, and the pending continuations that
// will), deletes a path as soon as nobody uses it, starts, stops, pauses and resumes paths at the
// current buffer tick and steps every running path once per rendered buffer. One manager
// (g_pPathManager); audio thread under the global lock, no lock of its own.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gameobjects/VxPath.h"

class CVxBehavioralCtx;

class CVxPathManager {
 public:
  static constexpr VxUInt32 kDefaultMaxPaths = 255;

  // Reserves room for the maximum number of paths (0: 255). VX_InsufficientMemory. Allocates.
  VXRESULT Init(VxUInt32 in_uMaxPaths);
  // Terminates and deletes every path, then frees the list.
  void Term();
  VxUInt32 MaxPaths() const { return m_uMaxPaths; }
  VxUInt32 NumPaths() const { return m_ActivePathsList.Length(); }
  bool Exists(const CVxPath* in_pPath) const { return m_ActivePathsList.Exists(const_cast<CVxPath*>(in_pPath)) != nullptr; }

  // A new idle path, or null when the capacity is reached or memory is short. Allocates.
  CVxPath* AddPathToList();
  // Terminates and deletes the path; VX_PathNotFound when it is not one of ours.
  VXRESULT RemovePathFromList(CVxPath* in_pPath);

  // VX_Fail for a path not ours or full, VX_PathNodeAlreadyInList for a user already counted. A
  // user that joins a started path starts from where the path stands. Allocates the user list.
  VXRESULT AddPathUser(CVxPath* in_pPath, CVxBehavioralCtx* in_pCtx);
  // VX_Success for a path not ours, VX_PathNodeNotInList for a context that is not a user; the
  // path is deleted when it has neither users nor potential users left.
  VXRESULT RemovePathUser(CVxPath* in_pPath, CVxBehavioralCtx* in_pCtx);
  // A continuation still to play will use the path. VX_Fail for a path not ours or full.
  VXRESULT AddPotentialUser(CVxPath* in_pPath);
  VXRESULT RemovePotentialUser(CVxPath* in_pPath);

  VXRESULT SetPathsList(CVxPath* in_pPath, VxPathListItem* in_pPathList, VxUInt32 in_ulListSize, VxPathMode in_eMode,
                        bool in_bLooping, VxPathState* in_pState);
  // Starts an idle path at the current tick (VX_Fail for one that is not idle). A first start in
  // step mode stores the list the next play of the sound takes into the state.
  VXRESULT Start(CVxPath* in_pPath, VxPathState* in_pState);
  // VX_PathNotRunning unless the path runs.
  VXRESULT Stop(CVxPath* in_pPath);
  VXRESULT Pause(CVxPath* in_pPath);
  // VX_PathNotPaused unless the path is paused.
  VXRESULT Resume(CVxPath* in_pPath);

  // Steps every running path to the tick, in list order. No allocation.
  void ProcessPathsList(VxUInt32 in_uBufferTick);

  // The buffer tick the audio manager is at (0 without one).
  static VxUInt32 CurrentTick();

 private:
  VxArray<CVxPath*, CVxPath*, VxArrayAllocatorNoAlign<VxMemID_Object>, VxGrowByPolicy_NoGrow> m_ActivePathsList;
  VxUInt32 m_uMaxPaths = 0;
};

extern CVxPathManager* g_pPathManager;
