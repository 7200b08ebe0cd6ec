// The visitor handed to a scene's instance tree: for each instance the query's box or segment
// reaches, the checker moves its query into the instance's frame (BeginGeometryInstance), one
// search policy runs the instance's triangle index with it, and EndGeometryInstance says whether
// to go on with other instances. Stateless apart from the checker reference; nothing allocates.
//
// The checker supplies BeginGeometryInstance(instance), EndGeometryInstance() -> go on,
// Add(triangle) -> go on, and per policy GetRayLocal() (ray policies), GetBoundingBoxLocal()
// (box policy), GetMinDistance() and FinalCheck() (nearest-first policy).
#pragma once

#include "spatial/VxGeometryInstance.h"
#include "spatial/VxGeometrySet.h"

// Depth-first ray search of the instance's triangle index.
template <class CHECKER>
struct RaySearchPolicy {
  static void Search(VxGeometryInstance* in_pInstance, CHECKER& io_checker) {
    in_pInstance->GetGeometrySet()->GetTriangleIndex().RaySearch(io_checker.GetRayLocal(), io_checker);
  }
};

// Nearest-first ray search of the instance's triangle index. Each instance starts again from the
// bound 1; the checker's own minimum distance carries over from instance to instance.
template <class CHECKER>
struct RayNearestSearchPolicy {
  static void Search(VxGeometryInstance* in_pInstance, CHECKER& io_checker) {
    in_pInstance->GetGeometrySet()->GetTriangleIndex().RayNearestSearch(io_checker.GetRayLocal(), io_checker);
  }
};

// Box search of the instance's triangle index with the checker's local box.
template <class CHECKER>
struct BoxSearchPolicy {
  static void Search(VxGeometryInstance* in_pInstance, CHECKER& io_checker) {
    const TBoundingBox<float> box = io_checker.GetBoundingBoxLocal();
    in_pInstance->GetGeometrySet()->GetTriangleIndex().Search(RTRect<float>(box), io_checker);
  }
};

template <class CHECKER, template <class> class POLICY>
class GeometrySetChecker {
 public:
  explicit GeometrySetChecker(CHECKER& io_checker) : m_checker(io_checker) {}
  // The instance tree's visitor call: false stops the instance-tree search.
  bool Add(VxGeometryInstance* in_pInstance) {
    m_checker.BeginGeometryInstance(in_pInstance);
    POLICY<CHECKER>::Search(in_pInstance, m_checker);
    return m_checker.EndGeometryInstance();
  }

 private:
  CHECKER& m_checker;
};

// The instance tree's visitor of a nearest-first search: the instances nearest first along the
// segment, each searched nearest first, the nearest hit found so far pruning the instances still
// to visit (a segment parameter names the same point in every frame). A checker that stops ends
// the search. Add answers false only so that the tree reads the bound after each instance.
template <class CHECKER>
class NearestGeometrySetChecker {
 public:
  explicit NearestGeometrySetChecker(CHECKER& io_checker) : m_checker(io_checker) {}
  bool Add(VxGeometryInstance* in_pInstance) {
    if (m_bStopped) return false;
    m_checker.BeginGeometryInstance(in_pInstance);
    RayNearestSearchPolicy<CHECKER>::Search(in_pInstance, m_checker);
    m_bStopped = !m_checker.EndGeometryInstance();
    return false;
  }
  double GetMinDistance() const { return m_bStopped ? 0.0 : (double)m_checker.GetMinDistance(); }
  bool FinalCheck() { return false; }

 private:
  CHECKER& m_checker;
  bool m_bStopped = false;
};

// The box search of the room instances of one reverb-zone hierarchy: other instances are passed
// over; each of the hierarchy is searched with the zone visitor's local box.
template <class ZONE>
class RoomHierarchyChecker {
 public:
  RoomHierarchyChecker(ZONE& io_zone, VxRoomID in_hierarchy) : m_zone(io_zone), m_hierarchy(in_hierarchy) {}
  bool Add(VxGeometryInstance* in_pInstance) {
    if (in_pInstance->GetDescribedRoomHierarchyID() != m_hierarchy) return true;
    m_zone.BeginGeometryInstance(in_pInstance);
    BoxSearchPolicy<ZONE>::Search(in_pInstance, m_zone);
    return m_zone.EndGeometryInstance();
  }

 private:
  ZONE& m_zone;
  VxRoomID m_hierarchy;
};
