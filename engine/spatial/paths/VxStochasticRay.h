// The records the stochastic reflection engine carries from frame to frame: a ray is a chain of
// sources (a reflecting plane or a diffracting edge of a placed instance) with the segment that
// leaves its last source; a collection holds distinct rays with its random-generator state, the
// edges its last casting found visible and its discovery counters. Duplicate chains are found
// through a counting list of ray hashes. Written by one spatial-audio task at a time; nothing
// locks. Rays of up to eight sources allocate nothing of their own; beyond, category 11.
#pragma once

#include "base/VxArray.h"
#include "base/VxDynaBlkPool.h"
#include "base/VxHashList.h"
#include "spatial/VxDiffractionEdge.h"
#include "spatial/VxEdgeGraph.h"
#include "spatial/VxGeometryInstance.h"
#include "spatial/VxImageSourcePlane.h"

class VxScene;

// The longest chain a ray may carry: the path records that validated rays become hold eight
// points.
constexpr VxUInt32 VX_MAX_STOCHASTIC_SOURCES = 8;

class StochasticSource {
 public:
  StochasticSource() {}

  void setReflector(const VxImageSourcePlane* in_pPlane, const VxGeometryInstance* in_pInstance, const Vec3f& in_hit) {
    m_pReflector = in_pPlane;
    m_pEdge = nullptr;
    m_pInstance = in_pInstance;
    m_hitPoint = in_hit;
  }
  void setDiffractionEdge(const CVxDiffractionEdge* in_pEdge, const VxGeometryInstance* in_pInstance, int in_zone,
                          const Vec3f& in_hit) {
    m_pReflector = nullptr;
    m_pEdge = in_pEdge;
    m_pInstance = in_pInstance;
    m_zone = in_zone;
    m_hitPoint = in_hit;
  }

  bool isEdgeSource() const { return m_pEdge != nullptr; }
  VxEdgeInstance getEdgeInstance() const {
    VX_ASSERT(isEdgeSource());
    VxEdgeInstance e;
    e.edge = m_pEdge;
    e.geometry = m_pInstance;
    return e;
  }
  const Vec3f& getHitPoint() const { return m_hitPoint; }
  int getDiffractionZone() const { return m_zone; }
  const VxImageSourcePlane* getReflector() const { return m_pReflector; }
  const CVxDiffractionEdge* getDiffractionEdge() const { return m_pEdge; }
  const VxGeometryInstance* getGeometryInstance() const { return m_pInstance; }

  // The image of in_previous through this source, all in the source instance's frame: its mirror
  // image in a reflector's plane; for an edge, the edge's diffraction point between the emitter
  // and the listener (false when it lies off the edge).
  bool ComputeImage(const Vec3f& in_listener, const Vec3f& in_emitter, const Vec3f& in_previous, Vec3f& out_image) const;

 private:
  Vec3f m_hitPoint{0.0f, 0.0f, 0.0f};
  int m_zone = 0;
  const VxImageSourcePlane* m_pReflector = nullptr;  // borrowed
  const CVxDiffractionEdge* m_pEdge = nullptr;       // borrowed
  const VxGeometryInstance* m_pInstance = nullptr;   // borrowed
};

// Equal when on instances of one ID and the same edge, or both reflectors and the same plane;
// hit points and zones take no part.
bool operator!=(const StochasticSource& a, const StochasticSource& b);

class VxStochasticRay {
 public:
  typedef VxArray<StochasticSource, const StochasticSource&,
                  VxHybridAllocator<8 * sizeof(StochasticSource), 8, VxMemID_SpatialAudioPaths>,
                  VxGrowByPolicy_Hybrid<8>, VxAssignmentMovePolicy<StochasticSource>>
      SourceArray;

  VxStochasticRay() {}
  virtual ~VxStochasticRay() { m_sources.Term(); }
  VxStochasticRay(const VxStochasticRay& in_other) { Copy(in_other); }
  VxStochasticRay& operator=(const VxStochasticRay& in_other) {
    if (this != &in_other) Copy(in_other);
    return *this;
  }
  // Origin, direction and sources, with room for one source more; the hash is recomputed. False
  // when memory runs out.
  bool Copy(const VxStochasticRay& in_other);
  void Transfer(VxStochasticRay& io_other) {
    m_rayOrigin = io_other.m_rayOrigin;
    m_rayDirection = io_other.m_rayDirection;
    m_sources.Transfer(io_other.m_sources);
    m_hash = io_other.m_hash;
  }

  bool IsValid() const { return m_sources.Length() > 0; }
  bool IsDirectDiffractionPath() const;
  // FNV-1 32 over, per source, its edge's (else its plane's) path ID and its instance's ID;
  // cached (0: not computed yet).
  VxUInt32 ComputeHash() const;

