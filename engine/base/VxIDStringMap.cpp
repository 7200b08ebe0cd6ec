/*
 * Stores names by 64-bit ID in a chained hash table whose entries are built and freed here. Set
 * builds an entry and links it; SetOrUpdate writes into the existing one or replaces it through
 * Set. Term empties the table before releasing its buckets.
 */
#include "base/VxIDStringMap.h"

#include <cstddef>
#include <cstring>

namespace {
constexpr size_t kNameOffset = offsetof(VxIDStringHash::Item, szName);  // link and ID: 16 bytes
constexpr size_t kMinItemSize = 24;
}  // namespace

VXRESULT VxIDStringHash::Set(VxUInt64 in_id, const char* in_pszName) {
  if (!in_pszName) return VX_Fail;
  size_t uLength = std::strlen(in_pszName);
  size_t uSize = uLength + kNameOffset + 1;
  // A 3-character name needs 3 + 16 + 1 = 20 bytes and is raised to 24.
  if (uSize < kMinItemSize) uSize = kMinItemSize;
  Item* pItem = static_cast<Item*>(VxAllocAligned(VxMemID_Profiler, uSize, 8));
  if (!pItem) return VX_Fail;
  pItem->pNextItem = nullptr;
  pItem->key = in_id;
  std::memcpy(reinterpret_cast<char*>(pItem) + kNameOffset, in_pszName, uLength + 1);
  if (!m_list.Set(pItem)) {
    FreeItem(pItem);
    return VX_Fail;
  }
  return VX_Success;
}

VXRESULT VxIDStringHash::SetOrUpdate(VxUInt64 in_id, const char* in_pszName) {
  if (!in_pszName) return VX_Fail;
  Item* pItem = m_list.Exists(in_id);
  if (pItem) {
    char* pszStored = reinterpret_cast<char*>(pItem) + kNameOffset;
    size_t uNewLength = std::strlen(in_pszName);
    // Compares with the current text, not the allocated size, so a name shortened earlier counts
    // as short.
    if (std::strlen(pszStored) >= uNewLength) {
      std::memcpy(pszStored, in_pszName, uNewLength + 1);
      return VX_Success;
    }
    // The old entry goes first: if Set then fails, the ID has no name.
    FreeItem(m_list.Unset(in_id));
  }
  return Set(in_id, in_pszName);
}

void VxIDStringHash::Unset(VxUInt64 in_id) {
  Item* pItem = m_list.Unset(in_id);
  if (pItem) FreeItem(pItem);
}

// The pointer leads into the entry, so it dies with it.
const char* VxIDStringHash::GetStr(VxUInt64 in_id) const {
  Item* pItem = m_list.Exists(in_id);
  return pItem ? reinterpret_cast<const char*>(pItem) + kNameOffset : nullptr;
}

void VxIDStringHash::Term() {
  TableType::IteratorEx it = m_list.BeginEx();
  while (it != m_list.End()) {
    Item* pItem = it.pItem;
    // Erase comes before the free because the chain link lives inside the item.
    it = m_list.Erase(it);
    FreeItem(pItem);
  }
  m_list.Term();
}

void VxIDStringHash::FreeItem(Item* in_pItem) { VxFree(VxMemID_Profiler, in_pItem); }
