#include "spatial/VxSATasks.h"

#include <chrono>

#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/paths/VxRayGenerators.h"

namespace {

VxUInt64 NowNs() {
  return (VxUInt64)std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void VxSAListenerRaycastingTask::Execute(VxSoundGeometry*) {
  const VxUInt64 uStart = NowNs();
  StochasticRayCollection& rays = m_pListener->GetStochasticRays();
  rays.SaveCurrentRandomState();
  StochasticRayGenerator generator(rays.GetRandomState());
  generator.initialize();
  const VxUInt32 uRays = g_uSpatialAudioNumberOfPrimaryRays;
  for (VxUInt32 i = 0; i < uRays; ++i) {
    generator.NextPrimaryRay();
    rays.IncrementNbRays();
  }
  g_spatialAudioTaskTimes.Add(VxSATaskKind_ListenerRayCasting, NowNs() - uStart);
}

void VxSAEmitterToListenerTask::Execute(VxSoundGeometry*) {
  const VxUInt64 uStart = NowNs();
  (void)m_pListener;
  g_spatialAudioTaskTimes.Add(VxSATaskKind_EmitterToListener, NowNs() - uStart);
}

void VxSAEmitterToListenerTask::TaskReady(VxSARunStats& io_stats) {
  if (m_pEmitter->HasReflectionsOrDiffraction()) io_stats.uEmitterPositions += m_pEmitter->GetNumPositions();
}