  VxUInt32 NumSources() const { return m_sources.Length(); }
  const StochasticSource& Source(VxUInt32 i) const { return m_sources[i]; }
  // Appends a source; false when memory fails.
  StochasticSource* AddSource() {
    m_hash = 0;
    return m_sources.AddLast();
  }
  // A source made at that position (the later ones move up); null when memory fails.
  StochasticSource* InsertSource(VxUInt32 in_index) {
    m_hash = 0;
    return m_sources.Insert(in_index);
  }
  void RemoveSource(VxUInt32 in_index) {
    m_hash = 0;
    m_sources.Erase(in_index);
  }

  Vec3d m_rayOrigin{0.0, 0.0, 0.0};
  Vec3f m_rayDirection{0.0f, 0.0f, 0.0f};

 private:
  SourceArray m_sources;
  mutable VxUInt32 m_hash = 0;
};

class StochasticRayCollection;
// Whether the collection holds a ray with the same sources, one by one (linear scan).
bool SearchStochasticPath(const StochasticRayCollection& in_collection, const VxStochasticRay& in_ray);

// A multiset of ray hashes.
struct VxStochasticCollectionHashListItem {
  VxStochasticCollectionHashListItem(VxUInt32 in_key, VxUInt32 in_count) : key(in_key), count(in_count) {}
  VxStochasticCollectionHashListItem* pNextItem = nullptr;
  VxUInt32 key;
  VxUInt32 count;
};

class VxStochasticCollectionHashList {
 public:
  ~VxStochasticCollectionHashList() { Term(); }
  bool HashIncrement(VxUInt32 in_hash);
  void HashDecrement(VxUInt32 in_hash);
  VxUInt32 Count(VxUInt32 in_hash) const {
    const VxStochasticCollectionHashListItem* p = m_list.Exists(in_hash);
    return p ? p->count : 0;
  }
  void RemoveAll();
  void Term();
  void Transfer(VxStochasticCollectionHashList& io_other);

 private:
  VxHashListBare<VxUInt32, VxStochasticCollectionHashListItem, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>> m_list;
  VxDynaBlkPool<VxStochasticCollectionHashListItem, 800, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>> m_pool;
};

class StochasticRayCollection {
 public:
  typedef VxArray<VxStochasticRay, const VxStochasticRay&, VxArrayAllocatorAlignedSimd<VxMemID_SpatialAudioPaths>,
                  VxGrowByPolicy_Proportional, VxTransferMovePolicy<VxStochasticRay>>
      RayArray;
  typedef RayArray::Iterator Iterator;

  // The three seeds of the engine's 64-bit LCG: two primary, one secondary.
  struct State {
    VxUInt64 primarySeed0 = 1;
    VxUInt64 primarySeed1 = 3;
    VxUInt64 secondarySeed = 7;
    void ResetSecondaryRaySeed() { secondarySeed = primarySeed0 ^ primarySeed1; }
  };

  StochasticRayCollection() {}
  ~StochasticRayCollection() { Term(); }
  StochasticRayCollection(const StochasticRayCollection&) = delete;
  StochasticRayCollection& operator=(const StochasticRayCollection&) = delete;

  // Every ray and hash gone, the visible edges too when asked; counters back to their start.
  void Clear(bool in_bClearVisibleEdges);
  void Term();
  // Takes the other's rays, edges and hashes; the other is left as new.
  void Transfer(StochasticRayCollection& io_other);

  VxUInt32 Length() const { return m_rays.Length(); }
  const VxStochasticRay& operator[](VxUInt32 i) const { return m_rays[i]; }
  Iterator Begin() const { return m_rays.Begin(); }
  Iterator End() const { return m_rays.End(); }

  // From the hash list alone.
  bool Exists(const VxStochasticRay& in_ray) const;
  // A copy appended and its hash counted; null (nothing changed) on failure.
  VxStochasticRay* AddRay(const VxStochasticRay& in_ray);
  // The last ray moves into the place; the iterator then designates it.
  Iterator RemoveRaySwap(Iterator& io_it);

  // A child of in_parent: its sources and one more, leaving from in_origin along in_direction.
  // The collection is not changed. False when memory fails or the chain is already as long as a
  // path record can hold.
  bool ComputeRay(const VxStochasticRay& in_parent, const Vec3d& in_origin, const Vec3f& in_direction,
                  const VxImageSourcePlane* in_pPlane, const VxGeometryInstance* in_pInstance, const Vec3f& in_hit,
                  VxStochasticRay& out_ray) const;
  bool ComputeRay(const VxStochasticRay& in_parent, const Vec3d& in_origin, const Vec3f& in_direction,
                  const CVxDiffractionEdge* in_pEdge, const VxGeometryInstance* in_pInstance, int in_zone,
                  const Vec3f& in_hit, VxStochasticRay& out_ray) const;

  void IncrementNbRays() { ++m_numCastRays; }
  VxUInt32 GetNbCastedRays() const { return m_numCastRays; }
  VxScene* GetScene() const { return m_pScene; }
  void SetScene(VxScene* in_pScene) { m_pScene = in_pScene; }
  VxEdgeInstanceSet& GetVisibleEdges() { return m_visibleEdges; }
  const VxEdgeInstanceSet& GetVisibleEdges() const { return m_visibleEdges; }
  State& GetRandomState() { return m_randomState; }
  void ResetRandomState() { m_randomState = State(); }
  void SaveCurrentRandomState() { m_savedRandomState = m_randomState; }
  void RestorePreviousRandomState() { m_randomState = m_savedRandomState; }
  void ResetHashTable() { m_hashList.RemoveAll(); }
  void ClearVisibleEdges() { m_visibleEdges.Term(); }

