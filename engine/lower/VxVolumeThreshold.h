// The engine's volume threshold: a level is audible only strictly above it (2^-16 linear,
// -96.3 dB unless the sound engine's interface changes it). Process-wide; read on the audio thread.
#pragma once

#include "base/VxTypes.h"

namespace VxAudioLibSettings {
extern VxReal32 g_fVolumeThreshold;    // linear
extern VxReal32 g_fVolumeThresholdDB;  // dB
}  // namespace VxAudioLibSettings

// The level of silence in dB.
constexpr VxReal32 VX_SILENCE_DB = -4096.0f;
