// MIDI note states and note events.
//
// A scheduled MIDI event becomes a CVxMidiNoteEvent in its target's note list (CVxMidiBaseMgr).
// A note-on, or the engine's play command, also makes a CVxMidiNoteState: the shared record of
// one sounding note, to which the voices it plays, the play-and-continue actions it started and
// the sounds to play at note-off attach. The matching note-off shares the note state, so at
// note-off the engine knows which voices to release, break out of their loops or stop. Note-scoped
// modulators read the same lists. Audio thread, global lock; both records come from category 0.
// While the engine runs (the MIDI pools are open) both are recycled: a note event's block, and a
// whole note state with the reserve of its lists, so that a steady stream of notes calls no
// allocator once the pools have grown to the most notes alive at once.
#pragma once

#include "base/VxArray.h"
#include "base/VxListBare.h"
#include "base/VxResult.h"
#include "memory/VxBlockRecycler.h"
#include "gamesync/VxRTPCKey.h"
#include "music/VxMidiEvent.h"
#include "playback/VxUserParams.h"

class CVxPBI;
class CVxSoundBase;
class CVxActionPlayAndContinue;
class CVxParameterNodeBase;
class CVxRegisteredObj;
class CVxMidiBaseCtx;
class CVxMidiNoteState;
class CVxMidiNoteEvent;

// What a note-off does to an attached item (the values of MidiEventActionType): 0 nothing, 1 play
// (or started by a note-off), 2 break the loop, 3 stop.
typedef VxUInt32 VxMidiActionType;
constexpr VxMidiActionType kVxMidiAction_None = 0;
constexpr VxMidiActionType kVxMidiAction_Play = 1;
constexpr VxMidiActionType kVxMidiAction_Break = 2;
constexpr VxMidiActionType kVxMidiAction_Stop = 3;

// Told when a note's last voice and last pending action have detached.
class CVxMidiNoteStateAware {
 public:
  virtual ~CVxMidiNoteStateAware() {}
  virtual void OnNoteStateFinished(CVxMidiNoteState* in_pState) = 0;
};

// A sound to play at note-off, with the note and channel to play it with.
struct TransformedSound {
  CVxSoundBase* pSound;
  VxMidiNoteChannelPair noteChannel;
};

template <class T>
struct MidiActionStruct {
  VxMidiActionType eType;
  T value;
};
template <class T>
using MidiActionList = VxArray<MidiActionStruct<T>, const MidiActionStruct<T>&>;

class CVxMidiNoteState {
 public:
  CVxMidiNoteState(const VxMidiEventEx& in_event, CVxRegisteredObj* in_pGameObj);
  ~CVxMidiNoteState();
  // Reserves four sounds and four voices: VX_Success or VX_InsufficientMemory.
  VXRESULT Init();
  // A note state with one reference and its lists reserved: a pooled one, else a new one. Null
  // when memory is short.
  static CVxMidiNoteState* Make(const VxMidiEventEx& in_event, CVxRegisteredObj* in_pGameObj);
  // The pool of ended note states (opens nest); the last close ends every pooled state, and a
  // state ending after it is deleted at once.
  static void OpenPool();
  static void ClosePool();
  static VxUInt32 PooledStates();  // for diagnostics and tests

  VxInt32 AddRef() { return ++m_lRef; }
  VxInt32 Release();

  void SetNoteStateAware(CVxMidiNoteStateAware* in_p) { m_pNoteAware = in_p; }
  CVxMidiNoteStateAware* GetNoteStateAware() const { return m_pNoteAware; }
  // Takes a reference on the context (dropping any other it held).
  void SetMidiCtx(CVxMidiBaseCtx* in_pCtx);
  CVxMidiBaseCtx* GetMidiCtx() const { return m_pMidiCtx; }
  void ReleaseMidiCtx();
  const VxMidiEventEx& GetMidiEvent() const { return m_event; }
  CVxRegisteredObj* GetGameObj() const { return m_pGameObj; }

  const MidiActionList<TransformedSound>& GetSoundList() const { return m_sounds; }
  const MidiActionList<CVxPBI*>& GetPBIList() const { return m_pbis; }
  const MidiActionList<CVxActionPlayAndContinue*>& GetActionList() const { return m_actions; }
  MidiActionList<CVxPBI*>& PBIList() { return m_pbis; }

  // VX_Fail when no list item can be obtained. AttachSound takes a reference on the sound.
  VXRESULT AttachSound(VxMidiActionType in_eType, CVxSoundBase* in_pSound, VxMidiNoteChannelPair in_pair);
  VXRESULT AttachPBI(VxMidiActionType in_eType, CVxPBI* in_pPBI);
  VXRESULT AttachAction(VxMidiActionType in_eType, CVxActionPlayAndContinue* in_pAction);
  // Remove the item, then tell the watcher when the note has finished.
  void DetachPBI(CVxPBI* in_pPBI);
  void DetachAction(CVxActionPlayAndContinue* in_pAction);
  bool IsFinished() const { return m_pbis.IsEmpty() && m_actions.IsEmpty(); }
  void NotifyNoteAware();

