// CVxStochasticReflectionEngine: the stochastic ray engine. Its casting half shoots random
// primary rays from a listener or a portal side into the scene, follows each through specular
// reflections on image-source planes and random diffraction round edges, and keeps every
// distinct chain of planes and edges it meets in the origin's ray collection, with the edges the
// origin sees directly and the edge graph's edge-to-edge links. Its path half rebuilds a stored
// chain exactly for an emitter with the image-source method (ValidatePath), tests each leg for
// occluders, and keeps per target the chains that were valid so they are revalidated and repaired
// in later frames.
//
// A light object: a spatial-audio task builds one on its stack, runs one operation and drops it.
// Everything that persists lives in the ray collections. One object serves one thread.
#pragma once

#include "spatial/VxDiffractionEdge.h"
#include "spatial/VxEdgeCollector.h"
#include "spatial/VxOcclusionChecker.h"
#include "spatial/VxQueryFilters.h"
#include "spatial/VxScene.h"
#include "spatial/paths/VxRayGenerators.h"
#include "spatial/paths/VxSoundPath.h"
#include "spatial/paths/VxStochasticRay.h"

#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/paths/VxReflectionPaths.h"

class VxAcousticPortal;
class VxAcousticRoom;

class CVxStochasticReflectionEngine {
 public:
  enum ValidationStatus {
    Status_Valid = 0,
    Status_Invalid = 1,
    Status_ListenerBendRejected = 2,
    Status_OccludedAtListener = 3,
    Status_OccludedAtEmitter = 4
  };

  // The state of one traced ray, copied into each branch of the tracing.
  struct RayTracingParameters {
    explicit RayTracingParameters(RayGenerator& in_generator) : generator(in_generator) {}
    bool reflectionsAllowed = false;
    bool diffractionAllowed = false;
    VxUInt32 reflectionOrder = 0;
    VxUInt32 diffractionDepth = 0;
    RayGenerator& generator;
    float remainingLength = 0.0f;
    float diffractionWeight = 1.0f;
  };

  // The nearest hit of one ray; the hit point is in the hit instance's frame.
  struct RayHitResults {
    bool hit = false;
    Vec3f hitPoint{0.0f, 0.0f, 0.0f};
    const VxImageSourcePlane* pReflector = nullptr;  // borrowed
    const VxGeometryInstance* pInstance = nullptr;   // borrowed
    float distance = 0.0f;
  };

  // What the path validation knows of the target end (an emitter position or a portal), and
  // where its paths go.
  struct EmitterInfo {
    EmitterInfo(const Vec3d& in_position, StochasticRayCollection& io_stochasticPaths,
                CVxReflectionPaths& io_reflectionPaths, IVxDiffractionPaths& io_diffractionPaths, float in_maxDistance,
                bool in_bReflections, bool in_bDiffraction)
        : position(in_position),
          stochasticPaths(io_stochasticPaths),
          reflectionPaths(io_reflectionPaths),
          diffractionPaths(io_diffractionPaths),
          maxDistance(in_maxDistance),
          enableReflections(in_bReflections),
          enableDiffraction(in_bDiffraction) {}
    Vec3d position;
    StochasticRayCollection& stochasticPaths;  // the chains kept valid for this target
    CVxReflectionPaths& reflectionPaths;
    IVxDiffractionPaths& diffractionPaths;
    float maxDistance;  // a path at least this long is dropped
    bool enableReflections;
    bool enableDiffraction;
  };

  // Reflection order kept at 4 or less, diffraction order at 8 or less.
  CVxStochasticReflectionEngine(VxUInt32 in_numPrimaryRays, VxUInt32 in_maxReflectionOrder,
                                VxUInt32 in_maxDiffractionOrder, float in_maxPathLength, float in_reflectionRayLength,
                                float in_diffractionRayLength);
  ~CVxStochasticReflectionEngine() {}
  CVxStochasticReflectionEngine(const CVxStochasticReflectionEngine&) = delete;
  CVxStochasticReflectionEngine& operator=(const CVxStochasticReflectionEngine&) = delete;

  void EnableDiffractionOnReflections(VxUInt32 in_order) { m_diffractionOnReflectionsOrder = in_order; }
  void EnableDirectPathDiffraction(bool in_b) { m_bDirectPathDiffraction = in_b; }
  void SetOrderOfDiffraction(VxUInt32 in_order) { m_maxDiffractionOrder = in_order < 8 ? in_order : 8; }

