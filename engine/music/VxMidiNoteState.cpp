/*
 * Turns MIDI events into voices on a target node and ends those voices again. ScheduleMidiEvent
 * takes an event in, PairWithExistingNote joins a note-off to its note-on, and Update then counts
 * the offset down, plays, stops and answers whether the event is done. Both halves of a note share
 * one reference-counted note state, which lists the sounds, PBIs and pending actions the note
 * started, so the note-off finds there what to act on. While the pool is open, a state whose last
 * reference goes is kept for the next note instead of being freed.
 */
#include "music/VxMidiNoteState.h"

#include <atomic>

#include "containers/VxSoundBase.h"
#include "events/VxActionPlayAndContinue.h"
#include "hierarchy/VxParameterNode.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "music/VxMidiBaseCtx.h"
#include "playback/VxPBI.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// Zero-length transition shared by the plays, stops, pauses and resumes below.
const TransParams kNoFade(0, VxCurveInterpolation_Linear);

// The pool of ended note states: a short spin lock guards the list (held for a pointer swap).
class PoolGuard {
 public:
  // Spins until the flag was clear. Acquire here pairs with release in the destructor, so the new
  // holder sees the list as the last one left it.
  explicit PoolGuard(std::atomic_flag& io_lock) : m_lock(io_lock) {
    while (m_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~PoolGuard() { m_lock.clear(std::memory_order_release); }
  // A copy would clear the flag a second time, perhaps while another thread holds it.
  PoolGuard(const PoolGuard&) = delete;
  PoolGuard& operator=(const PoolGuard&) = delete;

 private:
  std::atomic_flag& m_lock;
};
std::atomic_flag g_poolLock = ATOMIC_FLAG_INIT;
// Head of a last-in, first-out list linked through m_pNextPooled.
CVxMidiNoteState* g_pPooled = nullptr;  // guarded by g_poolLock
VxUInt32 g_uPooled = 0;
// OpenPool calls not yet matched by ClosePool; states are pooled only while this is above 0.
VxInt32 g_iPoolOpen = 0;
}  // namespace

// ---- CVxMidiNoteState -------------------------------------------------------------------------

CVxMidiNoteState::CVxMidiNoteState(const VxMidiEventEx& in_event, CVxRegisteredObj* in_pGameObj)
    : m_event(in_event), m_pGameObj(in_pGameObj) {}

// The asserts ask for a count of 0 and no listener, which is why code that deletes a state
// directly sets m_lRef to 0 first.
CVxMidiNoteState::~CVxMidiNoteState() {
  VX_ASSERT(!m_lRef && "!m_lRef");
  VX_ASSERT(!m_pNoteAware && "!m_pNoteAware");
  DropAttached();
  m_sounds.Term();
  m_pbis.Term();
  m_actions.Term();
}

// Sounds and the context are held by reference and released here. PBIs and actions are plain
// pointers, so their entries are simply dropped.
void CVxMidiNoteState::DropAttached() {
  for (VxUInt32 i = 0; i < m_sounds.Length(); ++i)
    if (m_sounds.Data()[i].value.pSound) m_sounds.Data()[i].value.pSound->Release();
  m_sounds.RemoveAll();
  m_pbis.RemoveAll();
  m_actions.RemoveAll();
  ReleaseMidiCtx();
}

VXRESULT CVxMidiNoteState::Init() {
  if (m_sounds.Reserve(4) != VX_Success || m_pbis.Reserve(4) != VX_Success) return VX_InsufficientMemory;
  return VX_Success;
}

// After a return of 0 the caller must not touch the state: it is either freed or waiting in the
// pool, where another note may take it. The attached objects are dropped before the lock is taken,
// so their release never runs under the spin lock and a pooled state holds nothing.
VxInt32 CVxMidiNoteState::Release() {
  const VxInt32 l = --m_lRef;
  VX_ASSERT(l >= 0 && "lRef >= 0");
  if (l != 0) return l;
  VX_ASSERT(!m_pNoteAware && "!m_pNoteAware");
  // What the note held goes now; the lists keep their storage for the next note.
  DropAttached();
  m_pNoteAware = nullptr;
  {
    PoolGuard g(g_poolLock);
    if (g_iPoolOpen > 0) {
      m_pNextPooled = g_pPooled;
      g_pPooled = this;
      ++g_uPooled;
      return 0;
    }
  }
  VxDelete(VxMemID_Object, this);
  return 0;
}

// The caller owns one reference to the result; null means memory ran out. Only the unlinking needs
// the lock, since a state taken off the list can be reached by nobody else.
CVxMidiNoteState* CVxMidiNoteState::Make(const VxMidiEventEx& in_event, CVxRegisteredObj* in_pGameObj) {
  CVxMidiNoteState* p = nullptr;
  {
    PoolGuard g(g_poolLock);
    if ((p = g_pPooled) != nullptr) {
      g_pPooled = p->m_pNextPooled;
      --g_uPooled;
    }
  }
  if (p) {
    p->m_pNextPooled = nullptr;
    // Release already emptied the lists and cleared the context and listener, so only these fields
    // need new values.
    p->m_lRef = 1;
    p->m_event = in_event;
    p->m_pGameObj = in_pGameObj;
    return p;
  }
  p = VxNew(VxMemID_Object, CVxMidiNoteState(in_event, in_pGameObj));
  if (p && p->Init() != VX_Success) {
    // Not pooled: a pooled state must hold its lists' reserve.
    p->m_lRef = 0;
    VxDelete(VxMemID_Object, p);
    p = nullptr;
  }
  return p;
}

// Calls are counted: after two opens, one ClosePool leaves the pool working and the second empties
// it.
void CVxMidiNoteState::OpenPool() {
  {
    PoolGuard g(g_poolLock);
    ++g_iPoolOpen;
  }
  CVxMidiNoteEvent::Recycler().Open();
  VxMidiFrameEvent::Recycler().Open();
}

void CVxMidiNoteState::ClosePool() {
  CVxMidiNoteState* pList = nullptr;
  {
    PoolGuard g(g_poolLock);
    // A close without an open returns before the recyclers too, which keeps their opens and closes
    // balanced.
    if (g_iPoolOpen <= 0) return;
    if (--g_iPoolOpen == 0) {
      // The whole list is taken under the lock and freed outside it. A state still in use at this
      // point is deleted by its own last Release, because the open count is now 0.
      pList = g_pPooled;
      g_pPooled = nullptr;
      g_uPooled = 0;
    }
  }
  while (pList) {
    CVxMidiNoteState* pNext = pList->m_pNextPooled;
    pList->m_lRef = 0;
    VxDelete(VxMemID_Object, pList);
    pList = pNext;
  }
  CVxMidiNoteEvent::Recycler().Close();
  VxMidiFrameEvent::Recycler().Close();
}

VxUInt32 CVxMidiNoteState::PooledStates() {
  PoolGuard g(g_poolLock);
  return g_uPooled;
}

void CVxMidiNoteState::SetMidiCtx(CVxMidiBaseCtx* in_pCtx) {
  // The new reference comes before the old one goes, so setting the same context again cannot end
  // it in between. Null just clears.
  if (in_pCtx) in_pCtx->AddRef();
  ReleaseMidiCtx();
  m_pMidiCtx = in_pCtx;
}

void CVxMidiNoteState::ReleaseMidiCtx() {
  if (m_pMidiCtx) m_pMidiCtx->Release();
  m_pMidiCtx = nullptr;
}

// The entry is added first, so a failure leaves no reference behind. The pair is the note and
// channel this sound is to play with at note-off, which may differ from those of the event.
VXRESULT CVxMidiNoteState::AttachSound(VxMidiActionType in_eType, CVxSoundBase* in_pSound, VxMidiNoteChannelPair in_pair) {
  MidiActionStruct<TransformedSound>* p = m_sounds.AddLast();
  if (!p) return VX_Fail;
  if (in_pSound) in_pSound->AddRef();
  p->eType = in_eType;
  p->value.pSound = in_pSound;
  p->value.noteChannel = in_pair;
  return VX_Success;
}

// Takes no reference: the PBI must be detached before it goes away, or the stop and pause loops
// would follow a dead pointer.
VXRESULT CVxMidiNoteState::AttachPBI(VxMidiActionType in_eType, CVxPBI* in_pPBI) {
  MidiActionStruct<CVxPBI*>* p = m_pbis.AddLast();
  if (!p) return VX_Fail;
  p->eType = in_eType;
  p->value = in_pPBI;
  return VX_Success;
}

VXRESULT CVxMidiNoteState::AttachAction(VxMidiActionType in_eType, CVxActionPlayAndContinue* in_pAction) {
  MidiActionStruct<CVxActionPlayAndContinue*>* p = m_actions.AddLast();
  if (!p) return VX_Fail;
  p->eType = in_eType;
  p->value = in_pAction;
  return VX_Success;
}

// Removes the first matching entry only. The listener check runs even when nothing matched.
void CVxMidiNoteState::DetachPBI(CVxPBI* in_pPBI) {
  for (VxUInt32 i = 0; i < m_pbis.Length(); ++i)
    if (m_pbis.Data()[i].value == in_pPBI) {
      m_pbis.Erase(i);
      break;
    }
  NotifyNoteAware();
}

void CVxMidiNoteState::DetachAction(CVxActionPlayAndContinue* in_pAction) {
  for (VxUInt32 i = 0; i < m_actions.Length(); ++i)
    if (m_actions.Data()[i].value == in_pAction) {
      m_actions.Erase(i);
      break;
    }
  NotifyNoteAware();
}

void CVxMidiNoteState::NotifyNoteAware() {
  if (m_pNoteAware && IsFinished()) m_pNoteAware->OnNoteStateFinished(this);
}

// ---- CVxMidiNoteEvent -------------------------------------------------------------------------

CVxMidiNoteEvent::CVxMidiNoteEvent(CVxMidiBaseCtx* in_pCtx, CVxParameterNodeBase* in_pTargetNode)
    : m_pMidiCtx(in_pCtx),
      m_pTargetNode(in_pTargetNode),
      m_bPlayed(false),
      m_bActionExecuted(false),
      m_bNoteOffScheduled(false),
      m_bStopped(false) {
  VX_ASSERT(in_pCtx && in_pTargetNode && "in_pMidiCtx && in_pTargetNode");
  // Held until the destructor. CVxMidiDeviceCtx::IsCtxFinished asks for a reference count of 1, so
  // a live note event keeps such a context from ending.
  if (m_pMidiCtx) m_pMidiCtx->AddRef();
  if (m_pTargetNode) m_pTargetNode->AddRef();
}

CVxMidiNoteEvent::~CVxMidiNoteEvent() {
  VX_ASSERT(!m_lRef && "!m_lRef");
  if (m_pMidiCtx) m_pMidiCtx->Release();
  if (m_pTargetNode) m_pTargetNode->Release();
  if (m_pNoteState) m_pNoteState->Release();
}

VxInt32 CVxMidiNoteEvent::Release() {
  const VxInt32 l = --m_lRef;
  VX_ASSERT(l >= 0 && "lRef >= 0");
  if (l == 0) VxDelete(VxMemID_Object, this);
  return l;
}

CVxRegisteredObj* CVxMidiNoteEvent::GetGameObj() const { return m_pMidiCtx ? m_pMidiCtx->GetGameObj() : nullptr; }

// Only a note-on or a play command makes a note state; a note-off receives its state later from
// PairWithExistingNote. The event and offset are stored even when the answer is false, so the
// caller has to look at the result.
bool CVxMidiNoteEvent::ScheduleMidiEvent(const VxMidiEventEx& in_event, VxUInt32 in_uFrameOffset) {
  bool bAccepted = true;
  m_bActionExecuted = false;
  if (in_event.IsNoteOn() || in_event.IsVexloCmdPlay()) {
    VX_ASSERT(m_pNoteState == nullptr && "m_pNoteState == NULL");
    m_pNoteState = CVxMidiNoteState::Make(in_event, m_pMidiCtx->GetGameObj());
    if (!m_pNoteState) {
      bAccepted = false;
    } else {
      m_pNoteState->SetMidiCtx(m_pMidiCtx);
    }
  } else if (in_event.IsNoteOff()) {
    m_bNoteOffScheduled = true;
  } else if (!in_event.IsVexloCmd()) {
    // Controllers, pitch bend, aftertouch, program changes: complete once updated.
    m_bPlayed = true;
    // With all three flags set, nothing is left to play, stop or wait for.
    m_bActionExecuted = true;
    m_bNoteOffScheduled = true;
  } else if (!in_event.IsVexloCmdKnown()) {
    bAccepted = false;
  }
  m_event = in_event;
  m_iFrameOffset = (VxInt32)in_uFrameOffset;
  return bAccepted;
}

bool CVxMidiNoteEvent::PairWithExistingNote(CVxMidiNoteEvent* in_pOther) {
  // A note that already has its note-off is not matched again, so a second note-off can go to
  // another sounding note of the same key and channel.
  if (!m_event.IsSameChannelAndNote(in_pOther->m_event) || in_pOther->m_bNoteOffScheduled) return false;
  if (IsNoteOff() && in_pOther->IsNoteOn()) {
    // The type must be set because the velocity is overwritten next. A note-on of velocity 0
    // paired with a note of velocity 100 would otherwise read as a note-on of velocity 100; it
    // becomes a true note-off carrying 100.
    m_event.byType = VxMidiEventEx::Type_NoteOff;
    m_event.SetVelocity(in_pOther->m_event.Velocity());
    VX_ASSERT(m_pNoteState == nullptr && "m_pNoteState == NULL");
    m_pNoteState = in_pOther->m_pNoteState;
    // Both events now own the state, so it outlives whichever is released first.
    if (m_pNoteState) m_pNoteState->AddRef();
  }
  // A matching event that is no note-off leaves the flag false, yet the result is still true: true
  // means same key and channel, not that the note ended.
  in_pOther->m_bNoteOffScheduled = IsNoteOff();
  return true;
}

// True means the event is complete. Without a game object, or with in_bExecute false, a note acts
// on nothing and only its offset runs down.
bool CVxMidiNoteEvent::Update(VxUInt32 in_uElapsed, bool in_bExecute, List& io_list) {
  const VxInt32 iFrame = (VxInt32)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFFu);
  const bool bHasGameObj = m_pMidiCtx && m_pMidiCtx->GetGameObj();
  const VxInt32 iLowered = m_iFrameOffset - (VxInt32)in_uElapsed;
  if (IsNoteOn() || IsNoteOff()) {
    if (bHasGameObj && in_bExecute) {
      // Stopping waits for the frame that contains the offset, while playing below does not. With
      // 512-sample frames and an offset of 700, the first update plays with offset 700 and lowers
      // it to 188; the second executes the stop at 188.
      if (!m_bActionExecuted && m_iFrameOffset < iFrame) {
        // When both fall into one update, stopping comes before the note-off sounds start, so
        // voices those sounds attach to the shared state are not stopped by their own note-off.
        if (IsNoteOff()) _ExecuteNoteOffAction();
        m_bActionExecuted = true;
      }
      if (!m_bPlayed) {
        // Voices start at the first update with the event's offset: sample-accurate.
        _ExecutePlay();
        m_bPlayed = true;
      }
      // Waits while the context has more events, since the note-off may still be among them.
      if (IsNoteOn() && !m_bNoteOffScheduled && m_pNoteState && m_pNoteState->IsFinished() &&
          !m_pMidiCtx->HasMoreEvents())
        m_bNoteOffScheduled = true;  // nothing would ever end it otherwise
    }
    m_iFrameOffset = iLowered > 0 ? iLowered : 0;
    // A note-on therefore stays until its note-off is paired, even long after its voices began.
    return m_bActionExecuted && m_bNoteOffScheduled;
  }
  if (IsVexloCmd()) {
    if (!m_bActionExecuted && m_iFrameOffset < iFrame) {
      if (bHasGameObj && in_bExecute) {
        _ExecuteVexloCmd(io_list);
        m_bActionExecuted = true;
      }
      m_iFrameOffset = iLowered > 0 ? iLowered : 0;
    }
    if (!m_bActionExecuted) return false;
    // A play command stays listed while its voices live, because later stop, seek, pause and
    // resume commands find it by walking that list.
    if (IsVexloCmdPlay() && m_pNoteState && !m_pNoteState->IsFinished() && !m_bStopped) return false;
    return true;
  }
  return true;
}

