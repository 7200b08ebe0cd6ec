// The listener's tasks: its ray casting (immediate, every frame it is asked for) and each
// emitter's validation of its paths to the listener, which waits for that ray casting when both
// run in one run. Built by the frame update through the components' task owners.
#pragma once

#include "spatial/VxSATaskQueue.h"

class CVxSpatialAudioEmitter;
class CVxSpatialAudioListener;

// Casts the listener's primary rays with the count in force (g_uSpatialAudioNumberOfPrimaryRays)
// from its random state, saved first: a listener that has not moved restores that state and so
// casts the same directions again. The rays' reflections and diffraction are the ray engine's,
// which this cast feeds; until it traces them the cast only draws the directions.
class VxSAListenerRaycastingTask : public VxSATask {
 public:
  explicit VxSAListenerRaycastingTask(CVxSpatialAudioListener* in_pListener)
      : VxSATask(VxSATaskKind_ListenerRayCasting), m_pListener(in_pListener) {
    SetAsImmediate(true);
  }
  void Execute(VxSoundGeometry* in_pGeometry) override;
  CVxSpatialAudioListener* Listener() const { return m_pListener; }

 private:
  CVxSpatialAudioListener* m_pListener;  // borrowed; owns the task's owner
};

// Validates an emitter's paths to the listener. Counts the emitter's positions into the run when
// it has reflections or diffraction.
class VxSAEmitterToListenerTask : public VxSATask {
 public:
  VxSAEmitterToListenerTask(CVxSpatialAudioEmitter* in_pEmitter, CVxSpatialAudioListener* in_pListener)
      : VxSATask(VxSATaskKind_EmitterToListener), m_pEmitter(in_pEmitter), m_pListener(in_pListener) {}
  void Execute(VxSoundGeometry* in_pGeometry) override;
  void TaskReady(VxSARunStats& io_stats) override;
  CVxSpatialAudioEmitter* Emitter() const { return m_pEmitter; }

 private:
  CVxSpatialAudioEmitter* m_pEmitter;    // borrowed; owns the task's owner
  CVxSpatialAudioListener* m_pListener;  // borrowed
};
