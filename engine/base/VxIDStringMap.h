// VxIDStringHash: copies of the names of 64-bit IDs (game objects), kept for monitoring. Each
// entry is one allocation in the "Profiler" category holding its chain link, the ID and the name.
#pragma once

#include "base/VxHashList.h"

// Not thread-safe (the owner serialises). Set and SetOrUpdate allocate (memory-manager heap
// lock); Unset and Term free; GetStr neither allocates nor locks.
class VxIDStringHash {
 public:
  struct Item {
    Item* pNextItem;
    VxUInt64 key;
    char szName[8];  // the name and its terminator; the allocation extends past this member
  };
  struct ItemKeyPolicy {
    static const VxUInt64& Key(const Item* in_pItem) { return in_pItem->key; }
  };
  typedef VxHashListBare<VxUInt64, Item, VxArrayAllocatorNoAlign<VxMemID_Profiler>, ItemKeyPolicy> TableType;

  // Copies the name into a new entry. VX_Fail for a null name, when memory fails or when the
  // table cannot get buckets (nothing is kept then).
  VXRESULT Set(VxUInt64 in_id, const char* in_pszName);
  // Overwrites the stored name in place when it is at least as long as the new one; otherwise
  // replaces the entry (or creates it).
  VXRESULT SetOrUpdate(VxUInt64 in_id, const char* in_pszName);
  void Unset(VxUInt64 in_id);
  // The stored name, or null.
  const char* GetStr(VxUInt64 in_id) const;
  VxUInt32 Length() const { return m_list.Length(); }
  // Frees every entry and the buckets.
  void Term();

 private:
  static void FreeItem(Item* in_pItem);
  TableType m_list;
};
