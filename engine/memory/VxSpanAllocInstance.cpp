// The span allocator's instance layer: configuration, the instance lock, mapping of address space
// under the overall limit, span reserves and caches, and the life of heaps.
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/VxAssert.h"
#include "memory/VxAsanPoison.h"
#include "memory/VxSpanAllocInternal.h"

namespace VX {
namespace SpanAlloc {

// The core supplies spans to heaps and returns their address space, keeping all per-instance state
// in this array. A request for spans tries the heap's caches, then the heap's reserve, then in
// some configurations the instance's reserve, and last _rpmalloc_mmap, which charges one byte
// total shared by the instances. Spans cut from one mapping find its first span, the master, by a
// stored offset; the master counts the spans still out, and the whole mapping goes back when that
// count reaches zero. Heaps are carved in blocks, owned by a thread or a caller, and parked on
// orphan lists for reuse. The instance lock guards the orphan lists, the heap buckets and the
// instance reserve, while freed huge spans have a lock of their own. An instance must be
// configured before its heaps are used, and finalizing it walks every heap still in the buckets.
Instance g_instances[INSTANCE_COUNT];

namespace {

// Limit of mapped bytes shared by both instances (from instance 0's configuration), and the bytes
// mapped now, padding included.
VxUInt64 s_overallLimit = 0;
size_t s_totalBytesUsed = 0;
// Serialises configurations of one instance that race through first use.
VxInt32 s_configLock[INSTANCE_COUNT] = {0, 0};

// The word is left untouched, so it keeps the zero that _rpmalloc_mmap put there. MAP_FAILED is
// turned into null because the caller tests for null alone.
void* DefaultMap(size_t in_size, size_t* /*out_word*/) {
  void* p = mmap(nullptr, in_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// A release size of zero means that part of a mapping is being given up while the rest stays in
// use. Nothing happens then: the pages remain mapped until the master releases the whole range.
void DefaultUnmap(void* in_address, size_t /*in_size*/, size_t /*in_word*/, size_t in_release) {
  if (in_release) munmap(in_address, in_release);
}

// sysconf reports failure as -1, hence the signed type and the fallback before the cast to size_t.
size_t SystemPageSize() {
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) page = getpagesize();
  return (size_t)page;
}

// offset_from_master counts spans, not bytes: with 64 KiB spans an offset of 3 steps back 196608
// bytes. The master's header must therefore stay readable for as long as one of its subspans is
// out.
inline span_t* MasterOf(const Instance& I, span_t* in_span) {
  return (in_span->flags & SPAN_FLAG_MASTER)
             ? in_span
             : (span_t*)pointer_offset(in_span, -(VxIntPtr)((size_t)in_span->offset_from_master * I._memory_span_size));
}

// Gives back a whole mapping once none of its spans is in use any more.
void ReleaseMapping(Instance& I, span_t* in_master) {
  // A master carries both flags only after _rpmalloc_span_unmap has handled the master span
  // itself, so this catches a count that reached zero while the master was still in use.
  VX_SPAN_CHECK(I, (in_master->flags & SPAN_FLAG_MASTER) && (in_master->flags & SPAN_FLAG_SUBSPAN), "Span flag corrupted");
  size_t unmap_count = in_master->span_count;
  // With spans smaller than a page, giving up single subspans was skipped in _rpmalloc_span_unmap,
  // so the size passed here has to cover all spans of the mapping and not just the master's own.
  if (I._memory_span_size < I._memory_page_size) unmap_count = in_master->total_spans;
  _rpmalloc_unmap(I, in_master, unmap_count * I._memory_span_size, in_master->align_offset,
                  (size_t)in_master->total_spans * I._memory_span_size, in_master->map_data);
}

// Prepares the header of a run of in_count spans cut from a mapping. The master may itself be the
// run, and then its flags, alignment offset and map word must survive, since the final unmap needs
// them; only its span count changes.
void _rpmalloc_span_mark_as_subspan_unless_master(Instance& I, span_t* in_master, span_t* in_subspan, size_t in_count) {
  VX_SPAN_CHECK(I, (in_subspan != in_master) || (in_subspan->flags & SPAN_FLAG_MASTER),
                "Span master pointer and/or flag mismatch");
  if (in_subspan != in_master) {
    // The header of a span inside a reserve, or inside a freed large block, was closed with it.
    Asan::Unpoison(in_subspan, SPAN_HEADER_SIZE);
    in_subspan->flags = SPAN_FLAG_SUBSPAN;
    // The pointer difference is a multiple of the span size, so the shift gives whole spans:
    // 131072 bytes at a shift of 16 is an offset of 2.
    in_subspan->offset_from_master = (VxUInt32)((VxUIntPtr)pointer_diff(in_subspan, in_master) >> I._memory_span_size_shift);
    in_subspan->align_offset = 0;
  }
  in_subspan->span_count = (VxUInt32)in_count;
}

// Takes spans from the front of the heap's reserve; the caller must have checked that in_count is
// not above spans_reserved. After the last span is taken the pointer stands just past the reserve,
// so spans_reserved, not the pointer, tells whether there is a reserve.
span_t* _rpmalloc_span_map_from_reserve(Instance& I, heap_t* in_heap, size_t in_count) {
  span_t* span = in_heap->span_reserve;
  in_heap->span_reserve = (span_t*)pointer_offset(span, (VxIntPtr)(in_count * I._memory_span_size));
  in_heap->spans_reserved -= (VxUInt32)in_count;
  _rpmalloc_span_mark_as_subspan_unless_master(I, in_heap->span_reserve_master, span, in_count);
  return span;
}

// Returns how many spans to map for a request: at least the configured map count, and rounded up
// to a multiple of it when pages are larger than spans and the size would not fill whole pages.
// With a map count of 32 that fills one page, a request for 40 spans becomes 64.
size_t _rpmalloc_span_align_count(const Instance& I, size_t in_count) {
  size_t request = (in_count > I._memory_span_map_count) ? in_count : I._memory_span_map_count;
  if ((I._memory_page_size > I._memory_span_size) && ((request * I._memory_span_size) % I._memory_page_size))
    request += I._memory_span_map_count - (request % I._memory_span_map_count);
  return request;
}

// Sets up the header of a fresh mapping. in_total is the size of the mapping and in_count the part
// used at once; remaining_spans starts at the total, so spans held in a reserve also keep the
// mapping alive until they are given back.
void _rpmalloc_span_initialize(span_t* io_span, size_t in_total, size_t in_count, size_t in_align_offset, VxUIntPtr in_word) {
  io_span->total_spans = (VxUInt32)in_total;
  io_span->span_count = (VxUInt32)in_count;
  io_span->align_offset = (VxUInt32)in_align_offset;
  io_span->flags = SPAN_FLAG_MASTER;
  io_span->map_data = in_word;
  __atomic_store_n(&io_span->remaining_spans, (VxInt32)in_total, __ATOMIC_RELAXED);
}

// Overwrites whatever reserve the heap had, so a caller must first have used it up or moved it
// elsewhere, or those spans would never be subtracted from their master.
void _rpmalloc_heap_set_reserved_spans(heap_t* io_heap, span_t* in_master, span_t* in_reserve, size_t in_count) {
  io_heap->span_reserve_master = in_master;
  io_heap->span_reserve = in_reserve;
  io_heap->spans_reserved = (VxUInt32)in_count;
}

void _rpmalloc_global_set_reserved_spans(Instance& I, span_t* in_master, span_t* in_reserve, size_t in_count) {
  I._memory_global_reserve_master = in_master;
  I._memory_global_reserve_count = in_count;
  I._memory_global_reserve = in_reserve;
}

// The caller holds the instance lock and has checked that the reserve has at least in_count spans.
// The run's span_count is set to in_count. The master pointer is left in place even when the
// reserve runs out, because _rpmalloc_span_map still reads it after this call.
span_t* _rpmalloc_global_get_reserved_spans(Instance& I, size_t in_count) {
  span_t* span = I._memory_global_reserve;
  _rpmalloc_span_mark_as_subspan_unless_master(I, I._memory_global_reserve_master, span, in_count);
  I._memory_global_reserve_count -= in_count;
  // Unlike the heap's reserve, this one is tested by its pointer in other places, so the pointer
  // must be null once the count is zero.
  if (I._memory_global_reserve_count)
    I._memory_global_reserve = (span_t*)pointer_offset(span, (VxIntPtr)(in_count << I._memory_span_size_shift));
  else
    I._memory_global_reserve = nullptr;
  return span;
}

// Maps at least in_count spans, returns the first in_count of them as the master span, and shares
// the rest between the heap's and the instance's reserve. On failure it returns null before either
// reserve has been touched.
span_t* _rpmalloc_span_map_aligned_count(Instance& I, heap_t* in_heap, size_t in_count) {
  size_t aligned_count = _rpmalloc_span_align_count(I, in_count);
  size_t align_offset = 0;
  VxUIntPtr word = 0;
  span_t* span = (span_t*)_rpmalloc_mmap(I, aligned_count * I._memory_span_size, &align_offset, &word);
  if (!span) return nullptr;
  _rpmalloc_span_initialize(span, aligned_count, in_count, align_offset, word);
  if (aligned_count > in_count) {
    span_t* reserved_spans = (span_t*)pointer_offset(span, (VxIntPtr)(in_count * I._memory_span_size));
    size_t reserved_count = aligned_count - in_count;
    // Spans mapped ahead stay closed (headers too) until they are carved off.
    Asan::PoisonRange(reserved_spans, pointer_offset(span, (VxIntPtr)(aligned_count * I._memory_span_size)));
    // The heap has too few reserved spans for this request but may still have some. They become
    // one span of that many units and go to the heap's cache, since the reserve fields are about
    // to be overwritten.
    if (in_heap->spans_reserved) {
      _rpmalloc_span_mark_as_subspan_unless_master(I, in_heap->span_reserve_master, in_heap->span_reserve,
                                                   in_heap->spans_reserved);
      _rpmalloc_heap_cache_insert(I, in_heap, in_heap->span_reserve);
    }
    // The heap keeps no more than its reserve count and the instance gets the rest. With 64 spans
    // mapped for a request of one and a heap reserve count of 32, 63 are left over: 32 go to the
    // heap and 31 to the instance.
    if (reserved_count > I._memory_heap_reserve_count) {
      VX_SPAN_CHECK(I, LoadRelaxed(&I._memory_global_lock) == 1, "Global spin lock not held as expected");
      size_t remain_count = reserved_count - I._memory_heap_reserve_count;
      reserved_count = I._memory_heap_reserve_count;
      span_t* remain_span = (span_t*)pointer_offset(reserved_spans, (VxIntPtr)(reserved_count * I._memory_span_size));
      // There is room for just one instance reserve. The old one is turned into a single span of
      // its full count and unmapped, so that its master's count drops by exactly the spans it
      // held.
      if (I._memory_global_reserve) {
        _rpmalloc_span_mark_as_subspan_unless_master(I, I._memory_global_reserve_master, I._memory_global_reserve,
                                                     I._memory_global_reserve_count);
        _rpmalloc_span_unmap(I, I._memory_global_reserve);
      }
      _rpmalloc_global_set_reserved_spans(I, span, remain_span, remain_count);
    }
    _rpmalloc_heap_set_reserved_spans(in_heap, span, reserved_spans, reserved_count);
  }
  return span;
}

// Cache layout: single spans have a cache of their own, and runs of n spans, n from 2 up, sit at
// index n - 2 of the large caches. The span stored last comes out first.
span_t* _rpmalloc_heap_thread_cache_extract(heap_t* io_heap, size_t in_count) {
  span_cache_t* cache = (in_count == 1) ? &io_heap->span_cache : &io_heap->span_large_cache[in_count - 2];
  return cache->count ? cache->span[--cache->count] : nullptr;
}

// Index 0 stands for the single-span cache, and index n for large cache n - 1, which holds runs of
// n + 1 spans. Each span goes to _rpmalloc_span_unmap, so its mapping stays until the other spans
// of that mapping are back too.
void ReleaseSpanCaches(Instance& I, heap_t* io_heap) {
  for (size_t iclass = 0; iclass < LARGE_CLASS_COUNT; ++iclass) {
    span_cache_t* cache = iclass ? &io_heap->span_large_cache[iclass - 1] : &io_heap->span_cache;
    for (size_t ispan = 0; ispan < cache->count; ++ispan) _rpmalloc_span_unmap(I, cache->span[ispan]);
    cache->count = 0;
  }
}

// Pushes the heap on the front of one of two lists. The instance lock must be held, because the
// list head is read and written without atomics. The heap stays in its id bucket, which is how
// finalization still finds it.
void _rpmalloc_heap_orphan(Instance& I, heap_t* io_heap, int in_first_class) {
  StoreRelaxed(&io_heap->owner_thread, OWNER_ORPHAN);
  heap_t** list = in_first_class ? &I._memory_first_class_orphan_heaps : &I._memory_orphan_heaps;
  io_heap->next_orphan = *list;
  *list = io_heap;
}

heap_t* _rpmalloc_heap_extract_orphan(heap_t** io_list) {
  heap_t* heap = *io_list;
  *io_list = heap ? heap->next_orphan : nullptr;
  return heap;
}

// Clears the record, gives it an id and links it into the bucket of that id. The bucket is changed
// without atomics, so this runs under the instance lock. The counter starts at zero on
// configuration, which makes 2 the first id.
void _rpmalloc_heap_initialize(Instance& I, heap_t* io_heap) {
  std::memset((void*)io_heap, 0, sizeof(heap_t));
  io_heap->id = 1 + __atomic_add_fetch(&I._memory_heap_id, 1, __ATOMIC_RELAXED);
  size_t list_idx = (size_t)io_heap->id % HEAP_ARRAY_SIZE;
  io_heap->next_heap = I._memory_heaps[list_idx];
  I._memory_heaps[list_idx] = io_heap;
}

// Under the instance lock: 16 heaps in one block of spans (or as many as a page holds).
heap_t* _rpmalloc_heap_allocate_new(Instance& I) {
  // Rounds the record size up to 16 bytes so that each heap in the block starts 16-byte aligned
  // after the span header: a record of 1000 bytes would take 1008.
  const size_t aligned_heap_size = 16 * ((sizeof(heap_t) + 15) / 16);
  size_t request_heap_count = HEAPS_PER_BLOCK;
  size_t heap_span_count =
      ((aligned_heap_size * request_heap_count) + sizeof(span_t) + I._memory_span_size - 1) / I._memory_span_size;
  size_t block_size = I._memory_span_size * heap_span_count;
  size_t span_count = heap_span_count;
  span_t* span = nullptr;
  if (I._memory_global_reserve_count >= heap_span_count) span = _rpmalloc_global_get_reserved_spans(I, heap_span_count);
  if (!span) {
    // The block is smaller than one page, and a mapping has to be whole pages. The page is used
    // for more heaps: sixteen times as many if they fit, or only as many as fit if even the basic
    // number does not. Spans left in the page become reserves below.
    if (I._memory_page_size > block_size) {
      span_count = I._memory_page_size / I._memory_span_size;
      block_size = I._memory_page_size;
      size_t possible = (block_size - sizeof(span_t)) / aligned_heap_size;
      if (possible >= request_heap_count * 16)
        request_heap_count *= 16;
      else if (possible < request_heap_count)
        request_heap_count = possible;
      heap_span_count =
          ((aligned_heap_size * request_heap_count) + sizeof(span_t) + I._memory_span_size - 1) / I._memory_span_size;
    }
    size_t align_offset = 0;
    VxUIntPtr word = 0;
    span = (span_t*)_rpmalloc_mmap(I, block_size, &align_offset, &word);
    if (!span) return nullptr;
    _rpmalloc_span_initialize(span, span_count, heap_span_count, align_offset, word);
    if (span_count > heap_span_count)
      Asan::PoisonRange(pointer_offset(span, (VxIntPtr)(heap_span_count * I._memory_span_size)),
                        pointer_offset(span, (VxIntPtr)(span_count * I._memory_span_size)));
  } else {
    // Spans from the instance reserve were closed: the heap records live in them from now on.
    Asan::Unpoison(span, heap_span_count * I._memory_span_size);
  }
  heap_t* heap = (heap_t*)pointer_offset(span, sizeof(span_t));
  _rpmalloc_heap_initialize(I, heap);
  size_t num_heaps = request_heap_count;
  // The first heap is the master of the block and counts the others as children: 16 heaps give 15.
  // The block can be unmapped only when this count is zero and the master has been finalized as
  // well.
  __atomic_store_n(&heap->child_count, (VxInt32)num_heaps - 1, __ATOMIC_RELAXED);
  heap_t* extra = (heap_t*)pointer_offset(heap, (VxIntPtr)aligned_heap_size);
  while (num_heaps > 1) {
    _rpmalloc_heap_initialize(I, extra);
    extra->master_heap = heap;
    // The spare heaps go to the first-class orphan list, which _rpmalloc_heap_allocate searches
    // for both kinds of request, so the next callers get them without a new block.
    _rpmalloc_heap_orphan(I, extra, 1);
    extra = (heap_t*)pointer_offset(extra, (VxIntPtr)aligned_heap_size);
    --num_heaps;
  }
  // Reached only with a fresh mapping larger than the heaps need, as a block taken from the
  // instance reserve has equal counts. The new heap gets its share first and the instance gets
  // what is beyond it.
  if (span_count > heap_span_count) {
    size_t remain_count = span_count - heap_span_count;
    size_t reserve_count = remain_count > I._memory_heap_reserve_count ? I._memory_heap_reserve_count : remain_count;
    span_t* remain_span = (span_t*)pointer_offset(span, (VxIntPtr)(heap_span_count * I._memory_span_size));
    _rpmalloc_heap_set_reserved_spans(heap, span, remain_span, reserve_count);
    if (remain_count > reserve_count) {
      remain_span = (span_t*)pointer_offset(remain_span, (VxIntPtr)(reserve_count * I._memory_span_size));
      _rpmalloc_global_set_reserved_spans(I, span, remain_span, remain_count - reserve_count);
    }
  }
  return heap;
}

// Gives the heap's class free list back to its span; releases the span when every block is free.
int _rpmalloc_span_finalize(Instance& I, heap_t* io_heap, size_t in_class, span_t* io_span, span_t** io_list_head) {
  void* free_list = io_heap->size_class[in_class].free_list;
  span_t* class_span = free_list ? SpanOf(I, free_list) : nullptr;
  if (io_span == class_span) {
    // Finds the end of the span's own free list so that the heap's list can be appended there.
    // Both lists are linked through the free blocks themselves, hence the ReadLink and WriteLink
    // helpers.
    void* block = io_span->free_list;
    void* last_block = nullptr;
    while (block) {
      last_block = block;
      block = Asan::ReadLink(block);
    }
    VxUInt32 free_count = 0;
    block = free_list;
    while (block) {
      ++free_count;
      block = Asan::ReadLink(block);
    }
    if (last_block)
      Asan::WriteLink(last_block, free_list);
    else
      io_span->free_list = free_list;
    io_heap->size_class[in_class].free_list = nullptr;
    // Blocks on the heap's class list still count as used in the span. With used_count 10 and 4
    // blocks on the list, 6 remain in use.
    io_span->used_count -= free_count;
  }
  // Deferred blocks are freed but still counted as used, so the span is empty when the two counts
  // agree: 6 used and 6 deferred means that no block is live.
  if (LoadRelaxed(&io_span->deferred_count) == io_span->used_count) {
    if (io_list_head) _rpmalloc_span_double_link_list_remove(io_list_head, io_span);
    _rpmalloc_span_unmap(I, io_span);
    return 1;
  }
  return 0;
}

// Gives back the reserve, the deferred spans, the class caches, the empty partial spans and the
// span caches. Spans with live blocks stay linked in the heap, where
// _rpmalloc_heap_global_finalize looks for them.
void _rpmalloc_heap_finalize(Instance& I, heap_t* io_heap) {
  if (io_heap->spans_reserved) {
    // Asking for exactly the reserved count takes the reserve branch of _rpmalloc_span_map, so
    // nothing is mapped and the instance lock is not taken.
    span_t* span = _rpmalloc_span_map(I, io_heap, io_heap->spans_reserved);
    _rpmalloc_span_unmap(I, span);
    io_heap->spans_reserved = 0;
  }
  _rpmalloc_heap_cache_adopt_deferred(I, io_heap, nullptr);
  for (size_t iclass = 0; iclass < SIZE_CLASS_COUNT; ++iclass) {
    heap_size_class_t& cls = io_heap->size_class[iclass];
    if (cls.cache) _rpmalloc_span_unmap(I, cls.cache);
    cls.cache = nullptr;
    span_t* span = cls.partial_span;
    while (span) {
      // The next pointer is read first, because finalizing may unmap the span that holds it.
      span_t* next = span->next;
      _rpmalloc_span_finalize(I, io_heap, iclass, span, &cls.partial_span);
      span = next;
    }
    // A class free list left now belongs to a full span: take that span off the full list first,
    // so that it is never on two lists.
    if (cls.free_list) {
      span_t* class_span = SpanOf(I, cls.free_list);
      VX_SPAN_CHECK(I, io_heap->full_span_count, "Heap span counter corrupted");
      --io_heap->full_span_count;
      _rpmalloc_span_double_link_list_remove(&io_heap->full_span[iclass], class_span);
      if (!_rpmalloc_span_finalize(I, io_heap, iclass, class_span, nullptr))
        _rpmalloc_span_double_link_list_add(&cls.partial_span, class_span);
    }
  }
  ReleaseSpanCaches(I, io_heap);
  VX_SPAN_CHECK(I, !LoadAcquire(&io_heap->span_free_deferred), "Heaps still active during finalization");
}

// Heap records share one block, so a single heap cannot be unmapped. A child only lowers its
// master's count, and the child that brings it to zero tries again with the master. The block goes
// back when the master has also been finalized, whichever of them comes last.
void _rpmalloc_heap_unmap(Instance& I, heap_t* io_heap) {
  if (!io_heap->master_heap) {
    if ((LoadRelaxed(&io_heap->finalize) > 1) && !__atomic_load_n(&io_heap->child_count, __ATOMIC_ACQUIRE)) {
      span_t* span = SpanOf(I, io_heap);
      _rpmalloc_span_unmap(I, span);
    }
  } else {
    if (__atomic_sub_fetch(&io_heap->master_heap->child_count, 1, __ATOMIC_ACQ_REL) == 0)
      _rpmalloc_heap_unmap(I, io_heap->master_heap);
  }
}

// The finalize field acts as a state: 0 is normal, 1 is being shut down, and 2 is inside this
// function or done. Freeing spans below can come back here through _rpmalloc_heap_cache_insert;
// that inner call sees 2 and leaves at once.
void _rpmalloc_heap_global_finalize(Instance& I, heap_t* io_heap) {
  VxInt32 depth = io_heap->finalize;
  StoreRelaxed(&io_heap->finalize, depth + 1);
  if (depth > 1) {
    StoreRelaxed(&io_heap->finalize, depth);
    return;
  }
  _rpmalloc_heap_finalize(I, io_heap);
  ReleaseSpanCaches(I, io_heap);
  bool busy = io_heap->full_span_count != 0;
  for (size_t iclass = 0; !busy && iclass < SIZE_CLASS_COUNT; ++iclass)
    busy = io_heap->size_class[iclass].free_list || io_heap->size_class[iclass].partial_span;
  // Live blocks still point into this heap's spans, so the heap goes back to state 1 and stays
  // mapped. A span that reaches _rpmalloc_heap_cache_insert later starts another attempt.
  if (busy) {
    StoreRelaxed(&io_heap->finalize, io_heap->finalize - 1);
    return;
  }
  size_t list_idx = (size_t)io_heap->id % HEAP_ARRAY_SIZE;
  heap_t* list_heap = I._memory_heaps[list_idx];
  // The heap must leave its bucket before _rpmalloc_heap_unmap, which may unmap the memory that
  // holds its next_heap link.
  if (list_heap == io_heap) {
    I._memory_heaps[list_idx] = io_heap->next_heap;
  } else {
    while (list_heap && list_heap->next_heap != io_heap) list_heap = list_heap->next_heap;
    if (list_heap) list_heap->next_heap = io_heap->next_heap;
  }
  _rpmalloc_heap_unmap(I, io_heap);
}

void ConfigureSizeClasses(Instance& I) {
  auto adjust = [&I](size_t in_class) {
    size_class_t& sc = I._memory_size_class[in_class];
    // Sets the block count and index of a class from its block size, which must already be set and
    // not zero. Classes are adjusted in rising order, as the merging below looks back at smaller
    // ones.
    sc.block_count = (VxUInt16)((I._memory_span_size - SPAN_HEADER_SIZE) / sc.block_size);
    sc.class_idx = (VxUInt16)in_class;
    if (in_class >= SMALL_CLASS_COUNT) {
      // Medium classes that fit as many blocks in a span as the next larger one share it.
      size_t prev = in_class;
      // Overwriting the smaller class copies the index too, so a lookup there leads to the larger
      // class. With 65408 usable bytes, blocks of 20480 and 20992 bytes both fit three times, and
      // the first entry becomes a copy of the second. The walk stops at the first different count,
      // since smaller blocks cannot fit fewer times.
      while (prev > SMALL_CLASS_COUNT) {
        --prev;
        if (I._memory_size_class[prev].block_count == sc.block_count)
          I._memory_size_class[prev] = sc;
        else
          break;
      }
    }
  };
  std::memset(I._memory_size_class, 0, sizeof(I._memory_size_class));
  // Class 0 gets the same block size as class 1, so index 0 is a usable class as well and the
  // division in adjust has a divisor.
  I._memory_size_class[0].block_size = (VxUInt32)SMALL_GRANULARITY;
  adjust(0);
  for (size_t iclass = 1; iclass < SMALL_CLASS_COUNT; ++iclass) {
    I._memory_size_class[iclass].block_size = (VxUInt32)(iclass * SMALL_GRANULARITY);
    adjust(iclass);
  }
  // Half of the usable bytes is the most a medium block may take, so that a span holds at least
  // two. Classes above the limit keep the zeros from the memset.
  size_t limit = (I._memory_span_size - SPAN_HEADER_SIZE) >> 1;
  if (limit > MEDIUM_SIZE_LIMIT_MAX) limit = MEDIUM_SIZE_LIMIT_MAX;
  // The limit becomes the largest medium class that fits, so that every medium size has a class.
  I._memory_medium_size_limit = SMALL_SIZE_LIMIT;
  for (size_t iclass = 0; iclass < MEDIUM_CLASS_COUNT; ++iclass) {
    size_t size = SMALL_SIZE_LIMIT + ((iclass + 1) * MEDIUM_GRANULARITY);
    if (size > limit) break;
    I._memory_medium_size_limit = size;
    I._memory_size_class[SMALL_CLASS_COUNT + iclass].block_size = (VxUInt32)size;
    adjust(SMALL_CLASS_COUNT + iclass);
  }
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------------------

void ReportCheck(const Instance& I, const char* in_words, const char* in_cond, const char* in_file, int in_line) {
  char message[512];
  // snprintf cuts a long message to the buffer and still terminates it. The buffer is on the
  // stack, so the callback must not keep the pointer.
  std::snprintf(message, sizeof(message), "%s (%s) at %s:%d", in_words, in_cond, in_file, in_line);
  if (I._memory_config.error_callback) {
    I._memory_config.error_callback(message);
  } else {
    // Copying the hook to a local makes the pointer that is tested the same one that is called,
    // even if the global changes in between.
    VxAssertHook hook = g_pAssertHook;
    if (hook) hook(message, in_file, in_line);
  }
}

void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

// Gives the processor away for at least a moment, so that a lock holder that is not running can
// get on and release the lock.
void SpinSleep() {
  struct timespec ts = {0, 1};
  nanosleep(&ts, nullptr);
}

namespace {
// A short spin lock over one word: 0 free, 1 held.
void LockWord(VxInt32* io_word) {
  unsigned tries = 0;
  for (;;) {
    VxInt32 expected = 0;
    if (__atomic_compare_exchange_n(io_word, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    if (tries < 1000) {
      ++tries;
      SpinPause();
    } else {
      SpinSleep();
    }
  }
}
}  // namespace

void LockInstance(Instance& I) { LockWord(&I._memory_global_lock); }

bool EnsureInitialized(int in_instance) {
  // The cast turns a negative index into a large number, so one comparison rejects both ends of
  // the range. The same test guards the public calls below.
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return false;
  if (LoadAcquire(&g_instances[in_instance]._memory_initialized)) return true;
  return vx_rpmalloc_initialize_config(in_instance, nullptr) == 0;
}

// ---- Huge-span cache ---------------------------------------------------------------------------

namespace {
// For a huge span span_count holds pages, not spans, so it is multiplied by the page size here.
VX_FORCEINLINE size_t HugeSpanBytes(const Instance& I, const span_t* in_span) {
  return (size_t)in_span->span_count * I._memory_page_size;
}
void UnmapHugeSpan(Instance& I, span_t* in_span) {
  const size_t bytes = HugeSpanBytes(I, in_span);
  _rpmalloc_unmap(I, in_span, bytes, in_span->align_offset, bytes, in_span->map_data);
}
}  // namespace

// Picks the smallest cached span that fits and is at most an eighth larger than asked: a request
// for 64 pages takes spans of 64 to 72 pages, one for 7 pages only an exact match. The span keeps
// its own page count. Returns null if nothing fits.
span_t* TakeCachedHugeSpan(Instance& I, size_t in_pages) {
  // An empty cache is left without taking the lock. The count may be out of date by then, which
  // costs at most a missed reuse or a needless lock; the real search reads it again under the
  // lock.
  if (!LoadRelaxed(&I._huge_cache_count)) return nullptr;
  LockWord(&I._huge_cache_lock);
  size_t best = HUGE_CACHE_SLOTS;
  for (size_t i = 0; i < I._huge_cache_count; ++i) {
    const size_t pages = I._huge_cache[i]->span_count;
    if (pages >= in_pages && pages - in_pages <= in_pages / 8 &&
        (best == HUGE_CACHE_SLOTS || pages < I._huge_cache[best]->span_count))
      best = i;
  }
  span_t* span = nullptr;
  if (best != HUGE_CACHE_SLOTS) {
    span = I._huge_cache[best];
    I._huge_cache_bytes -= HugeSpanBytes(I, span);
    // Closing the gap by shifting keeps the slots in order of age, and KeepHugeSpan relies on that
    // when it evicts slot 0 as the oldest.
    for (size_t i = best + 1; i < I._huge_cache_count; ++i) I._huge_cache[i - 1] = I._huge_cache[i];
    StoreRelaxed(&I._huge_cache_count, I._huge_cache_count - 1);
  }
  StoreRelease(&I._huge_cache_lock, (VxInt32)0);
  return span;
}

// Takes over the span and returns true, or returns false and leaves it with the caller when
// caching is off or the span alone exceeds the limit.
bool KeepHugeSpan(Instance& I, span_t* in_span) {
  const size_t bytes = HugeSpanBytes(I, in_span);
  if (!I._huge_cache_limit || bytes > I._huge_cache_limit) return false;
  in_span->heap = nullptr;
  span_t* evicted[HUGE_CACHE_SLOTS];
  size_t num_evicted = 0;
  LockWord(&I._huge_cache_lock);
  // Evicts the oldest spans until there is both a slot and room in bytes. With a limit of 100 MiB,
  // 90 MiB cached and 20 MiB coming in, spans go until at most 80 MiB is left. The span fits the
  // limit by itself, so an empty cache ends the loop at the latest.
  while (I._huge_cache_count && (I._huge_cache_count == HUGE_CACHE_SLOTS || I._huge_cache_bytes + bytes > I._huge_cache_limit)) {
    span_t* oldest = I._huge_cache[0];
    I._huge_cache_bytes -= HugeSpanBytes(I, oldest);
    for (size_t i = 1; i < I._huge_cache_count; ++i) I._huge_cache[i - 1] = I._huge_cache[i];
    StoreRelaxed(&I._huge_cache_count, I._huge_cache_count - 1);  // read unlocked by TakeCachedHugeSpan
    evicted[num_evicted++] = oldest;
  }
  I._huge_cache[I._huge_cache_count] = in_span;
  I._huge_cache_bytes += bytes;
  StoreRelaxed(&I._huge_cache_count, I._huge_cache_count + 1);
  StoreRelease(&I._huge_cache_lock, (VxInt32)0);
  // The spans are unmapped after the lock is dropped, so the configured unmap callback does not
  // run while other threads wait for it.
  for (size_t i = 0; i < num_evicted; ++i) UnmapHugeSpan(I, evicted[i]);
  return true;
}

// Empties the cache under the lock and unmaps from a local copy afterwards. The result tells
// _rpmalloc_mmap whether room was made and a second try is worthwhile.
bool ReleaseHugeSpanCache(Instance& I) {
  if (!LoadRelaxed(&I._huge_cache_count)) return false;
  span_t* kept[HUGE_CACHE_SLOTS];
  LockWord(&I._huge_cache_lock);
  const size_t count = I._huge_cache_count;
  for (size_t i = 0; i < count; ++i) kept[i] = I._huge_cache[i];
  StoreRelaxed(&I._huge_cache_count, (size_t)0);
  I._huge_cache_bytes = 0;
  StoreRelease(&I._huge_cache_lock, (VxInt32)0);
  for (size_t i = 0; i < count; ++i) UnmapHugeSpan(I, kept[i]);
  return count != 0;
}

// ---- Address space ---------------------------------------------------------------------------

void* _rpmalloc_mmap(Instance& I, size_t in_size, size_t* out_align_offset, VxUIntPtr* out_word) {
  *out_align_offset = 0;
  *out_word = 0;
  VX_SPAN_CHECK(I, !(in_size % I._memory_page_size), "Invalid mmap size");
  VX_SPAN_CHECK(I, in_size >= I._memory_page_size, "Invalid mmap size");
  if ((in_size % I._memory_page_size) || in_size < I._memory_page_size) return nullptr;
  // The map callback need not return span-aligned memory, so one extra span is mapped and the
  // start moved up. None is added when the mapping granularity already covers a span, or for a
  // mapping smaller than a span. _rpmalloc_unmap repeats this condition, and the two must stay the
  // same.
  const size_t padding =
      ((in_size >= I._memory_span_size) && (I._memory_span_size > I._memory_map_granularity)) ? I._memory_span_size : 0;
  const size_t total = in_size + padding;
  // The sum wraps round for a size near the top of size_t, and the result would then be smaller
  // than the request.
  if (total < in_size) return nullptr;
  // Reserve against the limit before mapping anything.
  size_t used = __atomic_load_n(&s_totalBytesUsed, __ATOMIC_RELAXED);
  bool bCachesReleased = false;
  for (;;) {
    size_t wanted = used + total;
    VxUInt64 limit = __atomic_load_n(&s_overallLimit, __ATOMIC_RELAXED);
    // Refuses on overflow of the total or when the limit would be passed; a limit of 0 means none.
    // Reaching the limit exactly is allowed.
    if (wanted < used || (limit && limit < (VxUInt64)wanted)) {
      // Freed huge blocks kept for reuse give way to a mapping that needs their room.
      if (!bCachesReleased) {
        bCachesReleased = true;
        bool bAny = false;
        // Both the cache and the total are shared concerns, so each initialised instance gives up
        // its cached spans. This may run with the instance lock held by the caller, which works
        // because the huge cache has a separate lock.
        for (int i = 0; i < INSTANCE_COUNT; ++i)
          if (LoadAcquire(&g_instances[i]._memory_initialized)) bAny = ReleaseHugeSpanCache(g_instances[i]) || bAny;
        if (bAny) {
          used = __atomic_load_n(&s_totalBytesUsed, __ATOMIC_RELAXED);
          continue;
        }
      }
      // The exchange lets just one refusal report through for each configuration, since
      // configuring clears the flag.
      if (!__atomic_exchange_n(&I._memory_limit_reported, 1, __ATOMIC_RELAXED) && I._memory_config.error_callback)
        I._memory_config.error_callback("Memory limit reached: mapping refused");
      return nullptr;
    }
    // On failure the exchange writes the current total into used, and the loop tests the limit
    // again with it. Charging before mapping keeps threads that map at the same time from passing
    // the limit together.
    if (__atomic_compare_exchange_n(&s_totalBytesUsed, &used, wanted, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) break;
  }
  size_t word = 0;
  // The callback may store a word of its own. It travels in the master's map_data and is handed
  // back on unmap.
  void* ptr = I._memory_config.memory_map(total, &word);
  if (!ptr) {
    __atomic_sub_fetch(&s_totalBytesUsed, total, __ATOMIC_RELAXED);
    return nullptr;
  }
  if (padding) {
    // Moves the start up to the next span boundary. With 64 KiB spans and an address 0x3000 past a
    // boundary, the shift is 0xD000, stored as 0x1A00 after division by 8. An address already
    // aligned moves by a full span, so a padded mapping has an offset that is not zero and can be
    // recognised later.
    size_t final_padding = padding - ((VxUIntPtr)ptr & ~I._memory_span_mask);
    VX_SPAN_CHECK(I, final_padding <= I._memory_span_size, "Internal failure");
    VX_SPAN_CHECK(I, final_padding && !(final_padding % 8), "Internal failure");
    ptr = pointer_offset(ptr, (VxIntPtr)final_padding);
    *out_align_offset = final_padding >> 3;
  }
  VX_SPAN_CHECK(I, (in_size < I._memory_span_size) || !((VxUIntPtr)ptr & ~I._memory_span_mask), "Internal failure");
  *out_word = (VxUIntPtr)word;
  return ptr;
}

void _rpmalloc_unmap(Instance& I, void* in_address, size_t in_size, size_t in_align_offset, size_t in_release,
                     VxUIntPtr in_word) {
  VX_SPAN_CHECK(I, !in_release || (in_release >= in_size), "Invalid unmap size");
  VX_SPAN_CHECK(I, !in_release || (in_release >= I._memory_page_size), "Invalid unmap size");
  VX_SPAN_CHECK(I, !in_release || !(in_release % I._memory_page_size), "Invalid unmap size");
  VX_SPAN_CHECK(I, !in_align_offset || in_release, "Invalid unmap size");
  VX_SPAN_CHECK(I, in_size >= I._memory_page_size, "Invalid unmap size");
  // Undoes the alignment: steps back to the address the map callback returned and adds the extra
  // span to the size. The total is then lowered by exactly what _rpmalloc_mmap charged. A release
  // size of 0 gives up a part only and leaves the total as it is.
  if (in_release && in_align_offset) {
    in_address = pointer_offset(in_address, -(VxIntPtr)(in_align_offset << 3));
    if ((in_release >= I._memory_span_size) && (I._memory_span_size > I._memory_map_granularity))
      in_release += I._memory_span_size;
  }
  // Address space given back leaves no closed bytes behind for whoever maps it next.
  if (in_release) Asan::Unpoison(in_address, in_release);
  I._memory_config.memory_unmap(in_address, in_size, (size_t)in_word, in_release);
  if (in_release) __atomic_sub_fetch(&s_totalBytesUsed, in_release, __ATOMIC_RELAXED);
}

void _rpmalloc_span_unmap(Instance& I, span_t* in_span) {
  const VxUInt32 flags = in_span->flags;
  VX_SPAN_CHECK(I, (flags & SPAN_FLAG_MASTER) || (flags & SPAN_FLAG_SUBSPAN), "Span flag corrupted");
  // A master that comes here a second time already has both flags, since the branch below sets
  // them on the first visit.
  VX_SPAN_CHECK(I, !(flags & SPAN_FLAG_MASTER) || !(flags & SPAN_FLAG_SUBSPAN), "Span flag corrupted");
  const bool is_master = (flags & SPAN_FLAG_MASTER) != 0;
  span_t* master = MasterOf(I, in_span);
  VX_SPAN_CHECK(I, master->flags & SPAN_FLAG_MASTER, "Span flag corrupted");
  // The count is read before the unmap callback receives the range, because that range includes
  // this span's header.
  const size_t span_count = in_span->span_count;
  if (!is_master) {
    VX_SPAN_CHECK(I, in_span->align_offset == 0, "Span align offset corrupted");
    if (I._memory_span_size >= I._memory_page_size)
      _rpmalloc_unmap(I, in_span, span_count * I._memory_span_size, 0, 0, master->map_data);
  } else {
    // The master's memory is not given up yet, because its header holds the count, offset and map
    // word that the remaining subspans need.
    in_span->flags |= SPAN_FLAG_MASTER | SPAN_FLAG_SUBSPAN | SPAN_FLAG_UNMAPPED_MASTER;
  }
  // The thread that brings the count to zero releases the mapping. In a mapping of 64 spans,
  // unmapping a run of 4 leaves 60. The acquire-release order makes the other threads' last writes
  // visible before the memory goes.
  if (__atomic_sub_fetch(&master->remaining_spans, (VxInt32)span_count, __ATOMIC_ACQ_REL) <= 0) ReleaseMapping(I, master);
}

// Returns a run of in_count spans from the heap's reserve, the instance's reserve or a new
// mapping, in that order, or null if mapping fails. The caller must not hold the instance lock
// unless the heap's own reserve is known to be enough.
span_t* _rpmalloc_span_map(Instance& I, heap_t* io_heap, size_t in_count) {
  if (in_count <= io_heap->spans_reserved) return _rpmalloc_span_map_from_reserve(I, io_heap, in_count);
  span_t* span = nullptr;
  const bool use_global_reserve =
      (I._memory_page_size > I._memory_span_size) || (I._memory_span_map_count > I._memory_heap_reserve_count);
  if (use_global_reserve) {
    // The lock is held until after a possible mapping, because _rpmalloc_span_map_aligned_count
    // may replace the instance reserve.
    LockInstance(I);
    if (I._memory_global_reserve_count >= in_count) {
      // A heap without a reserve takes a full share along with the request. For 2 spans, a share
      // of 32 and 20 left in the instance, it takes 20 and keeps 18. A heap that still has some
      // takes only the request, so that its reserve is not overwritten.
      size_t reserve_count = !io_heap->spans_reserved ? I._memory_heap_reserve_count : in_count;
      if (reserve_count < in_count) reserve_count = in_count;
      if (I._memory_global_reserve_count < reserve_count) reserve_count = I._memory_global_reserve_count;
      span = _rpmalloc_global_get_reserved_spans(I, reserve_count);
      if (span) {
        if (reserve_count > in_count) {
          span_t* reserved = (span_t*)pointer_offset(span, (VxIntPtr)(in_count << I._memory_span_size_shift));
          _rpmalloc_heap_set_reserved_spans(io_heap, I._memory_global_reserve_master, reserved, reserve_count - in_count);
        }
        // The run was marked with the larger count; it must be cut back, or unmapping this span
        // would also subtract the spans that went to the heap's reserve.
        span->span_count = (VxUInt32)in_count;
      }
    }
  }
  if (!span) span = _rpmalloc_span_map_aligned_count(I, io_heap, in_count);
  if (use_global_reserve) UnlockInstance(I);
  return span;
}

// ---- Span caches -----------------------------------------------------------------------------

void _rpmalloc_heap_cache_insert(Instance& I, heap_t* io_heap, span_t* in_span) {
  // A heap being shut down keeps no spans. Each one that arrives is unmapped, and the heap itself
  // is tried again, as this may have been the last thing holding it. The heap may be gone on
  // return.
  if (io_heap->finalize != 0) {
    _rpmalloc_span_unmap(I, in_span);
    _rpmalloc_heap_global_finalize(I, io_heap);
    return;
  }
  const size_t span_count = in_span->span_count;
  // A cached span holds no live block: its body is closed until the span is used again.
  Asan::PoisonRange(pointer_offset(in_span, SPAN_HEADER_SIZE),
                    pointer_offset(in_span, (VxIntPtr)(span_count * I._memory_span_size)));
  if (span_count == 1) {
    span_cache_t* cache = &io_heap->span_cache;
    cache->span[cache->count++] = in_span;
    // A full cache is emptied at once, so there is free room for the next span whenever this
    // returns.
    if (cache->count == MAX_THREAD_SPAN_CACHE) {
      for (size_t ispan = 0; ispan < MAX_THREAD_SPAN_CACHE; ++ispan) _rpmalloc_span_unmap(I, cache->span[ispan]);
      cache->count = 0;
    }
  } else {
    VX_SPAN_CHECK(I, span_count <= LARGE_CLASS_COUNT, "Span counter corrupted");
    if (span_count > LARGE_CLASS_COUNT) {
      _rpmalloc_span_unmap(I, in_span);
      return;
    }
    span_cache_t* cache = &io_heap->span_large_cache[span_count - 2];
    cache->span[cache->count++] = in_span;
    // The limit falls as spans grow: runs of 8 spans may keep 4 entries fewer than
    // MAX_THREAD_SPAN_LARGE_CACHE. On reaching it only a batch from the end of the array is
    // unmapped, and the entries stored earlier stay.
    const size_t cache_limit = MAX_THREAD_SPAN_LARGE_CACHE - (span_count >> 1);
    if (cache->count >= cache_limit) {
      const size_t transfer_limit = 2 + (cache_limit >> 2);
      const size_t transfer_count =
          THREAD_SPAN_LARGE_CACHE_TRANSFER <= transfer_limit ? THREAD_SPAN_LARGE_CACHE_TRANSFER : transfer_limit;
      const size_t remain_count = cache->count - transfer_count;
      for (size_t ispan = 0; ispan < transfer_count; ++ispan) _rpmalloc_span_unmap(I, cache->span[remain_count + ispan]);
      cache->count = remain_count;
    }
  }
}

// Takes the spans that were put on the heap's deferred list as a whole. The first single span goes
// to io_single_span, if one is given and still empty, and others go to the cache or, if huge, to
// _rpmalloc_deallocate_huge.
void _rpmalloc_heap_cache_adopt_deferred(Instance& I, heap_t* io_heap, span_t** io_single_span) {
  // One exchange detaches the complete list, so spans added meanwhile start a new one and this
  // walk needs no lock.
  span_t* span = __atomic_exchange_n(&io_heap->span_free_deferred, (span_t*)nullptr, __ATOMIC_ACQUIRE);
  while (span) {
    // Spans on this list are linked through their free_list field. It has to be read first,
    // because the span may be cached or unmapped below.
    span_t* next_span = (span_t*)span->free_list;
    VX_SPAN_CHECK(I, span->heap == io_heap, "Span heap pointer corrupted");
    if (span->size_class < SIZE_CLASS_COUNT) {
      VX_SPAN_CHECK(I, io_heap->full_span_count, "Heap span counter corrupted");
      --io_heap->full_span_count;
      _rpmalloc_span_double_link_list_remove(&io_heap->full_span[span->size_class], span);
      if (io_single_span && !*io_single_span)
        *io_single_span = span;
      else
        _rpmalloc_heap_cache_insert(I, io_heap, span);
    } else if (span->size_class == SIZE_CLASS_HUGE) {
      _rpmalloc_deallocate_huge(I, span);
    } else {
      VX_SPAN_CHECK(I, span->size_class == SIZE_CLASS_LARGE, "Span size class invalid");
      VX_SPAN_CHECK(I, io_heap->full_span_count, "Heap span counter corrupted");
      --io_heap->full_span_count;
      _rpmalloc_span_double_link_list_remove(&io_heap->large_huge_span, span);
      if (span->span_count == 1 && io_single_span && !*io_single_span)
        *io_single_span = span;
      else
        _rpmalloc_heap_cache_insert(I, io_heap, span);
    }
    span = next_span;
  }
}

// Finds a span of at least in_count units. A class's own spare comes first and is refilled from
// the single-span cache. The returned span can be larger than asked, so the caller has to go by
// its span_count.
span_t* _rpmalloc_heap_extract_new_span(Instance& I, heap_t* io_heap, heap_size_class_t* io_class, size_t in_count) {
  if (io_class && io_class->cache) {
    span_t* span = io_class->cache;
    io_class->cache = io_heap->span_cache.count ? io_heap->span_cache.span[--io_heap->span_cache.count] : nullptr;
    return span;
  }
  const size_t base_count = in_count;
  // Runs up to half as large again are accepted before anything new is mapped: 6 spans may be
  // served by 6 to 9, while 1 and 2 need an exact match.
  size_t limit_count = (in_count > 2) ? (in_count + (in_count >> 1)) : in_count;
  if (limit_count > LARGE_CLASS_COUNT) limit_count = LARGE_CLASS_COUNT;
  size_t count = in_count;
  do {
    span_t* span = _rpmalloc_heap_thread_cache_extract(io_heap, count);
    if (span) return span;
    if (count == 1) {
      // The extraction just returned null, so span is empty and can receive a single span
      // directly, without a trip through the cache.
      _rpmalloc_heap_cache_adopt_deferred(I, io_heap, &span);
    } else {
      _rpmalloc_heap_cache_adopt_deferred(I, io_heap, nullptr);
      span = _rpmalloc_heap_thread_cache_extract(io_heap, count);
    }
    if (span) return span;
    // A reserve that is large enough is used before looking for still larger cached runs. Past the
    // loop the original count is asked for, not the one the search ended with.
    if (io_heap->spans_reserved >= count) return _rpmalloc_span_map(I, io_heap, count);
    ++count;
  } while (count <= limit_count);
  return _rpmalloc_span_map(I, io_heap, base_count);
}

// ---- Heap lives --------------------------------------------------------------------------------

heap_t* _rpmalloc_heap_allocate(Instance& I, int in_first_class, bool in_make_current) {
  LockInstance(I);
  heap_t* heap = nullptr;
  if (!in_first_class) heap = _rpmalloc_heap_extract_orphan(&I._memory_orphan_heaps);
  if (!heap) heap = _rpmalloc_heap_extract_orphan(&I._memory_first_class_orphan_heaps);
  if (!heap) heap = _rpmalloc_heap_allocate_new(I);
  // The owner goes from orphan straight to its final value, so a free racing with the
  // acquisition is never taken for a direct free into an unguarded heap.
  if (heap) StoreRelaxed(&heap->owner_thread, in_make_current ? (VxUIntPtr)heap : (VxUIntPtr)0);
  UnlockInstance(I);
  if (heap) {
    if (in_make_current) SetThreadHeap(I, heap);
    // Spans may have been deferred to the heap while it was an orphan. They are collected after
    // the lock is dropped, as the caller now owns the heap.
    _rpmalloc_heap_cache_adopt_deferred(I, heap, nullptr);
  }
  return heap;
}

// Collects deferred spans and clears the thread's pointer before the heap goes on an orphan list.
// From then on another thread may take it, so the caller must not use it again.
void _rpmalloc_heap_release(Instance& I, heap_t* io_heap, int in_first_class, int in_release_cache) {
  if (!io_heap) return;
  _rpmalloc_heap_cache_adopt_deferred(I, io_heap, nullptr);
  if (in_release_cache || io_heap->finalize) ReleaseSpanCaches(I, io_heap);
  if (GetThreadHeap(I) == io_heap) SetThreadHeap(I, nullptr);
  LockInstance(I);
  _rpmalloc_heap_orphan(I, io_heap, in_first_class);
  UnlockInstance(I);
}

}  // namespace SpanAlloc
}  // namespace VX

using namespace VX::SpanAlloc;

// ---- Public instance and heap calls ------------------------------------------------------------

int vx_rpmalloc_initialize_config(int in_instance, const vx_rpmalloc_config_t* in_config) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return -1;
  Instance& I = g_instances[in_instance];
  // The guard lives outside the instance because the memset below clears the whole instance, its
  // lock included.
  VxInt32* guard = &s_configLock[in_instance];
  for (;;) {
    VxInt32 expected = 0;
    if (__atomic_compare_exchange_n(guard, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) break;
    SpinPause();
  }
  if (LoadAcquire(&I._memory_initialized)) {
    StoreRelease(guard, (VxInt32)0);
    vx_rpmalloc_thread_initialize(in_instance);
    return 0;
  }
  // The slot number is carried over the memset so that the next one differs from those handed out
  // before. When it wraps round, zero is skipped.
  const VxUInt32 slot = LoadRelaxed(&I._memory_thread_heap_slot);
  std::memset((void*)&I, 0, sizeof(I));
  I._index = in_instance;
  if (in_config) I._memory_config = *in_config;
  vx_rpmalloc_config_t& cfg = I._memory_config;
  // The two callbacks work as a pair, so if either is missing both are replaced; memory from one
  // mapper must not reach another's unmap.
  if (!cfg.memory_map || !cfg.memory_unmap) {
    cfg.memory_map = DefaultMap;
    cfg.memory_unmap = DefaultUnmap;
  }

  I._memory_map_granularity = SystemPageSize();
  size_t page_size = cfg.page_size;
  I._memory_huge_pages = 0;
  // The huge page setting counts only when the caller also gives a page size; with the system's
  // page size it is switched off.
  if (page_size) {
    if (cfg.enable_huge_pages) I._memory_huge_pages = 1;
  } else {
    page_size = I._memory_map_granularity;
  }
  const size_t min_page = 256;
  const size_t max_page = (size_t)1 << 32;
  if (page_size < min_page) page_size = min_page;
  if (page_size > max_page) page_size = max_page;
  // Rounds the page size down to a power of two: 5000 gives a shift of 12 and a page of 4096.
  // Masks and shifts elsewhere depend on that.
  size_t page_shift = 0;
  while (((size_t)1 << (page_shift + 1)) <= page_size) ++page_shift;
  I._memory_page_size = (size_t)1 << page_shift;
  I._memory_page_size_shift = page_shift;

  size_t requested_span = cfg.span_size ? cfg.span_size : DEFAULT_SPAN_SIZE;
  if (requested_span > MAX_SPAN_SIZE) requested_span = MAX_SPAN_SIZE;
  size_t span_size = MIN_SPAN_SIZE;
  // The span size is rounded up instead, from MIN_SPAN_SIZE: unless the maximum caps it, 5000
  // gives 8192 and a shift of 13. The starting shift of 12 has to match MIN_SPAN_SIZE, so change
  // both together.
  size_t span_shift = 12;
  while (span_size < requested_span) {
    span_size <<= 1;
    ++span_shift;
  }
  I._memory_span_size = span_size;
  I._memory_span_size_shift = span_shift;
  I._memory_span_mask = ~(VxUIntPtr)(span_size - 1);

  size_t map_count = cfg.span_map_count ? cfg.span_map_count : DEFAULT_SPAN_MAP_COUNT;
  // One mapping must cover at least a page and consist of whole pages. With 2 MiB pages and 64 KiB
  // spans, counts of 8 and of 40 both become 32, while 64 stays.
  if (map_count * span_size < I._memory_page_size) map_count = I._memory_page_size / span_size;
  if ((I._memory_page_size >= span_size) && ((map_count * span_size) % I._memory_page_size))
    map_count = I._memory_page_size / span_size;
  I._memory_span_map_count = map_count;
  I._memory_heap_reserve_count = map_count > MAX_HEAP_RESERVE_COUNT ? MAX_HEAP_RESERVE_COUNT : map_count;

  // The values in force are written back, so vx_rpmalloc_config shows what is used and not what
  // was asked for.
  cfg.page_size = I._memory_page_size;
  cfg.span_size = I._memory_span_size;
  cfg.span_map_count = I._memory_span_map_count;
  cfg.enable_huge_pages = I._memory_huge_pages;
  I._huge_cache_limit = cfg.huge_cache_limit;

  // A new slot generation: heaps stored by threads under an earlier configuration no longer count.
  StoreRelaxed(&I._memory_thread_heap_slot, slot + 1 ? slot + 1 : 1);
  if (in_instance == 0) __atomic_store_n(&s_overallLimit, cfg.memory_limit, __ATOMIC_RELAXED);

  ConfigureSizeClasses(I);
  // This store comes after all other fields. A thread that reads the flag with acquire order and
  // finds it set also sees the finished configuration.
  StoreRelease(&I._memory_initialized, 1);
  StoreRelease(guard, (VxInt32)0);
  return 0;
}

int vx_rpmalloc_initialize(int in_instance) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return -1;
  if (LoadAcquire(&g_instances[in_instance]._memory_initialized)) {
    vx_rpmalloc_thread_initialize(in_instance);
    return 0;
  }
  return vx_rpmalloc_initialize_config(in_instance, nullptr);
}

// Shuts the instance down. Other threads must have stopped using it, since heaps are taken apart
// here without a lock. Heaps with live blocks are left mapped.
void vx_rpmalloc_finalize(int in_instance) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return;
  Instance& I = g_instances[in_instance];
  if (!LoadAcquire(&I._memory_initialized)) return;
  vx_rpmalloc_thread_finalize(in_instance, 1);
  if (I._memory_global_reserve) {
    span_t* master = I._memory_global_reserve_master;
    // The reserve's spans count as given back; when they were the last of their mapping, the
    // mapping itself goes back too.
    if (__atomic_sub_fetch(&master->remaining_spans, (VxInt32)I._memory_global_reserve_count, __ATOMIC_ACQ_REL) <= 0)
      ReleaseMapping(I, master);
    I._memory_global_reserve_master = nullptr;
    I._memory_global_reserve_count = 0;
    I._memory_global_reserve = nullptr;
  }
  StoreRelease(&I._memory_global_lock, (VxInt32)0);
  for (size_t list_idx = 0; list_idx < HEAP_ARRAY_SIZE; ++list_idx) {
    heap_t* heap = I._memory_heaps[list_idx];
    while (heap) {
      // Read before finalizing, which may unmap the record.
      heap_t* next_heap = heap->next_heap;
      // State 1 makes spans bypass the caches and lets the next call raise the heap to 2, the
      // value _rpmalloc_heap_unmap asks for before it frees a block.
      StoreRelaxed(&heap->finalize, (VxInt32)1);
      _rpmalloc_heap_global_finalize(I, heap);
      heap = next_heap;
    }
  }
  ReleaseHugeSpanCache(I);
  // Moving to a new slot makes other threads' stored heap pointers out of date, as those heaps may
  // just have been unmapped.
  StoreRelaxed(&I._memory_thread_heap_slot, LoadRelaxed(&I._memory_thread_heap_slot) + 1);
  // The overall limit is part of instance 0's configuration: it goes with it, rather than
  // holding the other instance to a limit nobody configures any more.
  if (in_instance == 0) __atomic_store_n(&s_overallLimit, (VxUInt64)0, __ATOMIC_RELAXED);
  StoreRelease(&I._memory_initialized, 0);
}

void vx_rpmalloc_thread_initialize(int in_instance) {
  if (!EnsureInitialized(in_instance)) return;
  Instance& I = g_instances[in_instance];
  if (!GetThreadHeap(I)) _rpmalloc_heap_allocate(I, 0, true);
}

void vx_rpmalloc_thread_finalize(int in_instance, int in_release_caches) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return;
  Instance& I = g_instances[in_instance];
  heap_t* heap = GetThreadHeap(I);
  if (heap) _rpmalloc_heap_release(I, heap, 0, in_release_caches);
  SetThreadHeap(I, nullptr);
}

int vx_rpmalloc_is_thread_initialized(int in_instance) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return 0;
  return GetThreadHeap(g_instances[in_instance]) ? 1 : 0;
}

// Gives a pointer into the instance itself, so the contents change when the instance is configured
// again.
const vx_rpmalloc_config_t* vx_rpmalloc_config(int in_instance) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return nullptr;
  return &g_instances[in_instance]._memory_config;
}

// Counts the bytes mapped by both instances together, alignment padding and cached huge spans
// included, not the bytes handed out to callers.
size_t vx_rpmalloc_total_reserved_size() { return __atomic_load_n(&s_totalBytesUsed, __ATOMIC_RELAXED); }

size_t vx_rpmalloc_huge_cache_size(int in_instance) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return 0;
  Instance& I = g_instances[in_instance];
  LockWord(&I._huge_cache_lock);
  const size_t bytes = I._huge_cache_bytes;
  StoreRelease(&I._huge_cache_lock, (VxInt32)0);
  return bytes;
}

