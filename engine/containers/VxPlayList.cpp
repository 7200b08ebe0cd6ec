/*
 * Implements the two list kinds a container picks children from: a weighted list and a plain list
 * of IDs. Both create themselves in the structure memory category and must end through Destroy, as
 * their destructors are not public. Lookups by child share one linear scan that answers the first
 * match.
 */
#include "containers/VxPlayList.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"

namespace {
// The first position whose child (read by in_id) is in_childID, scanning from 0.
template <class ARRAY, class ID_OF>
bool FirstPosition(const ARRAY& in_items, VxUniqueID in_childID, ID_OF in_id, VxUInt16& out_uPosition) {
  // On a miss out_uPosition is left unwritten, so callers must test the result before using it.
  for (VxUInt32 i = 0; i < in_items.Length(); ++i)
    if (in_id(in_items[i]) == in_childID) {
      out_uPosition = (VxUInt16)i;
      return true;
    }
  return false;
}
}  // namespace

CVxPlayListRandom* CVxPlayListRandom::Create() { return VxNew(VxMemID_Structure, CVxPlayListRandom()); }

void CVxPlayListRandom::Destroy() {
  // The destructor frees the item storage; VxFree then returns the block under the same category
  // that Create allocated it from.
  this->~CVxPlayListRandom();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxPlayListRandom::Add(VxUniqueID in_childID, VxUInt32 in_uWeight) {
  VX_ASSERT(in_uWeight != 0);
  return m_items.AddLast(VxPlaylistItem{in_childID, in_uWeight}) ? VX_Success : VX_Fail;
}

VXRESULT CVxPlayListRandom::Remove(VxUniqueID in_childID) {
  // After an erase the next item has moved into slot i, so i advances only when nothing was
  // removed.
  for (VxUInt32 i = 0; i < m_items.Length();) {
    if (m_items[i].ulID == in_childID)
      m_items.Erase(i);
    else
      ++i;
  }
  return VX_Success;
}

bool CVxPlayListRandom::Exists(VxUniqueID in_childID) const {
  VxUInt16 uPosition;
  return GetPosition(in_childID, uPosition);
}

bool CVxPlayListRandom::GetPosition(VxUniqueID in_childID, VxUInt16& out_uPosition) const {
  return FirstPosition(m_items, in_childID, [](const VxPlaylistItem& in_item) { return in_item.ulID; }, out_uPosition);
}

void CVxPlayListRandom::SetWeight(VxUInt32 in_uPosition, VxUInt32 in_uWeight) {
  VX_ASSERT(in_uWeight != 0);
  m_items[in_uPosition].weight = in_uWeight;
}

VxUInt32 CVxPlayListRandom::CalculateTotalWeight() const {
  VxUInt32 uTotal = 0;
  // Weights 50000, 50000 and 20000 give 120000; an empty list gives 0.
  for (VxUInt32 i = 0; i < m_items.Length(); ++i) uTotal += m_items[i].weight;
  return uTotal;
}

CVxPlayListSequence* CVxPlayListSequence::Create() { return VxNew(VxMemID_Structure, CVxPlayListSequence()); }

void CVxPlayListSequence::Destroy() {
  this->~CVxPlayListSequence();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxPlayListSequence::Add(VxUniqueID in_childID, VxUInt32 /*in_uWeight*/) {
  return m_ids.AddLast(in_childID) ? VX_Success : VX_Fail;
}

VXRESULT CVxPlayListSequence::Remove(VxUniqueID in_childID) {
  VxUInt16 uPosition;
  if (!GetPosition(in_childID, uPosition)) return VX_Fail;
  // Only the first occurrence goes: removing 7 from 7, 3, 7 leaves 3, 7.
  m_ids.Erase(uPosition);
  return VX_Success;
}

bool CVxPlayListSequence::Exists(VxUniqueID in_childID) const {
  VxUInt16 uPosition;
  return GetPosition(in_childID, uPosition);
}

bool CVxPlayListSequence::GetPosition(VxUniqueID in_childID, VxUInt16& out_uPosition) const {
  return FirstPosition(m_ids, in_childID, [](VxUniqueID in_id) { return in_id; }, out_uPosition);
}
