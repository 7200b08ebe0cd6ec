/*
 * Turns the triangles of a mesh into planes, diffraction edges and receptor shapes, searchable
 * through two trees. The calls run Init, SetParams, Index, Unindex, Term. Index places each usable
 * triangle in a plane and in the triangle tree, sorts the triangles' sides to find neighbours, and
 * passes the sides that qualify to BuildEdges, which has OptimizeEdges merge straight runs and
 * IndexEdges make the receptors. Triangles, planes and edges hold raw pointers to one another, so
 * removals have to unlink an object before its memory goes.
 */
#include "spatial/VxGeometrySet.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "memory/VxMemoryMgr.h"
#include "base/VxHash.h"
#include "monitor/VxMonitor.h"

using namespace VX::SpatialAudio;

// Stands in for a surface index at or beyond numSurfs. Its non-zero transmission loss makes such a
// triangle count as opaque when Index classifies edges.
const VxAcousticSurface VxGeometrySet::sDefaultAcousticSurface = {0, 1.0f, nullptr};

// ---- Records ----------------------------------------------------------------------------------

static bool IsFinite3(const Vec3f& in_v) {
  return std::isfinite(in_v.x) && std::isfinite(in_v.y) && std::isfinite(in_v.z);
}

// The corners and pSet are stored before the checks, so a rejected triangle still knows its set,
// with a zero normal and no plane. The winding sets the facing: (0,0,0), (1,0,0), (0,1,0) gives
// the normal (0,0,1).
bool VxImageSourceTriangle::Init(const VxGeometrySet* in_pSet, const Vec3f& in_a, const Vec3f& in_b,
                                 const Vec3f& in_c) {
  pSet = in_pSet;
  pPlane = nullptr;
  A = in_a;
  B = in_b;
  C = in_c;
  Vec3f cross = (B - A).Cross(C - A);
  // Twice the triangle's area. It is zero for collinear or coinciding corners, and corners that
  // are finite but huge can overflow it to infinity, which is refused as well.
  float len = Length3(cross);
  // Not greater than 0 covers NaN; an infinite vertex gives no usable plane either.
  if (!(len > 0.0f) || !std::isfinite(len) || !IsFinite3(A) || !IsFinite3(B) || !IsFinite3(C)) {
    normal = Vec3f();
    return false;
  }
  normal = cross * (1.0f / len);
  return true;
}

// The lookup goes through the triangle's position in pSet's collisionTris, found by pointer
// subtraction, so with a set present this must be called on the array element itself and not on a
// copy.
const VxAcousticSurface& VxImageSourceTriangle::GetAcousticSurface() const {
  return pSet ? pSet->GetAcousticSurface(this) : VxGeometrySet::sDefaultAcousticSurface;
}

VxUInt16 VxImageSourceTriangle::GetSurfIdx() const { return pSet ? pSet->GetSurfIdx(this) : VX_INVALID_TRIANGLE; }

// Each side is split into a length and a unit direction: (0,3,4) becomes 5 and (0,0.6,0.8). A zero
// side gives length 0 and a zero direction, and then the normal is zero too.
void Vx3DParallelogram::Set(const Vec3f& in_origin, const Vec3f& in_side1, const Vec3f& in_side2) {
  origin = in_origin;
  side1Length = Length3(in_side1);
  side1 = Normalize3(in_side1);
  side2Length = Length3(in_side2);
  side2 = Normalize3(in_side2);
  normal = Normalize3(side1.Cross(side2));
}

// Grows the box it is given by the four corners without clearing it first, so the caller can
// gather several shapes in one box.
void Vx3DParallelogram::GetAABB(TBoundingBox<float>& io_box) const {
  const Vec3f s1 = Side1(), s2 = Side2();
  io_box.Update(origin);
  io_box.Update(origin + s1);
  io_box.Update(origin + s1 + s2);
  io_box.Update(origin + s2);
}

// Worked out anew from the shape at each call. IndexEdges inserts a receptor under this box and
// Unindex removes it under the same one, so the shape must not change in between.
RTRect<float> Vx3DParallelogram::Box() const {
  TBoundingBox<float> box;
  GetAABB(box);
  return RTRect<float>(box);
}

// The first triangle alone fixes normal, offset and hash; triangles added later change only the
// list and the area. The set ID goes into the hash along with the geometry, so the plane's
// identity depends on its set as well.
VxImageSourcePlane::VxImageSourcePlane(VxSpatialAudioID in_setID, const Vec3f& in_a, const Vec3f& in_b,
                                       const Vec3f& in_c) {
  m_normal = Normalize3((in_b - in_a).Cross(in_c - in_a));
  m_offset = m_normal.Dot(in_a);
  ResetHash();
  Hash(in_setID);
  Hash(m_normal);
  Hash(m_offset);
}

