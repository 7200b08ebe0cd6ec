// VxSoundParams: the effective sound parameters of a context, accumulated down the node tree.
// Only the fields voices read so far. Plain value type.
#pragma once

#include "base/VxTypes.h"

struct VxSoundParams {
  VxReal32 Pitch = 0.0f;              // cents
  VxReal32 fOutputBusLPF = 0.0f;      // 0 to 100
  VxReal32 fOutputBusHPF = 0.0f;      // 0 to 100
  VxReal32 fHDRActiveRange = 12.0f;   // dB
  bool bHdrEnvelope = false;
};
