/*
 * Hands out I/O memory in blocks and keeps released blocks as a cache of file data. A buddy pool
 * tracks free memory with one bit per block and level, splitting blocks on allocation and merging
 * them on release. The manager above it gives each piece a descriptor with a reference count and,
 * when caching is on, a place in an array sorted by file and position. A released block with a tag
 * joins the cached list and loses its memory when an allocation, a flush or Term needs it; one
 * without goes straight back to the pool. There is no locking here, so callers must serialise
 * their calls.
 */
#include "stream/VxIOMemMgr.h"

#include "base/VxAssert.h"
#include "stream/VxIOThread.h"

namespace VX {
namespace StreamMgr {

namespace {
// Doubles from in_uMin, so the result is a power of two when in_uMin is one: 512 and 3000 give
// 4096. It stops at 0x80000000, where another shift would overflow to zero.
VxUInt32 NextPow2AtLeast(VxUInt32 in_uMin, VxUInt32 in_uValue) {
  VxUInt32 u = in_uMin;
  while (u < in_uValue && u < 0x80000000u) u <<= 1;
  return u;
}
bool IsPow2(VxUInt32 in_u) { return in_u && !(in_u & (in_u - 1)); }
// Rounds down: 512 gives 9, and so does 1000. Zero gives 0.
VxUInt32 Log2(VxUInt32 in_u) {
  VxUInt32 n = 0;
  while (in_u > 1) {
    in_u >>= 1;
    ++n;
  }
  return n;
}
}  // namespace

// ---- Buddy pool -------------------------------------------------------------------------------

VxBuddyBlockPool::VxBuddyBlockPool()
    : m_pFreeBits(), m_uNumFree(), m_uLowestWord(), m_pBitsMemory(nullptr), m_pMem(nullptr), m_uPoolSize(0),
      m_uMaxBlockSize(0), m_uMinBlockSize(0), m_uMinBlockLog2(0), m_uNumLevels(0), m_memID(-1) {}

// Builds a pool of whole maximum-size blocks, all free. Both block sizes must be powers of two.
// Memory passed in stays the caller's; otherwise the pool allocates its own.
VXRESULT VxBuddyBlockPool::Init(VxUInt32 in_uPoolSize, VxUInt32 in_uMaxBlockSize, VxUInt32 in_uMinBlockSize,
                                VxUInt32 in_uMemAttributes, void* in_pMemory) {
  Term();
  if (!IsPow2(in_uMaxBlockSize) || !IsPow2(in_uMinBlockSize) || in_uMinBlockSize > in_uMaxBlockSize)
    return VX_InvalidParameter;
  // Blocks from 512 to 65536 bytes give 16 - 9 + 1 = 8 levels, level 0 being the smallest size.
  VxUInt32 uLevels = Log2(in_uMaxBlockSize) - Log2(in_uMinBlockSize) + 1;
  if (uLevels > 32) return VX_InvalidParameter;
  // A tail too short for a maximum block is left unused: 200000 bytes with blocks of 65536 give
  // 196608. This way a buddy below the top level always lies inside the pool.
  VxUInt32 uUsable = in_uMaxBlockSize * (in_uPoolSize / in_uMaxBlockSize);
  if (uUsable == 0) return VX_InvalidParameter;
  // One bit per block of each level, each level from a word boundary.
  const VxUInt32 uMinLog2 = Log2(in_uMinBlockSize);
  size_t uWords = 0;
  // For 196608 bytes and 512-byte blocks, level 0 has 384 blocks in 6 words and the top level 3
  // blocks in 1 word.
  for (VxUInt32 l = 0; l < uLevels; ++l) uWords += ((uUsable >> (uMinLog2 + l)) + 63) / 64;
  m_pBitsMemory = static_cast<VxUInt64*>(VxAlloc(VxMemID_Streaming, uWords * sizeof(VxUInt64)));
  if (!m_pBitsMemory) return VX_InsufficientMemory;
  if (in_pMemory) {
    m_pMem = static_cast<VxUInt8*>(in_pMemory);
    // An ID of -1 marks memory that Term must not free.
    m_memID = -1;
  } else {
    m_memID = (VxMemID)(in_uMemAttributes | VxMemID_StreamingIO);
    m_pMem = static_cast<VxUInt8*>(VxAllocAligned(m_memID, in_uPoolSize, in_uMinBlockSize));
    if (!m_pMem) {
      m_memID = -1;
      Term();
      return VX_InsufficientMemory;
    }
  }
  // These fields are set before the loops below because SetFree turns offsets into bit indexes
  // with them.
  m_uPoolSize = uUsable;
  m_uMaxBlockSize = in_uMaxBlockSize;
  m_uMinBlockSize = in_uMinBlockSize;
  m_uMinBlockLog2 = uMinLog2;
  m_uNumLevels = uLevels;
  VxUInt64* pBits = m_pBitsMemory;
  for (VxUInt32 l = 0; l < uLevels; ++l) {
    const VxUInt32 uWordsHere = (LevelBlocks(l) + 63) / 64;
    for (VxUInt32 w = 0; w < uWordsHere; ++w) pBits[w] = 0;
    m_pFreeBits[l] = pBits;
    pBits += uWordsHere;
  }
  // At the start just the top level has free blocks; smaller ones appear when Alloc splits.
  for (VxUInt32 uOff = 0; uOff < uUsable; uOff += in_uMaxBlockSize) SetFree(uLevels - 1, uOff);
  return VX_Success;
}

// Can be called repeatedly and on a half-built pool, as Init does. Any block still handed out
// becomes invalid.
void VxBuddyBlockPool::Term() {
  if (m_pMem && m_memID != -1) VxFree(m_memID, m_pMem);
  if (m_pBitsMemory) VxFree(VxMemID_Streaming, m_pBitsMemory);
  m_pBitsMemory = nullptr;
  m_pMem = nullptr;
  m_memID = -1;
  for (VxUInt32 i = 0; i < 32; ++i) {
    m_pFreeBits[i] = nullptr;
    m_uNumFree[i] = 0;
    m_uLowestWord[i] = 0;
  }
  m_uPoolSize = m_uNumLevels = 0;
}

// Marks a block free. With 512-byte minimum blocks, offset 67584 at level 1 is index 66, which is
// bit 2 of word 1.
void VxBuddyBlockPool::SetFree(VxUInt32 in_uLevel, VxUInt32 in_uOffset) {
  const VxUInt32 uIndex = in_uOffset >> (m_uMinBlockLog2 + in_uLevel);
  const VxUInt32 uWord = uIndex / 64;
  VX_ASSERT(!(m_pFreeBits[in_uLevel][uWord] & (1ull << (uIndex % 64))));
  m_pFreeBits[in_uLevel][uWord] |= 1ull << (uIndex % 64);
  // m_uLowestWord is a lower bound: no free block lies in an earlier word. A level that was empty
  // takes the new word whatever the old value was.
  if (m_uNumFree[in_uLevel]++ == 0 || uWord < m_uLowestWord[in_uLevel]) m_uLowestWord[in_uLevel] = uWord;
}

// Takes one particular block if it is free. The false result is also how FreeWithMerge learns that
// a buddy is in use. The lowest word is left alone, since removing a bit cannot make a lower bound
// wrong.
bool VxBuddyBlockPool::TakeFree(VxUInt32 in_uLevel, VxUInt32 in_uOffset) {
  const VxUInt32 uIndex = in_uOffset >> (m_uMinBlockLog2 + in_uLevel);
  VxUInt64& word = m_pFreeBits[in_uLevel][uIndex / 64];
  const VxUInt64 bit = 1ull << (uIndex % 64);
  if (!(word & bit)) return false;
  word &= ~bit;
  --m_uNumFree[in_uLevel];
  return true;
}

// Takes the free block with the lowest address. The level must have one, or the scan would run
// past its words.
VxUInt32 VxBuddyBlockPool::TakeLowestFree(VxUInt32 in_uLevel) {
  VX_ASSERT(m_uNumFree[in_uLevel] > 0);
  const VxUInt64* pBits = m_pFreeBits[in_uLevel];
  VxUInt32 w = m_uLowestWord[in_uLevel];
  while (!pBits[w]) ++w;  // the level holds a free block: the scan ends within its words
  m_uLowestWord[in_uLevel] = w;
  const VxUInt32 uIndex = w * 64 + (VxUInt32)__builtin_ctzll(pBits[w]);
  const VxUInt32 uOffset = uIndex << (m_uMinBlockLog2 + in_uLevel);
  TakeFree(in_uLevel, uOffset);
  return uOffset;
}

// Returns memory for in_uSize bytes from the smallest level with a free block that fits, and gives
// back what is left over. Null when the size is zero or too large, or no level has a block. Free
// must later get the same size.
void* VxBuddyBlockPool::Alloc(VxUInt32 in_uSize) {
  if (!m_pMem || in_uSize == 0 || in_uSize > m_uMaxBlockSize) return nullptr;
  // The smallest level that holds the request: the next power of two at or above it.
  VxUInt32 uLevel =
      in_uSize <= m_uMinBlockSize ? 0 : (32u - (VxUInt32)__builtin_clz(in_uSize - 1)) - m_uMinBlockLog2;
  for (; uLevel < m_uNumLevels; ++uLevel)
    if (m_uNumFree[uLevel]) break;
  if (uLevel >= m_uNumLevels) return nullptr;
  const VxUInt32 uStart = TakeLowestFree(uLevel);
  // The remainder after the used part goes back as aligned pieces, growing with the address (none
  // for a request of a whole block, the usual case: every transfer asks for the granularity).
  VxUInt32 uBlockSize = LevelSize(uLevel);
  VxUInt32 uRest = uBlockSize - in_uSize;
  for (VxUInt32 j = 0; uRest && j < uLevel; ++j) {
    VxUInt32 uSz = LevelSize(j);
    // For 3000 bytes out of a block of 8192 the rest is 5192. Its 1024 bit frees the piece at 3072
    // and its 4096 bit the piece at 4096. The last 72 bytes are below the minimum size and stay
    // with the allocation, which so covers 3072 bytes.
    if (uRest & uSz) SetFree(j, uStart + uBlockSize - (uRest & ~(uSz - 1)));
  }
  return m_pMem + uStart;
}

// Takes in_uCount blocks of equal size that touch in memory, or nothing. It never splits larger
// blocks to make a run. The count limit of 64 keeps the shifts by 64 - k in range.
void* VxBuddyBlockPool::AllocNeighbours(VxUInt32 in_uSize, VxUInt32 in_uCount) {
  if (!m_pMem || in_uSize == 0 || in_uSize > m_uMaxBlockSize || in_uCount < 2 || in_uCount > 64) return nullptr;
  const VxUInt32 uLevel =
      in_uSize <= m_uMinBlockSize ? 0 : (32u - (VxUInt32)__builtin_clz(in_uSize - 1)) - m_uMinBlockLog2;
  // Only whole blocks: each must start where the one before it ends.
  if (LevelSize(uLevel) != in_uSize || m_uNumFree[uLevel] < in_uCount) return nullptr;
  // in_uCount set bits side by side: bit i is the first of a run when bits i to i + count - 1 are
  // all set, the run possibly going on in the next word. Free buddies would have merged, so below
  // the top level a run found here straddles larger blocks; at the top any neighbours do.
  const VxUInt64* pBits = m_pFreeBits[uLevel];
  const VxUInt32 uWords = (LevelBlocks(uLevel) + 63) / 64;
  for (VxUInt32 w = m_uLowestWord[uLevel]; w < uWords; ++w) {
    const VxUInt64 word = pBits[w];
    if (!word) continue;
    const VxUInt64 next = w + 1 < uWords ? pBits[w + 1] : 0;
    VxUInt64 runs = word;
    // With bits 1, 2, 3, 5 and 6 set and a count of 3, the first step leaves bits 1, 2 and 5, and
    // the second leaves bit 1, the start of the one run of three.
    for (VxUInt32 k = 1; k < in_uCount && runs; ++k) runs &= (word >> k) | (next << (64 - k));
    if (!runs) continue;
    const VxUInt32 uIndex = w * 64 + (VxUInt32)__builtin_ctzll(runs);
    const VxUInt32 uShift = m_uMinBlockLog2 + uLevel;
    for (VxUInt32 k = 0; k < in_uCount; ++k) TakeFree(uLevel, (uIndex + k) << uShift);
    return m_pMem + (uIndex << uShift);
  }
  return nullptr;
}

// Joins a freed block with its buddy for as long as the buddy is free too, then marks the result
// free.
void VxBuddyBlockPool::FreeWithMerge(VxUInt32 in_uOffset, VxUInt32 in_uLevel) {
  while (in_uLevel + 1 < m_uNumLevels) {
    VxUInt32 uSz = LevelSize(in_uLevel);
    // Buddies differ in the one offset bit equal to their size: at size 1024 the buddy of 2048 is
    // 3072. Clearing that bit gives the start of the joined block.
    if (!TakeFree(in_uLevel, in_uOffset ^ uSz)) break;
    in_uOffset &= ~uSz;
    ++in_uLevel;
  }
  SetFree(in_uLevel, in_uOffset);
}

// Gives back an allocation, whose size must be the one passed to Alloc because no size is stored.
// Null or a zero size does nothing, and a pointer outside the pool is ignored after the assertion.
void VxBuddyBlockPool::Free(void* in_pMem, VxUInt32 in_uSize) {
  if (!in_pMem || in_uSize == 0) return;
  VxUInt8* p = static_cast<VxUInt8*>(in_pMem);
  VX_ASSERT(p >= m_pMem && p < m_pMem + m_uPoolSize && in_uSize <= m_uMaxBlockSize);
  if (p < m_pMem || p >= m_pMem + m_uPoolSize || in_uSize > m_uMaxBlockSize) return;
  VxUInt32 uOffset = (VxUInt32)(p - m_pMem);
  VxUInt32 uRounded = (in_uSize + m_uMinBlockSize - 1) & ~(m_uMinBlockSize - 1);
  if (!(uRounded & (uRounded - 1))) {  // one whole block
    FreeWithMerge(uOffset, (VxUInt32)__builtin_ctz(uRounded) - m_uMinBlockLog2);
    return;
  }
  // The used part is the allocation's pieces, largest first from the block's start.
  VxUInt32 uPos = uOffset;
  // Continues the example from Alloc: 3000 rounds to 3072, freed as 2048 at 0 and 1024 at 2048.
  // The second piece joins its free buddy at 3072, then the 2048 at 0, then the 4096 at 4096,
  // which restores the block of 8192.
  for (VxInt32 j = (VxInt32)m_uNumLevels - 1; j >= 0; --j) {
    VxUInt32 uSz = LevelSize((VxUInt32)j);
    if (uRounded & uSz) {
      FreeWithMerge(uPos, (VxUInt32)j);
      uPos += uSz;
    }
  }
}

VxUInt32 VxBuddyBlockPool::NumFreeBlocks(VxUInt32 in_uLevel) const {
  return in_uLevel < m_uNumLevels ? m_uNumFree[in_uLevel] : 0;
}

// Offset of the free block number in_uIndex in address order, or ~0u if there are fewer. It walks
// the level bit by bit, so it costs far more than the allocation paths.
VxUInt32 VxBuddyBlockPool::FreeBlockOffset(VxUInt32 in_uLevel, VxUInt32 in_uIndex) const {
  if (in_uLevel >= m_uNumLevels) return ~0u;
  const VxUInt32 uBlocks = LevelBlocks(in_uLevel);
  for (VxUInt32 i = 0, n = 0; i < uBlocks; ++i)
    if (m_pFreeBits[in_uLevel][i / 64] & (1ull << (i % 64))) {
      if (n++ == in_uIndex) return i << (m_uMinBlockLog2 + in_uLevel);
    }
  return ~0u;
}

// ---- I/O memory manager ---------------------------------------------------------------------

CVxIOMemMgr::CVxIOMemMgr()
    : m_uMaxSpareDescriptors(0), m_uCachedFreeBytes(0), m_uUsedBytes(0), m_bUseCache(false), m_pIOThread(nullptr),
      m_uTotalBytes(0), m_uAllocCount(0), m_uFreeCount(0), m_uPeakUsedBytes(0) {}

CVxIOMemMgr::~CVxIOMemMgr() { Term(); }

// Prepares the pool and the tag array. Settings with no room for one granule still succeed, and
// later allocations then return null.
VXRESULT CVxIOMemMgr::Init(const VxDeviceSettings& in_settings, CVxIOThread* in_pIOThread) {
  m_pIOThread = in_pIOThread;
  VxUInt32 uNumBlocks = in_settings.uGranularity ? in_settings.uIOMemorySize / in_settings.uGranularity : 0;
  // Whole granules alone are used: 1000000 bytes at a granularity of 65536 make 15 blocks, or
  // 983040 bytes.
  VxUInt32 uPoolSize = uNumBlocks * in_settings.uGranularity;
  m_uUsedBytes = m_uCachedFreeBytes = 0;
  if (uPoolSize != 0) {
    // The minimum block size doubles as the alignment of the pool's memory, so it is at least the
    // alignment asked for.
    VxUInt32 uMin = NextPow2AtLeast(512, in_settings.uIOMemoryAlignment);
    VxUInt32 uMax = NextPow2AtLeast(uMin, in_settings.uGranularity);
    VXRESULT eResult = m_pool.Init(uPoolSize, uMax, uMin, in_settings.uIOMemoryAttributes, in_settings.pIOMemory);
    if (eResult != VX_Success) return eResult;
  }
  m_uTotalBytes = uPoolSize;
  m_uMaxSpareDescriptors = uNumBlocks;
  if (uNumBlocks && m_arTaggedBlocks.Reserve(uNumBlocks) != VX_Success) return VX_InsufficientMemory;
  m_bUseCache = in_settings.bUseStreamCache;
  return VX_Success;
}

// Empties the cached list before the spare list, because FreeMemBlock may add descriptors to the
// spares, and ends the pool last, because it takes their memory back.
void CVxIOMemMgr::Term() {
  // Cached blocks are the manager's own; referenced ones belong to streams that are gone by now.
  while (VxMemBlock* pBlock = m_listCachedBuffers.First()) {
    m_listCachedBuffers.RemoveFirst();
    pBlock->pNextItem = nullptr;
    if (pBlock->fileID != VX_INVALID_FILE_ID) UntagBlock(pBlock);
    m_uCachedFreeBytes -= pBlock->uAvailableSize;
    FreeMemBlock(pBlock);
  }
  while (VxMemBlock* pSpare = m_listSpareDescriptors.First()) {
    m_listSpareDescriptors.RemoveFirst();
    VxDelete(VxMemID_Streaming, pSpare);
  }
  m_arTaggedBlocks.Term();
  m_pool.Term();
}

// Cached blocks without a holder do not count towards the peak, as they can be evicted at any
// time. It must run after each change that can raise this difference.
void CVxIOMemMgr::UpdatePeak() {
  VxUInt32 uUsed = m_uUsedBytes - m_uCachedFreeBytes;
  if (uUsed > m_uPeakUsedBytes) m_uPeakUsedBytes = uUsed;
}

VxMemBlock* CVxIOMemMgr::AllocMemBlock(VxUInt32 in_uAllocSize, VxUInt32 in_uSize) {
  void* pMem = m_pool.Alloc(in_uAllocSize);
  if (!pMem) return nullptr;
  VxMemBlock* pBlock = NewDescriptor(pMem, in_uAllocSize, in_uSize);
  if (!pBlock) m_pool.Free(pMem, in_uAllocSize);
  return pBlock;
}

// Builds a descriptor, from a spare if there is one, and counts the memory as used. The reference
// count is left to the caller. On null the caller still owns the memory.
VxMemBlock* CVxIOMemMgr::NewDescriptor(void* in_pMem, VxUInt32 in_uAllocSize, VxUInt32 in_uSize) {
  VxMemBlock* pBlock = m_listSpareDescriptors.First();
  if (pBlock) {
    m_listSpareDescriptors.RemoveFirst();
    pBlock = VxPlacementNew(pBlock) VxMemBlock(in_pMem);
  } else {
    pBlock = VxNew(VxMemID_Streaming, VxMemBlock(in_pMem));
  }
  if (!pBlock) return nullptr;
  pBlock->uAllocSize = in_uAllocSize;
  pBlock->uAvailableSize = in_uSize;
  m_uUsedBytes += in_uAllocSize;
  UpdatePeak();
  return pBlock;
}

// Returns a block's memory and keeps or deletes its descriptor. The block must already be untagged
// and off the cached list, since pNextItem now links the spares.
void CVxIOMemMgr::FreeMemBlock(VxMemBlock* in_pBlock) {
  m_uUsedBytes -= in_pBlock->uAllocSize;
  m_pool.Free(in_pBlock->pData, in_pBlock->uAllocSize);
  if (m_listSpareDescriptors.Length() < m_uMaxSpareDescriptors) {
    in_pBlock->pNextItem = nullptr;
    m_listSpareDescriptors.AddFirst(in_pBlock);
  } else {
    VxDelete(VxMemID_Streaming, in_pBlock);
  }
  if (m_pIOThread) m_pIOThread->NotifyMemChange();
}

// Returns a block with one reference, evicting cached blocks from the oldest on until the request
// fits. Each turn removes one cached block, so the loop ends.
VxMemBlock* CVxIOMemMgr::GetOldestFreeBlock(VxUInt32 in_uSize, VxUInt32 in_uAlign) {
  if (in_uAlign == 0) in_uAlign = 1;
  // Rounds up to the alignment: 20000 bytes at 2048 take 20480.
  VxUInt32 uAllocSize = ((in_uSize + in_uAlign - 1) / in_uAlign) * in_uAlign;
  VxMemBlock* pBlock = nullptr;
  for (;;) {
    pBlock = AllocMemBlock(uAllocSize, in_uSize);
    if (pBlock) break;
    VxMemBlock* pOld = m_listCachedBuffers.First();
    if (!pOld) {
      // Nothing is left to evict: the rest is held by streams, so the caller has to try again
      // after a release.
      if (m_pIOThread) m_pIOThread->NotifyMemIdle();
      return nullptr;
    }
    m_listCachedBuffers.RemoveFirst();
    pOld->pNextItem = nullptr;
    m_uCachedFreeBytes -= pOld->uAvailableSize;
    UpdatePeak();
    // An equal size saves a trip through the pool. The old tag stays on the block until TagBlock
    // replaces it.
    if (pOld->uAllocSize == uAllocSize) {
      pBlock = pOld;  // recycled as is; TagBlock relabels it
      pBlock->uAvailableSize = in_uSize;
      break;
    }
    if (pOld->fileID != VX_INVALID_FILE_ID) UntagBlock(pOld);
    FreeMemBlock(pOld);
  }
  ++pBlock->uRefCount;
  ++m_uAllocCount;
  return pBlock;
}

// Gets in_uCount touching blocks, each allocated at the rounded in_uSize and labelled with its own
// size from in_pSizes. It is all or nothing, and it evicts no cached data.
bool CVxIOMemMgr::GetNeighbourFreeBlocks(VxUInt32 in_uSize, const VxUInt32* in_pSizes, VxUInt32 in_uCount,
                                         VxUInt32 in_uAlign, VxMemBlock** out_ppBlocks) {
  if (in_uAlign == 0) in_uAlign = 1;
  const VxUInt32 uAllocSize = ((in_uSize + in_uAlign - 1) / in_uAlign) * in_uAlign;
  VxUInt8* pMem = static_cast<VxUInt8*>(m_pool.AllocNeighbours(uAllocSize, in_uCount));
  if (!pMem) return false;
  VxUInt32 uMade = 0;
  for (; uMade < in_uCount; ++uMade) {
    out_ppBlocks[uMade] = NewDescriptor(pMem + uMade * uAllocSize, uAllocSize, in_pSizes[uMade]);
    if (!out_ppBlocks[uMade]) break;
  }
  if (uMade < in_uCount) {
    // Blocks with a descriptor go back through FreeMemBlock, which corrects the used bytes; the
    // others were never counted and go straight to the pool.
    for (VxUInt32 i = 0; i < uMade; ++i) FreeMemBlock(out_ppBlocks[i]);
    for (VxUInt32 i = uMade; i < in_uCount; ++i) m_pool.Free(pMem + i * uAllocSize, uAllocSize);
    return false;
  }
  for (VxUInt32 i = 0; i < in_uCount; ++i) ++out_ppBlocks[i]->uRefCount;
  m_uAllocCount += in_uCount;
  return true;
}

// Tells whether a tagged block covers the position, loading blocks included. It takes no
// reference, so the answer holds just while the caller keeps others from changing the cache.
bool CVxIOMemMgr::HasCachedBlock(VxFileID in_fileID, VxUInt64 in_uPosition) const {
  if (!m_bUseCache || in_fileID == VX_INVALID_FILE_ID || m_arTaggedBlocks.IsEmpty()) return false;
  // Positions run downwards within a file: the entry found is the nearest block starting at or
  // before the position, and the one after it the next nearest.
  VxUInt32 i = LowerBound(in_fileID, in_uPosition, nullptr);
  for (VxUInt32 k = i; k < i + 2 && k < m_arTaggedBlocks.Length(); ++k) {
    const VxMemBlock* p = m_arTaggedBlocks[k];
    if (p->fileID == in_fileID && p->uPosition <= in_uPosition && in_uPosition < p->uPosition + p->uAvailableSize)
      return true;
  }
  return false;
}

namespace {
// Dictionary order: file ID ascending, position descending, data address ascending.
bool Before(VxFileID a_id, VxUInt64 a_pos, const void* a_data, VxFileID b_id, VxUInt64 b_pos, const void* b_data) {
  if (a_id != b_id) return a_id < b_id;
  if (a_pos != b_pos) return a_pos > b_pos;
  // The address separates blocks with equal file and position, so a search can land on one exact
  // block.
  return a_data < b_data;
}
}  // namespace

// Index of the first entry not ordered before the key. For blocks of one file at 131072, 65536 and
// 0, position 70000 gives index 1, the block at 65536. A null address sorts ahead of real ones, so
// no block at the same position is skipped.
VxUInt32 CVxIOMemMgr::LowerBound(VxFileID in_fileID, VxUInt64 in_uPosition, const void* in_pData) const {
  VxUInt32 lo = 0, hi = m_arTaggedBlocks.Length();
  while (lo < hi) {
    VxUInt32 mid = (lo + hi) / 2;
    const VxMemBlock* p = m_arTaggedBlocks[mid];
    if (Before(p->fileID, p->uPosition, p->pData, in_fileID, in_uPosition, in_pData))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Finds the block by its current keys, so it must be called before they are changed. An untagged
// block is reported as not found.
bool CVxIOMemMgr::FindTagged(VxMemBlock* in_pBlock, VxUInt32& out_uIndex) const {
  if (in_pBlock->fileID == VX_INVALID_FILE_ID) return false;
  VxUInt32 i = LowerBound(in_pBlock->fileID, in_pBlock->uPosition, in_pBlock->pData);
  if (i < m_arTaggedBlocks.Length() && m_arTaggedBlocks[i] == in_pBlock) {
    out_uIndex = i;
    return true;
  }
  for (VxUInt32 j = 0; j < m_arTaggedBlocks.Length(); ++j)  // keys changed under us: linear fallback
    if (m_arTaggedBlocks[j] == in_pBlock) {
      out_uIndex = j;
      return true;
    }
  return false;
}

// Looks for a block holding at least in_uMinSize bytes from the position, and adds a reference to
// it. The checks come before any change, so on null the cache and io_uSize are as they were.
VxMemBlock* CVxIOMemMgr::GetCachedBlock(VxFileID in_fileID, VxUInt64 in_uPosition, VxUInt32 in_uMinSize,
                                        VxUInt32 in_uAlign, bool in_bEof, VxUInt32& io_uSize, VxUInt32& out_uOffset) {
  out_uOffset = 0;
  if (!m_bUseCache || in_fileID == VX_INVALID_FILE_ID || in_uAlign < 1 || io_uSize < in_uMinSize) return nullptr;
  if (m_arTaggedBlocks.IsEmpty()) return nullptr;
  VxUInt32 i = LowerBound(in_fileID, in_uPosition, nullptr);
  VxMemBlock* pCand = nullptr;
  for (VxUInt32 k = i; k < i + 2 && k < m_arTaggedBlocks.Length(); ++k) {
    VxMemBlock* p = m_arTaggedBlocks[k];
    if (p->fileID == in_fileID && p->uPosition <= in_uPosition &&
        in_uPosition + in_uMinSize <= p->uPosition + p->uAvailableSize) {
      pCand = p;
      break;
    }
  }
  if (!pCand) return nullptr;
  // A block of 65536 bytes at position 65536, asked for position 98304, gives offset 32768 and
  // 32768 bytes available.
  VxUInt32 uOffset = (VxUInt32)(in_uPosition - pCand->uPosition);
  VxUInt32 uAvail = pCand->uAvailableSize - uOffset;
  // The caller gets everything from the offset to the block's end, so a remainder larger than it
  // asked for is a miss.
  if (uAvail > io_uSize) return nullptr;
  // The size must be a multiple of the alignment, so that the stream's next position stays
  // aligned. The exception is the last piece of the file, when it matches the request exactly.
  if ((uAvail % in_uAlign) != 0 && !(in_bEof && uAvail == io_uSize)) return nullptr;
  if (((VxUIntPtr)pCand->pData + uOffset) % in_uAlign != 0) return nullptr;
  if (uAvail < in_uMinSize) return nullptr;
  io_uSize = uAvail;
  // A block without holders sits on the cached list and must leave it, or it could be evicted
  // while in use.
  if (pCand->uRefCount == 0) {
    m_listCachedBuffers.Remove(pCand);
    pCand->pNextItem = nullptr;
    m_uCachedFreeBytes -= pCand->uAvailableSize;
    UpdatePeak();
    ++m_uAllocCount;
  }
  ++pCand->uRefCount;
  out_uOffset = uOffset;
  return pCand;
}

// Gives a block its new identity and transfer. A failure means that it is not in the cache; the
// position, size and transfer are set even so, and the block can still be read into.
VXRESULT CVxIOMemMgr::TagBlock(VxMemBlock* in_pBlock, CVxLowLevelTransferDeferred* in_pTransfer, VxFileID in_fileID,
                               VxUInt64 in_uPosition, VxUInt32 in_uAvailableSize) {
  VXRESULT eResult = VX_Success;
  if (m_bUseCache) {
    VX_ASSERT(!in_pBlock->pTransfer);
    VxUInt32 uIndex = 0;
    bool bIn = FindTagged(in_pBlock, uIndex);
    if (in_fileID == VX_INVALID_FILE_ID) {
      if (bIn) m_arTaggedBlocks.Erase(uIndex);
      eResult = VX_Fail;
    } else {
      // The old entry goes before the keys change, because the search depends on them and the
      // array must stay sorted.
      if (bIn) m_arTaggedBlocks.Erase(uIndex);
      VxUInt32 uNew = LowerBound(in_fileID, in_uPosition, in_pBlock->pData);
      VxMemBlock** ppSlot = m_arTaggedBlocks.Insert(uNew);
      if (ppSlot) {
        *ppSlot = in_pBlock;
      } else {
        // With no room in the array the block stays untagged, so its release will free it.
        in_fileID = VX_INVALID_FILE_ID;
        eResult = VX_Fail;
      }
    }
    in_pBlock->fileID = in_fileID;
  }
  in_pBlock->uPosition = in_uPosition;
  in_pBlock->uAvailableSize = in_uAvailableSize;
  in_pBlock->pTransfer = in_pTransfer;
  return eResult;
}

// Takes the block out of the lookup array without touching its data or references. The ID is
// cleared last, since FindTagged finds nothing without it.
void CVxIOMemMgr::UntagBlock(VxMemBlock* in_pBlock) {
  VxUInt32 uIndex = 0;
  if (FindTagged(in_pBlock, uIndex)) m_arTaggedBlocks.Erase(uIndex);
  in_pBlock->fileID = VX_INVALID_FILE_ID;
}

// Drops one reference and returns how many remain. The last one may not go while a transfer is
// still filling the block.
VxUInt32 CVxIOMemMgr::ReleaseBlock(VxMemBlock* in_pBlock) {
  VX_ASSERT(in_pBlock->uRefCount > 0);
  if (in_pBlock->uRefCount > 1) return --in_pBlock->uRefCount;
  in_pBlock->uRefCount = 0;
  VX_ASSERT(!in_pBlock->pTransfer);
  if (in_pBlock->fileID != VX_INVALID_FILE_ID) {
    // Added at the back while GetOldestFreeBlock evicts from the front, so the block released
    // longest ago goes first.
    m_listCachedBuffers.AddLast(in_pBlock);
    m_uCachedFreeBytes += in_pBlock->uAvailableSize;
    if (m_pIOThread) m_pIOThread->NotifyMemChange();
  } else {
    FreeMemBlock(in_pBlock);
  }
  ++m_uFreeCount;
  return 0;
}

// Makes a second descriptor for the same memory, outside the pool, the tags and the byte counts.
// It must go back through DestroyTempBlock; ReleaseBlock would free memory it does not own.
void CVxIOMemMgr::CloneTempBlock(VxMemBlock* in_pSrc, VxMemBlock*& out_pClone) {
  out_pClone = VxNew(VxMemID_Streaming, VxMemBlock(in_pSrc->pData));
  if (!out_pClone) return;
  out_pClone->uPosition = in_pSrc->uPosition;
  out_pClone->uAvailableSize = in_pSrc->uAvailableSize;
}

void CVxIOMemMgr::DestroyTempBlock(VxMemBlock* in_pSrc, VxMemBlock* in_pTemp) {
  if (in_pTemp && in_pTemp != in_pSrc) VxDelete(VxMemID_Streaming, in_pTemp);
}

// Forgets all cached data. Blocks without holders are freed now; those in use just lose their tag
// and are freed on their last release.
void CVxIOMemMgr::FlushCache() {
  if (!m_bUseCache) return;
  // The list is emptied first because FreeMemBlock reuses pNextItem for the spare list.
  m_listCachedBuffers.RemoveAll();
  m_uCachedFreeBytes = 0;
  for (VxUInt32 i = 0; i < m_arTaggedBlocks.Length(); ++i) {
    VxMemBlock* pBlock = m_arTaggedBlocks[i];
    pBlock->fileID = VX_INVALID_FILE_ID;
    pBlock->pNextItem = nullptr;
    if (pBlock->uRefCount == 0) FreeMemBlock(pBlock);
  }
  m_arTaggedBlocks.RemoveAll();
}

// The used bytes include cached blocks without a holder, while the peak leaves them out, so the
// first can exceed the second.
void CVxIOMemMgr::GetProfilingData(VxDeviceID in_deviceID, VxDeviceData& out_data) {
  out_data.deviceID = in_deviceID;
  out_data.uTotalBytes = m_uTotalBytes;
  out_data.uUsedBytes = m_uUsedBytes;
  out_data.uAllocCount = m_uAllocCount;
  out_data.uFreeCount = m_uFreeCount;
  out_data.uPeakUsedBytes = m_uPeakUsedBytes;
  out_data.uCachedFreeBytes = m_uCachedFreeBytes;
}

// Checks that each entry has a file ID and sorts strictly after the one before it, so a block
// entered twice in a row fails as well.
bool CVxIOMemMgr::CheckCacheConsistency() const {
  for (VxUInt32 i = 0; i < m_arTaggedBlocks.Length(); ++i) {
    const VxMemBlock* p = m_arTaggedBlocks[i];
    if (p->fileID == VX_INVALID_FILE_ID) return false;
    if (i > 0) {
      const VxMemBlock* q = m_arTaggedBlocks[i - 1];
      if (!Before(q->fileID, q->uPosition, q->pData, p->fileID, p->uPosition, p->pData)) return false;
    }
  }
  return true;
}

}  // namespace StreamMgr
}  // namespace VX
