// Time-ordered queues of the commands that segment and sub-track contexts run at exact samples:
// a command waits in its owner's queue until the frame that contains its time. The queue owns
// the actions it holds (made with VxNew in memory category Object by their scheduler).
//
// Audio thread only; no locking; nothing here allocates.
#pragma once

#include <cstdint>

#include "base/VxListBare.h"
#include "base/VxResult.h"

class CVxChildCtx;
class CVxSubTrackCtx;

enum VxMusicActionType : VxUInt32 {
  MusicActionTypePlay = 0,   // a sub-track or a clip starts
  MusicActionTypeStop = 1,   // a sub-track or a clip stops
  MusicActionTypeSwitchNotif = 2,
  MusicActionTypePostEvent = 3
};

struct VxMusicAction {
  explicit VxMusicAction(VxInt32 in_iTime) : iTime(in_iTime) {}
  virtual ~VxMusicAction() {}
  virtual VxMusicActionType Type() const = 0;
  // The stop actions name the context they stop (null for the others).
  virtual const void* StopTarget() const { return nullptr; }

  VxMusicAction* pNextItem = nullptr;
  VxInt32 iTime;  // in the time of the queue's owner
};

class CVxMusicActionSequencer {
 public:
  CVxMusicActionSequencer() {}
  // The queue must be empty by now (Flush).
  virtual ~CVxMusicActionSequencer();

  // Inserted after every action of its time or earlier: equal times run in scheduling order.
  void ScheduleAction(VxMusicAction* in_pAction);
  // The first action when it is due by now + frame (one exactly at the end counts): unlinked and
  // handed out with VX_DataReady, for the caller to run and delete; otherwise null, VX_NoMoreData.
  VXRESULT PopImminentAction(VxInt32 in_iNow, VxInt32 in_iFrame, VxMusicAction*& out_pAction);
  // Deletes every queued action.
  void Flush();
  bool IsEmpty() const { return m_list.IsEmpty(); }
  VxMusicAction* First() const { return m_list.First(); }

  // What a walk does with each action it is shown.
  enum WalkStep { WalkKeep, WalkDelete, WalkEnd };  // WalkEnd keeps the action and ends the walk
  // Shows every action in queue order to in_fn, which answers a WalkStep; deleted actions are
  // unlinked first.
  template <class F>
  void Walk(F in_fn) {
    auto it = m_list.BeginEx();
    while (it.pItem) {
      VxMusicAction* p = it.pItem;
      const WalkStep e = in_fn(p);
      if (e == WalkEnd) break;
      if (e == WalkDelete) {
        it = m_list.Erase(it);
        Forget(p);
        DeleteAction(p);
      } else {
        ++it;
      }
    }
    SyncFirstTime();
  }

 protected:
  // Deletes every stop action aimed at the target; the others keep their order.
  void ClearStopActionsOf(const void* in_pTarget);
  static void DeleteAction(VxMusicAction* in_pAction);
  // An action leaves the queue: the stop count follows.
  void Forget(const VxMusicAction* in_pAction) {
    if (in_pAction->Type() == MusicActionTypeStop) --m_uStops;
  }

  // The first action's time (the largest time when the queue is empty), kept with every change of
  // the queue's head: the frame's poll of every queue reads no action.
  void SyncFirstTime() { m_iFirstTime = m_list.First() ? m_list.First()->iTime : INT32_MAX; }

  VxListBare<VxMusicAction> m_list;
  VxInt32 m_iFirstTime = INT32_MAX;
  // Stop actions queued: a clip voice that ends after its stop has run (the usual case) is
  // forgotten without a walk of every clip command still to come.
  VxUInt32 m_uStops = 0;
};

// The commands of a segment context's sub-tracks.
class CVxMusicSubTrackSequencer : public CVxMusicActionSequencer {
 public:
  void ClearSubTrackCtx(CVxSubTrackCtx* in_pCtx) { ClearStopActionsOf(in_pCtx); }
};

// The commands of a sub-track's clips.
class CVxMusicClipSequencer : public CVxMusicActionSequencer {
 public:
  void ClearTargetCtx(CVxChildCtx* in_pCtx) { ClearStopActionsOf(in_pCtx); }
};