// Triangles still listed get their back pointer cleared so that none points at a dead plane. The
// edges are not deleted here, since the set owns them.
VxImageSourcePlane::~VxImageSourcePlane() {
  for (VxUInt32 i = 0; i < m_triangles.Length(); ++i) {
    VX_ASSERT(m_triangles[i]->pPlane == this);
    m_triangles[i]->pPlane = nullptr;
  }
  m_triangles.Term();
  m_edges.Term();
}

// The back pointer is written only once the list has taken the triangle. A non-null pPlane
// therefore means membership, which IndexTriangle and Unindex rely on.
bool VxImageSourcePlane::AddTriangle(VxImageSourceTriangle* in_pTri, float in_area) {
  if (!m_triangles.AddLast(in_pTri)) return false;
  in_pTri->pPlane = this;
  m_area += in_area;
  return true;
}

// Returns how many triangles remain, so that Unindex can delete the plane at 0. The triangle's
// pPlane is left as it was and the caller has to clear it.
VxUInt32 VxImageSourcePlane::RemoveTriangle(VxImageSourceTriangle* in_pTri) {
  if (m_triangles.Remove(in_pTri) != VX_Success) VX_ASSERT(false);
  return m_triangles.Length();
}

VxUInt32 VxImageSourcePlane::RemoveEdge(CVxDiffractionEdge* in_pEdge) {
  if (m_edges.Remove(in_pEdge) != VX_Success) VX_ASSERT(false);
  return m_edges.Length();
}

// ---- Working records of Index -------------------------------------------------------------------

// One side of the mesh: the smaller and larger vertex index, and the triangles and planes on it.
struct VxGeometrySet::AdjacencyData {
  // v0 is never greater than v1. tri0 and plane0 are filled first, so an invalid tri1 marks a side
  // with a triangle on one side only.
  VxUInt16 v0, v1;
  VxUInt16 tri0 = VX_INVALID_TRIANGLE;
  VxUInt16 tri1 = VX_INVALID_TRIANGLE;
  VxImageSourcePlane* plane0 = nullptr;
  VxImageSourcePlane* plane1 = nullptr;
};

// An edge and the two vertex indices it runs between; vertex lists name topologies by index.
struct VxGeometrySet::EdgeTopology {
  // Becomes null once the edge has been merged into another; the vertex fields then hold
  // kNoTopology.
  CVxDiffractionEdge* edge;
  VxUInt32 vertexStart;
  VxUInt32 vertexEnd;
};

namespace {
// Frees a category-0 working array on every way out of Index.
template <class T>
struct ScratchArray {
  T* p = nullptr;
  VxMemID memID;
  explicit ScratchArray(VxMemID in_memID) : memID(in_memID) {}
  ~ScratchArray() {
    if (p) VxFree(memID, p);
  }
  bool Alloc(size_t in_count) {
    // A count of 0 still asks for one element, so null can only mean failure. The memory is raw:
    // no constructor runs here and no destructor later, so elements must be assigned before they
    // are read.
    p = static_cast<T*>(VxAlloc(memID, (in_count ? in_count : 1) * sizeof(T)));
    return p != nullptr;
  }
};

// A triangle lies in a plane when each of its corners is within half a percent of its longest
// side from it. The tolerance and the area are the triangle's own, worked out once before the
// planes are tried: a rough mesh tries nearly every plane, so the test per plane is one distance.
struct CoplanarCandidate {
  explicit CoplanarCandidate(VxImageSourceTriangle* in_pTri) : pTri(in_pTri) {
    const Vec3f &a = pTri->A, &b = pTri->B, &c = pTri->C;
    // Squared lengths are compared so that only one root is needed. Sides of 3, 4 and 5 give l2 =
    // 25 and a tolerance of 0.005 * 5 = 0.025.
    float l2 = std::max((b - a).Dot(b - a), std::max((c - b).Dot(c - b), (c - a).Dot(c - a)));
    tolerance = 0.005f * std::sqrt(l2);
  }
  // Only distance from the plane counts, not facing, so two triangles back to back with opposite
  // windings share one plane. The negated comparison also turns away a NaN distance.
  bool LiesIn(const VxImageSourcePlane& in_plane) const {
    const Vec3f* pts[3] = {&pTri->A, &pTri->B, &pTri->C};
    for (const Vec3f* p : pts)
      if (!(std::fabs(in_plane.Normal().Dot(*p) - in_plane.Offset()) < tolerance)) return false;
    return true;
  }
  // False can mean either not coplanar or no memory for the list, so IndexTriangle looks at pPlane
  // instead of the result. The area is computed only once the plane has accepted the triangle.
  bool AddIfCoplanar(VxImageSourcePlane& io_plane) const {
    if (!LiesIn(io_plane)) return false;
    float area = 0.5f * Length3((pTri->B - pTri->A).Cross(pTri->C - pTri->A));
    return io_plane.AddTriangle(pTri, area);
  }
  VxImageSourceTriangle* pTri;
  float tolerance;
};

// Marks a vertex field that no longer names a vertex. Vertex indices are 16-bit, so no real one
// can equal it.
const VxUInt32 kNoTopology = ~0u;
}  // namespace

