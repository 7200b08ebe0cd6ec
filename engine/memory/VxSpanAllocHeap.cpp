// The span allocator's block layer: small, medium, large and huge allocation, release (direct or
// deferred to the owning heap), reallocation, aligned allocation and usable sizes.
#include <cerrno>
#include <cstring>

#include "memory/VxAsanPoison.h"
#include "memory/VxSpanAllocInternal.h"

namespace VX {
namespace SpanAlloc {

namespace {

// A thread's heap per instance, valid only while it carries the instance's slot generation.
struct ThreadSlot {
  // Meaningful only after the generation beside it has been compared; GetThreadHeap is the reader
  // that does so, and a stale pointer here is left unused rather than cleared.
  heap_t* heap;
  // Copy of the instance's _memory_thread_heap_slot taken when the heap was set. Once the
  // instance's value changes, the entries threads hold for it stop matching, without a visit to
  // those threads.
  VxUInt32 generation;
};
// Indexed by the instance's _index. Being thread-local, it needs no lock, and it starts zeroed, so
// a thread without a heap reads null whichever way the generation compares.
thread_local ThreadSlot t_slots[INSTANCE_COUNT];

// Written over the requested bytes of a new block, so that a read before the first write shows a
// recognisable pattern instead of old data.
constexpr unsigned char kAllocFill = 0xCD;
// Written over a block on release. Eight of these bytes read as a link have 0xDDDD in the top 16
// bits, which free_list_pop refuses.
constexpr unsigned char kFreeFill = 0xDD;

// Pops a block; a next link that cannot be a block address means the list was overwritten, and
// going on would hand out foreign memory, so the process stops here.
VX_FORCEINLINE void* free_list_pop(void** io_list) {
  // The list must not be empty: the link is read from the block itself, so callers test for null
  // first.
  void* block = *io_list;
  const VxUIntPtr next = (VxUIntPtr)Asan::ReadLink(block);
  // A link passes when its top 16 bits and its low 4 bits are zero, so null, the end of a list,
  // passes too. 0x00007F0000001010 is accepted, while 0x00007F0000001018 traps because its low 4
  // bits are 8.
  if (__builtin_expect(((next >> 48) | (next & 15)) != 0, 0)) __builtin_trap();
  *io_list = (void*)next;
  return block;
}

// Links blocks lazily: the first is returned, and (for blocks below half a page) only the rest of
// the page that holds it goes on the list. Returns the number of blocks taken.
VxUInt32 free_list_partial_init(const Instance& I, void** out_list, void** out_first, void* in_page_start,
                                void* in_block_start, VxUInt32 in_block_count, VxUInt32 in_block_size) {
  *out_first = in_block_start;
  // With a 4096-byte page, a 128-byte header and 16-byte blocks, the first call starts at offset
  // 128, returns that block and links those at 144 to 4080. That makes 248 blocks taken, and the
  // rest of the span's pages stay untouched until a later call.
  if (in_block_count > 1) {
    void* free_block = pointer_offset(in_block_start, in_block_size);
    void* block_end = pointer_offset(in_block_start, (VxIntPtr)((size_t)in_block_size * in_block_count));
    // Blocks of half a page or more skip the page limit, and the whole remaining count is linked
    // in one go.
    if (in_block_size < (I._memory_page_size >> 1)) {
      void* page_end = pointer_offset(in_page_start, (VxIntPtr)I._memory_page_size);
      if (page_end < block_end) block_end = page_end;
    }
    *out_list = free_block;
    // The returned block and the first linked one are counted before the loop, so with more than
    // one block left at least two are taken, even if the second begins on the next page.
    in_block_count = 2;
    void* next_block = pointer_offset(free_block, in_block_size);
    // The test is on where a block starts, so the last one may run over the page end. With 48-byte
    // blocks after a 128-byte header, the 83rd starts at 4064 and ends at 4112.
    while (next_block < block_end) {
      Asan::WriteLink(free_block, next_block);
      free_block = next_block;
      ++in_block_count;
      next_block = pointer_offset(next_block, in_block_size);
    }
    // The last link has to be written explicitly: the memory may hold old data, and free_list_pop
    // would follow it.
    Asan::WriteLink(free_block, nullptr);
  } else {
    *out_list = nullptr;
  }
  return in_block_count;
}

// True when the span itself has nothing left to give: its own list is empty and its blocks have
// all been linked once. Blocks waiting on the heap's class list count as given away. This state
// decides whether a span sits in the partial or the full list.
VX_FORCEINLINE bool _rpmalloc_span_is_fully_utilized(const span_t* in_span) {
  return !in_span->free_list && (in_span->free_list_limit >= in_span->block_count);
}

// Locks a span's deferred list by swapping in the marker; returns the list it held.
void* LockDeferred(span_t* io_span) {
  // The caller owns the lock until it stores something other than the marker in
  // free_list_deferred, and that store must be a release to pair with the acquire here. It spins
  // 1000 times before sleeping, since holders keep the lock for a few instructions.
  unsigned tries = 0;
  void* list;
  while ((list = ExchangeAcquire(&io_span->free_list_deferred, VX_SPAN_INVALID_POINTER)) == VX_SPAN_INVALID_POINTER) {
    if (tries < 1000) {
      ++tries;
      SpinPause();
    } else {
      SpinSleep();
    }
  }
  return list;
}

void _rpmalloc_span_extract_free_list_deferred(span_t* io_span) {
  // Overwrites the span's own list, so that list must be empty on entry; the fallback path has
  // just moved it to the class.
  io_span->free_list = LockDeferred(io_span);
  // Deferred blocks stay counted as used until this point. Both counts are settled while the lock
  // is held, so a thread deferring another block next starts again from zero.
  io_span->used_count -= io_span->deferred_count;
  StoreRelaxed(&io_span->deferred_count, (VxUInt32)0);
  // Storing null both empties the deferred list and unlocks it.
  StoreRelease(&io_span->free_list_deferred, (void*)nullptr);
}

void* _rpmalloc_span_initialize_new(Instance& I, heap_t* io_heap, heap_size_class_t* io_class, span_t* io_span,
                                    VxUInt32 in_class) {
  // Small and medium classes use single spans; the block arithmetic below covers one span's body.
  VX_SPAN_CHECK(I, io_span->span_count == 1, "Internal failure");
  const size_class_t& sc = I._memory_size_class[in_class];
  io_span->size_class = in_class;
  io_span->heap = io_heap;
  // The span may come from an earlier use in which aligned blocks were handed out. Just that bit
  // is cleared, because the master and subspan bits are still needed to release the memory.
  StoreRelaxed(&io_span->flags, LoadRelaxed(&io_span->flags) & ~SPAN_FLAG_ALIGNED_BLOCKS);
  io_span->block_size = sc.block_size;
  io_span->block_count = sc.block_count;
  io_span->free_list = nullptr;
  StoreRelaxed(&io_span->deferred_count, (VxUInt32)0);
  StoreRelease(&io_span->free_list_deferred, (void*)nullptr);
  // No block of the span is handed out yet: the whole body is closed until it is.
  Asan::PoisonRange(pointer_offset(io_span, SPAN_HEADER_SIZE), pointer_offset(io_span, (VxIntPtr)I._memory_span_size));
  void* block;
  // This replaces the class's free list, which is therefore required to be empty here; blocks
  // still on it would be lost.
  io_span->free_list_limit = free_list_partial_init(I, &io_class->free_list, &block, io_span,
                                                    pointer_offset(io_span, SPAN_HEADER_SIZE), sc.block_count, sc.block_size);
  if (io_span->free_list_limit < io_span->block_count) {
    _rpmalloc_span_double_link_list_add(&io_class->partial_span, io_span);
    // The linked blocks are counted as used although just one goes to the caller: the others now
    // belong to the class list. This keeps the span from being released while the class can still
    // pop from it.
    io_span->used_count = io_span->free_list_limit;
  } else {
    // When the first round has already linked the whole span, it goes straight to the full list,
    // where it stays until one of its blocks is freed directly.
    ++io_heap->full_span_count;
    _rpmalloc_span_double_link_list_add(&io_heap->full_span[in_class], io_span);
    io_span->used_count = io_span->block_count;
  }
  return block;
}

__attribute__((noinline)) void* _rpmalloc_allocate_from_heap_fallback(Instance& I, heap_t* io_heap,
                                                                     heap_size_class_t* io_class, VxUInt32 in_class) {
  // Reached when the class's free list is empty. The head of the partial list refills it before a
  // new span is asked for.
  span_t* span = io_class->partial_span;
  if (span) {
    VX_SPAN_CHECK(I, span->block_count == I._memory_size_class[span->size_class].block_count, "Span block count corrupted");
    VX_SPAN_CHECK(I, !_rpmalloc_span_is_fully_utilized(span), "Internal failure");
    void* block;
    if (span->free_list) {
      // One block goes to the caller and the rest of the span's list moves to the class in a
      // single step, so the next allocations pop without touching the span.
      block = free_list_pop(&span->free_list);
      io_class->free_list = span->free_list;
      span->free_list = nullptr;
    } else {
      // No freed blocks are waiting, so linking goes on where it stopped. With 83 blocks of 48
      // bytes linked after a 128-byte header, the next starts at offset 128 + 83 * 48 = 4112.
      void* block_start =
          pointer_offset(span, (VxIntPtr)(SPAN_HEADER_SIZE + ((size_t)span->free_list_limit * span->block_size)));
      // The block's address is rounded down to its page, so the round ends at that page's end: a
      // start at 4112 gives page start 4096 and a limit of 8192.
      span->free_list_limit += free_list_partial_init(
          I, &io_class->free_list, &block, (void*)((VxUIntPtr)block_start & ~(VxUIntPtr)(I._memory_page_size - 1)),
          block_start, span->block_count - span->free_list_limit, span->block_size);
    }
    VX_SPAN_CHECK(I, span->free_list_limit <= span->block_count, "Span block count corrupted");
    // Whatever the span had linked is now with the class or with callers, so it counts as used in
    // full. The deferred blocks are subtracted next, which is why this line comes first.
    span->used_count = span->free_list_limit;
    // Blocks freed by other threads are collected here, into the span's now empty list. If there
    // are some, the span stays partial and serves the next refill. A lock marker also reads as
    // non-null, and the extraction then waits for its holder.
    if (LoadRelaxed(&span->free_list_deferred)) _rpmalloc_span_extract_free_list_deferred(span);
    if (!_rpmalloc_span_is_fully_utilized(span)) return block;
    // Nothing is left to link or collect, so the span leaves the partial list; otherwise the next
    // refill would find a span with no block to give.
    _rpmalloc_span_double_link_list_remove(&io_class->partial_span, span);
    ++io_heap->full_span_count;
    _rpmalloc_span_double_link_list_add(&io_heap->full_span[in_class], span);
    return block;
  }
  span = _rpmalloc_heap_extract_new_span(I, io_heap, io_class, 1);
  if (span) return _rpmalloc_span_initialize_new(I, io_heap, io_class, span, in_class);
  return nullptr;
}

VX_FORCEINLINE void* _rpmalloc_allocate_small(Instance& I, heap_t* io_heap, size_t in_size) {
  // Rounds up to the granularity. If that is 16, sizes 1 to 16 give index 1 and 17 gives (17 + 15)
  // >> 4 = 2. A size of 0 gives index 0.
  const VxUInt32 class_idx = (VxUInt32)((in_size + (SMALL_GRANULARITY - 1)) >> SMALL_GRANULARITY_SHIFT);
  heap_size_class_t* cls = io_heap->size_class + class_idx;
  if (__builtin_expect(cls->free_list != nullptr, 1)) return free_list_pop(&cls->free_list);
  return _rpmalloc_allocate_from_heap_fallback(I, io_heap, cls, class_idx);
}

VX_FORCEINLINE void* _rpmalloc_allocate_medium(Instance& I, heap_t* io_heap, size_t in_size) {
  // The size must be above SMALL_SIZE_LIMIT, or the subtraction wraps. The first size past the
  // limit maps to SMALL_CLASS_COUNT, the first medium class.
  const VxUInt32 base_idx = (VxUInt32)(SMALL_CLASS_COUNT + ((in_size - (SMALL_SIZE_LIMIT + 1)) >> MEDIUM_GRANULARITY_SHIFT));
  // The table may redirect a class to another one, so lists are looked up by the redirected index
  // and not by the computed one.
  const VxUInt32 class_idx = I._memory_size_class[base_idx].class_idx;
  heap_size_class_t* cls = io_heap->size_class + class_idx;
  if (__builtin_expect(cls->free_list != nullptr, 1)) return free_list_pop(&cls->free_list);
  return _rpmalloc_allocate_from_heap_fallback(I, io_heap, cls, class_idx);
}

__attribute__((noinline)) void* _rpmalloc_allocate_large(Instance& I, heap_t* io_heap, size_t in_size) {
  const size_t total = in_size + SPAN_HEADER_SIZE;
  // The header shares the first span with the block. With 64 KiB spans and a 128-byte header, a
  // request of 65536 bytes totals 65664 and takes two spans.
  const size_t span_count = (total + I._memory_span_size - 1) >> I._memory_span_size_shift;
  span_t* span = _rpmalloc_heap_extract_new_span(I, io_heap, nullptr, span_count);
  if (!span) return nullptr;
  span->size_class = SIZE_CLASS_LARGE;
  span->heap = io_heap;
  // Large and huge spans share this counter with fully used small and medium spans; each release
  // path has to take its span off again.
  ++io_heap->full_span_count;
  _rpmalloc_span_double_link_list_add(&io_heap->large_huge_span, span);
  return pointer_offset(span, SPAN_HEADER_SIZE);
}

// Hands a huge span (its mapping fields set) to the heap.
void AdoptHugeSpan(heap_t* io_heap, span_t* io_span) {
  // The caller must have span_count, align_offset and map_data in place already, as the release
  // path reads them from the header. Clearing the flags drops what an earlier use left there.
  io_span->size_class = SIZE_CLASS_HUGE;
  StoreRelaxed(&io_span->flags, (VxUInt32)0);
  io_span->heap = io_heap;
  ++io_heap->full_span_count;
  _rpmalloc_span_double_link_list_add(&io_heap->large_huge_span, io_span);
}

// Maps the pages of a huge block directly and hands them to the heap.
span_t* MapHugeSpan(Instance& I, heap_t* io_heap, size_t in_pages) {
  // The mapping call reports these two values, and _rpmalloc_unmap needs them back, so they are
  // stored in the span's header for as long as the mapping lives.
  size_t align_offset = 0;
  VxUIntPtr word = 0;
  span_t* span = (span_t*)_rpmalloc_mmap(I, in_pages * I._memory_page_size, &align_offset, &word);
  if (!span) return nullptr;
  // For a huge span this counts pages, not spans; size_class tells readers which unit applies.
  span->span_count = (VxUInt32)in_pages;
  span->align_offset = (VxUInt32)align_offset;
  span->map_data = word;
  AdoptHugeSpan(io_heap, span);
  return span;
}

__attribute__((noinline)) void* _rpmalloc_allocate_huge(Instance& I, heap_t* io_heap, size_t in_size) {
  _rpmalloc_heap_cache_adopt_deferred(I, io_heap, nullptr);
  // Keeps the header and the rounding up to a page from wrapping: a size near the top of size_t
  // would otherwise come out as a tiny page count.
  if (in_size > ((size_t)-1) - SPAN_HEADER_SIZE - 2 * I._memory_page_size) return nullptr;
  const size_t total = in_size + SPAN_HEADER_SIZE;
  const size_t pages = (total + I._memory_page_size - 1) >> I._memory_page_size_shift;
  // span_count holds 32 bits, so a larger page count could not be recorded and the request fails.
  if (pages > 0xFFFFFFFFu) return nullptr;
  span_t* span = TakeCachedHugeSpan(I, pages);
  if (span)
    AdoptHugeSpan(io_heap, span);
  else
    span = MapHugeSpan(I, io_heap, pages);
  return span ? pointer_offset(span, SPAN_HEADER_SIZE) : nullptr;
}

VX_FORCEINLINE size_t UsableSize(const Instance& I, void* in_p) {
  // Counts from the given pointer to the end of its block, so pointers inside a block work as
  // well. With 48-byte blocks, a pointer 16 bytes into one gives 32.
  span_t* span = SpanOf(I, in_p);
  if (span->size_class < SIZE_CLASS_COUNT) {
    void* blocks_start = pointer_offset(span, SPAN_HEADER_SIZE);
    return span->block_size - ((size_t)pointer_diff(in_p, blocks_start) % span->block_size);
  }
  // Measured from the span's start, so the header is subtracted as well: two 64 KiB spans with the
  // block at offset 128 leave 131072 - 128 = 130944 bytes.
  if (span->size_class == SIZE_CLASS_LARGE) return (size_t)span->span_count * I._memory_span_size - (size_t)pointer_diff(in_p, span);
  return (size_t)span->span_count * I._memory_page_size - (size_t)pointer_diff(in_p, span);
}

// The end of the area a large or huge span gives its block (the span header stays open).
VX_FORCEINLINE void* LargeOrHugeEnd(const Instance& I, span_t* in_span) {
  const size_t unit = in_span->size_class == SIZE_CLASS_LARGE ? I._memory_span_size : I._memory_page_size;
  return pointer_offset(in_span, (VxIntPtr)((size_t)in_span->span_count * unit));
}

VX_FORCEINLINE void* AllocateRaw(Instance& I, heap_t* io_heap, size_t in_size) {
  // The limits are tested in rising order, and the medium path depends on it, since its class
  // index assumes a size above the small limit.
  if (__builtin_expect(in_size <= SMALL_SIZE_LIMIT, 1)) return _rpmalloc_allocate_small(I, io_heap, in_size);
  if (in_size <= I._memory_medium_size_limit) return _rpmalloc_allocate_medium(I, io_heap, in_size);
  // The header is taken off the limit, so that size plus header still fits in LARGE_CLASS_COUNT
  // spans.
  if (in_size <= LARGE_CLASS_COUNT * I._memory_span_size - SPAN_HEADER_SIZE)
    return _rpmalloc_allocate_large(I, io_heap, in_size);
  return _rpmalloc_allocate_huge(I, io_heap, in_size);
}

// A new block, opened, and filled with 0xCD unless its caller writes every byte itself.
VX_FORCEINLINE void* AllocateOpened(Instance& I, heap_t* io_heap, size_t in_size, bool in_bFill) {
  void* block = AllocateRaw(I, io_heap, in_size);
  if (__builtin_expect(block != nullptr, 1)) {
    // The caller may use every usable byte (the memory manager charges them), so all are opened.
    if (Asan::kPoisoning) Asan::Unpoison(block, UsableSize(I, block));
    // The fill covers the requested size, not the usable one, and must follow the opening above
    // because it writes to the block.
    if (in_bFill) std::memset(block, kAllocFill, in_size);
  }
  return block;
}

VX_FORCEINLINE void* AllocateFilled(Instance& I, heap_t* io_heap, size_t in_size) {
  return AllocateOpened(I, io_heap, in_size, true);
}

// ---- Release ----

VX_FORCEINLINE bool MustDefer(const Instance& I, const heap_t* in_heap) {
  // The owner value is compared with the calling thread's heap. A heap without an owner, or one
  // being finalized, takes frees directly; that path changes its lists without a lock, so users of
  // such a heap must not run at the same time.
  const VxUIntPtr owner = LoadRelaxed(&in_heap->owner_thread);
  return owner && owner != (VxUIntPtr)GetThreadHeap(I) && !LoadRelaxed(&in_heap->finalize);
}

void _rpmalloc_span_release_to_cache(Instance& I, heap_t* io_heap, span_t* io_span) {
  VX_SPAN_CHECK(I, io_heap == io_span->heap, "Span heap pointer corrupted");
  VX_SPAN_CHECK(I, io_span->span_count == 1, "Invalid span count");
  // A finalizing heap gives the span back at once. Otherwise the class keeps the latest empty span
  // in its one-span cache, and the span it displaces moves on to the heap's general cache.
  if (!io_heap->finalize) {
    heap_size_class_t& cls = io_heap->size_class[io_span->size_class];
    if (cls.cache) _rpmalloc_heap_cache_insert(I, io_heap, cls.cache);
    cls.cache = io_span;
  } else {
    _rpmalloc_span_unmap(I, io_span);
  }
}

VX_FORCEINLINE void _rpmalloc_deallocate_direct_small_or_medium(Instance& I, span_t* io_span, void* in_block) {
  heap_t* heap = io_span->heap;
  // A fully used span sits in the full list. It must move to the partial list before free_list is
  // set below, because this test would no longer recognise it afterwards.
  if (__builtin_expect(_rpmalloc_span_is_fully_utilized(io_span), 0)) {
    io_span->used_count = io_span->block_count;
    _rpmalloc_span_double_link_list_remove(&heap->full_span[io_span->size_class], io_span);
    _rpmalloc_span_double_link_list_add(&heap->size_class[io_span->size_class].partial_span, io_span);
    --heap->full_span_count;
  }
  // The block goes on the span's own list, not the class's; it is handed out again once the class
  // list runs dry and the fallback refills it from this span.
  Asan::WriteLink(in_block, io_span->free_list);
  --io_span->used_count;
  io_span->free_list = in_block;
  // Deferred blocks are still part of used_count, so equality means nothing is in use. With 4
  // blocks, 2 of them deferred, two direct frees bring the count from 4 to 2, which equals the
  // deferred 2, and the span is released.
  if (__builtin_expect(io_span->used_count == LoadRelaxed(&io_span->deferred_count), 0)) {
    // Every block is free. A thread that deferred one may still be inside the deferred lock:
    // take the lock once so that nobody touches the span after it is reused.
    if (io_span->used_count) StoreRelease(&io_span->free_list_deferred, LockDeferred(io_span));
    // The span is in the partial list here in either case: it was there before, or the step at the
    // top has just moved it. It must leave the list before the cache takes it.
    _rpmalloc_span_double_link_list_remove(&heap->size_class[io_span->size_class].partial_span, io_span);
    _rpmalloc_span_release_to_cache(I, heap, io_span);
  }
}

void _rpmalloc_deallocate_defer_free_span(heap_t* io_heap, span_t* io_span) {
  // A push on the heap's lock-free stack of spans, with the span's free_list reused as the link.
  // That is possible because the whole span is free or is a large or huge one, which has no block
  // list.
  span_t* head = LoadRelaxed(&io_heap->span_free_deferred);
  do {
    io_span->free_list = (void*)head;
  } while (!__atomic_compare_exchange_n(&io_heap->span_free_deferred, &head, io_span, true, __ATOMIC_RELEASE,
                                        __ATOMIC_RELAXED));
}

void _rpmalloc_deallocate_defer_small_or_medium(span_t* io_span, void* in_block) {
  // While the lock is held the owner can neither collect the list nor finish releasing the span,
  // so the link and the count change together.
  void* free_list = LockDeferred(io_span);
  Asan::WriteLink(in_block, free_list);
  const VxUInt32 free_count = io_span->deferred_count + 1;
  StoreRelaxed(&io_span->deferred_count, free_count);
  const bool all_deferred_free = (free_count == io_span->block_count);
  // Read before the unlock: afterwards the owner may release the span and use it for something
  // else, unless all its blocks are deferred.
  heap_t* heap = io_span->heap;
  // This single store publishes the new list head and drops the lock.
  StoreRelease(&io_span->free_list_deferred, in_block);
  // Only the thread that freed the last block gets here for this span: hand the whole span over.
  if (all_deferred_free) _rpmalloc_deallocate_defer_free_span(heap, io_span);
}

VX_FORCEINLINE void _rpmalloc_deallocate_small_or_medium(Instance& I, span_t* io_span, void* in_p) {
  // The flag belongs to the span, not to one block, so once it is set every pointer freed in the
  // span is traced back to its block's start.
  if (__builtin_expect(LoadRelaxed(&io_span->flags) & SPAN_FLAG_ALIGNED_BLOCKS, 0)) {
    const VxUInt32 block_offset = (VxUInt32)pointer_diff(in_p, pointer_offset(io_span, SPAN_HEADER_SIZE));
    // With 192-byte blocks, a pointer at offset 448 lies 448 % 192 = 64 bytes inside its block:
    // 128 bytes are filled and the pointer goes back to offset 384.
    const VxUInt32 within = block_offset % io_span->block_size;
    std::memset(in_p, kFreeFill, io_span->block_size - within);
    in_p = pointer_offset(in_p, -(VxIntPtr)within);
  } else {
    std::memset(in_p, kFreeFill, io_span->block_size);
  }
  // Closed before the block is published on a list: once there, its owner may hand it out again.
  Asan::Poison(in_p, io_span->block_size);
  if (!MustDefer(I, io_span->heap))
    _rpmalloc_deallocate_direct_small_or_medium(I, io_span, in_p);
  else
    _rpmalloc_deallocate_defer_small_or_medium(io_span, in_p);
}

void _rpmalloc_deallocate_large(Instance& I, span_t* io_span) {
  const VxUInt32 flags = LoadRelaxed(&io_span->flags);
  VX_SPAN_CHECK(I, !(flags & SPAN_FLAG_MASTER) || !(flags & SPAN_FLAG_SUBSPAN), "Span flag corrupted");
  VX_SPAN_CHECK(I, (flags & SPAN_FLAG_MASTER) || (flags & SPAN_FLAG_SUBSPAN), "Span flag corrupted");
  heap_t* heap = io_span->heap;
  // Another thread's heap is not touched beyond its deferred stack; the counter and list changes
  // below belong to the owner.
  if (MustDefer(I, heap)) {
    _rpmalloc_deallocate_defer_free_span(heap, io_span);
    return;
  }
  VX_SPAN_CHECK(I, heap->full_span_count, "Heap span counter corrupted");
  --heap->full_span_count;
  // Unlinked before it becomes a reserve or goes to the cache, since both give the span to a new
  // use that rewrites its links.
  _rpmalloc_span_double_link_list_remove(&heap->large_huge_span, io_span);
  // A run of several spans becomes the heap's reserve when the heap has neither a reserve nor
  // cached spans. An existing reserve must not be replaced, because these fields hold just one.
  const bool set_as_reserved =
      (io_span->span_count > 1) && (heap->span_cache.count == 0) && !heap->finalize && !heap->spans_reserved;
  if (set_as_reserved) {
    heap->span_reserve = io_span;
    heap->spans_reserved = io_span->span_count;
    if (flags & SPAN_FLAG_MASTER) {
      heap->span_reserve_master = io_span;
    } else {
      // The reserve has to name its master, found by stepping back whole spans: an offset of 3
      // with 64 KiB spans is 196608 bytes back.
      span_t* master =
          (span_t*)pointer_offset(io_span, -(VxIntPtr)((size_t)io_span->offset_from_master * I._memory_span_size));
      heap->span_reserve_master = master;
      VX_SPAN_CHECK(I, master->flags & SPAN_FLAG_MASTER, "Span flag corrupted");
      VX_SPAN_CHECK(I, __atomic_load_n(&master->remaining_spans, __ATOMIC_RELAXED) >= (VxInt32)io_span->span_count,
                    "Master span count corrupted");
    }
  } else {
    _rpmalloc_heap_cache_insert(I, heap, io_span);
  }
}

// ---- Reallocation and alignment ----

bool AlignmentRefused(const Instance& I, size_t in_alignment) {
  // Not a power of two, or so large that a block could no longer be found from its span.
  return (in_alignment & (in_alignment - 1)) || in_alignment >= I._memory_span_size;
}

void* _rpmalloc_aligned_allocate(Instance& I, heap_t* io_heap, size_t in_alignment, size_t in_size,
                                 bool in_bFill = true) {
  // An alignment of 0 passes, since 0 & (0 - 1) is 0, and the next branch serves it as an ordinary
  // allocation. The calloc calls rely on this.
  if (AlignmentRefused(I, in_alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  if (in_alignment <= SMALL_GRANULARITY) return AllocateOpened(I, io_heap, in_size, in_bFill);
  if ((in_alignment <= SPAN_HEADER_SIZE) && (in_size < I._memory_medium_size_limit)) {
    // Blocks of a multiple of 128 bytes are 128-aligned by construction.
    const size_t multiple = in_size ? (in_size + (SPAN_HEADER_SIZE - 1)) & ~(size_t)(SPAN_HEADER_SIZE - 1) : SPAN_HEADER_SIZE;
    VX_SPAN_CHECK(I, !(multiple % SPAN_HEADER_SIZE), "Failed alignment calculation");
    // Rounding is used when it costs no more than padding. Size 100 with alignment 64 rounds to
    // 128, within 164, and needs no inner pointer. Size 10 rounds to 128, above 74, and falls
    // through to the padded way.
    if (multiple <= (in_size + in_alignment)) return AllocateOpened(I, io_heap, multiple, in_bFill);
  }
  const size_t align_mask = in_alignment - 1;
  if (in_alignment <= I._memory_page_size) {
    if (in_size > ((size_t)-1) - in_alignment) return nullptr;
    // The padding of one alignment leaves room to move the start up, as the move is always shorter
    // than that. A null result has no low bits set and is returned as it is.
    void* ptr = AllocateOpened(I, io_heap, in_size + in_alignment, in_bFill);
    if ((VxUIntPtr)ptr & align_mask) {
      // Rounds up to the next multiple: 0x1090 with alignment 0x100 becomes 0x1100.
      ptr = (void*)(((VxUIntPtr)ptr & ~(VxUIntPtr)align_mask) + in_alignment);
      span_t* span = SpanOf(I, ptr);
      // The returned pointer is no longer its block's start. Without the flag, release would fill
      // past the block's end and link an address inside it.
      StoreRelaxed(&span->flags, LoadRelaxed(&span->flags) | SPAN_FLAG_ALIGNED_BLOCKS);
    }
    return ptr;
  }
  // Larger than a page (and below the span size): a direct mapping with the block placed inside.
  if (in_size > ((size_t)-1) - 2 * I._memory_span_size) return nullptr;
  const size_t extra_pages = in_alignment / I._memory_page_size;
  size_t num_pages = 1 + (in_size / I._memory_page_size);
  if (in_size & (I._memory_page_size - 1)) ++num_pages;
  // The block may start a whole alignment into the mapping. With 4096-byte pages, alignment 16384
  // and size 100, the first estimate is 2 pages; 4 extra pages exceed it, so 5 are mapped. The
  // block lies at offset 16384 and ends at 16484, inside the 20480 bytes.
  if (extra_pages > num_pages) num_pages = 1 + extra_pages;
  const size_t original_pages = num_pages;
  // Bounds the retries: the mapping may grow to two spans' worth of pages or twice the first
  // estimate, whichever is larger.
  size_t limit_pages = (I._memory_span_size / I._memory_page_size) * 2;
  if (limit_pages < original_pages * 2) limit_pages = original_pages * 2;
  for (;;) {
    size_t align_offset = 0;
    VxUIntPtr word = 0;
    const size_t mapped_size = num_pages * I._memory_page_size;
    span_t* span = (span_t*)_rpmalloc_mmap(I, mapped_size, &align_offset, &word);
    if (!span) {
      errno = ENOMEM;
      return nullptr;
    }
    void* ptr = pointer_offset(span, SPAN_HEADER_SIZE);
    if ((VxUIntPtr)ptr & align_mask) ptr = (void*)(((VxUIntPtr)ptr & ~(VxUIntPtr)align_mask) + in_alignment);
    // The block must start within the first span size, end inside the mapping, and give the span's
    // own address when masked. The last matters most: release and size queries find the header by
    // that mask.
    if (((size_t)pointer_diff(ptr, span) >= I._memory_span_size) ||
        (pointer_offset(ptr, (VxIntPtr)in_size) > pointer_offset(span, (VxIntPtr)mapped_size)) ||
        (((VxUIntPtr)ptr & I._memory_span_mask) != (VxUIntPtr)span)) {
      // A mapping that does not fit is returned in full before a larger one is tried, one page at
      // a time.
      _rpmalloc_unmap(I, span, mapped_size, align_offset, mapped_size, word);
      ++num_pages;
      if (num_pages > limit_pages) {
        errno = EINVAL;
        return nullptr;
      }
      continue;
    }
    // Written once the placement is accepted; num_pages may have grown since the first try, and
    // release unmaps by this count.
    span->span_count = (VxUInt32)num_pages;
    span->align_offset = (VxUInt32)align_offset;
    span->map_data = word;
    AdoptHugeSpan(io_heap, span);
    if (in_bFill) std::memset(ptr, kAllocFill, in_size);
    return ptr;
  }
}

void* _rpmalloc_reallocate(Instance& I, heap_t* io_heap, void* in_p, size_t in_size, size_t in_oldsize, unsigned in_flags) {
  if (in_p) {
    span_t* span = SpanOf(I, in_p);
    if (span->size_class < SIZE_CLASS_COUNT) {
      VX_SPAN_CHECK(I, span->span_count == 1, "Span counter corrupted");
      void* blocks_start = pointer_offset(span, SPAN_HEADER_SIZE);
      const VxUInt32 block_offset = (VxUInt32)pointer_diff(in_p, blocks_start);
      const VxUInt32 block_idx = block_offset / span->block_size;
      void* block = pointer_offset(blocks_start, (VxIntPtr)((size_t)block_idx * span->block_size));
      // An old size of 0 means the caller does not know it, so what lies between the pointer and
      // its block's end is taken.
      if (!in_oldsize) in_oldsize = (size_t)((VxIntPtr)span->block_size - pointer_diff(in_p, block));
      // A small or medium block stays where it is for any size that fits, however much smaller.
      if ((size_t)span->block_size >= in_size) {
        // The result is the block's start, so the contents of an aligned pointer slide down to it.
        // Source and target overlap, hence memmove. An alignment the old pointer had may be lost.
        if ((in_p != block) && !(in_flags & VX_RPMALLOC_NO_PRESERVE)) std::memmove(block, in_p, in_oldsize);
        return block;
      }
    } else if (span->size_class == SIZE_CLASS_LARGE) {
      const size_t total = in_size + SPAN_HEADER_SIZE;
      const size_t num_spans = (total + I._memory_span_size - 1) >> I._memory_span_size_shift;
      const size_t current_spans = span->span_count;
      void* block = pointer_offset(span, SPAN_HEADER_SIZE);
      if (!in_oldsize) in_oldsize = current_spans * I._memory_span_size - (size_t)pointer_diff(in_p, span);
      // Stays in place if it fits and does not shrink too far. With four 64 KiB spans the old size
      // is 262016, so a request of 100000 (total 100128, below 131008) moves to a smaller block.
      if ((current_spans >= num_spans) && (total >= (in_oldsize / 2))) {
        if ((in_p != block) && !(in_flags & VX_RPMALLOC_NO_PRESERVE)) std::memmove(block, in_p, in_oldsize);
        return block;
      }
    } else {
      const size_t total = in_size + SPAN_HEADER_SIZE;
      const size_t num_pages = (total + I._memory_page_size - 1) >> I._memory_page_size_shift;
      const size_t current_pages = span->span_count;
      void* block = pointer_offset(span, SPAN_HEADER_SIZE);
      if (!in_oldsize) in_oldsize = current_pages * I._memory_page_size - (size_t)pointer_diff(in_p, span);
      // The same rule counted in pages: a block of 100 pages stays for a request of 50 to 100
      // pages and moves for one of 49.
      if ((current_pages >= num_pages) && (num_pages >= (current_pages / 2))) {
        if ((in_p != block) && !(in_flags & VX_RPMALLOC_NO_PRESERVE)) std::memmove(block, in_p, in_oldsize);
        return block;
      }
    }
  } else {
    in_oldsize = 0;
  }
  // Nothing above could serve the request in place. The old block is untouched and still belongs
  // to the caller.
  if (in_flags & VX_RPMALLOC_GROW_OR_FAIL) return nullptr;
  // Small growth is rounded up by 37.5 % so that a series of small steps does not copy each time.
  const size_t lower_bound = in_oldsize + (in_oldsize >> 2) + (in_oldsize >> 3);
  // From an old size of 1000 the bound is 1000 + 250 + 125 = 1375: a request for 1100 gets 1375,
  // one for 2000 gets 2000, and one for 500 gets 500.
  const size_t new_size = (in_size > lower_bound) ? in_size : ((in_size > in_oldsize) ? lower_bound : in_size);
  void* block = AllocateFilled(I, io_heap, new_size);
  // If the allocation failed, the old block is neither copied nor freed, so the caller still holds
  // valid data.
  if (in_p && block) {
    if (!(in_flags & VX_RPMALLOC_NO_PRESERVE)) std::memcpy(block, in_p, in_oldsize < new_size ? in_oldsize : new_size);
    _rpmalloc_deallocate(I, in_p);
  }
  return block;
}

void* _rpmalloc_aligned_reallocate(Instance& I, heap_t* io_heap, void* in_p, size_t in_alignment, size_t in_size,
                                   size_t in_oldsize, unsigned in_flags) {
  if (AlignmentRefused(I, in_alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  // Ordinary blocks already meet such an alignment, so the plain version does, including its
  // growth rounding.
  if (in_alignment <= SMALL_GRANULARITY) return _rpmalloc_reallocate(I, io_heap, in_p, in_size, in_oldsize, in_flags);
  const bool no_alloc = (in_flags & VX_RPMALLOC_GROW_OR_FAIL) != 0;
  const size_t usable = in_p ? UsableSize(I, in_p) : 0;
  // The old block is kept if it is large enough from this pointer on and already aligned. A null
  // pointer with size 0 meets both tests and returns null without allocating.
  if ((usable >= in_size) && !((VxUIntPtr)in_p & (in_alignment - 1))) {
    // With grow-or-fail a shrink stays in place however deep it goes; otherwise a request below
    // half the usable size moves, so that memory is given back.
    if (no_alloc || (in_size >= (usable / 2))) return in_p;
  }
  // Under grow-or-fail this yields null and leaves in_p allocated.
  void* block = !no_alloc ? _rpmalloc_aligned_allocate(I, io_heap, in_alignment, in_size) : nullptr;
  if (block) {
    if (!(in_flags & VX_RPMALLOC_NO_PRESERVE) && in_p) {
      if (!in_oldsize) in_oldsize = usable;
      std::memcpy(block, in_p, in_oldsize < in_size ? in_oldsize : in_size);
    }
    // Runs after the copy, and accepts the null that a first allocation passes.
    _rpmalloc_deallocate(I, in_p);
  }
  return block;
}

inline bool CallocSize(size_t in_num, size_t in_size, size_t* out_total) {
  // The builtin returns true on overflow, so a false result here means the product does not fit
  // and out_total must not be used.
  return !__builtin_mul_overflow(in_num, in_size, out_total);
}

// The calling thread's heap, set up (instance and heap) on first use.
heap_t* ThreadHeapForUse(int in_instance) {
  heap_t* heap = GetThreadHeap(g_instances[in_instance]);
  if (__builtin_expect(heap != nullptr, 1)) return heap;
  // The instance has to be ready before a heap can be set up in it. The heap is read again at the
  // end, so a setup that left none comes out as null.
  if (!EnsureInitialized(in_instance)) return nullptr;
  vx_rpmalloc_thread_initialize(in_instance);
  return GetThreadHeap(g_instances[in_instance]);
}

// The cast lets one comparison refuse negative numbers too: -1 becomes 4294967295.
inline bool ValidInstance(int in_instance) { return (unsigned)in_instance < (unsigned)INSTANCE_COUNT; }

}  // namespace

heap_t* GetThreadHeap(const Instance& I) {
  const ThreadSlot& slot = t_slots[I._index];
  return slot.generation == LoadRelaxed(&I._memory_thread_heap_slot) ? slot.heap : nullptr;
}

void SetThreadHeap(Instance& I, heap_t* in_heap) {
  ThreadSlot& slot = t_slots[I._index];
  slot.heap = in_heap;
  // Stored together with the heap; without the current generation GetThreadHeap would go on
  // returning null.
  slot.generation = LoadRelaxed(&I._memory_thread_heap_slot);
}

void _rpmalloc_span_double_link_list_add(span_t** io_head, span_t* in_span) {
  // The span must not be in another list: its links are overwritten, and neighbours there would
  // still point to it.
  if (*io_head) (*io_head)->prev = in_span;
  in_span->next = *io_head;
  in_span->prev = nullptr;
  *io_head = in_span;
}

void _rpmalloc_span_double_link_list_remove(span_t** io_head, span_t* in_span) {
  // The head must be that of the list holding the span. A span that leads some other list has no
  // prev, and that list's head would go on pointing to it.
  if (*io_head == in_span) {
    *io_head = in_span->next;
    if (*io_head) (*io_head)->prev = nullptr;
  } else {
    span_t* next = in_span->next;
    span_t* prev = in_span->prev;
    if (prev) prev->next = next;
    if (next) next->prev = prev;
  }
  // Cleared so that no stale neighbour is followed once the span goes elsewhere.
  in_span->next = nullptr;
  in_span->prev = nullptr;
}

void* _rpmalloc_allocate(Instance& I, heap_t* io_heap, size_t in_size) { return AllocateFilled(I, io_heap, in_size); }

void _rpmalloc_deallocate_huge(Instance& I, span_t* io_span) {
  heap_t* heap = io_span->heap;
  VX_SPAN_CHECK(I, heap, "No span heap");
  if (!heap) return;
  // The owner finishes the release later; until then the span stays in its large_huge_span list
  // and counter.
  if (MustDefer(I, heap)) {
    _rpmalloc_deallocate_defer_free_span(heap, io_span);
    return;
  }
  VX_SPAN_CHECK(I, heap->full_span_count, "Heap span counter corrupted");
  --heap->full_span_count;
  // Comes before the span is offered to the cache, since a later AdoptHugeSpan rewrites the links
  // for whichever heap takes it.
  _rpmalloc_span_double_link_list_remove(&heap->large_huge_span, io_span);
  // Kept mapped when the cache takes it: banks are loaded and unloaded again and again, and a
  // fresh mapping's pages are zeroed by the system at first touch, every time.
  if (KeepHugeSpan(I, io_span)) return;
  const size_t num_pages = io_span->span_count;
  _rpmalloc_unmap(I, io_span, num_pages * I._memory_page_size, io_span->align_offset, num_pages * I._memory_page_size,
                  io_span->map_data);
}

void _rpmalloc_deallocate(Instance& I, void* in_p) {
  if (!in_p) return;
  span_t* span = SpanOf(I, in_p);
  // Small and medium, large, and huge spans are told apart by this one field; it also fixes the
  // unit of span_count.
  const VxUInt32 size_class = span->size_class;
  if (__builtin_expect(size_class < SIZE_CLASS_COUNT, 1)) {
    _rpmalloc_deallocate_small_or_medium(I, span, in_p);
    return;
  }
  // A huge block its own heap frees is unmapped at once or kept for reuse without a fill, which
  // would only touch every page of it (a bank's data block: megabytes) on its way out; the next
  // block from a kept span is filled (or overwritten) as any new block is.
  if (size_class != SIZE_CLASS_HUGE || !span->heap || MustDefer(I, span->heap))
    std::memset(in_p, kFreeFill, UsableSize(I, in_p));
  // The header stays open because the release functions below still read and write it.
  Asan::PoisonRange(pointer_offset(span, SPAN_HEADER_SIZE), LargeOrHugeEnd(I, span));
  if (size_class == SIZE_CLASS_LARGE)
    _rpmalloc_deallocate_large(I, span);
  else
    _rpmalloc_deallocate_huge(I, span);
}

}  // namespace SpanAlloc
}  // namespace VX

using namespace VX::SpanAlloc;

// ---- Per-heap calls ----------------------------------------------------------------------------

void* vx_rpmalloc_heap_alloc(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_size) {
  if (!ValidInstance(in_instance) || !in_heap) return nullptr;
  return AllocateFilled(g_instances[in_instance], (heap_t*)in_heap, in_size);
}

void* vx_rpmalloc_heap_aligned_alloc(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_alignment, size_t in_size) {
  if (!ValidInstance(in_instance) || !in_heap) return nullptr;
  return _rpmalloc_aligned_allocate(g_instances[in_instance], (heap_t*)in_heap, in_alignment, in_size);
}

void* vx_rpmalloc_heap_alloc_sized(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_size, size_t* out_usable) {
  if (!ValidInstance(in_instance) || !in_heap) return nullptr;
  Instance& I = g_instances[in_instance];
  void* block = AllocateFilled(I, (heap_t*)in_heap, in_size);
  if (block) {
    // An unaligned block starts its block, so a sized span needs no division to tell its size.
    span_t* span = SpanOf(I, block);
    *out_usable = span->size_class < SIZE_CLASS_COUNT ? span->block_size : UsableSize(I, block);
  }
  // When the allocation fails, out_usable keeps whatever the caller had in it.
  return block;
}

size_t vx_rpmalloc_heap_alloc_small_batch(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_size, size_t in_count,
                                          void** out_blocks, size_t* out_usable) {
  if (!ValidInstance(in_instance) || !in_heap || in_size == 0 || in_size > SMALL_SIZE_LIMIT || !out_blocks ||
      !out_usable)
    return 0;
  Instance& I = g_instances[in_instance];
  size_t n = 0;
  for (; n < in_count; ++n) {
    // Taken without opening or filling, which is done for whole runs below. A failure ends the
    // loop, and the blocks already taken are still returned, so the count can be below in_count.
    void* block = _rpmalloc_allocate_small(I, (heap_t*)in_heap, in_size);
    if (!block) break;
    out_blocks[n] = block;
  }
  if (n == 0) return 0;
  // One class: every block has its span's block size, and starts its block.
  const size_t usable = SpanOf(I, out_blocks[0])->block_size;
  *out_usable = usable;
  // The fill, one call per run of blocks that follow each other (a fresh span hands them out in
  // order): the bytes between two blocks' requests belong to the first block's usable tail.
  for (size_t i = 0; i < n;) {
    // Blocks i to j - 1 form a run. Three adjacent 48-byte blocks for 40-byte requests are filled
    // by one call of 2 * 48 + 40 = 136 bytes, which stops at the end of the last request.
    size_t j = i + 1;
    while (j < n && out_blocks[j] == pointer_offset(out_blocks[j - 1], (VxIntPtr)usable)) ++j;
    if (VX::Asan::kPoisoning)
      for (size_t k = i; k < j; ++k) VX::Asan::Unpoison(out_blocks[k], usable);
    std::memset(out_blocks[i], kAllocFill, (j - i - 1) * usable + in_size);
    i = j;
  }
  return n;
}

void* vx_rpmalloc_heap_aligned_alloc_unfilled(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_alignment,
                                              size_t in_size) {
  if (!ValidInstance(in_instance) || !in_heap) return nullptr;
  // The false leaves the contents undefined, so the caller has to write the bytes before reading
  // them.
  return _rpmalloc_aligned_allocate(g_instances[in_instance], (heap_t*)in_heap, in_alignment, in_size, false);
}

void* vx_rpmalloc_heap_calloc(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_num, size_t in_size) {
  return vx_rpmalloc_heap_aligned_calloc(in_instance, in_heap, 0, in_num, in_size);
}

void* vx_rpmalloc_heap_aligned_calloc(int in_instance, vx_rpmalloc_heap_t* in_heap, size_t in_alignment, size_t in_num,
                                      size_t in_size) {
  size_t total;
  // A product that does not fit must fail here; the wrapped value would give a block far smaller
  // than the caller expects.
  if (!CallocSize(in_num, in_size, &total)) {
    errno = EINVAL;
    return nullptr;
  }
  void* block = vx_rpmalloc_heap_aligned_alloc(in_instance, in_heap, in_alignment, total);
  // Needed even on fresh pages, because the allocation has just filled the block with 0xCD.
  if (block) std::memset(block, 0, total);
  return block;
}

void* vx_rpmalloc_heap_realloc(int in_instance, vx_rpmalloc_heap_t* in_heap, void* in_ptr, size_t in_size,
                               unsigned int in_flags) {
  if (!ValidInstance(in_instance) || !in_heap) return nullptr;
  // The 0 stands for an unknown old size, so the usable bytes from in_ptr on are what gets
  // preserved.
  return _rpmalloc_reallocate(g_instances[in_instance], (heap_t*)in_heap, in_ptr, in_size, 0, in_flags);
}

void* vx_rpmalloc_heap_aligned_realloc(int in_instance, vx_rpmalloc_heap_t* in_heap, void* in_ptr, size_t in_alignment,
                                       size_t in_size, unsigned int in_flags) {
  if (!ValidInstance(in_instance) || !in_heap) return nullptr;
  return _rpmalloc_aligned_reallocate(g_instances[in_instance], (heap_t*)in_heap, in_ptr, in_alignment, in_size, 0,
                                      in_flags);
}

void vx_rpmalloc_heap_free(int in_instance, vx_rpmalloc_heap_t* /*in_heap*/, void* in_ptr) {
  if (!ValidInstance(in_instance)) return;
  // The heap argument plays no part: the owner is read from the block's span, and null is ignored.
  _rpmalloc_deallocate(g_instances[in_instance], in_ptr);
}

size_t vx_rpmalloc_usable_size(int in_instance, void* in_ptr) {
  if (!ValidInstance(in_instance) || !in_ptr) return 0;
  return UsableSize(g_instances[in_instance], in_ptr);
}

vx_rpmalloc_heap_t* vx_rpmalloc_get_heap_for_ptr(int in_instance, void* in_ptr) {
  if (!ValidInstance(in_instance) || !in_ptr) return nullptr;
  // The pointer must come from this instance, since its span size is used to find the header.
  return (vx_rpmalloc_heap_t*)SpanOf(g_instances[in_instance], in_ptr)->heap;
}

// ---- Calls on the thread heap ------------------------------------------------------------------

void* vx_rpmalloc(int in_instance, size_t in_size) {
  if (!ValidInstance(in_instance)) return nullptr;
  heap_t* heap = ThreadHeapForUse(in_instance);
  return heap ? AllocateFilled(g_instances[in_instance], heap, in_size) : nullptr;
}

void vx_rpfree(int in_instance, void* in_ptr) {
  if (!ValidInstance(in_instance)) return;
  // Does not set up a heap for the calling thread. A thread without one compares unequal to any
  // owner, so its frees into an owned heap are deferred.
  _rpmalloc_deallocate(g_instances[in_instance], in_ptr);
}

void* vx_rpcalloc(int in_instance, size_t in_num, size_t in_size) {
  return vx_rpaligned_calloc(in_instance, 0, in_num, in_size);
}

void* vx_rprealloc(int in_instance, void* in_ptr, size_t in_size) {
  if (!ValidInstance(in_instance)) return nullptr;
  heap_t* heap = ThreadHeapForUse(in_instance);
  // No flags, so the contents are kept and the block may move.
  return heap ? _rpmalloc_reallocate(g_instances[in_instance], heap, in_ptr, in_size, 0, 0) : nullptr;
}

void* vx_rpaligned_realloc(int in_instance, void* in_ptr, size_t in_alignment, size_t in_size, size_t in_oldsize,
                           unsigned int in_flags) {
  if (!ValidInstance(in_instance)) return nullptr;
  heap_t* heap = ThreadHeapForUse(in_instance);
  return heap ? _rpmalloc_aligned_reallocate(g_instances[in_instance], heap, in_ptr, in_alignment, in_size, in_oldsize,
                                             in_flags)
              : nullptr;
}

void* vx_rpaligned_alloc(int in_instance, size_t in_alignment, size_t in_size) {
  if (!ValidInstance(in_instance)) return nullptr;
  heap_t* heap = ThreadHeapForUse(in_instance);
  return heap ? _rpmalloc_aligned_allocate(g_instances[in_instance], heap, in_alignment, in_size) : nullptr;
}

void* vx_rpaligned_calloc(int in_instance, size_t in_alignment, size_t in_num, size_t in_size) {
  size_t total;
  if (!CallocSize(in_num, in_size, &total)) {
    errno = EINVAL;
    return nullptr;
  }
  void* block = vx_rpaligned_alloc(in_instance, in_alignment, total);
  // Zeroes the requested bytes, not the usable tail behind them.
  if (block) std::memset(block, 0, total);
  return block;
}

void* vx_rpmemalign(int in_instance, size_t in_alignment, size_t in_size) {
  return vx_rpaligned_alloc(in_instance, in_alignment, in_size);
}

int vx_rpposix_memalign(int in_instance, void** out_ptr, size_t in_alignment, size_t in_size) {
  if (!out_ptr) return EINVAL;
  *out_ptr = vx_rpaligned_alloc(in_instance, in_alignment, in_size);
  // Reports through the return value; out_ptr is written in both cases and holds null after a
  // failure.
  return *out_ptr ? 0 : ENOMEM;
}
