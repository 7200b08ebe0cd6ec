// The positioning a behavioural context keeps for its instance: the 2D panning and routing
// (BaseGenParams, a current and a previous copy), and the node's 3D settings with the attenuation
// share set they name (VxPositioningParams, which holds one reference on it while set). Plain
// records of the audio thread; only GetRawAttenuation looks anything up (the object index, under
// its read lock).
#pragma once

#include "base/VxTypes.h"

class CVxAttenuation;

// Pans and centre are percentages (the mixer reads them times 0.01).
struct BaseGenParams {
  VxReal32 fPanX = 0.0f;
  VxReal32 fPanY = 0.0f;
  VxReal32 fPanZ = 0.0f;
  VxReal32 fCenterPct = 0.0f;
  VxUInt8 uPannerType : 3;                // speaker panning type
  VxUInt8 bListenerRelativeRouting : 1;   // positioned in 3D and routed once per listener

  BaseGenParams() : uPannerType(0), bListenerRelativeRouting(0) {}
  // What a context that plays directly pans with.
  void Init() {
    fPanX = 0.5f;
    fPanY = 1.0f;
    fPanZ = 0.0f;
    fCenterPct = 100.0f;
    uPannerType = 0;
    bListenerRelativeRouting = 0;
  }
  // A value no node gives, so that the next comparison reports a change.
  void Invalidate() { fPanX = 101.0f; }
  bool operator!=(const BaseGenParams& in_o) const {
    return fPanX != in_o.fPanX || fPanY != in_o.fPanY || fPanZ != in_o.fPanZ || fCenterPct != in_o.fCenterPct ||
           uPannerType != in_o.uPannerType || bListenerRelativeRouting != in_o.bListenerRelativeRouting;
  }
};

// The node's positioning settings, one 16-bit word.
struct VxPositioningSettings {
  VxUInt16 uBits = 0;

  static constexpr VxUInt16 kAttenuationEnabled = 1u << 6;
  static constexpr VxUInt16 kHoldEmitter = 1u << 7;
  static constexpr VxUInt16 kHoldListenerOrientation = 1u << 8;
  static constexpr VxUInt16 kDiffraction = 1u << 9;

  // 0 emitter, 1 emitter with automation, 2 listener with automation.
  VxUInt8 PositionType() const { return (VxUInt8)(uBits & 7u); }
  bool HasAutomation() const { return PositionType() == 1 || PositionType() == 2; }
  // 0 none, 1 position, 2 position and orientation.
  VxUInt8 SpatializationMode() const { return (VxUInt8)((uBits >> 3) & 7u); }
  bool AttenuationEnabled() const { return (uBits & kAttenuationEnabled) != 0; }
  bool HoldsEmitter() const { return (uBits & kHoldEmitter) != 0; }
  bool HoldsListenerOrientation() const { return (uBits & kHoldListenerOrientation) != 0; }
  bool Diffraction() const { return (uBits & kDiffraction) != 0; }
  void SetBit(VxUInt16 in_bit, bool in_b) { uBits = (VxUInt16)(in_b ? (uBits | in_bit) : (uBits & ~in_bit)); }
};

class VxPositioningParams {
 public:
  VxPositioningParams() {}
  ~VxPositioningParams() { ReleaseAttenuation(); }
  VxPositioningParams(const VxPositioningParams&) = delete;
  VxPositioningParams& operator=(const VxPositioningParams&) = delete;

  // The held share set; without one and with an ID, fetched from the object index with a
  // reference (still null when it is not loaded, so that the next call tries again).
  CVxAttenuation* GetRawAttenuation();
  CVxAttenuation* _GetRawAttenuation() const { return m_pAttenuation; }
  void ReleaseAttenuation();

  VxReal32 fPositioningTypeBlend = 100.0f;  // percent of 3D against 2D
  VxUniqueID attenuationID = 0;             // 0: none
  VxReal32 fConeOutsideVolume = 0.0f;       // dB
  VxReal32 fConeLPF = 0.0f;                 // 0 to 100
  VxReal32 fConeHPF = 0.0f;
  VxPositioningSettings settings;

 private:
  CVxAttenuation* m_pAttenuation = nullptr;  // one reference held while set
};
