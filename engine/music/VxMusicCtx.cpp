/*
 * Runs the life of a music context: its links and references, its fades, and the stop that ends
 * it. _Play, _Stop, _Pause and _Resume start or redirect a transition, whose values come back
 * through TransUpdateValue and go down the tree with SetPBIFade. When a fade to stop or to pause
 * ends, the same function calls OnLastFrame or OnPaused, so state changes follow the fade.
 * OnLastFrame marks the context, and _EndFrame stops it once its children have had their frame
 * end. Calls to children can drop the last reference, so those two functions hold one on the
 * context itself while they run.
 */
#include "music/VxMusicCtx.h"

#include "base/VxAssert.h"
#include "gamesync/VxTransitionManager.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// Read by Release when a context has no parent; while this is null, such a context is deleted
// without telling anyone.
IVxMusicCtxOwner* s_pOwner = nullptr;

// Music context fades log under the play/stop reason, whichever fade it is.
constexpr VxUInt32 kMusicFadeDelta = VxDeltaType_PlayStop;
}  // namespace

void VxMusicCtxOwner::Set(IVxMusicCtxOwner* in_pOwner) { s_pOwner = in_pOwner; }
IVxMusicCtxOwner* VxMusicCtxOwner::Get() { return s_pOwner; }

// ---- CVxChildCtx ------------------------------------------------------------------------------

void CVxChildCtx::Connect() {
  VX_ASSERT(m_pParentCtx);
  if (m_pParentCtx) m_pParentCtx->AddChild(this);
}

// Gives back the reference that Connect took, which may be the parent's last. m_pParentCtx is left
// set.
void CVxChildCtx::Disconnect() {
  VX_ASSERT(m_pParentCtx);
  if (m_pParentCtx) m_pParentCtx->RemoveChild(this);
}

// ---- CVxMusicCtx: tree and references --------------------------------------------------------

CVxMusicCtx::CVxMusicCtx(CVxMusicCtx* in_pParent) : CVxChildCtx(in_pParent) {
  VX_ASSERT(!in_pParent || !in_pParent->IsStopped());
}

CVxMusicCtx::~CVxMusicCtx() {
  VX_ASSERT(m_listChildren.IsEmpty());
  // The transition manager holds this context as the user of its running fades, so it is taken off
  // them before the memory goes; otherwise a later update would call a deleted object.
  if (g_pTransitionManager) {
    if (m_PBTrans.pvPSTrans) g_pTransitionManager->RemoveTransitionUser(m_PBTrans.pvPSTrans, this);
    if (m_PBTrans.pvPRTrans) g_pTransitionManager->RemoveTransitionUser(m_PBTrans.pvPRTrans, this);
  }
}

// The new context takes a reference on its parent but none on itself: its own count is still 0
// here, and a matched AddRef and Release would delete it.
VXRESULT CVxMusicCtx::Init(CVxRegisteredObj*, UserParams&, bool) {
  if (m_pParentCtx) Connect();
  return VX_Success;
}

void CVxMusicCtx::Release() {
  VX_ASSERT(m_uRefCount > 0);
  if (m_uRefCount == 0) return;
  if (--m_uRefCount > 0) return;
  if (m_pParentCtx) {
    CVxMusicCtx* pParent = m_pParentCtx;
    // The link is cleared before the call because the parent may be gone when it returns.
    m_pParentCtx = nullptr;
    pParent->RemoveChild(this);  // may delete the parent in turn
  } else if (s_pOwner) {
    s_pOwner->RemoveChild(this);
  }
  VxDelete(VxMemID_Object, this);
}

void CVxMusicCtx::AddChild(CVxChildCtx* in_pChild) {
  VX_ASSERT(m_listChildren.FindEx(in_pChild).pItem == nullptr);
  m_listChildren.AddFirst(in_pChild);
  AddRef();
}

void CVxMusicCtx::RemoveChild(CVxChildCtx* in_pChild) {
  // The reference is dropped only if the child was really in the list, so removing a child twice
  // does not release this context twice.
  if (m_listChildren.Remove(in_pChild) == VX_Success) Release();
}

