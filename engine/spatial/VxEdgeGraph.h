// Placed diffraction edges and sets of them, and the edge graph: for each placed edge, the placed
// edges seen from each of its two diffraction zones. The links live in the geometry instances
// (one VxEdgeVisibilitySet per linked edge) under one read/write lock; stand-alone
// VxEdgeInstanceSets (per-ray and per-emitter working sets) are not locked.
#pragma once

#include "base/VxArray.h"
#include "monitor/VxPerf.h"  // g_spatialAudioComputedEdges
#include "soundengine/VxReadWriteLock.h"
#include "spatial/VxDiffractionEdge.h"

class VxGeometryInstance;

// An edge of a set as one instance places it.
struct VxEdgeInstance {
  const CVxDiffractionEdge* edge = nullptr;   // borrowed from the set
  const VxGeometryInstance* geometry = nullptr;  // borrowed
};

typedef VxArray<const CVxDiffractionEdge*, const CVxDiffractionEdge*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>>
    VxEdgeArray;

// The edges of one instance, sorted by path ID; equal path IDs are one element.
struct VxEdgesByInstance {
  VxEdgeArray edges;
  const VxGeometryInstance* pInstance = nullptr;  // borrowed
  VxUInt64 key = 0;                               // the instance's ID
};

// Edges grouped by instance (sorted by instance ID, then path ID). No entry is ever empty;
// Length() is the number of edges. Adding, union and transfer may allocate (categories 10, 11).
class VxEdgeInstanceSet {
 public:
  VxEdgeInstanceSet() {}
  ~VxEdgeInstanceSet() { Term(); }
  VxEdgeInstanceSet(const VxEdgeInstanceSet&) = delete;
  VxEdgeInstanceSet& operator=(const VxEdgeInstanceSet&) = delete;

  // True when the edge was not there; false when it was, or when memory was short.
  bool AddEdge(const VxEdgeInstance& in_edgeInstance);
  bool HasEdge(const VxEdgeInstance& in_edgeInstance) const;
  VxUInt32 Length() const { return m_uTotal; }
  VxUInt32 NumInstances() const { return m_entries.Length(); }
  // Removes that instance's entry; false when there was none.
  bool Clear(VxUInt64 in_instanceID);
  void Term();
  // Removes every edge that the other set holds for the same instance.
  void SubtractSet(const VxEdgeInstanceSet& in_other);
  // Adds every edge of the other set; false (nothing changed) when the merged array cannot be had.
  bool UnionSet(const VxEdgeInstanceSet& in_other);
  // The number of instance IDs present in both.
  static VxUInt32 CountIntersection(const VxEdgeInstanceSet& in_a, const VxEdgeInstanceSet& in_b);
  void Transfer(VxEdgeInstanceSet& io_other);

  // Walks the edges in instance-ID then path-ID order.
  class Iter {
   public:
    explicit Iter(const VxEdgeInstanceSet* in_pSet = nullptr) : m_pSet(in_pSet) {}
    bool Done() const { return !m_pSet || m_uEntry >= m_pSet->m_entries.Length(); }
    void Next() {
      if (++m_uEdge >= m_pSet->m_entries[m_uEntry]->edges.Length()) NextInstance();
    }
    void NextEdge() { ++m_uEdge; }
    void NextInstance() {
      ++m_uEntry;
      m_uEdge = 0;
    }
    bool DoneEdgesForInstance() const { return m_uEdge >= m_pSet->m_entries[m_uEntry]->edges.Length(); }
    const VxGeometryInstance* GetGeometryInstance() const { return m_pSet->m_entries[m_uEntry]->pInstance; }
    const CVxDiffractionEdge* GetEdge() const { return m_pSet->m_entries[m_uEntry]->edges[m_uEdge]; }
    VxEdgeInstance GetEdgeInstance() const { return VxEdgeInstance{GetEdge(), GetGeometryInstance()}; }

   protected:
    const VxEdgeInstanceSet* m_pSet;
    VxUInt32 m_uEntry = 0;
    VxUInt32 m_uEdge = 0;
  };

  // The links of one placed edge in one zone; holds the graph's read lock for its whole life, so
  // no link can be added meanwhile (its thread must not add links either).
  class EdgeLinkIter : public Iter {
   public:
    EdgeLinkIter(const VxEdgeInstance& in_edgeInstance, int in_zone);
    ~EdgeLinkIter();
    EdgeLinkIter(const EdgeLinkIter&) = delete;
    EdgeLinkIter& operator=(const EdgeLinkIter&) = delete;
  };

 private:
  typedef VxArray<VxEdgesByInstance*, VxEdgesByInstance*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>> EntryArray;
  // The position of the instance's entry, or where it would go.
  VxUInt32 LowerBound(VxUInt64 in_id) const;
  static void DeleteEntry(VxEdgesByInstance* in_pEntry);

  EntryArray m_entries;  // owned entries
  VxUInt32 m_uTotal = 0;
};

// The links of one edge: one set per diffraction zone (0 and 1).
class VxEdgeVisibilitySet {
 public:
  ~VxEdgeVisibilitySet() { Term(); }
  VxEdgeInstanceSet& GetZone(int in_zone) {
    VX_ASSERT(in_zone >= 0 && in_zone < 2);
    return m_zones[in_zone];
  }
  // Under the write lock: into zone 0 when either zone is 0, into zone 1 when either is 1.
  bool AddEdge(const VxEdgeInstance& in_edge, int in_zoneA, int in_zoneB);
  // Under a read lock, the membership test; then under the write lock, the insertion.
  bool InsertEdge(VxEdgeInstanceSet& io_set, const VxEdgeInstance& in_edge);
  bool HasEdge(const VxEdgeInstance& in_edge, int in_zone) const {
    return (in_zone == 0 || in_zone == 1) && m_zones[in_zone].HasEdge(in_edge);
  }
  // Under the write lock.
  void Term();
  void Clear() { Term(); }
  // No lock: the audio thread's clears, while no job reads the graph.
  void Clear(VxUInt64 in_instanceID);
  // Removes the links to the given edges from both zones, the monitor's link count with them.
  void Subtract(const VxEdgeInstanceSet& in_edges);
  bool IsEmpty() const { return m_zones[0].Length() == 0 && m_zones[1].Length() == 0; }

  static VxReadWriteLock edgeVisibilityLock;

 private:
  VxEdgeInstanceSet m_zones[2];
};

typedef VxReadWriteLock::AutoReadLock EdgeReadLock;
typedef VxReadWriteLock::AutoWriteLock EdgeWriteLock;

// g_spatialAudioComputedEdges (the monitor's count of links in all visibility sets) changes
// under the write lock, except in the two audio-thread clears.

class CVxEdgeGraph {
 public:
  // Under the write lock: the visibility set of from's edge (created when absent; false when it
  // cannot be), then AddEdge(to, zones). Allocates.
  static bool AddLink(const VxEdgeInstance& in_from, const VxEdgeInstance& in_to, int in_zoneA, int in_zoneB);
  // Under a read lock.
  static bool HasLink(const VxEdgeInstance& in_from, const VxEdgeInstance& in_to, int in_zone);
};
