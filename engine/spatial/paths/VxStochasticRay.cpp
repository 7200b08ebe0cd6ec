/*
 * Builds, compares and stores chains of reflecting planes and diffracting edges. A child chain is
 * made by copying its parent and adding one source; AddRay then stores a copy of it and counts its
 * hash. Lookup reads those counts alone, so the rays and the hash list must change together, and
 * the sources of a stored ray must not be altered in place. Hash and comparison look at the same
 * things, the instance and its plane or edge, and leave out hit points and zones.
 */
#include "spatial/paths/VxStochasticRay.h"

#include "base/VxHash.h"

bool StochasticSource::ComputeImage(const Vec3f& in_listener, const Vec3f& in_emitter, const Vec3f& in_previous,
                                    Vec3f& out_image) const {
  // An edge source takes no account of in_previous: its image is a point on the edge, and the
  // images after it start from there.
  if (m_pEdge) return m_pEdge->FindDiffractionPt(in_emitter, in_listener, out_image);
  VX_ASSERT(m_pReflector != nullptr);
  if (!m_pReflector) return false;
  const Vec3f& n = m_pReflector->Normal();
  const Vec3f p = m_pReflector->Position();
  // Mirrors the point by twice its distance to the plane, which needs a unit normal. For the plane
  // y = 0 with normal (0,1,0), the point (2,3,0) gives a dot product of -3 and lands on (2,-3,0).
  out_image = in_previous + n * (2.0f * (p - in_previous).Dot(n));
  return true;
}

bool operator!=(const StochasticSource& a, const StochasticSource& b) {
  const VxGeometryInstance* ia = a.getGeometryInstance();
  const VxGeometryInstance* ib = b.getGeometryInstance();
  // Instances are compared by ID, not by pointer, and a null instance counts as ID 0.
  const VxUInt64 idA = ia ? ia->ID().id : 0, idB = ib ? ib->ID().id : 0;
  if (idA != idB) return true;
  if (a.isEdgeSource() && b.isEdgeSource() && a.getDiffractionEdge() == b.getDiffractionEdge()) return false;
  // Reached when the edges differ or when one source is an edge and the other a plane; both cases
  // are unequal.
  if (a.isEdgeSource() || b.isEdgeSource()) return true;
  return a.getReflector() != b.getReflector();
}

// The sources are emptied before the other's are read, so copying a ray onto itself would lose
// them; the assignment operator tests for that. On failure the origin and direction are already
// replaced and no sources are left.
bool VxStochasticRay::Copy(const VxStochasticRay& in_other) {
  m_rayOrigin = in_other.m_rayOrigin;
  m_rayDirection = in_other.m_rayDirection;
  m_hash = 0;
  m_sources.RemoveAll();
  // The extra place lets a child add its source without growing the array again. The additions
  // below rely on this reservation and are not checked.
  if (m_sources.Reserve(in_other.m_sources.Length() + 1) != VX_Success) return false;
  for (VxUInt32 i = 0; i < in_other.m_sources.Length(); ++i) m_sources.AddLast(in_other.m_sources[i]);
  return true;
}

// True for a chain without sources as well, so a caller that cares must also ask IsValid.
bool VxStochasticRay::IsDirectDiffractionPath() const {
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i)
    if (!m_sources[i].isEdgeSource()) return false;
  return true;
}

// Fills the cache from a const method, so two threads must not hash the same ray at once.
VxUInt32 VxStochasticRay::ComputeHash() const {
  if (m_hash != 0) return m_hash;
  VX::FNVHash<VX::Hash32> h;
  // Hashing no bytes yields the starting value, which is what a ray without sources gets.
  VxUInt32 value = h.Compute(nullptr, 0);
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i) {
    const StochasticSource& s = m_sources[i];
    const VxUInt32 nodeID = s.isEdgeSource() ? s.getDiffractionEdge()->PathID()
                                             : (s.getReflector() ? s.getReflector()->PathID() : 0u);
    const VxUInt64 instanceID = s.getGeometryInstance() ? s.getGeometryInstance()->ID().id : 0;
    // Each source feeds its path ID and then its instance ID into one running hash, so the same
    // sources in another order normally give another value.
    h.Compute(&nodeID, sizeof(nodeID));
    value = h.Compute(&instanceID, sizeof(instanceID));
  }
  m_hash = value;
  return value;
}

