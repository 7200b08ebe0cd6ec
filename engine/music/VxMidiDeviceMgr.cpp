/*
 * Queues MIDI events posted from outside the music timeline and plays them on a target node,
 * sample by sample, at the start of rendering. PostEvents finds or creates a context for the
 * target, game object and playing ID and puts the events in its queue, ordered by offset. The
 * BeginRender callback moves the reference tick ahead and runs NextFrame, which takes the due
 * events of the contexts into one list and hands it to the base manager for scheduling. Contexts
 * live in the manager's list from Init until RemoveCtx, and an active count on the playing ID is
 * held over the same span. Create must come before any use and Destroy after the last one, since
 * both the callback and the MIDI pools depend on them.
 */
#include "music/VxMidiDeviceMgr.h"

#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"

// ---- CVxMidiDeviceCtx -------------------------------------------------------------------------

CVxMidiDeviceCtx::CVxMidiDeviceCtx(CVxMidiDeviceMgr* in_pMgr, CVxRegisteredObj* in_pGameObj, const TransParams& in_trans,
                                   const UserParams& in_user, VxUniqueID in_targetID, bool in_bAuthoring)
    : CVxMidiBaseCtx(in_pGameObj, in_trans, in_user, in_targetID),
      m_pMidiMgr(in_pMgr),
      m_bAuthoring(in_bAuthoring),
      m_bTerminated(false),
      m_bPaused(false) {
  VX_ASSERT(m_pMidiMgr && "m_pMidiMgr");
}

// Events still queued are dropped unplayed. After Term the manager pointer is null, so a context
// that went through RemoveCtx is not detached a second time here.
CVxMidiDeviceCtx::~CVxMidiDeviceCtx() {
  while (VxMidiDeviceEvent* p = m_queue.First()) {
    m_queue.RemoveFirst();
    VxDelete(VxMemID_Object, p);
  }
  if (m_pMidiMgr) m_pMidiMgr->DetachCtx(this);
}

// The target is the ID given at construction, looked up among audio nodes only; no bus or parent
// override is considered. The lookup adds a reference, which is given back once the context has
// its own.
bool CVxMidiDeviceCtx::ResolveMidiTarget() {
  CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(m_uRootTargetId, CVxParameterNodeBase::NodeType_Audio);
  if (!pNode) return false;
  SetTargetNode(pNode, false);
  pNode->Release();  // SetTargetNode keeps its own reference
  return true;
}

// A failing base Init returns before the active count is raised. AddCtx then releases the context
// without calling Term, so the count stays balanced.
VXRESULT CVxMidiDeviceCtx::Init() {
  const VXRESULT eRes = CVxMidiBaseCtx::Init();
  if (eRes != VX_Success) return eRes;
  // The playing ID does not end while this context lives.
  if (g_pPlayingMgr) g_pPlayingMgr->AddItemActiveCount(GetPlayingID());
  if (m_pMidiMgr) m_pMidiMgr->AttachCtx(this);
  return VX_Success;
}

CVxMidiBaseMgr* CVxMidiDeviceCtx::GetMidiMgr() const { return m_pMidiMgr; }