VxUInt32 CVxMusicCtx::NumChildren() const {
  VxUInt32 n = 0;
  for (auto it = m_listChildren.Begin(); it != m_listChildren.End(); ++it) ++n;
  return n;
}

void CVxMusicCtx::ProcessPrologue(VxUInt32& io_uNumSamples) {
  // ProcessEpilogue gives this reference back, so the two calls must be paired.
  AddRef();
  VX_ASSERT(RequiresProcessing());
  // With a stop offset of 300 in a frame of 1024 samples, the last frame is processed as 300
  // samples. An offset of 0 is not expected here, since OnLastFrame stops the context at once for
  // it.
  if (IsLastFrame() && m_uStopOffset != VX_NO_IN_BUFFER_STOP_REQUESTED) io_uNumSamples = m_uStopOffset;
  VX_ASSERT(io_uNumSamples > 0);
}

// ---- Fades -----------------------------------------------------------------------------------

bool CVxMusicCtx::StartFade(CVxTransition*& io_pSlot, VxInt64 in_eTarget, VxReal32 in_fStart, VxReal32 in_fEnd,
                            const TransParams& in_rParams, bool in_bRedirectOnly) {
  // A running fade is turned toward the new target and in_fStart is ignored: no start value is
  // passed on, only the new end, time and curve.
  if (io_pSlot) {
    g_pTransitionManager->ChangeParameter(io_pSlot, in_eTarget, in_fEnd, in_rParams.TransitionTime,
                                          in_rParams.eFadeCurve, VxValueMeaning_Default);
    return true;
  }
  if (in_bRedirectOnly || !g_pTransitionManager) return false;
  const TransitionParameters tp(this, in_eTarget, in_fStart, in_fEnd, in_rParams.TransitionTime,
                                in_rParams.eFadeCurve, kMusicFadeDelta, false, true, false);
  io_pSlot = g_pTransitionManager->AddTransitionToList(tp, CVxTransitionManager::TransitionCategory_Fade);
  return io_pSlot != nullptr;
}

void CVxMusicCtx::ApplyFadeEnd(VxInt64 in_eTarget, VxReal32 in_fEnd) {
  VxDeltaMonitorUpdateBrace brace((VxDeltaType)kMusicFadeDelta, 0);
  // Passing true for termination gives the same effects as a fade that ran to its end: a stop
  // reaches OnLastFrame and a pause reaches OnPaused.
  TransUpdateValue(in_eTarget, in_fEnd, true);
}

void CVxMusicCtx::_Play(const TransParams& in_rParams) {
  _Play(VxMusicFade(in_rParams.TransitionTime, in_rParams.eFadeCurve, 0));
}

void CVxMusicCtx::_Play(const VxMusicFade& in_rFade) {
  // A context in its last frame or stopped cannot be played again. One that is still fading out is
  // in the playing state, so it passes and its fade is turned back up below.
  if (IsStopping()) return;
  const TransParams tp(in_rFade.transitionTime, in_rFade.eFadeCurve);
  if (m_PBTrans.pvPSTrans) {
    StartFade(m_PBTrans.pvPSTrans, VxTransTarget_Play, 0.0f, 1.0f, tp, true);
  } else if (in_rFade.transitionTime > 0) {
    if (StartFade(m_PBTrans.pvPSTrans, VxTransTarget_Play, 0.0f, 1.0f, tp, false)) {
      if (in_rFade.iFadeOffset != 0) {
        // The offset is given in samples and the transition is moved in whole frames, rounded
        // toward zero: with 1024 samples a frame, -2048 gives -2 and -1000 gives 0. The frame size
        // is made signed so that a negative offset divides correctly.
        const VxInt32 iFrame = (VxInt32)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
        if (iFrame != 0) m_PBTrans.pvPSTrans->Offset(in_rFade.iFadeOffset / iFrame);
      }
    } else {
      ApplyFadeEnd(VxTransTarget_Play, 1.0f);
    }
  }
  OnPlayed();
}