  void IncrementNumberOfModifiedRays() { ++m_numModifiedRays; }
  float GetRayDiscoveryRatio() const {
    return m_numRaysAtLastReset ? (float)m_numModifiedRays / (float)m_numRaysAtLastReset : 1.0f;
  }
  void ResetRayDiscoveryRatio() {
    m_numModifiedRays = 0;
    m_numRaysAtLastReset = m_rays.Length();
  }
  void SetNbOfDiscoveredEdges(VxUInt32 in_count) {
    if (in_count != 0) m_edgeDiscoveryFrames = 3;
  }
  bool DecrementEdgeDiscoveryFames() {
    if (m_edgeDiscoveryFrames <= 0) return false;
    --m_edgeDiscoveryFrames;
    return true;
  }
  bool EdgeDiscovered() const { return m_edgeDiscoveryFrames > 0; }
  // Frames left during which new diffraction edges are still looked for.
  VxUInt32 EdgeDiscoveryFrames() const { return m_edgeDiscoveryFrames > 0 ? (VxUInt32)m_edgeDiscoveryFrames : 0; }

 private:
  bool ComputeChild(const VxStochasticRay& in_parent, const Vec3d& in_origin, const Vec3f& in_direction,
                    VxStochasticRay& out_ray, StochasticSource*& out_pSource) const;

  RayArray m_rays;
  VxEdgeInstanceSet m_visibleEdges;
  VxStochasticCollectionHashList m_hashList;
  VxScene* m_pScene = nullptr;  // borrowed
  VxUInt32 m_numCastRays = 0;
  State m_randomState;
  State m_savedRandomState;
  VxInt32 m_edgeDiscoveryFrames = 3;
  VxUInt32 m_numRaysAtLastReset = 0;
  VxUInt32 m_numModifiedRays = 0;
};

// The polyline of one diffracted ray, kept only for the authoring tool's display: positions up to
// eight inside the record, more from category 14.
class VxDiffractionRay {
 public:
  typedef VxArray<Vec3d, const Vec3d&, VxHybridAllocator<8 * sizeof(Vec3d), 8, VxMemID_Profiler>, VxGrowByPolicy_Hybrid<8>,
                  VxAssignmentMovePolicy<Vec3d>>
      PositionArray;

  VxDiffractionRay() {}
  virtual ~VxDiffractionRay() { m_positions.Term(); }
  VxDiffractionRay(const VxDiffractionRay&) = delete;
  VxDiffractionRay& operator=(const VxDiffractionRay& in_other) {
    if (this != &in_other) {
      m_positions.Term();
      Copy(in_other);
    }
    return *this;
  }
  // Origin, direction and positions; the positions stay as they were when memory runs out.
  void Copy(const VxDiffractionRay& in_other) {
    m_origin = in_other.m_origin;
    m_direction = in_other.m_direction;
    m_positions.Copy(in_other.m_positions);
  }
  void Transfer(VxDiffractionRay& io_other) {
    m_origin = io_other.m_origin;
    m_direction = io_other.m_direction;
    m_positions.Transfer(io_other.m_positions);
  }
  void SetOrigin(const Vec3d& in_origin) { m_origin = in_origin; }
  void SetDirection(const Vec3f& in_direction) { m_direction = in_direction; }
  const Vec3d& GetOrigin() const { return m_origin; }
  const Vec3f& GetDirection() const { return m_direction; }
  PositionArray& GetPositions() { return m_positions; }
  const PositionArray& GetPositions() const { return m_positions; }

 private:
  Vec3d m_origin{0.0, 0.0, 0.0};
  Vec3f m_direction{0.0f, 0.0f, 0.0f};
  PositionArray m_positions;
};

// A listener's diffraction rays (display only; nothing in path computation reads them).
class VxDiffractionRayCollection
    : public VxArray<VxDiffractionRay, const VxDiffractionRay&, VxArrayAllocatorNoAlign<VxMemID_Profiler>,
                     VxGrowByPolicy_Proportional, VxTransferMovePolicy<VxDiffractionRay>> {
 public:
  ~VxDiffractionRayCollection() { this->Term(); }
  // A copy of the parent (when given) leaving from in_origin along in_direction, the origin
  // appended to its positions; null when memory fails.
  VxDiffractionRay* AddRay(const Vec3d& in_origin, const Vec3f& in_direction, const VxDiffractionRay* in_pParent) {
    VxDiffractionRay* pRay = this->AddLast();
    if (!pRay) return nullptr;
    if (in_pParent) pRay->Copy(*in_pParent);
    pRay->SetOrigin(in_origin);
    pRay->SetDirection(in_direction);
    pRay->GetPositions().AddLast(in_origin);
    return pRay;
  }
};
