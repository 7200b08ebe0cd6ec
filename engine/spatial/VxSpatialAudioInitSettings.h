// VxSpatialAudioInitSettings: the settings spatial audio starts with; its start-up copies the
// record whole into the live configuration. Plain record with its defaults.
#pragma once

#include <cstddef>

#include "base/VxTypes.h"

struct VxSpatialAudioInitSettings {
  VxUInt32 uMaxSoundPropagationDepth = 8;      // portals sound crosses from the listener's room
  VxReal32 fMovementThreshold = 0.25f;         // world units a game object moves before it counts as moved
  VxUInt32 uNumberOfPrimaryRays = 35;          // rays the listener casts (upper bound under a CPU limit)
  VxUInt32 uMaxReflectionOrder = 2;
  VxUInt32 uMaxDiffractionOrder = 4;
  VxUInt32 uMaxEmitterRoomAuxSends = 3;        // room aux sends of one emitter
  VxUInt32 uDiffractionOnReflectionsOrder = 2;
  VxReal32 fMaxPathLength = 1000.0f;           // ray lengths are clamped to it
  VxReal32 fCPULimitPercentage = 0.0f;         // share of a frame, in percent; 0 or less: no adaptive ray count
  VxUInt32 uLoadBalancingSpread = 1;           // frames over which queued tasks are spread
  bool bEnableGeometricDiffractionAndTransmission = true;
  bool bCalcEmitterVirtualPosition = true;
};

// The twelve fields occupy 42 bytes in this order; the record's size adds only tail padding.
static_assert(offsetof(VxSpatialAudioInitSettings, uLoadBalancingSpread) == 36 &&
                  offsetof(VxSpatialAudioInitSettings, bEnableGeometricDiffractionAndTransmission) == 40 &&
                  offsetof(VxSpatialAudioInitSettings, bCalcEmitterVirtualPosition) == 41,
              "spatial-audio init settings layout");
