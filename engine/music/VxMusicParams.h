// VxMusicParams: the parameters a music tree's clock runs by (the playback speed), gathered
// from the node that plays up to the root, and the rule that turns a gathered speed into the one
// a frame runs at. Plain values; no allocation.
#pragma once

#include "base/VxTypes.h"

struct VxMusicParams {
  // Bounds of the music playback speed.
  static constexpr VxReal32 kMinSpeed = 0.25f;
  static constexpr VxReal32 kMaxSpeed = 4.0f;

  VxReal32 fPlaybackSpeed = 1.0f;

  void Clear() { fPlaybackSpeed = 1.0f; }
  VxReal32 GetPlaybackSpeed() const { return fPlaybackSpeed; }

  // The speed a frame of in_uFrameSize samples runs at: clamped to [0.25, 4], then quantised so
  // that the frame scales to a whole number of samples (1.3 over 1024 → 1331/1024).
  static VxReal32 SpeedForFrame(VxReal32 in_fSpeed, VxUInt32 in_uFrameSize);
};
