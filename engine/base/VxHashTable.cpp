// Robin Hood open addressing: entries of a run are kept in the order of their ideal slots, so an
// insertion shifts the rest of the run up by one, a removal shifts it back, and a lookup stops as
// soon as it meets an entry closer to its ideal slot than the searched key would be.
#include "base/VxHashTable.h"

#include <cstring>

#include "base/VxAssert.h"

namespace VX {
namespace HashTable {
namespace {

// Growth limit in 32ths of the capacity (28/32 = 0.875). AddKey tests used + 1 against it with >=,
// so 8 slots give a limit of 7 and hold at most 6 entries; the slots kept free are what ends
// InsertKey's probing.
constexpr VxUInt32 kMaxLoadIn32ths = 28;

// Byte offsets of the occupancy and value areas from the start of the block; the keys sit at
// offset 0.
struct Layout {
  size_t uOccupiedOffset;
  size_t uValuesOffset;
  size_t uTotalSize;
};

// Rounds each area up to its alignment. With 32-bit keys, capacity 2, value size 12 and alignment
// 8, the keys take bytes 0-7, occupancy 8-9, and values start at 16, for a total of 40. The
// products are computed in size_t so that large capacities do not wrap in 32 bits.
template <typename KeyType>
Layout ComputeLayout(VxUInt32 in_uCapacity, VxUInt32 in_uValueSize, VxUInt32 in_uValueAlign) {
  Layout layout;
  size_t uKeysBytes = (size_t)in_uCapacity * sizeof(KeyType);
  layout.uOccupiedOffset = (uKeysBytes + 7) & ~(size_t)7;
  size_t uEndOfOccupied = layout.uOccupiedOffset + in_uCapacity;
  layout.uValuesOffset = (uEndOfOccupied + in_uValueAlign - 1) / in_uValueAlign * in_uValueAlign;
  layout.uTotalSize = layout.uValuesOffset + (size_t)in_uCapacity * in_uValueSize;
  return layout;
}

template <typename KeyType>
inline VxUInt32 IdealSlot(KeyType in_key, VxUInt32 in_uMask) {
  return (VxUInt32)(in_key & (KeyType)in_uMask);
}

// Steps from the ideal slot of the key stored here to this slot, which must be occupied. The mask
// makes the subtraction wrap: with capacity 8, a key whose ideal slot is 6 and that sits in slot 1
// gives (1 - 6) & 7 = 3.
template <typename KeyType>
inline VxUInt32 DistanceOf(const VxHashTableBase<KeyType>* in_pTable, VxUInt32 in_uSlot) {
  VxUInt32 uMask = in_pTable->uNumReservedEntries - 1;
  return (in_uSlot - IdealSlot(in_pTable->pKeys[in_uSlot], uMask)) & uMask;
}

inline VxUInt8* ValueAt(void* in_pValues, VxUInt32 in_uSlot, VxUInt32 in_uValueSize) {
  return static_cast<VxUInt8*>(in_pValues) + (size_t)in_uSlot * in_uValueSize;
}

// Allocates and zeroes the areas of a table of the capacity (a power of two, not 0) into
// io_pHashTable's pointers; false when memory fails (the table is untouched then).
template <typename KeyType>
bool AllocateAreas(VxHashTableBase<KeyType>* io_pHashTable, IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uCapacity) {
  if (!in_pAllocator) return false;
  Layout layout = ComputeLayout<KeyType>(in_uCapacity, io_pHashTable->uValueSize, io_pHashTable->uValueAlign);
  // The value alignment is at least 8, so aligning the block to it also aligns the keys at its
  // start.
  void* pMem = in_pAllocator->Malign(layout.uTotalSize, io_pHashTable->uValueAlign, __FILE__, __LINE__);
  if (!pMem) return false;
  // Occupancy must start at zero, as probing reads these bytes before any insertion writes them.
  std::memset(pMem, 0, layout.uTotalSize);
  io_pHashTable->pKeys = static_cast<KeyType*>(pMem);
  io_pHashTable->pOccupied = static_cast<VxUInt8*>(pMem) + layout.uOccupiedOffset;
  io_pHashTable->pValues = static_cast<VxUInt8*>(pMem) + layout.uValuesOffset;
  io_pHashTable->uNumReservedEntries = in_uCapacity;
  io_pHashTable->uNumUsedEntries = 0;
  return true;
}

// Inserts into a table that has at least one free slot; returns the key's slot.
template <typename KeyType>
VxUInt32 InsertKey(VxHashTableBase<KeyType>* io_pHashTable, KeyType in_key) {
  const VxUInt32 uMask = io_pHashTable->uNumReservedEntries - 1;
  const VxUInt32 uValueSize = io_pHashTable->uValueSize;
  VxUInt8* pOccupied = io_pHashTable->pOccupied;
  KeyType* pKeys = io_pHashTable->pKeys;

  VxUInt32 uSlot = IdealSlot(in_key, uMask);
  VxUInt32 uDistance = 0;
  // Passes entries at least as far from home as the new key, so keys sharing an ideal slot stay
  // together. With capacity 8 and keys 1 and 2 in slots 1 and 2, key 9 (ideal slot 1) passes key
  // 1, stops at key 2, whose distance 0 is below 1, and takes slot 2 while key 2 moves to slot 3.
  while (pOccupied[uSlot] && DistanceOf(io_pHashTable, uSlot) >= uDistance) {
    uSlot = (uSlot + 1) & uMask;
    ++uDistance;
  }

  if (!pOccupied[uSlot]) {
    pKeys[uSlot] = in_key;
    pOccupied[uSlot] = 1;
  } else {
    VX_ASSERT(io_pHashTable->uNumUsedEntries < io_pHashTable->uNumReservedEntries);
    VxUInt32 uFree = (uSlot + 1) & uMask;
    while (pOccupied[uFree]) uFree = (uFree + 1) & uMask;
    // Shift the rest of the run up by one, from its end back to the insertion slot.
    for (VxUInt32 i = uFree; i != uSlot;) {
      VxUInt32 uPrev = (i - 1) & uMask;
      pKeys[i] = pKeys[uPrev];
      std::memcpy(ValueAt(io_pHashTable->pValues, i, uValueSize), ValueAt(io_pHashTable->pValues, uPrev, uValueSize),
                  uValueSize);
      i = uPrev;
    }
    pKeys[uSlot] = in_key;
    // The slots between the insertion point and the free one were already occupied, so this is the
    // only new mark.
    pOccupied[uFree] = 1;
  }
  ++io_pHashTable->uNumUsedEntries;
  // A fresh entry starts from zeroed value bytes, never from a displaced or removed entry's.
  std::memset(ValueAt(io_pHashTable->pValues, uSlot, uValueSize), 0, uValueSize);
  return uSlot;
}

// Doubles the capacity (0 becomes 2) and reinserts every entry, since a wider mask changes ideal
// slots. The work is done on a local copy, so a failed allocation leaves the table as it was.
template <typename KeyType>
bool Grow(VxHashTableBase<KeyType>* io_pHashTable, IVxPluginMemAlloc* in_pAllocator) {
  const VxUInt32 uOldCapacity = io_pHashTable->uNumReservedEntries;
  // Doubling 2^31 would wrap to 0 in 32 bits.
  if (uOldCapacity >= 0x80000000u) return false;
  const VxUInt32 uNewCapacity = uOldCapacity ? uOldCapacity * 2 : 2;

  VxHashTableBase<KeyType> newTable = *io_pHashTable;
  if (!AllocateAreas(&newTable, in_pAllocator, uNewCapacity)) return false;
  for (VxUInt32 uSlot = 0; uSlot < uOldCapacity; ++uSlot) {
    if (!io_pHashTable->pOccupied[uSlot]) continue;
    VxUInt32 uNewSlot = InsertKey(&newTable, io_pHashTable->pKeys[uSlot]);
    // Must come before the next InsertKey, which may shift this entry to another slot.
    std::memcpy(ValueAt(newTable.pValues, uNewSlot, newTable.uValueSize),
                ValueAt(io_pHashTable->pValues, uSlot, io_pHashTable->uValueSize), io_pHashTable->uValueSize);
  }
  // pKeys is the start of the single block, so this releases all three areas; it is null on the
  // first growth of an empty table.
  if (io_pHashTable->pKeys) in_pAllocator->Free(io_pHashTable->pKeys);
  *io_pHashTable = newTable;
  return true;
}

}  // namespace

VxUInt32 GetNextPowerOfTwo(VxUInt32 in_uValue) {
  // Without this limit the shift below would drop to 0 and the loop would never end.
  if (in_uValue > 0x80000000u) return 0;
  VxUInt32 uPower = 1;
  while (uPower < in_uValue) uPower <<= 1;
  return uPower;
}

// Overwrites the struct without freeing, so a table that owns memory must go through Term first.
// in_uNumEntries counts slots, not entries held before growth: asking for 8 makes AddKey grow on
// the seventh entry. When the allocation fails, value size and alignment remain set and the
// capacity is 0.
template <typename KeyType>
VXRESULT InitBase(VxHashTableBase<KeyType>* io_pHashTable, IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumEntries,
                  VxUInt32 in_uValueSize, VxUInt32 in_uValueAlign) {
  VX_ASSERT(io_pHashTable);
  if (!io_pHashTable) return VX_InvalidParameter;
  std::memset(io_pHashTable, 0, sizeof(*io_pHashTable));
  VxUInt32 uAlign = in_uValueAlign < 8 ? 8 : in_uValueAlign;
  // Size and alignment are stored in 16 bits, and 0x8000 is the largest power of two that fits.
  if (in_uValueSize > 0xFFFF || uAlign > 0x8000 || (uAlign & (uAlign - 1)) != 0) return VX_InvalidParameter;
  io_pHashTable->uValueSize = (VxUInt16)in_uValueSize;
  io_pHashTable->uValueAlign = (VxUInt16)uAlign;
  io_pHashTable->uMaxLoadFactor = (VxUInt16)kMaxLoadIn32ths;
  if (in_uNumEntries == 0) return VX_Success;
  VxUInt32 uCapacity = GetNextPowerOfTwo(in_uNumEntries);
  if (uCapacity == 0 || !AllocateAreas(io_pHashTable, in_pAllocator, uCapacity)) return VX_InsufficientMemory;
  return VX_Success;
}

// Also clears value size and alignment, so InitBase must run again before the next AddKey.
template <typename KeyType>
void Term(VxHashTableBase<KeyType>* io_pHashTable, IVxPluginMemAlloc* in_pAllocator) {
  if (!io_pHashTable) return;
  if (io_pHashTable->pKeys && in_pAllocator) in_pAllocator->Free(io_pHashTable->pKeys);
  std::memset(io_pHashTable, 0, sizeof(*io_pHashTable));
}

// Keeps the block and its capacity. Old keys and values remain in memory but are not read, because
// occupancy is checked first.
template <typename KeyType>
void Reset(VxHashTableBase<KeyType>* io_pHashTable) {
  if (io_pHashTable->pOccupied) std::memset(io_pHashTable->pOccupied, 0, io_pHashTable->uNumReservedEntries);
  io_pHashTable->uNumUsedEntries = 0;
}

// The returned pointer holds only until the next insertion or removal, which may shift values or
// replace the block.
template <typename KeyType>
void* AddKey(VxHashTableBase<KeyType>* io_pHashTable, IVxPluginMemAlloc* in_pAllocator, KeyType in_key) {
  VxUInt64 uThreshold = (VxUInt64)io_pHashTable->uNumReservedEntries * kMaxLoadIn32ths / 32;
  if ((VxUInt64)io_pHashTable->uNumUsedEntries + 1 >= uThreshold) {
    if (!Grow(io_pHashTable, in_pAllocator)) return nullptr;
  }
  VxUInt32 uSlot = InsertKey(io_pHashTable, in_key);
  return ValueAt(io_pHashTable->pValues, uSlot, io_pHashTable->uValueSize);
}

template <typename KeyType>
VxInt32 GetFirstSlotForKey(const VxHashTableBase<KeyType>* in_pHashTable, KeyType in_key) {
  const VxUInt32 uCapacity = in_pHashTable->uNumReservedEntries;
  if (uCapacity == 0) return -1;
  const VxUInt32 uMask = uCapacity - 1;
  VxUInt32 uSlot = IdealSlot(in_key, uMask);
  VxUInt32 uProbe = 0;
  for (VxUInt32 n = 0; n < uCapacity && in_pHashTable->pOccupied[uSlot]; ++n) {
    if (in_pHashTable->pKeys[uSlot] == in_key) return (VxInt32)uSlot;
    ++uProbe;
    // uProbe - 1 is the distance the searched key would have here. An entry closer to home would
    // have been displaced by that key, so the key is absent.
    if (DistanceOf(in_pHashTable, uSlot) < uProbe - 1) return -1;
    uSlot = (uSlot + 1) & uMask;
  }
  return -1;
}

template <typename KeyType>
void RemoveSlot(VxHashTableBase<KeyType>* io_pHashTable, VxInt32 in_iSlot) {
  const VxUInt32 uCapacity = io_pHashTable->uNumReservedEntries;
  // A negative slot is accepted so that RemoveKey can pass on the -1 of a failed lookup.
  if (in_iSlot < 0 || (VxUInt32)in_iSlot >= uCapacity || !io_pHashTable->pOccupied[in_iSlot]) return;
  const VxUInt32 uMask = uCapacity - 1;
  const VxUInt32 uValueSize = io_pHashTable->uValueSize;
  VxUInt32 uCur = (VxUInt32)in_iSlot;
  VxUInt32 uNext = (uCur + 1) & uMask;
  // Pulls entries back until a free slot or an entry already at its ideal slot, which would be
  // missed by lookups if moved before it. With keys 1, 9, 2 in slots 1 to 3 of 8, removing slot 1
  // leaves 9 and 2 in slots 1 and 2 and frees slot 3. The removed slot may thus hold another entry
  // afterwards, so a caller walking the slots must look at it again.
  for (VxUInt32 n = 1; n < uCapacity && io_pHashTable->pOccupied[uNext] && DistanceOf(io_pHashTable, uNext) != 0; ++n) {
    io_pHashTable->pKeys[uCur] = io_pHashTable->pKeys[uNext];
    std::memcpy(ValueAt(io_pHashTable->pValues, uCur, uValueSize), ValueAt(io_pHashTable->pValues, uNext, uValueSize),
                uValueSize);
    uCur = uNext;
    uNext = (uNext + 1) & uMask;
  }
  io_pHashTable->pOccupied[uCur] = 0;
  --io_pHashTable->uNumUsedEntries;
}

template <typename KeyType>
void RemoveKey(VxHashTableBase<KeyType>* io_pHashTable, KeyType in_key) {
  RemoveSlot(io_pHashTable, GetFirstSlotForKey(io_pHashTable, in_key));
}

// Keys 1, 9, 2 in slots 1 to 3 of 8 have distances 0, 1, 1, giving sum 2 and maximum 1.
template <typename KeyType>
void GetStats(const VxHashTableBase<KeyType>* in_pHashTable, VxUInt32& out_uSumDistance, VxUInt32& out_uMaxDistance) {
  out_uSumDistance = 0;
  out_uMaxDistance = 0;
  for (VxUInt32 uSlot = 0; uSlot < in_pHashTable->uNumReservedEntries; ++uSlot) {
    if (!in_pHashTable->pOccupied[uSlot]) continue;
    VxUInt32 uDistance = DistanceOf(in_pHashTable, uSlot);
    out_uSumDistance += uDistance;
    if (uDistance > out_uMaxDistance) out_uMaxDistance = uDistance;
  }
}

// The template bodies are visible only in this source file, so a new public function needs a line
// here, and a new key type its own use of the macro, or callers fail to link.
#define VX_HASHTABLE_INSTANTIATE(K)                                                                               \
  template VXRESULT InitBase<K>(VxHashTableBase<K>*, IVxPluginMemAlloc*, VxUInt32, VxUInt32, VxUInt32);          \
  template void Term<K>(VxHashTableBase<K>*, IVxPluginMemAlloc*);                                                 \
  template void Reset<K>(VxHashTableBase<K>*);                                                                    \
  template void* AddKey<K>(VxHashTableBase<K>*, IVxPluginMemAlloc*, K);                                           \
  template VxInt32 GetFirstSlotForKey<K>(const VxHashTableBase<K>*, K);                                           \
  template void RemoveSlot<K>(VxHashTableBase<K>*, VxInt32);                                                      \
  template void RemoveKey<K>(VxHashTableBase<K>*, K);                                                             \
  template void GetStats<K>(const VxHashTableBase<K>*, VxUInt32&, VxUInt32&);

VX_HASHTABLE_INSTANTIATE(VxUInt32)
VX_HASHTABLE_INSTANTIATE(VxUInt64)
#undef VX_HASHTABLE_INSTANTIATE

}  // namespace HashTable
}  // namespace VX
