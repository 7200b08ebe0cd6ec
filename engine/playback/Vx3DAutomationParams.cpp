/*
 * Stores a node's path vertices and play lists, compares them with incoming bank data and passes
 * them to the path manager. SetPath copies the vertices into one array and points each list into
 * it, so lists stay valid only as long as that array. The transition time lives in the last vertex
 * of each non-empty list and is written again after a load or an edit. Clones use the same arrays,
 * but only the Ex class frees them.
 */
#include "playback/Vx3DAutomationParams.h"

#include <cstring>

#include "base/VxAssert.h"
#include "gameobjects/VxPathManager.h"
#include "memory/VxMemoryMgr.h"

void CVx3DAutomationParams::UpdateTransitionTimeInVertex() {
  if (!m_Params.m_pArrayPlaylist) return;
  for (VxUInt32 i = 0; i < m_Params.m_ulNumPlaylistItem; ++i) {
    VxPathListItem& list = m_Params.m_pArrayPlaylist[i];
    // A list of 4 vertices takes the transition time in vertex 3. Empty lists are skipped, as
    // index -1 would fall outside them.
    if (list.iNumVertices > 0 && list.pVertices) list.pVertices[list.iNumVertices - 1].iDuration = m_Params.m_TransitionTime;
  }
}

VXRESULT CVx3DAutomationParams::SetPathPlayList(CVxPath* in_pPath, VxPathState* in_pState) {
  if (!g_pPathManager) return VX_Fail;
  return g_pPathManager->SetPathsList(in_pPath, m_Params.m_pArrayPlaylist, m_Params.m_ulNumPlaylistItem,
                                      m_Params.m_ePathMode, m_Params.m_bIsLooping != 0, in_pState);
}

// Walks both vertex arrays list after list and never reads ulVerticesOffset: with lists of 3 and 2
// vertices it compares vertices 0 to 2, then 3 and 4. Positions are compared exactly, without a
// tolerance.
bool CVx3DAutomationParams::PathIsDifferent(const VxPathVertex* in_pVertices, VxUInt32 in_ulNumVertices,
                                            const VxPathListItemOffset* in_pLists, VxUInt32 in_ulNumLists) const {
  if (in_ulNumVertices != m_Params.m_ulNumVertices || in_ulNumLists != m_Params.m_ulNumPlaylistItem) return true;
  if (in_ulNumLists == 0) return false;
  if (!in_pLists || !m_Params.m_pArrayPlaylist) return true;
  const VxPathVertex* pIn = in_pVertices;
  const VxPathVertex* pStored = m_Params.m_pArrayVertex;
  VxUInt32 uLeft = in_ulNumVertices;  // vertices the input cursor may still read
  for (VxUInt32 i = 0; i < in_ulNumLists; ++i) {
    const VxInt32 n = in_pLists[i].iNumVertices;
    if (n != m_Params.m_pArrayPlaylist[i].iNumVertices) return true;
    if (n <= 0) continue;
    // Keeps the list counts from running past the array: with 5 vertices and two lists of 3, the
    // second finds only 2 left and counts as different.
    if ((VxUInt32)n > uLeft || !pIn || !pStored) return true;
    for (VxInt32 k = 0; k < n; ++k) {
      const VxPathVertex& a = pIn[k];
      const VxPathVertex& b = pStored[k];
      if (a.position.X != b.position.X || a.position.Y != b.position.Y || a.position.Z != b.position.Z) return true;
      if (k + 1 < n && a.iDuration != b.iDuration) return true;
    }
    pIn += n;
    pStored += n;
    uLeft -= (VxUInt32)n;
  }
  return false;
}

// ---- The node's parameters --------------------------------------------------------------------

CVx3DAutomationParamsEx::~CVx3DAutomationParamsEx() {
  ClearPaths();
  FreePathInfo();
}

// Pointers copied into clones are not reset here; they dangle until InvalidatePaths is called on
// each clone.
void CVx3DAutomationParamsEx::ClearPaths() {
  if (m_Params.m_pArrayVertex) VxFree(VxMemID_Structure, m_Params.m_pArrayVertex);
  if (m_Params.m_pArrayPlaylist) VxFree(VxMemID_Structure, m_Params.m_pArrayPlaylist);
  InvalidatePaths();
}

