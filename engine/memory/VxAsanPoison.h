// Marks memory the engine's own allocators hold (freed blocks, spans and slabs not handed out,
// recycled scratch blocks) as off limits to AddressSanitizer, so that a read or write through a
// stale pointer into it is reported like one into freed system memory. Without AddressSanitizer
// every call compiles to nothing. Touches only the sanitizer's shadow: never allocates, never
// blocks, takes no lock, safe on the audio thread.
//
// Shadow granules are 8 bytes. Poisoning a range whose start is not 8-aligned leaves the bytes
// before it in its first granule addressable; poisoning a range whose end is not 8-aligned leaves
// its last granule as it was unless the bytes past the end were already poisoned. Unpoisoning
// never poisons a byte. Allocators poison whole areas they alone own and unpoison what they hand
// out, so a neighbour's live bytes are never made unaddressable.
#pragma once

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ASAN_POISONING 1
#endif
#endif
#if !defined(VX_ASAN_POISONING) && defined(__SANITIZE_ADDRESS__)
#define VX_ASAN_POISONING 1
#endif

#if defined(VX_ASAN_POISONING)
#include <sanitizer/asan_interface.h>
#endif

namespace VX {
namespace Asan {

#if defined(VX_ASAN_POISONING)
constexpr bool kPoisoning = true;
inline void Poison(const void* in_p, size_t in_uSize) {
  if (in_uSize) ASAN_POISON_MEMORY_REGION(in_p, in_uSize);
}
inline void Unpoison(const void* in_p, size_t in_uSize) {
  if (in_uSize) ASAN_UNPOISON_MEMORY_REGION(in_p, in_uSize);
}
#else
constexpr bool kPoisoning = false;
inline void Poison(const void*, size_t) {}
inline void Unpoison(const void*, size_t) {}
#endif

inline void PoisonRange(const void* in_pBegin, const void* in_pEnd) {
  if (in_pEnd > in_pBegin) Poison(in_pBegin, (size_t)((const char*)in_pEnd - (const char*)in_pBegin));
}

// The link word an allocator keeps at the start of a free block: read and written with only its
// own 8 bytes opened for the moment of the access (blocks are at least 8-aligned).
inline void* ReadLink(const void* in_pBlock) {
  Unpoison(in_pBlock, sizeof(void*));
  void* pNext = *static_cast<void* const*>(in_pBlock);
  Poison(in_pBlock, sizeof(void*));
  return pNext;
}
inline void WriteLink(void* io_pBlock, void* in_pNext) {
  Unpoison(io_pBlock, sizeof(void*));
  *static_cast<void**>(io_pBlock) = in_pNext;
  Poison(io_pBlock, sizeof(void*));
}

}  // namespace Asan
}  // namespace VX