// Runs once: the flag keeps the active count from being lowered twice. Others may still hold
// references after this, so the manager pointer is cut and the context takes and delivers no more
// events.
void CVxMidiDeviceCtx::Term() {
  if (m_bTerminated) return;
  m_bTerminated = true;
  if (g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(GetPlayingID());
  m_pMidiMgr = nullptr;
}

void CVxMidiDeviceCtx::AddEvent(const VxMidiEventEx& in_event, VxUInt32 in_uOffset) {
  if (m_bTerminated) return;
  VxMidiDeviceEvent* pNew = VxNew(VxMemID_Object, VxMidiDeviceEvent(in_event, in_uOffset));
  if (!pNew) return;
  // Posts mostly come in order: append when the last is not later.
  VxMidiDeviceEvent* pLast = m_queue.Last();
  if (!pLast || pLast->uOffset <= in_uOffset) {
    m_queue.AddLast(pNew);
    return;
  }
  // Walks past every event at the same or an earlier offset, so events with equal offsets keep the
  // order they were posted in. With 0, 100 and 300 queued, a new 100 goes between the old 100 and
  // 300; a new 50 goes after 0.
  VxMidiDeviceEvent* pPrev = nullptr;
  for (VxMidiDeviceEvent* p = m_queue.First(); p && p->uOffset <= in_uOffset; p = p->pNextItem) pPrev = p;
  m_queue.AddItem(pNew, pPrev ? pPrev->pNextItem : m_queue.First(), pPrev);
}

void CVxMidiDeviceCtx::OnFrame(VxMidiFrameList& io_list, VxUInt32 in_uBufferLength) {
  // Offsets are not counted down while paused, so the queue resumes with the same distances it
  // had.
  if (m_bPaused) return;
  AddRef();
  if (in_uBufferLength != 0 && !m_bTerminated) {
    VxMidiDeviceEvent* pPrev = nullptr;
    for (VxMidiDeviceEvent* p = m_queue.First(); p;) {
      VxMidiDeviceEvent* pNext = p->pNextItem;
      // Offsets are relative to the start of the coming buffer. With a buffer of 512, an event at
      // 200 goes out now at 200; one at 700 stays with 188 and goes out in the next frame. The
      // comparison is strict because offset 512 is already the first sample of the next buffer.
      if (p->uOffset < in_uBufferLength) {
        m_queue.RemoveItem(p, pPrev);
        // Never weak and never a first event, which is why UpdateOnFirstNote is not expected to be
        // called for this manager.
        AddMidiEvent(io_list, p->event, p->uOffset, 0, false, false);
        VxDelete(VxMemID_Object, p);
      } else {
        p->uOffset -= in_uBufferLength;
        pPrev = p;
      }
      p = pNext;
    }
  }
  Release();
}

// The manager is told only when the state changes, so repeated pauses reach it once; Resume
// mirrors this.
void CVxMidiDeviceCtx::Pause() {
  if (m_pMidiMgr && !m_bPaused) m_pMidiMgr->OnPaused(this);
  m_bPaused = true;
}

void CVxMidiDeviceCtx::Resume() {
  if (m_pMidiMgr && m_bPaused) m_pMidiMgr->OnResumed(this);
  m_bPaused = false;
}

VxUInt32 CVxMidiDeviceCtx::NumQueued() const {
  VxUInt32 n = 0;
  for (VxMidiDeviceEvent* p = m_queue.First(); p; p = p->pNextItem) ++n;
  return n;
}

// ---- CVxMidiDeviceMgr -------------------------------------------------------------------------

CVxMidiDeviceMgr* CVxMidiDeviceMgr::s_pInstance = nullptr;

CVxMidiDeviceMgr* CVxMidiDeviceMgr::Create() {
  VX_ASSERT(!s_pInstance && "Should be called only once");
  if (s_pInstance) return s_pInstance;
  s_pInstance = VxNew(VxMemID_SoundEngine, CVxMidiDeviceMgr());
  // The MIDI pools (frame events, note events, note states) live as long as the engine's MIDI.
  if (s_pInstance) CVxMidiNoteState::OpenPool();
  // Without an instance neither the pool is opened nor the callback registered, and Destroy then
  // has nothing to undo.
  if (s_pInstance)
    VX::SoundEngine::RegisterGlobalCallback(&CVxMidiDeviceMgr::GlobalCallback,
                                            VxGlobalCallbackLocation_BeginRender, nullptr, kPluginType, kCompanyID, kPluginID);
  return s_pInstance;
}

void CVxMidiDeviceMgr::Destroy() {
  if (!s_pInstance) return;
  // The callback goes first so that no frame starts on an instance being deleted. The pool closes
  // last, because deleting the manager still removes its contexts and cleans up their notes.
  VX::SoundEngine::UnregisterGlobalCallback(&CVxMidiDeviceMgr::GlobalCallback,
                                            VxGlobalCallbackLocation_BeginRender);
  VxDelete(VxMemID_SoundEngine, s_pInstance);
  s_pInstance = nullptr;
  CVxMidiNoteState::ClosePool();
}

CVxMidiDeviceMgr::~CVxMidiDeviceMgr() {
  while (CVxMidiDeviceCtx* p = FirstCtx()) RemoveCtx(p);
}

void CVxMidiDeviceMgr::GlobalCallback(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation, void*) {
  CVxMidiDeviceMgr* pMgr = s_pInstance;
  if (!pMgr) return;
  const VxUInt32 uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFFu;
  // The reference is the start of the next buffer, because a post made after this callback is
  // first delivered there. With a tick of 48000 and frames of 512, an event posted for absolute
  // tick 48612 gets offset 100.
  pMgr->SetEventSampleTick((g_pAudioMgr ? g_pAudioMgr->GetSampleTick() : 0) + uFrame);
  pMgr->NextFrame(in_pContext ? in_pContext->GetMaxBufferLength() : uFrame);
}

void CVxMidiDeviceMgr::UpdateOnFirstNote(VxMidiFrameList&, VxMidiFrameEvent*) {
  VX_ASSERT(!"Device events are never a clip's first events");
}

void CVxMidiDeviceMgr::PostEvents(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID,
                                  const VxMIDIPost* in_pPosts, VxUInt32 in_uCount, bool in_bAbsoluteOffsets) {
  if (in_targetID == 0 || in_gameObj == VX_INVALID_GAME_OBJECT || !g_pRegistryMgr) return;
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(in_gameObj);
  if (!pObj) return;
  CVxMidiDeviceCtx* pCtx = GetCtx(in_targetID, in_playingID, pObj);
  // A playing ID of 0 can join an existing context of the target and object, but AddCtx refuses to
  // create one for it; the events are then dropped.
  if (!pCtx) pCtx = AddCtx(in_targetID, in_playingID, pObj, false);
  if (!pCtx) return;
  // Computed at the first absolute post. At 48000 Hz the limit is 172800000 samples, which fits
  // the 32-bit offset passed to AddEvent.
  if (in_bAbsoluteOffsets && !m_uOneHour) m_uOneHour = (VxUInt64)VxAudioLibSettings::g_pipelineCoreFrequency * 3600u;
  for (VxUInt32 i = 0; i < in_uCount && in_pPosts; ++i) {
    VxUInt64 uOffset = in_pPosts[i].uOffset;
    if (in_bAbsoluteOffsets) {
      // A tick already past, or more than an hour ahead, plays at the start of the next buffer.
      uOffset -= m_uEventSampleTick;
      // The subtraction is unsigned, so a past tick wraps to a huge value and the same test
      // catches it: 900 against a reference of 1000 becomes 2^64 - 100, far over an hour.
      if (uOffset > m_uOneHour) uOffset = 0;
    } else if (uOffset > 0xFFFFFFFFull) {
      // As far ahead as a queued offset can say; never wrapped around to a near offset.
      uOffset = 0xFFFFFFFFull;
    }
    pCtx->AddEvent(in_pPosts[i], (VxUInt32)uOffset);
  }
}

// The returned context is owned by its place in the manager's list: the reference from its
// creation is given up by RemoveCtx, not by the caller. Playing ID 0 is accepted only for
// authoring contexts.
CVxMidiDeviceCtx* CVxMidiDeviceMgr::AddCtx(VxUniqueID in_targetID, VxPlayingID in_playingID, CVxRegisteredObj* in_pGameObj,
                                           bool in_bAuthoring) {
  if (!in_pGameObj || (in_playingID == 0 && !in_bAuthoring) || in_targetID == 0) return nullptr;
  UserParams user;
  user.Init(in_playingID, VxCustomParamType());
  const TransParams trans(0, VxCurveInterpolation_Linear);
  CVxMidiDeviceCtx* pCtx = VxNew(VxMemID_Object, CVxMidiDeviceCtx(this, in_pGameObj, trans, user, in_targetID, in_bAuthoring));
  if (!pCtx) return nullptr;
  if (pCtx->Init() != VX_Success) {
    pCtx->Release();
    return nullptr;
  }
  return pCtx;
}

// Returns the first match. Playing ID 0 and a null game object match anything, but target 0 finds
// nothing, unlike in ForMatching.
CVxMidiDeviceCtx* CVxMidiDeviceMgr::GetCtx(VxUniqueID in_targetID, VxPlayingID in_playingID,
                                           CVxRegisteredObj* in_pGameObj) const {
  if (in_targetID == 0) return nullptr;
  for (CVxMidiDeviceCtx* p = FirstCtx(); p; p = NextCtx(p))
    if (p->MidiTargetId() == in_targetID && (in_playingID == 0 || p->GetPlayingID() == in_playingID) &&
        (!in_pGameObj || p->GetGameObj() == in_pGameObj))
      return p;
  return nullptr;
}

// Term comes after the steps that work on the target's notes, since it cuts the context from the
// manager. The final Release gives up the creation's reference and may delete the context, so
// callers must not touch it afterwards.
void CVxMidiDeviceMgr::RemoveCtx(CVxMidiDeviceCtx* in_pCtx) {
  in_pCtx->CleanupActions();
  DetachCtx(in_pCtx);
  CleanupTargetInfo(in_pCtx);
  in_pCtx->Term();
  in_pCtx->Release();
}

void CVxMidiDeviceMgr::NextFrame(VxUInt32 in_uBufferLength) {
  VxMidiFrameList frame;
  for (CVxMidiDeviceCtx* p = FirstCtx(); p;) {
    // Taken before the frame runs, since RemoveCtx may delete the current context.
    CVxMidiDeviceCtx* pNext = NextCtx(p);
    p->OnFrame(frame, in_uBufferLength);
    if (p->IsCtxFinished()) RemoveCtx(p);
    p = pNext;
  }
  ScheduleMidiEvents(frame, in_uBufferLength);
}

template <class TFunc>
void CVxMidiDeviceMgr::ForMatching(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID,
                                   TFunc in_func) {
  // Target 0, an invalid game object and playing ID 0 each act as wildcards, so passing all three
  // reaches every context.
  for (CVxMidiDeviceCtx* p = FirstCtx(); p;) {
    CVxMidiDeviceCtx* pNext = NextCtx(p);  // the function may remove the context
    if ((in_targetID == 0 || p->MidiTargetId() == in_targetID) &&
        (in_gameObj == VX_INVALID_GAME_OBJECT || p->GetGameObjID() == in_gameObj) &&
        (in_playingID == 0 || p->GetPlayingID() == in_playingID))
      in_func(p);
    p = pNext;
  }
}

void CVxMidiDeviceMgr::StopAll(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID) {
  ForMatching(in_targetID, in_gameObj, in_playingID, [this](CVxMidiDeviceCtx* p) { RemoveCtx(p); });
}

// Kind 0 removes the matching contexts, queued events included, 1 pauses them and 2 resumes them;
// other kinds are ignored. The wildcards of ForMatching apply.
void CVxMidiDeviceMgr::ExecuteAction(VxUInt32 in_eKind, VxUniqueID in_nodeID, VxGameObjectID in_gameObj,
                                     VxPlayingID in_playingID) {
  switch (in_eKind) {
    case 0: ForMatching(in_nodeID, in_gameObj, in_playingID, [this](CVxMidiDeviceCtx* p) { RemoveCtx(p); }); break;
    case 1: ForMatching(in_nodeID, in_gameObj, in_playingID, [](CVxMidiDeviceCtx* p) { p->Pause(); }); break;
    case 2: ForMatching(in_nodeID, in_gameObj, in_playingID, [](CVxMidiDeviceCtx* p) { p->Resume(); }); break;
    default: break;
  }
}

// Does nothing when the object already has a context for this target, whatever its playing ID.
// Otherwise the new context gets a playing ID of its own.
void CVxMidiDeviceMgr::AddTarget(VxUniqueID in_targetID, VxGameObjectID in_gameObj) {
  if (in_targetID == 0 || in_gameObj == VX_INVALID_GAME_OBJECT || !g_pRegistryMgr) return;
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(in_gameObj);
  if (!pObj || GetCtx(in_targetID, 0, pObj)) return;
  AddCtx(in_targetID, VX::SoundEngine::GetNewPlayingID(), pObj, true);
}

// Wildcards are refused here, so a missing ID cannot remove unrelated contexts. Matching ones go
// whatever their playing ID, including those PostEvents created.
void CVxMidiDeviceMgr::RemoveTarget(VxUniqueID in_targetID, VxGameObjectID in_gameObj) {
  if (in_gameObj == VX_INVALID_GAME_OBJECT || in_targetID == 0) return;
  ForMatching(in_targetID, in_gameObj, 0, [this](CVxMidiDeviceCtx* p) { RemoveCtx(p); });
}

void CVxMidiDeviceMgr::VexloEvent(VxUniqueID in_targetID, VxGameObjectID in_gameObj, const VxMidiEventEx& in_event,
                                  VxUInt32 in_u) {
  if (!g_pRegistryMgr || in_gameObj == VX_INVALID_GAME_OBJECT) return;
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(in_gameObj);
  if (!pObj) return;
  // Reaches only the first context of the target and object; none is created when there is none.
  if (CVxMidiDeviceCtx* p = GetCtx(in_targetID, 0, pObj)) p->VexloEvent(in_event, in_u);
}

VxUInt32 CVxMidiDeviceMgr::NumContexts() const {
  VxUInt32 n = 0;
  for (CVxMidiDeviceCtx* p = FirstCtx(); p; p = NextCtx(p)) ++n;
  return n;
}

VxUInt32 CVxMidiDeviceMgr::NumQueuedEvents(VxUniqueID in_targetID) const {
  VxUInt32 n = 0;
  for (CVxMidiDeviceCtx* p = FirstCtx(); p; p = NextCtx(p))
    if (p->MidiTargetId() == in_targetID) n += p->NumQueued();
  return n;
}

// The first matching context answers for all; without a match the result is false.
bool CVxMidiDeviceMgr::IsPaused(VxUniqueID in_targetID, VxPlayingID in_playingID) const {
  for (CVxMidiDeviceCtx* p = FirstCtx(); p; p = NextCtx(p))
    if (p->MidiTargetId() == in_targetID && (!in_playingID || p->GetPlayingID() == in_playingID)) return p->IsPaused();
  return false;
}
