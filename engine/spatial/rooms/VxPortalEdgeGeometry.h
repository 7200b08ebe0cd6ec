// VxPortalEdgeGeometry: the four diffraction edges of one side of a portal's opening, built on the
// wall triangle around the opening, and their eight receptor slots (2i and 2i + 1 for edge i).
// Lives inside its portal; the instance and plane it was built on are borrowed.
#pragma once

#include "spatial/VxDiffractionEdge.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"

class VxAcousticPortal;
class VxGeometryInstance;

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

  CVxDiffractionEdge edges[4];
  VxEdgeReceptor receptors[8];

 private:
  VxGeometryInstance* m_pInstance = nullptr;  // borrowed
  VxImageSourcePlane* m_pPlane = nullptr;     // borrowed
};