// ---- VxGeometrySet ------------------------------------------------------------------------------

VXRESULT VxGeometrySet::Init() {
  VXRESULT res = m_triangleIndex.Init();
  if (res == VX_Success) res = m_edgeIndex.Init();
  if (res != VX_Success) Term();
  return res;
}

VXRESULT VxGeometrySet::SetParams(VxGeometryParams& io_params) {
  // The set must not hold arrays yet: overwriting the pointers would lose the only reference to
  // memory it owns.
  VX_ASSERT(tris == NULL);
  VX_ASSERT(verts == NULL);
  VX_ASSERT(surfs == NULL);
  tris = io_params.Triangles;
  numTris = io_params.NumTriangles;
  verts = io_params.Vertices;
  numVerts = io_params.NumVertices;
  surfs = io_params.Surfaces;
  numSurfs = io_params.NumSurfaces;
  io_params.Triangles = nullptr;
  io_params.NumTriangles = 0;
  io_params.Vertices = nullptr;
  io_params.NumVertices = 0;
  io_params.Surfaces = nullptr;
  io_params.NumSurfaces = 0;
  bOwnsParams = true;
  bEnableDiffraction = io_params.bEnableDiffraction;
  bEnableDiffractionOnBoundaryEdges = io_params.bEnableDiffractionOnBoundaryEdges;
  bMonitoringDirty = true;
  return VX_Success;
}

Vec3f VxGeometrySet::GetVert(VxUInt32 in_index) const {
  if (in_index >= numVerts) return Vec3f();
  return Vec3f(verts[in_index].X, verts[in_index].Y, verts[in_index].Z);
}

// Has to be asked before GetVert is used, because GetVert answers an index out of range with the
// origin, and the triangle built from that could look perfectly valid.
bool VxGeometrySet::IsTriangleUsable(VxUInt16 in_tri) const {
  const VxTriangle& t = tris[in_tri];
  return t.point0 < numVerts && t.point1 < numVerts && t.point2 < numVerts;
}

VXRESULT VxGeometrySet::IndexTriangle(VxImageSourcePlanePool& io_planePool, VxUInt16 in_tri, bool& out_bPlaced) {
  out_bPlaced = false;
  VxImageSourceTriangle* pTri = &collisionTris[in_tri];
  const CoplanarCandidate candidate(pTri);
  // The first plane that accepts the triangle wins, so the grouping depends on the order of the
  // triangles in the mesh.
  for (VxUInt32 i = 0; i < m_PlanesIndex.Length() && !pTri->pPlane; ++i) candidate.AddIfCoplanar(*m_PlanesIndex[i]);
  if (!pTri->pPlane) {
    VxImageSourcePlane* pPlane = io_planePool.New(m_key, pTri->A, pTri->B, pTri->C);
    if (!pPlane) return VX_InsufficientMemory;
    candidate.AddIfCoplanar(*pPlane);
    if (!pTri->pPlane) {
      io_planePool.Delete(pPlane);
      return VX_InsufficientMemory;  // a fresh plane holds its own triangle unless memory is short
    }
    // The plane is not in the set's list, so Unindex could not find it and it has to be undone
    // here. Clearing pPlane matters: Unindex would otherwise follow it into the deleted plane.
    if (!m_PlanesIndex.AddLast(pPlane)) {
      pPlane->RemoveTriangle(pTri);
      pTri->pPlane = nullptr;
      io_planePool.Delete(pPlane);
      return VX_InsufficientMemory;
    }
  }
  // A triangle left out of the tree is only invisible to searches; indexing goes on.
  m_triangleIndex.Insert(pTri->Box(), pTri);
  out_bPlaced = true;
  return VX_Success;
}

