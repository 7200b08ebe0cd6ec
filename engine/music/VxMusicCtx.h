// The music context tree's bases. Music plays as a tree of contexts: a top-level context (owned
// by the music renderer and its sequencer), chain and segment contexts under it, playback
// instances at the leaves. CVxChildCtx is anything under a context that takes its frame, stop,
// pause and fade calls; CVxMusicCtx is a context with children: reference counting, the parent
// link, the life-cycle states, and play, stop, pause and resume with fades.
//
// Audio thread only, under the global lock; nothing here locks. Contexts are reference-counted:
// every child holds one reference on its parent, and whoever processes or schedules a context
// holds another; the last Release unlinks the context and deletes it (memory category Object).
#pragma once

#include "base/VxListBareLight.h"
#include "base/VxTypes.h"
#include "gamesync/VxRTPCKey.h"
#include "gamesync/VxTransition.h"
#include "hierarchy/VxPropBundle.h"
#include "playback/VxPBI.h"
#include "playback/VxTransportAware.h"

class CVxMusicCtx;
class CVxMatrixAwareCtx;
class CVxRegisteredObj;
class UserParams;
struct VxTrackSrc;

// The offset OnLastFrame takes when the sound ends with the frame rather than inside it.
constexpr VxUInt32 VX_NO_IN_BUFFER_STOP_REQUESTED = 0xFFFFFFFFu;

// A music play request's fade: its time, curve, and how far into it (samples) playback starts;
// a negative offset starts the fade in the past, partly done.
struct VxMusicFade {
  VxMusicFade() = default;
  VxMusicFade(VxTimeMs in_time, VxCurveInterpolation in_curve, VxInt32 in_iOffset)
      : transitionTime(in_time), eFadeCurve(in_curve), iFadeOffset(in_iOffset) {}
  VxTimeMs transitionTime = 0;
  VxCurveInterpolation eFadeCurve = VxCurveInterpolation_Linear;
  VxInt32 iFadeOffset = 0;
};

// What owns the top-level contexts: the music renderer. A top-level context registers with it
// in its Init (the owner then makes the tree's sequencer and gives it to the context) and leaves
// it when its last reference goes.
class IVxMusicCtxOwner {
 public:
  virtual VXRESULT AddChild(CVxMatrixAwareCtx* in_pCtx, UserParams& in_rUserParams, CVxRegisteredObj* in_pGameObj,
                            bool in_bPlayDirectly) = 0;
  virtual void RemoveChild(CVxMusicCtx* in_pCtx) = 0;
  // A delayed state change reached its sync point (or its segment stopped first): apply it.
  virtual void PerformDelayedStateChange(void* in_pPendingChange) = 0;
  // A transition cancelled the segment a delayed state change waited in: find its place again.
  virtual void RescheduleDelayedStateChange(void* in_pPendingChange) = 0;

 protected:
  ~IVxMusicCtxOwner() {}
};

namespace VxMusicCtxOwner {
// The renderer installs itself when it starts and clears it when it ends (null: no renderer, a
// top-level context cannot register). Borrowed.
void Set(IVxMusicCtxOwner* in_pOwner);
IVxMusicCtxOwner* Get();
}  // namespace VxMusicCtxOwner

// Anything that lives under a music context.
class CVxChildCtx {
 public:
  explicit CVxChildCtx(CVxMusicCtx* in_pParent) : m_pParentCtx(in_pParent) {}
  virtual ~CVxChildCtx() {}

  // Stops within the current frame at the sample offset.
  virtual void _Stop(VxUInt32 in_uStopOffset) = 0;
  virtual void OnFrameEnd() = 0;
  // This frame is the last; the offset is where sound ends, or VX_NO_IN_BUFFER_STOP_REQUESTED.
  virtual void OnLastFrame(VxUInt32 in_uFrameOffset) = 0;
  virtual void OnPaused() = 0;
  virtual void OnResumed() = 0;
  // Sets the fade factor identified by the key on every playback instance below.
  virtual void SetPBIFade(void* in_pKey, VxReal32 in_fValue) = 0;
  virtual void OnPropertyChange(VxPropID in_eProp, VxReal32 in_fValue) = 0;
  virtual void OnTriggerModulators() = 0;
  virtual void VirtualAddRef() = 0;
  virtual void VirtualRelease() = 0;
  virtual void OnEditDirty() = 0;

  // Links this child into its parent's list (which takes a reference on the parent) and unlinks
  // it. Both need a parent.
  void Connect();
  void Disconnect();
  CVxMusicCtx* Parent() const { return m_pParentCtx; }

  CVxChildCtx* pNextLightItem = nullptr;  // the parent's child list

 protected:
  CVxMusicCtx* m_pParentCtx;  // back-pointer; null for a top-level context
};

typedef VxListBareLight<CVxChildCtx> VxChildCtxList;

// A context with children. Reference-counted (see the file comment); created with VxNew in
// memory category Object and deleted by its last Release.
class CVxMusicCtx : public CVxChildCtx, public CVxTransportAware, public ITransitionable {
 public:
  // The life-cycle states (bit 0 playing, bit 1 last frame).
  enum CtxState : VxUInt8 { CtxStateIdle = 0, CtxStatePlaying = 1, CtxStateLastFrame = 2, CtxStateStopped = 4 };

