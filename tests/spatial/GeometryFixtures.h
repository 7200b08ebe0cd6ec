// Meshes built in code for the geometry tests (box, shoebox, 90 degree corner, U-wall, crease,
// fold, heightfield), and the step that hands a mesh to a geometry set as the game would: arrays
// copied into category 10, which the set then owns. A scene with sets and placed instances; a
// watcher of the monitor's error items.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "memory/VxMemoryMgr.h"
#include "spatial/VxGeometrySet.h"
#include "spatial/VxScene.h"
#include "support/ScopedMemoryMgr.h"
#include "support/MonitorTestSupport.h"

namespace vxtest {

struct Mesh {
  std::vector<VxVertex> verts;
  std::vector<VxTriangle> tris;
  std::vector<VxAcousticSurface> surfs;
  bool diffraction = true;
  bool boundaryDiffraction = false;

  VxUInt16 V(float x, float y, float z) {
    verts.push_back(VxVertex{x, y, z});
    return (VxUInt16)(verts.size() - 1);
  }
  void T(VxUInt16 a, VxUInt16 b, VxUInt16 c, VxUInt16 surf = VX_SPATIAL_INVALID_INDEX) {
    VxTriangle t;
    t.point0 = a;
    t.point1 = b;
    t.point2 = c;
    t.surface = surf;
    tris.push_back(t);
  }
  // Two triangles a-b-c, a-c-d.
  void Quad(VxUInt16 a, VxUInt16 b, VxUInt16 c, VxUInt16 d, VxUInt16 surf = VX_SPATIAL_INVALID_INDEX) {
    T(a, b, c, surf);
    T(a, c, d, surf);
  }
  VxUInt16 Surface(float in_tl) {
    surfs.push_back(VxAcousticSurface{0, in_tl, nullptr});
    return (VxUInt16)(surfs.size() - 1);
  }

  template <class T>
  static T* Copy(const std::vector<T>& in_v) {
    if (in_v.empty()) return nullptr;
    T* p = static_cast<T*>(VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(T) * in_v.size()));
    std::memcpy(static_cast<void*>(p), in_v.data(), sizeof(T) * in_v.size());
    return p;
  }
  // Parameters owning copies of the arrays (what the database keeps).
  VxGeometryParams Params() const { return ParamsOver(Copy(verts), Copy(tris), Copy(surfs)); }
  // Parameters over the mesh's own arrays, for the public call, which copies them.
  VxGeometryParams Borrowed() { return ParamsOver(verts.data(), tris.data(), surfs.data()); }

 private:
  VxGeometryParams ParamsOver(VxVertex* in_pVerts, VxTriangle* in_pTris, VxAcousticSurface* in_pSurfs) const {
    VxGeometryParams p;
    p.Vertices = in_pVerts;
    p.NumVertices = (VxUInt16)verts.size();
    p.Triangles = in_pTris;
    p.NumTriangles = (VxUInt16)tris.size();
    p.Surfaces = in_pSurfs;
    p.NumSurfaces = (VxUInt16)surfs.size();
    p.bEnableDiffraction = diffraction;
    p.bEnableDiffractionOnBoundaryEdges = boundaryDiffraction;
    return p;
  }
};

// The closed box [0, sx] x [0, sy] x [0, sz]: 8 vertices, 12 triangles wound outward. The faces
// are, in order, x = 0, x = sx, y = 0, y = sy, z = 0, z = sz, each with its own surface index
// from in_faceSurf (invalid by default).
inline Mesh BoxMesh(float sx, float sy, float sz, const VxUInt16* in_faceSurf = nullptr) {
  Mesh m;
  VxUInt16 v[8];
  for (int i = 0; i < 8; ++i) v[i] = m.V(i & 1 ? sx : 0.0f, i & 2 ? sy : 0.0f, i & 4 ? sz : 0.0f);
  auto s = [&](int f) { return in_faceSurf ? in_faceSurf[f] : VX_SPATIAL_INVALID_INDEX; };
  m.Quad(v[0], v[4], v[6], v[2], s(0));  // x = 0
  m.Quad(v[1], v[3], v[7], v[5], s(1));  // x = sx
  m.Quad(v[0], v[1], v[5], v[4], s(2));  // y = 0
  m.Quad(v[2], v[6], v[7], v[3], s(3));  // y = sy
  m.Quad(v[0], v[2], v[3], v[1], s(4));  // z = 0
  m.Quad(v[4], v[5], v[7], v[6], s(5));  // z = sz
  return m;
}

