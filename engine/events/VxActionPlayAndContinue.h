// CVxActionPlayAndContinue: the delayed hand-over from one item of a continuous random/sequence
// walk to the next. Continuous playback creates it (type 0x0503, never read from banks), loads it
// with what the next item inherits (continuation list, play history, the fades in progress, the 3D
// path, the instigating node, the voice to fade out) and queues it as a pending action; while it
// waits, the pending lists stop, pause, resume and break it. Reference-counted like every action;
// the pending entry holds one reference until it runs or is dropped.
//
// Audio thread only (or the global lock held). Create allocates; Execute plays the next item
// (the node's Play allocates its instances); the other calls neither allocate nor block.
#pragma once

#include "events/VxActionPlay.h"
#include "gameobjects/VxPath.h"  // VxPathInfo: the path a walk carries over to its next item
#include "gamesync/VxGameSyncMgr.h"
#include "memory/VxBlockRecycler.h"
#include "modulators/VxModulatorData.h"
#include "music/VxMidiEvent.h"
#include "playback/VxPathInfo.h"
#include "playback/VxPlayHistory.h"

class CVxContinuationList;
class CVxMidiNoteState;
class CVxContinuousPBI;
class CVxParameterNodeBase;
class CVxPBIAware;
class CVxPath;
class CVxRegisteredObj;
class CVxTransition;


class CVxActionPlayAndContinue : public CVxActionPlay, public VxRecycledNew<CVxActionPlayAndContinue, VxMemID_Event> {
 public:
  // Makes the action with a reference to the list (which may be null); null when memory fails.
  // Callers pass VxActionType_PlayAndContinue. The action's block comes from a recycled list
  // while it is open (the pending actions' manager opens it with its Init, closes it with its
  // Term): once a walk's hand-overs have come and gone, a new one allocates nothing.
  static CVxActionPlayAndContinue* Create(VxUInt16 in_eType, CVxContinuationList* in_pContList);
  static VXRESULT OpenPool();
  static void ClosePool();

  CVxActionPlayAndContinue* AsPlayAndContinue() override { return this; }

  // Plays the next item (the element ID) with a continuous request that carries the
  // continuation, then gives the continuation up. VX_IDNotFound (notification 30, code 47) when
  // the target is not loaded.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  void GetHistArray(VxCntrHistArray& out_rHist) const override { out_rHist = m_PlayHistory.HistArray; }

  // A break of in_pNode must not continue inside it: levels of the walk at or below the node are
  // left, and the first enclosing level that has a next item moves the action there (the element
  // ID and the history's last position change; false: the entry stays). True when nothing is
  // left to play outside the node (the entry must be dropped).
  bool BreakToNode(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxPendingAction* in_pEntry);

  // ---- What the next item inherits ----
  void SetHistory(const PlayHistory& in_rHistory) { m_PlayHistory = in_rHistory; }
  const PlayHistory& History() const { return m_PlayHistory; }
  // The node that started the continuation, with a reference (set once). The node stays active
  // while the action waits: one activity until the action runs or goes (none for a dynamic
  // sequence, which keeps its own).
  void SetInstigator(CVxPBIAware* in_pInstigator);
  void SetPlayTargetID(VxUniqueID in_id) { m_uPlayTargetID = in_id; }
  void SetSAInfo(VxUInt32 in_uSequenceID) { m_uSAInfo = in_uSequenceID; }
  void SetIsFirstPlay(bool in_b) { m_bIsFirstPlay = in_b; }
  void SetInitialPlaybackState(VxUInt32 in_eState) { m_eInitialPlaybackState = in_eState; }
  void StartAsPaused() { m_eInitialPlaybackState = 1; }
  VxUInt32 InitialPlaybackState() const { return m_eInitialPlaybackState; }
  // Copies time and curve when not null.
  void SetTransParams(const TransParams* in_pParams) {
    if (in_pParams) m_TransParams = *in_pParams;
  }
  void SetPauseCount(VxUInt32 in_uCount) { m_ulPauseCount = in_uCount; }
  // The next item plays directly (no initial delay, no limiter), as the voice it follows did.
  void SetPlayDirectly(bool in_b) { m_bPlayDirectly = in_b; }
  // A node's initial delay turned its play into this action: the play comes back as the given
  // instance kind and skips the delay once.
  void SetDelayedPlay(VxUInt32 in_ePlaybackType, bool in_bPlayDirectly) {
    m_eRequestType = in_ePlaybackType;
    m_bDelayedPlay = true;
    m_bPlayDirectly = in_bPlayDirectly;
  }
  VxUInt32 GetPauseCount() const { return m_ulPauseCount; }
  // The child a trigger-rate container already chose to play when it comes back (0: none).
  void SetNextSelectedNodeID(VxUniqueID in_id) { m_uNextSelectedNodeID = in_id; }
  // The voice that fades out when this action plays (a cross-fade); its delay is then not
  // reported to the monitor. The pending actions' manager indexes the action under the voice
  // (CVxPendingActionMgr::ClearCrossFadeOccurence finds it there); the index may allocate when it
  // outgrows the most hand-overs cross-fading at once.
  void SetFadeBack(CVxContinuousPBI* in_pVoice, VxTimeMs in_iTime);
  // Forgets the fade-back voice when it is that voice (the voice is ending).
  void UnsetFadeBack(CVxContinuousPBI* in_pVoice) {
    if (m_pFadeBackVoice == in_pVoice) ClearFadeBack();
  }
  // The link of the manager's index of hand-overs by fade-back voice.
  struct FadeBackLink {
    static VxUInt32& Key(CVxActionPlayAndContinue* in_p) { return in_p->m_uFadeBackKey; }
    static CVxActionPlayAndContinue*& Next(CVxActionPlayAndContinue* in_p) { return in_p->m_pNextSameFadeBack; }
  };
  // The manager's index lets the action go (the manager ends).
  void ForgetFadeBackIndex() { m_bFadeBackIndexed = false; }
  CVxContinuousPBI* GetFadeBackVoice() const { return m_pFadeBackVoice; }
  // Carries the path over to the next item: the action counts as a potential user of it (and
  // holds a reference to the node whose arrays it walks) until the next item has played or the
  // action goes. A path the manager refuses is not carried. No allocation.
  void SetPathInfo(const VxPathInfo* in_pInfo);
  VxPathInfo* GetPathInfo() { return &m_PathInfo; }
  // Stops carrying the path (the manager deletes it when nobody else uses it).
  void GivePathUp();
  CVxContinuationList* GetContinuationList() const { return m_pContList; }
  bool NeedNotifyDelay() const { return m_bNeedNotifyDelay; }
  // The note-scoped modulator contexts the next item continues: those of the voice's data, or a
  // copy of a request's (the action's list must still be empty). They keep running while the
  // action waits (one reference and one voice count each), and the next item's voice joins them
  // instead of starting them anew. Allocates the list.
  void AssignModulator(const CVxModulatorData& in_data);
  void AssignModulator(const CVxModCtxRefContainer& in_ctxs);
  bool HasModulator(const CVxModulatorCtx* in_pCtx) const { return m_ActiveModulatorCtxs.HasModulatorCtx(in_pCtx); }
  // A play made for a MIDI note: the event is copied and, with a note, the action joins the note
  // (one reference on it) with the note-off action type, so that the note-off breaks or stops
  // the waiting play and the note lasts while the action waits; the play then goes to the same
  // note. Set once; the note's refusal is returned (VX_Success without a note).
  VXRESULT AssignMidi(VxUInt32 in_eActionType, CVxMidiNoteState* in_pNote, const VxMidiEventEx& in_event);
  CVxMidiNoteState* GetMidiNoteState() const { return m_pMidiNote; }

