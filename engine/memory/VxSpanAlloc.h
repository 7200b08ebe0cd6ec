// The span allocator: the engine's general-purpose allocator behind the memory manager's default
// hooks. It maps address space in spans (64 KiB by default) through the map/unmap hooks of its
// configuration, carves spans into blocks of fixed size classes and keeps one heap per owning
// thread plus heaps acquired for explicit (locked) use. Two independent instances (0 and 1) exist;
// every call names its instance first. The memory manager uses instance 0.
//
// Real-time notes, valid for every call below: nothing here calls the system allocator. The only
// calls into the operating system are the configuration's map and unmap hooks (called when a heap
// runs out of cached and reserved spans, for huge blocks, and when caches overflow), plus the
// page-size query at configuration. The instance lock (a short spin lock, 1 ns sleeps after 1000
// tries) is taken only when heaps are created, acquired or released, and when the instance-wide
// span reserve is used (only with pages larger than a span or more spans mapped at once than a
// heap may reserve). Block paths take no lock: frees into another thread's heap go through
// lock-free deferred lists.
#pragma once

#include <cstddef>

#include "base/VxTypes.h"

// Maps at least the size in bytes of read-write address space; null on failure. The hook may store
// a word of its own in the out parameter, which is handed back when the mapping is unmapped.
typedef void* (*vx_rpmalloc_map_fn)(size_t in_size, size_t* out_word);
// Unmaps: in_release bytes at the address when in_release is non-zero; with in_release 0 only the
// pages of in_size bytes at the address are given back (the address space stays reserved).
typedef void (*vx_rpmalloc_unmap_fn)(void* in_address, size_t in_size, size_t in_word, size_t in_release);
// Receives a consistency-check failure or the first memory-limit refusal, as a text.
typedef void (*vx_rpmalloc_error_fn)(const char* in_message);

// An instance's configuration. Zero fields take the defaults; vx_rpmalloc_config returns the
// instance's copy with the values actually used written back.
struct vx_rpmalloc_config_t {
  vx_rpmalloc_map_fn memory_map;      // null: anonymous private mappings
  vx_rpmalloc_unmap_fn memory_unmap;  // null: unmapping of those
  vx_rpmalloc_error_fn error_callback;  // null: checks become engine assertions
  void* unused_hook;                  // not read
  size_t page_size;                   // 0: the system page size; clamped to 256 .. 2^32, power of two
  size_t span_size;                   // 0: 64 KiB; a power of two from 4 KiB to 256 KiB
  size_t span_map_count;              // spans mapped at once; 0: 32
  int enable_huge_pages;              // only with a configured page size
  VxUInt64 memory_limit;              // instance 0 only: limit of mapped bytes of both instances; 0 = none
  // Bytes of freed huge blocks kept mapped for the next huge block of about their size (0: none,
  // every huge block is unmapped when freed). Kept spans count as mapped; they are unmapped at
  // finalisation, when the limit is passed, and before a mapping the memory limit would refuse.
  size_t huge_cache_limit;
};

// Opaque heap handle.
struct vx_rpmalloc_heap_t;

// Reallocation flags.
enum : unsigned int {
  VX_RPMALLOC_NO_PRESERVE = 1,   // the contents need not be kept
  VX_RPMALLOC_GROW_OR_FAIL = 2,  // grow in place or return null
};

// Thread statistics record (12832 bytes); only the first two words are filled.
struct vx_rpmalloc_thread_statistics_t {
  size_t sizecache;   // free bytes in the thread heap's partial spans
  size_t spancache;   // bytes in its span caches and deferred spans (huge spans excluded)
  unsigned char reserved[12832 - 2 * sizeof(size_t)];
};
// Global statistics record (56 bytes); zeroed.
struct vx_rpmalloc_global_statistics_t {
  size_t words[7];
};

// ---- Instances and threads ------------------------------------------------------------------

// Configures the instance (null: all defaults). 0, or -1 when the instance number is unknown or
// no thread slot can be created. On a configured instance only gives the calling thread a heap.
// Maps nothing by itself. Takes no lock.
int vx_rpmalloc_initialize_config(int in_instance, const vx_rpmalloc_config_t* in_config);
int vx_rpmalloc_initialize(int in_instance);
// Finalises the instance: releases the calling thread's heap and every heap that holds no block;
// heaps still holding blocks stay mapped. No other thread may use the instance meanwhile.
void vx_rpmalloc_finalize(int in_instance);
// Gives the calling thread an ordinary heap when it has none (takes the instance lock; may map).
void vx_rpmalloc_thread_initialize(int in_instance);
// Releases the thread's heap as an orphan (its blocks stay valid) and clears the thread's slot.
void vx_rpmalloc_thread_finalize(int in_instance, int in_release_caches);
int vx_rpmalloc_is_thread_initialized(int in_instance);
const vx_rpmalloc_config_t* vx_rpmalloc_config(int in_instance);
// Bytes of address space currently mapped by both instances (padding included). Lock-free.
size_t vx_rpmalloc_total_reserved_size();
// Bytes of freed huge blocks the instance keeps mapped for reuse, and their release to the system.
// Take the cache's own short lock.
size_t vx_rpmalloc_huge_cache_size(int in_instance);
void vx_rpmalloc_release_huge_cache(int in_instance);
void vx_rpmalloc_thread_statistics(int in_instance, vx_rpmalloc_thread_statistics_t* out_stats);
void vx_rpmalloc_global_statistics(int in_instance, vx_rpmalloc_global_statistics_t* out_stats);
void vx_rpmalloc_thread_collect(int in_instance);
void vx_rpmalloc_dump_statistics(int in_instance, void* in_file);

