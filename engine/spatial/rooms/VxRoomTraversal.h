// CVxRoomTraversal: one search of the room graph from a listener's room, best first by the
// distance travelled from portal centre to portal centre. Keeps, per portal reached, every
// candidate path that no other beats on length, obstruction and occlusion together, then writes
// them into the portals' propagation paths. Audio thread only. A listener keeps one for all its
// searches: its node blocks, list of the portals reached and heap stay allocated between
// searches, so that a search over a graph it has seen before allocates nothing. Portal-to-portal
// distances come from the rooms' gateway distance tables; a portal points to its own nodes while
// a search runs, so that candidates need no lookup.
#pragma once

#include <cfloat>

#include "base/VxArray.h"
#include "base/VxHeap.h"
#include "base/VxSpatialAudioTypes.h"

class VxAcousticPortal;
class VxAcousticRoom;
class VxSoundGeometry;
class CVxSpatialAudioListener;

class CVxRoomTraversal {
 public:
  // No path, whatever depth is asked, crosses more portals than a propagation path holds.
  static constexpr VxUInt32 kMaxPortals = 8;

  struct NodeData {
    explicit NodeData(VxAcousticPortal* in_pPortal) : portal(in_pPortal) {}

    float obstruction;
    float occlusion;
    VxAcousticPortal* portal;
    VxAcousticRoom* room = nullptr;      // from which the path reaches the portal
    NodeData* parent = nullptr;          // the previous portal's node
    NodeData* pNextItem = nullptr;       // the free list's chain
    float length = FLT_MAX;
    VxUInt32 nodeCount = 0;
    NodeData* nextAlternative = nullptr;  // another node ending at the same portal
  };

  CVxRoomTraversal() : CVxRoomTraversal(nullptr, 0, FLT_MAX) {}
  CVxRoomTraversal(CVxSpatialAudioListener* in_pListener, VxUInt32 in_uMaxDepth, float in_fMaxLength);
  // Ready for another search (what it holds stays allocated).
  void Reset(CVxSpatialAudioListener* in_pListener, VxUInt32 in_uMaxDepth, float in_fMaxLength);
  ~CVxRoomTraversal();
  CVxRoomTraversal(const CVxRoomTraversal&) = delete;
  CVxRoomTraversal& operator=(const CVxRoomTraversal&) = delete;

  void Search(VxAcousticRoom* in_pListenerRoom, const VxSoundGeometry& in_geo);

 private:
  struct HeapItem {
    float key;
    NodeData* pNode;
  };
  struct HeapKeyPolicy {
    static float& Key(HeapItem& in_i) { return in_i.key; }
    static const float& Key(const HeapItem& in_i) { return in_i.key; }
  };

  // in_dCentreDistance: the distance between the portal's centre and in_pFrom's, from the room's
  // table; negative when the table has none (measured here then).
  void EvalPortal(VxAcousticPortal* in_pPortal, NodeData* in_pFrom, VxAcousticRoom* in_pRoom, double in_dCentreDistance);
  void EvalRoom(VxAcousticRoom* in_pRoom, NodeData* in_pFrom, VxAcousticRoom* in_pListenerRoom);
  NodeData* Pop();
  void Fill(NodeData* io_pNode, float in_fLength, float in_fObstruction, float in_fOcclusion, VxAcousticRoom* in_pRoom,
            NodeData* in_pFrom, VxUInt32 in_uNodeCount);
  NodeData* NewNode(VxAcousticPortal* in_pPortal);
  void RecordPaths(VxAcousticPortal* in_pListenerSidePortal, VxAcousticRoom* in_pListenerRoom, VxInt32 in_iSync);
  void FreeNodes();

  // Blocks of 8 nodes, kept until the traversal goes; free nodes chained through pNextItem.
  struct NodeBlock {
    NodeData nodes[8] = {NodeData(nullptr), NodeData(nullptr), NodeData(nullptr), NodeData(nullptr),
                         NodeData(nullptr), NodeData(nullptr), NodeData(nullptr), NodeData(nullptr)};
  };
  void DeleteNode(NodeData* in_pNode);
  VxArray<NodeBlock*, NodeBlock*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>> m_blocks;  // owned
  NodeData* m_pFreeNodes = nullptr;
  // The first node of each portal reached, in the order reached; each portal points back to its
  // own while the search runs (VxAcousticPortal::GetSearchNode).
  VxArray<NodeData*, NodeData*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>> m_reached;
  CVxHeap<float, HeapItem, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>, HeapKeyPolicy> m_heap;
  CVxSpatialAudioListener* m_pListener;
  const VxSoundGeometry* m_pGeo = nullptr;
  VxUInt32 m_uMaxDepth;
  float m_fMaxLength;
};
