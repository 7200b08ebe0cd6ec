// The upper renderer's counts of virtual voices and the warning on dangerous ones (virtual voices
// that will resume or restart instead of following their elapsed time).
#include "events/VxURenderer.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngine.h"

namespace {
VxUInt32 s_uNumVirtualizedSounds = 0;
VxUInt32 s_uNumDangerousVirtualizedSounds = 0;
}  // namespace

void CVxURenderer::IncrementVirtualCount() { ++s_uNumVirtualizedSounds; }

void CVxURenderer::DecrementVirtualCount() {
  if (s_uNumVirtualizedSounds) --s_uNumVirtualizedSounds;
}

void CVxURenderer::IncrementDangerousVirtualCount() {
  ++s_uNumDangerousVirtualizedSounds;
  // The warning limit is the engine's setting (0: no warning).
  const VxUInt32 uMax = VX::SoundEngine::GetMaxNumDangerousVirtVoicesLimit();
  if (uMax != 0 && s_uNumDangerousVirtualizedSounds >= uMax)
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_VirtualVoiceLimit, VX::Monitor::ErrorLevel_Error);
}

void CVxURenderer::DecrementDangerousVirtualCount() {
  if (s_uNumDangerousVirtualizedSounds) --s_uNumDangerousVirtualizedSounds;
}

VxUInt32 CVxURenderer::NumVirtualizedSounds() { return s_uNumVirtualizedSounds; }
VxUInt32 CVxURenderer::NumDangerousVirtualizedSounds() { return s_uNumDangerousVirtualizedSounds; }