  VxUInt32 GetMaxReflectionOrder() const { return m_maxReflectionOrder; }
  VxUInt32 GetMaxDiffractionOrder() const { return m_maxDiffractionOrder; }
  VxUInt32 GetNbOfDiscoveredEdges() const { return m_discoveredEdges; }

  // Casts from a listener's position (its portal-projected position) over its rays; the
  // diffraction rays (display only) may be null. Milliseconds spent.
  float Compute(const Vec3d& in_origin, VxScene* in_pScene, StochasticRayCollection& io_rays,
                VxDiffractionRayCollection* io_pDiffractionRays, RayGenerator& in_generator);
  // Casts the rays of the portal side that faces the room, into the room's scene.
  float Compute(VxAcousticPortal& io_portal, VxAcousticRoom& in_room);

  // Rebuilds a stored chain for an emitter and a listener (the end the rays were cast from); on a
  // blocked leg the point, plane and instance where it failed (see ValidationStatus).
  ValidationStatus ValidatePath(const Vec3d& in_emitter, const Vec3d& in_listener, const VxStochasticRay& in_ray,
                                VxReflectionPath& out_path, Vec3d* out_pPoint = nullptr,
                                const VxImageSourcePlane** out_ppPlane = nullptr,
                                const VxGeometryInstance** out_ppInstance = nullptr) const;

  // Whether the leg A-B is blocked, each end on an edge, on a plane (optionally passing through a
  // view-zone edge there) or free; the geometry at both ends is ignored and each end moved 1e-4
  // off it.
  bool IsPathOccluded(const Vec3d& in_a, const Vec3d& in_b, const VxGeometryInstance* in_pInstanceA,
                      const VxGeometryInstance* in_pInstanceB, const CVxDiffractionEdge* in_pEdgeA,
                      const VxImageSourcePlane* in_pPlaneA, const CVxDiffractionEdge* in_pViewZoneEdgeA,
                      const CVxDiffractionEdge* in_pEdgeB, const VxImageSourcePlane* in_pPlaneB,
                      const CVxDiffractionEdge* in_pViewZoneEdgeB) const;
  // Whether a triangle the filter does not skip blocks the segment from → to.
  template <class TFilter>
  bool IsPathOccluded(const Vec3d& in_from, const Vec3d& in_to, const TFilter& in_filter) const {
    const Vec3d d = in_to - in_from;
    return IsSegmentOccluded(in_from, Vec3f((float)d.x, (float)d.y, (float)d.z), in_filter);
  }
  template <class TFilter>
  bool IsSegmentOccluded(const Vec3d& in_from, const Vec3f& in_segment, const TFilter& in_filter) const {
    OcclusionChecker<TFilter> checker(in_from, in_segment, in_filter);
    m_pScene->SearchTriangles(in_from, in_segment, checker);
    return checker.IsOccluded();
  }

  // The paths from the rays cast at in_origin to the target: kept chains revalidated (and
  // repaired round an occluder's edge), new rays tried, then the edge-path search's diffraction
  // paths. Milliseconds spent.
  float ComputePaths(const Vec3d& in_origin, const StochasticRayCollection& in_rays, EmitterInfo& io_info,
                     VxScene* in_pScene);
  void ValidatePaths(const Vec3d& in_origin, const StochasticRayCollection& in_rays, EmitterInfo& io_info);

  VxScene* GetScene() const { return m_pScene; }
  void SetScene(VxScene* in_pScene) { m_pScene = in_pScene; }

  // The casting itself, over any origin and collection (the two Compute forms run it).
  void ComputeRays(const Vec3d& in_origin, StochasticRayCollection& io_rays,
                   VxDiffractionRayCollection* io_pDiffractionRays, VxUInt32 in_numRays, RayGenerator& in_generator,
                   bool in_bClean);

 private:
  friend class CVxStochasticReflectionEngineTestPeer;

