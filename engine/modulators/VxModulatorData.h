// CVxModulatorData: the modulators that drive the properties of one playback or bus context, as
// seen by the voice's volume automation. A context without modulators holds empty data (the
// default). The modulator engine fills a derived record per context; until it exists every
// context's data is empty. Reading it never allocates, blocks or locks.
#pragma once

#include "base/VxBitArray.h"
#include "base/VxTypes.h"

// A modulator's output for one property, transformed: offset + scale × value.
struct VxModulatorXfrm {
  VxReal32 m_fOffset = 0.0f;
  VxReal32 m_fScale = 1.0f;

  VxModulatorXfrm() = default;
  VxModulatorXfrm(VxReal32 in_fOffset, VxReal32 in_fScale) : m_fOffset(in_fOffset), m_fScale(in_fScale) {}
  VxReal32 Apply(VxReal32 in_fValue) const { return m_fOffset + m_fScale * in_fValue; }
};

// A gain over one buffer: the value at its start (previous) and at its end (current).
struct VxModulatorGain {
  VxReal32 m_fPrev = 1.0f;
  VxReal32 m_fCur = 1.0f;

  VxModulatorGain() = default;
  explicit VxModulatorGain(VxReal32 in_fGain) : m_fPrev(in_fGain), m_fCur(in_fGain) {}
  VxModulatorGain(VxReal32 in_fPrev, VxReal32 in_fCur) : m_fPrev(in_fPrev), m_fCur(in_fCur) {}
};

// Properties of the sound that modulators may drive (bit = property ID).
typedef CVxBitArray<unsigned long long, 0> VxModulatorPropertyMask;

class CVxModulatorData {
 public:
  CVxModulatorData() {}
  virtual ~CVxModulatorData() {}

  // No modulator at all.
  virtual bool IsEmpty() const { return true; }
  // Modulators driving a property of the mask: those with an output buffer per frame
  // (audio-rate) and those with one value per frame (control-rate). Both 0 without data.
  virtual void GetNumAutomatedModulators(const VxModulatorPropertyMask& /*in_mask*/, VxUInt32& out_uNumAudioRate,
                                         VxUInt32& out_uNumCtrlRate) const {
    out_uNumAudioRate = 0;
    out_uNumCtrlRate = 0;
  }
  // Fills at most io_uNumAudioRate audio-rate entries (transform and one value per frame of
  // the buffer) and io_uNumCtrlRate control-rate gains (previous and current value, each
  // through its transform); both counts come back as the entries written.
  virtual void GetBufferList(const VxModulatorPropertyMask& /*in_mask*/, VxModulatorXfrm* /*out_pXfrms*/,
                             VxModulatorGain* /*out_pGains*/, const VxReal32** /*out_ppBuffers*/,
                             VxUInt32& io_uNumAudioRate, VxUInt32& io_uNumCtrlRate) const {
    io_uNumAudioRate = 0;
    io_uNumCtrlRate = 0;
  }
  // The control-rate modulators of the mask combined into one gain; 1.0 without data.
  virtual VxReal32 GetCtrlRateOutput(const VxModulatorPropertyMask& /*in_mask*/) const { return 1.0f; }

  // Releases the envelopes of the context's per-voice data; without such data (always, until
  // the modulator engine makes it) the offset is kept for the data made later.
  virtual void TriggerRelease(VxUInt32 in_uOffset) {
    m_uReleaseOffset = in_uOffset;
    m_bReleasePending = true;
  }
  bool IsReleasePending() const { return m_bReleasePending; }
  VxUInt32 GetReleaseOffset() const { return m_uReleaseOffset; }
  // Act on the per-voice data when it exists; nothing without it.
  virtual void Pause() {}
  virtual void Resume() {}
  virtual void ClearModulationSources() {}

 private:
  VxUInt32 m_uReleaseOffset = 0;
  bool m_bReleasePending = false;
};