// Makes a sounding note-on its own note-off when no separate one will come. Clearing the played
// and executed flags lets the next Update run the stop action and the note-off sounds on the same
// state; a note not yet executed is refused.
bool CVxMidiNoteEvent::NoteOnToNoteOff() {
  VX_ASSERT(IsNoteOn() && !NoteOffScheduled() && m_bActionExecuted && "IsNoteOn() && !NoteOffScheduled() && m_bActionExecuted");
  if (!(IsNoteOn() && !m_bNoteOffScheduled && m_bActionExecuted)) return false;
  m_bPlayed = false;
  m_bActionExecuted = false;
  m_bNoteOffScheduled = true;
  m_event.byType = VxMidiEventEx::Type_NoteOff;
  return true;
}

void CVxMidiNoteEvent::_ExecutePlay() {
  VX_ASSERT(m_pNoteState && "m_pNoteState");
  if (!m_pNoteState) return;
  CVxRegisteredObj* pObj = GetGameObj();
  const UserParams& user = m_pMidiCtx->GetUserParams();
  if (IsNoteOn()) {
    PlayNode(m_pTargetNode, m_pTargetNode, pObj, user, m_event);
    return;
  }
  VX_ASSERT(IsNoteOff() && "IsNoteOff()");
  // Playing a note-off sound may attach to this note state: walk a snapshot of the count.
  const MidiActionList<TransformedSound>& sounds = m_pNoteState->GetSoundList();
  for (VxUInt32 i = 0; i < sounds.Length(); ++i) {
    const MidiActionStruct<TransformedSound> item = sounds.Data()[i];
    if (item.eType != kVxMidiAction_Play || !item.value.pSound) continue;
    // The sound gets the key and channel stored when it was attached: a note-off for key 60 with
    // 72 stored plays 72. Velocity stays that of m_event.
    VxMidiEventEx e = m_event;
    e.byChan = item.value.noteChannel.channel;
    e.SetNote(item.value.noteChannel.note);
    PlayNode(item.value.pSound, m_pTargetNode, pObj, user, e);
  }
  // Voices marked Play are left out; for the others the note-off is a trigger for their
  // modulators.
  const MidiActionList<CVxPBI*>& pbis = m_pNoteState->GetPBIList();
  for (VxUInt32 i = 0; i < pbis.Length(); ++i)
    if (pbis.Data()[i].eType != kVxMidiAction_Play) TriggerNoteOffMods(pObj, user, pbis.Data()[i].value);
}