// A set made, initialised, given the mesh and indexed; Unindexed and deleted at scope end.
class IndexedSet {
 public:
  explicit IndexedSet(const Mesh& in_mesh, VxUInt64 in_id = 1) : m_set(VxSpatialAudioID(in_id)) {
    m_initResult = m_set.Init();
    VxGeometryParams p = in_mesh.Params();
    m_set.SetParams(p);
    m_result = m_initResult == VX_Success ? m_set.Index(m_pool) : m_initResult;
  }
  ~IndexedSet() {
    m_set.Unindex(m_pool);
    m_set.Term();
  }
  VxGeometrySet* operator->() { return &m_set; }
  VxGeometrySet& Set() { return m_set; }
  VXRESULT Result() const { return m_result; }

 private:
  VxImageSourcePlanePool m_pool;
  VxGeometrySet m_set;
  VXRESULT m_initResult = VX_Fail;
  VXRESULT m_result = VX_Fail;
};

// The shoebox room x 0-10, y 0-6, z 0-4: 12 triangles, faces in BoxMesh's order.
inline Mesh ShoeboxMesh() { return BoxMesh(10, 6, 4); }

// A 90 degree corner: the walls x = 0 (0 <= y <= 6) and y = 0 (0 <= x <= 6), both 0 <= z <= 4,
// meeting along the z axis. Four triangles.
inline Mesh CornerMesh() {
  Mesh m;
  VxUInt16 o0 = m.V(0, 0, 0), o1 = m.V(0, 0, 4);
  VxUInt16 y0 = m.V(0, 6, 0), y1 = m.V(0, 6, 4), x0 = m.V(6, 0, 0), x1 = m.V(6, 0, 4);
  m.Quad(o0, y0, y1, o1);
  m.Quad(o0, o1, x1, x0);
  return m;
}

// A U-wall open towards +y: the back wall y = 0 (0 <= x <= 10) and the side walls x = 0 and x = 10
// (0 <= y <= 6), all 0 <= z <= 4. Six triangles: back 0-1, side x = 0 2-3, side x = 10 4-5.
inline Mesh UWallMesh() {
  Mesh m;
  VxUInt16 a0 = m.V(0, 0, 0), a1 = m.V(0, 0, 4), b0 = m.V(10, 0, 0), b1 = m.V(10, 0, 4);
  VxUInt16 c0 = m.V(0, 6, 0), c1 = m.V(0, 6, 4), d0 = m.V(10, 6, 0), d1 = m.V(10, 6, 4);
  m.Quad(a0, a1, b1, b0);
  m.Quad(a0, c0, c1, a1);
  m.Quad(b0, b1, d1, d0);
  return m;
}

inline VxGeometryInstanceParams Placement(Vec3d in_pos, VxVector in_front = {0, 0, 1}, VxVector in_up = {0, 1, 0},
                                   VxVector in_scale = {1, 1, 1}) {
  VxGeometryInstanceParams p;
  p.PositionAndOrientation.SetPosition(in_pos.x, in_pos.y, in_pos.z);
  p.PositionAndOrientation.SetOrientation(in_front, in_up);
  p.Scale = in_scale;
  return p;
}


