// VxPipelineBuffer: the buffer a voice passes down its chain within one frame: an audio buffer,
// the run of the voice's marker queue it carries, and where in its source it comes from (for
// play-position queries). Plain value type: never allocates.
#pragma once

#include "lower/VxAudioBuffer.h"

// Where a buffer's first frame lies in its source.
// Cleared, it says "no position": start 0xFFFFFFFF (the one mark of validity), end 0xFFFFFFFF.
struct VxBufferPosInformation {
  static constexpr VxUInt32 kInvalid = 0xFFFFFFFFu;
  VxUInt32 uStartPos = kInvalid;  // source frame
  VxReal32 fLastRate = 1.0f;      // source frames per output frame
  VxUInt32 uFileEnd = kInvalid;   // total source frames
  VxUInt32 uSampleRate = 1;       // of the source
  void Invalidate() { uStartPos = kInvalid; }
  bool IsValid() const { return uStartPos != kInvalid; }
};

struct VxPipelineBuffer : public VxAudioBuffer {
  VxUInt32 uPendingMarkerIndex = 0;   // first entry of the voice's marker queue that is this buffer's
  VxUInt32 uPendingMarkerLength = 0;  // entries that are this buffer's; 0 for none
  VxBufferPosInformation posInfo;

  // The frames a producer should fill (the buffer has no data yet).
  void SetRequestSize(VxUInt16 in_uFrames) { uMaxFrames = in_uFrames; }
  void SetChannelConfig(VxChannelConfig in_config) { channelConfig = in_config; }
  void ResetMarkers() {
    uPendingMarkerIndex = 0;
    uPendingMarkerLength = 0;
  }
};
