// CVxDiffractionEdge: an edge of a geometry set where sound bends around: between two faces that
// are not coplanar (a wedge), or along an open boundary (a thin plate, one face seen from both
// sides). Owned by its set (category 10); the face triangles are borrowed from the set. Immutable
// once initialised, so the ray engine's jobs read it concurrently without locks. Everything is in
// the set's local frame, single precision.
#pragma once

#include "spatial/VxPathNode.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"

class CVxDiffractionEdge : public VxPathNode {
 public:
  enum { ViewZone = -1, InsideZone = -2 };

  CVxDiffractionEdge() {}
  explicit CVxDiffractionEdge(const VxGeometrySet* in_pSet) : m_pSet(in_pSet) {}

  // Boundary edge of one triangle: with u the unit perpendicular from the edge's line to the
  // third point, normal0 = dir x u and normal1 = u x dir. Both faces are the triangle.
  void Init(const Vec3f& in_start, const Vec3f& in_end, const Vec3f& in_third, const VxImageSourceTriangle* in_pTri);
  // Edge between two faces, each given by a point off the line (and its triangle, may be null).
  // The faces are ordered so that (u1 x u0) · dir >= 0, face 0 being reached from face 1 by
  // turning counter-clockwise about dir: either order of the faces gives the same edge.
  void Init(const Vec3f& in_start, const Vec3f& in_end, const Vec3f& in_third0, const VxImageSourceTriangle* in_pTri0,
            const Vec3f& in_third1, const VxImageSourceTriangle* in_pTri1);

  // Start and direction finite, both normals of unit length within 1e-5.
  bool IsValid() const;
  // False once the owning set has gone.
  bool IsEnabled() const { return m_pSet != nullptr; }
  // The hash over start, direction, length and both normals (not the set: equal geometry, one ID).
  void ComputeHash();

  // Zone of a local point from its heights d0, d1 above the face planes (1e-4 margins): ViewZone
  // in front of both faces or on the edge line, 0 in front of face 0 only, 1 in front of face 1
  // only, InsideZone behind both (never for a boundary edge).
  int GetZone(const Vec3f& in_localPoint) const;
  static int OtherShadowZone(int in_shadowZone);

  Vec3f End() const { return start + direction * length; }
  Vec3f Center() const { return start + direction * (length * 0.5f); }
  // The part of p - start perpendicular to the edge.
  Vec3f PointToEdgeVec(const Vec3f& in_point) const;

  // Whether the segment a-b passes on face 0's side of the edge line: the angles of a and b about
  // the edge, measured from face 0, sum to at most 180 degrees. False for a point on the line.
  bool InShadowZoneQuick(const Vec3f& in_a, const Vec3f& in_b) const;
  // The same on directions: in_a points away from the edge, in_b towards it.
  bool InShadowZoneQuick_vec(const Vec3f& in_a, const Vec3f& in_b) const;

  // The point of the shortest path a -> edge line -> b, always written on the edge at least 1e-4
  // from its ends; true when the unclamped point lay on the edge (ends included).
  bool FindDiffractionPt(const Vec3f& in_a, const Vec3f& in_b, Vec3f& out_pt) const;
  // A point on the edge moved just into shadow zone 0 or 1, or into the view zone, so that rays
  // leaving it do not meet the edge's own faces.
  Vec3f NudgeToShadowZone(const Vec3f& in_ptOnEdge, int in_zone) const;
  Vec3f NudgeToViewZone(const Vec3f& in_ptOnEdge) const;

  Vec3f start;
  Vec3f direction;
  Vec3f normal0;
  Vec3f normal1;
  const VxGeometrySet* m_pSet = nullptr;          // owning set; null: disabled
  const VxImageSourceTriangle* surf0 = nullptr;   // borrowed; may stay null for a portal border
  const VxImageSourceTriangle* surf1 = nullptr;   // borrowed; surf0 for a boundary edge
  float length = 0.0f;
  bool isPortalEdge = false;

 private:
  void InitLine(const Vec3f& in_start, const Vec3f& in_end);
  // In-plane unit vectors from the edge away from each face, and the cosine between them.
  void FaceDirections(Vec3f& out_f0, Vec3f& out_f1, float& out_cos) const;
};
