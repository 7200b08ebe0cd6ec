#include "spatial/VxEdgeGraph.h"

#include "memory/VxMemoryMgr.h"
#include "spatial/VxGeometryInstance.h"

VxReadWriteLock VxEdgeVisibilitySet::edgeVisibilityLock;

namespace {
VxUInt64 InstanceKey(const VxGeometryInstance* in_p) { return in_p->ID().id; }

// The position of the first edge whose path ID is not below in_id.
VxUInt32 EdgeLowerBound(const VxEdgeArray& in_edges, VxUInt32 in_id) {
  VxUInt32 lo = 0, hi = in_edges.Length();
  while (lo < hi) {
    VxUInt32 mid = (lo + hi) / 2;
    if (in_edges[mid]->PathID() < in_id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}
bool HasPathID(const VxEdgeArray& in_edges, VxUInt32 in_id) {
  VxUInt32 i = EdgeLowerBound(in_edges, in_id);
  return i < in_edges.Length() && in_edges[i]->PathID() == in_id;
}
}  // namespace

// ---- VxEdgeInstanceSet --------------------------------------------------------------------------

VxUInt32 VxEdgeInstanceSet::LowerBound(VxUInt64 in_id) const {
  VxUInt32 lo = 0, hi = m_entries.Length();
  while (lo < hi) {
    VxUInt32 mid = (lo + hi) / 2;
    if (m_entries[mid]->key < in_id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void VxEdgeInstanceSet::DeleteEntry(VxEdgesByInstance* in_pEntry) {
  in_pEntry->edges.Term();
  VxDelete(VxMemID_SpatialAudioGeometry, in_pEntry);
}

bool VxEdgeInstanceSet::AddEdge(const VxEdgeInstance& in_edgeInstance) {
  VX_ASSERT(in_edgeInstance.edge->IsValid());
  VX_ASSERT(in_edgeInstance.geometry != nullptr);
  VxUInt64 id = InstanceKey(in_edgeInstance.geometry);
  VxUInt32 pos = LowerBound(id);
  VxEdgesByInstance* pEntry = pos < m_entries.Length() && m_entries[pos]->key == id ? m_entries[pos] : nullptr;
  bool bNewEntry = false;
  if (!pEntry) {
    pEntry = VxNew(VxMemID_SpatialAudioGeometry, VxEdgesByInstance)();
    if (!pEntry) return false;
    VxEdgesByInstance** ppSlot = m_entries.Insert(pos);
    if (!ppSlot) {
      DeleteEntry(pEntry);
      return false;
    }
    *ppSlot = pEntry;
    pEntry->key = id;
    bNewEntry = true;
  }
  pEntry->pInstance = in_edgeInstance.geometry;
  VxUInt32 pathID = in_edgeInstance.edge->PathID();
  VxUInt32 at = EdgeLowerBound(pEntry->edges, pathID);
  if (at < pEntry->edges.Length() && pEntry->edges[at]->PathID() == pathID) return false;
  const CVxDiffractionEdge** ppEdge = pEntry->edges.Insert(at);
  if (!ppEdge) {
    if (bNewEntry) {
      m_entries.Erase(pos);
      DeleteEntry(pEntry);
    }
    return false;
  }
  *ppEdge = in_edgeInstance.edge;
  ++m_uTotal;
  return true;
}

bool VxEdgeInstanceSet::HasEdge(const VxEdgeInstance& in_edgeInstance) const {
  VX_ASSERT(in_edgeInstance.edge->IsValid());
  VxUInt64 id = InstanceKey(in_edgeInstance.geometry);
  VxUInt32 pos = LowerBound(id);
  return pos < m_entries.Length() && m_entries[pos]->key == id &&
         HasPathID(m_entries[pos]->edges, in_edgeInstance.edge->PathID());
}

bool VxEdgeInstanceSet::Clear(VxUInt64 in_instanceID) {
  VxUInt32 pos = LowerBound(in_instanceID);
  if (pos >= m_entries.Length() || m_entries[pos]->key != in_instanceID) return false;
  m_uTotal -= m_entries[pos]->edges.Length();
  DeleteEntry(m_entries[pos]);
  m_entries.Erase(pos);
  return true;
}

void VxEdgeInstanceSet::Term() {
  for (VxUInt32 i = 0; i < m_entries.Length(); ++i) DeleteEntry(m_entries[i]);
  m_entries.Term();
  m_uTotal = 0;
}

void VxEdgeInstanceSet::SubtractSet(const VxEdgeInstanceSet& in_other) {
  m_uTotal = 0;
  VxUInt32 write = 0, j = 0;
  for (VxUInt32 i = 0; i < m_entries.Length(); ++i) {
    VxEdgesByInstance* pEntry = m_entries[i];
    while (j < in_other.m_entries.Length() && in_other.m_entries[j]->key < pEntry->key) ++j;
    if (j < in_other.m_entries.Length() && in_other.m_entries[j]->key == pEntry->key) {
      // Keep the edges that equal none of the other's (order kept).
      const VxEdgeArray& rem = in_other.m_entries[j]->edges;
      VxUInt32 w = 0;
      for (VxUInt32 k = 0; k < pEntry->edges.Length(); ++k)
        if (!HasPathID(rem, pEntry->edges[k]->PathID())) pEntry->edges[w++] = pEntry->edges[k];
      pEntry->edges.Resize(w);
      ++j;
      if (w == 0) {
        DeleteEntry(pEntry);
        continue;
      }
    }
    m_entries[write++] = pEntry;
    m_uTotal += pEntry->edges.Length();
  }
  m_entries.Resize(write);
}

VxUInt32 VxEdgeInstanceSet::CountIntersection(const VxEdgeInstanceSet& in_a, const VxEdgeInstanceSet& in_b) {
  VxUInt32 i = 0, j = 0, n = 0;
  while (i < in_a.m_entries.Length() && j < in_b.m_entries.Length()) {
    VxUInt64 a = in_a.m_entries[i]->key, b = in_b.m_entries[j]->key;
    if (a == b) {
      ++n;
      ++i;
      ++j;
    } else if (a < b) {
      ++i;
    } else {
      ++j;
    }
  }
  return n;
}

bool VxEdgeInstanceSet::UnionSet(const VxEdgeInstanceSet& in_other) {
  EntryArray merged;
  VxUInt32 size = m_entries.Length() + in_other.m_entries.Length() - CountIntersection(*this, in_other);
  if (merged.Reserve(size) != VX_Success) return false;
  VxUInt32 i = 0, j = 0;
  auto copyOf = [](const VxEdgesByInstance* in_pSrc) -> VxEdgesByInstance* {
    VxEdgesByInstance* p = VxNew(VxMemID_SpatialAudioGeometry, VxEdgesByInstance)();
    if (!p) return nullptr;
    if (p->edges.Copy(in_pSrc->edges) != VX_Success) {
      DeleteEntry(p);
      return nullptr;
    }
    p->pInstance = in_pSrc->pInstance;
    p->key = in_pSrc->key;
    return p;
  };
  while (i < m_entries.Length() || j < in_other.m_entries.Length()) {
    bool bMine = j >= in_other.m_entries.Length() || (i < m_entries.Length() && m_entries[i]->key < in_other.m_entries[j]->key);
    bool bTheirs = i >= m_entries.Length() || (j < in_other.m_entries.Length() && in_other.m_entries[j]->key < m_entries[i]->key);
    if (bMine) {
      merged.AddLast(m_entries[i++]);
    } else if (bTheirs) {
      if (VxEdgesByInstance* p = copyOf(in_other.m_entries[j])) merged.AddLast(p);
      ++j;
    } else {
      VxEdgesByInstance* pMine = m_entries[i++];
      const VxEdgeArray& theirs = in_other.m_entries[j++]->edges;
      VxEdgeArray both;
      VxUInt32 a = 0, b = 0;
      if (both.Reserve(pMine->edges.Length() + theirs.Length()) == VX_Success) {
        while (a < pMine->edges.Length() || b < theirs.Length()) {
          if (b >= theirs.Length() || (a < pMine->edges.Length() && pMine->edges[a]->PathID() <= theirs[b]->PathID())) {
            if (b < theirs.Length() && pMine->edges[a]->PathID() == theirs[b]->PathID()) ++b;  // ours stays
            both.AddLast(pMine->edges[a++]);
          } else {
            both.AddLast(theirs[b++]);
          }
        }
        pMine->edges.Transfer(both);
      }
      merged.AddLast(pMine);
    }
  }
  m_entries.Transfer(merged);
  m_uTotal = 0;
  for (VxUInt32 k = 0; k < m_entries.Length(); ++k) m_uTotal += m_entries[k]->edges.Length();
  return true;
}

void VxEdgeInstanceSet::Transfer(VxEdgeInstanceSet& io_other) {
  Term();
  m_entries.Transfer(io_other.m_entries);
  m_uTotal = io_other.m_uTotal;
  io_other.m_uTotal = 0;
}

VxEdgeInstanceSet::EdgeLinkIter::EdgeLinkIter(const VxEdgeInstance& in_edgeInstance, int in_zone) {
  VxEdgeVisibilitySet::edgeVisibilityLock.ReadLock();
  VX_ASSERT(in_edgeInstance.geometry != nullptr);
  VxEdgeVisibilitySet* pSet = in_edgeInstance.geometry->GetEdgeVisibilitySet(in_edgeInstance.edge);
  if (pSet && (in_zone == 0 || in_zone == 1)) m_pSet = &pSet->GetZone(in_zone);
}

VxEdgeInstanceSet::EdgeLinkIter::~EdgeLinkIter() { VxEdgeVisibilitySet::edgeVisibilityLock.ReadUnlock(); }

// ---- VxEdgeVisibilitySet ------------------------------------------------------------------------

bool VxEdgeVisibilitySet::InsertEdge(VxEdgeInstanceSet& io_set, const VxEdgeInstance& in_edge) {
  {
    EdgeReadLock lock(edgeVisibilityLock);
    if (io_set.HasEdge(in_edge)) return false;
  }
  EdgeWriteLock lock(edgeVisibilityLock);
  if (!io_set.AddEdge(in_edge)) return false;
  ++g_spatialAudioComputedEdges;
  return true;
}

bool VxEdgeVisibilitySet::AddEdge(const VxEdgeInstance& in_edge, int in_zoneA, int in_zoneB) {
  VX_ASSERT(in_edge.edge->IsValid());
  EdgeWriteLock lock(edgeVisibilityLock);
  bool bAdded = false;
  if (in_zoneA == 0 || in_zoneB == 0) bAdded = InsertEdge(m_zones[0], in_edge);
  if (in_zoneA == 1 || in_zoneB == 1) bAdded = InsertEdge(m_zones[1], in_edge) || bAdded;
  return bAdded;
}

void VxEdgeVisibilitySet::Term() {
  EdgeWriteLock lock(edgeVisibilityLock);
  g_spatialAudioComputedEdges -= m_zones[0].Length() + m_zones[1].Length();
  m_zones[0].Term();
  m_zones[1].Term();
}

void VxEdgeVisibilitySet::Clear(VxUInt64 in_instanceID) {
  VxUInt32 before = m_zones[0].Length() + m_zones[1].Length();
  m_zones[0].Clear(in_instanceID);
  m_zones[1].Clear(in_instanceID);
  g_spatialAudioComputedEdges -= before - (m_zones[0].Length() + m_zones[1].Length());
}

void VxEdgeVisibilitySet::Subtract(const VxEdgeInstanceSet& in_edges) {
  const VxUInt32 before = m_zones[0].Length() + m_zones[1].Length();
  m_zones[0].SubtractSet(in_edges);
  m_zones[1].SubtractSet(in_edges);
  g_spatialAudioComputedEdges -= before - (m_zones[0].Length() + m_zones[1].Length());
}

// ---- CVxEdgeGraph -------------------------------------------------------------------------------

bool CVxEdgeGraph::AddLink(const VxEdgeInstance& in_from, const VxEdgeInstance& in_to, int in_zoneA, int in_zoneB) {
  EdgeWriteLock lock(VxEdgeVisibilitySet::edgeVisibilityLock);
  VxEdgeVisibilitySet* pSet = const_cast<VxGeometryInstance*>(in_from.geometry)->GetOrAddEdgeVisibilitySet(in_from.edge);
  if (!pSet) return false;
  return pSet->AddEdge(in_to, in_zoneA, in_zoneB);
}

bool CVxEdgeGraph::HasLink(const VxEdgeInstance& in_from, const VxEdgeInstance& in_to, int in_zone) {
  EdgeReadLock lock(VxEdgeVisibilitySet::edgeVisibilityLock);
  VxEdgeVisibilitySet* pSet = in_from.geometry->GetEdgeVisibilitySet(in_from.edge);
  return pSet && pSet->HasEdge(in_to, in_zone);
}