void CVxMusicCtx::_Stop(const TransParams& in_rParams, VxUInt32 in_uStopOffset) {
  // A paused context is not processed, so it ends at once instead of fading.
  if (m_bPaused) {
    OnLastFrame(in_uStopOffset);
    return;
  }
  if (m_PBTrans.pvPSTrans) {
    if (in_rParams.TransitionTime != 0) {
      StartFade(m_PBTrans.pvPSTrans, VxTransTarget_Stop, 1.0f, 0.0f, in_rParams, true);
    } else {
      // The slot is cleared before OnLastFrame, which may delete this context; the destructor
      // would otherwise remove the same user again.
      g_pTransitionManager->RemoveTransitionUser(m_PBTrans.pvPSTrans, this);
      m_PBTrans.pvPSTrans = nullptr;
      OnLastFrame(in_uStopOffset);
    }
    return;
  }
  // in_uStopOffset matters only for the immediate stops. A stop that fades ends with a frame,
  // through TransUpdateValue, and the offset is dropped.
  if (in_rParams.TransitionTime <= 0 || !RequiresProcessing()) {
    OnLastFrame(in_uStopOffset);
    return;
  }
  if (!StartFade(m_PBTrans.pvPSTrans, VxTransTarget_Stop, 1.0f, 0.0f, in_rParams, false))
    ApplyFadeEnd(VxTransTarget_Stop, 0.0f);
}

void CVxMusicCtx::_Pause(const TransParams& in_rParams) {
  // Pauses nest: the first one fades and later ones only raise the count. If a resume fade is
  // still running, StartFade redirects it downward.
  if (m_uPauseCount++ > 0) return;
  if (!StartFade(m_PBTrans.pvPRTrans, VxTransTarget_Pause, 1.0f, 0.0f, in_rParams, false))
    ApplyFadeEnd(VxTransTarget_Pause, 0.0f);
}

void CVxMusicCtx::_Resume(const TransParams& in_rParams, bool in_bIsMasterResume) {
  // Three pauses need three resumes: the count goes 3, 2, 1, and the third call falls through to
  // resume. A master resume clears the whole count at once.
  if (!in_bIsMasterResume && m_uPauseCount >= 2) {
    --m_uPauseCount;
    return;
  }
  m_uPauseCount = 0;
  if (m_PBTrans.pvPRTrans) {
    StartFade(m_PBTrans.pvPRTrans, VxTransTarget_Resume, 0.0f, 1.0f, in_rParams, true);
  } else if (in_rParams.TransitionTime <= 0) {
    m_fPauseResumeFadeRatio = 1.0f;
    VxDeltaMonitorUpdateBrace brace((VxDeltaType)kMusicFadeDelta, 0);
    // The address of the ratio serves as the key, so the pause factor and the play/stop factor of
    // each context stay apart on the playback instances below.
    SetPBIFade(&m_fPauseResumeFadeRatio, 1.0f);
  } else if (!StartFade(m_PBTrans.pvPRTrans, VxTransTarget_Resume, m_fPauseResumeFadeRatio, 1.0f, in_rParams,
                        false)) {
    ApplyFadeEnd(VxTransTarget_Resume, 1.0f);
  }
  // Called as the fade in begins, so that processing runs during it; OnPaused, by contrast, waits
  // for the end of the fade out.
  OnResumed();
}

void CVxMusicCtx::TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) {
  if (in_eTarget == VxTransTarget_Play || in_eTarget == VxTransTarget_Stop) {
    m_fPlayStopFadeRatio = in_fValue;
    SetPBIFade(&m_fPlayStopFadeRatio, in_fValue);
    if (in_bIsTerminated) {
      // Cleared before OnLastFrame, which may delete this context; nothing touches a member after
      // that call.
      m_PBTrans.pvPSTrans = nullptr;
      if (in_eTarget == VxTransTarget_Stop) OnLastFrame(VX_NO_IN_BUFFER_STOP_REQUESTED);
    }
  } else if (in_eTarget == VxTransTarget_Pause || in_eTarget == VxTransTarget_Resume) {
    m_fPauseResumeFadeRatio = in_fValue;
    SetPBIFade(&m_fPauseResumeFadeRatio, in_fValue);
    if (in_bIsTerminated) {
      m_PBTrans.pvPRTrans = nullptr;
      if (in_eTarget == VxTransTarget_Pause) OnPaused();
    }
  }
}