void vx_rpmalloc_release_huge_cache(int in_instance) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return;
  if (LoadAcquire(&g_instances[in_instance]._memory_initialized)) ReleaseHugeSpanCache(g_instances[in_instance]);
}

// The heap is not tied to a thread: its owner is set to 0 and the thread's current heap stays as
// it was. The caller must use it from one thread at a time and give it back with
// vx_rpmalloc_heap_release.
vx_rpmalloc_heap_t* vx_rpmalloc_heap_acquire(int in_instance) {
  if (!EnsureInitialized(in_instance)) return nullptr;
  return (vx_rpmalloc_heap_t*)_rpmalloc_heap_allocate(g_instances[in_instance], 1, false);
}

vx_rpmalloc_heap_t* vx_rpmalloc_heap_acquire_current(int in_instance) {
  if (!EnsureInitialized(in_instance)) return nullptr;
  Instance& I = g_instances[in_instance];
  heap_t* prev = GetThreadHeap(I);
  heap_t* heap = _rpmalloc_heap_allocate(I, 1, true);
  if (!heap) {
    SetThreadHeap(I, prev);
    return nullptr;
  }
  // The new heap is already current, so releasing the old one does not clear the thread's pointer.
  // The old heap goes to the first-class list with its span caches emptied.
  if (prev && prev != heap) _rpmalloc_heap_release(I, prev, 1, 1);
  return (vx_rpmalloc_heap_t*)heap;
}