VXRESULT CVx3DAutomationParamsEx::SetPath(const VxPathVertex* in_pVertices, VxUInt32 in_ulNumVertices,
                                          const VxPathListItemOffset* in_pLists, VxUInt32 in_ulNumLists) {
  // The old arrays go before the input is checked, so a refused call leaves the node without a
  // path, and the input must not point into those arrays.
  ClearPaths();
  // The list count is kept in a 31-bit field, hence the upper limit.
  if (!in_pVertices || !in_ulNumVertices || !in_pLists || !in_ulNumLists || in_ulNumLists > 0x7FFFFFFFu)
    return VX_InvalidParameter;
  m_Params.m_pArrayVertex = static_cast<VxPathVertex*>(VxAlloc(VxMemID_Structure, in_ulNumVertices * sizeof(VxPathVertex)));
  if (!m_Params.m_pArrayVertex) return VX_InsufficientMemory;
  std::memcpy(m_Params.m_pArrayVertex, in_pVertices, in_ulNumVertices * sizeof(VxPathVertex));
  m_Params.m_ulNumVertices = in_ulNumVertices;
  m_Params.m_pArrayPlaylist =
      static_cast<VxPathListItem*>(VxAlloc(VxMemID_Structure, in_ulNumLists * sizeof(VxPathListItem)));
  // The vertex copy stays owned and goes with the next ClearPaths; the list count is still 0, so
  // HasPathPlayList is false.
  if (!m_Params.m_pArrayPlaylist) return VX_InsufficientMemory;
  VXRESULT eRes = VX_Success;
  VxUInt32 uStored = 0;
  for (; uStored < in_ulNumLists; ++uStored) {
    // The count is checked against what remains after the offset, which avoids an overflowing sum:
    // of 10 vertices, offset 7 with count 3 passes and count 4 is refused.
    const VxUInt32 uFirst = in_pLists[uStored].ulVerticesOffset;
    const VxInt32 iCount = in_pLists[uStored].iNumVertices;
    // The path walks count vertices from the first: all of them must be in the copy.
    if (uFirst >= in_ulNumVertices || iCount < 0 || (VxUInt32)iCount > in_ulNumVertices - uFirst) {
      eRes = VX_Fail;
      break;
    }
    VxPathListItem& item = m_Params.m_pArrayPlaylist[uStored];
    // VxAlloc returns raw memory, so the item gets its defaults before its fields are set.
    item = VxPathListItem();
    item.pVertices = m_Params.m_pArrayVertex + uFirst;
    item.iNumVertices = iCount;
  }
  // Only the lists stored count: the ones after a refused list were never filled.
  m_Params.m_ulNumPlaylistItem = uStored;
  UpdateTransitionTimeInVertex();
  return eRes;
}

VXRESULT CVx3DAutomationParamsEx::UpdatePathPoint(VxUInt32 in_ulListIndex, VxUInt32 in_ulVertexIndex,
                                                  const VxVector& in_position, VxInt32 in_iDurationMs) {
  if (!m_Params.m_pArrayVertex || !m_Params.m_pArrayPlaylist || in_ulListIndex >= m_Params.m_ulNumPlaylistItem ||
      m_Params.m_pArrayPlaylist[in_ulListIndex].iNumVertices <= 0)
    return VX_InvalidParameter;
  VxPathListItem& list = m_Params.m_pArrayPlaylist[in_ulListIndex];
  if (in_ulVertexIndex >= (VxUInt32)list.iNumVertices) return VX_Success;
  list.pVertices[in_ulVertexIndex].position = in_position;
  list.pVertices[in_ulVertexIndex].iDuration = in_iDurationMs;
  // Editing the last vertex changes its position, but the duration just written is replaced by the
  // transition time.
  UpdateTransitionTimeInVertex();
  return VX_Success;
}

// Call it after SetPath, which builds the items anew and so drops earlier ranges. An index out of
// range is ignored.
void CVx3DAutomationParamsEx::SetPathRange(VxUInt32 in_ulListIndex, VxReal32 in_fX, VxReal32 in_fY, VxReal32 in_fZ) {
  if (!m_Params.m_pArrayPlaylist || in_ulListIndex >= m_Params.m_ulNumPlaylistItem) return;
  VxPathListItem& list = m_Params.m_pArrayPlaylist[in_ulListIndex];
  list.fRangeX = in_fX;
  list.fRangeY = in_fY;
  list.fRangeZ = in_fZ;
}