void CVxMidiNoteEvent::PlayNode(CVxParameterNodeBase* in_pNodeToPlay, CVxParameterNodeBase* in_pMidiTarget,
                                CVxRegisteredObj* in_pGameObj, const UserParams& in_user, const VxMidiEventEx& in_event) {
  VX_ASSERT((in_event.IsNoteOn() || in_event.IsNoteOff() || in_event.IsVexloCmdPlay()) &&
            "IsNoteOn() || IsNoteOff() || IsVexloCmdPlay()");
  if (!in_pNodeToPlay || !in_pMidiTarget || in_pNodeToPlay->IsBusCategory() || in_pMidiTarget->IsBusCategory()) return;
  VxPBIParams req;
  req.pInstigator = in_pMidiTarget;
  req.userParams = in_user;
  req.uFrameOffset = (VxUInt32)m_iFrameOffset;
  req.pGameObj = in_pGameObj;
  req.playTargetID = m_pMidiCtx->GetPlayTargetID(0);
  req.transParams = kNoFade;
  // For a play command the request keeps its default MIDI event, so the node is not handed the
  // command as if it were a note.
  if (!in_event.IsVexloCmd()) req.midiEvent = in_event;
  req.pMidiNoteState = m_pNoteState;
  in_pNodeToPlay->Play(req);  // the node reports its own failures
  CVxParameterNode::IncrementLESyncCount();
}