// A rotated, scaled placement: local z (front) to world +x, local y (up) to world +z, so local x
// goes to side = up x front = +y; scaled by (2, 0.5, 1.5) along local x, y, z; then moved to in_pos.
inline VxGeometryInstanceParams RotatedScaled(Vec3d in_pos) {
  return Placement(in_pos, {1, 0, 0}, {0, 0, 1}, {2, 0.5f, 1.5f});
}

// One set, one scene, instances placed in it.
struct World {
  ScopedMemoryMgr mem;
  VxImageSourcePlanePool pool;
  std::vector<VxGeometrySet*> sets;
  VxScene scene;
  World() { EXPECT_EQ(VX_Success, scene.Init()); }
  ~World() {
    while (scene.HasGeometry()) scene.RemoveAndDeleteGeometryInstance((*scene.GetGeometryInstances().Begin())->ID());
    scene.Term();
    for (VxGeometrySet* s : sets) {
      s->Unindex(pool);
      delete s;
    }
  }
  VxGeometrySet* AddSet(const Mesh& in_mesh) {
    VxGeometrySet* s = new VxGeometrySet(VxSpatialAudioID(sets.size() + 1));
    EXPECT_EQ(VX_Success, s->Init());
    VxGeometryParams p = in_mesh.Params();
    s->SetParams(p);
    EXPECT_EQ(VX_Success, s->Index(pool));
    sets.push_back(s);
    return s;
  }
  VxGeometryInstance* Place(VxUInt64 in_id, VxGeometrySet* in_pSet, const VxGeometryInstanceParams& in_params, int in_floor = 0) {
    VxGeometryInstance* inst = scene.AddGeometryInstance(VxSpatialAudioID(in_id), in_pSet);
    inst->SetParams(in_params, in_floor);
    scene.Index(inst);
    return inst;
  }
};

// The solid wall x in [-5, 5], y in [0, 4] at z = in_z, facing +z (two triangles).
inline void AddWall(Mesh& io_m, float in_z) {
  VxUInt16 a = io_m.V(-5, 0, in_z), b = io_m.V(5, 0, in_z), c = io_m.V(5, 4, in_z), d = io_m.V(-5, 4, in_z);
  io_m.Quad(a, b, c, d);
}

// A door facing +z, centred on (x, y, 0), half depth 0.5, from room 1 (front) to room 2 (back).
inline VxPortalParams DoorAt(double in_x, double in_y, float in_halfWidth, float in_halfHeight,
                             bool in_bEnabled = true) {
  VxPortalParams p;
  p.Transform.SetPosition(in_x, in_y, 0.0);
  p.Transform.SetOrientation(VxVector{0, 0, 1}, VxVector{0, 1, 0});
  p.Extent.halfWidth = in_halfWidth;
  p.Extent.halfHeight = in_halfHeight;
  p.Extent.halfDepth = 0.5f;
  p.bEnabled = in_bEnabled;
  p.FrontRoom = VxRoomID(1);
  p.BackRoom = VxRoomID(2);
  return p;
}

// The error items posted while it watches, read through a recording sink.
struct ErrorWatcher {
  explicit ErrorWatcher(MonitorScope& io_monitor) : monitor(io_monitor) {
    monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
    sink.Clear();
  }
  ~ErrorWatcher() { monitor->Unregister(&sink); }
  std::vector<ErrorItemFields> Take() {
    monitor->DispatchNotification();
    std::vector<ErrorItemFields> out;
    for (const auto& item : sink.Items(VxMonitorData::MonitorDataMessage)) out.push_back(ParseErrorItem(item));
    sink.Clear();
    return out;
  }
  MonitorScope& monitor;
  RecordingSink sink;
};

// The argument bytes of an error item made of 32-bit integers.
inline std::vector<VxUInt8> IntArgs(std::initializer_list<VxInt32> in_values) {
  std::vector<VxUInt8> out;
  for (VxInt32 v : in_values) {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&v);
    out.insert(out.end(), p, p + 4);
  }
  return out;
}

}  // namespace vxtest