 private:
  VxInt32 m_lRef = 1;
  VxMidiEventEx m_event;
  CVxRegisteredObj* m_pGameObj;  // no reference
  CVxMidiNoteStateAware* m_pNoteAware = nullptr;
  MidiActionList<TransformedSound> m_sounds;
  MidiActionList<CVxPBI*> m_pbis;
  MidiActionList<CVxActionPlayAndContinue*> m_actions;
  CVxMidiBaseCtx* m_pMidiCtx = nullptr;
  CVxMidiNoteState* m_pNextPooled = nullptr;
  // Releases what the note holds (sounds, context) and empties its lists, keeping their storage.
  void DropAttached();
};

class CVxMidiNoteEvent : public VxRecycledNew<CVxMidiNoteEvent, VxMemID_Object> {
 public:
  typedef VxListBare<CVxMidiNoteEvent> List;

  CVxMidiNoteEvent(CVxMidiBaseCtx* in_pCtx, CVxParameterNodeBase* in_pTargetNode);
  ~CVxMidiNoteEvent();
  VxInt32 AddRef() { return ++m_lRef; }
  VxInt32 Release();

  // False when the event is refused: an unknown engine command, or a note-on whose note state
  // cannot be made.
  bool ScheduleMidiEvent(const VxMidiEventEx& in_event, VxUInt32 in_uFrameOffset);
  // This is a note-off: takes the note state of a note-on of the same channel and note that is
  // not paired yet.
  bool PairWithExistingNote(CVxMidiNoteEvent* in_pOther);
  // Once per frame; true when the event is finished.
  bool Update(VxUInt32 in_uElapsed, bool in_bExecute, List& io_list);
  bool NoteOnToNoteOff();

  void _ExecutePlay();
  void _ExecuteNoteOffAction();
  void _ExecuteVexloCmd(List& io_list);
  void _ExecutePause(VxInt32 in_iFrameOffset);
  void _ExecuteResume(VxInt32 in_iFrameOffset);
  void StopPBIsNoFade();
  void PlayNode(CVxParameterNodeBase* in_pNodeToPlay, CVxParameterNodeBase* in_pMidiTarget, CVxRegisteredObj* in_pGameObj,
                const UserParams& in_user, const VxMidiEventEx& in_event);
  void TriggerNoteOffMods(CVxRegisteredObj* in_pGameObj, const UserParams& in_user, CVxPBI* in_pPBI);

  CVxMidiBaseCtx* GetMidiCtx() const { return m_pMidiCtx; }
  const VxMidiEventEx& GetMidiEvent() const { return m_event; }
  VxMidiEventEx& MidiEvent() { return m_event; }
  CVxMidiNoteState* GetNoteState() const { return m_pNoteState; }
  CVxParameterNodeBase* GetTargetNode() const { return m_pTargetNode; }
  VxInt32 GetFrameOffset() const { return m_iFrameOffset; }
  void SetFrameOffset(VxInt32 in_i) { m_iFrameOffset = in_i; }
  CVxRegisteredObj* GetGameObj() const;
  bool IsNoteOn() const { return m_event.IsNoteOn(); }
  bool IsNoteOff() const { return m_event.IsNoteOff(); }
  bool IsCcEvent() const { return m_event.IsCcEvent(); }
  bool IsVexloCmd() const { return m_event.IsVexloCmd(); }
  bool IsVexloCmdPlay() const { return m_event.IsVexloCmdPlay(); }
  bool ActionExecuted() const { return m_bActionExecuted; }
  bool NoteOffScheduled() const { return m_bNoteOffScheduled; }
  bool IsStopped() const { return m_bStopped; }

  CVxMidiNoteEvent* pNextItem = nullptr;

 private:
  VxInt32 m_lRef = 1;
  CVxMidiNoteState* m_pNoteState = nullptr;
  CVxMidiBaseCtx* m_pMidiCtx;
  CVxParameterNodeBase* m_pTargetNode;
  VxMidiEventEx m_event;
  VxInt32 m_iFrameOffset = 0;
  bool m_bPlayed : 1;
  bool m_bActionExecuted : 1;
  bool m_bNoteOffScheduled : 1;
  bool m_bStopped : 1;
};
inline void VxDelete(VxMemID, CVxMidiNoteEvent* in_p) {
  if (!in_p) return;
  in_p->~CVxMidiNoteEvent();
  CVxMidiNoteEvent::Recycler().Give(in_p);
}