void CVxMidiNoteEvent::TriggerNoteOffMods(CVxRegisteredObj* in_pGameObj, const UserParams& in_user, CVxPBI* in_pPBI) {
  if (!in_pPBI || !in_pPBI->GetSound()) return;
  VxModulatorTriggerParams params;
  // The note-off is rewritten to the voice's own key and channel, which can differ from those that
  // arrived.
  params.midiEvent = m_event;
  params.midiEvent.byChan = in_pPBI->GetMidiEvent().byChan;
  params.midiEvent.SetNote(in_pPBI->GetMidiEvent().Note());
  params.pMidiNoteState = in_pPBI->GetMidiNoteState();
  params.midiTargetID = in_pPBI->GetMidiTargetID();
  params.pGameObj = in_pGameObj;
  params.iFrameOffset = m_iFrameOffset;
  params.playingID = in_user.PlayingID();
  params.eTriggerMode = VxModulatorTriggerMode_NoteOff;
  params.pPBI = in_pPBI;
  in_pPBI->GetSound()->TriggerModulators(params, &in_pPBI->ModulatorDataForTrigger(), nullptr, true);
}

// Applies the note-off to each voice by its action type: Break lets it play to its end, Stop stops
// it at the offset, and any other type only has its modulators released. Pending actions are
// handed to the audio manager with their type.
void CVxMidiNoteEvent::_ExecuteNoteOffAction() {
  if (!m_pTargetNode || !m_pNoteState) return;
  const bool bAbsolute = m_pMidiCtx && m_pMidiCtx->GetAbsoluteStop();
  MidiActionList<CVxPBI*>& pbis = m_pNoteState->PBIList();
  // A stop may end a voice at once, which detaches it from the list: walk from the end.
  for (VxUInt32 i = pbis.Length(); i-- > 0;) {
    // One stop may remove several entries. If index 2 of three ends them all, indices 1 and 0 are
    // past the new length and are skipped.
    if (i >= pbis.Length()) continue;
    MidiActionStruct<CVxPBI*>& item = pbis.Data()[i];
    CVxPBI* pPBI = item.value;
    VX_ASSERT(pPBI != nullptr && "pPbi != NULL");
    if (!pPBI) continue;
    pPBI->ReleaseModulators((VxUInt32)m_iFrameOffset);
    VxInt32 iStopOffset = m_iFrameOffset;
    if (bAbsolute) {
      // Absolute stop overrides Break and Play. The type is changed in the list itself, so
      // _ExecutePlay afterwards sees Stop and triggers the note-off modulators for this voice too.
      item.eType = kVxMidiAction_Stop;
      iStopOffset = -1;
    }
    if (item.eType == kVxMidiAction_Break) {
      pPBI->PlayToEnd(m_pTargetNode);
    } else if (item.eType == kVxMidiAction_Stop) {
      pPBI->SetStopOffset((VxUInt32)iStopOffset);
      pPBI->_Stop(kNoFade, iStopOffset == -1);
    }
  }
  const MidiActionList<CVxActionPlayAndContinue*>& actions = m_pNoteState->GetActionList();
  for (VxUInt32 i = actions.Length(); i-- > 0;) {
    if (i >= actions.Length()) continue;
    const MidiActionStruct<CVxActionPlayAndContinue*> item = actions.Data()[i];
    CVxAudioMgr::MidiNoteOffExecuted(item.value, m_pTargetNode, item.eType);
  }
}