// ---- Heaps ----------------------------------------------------------------------------------

// A heap with no owner thread: every free into it is direct, so the caller serialises all use of
// it (the memory manager's shared heap, under its lock). Takes the instance lock; may map.
vx_rpmalloc_heap_t* vx_rpmalloc_heap_acquire(int in_instance);
// Acquires a heap and makes it the calling thread's current heap in one step, so that frees from
// other threads are deferred from the first moment on. The previous current heap, if any, is
// released as by vx_rpmalloc_heap_release. Takes the instance lock; may map.
vx_rpmalloc_heap_t* vx_rpmalloc_heap_acquire_current(int in_instance);
// Releases the heap (null ignored): its caches are unmapped, its blocks stay valid, and it waits
// as an orphan for the next acquisition. Takes the instance lock.
void vx_rpmalloc_heap_release(int in_instance, vx_rpmalloc_heap_t* in_heap);
// Makes the heap the calling thread's current heap and releases the previous one, if different.
void vx_rpmalloc_heap_thread_set_current(int in_instance, vx_rpmalloc_heap_t* in_heap);
// The calling thread's current heap, or null.
vx_rpmalloc_heap_t* vx_rpmalloc_heap_get_current(int in_instance);
// Returns every block of the heap at once (their addresses become invalid).
void vx_rpmalloc_heap_free_all(int in_instance, vx_rpmalloc_heap_t* in_heap);

// Per-heap block calls. The heap must be the calling thread's current heap or one the caller
// serialises. No lock; a heap out of spans maps more (map hook). Null on failure: out of address
// space or memory limit, or an alignment that is not a power of two or not below the span size.
void* vx_rpmalloc_heap_alloc(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_size);
void* vx_rpmalloc_heap_aligned_alloc(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_alignment, size_t in_size);
// vx_rpmalloc_heap_alloc that also tells the block's usable size (vx_rpmalloc_usable_size's
// answer) without looking the block up again.
void* vx_rpmalloc_heap_alloc_sized(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_size, size_t* out_usable);
// Up to in_count blocks of one small size (1 to 1024 bytes) at once, each as by
// vx_rpmalloc_heap_alloc (opened, 0xCD over the requested bytes), written to out_blocks; the
// number had (fewer when the heap runs out; 0 for a size outside the small classes) and, when
// any, their common usable size. The fill of blocks that lie one after the other is one call.
size_t vx_rpmalloc_heap_alloc_small_batch(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_size, size_t in_count,
                                          void** out_blocks, size_t* out_usable);
// vx_rpmalloc_heap_aligned_alloc without the 0xCD fill, for a caller that writes every byte
// before reading any (a block filled from a file or a copy): the fill would only touch each page
// twice.
void* vx_rpmalloc_heap_aligned_alloc_unfilled(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_alignment,
                                              size_t in_size);
void* vx_rpmalloc_heap_calloc(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_num, size_t in_size);
void* vx_rpmalloc_heap_aligned_calloc(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_alignment, size_t in_num,
                                      size_t in_size);
// Allocates from the given heap when the block must move; the old block is freed wherever it lives.
void* vx_rpmalloc_heap_realloc(int in_instance, vx_rpmalloc_heap_t* in_heap, void* in_ptr, size_t in_size,
                               unsigned int in_flags);
void* vx_rpmalloc_heap_aligned_realloc(int in_instance, vx_rpmalloc_heap_t* in_heap, void* in_ptr, size_t in_alignment,
                                       size_t in_size, unsigned int in_flags);
// The heap argument is not used: the block's own heap decides. Null ignored. Frees into a heap
// another thread owns are deferred to that heap (lock-free).
void vx_rpmalloc_heap_free(int in_instance, vx_rpmalloc_heap_t* in_heap, void* in_ptr);
// Usable bytes of a block from its address on (0 for null). Lock-free.
size_t vx_rpmalloc_usable_size(int in_instance, void* in_ptr);
// The heap that owns the block (null for null). Lock-free.
vx_rpmalloc_heap_t* vx_rpmalloc_get_heap_for_ptr(int in_instance, void* in_ptr);

// ---- Calls on the calling thread's heap (instance and thread heap set up on first use) ------

void* vx_rpmalloc(int in_instance, size_t in_size);
void vx_rpfree(int in_instance, void* in_ptr);
void* vx_rpcalloc(int in_instance, size_t in_num, size_t in_size);
void* vx_rprealloc(int in_instance, void* in_ptr, size_t in_size);
void* vx_rpaligned_realloc(int in_instance, void* in_ptr, size_t in_alignment, size_t in_size, size_t in_oldsize,
                           unsigned int in_flags);
void* vx_rpaligned_alloc(int in_instance, size_t in_alignment, size_t in_size);
void* vx_rpaligned_calloc(int in_instance, size_t in_alignment, size_t in_num, size_t in_size);
void* vx_rpmemalign(int in_instance, size_t in_alignment, size_t in_size);
// 22 when the out pointer is null (nothing allocated); else 0, or 12 when the allocation failed.
int vx_rpposix_memalign(int in_instance, void** out_ptr, size_t in_alignment, size_t in_size);
