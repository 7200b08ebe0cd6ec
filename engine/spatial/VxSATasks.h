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

// Validates an emitter's paths to the listener: first the direct path of each position (in
// range or not, blocked or not, its transmission loss and the wall's point); the reflection and
// diffraction paths the ray engine validates come on top. Counts the emitter's positions into
// the run when it has reflections or diffraction. Its preview computes the direct paths only and
// cancels the task when no position is in range or there is nothing else to validate.
class VxSAEmitterToListenerTask : public VxSATask {
 public:
  VxSAEmitterToListenerTask(CVxSpatialAudioEmitter* in_pEmitter, CVxSpatialAudioListener* in_pListener)
      : VxSATask(VxSATaskKind_EmitterToListener), m_pEmitter(in_pEmitter), m_pListener(in_pListener) {}
  void Execute(VxSoundGeometry* in_pGeometry) override;
  void TaskDelayed(VxSoundGeometry* in_pGeometry) override;
  void TaskReady(VxSARunStats& io_stats) override;
  // The emitter's rays are rebuilt from the new paths: marked here, once the run has ended, so
  // that no two jobs write the engine's emitter flags.
  void TaskCompleted(VxUInt32 in_uFrame) override;
  CVxSpatialAudioEmitter* Emitter() const { return m_pEmitter; }

 private:
  CVxSpatialAudioEmitter* m_pEmitter;    // borrowed; owns the task's owner
  CVxSpatialAudioListener* m_pListener;  // borrowed
};

// The direct path of the emitter's position i toward the listener, into that position's
// diffraction paths: out of range when the listener's distance probe is not nearer than the
// emitter's reach (strictly); in range, the segment is tested for transmission (an emitter with
// transmission: the largest wall loss, source 2) or occlusion (with diffraction only: loss 1 at
// a wall, source 0), else taken as clear. True when in range.
bool ComputeDirectTransmissionPath(CVxSpatialAudioEmitter& io_emitter, VxUInt32 in_i, const CVxSpatialAudioListener& in_listener,
                                   const VxSoundGeometry& in_geometry);