bool SearchStochasticPath(const StochasticRayCollection& in_collection, const VxStochasticRay& in_ray) {
  for (VxUInt32 r = 0; r < in_collection.Length(); ++r) {
    const VxStochasticRay& other = in_collection[r];
    if (other.NumSources() != in_ray.NumSources()) continue;
    bool bSame = true;
    for (VxUInt32 i = 0; i < in_ray.NumSources() && bSame; ++i) bSame = !(other.Source(i) != in_ray.Source(i));
    if (bSame) return true;
  }
  return false;
}

bool VxStochasticCollectionHashList::HashIncrement(VxUInt32 in_hash) {
  if (VxStochasticCollectionHashListItem* p = m_list.Exists(in_hash)) {
    ++p->count;
    return true;
  }
  // The table is set up on first use, so a list that stays empty allocates no table.
  if (m_list.HashSize() == 0 && !m_list.Init(31)) return false;
  void* pMem = m_pool.Alloc();
  if (!pMem) return false;
  VxStochasticCollectionHashListItem* pItem = VxPlacementNew(pMem) VxStochasticCollectionHashListItem(in_hash, 1);
  // If the list refuses the item, its memory goes back to the pool and the counts stay as they
  // were.
  if (!m_list.SetNew(pItem)) {
    m_pool.Delete(pItem);
    return false;
  }
  return true;
}

void VxStochasticCollectionHashList::HashDecrement(VxUInt32 in_hash) {
  VxStochasticCollectionHashListItem* p = m_list.Exists(in_hash);
  if (!p) return;
  if (--p->count == 0) {
    // The item is unlinked before it is freed, as the list still points to it. A hash that is not
    // in the list is ignored.
    m_list.Unset(in_hash);
    m_pool.Delete(p);
  }
}

void VxStochasticCollectionHashList::RemoveAll() {
  // Takes the first item again each time, because unlinking it would break an iterator that stood
  // on it.
  while (!m_list.IsEmpty()) {
    VxStochasticCollectionHashListItem* p = *m_list.Begin();
    m_list.Unset(p->key);
    m_pool.Delete(p);
  }
}

void VxStochasticCollectionHashList::Term() {
  RemoveAll();
  m_list.Term();
}

void VxStochasticCollectionHashList::Transfer(VxStochasticCollectionHashList& io_other) {
  // Items live in the other's pool: re-count them here, then empty the other.
  Term();
  for (auto it = io_other.m_list.Begin(); it != io_other.m_list.End(); ++it)
    for (VxUInt32 c = 0; c < (*it)->count; ++c) HashIncrement((*it)->key);
  io_other.Term();
}

// The random state and the scene are kept. With the ray count of the last reset at 0, the
// discovery ratio reads 1.
void StochasticRayCollection::Clear(bool in_bClearVisibleEdges) {
  m_rays.RemoveAll();
  m_hashList.RemoveAll();
  if (in_bClearVisibleEdges) m_visibleEdges.Term();
  m_numCastRays = 0;
  m_edgeDiscoveryFrames = 3;
  m_numRaysAtLastReset = 0;
  m_numModifiedRays = 0;
}

void StochasticRayCollection::Term() {
  m_rays.Term();
  m_hashList.Term();
  m_visibleEdges.Term();
}

void StochasticRayCollection::Transfer(StochasticRayCollection& io_other) {
  m_rays.Term();
  m_rays.Transfer(io_other.m_rays);
  m_visibleEdges.Transfer(io_other.m_visibleEdges);
  // The hashes have to go with the rays: Exists reads nothing else, and would otherwise report
  // every moved ray as new.
  m_hashList.Transfer(io_other.m_hashList);
  m_pScene = io_other.m_pScene;
  m_numCastRays = io_other.m_numCastRays;
  m_randomState = io_other.m_randomState;
  m_savedRandomState = io_other.m_savedRandomState;
  m_edgeDiscoveryFrames = io_other.m_edgeDiscoveryFrames;
  io_other.m_pScene = nullptr;
  io_other.m_numCastRays = 0;
  io_other.m_randomState = State();
  io_other.m_savedRandomState = State();
  io_other.m_edgeDiscoveryFrames = 3;
}