// A failure after the working arrays are set up leaves the planes, edges and tree entries made so
// far in the set. Unindex copes with that partial state and has to be called before Term.
VXRESULT VxGeometrySet::Index(VxImageSourcePlanePool& io_planePool) {
  if (numTris == 0) {
    m_aabb = TBoundingBox<float>();
    return VX_Success;
  }
  collisionTris = static_cast<VxImageSourceTriangle*>(
      VxAllocAligned(VxMemID_SpatialAudio, sizeof(VxImageSourceTriangle) * numTris, 64));
  if (!collisionTris) return VX_InsufficientMemory;
  // All elements are constructed before anything can fail, because Unindex reads the pPlane of
  // every one of them, including those never reached by the loop below.
  for (VxUInt32 i = 0; i < numTris; ++i) VxPlacementNew(&collisionTris[i]) VxImageSourceTriangle();

  // Every side of every placed triangle, as (edge key << 32 | sequence): sorting gathers the
  // sides of one edge in triangle order, which is the order in which they connect.
  ScratchArray<VxUInt64> sides(VxMemID_Object);
  // Nothing has been placed yet, so freeing the triangle array is all the undoing needed.
  if (!sides.Alloc(3u * numTris)) {
    VxFree(VxMemID_SpatialAudio, collisionTris);
    collisionTris = nullptr;
    return VX_InsufficientMemory;
  }
  VxUInt32 numSides = 0;
  VXRESULT res = VX_Success;
  for (VxUInt32 i = 0; i < numTris && res == VX_Success; ++i) {
    const VxTriangle& t = tris[i];
    bool bValid = IsTriangleUsable((VxUInt16)i) &&
                  collisionTris[i].Init(this, GetVert(t.point0), GetVert(t.point1), GetVert(t.point2));
    if (!bValid) {
      // Init is not reached when a vertex index is out of range, so the set pointer is written
      // here to keep the surface lookup working for skipped triangles.
      collisionTris[i].pSet = this;
      VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_SetGeometryTriangleTooLarge, VX::Monitor::ErrorLevel_Error,
                                         VX::Monitor::MsgContext(), (int)i, (int)t.point0, (int)t.point1, (int)t.point2);
      continue;
    }
    bool bPlaced = false;
    res = IndexTriangle(io_planePool, (VxUInt16)i, bPlaced);
    if (!bPlaced) continue;
    const VxUInt16 v[3] = {t.point0, t.point1, t.point2};
    for (VxUInt32 s = 0; s < 3; ++s) {
      VxUInt32 a = v[s], b = v[(s + 1) % 3];
      VxUInt32 key = (std::min(a, b) << 16) | std::max(a, b);
      // Ordering the two indices gives neighbours the same key whichever way they run along the
      // side. Side 1 of triangle 2 between vertices 5 and 3 has key (3 << 16) | 5 and sequence 3 *
      // 2 + 1 = 7; dividing 7 by 3 later gives back triangle 2.
      sides.p[numSides++] = ((VxUInt64)key << 32) | (3u * i + s);
    }
  }

  ScratchArray<AdjacencyData> entries(VxMemID_Object);
  VxUInt32 numEntries = 0;
  // Each distinct key yields at most one entry, so the number of sides is a sufficient size.
  if (res == VX_Success && !entries.Alloc(numSides)) res = VX_InsufficientMemory;
  if (res == VX_Success) {
    std::sort(sides.p, sides.p + numSides);
    for (VxUInt32 s = 0; s < numSides;) {
      VxUInt32 key = (VxUInt32)(sides.p[s] >> 32);
      AdjacencyData entry;
      bool bExists = false;
      for (; s < numSides && (VxUInt32)(sides.p[s] >> 32) == key; ++s) {
        VxUInt16 t = (VxUInt16)((sides.p[s] & 0xFFFFFFFFu) / 3u);
        VxImageSourcePlane* p = collisionTris[t].pPlane;
        if (!bExists) {
          entry = AdjacencyData();
          entry.v0 = (VxUInt16)(key >> 16);
          entry.v1 = (VxUInt16)(key & 0xFFFF);
          bExists = true;
        }
        if (entry.tri0 != VX_INVALID_TRIANGLE && entry.tri1 != VX_INVALID_TRIANGLE)
          VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_SetGeometryTooManyTriangleConnected,
                                             VX::Monitor::ErrorLevel_Error, VX::Monitor::MsgContext(), (int)entry.tri0,
                                             (int)entry.tri1, (int)t, (int)entry.v0, (int)entry.v1);
        // With two triangles on a side, planes P and Q leave one entry holding both, a crease. P
        // and P cancel each other and leave none, so the diagonal of a flat quad never becomes an
        // edge.
        if (entry.tri0 == VX_INVALID_TRIANGLE) {
          entry.tri0 = t;
          entry.plane0 = p;
        } else if (entry.plane0 == p) {
          bExists = false;  // interior to a flat surface
        } else {
          entry.tri1 = t;  // a third triangle replaces the second (reported above)
          entry.plane1 = p;
        }
      }
      if (bExists) entries.p[numEntries++] = entry;
    }

    // Classification: boundaries clear watertightness; transparent sides bound no edge.
    bIsWatertight = true;
    VxUInt32 kept = 0;
    for (VxUInt32 e = 0; e < numEntries; ++e) {
      AdjacencyData d = entries.p[e];
      if (d.tri1 == VX_INVALID_TRIANGLE) {
        bIsWatertight = false;
        if (!bEnableDiffractionOnBoundaryEdges) continue;
      } else {
        bool bClear0 = GetAcousticSurface(tris[d.tri0].surface).transmissionLoss == 0.0f;
        bool bClear1 = GetAcousticSurface(tris[d.tri1].surface).transmissionLoss == 0.0f;
        if (bClear0 && bClear1) continue;
        // One clear and one opaque triangle: the opaque one is treated as ending here, like a
        // boundary. It moves into the first slot because BuildEdges reads only tri0 and plane0
        // when tri1 is invalid. The watertight flag is not touched, as there is no hole.
        if (bClear0 != bClear1) {
          if (!bEnableDiffractionOnBoundaryEdges) continue;
          if (bClear0) {
            d.tri0 = d.tri1;
            d.plane0 = d.plane1;
          }
          d.tri1 = VX_INVALID_TRIANGLE;
          d.plane1 = nullptr;
        }
      }
      // kept never runs ahead of e, so the survivors can be packed into the same array without
      // overwriting an entry still to be read.
      entries.p[kept++] = d;
    }
    numEntries = kept;
  }

  if (res == VX_Success && bEnableDiffraction && numEntries > 0) res = BuildEdges(entries.p, numEntries);

  if (res == VX_Success) {
    m_aabb = TBoundingBox<float>();
    RTRect<float> cover;
    if (!m_triangleIndex.IsEmpty()) {
      m_triangleIndex.AABB(cover);
      m_aabb.Update(cover.m_min);
      m_aabb.Update(cover.m_max);
    }
    // Receptors reach out from the surfaces, so the set's box has to cover them as well as the
    // triangles.
    if (!m_edgeIndex.IsEmpty()) {
      m_edgeIndex.AABB(cover);
      m_aabb.Update(cover.m_min);
      m_aabb.Update(cover.m_max);
    }
  }
  return res;
}

