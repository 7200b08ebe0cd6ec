// The listener's tasks: its ray casting (immediate, every frame it is asked for) and each
// emitter's validation of its paths to the listener, which waits for that ray casting when both
// run in one run. Built by the frame update through the components' task owners.
#pragma once

#include "spatial/VxSATaskQueue.h"
#include "spatial/paths/VxStochasticReflectionEngine.h"

class CVxSpatialAudioEmitter;
class CVxSpatialAudioListener;

// The ray engine as spatial audio's settings set it up (the primary rays in force, the orders, the
// path length, diffraction on reflections and on the direct path), with the ray lengths of the
// task that casts or validates with it.
struct VxSettingsRayEngine : CVxStochasticReflectionEngine {
  VxSettingsRayEngine(float in_fReflectionRayLength, float in_fDiffractionRayLength);
};

// Casts the listener's primary rays with the count in force (g_uSpatialAudioNumberOfPrimaryRays)
// from its portal-projected position into the scene of its room (the global scene outside
// rooms), through reflections and round edges up to the set orders; diffraction rays stop at
// the room's walls. The collection's random state is saved first: a listener that has not moved
// restores it and so casts the same directions again.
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

// The reflection and diffraction paths of the emitter's position i from the listener's rays,
// in the scene the rays were cast in: the chains kept from the last validation first (repaired
// round an occluder when they can be), then the rays' new chains, then the edge search's paths
// round the edges the rays saw. Round edges only when both ends share a room hierarchy (else the
// portals carry the sound). Milliseconds spent.
class VxScene;
float ComputeEmitterPaths(CVxSpatialAudioEmitter& io_emitter, VxUInt32 in_i, const CVxSpatialAudioListener& in_listener,
                          VxScene* in_pScene, bool in_bSameHierarchy);

class VxAcousticRoom;
class VxAcousticPortal;
struct PortalPathsStruct;
class CVxDiffractionPathSegments;

// The direct path between the listener and a portal of its room, from the listener to the
// portal's ray-trace position on the room's side: out of range when the opening's nearest point
// to the distance probe is not nearer than the record's reach; straight through when the
// listener stands in that portal's opening, else only when it stands before the portal and
// nothing in the room blocks the way. True when in range.
bool ComputeListenerToPortalPath(const CVxSpatialAudioListener& in_listener, const VxAcousticRoom& in_room,
                                 PortalPathsStruct& io_record, const VxAcousticPortal& in_portal);
// The same from the emitter's position i; a portal that is no way out of the room leaves the
// segments as they are.
bool ComputeEmitterToPortalPath(const CVxSpatialAudioEmitter& in_emitter, VxUInt32 in_i, const VxAcousticRoom& in_room,
                                PortalPathsStruct& io_record, const VxAcousticPortal& in_portal);
// Between two portals of one room (no reach): straight when each ray-trace position stands
// before the other portal and nothing blocks the way. Always true.
bool ComputePortalToPortalPath(const VxAcousticPortal& in_first, const VxAcousticPortal& in_second,
                               const VxAcousticRoom& in_room, CVxDiffractionPathSegments& io_segments);
