#include "hierarchy/VxActivityChunk.h"

#include <new>

#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxAsanPoison.h"
#include "memory/VxMemoryMgr.h"

namespace {
// Blocks of 128 chunks; the block with free room found first serves, a full pool gets a new
// block in front, and a block goes as soon as all its chunks are free. A block constructs its
// chunks on first use, in order, and keeps those given back on a list: the chunks below
// uConstructed are alive, whether in use or on the list.
constexpr VxUInt32 kChunksPerBlock = 128;
struct PoolBlock {
  PoolBlock* pNext;
  VxActivityChunk* pFree;  // constructed and free
  VxUInt32 uUsed;
  VxUInt32 uConstructed;
  alignas(VxActivityChunk) unsigned char storage[kChunksPerBlock * sizeof(VxActivityChunk)];
  VxActivityChunk* At(VxUInt32 i) { return reinterpret_cast<VxActivityChunk*>(storage + i * sizeof(VxActivityChunk)); }
};
PoolBlock* g_pFirstBlock = nullptr;
bool g_bKeepSpare = false;
PoolBlock* g_pSpare = nullptr;  // an empty block kept while g_bKeepSpare

void UnlinkAndFree(PoolBlock* in_pBlock) {
  for (PoolBlock** pp = &g_pFirstBlock; *pp; pp = &(*pp)->pNext) {
    if (*pp == in_pBlock) {
      *pp = in_pBlock->pNext;
      VX::Asan::Unpoison(in_pBlock->storage, sizeof(in_pBlock->storage));
      for (VxUInt32 i = 0; i < in_pBlock->uConstructed; ++i) in_pBlock->At(i)->~VxActivityChunk();
      VxFree(VxMemID_Object, in_pBlock);
      return;
    }
  }
  VX_ASSERT_MSG("chunk not from the pool");
}
}  // namespace

void VxActivityChunk::KeepSpareBlock(bool in_bKeep) {
  g_bKeepSpare = in_bKeep;
  if (!in_bKeep && g_pSpare) {
    if (g_pSpare->uUsed == 0) UnlinkAndFree(g_pSpare);
    g_pSpare = nullptr;
  }
}

VxActivityChunk* VxActivityChunk::Allocate() {
  PoolBlock* b = g_pFirstBlock;
  while (b && b->uUsed == kChunksPerBlock) b = b->pNext;
  if (!b) {
    b = static_cast<PoolBlock*>(VxAlloc(VxMemID_Object, sizeof(PoolBlock)));
    if (!b) return nullptr;
    b->pFree = nullptr;
    b->uUsed = 0;
    b->uConstructed = 0;
    b->pNext = g_pFirstBlock;
    g_pFirstBlock = b;
    VX::Asan::Poison(b->storage, sizeof(b->storage));  // no chunk constructed yet
  }
  if (b == g_pSpare) g_pSpare = nullptr;
  ++b->uUsed;
  if (VxActivityChunk* p = b->pFree) {
    VX::Asan::Unpoison(p, sizeof(VxActivityChunk));
    b->pFree = p->m_pNextFree;
    p->m_pNextFree = nullptr;
    return p;
  }
  VX_ASSERT(b->uConstructed < kChunksPerBlock);
  VX::Asan::Unpoison(b->At(b->uConstructed), sizeof(VxActivityChunk));
  VxActivityChunk* p = new (b->At(b->uConstructed++)) VxActivityChunk();
  p->m_pPoolBlock = b;
  return p;
}

void VxActivityChunk::Release(VxActivityChunk* in_pChunk) {
  if (!in_pChunk) return;
  PoolBlock* b = static_cast<PoolBlock*>(in_pChunk->m_pPoolBlock);
  in_pChunk->m_pNextFree = b->pFree;
  b->pFree = in_pChunk;
  // A chunk given back stays constructed but belongs to no node: closed until it is handed out.
  VX::Asan::Poison(in_pChunk, sizeof(VxActivityChunk));
  if (--b->uUsed == 0) {
    if (g_bKeepSpare && !g_pSpare)
      g_pSpare = b;
    else
      UnlinkAndFree(b);
  }
}

VxUInt32 VxActivityChunk::NumPoolBlocks() {
  VxUInt32 n = 0;
  for (PoolBlock* b = g_pFirstBlock; b; b = b->pNext) ++n;
  return n;
}

void VxActivityChunk::TermLists() {
  VX_ASSERT(m_ListPlayCountPerObj.Length() == 0 && "m_ListPlayCountPerObj.Length() == 0");
  for (VxUInt32 i = 0; i < m_ListPlayCountPerObj.Length(); ++i) m_ListPlayCountPerObj[i].entry.DisableLimiter();
  m_ListPlayCountPerObj.Term();
  m_listPBI.Term();
  if (m_Playing.Reserved() > 1)
    m_Playing.Term();
  else
    m_Playing.RemoveAll();
}

StructMaxInst* VxActivityChunk::FindPerObj(const CVxRegisteredObj* in_pGameObj) {
  for (VxUInt32 i = 0; i < m_ListPlayCountPerObj.Length(); ++i)
    if (m_ListPlayCountPerObj[i].pGameObj == in_pGameObj) return &m_ListPlayCountPerObj[i].entry;
  return nullptr;
}

StructMaxInst* VxActivityChunk::SetPerObj(CVxRegisteredObj* in_pGameObj, const StructMaxInst& in_entry) {
  if (StructMaxInst* p = FindPerObj(in_pGameObj)) {
    p->DisableLimiter();
    *p = in_entry;
    return p;
  }
  PerObj* p = m_ListPlayCountPerObj.AddLast(PerObj{in_pGameObj, in_entry});
  return p ? &p->entry : nullptr;
}

VxActivityChunk::Iterator::Iterator(VxActivityChunk* in_pChunk) : m_pChunk(in_pChunk) {
  if (!m_pChunk) return;
  VX_ASSERT(!m_pChunk->m_bInsideIteration && "m_pChunk->m_bInsideIteration == false");
  m_pChunk->m_bInsideIteration = true;
  Advance(0);
}

VxActivityChunk::Iterator::~Iterator() {
  if (m_pChunk) m_pChunk->m_bInsideIteration = false;
}

void VxActivityChunk::Iterator::Advance(VxUInt32 in_uFrom) {
  for (VxUInt32 i = in_uFrom; i < m_pChunk->m_Playing.Length(); ++i)
    if (m_pChunk->m_Playing[i].uCount != 0) {
      m_iPos = (VxInt32)i;
      return;
    }
  m_iPos = -1;
}
