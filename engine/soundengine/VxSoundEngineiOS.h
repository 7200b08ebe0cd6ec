#pragma once
// The sound engine's iOS-only entry points.
#include "lower/VxPlatformInitSettings.h"

namespace VX {
namespace SoundEngine {
namespace iOS {

// Replaces the audio session properties in force (the session's own copy, not the init-time
// settings) and flags a rebuild of the main device, whose activation applies them. Takes the
// engine's global lock on the caller's thread; allocates nothing.
void ChangeAudioSessionProperties(const VxAudioSessionProperties& in_properties);

}  // namespace iOS
}  // namespace SoundEngine
}  // namespace VX
