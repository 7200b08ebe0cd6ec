// VxPortalEdgeGeometry: the four diffraction edges of one side of a portal's opening, built on the
// wall triangle around the opening, and their eight receptor slots (2i and 2i + 1 for edge i).
// Lives inside its portal; the instance and plane it was built on are borrowed.
#pragma once

#include "spatial/VxDiffractionEdge.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"

class VxAcousticPortal;
class VxGeometryInstance;

// The plane of a portal's opening as its sides' edge geometry give it. While a portal sums the
// contributions of its sides, the vectors and half sizes hold sums.
struct VxCalculatedPlaneCenter {
  void Reset() { *this = VxCalculatedPlaneCenter(); }

  float depthRatio = 0.5f;  // along the portal's depth: 0 at the back face, 1 at the front face
  Vec3d center{0, 0, 0};
  Vec3f right{0, 0, 0};
  Vec3f up{0, 0, 0};
  Vec3f normal{0, 0, 0};
  float halfWidth = 0.0f;
  float halfHeight = 0.0f;
};

class VxPortalEdgeGeometry {
 public:
  VxPortalEdgeGeometry()
      : edges{CVxDiffractionEdge(nullptr), CVxDiffractionEdge(nullptr), CVxDiffractionEdge(nullptr),
              CVxDiffractionEdge(nullptr)} {}
  VxPortalEdgeGeometry(const VxPortalEdgeGeometry&) = delete;
  VxPortalEdgeGeometry& operator=(const VxPortalEdgeGeometry&) = delete;

  // The instance and plane must be unset. Records them, registers with the instance, gives the
  // edges the instance's set and makes both slots of each edge name it.
  void Init(VxAcousticPortal* in_pPortal, VxGeometryInstance* in_pInstance, VxImageSourcePlane* in_pPlane);
  // Nothing when not built: unregisters and unindexes from the instance, clears instance, plane
  // and the edges' set.
  void Term(VxAcousticPortal* in_pPortal);
  bool IsBuilt() const { return m_pInstance != nullptr; }
  VxGeometryInstance* GetInstance() const { return m_pInstance; }
  VxImageSourcePlane* GetPlane() const { return m_pPlane; }

  // World space, built only: the mean of the edges' midpoints, the unit directions from it to
  // edge 1's midpoint (right) and edge 2's (top), and right x top.
  Vec3d Center() const;
  Vec3d Right() const;
  Vec3d Top() const;
  Vec3d Front() const;
  // Adds this side's centre, axes, normal and half sizes to the sums.
  void CalculateCenter(VxCalculatedPlaneCenter& io_center) const;

  CVxDiffractionEdge edges[4];
  VxEdgeReceptor receptors[8];

 private:
  VxGeometryInstance* m_pInstance = nullptr;  // borrowed
  VxImageSourcePlane* m_pPlane = nullptr;     // borrowed
};