bool StochasticRayCollection::Exists(const VxStochasticRay& in_ray) const {
  const bool bExists = m_hashList.Count(in_ray.ComputeHash()) > 0;
  // The full scan inside the assert shows up two different chains with one hash, or a list that is
  // out of step with the rays.
  VX_ASSERT(bExists == SearchStochasticPath(*this, in_ray));
  return bExists;
}

// Does not look for duplicates; the caller asks Exists first. A chain added twice is counted
// twice, and each removal takes one count off. in_ray must not be a ray of this collection, since
// appending can move the array.
VxStochasticRay* StochasticRayCollection::AddRay(const VxStochasticRay& in_ray) {
  VxStochasticRay* pRay = m_rays.AddLast();
  if (!pRay) return nullptr;
  if (pRay->Copy(in_ray) && m_hashList.HashIncrement(pRay->ComputeHash())) {
    IncrementNumberOfModifiedRays();
    return pRay;
  }
  // The ray was appended before its copy and its hash could fail, so it is taken off again.
  m_rays.RemoveLast();
  return nullptr;
}

StochasticRayCollection::Iterator StochasticRayCollection::RemoveRaySwap(Iterator& io_it) {
  IncrementNumberOfModifiedRays();
  // Must come before the erase, after which the iterator stands on another ray. The hash has to be
  // the one counted in AddRay, or the wrong count drops.
  m_hashList.HashDecrement(io_it->ComputeHash());
  return m_rays.EraseSwap(io_it);
}

// out_pSource points into out_ray and holds until its sources change. out_ray must be a different
// object from in_parent, and may be partly written on failure.
bool StochasticRayCollection::ComputeChild(const VxStochasticRay& in_parent, const Vec3d& in_origin,
                                           const Vec3f& in_direction, VxStochasticRay& out_ray,
                                           StochasticSource*& out_pSource) const {
  // A ninth source would make a chain no path record can hold.
  if (in_parent.NumSources() >= VX_MAX_STOCHASTIC_SOURCES) return false;
  if (!out_ray.Copy(in_parent)) return false;
  out_ray.m_rayOrigin = in_origin;
  out_ray.m_rayDirection = in_direction;
  out_pSource = out_ray.AddSource();
  return out_pSource != nullptr;
}

bool StochasticRayCollection::ComputeRay(const VxStochasticRay& in_parent, const Vec3d& in_origin,
                                         const Vec3f& in_direction, const VxImageSourcePlane* in_pPlane,
                                         const VxGeometryInstance* in_pInstance, const Vec3f& in_hit,
                                         VxStochasticRay& out_ray) const {
  StochasticSource* pSource = nullptr;
  if (!ComputeChild(in_parent, in_origin, in_direction, out_ray, pSource)) return false;
  // The new source has no plane or edge until this call. Setting it does not clear the cached
  // hash, so the child must not be hashed earlier.
  pSource->setReflector(in_pPlane, in_pInstance, in_hit);
  return true;
}

bool StochasticRayCollection::ComputeRay(const VxStochasticRay& in_parent, const Vec3d& in_origin,
                                         const Vec3f& in_direction, const CVxDiffractionEdge* in_pEdge,
                                         const VxGeometryInstance* in_pInstance, int in_zone, const Vec3f& in_hit,
                                         VxStochasticRay& out_ray) const {
  StochasticSource* pSource = nullptr;
  if (!ComputeChild(in_parent, in_origin, in_direction, out_ray, pSource)) return false;
  pSource->setDiffractionEdge(in_pEdge, in_pInstance, in_zone, in_hit);
  return true;
}