void CVxMidiNoteEvent::_ExecuteVexloCmd(List& io_list) {
  if (IsVexloCmdPlay()) {
    VX_ASSERT(m_pNoteState && "m_pNoteState");
    if (m_pNoteState) PlayNode(m_pTargetNode, m_pTargetNode, GetGameObj(), m_pMidiCtx->GetUserParams(), m_event);
    return;
  }
  for (CVxMidiNoteEvent* p = io_list.First(); p;) {
    CVxMidiNoteEvent* pE = p;
    p = p->pNextItem;  // move on before acting
    // Commands reach only play commands already executed and not yet stopped; notes and plays
    // still waiting are untouched.
    if (!pE->IsVexloCmdPlay() || !pE->m_bActionExecuted || pE->m_bStopped || !pE->m_pNoteState) continue;
    if (m_event.IsVexloCmdStop() || m_event.IsVexloCmdSeek()) {
      MidiActionList<CVxPBI*>& pbis = pE->m_pNoteState->PBIList();
      for (VxUInt32 i = pbis.Length(); i-- > 0;) {
        if (i >= pbis.Length()) continue;
        CVxPBI* pPBI = pbis.Data()[i].value;
        VX_ASSERT(pPBI != nullptr && "pbi != NULL");
        if (!pPBI) continue;
        if (m_event.IsVexloCmdStop()) {
          pPBI->SetStopOffset((VxUInt32)m_iFrameOffset);
          pPBI->_Stop(kNoFade, false);
        } else if (m_event.IsVexloCmdSeekMs()) {
          pPBI->SeekTimeAbsolute((VxInt32)m_event.CmdArg(), false);
        } else {
          pPBI->SeekTimeAbsolute((VxInt32)m_event.CmdArg());
        }
      }
      // Lets Update complete the play command without waiting for its voices to finish.
      if (m_event.IsVexloCmdStop()) pE->m_bStopped = true;
    } else if (m_event.IsVexloCmdPause()) {
      pE->_ExecutePause(m_iFrameOffset);
    } else if (m_event.IsVexloCmdResume()) {
      pE->_ExecuteResume(m_iFrameOffset);
    }
  }
}

