// VxHdrBus: the graph entry of a high-dynamic-range bus instance. Every frame it places a window
// over the levels its voices report: the window's top follows the loudest voice through a
// threshold-and-ratio curve and falls back with a release time, and every voice connection into
// the bus is attenuated by the distance between that top and the bus's downstream gain, so that
// loud sounds duck quieter ones without any of them clipping. The top can be published to a game
// parameter, per game object and globally, once per frame. Audio thread, in the graph analysis
// (outside the voice and bus jobs); the shared window-top array needs no lock.
#pragma once

#include "lower/VxVPL.h"

class CVxBus;

class VxHdrBus : public VxVPL {
 public:
  explicit VxHdrBus(CVxBus* in_pBus);

  // A voice's connection into this bus reports its level; the bus keeps the largest.
  void PushEffectiveVoiceVolume(VxReal32 in_fDB) {
    if (in_fDB > m_fMaxEffectiveVoiceVolume) m_fMaxEffectiveVoiceVolume = in_fDB;
  }
  // The window top a voice of that level would produce on its own (dB, absolute).
  VxReal32 GetMaxVoiceWindowTop(VxReal32 in_fVoiceDB) const;
  // The frame's computation: the target from the loudest voice, the release, the keep-alive flag,
  // the window top, and its save for publication. The voices' levels start again from silence.
  void ComputeHdrAttenuation();
  // The window top of the last computation, absolute (the bus's downstream gain included).
  VxReal32 GetHdrWindowTop() const { return m_fHdrWindowTop; }
  // The peak of the release (dB in dB release mode, else a linear amplitude); for tests.
  VxReal32 GetPeak() const { return m_fPeak; }

  // Raises the saved top of (the bus's game parameter, game object) for this frame, clamped to the
  // bus's published range; nothing when the bus names no game parameter. Dropped for the frame
  // when the array cannot grow.
  static void SaveMaxHdrWindowTop(VxReal32 in_fRelativeTop, CVxBus* in_pBus, VxGameObjectID in_gameObj);
  // Once per frame after every HDR bus: each game parameter receives, per game object, that
  // object's largest top and, globally, the largest over all its objects; then the array empties
  // (storage kept).
  static void SendMaxHdrWindowTop();
  // Sets the game parameter for the object (the global key when the object is the invalid one or
  // no longer registered), at once and absolute.
  static void NotifyHdrWindowTop(VxReal32 in_fValue, VxUInt32 in_gameParamID, VxGameObjectID in_gameObj);
  // Frees the array (the lower engine's termination).
  static void TermHdrWinTopMap();
  // Entries saved and not yet sent; for tests.
  static VxUInt32 NumSavedWindowTops();

 private:
  // The ratio factor of the static curve: 1 - 1/R. A ratio that is not a positive finite number
  // compresses nothing (factor 0) instead of giving an infinite or undefined window.
  static VxReal32 RatioFactor(VxReal32 in_fRatio);
  // exp(-N / (fs r)) per frame for a positive release time, else 0 (the peak follows at once).
  static VxReal32 ReleaseCoefficient(VxReal32 in_fReleaseTime);
  CVxBus* m_pBus;  // borrowed: the bus context holds it
  VxReal32 m_fMaxEffectiveVoiceVolume = -4096.0f;
  VxReal32 m_fPeak = -4096.0f;
  VxReal32 m_fHdrWindowTop = -4096.0f;
  VxReal32 m_fReleaseCoef = 0.0f;
  VxReal32 m_fThreshold = 0.0f;
  VxReal32 m_fRatioFactor = 0.0f;
};
