#include "spatial/VxSpatialAudioVoice.h"

#include "spatial/VxSpatialAudio.h"

CVxSpatialAudioVoice* CVxSpatialAudioVoice::Create(CVxBehavioralCtx* in_pCtx) {
  if (!in_pCtx || !VX::SpatialAudio::IsInitialized()) return nullptr;
  // No room, no reflections bus and no emitter component exist yet: nothing applies.
  return nullptr;
}