  // Under a parent that is not stopped (or none). No allocation.
  explicit CVxMusicCtx(CVxMusicCtx* in_pParent);
  // Connects to the parent when there is one.
  VXRESULT Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly);

  void AddRef() { ++m_uRefCount; }
  // At 0: unlinks from the parent (or leaves the renderer) and deletes the context.
  void Release();
  VxUInt32 GetRefCount() const { return m_uRefCount; }
  void VirtualAddRef() override { AddRef(); }
  void VirtualRelease() override { Release(); }

  // A child holds a reference on its parent from AddChild to RemoveChild.
  void AddChild(CVxChildCtx* in_pChild);
  void RemoveChild(CVxChildCtx* in_pChild);
  // A child is about to go: whatever the context still keeps aimed at it (queued commands) is
  // dropped. Nothing here.
  virtual void ForgetChild(CVxChildCtx*) {}
  // Where a clip voice below that comes back from virtual playing resumes (its look-ahead in
  // samples and its source offset); false (the voice stops) for contexts that play no clips.
  virtual bool GetSourceInfoForPlaybackRestart(const VxTrackSrc&, VxInt32&, VxInt32&) { return false; }
  VxUInt32 NumChildren() const;
  const VxChildCtxList& Children() const { return m_listChildren; }

  // Play, stop, cancel, pause and resume with fades (driven by the transition manager; a fade
  // that cannot be made applies its end at once). Allocate only through the transition manager.
  void _Play(const TransParams& in_rParams);
  void _Play(const VxMusicFade& in_rFade);
  void _Stop(const TransParams& in_rParams, VxUInt32 in_uStopOffset);
  void _Cancel() { OnLastFrame(0); }
  void _Pause(const TransParams& in_rParams);
  void _Resume(const TransParams& in_rParams, bool in_bIsMasterResume);

  // The brace around this context's processing of one frame: a reference for the frame, and in
  // the last frame the frame shortened to where the sound ends.
  void ProcessPrologue(VxUInt32& io_uNumSamples);
  void ProcessEpilogue() { Release(); }

  bool IsIdle() const { return m_eCtxState == CtxStateIdle; }
  bool IsPlaying() const { return (m_eCtxState & 1) != 0; }
  bool IsLastFrame() const { return (m_eCtxState & 2) != 0; }
  bool IsStopping() const { return m_eCtxState > CtxStatePlaying; }
  bool IsStopped() const { return m_eCtxState == CtxStateStopped; }
  bool IsPaused() const { return m_bPaused; }
  bool RequiresProcessing() const { return (m_eCtxState & 3) != 0 && !m_bPaused; }
  // A play/stop fade runs and it fades out.
  bool HasStopTrans() const { return m_PBTrans.pvPSTrans && m_PBTrans.pvPSTrans->IsFadingOut(); }
  VxUInt16 PauseCount() const { return m_uPauseCount; }
  // The sample offset where the last frame ends (VX_NO_IN_BUFFER_STOP_REQUESTED: the whole frame).
  VxUInt32 StopOffset() const { return m_uStopOffset; }
  VxReal32 PlayStopFadeRatio() const { return m_fPlayStopFadeRatio; }
  VxReal32 PauseResumeFadeRatio() const { return m_fPauseResumeFadeRatio; }

  void _NotifyPropertyChange(VxPropID in_eProp, VxReal32 in_fValue) { OnPropertyChange(in_eProp, in_fValue); }
  void _TriggerModulators() { OnTriggerModulators(); }

  // ---- Child-context calls: forwarded to every child ---------------------------------------
  void _Stop(VxUInt32) override {}
  void OnFrameEnd() override { _EndFrame(); }
  void OnLastFrame(VxUInt32 in_uFrameOffset) override;
  void OnPaused() override;
  void OnResumed() override;
  void SetPBIFade(void* in_pKey, VxReal32 in_fValue) override;
  void OnPropertyChange(VxPropID in_eProp, VxReal32 in_fValue) override;
  void OnTriggerModulators() override;
  void OnEditDirty() override;

  // The end of a frame: children first, then the stop of a last frame.
  void _EndFrame();

  // ---- Music-context calls ---------------------------------------------------------------------
  void TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) override;
  // The ID of the node the context plays.
  virtual VxUniqueID GetPlayTargetID(VxUniqueID in_id) const = 0;
  virtual void OnPlayed();
  virtual void OnStopped();
  // Stopping through the playing manager is not how music contexts stop (assertion).
  void _Stop(VxPBIStopMode, bool) override;
  void _StopAndContinue(VxUniqueID, VxUInt16, CVxContinueListItem*) override;

  // Called by the last Release only (through VxDelete); the child list must be empty by then.
  ~CVxMusicCtx() override;

 private:
  // Calls the function on every child, stepping past each before the call (it may leave).
  template <class F>
  void ForEachChildMayLeave(F in_fn) {
    for (auto it = m_listChildren.Begin(); it != m_listChildren.End();) {
      CVxChildCtx* pChild = *it;
      ++it;
      in_fn(pChild);
    }
  }
  // Makes (or redirects) the fade of the slot toward the target; true when one runs.
  bool StartFade(CVxTransition*& io_pSlot, VxInt64 in_eTarget, VxReal32 in_fStart, VxReal32 in_fEnd,
                 const TransParams& in_rParams, bool in_bRedirectOnly);
  // Applies a fade's end at once (no fade could be made), inside a delta brace.
  void ApplyFadeEnd(VxInt64 in_eTarget, VxReal32 in_fEnd);

  VxChildCtxList m_listChildren;  // each child holds a reference on this context
  PlaybackTransition m_PBTrans;   // borrowed from the transition manager
  VxUInt32 m_uRefCount = 0;
  VxReal32 m_fPlayStopFadeRatio = 0.0f;
  VxReal32 m_fPauseResumeFadeRatio = 1.0f;
  VxUInt32 m_uStopOffset = VX_NO_IN_BUFFER_STOP_REQUESTED;
  VxUInt16 m_uPauseCount = 0;
  VxUInt8 m_eCtxState = CtxStateIdle;
  bool m_bPaused = false;
};