void vx_rpmalloc_heap_release(int in_instance, vx_rpmalloc_heap_t* in_heap) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT || !in_heap) return;
  _rpmalloc_heap_release(g_instances[in_instance], (heap_t*)in_heap, 1, 1);
}

// Passing null leaves the thread without a heap. The previous heap is released to the orphan list,
// not just set aside, so a caller cannot switch back to it later by its old pointer.
void vx_rpmalloc_heap_thread_set_current(int in_instance, vx_rpmalloc_heap_t* in_heap) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return;
  Instance& I = g_instances[in_instance];
  heap_t* heap = (heap_t*)in_heap;
  heap_t* prev = GetThreadHeap(I);
  if (heap) StoreRelaxed(&heap->owner_thread, (VxUIntPtr)heap);
  SetThreadHeap(I, heap);
  if (prev && prev != heap) _rpmalloc_heap_release(I, prev, 1, 1);
}

vx_rpmalloc_heap_t* vx_rpmalloc_heap_get_current(int in_instance) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return nullptr;
  return (vx_rpmalloc_heap_t*)GetThreadHeap(g_instances[in_instance]);
}

// Drops all blocks of the heap at once without looking at them, so every pointer from it becomes
// invalid, while the heap itself stays usable. No other thread may be freeing into it meanwhile.
void vx_rpmalloc_heap_free_all(int in_instance, vx_rpmalloc_heap_t* in_heap) {
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT || !in_heap) return;
  Instance& I = g_instances[in_instance];
  heap_t* heap = (heap_t*)in_heap;
  // Deferred spans are still on the full or large lists. Taking them off first keeps the walks
  // below from handling the same span twice.
  _rpmalloc_heap_cache_adopt_deferred(I, heap, nullptr);
  for (size_t iclass = 0; iclass < SIZE_CLASS_COUNT; ++iclass) {
    span_t* span = heap->size_class[iclass].partial_span;
    while (span) {
      span_t* next = span->next;
      _rpmalloc_heap_cache_insert(I, heap, span);
      span = next;
    }
    heap->size_class[iclass].partial_span = nullptr;
    span = heap->full_span[iclass];
    while (span) {
      span_t* next = span->next;
      _rpmalloc_heap_cache_insert(I, heap, span);
      span = next;
    }
    span = heap->size_class[iclass].cache;
    if (span) _rpmalloc_heap_cache_insert(I, heap, span);
    heap->size_class[iclass].cache = nullptr;
  }
  // Clearing the classes also drops their free lists. Those blocks lie inside spans handed over
  // above, so nothing is lost with them.
  std::memset(heap->size_class, 0, sizeof(heap->size_class));
  std::memset(heap->full_span, 0, sizeof(heap->full_span));
  span_t* span = heap->large_huge_span;
  while (span) {
    span_t* next = span->next;
    if (span->size_class == SIZE_CLASS_HUGE) {
      // Huge spans are sized in pages and go straight back to the system here, without passing
      // through the huge cache.
      const size_t pages = span->span_count;
      _rpmalloc_unmap(I, span, pages * I._memory_page_size, span->align_offset, pages * I._memory_page_size,
                      span->map_data);
    } else {
      _rpmalloc_heap_cache_insert(I, heap, span);
    }
    span = next;
  }
  heap->large_huge_span = nullptr;
  heap->full_span_count = 0;
  ReleaseSpanCaches(I, heap);
}

