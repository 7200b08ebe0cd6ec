// VX::HashTable: a compact open-addressing table with Robin Hood linear probing over 32-bit or
// 64-bit keys (callers pass keys already hashed: the ideal slot is the key's low bits). Keys,
// occupancy bytes and values sit in three areas of one allocation made through a plug-in
// allocator; there is no per-entry allocation.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"

template <typename KeyType>
struct VxHashTableBase {
  KeyType* pKeys;                  // one key per slot
  VxUInt8* pOccupied;              // one byte per slot, 1 = used
  void* pValues;                   // uValueSize bytes per slot
  VxUInt32 uNumReservedEntries;    // capacity, a power of two (0: nothing allocated)
  VxUInt32 uNumUsedEntries;
  VxUInt16 uValueSize;
  VxUInt16 uValueAlign;            // at least 8
  VxUInt16 uMaxLoadFactor;         // in 32ths: always 28 (0.875)
};

namespace VX {
namespace HashTable {

// Not thread-safe: callers hold their own lock. InitBase, AddKey (when it grows) and Term go
// through the allocator; lookups and removals never allocate or lock.

// Empties the table; with a capacity of 0 allocates nothing, else rounds it up to a power of two
// and allocates the zeroed areas. VX_InvalidParameter for a null table or a value too large.
template <typename KeyType>
VXRESULT InitBase(VxHashTableBase<KeyType>* io_pHashTable, IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumEntries,
                  VxUInt32 in_uValueSize, VxUInt32 in_uValueAlign);

template <typename KeyType>
void Term(VxHashTableBase<KeyType>* io_pHashTable, IVxPluginMemAlloc* in_pAllocator);

// Forgets every entry (occupancy and count); the value bytes stay.
template <typename KeyType>
void Reset(VxHashTableBase<KeyType>* io_pHashTable);

// Inserts the key (a duplicate is not detected), growing first when used + 1 reaches 28/32 of
// the capacity, and returns its value slot (zeroed), or null when growing fails.
template <typename KeyType>
void* AddKey(VxHashTableBase<KeyType>* io_pHashTable, IVxPluginMemAlloc* in_pAllocator, KeyType in_key);

// The slot of the key (the first found when the key was added more than once), or -1.
template <typename KeyType>
VxInt32 GetFirstSlotForKey(const VxHashTableBase<KeyType>* in_pHashTable, KeyType in_key);

// Removes the entry; nothing when the slot is out of range or empty. Later entries of the run
// shift back so that lookups still find them.
template <typename KeyType>
void RemoveSlot(VxHashTableBase<KeyType>* io_pHashTable, VxInt32 in_iSlot);

template <typename KeyType>
void RemoveKey(VxHashTableBase<KeyType>* io_pHashTable, KeyType in_key);

// Sum and maximum of the entries' distances from their ideal slots.
template <typename KeyType>
void GetStats(const VxHashTableBase<KeyType>* in_pHashTable, VxUInt32& out_uSumDistance, VxUInt32& out_uMaxDistance);

// Smallest power of two not below the value (1 for 0; 0 when above 2^31).
VxUInt32 GetNextPowerOfTwo(VxUInt32 in_uValue);

// Value area of a slot (no check).
template <typename KeyType>
inline void* GetValueSlot(const VxHashTableBase<KeyType>* in_pHashTable, VxInt32 in_iSlot) {
  return static_cast<VxUInt8*>(in_pHashTable->pValues) + (size_t)in_iSlot * in_pHashTable->uValueSize;
}

template <typename KeyType>
inline bool IsSlotUsed(const VxHashTableBase<KeyType>* in_pHashTable, VxUInt32 in_uSlot) {
  return in_uSlot < in_pHashTable->uNumReservedEntries && in_pHashTable->pOccupied[in_uSlot] != 0;
}

}  // namespace HashTable
}  // namespace VX