VXRESULT VxGeometrySet::BuildEdges(AdjacencyData* in_pEntries, VxUInt32 in_numEntries) {
  // Edge counts are 16-bit in the data model: a mesh with more candidates is refused.
  if (in_numEntries > 0xFFFFu) return VX_Fail;
  // Reserving room for all candidates up front means each new edge can go into m_Edges at once,
  // where Unindex finds it if a later step fails.
  if (m_Edges.Reserve(in_numEntries) != VX_Success) return VX_InsufficientMemory;
  ScratchArray<EdgeTopology> topo(VxMemID_SpatialAudioGeometry);
  if (!topo.Alloc(in_numEntries)) return VX_InsufficientMemory;

  // Finds the corner opposite the side. A triangle that repeats a vertex index has no area and was
  // skipped by Index, so a placed triangle has such a corner.
  auto thirdVertex = [this](VxUInt16 in_tri, const AdjacencyData& in_d) {
    const VxTriangle& t = tris[in_tri];
    const VxUInt16 v[3] = {t.point0, t.point1, t.point2};
    for (VxUInt16 x : v)
      if (x != in_d.v0 && x != in_d.v1) return GetVert(x);
    return GetVert(t.point0);
  };

  VXRESULT res = VX_Success;
  VxUInt32 numTopo = 0;
  for (VxUInt32 j = 0; j < in_numEntries; ++j) {
    const AdjacencyData& d = in_pEntries[j];
    CVxDiffractionEdge* pEdge = VxNew(VxMemID_SpatialAudioGeometry, CVxDiffractionEdge)(this);
    if (!pEdge) {
      res = VX_InsufficientMemory;
      break;
    }
    m_Edges.AddLast(pEdge);  // reserved above
    Vec3f s = GetVert(d.v0), e = GetVert(d.v1);
    if (d.tri1 == VX_INVALID_TRIANGLE) {
      pEdge->Init(s, e, thirdVertex(d.tri0, d), &collisionTris[d.tri0]);
      d.plane0->AddEdge(pEdge);
    } else {
      VX_ASSERT(d.plane0 != d.plane1);
      pEdge->Init(s, e, thirdVertex(d.tri0, d), &collisionTris[d.tri0], thirdVertex(d.tri1, d), &collisionTris[d.tri1]);
      d.plane0->AddEdge(pEdge);
      d.plane1->AddEdge(pEdge);
    }
    topo.p[numTopo++] = EdgeTopology{pEdge, d.v0, d.v1};
  }
  if (res == VX_Success) {
    OptimizeEdges(topo.p, numTopo);
    res = IndexEdges();
  }
  return res;
}