  // ---- Fades in progress, handed over to the next item ----
  // Stores the entry as the transitions' user: leaves the transition held, then joins the new
  // one (its refusal is returned and nothing is held).
  VXRESULT SetPlayStopTransition(CVxTransition* in_pTransition, VxPendingAction* in_pEntry);
  VXRESULT SetPauseResumeTransition(CVxTransition* in_pTransition, VxPendingAction* in_pEntry);
  void UnsetPlayStopTransition();
  void UnsetPauseResumeTransition();
  CVxTransition* GetPlayStopTransition() const { return m_pPlayStopTransition; }
  CVxTransition* GetPauseResumeTransition() const { return m_pPauseResumeTransition; }
  // A resume of an entry that was not paused: a pause fade still running is dropped.
  void Resume();

 protected:
  CVxActionPlayAndContinue(VxUInt16 in_eType, CVxContinuationList* in_pContList);
  ~CVxActionPlayAndContinue() override;
  // The last reference gone: the block goes back to the recycled list.
  void DestroyIndexable() override;

 private:
  void NotifyDelay(VxUInt32 in_eReason, VxPendingAction* in_pEntry) const;
  void DropContinuationList();
  // No fade-back voice any more, and out of the manager's index.
  void ClearFadeBack();
  // Gives the instigator's activity back, once.
  void ReleaseInstigatorActivity();
  bool CountsInstigatorActivity() const;

  CVxTransition* m_pPlayStopTransition;     // the entry is registered as its user
  CVxTransition* m_pPauseResumeTransition;  // likewise
  VxPathInfo m_PathInfo;                   // a potential user of its path while set
  CVxParameterNodeBase* m_pPathOwner = nullptr;  // one reference while a path is carried
  CVxContinuationList* m_pContList;  // one reference
  VxMidiEventEx m_midiEvent;                // all zero: no event
  CVxMidiNoteState* m_pMidiNote = nullptr;  // one reference, attached to it while held
  PlayHistory m_PlayHistory;
  VxUniqueID m_uPlayTargetID;
  CVxContinuousPBI* m_pFadeBackVoice;  // borrowed; cleared by UnsetFadeBack before it goes
  CVxActionPlayAndContinue* m_pNextSameFadeBack = nullptr;  // link of the manager's index
  VxUInt32 m_uFadeBackKey = 0;
  bool m_bFadeBackIndexed = false;
  VxTimeMs m_iFadeBackTime;
  VxUInt32 m_eInitialPlaybackState;
  VxUInt32 m_uSAInfo;
  bool m_bNeedNotifyDelay;
  bool m_bIsFirstPlay;
  VxUInt32 m_eRequestType;
  VxUniqueID m_uNextSelectedNodeID = 0;
  VxPendingAction* m_pTransUser;  // the entry registered with the transitions
  CVxPBIAware* m_pInstigator;  // one reference
  VxUInt32 m_ulPauseCount;
  TransParams m_TransParams;
  bool m_bDelayedPlay = false;
  bool m_bPlayDirectly = false;
  bool m_bActivityReleased = true;  // nothing counted until an instigator is set
  CVxModCtxRefContainer m_ActiveModulatorCtxs;  // released with the action
};
