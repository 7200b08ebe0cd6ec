// CVxDiffractionEdge: an edge of a geometry set where sound bends around: between two faces that
// are not coplanar, or along an open boundary (one face). Owned by its set (category 10); the
// face triangles are borrowed from the set.
#pragma once

#include "spatial/VxSpatialAudioGeometryTypes.h"

class CVxDiffractionEdge {
 public:
  explicit CVxDiffractionEdge(const VxGeometrySet* in_pSet) : m_pSet(in_pSet) {}

  // Boundary edge of one triangle: with q the unit perpendicular from the edge's line to the
  // third point, normal0 = dir x q and normal1 = q x dir. Both faces are the triangle.
  void Init(const Vec3f& in_start, const Vec3f& in_end, const Vec3f& in_third, const VxImageSourceTriangle* in_pTri);
  // Edge between two faces, each given by a point off the line (and its triangle, may be null).
  // The faces are ordered so that (q1 x q0) · dir >= 0; normal0 = dir x q0, normal1 = q1 x dir.
  void Init(const Vec3f& in_start, const Vec3f& in_end, const Vec3f& in_third0, const VxImageSourceTriangle* in_pTri0,
            const Vec3f& in_third1, const VxImageSourceTriangle* in_pTri1);

  // Start and direction finite, both normals of unit length within 1e-5.
  bool IsValid() const;
  // The path-node hash (32-bit FNV-1) over start, direction, length and both normals.
  void ComputeHash();
  VxUInt32 PathID() const { return m_pathID; }

  // Which zone around the edge a local point lies in, from its heights a and b above the two
  // face planes (1e-4 margins): -1 in front of both faces or in neither zone, -2 in both zones,
  // 1 in the first face's zone only, 0 in the second's only.
  int GetZone(const Vec3f& in_localPoint) const;

  Vec3f End() const { return start + direction * length; }

  Vec3f start;
  Vec3f direction;
  float length = 0.0f;
  Vec3f normal0;
  Vec3f normal1;
  const VxGeometrySet* m_pSet;                        // back-pointer
  const VxImageSourceTriangle* m_pTri0 = nullptr;     // borrowed
  const VxImageSourceTriangle* m_pTri1 = nullptr;     // borrowed
  VxUInt32 m_pathID = 0;

 private:
  void InitLine(const Vec3f& in_start, const Vec3f& in_end);
  Vec3f PerpendicularTo(const Vec3f& in_point) const;
};
