// Internal records of the span allocator shared by its instance layer (address space, spans,
// caches, heap lives) and its block layer (allocation, release, reallocation). Not for callers.
#pragma once

#include <cstddef>
#include <cstring>

#include "base/VxTypes.h"
#include "memory/VxSpanAlloc.h"

namespace VX {
namespace SpanAlloc {

constexpr size_t SPAN_HEADER_SIZE = 128;
constexpr size_t SMALL_GRANULARITY = 16;
constexpr size_t SMALL_GRANULARITY_SHIFT = 4;
constexpr size_t SMALL_CLASS_COUNT = 65;
constexpr size_t SMALL_SIZE_LIMIT = 1024;
constexpr size_t MEDIUM_GRANULARITY = 512;
constexpr size_t MEDIUM_GRANULARITY_SHIFT = 9;
constexpr size_t MEDIUM_CLASS_COUNT = 61;
constexpr size_t MEDIUM_SIZE_LIMIT_MAX = 32256;
constexpr size_t SIZE_CLASS_COUNT = SMALL_CLASS_COUNT + MEDIUM_CLASS_COUNT;
constexpr VxUInt32 SIZE_CLASS_LARGE = (VxUInt32)SIZE_CLASS_COUNT;
constexpr VxUInt32 SIZE_CLASS_HUGE = 0xFFFFFFFFu;
constexpr size_t LARGE_CLASS_COUNT = 32;
constexpr size_t MAX_THREAD_SPAN_CACHE = 32;
constexpr size_t MAX_THREAD_SPAN_LARGE_CACHE = 32;
constexpr size_t THREAD_SPAN_LARGE_CACHE_TRANSFER = 6;
constexpr size_t HEAP_ARRAY_SIZE = 47;
constexpr size_t HUGE_CACHE_SLOTS = 4;
constexpr size_t DEFAULT_SPAN_SIZE = 65536;
constexpr size_t MAX_SPAN_SIZE = 262144;
constexpr size_t MIN_SPAN_SIZE = 4096;
constexpr size_t DEFAULT_SPAN_MAP_COUNT = 32;
constexpr size_t MAX_HEAP_RESERVE_COUNT = 32;
constexpr size_t HEAPS_PER_BLOCK = 16;
constexpr int INSTANCE_COUNT = 2;

constexpr VxUInt32 SPAN_FLAG_MASTER = 1;
constexpr VxUInt32 SPAN_FLAG_SUBSPAN = 2;
constexpr VxUInt32 SPAN_FLAG_ALIGNED_BLOCKS = 4;
constexpr VxUInt32 SPAN_FLAG_UNMAPPED_MASTER = 8;

// Marks a span's deferred list as locked, and a heap as orphaned (owner_thread).
#define VX_SPAN_INVALID_POINTER ((void*)((VxUIntPtr)-1))
constexpr VxUIntPtr OWNER_ORPHAN = (VxUIntPtr)-1;

struct heap_t;

// The header at the start of every span (96 of the 128 header bytes).
struct span_t {
  void* free_list;              // local free list (owner only)
  VxUInt32 block_count;
  VxUInt32 size_class;
  VxUInt32 free_list_limit;     // blocks linked so far
  VxUInt32 used_count;          // blocks in use, counting those on the heap's class free list
  void* free_list_deferred;     // atomic; VX_SPAN_INVALID_POINTER while locked
  VxUInt32 deferred_count;      // written under the deferred lock, read relaxed by the owner
  VxUInt32 block_size;
  VxUInt32 flags;               // written by the owner, read relaxed by other threads
  VxUInt32 span_count;
  VxUInt32 total_spans;
  VxUInt32 offset_from_master;
  VxInt32 remaining_spans;      // atomic
  VxUInt32 align_offset;
  heap_t* heap;                 // back-pointer to the owning heap
  span_t* next;
  span_t* prev;
  VxUIntPtr map_data;
};
static_assert(sizeof(span_t) == 96, "span header layout");

struct heap_size_class_t {
  void* free_list;
  span_t* partial_span;
  span_t* cache;
};

struct span_cache_t {
  size_t count;
  span_t* span[MAX_THREAD_SPAN_CACHE];
};

struct heap_t {
  VxUIntPtr owner_thread;  // atomic (relaxed): 0 none, all ones orphan, else the owner's heap
  heap_size_class_t size_class[SIZE_CLASS_COUNT];
  span_cache_t span_cache;
  span_t* span_free_deferred;  // atomic list linked through free_list
  size_t full_span_count;
  span_t* span_reserve;
  span_t* span_reserve_master;
  VxUInt32 spans_reserved;
  VxInt32 child_count;  // atomic
  heap_t* next_heap;
  heap_t* next_orphan;
  VxInt32 id;
  VxInt32 finalize;  // read relaxed by other threads
  heap_t* master_heap;
  span_cache_t span_large_cache[LARGE_CLASS_COUNT - 1];
  span_t* full_span[SIZE_CLASS_COUNT];
  span_t* large_huge_span;
};
static_assert(sizeof(heap_t) == 12568, "heap record layout");

struct size_class_t {
  VxUInt32 block_size;
  VxUInt16 block_count;
  VxUInt16 class_idx;
};

struct Instance {
  int _memory_initialized;
  vx_rpmalloc_config_t _memory_config;
  size_t _memory_page_size;
  size_t _memory_page_size_shift;
  size_t _memory_map_granularity;
  size_t _memory_span_size;
  size_t _memory_span_size_shift;
  VxUIntPtr _memory_span_mask;
  size_t _memory_span_map_count;
  size_t _memory_heap_reserve_count;
  size_class_t _memory_size_class[SIZE_CLASS_COUNT];
  size_t _memory_medium_size_limit;
  VxInt32 _memory_heap_id;  // atomic
  int _memory_huge_pages;
  span_t* _memory_global_reserve;
  size_t _memory_global_reserve_count;
  span_t* _memory_global_reserve_master;
  heap_t* _memory_heaps[HEAP_ARRAY_SIZE];
  VxInt32 _memory_global_lock;  // atomic: 0 free, 1 held
  heap_t* _memory_orphan_heaps;
  heap_t* _memory_first_class_orphan_heaps;
  // The thread-local slot: a thread's stored heap counts only while it carries this generation,
  // so heaps of an earlier configuration are never seen after a finalisation. Atomic (relaxed).
  VxUInt32 _memory_thread_heap_slot;
  VxInt32 _memory_limit_reported;  // atomic: the memory-limit refusal was reported
  int _index;
  // Huge spans given back and kept mapped, their pages already touched, for the next huge block of
  // about their size (oldest first), at most _huge_cache_limit bytes; all under _huge_cache_lock.
  span_t* _huge_cache[HUGE_CACHE_SLOTS];
  size_t _huge_cache_count;
  size_t _huge_cache_bytes;
  size_t _huge_cache_limit;
  VxInt32 _huge_cache_lock;  // atomic: 0 free, 1 held
};

extern Instance g_instances[INSTANCE_COUNT];

// ---- Small helpers ----

template <class T>
VX_FORCEINLINE T LoadRelaxed(const T* in_p) { return __atomic_load_n(in_p, __ATOMIC_RELAXED); }
template <class T>
VX_FORCEINLINE void StoreRelaxed(T* in_p, T in_v) { __atomic_store_n(in_p, in_v, __ATOMIC_RELAXED); }
template <class T>
VX_FORCEINLINE T LoadAcquire(const T* in_p) { return __atomic_load_n(in_p, __ATOMIC_ACQUIRE); }
template <class T>
VX_FORCEINLINE void StoreRelease(T* in_p, T in_v) { __atomic_store_n(in_p, in_v, __ATOMIC_RELEASE); }
template <class T>
VX_FORCEINLINE T ExchangeAcquire(T* in_p, T in_v) { return __atomic_exchange_n(in_p, in_v, __ATOMIC_ACQUIRE); }

VX_FORCEINLINE void* pointer_offset(void* in_p, VxIntPtr in_ofs) { return (char*)in_p + in_ofs; }
VX_FORCEINLINE VxIntPtr pointer_diff(const void* in_a, const void* in_b) { return (const char*)in_a - (const char*)in_b; }

VX_FORCEINLINE span_t* SpanOf(const Instance& I, const void* in_p) {
  return (span_t*)((VxUIntPtr)in_p & I._memory_span_mask);
}

// Reports a failed consistency check: "words (condition) at file:line" to the error callback, or
// to the engine's assert hook when no callback is configured. Never allocates.
void ReportCheck(const Instance& I, const char* in_words, const char* in_cond, const char* in_file, int in_line);
#define VX_SPAN_CHECK(I, cond, words)                                    \
  do {                                                                   \
    if (__builtin_expect(!(cond), 0)) ReportCheck((I), (words), #cond, __FILE__, __LINE__); \
  } while (false)

void SpinPause();
void SpinSleep();
void LockInstance(Instance& I);
inline void UnlockInstance(Instance& I) { StoreRelease(&I._memory_global_lock, (VxInt32)0); }
bool EnsureInitialized(int in_instance);

// The calling thread's heap for the instance (its identity), or null. Lock-free.
heap_t* GetThreadHeap(const Instance& I);
void SetThreadHeap(Instance& I, heap_t* in_heap);

// ---- Address space, spans and caches (instance layer) ----
void* _rpmalloc_mmap(Instance& I, size_t in_size, size_t* out_align_offset, VxUIntPtr* out_word);
void _rpmalloc_unmap(Instance& I, void* in_address, size_t in_size, size_t in_align_offset, size_t in_release,
                     VxUIntPtr in_word);
void _rpmalloc_span_unmap(Instance& I, span_t* in_span);
// The huge-span cache. Take: a kept span of in_pages to in_pages + in_pages / 8 pages (the
// smallest such), or null. Keep: false when the span cannot be kept (no cache, or larger than its
// limit) and the caller unmaps it; otherwise the oldest spans go back to the system until the
// cache is within its limit. Release: unmaps every kept span; true when there was any. Each takes
// only the cache's own lock, and never maps or unmaps under it.
span_t* TakeCachedHugeSpan(Instance& I, size_t in_pages);
bool KeepHugeSpan(Instance& I, span_t* in_span);
bool ReleaseHugeSpanCache(Instance& I);
span_t* _rpmalloc_span_map(Instance& I, heap_t* in_heap, size_t in_span_count);
span_t* _rpmalloc_heap_extract_new_span(Instance& I, heap_t* in_heap, heap_size_class_t* in_class, size_t in_span_count);
void _rpmalloc_heap_cache_insert(Instance& I, heap_t* in_heap, span_t* in_span);
void _rpmalloc_heap_cache_adopt_deferred(Instance& I, heap_t* in_heap, span_t** io_single_span);
void _rpmalloc_heap_release(Instance& I, heap_t* in_heap, int in_first_class, int in_release_cache);
heap_t* _rpmalloc_heap_allocate(Instance& I, int in_first_class, bool in_make_current);

// ---- Blocks (block layer) ----
void* _rpmalloc_allocate(Instance& I, heap_t* in_heap, size_t in_size);
void _rpmalloc_deallocate(Instance& I, void* in_p);
void _rpmalloc_deallocate_huge(Instance& I, span_t* in_span);
void _rpmalloc_span_double_link_list_add(span_t** io_head, span_t* in_span);
void _rpmalloc_span_double_link_list_remove(span_t** io_head, span_t* in_span);

}  // namespace SpanAlloc
}  // namespace VX
