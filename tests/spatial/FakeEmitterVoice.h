// A voice that stands in for a playing sound on a spatial-audio component: it answers the
// reflections, diffraction and transmission questions as the test sets them, is tracked on the
// component for its lifetime and reports no attenuation (so the object is heard from any
// distance). Declare it after whatever owns the component, so it is untracked first.
#pragma once

#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioVoice.h"

namespace vxtest {

class FakeEmitterVoice : public CVxSpatialAudioEmitterVoiceCtx {
 public:
  FakeEmitterVoice() = default;
  ~FakeEmitterVoice() override { Untrack(); }
  // Tracked on the component with these answers (answers changed when tracked already).
  void Track(CVxSpatialAudioComponent* in_pCmpt, bool in_bReflections, bool in_bDiffraction, bool in_bTransmission = false) {
    m_bReflections = in_bReflections;
    m_bDiffraction = in_bDiffraction;
    m_bTransmission = in_bTransmission;
    if (m_pCmpt == in_pCmpt) {
      if (m_pCmpt) m_pCmpt->UpdateTracking(this);
      return;
    }
    Untrack();
    m_pCmpt = in_pCmpt;
    if (m_pCmpt) m_pCmpt->TrackVoice(this);
  }
  void Untrack() {
    if (m_pCmpt) m_pCmpt->UntrackVoice(this);
    m_pCmpt = nullptr;
  }
  bool HasReflections() const override { return m_bReflections; }
  bool HasDiffraction() const override { return m_bDiffraction; }
  bool HasTransmission() const override { return m_bTransmission; }

 private:
  CVxSpatialAudioComponent* m_pCmpt = nullptr;  // borrowed
  bool m_bReflections = false;
  bool m_bDiffraction = false;
  bool m_bTransmission = false;
};

}  // namespace vxtest