void VxGeometrySet::OptimizeEdges(EdgeTopology* io_pTopo, VxUInt32 in_numTopo) {
  // The vertex map as compact lists: for each vertex, the topologies that end there.
  ScratchArray<VxUInt32> count(VxMemID_SpatialAudioGeometry), first(VxMemID_SpatialAudioGeometry),
      list(VxMemID_SpatialAudioGeometry);
  // Merging only reduces the number of edges. Without memory for the lists the edges stay as they
  // are and indexing carries on.
  if (!count.Alloc(numVerts) || !first.Alloc(numVerts + 1u) || !list.Alloc(2u * in_numTopo)) return;  // unmerged
  for (VxUInt32 v = 0; v < numVerts; ++v) count.p[v] = 0;
  for (VxUInt32 k = 0; k < in_numTopo; ++k) {
    ++count.p[io_pTopo[k].vertexStart];
    ++count.p[io_pTopo[k].vertexEnd];
  }
  first.p[0] = 0;
  // Running sums place each vertex's list behind the previous one: counts 2, 1, 3 give starts 0,
  // 2, 3 and a total of 6. The counts are then zeroed and serve as fill positions, which brings
  // them back to their old values.
  for (VxUInt32 v = 0; v < numVerts; ++v) first.p[v + 1] = first.p[v] + count.p[v];
  for (VxUInt32 v = 0; v < numVerts; ++v) count.p[v] = 0;
  for (VxUInt32 k = 0; k < in_numTopo; ++k) {
    VxUInt32 a = io_pTopo[k].vertexStart, b = io_pTopo[k].vertexEnd;
    list.p[first.p[a] + count.p[a]++] = k;
    list.p[first.p[b] + count.p[b]++] = k;
  }

  auto planeOf = [](const VxImageSourceTriangle* in_pTri) { return in_pTri ? in_pTri->pPlane : nullptr; };
  for (VxUInt32 v = 0; v < numVerts; ++v) {
    // Only a vertex where exactly two edges end can lie inside a run. One edge means a free end,
    // three or more a junction.
    if (count.p[v] != 2) continue;
    EdgeTopology& t0 = io_pTopo[list.p[first.p[v]]];
    EdgeTopology& t1 = io_pTopo[list.p[first.p[v] + 1]];
    CVxDiffractionEdge* e0 = t0.edge;
    CVxDiffractionEdge* e1 = t1.edge;
    if (!e0 || !e1 || e0 == e1) continue;
    // The absolute value accepts edges that run in opposite senses: a dot product of -1 gives 1 -
    // 1 = 0 and passes just like +1.
    if (!(1.0f - std::fabs(e0->direction.Dot(e1->direction)) < VX_SA_EPSILON)) continue;
    // Only a run between the same two planes is one edge; anything else stays apart.
    VxImageSourcePlane *p00 = planeOf(e0->surf0), *p01 = planeOf(e0->surf1);
    VxImageSourcePlane *p10 = planeOf(e1->surf0), *p11 = planeOf(e1->surf1);
    // The same two planes may be stored in either order. For one-sided edges the second plane is
    // null in both, and null matches null.
    if (!((p00 == p10 && p01 == p11) || (p00 == p11 && p01 == p10))) continue;
    count.p[v] = 0;
    if (t0.vertexStart == v) t0.vertexStart = kNoTopology; else t0.vertexEnd = kNoTopology;
    if (t1.vertexStart == v) t1.vertexStart = kNoTopology; else t1.vertexEnd = kNoTopology;

    // One percent of the shorter edge, so lengths 2 and 3 give 0.02. The cases below find which
    // ends meet; e0 keeps its direction, and its start moves only when e1 joins there. With e0
    // from 0 to 2 and e1 from 0 to -3, the start goes to -3 and the length becomes 5.
    float tolerance = 0.01f * std::min(e0->length, e1->length);
    Vec3f s0 = e0->start, en0 = e0->End(), s1 = e1->start, en1 = e1->End();
    VxUInt32 linked;
    if (Length3(s0 - s1) < tolerance) {
      e0->start = s0 + e1->direction * e1->length;
      linked = t1.vertexEnd;
      t0.vertexStart = linked;
    } else if (Length3(en0 - en1) < tolerance) {
      linked = t1.vertexStart;
      t0.vertexEnd = linked;
    } else if (Length3(s0 - en1) < tolerance) {
      e0->start = s0 - e1->direction * e1->length;
      linked = t1.vertexStart;
      t0.vertexStart = linked;
    } else {
      linked = t1.vertexEnd;
      t0.vertexEnd = linked;
    }
    e0->length += e1->length;
    // The far vertex's list now names the merged edge.
    VxUInt32 idx0 = (VxUInt32)(&t0 - io_pTopo), idx1 = (VxUInt32)(&t1 - io_pTopo);
    // This lets a run fold up step by step. With edges 0-1, 1-2 and 2-3 in line, vertex 1 merges
    // the first two, vertex 2's list then names the merged edge 0-2, and visiting vertex 2 extends
    // it to 0-3.
    if (linked != kNoTopology)
      for (VxUInt32 k = 0; k < count.p[linked]; ++k)
        if (list.p[first.p[linked] + k] == idx1) list.p[first.p[linked] + k] = idx0;
    m_Edges.Remove(e1);  // order kept
    // Both planes must forget the edge before it is deleted. The second test avoids removing it
    // twice from the same plane, which would trip the assertion in RemoveEdge.
    if (p10) p10->RemoveEdge(e1);
    if (p11 && p11 != p10) p11->RemoveEdge(e1);
    VxDelete(VxMemID_SpatialAudioGeometry, e1);
    t1.edge = nullptr;
    t1.vertexStart = t1.vertexEnd = kNoTopology;
  }
}