// ---- Life cycle --------------------------------------------------------------------------------

void CVxMusicCtx::OnPlayed() { m_eCtxState = CtxStatePlaying; }
void CVxMusicCtx::OnStopped() { m_eCtxState = CtxStateStopped; }

void CVxMusicCtx::OnLastFrame(VxUInt32 in_uFrameOffset) {
  // Children that leave release this context, so it holds itself until the state is settled. The
  // Release at the end may delete it.
  AddRef();
  // Every child is kept alive across the first pass; the second pass lets them go, advancing
  // before each call since a child may leave the list.
  for (auto it = m_listChildren.Begin(); it != m_listChildren.End(); ++it) {
    (*it)->VirtualAddRef();
    (*it)->OnLastFrame(in_uFrameOffset);
  }
  ForEachChildMayLeave([](CVxChildCtx* in_pChild) { in_pChild->VirtualRelease(); });
  // The earliest stop wins: after a request at 700, one at 300 lowers the offset to 300, and a
  // later one at 500 changes nothing.
  if (in_uFrameOffset < m_uStopOffset && in_uFrameOffset != VX_NO_IN_BUFFER_STOP_REQUESTED)
    m_uStopOffset = in_uFrameOffset;
  // With offset 0, or in an idle or paused context, there is nothing left to process and the stop
  // is immediate. Otherwise the context stays in its last frame until _EndFrame. The test below 3
  // keeps a stopped context (4) from going back to that state.
  if (m_uStopOffset == 0 || IsIdle() || m_bPaused)
    OnStopped();
  else if (m_eCtxState < 3)
    m_eCtxState = CtxStateLastFrame;
  Release();
}

void CVxMusicCtx::_EndFrame() {
  AddRef();
  ForEachChildMayLeave([](CVxChildCtx* in_pChild) { in_pChild->OnFrameEnd(); });
  if (m_eCtxState == CtxStateLastFrame) OnStopped();
  Release();
}

void CVxMusicCtx::OnPaused() {
  for (auto it = m_listChildren.Begin(); it != m_listChildren.End(); ++it) (*it)->OnPaused();
  m_bPaused = true;
  // The play/stop fade is held too, so it does not run on while the context is paused; OnResumed
  // lets it continue from there.
  if (m_PBTrans.pvPSTrans && g_pTransitionManager) g_pTransitionManager->Pause(m_PBTrans.pvPSTrans);
}

void CVxMusicCtx::OnResumed() {
  for (auto it = m_listChildren.Begin(); it != m_listChildren.End(); ++it) (*it)->OnResumed();
  m_bPaused = false;
  if (m_PBTrans.pvPSTrans && g_pTransitionManager) g_pTransitionManager->Resume(m_PBTrans.pvPSTrans);
}

void CVxMusicCtx::SetPBIFade(void* in_pKey, VxReal32 in_fValue) {
  // This walk steps on from the child after the call, so a child must not leave the list while its
  // fade is set.
  for (auto it = m_listChildren.Begin(); it != m_listChildren.End(); ++it) (*it)->SetPBIFade(in_pKey, in_fValue);
}

void CVxMusicCtx::OnPropertyChange(VxPropID in_eProp, VxReal32 in_fValue) {
  // Unlike the walk in SetPBIFade, this one and the two below allow a child to leave during its
  // call.
  ForEachChildMayLeave([&](CVxChildCtx* in_pChild) { in_pChild->OnPropertyChange(in_eProp, in_fValue); });
}

void CVxMusicCtx::OnTriggerModulators() {
  ForEachChildMayLeave([&](CVxChildCtx* in_pChild) { in_pChild->OnTriggerModulators(); });
}

void CVxMusicCtx::OnEditDirty() {
  ForEachChildMayLeave([&](CVxChildCtx* in_pChild) { in_pChild->OnEditDirty(); });
}

void CVxMusicCtx::_Stop(VxPBIStopMode, bool) { VX_ASSERT_MSG("Not implemented"); }
void CVxMusicCtx::_StopAndContinue(VxUniqueID, VxUInt16, CVxContinueListItem*) { VX_ASSERT_MSG("Not implemented"); }
