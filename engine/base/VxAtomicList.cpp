#include "base/VxAtomicList.h"

namespace {

constexpr VxUInt64 kFreeBit = 1ULL << 62;
constexpr VxUInt64 kBusyBit = 1ULL << 63;
constexpr VxUInt64 kFlagBits = kFreeBit | kBusyBit;

inline VxUInt64 LoadLink(VxAtomicListNode* in_pNode) { return __atomic_load_n(&in_pNode->uLink, __ATOMIC_SEQ_CST); }
inline bool CasLink(VxAtomicListNode* in_pNode, VxUInt64 in_expected, VxUInt64 in_new) {
  return __atomic_compare_exchange_n(&in_pNode->uLink, &in_expected, in_new, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST);
}
inline void* LoadValue(VxAtomicListNode* in_pNode) { return __atomic_load_n(&in_pNode->pValue, __ATOMIC_SEQ_CST); }
inline VxAtomicListNode* NextOf(VxUInt64 in_link) { return reinterpret_cast<VxAtomicListNode*>(in_link & ~kFlagBits); }
inline VxAtomicListNode* LoadHead(VxAtomicListHead& io_head) { return __atomic_load_n(&io_head, __ATOMIC_SEQ_CST); }

// Links the node in front of the current head; in_flags is kFreeBit for a spare node, 0 for a
// node whose value is already written.
void Push(VxAtomicListHead& io_head, VxAtomicListNode* in_pNode, VxUInt64 in_flags) {
  VxAtomicListNode* pHead = LoadHead(io_head);
  do {
    __atomic_store_n(&in_pNode->uLink, reinterpret_cast<VxUInt64>(pHead) | in_flags, __ATOMIC_SEQ_CST);
  } while (!__atomic_compare_exchange_n(&io_head, &pHead, in_pNode, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
}

VxAtomicListNode* NewNode(VxMemID in_memId, void* in_pValue) {
  VxAtomicListNode* pNode = static_cast<VxAtomicListNode*>(VxAlloc(in_memId, sizeof(VxAtomicListNode)));
  if (pNode) {
    pNode->uLink = 0;
    pNode->pValue = in_pValue;
  }
  return pNode;
}

// Frees the first (or every) in-use node holding the value, starting at in_pNode.
void MarkFree(VxAtomicListNode* in_pNode, void* in_pValue, bool in_bAll) {
  for (VxAtomicListNode* pNode = in_pNode; pNode;) {
    const VxUInt64 link = LoadLink(pNode);
    if ((link & kFlagBits) == 0 && LoadValue(pNode) == in_pValue && CasLink(pNode, link, link | kFreeBit) && !in_bAll)
      return;
    pNode = NextOf(link);
  }
}

VxAtomicListNode* FindFrom(VxAtomicListNode* in_pNode, void* in_pValue) {
  for (VxAtomicListNode* pNode = in_pNode; pNode;) {
    const VxUInt64 link = LoadLink(pNode);
    if ((link & kFlagBits) == 0 && LoadValue(pNode) == in_pValue) return pNode;
    pNode = NextOf(link);
  }
  return nullptr;
}

}  // namespace

VXRESULT VxAtomicListInit(VxAtomicListHead& io_head, VxUInt32 in_uNumNodes, VxMemID in_memId) {
  __atomic_store_n(&io_head, nullptr, __ATOMIC_SEQ_CST);
  for (VxUInt32 i = 0; i < in_uNumNodes; ++i) {
    VxAtomicListNode* pNode = NewNode(in_memId, nullptr);
    if (!pNode) return VX_InsufficientMemory;
    Push(io_head, pNode, kFreeBit);
  }
  return VX_Success;
}

VXRESULT VxAtomicListAdd(VxAtomicListHead& io_head, void* in_pValue, VxMemID in_memId) {
  for (VxAtomicListNode* pNode = LoadHead(io_head); pNode;) {
    const VxUInt64 link = LoadLink(pNode);
    if ((link & kFreeBit) && CasLink(pNode, link, (link & ~kFlagBits) | kBusyBit)) {
      __atomic_store_n(&pNode->pValue, in_pValue, __ATOMIC_SEQ_CST);
      // Only the claimer changes a busy link, and a node's successor never changes, so this
      // succeeds at the first try; the loop only guards against spurious failure.
      const VxUInt64 next = link & ~kFlagBits;
      while (!CasLink(pNode, next | kBusyBit, next)) {
      }
      return VX_Success;
    }
    pNode = NextOf(link);
  }
  VxAtomicListNode* pNode = NewNode(in_memId, in_pValue);
  if (!pNode) return VX_InsufficientMemory;
  Push(io_head, pNode, 0);
  return VX_Success;
}

void VxAtomicListRemove(VxAtomicListHead& io_head, void* in_pValue) { MarkFree(LoadHead(io_head), in_pValue, false); }

void VxAtomicListRemoveAll(VxAtomicListHead& io_head, void* in_pValue) { MarkFree(LoadHead(io_head), in_pValue, true); }

VxAtomicListNode* VxAtomicListGetFirst(VxAtomicListHead& io_head, void* in_pValue) {
  return FindFrom(LoadHead(io_head), in_pValue);
}

VxAtomicListNode* VxAtomicListGetNext(VxAtomicListHead& /*io_head*/, void* in_pValue, VxAtomicListNode* in_pNode) {
  if (!in_pNode) return nullptr;
  return FindFrom(NextOf(LoadLink(in_pNode)), in_pValue);
}

void VxAtomicListTerm(VxAtomicListHead& io_head, VxMemID in_memId) {
  VxAtomicListNode* pNode = __atomic_exchange_n(&io_head, nullptr, __ATOMIC_SEQ_CST);
  while (pNode) {
    VxAtomicListNode* pNext = NextOf(LoadLink(pNode));
    VxFree(in_memId, pNode);
    pNode = pNext;
  }
}