void vx_rpmalloc_thread_statistics(int in_instance, vx_rpmalloc_thread_statistics_t* out_stats) {
  if (!out_stats) return;
  std::memset(out_stats, 0, sizeof(*out_stats));
  if ((unsigned)in_instance >= (unsigned)INSTANCE_COUNT) return;
  Instance& I = g_instances[in_instance];
  heap_t* heap = GetThreadHeap(I);
  if (!heap) return;
  for (size_t iclass = 0; iclass < SIZE_CLASS_COUNT; ++iclass) {
    const size_class_t& sc = I._memory_size_class[iclass];
    for (span_t* span = heap->size_class[iclass].partial_span; span; span = span->next) {
      // Free blocks are the deferred ones plus those set up but not in use. With 100 blocks to a
      // span, 40 of them set up, 30 used and 5 deferred, that is 5 + 40 - 30 = 15; the 60 not yet
      // set up are left out.
      size_t free_count = LoadRelaxed(&span->deferred_count);
      size_t block_count = sc.block_count;
      if (span->free_list_limit < block_count) block_count = span->free_list_limit;
      free_count += block_count - span->used_count;
      out_stats->sizecache += free_count * sc.block_size;
    }
  }
  for (size_t iclass = 0; iclass < LARGE_CLASS_COUNT; ++iclass) {
    const span_cache_t* cache = iclass ? &heap->span_large_cache[iclass - 1] : &heap->span_cache;
    // An entry at index n is a run of n + 1 spans, so 3 entries at index 1 count as 6 spans.
    out_stats->spancache += cache->count * (iclass + 1) * I._memory_span_size;
  }
  for (span_t* deferred = LoadAcquire(&heap->span_free_deferred); deferred; deferred = (span_t*)deferred->free_list) {
    if (deferred->size_class != SIZE_CLASS_HUGE) out_stats->spancache += (size_t)deferred->span_count * I._memory_span_size;
  }
}

// No global figures are kept, so the caller receives a cleared structure.
void vx_rpmalloc_global_statistics(int /*in_instance*/, vx_rpmalloc_global_statistics_t* out_stats) {
  if (out_stats) std::memset(out_stats, 0, sizeof(*out_stats));
}

void vx_rpmalloc_thread_collect(int /*in_instance*/) {}
void vx_rpmalloc_dump_statistics(int /*in_instance*/, void* /*in_file*/) {}
