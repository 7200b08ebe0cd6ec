// VxDynaBlkPool: hands out fixed-size objects from chunks of N items; a chunk is allocated when
// every chunk is full and freed as soon as all its items are free again.
#pragma once

#include <cstring>

#include "base/VxArray.h"
#include "base/VxListBare.h"

// Not thread-safe. New / Alloc allocate a chunk only when every chunk is full, and Delete / Free
// free a chunk when it becomes empty (memory-manager heap lock); otherwise no allocation or lock.
// Items are filled with 0xAA when handed out and 0xDD when given back; a new chunk with 0xCC.
template <class T, VxUInt32 N = 128, class TAlloc = VxArrayAllocatorNoAlign<VxMemID_Object>>
class VxDynaBlkPool : public TAlloc {
  static_assert(N > 0, "a chunk holds at least one item");

  // A free item's storage holds its free-list link.
  struct FreeItem {
    FreeItem* pNextItem;
  };
  static constexpr size_t kSlotSize = sizeof(T) > sizeof(FreeItem) ? sizeof(T) : sizeof(FreeItem);
  static constexpr size_t kSlotAlign = alignof(T) > alignof(FreeItem) ? alignof(T) : alignof(FreeItem);
  static constexpr size_t kSlotStride = (kSlotSize + kSlotAlign - 1) / kSlotAlign * kSlotAlign;

  struct Chunk {
    alignas(kSlotAlign) unsigned char data[kSlotStride * N];
    Chunk* pNextItem;
    VxListBare<FreeItem, VxListBareNextItem<FreeItem>, VxCountPolicyWithCount, VxLastPolicyNoLast> freeList;

    bool Contains(const void* in_p) const {
      const unsigned char* p = static_cast<const unsigned char*>(in_p);
      return p >= data && p < data + sizeof(data);
    }
  };

 public:
  VxDynaBlkPool() {}
  ~VxDynaBlkPool() { Term(); }
  VxDynaBlkPool(const VxDynaBlkPool&) = delete;
  VxDynaBlkPool& operator=(const VxDynaBlkPool&) = delete;

  // A default-constructed item, or null when no memory.
  T* New() {
    void* pMem = Alloc();
    return pMem ? VxPlacementNew(pMem) T : nullptr;
  }
  void Delete(T* in_pItem) {
    if (!in_pItem) return;
    in_pItem->~T();
    Free(in_pItem);
  }

  // Raw storage for one item (not constructed), or null when no memory.
  void* Alloc() {
    Chunk* pChunk = m_chunkList.First();
    while (pChunk && pChunk->freeList.IsEmpty()) pChunk = pChunk->pNextItem;
    if (!pChunk) {
      void* pMem = TAlloc::AllocItem(sizeof(Chunk), (VxUInt32)alignof(Chunk));
      if (!pMem) return nullptr;
      std::memset(pMem, 0xCC, sizeof(Chunk));
      pChunk = VxPlacementNew(pMem) Chunk;
      pChunk->freeList.RemoveAll();
      for (VxUInt32 i = N; i-- > 0;)
        pChunk->freeList.AddFirst(reinterpret_cast<FreeItem*>(pChunk->data + (size_t)i * kSlotStride));
      m_chunkList.AddFirst(pChunk);
    }
    FreeItem* pItem = pChunk->freeList.First();
    pChunk->freeList.RemoveFirst();
    std::memset(static_cast<void*>(pItem), 0xAA, kSlotSize);
    return pItem;
  }

  // Gives the storage back to its chunk; a chunk with all its items free is freed.
  void Free(void* in_pItem) {
    if (!in_pItem) return;
    Chunk* pChunk = m_chunkList.First();
    Chunk* pPrev = nullptr;
    while (pChunk && !pChunk->Contains(in_pItem)) {
      pPrev = pChunk;
      pChunk = pChunk->pNextItem;
    }
    VX_ASSERT(pChunk != NULL);
    if (!pChunk) return;  // not ours: leave it alone
    std::memset(in_pItem, 0xDD, kSlotSize);
    pChunk->freeList.AddFirst(static_cast<FreeItem*>(in_pItem));
    if (pChunk->freeList.Length() == N) {
      m_chunkList.RemoveItem(pChunk, pPrev);
      pChunk->~Chunk();
      TAlloc::FreeItem(pChunk);
    }
  }

  // Frees every chunk (items still handed out become invalid).
  void Term() {
    while (Chunk* pChunk = m_chunkList.First()) {
      m_chunkList.RemoveFirst();
      pChunk->~Chunk();
      TAlloc::FreeItem(pChunk);
    }
  }

  bool IsEmpty() const { return m_chunkList.IsEmpty(); }
  VxUInt32 NumChunks() const {
    VxUInt32 uCount = 0;
    for (Chunk* p = m_chunkList.First(); p; p = p->pNextItem) ++uCount;
    return uCount;
  }

 private:
  VxListBare<Chunk, VxListBareNextItem<Chunk>, VxCountPolicyNoCount, VxLastPolicyNoLast> m_chunkList;  // newest first; owned
};
