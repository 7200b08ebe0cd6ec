// CVxDynamicSequence: a playlist the game fills at run time and drives with play, pause, resume,
// stop, break and seek commands on one game object. Indexed in the dynamic-sequence category
// under its playing ID, reference-counted: the creator's reference lasts until Close (or the
// engine's termination), and each queued command holds one more. Commands run on the audio
// thread from the command queue; no lock is taken here and nothing is allocated.
#pragma once

#include "base/VxTypes.h"
#include "hierarchy/VxIndexable.h"

class CVxRegisteredObj;
struct VxQueuedMsg_DynamicSequenceSeek;

class CVxDynamicSequence : public CVxIndexable {
 public:
  enum State : VxUInt32 { State_Stopped = 0, State_Playing = 1, State_Waiting = 2, State_Paused = 3 };

  // A new sequence (memory category 0); its ID (the playing ID) is set by the index.
  static CVxDynamicSequence* Create(VxUniqueID in_playingID);

  VxPlayingID GetPlayingID() const { return ID(); }
  // The game object the sequence plays on (borrowed from the registry; null when none).
  void SetGameObject(CVxRegisteredObj* in_pGameObj) { m_pGameObj = in_pGameObj; }
  CVxRegisteredObj* GetGameObject() const { return m_pGameObj; }

  void Play(VxInt32 in_iTransitionMs, VxUInt32 in_eFadeCurve);
  void Pause(VxInt32 in_iTransitionMs, VxUInt32 in_eFadeCurve);
  void Resume(VxInt32 in_iTransitionMs, VxUInt32 in_eFadeCurve);
  void Stop(VxInt32 in_iTransitionMs, VxUInt32 in_eFadeCurve);
  // Ends the item playing at its end, then stops.
  void Break();
  // The playlist ran out while playing: the sequence waits for the game to add items.
  void WaitForItems() {
    if (m_eState == State_Playing) m_eState = State_Waiting;
  }
  // Items were added while the sequence waited for them: it plays on.
  void ResumeWaiting();
  void Close() { m_bClosed = true; }
  bool WasClosed() const { return m_bClosed; }
  // Seeks the item playing (the record's position fields).
  void Seek(const VxQueuedMsg_DynamicSequenceSeek& in_seek);

  State GetState() const { return m_eState; }
  VxUInt32 GetPauseCount() const { return m_uPauseCount; }
  // The last transition given to a command, and the last seek, for diagnostics.
  VxInt32 LastTransitionMs() const { return m_iLastTransitionMs; }
  VxUInt32 LastFadeCurve() const { return m_eLastFadeCurve; }
  bool HasSeek() const { return m_bSeekSet; }
  VxInt32 SeekTimeMs() const { return m_iSeekMs; }
  VxReal32 SeekPercent() const { return m_fSeekPercent; }
  bool SeekIsPercent() const { return m_bSeekPercent; }
  bool SeekSnaps() const { return m_bSeekSnap; }
  bool BreakRequested() const { return m_bBreak; }

  // An action's stop (0), pause (1) or resume (2) applied to the sequence's state (the action
  // handles the voices itself); other commands, and a game object that is not the sequence's,
  // are ignored (null: every game object). No allocation.
  void AllExec(VxUInt32 in_eCommand, CVxRegisteredObj* in_pGameObj);

  VxUInt32 IndexCategoryOf() const override { return INDEX_DYNAMICSEQUENCE; }

 protected:
  explicit CVxDynamicSequence(VxUniqueID in_id) : CVxIndexable(in_id) {}
  ~CVxDynamicSequence() override {}
  void DestroyIndexable() override;

 private:
  void Transition(VxInt32 in_iMs, VxUInt32 in_eCurve) {
    m_iLastTransitionMs = in_iMs;
    m_eLastFadeCurve = in_eCurve;
  }

  CVxRegisteredObj* m_pGameObj = nullptr;  // borrowed
  State m_eState = State_Stopped;
  VxUInt32 m_uPauseCount = 0;
  VxInt32 m_iLastTransitionMs = 0;
  VxUInt32 m_eLastFadeCurve = 4;
  VxInt32 m_iSeekMs = 0;
  VxReal32 m_fSeekPercent = 0.0f;
  bool m_bSeekSet = false;
  bool m_bSeekPercent = false;
  bool m_bSeekSnap = false;
  bool m_bBreak = false;
  bool m_bClosed = false;
};