VXRESULT VxGeometrySet::IndexEdges() {
  const float kFltEpsilon = 1.1920929e-7f;
  VxUInt32 uReceptors = 0;
  for (VxUInt32 i = 0; i < m_Edges.Length(); ++i) {
    CVxDiffractionEdge* e = m_Edges[i];
    // Done after merging, when start and length have their final values.
    e->ComputeHash();
    // Normals that cancel leave no direction between them, so such an edge gets two receptors. The
    // second loop makes the same choice, and the two must stay in step because this count sizes
    // the array.
    uReceptors += Length3(e->normal0 + e->normal1) <= kFltEpsilon ? 2 : 1;
  }
  if (uReceptors > 0xFFFFu) return VX_Fail;  // beyond the 16-bit receptor count
  numEdgeReceptors = 0;
  if (uReceptors == 0) return VX_Success;
  edgeReceptors = static_cast<VxEdgeReceptor*>(VxAllocAligned(VxMemID_SpatialAudio, sizeof(VxEdgeReceptor) * uReceptors, 16));
  if (!edgeReceptors) return VX_Success;  // the set simply has no receptors
  numEdgeReceptors = (VxUInt16)uReceptors;
  VxUInt32 r = 0;
  auto add = [&](CVxDiffractionEdge* in_pEdge, const Vec3f& in_origin, const Vec3f& in_side1, const Vec3f& in_side2) {
    VxEdgeReceptor* pRec = VxPlacementNew(&edgeReceptors[r++]) VxEdgeReceptor();
    pRec->pEdge = in_pEdge;
    pRec->shape.Set(in_origin, in_side1, in_side2);
    // The tree keeps the address of the array element, so the receptor array must not move or be
    // freed while its entries are in the tree.
    m_edgeIndex.Insert(pRec->shape.Box(), pRec);
  };
  for (VxUInt32 i = 0; i < m_Edges.Length(); ++i) {
    CVxDiffractionEdge* e = m_Edges[i];
    const float L = e->length;
    Vec3f side1 = e->direction * L;
    VxImageSourcePlane* p0 = e->surf0 ? e->surf0->pPlane : nullptr;
    VxImageSourcePlane* p1 = e->surf1 ? e->surf1->pPlane : nullptr;
    Vec3f nsum = e->normal0 + e->normal1;
    if (Length3(nsum) > kFltEpsilon) {
      // The width is the larger plane's area divided by the edge length, capped at the length. For
      // L = 4, an area of 6 gives 1.5, while 20 gives 5 and is cut to 4. All triangles have been
      // placed by now, so the areas are complete.
      float area = 0.0f;
      if (p0) area = std::max(area, p0->Area());
      if (p1) area = std::max(area, p1->Area());
      float w = L;
      if (area > 0.0f && L > 0.0f) w = std::min(L, area / L);
      add(e, e->start, side1, Normalize3(nsum) * w);
    } else {
      // The first rectangle stands along normal0, centred on the edge; the second lies at right
      // angles to it and covers half the width on one side only. With L = 4 and an area of 6, w is
      // 1.5: the first reaches 0.75 each way, the second 0.75 from the edge.
      float w = L;
      if (p0 && L > 0.0f) w = std::min(L, p0->Area() / L);
      Vec3f side2 = e->normal0 * w;
      add(e, e->start - side2 * 0.5f, side1, side2);
      Vec3f v = Normalize3(e->normal0.Cross(e->direction)) * (w * 0.5f);
      add(e, e->start - v, side1, v);
    }
  }
  return VX_Success;
}

