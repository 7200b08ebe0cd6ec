// The atomic list: a lock-free list of pointers for any number of threads. Nodes are pushed at
// the head and never unlinked before VxAtomicListTerm; removal only marks a node free so that a
// later add reuses it, which lets readers follow links without any lock (the bank callback
// manager keeps its outstanding cookies in one).
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

// One 16-byte node. The link word holds the next node's address in bits 0..61, the free mark in
// bit 62 and the busy mark (claimed, value being written) in bit 63; a node with neither mark is
// in use.
struct VxAtomicListNode {
  VxUInt64 uLink;  // atomic
  void* pValue;    // atomic
};
static_assert(sizeof(VxAtomicListNode) == 16, "atomic list nodes are two words");

// The list is its head pointer (atomic), null when empty.
typedef VxAtomicListNode* VxAtomicListHead;

// Clears the head, then pushes in_uNumNodes free nodes. VX_InsufficientMemory when a node
// cannot be allocated (the nodes made so far stay in the list). Allocates.
VXRESULT VxAtomicListInit(VxAtomicListHead& io_head, VxUInt32 in_uNumNodes, VxMemID in_memId);
// Stores the value in the first free node, else in a new node pushed at the head.
// Lock-free; allocates only when no node is free.
VXRESULT VxAtomicListAdd(VxAtomicListHead& io_head, void* in_pValue, VxMemID in_memId);
// Marks the first in-use node holding the value free. Lock-free, never allocates.
void VxAtomicListRemove(VxAtomicListHead& io_head, void* in_pValue);
// Marks every in-use node holding the value free. Lock-free, never allocates.
void VxAtomicListRemoveAll(VxAtomicListHead& io_head, void* in_pValue);
// The first in-use node holding the value, or null. Lock-free.
VxAtomicListNode* VxAtomicListGetFirst(VxAtomicListHead& io_head, void* in_pValue);
// The next in-use node holding the value after in_pNode, or null. Lock-free.
VxAtomicListNode* VxAtomicListGetNext(VxAtomicListHead& io_head, void* in_pValue, VxAtomicListNode* in_pNode);
// Frees every node and clears the head. No other thread may use the list any more.
void VxAtomicListTerm(VxAtomicListHead& io_head, VxMemID in_memId);