  // Drops the rays whose first source the origin no longer sees.
  void CleanRays(const Vec3d& in_origin, StochasticRayCollection& io_rays);
  void TraceRay(RayTracingParameters in_parameters, const Vec3d& in_origin, const Vec3f& in_direction,
                const VxEdgeInstance* in_pPrevEdge, const Vec3f* in_pPrevDirection, StochasticRayCollection& io_rays,
                VxDiffractionRayCollection* io_pDiffractionRays, const VxStochasticRay& in_parentRay,
                const VxDiffractionRay& in_parentDiffractionRay);
  template <class TFilter>
  bool FindNearestHit(const Vec3d& in_origin, const Vec3f& in_segment, const TFilter& in_filter,
                      RayHitResults& io_results) const;
  void TraceReflectionRay(RayTracingParameters in_parameters, const RayHitResults& in_results, const Vec3d& in_origin,
                          const Vec3f& in_direction, const VxEdgeInstance* in_pPrevEdge, const Vec3f* in_pPrevDirection,
                          StochasticRayCollection& io_rays, VxDiffractionRayCollection* io_pDiffractionRays,
                          const VxStochasticRay& in_parentRay, const VxDiffractionRay& in_parentDiffractionRay);
  void TraceDiffractionRay(RayTracingParameters in_parameters, const RayHitResults& in_results, const Vec3d& in_origin,
                           const Vec3f& in_direction, const VxEdgeInstance* in_pPrevEdge,
                           const Vec3f* in_pPrevDirection, StochasticRayCollection& io_rays,
                           VxDiffractionRayCollection* io_pDiffractionRays, const VxStochasticRay& in_parentRay,
                           const VxDiffractionRay& in_parentDiffractionRay);
  void FastEdgeProcessing(RayTracingParameters in_parameters, const Vec3d& in_origin, const Vec3f& in_v,
                          const VxEdgeInstance& in_edge, int in_originZone, const Vec3f& in_point,
                          const VxEdgeInstance* in_pPrevEdge, const Vec3f* in_pPrevDirection,
                          StochasticRayCollection& io_rays, VxDiffractionRayCollection* io_pDiffractionRays,
                          const VxStochasticRay& in_parentRay, const VxDiffractionRay& in_parentDiffractionRay);

  void ValidateExistingPaths(const Vec3d& in_origin, EmitterInfo& io_info);
  bool ValidateExistingPath(EmitterInfo& io_info, const Vec3d& in_origin, const VxStochasticRay& in_ray,
                            VxReflectionPath& out_path, VxStochasticRay& out_ray);
  bool ExtendReflectionWithDiffraction(ValidationStatus in_status, EmitterInfo& io_info, const VxEdgeInstance& in_edge,
                                       int in_zone, const Vec3d& in_origin, const Vec3d& in_direction,
                                       const Vec3d& in_occlusionPoint, VxReflectionPath& out_path,
                                       VxStochasticRay& io_ray);
  bool TryRepairAt(ValidationStatus in_status, EmitterInfo& io_info, const VxEdgeInstance& in_edge, const Vec3d& in_origin,
                   const Vec3d& in_direction, const Vec3d& in_occlusionPoint, const Vec3f& in_fLocal,
                   const VxStochasticRay& in_ray, VxReflectionPath& out_path, VxStochasticRay& out_ray);
  void AddValidPath(const Vec3d& in_origin, EmitterInfo& io_info, const VxStochasticRay& in_ray);

  VxScene* m_pScene = nullptr;  // borrowed, set by each operation
  VxUInt32 m_maxReflectionOrder;
  VxUInt32 m_maxDiffractionOrder;
  float m_maxPathLength;
  VxUInt32 m_numPrimaryRays;
  VxUInt32 m_diffractionOnReflectionsOrder = 0;
  bool m_bDirectPathDiffraction = false;
  float m_reflectionRayLength;
  float m_diffractionRayLength;
  VxUInt32 m_discoveredEdges = 0;
};

namespace VX {
namespace SpatialAudio {
// v turned by in_angle (radians, counter-clockwise seen from the tip of the unit axis).
Vec3f RotateAboutAxis(const Vec3f& in_v, const Vec3f& in_axis, float in_angle);
// The turn at a, from d through a to b, as a fraction of a half turn, when d and b stand in the
// two shadow zones of the edge (a on the edge); false otherwise or for a zero leg.
// The point moved 1e-4 off the plane (world normal) towards in_towards; unchanged without a plane.
Vec3d NudgeFromPlane(const VxImageSourcePlane* in_pPlane, const VxGeometryInstance* in_pInstance, const Vec3d& in_point,
                     const Vec3d& in_towards);
bool CalcShadowZoneDiffraction(const VxEdgeInstance& in_edge, const Vec3d& in_d, const Vec3d& in_b, const Vec3d& in_a,
                               float& out_value);
}  // namespace SpatialAudio
}  // namespace VX
