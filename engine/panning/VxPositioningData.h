// The positioning records panning reads: where an emitter stands in a listener's frame with its
// spread and focus (Vx3dData), the positioning settings of a sound or bus (2D pan, centre, how
// much of the 3D result is used, spatialisation mode, panner; VxBehavioralPositioningData), and
// both together as an audio object carries them (VxPositioningData). Plain values.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"
#include "panning/VxSpherePoints.h"  // VxTransform

enum VxSpeakerPanningType : VxUInt8 {
  VxSpeakerPanning_Direct = 0,
  VxSpeakerPanning_BalanceFade = 1,
  VxSpeakerPanning_Steering = 2,
};

// 0 none (2D), 1 position only (the emitter's orientation is ignored), 2 position and
// orientation (any other value acts as 2).
enum Vx3DSpatializationMode : VxUInt8 {
  Vx3DSpatialization_None = 0,
  Vx3DSpatialization_Position = 1,
  Vx3DSpatialization_PositionAndOrientation = 2,
};

// One ray's emitter in the listener's frame, with spread and focus (0 to 1 once computed) and
// the input channels it concerns.
struct Vx3dData {
  VxTransform xform;
  VxReal32 spread = 1.0f;
  VxReal32 focus = 1.0f;
  VxUInt32 uEmitterChannelMask = 0xFFFFFFFFu;
};

struct VxBehavioralPositioningData {
  VxReal32 center = 1.0f;  // fraction 0 to 1
  VxReal32 panX = 0.0f;    // left -1 to right +1
  VxReal32 panY = 0.0f;    // back -1 to front +1
  VxReal32 panZ = 0.0f;    // down -1 to up +1
  VxReal32 spatMix = 1.0f;  // share of the 3D result; the rest is the 2D pan
  Vx3DSpatializationMode spatMode = Vx3DSpatialization_None;
  VxSpeakerPanningType panType = VxSpeakerPanning_Direct;
  bool bHeightSpread = true;  // spread a source above or below over a planar layout
};

struct VxPositioningData {
  Vx3dData threeD;
  VxBehavioralPositioningData behavioral;
};