// Voices pause without regard to the offset, unlike resume, which passes it on. Pending actions
// are paused as well, so that a delayed sound does not start in the middle of the pause.
void CVxMidiNoteEvent::_ExecutePause(VxInt32 /*in_iFrameOffset*/) {
  if (!m_pNoteState) return;
  const MidiActionList<CVxPBI*>& pbis = m_pNoteState->GetPBIList();
  for (VxUInt32 i = 0; i < pbis.Length(); ++i)
    if (pbis.Data()[i].value) pbis.Data()[i].value->_Pause(kNoFade);
  const MidiActionList<CVxActionPlayAndContinue*>& actions = m_pNoteState->GetActionList();
  for (VxUInt32 i = 0; i < actions.Length(); ++i)
    if (g_pPendingActionMgr) g_pPendingActionMgr->PausePendingAction(actions.Data()[i].value);
}

void CVxMidiNoteEvent::_ExecuteResume(VxInt32 in_iFrameOffset) {
  if (!m_pNoteState) return;
  const MidiActionList<CVxPBI*>& pbis = m_pNoteState->GetPBIList();
  for (VxUInt32 i = 0; i < pbis.Length(); ++i) {
    CVxPBI* pPBI = pbis.Data()[i].value;
    if (!pPBI) continue;
    // Set before resuming, so the voice has the offset when _Resume runs.
    pPBI->SetFrameOffset(in_iFrameOffset);
    pPBI->_Resume(kNoFade, false);
  }
  const MidiActionList<CVxActionPlayAndContinue*>& actions = m_pNoteState->GetActionList();
  for (VxUInt32 i = 0; i < actions.Length(); ++i)
    if (g_pPendingActionMgr) g_pPendingActionMgr->ResumePausedPendingAction(actions.Data()[i].value);
}

// Stops voices only; pending actions stay as they are.
void CVxMidiNoteEvent::StopPBIsNoFade() {
  if (!m_pNoteState) return;
  MidiActionList<CVxPBI*>& pbis = m_pNoteState->PBIList();
  for (VxUInt32 i = pbis.Length(); i-- > 0;) {
    if (i >= pbis.Length()) continue;
    CVxPBI* pPBI = pbis.Data()[i].value;
    VX_ASSERT(pPBI != nullptr && "pPbi != NULL");
    if (!pPBI) continue;
    // The same bits as the -1 used for an absolute stop in _ExecuteNoteOffAction, and likewise
    // paired with true in _Stop.
    pPBI->SetStopOffset(0xFFFFFFFFu);
    pPBI->_Stop(kNoFade, true);
  }
}
