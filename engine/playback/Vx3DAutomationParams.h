// The 3D automation parameters of a node whose sound follows authored paths, and the clone each
// playing context moves. CVx3DAutomationParamsEx is the node's: it owns the vertex and play-list
// arrays (memory category 2) and the path state its plays share. CVx3DAutomationParams is a
// context's clone (category 5): it borrows the node's arrays and keeps its own position, mode,
// transition time and looping flag. Audio thread (the node's data also on the bank thread under
// the global lock); no lock of their own.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gameobjects/VxPath.h"

// The bank form of a play list: the index of its first vertex and its number of vertices.
struct VxPathListItemOffset {
  VxUInt32 ulVerticesOffset = 0;
  VxInt32 iNumVertices = 0;
};

struct Vx3DAutomationParams {
  VxUniqueID m_pathOwner = 0;          // the node whose settings these are
  VxVector m_Position;                 // RTPC offset (38 X, 40 Y, 39 Z) plus the path's movement
  VxPathMode m_ePathMode = 0;
  VxInt32 m_TransitionTime = 0;        // ms: the duration of every list's last vertex
  VxPathVertex* m_pArrayVertex = nullptr;  // every list's vertices, list after list
  VxUInt32 m_ulNumVertices = 0;
  VxPathListItem* m_pArrayPlaylist = nullptr;
  VxUInt32 m_ulNumPlaylistItem : 31;
  VxUInt32 m_bIsLooping : 1;
  Vx3DAutomationParams() : m_ulNumPlaylistItem(0), m_bIsLooping(0) {}
};

class CVx3DAutomationParams {
 public:
  CVx3DAutomationParams() {}
  // A clone: the arrays are shared, not copied.
  CVx3DAutomationParams(const CVx3DAutomationParams& in_o) : m_Params(in_o.m_Params) {}
  CVx3DAutomationParams& operator=(const CVx3DAutomationParams&) = delete;
  virtual ~CVx3DAutomationParams() {}

  Vx3DAutomationParams* GetParams() { return &m_Params; }
  const Vx3DAutomationParams* GetParams() const { return &m_Params; }
  VxUniqueID GetPathOwner() const { return m_Params.m_pathOwner; }
  void SetPathOwner(VxUniqueID in_id) { m_Params.m_pathOwner = in_id; }
  VxInt32 GetTransitiontime() const { return m_Params.m_TransitionTime; }
  VxPathMode GetPathMode() const { return m_Params.m_ePathMode; }
  bool IsLooping() const { return m_Params.m_bIsLooping != 0; }
  VxUInt32 NumPlayListItems() const { return m_Params.m_ulNumPlaylistItem; }
  const VxVector& GetPosition() const { return m_Params.m_Position; }
  bool HasPathPlayList() const { return m_Params.m_pArrayPlaylist != nullptr && m_Params.m_ulNumPlaylistItem > 0; }

  void SetIsLooping(bool in_b) { m_Params.m_bIsLooping = in_b ? 1 : 0; }
  void SetPathMode(VxPathMode in_eMode) { m_Params.m_ePathMode = in_eMode; }
  // The transition becomes the duration of every non-empty list's last vertex; a clone writes it
  // into the arrays it shares with the node, so every instance of the node walks it.
  void SetTransition(VxInt32 in_iMs) {
    m_Params.m_TransitionTime = in_iMs;
    UpdateTransitionTimeInVertex();
  }
  void UpdateTransitionTimeInVertex();
  // Hands the lists, mode, looping flag and the node's state to the path (path manager).
  VXRESULT SetPathPlayList(CVxPath* in_pPath, VxPathState* in_pState);
  // Whether the bank form differs from what is stored (a last vertex's duration is not compared:
  // the stored one is the transition time).
  bool PathIsDifferent(const VxPathVertex* in_pVertices, VxUInt32 in_ulNumVertices, const VxPathListItemOffset* in_pLists,
                       VxUInt32 in_ulNumLists) const;
  // Forgets the arrays (the looping flag stays): a clone no longer points into the node's.
  void InvalidatePaths() {
    m_Params.m_pArrayVertex = nullptr;
    m_Params.m_ulNumVertices = 0;
    m_Params.m_pArrayPlaylist = nullptr;
    m_Params.m_ulNumPlaylistItem = 0;
  }
  // The path's movement (and the RTPC offset's change) added to the position.
  void SetPositionFromPath(const VxVector& in_delta) { m_Params.m_Position = m_Params.m_Position + in_delta; }

 protected:
  Vx3DAutomationParams m_Params;
};

class CVx3DAutomationParamsEx : public CVx3DAutomationParams {
 public:
  CVx3DAutomationParamsEx() {}
  CVx3DAutomationParamsEx(const CVx3DAutomationParamsEx&) = delete;
  ~CVx3DAutomationParamsEx() override;

  // Copies the vertices and builds the play lists. VX_InvalidParameter for empty input (nothing
  // stored), VX_InsufficientMemory, VX_Fail for a list whose vertices do not all lie in the
  // vertex array (the lists before it stay). Allocates (category 2).
  VXRESULT SetPath(const VxPathVertex* in_pVertices, VxUInt32 in_ulNumVertices, const VxPathListItemOffset* in_pLists,
                   VxUInt32 in_ulNumLists);
  // Moves one vertex (a live edit). VX_InvalidParameter without points or for a list out of range
  // or empty; a vertex out of range is ignored (VX_Success).
  VXRESULT UpdatePathPoint(VxUInt32 in_ulListIndex, VxUInt32 in_ulVertexIndex, const VxVector& in_position,
                           VxInt32 in_iDurationMs);
  // The random ranges of one list (the bank gives them after the lists).
  void SetPathRange(VxUInt32 in_ulListIndex, VxReal32 in_fX, VxReal32 in_fY, VxReal32 in_fZ);
  // Frees both arrays; the looping flag stays.
  void ClearPaths();
  // Drops the shared path state.
  void FreePathInfo() { m_PathState.Reset(); }
  VxPathState* GetPathState() { return &m_PathState; }

 private:
  VxPathState m_PathState;
};