void VxGeometrySet::Unindex(VxImageSourcePlanePool& io_planePool) {
  if (collisionTris) {
    for (VxUInt32 i = 0; i < numTris; ++i) {
      VxImageSourceTriangle* pTri = &collisionTris[i];
      if (!pTri->pPlane) continue;  // skipped when indexed: never in the tree
      // The box is rebuilt from the corners to find the entry, so the corners must still be those
      // that were inserted. The entry has to go before the array it points into is freed.
      m_triangleIndex.Remove(pTri->Box(), pTri);
      VxImageSourcePlane* pPlane = pTri->pPlane;
      // The last triangle to leave takes the plane with it, so m_PlanesIndex ends up empty, as
      // Term asserts. The plane's destructor only drops its edge pointers, so the edges can be
      // deleted afterwards.
      if (pPlane->RemoveTriangle(pTri) == 0) {
        m_PlanesIndex.RemoveSwap(pPlane);
        io_planePool.Delete(pPlane);
      }
      pTri->pPlane = nullptr;
    }
    VxFree(VxMemID_SpatialAudio, collisionTris);
    collisionTris = nullptr;
  }
  for (VxUInt32 i = 0; i < m_Edges.Length(); ++i) VxDelete(VxMemID_SpatialAudioGeometry, m_Edges[i]);
  if (edgeReceptors) {
    for (VxUInt32 i = 0; i < numEdgeReceptors; ++i) m_edgeIndex.Remove(edgeReceptors[i].shape.Box(), &edgeReceptors[i]);
    VxFree(VxMemID_SpatialAudio, edgeReceptors);
    edgeReceptors = nullptr;
  }
  numEdgeReceptors = 0;
  m_Edges.RemoveAll();
}

// Can run more than once, for instance after a failed Init and again from the destructor:
// ownership is given up after the first release and the pointers and counts are reset. Arrays that
// are not owned are merely let go.
void VxGeometrySet::Term() {
  if (bOwnsParams) {
    if (tris) VxFree(VxMemID_SpatialAudioGeometry, tris);
    if (verts) VxFree(VxMemID_SpatialAudioGeometry, verts);
    if (surfs) {
      // The names hang off the surface records, so they have to be freed while the array is still
      // there.
      for (VxUInt32 i = 0; i < numSurfs; ++i)
        if (surfs[i].strName) VxFree(VxMemID_SpatialAudioGeometry, const_cast<char*>(surfs[i].strName));
      VxFree(VxMemID_SpatialAudioGeometry, surfs);
    }
    bOwnsParams = false;
  }
  VX_ASSERT(collisionTris == NULL);
  VX_ASSERT(edgeReceptors == NULL);
  VX_ASSERT(m_PlanesIndex.IsEmpty());
  m_PlanesIndex.Term();
  for (VxUInt32 i = 0; i < m_Edges.Length(); ++i) VxDelete(VxMemID_SpatialAudioGeometry, m_Edges[i]);
  m_Edges.Term();
  m_triangleIndex.Term();
  m_edgeIndex.Term();
  tris = nullptr;
  verts = nullptr;
  surfs = nullptr;
  numTris = numVerts = numSurfs = numEdgeReceptors = 0;
}
