// CVxMusicPBI: the playback instance of one audio clip of a music track. The lower engine plays
// it as any voice; on top it carries the clip's automation (volume, filters, fades), turns the
// music's playback speed into pitch, stops at offsets given in music time, aligns fade-ins to
// audio frames and keeps the clip it plays. Created by CVxMusicRenderer::Play (category 0) on
// the audio thread under the global lock; no lock of its own.
#pragma once

#include "music/VxMusicCtx.h"
#include "music/VxMusicTrack.h"
#include "playback/VxPBI.h"


class CVxMusicPBI : public CVxPBI, public CVxChildCtx {
 public:
  // The instance of in_clip from in_pSource, its source seeking to in_uSourceOffset (samples)
  // when not 0, at the music playback speed in_fSpeed. With a parent context (the sub-track
  // context that drives the clip) it joins the parent's children, holding one reference on it
  // until it goes; without one it plays alone. No allocation.
  CVxMusicPBI(VxPBIParams& in_params, CVxMusicCtx* in_pParent, CVxSoundBase* in_pSound, CVxSource* in_pSource,
              const VxTrackSrc& in_clip, const PriorityInfoCurrent& in_priority, VxUInt32 in_uSourceOffset,
              VxReal32 in_fSpeed);
  // The virtual references must be given back first (asserted). The parent forgets the
  // instance before it leaves the parent's children.
  ~CVxMusicPBI() override;
  // The parent forgets the instance (its stop command and automations go), then the voice's
  // own termination.
  void Term(bool in_bNotStarted) override;

  CVxMusicCtx* SubTrackCtx() const { return m_pParentCtx; }
  const VxTrackSrc& GetSrcInfo() const { return m_clip; }

  // One automation curve's current value: a volume value v gives the factor 1 + v (0 removes
  // the entry, -1 silences); the filters keep only the latest value on properties 2 and 3; a
  // fade gives its value as the factor. The muted volume is recomputed. May allocate a mute-map
  // entry (category Object).
  void SetAutomationValue(VxClipAutomationType in_eType, VxReal32 in_fValue);
  // Moves a fade-in's start onto the audio frame grid (frame size scaled by the speed): the
  // frame offset and the seek position move together, later when the sub-frame part is past
  // half a frame or past the seek position, else earlier. A prefetched instance that seeks
  // nothing stays. No allocation.
  void FixStartTimeForFadeIn();
  bool IsStartTimeFixed() const { return m_bStartTimeFixed; }
  void SetFadeOut() { m_bFadeOut = true; }

  // The context's stop at a music-time offset (VX_NO_IN_BUFFER_STOP_REQUESTED: none): the
  // offset divided by the speed, rounded, becomes the stop offset when earlier than the one
  // set; then a stop without fade (the minimum fade when no offset is set or a fade-out runs).
  void OnLastFrame(VxUInt32 in_uMusicOffset) override;
  void _Stop(VxUInt32 in_uMusicOffset) override { OnLastFrame(in_uMusicOffset); }
  // A stop that may defer to an offset already set (in_bIgnoreIfOffsetSet).
  void _Stop(VxPBIStopMode in_eMode, bool in_bIgnoreIfOffsetSet) override;
  using CVxPBI::_Stop;
  // None while a fade-out automation runs (the fade ends the clip).
  VxUInt32 GetAndClearStopOffset() override;

  // The context's pause and resume; a resume restores the pause fade at once.
  void OnPaused() override;
  void OnResumed() override;
  // A context fade under the context's key (persistent, reason 29). May allocate.
  void SetPBIFade(const void* in_pKey, VxReal32 in_fValue);
  void SetPBIFade(void* in_pKey, VxReal32 in_fValue) override { SetPBIFade(static_cast<const void*>(in_pKey), in_fValue); }
  // Property 33 (the playback speed) from the context: parameters are computed again.
  void OnPropertyChange(VxUInt32 in_propID, VxReal32 in_fValue);
  void OnPropertyChange(VxPropID in_eProp, VxReal32 in_fValue) override {
    OnPropertyChange(static_cast<VxUInt32>(in_eProp), in_fValue);
  }
  // A clip has no children and its own voice does its frame; the context's modulators and live
  // edits do not reach it.
  void OnFrameEnd() override {}
  void OnTriggerModulators() override {}
  void OnEditDirty() override {}
  // Property 33 from a parameter target only tells the renderer; others as any voice.
  void UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_targetProp, VxUInt32 in_originalProp,
                         VxReal32 in_fValue, VxReal32 in_fDelta) override;
  // Back from virtual playing (from the elapsed time): its sub-track context says where it
  // resumes; 1 (restart at the frame offset and seek position set here), or 2 (stop) when the
  // clip will have ended by then.
  VxUInt32 NotifyVirtualOff(VxUInt32 in_eVirtualQueue) override;
  // Music seeks at the context level: the instance's own seeks do nothing.
  VXRESULT SeekTimeAbsolute(VxInt32, bool) override { return VX_Success; }
  VXRESULT SeekPercent(VxReal32, bool) override { return VX_Success; }

  void VirtualAddRef() override { ++m_uVirtualRefs; }
  void VirtualRelease() override;
  VxUInt32 VirtualRefs() const { return m_uVirtualRefs; }

  // The pitch in cents the speed gives: 1200 log2(speed).
  static VxReal32 PitchOfSpeed(VxReal32 in_fSpeed);
  // The persistent mute-map key of one automation type of this instance.
  VxMutedMapItem AutomationKey(VxClipAutomationType in_eType) const;

 protected:
  // The voice's parameters, then the pitch replaced by the speed's and the filter automation
  // added again.
  void RefreshParameters(VxInitialSoundParams* in_pInitialParams) override;

 private:
  VxTrackSrc m_clip;
  VxReal32 m_fLastLPF = 0.0f;
  VxReal32 m_fLastHPF = 0.0f;
  VxUInt32 m_uVirtualRefs = 0;
  bool m_bFadeOut = false;
  bool m_bStartTimeFixed = false;
};
